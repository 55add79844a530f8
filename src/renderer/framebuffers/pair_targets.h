#pragma once
// A pair's render targets around its drawing. Before: the target is brought up to date with its
// framebuffer (a cleared image starts from a clear, the rows the target lacks come from the
// memory image, and an image last drawn as the other kind, depth read as colour or colour used
// as depth, is copied from that kind's target). After: the picture of the shown pair is resolved
// into the interpolation target when the targets are multisampled, and holes the geometry left
// are filled from their neighbours where a depth target tells where they are.
#include <cstdint>
#include <functional>

namespace Prism {

struct Framebuffer;
struct RenderTarget;
class RenderTargetManager;
class RenderWorker;
class ShaderLibrary;

// What bringing a target up to date did.
struct TargetSync {
    bool cleared = false;
    bool rowsLoaded = false;
    bool copiedFromOtherKind = false;
};

// Draws rows [framebuffer.syncedRows, framebuffer.height) of the framebuffer's memory image
// into the target, converted as `fmt`; true when some were drawn.
using RowLoader = std::function<bool(Framebuffer& framebuffer, RenderTarget& target, uint32_t kind, uint32_t fmt)>;

// Brings `target` (of `kind`, Framebuffer::ColorKind or DepthKind) up to date with `framebuffer`
// before a pair draws into it. `discard`: the pair begins by clearing the image. The rows of the
// memory image go in first (all of them when a copy follows: the rows counted as loaded were
// loaded into the other kind's target); a copy from the other kind's target then goes over the
// framebuffer's modified rectangle, so the newer picture is the one that stays. The rows count
// as loaded afterwards and the framebuffer's changes are forgotten.
TargetSync syncTarget(RenderWorker* worker, const ShaderLibrary& library, RenderTargetManager& targets, Framebuffer& framebuffer,
                      RenderTarget& target, uint32_t kind, bool discard, uint32_t fmt, const RowLoader& loadRows);

// The depth target the last pair writing depth left, for the gap fill of the pairs after it.
struct GapFillSource {
    uint32_t colorAddress = 0;
    RenderTarget* depthTarget = nullptr;
};

// One drawn pair, as its picture is finished.
struct PairPicture {
    uint32_t colorAddress = 0;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;  // the pair's own; null when it has none
    bool writesDepth = false;
    // The single-sampled target the picture of the multisampled shown pair goes to; null for
    // every other pair.
    RenderTarget* resolveTarget = nullptr;
};

// After the pair's draws: the resolve into `resolveTarget`, then the gap fill. Returns the target
// that holds the pair's picture.
RenderTarget* finishPairPicture(RenderWorker* worker, const ShaderLibrary& library, const PairPicture& pair, bool gapFillEnabled,
                                int32_t gapFillRow, GapFillSource& remembered);

}  // namespace Prism
