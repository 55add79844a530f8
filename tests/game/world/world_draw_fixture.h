#pragma once
// Fixture for the world drawn: the actors' fixture (actor table, floor grid, generated models)
// with recording doubles only at the draw calls, which advance the cursor by 8, and at the
// routines of areas not built here (the map's lights, the ground-quad drawer, the effects, the
// chart, the load queue); a section record with cells and props planted from host values, the
// pass's constants planted by role, and a camera eye looking along +z at the origin.
#include <cmath>

#include "actors_fixture.h"
#include "objects/objects.h"
#include "memory/memory.h"
#include "memory/records/maps.h"

namespace drawtest {

using namespace actortest;
namespace dr = game::world::drawing;
namespace cm = game::world::camera;
namespace o = game::objects;

inline constexpr uint32_t kCursor = 0x80300000;
inline constexpr float kDeg = 3.14159265358979f / 180.0f;

// A prop's level: far distance and model asset.
struct Level {
    float far;
    uint32_t asset;
};

class DrawTest : public ActorsTest {
protected:
    void SetUp() override {
        ActorsTest::SetUp();
        // A ground model with a camera record, so the projection planes can be read back.
        ModelDescWithCamera();
        for (auto [address, name, n] : {std::tuple{0x80097244u, "DrawModelInstance", 2},
                                        std::tuple{0x80096AE4u, "DrawModelInstanceAt", 2},
                                        std::tuple{0x80097A00u, "EmitModelMatrix", 2},
                                        std::tuple{0x80094104u, "LoadTexture", 3},
                                        std::tuple{0x800938B0u, "PrepareMeshTextures", 3},
                                        std::tuple{game::fn::QuadDrawModes, "MapMarkerSet", 2}})
            rec().at(address, name, n, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        rec().at(game::fn::DrawMarkerQuad, "MapViewDraw", 5, [](uint8_t*, recomp_context* ctx) {
            const uint32_t quad = kit::arg_u32(ctx, 1);
            for (uint32_t k = 0; k < 12; k += 4) {
                kit::w32(quad + game::mem::marker_quad::position + k, kit::r32(kit::arg_u32(ctx, 2) + k));
                kit::w32(quad + game::mem::marker_quad::direction + k, kit::r32(kit::arg_u32(ctx, 3) + k));
            }
            for (uint32_t k = 0; k < 8; k += 4) kit::w32(quad + game::mem::marker_quad::quad_size + k, kit::r32(kit::arg_u32(ctx, 4) + k));
            return kit::arg_u32(ctx, 0) + 8;
        });
        // The map screen's colour scaler: each of four bytes times the factor, truncated.
        rec().at(game::fn::ScaleRgbaInPlace, "ScaleColour", 2, [](uint8_t*, recomp_context* ctx) {
            const float k = game::abi::arg_float_word(kit::arg_u32(ctx, 1));
            for (uint32_t i = 0; i < 4; i++) {
                const uint32_t at = kit::arg_u32(ctx, 0) + i;
                kit::w8(at, static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(kit::r8(at)) * k)));
            }
            return 0u;
        });
        rec().at(game::fn::ApplyWorldLights, "MapRecordLoad", 4);
        rec().at(game::fn::func_8004D9B0, "PropLights", 4);
        rec().at(game::fn::func_8004D878, "ActorLights", 3);
        rec().at(game::fn::ParticlesUpdateDraw, "UpdateEffectSlots", 6);
        rec().at(game::fn::ChartObjectAt, "ChartObjectAt", 7);
        rec().at(0x800CBD9C, "QueueAssetLoad", 6);
        plant_pass_constants();
        kit::w32(game::mem::frame_counter, 10);
        kit::wf32(game::mem::ticks, 1.0f);
        kit::wf32(game::mem::fade_level, 1.0f);
        eye({0, 5, -10}, {0, 0, 0});
        cursor_word_ = kit::alloc(4);
        kit::w32(cursor_word_, kCursor);
        view_ = objtest::floats<3>({0, 0, 0});
    }

    void ModelDescWithCamera() {
        modeltest::ModelDesc d;
        d.nodes = {modeltest::NodeDesc{}};
        d.camera = add_camera();
        ground_model_ = add_model(d);
        // A model with attach points 0 and 3, for attachments and the companion.
        modeltest::ModelDesc slotted;
        slotted.nodes = {modeltest::NodeDesc{}};
        slotted.meshes = {add_mesh({.slot = 0}), add_mesh({.slot = 3})};
        slotted_model_ = add_model(slotted);
        open();
    }

    static void plant_pass_constants() {
        kit::wf32(game::mem::drawing_cone_inner, 37.5f * kDeg);
        kit::wf32(game::mem::drawing_cone_outer, 42.5f * kDeg);
        kit::wf64(game::mem::drawing_near_factor, 0.5);
        kit::wf64(game::mem::drawing_cone_alpha, 255.0);
        kit::wf64(game::mem::drawing_sight_factor, 0.5);
        kit::wf32(game::mem::drawing_sight_alpha, 100.0f);
        kit::wf32(game::mem::drawing_level_overlap, 2.0f);
        kit::wf32(game::mem::drawing_fade_out_band, 2.0f);
        kit::wf32(game::mem::drawing_fade_out_slope, 127.5f);
        kit::wf32(game::mem::drawing_fade_in_band, 2.0f);
        kit::wf32(game::mem::drawing_fade_in_slope, 127.5f);
        kit::wf32(game::mem::drawing_angle_scale, 1.0f);
        kit::wf32(game::mem::drawing_fog_scale, 1.0f);
    }

    // The camera's eye and aim; the forward vector (x, z) along the ground from one to the other.
    static void eye(std::array<float, 3> e, std::array<float, 3> a) {
        objtest::put(game::mem::camera_rig + game::mem::camera::eye, e);
        objtest::put(game::mem::camera_rig + game::mem::camera::look_at, a);
        const float dx = a[0] - e[0], dz = a[2] - e[2], n = std::sqrt(dx * dx + dz * dz);
        objtest::put<2>(game::mem::camera_rig + game::mem::camera::ground_forward, {dx / n, dz / n});
    }

    // A section record of one cell (two when asked) over `props` map objects, every cell
    // listing every prop.
    uint32_t make_record(uint32_t props, uint32_t cells = 1) {
        const uint32_t record = kit::alloc(0x50, 8);
        kit::wf32(record + game::mem::collision_grid::cell_x, 16.0f);
        kit::wf32(record + game::mem::collision_grid::cell_z, 16.0f);
        kit::w16(record + game::mem::collision_grid::columns, static_cast<uint16_t>(cells));
        kit::w16(record + game::mem::collision_grid::rows, 1);
        kit::w16(record + game::mem::section_record::object_count, static_cast<uint16_t>(props));
        kit::w32(record + game::mem::section_record::objects, kit::alloc(game::mem::map_object::size * props, 8));
        const uint32_t list = kit::alloc(2 * props + 2);
        for (uint32_t i = 0; i < props; i++) kit::w16(list + 2 * i, static_cast<uint16_t>(i));
        const uint32_t cell_array = kit::alloc(game::mem::collision_cell::size * cells, 8);
        for (uint32_t c = 0; c < cells; c++) {
            kit::w32(cell_array + game::mem::collision_cell::size * c + game::mem::collision_cell::objects, list);
            kit::w16(cell_array + game::mem::collision_cell::size * c + game::mem::collision_cell::object_count, static_cast<uint16_t>(props));
        }
        kit::w32(record + game::mem::collision_grid::cells, cell_array);
        return record;
    }
    static uint32_t prop(uint32_t record, uint32_t i) { return kit::r32(record + game::mem::section_record::objects) + game::mem::map_object::size * i; }
    // A prop at `at` with its radius, levels and prop flags.
    static uint32_t put_prop(uint32_t record, uint32_t i, std::array<float, 3> at, float radius,
                             std::vector<Level> levels, uint16_t prop_flags = 0) {
        const uint32_t p = prop(record, i);
        objtest::put(p, at);
        kit::wf32(p + game::mem::map_object::radius, radius);
        kit::w16(p + game::mem::map_object::flags, game::mem::map_object::enabled);
        kit::w16(p + game::mem::map_object::kind, game::mem::map_object::kind_model);
        for (std::size_t v = 0; v < levels.size(); v++) {
            const uint32_t l = p + game::mem::map_object_model::levels + game::mem::map_object_level::size * static_cast<uint32_t>(v);
            kit::wf32(l + game::mem::map_object_level::far, levels[v].far);
            kit::w32(l + game::mem::map_object_level::model_id, levels[v].asset);
        }
        objtest::put<3>(p + game::mem::map_object_model::scale, {1, 1, 1});
        kit::w16(p + game::mem::map_object_model::count, static_cast<uint16_t>(levels.size()));
        kit::w16(p + game::mem::map_object_model::prop_flags, prop_flags);
        return p;
    }
    static uint32_t level_instance(uint32_t p, uint32_t v) {
        return kit::r32(p + game::mem::map_object_model::levels + game::mem::map_object_level::size * v + game::mem::map_object_level::instance);
    }
    // DrawCellProps over cell (column, row) with offsets.
    uint32_t draw_props(uint32_t record, int16_t column = 0, int16_t row = 0, float dx = 0, float dz = 0) {
        return kit::call(game::DrawCellProps, kCursor, record, view_, column, row, dx, dz).u32();
    }
    // The alpha a model was last coloured with (its colour's fourth component, stored / 255).
    static uint32_t alpha_of(uint32_t instance) {
        return static_cast<uint32_t>(std::lround(kit::rf32(instance + game::mem::model_instance::colour + 12) * 255.0f));
    }
    std::vector<uint32_t> drawn(const char* name) const {
        std::vector<uint32_t> out;
        for (const auto& c : rec_->calls_of(name)) out.push_back(c.args.at(1));
        return out;
    }
    std::size_t count_of(const char* name) const { return rec_->calls_of(name).size(); }

    uint32_t cursor_word_ = 0, view_ = 0;
    int32_t ground_model_ = 0, slotted_model_ = 0;
};

}  // namespace drawtest
