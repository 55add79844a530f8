// Characters in the state stream. Every block has a fixed width, so that a missing character
// is skipped by a known number of bits and the reader can make each character afresh from the
// game database and then put the saved state over it: a party member is the 720-bit character
// part, fifteen spell effects and seven timed effects (1280 bits); a kept companion is the
// character part alone; the leader is followed by its name and three more spell schools.
#include "characters/characters.h"
#include "combat/combat.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "save/local.h"
#include "memory/memory.h"

namespace game {
using namespace save;

namespace {

constexpr uint32_t kCharacterRest = character_bits - 8;  // after the id byte
constexpr uint32_t kMemberRest = member_bits - character_bits;
constexpr uint32_t kFieldMask24 = 0xFFFFFFu;

// The spell table: a school's count and first row (school 0 is listed as 5), and a row's id.
uint32_t spell_table_of(uint8_t* rdram) { return mem_u32(rdram, mem::spell_table); }
uint32_t listed_school(uint32_t school) { return school == 0 ? 5u : school; }
uint32_t school_count(uint8_t* rdram, uint32_t school) {
    return mem_u8(rdram, spell_table_of(rdram) + mem::spell_header::counts + listed_school(school));
}
uint32_t school_spell_id(uint8_t* rdram, uint32_t school, uint32_t i) {
    const uint32_t table = spell_table_of(rdram);
    const uint32_t row = mem_u8(rdram, table + mem::spell_header::firsts + listed_school(school)) + i;
    return mem_u16(rdram, mem_u32(rdram, table + mem::spell_header::rows) + mem::spell_row::size * row);
}
// The own school is padded to the width of 13 spells, from the raw school byte's count.
uint32_t school_padding(uint8_t* rdram, uint32_t school) {
    const int32_t n = static_cast<int8_t>(mem_u8(rdram, spell_table_of(rdram) + mem::spell_header::counts + school));
    return static_cast<uint32_t>(static_cast<int32_t>(spell_pad_base) - 4 * n) & 0xFFu;
}
uint32_t school_of(uint8_t* rdram, uint32_t c) { return mem_u8(rdram, mem_u32(rdram, c + mem::character::experience) + mem::experience_record::school); }

// A character's spells: school 4, the own school, then the padding; 92 bits without a list.
// `school_part` writes or reads one school.
void spell_list_part(uint8_t* rdram, recomp_context* ctx, GameFunction school_part) {
    const uint32_t stream = abi::a0(ctx), list = abi::a1(ctx), school = abi::a2(ctx) & 0xFFu;
    if (list == 0) return stream_skip(rdram, ctx, stream, spell_bits);
    abi::call(school_part, rdram, ctx, stream, list, common_school);
    abi::call(school_part, rdram, ctx, stream, list, school);
    stream_skip(rdram, ctx, stream, school_padding(rdram, school));
}

uint32_t new_block(uint8_t* rdram, recomp_context* ctx, uint32_t size) {
    const uint32_t block = heap_alloc(rdram, ctx, size, mem::stream_tag, 0);
    for (uint32_t i = 0; i < size; i += 4) mem_u32(rdram, block + i) = 0;
    return block;
}

}  // namespace

GAME_FUNC(WriteExperience) {
    const uint32_t stream = abi::a0(ctx), x = abi::a1(ctx);
    if (x == 0) return stream_skip(rdram, ctx, stream, experience_bits);
    stream_put(rdram, ctx, stream, mem_u32(rdram, x + mem::experience_record::total), 24);
    stream_put(rdram, ctx, stream, mem_u32(rdram, x + mem::experience_record::spendable), 24);
}

GAME_FUNC(ReadExperience) {
    const uint32_t stream = abi::a0(ctx), x = abi::a1(ctx);
    if (x == 0) return stream_skip(rdram, ctx, stream, experience_bits);
    mem_u32(rdram, x + mem::experience_record::total) = stream_take(rdram, ctx, stream, 24) & kFieldMask24;
    mem_u32(rdram, x + mem::experience_record::spendable) = stream_take(rdram, ctx, stream, 24) & kFieldMask24;
}

GAME_FUNC(WriteStats) {
    const uint32_t stream = abi::a0(ctx), stats = mem_u32(rdram, abi::a1(ctx) + mem::character::stats);
    if (stats == 0) return stream_skip(rdram, ctx, stream, stats_bits);
    abi::call(SaveStats, rdram, ctx, stats, stream);
}

GAME_FUNC(ReadStats) {
    const uint32_t stream = abi::a0(ctx), stats = abi::a1(ctx);
    if (stats == 0) return stream_skip(rdram, ctx, stream, stats_bits);
    abi::call(LoadStats, rdram, ctx, stats, stream);
}

// One rank a spell of the school, in table order: the rank the list holds, or 0.
GAME_FUNC(WriteSchoolSpells) {
    const uint32_t stream = abi::a0(ctx), list = abi::a1(ctx), school = abi::a2(ctx) & 0xFFu;
    StackFrame frame(ctx, 8);
    const uint32_t found = frame.base();
    const uint32_t n = school_count(rdram, school);
    for (uint32_t i = 0; i < n; i++) {
        uint32_t rank = 0;
        if (abi::call(FindIdInList, rdram, ctx, list, school_spell_id(rdram, school, i), found) != 0)
            rank = mem_u8(rdram, mem_u32(rdram, mem_u32(rdram, list + mem::spell_list::array) + 4 * mem_u8(rdram, found)) + mem::spell_record::rank);
        stream_put(rdram, ctx, stream, rank, 4);
    }
}

// A rank of 0 adds nothing; a spell the list already holds is not added a second time (the
// leader's own school is in the stream twice when it is one of schools 1 to 3).
GAME_FUNC(ReadSchoolSpells) {
    const uint32_t stream = abi::a0(ctx), list = abi::a1(ctx), school = abi::a2(ctx) & 0xFFu;
    StackFrame frame(ctx, 8);
    const uint32_t found = frame.base();
    const uint32_t n = school_count(rdram, school);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t rank = stream_take(rdram, ctx, stream, 4);
        if (rank == 0) continue;
        const uint32_t id = school_spell_id(rdram, school, i);
        if (abi::call(FindIdInList, rdram, ctx, list, id, found) != 0) continue;
        abi::call(AppendSpell, rdram, ctx, list, id, rank);
    }
}

GAME_FUNC(WriteSpellList) { spell_list_part(rdram, ctx, WriteSchoolSpells); }
GAME_FUNC(ReadSpellList) { spell_list_part(rdram, ctx, ReadSchoolSpells); }

// 0xFF, a strength that lasts, is kept as the field's top value 31.
GAME_FUNC(WriteSpellEffect) {
    const uint32_t stream = abi::a0(ctx), e = abi::a1(ctx);
    if (e == 0) return stream_skip(rdram, ctx, stream, effect_bits);
    stream_put(rdram, ctx, stream, mem_u8(rdram, e + mem::status_effect::rank), 4);
    stream_put(rdram, ctx, stream, mem_u8(rdram, e + mem::status_effect::id), 6);
    const uint32_t strength = mem_u8(rdram, e + mem::status_effect::strength);
    stream_put(rdram, ctx, stream, strength == 0xFF ? 31u : strength, 5);
    stream_put(rdram, ctx, stream, mem_u32(rdram, e + mem::status_effect::word) != 0 ? 1u : 0u, 1);
    abi::call(WriteTickTime, rdram, ctx, stream, mem_u32(rdram, e + mem::status_effect::duration));
}

GAME_FUNC(ReadSpellEffect) {
    const uint32_t stream = abi::a0(ctx);
    const uint32_t level = stream_take(rdram, ctx, stream, 4);
    if (level == 0) {
        stream_skip(rdram, ctx, stream, effect_bits - 4);
        return abi::ret(ctx, 0);
    }
    const uint32_t e = heap_alloc(rdram, ctx, mem::status_effect::size, mem::stream_tag, 0);
    const uint32_t row = stream_take(rdram, ctx, stream, 6);
    const uint32_t strength = stream_take(rdram, ctx, stream, 5);
    const uint32_t flag = stream_take(rdram, ctx, stream, 1);
    abi::call_at(rdram, ctx, fn::InitStatusEffect, {e, row, level, 0, strength, flag});
    if (mem_u8(rdram, e + mem::status_effect::strength) == 31) mem_u8(rdram, e + mem::status_effect::strength) = 0xFF;
    mem_u32(rdram, e + mem::status_effect::duration) = abi::call(ReadTickTime, rdram, ctx, stream);
    abi::ret(ctx, e);
}

GAME_FUNC(WriteTimedEffect) {
    const uint32_t stream = abi::a0(ctx), e = abi::a1(ctx);
    if (e == 0) return stream_skip(rdram, ctx, stream, timed_bits);
    stream_put(rdram, ctx, stream, mem_u8(rdram, e + mem::potion_effect::kind), 4);
    stream_put(rdram, ctx, stream, mem_u8(rdram, e + mem::potion_effect::byte), 4);
    abi::call(WriteTickTime, rdram, ctx, stream, mem_u32(rdram, e + mem::potion_effect::ticks));
}

GAME_FUNC(ReadTimedEffect) {
    const uint32_t stream = abi::a0(ctx), c = abi::a1(ctx);
    const uint32_t kind = stream_take(rdram, ctx, stream, 4);
    if (kind == 0) return stream_skip(rdram, ctx, stream, timed_bits - 4);
    const uint32_t value = stream_take(rdram, ctx, stream, 4);
    const uint32_t ticks = abi::call(ReadTickTime, rdram, ctx, stream);
    abi::call_at(rdram, ctx, fn::AddPotionEffect, {c, kind, value, ticks});
}

// The name takes 160 bits whatever its length; a longer name than the format holds keeps its
// first 20 characters.
GAME_FUNC(WriteLeaderExtra) {
    const uint32_t stream = abi::a0(ctx), c = abi::a1(ctx);
    const uint32_t name = mem_u32(rdram, c + mem::character::name);
    uint32_t n = abi::call(strlen, rdram, ctx, name) & 0xFFu;
    if (n > leader_name_limit) n = leader_name_limit;
    for (uint32_t i = 0; i < n; i++) stream_put(rdram, ctx, stream, mem_u8(rdram, name + i), 8);
    stream_skip(rdram, ctx, stream, leader_name_bits - 8 * n);
    const uint32_t list = mem_u32(rdram, c + mem::character::spells);
    for (uint32_t school = 1; school <= 3; school++) abi::call(WriteSchoolSpells, rdram, ctx, stream, list, school);
}

// The stream holds no terminator: a name of the full 20 characters is ended inside the name's
// buffer (the character row's 22-byte name field) at its 21st byte. Without a leader the
// bits are passed over and nothing is written.
GAME_FUNC(ReadLeaderExtra) {
    const uint32_t stream = abi::a0(ctx), c = abi::a1(ctx);
    if (c == 0) return stream_skip(rdram, ctx, stream, leader_extra_bits(rdram));
    const uint32_t name = mem_u32(rdram, c + mem::character::name);
    for (uint32_t i = 0; i < leader_name_limit; i++) mem_u8(rdram, name + i) = 0;
    for (uint32_t i = 0; i < leader_name_limit; i++)
        mem_u8(rdram, name + i) = static_cast<uint8_t>(stream_take(rdram, ctx, stream, 8));
    mem_u8(rdram, name + leader_name_limit) = 0;
    const uint32_t list = mem_u32(rdram, c + mem::character::spells);
    for (uint32_t school = 1; school <= 3; school++) abi::call(ReadSchoolSpells, rdram, ctx, stream, list, school);
}

GAME_FUNC(WriteCharacter) {
    const uint32_t stream = abi::a0(ctx), c = abi::a1(ctx);
    if (c == 0) return stream_skip(rdram, ctx, stream, character_bits);
    stream_put(rdram, ctx, stream, mem_u16(rdram, c + mem::character::id) & 0xFFu, 8);
    abi::call(WriteExperience, rdram, ctx, stream, mem_u32(rdram, c + mem::character::experience));
    abi::call(WriteStats, rdram, ctx, stream, c);
    abi::call(SaveSkills, rdram, ctx, mem_u32(rdram, c + mem::character::skills), stream);
    const uint32_t hands = mem_u32(rdram, c + mem::character::armour);
    abi::call(WriteItem, rdram, ctx, stream, mem_u32(rdram, hands));
    abi::call(WriteItem, rdram, ctx, stream, mem_u32(rdram, hands + 4));
    abi::call(WriteItem, rdram, ctx, stream, mem_u32(rdram, c + mem::character::weapon));
    const uint32_t pack = mem_u32(rdram, mem_u32(rdram, c + mem::character::worn) + mem::item_list_record::array);
    for (uint32_t k = 0; k < pack_slots; k++) abi::call(WriteItem, rdram, ctx, stream, mem_u32(rdram, pack + 4 * k));
    abi::call(WriteSpellList, rdram, ctx, stream, mem_u32(rdram, c + mem::character::spells), school_of(rdram, c));
}

// The character is made from the database, stripped of its starting equipment, and the
// saved state is put over it.
GAME_FUNC(ReadCharacter) {
    const uint32_t stream = abi::a0(ctx);
    const uint32_t number = stream_take(rdram, ctx, stream, 8);
    if (number == 0) {
        stream_skip(rdram, ctx, stream, kCharacterRest);
        return abi::ret(ctx, 0);
    }
    const uint32_t c = heap_alloc(rdram, ctx, mem::character::size, mem::stream_tag, 0);
    abi::call(NewCharacter, rdram, ctx, c, id_type_character + number, setup_kind);
    abi::call(CharacterRemoveAllItems, rdram, ctx, c);
    abi::call(ReadExperience, rdram, ctx, stream, mem_u32(rdram, c + mem::character::experience));
    abi::call(ReadStats, rdram, ctx, stream, mem_u32(rdram, c + mem::character::stats));
    abi::call(LoadSkills, rdram, ctx, mem_u32(rdram, c + mem::character::skills), stream);
    abi::call(ReadFirstHandItem, rdram, ctx, stream, c);
    abi::call(ReadSecondHandItem, rdram, ctx, stream, c);
    abi::call(ReadBodyItem, rdram, ctx, stream, c);
    for (uint32_t k = 0; k < pack_slots; k++) abi::call(ReadPackItem, rdram, ctx, stream, c);
    const uint32_t list = mem_u32(rdram, c + mem::character::spells);
    abi::call(FreeSpellEntries, rdram, ctx, list);
    abi::call(AllocSpellList, rdram, ctx, list, 0);
    abi::call(ReadSpellList, rdram, ctx, stream, list, school_of(rdram, c));
    abi::ret(ctx, c);
}

// The state stream writes the copies of the members, and a copy carries no effects of its own:
// the effects are taken from the party member with the copy's id, so that a save (and the
// snapshot behind every full-screen text) keeps them.
GAME_FUNC(WritePartyMember) {
    const uint32_t stream = abi::a0(ctx), copy = abi::a1(ctx);
    if (copy == 0) return stream_skip(rdram, ctx, stream, member_bits);
    abi::call(WriteCharacter, rdram, ctx, stream, copy);
    uint32_t c = copy;
    if (const uint32_t party = party_of(rdram); party != 0)
        if (const uint32_t m = abi::call(QueryById, rdram, ctx, party, mem_u16(rdram, copy + mem::character::id)); m != 0) c = m;
    if (const uint32_t effects = mem_u32(rdram, c + mem::character::effects); effects != 0)
        for (uint32_t i = 0; i < effect_slots; i++)
            abi::call(WriteSpellEffect, rdram, ctx, stream, mem_u32(rdram, effects + 4 * i));
    else
        stream_skip(rdram, ctx, stream, effect_slots * effect_bits);
    if (const uint32_t timed = mem_u32(rdram, c + mem::character::potions); timed != 0)
        for (uint32_t i = 0; i < timed_slots; i++)
            abi::call(WriteTimedEffect, rdram, ctx, stream, mem_u32(rdram, timed + 4 * i));
    else
        stream_skip(rdram, ctx, stream, timed_slots * timed_bits);
}

// The fresh character's own effect and timed-effect arrays are filled in place (the timed one
// is made when the character has none), and a portrait the set-up loaded is kept: loading
// them again would leave the first ones on the heap for good.
GAME_FUNC(ReadPartyMember) {
    const uint32_t stream = abi::a0(ctx);
    const uint32_t c = abi::call(ReadCharacter, rdram, ctx, stream);
    if (c == 0) {
        stream_skip(rdram, ctx, stream, kMemberRest);
        return abi::ret(ctx, 0);
    }
    const uint32_t effects = mem_u32(rdram, c + mem::character::effects);
    for (uint32_t i = 0; i < effect_slots; i++)
        mem_u32(rdram, effects + 4 * i) = abi::call(ReadSpellEffect, rdram, ctx, stream);
    uint32_t timed = mem_u32(rdram, c + mem::character::potions);
    if (timed == 0) {
        timed = new_block(rdram, ctx, 4 * timed_slots);
        mem_u32(rdram, c + mem::character::potions) = timed;
    }
    for (uint32_t i = 0; i < timed_slots; i++) mem_u32(rdram, timed + 4 * i) = 0;
    for (uint32_t i = 0; i < timed_slots; i++) abi::call(ReadTimedEffect, rdram, ctx, stream, c);
    if (mem_u32(rdram, c + mem::character::portrait) == 0) {
        const uint32_t image = abi::call(GetIdImage, rdram, ctx, mem_u32(rdram, mem::entity_table), mem_u16(rdram, c + mem::character::id));
        mem_u32(rdram, c + mem::character::portrait) = abi::call(LoadBundleImage, rdram, ctx, image & 0xFFFFu);
    }
    abi::ret(ctx, c);
}

}  // namespace game
