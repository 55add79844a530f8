// The minimap's location rules: in a few areas the location the party is at depends on its
// side of a line, its quarter of the area or game flags. The boundary rules say when the
// party moved far enough to look for its location again; the per-area rules say whether a
// location entry is the current one.
#include "memory/prelude.h"
#include "flags/flags.h"
#include "maps/maps.h"
#include "recomp/memory.h"
#include "widgets/widget_call.h"
#include "world/world.h"
#include "memory/memory.h"

namespace game {

using namespace maps;
using recomp::load_f32;
using recomp::mem_u16;
using recomp::mem_u32;

namespace maps_rules {
namespace {

namespace mv = mem::map_view;
namespace me = mem::map_view_entry;

float rk(uint8_t* rdram, uint32_t address) { return load_f32(rdram, address); }
// Turns a scaled coordinate into a whole cell number, so that moves within one cell compare as
// equal.
uint32_t cell(float v) { return to_unsigned(v, 2147483648.0f); }

// The stored and the new coordinate fall in different cells, each scaled by its own constant.
bool cell_change_times(uint8_t* rdram, float stored, float now, uint32_t ks, uint32_t kn) {
    return cell(stored * rk(rdram, ks)) != cell(now * rk(rdram, kn));
}
// As cell_change_times, but dividing. If both constants were 100, going from 110 to 140 would stay
// in cell 1, while going from 110 to 230 would reach cell 2 and count as a change.
bool cell_change_over(uint8_t* rdram, float stored, float now, uint32_t ks, uint32_t kn) {
    return cell(stored / rk(rdram, ks)) != cell(now / rk(rdram, kn));
}

// The first entry of a flag list whose game flag is set, or 0; a list ends at a code of 0.
uint32_t first_set(uint8_t* rdram, recomp_context* ctx, uint32_t list) {
    namespace entry = mem::minimap_flag_entry;
    // List order is priority: when several flags are set, the earliest entry wins and the later
    // ones are not looked at.
    for (uint32_t e = list; mem_u32(rdram, e + entry::code) != 0; e += entry::size)
        if (abi::call(GetGameFlag, rdram, ctx, mem_u16(rdram, e + entry::flag)) != 0) return e;
    return 0;
}

// A flag-list boundary: the first set flag's entry changed since the last match.
bool flag_list_changed(uint8_t* rdram, recomp_context* ctx, uint32_t m, uint32_t list) {
    const uint32_t e = first_set(rdram, ctx, list);
    // With no flag set the remembered value is left alone, so nothing is reported until a listed
    // flag is set.
    if (e == 0 || mem_u32(rdram, e + mem::minimap_flag_entry::value) == mem_u32(rdram, m + mv::variant)) return false;
    // Remembered before reporting, so one change asks for one search; without this the search
    // would be repeated on every update.
    mem_u32(rdram, m + mv::variant) = mem_u32(rdram, e + mem::minimap_flag_entry::value);
    return true;
}

// The index arrives in a full register but is a u16, so the upper bits are dropped before it
// scales the address.
uint32_t entry(uint8_t* rdram, uint32_t m, uint32_t index) {
    return mem_u32(rdram, m + mv::data) + me::size * (index & 0xFFFFu);
}
uint16_t picture(uint8_t* rdram, uint32_t m, uint32_t index) { return mem_u16(rdram, entry(rdram, m, index) + me::picture); }
// Reads the section and the halfword after it as one word, which lets both be compared at once:
// 0x00090007 is section 9 followed by 7.
uint32_t area_word(uint8_t* rdram, uint32_t m) { return mem_u32(rdram, m + mv::section); }
// The stored position means different things to the callers: func_80049EAC runs before
// func_8004A5A8 stores the new one and so sees the previous update's, while a search started after
// that sees the new one.
float x_of(uint8_t* rdram, uint32_t m) { return load_f32(rdram, m + mv::x); }
float y_of(uint8_t* rdram, uint32_t m) { return load_f32(rdram, m + mv::y); }
float z_of(uint8_t* rdram, uint32_t m) { return load_f32(rdram, m + mv::z); }
bool flag(uint8_t* rdram, recomp_context* ctx, uint32_t id) { return abi::call(GetGameFlag, rdram, ctx, id) != 0; }

}  // namespace
}  // namespace maps_rules

using namespace maps_rules;

// Compares the stored position with the one passed in, and a result of 1 makes func_8004A5A8
// search through func_8004AF0C. It doesn't store the position itself; the caller must do that
// afterwards, or the same crossing would be reported again. Maps and sections without a case here
// give 0.
GAME_FUNC(func_80049EAC) {
    const uint32_t m = abi::a0(ctx);
    const float x = abi::arg_float_word(abi::a1(ctx)), y = abi::arg_float_word(abi::a2(ctx)),
                z = abi::arg_float_word(abi::a3(ctx));
    const float sx = x_of(rdram, m), sy = y_of(rdram, m), sz = z_of(rdram, m);
    const uint32_t table = mem_u32(rdram, m + mv::data), area = area_word(rdram, m);
    bool again = false;
    // The address of the location table tells which map is shown, and the section word then picks
    // the boundary within it.
    switch (table) {
        case mem::area4_map_table:
            // Height counts on every page here, but z only while page 8 is shown; func_8004BC54
            // likewise uses z only for entries of page 8.
            if (area == 0x00090007u)
                again = cell_change_times(rdram, sy, y, mem::minimap_area4_a_y_stored, mem::minimap_area4_a_y_now) ||
                        (mem_u16(rdram, m + mv::page) == 8 &&
                         cell_change_over(rdram, sz, z, mem::minimap_area4_a_z_stored, mem::minimap_area4_a_z_now));
            else if (area == 0x00010001u)
                again = cell_change_over(rdram, sx, x, mem::minimap_area4_b_x_stored, mem::minimap_area4_b_x_now) ||
                        cell_change_over(rdram, sz, z, mem::minimap_area4_b_z_stored, mem::minimap_area4_b_z_now);
            else if (area == 0x000F0009u)
                again = cell_change_times(rdram, sy, y, mem::minimap_area4_c_y_stored, mem::minimap_area4_c_y_now);
            break;
        case mem::area11_map_table:
            if (area == 0x00010001u)
                again = cell_change_times(rdram, sy, y, mem::minimap_area11_y_stored, mem::minimap_area11_y_now);
            break;
        case mem::area12_map_table:
            if (area == 0x000F0005u) {
                again = flag_list_changed(rdram, ctx, m, mem::flags_west);
            } else if (area == 0x0003000Bu) {
                again = cell_change_over(rdram, sx, x, mem::minimap_area12_x_stored, mem::minimap_area12_x_now) ||
                        cell_change_over(rdram, sz, z, mem::minimap_area12_z_stored, mem::minimap_area12_z_now);
            } else if (area == 0x00090009u) {
                const float line = rk(rdram, mem::minimap_area12_line_x);
                // The product is negative only when the two positions lie on opposite sides. With
                // the line at 100, going from 90 to 110 gives 10 * -10 = -100, a crossing; from
                // 110 to 120 gives 200, none. A position exactly on the line gives 0 and doesn't
                // count.
                again = (x - line) * (sx - line) < 0.0f;
            }
            break;
        case mem::everywhere_table:
            // This table's boundaries are decided by a game function, which gets the new
            // coordinates as raw float words.
            again = abi::call_at(rdram, ctx, fn::MapViewNeedsRefresh, {m, abi::float_bits(x), abi::float_bits(y), abi::float_bits(z)}) != 0;
            break;
        case mem::area6_map_table:
            if (area == 0x000B0003u) again = flag_list_changed(rdram, ctx, m, mem::flags_tower);
            break;
        default: break;
    }
    abi::ret(ctx, again ? 1 : 0);
}

// Below the lower height, z chooses between pictures 43 and 42, and the entry must also belong to
// page 8. From that height up, y alone chooses between 55 and 56, whatever the entry's page.
GAME_FUNC(func_8004BC54) {
    const uint32_t m = abi::a0(ctx), i = abi::a1(ctx);
    const float y = y_of(rdram, m);
    bool current;
    if (y < rk(rdram, mem::minimap_area4_lower_y))
        current = picture(rdram, m, i) == (z_of(rdram, m) <= rk(rdram, mem::minimap_area4_lower_z) ? 43 : 42) &&
                  mem_u16(rdram, entry(rdram, m, i) + me::page) == 8;
    else
        current = picture(rdram, m, i) == (y < rk(rdram, mem::minimap_area4_middle_y) ? 55 : 56);
    abi::ret(ctx, current ? 1 : 0);
}

GAME_FUNC(func_8004BB54) {
    const uint32_t m = abi::a0(ctx), i = abi::a1(ctx);
    const float q = rk(rdram, mem::minimap_area12_quarter);
    // One constant splits both axes, and the quarter is built as two bits: x at or past it adds 1,
    // z adds 2. A party past it in x only wants picture 129, past it in both 131.
    const uint32_t want = 128 + (x_of(rdram, m) >= q ? 1 : 0) + (z_of(rdram, m) >= q ? 2 : 0);
    abi::ret(ctx, picture(rdram, m, i) == want ? 1 : 0);
}

// An entry is current when its picture equals the code of the first set flag in the list, so the
// codes double as picture numbers. With no flag set, no entry matches.
GAME_FUNC(func_8004BE74) {
    const uint32_t m = abi::a0(ctx), i = abi::a1(ctx);
    const uint32_t e = first_set(rdram, ctx, mem::flags_west);
    if (e == 0 || mem_u32(rdram, e + mem::minimap_flag_entry::code) != picture(rdram, m, i)) return abi::ret(ctx, 0);
    // Stored only on a match, this is the value flag_list_changed compares with, so the boundary
    // stays quiet until another entry of the list comes first.
    mem_u32(rdram, m + mv::variant) = mem_u32(rdram, e + mem::minimap_flag_entry::value);
    abi::ret(ctx, 1);
}

GAME_FUNC(func_8004BADC) {
    const uint32_t m = abi::a0(ctx), i = abi::a1(ctx);
    abi::ret(ctx, picture(rdram, m, i) == (x_of(rdram, m) >= rk(rdram, mem::minimap_area12_split_x) ? 91 : 90) ? 1 : 0);
}

GAME_FUNC(func_8004BDC8) {
    const uint32_t m = abi::a0(ctx), i = abi::a1(ctx);
    const float y = y_of(rdram, m);
    // Three height bands, tested from the bottom up, so the low bound must be under the high one
    // for 167 to be reachable. A height equal to a bound belongs to the band above it.
    const uint32_t want = y < rk(rdram, mem::minimap_area11_low_y)    ? 162
                          : y < rk(rdram, mem::minimap_area11_high_y) ? 167
                                                                      : 170;
    abi::ret(ctx, picture(rdram, m, i) == want ? 1 : 0);
}

// Compares the entry's section itself, a check that func_8004AF0C leaves out for everywhere_table.
// Game flags can replace that comparison with a fixed picture.
GAME_FUNC(func_8004BFAC) {
    const uint32_t m = abi::a0(ctx), i = abi::a1(ctx);
    const uint32_t e = entry(rdram, m, i);
    const uint16_t area = mem_u16(rdram, m + mv::section), sub = mem_u16(rdram, m + mv::section_column);
    const uint16_t pic = mem_u16(rdram, e + me::picture);
    const bool same_place = mem_u16(rdram, e + me::section) == area && mem_u16(rdram, e + me::section_column) == sub;
    // Each rule: flags in order with the picture each one shows; none set, the default.
    struct Step {
        uint16_t flag, picture;
    };
    // The first set flag settles the answer, even when its picture is not this entry's. In section
    // 2, column 2, with 4292 and 4294 both set, only picture 194 is current and 195 is refused.
    // The entry's own section counts only when none of the flags is set.
    auto by_flags = [&](std::initializer_list<Step> steps) {
        for (const Step& s : steps)
            if (flag(rdram, ctx, s.flag)) return pic == s.picture;
        return same_place;
    };
    // Sections and columns without a rule below keep this plain comparison.
    bool current = same_place;
    switch (area) {
        case 1:
            if (sub == 2) current = by_flags({{4293, 193}});
            if (sub == 3) current = by_flags({{4293, 196}});
            break;
        case 2:
            if (sub == 2) current = by_flags({{4292, 194}, {4294, 195}});
            if (sub == 3) current = by_flags({{4294, 197}});
            break;
        case 5:
            // Flag 4291 overrides the column altogether. Without it, column 2 wants 200 and column
            // 1 wants 198 or 199 by the side of the x line; in any other column no entry is
            // current, not even one filed under the same place.
            if (flag(rdram, ctx, 4291))
                current = pic == 201;
            else if (sub == 2)
                current = pic == 200;
            else if (sub == 1)
                current = pic == (x_of(rdram, m) < rk(rdram, mem::minimap_everywhere_split_x) ? 198 : 199);
            else
                current = false;
            break;
        case 7:
            // Order matters in column 1: while 4286 is set it shows 204, even if 4287 is set too.
            // Column 2 looks at 4287 alone.
            if (sub == 1) current = by_flags({{4286, 204}, {4287, 205}});
            if (sub == 2) current = by_flags({{4287, 205}});
            if (sub == 3) current = by_flags({{4288, 208}, {4289, 212}});
            break;
        case 8:
            if (sub == 3) current = by_flags({{4290, 211}});
            break;
        default: break;
    }
    abi::ret(ctx, current ? 1 : 0);
}

}  // namespace game
