// Equipment back into the party inventory (armour, shield, weapon, one worn item), dropping an
// equipped item by id, whether the party holds or wears an id, taking an id away from the
// party, wearing an inventory item under a per-kind limit, and learning a spell from a
// scroll. The inventory's own operations are its virtual slots (add, remove, find, entry).
#include "memory/prelude.h"
#include "characters/local.h"
#include "libs/printf/printf.h"
#include "memory/memory.h"
#include "memory/records/text.h"

namespace game {

using namespace characters;

namespace {

// Moves equipment between a member and the shared inventory, and searches both by id. The unequip
// entry points find the member and the equipped record, then pass it with a removal callback to
// into_inventory, which fills the stack first and destroys the record last, so a refusal leaves
// the item on. Dropping by id destroys the record with nothing added to the inventory, and taking
// from the party falls back on it when the inventory lacks the id. Return codes differ: 0 means
// done for unequipping, wearing and learning, while dropping and taking answer 1 when an item
// went.
uint32_t armour_place(uint8_t* rdram, uint32_t c, uint32_t n) { return mem_u32(rdram, c + mem::character::armour) + 4 * n; }

// Puts one of the item into the inventory with its modifier (a copy) and charges, then lets
// `remove` destroy the equipped record. 1 when the inventory has no room (the item stays);
// `need_stack`: a stack the inventory cannot show after the add counts as no room.
template <typename Remove>
uint32_t into_inventory(uint8_t* rdram, recomp_context* ctx, uint32_t party, uint32_t item, bool need_stack,
                        Remove remove) {
    // The modifier copy belongs to this function until a stack takes it over, so each path without
    // a stack to give it to has to drop it.
    const uint32_t inventory = inventory_of(rdram, party), id = mem_u16(rdram, item + mem::item_base::id);
    // The copy comes first: the removal destroys the item.
    const uint32_t copy = abi::call(CloneItemModifier, rdram, ctx, mem_u32(rdram, item + mem::item_base::modifier));
    const uint32_t charges = charges_of(rdram, item);
    // A refused add has changed nothing the member wears; the unused copy is all there is to clean
    // up.
    if (vcall(rdram, ctx, inventory, slot::add, {id, 1}) == 0) {
        drop_modifier(rdram, ctx, copy);
        return 1;
    }
    // The add's result is only tested against 0, so the stack is looked up again by id to receive
    // the modifier and charges.
    const uint32_t stack = vcall(rdram, ctx, inventory, slot::entry, {vcall(rdram, ctx, inventory, slot::find, {id})});
    if (stack == 0 && need_stack) {
        drop_modifier(rdram, ctx, copy);
        return 1;
    }
    // The stack becomes the copy's owner here. Without a stack, which gets this far only when
    // need_stack is false, the item still counts as moved but its modifier and charges are not
    // carried over.
    if (stack != 0)
        abi::call(SetStackModifierAndCharges, rdram, ctx, stack, copy, charges);
    else
        drop_modifier(rdram, ctx, copy);
    // Removal is the last step: each earlier return leaves the equipped record in place.
    remove();
    return 0;
}

// The refusal of an armour-pair place: 3 in the pause over a fight, 1 without a member,
// `empty_first` saying which is asked first.
uint32_t unequip_piece(uint8_t* rdram, recomp_context* ctx, uint32_t party, uint32_t n, uint32_t place,
                       bool empty_first, GameFunction remover) {
    // Place 0 is the armour and place 1 the shield, and the remover has to match the place, since
    // it alone decides what is destroyed.
    const uint32_t c = member_of(rdram, party, n);
    const bool paused = mem_u8(rdram, mem::fight_state) == mode_pause;
    // The order shows when both refusals apply: for an absent member during the pause, armour
    // (empty_first false) answers 3 and shield (empty_first true) answers 1.
    if (!empty_first && paused) return 3;
    if (c == 0) return 1;
    if (paused) return 3;
    const uint32_t item = mem_u32(rdram, armour_place(rdram, c, place));
    // An empty place answers 0, the same as a completed removal.
    if (item == 0) return 0;
    return into_inventory(rdram, ctx, party, item, true, [&] { abi::call(remover, rdram, ctx, c); });
}

// An empty place (0) matches no id, not even id 0, and the test keeps the id from being read
// through a null pointer.
bool holds_id(uint8_t* rdram, uint32_t item, uint32_t id) { return item != 0 && mem_u16(rdram, item + mem::item_base::id) == id; }

// Searches weapon, armour, shield, then the worn list, and stops at the first match, so a member
// with two of the id loses one per call. It asks neither about the pause nor about the fixed
// weapon, unlike the unequip functions.
uint32_t drop_by_id(uint8_t* rdram, recomp_context* ctx, uint32_t party, uint32_t n, uint32_t id) {
    const uint32_t c = member_of(rdram, party, n);
    if (c == 0) return 0;
    if (holds_id(rdram, mem_u32(rdram, c + mem::character::weapon), id)) return abi::call(CharacterRemoveWeapon, rdram, ctx, c), 1;
    if (holds_id(rdram, mem_u32(rdram, armour_place(rdram, c, 0)), id))
        return abi::call(CharacterRemoveArmour, rdram, ctx, c), 1;
    if (holds_id(rdram, mem_u32(rdram, armour_place(rdram, c, 1)), id))
        return abi::call(CharacterRemoveShield, rdram, ctx, c), 1;
    // A member may have no worn list; the loop condition tests the pointer before the capacity is
    // read through it.
    const uint32_t list = mem_u32(rdram, c + mem::character::worn);
    for (uint32_t j = 0; list != 0 && j < mem_u8(rdram, list + mem::item_list_record::capacity); j++)
        if (holds_id(rdram, worn_at(rdram, c, j), id)) return abi::call(CharacterRemoveWornItem, rdram, ctx, c, j), 1;
    return 0;
}

// A notice box over the screen with the learning outcome.
void show_notice(uint8_t* rdram, recomp_context* ctx, uint32_t text) {
    // The widget call takes the colours by address, so both are built as four bytes each in a
    // stack frame: 225, 225, 225, 255 and 50, 50, 50, 150.
    StackFrame colours(ctx, 8);
    const uint32_t fore = colours.base(), back = colours.base() + 4;
    for (uint32_t i = 0; i < 3; i++) {
        mem_u8(rdram, fore + i) = 225;
        mem_u8(rdram, back + i) = 50;
    }
    mem_u8(rdram, fore + 3) = 255;
    mem_u8(rdram, back + 3) = 150;
    abi::call_at(rdram, ctx, fn::NewTextWidget, {text, notice_width, fore, back, 1});
}
// Always returns 1, so a check in learn_spell can show its reason and leave in one statement.
uint32_t refuse(uint8_t* rdram, recomp_context* ctx, uint32_t text) {
    show_notice(rdram, ctx, text);
    return 1;
}

// Runs a chain of checks that each leave with a notice and 1 before the spell list or the
// inventory is touched. 0 means the spell was added and one scroll used up.
uint32_t learn_spell(uint8_t* rdram, recomp_context* ctx, uint32_t party, uint32_t stack, uint32_t c) {
    // The rank is read as a signed byte, so 0xFF counts as -1 and is refused, while rank 0 passes
    // this check.
    const int32_t rank = static_cast<int8_t>(abi::call(GetSkillRank, rdram, ctx, skills_of(rdram, c), skill_wizard));
    if (rank < 0) return refuse(rdram, ctx, game_text(rdram, mem::main_texts::not_wizard));
    const uint32_t index = abi::call(LookupOtherIdIndex, rdram, ctx, mem_u16(rdram, stack + mem::item_base::id));
    const uint32_t row = table_row(rdram, mem::misc_item_table, mem::general_item_header::rows, databases::misc_item_size, index);
    // A signed byte where -1 marks an item that teaches nothing. Other values index both the spell
    // number table and the spell rows.
    const int8_t taught = mem_s8(rdram, row + mem::general_item_row::spell);
    if (taught == -1) return refuse(rdram, ctx, mem::no_spell_text);
    const uint32_t n = static_cast<uint8_t>(taught);
    // The spell id is 0x300 with the table's byte in the low half: a byte of 5 gives 0x305. The id
    // serves the list, while n stays the row index.
    const uint32_t spell_id = 0x300u | mem_u8(rdram, mem::spell_numbers + n);
    const uint32_t list = mem_u32(rdram, c + mem::character::spells), name = mem_u32(rdram, c + mem::character::name);
    {
        // The search needs an address to write its position to; just the found-or-not result
        // matters here.
        StackFrame found(ctx, 8);
        if (abi::call(FindIdInList, rdram, ctx, list, spell_id, found.base()) != 0) {
            call_game(rdram, ctx, sprintf, {mem::text_buffer, game_text(rdram, mem::main_texts::known), name});
            return refuse(rdram, ctx, mem::text_buffer);
        }
    }
    const uint32_t spell_row = table_row(rdram, mem::spell_table, mem::spell_header::rows, mem::spell_row::size, n);
    // A rank equal to the minimum is enough: with a minimum of 3, rank 2 is refused and rank 3
    // goes on.
    if (rank < static_cast<int32_t>(mem_u8(rdram, spell_row + mem::spell_row::min_rank)))
        return refuse(rdram, ctx, game_text(rdram, mem::main_texts::rank_low));
    const uint32_t own = mem_u8(rdram, mem_u32(rdram, c + mem::character::experience) + mem::experience_record::school);
    const uint32_t school = mem_u8(rdram, spell_row + mem::spell_row::school);
    // The school refuses only when the character has one, the spell is not open to any school, and
    // the two differ.
    if (own != 0 && school != any_school && own != school) return refuse(rdram, ctx, game_text(rdram, mem::main_texts::wrong_school));
    abi::call(AppendSpell, rdram, ctx, list, spell_id, 1);
    call_game(rdram, ctx, sprintf, {mem::text_buffer, game_text(rdram, mem::main_texts::learned), name, spell_row + mem::spell_row::name});
    show_notice(rdram, ctx, mem::text_buffer);
    // The scroll goes only once the spell is in the list.
    vcall(rdram, ctx, inventory_of(rdram, party), slot::remove, {mem_u16(rdram, stack + mem::item_base::id), 1});
    return 0;
}

}  // namespace

// A stack of an item with charges always has its charge record; a stack without one keeps
// nothing of the charges.
GAME_FUNC(SetStackModifierAndCharges) {
    const uint32_t stack = abi::a0(ctx), modifier = abi::a1(ctx), charges = abi::a2(ctx) & 0xFFu;
    // The old modifier is dropped before the new one is stored, so the caller must pass one the
    // stack does not already hold, and gives up ownership of it. into_inventory passes a fresh
    // clone.
    drop_modifier(rdram, ctx, mem_u32(rdram, stack + mem::item_base::modifier));
    mem_u32(rdram, stack + mem::item_base::modifier) = modifier;
    const uint32_t charge = mem_u32(rdram, stack + mem::item_base::charge);
    // 0xFF means there are no charges to set, and leaves an existing charge record as it was.
    if (charges != 0xFFu && charge != 0) mem_u8(rdram, charge + mem::item_spell_charge::charges) = static_cast<uint8_t>(charges);
}

// Answers 0 when done or when nothing was worn, 1 without a member or room, 3 in the pause over a
// fight.
GAME_FUNC(UnequipArmour) {
    abi::ret(ctx, unequip_piece(rdram, ctx, abi::a0(ctx), abi::a1(ctx) & 0xFFu, 0, false, CharacterRemoveArmour));
}

GAME_FUNC(UnequipShield) {
    abi::ret(ctx, unequip_piece(rdram, ctx, abi::a0(ctx), abi::a1(ctx) & 0xFFu, 1, true, CharacterRemoveShield));
}

// The weapon comes off even in the pause over a fight; the fighter's models follow it. The
// fixed weapon never comes off.
GAME_FUNC(UnequipWeapon) {
    const uint32_t party = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu, c = member_of(rdram, party, n);
    if (c == 0) return abi::ret(ctx, 1);
    const uint32_t w = mem_u32(rdram, c + mem::character::weapon);
    // The fixed weapon's id is 0x700 with a byte of game data in the low half. Bare hands and the
    // fixed weapon both answer 0, so 0 does not prove that a weapon moved.
    if (w == 0 || mem_u16(rdram, w + mem::item_base::id) == (0x700u | mem_u8(rdram, mem::lone_weapon))) return abi::ret(ctx, 0);
    if (into_inventory(rdram, ctx, party, w, true, [&] { abi::call(CharacterRemoveWeapon, rdram, ctx, c); }) != 0)
        return abi::ret(ctx, 1);
    const uint32_t fight = the_fight(rdram);
    if (mem_u8(rdram, mem::fight_state) == mode_pause && fight != 0) {
        // The member's party slot n also indexes the fight's combatants. The attack mode is
        // cleared before the held models are refreshed, since the weapon it went with is gone.
        const uint32_t k = mem_u32(rdram, fight + mem::combat_state::combatants + 4 * n);
        if (k != 0) {
            mem_u8(rdram, k + mem::combatant::attack_mode) = 0;
            abi::call_at(rdram, ctx, fn::RefreshCombatantHeldModels, {k});
        }
    }
    abi::ret(ctx, 0);
}

// Unlike the armour pair, an empty place answers 1 rather than 0, the pause is not asked about,
// and a stack that cannot be found after the add does not stop the removal.
GAME_FUNC(UnequipWornItem) {
    const uint32_t party = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu, j = abi::a2(ctx) & 0xFFu;
    const uint32_t c = member_of(rdram, party, n);
    if (c == 0 || j >= worn_capacity || mem_u32(rdram, c + mem::character::worn) == 0) return abi::ret(ctx, 1);
    const uint32_t item = worn_at(rdram, c, j);
    if (item == 0) return abi::ret(ctx, 1);
    abi::ret(ctx, into_inventory(rdram, ctx, party, item, false,
                                 [&] { abi::call(CharacterRemoveWornItem, rdram, ctx, c, j); }));
}

GAME_FUNC(DropEquippedById) {
    abi::ret(ctx, drop_by_id(rdram, ctx, abi::a0(ctx), abi::a1(ctx) & 0xFFu, abi::a2(ctx) & 0xFFFFu));
}

// Takes a single item: one from the inventory if it has the id, otherwise from the first member
// slot where drop_by_id finds it. 0 means nobody had it and nothing changed.
GAME_FUNC(TakeItemFromParty) {
    const uint32_t party = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, inventory = inventory_of(rdram, party);
    if (abi::call(HasId, rdram, ctx, inventory, id) != 0) {
        vcall(rdram, ctx, inventory, slot::remove, {id, 1});
        return abi::ret(ctx, 1);
    }
    for (uint32_t n = 0; n < mem::party::member_slots; n++)
        if (drop_by_id(rdram, ctx, party, n, id) != 0) return abi::ret(ctx, 1);
    abi::ret(ctx, 0);
}

GAME_FUNC(ItemHasId) { abi::ret(ctx, holds_id(rdram, abi::a0(ctx), abi::a1(ctx) & 0xFFFFu) ? 1u : 0u); }

GAME_FUNC(MemberWearsId) {
    const uint32_t c = member_of(rdram, abi::a0(ctx), abi::a1(ctx) & 0xFFu);
    abi::ret(ctx, c != 0 && abi::call(FindEquippedItem, rdram, ctx, c, abi::a2(ctx) & 0xFFFFu) != 0 ? 1u : 0u);
}

// Searches in the same order as TakeItemFromParty but changes nothing. A yes here means a take
// will succeed only if FindEquippedItem and drop_by_id cover the same places.
GAME_FUNC(PartyHasId) {
    const uint32_t party = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    if (abi::call(HasId, rdram, ctx, inventory_of(rdram, party), id) != 0) return abi::ret(ctx, 1);
    for (uint32_t n = 0; n < mem::party::member_slots; n++)
        if (abi::call(MemberWearsId, rdram, ctx, party, n, id) != 0) return abi::ret(ctx, 1);
    abi::ret(ctx, 0);
}

// The limit arrives as the fifth argument, on the stack. Each refusal comes before the item leaves
// the inventory.
GAME_FUNC(WearUpToCount) {
    const uint32_t party = abi::a0(ctx), stack = abi::a2(ctx), c = abi::a3(ctx);
    const uint32_t most = abi::arg(rdram, ctx, 4) & 0xFFu, id = mem_u16(rdram, stack + mem::item_base::id);
    const uint32_t code =
        abi::call(MapRefusalCode, rdram, ctx, party, abi::call(CheckWornItemUse, rdram, ctx, c, id)) & 0xFFu;
    if (code != 0) return abi::ret(ctx, code);
    uint32_t same = 0;
    const uint32_t list = mem_u32(rdram, c + mem::character::worn);
    for (uint32_t j = 0; j < mem_u8(rdram, list + mem::item_list_record::capacity); j++) {
        const uint32_t item = worn_at(rdram, c, j);
        // The kind is the high byte of the id: 0x0A05 and 0x0A11 count as the same kind. With a
        // limit of 2, two such items already worn refuse a third.
        if (item != 0 && (mem_u16(rdram, item + mem::item_base::id) >> 8) == (id >> 8)) same++;
    }
    if (same >= most) return abi::ret(ctx, 1);
    // Filled by the take with the id, modifier and charges, which are then handed on to the worn
    // item.
    TakenItem t;
    if (!take_from_inventory(rdram, ctx, party, stack, t)) return abi::ret(ctx, 1);
    call_game(rdram, ctx, AddWornItem, {party, c, t.id, t.modifier, t.charges});
    abi::ret(ctx, 0);
}

GAME_FUNC(LearnSpellFromItem) { abi::ret(ctx, learn_spell(rdram, ctx, abi::a0(ctx), abi::a2(ctx), abi::a3(ctx))); }

}  // namespace game
