// The arena: its size from the world's terrain record, and the ground of every grid cell by
// a vertical ray cast against the world's collision (twice the hit height in the cell's byte,
// 0x80 where the ray finds no ground).
//
// The ground under a fight does not change while it lasts, yet the path finder rebuilds the
// terrain layer after every search: 10,000 casts for a full arena. So the heights cast for a
// grid are kept, and a later build of the same grid with the same size, terrain record,
// collision owner and cast offset puts them back instead of casting again. A copy counts only
// while the grid's spare byte holds the copy's mark, so a record cleared for a new fight (or
// any other grid) casts afresh, and InitCombatGrid drops the copy before it builds.
#include <array>
#include <cstring>

#include "memory/prelude.h"
#include "combat/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

constexpr float ray_top = 100.0f, ray_bottom = -100.0f;

struct TerrainCopy {
    uint32_t grid = 0, width = 0, height = 0, terrain = 0, offset = 0;
    std::array<uint32_t, mem::terrain::collision_size / 4> owner{};
    uint8_t mark = 0;  // 0: no copy
    std::array<uint8_t, mem::combat_grid::stride * mem::combat_grid::stride> bytes{};
};
TerrainCopy g_copy;
uint8_t g_last_mark = 0;

// What the casts of a grid depend on, besides the collision owner's triangles.
struct Key {
    uint32_t grid, width, height, terrain, offset;
    std::array<uint32_t, mem::terrain::collision_size / 4> owner;
};
Key key_of(uint8_t* rdram, uint32_t grid, uint32_t width, uint32_t height) {
    Key k{grid, width, height, mem_u32(rdram, mem::terrain_record), mem_u32(rdram, mem::arena_cast_offset), {}};
    for (uint32_t i = 0; i < k.owner.size(); i++) k.owner[i] = mem_u32(rdram, k.terrain + mem::terrain::collision + 4 * i);
    return k;
}

bool copy_fits(uint8_t* rdram, const Key& k) {
    return g_copy.mark != 0 && mem_u8(rdram, k.grid + mem::combat_grid::spare) == g_copy.mark && g_copy.grid == k.grid &&
           g_copy.width == k.width && g_copy.height == k.height && g_copy.terrain == k.terrain &&
           g_copy.offset == k.offset && g_copy.owner == k.owner;
}

void keep_copy(uint8_t* rdram, const Key& k) {
    g_last_mark = static_cast<uint8_t>(g_last_mark == 0xFF ? 1 : g_last_mark + 1);
    g_copy.grid = k.grid, g_copy.width = k.width, g_copy.height = k.height;
    g_copy.terrain = k.terrain, g_copy.offset = k.offset, g_copy.owner = k.owner;
    g_copy.mark = g_last_mark;
    for (uint32_t x = 0; x < k.width; x++)
        for (uint32_t y = 0; y < k.height; y++) g_copy.bytes[x * mem::combat_grid::stride + y] = mem_u8(rdram, terrain_at(k.grid, x, y));
    mem_u8(rdram, k.grid + mem::combat_grid::spare) = g_copy.mark;
}

void put_copy_back(uint8_t* rdram, const Key& k) {
    for (uint32_t x = 0; x < k.width; x++)
        for (uint32_t y = 0; y < k.height; y++) mem_u8(rdram, terrain_at(k.grid, x, y)) = g_copy.bytes[x * mem::combat_grid::stride + y];
}

// round(factor * count), half away from zero with the function's two doubles.
uint32_t arena_side(uint8_t* rdram, uint32_t factor_at, uint32_t count_at, uint32_t doubles) {
    const uint32_t t = mem_u32(rdram, mem::terrain_record);
    const float p = recomp::load_f32(rdram, t + factor_at) * static_cast<float>(recomp::mem_s16(rdram, t + count_at));
    return round_half_away(rdram, p, doubles);
}

}  // namespace

namespace combat {
void forget_terrain_copy() { g_copy.mark = 0; }
}  // namespace combat

GAME_FUNC(ArenaWidth) { abi::ret(ctx, arena_side(rdram, mem::terrain::width_factor, mem::terrain::columns, mem::arena_round_width)); }

GAME_FUNC(ArenaHeight) { abi::ret(ctx, arena_side(rdram, mem::terrain::height_factor, mem::terrain::rows, mem::arena_round_height)); }

GAME_FUNC(BuildArenaHeights) {
    const uint32_t grid = abi::a1(ctx), width = abi::a2(ctx) & 0xFFu, height = abi::a3(ctx) & 0xFFu;
    if (width == 0 || height == 0) return;
    const Key key = key_of(rdram, grid, width, height);
    if (copy_fits(rdram, key)) {
        put_copy_back(rdram, key);
        return;
    }

    const uint32_t owner = key.terrain + mem::terrain::collision;
    const float f = recomp::load_f32(rdram, mem::arena_cast_offset);
    const float threshold = recomp::load_f32(rdram, mem::arena_height_threshold);
    StackFrame locals(ctx, 0x40);
    const uint32_t from = locals.base(), to = from + 0x10, up = to + 0x10, hit = up + 0x10;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const uint32_t cx = float_word(static_cast<float>(x) + f), cy = float_word(static_cast<float>(y) + f);
            call_game(rdram, ctx, Vec3Set, {from, cx, float_word(ray_top), cy});
            call_game(rdram, ctx, Vec3Set, {to, cx, float_word(ray_bottom), cy});
            call_game(rdram, ctx, Vec3Set, {up, float_word(0.0f), float_word(1.0f), float_word(0.0f)});
            uint8_t& cell = mem_u8(rdram, terrain_at(grid, x, y));
            cell = no_ground;
            if (call_game(rdram, ctx, RayCastCollision, {owner, from, to, key.offset, hit, up, 0}) != 0)
                cell = static_cast<uint8_t>(to_unsigned(2.0f * recomp::load_f32(rdram, hit + 4), threshold));
        }
    }
    keep_copy(rdram, key);
}

}  // namespace game
