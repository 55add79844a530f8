// The staging callback: the camera shots of codes 4 to 14, aiming behind a speaker, turning
// toward a point (a missing one through the reference-point fallback), placing a figure,
// the codes that are no staging codes, and speakers without a slot or an actor.
#include "scene_fixture.h"
#include "events/hooks.h"
#include "memory/memory.h"

namespace scenetest {
namespace {

class StagingTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        start(add_script(two_speakers()));
        near_ = actor({10, 1, 20});
        kit::wf32(near_ + game::mem::actor::effective_size, 4.0f);
        kit::wf32(near_ + game::mem::actor::facing, 0.6f);
        kit::wf32(near_ + game::mem::actor::facing + 4, 0.8f);
        far_ = actor({-5, 2, 7});
        speaker(0, 0x0205, near_);
        speaker(1, 0x0207, far_);
        focus(0x0207);
        point(0x33, {-2, 0, 11});
        rec().clear();
    }
    static void stage(uint32_t code, uint32_t argument) {
        kit::call(game::DialogStageCallback, state(), record(), code, argument);
    }
    uint32_t near_ = 0, far_ = 0;
};

TEST_F(StagingTest, CodesFourToFourteenTakeTheirCameraShots) {
    kit::w16(state() + game::mem::dialog_state::wait, 0xFFFE);  // the script's mode, read signed
    const uint32_t m = 0xFFFFFFFE;
    // 0x0205's height 30 x 1.5, less 6, less its actor's size 4.
    const float h = 30.0f * 1.5f - 6.0f - 4.0f;
    const struct {
        uint32_t code, argument, mode, point, flags;
        bool behind;  // a LISTB code: the speaker is the slot of the argument
    } cases[] = {
        {4, 0x33, 1, 0x33, 0x8001, false},  {5, 0x0205, 1, 0, 0x8001, true},   {6, 0x33, 1, 0x33, 0x4001, false},
        {7, 0x33, 1, 0, 0x4001, false},     {8, 0x33, m, 0x33, 0x4002, false},  {9, 0x33, m, 0, 0x4004, false},
        {10, 0x0205, m, 0x0205, 0x4004, true}, {11, 0x33, m, 0, 0x4002, false}, {12, 0x33, m, 0x33, 0x8004, false},
        {13, 0x33, m, 0, 0x8004, false},    {14, 0x33, m, 0, 0x2000, false},
    };
    uint16_t shots = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        rec().clear();
        stage(c.code, c.argument);
        const uint32_t a = c.behind ? near_ : far_;
        ASSERT_EQ(args_of("TakeCameraShot"), (std::vector<std::vector<uint32_t>>{{game::mem::camera_director, c.mode}}));
        const uint32_t shot = shots_.back();
        EXPECT_EQ(kit::r16(shot + game::mem::camera_shot::flags), 2);
        EXPECT_EQ(kit::r32(shot + game::mem::camera_shot::followed), a + game::mem::actor::camera_target);
        EXPECT_EQ(kit::rf32(shot + game::mem::camera_shot::height), c.behind ? h : 0.0f);
        EXPECT_EQ(kit::r16(shot + game::mem::camera_shot::object + game::mem::map_object::data + game::mem::map_object_camera::ref), c.point);
        EXPECT_EQ(kit::r16(shot + game::mem::camera_shot::object + game::mem::map_object::data + game::mem::map_object_camera::flags), c.flags);
        shots++;
        EXPECT_EQ(kit::r16(game::mem::camera_busy), shots);
        EXPECT_EQ(kit::r16(game::mem::shots_running), shots);
        EXPECT_EQ(args_of("SetCurrentActor"), (std::vector<std::vector<uint32_t>>{{a}}));
    }
}

TEST_F(StagingTest, BehindCodesMoveTheTargetBehindTheSpeakerOthersOntoIt) {
    const V3 near_at = get3(near_ + game::mem::actor::position);
    // Code 5 (LISTB): behind the speaker named by the argument, and its flag 0x2000.
    stage(5, 0x0205);
    const V3 t = get3(near_ + game::mem::actor::camera_target);
    EXPECT_EQ(t.x, 10.0f + 0.6f * -0.15f);
    EXPECT_EQ(t.y, near_at.y);
    EXPECT_EQ(t.z, 20.0f + 0.8f * -0.15f);
    EXPECT_EQ(kit::r16(near_ + game::mem::actor::flags), 0x2000);
    // Code 10 (LISTB) moves it alike without the flag.
    kit::w16(near_ + game::mem::actor::flags, 0);
    stage(10, 0x0205);
    EXPECT_EQ(kit::r16(near_ + game::mem::actor::flags), 0);
    // Any other code puts the target of the speaker in focus onto its position.
    stage(7, 0);
    EXPECT_EQ(get3(far_ + game::mem::actor::camera_target).x, -5.0f);
    EXPECT_EQ(get3(far_ + game::mem::actor::camera_target).y, 2.0f);
    EXPECT_EQ(get3(far_ + game::mem::actor::camera_target).z, 7.0f);
}

TEST_F(StagingTest, LISTACodesClearTheBehindFlagsFirst) {
    for (const uint32_t code : {9u, 13u, 4u, 12u}) {
        rec().clear();
        stage(code, 0x33);
        EXPECT_EQ(rec().names().front() == "ClearBehindFlags", code == 9 || code == 13) << code;
    }
}

TEST_F(StagingTest, AFocusWithoutAnActorMovesNoTarget) {
    speaker(1, 0x0207, 0);
    const auto before = kit::read_bytes(near_, 1920);
    const auto far_before = kit::read_bytes(far_, 1920);
    EXPECT_TRUE(kit::crashed([&] { stage(7, 0); }).has_value());  // the shot's own check
    EXPECT_EQ(kit::read_bytes(near_, 1920), before);
    EXPECT_EQ(kit::read_bytes(far_, 1920), far_before);
}

TEST_F(StagingTest, TurningFacesThePointOrThePartysPlaceForAMissingOne) {
    stage(17, 0x33);
    // From the point toward the actor: (-5 - -2, 7 - 11) / 5.
    EXPECT_EQ(args_of("ActorSetFacing"),
              (std::vector<std::vector<uint32_t>>{{far_, bits(-3.0f / 5.0f), bits(-4.0f / 5.0f)}}));
    // A point the map does not have: the party actor's place at (-8, 0, 3) stands in.
    const uint32_t party_actor = actor({-8, 0, 3});
    kit::w32(game::mem::field_state, party_actor);
    rec().clear();
    stage(17, 0x99);
    EXPECT_EQ(args_of("ActorSetFacing"),
              (std::vector<std::vector<uint32_t>>{{far_, bits(3.0f / 5.0f), bits(4.0f / 5.0f)}}));
    const V3 substitute = get3(game::mem::refpoint_substitute);
    EXPECT_EQ(substitute.x, -8.0f);
    EXPECT_EQ(substitute.z, 3.0f);
    // No point named, or no speaker in focus: nothing turns.
    rec().clear();
    stage(17, 0);
    focus(0x0300);
    stage(17, 0x33);
    EXPECT_EQ(count_of("ActorSetFacing"), 0u);
}

// A probe in the fallback slot sees the point found in v0 and may put another there.
uint32_t g_point_seen = 0, g_point_given = 0;

TEST_F(StagingTest, TheFallbackHookSeesThePointAndMayReplaceIt) {
    const uint32_t other = point(0x66, {10, 0, 30});
    points_.erase(0x66);
    g_point_seen = 0xFFFFFFFF;
    g_point_given = other;
    game::hooks::set(game::hooks::events::morva_refpoint_fallback, [](uint8_t*, recomp_context* ctx) {
        g_point_seen = static_cast<uint32_t>(ctx->gpr[reg::v0]);
        recomp::set_gpr32(ctx, reg::v0, g_point_given);
    });
    stage(17, 0x33);
    EXPECT_EQ(g_point_seen, points_[0x33]);
    // Toward (10, 30): the actor at (-5, 7) looks from there.
    const float x = -5.0f - 10.0f, z = 7.0f - 30.0f, length = std::sqrt(x * x + z * z);
    EXPECT_EQ(args_of("ActorSetFacing"),
              (std::vector<std::vector<uint32_t>>{{far_, bits(x / length), bits(z / length)}}));
    // A hook that leaves no point: nothing turns.
    g_point_given = 0;
    rec().clear();
    stage(17, 0x33);
    EXPECT_EQ(count_of("ActorSetFacing"), 0u);
}

TEST_F(StagingTest, AFigureIsPlacedForTheSpeakerInFocus) {
    speaker(0, 0x0205, 0);
    focus(0x0205);
    point(0x55, {1, 2, 3});
    stage(18, 0x55);
    ASSERT_EQ(count_of("SpawnActor"), 1u);
    const auto spawn = args_of("SpawnActor")[0];
    EXPECT_EQ(spawn_floats_, (std::pair<float, float>{2.5f, 1.0f}));  // radius of 0x0205, the point's x
    EXPECT_EQ(spawn[2], bits(2.0f));
    EXPECT_EQ(spawn[3], bits(3.0f));
    EXPECT_EQ(spawn[4], 9005u);
    const uint32_t figure = kit::r32(slot(0) + game::mem::dialog_table_entry::actor);
    ASSERT_NE(figure, 0u);
    EXPECT_EQ(args_of("PlaceActor"), (std::vector<std::vector<uint32_t>>{{figure, 0, 0, 0}}));
    EXPECT_EQ(kit::rf32(figure + game::mem::actor::scale), 1.5f);
    EXPECT_EQ(kit::r16(figure + game::mem::actor::flags), 0x1400);
    EXPECT_EQ(kit::rf32(figure + game::mem::actor::effective_size), 2.0f * 1.5f);
    // Without a slot in focus, or without a point named, nothing is placed.
    rec().clear();
    stage(18, 0);
    focus(0x0300);
    stage(18, 0x55);
    EXPECT_EQ(count_of("SpawnActor"), 0u);
}

TEST_F(StagingTest, CodesThatAreNoStagingCodesStopTheGame) {
    for (const uint32_t code : {15u, 16u, 19u, 3u, 0u, 255u}) {
        const auto caller = kit::crashed([&] { stage(code, 0); });
        ASSERT_TRUE(caller.has_value()) << code;
        EXPECT_EQ(*caller, 0x8004F1D8u) << code;
    }
}

TEST_F(StagingTest, AShotWithoutASpeakerStopsInTheShotsCheck) {
    focus(0x0300);
    for (const uint32_t code : {4u, 7u, 14u}) {
        rec().clear();
        const auto caller = kit::crashed([&] { stage(code, 0x33); });
        ASSERT_TRUE(caller.has_value()) << code;
        EXPECT_EQ(*caller, 0x8004EFE0u) << code;
        EXPECT_EQ(kit::r32(shots_.back() + game::mem::camera_shot::followed), static_cast<uint32_t>(game::mem::actor::camera_target));
        EXPECT_EQ(count_of("SetCurrentActor"), 0u);
    }
    // A LISTB code naming no slot: actor 0, height 0, the same check.
    const auto caller = kit::crashed([&] { stage(5, 0x0300); });
    ASSERT_TRUE(caller.has_value());
    EXPECT_EQ(*caller, 0x8004EFE0u);
    EXPECT_EQ(kit::rf32(shots_.back() + game::mem::camera_shot::height), 0.0f);
}

// A record naming more speakers than the state's sixteen slots: the search and the despawn keep
// to the sixteen, never reading the id list after them as slots.
TEST_F(StagingTest, SpeakerSlotsStopAtTheStatesSixteen) {
    kit::w8(record() + game::mem::dialog_tree::table_count, 40);
    kit::w16(state() + game::mem::dialog_state::list + 4, 0x0555);  // where a seventeenth slot's id would lie
    kit::w32(state() + game::mem::dialog_state::list, 0x90000000);  // and its actor
    EXPECT_EQ(kit::call(game::FindDialogueSpeakerSlot, state(), record(), 0x0555).u32(), 0u);
    EXPECT_EQ(kit::call(game::FindDialogueSpeakerSlot, state(), record(), 0x0207).u32(), slot(1));
    kit::call(game::DespawnDialogueSpeakers, state(), record());
    EXPECT_EQ(args_of("DespawnActor"), (std::vector<std::vector<uint32_t>>{{near_}, {far_}}));
    EXPECT_EQ(kit::r32(state() + game::mem::dialog_state::list), 0x90000000u);
    EXPECT_EQ(kit::r32(slot(0)), 0u);
    EXPECT_EQ(kit::r32(slot(1)), 0u);
}

TEST_F(StagingTest, DespawningClearsThePartyActorOutsideTalksAndNarrations) {
    for (const uint8_t kind : {0, 1, 2, 3, 4}) {
        kit::w32(game::mem::field_state, 0x90001000);
        kit::w8(record() + game::mem::dialog_tree::replay, kind);
        kit::call(game::DespawnDialogueSpeakers, state(), record());
        EXPECT_EQ(kit::r32(game::mem::field_state), kind == 0 || kind == 3 ? 0x90001000u : 0u) << int(kind);
    }
}

}  // namespace
}  // namespace scenetest
