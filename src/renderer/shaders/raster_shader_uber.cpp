// The raster ubershader: its shaders, the shared raster pipeline layout, the eight pipelines
// made on creation threads and the three post-blend pipelines.
#include "shaders/raster_shader_uber.h"

#include <algorithm>

#include "shaders/descriptor_sets.h"
#include "shaders/pipeline_layout_builder.h"
#include "shaders/raster_interfaces.h"
#include "shaders/shader_library.h"

namespace Prism {

// Builds the pipeline layout for raster draws, then the general shader pair and the pipelines made
// from it. The constructor fills one request list per creation thread before it starts the
// threads, which read their lists without a lock. Thread 0 makes pipeline 0 while the others wait
// on a condition variable; after that each thread writes its own entries of the shared array.
// Meanwhile the constructor makes the post-blend pipelines itself. waitForPipelines joins the
// threads, so it must come before the array is read, and the destructor goes through it too.
std::unique_ptr<rhi::RenderPipelineLayout> createRasterPipelineLayout(rhi::RenderDevice* device, const ShaderLibrary& library) {
    const FramebufferRendererDescriptorSet common(library, device->getCapabilities().raytracing);
    const TextureArrayDescriptorSet textures(0);
    const FramebufferDescriptorSet framebuffer;
    PipelineLayoutBuilder builder;
    builder.begin(false, true);
    rhi::RenderPushConstantRange push;
    push.offset = 0;
    push.size = sizeof(interop::RasterParams);
    push.stageFlags = rhi::RenderShaderStage::VERTEX | rhi::RenderShaderStage::PIXEL;
    builder.addPushConstant(push);
    builder.addDescriptorSet(common);
    builder.addDescriptorSet(textures);
    // The one texture set description fills two consecutive sets. The order of these calls decides
    // the set numbers, which the shaders rely on.
    builder.addDescriptorSet(textures);
    builder.addDescriptorSet(framebuffer);
    builder.end();
    return builder.create(device);
}

namespace {

// Returns null when the table has no such shader or no SPIR-V for it. Callers store the null and
// carry on, so a missing shader costs only the pipelines that need it.
std::unique_ptr<rhi::RenderShader> shaderFrom(rhi::RenderDevice* device, const rhi::EmbeddedShaderTable& shaders, const char* name,
                                              const char* entry) {
    const rhi::EmbeddedShader* shader = shaders.find(name);
    if (shader == nullptr || shader->spirv == nullptr) return nullptr;
    return device->createShader(shader->spirv, shader->spirvSize, entry, rhi::RenderShaderFormat::SPIRV);
}

}  // namespace

RasterShaderUber::RasterShaderUber(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat,
                                   const rhi::RenderMultisampling& multisampling, const ShaderLibrary* shaderLibrary, uint32_t threadCount)
    : RasterShaderUber(device, shaderFormat, multisampling, shaderLibrary, threadCount, builtinShaders()) {}

// The early return leaves every pointer null and starts no thread, so waitForPipelines then has
// nothing to join.
RasterShaderUber::RasterShaderUber(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat,
                                   const rhi::RenderMultisampling& multisampling, const ShaderLibrary* shaderLibrary, uint32_t threadCount,
                                   const rhi::EmbeddedShaderTable& shaders) {
    if (shaderFormat != rhi::RenderShaderFormat::SPIRV || device == nullptr || shaderLibrary == nullptr) return;
    const bool multisampled = multisampling.sampleCount >= 2;
    vertexShader = shaderFrom(device, shaders, "rasterUberVS", "VSMain");
    pixelShader = shaderFrom(device, shaders, multisampled ? "rasterUberPSMS" : "rasterUberPS", "PSMain");
    pipelineLayout = createRasterPipelineLayout(device, *shaderLibrary);

    const uint32_t n = std::max(threadCount, 1u);
    // Requests are dealt out modulo n, but only k lists exist. With threadCount 3, thread 0 gets
    // requests 0, 3 and 6. With threadCount 12, i % 12 is i itself, so the eight requests still
    // land in lists 0 to 7.
    const uint32_t k = std::min(n, MaxThreadCount);
    threadRequests.resize(k);
    for (uint32_t i = 0; i < PipelineCount; i++) {
        RasterPipelineRequest request;
        request.device = device;
        request.pipelineLayout = pipelineLayout.get();
        request.vertexShader = vertexShader.get();
        request.pixelShader = pixelShader.get();
        request.alphaBlend = true;
        request.culling = false;
        request.noNearClipping = true;
        // The bits of i mirror pipelineIndex: i = 5 sets zCmp and cvgAdd, and the index comes back
        // as 1 + 4 = 5. Each request therefore fills a different entry.
        request.zCmp = (i & 1u) != 0;
        request.zUpd = (i & 2u) != 0;
        request.cvgAdd = (i & 4u) != 0;
        request.usesHDR = shaderLibrary->usesHDR;
        request.multisampling = multisampling;
        threadRequests[i % n].push_back(std::move(request));
    }
    threads.reserve(k);
    // Started only once every list is complete, because the threads read threadRequests without a
    // lock.
    for (uint32_t j = 0; j < k; j++) threads.emplace_back([this, j] { createPipelines(j); });

    const char* postBlendNames[] = {"rasterPostBlendAdd", "rasterPostBlendSubtract", "rasterPostBlendSinglePass"};
    const rhi::RenderBlendOperation operations[] = {rhi::RenderBlendOperation::ADD, rhi::RenderBlendOperation::REV_SUBTRACT,
                                                    rhi::RenderBlendOperation::REV_SUBTRACT};
    std::unique_ptr<rhi::RenderShader> postBlendShaders[3];
    for (uint32_t p = 0; p < 3; p++) postBlendShaders[p] = shaderFrom(device, shaders, postBlendNames[p], "PSMain");
    for (uint32_t p = 0; p < 3; p++) {
        RasterPipelineRequest request;
        request.pipelineLayout = pipelineLayout.get();
        request.vertexShader = vertexShader.get();
        request.pixelShader = postBlendShaders[p].get();
        request.noNearClipping = false;
        request.usesHDR = shaderLibrary->usesHDR;
        request.multisampling = multisampling;
        // The request has no blending of its own; the blend state is written into the finished
        // description below, which is why these pipelines bypass createRasterPipeline.
        rhi::RenderGraphicsPipelineDesc desc = rasterPipelineDesc(request);
        rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
        blend.blendEnabled = true;
        blend.srcBlend = rhi::RenderBlend::ONE;
        blend.dstBlend = rhi::RenderBlend::ONE;
        // With both factors ONE, REV_SUBTRACT gives destination minus source: 0.75 stored and 0.25
        // drawn leave 0.5.
        blend.blendOp = operations[p];
        // The stored alpha stays as it is.
        blend.srcBlendAlpha = rhi::RenderBlend::ZERO;
        blend.dstBlendAlpha = rhi::RenderBlend::ONE;
        blend.blendOpAlpha = rhi::RenderBlendOperation::ADD;
        // A missing shader leaves this entry null instead of handing the device an incomplete
        // description.
        if (desc.vertexShader != nullptr && desc.pixelShader != nullptr) postBlendPipelines[p] = device->createGraphicsPipeline(desc);
    }
}

RasterShaderUber::~RasterShaderUber() {
    // An exception here (a join that fails) leaves the destructor and ends the program.
    waitForPipelines();
}

void RasterShaderUber::createPipelines(uint32_t thread) {
    if (thread != 0) {
        std::unique_lock lock(pipelineMutex);
        // The flag is tested under the mutex, so a thread that arrives after the notification sees
        // it set and does not sleep.
        pipelineCondition.wait(lock, [this] { return firstPipelineDone; });
    }
    for (const RasterPipelineRequest& request : threadRequests[thread]) {
        const uint32_t index = pipelineIndex(request.zCmp, request.zUpd, request.cvgAdd);
        if (index != 0) {
            // No lock is needed: no other thread writes this entry, and readers wait for the join.
            pipelines[index] = createRasterPipeline(request);
            continue;
        }
        {
            // A refused pipeline 0 still releases the waiting threads: they make theirs (or
            // are refused in turn) instead of waiting for ever.
            std::lock_guard lock(pipelineMutex);
            pipelines[0] = createRasterPipeline(request);
            firstPipelineDone = true;
        }
        pipelineCondition.notify_all();
    }
}

void RasterShaderUber::waitForPipelines() {
    std::lock_guard lock(waitMutex);
    if (joined) return;
    for (std::thread& thread : threads) thread.join();
    threads.clear();
    threadRequests.clear();
    // The requests hold raw pointers to both shaders, so these may go only after every creation
    // thread has ended.
    vertexShader.reset();
    pixelShader.reset();
    joined = true;
}

}  // namespace Prism
