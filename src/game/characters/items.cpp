// Items by id: the high byte is the kind, which picks the database table describing the item
// (armour and shields, weapons, potions, everything else). An item header (20 bytes) holds
// the id, name, requirement, price and its modifier and spell-charge blocks; an item record
// (36 bytes) adds four general bytes, a second modifier, a worn effect and a factor. Each
// owns its blocks; the holder owns the header or record itself.
#include "characters/local.h"
#include "flags/flags.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

// Where a table's rows are and which row bytes an item reads.
struct Columns {
    uint32_t global, rows_at, size;
    bool other_ids;  // rows by LookupOtherIdIndex, else by LookupDatabaseIndex
    uint32_t price, requirement, modifier, modifier2, spell, charges, spell_rank, effect, effect_rank, factor,
        factor_value;
};
namespace ar = mem::armour_row;
namespace wr = mem::weapon_row;
namespace gr = mem::general_item_row;
constexpr Columns kArmour{mem::armour_table, mem::armour_header::rows, databases::armour_size, false,
    ar::price, ar::requirement, ar::modifier, ar::modifier2, ar::spell, ar::charges, ar::spell_rank, ar::effect,
    ar::effect_rank, ar::factor, ar::factor_value};
// A weapon row keeps its spell's rank in the byte after its price.
constexpr Columns kWeapon{mem::weapon_table, mem::weapon_header::rows, databases::weapon_size, false,
    wr::price, wr::requirement, wr::modifier, wr::modifier2, wr::spell, wr::charges, wr::spell_rank, wr::effect,
    wr::effect_rank, wr::factor, wr::factor_value};
constexpr Columns kGeneral{mem::misc_item_table, mem::general_item_header::rows, databases::misc_item_size, true,
    gr::price, gr::requirement, gr::modifier, gr::modifier2, gr::spell, gr::charges, gr::spell_rank, gr::effect,
    gr::effect_rank, gr::factor, gr::factor_value};
// The general row's four bytes, in the order of the record's item_record::bytes.
constexpr uint32_t kGeneralBytes[4] = {gr::exp3, gr::exp2, gr::intelligence, gr::strength};

uint32_t kind_of(uint32_t id) { return (id >> 8) & 0xFFu; }

uint32_t row_of(uint8_t* rdram, recomp_context* ctx, const Columns& t, uint32_t id) {
    const uint32_t index =
        t.other_ids ? abi::call(LookupOtherIdIndex, rdram, ctx, id & 0xFFFFu) : lookup(rdram, ctx, id);
    return mem_u32(rdram, mem_u32(rdram, t.global) + t.rows_at) + index * t.size;
}

bool has(uint8_t* rdram, uint32_t at) { return mem_s8(rdram, at) != -1; }

// A 2-byte modifier {code, amount} from two row bytes, held at `holder`.
void new_modifier(uint8_t* rdram, recomp_context* ctx, uint32_t holder, uint32_t row_at, uint32_t block_tag) {
    const uint32_t m = alloc(rdram, ctx, mem::item_modifier::size, block_tag);
    mem_u32(rdram, holder) = m;
    abi::call(SetItemModifier, rdram, ctx, m, mem_u8(rdram, row_at), mem_u8(rdram, row_at + 1));
}

void base_setup(uint8_t* rdram, recomp_context* ctx, const Columns& t, uint32_t base, uint32_t id) {
    clear_words(rdram, base, mem::item_base::size);
    const uint32_t row = row_of(rdram, ctx, t, id);
    mem_u16(rdram, base + mem::item_base::id) = static_cast<uint16_t>(id);
    mem_u32(rdram, base + mem::item_base::name) = row + mem::character_row::name;
    mem_u8(rdram, base + mem::item_base::requirement) = mem_u8(rdram, row + t.requirement);
    mem_u16(rdram, base + mem::item_base::price) = mem_u16(rdram, row + t.price);
    if (has(rdram, row + t.modifier)) new_modifier(rdram, ctx, base + mem::item_base::modifier, row + t.modifier, mem::item_base_tag);
    if (has(rdram, row + t.spell)) {
        const uint32_t h = alloc(rdram, ctx, mem::item_spell_charge::size, mem::item_base_tag);
        mem_u32(rdram, base + mem::item_base::charge) = h;
        abi::call_at(rdram, ctx, fn::NewItemSpellCharge,
                {h, mem_u8(rdram, row + t.spell), mem_u8(rdram, row + t.charges), mem_u8(rdram, row + t.spell_rank)});
    }
}

// The header again by `setup` (which clears it), then the record's own blocks.
void record_setup(uint8_t* rdram, recomp_context* ctx, const Columns& t, GameFunction setup, uint32_t r) {
    const uint32_t id = mem_u16(rdram, r + mem::item_base::id);
    abi::call(setup, rdram, ctx, r, id);
    const uint32_t row = row_of(rdram, ctx, t, id);
    if (t.other_ids)
        for (uint32_t j = 0; j < 4; j++) mem_u8(rdram, r + mem::item_record::bytes + j) = mem_u8(rdram, row + kGeneralBytes[j]);
    if (has(rdram, row + t.modifier2)) new_modifier(rdram, ctx, r + mem::item_record::modifier2, row + t.modifier2, mem::item_tag);
    if (has(rdram, row + t.effect)) {
        const uint32_t e = alloc(rdram, ctx, mem::status_effect::size, mem::item_tag);
        mem_u32(rdram, r + mem::item_record::effect) = e;
        const uint32_t rank = mem_u8(rdram, row + t.effect_rank);
        abi::call_at(rdram, ctx, fn::InitStatusEffect, {e, mem_u8(rdram, row + t.effect), rank, lasting, rank, 0});
    }
    if (mem_u8(rdram, row + t.factor) != 0) {
        const uint32_t f = alloc(rdram, ctx, mem::item_factor::size, mem::item_tag);
        mem_u32(rdram, r + mem::item_record::factor) = f;
        mem_u8(rdram, f + mem::item_factor::code) = mem_u8(rdram, row + t.factor);
        mem_u32(rdram, f + mem::item_factor::value) = mem_u32(rdram, row + t.factor_value);
    }
}

// Frees the block a word holds, if any, and clears the word.
void drop(uint8_t* rdram, recomp_context* ctx, uint32_t holder, uint32_t block_tag) {
    const uint32_t block = mem_u32(rdram, holder);
    if (block == 0) return;
    release(rdram, ctx, block, block_tag);
    mem_u32(rdram, holder) = 0;
}

}  // namespace

GAME_FUNC(InitExperienceRecord) {
    const uint32_t x = abi::a0(ctx);
    const uint32_t index = lookup(rdram, ctx, abi::a1(ctx));
    const uint32_t row = mem_u32(rdram, mem_u32(rdram, mem::entity_table) + mem::character_header::rows) + index * mem::character_row::size;
    mem_u8(rdram, x + mem::experience_record::byte0) = mem_u8(rdram, row + mem::character_row::experience_byte0);
    mem_u8(rdram, x + mem::experience_record::school) = mem_u8(rdram, row + mem::character_row::school);
    mem_u8(rdram, x + mem::experience_record::protection) = mem_u8(rdram, row + mem::character_row::protection);
    mem_u8(rdram, x + mem::experience_record::byte3) = mem_u8(rdram, row + mem::character_row::experience_byte3);
    mem_u32(rdram, x + mem::experience_record::total) = 0;
    mem_u32(rdram, x + mem::experience_record::spendable) = 0;
    uint8_t flags = mem_u8(rdram, row + mem::character_row::flags);
    if (mem_u8(rdram, row + mem::character_row::hands) == 2) flags |= two_hands;
    mem_u8(rdram, x + mem::experience_record::flags) = flags;
    if (index == marked_index && abi::call(GetGameFlag, rdram, ctx, marked_flag) != 0)
        mem_u8(rdram, x + mem::experience_record::flags) = static_cast<uint8_t>(flags | flag_590_mark);
}

GAME_FUNC(GetHandsNeeded) { abi::ret(ctx, (mem_u8(rdram, abi::a0(ctx) + mem::experience_record::flags) & two_hands) ? 2 : 1); }

// Whatever the header held before is not freed: callers free it first or pass a cleared one.
GAME_FUNC(ItemKindSetup) {
    const uint32_t base = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    switch (kind_of(id)) {
        case kind_armour:
        case kind_shield: abi::call(ArmourBaseSetup, rdram, ctx, base, id); break;
        case kind_weapon: abi::call(WeaponBaseSetup, rdram, ctx, base, id); break;
        case kind_potion: abi::call(PotionBaseSetup, rdram, ctx, base, id); break;
        default: abi::call(GeneralBaseSetup, rdram, ctx, base, id); break;
    }
}

// The spell record a spell-charge block holds is released with it: left alone, every charged
// item destroyed would keep 36 bytes of the heap until the heap ran out.
GAME_FUNC(FreeItemBuffers) {
    const uint32_t item = abi::a0(ctx);
    const uint32_t charge = mem_u32(rdram, item + mem::item_base::charge);
    if (charge != 0) abi::call_at(rdram, ctx, fn::FreeItemSpellCharge, {charge});
    drop(rdram, ctx, item + mem::item_base::modifier, mem::item_base_tag);
    drop(rdram, ctx, item + mem::item_base::charge, mem::item_base_tag);
}

GAME_FUNC(ArmourBaseSetup) { base_setup(rdram, ctx, kArmour, abi::a0(ctx), abi::a1(ctx) & 0xFFFFu); }
GAME_FUNC(WeaponBaseSetup) { base_setup(rdram, ctx, kWeapon, abi::a0(ctx), abi::a1(ctx) & 0xFFFFu); }
GAME_FUNC(GeneralBaseSetup) { base_setup(rdram, ctx, kGeneral, abi::a0(ctx), abi::a1(ctx) & 0xFFFFu); }

// Potions have no rows: a price array and a table of names, both by the id's index.
GAME_FUNC(PotionBaseSetup) {
    const uint32_t base = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    clear_words(rdram, base, mem::item_base::size);
    const uint32_t index = lookup(rdram, ctx, id);
    mem_u16(rdram, base + mem::item_base::id) = static_cast<uint16_t>(id);
    mem_u16(rdram, base + mem::item_base::price) = mem_u16(rdram, mem::potion_prices + 2 * index);
    mem_u32(rdram, base + mem::item_base::name) = mem_u32(rdram, mem_u32(rdram, mem::potion_names) + 4 * index);
}

GAME_FUNC(GetItemPrice) {
    const uint32_t id = mem_u16(rdram, abi::a0(ctx) + mem::item_base::id);
    switch (kind_of(id)) {
        case kind_armour:
        case kind_shield: abi::ret(ctx, mem_u16(rdram, row_of(rdram, ctx, kArmour, id) + kArmour.price)); break;
        case kind_weapon: abi::ret(ctx, mem_u16(rdram, row_of(rdram, ctx, kWeapon, id) + kWeapon.price)); break;
        case kind_potion: abi::ret(ctx, mem_u16(rdram, mem::potion_prices + 2 * lookup(rdram, ctx, id))); break;
        default: abi::ret(ctx, mem_u16(rdram, row_of(rdram, ctx, kGeneral, id) + kGeneral.price)); break;
    }
}

// 0xFF leaves the charges as they are.
GAME_FUNC(SetItemCharges) {
    const uint32_t charge = mem_u32(rdram, abi::a0(ctx) + mem::item_base::charge);
    const uint8_t charges = static_cast<uint8_t>(abi::a1(ctx));
    if (charges != 0xFF && charge != 0) mem_u8(rdram, charge + mem::item_spell_charge::charges) = charges;
}

GAME_FUNC(InitItem) {
    const uint32_t r = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    clear_words(rdram, r, mem::item_record::size);
    mem_u16(rdram, r + mem::item_base::id) = static_cast<uint16_t>(id);
    switch (kind_of(id)) {
        case kind_weapon: abi::call(WeaponItemSetup, rdram, ctx, r); break;
        case kind_armour:
        case kind_shield: abi::call(ArmourItemSetup, rdram, ctx, r); break;
        case kind_potion: abi::call(PotionItemSetup, rdram, ctx, r); break;
        default: abi::call(GeneralItemSetup, rdram, ctx, r); break;
    }
}

GAME_FUNC(DestroyItem) {
    const uint32_t r = abi::a0(ctx);
    abi::call(FreeItemBuffers, rdram, ctx, r);
    drop(rdram, ctx, r + mem::item_record::modifier2, mem::item_tag);
    if (const uint32_t e = mem_u32(rdram, r + mem::item_record::effect); e != 0) abi::call_at(rdram, ctx, fn::ReleaseStatusVisual, {e});
    drop(rdram, ctx, r + mem::item_record::effect, mem::item_tag);
    drop(rdram, ctx, r + mem::item_record::factor, mem::item_tag);
}

GAME_FUNC(ArmourItemSetup) { record_setup(rdram, ctx, kArmour, ArmourBaseSetup, abi::a0(ctx)); }
GAME_FUNC(WeaponItemSetup) { record_setup(rdram, ctx, kWeapon, WeaponBaseSetup, abi::a0(ctx)); }
GAME_FUNC(GeneralItemSetup) { record_setup(rdram, ctx, kGeneral, GeneralBaseSetup, abi::a0(ctx)); }

GAME_FUNC(PotionItemSetup) {
    const uint32_t r = abi::a0(ctx);
    abi::call(PotionBaseSetup, rdram, ctx, r, mem_u16(rdram, r + mem::item_base::id));
}

GAME_FUNC(CloneItemModifier) {
    const uint32_t m = abi::a0(ctx);
    if (m == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t copy = alloc(rdram, ctx, mem::item_modifier::size, mem::modifier_copy_tag);
    mem_u8(rdram, copy + mem::item_modifier::code) = mem_u8(rdram, m + mem::item_modifier::code);
    mem_u8(rdram, copy + mem::item_modifier::amount) = mem_u8(rdram, m + mem::item_modifier::amount);
    abi::ret(ctx, copy);
}

GAME_FUNC(SetItemModifier) {
    const uint32_t m = abi::a0(ctx);
    mem_u8(rdram, m + mem::item_modifier::code) = static_cast<uint8_t>(abi::a1(ctx));
    mem_u8(rdram, m + mem::item_modifier::amount) = static_cast<uint8_t>(abi::a2(ctx));
}

}  // namespace game
