#pragma once
// Fixture for the journal: the cinematic fixture's widgets, heap and cartridge, the journal's
// class table planted at 0x800D1F70, the common text table, the spacer text, a game-flag
// double that answers from a set (flag 0 reads 0, flag 1 reads 1, as the game's own), and a
// builder of journal blocks: records "flag text" scrambled with the journal's selector pair,
// then the "*****" marker.
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cinematic_fixture.h"
#include "libs/memory/memory.h"
#include "memory/records/widgets.h"
#include "memory/memory.h"

namespace journaltest {

using namespace cinetest;

namespace jfn {
inline constexpr uint32_t destroy = 0x80052204, update = 0x800528B8, input = 0x800528F4, render = 0x8005297C;
inline constexpr uint32_t up = 0x80052F6C, down = 0x80052F98, close_a = 0x80052FC4, close_b = 0x80052FD4,
                          close_c = 0x80052FE4;
}  // namespace jfn

inline constexpr char kSpacer[] = "~";
inline constexpr char kNoEntries[] = "No notes yet";

// One record of the block: the text as restored ("12 Met the ferryman") or raw bytes.
struct Record {
    std::string text;
};

// The stored block: each record {u16 length, text scrambled with the journal's pair}.
inline Bytes journal_records(const std::vector<Record>& records) {
    Bytes b;
    for (const Record& r : records) {
        const uint32_t n = static_cast<uint32_t>(r.text.size());
        b.push_back(static_cast<uint8_t>(n >> 8));
        b.push_back(static_cast<uint8_t>(n));
        if (n == 0) continue;
        const uint32_t scratch = kit::alloc(n + 8);
        kit::write_bytes(scratch, r.text.data(), n);
        kit::call(game::ScrambleText, scratch, game::text::journal_select_a, game::text::journal_select_b, n);
        const auto bytes = kit::read_bytes(scratch, n);
        b.insert(b.end(), bytes.begin(), bytes.end());
    }
    return b;
}

// A widget's colour.
struct Rgba {
    uint32_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const Rgba& c) {
        return o << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
    }
};

class JournalTest : public CinematicTest {
protected:
    void SetUp() override {
        CinematicTest::SetUp();
        namespace f = widgettest::fn;
        plant_base_slots(game::mem::journal_vtable);
        plant_vtable(game::mem::journal_vtable, {{1, jfn::destroy},
                                          {2, f::group_kind},
                                          {5, jfn::update},
                                          {8, jfn::render},
                                          {10, jfn::input},
                                          {11, jfn::up},
                                          {12, jfn::down},
                                          {15, jfn::close_a},
                                          {16, jfn::close_b},
                                          {20, jfn::close_c}});
        kit::write_string(game::mem::journal_spacer, kSpacer);
        texts_ = kit::alloc(4 * 500);
        kit::w32(texts_ + 4 * ev::text_no_entries, kit::alloc_string(kNoEntries));
        kit::w32(game::mem::text_table, texts_);
        kit::w16(game::mem::journal_highlight, 0x1234);
        rec().at(game::fn::GetGameFlag, "GetGameFlag", 1, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t id = kit::arg_u32(ctx, 0) & 0xFFFF;
            return id == 1 || (id != 0 && flags_.count(id) != 0) ? 1u : 0u;
        });
    }

    // The cartridge's journal block: the records, the marker, the rest of the 8,336 bytes 0.
    void block(const std::vector<Record>& records) {
        Bytes b = journal_records(records);
        for (int i = 0; i < 5; i++) b.push_back('*');
        b.resize(ev::journal_block_size);
        rom(ev::journal_rom, b);
    }

    uint32_t open(int16_t highlight) {
        const uint32_t screen = kit::call(game::operator_new, game::mem::journal_screen::size).u32();
        return kit::call(game::JournalScreenInit, screen, highlight).u32();
    }
    static uint32_t list_of_screen(uint32_t screen) { return kit::r32(screen + game::mem::journal_screen::list); }
    static uint32_t data_of_screen(uint32_t screen) { return kit::r32(list_of_screen(screen) + game::mem::widget::class_data); }
    static uint32_t count(uint32_t screen) { return kit::r8(data_of_screen(screen) + game::mem::pane_data::count); }
    static uint32_t current(uint32_t screen) { return kit::r8(data_of_screen(screen) + game::mem::pane_data::cursor); }
    static uint32_t entry(uint32_t screen, uint32_t i) {
        return kit::r32(kit::r32(data_of_screen(screen) + game::mem::pane_data::entries) + 4 * i);
    }
    static std::string entry_text(uint32_t e) { return kit::read_string(kit::call(game::WidgetGetText, e).u32()); }
    static std::vector<std::string> texts(uint32_t screen) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < count(screen); i++) out.push_back(entry_text(entry(screen, i)));
        return out;
    }
    static Rgba colour(uint32_t w) { return {kit::r8(w + game::mem::widget::red), kit::r8(w + game::mem::widget::green), kit::r8(w + game::mem::widget::blue), kit::r8(w + game::mem::widget::alpha)}; }
    static void destroy(uint32_t screen) { kit::call(jfn::destroy, screen, 3); }

    std::set<uint32_t> flags_;
    uint32_t texts_ = 0;
};

}  // namespace journaltest
