#pragma once
// Copies of memory-image ranges a workload keeps, so that a framebuffer can later be filled
// from the bytes as they were at one point of the frame. Storage is kept between frames.
#include <cstdint>
#include <vector>

namespace Prism {

struct RAMImageEntry {
    uint32_t position = 0;  // ordinal of the operation after which the copy was taken
    int32_t address = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct RAMImageCache {
    // Forgets every entry; the byte storage stays.
    void clear() {
        usedBytes = 0;
        entries.clear();
    }

    uint32_t usedBytes = 0;
    std::vector<uint8_t> data;
    std::vector<RAMImageEntry> entries;
};

}  // namespace Prism
