// Turn order: the list's groups by speed class, laid out on the game's seeded generator as
// the host model of the rules lays them out; who counts and who gets entries; an empty round;
// and a new round's upkeep in its order, with the round check that can hold it back.
#include <algorithm>
#include <tuple>

#include "combat/hooks.h"
#include "host_turns.h"
#include "lineup_fixture.h"
#include "random/random.h"

namespace combattest {
namespace {

using Groups = std::array<std::vector<uint32_t>, 4>;

class TurnOrderTest : public LineUpTest {
protected:
    void SetUp() override {
        LineUpTest::SetUp();
        turns_ = record_ + kTurns;
    }
    void TearDown() override {
        game::hooks::reset();
        LineUpTest::TearDown();
    }
    // A fighter in `slot` of speed class `k` (its base statistic 2).
    uint32_t of_class(uint32_t slot, uint32_t k, uint16_t flags = 0x0002) {
        const uint32_t c = fighter(slot, static_cast<float>(slot), 1.0f, 1, flags);
        kit::w8(kit::r32(kit::r32(c + 0x40) + 0x18) + 0x0E + 2, base2_of_class(k));
        return c;
    }
    void seed(uint32_t s) { kit::w32(0x800D8088, s); }
    uint32_t turns_ = 0;
};

TEST_F(TurnOrderTest, FasterFightersActFirstInRandomOrderWithinTheirGroup) {
    of_class(0, 1);
    of_class(1, 3);
    of_class(2, 1);
    kit::w8(record_ + 0x03, 2);
    kit::w8(turns_ + 1, 4);
    for (uint32_t s : {1u, 77u, 123456789u}) {
        SCOPED_TRACE(s);
        seed(s);
        const uint32_t blocks = heap_blocks_used();
        kit::call(game::BuildTurnOrder, turns_);
        HostLcg lcg{s};
        const std::vector<uint8_t> expected = host_turn_list(Groups{{{}, {1}, {1}, {0, 1, 2}}}, 3, lcg);
        const std::vector<uint8_t> list = turn_list();
        EXPECT_EQ(list, expected);
        ASSERT_EQ(list.size(), 5u);
        EXPECT_EQ(list[0], 1u);
        EXPECT_EQ(list[1], 1u);
        std::vector<uint8_t> firsts(list.begin() + 2, list.end());
        std::sort(firsts.begin(), firsts.end());
        EXPECT_EQ(firsts, (std::vector<uint8_t>{0, 1, 2}));
        EXPECT_EQ(kit::r8(turns_ + 1), 0u);
        EXPECT_EQ(kit::r32(record_ + 0x2C), combatant(1));
        EXPECT_EQ(kit::r8(record_ + 0x02), 3u);
        EXPECT_EQ(kit::r8(record_ + 0x04), 2u);
        EXPECT_EQ(kit::r8(record_ + 0x06), 1u);
        EXPECT_EQ(heap_blocks_used(), blocks + 1);
        EXPECT_EQ(kit::r32(0x800D8088), lcg.state) << "the game's generator moved as the model's";
        kit::call(game::FreeTurnList, turns_);
        EXPECT_EQ(heap_blocks_used(), blocks);
        EXPECT_EQ(kit::r32(turns_ + 8), 0u);
        kit::call(game::FreeTurnList, turns_);
    }
}

TEST_F(TurnOrderTest, ClassZeroActsOnlyInAlternateRoundsAndFirst) {
    of_class(0, 1);
    of_class(1, 0);
    of_class(2, 2);
    for (uint32_t alternate : {0u, 1u}) {
        SCOPED_TRACE(alternate);
        seed(5);
        kit::w32(turns_ + 4, alternate);
        kit::call(game::BuildTurnOrder, turns_);
        HostLcg lcg{5};
        const Groups groups = alternate != 0 ? Groups{{{1}, {}, {2}, {0, 2}}} : Groups{{{}, {}, {2}, {0, 2}}};
        EXPECT_EQ(turn_list(), host_turn_list(groups, 3, lcg));
        if (alternate != 0) {
            EXPECT_EQ(turn_list().at(0), 1u);
        }
        EXPECT_EQ(kit::r8(record_ + 0x02), 3u) << "counted either way";
        kit::call(game::FreeTurnList, turns_);
    }
}

TEST_F(TurnOrderTest, WhoCountsAndWhoGetsEntries) {
    of_class(0, 1);
    of_class(1, 2, 0x0000);  // not in the fight: counted, no entry
    fall(of_class(2, 3));    // dead: neither
    of_class(3, 3, 0x0042);  // off the field: neither
    of_class(5, 1);          // slot 4 empty
    kit::w8(record_ + 0x03, 2);
    seed(9);
    kit::call(game::BuildTurnOrder, turns_);
    HostLcg lcg{9};
    EXPECT_EQ(turn_list(), host_turn_list(Groups{{{}, {}, {}, {0, 5}}}, 6, lcg));
    EXPECT_EQ(kit::r8(record_ + 0x02), 3u);
    EXPECT_EQ(kit::r8(record_ + 0x04), 2u);
    EXPECT_EQ(kit::r8(record_ + 0x06), 1u);
}

TEST_F(TurnOrderTest, ARoundWithoutEntriesKeepsTheListWordAndTheCurrentCombatant) {
    of_class(0, 0);
    of_class(1, 2, 0x0000);
    kit::w8(record_ + 0x02, 0x33);
    kit::w32(turns_ + 8, 0x80123450);
    kit::w8(turns_ + 0, 9);
    kit::w8(turns_ + 1, 4);
    kit::w32(record_ + 0x2C, 0x80654320);
    const uint32_t state = kit::r32(0x800D8088), blocks = heap_blocks_used();
    kit::call(game::BuildTurnOrder, turns_);
    EXPECT_EQ(kit::r8(turns_ + 0), 0u);
    EXPECT_EQ(kit::r8(turns_ + 1), 0u);
    EXPECT_EQ(kit::r32(turns_ + 8), 0x80123450u);
    EXPECT_EQ(kit::r32(record_ + 0x2C), 0x80654320u);
    EXPECT_EQ(kit::r8(record_ + 0x02), 2u);
    EXPECT_EQ(kit::r32(0x800D8088), state);
    EXPECT_EQ(heap_blocks_used(), blocks);
}

// The upkeep of each combatant, then the reinforcements, the old list freed, the round hook,
// the toggle, the new list and the regroup hook.
TEST_F(TurnOrderTest, ANewRoundInItsOrder) {
    rec().at(kEmptyRoutine, "EmptyRoutine", 3);
    const uint32_t stance_left = of_class(0, 1, 0x0006);
    kit::w8(kit::r32(kit::r32(stance_left + 0x40) + 0x18) + 0x15 + 5, 3);
    const uint32_t stance_spent = of_class(1, 1, 0x0006);
    const uint32_t restless = of_class(2, 1, 0x000A);
    kit::w8(restless + 0x22, 5);
    kit::w8(stance_left + 0x22, 2);
    const uint32_t no_stats = of_class(4, 1, 0x0000);
    kit::w32(kit::r32(no_stats + 0x40) + 0x18, 0);
    kit::w8(no_stats + 0x22, 7);
    kit::w8(record_ + 0x01, 5);  // slot 3 empty
    kit::call(game::BuildTurnOrder, turns_);
    const uint32_t old_list = kit::r32(turns_ + 8), blocks = heap_blocks_used();
    ASSERT_NE(old_list, 0u);

    struct Seen {
        std::string what;
        uint32_t list, alternate;
        bool operator==(const Seen&) const = default;
    };
    static std::vector<Seen>* seen;
    static uint32_t turns;
    std::vector<Seen> log;
    seen = &log;
    turns = turns_;
    game::hooks::set(game::hooks::combat::morva_combat_round, [](int32_t round) {
        seen->push_back({"round " + std::to_string(round), kit::r32(turns + 8), kit::r32(turns + 4)});
    });
    game::hooks::set(game::hooks::combat::morva_turn_order_regroup, [](uint8_t*, recomp_context*) {
        seen->push_back({"regroup", kit::r32(turns + 8), kit::r32(turns + 4)});
    });
    rec().clear();

    EXPECT_EQ(kit::call(game::StartNewRound, turns_).u32(), 0u);

    EXPECT_EQ(names_of({"ApplyMarkedAura", "GetStat", "AddStatDelta", "EndStance", "UpdateStatusEffects",
                        "EmptyRoutine", "BringInReinforcements"}),
              (std::vector<std::string>{"ApplyMarkedAura",
                                        "GetStat", "AddStatDelta", "UpdateStatusEffects",  // slot 0
                                        "GetStat", "EndStance", "UpdateStatusEffects",     // slot 1
                                        "UpdateStatusEffects",                             // slot 2
                                        "EmptyRoutine", "BringInReinforcements"}));
    const uint32_t stats0 = kit::r32(kit::r32(stance_left + 0x40) + 0x18);
    EXPECT_EQ(rec().calls_of("AddStatDelta").at(0).args, (std::vector<uint32_t>{stats0, 5, 0xFFFFFFFF}));
    EXPECT_EQ(kit::r8(stats0 + 0x15 + 5), 2u);
    EXPECT_EQ(rec().calls_of("EndStance").at(0).args, (std::vector<uint32_t>{stance_spent}));
    EXPECT_EQ(rec().calls_of("UpdateStatusEffects").at(2).args,
              (std::vector<uint32_t>{kit::r32(restless + 0x40), restless, 1}));
    EXPECT_EQ(rec().calls_of("EmptyRoutine").at(0).args, (std::vector<uint32_t>{party_, 0, 1}));
    EXPECT_EQ(rec().calls_of("BringInReinforcements").at(0).args, (std::vector<uint32_t>{record_}));
    // Before each status update its combatant's changes and flag 0x8 were cleared.
    for (const StatusSeen& s : status_seen_) {
        EXPECT_EQ(s.changes, 0u);
        EXPECT_EQ(s.flags & 0x0008u, 0u);
    }
    EXPECT_EQ(kit::r16(restless + 0x2C), 0x0002u);
    EXPECT_EQ(kit::r8(stance_left + 0x22), 0u);
    EXPECT_EQ(kit::r8(no_stats + 0x22), 7u) << "no statistics: no upkeep";
    EXPECT_EQ(reinforce_saw_list_, old_list) << "the reinforcements come before the old list is freed";

    const uint32_t list = kit::r32(turns_ + 8);
    EXPECT_EQ(log, (std::vector<Seen>{{"round 1", 0, 0}, {"regroup", list, 1}}));
    EXPECT_NE(list, 0u);
    EXPECT_EQ(kit::r32(turns_ + 4), 1u);
    EXPECT_EQ(turn_list().size(), 3u);
    EXPECT_EQ(heap_blocks_used(), blocks) << "the old list freed, the new one made";
}

TEST_F(TurnOrderTest, TheRoundCheckCanHoldTheRoundBack) {
    static int hooks_called;
    hooks_called = 0;
    game::hooks::set(game::hooks::combat::morva_combat_round, [](int32_t) { hooks_called++; });
    game::hooks::set(game::hooks::combat::morva_turn_order_regroup, [](uint8_t*, recomp_context*) { hooks_called++; });
    const uint32_t c = of_class(0, 1, 0x000E);
    kit::w8(c + 0x22, 3);
    kit::call(game::BuildTurnOrder, turns_);
    const uint32_t list = kit::r32(turns_ + 8);
    rec().clear();
    aura_ = 2;
    EXPECT_EQ(kit::call(game::StartNewRound, turns_).u32(), 1u);
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"ApplyMarkedAura"}));
    EXPECT_EQ(kit::r32(turns_ + 8), list);
    EXPECT_EQ(kit::r32(turns_ + 4), 0u);
    EXPECT_EQ(kit::r8(c + 0x22), 3u);
    EXPECT_EQ(kit::r16(c + 0x2C), 0x000Eu);
    EXPECT_EQ(hooks_called, 0);
}

// RandomInRange called rather than worked out in place: a double that draws through the
// game's own RandomBetweenUnsigned, as the dice do.
void dice_called(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t a = static_cast<uint32_t>(ctx->gpr[reg::a0]), b = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const uint32_t v = a == b ? a : game::abi::call(game::RandomBetweenUnsigned, rdram, ctx, 0x800D8088, a, b);
    recomp::set_gpr32(ctx, reg::v0, v);
}

// The draws worked out in place, two states at a time, give the list, the generator word and
// v0 the called dice give, whether a group ends on the first or the second of a pair of draws:
// line-ups of two to nine fighters of every class, from several seeds.
TEST_F(TurnOrderTest, DrawsInPlaceAgreeWithTheCalledDice) {
    struct Case {
        const char* what;
        std::vector<uint32_t> classes;
        uint32_t alternate;
    };
    const Case cases[] = {
        {"two fighters", {1, 3}, 0},
        {"three, class 0 in an alternate round", {0, 2, 1}, 1},
        {"five of class 3", {3, 3, 3, 3, 3}, 0},
        {"nine mixed", {3, 1, 2, 0, 3, 2, 1, 3, 2}, 1},
        {"one fighter among empty slots", {9, 9, 2, 9}, 0},
    };
    for (const Case& k : cases) {
        // The line-up of the case alone: the slots of the one before emptied.
        kit::w8(record_ + 0x01, 0);
        for (uint32_t slot = 0; slot < 9; slot++) kit::w32(record_ + 0x52D0 + 4 * slot, 0);
        for (uint32_t slot = 0; slot < k.classes.size(); slot++)
            if (k.classes[slot] != 9) of_class(slot, k.classes[slot]);
        kit::w8(record_ + 0x01, static_cast<uint8_t>(k.classes.size()));
        kit::w32(turns_ + 4, k.alternate);
        for (uint32_t s : {1u, 6u, 84u, 2024u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << k.what << ", seed " << s);
            const auto build = [&] {
                seed(s);
                const uint32_t v0 = kit::call(game::BuildTurnOrder, turns_).u32();
                const std::vector<uint8_t> list = turn_list();
                const uint32_t state = kit::r32(0x800D8088), current = kit::r32(record_ + 0x2C);
                kit::call(game::FreeTurnList, turns_);
                return std::make_tuple(list, state, v0, current);
            };
            const auto in_place = build();
            kit::Doubles calls;
            calls.replace(game::RandomInRange, dice_called);
            const auto called = build();
            EXPECT_FALSE(std::get<0>(in_place).empty());
            EXPECT_EQ(std::get<0>(in_place), std::get<0>(called));
            EXPECT_EQ(std::get<1>(in_place), std::get<1>(called)) << "the generator word";
            EXPECT_EQ(std::get<2>(in_place), std::get<2>(called)) << "v0";
            EXPECT_EQ(std::get<3>(in_place), std::get<3>(called)) << "the current combatant";
        }
    }
}

// Rounds from one seed, with a fighter whose class changes with the alternate round: the
// lists are the model's, and a second run from the seed replays them.
TEST_F(TurnOrderTest, ASeedReplaysTheSameRounds) {
    of_class(0, 0);
    of_class(1, 2);
    of_class(2, 3);
    const uint32_t swinging = of_class(3, 1);
    kit::w8(kit::r32(kit::r32(swinging + 0x40) + 0x18) + 0x0E + 2, 20);  // 2 in alternate rounds, else 1
    const auto rounds = [&] {
        seed(2024);
        kit::w32(turns_ + 4, 0);
        kit::call(game::BuildTurnOrder, turns_);
        std::vector<std::vector<uint8_t>> lists{turn_list()};
        for (int r = 0; r < 5; r++) {
            EXPECT_EQ(kit::call(game::StartNewRound, turns_).u32(), 0u);
            lists.push_back(turn_list());
        }
        kit::call(game::FreeTurnList, turns_);
        return lists;
    };
    const auto first = rounds();
    EXPECT_EQ(rounds(), first);

    HostLcg lcg{2024};
    for (uint32_t r = 0; r < first.size(); r++) {
        const bool alternate = r % 2 == 1;
        const Groups groups = alternate ? Groups{{{0}, {2}, {1, 2, 3}, {1, 2, 3}}} : Groups{{{}, {2}, {1, 2}, {1, 2, 3}}};
        EXPECT_EQ(first[r], host_turn_list(groups, 4, lcg)) << "round " << r;
    }
}

}  // namespace
}  // namespace combattest
