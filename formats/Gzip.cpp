/*
 * Unpacks and packs gzip data in memory through zlib. Gunzip feeds its input in slices to one
 * inflate stream, gathers the output in 64 KiB blocks and carries on from member to member,
 * checking the size limit before it appends a block. UnpackGzip wraps it for buffers that may not
 * be compressed and replaces the buffer only on success. GzipBytes goes the other way and produces
 * a single member.
 */
#include "formats/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <new>

namespace {

// zlib counts its buffers in 32 bits: big inputs go in slices.
constexpr std::size_t SLICE = std::size_t{1} << 30;

// One inflate stream that reads gzip members only.
class Inflater {
  public:
    // Adding 16 to the window bits makes zlib expect a gzip wrapper and refuse raw or zlib-wrapped
    // data. ready_ keeps the destructor from ending a stream that was never set up.
    Inflater() { ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ready_) {
            inflateEnd(&stream_);
        }
    }
    // A copy would share zlib's inner state, and both destructors would free it.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

  private:
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace

bool IsGzip(std::span<const std::uint8_t> data) {
    return data.size() >= 2 && data[0] == 0x1f && data[1] == 0x8b;
}

GunzipResult Gunzip(std::span<const std::uint8_t> data, std::uint64_t limit, Bytes& out,
                    GzipHeader* header) {
    out.clear();
    if (!IsGzip(data)) {
        return GunzipResult::Damaged;
    }
    Inflater inflater;
    if (!inflater.ready()) {
        return GunzipResult::NoMemory;
    }
    z_stream& stream = inflater.stream();
    std::array<char, 256> name{};
    gz_header head{};
    head.name = reinterpret_cast<Bytef*>(name.data());
    // zlib does not terminate a name that fills the whole field, so the last zero byte is kept out
    // of its reach and a long name is cut to 255 characters.
    head.name_max = static_cast<uInt>(name.size() - 1);
    // Has to come after the stream is set up and before the first inflate call. zlib keeps the
    // pointer and fills head while it inflates, so head and name must live as long as the loop.
    if (header != nullptr && inflateGetHeader(&stream, &head) != Z_OK) {
        return GunzipResult::NoMemory;
    }
    const std::uint8_t* next = data.data();
    std::size_t left = data.size();
    std::array<std::uint8_t, 64 * 1024> block{};
    while (true) {
        if (stream.avail_in == 0 && left > 0) {
            const std::size_t slice = std::min(left, SLICE);
            stream.next_in = const_cast<Bytef*>(next);
            stream.avail_in = static_cast<uInt>(slice);
            next += slice;
            left -= slice;
        }
        stream.next_out = block.data();
        stream.avail_out = static_cast<uInt>(block.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_MEM_ERROR) {
            return GunzipResult::NoMemory;
        }
        // Z_BUF_ERROR only means that no progress was possible with these buffers; whether more
        // input can follow is decided below.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            return GunzipResult::Damaged;
        }
        const std::size_t made = block.size() - stream.avail_out;
        // The limit covers all members together, and a result of exactly that size still passes.
        // On this and later failures, out keeps the blocks appended so far.
        if (out.size() + made > limit) {
            return GunzipResult::TooLarge;
        }
        try {
            out.insert(out.end(), block.begin(), block.begin() + made);
        } catch (const std::bad_alloc&) {
            return GunzipResult::NoMemory;
        }
        // Bytes not yet handed over plus those zlib left in the slice, so data.size() - unread is
        // where the next member would start: with 100 bytes and a first member of 60, unread is
        // 40. inflateReset keeps the input position, so that member continues from there.
        const std::size_t unread = left + stream.avail_in;
        if (status == Z_STREAM_END) {
            if (header != nullptr && head.done == 1) {
                header->name = name.data();
                header->mtime = static_cast<std::uint32_t>(head.time);
                header->os = static_cast<std::uint8_t>(head.os);
                header = nullptr;  // later members keep the first one's header
            }
            if (unread == 0) {
                return GunzipResult::Ok;
            }
            // Another member follows, or the file is damaged.
            if (!IsGzip(data.subspan(data.size() - unread)) || inflateReset(&stream) != Z_OK) {
                return GunzipResult::Damaged;
            }
        } else if (status == Z_BUF_ERROR && unread == 0) {
            return GunzipResult::Damaged;  // the stream wants more than the file holds
        }
    }
}

GunzipResult UnpackGzip(Bytes& bytes, bool* compressed) {
    const bool packed = IsGzip(bytes);
    if (compressed != nullptr) {
        *compressed = packed;
    }
    if (!packed) {
        return GunzipResult::Ok;
    }
    // A separate buffer is needed because Gunzip clears its output before it reads the input. On
    // failure the caller's bytes stay compressed as they were.
    Bytes unpacked;
    const GunzipResult result = Gunzip(bytes, GZIP_EXPANDED_LIMIT, unpacked);
    if (result == GunzipResult::Ok) {
        bytes.swap(unpacked);
    }
    return result;
}

Bytes GzipBytes(std::span<const std::uint8_t> data, const GzipHeader& header) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // zlib takes a non-const pointer and reads the name during deflate, so this copy must outlive
    // the loop.
    std::string name = header.name;
    gz_header head{};
    head.time = header.mtime;
    head.os = header.os;
    head.name = name.empty() ? Z_NULL : reinterpret_cast<Bytef*>(name.data());
    Bytes out;
    try {
        deflateSetHeader(&stream, &head);
        std::size_t consumed = 0;
        std::array<std::uint8_t, 64 * 1024> block{};
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            const std::size_t slice = std::min(data.size() - consumed, SLICE);
            stream.next_in = const_cast<Bytef*>(data.data() + consumed);
            stream.avail_in = static_cast<uInt>(slice);
            // Z_FINISH goes with the last slice only. Empty input reaches it at once with a slice
            // of 0 and still gives a complete member.
            const int flush = consumed + slice == data.size() ? Z_FINISH : Z_NO_FLUSH;
            // A completely filled block may mean that more output is waiting, so deflate is called
            // again until it leaves room.
            do {
                stream.next_out = block.data();
                stream.avail_out = static_cast<uInt>(block.size());
                status = deflate(&stream, flush);
                out.insert(out.end(), block.begin(),
                           block.begin() + (block.size() - stream.avail_out));
            } while (stream.avail_out == 0 && status != Z_STREAM_END);
            consumed += slice - stream.avail_in;
            if (status == Z_STREAM_ERROR) {
                out.clear();
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        out.clear();
    }
    // Reached after an exception as well, so zlib's memory is released on both paths.
    deflateEnd(&stream);
    return out;
}
