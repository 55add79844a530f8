#pragma once
// A whole fight played as the world's combat code plays it: SetupCombat, an actor for every
// slot, the first reach maps, then turn after turn the acting fighter's action and
// EndCombatantTurn (which starts the next turn through AdvanceTurn, new rounds, reserves,
// the end of the fight), the rewards of a victory and TeardownCombat; the dice are the game's
// generator. The set-up, turn order, turn loop, turn start, reach maps, reinforcements, falls,
// morale, rewards and teardown are the real code; the action itself is the fixture's (a d6
// that fells the target, see act(): the character code's hit points are the line-up
// fixture's stand-ins), and the world's actors are records the fixture spawns in place.
#include <cstdint>
#include <string>
#include <vector>

#include "fight_fixture.h"
#include "heap_walk.h"

namespace combattest {

namespace whole {
inline constexpr uint32_t kMovementTable = 0x800E0C20, kReachSlack = 0x800D2810, kDirections = 0x800D27A8;
inline constexpr uint32_t kActorSetFacing = 0x80015910, kStoreWord = 0x80021270, kUpdateFocus = 0x80023F34;
inline constexpr uint32_t kGenerator = 0x800D8088;
inline constexpr uint32_t kNewGameObject = 0x80072E60, kAddItem = 0x80720000, kDestroyBag = 0x80720010;
}  // namespace whole

// One turn of the log.
struct TurnLog {
    uint32_t slot, target, roll;
    bool operator==(const TurnLog&) const = default;
};

class WholeFightTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        using namespace whole;
        for (uint32_t k = 0; k < 14; k++) kit::w8(kMovementTable + k, static_cast<uint8_t>(2 * k + 2));
        kit::wf32(kReachSlack, 0.5f);
        const int8_t dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
        for (uint32_t d = 0; d < 8; d++) {
            kit::w8(kDirections + 2 * d, static_cast<uint8_t>(dx[d]));
            kit::w8(kDirections + 2 * d + 1, static_cast<uint8_t>(dy[d]));
        }
        unknown_ = able();
        rec().at(kActorSetFacing, "ActorSetFacing", 3);
        rec().at(kStoreWord, "StoreWord", 1);
        rec().at(kUpdateFocus, "UpdateFocusEntry", 1);
        rec().at(fight::kSpawnActor, "SpawnActor", 5, [](uint8_t*, recomp_context* ctx) {
            const uint32_t a = kit::alloc(0x760);
            // No footprint radius: the figure stands on its combatant's position itself.
            kit::wf32(a + 0x64, 0.0f);
            kit::w32(a + 0x68, recomp::fpr_word(ctx, 14));
            kit::w32(a + 0x70, kit::arg_u32(ctx, 3));
            return a;
        });
        kit::w8(0x800D94CC, 0xFF);
        // The loot bag: the real operator new's block, a virtual table whose AddItem keeps the
        // items and whose deleting destructor gives the block back through operator delete.
        rec().at(whole::kNewGameObject, "NewGameObject", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t vt = kit::alloc(64);
            kit::w32(vt + 0x0C, whole::kDestroyBag);
            kit::w32(vt + 0x34, whole::kAddItem);
            kit::w32(kit::arg_u32(ctx, 0), vt);
            return kit::arg_u32(ctx, 0);
        });
        rec().at(whole::kAddItem, "AddItem", 3, [this](uint8_t*, recomp_context* ctx) {
            loot_.emplace_back(kit::arg_u32(ctx, 1), kit::arg_u32(ctx, 2));
            return 0u;
        });
        rec().at(whole::kDestroyBag, "DestroyBag", 2, [](uint8_t*, recomp_context* ctx) {
            kit::call(game::operator_delete, kit::arg_u32(ctx, 0));
            return 0u;
        });
    }

    // A fresh world for the next fight: the heap, the record, the actor table, the fight
    // state, the fallen and the calls seen.
    void reset_fight() {
        kit::call(game::HeapInit, kHeap, kHeapSize);
        fresh_record();
        for (uint32_t i = 0; i < 14; i++) kit::w32(kActorTable + 4 * i, 0);
        for (uint32_t a : {fight::kCombatState, fight::kTurnPhase, fight::kFieldShown}) kit::w8(a, 0);
        kit::w16(fight::kVictoryMark, 0);
        kit::w8(0x800D94CC, 0xFF);
        fallen_.clear();
        loot_.clear();
        shown_.clear();
        flags_.clear();
        rec().clear();
    }

    // The line-up: a party of `members` against these encounter entries.
    void line_up(uint32_t members, const std::vector<uint16_t>& ids) {
        std::vector<uint32_t> party_members;
        for (uint32_t m = 0; m < members; m++) {
            const uint32_t ch = member(entity(10 + m), able("member" + std::to_string(m)));
            party_members.push_back(ch);
        }
        party(party_members);
        encounter(ids);
    }

    // A creature able to fight: statistics 0, 1, 2 and 4 above 0.
    static Creature able(const std::string& name = "beast") {
        Creature c;
        c.base1 = c.base4 = 10;
        c.name = name;
        c.records = true;
        return c;
    }

    uint32_t fighter_side(uint32_t c) const { return (kit::r16(c + 0x2C) & 0x10) != 0 ? 1 : 0; }
    bool standing(uint32_t c) const {
        return c != 0 && (kit::r16(c + 0x2C) & 0x40) == 0 && (kit::r16(c + 0x2C) & 0x02) != 0 &&
               fallen_.count(kit::r32(c + 0x40)) == 0;
    }
    uint32_t slot_count() const { return kit::r8(record_ + 0x01); }
    // The fight is over when it was won or lost, or when the leader fell: the turn loop then
    // only raises the field message and the world ends the game.
    bool over() const {
        return (kit::r8(fight::kCombatState) & 0xFE) == 12 || !rec().calls_of("ShowFieldMessage").empty();
    }

    // Plays the fight from the set-up to the end (at most `turns` turns); gives the log.
    std::vector<TurnLog> play(uint32_t seed, uint32_t turns, bool check_each_turn = true) {
        kit::w32(whole::kGenerator, seed);
        kit::call(game::SetupCombat, record_, encounter_);
        for (uint32_t s = 0; s < slot_count(); s++) kit::call(game::SpawnCombatantActor, record_, s);
        kit::call(game::RefreshReachMaps, record_);
        std::vector<TurnLog> log;
        rounds_ = 1;
        uint32_t last_index = kit::r8(record_ + kTurns + 1);
        for (uint32_t t = 0; t < turns && !over(); t++) {
            const uint32_t c = kit::r32(record_ + 0x2C);
            if (c == 0) {
                ADD_FAILURE() << "no current combatant at turn " << t;
                break;
            }
            log.push_back(act(c));
            kit::call(game::EndCombatantTurn, c);
            const uint32_t index = kit::r8(record_ + kTurns + 1);
            if (index <= last_index) rounds_++;
            last_index = index;
            if (check_each_turn && !over()) {
                EXPECT_TRUE(sides_counted()) << "turn " << t;
                EXPECT_TRUE(marks_are_footprints()) << "turn " << t;
                EXPECT_TRUE(selections_are_candidates()) << "turn " << t;
            }
            for (uint32_t s = 0; s < slot_count(); s++) {
                const uint32_t x = kit::r32(record_ + kSlots + 4 * s);
                if (x != 0) EXPECT_LE(kit::r8(x + 0x20), 13u) << "actor slot of combatant " << s;
            }
            if (::testing::Test::HasFailure()) break;
        }
        return log;
    }

    // A party member strikes the first standing enemy and fells it on a d6 of 4 or more; a
    // creature strikes the last standing party member and fells it on a 6.
    TurnLog act(uint32_t c) {
        uint32_t slot = 0xFF;
        for (uint32_t s = 0; s < slot_count(); s++)
            if (kit::r32(record_ + kSlots + 4 * s) == c) slot = s;
        const bool party_side = fighter_side(c) == 0;
        for (uint32_t k = 0; k < slot_count(); k++) {
            const uint32_t s = party_side ? k : slot_count() - 1 - k;
            const uint32_t t = kit::r32(record_ + kSlots + 4 * s);
            if (!standing(t) || fighter_side(t) == fighter_side(c)) continue;
            const uint32_t roll = kit::call(kRollDice, 1, 6).u32() & 0xFFFF;
            if (roll >= (party_side ? 4u : 6u)) {
                fall(t);
                kit::call(game::CombatantFalls, t);
                // The world takes the fallen figure away (its RemoveFallenActor).
                kit::w32(kActorTable + 4 * kit::r8(t + 0x20), 0);
            }
            return {slot, s, roll};
        }
        return {slot, 0xFF, 0};
    }

    // The side counters equal a recount of the standing fighters.
    ::testing::AssertionResult sides_counted() const {
        uint32_t sides[2] = {0, 0};
        for (uint32_t s = 0; s < slot_count(); s++) {
            const uint32_t c = kit::r32(record_ + kSlots + 4 * s);
            if (standing(c)) sides[fighter_side(c)]++;
        }
        if (kit::r8(record_ + 0x04) != sides[0] || kit::r8(record_ + 0x06) != sides[1] ||
            kit::r8(record_ + 0x02) != sides[0] + sides[1])
            return ::testing::AssertionFailure() << "counters " << int{kit::r8(record_ + 0x04)} << "/"
                                                 << int{kit::r8(record_ + 0x06)} << ", recount " << sides[0] << "/"
                                                 << sides[1];
        return ::testing::AssertionSuccess();
    }
    // The grid's marked cells are exactly the standing fighters' footprints.
    ::testing::AssertionResult marks_are_footprints() const {
        std::vector<uint8_t> want(kArenaSide * kArenaSide, 0);
        for (uint32_t s = 0; s < slot_count(); s++) {
            const uint32_t c = kit::r32(record_ + kSlots + 4 * s);
            if (!standing(c)) continue;
            const uint32_t x = kit::call(game::Vec2RoundX, c).u32() & 0xFF, y = kit::call(game::Vec2RoundY, c).u32() & 0xFF;
            for (uint32_t i = x; i < x + kit::r8(c + 0x23) && i < kArenaSide; i++)
                for (uint32_t j = y; j < y + kit::r8(c + 0x23) && j < kArenaSide; j++) want[i * kArenaSide + j] = 1;
        }
        for (uint32_t x = 0; x < kArenaSide; x++)
            for (uint32_t y = 0; y < kArenaSide; y++)
                if (((kit::r8(grid_ + x * 100 + y) & 0x80) != 0) != (want[x * kArenaSide + y] != 0))
                {
                    auto f = ::testing::AssertionFailure() << "cell " << x << "," << y << " marked "
                                                          << int{kit::r8(grid_ + x * 100 + y)} << ";";
                    for (uint32_t s = 0; s < slot_count(); s++) {
                        const uint32_t c = kit::r32(record_ + kSlots + 4 * s);
                        if (c == 0) continue;
                        f << " [" << s << ": " << kit::rf32(c) << "," << kit::rf32(c + 4) << " size "
                          << int{kit::r8(c + 0x23)} << " flags " << std::hex << kit::r16(c + 0x2C) << std::dec
                          << (standing(c) ? " standing" : " down") << "]";
                    }
                    return f;
                }
        return ::testing::AssertionSuccess();
    }
    // Every slot selected in either reach map is a candidate of that map.
    ::testing::AssertionResult selections_are_candidates() const {
        for (uint32_t map : {record_ + 0x4E64, record_ + 0x4F0C})
            for (uint32_t s = 0; s < 18; s++)
                if (kit::r32(map + 0x48 + 4 * s) != 0 && kit::r32(map + 4 * s) == 0)
                    return ::testing::AssertionFailure() << "slot " << s << " selected, no candidate";
        return ::testing::AssertionSuccess();
    }

    uint32_t rounds_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> loot_;
};

}  // namespace combattest
