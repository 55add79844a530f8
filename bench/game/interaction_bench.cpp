// SelectInteractionTarget on a grid cell of 200 object indexes of which 16 are candidates
// (every twelfth object interactive), with the world's may-interact test and the handler as
// minimal native routines at their console addresses, against a plain C++ loop over host
// arrays that makes the same candidate tests and computes the same scores (distances,
// normalised directions, dot products) and picks the same object. The ratio (game / plain
// loop) is printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "console_context.h"
#include "interaction/interaction.h"
#include "kit.h"
#include "objects/objects.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "recomp/sections.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace in = game::interaction;
namespace o = game::objects;

// The indexes 5, 17, 29 and so on up to 197 get the interactive flag. That makes 17 of the 200,
// one more than the 16 places plain_choice has for candidates, so its cap comes into play with
// these numbers.
constexpr uint32_t kObjects = 200, kEvery = 12, kFirst = 5;
// The blocks must not overlap. The index list takes 2 * 200 = 0x190 bytes and ends at 0x80100390,
// below kArray; the 200 object records must end below kPlayer, which leaves room for 307 bytes
// each. Check both before raising kObjects.
constexpr uint32_t kMap = 0x80100000, kCell = 0x80100100, kList = 0x80100200, kArray = 0x80101000,
                   kPlayer = 0x80110000;
// Written to console memory for the game and read directly by plain_choice, so both sides score
// with the same numbers.
constexpr float kBias = 1.0f, kWeight = 0.5f;

uint8_t* mem() { return kit::rdram(); }
void wf(uint32_t a, float v) { recomp::store_f32(mem(), a, v); }

void may_interact(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, 1); }
void nothing(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, 0); }

// The host twin of a map object record, limited to the fields plain_choice reads plus the kind.
struct HostObject {
    float x, y, z;
    uint32_t gate;
    uint16_t flags, kind;
};
struct Host {
    std::vector<HostObject> objects;
    std::vector<uint16_t> list;
    float px = 0, py = 0, pz = 0, fx = 0, fz = 0;
    // Also written to the console's frame counter. Objects get gates of i % 50, at most 49, so
    // none is held back by the gate test.
    uint32_t gate = 100;
};

// Builds the host arrays and, as a side effect, plants the same world in console memory. The
// static makes this happen once, on the first call, so host() has to run before
// SelectInteractionTarget is called; later calls only return the reference.
Host& host() {
    static Host h = [] {
        Host s;
        uint8_t* rdram = mem();
        kit::load_game_functions();
        recomp::add_function(game::fn::CallObjectHandlerB, may_interact);
        recomp::add_function(game::fn::CallObjectHandler, nothing);
        recomp::add_function(game::fn::IsFieldActionPending, nothing);
        // plain_choice has no counterpart to these two limits. All objects lie at y 0.5 and the
        // player at 0, a small difference beside 5 and 3; spreading the heights would call for a
        // matching test there.
        wf(game::mem::rise_limit, 5.0f);
        wf(game::mem::drop_limit, 3.0f);
        wf(game::mem::facing_bias, kBias);
        wf(game::mem::facing_weight, kWeight);
        // plain_choice repeats this value as a literal in its own length floor, so change the two
        // together.
        wf(game::mem::vec2_min_divisor, 1e-6f);

        // Clearing comes before the fields are set, since the other order would wipe them.
        for (uint32_t a = kMap; a < kMap + 0x50; a += 4) recomp::mem_u32(rdram, a) = 0;
        // One cell of 200 by 200 from (-100, -100) covers x and z up to 100. Objects stay within 8
        // units of the origin in x and 6 in z, so the player and all objects share that cell.
        wf(kMap + game::mem::collision_grid::origin_x, -100.0f);
        wf(kMap + game::mem::collision_grid::origin_z, -100.0f);
        wf(kMap + game::mem::collision_grid::cell_x, 200.0f);
        wf(kMap + game::mem::collision_grid::cell_z, 200.0f);
        recomp::mem_u16(rdram, kMap + game::mem::collision_grid::columns) = 1;
        recomp::mem_u16(rdram, kMap + game::mem::collision_grid::rows) = 1;
        recomp::mem_u32(rdram, kMap + game::mem::collision_grid::cells) = kCell;
        recomp::mem_u32(rdram, kMap + game::mem::section_record::objects) = kArray;
        recomp::mem_u32(rdram, kCell + game::mem::collision_cell::objects) = kList;
        recomp::mem_u16(rdram, kCell + game::mem::collision_cell::object_count) = kObjects;

        // The facing vector has length 1 (0.36 + 0.64), so its dot product with a normalised
        // direction stays between -1 and 1.
        s.px = 1.5f, s.py = 0.0f, s.pz = -2.0f, s.fx = 0.6f, s.fz = 0.8f;
        for (uint32_t a = kPlayer; a < kPlayer + 0x110; a += 4) recomp::mem_u32(rdram, a) = 0;
        wf(kPlayer + game::mem::actor::position, s.px);
        wf(kPlayer + game::mem::actor::position + 4, s.py);
        wf(kPlayer + game::mem::actor::position + 8, s.pz);
        wf(kPlayer + game::mem::actor::facing, s.fx);
        wf(kPlayer + game::mem::actor::facing + 4, s.fz);
        // 0xFFFF is no index among the 200 objects, so the player starts with none of them
        // recorded.
        recomp::mem_u16(rdram, kPlayer + game::mem::actor::nearest) = 0xFFFF;
        recomp::mem_u32(rdram, game::mem::field_state) = kPlayer;
        recomp::mem_u32(rdram, game::mem::current_map) = kMap;
        recomp::mem_u32(rdram, game::mem::frame_counter) = s.gate;
        recomp::mem_u16(rdram, game::mem::fade_state) = 0;

        for (uint32_t i = 0; i < kObjects; i++) {
            const bool candidate = i % kEvery == kFirst;
            // For i = 17 this gives x = 0 - 8 = -8, z = 4 - 6 = -2 and gate 17, and since 17 % 12
            // is 5 the object is interactive.
            const HostObject ob{static_cast<float>(i % 17) - 8.0f, 0.5f, static_cast<float>(i % 13) - 6.0f, i % 50,
                                static_cast<uint16_t>(candidate ? in::interactive : 0), static_cast<uint16_t>(3)};
            const uint32_t a = kArray + game::mem::map_object::size * i;
            for (uint32_t k = 0; k < game::mem::map_object::size; k += 4) recomp::mem_u32(rdram, a + k) = 0;
            wf(a, ob.x);
            wf(a + 4, ob.y);
            wf(a + 8, ob.z);
            recomp::mem_u32(rdram, a + game::mem::map_object::ready) = ob.gate;
            recomp::mem_u16(rdram, a + game::mem::map_object::flags) = ob.flags;
            recomp::mem_u16(rdram, a + game::mem::map_object::kind) = ob.kind;
            // The cell lists the objects in a shuffled order.
            const uint16_t index = static_cast<uint16_t>((i * 7) % kObjects);
            // 7 and 200 share no factor, so each index appears in the list exactly once: 0, 7, 14
            // and so on, with position 29 holding 203 % 200 = 3.
            recomp::mem_u16(rdram, kList + 2 * i) = index;
            // objects stays in index order while list keeps the cell's order, so a list entry can
            // be used directly as a subscript into objects.
            s.objects.push_back(ob);
            s.list.push_back(index);
        }
        return s;
    }();
    return h;
}

// The same choice on host arrays.
int plain_choice(const Host& h) {
    uint16_t candidates[16];
    int n = 0;
    // The scan stops once 16 candidates are held. With this world the interactive object met last,
    // number 137 at list position 191, is therefore not considered.
    for (std::size_t i = 0; i < h.list.size() && n < 16; i++) {
        const HostObject& ob = h.objects[h.list[i]];
        if (!(ob.flags & in::interactive) || (ob.flags & in::disabled) || ob.gate > h.gate) continue;
        candidates[n++] = h.list[i];
    }
    const auto distance = [&](const HostObject& ob) {
        const float dx = ob.x - h.px, dy = ob.y - h.py, dz = ob.z - h.pz;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    // The largest distance has to be known before any score can be computed, hence a separate pass
    // over the candidates.
    float farthest = 0.0f;
    for (int i = 0; i < n; i++) farthest = std::fmax(farthest, distance(h.objects[candidates[i]]));
    float best = 0.0f;
    int choice = -1;
    for (int i = 0; i < n; i++) {
        const HostObject& ob = h.objects[candidates[i]];
        // 0 for the farthest candidate, rising towards 1 close to the player. The divisor cannot
        // be 0 here because each object is 0.5 above the player; with no candidates the loop does
        // not run.
        const float nearness = (farthest - distance(ob)) / farthest;
        // Points from the object to the player in the ground plane; height counts in the distance
        // but not in the direction.
        float vx = h.px - ob.x, vz = h.pz - ob.z;
        const float length = std::fmax(std::sqrt(vx * vx + vz * vz), 1e-6f);
        vx /= length;
        vz /= length;
        // With bias 1 and weight 0.5 the direction part maps -1..1 to 0..1, so the whole score
        // runs from about 0 to 2.
        const float score = (vx * h.fx + vz * h.fz + kBias) * kWeight + nearness;
        // Because of >=, the later candidate in list order wins a tie, and a score of 0 still
        // beats the initial state. The result stays -1 only if no score reaches 0.
        if (score >= best) best = score, choice = candidates[i];
    }
    return choice;
}

void BM_SelectInteractionTarget(benchmark::State& state) {
    // Plants the world if nothing has done so yet; it is outside the timed loop.
    host();
    recomp_context ctx = bench::console_context();
    for (auto _ : state) {
        game::SelectInteractionTarget(mem(), &ctx);
        benchmark::ClobberMemory();
    }
}

void BM_PlainLoop(benchmark::State& state) {
    const Host& h = host();
    for (auto _ : state) {
        int c = plain_choice(h);
        benchmark::DoNotOptimize(c);
    }
}

BENCHMARK(BM_SelectInteractionTarget);
BENCHMARK(BM_PlainLoop);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    // Both make the same choice.
    uint32_t chosen = 0xFFFFFFFF;
    {
        // Must come before the recorder: the first host() call registers its own routine for
        // CallObjectHandler, which would otherwise replace the recorder's.
        host();
        kit::Recorder rec;
        rec.at(game::fn::CallObjectHandler, "handler", 3, [&](uint8_t*, recomp_context* ctx) {
            // The second argument of the handler call is the index of the chosen object, which is
            // how the game's choice is read out.
            chosen = kit::arg_u32(ctx, 1);
            return 0u;
        });
        recomp_context ctx = bench::console_context();
        game::SelectInteractionTarget(mem(), &ctx);
    }
    const int plain = plain_choice(host());
    // An untouched chosen is 0xFFFFFFFF, which becomes -1, the same value plain_choice gives for
    // no choice. A mismatch ends the program before any timing, since a ratio between different
    // choices would mean nothing.
    if (static_cast<int>(chosen) != plain) {
        std::fprintf(stderr, "choices differ: game %d, plain loop %d\n", static_cast<int>(chosen), plain);
        return 1;
    }
    std::printf("both choose object %d\n", plain);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The ratio needs the collected times, so it follows the run, and the two names must match the
    // registered benchmarks.
    reporter.ratio("200 indexes, 16 candidates, game vs plain loop:", "BM_SelectInteractionTarget", "BM_PlainLoop");
    benchmark::Shutdown();
    return 0;
}
