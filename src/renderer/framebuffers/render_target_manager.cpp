/*
 * Keeps render targets in a map by key hash, consulting borrowed overrides first, and caches
 * framebuffers built over pairs of targets. The cache stores raw target pointers and does not
 * compare revisions on lookup, so its entries have to be discarded when a target is resized or
 * destroyed. The free functions turn native sizes and scales into target sizes, sharing one clamp,
 * and fill in sample locations.
 */
#include "framebuffers/render_target_manager.h"

#include <cmath>
#include <cstdlib>

#include <xxhash.h>

namespace Prism {

// Hashing the raw bytes works because four uint32_t fields leave no padding that could differ
// between equal keys.
uint64_t RenderTargetKey::hash() const { return XXH3_64bits(this, sizeof(*this)); }

RenderTarget* RenderTargetManager::get(const RenderTargetKey& key, bool skipOverrides) {
    const uint64_t h = key.hash();
    if (!skipOverrides) {
        auto it = overrides.find(h);
        if (it != overrides.end()) return it->second;
    }
    // The reference is to the map's own slot, so filling it stores the target; the returned
    // pointer survives rehashing because the map holds only the owning pointer.
    std::unique_ptr<RenderTarget>& target = targets[h];
    if (!target) target = std::make_unique<RenderTarget>(key.address, key.type, multisampling, usesHDR);
    return target.get();
}

void RenderTargetManager::setOverride(const RenderTargetKey& key, RenderTarget* target) { overrides[key.hash()] = target; }

void RenderTargetManager::removeOverride(const RenderTargetKey& key) { overrides.erase(key.hash()); }

void RenderTargetManager::destroyAll() { targets.clear(); }

TargetFramebuffer& TargetFramebufferCache::get(const TargetFramebufferDescription& description, RenderTarget* color,
                                               RenderTarget* depth) {
    TargetFramebuffer& entry = entries[XXH3_64bits(&description, sizeof(description))];
    // Both pointers null means operator[] has just created the entry.
    if (entry.colorTarget == nullptr && entry.depthTarget == nullptr) {
        entry.key = description;
        entry.colorTarget = color;
        entry.depthTarget = depth;
        entry.colorRevision = color != nullptr ? color->textureRevision : 0;
        entry.depthRevision = depth != nullptr ? depth->textureRevision : 0;
        // desc points into this local array, so it must outlive both createFramebuffer calls.
        const rhi::RenderTexture* colors[] = {color != nullptr ? color->texture.get() : nullptr};
        rhi::RenderFramebufferDesc desc;
        desc.colorAttachments = colors;
        desc.colorAttachmentsCount = color != nullptr ? 1 : 0;
        desc.depthAttachment = depth != nullptr ? depth->texture.get() : nullptr;
        entry.framebuffer = device->createFramebuffer(desc);
        if (depth != nullptr) {
            desc.depthAttachmentReadOnly = true;
            entry.readOnlyDepthFramebuffer = device->createFramebuffer(desc);
        }
    }
    return entry;
}

void TargetFramebufferCache::discard(const RenderTarget* target) {
    // Compares addresses only; the target is not dereferenced.
    std::erase_if(entries, [target](const auto& item) { return item.second.colorTarget == target || item.second.depthTarget == target; });
}

rhi::RenderMultisampling makeMultisampling(uint32_t sampleCount, bool supportsSampleLocations) {
    rhi::RenderMultisampling m;
    if (!supportsSampleLocations) return m;
    m.sampleCount = sampleCount;
    if (sampleCount < 2) return m;
    m.sampleLocationsEnabled = true;
    static constexpr rhi::RenderMultisampling::Location two[] = {{2, 2}, {6, 6}};
    static constexpr rhi::RenderMultisampling::Location four[] = {{3, 1}, {7, 3}, {1, 5}, {5, 7}};
    static constexpr rhi::RenderMultisampling::Location eight[] = {{4, 2}, {3, 5}, {6, 4}, {2, 1}, {1, 6}, {0, 3}, {5, 7}, {7, 0}};
    const rhi::RenderMultisampling::Location* table = sampleCount == 2 ? two : sampleCount == 4 ? four : sampleCount == 8 ? eight : nullptr;
    if (table != nullptr) {
        for (uint32_t i = 0; i < sampleCount; i++) m.sampleLocations[i] = table[i];
    }
    return m;
}

namespace {

// Compares while still signed, so a negative value gives 1 instead of wrapping to a huge side.
uint32_t clampSide(long v) { return v < 2 ? 1 : v >= 16384 ? 16384 : uint32_t(v); }

}  // namespace

ScaledSize computeScaledSize(uint32_t width, uint32_t height, float scaleX, float scaleY) {
    ScaledSize out;
    out.width = clampSide(std::lroundf(scaleX * float(width)));
    out.height = clampSide(std::lroundf(scaleY * float(height)));
    const uint32_t f = clampSide(std::lroundf(scaleY * float(width)));
    // Half the gap between the real width and the width at the vertical scale, taken in 64 signed
    // bits because either may be larger.
    const uint32_t d = uint32_t(std::abs(int64_t(out.width) - int64_t(f))) / 2;
    const long rounded = std::lroundf(scaleY);
    const uint32_t o = rounded < 2 ? 1 : uint32_t(rounded);
    // Texels that bring d up to a multiple of o; the outer modulo turns a full o into 0. Width 320
    // at scales 4 and 3: 1280 against 960, d = 160, o = 3, result 2.
    out.misalignment = (o - d % o) % o;
    return out;
}

void computeScaledSize(uint32_t width, uint32_t height, float scaleX, float scaleY, uint32_t& outWidth, uint32_t& outHeight,
                       uint32_t& outMisalignment) {
    const ScaledSize s = computeScaledSize(width, height, scaleX, scaleY);
    outWidth = s.width;
    outHeight = s.height;
    outMisalignment = s.misalignment;
}

TargetScale adjustScaleForEvenWidth(uint32_t width, const TargetScale& scale) {
    if (width == 0) return scale;
    uint32_t e = clampSide(std::lroundf(scale.x * float(width)));
    // Rounds odd widths up: 321 pixels at scale 1 become 322, so x is 322/321. The upper clamp is
    // even, so this cannot exceed it.
    e += e & 1;
    TargetScale out = scale;
    out.x = float(e) / float(width);
    return out;
}

}  // namespace Prism
