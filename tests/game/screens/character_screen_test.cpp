// The character screen: panels by screen kind, the first panel index, panel switches (the
// slide, the sound, the refusal while busy), the experience award lines of kind 5, the child
// refresh, the cost and unspent lines, the destructor with the edition's hook, and the button
// methods.
#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include "character_screens_fixture.h"
#include "hud/hooks.h"

namespace kittest {
namespace {

// Checks the character screen by running the game's own functions on emulated memory and reading
// back widget fields, child lists, label texts and recorded calls. The setup builds a party of two
// whose first member has two skills and one spell. Each test then builds a screen for one or more
// kinds, acts on it through the switch, refresh, update or button functions, and destroys it. The
// heap baseline must be taken after the party is built, because the leak checks count from it.
class CharacterScreenTest : public CharacterScreensTest {
protected:
    void SetUp() override {
        CharacterScreensTest::SetUp();
        members_ = members(2, 1234);
        kit::w8(kShown, 0);
        // Skill data is keyed by the pointer at member + 0x1C, so tests change a member's skills
        // through that same key. The two ranks give the skills panel two rows, with skill 1 first.
        skills_[kit::r32(members_[0] + 0x1C)].rank = {{1, 2}, {4, 1}};
        give_spells(members_[0], {spell(0x1201, 1)});
        // The party's container: empty.
        const uint32_t c = container({});
        const uint32_t p = kit::r32(kParty);
        // The party holds the word stored at the container's address, not that address itself,
        // hence the extra read.
        kit::w32(p + 0x10, kit::r32(c));
        heap_start_ = heap_used();
    }
    // The four panel pointers lie side by side from 0x7C, so i must stay below 4. Index 4 would
    // read 0x8C, which holds the outgoing panel during a slide.
    static uint32_t child_at(uint32_t s, uint32_t i) { return kit::r32(s + 0x7C + 4 * i); }
    static void update(uint32_t s, int n = 1) {
        for (int i = 0; i < n; i++) kit::call(cfn::cs_update, s);
    }
    std::vector<uint32_t> members_;
};

// Compares the vtable of each panel, in slot order, with the list for its kind, so a wrong order
// fails as well as a wrong set. The shown panel must stand at x 160 and the others at 20, while
// all share the same clip values.
TEST_F(CharacterScreenTest, PanelsByScreenKind) {
    const struct {
        uint8_t kind;
        std::vector<uint32_t> vtables;
    } cases[] = {{3, {kItemListVtable, kSpellsVtable, kSkillsVtable, kAttributesVtable}},
                 {7, {kItemListVtable, kSpellsVtable, kSkillsVtable, kAttributesVtable}},
                 {6, {kItemListVtable}},
                 {4, {kSpellsVtable, kSkillsVtable}},
                 {0, {kSpellsVtable, kSkillsVtable, kAttributesVtable}},
                 {12, {kSpellsVtable, kSkillsVtable, kAttributesVtable}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind));
        const uint32_t s = character_screen(c.kind);
        ASSERT_EQ(kit::r8(s + 0x92), c.vtables.size());
        std::vector<uint32_t> got;
        for (uint32_t i = 0; i < kit::r8(s + 0x92); i++) got.push_back(kit::r32(child_at(s, i) + game::mem::widget::vtable));
        EXPECT_EQ(got, c.vtables);
        // Slots past the panel count must be zero, not left unset.
        for (uint32_t i = 0; i < 4; i++)
            if (i >= c.vtables.size()) { EXPECT_EQ(child_at(s, i), 0u); }
        EXPECT_EQ(kit::widget_children(s), std::vector<uint32_t>{child_at(s, 0)}) << "only the shown panel is a child";
        EXPECT_EQ(kit::rs16(child_at(s, 0) + game::mem::widget::x), 160);
        for (uint32_t i = 1; i < c.vtables.size(); i++) EXPECT_EQ(kit::rs16(child_at(s, i) + game::mem::widget::x), 20);
        for (uint32_t i = 0; i < c.vtables.size(); i++) {
            EXPECT_EQ(kit::rs16(child_at(s, i) + game::mem::widget::clip_left), 160);
            EXPECT_EQ(kit::rs16(child_at(s, i) + game::mem::widget::clip_bottom), 205);
        }
        EXPECT_EQ(kit::r32(s + 0xA8), 0u) << "no cost line outside kind 5";
        destroy(s);
        EXPECT_EQ(leaked_after_drain(), 0u);
    }
}

// Kind 4 has two panels, so a requested first index of 2 is lowered to 1, the last valid one.
TEST_F(CharacterScreenTest, AFirstIndexPastThePanelsShowsTheLast) {
    const uint32_t s = character_screen(4, 2);
    EXPECT_EQ(kit::r8(s + 0x90), 1);
    EXPECT_EQ(kit::widget_children(s), std::vector<uint32_t>{child_at(s, 1)});
    destroy(s);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

TEST_F(CharacterScreenTest, ASwitchSlidesTwentyFramesAndIsRefusedWhileBusy) {
    // Kind 0 has three panels. Direction 0 goes from panel 0 to 1, which enters from x 20 while
    // the old one leaves towards 300. Direction 1 steps back from 0 and wraps to 2, with the two
    // sides exchanged.
    for (const auto& [direction, target, from] : {std::tuple<uint32_t, uint32_t, int16_t>{0, 1, 20}, {1, 2, 300}}) {
        SCOPED_TRACE(testing::Message() << "direction " << direction);
        const uint32_t s = character_screen(0);
        rec().clear();
        kit::call(game::CharacterScreenSwitchPanel, s, direction);
        const uint32_t in = child_at(s, target), out = child_at(s, 0);
        EXPECT_EQ(kit::rs16(in + game::mem::widget::x), from);
        EXPECT_EQ(kit::r8(s + 0x90), target);
        EXPECT_EQ(kit::r32(s + 0x8C), out);
        EXPECT_EQ(sounds(), std::vector<std::string>{"1853"});
        EXPECT_NE(kit::call(game::CharacterScreenIsBusy, s).u32(), 0u);
        rec().clear();
        kit::call(game::CharacterScreenSwitchPanel, s, direction);
        EXPECT_TRUE(sounds().empty()) << "refused silently while busy";
        EXPECT_EQ(kit::r8(s + 0x90), target);
        update(s, 10);
        // The slide covers 140 units, from 20 or 300 to 160. After 10 of its 20 frames the panel
        // must still be more than 20 units away, which catches a jump straight to the goal.
        EXPECT_GT(std::abs(kit::rs16(in + game::mem::widget::x) - 160), 20) << "half way after 10 frames";
        update(s, 10);
        // The eased value may miss by the curve's rounding; the entries' end writes the goals
        // in the next update, which also takes the outgoing panel off the screen.
        EXPECT_NEAR(kit::rs16(in + game::mem::widget::x), 160, 1);
        // Still busy after 20 updates, because the slide is only closed in the 21st.
        EXPECT_NE(kit::call(game::CharacterScreenIsBusy, s).u32(), 0u);
        update(s);
        EXPECT_EQ(kit::rs16(in + game::mem::widget::x), 160);
        EXPECT_EQ(kit::rs16(out + game::mem::widget::x), direction == 0 ? 300 : 20);
        EXPECT_EQ(kit::r32(s + 0x8C), 0u) << "the outgoing panel left the screen";
        EXPECT_EQ(kit::widget_children(s), std::vector<uint32_t>{in});
        EXPECT_EQ(kit::call(game::CharacterScreenIsBusy, s).u32(), 0u);
        destroy(s);
        EXPECT_EQ(leaked_after_drain(), 0u);
    }
}

// Kind 6 has a single panel, so there is nothing to switch to. The sound still plays, but no
// outgoing panel is recorded and the screen does not become busy.
TEST_F(CharacterScreenTest, KindSixPlaysTheSoundAndMovesNothing) {
    const uint32_t s = character_screen(6);
    rec().clear();
    kit::call(game::CharacterScreenSwitchPanel, s, 0);
    EXPECT_EQ(sounds(), std::vector<std::string>{"1853"});
    EXPECT_EQ(kit::r32(s + 0x8C), 0u);
    EXPECT_EQ(kit::rs16(child_at(s, 0) + game::mem::widget::x), 160);
    EXPECT_EQ(kit::call(game::CharacterScreenIsBusy, s).u32(), 0u);
    destroy(s);
}

TEST_F(CharacterScreenTest, UpdateChildPanelsSkipsEmptyChildrenAndStoresTheMember) {
    const uint32_t s = character_screen(0);
    const uint32_t skills = child_at(s, 1);
    kit::w32(s + 0x7C + 4 * 1, 0);  // an empty slot among the children
    rec().clear();
    kit::call(game::UpdateChildPanels, s, 1);
    EXPECT_EQ(kit::r8(s + 0x91), 1);
    const auto calls = rec().calls_of("RefreshPanel");
    ASSERT_EQ(calls.size(), 2u) << "spells and attributes; the empty slot skipped";
    EXPECT_EQ(calls[0].args[0], child_at(s, 0));
    EXPECT_EQ(calls[0].args[1], child_at(s, 0)) << "a1 is the child itself";
    // The pointer goes back before the screen is destroyed, since the destructor finds the panels
    // to free through these slots.
    kit::w32(s + 0x7C + 4 * 1, skills);
    destroy(s);
}

TEST_F(CharacterScreenTest, RefreshOutsideKindFiveChangesNothing) {
    const uint32_t s = character_screen(3);
    rec().clear();
    kit::call(game::RefreshCharacterScreen, s, 0, 0, 0);
    EXPECT_TRUE(rec().calls().empty());
    destroy(s);
}

TEST_F(CharacterScreenTest, KindFiveAwardLinesLevelsAndCostLine) {
    kit::w32(kAward, 0x80000010u);  // past 2^31: the amount goes through a float
    // A float near 2^31 holds only multiples of 256, so 0x80000010 becomes 2147483648, and a
    // quarter of it gives the expected 536870912. Reading the award as a signed integer would make
    // the line negative.
    kit::wf32(kAwardFactor, 0.25f);
    // Member 0 crosses a level with the award; member 1 does not.
    kit::w32(kit::r32(members_[1] + 0x14) + 4, 0x80000010u + 100);
    kit::w32(kit::r32(members_[0] + 0x14) + 4, 0x80000010u + 900);
    rec().at(0x800717A4, "GetLevel", 1, [](uint8_t*, recomp_context* ctx) {
        const uint32_t total = kit::r32(kit::r32(kit::arg_u32(ctx, 0) + 0x14) + 4);
        return total >= 0x80000010u + 800 ? 2u : 1u;
    });
    const uint32_t s = character_screen(5, 1);
    std::vector<std::string> texts = texts_of(s);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "T491 " + std::to_string(static_cast<int32_t>(2147483648.0f * 0.25f)));
    EXPECT_EQ(texts[1], "T492 M0") << "a line for the member who levels, none for the other";
    EXPECT_EQ(sounds(), std::vector<std::string>{"1512"});
    // Recorded arguments are raw words, so the float is compared by its bits.
    EXPECT_EQ(rec().calls_of("PlaySoundEffect")[0].args[3], game::abi::float_bits(0.5f));
    // The skills panel is shown (index 1): its first row's price, and the member's unspent.
    skills_[kit::r32(members_[0] + 0x1C)].experience = {{1, 40}, {4, 50}};
    // The two factors differ on purpose: the first row costs 40 * 3 = 120 with the second factor,
    // and would show 80 with the first.
    kit::wf32(0x800CFF00, 2.0f);
    kit::wf32(0x800CFF04, 3.0f);
    kit::call(game::RefreshCharacterScreen, s);
    EXPECT_EQ(text_of(kit::r32(s + 0xA8)), "T494 120") << "the kind-5 factor";
    EXPECT_EQ(text_of(kit::r32(s + 0xAC)), "T495 1234");
    // A maxed skill has no price, so the line changes to a text without a number at the next
    // refresh.
    skills_[kit::r32(members_[0] + 0x1C)].maxed[1] = true;
    kit::call(game::RefreshCharacterScreen, s);
    EXPECT_EQ(text_of(kit::r32(s + 0xA8)), "T493");
    destroy(s);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

TEST_F(CharacterScreenTest, KindFiveWithoutLevelsOrRows) {
    skills_[kit::r32(members_[0] + 0x1C)].rank.clear();
    kit::w32(kAward, 10);
    const uint32_t s = character_screen(5, 1);
    EXPECT_TRUE(sounds().empty()) << "no fanfare";
    EXPECT_EQ(texts_of(s).front(), "T491 10");
    EXPECT_EQ(text_of(kit::r32(s + 0xA8)), "no row");
    // The unspent line sits directly below the cost line, so its y depends on the height of the
    // text above it.
    EXPECT_EQ(kit::rs16(kit::r32(s + 0xAC) + game::mem::widget::y),
              kit::rs16(kit::r32(s + 0xA8) + game::mem::widget::y) + height_of(kit::r32(s + 0xA8)));
    destroy(s);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

// The edition lowers the count to 3 to hide the attributes; its fix-up puts 4 back before the
// destructor frees the panels, so the attributes panel is freed too.
TEST_F(CharacterScreenTest, TheDestructorFreesTheHiddenFourthPanelOnceTheHookRestoresIt) {
    // Static because the hook lambda captures nothing and can still write to it. It is cleared by
    // hand since a static keeps its value if the test is repeated.
    static uint32_t noted;
    noted = 0;
    game::hooks::set(game::hooks::hud::morva_note_character_screen, [](uint8_t*, recomp_context* ctx) { noted = static_cast<uint32_t>(ctx->gpr[reg::s3]); });
    game::hooks::set(game::hooks::hud::morva_list_fix_entry_state, [](uint8_t* rdram, recomp_context* ctx) {
        const uint32_t screen = static_cast<uint32_t>(ctx->gpr[reg::a0]);
        if (recomp::mem_u8(rdram, screen + 0x92) == 3) recomp::mem_u8(rdram, screen + 0x92) = 4;
    });
    const uint32_t s = character_screen(3);
    EXPECT_EQ(noted, s) << "the construction is noted with the screen in s3";
    kit::w8(s + 0x92, 3);  // the edition hid the attributes panel
    destroy(s);
    EXPECT_EQ(leaked_after_drain(), 0u) << "heap back";
    // Without the fix-up the fourth panel would stay behind.
    game::hooks::reset();
    // A new baseline, so that the second screen's leak is measured alone.
    heap_start_ = heap_used();
    const uint32_t t = character_screen(3);
    kit::w8(t + 0x92, 3);
    destroy(t);
    // Here the leak is the expected result: with a count of 3 the destructor does not reach the
    // fourth slot.
    EXPECT_GT(leaked_after_drain(), 164u);
}

TEST_F(CharacterScreenTest, ButtonMethods) {
    // With a factor of 1 the cost line shows the row's experience unchanged: 40 for the first row,
    // 50 for the second.
    kit::wf32(0x800CFF04, 1.0f);
    skills_[kit::r32(members_[0] + 0x1C)].experience = {{1, 40}, {4, 50}};
    for (uint8_t kind : {5, 4, 3}) {
        SCOPED_TRACE(testing::Message() << "kind " << int(kind));
        const uint32_t at = kind == 3 ? 2 : 1;  // the skills panel: after the items in kind 3
        const uint32_t s = character_screen(kind, static_cast<uint8_t>(at));
        const uint32_t skills = child_at(s, at);
        rec().clear();
        EXPECT_EQ(kit::call(cfn::cs_down, s).u32(), 0u);
        EXPECT_EQ(highlight_of(skills), 1u);
        if (kind == 5) { EXPECT_EQ(text_of(kit::r32(s + 0xA8)), "T494 50") << "Down refreshes the cost line"; }
        kit::call(cfn::cs_up, s);
        EXPECT_EQ(highlight_of(skills), 0u);
        if (kind == 5) { EXPECT_EQ(text_of(kit::r32(s + 0xA8)), "T494 40"); }
        refusals_.clear();
        offers_.clear();
        EXPECT_EQ(kit::call(cfn::cs_a, s).u32(), 0u);
        EXPECT_EQ(offers_.size(), kind == 5 ? 1u : 0u) << "A offers only in kind 5";
        destroy(s);
        // Empties the window list, so that windows left by one kind do not carry over into the
        // next pass.
        while (kit::call(game::WidgetListPopLast, window_list_).u32() != 0) {
        }
    }
    // In kind 5 the offer has no rank limit.
    const uint32_t s = character_screen(5, 1);
    // Rank 200 lies above 10 and below 255, so the single refusal shows which of the two limits
    // applied.
    skills_[kit::r32(members_[0] + 0x1C)].rank[1] = 200;
    refusals_.clear();
    kit::call(cfn::cs_a, s);
    ASSERT_EQ(refusals_.size(), 1u);
    EXPECT_EQ(refusals_[0], "T515") << "past the rank limit of 255 only the maximum of 10 refuses";
    destroy(s);
}

}  // namespace
}  // namespace kittest
