/*
 * Turns an archive held in memory into a list of entries in two stages. readEnd settles where the
 * directory lies, how many entries it has and which offset it may not pass, preferring the zip64
 * figures when a locator is present. readZipCentralDirectory then walks the headers with those
 * figures, and readZip64Extra replaces the sizes and offsets that do not fit in 32 bits. The
 * 64-bit values taken from the archive are compared by subtraction or division, so that a huge one
 * cannot wrap round and pass a check.
 */
#include "texture_packs/zip_directory.h"

#include <algorithm>
#include <cstring>

namespace Prism {

namespace {

// Signatures are written as le32 reads them: the bytes 50 4B 05 06 in the archive become
// 0x06054B50.
constexpr uint32_t EndSignature = 0x06054B50;
constexpr uint32_t Zip64EndSignature = 0x06064B50;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr uint64_t EndSize = 22;
constexpr uint64_t Zip64EndSize = 56;
constexpr uint64_t Zip64LocatorSize = 20;
constexpr uint64_t CentralSize = 46;
constexpr uint16_t Zip64ExtraId = 0x0001;
constexpr uint32_t DosFolderAttribute = 0x10;

uint64_t le64(const uint8_t* p) { return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32); }

struct EndRecord {
    uint64_t entryCount = 0;
    uint64_t directorySize = 0;
    uint64_t directoryOffset = 0;
    uint64_t limit = 0;  // the directory must end at or before this offset
};

bool findEnd(const uint8_t* data, uint64_t size, uint64_t& position) {
    if (size < EndSize) {
        return false;
    }
    // The end record closes with a comment whose length is a 16-bit field, so the record starts at
    // most 65535 bytes before the last place where its 22 bytes fit.
    uint64_t lowest = size - EndSize > 0xFFFF ? size - EndSize - 0xFFFF : 0;
    // The test comes before the decrement, so the scan covers size - 22 down to lowest inclusive
    // without wrapping below zero. An archive of exactly 22 bytes starts with p = 1 and tests
    // offset 0.
    for (uint64_t p = size - EndSize + 1; p-- > lowest;) {
        // The signature may also occur by chance inside the comment, so the comment length must
        // fit in the archive too. Bytes after the comment are tolerated.
        if (le32(data + p) == EndSignature && p + EndSize + le16(data + p + 20) <= size) {
            position = p;
            return true;
        }
    }
    return false;
}

bool readEnd(const uint8_t* data, uint64_t size, EndRecord& end) {
    uint64_t position = 0;
    if (!findEnd(data, size, position)) {
        return false;
    }
    const uint8_t* record = data + position;
    uint16_t disk = le16(record + 4);
    uint16_t directoryDisk = le16(record + 6);
    uint16_t entriesHere = le16(record + 8);
    end.entryCount = le16(record + 10);
    end.directorySize = le32(record + 12);
    end.directoryOffset = le32(record + 16);
    end.limit = position;
    if (disk != 0 || directoryDisk != 0 || entriesHere != end.entryCount) {
        // Archives split over several disks are not supported, unless zip64 says otherwise.
        if (disk != 0xFFFF && directoryDisk != 0xFFFF && entriesHere != 0xFFFF) {
            return false;
        }
    }

    if (position >= Zip64LocatorSize && le32(record - Zip64LocatorSize) == Zip64LocatorSignature) {
        const uint8_t* locator = record - Zip64LocatorSize;
        uint32_t locatorDisk = le32(locator + 4);
        uint64_t zip64Offset = le64(locator + 8);
        uint32_t diskCount = le32(locator + 16);
        // The zip64 end record has to fit whole between its offset and the locator, which itself
        // sits directly before the ordinary end record.
        uint64_t zip64Limit = position - Zip64LocatorSize;
        if (locatorDisk != 0 || diskCount > 1 || zip64Offset > zip64Limit ||
            zip64Limit - zip64Offset < Zip64EndSize) {
            return false;
        }
        const uint8_t* zip64 = data + zip64Offset;
        // Both disk numbers must be zero, and the entry count for this disk must equal the total,
        // which holds only for an archive in one piece.
        if (le32(zip64) != Zip64EndSignature || le32(zip64 + 16) != 0 || le32(zip64 + 20) != 0 ||
            le64(zip64 + 24) != le64(zip64 + 32)) {
            return false;
        }
        end.entryCount = le64(zip64 + 32);
        end.directorySize = le64(zip64 + 40);
        end.directoryOffset = le64(zip64 + 48);
        // The directory must now end before the zip64 record, which lies earlier than the ordinary
        // end record.
        end.limit = zip64Offset;
    } else if (disk != 0 || directoryDisk != 0 || entriesHere != end.entryCount) {
        return false;
    }

    if (end.directoryOffset > end.limit || end.directorySize > end.limit - end.directoryOffset) {
        return false;
    }
    // Every central header takes at least 46 bytes: this bounds the count before anything
    // is reserved for it.
    if (end.entryCount > end.directorySize / CentralSize) {
        return false;
    }
    return true;
}

// Fills the fields that the 32-bit header marks as held in the zip64 extra field.
bool readZip64Extra(const uint8_t* extra, uint16_t length, uint32_t compressed32,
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
        if (at + 4 + size > length) {
            return false;
        }
        if (id == Zip64ExtraId) {
            const uint8_t* field = extra + at + 4;
            uint32_t used = 0;
            // The zip64 field stores only the values that were marked, packed in a fixed order:
            // uncompressed size, compressed size, offset, disk. The calls below must keep that
            // order. When only the offset is marked, its eight bytes come first in the field.
            auto take64 = [&](uint64_t& value) {
                if (used + 8 > size) {
                    return false;
                }
                value = le64(field + used);
                used += 8;
                return true;
            };
            if (uncompressed32 == 0xFFFFFFFF && !take64(entry.uncompressedSize)) return false;
            if (compressed32 == 0xFFFFFFFF && !take64(entry.compressedSize)) return false;
            if (offset32 == 0xFFFFFFFF && !take64(entry.localHeaderOffset)) return false;
            if (disk16 == 0xFFFF) {
                if (used + 4 > size || le32(field + used) != 0) return false;
            }
            return true;
        }
        at += 4 + size;
    }
    // A value was marked as held in the zip64 field but no such field exists, so the real value is
    // unknown and the entry is refused.
    return false;
}

}  // namespace

bool readZipCentralDirectory(const uint8_t* data, uint64_t size, ZipCentralDirectory& out) {
    // The result counts only when true is returned: entries read before a bad header stay in the
    // list.
    out.entries.clear();
    EndRecord end;
    if (data == nullptr || !readEnd(data, size, end)) {
        return false;
    }
    out.offset = end.directoryOffset;
    out.entries.reserve(end.entryCount);

    uint64_t at = end.directoryOffset;
    const uint64_t directoryEnd = end.directoryOffset + end.directorySize;
    for (uint64_t i = 0; i < end.entryCount; i++) {
        // Each step forward has been checked against the space left, so at never passes
        // directoryEnd and this subtraction cannot wrap.
        if (directoryEnd - at < CentralSize) {
            return false;
        }
        const uint8_t* header = data + at;
        if (le32(header) != CentralSignature) {
            return false;
        }
        uint16_t nameLength = le16(header + 28);
        uint16_t extraLength = le16(header + 30);
        uint16_t commentLength = le16(header + 32);
        uint64_t variable = uint64_t(nameLength) + extraLength + commentLength;
        if (directoryEnd - at - CentralSize < variable) {
            return false;
        }
        ZipCentralEntry entry;
        entry.method = le16(header + 10);
        entry.crc32 = le32(header + 16);
        uint32_t compressed32 = le32(header + 20);
        uint32_t uncompressed32 = le32(header + 24);
        uint16_t disk16 = le16(header + 34);
        uint32_t attributes = le32(header + 38);
        uint32_t offset32 = le32(header + 42);
        // The 32-bit values go in first; readZip64Extra then overwrites just those that equal
        // 0xFFFFFFFF.
        entry.compressedSize = compressed32;
        entry.uncompressedSize = uncompressed32;
        entry.localHeaderOffset = offset32;
        if (disk16 != 0 && disk16 != 0xFFFF) {
            return false;
        }
        entry.name.assign(reinterpret_cast<const char*>(header + CentralSize), nameLength);
        if (!readZip64Extra(header + CentralSize + nameLength, extraLength, compressed32,
                            uncompressed32, offset32, disk16, entry)) {
            return false;
        }
        // Either sign is enough, a trailing slash in the name or the DOS folder attribute, since
        // an archive may carry just one of them.
        entry.folder = (!entry.name.empty() && entry.name.back() == '/') ||
                       (attributes & DosFolderAttribute) != 0;
        out.entries.push_back(std::move(entry));
        at += CentralSize + variable;
    }
    return true;
}

}  // namespace Prism
