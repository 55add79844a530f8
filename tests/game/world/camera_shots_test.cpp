// The current actor and camera shots: the current actor handed over; camera objects that act
// only inside their radius, once their gate has passed; a jump placed once, a straight line
// arriving after its duration, the eased moves bit for bit against a reference in the same
// operation order, a move restarted from the rig after two frames away; the director's slots
// from its stack and back, the eighth shot stopping the game, a shot that follows nothing
// driving nothing; the contact camera ended by a field-action request.
#include "libs/math/math.h"
#include "walking_fixture.h"
#include "memory/memory.h"

namespace walktest {
namespace {

// Kept in single precision because the eased reference below adds and clamps in float, while the
// half turn on the next line is a double for the in and out moves. Mixing the two widths would
// change the last bits that the test compares.
constexpr float kPi = 3.14159274f;
constexpr double kHalfPi = 1.5707963267948966;

// Holds one enabled camera object of radius 10 and the target handed to it. Tests set the object's
// flags with shot(), step it with frame(), and then read the rig or the object's own move state
// back from the game's memory.
class ShotTest : public WalkTest {
protected:
    // The constants the camera code reads are written into game memory before each test, so the
    // expected values follow from the numbers here. The base SetUp must run first, because leader_
    // is used further down.
    void SetUp() override {
        WalkTest::SetUp();
        kit::wf64(game::mem::camera_far_apart, 0.5);
        kit::wf32(game::mem::camera_eased_end, kPi);
        kit::wf32(game::mem::camera_eased_offset, 1.0f);
        kit::wf32(game::mem::camera_eased_scale, 0.5f);
        kit::wf64(game::mem::camera_in_end, kHalfPi);
        kit::wf32(game::mem::camera_in_clamp, 1.5707964f);
        kit::wf32(game::mem::camera_in_offset, 1.0f);
        kit::wf64(game::mem::camera_out_end, kHalfPi);
        kit::wf32(game::mem::camera_out_clamp, 1.5707964f);
        kit::wf32(game::mem::camera_aim_follow, 0.3f);
        kit::wf32(game::mem::camera_shot_radius, 6.0f);
        kit::wf64(game::mem::camera_no_leader_drop, 1.0);
        kit::wf64(game::mem::camera_dialogue_rise, 0.75);
        stub(0x800A7664, "PlaceReset", 2);
        stub(0x800A6628, "Vec3SetLength", 1);
        stub(0x800A64B4, "CopyPointPairBack", 2);
        stub(0x800A66D8, "Vec3MoveToward", 5);
        stub(0x800A67D4, "PlaceSetPosition", 2);
        stub(0x8000A1F8, "GetMapTableEntry", 1, 0x80390000);
        // The lambda reads dialogue_ through the fixture at call time, so a test can switch
        // dialogue on or off after SetUp. The reference point lookup below works the same way with
        // ref_.
        rec().at(0x800520BC, "IsDialogueMode", 0, [this](uint8_t*, recomp_context*) { return dialogue_ ? 1u : 0u; });
        rec().at(0x8000B6F0, "FindRefPoint", 2, [this](uint8_t*, recomp_context*) { return ref_; });
        kit::w32(game::mem::frame_counter, 100);
        kit::w32(game::mem::field_state, leader_);
        // With this lift of 0.5 and the rig height of 1.5 set below, a point move that follows the
        // target ends 1.0 above it. That is why later tests hand over y = -1 when they want the
        // move to end at y = 0.
        kit::wf32(leader_ + 0x34, 0.5f);
        put3(leader_ + game::mem::actor::position, {7.0f, 8.0f, 9.0f});
        kit::wf32(game::mem::camera_rig + game::mem::camera::height_offset, 1.5f);
        object_ = kit::alloc(game::mem::map_object::size);
        kit::wf32(object_ + game::mem::map_object::radius, 10.0f);
        kit::w16(object_ + game::mem::map_object::flags, game::mem::map_object::enabled);
        kit::w16(object_ + game::mem::map_object::kind, game::mem::map_object::kind_camera);
        target_ = kit::alloc(12);
    }
    uint32_t data() const { return object_ + game::mem::map_object::data; }
    // Writes the flags and duration only. The stamp, progress and start of an earlier move stay in
    // the object, so a test that wants a fresh move must also zero the stamp.
    void shot(uint16_t flags, float duration = 4.0f) {
        kit::w16(data() + game::mem::map_object_camera::flags, flags);
        kit::wf32(data() + game::mem::map_object_camera::duration, duration);
    }
    // One frame: the frame counter moves on, then the object is stepped with the target.
    void frame(std::array<float, 3> target, float ticks = 1.0f, uint32_t advance = 1) {
        // The counter must move before the object is stepped, since the object compares it with
        // its gate and its stamp. A step at counter 101 leaves the stamp at 103.
        kit::w32(game::mem::frame_counter, kit::r32(game::mem::frame_counter) + advance);
        put3(target_, target);
        kit::call(game::UpdateCameraObject, target_, object_, game::mem::camera_rig, ticks);
    }
    std::array<float, 3> eye() const { return get3(game::mem::camera_rig + game::mem::camera::eye); }
    bool dialogue_ = false;
    uint32_t ref_ = 0, object_ = 0, target_ = 0;
};

TEST_F(ShotTest, AnObjectActsOnlyWhenOpenActiveAndNear) {
    struct Case {
        uint16_t kind, flags;
        // The step runs at counter 101. A gate of 100 has been passed, but a gate of 101 has not,
        // so the counter must be strictly greater than the gate.
        uint32_t gate;
        std::array<float, 3> target;
        bool acts;
    };
    const Case cases[] = {
        {8, game::mem::map_object::enabled, 100, {0, 0, 10}, true},  {7, game::mem::map_object::enabled, 100, {0, 0, 10}, false},
        {8, 0, 100, {0, 0, 10}, false},                {8, game::mem::map_object::enabled, 101, {0, 0, 10}, false},
        {8, game::mem::map_object::enabled, 100, {0, 0, 10.01f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 1000 + c.gate);
        rec().clear();
        kit::w16(object_ + game::mem::map_object::kind, c.kind);
        kit::w16(object_ + game::mem::map_object::flags, c.flags);
        kit::w32(object_ + game::mem::map_object::ready, c.gate);
        kit::w32(game::mem::frame_counter, 100);
        shot(cm::move_eye | cm::mv_jump);
        frame(c.target, 1.0f, 1);
        EXPECT_EQ(count_of("PlaceReset"), c.acts ? 1u : 0u);
        EXPECT_EQ(kit::r32(data() + game::mem::map_object_camera::stamp), c.acts ? 103u : 0u);
        // Without this the stamp of 103 left by the acting case would still be there in the
        // following cases, which expect 0.
        kit::w32(data() + game::mem::map_object_camera::stamp, 0);
    }
    // A target of 0, as a shot that follows nothing hands over, drives nothing.
    rec().clear();
    // Gate, kind and flags are all set to let the object act, so the missing target is the only
    // thing left that can hold it back. The check is that not one recorded function was called.
    kit::w32(object_ + game::mem::map_object::ready, 0);
    kit::w16(object_ + game::mem::map_object::kind, game::mem::map_object::kind_camera);
    kit::w16(object_ + game::mem::map_object::flags, game::mem::map_object::enabled);
    kit::call(game::UpdateCameraObject, 0, object_, game::mem::camera_rig, 1.0f);
    EXPECT_TRUE(rec_->names().empty());
}

TEST_F(ShotTest, AJumpPlacesTheRigPointOnceAtTheMovesEnd) {
    struct Case {
        bool leader, dialogue;
        // From a target y of 2: leader and walking gives 2 - 0.5 + 1.5 = 3; no leader gives 2 - 1
        // + 1.5 = 2.5; leader in dialogue gives 2 - 0.5 + 0.75 = 2.25; neither leader nor walking
        // gives 2 - 1 + 0.75 = 1.75.
        float y;
    };
    // The target (1, 2, 3) brought down by the leader's lift (or 1.0) and up by the rig's
    // height (or the dialogue's 0.75).
    for (const Case c : {Case{true, false, 3.0f}, Case{false, false, 2.5f}, Case{true, true, 2.25f}, Case{false, true, 1.75f}}) {
        SCOPED_TRACE(c.leader * 10 + c.dialogue);
        rec().clear();
        kit::w32(game::mem::field_state, c.leader ? leader_ : 0);
        dialogue_ = c.dialogue;
        // A zero stamp makes the object begin a new move. Otherwise the stamp of the previous case
        // would still be current and the jump would not place the rig.
        kit::w32(data() + game::mem::map_object_camera::stamp, 0);
        shot(cm::move_eye | cm::mv_jump);
        frame({1.0f, 2.0f, 3.0f});
        EXPECT_EQ(eye(), (std::array<float, 3>{1.0f, c.y, 3.0f}));
        // A jump has no path to remember, so its start field holds the same point as the eye it
        // has just placed.
        EXPECT_EQ(get3(data() + game::mem::map_object_camera::start), eye());
        EXPECT_EQ(args_of("PlaceReset"), (std::vector<uint32_t>{game::mem::camera_rig, cm::rig_mode_shot}));
        EXPECT_EQ(count_of("Vec3SetLength"), 1u);
        // The next frame keeps the move: the rig is not placed again.
        put3(game::mem::camera_rig + game::mem::camera::eye, {9.0f, 9.0f, 9.0f});
        // The stamp was set two frames ahead, so on this frame the move still counts as running.
        // The eye put at (9, 9, 9) by hand would be overwritten if the jump were placed again.
        frame({1.0f, 2.0f, 3.0f});
        EXPECT_EQ(eye(), (std::array<float, 3>{9.0f, 9.0f, 9.0f}));
    }
}

// With a reference number set, the end comes from the point that is looked up, or from the
// leader's position when the lookup returns 0. Both are used as they are, without the lift and
// height shifts that a followed target gets.
TEST_F(ShotTest, AReferencePointOrThePartysPlaceEndsTheMove) {
    const uint32_t point = kit::alloc(game::mem::map_object::size);
    put3(point, {-4.0f, 5.0f, 6.0f});
    kit::w16(data() + game::mem::map_object_camera::ref, 12);
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found);
        ref_ = found ? point : 0;
        kit::w32(data() + game::mem::map_object_camera::stamp, 0);
        shot(cm::move_aim | cm::mv_jump);
        frame({1.0f, 2.0f, 3.0f});
        EXPECT_EQ(args_of("FindRefPoint"), (std::vector<uint32_t>{kit::r32(game::mem::current_map), 12}));
        EXPECT_EQ(get3(game::mem::camera_rig + game::mem::camera::look_at), found ? (std::array<float, 3>{-4.0f, 5.0f, 6.0f}) : get3(leader_ + game::mem::actor::position));
    }
}

// When both flags are set, the read has to choose one point and takes the eye, so the result is 1
// and not 2. The write has no such choice and puts the same point into both.
TEST_F(ShotTest, BothPointFlagsReadTheEyeAndWriteBoth) {
    put3(game::mem::camera_rig + game::mem::camera::eye, {1.0f, 1.0f, 1.0f});
    put3(game::mem::camera_rig + game::mem::camera::look_at, {2.0f, 2.0f, 2.0f});
    const uint32_t out = kit::alloc(12), p = kit::alloc(12);
    struct Case {
        uint16_t flags;
        float read;
    };
    for (const Case c : {Case{cm::move_aim, 2.0f}, Case{cm::move_eye, 1.0f}, Case{cm::move_aim | cm::move_eye, 1.0f}}) {
        put3(out, {0, 0, 0});
        kit::call(game::GetCameraPoint, game::mem::camera_rig, c.flags, out);
        EXPECT_EQ(get3(out), (std::array<float, 3>{c.read, c.read, c.read})) << c.flags;
    }
    put3(p, {5.0f, 6.0f, 7.0f});
    kit::call(game::SetCameraPoint, game::mem::camera_rig, cm::move_aim | cm::move_eye, p);
    EXPECT_EQ(eye(), (std::array<float, 3>{5.0f, 6.0f, 7.0f}));
    EXPECT_EQ(get3(game::mem::camera_rig + game::mem::camera::look_at), (std::array<float, 3>{5.0f, 6.0f, 7.0f}));
}

// For a straight line the start field holds the velocity per tick, (8, 0, 0) / 4 = (2, 0, 0), and
// the progress field counts the ticks left, from 4 down to 0. Both differ from the eased moves,
// where start is a point and progress is an angle that grows.
TEST_F(ShotTest, AStraightLineArrivesAfterItsDurationThenStartsOverWhileFar) {
    shot(cm::move_eye | cm::mv_line, 4.0f);
    // The end: (8, -1 - 0.5 + 1.5, 0) = (8, 0, 0), reached at 2 a tick from the origin.
    for (int i = 1; i <= 4; i++) {
        SCOPED_TRACE(i);
        frame({8.0f, -1.0f, 0.0f});
        EXPECT_EQ(eye(), (std::array<float, 3>{2.0f * i, 0.0f, 0.0f}));
        EXPECT_EQ(kit::rf32(data() + game::mem::map_object_camera::progress), 4.0f - i);
        EXPECT_EQ(get3(data() + game::mem::map_object_camera::start), (std::array<float, 3>{2.0f, 0.0f, 0.0f}));
        // The stored velocity lies 6 from the end: far, so the move starts over once run out.
        EXPECT_EQ(kit::r32(data() + game::mem::map_object_camera::stamp), i < 4 ? kit::r32(game::mem::frame_counter) + 2 : 0u);
    }
    // The move starts over from where the rig now is, which is already the end. Its velocity is
    // therefore zero, the eye stays at 8, and the progress is the full 4 less this one tick.
    frame({8.0f, -1.0f, 0.0f});
    EXPECT_EQ(eye(), (std::array<float, 3>{8.0f, 0.0f, 0.0f}));
    EXPECT_EQ(kit::rf32(data() + game::mem::map_object_camera::progress), 3.0f);
}

TEST_F(ShotTest, EasedMovesMatchTheReferenceBitForBit) {
    // The reference takes its sine and cosine from the game's own functions, not the host's
    // library, whose last bits could differ and break the exact comparison.
    const auto cosine = [](float p) { return kit::call(game::cosf, p).f0; };
    const auto sine = [](float p) { return kit::call(game::sinf, p).f0; };
    // The target (0, -1, 10) lies about 10.05 from the origin, just beyond the fixture's radius of
    // 10, so the object would not act without a larger one.
    kit::wf32(object_ + game::mem::map_object::radius, 20.0f);
    for (const uint16_t kind : {cm::mv_eased, cm::mv_in, cm::mv_out}) {
        SCOPED_TRACE(kind);
        kit::w32(data() + game::mem::map_object_camera::stamp, 0);
        put3(game::mem::camera_rig + game::mem::camera::eye, {0.0f, 0.0f, 0.0f});
        shot(cm::move_eye | kind, 5.0f);
        // Four frames of 1.5 ticks make 6, more than the duration of 5, so the last frame goes
        // through the clamp. The eased angle runs about 0.94, 1.88, 2.83 and then 3.77, cut to pi.
        const float duration = 5.0f, ticks = 1.5f;
        float progress = 0.0f;
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            float f = 0.0f;
            if (kind == cm::mv_eased) {
                // The order of division, multiplication and addition matters, since each float
                // step rounds. An equal formula written differently could miss by a bit.
                progress = progress + kPi / duration * ticks;
                if (progress > kPi) progress = kPi;
                // This runs from 0 at angle 0 to 1 at pi, with a cosine of -1: -0.5 x (-1 - 1) =
                // 1. It is slow at both ends.
                f = -0.5f * (cosine(progress) - 1.0f);
            } else {
                // The sum is made in double and rounded to float once a frame, as the progress is
                // stored as a float. Keeping a double between frames would drift away from the
                // stored value.
                progress = static_cast<float>(static_cast<double>(progress) +
                                              kHalfPi / static_cast<double>(duration) * static_cast<double>(ticks));
                if (static_cast<double>(progress) > kHalfPi) progress = 1.5707964f;
                // The in move starts slowly and the out move ends slowly. Both go from 0 to 1 over
                // a quarter turn, which is why their clamp is half that of the eased move.
                f = kind == cm::mv_in ? 1.0f - cosine(progress) : sine(progress);
            }
            // From (0, 0, 0) to (0, 0, 10): the unit direction is exact, the point is 10 f.
            frame({0.0f, -1.0f, 10.0f}, ticks);
            EXPECT_EQ(bits(kit::rf32(data() + game::mem::map_object_camera::progress)), bits(progress));
            // Written out as start + direction x (length x f) to keep the rounding order of the
            // move. The seemingly idle 0 and 1 are the start and the unit direction along z.
            EXPECT_EQ(bits(kit::rf32(game::mem::camera_rig + game::mem::camera::eye + 8)), bits(0.0f + 1.0f * (10.0f * f)));
            EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::eye), 0.0f);
        }
        // Run out, and still far from its start: the next call starts again from the rig.
        EXPECT_EQ(kit::r32(data() + game::mem::map_object_camera::stamp), 0u);
    }
}

// A step at frame N stamps the move N + 2. After one frame away the object is stepped again at N +
// 2 and carries on; after two it is stepped at N + 3, past the stamp, and begins again.
TEST_F(ShotTest, AMoveComesBackFromTheRigAfterTwoFramesAway) {
    struct Case {
        uint32_t away;  // frames the target stayed outside
        bool restarted;
    };
    kit::wf32(object_ + game::mem::map_object::radius, 20.0f);
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.away);
        kit::w32(data() + game::mem::map_object_camera::stamp, 0);
        put3(game::mem::camera_rig + game::mem::camera::eye, {0.0f, 0.0f, 0.0f});
        shot(cm::move_eye | cm::mv_eased, 5.0f);
        frame({0.0f, -1.0f, 10.0f});
        const float progress = kit::rf32(data() + game::mem::map_object_camera::progress);
        for (uint32_t k = 0; k < c.away; k++) frame({0.0f, 0.0f, 50.0f});  // outside the radius
        EXPECT_EQ(kit::rf32(data() + game::mem::map_object_camera::progress), progress);
        // Moving the eye to z = 4 shows which start is in use: a restarted move takes (0, 0, 4)
        // from the rig, a continued one keeps the origin.
        put3(game::mem::camera_rig + game::mem::camera::eye, {0.0f, 0.0f, 4.0f});
        frame({0.0f, -1.0f, 10.0f});
        EXPECT_EQ(get3(data() + game::mem::map_object_camera::start), c.restarted ? (std::array<float, 3>{0.0f, 0.0f, 4.0f})
                                                          : (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
        // The angle gained per frame depends on duration and ticks, not on the distance to cover.
        // A restart therefore gives the first frame's progress again, about 0.63, while a
        // continued move has twice that.
        EXPECT_EQ(kit::rf32(data() + game::mem::map_object_camera::progress), c.restarted ? progress : progress + progress);
    }
}

TEST_F(ShotTest, AimDistanceAndAngleFlags) {
    kit::wf32(game::mem::camera_rig + game::mem::camera::least_ground_distance, 3.0f);
    kit::wf32(data() + game::mem::map_object_camera::angle, 0.4f);
    // The rig's least ground distance of 3 is a floor: a wanted distance of 2 is raised to 3, and
    // 5 is kept.
    for (const auto& [wanted, kept] : {std::pair<float, float>{2.0f, 3.0f}, {5.0f, 5.0f}}) {
        rec().clear();
        kit::wf32(data() + game::mem::map_object_camera::distance, wanted);
        shot(cm::set_distance | cm::set_angle | cm::aim_target);
        frame({1.0f, 2.0f, 3.0f}, 2.5f);
        EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::distance), kept);
        EXPECT_EQ(kit::r16(game::mem::camera_rig + game::mem::camera::distance_timer), cm::timer_object);
        EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::height_angle), 0.4f);
        EXPECT_EQ(args_of("PlaceSetPosition"), (std::vector<uint32_t>{game::mem::camera_rig, target_}));
        // The look goal rises by the rig's height alone, 2 + 1.5 = 3.5. The leader's lift is not
        // taken off here, unlike the end of a point move, which would be at 3.
        EXPECT_EQ(get3(game::mem::camera_rig + game::mem::camera::look_goal), (std::array<float, 3>{1.0f, 3.5f, 3.0f}));
        EXPECT_EQ(args_of("Vec3MoveToward"), (std::vector<uint32_t>{game::mem::camera_rig + game::mem::camera::look_at, game::mem::camera_rig + game::mem::camera::look_goal, bits(24.0f),
                                                                     2, bits(0.3f)}));
        EXPECT_EQ(count_of("PlaceReset") + count_of("Vec3SetLength"), 0u);  // no point moves
    }
}

TEST_F(ShotTest, InDialogueMovingObjectsAreCounted) {
    shot(cm::move_eye | cm::mv_jump);
    frame({0, 0, 0});  // walking: not counted
    EXPECT_EQ(kit::r16(game::mem::camera_busy), 0);
    // The count goes by the game mode byte. The answer of IsDialogueMode stays false throughout
    // this test, yet the last step is counted.
    kit::w8(game::mem::game_mode, cm::mode_dialogue);
    // Even in dialogue, an object that only sets the distance moves no point and so leaves the
    // count at 0.
    shot(cm::set_distance);
    frame({0, 0, 0});
    EXPECT_EQ(kit::r16(game::mem::camera_busy), 0);
    shot(cm::move_eye | cm::mv_jump);
    frame({0, 0, 0});
    EXPECT_EQ(kit::r16(game::mem::camera_busy), 1);
}

// Adds a director set up afresh for each test. Shots started here carry their own camera object
// inside their slot, and the director steps those objects against the same rig that ShotTest
// reads.
class DirectorTest : public ShotTest {
protected:
    void SetUp() override {
        ShotTest::SetUp();
        kit::call(game::InitCameraDirector, game::mem::camera_director);
    }
    // Static, like the helpers below, so that the lambdas without captures handed to kit::crashed
    // can call it.
    static uint32_t start(int16_t duration = 10) { return kit::call(game::StartCameraShot, game::mem::camera_director, duration).u32(); }
    static uint32_t slot(uint32_t i) { return kit::r32(game::mem::camera_director + game::mem::director_record::slots) + game::mem::camera_shot::size * i; }
    static uint16_t index_of(uint32_t s) { return kit::r16(s + game::mem::camera_shot::index); }
    static uint16_t running() { return kit::r16(game::mem::camera_director + game::mem::director_record::running); }
    static void update(float ticks) { kit::call(game::UpdateCameraDirector, game::mem::camera_director, ticks); }
};

TEST_F(DirectorTest, SlotsComeFromTheStackAndGoBackInOrder) {
    EXPECT_EQ(kit::r16(game::mem::camera_director + game::mem::director_record::made), 1);
    for (uint16_t i = 0; i < 8; i++) {
        EXPECT_EQ(kit::r16(game::mem::camera_director + game::mem::director_record::stack + 2 * i), i);
        EXPECT_EQ(index_of(slot(i)), i);
    }
    // The slot is the stack entry at the new count.
    const uint32_t a = start(), b = start(), c = start();
    EXPECT_EQ(std::vector<uint16_t>({index_of(a), index_of(b), index_of(c)}), (std::vector<uint16_t>{1, 2, 3}));
    kit::call(game::StopCameraShot, game::mem::camera_director, a);
    EXPECT_EQ(running(), 2);
    EXPECT_EQ(kit::r16(game::mem::camera_director + game::mem::director_record::stack + 2 * 2), 1);
    kit::call(game::StopCameraShot, game::mem::camera_director, c);
    EXPECT_EQ(running(), 1);
    EXPECT_EQ(kit::r16(game::mem::camera_director + game::mem::director_record::stack + 2 * 1), 3);
    kit::call(game::StopCameraShot, game::mem::camera_director, c);  // stopping a stopped shot changes nothing
    EXPECT_EQ(running(), 1);
    // The count goes from 1 to 2 and entry 2 holds 1, written by the first stop. The next start
    // raises the count to 3 and reads entry 3, which still has its first value of 3.
    EXPECT_EQ(index_of(start()), 1);
    EXPECT_EQ(index_of(start(7)), 3);
    const uint32_t s = slot(3);
    EXPECT_EQ(kit::r16(s + game::mem::camera_shot::running), 1);
    // The duration is kept twice: as a whole number in the slot, which the director counts down,
    // and as a float in the slot's camera object, which paces its move.
    EXPECT_EQ(kit::rs16(s + game::mem::camera_shot::time), 7);
    EXPECT_EQ(kit::r16(s + game::mem::camera_shot::object + game::mem::map_object::kind), game::mem::map_object::kind_camera);
    EXPECT_EQ(kit::r16(s + game::mem::camera_shot::object + game::mem::map_object::flags), game::mem::map_object::enabled);
    EXPECT_EQ(kit::rf32(s + game::mem::camera_shot::object + game::mem::map_object::radius), 6.0f);
    EXPECT_EQ(kit::rf32(s + game::mem::camera_shot::object + game::mem::map_object::data + game::mem::map_object_camera::duration), 7.0f);
}

TEST_F(DirectorTest, TheEighthRunningShotStops) {
    // The count is raised before the stack is read, so the starts use entries 1 to 7. An eighth
    // would need entry 8, past the last of the eight that hold 0 to 7.
    for (int i = 0; i < 7; i++) start();
    EXPECT_EQ(kit::crashed([] { start(); }), 0x800168F8u);
    // Init stops the game while a director is already made, and free stops it when none is. The
    // two must alternate, with the made count going 1, 0.
    EXPECT_EQ(kit::crashed([] { kit::call(game::InitCameraDirector, game::mem::camera_director); }), 0x8001678Cu);
    kit::call(game::FreeCameraDirector, game::mem::camera_director);
    EXPECT_EQ(kit::r16(game::mem::camera_director + game::mem::director_record::made), 0);
    EXPECT_EQ(kit::r32(game::mem::camera_director + game::mem::director_record::slots), 0u);
    EXPECT_EQ(kit::crashed([] { kit::call(game::FreeCameraDirector, game::mem::camera_director); }), 0x80016860u);
}

TEST_F(DirectorTest, StoppingShotsClearsTheCurrentActorByTheirFlags) {
    // Flag 1 clears the current actor as soon as its shot stops. Flag 2 leaves it alone while
    // another shot runs and clears it on the stop that leaves none. With no flags the actor stays,
    // and -1 means no actor.
    struct Case {
        uint16_t first, second;
        bool after_first, after_second;  // the current actor cleared
    };
    for (const Case c : {Case{1, 0, true, true}, Case{2, 2, false, true}, Case{0, 0, false, false}, Case{0, 1, false, true}}) {
        SCOPED_TRACE(c.first * 10 + c.second);
        const uint32_t a = start(), b = start();
        kit::w16(a + game::mem::camera_shot::flags, c.first);
        kit::w16(b + game::mem::camera_shot::flags, c.second);
        kit::w16(game::mem::camera_current, kLeaderIndex);
        kit::call(game::StopCameraShot, game::mem::camera_director, a);
        EXPECT_EQ(kit::rs16(game::mem::camera_current), c.after_first ? -1 : static_cast<int16_t>(kLeaderIndex));
        kit::call(game::StopCameraShot, game::mem::camera_director, b);
        EXPECT_EQ(kit::rs16(game::mem::camera_current), c.after_second ? -1 : static_cast<int16_t>(kLeaderIndex));
    }
}

TEST_F(DirectorTest, ShotsFollowTheirPositionAndRunTheirTime) {
    kit::w8(game::mem::game_mode, cm::mode_dialogue);
    const uint32_t followed = kit::alloc(12);
    put3(followed, {1.0f, 2.0f, 3.0f});
    const uint32_t s = start(5);
    kit::w32(s + game::mem::camera_shot::followed, followed);
    kit::wf32(s + game::mem::camera_shot::height, 0.5f);
    std::vector<std::array<float, 3>> targets;
    // Replaces the object step so that only the director is tested. The target is copied during
    // the call, because its address alone would not show what it held at that moment.
    rec().at(0x800160D4, "UpdateCameraObject", 4, [&](uint8_t*, recomp_context* ctx) {
        targets.push_back(get3(kit::arg_u32(ctx, 0)));
        return 0u;
    });
    // Each update moves the count to previous and counts anew, so the 4 written here must turn up
    // in previous, with the count holding just the one shot driven in dialogue.
    kit::w16(game::mem::camera_director + game::mem::director_record::count, 4);
    update(2.5f);
    EXPECT_EQ(kit::r16(game::mem::camera_director + game::mem::director_record::previous), 4);
    EXPECT_EQ(kit::r16(game::mem::camera_director + game::mem::director_record::count), 1);
    EXPECT_EQ(args_of("UpdateCameraObject").at(1), s + game::mem::camera_shot::object);
    EXPECT_EQ(args_of("UpdateCameraObject").at(2), game::mem::camera_rig);
    EXPECT_EQ(args_of("UpdateCameraObject").at(3), bits(2.5f));
    EXPECT_EQ(targets.at(0), (std::array<float, 3>{1.0f, 2.5f, 3.0f}));
    // Only the whole ticks come off the time: 5 - 2 = 3 for an update of 2.5, and the half is not
    // carried over.
    EXPECT_EQ(kit::rs16(s + game::mem::camera_shot::time), 3);
    kit::w8(game::mem::game_mode, wd::mode_walking);  // out of dialogue the shots are not counted
    update(2.5f);
    EXPECT_EQ(kit::r16(game::mem::camera_director + game::mem::director_record::previous), 1);
    EXPECT_EQ(kit::r16(game::mem::camera_director + game::mem::director_record::count), 0);
    EXPECT_EQ(running(), 1);
    update(2.5f);  // 3 - 2 - 2 < 0
    EXPECT_EQ(running(), 0);
    EXPECT_EQ(kit::r16(s + game::mem::camera_shot::running), 0);
    // The update in which the time runs out still drives the shot, so there are three calls and
    // not two.
    EXPECT_EQ(count_of("UpdateCameraObject"), 3u);
}

TEST_F(DirectorTest, AShotThatFollowsNothingDrivesNothingWhileItsTimeRuns) {
    const uint32_t s = start(2);
    // The object gets a jump that would move the eye at once if it were stepped, which gives the
    // unchanged eye below its meaning.
    kit::w16(s + game::mem::camera_shot::object + game::mem::map_object::data + game::mem::map_object_camera::flags, cm::move_eye | cm::mv_jump);
    put3(game::mem::camera_rig + game::mem::camera::eye, {3.0f, 3.0f, 3.0f});
    update(1.0f);
    EXPECT_EQ(eye(), (std::array<float, 3>{3.0f, 3.0f, 3.0f}));
    EXPECT_EQ(count_of("PlaceReset"), 0u);
    update(1.0f);
    // The time goes 2, 1, 0, and reaching exactly 0 is enough to end the shot.
    EXPECT_EQ(running(), 0);
}

TEST_F(DirectorTest, TheContactCameraRunsSixtyTicksAndEndsOnARequest) {
    shot(cm::move_eye | cm::mv_jump);
    put3(target_, {1.0f, 2.0f, 3.0f});
    kit::call(game::SetContactCamera, object_, target_);
    EXPECT_EQ(kit::r16(game::mem::camera_contact_countdown), cm::contact_ticks);
    update(2.0f);
    EXPECT_EQ(kit::r16(game::mem::camera_contact_countdown), 58);
    EXPECT_EQ(eye(), (std::array<float, 3>{1.0f, 3.0f, 3.0f}));

    // With the stamp cleared the jump would place the eye again if the object were stepped, so an
    // eye still at (9, 9, 9) proves that the request ended the contact camera before it could act.
    kit::w32(data() + game::mem::map_object_camera::stamp, 0);
    put3(game::mem::camera_rig + game::mem::camera::eye, {9.0f, 9.0f, 9.0f});
    kit::w16(game::mem::field_request, 5);
    update(2.0f);
    EXPECT_EQ(kit::r16(game::mem::camera_contact_countdown), 0);
    EXPECT_EQ(eye(), (std::array<float, 3>{9.0f, 9.0f, 9.0f}));

    kit::w16(game::mem::field_request, fd::no_request);
    // One tick left and three taken: the countdown is an unsigned halfword here, so without a
    // floor it would wrap to a large number instead of ending.
    kit::w16(game::mem::camera_contact_countdown, 1);
    update(3.0f);
    EXPECT_EQ(kit::r16(game::mem::camera_contact_countdown), 0);  // not below zero
    // Without an object the contact camera is not started, and the countdown stays at 0.
    kit::call(game::SetContactCamera, 0, target_);
    EXPECT_EQ(kit::r16(game::mem::camera_contact_countdown), 0);
    kit::call(game::SetContactCamera, object_, target_);
    kit::call(game::ClearContactCamera);
    EXPECT_EQ(kit::r32(game::mem::camera_contact_object), 0u);
    EXPECT_EQ(kit::r32(game::mem::camera_contact_point), 0u);
    EXPECT_EQ(kit::r16(game::mem::camera_contact_countdown), 0);
}

TEST_F(ShotTest, TheCurrentActorIsHandedOver) {
    const uint32_t first = records_, second = records_ + game::mem::actor::size;
    kit::w16(first + game::mem::actor::index, 0);
    kit::w16(second + game::mem::actor::index, 1);
    kit::w8(second + game::mem::actor::code, 0x12);
    kit::call(game::SetCurrentActor, first);
    EXPECT_EQ(kit::rs16(game::mem::camera_current), 0);
    // Written after the first handover, so the cleared yaw and the default height angle checked
    // below can only come from the second one.
    kit::wf32(game::mem::camera_rig + game::mem::camera::yaw, 2.0f);
    kit::wf32(game::mem::camera_rig + game::mem::camera::default_height_angle, 0.7f);
    kit::call(game::SetCurrentActor, second);
    EXPECT_EQ(kit::rs16(game::mem::camera_current), 1);
    EXPECT_EQ(kit::r16(first + game::mem::actor::flags) & game::mem::actor::flag_current, 0);
    EXPECT_EQ(kit::r16(second + game::mem::actor::flags) & game::mem::actor::flag_current, game::mem::actor::flag_current);
    // The first handover made a lookup too, so the second call is the one examined. It passes the
    // new actor's code, and the entry returned becomes the rig's grid.
    EXPECT_EQ(args_of("GetMapTableEntry", 1).at(0), 0x12u);
    EXPECT_EQ(kit::r32(game::mem::camera_rig + game::mem::camera::grid), 0x80390000u);
    EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::yaw), 0.0f);
    EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::height_angle), 0.7f);
    // Releasing an actor that is not the current one changes nothing.
    kit::call(game::ReleaseCurrentActor, first);
    EXPECT_EQ(kit::rs16(game::mem::camera_current), 1);
    kit::call(game::ReleaseCurrentActor, second);
    EXPECT_EQ(kit::rs16(game::mem::camera_current), -1);
    kit::call(game::SetCurrentActor, first);
    kit::call(game::ClearCurrentActor);
    EXPECT_EQ(kit::rs16(game::mem::camera_current), -1);
    EXPECT_EQ(kit::crashed([] { kit::call(game::SetCurrentActor, 0); }), 0x80015E30u);
}

}  // namespace
}  // namespace walktest
