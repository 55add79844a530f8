#pragma once
// Low-mip cache files made in a test: records written as the pack tool lays them out, with
// every level's data at the next multiple of 512 of the file offset.
#include <cstdint>
#include <string>
#include <vector>

namespace lowmiptest {

struct Level {
    uint32_t size = 0;
    uint32_t rowPitch = 0;
    uint8_t fill = 0;   // data bytes are fill, fill + 1, ...
};

struct Record {
    std::string path;
    uint32_t width = 0, height = 0;
    uint32_t format = 28;   // DXGI R8G8B8A8_UNORM
    std::vector<Level> levels;
    uint32_t magic = 0x434D4F4C;
    uint32_t version = 3;
};

inline void putU32(std::vector<uint8_t>& file, uint32_t value) {
    for (int i = 0; i < 4; i++) file.push_back(uint8_t(value >> (8 * i)));
}

inline void append(std::vector<uint8_t>& file, const Record& record) {
    putU32(file, record.magic);
    putU32(file, record.version);
    putU32(file, record.width);
    putU32(file, record.height);
    putU32(file, record.format);
    putU32(file, uint32_t(record.levels.size()));
    putU32(file, uint32_t(record.path.size()));
    for (const Level& level : record.levels) putU32(file, level.size);
    for (const Level& level : record.levels) putU32(file, level.rowPitch);
    file.insert(file.end(), record.path.begin(), record.path.end());
    for (const Level& level : record.levels) {
        file.resize((file.size() + 511) / 512 * 512, 0xEE);
        for (uint32_t i = 0; i < level.size; i++) file.push_back(uint8_t(level.fill + i));
    }
}

inline std::vector<uint8_t> makeFile(const std::vector<Record>& records) {
    std::vector<uint8_t> file;
    for (const Record& record : records) append(file, record);
    return file;
}

// An RGBA8 record of tightly packed levels, each filled from its own start byte.
inline Record rgba8(const std::string& path, uint32_t width, uint32_t height, uint32_t mips, uint8_t fill = 1) {
    Record record{path, width, height, 28, {}};
    for (uint32_t i = 0; i < mips; i++) {
        const uint32_t w = width >> i ? width >> i : 1, h = height >> i ? height >> i : 1;
        record.levels.push_back({w * h * 4, w * 4, uint8_t(fill + 40 * i)});
    }
    return record;
}

}  // namespace lowmiptest
