/*
 * Works on a render target on either side of a pair's draws: syncTarget before them,
 * finishPairPicture after. The first decides from the framebuffer's change record and its
 * syncedRows count whether to clear, load rows or copy from the other kind's target, in that
 * order, and updates both records for the next call. The second picks the target holding the
 * finished picture and fills its gaps using a depth target that the caller's GapFillSource carries
 * from one pair to the next.
 */
#include "framebuffers/pair_targets.h"

#include <algorithm>

#include "common/fixed_rect.h"
#include "framebuffers/framebuffer.h"
#include "framebuffers/render_target.h"
#include "framebuffers/render_target_manager.h"

namespace Prism {

namespace {

// The target holding the image at the framebuffer's address as the other kind.
RenderTarget* otherKindTarget(RenderTargetManager& targets, const Framebuffer& framebuffer, uint32_t kind) {
    // A depth key has a fixed size field of 2; a colour key takes the framebuffer's own siz.
    const RenderTargetKey key = kind == Framebuffer::ColorKind
                                    ? RenderTargetKey(framebuffer.addressStart, framebuffer.width, 2, RenderTarget::Depth)
                                    : RenderTargetKey(framebuffer.addressStart, framebuffer.width, framebuffer.siz, RenderTarget::Color);
    RenderTarget* target = targets.get(key);
    // An empty target counts as no source, so syncedRows is kept and nothing is copied from it.
    return target != nullptr && !target->isEmpty() ? target : nullptr;
}

}  // namespace

TargetSync syncTarget(RenderWorker* worker, const ShaderLibrary& library, RenderTargetManager& targets, Framebuffer& framebuffer,
                      RenderTarget& target, uint32_t kind, bool discard, uint32_t fmt, const RowLoader& loadRows) {
    TargetSync result;
    RenderTarget* source = nullptr;
    FixedRect changed;
    if (discard) {
        framebuffer.clearChanges();
    } else if (framebuffer.changedSince(kind)) {
        source = otherKindTarget(targets, framebuffer, kind);
        if (source == &target) source = nullptr;
        // Saved before clearChanges, because the copy at the end still needs the rectangle.
        changed = framebuffer.modifiedRect;
        framebuffer.clearChanges();
        // The framebuffer's loaded rows were counted for the other kind's target (the record
        // serves both): this one starts again from memory, under the copy.
        if (source != nullptr) framebuffer.syncedRows = 0;
    }
    if (discard || framebuffer.syncedRows == 0) {
        if (kind == Framebuffer::ColorKind) {
            target.clearColorTarget(worker);
        } else {
            target.clearDepthTarget(worker);
        }
        framebuffer.syncedRows = 0;
        result.cleared = true;
    }
    if (framebuffer.syncedRows < framebuffer.height) {
        result.rowsLoaded = loadRows && loadRows(framebuffer, target, kind, fmt);
        // Set even when there is no loader or it drew nothing, so the same rows are not asked for
        // again. With height 240 and syncedRows 200, the loader is called once and the count
        // becomes 240.
        framebuffer.syncedRows = framebuffer.height;
    }
    if (source != nullptr) {
        // The changed rectangle at the target's scale, in whole texels, inside both targets.
        const uint32_t w = std::min(target.width, source->width), h = std::min(target.height, source->height);
        int32_t x0 = 0, y0 = 0, x1 = int32_t(w), y1 = int32_t(h);
        // An empty rectangle leaves the bounds at the whole area common to both targets.
        if (!changed.isEmpty()) {
            const FixedRect scaled = changed.scaled(target.resolutionScale.x, target.resolutionScale.y);
            x0 = std::clamp(scaled.left(false), 0, int32_t(w));
            y0 = std::clamp(scaled.top(false), 0, int32_t(h));
            // Using x0 as the lower bound keeps the width from going negative before the unsigned
            // cast: with w 640, a span 700 to 720 becomes 640 to 640 and is not copied.
            x1 = std::clamp(scaled.right(true), x0, int32_t(w));
            y1 = std::clamp(scaled.bottom(true), y0, int32_t(h));
        }
        if (x1 > x0 && y1 > y0) {
            target.copyFromTarget(worker, source, uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0), library);
            result.copiedFromOtherKind = true;
        }
    }
    return result;
}

RenderTarget* finishPairPicture(RenderWorker* worker, const ShaderLibrary& library, const PairPicture& pair, bool gapFillEnabled,
                                int32_t gapFillRow, GapFillSource& remembered) {
    RenderTarget* color = pair.colorTarget;
    if (color == nullptr) return nullptr;
    RenderTarget* picture = color;
    if (pair.resolveTarget != nullptr) {
        pair.resolveTarget->resize(worker, color->width, color->height);
        pair.resolveTarget->resolveFrom(worker, color, library);
        picture = pair.resolveTarget;
    }
    // Updated before the test below, so a pair that writes depth is filled from its own depth
    // target, while a later pair at the same colour address without depth writes reuses it.
    if (pair.depthTarget != nullptr && pair.writesDepth) remembered = {pair.colorAddress, pair.depthTarget};
    if (gapFillEnabled && remembered.depthTarget != nullptr) {
        const bool sameImage = remembered.colorAddress == pair.colorAddress;
        color->gapFillSource = sameImage ? remembered.depthTarget : nullptr;
        color->gapFillRow = gapFillRow;
        if (sameImage) {
            picture->gapFillRow = gapFillRow;
            // Runs after the resolve, on whichever target holds the picture.
            picture->resolveWithGapFill(worker, remembered.depthTarget, library);
        }
    } else {
        color->gapFillSource = nullptr;
    }
    return picture;
}

}  // namespace Prism
