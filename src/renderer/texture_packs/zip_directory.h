#pragma once
// Reads a zip archive's central directory from memory (all of it, or its last bytes): the end record (and the zip64 end
// record through its locator), then every central header with its zip64 extra field.
// Every read is checked against the archive's bounds; a damaged directory is refused whole.
#include <cstdint>
#include <string>
#include <vector>

namespace Prism {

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
// The same over the archive's last bytes: `data` holds the bytes from offset `base` to the
// end (`size`). When the records lie partly before `base`, false with `needFrom` set to the
// offset to read from and try again (`needFrom` equals `base` for any other failure).
bool readZipCentralDirectory(const uint8_t* data, uint64_t base, uint64_t size, ZipCentralDirectory& out, uint64_t* needFrom);

}  // namespace Prism
