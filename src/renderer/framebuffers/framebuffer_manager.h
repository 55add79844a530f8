#pragma once
// The framebuffers the game draws into, by start address.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "framebuffers/framebuffer.h"

namespace Prism {

// A rectangle of a framebuffer that a texture-memory load reads (native pixels, right and
// bottom exclusive).
struct TileCopyRegion {
    uint32_t address = 0;  // the framebuffer's addressStart
    uint8_t siz = 0;
    uint8_t fmt = 0;       // the framebuffer's lastWriteFmt
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
    uint32_t lineWidth = 0;
    uint32_t ditherMode = 0;
};
static_assert(sizeof(TileCopyRegion) == 32);

// Texture-memory words (64-bit, end exclusive; the upper half starts at 256) whose contents
// came from a framebuffer.
struct TMEMRange {
    uint32_t start = 0;
    uint32_t end = 0;
    TileCopyRegion region;
    uint64_t tileCopyId = 0;
    // The load read memory that the framebuffer's drawing this frame covers: the GPU result
    // is not in memory yet.
    uint8_t overlaps = 0;
    uint32_t reserved = 0;
};

class FramebufferManager {
public:
    // The framebuffer at `address`, created when missing, with its geometry updated: a
    // change of width or texel size restarts its height bookkeeping.
    Framebuffer* getOrCreate(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    Framebuffer* get(uint32_t address);
    // Removes the framebuffer at each address; absent addresses are ignored.
    void discardFramebuffers(const std::vector<uint32_t>& addresses);
    // Marks every framebuffer other than `written` whose range meets [start, end) as
    // overlapped.
    void markOverlapped(const Framebuffer* written, uint32_t start, uint32_t end);
    // The next write timestamp (the first is 1).
    uint64_t nextWriteTimestamp() { return ++writeTimestamp; }
    // Forgets, for every texture-memory range, that its framebuffer's drawing was pending.
    void clearTMEMOverlaps();

    std::unordered_map<uint32_t, Framebuffer> framebuffers;
    std::vector<TMEMRange> tmemRanges;
    uint64_t writeTimestamp = 0;
};

}  // namespace Prism
