// The actor update of each frame.
#include <algorithm>

#include "actors_fixture.h"
#include "memory/memory.h"

namespace actortest {
namespace {

// Runs UpdateActors with chosen tick counts and checks each stage of a frame: loading models,
// animating, fading, moving, pushing actors apart and steering the camera. The tests put an actor
// into a state by writing its record directly, run one or more updates, then read back the record,
// the free queue and the recorded calls. Zero ticks still load models and measure neighbours but
// advance no animation or timer, which the setup steps rely on. Recorded calls add up over a test
// until rec().clear().
class ActorUpdateTest : public ActorsTest {
protected:
    void SetUp() override {
        ActorsTest::SetUp();
        make_table(6);
    }
    // An actor on the floor of the centre section, its model loaded by one update.
    uint32_t loaded(float x, float z) {
        const uint32_t a = spawn(x, 0.5f, z, asset_);
        // Zero ticks leave the animation on frame 1 and the idle count unchanged, so a test can
        // count its own ticks from here.
        update(0);
        // EXPECT and not ASSERT, because the fatal macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_NE(kit::r32(a + game::mem::actor::model), 0u);
        return a;
    }
    // The update looks at the pair: what it does with the requested animation can depend on which
    // one was recorded last.
    static void animations(uint32_t a, uint16_t requested, uint16_t last) {
        kit::w16(a + game::mem::actor::anim, requested);
        kit::w16(a + game::mem::actor::anim_done, last);
    }
};

TEST_F(ActorUpdateTest, ZeroTicksAnimateNothingButLoadModels) {
    const uint32_t a = spawn(4, 0.5f, 4, asset_);
    kit::call(game::ActorChangeScale, a, 2.0f, 10.0f);
    kit::call(game::ActorStartTint, a, 10.0f, 1.0f, 0.0f, 0.0f);
    // Read back and not computed, so the checks hold however ActorChangeScale derives the step.
    const float step = kit::rf32(a + game::mem::actor::scale_step);
    update(0);
    EXPECT_NE(kit::r32(a + game::mem::actor::model), 0u) << "the model loads";
    EXPECT_EQ(frame(a), 1u);
    EXPECT_EQ(kit::rf32(a + game::mem::actor::scale), 1.0f);
    EXPECT_EQ(kit::rf32(a + game::mem::actor::scale_step), step);
    EXPECT_EQ(kit::rf32(a + game::mem::actor::tint_blend), 0.0f);
    EXPECT_EQ(calls("PlayAnimationSoundKeys"), 0u);
    update(2);
    EXPECT_EQ(kit::rf32(a + game::mem::actor::scale), 1.0f + 2.0f * step);
    // The blend grows by 0.05 a tick, so two ticks give 0.1.
    EXPECT_EQ(kit::rf32(a + game::mem::actor::tint_blend), 2.0f * 0.05f);
    EXPECT_EQ(calls("PlayAnimationSoundKeys"), 2u) << "one animation step per tick";
}

TEST_F(ActorUpdateTest, AFreeRecordStillFadingOnlyScalesLightsAndFades) {
    const uint32_t a = spawn(4, 0.5f, 4, asset_);
    kit::call(game::DespawnActor, a);
    // Written after the despawn, so the record is free and fading at once. The control flag is
    // there to show that ControlActor is still not called for it.
    kit::w16(a + game::mem::actor::flags, game::mem::actor::flag_fading | game::mem::actor::flag_control);
    kit::w16(a + game::mem::actor::fade_timer, 100);
    kit::wf32(a + game::mem::actor::scale_step, 0.25f);
    kit::wf32(a + game::mem::actor::scale_target, 5.0f);
    kit::w8(game::mem::actor_sky_light, 51);
    update(4);
    // Four ticks of 0.25 take the scale from 1 to 2, short of the target 5, so no clamp is
    // involved.
    EXPECT_EQ(kit::rf32(a + game::mem::actor::scale), 2.0f);
    EXPECT_EQ(kit::rf32(a + game::mem::actor::light), 51.0f / 255.0f);
    EXPECT_EQ(kit::rs16(a + game::mem::actor::fade_timer), 96);
    EXPECT_EQ(kit::r32(a + game::mem::actor::model), 0u) << "no model for a free record";
    EXPECT_EQ(calls("ControlActor"), 0u);
}

TEST_F(ActorUpdateTest, ModelsWithinTheUpdateDistanceOnly) {
    // The aim is the origin; the distance is 20. The debug switch keeps models to twice that.
    const struct {
        float x;
        uint16_t debug;
        bool loaded_after;
    } cases[] = {{20.0f, 0, true}, {20.5f, 0, false}, {30.0f, 1, true}, {40.5f, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const uint32_t a = loaded(5, 5);
        // Without this the section clamp would pull the actor back to 15.5 in a section 16 wide,
        // and it could never be out of range.
        kit::w8(a + game::mem::actor::keep_code, 1);
        kit::w16(game::mem::streaming_hold, c.debug);
        const uint32_t model = kit::r32(a + game::mem::actor::model);
        put_position(a, {c.x, 0, 0});
        // The queue is not emptied between cases, and each despawn adds to it, so only its growth
        // during this update counts.
        const auto before = freed().size();
        update(1);
        EXPECT_EQ(kit::r32(a + game::mem::actor::model) != 0, c.loaded_after);
        EXPECT_EQ(kit::rs32(a + game::mem::actor::asset), asset_) << "the asset id stays";
        if (!c.loaded_after) EXPECT_EQ(freed().back(), (std::pair<uint32_t, uint16_t>{model, 0}));
        else EXPECT_EQ(freed().size(), before);
        kit::w16(game::mem::streaming_hold, 0);
        kit::call(game::DespawnActor, a);
    }
    // A model released beyond the distance is loaded again once within it.
    const uint32_t a = loaded(5, 5);
    kit::w8(a + game::mem::actor::keep_code, 1);
    put_position(a, {25, 0, 0});
    update(1);
    EXPECT_EQ(kit::r32(a + game::mem::actor::model), 0u);
    put_position(a, {5, 0.5f, 5});
    update(1);
    EXPECT_NE(kit::r32(a + game::mem::actor::model), 0u);
    // In the fight mode the model stays, though the actor is not updated.
    kit::w16(game::mem::entry_world_kind, ac::view_fight);
    put_position(a, {25, 0, 0});
    update(1);
    EXPECT_NE(kit::r32(a + game::mem::actor::model), 0u);
    EXPECT_EQ(calls("FightCamera"), 1u);
}

TEST_F(ActorUpdateTest, TheFallenAnimationHoldsItsLastFrameAndLeavingItHoldsEveryLaterOne) {
    const uint32_t a = loaded(5, 5);
    animations(a, ac::fallen, ac::fallen);
    // Eight ticks are twice the length of the four-frame animation, so a looping one would have
    // moved off its last frame.
    update(8);
    EXPECT_EQ(frame(a), static_cast<uint32_t>(kFrames - 1)) << "the fallen pose stays";
    // The fallen pose holds by its own id; the flag is set only on leaving it.
    EXPECT_EQ(kit::r8(a + game::mem::actor::hold_last), 0u);

    // Asking for animation 0 while the last recorded one is the fall is what sets hold_last.
    animations(a, 0, ac::fallen);
    update(1);
    EXPECT_EQ(kit::r8(a + game::mem::actor::hold_last), 1u);
    update(8);
    EXPECT_EQ(frame(a), static_cast<uint32_t>(kFrames - 1)) << "the next animation stops on its last frame too";
    EXPECT_EQ(kit::r16(a + game::mem::actor::anim_done), 0u);

    // Without the hold an animation loops.
    const uint32_t b = loaded(6, 6);
    std::vector<uint32_t> seen;
    for (int i = 0; i < 8; i++) {
        update(1);
        seen.push_back(frame(b));
    }
    EXPECT_NE(std::count(seen.begin(), seen.end(), 1u), 0) << "it came round to its first frame";
    // A spawn starts this field at 1, so another value shows that finished animations were shifted
    // through the history.
    EXPECT_NE(kit::r16(b + game::mem::actor::anim_done_2), 1u) << "completions were recorded";
}

TEST_F(ActorUpdateTest, AttacksRecordTheirKeyFrame) {
    const struct {
        uint16_t last;
        const char* fraction;
        bool recorded;
    } cases[] = {{12, "KeyFraction", true}, {18, "KeyFraction", true}, {14, "LateKeyFraction", true}, {11, "KeyFraction", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        // Drops the calls of the previous case, so that index 0 below is this case's first call.
        rec().clear();
        const uint32_t a = loaded(5, 5);
        animations(a, 5, c.last);
        update(2);  // frames 1 and 2; the key frame is 4 x 0.5 = 2
        // At the key frame the requested id 5 is stored early, before the animation has run out;
        // otherwise the old id stays.
        EXPECT_EQ(kit::r16(a + game::mem::actor::anim_done), c.recorded ? 5u : c.last);
        EXPECT_EQ(kit::r16(a + game::mem::actor::anim_done_1), 0u) << "not a completion";
        ASSERT_FALSE(rec().calls_of(c.fraction).empty());
        EXPECT_EQ(rec().calls_of(c.fraction)[0].args, (std::vector<uint32_t>{kit::r32(game::mem::entity_table), 0x231u}));
        kit::call(game::DespawnActor, a);
    }
}

TEST_F(ActorUpdateTest, TheLeadersTrailAndItsFall) {
    const uint32_t a = loaded(5, 5);
    kit::w8(a + game::mem::actor::no_fall_check, 1);
    objtest::put(game::mem::actor_trail_newer, std::array<float, 3>{1, 0.5f, 1});
    objtest::put(game::mem::actor_trail_older, std::array<float, 3>{2, 0.5f, 3});
    kit::w16(game::mem::actor_trail_newer_pair, 4);
    kit::w16(game::mem::actor_trail_older_pair, 6);
    kit::w16(game::mem::actor_trail_older_pair + 2, 7);

    // Airborne: no contacts, the trail waits.
    put_position(a, {9, 8, 9});
    update(1);
    EXPECT_EQ(objtest::get<3>(game::mem::actor_trail_newer), (std::array<float, 3>{1, 0.5f, 1}));
    // On the ground more than the spacing away: the trail moves on.
    put_position(a, {9, 0.5f, 9});
    kit::w16(game::mem::section_grid_centre_x, 11);
    kit::w16(game::mem::section_grid_centre_z, 12);
    update(1);
    // The old newer point and its section pair become the older ones, and the actor's position and
    // the current grid centre take their place.
    EXPECT_EQ(objtest::get<3>(game::mem::actor_trail_older), (std::array<float, 3>{1, 0.5f, 1}));
    EXPECT_EQ(kit::r16(game::mem::actor_trail_older_pair), 4u);
    // Compared with the actor's position after the update and not with 9, since the update may
    // move it.
    EXPECT_EQ(objtest::get<3>(game::mem::actor_trail_newer)[0], position(a)[0]);
    EXPECT_EQ(kit::r16(game::mem::actor_trail_newer_pair), 11u);
    EXPECT_EQ(kit::r16(game::mem::actor_trail_newer_pair + 2), 12u);

    // Falling faster than the reset: back on the older point with no speed.
    put_position(a, {9, 12, 9});
    // A speed of -6 is past the planted reset of -4.
    kit::wf32(a + game::mem::actor::velocity + 4, -6.0f);
    update(1);
    EXPECT_EQ(position(a), (std::array<float, 3>{1, 0.5f, 1}));
    EXPECT_EQ(objtest::get<3>(a + game::mem::actor::velocity), (std::array<float, 3>{0, 0, 0}));
    // The section centre goes back together with the position: 4 is the pair stored with the older
    // point. Restoring one without the other would put the actor in the wrong section.
    EXPECT_EQ(kit::r16(game::mem::section_grid_centre_x), 4u);
}

TEST_F(ActorUpdateTest, TheSectionClampSparesWorldPassActors) {
    const struct {
        uint8_t world_pass;
        // Both arrays hold x and z. The low sides clamp to 0.75, the high sides to the extent less
        // the margin, 16 - 0.5 = 15.5.
        std::array<float, 2> at, want;
    } cases[] = {
        {0, {-3, 17}, {0.75f, kD - 0.5f}},
        {0, {17, -1}, {kW - 0.5f, 0.75f}},
        {0, {8, 8}, {8, 8}},
        {1, {-3, 17}, {-3, 17}},
    };
    for (const auto& c : cases) {
        const uint32_t a = loaded(5, 5);
        kit::w8(a + game::mem::actor::keep_code, c.world_pass);
        put_position(a, {c.at[0], 0.5f, c.at[1]});
        update(1);
        EXPECT_EQ(position(a)[0], c.want[0]);
        EXPECT_EQ(position(a)[2], c.want[1]);
        kit::call(game::DespawnActor, a);
    }
}

TEST_F(ActorUpdateTest, ActorsMeetOnlyWithinTheirSectionAndHeight) {
    const struct {
        uint8_t code;
        float y;
        bool met;
    } cases[] = {{0x01, 0.5f, false}, {0x11, 3.0f, false}, {0x11, 2.25f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        const uint32_t a = spawn(8, 0.5f, 8, asset_), b = spawn(8.25f, c.y, 8, asset_);
        kit::w8(b + game::mem::actor::code, c.code);
        update(0);
        EXPECT_EQ(kit::rs16(a + game::mem::actor::nearest), c.met ? kit::rs16(b + game::mem::actor::index) : -1);
        // The distance is horizontal only: 8.25 - 8 = 0.25 despite the gap in height. With no
        // neighbour met, the planted start value of 1000 remains.
        EXPECT_EQ(kit::rf32(a + game::mem::actor::nearest_distance), c.met ? 0.25f : 1000.0f);
        kit::call(game::DespawnAllActors);
    }
    // Left out of the pass: nothing measured.
    const uint32_t a = spawn(8, 0.5f, 8, asset_);
    spawn(8.25f, 0.5f, 8, asset_);
    kit::w16(a + game::mem::actor::flags, game::mem::actor::flag_no_push);
    // 5 is neither the start value 1000 nor the real distance 0.25, so finding it unchanged proves
    // the pass skipped this actor.
    kit::wf32(a + game::mem::actor::nearest_distance, 5.0f);
    update(0);
    EXPECT_EQ(kit::rf32(a + game::mem::actor::nearest_distance), 5.0f);
}

TEST_F(ActorUpdateTest, ASecondPushPutsTheActorBackWhereItStarted) {
    const uint32_t a = spawn(8, 0.5f, 8, asset_);
    spawn(8.5f, 0.5f, 8, asset_);
    // Neighbours at equal distance on opposite sides: a push off one moves the actor towards the
    // other, so there is no free place and it returns to x = 8.
    spawn(7.5f, 0.5f, 8, asset_);
    update(0);
    EXPECT_EQ(position(a)[0], 8.0f);
    EXPECT_EQ(position(a)[2], 8.0f);
    // Pushed off one neighbour only, it stays where the push put it: exactly touching, which
    // the scan after the restart meets as a second contact too.
    kit::call(game::DespawnAllActors);
    const uint32_t b = spawn(8, 0.5f, 8, asset_);
    spawn(8.25f, 0.5f, 8, asset_);
    update(0);
    EXPECT_EQ(position(b)[0], 8.0f);
}

TEST_F(ActorUpdateTest, IdleTicksCallTheConversationChoiceEveryFrameFromThirty) {
    const uint32_t a = loaded(5, 5);
    update(10);
    // 10 + 19 = 29 ticks in two updates, which shows that the threshold counts ticks and not
    // frames.
    update(19);
    EXPECT_EQ(calls("ConversationChoice"), 0u) << "29 ticks";
    update(1);
    EXPECT_EQ(calls("ConversationChoice"), 1u);
    update(1);
    EXPECT_EQ(calls("ConversationChoice"), 2u);
    // An actor under control resets the idle count, so the choice is not called again in the
    // updates below.
    kit::w16(a + game::mem::actor::flags, game::mem::actor::flag_control);
    update(1);
    EXPECT_EQ(kit::r16(game::mem::world_actor_table + game::mem::actor_table::idle), 0u);
    EXPECT_EQ(calls("ControlActor"), 1u);
    EXPECT_EQ(rec().calls_of("ControlActor")[0].args, (std::vector<uint32_t>{a, a + game::mem::actor::control}));
    update(1);
    EXPECT_EQ(calls("ConversationChoice"), 2u) << "the count starts again";
}

TEST_F(ActorUpdateTest, TheCameraFramesTheMarkedActorsOrFollowsTheCurrentOne) {
    // The camera's own steps are watched here, not run: the rig is a bare record.
    rec().at(0x800A77B4, "CameraFramePoints", 4, [](uint8_t*, recomp_context* ctx) {
        // Returned as the framing distance. It differs from the rig's default of 9, so the check
        // on distance below can tell the two apart.
        recomp::set_fpr_float(ctx, 0, 2.0f);
        return 0u;
    });
    rec().at(0x800A67D4, "PlaceSetPosition", 2);
    rec().at(0x800A7690, "CameraUpdate", 5);
    const uint32_t a = loaded(5, 5), b = loaded(6, 6);
    kit::w16(b + game::mem::actor::flags, game::mem::actor::flag_framed);
    kit::wf32(rig_ + game::mem::camera::default_distance, 9.0f);
    // Drops what the two loading updates recorded, so the counts below belong to this frame.
    rec().clear();
    update(3);
    ASSERT_EQ(calls("CameraRigAddPoint"), 1u);
    // The list holds the address of the actor's position, not a copy of it.
    EXPECT_EQ(rec().calls_of("CameraRigAddPoint")[0].args[0], b + game::mem::actor::position);
    ASSERT_EQ(calls("CameraFramePoints"), 1u);
    const auto frame_args = rec().calls_of("CameraFramePoints")[0].args;
    EXPECT_EQ(frame_args[2], game::mem::actor_camera_points);
    EXPECT_EQ(frame_args[3], 1u);
    EXPECT_EQ(rec().calls_of("PlaceSetPosition")[0].args, (std::vector<uint32_t>{rig_, frame_args[0]}));
    const auto update_args = rec().calls_of("CameraUpdate")[0].args;
    EXPECT_EQ(update_args[0], rig_);
    // The camera is aimed at the point that CameraFramePoints was given to fill, and the last
    // argument is 0 while framing.
    EXPECT_EQ(update_args[1], frame_args[0]);
    EXPECT_EQ(update_args[3], 3u);
    EXPECT_EQ(update_args[4], 0u);
    EXPECT_EQ(kit::r16(rig_ + game::mem::camera::settle), 1u);
    EXPECT_EQ(kit::rf32(rig_ + game::mem::camera::distance), 9.0f) << "the framing distance is handed back";
    EXPECT_EQ(kit::r16(game::mem::actor_camera_point_count), 0u) << "the list is built again every frame";

    // Index 0 is the first actor spawned. With a current actor set, framing is skipped even though
    // the other one is still marked, and the last argument becomes 1.
    kit::w16(game::mem::world_actor_table + game::mem::actor_table::current, 0);
    rec().clear();
    update(1);
    EXPECT_EQ(calls("CameraFramePoints"), 0u);
    ASSERT_EQ(calls("CameraUpdate"), 1u);
    EXPECT_EQ(rec().calls_of("CameraUpdate")[0].args[1], a + game::mem::actor::position);
    EXPECT_EQ(rec().calls_of("CameraUpdate")[0].args[4], 1u);
}

TEST_F(ActorUpdateTest, AFadeOutEndsInADespawnAndNeverTwice) {
    const uint32_t a = loaded(5, 5);
    kit::call(game::ActorStartFadeOut, a);
    update(90);
    // 90 ticks leave 30, so the fade starts at 120. Alpha is then 30 / 60 x 255 = 127.5, cut to
    // 127.
    EXPECT_EQ(kit::rs16(a + game::mem::actor::fade_timer), 30);
    EXPECT_EQ(kit::r8(a + game::mem::actor::alpha), static_cast<uint8_t>(30.0f / 60.0f * 255.0f));
    update(30);
    EXPECT_EQ(kit::rs16(a + game::mem::actor::in_use), 0) << "despawned when the timer ran out";
    EXPECT_EQ(flags(a), 0u);
    EXPECT_EQ(count(), 0);

    // Despawned by other code in the middle of its fade-out.
    const uint32_t b = loaded(5, 5), c = loaded(6, 6);
    kit::call(game::ActorStartFadeOut, b);
    update(30);
    kit::call(game::DespawnActor, b);
    // The fade had 90 ticks left, so 100 would run it out if it were still going on the freed
    // record.
    update(100);
    EXPECT_EQ(flags(b), 0u);
    EXPECT_EQ(count(), 1);
    // A second despawn would put the same index on the free stack twice, and two spawns in a row
    // could then share one record. Three distinct addresses rule that out.
    const uint32_t first = spawn(1, 0.5f, 1, asset_), second = spawn(2, 0.5f, 2, asset_);
    EXPECT_NE(first, second);
    EXPECT_NE(first, c);
    EXPECT_NE(second, c);
}

}  // namespace
}  // namespace actortest
