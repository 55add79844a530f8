#pragma once
// The renderer's fixed GPU pipelines: every pass whose shaders do not depend on game state
// (texture decoding, framebuffer transfers, vertex processing, exposure, filters, copies,
// composition, presentation), each with its own pipeline layout, and the two sampler sets
// other layouts take their immutable samplers from.
//
// Shaders are embedded at build time and found by name in a shader table (the renderer's own,
// or one a test supplies). The library picks the form the render interface consumes: SPIR-V
// for shader format 2, DXIL for 1 (never built here, so such a device gets zero bytes and
// refuses the shader), nothing for any other format. An entry's layout is made whether or not
// its shaders exist; its pipeline only when they do. Nothing the device returns is checked: a
// refused object is reported by the render interface and leaves a null pointer, which the
// library never follows.
//
// `idle` is an empty compute pass with no resources: callers bind its pipeline and layout and
// dispatch one group, nothing else.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>
#include "rhi/rhi.h"
#include "rhi/shader_table.h"

namespace Prism {

// Ten samplers: the nine combinations of the console's per-axis modes (U first) and one with
// an opaque black border for the presentation passes.
struct SamplerSet {
    std::unique_ptr<rhi::RenderSampler> wrapWrap, wrapMirror, wrapClamp, mirrorWrap, mirrorMirror, mirrorClamp, clampWrap,
        clampMirror, clampClamp, borderBorder;

    // The nine console combinations in member order (what the raster sets bind, b7 on).
    std::array<const rhi::RenderSampler*, 9> consoleSamplers() const;
    // Makes all ten with this filter; anisotropic filtering only where asked.
    void create(rhi::RenderDevice* device, rhi::RenderFilter filter, bool anisotropy);
};

// An owned pipeline and its owned layout; both null until made.
struct PipelineEntry {
    std::unique_ptr<rhi::RenderPipeline> pipeline;
    std::unique_ptr<rhi::RenderPipelineLayout> layout;
};

class ShaderLibrary;

// Which call makes an entry: createFixedPipelines (Fixed), createPipelines (Msaa), or
// createPipelines only for 2, 4 or 8 samples (MsOnly, one shader variant per count).
enum class PipelineBuild : uint8_t { Fixed, Msaa, MsOnly };

// The descriptor-set descriptions an entry's layout is made from, in set order.
enum class LayoutSet : uint8_t {
    BicubicScaling, BoxFilter, GapFill, Compose, FbChangesClear, FbChangesInput, FbChangesOutput, FbWriteOutput,
    FbWriteInput, HistogramAverage, HistogramClear, HistogramSet, LuminanceHistogram, RSPModify, RSPProcess,
    RSPSmoothNormal, RSPWorld, TextureCopy, VideoInterfaceLinear, VideoInterfaceNearest, FbChangesDraw, PostProcess,
    FramebufferRenderer, TextureArray, Framebuffer, RSPVertexTestZ
};

// Colour target of a graphics entry: Target is the render-target colour format for usesHDR
// (16-bit unsigned-normalised RGBA, else 8-bit), RGBA32F four floats, BGRA8 the presentation
// format. None for compute entries.
enum class ColorTarget : uint8_t { None, Target, RGBA32F, BGRA8 };

struct PipelineEntryInfo {
    const char* name;
    PipelineEntry ShaderLibrary::*member;
    PipelineBuild build;
    // The compute or pixel shader's name in the shader table; MsOnly entries append the
    // sample count ("textureResolve4"). Graphics entries draw with fullScreenVertexShader.
    const char* shader;
    std::array<LayoutSet, 4> sets;
    uint8_t setCount;
    uint32_t pushConstantSize;      // 0: no push constants
    std::array<uint32_t, 3> group;  // compute thread-group size; zeros for graphics
    ColorTarget color;
    bool alphaBlend;                // else opaque
    bool depth;                     // D32F depth target, test and write on, function always
    bool configuredSamples;         // the multisampling given to createPipelines, else one sample

    bool graphics() const { return color != ColorTarget::None; }
    // The shader's name in the table for a sample count (only MsOnly entries depend on it).
    std::string shaderName(uint32_t sampleCount) const;
};

// The renderer's own embedded shaders.
const rhi::EmbeddedShaderTable& builtinShaders();
// The name of the vertex shader every graphics entry draws with.
inline constexpr const char* fullScreenVertexShaderName = "fullScreenVertexShader";

class ShaderLibrary {
public:
    ShaderLibrary(bool usesHDR, bool usesHardwareResolve);
    ShaderLibrary(bool usesHDR, bool usesHardwareResolve, const rhi::EmbeddedShaderTable& shaders);
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;
    // Releases the entries last first (each entry's layout before its pipeline), then
    // nearestSamplers, then linearSamplers: the reverse of the members' order.
    ~ShaderLibrary();

    // Both sampler sets and every Fixed entry. Called once, right after construction.
    void createFixedPipelines(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device);
    // Every Msaa entry, and the MsOnly ones when the sample count is 2, 4 or 8; for any other
    // count the MsOnly entries keep what an earlier call made. Each new object releases the
    // one it replaces. Callers make sure no GPU work or other thread uses the entries.
    void createPipelines(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device, const rhi::RenderMultisampling& multisampling);
    // The name the frame renderer's documents use for createFixedPipelines.
    void setupCommonShaders(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device) {
        createFixedPipelines(renderInterface, device);
    }

    // Every entry, Fixed ones in creation order, then the others in createPipelines' order.
    static std::span<const PipelineEntryInfo> entryInfos();
    // Every shader the library looks for, each once: the full-screen vertex shader first,
    // then each entry's (the three variants of the multisampled ones), with its stage
    // (rhi::RenderShaderStage VERTEX, PIXEL or COMPUTE).
    struct ShaderUse {
        std::string name;
        uint32_t stage;
    };
    static std::vector<ShaderUse> shadersUsed();
    // The render-target colour format for usesHDR.
    static rhi::RenderFormat targetFormat(bool usesHDR);

    SamplerSet linearSamplers;    // linear filtering, anisotropic
    SamplerSet nearestSamplers;   // nearest filtering
    bool usesHDR;
    bool usesHardwareResolve;     // resolve multisampled targets with the command list, not textureResolve

    PipelineEntry bicubicScaling;
    PipelineEntry boxFilter;
    PipelineEntry gapFill;
    PipelineEntry gapFillMS;
    PipelineEntry compose;
    PipelineEntry visualization;
    PipelineEntry fbChangesClear;
    PipelineEntry fbChangesDrawColor;
    PipelineEntry fbChangesDrawDepth;
    PipelineEntry fbChangesCompare;
    PipelineEntry fbChangesFull;
    PipelineEntry fbReinterpret;
    PipelineEntry fbWriteColor;
    PipelineEntry fbWriteDepth;
    PipelineEntry fbWriteDepthMS;
    PipelineEntry textureFilter;
    PipelineEntry histogramAverage;
    PipelineEntry histogramClear;
    PipelineEntry histogramSet;
    PipelineEntry idle;
    PipelineEntry luminanceHistogram;
    PipelineEntry postProcess;
    PipelineEntry rspModify;
    PipelineEntry rspProcess;
    PipelineEntry rspSmoothNormal;
    PipelineEntry rspVertexTestZ;
    PipelineEntry rspVertexTestZMS;
    PipelineEntry rspWorld;
    PipelineEntry renderTargetColorToDepth;
    PipelineEntry renderTargetDepthToColor;
    PipelineEntry renderTargetColorToDepthMS;
    PipelineEntry renderTargetDepthToColorMS;
    PipelineEntry textureDecode;
    PipelineEntry textureCopy;
    PipelineEntry tileCopy;
    PipelineEntry textureResolve;
    PipelineEntry videoInterfaceLinear;
    PipelineEntry videoInterfaceNearest;
    PipelineEntry videoInterfacePixelScaling;

private:
    struct Context;
    void createEntry(const PipelineEntryInfo& info, const Context& build);

    rhi::EmbeddedShaderTable shaders_;   // a view: the shaders it lists outlive the library
};

}  // namespace Prism
