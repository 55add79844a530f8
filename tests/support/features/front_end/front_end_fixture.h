#pragma once
// The front end on console memory: a placeholder font the tests plant (the cartridge's
// glyphs are not here) behind recording doubles of the game's font routines, the game's image
// set-up, sounds, loads and title routines, a picture table double, and a frame driver that
// feeds scripted samples (buttons, stick, pointer with serials) through the front end's services.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "front_end/front_end.h"
#include "hooks/hooks.h"
#include "kit.h"
#include "menus_hud/menus_hud.h"
#include "overlay/overlay.h"
#include "recorder.h"
#include "recomp/context.h"

namespace fetest {

namespace fe = morva::front_end;

inline constexpr uint32_t kFont = 0x80300000, kFontWord = 0x800D968C, kTitleWord = 0x800D9590;
inline constexpr uint32_t kList = 0x80310000;  // display lists are written from here
inline constexpr uint32_t kOne = 0x3F800000;

// What the doubles of the shell services read and record.
struct Script {
    uint16_t buttons = 0;
    float stick_x = 0, stick_y = 0;
    bool pointer = false;
    float px = 0, py = 0;
    int serial = 0;
    bool keyboard = false;
    uint32_t variant = 0;
    int updater_state = 0;
    int checks = 0, quits = 0;
    std::vector<bool> blocked;  // every call of set_game_input_blocked
    std::map<int, uint32_t> bindings;  // action * 2 + slot
};
inline Script g_script;

inline void last_sample(uint16_t* b, float* x, float* y) {
    *b = g_script.buttons;
    *x = g_script.stick_x;
    *y = g_script.stick_y;
}
inline bool pointer_position(float* x, float* y, int* serial) {
    if (!g_script.pointer) return false;
    *x = g_script.px;
    *y = g_script.py;
    *serial = g_script.serial;
    return true;
}

// A drawn picture: its index, position and scale.
struct ArtDraw {
    int index;
    float x, y, sx, sy;
};
inline std::vector<ArtDraw> g_art_draws;
// Pictures the table holds: name -> (index, width, height).
inline std::map<std::string, std::tuple<int, float, float>> g_art;

inline morva::FrontEndServices script_services() {
    morva::FrontEndServices s;
    s.input.last_sample = last_sample;
    s.input.pointer_position = pointer_position;
    s.input.set_game_input_blocked = [](bool b) { g_script.blocked.push_back(b); };
    s.input.keyboard_mode = [] { return g_script.keyboard; };
    s.session.request_app_quit = [] { g_script.quits++; };
    s.settings.rom_patch = [] { return g_script.variant; };
    s.updater.updater_state = [] { return g_script.updater_state; };
    s.updater.check_for_update = [] { g_script.checks++; };
    s.controls.binding = [](int action, int slot) {
        const auto it = g_script.bindings.find(action * 2 + slot);
        return it == g_script.bindings.end() ? 0u : it->second;
    };
    s.controls.binding_name = [](uint32_t word) { return "key" + std::to_string(word >> 8); };
    return s;
}

inline fe::UiArtTable art_table() {
    fe::UiArtTable t;
    t.find = [](const char* name) {
        const auto it = g_art.find(name);
        return it == g_art.end() ? -1 : std::get<0>(it->second);
    };
    t.size = [](int index, float* w, float* h) {
        for (const auto& [name, v] : g_art)
            if (std::get<0>(v) == index) {
                *w = std::get<1>(v);
                *h = std::get<2>(v);
                return true;
            }
        return false;
    };
    t.draw = [](uint8_t*, uint32_t cursor, int index, float x, float y, float sx, float sy) {
        g_art_draws.push_back({index, x, y, sx, sy});
        kit::w32(cursor, 0xE4000000u | static_cast<uint32_t>(index));
        kit::w32(cursor + 4, 0);
        return cursor + 8;
    };
    return t;
}

// One character the font doubles drew: the character, pen x, y, scale and colour word.
struct Glyph {
    char c;
    int32_t x, y;
    float scale;
    uint32_t colour;
};

class FrontEndTest : public kit::RdramTest {
protected:
    std::unique_ptr<kit::Recorder> rec;
    std::map<char, int32_t> widths{{'a', 5}, {'b', 5}, {' ', 3}, {'-', 4}, {'x', 6}};
    int32_t default_width = 4;  // any other printable character
    std::vector<Glyph> glyphs;
    int width_calls = 0;
    recomp_context ctx_{};
    uint32_t next_game_ = 0x80400000;

    void SetUp() override {
        RdramTest::SetUp();
        g_script = Script{};
        g_art.clear();
        g_art_draws.clear();
        morva::reset_native_saves();
        fe::reset_front_end();
        // The front end's screens, the menus they open and the overlay that draws them read the
        // same scripted input, settings and bindings.
        const morva::FrontEndServices s = script_services();
        morva::set_front_end_services(s);
        morva::set_menus_hud_services({s.input, s.settings, {}});
        morva::set_overlay_services({s.input, s.controls, s.settings, s.renderer, s.session});
        fe::set_ui_art_table(art_table());
        morva::show_toast("", 0);
        recomp::init_context(&ctx_);
        ctx_.gpr[reg::sp] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kit::stack_top - 0x1000)));
        plant_font();
        kit::w32(0x800D8068, 320);
        kit::w32(0x800D806C, 240);
        kit::w32(kTitleWord, 0x80500000);
        rec = std::make_unique<kit::Recorder>();
        rec->at(0x800AA5D4, "FontSelectSheet", 2, [](uint8_t*, recomp_context* ctx) {
            // Selecting a sheet rewrites the font's metrics, as the game's does.
            const uint32_t font = kit::arg_u32(ctx, 0);
            for (uint32_t i = 0x04; i < 0x1C; i += 4) kit::w32(font + i, 0xA0A0A0A0u);
            return 1u;
        });
        rec->at(0x800AB308, "FontTextWidth", 3, [this](uint8_t*, recomp_context* ctx) {
            width_calls++;
            const char c = static_cast<char>(kit::r8(kit::arg_u32(ctx, 1)));
            if (c == '\n' || static_cast<uint8_t>(c) < 0x20 || c == '~') return 0u;  // no glyph
            const auto it = widths.find(c);
            return static_cast<uint32_t>(it == widths.end() ? default_width : it->second);
        });
        rec->at(0x800AA6E8, "FontDrawText", 7, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t font = kit::arg_u32(ctx, 0), cell = kit::arg_u32(ctx, 1);
            const char c = static_cast<char>(kit::r8(kit::arg_u32(ctx, 2)));
            float s;
            const uint32_t bits = kit::arg_u32(ctx, 5);
            std::memcpy(&s, &bits, 4);
            glyphs.push_back({c, static_cast<int32_t>(kit::arg_u32(ctx, 3)), static_cast<int32_t>(kit::arg_u32(ctx, 4)), s,
                              kit::r32(font + 0x1C)});
            const uint32_t cursor = kit::r32(cell);
            kit::w32(cursor, 0xE4000000u | static_cast<uint8_t>(c));
            kit::w32(cursor + 4, kit::arg_u32(ctx, 3));
            kit::w32(cell, cursor + 8);
            return 0u;
        });
        rec->at(0x8009A814, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* ctx) {
            const uint32_t cursor = kit::arg_u32(ctx, 0);
            kit::w32(cursor, 0xBEBEBEBE);
            kit::w32(cursor + 4, kit::arg_u32(ctx, 1));
            return cursor + 8;
        });
        rec->at(0x8004E150, "PlaySoundEffect", 6);
    }
    void TearDown() override {
        rec.reset();
        game::hooks::reset();
        fe::reset_front_end();
        morva::reset_native_saves();
        morva::set_front_end_services({});
        morva::set_menus_hud_services({});
        morva::set_overlay_services({});
        fe::set_ui_art_table({});
        morva::show_toast("", 0);
        RdramTest::TearDown();
    }

    void plant_font() {
        kit::w32(kFontWord, kFont);
        for (uint32_t i = 0; i < 0x40; i += 4) kit::w32(kFont + i, 0x01020304u * (i + 1));
    }
    uint8_t* rdram() { return kit::rdram(); }
    recomp_context* ctx() { return &ctx_; }
    uint32_t game_alloc(uint32_t size) {
        const uint32_t a = next_game_;
        next_game_ += (size + 15u) & ~15u;
        return a;
    }
    // The sounds played: (id, parameter).
    std::vector<std::pair<uint32_t, uint32_t>> sounds() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& c : rec->calls_of("PlaySoundEffect")) out.emplace_back(c.args[1], c.args[4]);
        return out;
    }
    // The text the glyphs drew, in order.
    std::string drawn() const {
        std::string s;
        for (const auto& g : glyphs) s += g.c;
        return s;
    }
    std::string notice() const {
        const auto n = morva::current_notice();
        return n ? n->text : "";
    }
};

}  // namespace fetest
