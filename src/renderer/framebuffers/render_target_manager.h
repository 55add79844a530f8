#pragma once
// One render target per framebuffer key, the GPU framebuffers made from pairs of targets, and
// the helpers that size targets from the resolution scale and describe multisampling.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "framebuffers/render_target.h"
#include "rhi/rhi.h"

namespace Prism {

// The identity of a render target: an image's address, width (native pixels), texel size and
// role (1 colour, 2 depth). Two keys are the same target when their XXH3-64 hashes agree.
struct RenderTargetKey {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t siz = 0;
    uint32_t type = 0;

    RenderTargetKey() = default;
    RenderTargetKey(uint32_t address, uint32_t width, uint32_t siz, uint32_t type) : address(address), width(width), siz(siz), type(type) {}
    bool isNull() const { return width == 0 || type == 0; }
    uint64_t hash() const;
};
static_assert(sizeof(RenderTargetKey) == 16);

class RenderTargetManager {
public:
    // The override registered for the key unless skipOverrides, else the manager's own target,
    // made (without textures) when missing.
    RenderTarget* get(const RenderTargetKey& key, bool skipOverrides = false);
    void setOverride(const RenderTargetKey& key, RenderTarget* target);
    // The target is not destroyed.
    void removeOverride(const RenderTargetKey& key);
    // Destroys every owned target; overrides stay.
    void destroyAll();
    // Used by targets made later; existing ones keep theirs.
    void setMultisampling(const rhi::RenderMultisampling& description) { multisampling = description; }
    void setColorFormat(bool hdr) { usesHDR = hdr; }

    std::unordered_map<uint64_t, std::unique_ptr<RenderTarget>> targets;
    std::unordered_map<uint64_t, RenderTarget*> overrides;
    rhi::RenderMultisampling multisampling;
    bool usesHDR = false;
};

// What a cached framebuffer was made for: a colour and a depth key and a value of the caller's.
struct TargetFramebufferDescription {
    RenderTargetKey color;
    RenderTargetKey depth;
    uint32_t extra = 0;
};
static_assert(sizeof(TargetFramebufferDescription) == 36);

struct TargetFramebuffer {
    TargetFramebufferDescription key;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    std::unique_ptr<rhi::RenderFramebuffer> framebuffer;
    std::unique_ptr<rhi::RenderFramebuffer> readOnlyDepthFramebuffer;  // only with a depth target
    uint64_t colorRevision = 0;
    uint64_t depthRevision = 0;
};

class TargetFramebufferCache {
public:
    explicit TargetFramebufferCache(rhi::RenderDevice* device) : device(device) {}
    // The entry for the description; a new entry's framebuffers are made from the targets given
    // (either may be null). An existing entry is returned unchanged: owners discard the entries
    // of every target they resize.
    TargetFramebuffer& get(const TargetFramebufferDescription& description, RenderTarget* color, RenderTarget* depth);
    // Removes every entry made with this target.
    void discard(const RenderTarget* target);
    void clear() { entries.clear(); }

    rhi::RenderDevice* device;
    std::unordered_map<uint64_t, TargetFramebuffer> entries;
};

// The multisampling of render targets: one sample whatever the count when the device cannot
// place samples, else the count with the fixed sample locations of 2, 4 and 8 samples.
rhi::RenderMultisampling makeMultisampling(uint32_t sampleCount, bool supportsSampleLocations);

// A target's size at a scale, each side rounded and clamped to 1..16384, and its horizontal
// misalignment: how far (in texels, 0 to the rounded vertical scale - 1) the scaled width is
// from whole multiples of the vertical scale when the image is centred.
struct ScaledSize {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t misalignment = 0;
};
ScaledSize computeScaledSize(uint32_t width, uint32_t height, float scaleX, float scaleY);
void computeScaledSize(uint32_t width, uint32_t height, float scaleX, float scaleY, uint32_t& outWidth, uint32_t& outHeight,
                       uint32_t& outMisalignment);
// The scale with x changed so that the scaled width of `width` pixels is even.
TargetScale adjustScaleForEvenWidth(uint32_t width, const TargetScale& scale);

}  // namespace Prism
