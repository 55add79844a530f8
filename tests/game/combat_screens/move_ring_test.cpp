// The movement ring: the marker count by radius, placement on the ground with retried probes
// and neighbour heights, the wider ring of a computer-controlled combatant, the stick step,
// fading and drawing, and the table's life from set-up to release.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "recomp/mod_patches.h"
#include "screens_fixture.h"
#include "memory/memory.h"

namespace screenstest {
namespace {

constexpr float kActorHeight = 7.0f, kProbeRadius = 0.5f, kShare = 0.5f;
constexpr uint32_t kSeed = 0x1234567u;

class MoveRingTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        kit::wf32(0x800D43A0, 100.0f);   // probe top
        kit::wf32(0x800D43A4, -100.0f);  // probe bottom
        kit::wf64(0x800D43A8, 0.0);      // lift
        kit::wf32(0x800D43B0, 0.0f);     // jitter bias
        kit::wf32(0x800D43B4, 1.0f);     // jitter scale
        kit::wf32(0x800D43BC, 6.2831855f);
        kit::wf32(0x800D43C0, 1.0f);
        kit::wf32(0x800D43C4, kShare);
        kit::wf32(0x800D43C8, 3.0f);
        kit::wf32(0x800D43CC, 6.0f);
        kit::wf32(0x800D43D0, 1.0f);
        kit::wf32(0x800D43D4, 255.0f);
        kit::w32(game::mem::random_state, kSeed);
        terrain_ = kit::alloc(0x20);
        kit::w32(game::mem::terrain_record, terrain_);
        me_ = combatant(0, 0, 0);
        set_current(me_);
        actor_ = actor(0, 10.0f, kActorHeight, 10.0f, 1.0f);
        kit::wf32(me_ + 0x08, 10.0f);
        kit::wf32(me_ + 0x0C, 10.0f);
        // The ground: a hit at the ray's start x and z, as high as x, facing up.
        rec().at(kRayCast, "RayCastCollision", 7, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t from = kit::arg_u32(ctx, 1), to = kit::arg_u32(ctx, 2), hit = kit::arg_u32(ctx, 4),
                           normal = kit::arg_u32(ctx, 5);
            ends_.push_back({kit::rf32(from), kit::rf32(from + 4), kit::rf32(from + 8), kit::rf32(to),
                             kit::rf32(to + 4), kit::rf32(to + 8)});
            const uint32_t n = rays_++;
            if (misses_.count(n) != 0) return 0u;
            kit::wf32(hit, kit::rf32(from));
            kit::wf32(hit + 4, kit::rf32(from));
            kit::wf32(hit + 8, kit::rf32(from + 8));
            kit::wf32(normal, 0.0f);
            kit::wf32(normal + 4, 1.0f);
            kit::wf32(normal + 8, 0.0f);
            return 1u;
        });
        heap_before_ = heap_free_bytes();
        kit::call(game::CreateMoveRing);
        table_ = kit::r32(game::mem::ring_table);
    }
    void place(uint8_t allowance, float size, bool computer) {
        kit::w8(me_ + 0x21, allowance);
        kit::wf32(actor_ + 0x34, size);
        kit::w32(me_ + 0x44, computer ? kit::alloc(8) : 0);
        kit::wf32(game::mem::ring_direction, 1.0f);
        kit::wf32(game::mem::ring_direction + 4, 0.0f);
        rays_ = 0;
        kit::call(game::PlaceMoveRing, me_);
    }
    uint32_t entry(uint32_t i) const { return table_ + 28 * i; }
    uint32_t shown() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < 20; i++) n += kit::r8(entry(i) + 0x18) != 0;
        return n;
    }
    uint32_t terrain_ = 0, table_ = 0, heap_before_ = 0, rays_ = 0;
    std::set<uint32_t> misses_;
    std::vector<std::array<float, 6>> ends_;  // each ray's start and end
};

TEST_F(MoveRingTest, MarkerCountByRadiusAndTheComputersWiderRing) {
    struct Case {
        uint8_t allowance;
        float size;
        bool computer;
        uint32_t markers;
        float radius;
    } cases[] = {
        {2, 1.0f, false, 6, 3.0f},    // at the first threshold
        {3, 0.25f, false, 16, 3.25f},
        {5, 1.0f, false, 16, 6.0f},   // at the second
        {5, 1.5f, false, 20, 6.5f},
        {2, 1.0f, true, 16, 4.0f},    // one actor size wider
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markers);
        place(c.allowance, c.size, c.computer);
        EXPECT_EQ(shown(), c.markers);
        for (uint32_t i = 0; i < c.markers; i++) EXPECT_EQ(kit::r8(entry(i) + 0x18), 1u) << i;
        EXPECT_EQ(rays_, c.markers);
        // The first marker lies the radius along the ring direction from the ring centre.
        EXPECT_FLOAT_EQ(kit::rf32(entry(0) + 4), 10.0f + c.radius);
        EXPECT_FLOAT_EQ(kit::rf32(entry(0) + 12), 10.0f);
        EXPECT_FLOAT_EQ(kit::rf32(entry(0) + 8), 10.0f + c.radius + kProbeRadius);
    }
    EXPECT_EQ(rec().calls_of("CombatantTurnStep").size(), 5u);
}

// The generator word after `draws` steps of the game's generator.
uint32_t generator_after(uint32_t seed, int draws) {
    for (int i = 0; i < draws; i++) seed = seed * 1664525u + 1013904223u;
    return seed;
}

TEST_F(MoveRingTest, MissedPointsTakeNeighbourHeightsAfterFiveRays) {
    struct Case {
        const char* what;
        std::set<uint32_t> misses;  // ray numbers that find nothing
        uint32_t first, second;     // the two missed points, in fill order
    } cases[] = {
        // Points 2 and 3: rays 2-6 and 7-11.
        {"adjacent", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 2, 3},
        // Points 0 and 5: the first and the last are neighbours.
        {"wrapping", {0, 1, 2, 3, 4, 9, 10, 11, 12, 13}, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        misses_ = c.misses;
        kit::w32(game::mem::random_state, kSeed);
        rec().clear();
        place(2, 1.0f, false);  // radius 3: six markers
        ASSERT_EQ(shown(), 6u);
        EXPECT_EQ(rays_, 14u);  // four points hit at once, two try five times
        EXPECT_EQ(kit::r32(game::mem::random_state), generator_after(kSeed, 16));
        const auto y = [this](uint32_t i) { return kit::rf32(entry(i) + 8); };
        const auto ground = [this](uint32_t i) { return kit::rf32(entry(i) + 4) + kProbeRadius; };
        // The first missed point is filled from its neighbours while the second still holds the
        // actor's height; the second then from the first's new height.
        const float h = kActorHeight;
        float first, second;
        if (c.second == 3) {  // 2 between 1 and 3, then 3 between 2 and 4
            first = ground(1) + (h - ground(1)) * kShare;
            second = first + (ground(4) - first) * kShare;
        } else {  // 0 between 5 and 1, then 5 between 4 and 0
            first = h + (ground(1) - h) * kShare;
            second = ground(4) + (first - ground(4)) * kShare;
        }
        EXPECT_FLOAT_EQ(y(c.first), first);
        EXPECT_FLOAT_EQ(y(c.second), second);
        for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(kit::r8(entry(i) + 0x18), 1u);
    }
}

TEST_F(MoveRingTest, RetriedRaysMoveBothEndsWithinTheJitter) {
    misses_ = {0, 1, 2, 3, 4, 5};
    rays_ = 0;
    ends_.clear();
    const auto& ends = ends_;
    const uint32_t p = kit::alloc(12);
    kit::wf32(p, 4.0f);
    kit::wf32(p + 4, 9.0f);
    kit::wf32(p + 8, -2.0f);
    EXPECT_EQ(kit::call(game::ProbeGroundPoint, terrain_ + 8, p, float_bits(kProbeRadius), 0).u32(), 0u);
    ASSERT_EQ(ends.size(), 5u);
    for (size_t i = 0; i < ends.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ends[i][1], 100.0f);
        EXPECT_EQ(ends[i][4], -100.0f);
        EXPECT_EQ(ends[i][0], ends[i][3]);
        EXPECT_EQ(ends[i][2], ends[i][5]);
        const float off = std::hypot(ends[i][0] - 4.0f, ends[i][2] + 2.0f);
        if (i == 0) {
            EXPECT_EQ(off, 0.0f);
        } else {
            EXPECT_LE(off, 0.25f + 1e-6f);
        }
    }
    EXPECT_NE(ends[1][0], ends[2][0]);
    // The point keeps its place when no ground was found.
    EXPECT_EQ(kit::rf32(p), 4.0f);
    EXPECT_EQ(kit::rf32(p + 4), 9.0f);
    EXPECT_EQ(kit::rf32(p + 8), -2.0f);
}

// Vec3Set standing patched: the three words of its arguments, written as the game's routine
// writes them.
void vec3_set_called(uint8_t*, recomp_context* ctx) {
    for (int i = 0; i < 3; i++) kit::w32(kit::arg_u32(ctx, 0) + 4u * static_cast<uint32_t>(i), kit::arg_u32(ctx, 1 + i));
}

// While Vec3Set runs as built the probe sets the ray's ends in place: the first ends and the
// moved ones, the point, the generator and the argument registers come out as with Vec3Set
// called.
TEST_F(MoveRingTest, RayEndsSetInPlaceAsTheCallSetsThem) {
    const uint32_t p = kit::alloc(12);
    struct Run {
        std::vector<std::array<float, 6>> ends;
        std::vector<uint32_t> words;
    };
    const auto run = [&] {
        misses_ = {0, 1, 2};
        rays_ = 0;
        ends_.clear();
        kit::w32(game::mem::random_state, kSeed);
        kit::wf32(p, 4.0f);
        kit::wf32(p + 4, 9.0f);
        kit::wf32(p + 8, -2.0f);
        Run r;
        r.words.push_back(kit::call(game::ProbeGroundPoint, terrain_ + 8, p, float_bits(kProbeRadius), 0).u32());
        for (int i : {reg::a0, reg::a1, reg::a2, reg::a3}) r.words.push_back(static_cast<uint32_t>(kit::last_context().gpr[i]));
        for (uint32_t k = 0; k < 12; k += 4) r.words.push_back(kit::r32(p + k));
        r.words.push_back(kit::r32(game::mem::random_state));
        r.ends = ends_;
        return r;
    };
    const Run in_place = run();
    ASSERT_EQ(in_place.ends.size(), 4u);
    Run called;
    {
        kit::Doubles calls;
        calls.replace(game::Vec3Set, vec3_set_called);
        called = run();
    }
    EXPECT_EQ(in_place.words, called.words);
    EXPECT_EQ(in_place.ends, called.ends);
}

// ProbeGroundPoint standing patched by a double that runs the game's own routine: its first
// bytes put back for the call and the jump written again after it.
std::array<uint8_t, 16> g_probe_bytes;
uint32_t g_probes_called = 0;
void probe_passed_through(uint8_t* rdram, recomp_context* ctx) {
    g_probes_called++;
    auto* const fn = reinterpret_cast<void*>(game::ProbeGroundPoint);
    recomp::mods::restore_function_bytes(fn, g_probe_bytes);
    game::ProbeGroundPoint(rdram, ctx);
    recomp::mods::write_jump_patch(fn, reinterpret_cast<void*>(probe_passed_through));
}

// While ProbeGroundPoint runs as built the ring probes each marker in place: the markers, the
// ray ends, the generator, the direction, the registers and the words below the stack pointer
// come out as with the function called, with rays hitting, missing and retried, and with
// Vec3Set patched as well.
TEST_F(MoveRingTest, MarkersProbedInPlaceAsTheCallProbesThem) {
    struct Case {
        const char* what;
        std::set<uint32_t> misses;
        bool vec3_patched;
        uint32_t rays;
    } cases[] = {
        {"every ray hits", {}, false, 16},
        // Point 1 hits at its third ray, point 3 misses all five, point 8 hits at its second.
        {"retried and missed points", {1, 2, 5, 6, 7, 8, 9, 14}, false, 23},
        {"Vec3Set patched", {1, 2, 5, 6, 7, 8, 9, 14}, true, 23},
    };
    g_probe_bytes = recomp::mods::read_function_bytes(reinterpret_cast<void*>(game::ProbeGroundPoint));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = [&] {
            misses_ = c.misses;
            ends_.clear();
            kit::w32(game::mem::random_state, kSeed);
            place(5, 1.0f, false);  // sixteen markers
            const recomp_context& last = kit::last_context();
            std::vector<uint32_t> words;
            for (uint32_t k = 0; k < 20 * 28; k += 4) words.push_back(kit::r32(table_ + k));
            for (uint32_t a : {game::mem::random_state, game::mem::ring_direction, game::mem::ring_direction + 4})
                words.push_back(kit::r32(a));
            for (int r : {reg::v0, reg::a0, reg::a1, reg::a2, reg::a3, reg::sp}) words.push_back(static_cast<uint32_t>(last.gpr[r]));
            const uint32_t sp = static_cast<uint32_t>(last.gpr[reg::sp]);
            for (uint32_t k = 4; k <= 64; k += 4) words.push_back(kit::r32(sp - k));
            return std::make_pair(words, ends_);
        };
        kit::Doubles vec3;
        if (c.vec3_patched) vec3.replace(game::Vec3Set, vec3_set_called);
        const auto in_place = run();
        ASSERT_EQ(rays_, c.rays);
        g_probes_called = 0;
        decltype(run()) called;
        {
            kit::Doubles calls;
            calls.replace(game::ProbeGroundPoint, probe_passed_through);
            called = run();
        }
        EXPECT_EQ(g_probes_called, 16u);
        EXPECT_EQ(in_place.first, called.first);
        EXPECT_EQ(in_place.second, called.second);
    }
}

// FadeInRingMarker and DrawRingMarker standing patched by doubles that run the game's own
// routines: their first bytes put back for the call and the jump written again after it.
struct PassedThrough {
    GameFunction fn, self;
    std::array<uint8_t, 16> bytes;
    uint32_t called;
    void run(uint8_t* rdram, recomp_context* ctx) {
        called++;
        auto* const at = reinterpret_cast<void*>(fn);
        recomp::mods::restore_function_bytes(at, bytes);
        fn(rdram, ctx);
        recomp::mods::write_jump_patch(at, reinterpret_cast<void*>(self));
    }
};
PassedThrough g_fade, g_draw;
void fade_passed_through(uint8_t* rdram, recomp_context* ctx) { g_fade.run(rdram, ctx); }
void draw_passed_through(uint8_t* rdram, recomp_context* ctx) { g_draw.run(rdram, ctx); }

// While both run as built the ring fades and draws each shown marker in place: the table, the
// models' words, the calls made with their arguments, the display list's end, the registers
// and the words below the stack pointer come out as with both called; with either patched,
// both are called. Markers still fading in, shown already and near the 60-tick cap; ticks
// with high bits the fade does not count.
TEST_F(MoveRingTest, MarkersDrawnInPlaceAsTheCallsDrawThem) {
    struct Case {
        const char* what;
        bool fade_patched, draw_patched;
    } cases[] = {{"both patched", true, true}, {"fade patched", true, false}, {"draw patched", false, true}};
    g_fade = {game::FadeInRingMarker, fade_passed_through, recomp::mods::read_function_bytes(reinterpret_cast<void*>(game::FadeInRingMarker)), 0};
    g_draw = {game::DrawRingMarker, draw_passed_through, recomp::mods::read_function_bytes(reinterpret_cast<void*>(game::DrawRingMarker)), 0};
    const uint32_t dl = kit::alloc(0x400);
    const auto run = [&] {
        misses_ = {};
        place(5, 1.0f, false);  // sixteen markers, four hidden
        kit::w32(entry(1) + 0x14, 58);
        kit::wf32(entry(2) + 0x10, 1.0f);
        kit::w32(entry(2) + 0x14, 7);
        kit::wf32(entry(3) + 0x10, 0.25f);
        rec().clear();
        std::vector<uint32_t> words{kit::call(game::DrawMoveRing, dl, 0x50003u).u32()};
        const recomp_context& last = kit::last_context();
        for (int r : {reg::v0, reg::a0, reg::a1, reg::a2, reg::a3, reg::sp}) words.push_back(static_cast<uint32_t>(last.gpr[r]));
        const uint32_t sp = static_cast<uint32_t>(last.gpr[reg::sp]);
        for (uint32_t k = 4; k <= 64; k += 4) words.push_back(kit::r32(sp - k));
        for (uint32_t k = 0; k < 20 * 28; k += 4) words.push_back(kit::r32(table_ + k));
        for (uint32_t i = 0; i < 20; i++)
            for (uint32_t k = 0; k < 0x300; k += 4) words.push_back(kit::r32(kit::r32(entry(i)) + k));
        std::vector<std::pair<std::string, std::vector<uint32_t>>> calls;
        for (const kit::Call& c : rec().calls()) calls.emplace_back(c.name, c.args);
        return std::make_pair(words, calls);
    };
    const auto in_place = run();
    ASSERT_EQ(count("DrawModelInstance"), 16u);
    EXPECT_EQ(kit::rs32(entry(0) + 0x14), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_fade.called = g_draw.called = 0;
        decltype(run()) called;
        {
            kit::Doubles fade, draw;
            if (c.fade_patched) fade.replace(game::FadeInRingMarker, fade_passed_through);
            if (c.draw_patched) draw.replace(game::DrawRingMarker, draw_passed_through);
            called = run();
        }
        EXPECT_EQ(g_fade.called, c.fade_patched ? 16u : 0u);
        EXPECT_EQ(g_draw.called, c.draw_patched ? 16u : 0u);
        EXPECT_EQ(in_place.first, called.first);
        EXPECT_EQ(in_place.second, called.second);
    }
}

TEST_F(MoveRingTest, StickStepRebuildsTheRingAroundTheActor) {
    struct Case {
        const char* what;
        uint8_t allowance, focus;
        uint32_t near;
        bool steps;
    } cases[] = {
        {"walks", 3, 0, 1, true},
        {"allowance 1", 1, 0, 1, false},
        {"no focus", 3, 255, 1, false},
        {"focus elsewhere", 3, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        near_ = c.near;
        kit::w8(game::mem::fight_marked_a, c.focus);
        kit::w8(me_ + 0x21, c.allowance);
        kit::wf32(actor_ + 0x34, 1.0f);
        kit::wf32(actor_ + 0x68, 12.0f);
        kit::wf32(actor_ + 0x70, 11.0f);
        kit::wf32(game::mem::ring_direction, 1.0f);
        kit::wf32(game::mem::ring_direction + 4, 0.0f);
        kit::call(game::StepCombatantMove, me_, actor_);
        const auto targets = rec().calls_of("ActorSetTarget");
        ASSERT_EQ(targets.size(), c.steps ? 1u : 0u);
        EXPECT_EQ(count("CombatantTurnStep"), c.steps ? 2u : 0u);
        if (!c.steps) continue;
        EXPECT_EQ(targets[0].args[0], actor_);
        EXPECT_EQ(targets[0].args[1], actor_ + 0x68);
        EXPECT_EQ(bits_float(targets[0].args[2]), 3.0f);
        EXPECT_FLOAT_EQ(kit::rf32(entry(0) + 4), 12.0f + 4.0f);  // around the actor, radius 3 + 1
        EXPECT_FLOAT_EQ(kit::rf32(entry(0) + 12), 11.0f);
        EXPECT_EQ(kit::rf32(me_ + 0x08), 10.0f);  // the ring centre is the combatant's again
        EXPECT_EQ(kit::rf32(me_ + 0x0C), 10.0f);
    }
}

TEST_F(MoveRingTest, DrawFadesInPlacedMarkersAndReleaseGivesTheHeapBack) {
    place(2, 1.0f, false);
    kit::w32(entry(1) + 0x14, 58);
    const uint32_t dl = kit::alloc(0x400);
    EXPECT_EQ(kit::call(game::DrawMoveRing, dl, 3).u32(), dl + 6 * 8);
    EXPECT_EQ(count("DrawModelInstance"), 6u);
    const auto fog = rec().calls_of("SetupModelFog");
    ASSERT_EQ(fog.size(), 6u);
    EXPECT_EQ(fog[0].args[0], kit::r32(entry(0)));
    EXPECT_EQ(fog[0].args[1], 255u);  // alpha 1.0 x 255
    EXPECT_EQ(fog[0].args[2], 1u);
    EXPECT_EQ(kit::rf32(entry(0) + 0x10), 1.0f);
    EXPECT_EQ(kit::rs32(entry(0) + 0x14), 3);
    EXPECT_EQ(kit::rs32(entry(1) + 0x14), 60);  // at most 60
    EXPECT_EQ(kit::rs32(entry(6) + 0x14), 0);   // hidden: untouched
    // Once shown, the fade holds.
    kit::call(game::DrawMoveRing, dl, 3);
    EXPECT_EQ(kit::rs32(entry(0) + 0x14), 3);

    std::vector<uint32_t> models;
    for (uint32_t i = 0; i < 20; i++) models.push_back(kit::r32(entry(i)));
    kit::call(game::FreeMoveRing);
    EXPECT_EQ(kit::r32(game::mem::ring_table), 0u);
    const uint32_t queue = game::mem::far_cells_free_queue;
    ASSERT_EQ(kit::r16(queue + 0x800), 20u);
    for (uint32_t i = 0; i < 20; i++) {
        EXPECT_EQ(kit::r32(queue + 8 * i), models[i]);
        EXPECT_EQ(kit::r16(queue + 8 * i + 4), 1u);
    }
    EXPECT_EQ(heap_free_bytes(), heap_before_);
}

}  // namespace
}  // namespace screenstest
