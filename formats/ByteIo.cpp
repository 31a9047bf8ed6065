/*
 * Converts between integers and little-endian bytes one byte at a time, so the host's byte order
 * and alignment play no part. Reads share one position in a borrowed span and move it only after
 * the length test passes, so it never exceeds the span's size and remaining() cannot wrap. Writes
 * append to the caller's vector, in the order of the calls.
 */
#include "formats/ByteIo.h"

#include <algorithm>

bool ByteReader::ReadU8(std::uint8_t& value) {
    if (remaining() < 1) {
        return false;
    }
    value = data_[position_++];
    return true;
}

bool ByteReader::ReadU16(std::uint16_t& value) {
    if (remaining() < 2) {
        return false;
    }
    value = static_cast<std::uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
    position_ += 2;
    return true;
}

bool ByteReader::ReadU32(std::uint32_t& value) {
    if (remaining() < 4) {
        return false;
    }
    // Starts at the highest byte: 78 56 34 12 builds 0x12, 0x1234, 0x123456, then 0x12345678.
    value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | data_[position_ + static_cast<std::size_t>(i)];
    }
    position_ += 4;
    return true;
}

bool ByteReader::ReadBytes(std::size_t count, std::string& out) {
    if (remaining() < count) {
        return false;
    }
    const auto* begin = reinterpret_cast<const char*>(data_.data() + position_);
    out.append(begin, count);
    position_ += count;
    return true;
}

bool ByteReader::ReadTag(std::array<char, 4>& tag) {
    if (remaining() < tag.size()) {
        return false;
    }
    for (auto& c : tag) {
        c = static_cast<char>(data_[position_++]);
    }
    return true;
}

bool ByteReader::Skip(std::size_t count) {
    if (remaining() < count) {
        return false;
    }
    position_ += count;
    return true;
}

void ByteWriter::WriteU16(std::uint16_t value) {
    out_.push_back(static_cast<std::uint8_t>(value));
    out_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void ByteWriter::WriteU32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void ByteWriter::WriteBytes(std::string_view bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void ByteWriter::WriteTag(const std::array<char, 4>& tag) {
    WriteBytes(std::string_view(tag.data(), tag.size()));
}

void ByteWriter::WriteField(std::string_view bytes, std::size_t width) {
    // With width 8, five bytes give five copied and three zeros; ten give eight copied and none,
    // so the subtraction cannot wrap.
    const auto used = std::min(bytes.size(), width);
    WriteBytes(bytes.substr(0, used));
    WriteZeros(width - used);
}
