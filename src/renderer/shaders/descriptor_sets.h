#pragma once
// Descriptor-set layouts of every GPU pass. Each layout is one class derived from
// DescriptorSetHolder: its constructor describes the ranges and, given a device, also makes a
// descriptor set of that layout. Built without a device it only describes a layout (what the
// shader library does to make pipeline layouts). Each class keeps, per range and in range
// order, the index of the range's first descriptor: the index passes write resources at.
#include <cstdint>
#include <list>
#include <memory>
#include <vector>
#include "rhi/rhi.h"

namespace Prism {

class ShaderLibrary;

class DescriptorSetHolder {
public:
    DescriptorSetHolder() = default;
    DescriptorSetHolder(const DescriptorSetHolder&) = delete;
    DescriptorSetHolder& operator=(const DescriptorSetHolder&) = delete;
    virtual ~DescriptorSetHolder();

    // Starts a new description: no ranges, no sampler arrays, counter 0.
    void begin();
    // Appends a range; returns the index of its first descriptor.
    uint32_t addRange(rhi::RenderDescriptorRangeType type, uint32_t binding, uint32_t count = 1);
    // Appends a sampler range with `count` immutable samplers (copied); returns its first index.
    uint32_t addImmutableSampler(uint32_t binding, const rhi::RenderSampler* const* samplers, uint32_t count = 1);
    // Completes the description.
    void end(bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0);
    // Makes a descriptor set of the description, releasing any earlier one.
    void create(rhi::RenderDevice* device);

    // Each immutable-sampler range owns one array; a list, so arrays never move.
    std::list<std::vector<const rhi::RenderSampler*>> samplerArrays;
    std::vector<rhi::RenderDescriptorRange> ranges;
    rhi::RenderDescriptorSetDesc description;
    bool open = false;
    uint32_t descriptorCount = 0;
    // Null when built without a device (or when the device refused it).
    std::unique_ptr<rhi::RenderDescriptorSet> descriptorSet;

protected:
    // end(), then create(device) when there is a device.
    void finish(rhi::RenderDevice* device, bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0);
};

// texture b1; read-write texture b2; sampler b3 = nearest clampClamp
class BicubicScalingDescriptorSet : public DescriptorSetHolder {
public:
    BicubicScalingDescriptorSet(const ShaderLibrary& library, rhi::RenderDevice* device = nullptr);
    uint32_t gInput, gOutput, gSampler;
};

// texture b1; read-write texture b2 (box filter; also TMEM and RGBA32 of texture decoding)
class BoxFilterDescriptorSet : public DescriptorSetHolder {
public:
    explicit BoxFilterDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t gInput, gOutput;
};

// textures b1, b2; read-write texture b3 (gap fill; also colour, palette and output of
// reinterpretation)
class GapFillDescriptorSet : public DescriptorSetHolder {
public:
    explicit GapFillDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t gInput, gDepth, gOutput;
};

// sampler b0 = linear clampClamp; textures b1 to b7 (b1 is declared but read by no shader)
class ComposeDescriptorSet : public DescriptorSetHolder {
public:
    ComposeDescriptorSet(const ShaderLibrary& library, rhi::RenderDevice* device = nullptr);
    uint32_t gSampler, gUnused, gDiffuse, gDirectLight, gIndirectLight, gReflection, gRefraction, gTransparent;
};

// read-write structured buffer b0
class FbChangesClearDescriptorSet : public DescriptorSetHolder {
public:
    explicit FbChangesClearDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t gOutputCount;
};

// formatted buffers b1, b2; read-write structured buffer b3
class FbChangesInputDescriptorSet : public DescriptorSetHolder {
public:
    explicit FbChangesInputDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t gNewInput, gCurInput, gOutputCount;
};

// read-write textures b0, b1, b2
class FbChangesOutputDescriptorSet : public DescriptorSetHolder {
public:
    explicit FbChangesOutputDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t gOutputChangeColor, gOutputChangeDepth, gOutputChangeBoolean;
};

// read-write formatted buffer b1
class FbWriteOutputDescriptorSet : public DescriptorSetHolder {
public:
    explicit FbWriteOutputDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t gOutput;
};

// texture b0
class FbWriteInputDescriptorSet : public DescriptorSetHolder {
public:
    explicit FbWriteInputDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t gInput;
};

// byte-address buffer b1; read-write texture b2
class HistogramAverageDescriptorSet : public DescriptorSetHolder {
public:
    explicit HistogramAverageDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t LuminanceHistogram, LuminanceOutput;
};

// read-write byte-address buffer b0
class HistogramClearDescriptorSet : public DescriptorSetHolder {
public:
    explicit HistogramClearDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t LuminanceHistogram;
};

// read-write texture b1
class HistogramSetDescriptorSet : public DescriptorSetHolder {
public:
    explicit HistogramSetDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t LuminanceOutput;
};

// texture b1; read-write byte-address buffer b2
class LuminanceHistogramDescriptorSet : public DescriptorSetHolder {
public:
    explicit LuminanceHistogramDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t HDRTexture, LuminanceHistogram;
};

// formatted buffer b1; read-write structured buffer b2
class RSPModifyDescriptorSet : public DescriptorSetHolder {
public:
    explicit RSPModifyDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t srcModifyPos, screenPos;
};

// formatted buffers b1 to b12; structured buffers b13 to b18; read-write structured b19 to b21
class RSPProcessDescriptorSet : public DescriptorSetHolder {
public:
    explicit RSPProcessDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t srcPos, srcVel, srcTc, srcTcVel, srcCol, srcNorm, srcViewProjIndices, srcWorldIndices, srcFogIndices,
        srcLightIndices, srcLightCounts, srcLookAtIndices;
    uint32_t rspViewportVector, rspFogVector, rspLightVector, rspLookAtVector, viewProjTransforms, worldTransforms;
    uint32_t dstPos, dstTc, dstCol;
};

// structured buffers b1, b2, b3; read-write structured buffer b4
class RSPSmoothNormalDescriptorSet : public DescriptorSetHolder {
public:
    explicit RSPSmoothNormalDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t srcWorldPos, srcCol, srcFaceIndices, dstWorldNorm;
};

// formatted buffers b1 to b4; structured buffers b5 to b7; read-write structured b8 to b10
class RSPWorldDescriptorSet : public DescriptorSetHolder {
public:
    explicit RSPWorldDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t srcPos, srcVel, srcNorm, srcIndices;
    uint32_t worldMats, invTWorldMats, prevWorldMats;
    uint32_t dstPos, dstNorm, dstVel;
};

// texture b1
class TextureCopyDescriptorSet : public DescriptorSetHolder {
public:
    explicit TextureCopyDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t gInput;
};

// texture b1; sampler b2 = the sampler given (a border sampler of the library)
class VideoInterfaceDescriptorSet : public DescriptorSetHolder {
public:
    VideoInterfaceDescriptorSet(const rhi::RenderSampler* sampler, rhi::RenderDevice* device = nullptr);
    uint32_t gInput, gSampler;
};

// textures b1, b2, b3
class FbChangesDrawDescriptorSet : public DescriptorSetHolder {
public:
    explicit FbChangesDrawDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t gColor, gDepth, gBoolean;
};

// constant buffer b0; textures b1, b2, b3; sampler b4 = linear clampClamp
class PostProcessDescriptorSet : public DescriptorSetHolder {
public:
    PostProcessDescriptorSet(const ShaderLibrary& library, rhi::RenderDevice* device = nullptr);
    uint32_t RtParams, gInput, gFlow, gLumaAvg, gSampler;
};

// Set 0 of the raster pipelines and of the library's visualization pipeline. The
// acceleration structure (b26) exists only with ray tracing; without it the index fields run
// on with no gap and `accelerationStructure` holds 0.
class FramebufferRendererDescriptorSet : public DescriptorSetHolder {
public:
    FramebufferRendererDescriptorSet(const ShaderLibrary& library, bool raytracing, rhi::RenderDevice* device = nullptr);
    uint32_t FrParams;                                                          // b1
    uint32_t instanceRDPParams, RDPTiles, GPUTiles, instanceRenderIndices, DynamicRenderParams;  // b2-b6
    uint32_t gLinearSamplers[9];       // b7-b15: gLinearWrapWrapSampler ... gLinearClampClampSampler
    uint32_t gNearestSamplers[9];      // b16-b24: gNearestWrapWrapSampler ... gNearestClampClampSampler
    uint32_t RtParams;                 // b25
    uint32_t accelerationStructure;    // b26
    uint32_t byteAddressBuffers[9];    // b27-b35
    uint32_t structuredBuffers[5];     // b36-b40
    uint32_t rwFormattedBuffers[4];    // b41-b44
    uint32_t rwTexture45;
    uint32_t gShadingPosition, gShadingNormal, gShadingSpecular, gDiffuse, gInstanceId, gDirectLightAccum,
        gIndirectLightAccum, gReflection, gRefraction, gTransparent, gFlow, gReactiveMask, gLockMask;  // b46-b58
    uint32_t rwTexture59;
    uint32_t gDepth;                   // b60
    uint32_t rwTextures61[4];          // b61-b64
    uint32_t gFilteredDirectLight, gFilteredIndirectLight;  // b65, b66
    uint32_t texture67;                // b67
};

// One texture range b0 of 8192 descriptors, boundless: `textureArraySize` descriptors are
// allocated (0 when only a layout is described). Read as gTextures (set 1) and gTMEM (set 2).
class TextureArrayDescriptorSet : public DescriptorSetHolder {
public:
    explicit TextureArrayDescriptorSet(uint32_t textureArraySize, rhi::RenderDevice* device = nullptr);
    static constexpr uint32_t declaredCount = 8192;
    uint32_t textureArraySize;
    uint32_t gTextures, gTMEM;
};

// constant buffer b0; textures b1, b2
class FramebufferDescriptorSet : public DescriptorSetHolder {
public:
    explicit FramebufferDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t FbParams, gColor, gBackgroundDepth;
};

// structured buffers b1, b2; read-write structured buffer b3
class RSPVertexTestZDescriptorSet : public DescriptorSetHolder {
public:
    explicit RSPVertexTestZDescriptorSet(rhi::RenderDevice* device = nullptr);
    uint32_t screenPos, srcFaceIndices, dstFaceIndices;
};

}  // namespace Prism
