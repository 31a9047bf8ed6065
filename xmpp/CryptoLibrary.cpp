// libcrypto is opened when the first stamp is made or a remembered password read, not at
// every start (its set-up reads the system's configuration): each function the program
// calls stands in for the library's own.
#include <openssl/evp.h>

#include "platform/LoadedLibrary.h"

namespace {

const char* const kLibrary = "libcrypto.so.3";

}  // namespace

#define LIBCRYPTO(name, ...) CALL_REQUIRED(kLibrary, name, __VA_ARGS__)

EVP_CIPHER_CTX* EVP_CIPHER_CTX_new(void) {
    LIBCRYPTO(EVP_CIPHER_CTX_new);
}
void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* ctx) {
    LIBCRYPTO(EVP_CIPHER_CTX_free, ctx);
}
int EVP_CIPHER_CTX_set_padding(EVP_CIPHER_CTX* ctx, int pad) {
    LIBCRYPTO(EVP_CIPHER_CTX_set_padding, ctx, pad);
}
const EVP_CIPHER* EVP_aes_128_ecb(void) {
    LIBCRYPTO(EVP_aes_128_ecb);
}
int EVP_CipherInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl,
                      const unsigned char* key, const unsigned char* iv, int enc) {
    LIBCRYPTO(EVP_CipherInit_ex, ctx, cipher, impl, key, iv, enc);
}
int EVP_CipherUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in,
                     int inl) {
    LIBCRYPTO(EVP_CipherUpdate, ctx, out, outl, in, inl);
}
