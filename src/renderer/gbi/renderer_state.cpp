#include "gbi/renderer_state.h"

#include "application/workload_queue.h"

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
