#pragma once
// Fixture for the map sections: a generated cartridge whose section records (kind 9) load
// through the real LoadBundleResource and whose ground and second models are real model
// instances, the section table planted at its console address, the load and free queues set
// up, and recording doubles for the world's actors, groups, camera, sky, weather, HUD, map
// screen and the sound manager's calls.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/models/models_fixture.h"
#include "audio/audio.h"
#include "events/events.h"
#include "hooks/hooks.h"
#include "queues/queues.h"
#include "world/world.h"
#include "memory/memory.h"

namespace sectiontest {

using carttest::Bytes;
using modeltest::Blob;
namespace wd = game::world;
namespace gr = game::world::grid;
namespace en = game::world::entry;
namespace ex = game::world::exits;
namespace ac = game::world::actor;
namespace pt = game::world::parts;
namespace q = game::queues;

inline constexpr float kW = 64.0f, kD = 48.0f;
inline constexpr uint32_t kSectionKind = 9;

// A map object of a section record.
struct ObjectDesc {
    uint16_t kind = 0;
    uint16_t flags = game::mem::map_object::enabled;
    uint16_t number = 0;  // +0x28
    std::string name;     // +0x2C
    std::array<float, 3> position{}, facing{};
};
// A section part: surface index, flags and stored kind word.
struct PartDesc {
    uint16_t index = 0, flags = 0, kind = 0;
};
struct SectionDesc {
    uint8_t hidden = 0;
    std::vector<ObjectDesc> objects;
    std::vector<PartDesc> parts;
    uint32_t size = 0;  // at least this many bytes (filler after the arrays)
};

// A section record as the cartridge holds it: big-endian, its pointers as offsets from its
// start (made absolute by the kind's relocation).
inline Bytes section_record(const SectionDesc& s) {
    Blob b(0x50);
    b.u8(game::mem::section_record::hidden, s.hidden);
    const uint32_t objects = b.add(game::mem::map_object::size * s.objects.size() + 4);
    b.u16(game::mem::section_record::object_count, static_cast<uint16_t>(s.objects.size()));
    b.u32(game::mem::section_record::objects, objects);
    for (std::size_t i = 0; i < s.objects.size(); i++) {
        const ObjectDesc& o = s.objects[i];
        const uint32_t at = objects + game::mem::map_object::size * static_cast<uint32_t>(i);
        b.floats(at + game::mem::map_object::position, o.position);
        b.u16(at + game::mem::map_object::flags, o.flags);
        b.u16(at + game::mem::map_object::kind, o.kind);
        b.u16(at + game::mem::map_object_ref_point::number, o.number);
        for (std::size_t k = 0; k < o.name.size(); k++) b.u8(at + game::mem::map_object_ref_point::name + static_cast<uint32_t>(k), static_cast<uint8_t>(o.name[k]));
        b.floats(at + game::mem::map_object_ref_point::facing, o.facing);
        b.u8(at + game::mem::map_object::size - 1, 0);
    }
    const uint32_t parts = b.add(gr::part_size * s.parts.size() + 4);
    b.u16(game::mem::section_record::part_count, static_cast<uint16_t>(s.parts.size()));
    b.u32(game::mem::section_record::parts, parts);
    for (std::size_t i = 0; i < s.parts.size(); i++) {
        const uint32_t at = parts + gr::part_size * static_cast<uint32_t>(i);
        b.u16(at + game::mem::collision_triangle::surface_index, s.parts[i].index);
        b.u16(at + game::mem::collision_triangle::flags, s.parts[i].flags);
        b.u16(at + game::mem::collision_triangle::kind, s.parts[i].kind);
    }
    const uint32_t vertices = b.add(16);
    b.u32(0x38, vertices);
    if (b.b.size() < s.size) b.b.resize(s.size);
    // Geometry-like filler: vertices on a grid with varied heights and a few colours, about
    // as packable as a real section's geometry.
    uint32_t noise = 0x2545F491u;
    for (std::size_t i = vertices + 16, v = 0; i + 16 <= b.b.size(); i += 16, v++) {
        noise = noise * 1664525u + 1013904223u;
        b.f32(static_cast<uint32_t>(i), static_cast<float>(v % 32) * 2.0f);
        b.f32(static_cast<uint32_t>(i + 4), static_cast<float>((noise >> 20) % 64) * 0.125f);
        b.f32(static_cast<uint32_t>(i + 8), static_cast<float>(v / 32) * 2.0f);
        b.u32(static_cast<uint32_t>(i + 12), 0x80604000u | ((noise >> 8) & 0x3030u));
    }
    return b.b;
}

class SectionsTest : public modeltest::ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        game::hooks::reset();
        rec_ = std::make_unique<kit::Recorder>();
        namespace A = game::assets;
        kit::w32(game::mem::relocate_table + 4 * kSectionKind, 0x8009CFB0);  // RelocateResourceData
        kit::w32(game::mem::header_sizes + 4 * kSectionKind, 8);
        kit::call(game::InitFreeQueue, game::mem::far_cells_free_queue);
        kit::call(game::InitAssetLoadQueue, game::mem::load_queue);
        kit::wf32(game::mem::section_grid_extent_x, kW);
        kit::wf32(game::mem::section_grid_extent_z, kD);
        cart_.add(3, Bytes(0x30));  // item 0: id 0 means none in the section table
        modeltest::ModelDesc model;
        model.nodes = {modeltest::NodeDesc{}};
        ground_ = add_model(model);
        second_ = add_model(model);
        plant_doubles();
    }
    void TearDown() override {
        game::hooks::reset();
        rec_.reset();
        ModelsTest::TearDown();
    }
    kit::Recorder& rec() { return *rec_; }

    // Recording doubles for what the sections call of areas not built here.
    void plant_doubles() {
        const struct {
            uint32_t address;
            const char* name;
            int args;
        } plain[] = {
            {game::fn::RefreshSectionObjects, "RefreshSectionObjects", 2},
            {game::fn::SpawnSectionGroups, "SpawnSectionGroups", 4},
            {game::fn::ReleaseSectionGroups, "ReleaseSectionGroups", 2},
            {game::fn::UnloadAllActorResources, "UnloadAllActorResources", 0},
            {game::fn::InitActorTable, "InitActorTable", 3},
            {game::fn::FreeActorTable, "FreeActorTable", 0},
            {game::fn::ClearCurrentActor, "ClearCurrentActor", 0},
            {game::fn::SetCurrentActor, "SetCurrentActor", 1},
            {game::fn::InitCameraRig, "InitCameraRig", 4},
            {game::fn::InitCameraDirector, "InitCameraDirector", 1},
            {game::fn::FreeCameraDirector, "FreeCameraDirector", 1},
            {game::fn::ClearContactCamera, "ClearContactCamera", 0},
            {game::fn::SetContactCamera, "SetContactCamera", 2},
            {game::fn::ShiftEffectParticles, "ShiftEffectParticles", 2},
            {game::fn::UseEventTrigger, "UseEventTrigger", 3},
            {game::fn::SetUpSky, "SetUpSky", 3},
            {game::fn::ClearWeather, "ClearWeather", 1},
            {game::fn::StopWeather, "StopWeather", 1},
            {game::fn::EnterArea, "EnterArea", 4},
            {game::fn::SetHudShownA, "SetHudShownA", 1},
            {game::fn::SetHudShownB, "SetHudShownB", 1},
            {game::fn::func_8004DA20, "MapLightsInit", 1},
            {game::fn::LightsClearAll, "MapLightsFree", 1},
            {game::fn::func_8004AF0C, "MapScreenPlace", 3},
            {game::fn::MarkSectionVisited, "MapPieceFound", 2},
            {0x8004E58C, "PlayVoiceSamples", 4},
            {0x8004E864, "StopSoundsOfKey", 2},
            {0x8004DDA8, "ShiftSoundSourceAreas", 3},
            {0x80056990, "AgeChartEntries", 0},
            {0x800A8E04, "EmittersReleaseLive", 1},
        };
        for (const auto& d : plain) rec().at(d.address, d.name, d.args);
        // The rig's shift keeps the offset it was given (a local of the caller).
        rec().at(game::fn::ShiftCameraRig, "ShiftCameraRig", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t v = kit::arg_u32(ctx, 1);
            rig_shift_ = {kit::rf32(v), kit::rf32(v + 4), kit::rf32(v + 8)};
            return 0u;
        });
        rec().at(game::fn::PlaceActor, "PlaceActor", 4, [this](uint8_t*, recomp_context*) { return place_answer_; });
        rec().at(game::fn::ActorInTrigger, "ActorInTrigger", 3, [this](uint8_t*, recomp_context*) { return in_trigger_; });
        // The HUD's region look-up sets the sky kind the section asks for.
        rec().at(game::fn::ApplySectionKind, "ApplySectionKind", 2, [this](uint8_t*, recomp_context*) {
            kit::w16(game::mem::sky_state, static_cast<uint16_t>(sky_after_));
            return 0u;
        });
    }

    // ---- The cartridge ----

    // A section record item, entered in the section table at (x, z) with the standard ground
    // model and, when asked, the second model.
    int32_t add_section(int x, int z, const SectionDesc& s = {}, bool second = false, int packing = 0) {
        const int32_t id = cart_.add(kSectionKind, section_record(s), static_cast<int16_t>(packing));
        set_table(x, z, ground_, id, second ? second_ : 0);
        records_[{x, z}] = id;
        return id;
    }
    static void set_table(int x, int z, int32_t ground, int32_t record, int32_t second) {
        namespace te = game::mem::section_table_entry;
        const uint32_t e = game::mem::hud_section_grid + te::row_size * static_cast<uint32_t>(x) + te::size * static_cast<uint32_t>(z);
        kit::w16(e, static_cast<uint16_t>(ground));
        kit::w16(e + 2, static_cast<uint16_t>(record));
        kit::w16(e + 4, static_cast<uint16_t>(second));
    }
    // Plain sections over x0..x1, z0..z1 (those not added yet); the second model on odd x.
    void add_area(int x0, int x1, int z0, int z1) {
        for (int x = x0; x <= x1; x++)
            for (int z = z0; z <= z1; z++)
                if (!records_.count({x, z})) add_section(x, z, {}, x % 2 == 1);
    }
    void open() {
        if (opened_) return;
        opened_ = true;
        kit::call(game::InitAssetDirectory, carttest::Cartridge::kDirectory, carttest::Cartridge::kDataBase);
    }

    // ---- The grid ----

    void load(int x, int z) {
        open();
        kit::call(game::LoadMapSection, x, z);
    }
    // Runs the queued model loads and places what arrived.
    static void settle() {
        kit::call(game::ProcessAssetLoadQueue, game::mem::load_queue, 1);
        kit::call(game::FinishSectionLoads);
    }
    static uint32_t slot(uint32_t x, uint32_t z) { return game::mem::section_grid_slots + 96 * x + 32 * z; }
    static uint32_t item(uint32_t s) { return kit::r32(s + game::mem::map_section_slot::item); }
    static uint32_t record(uint32_t s) { return item(s) == 0 ? 0 : item(s) + 8; }
    // The asset ids of the queued loads and the words they fill.
    static std::vector<std::pair<uint32_t, uint32_t>> queued() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0, n = kit::r16(game::mem::load_queue + game::mem::asset_load_queue::count); i < n; i++) {
            const uint32_t e = game::mem::load_queue + game::mem::asset_load_entry::size * i;
            out.push_back({kit::r32(e + game::mem::asset_load_entry::destination), kit::r32(e + game::mem::asset_load_entry::id)});
        }
        return out;
    }
    // The objects handed to the free queue: {object, kind}.
    static std::vector<std::pair<uint32_t, uint16_t>> freed() {
        std::vector<std::pair<uint32_t, uint16_t>> out;
        for (uint32_t i = 0, n = kit::r16(game::mem::far_cells_free_queue + game::mem::free_queue::count); i < n; i++)
            out.push_back({kit::r32(game::mem::far_cells_free_queue + 8 * i), kit::r16(game::mem::far_cells_free_queue + 8 * i + 4)});
        return out;
    }
    std::vector<uint32_t> args_of(const std::string& name, std::size_t i = 0) const {
        const auto c = rec_->calls_of(name);
        return i < c.size() ? c[i].args : std::vector<uint32_t>{};
    }
    std::size_t count(const std::string& name) const { return rec_->calls_of(name).size(); }

    // An actor record (1920 bytes) in fixture memory, in use, at a position.
    static uint32_t make_actor(float x, float y, float z) {
        const uint32_t a = kit::alloc(game::mem::actor::size);
        kit::w16(a + game::mem::actor::in_use, 1);
        kit::wf32(a + game::mem::actor::position, x);
        kit::wf32(a + game::mem::actor::position + 4, y);
        kit::wf32(a + game::mem::actor::position + 8, z);
        return a;
    }

    std::unique_ptr<kit::Recorder> rec_;
    int32_t ground_ = 0, second_ = 0;
    std::map<std::pair<int, int>, int32_t> records_;
    bool opened_ = false;
    uint32_t place_answer_ = 1, in_trigger_ = 1;
    int16_t sky_after_ = gr::sky_open;
    std::array<float, 3> rig_shift_{};
};

}  // namespace sectiontest
