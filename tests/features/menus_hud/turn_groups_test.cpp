// Each round's turns regrouped by rank inside their phases, and the next round foretold.
#include <algorithm>

#include "menus_hud_fixture.h"

namespace mhtest {
namespace {

// A round's list holds combatant indices in the order they act, and the regrouping sorts it by
// tie-break rank inside each phase. The fixture plants such a list in the combat record, runs the
// regrouping and captures what it prints. A list that doesn't fit the phases must come through
// untouched, along with the record's pointer to the acting combatant. The prediction builds the
// next round's list from the same ranks without changing the record.
constexpr const char* kMessage = "turn order: round 3's list isn't in the groups expected; left in the game's order\n";

class TurnGroupsTest : public MenusHudTest {
protected:
    uint32_t list = 0;

    void SetUp() override {
        MenusHudTest::SetUp();
        list = game_alloc(256);
        kit::w32(record + 0x38, list);
        // The call with 0 begins at round 1 and the two calls with 1 move on to round 3, the
        // number in the expected message.
        mh::morva_combat_round(0);
        mh::morva_combat_round(1);
        mh::morva_combat_round(1);
    }
    // The list address is at record + 0x38 and its length is the byte at record + 0x30, so 255 is
    // the longest list that can be planted.
    void plant_list(const std::vector<uint8_t>& turns) {
        for (std::size_t p = 0; p < turns.size(); p++) kit::w8(list + static_cast<uint32_t>(p), turns[p]);
        kit::w8(record + 0x30, static_cast<uint8_t>(turns.size()));
    }
    std::vector<uint8_t> read_list(std::size_t n) const {
        std::vector<uint8_t> out;
        for (std::size_t p = 0; p < n; p++) out.push_back(kit::r8(list + static_cast<uint32_t>(p)));
        return out;
    }
    // The regrouping's standard error.
    std::string regroup() {
        testing::internal::CaptureStderr();
        game::morva_turn_order_regroup(rdram(), ctx());
        return testing::internal::GetCapturedStderr();
    }
    // This sorts one phase at a time; the tests join the phases themselves, so an index may recur
    // in the whole list.
    std::vector<uint8_t> by_rank(std::vector<uint8_t> v, const std::array<uint8_t, 32>& ranks) const {
        std::sort(v.begin(), v.end(), [&](uint8_t a, uint8_t b) { return ranks[a] < ranks[b]; });
        return v;
    }
};

TEST_F(TurnGroupsTest, EachPhaseIsOrderedByRankAndTheFirstOfPhaseOneActs) {
    for (uint32_t cls : {1u, 2u, 3u, 1u, 3u}) add_combatant("", false, cls);
    // Class 3 acts in phases 1, 2 and 3, class 2 in phases 2 and 3, and class 1 in phase 3. The
    // list therefore falls into {2, 4}, {1, 2, 4} and {0, 1, 2, 3, 4}.
    const std::vector<uint8_t> game_order{2, 4, 1, 2, 4, 0, 1, 2, 3, 4};
    plant_list(game_order);
    // The ranks have to be copied before the regrouping, which uses them and then draws new ones
    // for the next round.
    const auto ranks = mh::turn_tiebreak_ranks();
    EXPECT_EQ(regroup(), "");
    std::vector<uint8_t> expected = by_rank({2, 4}, ranks);
    const auto phase2 = by_rank({1, 2, 4}, ranks), phase3 = by_rank({0, 1, 2, 3, 4}, ranks);
    expected.insert(expected.end(), phase2.begin(), phase2.end());
    expected.insert(expected.end(), phase3.begin(), phase3.end());
    EXPECT_EQ(read_list(10), expected);
    // The word at record + 0x2C is the acting combatant's address and must follow whoever is now
    // first.
    EXPECT_EQ(kit::r32(record + 0x2C), combatants[expected[0]]);
    EXPECT_NE(mh::turn_tiebreak_ranks(), ranks) << "the next round's ranks are drawn";
    // The classes are asked once per turn.
    EXPECT_EQ(rec->calls_of("CombatantSpeedClass").size(), 10u);
}

TEST_F(TurnGroupsTest, ListsOutsideTwoToNinetySixAreLeftSilently) {
    for (int i = 0; i < 4; i++) add_combatant("", false, 1);
    kit::w32(record + 0x2C, 0xC0FFEE00);
    for (std::size_t length : {0u, 1u, 97u, 255u}) {
        std::vector<uint8_t> turns(length);
        // The indices run 3, 2, 1, 0 and repeat. They are valid combatants, so it is the length
        // that keeps the list from being touched.
        for (std::size_t p = 0; p < length; p++) turns[p] = static_cast<uint8_t>(3 - p % 4);
        plant_list(turns);
        EXPECT_EQ(regroup(), "") << length;
        EXPECT_EQ(read_list(length), turns) << length;
        EXPECT_EQ(kit::r32(record + 0x2C), 0xC0FFEE00u) << length;
    }
    EXPECT_TRUE(rec->calls_of("CombatantSpeedClass").empty());
}

TEST_F(TurnGroupsTest, ListsOutOfTheGroupsKeepTheGameOrderAndSayItOnce) {
    add_combatant("", false, 3);   // 0
    add_combatant("", false, 1);   // 1
    add_combatant("", false, 0);   // 2
    add_combatant("", false, 2);   // 3
    add_combatant("", false, 7);   // 4: above 3 counts as 3
    struct Case {
        const char* what;
        std::vector<uint8_t> turns;
    };
    // An appearance's phase follows from the class and how often that index came before. In {2, 3,
    // 0} the class 0 combatant is in phase 0, the class 2 one starts in phase 2 and the class 3
    // one in phase 1, so the phases step back. Class 3 has three phases, which makes a fourth
    // appearance impossible.
    const Case cases[] = {
        {"four appearances", {0, 0, 0, 0}},
        {"a class 1 listed twice", {1, 1}},
        {"phases 0, 2, 1", {2, 3, 0}},
        {"an index beyond the count", {1, 5}},
        {"a class above 3 four times", {4, 4, 4, 4}},
    };
    bool first = true;
    for (const auto& c : cases) {
        plant_list(c.turns);
        kit::w32(record + 0x2C, 0xC0FFEE00);
        EXPECT_EQ(regroup(), first ? kMessage : "") << c.what;
        first = false;
        EXPECT_EQ(read_list(c.turns.size()), c.turns) << c.what;
        EXPECT_EQ(kit::r32(record + 0x2C), 0xC0FFEE00u) << c.what;
    }
}

TEST_F(TurnGroupsTest, UnusableCombatantsOrTheSettingOffKeepTheGameOrder) {
    add_combatant("", false, 1);
    add_combatant("", false, 1);
    // The second combatant's address becomes odd, so its class can't be asked and the whole list
    // is left alone.
    kit::w32(record + 0x52D0 + 4, 0x80400001);
    plant_list({0, 1});
    kit::w32(record + 0x2C, 0xC0FFEE00);
    EXPECT_EQ(regroup(), kMessage);
    EXPECT_EQ(kit::r32(record + 0x2C), 0xC0FFEE00u);

    kit::w32(record + 0x52D0 + 4, combatants[1]);
    g_turn_order = false;
    const auto ranks = mh::turn_tiebreak_ranks();
    // The pair is planted against its ranks. Both are class 1 and share a phase, so a regrouping
    // that ran despite the setting would swap them.
    plant_list({ranks[0] < ranks[1] ? uint8_t{1} : uint8_t{0}, ranks[0] < ranks[1] ? uint8_t{0} : uint8_t{1}});
    const auto before = read_list(2);
    EXPECT_EQ(regroup(), "");
    EXPECT_EQ(read_list(2), before);
    EXPECT_EQ(kit::r32(record + 0x2C), 0xC0FFEE00u);

    g_turn_order = true;
    kit::w32(record + 0x38, 0x80400003);  // an unusable list address: length 0
    EXPECT_EQ(regroup(), "");
    kit::w32(kRecordWord, 0);
    EXPECT_EQ(regroup(), "");
}

TEST_F(TurnGroupsTest, PredictionFollowsTheNextRoundsFlagAndSkipsWhoCannotAct) {
    const uint32_t quick = add_combatant("", false, 0);  // 0: class 0, acts in alternate rounds
    add_combatant("", false, 3);                          // 1
    const uint32_t gone = add_combatant("", false, 2);    // 2: dead
    const uint32_t out = add_combatant("", false, 1);     // 3: bit 6 set
    const uint32_t away = add_combatant("", false, 1);    // 4: bit 1 clear
    add_combatant("", false, 2);                          // 5
    // Death is looked up by the address stored at combatant + 0x40, whereas the two bits are
    // looked up by the combatant itself.
    dead[kit::r32(gone + 0x40)] = true;
    bit6[out] = true;
    bit1[away] = false;
    const auto ranks = mh::turn_tiebreak_ranks();
    // Class 3 takes one turn in each of three phases and class 2 joins from the second, so 1
    // stands alone, followed by {1, 5} twice. The class 0 combatant comes before them when it
    // acts.
    auto expect = [&](bool with_quick) {
        std::vector<uint8_t> e;
        if (with_quick) e.push_back(0);
        e.push_back(1);  // phase 1
        const auto p2 = by_rank({1, 5}, ranks), p3 = by_rank({1, 5}, ranks);
        e.insert(e.end(), p2.begin(), p2.end());
        e.insert(e.end(), p3.begin(), p3.end());
        return e;
    };

    kit::w32(record + 0x34, 1);  // this round is an alternate one: the next is not
    EXPECT_EQ(mh::predict_next_round(rdram(), ctx()), expect(false));
    // The record's flag must read the same after the prediction, although the classes were asked
    // under the next round's flag.
    EXPECT_EQ(kit::r32(record + 0x34), 1u);
    kit::w32(record + 0x34, 0);
    EXPECT_EQ(mh::predict_next_round(rdram(), ctx()), expect(true));
    EXPECT_EQ(kit::r32(record + 0x34), 0u);
    // Two predictions ask about three combatants each, 0, 1 and 5; the dead one and the two ruled
    // out by their bits are not asked about. The first half saw flag 0 and the second half flag 1,
    // the opposite of the record's value each time.
    ASSERT_EQ(flags_seen.size(), 6u);
    for (std::size_t i = 0; i < flags_seen.size(); i++)
        EXPECT_EQ(flags_seen[i], i < flags_seen.size() / 2 ? 0u : 1u) << i;
    (void)quick;

    kit::w32(kRecordWord, 0x80400002);
    EXPECT_TRUE(mh::predict_next_round(rdram(), ctx()).empty());
}

}  // namespace
}  // namespace mhtest
