/*
 * Computes the stamp that goes with a chat line's action, and encrypts and decrypts password
 * records, all with one 16-byte AES key. Construction settles the key, from the settings, a given
 * text or the built-in one, and keeps a warning when a text was refused. The OpenSSL contexts are
 * made at the first use and then kept, and both tasks go through Crypt in whole 16-byte blocks. A
 * stamp is never decrypted: the receiver makes its own from the same number and text and compares
 * the two.
 */
#include "xmpp/StampCipher.h"

#include <openssl/evp.h>

#include <cstdio>
#include <stdexcept>

#include "BuildSettings.h"

namespace {

const char* const kSection = "Settings";
const char* const kKeyValue = "StampKey";
const char* const kRefusedKey =
    "The stamp key in the settings is not 32 hexadecimal digits, so Pawpalio uses its "
    "built-in key. Emoticon actions from copies that use another key are ignored.";

constexpr int HexDigit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

constexpr bool IsKeyText(std::string_view text) {
    if (text.size() != 32) {
        return false;
    }
    for (char c : text) {
        if (HexDigit(c) < 0) {
            return false;
        }
    }
    return true;
}

static_assert(IsKeyText(BUILTIN_STAMP_KEY), "PAWPALIO_STAMP_KEY must be 32 hexadecimal digits");

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext MakeContext(const std::array<unsigned char, 16>& key, bool encrypt) {
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr,
                          encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        throw std::runtime_error("AES-128-ECB is not available");
    }
    return ctx;
}

}  // namespace

struct CStampCipher::Contexts {
    CipherContext encrypt;
    CipherContext decrypt;
};

// Whatever comes in, the text chosen has 32 hexadecimal digits, which the constructor relies on
// when it reads them in pairs. An absent key gives no warning, a malformed one does.
CStampCipher::KeyChoice CStampCipher::ChooseKey(const std::optional<std::string>& keyText) {
    if (!keyText) {
        return {BUILTIN_STAMP_KEY, {}};
    }
    if (!IsKeyText(*keyText)) {
        return {BUILTIN_STAMP_KEY, kRefusedKey};
    }
    return {*keyText, {}};
}

CStampCipher::CStampCipher() : CStampCipher(ChooseKey(Registry().ReadText(kSection, kKeyValue))) {}

CStampCipher::CStampCipher(const std::string& keyText) : CStampCipher(ChooseKey(keyText)) {}

CStampCipher::CStampCipher(const KeyChoice& choice) : keyWarning_(choice.warning) {
    for (std::size_t i = 0; i < key_.size(); ++i) {
        // The pair "1f" gives 1 * 16 + 15 = 31.
        key_[i] = static_cast<unsigned char>(HexDigit(choice.text[2 * i]) * 16 +
                                             HexDigit(choice.text[2 * i + 1]));
    }
}

CStampCipher::~CStampCipher() = default;

const CStampCipher::Contexts& CStampCipher::Ciphers() const {
    // If making the contexts throws, the flag stays unset and the next call tries again.
    std::call_once(made_, [this] {
        contexts_ =
            std::make_unique<Contexts>(Contexts{MakeContext(key_, true), MakeContext(key_, false)});
    });
    return *contexts_;
}

// The size must be a multiple of 16, as each step reads and writes a full block.
void CStampCipher::Crypt(bool encrypt, const std::uint8_t* in, std::uint8_t* out,
                         std::size_t size) const {
    const Contexts& contexts = Ciphers();
    EVP_CIPHER_CTX* ctx = encrypt ? contexts.encrypt.get() : contexts.decrypt.get();
    // ECB without padding keeps no state between blocks: one update per block is complete.
    for (std::size_t offset = 0; offset < size; offset += 16) {
        int written = 0;
        EVP_CipherUpdate(ctx, out + offset, &written, in + offset, 16);
    }
}

StampBlock CStampCipher::MakeStamp(std::uint32_t counter, const std::string& actionText) const {
    StampBlock block{};
    for (int i = 0; i < 4; ++i) {
        block[i] ^= static_cast<std::uint8_t>(counter >> (8 * i));
    }
    // The text ends at its first zero byte, as it does on the wire.
    for (std::size_t i = 0; i < actionText.size() && actionText[i] != '\0'; ++i) {
        // Characters past the sixteenth fold back onto the first bytes. Number 1 with the text
        // "ab" gives, in hexadecimal, 01 xor 61 = 60, then 62, then zeros.
        block[i % 16] ^= static_cast<std::uint8_t>(actionText[i]);
    }
    StampBlock stamp{};
    Crypt(true, block.data(), stamp.data(), block.size());
    return stamp;
}

// Received compares this text whole with the one in the stanza, so a change to its form would make
// the stamps of other copies fail.
std::string CStampCipher::StampText(const StampBlock& stamp) {
    std::string text;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        char digits[16];
        const int value = static_cast<std::int8_t>(stamp[i]);
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(value));
        text.resize(2 * i);
        text += digits;
    }
    return text;
}

std::optional<Bytes> CStampCipher::EncryptPassword(const std::string& password) const {
    if (password.size() > kMaxPasswordLength) {
        return std::nullopt;
    }
    Bytes record(kPasswordRecordSize, 0);
    record[0] = static_cast<std::uint8_t>(password.size());
    std::copy(password.begin(), password.end(), record.begin() + 1);
    Bytes encrypted(kPasswordRecordSize);
    Crypt(true, record.data(), encrypted.data(), record.size());
    return encrypted;
}

std::optional<std::string> CStampCipher::DecryptPassword(const Bytes& data) const {
    if (data.size() != kPasswordRecordSize) {
        return std::nullopt;
    }
    Bytes record(kPasswordRecordSize);
    Crypt(false, data.data(), record.data(), data.size());
    // For "abc" the length byte is 3 and the scan stops at the zero in byte 4, so 4 - 1 = 3
    // agrees. A record made with another key will rarely agree, and then gives nothing.
    std::size_t end = 1;
    while (end < kPasswordRecordSize - 1 && record[end] != 0) {
        ++end;
    }
    if (end - 1 != record[0]) {
        return std::nullopt;
    }
    return std::string(record.begin() + 1, record.begin() + static_cast<std::ptrdiff_t>(end));
}
