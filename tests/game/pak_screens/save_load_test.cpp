// The save and the load screen on the real base, dialogs and window kit, with the Pak wrappers
// answering from a table of notes: choosing a new note's extension, the free-note and
// free-page checks, writing with the working window and the edition's hook, the written page
// shown after the rescan, a failed write, and loading with the edition's save-version check.
#include <gtest/gtest.h>

#include "pak_screens/hooks.h"
#include "pak_screens_fixture.h"
#include "memory/memory.h"

namespace paktest {
namespace {

// Results of the two edition hooks set in SetUp: how often and with which registers they ran.
// g_refuse goes the other way: a test sets it and the check hook answers with it. SetUp zeroes all
// of them for each test.
uint32_t g_saved_s0 = 0, g_saved_calls = 0, g_checked_s0 = 0, g_checked_s1 = 0, g_refuse = 0;

// Each test builds a screen with save_screen or load_screen, drives it by calling the game's
// routines and running frames, then destroys it with finish, which has to come before leaked() is
// compared with 0.
class SaveLoad : public PakScreenTest {
protected:
    bool double_dialogs() const override { return false; }
    void SetUp() override {
        PakScreenTest::SetUp();
        plant_base_slots(game::mem::save_vtable);
        plant_base_slots(game::mem::load_vtable);
        // These slots are the same in both tables. The two calls below add what differs: slot 1,
        // which finish calls, and the screens' own slots from 26 up.
        for (uint32_t t : {game::mem::save_vtable, game::mem::load_vtable})
            plant_vtable(t, {{2, fn::group_kind}, {5, 0x8007CFC4}, {8, 0x8007D1C0}, {10, 0x8007D508},
                             {11, 0x8007D358}, {12, 0x8007D3C0}, {13, 0x8007D428}, {14, 0x8007D498},
                             {15, 0x8007D2F8}, {16, 0x8007D348}, {25, kSubclassSlots + 0x10 * 25}});
        plant_vtable(game::mem::save_vtable, {{1, 0x8007E99C}, {26, 0x8007E9FC}, {27, 0x8007EAD8}, {28, 0x8007EAE8},
                                      {29, 0x8007EB2C}, {30, 0x8007ED4C}, {31, 0x8007EE34}, {32, 0x8007EEC0},
                                      {33, 0x8007F0BC}});
        plant_vtable(game::mem::load_vtable, {{1, 0x8007F3A4}, {26, 0x8007F148}, {27, 0x8007F220}, {28, 0x8007F298},
                                      {30, 0x8007F2B4}, {33, 0x8007E04C}});
        // The page is a plain widget given the fixture's page class. half_5e is where the tests
        // read a page's note number, so a page counts as note 0 until the screen writes another.
        rec().at(game::fn::func_80081CD0, "MessagePanelInit", 6, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t p = kit::call(game::func_8002C068, kit::arg_u32(ctx, 0)).u32();
            kit::w32(p + game::mem::widget::vtable, page_class_);
            kit::w16(p + game::mem::widget::half_5e, 0);
            return p;
        });
        // Only the first word of the buffer is filled, because the tests compare the address of
        // the block handed to the Pak and not its contents.
        rec().at(0x8001A08C, "SaveGameToBuffer", 1, [](uint8_t*, recomp_context* ctx) {
            kit::w32(kit::arg_u32(ctx, 0), 0x5A5A5A5Au);
            return 1u;
        });
        rec().at(0x8001A20C, "LoadGame", 2);
        // The routines handed to the screens as callbacks. They are recorded and do nothing else,
        // so a screen that has called Finish still exists and the test must destroy it.
        rec().at(0x80F60000, "Finish", 1);
        rec().at(0x80F60010, "Leave", 1);
        kit::write_string(game::mem::extension_format, "%c");
        kit::write_string(game::mem::game_name, "MORVA QUENNITH");
        g_saved_s0 = g_saved_calls = g_checked_s0 = g_checked_s1 = g_refuse = 0;
        // General registers 16 and 17 are s0 and s1 on MIPS. The hooks find the screen and the
        // note there and not in the argument registers, so the tests check that those two hold the
        // right values.
        game::hooks::set(game::hooks::pak_screens::morva_game_saved, [](uint8_t*, recomp_context* ctx) {
            g_saved_s0 = static_cast<uint32_t>(ctx->gpr[16]);
            g_saved_calls++;
        });
        game::hooks::set(game::hooks::pak_screens::morva_check_save_variant, [](uint8_t*, recomp_context* ctx) {
            g_checked_s0 = static_cast<uint32_t>(ctx->gpr[16]);
            g_checked_s1 = static_cast<uint32_t>(ctx->gpr[17]);
            // Zero lets the load go on; a nonzero answer refuses it.
            return g_refuse;
        });
        // Clearing the record and taking the heap mark come last, so that neither the calls nor
        // the heap use of the set-up count towards a test.
        rec().clear();
        heap_start_ = heap_used();
    }
    void TearDown() override {
        // The hooks are set outside the fixture object and would otherwise still be in place for
        // the next test.
        game::hooks::reset();
        PakScreenTest::TearDown();
    }
    // Twelve distinct bytes, 200 to 211, which the callers pass as three groups of four at c, c +
    // 4 and c + 8. The second group, for example, starts at 204.
    uint32_t colours() {
        const uint32_t c = kit::alloc(12, 4);
        for (uint32_t k = 0; k < 12; k++) kit::w8(c + k, static_cast<uint8_t>(200 + k));
        return c;
    }
    uint32_t save_screen() {
        const uint32_t c = colours();
        const uint32_t s = kit::call(game::func_8007C5F0, kX, kY, 0x80F60010, c, c + 4, c + 8).u32();
        settle(s);
        frame(s);
        return s;
    }
    uint32_t load_screen() {
        const uint32_t c = colours();
        // The load screen takes two callbacks, Finish and then Leave, where the save screen takes
        // Leave alone.
        const uint32_t s = kit::call(game::func_8007C68C, kX, kY, 0x80F60000, 0x80F60010, c, c + 4, c + 8).u32();
        settle(s);
        frame(s);
        return s;
    }
    // The empty page chosen: what the new-note action does.
    static void new_note() {
        // No screen is passed, and the entry carries no note number. The action has to find the
        // screen through the game's own state, so one must have been built first.
        const uint32_t entry = kit::alloc(game::mem::widget::size, 8);
        kit::call(recomp::get_function(game::fn::func_8007CB14), 0, entry);
    }
    void finish(uint32_t s) {
        // Table entries are 8 bytes with the function address at +4, so 8 + 4 reaches slot 1,
        // planted in SetUp as 0x8007E99C for saving and 0x8007F3A4 for loading.
        kit::call(recomp::get_function(kit::r32(kit::r32(s + game::mem::widget::vtable) + 8 + 4)), s, 3);
        drain();
    }
};

TEST_F(SaveLoad, ANewNoteTakesTheFirstFreeExtension) {
    struct Case {
        std::vector<char> taken;
        std::string chosen;
    };
    // The first gap counts, not the letter after the last one: with A and C taken the choice is B,
    // not D. With only B taken it is A.
    const Case cases[] = {{{}, "A"}, {{'A', 'B'}, "C"}, {{'A', 'C'}, "B"}, {{'B'}, "A"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        notes_.clear();
        // The taken notes start at 2, which leaves notes 0 and 1 free, so the new note must be
        // number 0 in every case.
        uint32_t n = 2;
        for (char e : c.taken) {
            notes_[n] = Note{};
            notes_[n++].extension = e;
        }
        created_extensions_.clear();
        const uint32_t s = save_screen();
        new_note();
        ASSERT_EQ(created_extensions_, std::vector<std::string>{c.chosen});
        EXPECT_EQ(state(s), P::st_work);
        EXPECT_EQ(kit::r8(s + game::mem::pak_screen::writing_note), 0u) << "the lowest free note";
        finish(s);
    }
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(SaveLoad, RoomChecksBeforeCreating) {
    struct Case {
        uint8_t free_pages;
        uint32_t used;
        const char* title;  // the dialog, or "" when the note is created
    };
    // The first two cases sit on either side of the page limit: 27 free pages are too few and 28
    // are enough. The last two have all 16 notes of a Pak in use. With no free pages either, the
    // dialog is still T183, so the note check comes before the page check.
    const Case cases[] = {{27, 1, "T392"}, {28, 1, ""}, {200, 16, "T183"}, {0, 16, "T183"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.free_pages) << " pages, " << c.used << " notes");
        notes_.clear();
        for (uint32_t n = 0; n < c.used; n++) {
            notes_[n] = Note{};
            notes_[n].company = 0x3031;  // other games' notes fill the Pak
        }
        free_pages_ = c.free_pages;
        rec().clear();
        const uint32_t s = save_screen();
        new_note();
        if (*c.title == 0) {
            EXPECT_EQ(count("PakCreateFile"), 1u);
            EXPECT_EQ(state(s), P::st_work);
        } else {
            EXPECT_EQ(count("PakCreateFile"), 0u);
            ASSERT_NE(last_dialog(s), 0u);
            EXPECT_EQ(shown(last_dialog(s)).title, c.title);
        }
        finish(s);
    }
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(SaveLoad, WritingShowsTheWorkingWindowCallsTheHookAndShowsTheWrittenPageAfter) {
    notes_[4] = Note{};
    notes_[9] = Note{};
    const uint32_t s = save_screen();
    ASSERT_EQ(page_notes(s), (std::vector<uint32_t>{4, 9, 0})) << "notes, then the empty page";
    // Overwrite note 9: the question, then its confirming entry.
    const uint32_t entry = kit::alloc(game::mem::widget::size, 8);
    // An entry carries its note number in half_5e, and both the question and the confirming action
    // are given this same entry.
    kit::w16(entry + game::mem::widget::half_5e, 9);
    kit::call(recomp::get_function(game::fn::func_8007C8D8), 0, entry);
    EXPECT_EQ(shown(last_dialog(s)).title, "T410");
    // The question is taken off the dialog list and closed by hand, so that the later last_dialog
    // call finds the result and not this question.
    kit::call(game::func_8007D794, s, kit::call(game::WidgetListPopLast, s + game::mem::pak_screen::dialogs).u32());
    kit::call(recomp::get_function(game::fn::func_8007C99C), 0, entry);
    EXPECT_EQ(state(s), P::st_work);
    frame(s);
    EXPECT_NE(kit::r32(s + game::mem::pak_screen::message), 0u) << "the working window";
    // One frame has already run in the working state. These 20 make 21 without a write, and the
    // next one, the 22nd, writes. The window is thus on screen before the write begins.
    frame(s, 20);
    EXPECT_EQ(count("PakWriteFile"), 0u);
    frame(s);
    const auto writes = rec().calls_of("PakWriteFile");
    ASSERT_EQ(writes.size(), 1u);
    // 7168 bytes are 28 Pak pages of 256 bytes, the same 28 that the room check asks for.
    EXPECT_EQ(writes[0].args, (std::vector<uint32_t>{kit::r32(s + game::mem::pak_save_screen::save_block), 9, 0, 7168, 0}));
    EXPECT_EQ(g_saved_calls, 1u);
    EXPECT_EQ(g_saved_s0, s) << "the hook reads the screen from s0";
    EXPECT_EQ(kit::r32(s + game::mem::pak_save_screen::last_written), 9u);
    frame(s, 21);
    EXPECT_EQ(shown(last_dialog(s)).title, "T422");
    // A rescan shows the written page.
    kit::call(game::func_8007D794, s, kit::call(game::WidgetListPopLast, s + game::mem::pak_screen::dialogs).u32());
    // Setting the state back to open by hand makes the screen scan the Pak again.
    kit::w8(s + game::mem::pak_screen::state, P::st_open);
    settle(s);
    frame(s);
    const uint32_t shown_page = kit::call(game::GetScreenChild80, kit::r32(s + game::mem::pak_screen::panel)).u32();
    // Note 4 comes before note 9 in the page order, so showing 9 must come from last_written and
    // not from the order of the pages.
    EXPECT_EQ(kit::r16(shown_page + game::mem::widget::half_5e), 9u);
    // The remembered note is used up by the rescan and goes back to the value for none, so a later
    // scan is not drawn to page 9 again.
    EXPECT_EQ(kit::r32(s + game::mem::pak_save_screen::last_written), 0xFFFFFFFFu);
    finish(s);
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(SaveLoad, AFailedWriteLeavesTheEditionsCopyAndTheLastNoteAlone) {
    notes_[4] = Note{};
    const uint32_t s = save_screen();
    write_codes_ = {7};
    // The note and the working state are set directly, which skips the question and its
    // confirmation. The write then falls on the 22nd frame, as in the test above.
    kit::w8(s + game::mem::pak_screen::writing_note, 4);
    kit::w8(s + game::mem::pak_screen::state, P::st_work);
    frame(s, 22);
    EXPECT_EQ(count("PakWriteFile"), 1u);
    EXPECT_EQ(g_saved_calls, 0u);
    EXPECT_EQ(kit::r32(s + game::mem::pak_save_screen::last_written), 0xFFFFFFFFu);
    // The failure first shows as a state; the dialog for it opens on the following frame.
    EXPECT_EQ(state(s), P::st_status);
    frame(s);
    EXPECT_EQ(shown(last_dialog(s)).title, "T417");
    finish(s);
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(SaveLoad, PageOptionsFollowThePageFlags) {
    notes_[4] = Note{};
    const uint32_t s = save_screen();
    const auto options = [&] {
        std::vector<std::string> out;
        const uint32_t data = kit::r32(kit::r32(s + game::mem::pak_screen::options) + game::mem::widget::class_data);
        const uint32_t n = kit::r16(data + game::mem::list_data::count), entries = kit::r32(data + game::mem::list_data::entries);
        for (uint32_t i = 0; i < n; i++)
            out.push_back(kit::read_string(kit::call(game::WidgetGetText, kit::r32(entries + 4 * i)).u32()));
        return out;
    };
    // T425 is offered on pages that hold a note, so it is missing on the empty page below. T424
    // belongs to saving, and loading has T423 in its place.
    EXPECT_EQ(options(), (std::vector<std::string>{"T424", "T425", "T426"}));
    kit::call(game::func_8007D498, s);  // to the empty page
    // The page change takes several frames, and the options are read after it has had time to end.
    for (int k = 0; k < 70; k++) frame(s);
    EXPECT_EQ(options(), (std::vector<std::string>{"T424", "T426"}));
    finish(s);
    const uint32_t l = load_screen();
    EXPECT_EQ(options(), (std::vector<std::string>{"T423", "T425", "T426"}));
    finish(l);
    notes_.clear();
    const uint32_t e = load_screen();
    EXPECT_EQ(options(), (std::vector<std::string>{"T426"})) << "the no-save page offers only leaving";
    finish(e);
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(SaveLoad, LoadingOpensThePakAsksTheEditionThenLoads) {
    notes_[6] = Note{};
    struct Case {
        uint32_t open;
        uint32_t refuse;
        bool loaded;
    };
    // The cases follow the order of the checks: the Pak fails to open, the edition refuses, and
    // both pass. Only the last may load.
    const Case cases[] = {{1, 0, false}, {0, 1, false}, {0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.open << "/" << c.refuse);
        const uint32_t s = load_screen();
        rec().clear();
        // Cleared for each case, so that a screen address left by an earlier case cannot pass for
        // a new call of the hook.
        g_checked_s0 = 0;
        // Set after the screen is built, so that the code answers the load under test and not
        // something done while building.
        open_codes_ = {c.open};
        g_refuse = c.refuse;
        kit::call(game::func_8007F220, s, 6);
        EXPECT_EQ(g_checked_s0, c.open == 0 ? s : 0u) << "the edition is asked only once the Pak opens";
        if (c.open == 0) {
            EXPECT_EQ(g_checked_s1, 6u);
        }
        const auto loads = rec().calls_of("LoadGame");
        ASSERT_EQ(loads.size(), c.loaded ? 1u : 0u);
        if (c.loaded) {
            // Slots are indexed by note number, not by page: note 6 is the only page here, yet its
            // data comes from slot 6.
            EXPECT_EQ(loads[0].args, (std::vector<uint32_t>{kit::r32(s + game::mem::pak_screen::slots + game::mem::pak_screen::slot_size * 6), 0}));
            EXPECT_EQ(state(s), P::st_finish);
            frame(s);
            EXPECT_EQ(count("Finish"), 1u);
            EXPECT_EQ(rec().calls_of("Finish")[0].args[0], s);
            EXPECT_EQ(kit::r32(game::mem::current_screen), 0u);
        } else {
            // Both kinds of refusal put the screen back in the open state and leave it in use.
            EXPECT_EQ(state(s), P::st_open);
        }
        finish(s);
    }
    EXPECT_EQ(leaked(), 0u);
}

}  // namespace
}  // namespace paktest
