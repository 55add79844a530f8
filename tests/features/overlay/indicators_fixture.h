/*
 * Gives the indicator tests a controlled world and a way to read back what the overlay drew into
 * it. SetUp wires the overlay's input, session, settings and renderer services to one shared Input
 * record, so a test sets fields there, moves the manual clock on, calls a draw function and then
 * looks at the returned list. Calls the overlay makes outwards are appended to vectors in the same
 * record, while calls into the game's functions go to the recorder. The list readers take the
 * start cursor and the end cursor a draw function returned, and turn the commands between them
 * into named pictures or colours.
 */
#pragma once
// What the tests of the title's version marks, the corner indicators, the options overlay and
// the notices share: a manual clock, input and settings doubles, the game font's doubles and
// the pictures a display list draws read back by name and place.
#include <chrono>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "front_end/front_end.h"
#include "features/overlay/overlay_fixture.h"
#include "recorder.h"
#include "saves/saves.h"
#include "memory/memory.h"

namespace indicators {

// Holds both directions of the doubles' traffic: plain values are what the overlay reads, and the
// vectors log what it asked for, in call order.
struct Input {
    uint16_t buttons = 0;
    float stick_x = 0, stick_y = 0;
    bool c_up = false;
    bool pointer = false;
    float px = 0, py = 0;
    int serial = 0;
    bool stored[4] = {true, false, false, false};
    uint32_t rom_patch = 0;
    std::vector<int> switches;
    std::vector<bool> blocked;
    bool fps_on = false, fast = false, start = false;
    float fps = 0;
    std::vector<std::string> frames;
    std::vector<bool> look;
    std::string session_notice;
};
// Global so that service lambdas without captures can reach it. SetUp assigns a fresh value, which
// keeps one test's input and logs out of the next.
inline Input g_in;

// A picture drawn: its name and its framebuffer corner (10.2 units turned to pixels).
struct Drawn {
    std::string name;
    float x, y, right, bottom;
};
inline std::vector<Drawn> drawn(uint32_t from, uint32_t to) {
    std::vector<Drawn> out;
    std::string name;
    for (uint32_t a = from; a < to; a += 8) {
        const uint32_t w0 = kit::r32(a), w1 = kit::r32(a + 4);
        // The name is cleared before the lookup, so a texture that is not overlay art yields a
        // picture with an empty name and does not inherit the one before it.
        if (w0 >> 24 == 0xFD) {
            name.clear();
            for (int i = 0; i < morva::ui_art_count; i++)
                if (morva::ui_art_address(i) == w1) name = morva::ui_art(i).name;
        }
        // The second word holds the upper left corner and the first the lower right, x in bits 12
        // to 23 and y in bits 0 to 11. An x field of 0x490 is 1168 quarter pixels, so 292.0.
        if (w0 >> 24 == 0xE4)
            out.push_back({name, static_cast<float>(w1 >> 12 & 0xFFF) / 4.0f, static_cast<float>(w1 & 0xFFF) / 4.0f,
                           static_cast<float>(w0 >> 12 & 0xFFF) / 4.0f, static_cast<float>(w0 & 0xFFF) / 4.0f});
    }
    return out;
}
inline std::optional<Drawn> find(const std::vector<Drawn>& d, const std::string& name) {
    for (const Drawn& x : d)
        if (x.name == name) return x;
    return std::nullopt;
}
inline std::vector<uint32_t> prim_colours(uint32_t from, uint32_t to) {
    std::vector<uint32_t> out;
    // Compares the whole first word, so a colour command with anything set in its low 24 bits is
    // left out.
    for (uint32_t a = from; a < to; a += 8)
        if (kit::r32(a) == 0xFA000000) out.push_back(kit::r32(a + 4));
    return out;
}

class IndicatorTest : public overlaytest::OverlayTest {
protected:
    static constexpr uint32_t kFont = 0x80500000, kList = 0x80400000;
    kit::ManualClock clock_;
    std::optional<kit::ScopedClock> scoped_;
    kit::Recorder rec_;
    // What the FontTextWidth double returns whatever the text is. Expected positions of
    // right-aligned text subtract it, as in 314 - 40.
    int32_t text_width_ = 40;

    void SetUp() override {
        overlaytest::OverlayTest::SetUp();
        scoped_.emplace(clock_);
        clock_.advance(std::chrono::seconds(1000));
        g_in = {};
        services_.input.last_sample = [](uint16_t* b, float* x, float* y) {
            *b = g_in.buttons;
            *x = g_in.stick_x;
            *y = g_in.stick_y;
        };
        services_.input.c_up_held = [] { return g_in.c_up; };
        services_.input.pointer_position = [](float* x, float* y, int* serial) {
            *x = g_in.px;
            *y = g_in.py;
            *serial = g_in.serial;
            return g_in.pointer;
        };
        // The index goes straight into a four-entry array, so variants run from 0 to 3.
        services_.session.variant_stored = [](int v) { return g_in.stored[v]; };
        services_.session.switch_variant = [](int v) { g_in.switches.push_back(v); };
        services_.settings.rom_patch = [] { return g_in.rom_patch; };
        services_.input.set_game_input_blocked = [](bool b) { g_in.blocked.push_back(b); };
        services_.settings.fps_counter = [] { return g_in.fps_on; };
        services_.input.fast_forward_active = [] { return g_in.fast; };
        services_.renderer.shown_fps = [] { return g_in.fps; };
        services_.input.start_held = [] { return g_in.start; };
        services_.session.mark_game_frame = [](const std::string& s) { g_in.frames.push_back(s); };
        services_.input.set_mouse_look_wanted = [](bool b) { g_in.look.push_back(b); };
        // Hands the notice over once: the exchange leaves an empty string behind for the next
        // call.
        services_.session.take_session_notice = [] { return std::exchange(g_in.session_notice, std::string()); };
        morva::set_overlay_services(services_);
        morva::overlay_state().game_context = &ctx_;
        morva::reset_ui_art_upload();
        morva::front_end::set_ui_art_table(morva::overlay_ui_art_table());
        // A placeholder font record: its state words numbered so a change shows.
        kit::w32(game::mem::game_font_pointer, kFont);
        // Nine words up to offset 0x20, each with its own value: the one at 0x1C, for example, is
        // 0x77777777. A draw that fails to put a word back, or puts it in the wrong place, is
        // caught.
        for (uint32_t i = 0; i < 0x24; i += 4) kit::w32(kFont + i, 0x11111111u * (i / 4));
        rec_.at(0x8009A814, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* c) { return kit::arg_u32(c, 0); });
        rec_.at(0x800AA5D4, "FontSelectSheet", 2);
        rec_.at(0x800AB308, "FontTextWidth", 4, [this](uint8_t*, recomp_context*) { return static_cast<uint32_t>(text_width_); });
        // Argument 1 is the address of a cell holding the list cursor. The double writes one
        // command there, with the font's word at 0x1C as its second half, and moves the cursor on
        // by 8. That records in the list itself what the font held at the moment of each call.
        rec_.at(0x800AA6E8, "FontDrawText", 7, [](uint8_t*, recomp_context* c) {
            const uint32_t cell = kit::arg_u32(c, 1);
            const uint32_t at = kit::r32(cell);
            kit::w32(at, 0xAA000000);
            kit::w32(at + 4, kit::r32(kFont + 0x1C));
            kit::w32(cell, at + 8);
            return 0u;
        });
        rec_.at(0x8004E150, "PlaySoundEffect", 5);
        rec_.at(0x800B2928, "WidgetSetAlphaTree", 2);
    }
    void TearDown() override {
        morva::front_end::reset_front_end();
        morva::front_end::set_ui_art_table({});
        scoped_.reset();
        overlaytest::OverlayTest::TearDown();
    }
    // The default of 8 ms is the shortest wait after which the versions window takes another input
    // step; after 7 ms it takes none.
    void step(std::chrono::milliseconds d = std::chrono::milliseconds(8)) { clock_.advance(d); }
    std::size_t sounds(uint32_t id) const {
        std::size_t n = 0;
        for (const auto& c : rec_.calls_of("PlaySoundEffect")) n += c.args[1] == id;
        return n;
    }
};

}  // namespace indicators
