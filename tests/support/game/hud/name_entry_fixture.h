#pragma once
// Fixture for the name-entry window: the window kit's fixture with the window's virtual table,
// its key set, key format and colour constants planted where the game keeps them, the screen
// font in its word, the banner and cursor pictures of chosen sizes, the controller flush
// recorded, and the one-character drawing recorded with the font colour it drew in.
#include <string>

#include "hud/hud.h"
#include "game/hud/window_kit_fixture.h"
#include "memory/memory.h"

namespace kittest {

inline constexpr uint32_t kNameEntryVtable = 0x800CF1F0, kKeySet = 0x800CF194, kKeyFormat = 0x800CF1CC;
inline constexpr uint32_t kPlain = 0x800CF1D0, kFramedGreenBlue = 0x800CF1D4, kFramedRed = 0x800CF1D8;
inline constexpr uint32_t kMainWindow = 0x800D9558, kScreenFont = 0x800D968C;
inline constexpr uint32_t kDrawGlyph = 0x800AAF60, kFlushInput = 0x80092C4C;
// The key set of the tests: letters, space, delete, cancel and the end key last.
inline constexpr const char* kKeys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ~`\\";

struct Glyph {
    char c;
    int x, y;
    int r, g, b, a;
    bool operator==(const Glyph&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const Glyph& g) {
        return o << "'" << g.c << "' at (" << g.x << ", " << g.y << ") rgba " << g.r << " " << g.g << " " << g.b << " "
                 << g.a;
    }
};

class NameEntryTest : public WindowKitTest {
protected:
    void SetUp() override {
        WindowKitTest::SetUp();
        plant_base_slots(kNameEntryVtable);
        plant_vtable(kNameEntryVtable, {{1, 0x8002CE5C}, {2, 0x8002D84C}, {5, 0x8002D7E4}, {8, 0x8002D464}});
        plant_keys(kKeys);
        kit::write_string(kKeyFormat, "%c");
        kit::wf32(kPlain, 225.0f);
        kit::wf32(kFramedGreenBlue, 80.0f);
        kit::wf32(kFramedRed, 130.0f);
        kit::w32(kScreenFont, font_);
        // Capitals drawn and measured too (the fixture's font maps only the small letters).
        for (uint32_t c = 'A'; c <= 'Z'; c++) kit::w8(game::mem::char_map + c, static_cast<uint8_t>((c - 'A') % 15));
        kit::w32(kMainWindow, 0);
        size_of(249, 120, 20);
        size_of(248, 12, 14);
        rec().at(kFlushInput, "FlushControllerInput", 1);
        rec().clear();
        heap_start_ = heap_used();
    }
    // The key set as the cartridge holds it: 54 bytes from its address, NUL after the text
    // when it fits.
    static void plant_keys(const std::string& keys) {
        for (uint32_t i = 0; i < 64; i++) kit::w8(kKeySet + i, i < keys.size() ? static_cast<uint8_t>(keys[i]) : 0);
    }
    // Glyph draws recorded with the font colour they were drawn in.
    void record_glyphs() {
        record_draws();
        record_rects();
        rec().at(kDrawGlyph, "DrawGlyph", 9, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t font = kit::arg_u32(ctx, 0);
            glyphs_.push_back({static_cast<char>(kit::arg_u32(ctx, 2)), static_cast<int32_t>(kit::arg_u32(ctx, 3)),
                               static_cast<int32_t>(kit::arg_u32(ctx, 4)), kit::r8(font + 0x1C), kit::r8(font + 0x1D),
                               kit::r8(font + 0x1E), kit::r8(font + 0x1F)});
            return 0u;
        });
    }
    // A name buffer holding `name` (and room for more).
    static uint32_t name_buffer(const std::string& name) {
        const uint32_t b = kit::alloc(static_cast<uint32_t>(name.size()) + 16, 8);
        kit::write_string(b, name);
        return b;
    }
    // A window made as its owners make it: operator new(128), NameEntryInit.
    static uint32_t make(uint32_t name) {
        const uint32_t w = kit::call(game::operator_new, 128).u32();
        return kit::call(game::NameEntryInit, w, name).u32();
    }
    static uint32_t data(uint32_t w) { return kit::r32(w + game::mem::widget::class_data); }
    static uint32_t grid(uint32_t w) { return kit::r32(data(w)); }
    static uint32_t grid_data(uint32_t w) { return kit::r32(grid(w) + game::mem::widget::class_data); }
    static uint32_t edit(uint32_t w) { return kit::r32(data(w) + 0x08); }
    static uint8_t position(uint32_t w) { return kit::r8(data(w) + 0x10); }
    static uint16_t selected(uint32_t w) { return kit::r16(grid_data(w) + 0x06); }
    static uint16_t key_count(uint32_t w) { return kit::r16(grid_data(w) + 0x0C); }
    static uint32_t key(uint32_t w, uint32_t i) { return kit::r32(kit::r32(grid_data(w)) + 4 * i); }
    // The edit buffer's 11 bytes as text, NULs shown as '.'.
    static std::string edit_bytes(uint32_t w) {
        std::string s;
        for (uint32_t i = 0; i < 11; i++) {
            const uint8_t c = kit::r8(edit(w) + i);
            s += c == 0 ? '.' : static_cast<char>(c);
        }
        return s;
    }
    std::vector<Glyph> glyphs_;
};

}  // namespace kittest
