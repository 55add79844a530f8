// Small services around what a character has on: an equipped item by id, the shield value
// and protection total the equipment screen shows for a candidate piece, the weapon record
// built from its row, and two tests on weapon rows.
#include <utility>

#include "characters/local.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

// Armour and shields share the one armour table, so an id of either kind works here; an id of
// another kind would be read against the wrong rows.
uint32_t armour_row_of(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    return table_row(rdram, mem::armour_table, mem::armour_header::rows, databases::armour_size, lookup(rdram, ctx, id));
}
// The character's armour word points to a pair of record pointers: n = 0 is the body armour, n = 1
// the shield, and 0 in either means nothing is held. The pair itself has to exist, as its address
// is not tested.
uint32_t held_piece(uint8_t* rdram, uint32_t c, uint32_t n) {
    return mem_u32(rdram, mem_u32(rdram, c + mem::character::armour) + 4 * n);
}
// Gives the item's address rather than a yes or no, so callers can return it as their result. The
// test for 0 comes first so that an empty slot is not read.
uint32_t id_matches(uint8_t* rdram, uint32_t item, uint32_t id) {
    return item != 0 && mem_u16(rdram, item + mem::item_base::id) == id ? item : 0;
}

// Weapon record byte <- weapon row byte.
namespace wrec = mem::weapon_record;
namespace wrow = mem::weapon_row;
constexpr std::pair<uint32_t, uint32_t> kWeaponBytes[] = {
    {wrec::strength, wrow::strength}, {wrec::skill, wrow::skill},
    {wrec::hit_bonus, wrow::hit_bonus}, {wrec::dice, wrow::dice},
    {wrec::range, wrow::range}, {wrec::weapon_class, wrow::weapon_class},
    {wrec::damage_kind, wrow::damage_kind}};
// Compared with the row index that lookup gives, not with an item id.
constexpr uint32_t kSpecialWeaponIndex = 100;

}  // namespace

// The high byte of the id picks the one place to look, so armour, shield and weapon ids never
// reach the worn list. The result is the record's address, or 0 when that place is empty or holds
// another id.
GAME_FUNC(FindEquippedItem) {
    const uint32_t c = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    switch (id >> 8) {
        case kind_shield: return abi::ret(ctx, id_matches(rdram, held_piece(rdram, c, 1), id));
        case kind_armour: return abi::ret(ctx, id_matches(rdram, held_piece(rdram, c, 0), id));
        case kind_weapon: return abi::ret(ctx, id_matches(rdram, mem_u32(rdram, c + mem::character::weapon), id));
        default: break;
    }
    // Other kinds are sought among the worn entries, where the first match in list order wins.
    const uint32_t list = mem_u32(rdram, c + mem::character::worn), array = mem_u32(rdram, list + mem::item_list_record::array);
    for (uint32_t j = 0; j < mem_u8(rdram, list + mem::item_list_record::count); j++)
        if (const uint32_t found = id_matches(rdram, mem_u32(rdram, array + 4 * j), id); found != 0)
            return abi::ret(ctx, found);
    abi::ret(ctx, 0);
}

// A candidate shield counts only for a character with shield skill.
GAME_FUNC(GetShieldValueWith) {
    const uint32_t c = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    const uint32_t shield = held_piece(rdram, c, 1);
    // Read before the candidate is judged, because it is the answer for every candidate that does
    // not count.
    const uint32_t v = shield != 0 ? mem_u8(rdram, shield + mem::armour_record::shield_value) : 0;
    if (id == 0 || (id >> 8) != kind_shield || abi::call(LacksShieldSkill, rdram, ctx, c) != 0) return abi::ret(ctx, v);
    // The candidate may be only an id with no record built, so its value comes from the database
    // row.
    abi::ret(ctx, mem_u8(rdram, armour_row_of(rdram, ctx, id) + mem::armour_row::shield_value));
}

// The candidate's protection in place of the piece it would replace.
GAME_FUNC(GetArmourTotalWith) {
    const uint32_t c = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    uint32_t s = 0;
    for (uint32_t n : {0u, 1u})
        if (const uint32_t piece = held_piece(rdram, c, n); piece != 0) s += mem_u8(rdram, piece + mem::armour_record::protection);
    if (id == 0) return abi::ret(ctx, s);
    uint32_t n;
    // A shield the character lacks the skill for fails this test and the next, so the total comes
    // back unchanged.
    if ((id >> 8) == kind_shield && abi::call(LacksShieldSkill, rdram, ctx, c) == 0)
        n = 1;
    else if ((id >> 8) == kind_armour)
        n = 0;
    else
        return abi::ret(ctx, s);
    // With armour 5 and shield 3 the sum is 8; a candidate armour of 7 takes off 5 and adds 7,
    // giving 10. The subtraction cannot wrap, as the same byte was added above.
    if (const uint32_t piece = held_piece(rdram, c, n); piece != 0) s -= mem_u8(rdram, piece + mem::armour_record::protection);
    abi::ret(ctx, s + mem_u8(rdram, armour_row_of(rdram, ctx, id) + mem::armour_row::protection));
}

GAME_FUNC(NewItemFromDatabase) {
    const uint32_t w = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    // Has to come before the copy below, since InitItem clears the item record before filling it.
    abi::call(InitItem, rdram, ctx, w, id);
    mem_u16(rdram, w + mem::item_base::id) = static_cast<uint16_t>(id);
    const uint32_t row = table_row(rdram, mem::weapon_table, mem::weapon_header::rows, databases::weapon_size, lookup(rdram, ctx, id));
    for (const auto& [to, from] : kWeaponBytes) mem_u8(rdram, w + to) = mem_u8(rdram, row + from);
}

GAME_FUNC(CheckItemRow) {
    const uint32_t w = abi::a0(ctx);
    // A weapon with range 0 passes whatever its skill; the others need skill 1 or 6, or the
    // special row.
    if (mem_u8(rdram, w + mem::weapon_record::range) == 0) return abi::ret(ctx, 1);
    const uint32_t skill = mem_u8(rdram, w + mem::weapon_record::skill);
    const bool passes = skill == 1 || skill == 6 || lookup(rdram, ctx, mem_u16(rdram, w + mem::item_base::id)) == kSpecialWeaponIndex;
    abi::ret(ctx, passes ? 1u : 0u);
}

// With n = 0 the upper bound is first - 1 (kept to 8 bits): nothing passes unless first is 0.
GAME_FUNC(IsIdInRowRange) {
    const uint32_t id = abi::a0(ctx), offset = abi::a1(ctx) & 0xFFu;
    const uint32_t index = lookup(rdram, ctx, id);
    // The offset moves along two parallel byte arrays in the table header, so one offset picks a
    // range's first row and its count.
    const uint32_t h = mem_u32(rdram, mem::weapon_table) + offset;
    const uint32_t first = mem_u8(rdram, h + mem::weapon_header::firsts), n = mem_u8(rdram, h + mem::weapon_header::counts);
    // Both ends are included: first 10 and n 5 accept indexes 10 to 14.
    abi::ret(ctx, first <= index && index <= ((first + n - 1) & 0xFFu) ? 1u : 0u);
}

}  // namespace game
