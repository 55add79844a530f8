#pragma once
// The framebuffers the game draws into, by start address.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "framebuffers/framebuffer.h"
#include "framebuffers/framebuffer_operation.h"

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

// A texture that receives a rectangle of a render target so that draws can sample it. The
// GPU side (its texture and what it copied) is filled when the copy is prepared.
struct TileCopy {
    uint64_t id = 0;
    uint32_t textureWidth = 0;  // allocated size, multiples of 32; 0 until prepared
    uint32_t textureHeight = 0;
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t lastGeneration = 0;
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

    // ---- texture-memory loads from framebuffers
    // Of the framebuffers that overlap [start, end), the one written last; null when none.
    Framebuffer* findFramebuffer(uint32_t start, uint32_t end);
    // Whether the load [start, end) reads a pixel-aligned rectangle of `framebuffer`, and
    // that rectangle. lineWidth (pixels per load row) and rows may be 0: derived from the
    // byte span.
    static bool makeTileCopyRegion(const Framebuffer& framebuffer, uint32_t start, uint32_t end, uint32_t lineWidth,
                                   uint32_t rows, TileCopyRegion& region);
    // Records that TMEM words [tmem & mask, + words) (and the same words of the upper half
    // when split) hold data of the framebuffer at `address`. With a list, the list is
    // emptied and receives the records made.
    void markTMEMFromFramebuffer(uint32_t address, uint32_t tmem, uint32_t words, uint32_t mask, bool split,
                                 bool overlaps, std::vector<TMEMRange*>* made);
    // Forgets TMEM words [tmem & mask, + words), wrapping inside mask + 1 words: they now
    // hold data loaded from the memory image.
    void clearTMEMRange(uint32_t tmem, uint32_t words, uint32_t mask);
    // A tile-copy target of that size: one of an earlier generation with the same rounded
    // size is reused, else a new id (1 + the largest).
    uint64_t acquireTileCopy(uint32_t width, uint32_t height);
    // The operation (kind 2) that fills tile copy `id` from `region`.
    static FramebufferOperation makeTileCopyOperation(uint64_t id, const TileCopyRegion& region);
    // Changes when the tile copies of earlier frames become reusable.
    uint64_t currentTileCopyGeneration() const { return tileCopyGeneration; }

    std::unordered_map<uint32_t, Framebuffer> framebuffers;
    std::map<uint64_t, TileCopy> tileCopies;
    std::vector<TMEMRange> tmemRanges;
    uint64_t tileCopyGeneration = 0;
    uint64_t writeTimestamp = 0;
};

}  // namespace Prism
