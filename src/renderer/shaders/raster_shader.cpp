// Specialised raster shaders: the fixed-function state of a description, the raster pipeline,
// and the SPIR-V path of making one description's shaders.
#include "shaders/raster_shader.h"

#include <stdexcept>
#include <string>

#include "shaders/raster_interfaces.h"
#include "shaders/shader_library.h"
#include "shaders/spirv_specializer.h"

namespace Prism {

// One slot per attribute, each tightly packed: strides 16, 8 and 16 are the sizes of four, two and
// four floats. They must change together with the formats below.
const rhi::RenderInputSlot rasterInputSlots[3] = {{0, 16, rhi::RenderInputSlotClassification::PER_VERTEX_DATA},
                                                  {1, 8, rhi::RenderInputSlotClassification::PER_VERTEX_DATA},
                                                  {2, 16, rhi::RenderInputSlotClassification::PER_VERTEX_DATA}};
const rhi::RenderInputElement rasterInputElements[3] = {{"POSITION", 0, 0, rhi::RenderFormat::R32G32B32A32_FLOAT, 0, 0},
                                                        {"TEXCOORD", 0, 1, rhi::RenderFormat::R32G32_FLOAT, 1, 0},
                                                        {"COLOR", 0, 2, rhi::RenderFormat::R32G32B32A32_FLOAT, 2, 0}};

namespace {

// Extracts a two-bit selector: a word of 0x40000000 with shift 30 gives 1, which is Memory when
// the selector is P or M.
constexpr uint32_t field(uint32_t word, uint32_t shift) { return (word >> shift) & 3u; }

// Blender selector values: 1 of P or M is the colour in memory, 3 of A or B the zero coefficient.
constexpr uint32_t Memory = 1, Zero = 3;
constexpr uint32_t CycleOne = 0, CycleTwo = 1, CycleCopy = 2, CycleFill = 3;
constexpr uint32_t ForceBlend = 1u << 14;

uint32_t cycleTypeOf(uint32_t omH) { return (omH >> 20) & 3u; }

}  // namespace

// Tells whether the blender needs the colour already in the target, which decides if the pipeline
// blends at all. A memory selector counts only when its coefficient is not Zero, except where
// force blend is off and P alone is tested. In one-cycle mode 0x00404000 (force blend, M1 = 1, B1
// = 0) gives true, while 0x004C4000 has B1 = 3 and gives false.
bool rasterReadsMemory(uint32_t omL, uint32_t omH) {
    const uint32_t cycleType = cycleTypeOf(omH);
    if (cycleType == CycleFill) return false;
    const bool forceBlend = (omL & ForceBlend) != 0;
    // Two-cycle mode tests the second cycle's selectors first. If they don't read memory it falls
    // through to the first cycle's, which are tested with their coefficients whatever force blend
    // says.
    if (cycleType == CycleTwo) {
        const uint32_t p2 = field(omL, 28), a2 = field(omL, 24), m2 = field(omL, 20), b2 = field(omL, 16);
        const bool second = forceBlend ? (p2 == Memory && a2 != Zero) || (m2 == Memory && b2 != Zero) : p2 == Memory;
        if (second) return true;
    } else if (cycleType == CycleOne && !forceBlend) {
        return field(omL, 30) == Memory;
    }
    const uint32_t p1 = field(omL, 30), a1 = field(omL, 26), m1 = field(omL, 22), b1 = field(omL, 18);
    return (p1 == Memory && a1 != Zero) || (m1 == Memory && b1 != Zero);
}

// Derives the fixed-function state from the mode words and draw flags. Device, layout and shaders
// are left for the caller to fill in.
RasterPipelineRequest rasterPipelineRequest(const ShaderDescription& description, const rhi::RenderMultisampling& multisampling) {
    RasterPipelineRequest request;
    const uint32_t omL = description.omL;
    // Copy cycle skips blending, culling and depth, so those fields keep the request's defaults.
    // Coverage add, clipping and HDR below apply to every cycle type.
    if (cycleTypeOf(description.omH) != CycleCopy) {
        request.alphaBlend = rasterReadsMemory(omL, description.omH);
        request.culling = (description.flags & DRAW_FLAG_CULLING) != 0;
        // Z mode 3 (decal) compares in the shader against the background depth, not here.
        request.zCmp = (omL & 0x10u) != 0 && ((omL >> 10) & 3u) != 3u;
        request.zUpd = (omL & 0x20u) != 0;
    }
    request.cvgAdd = (omL & 0x100u) != 0;
    request.noNearClipping = (description.flags & DRAW_FLAG_NO_NEAR_CLIPPING) != 0;
    request.usesHDR = (description.flags & DRAW_FLAG_USES_HDR) != 0;
    request.multisampling = multisampling;
    return request;
}

// The result points into the request's specConstants and at the static input tables, so the
// request must outlive its use.
rhi::RenderGraphicsPipelineDesc rasterPipelineDesc(const RasterPipelineRequest& request) {
    rhi::RenderGraphicsPipelineDesc desc;
    desc.inputSlots = rasterInputSlots;
    desc.inputSlotsCount = 3;
    desc.inputElements = rasterInputElements;
    desc.inputElementsCount = 3;
    desc.pipelineLayout = request.pipelineLayout;
    desc.vertexShader = request.vertexShader;
    desc.pixelShader = request.pixelShader;
    desc.primitiveTopology = rhi::RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = request.culling ? rhi::RenderCullMode::FRONT : rhi::RenderCullMode::NONE;
    desc.depthClipEnabled = !request.noNearClipping;
    // Depth writes happen only while the depth test is enabled, so a draw that only updates Z
    // enables it with ALWAYS. For example, omL 0xC30 asks for compare and update in Z mode 3: zCmp
    // is false and zUpd true, so every fragment passes here and writes its depth.
    desc.depthEnabled = request.zCmp || request.zUpd;
    desc.depthFunction = request.zCmp ? rhi::RenderComparisonFunction::LESS : rhi::RenderComparisonFunction::ALWAYS;
    desc.depthWriteEnabled = request.zUpd;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = ShaderLibrary::targetFormat(request.usesHDR);
    desc.depthTargetFormat = rhi::RenderFormat::D32_FLOAT;
    desc.multisampling = request.multisampling;
    rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend = rhi::RenderBlendDesc::Copy();
    if (request.alphaBlend) {
        // The pixel shader's second output carries the blender's keep factor.
        blend.blendEnabled = true;
        // Dual-source blending: a second-output alpha of 0.25 weights the new colour by 0.25 and
        // the stored one by 0.75.
        blend.srcBlend = rhi::RenderBlend::SRC1_ALPHA;
        blend.dstBlend = rhi::RenderBlend::INV_SRC1_ALPHA;
    }
    // Comes after the alpha blend setup and changes only the destination alpha factor, so both can
    // hold at once. Without alpha blending the colour factors stay those of Copy().
    if (request.cvgAdd) {
        blend.blendEnabled = true;
        blend.dstBlendAlpha = rhi::RenderBlend::ONE;
    }
    desc.specConstants = request.specConstants.empty() ? nullptr : request.specConstants.data();
    desc.specConstantsCount = uint32_t(request.specConstants.size());
    return desc;
}

std::unique_ptr<rhi::RenderPipeline> createRasterPipeline(const RasterPipelineRequest& request) {
    if (request.device == nullptr || request.vertexShader == nullptr || request.pixelShader == nullptr) return nullptr;
    return request.device->createGraphicsPipeline(rasterPipelineDesc(request));
}

namespace {

// Each compiler thread keeps its specialiser and the two output buffers, with their capacity,
// from one shader to the next.
struct ThreadSpecialisation {
    SpirvSpecializer specializer;
    std::vector<uint8_t> vertex, pixel;
};

}  // namespace

// Makes the pipeline during construction, and only for SPIR-V; with another format the object is
// left without one. Failures are thrown, so a SPIR-V object that finishes construction has a
// pipeline.
RasterShader::RasterShader(rhi::RenderDevice* device, const ShaderDescription& description, const rhi::RenderPipelineLayout* pipelineLayout,
                           rhi::RenderShaderFormat shaderFormat, const rhi::RenderMultisampling& multisampling, ShaderCompiler*,
                           const RasterSpirvModules* specializers)
    : description(description), device(device) {
    if (shaderFormat != rhi::RenderShaderFormat::SPIRV) return;
    if (specializers == nullptr) throw std::runtime_error("no raster modules were prepared");
    // One per thread, so concurrent constructions never share buffers. The contents last only
    // until the thread's next shader, so they must be used within this call.
    thread_local ThreadSpecialisation work;
    // The sample count goes into specialisation and the same multisampling into the pipeline
    // request below, so shaders and pipeline agree on it.
    specializeRasterStages(*specializers, description, multisampling.sampleCount, work.specializer, work.vertex, work.pixel);
    if (device == nullptr) throw std::runtime_error("no device");
    const auto vertexShader = device->createShader(work.vertex.data(), work.vertex.size(), "VSMain", rhi::RenderShaderFormat::SPIRV);
    const auto pixelShader = device->createShader(work.pixel.data(), work.pixel.size(), "PSMain", rhi::RenderShaderFormat::SPIRV);
    if (!vertexShader || !pixelShader) throw std::runtime_error("the device refused the specialised shaders");
    RasterPipelineRequest request = rasterPipelineRequest(description, multisampling);
    request.device = device;
    request.pipelineLayout = pipelineLayout;
    // The request borrows the shaders, which are released when the constructor ends; they need to
    // live only until the pipeline has been created.
    request.vertexShader = vertexShader.get();
    request.pixelShader = pixelShader.get();
    pipeline = createRasterPipeline(request);
    if (!pipeline) throw std::runtime_error("the device refused the specialised pipeline");
}

RasterShader::~RasterShader() = default;

}  // namespace Prism
