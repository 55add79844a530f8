// Collision bodies moving through a grid with a floor (and a wall): bouncing and coming to
// rest, the world box, the step count, moving without collisions, the contact handlers a
// cell pass raises, moving toward a point, the pushes between bodies, and the contact point
// of an edge contact.
#include <limits>
#include <random>

#include "game/objects/collision_fixture.h"
#include "memory/memory.h"

namespace {

using namespace objtest;

class BodiesTest : public CollisionTest {
protected:
    static uint32_t material(float elasticity, float retention, uint16_t mask = 0) {
        const uint32_t m = kit::alloc(0x28);
        kit::wf32(m + game::mem::collision_material::elasticity, elasticity);
        kit::wf32(m + game::mem::collision_material::retention, retention);
        kit::w16(m + game::mem::collision_material::handler_mask, mask);
        return m;
    }
    // Motion parameters with no acceleration and damping 1 unless given.
    static uint32_t motion(V3f a1 = {0, 0, 0}, V3f a2 = {0, 0, 0}, float damping = 1.0f) {
        const uint32_t m = kit::alloc(0x1C);
        put(m + game::mem::motion_params::accel1, a1);
        put(m + game::mem::motion_params::accel2, a2);
        kit::wf32(m + game::mem::motion_params::damping, damping);
        return m;
    }
    static uint32_t profile(uint32_t motion_params, uint32_t material_record) {
        return kit::alloc_words({motion_params, material_record});
    }
    static uint32_t body(V3f pos, V3f vel, float radius, uint32_t own_profile) {
        const uint32_t b = kit::alloc(64);
        kit::call(game::BodyInit, b, radius, pos[0], pos[1], pos[2], vel[0], vel[1], vel[2]);
        kit::w32(b + game::mem::collision_body::profile, own_profile);
        return b;
    }
    static V3f position(uint32_t b) { return get<3>(b + game::mem::collision_body::position); }
    static V3f velocity(uint32_t b) { return get<3>(b + game::mem::collision_body::velocity); }

    // A 4x4 grid of unit cells: a floor at y = 0 everywhere, and with `wall` a wall at x = 2
    // facing -x in columns 1 and 2; the surfaces share `surface`.
    static uint32_t world(uint32_t surface, bool wall = false) {
        HostGrid g(4, 4);
        for (HostTriangle t : floor_y0(4.0f)) {
            t.profile = surface;
            g.list_everywhere(g.add(t));
        }
        if (wall)
            for (HostTriangle t : wall_x(2.0f, -1.0f)) {
                t.profile = surface;
                const uint16_t i = g.add(t);
                for (int row = 0; row < 4; row++) g.list(1, row, i), g.list(2, row, i);
            }
        return g.build();
    }
};

TEST_F(BodiesTest, ADroppedBodyBouncesDampedByBothMaterialsAndASlowOneComesToRest) {
    const uint32_t grid = world(profile(0, material(0.5f, 0.5f)));
    const uint32_t own = profile(motion(), material(0.8f, 0.9f));

    // Fast: the step takes the centre onto the floor; the pass pushes the sphere back out by
    // the whole depth its next move would reach and turns its velocity up, keeping the share
    // both elasticities give along the normal and both retentions of the rest.
    const uint32_t fast = body({1.5f, 1.0f, 2.5f}, {0, -1, 0}, 0.25f, own);
    kit::call(game::BodyStep, grid, fast, 1);
    const float f = 1.0f - 0.5f * 0.8f;
    EXPECT_TRUE(same_bits(position(fast), V3f{1.5f, 1.25f, 2.5f}));
    EXPECT_TRUE(same_bits(velocity(fast), V3f{0, (1.0f * (1.0f - 1.0f * f)) * (0.5f * 0.9f), 0}));
    EXPECT_EQ(kit::r16(fast + game::mem::collision_body::contacts), 1u);
    EXPECT_TRUE(same_bits(get<3>(fast + game::mem::collision_body::contact_normal), V3f{0, 1, 0}));
    EXPECT_TRUE(same_bits(get<3>(fast + game::mem::collision_body::contact_point), V3f{1.5f, 0, 2.5f}));

    // Slow: it touches, and having moved less than the rest threshold it goes back to where
    // it was before the step, with no velocity.
    const uint32_t slow = body({1.5f, 0.26f, 2.5f}, {0, -0.02f, 0}, 0.25f, own);
    kit::call(game::BodyStep, grid, slow, 1);
    EXPECT_TRUE(same_bits(position(slow), V3f{1.5f, 0.26f, 2.5f}));
    EXPECT_TRUE(same_bits(velocity(slow), V3f{0, 0, 0}));
    EXPECT_EQ(kit::r16(slow + game::mem::collision_body::contacts), 1u);
}

TEST_F(BodiesTest, TheStepCountDrivesTheMotionAndTheRestLimit) {
    const uint32_t grid = world(profile(0, material(0.5f, 0.5f)));
    // Gravity in two parts and damping, three sub-steps, high above the floor.
    const uint32_t falling = profile(motion({0, -0.25f, 0}, {0.5f, 0, 0}, 0.5f), material(1, 1));
    const uint32_t b = body({1, 3, 1}, {0, 0, 0}, 0.25f, falling);
    kit::call(game::BodyStep, grid, b, 3);
    V3f p{1, 3, 1}, v{0, 0, 0};
    for (int n = 0; n < 3; n++) {
        v = {((v[0] + 0.0f) + 0.5f) * 0.5f, ((v[1] + -0.25f) + 0.0f) * 0.5f, ((v[2] + 0.0f) + 0.0f) * 0.5f};
        p = {p[0] + v[0], p[1] + v[1], p[2] + v[2]};
    }
    EXPECT_TRUE(same_bits(position(b), p));
    EXPECT_TRUE(same_bits(velocity(b), v));
    EXPECT_EQ(kit::r16(b + game::mem::collision_body::contacts), 0u);

    // A body just into the floor and barely moving: with one sub-step it rests where it was;
    // with no sub-step (0 or negative) the pass still pushes it out but the limit is 0, so it
    // never freezes.
    const uint32_t own = profile(motion(), material(1, 1));
    struct Case {
        int steps;
        bool frozen;
    };
    for (const Case c : {Case{1, true}, Case{0, false}, Case{-3, false}}) {
        const uint32_t slow = body({1.5f, 0.245f, 2.5f}, {0, -0.001f, 0}, 0.25f, own);
        kit::call(game::BodyStep, grid, slow, c.steps);
        EXPECT_EQ(kit::r16(slow + game::mem::collision_body::contacts), 1u) << c.steps;
        if (c.frozen) {
            EXPECT_TRUE(same_bits(position(slow), V3f{1.5f, 0.245f, 2.5f}));
            EXPECT_TRUE(same_bits(velocity(slow), V3f{0, 0, 0}));
        } else {
            EXPECT_GT(position(slow)[1], 0.25f) << c.steps;
            EXPECT_GT(velocity(slow)[1], 0.0f) << c.steps;
        }
    }
}

TEST_F(BodiesTest, ABodyOnOrBeyondTheWorldBoundIsMarkedAndNoLongerMoves) {
    const uint32_t grid = world(profile(0, material(1, 1)));
    const uint32_t own = profile(motion(), material(1, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        V3f pos;
        bool outside;
    };
    const Case cases[] = {{{1000.0f, 2, 2}, true},  {{-1000.0f, 2, 2}, true}, {{2, 1000.0f, 2}, true},
                          {{2, 2, -1000.0f}, true}, {{999.0f, 2, 2}, false},  {{nan, 2, 2}, false}};
    for (const Case& c : cases) {
        const uint32_t b = body(c.pos, {0, 0.5f, 0}, 0.25f, own);
        kit::call(game::BodyStep, grid, b, 1);
        EXPECT_EQ(kit::r16(b + game::mem::collision_body::flags), c.outside ? 0x8000u : 0u) << c.pos[0] << " " << c.pos[1];
        EXPECT_EQ(position(b)[1], c.outside ? c.pos[1] : c.pos[1] + 0.5f) << c.pos[0] << " " << c.pos[1];
    }
    // Once marked it stays put, back inside or not.
    const uint32_t b = body({1, 2, 1}, {0, 0.5f, 0}, 0.25f, own);
    kit::w16(b + game::mem::collision_body::flags, 0x8000);
    kit::call(game::BodyStep, grid, b, 4);
    EXPECT_TRUE(same_bits(position(b), V3f{1, 2, 1}));

    // A body whose profile has no motion parameters stops the game.
    const uint32_t bare = body({1, 2, 1}, {0, 0, 0}, 0.25f, profile(0, material(1, 1)));
    EXPECT_EQ(kit::crashed([&] { kit::call(game::BodyStep, grid, bare, 1); }), 0x800A47CCu);
}

TEST_F(BodiesTest, Flag4000MovesThroughWallsWithoutAPass) {
    const uint32_t grid = world(profile(0, material(1, 1)), true);
    const uint32_t own = profile(motion(), material(1, 1));
    struct Case {
        uint16_t flags;
        float x;  // where it ends
        uint16_t contacts;
    };
    // Without the flag the wall turns it back; the contact count of the earlier step (7) is
    // rewritten only by a step that runs the pass.
    for (const Case c : {Case{0, 2.1f - 0.65f, 1}, Case{0x4000, 2.1f, 7}}) {
        const uint32_t b = body({1.8f, 1, 1.5f}, {0.3f, 0, 0}, 0.25f, own);
        kit::w16(b + game::mem::collision_body::flags, c.flags);
        kit::w16(b + game::mem::collision_body::contacts, 7);
        kit::call(game::BodyStep, grid, b, 1);
        EXPECT_FLOAT_EQ(position(b)[0], c.x) << c.flags;
        EXPECT_EQ(kit::r16(b + game::mem::collision_body::contacts), c.contacts) << c.flags;
        EXPECT_EQ(velocity(b)[0] < 0.0f, c.flags == 0) << c.flags;
    }
}

TEST_F(BodiesTest, MovingTowardAPointLandsOrStopsAtTheWall) {
    const uint32_t grid = world(profile(0, material(1, 1)), true);
    const uint32_t own = profile(motion(), material(1, 1));
    struct Case {
        V3f from, to, end;
        uint32_t short_of_target;
    };
    const Case cases[] = {
        {{0.5f, 1, 0.5f}, {1.0f, 1, 1.5f}, {1.0f, 1, 1.5f}, 0},           // free: lands on the target
        {{1.5f, 1, 1.5f}, {2.1f, 1, 1.5f}, {2.1f - 0.95f, 1, 1.5f}, 1},  // behind the wall: turned back
    };
    for (const Case& c : cases) {
        const uint32_t b = body(c.from, {9, 9, 9}, 0.25f, own);
        const uint32_t target = floats(c.to);
        EXPECT_EQ(kit::call(game::BodyMoveTo, grid, b, target).u32(), c.short_of_target) << c.to[0];
        EXPECT_TRUE(same_bits(get<3>(target), position(b))) << "the target holds where the body ended";
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(position(b)[i], c.end[i]) << c.to[0] << " " << i;
        EXPECT_TRUE(same_bits(velocity(b), V3f{0, 0, 0}));
    }
}

class BodyHandlersTest : public BodiesTest {
protected:
    kit::Recorder rec_;
    void SetUp() override {
        BodiesTest::SetUp();
        kit::load_game_functions();
        record_contact_handlers(rec_);
        kit::call(game::SetGlobalContactHandler, kGlobal);
    }
};

// One cell pass at a time: kinds 1, 2 and 4 as the body's material mask allows, kind 8 by
// the triangle's flag, none with body flag 0x1000.
TEST_F(BodyHandlersTest, ACellPassRaisesTheHandlersItsMaterialAndTrianglesAskFor) {
    struct Case {
        const char* what;
        uint16_t mask, tri_flags, body_flags, contacts_before;
        bool floor_cell;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"first contact of the step is damped: kind 1", 0x7, 0, 0, 0, true, {"handler1"}},
        {"again on a parallel surface: not damped, touched again: kind 2", 0x7, 0, 0, 1, true, {"handler2"}},
        {"an empty cell after a contact: kind 4", 0x7, 0, 0, 1, false, {"handler4"}},
        {"an empty cell, no contact yet", 0x7, 0, 0, 0, false, {}},
        {"mask clear", 0x0, 0, 0, 1, true, {}},
        {"triangle flag 0x1000 whatever the mask", 0x0, 0x1000, 0, 0, true, {"global"}},
        {"kind 1, then the global one", 0x7, 0x1000, 0, 0, true, {"handler1", "global"}},
        {"body flag 0x1000 silences all", 0x7, 0x1000, 0x1000, 0, true, {}},
    };
    for (const Case& c : cases) {
        const uint32_t surface = profile(0, material(1, 1));
        HostGrid g(2, 1);
        for (HostTriangle t : floor_y0(4.0f)) {
            t.profile = surface;
            t.flags = c.tri_flags;
            g.list(0, 0, g.add(t));
        }
        const uint32_t grid = g.build();
        const uint32_t b = body({1.5f, 0.3f, 2.5f}, {0, -0.2f, 0}, 0.25f, profile(motion(), material(1, 1, c.mask)));
        kit::w32(kit::r32(kit::r32(b + game::mem::collision_body::profile) + 4) + game::mem::collision_material::handler1, kHandler1);
        kit::w32(kit::r32(kit::r32(b + game::mem::collision_body::profile) + 4) + game::mem::collision_material::handler2, kHandler2);
        kit::w32(kit::r32(kit::r32(b + game::mem::collision_body::profile) + 4) + game::mem::collision_material::handler4, kHandler4);
        put(b + game::mem::collision_body::contact_normal, V3f{0, 1, 0});
        kit::w16(b + game::mem::collision_body::flags, c.body_flags);
        kit::w16(b + game::mem::collision_body::contacts, c.contacts_before);
        rec_.clear();
        const uint32_t cell = kit::r32(grid + game::mem::collision_grid::cells) + (c.floor_cell ? 0 : 20);
        const uint32_t touched = kit::call(game::BodyCollideCell, b, cell, kit::r32(grid + game::mem::collision_grid::triangles)).u32();
        EXPECT_EQ(touched, c.floor_cell ? 1u : 0u) << c.what;
        EXPECT_EQ(kit::r16(b + game::mem::collision_body::contacts), c.contacts_before + touched) << c.what;
        EXPECT_EQ(rec_.names(), c.calls) << c.what;
        const uint32_t tri = kit::r32(grid + game::mem::collision_grid::triangles) + 32;  // the one under the body
        for (const kit::Call& call : rec_.calls()) {
            const bool with_triangle = call.name == "handler1" || call.name == "global";
            EXPECT_EQ(call.args, (std::vector<uint32_t>{b, with_triangle ? tri : 0u})) << c.what << " " << call.name;
        }
    }
}

TEST_F(BodiesTest, TriangleFlagsChooseTheSurfacesEffect) {
    // 0x0002 hands the surface's motion parameters to the body's profile (every body sharing
    // it sees them); 0x0001 reports the face without bouncing.
    const uint32_t surface_motion = motion({0, -1, 0});
    struct Case {
        uint16_t flags;
        bool bounced, takes_motion;
    };
    for (const Case c : {Case{0x0002, true, true}, Case{0x0001, false, false}, Case{0x0003, false, true}}) {
        const uint32_t surface = profile(surface_motion, material(1, 1));
        HostGrid g(1, 1, 4.0f);
        for (HostTriangle t : floor_y0(4.0f)) {
            t.profile = surface;
            t.flags = c.flags;
            g.list(0, 0, g.add(t));
        }
        const uint32_t grid = g.build();
        const uint32_t own_motion = motion();
        const uint32_t b = body({1.5f, 0.3f, 2.5f}, {0, -0.2f, 0}, 0.25f, profile(own_motion, material(1, 1)));
        kit::call(game::BodyCollideCell, b, kit::r32(grid + game::mem::collision_grid::cells), kit::r32(grid + game::mem::collision_grid::triangles));
        EXPECT_EQ(velocity(b)[1] > 0.0f, c.bounced) << c.flags;
        EXPECT_EQ(kit::r32(kit::r32(b + game::mem::collision_body::profile)), c.takes_motion ? surface_motion : own_motion) << c.flags;
    }
}

// The edge test is the only one to make contact here: the face test returns before it writes
// its crossing point (the sphere leaves the plane), and the triangle has no corner flags. The
// contact point is then the edge point found, whatever the stack held before.
TEST_F(BodiesTest, AnEdgeContactRecordsTheEdgePointFound) {
    const uint32_t surface = profile(0, material(1, 1));
    HostGrid g(1, 1, 4.0f);
    HostTriangle edge_only{{V3f{-0.5f, 0, 1}, V3f{0.5f, 0, 1}, V3f{0, 0, 2}}, {0, 1, 0}, 0x0004, 0, surface};
    g.list(0, 0, g.add(edge_only));
    const uint32_t grid = g.build();
    const V3f from{0, 0.2f, 0.7f}, heading{0, 0.4f, 1};
    const float r = 0.5f;

    // What the face and edge tests answer for this body, on a copy.
    const uint32_t probe = body(from, heading, r, surface);
    const uint32_t tri = kit::r32(grid + game::mem::collision_grid::triangles);
    const uint32_t d1 = floats({0}), untouched = floats(V3f{7, 7, 7});
    ASSERT_EQ(kit::call(game::BodySweepTriangle, probe + game::mem::collision_body::position, probe + game::mem::collision_body::velocity, r, tri, d1, untouched).u32(), 0u);
    ASSERT_TRUE(same_bits(get<3>(untouched), V3f{7, 7, 7})) << "the face test must not write its point here";
    const uint32_t distance = floats({0}), dir = floats(V3f{});
    ASSERT_EQ(kit::call(game::SphereSweepEdge, probe, r, kit::r32(tri), kit::r32(tri + 4), distance, dir).u32(), 1u);
    const V3f d = get<3>(dir);
    const float k = kit::rf32(distance);
    const V3f edge_point{from[0] + d[0] * k, from[1] + d[1] * k, from[2] + d[2] * k};

    // Junk where the pass keeps its locals.
    for (uint32_t a = kit::stack_top - 0x2000; a < kit::stack_top; a += 4) kit::w32(a, 0x7F7F7F7F);
    const uint32_t b = body(from, heading, r, profile(motion(), material(1, 1)));
    ASSERT_EQ(kit::call(game::BodyCollideCell, b, kit::r32(grid + game::mem::collision_grid::cells), tri).u32(), 1u);
    EXPECT_TRUE(same_bits(get<3>(b + game::mem::collision_body::contact_point), edge_point));
    EXPECT_TRUE(same_bits(get<3>(b + game::mem::collision_body::contact_normal), d));
    EXPECT_LT(position(b)[2], from[2]) << "pushed back off the edge";
}

// The push moves A out along the line to B and damps its velocity by both materials (the
// velocity is turned only when it points away from B: the line to B serves as the normal).
TEST_F(BodiesTest, BodiesPushEachOtherApart) {
    const uint32_t own = profile(motion(), material(0.5f, 1));
    const float damped = 1.0f * (1.0f - 1.0f * (1.0f - 0.5f * 0.5f));
    struct Case {
        const char* what;
        V3f b_pos;
        uint16_t a_flags;
        uint32_t result;
        bool writes_out, pushed;
    };
    // A (radius 0.5, scale 1.5) at the origin moving toward B (radius 0.5, scale 1) along x
    // at another height: the ground-plane test sees 1.25 between the centres, just touching.
    const Case cases[] = {
        {"just touching", {1.25f, 3, 0}, 0, 1, true, true},
        {"apart", {2.0f, 3, 0}, 0, 0, true, false},
        {"overlapping", {1.0f, 3, 0}, 0, 1, true, true},
        {"A not pushed", {1.0f, 3, 0}, 0x0001, 1, false, false},
    };
    for (const Case& c : cases) {
        const uint32_t a = body({0, 0, 0}, {1, 0, 0}, 0.5f, own);
        const uint32_t b = body(c.b_pos, {0, 0, 0}, 0.5f, own);
        kit::w16(a + game::mem::collision_body::flags, c.a_flags);
        const uint32_t out = floats({-1.0f});
        EXPECT_EQ(kit::call(game::BodyCollideBodyFlat, a, 1.5f, b, 1.0f, out).u32(), c.result) << c.what;
        EXPECT_EQ(kit::rf32(out), c.writes_out ? c.b_pos[0] : -1.0f) << c.what;
        EXPECT_TRUE(same_bits(velocity(a), V3f{c.pushed ? damped : 1.0f, 0, 0})) << c.what;
        EXPECT_TRUE(same_bits(position(a), V3f{c.pushed ? c.b_pos[0] - 1.25f : 0.0f, 0, 0})) << c.what;
    }

    // In space the height counts: B 3 above is out of reach; beside A it pushes A off.
    const uint32_t a = body({0, 0, 0}, {1, 0, 0}, 0.5f, own);
    EXPECT_EQ(kit::call(game::BodyCollideBody, a, body({0.75f, 3, 0}, {0, 0, 0}, 0.5f, own)).u32(), 0u);
    EXPECT_EQ(kit::call(game::BodyCollideBody, a, body({0.75f, 0, 0}, {0, 0, 0}, 0.5f, own)).u32(), 1u);
    EXPECT_TRUE(same_bits(position(a), V3f{-0.25f, 0, 0}));
    EXPECT_TRUE(same_bits(velocity(a), V3f{damped, 0, 0}));
}

void sqrt_in_place(uint8_t*, recomp_context* ctx) {
    recomp::set_fpr_float(ctx, 0, __builtin_sqrtf(recomp::fpr_float(ctx, 12)));
}

// A pair out of reach is answered without the calls while none of them is replaced: random
// pairs (close, far, at their reach, NaN and infinite places, odd scales, a large and a small
// normalising floor) give the same answer, distance and bodies as with sqrtf replaced by a
// double, which sends every pair through SphereTouchPointFlat and Vec3Normalize.
TEST_F(BodiesTest, PairsOutOfReachAnswerAsTheCallsDo) {
    const uint32_t own = profile(motion(), material(0.5f, 0.75f));
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> near(-2.0f, 2.0f);
    const float odd[] = {kNaN, std::numeric_limits<float>::infinity(), -0.0f, 1e-30f, 1e30f};
    auto place = [&](int k) {
        V3f p{near(rng), near(rng), near(rng)};
        if (k % 7 == 0) p[rng() % 3] = odd[rng() % 5];
        return p;
    };
    int apart = 0, touching = 0;
    for (int k = 0; k < 300; k++) {
        const V3f pa = place(k), va{near(rng), 0.0f, near(rng)};
        V3f pb = place(k + 3);
        const float ra = std::fabs(near(rng)), rb = std::fabs(near(rng)), sa = near(rng), sb = near(rng);
        // Now and then exactly at the reach of both along x.
        if (k % 6 == 1) pb = {pa[0] + ((sb * rb) + sa * ra), pb[1], pa[2]};
        kit::wf32(game::mem::vec3_min_divisor, k % 5 == 0 ? 1.5f : 0.001f);
        struct Outcome {
            uint32_t result, out;
            std::array<uint32_t, 16> a, b;
        };
        auto run = [&](bool through_calls) {
            kit::Doubles doubles;
            if (through_calls) doubles.replace(game::sqrtf, sqrt_in_place);
            const uint32_t a = body(pa, va, ra, own), b = body(pb, {0, 0, 0}, rb, own);
            const uint32_t out = floats({-1.0f});
            Outcome o{kit::call(game::BodyCollideBodyFlat, a, sa, b, sb, out).u32(), kit::r32(out), {}, {}};
            for (uint32_t i = 0; i < 16; i++) o.a[i] = kit::r32(a + 4 * i), o.b[i] = kit::r32(b + 4 * i);
            return o;
        };
        const Outcome direct = run(false), called = run(true);
        ASSERT_EQ(direct.result, called.result) << k;
        EXPECT_EQ(direct.out, called.out) << k;
        EXPECT_EQ(direct.a, called.a) << k;
        EXPECT_EQ(direct.b, called.b) << k;
        (called.result != 0 ? touching : apart)++;
    }
    EXPECT_GT(apart, 100) << "most pairs out of reach";
    EXPECT_GT(touching, 25) << "and a fair share within it";
}

}  // namespace
