// What a game in play holds: the eight databases, the flag table, the party with its first
// character, the clock at the start date, the map screen and the HUD; and their release, in
// the reverse order of the databases.
#include "abi.h"
#include "call.h"
#include "combat/combat.h"
#include "events/events.h"
#include "heap/heap.h"
#include "world/world.h"

namespace game {
namespace {

using recomp::mem_u32;
using recomp::mem_u8;
using namespace world;

void call1(uint8_t* rdram, recomp_context* ctx, uint32_t address, uint32_t x0) { abi::call_at(rdram, ctx, address, {x0}); }
void call0(uint8_t* rdram, recomp_context* ctx, uint32_t address) { abi::call_at(rdram, ctx, address, {}); }

// A new game's date: 56-day periods, weeks, days, hours, minutes, seconds.
constexpr uint8_t kStartDate[6] = {0, 6, 2, 12, 0, 0};

// The databases in the order they are made: the word holding each one's handle, the handle
// block's size, its loader and its release.
struct Database {
    uint32_t handle, size;
    GameFunction load, release;
};
const Database kDatabases[8] = {
    {combat::spell_table, 20, LoadSpellTable, FreeSpellTable},
    {combat::weapon_table, 28, LoadWeaponTable, FreeWeaponTable},
    {combat::misc_item_table, 28, LoadMiscItemTable, FreeMiscItemTable},
    {combat::entity_table, 20, LoadEntityTable, FreeEntityTable},
    {combat::armour_table, 8, LoadArmourTable, FreeArmourTable},
    {combat::loot_table, 8, LoadLootTable, FreeLootTable},
    {combat::shop_table, 8, LoadShopTable, FreeShopTable},
    {combat::figure_table, 8, LoadFigureTable, FreeFigureTable},
};

}  // namespace

GAME_FUNC(LoadGameData) {
    call0(rdram, ctx, calls::clear_screen_request);
    abi::call(InitSoundManager, rdram, ctx, sound_manager);
    for (const Database& d : kDatabases) mem_u32(rdram, d.handle) = heap_alloc(rdram, ctx, d.size, tag, 96);
    for (const Database& d : kDatabases) abi::call(d.load, rdram, ctx, mem_u32(rdram, d.handle));
    abi::call(LoadFlagTable, rdram, ctx);

    const uint32_t party = heap_alloc(rdram, ctx, party_size, tag, 117);
    mem_u32(rdram, party_record) = party;
    call1(rdram, ctx, calls::new_party, party);
    call0(rdram, ctx, calls::alloc_character_copies);
    abi::call_at(rdram, ctx, calls::add_party_member, {party, character_type | mem_u8(rdram, first_character)});
    mem_u32(rdram, party + party_counter) = 1;

    const uint32_t clock = heap_alloc(rdram, ctx, clock_size, tag, 126);
    mem_u32(rdram, clock_record) = clock;
    call1(rdram, ctx, calls::init_world_clock, clock);
    {
        StackFrame date(ctx, 8);
        for (uint32_t i = 0; i < 6; i++) mem_u8(rdram, date.base() + i) = kStartDate[i];
        abi::call_at(rdram, ctx, calls::set_clock_from_date, {clock, date.base()});
    }
    call1(rdram, ctx, calls::map_view_init, map_screen);

    mem_u32(rdram, field_picture) = 0;
    mem_u8(rdram, field_byte_5c) = 0;
    mem_u8(rdram, field_byte_5d) = 0;
    for (uint32_t word : field_words) mem_u32(rdram, word) = 0;
    for (uint32_t i = 0; i < 4; i++) mem_u8(rdram, field_bytes_ff + i) = 255;

    for (uint32_t f : {calls::load_lens_flare, calls::sky_bodies_init, calls::load_sky_sprites, calls::reset_chart,
                       calls::load_potion_names})
        call0(rdram, ctx, f);
}

// The database handle words keep their stale values; the party and clock words are cleared.
GAME_FUNC(UnloadGameData) {
    abi::call(FreeSoundManager, rdram, ctx, sound_manager);
    for (uint32_t i = 8; i-- > 0;) {
        const uint32_t handle = mem_u32(rdram, kDatabases[i].handle);
        abi::call(kDatabases[i].release, rdram, ctx, handle);
        heap_free(rdram, ctx, handle, tag, 175);
    }
    const uint32_t party = mem_u32(rdram, party_record);
    call1(rdram, ctx, calls::free_party, party);
    heap_free(rdram, ctx, party, tag, 181);
    mem_u32(rdram, party_record) = 0;
    heap_free(rdram, ctx, mem_u32(rdram, clock_record), tag, 184);
    mem_u32(rdram, clock_record) = 0;
    for (uint32_t f : {calls::free_lens_flare, calls::free_sky_sprites, calls::sky_bodies_free}) call0(rdram, ctx, f);
    abi::call(FreeFlagTable, rdram, ctx);
    call0(rdram, ctx, calls::free_character_copies);
    call1(rdram, ctx, calls::map_view_reset, map_screen);
    call0(rdram, ctx, calls::free_potion_names);
}

}  // namespace game
