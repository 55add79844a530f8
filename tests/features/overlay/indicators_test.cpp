// The title's version marks and versions window, the fast-forward mark and the FPS counter, on
// planted game memory with input and settings doubles and a manual clock.
#include <algorithm>

#include "indicators_fixture.h"
#include "saves/pak.h"
#include "memory/memory.h"

namespace indicators {
namespace {

using morva::versions_window;

// A dash or a space becomes an empty name, which leaves a gap and draws nothing, while a dot has a
// picture of its own. Words such as "beta" are one picture, not one per letter.
TEST(VersionGlyphs, WordsGapsAndDots) {
    EXPECT_EQ(morva::version_glyph_names("v1.2-beta"),
              (std::vector<std::string>{"verno_v", "verno_1", "verno_dot", "verno_2", "", "verno_beta"}));
    EXPECT_EQ(morva::version_glyph_names("v1.1.0"),
              (std::vector<std::string>{"verno_v", "verno_1", "verno_dot", "verno_1", "verno_dot", "verno_0"}));
    EXPECT_EQ(morva::version_glyph_names("dev patch"),
              (std::vector<std::string>{"verno_dev", "", "verno_patch"}));
}

class VersionsTest : public IndicatorTest {
protected:
    // Returns the cursor after the drawing; getting kList back means nothing was drawn.
    uint32_t draw() { return morva::draw_versions_window(kit::rdram(), kList); }
    void open() { morva::open_versions_window(static_cast<int>(g_in.rom_patch), morva::pak::now_ns()); }
    // One input step with the given buttons held.
    uint32_t press(uint16_t buttons, bool c_up = false) {
        g_in.buttons = buttons;
        g_in.c_up = c_up;
        step();
        return draw();
    }
};

TEST_F(VersionsTest, VersionNumberRightAlignedAt309WithTheGap) {
    const uint32_t end = morva::draw_version_text(kit::rdram(), kList, "v1.2-beta", 1.0f, 1.0f, 0xFFFFFF80u);
    const auto d = drawn(kList, end);
    ASSERT_EQ(d.size(), 5u);
    // Starts from the 2.5 pixel gap that the dash leaves, then adds the five pictures. Each one
    // advances by its ink width less 1, so neighbours overlap by a pixel.
    float total = 2.5f;
    for (const char* n : {"verno_v", "verno_1", "verno_dot", "verno_2", "verno_beta"})
        total += static_cast<float>(morva::ui_art_ink_width(morva::ui_art_index(n))) - 1.0f;
    const float x0 = 309.0f - total;
    EXPECT_EQ(d[0].name, "verno_v");
    EXPECT_NEAR(d[0].x, x0, 0.25f);
    EXPECT_EQ(d[4].name, "verno_beta");
    EXPECT_NEAR(d[4].x + morva::ui_art_ink_width(morva::ui_art_index("verno_beta")) - 1.0f, 309.0f, 0.25f);
    EXPECT_NEAR(d[4].x - (d[3].x + morva::ui_art_ink_width(morva::ui_art_index("verno_2")) - 1.0f), 2.5f, 0.25f);
    EXPECT_EQ(d[0].y, 206.0f);
    // Tinted at 0.85 of the title's alpha, then the title's colour back.
    EXPECT_EQ(prim_colours(kList, end), (std::vector<uint32_t>{0xD2CDC300u | 109u, 0xFFFFFF80u}));
}

TEST_F(VersionsTest, HeldCUpAndAAreIgnoredUntilReleasedThenCUpCloses) {
    open();
    EXPECT_EQ(g_in.blocked, std::vector<bool>{true});
    press(0x8000 | 0x0400, true);  // A and down with C-up still held from the opening
    press(0x0400, true);
    EXPECT_EQ(versions_window().selected, 0);
    EXPECT_FALSE(versions_window().closing);
    press(0, false);  // both released: waiting ends
    EXPECT_FALSE(versions_window().waiting);
    press(0, true);   // a new C-up press
    EXPECT_TRUE(versions_window().closing);
    EXPECT_EQ(sounds(1857), 1u);
    // Closing takes some steps to finish. The bound of five keeps a window that never closes from
    // hanging the test; the check after the loop then fails.
    for (int i = 0; i < 5 && versions_window().open; i++) press(0);
    EXPECT_FALSE(versions_window().open);
    EXPECT_EQ(g_in.blocked.back(), false);
    EXPECT_TRUE(g_in.switches.empty());
}

TEST_F(VersionsTest, HeldDownRepeatsAtSteps30_36_42AndStepsWaitFor8ms) {
    open();
    // An empty step first, because the window ignores buttons until it has seen them released
    // after opening.
    press(0);
    std::vector<int> moves;
    int last = versions_window().selected;
    for (int s = 1; s <= 44; s++) {
        press(0x0400);
        if (versions_window().selected != last) moves.push_back(versions_window().held_steps);
        last = versions_window().selected;
    }
    // The first move comes with the press, the first repeat at step 30 and later ones 6 steps
    // apart. Forty-four steps take in the repeat at 42 and end before one at 48.
    EXPECT_EQ(moves, (std::vector<int>{1, 30, 36, 42}));
    // Less than 8 ms later nothing steps.
    const int held = versions_window().held_steps;
    // One millisecond short of a step: Down is still held, so a step taken here would raise
    // held_steps.
    clock_.advance(std::chrono::milliseconds(7));
    draw();
    EXPECT_EQ(versions_window().held_steps, held);
}

TEST_F(VersionsTest, PointerRowsAndTheLeftEdge) {
    open();
    press(0);
    struct Case {
        float x, y;
        int selected;
    };
    // The first two cases are one pixel apart across the left edge: x = 69 leaves row 0 selected
    // and x = 70 picks row 1. The last point lies above the rows and keeps the selection the case
    // before it made, so the order of the cases matters.
    for (const Case& c : {Case{69, 104, 0}, Case{70, 104, 1}, Case{250, 131, 3}, Case{120, 60, 3}}) {
        g_in.pointer = true;
        g_in.px = c.x;
        g_in.py = c.y;
        // The serial goes up with each new position, as it would for a pointer that has moved.
        g_in.serial++;
        press(0);
        EXPECT_EQ(versions_window().selected, c.selected) << c.x << "," << c.y;
    }
}

TEST_F(VersionsTest, OnlyTheOriginalStoredGreysTheOthersAndAClosesWithoutRestart) {
    open();
    press(0);
    // Takes the list of a second empty step, when the wait for release is already over, so the
    // rows are read in their settled state.
    const uint32_t end = press(0);
    const auto d = drawn(kList, end);
    int missing = 0, playing = 0;
    for (const Drawn& x : d) {
        missing += x.name == "vw_missing";
        playing += x.name == "vw_playing";
    }
    EXPECT_EQ(missing, 3);
    EXPECT_EQ(playing, 1);
    const auto colours = prim_colours(kList, end);
    // The dimmed colour has to appear somewhere in the list; the check does not tie it to a
    // particular row.
    EXPECT_NE(std::find(colours.begin(), colours.end(), 0x8C847000u | 120u), colours.end());
    // A on a variant not stored is ignored; A on the original closes without a switch.
    press(0x0400);
    press(0);
    press(0x8000);
    EXPECT_FALSE(versions_window().closing);
    press(0);
    // Up brings the selection back to row 0. That is the variant being played, as rom_patch is 0,
    // so A there has nothing to switch to and only closes the window.
    press(0x0800);
    press(0);
    press(0x8000);
    EXPECT_TRUE(versions_window().closing);
    EXPECT_TRUE(g_in.switches.empty());
}

TEST_F(VersionsTest, AOnAnotherStoredVariantSwitches) {
    // Variant 2 is stored but 1 is not. Two separate Down presses pass over row 1 and stop on row
    // 2, which shows that a row not stored can still be selected.
    g_in.stored[2] = true;
    open();
    press(0);
    press(0x0400);
    press(0);
    press(0x0400);
    press(0);
    press(0x8000);
    EXPECT_EQ(g_in.switches, std::vector<int>{2});
    EXPECT_TRUE(versions_window().closing);
}

TEST_F(VersionsTest, NotDrawnFor300msTheFramePrePassClosesIt) {
    open();
    press(0);
    // Drops the true logged by opening the window, so the last check sees just the false that
    // closing sends.
    g_in.blocked.clear();
    // The limit is exclusive: 300 ms after the last draw the window is still open, and the extra
    // millisecond closes it. The second half goes through fit_button_glyphs, which shows that the
    // pre-pass makes this check even though the window itself is not being drawn.
    clock_.advance(std::chrono::milliseconds(300));
    morva::close_stale_versions_window(morva::pak::now_ns());
    EXPECT_TRUE(versions_window().open);
    clock_.advance(std::chrono::milliseconds(1));
    morva::fit_button_glyphs(kit::rdram(), &ctx_);
    EXPECT_FALSE(versions_window().open);
    EXPECT_EQ(g_in.blocked, std::vector<bool>{false});
}

TEST_F(VersionsTest, NothingWithoutTheGameContext) {
    open();
    morva::overlay_state().game_context = nullptr;
    step();
    EXPECT_EQ(draw(), kList);
}

class FpsTest : public IndicatorTest {
protected:
    uint32_t draw() { return morva::draw_fps_counter(kit::rdram(), &ctx_, kList); }
    // The text the first FontTextWidth call measured.
    std::string measured() const {
        std::string s;
        // Reads the zero-terminated string from game memory; the limit of 300 characters ends the
        // loop if no terminator was written.
        for (uint32_t a = game::mem::char_cell; kit::r8(a) != 0 && s.size() < 300; a++) s += static_cast<char>(kit::r8(a));
        return s;
    }
};

// 59.5 is exactly half way and goes up to 60, while 144.49 stays at 144.
TEST(FpsText, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(morva::fps_text(59.5f), "60 FPS");
    EXPECT_EQ(morva::fps_text(0.0f), "0 FPS");
    EXPECT_EQ(morva::fps_text(144.49f), "144 FPS");
}

TEST_F(FpsTest, RightEdgeWithAndWithoutFastForwardInsideTheRightForm) {
    g_in.fps_on = true;
    g_in.fps = 59.5f;
    struct Case {
        bool fast;
        uint32_t x;
    };
    // The text ends at 314, or at 288 when the fast-forward mark needs the room. With the double's
    // width of 40 it therefore starts at 274 or 248.
    for (const Case& c : {Case{false, 314 - 40}, Case{true, 288 - 40}}) {
        rec_.clear();
        g_in.fast = c.fast;
        const uint32_t end = draw();
        EXPECT_EQ(measured(), "60 FPS");
        const auto calls = rec_.calls_of("FontDrawText");
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].args[3], c.x);
        EXPECT_EQ(calls[0].args[4], 9u);
        EXPECT_EQ(calls[0].args[5], 0x3F333333u);  // 0.7
        // Prologue in the right form, the shadow half a pixel off, the text, the epilogue.
        EXPECT_EQ(overlaytest::commands(kList + 24, 2), (overlaytest::Commands{{0x64000006, 0x00400400}, {0xFB000000, 0xFB000000}}));
        EXPECT_EQ(overlaytest::commands(kList + 40, 2), (overlaytest::Commands{{0x64000006, 0x00400400}, {0xFB020002, 0xFB020002}}));
        EXPECT_EQ(kit::r32(kList + 60), 0x000000E0u);
        EXPECT_EQ(kit::r32(kList + 84), 0xF2E6C8FFu);
        // The shadow and the text take 24 bytes each, two commands plus the one the FontDrawText
        // double writes. With 40 bytes before them and 24 after, the list is 112 bytes long.
        EXPECT_EQ(end, kList + 40 + 24 + 24 + 24);
        // Drawing puts its own colours into the font record, 0xE0 and then 0xF2E6C8FF at 0x1C. The
        // game uses the same record, so all nine words must read as planted afterwards.
        for (uint32_t i = 0; i < 0x24; i += 4) EXPECT_EQ(kit::r32(kFont + i), 0x11111111u * (i / 4)) << "font word " << i;
    }
}

TEST_F(FpsTest, OffNoFontOrNoMeasurement) {
    EXPECT_EQ(draw(), kList);  // off
    g_in.fps_on = true;
    // Not a multiple of four, so it cannot be the address of a font record and is treated like a
    // missing font.
    kit::w32(game::mem::game_font_pointer, 0x80000002);
    EXPECT_EQ(draw(), kList);
    kit::w32(game::mem::game_font_pointer, kFont);
    // With the font back and no rate measured, the counter still draws, showing zero.
    draw();
    EXPECT_EQ(measured(), "0 FPS");
}

TEST_F(FpsTest, FastForwardMarkAt292AndOnlyWhileFast) {
    EXPECT_EQ(morva::draw_fast_forward_mark(kit::rdram(), kList), kList);
    g_in.fast = true;
    const uint32_t end = morva::draw_fast_forward_mark(kit::rdram(), kList);
    EXPECT_EQ(end, kList + 104 + 88 + 24);
    const auto d = drawn(kList, end);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].name, "fast_forward");
    // Four pixels to the right of 288, where the FPS text ends while fast forward is on, so the
    // two do not touch.
    EXPECT_EQ(d[0].x, 292.0f);
    EXPECT_EQ(d[0].y, 8.0f);
}

}  // namespace
}  // namespace indicators
