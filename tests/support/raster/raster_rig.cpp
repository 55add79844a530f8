/*
 * Turns CPU-side draw descriptions into the buffers, textures, descriptor sets and commands that
 * run the raster shaders on a real device. The constructor makes what lasts as long as the rig:
 * targets, sets, pipeline layout and framebuffer constants. setDraws and setVertices fill
 * host-written buffers at once, while uploadTextures and recordBackground also record copies on
 * the caller's list. recordDraw comes after all four on that path, since it binds what they left
 * in the members. Each setter replaces the buffers it made before, so lists that still read the
 * old ones must have finished first.
 */
#include "raster_rig.h"

#include <algorithm>
#include <cstring>

#include "shaders/raster_shader_uber.h"

namespace rastermodel {

using namespace Prism::interop;

// The library is set up first because the frame set and the pipeline layout are both built from
// it. Two framebuffers then wrap the same colour and depth textures: the one with read-only depth
// serves draws, which also sample depth through fbSet, and the writable one serves the clear in
// recordBackground.
RasterRig::RasterRig(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device, uint32_t width, uint32_t height)
    : device(device), width(width), height(height), library(false, false) {
    library.createFixedPipelines(renderInterface, device);
    frameSet = std::make_unique<Prism::FramebufferRendererDescriptorSet>(library, device->getCapabilities().raytracing, device);
    textureSet = std::make_unique<Prism::TextureArrayDescriptorSet>(64, device);
    fbSet = std::make_unique<Prism::FramebufferDescriptorSet>(device);
    layout = Prism::createRasterPipelineLayout(device, library);

    color = device->createTexture(rhi::RenderTextureDesc::ColorTarget(width, height, rhi::RenderFormat::R8G8B8A8_UNORM));
    depth = device->createTexture(rhi::RenderTextureDesc::DepthTarget(width, height, rhi::RenderFormat::D32_FLOAT));
    const rhi::RenderTexture* attachments[] = {color.get()};
    rhi::RenderFramebufferDesc fb{attachments, 1, depth.get(), true};
    framebuffer = device->createFramebuffer(fb);
    fb.depthAttachmentReadOnly = false;
    writableFramebuffer = device->createFramebuffer(fb);

    FramebufferParams params{};
    params.resolution = {float(width), float(height)};
    params.resolutionScale = {1.0f, 1.0f};
    fbParams = upload(&params, 256, rhi::RenderBufferFlag::CONSTANT);
    fbSet->descriptorSet->setBuffer(fbSet->FbParams, fbParams.get(), sizeof(params));
    // Both slots view the depth target, in the layout recordBackground leaves it in. The colour
    // target is in COLOR_WRITE during a draw, so it is not bound for sampling.
    fbSet->descriptorSet->setTexture(fbSet->gColor, depth.get(), rhi::RenderTextureLayout::DEPTH_READ);
    fbSet->descriptorSet->setTexture(fbSet->gBackgroundDepth, depth.get(), rhi::RenderTextureLayout::DEPTH_READ);
}

RasterRig::~RasterRig() = default;

// Makes a host-written buffer whose size is rounded up to a multiple of 256, at least 256: 300
// bytes give 512, 256 stay 256, and 0 gives 256, so empty input still yields a buffer that can be
// bound.
std::unique_ptr<rhi::RenderBuffer> RasterRig::upload(const void* data, size_t size, uint32_t flags) {
    size_t padded = std::max<size_t>((size + 255) / 256 * 256, 256);
    auto buffer = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(padded, flags));
    void* mapped = buffer->map();
    // Zeroes the whole buffer first so the padding after the data reads as zero. The copy is
    // skipped for size 0, where an empty vector's data pointer may be null.
    std::memset(mapped, 0, padded);
    if (size != 0) std::memcpy(mapped, data, size);
    buffer->unmap();
    return buffer;
}

// Passes on the SPIR-V form of the shader, so the device must accept SPIR-V.
std::unique_ptr<rhi::RenderShader> RasterRig::shader(const char* name, const char* entry) const {
    const rhi::EmbeddedShader* s = Prism::builtinShaders().find(name);
    if (s == nullptr) return nullptr;
    return device->createShader(s->spirv, s->spirvSize, entry, rhi::RenderShaderFormat::SPIRV);
}

std::unique_ptr<rhi::RenderPipeline> RasterRig::pipeline(const rhi::RenderShader* vs, const rhi::RenderShader* ps, const PipelineState& state,
                                                         const rhi::RenderSpecConstant* constants, uint32_t constantCount,
                                                         const rhi::RenderBlendDesc* blendOverride, uint32_t sampleCount) const {
    Prism::RasterPipelineRequest request;
    request.device = device;
    request.pipelineLayout = layout.get();
    request.vertexShader = vs;
    request.pixelShader = ps;
    request.alphaBlend = state.alphaBlend;
    request.culling = state.culling;
    request.noNearClipping = state.noNearClipping;
    request.zCmp = state.zCmp;
    request.zUpd = state.zUpd;
    request.cvgAdd = state.cvgAdd;
    // With the default null pointer and count 0 this is an empty range, which leaves the request
    // without specialization constants.
    request.specConstants.assign(constants, constants + constantCount);
    request.multisampling.sampleCount = sampleCount;
    rhi::RenderGraphicsPipelineDesc desc = Prism::rasterPipelineDesc(request);
    // Applied after the description is built, so only the first target's blending changes; depth,
    // culling and the rest still follow the state.
    if (blendOverride != nullptr) desc.renderTargetBlend[0] = *blendOverride;
    return device->createGraphicsPipeline(desc);
}

// Flattens the draws into shared arrays, each draw finding its tiles by an offset. Needs at least
// one draw. A draw should bring as many gpuTiles as rdpTiles, because a single offset is stored
// for both arrays.
void RasterRig::setDraws(const std::vector<Draw>& draws) {
    std::vector<RDPParams> params;
    std::vector<RDPTile> tiles;
    std::vector<GPUTile> gpu;
    std::vector<RenderIndices> indices;
    std::vector<RenderParams> descriptions;
    for (const Draw& d : draws) {
        // Must run before this draw's tiles are appended, while tiles.size() is still their start.
        // With draws of 2 and 3 tiles, the second entry gets index 1, offset 2 and count 3.
        indices.push_back({uint32_t(indices.size()), 0, uint32_t(tiles.size()), uint32_t(d.rdpTiles.size()), d.highlightColor});
        params.push_back(d.params);
        descriptions.push_back(d.rp);
        tiles.insert(tiles.end(), d.rdpTiles.begin(), d.rdpTiles.end());
        gpu.insert(gpu.end(), d.gpuTiles.begin(), d.gpuTiles.end());
    }
    // Without tiles the bound ranges below would be zero bytes long, so one zeroed tile stands in;
    // the draws' tile counts stay 0.
    if (tiles.empty()) {
        tiles.resize(1);
        gpu.resize(1);
    }
    // Frame constants are one buffer for the whole batch, so the first draw's values apply to all
    // of them.
    const Draw& first = draws.front();
    uint32_t storage = rhi::RenderBufferFlag::STORAGE;
    frameParams = upload(&first.frame, sizeof(FrameParams), rhi::RenderBufferFlag::CONSTANT);
    rdpParams = upload(params.data(), params.size() * sizeof(RDPParams), storage);
    rdpTiles = upload(tiles.data(), tiles.size() * sizeof(RDPTile), storage);
    gpuTiles = upload(gpu.data(), gpu.size() * sizeof(GPUTile), storage);
    renderIndices = upload(indices.data(), indices.size() * sizeof(RenderIndices), storage);
    renderParams = upload(descriptions.data(), descriptions.size() * sizeof(RenderParams), storage);
    rhi::RenderDescriptorSet* set = frameSet->descriptorSet.get();
    // The bound sizes cover just the filled elements, not the padding upload adds.
    set->setBuffer(frameSet->FrParams, frameParams.get(), sizeof(FrameParams));
    set->setBuffer(frameSet->instanceRDPParams, rdpParams.get(), params.size() * sizeof(RDPParams), sizeof(RDPParams));
    set->setBuffer(frameSet->RDPTiles, rdpTiles.get(), tiles.size() * sizeof(RDPTile), sizeof(RDPTile));
    set->setBuffer(frameSet->GPUTiles, gpuTiles.get(), gpu.size() * sizeof(GPUTile), sizeof(GPUTile));
    set->setBuffer(frameSet->instanceRenderIndices, renderIndices.get(), indices.size() * sizeof(RenderIndices), sizeof(RenderIndices));
    set->setBuffer(frameSet->DynamicRenderParams, renderParams.get(), descriptions.size() * sizeof(RenderParams), sizeof(RenderParams));
}

// Splits the interleaved vertices into the three streams the pipelines read. The factor 4 is the
// size of a float: three vertices give 48 bytes of positions and 24 of texture coordinates before
// padding.
void RasterRig::setVertices(const std::vector<Vertex>& vertices) {
    std::vector<float> p, u, c;
    for (const Vertex& v : vertices) {
        p.insert(p.end(), v.position, v.position + 4);
        u.insert(u.end(), v.uv, v.uv + 2);
        c.insert(c.end(), v.color, v.color + 4);
    }
    positions = upload(p.data(), p.size() * 4, rhi::RenderBufferFlag::VERTEX);
    uvs = upload(u.data(), u.size() * 4, rhi::RenderBufferFlag::VERTEX);
    colors = upload(c.data(), c.size() * 4, rhi::RenderBufferFlag::VERTEX);
}

// Frees the previous textures and staging buffers at once, so a list that uses them must have
// finished. Slots beyond this draw's count are not rewritten, so the draw must index only its own
// textures.
void RasterRig::uploadTextures(rhi::RenderCommandList* list, const Draw& draw) {
    textures.clear();
    staging.clear();
    size_t count = std::max(draw.tmem.size(), draw.images.size());
    std::vector<rhi::RenderTextureBarrier> ready;
    for (size_t i = 0; i < count; i++) {
        // An image of non-zero width wins over the TMEM at the same index.
        bool image = i < draw.images.size() && draw.images[i].width != 0;
        std::unique_ptr<rhi::RenderTexture> texture;
        if (image) {
            const Image& source = draw.images[i];
            const uint32_t levels = 1 + uint32_t(source.mips.size());
            texture = device->createTexture(rhi::RenderTextureDesc::Texture2D(source.width, source.height, levels, rhi::RenderFormat::R8G8B8A8_UNORM));
            list->barriers(rhi::RenderBarrierStage::COPY, rhi::RenderTextureBarrier{texture.get(), rhi::RenderTextureLayout::COPY_DEST});
            for (uint32_t level = 0; level < levels; level++) {
                const std::vector<uint32_t>& texels = level == 0 ? source.texels : source.mips[level - 1];
                // Halves per level but stops at 1: an 8 x 2 image has levels 4 x 1 and 2 x 1. Each
                // level must hold w * h texels, since the copy reads tightly packed rows.
                const uint32_t w = std::max(source.width >> level, 1u), h = std::max(source.height >> level, 1u);
                // Kept in a member because the copy runs only when the list is executed, after
                // this function has returned.
                staging.push_back(upload(texels.data(), texels.size() * 4, rhi::RenderBufferFlag::NONE));
                list->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(texture.get(), level),
                                        rhi::RenderTextureCopyLocation::PlacedFootprint(staging.back().get(), rhi::RenderFormat::R8G8B8A8_UNORM, w, h, 1, w));
            }
        } else if (i < draw.tmem.size()) {
            // TMEM becomes a 4096-texel row of unsigned bytes, so the shader reads the raw values
            // and does the decoding itself.
            texture = device->createTexture(rhi::RenderTextureDesc::Texture1D(4096, 1, rhi::RenderFormat::R8_UINT));
            staging.push_back(upload(draw.tmem[i].data(), 4096, rhi::RenderBufferFlag::NONE));
            list->barriers(rhi::RenderBarrierStage::COPY, rhi::RenderTextureBarrier{texture.get(), rhi::RenderTextureLayout::COPY_DEST});
            list->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(texture.get()),
                                    rhi::RenderTextureCopyLocation::PlacedFootprint(staging.back().get(), rhi::RenderFormat::R8_UINT, 4096, 1, 1, 4096));
        } else {
            // Keeps textures[i] in step with index i; the descriptor slot is left as it was.
            textures.push_back(nullptr);
            continue;
        }
        textureSet->descriptorSet->setTexture(textureSet->gTextures + uint32_t(i), texture.get(), rhi::RenderTextureLayout::SHADER_READ);
        ready.push_back({texture.get(), rhi::RenderTextureLayout::SHADER_READ});
        textures.push_back(std::move(texture));
    }
    // One batch of barriers after all copies moves every new texture to the layout its descriptor
    // names.
    if (!ready.empty()) list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, ready.data(), uint32_t(ready.size()));
}

// Must be recorded before recordDraw, as it puts both targets into the layouts a draw expects.
// pixels needs width * height entries, row by row.
void RasterRig::recordBackground(rhi::RenderCommandList* list, const std::vector<uint32_t>& pixels, float depthValue) {
    background = upload(pixels.data(), pixels.size() * 4, rhi::RenderBufferFlag::NONE);
    list->barriers(rhi::RenderBarrierStage::COPY, rhi::RenderTextureBarrier{color.get(), rhi::RenderTextureLayout::COPY_DEST});
    list->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(color.get()),
                            rhi::RenderTextureCopyLocation::PlacedFootprint(background.get(), rhi::RenderFormat::R8G8B8A8_UNORM, width, height, 1, width));
    rhi::RenderTextureBarrier targets[] = {{color.get(), rhi::RenderTextureLayout::COLOR_WRITE}, {depth.get(), rhi::RenderTextureLayout::DEPTH_WRITE}};
    list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, targets, 2);
    // The clear writes depth, so it needs the writable framebuffer and the DEPTH_WRITE layout set
    // just above.
    list->setFramebuffer(writableFramebuffer.get());
    list->clearDepth(true, false, depthValue);
    // Back to the read layout, which the read-only framebuffer and the depth descriptors of fbSet
    // rely on.
    list->barriers(rhi::RenderBarrierStage::GRAPHICS, rhi::RenderTextureBarrier{depth.get(), rhi::RenderTextureLayout::DEPTH_READ});
}

// Sets all its state on each call, so several draws can follow one another on a list with
// different pipelines or vertex ranges. The range must lie within the vertices last given to
// setVertices.
void RasterRig::recordDraw(rhi::RenderCommandList* list, const rhi::RenderPipeline* pipelineObject, uint32_t renderIndex, uint32_t first,
                           uint32_t count, float scaleX, float scaleY, float offsetX, float offsetY) {
    list->setFramebuffer(framebuffer.get());
    list->setGraphicsPipelineLayout(layout.get());
    list->setGraphicsDescriptorSet(frameSet->descriptorSet.get(), 0);
    list->setGraphicsDescriptorSet(textureSet->descriptorSet.get(), 1);
    // The same set again: uploadTextures writes images and TMEM into one array, and sets 1 and 2
    // are two ways of reading it.
    list->setGraphicsDescriptorSet(textureSet->descriptorSet.get(), 2);
    list->setGraphicsDescriptorSet(fbSet->descriptorSet.get(), 3);
    list->setViewports(rhi::RenderViewport{0, 0, float(width), float(height), 0, 1});
    list->setScissors(rhi::RenderRect{0, 0, int32_t(width), int32_t(height)});
    rhi::RenderCommandList::VertexBufferView views[] = {{positions.get(), 0, uint32_t(positions->getDesc().size)},
                                                        {uvs.get(), 0, uint32_t(uvs->getDesc().size)},
                                                        {colors.get(), 0, uint32_t(colors->getDesc().size)}};
    list->setVertexBuffers(0, views, 3, rasterInputSlots);
    list->setPipeline(pipelineObject);
    RasterParams push{};
    // Selects the entry of setDraws. The draw below issues a single instance starting at 0, so the
    // instance number cannot tell draws apart.
    push.renderIndex = renderIndex;
    push.screenScale = {scaleX, scaleY};
    push.screenOffset = {offsetX, offsetY};
    list->setGraphicsPushConstants(0, &push, 0, sizeof(push));
    list->drawInstanced(count, 1, first, 0);
}

}  // namespace rastermodel
