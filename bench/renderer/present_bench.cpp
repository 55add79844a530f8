// A picture the video interface shows, from memory to the window: each iteration changes one
// texel of a 320 x 240 16-bit picture no display list drew, runs the screen update (copy, hash,
// queue) and waits until the present thread has shown it (upload into the colour target, the
// video interface pass into the swap-chain image, present). The anchor is the render
// interface's bare loop on the same swap chain in the same run: acquire, clear, present. Both
// present without vertical sync. Needs an X display (xvfb-run) and a Vulkan device.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "application/present_queue.h"
#include "application/prism_application.h"
#include "application/render_worker.h"
#include "gbi/renderer_state.h"
#include "ratio_reporter.h"
#include "vi_picture.h"

namespace {

using namespace Prism;

constexpr uint32_t kPicture = 0x100000;

// One application with its own window, made once for both benchmarks.
struct Presenter {
    std::vector<uint8_t> memory = std::vector<uint8_t>(4u << 20);
    uint32_t viRegisters[14] = {};
    uint32_t mi = 0;
    std::unique_ptr<Application> app;
    bool ready = false;

    static void noInterrupts() {}

    Presenter() {
        if (std::getenv("DISPLAY") == nullptr) return;
        for (size_t i = 0; i < memory.size(); i++) memory[i] = uint8_t(i * 31);
        const VI vi = kit::lowResolutionVI(kPicture);
        const uint32_t r[14] = {vi.status, vi.origin, vi.width, vi.vIntr, vi.vCurrent, vi.burst, vi.vSync,
                                vi.hSync, vi.leap, vi.hStart, vi.vStart, vi.vBurst, vi.xScale, vi.yScale};
        std::memcpy(viRegisters, r, sizeof(r));
        ApplicationCore core;
        core.rdram = memory.data();
        core.rdramSize = uint32_t(memory.size());
        core.miInterruptRegister = &mi;
        for (int i = 0; i < 14; i++) core.viRegisters[i] = &viRegisters[i];
        core.checkInterrupts = &noInterrupts;
        app = std::make_unique<Application>(core, ApplicationConfiguration{"prism", "", false, false});
        app->userConfig.refreshRate = UserConfiguration::RefreshRate::Original;  // no pacing sleeps
        if (app->setup(0) != Application::SetupResult::Success) return;
        // Without vertical sync on both sides; the present thread re-creates the swap chain at
        // its next entry.
        app->swapChain->setVsync(false);
        refresh();
        ready = true;
    }

    // A texel of the picture changes, and the screen update queues the picture; returns when
    // the present thread has taken it.
    void refresh() {
        static uint16_t value = 0;
        std::memcpy(&memory[(kPicture + (100 * 320 + 7) * 2) ^ 2], &++value, 2);
        app->updateScreen();
        app->presentQueue->waitForPresented(app->rendererState->presentCounter);
    }
};

Presenter& presenter() {
    static Presenter p;
    return p;
}

void BM_VIPictureToPresent(benchmark::State& state) {
    Presenter& p = presenter();
    if (!p.ready) {
        state.SkipWithError("no X display or no Vulkan device");
        return;
    }
    for (auto _ : state) p.refresh();
    // The last present completes before the anchor uses the swap chain.
    p.refresh();
}
BENCHMARK(BM_VIPictureToPresent)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same swap chain, driven straight through the render interface while the present thread
// waits for entries.
void BM_BareAcquireClearPresent(benchmark::State& state) {
    Presenter& p = presenter();
    if (!p.ready) {
        state.SkipWithError("no X display or no Vulkan device");
        return;
    }
    rhi::RenderDevice* device = p.app->device.get();
    rhi::RenderSwapChain* swapChain = p.app->swapChain.get();
    RenderWorker worker(device, "Bench Present", rhi::RenderCommandListType::DIRECT);
    std::unique_ptr<rhi::RenderCommandSemaphore> acquire = device->createCommandSemaphore();
    std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>> release;
    std::vector<std::unique_ptr<rhi::RenderFramebuffer>> framebuffers;
    for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
        release.push_back(device->createCommandSemaphore());
        const rhi::RenderTexture* colours[] = {swapChain->getTexture(i)};
        framebuffers.push_back(device->createFramebuffer(rhi::RenderFramebufferDesc{colours, 1, nullptr, false}));
    }
    for (auto _ : state) {
        uint32_t index = 0;
        if (!swapChain->acquireTexture(acquire.get(), &index)) {
            state.SkipWithError("the swap chain could not be acquired");
            break;
        }
        rhi::RenderTexture* texture = swapChain->getTexture(index);
        rhi::RenderCommandList* list = worker.commandList.get();
        list->begin();
        list->barriers(rhi::RenderBarrierStage::GRAPHICS, rhi::RenderTextureBarrier{texture, rhi::RenderTextureLayout::COLOR_WRITE});
        list->setFramebuffer(framebuffers[index].get());
        list->clearColor(0, rhi::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
        list->barriers(rhi::RenderBarrierStage::GRAPHICS, rhi::RenderTextureBarrier{texture, rhi::RenderTextureLayout::PRESENT});
        list->end();
        const rhi::RenderCommandList* lists[] = {list};
        rhi::RenderCommandSemaphore* waits[] = {acquire.get()};
        rhi::RenderCommandSemaphore* signals[] = {release[index].get()};
        worker.commandQueue->executeCommandLists(lists, 1, waits, 1, signals, 1, worker.commandFence.get());
        worker.wait();
        rhi::RenderCommandSemaphore* presentWaits[] = {release[index].get()};
        if (!swapChain->present(index, presentWaits, 1)) {
            state.SkipWithError("the present failed");
            break;
        }
    }
}
BENCHMARK(BM_BareAcquireClearPresent)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const int result = bench::run_with_ratios(
        argc, argv, {{"VI picture to present / bare acquire-clear-present", "BM_VIPictureToPresent", "BM_BareAcquireClearPresent"}});
    presenter().app.reset();
    return result;
}
