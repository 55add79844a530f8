// PakScreen on the widget kit with the Pak wrappers answering scripted statuses: the note scan
// and its damaged notes, the statuses' dialogs, the children's updates per frame, the Pak
// presence monitor (pulled out with dialogs open, pushed back, the controller gone), the
// working countdowns, the colours' places and the option list's pulse, and the screen's heap
// going with it.
#include <gtest/gtest.h>

#include "pak_screens_fixture.h"
#include "memory/memory.h"

namespace paktest {
namespace {

using PakScreen = PakScreenTest;

// The notes go into the map out of order and with two foreign ones among them, so the expected 3,
// 7, 15 shows that the screen walks the note numbers upward and filters on the note's state record
// before it reads any data.
TEST_F(PakScreen, ScanListsTheGamesIntactNotesInNoteOrder) {
    notes_[15] = Note{};
    notes_[3] = Note{};
    notes_[5] = Note{};
    notes_[5].game = 0x4E514B46;  // "Q4" with another game's code
    notes_[9] = Note{};
    // Note 9 keeps the right game code and differs in the company alone, while note 5 is the
    // reverse, so a filter that checks just one of the two fields fails here.
    notes_[9].company = 0x3031;
    notes_[7] = Note{};
    notes_[7].state_codes = {6};  // read again once, then fine
    const uint32_t s = make_screen();
    settle(s);
    EXPECT_EQ(state(s), P::st_idle);
    EXPECT_EQ(page_notes(s), (std::vector<uint32_t>{3, 7, 15}));
    EXPECT_EQ(kit::r8(s + game::mem::pak_screen::saves_found), 3u);
    EXPECT_EQ(kit::r8(s + game::mem::pak_screen::scanned), 1u);
    EXPECT_EQ(count("screen slot 25"), 1u);
    EXPECT_EQ(count("screen slot 26"), 1u);
    EXPECT_EQ(count("screen slot 28"), 3u);
    EXPECT_EQ(count("PakReadFile"), 3u) << "only the game's own notes are read";
    EXPECT_EQ(count("DamagedNoteDialog"), 0u);
    // Each listed note's slot holds its block and the save's section table.
    const uint32_t slot = s + game::mem::pak_screen::slots + game::mem::pak_screen::slot_size * 3;
    const uint32_t block = kit::r32(slot);
    ASSERT_NE(block, 0u);
    // The PakReadFile double writes 0x600D0000 with the note number in the low bits to the block's
    // first word, so 0x600D0003 proves that slot 3 holds note 3's own data.
    EXPECT_EQ(kit::r32(block), 0x600D0003u);
    EXPECT_EQ(kit::r32(slot + 4), block);
    EXPECT_EQ(kit::r32(slot + 8), block + 64);
    EXPECT_EQ(kit::r32(s + game::mem::pak_screen::slots + game::mem::pak_screen::slot_size * 5), 0u) << "another game's note gets no block";
    // settle stops as soon as the state passes st_scan, which is before the message window has
    // gone; it takes one more frame in the idle state to close it.
    frame(s);
    EXPECT_EQ(kit::r32(s + game::mem::pak_screen::message), 0u) << "the checking window closes once idle";
    destroy(s);
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(PakScreen, ADamagedNoteAsksItsQuestionAndStopsTheScan) {
    struct Case {
        const char* what;
        Note note;
    };
    std::vector<Case> cases(3);
    cases[0] = {"state read fails twice with 6", Note{}};
    // A single 6 is forgiven, as with note 7 in the scan test, because the second try answers 0.
    // Two in a row use up the retry, and the note counts as damaged.
    cases[0].note.state_codes = {6, 6};
    cases[1] = {"the save fails its CRC check", Note{}};
    // The read itself succeeds here, but the double stores 0xBAD00000, whose upper half is not
    // 0x600D, so IsSaveBufferValid answers 0.
    cases[1].note.intact = false;
    cases[2] = {"the note's read fails twice with 6", Note{}};
    cases[2].note.read_codes = {6, 6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notes_.clear();
        notes_[0] = c.note;
        // Note 4 is sound and comes after the damaged one. Had the scan run on past the question,
        // it would have got a page and the empty page list below would fail.
        notes_[4] = Note{};
        rec().clear();
        const uint32_t s = make_screen();
        settle(s);
        EXPECT_EQ(state(s), P::st_idle);
        const auto asked = rec().calls_of("DamagedNoteDialog");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].args[0], s);
        EXPECT_EQ(asked[0].args[1], 0u);
        // The counter is already 1 when the question about note 0 is asked, so it names the next
        // note to look at, not the one in question.
        EXPECT_EQ(kit::r8(s + game::mem::pak_screen::scan_counter), 1u) << "the scan waits on the answer";
        EXPECT_TRUE(page_notes(s).empty());
        destroy(s);
    }
    EXPECT_EQ(leaked(), 0u);
}

// Each case scripts one answer for the open and runs two frames, enough for the status to be acted
// on and the screen to rest in st_idle. Status 2 goes to the subclass through slot 33 instead of a
// dialog, and 200 shows that an unlisted status falls to the general error dialog.
TEST_F(PakScreen, EachOpenStatusLeadsToItsDialog) {
    struct Case {
        uint32_t status;
        const char* answer;
    };
    const Case cases[] = {{1, "NoPakDialog"},      {2, "screen slot 33"},          {3, "RepairDialog"},
                          {10, "RepairDialog"},    {11, "WrongAccessoryDialog"}, {4, "PakErrorDialog"},
                          {12, "PakErrorDialog"},  {13, "PakErrorDialog"},  {200, "PakErrorDialog"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        open_codes_ = {c.status};
        rec().clear();
        const uint32_t s = make_screen();
        frame(s, 2);
        EXPECT_EQ(state(s), P::st_idle);
        EXPECT_EQ(count(c.answer), 1u);
        EXPECT_EQ(count("screen slot 25"), 0u) << "no scan";
        destroy(s);
    }
    // A 6 is answered by a second open whose answer counts.
    open_codes_ = {6, 0};
    rec().clear();
    const uint32_t s = make_screen();
    frame(s, 2);
    // The first open pops 6 and the second pops 0; the 0 is what counts, so the screen goes on to
    // st_wait as with a good Pak.
    EXPECT_EQ(state(s), P::st_wait);
    EXPECT_EQ(count("OpenControllerPak"), 2u);
    destroy(s);
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(PakScreen, StateTwoRebuildsOnItsEleventhFrame) {
    const uint32_t s = make_screen();
    frame(s, 2);
    ASSERT_EQ(state(s), P::st_wait);
    // Ten frames must leave the screen waiting with nothing built. The next one does the build,
    // moves to st_scan and puts wait_frames back to 0, so an off-by-one in the count fails on one
    // side or the other.
    frame(s, 10);
    EXPECT_EQ(state(s), P::st_wait);
    EXPECT_EQ(kit::r8(s + game::mem::pak_screen::built), 0u);
    frame(s);
    EXPECT_EQ(state(s), P::st_scan);
    EXPECT_EQ(kit::r8(s + game::mem::pak_screen::built), 1u);
    EXPECT_EQ(kit::r16(game::mem::wait_frames), 0u);
    const uint32_t picture = kit::r32(s + game::mem::pak_screen::picture);
    // 255 is the value make_screen passes to PakScreenInit after the two zeros, and the picture's
    // x comes out as 67 + 65 = 132.
    EXPECT_EQ(id_of(kit::r32(picture + game::mem::widget::image)), 255u);
    EXPECT_EQ(kit::rs16(picture + game::mem::widget::x), static_cast<int16_t>(kX + 65));
    EXPECT_EQ(kit::r32(s + game::mem::pak_screen::options) != 0, true);
    destroy(s);
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(PakScreen, ChildrenUpdateByTheFrameStepOnlyBesideTheInGameMenu) {
    struct Case {
        uint32_t menu;
        float step;
        size_t updates;
    };
    // With the menu word set, a step of 3.0 gives three updates in one frame, 1.0 gives one and
    // 0.5 gives none. With the word at 0, the same 3.0 gives a single update.
    const Case cases[] = {{1, 3.0f, 3}, {0, 3.0f, 1}, {1, 0.5f, 0}, {1, 1.0f, 1}};
    const uint32_t counted = recording_class({5});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        kit::w32(game::mem::smode_main_window, c.menu);
        kit::wf32(game::mem::ticks, c.step);
        const uint32_t s = make_screen();
        const uint32_t child = new_widget();
        kit::call(game::WidgetGroupInit, child);
        // The counting table goes in after WidgetGroupInit so that the child's slot 5 is the
        // recording double when the screen updates it.
        kit::w32(child + game::mem::widget::vtable, counted);
        add(s, child);
        // A new screen would spend this frame on opening the Pak; forcing st_done leaves the
        // child's updates as the thing being measured.
        kit::w8(s + game::mem::pak_screen::state, P::st_done);
        rec().clear();
        frame(s);
        EXPECT_EQ(count("slot 5"), c.updates);
        destroy(s);
    }
    kit::w32(game::mem::smode_main_window, 0);
}

TEST_F(PakScreen, PullingThePakClosesDialogsWithoutTheirActionsAndStartsOver) {
    notes_[2] = Note{};
    accessory_ = P::acc_present;
    const uint32_t s = make_screen();
    settle(s);
    ASSERT_EQ(page_notes(s), (std::vector<uint32_t>{2}));
    // The dialog's entry carries this address as its action, so a dialog that ran its action while
    // being closed would show up in the record.
    rec().at(0x80F50000, "EntryAction", 2);
    const uint32_t title = kit::alloc_string("Delete?");
    const uint32_t d = kit::call(game::OpenMenuDialog, 0x80F50010, s + game::mem::pak_screen::dialogs, 1, title, 0).u32();
    kit::call(game::ScreenListAdd, d, kit::call(game::NewMenuLabel, title, 0x80F50000, 128).u32());
    rec().clear();
    accessory_ = P::acc_pulled;
    frame(s);
    EXPECT_EQ(kit::r32(s + game::mem::pak_screen::dialogs + 4), 0u) << "every dialog is closed";
    EXPECT_EQ(count("EntryAction"), 0u);
    EXPECT_EQ(count("FlushControllerInput"), 1u);
    EXPECT_EQ(state(s), P::st_status) << "restarted: the Pak is opened again";
    EXPECT_TRUE(page_notes(s).empty());
    // Pushed back in: the Pak opens again and counts as a changed Pak.
    kit::w8(s + game::mem::pak_screen::state, P::st_idle);
    // The remembered accessory is still the pulled one from the frame before, so this reading
    // makes the pulled to pushed-in change. The open answers 0, yet the status becomes
    // pak_changed, and the next frame hands that to slot 33.
    accessory_ = P::acc_pushed_in;
    rec().clear();
    frame(s);
    EXPECT_EQ(state(s), P::st_status);
    EXPECT_EQ(kit::r8(s + game::mem::pak_screen::status), P::pak_changed);
    EXPECT_EQ(count("OpenControllerPak"), 1u);
    frame(s);
    EXPECT_EQ(count("screen slot 33"), 1u);
    destroy(s);
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(PakScreen, PresenceChangesTable) {
    struct Case {
        uint8_t old_status, new_status;
        uint8_t state_after;
    };
    // From idle: no change, present again, or other moves do nothing; a pull restarts.
    const Case cases[] = {{1, 1, P::st_idle}, {2, 1, P::st_idle}, {3, 2, P::st_status},
                          {1, 3, P::st_idle}, {2, 3, P::st_status}, {2, 2, P::st_idle}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.old_status) << "->" << int(c.new_status));
        const uint32_t s = make_screen();
        settle(s);
        // The frame compares the new reading with this stored byte, so writing it sets up any old
        // status without playing the moves that lead there.
        kit::w8(s + game::mem::pak_screen::accessory, c.old_status);
        accessory_ = c.new_status;
        open_codes_ = {4};  // a push-in whose open fails keeps the open's status
        frame(s);
        EXPECT_EQ(state(s), c.state_after);
        // From 2 to 3 the Pak is opened within the same frame. Its 4 must stay in the status,
        // where a successful open would have left pak_changed.
        if (c.old_status == 2 && c.new_status == 3) {
            EXPECT_EQ(kit::r8(s + game::mem::pak_screen::status), 4u);
        }
        // A case that opens nothing leaves its 4 in the queue, and the next case's screen would
        // take it as the answer to its first open.
        open_codes_.clear();
        destroy(s);
    }
}

TEST_F(PakScreen, AMissingControllerWaitsInStateEightThenRestarts) {
    const uint32_t s = make_screen();
    settle(s);
    // From here GetControllerPakStatus answers 0 and leaves the accessory byte unwritten, so the
    // screen has to go by the return value.
    connected_ = false;
    frame(s);
    EXPECT_EQ(state(s), P::st_no_controller);
    frame(s, 3);
    EXPECT_EQ(state(s), P::st_no_controller);
    connected_ = true;
    frame(s);
    EXPECT_EQ(state(s), P::st_status);
    settle(s);
    EXPECT_EQ(state(s), P::st_idle);
    destroy(s);
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(PakScreen, TheWorkingStatesCountDownTwiceThenCallTheirSlots) {
    const uint32_t s = make_screen();
    settle(s);
    kit::w8(s + game::mem::pak_screen::writing_note, 9);
    kit::w8(s + game::mem::pak_screen::state, P::st_work);
    // The first frame opens the window and moves to st_work_first. Each countdown then passes 20
    // quiet frames and calls its slot on the 21st, which makes 1 + 21 + 21 = 43 frames in all.
    frame(s);
    EXPECT_EQ(state(s), P::st_work_first);
    EXPECT_NE(kit::r32(s + game::mem::pak_screen::message), 0u) << "the working window";
    frame(s, 20);
    EXPECT_EQ(count("screen slot 31"), 0u);
    frame(s);
    const auto first = rec().calls_of("screen slot 31");
    ASSERT_EQ(first.size(), 1u);
    // The 9 planted in writing_note comes back as the slot's second argument, after the screen
    // itself.
    EXPECT_EQ(first[0].args[1], 9u);
    EXPECT_EQ(state(s), P::st_work_second);
    frame(s, 20);
    EXPECT_EQ(count("screen slot 32"), 0u);
    frame(s);
    EXPECT_EQ(count("screen slot 32"), 1u);
    // The working window stays through the first slot's call and is gone by the end of the frame
    // that calls the second.
    EXPECT_EQ(kit::r32(s + game::mem::pak_screen::message), 0u);
    destroy(s);
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(PakScreen, ButtonsReachTheScreenOnlyWhenIdleAndNotSliding) {
    notes_[1] = Note{};
    notes_[2] = Note{};
    const uint32_t s = make_screen();
    settle(s);
    const uint32_t event = kit::alloc(52, 8);
    kit::w32(event + 0x08, button::b);
    kit::w32(event + 0x0C, button::b);
    kit::w8(s + game::mem::pak_screen::state, P::st_done);
    kit::call(game::func_8007D508, s, event);
    EXPECT_EQ(state(s), P::st_done) << "B outside state 4 is ignored";
    kit::w8(s + game::mem::pak_screen::state, P::st_idle);
    kit::w32(game::mem::repeat_held, 0);
    kit::call(game::func_8007D508, s, event);
    // The press just sets st_leave; the following frame clears current_screen and moves to
    // st_done.
    EXPECT_EQ(state(s), P::st_leave);
    frame(s);
    EXPECT_EQ(state(s), P::st_done);
    EXPECT_EQ(kit::r32(game::mem::current_screen), 0u);
    destroy(s);
    EXPECT_EQ(leaked(), 0u);
}

// The three colours the screen is given live at +0x2A5, +0x2A9 and +0x2AD of its record as the
// console lays it out: the first tints the option list, the other two are its highlight pulse.
TEST_F(PakScreen, ColoursLieAtTheirPlacesAndTheOptionListPulsesBetweenTheLastTwo) {
    const uint32_t s = make_screen();  // colours 100..111
    // The three four-byte colours lie end to end from the odd offset 0x2A5, so they are checked
    // byte by byte: 100 to 103, 104 to 107 and 108 to 111.
    for (uint32_t k = 0; k < 12; k++) EXPECT_EQ(uint32_t{kit::r8(s + 0x2A5 + k)}, 100 + k) << "colour byte " << k;
    // Fresh values in the last two colours, 200 to 207, show that the pulse is taken from the
    // record when the list is built, not from what the screen was first given.
    for (uint32_t k = 0; k < 8; k++) kit::w8(s + 0x2A9 + k, static_cast<uint8_t>(200 + k));
    rec().at(0x800B22E4, "ListSetHighlightPulse", 10);
    kit::call(game::func_8007E658, s);
    const uint32_t list = kit::r32(s + game::mem::pak_screen::options);
    ASSERT_NE(list, 0u);
    ASSERT_EQ(count("ListSetHighlightPulse"), 1u);
    // Both colours arrive split into single bytes, the one at 0x2A9 first, between the list
    // pointer and a closing 15, which is why the double records ten arguments.
    EXPECT_EQ(rec().calls_of("ListSetHighlightPulse")[0].args,
              (std::vector<uint32_t>{list, 200, 201, 202, 203, 204, 205, 206, 207, 15}));
    destroy(s);
}

}  // namespace
}  // namespace paktest
