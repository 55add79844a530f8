// Item fields in the state stream: 13 bits of id, the 5-bit count byte kept beside the item
// and a 10-bit bonus, and the readers that put a saved item straight into a character's hand,
// body or pack slot. A refused item is dropped; the stream stays aligned either way.
#include "characters/characters.h"
#include "heap/heap.h"
#include "save/local.h"
#include "memory/memory.h"

namespace game {
using namespace save;

namespace {

// The count byte of an item's counted record, when it has one.
void set_item_count(uint8_t* rdram, uint32_t item, uint32_t count) {
    if (item == 0) return;
    if (const uint32_t counted = mem_u32(rdram, item + mem::item_base::charge); counted != 0)
        mem_u8(rdram, counted + mem::item_spell_charge::charges) = static_cast<uint8_t>(count);
}

// A bonus record the character code did not take: given back to the heap.
void drop_bonus(uint8_t* rdram, recomp_context* ctx, uint32_t bonus) {
    if (bonus != 0) heap_free(rdram, ctx, bonus, mem::stream_tag, 0);
}

// One equipment slot of a fresh character: unequip what is there, read the saved item and
// equip it. A slot saved empty stays empty; a refused item's bonus is not kept.
void read_equipped(uint8_t* rdram, recomp_context* ctx, GameFunction unequip, GameFunction equip,
                   uint32_t (*slot_of)(uint8_t*, uint32_t)) {
    const uint32_t stream = abi::a0(ctx), c = abi::a1(ctx);
    if (slot_of(rdram, c) != 0) abi::call(unequip, rdram, ctx, c);
    const uint32_t id = stream_take(rdram, ctx, stream, item_id_bits);
    if (id == 0) return stream_skip(rdram, ctx, stream, item_count_bits + item_bonus_bits);
    const uint32_t count = stream_take(rdram, ctx, stream, item_count_bits);
    const uint32_t bonus = abi::call(ReadItemBonus, rdram, ctx, stream);
    abi::call(equip, rdram, ctx, c, id, bonus);
    const uint32_t item = slot_of(rdram, c);
    if (item == 0) return drop_bonus(rdram, ctx, bonus);
    set_item_count(rdram, item, count);
}

uint32_t hand_slot(uint8_t* rdram, uint32_t c, uint32_t hand) { return mem_u32(rdram, c + mem::character::armour) + 4 * hand; }
uint32_t first_hand(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, hand_slot(rdram, c, 0)); }
uint32_t second_hand(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, hand_slot(rdram, c, 1)); }
uint32_t body_item(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, c + mem::character::weapon); }

}  // namespace

GAME_FUNC(WriteItemBonus) {
    const uint32_t stream = abi::a0(ctx), bonus = abi::a1(ctx);
    if (bonus == 0) return stream_skip(rdram, ctx, stream, item_bonus_bits);
    const uint32_t kind = mem_u8(rdram, bonus), value = mem_u8(rdram, bonus + 1);
    stream_put(rdram, ctx, stream, (kind << 7) | ((value + bonus_bias) & 0x7Fu), item_bonus_bits);
}

// Kind 0 with value -50 is the field's zero: it reads back as no bonus.
GAME_FUNC(ReadItemBonus) {
    const uint32_t v = stream_take(rdram, ctx, abi::a0(ctx), item_bonus_bits);
    if (v == 0) return abi::ret(ctx, 0);
    const uint32_t bonus = heap_alloc(rdram, ctx, mem::item_modifier::size, mem::stream_tag, 0);
    abi::call(SetItemModifier, rdram, ctx, bonus, (v >> 7) & 0xFFu, (v & 0x7Fu) - bonus_bias);
    abi::ret(ctx, bonus);
}

GAME_FUNC(WriteItem) {
    const uint32_t stream = abi::a0(ctx), item = abi::a1(ctx);
    if (item == 0 || mem_u16(rdram, item + mem::item_base::id) == 0) return stream_skip(rdram, ctx, stream, item_bits);
    const uint32_t counted = mem_u32(rdram, item + mem::item_base::charge);
    stream_put(rdram, ctx, stream, mem_u16(rdram, item + mem::item_base::id), item_id_bits);
    stream_put(rdram, ctx, stream, counted == 0 ? 0u : mem_u8(rdram, counted + mem::item_spell_charge::charges), item_count_bits);
    abi::call(WriteItemBonus, rdram, ctx, stream, mem_u32(rdram, item + mem::item_base::modifier));
}

// A saved empty item leaves the record as it was.
GAME_FUNC(ReadItem) {
    const uint32_t stream = abi::a0(ctx), item = abi::a1(ctx);
    if (item == 0) return stream_skip(rdram, ctx, stream, item_bits);
    const uint32_t id = stream_take(rdram, ctx, stream, item_id_bits);
    if (id == 0) return stream_skip(rdram, ctx, stream, item_count_bits + item_bonus_bits);
    abi::call(ItemKindSetup, rdram, ctx, item, id);
    set_item_count(rdram, item, stream_take(rdram, ctx, stream, item_count_bits));
    if (const uint32_t old = mem_u32(rdram, item + mem::item_base::modifier); old != 0) heap_free(rdram, ctx, old, mem::stream_tag, 0);
    mem_u32(rdram, item + mem::item_base::modifier) = abi::call(ReadItemBonus, rdram, ctx, stream);
}

GAME_FUNC(ReadFirstHandItem) {
    read_equipped(rdram, ctx, CharacterRemoveArmour, CharacterAddArmour, first_hand);
}
GAME_FUNC(ReadSecondHandItem) {
    read_equipped(rdram, ctx, CharacterRemoveShield, CharacterAddShield, second_hand);
}
GAME_FUNC(ReadBodyItem) { read_equipped(rdram, ctx, CharacterRemoveWeapon, CharacterAddWeapon, body_item); }

// The pack slot the item goes to is the first free one, so each item read keeps its own
// count even when the pack holds the same id twice.
GAME_FUNC(ReadPackItem) {
    const uint32_t stream = abi::a0(ctx), c = abi::a1(ctx);
    const uint32_t id = stream_take(rdram, ctx, stream, item_id_bits);
    if (id == 0) return stream_skip(rdram, ctx, stream, item_count_bits + item_bonus_bits);
    const uint32_t count = stream_take(rdram, ctx, stream, item_count_bits);
    const uint32_t bonus = abi::call(ReadItemBonus, rdram, ctx, stream);
    const uint32_t pack = mem_u32(rdram, c + mem::character::worn);
    const uint32_t free_slot = abi::call(ItemListFirstFree, rdram, ctx, pack);
    if (abi::call(CharacterAddWornItem, rdram, ctx, c, id, bonus) != 0) return drop_bonus(rdram, ctx, bonus);
    set_item_count(rdram, mem_u32(rdram, mem_u32(rdram, pack + mem::item_list_record::array) + 4 * free_slot), count);
}

}  // namespace game
