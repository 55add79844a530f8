// The combat camera: framing a focus pair, standing behind the acting actor, the follow call's
// arguments, holding, and the ground ray. The ray cast, the follow camera and the height
// lookup are recording doubles; the vector and camera-record routines are the game's own.
#include <array>
#include <vector>

#include "combat/combat.h"
#include "memory/prelude.h"
#include "combat_screens/combat_screens.h"
#include "kit.h"
#include "objects/objects.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace cs = game::combat_screens;
using V = std::array<float, 3>;

uint32_t fb(float f) { return game::abi::float_bits(f); }

constexpr uint32_t kRay = 0x800A42E8, kTrack = 0x800A69D8, kHeightMinus = 0x8006C748;

class CombatCameraTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        kit::wf32(game::mem::vec2_min_divisor, 0.001f);
        kit::wf32(game::mem::vec3_min_divisor, 0.001f);
        kit::wf64(game::mem::cam_pull_raise, 4.0);
        kit::wf32(game::mem::cam_ray_half, 10.0f);
        kit::wf32(game::mem::cam_clearance, 2.0f);
        kit::wf32(game::mem::cam_same_shift, 1.0f);
        kit::wf32(game::mem::cam_pair_limit, 100.0f);
        kit::wf32(game::mem::cam_look_fraction, 0.5f);
        kit::wf32(game::mem::cam_side_raise, 3.0f);
        kit::wf32(game::mem::cam_snap, 1000.0f);
        kit::wf32(game::mem::cam_nearest_radius, 20.0f);
        kit::wf32(game::mem::cam_behind, 5.0f);
        kit::wf64(game::mem::cam_behind_raise, 2.0);
        const std::pair<uint32_t, float> follow[] = {
            {game::mem::cam_follow_w1, 1.5f}, {game::mem::cam_follow_w2, 2.5f}, {game::mem::cam_aim_w1, 3.5f}, {game::mem::cam_aim_w2, 4.5f},
            {game::mem::cam_mode9_distance, 6.0f}, {game::mem::cam_k_12c, 0.125f}, {game::mem::cam_k_130, 0.25f}, {game::mem::cam_k_134, 0.375f},
            {game::mem::cam_k_138, 0.625f}, {game::mem::cam_k_13c, 0.75f}, {game::mem::cam_k_140, 0.875f}, {game::mem::cam_hold_distance, 4.0f}};
        for (const auto& [a, v] : follow) kit::wf32(a, v);
        kit::wf32(game::mem::ticks, 2.75f);

        camera_ = kit::alloc(0x60);
        actors_ = kit::alloc(8 * game::mem::actor::size);
        table_ = kit::alloc(16);
        kit::w16(table_ + game::mem::actor_table::capacity, 8);
        kit::w32(table_ + game::mem::actor_table::rig, camera_);
        kit::w16(table_ + game::mem::actor_table::current, 0xFFFF);
        kit::w32(table_ + game::mem::actor_table::array, actors_);
        record_ = kit::alloc(0x5300);
        kit::w32(game::mem::combat_record, record_);

        rec_.at(kRay, "RayCastCollision", 7, [this](uint8_t*, recomp_context* ctx) {
            if (rays_.empty() || !rays_.front().hit) {
                if (!rays_.empty()) rays_.erase(rays_.begin());
                return 0u;
            }
            kit::wf32(kit::arg_u32(ctx, 4) + 4, rays_.front().y);
            rays_.erase(rays_.begin());
            return 0x10001u;
        });
        rec_.at(kTrack, "CameraTrack", 16, [this](uint8_t*, recomp_context* ctx) {
            focus_ = get(kit::arg_u32(ctx, 1));
            facing_ = get(kit::arg_u32(ctx, 2));
            return 0u;
        });
        rec_.at(kHeightMinus, "GetIdHeightMinus", 2, [](uint8_t*, recomp_context* ctx) {
            recomp::set_fpr_float(ctx, 0, 1.5f);
            return 0u;
        });
    }

    static V get(uint32_t a) { return {kit::rf32(a), kit::rf32(a + 4), kit::rf32(a + 8)}; }
    static void put(uint32_t a, V v) {
        for (int i = 0; i < 3; i++) kit::wf32(a + 4 * i, v[i]);
    }
    uint32_t actor(int slot, V at, int16_t id, bool party_side = false) {
        const uint32_t a = actors_ + game::mem::actor::size * slot;
        put(a + game::mem::actor::position, at);
        kit::w16(a + game::mem::actor::index, static_cast<uint16_t>(id));
        kit::w16(a + game::mem::actor::in_use, 1);
        kit::w8(a + game::mem::actor::keep_code, party_side ? 1 : 0);
        return a;
    }
    // The acting combatant, whose actor is `a` (combatant index 3).
    void acting(uint32_t a) {
        const uint32_t c = kit::alloc(0x100);
        kit::w8(c + game::mem::combatant::actor_slot, 3);
        kit::w32(game::mem::combat_actor_table + 12, a);
        kit::w32(record_ + game::mem::combat_state::current, c);
    }
    void update() { kit::call(game::CombatCameraUpdate, table_); }

    struct Ray {
        bool hit;
        float y;
    };
    kit::Recorder rec_;
    std::vector<Ray> rays_;
    V focus_{}, facing_{};
    uint32_t camera_ = 0, actors_ = 0, table_ = 0, record_ = 0;
};

// Focus actors of one id (at one place) are shifted apart before framing; within the limit
// the look-at goal sits between them and the camera goes to the side point nearer to it.
TEST_F(CombatCameraTest, FocusActorsOfOneIdAreShiftedApart) {
    const uint32_t a = actor(0, {0, 0, 0}, 7), b = actor(1, {0, 0, 0}, 7);
    put(camera_ + game::mem::camera::eye, {0, 0, 50});
    kit::call(game::CombatCameraSetPair, a, b);
    kit::call(game::CombatCameraFramePair, camera_, fb(0.0f));
    // P = (-1, 0, 0); d = (-1, 0, 0), length 1; t = d x 0.5; Q = (-0.5, 0, 0); s = d x 6;
    // S1 = (Q.x + s.z, Q.y + 3, Q.z - s.x) = (-0.5, 3, 6) is nearer to (0, 0, 50).
    EXPECT_EQ(get(camera_ + game::mem::camera::look_goal), (V{-0.5f, 0, 0}));
    EXPECT_EQ(get(camera_ + game::mem::camera::eye_goal), (V{-0.5f, 3, 6}));
    EXPECT_EQ(kit::rs16(game::mem::cam_pair_state), 2);
}

// Beyond the limit the goal is the first actor raised and pulled 4 units from the second and
// the look-at goal the second; a camera within the snap distance only eases (1/8 of the gap
// for the position, 1/4 for the look-at, per call), a farther one jumps.
TEST_F(CombatCameraTest, AFarPairIsPulledBackAndTheCameraEasesOrJumps) {
    kit::wf32(game::mem::cam_pair_limit, 1.0f);
    kit::wf32(game::mem::cam_snap, 2.0f);
    const uint32_t a = actor(0, {3, 0, 0}, 1), b = actor(1, {0, 0, 0}, 2);
    // P raised by 4: (3, 4, 0); pulled 4 units along P - Q of length 5.
    const V goal{3.0f + 3.0f / 5.0f * 4.0f, 4.0f + 4.0f / 5.0f * 4.0f, 0.0f};
    struct Case {
        V start;
        bool jumps;
    };
    for (const Case c : {Case{{goal[0], goal[1], 1.0f}, false}, Case{{goal[0], goal[1], 10.0f}, true}}) {
        SCOPED_TRACE(c.jumps);
        put(camera_ + game::mem::camera::eye, c.start);
        put(camera_ + game::mem::camera::eye_goal, c.start);
        put(camera_ + game::mem::camera::look_at, {0, 0, 8});
        kit::call(game::CombatCameraSetPair, a, b);
        kit::call(game::CombatCameraFramePair, camera_, fb(0.0f));
        EXPECT_EQ(get(camera_ + game::mem::camera::eye_goal), goal);
        EXPECT_EQ(get(camera_ + game::mem::camera::look_goal), (V{0, 0, 0}));
        V want_position = c.jumps ? goal : V{goal[0], goal[1], c.start[2] - (c.start[2] - 0.0f) / 8.0f};
        EXPECT_EQ(get(camera_ + game::mem::camera::eye), want_position);
        EXPECT_EQ(get(camera_ + game::mem::camera::look_at), (V{0, 0, 8.0f - 8.0f / 4.0f}));
        // Framed: later calls only ease.
        kit::call(game::CombatCameraFramePair, camera_, fb(0.0f));
        want_position[2] = want_position[2] - (want_position[2] - 0.0f) / 8.0f;
        EXPECT_EQ(get(camera_ + game::mem::camera::eye), want_position);
        EXPECT_EQ(get(camera_ + game::mem::camera::look_at), (V{0, 0, 6.0f - 6.0f / 4.0f}));
    }
}

// A reframe request or a turn change with no eligible actor in the radius leaves the goal; with
// one, the goal goes behind the actor, away from it.
TEST_F(CombatCameraTest, ThePlaceBehindTheActingActorNeedsANearbyActor) {
    const uint32_t hero = actor(0, {0, 0, 0}, 11, true);
    actor(1, {30, 0, 0}, 12);        // beyond the radius (20)
    actor(2, {5, 0, 0}, 13, true);   // party side: never the nearest
    kit::w16(table_ + game::mem::actor_table::current, 0);
    acting(hero);
    put(camera_ + game::mem::camera::eye_goal, {9, 9, 9});
    put(camera_ + game::mem::camera::eye, {9, 9, 9});
    kit::w16(game::mem::cam_reframe, 1);
    update();
    EXPECT_EQ(get(camera_ + game::mem::camera::eye_goal), (V{9, 9, 9}));
    EXPECT_EQ(kit::rs16(game::mem::cam_reframe), 0);
    EXPECT_EQ(kit::rs16(game::mem::cam_last_placed), 11) << "the turn-change step placed nothing either";

    // An actor at (0, 0, 8): the goal 5 units behind the hero, away from it, raised by 2.
    actor(3, {0, 0, 8}, 14);
    kit::w16(game::mem::cam_reframe, 1);
    update();
    EXPECT_EQ(get(camera_ + game::mem::camera::eye_goal), (V{0, 2, -5}));
    EXPECT_EQ(get(camera_ + game::mem::camera::eye), (V{0, 2, -5})) << "a reframe jumps";
    EXPECT_EQ(get(camera_ + game::mem::camera::look_at), (V{0, 0, 0}));
}

// The ground ray: a hit clamps the camera to the clearance above it; the first miss after a
// hit still clamps to that height, the second leaves the camera alone.
TEST_F(CombatCameraTest, AMissRightAfterAHitUsesTheRememberedGround) {
    put(camera_ + game::mem::camera::eye, {1, 5.5f, 2});
    rays_ = {{true, 5.0f}, {false, 0}, {false, 0}};
    kit::call(game::CameraKeepAboveGround, camera_, 0x80500000u);
    EXPECT_EQ(kit::rf32(camera_ + game::mem::camera::eye + 4), 7.0f);
    EXPECT_EQ(kit::rf32(camera_ + game::mem::camera::eye_goal + 4), 7.0f);
    const auto rays = rec_.calls_of("RayCastCollision");
    ASSERT_EQ(rays.size(), 1u);
    EXPECT_EQ(rays[0].args[0], 0x80500000u);
    EXPECT_EQ(get(rays[0].args[1]), (V{1, 15.5f, 2}));
    EXPECT_EQ(get(rays[0].args[2]), (V{1, -4.5f, 2}));
    EXPECT_EQ(rays[0].args[3], fb(0.5f));
    EXPECT_EQ(rays[0].args[5], 0u);
    EXPECT_EQ(rays[0].args[6], 1u);

    kit::wf32(camera_ + game::mem::camera::eye + 4, 6.0f);
    kit::call(game::CameraKeepAboveGround, camera_, 0x80500000u);
    EXPECT_EQ(kit::rf32(camera_ + game::mem::camera::eye + 4), 7.0f) << "the first miss";
    kit::wf32(camera_ + game::mem::camera::eye + 4, 6.0f);
    kit::call(game::CameraKeepAboveGround, camera_, 0x80500000u);
    EXPECT_EQ(kit::rf32(camera_ + game::mem::camera::eye + 4), 6.0f) << "the second miss";
}

// The follow call: camera, focus, facing, the tick count, ten floats and two halves, in order;
// in modes 11 and 18 the focus is the cursor with the aiming values, in mode 9 a far acting
// actor turns following off.
TEST_F(CombatCameraTest, TheFollowCallGetsItsValuesInOrder) {
    const uint32_t current = actor(0, {1, 2, 3}, 5, true);
    kit::wf32(current + game::mem::actor::facing, 0.6f);
    kit::wf32(current + game::mem::actor::facing + 4, -0.8f);
    kit::w16(table_ + game::mem::actor_table::current, 0);
    kit::wf32(record_ + game::mem::combat_state::look_x, 7.0f);
    kit::wf32(record_ + game::mem::combat_state::look_y, 9.0f);
    const uint32_t far = actor(1, {1, 2, 30}, 6, true);
    struct Case {
        uint8_t mode;
        uint32_t acting_actor;
        float w1, w2;
        V focus;
        uint32_t follow;
    };
    const Case cases[] = {
        {1, current, 1.5f, 2.5f, {1, 2, 3}, 1},
        {11, current, 3.5f, 4.5f, {7, 2, 9}, 1},
        {18, current, 3.5f, 4.5f, {7, 2, 9}, 1},
        {9, far, 1.5f, 2.5f, {1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        kit::w8(game::mem::fight_state, c.mode);
        acting(c.acting_actor);
        kit::w16(game::mem::cam_last_placed, static_cast<uint16_t>(kit::r16(c.acting_actor + game::mem::actor::index)));
        rec_.clear();
        update();
        const auto tracks = rec_.calls_of("CameraTrack");
        ASSERT_EQ(tracks.size(), 1u);
        const std::vector<uint32_t> tail(tracks[0].args.begin() + 3, tracks[0].args.end());
        EXPECT_EQ(tail, (std::vector<uint32_t>{2, fb(c.w1), fb(c.w2), fb(0.125f), fb(0.75f), fb(0.875f), fb(0.75f),
                                               fb(0.25f), fb(0.375f), fb(0.625f), fb(0.125f), 0, c.follow}));
        EXPECT_EQ(tracks[0].args[0], camera_);
        EXPECT_EQ(focus_, c.focus);
        EXPECT_EQ(facing_, (V{0.6f, 0, -0.8f}));
        EXPECT_EQ(kit::r16(camera_ + game::mem::camera::mode), cs::combat_camera_mode);
    }
}

// Acting with an actor the camera does not stand behind: the camera stays at its previous
// goal, at least 4 units from the look-at in the ground plane.
TEST_F(CombatCameraTest, HoldingKeepsTheCameraAwayFromTheLookAt) {
    const uint32_t current = actor(0, {0, 0, 0}, 5);
    kit::w16(table_ + game::mem::actor_table::current, 0);
    acting(current);
    struct Case {
        V goal, want;
    };
    for (const Case c : {Case{{1, 5, 0}, {4, 5, 0}}, Case{{0, 5, -6}, {0, 5, -6}}}) {
        put(camera_ + game::mem::camera::look_at, {0, 0, 0});
        put(camera_ + game::mem::camera::eye_goal, c.goal);
        put(camera_ + game::mem::camera::eye, {20, 20, 20});
        update();
        EXPECT_EQ(get(camera_ + game::mem::camera::eye), c.want);
        EXPECT_EQ(get(camera_ + game::mem::camera::eye_goal), c.want);
    }
}

// No current actor (-1) or no acting combatant: the steps that read them are skipped.
TEST_F(CombatCameraTest, MissingActorsSkipTheirSteps) {
    put(camera_ + game::mem::camera::eye_goal, {9, 9, 9});
    kit::w16(game::mem::cam_reframe, 1);
    kit::call(game::CombatCameraSetPair, actors_, actors_ + game::mem::actor::size);
    update();  // no acting combatant, current -1
    EXPECT_EQ(kit::rs16(game::mem::cam_reframe), 0);
    EXPECT_EQ(kit::rs16(game::mem::cam_pair_state), 1) << "no framing without a current actor";
    kit::call(game::CombatCameraClearPair);
    EXPECT_EQ(kit::r32(game::mem::cam_first), 0u);
    update();
    EXPECT_TRUE(rec_.calls_of("CameraTrack").empty());
    kit::w32(game::mem::combat_record, 0);
    kit::w16(table_ + game::mem::actor_table::current, 0);
    actor(0, {0, 0, 0}, 5);
    update();  // no fight record: follows without an acting actor
    EXPECT_EQ(rec_.calls_of("CameraTrack").size(), 1u);
    EXPECT_EQ(get(camera_ + game::mem::camera::eye_goal), (V{9, 9, 9}));
}

}  // namespace
