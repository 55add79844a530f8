// The Pak screens' dialogs on the real builders and window kit: each builder's title and
// entries, B ignored, the no-op entry returning to the pages, a delete the Pak refuses, the
// repair question's title, the repair's two outcomes and its delayed retry, the retry dropped
// with the other dialogs, and the changed Pak.
#include <gtest/gtest.h>

#include "pak_screens_fixture.h"
#include "memory/memory.h"

namespace paktest {
namespace {

class PakDialogs : public PakScreenTest {
protected:
    bool double_dialogs() const override { return false; }
    // A settled screen holding the game's notes given, made the current Pak screen.
    uint32_t screen_with(std::initializer_list<uint32_t> notes) {
        for (uint32_t n : notes) notes_[n] = Note{};
        const uint32_t s = make_screen();
        kit::w32(game::mem::current_screen, s);
        settle(s);
        frame(s);
        return s;
    }
    // The entry action `action` as a page's option or a dialog's entry runs it.
    static void act(uint32_t action, uint32_t note = 0) {
        const uint32_t entry = kit::alloc(game::mem::widget::size, 8);
        kit::w16(entry + game::mem::widget::half_5e, static_cast<uint16_t>(note));
        kit::call(recomp::get_function(action), 0, entry);
    }
    // Chooses entry i of the screen's last dialog as the player does: the highlight, A, and
    // the close handler the frame pass calls with the window A handed back.
    uint32_t choose(uint32_t s, uint32_t i) {
        const uint32_t d = last_dialog(s);
        for (int k = 0; k < 10; k++) kit::call(game::WidgetListUpdate, s + game::mem::pak_screen::dialogs, 1);
        kit::call(game::SetListSelection, d, i);
        const uint32_t back = send(s, button::a);
        if (back == 0) ADD_FAILURE() << "window state " << int(kit::r8(d + game::mem::widget::state)) << " alpha " << int(kit::r8(d + game::mem::widget::alpha));
        if (back != 0) kit::call(game::func_8007CC60, back);
        return back;
    }
    static uint32_t send(uint32_t s, uint32_t buttons) {
        const uint32_t event = kit::alloc(52, 8);
        kit::w32(event + 0x08, buttons);
        kit::w32(event + 0x0C, buttons);
        kit::w32(game::mem::repeat_held, 0);
        return kit::call(game::func_8007D508, s, event).u32();
    }
};

TEST_F(PakDialogs, EachBuilderShowsItsTitleAndEntries) {
    using A = std::vector<uint32_t>;
    struct Case {
        uint32_t builder;
        uint32_t note;
        bool as_action;
        std::string title;
        std::vector<std::string> texts;
        A actions;
        A tags;
    };
    const Case cases[] = {
        {0x8007DFD8, 0, false, "T202", {"T204"}, {game::fn::func_8007CA24}, {0}},
        {0x8007E108, 0, false, "T483", {"T204"}, {game::fn::func_8007CA9C}, {0}},
        {0x8007E264, 0, false, "T417", {"T415"}, {game::fn::func_8007CA24}, {0}},
        {0x8007E2D8, 0, false, "T412", {"T414", "T415"}, {game::fn::func_8007C79C, game::fn::func_8007CC98}, {0, 0}},
        {0x8007E3F0, 0, false, "T418", {"T420", "T415"}, {game::fn::func_8007C7D8, game::fn::func_8007CA24}, {0, 0}},
        {0x8007E490, 0, false, "T419", {"T176"}, {game::fn::func_8007C734}, {0}},
        {0x8007E04C, 0, false, "T174", {"T176"}, {game::fn::func_8007C734}, {0}},
        {0x8007E320, 0, false, "Note 1 damaged", {"T190", "T415"}, {game::fn::func_8007C9E8, game::fn::func_8007CA24}, {0, 0}},
        {0x8007E320, 14, false, "Note 15 damaged", {"T190", "T415"}, {game::fn::func_8007C9E8, game::fn::func_8007CA24}, {14, 0}},
        {0x8007C814, 6, true, "T372", {"T373", "T374"}, {game::fn::func_8007C9E8, 0}, {6, 0}},
        {0x8007C8D8, 9, true, "T410", {"T411", "T374"}, {game::fn::func_8007C99C, 0}, {9, 0}},
        {0x8007EF34, 0, false, "T183", {"T182", "T185", "T186"},
         {game::fn::func_8007CB50, game::fn::func_8007C770, game::fn::func_8007CA24}, {0, 0, 0}},
        {0x8007EFF8, 0, false, "T392", {"T182", "T185", "T186"},
         {game::fn::func_8007CBD8, game::fn::func_8007C770, game::fn::func_8007CA24}, {0, 0, 0}},
        {0x8007CB50, 0, true, "T394", {"T176"}, {game::fn::func_8007C734}, {0}},
        {0x8007CBD8, 0, true, "T393", {"T176"}, {game::fn::func_8007C734}, {0}},
    };
    const uint32_t s = screen_with({1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.as_action)
            act(c.builder, c.note);
        else
            kit::call(recomp::get_function(c.builder), s, c.note);
        const uint32_t d = last_dialog(s);
        ASSERT_NE(d, 0u);
        const Shown got = shown(d);
        EXPECT_EQ(got.title, c.title);
        EXPECT_EQ(got.texts, c.texts);
        EXPECT_EQ(got.actions, c.actions);
        EXPECT_EQ(got.tags, c.tags);
        kit::call(game::func_8007D794, s, kit::call(game::WidgetListPopLast, s + game::mem::pak_screen::dialogs).u32());
        kit::w32(s + game::mem::pak_screen::dialogs, 0);
    }
    destroy(s);
}

TEST_F(PakDialogs, TheRepairQuestionsTitleFollowsTheReadyPak) {
    const uint32_t s = screen_with({});
    for (bool ready : {true, false}) {
        ready_ = ready;
        kit::call(game::func_8007E2D8, s);
        EXPECT_EQ(shown(last_dialog(s)).title, ready ? "T412" : "T413");
        kit::call(game::func_8007D794, s, last_dialog(s));
    }
    destroy(s);
}

TEST_F(PakDialogs, BIsIgnoredAndTheNoOpEntryReturnsToThePages) {
    const uint32_t s = screen_with({2, 5});
    ASSERT_EQ(page_notes(s), (std::vector<uint32_t>{2, 5}));
    act(game::fn::func_8007C814, 5);
    const uint32_t d = last_dialog(s);
    for (int k = 0; k < 10; k++) frame(s);
    EXPECT_EQ(send(s, button::b), 0u);
    EXPECT_EQ(last_dialog(s), d) << "B does not close the dialog";
    EXPECT_EQ(choose(s, 1), d);
    EXPECT_EQ(last_dialog(s), 0u);
    EXPECT_EQ(count("PakDeleteFile"), 0u);
    frame(s);
    EXPECT_EQ(state(s), P::st_idle);
    EXPECT_EQ(page_notes(s), (std::vector<uint32_t>{2, 5}));
    destroy(s);
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(PakDialogs, DeletingANoteRescansAndARefusedDeleteShowsTheStatus) {
    const uint32_t s = screen_with({2, 5});
    act(game::fn::func_8007C814, 5);
    choose(s, 0);
    EXPECT_EQ(rec().calls_of("PakDeleteFile").at(0).args, (std::vector<uint32_t>{0, 5}));
    EXPECT_EQ(state(s), P::st_open);
    settle(s);
    EXPECT_EQ(page_notes(s), (std::vector<uint32_t>{2}));
    // The Pak refuses: the status's dialog through state 1.
    delete_codes_ = {7};
    act(game::fn::func_8007C814, 2);
    choose(s, 0);
    EXPECT_EQ(state(s), P::st_status);
    EXPECT_EQ(kit::r8(s + game::mem::pak_screen::status), 7u);
    frame(s);
    EXPECT_EQ(shown(last_dialog(s)).title, "T417");
    destroy(s);
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(PakDialogs, RepairTellsItsOutcomeAndRetriesAfterSixtyFrames) {
    open_codes_ = {3};
    const uint32_t s = make_screen();
    kit::w32(game::mem::current_screen, s);
    frame(s, 2);
    ASSERT_EQ(shown(last_dialog(s)).title, "T412");
    check_code_ = 3;
    choose(s, 0);
    EXPECT_EQ(count("PakCheck"), 1u);
    EXPECT_EQ(shown(last_dialog(s)).title, "T418");
    check_code_ = 0;
    choose(s, 0);  // again after a pause
    EXPECT_EQ(kit::r32(s + game::mem::pak_screen::update_children), 0u);
    EXPECT_EQ(count("PakCheck"), 1u);
    // The closed delay leaves through the deferred free queue, which the game drains each frame.
    for (int k = 0; k < 200 && count("PakCheck") < 2; k++) {
        frame(s);
        drain();
    }
    EXPECT_EQ(count("PakCheck"), 2u) << "the delay ran its repair";
    EXPECT_EQ(kit::r32(s + game::mem::pak_screen::update_children), 1u);
    for (int k = 0; k < 5; k++) frame(s);
    EXPECT_EQ(shown(last_dialog(s)).title, "T419");
    choose(s, 0);
    EXPECT_EQ(state(s), P::st_open);
    settle(s);
    EXPECT_EQ(state(s), P::st_idle);
    destroy(s);
    drain();
    EXPECT_EQ(leaked(), 0u);
}

// The repair's delay repairs when it is deleted; closed by the Pak being pulled, or by the
// screen's own deletion, it is closed like any dialog: no Pak check, no outcome dialog, and the
// children it had paused update again.
TEST_F(PakDialogs, APendingRepairIsDroppedWhenThePakIsPulledOrTheScreenDeleted) {
    for (const bool pulled : {true, false}) {
        SCOPED_TRACE(pulled ? "pulled" : "deleted");
        rec().clear();
        open_codes_ = {3};
        accessory_ = P::acc_present;
        const uint32_t s = make_screen();
        kit::w32(game::mem::current_screen, s);
        frame(s, 2);
        check_code_ = 3;
        choose(s, 0);
        ASSERT_EQ(shown(last_dialog(s)).title, "T418");
        choose(s, 0);  // again after a pause
        ASSERT_NE(last_dialog(s), 0u);
        ASSERT_EQ(kit::r32(s + game::mem::pak_screen::update_children), 0u);
        ASSERT_EQ(count("PakCheck"), 1u);
        if (pulled) {
            accessory_ = P::acc_pulled;
            frame(s);
            drain();
            EXPECT_EQ(count("PakCheck"), 1u) << "no repair on a pulled Pak";
            EXPECT_EQ(last_dialog(s), 0u) << "no outcome dialog";
            EXPECT_EQ(kit::r32(s + game::mem::pak_screen::update_children), 1u);
            EXPECT_EQ(state(s), P::st_status);
        }
        destroy(s);
        drain();
        EXPECT_EQ(count("PakCheck"), 1u);
        EXPECT_EQ(leaked(), 0u);
    }
}

TEST_F(PakDialogs, AChangedPakThatNoLongerOpensActsOnItsStatus) {
    const uint32_t s = screen_with({});
    open_codes_ = {1};
    kit::call(game::func_8007E04C, s);
    EXPECT_EQ(shown(last_dialog(s)).title, "T202") << "no Pak: its own dialog instead";
    destroy(s);
}

}  // namespace
}  // namespace paktest
