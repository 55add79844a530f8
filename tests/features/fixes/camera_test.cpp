// The right-stick camera, its placement and the wall and lift guards.
#include <cmath>

#include "fixes_fixture.h"
#include "objects/hooks.h"
#include "world/hooks.h"

namespace {

using namespace fixtest;

// Runs the camera hooks against hand-written game memory and checks the fields they leave behind.
// CameraTest links a control block to a camera, and the tests then set camera fields, settings or
// stick and mouse input. Turning and tilting go through step(), one hook call each; placement,
// lift and wall tests load their hook's registers themselves. The turn, the tilt base and the
// reset press are remembered between steps, so their order matters.
constexpr uint32_t kControl = 0x80310000, kPlayer = 0x80310100, kCam = 0x80310200;
constexpr float kPi = 3.14159265358979f;

// Camera layout used here: position at +0x00, aim at +0x0C, a second point at +0x18, height angle
// at +0x48 and its base at +0x4C.
class CameraTest : public FixesTest {
protected:
    void SetUp() override {
        FixesTest::SetUp();
        kit::w32(kControl + 4, kCam);
        kit::w16(kPlayer + 30, 1);
        aim(0, 0, 0);
        place(10, 2, 0);
        kit::wf32(kCam + 0x48, 20);
        kit::wf32(kCam + 0x4C, 20);
        g_settings.camera_invert_x = false;
        g_settings.camera_invert_y = false;
    }
    void aim(float x, float y, float z) {
        kit::wf32(kCam + 0x0C, x), kit::wf32(kCam + 0x10, y), kit::wf32(kCam + 0x14, z);
    }
    void place(float x, float y, float z) {
        kit::wf32(kCam, x), kit::wf32(kCam + 4, y), kit::wf32(kCam + 8, z);
    }
    void step() {
        ctx_.gpr[reg::a0] = kControl;
        ctx_.gpr[reg::a1] = kPlayer;
        game::hooks::world::morva_camera_limits(kit::rdram(), &ctx_);
    }
    // The camera's turn about its aim in degrees, from its position.
    static float turned_degrees() {
        // Zero lies along +x, where place(10, 2, 0) puts the camera. The result wraps at 180, so a
        // test has to turn less than half a circle.
        return std::atan2(kit::rf32(kCam + 8) - kit::rf32(kCam + 0x14), kit::rf32(kCam) - kit::rf32(kCam + 0x0C)) * 180 / kPi;
    }
};

// A full stick turns 2.5 degrees a step times the sensitivity: 60 steps give 150 at 1.0 and 60 at
// 0.4. Mode 1 takes the walking value, modes 2 and 3 the battle value; the two differ in every
// case, so using the wrong one fails.
TEST_F(CameraTest, AStickHeldOneSecondTurnsBySensitivity) {
    const struct {
        const char* what;
        uint8_t mode;
        float sensitivity, battle, degrees;
    } cases[] = {
        {"walking at 1.0", 1, 1.0f, 0.5f, 150},
        {"in a fight at 0.5", 3, 1.0f, 0.5f, 75},
        {"a fight being set up at 0.5", 2, 1.0f, 0.5f, 75},
        {"walking at 0.4", 1, 0.4f, 1.0f, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        place(10, 2, 0);
        // place() does not write the second point, which the previous case turned along with the
        // camera.
        kit::wf32(kCam + 0x18, 10), kit::wf32(kCam + 0x20, 0);
        kit::w8(0x800D80C8, c.mode);
        g_settings.camera_sensitivity = c.sensitivity;
        g_settings.battle_camera_sensitivity = c.battle;
        g_stick_x = 1;
        for (int i = 0; i < 60; i++) step();
        EXPECT_NEAR(turned_degrees(), c.degrees, 0.01);
        EXPECT_NEAR(std::hypot(kit::rf32(kCam), kit::rf32(kCam + 8)), 10, 1e-3);
        EXPECT_FLOAT_EQ(kit::rf32(kCam + 4), 2);  // the height is not the turn's
        // The second point turns with the camera.
        EXPECT_NEAR(kit::rf32(kCam + 0x18), kit::rf32(kCam), 1e-4);
        EXPECT_NEAR(kit::rf32(kCam + 0x20), kit::rf32(kCam + 8), 1e-4);
        EXPECT_TRUE(morva::camera_turned());
    }
}

// Twenty steps ask for 50 degrees, from 20 to −30, but stop at −10; forty steps back ask for 100
// and stop at 50. A limit measured from the current base would slide along with it.
TEST_F(CameraTest, TiltStopsThirtyDegreesFromTheFirstBaseAndResetRestoresIt) {
    g_stick_y = 1;  // 2.5 degrees down a step
    for (int i = 0; i < 20; i++) step();
    EXPECT_FLOAT_EQ(kit::rf32(kCam + 0x48), -10);  // 20 − 30
    EXPECT_FLOAT_EQ(kit::rf32(kCam + 0x4C), -10);
    g_stick_y = -1;
    for (int i = 0; i < 40; i++) step();
    EXPECT_FLOAT_EQ(kit::rf32(kCam + 0x48), 50);  // 20 + 30: the base moved, the limit did not
    g_stick_y = 0;
    g_reset_held = true;
    step();
    EXPECT_FLOAT_EQ(kit::rf32(kCam + 0x48), 20);
    EXPECT_FLOAT_EQ(kit::rf32(kCam + 0x4C), 20);
}

TEST_F(CameraTest, AHeldResetActsOnce) {
    g_stick_x = 1;
    step();
    g_stick_x = 0;
    g_stick_y = 1;
    for (int i = 0; i < 4; i++) step();  // 20 → 10, base remembered as 20
    // If the reset took this 12 instead of the remembered 20, the press would end at 9.5, not
    // 17.5.
    kit::wf32(kCam + 0x4C, 12);          // the game changes its base meanwhile
    g_reset_held = true;
    step();  // the press: back to 20, then the tilt remembers 20 again
    EXPECT_FLOAT_EQ(kit::rf32(kCam + 0x48), 17.5f);
    step();
    step();  // still held: no further reset
    // A reset on every held step would keep the angle at 17.5.
    EXPECT_FLOAT_EQ(kit::rf32(kCam + 0x48), 12.5f);
    EXPECT_FALSE(morva::camera_turned());  // cleared by the press, not turned since
    g_reset_held = false;
    // One step has to see the button released before a press counts as new. The stick is still
    // down, so the angle reaches 10 here.
    step();
    g_reset_held = true;
    g_stick_y = 0;
    step();  // a new press
    EXPECT_FLOAT_EQ(kit::rf32(kCam + 0x48), 20);
}

// Inverting x flips the turn of both stick and mouse, inverting y only the stick's tilt. One mouse
// count is one degree: a mouse y of 3 takes 20 to 17.
TEST_F(CameraTest, InvertingReversesStickAndMouseAsDocumented) {
    const struct {
        const char* what;
        bool invert_x, invert_y;
        float sx, sy, mx, my;
        float yaw, height;  // degrees turned, height angle after one step from 20
    } cases[] = {
        {"stick tilt, plain", false, false, 0, 1, 0, 0, 0, 17.5f},
        {"stick tilt, invert y", false, true, 0, 1, 0, 0, 0, 22.5f},
        {"mouse tilt, invert y: unchanged", false, true, 0, 0, 0, 3, 0, 17},
        {"mouse tilt, invert x: unchanged", true, false, 0, 0, 0, 3, 0, 17},
        {"stick turn, invert x", true, false, 1, 0, 0, 0, -2.5f, 20},
        {"stick turn, invert y: unchanged", false, true, 1, 0, 0, 0, 2.5f, 20},
        {"mouse turn, plain", false, false, 0, 0, 4, 0, 4, 20},
        {"mouse turn, invert x", true, false, 0, 0, 4, 0, -4, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        morva::reset_fixes();
        place(10, 2, 0);
        kit::wf32(kCam + 0x48, 20), kit::wf32(kCam + 0x4C, 20);
        g_settings.camera_invert_x = c.invert_x;
        g_settings.camera_invert_y = c.invert_y;
        g_stick_x = c.sx, g_stick_y = c.sy, g_mouse_x = c.mx, g_mouse_y = c.my;
        step();
        EXPECT_NEAR(turned_degrees(), c.yaw, 1e-4);
        EXPECT_FLOAT_EQ(kit::rf32(kCam + 0x48), c.height);
    }
}

// Each case breaks one condition and keeps the others valid, so a failure points to its guard.
// Game memory ends at 0x80E6A000, which makes that word the first one past it.
TEST_F(CameraTest, NothingMovesWhenOffNotAllowedOrTheCameraWordIsNotAGamePointer) {
    const struct {
        const char* what;
        bool on;
        uint16_t player_flags;
        uint32_t camera_word;
    } cases[] = {
        {"right_stick_camera off", false, 1, kCam},
        {"the player may not turn it", true, 2, kCam},
        {"no camera", true, 1, 0},
        {"a camera word off the word grid", true, 1, kCam + 2},
        {"a camera word below game memory", true, 1, 0x00000100},
        {"a camera word past game memory", true, 1, 0x80E6A000},
        {"a camera word far outside", true, 1, 0xFFFFFF00},
    };
    g_stick_x = 1, g_stick_y = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_settings.right_stick_camera = c.on;
        kit::w16(kPlayer + 30, c.player_flags);
        kit::w32(kControl + 4, c.camera_word);
        // The 0x90 bytes reach past the last camera field used here, the word at +0x88.
        const auto before = kit::read_bytes(kCam, 0x90);
        step();
        EXPECT_EQ(kit::read_bytes(kCam, 0x90), before);
        EXPECT_FALSE(morva::camera_turned());
    }
}

TEST_F(CameraTest, PlacementKeepsTheTurnedDirectionOnlyWhileOn) {
    constexpr uint32_t kOutPoint = 0x80311000, kVector = 0x80311100;
    kit::wf32(0x800D5828, kPi / 180);
    kit::wf32(0x800D582C, 30);
    kit::wf32(kCam + 0x5C, 10);             // distance
    kit::wf32(kCam + 0x58, 90);             // the game's turn of its direction
    kit::wf32(kCam + 0x30, 0.6f), kit::wf32(kCam + 0x34, 0.8f);  // stored direction
    kit::wf32(kCam + 0x48, 30);             // height angle = reference: no rise
    aim(1, 2, 3);
    kit::wf32(kVector, 1), kit::wf32(kVector + 8, 0);
    // The point is the aim plus the distance times the direction: z is 3 − 10 × 1 at first, and
    // once turned 3 − 10 × 0.8.
    const auto place_camera = [&] {
        ctx_.gpr[reg::a0] = kCam, ctx_.gpr[reg::a1] = kOutPoint, ctx_.gpr[reg::a2] = kVector;
        game::hooks::objects::morva_camera_position(kit::rdram(), &ctx_);
        return std::array<float, 3>{kit::rf32(kOutPoint), kit::rf32(kOutPoint + 4), kit::rf32(kOutPoint + 8)};
    };
    // Not turned: (1, 0) turned by 90 degrees is (0, −1).
    auto p = place_camera();
    EXPECT_NEAR(p[0], 1, 1e-5);
    EXPECT_NEAR(p[1], 2, 1e-5);
    EXPECT_NEAR(p[2], 3 - 10, 1e-4);
    g_stick_x = 1;
    step();
    ASSERT_TRUE(morva::camera_turned());
    p = place_camera();  // turned: along the negated stored direction
    EXPECT_NEAR(p[0], 1 - 6, 1e-4);
    EXPECT_NEAR(p[2], 3 - 8, 1e-4);
    // No step runs in between, so the setting alone brings the game's direction back.
    g_settings.right_stick_camera = false;
    p = place_camera();  // off: the game's own direction again
    EXPECT_NEAR(p[0], 1, 1e-5);
    EXPECT_NEAR(p[2], 3 - 10, 1e-4);
    kit::wf32(kCam + 0x48, 0);  // 30 degrees below the reference: raised by sin 30 × 10
    EXPECT_NEAR(place_camera()[1], 2 + 5, 1e-4);
}

// The lift sets the height to the aim's plus 0.5 and does not add to the camera's own: a gap of
// 0.05 gives 2.5, not 2.55. The message comes with each lift, not just the first.
TEST_F(CameraTest, LiftOnlyWithinSixHundredthsOfTheAim) {
    const struct {
        float gap, y;
    } cases[] = {{0.05f, 2.5f}, {0.07f, 2.07f}, {0.0f, 2.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        aim(1, 2, 3);
        place(1, 2 + c.gap, 3);
        ctx_.gpr[reg::a1] = kCam;
        testing::internal::CaptureStderr();
        game::hooks::world::morva_camera_lift(kit::rdram(), &ctx_);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FLOAT_EQ(kit::rf32(kCam + 4), c.y);
        EXPECT_EQ(err, c.y == 2.5f ? "Camera: on its aim, lifted (the game would crash)\n" : "");
    }
}

// The camera lands 0.3 off the hit along the wall's normal: 6.3 − 0.3 = 6.0. With 0.7 the point
// would be 0.4 from the aim, under the 0.5 minimum, so the camera stays at 10.
TEST_F(CameraTest, AWallHitPullsTheCameraInFrontUnlessTooCloseToTheAim) {
    constexpr uint32_t kOwner = 0x80312000;
    kit::Recorder rec;
    float hit_x = 0;
    uint32_t hit = 1;
    // Replaces the game's line test and writes point and normal to the addresses in arguments 4
    // and 5, counted from 0. The lambda captures hit and hit_x by reference, so each case changes
    // the answer without registering again.
    rec.at(0x800A42E8, "RayCastCollision", 7, [&](uint8_t* rdram, recomp_context* ctx) -> uint32_t {
        const uint32_t point = kit::arg_u32(ctx, 4), normal = kit::arg_u32(ctx, 5);
        recomp::store_f32(rdram, point, hit_x), recomp::store_f32(rdram, point + 4, 0), recomp::store_f32(rdram, point + 8, 0);
        recomp::store_f32(rdram, normal, -1), recomp::store_f32(rdram, normal + 4, 0), recomp::store_f32(rdram, normal + 8, 0);
        // A miss returns 0x100, so a hook testing the whole register would take it for a hit.
        return hit | 0x100;  // only the low byte counts
    });
    const struct {
        const char* what;
        uint32_t hit;
        float hit_x, x;
    } cases[] = {
        {"a hit far from the aim", 1, 6.3f, 6.0f},
        {"a hit whose point lies 0.5 from the aim", 1, 0.8f, 0.5f},
        {"a hit whose point lies within 0.5", 1, 0.7f, 10.0f},
        {"no hit", 0, 6.3f, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec.clear();
        aim(0, 0, 0);
        place(10, 0, 0);
        kit::w16(kCam + 0x6A, 0);
        kit::w32(kCam + 0x88, kOwner);
        hit = c.hit, hit_x = c.hit_x;
        ctx_.gpr[reg::s0] = kCam;
        // The hook needs a0 for the owner in its own call, so this marker shows whether it puts
        // the old value back.
        ctx_.gpr[reg::a0] = 0x1111;
        const uint64_t sp = ctx_.gpr[reg::sp];
        game::hooks::objects::morva_camera_wall(kit::rdram(), &ctx_);
        EXPECT_NEAR(kit::rf32(kCam), c.x, 1e-5);
        EXPECT_EQ(ctx_.gpr[reg::a0], 0x1111u);  // the caller's registers as they were
        EXPECT_EQ(ctx_.gpr[reg::sp], sp);
        const auto calls = rec.calls();
        ASSERT_EQ(calls.size(), 1u);
        const auto& a = calls[0].args;
        // The line runs from the aim to the camera. The two result addresses lie 12 bytes apart,
        // room for three floats.
        EXPECT_EQ(a, (std::vector<uint32_t>{kOwner, kCam + 0x0C, kCam, bits(0.25f), 0x80F81480, 0x80F8148C, 1}));
    }
    // Not the following camera, or no valid collision owner: no line test at all.
    const struct {
        uint16_t mode;
        uint32_t owner, camera;
    } skips[] = {{1, kOwner, kCam}, {0, 0, kCam}, {0, kOwner + 1, kCam}, {0, kOwner, 0x80E6A000}, {0, kOwner, 0}};
    // In the last two rows kCam still holds a valid mode and owner, so the camera pointer alone
    // must stop the call.
    for (const auto& s : skips) {
        rec.clear();
        kit::w16(kCam + 0x6A, s.mode);
        kit::w32(kCam + 0x88, s.owner);
        ctx_.gpr[reg::s0] = s.camera;
        game::hooks::objects::morva_camera_wall(kit::rdram(), &ctx_);
        EXPECT_TRUE(rec.calls().empty());
    }
}

}  // namespace
