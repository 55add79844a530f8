#pragma once
// Fixture for the collision grid, contact tests, bodies and the camera: their game constants
// planted on top of the vector routines' ones, and a builder that lays out a collision grid
// (vertices, triangles, cells and their index lists) in console memory from host values.
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "hooks/hooks.h"
#include "host_collision.h"
#include "objects_fixture.h"
#include "memory/memory.h"

namespace objtest {

// A grid over (x, z): triangles and, per cell (column, row), a list of triangle indices.
struct HostGrid {
    float origin_x = 0, origin_z = 0, cell_x = 1, cell_z = 1;
    int columns = 4, rows = 4;
    std::vector<HostTriangle> triangles;
    std::vector<std::vector<uint16_t>> cells;  // index row * columns + column

    HostGrid() = default;
    HostGrid(int c, int r, float size = 1.0f) : cell_x(size), cell_z(size), columns(c), rows(r), cells(c * r) {}
    uint16_t add(const HostTriangle& t) {
        triangles.push_back(t);
        return static_cast<uint16_t>(triangles.size() - 1);
    }
    void list(int column, int row, uint16_t index) { cells[row * columns + column].push_back(index); }
    void list_everywhere(uint16_t index) {
        for (auto& c : cells) c.push_back(index);
    }

    // Lays the grid out in console memory; gives the grid record's address.
    uint32_t build() const {
        namespace o = game::objects;
        const uint32_t grid = kit::alloc(0x50);
        kit::wf32(grid + game::mem::collision_grid::origin_x, origin_x);
        kit::wf32(grid + game::mem::collision_grid::origin_z, origin_z);
        kit::wf32(grid + game::mem::collision_grid::cell_x, cell_x);
        kit::wf32(grid + game::mem::collision_grid::cell_z, cell_z);
        kit::w16(grid + game::mem::collision_grid::columns, static_cast<uint16_t>(columns));
        kit::w16(grid + game::mem::collision_grid::rows, static_cast<uint16_t>(rows));
        const uint32_t tris = kit::alloc(static_cast<uint32_t>(32 * triangles.size() + 32));
        for (std::size_t i = 0; i < triangles.size(); i++) {
            const HostTriangle& t = triangles[i];
            const uint32_t a = tris + 32 * static_cast<uint32_t>(i);
            for (uint32_t k = 0; k < 3; k++) kit::w32(a + 4 * k, floats(t.v[k]));
            put(a + game::mem::collision_triangle::normal, t.normal);
            kit::w16(a + game::mem::collision_triangle::flags, t.flags);
            kit::w16(a + game::mem::collision_triangle::kind, t.kind);
            kit::w32(a + game::mem::collision_triangle::profile, t.profile);
        }
        const uint32_t cell_array = kit::alloc(static_cast<uint32_t>(20 * cells.size() + 20));
        for (std::size_t i = 0; i < cells.size(); i++) {
            const uint32_t c = cell_array + 20 * static_cast<uint32_t>(i);
            const uint32_t list = kit::alloc(static_cast<uint32_t>(2 * cells[i].size() + 4));
            for (std::size_t k = 0; k < cells[i].size(); k++) kit::w16(list + 2 * static_cast<uint32_t>(k), cells[i][k]);
            kit::w32(c + game::mem::collision_cell::triangles, list);
            kit::w16(c + game::mem::collision_cell::triangle_count, static_cast<uint16_t>(cells[i].size()));
        }
        kit::w32(grid + game::mem::collision_grid::triangles, tris);
        kit::w32(grid + game::mem::collision_grid::cells, cell_array);
        return grid;
    }
};

// Two triangles making the rectangle a, b, c, d (in that order round it), facing `normal`.
inline std::array<HostTriangle, 2> quad(V3f a, V3f b, V3f c, V3f d, V3f normal, uint16_t flags = 0) {
    return {HostTriangle{{a, b, c}, normal, flags, 0}, HostTriangle{{a, c, d}, normal, flags, 0}};
}
// A wall across the grid at x = `x`, from z0 to z1 and y 0 to 4, facing -x or +x.
inline std::array<HostTriangle, 2> wall_x(float x, float facing, float z0 = 0.0f, float z1 = 4.0f,
                                          uint16_t flags = 0) {
    return quad({x, 0, z0}, {x, 4, z0}, {x, 4, z1}, {x, 0, z1}, {facing, 0, 0}, flags);
}
inline std::array<HostTriangle, 2> floor_y0(float size) {
    return quad({0, 0, 0}, {size, 0, 0}, {size, 0, size}, {0, 0, size}, {0, 1, 0});
}

// The margin planted for the cell range around a cast or a body.
inline constexpr float kCellMargin = 0.5f;
// The rest threshold planted for bodies, per sub-step.
inline constexpr double kRest = 0.05;

class CollisionTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        plant_collision_constants();
        game::hooks::reset();
    }
    void TearDown() override {
        game::hooks::reset();
        ObjectsTest::TearDown();
    }

    static void plant_collision_constants() {
        const float deg = kPi / 180.0f;
        kit::wf32(game::mem::cell_range_margin, kCellMargin);
        kit::wf32(game::mem::edge_det_negative, 1e-6f);
        kit::wf32(game::mem::edge_det_positive, 1e-6f);
        kit::wf32(game::mem::edge_param_limit, 1.0f);
        kit::wf32(game::mem::material_default, 0.75f);
        kit::wf32(game::mem::damping_default, 0.9f);
        kit::wf32(game::mem::body_range_margin, kCellMargin);
        kit::wf32(game::mem::move_to_threshold, 0.01f);
        kit::wf32(game::mem::world_high, 1000.0f);
        kit::wf32(game::mem::world_low, -1000.0f);
        kit::wf64(game::mem::rest_threshold, kRest);
        kit::wf64(game::mem::surface_turn_threshold, 0.9);
        for (uint32_t a : {game::mem::damping_base_x, game::mem::damping_base_y, game::mem::damping_base_z}) kit::wf32(a, 1.0f);
        kit::wf64(game::mem::near_contact, 0.01);

        kit::wf32(game::mem::cam_init_forward, 1.0f);
        kit::wf32(game::mem::cam_init_distance, 10.0f);
        kit::wf32(game::mem::cam_init_height_offset, 1.5f);
        kit::wf32(game::mem::cam_init_least_ground, 2.0f);
        kit::wf32(game::mem::cam_init_height, 30.0f);
        kit::wf32(game::mem::cam_init_highest, 80.0f);
        kit::wf64(game::mem::move_share, 6.0);
        kit::wf32(game::mem::eye_angle_offset, 90.0f);
        kit::wf32(game::mem::eye_angle_factor, deg);
        kit::wf32(game::mem::eye_goal_angle_factor, deg);
        kit::wf32(game::mem::eye_goal_angle_offset, 90.0f);
        kit::wf32(game::mem::track_wall_margin, 0.3f);
        kit::wf32(game::mem::track_turn_rate, 0.1f);
        kit::wf32(game::mem::track_search_near, 1000.0f);
        kit::wf32(game::mem::track_sight_radius, 0.25f);
        kit::wf32(game::mem::follow_orbit_look_step, 100.0f);
        kit::wf32(game::mem::follow_orbit_high, 5.0f);
        kit::wf32(game::mem::follow_look_step, 100.0f);
        kit::wf64(game::mem::follow_far_reset, 50.0);
        kit::wf32(game::mem::follow_far_divisor, 8.0f);
        kit::wf32(game::mem::follow_divisor_slope, 4.0f);
        kit::wf32(game::mem::follow_divisor_base, 2.0f);
        kit::wf64(game::mem::follow_settle_near, 0.5);
        kit::wf32(game::mem::follow_settle_divisor, 3.0f);
        kit::wf32(game::mem::follow_eye_step, 100.0f);
        kit::wf64(game::mem::orbit_distance_share, 0.5);
        kit::wf64(game::mem::orbit_wall_share, 1.0);
        kit::wf64(game::mem::orbit_least_ground, 0.5);
        kit::wf32(game::mem::orbit_height_divisor, 10.0f);
        const float tuning[10] = {3, 8, -1, 6, 2, 5, 4, 4, 100, 100};
        for (uint32_t i = 0; i < 10; i++) kit::wf32(game::mem::track_tuning + 4 * i, tuning[i]);
        kit::wf32(game::mem::frame_c1, 0.0f);
        kit::wf32(game::mem::frame_c2, 1.0f);
        kit::wf32(game::mem::frame_c3, 100.0f);
        kit::wf32(game::mem::frame_c4, 0.5f);
        kit::wf64(game::mem::frame_share, 1.0);
        kit::wf32(game::mem::frame_c5, kPi / 360.0f);
        kit::wf32(game::mem::frame_c6, 2.0f);
    }
};

// Game functions at fixed addresses that stand in for a material's contact handlers and
// the global one; each records its calls (two arguments).
inline constexpr uint32_t kHandler1 = 0x80700010, kHandler2 = 0x80700020, kHandler4 = 0x80700040,
                          kGlobal = 0x80700080;
inline void record_contact_handlers(kit::Recorder& rec) {
    for (auto [address, name] : {std::pair{kHandler1, "handler1"}, std::pair{kHandler2, "handler2"},
                                 std::pair{kHandler4, "handler4"}, std::pair{kGlobal, "global"}})
        rec.at(address, name, 2);
}

}  // namespace objtest
