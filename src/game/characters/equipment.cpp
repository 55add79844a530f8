// Items on a character: one weapon, the armour and shield pair, and up to 12 worn items. An
// item exists only as its record on the character: putting it on builds the record and
// applies its modifiers (statistic, skill, the armour's Dexterity and Stealth, a worn item's
// experience bytes and lasting effect); taking it off undoes them and destroys the record.
// The trained and persistent values never hold these modifiers.
#include "characters/local.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

// The id is first turned into a row index by lookup; the result is the row's address in the weapon
// table, not a copy.
uint32_t equip_weapon_row(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    return table_row(rdram, mem::weapon_table, mem::weapon_header::rows, databases::weapon_size, lookup(rdram, ctx, id));
}
// Other items take their index from LookupOtherIdIndex, so a weapon id belongs in equip_weapon_row
// instead.
uint32_t equip_general_row(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    const uint32_t index = abi::call(LookupOtherIdIndex, rdram, ctx, id);
    return table_row(rdram, mem::misc_item_table, mem::general_item_header::rows, databases::misc_item_size, index);
}
// Gives the address of the pointer, not the item, so callers can both fill and clear the place: n
// 0 is the armour, n 1 the shield.
uint32_t pair_slot(uint8_t* rdram, uint32_t c, uint32_t n) { return mem_u32(rdram, c + mem::character::armour) + 4 * n; }
// mem_u8 reads a byte without its sign, so a penalty stored as 0xFE would count as 254; this turns
// it into 0xFFFFFFFE, which is -2.
uint32_t sext8(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v))); }

// The skill modifier of an item, `sign` times its amount, on a skill the character has trained.
void apply_skill_modifier(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t item, int32_t sign) {
    const uint32_t m = mem_u32(rdram, item + mem::item_record::modifier2);
    if (m == 0) return;
    const uint32_t skills = skills_of(rdram, c), skill = mem_u8(rdram, m + mem::item_modifier::code);
    // Putting on and taking off both make this test, so the two cancel out only while the rank
    // does not move between zero and non-zero with the item on.
    if (static_cast<int8_t>(abi::call(GetSkillRank, rdram, ctx, skills, skill)) == 0) return;
    const int32_t amount = mem_s8(rdram, m + mem::item_modifier::amount);
    // An amount of -3 lowers the skill by 3 with sign 1 and gives the 3 back with sign -1.
    abi::call(AdjustSkillLevel, rdram, ctx, skills, skill, static_cast<uint32_t>(sign * amount));
}

// The experience-record bytes a worn item adds (sign 1) or takes back (sign -1).
void worn_experience(uint8_t* rdram, uint32_t c, uint32_t item, int32_t sign) {
    const uint32_t x = mem_u32(rdram, c + mem::character::experience);
    const auto add = [&](uint32_t at, uint32_t v) {
        // The sum is cut to a byte and wraps, so adding and taking back the same value restores it
        // even past 255: 250 plus 10 is stored as 4, and 4 minus 10 as 250 again.
        mem_u8(rdram, at) = static_cast<uint8_t>(mem_u8(rdram, at) + static_cast<uint32_t>(sign) * v);
    };
    add(x + mem::experience_record::protection, mem_u8(rdram, item + mem::item_record::exp2));
    add(x + mem::experience_record::byte3, mem_u8(rdram, item + mem::item_record::exp3));
}

}  // namespace

// Answers 1 when the skill level is 0. EquipShield uses that 1 directly as its refusal code, so
// the value matters as well as its being non-zero.
GAME_FUNC(LacksShieldSkill) {
    abi::ret(ctx, abi::call(GetSkillLevelC, rdram, ctx, skills_of(rdram, abi::a0(ctx))) == 0 ? 1u : 0u);
}

// Strength is tested before the skill; the singled-out character wields its one weapon only.
GAME_FUNC(CheckWeaponUse) {
    const uint32_t c = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    const uint32_t row = equip_weapon_row(rdram, ctx, id);
    // Strength equal to the row's value is enough: a row asking 12 refuses 11 with code 3 and lets
    // 12 through.
    if (base_stat(rdram, ctx, stats_of(rdram, c), strength) < static_cast<int32_t>(mem_u8(rdram, row + mem::weapon_row::strength)))
        return abi::ret(ctx, 3);
    if (abi::call(GetSkillLevelB, rdram, ctx, skills_of(rdram, c), mem_u8(rdram, row + mem::weapon_row::skill)) == 0)
        return abi::ret(ctx, 1);
    // Ids here carry a kind in the high byte and a number in the low one, so a lone_character byte
    // of 5 matches id 0x205. This test comes last, so even the one permitted weapon must first
    // pass Strength and skill.
    if (mem_u16(rdram, c + mem::character::id) == (0x200u | mem_u8(rdram, mem::lone_character)))
        return abi::ret(ctx, id == (0x700u | mem_u8(rdram, mem::lone_weapon)) ? 0u : 1u);
    abi::ret(ctx, 0);
}

GAME_FUNC(CheckWornItemUse) {
    const uint32_t c = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    // Room is tested before the item's row is looked up, so a full list answers 1 whatever the
    // item asks for.
    if (abi::call(ItemListHasRoom, rdram, ctx, mem_u32(rdram, c + mem::character::worn)) == 0) return abi::ret(ctx, 1);
    const uint32_t row = equip_general_row(rdram, ctx, id), stats = stats_of(rdram, c);
    if (base_stat(rdram, ctx, stats, strength) < static_cast<int32_t>(mem_u8(rdram, row + mem::general_item_row::strength)))
        return abi::ret(ctx, 3);
    // Reached only once Strength has passed, so a character short of both gets 3, never 2.
    if (base_stat(rdram, ctx, stats, intelligence) < static_cast<int32_t>(mem_u8(rdram, row + mem::general_item_row::intelligence)))
        return abi::ret(ctx, 2);
    abi::ret(ctx, 0);
}

GAME_FUNC(CharacterAddArmour) {
    abi::call(CharacterAddArmourPiece, rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx), 0);
}

GAME_FUNC(CharacterAddShield) {
    const uint32_t c = abi::a0(ctx), id = abi::a1(ctx), o = abi::a2(ctx);
    // The test runs before a record is allocated, so a refusal leaves the character and the
    // modifier o untouched.
    if (abi::call(LacksShieldSkill, rdram, ctx, c) != 0) return abi::ret(ctx, 1);
    abi::call(CharacterAddArmourPiece, rdram, ctx, c, id, o, 1);
    abi::ret(ctx, 0);
}

// No Strength or skill test here; the slot is empty.
GAME_FUNC(CharacterAddArmourPiece) {
    const uint32_t c = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, o = abi::a2(ctx), n = abi::a3(ctx);
    const uint32_t a = alloc(rdram, ctx, mem::armour_record::size, mem::characters_tag);
    // The old pointer is overwritten without being released. equip_place keeps to this by
    // unequipping first and attaching only when the place reads 0.
    mem_u32(rdram, pair_slot(rdram, c, n)) = a;
    abi::call(InitArmourItem, rdram, ctx, a, id);
    // Must follow InitArmourItem, which sets up the record that the bonuses and the two
    // adjustments below read. The last argument is 1 for armour and shield alike, so a worn effect
    // is applied.
    abi::call(ApplyItemBonuses, rdram, ctx, c, a, o, 1);
    abi::call(AddCurrentStatBonus, rdram, ctx, stats_of(rdram, c), dexterity, sext8(mem_u8(rdram, a + mem::armour_record::dexterity)));
    abi::call(AdjustSkillLevel, rdram, ctx, skills_of(rdram, c), stealth, sext8(mem_u8(rdram, a + mem::armour_record::stealth)));
}

// A weapon's worn effect is never given.
GAME_FUNC(CharacterAddWeapon) {
    const uint32_t c = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, o = abi::a2(ctx);
    // The check is made again here although EquipWeapon has already made it, so other callers are
    // held to it too. On refusal nothing is allocated and o is not taken over.
    const uint32_t refusal = abi::call(CheckWeaponUse, rdram, ctx, c, id);
    if (refusal != 0) return abi::ret(ctx, refusal);
    const uint32_t w = alloc(rdram, ctx, mem::weapon_record::size, mem::characters_tag);
    mem_u32(rdram, c + mem::character::weapon) = w;
    abi::call(NewItemFromDatabase, rdram, ctx, w, id);
    // The 0 skips the enchantment step; CharacterRemoveWeapon passes 0 as well, so no lasting
    // effect is searched for when the weapon goes.
    abi::call(ApplyItemBonuses, rdram, ctx, c, w, o, 0);
    abi::ret(ctx, 0);
}

GAME_FUNC(CharacterAddWornItem) {
    const uint32_t c = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, o = abi::a2(ctx);
    const uint32_t refusal = abi::call(CheckWornItemUse, rdram, ctx, c, id);
    if (refusal != 0) return abi::ret(ctx, refusal);
    const uint32_t list = mem_u32(rdram, c + mem::character::worn);
    abi::call(ItemListAdd, rdram, ctx, list, id);
    // The bonuses need the record itself, so its index is asked for after the add and its pointer
    // read from the list's array of 4-byte entries.
    const uint32_t j = abi::call(ItemListIndexOf, rdram, ctx, list, id);
    const uint32_t item = mem_u32(rdram, mem_u32(rdram, list + mem::item_list_record::array) + 4 * j);
    abi::call(ApplyItemBonuses, rdram, ctx, c, item, o, 1);
    worn_experience(rdram, c, item, 1);
    abi::ret(ctx, 0);
}

// Skills never trained (rank 0) are not raised by items; Stamina modifiers are not applied.
// A given modifier replaces the item's own.
GAME_FUNC(ApplyItemBonuses) {
    const uint32_t c = abi::a0(ctx), item = abi::a1(ctx), o = abi::a2(ctx), worn = abi::a3(ctx);
    apply_skill_modifier(rdram, ctx, c, item, 1);
    uint32_t s = mem_u32(rdram, item + mem::item_base::modifier);
    if (o != 0) {
        // The item's own modifier is released before its pointer is replaced, or it would be lost.
        // From then on the record holds o, and the caller must not free it.
        if (s != 0) release(rdram, ctx, s, mem::item_base_tag);
        mem_u32(rdram, item + mem::item_base::modifier) = o;
        s = o;
    }
    // Tested after the replacement, so it is the given modifier's code that counts. A stamina
    // modifier still stays on the record, it just changes no statistic.
    if (s != 0 && mem_u8(rdram, s + mem::item_modifier::code) != stamina) {
        const uint32_t i = mem_u8(rdram, s + mem::item_modifier::code);
        // The delta that comes back is applied, not the raw amount; only its low byte is used,
        // with its sign.
        const uint32_t v = sext8(abi::call_at(rdram, ctx, fn::ClampRaiseDelta, {c, i, sext8(mem_u8(rdram, s + mem::item_modifier::amount))}));
        // Endurance goes through a different function from the other statistics. RemoveItemBonuses
        // makes the same split, so a change to one must be made in both.
        abi::call(i == endurance ? AddStatBonus : AddCurrentStatBonus, rdram, ctx, stats_of(rdram, c), i, v);
    }
    // Reset whenever an item goes on or comes off, even one without any modifier.
    mem_u8(rdram, c + mem::character::spell_source) = 0;
    if (worn != 0) abi::call_at(rdram, ctx, fn::ApplyItemEnchantment, {c, item});
}

// Only the first lasting effect of the worn effect's id is ended.
GAME_FUNC(RemoveItemBonuses) {
    const uint32_t c = abi::a0(ctx), item = abi::a1(ctx), worn = abi::a2(ctx);
    // Undoes the skill change through the same helper with the sign turned round.
    apply_skill_modifier(rdram, ctx, c, item, -1);
    const uint32_t s = mem_u32(rdram, item + mem::item_base::modifier);
    if (s != 0 && mem_u8(rdram, s + mem::item_modifier::code) != stamina) {
        const uint32_t i = mem_u8(rdram, s + mem::item_modifier::code);
        // The modifier is read from the record, so a replacement made when the item was put on is
        // the one undone here.
        const uint32_t v = sext8(abi::call_at(rdram, ctx, fn::ClampLowerDelta, {c, i, sext8(mem_u8(rdram, s + mem::item_modifier::amount))}));
        abi::call(i == endurance ? RemoveStatBonus : RemoveCurrentStatBonus, rdram, ctx, stats_of(rdram, c), i, v);
    }
    mem_u8(rdram, c + mem::character::spell_source) = 0;
    const uint32_t effect = mem_u32(rdram, item + mem::item_record::effect);
    if (worn == 0 || effect == 0) return;
    const uint32_t slots = mem_u32(rdram, c + mem::character::effects);
    for (uint32_t j = 0; j < effect_slots; j++) {
        const uint32_t e = mem_u32(rdram, slots + 4 * j);
        // Both the id and the lasting duration must match, so a timed effect with the same id,
        // such as one from a spell, keeps running.
        if (e != 0 && mem_u8(rdram, e + mem::status_effect::id) == mem_u8(rdram, effect + mem::status_effect::id) &&
            mem_u32(rdram, e + mem::status_effect::duration) == lasting) {
            abi::call_at(rdram, ctx, fn::func_800724B8, {c, j, 0});
            return;
        }
    }
}

GAME_FUNC(CharacterRemoveArmour) { abi::call(CharacterRemoveArmourPiece, rdram, ctx, abi::a0(ctx), 0); }
GAME_FUNC(CharacterRemoveShield) { abi::call(CharacterRemoveArmourPiece, rdram, ctx, abi::a0(ctx), 1); }

GAME_FUNC(CharacterRemoveArmourPiece) {
    const uint32_t c = abi::a0(ctx), slot = pair_slot(rdram, c, abi::a1(ctx));
    const uint32_t a = mem_u32(rdram, slot);
    // An empty place is no error, which lets CharacterRemoveAllItems call this without looking
    // first.
    if (a == 0) return;
    // Everything that reads the record comes before ReleaseItem and the release, since the amounts
    // to undo are stored in it.
    abi::call(RemoveItemBonuses, rdram, ctx, c, a, 1);
    abi::call(RemoveCurrentStatBonus, rdram, ctx, stats_of(rdram, c), dexterity, sext8(mem_u8(rdram, a + mem::armour_record::dexterity)));
    // AdjustSkillLevel serves both directions, so the amount is negated here: a Stealth penalty of
    // -2 is given back as 2. The Dexterity line above passes the amount unchanged because its
    // function already subtracts.
    abi::call(AdjustSkillLevel, rdram, ctx, skills_of(rdram, c), stealth, negated(mem_s8(rdram, a + mem::armour_record::stealth)));
    abi::call(ReleaseItem, rdram, ctx, a);
    release(rdram, ctx, a, mem::characters_tag);
    // Cleared last, so the place reads as empty and no pointer to the freed record remains.
    mem_u32(rdram, slot) = 0;
}

GAME_FUNC(CharacterRemoveWeapon) {
    // Takes off whatever weapon is held; lone_weapon is not tested here.
    const uint32_t c = abi::a0(ctx), w = mem_u32(rdram, c + mem::character::weapon);
    if (w == 0) return;
    abi::call(RemoveItemBonuses, rdram, ctx, c, w, 0);
    abi::call(ReleaseItem, rdram, ctx, w);
    release(rdram, ctx, w, mem::characters_tag);
    mem_u32(rdram, c + mem::character::weapon) = 0;
}

GAME_FUNC(CharacterRemoveWornItem) {
    const uint32_t c = abi::a0(ctx), j = abi::a1(ctx) & 0xFFu;
    const uint32_t list = mem_u32(rdram, c + mem::character::worn);
    const uint32_t item = mem_u32(rdram, mem_u32(rdram, list + mem::item_list_record::array) + 4 * j);
    if (item == 0) return;
    abi::call(RemoveItemBonuses, rdram, ctx, c, item, 1);
    worn_experience(rdram, c, item, -1);
    // Comes last because the two calls above still read the item's record; the index is the one
    // passed in, not searched for again.
    abi::call(ItemListRemoveAt, rdram, ctx, list, j);
}

// Save loading strips the set-up's equipment with this before putting the saved one back.
GAME_FUNC(CharacterRemoveAllItems) {
    const uint32_t c = abi::a0(ctx);
    abi::call(CharacterRemoveWeapon, rdram, ctx, c);
    abi::call(CharacterRemoveShield, rdram, ctx, c);
    abi::call(CharacterRemoveArmour, rdram, ctx, c);
    const uint32_t list = mem_u32(rdram, c + mem::character::worn), array = mem_u32(rdram, list + mem::item_list_record::array);
    // Runs over the capacity rather than the count, so an item lying behind an empty entry is
    // still reached.
    for (uint32_t j = 0; j < mem_u8(rdram, list + mem::item_list_record::capacity); j++)
        if (mem_u32(rdram, array + 4 * j) != 0) abi::call(CharacterRemoveWornItem, rdram, ctx, c, j);
}

}  // namespace game
