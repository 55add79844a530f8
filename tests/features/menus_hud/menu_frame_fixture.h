/*
 * Runs whole menu frames against hand-built game structures and keeps what they did for a test to
 * read. SetUp points the settings and input services at g_shell and puts recorded doubles at the
 * game routines' addresses. A test then plants entries with item or skill, joins them with
 * list_of, and passes the widget to frame. The structures are linked by raw offsets, so the
 * builders must agree with the layout the menu reads. Settings saved in one frame are read back by
 * the next, because both directions use g_shell.
 */
#pragma once
// The in-game menu's frame on console memory: a list widget over planted entries, a shop, a
// trainer, a character screen with its party member, doubles of the game's statistic and
// screen routines and of the shell's settings, pointer and button services.
#include <vector>

#include "features/front_end/front_end_fixture.h"
#include "fixes/fixes.h"
#include "menus_hud/menus_hud.h"
#include "saves/saves.h"

namespace frametest {

namespace mh = morva::menus_hud;
using fetest::g_script;

inline constexpr uint32_t kCursor = fetest::kList + 0x1000;
inline constexpr uint32_t kTable = 0x800C4000, kOp29 = 0x80071240, kOp30 = 0x80071250;
inline constexpr uint32_t kParty = 0x800D9684, kScreenKind = 0x800D9550;

// What the shell doubles hold and record.
struct Shell {
    bool details = false;
    int sort = 0;
    // Saves in the order they were made; a flag is kept as 1.0 or 0.0.
    std::vector<std::pair<std::string, double>> saved;
    // The service passes only the button mask, so the second number is a constant.
    std::vector<std::pair<uint16_t, uint32_t>> injected;
    std::vector<float> targets;
    // Starts at -2 so that a test can tell "not called yet" from a call with a count of 0.
    int target_count = -2;
    bool click = false;
    float cx = 0, cy = 0;
    int click_serial = 0;
};
// One instance for the whole program, which the captureless lambdas in SetUp can reach. SetUp
// replaces it, so nothing carries over between tests.
inline Shell g_shell;

class MenuFrameTest : public fetest::FrontEndTest {
protected:
    // Both stay 0 until character() runs. attributes_ is the address of the list data, not of a
    // widget.
    uint32_t screen_ = 0, attributes_ = 0;

    void SetUp() override {
        FrontEndTest::SetUp();
        mh::reset_menus_hud();
        g_shell = Shell{};
        morva::FrontEndServices s = fetest::script_services();
        s.settings.graphics_flag = [](const char* key) { return std::string(key) == "details" && g_shell.details; };
        s.settings.graphics_int = [](const char* key) { return std::string(key) == "inventory_sort" ? g_shell.sort : 0; };
        // The key is recorded but not checked: whichever flag is saved becomes details.
        // save_number does the same with sort.
        s.settings.save_graphics_flag = [](const char* key, bool v) {
            g_shell.details = v;
            g_shell.saved.emplace_back(key, v ? 1.0 : 0.0);
        };
        s.settings.save_number = [](const char*, const char* key, double v) {
            g_shell.sort = static_cast<int>(v);
            g_shell.saved.emplace_back(key, v);
        };
        s.input.inject_buttons = [](uint16_t b) { g_shell.injected.emplace_back(b, 90); };
        s.input.set_pointer_targets = [](const float* r, int n) {
            g_shell.target_count = n;
            // Four floats belong to each target, so n = 3 copies 12. A count of zero or less
            // empties the list without reading r.
            g_shell.targets.assign(r, r + (n > 0 ? 4 * n : 0));
        };
        s.input.pointer_click = [](float* x, float* y, int* serial) {
            // Without a click the three outputs are left untouched.
            if (!g_shell.click) return false;
            *x = g_shell.cx;
            *y = g_shell.cy;
            *serial = g_shell.click_serial;
            return true;
        };
        morva::set_front_end_services(s);
        morva::set_menus_hud_services({s.input, s.settings, {}});
        morva::set_overlay_services({s.input, s.controls, s.settings, s.renderer, s.session});
        mh::menu_page() = {0, 0, 1, 1, 255};
        rec->at(0x80044F10, "GetItemImage", 2);
        rec->at(0x80083450, "LoadTextTable", 2);
        rec->at(0x800317E0, "RefreshCharacterScreen", 1);
        // These answers are static and outlive a test, so they are set again here.
        cost_ = 10;
        raw_ = 5;
        cap_ = refuses_ = false;
        rec->at(0x8007B528, "GetStatRaiseCost", 2, [](uint8_t*, recomp_context*) { return static_cast<uint32_t>(cost_); });
        rec->at(0x8007B5A4, "IsStatAtCap", 2, [](uint8_t*, recomp_context*) { return cap_ ? 1u : 0u; });
        rec->at(0x8007B5D0, "GetRawStat", 2, [](uint8_t*, recomp_context*) { return static_cast<uint32_t>(raw_); });
        // Returns 0 whether or not the statistic rose, so the result shows only through
        // GetRawStat. Setting refuses_ leaves raw_ as it was.
        rec->at(0x8007B358, "RaiseStat", 3, [](uint8_t*, recomp_context*) {
            if (!refuses_) raw_++;
            return 0u;
        });
        rec->at(0x8003159C, "UpdateChildPanels", 2);
        rec->at(0x8003BE5C, "RefreshCharacterPanel", 2);
    }
    // The statistic doubles' answers.
    inline static int32_t cost_ = 10, raw_ = 5;
    inline static bool cap_ = false, refuses_ = false;
    void TearDown() override {
        mh::reset_menus_hud();
        morva::reset_fixes();
        FrontEndTest::TearDown();
    }

    // A list widget over `entries` with its record and list data; its table holds the
    // shop value (29) and trainer cost (30) doubles.
    struct List {
        uint32_t widget, data, array;
    };
    // The menu reaches the entries by widget + 0x80 to the record, + 0x40 to the data and + 0x18
    // to the array. The selection is at 0x1E of the data and the count at 0x20. The widget only
    // points at kTable, whose entries are written by serve_operations.
    List list_of(const std::vector<uint32_t>& entries, uint16_t selected = 0) {
        List l;
        l.widget = game_alloc(0x90);
        const uint32_t record = game_alloc(0x50);
        l.data = game_alloc(0x30);
        // One spare word, so an empty list still has an array: 0 entries take 4 bytes, 3 take 16.
        l.array = game_alloc(static_cast<uint32_t>(entries.size()) * 4 + 4);
        for (std::size_t i = 0; i < entries.size(); i++) kit::w32(l.array + 4 * static_cast<uint32_t>(i), entries[i]);
        kit::w32(l.widget + 0x78, kTable);
        kit::w32(l.widget + 0x80, record);
        kit::w32(record + 0x40, l.data);
        kit::w32(l.data + 0x18, l.array);
        kit::w16(l.data + 0x1E, selected);
        kit::w16(l.data + 0x20, static_cast<uint16_t>(entries.size()));
        return l;
    }
    // Fills the two table entries with no address adjustment. The test itself must register
    // doubles at kOp29 and kOp30 for the calls to be answered.
    void serve_operations() {
        kit::w16(kTable + 29 * 8, 0);
        kit::w32(kTable + 29 * 8 + 4, kOp29);
        kit::w16(kTable + 30 * 8, 0);
        kit::w32(kTable + 30 * 8 + 4, kOp30);
    }
    // An item entry: record with id and name.
    uint32_t item(uint16_t id, const std::string& name, uint32_t record = 0) {
        if (record == 0) {
            record = game_alloc(0x40);
            kit::w16(record, id);
            const uint32_t s = game_alloc(static_cast<uint32_t>(name.size()) + 1);
            kit::write_string(s, name);
            kit::w32(record + 4, s);
        }
        const uint32_t e = game_alloc(0x90);
        kit::w32(e + 0x7C, record);
        kit::w8(e + 0x80, 1);
        kit::w8(e + 0x81, 0xFF);
        return e;
    }
    // A skill entry (kind 0, index) with its value widget.
    uint32_t skill(uint8_t index, int16_t value) {
        const uint32_t e = item(0, "s");
        kit::w16(e + 0x5E, index);
        const uint32_t w = game_alloc(0x60);
        kit::w16(w + 0x5E, static_cast<uint16_t>(value));
        kit::w32(e + 0x84, w);
        return e;
    }
    // The character screen with member 0 of the party: statistics and experience records,
    // the attributes list of six entries valued `values`.
    struct Member {
        uint32_t record, statistics, experience;
    };
    // Must run before a frame that needs the character screen, since it also announces the screen
    // through morva_note_panel_screen. The party word leads to an array whose first pointer is
    // this member, and the 0 at screen + 0x91 picks it. The six attributes are valued 10 to 15,
    // and all have index 0.
    Member character(int32_t xp) {
        screen_ = game_alloc(0xB0);
        Member m{game_alloc(0x50), game_alloc(0x40), game_alloc(0x20)};
        const uint32_t party = game_alloc(0x20);
        kit::w32(party, m.record);
        kit::w32(kParty, party);
        kit::w32(m.record + 0x14, m.experience);
        kit::w32(m.record + 0x18, m.statistics);
        kit::w32(m.experience + 8, static_cast<uint32_t>(xp));
        kit::w8(screen_ + 0x91, 0);
        std::vector<uint32_t> stats;
        for (int i = 0; i < 6; i++) stats.push_back(skill(0, static_cast<int16_t>(10 + i)));
        const List attributes = list_of(stats);
        // The panel repeats a list widget's links, 0x80 to a record and 0x40 to the data, so the
        // attributes are found the same way.
        const uint32_t panel = game_alloc(0xA0), shown = game_alloc(0x50);
        kit::w32(shown + 0x40, attributes.data);
        kit::w32(panel + 0x80, shown);
        attributes_ = attributes.data;
        kit::w32(screen_ + 0xA0, panel);
        // The screen's address is handed over in s3, sign-extended as a 64-bit register holds a
        // 32-bit address.
        ctx()->gpr[reg::s3] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(screen_)));
        morva::morva_note_panel_screen(rdram(), ctx());
        return m;
    }
    // Clears the glyphs and art of the previous frame but not the recorded calls, for which
    // forget_calls is there. Addresses are sign-extended to register width, so 0x80100000 becomes
    // 0xFFFFFFFF80100000. A shop or trainer of 0 stays 0 and means there is none.
    uint32_t frame(int mode, uint32_t list, uint32_t presses = 0, uint32_t shop = 0, uint32_t trainer = 0) {
        glyphs.clear();
        fetest::g_art_draws.clear();
        auto wide = [](uint32_t p) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p))); };
        return mh::draw_game_menu(rdram(), ctx(), kCursor, mode, wide(list), presses, shop ? wide(shop) : 0,
                                  trainer ? wide(trainer) : 0);
    }
    std::vector<uint32_t> sound_ids() const {
        std::vector<uint32_t> out;
        for (const auto& s : sounds()) out.push_back(s.first);
        return out;
    }
    void forget_calls() { rec->clear(); }
};

}  // namespace frametest
