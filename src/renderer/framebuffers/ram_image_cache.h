#pragma once
// Copies of emulated-memory ranges a workload takes while its frame is recorded, and the byte
// size of a console image. The byte storage is kept from frame to frame.
#include <cstdint>
#include <vector>

namespace Prism {

// Bytes of an image of width x height pixels of console pixel size siz (0 4-bit, 1 8-bit,
// 2 16-bit, 3 32-bit; the two-bit field is masked).
uint32_t imageBytes(uint32_t width, uint32_t height, uint32_t siz);

struct RAMImageEntry {
    uint32_t position = 0;  // ordinal of the operation after which the copy was taken
    int32_t address = 0;    // emulated-memory address of the first byte
    uint32_t offset = 0;    // start in the cache's data
    uint32_t size = 0;
};

// Copies of emulated-memory ranges taken while a frame was recorded, so a framebuffer can
// later be filled from the bytes as they were at that point of the frame.
struct RAMImageCache {
    uint32_t usedBytes = 0;
    std::vector<uint8_t> data;            // stored bytes, back to back; never shrinks
    std::vector<RAMImageEntry> entries;   // in the order added

    // Forgets the entries; data keeps its size and contents.
    void clear();
    void add(uint32_t position, int32_t address, const uint8_t* bytes, uint32_t size);
    // The last entry added for this address whose position is at most `position`, or null.
    const RAMImageEntry* find(uint32_t position, int32_t address) const;
    const uint8_t* bytes(const RAMImageEntry& entry) const { return data.data() + entry.offset; }

    // The names the framebuffer manager uses for the same operations.
    void store(uint32_t key, int32_t address, const uint8_t* source, uint32_t size) { add(key, address, source, size); }
    void reset() { clear(); }
};

}  // namespace Prism
