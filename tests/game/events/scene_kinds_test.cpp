// The operations of the scene kinds, run through the scene runner: the table's functions, a
// talk on the map from its start to its end (flags set and cleared, a partner who joined),
// the staged scene's choice while shots run and its step, the fading end by kind, the box
// kinds, entering the field around a talk (the map origin moved, the camera, the fade), and
// leaving it with the after-scene cinematic or a chained event.
#include "controller/controller.h"
#include "objects/objects.h"
#include "scene_fixture.h"
#include "world/world.h"
#include "memory/memory.h"

namespace scenetest {
namespace {

namespace ob = game::objects;

inline constexpr uint32_t kRebaseArea = 0x8000B8FC, kStartCinematic = 0x80053880;
inline constexpr uint32_t kLoadResource = 0x8009D1E4, kFreeResource = 0x8009D210;

class SceneKindsTest : public SceneTest {
protected:
    SceneKindsTest() { scene_op_doubles_ = false; }
    void SetUp() override {
        SceneTest::SetUp();
        auto& r = rec();
        r.at(game::fn::MessageBoxBuild, "BoxBuild", 5);
        r.at(game::fn::MessageBoxText, "BoxText", 2);
        r.at(game::fn::MessageBoxClose, "BoxClose", 1);
        r.at(game::fn::ClearCurrentActor, "ClearCurrentActor", 0);
        r.at(game::fn::ActorSetFlags, "ActorSetFlags", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t a = kit::arg_u32(ctx, 0);
            kit::w16(a + game::mem::actor::flags, static_cast<uint16_t>(kit::r16(a + game::mem::actor::flags) | kit::arg_u32(ctx, 1)));
            return 0u;
        });
        r.at(game::fn::ActorClearFlags, "ActorClearFlags", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t a = kit::arg_u32(ctx, 0);
            kit::w16(a + game::mem::actor::flags, static_cast<uint16_t>(kit::r16(a + game::mem::actor::flags) & ~kit::arg_u32(ctx, 1)));
            return 0u;
        });
        r.at(game::fn::SetObjectFlag0, "SetObjectFlag0", 1);
        r.at(game::fn::ReleaseRoamingGroup, "TakeObjectOff", 2);
        r.at(game::fn::GoToRoutePoint, "RestoreObject", 1);
        r.at(game::fn::InitRoamingGroupTable, "FieldEnterTalk", 2);
        r.at(game::fn::FreeRoamingGroupTable, "FieldLeaveTalk", 1);
        r.at(game::fn::EnterWorld, "UpdateWorldFrame", 2);
        r.at(game::fn::RebaseActorGridCodes, "RebaseMap", 2);
        r.at(game::fn::LoadMapSection, "LoadMapSection", 2);
        r.at(game::fn::LeaveWorld, "SetMapLoadState", 1);
        r.at(game::fn::RequestFieldAction, "SetMapMusicTrack", 1);
        r.at(game::fn::ApplySectionKind, "HudInit", 2);
        r.at(game::fn::EnterArea, "HudUpdate", 4);
        r.at(game::fn::GetAreaSectionValue, "AreaSection", 3, [](uint8_t*, recomp_context*) { return 77u; });
        r.at(game::fn::CheckTriggerRadius, "CheckTriggerRadius", 3,
             [this](uint8_t*, recomp_context* ctx) { return inside_.count(kit::arg_u32(ctx, 0)) ? 1u : 0u; });
        // The sound areas are re-based from the origin the words hold at the time.
        r.at(kRebaseArea, "RebaseArea", 3, [](uint8_t*, recomp_context* ctx) {
            seen_origin_ = {kit::r16(game::mem::section_grid_centre_x), kit::r16(game::mem::section_grid_centre_z)};
            return kit::arg_u32(ctx, 2);
        });
        r.at(kStartCinematic, "StartCinematic", 3);
        r.at(kLoadResource, "LoadBundleResource", 1,
             [this](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) == 77 ? resource_ : 0u; });
        r.at(kFreeResource, "FreeBundleResource", 1);
        // The party's figure, the person talked to (its talk slot) and the camera focus.
        party_actor_ = actor({1, 2, 1});
        kit::w32(game::mem::field_state, party_actor_);
        partner_ = actor({4, 2, 5});
        kit::w16(partner_ + game::mem::actor::timing_id, 0x0207);
        talk_ = kit::alloc(84);
        kit::w32(talk_, partner_);
        place_ = kit::alloc(0x90);
        kit::w32(game::mem::field_rig_pointer, place_);
        for (uint8_t kind = 0; kind < 5; kind++) {
            Script script = two_speakers();
            script.kind = kind;
            script.end_flag = static_cast<uint16_t>(900 + kind);
            kind_ids_[kind] = static_cast<uint32_t>(add_script(script));
        }
        rec().clear();
    }

    // A script of each kind, ending with game flag 900 + kind; started with the place
    // (3, -4, 5).
    uint32_t start_kind(uint8_t kind) {
        start(kind_ids_[kind], 0, 3, -4, 5);
        return kind_ids_[kind];
    }
    std::vector<std::string> names_without(std::initializer_list<const char*> skip) {
        std::vector<std::string> out;
        for (const auto& n : rec().names()) {
            bool keep = true;
            for (const char* k : skip) keep = keep && n != k;
            if (keep) out.push_back(n);
        }
        return out;
    }

    uint32_t party_actor_ = 0, partner_ = 0, talk_ = 0, place_ = 0, resource_ = 0;
    uint32_t kind_ids_[5] = {};
    std::set<uint32_t> inside_;
    static inline std::pair<uint32_t, uint32_t> seen_origin_{0, 0};
};

TEST_F(SceneKindsTest, TheTableNamesEachKindsOperations) {
    const GameFunction empty = recomp::get_function(0x8000A234);
    const GameFunction want[6][5] = {
        {game::StartNpcTalk, game::StartCutscene, game::StartBoxScene, game::StartNarration, game::StartBoxScene},
        {game::HoldNpcTalk, game::StepCutscene, empty, empty, empty},
        {game::NpcTalkChoice, game::CutsceneChoice, game::BoxSceneChoice, game::BoxSceneChoice, game::BoxSceneChoice},
        {game::EndNpcTalk, game::EndFadingScene, game::EndFadingScene, game::LeaveBoxScene, game::EndFadingScene},
        {game::EnterTalkScene, game::EnterTalkScene, game::EnterBoxScene, game::EnterTalkScene, game::EnterBoxScene},
        {game::LeaveTalkScene, game::LeaveTalkScene, game::LeaveBoxScene, game::LeaveTalkScene, game::LeaveBoxScene},
    };
    for (uint32_t k = 0; k < 6; k++)
        for (uint32_t j = 0; j < 5; j++)
            EXPECT_EQ(recomp::get_function(ev::scene_ops[k][j]), want[k][j]) << k << " " << j;
    EXPECT_EQ(recomp::get_function(0x800508D0), game::FaceConversationPartners);
    EXPECT_EQ(recomp::get_function(0x80051984), game::MoveMapOrigin);
}

// A talk on the map: the party's figure is held (0x800) from the start, the partner (0x840)
// from the step, both look at each other; at the end both flags go and the figure is the
// current actor again.
TEST_F(SceneKindsTest, ATalkOnTheMapSetsAndClearsItsFlags) {
    kit::w16(party_actor_ + game::mem::actor::anim, 7);
    kit::w16(party_actor_ + game::mem::actor::flags, 0x0001);
    kit::w16(partner_ + game::mem::actor::flags, 0x0002);
    start_kind(0);
    const uint32_t s = scene();
    EXPECT_EQ(kit::r16(party_actor_ + game::mem::actor::anim), 0);
    EXPECT_EQ(kit::r16(party_actor_ + game::mem::actor::flags), 0x0801);
    EXPECT_EQ(args_of("BoxBuild"), (std::vector<std::vector<uint32_t>>{{box_, record(), state(), 0, 0}}));
    EXPECT_EQ(count_of("ClearCurrentActor"), 1u);
    EXPECT_EQ(kit::rf32(place_ + game::mem::camera::place), 1.0f);
    EXPECT_EQ(kit::rf32(place_ + game::mem::camera::place + 8), 1.0f);

    rec().clear();
    kit::w16(partner_ + game::mem::actor::anim, 5);
    kit::call(game::FaceConversationPartners, talk_);
    EXPECT_EQ(kit::r32(s + 0x78), talk_);  // where the world and the outcome find the object
    EXPECT_EQ(kit::r16(partner_ + game::mem::actor::flags), 0x0842);
    EXPECT_EQ(kit::r16(partner_ + game::mem::actor::anim), 0);
    // The partner 3 and 4 away from the party in x and z: they face (0.6, 0.8) and back.
    const auto facings = args_of("ActorSetFacing");
    ASSERT_EQ(facings.size(), 2u);
    EXPECT_EQ(facings[0], (std::vector<uint32_t>{partner_, bits(0.6f), bits(0.8f)}));
    EXPECT_EQ(facings[1], (std::vector<uint32_t>{party_actor_, bits(-0.6f), bits(-0.8f)}));

    rec().clear();
    kit::w16(partner_ + game::mem::actor::anim, 5);
    kit::call(game::CallSceneStep);
    EXPECT_EQ(args_of("SetObjectFlag0"), (std::vector<std::vector<uint32_t>>{{talk_}}));
    EXPECT_EQ(kit::r16(partner_ + game::mem::actor::anim), 0);

    // A choice: the box goes on and the speaker (the partner) talks, unless a gesture runs.
    kit::w16(state() + game::mem::dialog_state::slots + game::mem::dialog_slot::speaker, 0x0207);
    for (uint8_t gesture : {0, 1}) {
        rec().clear();
        kit::w8(s + game::mem::scene_record::gesture, gesture);
        kit::w16(partner_ + game::mem::actor::anim, 9);
        kit::call(game::CallSceneChoice, 6);
        EXPECT_EQ(args_of("BoxText"), (std::vector<std::vector<uint32_t>>{{box_, 6}}));
        EXPECT_EQ(kit::r16(partner_ + game::mem::actor::anim), gesture ? 0 : 4);
    }
    kit::w8(s + game::mem::scene_record::gesture, 0);

    rec().clear();
    kit::call(game::CallSceneEnd);
    EXPECT_EQ(scene(), 0u);
    EXPECT_EQ(kit::r32(game::mem::text_item), 0u);
    EXPECT_EQ(kit::r16(party_actor_ + game::mem::actor::flags), 0x0001);
    EXPECT_EQ(kit::r16(partner_ + game::mem::actor::flags), 0x0002);
    EXPECT_EQ(kit::r16(place_ + game::mem::camera::settle), 5);
    EXPECT_EQ(args_of("RestoreObject"), (std::vector<std::vector<uint32_t>>{{talk_}}));
    EXPECT_EQ(count_of("TakeObjectOff"), 0u);
    EXPECT_EQ(args_of("SetCurrentActor"), (std::vector<std::vector<uint32_t>>{{party_actor_}}));
    EXPECT_EQ(names_without({"ActorClearFlags", "SetCurrentActor", "RestoreObject"}),
              (std::vector<std::string>{"BoxClose", "ClearCurrentActor"}));
}

TEST_F(SceneKindsTest, APartnerWhoJoinedLeavesTheMap) {
    start_kind(0);
    kit::call(game::FaceConversationPartners, talk_);
    kit::w8(scene() + game::mem::scene_record::joined, 1);
    rec().clear();
    kit::call(game::CallSceneEnd);
    EXPECT_EQ(args_of("TakeObjectOff"), (std::vector<std::vector<uint32_t>>{{game::mem::map_object_groups, talk_}}));
    EXPECT_EQ(count_of("RestoreObject"), 0u);
    EXPECT_EQ(args_of("ActorClearFlags"), (std::vector<std::vector<uint32_t>>{{party_actor_, 0x800}}));
    EXPECT_EQ(kit::r16(partner_ + game::mem::actor::flags), 0x0840);
}

// The staged scene's choice is dropped while camera shots run (not kept for later); in the
// running phase the speaker in focus talks unless a gesture runs.
TEST_F(SceneKindsTest, ACutscenesChoiceWaitsForNoShotsAndItsStepRestsTheSpeakers) {
    start_kind(1);
    EXPECT_EQ(args_of("SetMapMusicTrack"), (std::vector<std::vector<uint32_t>>{{11}}));
    const uint32_t a = actor({1, 0, 1}), b = actor({2, 0, 2});
    speaker(0, 0x0205, a);
    speaker(1, 0x0207, b);
    focus(0x0207);
    const struct {
        uint16_t shots;
        uint8_t phase, gesture;
        bool text, talks;
    } cases[] = {{2, 1, 0, false, false}, {0, 1, 0, true, true}, {0, 0, 0, true, false}, {0, 1, 1, true, false}};
    for (const auto& c : cases) {
        rec().clear();
        kit::w16(game::mem::shots_running, c.shots);
        kit::w8(scene() + game::mem::scene_record::phase, c.phase);
        kit::w8(scene() + game::mem::scene_record::gesture, c.gesture);
        kit::w16(b + game::mem::actor::anim, 9);
        kit::call(game::CallSceneChoice, 2);
        EXPECT_EQ(count_of("BoxText"), c.text ? 1u : 0u) << c.shots << int(c.phase) << int(c.gesture);
        EXPECT_EQ(kit::r16(b + game::mem::actor::anim), c.talks ? 4 : 9);
    }
    // The step: every speaker at rest but the one whose gesture runs; the box shown once the
    // camera is idle.
    kit::w16(a + game::mem::actor::anim, 4);
    kit::w16(b + game::mem::actor::anim, 15);
    kit::w8(scene() + game::mem::scene_record::gesture, 1);
    kit::w32(scene() + game::mem::scene_record::gesture_actor, b);
    kit::w32(scene() + game::mem::scene_record::box_hidden, 1);
    kit::w32(game::mem::show_box_request, 1);
    kit::w16(game::mem::camera_busy, 1);
    rec().clear();
    kit::call(game::CallSceneStep);
    EXPECT_EQ(kit::r16(a + game::mem::actor::anim), 0);
    EXPECT_EQ(kit::r16(b + game::mem::actor::anim), 15);
    EXPECT_EQ(count_of("BoxChoice"), 0u);
    kit::w16(game::mem::camera_busy, 0);
    kit::call(game::CallSceneStep);
    EXPECT_EQ(kit::r32(game::mem::show_box_request), 0u);
    EXPECT_EQ(count_of("BoxChoice"), 1u);
}

TEST_F(SceneKindsTest, FadingEndsByKind) {
    kit::wf32(game::mem::scene_fade_speed, 0.5f);
    kit::wf32(game::mem::box_fade_speed, 0.25f);
    for (uint8_t kind : {1, 2, 4}) {
        SCOPED_TRACE(int(kind));
        start_kind(kind);
        kit::w16(game::mem::fade_state, 0);
        kit::call(game::CallSceneEnd);
        ASSERT_NE(scene(), 0u);
        EXPECT_EQ(flags_[900 + kind], 1u);
        EXPECT_EQ(kit::r8(scene() + game::mem::scene_record::phase), 2);
        EXPECT_EQ(kit::r8(scene() + game::mem::scene_record::joined), 1);
        EXPECT_EQ(kit::r16(game::mem::fade_state), 1);
        EXPECT_EQ(kit::rf32(game::mem::fade_speed), kind == 2 ? 0.25f : 0.5f);
        kit::call(game::FreeSceneRecord);
        kit::call(game::ReleaseSceneText);
    }
}

TEST_F(SceneKindsTest, BoxScenesBuildAnswerAndLeaveTheBox) {
    for (uint8_t kind : {2, 4}) {
        SCOPED_TRACE(int(kind));
        rec().clear();
        kit::w8(game::mem::field_action, 0);
        start_kind(kind);
        EXPECT_EQ(kit::r8(game::mem::field_action), 11);
        kit::w8(record() + game::mem::dialog_tree::box_flag, 6);
        kit::call(game::UpdateScene, kit::alloc(8));  // enters
        EXPECT_EQ(kit::r32(game::mem::close_handler), 0x800505A0u);
        EXPECT_EQ(args_of("BoxBuild"), (std::vector<std::vector<uint32_t>>{{box_, record(), state(), kind, 6}}));
        kit::call(game::CallSceneStep);  // the shared empty step
        kit::call(game::CallSceneChoice, 3);
        EXPECT_EQ(args_of("BoxText"), (std::vector<std::vector<uint32_t>>{{box_, 3}}));
        kit::call(game::CallSceneLeave);
        EXPECT_EQ(count_of("BoxClose"), 1u);
        EXPECT_EQ(scene(), 0u);
        EXPECT_EQ(kit::r32(game::mem::text_item), 0u);
    }
    // Narration: the box of kind 3, left at its end at once.
    rec().clear();
    kit::w16(party_actor_ + game::mem::actor::anim, 4);
    start_kind(3);
    EXPECT_EQ(kit::r16(party_actor_ + game::mem::actor::anim), 0);
    EXPECT_EQ(args_of("BoxBuild"), (std::vector<std::vector<uint32_t>>{{box_, record(), state(), 3, 0}}));
    kit::call(game::CallSceneChoice, 1);
    EXPECT_EQ(args_of("BoxText"), (std::vector<std::vector<uint32_t>>{{box_, 1}}));
    kit::call(game::CallSceneEnd);
    EXPECT_EQ(scene(), 0u);
    EXPECT_EQ(count_of("BoxClose"), 1u);
}

// Entering a talk or staged scene moves the map to the event's place, sets the camera, builds
// the box and fades in.
TEST_F(SceneKindsTest, EnteringMovesTheMapAndFadesIn) {
    kit::wf32(game::mem::talk_look_offset, 40.0f);
    kit::wf32(game::mem::talk_fade_speed, 0.125f);
    kit::wf32(game::mem::fade_level, 0.75f);
    for (uint32_t k = 0; k < 12; k++) kit::w32(place_ + 4 * k, 0x3F800000);  // eye, look-at and goals at 1.0
    start_kind(1);
    kit::w8(record() + game::mem::dialog_tree::box_flag, 2);
    rec().clear();
    kit::call(game::UpdateScene, kit::alloc(8));
    EXPECT_EQ(kit::r32(game::mem::close_handler), 0x800505A0u);
    EXPECT_EQ(args_of("FieldEnterTalk"), (std::vector<std::vector<uint32_t>>{{game::mem::map_object_groups, 8}}));
    EXPECT_EQ(args_of("UpdateWorldFrame"), (std::vector<std::vector<uint32_t>>{{0, 0}}));
    EXPECT_EQ(args_of("RebaseMap"), (std::vector<std::vector<uint32_t>>{{0xFFFFFFFC, 5}}));
    EXPECT_EQ(kit::r16(game::mem::section_grid_map_id), 3);
    EXPECT_EQ(kit::rs16(game::mem::section_grid_centre_x), -4);
    // The camera from the origin, looking along x.
    const V3 eye = get3(place_ + game::mem::camera::eye), look = get3(place_ + game::mem::camera::look_at);
    EXPECT_EQ((std::vector<float>{eye.x, eye.y, eye.z, look.x, look.y, look.z}),
              (std::vector<float>{0, 0, 0, 40.0f, 0, 0}));
    EXPECT_EQ(args_of("BoxBuild"), (std::vector<std::vector<uint32_t>>{{box_, record(), state(), 1, 2}}));
    EXPECT_EQ(kit::r16(game::mem::fade_state), 2);
    EXPECT_EQ(kit::rf32(game::mem::fade_level), 0.0f);
    EXPECT_EQ(kit::rf32(game::mem::fade_speed), 0.125f);
}

// The sound sources are re-based while the origin words still hold the old origin; then the
// words change and the map, HUD and world follow.
TEST_F(SceneKindsTest, MovingTheOriginShiftsSoundAreasFirst) {
    kit::w16(game::mem::section_grid_centre_x, 1);
    kit::w16(game::mem::section_grid_centre_z, 1);
    kit::w16(game::mem::section_grid_map_id, 2);
    ASSERT_NE(kit::call(game::PlaySoundEffect, game::mem::sound_manager, 12, 0.0f, 1.0f, 300, 0).u32(), 0u);
    seen_origin_ = {9, 9};
    rec().clear();
    kit::call(game::MoveMapOrigin, 7, 2, 0);
    EXPECT_EQ(seen_origin_, (std::pair<uint32_t, uint32_t>{1, 1}));
    EXPECT_EQ(args_of("RebaseArea")[0][0], 2u);
    EXPECT_EQ(kit::r16(game::mem::section_grid_map_id), 7);
    EXPECT_EQ(kit::r16(game::mem::section_grid_centre_x), 2);
    EXPECT_EQ(kit::r16(game::mem::section_grid_centre_z), 0);
    EXPECT_EQ(kit::r16(game::mem::map_id_2), 0xFFFF);
    EXPECT_EQ(kit::r16(game::mem::section_grid_map_id_3), 0xFFFF);
    EXPECT_EQ(kit::r16(game::mem::section_grid_flush_request), 1);
    EXPECT_EQ(kit::r16(game::mem::exits_rig_settle), 5);
    EXPECT_EQ(names_without({"AreaOffset"}),
              (std::vector<std::string>{"RebaseMap", "RebaseArea", "HudUpdate", "LoadMapSection", "HudInit"}));
    EXPECT_EQ(args_of("HudUpdate"), (std::vector<std::vector<uint32_t>>{{7, 0xFFFFFFFF, 0xFFFFFFFF, 0}}));
    EXPECT_EQ(args_of("LoadMapSection"), (std::vector<std::vector<uint32_t>>{{2, 0}}));
    EXPECT_EQ(args_of("HudInit"), (std::vector<std::vector<uint32_t>>{{2, 0}}));
}

// Leaving restores the field, then the after-scene action decides: 2 the mode 0, 1 and 3 with
// game flag 3442 a cinematic, 3 without it as 0: a chained event only after a plain end.
TEST_F(SceneKindsTest, LeavingTakesTheAfterSceneAction) {
    kit::w32(0x800D7A04, 0xFFFFFFFF);  // no event in the id list
    kit::w16(game::mem::party_block_none, 0xFFFF);
    const struct {
        uint16_t after;
        bool flag;
        uint32_t outcome, mode;
        std::vector<uint32_t> cinematic;
    } cases[] = {
        {2, false, 1, 0, {}},          {1, false, 1, 14, {3, 2, 0}}, {3, true, 1, 14, {2, 3, 1}},
        {3, false, 1, 1, {}},          {0, false, 2, 2, {}},         {7, false, 5, 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        flags_[3442] = c.flag ? 1 : 0;
        const uint32_t voice = kit::call(game::PlaySoundEffect, game::mem::sound_manager, 12, 0.0f, 1.0f, 300, 0).u32();
        start_kind(1);
        kit::w16(game::mem::after_action, c.after);
        kit::w32(game::mem::next_mode, c.outcome);
        rec().clear();
        kit::call(game::CallSceneLeave);
        EXPECT_EQ(scene(), 0u);
        EXPECT_EQ(kit::r32(game::mem::text_item), 0u);
        EXPECT_NE(voice, 0u);
        EXPECT_TRUE(sounds().empty());
        EXPECT_EQ(args_of("SetMapLoadState"), (std::vector<std::vector<uint32_t>>{{1}}));
        EXPECT_EQ(args_of("FieldLeaveTalk"), (std::vector<std::vector<uint32_t>>{{game::mem::map_object_groups}}));
        EXPECT_EQ(count_of("BoxClose"), 1u);
        EXPECT_EQ(count_of("StatSummary"), 0u);
        EXPECT_EQ(kit::r32(game::mem::next_mode), c.mode);
        if (c.cinematic.empty())
            EXPECT_EQ(count_of("StartCinematic"), 0u);
        else
            EXPECT_EQ(args_of("StartCinematic"), (std::vector<std::vector<uint32_t>>{c.cinematic}));
        EXPECT_EQ(count_of("AreaSection"), 0u);  // no block: no chained event looked for
    }
    // An event of the id list refreshes the party summary.
    const uint32_t id = start_kind(1);
    kit::w32(0x800D7A04, 5);
    kit::w32(0x800D7A08, id);
    kit::w32(0x800D7A0C, 0xFFFFFFFF);
    rec().clear();
    kit::call(game::CallSceneLeave);
    EXPECT_EQ(count_of("StatSummary"), 1u);
}

// After a plain end, the first trigger object of the party's block (kind 9, flag 0x2000) whose
// radius the party stands in starts its event as a chained one.
TEST_F(SceneKindsTest, AChainedEventStartsFromTheFirstFiringTrigger) {
    Script next = two_speakers();
    next.kind = 1;
    const auto chained = static_cast<uint32_t>(add_script(next));
    const uint32_t first = start_kind(1);
    resource_ = kit::alloc(0x60);
    const uint32_t objects = kit::alloc(108 * 6);
    kit::w16(resource_ + 8 + 0x28, 6);
    kit::w32(resource_ + 8 + 0x44, objects);
    const struct {
        uint16_t kind, flags;
        bool inside;
        uint16_t text;
    } objs[] = {{9, 0x0000, true, 1}, {9, 0x2000, false, 2}, {3, 0x2000, true, 3},
                {9, 0x2001, true, static_cast<uint16_t>(chained)}, {9, 0x2000, true, static_cast<uint16_t>(first)}, {9, 0x2000, true, 4}};
    for (uint32_t i = 0; i < 6; i++) {
        const uint32_t o = objects + 108 * i;
        kit::w16(o + 0x14, objs[i].flags);
        kit::w16(o + 0x16, objs[i].kind);
        kit::w16(o + 0x28, objs[i].text);
        kit::w16(o + 0x2A, 6);
        kit::w16(o + 0x2C, static_cast<uint16_t>(-1));
        kit::w16(o + 0x2E, 2);
        kit::w16(o + 0x30, 0);
        if (objs[i].inside) inside_.insert(o);
    }
    kit::w16(game::mem::party_block_map, 4);
    kit::w16(game::mem::party_block_row, 5);
    kit::w16(game::mem::party_block_column, 6);
    kit::w16(game::mem::party_block_none, 0);
    kit::w16(game::mem::after_action, 0);
    kit::w32(game::mem::next_mode, 1);
    rec().clear();
    kit::call(game::CallSceneLeave);
    EXPECT_EQ(args_of("AreaSection"), (std::vector<std::vector<uint32_t>>{{4, 5, 6}}));
    EXPECT_EQ(args_of("LoadBundleResource"), (std::vector<std::vector<uint32_t>>{{77}}));
    EXPECT_EQ(args_of("CheckTriggerRadius").size(), 2u);  // objects 1 and 3: the search stops there
    ASSERT_NE(scene(), 0u);
    EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::text_id), chained);
    EXPECT_EQ(kit::r16(scene() + game::mem::scene_record::key), 3);
    EXPECT_EQ(kit::rs16(scene() + game::mem::scene_record::row), -1);
    EXPECT_EQ(kit::r32(game::mem::chained_event), 0u);
    EXPECT_EQ(kit::r32(game::mem::next_mode), 12u);
    EXPECT_EQ(count_of("SetMapMusicTrack"), 0u);  // a chained event keeps the music
    EXPECT_EQ(args_of("FreeBundleResource"), (std::vector<std::vector<uint32_t>>{{resource_}}));
}

}  // namespace
}  // namespace scenetest
