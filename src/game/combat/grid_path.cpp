// The path finder: a greedy walk from cell to neighbouring cell, always to the free, unvisited
// neighbour nearest the target that climbs less than 3, never backing out of a dead end; then
// detours are cut where a cell neighbours a later one, and straight runs are reduced to their
// last cell. Paths are pairs {u8 x, u8 y} after the start; the walk takes at most the grid's
// diagonal of steps, so a buffer of that many pairs always suffices.
#include "memory/prelude.h"
#include "combat/local.h"
#include "util/util.h"

namespace game {

using namespace combat;

namespace {

constexpr uint32_t no_score = 0xFFFF;

struct Cell {
    uint32_t x, y;
    bool operator==(const Cell&) const = default;
};

Cell pair_at(uint8_t* rdram, uint32_t path, int32_t i) {
    const uint32_t at = path + 2 * static_cast<uint32_t>(i);
    return {mem_u8(rdram, at), mem_u8(rdram, at + 1)};
}

// Moves pairs from..count-1 down to index to (to <= from); gives the new count.
int32_t drop_pairs(uint8_t* rdram, uint32_t path, int32_t to, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; i++) {
        const Cell c = pair_at(rdram, path, i);
        const uint32_t at = path + 2 * static_cast<uint32_t>(to + i - from);
        mem_u8(rdram, at) = static_cast<uint8_t>(c.x);
        mem_u8(rdram, at + 1) = static_cast<uint8_t>(c.y);
    }
    return count - (from - to);
}

// `c` moved one step in `direction`, through the grid's step routine on a pair of bytes in
// the frame.
Cell stepped(uint8_t* rdram, recomp_context* ctx, uint32_t grid, uint32_t bytes, Cell c, uint32_t direction) {
    mem_u8(rdram, bytes) = static_cast<uint8_t>(c.x);
    mem_u8(rdram, bytes + 1) = static_cast<uint8_t>(c.y);
    abi::call(GridStepInDirection, rdram, ctx, grid, direction, bytes, bytes + 1);
    return {mem_u8(rdram, bytes), mem_u8(rdram, bytes + 1)};
}

uint32_t direction_of(uint8_t* rdram, recomp_context* ctx, uint32_t grid, Cell a, Cell b) {
    return call_game(rdram, ctx, GridDirection, {grid, a.x, a.y, b.x, b.y});
}

// The path arguments shared by ShortcutPath and SimplifyPath.
struct PathArgs {
    uint32_t grid;
    Cell start;
    int32_t count;
    uint32_t path;
};
PathArgs path_args(uint8_t* rdram, recomp_context* ctx) {
    return {abi::a0(ctx), {abi::a1(ctx) & 0xFFu, abi::a2(ctx) & 0xFFu}, static_cast<int16_t>(abi::a3(ctx)),
            abi::arg(rdram, ctx, 4)};
}

}  // namespace

GAME_FUNC(FindGridPath) {
    const uint32_t grid = abi::a0(ctx), sx = abi::a1(ctx), sy = abi::a2(ctx);
    const Cell target{abi::a3(ctx) & 0xFFu, abi::arg(rdram, ctx, 4) & 0xFFu};
    const uint32_t size = abi::arg(rdram, ctx, 5) & 0xFFu, path = abi::arg(rdram, ctx, 6);
    StackFrame locals(ctx, 0x30);
    const uint32_t current = locals.base() + 0x10, entries = current + 8;

    const uint32_t width = grid_w(rdram, grid), height = grid_h(rdram, grid);
    for (uint32_t i = 0; i < width; i++) abi::call(memset, rdram, ctx, visited_at(grid, i, 0), 0, height);
    abi::call(GridUnmarkArea, rdram, ctx, grid, sx, sy, size);
    abi::call(GridUnmarkArea, rdram, ctx, grid, static_cast<uint32_t>(s8(target.x)), static_cast<uint32_t>(s8(target.y)),
              size);

    mem_u8(rdram, current) = static_cast<uint8_t>(sx);
    mem_u8(rdram, current + 1) = static_cast<uint8_t>(sy);
    const int32_t diagonal = mem_u8(rdram, grid + mem::combat_grid::diagonal);
    int32_t steps = 0;
    for (;;) {
        const Cell at{mem_u8(rdram, current), mem_u8(rdram, current + 1)};
        if (at == target || steps >= diagonal) break;
        if (call_game(rdram, ctx, GatherPathSteps, {grid, at.x, at.y, target.x, target.y, entries, size}) != 0) {
            steps = diagonal;  // a dead end is never backed out of
            continue;
        }
        const uint32_t k = abi::call(PickBestPathStep, rdram, ctx, grid, entries) & 0xFFu;
        abi::call(GridStepInDirection, rdram, ctx, grid, mem_u8(rdram, entries + 4 * k + 3), current, current + 1);
        const Cell next{mem_u8(rdram, current), mem_u8(rdram, current + 1)};
        mem_u8(rdram, path + 2 * static_cast<uint32_t>(steps)) = static_cast<uint8_t>(next.x);
        mem_u8(rdram, path + 2 * static_cast<uint32_t>(steps) + 1) = static_cast<uint8_t>(next.y);
        steps = static_cast<int16_t>(steps + 1);
        if (on_grid(rdram, grid, s8(next.x), s8(next.y))) mem_u8(rdram, visited_at(grid, next.x, next.y)) = 1;
    }
    abi::call(GridRebuildOccupancy, rdram, ctx, grid);

    uint32_t result;
    if (steps == diagonal)
        result = static_cast<uint32_t>(diagonal);
    else if (steps == 0)
        result = 0;
    else
        result = call_game(rdram, ctx, SimplifyPath, {grid, sx, sy, static_cast<uint32_t>(steps), path});
    abi::ret(ctx, result);
}

// A neighbour qualifies when its footprint is free, it was not entered yet and the step
// climbs less than 3. A neighbour off the grid never climbs less than 3, so its visited mark
// is not read.
GAME_FUNC(GatherPathSteps) {
    const uint32_t grid = abi::a0(ctx);
    const Cell at{abi::a1(ctx) & 0xFFu, abi::a2(ctx) & 0xFFu};
    const uint32_t tx = abi::a3(ctx) & 0xFFu, ty = abi::arg(rdram, ctx, 4) & 0xFFu;
    const uint32_t entries = abi::arg(rdram, ctx, 5), size = abi::arg(rdram, ctx, 6) & 0xFFu;
    StackFrame locals(ctx, 0x18);
    const uint32_t bytes = locals.base() + 0x10;
    uint32_t none = 1;
    for (uint32_t d = 0; d < 8; d++) {
        const Cell n = stepped(rdram, ctx, grid, bytes, at, d);
        const uint32_t entry = entries + 4 * d;
        mem_u16(rdram, entry) = no_score;
        if (abi::call(GridAreaIsFree, rdram, ctx, grid, static_cast<uint32_t>(s8(n.x)), static_cast<uint32_t>(s8(n.y)),
                      size) == 0)
            continue;
        if (!on_grid(rdram, grid, s8(n.x), s8(n.y)) || mem_u8(rdram, visited_at(grid, n.x, n.y)) != 0) continue;
        if (call_game(rdram, ctx, GridRiseBelow3, {grid, at.x, at.y, n.x, n.y}) == 0) continue;
        mem_u16(rdram, entry) = static_cast<uint16_t>(abi::call(GridSquaredDistance, rdram, ctx, n.x, n.y, tx, ty));
        mem_u16(rdram, entry + 2) = static_cast<uint16_t>(d);
        none = 0;
    }
    abi::ret(ctx, none);
}

// The first of the lowest scores.
GAME_FUNC(PickBestPathStep) {
    const uint32_t entries = abi::a1(ctx);
    uint32_t best = 0;
    for (uint32_t i = 1; i < 8; i++)
        if (mem_u16(rdram, entries + 4 * i) < mem_u16(rdram, entries + 4 * best)) best = i;
    abi::ret(ctx, best);
}

// From each anchor (the start, then each kept pair), the lowest direction whose neighbour
// occurs later in the path cuts the path to that neighbour's latest occurrence.
GAME_FUNC(ShortcutPath) {
    PathArgs p = path_args(rdram, ctx);
    StackFrame locals(ctx, 0x18);
    const uint32_t bytes = locals.base() + 0x10;
    Cell anchor = p.start;
    for (int32_t k = 0; k < p.count - 1; k++) {
        bool cut = false;
        for (uint32_t d = 0; d < 8 && !cut; d++) {
            const Cell m = stepped(rdram, ctx, p.grid, bytes, anchor, d);
            for (int32_t i = p.count - 1; i > k; i--) {
                if (pair_at(rdram, p.path, i) == m) {
                    p.count = drop_pairs(rdram, p.path, k, i, p.count);
                    cut = true;
                    break;
                }
            }
        }
        anchor = pair_at(rdram, p.path, k);
    }
    abi::ret(ctx, static_cast<uint32_t>(static_cast<int16_t>(p.count)));
}

// Each straight run from the anchor keeps only its last cell; the target always stays.
GAME_FUNC(SimplifyPath) {
    PathArgs p = path_args(rdram, ctx);
    p.count = static_cast<int16_t>(call_game(rdram, ctx, ShortcutPath, {p.grid, p.start.x, p.start.y,
                                                                        static_cast<uint32_t>(p.count), p.path}));
    if (p.count >= 2) {
        Cell anchor = p.start;
        int32_t k = 0;
        do {
            const uint32_t dir = direction_of(rdram, ctx, p.grid, anchor, pair_at(rdram, p.path, k));
            int32_t j = k;
            while (j < p.count - 1 &&
                   direction_of(rdram, ctx, p.grid, pair_at(rdram, p.path, j), pair_at(rdram, p.path, j + 1)) == dir)
                j++;
            p.count = drop_pairs(rdram, p.path, k, j, p.count);
            anchor = pair_at(rdram, p.path, k);
            k++;
        } while (k < p.count - 1);
    }
    abi::ret(ctx, static_cast<uint32_t>(static_cast<int16_t>(p.count)));
}

}  // namespace game
