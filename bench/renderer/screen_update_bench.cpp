// An unchanged screen: the screen update of a visible 320 x 240 16-bit picture whose registers
// and bytes did not change (it copies and hashes the picture, and queues nothing), against
// memcpy of the picture plus XXH3_64bits of the copy as the anchor.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstring>
#include <vector>

#include "gbi/renderer_state.h"
#include "queues/present_queue.h"
#include "ratio_reporter.h"
#include "vi_picture.h"

namespace {

using namespace Prism;

constexpr uint32_t kPicture = 0x100000;
constexpr uint32_t kBytes = 320 * 240 * 2;

VI pictureVI() { return kit::lowResolutionVI(kPicture); }

void noInterrupts(RendererState*) {}

void BM_UnchangedScreenUpdate(benchmark::State& state) {
    std::vector<uint8_t> memory(4u << 20);
    for (size_t i = 0; i < memory.size(); i++) memory[i] = uint8_t(i * 31);
    uint32_t mi = 0;
    RendererState renderer(memory.data(), &mi, &noInterrupts, uint32_t(memory.size()));
    EnhancementConfiguration enhancement;
    PresentQueue queue;
    queue.setup(PresentQueue::External{});
    renderer.ext.presentQueue = &queue;
    renderer.ext.enhancementConfig = &enhancement;
    const VI vi = pictureVI();
    renderer.updateScreen(vi, false);   // the first update queues the picture
    queue.waitForPresented(renderer.presentCounter);
    for (auto _ : state) renderer.updateScreen(vi, false);
    if (renderer.presentCounter != 1) state.SkipWithError("an unchanged screen queued a present");
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_UnchangedScreenUpdate);

void BM_MemcpyAndXXH3(benchmark::State& state) {
    std::vector<uint8_t> memory(4u << 20);
    for (size_t i = 0; i < memory.size(); i++) memory[i] = uint8_t(i * 31);
    std::vector<uint8_t> copy(kBytes);
    for (auto _ : state) {
        std::memcpy(copy.data(), memory.data() + kPicture, kBytes);
        benchmark::DoNotOptimize(XXH3_64bits(copy.data(), copy.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_MemcpyAndXXH3);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"unchanged screen / memcpy + XXH3", "BM_UnchangedScreenUpdate", "BM_MemcpyAndXXH3"}});
}
