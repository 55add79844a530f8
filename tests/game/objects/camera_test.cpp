// The camera record's operations and its per-frame steps: set-up, modes, the eye from angle
// and distance, the point movers, framing points; the follow step with its two hook points,
// the orbit, the track mode with its tuning values and its line-of-sight search, and the
// mode dispatch. Ray casts and hooks are recording doubles where the test is about the call.
#include <string>

#include "game/objects/collision_fixture.h"
#include "objects/hooks.h"
#include "memory/memory.h"

namespace {

using namespace objtest;

// Address the Recorder intercepts in the tests that replace the ray cast; both registrations
// record 7 arguments.
constexpr uint32_t kRayCast = 0x800A42E8;
// Angles in the camera record are in degrees, so expected values go through this factor before
// std::sin.
const float kDeg = kPi / 180.0f;

// Gives each test a camera in mode 0 over a grid that blocks nothing, and reads and writes its
// fields as offsets from the record's address. A test that needs a wall swaps in another grid
// through the record's grid field.
class CameraTest : public CollisionTest {
protected:
    // Both are addresses in game memory, not host pointers; camera_ may be replaced by a fresh
    // record within a test.
    uint32_t grid_ = 0, camera_ = 0;
    void SetUp() override {
        CollisionTest::SetUp();
        HostGrid g(4, 4, 50.0f);  // no triangles: nothing blocks
        g.origin_x = g.origin_z = -100.0f;
        grid_ = g.build();
        camera_ = make_camera({0, 5, -10}, 0);
    }
    // Allocates a new record and lets CameraInit fill it, so a camera made here starts from the
    // values that InitFillsTheWholeRecord pins, such as height angle 30 and distance 10.
    uint32_t make_camera(V3f eye, uint32_t mode) {
        const uint32_t c = kit::alloc(game::mem::camera::size);
        kit::call(game::CameraInit, c, grid_, floats(eye), mode);
        return c;
    }
    V3f field(uint32_t offset) const { return get<3>(camera_ + offset); }
    void set_field(uint32_t offset, V3f v) const { put(camera_ + offset, v); }
    float f(uint32_t offset) const { return kit::rf32(camera_ + offset); }
    void set_f(uint32_t offset, float v) const { kit::wf32(camera_ + offset, v); }
};

// Compares per component, so a failure names the index that is off. A tolerance of 0 is allowed
// and then demands equal values.
void expect_near(V3f got, V3f want, float tolerance, const std::string& what) {
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], tolerance) << what << " [" << i << "]";
}

TEST_F(CameraTest, InitFillsTheWholeRecord) {
    const uint32_t c = kit::alloc(game::mem::camera::size);
    // The record is filled with a non-zero pattern first, so a field that CameraInit skipped would
    // show up below instead of passing as a lucky zero.
    for (uint32_t i = 0; i < game::mem::camera::size; i += 4) kit::w32(c + i, 0xABABABAB);
    // The mode argument is 0x10001 and the record must end up with 1 in both mode fields: only the
    // low 16 bits count.
    kit::call(game::CameraInit, c, grid_, floats(V3f{1, 2, 3}), 0x10001);
    EXPECT_TRUE(same_bits(get<3>(c + game::mem::camera::eye), V3f{1, 2, 3}));
    EXPECT_TRUE(same_bits(get<3>(c + game::mem::camera::eye_goal), V3f{1, 2, 3}));
    EXPECT_TRUE(same_bits(get<3>(c + game::mem::camera::look_at), V3f{}));
    EXPECT_TRUE(same_bits(get<3>(c + game::mem::camera::look_goal), V3f{}));
    // Reads five adjacent floats from ground_forward on, so this pins the layout of the record as
    // well as the values; the reads from height_angle and distance below do the same.
    EXPECT_TRUE(same_bits(get<5>(c + game::mem::camera::ground_forward), std::array<float, 5>{1, 0, 1, 0, 0}));
    EXPECT_EQ(kit::r16(c + game::mem::camera::previous_mode), 1u);
    EXPECT_EQ(kit::r16(c + game::mem::camera::mode), 1u);
    EXPECT_TRUE(same_bits(get<5>(c + game::mem::camera::height_angle), std::array<float, 5>{30, 30, 0, 80, 0}));
    EXPECT_TRUE(same_bits(get<3>(c + game::mem::camera::distance), V3f{10, 10, 2}));
    EXPECT_EQ(kit::r16(c + game::mem::camera::distance_timer), 0u);
    EXPECT_EQ(kit::r16(c + game::mem::camera::orbit), 0u);
    EXPECT_EQ(kit::rf32(c + game::mem::camera::height_offset), 1.5f);
    EXPECT_TRUE(same_bits(get<3>(c + game::mem::camera::place), V3f{}));
    const uint16_t flags[] = {1, 3, 0, 1, 0};  // far flag, far limit, settle, in sight, search
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(kit::r16(c + game::mem::camera::far + 2 * i), flags[i]) << i;
    EXPECT_EQ(kit::r32(c + game::mem::camera::grid), grid_);
    // The 19 words from 0x8C up to, but not including, 0xD8 must all be cleared.
    for (uint32_t a = 0x8C; a < 0xD8; a += 4) EXPECT_EQ(kit::r32(c + a), 0u) << std::hex << a;
    EXPECT_EQ(kit::rf32(c + game::mem::camera::material + game::mem::collision_material::elasticity), 0.75f);
    EXPECT_EQ(kit::rf32(c + game::mem::camera::motion + game::mem::motion_params::damping), 0.9f);
}

TEST_F(CameraTest, ModesPointsAndHeightReset) {
    const auto modes = [&] { return std::pair{kit::r16(camera_ + game::mem::camera::previous_mode), kit::r16(camera_ + game::mem::camera::mode)}; };
    kit::call(game::CameraSetMode, camera_, 1);
    EXPECT_EQ(modes(), (std::pair<uint16_t, uint16_t>{0, 1}));
    kit::call(game::CameraSetMode, camera_, 0x10001);  // the same mode (16 bits): nothing changes
    EXPECT_EQ(modes(), (std::pair<uint16_t, uint16_t>{0, 1}));
    // Restoring copies the previous mode over the current one and leaves the previous mode alone,
    // so {0, 1} becomes {0, 0}.
    kit::call(game::CameraRestoreMode, camera_);
    EXPECT_EQ(modes(), (std::pair<uint16_t, uint16_t>{0, 0}));

    kit::call(game::CameraSetLookAt, camera_, floats(V3f{4, 5, 6}));
    EXPECT_TRUE(same_bits(field(game::mem::camera::look_at), V3f{4, 5, 6}));
    EXPECT_TRUE(same_bits(field(game::mem::camera::look_goal), V3f{4, 5, 6}));
    kit::call(game::CameraSetEye, camera_, floats(V3f{7, 8, 9}));
    EXPECT_TRUE(same_bits(field(game::mem::camera::eye), V3f{7, 8, 9}));
    EXPECT_TRUE(same_bits(field(game::mem::camera::eye_goal), V3f{7, 8, 9}));
    // The height offset of 1.5 from set-up is added to y, so 2 is stored as 3.5, while x and z go
    // in unchanged. The call also clears the far flag that CameraInit had set to 1.
    kit::call(game::PlaceSetPosition, camera_, floats(V3f{1, 2, 3}));
    EXPECT_TRUE(same_bits(field(game::mem::camera::place), V3f{1, 3.5f, 3}));
    EXPECT_EQ(kit::r16(camera_ + game::mem::camera::far), 0u);

    // Out of sight, the reset only clears the settle count.
    set_f(game::mem::camera::height_angle, 12.0f);
    set_f(game::mem::camera::yaw, 45.0f);
    // The out-of-sight pass has to come first: the angles are set once, before the loop, and the
    // pass with in_sight at 1 overwrites them with 30 and 0.
    for (uint16_t in_sight : {0, 1}) {
        kit::w16(camera_ + game::mem::camera::settle, 4);
        kit::w16(camera_ + game::mem::camera::in_sight, in_sight);
        kit::call(game::CameraResetHeight, camera_);
        EXPECT_EQ(kit::r16(camera_ + game::mem::camera::settle), 0u);
        EXPECT_EQ(f(game::mem::camera::height_angle), in_sight ? 30.0f : 12.0f);
        EXPECT_EQ(f(game::mem::camera::yaw), in_sight ? 0.0f : 45.0f);
    }
}

// The eye lies the full distance of 10 back along the ground direction whatever the height angle;
// the angle only sets the rise, 10 times the sine of 90 minus it. With angle 30 and direction
// (0.6, 0.8) from (1, 2, 3), x is 1 - 6 = -5, y is 2 + 8.66 = 10.66 and z is 3 - 8 = -5.
TEST_F(CameraTest, EyeFromAngleAndDistanceWithClampedHeight) {
    set_field(game::mem::camera::look_at, {1, 2, 3});
    set_f(game::mem::camera::ground_forward, 0.6f);
    set_f(game::mem::camera::ground_forward + 4, 0.8f);
    struct Case {
        float height, lowest, highest, used;
    };
    // The last row has its limits crossed, lowest 50 above highest 40, and the highest wins: 45
    // ends as 40.
    const Case cases[] = {{30, 0, 80, 30}, {-5, 0, 80, 0}, {100, 0, 80, 80}, {45, 50, 40, 40}};
    const uint32_t out = kit::alloc(12);
    for (const Case& c : cases) {
        set_f(game::mem::camera::height_angle, c.height);
        set_f(game::mem::camera::lowest_height_angle, c.lowest);
        set_f(game::mem::camera::highest_height_angle, c.highest);
        kit::call(game::CameraComputeEye, camera_, out);
        // The clamped angle is written back to the record, not just used for this eye.
        EXPECT_EQ(f(game::mem::camera::height_angle), c.used) << c.height;
        const float rise = std::sin(kDeg * (90.0f - c.used));
        // The comparison is on bits, so the expected value must do the same float operations in
        // the same order; an equal formula written differently could round another way.
        EXPECT_TRUE(same_bits(get<3>(out), V3f{1.0f - 10.0f * 0.6f, 2.0f + 10.0f * rise, 3.0f - 10.0f * 0.8f}))
            << c.height;
    }
}

TEST_F(CameraTest, PointMovers) {
    const uint32_t p = kit::alloc(12), target = floats(V3f{4, 0, 0});
    struct Case {
        int n;
        float largest;
        float x;  // p.x afterwards, from 0: each pass takes 6/12 of the gap, at most `largest`
    };
    // With a gap of 4 and divisor 12, three passes go 0, 2, 3, 3.5. With a cap of 1.5, the first
    // pass wants 2 but moves 1.5, and the second moves half of the remaining 2.5, giving 2.75. The
    // count is a signed 16-bit number, so 0x10000 acts as 0, and zero or negative counts move
    // nothing.
    const Case cases[] = {{0, 100, 0}, {-1, 100, 0}, {0x10000, 100, 0}, {1, 100, 2}, {3, 100, 3.5f}, {1, 0.5f, 0.5f},
                          {2, 1.5f, 2.75f}};
    for (const Case& c : cases) {
        put(p, V3f{0, 0, 0});
        kit::call(game::Vec3MoveToward, p, target, 12.0f, c.n, c.largest);
        EXPECT_NEAR(kit::rf32(p), c.x, 1e-6) << c.n << " " << c.largest;
        EXPECT_EQ(kit::rf32(p + 4), 0.0f);
    }
    // With no gap there is no direction to move in; the point must keep its exact bits through
    // five passes.
    put(p, V3f{4, 0, 0});
    kit::call(game::Vec3MoveToward, p, target, 12.0f, 5, 100.0f);
    EXPECT_TRUE(same_bits(get<3>(p), V3f{4, 0, 0})) << "at the target nothing moves";

    put(p, V3f{1, -2, 8});
    // A single step with no cap and no tick count: each component closes 1/4 of its gap, so x goes
    // 1 + 2/4, y goes -2 + 4/4 and z goes 8 - 8/4.
    kit::call(game::Vec3Approach, p, floats(V3f{3, 2, 0}), 4.0f);
    EXPECT_TRUE(same_bits(get<3>(p), V3f{1.5f, -1.0f, 6.0f}));
}

TEST_F(CameraTest, FramingPoints) {
    const uint32_t centre = kit::alloc(12), side = kit::alloc(8);
    // CameraFramePoints takes an array of point addresses, not the points themselves, so each
    // point gets its own allocation and the list holds the pointers.
    const auto list = [](std::initializer_list<V3f> points) {
        std::vector<uint32_t> addresses;
        for (const V3f& p : points) addresses.push_back(floats(p));
        const uint32_t l = kit::alloc(4 * static_cast<uint32_t>(addresses.size()) + 4);
        for (std::size_t i = 0; i < addresses.size(); i++) kit::w32(l + 4 * static_cast<uint32_t>(i), addresses[i]);
        return l;
    };
    // Tangent of half the view angle, which is why the factor is pi/360 and not pi/180. It is
    // built as sine over cosine because one check below compares the result by bits.
    const auto tan_of = [](float angle) {
        const float x = (kPi / 360.0f) * angle;
        return std::sin(x) / std::cos(x);
    };
    struct Case {
        uint32_t points;
        int n;
        // Without the nudge a view of 0 would divide by a tangent of 0; with it the half angle is
        // 0.25 degrees and the result stays finite, at about 458 for coincident points.
        float view, used_angle;  // the angle is nudged by 0.5 at whole multiples of 90
        V3f centre;
        float reach;  // the distance from the centre to the farthest point
    };
    // The centre is the midpoint of the farthest pair, not the mean of the points: for x at 0, 10
    // and 1 it is 5, where the mean would be about 3.67. The returned distance there is (2 + 5) /
    // tan 30, about 12.12, so even coincident points keep the camera 2 / tan away.
    const Case cases[] = {
        {list({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}), 3, 60, 60, {1, 2, 3}, 0},         // coincident
        {list({{1, 2, 3}, {1, 2, 3}}), 2, 0, 0.5f, {1, 2, 3}, 0},                  // i = 0: nudged
        {list({{1, 2, 3}, {1, 2, 3}}), 2, 90, 90.5f, {1, 2, 3}, 0},                // i = 9000: nudged
        {list({{0, 0, 0}, {4, 0, 2}}), 2, 60, 60, {2, 0, 1}, std::sqrt(5.0f)},      // the midpoint
        {list({{0, 0, 0}, {10, 0, 0}, {1, 0, 0}}), 3, 60, 60, {5, 0, 0}, 5},       // the two farthest
    };
    for (const Case& c : cases) {
        const auto r = kit::call(game::CameraFramePoints, centre, side, c.points, c.n, c.view);
        EXPECT_TRUE(same_bits(get<3>(centre), c.centre)) << c.view;
        EXPECT_NEAR(r.f0, (2.0f + c.reach) / tan_of(c.used_angle), 1e-4f) << c.n << " " << c.view;
    }
    EXPECT_TRUE(same_bits(kit::call(game::CameraFramePoints, centre, side, cases[0].points, 3, 60.0f).f0,
                          2.0f / tan_of(60.0f)));
    // The side is across the two farthest points in the ground plane.
    kit::call(game::CameraFramePoints, centre, side, cases[3].points, 2, 60.0f);
    // The pair differs by (4, 2) in x and z, a unit direction of (0.894, 0.447). Turned a quarter
    // in the plane this gives (-0.447, 0.894), stored as two floats, x then z.
    EXPECT_NEAR(kit::rf32(side), -1.0f / std::sqrt(5.0f), 1e-6);
    EXPECT_NEAR(kit::rf32(side + 4), 2.0f / std::sqrt(5.0f), 1e-6);

    // Fewer than two points leave no pair to frame, and the call is expected to stop at this
    // address instead of returning.
    for (int n : {1, 0, -3})
        EXPECT_EQ(kit::crashed([&] { kit::call(game::CameraFramePoints, centre, side, cases[0].points, n, 60.0f); }),
                  0x800A77B4u)
            << n;
}

// The game's own eye goal: behind the facing turned by the yaw offset, at the distance,
// raised by the sine of the height angle.
TEST_F(CameraTest, OwnEyeGoalPlacement) {
    set_field(game::mem::camera::look_at, {1, 2, 3});
    // The facing has y = 99 so that any use of it would show: only x and z may affect the result.
    const uint32_t facing = floats(V3f{0.6f, 99.0f, 0.8f}), out = kit::alloc(12);
    recomp_context ctx;
    recomp::init_context(&ctx);
    // Game addresses are held sign-extended in the 64-bit registers, hence the casts through
    // int32_t and int64_t. This test calls the hook directly, so it must supply a stack pointer of
    // its own.
    ctx.gpr[reg::sp] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kit::stack_top - 0x1000)));
    struct Case {
        float yaw;
        float gx, gz;
    };
    // A yaw of 90 takes (0.6, 0.8) to (0.8, -0.6). The offset is added along the turned facing,
    // whereas CameraComputeEye subtracts its ground direction: at yaw 0 the goal from (1, 2, 3) is
    // (7, 10.66, 11).
    for (const Case& c : {Case{0, 0.6f, 0.8f}, Case{90, 0.8f, -0.6f}, Case{180, -0.6f, -0.8f}}) {
        set_f(game::mem::camera::yaw, c.yaw);
        // The argument registers are loaded again for each case, since by the calling convention a
        // call need not preserve them.
        recomp::set_gpr32(&ctx, reg::a0, camera_);
        recomp::set_gpr32(&ctx, reg::a1, out);
        recomp::set_gpr32(&ctx, reg::a2, facing);
        game::hooks::objects::morva_camera_position(kit::rdram(), &ctx);
        expect_near(get<3>(out), {1 + 10 * c.gx, 2 + 10 * std::sin(60 * kDeg), 3 + 10 * c.gz}, 1e-5f,
                    "yaw " + std::to_string(c.yaw));
    }
}

// ---- The steps ----

struct HookLog {
    std::vector<std::string> order;
    // Register values on entry: a0 to a2 come from the placement hook, s0 and s3 from the wall
    // hook.
    uint32_t a0 = 0, a1 = 0, a2 = 0, s0 = 0, s3 = 0;
    V3f candidate{20, 7, 20};
    V3f goal_at_hook{};  // the eye goal when the placement hook ran
    bool relative = false;  // candidate = that eye goal + `offset` instead
    V3f offset{};
};
// The hooks are plain functions with no parameter for test state, so the log has to be global.
// SetUp replaces it before each test, and tests that loop over cases replace it again.
HookLog g_log;

// Stands in for the placement hook: it logs its arguments, notes the eye goal as the step had just
// computed it, and answers with a chosen candidate.
void recording_eye_goal(uint8_t*, recomp_context* ctx) {
    g_log.order.push_back("eye goal");
    g_log.a0 = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    g_log.a1 = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    g_log.a2 = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    // The eye goal has to be taken here, because the step eases it toward the candidate after the
    // hook returns and the old value is then gone from the record.
    g_log.goal_at_hook = get<3>(g_log.a0 + game::mem::camera::eye_goal);
    if (g_log.relative)
        for (int i = 0; i < 3; i++) g_log.candidate[i] = g_log.goal_at_hook[i] + g_log.offset[i];
    // The candidate is handed back through the address in a1; the step reads it from there to ease
    // the eye goal.
    put(g_log.a1, g_log.candidate);
}
// Only records that it ran and which registers point at the camera; it changes nothing the step
// depends on.
void recording_wall(uint8_t*, recomp_context* ctx) {
    g_log.order.push_back("wall");
    g_log.s0 = static_cast<uint32_t>(ctx->gpr[reg::s0]);
    g_log.s3 = static_cast<uint32_t>(ctx->gpr[reg::s3]);
}

// Adds a target at (3, 0, 4) and a facing along -z to the camera set-up. Tests that skip
// record_hooks expect the game's own placement, those that call it choose the candidate through
// g_log.
class CameraStepTest : public CameraTest {
protected:
    uint32_t target_ = 0, facing_ = 0;
    void SetUp() override {
        CameraTest::SetUp();
        g_log = HookLog{};
        target_ = floats(V3f{3, 0, 4});
        facing_ = floats(V3f{0, 0, -1});
    }
    void record_hooks() {
        game::hooks::set(game::hooks::objects::morva_camera_position, recording_eye_goal);
        game::hooks::set(game::hooks::objects::morva_camera_wall, recording_wall);
    }
    // Runs one follow step of n ticks. The sight flag, on by default, asks for the extra cast
    // between the eye and the look-at.
    void follow(int n, uint32_t sight = 1) { kit::call(game::CameraFollow, camera_, target_, facing_, n, sight); }
};

TEST_F(CameraStepTest, FollowEasesTheLookAtAndTheEyeToTheirGoals) {
    follow(1);
    // The look-at goal is the target raised by the height offset, (3, 1.5, 4). One tick from the
    // origin covers half of it, a share of 6/12.
    expect_near(field(game::mem::camera::look_at), {1.5f, 0.75f, 2.0f}, 1e-6f, "half way after one tick");
    for (int tick = 1; tick < 30; tick++) follow(1);
    expect_near(field(game::mem::camera::look_at), {3, 1.5f, 4}, 1e-5f, "look-at");
    expect_near(field(game::mem::camera::look_goal), {3, 1.5f, 4}, 0, "look-at goal");
    // The game's own placement: the facing times the distance, raised by sin(90 - 30) times it.
    const V3f eye{3, 1.5f + 10 * std::sin(60 * kDeg), 4 - 10};
    // The eye chases a goal that is itself still easing, so it closes in later than the look-at
    // and gets a wider tolerance.
    expect_near(field(game::mem::camera::eye), eye, 1e-3f, "eye");
    // The forward directions follow the eye and the look-at.
    const V3f fwd = field(game::mem::camera::forward);
    // The eye is 10 behind on the ground and 10 times sin 60 above, whose square is 75, so the
    // forward vector is about (0, -0.655, 0.756). The ground direction is normalised on its own,
    // which makes its z 1 and not 0.756.
    const float len = std::sqrt(100.0f + 75.0f);
    expect_near(fwd, {0, (1.5f - eye[1]) / len, 10 / len}, 1e-3f, "forward");
    EXPECT_NEAR(f(game::mem::camera::ground_forward + 4), 1.0f, 1e-5f);
    EXPECT_EQ(kit::r16(camera_ + game::mem::camera::in_sight), 1u);
}

TEST_F(CameraStepTest, HooksSeeTheCameraAndTheirArguments) {
    record_hooks();
    follow(1);
    EXPECT_EQ(g_log.order, (std::vector<std::string>{"eye goal", "wall"}));
    EXPECT_EQ(g_log.a0, camera_);
    EXPECT_EQ(g_log.a2, facing_);
    EXPECT_GT(g_log.a1, kit::fixture_end) << "the candidate lies in the step's stack frame";
    EXPECT_LT(g_log.a1, kit::stack_top);
    EXPECT_EQ(g_log.s0, camera_);
    EXPECT_EQ(g_log.s3, camera_);
    EXPECT_NE(kit::last_context().gpr[reg::s3], camera_) << "the caller's s3 comes back";
    EXPECT_NE(kit::last_context().gpr[reg::s0], camera_) << "the caller's s0 comes back";
    // The eye goal, recomputed from the angle and distance before the hook, eases toward the
    // hook's candidate: with the far flag set the divisor is 8, a share of 6/8.
    const V3f c = g_log.goal_at_hook, g = field(game::mem::camera::eye_goal);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(g[i], c[i] - (c[i] - g_log.candidate[i]) * 0.75f, 2e-5f) << i;
}

// While settling, the eye goal eases with its own divisor, and the count runs down only while
// the candidate is near; when it runs out the height angle is reset.
TEST_F(CameraStepTest, SettlingResetsTheHeightOnceTheEyeGoalIsNear) {
    // In the near case the count goes 2, 1, 0 and the second tick resets the height to 30 and the
    // yaw to 0; at 5 units away the count stays at 2 and both angles are kept. The limit for
    // "near" is thus only known to lie between these two offsets.
    record_hooks();
    struct Case {
        float offset;  // of the candidate from the computed eye goal, along x
        int16_t settle_after[2];
        float height_after[2];
    };
    for (const Case& c : {Case{0.1f, {1, 0}, {50, 30}}, Case{5.0f, {2, 2}, {50, 50}}}) {
        g_log = HookLog{};
        // The step recomputes the eye goal each tick, so a fixed candidate would drift relative to
        // it; the relative mode keeps the gap the same on both ticks.
        g_log.relative = true;
        g_log.offset = {c.offset, 0, 0};
        // Both angles must be set again for each case, because the first case ends with them
        // reset.
        set_f(game::mem::camera::height_angle, 50.0f);
        set_f(game::mem::camera::yaw, 10.0f);
        kit::w16(camera_ + game::mem::camera::settle, 2);
        for (int tick = 0; tick < 2; tick++) {
            follow(1);
            EXPECT_EQ(kit::rs16(camera_ + game::mem::camera::settle), c.settle_after[tick]) << c.offset << " tick " << tick;
            EXPECT_EQ(f(game::mem::camera::height_angle), c.height_after[tick]) << c.offset << " tick " << tick;
        }
        EXPECT_EQ(f(game::mem::camera::yaw), c.height_after[1] == 30 ? 0.0f : 10.0f);
        // Divisor 3 (a share of 6/3): the eye goal overshoots its candidate as far again.
        EXPECT_NEAR(f(game::mem::camera::eye_goal), g_log.goal_at_hook[0] + 2 * c.offset, 1e-4f) << c.offset;
    }
}

TEST_F(CameraStepTest, ZeroTicksEaseNothingButStillCastAndCallTheHooks) {
    record_hooks();
    kit::load_game_functions();
    kit::Recorder rec;
    rec.at(kRayCast, "RayCastCollision", 7);
    kit::w16(camera_ + game::mem::camera::distance_timer, 5);
    const V3f eye = field(game::mem::camera::eye), look = field(game::mem::camera::look_at);
    follow(0);
    EXPECT_TRUE(same_bits(field(game::mem::camera::eye), eye));
    EXPECT_TRUE(same_bits(field(game::mem::camera::look_at), look));
    EXPECT_EQ(kit::r16(camera_ + game::mem::camera::distance_timer), 5u);
    EXPECT_EQ(g_log.order, (std::vector<std::string>{"eye goal", "wall"}));
    const auto casts = rec.calls();
    ASSERT_EQ(casts.size(), 2u);
    // The sight test runs from the eye to the look-at with radius 0.25 and a last argument of 0;
    // the movement cast after it has the same radius but a last argument of 1.
    EXPECT_EQ(casts[0].args, (std::vector<uint32_t>{grid_, camera_ + game::mem::camera::eye, camera_ + game::mem::camera::look_at,
                                                    bits(0.25f), 0, 0, 0}));
    EXPECT_EQ(casts[1].args[0], grid_);
    EXPECT_GT(casts[1].args[1], kit::fixture_end) << "from the old eye, kept on the stack";
    EXPECT_EQ(casts[1].args[2], camera_ + game::mem::camera::eye);
    EXPECT_EQ(casts[1].args[3], bits(0.25f));
    EXPECT_EQ(casts[1].args[6], 1u);

    // Without the sight flag only the second cast is made.
    rec.clear();
    // 0x10000 is non-zero as a word but zero in its low 16 bits, so it counts as no sight flag.
    follow(0, 0x10000);
    EXPECT_EQ(rec.calls().size(), 1u);
}

// The distance timer counts down by the step's ticks; the step that takes it to 0 or below
// stops it at 0 and brings the default distance back. A stopped timer changes nothing.
TEST_F(CameraStepTest, TheDistanceTimerRunsOutIntoTheDefaultDistance) {
    const struct {
        const char* name;
        int16_t timer;
        int ticks;  // per step
        std::vector<int16_t> timers;  // after each step
    } cases[] = {
        {"timer 5, one tick a step", 5, 1, {4, 3, 2, 1, 0}},
        {"timer 5, two ticks a step", 5, 2, {3, 1, 0}},
        {"timer 0", 0, 1, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new camera for each case keeps the eased points and the timer of the previous one from
        // carrying over.
        camera_ = make_camera({0, 5, -10}, 0);
        set_f(game::mem::camera::distance, 4.0f);
        set_f(game::mem::camera::default_distance, 10.0f);
        kit::w16(camera_ + game::mem::camera::distance_timer, static_cast<uint16_t>(c.timer));
        for (std::size_t step = 0; step < c.timers.size(); step++) {
            follow(c.ticks);
            EXPECT_EQ(kit::rs16(camera_ + game::mem::camera::distance_timer), c.timers[step]) << "step " << step;
            // Each row ends on the step that reaches 0, so the default distance may appear only
            // there. With two ticks a step, 5 goes to 3, 1 and then -1, which is stored as 0. A
            // timer that starts at 0 has not run out, so the distance stays 4.
            const bool ran_out = c.timer != 0 && step + 1 == c.timers.size();
            EXPECT_EQ(f(game::mem::camera::distance), ran_out ? 10.0f : 4.0f) << "step " << step;
        }
    }
}

TEST_F(CameraStepTest, OrbitStateOneZeroesTheHeightAngleTwoKeepsIt) {
    record_hooks();
    kit::load_game_functions();
    kit::Recorder rec;
    float height_at_orbit = -1;
    // The height angle is captured at the moment of the call, which shows that the follow step
    // itself clears it before handing over to CameraOrbit.
    rec.at(0x800A72BC, "CameraOrbit", 6, [&](uint8_t*, recomp_context*) {
        height_at_orbit = f(game::mem::camera::height_angle);
        return 0u;
    });
    struct Case {
        uint16_t state;
        float height;
    };
    // State 3 clears the height angle just as state 1 does; only state 2 lets the 30 through.
    for (const Case& c : {Case{1, 0.0f}, Case{2, 30.0f}, Case{3, 0.0f}}) {
        rec.clear();
        g_log = HookLog{};
        // The look-at goes back to the origin for each case, so one tick covers 6/16 of (3, 1.5,
        // 4), which is (1.125, 0.5625, 1.5).
        set_field(game::mem::camera::look_at, {0, 0, 0});
        set_f(game::mem::camera::height_angle, 30.0f);
        kit::w16(camera_ + game::mem::camera::orbit, c.state);
        follow(1);
        EXPECT_EQ(height_at_orbit, c.height) << c.state;
        const auto calls = rec.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{camera_, facing_, 1, bits(10.0f), bits(0.0f), bits(5.0f)}));
        EXPECT_TRUE(g_log.order.empty()) << "the orbit replaces the rest of the step";
        // The look-at eases with divisor 16: a share of 6/16 of the gap.
        expect_near(field(game::mem::camera::look_at), {3 * 0.375f, 1.5f * 0.375f, 4 * 0.375f}, 1e-6f, "look-at");
    }
}

TEST_F(CameraStepTest, OrbitTurnsEasesAndBoundsTheEye) {
    set_field(game::mem::camera::look_at, {0, 0, 0});
    set_field(game::mem::camera::eye, {6, 1, 0});
    set_field(game::mem::camera::eye_goal, {0, 9, 9});
    struct Case {
        uint16_t state, state_after;
        int n;
        float wanted, low, high;
        V3f eye;
        float height;  // afterwards
    };
    // The eye starts at height 1 and angle 30 adds 3, giving 4. When a bound cuts in, the angle is
    // worked back from the bounded height: (2 - 1) * 10 = 10 in the second row and (5 - 1) * 10 =
    // 40 in the third. In the last row the ground distance goes 6, 4, 3 toward the wanted 2.
    const Case cases[] = {
        {1, 2, 0, 2, -1, 5, {6, 4, 0}, 30},   // starts: the goal takes the eye; +30/10 on y
        {3, 0, 0, 2, -1, 2, {6, 2, 0}, 10},   // ends; above the highest: y held, angle from it
        {1, 2, 0, 2, 5, 8, {6, 5, 0}, 40},    // below the lowest
        {1, 2, 2, 2, -1, 9, {3, 4, 0}, 30},   // two ticks halve the gap to the wanted distance twice
    };
    // The eye goal is not reset between rows, so the second row, which does not start an orbit,
    // works on the goal left by the first. Keep the order of the rows.
    for (const Case& c : cases) {
        set_field(game::mem::camera::eye, {6, 1, 0});
        set_f(game::mem::camera::height_angle, 30.0f);
        kit::w16(camera_ + game::mem::camera::orbit, c.state);
        kit::call(game::CameraOrbit, camera_, 0, c.n, c.wanted, c.low, c.high);
        EXPECT_EQ(kit::r16(camera_ + game::mem::camera::orbit), c.state_after);
        expect_near(field(game::mem::camera::eye), c.eye, 1e-5f, "eye, state " + std::to_string(c.state));
        EXPECT_NEAR(f(game::mem::camera::height_angle), c.height, 1e-4f);
    }

    // A wall between the look-at and the eye: the ground distance becomes that of the hit
    // point taken a quarter unit along the wall's normal, backwards.
    HostGrid g(4, 4, 50.0f);
    g.origin_x = g.origin_z = -100.0f;
    for (const HostTriangle& t : wall_x(4.0f, -1.0f, -4.0f, 4.0f)) g.list_everywhere(g.add(t));
    kit::w32(camera_ + game::mem::camera::grid, g.build());
    set_field(game::mem::camera::look_at, {0, 1, 0});
    set_field(game::mem::camera::eye, {6, 1, 0});
    set_field(game::mem::camera::eye_goal, {6, 1, 0});
    set_f(game::mem::camera::height_angle, 0.0f);
    kit::w16(camera_ + game::mem::camera::orbit, 2);
    kit::call(game::CameraOrbit, camera_, 0, 0, 6.0f, -5.0f, 5.0f);
    // With no ticks and the wanted distance equal to the present 6, only the wall can move the
    // eye: x becomes 4 + 0.25, and y stays 1 because a height angle of 0 adds nothing.
    expect_near(field(game::mem::camera::eye), {4.25f, 1, 0}, 1e-5f, "pulled in by the wall");
}

TEST_F(CameraStepTest, TrackHoldsTheEyeGoalBetweenItsGroundDistances) {
    // The ten floats after the tick count are k0 to k9, in the order of the tuning table that
    // CameraUpdate passes. Here k4 is 2, the height kept above the look-at goal, and k5 is 5, the
    // ground distance used by the search.
    const auto track = [&](float k0, float k1, uint32_t turn, uint32_t keep) {
        kit::call(game::CameraTrack, camera_, target_, facing_, 1, k0, k1, -1.0f, 6.0f, 2.0f, 5.0f, 4.0f, 4.0f,
                  100.0f, 100.0f, turn, keep);
    };
    // With the target at the origin the look-at goal is (0, 1.5, 0), where each case also puts the
    // look-at, so the ground distance of the eye goal is simply its x.
    target_ = floats(V3f{0, 0, 0});
    struct Case {
        float k0, k1;
        float start, end;  // ground distance of the eye goal from the look-at goal
        uint32_t keep;
    };
    // Inside 3 to 8 the distance is left alone, 1 is pushed out to 3 and 12 is pulled in to 8.
    // With the limits swapped, k1 wins and 5 becomes 3. With keep at 0 neither the distance nor
    // the height is touched.
    const Case cases[] = {{3, 8, 5, 5, 1}, {3, 8, 1, 3, 1}, {3, 8, 12, 8, 1}, {8, 3, 5, 3, 1}, {3, 8, 12, 12, 0}};
    for (const Case& c : cases) {
        set_field(game::mem::camera::look_at, {0, 1.5f, 0});
        set_field(game::mem::camera::eye, {c.start, 3, 0});
        set_field(game::mem::camera::eye_goal, {c.start, 3, 0});
        track(c.k0, c.k1, 0, c.keep);
        EXPECT_NEAR(f(game::mem::camera::eye_goal), c.end, 1e-5f) << c.k0 << " " << c.k1 << " " << c.start;
        EXPECT_EQ(f(game::mem::camera::eye_goal + 8), 0.0f);
        EXPECT_EQ(f(game::mem::camera::eye_goal + 4), c.keep ? 2.0f + 1.5f : 3.0f) << "k4 above the look-at goal";
    }
}

TEST_F(CameraStepTest, TrackSearchesForAFreeEyeGoalThenWaits300Ticks) {
    kit::load_game_functions();
    kit::Recorder rec;
    V3f candidate{};
    const uint32_t look = camera_ + game::mem::camera::look_at, goal = camera_ + game::mem::camera::eye_goal;
    // The double tells casts apart by address, not by position: look-at to eye goal is the sight
    // test, and look-at to anywhere else is a probe of a candidate, whose point is copied during
    // the call because it need not outlive it.
    rec.at(kRayCast, "RayCastCollision", 7, [&](uint8_t*, recomp_context* ctx) {
        const uint32_t from = kit::arg_u32(ctx, 1), to = kit::arg_u32(ctx, 2);
        if (from == look && to != goal) candidate = get<3>(to);
        return from == look && to == goal ? 1u : 0u;  // the view of the eye goal is blocked
    });
    target_ = floats(V3f{0, 0, 0});
    // The facing has a large y and a ground length of 2, so the candidate at z = 5 shows that y is
    // dropped and the rest normalised.
    facing_ = floats(V3f{0, 9, 2});
    set_field(game::mem::camera::look_at, {0, 1.5f, 0});
    set_field(game::mem::camera::eye, {5, 3.5f, 0});
    set_field(game::mem::camera::eye_goal, {5, 3.5f, 0});
    kit::w16(camera_ + game::mem::camera::mode, 1);
    // The recorder is not cleared between the calls, so this is a running total.
    const auto sight_tests = [&] {
        int n = 0;
        for (const kit::Call& c : rec.calls()) n += c.args[1] == look && c.args[2] == goal;
        return n;
    };
    // The first call searches and sets the wait to 300. Steps of 100 ticks then give 200 and 100
    // with no new sight test; the fourth takes the wait to 0, tests again in that same call and
    // starts over at 300.
    const int16_t search_after[] = {300, 200, 100, 300};
    const int tests_after[] = {1, 1, 1, 2};
    for (int call = 0; call < 4; call++) {
        kit::call(game::CameraUpdate, camera_, target_, facing_, call == 0 ? 1 : 100, 0);
        EXPECT_EQ(kit::rs16(camera_ + game::mem::camera::search), search_after[call]) << call;
        EXPECT_EQ(sight_tests(), tests_after[call]) << call;
        if (call == 0) {
            // The candidate lies k5 along the ground facing from the look-at goal, at the eye
            // goal's height; being free, it becomes the eye goal.
            EXPECT_TRUE(same_bits(candidate, V3f{0, 3.5f, 5})) << candidate[0] << candidate[1] << candidate[2];
            EXPECT_TRUE(same_bits(field(game::mem::camera::eye_goal), candidate));
        }
    }
}

TEST_F(CameraStepTest, UpdateDispatchesOnTheMode) {
    kit::load_game_functions();
    kit::Recorder rec;
    rec.at(0x800A6E64, "CameraFollow", 5);
    rec.at(0x800A69D8, "CameraTrack", 16);
    rec.at(0x800A765C, "func_800A765C", 1);
    std::vector<uint32_t> track_args{camera_, target_, facing_, 7};
    // The tuning values are read from game memory as raw words, so the comparison is on bits and
    // follows the table if it changes. Together with the four arguments before and the two flags
    // after, they make up the 16 that are recorded.
    for (uint32_t i = 0; i < 10; i++) track_args.push_back(kit::r32(game::mem::track_tuning + 4 * i));
    track_args.push_back(1), track_args.push_back(1);
    struct Case {
        uint16_t mode;
        std::vector<std::string> calls;
        uint16_t mode_after;
    };
    // In mode 2 the called function is replaced by a double, so the return to the previous mode,
    // 1, is done by CameraUpdate itself.
    const Case cases[] = {{0, {"CameraFollow"}, 0}, {1, {"CameraTrack"}, 1}, {2, {"func_800A765C"}, 1}, {3, {}, 3}};
    for (const Case& c : cases) {
        rec.clear();
        kit::w16(camera_ + game::mem::camera::previous_mode, 1);
        kit::w16(camera_ + game::mem::camera::mode, c.mode);
        // Taken after the mode fields are written, so that in mode 3 the whole record must match
        // byte for byte.
        const auto before = kit::read_bytes(camera_, game::mem::camera::size);
        kit::call(game::CameraUpdate, camera_, target_, facing_, 7, 0x20001);
        EXPECT_EQ(rec.names(), c.calls) << c.mode;
        EXPECT_EQ(kit::r16(camera_ + game::mem::camera::mode), c.mode_after) << c.mode;
        if (c.mode == 0) {
            EXPECT_EQ(rec.calls()[0].args, (std::vector<uint32_t>{camera_, target_, facing_, 7, 0x20001}));
        } else if (c.mode == 1) {
            EXPECT_EQ(rec.calls()[0].args, track_args);
        } else if (c.mode == 2) {
            EXPECT_EQ(rec.calls()[0].args, std::vector<uint32_t>{camera_});
        } else {
            EXPECT_EQ(kit::read_bytes(camera_, game::mem::camera::size), before) << "hold touches nothing";
        }
    }
    // 4 is the first value past the handled modes 0 to 3. 0xFFFF shows that the mode is treated as
    // unsigned: read as -1 it would slip under an upper limit alone.
    for (uint16_t mode : {4, 7, 0xFFFF}) {
        kit::w16(camera_ + game::mem::camera::mode, mode);
        EXPECT_EQ(kit::crashed([&] { kit::call(game::CameraUpdate, camera_, target_, facing_, 1, 0); }), 0x800A7690u)
            << mode;
    }
}

}  // namespace
