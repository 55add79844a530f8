#pragma once
// Fixture for the map objects: a section record in the grid's centre slot (and one west of
// it) with a list of 108-byte objects and 32-byte parts, the kind handler tables, game flags
// kept by host doubles of GetGameFlag/SetGameFlag, a faithful double of the link-chain walk,
// the roaming groups' game data, and recording doubles for the actors, the dialogue and
// event code, the characters, the combat data and the screens. Vectors, random numbers, the
// free queue, the heap, widget states, bursts and emitters are the game's own.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "heap/heap.h"
#include "hooks/hooks.h"
#include "kit.h"
#include "queues/queues.h"
#include "random/random.h"
#include "recorder.h"
#include "world/map_objects.h"
#include "world/world.h"
#include "memory/memory.h"

namespace motest {

namespace mo = game::world::mo;
namespace gr = game::world::grid;

inline constexpr uint32_t kHeap = 0x80400000, kHeapSize = 0x100000;
inline constexpr float kExtent = 100.0f;  // section width and depth
inline constexpr uint32_t kWidgetState = 0x70;

// Console addresses of the routines doubled here.
namespace at {
inline constexpr uint32_t get_flag = 0x8001FD5C, set_flag = 0x8001FDA8;
inline constexpr uint32_t spawn_actor = 0x80014598, despawn_actor = 0x800146E0, place_actor = 0x80011A64;
inline constexpr uint32_t move_to = 0x80015724, set_facing = 0x80015910, clear_waypoints = 0x80015850;
inline constexpr uint32_t ray_cast = 0x800A42E8, request_exit = 0x8000A23C;
}  // namespace at

struct V3 {
    float x, y, z;
};

inline float f32_of(uint32_t w) {
    float f;
    __builtin_memcpy(&f, &w, 4);
    return f;
}

class MapObjectsTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        game::hooks::reset();
        rec_ = std::make_unique<kit::Recorder>();
        kit::write_string(game::mem::failure_format, "%d");
        kit::call(game::HeapInit, kHeap, kHeapSize);
        kit::call(game::InitFreeQueue, game::mem::far_cells_free_queue);
        // The generator's scale and bias, and a seed.
        kit::wf32(game::mem::unit_scale, 1.0f / 4294967296.0f);
        kit::wf64(game::mem::unsigned_bias, 4294967296.0);
        kit::w32(game::mem::random_state, 0x1234567);
        kit::plant_printf_tables();
        kit::wf32(game::mem::section_grid_extent_x, kExtent);
        kit::wf32(game::mem::section_grid_extent_z, kExtent);

        section_ = make_section(0x11);
        objects_ = kit::r32(section_ + game::mem::section_record::objects);
        kit::w32(game::mem::current_map, section_);
        // The field as free walking.
        kit::w8(game::mem::game_mode, mo::mode_walking);
        kit::w8(game::mem::field_action, mo::walking);
        party_ = kit::alloc(40);
        kit::w32(game::mem::party_record, party_);
        leader_ = new_actor(0);
        kit::w32(game::mem::field_state, leader_);

        plant_flag_doubles();
        plant_world_doubles();
    }
    void TearDown() override {
        rec_.reset();
        game::hooks::reset();
        kit::RdramTest::TearDown();
    }
    kit::Recorder& rec() { return *rec_; }

    // A section record in the grid slot of `code` with room for 64 objects and 16 parts.
    uint32_t make_section(uint8_t code) {
        const uint32_t record = kit::alloc(0x50);
        kit::w32(record + game::mem::section_record::objects, kit::alloc(game::mem::map_object::size * 64));
        kit::w32(record + game::mem::section_record::parts, kit::alloc(gr::part_size * 16));
        kit::w32(game::mem::section_grid_slots + 96 * (code >> 4) + 32 * (code & 3) + game::mem::map_section_slot::item, record - gr::record_offset);
        return record;
    }
    uint32_t object(uint32_t i, uint32_t section = 0) const {
        return kit::r32((section ? section : section_) + game::mem::section_record::objects) + game::mem::map_object::size * i;
    }
    // Object i of a section: position, radius, kind, flags; no link; the count grows to hold it.
    uint32_t put(uint32_t i, uint16_t kind, uint16_t flags = game::mem::map_object::enabled, V3 p = {0, 0, 0}, float radius = 10.0f,
                 uint32_t section = 0) {
        const uint32_t s = section ? section : section_;
        const uint32_t o = object(i, s);
        for (uint32_t k = 0; k < game::mem::map_object::size; k += 4) kit::w32(o + k, 0);
        kit::wf32(o, p.x);
        kit::wf32(o + 4, p.y);
        kit::wf32(o + 8, p.z);
        kit::wf32(o + game::mem::map_object::radius, radius);
        kit::w16(o + game::mem::map_object::flags, flags);
        kit::w16(o + game::mem::map_object::kind, kind);
        kit::w16(o + game::mem::map_object::link, 0xFFFF);
        if (kit::r16(s + game::mem::section_record::object_count) <= i) kit::w16(s + game::mem::section_record::object_count, static_cast<uint16_t>(i + 1));
        return o;
    }
    // Links object `from` to object `to` of the same section.
    void link(uint32_t from, uint32_t to) { kit::w16(object(from) + game::mem::map_object::link, static_cast<uint16_t>(to)); }
    // A model object (kind 0) at index i with model ids for states 0..2 and a loaded instance.
    uint32_t put_model(uint32_t i, uint32_t instance = 0, uint16_t flags = game::mem::map_object::enabled) {
        const uint32_t o = put(i, game::mem::map_object::kind_model, flags);
        for (uint32_t s = 0; s < 3; s++) kit::w32(o + game::mem::map_object_model::model_id + game::mem::map_object_model::entry_size * s, 100 + s);
        kit::w32(o + game::mem::map_object_model::instance, instance);
        return o;
    }

    // An actor record (1920 bytes) with its index and map-table code.
    uint32_t new_actor(uint16_t index, uint8_t code = 0x11) {
        const uint32_t a = kit::alloc(1920);
        kit::w16(a + game::mem::actor::index, index);
        kit::w8(a + game::mem::actor::code, code);
        return a;
    }
    void place(uint32_t a, V3 p) {
        kit::wf32(a + game::mem::actor::position, p.x);
        kit::wf32(a + game::mem::actor::position + 4, p.y);
        kit::wf32(a + game::mem::actor::position + 8, p.z);
    }

    // Game flags kept on the host: 0 and 1 are the constants.
    void plant_flag_doubles() {
        rec().at(at::get_flag, "GetGameFlag", 1, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t id = kit::arg_u32(ctx, 0) & 0xFFFF;
            return id < 2 ? id : (flags_.count(id) ? flags_[id] : 0u);
        });
        rec().at(at::set_flag, "SetGameFlag", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t id = kit::arg_u32(ctx, 0) & 0xFFFF;
            if (id >= 2) flags_[id] = kit::arg_u32(ctx, 1) & 0xFF;
            return 0u;
        });
    }
    uint32_t flag(uint32_t id) { return flags_.count(id) ? flags_[id] : 0u; }

    void plant_world_doubles() {
        // The link-chain walk as the menu code has it: an unlinked object answers itself when it
        // has the kind; else the chain is followed, at most 52 objects; a chain end, the limit or
        // an unlinked object of another kind stops the game.
        rec().at(game::fn::FindMapObjectOfKind, "FindLinkedObject", 3, [](uint8_t*, recomp_context* ctx) {
            const uint32_t section = kit::arg_u32(ctx, 0), start = kit::arg_u32(ctx, 1), kind = kit::arg_u32(ctx, 2) & 0xFFFF;
            const uint32_t list = kit::r32(section + game::mem::section_record::objects);
            if (kit::r16(start + game::mem::map_object::link) == 0xFFFF) {
                if (kit::r16(start + game::mem::map_object::kind) == kind) return start;
                throw kit::GameCrash{game::fn::FindMapObjectOfKind};
            }
            uint16_t next = kit::r16(start + game::mem::map_object::link);
            for (int n = 0; n < 52 && next != 0xFFFF; n++) {
                const uint32_t o = list + game::mem::map_object::size * next;
                if (kit::r16(o + game::mem::map_object::kind) == kind) return o;
                next = kit::r16(o + game::mem::map_object::link);
            }
            throw kit::GameCrash{game::fn::FindMapObjectOfKind};
        });
        rec().at(game::fn::FindChartEntry, "ChartContainer", 6, [this](uint8_t*, recomp_context* ctx) {
            return emptied_.count(kit::arg_u32(ctx, 0)) ? 1u : 0u;
        });
        rec().at(game::fn::ChartHasEntry, "ChartHasEntry", 6, [this](uint8_t*, recomp_context* ctx) {
            return charted_.count(kit::arg_u32(ctx, 0)) ? 1u : 0u;
        });
        rec().at(game::fn::ChartObjectAt, "ChartObjectAt", 7);
        rec().at(game::fn::RangerRollFactor, "PartySkill6", 1, [this](uint8_t*, recomp_context* ctx) {
            recomp::set_fpr_float(ctx, 0, skill6_);
            return 0u;
        });
        rec().at(game::fn::IsFieldBusy, "IsFieldBusy", 0,
                 [this](uint8_t*, recomp_context*) { return busy_ || kit::r32(game::mem::map_object_message_box) != 0 ? 1u : 0u; });
        rec().at(game::fn::IsFieldActionPending, "IsFieldActionPending", 0, [this](uint8_t*, recomp_context*) { return pending_; });
        rec().at(game::fn::StartMapEvent, "StoreWalkState", 6);
        rec().at(game::fn::BuildTextListScreen, "BuildTextListScreen", 1);
        rec().at(game::fn::TryUnlockObject, "HudStatsPanel", 2);
        rec().at(game::fn::NewTextWidget, "NewTextWidget", 5, [](uint8_t*, recomp_context*) { return kit::alloc(0x80); });
        rec().at(at::request_exit, "RequestMapExit", 1);
        rec().at(game::fn::StartMapFight, "StartMapFight", 3);
        rec().at(game::fn::RequestFieldAction, "RequestFieldAction", 1);
        rec().at(game::fn::PlaySoundEffect, "PlaySoundEffect", 6);
        rec().at(game::fn::FaceConversationPartners, "FaceConversationPartners", 1);
    }

    std::unique_ptr<kit::Recorder> rec_;
    uint32_t section_ = 0, objects_ = 0, party_ = 0, leader_ = 0;
    std::map<uint32_t, uint32_t> flags_;
    std::set<uint32_t> emptied_, charted_;
    float skill6_ = 0.0f;
    uint32_t busy_ = 0, pending_ = 0;
};

}  // namespace motest
