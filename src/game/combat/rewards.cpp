// The rewards of a won fight: a loot container, the experience of every creature of the
// encounter, each creature's loot table rolled (gold, its own items, a random extra pick, six
// listed items), the encounter's extra loot; every living party member gets the whole
// experience total, and the gold is doubled. Items found add their value to the experience.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "heap/heap.h"
#include "memory/records/databases.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

uint32_t loot_container(uint8_t* rdram, uint32_t record) { return mem_u32(rdram, record + mem::combat_state::loot); }

// The container's AddItem (virtual slot 6) with one id and a quantity.
void add_to_loot(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t id, uint32_t quantity) {
    // A virtual entry pairs a signed 16-bit adjustment with a function address. The adjustment is
    // sign-extended and added to the container's address, so a negative one moves the object
    // pointer back.
    const uint32_t container = loot_container(rdram, record);
    const uint32_t entry = mem_u32(rdram, container + mem::item_container::vtable) + mem::virtual_entry::size * container_add_item;
    const uint32_t self = container + static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, entry + mem::virtual_entry::delta)));
    // The id is cut to 16 bits and the quantity to 8, so a quantity of 300 would arrive as 44.
    abi::call(recomp::get_function(mem_u32(rdram, entry + mem::virtual_entry::function)), rdram, ctx, self, id & 0xFFFFu, quantity & 0xFFu);
}

// Adds to the record's running total, which GrantCombatRewards sets to zero first and pays out
// last.
void add_experience(uint8_t* rdram, uint32_t record, uint32_t amount) { mem_u32(rdram, record + mem::combat_state::experience) += amount; }

// A d100 check: a chance of 0 is not rolled.
bool chance_passes(uint8_t* rdram, recomp_context* ctx, uint32_t chance) {
    // The test for 0 comes first so that an impossible drop uses up no random number. Otherwise a
    // roll equal to the chance still passes: with a chance of 25, rolls 1 to 25 succeed.
    return chance != 0 && (abi::call(RollDice, rdram, ctx, 1, 100) & 0xFFFFu) <= chance;
}

uint32_t roll_between(uint8_t* rdram, recomp_context* ctx, uint32_t least, uint32_t most) {
    return abi::call(RandomInRange, rdram, ctx, least, most);
}

// What one piece of an item is worth, by the id's type.
uint32_t item_value(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    // Armour and weapon rows hold the value in a byte, the general item rows in 16 bits. An id of
    // an unlisted type is worth 0, so it can still be loot but adds no experience.
    switch (id_type(id)) {
        case 5:
        case 6: return mem_u8(rdram, record_at(rdram, armour, lookup(rdram, ctx, id)) + mem::armour_row::value);
        case 7: return mem_u8(rdram, record_at(rdram, weapon, lookup(rdram, ctx, id)) + mem::weapon_row::value);
        case 1:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 17:
        case 18:
        case 19: {
            const uint32_t k = abi::call(LookupOtherIdIndex, rdram, ctx, id) & 0xFFu;
            return mem_u16(rdram, record_at(rdram, misc_item, k) + mem::general_item_row::value);
        }
        default: return 0;
    }
}

}  // namespace

// The container and the zeroed totals must be in place before the first roll, because the helpers
// add to them through the record. Experience is paid out only after all loot is rolled, since
// found items raise the total.
GAME_FUNC(GrantCombatRewards) {
    const uint32_t record = abi::a0(ctx);
    const uint32_t container = abi::call(operator_new, rdram, ctx, mem::item_container::bag_size);
    abi::call(NewGameObject, rdram, ctx, container);
    mem_u32(rdram, record + mem::combat_state::loot) = container;
    mem_u32(rdram, record + mem::combat_state::gold) = 0;
    mem_u32(rdram, record + mem::combat_state::experience) = 0;
    const uint32_t encounter = mem_u32(rdram, record + mem::combat_state::encounter);
    for (uint32_t i = 0; i < mem::fight_setup_record::enemy_slots; i++) {
        const uint32_t id = mem_u16(rdram, encounter + mem::fight_setup_record::enemies + 2 * i);
        // An id of 0 is an empty slot. The scan goes on past it, so the enemies need not be packed
        // at the front.
        if (id == 0) continue;
        const uint32_t row = record_at(rdram, entity, lookup(rdram, ctx, id));
        add_experience(rdram, record, mem_u16(rdram, row + mem::character_row::experience));
        const uint32_t table = mem_u8(rdram, row + mem::character_row::loot);
        // Table number 0 means the creature has no loot table. Any other number is added to
        // loot_type_base to form an id, which lookup turns into the table's index. The creature's
        // row goes along so that its own equipment can be rolled too.
        if (table != 0) abi::call(RollLootTable, rdram, ctx, record, lookup(rdram, ctx, loot_type_base + table), row);
    }
    const uint32_t extra = mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::field);
    // This id may name a whole loot table, so it can still add gold and experience before both are
    // settled below.
    if (extra != 0) abi::call(AddLootId, rdram, ctx, record, extra);
    const uint32_t party = mem_u32(rdram, mem::party_record);
    for (uint32_t k = 0; k < mem::party::member_slots; k++) {
        const uint32_t member = mem_u32(rdram, party + 4 * k);
        if (member == 0 || abi::call(IsDead, rdram, ctx, member) != 0) continue;
        // The total is not divided: with 120 points and three living members, each is given 120.
        abi::call(AddExperience, rdram, ctx, member, mem_u32(rdram, record + mem::combat_state::experience));
    }
    // Doubled once, on the finished sum: tables giving 30 and 12 leave 84.
    mem_u32(rdram, record + mem::combat_state::gold) *= 2;
}

// Rolls one loot record into the running totals: gold, the creature's equipment, the extra pick,
// then the listed items. A row of 0 means the table belongs to no creature.
GAME_FUNC(RollLootTable) {
    const uint32_t record = abi::a0(ctx), index = abi::a1(ctx) & 0xFFu, row = abi::a2(ctx);
    const uint32_t rec = record_at(rdram, loot, index);
    mem_u32(rdram, record + mem::combat_state::gold) +=
        roll_between(rdram, ctx, mem_u16(rdram, rec + mem::loot_record::gold_least), mem_u16(rdram, rec + mem::loot_record::gold_most));
    abi::call(RollCreatureItems, rdram, ctx, record, row, rec);
    if (chance_passes(rdram, ctx, mem_u8(rdram, rec + mem::loot_record::extra_chance))) {
        const uint32_t k = roll_between(rdram, ctx, extra_pick_first, extra_pick_last);
        // The pick and its quantity are rolled in separate statements, which fixes the order in
        // which they draw random numbers.
        const uint32_t q = roll_between(rdram, ctx, mem_u8(rdram, rec + mem::loot_record::extra_least), mem_u8(rdram, rec + mem::loot_record::extra_most));
        add_to_loot(rdram, ctx, record, mem_u16(rdram, mem::misc_item_ids + 2 * k), q);
        // The pick's value counts once, whatever the quantity; k is the record itself.
        add_experience(rdram, record, mem_u16(rdram, record_at(rdram, misc_item, k) + mem::general_item_row::value));
    }
    // Each listed entry has its own chance, so one table may give none of them or all.
    for (uint32_t k = 0; k < mem::loot_record::listed_count; k++) abi::call(RollListedLootItem, rdram, ctx, record, rec, k);
}

GAME_FUNC(RollCreatureItems) {
    const uint32_t record = abi::a0(ctx), row = abi::a1(ctx), rec = abi::a2(ctx);
    // Loot added through AddLootId has no creature behind it, so there is no equipment to roll.
    if (row == 0) return;
    // Each pair joins a chance byte of the loot record to the field of the creature's row that
    // holds the item id. The shield's chance is the byte right after the armour's.
    const uint32_t armour_pairs[2][2] = {{mem::loot_record::armour_chance, mem::character_row::armour}, {mem::loot_record::armour_chance + 1, mem::character_row::shield}};
    for (const auto& pair : armour_pairs) {
        const uint32_t id = mem_u16(rdram, row + pair[1]);
        // 0xFFFF marks an empty slot and is tested first, so such a slot costs no roll.
        if (id == 0xFFFFu || !chance_passes(rdram, ctx, mem_u8(rdram, rec + pair[0]))) continue;
        add_to_loot(rdram, ctx, record, id, 1);
        add_experience(rdram, record, mem_u8(rdram, record_at(rdram, armour, lookup(rdram, ctx, id)) + mem::armour_row::value));
    }
    for (uint32_t j = 0; j < 3; j++) {
        const uint32_t id = mem_u16(rdram, row + mem::character_row::weapons + 2 * j);
        if (id == 0xFFFFu || id == 0) continue;
        const uint32_t w = record_at(rdram, weapon, lookup(rdram, ctx, id));
        const uint32_t category = mem_u8(rdram, w + mem::weapon_row::skill);
        // The category must be checked against category_count before it indexes the filter table.
        // A weapon whose filter byte is 0 is passed over without a roll.
        if (category >= category_count || mem_u8(rdram, mem::category_filter + category) == 0) continue;
        if (!chance_passes(rdram, ctx, mem_u8(rdram, rec + mem::loot_record::weapon_chance + j))) continue;
        add_to_loot(rdram, ctx, record, id, 1);
        add_experience(rdram, record, mem_u8(rdram, w + mem::weapon_row::value));
    }
}

GAME_FUNC(RollListedLootItem) {
    const uint32_t record = abi::a0(ctx), rec = abi::a1(ctx), k = abi::a2(ctx);
    if (!chance_passes(rdram, ctx, mem_u8(rdram, rec + mem::loot_record::listed_chance + k))) return;
    // Only the first ranged_listed_count entries have least and most bytes. Later entries give
    // exactly one piece and make no quantity roll.
    const uint32_t q = k < mem::loot_record::ranged_listed_count ? roll_between(rdram, ctx, mem_u8(rdram, rec + mem::loot_record::listed_least + k),
                                                             mem_u8(rdram, rec + mem::loot_record::listed_most + k))
                                               : 1u;
    const uint32_t id = mem_u16(rdram, rec + mem::loot_record::listed + 2 * k);
    add_to_loot(rdram, ctx, record, id, q);
    // Here the value counts for every piece, unlike the extra pick: three pieces worth 15 add 45.
    // The mask matches the 8-bit quantity that add_to_loot passes on.
    add_experience(rdram, record, item_value(rdram, ctx, id) * (q & 0xFFu));
}

GAME_FUNC(AddLootId) {
    const uint32_t record = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    // An id of the loot type is rolled as a full table with no creature row. Any other id is added
    // as a single piece, without a chance roll and without adding its value to the experience.
    if (id_type(id) == loot_id_type)
        abi::call(RollLootTable, rdram, ctx, record, lookup(rdram, ctx, id), 0);
    else
        add_to_loot(rdram, ctx, record, id, 1);
}

}  // namespace game
