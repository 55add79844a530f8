// Vertex loads against a plain loop that does the same four-wide transform and viewport
// mapping and appends the same bytes per vertex with memcpy; and one draw-call flush against
// a memcpy of the DrawCall record. Each benchmark times both in the same run and prints
// load_over_plain or flush_over_memcpy (lower is better).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "console_words.h"
#include "framebuffers/workload.h"
#include "gbi/renderer_state.h"
#include "ratio_reporter.h"

namespace {

using namespace Prism;
using Clock = std::chrono::steady_clock;

// Scene fills a memory image with console-format matrices, lights and vertices and wires a
// RendererState to it, and its loadAll replays one frame through the RSP into the workload.
// plainLoads reads the same vertices into arrays sized in advance, with the matrix product the RSP
// holds after a first loadAll, so that call has to come before the product is read. Both
// benchmarks run the measured path and its plain counterpart back to back in one iteration and sum
// their times separately, so a change in machine speed hits both sides. The figures are counters
// that main picks up by name.
constexpr uint32_t vertexCount = 10'000, loadSize = 32, matrixEvery = 500;
// The vertices take 16 bytes each, so they end at 0x10000 + 160,000 = 225,536, well inside the 1
// MiB image and clear of the matrices and lights below them. A larger vertexCount must still fit
// under memorySize.
constexpr uint32_t modelviewAt = 0x1000, projectionAt = 0x1100, lightsAt = 0x1200, verticesAt = 0x10000;
constexpr uint32_t memorySize = 1u << 20;
constexpr uint8_t mtxLoad = 0x02, mtxProjection = 0x04;

using benchconsole::fixedMatrix;
using benchconsole::half;

// The bytes one vertex appends: positions, deltas, texture coordinates and their deltas,
// colour, five indices, the light count, transformed and screen positions.
struct PlainArrays {
    std::vector<float> positions, positionDeltas, texcoords, texcoordDeltas;
    std::vector<uint8_t> colors, lightCounts;
    std::vector<uint16_t> indices[5];
    std::vector<float4> transformed, screen;

    // Uses resize rather than reserve because plainLoads writes by index with memcpy and never
    // grows the arrays.
    void reserve(size_t n) {
        positions.resize(3 * n);
        positionDeltas.resize(3 * n);
        texcoords.resize(2 * n);
        texcoordDeltas.resize(2 * n);
        colors.resize(4 * n);
        lightCounts.resize(n);
        for (auto& i : indices) i.resize(n);
        transformed.resize(n);
        screen.resize(n);
    }
};

// Reads the same console vertices, transforms them four-wide with the same matrix and
// viewport, and stores the same bytes per vertex.
void plainLoads(const uint8_t* memory, const Float4x4& mvp, PlainArrays& out) {
    // Maps x and y from -1..1 to a 320 x 240 screen with y pointing down, and depth from -1..1 to
    // 0..1.
    const Float4 scale(160.0f, -120.0f, 0.5f, 0.0f), translate(160.0f, 120.0f, 0.5f, 0.0f);
    const float zeros[3] = {};
    for (uint32_t n = 0; n < vertexCount; n++) {
        const uint8_t* v = memory + verticesAt + 16 * n;
        // The image holds each 32-bit word with its bytes reversed, so the two halfwords of a word
        // trade places: x, at console offset 0, is read at 2, and s, at console offset 8, is read
        // at 10.
        int16_t x, y, z, s, t;
        std::memcpy(&x, v + 2, 2);
        std::memcpy(&y, v + 0, 2);
        std::memcpy(&z, v + 6, 2);
        std::memcpy(&s, v + 10, 2);
        std::memcpy(&t, v + 8, 2);
        const float p[3] = {float(x), float(y), float(z)};
        std::memcpy(&out.positions[3 * n], p, 12);
        std::memcpy(&out.positionDeltas[3 * n], zeros, 12);
        // The divisor is 65536 * 32, so s = 2016 gives just under 63. The integer product cannot
        // overflow: the largest magnitude, 32768 * 65535, still fits in 32 bits.
        const float tc[2] = {float(s * 0xFFFF / 2097152.0), float(t * 0xFFFF / 2097152.0)};
        std::memcpy(&out.texcoords[2 * n], tc, 8);
        std::memcpy(&out.texcoordDeltas[2 * n], zeros, 8);
        std::memcpy(&out.colors[4 * n], v + 12, 4);
        // Runs from 0 to 19, one value per 500 vertices. loadAll changes its matrix only between
        // loads, so its boundaries fall slightly later; the amount written per vertex is what has
        // to match.
        const uint16_t index = static_cast<uint16_t>(n / matrixEvery);
        for (auto& i : out.indices) std::memcpy(&i[n], &index, 2);
        out.lightCounts[n] = 3;
        // Vertex 0 is (-100, -75, 0). The modelview moves z to -100, so clip space is (-100, -75,
        // 98, 100), and the divide and viewport give (0, 210, 0.99).
        const Float4 q = Float4(p[0], p[1], p[2], 1.0f) * mvp;
        std::memcpy(static_cast<void*>(&out.transformed[n]), &q, 16);
        Float4 screen = (q / q.w) * scale + translate;
        screen.w = 0.0f;
        std::memcpy(static_cast<void*>(&out.screen[n]), &screen, 16);
    }
}

struct Scene {
    // The members initialise in this order, and state takes the addresses of memory and mi, so
    // both must stay declared before it.
    std::vector<uint8_t> memory = std::vector<uint8_t>(memorySize);
    uint32_t mi = 0;
    RendererState state{memory.data(), &mi, [](RendererState*) {}, memorySize};
    Workload workload;

    Scene() {
        state.setCurrentWorkload(&workload);
        RSP& rsp = *state.rsp;
        // These bits have to agree with the flags loadAll passes to loadMatrix. Neither of its
        // loads sets the push bit.
        rsp.matrixProjectionBit = mtxProjection;
        rsp.matrixLoadBit = mtxLoad;
        rsp.matrixPushBit = 0x01;
        rsp.cullBothMask = 0x600;
        fixedMatrix(memory.data(), modelviewAt, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -100, 1});
        fixedMatrix(memory.data(), projectionAt, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0});
        // z stays within 0..49, so after the -100 translation w lies between 51 and 100 and the
        // perspective divide never meets zero. The t coordinate at offset 10 is not written and
        // stays 0.
        for (uint32_t i = 0; i < vertexCount; i++) {
            const uint32_t at = verticesAt + 16 * i;
            half(memory.data(), at, static_cast<int16_t>(i % 200 - 100));
            half(memory.data(), at + 2, static_cast<int16_t>(i % 150 - 75));
            half(memory.data(), at + 4, static_cast<int16_t>(i % 50));
            half(memory.data(), at + 8, static_cast<int16_t>(i % 64 * 32));
            // The ^ 3 turns a console byte address into its place in the word-reversed image: the
            // first colour byte, at offset 12, lands at 15.
            for (uint32_t k = 0; k < 4; k++) memory[(at + 12 + k) ^ 3u] = static_cast<uint8_t>(i + k);
        }
        for (uint32_t l = 0; l < 3; l++) {
            memory[(lightsAt + 16 * l) ^ 3u] = 0xFF;
            memory[(lightsAt + 16 * l + 9) ^ 3u] = 127;
        }
    }

    // One frame's vertex stream: loads of 32, a modelview change every 500 vertices, lit.
    void loadAll() {
        workload.reset();
        RSP& rsp = *state.rsp;
        rsp.reset();
        rsp.loadMatrix(projectionAt, mtxProjection | mtxLoad);
        for (uint8_t l = 0; l < 3; l++) rsp.setLight(l, lightsAt + 16 * l);
        rsp.setNumLights(2);
        rsp.setGeometryMode(RSP::geometryLighting);
        rsp.setTexture(0, 0, 1, 0xFFFF, 0xFFFF);
        uint32_t nextChange = 0;
        for (uint32_t first = 0; first < vertexCount; first += loadSize) {
            // A change waits for the next load boundary: those due at 500 and 1000 happen at
            // vertices 512 and 1024. nextChange advances by a fixed 500 rather than from first, so
            // the delay does not build up and a frame has 20 changes.
            if (first >= nextChange) {
                rsp.loadMatrix(modelviewAt, mtxLoad);
                nextChange += matrixEvery;
            }
            // 10,000 is 312 loads of 32 plus 16, so the last load is a short one. Each load writes
            // from slot 0 again.
            const uint32_t count = std::min(loadSize, vertexCount - first);
            rsp.loadVertices(verticesAt + 16 * first, count, 0);
        }
    }
};

void BM_VertexLoads(benchmark::State& bench) {
    Scene scene;
    PlainArrays plain;
    plain.reserve(vertexCount);
    scene.loadAll();  // grows the workload's arrays once, as a running renderer keeps them
    // One product serves the whole plain loop because each modelview change reloads the same
    // matrix.
    const Float4x4 mvp = scene.state.rsp->modelViewProj;

    Clock::duration loadTime{}, plainTime{};
    for (auto _ : bench) {
        auto t0 = Clock::now();
        scene.loadAll();
        benchmark::DoNotOptimize(scene.workload.screenPositions.data());
        auto t1 = Clock::now();
        plainLoads(scene.memory.data(), mvp, plain);
        benchmark::DoNotOptimize(plain.screen.data());
        auto t2 = Clock::now();
        loadTime += t1 - t0;
        plainTime += t2 - t1;
    }
    // loadAll resets the workload, so the array must hold exactly one frame however many
    // iterations ran.
    if (scene.workload.worldIndices.size() != vertexCount) bench.SkipWithError("vertices missing");
    const double loadSeconds = std::chrono::duration<double>(loadTime).count();
    const double plainSeconds = std::chrono::duration<double>(plainTime).count();
    bench.counters["load_Mvertices_per_s"] = double(vertexCount) * bench.iterations() / loadSeconds / 1e6;
    bench.counters["plain_Mvertices_per_s"] = double(vertexCount) * bench.iterations() / plainSeconds / 1e6;
    bench.counters["load_over_plain"] = loadSeconds / plainSeconds;
}
BENCHMARK(BM_VertexLoads)->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));

void BM_DrawCallFlush(benchmark::State& bench) {
    constexpr uint32_t flushes = 1000;
    Scene scene;
    Workload& w = scene.workload;
    std::vector<DrawCall> copies(flushes);
    Clock::duration flushTime{}, copyTime{};
    for (auto _ : bench) {
        // The pair is emptied and given its projection again before the clock starts, so the draw
        // calls do not pile up over iterations and the final count can be checked against flushes.
        w.fbPairs[0].reset();
        w.fbPairs[0].addProjection(1, Projection::TypePerspective);
        auto t0 = Clock::now();
        for (uint32_t i = 0; i < flushes; i++) {
            // Cycles the count through 1 to 8, never 0. The copy loop makes the same store, so it
            // weighs equally on both sides.
            scene.state.drawCall.triangleCount = 1 + (i & 7);
            scene.state.flush();
        }
        auto t1 = Clock::now();
        for (uint32_t i = 0; i < flushes; i++) {
            scene.state.drawCall.triangleCount = 1 + (i & 7);
            std::memcpy(&copies[i], &scene.state.drawCall, sizeof(DrawCall));
        }
        benchmark::DoNotOptimize(copies.data());
        auto t2 = Clock::now();
        flushTime += t1 - t0;
        copyTime += t2 - t1;
    }
    if (w.fbPairs[0].drawCallCount != flushes) bench.SkipWithError("flushes missing");
    const double flushSeconds = std::chrono::duration<double>(flushTime).count();
    const double copySeconds = std::chrono::duration<double>(copyTime).count();
    // Total time over total flushes: 2 ms over 100 iterations is 100,000 flushes, or 20 ns each.
    bench.counters["flush_ns"] = flushSeconds / (double(flushes) * bench.iterations()) * 1e9;
    bench.counters["memcpy_ns"] = copySeconds / (double(flushes) * bench.iterations()) * 1e9;
    bench.counters["flush_over_memcpy"] = flushSeconds / copySeconds;
}
BENCHMARK(BM_DrawCallFlush)->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));

}  // namespace

int main(int argc, char** argv) {
    // The benchmark and counter names here must match the function names and the keys set in
    // bench.counters.
    return bench::run_with_figures(argc, argv, {}, {},
                                   {{"vertex loads / a plain transform loop", "BM_VertexLoads", "load_over_plain"},
                                    {"draw-call flush / memcpy of its record", "BM_DrawCallFlush", "flush_over_memcpy"}});
}
