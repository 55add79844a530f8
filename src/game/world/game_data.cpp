// What a game in play holds: the eight databases, the flag table, the party with its first
// character, the clock at the start date, the map screen and the HUD; and their release, in
// the reverse order of the databases.
#include "memory/prelude.h"
#include "combat/combat.h"
#include "events/events.h"
#include "heap/heap.h"
#include "world/world.h"
#include "memory/memory.h"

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
    {mem::spell_table, 20, LoadSpellTable, FreeSpellTable},
    {mem::weapon_table, 28, LoadWeaponTable, FreeWeaponTable},
    {mem::misc_item_table, 28, LoadMiscItemTable, FreeMiscItemTable},
    {mem::entity_table, 20, LoadEntityTable, FreeEntityTable},
    {mem::armour_table, 8, LoadArmourTable, FreeArmourTable},
    {mem::loot_table, 8, LoadLootTable, FreeLootTable},
    {mem::shop_table, 8, LoadShopTable, FreeShopTable},
    {mem::figure_table, 8, LoadFigureTable, FreeFigureTable},
};

}  // namespace

GAME_FUNC(LoadGameData) {
    call0(rdram, ctx, fn::ClearScreenRequest);
    abi::call(InitSoundManager, rdram, ctx, mem::sound_manager);
    for (const Database& d : kDatabases) mem_u32(rdram, d.handle) = heap_alloc(rdram, ctx, d.size, mem::world_tag, 96);
    for (const Database& d : kDatabases) abi::call(d.load, rdram, ctx, mem_u32(rdram, d.handle));
    abi::call(LoadFlagTable, rdram, ctx);

    const uint32_t party = heap_alloc(rdram, ctx, mem::party::size, mem::world_tag, 117);
    mem_u32(rdram, mem::party_record) = party;
    call1(rdram, ctx, fn::NewParty, party);
    call0(rdram, ctx, fn::AllocCharacterCopies);
    abi::call_at(rdram, ctx, fn::AddPartyMember, {party, character_type | mem_u8(rdram, mem::first_character)});
    mem_u32(rdram, party + mem::party::gold) = 1;

    const uint32_t clock = heap_alloc(rdram, ctx, mem::world_clock::size, mem::world_tag, 126);
    mem_u32(rdram, mem::clock_record) = clock;
    call1(rdram, ctx, fn::InitWorldClock, clock);
    {
        StackFrame date(ctx, 8);
        for (uint32_t i = 0; i < 6; i++) mem_u8(rdram, date.base() + i) = kStartDate[i];
        abi::call_at(rdram, ctx, fn::SetClockFromDate, {clock, date.base()});
    }
    call1(rdram, ctx, fn::MapViewInit, mem::map_screen);

    mem_u32(rdram, mem::field_picture) = 0;
    mem_u8(rdram, mem::field_byte_5c) = 0;
    mem_u8(rdram, mem::field_byte_5d) = 0;
    for (uint32_t word : field_words) mem_u32(rdram, word) = 0;
    for (uint32_t i = 0; i < 4; i++) mem_u8(rdram, mem::backdrop_tint + i) = 255;

    for (uint32_t f : {fn::LoadLensFlare, fn::SkyBodiesInit, fn::LoadSkySprites, fn::ResetChart,
                       fn::LoadPotionNames})
        call0(rdram, ctx, f);
}

// The database handle words keep their stale values; the party and clock words are cleared.
GAME_FUNC(UnloadGameData) {
    abi::call(FreeSoundManager, rdram, ctx, mem::sound_manager);
    for (uint32_t i = 8; i-- > 0;) {
        const uint32_t handle = mem_u32(rdram, kDatabases[i].handle);
        abi::call(kDatabases[i].release, rdram, ctx, handle);
        heap_free(rdram, ctx, handle, mem::world_tag, 175);
    }
    const uint32_t party = mem_u32(rdram, mem::party_record);
    call1(rdram, ctx, fn::FreeParty, party);
    heap_free(rdram, ctx, party, mem::world_tag, 181);
    mem_u32(rdram, mem::party_record) = 0;
    heap_free(rdram, ctx, mem_u32(rdram, mem::clock_record), mem::world_tag, 184);
    mem_u32(rdram, mem::clock_record) = 0;
    for (uint32_t f : {fn::FreeLensFlare, fn::FreeSkySprites, fn::SkyBodiesFree}) call0(rdram, ctx, f);
    abi::call(FreeFlagTable, rdram, ctx);
    call0(rdram, ctx, fn::FreeCharacterCopies);
    call1(rdram, ctx, fn::MapViewReset, mem::map_screen);
    call0(rdram, ctx, fn::FreePotionNames);
}

}  // namespace game
