#pragma once
// The GPU image that stands for one framebuffer of the console's memory (a colour or a depth
// image at an address), drawn at the renderer's resolution scale and optionally multisampled,
// and the passes recorded on it: clears, resolves, copies from textures and from other
// targets, downsampling and gap filling. Every pass records on the command list of the render
// worker it is given, which the caller has begun; pipelines come from the shader library.
#include <cstdint>
#include <memory>
#include <vector>

#include "rhi/rhi.h"

namespace Prism {

class RenderWorker;
class ShaderLibrary;
class TextureCopyDescriptorSet;
class BoxFilterDescriptorSet;
class GapFillDescriptorSet;
class FbWriteInputDescriptorSet;
struct FramebufferTexture;

// The horizontal and vertical scale of a target, and eight bytes that travel with them.
struct TargetScale {
    float x = 1.0f;
    float y = 1.0f;
    uint64_t carried = 0;
};
static_assert(sizeof(TargetScale) == 16);

struct RenderTarget {
    enum Type : uint32_t { Color = 1, Depth = 2 };

    RenderTarget(uint32_t address, uint32_t type, const rhi::RenderMultisampling& multisampling, bool usesHDR);
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    // Descriptor sets, then framebuffers, views and textures.
    ~RenderTarget();

    // 16 bits per channel (R16G16B16A16_UNORM) with usesHDR, 8 (R8G8B8A8_UNORM) without.
    static rhi::RenderFormat colorBufferFormat(bool usesHDR);
    static rhi::RenderFormat depthBufferFormat() { return rhi::RenderFormat::D32_FLOAT; }

    bool isEmpty() const { return texture == nullptr; }
    // Grows the target to cover (w, h); true when it was (re)created. Never shrinks.
    bool resize(RenderWorker* worker, uint32_t w, uint32_t h);
    void setupColor(RenderWorker* worker, uint32_t w, uint32_t h);
    void setupDepth(RenderWorker* worker, uint32_t w, uint32_t h);
    void setupDummy(RenderWorker* worker);

    void clearColorTarget(RenderWorker* worker);
    void clearDepthTarget(RenderWorker* worker);
    // Draws a native-size image (w x h pixels of a framebuffer texture, placed at native row
    // rowOffset) into the scaled target: scaled by the smaller of the two scales and centred
    // along the other axis.
    void copyFromTexture(RenderWorker* worker, const FramebufferTexture& entry, uint32_t w, uint32_t h, uint32_t rowOffset,
                         const ShaderLibrary& library);
    // Reinterprets a depth target as colour or a colour target as depth over (x, y, w, h)
    // texels; any other pairing records nothing.
    void copyFromTarget(RenderWorker* worker, RenderTarget* src, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                        const ShaderLibrary& library);
    // Copies a (multisampled) target into this single-sample one and takes over its scale.
    void resolveFrom(RenderWorker* worker, RenderTarget* src, const ShaderLibrary& library);
    // Resolves into the resolved texture when drawing happened since the last resolve, then
    // runs a pending gap fill.
    void resolve(RenderWorker* worker, const ShaderLibrary& library);
    void resolveWithGapFill(RenderWorker* worker, RenderTarget* src, const ShaderLibrary& library);
    // Fills texels that no geometry covered from their neighbours, reading `src` (the depth
    // target of the same size) to find them. Skipped for a missing or differently sized source.
    void gapFill(RenderWorker* worker, RenderTarget* src, const ShaderLibrary& library);
    // The resolved image divided by downsampleMultiplier in each direction, into
    // downsampledTexture.
    void downsample(RenderWorker* worker, const ShaderLibrary& library);

    rhi::RenderTexture* getResolvedTexture() const { return resolvedTexture ? resolvedTexture.get() : texture.get(); }
    rhi::RenderTextureView* getResolvedTextureView() const {
        return resolvedTexture ? resolvedTextureView.get() : textureView.get();
    }
    void markResolveNeeded() { resolveNeeded = true; }

    // The gap fill's push constants for this target: width, height, the largest gap above and
    // below the horizon, and the horizon row in scaled texels (-1: none).
    struct GapFillConstants {
        int32_t width, height, maxGap, maxGapBelow, horizonY;
    };
    GapFillConstants gapFillConstants() const;
    // The descriptor set fbWrite passes read this target through (made on first use).
    FbWriteInputDescriptorSet* writeInputSet(RenderWorker* worker);

    std::unique_ptr<rhi::RenderTexture> texture;
    std::unique_ptr<rhi::RenderTexture> resolvedTexture;
    std::unique_ptr<rhi::RenderTextureView> textureView;
    std::unique_ptr<rhi::RenderTextureView> resolvedTextureView;
    std::unique_ptr<rhi::RenderTexture> downsampledTexture;
    uint32_t downsampledMultiplier = 0;
    std::unique_ptr<rhi::RenderTexture> dummyTexture;
    std::unique_ptr<rhi::RenderFramebuffer> targetFramebuffer;
    std::unique_ptr<rhi::RenderFramebuffer> resolveFramebuffer;
    rhi::RenderMultisampling multisampling;
    rhi::RenderFormat format = rhi::RenderFormat::UNKNOWN;
    std::unique_ptr<TextureCopyDescriptorSet> targetCopyDescriptorSet;
    std::unique_ptr<TextureCopyDescriptorSet> tileCopyDescriptorSet;
    std::unique_ptr<TextureCopyDescriptorSet> resolveDescriptorSet;
    std::unique_ptr<BoxFilterDescriptorSet> downsampleDescriptorSet;
    std::unique_ptr<GapFillDescriptorSet> gapFillDescriptorSet;
    // What the gap fill set was written with. A set is written once: one that a pass earlier
    // in the list being recorded binds must not change, so other textures get a new set and
    // the old one is kept a while (a few, until the textures go).
    struct GapFillSetSources {
        uint64_t sourceSerial = 0;
        uint64_t sourceRevision = 0;
        uint64_t ownRevision = 0;
        bool operator==(const GapFillSetSources&) const = default;
    };
    GapFillSetSources gapFillSetSources;
    std::vector<std::unique_ptr<GapFillDescriptorSet>> retiredGapFillSets;
    std::unique_ptr<FbWriteInputDescriptorSet> writeInputDescriptorSet;
    std::unique_ptr<rhi::RenderTexture> gapFillTexture;
    uint32_t gapFillWidth = 0;
    uint32_t gapFillHeight = 0;
    RenderTarget* gapFillSource = nullptr;
    int32_t gapFillRow = -1;
    uint32_t addressForName = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t textureRevision = 0;
    // Unique among all targets the process makes: a target at the address of a deleted one
    // is still another target.
    const uint64_t serial;
    uint32_t type = Color;
    TargetScale resolutionScale;
    uint32_t downsampleMultiplier = 1;
    uint32_t misalignX = 0;
    uint32_t invMisalignX = 0;
    bool resolveNeeded = false;
    bool usesHDR = false;

private:
    void releaseTextures();
    void retireGapFillSet();
    void ensureTargetFramebuffer(RenderWorker* worker);
    void drawResolve(RenderWorker* worker, TextureCopyDescriptorSet* set, float x, float y, float w, float h,
                     const ShaderLibrary& library);
    bool isColorFormat() const { return format == colorBufferFormat(usesHDR); }
};

}  // namespace Prism
