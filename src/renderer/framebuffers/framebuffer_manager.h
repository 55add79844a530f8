#pragma once
// The framebuffers the game draws into, by start address.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "framebuffers/framebuffer.h"
#include "framebuffers/framebuffer_operation.h"
#include "framebuffers/framebuffer_texture_pool.h"
#include "framebuffers/render_target.h"
#include "rhi/rhi.h"

namespace Prism {

class GapFillDescriptorSet;
class RenderTargetManager;

// Where reinterpretations find the palette texture of a hash for a texture-cache frame (the
// texture cache; tests give their own). Null when the hash is unknown.
class PaletteTextureSource {
public:
    virtual ~PaletteTextureSource() = default;
    virtual const rhi::RenderTexture* paletteTexture(uint64_t hash, uint64_t frame) = 0;
};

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
    std::unique_ptr<rhi::RenderTexture> texture;
    uint32_t textureWidth = 0;  // allocated size, multiples of 32; 0 until prepared
    uint32_t textureHeight = 0;
    uint32_t address = 0;
    uint32_t left = 0;  // scaled position of the copied rectangle in the source target
    uint32_t top = 0;
    uint32_t width = 0;  // scaled size of what is valid inside the texture
    uint32_t height = 0;
    uint64_t lastGeneration = 0;
    uint8_t ulScaleFlag = 0;
    uint32_t texelShift[2] = {0, 0};
    uint32_t texelMask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t sourceLeft = 0;
    uint32_t sourceTop = 0;
    uint32_t ditherMode = 0;
    float horizontalScale = 1.0f;  // texels of the source per texel of this copy
    bool colorTargetResized = false;
    bool depthTargetResized = false;
    bool textureIsNew = false;  // made this frame: discarded before its first use
    bool invalid = false;       // cannot be made this frame; operations that need it skip
    std::unique_ptr<rhi::RenderFramebuffer> framebuffer;

    // The framebuffer first: it refers to the texture.
    void releaseTexture() {
        framebuffer.reset();
        texture.reset();
        textureWidth = textureHeight = 0;
    }
};

// What a tile reading texture-memory words finds about their framebuffer source.
struct TMEMTileCopyResult {
    uint64_t tileCopyId = 0;  // 0: the words were not loaded from a framebuffer
    uint32_t width = 0;       // native pixels of the region
    uint32_t height = 0;
    uint32_t lineWidth = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    uint8_t reinterpret = 0;  // the tile reads the copy with another texel size or format
    // The words (or the palette they use) came from a framebuffer whose drawing is not in
    // memory yet: the pending framebuffer pair must be drawn first.
    uint8_t needsFlush = 0;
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
    // What the texture-memory words [start, end) hold of a framebuffer, for a tile of that
    // line width, texel size and format.
    TMEMTileCopyResult queryTMEMTileCopy(uint32_t start, uint32_t end, uint32_t lineWidth, uint8_t siz, uint8_t fmt,
                                         bool tlut, uint8_t palette) const;

    // ---- frames and the CPU's writes
    // Forgets every framebuffer's height and dither counts of the last frame.
    void resetFrameCounts();
    // Keeps a copy of every framebuffer's hashed bytes under `key`.
    void storeRAMImages(RAMImageCache& cache, const MemorySpan& rdram, uint32_t key) const;
    // The same for one framebuffer: `bytes` from its start (cut at the memory image's end).
    static void storeRAMImage(RAMImageCache& cache, const MemorySpan& rdram, const Framebuffer& framebuffer, uint32_t key,
                              uint32_t bytes);
    // The framebuffers whose bytes no longer hash to their recorded hash (which `update`
    // replaces), in address order.
    void findChangedFramebuffers(const MemorySpan& rdram, std::vector<Framebuffer*>& changed, bool update);
    // Records the hash of every framebuffer drawn this frame.
    void rehashUsedFramebuffers(const MemorySpan& rdram);
    // Converts each changed framebuffer's bytes into a pool texture and makes the operation
    // that draws it into the framebuffer's target; with allowDiscard, a framebuffer whose
    // image the CPU rewrote for a quarter or more is listed for discarding instead.
    void uploadChangedFramebuffers(RenderWorker* worker, const std::vector<Framebuffer*>& changed, const MemorySpan& rdram,
                                   bool allowDiscard, std::vector<FramebufferOperation>& operations,
                                   std::vector<uint32_t>& discards, const ShaderLibrary& library);
    // Frees the pool's textures, forgets this frame's reinterpretations and makes every tile
    // copy of this and earlier frames reusable.
    void endFrame();
    void resetTracking() { reinterpretDescriptorSetsUsed = 0; }
    // Destroys every tile copy (when render targets are rebuilt).
    void destroyTileCopies() { tileCopies.clear(); }

    // ---- operations on GPU images
    static FramebufferOperation makeReinterpretOperation(uint64_t sourceId, uint8_t sourceSiz, uint8_t sourceFmt,
                                                         uint64_t destinationId, uint8_t destinationSiz, uint8_t destinationFmt,
                                                         uint8_t ulScaleFlag, uint8_t secondFlag, const uint32_t texelShift[2],
                                                         const uint32_t texelMask[2], uint64_t paletteHash,
                                                         uint32_t paletteIndex);
    // First phase: sizes and makes the tile-copy textures and grows the source targets (the
    // grown ones join `resized`).
    void performOperations(RenderWorker* worker, const std::vector<FramebufferOperation>& operations, const TargetScale& scale,
                           RenderTargetManager& targets, std::set<RenderTarget*>& resized);
    // Second phase: records the GPU work of every operation on the worker's command list.
    void uploadRAMChanges(RenderWorker* worker, RAMImageCache& cache, const ShaderLibrary& library, PaletteTextureSource* palettes,
                          const std::vector<FramebufferOperation>& operations, RenderTargetManager& targets, uint32_t ramImageKey,
                          uint64_t textureCacheFrame);
    // Both phases for one list.
    void performAndRecord(RenderWorker* worker, const std::vector<FramebufferOperation>& operations, const TargetScale& scale,
                          RenderTargetManager& targets, std::set<RenderTarget*>& resized, RAMImageCache& cache,
                          const ShaderLibrary& library, PaletteTextureSource* palettes, uint32_t ramImageKey,
                          uint64_t textureCacheFrame);

    FramebufferManager();
    FramebufferManager(const FramebufferManager&) = delete;
    FramebufferManager& operator=(const FramebufferManager&) = delete;
    // Tile copies and descriptor sets before the pool's textures they may refer to.
    ~FramebufferManager();

    // In address order: ties between equal write timestamps go to the higher address.
    std::map<uint32_t, Framebuffer> framebuffers;
    // In id order: the lowest reusable id is taken first.
    std::map<uint64_t, TileCopy> tileCopies;
    std::unordered_map<uint64_t, uint64_t> reinterpretationKeys;
    std::unique_ptr<rhi::RenderTexture> placeholderTexture;
    std::vector<std::unique_ptr<GapFillDescriptorSet>> reinterpretDescriptorSets;
    uint32_t reinterpretDescriptorSetsUsed = 0;
    std::vector<TMEMRange> tmemRanges;
    FramebufferTexturePool texturePool;
    uint64_t tileCopyGeneration = 0;
    uint64_t writeTimestamp = 0;

private:
    void prepareTileCopy(RenderWorker* worker, const FramebufferOperation& op, const TargetScale& scale,
                         RenderTargetManager& targets, std::set<RenderTarget*>& resized);
    void prepareReinterpretation(RenderWorker* worker, const FramebufferOperation& op, bool usesHDR);
    void recordRAMCopy(RenderWorker* worker, const FramebufferOperation& op, RenderTargetManager& targets,
                       const ShaderLibrary& library);
    void recordTileCopy(RenderWorker* worker, const FramebufferOperation& op, RAMImageCache& cache, RenderTargetManager& targets,
                        uint32_t ramImageKey, const ShaderLibrary& library);
    void recordReinterpretation(RenderWorker* worker, const FramebufferOperation& op, PaletteTextureSource* palettes,
                                uint64_t textureCacheFrame, bool usesHDR);
};

}  // namespace Prism
