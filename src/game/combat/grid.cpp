// The combat grid: its set-up from the arena, cell distances, the square footprint of a
// combatant (off the grid, blocked, free; marked and unmarked), height rises between cells,
// the rebuilds after a search, steps and directions, and DivideRoundClamp.
//
// Cells are read and written only where the tests above place them on the grid, so any
// coordinates and footprint sizes stay inside the grid's bytes.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "libs/math/math.h"
#include "recomp/fatal.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

// Works the answer out in place while GridAreaOffGrid runs as built and calls it once it has been
// replaced; the result register is set either way.
uint32_t combat::area_off_grid(uint8_t* rdram, recomp_context* ctx, uint32_t grid, uint32_t x, uint32_t y, uint32_t size) {
    if (!unpatched({GridAreaOffGrid})) return abi::call(GridAreaOffGrid, rdram, ctx, grid, x, y, size);
    const uint32_t off = area_off_grid_answer(rdram, grid, x, y, size);
    abi::ret(ctx, off);
    return off;
}

namespace {

// Sets or clears the blocked bit on the square, when it lies on the grid.
void mark(uint8_t* rdram, recomp_context* ctx, bool blocked) {
    const uint32_t grid = abi::a0(ctx), x = abi::a1(ctx), y = abi::a2(ctx), size = abi::a3(ctx) & 0xFFu;
    if (area_off_grid(rdram, ctx, grid, x, y, size) != 0) return;
    const uint32_t x0 = static_cast<uint32_t>(s8(x)), y0 = static_cast<uint32_t>(s8(y));
    for (uint32_t r = y0; r < y0 + size; r++)
        for (uint32_t c = x0; c < x0 + size; c++) {
            // Only the blocked bit changes; the same byte carries the cell's height, which
            // GridHeightRise reads with 0x7F.
            uint8_t& cell = mem_u8(rdram, terrain_at(grid, c, r));
            cell = static_cast<uint8_t>(blocked ? cell | cell_blocked : cell & ~cell_blocked);
        }
}

}  // namespace

namespace combat {
// Whether marking the square would change no byte: it lies off the grid, or every one of its
// cells has the blocked bit already. Reads the cells as the marking walks them.
bool grid_area_marked(uint8_t* rdram, recomp_context* ctx, uint32_t grid, uint32_t x, uint32_t y, uint32_t size) {
    // Masked as mark does it, so both walk the same square. A size of 0 that passes the grid test
    // has no cells and answers true.
    size &= 0xFFu;
    if (area_off_grid(rdram, ctx, grid, x, y, size) != 0) return true;
    const uint32_t x0 = static_cast<uint32_t>(s8(x)), y0 = static_cast<uint32_t>(s8(y));
    for (uint32_t r = y0; r < y0 + size; r++)
        for (uint32_t c = x0; c < x0 + size; c++)
            if ((mem_u8(rdram, terrain_at(grid, c, r)) & cell_blocked) == 0) return false;
    return true;
}
}  // namespace combat

namespace {

// GridHeightRise with the caller's five arguments, compared (signed) with `limit`.
void rise_below(uint8_t* rdram, recomp_context* ctx, int32_t limit) {
    int32_t rise;
    if (unpatched({GridHeightRise, GridAreaOffGrid}))
        rise = height_rise(rdram, abi::a0(ctx), abi::a1(ctx) & 0xFFu, abi::a2(ctx) & 0xFFu, abi::a3(ctx) & 0xFFu,
                           abi::arg(rdram, ctx, 4) & 0xFFu);
    else
        rise = static_cast<int32_t>(call_game(rdram, ctx, GridHeightRise,
                                              {abi::a0(ctx), abi::a1(ctx), abi::a2(ctx), abi::a3(ctx), abi::arg(rdram, ctx, 4)}));
    // The comparison is signed, so any drop passes, while the 127 of a cell off the grid fails
    // limits 2 and 3 alike.
    abi::ret(ctx, rise < limit ? 1 : 0);
}

int32_t toward(int32_t from, int32_t to) { return from < to ? from + 1 : from > to ? from - 1 : from; }

}  // namespace

GAME_FUNC(GridSquaredDistance) {
    const int32_t dx = static_cast<int32_t>(abi::a0(ctx) & 0xFFu) - static_cast<int32_t>(abi::a2(ctx) & 0xFFu);
    const int32_t dy = static_cast<int32_t>(abi::a1(ctx) & 0xFFu) - static_cast<int32_t>(abi::a3(ctx) & 0xFFu);
    // The sum is cut to 16 bits: offsets up to 127 give at most 32258 and fit, but 255 and 255
    // give 130050, which comes back as 64514.
    abi::ret(ctx, static_cast<uint32_t>(dx * dx + dy * dy) & 0xFFFFu);
}

// GridDistance's answer with GridSquaredDistance worked out in place (f0 and f12 left as
// sqrtf leaves them).
uint32_t combat::grid_distance_answer(uint8_t* rdram, recomp_context* ctx, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
    const int32_t dx = static_cast<int32_t>(x1 & 0xFFu) - static_cast<int32_t>(x2 & 0xFFu);
    const int32_t dy = static_cast<int32_t>(y1 & 0xFFu) - static_cast<int32_t>(y2 & 0xFFu);
    const uint32_t squared = static_cast<uint32_t>(dx * dx + dy * dy) & 0xFFFFu;
    const float root = call_sqrtf(rdram, ctx, static_cast<float>(squared));
    // The fraction is dropped: (1, 1) to (3, 3) gives 8, a root of about 2.83 and a distance of 2.
    // The 16-bit cut above must stay the same as in GridSquaredDistance, or the two paths of
    // GridDistance would differ.
    return to_unsigned(root, recomp::load_f32(rdram, mem::distance_threshold)) & 0xFFFFu;
}

GAME_FUNC(GridDistance) {
    if (unpatched({GridSquaredDistance})) {
        abi::ret(ctx, grid_distance_answer(rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx), abi::a3(ctx)));
        return;
    }
    const uint32_t squared = abi::call(GridSquaredDistance, rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx),
                                       abi::a3(ctx));
    const float root = call_sqrtf(rdram, ctx, static_cast<float>(squared));
    abi::ret(ctx, to_unsigned(root, recomp::load_f32(rdram, mem::distance_threshold)) & 0xFFFFu);
}

// A zero divisor traps as the console's division does; the game's one caller divides by 5.
GAME_FUNC(DivideRoundClamp) {
    // A low or high of 0 means no bound. With n 12, d 5 and rounding up, 12 / 5 is 2 with 2 left
    // over, which gives 3.
    const uint32_t n = abi::a0(ctx) & 0xFFu, d = abi::a1(ctx) & 0xFFu, round_up = abi::a2(ctx);
    const uint32_t low = abi::a3(ctx) & 0xFFu, high = abi::arg(rdram, ctx, 4) & 0xFFu;
    if (d == 0) recomp::do_break(fn::DivideRoundClamp);
    uint32_t q = n / d;
    if (round_up != 0 && n % d != 0) q = (q + 1) & 0xFFu;
    // High is applied last and so wins over low: low 8 with high 5 gives 5.
    if (low != 0 && q < low) q = low;
    if (high != 0 && high < q) q = high;
    abi::ret(ctx, q);
}

GAME_FUNC(InitCombatGrid) {
    const uint32_t grid = abi::a0(ctx), arena = abi::a1(ctx) & 0xFFu;
    const uint32_t width = abi::call(ArenaWidth, rdram, ctx, arena) & 0xFFu;
    const uint32_t height = abi::call(ArenaHeight, rdram, ctx, arena) & 0xFFu;
    mem_u8(rdram, grid + mem::combat_grid::width) = static_cast<uint8_t>(width);
    mem_u8(rdram, grid + mem::combat_grid::height) = static_cast<uint8_t>(height);
    mem_u16(rdram, grid + mem::combat_grid::area) = static_cast<uint16_t>(width * height);
    mem_u8(rdram, grid + mem::combat_grid::half_height) = static_cast<uint8_t>(height >> 1);
    mem_u8(rdram, grid + mem::combat_grid::half_width) = static_cast<uint8_t>(width >> 1);
    // An arena of 12 by 16 gives the root of 400 and so a diagonal of 20.
    const float diagonal = call_sqrtf(rdram, ctx, static_cast<float>(width * width + height * height));
    mem_u8(rdram, grid + mem::combat_grid::diagonal) =
        static_cast<uint8_t>(to_unsigned(diagonal, recomp::load_f32(rdram, mem::diagonal_threshold)));
    // One constant is both row length and row count, so both maps are cleared as full squares
    // whatever the arena's size. The heights are built afterwards, or the clearing would wipe
    // them.
    for (uint32_t i = 0; i < mem::combat_grid::stride; i++) {
        abi::call(memset, rdram, ctx, grid + i * mem::combat_grid::stride, 0, mem::combat_grid::stride);
        abi::call(memset, rdram, ctx, grid + mem::combat_grid::visited + i * mem::combat_grid::stride, 0, mem::combat_grid::stride);
    }
    forget_terrain_copy();
    abi::call(BuildArenaHeights, rdram, ctx, arena, grid, width, height);
}

GAME_FUNC(GridLastColumn) { abi::ret(ctx, (grid_w(rdram, abi::a0(ctx)) - 1) & 0xFFu); }
GAME_FUNC(GridLastRow) { abi::ret(ctx, (grid_h(rdram, abi::a0(ctx)) - 1) & 0xFFu); }
GAME_FUNC(GridDiagonal) { abi::ret(ctx, mem_u8(rdram, abi::a0(ctx) + mem::combat_grid::diagonal)); }

GAME_FUNC(GridHeightRise) {
    const uint32_t grid = abi::a0(ctx), x1 = abi::a1(ctx) & 0xFFu, y1 = abi::a2(ctx) & 0xFFu;
    const uint32_t x2 = abi::a3(ctx) & 0xFFu, y2 = abi::arg(rdram, ctx, 4) & 0xFFu;
    // Off the grid the answer is 127, the most two heights of 0..127 can differ by, so such a step
    // reads as a wall.
    if (area_off_grid(rdram, ctx, grid, x1, y1, 1) != 0 || area_off_grid(rdram, ctx, grid, x2, y2, 1) != 0) {
        abi::ret(ctx, 127);
        return;
    }
    const int32_t far = mem_u8(rdram, terrain_at(grid, x2, y2)) & 0x7F, near = mem_u8(rdram, terrain_at(grid, x1, y1)) & 0x7F;
    // From height 2 to height 5 the rise is 3, the other way it is -3, returned as a signed word.
    abi::ret(ctx, static_cast<uint32_t>(far - near));
}

GAME_FUNC(GridRiseBelow2) { rise_below(rdram, ctx, 2); }

uint32_t combat::rise_below2(uint8_t* rdram, recomp_context* ctx, uint32_t grid, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
    // The short way holds only while all three routines run as built, since GridRiseBelow2 rests
    // on the other two; a replacement of any of them must still take effect.
    if (!unpatched({GridRiseBelow2, GridHeightRise, GridAreaOffGrid}))
        return call_game(rdram, ctx, GridRiseBelow2, {grid, x1 & 0xFFu, y1 & 0xFFu, x2 & 0xFFu, y2 & 0xFFu});
    const uint32_t below = height_rise(rdram, grid, x1 & 0xFFu, y1 & 0xFFu, x2 & 0xFFu, y2 & 0xFFu) < 2 ? 1 : 0;
    abi::ret(ctx, below);
    return below;
}
GAME_FUNC(GridRiseBelow3) { rise_below(rdram, ctx, 3); }

GAME_FUNC(GridAreaOffGrid) { abi::ret(ctx, area_off_grid_answer(rdram, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx), abi::a3(ctx))); }

// Cells off the grid are passed over; a coordinate past 255 is off the grid too.
GAME_FUNC(GridAreaHasBlocked) {
    const uint32_t grid = abi::a0(ctx), x = abi::a1(ctx) & 0xFFu, y = abi::a2(ctx) & 0xFFu, size = abi::a3(ctx) & 0xFFu;
    for (uint32_t r = y; r < y + size && r <= 0xFFu; r++)
        for (uint32_t c = x; c < x + size && c <= 0xFFu; c++) {
            // Each cell is asked about by itself, so a square partly off the grid still reports
            // the blocked cells it has on it. Coordinates of 128 and above read as negative in
            // this test and are skipped.
            if (area_off_grid(rdram, ctx, grid, c, r, 1) != 0) continue;
            if ((mem_u8(rdram, terrain_at(grid, c, r)) & cell_blocked) != 0) {
                abi::ret(ctx, 1);
                return;
            }
        }
    abi::ret(ctx, 0);
}

GAME_FUNC(GridAreaIsFree) {
    const uint32_t grid = abi::a0(ctx), x = abi::a1(ctx), y = abi::a2(ctx), size = abi::a3(ctx) & 0xFFu;
    // Must come first: GridAreaHasBlocked passes over cells off the grid and would answer 0, not
    // blocked, for a square wholly outside.
    if (area_off_grid(rdram, ctx, grid, x, y, size) != 0) {
        abi::ret(ctx, 0);
        return;
    }
    abi::ret(ctx, abi::call(GridAreaHasBlocked, rdram, ctx, grid, x & 0xFFu, y & 0xFFu, size) != 0 ? 0 : 1);
}

GAME_FUNC(GridMarkArea) { mark(rdram, ctx, true); }
// Marks are not counted: where two marked squares overlap, unmarking one also frees the shared
// cells.
GAME_FUNC(GridUnmarkArea) { mark(rdram, ctx, false); }

GAME_FUNC(GridRebuildTerrain) {
    // Takes the size stored in the grid, so InitCombatGrid must have run; the arena comes from the
    // current encounter's battleground byte.
    const uint32_t grid = abi::a0(ctx);
    const uint32_t arena = mem_u8(rdram, mem_u32(rdram, record_of(rdram) + mem::combat_state::encounter) + mem::fight_setup_record::battleground);
    abi::call(BuildArenaHeights, rdram, ctx, arena, grid, grid_w(rdram, grid), grid_h(rdram, grid));
}

GAME_FUNC(GridRebuildOccupancy) {
    const uint32_t grid = abi::a0(ctx);
    // The terrain is built first and the fighters are marked on top of it; in the other order the
    // rebuild could write over their marks.
    abi::call(GridRebuildTerrain, rdram, ctx, grid);
    const uint32_t record = record_of(rdram);
    for (uint32_t i = 0; i < mem_u8(rdram, record + mem::combat_state::slot_count); i++) {
        const uint32_t c = mem_u32(rdram, record + mem::combat_state::combatants + 4 * i);
        // An excluded opening enemy leaves its slot empty: nobody stands there.
        if (c == 0) continue;
        if (abi::call(IsDead, rdram, ctx, mem_u32(rdram, c + mem::combatant::character)) != 0) continue;
        if (abi::call(CombatantFlagBit6, rdram, ctx, c) != 0) continue;
        const uint32_t x = abi::call(Vec2RoundX, rdram, ctx, c), y = abi::call(Vec2RoundY, rdram, ctx, c);
        // A fighter whose square reaches off the grid is left out whole, since GridMarkArea marks
        // all of it or nothing.
        abi::call(GridMarkArea, rdram, ctx, grid, static_cast<uint32_t>(s8(x)), static_cast<uint32_t>(s8(y)),
                  mem_u8(rdram, c + mem::combatant::footprint));
    }
}

GAME_FUNC(GridStepInDirection) {
    const uint32_t direction = abi::a1(ctx) & 0xFFu, x = abi::a2(ctx), y = abi::a3(ctx);
    // x and y are addresses of single bytes that are changed in place. A step of -1 is 255 in a
    // byte: 5 + 255 wraps to 4, and from 0 it gives 255, which the grid test reads as -1 and
    // rejects.
    mem_u8(rdram, x) = static_cast<uint8_t>(mem_u8(rdram, x) + mem_u8(rdram, mem::step_x + direction));
    mem_u8(rdram, y) = static_cast<uint8_t>(mem_u8(rdram, y) + mem_u8(rdram, mem::step_y + direction));
}

GAME_FUNC(GridDirection) {
    const uint32_t x1 = abi::a1(ctx) & 0xFFu, y1 = abi::a2(ctx) & 0xFFu;
    const uint32_t x2 = abi::a3(ctx) & 0xFFu, y2 = abi::arg(rdram, ctx, 4) & 0xFFu;
    // Same numbering as the step tables in facing.cpp, but equal cells give 0 here, where
    // direction_of_signs gives -1, so a caller that must tell them apart compares the cells first.
    uint32_t d;
    if (x1 < x2)
        d = y1 < y2 ? 3 : y1 > y2 ? 1 : 2;
    else if (x1 > x2)
        d = y1 < y2 ? 5 : y1 > y2 ? 7 : 6;
    else
        d = y1 < y2 ? 4 : 0;
    abi::ret(ctx, d);
}

GAME_FUNC(GridStepToward) {
    const uint32_t x = abi::a1(ctx), y = abi::a2(ctx);
    const int32_t tx = static_cast<int32_t>(abi::a3(ctx) & 0xFFu), ty = static_cast<int32_t>(abi::arg(rdram, ctx, 4) & 0xFFu);
    // Each axis moves by at most one, so the path runs diagonally until one axis is level: from
    // (2, 2) to (5, 3) it goes (3, 3), (4, 3), (5, 3). Blocked cells and heights are not asked
    // about.
    mem_u8(rdram, x) = static_cast<uint8_t>(toward(mem_u8(rdram, x), tx));
    mem_u8(rdram, y) = static_cast<uint8_t>(toward(mem_u8(rdram, y), ty));
    abi::ret(ctx, mem_u8(rdram, y));
}

}  // namespace game
