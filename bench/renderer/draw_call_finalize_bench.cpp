// Finalizing a frame of 2,000 draw calls (tile set-up, flags, shader descriptions, render
// parameters and materials with an empty preset library) against a memcpy of the same
// DrawCall records in the same run. Prints finalize_over_memcpy (lower is better).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "framebuffers/workload.h"
#include "gbi/draw_call_tiles.h"
#include "gbi/renderer_state.h"
#include "ratio_reporter.h"

namespace {

using namespace Prism;
using Clock = std::chrono::steady_clock;

constexpr uint32_t drawCalls = 2000;
constexpr uint32_t memorySize = 1u << 20;

// The state keeps pointers into this object (the memory, mi and the workload) and the submission
// callback captures this, so a Frame must stay where it was built. Members are initialised in
// declaration order, which is why memory and mi stand before state.
struct Frame {
    std::vector<uint8_t> memory = std::vector<uint8_t>(memorySize);
    uint32_t mi = 0;
    RendererState state{memory.data(), &mi, [](RendererState*) {}, memorySize};
    Workload workload;
    uint32_t submitted = 0;

    Frame() {
        state.setCurrentWorkload(&workload);
        state.shaderSubmission = [this](const ShaderDescription&) { submitted++; };
        // Eight tiles of 32 x 32 texels: mask 5 wraps at 2^5 = 32, and the last texel, 31, is
        // written in quarter texels as 124. Their TMEM starts are 64 apart, from 0 to 448.
        for (uint8_t t = 0; t < 8; t++) {
            TileDescriptor& tile = state.rdp->tiles[t];
            tile.siz = 2;
            tile.line = 8;
            tile.tmem = static_cast<uint16_t>(t * 64);
            tile.masks = 5;
            tile.maskt = 5;
            tile.lrs = 31 * 4;
            tile.lrt = 31 * 4;
        }
    }

    // The pending draw calls of one frame, each with its tiles set up, in one projection.
    void build() {
        workload.reset();
        workload.addEntry(0x100000, 0, 2, 320, 0x80000);
        FramebufferPair& pair = workload.fbPairs[0];
        pair.addProjection(0, 1);
        for (uint32_t i = 0; i < drawCalls; i++) {
            // A reference to the state's pending call, not a fresh one: fields not set below carry
            // over from one iteration to the next. Tile set-up works on this pending call, so it
            // has to run before the call is added to the pair.
            DrawCall& call = state.drawCall;
            // Odd and even calls alternate combiner and other mode, so neighbours never share
            // both. Call 5, for example, takes the odd pair, tile 5 and 1 + (5 & 3) = 2 triangles.
            call.combine = (i & 1) ? 0x00FC1E04ull | (uint64_t{0xFFFFF3F8} << 32) : (uint64_t{2} << 15) | 1;
            call.otherMode = (uint64_t{i & 1} << 52) | 0x00404030u | (1u << 14);
            call.textureTile = static_cast<uint8_t>(i & 7);
            call.textureOn = 1;
            call.triangleCount = 1 + (i & 3);
            state.setupDrawCallTiles();
            pair.addDrawCall(call);
        }
    }
};

void BM_FinalizeDrawCalls(benchmark::State& bench) {
    Frame frame;
    std::vector<DrawCall> copies(drawCalls);
    Clock::duration finalizeTime{}, copyTime{};
    for (auto _ : bench) {
        // Building stays outside the two clocked spans, but inside the benchmark loop, so the
        // library's own time column includes it and only the counters isolate finalizing.
        frame.build();
        frame.workload.messages.clear();
        auto t0 = Clock::now();
        validateDrawCallTiles(frame.workload, false);
        frame.state.finalizeDrawCalls();
        frame.state.finalizeMaterials();
        auto t1 = Clock::now();
        const Projection& projection = frame.workload.fbPairs[0].projections[0];
        for (uint32_t i = 0; i < drawCalls; i++) {
            std::memcpy(static_cast<void*>(&copies[i]), &projection.drawCalls[i], sizeof(DrawCall));
        }
        benchmark::DoNotOptimize(copies.data());
        auto t2 = Clock::now();
        finalizeTime += t1 - t0;
        copyTime += t2 - t1;
    }
    // Tests the last frame built: one shader description per draw call, or the ratio would
    // describe less work than the copy does.
    if (frame.workload.shaderDescriptions.size() != drawCalls) bench.SkipWithError("draw calls missing");
    const double finalizeSeconds = std::chrono::duration<double>(finalizeTime).count();
    const double copySeconds = std::chrono::duration<double>(copyTime).count();
    bench.counters["finalize_us"] = finalizeSeconds / double(bench.iterations()) * 1e6;
    bench.counters["memcpy_us"] = copySeconds / double(bench.iterations()) * 1e6;
    bench.counters["finalize_over_memcpy"] = finalizeSeconds / copySeconds;
}
BENCHMARK(BM_FinalizeDrawCalls)->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_figures(argc, argv, {}, {},
                                   {{"draw-call finalize / memcpy of the draw calls", "BM_FinalizeDrawCalls", "finalize_over_memcpy"}});
}
