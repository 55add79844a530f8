/*
 * Builds the samplers and the compute and full-screen graphics pipelines of the renderer from one
 * constant table, in which a row names the shader, the descriptor sets, the push-constant size and
 * the output state, and points at the member to fill. createFixedPipelines makes the samplers and
 * the rows that do not depend on multisampling; createPipelines makes the rest and can run again
 * for another sample count. Both pass a shared Context to createEntry, which builds the layout,
 * looks up the shader and then creates the pipeline. A shader absent from the table leaves its
 * entry without a pipeline rather than stopping the set-up.
 */
#include "shaders/shader_library.h"

#include <algorithm>
#include <cfloat>
#include "prismShaders.h"
#include "shaders/descriptor_sets.h"
#include "shaders/pipeline_layout_builder.h"
#include "shaders/shader_interfaces.h"

namespace Prism {

using Mode = rhi::RenderTextureAddressMode;
using Build = PipelineBuild;
using Set = LayoutSet;
using interop::BicubicCB, interop::BoxFilterCB, interop::GapFillCB, interop::FbCommonCB, interop::FbReinterpretCB,
    interop::FbChangesDrawCommonCB, interop::TextureCB, interop::TextureCopyCB, interop::TextureDecodeCB,
    interop::RenderTargetCopyCB, interop::VideoInterfaceCB, interop::HistogramAverageCB, interop::HistogramSetCB,
    interop::LuminanceHistogramCB, interop::RSPModifyCB, interop::RSPProcessCB, interop::RSPWorldCB,
    interop::RSPSmoothNormalCB, interop::RSPVertexTestZCB;

// The table used by the constructor that takes no table; the other constructor lets a caller
// supply its own.
const rhi::EmbeddedShaderTable& builtinShaders() { return shaders::prismShaders; }

// ---------------------------------------------------------------- samplers

std::array<const rhi::RenderSampler*, 9> SamplerSet::consoleSamplers() const {
    // The index is 3 * u + v, with wrap 0, mirror 1 and clamp 2: mirrorClamp is 3 * 1 + 2 = 5.
    // Code that computes an index this way depends on the order. borderBorder is not part of the
    // array, and the pointers stay owned by the set.
    return {wrapWrap.get(),  wrapMirror.get(),  wrapClamp.get(),  mirrorWrap.get(), mirrorMirror.get(),
            mirrorClamp.get(), clampWrap.get(), clampMirror.get(), clampClamp.get()};
}

// Fills the ten samplers from one description in which nothing but the u and v address modes
// changes. A second call replaces them all, so pointers taken from consoleSamplers before it must
// not be used afterwards.
void SamplerSet::create(rhi::RenderDevice* device, rhi::RenderFilter filter, bool anisotropy) {
    rhi::RenderSamplerDesc desc;
    desc.minFilter = desc.magFilter = filter;
    desc.mipmapMode = rhi::RenderMipmapMode::LINEAR;
    desc.addressW = Mode::CLAMP;
    // A negative bias picks a slightly more detailed mip: a computed level of 2.0 becomes 1.75,
    // which the linear mipmap mode blends from levels 1 and 2.
    desc.mipLODBias = -0.25f;
    desc.maxAnisotropy = 16;
    // The limit of 16 above is set for both sampler sets; this flag is what differs, false for the
    // nearest set and true for the linear one.
    desc.anisotropyEnabled = anisotropy;
    desc.comparisonEnabled = false;
    desc.comparisonFunction = rhi::RenderComparisonFunction::NEVER;
    desc.borderColor = rhi::RenderBorderColor::OPAQUE_BLACK;
    desc.minLOD = 0.0f;
    // Sets no practical upper limit on the level, so the whole mip chain of a texture can be
    // reached.
    desc.maxLOD = FLT_MAX;
    // Captures desc by reference and overwrites both modes at every call, so no mode is left over
    // from the previous sampler while the settings above carry through.
    auto make = [&](Mode u, Mode v) {
        desc.addressU = u;
        desc.addressV = v;
        return device->createSampler(desc);
    };
    wrapWrap = make(Mode::WRAP, Mode::WRAP);
    wrapMirror = make(Mode::WRAP, Mode::MIRROR);
    wrapClamp = make(Mode::WRAP, Mode::CLAMP);
    mirrorWrap = make(Mode::MIRROR, Mode::WRAP);
    mirrorMirror = make(Mode::MIRROR, Mode::MIRROR);
    mirrorClamp = make(Mode::MIRROR, Mode::CLAMP);
    clampWrap = make(Mode::CLAMP, Mode::WRAP);
    clampMirror = make(Mode::CLAMP, Mode::MIRROR);
    clampClamp = make(Mode::CLAMP, Mode::CLAMP);
    borderBorder = make(Mode::BORDER, Mode::BORDER);
}

// ---------------------------------------------------------------- the entries

namespace {

// The entry's name doubles as its shader's name. Slots of `sets` beyond those given are
// zero-filled and look like a real LayoutSet value, so setCount is what tells used slots from
// unused ones and must agree with the list. The colour, blend, depth and sample fields have no
// meaning for compute and are switched off.
constexpr PipelineEntryInfo compute(const char* name, PipelineEntry ShaderLibrary::*member, Build build, std::array<Set, 4> sets,
                                    uint8_t setCount, uint32_t push, std::array<uint32_t, 3> group) {
    return {name, member, build, name, sets, setCount, push, group, ColorTarget::None, false, false, false};
}

// Takes the pixel shader's name apart from the entry's, which lets two entries with different sets
// share one shader. The vertex shader is not named here because createEntry gives every graphics
// entry the same one. The thread group is zero, as there is none.
constexpr PipelineEntryInfo graphics(const char* name, PipelineEntry ShaderLibrary::*member, Build build, const char* pixelShader,
                                     std::array<Set, 4> sets, uint8_t setCount, uint32_t push, bool alpha, ColorTarget color,
                                     bool depth, bool configuredSamples) {
    return {name, member, build, pixelShader, sets, setCount, push, {0, 0, 0}, color, alpha, depth, configuredSamples};
}

// Thread group sizes that createEntry copies into the compute pipeline's description.
constexpr std::array<uint32_t, 3> g8x8{8, 8, 1}, g64{64, 1, 1}, g1{1, 1, 1};
// Names for the trailing bool arguments of graphics(), so that a table row can be read without
// counting parameters.
constexpr bool Opaque = false, Alpha = true, NoDepth = false, Depth = true, OneSample = false, Configured = true;
using S = ShaderLibrary;

// Fixed entries in the order createFixedPipelines makes them, then the entries of
// createPipelines in its order.
constexpr PipelineEntryInfo kEntries[] = {
    compute("bicubicScaling", &S::bicubicScaling, Build::Fixed, {Set::BicubicScaling}, 1, sizeof(BicubicCB), g8x8),
    compute("boxFilter", &S::boxFilter, Build::Fixed, {Set::BoxFilter}, 1, sizeof(BoxFilterCB), g8x8),
    compute("gapFill", &S::gapFill, Build::Fixed, {Set::GapFill}, 1, sizeof(GapFillCB), g8x8),
    compute("gapFillMS", &S::gapFillMS, Build::Fixed, {Set::GapFill}, 1, sizeof(GapFillCB), g8x8),
    graphics("compose", &S::compose, Build::Fixed, "compose", {Set::Compose}, 1, 0, Alpha, ColorTarget::RGBA32F, NoDepth, OneSample),
    compute("idle", &S::idle, Build::Fixed, {}, 0, 0, g1),
    compute("fbChangesClear", &S::fbChangesClear, Build::Fixed, {Set::FbChangesClear}, 1, 0, g1),
    compute("fbChangesCompare", &S::fbChangesCompare, Build::Fixed, {Set::FbChangesInput, Set::FbChangesOutput}, 2,
            sizeof(FbCommonCB), g8x8),
    compute("fbChangesFull", &S::fbChangesFull, Build::Fixed, {Set::FbChangesInput, Set::FbChangesOutput}, 2, sizeof(FbCommonCB),
            g8x8),
    compute("fbReinterpret", &S::fbReinterpret, Build::Fixed, {Set::GapFill}, 1, sizeof(FbReinterpretCB), g8x8),
    compute("fbWriteColor", &S::fbWriteColor, Build::Fixed, {Set::FbWriteOutput, Set::FbWriteInput}, 2, sizeof(FbCommonCB), g8x8),
    compute("fbWriteDepth", &S::fbWriteDepth, Build::Fixed, {Set::FbWriteOutput, Set::FbWriteInput}, 2, sizeof(FbCommonCB), g8x8),
    compute("fbWriteDepthMS", &S::fbWriteDepthMS, Build::Fixed, {Set::FbWriteOutput, Set::FbWriteInput}, 2, sizeof(FbCommonCB),
            g8x8),
    compute("textureFilter", &S::textureFilter, Build::Fixed, {Set::BicubicScaling}, 1, sizeof(TextureCB), g8x8),
    compute("histogramAverage", &S::histogramAverage, Build::Fixed, {Set::HistogramAverage}, 1, sizeof(HistogramAverageCB), g8x8),
    compute("histogramClear", &S::histogramClear, Build::Fixed, {Set::HistogramClear}, 1, 0, g8x8),
    compute("histogramSet", &S::histogramSet, Build::Fixed, {Set::HistogramSet}, 1, sizeof(HistogramSetCB), g1),
    compute("luminanceHistogram", &S::luminanceHistogram, Build::Fixed, {Set::LuminanceHistogram}, 1, sizeof(LuminanceHistogramCB),
            g8x8),
    compute("rspModify", &S::rspModify, Build::Fixed, {Set::RSPModify}, 1, sizeof(RSPModifyCB), g64),
    compute("rspProcess", &S::rspProcess, Build::Fixed, {Set::RSPProcess}, 1, sizeof(RSPProcessCB), g64),
    compute("rspSmoothNormal", &S::rspSmoothNormal, Build::Fixed, {Set::RSPSmoothNormal}, 1, sizeof(RSPSmoothNormalCB), g64),
    compute("rspWorld", &S::rspWorld, Build::Fixed, {Set::RSPWorld}, 1, sizeof(RSPWorldCB), g64),
    graphics("textureCopy", &S::textureCopy, Build::Fixed, "textureCopy", {Set::TextureCopy}, 1, sizeof(TextureCopyCB), Opaque,
             ColorTarget::Target, NoDepth, OneSample),
    graphics("tileCopy", &S::tileCopy, Build::Fixed, "tileCopy", {Set::TextureCopy}, 1, sizeof(TextureCopyCB), Opaque,
             ColorTarget::Target, NoDepth, OneSample),
    compute("textureDecode", &S::textureDecode, Build::Fixed, {Set::BoxFilter}, 1, sizeof(TextureDecodeCB), g8x8),
    // The linear and nearest presentation passes share one pixel shader.
    graphics("videoInterfaceNearest", &S::videoInterfaceNearest, Build::Fixed, "videoInterface", {Set::VideoInterfaceNearest}, 1,
             sizeof(VideoInterfaceCB), Opaque, ColorTarget::BGRA8, NoDepth, OneSample),
    graphics("videoInterfaceLinear", &S::videoInterfaceLinear, Build::Fixed, "videoInterface", {Set::VideoInterfaceLinear}, 1,
             sizeof(VideoInterfaceCB), Opaque, ColorTarget::BGRA8, NoDepth, OneSample),
    graphics("videoInterfacePixelScaling", &S::videoInterfacePixelScaling, Build::Fixed, "videoInterfacePixelScaling",
             {Set::VideoInterfaceLinear}, 1, sizeof(VideoInterfaceCB), Opaque, ColorTarget::BGRA8, NoDepth, OneSample),

    graphics("fbChangesDrawColor", &S::fbChangesDrawColor, Build::Msaa, "fbChangesDrawColor", {Set::FbChangesDraw}, 1,
             sizeof(FbChangesDrawCommonCB), Opaque, ColorTarget::Target, NoDepth, Configured),
    graphics("fbChangesDrawDepth", &S::fbChangesDrawDepth, Build::Msaa, "fbChangesDrawDepth", {Set::FbChangesDraw}, 1,
             sizeof(FbChangesDrawCommonCB), Opaque, ColorTarget::Target, Depth, Configured),
    graphics("renderTargetDepthToColor", &S::renderTargetDepthToColor, Build::Msaa, "renderTargetDepthToColor", {Set::TextureCopy},
             1, sizeof(RenderTargetCopyCB), Opaque, ColorTarget::Target, NoDepth, OneSample),
    graphics("renderTargetDepthToColorMS", &S::renderTargetDepthToColorMS, Build::MsOnly, "renderTargetDepthToColorMS",
             {Set::TextureCopy}, 1, sizeof(RenderTargetCopyCB), Opaque, ColorTarget::Target, NoDepth, Configured),
    graphics("renderTargetColorToDepth", &S::renderTargetColorToDepth, Build::Msaa, "renderTargetColorToDepth", {Set::TextureCopy},
             1, sizeof(RenderTargetCopyCB), Opaque, ColorTarget::Target, Depth, OneSample),
    graphics("renderTargetColorToDepthMS", &S::renderTargetColorToDepthMS, Build::MsOnly, "renderTargetColorToDepthMS",
             {Set::TextureCopy}, 1, sizeof(RenderTargetCopyCB), Opaque, ColorTarget::Target, Depth, Configured),
    graphics("postProcess", &S::postProcess, Build::Msaa, "postProcess", {Set::PostProcess}, 1, 0, Alpha, ColorTarget::Target,
             NoDepth, Configured),
    graphics("visualization", &S::visualization, Build::Msaa, "visualization",
             {Set::FramebufferRenderer, Set::TextureArray, Set::TextureArray, Set::Framebuffer}, 4, 0, Alpha, ColorTarget::Target,
             NoDepth, Configured),
    compute("rspVertexTestZ", &S::rspVertexTestZ, Build::Msaa, {Set::RSPVertexTestZ, Set::Framebuffer}, 2, sizeof(RSPVertexTestZCB),
            g1),
    compute("rspVertexTestZMS", &S::rspVertexTestZMS, Build::Msaa, {Set::RSPVertexTestZ, Set::Framebuffer}, 2,
            sizeof(RSPVertexTestZCB), g1),
    graphics("textureResolve", &S::textureResolve, Build::MsOnly, "textureResolve", {Set::TextureCopy}, 1, sizeof(TextureCopyCB),
             Opaque, ColorTarget::Target, NoDepth, OneSample),
};
// Adding or removing a row without changing this number stops the build. The 39 rows are 28 Fixed,
// 8 Msaa and 3 MsOnly.
static_assert(std::size(kEntries) == 39);

// The sample counts for which MsOnly shaders have a variant. One sample gives false, so
// createPipelines skips those entries when multisampling is off.
bool variantCount(uint32_t sampleCount) { return sampleCount == 2 || sampleCount == 4 || sampleCount == 8; }

}  // namespace

// MsOnly shaders carry the sample count as a suffix: textureResolve at 4 samples is looked up as
// textureResolve4. Other entries ignore the argument, including rspVertexTestZMS, which is built
// as Msaa and so keeps one name at any count.
std::string PipelineEntryInfo::shaderName(uint32_t sampleCount) const {
    if (build != Build::MsOnly) return shader;
    return std::string(shader) + std::to_string(sampleCount);
}

// The span refers to a constant with static storage, so it stays valid for the whole run.
std::span<const PipelineEntryInfo> ShaderLibrary::entryInfos() { return kEntries; }

// Lists the distinct shaders that the table can ask for, starting with the shared vertex shader.
// The 36 rows that are not MsOnly give 35 names, since two share videoInterface, and the 3 MsOnly
// rows give 9, one per sample count.
std::vector<ShaderLibrary::ShaderUse> ShaderLibrary::shadersUsed() {
    std::vector<ShaderUse> uses{{fullScreenVertexShaderName, rhi::RenderShaderStage::VERTEX}};
    for (const PipelineEntryInfo& info : kEntries) {
        const uint32_t stage = info.graphics() ? rhi::RenderShaderStage::PIXEL : rhi::RenderShaderStage::COMPUTE;
        // The counts must match those variantCount accepts. For rows that are not MsOnly the three
        // passes produce the same name, and the search below keeps it once.
        for (uint32_t samples : {2u, 4u, 8u}) {
            std::string name = info.shaderName(samples);
            auto same = [&](const ShaderUse& use) { return use.name == name; };
            // The comparison is by name alone, so the stage recorded first stands. The name is
            // moved out after the search has finished, because the lambda still refers to it until
            // then.
            if (std::find_if(uses.begin(), uses.end(), same) == uses.end()) uses.push_back({std::move(name), stage});
        }
    }
    return uses;
}

// Both formats have four normalised channels, of 16 or 8 bits. Entries with ColorTarget::Target
// are built for this format, so the render target they draw to must be created with the same
// choice of usesHDR.
rhi::RenderFormat ShaderLibrary::targetFormat(bool usesHDR) {
    return usesHDR ? rhi::RenderFormat::R16G16B16A16_UNORM : rhi::RenderFormat::R8G8B8A8_UNORM;
}

// ---------------------------------------------------------------- building

// What one create call shares between its entries.
struct ShaderLibrary::Context {
    // The pointers are borrowed and need to live only until the create call that made this Context
    // returns.
    rhi::RenderDevice* device;
    rhi::RenderShaderFormat format;
    bool raytracing;
    rhi::RenderMultisampling multisampling;
    // Null when the table has no full-screen vertex shader; compute entries are still built then,
    // graphics entries get no pipeline.
    const rhi::RenderShader* vertexShader;
};

ShaderLibrary::ShaderLibrary(bool usesHDR, bool usesHardwareResolve) : ShaderLibrary(usesHDR, usesHardwareResolve, builtinShaders()) {}

// Creates no device objects: samplers and pipelines come from the two create calls.
ShaderLibrary::ShaderLibrary(bool usesHDR, bool usesHardwareResolve, const rhi::EmbeddedShaderTable& shaders)
    : usesHDR(usesHDR), usesHardwareResolve(usesHardwareResolve), shaders_(shaders) {}

ShaderLibrary::~ShaderLibrary() = default;

namespace {

// A null result is no error here. createEntry takes it as a reason to leave the entry without a
// pipeline, so one absent shader does not affect the other entries.
std::unique_ptr<rhi::RenderShader> loadShader(const rhi::EmbeddedShaderTable& table, rhi::RenderDevice* device,
                                              rhi::RenderShaderFormat format, const std::string& name) {
    const rhi::EmbeddedShader* shader = table.find(name);
    if (!shader) return nullptr;   // not part of this build yet
    return device->createShader(shader->bytes(format), shader->size(format), shader->entryPoint, format);
}

// A description-only holder of one set of an entry's layout.
std::unique_ptr<DescriptorSetHolder> describeSet(LayoutSet set, const ShaderLibrary& library, bool raytracing) {
    // createEntry dereferences the result without a test, so a LayoutSet value used in the table
    // must have a case here. Add the case together with the row.
    switch (set) {
        case Set::BicubicScaling: return std::make_unique<BicubicScalingDescriptorSet>(library);
        case Set::BoxFilter: return std::make_unique<BoxFilterDescriptorSet>();
        case Set::GapFill: return std::make_unique<GapFillDescriptorSet>();
        case Set::Compose: return std::make_unique<ComposeDescriptorSet>(library);
        case Set::FbChangesClear: return std::make_unique<FbChangesClearDescriptorSet>();
        case Set::FbChangesInput: return std::make_unique<FbChangesInputDescriptorSet>();
        case Set::FbChangesOutput: return std::make_unique<FbChangesOutputDescriptorSet>();
        case Set::FbWriteOutput: return std::make_unique<FbWriteOutputDescriptorSet>();
        case Set::FbWriteInput: return std::make_unique<FbWriteInputDescriptorSet>();
        case Set::HistogramAverage: return std::make_unique<HistogramAverageDescriptorSet>();
        case Set::HistogramClear: return std::make_unique<HistogramClearDescriptorSet>();
        case Set::HistogramSet: return std::make_unique<HistogramSetDescriptorSet>();
        case Set::LuminanceHistogram: return std::make_unique<LuminanceHistogramDescriptorSet>();
        case Set::RSPModify: return std::make_unique<RSPModifyDescriptorSet>();
        case Set::RSPProcess: return std::make_unique<RSPProcessDescriptorSet>();
        case Set::RSPSmoothNormal: return std::make_unique<RSPSmoothNormalDescriptorSet>();
        case Set::RSPWorld: return std::make_unique<RSPWorldDescriptorSet>();
        case Set::TextureCopy: return std::make_unique<TextureCopyDescriptorSet>();
        // This case and the next use the same holder class and differ in the filter of the border
        // sampler. They read the sampler right away, so the sampler sets must be filled before the
        // entries that use them.
        case Set::VideoInterfaceLinear: return std::make_unique<VideoInterfaceDescriptorSet>(library.linearSamplers.borderBorder.get());
        case Set::VideoInterfaceNearest: return std::make_unique<VideoInterfaceDescriptorSet>(library.nearestSamplers.borderBorder.get());
        case Set::FbChangesDraw: return std::make_unique<FbChangesDrawDescriptorSet>();
        case Set::PostProcess: return std::make_unique<PostProcessDescriptorSet>(library);
        case Set::FramebufferRenderer: return std::make_unique<FramebufferRendererDescriptorSet>(library, raytracing);
        case Set::TextureArray: return std::make_unique<TextureArrayDescriptorSet>(0);
        case Set::Framebuffer: return std::make_unique<FramebufferDescriptorSet>();
        case Set::RSPVertexTestZ: return std::make_unique<RSPVertexTestZDescriptorSet>();
    }
    return nullptr;
}

// ColorTarget::None falls to the default, but createEntry returns for compute entries before it
// asks for a format.
rhi::RenderFormat colorFormat(ColorTarget color, bool usesHDR) {
    switch (color) {
        case ColorTarget::Target: return ShaderLibrary::targetFormat(usesHDR);
        case ColorTarget::RGBA32F: return rhi::RenderFormat::R32G32B32A32_FLOAT;
        case ColorTarget::BGRA8: return rhi::RenderFormat::B8G8R8A8_UNORM;
        default: return rhi::RenderFormat::UNKNOWN;
    }
}

}  // namespace

// Rebuilds one entry in place: layout first, then shader, then pipeline, because the pipeline's
// description points at the other two. The previous layout and pipeline are replaced, so neither
// may still be in use when this runs.
void ShaderLibrary::createEntry(const PipelineEntryInfo& info, const Context& build) {
    // The row's pointer to member selects which of the library's entries to fill, so the table
    // needs no switch by name.
    PipelineEntry& entry = this->*info.member;

    PipelineLayoutBuilder builder;
    builder.begin(false, false);
    // Vulkan does not accept a push-constant range of size zero, so entries without constants,
    // such as compose and idle, add none.
    if (info.pushConstantSize > 0) {
        rhi::RenderPushConstantRange range;
        range.size = info.pushConstantSize;
        // Graphics entries expose the constants to the pixel stage alone; the shared vertex shader
        // cannot read them.
        range.stageFlags = info.graphics() ? rhi::RenderShaderStage::PIXEL : rhi::RenderShaderStage::COMPUTE;
        builder.addPushConstant(range);
    }
    // Sets are added in the row's order: fbWriteColor adds FbWriteOutput, then FbWriteInput. The
    // loop stops at setCount because later slots hold filler; idle adds no set and visualization
    // adds four.
    for (uint32_t i = 0; i < info.setCount; i++) {
        // The holder only describes the set; the builder keeps its own copy.
        auto holder = describeSet(info.sets[i], *this, build.raytracing);
        builder.addDescriptorSet(*holder);
    }
    builder.end();
    entry.layout = build.device->createPipelineLayout(builder.description);

    // The count matters for MsOnly rows alone: at 8 samples renderTargetDepthToColorMS loads
    // renderTargetDepthToColorMS8. The shader object is local and is released on return, after the
    // pipeline has been created from it.
    auto shader = loadShader(shaders_, build.device, build.format, info.shaderName(build.multisampling.sampleCount));
    // Resetting the pipeline keeps one from an earlier call from outliving the layout it was made
    // with. A layout that was created stays in the entry, so test the pipeline, not the layout, to
    // learn whether the entry can be used.
    if (!entry.layout || !shader || (info.graphics() && !build.vertexShader)) {
        entry.pipeline.reset();
        return;
    }
    if (!info.graphics()) {
        rhi::RenderComputePipelineDesc desc;
        desc.pipelineLayout = entry.layout.get();
        desc.computeShader = shader.get();
        desc.threadGroupSizeX = info.group[0];
        desc.threadGroupSizeY = info.group[1];
        desc.threadGroupSizeZ = info.group[2];
        entry.pipeline = build.device->createComputePipeline(desc);
        return;
    }
    // Fixed state for a full-screen pass: no culling, depth clipping or stencil, and no vertex
    // input is described here. The row decides depth, samples, colour format and blending.
    rhi::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = entry.layout.get();
    desc.vertexShader = build.vertexShader;
    desc.pixelShader = shader.get();
    desc.primitiveTopology = rhi::RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = rhi::RenderCullMode::NONE;
    desc.frontCounterClockwise = false;
    desc.depthClipEnabled = false;
    desc.depthEnabled = info.depth;
    desc.depthWriteEnabled = info.depth;
    // ALWAYS makes the pass overwrite the stored depth whatever it was. The test must be enabled
    // all the same, since Vulkan and Direct3D write no depth while it is disabled.
    desc.depthFunction = info.depth ? rhi::RenderComparisonFunction::ALWAYS : rhi::RenderComparisonFunction::NEVER;
    desc.depthTargetFormat = info.depth ? rhi::RenderFormat::D32_FLOAT : rhi::RenderFormat::UNKNOWN;
    desc.stencilEnabled = false;
    // Rows marked OneSample keep the description's default. textureResolve is one of them,
    // although its shader is chosen by the configured sample count.
    if (info.configuredSamples) desc.multisampling = build.multisampling;
    desc.alphaToCoverageEnabled = false;
    // Entries that write depth have a colour target as well, in the library's target format.
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = colorFormat(info.color, usesHDR);
    // Compose, postProcess and visualization blend with what the target holds; the other graphics
    // entries replace it.
    desc.renderTargetBlend[0] = info.alphaBlend ? rhi::RenderBlendDesc::AlphaBlend() : rhi::RenderBlendDesc::Copy();
    entry.pipeline = build.device->createGraphicsPipeline(desc);
}

void ShaderLibrary::createFixedPipelines(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device) {
    const rhi::RenderShaderFormat format = renderInterface->getCapabilities().shaderFormat;
    // This local owns the shader while Context holds a plain pointer to it, so it has to stay
    // alive until the loop ends.
    auto vertexShader = loadShader(shaders_, device, format, fullScreenVertexShaderName);
    // The samplers come before the loop because building the video interface layouts reads their
    // border samplers.
    nearestSamplers.create(device, rhi::RenderFilter::NEAREST, false);
    linearSamplers.create(device, rhi::RenderFilter::LINEAR, true);
    // Fixed entries never use the device's ray-tracing descriptors or several samples.
    const Context build{device, format, false, {}, vertexShader.get()};
    for (const PipelineEntryInfo& info : kEntries) {
        if (info.build == PipelineBuild::Fixed) createEntry(info, build);
    }
}

// Makes the entries that depend on the sample count or the ray-tracing capability and can be
// called again when the multisampling changes. It creates no samplers, so createFixedPipelines has
// to run first for the sets that use them.
void ShaderLibrary::createPipelines(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device,
                                    const rhi::RenderMultisampling& multisampling) {
    const rhi::RenderShaderFormat format = renderInterface->getCapabilities().shaderFormat;
    // Affects one layout: the FramebufferRenderer set, which visualization alone uses.
    const bool raytracing = device->getCapabilities().raytracing;
    auto vertexShader = loadShader(shaders_, device, format, fullScreenVertexShaderName);
    // The multisampled shaders are compiled once per sample count; for any other count the
    // MsOnly entries keep whatever an earlier call made.
    const bool variant = variantCount(multisampling.sampleCount);
    const Context build{device, format, raytracing, multisampling, vertexShader.get()};
    for (const PipelineEntryInfo& info : kEntries) {
        // With one sample this builds the 8 Msaa entries; with 2, 4 or 8 samples it builds the 3
        // MsOnly entries too, 11 in all. Fixed entries are left as they are.
        if (info.build == PipelineBuild::Msaa || (info.build == PipelineBuild::MsOnly && variant)) createEntry(info, build);
    }
}

}  // namespace Prism
