// Entering and leaving the world: once per stay, the capacities of each world kind, resuming
// at the entry record or at the farthest remembered point, the camera on the leader, the map
// screen, the tear-down in order with the edition's hook first; map points recorded and
// reset; the ambient sound started, kept, changed and stopped.
#include <set>

#include "assets/assets.h"
#include "objects/objects.h"
#include "sections_fixture.h"
#include "world/hooks.h"
#include "memory/memory.h"
#include "memory/records/hud.h"

namespace sectiontest {
namespace {

namespace o = game::objects;

// Takes the world through entry and exit with recording doubles in place of many of the routines
// called, then checks the order of those calls, their arguments and the words left in memory. A
// flag marks a stay as active, so each entry needs an exit before the next one. Resuming picks its
// place from the entry record or from a ring of remembered map points, which further tests record
// and reset directly. A second fixture drives the ambient sound through a request word that an
// update consumes, with doubles that hand back a known slot and handle.
class EntryTest : public SectionsTest {
protected:
    void SetUp() override {
        SectionsTest::SetUp();
        // Numbering the textures from 100 makes a shifted or missing entry show up in the copied
        // list.
        for (uint32_t i = 0; i < en::effect_texture_count; i++) kit::w32(game::mem::entry_effect_textures + 4 * i, 100 + i);
        kit::wf32(game::mem::entry_effect_kind0_a, 0.25f);
        kit::wf32(game::mem::entry_effect_kind0_b, 0.5f);
        kit::wf32(game::mem::entry_effect_kind1, 0.75f);
        // Four arguments are recorded, and the texture list is the fifth. The double therefore
        // reads the list itself during the call, and clears its copy first so that it holds only
        // the latest creation.
        rec().at(0x800A7E2C, "ParticleSystemCreate", 4, [this](uint8_t*, recomp_context* ctx) {
            textures_.clear();
            for (uint32_t i = 0; i < en::effect_texture_count; i++) textures_.push_back(kit::r32(kit::arg_u32(ctx, 4) + 4 * i));
            return 0u;
        });
        rec().at(0x800A7F40, "ParticleSystemDestroy", 1);
        add_area(4, 7, 6, 8);
        kit::w16(game::mem::section_grid_centre_x, 5);
        kit::w16(game::mem::section_grid_centre_z, 7);
        kit::w16(game::mem::section_grid_map_id, 4);
        kit::w16(game::mem::map_id_2, 9);
        kit::w16(game::mem::section_grid_map_id_3, 11);
        open();
    }
    static void enter(int kind, int resume = 0) { kit::call(game::EnterWorld, kind, resume); }
    static void leave(int keep = 0) { kit::call(game::LeaveWorld, keep); }
    // The names of the recorded calls that are in `wanted`, in order.
    std::vector<std::string> names_of(const std::set<std::string>& wanted) const {
        std::vector<std::string> out;
        // The set only selects names; order and repeats come from the recording, so a routine run
        // once for each of nine sections appears nine times.
        for (const std::string& n : rec_->names())
            if (wanted.count(n)) out.push_back(n);
        return out;
    }
    // Writes the place, the section and the map only. Facing, eye and the other two map ids keep
    // their earlier contents unless a test sets them.
    static void plant_point(uint32_t p, std::array<float, 3> position, int16_t x, int16_t z, int16_t map) {
        objtest::put(p + game::mem::map_point::position, position);
        kit::w16(p + game::mem::map_point::x, static_cast<uint16_t>(x));
        kit::w16(p + game::mem::map_point::z, static_cast<uint16_t>(z));
        kit::w16(p + game::mem::map_point::map, static_cast<uint16_t>(map));
    }
    std::vector<uint32_t> textures_;
};

TEST_F(EntryTest, EnteringOrLeavingTwiceStops) {
    enter(0);
    EXPECT_EQ(kit::r16(game::mem::entry_world_active), 1);
    // An unknown world kind reports this same address in the next test, so the value tells which
    // routine stopped, not for what reason.
    EXPECT_EQ(kit::crashed([] { enter(0); }), 0x8000DF84u);
    // Set by hand again, so the exit does not depend on what the stopped call left behind.
    kit::w16(game::mem::entry_world_active, 1);
    leave();
    EXPECT_EQ(kit::r16(game::mem::entry_world_active), 0);
    EXPECT_EQ(kit::crashed([] { leave(); }), 0x8000E6C8u);
}

TEST_F(EntryTest, EachWorldKindSizesActorsEffectsAndTheRig) {
    struct Case {
        int16_t kind;
        uint16_t hold;
        uint32_t actors, effects, rig_mode;
        float a, b;
    };
    // The columns are kind, hold, actors, effects, rig mode and the two effect values. Holding the
    // streaming raises the effects to 384 for each of the three kinds and changes nothing else:
    // kind 0 goes from 64 to 384 and keeps its 40 actors.
    const Case cases[] = {
        {0, 0, 40, 64, 0, 0.25f, 0.5f},   {1, 0, 14, 96, 0, 0.75f, 0.75f},  {2, 0, 0, 16, 3, 0.0f, 0.0f},
        {0, 1, 40, 384, 0, 0.25f, 0.5f},  {1, 1, 14, 384, 0, 0.75f, 0.75f}, {2, 1, 0, 384, 3, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + ", hold " + std::to_string(c.hold));
        // Drops the previous case's calls, so the arguments checked below belong to this entry.
        rec().clear();
        kit::w16(game::mem::streaming_hold, c.hold);
        // Planting -1 shows that kind 2 really writes its zeros instead of leaving the words
        // alone.
        kit::wf32(game::mem::entry_effect_a, -1.0f);
        kit::wf32(game::mem::entry_effect_b, -1.0f);
        // Read before entering, because the particle system is created before the sections are
        // refreshed and so receives the map pointer of that moment, not the one the entry ends
        // with.
        const uint32_t map_before = kit::r32(game::mem::current_map);
        enter(c.kind);
        EXPECT_EQ(kit::rs16(game::mem::entry_world_kind), c.kind);
        EXPECT_EQ(args_of("InitActorTable"), (std::vector<uint32_t>{game::mem::camera_rig, c.actors, 3}));
        EXPECT_EQ(args_of("ParticleSystemCreate"), (std::vector<uint32_t>{game::mem::entry_effects, map_before, c.effects, 17}));
        EXPECT_EQ(args_of("InitCameraRig").at(3), c.rig_mode);
        EXPECT_EQ(kit::rf32(game::mem::entry_effect_a), c.a);
        EXPECT_EQ(kit::rf32(game::mem::entry_effect_b), c.b);
        std::vector<uint32_t> want;
        for (uint32_t i = 0; i < 17; i++) want.push_back(100 + i);
        EXPECT_EQ(textures_, want);
        // Ends the stay; without it the next case would stop as a second entry.
        leave();
    }
    // Another kind keeps the defaults and stops the game at the end.
    rec().clear();
    // With the hold off, 384 effects can only be the default and not the value the hold gives.
    kit::w16(game::mem::streaming_hold, 0);
    // The kind is refused only after the tables are set up, which is why the two calls below have
    // arguments to check.
    EXPECT_EQ(kit::crashed([] { enter(3); }), 0x8000DF84u);
    EXPECT_EQ(args_of("InitActorTable").at(1), 0u);
    EXPECT_EQ(args_of("ParticleSystemCreate").at(2), 384u);
}

TEST_F(EntryTest, EnteringSetsTheWorldUpInOrder) {
    // These words start out nonzero so that the zeros checked after the entry prove they were
    // cleared.
    kit::w32(game::mem::entry_pending_exit, 0x80300000);
    kit::w32(game::mem::entry_pending_offset, 0x80300010);
    kit::w16(game::mem::entry_cleared_on_entry, 7);
    kit::w32(game::mem::frame_counter, 1234);
    const uint32_t leader = make_actor(10.0f, 2.0f, 20.0f);
    kit::w16(leader + game::mem::actor::in_use, 0);  // the leader's +2 halfword clear: the camera follows it
    kit::w32(game::mem::field_state, leader);
    // A nonzero first word is what gets the map screen placed; a later test leaves it unset and
    // expects no such call.
    kit::w32(game::mem::map_screen, 1);
    enter(0);
    // The actor table and the particle system come after the area is entered but before the nine
    // section slots are refreshed, and the camera rig follows the sections because it takes the
    // current map.
    EXPECT_EQ(names_of({"ClearWeather", "InitCameraDirector", "EnterArea", "InitActorTable", "ParticleSystemCreate",
                        "RefreshSectionObjects", "InitCameraRig", "MapLightsInit", "MapScreenPlace"}),
              (std::vector<std::string>{"ClearWeather", "InitCameraDirector", "EnterArea", "InitActorTable",
                                        "ParticleSystemCreate", "RefreshSectionObjects", "RefreshSectionObjects",
                                        "RefreshSectionObjects", "RefreshSectionObjects", "RefreshSectionObjects",
                                        "RefreshSectionObjects", "RefreshSectionObjects", "RefreshSectionObjects",
                                        "RefreshSectionObjects", "InitCameraRig", "MapLightsInit", "MapScreenPlace"}));
    EXPECT_EQ(args_of("EnterArea"), (std::vector<uint32_t>{4, 9, 11, 0}));
    EXPECT_EQ(args_of("ClearWeather"), (std::vector<uint32_t>{game::mem::section_grid_weather}));
    EXPECT_EQ(args_of("InitCameraDirector"), (std::vector<uint32_t>{game::mem::camera_director}));
    EXPECT_EQ(args_of("MapLightsInit"), (std::vector<uint32_t>{game::mem::entry_map_lights}));
    EXPECT_EQ(kit::r32(game::mem::entry_pending_exit), 0u);
    EXPECT_EQ(kit::r32(game::mem::entry_pending_offset), 0u);
    EXPECT_EQ(kit::r16(game::mem::entry_cleared_on_entry), 0);
    EXPECT_EQ(kit::r16(game::mem::recording), 1);
    EXPECT_EQ(kit::r32(game::mem::entry_stamp), 1234u);
    EXPECT_EQ(kit::r32(game::mem::char_map), 0x8000A3ECu);
    EXPECT_NE(kit::r32(game::mem::parts_kinds), 0u);
    // The grid is loaded round the centre with the flush flag's loads (not held back).
    EXPECT_EQ(kit::r32(game::mem::current_map), record(slot(1, 1)));
    EXPECT_EQ(kit::r16(game::mem::section_grid_flush_request), 0);
    // An empty queue would let the loop below pass without checking anything.
    ASSERT_FALSE(queued().empty());
    for (uint32_t i = 0; i < queued().size(); i++) EXPECT_EQ(kit::r8(game::mem::load_queue + game::mem::asset_load_entry::size * i + game::mem::asset_load_entry::deferred), 0);
    // The camera looks at the leader from the eye computed for it; the map screen has its place.
    const auto init = args_of("InitCameraRig");
    EXPECT_EQ(init.at(0), game::mem::camera_rig);
    EXPECT_EQ(init.at(1), kit::r32(game::mem::current_map));
    EXPECT_EQ(objtest::get<3>(game::mem::camera_rig + game::mem::camera::look_at), (std::array<float, 3>{10.0f, 2.0f, 20.0f}));
    EXPECT_EQ(objtest::get<3>(game::mem::camera_rig + game::mem::camera::look_goal), (std::array<float, 3>{10.0f, 2.0f, 20.0f}));
    // The third argument is the address of the computed eye, so the rig's eye is compared with
    // what is stored there.
    EXPECT_EQ(objtest::get<3>(game::mem::camera_rig + game::mem::camera::eye), objtest::get<3>(init.at(2)));
    EXPECT_EQ(objtest::get<3>(game::mem::map_screen + game::mem::map_view::x), (std::array<float, 3>{10.0f, 2.0f, 20.0f}));
    EXPECT_EQ(args_of("MapScreenPlace"), (std::vector<uint32_t>{game::mem::map_screen, 5, 7}));
}

TEST_F(EntryTest, ALeaderInUseLeavesTheCameraToTheRig) {
    const uint32_t leader = make_actor(10.0f, 2.0f, 20.0f);  // +2 set
    kit::w32(game::mem::field_state, leader);
    enter(1);
    // Zeros mean that the entry wrote no aim of its own; the leader's (10, 2, 20) here would mean
    // that it had.
    EXPECT_EQ(objtest::get<3>(game::mem::camera_rig + game::mem::camera::look_at), (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(count("MapScreenPlace"), 0u);
}

TEST_F(EntryTest, ResumingAtRingIndexZeroUsesTheEntryRecordUnsearched) {
    const uint32_t p = game::mem::entry_point;
    // Section (6, 7) differs from the centre (5, 7) planted in SetUp, so the move to the record's
    // section is visible.
    plant_point(p, {10.0f, 2.0f, 20.0f}, 6, 7, 4);
    objtest::put(p + game::mem::map_point::facing, std::array<float, 2>{0.6f, -0.8f});
    objtest::put(p + game::mem::map_point::eye, std::array<float, 3>{1.0f, 2.0f, 3.0f});
    kit::w16(p + game::mem::map_point::map_2, 9);
    kit::w16(p + game::mem::map_point::map_3, static_cast<uint16_t>(-1));
    // With 100 to a section this point is 20 away in x and 170 in z, so a search would prefer it;
    // index 0 must skip the search.
    plant_point(game::mem::entry_points + game::mem::map_point::size * 3, {90.0f, 0.0f, 90.0f}, 5, 8, 4);  // would be chosen
    const auto entry_before = kit::read_bytes(p, game::mem::map_point::size);
    const uint32_t leader = make_actor(1.0f, 1.0f, 1.0f);
    kit::w32(game::mem::field_state, leader);
    kit::w16(game::mem::entry_point_index, 0);
    enter(0, 1);
    EXPECT_EQ(kit::read_bytes(p, game::mem::map_point::size), entry_before);
    EXPECT_EQ(kit::rs16(game::mem::section_grid_centre_x), 6);
    EXPECT_EQ(kit::rs16(game::mem::section_grid_centre_z), 7);
    EXPECT_EQ(kit::rs16(game::mem::section_grid_map_id), 4);
    EXPECT_EQ(kit::rs16(game::mem::section_grid_map_id_3), -1);
    // The third map id, -1 as a halfword, arrives sign-extended to a full word.
    EXPECT_EQ(args_of("EnterArea"), (std::vector<uint32_t>{4, 9, 0xFFFFFFFFu, 0}));
    EXPECT_EQ(kit::rf32(game::mem::entry_x), 10.0f);
    EXPECT_EQ(kit::rf32(game::mem::entry_z), 20.0f);
    // The rig is given the address of the eye inside the entry record, so the remembered eye is
    // used and none is computed.
    EXPECT_EQ(args_of("InitCameraRig").at(2), p + game::mem::map_point::eye);
    EXPECT_EQ(objtest::get<2>(leader + game::mem::actor::facing), (std::array<float, 2>{0.6f, -0.8f}));
    // The aim is the leader's own position (1, 1, 1), not the record's (10, 2, 20): resuming turns
    // the leader to the recorded facing but does not move it. The leader is aimed at here even
    // though its +2 halfword is set.
    EXPECT_EQ(objtest::get<3>(game::mem::camera_rig + game::mem::camera::look_at), (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(kit::r32(slot(1, 1) + game::mem::map_section_slot::record_id), static_cast<uint32_t>(records_[{6, 7}]));
}

TEST_F(EntryTest, ResumingWithARingTakesTheFarthestPointOfTheMap) {
    const uint32_t p = game::mem::entry_point;
    plant_point(p, {10.0f, 0.0f, 20.0f}, 5, 7, 4);
    // Only 1 away from the entry record, so it loses to point 6, which has the same local position
    // one section further on. Point 9 is two sections away, but its map is 8 and not 4, so it does
    // not count.
    plant_point(game::mem::entry_points + game::mem::map_point::size * 2, {11.0f, 0.0f, 20.0f}, 5, 7, 4);
    plant_point(game::mem::entry_points + game::mem::map_point::size * 6, {10.0f, 0.0f, 20.0f}, 6, 7, 4);   // 100 away
    plant_point(game::mem::entry_points + game::mem::map_point::size * 9, {10.0f, 0.0f, 20.0f}, 5, 9, 8);   // another map
    // A nonzero index turns the search on but does not limit it: the chosen point is number 6,
    // beyond index 3.
    kit::w16(game::mem::entry_point_index, 3);
    enter(0, 1);
    // The whole point is copied into the entry record, not just its place, and the grid is then
    // centred on its section.
    EXPECT_EQ(kit::read_bytes(p, game::mem::map_point::size), kit::read_bytes(game::mem::entry_points + game::mem::map_point::size * 6, game::mem::map_point::size));
    EXPECT_EQ(kit::rs16(game::mem::section_grid_centre_x), 6);
}

TEST_F(EntryTest, LeavingTearsDownInOrderWithTheHookFirst) {
    enter(0);
    // Static because the hook is a lambda without captures; it is set again here so that a value
    // from an earlier run cannot pass for a hook call.
    static uint32_t seen_loads;
    seen_loads = 0xFFFF;
    game::hooks::set(game::hooks::world::morva_flush_far_props, [](uint8_t*, recomp_context*) { seen_loads = kit::r16(game::mem::load_queue + game::mem::asset_load_queue::count); });
    rec().at(0x80090B18, "StopSoundSlot", 2);
    rec().at(0x8009D46C, "ReleaseItemGroup", 1);
    // Gives the exit a loop to stop and an item to release; without one those two calls could not
    // be expected.
    kit::w32(game::mem::entry_ambient + game::mem::ambient_sound::item, 0x80300000);
    kit::w16(game::mem::entry_ambient + game::mem::ambient_sound::current, 12);
    const uint32_t pending = kit::r16(game::mem::load_queue + game::mem::asset_load_queue::count);
    // With nothing pending, the hook's count could not show that it ran before the loads were
    // finished.
    ASSERT_GT(pending, 0u);
    // Forgets the calls made by the entry, so that the order below is that of the exit alone.
    rec().clear();
    leave();
    EXPECT_EQ(seen_loads, pending) << "before the pending loads are finished";
    EXPECT_EQ(kit::r16(game::mem::load_queue + game::mem::asset_load_queue::count), 0);
    EXPECT_EQ(names_of({"StopSoundSlot", "ReleaseItemGroup", "ParticleSystemDestroy", "StopWeather", "ReleaseSectionGroups",
                        "FreeCameraDirector", "ClearCurrentActor", "FreeActorTable", "MapLightsFree", "SetUpSky"}),
              (std::vector<std::string>{"StopSoundSlot", "ReleaseItemGroup", "ParticleSystemDestroy", "StopWeather",
                                        "ReleaseSectionGroups", "ReleaseSectionGroups", "ReleaseSectionGroups",
                                        "ReleaseSectionGroups", "ReleaseSectionGroups", "ReleaseSectionGroups",
                                        "ReleaseSectionGroups", "ReleaseSectionGroups", "ReleaseSectionGroups",
                                        "FreeCameraDirector", "ClearCurrentActor", "FreeActorTable", "MapLightsFree",
                                        "SetUpSky"}));
    EXPECT_EQ(args_of("SetUpSky"), (std::vector<uint32_t>{2, 0, 0}));
    EXPECT_EQ(kit::r16(game::mem::entry_ambient + game::mem::ambient_sound::current), 0) << "the ambient ids forgotten";
    for (uint32_t w : {game::mem::parts_kinds, game::mem::parts_records_a, game::mem::parts_records_b}) EXPECT_EQ(kit::r32(w), 0u);
    for (uint32_t k = 0; k < 9; k++) EXPECT_EQ(kit::r32(game::mem::section_grid_slots + game::mem::map_section_slot::size * k + game::mem::map_section_slot::item), 0u);
    // Keeping the ambient sound across the next stay.
    enter(0);
    // Planted again because the first exit cleared it. With keep set, the item must survive and no
    // stop may be recorded.
    kit::w32(game::mem::entry_ambient + game::mem::ambient_sound::item, 0x80300000);
    rec().clear();
    leave(1);
    EXPECT_EQ(count("StopSoundSlot"), 0u);
    EXPECT_EQ(kit::r32(game::mem::entry_ambient + game::mem::ambient_sound::item), 0x80300000u);
}

TEST_F(EntryTest, AMapPointRecordsThePlaceTheSectionAndTheEye) {
    objtest::put(game::mem::camera_rig + game::mem::camera::eye, std::array<float, 3>{7.0f, 8.0f, 9.0f});
    // A map id of -1 has to be stored as it is, and is read back as 0xFFFF.
    kit::w16(game::mem::map_id_2, static_cast<uint16_t>(-1));
    const uint32_t leader = make_actor(1.5f, 2.5f, 3.5f);
    objtest::put(leader + game::mem::actor::facing, std::array<float, 2>{0.0f, -1.0f});
    struct Case {
        const char* what;
        uint16_t recording;
        uint32_t leader;
        std::array<float, 5> place;  // position, facing
    };
    const Case cases[] = {
        {"with the leader", 1, leader, {1.5f, 2.5f, 3.5f, 0.0f, -1.0f}},
        {"without a leader", 1, 0, {0.0f, 0.0f, 0.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t p = kit::alloc(game::mem::map_point::size);
        kit::w16(game::mem::recording, c.recording);
        kit::call(game::RecordMapPoint, c.leader, p);
        // Reads five floats in a row, which relies on the facing following the three position
        // words directly.
        EXPECT_EQ(objtest::get<5>(p), c.place);
        EXPECT_EQ(objtest::get<3>(p + game::mem::map_point::eye), (std::array<float, 3>{7.0f, 8.0f, 9.0f}));
        EXPECT_EQ((std::vector<uint16_t>{kit::r16(p + game::mem::map_point::x), kit::r16(p + game::mem::map_point::z), kit::r16(p + game::mem::map_point::map),
                                         kit::r16(p + game::mem::map_point::map_2), kit::r16(p + game::mem::map_point::map_3)}),
                  (std::vector<uint16_t>{5, 7, 4, 0xFFFF, 11}));
    }
    // Not recording: nothing is written.
    const uint32_t p = kit::alloc(game::mem::map_point::size);
    kit::w16(game::mem::recording, 0);
    kit::call(game::RecordMapPoint, leader, p);
    // The block is fresh and expected to be zero, so a single nonzero byte written while recording
    // is off would show.
    EXPECT_EQ(kit::read_bytes(p, game::mem::map_point::size), std::vector<uint8_t>(game::mem::map_point::size, 0));
}

TEST_F(EntryTest, ResettingTheRingFillsItWithOnePlace) {
    const uint32_t p = kit::alloc(game::mem::map_point::size);
    // Every word gets its own repeated byte, 0x01 for the first and 0x05 for the second, so a copy
    // that is short or shifted by a word is noticed.
    for (uint32_t i = 0; i < game::mem::map_point::size; i += 4) kit::w32(p + i, 0x01010101u * (i + 1));
    // The three counters start nonzero so that the reset has something to clear.
    kit::w16(game::mem::entry_point_index, 9);
    kit::w16(game::mem::entry_point_spare, 3);
    kit::w16(game::mem::entry_point_countdown, 77);
    kit::call(game::ResetMapPoints, p);
    for (uint32_t i = 0; i < en::point_count; i++)
        EXPECT_EQ(kit::read_bytes(game::mem::entry_points + game::mem::map_point::size * i, game::mem::map_point::size), kit::read_bytes(p, game::mem::map_point::size)) << i;
    EXPECT_EQ(kit::r16(game::mem::entry_point_index), 0);
    EXPECT_EQ(kit::r16(game::mem::entry_point_spare), 0);
    EXPECT_EQ(kit::r16(game::mem::entry_point_countdown), 0);
}

// Fixture for the ambient sound alone, without entering the world. Its doubles imitate the results
// the update depends on: an item with a data address, and a slot and handle written back to the
// caller.
class AmbientTest : public SectionsTest {
protected:
    void SetUp() override {
        SectionsTest::SetUp();
        // The level scales both volumes, and these values give whole numbers: 200 x 0.75 = 150 at
        // the start of a loop and 100 x 0.75 = 75 in each update.
        kit::wf32(game::mem::entry_start_volume, 200.0f);
        kit::wf32(game::mem::entry_frame_volume, 100.0f);
        kit::wf32(game::mem::ambient_volume, 0.75f);
        rec().at(0x80096098, "LoadBundleItemPlain", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t item = kit::alloc(16);
            // The item's word at +8 depends on the id, so the sound call shows which item it was
            // given: id 12 yields 0x80500C00, and the sound starts 8 bytes past that.
            kit::w32(item + 8, 0x80500000 + 0x100 * kit::arg_u32(ctx, 0));
            return item;
        });
        rec().at(0x800907A4, "DcmAddSound", 8, [](uint8_t*, recomp_context* ctx) {
            // Slot and handle go through the first two arguments, so later stop and volume calls
            // can be checked against 6 and 0xABC.
            kit::w8(kit::arg_u32(ctx, 0), 6);
            kit::w32(kit::arg_u32(ctx, 1), 0xABC);
            return 1u;
        });
        rec().at(0x80090B18, "StopSoundSlot", 2);
        rec().at(0x8009D46C, "ReleaseItemGroup", 1);
        rec().at(0x80090898, "SetSoundVolume", 3);
    }
    static void request(int16_t id) { kit::w16(game::mem::entry_ambient + game::mem::ambient_sound::requested, static_cast<uint16_t>(id)); }
    static int16_t current() { return kit::rs16(game::mem::entry_ambient + game::mem::ambient_sound::current); }
    static void update() { kit::call(game::UpdateAmbientSound); }
};

TEST_F(AmbientTest, ARequestStartsItsLoopAndTheLevelSetsItsVolume) {
    request(12);
    update();
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"LoadBundleItemPlain", "DcmAddSound", "SetSoundVolume"}));
    EXPECT_EQ(args_of("LoadBundleItemPlain"), (std::vector<uint32_t>{12}));
    EXPECT_EQ(args_of("DcmAddSound"),
              (std::vector<uint32_t>{game::mem::entry_ambient + game::mem::ambient_sound::slot, game::mem::entry_ambient + game::mem::ambient_sound::handle, 0x80500C00 + 8, 150, 128, 1,
                                     0xFFFFFFFFu, 0}));
    EXPECT_EQ(args_of("SetSoundVolume"), (std::vector<uint32_t>{6, 0xABC, 75}));
    EXPECT_EQ(current(), 12);
    EXPECT_EQ(kit::r16(game::mem::entry_ambient + game::mem::ambient_sound::requested), 0);
    // Kept so that the release further down can be matched to this loop's item and not to the new
    // one.
    const uint32_t first = kit::r32(game::mem::entry_ambient + game::mem::ambient_sound::item);

    // The same id again restarts nothing and clears the request.
    rec().clear();
    request(12);
    kit::wf32(game::mem::ambient_volume, 0.5f);
    update();
    // The volume is sent in every update with a loop running, so a changed level is heard without
    // a restart: 100 x 0.5 = 50.
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"SetSoundVolume"}));
    EXPECT_EQ(args_of("SetSoundVolume"), (std::vector<uint32_t>{6, 0xABC, 50}));
    EXPECT_EQ(kit::r16(game::mem::entry_ambient + game::mem::ambient_sound::requested), 0);

    // Another id: the old loop stops and its item goes before the new one starts.
    rec().clear();
    request(13);
    update();
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"StopSoundSlot", "ReleaseItemGroup", "LoadBundleItemPlain",
                                                       "DcmAddSound", "SetSoundVolume"}));
    EXPECT_EQ(args_of("StopSoundSlot"), (std::vector<uint32_t>{6, 0xABC}));
    EXPECT_EQ(args_of("ReleaseItemGroup"), (std::vector<uint32_t>{first}));
    EXPECT_EQ(current(), 13);

    // A negative id only stops it.
    rec().clear();
    request(-1);
    update();
    // No volume call follows, since no loop is left to set it for.
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"StopSoundSlot", "ReleaseItemGroup"}));
    EXPECT_EQ(current(), -1);
    EXPECT_EQ(kit::r32(game::mem::entry_ambient + game::mem::ambient_sound::item), 0u);
}

TEST_F(AmbientTest, AChangeCheckStopsTheLoopOnlyForAnotherRequestedId) {
    struct Case {
        const char* what;
        int16_t requested, current;
        uint16_t hold;
        bool stops;
    };
    // Only a request that is nonzero, differs from the current id and comes while streaming is not
    // held stops the loop; each of the other three rows breaks one of these conditions.
    const Case cases[] = {
        {"another id", 13, 12, 0, true},
        {"the same id", 12, 12, 0, false},
        {"no request", 0, 12, 0, false},
        {"held streaming", 13, 12, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        // Planted anew for each case, because a case that stops the loop clears the item.
        kit::w32(game::mem::entry_ambient + game::mem::ambient_sound::item, 0x80300000);
        kit::w8(game::mem::entry_ambient + game::mem::ambient_sound::slot, 2);
        kit::w32(game::mem::entry_ambient + game::mem::ambient_sound::handle, 5);
        request(c.requested);
        kit::w16(game::mem::entry_ambient + game::mem::ambient_sound::current, static_cast<uint16_t>(c.current));
        kit::w16(game::mem::streaming_hold, c.hold);
        kit::call(game::CheckAmbientChange);
        EXPECT_EQ(count("StopSoundSlot"), c.stops ? 1u : 0u);
        EXPECT_EQ(kit::r32(game::mem::entry_ambient + game::mem::ambient_sound::item), c.stops ? 0u : 0x80300000u);
        // Only the sound stops; the ids stay for the next update.
        EXPECT_EQ(kit::r32(game::mem::entry_ambient + game::mem::ambient_sound::handle), 5u);
        EXPECT_EQ(current(), c.current);
    }
    // Forgetting clears the ids, the handle and the slot as well.
    kit::call(game::StopAmbientSound, 1);
    EXPECT_EQ(kit::read_bytes(game::mem::entry_ambient, 0x10), std::vector<uint8_t>(0x10, 0));
}

}  // namespace
}  // namespace sectiontest
