/*
 * Reads zip archives held in memory: it lists their central directory and unpacks single entries.
 * Directory reading works backwards from the end of the archive, through the end record and, if a
 * zip64 locator precedes it, the zip64 end record, then walks the central headers forwards. The
 * bytes given may be just the tail of the archive; a read that would fall before them fails and
 * reports the offset it wanted, so the caller can supply more and repeat the call. Entry reading
 * takes a listed entry, finds its data through the local header, then copies or inflates it and
 * checks the CRC. Offsets and sizes from the archive are compared with a limit before they are
 * used.
 */
#include "platform/zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Signatures are written as le32 yields them, so the bytes 50 4B 05 06 in the archive read as
// 0x06054B50.
constexpr uint32_t end_signature = 0x06054B50;
constexpr uint32_t zip64_end_signature = 0x06064B50;
constexpr uint32_t zip64_locator_signature = 0x07064B50;
constexpr uint32_t central_signature = 0x02014B50;
// The sizes here cover the fixed part of each record; names, extra fields and comments follow it
// and are counted separately.
constexpr uint64_t end_size = 22;
constexpr uint64_t zip64_end_size = 56;
constexpr uint64_t zip64_locator_size = 20;
constexpr uint64_t central_size = 46;
constexpr uint16_t zip64_extra_id = 0x0001;
constexpr uint32_t dos_folder_attribute = 0x10;

constexpr uint32_t local_signature = 0x04034B50;
constexpr uint64_t local_header_size = 30;
constexpr uint16_t encrypted_flag = 0x0001;

// Inflates raw deflate data into `out`, which grows in steps as output comes, so a declared
// size that the data does not back is never allocated. True when the stream ends with
// exactly `expected` bytes.
bool inflate_growing(const uint8_t* source, uint64_t source_size, uint64_t expected, std::vector<uint8_t>& out) {
    // Each growth doubles the buffer but stops at the expected size: for 200000 expected bytes it
    // is 65536, then 131072, then 200000. The buffer must arrive empty, because its size is
    // compared with the bytes produced so far.
    constexpr uint64_t first_step = 64 * 1024;
    constexpr uint64_t largest_piece = uint64_t(1) << 30;  // what one zlib call takes or gives
    z_stream stream{};
    // Negative window bits select raw deflate, which is how zip stores it: no zlib header or
    // trailer is expected.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    uint64_t consumed = 0;
    uint64_t produced = 0;
    uint8_t spare = 0;
    int result = Z_OK;
    for (;;) {
        if (stream.avail_in == 0 && consumed < source_size) {
            const uint64_t piece = std::min(source_size - consumed, largest_piece);
            stream.next_in = const_cast<Bytef*>(source + consumed);
            stream.avail_in = static_cast<uInt>(piece);
            consumed += piece;
        }
        // Grows only once the buffer is full. With zero expected bytes it never grows, and the
        // spare byte takes the output from the first call on.
        if (produced == out.size() && out.size() < expected) {
            out.resize(std::min(expected, std::max(first_step, out.size() * 2)));
        }
        // With the declared size reached, one spare byte shows whether the data holds more.
        const bool full = produced == out.size();
        stream.next_out = full ? &spare : out.data() + produced;
        stream.avail_out = full ? 1u : static_cast<uInt>(std::min(out.size() - produced, largest_piece));
        const uInt input_before = stream.avail_in;
        const uLong output_before = stream.total_out;
        result = inflate(&stream, Z_NO_FLUSH);
        const uint64_t made = stream.total_out - output_before;
        if (full && made != 0) {
            result = Z_DATA_ERROR;
            break;
        }
        produced += made;
        // Z_BUF_ERROR only says that this call could not go on, so the loop refills input or
        // output and tries again; the check below ends it when neither helps.
        if (result == Z_STREAM_END || (result != Z_OK && result != Z_BUF_ERROR)) {
            break;
        }
        if (made == 0 && stream.avail_in == input_before && (stream.avail_in != 0 || consumed == source_size)) {
            result = Z_DATA_ERROR;  // no progress: the data ends early
            break;
        }
    }
    inflateEnd(&stream);
    // Both conditions matter: a stream may end properly yet give fewer bytes than declared.
    return result == Z_STREAM_END && produced == expected;
}

// Assembling values byte by byte works at any alignment and on any host byte order; records in an
// archive are not aligned.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    // The bytes are widened to unsigned before shifting, since a byte of 0x80 or more shifted left
    // by 24 would not fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t le64(const uint8_t* p) { return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32); }

// The archive's bytes from `base` to its end (`size`), and the lowest offset a read below
// `base` asked for (so the caller can read from there and try again).
struct Window {
    // Points at the byte at offset `base`, not at the start of the archive.
    const uint8_t* data;
    uint64_t base;
    uint64_t size;
    // Starts equal to `base`; a lower value after a failure means that more leading bytes are
    // needed.
    uint64_t need_from;
    // Whether offset `at` lies in the window; notes it when it lies below.
    bool holds(uint64_t at) {
        if (at >= base) return true;
        need_from = std::min(need_from, at);
        return false;
    }
    // Offsets are archive offsets: with base 1000, offset 1010 is data[10]. Call holds first, as
    // an offset below base would wrap around.
    const uint8_t* at(uint64_t offset) const { return data + (offset - base); }
};

struct EndRecord {
    uint64_t entry_count = 0;
    uint64_t directory_size = 0;
    uint64_t directory_offset = 0;
    uint64_t limit = 0;  // the directory must end at or before this offset
};

// Finds the end record by searching backwards, because a comment of unknown length may follow it.
// The match nearest the end of the archive wins.
bool find_end(Window& window, uint64_t& position) {
    const uint64_t size = window.size;
    if (size < end_size) {
        return false;
    }
    // The comment length has 16 bits, so the record starts at most 65535 + 22 bytes before the
    // end. For a size of 100000 the search stops at 34443; for small archives it stops at 0.
    uint64_t lowest = size - end_size > 0xFFFF ? size - end_size - 0xFFFF : 0;
    if (!window.holds(lowest)) {
        return false;
    }
    // The decrement happens in the test, so the first offset tried is size - 22 and `lowest`
    // itself is still tried.
    for (uint64_t p = size - end_size + 1; p-- > lowest;) {
        // The comment must also fit in the archive, which rejects many chance matches of the
        // signature. Bytes after the comment are tolerated.
        if (le32(window.at(p)) == end_signature && p + end_size + le16(window.at(p) + 20) <= size) {
            position = p;
            return true;
        }
    }
    return false;
}

// Fills `end` from the end record, or from the zip64 one when its locator is present, and checks
// that the directory fits before it. On false, `end` may be partly filled.
bool read_end(Window& window, EndRecord& end) {
    uint64_t position = 0;
    if (!find_end(window, position)) {
        return false;
    }
    const uint8_t* record = window.at(position);
    uint16_t disk = le16(record + 4);
    uint16_t directory_disk = le16(record + 6);
    uint16_t entries_here = le16(record + 8);
    end.entry_count = le16(record + 10);
    end.directory_size = le32(record + 12);
    end.directory_offset = le32(record + 16);
    end.limit = position;
    if (disk != 0 || directory_disk != 0 || entries_here != end.entry_count) {
        // Archives split over several disks are not supported, unless zip64 says otherwise.
        if (disk != 0xFFFF && directory_disk != 0xFFFF && entries_here != 0xFFFF) {
            return false;
        }
    }

    if (position >= zip64_locator_size && !window.holds(position - zip64_locator_size)) {
        return false;
    }
    if (position >= zip64_locator_size && le32(record - zip64_locator_size) == zip64_locator_signature) {
        const uint8_t* locator = record - zip64_locator_size;
        uint32_t locator_disk = le32(locator + 4);
        uint64_t zip64_offset = le64(locator + 8);
        uint32_t disk_count = le32(locator + 16);
        uint64_t zip64_limit = position - zip64_locator_size;
        // The offset is compared with the limit before the subtraction, which would otherwise wrap
        // around.
        if (locator_disk != 0 || disk_count > 1 || zip64_offset > zip64_limit ||
            zip64_limit - zip64_offset < zip64_end_size || !window.holds(zip64_offset)) {
            return false;
        }
        const uint8_t* zip64 = window.at(zip64_offset);
        if (le32(zip64) != zip64_end_signature || le32(zip64 + 16) != 0 || le32(zip64 + 20) != 0 ||
            le64(zip64 + 24) != le64(zip64 + 32)) {
            return false;
        }
        end.entry_count = le64(zip64 + 32);
        end.directory_size = le64(zip64 + 40);
        end.directory_offset = le64(zip64 + 48);
        // The zip64 record lies after the directory, so the limit moves down from the end record
        // to it.
        end.limit = zip64_offset;
    } else if (disk != 0 || directory_disk != 0 || entries_here != end.entry_count) {
        return false;
    }

    // Testing the offset first keeps the subtraction from wrapping, and avoids adding two values
    // that could overflow.
    if (end.directory_offset > end.limit || end.directory_size > end.limit - end.directory_offset) {
        return false;
    }
    // Every central header takes at least 46 bytes: this bounds the count before anything
    // is reserved for it.
    if (end.entry_count > end.directory_size / central_size) {
        return false;
    }
    return true;
}

// Fills the fields that the 32-bit header marks as held in the zip64 extra field.
bool read_zip64_extra(const uint8_t* extra, uint16_t length, uint32_t compressed32,
                    uint32_t uncompressed32, uint32_t offset32, uint16_t disk16,
                    ZipCentralEntry& entry) {
    bool needed = compressed32 == 0xFFFFFFFF || uncompressed32 == 0xFFFFFFFF ||
                  offset32 == 0xFFFFFFFF || disk16 == 0xFFFF;
    if (!needed) {
        return true;
    }
    uint32_t at = 0;
    while (at + 4 <= length) {
        uint16_t id = le16(extra + at);
        uint16_t size = le16(extra + at + 2);
        // A block that claims more bytes than the extra field has left makes the entry invalid.
        if (at + 4 + size > length) {
            return false;
        }
        if (id == zip64_extra_id) {
            const uint8_t* field = extra + at + 4;
            uint32_t used = 0;
            // Takes the next 8 bytes of the block, or fails if it is too short.
            auto take64 = [&](uint64_t& value) {
                if (used + 8 > size) {
                    return false;
                }
                value = le64(field + used);
                used += 8;
                return true;
            };
            // Only marked values are stored, packed in this fixed order. If just the offset is
            // marked, it occupies the first 8 bytes, so reordering these lines would mix up the
            // values.
            if (uncompressed32 == 0xFFFFFFFF && !take64(entry.uncompressed_size)) return false;
            if (compressed32 == 0xFFFFFFFF && !take64(entry.compressed_size)) return false;
            if (offset32 == 0xFFFFFFFF && !take64(entry.local_header_offset)) return false;
            if (disk16 == 0xFFFF) {
                if (used + 4 > size || le32(field + used) != 0) return false;
            }
            return true;
        }
        at += 4 + size;
    }
    // A value was marked as held in zip64 but no such block exists, so the real value is unknown.
    return false;
}

}  // namespace

bool read_zip_central_directory(const uint8_t* data, uint64_t size, ZipCentralDirectory& out) {
    // With base 0 no offset can lie below the window, so there is nothing to report.
    return read_zip_central_directory(data, 0, size, out, nullptr);
}

bool read_zip_central_directory(const uint8_t* data, uint64_t base, uint64_t size, ZipCentralDirectory& out,
                                uint64_t* need_from) {
    out.entries.clear();
    Window window{data, base, size, base};
    EndRecord end;
    // Once the directory's start is in the window, all of it is, since read_end has checked its
    // end.
    const bool read = data != nullptr && base <= size && read_end(window, end) && window.holds(end.directory_offset);
    if (need_from != nullptr) *need_from = window.need_from;
    if (!read) {
        return false;
    }
    out.offset = end.directory_offset;
    out.entries.reserve(end.entry_count);

    uint64_t at = end.directory_offset;
    const uint64_t directory_end = end.directory_offset + end.directory_size;
    for (uint64_t i = 0; i < end.entry_count; i++) {
        // `at` never passes directory_end, so this subtraction cannot wrap.
        if (directory_end - at < central_size) {
            return false;
        }
        const uint8_t* header = window.at(at);
        if (le32(header) != central_signature) {
            return false;
        }
        uint16_t name_length = le16(header + 28);
        uint16_t extra_length = le16(header + 30);
        uint16_t comment_length = le16(header + 32);
        uint64_t variable = uint64_t(name_length) + extra_length + comment_length;
        if (directory_end - at - central_size < variable) {
            return false;
        }
        ZipCentralEntry entry;
        entry.flags = le16(header + 8);
        entry.method = le16(header + 10);
        entry.crc32 = le32(header + 16);
        uint32_t compressed32 = le32(header + 20);
        uint32_t uncompressed32 = le32(header + 24);
        uint16_t disk16 = le16(header + 34);
        uint32_t attributes = le32(header + 38);
        uint32_t offset32 = le32(header + 42);
        entry.compressed_size = compressed32;
        entry.uncompressed_size = uncompressed32;
        entry.local_header_offset = offset32;
        // 0xFFFF passes here because read_zip64_extra then checks the real disk number.
        if (disk16 != 0 && disk16 != 0xFFFF) {
            return false;
        }
        entry.name.assign(reinterpret_cast<const char*>(header + central_size), name_length);
        if (!read_zip64_extra(header + central_size + name_length, extra_length, compressed32,
                            uncompressed32, offset32, disk16, entry)) {
            return false;
        }
        entry.folder = (!entry.name.empty() && entry.name.back() == '/') ||
                       (attributes & dos_folder_attribute) != 0;
        out.entries.push_back(std::move(entry));
        at += central_size + variable;
    }
    return true;
}

// Needs 30 readable bytes at `header`, which may come from a separate read of the archive.
bool zip_local_data_start(const uint8_t* header, uint64_t local_header_offset, uint64_t compressed_size,
                          uint64_t limit, uint64_t& data_start) {
    if (le32(header) != local_signature) {
        return false;
    }
    // The lengths come from the local header, as its extra field can differ from the central one.
    // An offset of 100 with an 8-byte name and 4 extra bytes gives 142.
    data_start = local_header_offset + local_header_size + le16(header + 26) + le16(header + 28);
    return data_start <= limit && limit - data_start >= compressed_size;
}

bool zip_entry_data_start(const uint8_t* archive, uint64_t local_header_offset, uint64_t compressed_size,
                          uint64_t limit, uint64_t& data_start) {
    if (local_header_offset > limit || limit - local_header_offset < local_header_size) {
        return false;
    }
    return zip_local_data_start(archive + local_header_offset, local_header_offset, compressed_size, limit, data_start);
}

bool read_zip_entry(const uint8_t* archive, uint64_t limit, const ZipCentralEntry& entry, uint64_t max_bytes,
                    std::vector<uint8_t>& out) {
    out.clear();
    uint64_t start = 0;
    // The declared size is held to max_bytes before anything is allocated, and inflating never
    // yields more than that size.
    const bool readable = (entry.flags & encrypted_flag) == 0 && (entry.method == 0 || entry.method == 8) &&
                          entry.uncompressed_size <= max_bytes &&
                          zip_entry_data_start(archive, entry.local_header_offset, entry.compressed_size, limit, start);
    if (!readable) {
        return false;
    }
    const uint8_t* data = archive + start;
    bool whole = false;
    if (entry.method == 0) {
        whole = entry.compressed_size == entry.uncompressed_size;
        if (whole) out.assign(data, data + entry.compressed_size);
    } else {
        whole = inflate_growing(data, entry.compressed_size, entry.uncompressed_size, out);
    }
    uint32_t crc = 0;
    // zlib takes a 32-bit length, so large output is summed in pieces, each continuing from the
    // last CRC. Empty output leaves the CRC at 0.
    for (uint64_t done = 0; whole && done < out.size();) {
        const uInt piece = static_cast<uInt>(std::min<uint64_t>(out.size() - done, 1u << 30));
        crc = static_cast<uint32_t>(::crc32(crc, out.data() + done, piece));
        done += piece;
    }
    if (!whole || crc != entry.crc32) {
        out.clear();
        out.shrink_to_fit();
        return false;
    }
    return true;
}

}  // namespace platform
