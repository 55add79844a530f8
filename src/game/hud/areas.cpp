// The field world's 17 areas. Each lists its map sections in a table of 12-byte entries
// (row, column, values a, c, b, kind) ended by an entry at row 0, column 0; entering an area
// copies its table into the 22 x 30 section grid, picks the area's sound, sets up or releases
// the HUD's map view, names the area and may place the party at a start section.
#include <cstdio>
#include <cstring>

#include "characters/characters.h"
#include "crash/crash.h"
#include "hud/local.h"
#include "libs/printf/printf.h"
#include "random/random.h"
#include "memory/memory.h"
#include "memory/records/map_objects.h"

namespace game {
namespace hud_areas {
namespace {

using namespace hud;
namespace at = mem::area_table_entry;

constexpr uint32_t kNoSound = 0xFFFF;

uint32_t s16_word(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

// The entry of a table at index i, or 0 when it would lie outside console memory (a table that
// lost its end is read up to there and no further).
uint32_t entry_at(uint32_t table, uint32_t i) {
    const uint32_t e = table + at::size * i;
    if (e < table || !in_memory(e, at::size)) return 0;
    return e;
}
bool is_end(uint8_t* rdram, uint32_t e) {
    return mem_u16(rdram, e + at::row) == 0 && mem_u16(rdram, e + at::column) == 0;
}

bool in_grid(uint32_t row, uint32_t column) { return row < grid_rows && column < grid_columns; }
uint32_t cell_at(uint32_t row, uint32_t column) { return mem::hud_section_grid + grid_row_size * row + grid_cell_size * column; }

// Value a of the current section's cell; a section outside the grid has no cell and gives 0,
// which no sound list holds.
uint32_t current_cell_a(uint8_t* rdram) {
    const uint32_t row = mem_u16(rdram, mem::section_grid_centre_x), column = mem_u16(rdram, mem::section_grid_centre_z);
    return in_grid(row, column) ? mem_u16(rdram, cell_at(row, column)) : 0;
}

// A sound list copied from the game's data onto the stack, as the area code does, with one
// more halfword that is always 0 so that the walk ends within the copy.
void select_from_copy(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t halfwords, uint32_t value,
                      uint32_t first, uint32_t second) {
    StackFrame copy(ctx, 2 * halfwords + 2);
    for (uint32_t i = 0; i < halfwords; i++) mem_u16(rdram, copy.base() + 2 * i) = mem_u16(rdram, list + 2 * i);
    mem_u16(rdram, copy.base() + 2 * halfwords) = 0;
    abi::call(SelectAreaSound, rdram, ctx, copy.base(), value, first, second);
}

// A start section: where the party is placed in the area.
struct Start {
    bool set = false;
    uint16_t row = 0, column = 0;
    float a = 0.0f, b = 0.0f;
};
Start start_at(uint8_t* rdram, uint16_t row, uint16_t column, uint32_t fa, uint32_t fb) {
    return {true, row, column, f32_at(rdram, fa), f32_at(rdram, fb)};
}
// Spot 0 places the party at the area's start; -1 keeps the current section; any other spot
// places it at the corner section with both floats 0.
Start usual_start(uint8_t* rdram, int16_t spot, uint16_t row, uint16_t column, uint32_t fa, uint32_t fb) {
    if (spot == 0) return start_at(rdram, row, column, fa, fb);
    if (spot == -1) return {};
    return {true, 0, 0, 0.0f, 0.0f};
}

void set_area_floats(uint8_t* rdram, uint32_t address) {
    const float v = f32_at(rdram, address);
    recomp::store_f32(rdram, mem::section_grid_extent_x, v);
    recomp::store_f32(rdram, mem::section_grid_extent_z, v);
}

// Area 16's sound: one of a short list at random, the list chosen by the sound mode.
void random_area_sound(uint8_t* rdram, recomp_context* ctx) {
    const bool first = mem_u16(rdram, mem::streaming_hold) != 0;
    const uint32_t list = first ? mem::hud_area16_list_a : mem::hud_area16_list_b, length = first ? 5 : 4;
    const uint32_t i = abi::call(RandomBelow, rdram, ctx, mem::random_state, length);
    mem_u16(rdram, mem::hud_area_sound) = mem_u16(rdram, list + 2 * i);
}

// The area's own set-up (steps in the order the game takes them); gives the start and whether
// the map view was opened.
Start set_up_area(uint8_t* rdram, recomp_context* ctx, uint32_t area, int16_t spot, bool& map_opened) {
    struct Row {
        uint32_t floats;  // 0: the default pair stays
        uint32_t sound;   // a fixed sound, or 0
        uint32_t map;     // map data for the map view, or 0
    };
    static constexpr Row kRows[area_count] = {
        {mem::hud_area0_floats, 0, 0},
        {0, 0, 0},
        {0, 0, 0},
        {0, 0, 0},
        {0, 1533, mem::area4_map_table},
        {0, 0, 0},
        {mem::hud_area6_floats, 0, mem::area6_map_table},
        {mem::hud_area7_floats, 1936, mem::area7_map_table},
        {mem::hud_area8_floats, 0, 0},
        {mem::hud_area9_floats, 0, mem::everywhere_table},
        {0, 0, mem::area10_map_table},
        {0, 0, mem::area11_map_table},
        {mem::hud_area12_floats, 1503, mem::area12_map_table},
        {0, 1563, 0},
        {0, 0, mem::area14_map_table},
        {0, 0, 0},
        {mem::hud_area16_floats, 0, 0}};
    const Row& row = kRows[area];
    if (row.sound != 0) mem_u16(rdram, mem::hud_area_sound) = static_cast<uint16_t>(row.sound);
    if (area == 15) mem_u16(rdram, mem::hud_area_sound) = (mem_u16(rdram, mem::section_grid_centre_z) & 2u) ? 1493 : 1495;
    if (row.floats != 0) set_area_floats(rdram, row.floats);
    abi::call(LoadSectionGrid, rdram, ctx, area_tables[area]);
    if (row.map != 0) {
        abi::call(MapViewOpen, rdram, ctx, mem::map_screen, row.map);
        map_opened = true;
    }
    switch (area) {
        case 0: {
            // Two lists over the same cell value: when both hold it, the second wins.
            const uint32_t a = current_cell_a(rdram);
            select_from_copy(rdram, ctx, mem::hud_area0_list_a, 14, a, 1580, 1581);
            select_from_copy(rdram, ctx, mem::hud_area0_list_b, 23, a, 1514, 1515);
            return usual_start(rdram, spot, 9, 8, mem::hud_area0_start_x, mem::hud_area0_start_z);
        }
        case 6:
            if (spot == 1) return start_at(rdram, 1, 1, mem::hud_area6_spot1_start, mem::hud_area6_spot1_start);
            return usual_start(rdram, spot, 5, 3, mem::hud_area6_start_x, mem::hud_area6_start_z);
        case 7: return usual_start(rdram, spot, 1, 15, mem::hud_area7_start_x, mem::hud_area7_start_z);
        case 9:
            if (spot == 0) return start_at(rdram, 4, 1, mem::hud_area9_spot0_start, mem::hud_area9_spot0_start);
            return {};
        case 11:
            select_from_copy(rdram, ctx, mem::hud_area11_list, 6, current_cell_a(rdram), 1564, 1564);
            return usual_start(rdram, spot, 1, 1, mem::hud_area11_start_x, mem::hud_area11_start_z);
        case 12: return usual_start(rdram, spot, 17, 1, mem::hud_area12_start, mem::hud_area12_start);
        case 13: return usual_start(rdram, spot, 13, 5, mem::hud_area13_start_x, mem::hud_area13_start_z);
        case 16: {
            random_area_sound(rdram, ctx);
            if (spot < 0) return {};
            // Spot k starts at the section of the area table's entry k.
            const uint32_t e = area_tables[16] + at::size * static_cast<uint32_t>(spot);
            const float f = f32_at(rdram, mem::hud_area16_start);
            return {true, mem_u16(rdram, e + at::row), mem_u16(rdram, e + at::column), f, f};
        }
        default: return {};
    }
}

[[noreturn]] void stop_with_text(uint8_t* rdram, recomp_context* ctx, uint32_t caller, const char* text) {
    std::printf("Areas: %s\n", text);
    std::fflush(stdout);
    StackFrame message(ctx, 256);
    const size_t n = std::strlen(text);
    for (size_t i = 0; i <= n && i < 255; i++) mem_u8(rdram, message.base() + static_cast<uint32_t>(i)) = i < n ? text[i] : 0;
    mem_u8(rdram, message.base() + 255) = 0;
    recomp::set_gpr32(ctx, reg::a0, message.base());
    crash_from(rdram, ctx, caller);
}

}  // namespace
}  // namespace hud_areas

using namespace hud;
using namespace hud_areas;

GAME_FUNC(EnterArea) {
    const int16_t area = static_cast<int16_t>(abi::a0(ctx)), spot = static_cast<int16_t>(abi::a1(ctx));
    // With a3 set the game would read the area's table as a list of entry pointers to find
    // the current section; no caller asks for it, and guessing at it could only mislead.
    if (abi::a3(ctx) != 0)
        stop_with_text(rdram, ctx, fn::EnterArea,
                       "EnterArea was asked to look the current section up (a3 set), which no caller does; stopped");
    mem_u16(rdram, mem::hud_area_sound) = kNoSound;
    mem_u16(rdram, mem::section_grid_map_id) = static_cast<uint16_t>(area);
    set_area_floats(rdram, mem::hud_default_area_float);
    call_game(rdram, ctx, sprintf, {mem::text_buffer, mem::hud_area_name_format, s16_word(area), s16_word(spot)});

    Start start;
    bool map_opened = false;
    if (area >= 0 && area < static_cast<int16_t>(area_count))
        start = set_up_area(rdram, ctx, static_cast<uint32_t>(area), spot, map_opened);
    if (start.set) {
        mem_u16(rdram, mem::section_grid_centre_x) = start.row;
        mem_u16(rdram, mem::section_grid_centre_z) = start.column;
        recomp::store_f32(rdram, mem::entry_x, start.a);
        recomp::store_f32(rdram, mem::entry_z, start.b);
    }
    if (!map_opened && mem_u32(rdram, mem::map_screen) != 0) abi::call(MapViewRelease, rdram, ctx, mem::map_screen);
    mem_u16(rdram, mem::hud_section_row_copy) = mem_u16(rdram, mem::section_grid_centre_x);
    mem_u16(rdram, mem::hud_section_column_copy) = mem_u16(rdram, mem::section_grid_centre_z);
    abi::ret(ctx, 0);
}

GAME_FUNC(SelectAreaSound) {
    if (mem_u16(rdram, mem::entry_world_kind) == 2) return;
    const uint32_t list = abi::a0(ctx);
    const uint16_t value = static_cast<uint16_t>(abi::a1(ctx));
    const uint16_t first = static_cast<uint16_t>(abi::a2(ctx)), second = static_cast<uint16_t>(abi::a3(ctx));
    for (uint32_t at = list; in_memory(at, 2); at += 2) {
        const uint16_t entry = mem_u16(rdram, at);
        if (entry == 0) break;
        if (entry == value) mem_u16(rdram, mem::hud_area_sound) = mem_u16(rdram, mem::streaming_hold) != 0 ? first : second;
    }
}

GAME_FUNC(ClearSectionGrid) {
    for (uint32_t row = 0; row < grid_rows; row++)
        for (uint32_t column = 0; column < grid_columns; column++)
            for (uint32_t h = 0; h < 3; h++) mem_u16(rdram, cell_at(row, column) + 2 * h) = 0;
}

// An entry outside the grid has no cell: writing it would land on the rows after the grid (row
// 22, column 0 is the current-table word). It is skipped, and said once.
GAME_FUNC(LoadSectionGrid) {
    static bool told = false;
    const uint32_t table = abi::a0(ctx);
    mem_u32(rdram, mem::hud_current_table) = table;
    abi::call(ClearSectionGrid, rdram, ctx);
    for (uint32_t i = 0;; i++) {
        const uint32_t e = entry_at(table, i);
        if (e == 0 || is_end(rdram, e)) break;
        const uint32_t row = mem_u16(rdram, e + at::row), column = mem_u16(rdram, e + at::column);
        if (!in_grid(row, column)) {
            if (!told) {
                std::printf("Areas: a section table entry at row %u, column %u lies outside the 22 x 30 grid; "
                            "such entries are skipped\n",
                            static_cast<unsigned>(row), static_cast<unsigned>(column));
                std::fflush(stdout);
                told = true;
            }
            continue;
        }
        const uint32_t cell = cell_at(row, column);
        mem_u16(rdram, cell + mem::section_table_entry::ground_id) = mem_u16(rdram, e + at::value_a);
        mem_u16(rdram, cell + mem::section_table_entry::record_id) = mem_u16(rdram, e + at::value_b);
        mem_u16(rdram, cell + mem::section_table_entry::second_id) = mem_u16(rdram, e + at::value_c);
    }
}

GAME_FUNC(ApplySectionKind) {
    const uint16_t row = static_cast<uint16_t>(abi::a0(ctx)), column = static_cast<uint16_t>(abi::a1(ctx));
    const uint32_t table = mem_u32(rdram, mem::hud_current_table);
    uint32_t e = 0;
    for (uint32_t i = 0;; i++) {
        e = entry_at(table, i);
        if (e == 0 || (mem_u16(rdram, e + at::value_a) == 0 && mem_u16(rdram, e + at::value_b) == 0)) {
            recomp::set_gpr32(ctx, reg::a0, 0);
            recomp::set_gpr32(ctx, reg::a1, 2 * i);
            crash_from(rdram, ctx, fn::ApplySectionKind);
        }
        if (mem_u16(rdram, e + at::row) == row && mem_u16(rdram, e + at::column) == column) break;
    }
    abi::call(SetClockRegion, rdram, ctx, mem_u32(rdram, mem::clock_record), mem_u8(rdram, e + at::kind + 1));
    uint16_t& kind_word = mem_u16(rdram, mem::hud_area_kind);
    uint16_t& sky = mem_u16(rdram, mem::sky_state);
    kind_word = 1;
    sky = 3;
    switch (mem_u16(rdram, e + at::kind)) {
        case 3: case 26: kind_word = 3; break;
        case 4: kind_word = 5; break;
        case 6: case 11: case 13: case 14: case 15: case 16: kind_word = 6; sky = 4; break;
        case 8: kind_word = 7; sky = 4; break;
        case 9: kind_word = 8; sky = 4; break;
        case 10: kind_word = 4; break;
        case 18: kind_word = 2; break;
        default: break;
    }
}

GAME_FUNC(FindSectionValue) {
    const uint32_t table = abi::a0(ctx);
    const uint16_t row = static_cast<uint16_t>(abi::a1(ctx)), column = static_cast<uint16_t>(abi::a2(ctx));
    const uint32_t field = abi::a3(ctx) & 0xFFFFu, area = abi::arg(rdram, ctx, 4);
    uint32_t i = 0;
    for (;; i++) {
        const uint32_t e = entry_at(table, i);
        if (e == 0 || is_end(rdram, e)) break;
        if (mem_u16(rdram, e + at::row) == row && mem_u16(rdram, e + at::column) == column) {
            abi::ret(ctx, mem_u16(rdram, e + 2 * field));
            return;
        }
    }
    StackFrame message(ctx, 256);
    call_game(rdram, ctx, sprintf, {message.base(), mem::hud_missing_section_format, i, area, row, column});
    recomp::set_gpr32(ctx, reg::a0, message.base());
    crash_from(rdram, ctx, fn::FindSectionValue);
}

GAME_FUNC(GetAreaSectionValue) {
    const uint32_t area = abi::a0(ctx) & 0xFFFFu;
    if (area > 16) {
        char text[96];
        std::snprintf(text, sizeof text, "there is no area %u (areas are 0 to 16)", static_cast<unsigned>(area));
        stop_with_text(rdram, ctx, fn::GetAreaSectionValue, text);
    }
    abi::ret(ctx, call_game(rdram, ctx, FindSectionValue,
                            {area_tables[area], abi::a1(ctx) & 0xFFFFu, abi::a2(ctx) & 0xFFFFu, 4, s16_word(area)}));
}

}  // namespace game
