// The debugger's draw-call picker over a frame of 20,000 triangles (100 perspective calls of
// 200 triangles, indexed through the frame's face indices) against a plain barycentric loop
// over host arrays of the same corners, one hit per call, in the same run; prints
// picker_over_plain_loop (lower is better).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <random>
#include <vector>

#include "framebuffers/workload.h"
#include "inspector/debugger.h"
#include "ratio_reporter.h"

namespace {

using namespace Prism;

constexpr uint32_t kCalls = 100, kTrianglesPerCall = 200;

struct PickerFrame {
    PickerFrame() {
        std::mt19937 rng(109);
        // Anchors lie in 0 to 320 and legs are at least 2 long, so no triangle is degenerate and
        // the plain loop's divisor stays away from zero.
        std::uniform_real_distribution<float> at(0.0f, 320.0f), size(2.0f, 24.0f), depth(0.0f, 1.0f);
        w.fbPairs.resize(1);
        w.fbPairCount = 1;
        FramebufferPair& pair = w.fbPairs[0];
        pair.projections.resize(1);
        pair.projectionCount = 1;
        Projection& projection = pair.projections[0];
        projection.type = Projection::TypePerspective;
        projection.drawCalls.resize(kCalls);
        projection.drawCallCount = kCalls;
        for (uint32_t c = 0; c < kCalls; c++) {
            DrawCall& call = projection.drawCalls[c];
            // Taken before the call's corners are appended, so call c starts at index 600 * c.
            // Corners are not shared, so each index equals its own position in the list.
            call.indexStart3D = uint32_t(w.faceIndices.size());
            call.triangleCount = kTrianglesPerCall;
            for (uint32_t t = 0; t < kTrianglesPerCall; t++) {
                // One depth serves all three corners, so every triangle is flat in z. The fixed
                // seed and this drawing order make the frame the same in each run.
                const float x = at(rng), y = at(rng), s = size(rng), z = depth(rng);
                const float corners[3][2] = {{x, y}, {x + s, y}, {x, y + s}};
                for (const auto& k : corners) {
                    w.faceIndices.push_back(uint32_t(w.screenPositions.size()));
                    w.screenPositions.push_back({k[0], k[1], z, 1.0f});
                    // The host arrays receive the corners in the same order as the workload, which
                    // lets the plain loop find them by arithmetic alone.
                    xs.push_back(k[0]);
                    ys.push_back(k[1]);
                    zs.push_back(z);
                }
            }
        }
        w.drawCallCount = kCalls;
        // Sets up an ImGui frame without a window: a display size and a built font atlas come
        // before NewFrame, the returned pixels are not used, and the null file name keeps ImGui
        // from writing its settings to disk.
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(640.0f, 480.0f);
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::NewFrame();
    }
    Workload w;
    std::vector<float> xs, ys, zs;
    ImGuiContext* context = nullptr;
};

// Built on first use and then shared, so both benchmarks search the same triangles and
// construction falls before their timed loops.
PickerFrame& frame() {
    static PickerFrame f;
    return f;
}

const float kPoints[4][2] = {{160.0f, 160.0f}, {40.5f, 300.25f}, {300.0f, 20.0f}, {100.0f, 100.0f}};

void BM_PickDrawCalls(benchmark::State& state) {
    PickerFrame& f = frame();
    DebuggerState debugger;
    size_t i = 0, total = 0;
    for (auto _ : state) {
        pickDrawCalls(debugger, f.w, kPoints[i & 3][0], kPoints[i & 3][1]);
        total += debugger.pickedCalls.size();
        i++;
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_PickDrawCalls);

void BM_PlainBarycentricLoop(benchmark::State& state) {
    PickerFrame& f = frame();
    size_t i = 0, total = 0;
    std::vector<float> hits;
    for (auto _ : state) {
        const float px = kPoints[i & 3][0], py = kPoints[i & 3][1];
        hits.clear();
        for (uint32_t c = 0; c < kCalls; c++) {
            for (uint32_t t = 0; t < kTrianglesPerCall; t++) {
                // First corner of triangle t of call c: c = 2, t = 5 gives (400 + 5) * 3 = 1215.
                const size_t v = (size_t(c) * kTrianglesPerCall + t) * 3;
                const float ax = f.xs[v], ay = f.ys[v], bx = f.xs[v + 1], by = f.ys[v + 1], cx = f.xs[v + 2], cy = f.ys[v + 2];
                // d is twice the signed area; u and w are the weights of the second and third
                // corners. Dividing by d makes the test independent of winding. With corners
                // (10,10), (30,10), (10,30) and point (15,20), d = 400, u = 0.25 and w = 0.5,
                // which is inside as 0.75 <= 1.
                const float d = (cx - bx) * ay - cx * by + (by - cy) * ax + bx * cy;
                const float u = (cx * ay - cy * ax + (cy - ay) * px + (ax - cx) * py) / d;
                const float w = (by * ax - bx * ay + (ay - by) * px + (bx - ax) * py) / d;
                const float z = f.zs[v] + u * (f.zs[v + 1] - f.zs[v]) + w * (f.zs[v + 2] - f.zs[v]);
                if (u >= 0.0f && w >= 0.0f && u + w <= 1.0f && z >= 0.0f && z <= 1.0f) {
                    hits.push_back(z);
                    // Leaves only the triangle loop: the search goes on with the next call, so a
                    // point yields at most 100 hits.
                    break;
                }
            }
        }
        total += hits.size();
        i++;
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_PlainBarycentricLoop);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"picker_over_plain_loop", "BM_PickDrawCalls", "BM_PlainBarycentricLoop"}});
}
