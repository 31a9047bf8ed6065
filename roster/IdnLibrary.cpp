// libidn2 is opened when the first international domain name is read, not at every start:
// each function the program calls stands in for the library's own.
#include <idn2.h>

#include "platform/LoadedLibrary.h"

namespace {

const char* const kLibrary = "libidn2.so.0";

}  // namespace

#define LIBIDN2(name, ...) CALL_REQUIRED(kLibrary, name, __VA_ARGS__)

int idn2_lookup_u8(const uint8_t* src, uint8_t** lookupname, int flags) {
    LIBIDN2(idn2_lookup_u8, src, lookupname, flags);
}
int idn2_to_unicode_8z8z(const char* input, char** output, int flags) {
    LIBIDN2(idn2_to_unicode_8z8z, input, output, flags);
}
void idn2_free(void* ptr) {
    LIBIDN2(idn2_free, ptr);
}
