// The field-view frame: its steps in order, the frame without a leader centred on the aim,
// world kind 2 without actors, shots, sky and effects, map points kept apart, the exit's fade
// only without an argument, the two crash checks and the hook that keeps the eye off the aim.
#include "walking_fixture.h"
#include "world/hooks.h"
#include "memory/memory.h"

namespace walktest {
namespace {

constexpr uint32_t kExit = 0x80380000;
constexpr uint32_t kFoundPoint = 0x80381000;

// UpdateFieldView runs against recorders for all its steps. The tests steer it through the words
// it reads, such as the countdowns, the stamps, the pending exit and the world kind, then look at
// the calls made and the words left behind.
class FieldViewTest : public WalkTest {
protected:
    void SetUp() override {
        WalkTest::SetUp();
        fake_sprintf();
        // Every format is planted as the same text, so a sprintf call leaves "step" in the text
        // buffer and an emptied buffer can be told from a written one.
        for (uint32_t f : vw::formats) kit::write_string(f, "step");
        const std::pair<uint32_t, const char*> plain[] = {
            {game::fn::func_80083838, "LeaderNote"},         {0x8000C078, "CheckLeaderLeftSection"},
            {0x8000E570, "UpdateAmbientSound"},      {0x8000A234, "Empty"},
            {0x8000BB54, "TakeMapExit"},             {0x8000BA34, "FinishSectionLoads"},
            {0x80012784, "UpdateActors"},            {0x8000E3D4, "RecordMapPoint"},
            {0x80016A50, "UpdateCameraDirector"},    {0x8009E1B4, "SetView"},
            {game::fn::DrawSectionRing, "DrawSectionRing"},      {game::fn::DrawSectionOverlays, "DrawSectionOverlays"},
            {game::fn::DrawDeferredProps, "DrawDeferredProps"},
            {0x800068DC, "GetFrameIndex"},           {0x8004ECA0, "UpdateSoundSources"},
            {0x8001E7C0, "UpdateWeather"},           {game::fn::LightsTick, "TempObjects"},
        };
        // All are recorded with seven arguments because SetView takes that many; for shorter calls
        // the expected lists are filled up with zeros.
        for (const auto& [address, name] : plain) stub(address, name, 7);
        // The result is read from found_ at each call, so a test can change the remembered point
        // without setting the recorder again.
        rec().at(0x80009A48, "FindMapPoint", 5, [this](uint8_t*, recomp_context*) { return found_; });
        draws(0x8001D840, "UpdateSky", 2);
        draws(game::fn::DrawSkyBodies, "SkyOverlayA");
        draws(game::fn::DrawSkySprites, "SkyOverlayB");
        // Moves the cursor by 0x10 where the sky steps use 8, so the total shows whether the
        // actors' part was kept.
        rec().at(game::fn::DrawActors, "DrawActors", 5, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 0x10; });
        rec().at(0x800A842C, "UpdateEffectSlots", 6, [this](uint8_t*, recomp_context*) {
            // Samples the buffer in the middle of the frame, since a later sprintf fills it again
            // before the test could look. The member starts at 0xFF, so a call that never came
            // isn't taken for an empty text.
            text_at_effects_ = kit::r8(game::mem::text_buffer);
            return 0u;
        });
        // The flush and view stamps must differ, or the frame stops at once. A finished frame
        // writes the frame counter into the view stamp, here 9, which stays clear of the 5.
        kit::w32(game::mem::section_grid_flush_stamp, 5);
        kit::w32(game::mem::section_grid_view_stamp, 6);
        kit::w32(game::mem::frame_counter, 9);
        kit::w32(game::mem::current_map, 0x80390000);
        kit::w32(game::mem::field_view_centre_ground, 0x80391000);
        put3(game::mem::camera_rig + game::mem::camera::eye, {0.0f, 10.0f, -20.0f});
        put3(game::mem::camera_rig + game::mem::camera::look_at, {1.0f, 2.0f, 3.0f});
        kit::wf64(game::mem::field_view_least_apart, 0.01);
        kit::wf32(game::mem::field_view_point_spacing, 4.0f);
        kit::wf32(game::mem::field_view_exit_fade, 0.5f);
        put3(leader_ + game::mem::actor::position, {5.0f, 0.0f, 5.0f});
        // High enough that a two-tick frame never brings it to zero, so map points stay out of the
        // tests that don't lower it.
        kit::w16(game::mem::entry_point_countdown, 100);
    }
    // The cursor is passed as the address of the word that holds it, and the frame moves it on in
    // place. The ticks are widened with their sign.
    void view(uint32_t leader, int16_t ticks = 2) {
        kit::call(game::UpdateFieldView, cursor_word_, static_cast<int32_t>(ticks), leader);
    }
    uint32_t found_ = 0;
    uint8_t text_at_effects_ = 0xFF;
};

TEST_F(FieldViewTest, TheStepsRunInOrder) {
    kit::w32(game::mem::entry_pending_exit, kExit);
    kit::w16(game::mem::sky_state, gr::sky_open);
    // Two ticks use up a countdown of 2, which brings the map point search into the frame. Nothing
    // is found, so the point is recorded as well.
    kit::w16(game::mem::entry_point_countdown, 2);
    view(leader_);
    EXPECT_EQ(rec_->names(),
              (std::vector<std::string>{"sprintf", "LeaderNote", "CheckLeaderLeftSection", "UpdateAmbientSound",
                                        "sprintf", "Empty", "TakeMapExit", "FinishSectionLoads", "UpdateActors",
                                        "FindMapPoint", "RecordMapPoint", "UpdateCameraDirector", "SetView", "UpdateSky",
                                        "SkyOverlayA", "SkyOverlayB", "sprintf", "DrawSectionRing", "DrawActors",
                                        "sprintf", "DrawSectionOverlays", "DrawDeferredProps", "GetFrameIndex",
                                        "UpdateEffectSlots", "UpdateSoundSources", "UpdateWeather", "TempObjects",
                                        "sprintf"}));
    // Three sky steps of 8 and the actors' 0x10; the other steps leave the cursor alone.
    EXPECT_EQ(kit::r32(cursor_word_), kCursor + 8 + 8 + 8 + 0x10);
    EXPECT_EQ(kit::r32(game::mem::section_grid_view_stamp), 9u);
    EXPECT_EQ(args_of("CheckLeaderLeftSection"), (std::vector<uint32_t>{leader_, 0x80390000, 0, 0, 0, 0, 0}));
    EXPECT_EQ(args_of("TakeMapExit").at(0), leader_);
    EXPECT_EQ(args_of("UpdateActors").at(0), game::mem::world_actor_table);
    EXPECT_EQ(args_of("UpdateActors").at(1), 2u);
    // The camera director gets the ticks as a float, while the actors get them as an integer.
    EXPECT_EQ(args_of("UpdateCameraDirector").at(1), bits(2.0f));
    EXPECT_EQ(args_of("SetView"), (std::vector<uint32_t>{0x80391000, bits(0.0f), bits(10.0f), bits(-20.0f), bits(1.0f),
                                                         bits(2.0f), bits(3.0f)}));
    EXPECT_EQ(args_of("DrawSectionRing").at(1), leader_ + game::mem::actor::position);
    EXPECT_EQ(args_of("UpdateEffectSlots").at(1), game::mem::entry_effects);
    EXPECT_EQ(args_of("UpdateEffectSlots").at(5), 1u);
    EXPECT_EQ(args_of("UpdateSoundSources").at(1), leader_ + game::mem::actor::position);
    EXPECT_EQ(text_at_effects_, 0);  // the text is cleared once the world is drawn
    EXPECT_EQ(kit::read_string(game::mem::text_buffer), "step");
    EXPECT_EQ(kit::r16(game::mem::entry_point_countdown), vw::point_countdown_reset);
}

// With no leader the frame passes over the steps that need one, and the section ring takes the
// camera's aim for its centre. The map exit is still taken, with 0 as its leader.
TEST_F(FieldViewTest, WithoutALeaderTheRingCentresOnTheAim) {
    kit::w32(game::mem::entry_pending_exit, kExit);
    kit::w16(game::mem::entry_point_countdown, 1);
    view(0);
    EXPECT_EQ(args_of("DrawSectionRing").at(1), game::mem::camera_rig + game::mem::camera::look_at);
    for (const char* n : {"LeaderNote", "CheckLeaderLeftSection", "FindMapPoint", "RecordMapPoint", "UpdateSoundSources"})
        EXPECT_EQ(count_of(n), 0u) << n;
    EXPECT_EQ(args_of("TakeMapExit").at(0), 0u);
    // The countdown stands still without a leader: two ticks would otherwise have used up the 1.
    EXPECT_EQ(kit::r16(game::mem::entry_point_countdown), 1);
}

TEST_F(FieldViewTest, WorldKindTwoSkipsActorsShotsSkyAndEffects) {
    kit::w16(game::mem::entry_world_kind, 2);
    view(leader_);
    for (const char* n : {"UpdateActors", "UpdateCameraDirector", "UpdateSky", "DrawActors", "UpdateEffectSlots",
                          "FindMapPoint"})
        EXPECT_EQ(count_of(n), 0u) << n;
    for (const char* n : {"DrawSectionRing", "DrawSectionOverlays", "DrawDeferredProps", "SetView", "UpdateWeather"})
        EXPECT_EQ(count_of(n), 1u) << n;
}

TEST_F(FieldViewTest, AMapPointIsNotRecordedNearAnother) {
    struct Case {
        std::array<float, 3> found;  // a remembered point's position, or none
        bool has_found, recorded;
    };
    // The leader stands at z 5 and the spacing is 4, so a point at z 8.9 is 3.9 away and blocks
    // the new one, while 9.0 is exactly 4.0 away and doesn't.
    const Case cases[] = {
        {{}, false, true},
        {{5.0f, 0.0f, 8.9f}, true, false},
        {{5.0f, 0.0f, 9.0f}, true, true},  // exactly the spacing apart is far enough
        {{5.0f, 0.0f, 9.5f}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.found[2]);
        rec().clear();
        found_ = c.has_found ? kFoundPoint : 0;
        put3(kFoundPoint + game::mem::map_point::position, c.found);
        // Three ticks take the countdown past zero. It restarts at 120 whether or not a point is
        // recorded, so a blocked point is not tried again on the next frame.
        kit::w16(game::mem::entry_point_countdown, 2);
        // The record goes to the slot the index names, then the index moves on. From 14 it wraps
        // to 0, so the points form a ring of fifteen and the oldest is overwritten.
        kit::w16(game::mem::entry_point_index, 14);
        kit::w16(game::mem::section_grid_centre_x, 3);
        // A negative section shows that the halfword is widened with its sign: the search must get
        // 0xFFFFFFFE, not 0xFFFE.
        kit::w16(game::mem::section_grid_centre_z, static_cast<uint16_t>(-2));
        kit::w16(game::mem::section_grid_map_id, 6);
        view(leader_, 3);
        EXPECT_EQ(kit::rs16(game::mem::entry_point_countdown), 120);
        EXPECT_EQ(args_of("FindMapPoint"), (std::vector<uint32_t>{leader_ + game::mem::actor::position, 3, 0xFFFFFFFE, 6, 1}));
        ASSERT_EQ(count_of("RecordMapPoint"), c.recorded ? 1u : 0u);
        if (c.recorded) {
            EXPECT_EQ(args_of("RecordMapPoint").at(1), game::mem::entry_points + 14 * game::mem::map_point::size);
            EXPECT_EQ(kit::r16(game::mem::entry_point_index), 0);
        }
    }
    // The countdown alone, while it lasts.
    rec().clear();
    kit::w16(game::mem::entry_point_countdown, 5);
    view(leader_, 3);
    EXPECT_EQ(kit::rs16(game::mem::entry_point_countdown), 2);
    EXPECT_EQ(count_of("FindMapPoint"), 0u);
}

// Taking an exit has two separate effects: a fade in, started only when the argument is 0, and a
// reset of three section words, made only under the conditions tried below.
TEST_F(FieldViewTest, AnExitWithAnArgumentStartsNoFade) {
    struct Case {
        uint32_t argument;
        uint16_t fade;
        int16_t map;
        uint16_t exit_map, mark, hold;
        bool marks;
    };
    // The first two rows differ only in the argument and so in the fade. Each of the last four
    // breaks one condition for the reset: the current map is not 0, the exit's map is not 0, the
    // mark is missing, or streaming is held.
    const Case cases[] = {
        {0, wd::fade_in, 0, 0, 1, 0, true},  {7, wd::fade_none, 0, 0, 1, 0, true},
        {0, wd::fade_in, 2, 0, 1, 0, false}, {0, wd::fade_in, 0, 4, 1, 0, false},
        {0, wd::fade_in, 0, 0, 0, 0, false}, {0, wd::fade_in, 0, 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument * 1000 + c.map * 100 + c.exit_map * 10 + c.mark);
        rec().clear();
        kit::w16(game::mem::fade_state, wd::fade_none);
        kit::w32(game::mem::entry_pending_exit, kExit);
        kit::w32(game::mem::entry_pending_offset, c.argument);
        kit::w16(game::mem::section_grid_map_id, static_cast<uint16_t>(c.map));
        kit::w16(kExit + 0x28, c.exit_map);
        kit::w16(game::mem::chose_kind7, c.mark);
        kit::w16(game::mem::streaming_hold, c.hold);
        // A 9 is none of the values the reset writes, which are 1, 3 and 0, so a word left alone
        // can be told from one that was set.
        for (uint32_t w : {game::mem::section_grid_heap_short, game::mem::section_grid_flush_cooldown, game::mem::section_grid_trigger_cooldown}) kit::w16(w, 9);
        view(leader_);
        EXPECT_EQ(kit::r16(game::mem::fade_state), c.fade);
        if (c.fade != wd::fade_none) {
            EXPECT_EQ(kit::rf32(game::mem::fade_speed), 0.5f);
        }
        EXPECT_EQ(args_of("TakeMapExit"), (std::vector<uint32_t>{leader_, kExit, c.argument, 0, 0, 0, 0}));
        // The exit, its argument and the mark are used up in every case, even when the reset is
        // not made; a leftover exit would be taken again on the next frame.
        EXPECT_EQ(kit::r32(game::mem::entry_pending_exit), 0u);
        EXPECT_EQ(kit::r32(game::mem::entry_pending_offset), 0u);
        EXPECT_EQ(kit::r16(game::mem::chose_kind7), 0);
        EXPECT_EQ(kit::r16(game::mem::section_grid_heap_short), c.marks ? 1 : 9);
        EXPECT_EQ(kit::r16(game::mem::section_grid_flush_cooldown), c.marks ? 3 : 9);
        EXPECT_EQ(kit::r16(game::mem::section_grid_trigger_cooldown), c.marks ? 0 : 9);
    }
    // While a fade runs the exit waits, and the ambient sound is left alone.
    rec().clear();
    kit::w16(game::mem::fade_state, wd::fade_out);
    kit::w32(game::mem::entry_pending_exit, kExit);
    view(leader_);
    EXPECT_EQ(count_of("TakeMapExit"), 0u);
    EXPECT_EQ(count_of("UpdateAmbientSound"), 0u);
    EXPECT_EQ(kit::r32(game::mem::entry_pending_exit), kExit);
}

TEST_F(FieldViewTest, ThePrePassCountdownDropsByTheTicksNotBelowZero) {
    // The drop stops at zero: 20 less 3 is 17, but 2 less 3 gives 0. An unclamped halfword would
    // wrap to 65535 and read as a very long countdown.
    for (const auto& [before, ticks, after] : {std::array<int, 3>{20, 3, 17}, {2, 3, 0}, {3, 3, 0}, {0, 3, 0}}) {
        kit::w16(game::mem::field_view_pre_pass, static_cast<uint16_t>(before));
        view(leader_, static_cast<int16_t>(ticks));
        EXPECT_EQ(kit::r16(game::mem::field_view_pre_pass), after) << before;
    }
}

TEST_F(FieldViewTest, AFlushAndAViewInOneFrameStop) {
    // Makes the flush stamp equal to the view stamp from the set-up. The frame then stops inside
    // UpdateFieldView itself, whose address crashed() returns, before the leader's section is
    // checked.
    kit::w32(game::mem::section_grid_flush_stamp, 6);
    EXPECT_EQ(kit::crashed([this] { view(leader_); }), 0x8000E784u);
    EXPECT_EQ(count_of("CheckLeaderLeftSection"), 0u);
}

// Two guards work on the distance from eye to aim: the hook lifts an eye that is too near, and the
// game stops if the distance is still under its own least value. The hook has to act first, or the
// stop would come before the lift.
TEST_F(FieldViewTest, AnEyeOnItsAimIsLiftedOffItOrStops) {
    put3(game::mem::camera_rig + game::mem::camera::eye, {1.0f, 2.05f, 3.0f});  // 0.05 apart: within the 0.06 the hook allows
    view(leader_);
    EXPECT_EQ(get3(game::mem::camera_rig + game::mem::camera::eye), (std::array<float, 3>{1.0f, 2.5f, 3.0f}));
    // At 0.07 apart the eye is outside the hook's 0.06 and above the planted least distance of
    // 0.01, so it stays where it is and the frame goes on.
    put3(game::mem::camera_rig + game::mem::camera::eye, {1.0f, 2.07f, 3.0f});
    view(leader_);
    EXPECT_EQ(kit::rf32(game::mem::camera_rig + game::mem::camera::eye + 4), 2.07f);

    // Without the hook's help an eye closer than the game's least distance stops the game.
    game::hooks::set(game::hooks::world::morva_camera_lift, [](uint8_t*, recomp_context*) {});
    // The eye is still 0.07 from the aim, and raising the least distance to 0.1 puts it on the
    // wrong side of the check.
    kit::wf64(game::mem::field_view_least_apart, 0.1);
    EXPECT_EQ(kit::crashed([this] { view(leader_); }), 0x8000E784u);
    // Both calls come from the two frames that went through, so the stop happens before the view
    // is set.
    EXPECT_EQ(count_of("SetView"), 2u);
}

}  // namespace
}  // namespace walktest
