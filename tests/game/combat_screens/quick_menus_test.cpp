// The combat quick menus driven through the field's input: which modes open them, holding and
// releasing the C buttons, the notice box, the frame's update and drawing, the edition's
// hooks, and what the filters offer.
#include <gtest/gtest.h>

#include "combat_screens/hooks.h"
#include "menus_fixture.h"
#include "memory/memory.h"

namespace menustest {
namespace {

// Filled by the hooks of SetUp, which capture nothing and so cannot reach the fixture. Each note
// pairs the open widget, 0 while there is none yet, with 1 for the item menu or 0 for the spell
// menu.
std::vector<std::pair<uint32_t, uint32_t>> g_notes;
uint32_t g_hints = 0, g_hint_list = 0, g_hint_pieces = 0;

// Two ways in: c_vert calls the C button handler alone and gives its result, while frame() passes
// whole input frames, which the tests of holding and releasing need. The open menu is seen through
// open_widget() and mode(): 22 for spells, 23 for items.
class QuickMenusTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        g_notes.clear();
        g_hints = g_hint_list = g_hint_pieces = 0;
        game::hooks::set(game::hooks::combat_screens::morva_note_combat_menu,
                         [](uint8_t*, uint32_t widget, uint32_t items) { g_notes.push_back({widget, items}); });
        game::hooks::set(game::hooks::combat_screens::morva_combat_menu_hint, [](uint8_t* rdram, recomp_context*) {
            g_hints++;
            // The screen's own layout: the list at +0x7C, the frame pieces at +0x80..+0xA0.
            const uint32_t m = recomp::mem_u32(rdram, game::mem::menus_open_widget);
            // With no menu open the run is counted, but the list and piece values stay as the last
            // open menu left them.
            if (m == 0) return;
            g_hint_list = recomp::mem_u32(rdram, m + 0x7C);
            g_hint_pieces = 0;
            // Nine words, 0x80 to 0xA0 in steps of 4. Only those that are set count, so a full
            // frame gives 9.
            for (uint32_t k = 0x80; k <= 0xA0; k += 4) g_hint_pieces += recomp::mem_u32(rdram, m + k) != 0;
        });
        // The names are out of order on purpose: the menu sorts them to a, b, c, which are list
        // positions 1, 2 and 0, so a row mistaken for a list position shows up.
        set_spells(me(), {spell(1, "c"), spell(2, "a"), spell(3, "b")});
    }
    uint32_t c_vert(uint32_t pressed, uint32_t held = 0) {
        return kit::call(game::can_Combat_C_vert, event(pressed, held)).u32();
    }
};

TEST_F(QuickMenusTest, OnlyFreeMoveAndTargetChoiceOpenAMenu) {
    // Modes 22 and 23 are not among them, so a menu that is already open does not open another.
    const std::set<uint32_t> opening = {1, 9, 10, 11, 18, 25};
    for (uint32_t m = 0; m < 32; m++) {
        SCOPED_TRACE(m);
        // Drops the menu opened by the round before; otherwise open_widget() would be set for
        // modes that open nothing.
        kit::w32(game::mem::menus_open_widget, 0);
        set_mode(static_cast<uint8_t>(m));
        const uint32_t got = c_vert(C_DOWN, C_DOWN);
        EXPECT_EQ(got, opening.count(m) ? 1u : 0u);
        // A refused press must leave the mode as it was, not only return 0.
        EXPECT_EQ(mode(), opening.count(m) ? 22u : m);
        EXPECT_EQ(open_widget() != 0, opening.count(m) == 1);
    }
    // No C button: nothing.
    set_mode(1);
    kit::w32(game::mem::menus_open_widget, 0);
    EXPECT_EQ(c_vert(A), 0u);
    EXPECT_EQ(mode(), 1u);
}

TEST_F(QuickMenusTest, CUpWinsWhenBothArePressed) {
    // One drinkable potion in hand makes C up open the real item screen; with nothing to offer it
    // would be a notice box.
    drinkable_ = {5};
    hold(0, 0x1005);
    EXPECT_EQ(c_vert(C_UP | C_DOWN, C_UP | C_DOWN), 1u);
    EXPECT_EQ(mode(), 23u);
    EXPECT_EQ(kit::r32(open_widget() + 0x78), game::mem::menus_item_screen_class);
    // The acting actor stops idling.
    EXPECT_EQ(kit::r16(actors_[0] + 0x14), 0u);
}

TEST_F(QuickMenusTest, OpenedWhileChoosingAnAttackTheFieldReturnsToFreeMoveFirst) {
    set_mode(9);
    c_vert(C_DOWN, C_DOWN);
    const std::vector<std::string> names = rec().names();
    // Position of the first call with that name. A name that was never called gives names.size(),
    // which is later than every recorded call.
    const auto first = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    ASSERT_EQ(count("EndItemMode"), 1u);
    EXPECT_EQ(count("ComputeCombatantReach"), 2u);
    EXPECT_LT(first("EndItemMode"), first("ListScreenInit"));
    EXPECT_LT(first("ComputeCombatantReach"), first("ListScreenInit"));
    EXPECT_EQ(mode(), 22u);
}

TEST_F(QuickMenusTest, HoldingCDownAndPressingDownTwiceThenReleasingRunsTheThirdRow) {
    // Rows: a (list position 1), b (2), c (0).
    const uint32_t area = kit::alloc(36);
    // This value in the source record makes the chosen spell an area spell, which is why the field
    // ends in mode 11 below.
    kit::w8(area + 0x20, 0x10);
    source_ = area;
    frame({event(C_DOWN, C_DOWN)});
    EXPECT_EQ(mode(), 22u);
    const uint32_t screen = open_widget();
    ASSERT_NE(screen, 0u);
    // The frames between the presses let D down go, so each press arrives as a new one. C down
    // stays held throughout, since letting it go makes the choice.
    frame({event(0, C_DOWN)});
    frame({event(D_DOWN, C_DOWN | D_DOWN)});
    frame({event(0, C_DOWN)});
    frame({event(D_DOWN, C_DOWN | D_DOWN)});
    EXPECT_EQ(mode(), 22u);
    EXPECT_EQ(highlighted(screen), 2u);
    // Moving the highlight alone chooses nothing: the spell's source is first looked up when C
    // down is released.
    EXPECT_EQ(count("GetSourceRecord"), 0u);
    frame({event(0, 0)});
    EXPECT_EQ(count("GetSourceRecord"), 1u);
    EXPECT_EQ(kit::r8(me() + 0x3D), 1u);
    EXPECT_EQ(kit::r8(me() + 0x3E), 0u);  // "c", position 0 of the list
    EXPECT_EQ(mode(), 11u);               // an area spell
    EXPECT_EQ(open_widget(), 0u);
    // What is remembered is the menu row, 2, and not the spell's list position, which is 0.
    EXPECT_EQ(kit::r8(game::mem::menus_last_spell_row), 2u);
}

TEST_F(QuickMenusTest, NothingToOfferShowsANoticeThatOnlyReleasingCloses) {
    struct Case {
        uint32_t button, text;
        uint8_t menu_mode;
    } cases[] = {{C_UP, game::mem::menus_no_item_text, 23}, {C_DOWN, game::mem::menus_no_spell_text, 22}};
    // No spells, and no potion is held either, so both buttons have nothing to offer.
    set_spells(me(), {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu_mode);
        rec().clear();
        g_notes.clear();
        set_mode(1);
        frame({event(c.button, c.button)});
        ASSERT_EQ(count("NewTextWidget"), 1u);
        const auto args = rec().calls_of("NewTextWidget")[0].args;
        EXPECT_EQ(args[0], c.text);
        EXPECT_EQ(args[1], 150u);
        EXPECT_EQ(args[4], 1u);
        // Light grey 225, 225, 225 at full alpha and dark grey 50, 50, 50 at alpha 150.
        EXPECT_EQ(notice_colours_, (std::vector<uint32_t>{0xE1E1E1FF, 0x32323296}));
        const uint32_t box = open_widget();
        ASSERT_NE(box, 0u);
        for (uint32_t f : {0x18u, 0x1Cu, 0x30u, 0x34u}) EXPECT_EQ(kit::r32(box + f), 0u) << f;
        // The first note comes before the menu knows whether it has anything to offer, so a notice
        // gets that one too; the second, with a widget, is left out.
        EXPECT_EQ(mode(), c.menu_mode);
        // Only the opening note, none for the notice.
        EXPECT_EQ(g_notes, (std::vector<std::pair<uint32_t, uint32_t>>{{0, c.button == C_UP ? 1u : 0u}}));
        // A and B while held: nothing.
        frame({event(A | B, c.button | A | B)});
        EXPECT_EQ(open_widget(), box);
        EXPECT_EQ(mode(), c.menu_mode);
        // Released: mode 1, the box closes through the window list, nothing chosen.
        frame({event(0, 0)});
        EXPECT_EQ(mode(), 1u);
        EXPECT_EQ(open_widget(), 0u);
        // Closing only marks the box with state 5 and clears the open widget; the box itself is
        // still there to be read.
        EXPECT_EQ(kit::r8(box + game::mem::widget::state), 5u);
        EXPECT_EQ(count("GetSourceRecord") + count("SelectCombatItem") + count("ComputeCombatantReach"), 0u);
        // Takes the closed box out of the window list by hand, so the next case starts without it.
        kit::call(game::WidgetListRemove, window_list_, box);
    }
}

TEST_F(QuickMenusTest, TheFrameUpdatesAScreenPerTickButNeverANotice) {
    const uint32_t update = 0x80F81200;
    rec().at(update, "ScreenUpdate", 1);
    // Slot 5 is the update entry of the class table. It has to be planted before the menu opens,
    // because opening runs it once.
    plant_vtable(game::mem::menus_spell_screen_class, {{5, update}});
    c_vert(C_DOWN, C_DOWN);
    EXPECT_EQ(count("ScreenUpdate"), 1u);  // once as it opens
    // The argument is a tick count: 0 updates nothing and 3 updates three times within one call.
    for (uint32_t n : {0u, 3u, 1u}) {
        rec().clear();
        kit::call(game::CombatMenuTick, n);
        EXPECT_EQ(count("ScreenUpdate"), n);
    }
    kit::call(game::CloseCombatMenu);
    // A notice lives in the window list: not updated here.
    set_spells(me(), {});
    c_vert(C_DOWN, C_DOWN);
    const uint32_t box = open_widget();
    ASSERT_NE(box, 0u);
    // Swaps in a class that records slot 5, so an update of the notice would be seen and not
    // merely lost.
    const uint32_t box_class = recording_class({5});
    kit::w32(box + game::mem::widget::vtable, box_class);
    rec().clear();
    kit::call(game::CombatMenuTick, 3u);
    EXPECT_EQ(count("slot 5"), 0u);
    const uint32_t gfx = widgettest::kGfx;
    // The notice is not drawn here either: the display list comes back unchanged.
    EXPECT_EQ(kit::call(game::CombatMenuDraw, gfx).u32(), gfx);
}

TEST_F(QuickMenusTest, HooksNoteTheMenuAndTheHintRunsEveryFrame) {
    // The two doubles move the display list by 8 and 16 bytes, so a frame with an open menu ends
    // at gfx + 24.
    rec().at(kBeginImages, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
    const uint32_t render = 0x80F81300;
    rec().at(render, "ScreenRender", 6, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 16; });
    plant_vtable(game::mem::menus_spell_screen_class, {{8, render}});
    const uint32_t gfx = widgettest::kGfx;
    // No menu is open yet: the hint still runs, but no image drawing begins.
    kit::call(game::CombatMenuDraw, gfx);
    EXPECT_EQ(g_hints, 1u);
    EXPECT_EQ(count("BeginImageDrawing"), 0u);
    c_vert(C_DOWN, C_DOWN);
    const uint32_t screen = open_widget();
    // Two notes per opening, the first with widget 0 before the screen exists and the second with
    // the screen.
    EXPECT_EQ(g_notes, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {screen, 0}}));
    for (int f = 0; f < 3; f++) EXPECT_EQ(kit::call(game::CombatMenuDraw, gfx).u32(), gfx + 24);
    // One run from the frame without a menu and three with it.
    EXPECT_EQ(g_hints, 4u);
    ASSERT_EQ(count("BeginImageDrawing"), 3u);
    EXPECT_EQ(rec().calls_of("BeginImageDrawing")[0].args[1], 6u);
    EXPECT_EQ(rec().calls_of("ScreenRender")[0].args, (std::vector<uint32_t>{screen, gfx + 8, 0, 0, 320, 240}));
    // The hint reads the list at +0x7C (not +0x80) and the nine frame pieces after it.
    EXPECT_EQ(g_hint_list, list_of(screen));
    EXPECT_EQ(g_hint_pieces, 9u);
    EXPECT_NE(kit::r32(screen + 0x80), list_of(screen));
    kit::call(game::CloseCombatMenu);
    g_notes.clear();
    drinkable_ = {6};
    hold(4, 0x1006);
    c_vert(C_UP, C_UP);
    EXPECT_EQ(g_notes, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {open_widget(), 1}}));
}

TEST_F(QuickMenusTest, ThePotionNoteSeesEachKindInS1) {
    // Static so that the hook, which captures nothing, can reach it; it therefore outlives the
    // test and is cleared first.
    static std::vector<uint32_t> kinds;
    kinds.clear();
    game::hooks::set(game::hooks::combat_screens::morva_note_combat_item_tint,
                     [](uint8_t*, recomp_context* ctx) { kinds.push_back(static_cast<uint32_t>(ctx->gpr[reg::s1])); });
    drinkable_ = {4, 12, 15};
    hold(1, 0x100F);
    hold(2, 0x1004);
    hold(3, 0x100C);
    c_vert(C_UP, C_UP);
    // Ordered by kind, not by where the potions are held: index 1 holds kind 15, index 2 kind 4
    // and index 3 kind 12.
    EXPECT_EQ(kinds, (std::vector<uint32_t>{4, 12, 15}));
}

// Filters, called directly on work arrays with guard words after them.
TEST_F(QuickMenusTest, UsablePotionsSkipKindsBelowFourSixteenAndAboveWithTheLastEntryWinning) {
    // Kinds below 4 and from 16 up are drinkable here, so only the range check can keep them out.
    drinkable_ = {0, 1, 2, 3, 4, 7, 16, 17, 200};
    // The id's high byte must be 0x10 and its low byte is the kind. Kind 4 is held at 2 and at 7,
    // and the later index wins. 0x0707 at 8 is no potion, so kind 7 keeps index 3.
    for (auto [index, id] : {std::pair{0u, 0x1000}, {1u, 0x1003}, {2u, 0x1004}, {3u, 0x1007}, {4u, 0x1010},
                             {5u, 0x1011}, {6u, 0x10C8}, {7u, 0x1004}, {8u, 0x0707}, {251u, 0x1008}})
        hold(index, static_cast<uint16_t>(id));
    // Seventeen words for kinds 0 to 16, then four guard words from byte 68, where an entry for
    // kind 17 would land.
    const uint32_t table = kit::alloc(4 * 17 + 16);
    for (uint32_t g = 0; g < 4; g++) kit::w32(table + 68 + 4 * g, 0xA5A5A5A5);
    EXPECT_EQ(kit::call(game::FindUsablePotions, table).u32(), 1u);
    for (uint32_t k = 0; k < 17; k++) {
        const int32_t want = k == 4 ? 7 : k == 7 ? 3 : -1;  // kind 8 is held but not drinkable
        EXPECT_EQ(kit::rs32(table + 4 * k), want) << k;
    }
    for (uint32_t g = 0; g < 4; g++) EXPECT_EQ(kit::r32(table + 68 + 4 * g), 0xA5A5A5A5u);
    drinkable_.clear();
    EXPECT_EQ(kit::call(game::FindUsablePotions, table).u32(), 0u);
}

TEST_F(QuickMenusTest, CastableSpellsNeedTheirIngredientAndIndex46IsHiddenAtNightOnly) {
    // Spell ids: 0x300 + n; the database index is the id's low byte.
    set_spells(me(), {spell(1, "a"), spell(2, "b", 0, 1), spell(46, "c"), 0, spell(4, "d", 0, 2)});
    held_ids_ = {0x801};  // ingredient 1 held, 2 not
    const uint32_t flags = kit::alloc(59 + 5);
    struct Case {
        uint8_t phase;
        std::vector<uint8_t> want;
    } cases[] = {{0, {1, 1, 1, 0, 0}}, {3, {1, 1, 1, 0, 0}}, {4, {1, 1, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase));
        kit::w8(clock_ + 2, c.phase);
        // Filled with 9, so a flag that the filter does not write fails the check: all 59 must be
        // set, also those past the end of the list.
        for (uint32_t i = 0; i < 59; i++) kit::w8(flags + i, 9);
        EXPECT_EQ(kit::call(game::FindCastableSpells, flags).u32(), 1u);
        for (uint32_t i = 0; i < 59; i++) EXPECT_EQ(kit::r8(flags + i), i < 5 ? c.want[i] : 0u) << i;
    }
}

TEST_F(QuickMenusTest, AllTwelveWornSlotsAreLookedAtWhateverTheCount) {
    // The first, a middle and the last of the twelve slots.
    for (uint32_t slot : {0u, 5u, 11u}) {
        SCOPED_TRACE(slot);
        const uint32_t c = new_character(0x2F0);
        set_current(combatant(6, c));
        kit::w8(kit::r32(c + 0x28) + 4, 0);  // the list says it holds none
        set_worn(c, slot, item(0x0801, 1, spell(9, "x")));
        // Three result words, the first for the weapon, then one flag byte for each of the twelve
        // worn slots: 24 bytes.
        const uint32_t f = kit::alloc(12 + 12);
        // Filled with 7 so that every result has to be written, the zeros included.
        for (uint32_t i = 0; i < 24; i++) kit::w8(f + i, 7);
        EXPECT_EQ(kit::call(game::FindChargedItems, f, f + 4, f + 8, f + 12).u32(), 1u);
        EXPECT_EQ(kit::r32(f) + kit::r32(f + 4) + kit::r32(f + 8), 0u);
        for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(kit::r8(f + 12 + i), i == slot ? 1u : 0u) << i;
    }
    // A worn list without its array has no slots to look at; the weapon still counts.
    {
        const uint32_t c = new_character(0x2F1);
        set_current(combatant(7, c));
        // Clears the list's array pointer, where the case above cleared only its count at +4.
        kit::w32(kit::r32(c + 0x28), 0);
        set_weapon(c, item(0x0802, 2, spell(8, "w")));
        const uint32_t f = kit::alloc(12 + 12);
        for (uint32_t i = 0; i < 24; i++) kit::w8(f + i, 7);
        EXPECT_EQ(kit::call(game::FindChargedItems, f, f + 4, f + 8, f + 12).u32(), 1u);
        EXPECT_EQ(kit::r32(f), 1u);
        for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(kit::r8(f + 12 + i), 0u) << i;
    }
    struct Charge {
        int charges;
        bool spell;
        // The charge count alone decides: -1 and 0 give 0 even with a spell, and 3 gives 1 without
        // one.
        uint32_t want;
    } charges[] = {{-1, true, 0}, {0, true, 0}, {1, true, 1}, {3, false, 1}};
    for (const Charge& c : charges)
        EXPECT_EQ(kit::call(game::ItemHasCharges, item(0x0701, c.charges, c.spell ? spell(1, "s") : 0)).u32(), c.want);
    // No item at all counts as having no charges.
    EXPECT_EQ(kit::call(game::ItemHasCharges, 0u).u32(), 0u);
}

TEST_F(QuickMenusTest, SkillActionsFollowTheCharacterChecks) {
    const uint32_t f = kit::alloc(12);
    // All eight combinations of the three checks, so each flag is shown to depend on its own check
    // and the result on any of them.
    for (uint32_t bits = 0; bits < 8; bits++) {
        troubadour_ = bits & 1 ? 3 : 0;
        healer_ = bits & 2 ? 1 : 0;
        herb_ = bits & 4 ? 1 : 0;
        EXPECT_EQ(kit::call(game::FindSkillActions, f, f + 4, f + 8).u32(), bits != 0 ? 1u : 0u);
        // Skill level 3 still gives a flag of 1: the result says whether the action is offered,
        // not how high the level is.
        EXPECT_EQ(kit::r32(f), bits & 1 ? 1u : 0u);
        EXPECT_EQ(kit::r32(f + 4), bits & 2 ? 1u : 0u);
        EXPECT_EQ(kit::r32(f + 8), bits & 4 ? 1u : 0u);
    }
    EXPECT_EQ(rec().calls_of("GetSkillLevel").at(0).args[1], 9u);
}

}  // namespace
}  // namespace menustest
