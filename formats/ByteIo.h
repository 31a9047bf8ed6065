#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The stick's formats count sizes and offsets in 32 bits: files they read must be smaller.
inline constexpr std::uint64_t FORMAT_READ_LIMIT = std::uint64_t{1} << 32;

// Reads little-endian fields from a buffer. Every read checks the bytes left first: a read
// that would pass the end takes nothing, reports false and leaves the position where it was.
class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    bool ReadU8(std::uint8_t& value);
    bool ReadU16(std::uint16_t& value);
    bool ReadU32(std::uint32_t& value);
    // Appends `count` bytes to `out`.
    bool ReadBytes(std::size_t count, std::string& out);
    bool ReadTag(std::array<char, 4>& tag);
    bool Skip(std::size_t count);

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return data_.size() - position_; }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

// Appends little-endian fields to a growing buffer, so it cannot write past an end.
class ByteWriter {
  public:
    explicit ByteWriter(Bytes& out) : out_(out) {}

    void WriteU8(std::uint8_t value) { out_.push_back(value); }
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteBytes(std::string_view bytes);
    void WriteTag(const std::array<char, 4>& tag);
    // Writes `bytes` and fills the rest of a field of `width` bytes with zeros;
    // longer input is cut to the field.
    void WriteField(std::string_view bytes, std::size_t width);
    void WriteZeros(std::size_t count) { out_.insert(out_.end(), count, 0); }

  private:
    Bytes& out_;
};

// A four-byte tag from a text of up to four characters, padded with zero bytes.
constexpr std::array<char, 4> MakeTag(const char* text) {
    std::array<char, 4> tag{};
    for (std::size_t i = 0; i < 4 && text[i] != '\0'; ++i) {
        tag[i] = text[i];
    }
    return tag;
}
