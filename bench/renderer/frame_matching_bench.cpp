// Matching a game frame against the previous one (2,000 world transforms, 600 draw calls,
// 60,000 vertices of which half moved) against XXH3-64 over the same position and
// texture-coordinate bytes of both frames, timed in the same loop; prints match_over_xxh3 (lower is
// better). And the world-side interpolation of one drawn frame, in milliseconds.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include "framebuffers/frame_interpolation.h"
#include "framebuffers/game_frame.h"
#include "gpu/buffer_uploader.h"
#include "ratio_reporter.h"

namespace {

using namespace Prism;
using Clock = std::chrono::steady_clock;

// World indices are stored in 16 bits as t + 1, so transformCount has to stay below 65,536. With
// 30 vertices for each transform the frame holds 2000 * 30 = 60,000.
constexpr uint32_t transformCount = 2000, drawCallCount = 600, verticesPerTransform = 30;

// Takes the place of a real upload: submit adds up the number of entries and ignores both the
// worker and the data, so it works with the null worker that the benchmark passes along, and no
// buffer copy made here enters the timing.
class NullUploader : public BufferUploader {
public:
    void submit(RenderWorker*, const std::vector<BufferUpload>& uploads) override { entries += uploads.size(); }
    size_t entries = 0;
};

// One game frame in a workload slot: every transform automatic, so that transforms pair
// through the draw calls (the heuristic path), with vertices and texture coordinates
// interpolated. `time` moves half of the transforms and their vertices.
void fillFrame(Workload& w, float time) {
    // The code below relies on what reset leaves at index 0: viewports[0] and the first four clip
    // ratios are read as the source of a second entry. The group and viewport appended here are
    // then referred to by index 1.
    w.reset();
    MatrixGroup g;
    g.id = 0xFFFFFFFFu;
    g.vertices = 1;
    g.texcoords = 1;
    g.position = 1;
    g.rotation = 1;
    w.matrixGroups.push_back(g);
    float4x4 view = float4x4::identity();
    view.m[3][2] = -50.0f;
    float4x4 projection = float4x4::identity();
    // Translations sit in row 3, so points multiply as row vectors and this entry makes w equal to
    // -z. The world origin, moved to z = -50 by the view, gets w = 50.
    projection.m[2][3] = -1.0f;
    projection.m[3][2] = -2.0f;
    projection.m[3][3] = 0.0f;
    w.viewTransforms.push_back(view);
    w.projTransforms.push_back(projection);
    w.viewProjTransforms.push_back(std::bit_cast<float4x4>(asFloat4x4(view) * asFloat4x4(projection)));
    w.viewProjGroupIndices.push_back(1);
    w.viewports.push_back(w.viewports[0]);
    for (int k = 0; k < 4; k++) w.viewportClipRatios.push_back(w.viewportClipRatios[k]);
    w.viewportOrigins.push_back(2048);
    for (uint32_t t = 0; t < transformCount; t++) {
        const bool moves = t % 2 == 0;
        // Even transforms turn with time and odd ones stand still: at time 0.2, transform 2 has
        // the angle 0.002 + 0.2 = 0.202 and transform 3 keeps 0.003.
        const float angle = 0.001f * float(t) + (moves ? time : 0.0f);
        float4x4 m = float4x4::identity();
        m.m[0][0] = std::cos(angle);
        m.m[0][2] = std::sin(angle);
        m.m[2][0] = -std::sin(angle);
        m.m[2][2] = std::cos(angle);
        // Places the transforms on a grid 50 wide and 40 high, so that no two share a resting
        // place: t = 123 gives x = 23, y = 2.
        m.m[3][0] = float(t % 50) + (moves ? time : 0.0f);
        m.m[3][1] = float(t / 50);
        w.worldTransforms.push_back(m);
        w.worldGroupIndices.push_back(1);
        // Has to be read before the vertex loop appends to worldIndices, since it records where
        // this transform's vertices begin.
        w.worldVertexStarts.push_back(static_cast<uint32_t>(w.worldIndices.size()));
        for (uint32_t v = 0; v < verticesPerTransform; v++) {
            const float shift = moves ? time : 0.0f;
            // The z coordinate is t, which gives the vertices of different transforms different
            // bytes even where x and y agree. Positions and their deltas grow by three floats per
            // vertex, texture coordinates and theirs by two, to stay parallel.
            w.positions.insert(w.positions.end(), {float(v) + shift, float(v % 7), float(t)});
            w.positionDeltas.insert(w.positionDeltas.end(), {0.0f, 0.0f, 0.0f});
            w.texcoords.insert(w.texcoords.end(), {0.01f * float(v) + 0.1f * shift, 0.5f});
            w.texcoordDeltas.insert(w.texcoordDeltas.end(), {0.0f, 0.0f});
            w.worldIndices.push_back(static_cast<uint16_t>(t + 1));
        }
    }
    w.addEntry(0x100000, 0, 2, 320, 0x200000);
    FramebufferPair& pair = w.fbPairs[0];
    pair.drawRect = FixedRect(0, 0, 1280, 960);
    // The index 1 is that of the view-projection appended above. The projection has to exist
    // before projections[0] is touched and before draw calls are added.
    pair.addProjection(1, Projection::TypePerspective);
    pair.projections[0].scissor = FixedRect(0, 0, 1280, 960);
    for (uint32_t d = 0; d < drawCallCount; d++) {
        DrawCall call;
        // Splits the transforms into adjoining ranges without gaps, both ends included.
        // Multiplying before the integer division spreads the remainder: draw 0 covers 1 to 3,
        // draw 1 covers 4 to 6, draw 2 covers 7 to 10, and draw 599 ends at 2000.
        const uint32_t first = 1 + d * transformCount / drawCallCount;
        const uint32_t last = (d + 1) * transformCount / drawCallCount;
        call.minWorldMatrix = static_cast<uint16_t>(first);
        call.maxWorldMatrix = static_cast<uint16_t>(last);
        // Triangle count and combine together are unique to a draw and the same in each frame: d =
        // 85 gives 15 triangles and combine 2, and no other draw has that pair.
        call.triangleCount = 10 + d % 40;
        call.combine = d / 40;
        pair.addDrawCall(call);
    }
}

struct Frames {
    std::array<Workload, 4> workloads;
    // The two entries alternate as current and previous, so building a new frame overwrites the
    // one from two steps before.
    GameFrame frames[2];
    NullUploader uploader;

    // Three game frames so that the last match has a matched history.
    Frames() {
        for (uint32_t id = 0; id < 3; id++) {
            fillFrame(workloads[id], 0.1f * float(id));
            GameFrame& current = frames[id % 2];
            current.build(WorkloadSlots(workloads), &id, 1);
            // Frame 0 has no predecessor and is only built. For id 2, frames[0] is rebuilt from
            // workload 2 and matched against frames[1], which still holds workload 1.
            if (id > 0) current.matchPrevious(nullptr, WorkloadSlots(workloads), frames[(id + 1) % 2], uploader);
        }
    }
    // These two accessors hold for exactly three constructed frames, the last being id 2 in
    // frames[2 % 2]. An even number of frames would swap them.
    GameFrame& current() { return frames[0]; }
    GameFrame& previous() { return frames[1]; }
};

void BM_MatchPrevious(benchmark::State& bench) {
    Frames f;
    // The anchor hashes what the matching compares: both frames' positions and texture
    // coordinates.
    const Workload& c = f.workloads[2];
    const Workload& p = f.workloads[1];
    // The library's own time covers matching and hashing together, so the two parts are summed
    // apart and reported as counters.
    Clock::duration matchTime{}, hashTime{};
    size_t matched = 0;
    for (auto _ : bench) {
        auto t0 = Clock::now();
        f.current().matchPrevious(nullptr, WorkloadSlots(f.workloads), f.previous(), f.uploader);
        auto t1 = Clock::now();
        uint64_t h = XXH3_64bits(c.positions.data(), c.positions.size() * sizeof(float));
        // Combining the hashes by XOR lets a single DoNotOptimize keep all four calls alive.
        h ^= XXH3_64bits(c.texcoords.data(), c.texcoords.size() * sizeof(float));
        h ^= XXH3_64bits(p.positions.data(), p.positions.size() * sizeof(float));
        h ^= XXH3_64bits(p.texcoords.data(), p.texcoords.size() * sizeof(float));
        benchmark::DoNotOptimize(h);
        auto t2 = Clock::now();
        matchTime += t1 - t0;
        hashTime += t2 - t1;
    }
    for (const TransformMatch& m : f.current().workloadInterpolations[2].worldStates) matched += m.matched;
    // A match that left transforms unpaired would do less work and look fast, so it is reported as
    // an error instead of a result.
    if (matched != transformCount) bench.SkipWithError("transforms left unpaired");
    const double matchSeconds = std::chrono::duration<double>(matchTime).count();
    const double hashSeconds = std::chrono::duration<double>(hashTime).count();
    bench.counters["match_us"] = matchSeconds / double(bench.iterations()) * 1e6;
    bench.counters["match_ms"] = matchSeconds / double(bench.iterations()) * 1e3;
    bench.counters["xxh3_us"] = hashSeconds / double(bench.iterations()) * 1e6;
    // Both totals cover the same iterations, so the count cancels out.
    bench.counters["match_over_xxh3"] = matchSeconds / hashSeconds;
}
BENCHMARK(BM_MatchPrevious)->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));

void BM_InterpolateWorldTransforms(benchmark::State& bench) {
    Frames f;
    const InterpolationContext context{nullptr, WorkloadSlots(f.workloads), f.current(), &f.previous(), 0.5f, 0.25f, 1.0f};
    Clock::duration time{};
    for (auto _ : bench) {
        auto t0 = Clock::now();
        interpolateWorldTransforms(context);
        benchmark::DoNotOptimize(f.workloads[2].interpWorldTransforms.data());
        time += Clock::now() - t0;
    }
    // Entry 1 is the first transform that fillFrame appends. Without a decomposition the measured
    // time would not be that of the intended path.
    if (!f.current().workloadInterpolations[2].worldStates[1].state.decomposed) bench.SkipWithError("no decomposition");
    bench.counters["ms_per_frame"] = std::chrono::duration<double>(time).count() / double(bench.iterations()) * 1e3;
}
BENCHMARK(BM_InterpolateWorldTransforms)->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));

}  // namespace

int main(int argc, char** argv) {
    // The benchmark and counter names repeat the strings used above and have to be changed
    // together with them.
    return bench::run_with_figures(argc, argv, {},
                                   {{"frame matching, 2,000 transforms and 600 draw calls", "BM_MatchPrevious", 0.4, "match_ms"},
                                    {"world interpolation of one drawn frame", "BM_InterpolateWorldTransforms", 0, "ms_per_frame"}},
                                   {{"frame matching / XXH3 of the vertex bytes", "BM_MatchPrevious", "match_over_xxh3"}});
}
