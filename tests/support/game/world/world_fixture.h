#pragma once
// Fixture for the world's game code: console memory with the game's function table and
// recording doubles, a game heap, a generated cartridge served by the RomRead double, flag
// table images laid out as the cartridge holds them (offsets from the table's start,
// big-endian), controller events, and doubles for the game data of areas not built yet.
#include <map>
#include <string>
#include <vector>

#include "game/assets/cartridge.h"
#include "game/engine_fixture.h"
#include "consoleos/mesgqueue.h"
#include "controller/controller.h"
#include "flags/flags.h"
#include "heap/heap.h"
#include "hooks/hooks.h"
#include "loader/loader.h"
#include "world/world.h"
#include "memory/memory.h"

namespace worldtest {

using carttest::Bytes;
namespace fl = game::flags;
namespace wd = game::world;
namespace ct = game::controller;

inline constexpr uint32_t kHeap = 0x80400000, kHeapSize = 0x200000;

// A derived flag: kind (0..2), operator, constant and its operand ids.
struct Derived {
    uint8_t kind, op;
    uint16_t constant;
    std::vector<uint16_t> operands;
};

// A flag table image: `stored` stored flags (kind 3), then the derived ones.
inline Bytes flag_image(uint32_t stored, const std::vector<Derived>& derived) {
    const uint32_t total = stored + static_cast<uint32_t>(derived.size());
    constexpr uint32_t kEntries = 0x10;
    const uint32_t operands = kEntries + 8 * total;
    Bytes b(operands);
    carttest::put16(b, game::mem::game_flag_table::total, static_cast<uint16_t>(total));
    carttest::put16(b, game::mem::game_flag_table::plain, static_cast<uint16_t>(stored));
    carttest::put32(b, game::mem::game_flag_table::nodes, kEntries);
    carttest::put32(b, game::mem::game_flag_table::inputs, operands);
    for (uint32_t i = 0; i < stored; i++) b[kEntries + 8 * i + game::mem::flag_node::kind] = game::mem::flag_node::kind_plain;
    uint32_t next = 0;
    for (std::size_t k = 0; k < derived.size(); k++) {
        const Derived& d = derived[k];
        const uint32_t at = kEntries + 8 * (stored + static_cast<uint32_t>(k));
        carttest::put16(b, at + game::mem::flag_node::constant, d.constant);
        carttest::put16(b, at + game::mem::flag_node::first_input, static_cast<uint16_t>(next));
        b[at + game::mem::flag_node::kind] = d.kind;
        b[at + game::mem::flag_node::op] = d.op;
        b[at + game::mem::flag_node::inputs] = static_cast<uint8_t>(d.operands.size());
        for (uint16_t id : d.operands) carttest::put16(b, operands + 2 * next++, id);
    }
    b.resize(operands + 2 * next);
    return b;
}

// Controller 0's record with an empty event ring, and the controller lock.
inline void plant_controller() {
    const uint32_t record = kit::alloc(game::mem::controller_record::size), ring = kit::alloc(game::mem::input_event::size * game::mem::controller_record::ring_events);
    kit::w32(game::mem::records, record);
    kit::w32(record + game::mem::controller_record::ring, ring);
    kit::w8(game::mem::controller_count, 1);
    kit::call(game::osCreateMesgQueue_recomp, game::mem::lock, kit::alloc(8), 1);
}
// Queues `n` events (one per 1/60 s on the console) with these buttons.
inline void queue_events(uint32_t n, uint32_t buttons = 0) {
    const uint32_t record = kit::r32(game::mem::records);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t index = (kit::r8(record + game::mem::controller_record::read) + kit::r8(record + game::mem::controller_record::queued)) % game::mem::controller_record::ring_events;
        kit::w32(kit::r32(record + game::mem::controller_record::ring) + game::mem::input_event::size * index + game::mem::input_event::pressed, buttons);
        kit::w8(record + game::mem::controller_record::queued, static_cast<uint8_t>(kit::r8(record + game::mem::controller_record::queued) + 1));
    }
}
inline uint32_t queued_events() { return kit::r8(kit::r32(game::mem::records) + game::mem::controller_record::queued); }

// The databases a game in play holds: the word of each handle, the handle block's size, the
// loader and the release, in the order they are made.
struct Database {
    uint32_t handle, size, load, release;
    const char* loader;
};
inline constexpr Database kDatabases[8] = {
    {0x800E2B30, 20, 0x8006D968, 0x8006DA98, "LoadSpellTable"},
    {0x800E2B80, 28, 0x8006DF04, 0x8006E034, "LoadWeaponTable"},
    {0x800E2980, 28, 0x8006D344, 0x8006D46C, "LoadMiscItemTable"},
    {0x800E2830, 20, 0x8006C18C, 0x8006C2AC, "LoadEntityTable"},
    {0x800E0C40, 8, 0x8006B270, 0x8006B390, "LoadArmourTable"},
    {0x800E0CA0, 8, 0x8006B964, 0x8006BA10, "LoadLootTable"},
    {0x800E2B20, 8, 0x8006D670, 0x8006D71C, "LoadShopTable"},
    {0x800E0CF0, 8, 0x8006BBC8, 0x8006BC74, "LoadFigureTable"},
};

class WorldTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        game::hooks::reset();
        kit::write_string(game::mem::failure_format, "%d");
        kit::call(game::HeapInit, kHeap, kHeapSize);
        carttest::g_cart = &cart_;
        carttest::g_reads.clear();
        doubles_.replace(game::RomRead, carttest::rom_read_double);
        // The flag evaluator's game data: operand i's bit, and the masks of n operands.
        for (uint32_t p = 0; p < 16; p++) kit::w16(game::mem::position_masks + 2 * p, static_cast<uint16_t>(1u << p));
        for (uint32_t n = 0; n <= 16; n++) kit::w16(game::mem::count_masks + 2 * n, static_cast<uint16_t>((1u << n) - 1));
    }
    void TearDown() override {
        game::hooks::reset();
        EngineTest::TearDown();
    }

    // A flag table in fixture memory, made ready as the game's initialiser does, held as the
    // game's table.
    static uint32_t plant_flags(uint32_t stored, const std::vector<Derived>& derived = {}) {
        const Bytes image = flag_image(stored, derived);
        const uint32_t t = kit::alloc(static_cast<uint32_t>(image.size()));
        kit::write_bytes(t, image.data(), image.size());
        kit::call(game::FlagTableInit, t);
        kit::w32(game::mem::flag_table, t);
        return t;
    }
    static uint32_t entry(uint32_t id) { return kit::r32(kit::r32(game::mem::flag_table) + game::mem::game_flag_table::nodes) + 8 * id; }
    static uint8_t value(uint32_t id) { return kit::r8(entry(id) + game::mem::flag_node::value); }
    static void poke(uint32_t id, uint8_t v) { kit::w8(entry(id) + game::mem::flag_node::value, v); }
    static uint16_t changed() { return kit::r16(kit::r32(game::mem::flag_table) + game::mem::game_flag_table::changed); }
    static void set_changed(uint16_t v) { kit::w16(kit::r32(game::mem::flag_table) + game::mem::game_flag_table::changed, v); }
    static uint32_t get_flag(uint32_t id) { return kit::call(game::GetGameFlag, id).u32(); }
    static void set_flag(uint32_t id, uint32_t v) { kit::call(game::SetGameFlag, id, v); }
    static uint32_t heap_used() { return kit::r32(game::mem::bytes_used); }

    // The flag table image on the cartridge, where LoadFlagTable reads it.
    void plant_flag_image(uint32_t stored, const std::vector<Derived>& derived = {}) {
        const Bytes image = flag_image(stored, derived);
        const uint32_t at = wd::flag_image - carttest::Cartridge::kBus;
        if (cart_.rom.size() < at + wd::flag_image_size) cart_.rom.resize(at + wd::flag_image_size);
        std::copy(image.begin(), image.end(), cart_.rom.begin() + at);
    }

    // Doubles for what a game in play holds of other areas: the databases' loaders and
    // releases, the sound manager, the party, the character copies, the clock, the map screen
    // and the HUD, all recorded. The start date handed to the clock is kept.
    void game_data_doubles() {
        for (const Database& d : kDatabases) {
            rec().at(d.load, d.loader, 1);
            rec().at(d.release, "Free" + std::string(d.loader + 4), 1);
        }
        const std::pair<uint32_t, const char*> plain[] = {
            {game::fn::ClearScreenRequest, "ClearScreenRequest"}, {0x8004DF08, "InitSoundManager"},
            {0x8004E7EC, "FreeSoundManager"},                   {game::fn::NewParty, "NewParty"},
            {game::fn::FreeParty, "FreeParty"},                   {game::fn::AddPartyMember, "AddPartyMember"},
            {game::fn::AllocCharacterCopies, "AllocCharacterCopies"},
            {game::fn::FreeCharacterCopies, "FreeCharacterCopies"},
            {game::fn::InitWorldClock, "InitWorldClock"},         {game::fn::MapViewInit, "MapViewInit"},
            {game::fn::MapViewReset, "MapViewReset"},             {game::fn::LoadLensFlare, "LoadLensFlare"},
            {game::fn::SkyBodiesInit, "SkyBodiesInit"},           {game::fn::LoadSkySprites, "LoadSkySprites"},
            {game::fn::FreeLensFlare, "FreeLensFlare"},           {game::fn::FreeSkySprites, "FreeSkySprites"},
            {game::fn::SkyBodiesFree, "SkyBodiesFree"},           {game::fn::ResetChart, "ResetChart"},
            {game::fn::LoadPotionNames, "LoadPotionNames"},       {game::fn::FreePotionNames, "FreePotionNames"},
        };
        for (const auto& [address, name] : plain) rec().at(address, name, 2);
        rec().at(game::fn::SetClockFromDate, "SetClockFromDate", 2, [this](uint8_t*, recomp_context* ctx) {
            start_date_ = kit::read_bytes(kit::arg_u32(ctx, 1), 6);
            return 0u;
        });
        kit::w8(game::mem::first_character, 0x31);
        plant_flag_image(2400);
    }
    // The names of the recorded calls.
    std::vector<std::string> names() const { return rec_ ? rec_->names() : std::vector<std::string>{}; }

    carttest::Cartridge cart_;
    std::vector<uint8_t> start_date_;
};

}  // namespace worldtest
