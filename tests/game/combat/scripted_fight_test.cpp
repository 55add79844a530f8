// A whole fight with scripted dice: two party members against two creatures (the first of the
// kind whose victory sets game flag 154) and one reserve. Every RandomInRange draw of a range
// takes the range's values in turn from its least, so each round's turn list is the standing
// fighters in slot order; the attacks' d100s and damage dice come from a script, the morale
// dice always pass. The turn log (cells, targets, rolls, chances, damage, hit points), the
// reserve's entry with its mark and text, the victory's flags, rewards and teardown are worked
// out below by hand.
#include <gtest/gtest.h>

#include <map>

#include "whole_fight.h"
#include "memory/memory.h"

namespace combattest {
namespace {

inline constexpr uint16_t kFlagged = 0x200 | 168, kBeast = 0x200 | 100, kLate = 0x200 | 101;

class ScriptedFightTest : public WholeFightTest {
protected:
    void SetUp() override {
        WholeFightTest::SetUp();
        rec().at(kRandomInRange, "RandomInRange", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t a = kit::arg_u32(ctx, 0), b = kit::arg_u32(ctx, 1);
            const uint32_t k = drawn_[{a, b}]++;
            return b >= a ? a + k % (b - a + 1) : a;
        });
        // The d100s come in pairs: the attack's roll from the script, then the learning roll
        // of 100 (the skill never improves). The damage dice give the script's sums; the
        // morale dice (2d6) always pass with the lowest roll.
        rec().at(kRollDice, "RollDice", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t n = kit::arg_u32(ctx, 0), sides = kit::arg_u32(ctx, 1);
            if (n == 2 && sides == 6) return 2u;
            std::vector<uint32_t>& script = sides == 100 ? rolls_ : damage_;
            if (sides == 100 && d100s_++ % 2 == 1) return 100u;
            if (script.empty()) {
                ADD_FAILURE() << "a " << n << "d" << sides << " past the script";
                return 1u;
            }
            const uint32_t r = script.front();
            script.erase(script.begin());
            if (sides == 100) d100_.push_back(r);
            return r;
        });
        // The texts shown; whether the reserve stood in slot 2 with its mark when one was.
        rec().at(kShowText, "ShowCombatText", 1, [this](uint8_t*, recomp_context* ctx) {
            shown_.push_back(kit::read_string(kit::arg_u32(ctx, 0), 256));
            const uint32_t c = kit::r32(record_ + kSlots + 8);
            if (c != 0 && kit::r16(kit::r32(c + 0x40)) == kLate && (kit::r16(c + 0x2C) & 0x400) != 0)
                marked_at_.push_back(shown_.back());
            return 0u;
        });
        for (uint16_t id : {kFlagged, kBeast, kLate}) {
            creatures_[id] = able();
            kit::w16(rows_ + 128 * (id & 0xFF) + 0x7C, static_cast<uint16_t>(10 * ((id & 0xFF) - 90)));
        }
    }
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> drawn_;
    std::vector<uint32_t> rolls_, damage_;
    uint32_t d100s_ = 0;
    std::vector<std::string> marked_at_;  // the texts shown while the reserve bore its mark
};

TEST_F(ScriptedFightTest, TheLogMatchesTheHandWorkedTable) {
    rec().at(0x80071528, "AddExperience", 2);
    line_up(2, {kFlagged, kBeast, 0, 0, kLate});
    const uint32_t blocks = heap_blocks_used(), bytes = heap_used();
    // A party member fells on 4 or more, a creature on 6.
    rolls_ = {90, 20, 10, 70, 30, 50, 39, 59, 40, 60, 95, 1};
    damage_ = {4, 10, 3, 2, 7, 18};
    const std::vector<TurnLog> log = play(7, 100);

    ASSERT_FALSE(HasFailure());
    // The set-up compacts the list to {168, 100, 101}: the reserve is entry 2. Slots 0 and 1
    // are the party, standing at (1, 7) and (4, 7); slots 2 and 3 the creatures at (1, 4) and
    // (4, 4). Every round's list is the standing fighters in slot order.
    // Hit chance (the stand-ins' statistics 2 and 4 are 10, every skill 0, no shield, flat
    // ground, every factor 1): 10 (statistic 4) + the weapon's bonus - 2 x 10 (the target's
    // statistic 2): 10 + 70 - 20 = 60 for the party, 10 + 50 - 20 = 40 for the creatures. A
    // roll below the chance hits (equal misses); no critical band (the skill's level is 0).
    // Damage: the dice's sum (three d6 for the party, one for the creatures), with no
    // statistic 6, success level, protection or damage kind to change it. Hit points start at
    // 10; the world takes the damage off after the action, and a blow of at least the target's
    // hit points fells it.
    // Cells: a party member stands still and strikes the focus of its reach map A (none while
    // no creature stands next to it). A creature's best attack cell is the one next to member 0
    // that scores best: its first step walks the path toward member 0's cell and is trimmed at
    // the last free cell, the next step takes the attack cell and faces the target.
    const std::vector<TurnLog> want = {
        // Round 1: no creature is next to the party yet. Slot 2 walks (1, 4) -> (1, 6) -> (0, 6)
        // and misses on 90; slot 3 walks to (1, 6) and hits member 0 on 20 for 4: 10 - 4 = 6.
        {0, 1, 7, 0xFF, 0, 0, 0, 0}, {1, 4, 7, 0xFF, 0, 0, 0, 0},
        {2, 0, 6, 0, 90, 40, 0, 10}, {3, 1, 6, 0, 20, 40, 4, 6},
        // Round 2: member 0 fells slot 2 on 10 with 10; member 1 has nobody in reach; slot 3
        // takes the freed cell (0, 6) and misses on 70.
        {0, 1, 7, 2, 10, 60, 10, 0}, {1, 4, 7, 0xFF, 0, 0, 0, 0}, {3, 0, 6, 0, 70, 40, 0, 6},
        // Round 3: the reserve takes slot 2 before the list is drawn, at its start point
        // (1, 1); member 0 hits slot 3 on 30 for 3 (7 left); the reserve walks to (1, 6) and
        // misses on 50; slot 3 hits on 39 for 2: 6 - 2 = 4.
        {0, 1, 7, 3, 30, 60, 3, 7}, {1, 4, 7, 0xFF, 0, 0, 0, 0},
        {2, 1, 6, 0, 50, 40, 0, 6}, {3, 0, 6, 0, 39, 40, 2, 4},
        // Round 4: member 0 fells slot 3 on 59 with 7; the reserve takes (0, 6) and misses on
        // 40, its very chance.
        {0, 1, 7, 3, 59, 60, 7, 0}, {1, 4, 7, 0xFF, 0, 0, 0, 0}, {2, 0, 6, 0, 40, 40, 0, 4},
        // Round 5: member 0 misses on 60, its very chance; the reserve misses on 95.
        {0, 1, 7, 2, 60, 60, 0, 10}, {1, 4, 7, 0xFF, 0, 0, 0, 0}, {2, 0, 6, 0, 95, 40, 0, 4},
        // Round 6: member 0 fells the reserve on 1 with 18: the fight is won.
        {0, 1, 7, 2, 1, 60, 18, -8}};
    EXPECT_EQ(log, want);
    EXPECT_TRUE(rolls_.empty());
    EXPECT_TRUE(damage_.empty());
    EXPECT_EQ(rounds_, 6u);

    // The reserve came in marked: its first turn's text is the reinforcement's, and the mark
    // went with it.
    const std::vector<std::string> turns_shown = [&] {
        std::vector<std::string> t;
        for (const std::string& line : shown_)
            if (line.rfind("turn ", 0) == 0 || line.rfind("joins ", 0) == 0) t.push_back(line);
        return t;
    }();
    EXPECT_EQ(turns_shown, (std::vector<std::string>{
                               "turn member1", "turn beast", "turn beast",                  // round 1
                               "turn member0", "turn member1", "turn beast",                // round 2
                               "turn member0", "turn member1", "joins beast", "turn beast",  // round 3
                               "turn member0", "turn member1", "turn beast",                // round 4
                               "turn member0", "turn member1", "turn beast",                // round 5
                               "turn member0"}));                                           // round 6
    const uint32_t reserve = kit::r32(record_ + kSlots + 8);
    EXPECT_EQ(kit::r16(kit::r32(reserve + 0x40)), kLate);
    // It bore its mark from its entry at round 3's start until its own first turn.
    EXPECT_EQ(marked_at_, (std::vector<std::string>{"turn member0", "t9 member0>beast", "turn member1"}));
    EXPECT_EQ(kit::r16(reserve + 0x2C) & 0x400, 0);
    EXPECT_EQ(kit::r8(record_ + 0x07), 12);

    // Victory: the flag of creature 168, the experience of all three creatures for each
    // member standing, the victory text.
    EXPECT_EQ(kit::r8(fight::kCombatState), 12);
    EXPECT_EQ(kit::r16(fight::kVictoryMark), 1);
    EXPECT_EQ(flags_, (std::vector<std::pair<uint32_t, uint32_t>>{{154, 1}}));
    EXPECT_EQ(kit::r32(record_ + 0x24), 780u + 100u + 110u);
    EXPECT_EQ(kit::r32(record_ + 0x20), 0u);
    const auto given = rec().calls_of("AddExperience");
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[0].args, (std::vector<uint32_t>{kit::r32(kit::r32(kPartyWord)), 990}));
    EXPECT_EQ(given[1].args, (std::vector<uint32_t>{kit::r32(kit::r32(kPartyWord) + 4), 990}));
    EXPECT_EQ(message(), "won");

    kit::call(game::TeardownCombat, record_);
    EXPECT_EQ(heap_blocks_used(), blocks);
    EXPECT_EQ(heap_used(), bytes);
    EXPECT_TRUE(kit::heap_consistent());
}

// The same fight on the game's own character code: NewCharacter builds every fighter from its
// row (Endurance 5, Stamina 5, level 0: 10 hit points; the weapon's skill at rank 1; a hand
// weapon from the weapon table), TakeDamage takes the blows off level, then Stamina, then
// Endurance, IsDead fells whoever has no hit points left, AddExperience raises the victors'
// level and DeleteCharacter gives every creature's blocks back.
class RealScriptedFightTest : public ScriptedFightTest {
protected:
    RealScriptedFightTest() { real_characters_ = true; }
};

TEST_F(RealScriptedFightTest, TheLogMatchesTheHandWorkedTable) {
    namespace ch = game::characters;
    // Experience counts as given; level 1 from 500.
    kit::wf32(game::mem::award_factor, 1.0f);
    kit::w32(game::mem::level_thresholds, 0);
    for (uint32_t i = 1; i <= ch::top_level; i++) kit::w32(game::mem::level_thresholds + 4 * i, 500 * i * i);
    line_up(2, {kFlagged, kBeast, 0, 0, kLate});
    const uint32_t blocks = heap_blocks_used(), bytes = heap_used();
    rolls_ = {90, 20, 10, 70, 30, 50, 39, 59, 40, 95, 58, 30, 56, 95, 1};
    damage_ = {4, 10, 3, 2, 7, 3, 18};
    const std::vector<TurnLog> log = play(7, 100);
    ASSERT_FALSE(HasFailure());
    // Every fighter wields the weapon of its row: the weapon table's row, its hit bonus and
    // dice copied into the item.
    for (uint32_t slot = 0; slot < 4; slot++) {
        const uint32_t w = kit::r32(kit::r32(combatant(slot) + 0x40) + 0x24);
        ASSERT_NE(w, 0u) << slot;
        EXPECT_EQ(kit::r8(w + 0x25), slot < 2 ? 59 : 39) << slot;
        EXPECT_EQ(kit::r8(w + 0x26), slot < 2 ? 3 : 1) << slot;
    }
    // The rules of the stand-in fight hold but where the character code enters:
    // - hit chance = Endurance + Strength (10) + base level (0) + 6 x the weapon skill's level
    //   (1) + the weapon's hit bonus - 2 x the target's statistic 2 (10): 5 + 10 + 6 + 59 - 20
    //   = 60 for the party and 5 + 10 + 6 + 39 - 20 = 40 for the creatures while unhurt, but
    //   Endurance is the current one: a fighter whose blows taken went past its Stamina hits
    //   less often (member 0: 59 at Endurance 4, 56 at Endurance 1);
    // - a blow takes level (0), then Stamina, then Endurance: hit points = Endurance + Stamina
    //   + level, never below 0 (the stand-ins went negative);
    // - a fighter with Stamina 0 has its chances scaled by the tired factors, 1 here.
    const std::vector<TurnLog> want = {
        // Round 1: slot 2 misses on 90; slot 3 hits member 0 on 20 for 4: Stamina 5 -> 1, 6 left.
        {0, 1, 7, 0xFF, 0, 0, 0, 0}, {1, 4, 7, 0xFF, 0, 0, 0, 0},
        {2, 0, 6, 0, 90, 40, 0, 10}, {3, 1, 6, 0, 20, 40, 4, 6},
        // Round 2: member 0 fells slot 2 on 10 with 10; slot 3 takes (0, 6) and misses on 70.
        {0, 1, 7, 2, 10, 60, 10, 0}, {1, 4, 7, 0xFF, 0, 0, 0, 0}, {3, 0, 6, 0, 70, 40, 0, 6},
        // Round 3: member 0 hits slot 3 on 30 for 3 (Stamina 2, 7 left); the reserve walks to
        // (1, 6) and misses on 50; slot 3 hits on 39 for 2: member 0's Stamina 1 -> 0 and
        // Endurance 5 -> 4, 4 left.
        {0, 1, 7, 3, 30, 60, 3, 7}, {1, 4, 7, 0xFF, 0, 0, 0, 0},
        {2, 1, 6, 0, 50, 40, 0, 6}, {3, 0, 6, 0, 39, 40, 2, 4},
        // Round 4: member 0's chance is down to 59 with its Endurance: 59 misses; the reserve
        // misses on 40 and slot 3 on 95.
        {0, 1, 7, 3, 59, 59, 0, 7}, {1, 4, 7, 0xFF, 0, 0, 0, 0},
        {2, 1, 6, 0, 40, 40, 0, 4}, {3, 0, 6, 0, 95, 40, 0, 4},
        // Round 5: member 0 fells slot 3 on 58 with 7 (Stamina 2 and Endurance 5 gone, 0 left);
        // the reserve takes the freed (0, 6) and hits member 0 on 30 for 3: Endurance 4 -> 1.
        {0, 1, 7, 3, 58, 59, 7, 0}, {1, 4, 7, 0xFF, 0, 0, 0, 0}, {2, 0, 6, 0, 30, 40, 3, 1},
        // Round 6: member 0's chance is 56: 56 misses; the reserve misses on 95.
        {0, 1, 7, 2, 56, 56, 0, 10}, {1, 4, 7, 0xFF, 0, 0, 0, 0}, {2, 0, 6, 0, 95, 40, 0, 1},
        // Round 7: member 0 fells the reserve on 1 with 18: 0 left, the fight is won.
        {0, 1, 7, 2, 1, 56, 18, 0}};
    EXPECT_EQ(log, want);
    EXPECT_TRUE(rolls_.empty());
    EXPECT_TRUE(damage_.empty());
    EXPECT_EQ(rounds_, 7u);
    const uint32_t reserve = combatant(2);
    EXPECT_EQ(kit::r16(kit::r32(reserve + 0x40)), kLate);
    EXPECT_EQ(marked_at_, (std::vector<std::string>{"turn member0", "t9 member0>beast", "turn member1"}));
    EXPECT_EQ(kit::r16(reserve + 0x2C) & 0x400, 0);

    // Victory: flag 154 and 990 experience for each member, which the character code gives
    // as level 1 (500 <= 990 < 2000): one more point of level, one more hit point.
    EXPECT_EQ(kit::r8(fight::kCombatState), 12);
    EXPECT_EQ(flags_, (std::vector<std::pair<uint32_t, uint32_t>>{{154, 1}}));
    EXPECT_EQ(kit::r32(record_ + 0x24), 990u);
    EXPECT_EQ(message(), "won");
    const uint32_t party = kit::r32(kPartyWord);
    for (uint32_t m = 0; m < 2; m++) {
        const uint32_t member = kit::r32(party + 4 * m);
        EXPECT_EQ(kit::r32(kit::r32(member + 0x14) + 4), 990u) << m;
        EXPECT_EQ(kit::r8(kit::r32(member + 0x18) + game::mem::stats_record::current + ch::level), 1) << m;
        EXPECT_EQ(kit::call(game::GetMaxHP, member).u32(), 11u) << m;
    }
    EXPECT_EQ(kit::call(game::GetHP, kit::r32(party)).u32(), 2u);
    EXPECT_EQ(kit::call(game::GetHP, kit::r32(party + 4)).u32(), 11u);

    // Teardown: the creatures' characters are deleted by the character code, every block of
    // theirs given back; the party's stay.
    kit::call(game::TeardownCombat, record_);
    EXPECT_EQ(heap_blocks_used(), blocks);
    EXPECT_EQ(heap_used(), bytes);
    EXPECT_TRUE(kit::heap_consistent());
}

}  // namespace
}  // namespace combattest
