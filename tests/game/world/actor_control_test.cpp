// Actor control: the dead zone, walking and running by the stick's length, the facing kept off
// pure z, the look mode's entry and its pan and tilt, the modifier's turn, fades, the nudge
// and the map-screen button; the camera-relative directions; the rig's tracked points, its
// shift and its set-up.
#include <cmath>

#include "walking_fixture.h"
#include "memory/memory.h"

namespace walktest {
namespace {

// Drives one actor through the game's control function with made-up stick and button input, then
// checks the actor, the camera rig and the calls that went out. SetUp gives the camera constants
// known values and replaces the routines for placing the rig, turning, the map screen, the step
// sound and the camera's set-up with recording stubs. A test adjusts that state, fills the input
// with stick() and runs control(). Rig and actor keep their values between control() calls within
// a test, so later steps start from what earlier ones left. The last tests call the direction, rig
// and motion helpers directly.
class ControlTest : public WalkTest {
protected:
    void SetUp() override {
        WalkTest::SetUp();
        // Many of these values, such as 0.25, 0.5 and 0.125, are exact in binary, which lets the
        // tests compare several results with EXPECT_EQ. Changing one changes the expected numbers
        // further down.
        kit::wf32(game::mem::camera_direction_scale, 1.0f);
        kit::wf64(game::mem::camera_nudge_lift, 0.25);
        kit::wf32(game::mem::camera_look_angle, 0.3f);
        kit::wf32(game::mem::camera_look_turn, 0.5f);
        kit::wf64(game::mem::camera_look_tilt, 0.25);
        kit::wf64(game::mem::camera_look_pan, 2.0);
        kit::wf32(game::mem::camera_modifier_turn, 0.125f);
        kit::wf64(game::mem::camera_dead_zone, 0.1);
        kit::wf64(game::mem::camera_run_threshold, 0.5);
        kit::wf32(game::mem::camera_facing_least, 0.01f);
        kit::wf32(game::mem::camera_facing_least_neg, 0.02f);
        kit::wf32(game::mem::camera_facing_neg, -0.03f);
        kit::wf64(game::mem::camera_step_drop, 0.5);
        kit::wf64(game::mem::camera_speed_a, 2.0);
        kit::wf64(game::mem::camera_speed_b, 3.0);
        // The rig looks along (0, 1), straight down +z, so camera-relative results can be worked
        // out by hand.
        kit::wf32(game::mem::camera_rig + game::mem::camera::ground_forward, 0.0f);
        kit::wf32(game::mem::camera_rig + game::mem::camera::ground_forward + 4, 1.0f);
        kit::wf32(game::mem::camera_rig + game::mem::camera::default_height_angle, 0.7f);
        // The last number is how many arguments are recorded for each call, which is what args_of
        // gives back.
        stub(0x800A67D4, "PlaceSetPosition", 2);
        stub(0x800A13F8, "Vec2ComputeA", 3);
        stub(game::fn::func_8004B6F0, "MapScreenSet", 2);
        stub(0x8001790C, "StepSound", 2);
        stub(0x800A64F8, "CameraInit", 4);
        // The actor starts as the current one, the one whose control also moves the camera rig.
        // Tests for other actors clear the flag.
        actor_ = records_;
        kit::w16(actor_ + game::mem::actor::flags, game::mem::actor::flag_current);
        put3(actor_ + game::mem::actor::position, {4.0f, 1.0f, 6.0f});
        // (0.6, 0.8) has length 1, so the facing can be used as a direction without scaling.
        kit::wf32(actor_ + game::mem::actor::facing, 0.6f);
        kit::wf32(actor_ + game::mem::actor::facing + 4, 0.8f);
        input_ = kit::alloc(16);
    }
    // The third argument goes to the buttons pressed and the fourth to those held. All four words
    // are rewritten on each call, so nothing is left over from the step before.
    void stick(float x, float y, uint32_t buttons = 0, uint32_t flags = 0) {
        kit::wf32(input_ + game::mem::input_event::stick_x, x);
        kit::wf32(input_ + game::mem::input_event::stick_y, y);
        kit::w32(input_ + game::mem::input_event::pressed, buttons);
        kit::w32(input_ + game::mem::input_event::held, flags);
    }
    void control() { kit::call(game::ControlActor, actor_, input_); }
    int16_t state() const { return kit::rs16(actor_ + game::mem::actor::anim); }
    uint32_t actor_ = 0, input_ = 0;
};

TEST_F(ControlTest, InsideTheDeadZoneTheActorStandsAndTheFocusFollows) {
    for (const bool current : {true, false}) {
        SCOPED_TRACE(current);
        rec().clear();
        kit::w16(actor_ + game::mem::actor::flags, current ? game::mem::actor::flag_current : 0);
        // Starts from running, so that the idle state below must have been set by this call.
        kit::w16(actor_ + game::mem::actor::anim, cm::st_run);
        // The length is 0.05, half of the dead zone of 0.1.
        stick(0.03f, 0.04f);
        control();
        EXPECT_EQ(state(), cm::st_idle);
        EXPECT_EQ(count_of("Vec2ComputeA"), 0u);
        // The focus is moved to the actor's position for the current actor alone; another actor
        // stands still without touching the rig.
        EXPECT_EQ(count_of("PlaceSetPosition"), current ? 1u : 0u);
        if (current) {
            EXPECT_EQ(args_of("PlaceSetPosition"), (std::vector<uint32_t>{game::mem::camera_rig, actor_ + game::mem::actor::position}));
        }
    }
}

TEST_F(ControlTest, AStickExactlyAtTheDeadZoneStillStands) {
    // 0.25 is the same number as a float and as a double, so the stick's length meets the limit
    // exactly and the test really covers the equal case.
    kit::wf64(game::mem::camera_dead_zone, 0.25);
    kit::w16(actor_ + game::mem::actor::anim, cm::st_run);
    stick(0.0f, 0.25f);
    control();
    EXPECT_EQ(state(), cm::st_idle);
    EXPECT_EQ(count_of("Vec2ComputeA"), 0u);
    EXPECT_EQ(count_of("PlaceSetPosition"), 1u);
}

TEST_F(ControlTest, TheStickLengthPicksWalkRunOrTheOtherMove) {
    struct Case {
        float x, y;
        uint32_t flags;
        uint8_t slow;
        int16_t state;
        uint32_t step;
    };
    // The limit between walking and running is 0.5 on the stick's length, not on one axis: (-0.6,
    // 0.8) has length 1 and runs. The flag in the last row replaces the run with the other move.
    const Case cases[] = {
        {0.0f, 0.25f, 0, 0, cm::st_walk, cm::turn_normal},
        {0.0f, 0.4999f, 0, 0, cm::st_walk, cm::turn_normal},
        {0.0f, 0.5f, 0, 0, cm::st_run, cm::turn_normal},  // exactly the threshold runs
        {-0.6f, 0.8f, 0, 1, cm::st_run, cm::turn_slow},
        {0.0f, 0.9f, 0x00200000, 0, cm::st_alt, cm::turn_normal},  // the flag byte +0x0D's bit 0x20
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        rec().clear();
        kit::w8(actor_ + game::mem::actor::keep_code, c.slow);
        // Set again for each case, because the case with the slow byte turns the map screen off.
        kit::w16(game::mem::field_map_screen_toggle, 1);
        stick(c.x, c.y, 0, c.flags);
        control();
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(args_of("Vec2ComputeA"),
                  (std::vector<uint32_t>{actor_ + game::mem::actor::facing, actor_ + game::mem::actor::wanted_facing, c.step}));
        // Seen along a camera looking down +z the wanted direction is (stick x, -stick y).
        EXPECT_EQ(kit::rf32(actor_ + game::mem::actor::wanted_facing), c.x);
        EXPECT_EQ(kit::rf32(actor_ + game::mem::actor::wanted_facing + 4), -c.y);
        // A nonzero slow byte takes the toggle from 1 to 0 and tells the map screen once; the
        // other cases leave both alone.
        EXPECT_EQ(kit::r16(game::mem::field_map_screen_toggle), c.slow ? 0 : 1);
        EXPECT_EQ(count_of("MapScreenSet"), c.slow ? 1u : 0u);
        EXPECT_EQ(count_of("PlaceSetPosition"), 0u);
    }
}

TEST_F(ControlTest, TheFacingNeverPointsAlongZAlone) {
    struct Case {
        float before, kept;  // facing x before, and the x it is normalised from
    };
    // A small positive x is raised to 0.01. Zero and negatives closer to zero than -0.02 become
    // -0.03, and anything further out is kept. So -0.015 changes while -0.025 does not.
    const Case cases[] = {{0.005f, 0.01f}, {0.0f, -0.03f}, {-0.015f, -0.03f}, {-0.025f, -0.025f}, {0.5f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        kit::wf32(actor_ + game::mem::actor::facing, c.before);
        kit::wf32(actor_ + game::mem::actor::facing + 4, 1.0f);
        stick(0.0f, 0.9f);
        control();
        // The x is replaced first and the vector normalised afterwards. For 0.0 the kept x is
        // -0.03 and the length is the root of 1.0009, so the facing stays a unit vector.
        const double length = std::sqrt(static_cast<double>(c.kept) * c.kept + 1.0);
        EXPECT_NEAR(kit::rf32(actor_ + game::mem::actor::facing), c.kept / length, 1e-6);
        EXPECT_NEAR(kit::rf32(actor_ + game::mem::actor::facing + 4), 1.0 / length, 1e-6);
    }
}

TEST_F(ControlTest, LookModeOneTurnsIntoTwoAndSetsTheAngleOnce) {
    kit::w16(game::mem::camera_look_mode, cm::look_entering);
    kit::w16(actor_ + game::mem::actor::anim, cm::st_walk);
    // The y of 1 must survive the pan, which moves the look point along x and z.
    put3(game::mem::camera_rig + game::mem::camera::look_goal, {1.0f, 1.0f, 1.0f});
    kit::wf32(game::mem::camera_rig + game::mem::camera::yaw, 0.4f);
    stick(0.5f, 0.25f);
    control();
    EXPECT_EQ(kit::r16(game::mem::camera_look_mode), cm::look_on);
    // Entering writes camera_look_angle into the rig's height angle, and does so in the same call
    // that switches the mode.
    EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::height_angle), 0.3f);
    // The stick pans the look point: (-x, y) seen from the camera, twice over.
    EXPECT_EQ(get3(game::mem::camera_rig + game::mem::camera::look_goal), (std::array<float, 3>{0.0f, 1.0f, 1.5f}));
    // Without the modifier the yaw of 0.4 goes back to 0.
    EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::yaw), 0.0f);
    EXPECT_EQ(state(), cm::st_idle);
    // While looking around, the actor neither turns nor pulls the rig along with it.
    EXPECT_EQ(count_of("PlaceSetPosition") + count_of("Vec2ComputeA"), 0u);

    // The angle is set once; with the modifier the stick turns and tilts.
    kit::wf32(game::mem::camera_rig + game::mem::camera::height_angle, 0.9f);
    stick(0.5f, 0.4f, 0, game::mem::button::r);
    control();
    EXPECT_EQ(kit::r16(game::mem::camera_look_mode), cm::look_on);
    // The turn is -(0.5 * 0.5) = -0.25, from the stick's x and camera_look_turn, starting at a yaw
    // of 0.
    EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::yaw), -0.25f);
    // The tilt adds 0.25 * 0.4 to the 0.9 left above, about 1.0. The sum is made in double and
    // rounded once, which the exact comparison depends on.
    EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::height_angle), static_cast<float>(0.9f + 0.25 * 0.4f));
    EXPECT_EQ(kit::call(game::GetCameraLookMode).u32(), cm::look_on);
    // Writes the look mode's halfword directly, so storing 0 leaves the mode.
    kit::call(game::StoreHalfAtDA4B0, 0);
    EXPECT_EQ(kit::r16(game::mem::camera_look_mode), 0);
}

TEST_F(ControlTest, DuringAFadeStateNineStaysAndOthersStop) {
    kit::w16(game::mem::fade_state, wd::fade_out);
    for (const auto& [before, after] : {std::pair<int16_t, int16_t>{9, 9}, {2, 0}, {3, 0}, {25, 0}}) {
        kit::w16(actor_ + game::mem::actor::anim, static_cast<uint16_t>(before));
        // A full stick and the map button would normally cause a run and a map switch. During the
        // fade neither has an effect.
        stick(0.0f, 1.0f, game::mem::button::b);
        control();
        EXPECT_EQ(state(), after) << before;
    }
    // No stub was called in any of the four cases, so the fade also holds back the rig, the map
    // screen and the step sound.
    EXPECT_TRUE(rec_->names().empty());
    // An actor that takes no control is left alone, fade or not.
    kit::w32(actor_ + game::mem::actor::asset, 0xFFFFFFFF);
    kit::w16(actor_ + game::mem::actor::anim, 2);
    control();
    EXPECT_EQ(state(), 2);
}

TEST_F(ControlTest, TheModifierTurnsTheCameraForTheCurrentActorOnly) {
    kit::wf32(game::mem::camera_rig + game::mem::camera::yaw, 1.0f);
    kit::wf32(game::mem::camera_rig + game::mem::camera::height_angle, 0.5f);
    // The stick is well past the run threshold, but with the modifier held it moves the camera and
    // not the actor.
    stick(2.0f, 0.25f, 0, game::mem::button::r);
    control();
    EXPECT_EQ(kit::r16(game::mem::camera_rig + game::mem::camera::orbit), cm::follow_turn);
    // The yaw drops by the stick's x times camera_modifier_turn: 1.0 - 2.0 * 0.125 = 0.75.
    EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::yaw), 0.75f);
    // The height angle goes up by 0.25, as much as the stick's y.
    EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::height_angle), 0.75f);
    EXPECT_EQ(args_of("PlaceSetPosition"), (std::vector<uint32_t>{game::mem::camera_rig, actor_ + game::mem::actor::position}));
    EXPECT_EQ(count_of("Vec2ComputeA"), 0u);

    // Dialogue shots in the last frame take the modifier away: the actor walks, the rig follows.
    rec().clear();
    kit::w16(game::mem::shots_running, 1);
    kit::w16(game::mem::camera_rig + game::mem::camera::mode, 1);
    // The input is not filled again, so the held bit of the modifier is still set from above and
    // must be cleared by this call.
    control();
    EXPECT_EQ(kit::r32(input_ + game::mem::input_event::held) & game::mem::button::r, 0u);
    EXPECT_EQ(kit::r16(game::mem::camera_rig + game::mem::camera::orbit), cm::follow_taken);
    EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::yaw), 0.0f);
    EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::height_angle), 0.0f);  // the spring is held
    EXPECT_EQ(count_of("Vec2ComputeA"), 1u);

    // Not the current actor: the modifier does nothing.
    rec().clear();
    kit::w16(game::mem::shots_running, 0);
    kit::w16(actor_ + game::mem::actor::flags, 0);
    // The step before cleared the held bit in the input itself, so it has to be set again for this
    // case to test anything.
    stick(2.0f, 0.25f, 0, game::mem::button::r);
    control();
    // Not even the turn routine is called: for another actor the held modifier stops the walk
    // without moving the camera.
    EXPECT_TRUE(rec_->names().empty());
    EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::yaw), 0.0f);
}

TEST_F(ControlTest, WalkingResetsTheRigsTurnAndAngleForTheCurrentActor) {
    kit::wf32(game::mem::camera_rig + game::mem::camera::yaw, 1.0f);
    kit::wf32(game::mem::camera_rig + game::mem::camera::height_angle, 0.2f);
    kit::w16(game::mem::camera_rig + game::mem::camera::orbit, cm::follow_turn);
    stick(0.0f, 0.9f);
    control();
    EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::yaw), 0.0f);
    // Outside dialogue shots the angle goes back to the rig's default of 0.7, not to 0.
    EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::height_angle), 0.7f);
    EXPECT_EQ(kit::r16(game::mem::camera_rig + game::mem::camera::orbit), cm::follow_taken);
}

TEST_F(ControlTest, TheNudgeNeedsAllFourConditions) {
    struct Case {
        uint32_t on, buttons;
        uint8_t enabled;
        uint16_t allowed;
        bool nudged;
    };
    // The first row meets every condition and each of the others drops exactly one, so a failing
    // row names the condition that was not checked.
    const Case cases[] = {
        {1, game::mem::button::a, 1, 1, true}, {0, game::mem::button::a, 1, 1, false}, {1, 0, 1, 1, false},
        {1, game::mem::button::a, 0, 1, false}, {1, game::mem::button::a, 1, 0, false},
    };
    for (const Case& c : cases) {
        // Packs the conditions into one number for the failure message, one decimal digit each:
        // the first row shows as 1111.
        SCOPED_TRACE(c.on * 1000 + c.enabled * 100 + c.allowed * 10 + (c.buttons != 0));
        // Put back for each case, because the nudge adds to the velocity.
        put3(actor_ + game::mem::actor::velocity, {1.0f, 1.0f, 1.0f});
        kit::w32(game::mem::camera_nudge_switch, c.on);
        kit::w8(actor_ + game::mem::actor::no_fall_check, c.enabled);
        kit::w16(actor_ + game::mem::actor::body_contacts, c.allowed);
        stick(0.0f, 0.0f, c.buttons);
        control();
        // The push goes against the facing (0.6, 0.8) by 0.06 and up by camera_nudge_lift: (1 -
        // 0.036, 1 + 0.25, 1 - 0.048), or (0.964, 1.25, 0.952).
        const std::array<float, 3> expected =
            c.nudged ? std::array<float, 3>{1.0f + 0.6f * -0.06f, 1.25f, 1.0f + 0.8f * -0.06f} : std::array<float, 3>{1, 1, 1};
        EXPECT_EQ(get3(actor_ + game::mem::actor::velocity), expected);
    }
}

TEST_F(ControlTest, TheMapButtonFlipsTheMapScreen) {
    for (const uint16_t before : {0, 1}) {
        rec().clear();
        kit::w16(game::mem::field_map_screen_toggle, before);
        // The stick is at rest, so the map button works for a standing actor too.
        stick(0.0f, 0.0f, game::mem::button::b);
        control();
        const uint16_t after = before == 0 ? 1 : 0;
        EXPECT_EQ(kit::r16(game::mem::field_map_screen_toggle), after);
        EXPECT_EQ(args_of("MapScreenSet"), (std::vector<uint32_t>{game::mem::map_screen, after}));
    }
}

TEST_F(ControlTest, AMovingActorWithAReadyModelSoundsItsStep) {
    const uint32_t model = kit::alloc(16);
    kit::w32(actor_ + game::mem::actor::model, model);
    kit::w16(actor_ + game::mem::actor::surface, 12);
    stick(0.0f, 0.9f);
    control();
    const auto a = args_of("StepSound");
    ASSERT_EQ(a.size(), 2u);
    // The sound is placed camera_step_drop below the actor: y is 1.0 - 0.5 = 0.5, while x and z
    // are the actor's own.
    EXPECT_EQ(get3(a[0]), (std::array<float, 3>{4.0f, 0.5f, 6.0f}));
    EXPECT_EQ(a[1], 12u);
    // Not when its model is busy (+0x0C set) or the actor stands.
    rec().clear();
    kit::w16(model + 0x0C, 1);
    // The stick still holds its running values here, so the busy model is the one reason for
    // silence. The next step frees the model and rests the stick to test the other reason.
    control();
    kit::w16(model + 0x0C, 0);
    stick(0.0f, 0.0f);
    control();
    EXPECT_EQ(count_of("StepSound"), 0u);
}

TEST_F(ControlTest, StickDirectionsAreSeenFromTheCamera) {
    kit::wf32(game::mem::camera_direction_scale, 2.0f);
    const uint32_t f = kit::alloc(8), out = kit::alloc(8);
    kit::wf32(f, 0.5f);
    kit::wf32(f + 4, 0.25f);
    struct Case {
        float u, v, x, z;
    };
    // dx = 2 * 0.5 = 1, dz = 2 * 0.25 = 0.5: x = -(dx v + dz u), z = -(dz v - dx u).
    for (const Case c : {Case{1.0f, 0.0f, -0.5f, 1.0f}, Case{0.0f, 1.0f, -1.0f, -0.5f}, Case{2.0f, -4.0f, 3.0f, 4.0f}}) {
        // Worked through for (2, -4): x = -(1 * -4 + 0.5 * 2) = 3 and z = -(0.5 * -4 - 1 * 2) = 4.
        // The result is not normalised.
        SCOPED_TRACE(c.u * 10 + c.v);
        kit::call(game::StickToCameraDirection, c.u, c.v, f, out);
        EXPECT_EQ(kit::rf32(out), c.x);
        EXPECT_EQ(kit::rf32(out + 4), c.z);
    }
    // The relative velocities: the unit direction from the rig's forward, then each speed.
    kit::wf32(game::mem::camera_rig + game::mem::camera::ground_forward, 0.6f);
    kit::wf32(game::mem::camera_rig + game::mem::camera::ground_forward + 4, 0.8f);
    const uint32_t in = kit::alloc(8);
    // A length of 3 shows that the input's size drops out: x comes to -0.8 and z to 0.6 before the
    // speed is applied.
    kit::wf32(in, 3.0f);
    kit::wf32(in + 4, 0.0f);
    struct Velocity {
        GameFunction f;
        float speed;
    };
    // The speeds 2 and 3 are camera_speed_a and camera_speed_b from SetUp; the plain direction has
    // none and keeps length 1.
    for (const Velocity v : {Velocity{game::CameraRelativeDirection, 1.0f}, Velocity{game::CameraRelativeVelocityA, 2.0f},
                             Velocity{game::CameraRelativeVelocityB, 3.0f}}) {
        SCOPED_TRACE(v.speed);
        kit::call(v.f, out, in);
        EXPECT_NEAR(kit::rf32(out), -0.8f * v.speed, 1e-5);
        EXPECT_NEAR(kit::rf32(out + 4), 0.6f * v.speed, 1e-5);
    }
}

TEST_F(ControlTest, TheRigTracksSixteenPointsAndNoMore) {
    kit::w16(game::mem::actor_camera_point_count, 0);
    // Four more points than fit. The extra ones must leave the count at 16 and not push out any of
    // the first sixteen.
    for (uint32_t i = 0; i < 20; i++) kit::call(game::CameraRigAddPoint, 0x80500000 + 0x100 * i);
    EXPECT_EQ(kit::r16(game::mem::actor_camera_point_count), 16);
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(kit::r32(game::mem::actor_camera_points + 4 * i), 0x80500000 + 0x100 * i);
}

TEST_F(ControlTest, TheRigShiftsItsSixPointsAndIsSetUpWithNoTrackedPoints) {
    const uint32_t offsets[] = {0x00, 0x0C, 0x18, 0x24, 0x70, 0x90};  // the rig's six points
    for (uint32_t off : offsets) put3(game::mem::camera_rig + off, {1.0f, 2.0f, 3.0f});
    // The forward is a direction and not a place, so shifting the rig must leave it as it is.
    put3(game::mem::camera_rig + game::mem::camera::ground_forward, {5.0f, 5.0f, 5.0f});
    const uint32_t delta = kit::alloc(12);
    put3(delta, {0.5f, -1.0f, 2.0f});
    kit::call(game::ShiftCameraRig, game::mem::camera_rig, delta);
    for (uint32_t off : offsets) EXPECT_EQ(get3(game::mem::camera_rig + off), (std::array<float, 3>{1.5f, 1.0f, 5.0f})) << off;
    EXPECT_EQ(get3(game::mem::camera_rig + game::mem::camera::ground_forward), (std::array<float, 3>{5.0f, 5.0f, 5.0f}));

    // A count left from earlier use must go back to 0 during set-up, or the new rig would start
    // with old points.
    kit::w16(game::mem::actor_camera_point_count, 5);
    kit::call(game::InitCameraRig, game::mem::camera_rig, 0x80390000, delta, 3);
    EXPECT_EQ(args_of("CameraInit"), (std::vector<uint32_t>{game::mem::camera_rig, 0x80390000, delta, 3}));
    EXPECT_EQ(kit::r16(game::mem::actor_camera_point_count), 0);
}

TEST_F(ControlTest, StoppingMotionSparesSteeredActors) {
    for (const uint16_t flags : {uint16_t{0}, game::mem::actor::flag_control}) {
        // The four control words and held_before are filled with 7, so both clearing and leaving
        // alone can be seen.
        for (uint32_t off = 0; off < 16; off += 4) kit::w32(actor_ + game::mem::actor::control + off, 7);
        kit::w32(actor_ + game::mem::actor::held_before, 7);
        kit::w16(actor_ + game::mem::actor::flags, flags);
        kit::call(game::ActorStopMotion, actor_);
        // An actor with flag_control set keeps every word; without the flag all five become 0.
        const uint32_t left = flags == 0 ? 0 : 7;
        for (uint32_t off = 0; off < 16; off += 4) EXPECT_EQ(kit::r32(actor_ + game::mem::actor::control + off), left);
        EXPECT_EQ(kit::r32(actor_ + game::mem::actor::held_before), left);
    }
    const uint32_t record = kit::alloc(56);
    // Fills 56 bytes, one word more than is cleared. The 9 left at +52 shows that clearing ends
    // after 13 words and does not reach what follows.
    for (uint32_t off = 0; off < 56; off += 4) kit::w32(record + off, 9);
    kit::call(game::ClearMoveRecord, record);
    for (uint32_t off = 0; off < 52; off += 4) EXPECT_EQ(kit::r32(record + off), 0u);
    EXPECT_EQ(kit::r32(record + 52), 9u);
}

}  // namespace
}  // namespace walktest
