#pragma once
// Reads a zip archive's central directory from memory: the end record (and the zip64 end
// record through its locator), then every central header with its zip64 extra field.
// Every read is checked against the archive's bounds; a damaged directory is refused whole.
#include <cstdint>
#include <string>
#include <vector>

namespace Prism {

// Little-endian fields of zip records.
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

struct ZipCentralEntry {
    std::string name;  // as stored (may hold '\', NUL, anything)
    uint64_t localHeaderOffset = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t crc32 = 0;
    uint16_t method = 0;
    bool folder = false;
};

struct ZipCentralDirectory {
    std::vector<ZipCentralEntry> entries;
    // Where the central directory starts: every entry's local data lies before it.
    uint64_t offset = 0;
};

// False when the bytes are not a readable single-disk zip archive.
bool readZipCentralDirectory(const uint8_t* data, uint64_t size, ZipCentralDirectory& out);

}  // namespace Prism
