// Carrying out an action: the dispatch by kind and attack mode, the help action, the readied
// spell with its outcome codes and visual, the special opponent's rule, the lethal hit and
// the state the action leaves. A is party member 0 in slot 0, B party member 1 in slot 1 (or
// a creature in slot 2); both have figures.
#include <string>
#include <vector>

#include "action_fixture.h"
#include "combat/combat.h"

namespace combattest {
namespace {

using Lines = std::vector<std::string>;

class ResolutionTest : public ActionTest {
protected:
    ResolutionTest() { cast_double_ = true; }
    void SetUp() override {
        ActionTest::SetUp();
        a_ = member(0, 0, 5, 5);
        b_ = member(1, 1, 6, 5);
        creature_ = fighter_with(2, 8, 5, {}, 0x0012);
        for (uint32_t c : {a_, b_, creature_}) actor(c);
        kit::w32(texts_ + 4 * 4, kit::alloc_string("t4 %s+%s"));
        weapon(a_, 1, 0, 1);
        kit::w8(kit::r32(character_of(a_) + 0x24) + 0x28, 6);
    }
    static uint32_t actor(uint32_t c) {
        const uint32_t a = kit::alloc(0x740);
        kit::w32(kActorTable + 4 * kit::r8(c + 0x20), a);
        return a;
    }
    static uint32_t actor_at(uint32_t c) { return kit::r32(kActorTable + 4 * kit::r8(c + 0x20)); }
    uint32_t resolve(uint32_t a, uint32_t b, uint32_t kind) { return kit::call(game::ResolveCombatAction, a, b, kind, 1021).u32(); }
    uint32_t a_ = 0, b_ = 0, creature_ = 0;
};

TEST_F(ResolutionTest, HelpNeedsTwoMembers) {
    kit::w16(a_ + 0x2C, 0x0102);
    help_heals_ = 4;
    EXPECT_EQ(resolve(a_, creature_, 1), 0u);
    kit::w16(creature_ + 0x2C, 0x0112);
    EXPECT_EQ(resolve(creature_, b_, 1), 0u);
    EXPECT_TRUE(lines_.empty());
    EXPECT_EQ(count("HealWithHerb") + count("LayHands"), 0u);

    // Between two members: the mode chooses the help, a raise in hit points is reported.
    struct Case {
        uint16_t mode;
        uint32_t heals;
        const char* help;
        Lines lines;
    };
    const Case cases[] = {{0x0102, 4, "LayHands", {"M:t4 n0+n1", "P:t4 n0+n1", "P:t5 n1+4"}},
                          {0x0202, 0, "HealWithHerb", {"M:t7 n0", "P:t7 n0"}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.help);
        kit::w16(a_ + 0x2C, k.mode);
        help_heals_ = k.heals;
        lines_.clear();
        rec().clear();
        kit::w8(b_ + 0x2A, 0);
        kit::w16(actor_at(a_) + 0x14, 0);
        EXPECT_EQ(resolve(a_, b_, 1), 0u);
        EXPECT_EQ(rec().calls_of(k.help).at(0).args, (std::vector<uint32_t>{party_, 0, 1}));
        EXPECT_EQ(lines_, k.lines);
        EXPECT_EQ(kit::r8(b_ + 0x2A), k.heals);
        EXPECT_EQ(kit::r16(actor_at(a_) + 0x14), k.heals != 0 ? 5u : 0u);
    }
}

TEST_F(ResolutionTest, ReadiedSpellOutcomes) {
    const uint32_t s = spell(13, 2, 4);
    readied_ = s;
    struct Case {
        uint32_t cast;
        uint32_t code;   // what the visual is told
        int32_t result;  // damage returned
    };
    const Case cases[] = {{0, 0, 0}, {0xFFFD, 65533, 0}, {0xFFFE, 0xFFFFFFFE, 0}, {0xFFFF, 0xFFFFFFFF, 0},
                          {9, 9, 9}, {0x8001, 0x8001, -32767}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cast);
        cast_ = k.cast;
        lines_.clear();
        rec().clear();
        EXPECT_EQ(kit::call(game::CastReadiedSpell, a_, creature_, actor_at(a_), actor_at(creature_)).s32(), k.result);
        EXPECT_EQ(rec().calls_of("StartSpellVisual").at(0).args,
                  (std::vector<uint32_t>{actor_at(a_), actor_at(creature_), 13, k.code}));
        EXPECT_EQ(lines_, k.cast == 0 ? (Lines{"M:t27 n2:s13", "P:t26 n2"}) : Lines{});
        EXPECT_EQ(kit::r16(actor_at(a_) + 0x72A), 5u);
        EXPECT_EQ(kit::r16(actor_at(a_) + 0x72C), 13u);
    }
    readied_ = 0;
    rec().clear();
    EXPECT_EQ(kit::call(game::CastReadiedSpell, a_, creature_, actor_at(a_), actor_at(creature_)).s32(), 0);
    EXPECT_EQ(count("CastSpell"), 0u);
}

// The visual's handle goes to the target's first slot entry of the spell still without one,
// for a lasting spell that took effect.
TEST_F(ResolutionTest, ReadiedSpellHandleOnTheSlotEntry) {
    readied_ = spell(13, 2, 4);
    slot_entries(creature_, {{0xFFFF, 0}, {13, 0}, {12, 0}, {13, 0}, {13, 0}});
    const uint32_t table = kit::r32(character_of(creature_) + 0x34);
    const uint32_t e1 = kit::r32(table + 4), e2 = kit::r32(table + 8), e3 = kit::r32(table + 12), e4 = kit::r32(table + 16);
    kit::w32(e1 + 0x14, 0x42);
    for (uint32_t e : {e2, e3, e4}) kit::w32(e + 0x14, 0xFFFF);
    struct Case {
        uint32_t cast, lasting;
        bool stored;
    };
    const Case cases[] = {{0xFFFF, 1, false}, {0, 1, false}, {6, 0, false}, {0xFFFD, 1, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cast);
        cast_ = k.cast;
        lasting_ = k.lasting;
        kit::call(game::CastReadiedSpell, a_, creature_, actor_at(a_), actor_at(creature_));
        EXPECT_EQ(kit::r32(e3 + 0x14), k.stored ? act::kSpellHandle : 0xFFFFu);
    }
    EXPECT_EQ(kit::r32(e1 + 0x14), 0x42u);
    EXPECT_EQ(kit::r32(e2 + 0x14), 0xFFFFu);
    EXPECT_EQ(kit::r32(e4 + 0x14), 0xFFFFu);

    // Only the 15 entries are searched: a word after them is not one.
    const uint32_t table16 = kit::alloc(64), past = kit::alloc(24);
    kit::w8(past, 13);
    kit::w32(past + 0x14, 0xFFFF);
    kit::w32(table16 + 60, past);
    kit::w32(character_of(creature_) + 0x34, table16);
    kit::call(game::CastReadiedSpell, a_, creature_, actor_at(a_), actor_at(creature_));
    EXPECT_EQ(kit::r32(past + 0x14), 0xFFFFu);
}

TEST_F(ResolutionTest, SpecialOpponent) {
    kit::w8(act::kSpecialNumber, 0x44);
    kit::w16(character_of(creature_), 0x0244);
    kit::w16(encounter_ + 0x1A, 978);
    kit::w8(act::kSpecialHits, 2);
    kit::w8(a_ + 0x25, 1);
    struct Case {
        uint32_t hit;
        uint32_t returned, shown, hits_left;
        bool drained;
    };
    const Case cases[] = {{30, 1, 1, 1, false}, {0, 0, 0, 1, false}, {7, 1, 1, 0, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hit);
        weapon_hit_ = k.hit;
        rec().clear();
        EXPECT_EQ(resolve(a_, creature_, 1), k.returned);
        EXPECT_EQ(kit::r8(creature_ + 0x29), k.shown);
        EXPECT_EQ(kit::r8(act::kSpecialHits), k.hits_left);
        EXPECT_EQ(count("AddStatDelta"), k.drained ? 1u : 0u);
        EXPECT_EQ(count("UpdateInFightFlag"), k.drained ? 1u : 0u);
    }
    // Another encounter: the hit counts in full.
    kit::w16(encounter_ + 0x1A, 977);
    weapon_hit_ = 30;
    EXPECT_EQ(resolve(a_, creature_, 1), 1u);
    EXPECT_EQ(kit::r8(creature_ + 0x29), 30u);
}

TEST_F(ResolutionTest, LethalHit) {
    struct Case {
        int32_t hp;
        uint32_t hit, revive;
        Lines lines;
        bool falls;
    };
    const Case cases[] = {{12, 12, 0, {"P:t20 n2"}, true}, {13, 12, 0, {}, false}, {12, 12, 1, {"P:t63 n2"}, false},
                          {0, 0, 0, {"P:t20 n2"}, true}};
    weapon_hit_ = 0;
    kit::w8(a_ + 0x25, 1);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.hp) + " hit " + std::to_string(k.hit));
        hp_[character_of(creature_)] = k.hp;
        weapon_hit_ = k.hit;
        revive_ = k.revive;
        lines_.clear();
        rec().clear();
        resolve(a_, creature_, 1);
        EXPECT_EQ(lines_, k.lines);
        EXPECT_EQ(count("CombatantFalls"), k.falls ? 1u : 0u);
    }
}

TEST_F(ResolutionTest, DispatchAndWhatTheActionLeaves) {
    struct Case {
        uint8_t mode;
        uint32_t valid;
        std::vector<uint32_t> modes_seen;
        uint32_t expect;
        bool animation;
    };
    // Weapon hits 11, missile 22.
    const Case cases[] = {{1, 1, {1}, 11, true}, {2, 1, {2}, 22, true}, {4, 1, {1}, 11, true},
                          {4, 0, {4}, 22, true}, {3, 1, {}, 0, false},  {0, 1, {}, 0, false},
                          {9, 1, {}, 0, false}};
    weapon_hit_ = 11;
    missile_hit_ = 22;
    // Item use: a thrown item of which the party holds more, which misses.
    kit::w8(a_ + 0x27, 0);
    stock_[0x1000] = 50;
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.mode));
        kit::w8(a_ + 0x25, k.mode);
        valid_ = k.valid;
        modes_seen_.clear();
        rec().clear();
        kit::w8(creature_ + 0x29, 0xAB);
        kit::w16(actor_at(a_) + 0x14, 0);
        kit::w8(0x800D9454, 0);
        kit::w8(0x800D9455, 0);
        kit::w16(a_ + 0x2C, 0x0006);
        if (k.mode == 3) dice_.rolls = {100};
        EXPECT_EQ(resolve(a_, creature_, 1), k.expect != 0 ? 1u : 0u);
        EXPECT_EQ(modes_seen_, k.modes_seen);
        EXPECT_EQ(kit::r8(a_ + 0x25), k.mode);
        EXPECT_EQ(kit::r8(creature_ + 0x29), k.mode == 3 ? 0xABu : k.expect);
        EXPECT_EQ(kit::r16(actor_at(a_) + 0x14), k.animation ? act::kPairCode : (k.mode == 3 ? 15u : 0u));
        if (k.animation) { EXPECT_EQ(rec().calls_of("LookupPairTable").at(0).args[1], 6u); }
        EXPECT_EQ(kit::r8(0x800D9454), 2u);
        EXPECT_EQ(kit::r8(0x800D9455), 2u);
        EXPECT_EQ(kit::r8(a_ + 0x22), 1u);
        EXPECT_EQ(kit::r32(a_ + 0x10), 2u);
        EXPECT_EQ(count("EndStance"), 1u);
        EXPECT_EQ(rec().calls_of("StoreWordAtDB0CC").at(0).args[0], 1u);
        EXPECT_EQ(rec().calls_of("ClearReachSelection").at(0).args[0], record_ + 0x4F0C);
        EXPECT_EQ(rec().calls_of("ActorClearFlags").at(0).args, (std::vector<uint32_t>{actor_at(a_), 2}));
        EXPECT_EQ(rec().calls_of("ActionDone").at(0).args, (std::vector<uint32_t>{actor_at(a_), actor_at(creature_)}));
    }
    // A readied spell clears the other map.
    rec().clear();
    readied_ = 0;
    resolve(a_, creature_, 0);
    EXPECT_EQ(rec().calls_of("ClearReachSelection").at(0).args[0], record_ + 0x4E64);
}

}  // namespace
}  // namespace combattest
