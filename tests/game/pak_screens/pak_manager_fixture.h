/*
 * Runs the manager's own code on records in the console's memory and reads its outcome back from
 * them. SetUp plants the tables and texts that code looks up, open creates a manager, and update
 * steps it frame by frame until its rows exist. The readers then follow pointers from the manager
 * to its dialog, its list and each row's labels.
 */
#pragma once
// Fixture for the Controller Pak manager: the Pak screens' fixture with the manager's virtual
// table planted where the game keeps it, the manager's game data planted (placeholders) and the
// first controller's events scripted as (pressed, held) pairs.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "pak_screens_fixture.h"

namespace paktest {

inline constexpr uint32_t kManagerVtable = 0x800D3F90;
inline constexpr uint32_t kOpenManager = 0x800E3100, kResult = 0x800E30F8, kQuit = 0x800E3104;
inline constexpr uint32_t kCheckState = 0x800E3110, kCheckResult = 0x800E3114, kCheckTexts = 0x800E3118;

class PakManager : public PakScreenTest {
protected:
    bool double_dialogs() const override { return false; }
    void SetUp() override {
        PakScreenTest::SetUp();
        plant_base_slots(kManagerVtable);
        plant_vtable(kManagerVtable, {{1, 0x8007F88C}, {2, fn::group_kind}, {5, 0x8007F9CC}, {8, 0x8007FAE0},
                                      {10, 0x8007FBB8}, {11, 0x8007F954}, {12, 0x8007F990}, {15, 0x8007F91C}});
        kit::w32(0x800D968C, font_);
        // Clears the whole word first, as "%d" with a terminator fills only three of its four
        // bytes.
        kit::w32(0x800D3F88, 0);
        kit::write_string(0x800D3F88, "%d");
        kit::write_string(0x800D3F8C, "--");
        for (uint32_t a : {0x800D3F70u, 0x800D3F74u, 0x800D3F7Cu, 0x800D3F80u}) kit::write_string(a, "h");
        kit::w32(0x800E30F0, kit::alloc_string("   "));
        kit::w32(0x800DA104, 0);
        // Each call takes one pair from events_, stores the new record's address through the first
        // argument and answers 1; an empty queue answers 0.
        rec().at(0x80092A44, "GetControllerEvent", 2, [this](uint8_t*, recomp_context* ctx) {
            if (events_.empty()) return 0u;
            const uint32_t e = kit::alloc(52, 8);
            kit::w32(e + game::mem::input_event::pressed, events_.front().first);
            kit::w32(e + game::mem::input_event::held, events_.front().second);
            events_.pop_front();
            kit::w32(kit::arg_u32(ctx, 0), e);
            return 1u;
        });
        rec().clear();
    }
    // func_8007F750 answers `now` while the manager is open and `on_close` after it quits: open(3,
    // 2, 0) gives 2, then 3. Opening again before that returns the same manager.
    static uint32_t open(uint32_t on_close, uint32_t now, uint32_t flag) {
        kit::call(game::func_8007F598, on_close, now, 57, 23, flag);
        return kit::r32(kOpenManager);
    }
    static void update(uint32_t m, int n = 1) {
        for (int i = 0; i < n; i++) kit::call(game::func_8007F9CC, m);
    }
    // 4 once the list is read, 5 while the controller is gone, 0 when the notes are to be read
    // again.
    static uint8_t mstate(uint32_t m) { return kit::r8(m + 0x84); }
    static uint32_t mlast(uint32_t m) { return kit::r32(m + 0x8C + 4); }
    // Empty until the manager has its list, whose pointer at +0x80 is zero before then.
    static std::vector<uint32_t> rows(uint32_t m) {
        std::vector<uint32_t> out;
        if (kit::r32(m + 0x80) == 0) return out;
        const uint32_t data = kit::r32(kit::r32(m + 0x80) + game::mem::widget::class_data);
        for (uint32_t i = 0; i < kit::r16(data + game::mem::list_data::count); i++) out.push_back(kit::r32(kit::r32(data + game::mem::list_data::entries) + 4 * i));
        return out;
    }
    // Needs a nonzero entry pointer at +0x7C. Label 0 is the row number, 1 the name, 2 the
    // extension and 3 the pages, so k = 2 reads at byte 24.
    static std::string row_text(uint32_t row, uint32_t k) {
        // An entry list: its 12-byte entries from +0x7C, the widget first.
        const uint32_t label = kit::r32(kit::r32(row + 0x7C) + 12 * k);
        return kit::read_string(kit::call(game::WidgetGetText, label).u32());
    }
    // A manager through its reading of the notes.
    uint32_t read_manager() {
        const uint32_t m = open(3, 2, 0);
        update(m, 24);
        return m;
    }
    std::deque<std::pair<uint16_t, uint16_t>> events_;
};

}  // namespace paktest
