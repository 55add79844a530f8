// Random encounters, as scripts and mods may bring them, fought to their end: twelve entries
// of any ids (unknown ones and guests among them), creature rows with any experience, items and
// loot table numbers, loot records of any chances (0..255), quantities and gold ranges (reversed
// ones too), any extra loot; each goes through the set-up, up to 30 turns, the rewards and the
// teardown. Every block the fight took comes back exactly once (the heap's counters and a walk
// of its blocks), and nothing is written past the encounter record or the combat record.
#include <gtest/gtest.h>

#include <random>

#include "fuzz.h"
#include "whole_fight.h"

namespace combattest {
namespace {

inline constexpr uint32_t kFilter = 0x800D26C8;
inline constexpr uint32_t kLootRecords = 4;

class FightFuzzTest : public WholeFightTest {
protected:
    // A crowded arena may leave a creature stepping between two attack cells that each score
    // best from the other: its turn then ends without a blow.
    FightFuzzTest() { may_keep_walking_ = true; }
};

TEST_F(FightFuzzTest, RandomEncountersGiveEveryBlockBackOnce) {
    kit::Fuzz fuzz(9127, 300);
    std::uniform_int_distribution<int> byte(0, 255), percent(0, 99);
    const auto u16 = [&] { return static_cast<uint16_t>(fuzz.rng()); };
    const uint16_t item_ids[] = {0xFFFF, 0, 0x501, 0x602, 0x701, 0x702, 0x703, 0x905, 0x0801};

    const uint32_t armour = plant(kArmour, {1, 2});
    const uint32_t weapons = plant(kWeapon, {1, 2, 3});
    std::vector<uint16_t> misc_ids;
    for (uint32_t k = 0; k < 33; k++) misc_ids.push_back(static_cast<uint16_t>(0x900 | k));
    const uint32_t misc = plant_misc(misc_ids);
    const uint32_t loot = plant(kLoot, {0, 1, 2, 3});
    for (uint32_t i = 0; i < 11; i++) kit::w8(kFilter + i, static_cast<uint8_t>(i % 3 != 0 ? 1 : 0));
    // The encounter record is the world's; the bytes after it up to the actor table are guards.
    constexpr uint32_t kAfter = fight::kEncounter + 0x2A, kActors = 0x800D9488;

    for (int n = 0; n < fuzz.cases; n++) {
        SCOPED_TRACE(fuzz.at(n));
        reset_fight();
        for (uint32_t b = kAfter; b < kActors; b++) kit::w8(b, kGuard);
        for (uint32_t b = 0; b < 16; b++) kit::w8(record_ + kRecordSize + b, kGuard);

        for (uint32_t i = 0; i < 256; i++) {
            Creature c = able();
            c.base0 = static_cast<uint8_t>(1 + byte(fuzz.rng) % 30);
            c.base2 = static_cast<uint8_t>(byte(fuzz.rng) % 41);
            creatures_[entity(i)] = c;
        }
        for (uint32_t i = 0; i < kEntities; i++) {
            const uint32_t row = rows_ + 128 * i;
            for (uint32_t at : {0x40u, 0x42u, 0x44u, 0x5Eu, 0x60u})
                kit::w16(row + at, item_ids[static_cast<uint32_t>(byte(fuzz.rng)) % std::size(item_ids)]);
            kit::w16(row + 0x7C, u16());
            kit::w8(row + 0x7E, static_cast<uint8_t>(percent(fuzz.rng) < 30 ? 0 : byte(fuzz.rng) % 6));
            kit::w8(row + 0x1B, static_cast<uint8_t>(byte(fuzz.rng)));
        }
        for (uint32_t r = 0; r < kLootRecords; r++) {
            const uint32_t rec = loot + 58 * r;
            for (uint32_t b = 0x18; b < 0x3A; b++) kit::w8(rec + b, static_cast<uint8_t>(byte(fuzz.rng)));
            for (uint32_t k = 0; k < 6; k++)
                kit::w16(rec + 0x24 + 2 * k, percent(fuzz.rng) < 50 ? item_ids[static_cast<uint32_t>(byte(fuzz.rng)) % std::size(item_ids)] : u16());
            if (percent(fuzz.rng) < 20)
                for (uint32_t k = 0; k < 6; k++) kit::w8(rec + 0x30 + k, 0);  // an empty table
        }
        for (uint32_t i = 0; i < 2; i++) kit::w8(armour + 52 * i + 0x22, static_cast<uint8_t>(byte(fuzz.rng)));
        for (uint32_t i = 0; i < 3; i++) {
            kit::w8(weapons + 52 * i + 0x18, static_cast<uint8_t>(byte(fuzz.rng) % 14));
            kit::w8(weapons + 52 * i + 0x21, static_cast<uint8_t>(byte(fuzz.rng)));
        }
        for (uint32_t k = 0; k < 33; k++) kit::w16(misc + 48 * k + 0x18, u16());

        std::vector<uint16_t> ids(12);
        for (uint16_t& id : ids) {
            const int p = percent(fuzz.rng);
            id = p < 25 ? 0 : p < 30 ? kGuestId : p < 85 ? entity(87 + static_cast<uint32_t>(byte(fuzz.rng)) % 113) : u16();
        }
        line_up(1 + static_cast<uint32_t>(byte(fuzz.rng)) % 4, ids);
        kit::w8(encounter_ + 0x27, kArena);
        kit::w16(encounter_ + 0x18, percent(fuzz.rng) < 40 ? 0 : percent(fuzz.rng) < 50 ? static_cast<uint16_t>(0x800 | byte(fuzz.rng) % 5) : u16());
        kit::w16(encounter_ + 0x1A, u16());

        const uint32_t blocks = heap_blocks_used(), bytes = heap_used();
        play(static_cast<uint32_t>(fuzz.rng()), 30, false);
        ASSERT_FALSE(HasFailure());
        // A fight the party did not win still gets the rewards pass here, for its loot.
        if (kit::r8(fight::kCombatState) != 12) kit::call(game::GrantCombatRewards, record_);
        kit::call(game::TeardownCombat, record_);
        ASSERT_EQ(heap_blocks_used(), blocks);
        ASSERT_EQ(heap_used(), bytes);
        ASSERT_TRUE(kit::heap_consistent());
        for (uint32_t b = kAfter; b < kActors; b++) ASSERT_EQ(kit::r8(b), kGuard) << "past the encounter";
        for (uint32_t b = 0; b < 16; b++) ASSERT_EQ(kit::r8(record_ + kRecordSize + b), kGuard) << "past the record";
    }
}

}  // namespace
}  // namespace combattest
