// A synthetic F3DEX2 frame (10,000 vertices in loads of 32, 20,000 triangles, 500 state
// changes, 500 Load Tiles of 4 KiB, full sync; the workload is not handed anywhere) walked by
// the interpreter, against a plain loop in the same run that only decodes the same words
// (opcode and fields). And one 4 KiB TMEM replay against a 4 KiB memcpy. Each benchmark
// prints its ratio (lower is better) and the absolute figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "command_set.h"
#include "console_words.h"
#include "framebuffers/workload.h"
#include "gbi/command_handlers.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"
#include "ratio_reporter.h"

namespace {

using namespace Prism;
using Clock = std::chrono::steady_clock;

constexpr uint32_t memorySize = 2u << 20;
constexpr uint32_t vertexCount = 10'000, stateChanges = 500, tileLoads = 500;
// The regions must not overlap: vertices take 160,000 bytes and end at 0x47100, below the
// textures, whose eight 4 KiB images end at 0x88000, below the list.
constexpr uint32_t listAt = 0x100000, assetsAt = 0x10000, verticesAt = 0x20000, texturesAt = 0x80000;

using benchconsole::fixedMatrix;
using benchconsole::half;

// What the last frame handed over at its full sync held: the end of the frame empties the
// workload for the next one, so it is counted as it leaves.
struct HandedOver {
    size_t faceIndices = 0, loadOperations = 0;
} handedOver;

// The state, interpreter and command set are tied together by address, so a Frame must not be
// copied or moved once built. The constructor writes the assets and the list once; walk() can then
// replay them any number of times.
struct Frame {
    std::vector<uint8_t> memory = std::vector<uint8_t>(memorySize);
    uint32_t mi = 0;
    RendererState state{memory.data(), &mi, [](RendererState*) {}, memorySize};
    Interpreter interpreter;
    Workload workload;
    GBI gbi;
    std::vector<uint32_t> list;
    uint32_t triangles = 0;

    Frame() {
        benchconsole::installCommandSet(interpreter, state, gbi, GBIKindF3DEX2);
        state.setCurrentWorkload(&workload);
        // Runs at the full sync inside a walk, the last moment at which the workload's arrays
        // still have their contents.
        state.workloadHandOver = [](RendererState*, Workload& w) {
            handedOver = {w.faceIndices.size(), w.loadOperations.size()};
        };

        uint8_t* m = memory.data();
        // The modelview moves vertices 100 units down the negative z axis. The projection after it
        // gives w = -z and z' = -z - 2, so a vertex at z = 0 ends with w = 100 and z' = 98.
        fixedMatrix(m, assetsAt, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -100, 1});
        fixedMatrix(m, assetsAt + 0x40, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0});
        // Viewport scale and centre are in quarter pixels: 640 / 4 = 160 and 480 / 4 = 120, which
        // covers 320 x 240.
        const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; i++) half(m, assetsAt + 0x80 + 2 * i, viewport[i]);
        for (uint32_t i = 0; i < vertexCount; i++) {
            // Each vertex is 16 bytes: position at 0, texture coordinates at 8, colour at 12. The
            // halfwords skipped here stay zero from the vector's initialisation.
            const uint32_t at = verticesAt + 16 * i;
            half(m, at, static_cast<int16_t>(i % 200 - 100));
            half(m, at + 2, static_cast<int16_t>(i % 150 - 75));
            half(m, at + 4, static_cast<int16_t>(i % 50));
            half(m, at + 8, static_cast<int16_t>(i % 64 * 32));
            // Single bytes need ^ 3 to land in host-word order, where halfwords need ^ 2: byte 0
            // of a word is stored at offset 3.
            for (uint32_t k = 0; k < 4; k++) m[(at + 12 + k) ^ 3u] = static_cast<uint8_t>(i + k);
        }
        for (uint32_t i = 0; i < 8 * 4096; i++) m[(texturesAt + i) ^ 3u] = static_cast<uint8_t>(i * 7);

        auto add = [this](uint32_t w0, uint32_t w1) {
            list.push_back(w0);
            list.push_back(w1);
        };
        // Has to precede the commands that use segment 6: with its base at assetsAt, 0x06000040
        // resolves to 0x10040, where the projection matrix was written.
        add(0xDB060018, assetsAt);    // segment 6
        add(0xFF10013F, 0x00180000);  // colour image
        add(0xFE000000, 0x00140000);  // depth image
        // The lower right corner is in quarter pixels: 0x500 / 4 = 320 and 0x3C0 / 4 = 240.
        add(0xED000000, 0x005003C0);  // scissor
        add(0xDA380007, 0x06000040);  // projection
        add(0xDC080008, 0x06000080);  // viewport
        add(0xD7000002, 0xFFFFFFFF);  // texture on
        // Rounded up: 10,000 vertices make 313 loads, the last holding the remaining 16.
        const uint32_t loads = (vertexCount + 31) / 32;
        uint32_t changes = 0, tiles = 0;
        for (uint32_t load = 0; load < loads; load++) {
            if (load % 16 == 0) add(0xDA380003, 0x06000000);  // modelview
            const uint32_t count = std::min(32u, vertexCount - 32 * load);
            // Loads start at slot 0, so the count and the end slot are the same number, placed at
            // bits 12 and 1. A full load advances the address by 32 * 16 = 512 bytes.
            add(0x01000000 | count << 12 | count << 1, 0x06000000 + (verticesAt - assetsAt) + 512 * load);
            for (uint32_t t = 0; t < count; t++) {
                // 64 triangles over the 32 slots: two per two-triangle command.
                const uint32_t a = t, b = (t + 1) % count, c = (t + 2) % count;
                // Slots sit in 7-bit fields at bits 17, 9 and 1 of each word. The second triangle
                // is the first with its corners rotated, which keeps the winding.
                add(0x06000000 | a << 17 | b << 9 | c << 1, b << 17 | c << 9 | a << 1);
                triangles += 2;
                // The count grows by two, so it meets every multiple of 40: 20,000 / 40 gives
                // exactly the 500 changes. The increment makes each colour different from the one
                // before.
                if (triangles % 40 == 0 && changes < stateChanges) {
                    add(0xFB000000, 0x10203000 + changes++);  // environment colour
                }
                // Falls halfway between two colour changes, at 20, 60, 100 and so on, again 500
                // times. The check after the benchmark relies on this count.
                if (triangles % 40 == 20 && tiles < tileLoads) {
                    // 16-bit 32 x 64 texels: 4 KiB.
                    add(0xFD100000 | 31, texturesAt + 4096 * (tiles % 8));
                    add(0xF5100000 | 8u << 9, 0x00000000);
                    // Corners are in quarter texels: 0x7C = 31 * 4 and 0xFC = 63 * 4, so 32 * 64
                    // texels of 2 bytes.
                    add(0xF4000000, 0x0007C0FC);
                    tiles++;
                }
            }
        }
        // The full sync hands the workload over, so it must come before the command that ends the
        // list.
        add(0xE9000000, 0);
        add(0xDF000000, 0);
        // Commands are already host words, so they are copied without the address swizzle used for
        // halfwords and bytes.
        std::memcpy(m + listAt, list.data(), list.size() * 4);
    }

    // Resets the microcode state before each walk. The list is passed twice, as a console address
    // and as the host pointer to the same word, and the two must agree.
    void walk() {
        taskStartWith<F3DEX2::reset>(&state);
        interpreter.processDisplayLists(listAt, reinterpret_cast<DisplayListCursor>(memory.data() + listAt));
    }
};

// Reads every command and extracts its opcode and fields, without acting on them.
uint64_t decodeOnly(const uint32_t* words, size_t count) {
    uint64_t sink = 0;
    // Steps by command, two words at a time; an unpaired last word would be skipped. Summing the
    // fields into the result keeps the compiler from dropping the extractions.
    for (size_t i = 0; i + 1 < count; i += 2) {
        const uint32_t w0 = words[i], w1 = words[i + 1];
        switch (w0 >> 24) {
        case 0x01: sink += extractBits(w0, 12, 8) + extractBits(w0, 1, 7) + w1; break;
        case 0x06:
            sink += extractBits(w0, 17, 7) + extractBits(w0, 9, 7) + extractBits(w0, 1, 7) + extractBits(w1, 17, 7) +
                    extractBits(w1, 9, 7) + extractBits(w1, 1, 7);
            break;
        case 0xDA: sink += extractBits(w0, 0, 8) + w1; break;
        case 0xDB: sink += extractBits(w0, 16, 8) + extractBits(w0, 0, 16) + w1; break;
        case 0xDC: sink += extractBits(w0, 0, 8) + extractBits(w0, 8, 8) + w1; break;
        case 0xF4:
            sink += extractBits(w1, 24, 3) + extractBits(w0, 12, 12) + extractBits(w0, 0, 12) + extractBits(w1, 12, 12) +
                    extractBits(w1, 0, 12);
            break;
        case 0xF5:
            sink += extractBits(w0, 21, 3) + extractBits(w0, 19, 2) + extractBits(w0, 9, 9) + extractBits(w0, 0, 9) +
                    extractBits(w1, 24, 3) + extractBits(w1, 0, 24);
            break;
        case 0xFD:
        case 0xFF: sink += extractBits(w0, 21, 3) + extractBits(w0, 19, 2) + extractBits(w0, 0, 12) + w1; break;
        case 0xDF: return sink;
        default: sink += w0 ^ w1; break;
        }
    }
    return sink;
}

void BM_F3DEX2Frame(benchmark::State& bench) {
    Frame frame;
    frame.walk();  // grows the workload's arrays once, as a running renderer keeps them
    Clock::duration walkTime{}, plainTime{};
    for (auto _ : bench) {
        auto t0 = Clock::now();
        frame.walk();
        benchmark::DoNotOptimize(frame.workload.faceIndices.data());
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(decodeOnly(frame.list.data(), frame.list.size()));
        auto t2 = Clock::now();
        walkTime += t1 - t0;
        plainTime += t2 - t1;
    }
    // Checks the last walk: 20,000 triangles must have left 60,000 face indices, along with 500
    // loads. Otherwise the walk skipped work and its time means nothing.
    if (handedOver.faceIndices != 3 * size_t{frame.triangles} || handedOver.loadOperations != tileLoads) {
        bench.SkipWithError("the frame did not draw what it holds");
    }
    // Two words make a command, so this is the number of commands walked over all iterations.
    const double commands = double(frame.list.size() / 2) * bench.iterations();
    const double walkSeconds = std::chrono::duration<double>(walkTime).count();
    const double plainSeconds = std::chrono::duration<double>(plainTime).count();
    bench.counters["frame_ms"] = walkSeconds / bench.iterations() * 1e3;
    bench.counters["walk_Mcommands_per_s"] = commands / walkSeconds / 1e6;
    bench.counters["plain_Mcommands_per_s"] = commands / plainSeconds / 1e6;
    bench.counters["walk_over_plain"] = walkSeconds / plainSeconds;
    bench.counters["triangles"] = frame.triangles;
}
BENCHMARK(BM_F3DEX2Frame)->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));

void BM_TMEMReplay(benchmark::State& bench) {
    constexpr uint32_t replays = 1000;
    Frame frame;
    RDP& rdp = *frame.state.rdp;
    // 16-bit 32 x 64 texels, line 8: 4 KiB.
    rdp.setTextureImage(0, 2, 32, texturesAt);
    rdp.setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    // Called on the RDP directly, without a display list; the load it records in the workload is
    // what gets replayed below.
    rdp.loadTile(0, 0, 0, 31 << 2, 63 << 2);
    // Held by value, so the replays do not depend on the workload's array staying unchanged.
    const LoadOperation load = frame.workload.loadOperations.back();
    std::vector<uint8_t> copy(4096);
    Clock::duration replayTime{}, copyTime{};
    for (auto _ : bench) {
        auto t0 = Clock::now();
        for (uint32_t i = 0; i < replays; i++) {
            rdp.replayLoad(load);
            // Makes the compiler treat memory as read and written here, so that repeated identical
            // copies are not merged or removed. Both loops carry it, which keeps them comparable.
            benchmark::ClobberMemory();
        }
        auto t1 = Clock::now();
        for (uint32_t i = 0; i < replays; i++) {
            std::memcpy(copy.data(), frame.memory.data() + texturesAt, 4096);
            benchmark::ClobberMemory();
        }
        auto t2 = Clock::now();
        replayTime += t1 - t0;
        copyTime += t2 - t1;
    }
    const double replaySeconds = std::chrono::duration<double>(replayTime).count();
    const double copySeconds = std::chrono::duration<double>(copyTime).count();
    // Each clocked span covers 1,000 replays, so the cost of reading the clock is spread thin;
    // dividing by replays and iterations gives nanoseconds for one.
    bench.counters["replay_ns"] = replaySeconds / (double(replays) * bench.iterations()) * 1e9;
    bench.counters["memcpy_ns"] = copySeconds / (double(replays) * bench.iterations()) * 1e9;
    bench.counters["replay_over_memcpy"] = replaySeconds / copySeconds;
}
BENCHMARK(BM_TMEMReplay)->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));

}  // namespace

int main(int argc, char** argv) {
    // Rows find their figures by benchmark and counter name, so these strings must match the
    // functions and bench.counters keys above.
    return bench::run_with_figures(
        argc, argv, {},
        {{"F3DEX2 frame of 20k triangles, walk and end of frame", "BM_F3DEX2Frame", 0.5, "frame_ms"}},
        {{"F3DEX2 frame, walk / decoding the same words", "BM_F3DEX2Frame", "walk_over_plain"},
         {"4 KiB TMEM replay / memcpy", "BM_TMEMReplay", "replay_over_memcpy"}});
}
