// A picture the video interface shows, from memory to the window: each iteration changes one
// texel of a 320 x 240 16-bit picture no display list drew, runs the screen update (copy, hash,
// queue) and waits until the present thread has presented it (upload into the colour target,
// the video interface pass into the swap-chain image, present). The anchor is the render
// interface's bare loop on the same swap chain in the same run: acquire, clear, present. Both
// present without vertical sync. The machine's load comes and goes, so each benchmark also
// runs one untimed step of the other between its timed steps: both see the same conditions.
// Needs an X display (xvfb-run) and a Vulkan device.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "application/prism_application.h"
#include "gbi/renderer_state.h"
#include "gpu/render_worker.h"
#include "queues/present_queue.h"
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
    // The last entry the present thread finished with (after its present).
    std::mutex handledMutex;
    std::condition_variable handledCondition;
    uint64_t handled = 0;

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
        app->presentObserver = [this](uint64_t id, bool, bool, uint64_t) {
            std::lock_guard lock(handledMutex);
            handled = id;
            handledCondition.notify_all();
        };
        if (app->setup(0) != Application::SetupResult::Success) return;
        // Without vertical sync on both sides; the present thread re-creates the swap chain at
        // its next entry.
        app->swapChain->setVsync(false);
        // The first presents re-create the swap chain and build the pass's pipeline.
        for (int i = 0; i < 8; i++) refresh();
        ready = true;
    }

    // A texel of the picture changes, and the screen update queues the picture; returns when
    // the present thread has presented it.
    void refresh() {
        static uint16_t value = 0;
        std::memcpy(&memory[(kPicture + (100 * 320 + 7) * 2) ^ 2], &++value, 2);
        app->updateScreen();
        const uint64_t id = app->rendererState->presentCounter;
        std::unique_lock lock(handledMutex);
        handledCondition.wait(lock, [&] { return handled >= id; });
    }
};

// The bare loop's own submission context on the application's device and swap chain, used
// while the present thread waits for entries.
struct BarePresenter {
    rhi::RenderSwapChain* swapChain;
    RenderWorker worker;
    std::unique_ptr<rhi::RenderCommandSemaphore> acquire;
    std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>> release;
    std::vector<std::unique_ptr<rhi::RenderFramebuffer>> framebuffers;

    explicit BarePresenter(Application& app)
        : swapChain(app.swapChain.get()), worker(app.device.get(), "Bench Present", rhi::RenderCommandListType::DIRECT) {
        rhi::RenderDevice* device = app.device.get();
        acquire = device->createCommandSemaphore();
        for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
            release.push_back(device->createCommandSemaphore());
            const rhi::RenderTexture* colours[] = {swapChain->getTexture(i)};
            framebuffers.push_back(device->createFramebuffer(rhi::RenderFramebufferDesc{colours, 1, nullptr, false}));
        }
    }

    // Acquire, clear black, present; false when the swap chain refuses.
    bool present() {
        uint32_t index = 0;
        if (!swapChain->acquireTexture(acquire.get(), &index)) return false;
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
        return swapChain->present(index, presentWaits, 1);
    }
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

Presenter& presenter() {
    static Presenter p;
    return p;
}

// Each iteration: one untimed step of the other loop, then one timed step of the measured one.
void interleaved(benchmark::State& state, bool measurePicture) {
    Presenter& p = presenter();
    if (!p.ready) {
        state.SkipWithError("no X display or no Vulkan device");
        return;
    }
    BarePresenter bare(*p.app);
    const auto step = [&](bool picture) {
        if (!picture) return bare.present();
        p.refresh();
        return true;
    };
    for (auto _ : state) {
        if (!step(!measurePicture)) {
            state.SkipWithError("the swap chain could not be presented");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!step(measurePicture)) {
            state.SkipWithError("the swap chain could not be presented");
            break;
        }
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - start));
    }
}

void BM_VIPictureToPresent(benchmark::State& state) { interleaved(state, true); }
void BM_BareAcquireClearPresent(benchmark::State& state) { interleaved(state, false); }
// Several repetitions (the median is compared).
BENCHMARK(BM_VIPictureToPresent)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(0.5))->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);
BENCHMARK(BM_BareAcquireClearPresent)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(0.5))->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    const int result = bench::run_with_ratios(
        argc, argv, {{"VI picture to present / bare acquire-clear-present", "BM_VIPictureToPresent", "BM_BareAcquireClearPresent"}});
    presenter().app.reset();
    return result;
}
