// The code words on a scrambled block: the effect of a match and its sound, no effect outside
// the main window, the first match only, the switches, the body word twice, the gifts once
// with the status labels cut to their buffers, the build report, the table freed every time.
#include "game/screens/code_word_fixture.h"

namespace kittest {
namespace {

TEST_F(CodeWordTest, WordsRunTheirEffectsWithTheirSound) {
    struct Case {
        std::string typed;
        uint32_t answer;
        std::vector<uint32_t> sounds;
    } cases[] = {
        {"Swa", 1, {0x718}},   {"FLAG", 1, {0x718}},  {"FLAGB", 1, {0x718}}, {"BODYC", 1, {0x718}},
        {"GOLD", 1, {0x718}},  {"GOLD", 1, {0x721}},  {"SHOWB", 1, {0x718}}, {"ANNA", 0, {}},
        {"NOTA", 0, {}},       {"Shown", 0, {}},      {"", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        rec().clear();
        EXPECT_EQ(match(c.typed), c.answer);
        EXPECT_EQ(sounds(), c.sounds);
        // The table is loaded from the code-word block and freed, every time.
        ASSERT_EQ(rec().calls_of("LoadTextTable").size(), 1u);
        EXPECT_EQ(rec().calls_of("LoadTextTable")[0].args, (std::vector<uint32_t>{kCodeTableRom, 240}));
        ASSERT_EQ(rec().calls_of("FreeTextTable").size(), 1u);
        EXPECT_EQ(rec().calls_of("FreeTextTable")[0].args[0], loaded_.back());
        EXPECT_EQ(kit::r32(kCodeTableWord), 0u);
    }
    EXPECT_TRUE(flags_.count(0xE59));
}

TEST_F(CodeWordTest, OutsideTheMainWindowAWordIsKnownButDoesNothing) {
    kit::w32(kMainWindow, 0);
    kit::w32(kSwitchA, 0);
    EXPECT_EQ(match("Swa"), 1u);
    EXPECT_EQ(kit::r32(kSwitchA), 0u);
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(rec().calls_of("FreeTextTable").size(), 1u);
}

TEST_F(CodeWordTest, OnlyTheFirstMatchRuns) {
    std::vector<std::string> texts = kCodeTexts;
    texts[1] = texts[0];
    plant_table(texts);
    kit::w32(kSwitchA, 0);
    kit::w32(kSwitchB, 0);
    EXPECT_EQ(match("Swa"), 1u);
    EXPECT_EQ(kit::r32(kSwitchA), 1u);
    EXPECT_EQ(kit::r32(kSwitchB), 0u);
    EXPECT_EQ(sounds().size(), 1u);
}

// A switch toggles between 0 and 1; any other stored value becomes 1.
TEST_F(CodeWordTest, SwitchesToggle) {
    for (const auto& [before, after] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 0}, {7, 1}, {0xFFFFFFFF, 1}}) {
        kit::w32(kSwitchB, before);
        EXPECT_EQ(match("SWB"), 1u);
        EXPECT_EQ(kit::r32(kSwitchB), after) << before;
    }
}

TEST_F(CodeWordTest, BodyWordTwiceRestoresTheNormalBody) {
    const uint32_t actor = kit::alloc(0x100, 8);
    kit::w32(kLeader, actor);
    kit::w32(kLeaderBody, 0x25F9);
    EXPECT_EQ(match("BODYA"), 1u);
    EXPECT_EQ(kit::r32(kLeaderBody), 0x2E82u);
    EXPECT_EQ(match("BODYA"), 1u);
    EXPECT_EQ(kit::r32(kLeaderBody), 0x25F9u);
    EXPECT_EQ(match("BODYB"), 1u);
    EXPECT_EQ(kit::r32(kLeaderBody), 0x324Du);
    const auto sets = rec().calls_of("ActorSetModel");
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[1].args, (std::vector<uint32_t>{actor, 0x25F9}));
    EXPECT_EQ(rec().calls_of("ReleaseModel").size(), 3u);
    // Without a leader nothing changes and the refusal sounds.
    kit::w32(kLeader, 0);
    rec().clear();
    EXPECT_EQ(match("BODYA"), 1u);
    EXPECT_EQ(kit::r32(kLeaderBody), 0x324Du);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{0x721}));
    EXPECT_TRUE(rec().calls_of("ActorSetModel").empty());
}

// The experience gift once per game: every member gets 500000, the flag is set, the shown
// member's labels are rewritten cut to their buffers, the panels refreshed; then refused.
TEST_F(CodeWordTest, ExperienceGiftOnceWithLabelsCutToTheirBuffers) {
    const uint32_t party = kit::alloc(0x40, 8);
    const uint32_t a = kit::alloc(0x100, 8), c = kit::alloc(0x100, 8);
    kit::w32(party + 0, a);
    kit::w32(party + 4, 0);
    kit::w32(party + 8, c);
    kit::w8(party + 0x24, 3);
    kit::w32(kPartyWord, party);
    kit::w8(kShownMember, 2);
    const uint32_t page = kit::alloc(0xA0, 8), panel = kit::alloc(0xA0, 8);
    kit::w32(record_ + 0x04, page);
    kit::w32(page + 0x80, panel);
    kit::w32(page + 0x88, 0x80123450);
    // Level in a 5-byte label, HP and maximum HP in 4-byte labels, as the panel makes them.
    const uint32_t level = kit::call(game::TextLabelInit, new_widget(), kit::alloc_string("1"), 5).u32();
    const uint32_t hp = kit::call(game::TextLabelInit, new_widget(), kit::alloc_string("1"), 4).u32();
    const uint32_t max_hp = kit::call(game::TextLabelInit, new_widget(), kit::alloc_string("1"), 4).u32();
    // Buffers of 5 and 4 bytes, as the status panel makes them.
    kit::w16(kit::r32(level + game::mem::widget::class_data) + 4, 5);
    kit::w16(kit::r32(hp + game::mem::widget::class_data) + 4, 4);
    kit::w16(kit::r32(max_hp + game::mem::widget::class_data) + 4, 4);
    kit::w32(panel + 0x7C, level);
    kit::w32(panel + 0x84, hp);
    kit::w32(panel + 0x88, max_hp);
    const uint32_t guard = kit::call(game::WidgetGetText, max_hp).u32() + 4;
    const uint8_t after = kit::r8(guard);

    EXPECT_EQ(match("XP"), 1u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{0x718}));
    const auto gifts = rec().calls_of("AddExperience");
    ASSERT_EQ(gifts.size(), 2u);
    EXPECT_EQ(gifts[0].args, (std::vector<uint32_t>{a, 500000}));
    EXPECT_EQ(gifts[1].args, (std::vector<uint32_t>{c, 500000}));
    EXPECT_TRUE(flags_.count(0xE6D));
    EXPECT_EQ(kit::read_string(kit::call(game::WidgetGetText, level).u32()), "1234");
    EXPECT_EQ(kit::read_string(kit::call(game::WidgetGetText, hp).u32()), "77");
    EXPECT_EQ(kit::read_string(kit::call(game::WidgetGetText, max_hp).u32()), "150");
    EXPECT_EQ(kit::r8(guard), after);
    ASSERT_EQ(rec().calls_of("UpdateChildPanels").size(), 1u);
    EXPECT_EQ(rec().calls_of("UpdateChildPanels")[0].args, (std::vector<uint32_t>{0x80123450, 2}));

    rec().clear();
    EXPECT_EQ(match("XP"), 1u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{0x721}));
    EXPECT_TRUE(rec().calls_of("AddExperience").empty());
}

TEST_F(CodeWordTest, ShowAndBuildReport) {
    kit::write_string(kReportFormat, "%s %s %x %x");
    kit::write_string(0x800D09BC, "ed");
    kit::write_string(0x800D09C8, "on");
    EXPECT_EQ(match("SHOW"), 1u);
    auto shown = rec().calls_of("FinishTextWidget");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(kit::read_string(shown[0].args[0]), "Shown");
    EXPECT_EQ(std::vector<uint32_t>(shown[0].args.begin() + 1, shown[0].args.end()),
              (std::vector<uint32_t>{200, 30, 255, 255, 255, 255, 50, 50, 50, 150, 1}));
    rec().clear();
    EXPECT_EQ(match("REPORT"), 1u);
    shown = rec().calls_of("FinishTextWidget");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].args[0], 0x800DA104u);
    EXPECT_EQ(shown[0].args[2], 50u);
    EXPECT_EQ(kit::read_string(0x800DA104), "ed on 80000400 f0ea0");
    EXPECT_EQ(kit::r16(kReportShown), 1);
}

}  // namespace
}  // namespace kittest
