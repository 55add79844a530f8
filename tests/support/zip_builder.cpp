/*
 * Writes ZIP archives field by field, so that a test can put false sizes, offsets, checksums or
 * signatures where a library would put the right ones. buildZip appends to one growing buffer:
 * local headers with their data, then the directory, then the end records. Offsets are the
 * buffer's length at that moment, so the order of the appends is the layout. mutate_bytes damages
 * a finished buffer without parsing it, drawing its choices from the caller's generator.
 */
#include "zip_builder.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <iterator>

namespace kit {

Bytes deflateRaw(const Bytes& content) {
    z_stream stream{};
    // Negative window bits give a bare deflate stream without the zlib header and checksum, which
    // is the form method 8 needs.
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, content.size()));
    stream.next_in = const_cast<Bytef*>(content.data());
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes compressZstd(const Bytes& content) {
    Bytes out(ZSTD_compressBound(content.size()));
    size_t size = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 3);
    out.resize(size);
    return out;
}

namespace {

// ZIP fields are little-endian: 0x04034B50 through put32 becomes the bytes 50 4B 03 04.
void put16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(Bytes& out, uint32_t v) {
    put16(out, uint16_t(v));
    put16(out, uint16_t(v >> 16));
}
void put64(Bytes& out, uint64_t v) {
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}
void putText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

Bytes buildZip(const std::vector<ZipBuildEntry>& entries, ZipBuildOptions options) {
    Bytes out;
    struct Written {
        uint64_t offset, compressed, uncompressed;
        uint32_t crc;
    };
    std::vector<Written> written;
    for (const ZipBuildEntry& entry : entries) {
        // Bytes given by the entry win over its method, even when empty, so data and method can
        // disagree.
        Bytes data = entry.compressed ? *entry.compressed
                     : entry.method == 8  ? deflateRaw(entry.content)
                     : entry.method == 93 ? compressZstd(entry.content)
                                          : entry.content;
        uint64_t uncompressed = entry.declaredSize.value_or(entry.content.size());
        uint32_t crc = entry.declaredCrc.value_or(uint32_t(crc32(0, entry.content.data(), uInt(entry.content.size()))));
        // Must come before the header's first byte, since out.size() is here the offset the
        // directory will point to.
        written.push_back({out.size(), data.size(), uncompressed, crc});
        put32(out, entry.localSignature);
        put16(out, entry.method == 93 ? 63 : 20);
        put16(out, entry.flags);
        put16(out, entry.method);
        put32(out, 0);
        put32(out, crc);
        put32(out, entry.zip64 ? 0xFFFFFFFF : uint32_t(data.size()));
        put32(out, entry.zip64 ? 0xFFFFFFFF : uint32_t(uncompressed));
        put16(out, uint16_t(entry.name.size()));
        put16(out, 0);
        putText(out, entry.name);
        out.insert(out.end(), data.begin(), data.end());
    }
    uint64_t directoryOffset = out.size();
    for (size_t i = 0; i < entries.size(); i++) {
        const ZipBuildEntry& entry = entries[i];
        const Written& w = written[i];
        uint64_t offset = entry.centralOffset.value_or(w.offset);
        put32(out, 0x02014B50);
        put16(out, 0x031E);
        put16(out, entry.method == 93 ? 63 : 20);
        put16(out, entry.flags);
        put16(out, entry.method);
        put32(out, 0);
        put32(out, w.crc);
        put32(out, entry.zip64 ? 0xFFFFFFFF : uint32_t(w.compressed));
        put32(out, entry.zip64 ? 0xFFFFFFFF : uint32_t(w.uncompressed));
        put16(out, uint16_t(entry.name.size()));
        // 28 is the extra field below: 2 bytes of id, 2 of length and the 24 bytes of three 64-bit
        // numbers.
        put16(out, entry.zip64 ? 28 : 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        // The upper half, 0x81A4, is the Unix mode 0100644, a regular file; the 3 in the high byte
        // of 0x031E above marks the attributes as Unix ones.
        put32(out, 0x81A40000);
        put32(out, entry.zip64 ? 0xFFFFFFFF : uint32_t(offset));
        putText(out, entry.name);
        if (entry.zip64) {
            put16(out, 1);
            put16(out, 24);
            put64(out, w.uncompressed);
            put64(out, w.compressed);
            put64(out, offset);
        }
    }
    uint64_t directorySize = out.size() - directoryOffset;
    if (options.zip64End) {
        uint64_t zip64Offset = out.size();
        put32(out, 0x06064B50);
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, entries.size());
        put64(out, entries.size());
        put64(out, directorySize);
        put64(out, directoryOffset);
        put32(out, 0x07064B50);
        put32(out, 0);
        put64(out, zip64Offset);
        put32(out, 1);
    }
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    // All ones tells a reader to take the number from the zip64 record instead.
    put16(out, options.zip64End ? 0xFFFF : uint16_t(entries.size()));
    put16(out, options.zip64End ? 0xFFFF : uint16_t(entries.size()));
    put32(out, options.zip64End ? 0xFFFFFFFF : uint32_t(directorySize));
    put32(out, options.zip64End ? 0xFFFFFFFF : uint32_t(directoryOffset));
    put16(out, 0);
    return out;
}

void mutate_bytes(Bytes& archive, std::mt19937& random) {
    if (archive.empty()) return;
    // n must be at least 1: with 0 the upper bound would wrap to the largest size_t, which is why
    // an empty archive returns first.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    // Most mutations hit the directory and end records, which sit at the end.
    auto position = [&]() {
        // Half the draws fall anywhere, half in the tail: for 1000 bytes that is 840 to 999. A
        // shorter archive is all tail.
        size_t tail = std::min<size_t>(archive.size(), 160);
        return pick(2) == 0 ? pick(archive.size()) : archive.size() - 1 - pick(tail);
    };
    // Edges of the field widths, then 46, 22 and 30, the fixed lengths of a directory entry, an
    // end record and a local header as buildZip writes them.
    static const uint64_t interesting[] = {0, 1, 0x7F, 0xFF, 0xFFFF, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000,
                                           0xFFFFFFFFFFFFFFFF, 46, 22, 30};
    switch (pick(5)) {
    case 0:
        archive[position()] ^= uint8_t(1u << pick(8));
        break;
    case 1:
        archive[position()] = uint8_t(random());
        break;
    case 2: {
        size_t at = position();
        size_t width = size_t(1) << pick(4);  // 1, 2, 4 or 8 bytes
        uint64_t value = interesting[pick(std::size(interesting))];
        // At most 63 below the archive's size, for offsets and sizes that land near its end; in a
        // shorter archive this can wrap to a huge number.
        if (pick(3) == 0) value = archive.size() - pick(64);
        for (size_t i = 0; i < width && at + i < archive.size(); i++) archive[at + i] = uint8_t(value >> (8 * i));
        break;
    }
    case 3:
        archive.resize(pick(archive.size() + 1));
        break;
    case 4: {
        // Splice a copy of some bytes elsewhere (duplicates headers and signatures).
        size_t from = pick(archive.size());
        size_t length = std::min<size_t>(1 + pick(64), archive.size() - from);
        // A copy is needed, since insert may not take its range from the vector it grows.
        Bytes piece(archive.begin() + from, archive.begin() + from + length);
        archive.insert(archive.begin() + position(), piece.begin(), piece.end());
        break;
    }
    }
}

}  // namespace kit
