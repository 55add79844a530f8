// Items built from their database rows and containers filled from their loot records. The
// dice are called at their console addresses.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "databases/databases.h"
#include "memory/records/combat.h"
#include "memory/records/databases.h"
#include "memory/memory.h"

namespace game {

// The common item set-up, then the five bytes an armour or shield item keeps of its row.
GAME_FUNC(InitArmourItem) {
    const uint32_t item = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    abi::call(InitItem, rdram, ctx, item, id);
    const uint32_t row = databases::record_at(rdram, databases::armour, databases::lookup(rdram, ctx, id));
    mem_u8(rdram, item + mem::item_record::strength) = mem_u8(rdram, row + mem::armour_row::strength);
    mem_u8(rdram, item + mem::armour_record::shield_value) = mem_u8(rdram, row + mem::armour_row::shield_value);
    mem_u8(rdram, item + mem::armour_record::protection) = mem_u8(rdram, row + mem::armour_row::protection);
    mem_u8(rdram, item + mem::armour_record::dexterity) = mem_u8(rdram, row + mem::armour_row::dexterity);
    mem_u8(rdram, item + mem::armour_record::stealth) = mem_u8(rdram, row + mem::armour_row::stealth);
}

GAME_FUNC(ReleaseItem) { abi::call(DestroyItem, rdram, ctx, abi::a0(ctx)); }

// One entry by chance (percent, 0 never, 100 always): the item with a count of 1, or a count
// between least and most when ranged. Gives the next slot.
GAME_FUNC(AddLootEntry) {
    const uint32_t container = abi::a0(ctx), chance = abi::a1(ctx) & 0xFFu;
    const uint32_t least = abi::a2(ctx) & 0xFFu, most = abi::a3(ctx) & 0xFFu;
    const uint32_t slot = abi::arg(rdram, ctx, 4) & 0xFFu, item = abi::arg(rdram, ctx, 5) & 0xFFFFu;
    const uint32_t ranged = abi::arg(rdram, ctx, 6);
    if (chance == 0) {
        abi::ret(ctx, slot);
        return;
    }
    const uint32_t roll = abi::call_at(rdram, ctx, fn::RollDice, {1, 100}) & 0xFFFFu;
    if (chance < roll) {
        abi::ret(ctx, slot);
        return;
    }
    const uint32_t count = ranged != 0 ? abi::call_at(rdram, ctx, fn::RandomInRange, {least, most}) : 1;
    const uint32_t entry = container + mem::container_record::entries + mem::container_record::entry_size * slot;
    mem_u16(rdram, entry + mem::container_record::entry_item) = static_cast<uint16_t>(item);
    mem_u16(rdram, entry + mem::container_record::entry_count) = static_cast<uint16_t>(count);
    abi::ret(ctx, (slot + 1) & 0xFFu);
}

// The amount, then an extra pick among three other items (rolled first, so it takes slot 0
// when it comes), then the record's six entries in order.
GAME_FUNC(FillContainerLoot) {
    const uint32_t header = abi::a0(ctx), container = abi::a1(ctx);
    const uint32_t k = databases::lookup(rdram, ctx, mem_u16(rdram, container + mem::container_record::loot_id));
    const uint32_t rec = databases::records_of(rdram, databases::loot, header) + k * databases::loot_size;
    const uint32_t amount =
        abi::call_at(rdram, ctx, fn::RandomInRange, {mem_u16(rdram, rec + mem::loot_record::gold_least), mem_u16(rdram, rec + mem::loot_record::gold_most)});
    mem_u16(rdram, container + mem::container_record::amount) = static_cast<uint16_t>(2 * amount);
    const uint32_t pick =
        abi::call_at(rdram, ctx, fn::RandomInRange, {databases::extra_pick_first, databases::extra_pick_first + 2});
    uint32_t slot = call_game(rdram, ctx, AddLootEntry,
                              {container, mem_u8(rdram, rec + mem::loot_record::extra_chance), mem_u8(rdram, rec + mem::loot_record::extra_least),
                               mem_u8(rdram, rec + mem::loot_record::extra_most), 0, mem_u16(rdram, mem::misc_item_ids + 2 * pick), 1});
    for (uint32_t j = 0; j < mem::loot_record::listed_count; j++) {
        const bool ranged = j < mem::loot_record::ranged_listed_count;
        slot = call_game(rdram, ctx, AddLootEntry,
                         {container, mem_u8(rdram, rec + mem::loot_record::listed_chance + j), ranged ? mem_u8(rdram, rec + mem::loot_record::listed_least + j) : 0u,
                          ranged ? mem_u8(rdram, rec + mem::loot_record::listed_most + j) : 0u, slot, mem_u16(rdram, rec + mem::loot_record::listed + 2 * j),
                          ranged ? 1u : 0u});
    }
    abi::ret(ctx, slot);
}

}  // namespace game
