#pragma once
// The field of lights the benchmarks share: 16 point lights (every other one testing the line of
// sight) placed at random over a 32 x 32-cell collision grid of four small random triangles a
// cell, above the triangles so that most sight lines are clear, with the game data the light
// pass reads.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "game/objects/collision_fixture.h"
#include "kit.h"
#include "objects/objects.h"
#include "recomp/memory.h"
#include "lights/lights.h"
#include "memory/memory.h"

namespace benchlights {

constexpr int kCells = 32, kPerCell = 4, kLights = 16;

struct LightField {
    uint32_t grid = 0, table = 0;
    std::vector<std::array<float, 3>> light_pos;
};

inline void plant_constants() {
    namespace o = game::objects;
    uint8_t* rdram = kit::rdram();
    recomp::store_f32(rdram, game::mem::vec3_min_divisor, 1e-6f);
    recomp::store_f32(rdram, game::mem::cell_range_margin, 0.5f);
    for (uint32_t a : {game::mem::light_dir_x, game::mem::light_dir_x + 8, game::mem::light_dir_x + 16}) recomp::store_f32(rdram, a, 127.0f);
    for (uint32_t a : {game::mem::light_bound_x, game::mem::light_bound_x + 8, game::mem::light_bound_x + 16})
        recomp::store_f32(rdram, a, 2147483648.0f);
    recomp::store_f32(rdram, game::mem::l_unit, 1.0f);
    recomp::store_f32(rdram, game::mem::l_intensity, 255.0f);
    recomp::store_f32(rdram, game::mem::fade_level, 1.0f);
}

// The grid (made the world's collision owner) and the table of 16 steady lights of `radius`,
// drawn from `rng` in that order.
inline LightField make_field(std::mt19937& rng, float radius) {
    uint8_t* rdram = kit::rdram();
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    LightField f;
    objtest::HostGrid grid(kCells, kCells, 1.0f);
    for (int row = 0; row < kCells; row++)
        for (int col = 0; col < kCells; col++)
            for (int k = 0; k < kPerCell; k++) {
                objtest::HostTriangle t;
                for (auto& v : t.v) v = {col + unit(rng), unit(rng) * 0.5f, row + unit(rng)};
                t.normal = {0, 1, 0};
                grid.list(col, row, grid.add(t));
            }
    f.grid = grid.build();
    recomp::mem_u32(rdram, game::mem::current_map) = f.grid;

    f.table = kit::alloc(game::mem::light_table::size);
    for (int i = 0; i < kLights; i++) {
        const uint32_t slot = f.table + game::mem::light_slot::size * i, handle = kit::alloc(8);
        recomp::mem_u32(rdram, slot + game::mem::light_slot::handle) = handle;
        const std::array<float, 3> p{1.0f + unit(rng) * 30.0f, 1.0f + unit(rng), 1.0f + unit(rng) * 30.0f};
        f.light_pos.push_back(p);
        kit::call(game::LightAdd, f.table, 0, objtest::floats(p), radius, 0, 0, 0xC8A06400u + i, 0);
        if (i % 2 == 0) kit::call(game::LightSetFlags, slot, game::mem::light_slot::sight);
    }
    return f;
}

}  // namespace benchlights
