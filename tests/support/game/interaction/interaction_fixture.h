/*
 * Builds a small world in console memory, so that a test can run the interaction routines and see
 * which object they pick. SetUp lays out the map, its single cell, a block of object records and
 * the player, then installs the doubles. A test places the player, puts objects and names the
 * cell's objects in a separate step, since putting an object does not list it in the cell. The
 * doubles read their answers from the fixture's fields at call time, so a test may change these
 * after SetUp. The picked objects come back through the recorded handler calls.
 */
#pragma once
// Fixture for the interaction and relocation routines: the game state block's player and
// map, a map that is also a one-cell grid (the real grid and vector routines run), map
// objects, the interaction constants, and recording doubles for the world's routines.
#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <vector>

#include "interaction/interaction.h"
#include "kit.h"
#include "objects/objects.h"
#include "recorder.h"
#include "memory/memory.h"

namespace interactiontest {

namespace in = game::interaction;

namespace at {
// SetUp installs doubles at world_busy, linked_object, handler and handler_b; the other addresses
// here get none from it.
inline constexpr uint32_t world_busy = 0x8001FEF0, linked_object = 0x80004480;
inline constexpr uint32_t handler = 0x800101A4, handler_b = 0x80010214, trigger_radius = 0x800113BC;
inline constexpr uint32_t set_flag = 0x8001FDA8, store_walk_state = 0x8004FF80, party_check = 0x80078D14;
inline constexpr uint32_t load_resource = 0x8009D1E4, free_resource = 0x8009D210;
}  // namespace at

struct V3 {
    float x, y, z;
};

class InteractionTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        rec_ = std::make_unique<kit::Recorder>();
        // The two limits differ, so a result can show which of them was used.
        kit::wf32(game::mem::rise_limit, 5.0f);
        kit::wf32(game::mem::drop_limit, 3.0f);
        kit::wf32(game::mem::facing_bias, 1.0f);
        kit::wf32(game::mem::facing_weight, 0.5f);
        kit::wf32(game::mem::vec2_min_divisor, 1e-6f);

        // One 200 x 200 cell centred on the origin.
        map_ = kit::alloc(0x50);
        // Origin -100 and one cell of 200 cover -100 to 100 on both axes: x = 50 lies 150 into the
        // cell.
        kit::wf32(map_ + game::mem::collision_grid::origin_x, -100.0f);
        kit::wf32(map_ + game::mem::collision_grid::origin_z, -100.0f);
        kit::wf32(map_ + game::mem::collision_grid::cell_x, 200.0f);
        kit::wf32(map_ + game::mem::collision_grid::cell_z, 200.0f);
        kit::w16(map_ + game::mem::collision_grid::columns, 1);
        kit::w16(map_ + game::mem::collision_grid::rows, 1);
        cell_ = kit::alloc(20);
        kit::w32(map_ + game::mem::collision_grid::cells, cell_);
        // Room for 64 records. Neither object nor put_object checks its index, so keep it below
        // 64.
        objects_ = kit::alloc(game::mem::map_object::size * 64);
        kit::w32(map_ + game::mem::section_record::objects, objects_);
        kit::w32(game::mem::current_map, map_);

        player_ = kit::alloc(0x110);
        facing(0.0f, 1.0f);
        kit::w32(game::mem::field_state, player_);
        kit::w32(game::mem::frame_counter, 100);

        rec().at(at::world_busy, "WorldBusy", 0, [this](uint8_t*, recomp_context*) { return busy_; });
        // The record goes out through the pointer in the first argument and the index is the
        // return value, so a test sets both fields.
        rec().at(at::linked_object, "LinkedObject", 1, [this](uint8_t*, recomp_context* ctx) {
            kit::w32(kit::arg_u32(ctx, 0), linked_record_);
            return linked_index_;
        });
        // The refused set holds object addresses, as put_object returns them, not indexes.
        rec().at(at::handler_b, "CallObjectHandlerB", 2, [this](uint8_t*, recomp_context* ctx) {
            EXPECT_EQ(kit::arg_u32(ctx, 1), player_);
            return refused_.count(kit::arg_u32(ctx, 0)) ? 0u : 1u;
        });
        rec().at(at::handler, "CallObjectHandler", 3);
    }
    void TearDown() override {
        // The recorder goes before the base class's teardown, the reverse of the order in SetUp.
        rec_.reset();
        kit::RdramTest::TearDown();
    }
    kit::Recorder& rec() { return *rec_; }

    // The facing is two floats, x then z, so the second word is z and not y. It is stored as
    // given, without normalising.
    void facing(float x, float z) {
        kit::wf32(player_ + game::mem::actor::facing, x);
        kit::wf32(player_ + game::mem::actor::facing + 4, z);
    }
    void place_player(V3 p) {
        kit::wf32(player_ + game::mem::actor::position, p.x);
        kit::wf32(player_ + game::mem::actor::position + 4, p.y);
        kit::wf32(player_ + game::mem::actor::position + 8, p.z);
    }
    uint32_t object(uint32_t i) const { return objects_ + game::mem::map_object::size * i; }
    // Map object i: position, kind, flags and gate value.
    uint32_t put_object(uint32_t i, V3 p, uint16_t kind, uint16_t flags = in::interactive, uint32_t gate = 0) {
        const uint32_t o = object(i);
        kit::wf32(o, p.x);
        kit::wf32(o + 4, p.y);
        kit::wf32(o + 8, p.z);
        kit::w32(o + game::mem::map_object::ready, gate);
        kit::w16(o + game::mem::map_object::flags, flags);
        kit::w16(o + game::mem::map_object::kind, kind);
        // The count only grows, so objects may be put in any order: index 5 and then 2 leaves 6.
        // Indexes skipped on the way are counted too.
        kit::w16(map_ + game::mem::section_record::object_count, static_cast<uint16_t>(std::max<uint32_t>(kit::r16(map_ + game::mem::section_record::object_count), i + 1)));
        return o;
    }
    // The player's cell lists these object indexes.
    void cell_lists(const std::vector<uint16_t>& indexes) {
        // The two spare bytes give an empty list a real allocation. Each call makes a new list
        // that replaces the former one.
        const uint32_t list = kit::alloc(2 * static_cast<uint32_t>(indexes.size()) + 2);
        for (std::size_t k = 0; k < indexes.size(); k++) kit::w16(list + 2 * static_cast<uint32_t>(k), indexes[k]);
        kit::w32(cell_ + game::mem::collision_cell::objects, list);
        kit::w16(cell_ + game::mem::collision_cell::object_count, static_cast<uint16_t>(indexes.size()));
    }
    // The handler calls: the chosen object indexes.
    std::vector<uint32_t> chosen() const {
        std::vector<uint32_t> out;
        for (const auto& c : rec_->calls_of("CallObjectHandler")) {
            // Checks that the address and index passed to the handler name the same object. A
            // mismatch fails the test but the index is still returned.
            EXPECT_EQ(c.args[0], object(c.args[1]));
            EXPECT_EQ(c.args[2], 0u);
            out.push_back(c.args[1]);
        }
        return out;
    }
    uint16_t action() const { return kit::r16(player_ + game::mem::actor::anim); }

    std::unique_ptr<kit::Recorder> rec_;
    uint32_t map_ = 0, cell_ = 0, objects_ = 0, player_ = 0;
    uint32_t busy_ = 0, linked_index_ = 0xFFFF, linked_record_ = 0;
    std::set<uint32_t> refused_;
};

}  // namespace interactiontest
