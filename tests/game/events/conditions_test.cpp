// The condition callback over the party, the flags and the scene's party checks, and the
// checks a scene keeps: drawn once, kept in the chart for the event's place (but check 9), a
// place revisited getting its first draw back.
#include "scene_fixture.h"
#include "memory/memory.h"

namespace scenetest {
namespace {

class ConditionTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Script s;
        s.lines = {{1, "Line"}};
        id_ = static_cast<uint32_t>(add_script(s));
        open();
        kit::call(game::ResetChart);
    }
    void begin(uint32_t key = 0x1234) { start(id_, 0, 3, 4, 5, key); }
    void end() {
        kit::call(game::FreeSceneRecord);
        kit::call(game::ReleaseSceneText);
    }
    static uint32_t eval(uint32_t code, uint32_t argument) {
        return kit::call(game::DialogEvalCallback, state(), record(), code, argument).u32();
    }
    static uint32_t check(uint32_t index) { return kit::call(game::GetSceneCheckResult, index).u32(); }
    static uint32_t chart_count() { return kit::r8(game::mem::chart_count); }
    uint32_t id_ = 0;
};

TEST_F(ConditionTest, CodesTwentyThreeToThirtyOne) {
    begin();
    flags_[500] = 3;
    held_ids_ = {0x0777};
    kit::w16(party_ + game::mem::party::gold + 2, 0x1234);
    kit::w16(state() + game::mem::dialog_state::speaker, 0x0102);
    checks_[4] = 19;
    const struct {
        uint32_t code, argument, want;
    } cases[] = {
        {23, 0x0102, 1}, {23, 0x0999, 0},     // a member with that id
        {24, 500, 3},    {24, 501, 0},        // game flags
        {25, 4, 19},                          // the scene's party check
        {26, 0x0777, 1}, {26, 0x0778, 0},     // an id the party holds
        {27, 1, 12},     {28, 1, 7},          // highest and lowest statistic 1 of the members
        {27, 0x0301, 12},                     // the statistic is the argument's low byte
        {29, 3, 13},                          // statistic 3 of the member in focus
        {30, 0, 2},      {31, 0, 0x1234},     // member count, the party's word +0x16
        {22, 1, 0},      {32, 1, 0},    {0, 1, 0}, {255, 1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.code, c.argument), c.want) << c.code << " " << c.argument;
    kit::w16(state() + game::mem::dialog_state::speaker, 0x0999);
    EXPECT_EQ(eval(29, 3), 0u);
}

TEST_F(ConditionTest, FlagThirtySevenSeventeenDrawsTheCheckAnewEachTime) {
    begin();
    flags_[3717] = 1;
    draws_ = {4, 21, 0};
    EXPECT_EQ(eval(25, 2), 4u);
    EXPECT_EQ(eval(25, 2), 21u);
    EXPECT_EQ(eval(25, 2), 0u);
    EXPECT_EQ(args_of("RandomInRange"), (std::vector<std::vector<uint32_t>>(3, {0, 21})));
    EXPECT_EQ(count_of("PartyCheck"), 0u);
    EXPECT_EQ(chart_count(), 0u);
}

TEST_F(ConditionTest, ACheckIsDrawnOnceAndCheckNineNeverTouchesTheChart) {
    begin();
    checks_[9] = 14;
    checks_[2] = 11;
    EXPECT_EQ(check(9), 14u);
    checks_[9] = 1;
    EXPECT_EQ(check(9), 14u);
    EXPECT_EQ(args_of("PartyCheck"), (std::vector<std::vector<uint32_t>>{{party_, 9}}));
    EXPECT_EQ(chart_count(), 0u);

    EXPECT_EQ(check(2), 11u);
    ASSERT_EQ(chart_count(), 1u);
    const uint32_t e = game::mem::chart_slots;
    EXPECT_EQ(kit::r16(e + game::mem::chart_entry::object), 0x1234);
    EXPECT_EQ(kit::r8(e + game::mem::chart_entry::map), 3);
    EXPECT_EQ(kit::r8(e + game::mem::chart_entry::x), 4);
    EXPECT_EQ(kit::r8(e + game::mem::chart_entry::y), 5);
    EXPECT_EQ(kit::r8(e + game::mem::chart_entry::kind), 2 + 73);
    EXPECT_EQ(kit::r8(e + game::mem::chart_entry::lifetime), 10);
    EXPECT_EQ(kit::r32(e + game::mem::chart_entry::value), 11u);
}

TEST_F(ConditionTest, AVisitedPlaceGetsItsFirstDrawBackAndKeepsItLonger) {
    begin();
    checks_[2] = 11;
    EXPECT_EQ(check(2), 11u);
    for (int i = 0; i < 5; i++) kit::call(game::AgeChartEntries);
    EXPECT_EQ(kit::r8(game::mem::chart_slots + game::mem::chart_entry::lifetime), 5);
    end();
    // The party would draw otherwise now; the place keeps what it drew.
    checks_[2] = 3;
    begin();
    EXPECT_EQ(check(2), 11u);
    EXPECT_EQ(kit::r8(game::mem::chart_slots + game::mem::chart_entry::lifetime), 10);
    EXPECT_EQ(chart_count(), 1u);
    end();
    // Another place draws anew.
    start(id_, 0, 3, 4, 6, 0x1234);
    EXPECT_EQ(check(2), 3u);
    EXPECT_EQ(chart_count(), 2u);
}

TEST_F(ConditionTest, AnEventWithoutAPlaceKeyKeepsNothingInTheChart) {
    begin(ev::no_key);
    checks_[5] = 8;
    EXPECT_EQ(check(5), 8u);
    EXPECT_EQ(chart_count(), 0u);
}

// Indexes past the scene's twelve are answered by the party check (0 there) and kept
// nowhere: the heap block of twelve stays as it was, and the scene frees cleanly.
TEST_F(ConditionTest, IndexesBeyondTheTwelveAreNotKept) {
    begin();
    const uint32_t table = kit::r32(scene() + game::mem::scene_record::checks);
    const auto around = kit::read_bytes(table - 8, 32);
    for (const uint32_t index : {12u, 13u, 200u, 255u}) EXPECT_EQ(check(index), 0u) << index;
    EXPECT_EQ(eval(25, 0x1FF), 0u);
    EXPECT_EQ(kit::read_bytes(table - 8, 32), around);
    EXPECT_EQ(chart_count(), 0u);
    EXPECT_FALSE(kit::crashed([&] { end(); }).has_value());
}

}  // namespace
}  // namespace scenetest
