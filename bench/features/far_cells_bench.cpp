// The far map cells' frame in steady state: 80 cells kept around the current one at draw
// distance 3, each tested for view by nine points, the terrain and props drawn to counting
// doubles. Its anchor: the same nine-point cone tests of the 80 cells on host floats.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "counting_doubles.h"
#include "fixes/fixes.h"
#include "heap/heap.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"

namespace {

using namespace benchdoubles;

// Fixed console addresses for the planted data. Instances start at 0x80500000 in steps of 0x200
// and blocks at 0x80600000 in steps of 0x400, so 2,048 instances fit before the first block and
// 1,024 blocks before the list.
constexpr uint32_t kList = 0x80700000, kEye = 0x80710000, kBlocks = 0x80600000, kInstances = 0x80500000;
constexpr uint32_t kSp = 0x80180000;
// These run on from one World to the next, because only their initialisers set them; a second
// World gets fresh addresses.
uint32_t g_next_instance = kInstances, g_next_block = kBlocks;

morva::FixesSettings settings() { return {}; }  // draw distance 3

void create_instance(uint8_t*, recomp_context* ctx) {
    give(ctx, g_next_instance);
    g_next_instance += 0x200;
}
// The pointer stored at +0x4C leads to b + 0x100, inside the same 0x400-byte step, so a block
// needs no second allocation.
void load_block(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t b = g_next_block;
    g_next_block += 0x400;
    recomp::mem_u32(rdram, b + 0x4C) = b + 0x100;
    recomp::mem_u16(rdram, b + 0x30) = 2;
    give(ctx, b);
}
// The answer stays at 2 MiB however much the other doubles have handed out, so free memory never
// falls during a run.
void largest(uint8_t*, recomp_context* ctx) { give(ctx, 0x200000); }

// The eye looks level along +x from the middle of the current cell (11, 15).
constexpr float kEx = 50, kEy = 10, kEz = 50, kAx = 60, kAy = 10, kAz = 50;

// Plants the map, the eye and the doubles, then runs 80 frames in the constructor, so that
// first-time loading stays outside the timed loop.
struct World {
    kit::Doubles doubles;
    recomp_context ctx{};
    World() {
        kit::reset();
        kit::load_game_functions();
        morva::FixesServices s;
        s.settings = settings;
        morva::set_fixes_services(s);
        morva::reset_fixes();
        doubles.at(0x80095EA0, create_instance);
        doubles.at(0x8009D1E4, load_block);
        doubles.at(0x8008E9B0, largest);
        for (uint32_t a : {0x8009D210u, 0x8000C298u, 0x800CC120u}) doubles.at(a, counted);
        doubles.at(0x80097244, counted_draw);  // DrawModelInstance
        doubles.at(0x8000C67C, counted_draw);  // the prop pass
        // The cell size along x and z, the same 100 that the host anchor keeps in its size
        // variable.
        kit::wf32(0x800D8404, 100), kit::wf32(0x800D8408, 100);
        for (int x = 1; x <= 21; x++)
            for (int z = 1; z <= 29; z++) {
                // Entries are six bytes, 30 to each x. Cell (11, 15) is entry 345, at byte offset
                // 2070, and holds 0x10B and 0x20F. The grid reaches four cells past the current
                // one on every side.
                kit::w16(0x800DCBD0 + 6 * (30 * x + z), static_cast<uint16_t>(0x100 + x));
                kit::w16(0x800DCBD0 + 6 * (30 * x + z) + 2, static_cast<uint16_t>(0x200 + z));
            }
        kit::w16(0x800D83FA, 11), kit::w16(0x800D83FC, 15);
        kit::wf32(0x800D829C, kEx), kit::wf32(0x800D82A0, kEy), kit::wf32(0x800D82A4, kEz);
        kit::wf32(0x800D82A8, kAx), kit::wf32(0x800D82AC, kAy), kit::wf32(0x800D82B0, kAz);
        kit::wf32(kEye, kEx), kit::wf32(kEye + 8, kEz);
        // Console addresses are held sign-extended in the 64-bit registers, hence the upper half
        // of ones.
        ctx.gpr[reg::sp] = 0xFFFFFFFF00000000ull | kSp;
        for (int i = 0; i < 80; i++) frame();  // all 80 cells and their 48 prop blocks
    }
    // Both stack slots are written again for each call. The one at +0x64 is the list cursor, which
    // the draws advance; without the rewind the list would grow from frame to frame.
    void frame() {
        kit::w32(kSp + 0x64, kList);
        kit::w32(kSp + 0xB4, kEye);
        morva::morva_recentre(kit::rdram(), &ctx);
    }
};

void BM_Recentre(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        w.frame();
        benchmark::DoNotOptimize(kit::r32(kSp + 0x64));
    }
    // Takes eight bytes of list as one draw, so a cursor 0x140 past kList reads as 40. The rewind
    // in frame() makes this the last frame's count, not a total.
    state.counters["draws"] = static_cast<double>(kit::r32(kSp + 0x64) - kList) / 8;
}
BENCHMARK(BM_Recentre);

// The anchor: the nine-point cone test of the same 80 cells on host floats.
void BM_HostPointTests(benchmark::State& state) {
    std::vector<std::pair<int, int>> cells;
    for (int dz = -4; dz <= 4; dz++)
        for (int dx = -4; dx <= 4; dx++)
            if (dx != 0 || dz != 0) cells.push_back({dx, dz});
    // Volatile makes the loop read these values on each pass, so the compiler can't work out the
    // cone in advance.
    volatile float far = 540, tangent = 16.0f / 9.0f * 0.41421357f, size = 100;
    for (auto _ : state) {
        const float hx = kAx - kEx, hz = kAz - kEz, flat = std::sqrt(hx * hx + hz * hz);
        // Needs an eye and a target that differ in x or z; a look straight down would divide by
        // zero.
        const float ux = hx / flat, uz = hz / flat;
        const float p = std::atan2(std::fabs(kAy - kEy), flat), q = std::cos(p) - 0.41421357f * std::sin(p);
        // With the level look p is 0 and q is 1, so the half angle is atan(0.736) + 0.262, about
        // 0.897 radians, and c0 is about 0.624. The cap at pi keeps a wide cone from wrapping
        // round to a larger cosine.
        const float c0 = std::cos(std::min(3.14159265f, std::atan2(std::tan(std::atan(tangent)), q) + 0.2617994f));
        const float reach = far + 10;
        int drawn = 0;
        for (const auto& [dx, dz] : cells) {
            bool in = false;
            for (float a : {0.0f, 0.5f, 1.0f})
                for (float b : {0.0f, 0.5f, 1.0f}) {
                    // One point in view settles the cell; the points left are passed over.
                    if (in) continue;
                    // Positions are relative to the eye. Cell (1, 0) at a = b = 0 gives (50, -50),
                    // d about 70.7 and cosine 0.707, which is above c0, so the cell counts as
                    // drawn. The d < 1 test comes first because a point on the eye itself has no
                    // usable cosine.
                    const float px = (dx + a) * size - kEx, pz = (dz + b) * size - kEz;
                    const float d = std::sqrt(px * px + pz * pz);
                    const float c = (px * ux + pz * uz) / d;
                    in = d < 1 || (d * c <= reach && c >= c0);
                }
            drawn += in;
        }
        benchmark::DoNotOptimize(drawn);
    }
}
BENCHMARK(BM_HostPointTests);

}  // namespace

int main(int argc, char** argv) {
    // The last two strings have to match the registered benchmark names; no limit is given for
    // this ratio.
    return bench::run_with_ratios(argc, argv, {{"far cells frame / host point tests", "BM_Recentre", "BM_HostPointTests"}});
}
