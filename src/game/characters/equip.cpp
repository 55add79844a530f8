// Equipping a member from the party inventory: the handler the item's kind picks from the
// game's table checks the member, takes one item out of the inventory, puts whatever the
// place held back, and hands the item to the character code. Until it is attached, the item
// exists only as its id, a copy of its modifier and its charges; every path attaches it,
// returns it to the inventory or frees the copy.
#include "memory/prelude.h"
#include "characters/local.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

void give_back(uint8_t* rdram, recomp_context* ctx, uint32_t party, const TakenItem& t) {
    abi::call(ReturnToInventory, rdram, ctx, party, t.id, t.modifier, t.charges);
}

// The member's combatant in the fight (0 when none).
uint32_t combatant_of(uint8_t* rdram, uint32_t slot) {
    const uint32_t fight = the_fight(rdram);
    return fight == 0 ? 0 : mem_u32(rdram, fight + mem::combat_state::combatants + 4 * slot);
}

// One place of the armour pair or the weapon: where its item sits, how it leaves, how the new
// one is attached.
struct Place {
    uint32_t (*item)(uint8_t* rdram, uint32_t c);
    uint32_t unequip;
    GameFunction attach;
};
uint32_t armour_item(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, mem_u32(rdram, c + mem::character::armour)); }
uint32_t shield_item(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, mem_u32(rdram, c + mem::character::armour) + mem::armour_pair::shield); }
uint32_t weapon_item(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, c + mem::character::weapon); }

// A handler's arguments: (party, u8 slot, stack, member; u16* out).
struct Request {
    uint32_t party, slot, stack, c, out;
};
Request request(uint8_t* rdram, recomp_context* ctx) {
    return {abi::a0(ctx), abi::a1(ctx) & 0xFFu, abi::a2(ctx), abi::a3(ctx), abi::arg(rdram, ctx, 4)};
}

uint32_t equip_place(uint8_t* rdram, recomp_context* ctx, const Request& q, const Place& place, uint32_t refusal) {
    const uint32_t party = q.party, slot = q.slot, stack = q.stack, c = q.c, out = q.out;
    if (refusal != 0) return refusal;
    TakenItem t;
    if (!take_from_inventory(rdram, ctx, party, stack, t)) return 1;
    const uint32_t old = place.item(rdram, c);
    if (out != 0 && old != 0) mem_u16(rdram, out) = mem_u16(rdram, old + mem::item_base::id);
    const uint32_t r = abi::call_at(rdram, ctx, place.unequip, {party, slot});
    if (r != 0) {
        give_back(rdram, ctx, party, t);
        return r;
    }
    // The fixed weapon is never taken off, and its unequip answers "done": attaching over it
    // would lose it and leak its record.
    if (place.item(rdram, c) != 0) {
        give_back(rdram, ctx, party, t);
        return 1;
    }
    abi::call(place.attach, rdram, ctx, c, t.id, t.modifier);
    abi::call(SetItemCharges, rdram, ctx, place.item(rdram, c), t.charges);
    return 0;
}

uint32_t map_refusal(uint8_t* rdram, recomp_context* ctx, uint32_t party, uint32_t code) {
    return abi::call(MapRefusalCode, rdram, ctx, party, code) & 0xFFu;
}

}  // namespace

GAME_FUNC(EquipFromInventory) {
    const uint32_t party = abi::a0(ctx), slot = abi::a1(ctx) & 0xFFu, index = abi::a2(ctx) & 0xFFu;
    const uint32_t out = abi::a3(ctx), c = member_of(rdram, party, slot);
    if (c == 0) return abi::ret(ctx, 1);
    const uint32_t stack = vcall(rdram, ctx, inventory_of(rdram, party), slot::entry, {index});
    if (stack == 0) return abi::ret(ctx, 1);
    const uint32_t need = mem_u8(rdram, stack + mem::item_base::requirement);
    if (need != 0 && need != abi::call(GetHandsNeeded, rdram, ctx, mem_u32(rdram, c + mem::character::experience)))
        return abi::ret(ctx, 2);
    const uint32_t kind = mem_u16(rdram, stack + mem::item_base::id) >> 8;
    for (uint32_t row = mem::equip_handlers; mem_u8(rdram, row + mem::equip_handler_row::kind) != list_end; row += mem::equip_handler_row::size) {
        if (mem_u8(rdram, row + mem::equip_handler_row::kind) != kind) continue;
        const uint32_t handler = mem_u32(rdram, row + mem::equip_handler_row::handler);
        return abi::ret(ctx, abi::call_at(rdram, ctx, handler, {party, slot, stack, c, out, 0, mem_u32(rdram, row + mem::equip_handler_row::word), handler}));
    }
    abi::ret(ctx, 1);
}

GAME_FUNC(EquipArmour) {
    const Request q = request(rdram, ctx);
    abi::ret(ctx, equip_place(rdram, ctx, q, {armour_item, fn::UnequipArmour, CharacterAddArmour}, 0));
}

GAME_FUNC(EquipShield) {
    const Request q = request(rdram, ctx);
    const uint32_t refusal = abi::call(LacksShieldSkill, rdram, ctx, q.c);
    abi::ret(ctx, equip_place(rdram, ctx, q, {shield_item, fn::UnequipShield, CharacterAddShield}, refusal));
}

// A weapon changed in the pause over a fight resets the fighter's action.
GAME_FUNC(EquipWeapon) {
    const Request q = request(rdram, ctx);
    const uint32_t check = abi::call(CheckWeaponUse, rdram, ctx, q.c, mem_u16(rdram, q.stack + mem::item_base::id));
    const uint32_t r = equip_place(rdram, ctx, q, {weapon_item, fn::UnequipWeapon, CharacterAddWeapon},
                                   check != 0 ? map_refusal(rdram, ctx, q.party, check) : 0);
    if (r == 0 && check == 0 && mem_u8(rdram, mem::fight_state) == mode_pause) {
        if (const uint32_t k = combatant_of(rdram, q.slot); k != 0)
            abi::call_at(rdram, ctx, fn::ResetCombatantAction, {k});
    }
    abi::ret(ctx, r);
}

// Only the worn list's first `count` positions are searched for an item of the same kind to
// replace.
GAME_FUNC(EquipWornItem) {
    const uint32_t party = abi::a0(ctx), slot = abi::a1(ctx) & 0xFFu, stack = abi::a2(ctx), c = abi::a3(ctx);
    const uint32_t out = abi::arg(rdram, ctx, 4), id = mem_u16(rdram, stack + mem::item_base::id);
    const uint32_t code = map_refusal(rdram, ctx, party, abi::call(CheckWornItemUse, rdram, ctx, c, id));
    if (code != 0) return abi::ret(ctx, code);
    TakenItem t;
    if (!take_from_inventory(rdram, ctx, party, stack, t)) return abi::ret(ctx, 1);
    const uint32_t count = mem_u8(rdram, mem_u32(rdram, c + mem::character::worn) + mem::item_list_record::count);
    for (uint32_t j = 0; j < count; j++) {
        const uint32_t item = worn_at(rdram, c, j);
        if (item == 0 || (mem_u16(rdram, item + mem::item_base::id) >> 8) != (id >> 8)) continue;
        if (out != 0) mem_u16(rdram, out) = mem_u16(rdram, item + mem::item_base::id);
        const uint32_t r = abi::call(UnequipWornItem, rdram, ctx, party, slot, j);
        if (r != 0) {
            give_back(rdram, ctx, party, t);
            return abi::ret(ctx, r);
        }
        break;
    }
    call_game(rdram, ctx, AddWornItem, {party, c, t.id, t.modifier, t.charges});
    abi::ret(ctx, 0);
}

GAME_FUNC(EquipUpToTwo) {
    abi::ret(ctx, call_game(rdram, ctx, WearUpToCount,
                            {abi::a0(ctx), abi::a1(ctx), abi::a2(ctx), abi::a3(ctx), 2, abi::arg(rdram, ctx, 4)}));
}

// While the learning word is set, a scroll teaches its spell; otherwise an item that holds a
// spell is worn, at most three of a kind.
GAME_FUNC(EquipSpellItem) {
    const uint32_t party = abi::a0(ctx), slot = abi::a1(ctx), stack = abi::a2(ctx), c = abi::a3(ctx);
    const uint32_t out = abi::arg(rdram, ctx, 4);
    if (mem_u32(rdram, mem::field_on_map) != 0) return abi::ret(ctx, abi::call(LearnSpellFromItem, rdram, ctx, party, slot, stack, c));
    const uint32_t index = abi::call(LookupOtherIdIndex, rdram, ctx, mem_u16(rdram, stack + mem::item_base::id));
    const uint32_t row = table_row(rdram, mem::misc_item_table, mem::general_item_header::rows, databases::misc_item_size, index);
    if (mem_u8(rdram, row + mem::general_item_row::spell) == 0xFFu) return abi::ret(ctx, 1);
    abi::ret(ctx, call_game(rdram, ctx, WearUpToCount, {party, slot, stack, c, 3, out}));
}

// The charges land on the first worn record with the id.
GAME_FUNC(AddWornItem) {
    const uint32_t c = abi::a1(ctx), id = abi::a2(ctx) & 0xFFFFu, modifier = abi::a3(ctx);
    const uint32_t charges = abi::arg(rdram, ctx, 4);
    abi::call(CharacterAddWornItem, rdram, ctx, c, id, modifier);
    const uint32_t j = abi::call(ItemListIndexOf, rdram, ctx, mem_u32(rdram, c + mem::character::worn), id) & 0xFFFFu;
    if (j != not_listed) abi::call(SetItemCharges, rdram, ctx, worn_at(rdram, c, j), charges);
}

// A stack takes the modifier and charges of the item returned last. With no room the item is
// lost and its modifier freed.
GAME_FUNC(ReturnToInventory) {
    const uint32_t party = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, modifier = abi::a2(ctx);
    const uint32_t charges = abi::a3(ctx), inventory = inventory_of(rdram, party);
    vcall(rdram, ctx, inventory, slot::add, {id, 1});
    const uint32_t index = vcall(rdram, ctx, inventory, slot::find, {id});
    const uint32_t stack = index == 0xFFFFFFFFu ? 0 : vcall(rdram, ctx, inventory, slot::entry, {index});
    if (stack == 0) return drop_modifier(rdram, ctx, modifier);
    drop_modifier(rdram, ctx, mem_u32(rdram, stack + mem::item_base::modifier));
    mem_u32(rdram, stack + mem::item_base::modifier) = modifier;
    if (const uint32_t charge = mem_u32(rdram, stack + mem::item_base::charge); charge != 0)
        mem_u8(rdram, charge + mem::item_spell_charge::charges) = static_cast<uint8_t>(charges);
}

GAME_FUNC(MapRefusalCode) {
    const uint32_t code = abi::a1(ctx) & 0xFFu;
    for (uint32_t i = 0; i < refusal_pair_limit; i++) {
        const uint32_t at = mem::refusal_pairs + 2 * i;
        if (mem_u8(rdram, at) == list_end) break;
        if (mem_u8(rdram, at) == code) return abi::ret(ctx, mem_u8(rdram, at + 1));
    }
    abi::ret(ctx, 1);
}

GAME_FUNC(QueueCombatItemUse) {
    const uint32_t party = abi::a0(ctx), user = abi::a1(ctx), slot = abi::a2(ctx) & 0xFFu, id = abi::a3(ctx) & 0xFFFFu;
    const uint32_t inventory = inventory_of(rdram, party);
    if (abi::call(HasId, rdram, ctx, inventory, id) == 0) return abi::ret(ctx, 1);
    const uint32_t stack = vcall(rdram, ctx, inventory, slot::find, {id}) & 0xFFu;
    const uint32_t db = lookup(rdram, ctx, id);
    const uint32_t k = combatant_of(rdram, slot);
    if (k == 0) return abi::ret(ctx, 1);
    if (mem_u16(rdram, user + mem::character::id) == (0x200u | mem_u8(rdram, mem::lone_character))) return abi::ret(ctx, 1);
    abi::call_at(rdram, ctx, fn::SelectCombatItem, {k, id, stack});
    if (db <= 3) mem_u8(rdram, mem::fight_follow_up) = 19;
    abi::ret(ctx, 0);
}

}  // namespace game
