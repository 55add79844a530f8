#pragma once
// Fixture for the world areas: the field HUD fixture with the areas' game data planted where
// the cartridge keeps it: each area's table (by default one entry, the current section 3, 7
// with value a 1), the texts (name "area %d spot %d", missing section
// "missing %d %d %d %d"), the area floats (the area's number, quarters for its start floats),
// the sound lists and a map view ready for use.
#include <array>
#include <initializer_list>

#include "field_hud_fixture.h"
#include "hud/hud.h"
#include "screens/screens.h"
#include "memory/memory.h"

namespace fieldhud {

using namespace game::hud;

// A section table entry as the tests write it: row, column, a, c, b, kind.
struct Section {
    uint16_t row, column, a, c, b, kind;
};

inline void plant_table(uint32_t at, std::initializer_list<Section> entries) {
    uint32_t e = at;
    for (const Section& s : entries) {
        const uint16_t h[6] = {s.row, s.column, s.a, s.c, s.b, s.kind};
        for (uint32_t i = 0; i < 6; i++) kit::w16(e + 2 * i, h[i]);
        e += 12;
    }
    for (uint32_t i = 0; i < 12; i++) kit::w8(e + i, 0);  // the end
}

inline constexpr uint32_t kOtherMapData = 0x80296000;  // a map of an earlier area
// Where the cartridge keeps the 17 areas' tables, in area order.
inline constexpr uint32_t kAreaTables[17] = {0x800DB190, 0x800DB9AC, 0x800DBA9C, 0x800DBBA4, 0x800DBBE0, 0x800DBDE4,
                                             0x800DBE74, 0x800DBFAC, 0x800DC108, 0x800DC2AC, 0x800DC378, 0x800DC3C0,
                                             0x800DC504, 0x800DC804, 0x800DC9C0, 0x800DCA20, 0x800DCA74};

class AreasTest : public FieldHudTest {
protected:
    void SetUp() override {
        FieldHudTest::SetUp();
        kit::plant_printf_tables();
        kit::write_string(game::mem::hud_area_name_format, "area %d spot %d");
        kit::write_string(game::mem::hud_missing_section_format, "missing %d %d %d %d");
        for (uint32_t i = 0; i < area_count; i++) plant_table(kAreaTables[i], {{3, 7, 1, 2, 3, 0}});
        plant_table(kAreaTables[16], {{10, 11, 1, 2, 3, 0}, {12, 13, 1, 2, 3, 0}});
        const std::pair<uint32_t, float> floats[] = {
            {0x800CE78C, 1.5f},  {0x800CE7D4, 0.5f},   {0x800CE7D8, 0.25f},  {0x800CE7DC, 0.75f},
            {0x800CE7E0, 6.0f},  {0x800CE7E4, 6.25f},  {0x800CE7E8, 6.5f},   {0x800CE7EC, 6.75f},
            {0x800CE7F0, 7.0f},  {0x800CE7F4, 7.25f},  {0x800CE7F8, 7.5f},   {0x800CE7FC, 8.0f},
            {0x800CE800, 9.0f},  {0x800CE804, 9.5f},   {0x800CE808, 11.25f}, {0x800CE80C, 11.5f},
            {0x800CE810, 12.0f}, {0x800CE814, 12.5f},  {0x800CE818, 13.25f}, {0x800CE81C, 13.5f},
            {0x800CE820, 16.0f}, {0x800CE824, 16.5f},
        };
        for (const auto& [a, v] : floats) kit::wf32(a, v);
        // Area 0's two lists, area 11's list, area 16's two lists.
        plant_list(game::mem::hud_area0_list_a, 14, {40, 41});
        plant_list(game::mem::hud_area0_list_b, 23, {41, 42});
        plant_list(game::mem::hud_area11_list, 6, {50});
        plant_list(game::mem::hud_area16_list_a, 5, {1601, 1602, 1603, 1604, 1605});
        plant_list(game::mem::hud_area16_list_b, 4, {1701, 1702, 1703, 1704});
        // Map data of every area that has a view, and of an earlier one: one entry each.
        for (uint32_t d : {0x800DF0E0u, 0x800DF4D4u, 0x800DF90Cu, 0x800DF9A8u, 0x800DFA44u, 0x800DF41Cu, 0x800DF9FCu,
                           0x800DF3ACu, kOtherMapData}) {
            kit::w16(d + 4, 1);
            kit::w16(d + 8, 0x100);
        }
        reset_view();
    }
    // A list of `halfwords` from its address, the values first and zeros after them.
    static void plant_list(uint32_t at, uint32_t halfwords, std::initializer_list<uint16_t> values) {
        uint32_t i = 0;
        for (uint16_t v : values) kit::w16(at + 2 * i++, v);
        for (; i < halfwords; i++) kit::w16(at + 2 * i, 0);
    }
    static void reset_view() {
        kit::call(game::MapViewInit, game::mem::map_screen);
    }
    static void open_some_view() { kit::call(game::MapViewOpen, game::mem::map_screen, kOtherMapData); }
    static void place(uint16_t row, uint16_t column) {
        kit::w16(game::mem::section_grid_centre_x, row);
        kit::w16(game::mem::section_grid_centre_z, column);
    }
    static uint32_t enter(int16_t area, int16_t spot) { return kit::call(game::EnterArea, area, spot, 0, 0).u32(); }
    static std::array<uint16_t, 3> cell(uint32_t row, uint32_t column) {
        const uint32_t c = game::mem::hud_section_grid + 180 * row + 6 * column;
        return {kit::r16(c), kit::r16(c + 2), kit::r16(c + 4)};
    }
    static void fill_grid(uint16_t v) {
        for (uint32_t i = 0; i < 3960; i += 2) kit::w16(game::mem::hud_section_grid + i, v);
    }
};

}  // namespace fieldhud
