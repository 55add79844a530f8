// One treasure sparkle frame over 512 map chests (half of them within 20 units of the aim point
// and drawn, the rest too far) against a plain loop doing the same camera projection, size and
// pulse over host copies of the same positions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "gfx/gfx.h"
#include "kit.h"
#include "overlay/overlay.h"
#include "ratio_reporter.h"
#include "saves/saves.h"
#include "video/video.h"
#include "memory/memory.h"

namespace {

// The 512 objects of 108 bytes take 55,296 bytes, up to 0x8051D800, and the list has 2 MiB before
// it would reach the map record.
constexpr uint32_t kList = 0x80300000, kMap = 0x80500000, kObjects = 0x80510000;

// Puts 0 in v0, the return register, whatever the arguments, so the routine it replaces at
// 0x800A42E8 gives the same answer for each chest.
void nothing_in_the_way(uint8_t*, recomp_context* ctx) { ctx->gpr[2] = 0; }

struct Host {
    float x, y, z;
};

struct Map {
    recomp_context ctx{};
    kit::Doubles doubles;
    std::vector<Host> host;
    Map() {
        kit::reset();
        morva::set_overlay_services({});
        morva::reset_overlay();
        morva::fair_play_rules().treasure_sparkle = true;
        doubles.at(0x800A42E8, nothing_in_the_way);
        ctx.gpr[29] = 0xFFFFFFFF80180000ull;
        kit::w16(game::mem::gfx_width, 640);
        kit::w16(game::mem::gfx_height, 480);
        kit::w8(game::mem::game_mode, 1);
        kit::w32(game::mem::map_record_word, kMap);
        kit::w32(kMap + 0x44, kObjects);
        kit::w16(kMap + 0x28, 512);
        // Camera position, then aim point. BM_HostProjection repeats these numbers as p and a, so
        // a change here must be made there too.
        const float cam[6] = {0, 12, -25, 0, 0, 0};
        for (uint32_t i = 0; i < 3; i++) {
            kit::wf32(game::mem::camera_rig + 4 * i, cam[i]);
            kit::wf32(game::mem::sky_aim + 4 * i, cam[3 + i]);
        }
        for (uint32_t i = 0; i < 512; i++) {
            // Even chests get a radius of 3 to 19, inside the 20-unit limit, and odd ones 22 to
            // 34, outside it. No chest sits near the limit, so rounding cannot change which half
            // is drawn.
            const float r = i % 2 == 0 ? 3.0f + (i % 17) : 22.0f + (i % 13);
            const float a = 0.37f * static_cast<float>(i);
            const Host h{r * std::cos(a), 0.0f, r * std::sin(a)};
            host.push_back(h);
            const uint32_t o = kObjects + 108 * i;
            kit::wf32(o, h.x);
            kit::wf32(o + 4, h.y);
            kit::wf32(o + 8, h.z);
            kit::w16(o + 0x14, 0x8000);
            kit::w16(o + 0x16, 1);
            kit::w16(o + 0x3A, 5);
        }
        morva::upload_ui_art(kit::rdram());
    }
};

void BM_SparklePass(benchmark::State& state) {
    Map map;
    uint32_t end = 0;
    for (auto _ : state) {
        end = morva::draw_treasure_sparkle(kit::rdram(), &map.ctx, kList);
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    // Each pass writes from kList again, so this is the size of the last pass's list, not a total.
    state.counters["bytes"] = end - kList;
}
BENCHMARK(BM_SparklePass);

void BM_HostProjection(benchmark::State& state) {
    Map map;
    const Host p{0, 12, -25}, a{0, 0, 0};
    std::vector<float> out(4 * 512);
    double t = 0.0;
    for (auto _ : state) {
        const float vx = a.x - p.x, vy = a.y - p.y, vz = a.z - p.z;
        const float len = std::sqrt(vx * vx + vy * vy + vz * vz);
        const float fx = vx / len, fy = vy / len, fz = vz / len;
        // The length of the view direction on the ground, which divides the right and up vectors.
        // It would be 0 for a camera looking straight down, so keep p and a apart in x or z.
        const float h = std::sqrt(fx * fx + fz * fz);
        const float rx = -fz / h, rz = fx / h;
        const float ux = -fx * fy / h, uy = h, uz = -fy * fz / h;
        const float aspect = 16.0f / 9.0f;
        int n = 0;
        for (int i = 0; i < 512; i++) {
            const Host& q = map.host[i];
            const float qy = q.y + 0.6f;
            const float gx = q.x - a.x, gz = q.z - a.z;
            // Compares squared ground distance with 20 squared, which saves a root: a chest at
            // radius 22 gives 484 and is skipped.
            if (gx * gx + gz * gz > 400.0f) continue;
            const float dx = q.x - p.x, dy = qy - p.y, dz = q.z - p.z;
            const float d = dx * fx + dy * fy + dz * fz;
            if (!(d >= 0.5f)) continue;
            const float ny = (dx * ux + dy * uy + dz * uz) / (d * 0.41421357f);
            const float nx = (dx * rx + dz * rz) / (aspect * d * 0.41421357f);
            if (!(std::fabs(nx) <= 1.1f) || !(std::fabs(ny) <= 1.1f)) continue;
            // Size shrinks with depth but stays between 8 and 24: depth 10 gives 12, while depth
            // 25 gives 4.8, raised to 8. The pulse then scales it by 0.6 to 1.0, and adding i sets
            // the chests out of step.
            const float s = std::fmin(std::fmax(120.0f / d, 8.0f), 24.0f) * static_cast<float>(0.8 + 0.2 * std::sin(4.0 * t + i));
            // Centre x is 160 and half the height is 120, so nx of 1 lands at about 373, past 320,
            // because the wide picture extends beyond both sides. Subtracting s / 2 turns the
            // centre into a corner.
            out[4 * n] = 160.0f + 120.0f * aspect * nx - s / 2;
            out[4 * n + 1] = 120.0f - 120.0f * ny - s / 2;
            out[4 * n + 2] = s;
            out[4 * n + 3] = static_cast<float>(static_cast<int>(195.0 + 60.0 * std::sin(3.0 * t + 1.7 * i)));
            n++;
        }
        // Advances the pulse by about one 60 Hz frame, so the sines get new arguments in each
        // iteration.
        t += 0.016;
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostProjection);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"sparkle pass over 512 objects / host projection", "BM_SparklePass", "BM_HostProjection"}});
}
