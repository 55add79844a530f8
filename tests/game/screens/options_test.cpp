// The options page's buttons: the two volume rows stepped down to exactly 0 and up to the
// stored word at the limit, up passing over the display-mode row, the display-mode row
// switched only while the mode may change, an open control taking every button, B closing
// the page or asking the control; the display mode applied from the mode table.
#include "game/screens/title_fixture.h"

namespace kittest {
namespace {

using OptionsTest = TitleTest;

// Left and right on the volume rows, by level: below, at and above the step and the limit.
TEST_F(OptionsTest, VolumeRows) {
    struct Case {
        uint8_t row;
        bool right;
        float level, expected;
    } cases[] = {
        {0, false, 0.05f, 0.0f}, {0, false, 0.1f, 0.0f},   {0, false, 0.5f, 0.5f - 0.1f},  {1, false, 0.05f, 0.0f},
        {1, false, 0.7f, 0.7f - 0.1f},  {0, true, 1.0f, 0.25f},   {0, true, 1.5f, 0.25f},  {0, true, 0.5f, 0.5f + 0.1f},
        {1, true, 1.0f, 0.25f},  {1, true, 0.95f, 0.95f + 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << int(c.row) << (c.right ? " right " : " left ") << c.level);
        const uint32_t page = options_page();
        kit::w8(rows_of(page) + 0x20, c.row);
        const uint32_t level = c.row == 0 ? kLevel0 : kLevel1, other = c.row == 0 ? kLevel1 : kLevel0;
        kit::wf32(level, c.level);
        kit::wf32(other, 0.5f);
        const uint32_t r = kit::call(c.right ? game::func_80042330 : game::func_800421D8, 0, page).u32();
        EXPECT_EQ(r, 0u);
        EXPECT_EQ(kit::rf32(level), c.expected);
        EXPECT_EQ(kit::rf32(other), 0.5f);
        EXPECT_TRUE(sounds().empty());
    }
}

// Up recolours the row it leaves with the idle colour at the page's alpha and never lands on
// row 2.
TEST_F(OptionsTest, UpPassesOverTheModeRow) {
    struct Case {
        uint8_t from, to;
        bool recoloured;
    } cases[] = {{3, 1, true}, {2, 1, true}, {1, 0, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.from));
        const uint32_t page = options_page();
        kit::w8(page + game::mem::widget::alpha, 180);
        const uint32_t rows = rows_of(page);
        kit::w8(rows + 0x20, c.from);
        const uint32_t row = kit::r32(rows + 0x0C + 4 * c.from);
        kit::call(game::WidgetSetColour, row, 1, 2, 3, 4);
        EXPECT_EQ(kit::call(game::func_800424BC, 0, page).u32(), 0u);
        EXPECT_EQ(kit::r8(rows + 0x20), c.to);
        const std::array<int, 4> colour{kit::r8(row + game::mem::widget::red), kit::r8(row + game::mem::widget::green), kit::r8(row + game::mem::widget::blue),
                                        kit::r8(row + game::mem::widget::alpha)};
        EXPECT_EQ(colour, c.recoloured ? (std::array<int, 4>{130, 80, 80, 180}) : (std::array<int, 4>{1, 2, 3, 4}));
    }
}

// The display-mode row: left and right switch only while the mode word allows it and toward
// the other mode; a switch changes the row's text, applies the mode from the table and sounds.
TEST_F(OptionsTest, DisplayModeRow) {
    struct Case {
        uint8_t mode;
        uint16_t allowed;
        bool right;
        int now;  // -1: nothing happened
    } cases[] = {
        {0, 0, true, -1}, {1, 0, false, -1}, {0, 1, false, -1}, {1, 1, true, -1}, {0, 1, true, 1}, {1, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " allowed " << c.allowed << " right " << c.right);
        const uint32_t page = options_page();
        const uint32_t row2 = kit::r32(rows_of(page) + 0x14);
        kit::w8(rows_of(page) + 0x20, 2);
        kit::w8(kMode, c.mode);
        kit::w16(kModeAllowed, c.allowed);
        rec().clear();
        kit::call(c.right ? game::func_80042330 : game::func_800421D8, 0, page);
        const uint32_t text = kit::call(game::WidgetGetText, row2).u32();
        if (c.now < 0) {
            EXPECT_TRUE(rec().names().empty());
            EXPECT_EQ(kit::r8(kMode), c.mode);
            continue;
        }
        EXPECT_EQ(kit::read_string(text), c.now == 1 ? "wide" : "normal");
        EXPECT_EQ(rec().names(), (std::vector<std::string>{"SetScreenMode", "PlaySoundEffect"}));
        const auto mode = rec().calls_of("SetScreenMode")[0].args;
        EXPECT_EQ(mode, (c.now == 1 ? std::vector<uint32_t>{512, 240, 32} : std::vector<uint32_t>{320, 240, 16}));
        const auto sound = rec().calls_of("PlaySoundEffect")[0].args;
        EXPECT_EQ(sound, (std::vector<uint32_t>{0x800D9380, 0x73D, 0, 0x3F800000, 30, 0}));
        EXPECT_EQ(kit::r8(kMode), c.now);
    }
}

// SetDisplayMode: the same mode, or mode 1 while not allowed, does nothing; mode 0 is always
// allowed.
TEST_F(OptionsTest, SetDisplayModeRules) {
    struct Case {
        uint8_t now, asked;
        uint16_t allowed;
        bool applied;
    } cases[] = {{0, 0, 1, false}, {1, 1, 1, false}, {0, 1, 0, false}, {1, 0, 0, true}, {0, 1, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.now) << " -> " << int(c.asked) << " allowed " << c.allowed);
        kit::w8(kMode, c.now);
        kit::w16(kModeAllowed, c.allowed);
        rec().clear();
        kit::call(game::SetDisplayMode, 0x100u | c.asked);
        EXPECT_EQ(rec().calls_of("SetScreenMode").size(), c.applied ? 1u : 0u);
        EXPECT_EQ(kit::r8(kMode), c.applied ? c.asked : c.now);
    }
}

// With the built video set-up (which clears the mode byte with every request) the byte still
// ends on the mode chosen, so that left can switch back.
TEST_F(OptionsTest, ModeByteSurvivesTheVideoSetUp) {
    rec_.reset();
    kit::w8(kMode, 0);
    kit::w16(kModeAllowed, 1);
    kit::call(game::SetDisplayMode, 1);
    EXPECT_EQ(kit::r8(kMode), 1);
}

// An open control takes left, right and up (and their registers); B asks it and closes it
// when it answers non-zero; without a control B closes the page with result 0.
TEST_F(OptionsTest, ControlTakesTheButtons) {
    uint32_t answer = 0;
    const uint32_t control = widget_of(recording_class({11, 13, 14, 16}, [&answer](uint8_t*, recomp_context*) {
        return answer;
    }));
    const uint32_t page = options_page();
    const uint32_t rows = rows_of(page);
    kit::w32(rows + 0x24, control);
    kit::w8(rows + 0x28, 1);
    kit::wf32(kLevel0, 0.5f);
    answer = 7;
    rec().clear();
    EXPECT_EQ(kit::call(game::func_800421D8, 0, page, 0x200, 0x33).u32(), 7u);
    EXPECT_EQ(kit::call(game::func_80042330, 0, page, 0x100, 0x33).u32(), 7u);
    EXPECT_EQ(kit::call(game::func_800424BC, 0, page, 0x800, 0x33).u32(), 7u);
    EXPECT_EQ(rec().names(), (std::vector<std::string>{"slot 13", "slot 14", "slot 11"}));
    EXPECT_EQ(rec().calls_of("slot 13")[0].args[2], 0x200u) << "the pressed word goes on";
    EXPECT_EQ(kit::rf32(kLevel0), 0.5f);
    EXPECT_EQ(kit::r8(rows + 0x20), 0);
    for (uint32_t a : {0u, 1u}) {
        answer = a;
        kit::w8(rows + 0x28, 1);
        rec().clear();
        EXPECT_EQ(kit::call(game::func_80042678, 0, page).u32(), 0u);
        EXPECT_EQ(rec().calls_of("CloseControl").size(), a);
        EXPECT_EQ(kit::r8(rows + 0x28), a ? 0 : 1);
    }
    kit::w16(page + game::mem::widget::half_5e, 9);
    EXPECT_EQ(kit::call(game::func_80042678, 0, page).u32(), page);
    EXPECT_EQ(kit::r16(page + game::mem::widget::half_5e), 0);
}

}  // namespace
}  // namespace kittest
