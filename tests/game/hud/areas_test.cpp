// The world areas: entering one (grid, sound, map view, name, start section), the section
// grid, section values and kinds, and the crash check where a section or area is missing.
#include <gtest/gtest.h>

#include "game/hud/areas_fixture.h"
#include "memory/memory.h"

namespace fieldhud {
namespace {

using namespace game::hud;

// Each case starts from section (3, 7) with both start floats at -1. Rows that still show 3, 7,
// -1, -1 therefore prove that entering left the section and the floats alone, while other rows
// show a start written over them.
TEST_F(AreasTest, EnteringAnAreaSetsItUpByItsRow) {
    struct Case {
        const char* what;
        int16_t area, spot;
        uint16_t sound;
        uint32_t map;             // map data handed to the view, 0: none (a view set up is released)
        bool start;               // a start section written
        uint16_t row, column;     // the section afterwards
        float start_a, start_b;   // the start floats afterwards
        float area_float;         // both area floats
    };
    // What a spot does depends on the area. Area 7 has its start at spot 0 and falls back to the
    // corner (0, 0) at spot 2, while area 9 keeps the section at spot 3. Areas 17 and -1 lie
    // outside the range and still enter without a stop, with no sound and no map.
    const Case cases[] = {
        {"area 4 keeps the section", 4, -1, 1533, 0x800DF0E0, false, 3, 7, -1, -1, 1.5f},
        {"area 1 has no start and no view", 1, 0, 0xFFFF, 0, false, 3, 7, -1, -1, 1.5f},
        {"area 7 at another spot starts at the corner", 7, 2, 1936, 0x800DF41C, true, 0, 0, 0.0f, 0.0f, 7.0f},
        {"area 7 at its start", 7, 0, 1936, 0x800DF41C, true, 1, 15, 7.25f, 7.5f, 7.0f},
        {"area 6 spot 1", 6, 1, 0xFFFF, 0x800DF9A8, true, 1, 1, 6.75f, 6.75f, 6.0f},
        {"area 6 at its start", 6, 0, 0xFFFF, 0x800DF9A8, true, 5, 3, 6.25f, 6.5f, 6.0f},
        {"area 9 keeps the section at any spot but 0", 9, 3, 0xFFFF, 0x800DFA44, false, 3, 7, -1, -1, 9.0f},
        {"area 9 at its start", 9, 0, 0xFFFF, 0x800DFA44, true, 4, 1, 9.5f, 9.5f, 9.0f},
        {"area 12", 12, 0, 1503, 0x800DF4D4, true, 17, 1, 12.5f, 12.5f, 12.0f},
        {"area 13", 13, 0, 1563, 0, true, 13, 5, 13.25f, 13.5f, 1.5f},
        {"area 13 keeps the section", 13, -1, 1563, 0, false, 3, 7, -1, -1, 1.5f},
        {"area 14", 14, 0, 0xFFFF, 0x800DF3AC, false, 3, 7, -1, -1, 1.5f},
        {"area 10", 10, 5, 0xFFFF, 0x800DF9FC, false, 3, 7, -1, -1, 1.5f},
        {"area 8", 8, 0, 0xFFFF, 0, false, 3, 7, -1, -1, 8.0f},
        {"area 3 at another spot: no start row", 3, 4, 0xFFFF, 0, false, 3, 7, -1, -1, 1.5f},
        {"area 17 does not exist", 17, 0, 0xFFFF, 0, false, 3, 7, -1, -1, 1.5f},
        {"area -1 neither", -1, 0, 0xFFFF, 0, false, 3, 7, -1, -1, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_view();
        open_some_view();  // an earlier area's view, which an area without one releases
        rec().clear();
        place(3, 7);
        // No row has -1 as a start of its own, so this value can only survive if nothing was
        // written.
        kit::wf32(game::mem::entry_x, -1);
        kit::wf32(game::mem::entry_z, -1);
        EXPECT_EQ(enter(c.area, c.spot), 0u);
        EXPECT_EQ(kit::r16(game::mem::hud_area_sound), c.sound);
        // The id is stored as a halfword even for an area that does not exist: -1 reads back as
        // 0xFFFF.
        EXPECT_EQ(kit::r16(game::mem::section_grid_map_id), static_cast<uint16_t>(c.area));
        EXPECT_EQ(kit::r16(game::mem::section_grid_centre_x), c.row);
        EXPECT_EQ(kit::r16(game::mem::section_grid_centre_z), c.column);
        // The section is kept twice, and both copies must follow a start that was written.
        EXPECT_EQ(kit::r16(game::mem::hud_section_row_copy), c.row);
        EXPECT_EQ(kit::r16(game::mem::hud_section_column_copy), c.column);
        // Exact comparison works because these floats are all multiples of 0.25, which binary
        // floats hold without rounding.
        EXPECT_EQ(kit::rf32(game::mem::entry_x), c.start_a);
        EXPECT_EQ(kit::rf32(game::mem::entry_z), c.start_b);
        EXPECT_EQ(kit::rf32(game::mem::section_grid_extent_x), c.area_float);
        EXPECT_EQ(kit::rf32(game::mem::section_grid_extent_z), c.area_float);
        EXPECT_EQ(kit::r32(game::mem::map_screen + game::mem::map_view::data), c.map);
        // The first word of the view is 1 while a view is set up. An area without a map must bring
        // it to 0, although one was opened before entering.
        EXPECT_EQ(kit::r32(game::mem::map_screen), c.map ? 1u : 0u);
        // The table array covers areas 0 to 16, so the two areas outside that range must not index
        // it.
        if (c.area >= 0 && c.area <= 16) {
            EXPECT_EQ(kit::r32(game::mem::hud_current_table), kAreaTables[c.area]);
        }
        EXPECT_EQ(kit::read_string(game::mem::text_buffer), "area " + std::to_string(c.area) + " spot " + std::to_string(c.spot));
    }
}

TEST_F(AreasTest, EnteringAreaOneReleasesTheViewItFinds) {
    open_some_view();
    // Both addresses are read before entering, because the release clears the frame word in the
    // view and the test still needs them to find the queued frees.
    const uint32_t frame = kit::r32(game::mem::map_screen + game::mem::map_view::frame), map = kit::r32(game::mem::map_screen + game::mem::map_view::map);
    rec().clear();
    enter(1, 0);
    EXPECT_EQ(kit::r32(game::mem::map_screen), 0u);
    EXPECT_EQ(kit::r32(game::mem::map_screen + game::mem::map_view::frame), 0u);
    ASSERT_EQ(rec().calls_of("ReleaseIcons").size(), 1u);
    EXPECT_EQ(rec().calls_of("ReleaseIcons")[0].args[0], game::mem::map_screen);
    const auto q = queued();
    // The memory is not expected to be freed on the spot: frame and map must each appear in the
    // queue.
    EXPECT_NE(std::find(q.begin(), q.end(), std::make_pair(frame, 6u)), q.end());
    EXPECT_NE(std::find(q.begin(), q.end(), std::make_pair(map, 6u)), q.end());
    // With nothing set up there is nothing to release.
    rec().clear();
    enter(2, 0);
    EXPECT_TRUE(rec().calls_of("ReleaseIcons").empty());
}

TEST_F(AreasTest, AreaSoundsFromTheCellLists) {
    // Area 0's lists: the first holds 40 and 41, the second 41 and 42; area 11's holds 50.
    struct Case {
        int16_t area;
        // cell_a is planted as the first value of the section's cell and is what gets looked up in
        // the lists. mode goes into streaming_hold and picks one of two sounds for a list, as with
        // 40, which gives 1580 in mode 1 and 1581 in mode 0. lock goes into entry_world_kind.
        uint16_t cell_a, mode, lock;
        uint16_t sound;
    } cases[] = {
        {0, 40, 1, 0, 1580}, {0, 40, 0, 0, 1581}, {0, 42, 1, 0, 1514}, {0, 42, 0, 0, 1515},
        {0, 41, 1, 0, 1514},  // in both lists: the second wins
        {0, 43, 1, 0, 0xFFFF}, {0, 40, 1, 2, 0xFFFF},  // the lock keeps the id
        {11, 50, 0, 0, 1564}, {11, 50, 1, 0, 1564}, {11, 51, 1, 0, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.area) + " value " + std::to_string(c.cell_a) + " mode " + std::to_string(c.mode));
        // The current section's cell in the new area's table.
        plant_table(kAreaTables[c.area], {{2, 5, c.cell_a, 0, 1, 0}});
        // Table, section, mode and lock must all be in place before entering, since entering loads
        // the grid from the area's table and then picks the sound from the section's cell.
        place(2, 5);
        kit::w16(game::mem::streaming_hold, c.mode);
        kit::w16(game::mem::entry_world_kind, c.lock);
        enter(c.area, -1);
        EXPECT_EQ(kit::r16(game::mem::hud_area_sound), c.sound);
    }
}

TEST_F(AreasTest, ASectionOutsideTheGridHasNoCellToPickASoundBy) {
    // Row 22 would read past the grid's end, column 30 the next row's first cell: both hold a
    // listed value here, and neither may be taken for the section's.
    plant_table(kAreaTables[0], {{4, 0, 40, 0, 1, 0}});
    // A cell takes 6 bytes and the grid 22 * 30 * 6 = 3960, ending at 0x800DDB48. Row 22, column 3
    // would be cell 663, at byte 3978, which is 18 past that end.
    kit::w16(0x800DDB48 + 18, 40);
    kit::w16(game::mem::streaming_hold, 1);
    // Cell (3, 30) has index 3 * 30 + 30 = 120, the same as (4, 0), where the table put 40. A
    // check of the combined index alone would accept it, so row and column each need their own
    // limit.
    for (const auto& [row, column] : {std::pair<uint16_t, uint16_t>{22, 3}, {3, 30}, {0xFFFF, 0xFFFF}}) {
        SCOPED_TRACE(std::to_string(row) + ", " + std::to_string(column));
        place(row, column);
        enter(0, -1);
        EXPECT_EQ(kit::r16(game::mem::hud_area_sound), 0xFFFF);
    }
    // The same 40 reached through its real section does select a sound, which shows that the
    // misses above come from the limits and not from the planted data.
    place(4, 0);
    enter(0, -1);
    EXPECT_EQ(kit::r16(game::mem::hud_area_sound), 1580);
}

TEST_F(AreasTest, AreaFifteenByTheColumnAndSixteenAtRandom) {
    // Area 15 goes by the column of the section: the row stays 3 and only the column changes, from
    // 2 to 5.
    place(3, 2);
    enter(15, -1);
    EXPECT_EQ(kit::r16(game::mem::hud_area_sound), 1493);
    place(3, 5);
    enter(15, -1);
    EXPECT_EQ(kit::r16(game::mem::hud_area_sound), 1495);

    struct Case {
        uint16_t mode;
        uint32_t answer, length;
        // The sound is a base plus the random answer: mode 1 draws below 5 from 1601, mode 0 draws
        // below 4 from 1701. The cases take the first and last answer of each range, such as 1601
        // + 4 = 1605.
        uint16_t sound;
    } cases[] = {{1, 0, 5, 1601}, {1, 4, 5, 1605}, {0, 0, 4, 1701}, {0, 3, 4, 1704}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        kit::w16(game::mem::streaming_hold, c.mode);
        random_answer_ = c.answer;
        rec().clear();
        place(3, 7);
        enter(16, -1);
        EXPECT_EQ(kit::r16(game::mem::hud_area_sound), c.sound);
        const auto calls = rec().calls_of("RandomBelow");
        // Exactly one draw is allowed, since each further draw would advance the game's random
        // state and shift whatever draws from it later.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{game::mem::random_state, c.length}));
        EXPECT_EQ(kit::r16(game::mem::section_grid_centre_x), 3);  // spot -1 keeps the section
    }
    // Spot k starts at entry k of the area's table.
    enter(16, 1);
    // Unlike spot -1 above, spot 1 replaces the section with the one in the table's entry 1, here
    // (12, 13).
    EXPECT_EQ(kit::r16(game::mem::section_grid_centre_x), 12);
    EXPECT_EQ(kit::r16(game::mem::section_grid_centre_z), 13);
    EXPECT_EQ(kit::rf32(game::mem::entry_x), 16.5f);
    EXPECT_EQ(kit::rf32(game::mem::entry_z), 16.5f);
}

TEST_F(AreasTest, TheGridMirrorsTheTable) {
    plant_table(0x80290000, {{0, 1, 11, 12, 13, 0}, {21, 29, 21, 22, 23, 0}, {5, 6, 51, 52, 53, 0}});
    // The filler makes stale cells visible: a cell the table does not list must read 0 afterwards,
    // not 0x5555.
    fill_grid(0x5555);
    kit::call(game::LoadSectionGrid, 0x80290000);
    EXPECT_EQ(kit::r32(game::mem::hud_current_table), 0x80290000u);
    // Cell halfwords a, b, c from the entry's +4, +8, +6.
    EXPECT_EQ(cell(0, 1), (std::array<uint16_t, 3>{11, 13, 12}));
    EXPECT_EQ(cell(21, 29), (std::array<uint16_t, 3>{21, 23, 22}));
    EXPECT_EQ(cell(5, 6), (std::array<uint16_t, 3>{51, 53, 52}));
    // Cell (0, 0) can never be filled from a table, because an entry with row and column both 0 is
    // the end mark.
    EXPECT_EQ(cell(0, 0), (std::array<uint16_t, 3>{0, 0, 0}));
    EXPECT_EQ(cell(10, 10), (std::array<uint16_t, 3>{0, 0, 0}));
    // A table that starts with its end leaves the whole grid clear.
    plant_table(0x80291000, {});
    kit::call(game::LoadSectionGrid, 0x80291000);
    // The grid still held the previous table's cells, so this also shows that clearing happens
    // before the first entry is looked at.
    for (uint32_t r = 0; r < 22; r++)
        for (uint32_t c = 0; c < 30; c++) ASSERT_EQ(cell(r, c), (std::array<uint16_t, 3>{0, 0, 0})) << r << " " << c;
}

TEST_F(AreasTest, EntriesOutsideTheGridAreSkipped) {
    // Row 22, column 0 would land on the current-table word; column 30 on the next row's
    // first cell; the entries after them still count.
    plant_table(0x80290000, {{22, 0, 0xAAAA, 0xBBBB, 0xCCCC, 0},
                             {3, 30, 0x1111, 0x2222, 0x3333, 0},
                             {0xFFFF, 0xFFFF, 1, 2, 3, 0},
                             {4, 4, 44, 45, 46, 0}});
    // This is the word after the current-table word. The 6 bytes of a cell at (22, 0) would cover
    // all of the table word and the first 2 bytes of this one.
    const uint32_t after = 0x800DDB4C;
    kit::w32(after, 0x0BADF00D);
    kit::call(game::LoadSectionGrid, 0x80290000);
    EXPECT_EQ(kit::r32(game::mem::hud_current_table), 0x80290000u);
    EXPECT_EQ(kit::r32(after), 0x0BADF00Du);
    // Row 4, column 0 is where the entry for row 3, column 30 would have landed.
    EXPECT_EQ(cell(4, 0), (std::array<uint16_t, 3>{0, 0, 0}));
    EXPECT_EQ(cell(4, 4), (std::array<uint16_t, 3>{44, 46, 45}));
}

TEST_F(AreasTest, SectionKindsSetTheAreaKindAndTheSky) {
    // Kinds without a rule of their own, such as 0, 5 or 27, give area kind 1 and sky 3. The whole
    // halfword is compared: 0x0103 falls into that group although its low byte is 3.
    struct Case {
        uint16_t kind;
        uint16_t area_kind, sky;
    } cases[] = {
        {3, 3, 3}, {26, 3, 3}, {4, 5, 3}, {6, 6, 4}, {11, 6, 4}, {13, 6, 4}, {14, 6, 4}, {15, 6, 4}, {16, 6, 4},
        {8, 7, 4}, {9, 8, 4}, {10, 4, 3}, {18, 2, 3}, {12, 1, 3}, {5, 1, 3}, {0, 1, 3}, {27, 1, 3}, {0x0103, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The wanted section comes second, so the walk has to step past an entry that does not
        // match. Its values of 9 also keep it from reading as the end of the table.
        plant_table(0x80290000, {{1, 1, 5, 0, 5, 0}, {2, 7, 9, 0, 9, c.kind}});
        kit::w32(game::mem::hud_current_table, 0x80290000);
        // 99 is not a result of any case, so a value that was not written shows up.
        kit::w16(game::mem::hud_area_kind, 99);
        kit::w16(game::mem::sky_state, 99);
        rec().clear();
        kit::call(game::ApplySectionKind, 2, 7);
        EXPECT_EQ(kit::r16(game::mem::hud_area_kind), c.area_kind);
        EXPECT_EQ(kit::r16(game::mem::sky_state), c.sky);
        const auto flag = rec().calls_of("CheckFlagStat");
        ASSERT_EQ(flag.size(), 1u);
        // The flag check receives only the low byte of the kind, so 0x0103 arrives there as 3 even
        // though it was not treated as kind 3 above.
        EXPECT_EQ(flag[0].args, (std::vector<uint32_t>{kClock, static_cast<uint32_t>(c.kind & 0xFF)}));
    }
}

TEST_F(AreasTest, ApplyingAMissingSectionStopsAtTheEnd) {
    // The walk ends at an entry with values a and b both 0 (here before the all-zero end).
    plant_table(0x80290000, {{1, 1, 5, 0, 5, 3}, {2, 2, 0, 7, 0, 3}, {3, 3, 5, 0, 5, 3}});
    kit::w32(game::mem::hud_current_table, 0x80290000);
    kit::w16(game::mem::hud_area_kind, 99);
    // Section (3, 3) is in the table, but behind the entry that ends the walk, so it counts as
    // missing.
    EXPECT_EQ(stops([] { kit::call(game::ApplySectionKind, 3, 3); }), game::fn::ApplySectionKind);
    EXPECT_EQ(crash_args(), (std::pair<uint32_t, uint32_t>{0, 2}));  // twice the entry index
    // The stop comes before anything is written.
    EXPECT_EQ(kit::r16(game::mem::hud_area_kind), 99);
    // Before any area was entered there is no table at all.
    kit::w32(game::mem::hud_current_table, 0);
    EXPECT_EQ(stops([] { kit::call(game::ApplySectionKind, 1, 1); }), game::fn::ApplySectionKind);
}

TEST_F(AreasTest, SectionValuesAndTheirMisses) {
    plant_table(kAreaTables[5], {{4, 9, 1, 2, 77, 8}, {6, 1, 1, 2, 88, 8}});
    // The value returned is the entry's halfword 4, counting row as 0, which is the fifth number
    // in the planted row.
    EXPECT_EQ(kit::call(game::GetAreaSectionValue, 5, 4, 9).u32(), 77u);
    EXPECT_EQ(kit::call(game::GetAreaSectionValue, 5, 6, 1).u32(), 88u);
    // The table's other fields by index.
    EXPECT_EQ(kit::call(game::FindSectionValue, kAreaTables[5], 6, 1, 5, 5).u32(), 8u);
    // Field 0 is the row itself, so the lookup gives back the 6 it searched for.
    EXPECT_EQ(kit::call(game::FindSectionValue, kAreaTables[5], 6, 1, 0, 5).u32(), 6u);

    EXPECT_EQ(stops([] { kit::call(game::GetAreaSectionValue, 5, 4, 8); }), game::fn::FindSectionValue);
    // The text holds the number of entries passed, then the area, row and column asked for. Row 4
    // does occur in the table, but with column 9, so both must match.
    EXPECT_EQ(crash_text(), "missing 2 5 4 8");
    // The area is checked before a table is chosen, so the stop names the outer function and not
    // the lookup.
    EXPECT_EQ(stops([] { kit::call(game::GetAreaSectionValue, 17, 4, 9); }), game::fn::GetAreaSectionValue);
    EXPECT_EQ(crash_text(), "there is no area 17 (areas are 0 to 16)");
    // A negative area is a large halfword.
    EXPECT_EQ(stops([] { kit::call(game::GetAreaSectionValue, -1, 4, 9); }), game::fn::GetAreaSectionValue);
    EXPECT_EQ(crash_text(), "there is no area 65535 (areas are 0 to 16)");
}

TEST_F(AreasTest, EnteringWithTheLookUpFlagStopsWithAMessage) {
    place(3, 7);
    // The last argument is the one the message calls a3. With it set the stop comes before the
    // section is touched or a view is set up, as the two checks at the end confirm.
    EXPECT_EQ(stops([] { kit::call(game::EnterArea, 4, -1, 0, 1); }), game::fn::EnterArea);
    EXPECT_NE(crash_text().find("a3 set"), std::string::npos);
    EXPECT_EQ(kit::r16(game::mem::section_grid_centre_x), 3);
    EXPECT_EQ(kit::r32(game::mem::map_screen), 0u);
}

TEST_F(AreasTest, TheSoundListEndsAtItsFirstZero) {
    const uint32_t list = kit::alloc(16);
    // The 8 stands behind the end mark and must not be found, and a value of 0 must not match the
    // mark itself.
    const uint16_t values[] = {9, 7, 0, 8};
    for (uint32_t i = 0; i < 4; i++) kit::w16(list + 2 * i, values[i]);
    struct Case {
        uint16_t value, mode, sound;
    } cases[] = {{7, 0, 200}, {7, 1, 100}, {9, 1, 100}, {8, 1, 0xFFFF}, {0, 1, 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A value not in the list leaves the sound as it was, so it is set back each time;
        // otherwise the sound of the previous case would remain.
        kit::w16(game::mem::hud_area_sound, 0xFFFF);
        kit::w16(game::mem::streaming_hold, c.mode);
        kit::call(game::SelectAreaSound, list, c.value, 100, 200);
        EXPECT_EQ(kit::r16(game::mem::hud_area_sound), c.sound);
    }
}

}  // namespace
}  // namespace fieldhud
