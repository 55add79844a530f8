// The turn start against a host reference written from its rules, over random movement
// tables, statistics, slot entries, stances, focus answers and line-ups of other combatants
// (alive or fallen, in the fight or not, either side, with or without actors, anywhere near),
// and the speed class over random statistics and rounds.
#include <algorithm>
#include <random>

#include "fuzz.h"
#include "host_turns.h"
#include "turn_fixture.h"

namespace combattest {
namespace {

// One other combatant as the reference sees it. The same x, y, e34 and e38 go to its actor through
// place_actor, and flags is the word given to combatant().
struct HostOther {
    float x, y, e34, e38;
    uint16_t flags;
    bool dead, actor;
};

// The inputs of one case, written into the game's memory and kept here for the reference, so both
// sides work from the same numbers.
struct HostTurn {
    uint8_t table[14];
    int8_t stat2;
    std::vector<std::pair<int, uint8_t>> entries;  // kind -1: a null word
    bool stance, focus, own_actor, immobile;
    float x, y, e34, e38;
    std::vector<HostOther> others;
};

struct HostResult {
    uint32_t allowance;
    bool engaged;
};

// Works the rules out in a fixed order: count, slot entries, engagement, limits, immobility. The
// order matters, because a later step overrides what an earlier one gave.
HostResult host_turn_step(const HostTurn& t, float slack) {
    const int32_t speed = t.stat2 < 0 ? 0 : t.stat2 > 99 ? 99 : t.stat2;
    // The count stops at the first table entry that is not below the speed, sorted or not: speed 5
    // on 3, 9, 4 gives 1, though 4 is below 5 too.
    uint32_t moves = 0;
    while (moves < 14 && t.table[moves] < speed) moves++;
    for (const auto& [kind, value] : t.entries) {
        // Kind 56 lowers the count but leaves at least 1, and even lifts a count of 0 to 1.
        // Entries apply in list order: from 5, a 56 of 8 and then a 30 of 3 give 4, while the
        // other way round gives 1.
        if (kind == 56) moves = value >= moves ? 1 : moves - value;
        // The sum wraps as a byte: 14 plus 245 gives 3.
        if (kind == 30) moves = (moves + value) & 0xFF;
    }
    bool engaged = false;
    for (const HostOther& o : t.others) {
        // Alive, in the fight, of the other side (the combatant is of the party), both with actors.
        if (o.dead || (o.flags & 0x2) == 0 || (o.flags & 0x10) == 0 || !o.actor || !t.own_actor) continue;
        const float dx = t.x - o.x, dy = t.y - o.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float ra = std::max(t.e34, t.e38), rb = std::max(o.e34, o.e38);
        // Touching counts as engaged: the bound is inclusive, and each side brings the larger of
        // its two extents.
        if (d <= (rb + ra) + slack) {
            engaged = true;
            break;
        }
    }
    if (engaged || t.stance || t.focus) moves = std::min<uint32_t>(moves, 1);
    // The minimum above leaves a count of 0 at 0. Focus alone sets the count to 1, even from 0.
    if (!engaged && !t.stance && t.focus) moves = 1;
    // All 14 entries can lie below the speed, which gives 14 before this limit.
    moves = std::min<uint32_t>(moves, 13);
    // Last, so that it also beats the 1 that focus gives.
    if (t.immobile) moves = 0;
    return {moves, engaged};
}

class TurnFuzzTest : public TurnTest {
protected:
    // The reference's y is passed as z here and goes to +0x70.
    static void place_actor(uint32_t a, float x, float z, float e34, float e38) {
        kit::wf32(a + 0x68, x);
        kit::wf32(a + 0x70, z);
        kit::wf32(a + 0x34, e34);
        kit::wf32(a + 0x38, e38);
    }
};

TEST_F(TurnFuzzTest, AllowanceAgainstTheHostReference) {
    kit::Fuzz fuzz(0x85A110, 400);
    std::mt19937& rng = fuzz.rng;
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    // Places run from -2.00 to 21.99, so some actors stand outside the 20 by 20 grid.
    const auto place = [&] { return static_cast<float>(pick(2400)) / 100.0f - 2.0f; };
    const auto extent = [&] { return static_cast<float>(pick(200)) / 100.0f; };
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        rec().clear();
        shown_.clear();
        make_grid(20, 20);
        // Clears the count and the slots, so that no combatant of the previous case takes part in
        // this one.
        kit::w8(record_ + 0x01, 0);
        for (uint32_t s = 0; s < 18; s++) kit::w32(record_ + 0x52D0 + 4 * s, 0);
        for (uint32_t s = 0; s < 14; s++) kit::w32(kActorTable + 4 * s, 0);

        HostTurn t{};
        // Half the tables rise in steps of 0 to 7 and end at 98 at most, so the sums fit a byte
        // and speed 99 passes all 14 entries. The others are unordered.
        const bool sorted = pick(2) == 0;
        for (uint32_t k = 0; k < 14; k++) t.table[k] = static_cast<uint8_t>(pick(sorted ? 8 : 110));
        if (sorted)
            for (uint32_t k = 1; k < 14; k++) t.table[k] = static_cast<uint8_t>(t.table[k - 1] + t.table[k]);
        for (uint32_t k = 0; k < 14; k++) kit::w8(turn::kMovementTable + k, t.table[k]);
        // Covers -128 to 127, so both ends of the clamp to 0..99 are reached.
        t.stat2 = static_cast<int8_t>(pick(256));
        t.stance = pick(4) == 0;
        t.focus = pick(3) == 0;
        t.own_actor = pick(10) != 0;
        t.immobile = pick(12) == 0;
        t.x = place();
        t.y = place();
        t.e34 = extent();
        t.e38 = extent();

        const uint16_t id = t.immobile ? static_cast<uint16_t>(0x200 | turn::kImmobile) : 0x0201;
        // Flag 0x80 is set beforehand, so a turn that finds nobody near has to clear it to pass
        // the check below.
        const uint32_t c = combatant(0, 5.0f, 5.0f, static_cast<uint16_t>(0x0082 | (t.stance ? 0x4 : 0)), t.own_actor, id);
        kit::w8(c + 0x23, static_cast<uint8_t>(1 + pick(3)));
        kit::w8(kit::r32(character_of(c) + 0x18) + 0x15 + 2, static_cast<uint8_t>(t.stat2));
        if (t.own_actor) place_actor(actor_of(c), t.x, t.y, t.e34, t.e38);
        if (pick(6) != 0) {
            std::vector<std::pair<uint32_t, uint8_t>> words;
            for (uint32_t k = 0; k < 15; k++) {
                const uint32_t r = pick(8);
                const uint32_t kind = r < 3 ? 0xFFFF : r < 5 ? 56 : r < 7 ? 30 : pick(80);
                const uint8_t value = static_cast<uint8_t>(pick(5) == 0 ? pick(256) : pick(8));
                words.push_back({kind, value});
                // Empty words reach the game but not the reference, which ignores every kind
                // except 56 and 30.
                if (kind != 0xFFFF) t.entries.push_back({static_cast<int>(kind), value});
            }
            slot_entries(c, words);
        }
        const uint32_t n = pick(6);
        for (uint32_t k = 0; k < n; k++) {
            HostOther o{};
            o.x = place();
            o.y = place();
            o.e34 = extent();
            o.e38 = extent();
            o.flags = static_cast<uint16_t>((pick(3) != 0 ? 0x10 : 0) | (pick(5) != 0 ? 0x2 : 0));
            o.dead = pick(6) == 0;
            o.actor = pick(8) != 0;
            const uint32_t other = combatant(1 + k, 1.0f, 1.0f, o.flags, o.actor);
            kit::w8(other + 0x23, static_cast<uint8_t>(1 + pick(2)));
            if (o.actor) place_actor(actor_of(other), o.x, o.y, o.e34, o.e38);
            if (o.dead) fall(other);
            t.others.push_back(o);
        }
        focus_ = t.focus ? 1 + pick(3) : 0;
        kit::w32(record_ + 0x2C, c);
        // Zero in at least a third of the cases, because the message check below depends on it.
        kit::w8(turn::kFocusSlot, static_cast<uint8_t>(pick(3) == 0 ? 0 : 1 + pick(255)));

        kit::call(game::CombatantTurnStep, c);
        const HostResult want = host_turn_step(t, turn::kSlack);
        ASSERT_EQ(kit::r8(c + 0x21), want.allowance);
        ASSERT_EQ((kit::r16(c + 0x2C) & 0x0080) != 0, want.engaged);
        // The stance flag 0x4 has to survive a free turn and be dropped by an engaged one.
        ASSERT_EQ((kit::r16(c + 0x2C) & 0x0004) != 0, t.stance && !want.engaged);
        const bool message = !want.engaged && !t.stance && t.focus && kit::r8(turn::kFocusSlot) != 0;
        ASSERT_EQ(shown_.size(), message ? 1u : 0u);
        // Cells beyond the 20 by 20 grid must still hold the guard value, which shows up a write
        // past its edge.
        for (uint32_t x = 0; x < 100; x++)
            for (uint32_t y = 0; y < 100; y++)
                if ((x >= 20 || y >= 20) && cell(x, y) != kGuard) FAIL() << "cell " << x << ", " << y << " written";
    }
}

TEST_F(TurnFuzzTest, SpeedClassAgainstTheHostReference) {
    kit::Fuzz fuzz(0x85C1A5, 600);
    const uint32_t c = combatant(0, 1.0f, 1.0f);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        const uint8_t base = static_cast<uint8_t>(fuzz.rng() % 120);
        // Zero in about a third of the cases; the reference takes just whether the word is zero.
        const uint32_t alternate = fuzz.rng() % 3 == 0 ? 0u : static_cast<uint32_t>(fuzz.rng());
        stat(c, 2, base);
        kit::w32(record_ + 0x34, alternate);
        ASSERT_EQ(kit::call(game::CombatantSpeedClass, c).u32(), host_speed_class(base < kStatCap ? base : kStatCap, alternate != 0));
    }
}

}  // namespace
}  // namespace combattest
