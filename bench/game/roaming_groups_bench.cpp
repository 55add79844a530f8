// UpdateRoamingGroups with 39 groups near the party's leader, every one noticing the leader
// and chasing it, one close enough to cast its line of sight each frame (the cast answers a
// hit, so no fight starts and every frame is alike), against a plain C++ loop over host arrays
// doing the same distance arithmetic (the eye point, the 3-D and 2-D distances, the notice
// and catch tests). The actors' moves and the cast are minimal native routines at their
// console addresses. The ratio (game / plain loop) is printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "console_context.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "recomp/sections.h"
#include "recorder.h"
#include "world/map_objects.h"
#include "objects/objects.h"
#include "world/world.h"
#include "memory/memory.h"

namespace {

namespace mo = game::world::mo;
namespace gr = game::world::grid;

constexpr uint32_t kGroups = 39;
// Hand-placed console addresses, so a larger count must still fit between them. The actors take 39
// x 1920 = 74,880 bytes from 0x80110000 and end at 0x80122480, below the leader.
constexpr uint32_t kRecord = 0x80100000, kObjects = 0x80101000, kActors = 0x80110000, kLeader = 0x80140000,
                   kWindows = 0x80150000, kArray = 0x80160000;
constexpr uint32_t kActorSize = 1920;
// These values fix the scene: the eye shift is 10 x 0.25 = 2.5, and a catch distance of 3 lies
// between group 0 at 2 and the nearest others at 4, so just one group casts.
constexpr float kSense = 10.0f, kEye = 0.25f, kCatch = 3.0f, kHeight = 1.0f, kAbove = 3.0f, kBelow = 2.0f;

uint8_t* mem() { return kit::rdram(); }
void wf(uint32_t a, float v) { recomp::store_f32(mem(), a, v); }
void wd(uint32_t a, double v) { recomp::store_f64(mem(), a, v); }
// Returns a reference into console memory, so the same helper serves for reading and writing.
uint32_t& w32(uint32_t a) { return recomp::mem_u32(mem(), a); }
uint16_t& w16(uint32_t a) { return recomp::mem_u16(mem(), a); }

void sense_value(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, kSense); }
void nothing(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, 0); }
void hit(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, 1); }

// The first eight fields are filled by position in host(), so their order matters. The rest start
// as a group that has noticed nothing.
struct HostGroup {
    float x, y, z, fx, fz, hx, hz, leash;
    float notice_3 = 0.0f;
    bool near = false, pursuing = false;
};
// The leader stays at the origin. The casts add up over all frames, as plain_frame never resets
// them.
struct Host {
    std::vector<HostGroup> groups;
    float lx = 0, ly = 0, lz = 0;
    uint32_t casts = 0;
};

// Group i stands 4 to 7 units from the leader round a circle, group 0 at 2, within catching
// range; the eye looks 2.5 further on, so every group notices the leader at its distance 10.
Host& host() {
    // Built once, on the first call, and then shared by main's check and both benchmarks. Console
    // memory and host arrays are filled from the same HostGroup values, which keeps the two sides
    // comparable.
    static Host h = [] {
        Host s;
        kit::load_game_functions();
        recomp::add_function(game::fn::GetIdFloatFromByte32, sense_value);
        recomp::add_function(game::fn::IsFieldBusy, nothing);
        // The actors' moves and the cast are called directly: their bodies are patched.
        static kit::Doubles doubles;
        // The doubles object is static because these replacements are needed long after this
        // lambda has returned.
        for (GameFunction f : {game::ActorMoveTo, game::ActorSetFacing, game::ActorClearWaypoints}) doubles.replace(f, nothing);
        doubles.replace(game::RayCastCollision, hit);
        // Cleared before the constants are planted, so that any of them lying in this range keeps
        // its value.
        for (uint32_t a = 0x800D8000; a < 0x800DB200; a += 4) w32(a) = 0;
        w32(game::mem::party_record) = 0;
        w32(game::mem::window_list) = kWindows;
        w32(kWindows + 4) = 0;
        recomp::mem_u8(mem(), game::mem::field_action) = mo::walking;
        w16(game::mem::map_object_fights_allowed) = 1;
        wf(game::mem::section_grid_extent_x, 100.0f);
        wf(game::mem::section_grid_extent_z, 100.0f);
        wd(game::mem::map_object_eye_factor, kEye);
        wd(game::mem::map_object_k990, 0.0);
        wd(game::mem::map_object_k998, 1.0);
        wd(game::mem::map_object_k9a0, 1.0);
        wd(game::mem::map_object_k9a8, 0.5);
        wd(game::mem::map_object_k9b0, 0.25);
        wf(game::mem::map_object_leash_margin, 5.0f);
        wf(game::mem::map_object_watch_distance, 8.0f);
        wf(game::mem::map_object_catch_distance, kCatch);
        wf(game::mem::map_object_eye_height, kHeight);
        wf(game::mem::map_object_eye_above, kAbove);
        wf(game::mem::map_object_eye_below, kBelow);
        // The slot takes the address of the item, not of its record. Subtracting the offset makes
        // item + record_offset land on kRecord.
        w32(game::mem::section_grid_slots + 96 + 32 + game::mem::map_section_slot::item) = kRecord - gr::record_offset;
        w32(kRecord + game::mem::section_record::objects) = kObjects;
        w16(kRecord + game::mem::section_record::object_count) = kGroups;
        w32(game::mem::field_state) = kLeader;
        // Clearing also leaves the leader's position at 0, 0, 0, which matches lx, ly and lz in
        // Host.
        for (uint32_t a = kLeader; a < kLeader + kActorSize; a += 4) w32(a) = 0;
        w16(kLeader + game::mem::actor::anim) = 3;
        w32(game::mem::map_object_groups + game::mem::roaming_group_table::array) = kArray;
        w16(game::mem::map_object_groups + game::mem::roaming_group_table::capacity) = kGroups;
        w16(game::mem::map_object_groups + game::mem::roaming_group_table::used) = kGroups;
        for (uint32_t i = 0; i < kGroups; i++) {
            // Radii repeat as 4, 5, 6, 7: group 5 gets 4 + 5 % 4 = 5 at 0.805 radians.
            const float angle = 0.161f * static_cast<float>(i), r = i == 0 ? 2.0f : 4.0f + static_cast<float>(i % 4);
            HostGroup g{r * std::sin(angle), 0.0f, r * std::cos(angle), 0.0f, -1.0f, 0, 0, 50.0f};
            // Home is where the group stands, so its distance from home is 0 and the leash of 50
            // is not reached.
            g.hx = g.x, g.hz = g.z;
            s.groups.push_back(g);
            const uint32_t placement = kObjects + game::mem::map_object::size * i, actor = kActors + kActorSize * i,
                           slot = kArray + game::mem::roaming_group::size * i;
            // Placement, actor and slot i belong together. All three are cleared first because
            // only some fields are set below; height, the other facing component and the pursuing
            // flag rely on being zero.
            for (uint32_t a = placement; a < placement + game::mem::map_object::size; a += 4) w32(a) = 0;
            for (uint32_t a = actor; a < actor + kActorSize; a += 4) w32(a) = 0;
            for (uint32_t a = slot; a < slot + game::mem::roaming_group::size; a += 4) w32(a) = 0;
            w16(placement + game::mem::map_object::kind) = game::mem::map_object::kind_group;
            recomp::mem_u8(mem(), actor + game::mem::actor::code) = mo::centre_code;
            wf(actor + game::mem::actor::position, g.x);
            wf(actor + game::mem::actor::position + 8, g.z);
            wf(actor + game::mem::actor::facing + 4, g.fz);
            w32(slot + game::mem::roaming_group::actor) = actor;
            w16(slot + game::mem::roaming_group::in_use) = 1;
            w16(slot + game::mem::roaming_group::index) = static_cast<uint16_t>(i);
            w16(slot + game::mem::roaming_group::placement) = static_cast<uint16_t>(i);
            w16(slot + game::mem::roaming_group::behaviour) = mo::chase;
            w16(slot + game::mem::roaming_group::route) = mo::route_walk;
            w16(slot + game::mem::roaming_group::wait) = 30000;
            wf(slot + game::mem::roaming_group::home, g.hx);
            wf(slot + game::mem::roaming_group::home + 4, g.hz);
            wf(slot + game::mem::roaming_group::leash, g.leash);
        }
        return s;
    }();
    return h;
}

float dist3(float ax, float ay, float az, float bx, float by, float bz) {
    const float dx = ax - bx, dy = ay - by, dz = az - bz;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
float dist2(float ax, float az, float bx, float bz) {
    const float dx = ax - bx, dz = az - bz;
    return std::sqrt(dx * dx + dz * dz);
}

// The same arithmetic as the game's frame for chasing groups, on host arrays.
uint32_t plain_frame(Host& h) {
    uint32_t noticed = 0;
    const float near = 2.0f * kSense;
    for (HostGroup& g : h.groups) {
        const float d0 = dist3(g.x, g.y, g.z, h.lx, h.ly, h.lz);
        // The eye lies against the facing vector. With fz = -1, ez becomes z + 2.5, so group 0 at
        // z = 2 has its eye at 4.5. The subtraction is done in double and rounded to float at the
        // end.
        const float ex = static_cast<float>(static_cast<double>(g.x) - static_cast<double>(kSense * g.fx) * kEye);
        const float ez = static_cast<float>(static_cast<double>(g.z) - static_cast<double>(kSense * g.fz) * kEye);
        const float d = dist3(ex, g.y, ez, h.lx, h.ly, h.lz);
        const float home = dist2(g.hx, g.hz, g.x, g.z), leader = dist2(g.hx, g.hz, h.lx, h.lz);
        // Both assignments belong to the if, through the comma. Until this has run, notice_3 is 0
        // and the notice test below fails at any real distance.
        if (d <= near && !g.near) g.notice_3 = kSense, g.near = true;
        const bool far = home >= g.leash && leader >= g.leash;
        if ((far && g.pursuing) || (d >= near && g.near)) g.near = false;
        // Pursuing is set here and never cleared in this loop, so a chase carries over to later
        // frames.
        if (home <= g.leash && g.notice_3 >= d) noticed++, g.pursuing = true;
        // The catch test measures from the body, not the eye: group 0 passes with 2 < 3 although
        // its eye is 4.5 away.
        if (g.pursuing && d0 < kCatch) {
            const float dy = (g.y + kHeight) - (h.ly + kHeight);
            // The height window is uneven, 3 above and 2 below. At equal heights dy is 0, the
            // second branch tests 0 < 2, and the cast is counted.
            if (dy > 0.0f ? dy < kAbove : -dy < kBelow) h.casts++;
        }
    }
    return noticed;
}

void BM_UpdateRoamingGroups(benchmark::State& state) {
    host();
    recomp_context ctx = bench::console_context();
    for (auto _ : state) {
        // The argument registers are set anew for each call, since a callee is free to overwrite
        // them.
        recomp::set_gpr32(&ctx, reg::a0, game::mem::map_object_groups);
        recomp::set_gpr32(&ctx, reg::a1, 1);
        game::UpdateRoamingGroups(mem(), &ctx);
        benchmark::ClobberMemory();
    }
}

void BM_PlainLoop(benchmark::State& state) {
    Host& h = host();
    for (auto _ : state) {
        uint32_t n = plain_frame(h);
        benchmark::DoNotOptimize(n);
    }
}

BENCHMARK(BM_UpdateRoamingGroups);
BENCHMARK(BM_PlainLoop);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    // One frame each: every group chases, and one casts its line of sight.
    uint32_t casts = 0, chasing = 0;
    {
        host();
        kit::Recorder rec;
        rec.at(0x800A42E8, "RayCastCollision", 4, [&](uint8_t*, recomp_context*) { return ++casts, 1u; });
        recomp_context ctx = bench::console_context();
        recomp::set_gpr32(&ctx, reg::a0, game::mem::map_object_groups);
        recomp::set_gpr32(&ctx, reg::a1, 1);
        game::UpdateRoamingGroups(mem(), &ctx);
        // The flag was planted as zero, so a sum of 39 shows that the game's frame itself set
        // every one.
        for (uint32_t i = 0; i < kGroups; i++) chasing += w16(kArray + game::mem::roaming_group::size * i + game::mem::roaming_group::pursuing);
    }
    // Exactly one plain frame may run before the check, because a second would bring the host's
    // casts to 2.
    const uint32_t plain = plain_frame(host());
    // Stops before any timing if the two sides did different work, as their ratio would then mean
    // nothing.
    if (chasing != kGroups || plain != kGroups || casts != 1 || host().casts != 1) {
        std::fprintf(stderr, "frames differ: game %u chasing, %u casts; plain loop %u, %u casts\n", chasing, casts, plain,
                     host().casts);
        return 1;
    }
    std::printf("%u groups chase, one casts\n", chasing);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // Comes after the run, when the reporter has its results; the two strings must match the
    // registered benchmark names.
    reporter.ratio("39 chasing groups, game vs plain loop:", "BM_UpdateRoamingGroups", "BM_PlainLoop");
    benchmark::Shutdown();
    return 0;
}
