// The save and load screens' Pak work end to end: the real card wrappers and card library on
// the page store in a scratch folder, the freshly formatted card the store makes, and doubles only for the widgets the
// screen would show (its pages and dialogs) and for the running game's save and load.
#include <gtest/gtest.h>

#include "game/pfs/pfs_fixture.h"
#include "heap/heap.h"
#include "pak_screens/hooks.h"
#include "pak_screens/pak_screens.h"
#include "save/save.h"
#include "memory/memory.h"

namespace {

using namespace pfstest;
namespace P = game::pak_screens;

constexpr uint32_t kSlots = 0x80F70000;  // doubles of the screen's slots 25..33: + 0x10 * slot
uint32_t g_saved_s0 = 0;

class PakEndToEnd : public PfsTest {
protected:
    void SetUp() override {
        PfsTest::SetUp();
        ASSERT_EQ(game(game::OpenControllerPak, 0u), 0u);
        kit::call(game::HeapInit, 0x80200000u, 0x100000u);
        kit::call(game::BuildCrcTable);
        rec_ = std::make_unique<kit::Recorder>();
        vtable_ = kit::alloc(8 * 40, 8);
        for (uint32_t s = 25; s <= 33; s++) {
            rec_->at(kSlots + 0x10 * s, "slot " + std::to_string(s), 2);
            kit::w32(vtable_ + 8 * s + 4, kSlots + 0x10 * s);
        }
        rec_->at(0x8007E504, "AddPage", 3);
        for (auto [a, n] : std::initializer_list<std::pair<uint32_t, const char*>>{
                 {0x8007EF34, "NoFreeNote"}, {0x8007EFF8, "NoSpace"}, {0x8007E320, "DamagedNote"}})
            rec_->at(a, n, 2);
        rec_->at(0x8001A20C, "LoadGame", 2);
        rec_->at(0x80092C4C, "FlushControllerInput", 1);
        kit::write_string(game::mem::extension_format, "%c");
        kit::write_string(game::mem::game_name, "MORVA");
        kit::plant_printf_tables();
        g_saved_s0 = 0;
        game::hooks::set(game::hooks::pak_screens::morva_game_saved, [](uint8_t*, recomp_context* ctx) { g_saved_s0 = static_cast<uint32_t>(ctx->gpr[16]); });
    }
    void TearDown() override {
        game::hooks::reset();
        rec_.reset();
        PfsTest::TearDown();
    }
    // A save screen's record as its constructor leaves it, holding a sealed save.
    uint32_t screen() {
        const uint32_t s = kit::alloc(game::mem::pak_save_screen::size, 8);
        kit::w32(s + 0x78, vtable_);
        const uint32_t block = kit::alloc(P::note_block_size, 8);
        for (uint32_t k = 0; k < P::note_block_size; k += 4) kit::w32(block + k, k * 2654435761u);
        kit::call(game::SealBufferCrc, block, P::note_block_size);
        kit::w32(s + game::mem::pak_save_screen::save_block, block);
        kit::w32(s + game::mem::pak_save_screen::last_written, 0xFFFFFFFFu);
        return s;
    }
    // Another game's note of `pages` pages.
    int32_t other_note(uint32_t pages) {
        int32_t file = -1;
        const std::string name{static_cast<char>(26 + others_++)};  // a capital, as the card's code
        EXPECT_EQ(allocate(0x3031, 0x41424344, name, static_cast<int32_t>(pages * 256), &file), 0u);
        return file;
    }
    size_t count(const std::string& n) const { return rec_->calls_of(n).size(); }

    std::unique_ptr<kit::Recorder> rec_;
    uint32_t vtable_ = 0;
    int others_ = 0;
};

TEST_F(PakEndToEnd, ANewSaveNeedsTwentyEightFreePages) {
    const uint32_t s = screen();
    const int32_t big = other_note(96);  // 27 pages left of 123
    game(game::func_8007EB2C, s);
    EXPECT_EQ(count("NoSpace"), 1u);
    EXPECT_EQ(kit::r8(s + game::mem::pak_screen::state), 0u);
    ASSERT_EQ(game(game::PakDeleteFile, 0u, static_cast<uint32_t>(big)), 0u);
    other_note(95);  // 28 left
    game(game::func_8007EB2C, s);
    EXPECT_EQ(count("NoSpace"), 1u);
    EXPECT_EQ(kit::r8(s + game::mem::pak_screen::state), P::st_work);
    EXPECT_EQ(kit::r8(s + game::mem::pak_screen::status), 0u);
}

TEST_F(PakEndToEnd, WrittenNotesAreScannedAndLoaded) {
    const uint32_t s = screen();
    other_note(4);
    uint32_t notes[2];
    for (uint32_t& n : notes) {
        game(game::func_8007EB2C, s);
        ASSERT_EQ(kit::r8(s + game::mem::pak_screen::state), P::st_work);
        n = kit::r8(s + game::mem::pak_screen::writing_note);
        game(game::func_8007EE34, s, n);
        EXPECT_EQ(kit::r8(s + game::mem::pak_screen::status), 0u);
        EXPECT_EQ(g_saved_s0, s);
        EXPECT_EQ(kit::r32(s + game::mem::pak_save_screen::last_written), n);
    }
    EXPECT_NE(notes[0], notes[1]);
    // The directory holds the game's notes with extensions A and B.
    const uint32_t record = kit::alloc(32);
    std::string extensions;
    for (uint32_t n : notes) {
        ASSERT_EQ(game(game::PakGetFileState, record, 0u, n), 0u);
        EXPECT_EQ(kit::r16(record + 2), P::company_q4);
        EXPECT_EQ(kit::r32(record + 4), P::game_nqke);
        extensions += static_cast<char>(kit::r8(record + 0x19));
    }
    EXPECT_EQ(extensions, "AB");
    // The scan: every note number, the game's two read back intact.
    kit::w8(s + game::mem::pak_screen::state, P::st_scan);
    kit::w8(s + game::mem::pak_screen::scan_counter, 0);
    for (int i = 0; i < 17; i++) game(game::func_8007D9A4, s);
    EXPECT_EQ(kit::r8(s + game::mem::pak_screen::state), P::st_idle);
    EXPECT_EQ(kit::r8(s + game::mem::pak_screen::saves_found), 2u);
    EXPECT_EQ(count("DamagedNote"), 0u);
    const auto pages = rec_->calls_of("AddPage");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].args[2], std::min(notes[0], notes[1]));
    const uint32_t block = kit::r32(s + game::mem::pak_screen::slots + game::mem::pak_screen::slot_size * notes[1]);
    EXPECT_EQ(kit::read_bytes(block, P::note_block_size - 4),
              kit::read_bytes(kit::r32(s + game::mem::pak_save_screen::save_block), P::note_block_size - 4));
    // Loading the second note: the Pak opens, the edition's check passes, the block loads.
    game(game::func_8007F220, s, notes[1]);
    const auto loads = rec_->calls_of("LoadGame");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].args[0], block);
    EXPECT_EQ(kit::r8(s + game::mem::pak_screen::state), P::st_finish);
}

TEST_F(PakEndToEnd, SixteenUsedNotesLeaveNoFreeNote) {
    for (int i = 0; i < 16; i++) other_note(1);
    const uint32_t s = screen();
    game(game::func_8007EB2C, s);
    EXPECT_EQ(count("NoFreeNote"), 1u);
    EXPECT_EQ(count("NoSpace"), 0u);
}

}  // namespace
