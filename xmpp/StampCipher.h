#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Registry.h"

using StampBlock = std::array<std::uint8_t, 16>;

// AES-128 in ECB mode under one key shared by every copy of the program: it stamps the
// action of each chat message so that other copies can tell their own actions from forged
// ones, and it protects the remembered password in the settings file.
//
// The key is "StampKey" in section "Settings" when that holds 32 hexadecimal digits (either
// case), else the built-in key of the build.
class CStampCipher {
  public:
    static constexpr std::size_t kPasswordRecordSize = 256;
    static constexpr std::size_t kMaxPasswordLength = 254;

    // The configured key.
    CStampCipher();
    // keyText itself; refused like a configured one when it is not 32 hex digits.
    explicit CStampCipher(const std::string& keyText);
    ~CStampCipher();
    CStampCipher(const CStampCipher&) = delete;
    CStampCipher& operator=(const CStampCipher&) = delete;

    // Empty when the key was taken as given; otherwise a text for the user saying that the
    // built-in key is used instead.
    const std::string& KeyWarning() const { return keyWarning_; }

    StampBlock MakeStamp(std::uint32_t counter, const std::string& actionText) const;
    // Each byte as "%02X" of its sign-extended value, written at position 2*i over what the
    // byte before left: 32 characters, or 38 when the last byte is 0x80 or more.
    static std::string StampText(const StampBlock& stamp);

    // The 256-byte record (length byte, text, zeros) encrypted; none above 254 characters.
    std::optional<Bytes> EncryptPassword(const std::string& password) const;
    // None for data of another size or one that does not decode to a consistent record.
    std::optional<std::string> DecryptPassword(const Bytes& data) const;

  private:
    struct Contexts;
    struct KeyChoice {
        std::string text;
        std::string warning;
    };
    static KeyChoice ChooseKey(const std::optional<std::string>& keyText);
    explicit CStampCipher(const KeyChoice& key);
    void Crypt(bool encrypt, const std::uint8_t* in, std::uint8_t* out, std::size_t size) const;

    const Contexts& Ciphers() const;

    std::array<unsigned char, 16> key_{};
    std::string keyWarning_;
    // Made at the first use: libcrypto sets itself up then (it reads the system's
    // configuration), not when the program starts.
    mutable std::once_flag made_;
    mutable std::unique_ptr<Contexts> contexts_;
};
