// The training screen: its panels and lines, the three lines by the highlighted row, the cost
// at its maximum and the waived gold, the panel slides refused while they run, the owner's
// highlight following this screen's, the A method (no offer without a rank widget) and a
// scripted kind-4 session from Down and A to the confirming entry.
#include <gtest/gtest.h>

#include <algorithm>

#include "character_screens_fixture.h"
#include "heap/hooks.h"

namespace kittest {
namespace {

class TrainingScreenTest : public CharacterScreensTest {
protected:
    void SetUp() override {
        CharacterScreensTest::SetUp();
        members_ = members(1, 5000, 5000);
        kit::w8(kShown, 0);
        kit::w8(kKind, 4);
        trainer_ = kit::call(game::operator_new, 16).u32();
        kit::w32(kTrainerSkills, trainer_);
        skills_[trainer_].rank = {{2, 5}, {7, 3}};
        skills_[kit::r32(members_[0] + 0x1C)].rank = {{2, 1}, {7, 2}};
        skills_[kit::r32(members_[0] + 0x1C)].experience = {{2, 100}, {7, 200}};
        skills_[kit::r32(members_[0] + 0x1C)].gold = {{2, 10}, {7, 20}};
        const uint32_t list = kit::call(game::operator_new, 8).u32();
        kit::w32(list, 0);
        kit::w8(list + 4, 0);
        kit::w32(kTrainerSpells, list);
        rec().at(0x8007AF48, "FreeSpellEntries", 1);
        kit::wf32(0x800CFF00, 1.0f);
        kit::wf32(0x800CFF28, 1.0f);
        owner_ = character_screen(4, 1);
        // The menu-page chain to the character screen.
        const uint32_t page = kit::alloc(0x90, 8), data = kit::alloc(8, 8), menu = kit::alloc(124, 8);
        kit::w32(page + 0x88, owner_);
        kit::w32(data + 4, page);
        kit::w32(menu + game::mem::widget::class_data, data);
        kit::w32(kMenuWord, menu);
        rec().clear();
    }
    uint32_t training(uint8_t first = 1) {
        const uint32_t t = kit::call(game::TrainingScreenInit, new_widget(184), owner_, first).u32();
        kit::call(game::TrainingScreenSyncOwner, t);
        return t;
    }
    static std::string line(uint32_t t, uint32_t word) { return text_of(kit::r32(t + word)); }
    uint32_t owner_skills() const { return kit::r32(owner_ + 0x7C + 4); }
    std::vector<uint32_t> members_;
    uint32_t trainer_ = 0, owner_ = 0;
};

TEST_F(TrainingScreenTest, PanelsLinesAndTheirTexts) {
    const uint32_t t = training();
    EXPECT_EQ(kit::r8(t + 0x86), 2);
    EXPECT_EQ(kit::r32(t + 0x7C), kit::r32(t + 0x88));
    EXPECT_EQ(kit::r32(t + 0x80), kit::r32(t + 0x8C));
    const uint32_t skills = kit::r32(t + 0x8C);
    EXPECT_EQ(kit::rs16(skills + game::mem::widget::x), 20);
    EXPECT_EQ(kit::rs16(kit::r32(t + 0x88) + game::mem::widget::x), -120);
    EXPECT_EQ(kit::rs16(skills + game::mem::widget::clip_right), 157);
    EXPECT_EQ(codes_of(skills), (std::vector<uint32_t>{2, 7})) << "the trainer's skills";
    EXPECT_EQ(kit::rs16(kit::r32(t + 0xA8) + game::mem::widget::y), 169);
    EXPECT_EQ(kit::rs16(kit::r32(t + 0xB0) + game::mem::widget::y), 169 + height_of(kit::r32(t + 0xA8)));
    // Row 0 (skill 2): the owner's price of it, the second price, the unspent experience.
    EXPECT_EQ(line(t, 0xA8), "T494 100");
    EXPECT_EQ(line(t, 0xA4), "T520 " + std::to_string(7000 + 2));
    EXPECT_EQ(line(t, 0xB0), "T495 5000");
    EXPECT_EQ(highlight_of(owner_skills()), 0u);
    // At its maximum: text 493, the price line still written.
    skills_[kit::r32(members_[0] + 0x1C)].maxed[2] = true;
    kit::w32(kit::r32(t + 0xA4), 0);
    kit::call(game::ScreenValueText, t);
    EXPECT_EQ(line(t, 0xA8), "T493");
    EXPECT_EQ(line(t, 0xA4), "T520 7002");
    // Gold waived: the price line shows the nothing text even for a row.
    kit::w16(kGoldRule, 0x205);
    kit::w8(kGoldRuleByte, 5);
    kit::call(game::ScreenValueText, t);
    EXPECT_EQ(line(t, 0xA4), "-");
    destroy(t);
    EXPECT_EQ(kit::r32(kTrainerSkills), 0u) << "the trainer's lists go with the screen";
    EXPECT_EQ(kit::r32(kTrainerSpells), 0u);
    EXPECT_EQ(rec().calls_of("FreeSpellEntries").size(), 1u);
}

// Each of the screen's pictures is loaded before its widget's block is taken from the heap: the
// order the blocks have always come in. The first block taken after a picture's load is the
// widget that shows it.
struct Taken {
    size_t calls_before;  // recorded calls before the block was taken
    uint32_t block;
};
std::vector<Taken> g_taken;
const kit::Recorder* g_recorder = nullptr;

TEST_F(TrainingScreenTest, EachPictureIsLoadedBeforeItsWidgetsBlockIsTaken) {
    g_taken.clear();
    g_recorder = &rec();
    game::hooks::set(game::hooks::heap::alloc_end, [](uint8_t*, recomp_context* ctx) {
        g_taken.push_back({g_recorder->calls().size(), static_cast<uint32_t>(ctx->gpr[reg::v0])});
    });
    const uint32_t t = training();
    game::hooks::reset();
    const std::vector<kit::Call> calls = rec().calls();
    std::vector<uint32_t> loaded;
    for (size_t i = 0; i < calls.size(); i++) {
        if (calls[i].name != "LoadBundleImage") continue;
        const uint32_t picture = calls[i].args[0];
        loaded.push_back(picture);
        const auto next = std::find_if(g_taken.begin(), g_taken.end(), [i](const Taken& b) { return b.calls_before > i; });
        ASSERT_NE(next, g_taken.end()) << "picture " << picture;
        EXPECT_EQ(id_of(kit::r32(next->block + game::mem::widget::image)), picture) << "picture " << picture;
    }
    ASSERT_GE(loaded.size(), 3u) << "the screen's own three pictures, then its panels'";
    EXPECT_EQ(std::vector<uint32_t>(loaded.begin(), loaded.begin() + 3), (std::vector<uint32_t>{228, 226, 239}));
    destroy(t);
}

TEST_F(TrainingScreenTest, WithoutARowBothPricesShowTheNothingTextAndTheOwnerHighlightsNothing) {
    const uint32_t t = training(0);  // the trainer's spells: none
    EXPECT_EQ(line(t, 0xA8), "-");
    EXPECT_EQ(line(t, 0xA4), "-");
    EXPECT_EQ(line(t, 0xB0), "T495 5000") << "the unspent line is still written";
    rec().at(0x80030714, "ListPanelSelectById", 2);
    kit::call(game::TrainingScreenSyncOwner, t);
    const auto calls = rec().calls_of("ListPanelSelectById");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[1], 0xFFFFu);
    destroy(t);
}

TEST_F(TrainingScreenTest, SwitchesAreRefusedWhileTheSlidesRun) {
    const uint32_t t = training();
    const uint32_t spells = kit::r32(t + 0x88), skills = kit::r32(t + 0x8C);
    kit::call(cfn::tr_next, t);
    EXPECT_EQ(kit::r8(t + 0x84), 0);
    EXPECT_EQ(kit::rs16(spells + game::mem::widget::x), -120 + 0) << "the next panel enters from the left";
    EXPECT_EQ(kit::call(game::TrainingScreenIsBusy, t).u32(), 2u);
    for (int i = 0; i < 20; i++) {
        kit::call(cfn::tr_update, t);
        kit::call(cfn::tr_previous, t);
        EXPECT_EQ(kit::r8(t + 0x84), 0) << "refused while the entries run, update " << i;
    }
    kit::call(cfn::tr_update, t);  // the entries end
    EXPECT_EQ(kit::rs16(spells + game::mem::widget::x), 20);
    EXPECT_EQ(kit::rs16(skills + game::mem::widget::x), 160);
    EXPECT_EQ(kit::call(game::TrainingScreenIsBusy, t).u32(), 0u);
    kit::call(cfn::tr_previous, t);
    EXPECT_EQ(kit::r8(t + 0x84), 1) << "accepted once they ended";
    EXPECT_EQ(kit::rs16(skills + game::mem::widget::x), 160) << "the previous panel enters from the right";
    destroy(t);
}

TEST_F(TrainingScreenTest, ARowWithoutARankWidgetMakesNoOffer) {
    const uint32_t t = training();
    for (uint32_t r : rows_of(kit::r32(t + 0x8C))) kit::w32(r + 0x84, 0);  // the label stays a child
    offers_.clear();
    refusals_.clear();
    EXPECT_EQ(kit::call(cfn::tr_a, t).u32(), 0u);
    EXPECT_TRUE(offers_.empty());
    EXPECT_TRUE(refusals_.empty());
    destroy(t);
}

// Down moves both highlights; A offers the highlighted skill up to the trainer's rank; A on the
// window's first entry hands the entry to the owner's skills tab with the prices stored.
TEST_F(TrainingScreenTest, ScriptedKindFourSession) {
    const uint32_t t = training();
    kit::call(cfn::tr_down, t);
    EXPECT_EQ(highlight_of(kit::r32(t + 0x8C)), 1u);
    EXPECT_EQ(highlight_of(owner_skills()), 1u) << "the owner follows";
    EXPECT_EQ(line(t, 0xA8), "T494 200");
    offers_.clear();
    kit::call(cfn::tr_a, t);
    ASSERT_EQ(offers_, std::vector<std::string>{"T518 200 20"});
    const auto offer_calls = rec().calls_of("SkillRank");
    ASSERT_EQ(offer_entries_.size(), 2u);
    const uint32_t yes = offer_entries_[0];
    const uint32_t window = windows().back();
    rec().clear();
    EXPECT_EQ(kit::call(kit::r32(yes + 0x18), window, yes).u32(), 0u);
    const auto trained = rec().calls_of("TrainSkill");
    ASSERT_EQ(trained.size(), 1u);
    EXPECT_EQ(trained[0].args[0], owner_skills());
    EXPECT_EQ(trained[0].args[1], 7u);
    EXPECT_EQ(trained[0].args[2], 0u) << "the shown member";
    EXPECT_EQ(kit::r32(0x800DEA30), 20u);
    EXPECT_EQ(kit::r32(0x800DEA34), 200u);
    // The trainer teaches skill 7 up to rank 3; the member has 2. Past it: refused.
    skills_[kit::r32(members_[0] + 0x1C)].rank[7] = 3;
    refusals_.clear();
    kit::call(cfn::tr_a, t);
    EXPECT_EQ(refusals_, std::vector<std::string>{"T514"});
    destroy(t);
}

}  // namespace
}  // namespace kittest
