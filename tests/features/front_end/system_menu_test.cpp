// The edition's system-menu entries: added through doubles of the game's allocation, TextBox
// and list routines, the long menu lifted, and the choice hook's answers.
#include <fstream>

#include "features/front_end/front_end_fixture.h"

namespace fetest {
namespace {

// Drives the system-menu hooks against a small menu laid out in emulated memory. The word at
// kMenuWord points to the list, the list's +0x40 to its data, and the data holds a 16-bit entry
// count at +0x20 and a pointer to the entry array at +0x18. SetUp plants these links and the
// registers the hooks read, then registers doubles that allocate, fill and append widgets. Tests
// either build the menu or go straight to the choice hook, then check the list, the front end's
// state, notices and sounds.
constexpr uint32_t kMenuWord = 0x80420000, kMenuList = 0x80420100, kListData = 0x80420200, kEntries = 0x80420300;
constexpr uint32_t kSecond = 0x80420400, kS0 = 0x80420500;

class SystemMenuTest : public FrontEndTest {
protected:
    // Read by the "new" double at each call, so a test can switch between failing and working
    // allocations halfway through.
    bool alloc_fails = false;
    void SetUp() override {
        FrontEndTest::SetUp();
        kit::w32(kMenuWord, kMenuList);
        kit::w32(kMenuList + 0x40, kListData);
        kit::w32(kListData + 0x18, kEntries);
        recomp::set_gpr32(ctx(), reg::s1, kMenuWord);
        recomp::set_gpr32(ctx(), reg::s2, kSecond);
        recomp::set_gpr32(ctx(), reg::s0, kS0);
        kit::w32(kS0 + 0x10, 0x12345678);
        rec->at(0x8008EEDC, "new", 1, [this](uint8_t*, recomp_context*) { return alloc_fails ? 0u : game_alloc(124); });
        rec->at(0x800AE040, "TextBoxInit", 3, [this](uint8_t*, recomp_context* c) {
            // The widget's text data points at its own copy of the caption, as the game's does.
            const uint32_t w = kit::arg_u32(c, 0), data = game_alloc(16), buffer = game_alloc(32);
            kit::w32(w + 0x40, data);
            kit::w32(data, buffer);
            // Copies a fixed 32 bytes, the whole buffer, so a shorter caption brings its
            // terminating zero with it.
            for (uint32_t i = 0; i < 32; i++) kit::w8(buffer + i, kit::r8(kit::arg_u32(c, 1) + i));
            return 0u;
        });
        rec->at(0x800B0324, "ListAppend", 2, [](uint8_t*, recomp_context* c) {
            // The count in the list data is both the next free index and the number to raise: with
            // 3 entries the widget goes to kEntries + 12 and the count becomes 4.
            const uint32_t n = kit::r16(kListData + 0x20);
            kit::w32(kEntries + 4 * n, kit::arg_u32(c, 1));
            kit::w16(kListData + 0x20, static_cast<uint16_t>(n + 1));
            return 0u;
        });
    }
    // Runs the two set-up hooks in order, settings first; the second hook can also run alone and
    // then adds the settings entries itself.
    void build_menu() {
        game::morva_menu_add_settings(rdram(), ctx());
        game::morva_menu_add_entries(rdram(), ctx());
    }
    std::string cstr(uint32_t at) const {
        std::string s;
        for (uint32_t i = 0; i < 32 && kit::r8(at + i); i++) s += static_cast<char>(kit::r8(at + i));
        return s;
    }
    // Follows the index to the widget's pointer, four bytes per entry, and reads the 16-bit id at
    // the widget's +0x5E.
    uint16_t id_of(int index) const { return kit::r16(kit::r32(kEntries + 4 * index) + 0x5E); }
    uint32_t choose(uint16_t id) {
        // The hook takes the chosen entry's id from register 3, not from an argument register.
        recomp::set_gpr32(ctx(), 3, id);
        return game::morva_menu_choose(rdram(), ctx());
    }
};

TEST_F(SystemMenuTest, EntriesAddedOncePerSetUpInOrder) {
    kit::w16(kListData + 0x20, 3);  // the game's own entries
    for (int build = 0; build < 2; build++) {
        // Each build starts from a list holding three entries again; without this the second build
        // would append after the seven of the first.
        kit::w16(kListData + 0x20, 3);
        build_menu();
        ASSERT_EQ(kit::r16(kListData + 0x20), 7u) << build;
        EXPECT_EQ(id_of(3), 31250);
        EXPECT_EQ(id_of(4), 31249);
        EXPECT_EQ(id_of(5), 31254);
        EXPECT_EQ(id_of(6), 31252);
        EXPECT_EQ(fe::quit_entry().list, kMenuList);
        // The index counts from zero over the whole list: three existing entries and four added
        // ones put the last at 6.
        EXPECT_EQ(fe::quit_entry().index, 6);
    }
    EXPECT_EQ(cstr(0x80F81120), "Display");
    EXPECT_EQ(cstr(0x80F81100), "Velmaran");
    EXPECT_EQ(cstr(0x80F811E0), "Achievements");
    EXPECT_EQ(cstr(0x80F81180), "Quit to Title");
    const auto inits = rec->calls_of("TextBoxInit");
    // Two builds of four entries each.
    ASSERT_EQ(inits.size(), 8u);
    EXPECT_EQ(inits[0].args[1], 0x80F81120u);
    EXPECT_EQ(inits[0].args[2], 400u);
    // A set-up whose first hook was not reached still gets the settings entries, once.
    kit::w16(kListData + 0x20, 0);
    game::morva_menu_add_entries(rdram(), ctx());
    EXPECT_EQ(kit::r16(kListData + 0x20), 4u);
    EXPECT_EQ(id_of(0), 31250);
}

TEST_F(SystemMenuTest, UnusableListOrAllocationAddsNothing) {
    alloc_fails = true;
    build_menu();
    EXPECT_EQ(kit::r16(kListData + 0x20), 0u);
    // No quit widget exists, so its index stays at -1.
    EXPECT_EQ(fe::quit_entry().index, -1);
    alloc_fails = false;
    // An address that is not a multiple of four is refused as a list before anything is allocated,
    // which is why the "new" count stays at the four calls of the failed build.
    kit::w32(kMenuWord, 0x80420002);
    build_menu();
    EXPECT_TRUE(rec->calls_of("new").size() == 4u);  // only the failed allocations
    EXPECT_EQ(fe::quit_entry().list, 0u);
}

TEST_F(SystemMenuTest, LongListLiftedByEight) {
    // Lifting starts at ten entries and is a fixed step, not one per entry: 10 and 14 both turn
    // 100 into 92 and 60 into 52.
    for (const auto& [count, lift] : std::vector<std::pair<uint16_t, uint16_t>>{{9, 0}, {10, 8}, {14, 8}}) {
        kit::w16(kListData + 0x20, count);
        kit::w16(kMenuList + 0x62, 100);
        kit::w16(kSecond + 0x62, 60);
        game::morva_menu_fit_long_list(rdram(), ctx());
        EXPECT_EQ(kit::r16(kMenuList + 0x62), 100 - lift) << count;
        EXPECT_EQ(kit::r16(kSecond + 0x62), 60 - lift) << count;
    }
}

TEST_F(SystemMenuTest, SettingsEntriesOpenTheirPage) {
    for (const auto& [id, page] : std::vector<std::pair<uint16_t, int>>{{31250, 1}, {31249, 0}, {31254, 3}}) {
        // Closes the settings left open by the previous round; while they are open the hook
        // answers 0 and no page would be set.
        fe::ingame_settings() = {};
        g_script.blocked.clear();
        EXPECT_EQ(choose(id), 1u) << id;
        const auto& s = fe::ingame_settings();
        EXPECT_EQ(s.open, 1) << id;
        EXPECT_EQ(s.page, page) << id;
        EXPECT_EQ(s.previous, -1);
        EXPECT_EQ(s.menu_s2, kSecond);
        EXPECT_EQ(s.menu_s0, kS0);
        EXPECT_EQ(s.menu_word, 0x12345678u);
        EXPECT_EQ(g_script.blocked, std::vector<bool>{true});
        // Open already: the game answers every entry.
        EXPECT_EQ(choose(31250), 0u);
    }
    fe::ingame_settings() = {};
    // An id the edition does not handle: the answer 0 leaves it to the game.
    EXPECT_EQ(choose(162), 0u);
    EXPECT_EQ(fe::ingame_settings().open, 0);
}

TEST_F(SystemMenuTest, QuitToTitleAsksThenLeaves) {
    build_menu();
    const uint32_t quit_widget = kit::r32(kEntries + 4 * fe::quit_entry().index);
    EXPECT_EQ(choose(31252), 1u);
    // Reads through the widget to its own caption buffer, since the question has to replace the
    // text that TextBoxInit copied there.
    EXPECT_EQ(cstr(kit::r32(kit::r32(quit_widget + 0x40))), "Really Quit?");
    EXPECT_EQ(notice(), "Unsaved progress will be lost");
    EXPECT_TRUE(fe::quit_confirmation_pending());
    EXPECT_FALSE(fe::return_to_title_requested());
    // Planted so that the clearing on the confirmed choice can be seen.
    kit::w16(kSecond + 0x5E, 31252);
    // The answers differ: 1 for the question, 2 for the confirmed quit.
    EXPECT_EQ(choose(31252), 2u);
    EXPECT_EQ(sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{1857, 60}, {1856, 60}}));
    EXPECT_EQ(kit::r16(kSecond + 0x5E), 0u);
    EXPECT_TRUE(fe::return_to_title_requested());
    // A menu built anew forgets the pending question.
    EXPECT_EQ(choose(31252), 1u);
    build_menu();
    EXPECT_FALSE(fe::quit_confirmation_pending());
}

TEST_F(SystemMenuTest, QuitInGameStateThreeClearsItsByte) {
    kit::w8(0x800D80C8, 3);
    kit::w8(0x800D9455, 7);
    kit::w16(kSecond + 0x5E, 31252);
    choose(31252);
    EXPECT_EQ(choose(31252), 2u);
    EXPECT_EQ(kit::r8(0x800D9455), 0u);
    // In this state the chosen id is kept and no return to the title is requested, the opposite of
    // the ordinary quit.
    EXPECT_EQ(kit::r16(kSecond + 0x5E), 31252u);
    EXPECT_FALSE(fe::return_to_title_requested());
}

TEST_F(SystemMenuTest, QuickLoadWithoutASaveSaysSo) {
    EXPECT_EQ(choose(31251), 1u);
    EXPECT_EQ(notice(), "No save to load");
    EXPECT_EQ(sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{1857, 60}}));
    EXPECT_EQ(fe::ingame_settings().open, 0);
}

// The last-save slot is the title's: Quick Load takes the quick save and the autosaves only.
TEST_F(SystemMenuTest, QuickLoadLooksAtTheFirstThreeSlotsOnly) {
    kit::TempDir dir;
    morva_saves_set_path(dir / "game.pak");
    rec->at(0x8001A20C, "LoadGame", 1);
    rec->at(0x80048E18, "LoadTail", 4);
    // Any buffer passes as valid, so a slot filled with one repeated byte can be loaded.
    rec->at(0x80019ED4, "IsSaveBufferValid", 1, [](uint8_t*, recomp_context*) { return 1u; });
    kit::w32(0x800E6560, 0x80480000);  // the game's CRC table is built
    auto write_slot = [](int slot) {
        std::ofstream(morva::save_slot_path(slot), std::ios::binary) << std::string(7168, static_cast<char>(0x5A));
    };
    // Slots count from zero, so 3 is the fourth one, which Quick Load must ignore even though its
    // file has full size.
    write_slot(3);
    EXPECT_EQ(choose(31251), 1u);
    EXPECT_EQ(notice(), "No save to load");
    EXPECT_TRUE(rec->calls_of("LoadGame").empty());
    write_slot(1);
    EXPECT_EQ(choose(31251), 1u);
    ASSERT_EQ(rec->calls_of("LoadGame").size(), 1u);
    EXPECT_EQ(rec->calls_of("LoadGame")[0].args[0], 0x80F84000u);
    EXPECT_EQ(rec->calls_of("LoadTail")[0].args, (std::vector<uint32_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace fetest
