#include "gbi/renderer_state.h"

#include "framebuffers/frame_textures.h"
#include "framebuffers/framebuffer_renderer.h"
#include "framebuffers/vertex_processor.h"
#include "gbi/pair_recorder.h"
#include "queues/workload_queue.h"

#include "rhi/rhi.h"

namespace Prism {

RendererState::RendererState(uint8_t* rdramBase, uint32_t* miInterrupt, CheckInterrupts check, uint32_t usableBytes)
    : rdram(rdramBase), miInterruptRegister(miInterrupt), checkInterrupts(check), rdramSize(usableBytes) {
    rsp = std::make_unique<RSP>(this);
    rdp = std::make_unique<RDP>(this);
    rsp->reset();
    rdp->reset();
    drawCall.reset();
    // The first draw call copies every attribute.
    drawAttributeChanges = 0x0FFFFFFFu;
    // The draw-call presets give materials to the draws whose key they match.
    presetMatcher = [this](const DrawCall& call, std::vector<uint32_t>& out) {
        if (workload == nullptr) return;
        const std::span<const uint32_t> found = presetLibrary.findMaterials(makeDrawCallKey(call, workload->drawCallTiles), materialPresets);
        out.insert(out.end(), found.begin(), found.end());
    };
}

RendererState::~RendererState() = default;

int32_t RendererState::multisampleShiftFor(uint32_t sampleCount, int32_t previous) {
    switch (sampleCount) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return previous;
    }
}

void RendererState::setup(const External& services) {
    ext = services;
    // The frame being gathered lives in the workload queue's write slot.
    if (ext.workloadQueue != nullptr && workload == nullptr) workload = &ext.workloadQueue->writeWorkload();
    if (ext.device != nullptr) targetFramebufferCache = std::make_unique<TargetFramebufferCache>(ext.device);
    // Draws sample the texture cache's textures, and reinterpreted framebuffers its palettes.
    if (ext.textureCache != nullptr && !ownTextures) {
        auto cacheTextures = std::make_unique<TextureCacheFrameSource>(*ext.textureCache);
        paletteTextures = cacheTextures.get();
        ownTextures = std::move(cacheTextures);
    }
    // Rendering to RAM draws through a framebuffer renderer of the state's own.
    if (ext.device != nullptr && ext.shaderLibrary != nullptr && !framebufferRenderer) {
        framebufferRenderer = std::make_unique<FramebufferRenderer>(ext.device, ext.shaderLibrary);
        vertexProcessor = std::make_unique<VertexProcessor>(ext.device);
        if (ext.shaderCache != nullptr) {
            ownPipelines = std::make_unique<ShaderCachePipelines>(ext.shaderCache);
            if (!ownTextures) ownTextures = std::make_unique<NoFrameTextures>();
            ownRecorder = std::make_unique<FramebufferRendererRecorder>(*framebufferRenderer, *ownPipelines, *ownTextures,
                                                                        framebufferManager, vertexProcessor.get());
            pairRecorder = ownRecorder.get();
        }
    }
    // Without programmable sample locations the render targets are single-sampled.
    uint32_t sampleCount = 1;
    if (ext.device != nullptr && ext.userConfig != nullptr && ext.device->getCapabilities().sampleLocations) {
        sampleCount = ext.userConfig->msaaSampleCount();
    }
    multisampleShift = multisampleShiftFor(sampleCount, multisampleShift);
}

void RendererState::startCpuProfiler() { displayListProfiler.start(); }

double RendererState::endCpuProfiler() { return displayListProfiler.elapsedMilliseconds(); }

}  // namespace Prism
