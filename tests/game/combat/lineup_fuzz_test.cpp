// Random encounters, as dialogue scripts and mods may write them: ids of every type in all
// twelve entries (guests, reserves, zeros between), any kind, formation and skill check, a
// party of one to four with fallen members. Every set-up stays within 18 slots with no
// combatant past those in use, stands each combatant on a cell of the grid or on (0, 0),
// leaves the list as the rules make it (the guest out, compacted, excluded opening enemies
// emptied), builds turn lists of fighters round after round, and writes nothing outside its
// records: the bytes around the encounter and past the combat record keep their guard, and
// every heap block it made comes back whole.
#include <random>

#include "fuzz.h"
#include "lineup_fixture.h"

namespace combattest {
namespace {

bool excluded(uint16_t id) {
    if ((id >> 8) != 2) return true;
    const uint32_t number = id & 0xFF;
    const uint32_t index = number < kEntities ? number : 0;  // a miss is index 0
    return index <= 86 || (index >= 130 && index <= 144) || (index >= 146 && index <= 150);
}

// The list, the enemy count and the first reserve as the set-up's rules make them.
struct Model {
    std::vector<uint16_t> list;
    uint32_t enemies = 0, next = 12;
    bool guest = false;
};
Model model(std::vector<uint16_t> ids) {
    Model m;
    for (uint32_t i = 0; i < 4; i++)
        if (ids[i] != 0) m.enemies++;
    for (uint32_t i = 0; i < 4; i++)
        if (ids[i] == kGuestId) {
            m.guest = true;
            m.enemies--;
            ids[i] = 0;
            break;
        }
    for (uint16_t id : ids)
        if (id != 0) m.list.push_back(id);
    m.list.resize(12, 0);
    for (uint32_t j = m.enemies; j < 12; j++)
        if (m.list[j] != 0) {
            m.next = j;
            break;
        }
    for (uint32_t i = 0; i < m.enemies; i++)
        if (m.list[i] != 0 && excluded(m.list[i])) m.list[i] = 0;
    return m;
}

class LineUpFuzzTest : public LineUpTest {};

TEST_F(LineUpFuzzTest, RandomEncountersGiveASoundLineUp) {
    kit::Fuzz fuzz(8411, 2000);
    std::uniform_int_distribution<int> byte(0, 255), percent(0, 99);
    for (uint32_t i = 0; i < 256; i++) {
        Creature& c = creatures_[entity(i)];
        c.base0 = static_cast<uint8_t>(5 + byte(fuzz.rng) % 20);
        c.base2 = static_cast<uint8_t>(byte(fuzz.rng) % 41);
        c.stamina = static_cast<uint8_t>(byte(fuzz.rng) % 3);
    }
    visual(100, 1.0f, 0.5f);
    visual(120, 1.5f, 1.0f);
    visual(150, 0.6f, 1.0f);
    const uint32_t block = kit::alloc(0x80);
    encounter_ = block + 0x20;
    constexpr uint32_t kEncounterBytes = 0x2A;

    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        rec().clear();
        lookups_.clear();
        status_seen_.clear();
        fallen_.clear();
        kit::call(game::HeapInit, kHeap, kHeapSize);
        for (uint32_t b = 0; b < 0x80; b++) kit::w8(block + b, kGuard);
        std::vector<uint16_t> ids(12);
        for (uint16_t& id : ids) {
            const int p = percent(fuzz.rng);
            id = p < 25 ? 0 : p < 32 ? kGuestId : p < 80 ? entity(static_cast<uint32_t>(byte(fuzz.rng)))
                                                         : static_cast<uint16_t>(fuzz.rng());
        }
        encounter(ids, static_cast<uint8_t>(byte(fuzz.rng) % 3), static_cast<uint8_t>(byte(fuzz.rng) % 4));
        kit::w16(encounter_ + 0x1A, static_cast<uint16_t>(fuzz.rng()));
        kit::w8(encounter_ + 0x27, static_cast<uint8_t>(byte(fuzz.rng)));
        kit::w8(encounter_ + 0x29, static_cast<uint8_t>(byte(fuzz.rng) % 2));
        fresh_record();
        for (uint32_t b = 0; b < 16; b++) kit::w8(record_ + kRecordSize + b, kGuard);

        const uint32_t members = 1 + static_cast<uint32_t>(byte(fuzz.rng)) % 4;
        std::vector<uint32_t> party_members;
        uint32_t alive = 0;
        for (uint32_t m = 0; m < members; m++) {
            Creature c;
            if (percent(fuzz.rng) < 30) c.spells = {{kSpacingSpellId, static_cast<uint8_t>(1 + byte(fuzz.rng) % 5)}};
            const uint32_t ch = member(entity(10 + m), c);
            const bool present = m == 0 || percent(fuzz.rng) >= 10, dead = m > 0 && percent(fuzz.rng) < 25;
            if (dead) fallen_.insert(ch);
            if (present && !dead) alive++;
            party_members.push_back(present ? ch : 0);
        }
        party(party_members);
        ranger_ = static_cast<uint32_t>(byte(fuzz.rng)) % 6;
        held_.clear();
        for (uint16_t item : {0x1000, 0x1001, 0x1002, 0x1003})
            if (percent(fuzz.rng) < 20) held_.insert(item);
        kit::w32(0x800D8088, fuzz.rng());

        const uint32_t blocks = heap_blocks_used();
        kit::call(game::SetupCombat, record_, encounter_);

        const Model m = model(ids);
        ASSERT_EQ(encounter_list(), m.list);
        ASSERT_EQ(kit::r8(record_ + 0x05), m.enemies);
        ASSERT_EQ(kit::r8(record_ + 0x07), m.next);
        const uint32_t in_use = kit::r8(record_ + 0x01);
        ASSERT_EQ(in_use, alive + (m.guest ? 1 : 0) + m.enemies);
        ASSERT_LE(in_use, 18u);
        for (uint32_t slot = 0; slot < 18; slot++) {
            const uint32_t c = combatant(slot);
            if (slot >= in_use) {
                ASSERT_EQ(c, 0u) << "slot " << slot << " past those in use";
                continue;
            }
            if (c == 0) continue;
            const auto [x, y] = cell_of(c);
            ASSERT_TRUE((x < kArenaSide && y < kArenaSide) || (x == 0 && y == 0)) << x << "," << y;
            ASSERT_EQ(kit::r8(grid_ + x * 100 + y) & 0x80, 0x80);
        }

        // Rounds: the lists name fighters in the slots in use.
        for (int round = 0; round < 4; round++) {
            if (round > 0) {
                ASSERT_EQ(kit::call(game::StartNewRound, record_ + kTurns).u32(), 0u);
            }
            for (uint8_t slot : turn_list()) {
                ASSERT_LT(slot, in_use);
                ASSERT_NE(combatant(slot), 0u);
            }
        }

        for (uint32_t b = 0; b < 0x80; b++)
            if (b < 0x20 || b >= 0x20 + kEncounterBytes) {
                ASSERT_EQ(kit::r8(block + b), kGuard) << "encounter byte " << b;
            }
        for (uint32_t b = 0; b < 16; b++) ASSERT_EQ(kit::r8(record_ + kRecordSize + b), kGuard) << "past the record";

        // Everything the set-up made goes back to the heap, block by block.
        kit::call(game::FreeTurnList, record_ + kTurns);
        for (uint32_t slot = 0; slot < in_use; slot++) {
            const uint32_t c = combatant(slot);
            if (c == 0) continue;
            if (slot >= alive) kit::call(game::HeapFree, kit::r32(c + 0x40), 0x800D2668u, 0u);
            kit::call(game::FreeCombatAI, c);
            kit::call(game::HeapFree, c, 0x800D2668u, 0u);
        }
        ASSERT_EQ(heap_blocks_used(), blocks);
    }
}

}  // namespace
}  // namespace combattest
