// Entering and leaving a map: the first entry places the party on the ground from the rig's
// points, a later one puts it back where it left and starts from black; the leave's world
// tear-down keeps the ambient only outside action 11; the field picture's memory limits and
// its reuse; the marker map without a marker; a view re-expressed by cells, truncating toward
// zero.
#include "walking_fixture.h"
#include "memory/memory.h"

namespace walktest {
namespace {

// Runs the routines that enter and leave a map, capture the field picture, use the marker map and
// place a view, with recorded doubles standing in for most of the console calls beneath them. Each
// test plants words in game memory, makes the call through kit::call, then checks both the memory
// written and the calls logged. The log and the game memory last for the whole test, so tests with
// several cases clear the log and plant their inputs again each round. Doubles do none of the real
// work, so a test that needs its effect writes that data itself.
class MapEntryTest : public WalkTest {
protected:
    void SetUp() override {
        WalkTest::SetUp();
        // The spawn double hands back the third actor record of the fixture, real writable memory,
        // because EnterMap goes on to write flags, position and facing through the returned
        // address.
        spawned_ = records_ + game::mem::actor::size * 2;
        // The size and x arrive in float registers 12 and 14, which the recorded integer arguments
        // do not show, so the double saves them in members. The first two recorded arguments
        // therefore read 0 in the test below.
        rec().at(0x80014598, "SpawnActor", 5, [this](uint8_t*, recomp_context* ctx) {
            spawn_size_ = recomp::fpr_float(ctx, 12);
            spawn_x_ = recomp::fpr_float(ctx, 14);
            return spawned_;
        });
        // These routines only have to be logged. Each is registered with six arguments, enough for
        // the longest comparison made on them, such as the six zeros expected of EnterWorld.
        const std::pair<uint32_t, const char*> plain[] = {
            {0x8009A700, "SetImageMode"}, {game::fn::func_8004B6F0, "MapScreenSet"}, {fd::hud_set_up[0], "HudSetUpA"},
            {fd::hud_set_up[1], "HudSetUpB"}, {fd::hud_set_up[2], "HudSetUpC"}, {game::fn::InitRoamingGroupTable, "InitRoamingGroupTable"},
            {0x8000DF84, "EnterWorld"}, {0x800A6470, "CopyPointPair"}, {0x800A64B4, "CopyPointPairBack"},
            {0x80011A64, "PlaceActor"}, {0x80015E30, "SetCurrentActor"}, {0x8000E3D4, "RecordMapPoint"},
            {0x8000DF00, "ResetMapPoints"}, {0x800CBF24, "ProcessAssetLoadQueue"}, {fd::hud_tear_down[0], "HudTearDownA"},
            {fd::hud_tear_down[1], "HudTearDownB"}, {fd::hud_tear_down[2], "HudTearDownC"},
            {0x800146E0, "DespawnActor"}, {0x8000E6C8, "LeaveWorld"}, {game::fn::events::StopAllSounds, "QueueSoundEvent"},
            {game::fn::ReleaseAllRoamingGroups, "ReleaseAllRoamingGroups"}, {game::fn::FreeRoamingGroupTable, "FreeRoamingGroupTable"},
            {0x8001DEA8, "SetUpSky"}, {0x80006FBC, "CaptureScreen"}, {0x8001A238, "TakeSavePicture"},
            {0x8000A2A8, "MakeEdgeExit"}, {0x8004FF80, "StartMapEvent"}, {0x8006ECE4, "RebalanceHitStats"},
            {0x8009D210, "FreeBundleResource"}, {0x800C2F80, "sprintf"},
        };
        for (const auto& [address, name] : plain) stub(address, name, 6);
        // Distinct inputs for the spawn and the fade, each traced to one place: 1.5 to the size,
        // 9721 to the fifth spawn argument, 12 and -4 to x and z, 0.0625 to the fade speed. All
        // are exact in binary, so equality checks hold.
        kit::w32(game::mem::field_state + game::mem::field_record::spawn, bits(1.5f));
        kit::w32(game::mem::field_state + game::mem::field_record::asset, 9721);
        kit::wf32(game::mem::entry_x, 12.0f);
        kit::wf32(game::mem::entry_z, -4.0f);
        kit::wf32(game::mem::field_entry_speed, 0.0625f);
    }
    uint32_t spawned_ = 0;
    float spawn_size_ = 0, spawn_x_ = 0;
};

TEST_F(MapEntryTest, TheFirstEntryPlacesThePartyAndTheSecondPutsItBackFromBlack) {
    // Starting at full level tells the two entries apart: the first must leave 1.0 alone and the
    // second must set it to 0.
    kit::wf32(game::mem::fade_level, 1.0f);
    kit::call(game::EnterMap);
    EXPECT_EQ(kit::r32(game::mem::field_state), spawned_);
    EXPECT_EQ(spawn_size_, 1.5f);
    EXPECT_EQ(spawn_x_, 12.0f);
    // 0x41200000 is 10.0f, a height that comes from EnterMap itself, as the test plants no such
    // value.
    EXPECT_EQ(args_of("SpawnActor"), (std::vector<uint32_t>{0, 0, 0x41200000, bits(-4.0f), 9721}));
    EXPECT_EQ(kit::r8(spawned_ + game::mem::actor::keep_code), 1);
    EXPECT_EQ(args_of("EnterWorld"), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
    // The rig word of the actor table names the point pair the party is placed from.
    EXPECT_EQ(args_of("CopyPointPair").at(0), game::mem::camera_rig);
    EXPECT_EQ(args_of("CopyPointPair").at(1), spawned_ + game::mem::actor::position);
    EXPECT_EQ(args_of("PlaceActor").at(0), spawned_);
    EXPECT_EQ(count_of("CopyPointPairBack"), 0u);
    EXPECT_EQ(args_of("SetCurrentActor").at(0), spawned_);
    EXPECT_EQ(args_of("RecordMapPoint").at(1), game::mem::entry_point);
    // The second EnterMap below runs on the state this one leaves behind. Nothing between the two
    // calls resets these flags, so the order of the two halves of the test matters.
    EXPECT_EQ(kit::r16(game::mem::field_state + game::mem::field_record::entered), 1);
    EXPECT_EQ(kit::r16(game::mem::field_state + game::mem::field_record::from_black), 1);
    EXPECT_EQ(kit::rf32(game::mem::fade_level), 1.0f);  // the first entry fades in from where it is
    EXPECT_EQ(kit::r16(game::mem::fade_state), wd::fade_in);
    EXPECT_EQ(kit::rf32(game::mem::fade_speed), 0.0625f);
    EXPECT_EQ(kit::r8(game::mem::field_action), fd::act_walk);
    EXPECT_EQ(kit::r32(game::mem::field_on_map), 1u);

    rec().clear();
    // RecordMapPoint is a double and saves nothing, so the place to return to is written by hand.
    put3(game::mem::entry_point + game::mem::map_point::position, {7.0f, 8.0f, 9.0f});
    // 0.6 and 0.8 form a unit vector with unequal parts, so swapped components would show.
    kit::wf32(game::mem::entry_point + game::mem::map_point::facing, 0.6f);
    kit::wf32(game::mem::entry_point + game::mem::map_point::facing + 4, 0.8f);
    // This request makes the second entry start in action 7 instead of walking. It is used once:
    // the word must read 0 afterwards.
    kit::w32(game::mem::field_first_action_menu, 1);
    kit::call(game::EnterMap);
    EXPECT_EQ(args_of("EnterWorld").at(1), 1u);
    EXPECT_EQ(get3(spawned_ + game::mem::actor::position), (std::array<float, 3>{7.0f, 8.0f, 9.0f}));
    // The facing is stored twice in the actor, at 0x20 and again at 0x28, and both copies must
    // take the saved direction.
    for (uint32_t off : {0x20u, 0x28u}) EXPECT_EQ(kit::rf32(spawned_ + off), 0.6f);
    for (uint32_t off : {0x24u, 0x2Cu}) EXPECT_EQ(kit::rf32(spawned_ + off), 0.8f);
    // On a return the rig is paired with the saved eye, not with the actor as on the first entry,
    // and the back copy then involves the actor's position. PlaceActor is not called, so the saved
    // height of 8 stays as it was.
    EXPECT_EQ(args_of("CopyPointPair").at(0), game::mem::camera_rig);
    EXPECT_EQ(args_of("CopyPointPair").at(1), game::mem::entry_point + game::mem::map_point::eye);
    EXPECT_EQ(args_of("CopyPointPairBack").at(1), spawned_ + game::mem::actor::position);
    EXPECT_EQ(count_of("PlaceActor"), 0u);
    EXPECT_EQ(kit::rf32(game::mem::fade_level), 0.0f);
    EXPECT_EQ(kit::r8(game::mem::field_action), 7);
    EXPECT_EQ(kit::r32(game::mem::field_first_action_menu), 0u);
}

TEST_F(MapEntryTest, TheEntryClearsTheBusyWords) {
    // Fills the whole run of words, message included, with a non-zero mark so that a cleared word
    // can be told from an untouched one.
    for (uint32_t off = game::mem::field_record::busy_first; off <= game::mem::field_record::message; off += 4) kit::w32(game::mem::field_state + off, 5);
    kit::call(game::EnterMap);
    EXPECT_EQ(kit::r32(game::mem::field_state + game::mem::field_record::busy_first), 5u);  // kept unless asked
    // The check starts one word later, since the first word has its own rule.
    for (uint32_t off = game::mem::field_record::busy_first + 4; off <= game::mem::field_record::message; off += 4) EXPECT_EQ(kit::r32(game::mem::field_state + off), 0u);
    // The first busy word is cleared only on request, and the request is spent by the entry that
    // honours it.
    kit::w32(game::mem::field_clear_first_busy, 1);
    kit::call(game::EnterMap);
    EXPECT_EQ(kit::r32(game::mem::field_state + game::mem::field_record::busy_first), 0u);
    EXPECT_EQ(kit::r32(game::mem::field_clear_first_busy), 0u);
}

TEST_F(MapEntryTest, OnlyActionElevenLeavesTheWorldWithItsAmbient) {
    // The expected value is the first argument of LeaveWorld. It is 1 only for action 11 with keep
    // 0; a non-zero keep turns it off even then, and the neighbouring action 12 shows that the
    // test is for equality.
    struct Case {
        uint8_t action;
        uint32_t keep, expected;
    };
    for (const Case c : {Case{11, 0, 1}, Case{11, 1, 0}, Case{3, 0, 0}, Case{12, 0, 0}}) {
        // Gives each case its own number in a failure: 110, 111, 30 and 120.
        SCOPED_TRACE(c.action * 10 + c.keep);
        rec().clear();
        // LeaveMap zeroes both of these words, so they are planted again for every case.
        kit::w32(game::mem::field_state, leader_);
        kit::w32(game::mem::field_on_map, 1);
        kit::w8(game::mem::field_action, c.action);
        kit::call(game::LeaveMap, c.keep);
        EXPECT_EQ(args_of("LeaveWorld").at(0), c.expected);
        // The despawn and the point record still receive the leader although field_state ends at
        // 0, so the word has to be cleared only after its last use.
        EXPECT_EQ(args_of("DespawnActor").at(0), leader_);
        EXPECT_EQ(args_of("RecordMapPoint").at(0), leader_);
        EXPECT_EQ(kit::r32(game::mem::field_state), 0u);
        EXPECT_EQ(kit::r32(game::mem::field_on_map), 0u);
        // Only the named calls are compared, in the order they were made. The point must be
        // recorded while the actor still exists, and the groups released before the table that
        // holds them is freed.
        EXPECT_EQ(names_in({"ProcessAssetLoadQueue", "RecordMapPoint", "HudTearDownA", "DespawnActor", "LeaveWorld",
                            "QueueSoundEvent", "ReleaseAllRoamingGroups", "FreeRoamingGroupTable", "SetUpSky"}),
                  (std::vector<std::string>{"ProcessAssetLoadQueue", "RecordMapPoint", "HudTearDownA", "DespawnActor",
                                            "LeaveWorld", "QueueSoundEvent", "ReleaseAllRoamingGroups",
                                            "FreeRoamingGroupTable", "SetUpSky"}));
        EXPECT_EQ(args_of("SetUpSky").at(0), 2u);
    }
}

TEST_F(MapEntryTest, TheFieldPictureNeedsRoomAndIsKeptForTheNextCapture) {
    // Here before is the heap's first answer for its largest free block and after is every later
    // one. The 24-byte record needs 40, and the 153600 bytes of pixels need more than 153616, so
    // 153617 is the smallest size that passes. Refusal at the second step must give the record
    // back, hence one allocation and one free.
    struct Case {
        uint32_t before, after, result;
        size_t allocs, frees;
    };
    const Case cases[] = {
        {39, 0, 0, 0, 0},
        {40, 153616, 0, 1, 1},
        {40, 153617, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        rec().clear();
        // Without this a record left by an earlier case would be reused and the memory checks
        // never reached.
        kit::w32(game::mem::field_picture, 0);
        int asked = 0;
        rec().at(0x8008E9B0, "HeapLargestFree", 0, [&](uint8_t*, recomp_context*) { return asked++ == 0 ? c.before : c.after; });
        // Real but small blocks are enough: nothing writes the pixels because CaptureScreen is a
        // double. The size asked for is checked from the log instead.
        rec().at(0x8008E6B0, "HeapAlloc", 3, [](uint8_t*, recomp_context* ctx) { return kit::alloc(kit::arg_u32(ctx, 0) > 64 ? 64 : 24); });
        stub(0x8008E7EC, "HeapFree", 3);
        EXPECT_EQ(kit::call(game::CaptureFieldPicture).u32(), c.result);
        EXPECT_EQ(count_of("HeapAlloc"), c.allocs);
        EXPECT_EQ(count_of("HeapFree"), c.frees);
        // A refused picture leaves the word at 0, so the next capture tries again from the start.
        if (c.result == 0) {
            EXPECT_EQ(kit::r32(game::mem::field_picture), 0u);
            EXPECT_EQ(count_of("CaptureScreen"), 0u);
            continue;
        }
        const uint32_t record = kit::r32(game::mem::field_picture);
        EXPECT_EQ(args_of("HeapAlloc", 0).at(0), 24u);
        // 320 by 240 at two bytes a pixel makes 153600.
        EXPECT_EQ(args_of("HeapAlloc", 1).at(0), 153600u);
        EXPECT_EQ(kit::r16(record + 8), 2);
        EXPECT_EQ(kit::r16(record + 0x0A), 320);
        EXPECT_EQ(kit::r16(record + 0x0C), 240);
        const uint32_t pixels = kit::r32(record + game::mem::image_item::texels);
        EXPECT_EQ(args_of("CaptureScreen"), (std::vector<uint32_t>{pixels, 320, 240, 16, 0, 0}));
        EXPECT_EQ(count_of("TakeSavePicture"), 1u);
        // A second capture before the next entry copies the frame into the same record.
        EXPECT_EQ(kit::call(game::CaptureFieldPicture).u32(), 1u);
        // The log was not cleared, so the counts run on from the first capture: still two
        // allocations, but now two screen captures.
        EXPECT_EQ(count_of("HeapAlloc"), 2u);
        EXPECT_EQ(count_of("CaptureScreen"), 2u);
        EXPECT_EQ(args_of("CaptureScreen", 1).at(0), pixels);
        EXPECT_EQ(kit::r32(game::mem::field_picture), record);
    }
}

TEST_F(MapEntryTest, TheMarkerMapSendsThePartyOrLeavesTheWalkStateAlone) {
    kit::w32(game::mem::field_marker_key, 77);
    // The member is reached in two steps: party_record points at the party, whose first word
    // points at the member.
    const uint32_t member = kit::alloc(16), party = kit::alloc(game::mem::party::size);
    kit::w32(party, member);
    kit::w32(game::mem::party_record, party);
    // The amount passed to RebalanceHitStats is the missing part, 90 - 25 = 65.
    stub(0x8006E8D4, "GetMaxHP", 1, 90);
    stub(0x8006E93C, "GetHP", 1, 25);
    for (const bool has_marker : {true, false}) {
        SCOPED_TRACE(has_marker);
        rec().clear();
        const uint32_t item = kit::alloc(0x60), objects = kit::alloc(3 * game::mem::map_object::size);
        // The section record starts 8 bytes into the loaded item.
        kit::w16(item + 8 + game::mem::section_record::object_count, 3);
        kit::w32(item + 8 + game::mem::section_record::objects, objects);
        // Object 0: a marker with another key; 1: the wrong kind with the key; 2: the marker.
        kit::w16(objects + game::mem::map_object::kind, 9);
        kit::w16(objects + 0x28, 76);
        kit::w16(objects + game::mem::map_object::size + game::mem::map_object::kind, 8);
        kit::w16(objects + game::mem::map_object::size + 0x28, 77);
        const uint32_t m = objects + 2 * game::mem::map_object::size;
        // In the second round this object keeps the key but has kind 6, so no object matches on
        // both kind and key.
        kit::w16(m + game::mem::map_object::kind, has_marker ? 9 : 6);
        kit::w16(m + 0x28, 77);
        // A negative halfword shows the sign is extended: -3 must arrive as 0xFFFFFFFD.
        kit::w16(m + 0x2A, static_cast<uint16_t>(-3));
        kit::w16(m + 0x2C, 4);
        kit::w16(m + 0x2E, 5);
        kit::w16(m + 0x30, 6);
        stub(0x8009D1E4, "LoadBundleResource", 1, item);
        kit::w8(game::mem::game_mode, wd::mode_fight);
        kit::call(game::SendPartyToMapMarker);
        EXPECT_EQ(args_of("LoadBundleResource").at(0), fd::marker_asset);
        EXPECT_EQ(args_of("RebalanceHitStats").at(0), member);
        EXPECT_EQ(args_of("RebalanceHitStats").at(1), 65u);
        EXPECT_EQ(kit::r8(game::mem::fight_state), 21);
        if (has_marker) {
            // The halfword at 0x30 comes second, ahead of the three from 0x2A to 0x2E. The closing
            // 0x7FFF is not taken from the object.
            EXPECT_EQ(args_of("StartMapEvent"), (std::vector<uint32_t>{77, 6, 0xFFFFFFFD, 4, 5, 0x7FFF}));
        } else {
            EXPECT_EQ(count_of("StartMapEvent"), 0u);
        }
        // The loaded item is released whether or not a marker was found.
        EXPECT_EQ(args_of("FreeBundleResource").at(0), item);
    }
}

TEST_F(MapEntryTest, AViewIsMeasuredFromItsCellTruncatingTowardZero) {
    // Unequal extents make a mix-up of the two axes visible.
    kit::wf32(game::mem::section_grid_extent_x, 100.0f);
    kit::wf32(game::mem::section_grid_extent_z, 80.0f);
    kit::w16(game::mem::section_grid_map_id, 6);
    // The cell steps are the second point divided by the extents, cut toward zero, and both points
    // are then moved by whole cells. For x -150 and z -170 that is -1 and -2 steps: cell 4, 5,
    // remainders -50 and -10, and a shift of +100 and +160 that takes the first point from 10, 20
    // to 110, 180. An x of -50 gives no step, where rounding down would give one.
    struct Case {
        std::array<float, 3> second;
        int16_t cell_x, cell_z;
        std::array<float, 3> relative, first_relative;
        bool crossed;
        std::array<float, 3> shift;
    };
    const Case cases[] = {
        {{-50.0f, 1.0f, 30.0f}, 5, 7, {-50.0f, 1.0f, 30.0f}, {10.0f, 2.0f, 20.0f}, false, {}},
        {{250.0f, 1.0f, 30.0f}, 7, 7, {50.0f, 1.0f, 30.0f}, {-190.0f, 2.0f, 20.0f}, true, {-200.0f, 0.0f, 0.0f}},
        {{-150.0f, 1.0f, -170.0f}, 4, 5, {-50.0f, 1.0f, -10.0f}, {110.0f, 2.0f, 180.0f}, true, {100.0f, 0.0f, 160.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second[0]);
        rec().clear();
        const uint32_t v = kit::alloc(0x38), first = kit::alloc(12), second = kit::alloc(12);
        // Base and current cell start equal, so only a step made by this call can count as a
        // crossing.
        kit::w16(v + game::mem::view_record::base_x, 5);
        kit::w16(v + game::mem::view_record::base_z, 7);
        kit::w16(v + game::mem::view_record::cell_x, 5);
        kit::w16(v + game::mem::view_record::cell_z, 7);
        put3(first, {10.0f, 2.0f, 20.0f});
        put3(second, c.second);
        // The zero means no camera, so only the view record is filled; the next test passes the
        // rig.
        kit::call(game::PlaceViewInCell, v, 0, first, second);
        // The points are also kept as given, beside their cell-relative forms.
        EXPECT_EQ(get3(v + game::mem::view_record::first), (std::array<float, 3>{10.0f, 2.0f, 20.0f}));
        EXPECT_EQ(get3(v + game::mem::view_record::second), c.second);
        EXPECT_EQ(get3(v + game::mem::view_record::second_cell), c.relative);
        EXPECT_EQ(get3(v + game::mem::view_record::first_cell), c.first_relative);
        EXPECT_EQ(kit::rs16(v + game::mem::view_record::cell_x), c.cell_x);
        EXPECT_EQ(kit::rs16(v + game::mem::view_record::cell_z), c.cell_z);
        // This has to stop the test on failure, since the arguments of a call that was never made
        // cannot be read below.
        ASSERT_EQ(count_of("MakeEdgeExit"), c.crossed ? 1u : 0u);
        if (!c.crossed) continue;
        const auto a = args_of("MakeEdgeExit");
        EXPECT_EQ(a.at(0), 6u);
        EXPECT_EQ(static_cast<int32_t>(a.at(1)), c.cell_x);
        EXPECT_EQ(static_cast<int32_t>(a.at(2)), c.cell_z);
        // The fourth argument is the address of three floats, not a value. They are the amount
        // added to each point, with the height always 0.
        EXPECT_EQ(get3(a.at(3)), c.shift);
    }
}

TEST_F(MapEntryTest, AViewWithACameraSetsItsPointsAndForward) {
    kit::wf32(game::mem::section_grid_extent_x, 100.0f);
    kit::wf32(game::mem::section_grid_extent_z, 100.0f);
    // The point calls are doubles here: the rig's own points decide the forward.
    put3(game::mem::camera_rig + game::mem::camera::eye, {0.0f, 5.0f, 0.0f});
    put3(game::mem::camera_rig + game::mem::camera::look_at, {3.0f, 5.0f, 4.0f});
    const uint32_t v = kit::alloc(0x38), first = kit::alloc(12), second = kit::alloc(12);
    put3(first, {1.0f, 2.0f, 3.0f});
    put3(second, {4.0f, 5.0f, 6.0f});
    kit::call(game::PlaceViewInCell, v, game::mem::camera_rig, first, second);
    EXPECT_EQ(args_of("CopyPointPairBack").at(1), v + game::mem::view_record::second_cell);
    EXPECT_EQ(args_of("CopyPointPair").at(1), v + game::mem::view_record::first_cell);
    // The back copy for the second point must come before the copy for the first.
    EXPECT_EQ(names_in({"CopyPointPair", "CopyPointPairBack"}), (std::vector<std::string>{"CopyPointPairBack", "CopyPointPair"}));
    EXPECT_NEAR(kit::rf32(game::mem::camera_rig + game::mem::camera::ground_forward), 0.6f, 1e-6);
    EXPECT_NEAR(kit::rf32(game::mem::camera_rig + game::mem::camera::ground_forward + 4), 0.8f, 1e-6);
    EXPECT_NEAR(kit::rf32(game::mem::camera_rig + game::mem::camera::forward), 0.6f, 1e-6);
    EXPECT_NEAR(kit::rf32(game::mem::camera_rig + game::mem::camera::forward + 4), 0.0f, 1e-6);
    EXPECT_NEAR(kit::rf32(game::mem::camera_rig + game::mem::camera::forward + 8), 0.8f, 1e-6);
}

}  // namespace
}  // namespace walktest
