// The Controller Pak manager and the start-up Controller Pak check on the real window kit and
// builders, with the Pak wrappers scripted: opening and closing and the result words, the note
// rows, the status dialogs, the Pak watch, and the check's Start test, note scan, free pages,
// dialogs, end and the no-controller picture.
#include <gtest/gtest.h>

#include "frame/frame.h"
#include "os/os.h"
#include "pak_manager_fixture.h"
#include "memory/memory.h"

namespace paktest {
namespace {

TEST_F(PakManager, OpeningAndClosingPublishTheResults) {
    struct Case {
        uint32_t on_close, now, flag;
    };
    for (const Case c : {Case{3, 2, 0}, Case{1, 0, 1}}) {
        SCOPED_TRACE(c.on_close);
        const uint32_t handler = kit::r32(game::mem::close_handler);
        const uint32_t m = open(c.on_close, c.now, c.flag);
        ASSERT_NE(m, 0u);
        EXPECT_EQ(kit::call(game::func_8007F750).u32(), c.now);
        EXPECT_EQ(kit::r32(m + 0x88), c.flag);
        EXPECT_EQ(kit::r32(game::mem::close_handler), 0x80081188u);
        EXPECT_EQ(open(c.on_close, c.now, c.flag), m);  // a second open makes no second manager
        EXPECT_EQ(windows().size(), 1u);
        // Before the list exists, up and down do nothing and A gives nothing.
        EXPECT_EQ(kit::call(game::func_8007F954, m).u32(), 0u);
        EXPECT_EQ(kit::call(game::func_8007F990, m).u32(), 0u);
        EXPECT_EQ(kit::call(game::func_8007F91C, m).u32(), 0u);
        kit::call(game::func_80081108, 0, 0);  // quit
        EXPECT_EQ(kit::r32(kQuit), 1u);
        EXPECT_EQ(kit::r32(kOpenManager), 0u);
        EXPECT_EQ(kit::call(game::func_8007F750).u32(), c.on_close);
        EXPECT_EQ(kit::r32(game::mem::close_handler), handler);
        EXPECT_TRUE(windows().empty());
        drain();
    }
}

TEST_F(PakManager, ReadsSixteenRowsAndPrintsTheFreePages) {
    for (uint32_t n = 0; n < 16; n++) notes_[n] = Note{};
    notes_[4].state_codes = {5, 5};  // unreadable twice: an empty row
    free_pages_ = 42;
    const uint32_t m = read_manager();
    EXPECT_EQ(mstate(m), 4);
    const auto r = rows(m);
    ASSERT_EQ(r.size(), 16u);
    for (uint32_t n = 0; n < 16; n++) {
        EXPECT_EQ(kit::r16(r[n] + game::mem::widget::half_5e), n);
        EXPECT_EQ(row_text(r[n], 0), std::to_string(n + 1));
        EXPECT_EQ(kit::r32(r[n] + game::mem::widget::first_button_callback + 16), n == 4 ? 0u : 0x800810B8u);
    }
    EXPECT_EQ(row_text(r[4], 1), "T409");
    EXPECT_EQ(row_text(r[0], 3), "28");  // 7168 bytes in pages of 256
    EXPECT_EQ(kit::read_string(kit::call(game::WidgetGetText, kit::r32(m + 0x7C)).u32()), "42");
    // The rows are read again after a delete.
    notes_[2].state_codes = {};
    kit::call(game::func_8007FCD4, m, r[2]);
    EXPECT_EQ(mstate(m), 2);
    update(m, 24);
    EXPECT_EQ(rows(m).size(), 16u);
    EXPECT_EQ(row_text(rows(m)[2], 1), "T409");
}

TEST_F(PakManager, StatusesOpenTheirDialogs) {
    struct Case {
        uint32_t status;
        bool ready;
        std::string title;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {1, true, "T405", {"T402"}},         {2, true, "T395", {"T396"}},
        {3, true, "T397", {"T399", "T402"}}, {10, false, "T398", {"T399", "T402"}},
        {4, true, "T401", {"T402", "T404"}}, {9, true, "T401", {"T402", "T404"}},
        {12, true, "T401", {"T402", "T404"}}, {200, true, "T401", {"T402", "T404"}},
        {11, true, "T483", {"T402"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        open_codes_ = {c.status};
        ready_ = c.ready;
        const uint32_t m = open(3, 2, 0);
        update(m, 2);
        ASSERT_NE(mlast(m), 0u);
        const Shown s = shown(mlast(m));
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.texts, c.entries);
        kit::call(game::func_80081108, 0, 0);
        drain();
    }
}

TEST_F(PakManager, WatchFollowsThePakAndTheController) {
    for (uint32_t n = 0; n < 16; n++) notes_[n] = Note{};
    const uint32_t m = read_manager();
    // Pulled with a dialog open: the dialogs close, state 0.
    kit::call(game::func_800801DC, m);
    ASSERT_NE(mlast(m), 0u);
    accessory_ = P::acc_pulled;
    kit::call(game::func_80080F24, m);
    EXPECT_EQ(mlast(m), 0u);
    EXPECT_EQ(mstate(m), 0);
    // Put back: a successful reopen counts as status 2.
    accessory_ = P::acc_pushed_in;
    kit::call(game::func_80080F24, m);
    EXPECT_EQ(mstate(m), 1);
    EXPECT_EQ(kit::r8(m + 0x85), 2);
    // The controller gone: state 5, then back with no dialog: state 0.
    connected_ = false;
    kit::call(game::func_80080F24, m);
    EXPECT_EQ(mstate(m), 5);
    connected_ = true;
    kit::call(game::func_80080F24, m);
    EXPECT_EQ(mstate(m), 0);
    kit::call(game::func_80081108, 0, 0);
    drain();
}

TEST_F(PakManager, WatchWaitsForAClosingDialogAndTheControllerComesBack) {
    for (uint32_t n = 0; n < 16; n++) notes_[n] = Note{};
    const uint32_t m = read_manager();
    // The last dialog closing (state byte 5): the watch waits for the next frame.
    kit::call(game::func_800801DC, m);
    const uint32_t d = mlast(m);
    kit::w8(d + 0x70, 5);
    accessory_ = P::acc_pulled;
    kit::call(game::func_80080038, m);
    EXPECT_EQ(mlast(m), d);
    kit::w8(d + 0x70, 3);
    kit::call(game::func_80080038, m);
    EXPECT_EQ(mlast(m), 0u);
    EXPECT_EQ(mstate(m), 0);
    // The controller back while the last dialog is the changed-Pak one (tag 2) and the Pak
    // opens: state 4, the dialog kept.
    kit::w8(m + 0x85, 2);
    kit::call(game::func_8008011C, m);
    ASSERT_NE(mlast(m), 0u);
    EXPECT_EQ(kit::r16(mlast(m) + game::mem::widget::half_5e), 2u);
    kit::w8(m + 0x84, 5);
    kit::call(game::func_8007FFC4, m);
    EXPECT_EQ(mstate(m), 4);
    EXPECT_NE(mlast(m), 0u);
    kit::call(game::func_80081108, 0, 0);
    drain();
}

TEST_F(PakManager, PauseWindowBClearsItsRepairAndStillCloses) {
    for (uint32_t n = 0; n < 16; n++) notes_[n] = Note{};
    const uint32_t m = read_manager();
    kit::call(game::func_8008056C, m, 7);
    const uint32_t pause = mlast(m);
    ASSERT_NE(pause, 0u);
    EXPECT_EQ(kit::r16(pause + game::mem::widget::half_5e), 7u);
    EXPECT_EQ(kit::r32(pause + game::mem::widget::first_button_callback + 16), 0x80081160u);
    EXPECT_EQ(kit::r32(pause + game::mem::widget::first_button_callback + 20), 0x80082B80u);
    kit::call(game::func_80082B80, 0, pause);
    EXPECT_EQ(kit::r32(pause + game::mem::widget::first_button_callback + 16), 0u);
    for (int i = 0; i < 80 && mlast(m) != 0; i++) update(m);
    EXPECT_EQ(mlast(m), 0u);
    EXPECT_EQ(count("PakCheck"), 0u);  // no repair ran
    kit::call(game::func_80081108, 0, 0);
    drain();
}

class StartupCheck : public PakManager {
protected:
    void SetUp() override {
        PakManager::SetUp();
        const uint32_t table = kit::alloc(4 * 20, 8);
        for (uint32_t k = 0; k < 20; k++) kit::w32(table + 4 * k, kit::alloc_string("C" + std::to_string(k)));
        kit::w32(kCheckTexts, table);
        for (uint32_t a : {0x80082DA0u, 0x80083008u, 0x80083030u}) rec().at(a, "dialog " + std::to_string(a), 1);
        rec().at(0x800835C4, "FreeTextTable", 1);
        kit::w32(kCheckResult, 3);
        rec().clear();
    }
    static void run(GameFunction handler) { kit::call(handler, 0x1000); }
};

TEST_F(StartupCheck, StartOpensTheManagerBeforeAnyPakCall) {
    for (auto ev : {std::pair<uint16_t, uint16_t>{0x1000, 0}, {0, 0x1000}}) {
        events_ = {{0, 0}, ev};
        kit::w32(kCheckState, 1);
        run(game::func_80082410);
        EXPECT_EQ(kit::r32(kCheckState), 5u);
        EXPECT_EQ(kit::r32(kCheckResult), 2u);
        EXPECT_NE(kit::r32(kOpenManager), 0u);
        EXPECT_EQ(count("OpenControllerPak"), 0u);
        kit::call(game::func_80081108, 0, 0);
        drain();
        kit::w32(kCheckResult, 3);
    }
    events_ = {{0x20, 0}};
    kit::w32(kCheckState, 1);
    run(game::func_80082410);
    EXPECT_EQ(kit::r32(kCheckState), 2u);
    EXPECT_EQ(kit::r32(kOpenManager), 0u);
}

TEST_F(StartupCheck, NoteScanAndFreePages) {
    notes_[3] = Note{};
    for (uint32_t n = 0; n < 3; n++) notes_[n] = Note{0x1111, 0x22222222};
    run(game::func_800825C4);
    EXPECT_EQ(count("PakGetFileState"), 4u);
    EXPECT_EQ(count("PakGetFreePages"), 0u);
    EXPECT_EQ(kit::r32(kCheckResult), 0u);
    EXPECT_EQ(count("FreeTextTable"), 1u);
    EXPECT_EQ(kit::r32(kCheckTexts), 0u);
}

TEST_F(StartupCheck, FreePagesDecideTheEnd) {
    // Without a note of this game and with empty slots: state 3, then the free pages.
    run(game::func_800825C4);
    EXPECT_EQ(kit::r32(kCheckState), 3u);
    free_pages_ = 27;
    run(game::func_80082534);
    EXPECT_EQ(count("dialog " + std::to_string(0x80083030u)), 1u);
    EXPECT_EQ(kit::r32(kCheckResult), 3u);
    free_pages_ = 28;
    run(game::func_80082534);
    EXPECT_EQ(kit::r32(kCheckResult), 0u);
}

TEST_F(StartupCheck, ForeignNotesAndHighStatuses) {
    for (uint32_t n = 0; n < 16; n++) notes_[n] = Note{0x1111, 0x22222222};
    run(game::func_800825C4);
    EXPECT_EQ(count("dialog " + std::to_string(0x80083008u)), 1u);
    for (uint32_t s : {14u, 200u}) {
        kit::call(game::func_80082A68, s);
        EXPECT_EQ(kit::r32(kCheckState), 2u);
    }
    EXPECT_EQ(count("dialog " + std::to_string(0x80082DA0u)), 2u);
}

TEST_F(StartupCheck, NoControllerShowsThePictureCentred) {
    connected_ = false;
    EXPECT_EQ(kit::call(game::func_8008335C).u32(), 0u);
    ASSERT_EQ(windows().size(), 1u);
    const uint32_t w = windows()[0];
    const uint32_t width = kit::call(game::WidgetGetWidth, w).u32(), height = kit::call(game::WidgetGetHeight, w).u32();
    EXPECT_EQ(static_cast<int16_t>(kit::r16(w + game::mem::widget::x)), static_cast<int16_t>(160 - width / 2));
    EXPECT_EQ(static_cast<int16_t>(kit::r16(w + game::mem::widget::y)), static_cast<int16_t>(120 - height / 2));
    connected_ = true;
    EXPECT_EQ(kit::call(game::func_8008335C).u32(), 1u);
}

// The boot path through the game's own frame: mode 5 runs the controller test, mode 3 the check
// (its state table planted with the check's handlers, state 0 beginning it), mode 2 the menu
// frame pass while the manager is open.
class BootPath : public StartupCheck {
protected:
    void SetUp() override {
        StartupCheck::SetUp();
        const uint32_t states[7] = {0x80082394, 0x80082410, 0x800824D0, 0x80082534, 0x800825C4, 0x800826E8, 0};
        for (uint32_t k = 0; k < 7; k++) kit::w32(0x800D4240 + 4 * k, states[k]);
        table_ = kit::r32(kCheckTexts);
        kit::w32(kCheckTexts, 0);
        kit::w32(kCheckState, 0);
        rec().at(0x80083450, "LoadTextTable", 2, [this](uint8_t*, recomp_context*) { return table_; });
        rec().at(0x800CBF24, "LoadQueueRun", 2);
        rec().at(0x80006224, "FillRect", 5, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        rec().at(0x80005C24, "FillScreen", 9, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 16; });
        rec().at(0x8004FEB0, "DrawWindowLayer", 1, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 32; });
        kit::w32(game::mem::tv_type, 1);
        kit::w8(game::mem::logic_enabled, 1);
        kit::w32(game::mem::app_mode, 5);
        rec().clear();
    }
    static uint32_t mode() { return kit::r32(game::mem::app_mode); }
    static void step() { kit::call(game::RunFrameLogic, 0x80400000); }
    uint32_t table_ = 0;
};

TEST_F(BootPath, ModesFiveThreeZero) {
    notes_[0] = Note{};
    std::vector<uint32_t> modes;
    for (int i = 0; i < 8 && (modes.empty() || modes.back() != 0); i++) {
        step();
        modes.push_back(mode());
    }
    EXPECT_EQ(modes, (std::vector<uint32_t>{3, 3, 3, 3, 0}));
    EXPECT_EQ(count("FreeTextTable"), 1u);
    EXPECT_EQ(kit::r32(kCheckTexts), 0u);
}

TEST_F(BootPath, StartHeldVisitsTheManager) {
    notes_[0] = Note{};
    step();  // mode 5 -> 3
    step();  // the check begins
    events_ = {{0, 0x1000}};
    step();  // Start: the manager
    EXPECT_EQ(mode(), 2u);
    ASSERT_NE(kit::r32(kOpenManager), 0u);
    step();
    EXPECT_EQ(mode(), 2u);
    // The player leaves the manager without quitting: the check opens the Pak again.
    kit::call(game::func_80081108, 0, 0);
    kit::w32(kQuit, 0);
    step();
    EXPECT_EQ(mode(), 3u);
    for (int i = 0; i < 4 && mode() != 0; i++) step();
    EXPECT_EQ(mode(), 0u);
    drain();
}

TEST_F(BootPath, NoControllerStaysInModeFour) {
    connected_ = false;
    rec().at(0x8001D840, "UpdateSky", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0); });
    step();
    EXPECT_EQ(mode(), 4u);
    ASSERT_EQ(windows().size(), 1u);
    step();
    step();
    EXPECT_EQ(mode(), 4u);
    EXPECT_EQ(windows().size(), 1u);
}

}  // namespace
}  // namespace paktest
