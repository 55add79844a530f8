// Scripted movement: the waypoint ring, moves started and dropped, arrival, moves that get
// stuck, facing and the leash.
#include <cmath>

#include "actors_fixture.h"
#include "memory/memory.h"

namespace actortest {
namespace {

// Steps one actor, a_, through scripted moves and looks at its flags, ring and stick after each
// call. The first waypoint becomes the destination at once and later ones wait in the ring; step
// then runs ActorMovementStep, which steers by writing the stick, ends a move on arrival or when
// it makes no headway, and takes the next waypoint. Nothing in these tests carries the actor along
// the stick, so its position changes only when a routine or a test places it.
class ActorMovesTest : public ActorsTest {
protected:
    void SetUp() override {
        ActorsTest::SetUp();
        make_table(4);
        rec().at(0x8000A234, "DebugStub", 0);
        a_ = spawn(4, 0.5f, 4, asset_);
        kit::wf32(game::mem::ticks, 1.0f);
    }
    void queue(float x, float z, float radius = 0.5f, uint16_t speed = 0) const {
        kit::call(game::ActorQueueWaypoint, a_, x, z, radius, speed);
    }
    void move_to(float x, float z, float radius = 0.5f, uint16_t speed = 0) const {
        kit::call(game::ActorMoveTo, a_, x, z, radius, speed);
    }
    void step() const { kit::call(game::ActorMovementStep, a_); }
    // Adds up the entries' queued words, which works as a count because a waiting entry holds 1
    // and a free one 0.
    uint32_t queued() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < game::mem::actor::ring_entries; i++) n += kit::r16(a_ + game::mem::actor::ring + game::mem::actor_waypoint::size * i + game::mem::actor_waypoint::queued);
        return n;
    }
    std::array<float, 2> destination() const { return objtest::get<2>(a_ + game::mem::actor::destination); }
    uint32_t a_ = 0;
};

// One waypoint in progress and sixteen in the ring make seventeen accepted. The eighteenth must
// change neither the ring nor its write index, and is reported through DebugStub.
TEST_F(ActorMovesTest, TheFirstWaypointStartsAtOnceAndSixteenWaitBehindIt) {
    // Only the first waypoint has speed 1, so flag_speed_a shows that the speed came from the move
    // in progress and not from a waiting one.
    for (int i = 0; i < 17; i++) queue(static_cast<float>(i), 1.0f, 0.25f, i == 0 ? 1 : 0);
    EXPECT_EQ(destination(), (std::array<float, 2>{0, 1}));
    EXPECT_EQ(flags(a_) & (game::mem::actor::flag_moving | game::mem::actor::flag_speed_a | game::mem::actor::flag_control), game::mem::actor::flag_moving | game::mem::actor::flag_speed_a | game::mem::actor::flag_control);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::arrival_radius), 0.25f);
    // The starting value lies far above the distances used here, so the first step always counts
    // as getting closer.
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::last_distance), 1000.0f);
    EXPECT_EQ(queued(), 16u);
    EXPECT_EQ(calls("DebugStub"), 0u);
    const uint16_t write = kit::r16(a_ + game::mem::actor::ring_write);
    queue(99, 99);
    EXPECT_EQ(queued(), 16u) << "the 18th is refused";
    EXPECT_EQ(kit::r16(a_ + game::mem::actor::ring_write), write);
    EXPECT_EQ(calls("DebugStub"), 1u);
}

// A direct move replaces everything: both waiting entries are dropped, the write index returns to
// 0 and the new point becomes the destination. With speed 0 the flag for the first speed stays
// off.
TEST_F(ActorMovesTest, AMoveToDuringAMoveDropsTheQueue) {
    queue(1, 1);
    queue(2, 2);
    queue(3, 3);
    EXPECT_EQ(queued(), 2u);
    move_to(8, 9, 0.5f, 0);
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(kit::r16(a_ + game::mem::actor::ring_write), 0u);
    EXPECT_EQ(destination(), (std::array<float, 2>{8, 9}));
    EXPECT_EQ(flags(a_) & (game::mem::actor::flag_moving | game::mem::actor::flag_speed_a), game::mem::actor::flag_moving) << "the second speed";
}

// The actor stands at x = 4 and the first point is 0.25 away, inside the radius of 0.5. The step
// that finds this out also loads the next waypoint, so no step is lost standing still.
TEST_F(ActorMovesTest, ADestinationWithinTheRadiusEndsAtOnceAndStartsTheNext) {
    queue(4.25f, 4.0f, 0.5f);  // already there
    queue(10, 4);
    queue(12, 4);
    step();
    EXPECT_EQ(destination(), (std::array<float, 2>{10, 4})) << "the next one started in the same step";
    EXPECT_EQ(flags(a_) & game::mem::actor::flag_moving, game::mem::actor::flag_moving);
    EXPECT_EQ(queued(), 1u);
    // The way went to the stick through the second speed: (dx, -dz).
    EXPECT_EQ(rec().calls_of("VelocityB").size(), 1u);
    // Still the way to the old point, 4.25 - 4, although the destination has already changed. The
    // new one, 10 - 4 = 6, reaches the stick in the next step.
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::stick_x), 0.25f);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::stick_y), -0.0f);
    step();
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::stick_x), 6.0f);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::last_distance), 6.0f);
}

// The actor never gets closer, so each case measures how long the step waits. The first step still
// improves on the starting distance; after it come 30 steps without headway, or 300 during a
// scene, which gives 31 and 301. While walking freely the move is never given up.
TEST_F(ActorMovesTest, ABlockedMoveEndsByItsPatience) {
    const uint32_t combat = kit::alloc(0x5000);
    const struct {
        const char* what;
        uint8_t field;
        uint32_t scene, combat;
        int steps;  // steps until the move ended, 0 for never
    } cases[] = {
        {"scripted", 1, 0, 0, 31},
        {"during a scene", 1, 1, 0, 301},
        {"free walking", ac::field_walking, 0, 0, 0},
        {"in a fight", 1, 0, combat, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::w8(game::mem::field_action, c.field);
        kit::w32(game::mem::scene_running, c.scene);
        kit::w32(game::mem::combat_record, c.combat);
        kit::w32(combat + game::mem::combat_state::walk_wait, 7);
        // The case before may have left the actor at the end of its queue, so it is put back
        // first.
        put_position(a_, {4, 0.5f, 4});
        queue(12, 6, 0.5f);
        queue(12, 8, 0.5f);
        int ended = 0;
        // The limit of 400 lies above the longest wait of 301, so reaching it means the move does
        // not end by itself.
        for (int i = 1; i <= 400 && ended == 0; i++) {
            step();
            if ((flags(a_) & game::mem::actor::flag_moving) == 0) ended = i;
        }
        EXPECT_EQ(ended, c.steps);
        if (c.steps == 0) {
            // This move is still running, and its waypoints would otherwise reach into the next
            // case.
            kit::call(game::ActorClearWaypoints, a_);
            continue;
        }
        EXPECT_EQ(queued(), 0u);
        if (c.combat != 0) {
            // In a fight the move is dropped and the wait word, set to 7 above, is cleared so that
            // the fight can go on. Outside a fight the actor is put at the last waypoint, (12, 8),
            // and not at the one it was walking to.
            EXPECT_EQ(kit::r32(combat + game::mem::combat_state::walk_wait), 0u);
            EXPECT_EQ(position(a_), (std::array<float, 3>{4, 0.5f, 4})) << "abandoned where it stood";
        } else {
            const auto p = position(a_);
            EXPECT_EQ(p[0], 12.0f) << "placed at the end of the queue";
            EXPECT_EQ(p[2], 8.0f);
            EXPECT_NEAR(p[1], kLift + 0.5, 1e-5) << "on the ground";
        }
    }
}

// With the flag the facing is written as given, the flag is used up and the move continues.
// Without it the direction is made unit length, kept as a target, and turned to step by step,
// which stops the move.
TEST_F(ActorMovesTest, FacingTurnsAtOnceOnlyWithTheFlag) {
    move_to(10, 10);
    kit::w16(a_ + game::mem::actor::flags, static_cast<uint16_t>(flags(a_) | game::mem::actor::flag_instant_facing));
    kit::call(game::ActorSetFacing, a_, 3.0f, 4.0f);
    EXPECT_EQ(objtest::get<2>(a_ + game::mem::actor::facing), (std::array<float, 2>{3, 4})) << "as given, not made unit";
    EXPECT_EQ(flags(a_) & (game::mem::actor::flag_instant_facing | game::mem::actor::flag_moving | game::mem::actor::flag_turning), game::mem::actor::flag_moving) << "the move goes on";

    objtest::put(a_ + game::mem::actor::facing, std::array<float, 2>{1, 0});
    kit::call(game::ActorSetFacing, a_, 0.0f, -2.0f);
    EXPECT_EQ(flags(a_) & (game::mem::actor::flag_moving | game::mem::actor::flag_turning), game::mem::actor::flag_turning) << "the move stopped";
    EXPECT_EQ(objtest::get<2>(a_ + game::mem::actor::turn_target), (std::array<float, 2>{0, -1}));
    step();
    const auto f = objtest::get<2>(a_ + game::mem::actor::facing);
    // Ten degrees in radians, negative because the way from (1, 0) to (0, -1) leads clockwise.
    EXPECT_NEAR(std::atan2(f[1], f[0]), -0.17453, 1e-4) << "one step turns by the step angle";
    EXPECT_EQ(flags(a_) & game::mem::actor::flag_turning, game::mem::actor::flag_turning);
}

// The centre is (2, 0, 3) and the radius 5. At (12, 8, 3) the distance is 12.81, so x becomes 2 +
// 10 / 12.81 x 5 = 5.90. The height is never changed, and a high actor therefore stays farther
// from the centre than the radius.
TEST_F(ActorMovesTest, TheLeashMeasuresInThreeDimensions) {
    const uint32_t centre = objtest::floats({2, 0, 3});
    kit::call(game::ActorSetTarget, a_, centre, 5.0f);
    EXPECT_EQ(flags(a_) & game::mem::actor::flag_leashed, game::mem::actor::flag_leashed);
    EXPECT_EQ(objtest::get<3>(a_ + game::mem::actor::leash_centre), (std::array<float, 3>{2, 0, 3}));
    const struct {
        std::array<float, 3> at, want;
    } cases[] = {
        {{5, 0, 3}, {5, 0, 3}},                                  // inside: left alone
        {{12, 0, 3}, {7, 0, 3}},                                 // level: pulled to the radius
        {{12, 8, 3}, {2 + 10 / std::sqrt(164.0f) * 5, 8, 3}},    // above: less than the excess
    };
    for (const auto& c : cases) {
        put_position(a_, c.at);
        kit::call(game::ActorApplyTarget, a_, centre);
        const auto p = position(a_);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], c.want[k], 1e-5) << k;
    }
    kit::call(game::ActorClearTarget, a_);
    EXPECT_EQ(flags(a_) & game::mem::actor::flag_leashed, 0u);
}

// Three steps in order: the injected button counts as pressed and held, then only as held, then as
// neither. The control flag lasts as long as the button is held and falls in the first step
// without activity.
TEST_F(ActorMovesTest, AStepWithNothingToDoLeavesTheControlPass) {
    kit::call(game::ActorInjectButtons, a_, 0x8000u);
    kit::w16(a_ + game::mem::actor::flags, game::mem::actor::flag_control);
    step();
    EXPECT_EQ(kit::r32(a_ + game::mem::actor::pressed), 0x8000u);
    EXPECT_EQ(flags(a_) & game::mem::actor::flag_control, game::mem::actor::flag_control) << "a held button is activity";
    step();
    EXPECT_EQ(kit::r32(a_ + game::mem::actor::pressed), 0u) << "pressed only in the first step";
    kit::w32(a_ + game::mem::actor::held, 0);
    step();
    EXPECT_EQ(flags(a_) & game::mem::actor::flag_control, 0u);
}

TEST_F(ActorMovesTest, FinishingMovesPlacesAndFaces) {
    kit::wf32(a_ + game::mem::actor::wanted_facing, 0.0f);
    kit::wf32(a_ + game::mem::actor::wanted_facing + 4, 1.0f);
    move_to(9, 10);
    // Turning is set by hand, because only a turning actor is given its wanted facing when the
    // move is finished.
    kit::w16(a_ + game::mem::actor::flags, static_cast<uint16_t>(flags(a_) | game::mem::actor::flag_turning));
    kit::call(game::FinishAllActorMoves);
    const auto p = position(a_);
    EXPECT_EQ(p[0], 9.0f);
    EXPECT_EQ(p[2], 10.0f);
    EXPECT_EQ(objtest::get<2>(a_ + game::mem::actor::facing), (std::array<float, 2>{0, 1}));
    EXPECT_EQ(flags(a_) & game::mem::actor::flag_moving, 0u);
    // Finishing all moves also sets the table's idle word to 30.
    EXPECT_EQ(kit::r16(game::mem::world_actor_table + game::mem::actor_table::idle), 30u);
    // Not turning: the facing stays.
    kit::wf32(a_ + game::mem::actor::wanted_facing, -1.0f);
    move_to(9, 11);
    kit::call(game::ActorFinishMove, a_);
    EXPECT_EQ(objtest::get<2>(a_ + game::mem::actor::facing), (std::array<float, 2>{0, 1}));
    EXPECT_EQ(position(a_)[2], 11.0f);

    const uint32_t point = objtest::floats({4, 0, 8});
    put_position(a_, {4, 0.5f, 4});
    kit::call(game::ActorFacePoint, a_, point);
    // The point lies at +z from the actor, direction (0, 1), and the target is the opposite.
    EXPECT_EQ(objtest::get<2>(a_ + game::mem::actor::turn_target), (std::array<float, 2>{0, -1})) << "away from the point";
    EXPECT_EQ(flags(a_) & game::mem::actor::flag_faced, game::mem::actor::flag_faced);
    kit::call(game::ActorClearFacePoint, a_);
    EXPECT_EQ(flags(a_) & game::mem::actor::flag_faced, 0u);
}

}  // namespace
}  // namespace actortest
