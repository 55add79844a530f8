// The combat message panel: its widgets, messages, the current combatant's portrait, the
// speaker lock, drawing and the edition's move around it.
#include <gtest/gtest.h>

#include "hud_fixture.h"
#include "widgets/widgets.h"
#include "combat_screens/hooks.h"

namespace hudtest {
namespace {

// Counts of hook runs, kept outside the fixture because the hook lambdas capture nothing. SetUp
// zeroes them, and a test that looks at one case at a time has to zero them again itself.
int g_shifts = 0, g_unshifts = 0;

class PanelTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        g_shifts = g_unshifts = 0;
        game::hooks::set(game::hooks::combat_screens::morva_combat_panels_shift, [](uint8_t*, recomp_context*) { g_shifts++; });
        game::hooks::set(game::hooks::combat_screens::morva_combat_panels_unshift, [](uint8_t*, recomp_context*) { g_unshifts++; });
    }
    // Read afresh on each call, so it follows opening and closing: 0 means no panel stands.
    static uint32_t panel() { return kit::r32(kPanel); }
    // Needs an open panel: with panel() at 0 the widget would be read from address 0x7C.
    static std::string text() {
        return kit::read_string(kit::call(game::WidgetGetText, kit::r32(panel() + 0x7C)).u32());
    }
    // The buffer holds 64 bytes, so a test's message must stay shorter than that, terminator
    // included.
    static void show(const std::string& t) {
        const uint32_t s = kit::alloc(64);
        kit::write_string(s, t);
        kit::call(game::CombatPanelShowText, s);
    }
    // The combat record's current combatant, with a character of that id (0: none).
    void current(uint16_t id) {
        // Id 0 clears the pointer itself. A combatant that is present but has no character is a
        // different state, which the drawing test builds by hand.
        if (id == 0) {
            kit::w32(record_ + 0x2C, 0);
            return;
        }
        kit::w32(record_ + 0x2C, combatant(0, character(id)));
    }
    // Returns the end of the display list: kGfx unchanged means that nothing was drawn.
    uint32_t draw(uint32_t frames) { return kit::call(game::CombatPanelDraw, kGfx, frames).u32(); }
    // Counts only the loads of this picture recorded since the last rec().clear().
    size_t loads(uint32_t picture) {
        size_t n = 0;
        for (const kit::Call& c : rec().calls_of("LoadBundleImage")) n += c.args[0] == picture ? 1 : 0;
        return n;
    }
    static uint32_t portrait_widget() { return kit::r32(panel() + 0x98); }
};

TEST_F(PanelTest, OpeningMakesOnePanelWithItsFrameAndAnEmptyPortrait) {
    kit::call(game::CombatPanelOpen);
    const uint32_t p = panel();
    ASSERT_NE(p, 0u);
    // Opening again while a panel stands must keep the same one.
    kit::call(game::CombatPanelOpen);
    EXPECT_EQ(panel(), p);
    EXPECT_EQ(kit::r32(p + 0x78), kPanelTable);
    // The speaker lock at +0xA4 and the speaker's picture at +0xA0 both start at 0, so messages
    // and combatants' portraits get through until a speaker is shown.
    EXPECT_EQ(kit::r32(p + 0xA4), 0u);
    EXPECT_EQ(kit::r32(p + 0xA0), 0u);
    EXPECT_EQ(kit::r16(kPanelLastId), 0u);
    const uint32_t frame = kit::r32(p + 0x9C);
    EXPECT_EQ(pictures_.at(kit::r32(frame + 0x6C)), 223u);
    EXPECT_EQ(kit::rs16(frame + 0x60), 20);
    EXPECT_EQ(kit::rs16(frame + 0x62), 174);
    // The portrait sits 6 pixels inside the frame both ways: 20 + 6 = 26 and 174 + 6 = 180. Its 32
    // x 32 size holds only until a picture is loaded.
    EXPECT_EQ(box_of_widget(portrait_widget()), (Box{26, 180, 32, 32}));
    EXPECT_EQ(kit::r32(portrait_widget() + 0x6C), 0u);
    EXPECT_EQ(kit::r32(portrait_widget() + 0x44), p);
    EXPECT_EQ(colour_of(kit::r32(p + 0x7C)), (std::array<uint8_t, 4>{225, 225, 225, 200}));
    // The text frame's rectangle.
    EXPECT_EQ(kit::r16(p + 0x88), 0u);
    EXPECT_EQ(kit::r16(p + 0x8A), 180u);
    EXPECT_EQ(kit::r16(p + 0x8C), 246u);
    EXPECT_EQ(kit::r16(p + 0x8E), 240u);
    kit::call(game::CombatPanelClose);
    EXPECT_EQ(panel(), 0u);
    // The leak count is taken after drain(), once the closed panel's pending work has been run.
    drain();
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(PanelTest, ASecondMessageReplacesTheFirst) {
    kit::call(game::CombatPanelOpen);
    show("The ogre swings.");
    EXPECT_EQ(text(), "The ogre swings.");
    show("It misses.");
    EXPECT_EQ(text(), "It misses.");
}

TEST_F(PanelTest, TheCurrentCombatantsPictureLoadsOncePerChange) {
    kit::call(game::CombatPanelOpen);
    rec().clear();
    // In these tests a picture's number is 1000 plus the low byte of the character id: 0x201 gives
    // 1001, 0x501 gives 1001 too, and 0x202 gives 1002.
    current(0x201);
    draw(1);
    EXPECT_EQ(loads(1001), 1u);
    EXPECT_EQ(kit::r16(kPanelLastId), 0x201u);
    EXPECT_EQ(box_of_widget(portrait_widget()), (Box{26, 180, 24, 26}));  // the picture's size
    draw(1);
    current(0x201);  // the same character acting again
    draw(1);
    current(0x501);  // another character with the same picture
    draw(1);
    // The remembered id moves on to the new character although its picture is already loaded, so
    // no load or release follows.
    EXPECT_EQ(kit::r16(kPanelLastId), 0x501u);
    EXPECT_EQ(loads(1001), 1u);
    EXPECT_EQ(rec().calls_of("ReleaseImageAt6C").size(), 1u);  // the empty portrait's, once
    current(0x202);
    draw(1);
    EXPECT_EQ(loads(1002), 1u);
    // One more release, of picture 1001, as 1002 takes its place.
    EXPECT_EQ(rec().calls_of("ReleaseImageAt6C").size(), 2u);
    EXPECT_EQ(pictures_.at(kit::r32(portrait_widget() + 0x6C)), 1002u);
}

TEST_F(PanelTest, ASpeakerLocksTheTextAndThePicture) {
    kit::call(game::CombatPanelOpen);
    show("Halt!");
    // Sets the lock at +0xA4 and puts picture 1000 + 0xAB, from the id's low byte, at +0xA0.
    kit::call(game::CombatPanelShowSpeaker, 0x2AB);
    EXPECT_EQ(kit::r32(panel() + 0xA4), 1u);
    EXPECT_EQ(kit::r32(panel() + 0xA0), 1000u + 0xAB);
    // Forgets the speaker's own picture load, so the empty list below speaks only of what comes
    // after the lock.
    rec().clear();
    show("Later message");
    current(0x201);
    draw(2);
    EXPECT_EQ(text(), "Halt!");
    EXPECT_EQ(pictures_.at(kit::r32(portrait_widget() + 0x6C)), 1000u + 0xAB);
    EXPECT_TRUE(rec().calls_of("LoadBundleImage").empty());
    EXPECT_EQ(rec().calls_of("PanelRender").size(), 1u);  // still updated and drawn
    EXPECT_EQ(rec().calls_of("PanelUpdate").size(), 2u);
}

TEST_F(PanelTest, DrawingFollowsTheCurrentCombatantAndTheFrames) {
    kit::call(game::CombatPanelOpen);
    struct Case {
        const char* what;
        uint16_t current;
        // The end is 8 bytes on whenever the panel is rendered. Frames 0 still renders once
        // without an update, and 0x102 counts as its low byte, 2.
        uint32_t frames, updates, renders, end;
    } cases[] = {{"no current combatant", 0, 2, 0, 0, kGfx},
                 {"frames 0", 0x201, 0, 0, 1, kGfx + 8},
                 {"three frames", 0x201, 3, 3, 1, kGfx + 8},
                 {"frames as a byte", 0x201, 0x102, 2, 1, kGfx + 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        g_shifts = g_unshifts = 0;
        current(c.current);
        EXPECT_EQ(draw(c.frames), c.end);
        EXPECT_EQ(rec().calls_of("PanelUpdate").size(), c.updates);
        const auto renders = rec().calls_of("PanelRender");
        ASSERT_EQ(renders.size(), c.renders);
        if (c.renders != 0) {
            // The panel is rendered against the whole 320 x 240 screen.
            EXPECT_EQ(renders[0].args, (std::vector<uint32_t>{panel(), kGfx, 0, 0, 320, 240}));
        }
        // Shift and unshift each run once per draw, even in the case where nothing is rendered, so
        // they stay paired.
        EXPECT_EQ(g_shifts, 1);
        EXPECT_EQ(g_unshifts, 1);
    }
    // A current combatant without a character is not drawn either.
    rec().clear();
    // Relies on the last case having left a combatant current: its character pointer at +0x40 is
    // cleared while the combatant itself stays.
    kit::w32(kit::r32(record_ + 0x2C) + 0x40, 0);
    EXPECT_EQ(draw(1), kGfx);
    EXPECT_TRUE(rec().calls_of("PanelRender").empty());
}

TEST_F(PanelTest, WithoutAPanelMessagesSpeakersAndDrawingDoNothing) {
    show("Nobody hears this.");
    kit::call(game::CombatPanelShowSpeaker, 0x2AB);
    // A combatant with a character is set so that the missing panel is the only reason left for
    // not drawing.
    current(0x201);
    EXPECT_EQ(draw(1), kGfx);
    EXPECT_TRUE(rec().calls_of("GetIdImage").empty());
    EXPECT_TRUE(rec().calls_of("LoadBundleImage").empty());
    // Closing without a panel must be harmless as well.
    kit::call(game::CombatPanelClose);
    EXPECT_EQ(leaked(), 0u);
}

}  // namespace
}  // namespace hudtest
