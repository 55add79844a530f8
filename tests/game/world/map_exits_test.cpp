// Map exits and section crossing: walking over an edge and through a corner, the fall put
// back, grid codes re-based over every code and move, the actors' codes, the exit made after
// loading a save, an exit to a reference point with the camera turned to another, a missing
// arrival point, the fade an exit request starts.
#include "objects/objects.h"
#include "sections_fixture.h"
#include "memory/memory.h"

namespace sectiontest {
namespace {

namespace o = game::objects;
using objtest::get;
using objtest::put;

// Drives the exit routines over a three-by-three section grid held in game memory. An exit goes
// through two stages: a check or request leaves a pending exit and an offset, then TakeMapExit,
// called here by hand, carries it out. A non-zero offset means an edge was crossed, so everything
// shifts and play goes on; a zero offset is a real exit that places the party, sets the camera and
// shows the slots at once. The limits planted in SetUp are the source of many of the expected
// numbers in the tests.
class ExitTest : public SectionsTest {
protected:
    void SetUp() override {
        SectionsTest::SetUp();
        // These are game data that the routines read at run time, so the fall and camera results
        // below follow from them. The lowest speed and the shortest facing are doubles in memory
        // and must be written as such.
        kit::wf32(game::mem::exits_lowest_height, -100.0f);
        kit::wf64(game::mem::exits_lowest_speed, -50.0);
        kit::wf32(game::mem::exits_put_back_height, 50.0f);
        kit::wf32(game::mem::exits_put_back_speed, -2.0f);
        kit::wf64(game::mem::exits_shortest_facing, 0.5);
        kit::wf32(game::mem::exits_camera_back, 4.0f);
        kit::wf32(game::mem::exits_camera_rise, 1.5f);
        // This word is the bit pattern of 0.125f, and the request test looks for it in fade_speed.
        kit::w32(game::mem::exits_fade_speed_word, 0x3E000000);
        kit::w16(game::mem::section_grid_map_id, 3);
        kit::w16(game::mem::sky_state, static_cast<uint16_t>(gr::sky_open));
        // Room for four actors, so an index passed to actor() must stay below 4.
        actors_ = kit::alloc(4 * game::mem::actor::size);
        kit::w32(game::mem::cell_table, actors_);
    }
    // Actor i of the table, in use, at a place, with a grid code; the table holds n.
    uint32_t actor(uint32_t i, float x, float y, float z, uint8_t code = gr::centre_code) {
        const uint32_t a = actors_ + game::mem::actor::size * i;
        kit::w16(a + game::mem::actor::in_use, 1);
        put(a + game::mem::actor::position, std::array<float, 3>{x, y, z});
        kit::w8(a + game::mem::actor::code, code);
        // The count only grows: adding actor 1 to a table of one makes it 2, and writing actor 0
        // again leaves it at 2. A test that needs a smaller count has to set it after its last
        // actor.
        if (kit::rs16(game::mem::world_actor_table) <= static_cast<int16_t>(i)) kit::w16(game::mem::world_actor_table, static_cast<uint16_t>(i + 1));
        return a;
    }
    // The arrive and look values name reference points by id. The exit's own position sits at the
    // start of the object and is what TakeMapExit falls back on.
    static uint32_t exit_object(int16_t map, int16_t x, int16_t z, uint16_t arrive, uint16_t look, std::array<float, 3> at) {
        const uint32_t e = kit::alloc(game::mem::map_object::size);
        kit::w16(e + game::mem::map_object::kind, game::mem::map_object::kind_exit);
        kit::w16(e + game::mem::map_object_exit::map, static_cast<uint16_t>(map));
        kit::w16(e + game::mem::map_object_exit::x, static_cast<uint16_t>(x));
        kit::w16(e + game::mem::map_object_exit::z, static_cast<uint16_t>(z));
        kit::w16(e + game::mem::map_object_exit::arrive, arrive);
        kit::w16(e + game::mem::map_object_exit::look, look);
        put(e, at);
        return e;
    }
    uint32_t actors_ = 0;
};

TEST_F(ExitTest, WalkingOverTheFarEdgeCrossesIntoTheNextSection) {
    add_area(4, 7, 6, 8);
    // The grid reaches one section to each side of the centre, so moving from x 5 to 6 keeps
    // columns 5 and 6 and leaves only one new column to load.
    load(5, 7);
    settle();
    // Half a unit past the far edge, so that taking off a full width leaves an x of 0.5.
    const uint32_t leader = actor(0, kW + 0.5f, 3.0f, 10.0f);
    put(leader + game::mem::actor::facing, std::array<float, 2>{0.6f, 0.8f});
    kit::w32(game::mem::field_state, leader);
    // The high digit of a code is the column and the low digit the row, each from 0 to 2 with the
    // centre at 1. Around centre 5, a high digit of 2 is x index 6 and 0 is x index 4.
    const uint32_t east = actor(1, 1.0f, 0.0f, 1.0f, 0x21);  // in the x index 6 column
    const uint32_t west = actor(2, 1.0f, 0.0f, 1.0f, 0x01);  // in the x index 4 column
    // 17 is just a mark, used to see which slots' fades are rewritten.
    for (uint32_t k = 0; k < 9; k++) kit::w8(game::mem::section_grid_slots + game::mem::map_section_slot::size * k + game::mem::map_section_slot::fade, 17);
    put(game::mem::camera_rig + game::mem::camera::eye, std::array<float, 3>{1.0f, 2.0f, 3.0f});
    kit::wf32(game::mem::fade_level, 1.0f);

    // The check only fills in the pending exit and its offset; the party does not move until
    // TakeMapExit is called.
    kit::call(game::CheckLeaderLeftSection, leader);
    ASSERT_EQ(kit::r32(game::mem::entry_pending_exit), game::mem::exits_edge_exit);
    ASSERT_EQ(kit::r32(game::mem::entry_pending_offset), game::mem::exits_edge_offset);
    EXPECT_EQ(get<3>(game::mem::exits_edge_offset), (std::array<float, 3>{-kW, 0.0f, 0.0f}));
    EXPECT_EQ(kit::r16(game::mem::exits_edge_exit + game::mem::map_object::kind), game::mem::map_object::kind_exit);
    EXPECT_EQ((std::vector<int16_t>{kit::rs16(game::mem::exits_edge_exit + game::mem::map_object_exit::map), kit::rs16(game::mem::exits_edge_exit + game::mem::map_object_exit::x),
                                    kit::rs16(game::mem::exits_edge_exit + game::mem::map_object_exit::z)}),
              (std::vector<int16_t>{3, 6, 7}));
    // Drops what loading and the check logged, so that the order test at the end starts with the
    // first call of TakeMapExit.
    rec().clear();

    kit::call(game::TakeMapExit, leader, game::mem::exits_edge_exit, game::mem::exits_edge_offset);

    EXPECT_EQ(kit::rs16(game::mem::section_grid_centre_x), 6);
    EXPECT_EQ(kit::rs16(game::mem::section_grid_centre_z), 7);
    EXPECT_EQ(kit::rs16(game::mem::map_id_2), -1);
    EXPECT_EQ(kit::rs16(game::mem::section_grid_map_id_3), -1);
    EXPECT_EQ(get<3>(leader + game::mem::actor::position), (std::array<float, 3>{0.5f, 3.0f, 10.0f}));
    EXPECT_EQ(get<2>(leader + game::mem::actor::facing), (std::array<float, 2>{0.6f, 0.8f}));
    // Grid codes re-based on the old centre.
    EXPECT_EQ(kit::r8(east + game::mem::actor::code), 0x11);
    EXPECT_EQ(kit::r8(west + game::mem::actor::code), 0x11) << "off the grid: the centre";
    EXPECT_EQ(args_of("ShiftSoundSourceAreas"), (std::vector<uint32_t>{game::mem::sound_manager, 6, 7}));
    EXPECT_EQ(args_of("EnterArea"), (std::vector<uint32_t>{3, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}));
    // The view moves by the same offset; nothing places the party or turns the camera.
    EXPECT_EQ(args_of("ShiftCameraRig").at(0), game::mem::camera_rig);
    EXPECT_EQ(rig_shift_, (std::array<float, 3>{-kW, 0.0f, 0.0f}));
    // The particles must be given the very same offset address as the camera rig, or effects and
    // view would drift apart.
    EXPECT_EQ(args_of("ShiftEffectParticles"), (std::vector<uint32_t>{game::mem::entry_effects, args_of("ShiftCameraRig").at(1)}));
    EXPECT_EQ(count("PlaceActor"), 0u);
    EXPECT_EQ(count("EmittersReleaseLive"), 0u);
    // The rig shift is only recorded here, so an unchanged eye shows that TakeMapExit did not set
    // a new one itself.
    EXPECT_EQ(get<3>(game::mem::camera_rig + game::mem::camera::eye), (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(get<3>(game::mem::camera_rig + game::mem::camera::place), (std::array<float, 3>{0.5f, 3.0f, 10.0f}));
    EXPECT_EQ(kit::r16(game::mem::exits_rig_settle), 5);
    // No flush asked: the new column's models wait their turn; fades stay as they were.
    ASSERT_FALSE(queued().empty());
    for (uint32_t i = 0; i < queued().size(); i++) EXPECT_EQ(kit::r8(game::mem::load_queue + game::mem::asset_load_entry::size * i + game::mem::asset_load_entry::deferred), 1);
    EXPECT_EQ(kit::r16(game::mem::fade_state), 0);
    EXPECT_EQ(kit::rf32(game::mem::fade_level), 1.0f);
    // Only the two columns kept from the old grid are checked; after the move they are columns 0
    // and 1.
    for (uint32_t x = 0; x < 2; x++)
        for (uint32_t z = 0; z < 3; z++) EXPECT_EQ(kit::r8(slot(x, z) + game::mem::map_section_slot::fade), 17);
    EXPECT_EQ(rec().names().at(0), "AgeChartEntries");
    EXPECT_EQ(rec().names().at(1), "ClearContactCamera");
}

TEST_F(ExitTest, LeavingThroughASideOrCornerMakesOneEdgeExit) {
    struct Case {
        // A position beyond both edges must give one exit that changes both indices. At x -0.5 and
        // z kD + 1 the target is 4, 8 and the offset is +kW, -kD, which brings the party in at the
        // opposite sides.
        float x, z;
        int16_t sx, sz;
        std::array<float, 3> offset;
    };
    const Case cases[] = {
        {-0.5f, kD + 1.0f, 4, 8, {kW, 0.0f, -kD}},  {kW + 2.0f, -3.0f, 6, 6, {-kW, 0.0f, kD}},
        {10.0f, -0.25f, 5, 6, {0.0f, 0.0f, kD}},    {-1.0f, 10.0f, 4, 7, {kW, 0.0f, 0.0f}},
        {10.0f, kD + 0.5f, 5, 8, {0.0f, 0.0f, -kD}},
    };
    // The check needs only the centre indices, so no sections are loaded.
    kit::w16(game::mem::section_grid_centre_x, 5);
    kit::w16(game::mem::section_grid_centre_z, 7);
    const uint32_t a = actor(0, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
        // Cleared each time, since a pending exit from the previous case would satisfy the
        // assertion below.
        kit::w32(game::mem::entry_pending_exit, 0);
        put(a + game::mem::actor::position, std::array<float, 3>{c.x, 0.0f, c.z});
        kit::call(game::CheckLeaderLeftSection, a);
        ASSERT_EQ(kit::r32(game::mem::entry_pending_exit), game::mem::exits_edge_exit);
        EXPECT_EQ(kit::rs16(game::mem::exits_edge_exit + game::mem::map_object_exit::x), c.sx);
        EXPECT_EQ(kit::rs16(game::mem::exits_edge_exit + game::mem::map_object_exit::z), c.sz);
        EXPECT_EQ(get<3>(game::mem::exits_edge_offset), c.offset);
    }
    // On the edges themselves the party is still inside.
    for (const auto& [x, z] : std::vector<std::pair<float, float>>{{0.0f, 0.0f}, {kW, kD}, {kW, 0.0f}}) {
        kit::w32(game::mem::entry_pending_exit, 0);
        put(a + game::mem::actor::position, std::array<float, 3>{x, -5.0f, z});
        kit::call(game::CheckLeaderLeftSection, a);
        EXPECT_EQ(kit::r32(game::mem::entry_pending_exit), 0u);
    }
}

TEST_F(ExitTest, AFallOutOfTheWorldIsPutBack) {
    // An actor counts as fallen below a height of -100 or a vertical speed of -50, so -60 is a
    // fall and -40 is not. The placed field is what the PlaceActor double answers: on success the
    // vertical speed becomes 0, otherwise it becomes the put-back speed of -2. A set no_check
    // turns both limits off.
    struct Case {
        const char* what;
        float y, vy;
        uint8_t no_check;
        uint32_t placed;
        bool fell;
        float vy_after;
    };
    const Case cases[] = {
        {"below the lowest height", -150.0f, 0.0f, 0, 1, true, 0.0f},
        {"placed nowhere", -150.0f, 0.0f, 0, 0, true, -2.0f},
        {"falling too fast", 10.0f, -60.0f, 0, 1, true, 0.0f},
        {"not checked", -150.0f, -60.0f, 1, 1, false, -60.0f},
        {"falling slowly", 10.0f, -40.0f, 0, 1, false, -40.0f},
    };
    const uint32_t a = actor(0, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        // The actor is also past the far edge, so every case could make an edge exit. That shows a
        // fall is dealt with first and suppresses the exit.
        put(a + game::mem::actor::position, std::array<float, 3>{kW + 5.0f, c.y, 10.0f});
        put(a + game::mem::actor::velocity, std::array<float, 3>{1.0f, c.vy, 2.0f});
        kit::w8(a + game::mem::actor::no_fall_check, c.no_check);
        kit::w32(game::mem::entry_pending_exit, 0);
        place_answer_ = c.placed;
        kit::call(game::CheckLeaderLeftSection, a);
        EXPECT_EQ(count("PlaceActor"), c.fell ? 1u : 0u);
        if (c.fell) {
            EXPECT_EQ(args_of("PlaceActor"), (std::vector<uint32_t>{a, 0, 0, 0}));
            // The height is set to 50 whether or not PlaceActor found ground.
            EXPECT_EQ(kit::rf32(a + game::mem::actor::position + 4), 50.0f);
            // The sideways speeds of 1 and 2 are wiped as well, so the actor does not carry on
            // over the edge.
            EXPECT_EQ(get<3>(a + game::mem::actor::velocity), (std::array<float, 3>{0.0f, c.vy_after, 0.0f}));
            EXPECT_EQ(kit::r32(game::mem::entry_pending_exit), 0u) << "a fall makes no exit";
        } else {
            EXPECT_EQ(kit::rf32(a + game::mem::actor::position + 4), c.y);
            EXPECT_EQ(kit::r32(game::mem::entry_pending_exit), game::mem::exits_edge_exit);
        }
    }
}

TEST_F(ExitTest, GridCodesAreRebasedOnTheNewCentre) {
    kit::w16(game::mem::section_grid_centre_x, 10);
    kit::w16(game::mem::section_grid_centre_z, 10);
    // The moves include jumps of two and three sections, where some or all of the old grid is out
    // of reach.
    const std::pair<int, int> moves[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0}, {0, 1},
                                         {1, -1},  {1, 0},  {1, 1},  {2, 0},  {0, -2}, {-3, 3}};
    for (uint32_t cx = 0; cx < 3; cx++)
        for (uint32_t cz = 0; cz < 3; cz++)
            for (const auto& [dx, dz] : moves) {
                // Moving the centre by dx lowers an actor's column by dx. Code 0x21 with move 1, 0
                // becomes 0x11, while code 0x00 with the same move would be column -1 and so gets
                // the centre code.
                const int nx = static_cast<int>(cx) - dx, nz = static_cast<int>(cz) - dz;
                const uint32_t want = nx < 0 || nx > 2 || nz < 0 || nz > 2 ? 0x11u : static_cast<uint32_t>(16 * nx + nz);
                // The call is given the new centre and takes the old one from memory, so memory
                // must still hold the old indices when codes are rebased.
                EXPECT_EQ(kit::call(game::RebaseGridCode, 10 + dx, 10 + dz, 16 * cx + cz).u32(), want)
                    << "code " << 16 * cx + cz << ", move " << dx << ", " << dz;
            }
    // The centre indices are read as they are at the call.
    kit::w16(game::mem::section_grid_centre_x, 11);
    // With the stored centre at 11 this is no move at all and 0x00 stays. Measured from the former
    // 10 it would be a move of one and give 0x11.
    EXPECT_EQ(kit::call(game::RebaseGridCode, 11, 10, 0x00).u32(), 0x00u);
}

TEST_F(ExitTest, OnlyActorsInUseWithoutTheKeepFlagAreRebased) {
    kit::w16(game::mem::section_grid_centre_x, 5);
    kit::w16(game::mem::section_grid_centre_z, 7);
    // All four start from the same code, so only the state of each actor can explain a difference.
    // Going from centre x 5 to 6 takes 0x22 to 0x12.
    const uint32_t plain = actor(0, 0, 0, 0, 0x22);
    const uint32_t idle = actor(1, 0, 0, 0, 0x22);
    // Has to follow actor(), which marks the record as in use.
    kit::w16(idle + game::mem::actor::in_use, 0);
    const uint32_t kept = actor(2, 0, 0, 0, 0x22);
    kit::w8(kept + game::mem::actor::keep_code, 1);
    const uint32_t past = actor(3, 0, 0, 0, 0x22);
    // Set after the last actor() call, which had raised the count to 4.
    kit::w16(game::mem::world_actor_table, 3);  // the fourth is past the count
    kit::call(game::RebaseActorGridCodes, 6, 7);
    EXPECT_EQ(kit::r8(plain + game::mem::actor::code), 0x12);
    EXPECT_EQ(kit::r8(idle + game::mem::actor::code), 0x22);
    EXPECT_EQ(kit::r8(kept + game::mem::actor::code), 0x22);
    EXPECT_EQ(kit::r8(past + game::mem::actor::code), 0x22);
}

TEST_F(ExitTest, TheExitMadeForALoadedSavePutsThePartyAtTheSavedPlace) {
    add_area(5, 7, 6, 8);
    open();
    // The leader starts away from the saved place and at a different height, so it can be seen
    // which coordinates are taken over.
    const uint32_t leader = actor(0, 40.0f, 7.0f, 40.0f);
    put(leader + game::mem::actor::facing, std::array<float, 2>{0.0f, 1.0f});
    kit::wf32(leader + game::mem::actor::height, 1.5f);
    kit::w32(game::mem::field_state, leader);
    kit::wf32(game::mem::exits_rig_height, 2.0f);
    const uint32_t saved = objtest::floats({12.0f, 4.0f, 30.0f});
    // Makes the exit but does not take it. With no_arrival as its arrival id, the landing place is
    // the saved position copied into the exit itself.
    kit::call(game::MakeLoadExit, 3, 6, 7, saved);
    ASSERT_EQ(kit::r32(game::mem::entry_pending_exit), game::mem::exits_load_exit);
    EXPECT_EQ(kit::r32(game::mem::entry_pending_offset), 0u);
    EXPECT_EQ(kit::r16(game::mem::exits_load_exit + game::mem::map_object_exit::arrive), ex::no_arrival);
    EXPECT_EQ(get<3>(game::mem::exits_load_exit), (std::array<float, 3>{12.0f, 4.0f, 30.0f}));
    for (uint32_t k = 0; k < 9; k++) kit::w8(game::mem::section_grid_slots + game::mem::map_section_slot::size * k + game::mem::map_section_slot::fade, 17);

    // The zero offset makes this a real exit, not an edge crossing.
    kit::call(game::TakeMapExit, leader, game::mem::exits_load_exit, 0);

    // Only x and z come from the save. The height stays at the leader's own 7, not the saved 4,
    // until PlaceActor settles it.
    EXPECT_EQ(get<3>(leader + game::mem::actor::position), (std::array<float, 3>{12.0f, 7.0f, 30.0f}));
    // PlaceActor is asked to start from the leader's height less the actor's own, 7 - 1.5 = 5.5.
    EXPECT_EQ(args_of("PlaceActor"), (std::vector<uint32_t>{leader, objtest::bits(7.0f - 1.5f), 1, 0}));
    EXPECT_EQ(args_of("EmittersReleaseLive"), (std::vector<uint32_t>{game::mem::entry_effects}));
    EXPECT_EQ(kit::r32(game::mem::exits_place_word), 0u);
    // A real exit: loads not held back, every slot shown at once.
    for (uint32_t i = 0; i < queued().size(); i++) EXPECT_EQ(kit::r8(game::mem::load_queue + game::mem::asset_load_entry::size * i + game::mem::asset_load_entry::deferred), 0);
    for (uint32_t k = 0; k < 9; k++) EXPECT_EQ(kit::r8(game::mem::section_grid_slots + game::mem::map_section_slot::size * k + game::mem::map_section_slot::fade), 255);
    // The camera behind the party: looking at its head, turned against its facing.
    EXPECT_EQ(get<3>(game::mem::camera_rig + game::mem::camera::look_at), (std::array<float, 3>{12.0f, 9.0f, 30.0f}));
    // The facing 0, 1 is negated. Negative zero compares equal to zero, so the sign written on the
    // first part is not tested.
    EXPECT_EQ(get<2>(game::mem::camera_rig + game::mem::camera::ground_forward), (std::array<float, 2>{-0.0f, -1.0f}));
    EXPECT_EQ(get<3>(game::mem::camera_rig + game::mem::camera::place), (std::array<float, 3>{12.0f, 9.0f, 30.0f}));
    EXPECT_EQ(count("SetHudShownA"), 0u) << "the sky kind did not change";
}

TEST_F(ExitTest, AnExitToAReferencePointTurnsThePartyAndTheCamera) {
    SectionDesc s;
    // Point 9 is where the party arrives and point 4 where the camera goes. The new facing is the
    // ground part of point 9's vector, negated and scaled to length 1: 0, -4 becomes 0, 1, and the
    // 3 in the middle is ignored.
    s.objects = {ObjectDesc{game::mem::map_object::kind_ref_point, game::mem::map_object::enabled, 9, "", {20.0f, 5.0f, 25.0f}, {0.0f, 3.0f, -4.0f}},
                 ObjectDesc{game::mem::map_object::kind_ref_point, game::mem::map_object::enabled, 4, "", {1.0f, 2.0f, 3.0f}, {}}};
    add_section(6, 7, s);
    add_area(5, 7, 6, 8);
    open();
    const uint32_t leader = actor(0, 40.0f, 1.0f, 40.0f);
    put(leader + game::mem::actor::facing, std::array<float, 2>{1.0f, 0.0f});
    kit::w32(game::mem::field_state, leader);
    // A recognisable value that must come back as the first argument of MapScreenPlace.
    kit::w32(game::mem::map_screen, 0x80300000);
    // SetUp leaves the sky open, so arriving inside is a change of kind. That change is what
    // brings the HUD calls checked below, which the loaded-save test does not see.
    sky_after_ = gr::sky_inside;
    const uint32_t e = exit_object(8, 6, 7, 9, 4, {0.0f, 0.0f, 0.0f});

    kit::call(game::TakeMapExit, leader, e, 0);

    EXPECT_EQ(kit::rs16(game::mem::section_grid_map_id), 8);
    // As with a loaded save, x and z are taken from the arrival point and the height stays the
    // leader's.
    EXPECT_EQ(get<3>(leader + game::mem::actor::position), (std::array<float, 3>{20.0f, 1.0f, 25.0f}));
    EXPECT_EQ(get<2>(leader + game::mem::actor::facing), (std::array<float, 2>{-0.0f, 1.0f}));
    // With an arrival point, the height given to PlaceActor is the point's own 5, not one worked
    // out from the leader.
    EXPECT_EQ(args_of("PlaceActor"), (std::vector<uint32_t>{leader, objtest::bits(5.0f), 1, 0}));
    EXPECT_EQ(get<3>(game::mem::camera_rig + game::mem::camera::eye), (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(kit::r16(game::mem::camera_rig + game::mem::camera::mode), 1) << "indoors";
    EXPECT_EQ(args_of("SetHudShownB"), (std::vector<uint32_t>{0}));
    EXPECT_EQ(args_of("SetHudShownA"), (std::vector<uint32_t>{0}));
    EXPECT_EQ(get<3>(game::mem::exits_map_screen_position), (std::array<float, 3>{20.0f, 1.0f, 25.0f}));
    EXPECT_EQ(args_of("MapScreenPlace"), (std::vector<uint32_t>{game::mem::map_screen, 6, 7}));
}

TEST_F(ExitTest, AMissingArrivalPointLandsThePartyAtTheExit) {
    add_area(5, 7, 6, 8);
    open();
    const uint32_t leader = actor(0, 40.0f, 1.0f, 40.0f);
    put(leader + game::mem::actor::facing, std::array<float, 2>{1.0f, 0.0f});
    kit::wf32(game::mem::exits_rig_height, 2.0f);
    sky_after_ = gr::sky_inside;
    // No object was added with id 5, so the search fails and the exit's own 33 and 44 are used.
    // The leader keeps its facing, as there is no point to take one from.
    const uint32_t e = exit_object(8, 6, 7, 5, 0, {33.0f, 0.0f, 44.0f});
    EXPECT_FALSE(kit::crashed([&] { kit::call(game::TakeMapExit, leader, e, 0); }));
    EXPECT_EQ(get<3>(leader + game::mem::actor::position), (std::array<float, 3>{33.0f, 1.0f, 44.0f}));
    EXPECT_EQ(get<2>(leader + game::mem::actor::facing), (std::array<float, 2>{1.0f, 0.0f}));
    EXPECT_EQ(args_of("PlaceActor").at(1), objtest::bits(1.0f));
    // Indoors the camera stands behind and above the party.
    EXPECT_EQ(get<3>(game::mem::camera_rig + game::mem::camera::eye), (std::array<float, 3>{29.0f, 2.5f, 44.0f}));
    EXPECT_EQ(get<3>(game::mem::camera_rig + game::mem::camera::look_at), (std::array<float, 3>{33.0f, 3.0f, 44.0f}));
}

TEST_F(ExitTest, AnExitRequestStartsTheFadeOutUnlessOneRuns) {
    // A fade-out normally starts only from a picture that is not black and not already fading.
    // Soon after entry that rule is dropped: a gap of 0 or 2 frames starts it from black or in the
    // middle of a fade-in, a gap of 10 does not.
    struct Case {
        const char* what;
        uint16_t state;
        float level;
        uint32_t frames;  // since the world was entered
        bool starts;
    };
    const Case cases[] = {
        {"a bright picture", 0, 1.0f, 10, true},  {"black", 0, 0.0f, 10, false},
        {"fading in", 2, 0.5f, 10, false},        {"black, just entered", 0, 0.0f, 2, true},
        {"fading in, just entered", 2, 0.5f, 0, true},
    };
    const uint32_t e = exit_object(1, 2, 3, 0, 0, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::w16(game::mem::fade_state, c.state);
        kit::wf32(game::mem::fade_level, c.level);
        kit::w32(game::mem::fade_speed, 0);
        kit::w32(game::mem::entry_stamp, 100);
        kit::w32(game::mem::frame_counter, 100 + c.frames);
        // A leftover offset would make TakeMapExit treat the request as an edge crossing, so the
        // request has to reset it to 0.
        kit::w32(game::mem::entry_pending_offset, 0x80300000);
        kit::call(game::RequestMapExit, e);
        // The exit becomes pending in every case, even when no new fade is started.
        EXPECT_EQ(kit::r32(game::mem::entry_pending_exit), e);
        EXPECT_EQ(kit::r32(game::mem::entry_pending_offset), 0u);
        EXPECT_EQ(kit::r16(game::mem::fade_state), c.starts ? 1 : c.state);
        EXPECT_EQ(kit::r32(game::mem::fade_speed), c.starts ? 0x3E000000u : 0u);
    }
}

TEST_F(ExitTest, ShiftingTheCurrentActorMakesItCurrentAgain) {
    const uint32_t a = actor(0, 1.0f, 2.0f, 3.0f);
    const uint32_t offset = objtest::floats({0.5f, -1.0f, 2.0f});
    kit::call(game::ShiftActorAndView, offset, a);
    EXPECT_EQ(get<3>(a + game::mem::actor::position), (std::array<float, 3>{1.5f, 1.0f, 5.0f}));
    EXPECT_EQ(count("SetCurrentActor"), 0u);
    // With this flag set the actor counts as the current one. The first call ran without it and so
    // must not have called SetCurrentActor.
    kit::w16(a + game::mem::actor::flags, 1);
    kit::call(game::ShiftActorAndView, offset, a);
    EXPECT_EQ(args_of("SetCurrentActor"), (std::vector<uint32_t>{a}));
    // The log covers both calls. In the second, SetCurrentActor comes before the camera and
    // particle shifts.
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"ShiftCameraRig", "ShiftEffectParticles", "SetCurrentActor",
                                                       "ShiftCameraRig", "ShiftEffectParticles"}));
}

}  // namespace
}  // namespace sectiontest
