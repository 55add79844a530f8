#pragma once
// Reading zip archives held in memory (a whole archive, or its last bytes): the central directory (the end
// record, and the zip64 end record through its locator, then every central header with its
// zip64 extra field), an entry's data behind its local header, and whole entries inflated
// and checked. Every read is checked against the archive's bounds; a damaged directory is
// refused whole.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ZipCentralEntry {
    std::string name;  // as stored (may hold '\', NUL, anything)
    uint64_t local_header_offset = 0;
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;
    uint32_t crc32 = 0;
    uint16_t method = 0;
    uint16_t flags = 0;  // general-purpose bits; bit 0: encrypted
    bool folder = false;
};

struct ZipCentralDirectory {
    std::vector<ZipCentralEntry> entries;
    // Where the central directory starts: every entry's local data lies before it.
    uint64_t offset = 0;
};

// False when the bytes are not a readable single-disk zip archive.
bool read_zip_central_directory(const uint8_t* data, uint64_t size, ZipCentralDirectory& out);
// The same over the archive's last bytes: `data` holds the bytes from offset `base` to the
// end (`size`). When the records lie partly before `base`, false with `need_from` set to the
// offset to read from and try again (`need_from` equals `base` for any other failure).
bool read_zip_central_directory(const uint8_t* data, uint64_t base, uint64_t size, ZipCentralDirectory& out,
                                uint64_t* need_from);

// Where an entry's data starts: after its local header (signature checked), its name and its
// extra field. False when the header or `compressed_size` bytes of data would reach past
// `limit` (the central directory, or the next entry's header).
bool zip_entry_data_start(const uint8_t* archive, uint64_t local_header_offset, uint64_t compressed_size,
                          uint64_t limit, uint64_t& data_start);
// The same for an archive read piece by piece: `header` holds the zip_local_header_size bytes
// read at `local_header_offset`.
inline constexpr uint64_t zip_local_header_size = 30;
bool zip_local_data_start(const uint8_t* header, uint64_t local_header_offset, uint64_t compressed_size,
                          uint64_t limit, uint64_t& data_start);

// Reads a whole stored or deflated entry into `out`, whose data must end before `limit`. The
// buffer grows with what the data really holds, never from the declared size alone. False
// (and `out` empty) for an encrypted entry, another method, a declared size above
// `max_bytes`, data that does not give exactly the declared size, or a CRC-32 that does not
// match.
bool read_zip_entry(const uint8_t* archive, uint64_t limit, const ZipCentralEntry& entry, uint64_t max_bytes,
                    std::vector<uint8_t>& out);

}  // namespace platform
