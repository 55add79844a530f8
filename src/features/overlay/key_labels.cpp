// Key labels: what names the key or mouse button bound to an action or a console button, drawn
// as a key cap (a ready picture, a mouse picture, or a cap built of three pieces with small
// letter pictures), and the game font's button glyphs widened to make room for them.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "front_end/front_end.h"
#include "memory/bounds.h"
#include "saves/pak.h"
#include "overlay/overlay.h"
#include "recomp/memory.h"
#include "saves/saves.h"
#include "video/video.h"
#include "memory/memory.h"
#include "memory/records/events.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"

namespace morva {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// Turns an action or a console button token into a KeyLabel holding a mouse picture, the word of a
// ready key cap and plain text, then draws the best of these that fits. key_label_for_action reads
// the binding, control_prompt_label maps tokens onto it, and draw_key_label and fit_button_glyphs
// both build on that. The enum's values are the indexes passed to controls.binding, so their order
// must agree with that table. fit_button_glyphs rewrites width tables in the game's memory and
// keeps the first widths in g_saved, which lets them come back when the keyboard is no longer in
// use.
enum Action {
    move_up = 0, move_down, move_left, move_right, dpad_up, dpad_down, dpad_left, dpad_right, act_a, act_b, act_x,
    act_y, act_view, act_lt, act_rt, act_lb, act_rb, act_menu, camera_up, camera_down, camera_left, camera_right,
    camera_reset, fast_forward
};

// Gives the short text for a cap built from pieces, or null when the name has no short form and
// the caller must choose another.
const char* short_text(std::string_view name) {
    static const std::unordered_map<std::string_view, const char*> m = {
        {"Enter", "Ent"}, {"Space", "Spc"}, {"Backspace", "Bksp"}, {"Left Shift", "Shft"}, {"Right Shift", "Shft"},
        {"Left Ctrl", "Ctrl"}, {"Right Ctrl", "Ctrl"}, {"Left Alt", "Alt"}, {"Right Alt", "Alt"},
        {"Left Bracket", "["}, {"Right Bracket", "]"}, {"Semicolon", ";"}, {"Apostrophe", "'"}};
    const auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

// Maps binding names to the words that follow "kc_" in the picture names. Left and right keys
// share one word. The views point at string literals, so they stay valid for the whole run.
const std::unordered_map<std::string_view, std::string_view>& cap_words() {
    static const std::unordered_map<std::string_view, std::string_view> m = [] {
        std::unordered_map<std::string_view, std::string_view> t;
        for (const char* same : {"Up", "Down", "Left", "Right", "Space", "Backspace", "Esc", "Tab", "End", "Home", "Menu",
                                 "Pause", "Enter", "Insert", "Delete", "PageUp", "PageDown"})
            t.emplace(same, same);
        const std::pair<const char*, const char*> pairs[] = {
            {"Left Alt", "Alt"}, {"Right Alt", "Alt"}, {"Left GUI", "Win"}, {"Right GUI", "Win"},
            {"CapsLock", "Caps"}, {"Left Ctrl", "Ctrl"}, {"Right Ctrl", "Ctrl"}, {"Application", "Menu"},
            {"Left Shift", "Shift"}, {"Right Shift", "Shift"}, {"PrintScreen", "PrtSc"}, {"ScrollLock", "ScrLk"},
            {"Keypad +", "NumAdd"}, {"Keypad -", "NumSub"}, {"Keypad *", "NumMul"}, {"Keypad /", "NumDiv"},
            {"Keypad .", "NumDot"}, {"Minus", "minus"}, {"Equals", "equals"}, {"Left Bracket", "lbracket"},
            {"Right Bracket", "rbracket"}, {"Semicolon", "semicolon"}, {"Apostrophe", "apostrophe"},
            {"Comma", "comma"}, {"Period", "period"}, {"Slash", "slash"}, {"Backslash", "backslash"},
            {"Grave", "grave"}, {"Keypad Enter", "NumEnter"}, {"Numlock", "NumLock"}};
        for (const auto& [k, v] : pairs) t.emplace(k, v);
        return t;
    }();
    return m;
}

bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool ascii_alnum(unsigned char c) { return ascii_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Letters and digits become capitals, so "q" gives "Q", and "Keypad 7" gives "Num7". Function keys
// pass by shape only: "F24" is returned although cap_widths stops at F12, so it has no width and
// gets a built cap. An unknown name gives an empty word, with the same result.
std::string cap_word(const std::string& name) {
    if (name.size() == 1 && ascii_alnum(static_cast<unsigned char>(name[0])))
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
    if ((name.size() == 2 || name.size() == 3) && name[0] == 'F' && ascii_digit(static_cast<unsigned char>(name[1])))
        return name;
    if (name.size() == 8 && name.compare(0, 7, "Keypad ") == 0 && ascii_digit(static_cast<unsigned char>(name[7])))
        return "Num" + name.substr(7);
    const auto& m = cap_words();
    const auto it = m.find(name);
    return it == m.end() ? std::string() : std::string(it->second);
}

const char* mouse_picture(uint32_t code) {
    switch (code) {
        case 1: return "key_mouse_left";
        case 2: return "key_mouse_middle";
        case 3: return "key_mouse_right";
        case 4: return "key_mouse_back";
        case 5: return "key_mouse_forward";
        // Codes outside 1 to 5 also end here.
        default: return "key_mouse_move";
    }
}

// One width per key-cap picture, at cap height 12.
const std::unordered_map<std::string, float>& cap_widths() {
    static const std::unordered_map<std::string, float> m = [] {
        std::unordered_map<std::string, float> t;
        for (char c = 'A'; c <= 'Z'; c++) t.emplace(std::string(1, c), 12.0f);
        for (char c = '0'; c <= '9'; c++) t.emplace(std::string(1, c), 12.0f);
        for (const char* w : {"Up", "Down", "Left", "Right", "apostrophe", "backslash", "comma", "equals", "grave",
                              "lbracket", "minus", "period", "rbracket", "semicolon", "slash"})
            t.emplace(w, 12.0f);
        for (int f = 1; f <= 12; f++) t.emplace("F" + std::to_string(f), 16.0f);
        for (const char* w : {"Alt", "End", "Esc", "Tab", "Win", "NumAdd", "NumDiv", "NumDot", "NumMul", "NumSub"})
            t.emplace(w, 24.0f);
        for (char c = '0'; c <= '9'; c++) t.emplace(std::string("Num") + c, 24.0f);
        for (const char* w : {"Arrows", "Caps", "Ctrl", "Home", "Menu", "NumLock", "Pause", "WASD"}) t.emplace(w, 28.0f);
        for (const char* w : {"Enter", "Insert", "NumEnter", "PrtSc", "ScrLk", "Shift"}) t.emplace(w, 32.0f);
        t.emplace("Delete", 36.0f);
        t.emplace("PageUp", 36.0f);
        t.emplace("PageDown", 40.0f);
        t.emplace("Space", 44.0f);
        t.emplace("Backspace", 52.0f);
        return t;
    }();
    return m;
}

// The eleven button glyphs of the font's button sheet, in glyph order 92..102.
constexpr const char* kGlyphTokens[11] = {"A", "B", "CR", "CL", "CU", "CD", "START", "DPAD", "Z", "L", "R"};
// The width table has two bytes per glyph, so START, at place 6 in the list above, is glyph 98 at
// byte 196.
constexpr uint32_t kFirstButtonGlyph = 92;

// The widths a table held before this code changed them. The table's address is kept to tell
// whether the copy still belongs to the font in that slot.
struct SavedWidths {
    bool taken = false;
    uint32_t table = 0;
    std::array<uint16_t, 11> widths{};
};
// One place per font sheet; fit_button_glyphs limits its sheet count to three to match.
std::array<SavedWidths, 3> g_saved;

bool keyboard_active() {
    const OverlayServices& sh = overlay_services();
    return sh.input.keyboard_mode && sh.input.keyboard_mode();
}

// The letter pictures "key_g_%02x" by character code, looked up once.
int letter_picture(unsigned char c) {
    // Code 0x41 asks for "key_g_41". The indexes found by the first call are kept for the whole
    // run, so the pictures must be known by then.
    static const std::array<int, 256> pictures = [] {
        std::array<int, 256> t;
        for (unsigned k = 0; k < 256; k++) {
            char name[16];
            std::snprintf(name, sizeof name, "key_g_%02x", k);
            t[k] = ui_art_index(name);
        }
        return t;
    }();
    return pictures[c];
}

}  // namespace

// Uses the first binding, or the second when the first is empty; a low byte of zero means nothing
// is bound. The low byte is the kind and the upper half the code, so 0x00030002 is kind 2, code 3,
// the right mouse button. Mouse labels carry only a picture, keys carry text and perhaps a cap
// word.
KeyLabel key_label_for_action(int action) {
    const OverlayServices& sh = overlay_services();
    KeyLabel out;
    uint32_t word = sh.controls.binding ? sh.controls.binding(action, 0) : 0;
    if ((word & 0xFF) == 0) word = sh.controls.binding ? sh.controls.binding(action, 1) : 0;
    if ((word & 0xFF) == 0) {
        out.text = "-";
        return out;
    }
    const uint32_t kind = word & 0xFF, code = word >> 16;
    if (kind == 3) {
        // Below 0x10000 the code half is zero, which is the wheel turning up; other codes show it
        // turning down.
        out.picture = word < 0x10000 ? "key_mouse_wheelup" : "key_mouse_wheeldown";
        return out;
    }
    if (kind == 2) {
        out.picture = mouse_picture(code);
        return out;
    }
    const std::string name = sh.controls.binding_name ? sh.controls.binding_name(word) : std::string();
    const char* t = short_text(name);
    // The short form wins, then keypad digits, then the full name.
    if (t) out.text = t;
    else if (name.size() == 8 && name.compare(0, 7, "Keypad ") == 0 && ascii_digit(static_cast<unsigned char>(name[7])))
        out.text = "N" + name.substr(7);
    else out.text = name;
    // Looked up by the full name, not by the shortened text: "Left Shift" has the text "Shft" but
    // the cap word "Shift".
    out.cap = cap_word(name);
    return out;
}

// Joins only the texts. An action bound to the mouse has a picture and no text, so it shows as
// "-", as an unbound one does.
KeyLabel join_key_labels(const std::vector<int>& actions) {
    KeyLabel out;
    for (const int a : actions) {
        const KeyLabel l = key_label_for_action(a);
        out.text += l.text.empty() ? "-" : l.text;
    }
    return out;
}

// Tokens for one button go straight to their action, and the sticks and the pad join several. A
// null or unknown token gives "?".
KeyLabel control_prompt_label(const char* token) {
    static const std::unordered_map<std::string_view, int> single = {
        {"A", act_a}, {"B", act_b}, {"CD", act_x}, {"CU", act_y}, {"CL", act_view}, {"CR", act_rt},
        {"Z", act_lt}, {"L", act_lb}, {"R", act_rb}, {"START", act_menu}, {"L3", fast_forward}, {"R3", camera_reset}};
    const std::string_view t = token ? token : "";
    if (const auto it = single.find(t); it != single.end()) return key_label_for_action(it->second);
    if (t == "LS") {
        // The order is up, left, down, right so that the default letters spell WASD. The cap words
        // are joined in this order too, which is why the arrows are recognised as
        // "UpLeftDownRight". Other sets keep only their joined text.
        const std::vector<int> four = {move_up, move_left, move_down, move_right};
        KeyLabel out = join_key_labels(four);
        std::string caps;
        for (const int a : four) caps += key_label_for_action(a).cap;
        if (caps == "WASD") out.cap = "WASD";
        else if (caps == "UpLeftDownRight") out.cap = "Arrows";
        return out;
    }
    if (t == "RS") {
        const OverlayServices& sh = overlay_services();
        if (sh.controls.mouse_look && sh.controls.mouse_look()) {
            KeyLabel out;
            out.picture = "key_mouse_move";
            return out;
        }
        return join_key_labels({camera_up, camera_left, camera_down, camera_right});
    }
    if (t == "RSH") return join_key_labels({camera_left, camera_right});
    if (t == "DPAD") return join_key_labels({move_left, move_right});
    KeyLabel out;
    out.text = "?";
    return out;
}

// Gives a letter's advance at cap height 12, or -1 for characters that have no entry. Callers must
// test for the negative value. The zero for a space only marks it as known, as the callers use
// their own widths for it.
float key_letter_advance(unsigned char c) {
    static const std::array<float, 128> table = [] {
        std::array<float, 128> t;
        t.fill(-1.0f);
        const std::pair<float, const char*> rows[] = {
            {0.0f, " "}, {1.0f, "'.;"}, {1.125f, "Ii"}, {1.375f, "1"}, {1.625f, "Jj"}, {1.875f, "]"}, {2.0f, "["},
            {2.25f, "s"}, {2.375f, "efl"}, {2.5f, "-"}, {2.625f, "p"}, {2.75f, "ELSb"}, {2.875f, "F"}, {3.0f, "5"},
            {3.125f, "/P"}, {3.25f, "38r"}, {3.375f, "7Btuz"}, {3.5f, "26cdhn"}, {3.625f, "k"}, {3.75f, "+gvx"},
            {3.875f, "Ry"}, {4.0f, "49o"}, {4.125f, "0TUa"}, {4.25f, "DHKN"}, {4.375f, "CZ"}, {4.5f, "Y"},
            {4.625f, "G"}, {4.75f, "X"}, {4.875f, "AVq"}, {5.0f, "O"}, {5.25f, "m"}, {5.5f, "w"}, {5.75f, "Q"},
            {6.5f, "M"}, {7.125f, "W"}};
        for (const auto& [a, chars] : rows)
            for (const char* p = chars; *p; p++) t[static_cast<unsigned char>(*p)] = a;
        return t;
    }();
    return c < 128 ? table[c] : -1.0f;
}

// Puts 0.5 between letters but not before the first. "Ctrl" is 4.375 + 3.375 + 3.25 + 2.375 and
// three gaps, 14.875 in all. Characters without an advance add neither width nor gap.
float key_text_width(const std::string& text) {
    float w = 0.0f;
    bool first = true;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const float a = key_letter_advance(c);
        if (a < 0.0f) continue;
        if (!first) w += 0.5f;
        first = false;
        w += c == ' ' ? 1.4f : a;
    }
    return w;
}

// Zero means there is no ready cap, which sends the callers to the text.
float key_cap_width(const std::string& word) {
    const auto& m = cap_widths();
    const auto it = m.find(word);
    return it == m.end() ? 0.0f : it->second;
}

// Takes x and y in framebuffer pixels and the slot in units scaled by sx and sy. It tries the
// mouse picture first, then the ready cap, then a cap built around the text. Without a game
// context or a valid font it draws nothing and returns the cursor as it was.
uint32_t draw_key_label(uint8_t* rdram, uint32_t cursor, const char* token, float x, float y, float sx, float sy,
                        float slot_w, float slot_h, bool wide, bool restore) {
    recomp_context* game = overlay_state().game_context;
    if (!game || !game::mem::valid_game_pointer(mem_u32(rdram, game::mem::game_font_pointer))) return cursor;
    upload_ui_art(rdram);
    const float fx = static_cast<float>(mem_u16(rdram, game::mem::gfx_width)) / 320.0f;
    const float fy = static_cast<float>(mem_u16(rdram, game::mem::gfx_height)) / 240.0f;
    // Design units from here on; pictures are drawn at framebuffer positions.
    const float u = x / fx, v = y / fy, K = slot_w * sx / fx, l = slot_h * sy / fy, H = l / 12.0f;
    const KeyLabel label = control_prompt_label(token);
    uint32_t c = cursor;
    // Takes the wanted size in design units and divides by the picture's own size to get its
    // scale. A negative index, a missing picture, draws nothing.
    auto sized = [&](int index, float px, float py, float w, float h) {
        if (index < 0) return;
        const UiArt& art = ui_art(index);
        c = draw_ui_art(rdram, c, index, px * fx, py * fy, w * fx / art.width, h * fy / art.height);
    };
    const float f = wide ? 1.4f : 1.15f;
    const float U = label.cap.empty() ? 0.0f : key_cap_width(label.cap);
    // The room may exceed the slot: for l 12 it is at least 13.8, or 16.8 when wide.
    const float room = std::max(K, f * l);
    if (label.picture) {
        sized(ui_art_index_literal(label.picture), u + (K - l) / 2.0f, v, 14.0f / 12.0f * l, l);
    } else if (U > 0.0f && room >= 0.85f * U * H && ui_art_index(("kc_" + label.cap).c_str()) >= 0) {
        const int index = ui_art_index(("kc_" + label.cap).c_str());
        // A ready cap may shrink to 85 percent of its width. With H 1 and room 14, "F5" is 16
        // wide, needs 13.6 and is drawn at 0.875, centred in the slot. "Tab" at 24 would need
        // 20.4, so it goes to the built cap instead.
        const float P = std::min(1.0f, room / (U * H));
        const UiArt& art = ui_art(index);
        sized(index, u + (K - U * H * P) / 2.0f, v + (l - l * P) / 2.0f, art.width * H * P, l * P);
    } else {
        // A cap built of its two ends and a stretched middle, with the text set on it.
        const std::string& text = label.text;
        const float N = K - 0.55f * l - 0.5f;
        const float M = key_text_width(text) * H;
        // Shrinks the text to the room between the cap's ends and never enlarges it. "Tab"
        // measures 12; with K 14 and l 12 the room is 6.9, so O is 0.575. Text of no width keeps
        // 1, which avoids a division by zero.
        const float O = M > 0.0f ? std::min(1.0f, N / M) : 1.0f;
        const float P2 = M * O + 0.55f * l;
        const float g = wide ? 1.4f : 0.9f;
        // The cap is at least as wide as the slot and grows past it only if the text and its
        // margins need more. In the "Tab" case they need 13.5, so the cap stays at 14.
        const float Q = std::max(f * l, K) < P2 ? std::max(g * l, P2) : std::max(f * l, K);
        const float x0 = u + (K - Q) / 2.0f, S = l / 3.0f;
        // The pieces overlap on purpose. With l 12 and Q 14, counted from x0, the left end covers
        // 0 to 6, the middle 3 to 11 and the right end 9 to 15, so no gap shows between them.
        sized(ui_art_index_literal("key_cap_l"), x0, v, l / 2.0f, l);
        // The middle spans the room between the ends' inner edges, never past the right end.
        sized(ui_art_index_literal("key_cap_m"), x0 + S - 1.0f, v, std::max(0.0f, Q - 2.0f * S) + 2.0f, l);
        sized(ui_art_index_literal("key_cap_r"), x0 + Q - S - 1.0f, v, l / 2.0f, l);
        float pen = x0 + (Q - M * O) / 2.0f;
        for (const char ch : text) {
            const unsigned char ch8 = static_cast<unsigned char>(ch);
            const float a = key_letter_advance(ch8);
            // Skips the same characters as key_text_width; otherwise the pen would leave the
            // centred span measured there.
            if (a < 0.0f) continue;
            if (ch8 != ' ') {
                const int index = letter_picture(ch8);
                if (index >= 0) {
                    const UiArt& art = ui_art(index);
                    const float k = H * O;
                    // Centres the picture on its letter's advance, allowing for two units of its
                    // width beyond it. The second term moves shrunken letters down by about half
                    // the height they lost, and is zero at full size.
                    c = draw_ui_art(rdram, c, index, (pen - (art.width - 2.0f - a) / 2.0f * k) * fx,
                                    (v + (1.0f - O) * 0.4958333f * l) * fy, k * fx, k * fy);
                }
            }
            // Both steps include the 0.5 gap, so 1.9 is the 1.4 of a space in key_text_width plus
            // that gap. The two places must change together.
            pen += (ch8 == ' ' ? 1.9f : a + 0.5f) * H * O;
        }
    }
    if (restore) {
        // The call gets a copy, so the registers in the shared game context are not changed.
        recomp_context copy = *game;
        c = front_end::begin_game_image_mode(rdram, &copy, c);
    }
    return c;
}

// Drops the copies taken from this sheet's width table. Without this, a new table at the same
// address would pass for the old one and receive the old font's widths.
void forget_button_glyph_widths(uint8_t* rdram, uint32_t, uint64_t sheet) {
    const uint32_t table = mem_u32(rdram, static_cast<uint32_t>(sheet) + game::mem::font_sheet::widths);
    for (SavedWidths& s : g_saved)
        if (s.taken && s.table == table) s.taken = false;
}

// Can run again and again without the widths growing, because each new width is worked out from
// the saved copy or the label, not from what the table holds now.
void fit_button_glyphs(uint8_t* rdram, recomp_context*) {
    // The title picture draws the versions window; once it stops, the window must not keep the
    // game's input.
    close_stale_versions_window(pak::now_ns());
    const uint32_t font = mem_u32(rdram, game::mem::game_font_pointer);
    if (!game::mem::valid_game_pointer(font)) return;
    const uint32_t sheets = mem_u32(rdram, font + game::mem::font::table);
    if (!game::mem::valid_game_pointer(sheets)) return;
    const uint32_t count = std::min<uint32_t>(3, mem_u8(rdram, font + game::mem::font::count));
    const bool keyboard = keyboard_active();
    bool changed = false;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t entry = sheets + game::mem::font_sheet::size * i;
        // Only a sheet whose picture is 36 by 414 is taken for the button sheet. In the others,
        // entries 92 to 102 are left alone.
        const uint32_t picture = mem_u32(rdram, entry + game::mem::font_sheet::image), table = mem_u32(rdram, entry + game::mem::font_sheet::widths);
        if (!game::mem::valid_game_pointer(picture) || mem_u16(rdram, picture + game::mem::image_item::width) != 36 || mem_u16(rdram, picture + game::mem::image_item::height) != 414 ||
            !game::mem::valid_game_pointer(table))
            continue;
        SavedWidths& saved = g_saved[i];
        // A copy belongs to one width table: another table in this slot is another font.
        if (!saved.taken || saved.table != table) {
            // The copy must be taken before the first write to the table, or widened values would
            // be kept as the game's own.
            saved.taken = true;
            saved.table = table;
            for (int k = 0; k < 11; k++) saved.widths[k] = mem_u16(rdram, table + 2u * (kFirstButtonGlyph + static_cast<uint32_t>(k)));
        }
        for (int k = 0; k < 11; k++) {
            // Starts from the saved width, so with the keyboard not in use the loop puts the
            // game's widths back.
            uint16_t w = saved.widths[k];
            if (keyboard) {
                const KeyLabel label = control_prompt_label(kGlyphTokens[k]);
                const float U = label.cap.empty() ? 0.0f : key_cap_width(label.cap);
                if (label.picture) {
                    w = 9;
                } else if (U > 0.0f) {
                    // Cap widths are measured at height 12 and the glyph is 9 high, so "Shift" at
                    // 32 becomes 24 and a letter at 12 becomes 9.
                    w = static_cast<uint16_t>(std::ceil(U * 9.0f / 12.0f));
                } else {
                    // The 4.95 is the same 0.55 of the height that draw_key_label keeps for the
                    // cap's ends, here at height 9. "AD" measures 9.625, giving 7.22 + 4.95,
                    // rounded up to 13. A lone "-" comes to 7 and is raised to 9.
                    const int t = static_cast<int>(std::ceil(key_text_width(label.text) * 9.0f / 12.0f + 4.95f));
                    w = static_cast<uint16_t>(t < 10 ? 9 : t);
                }
            }
            uint16_t& at = mem_u16(rdram, table + 2u * (kFirstButtonGlyph + static_cast<uint32_t>(k)));
            // Writing only real differences keeps the flag false on ordinary calls, so the stored
            // text advances are not thrown away each time.
            if (at != w) {
                at = w;
                changed = true;
            }
        }
    }
    // Advances worked out with the old widths no longer fit the table, so they have to be measured
    // again.
    if (changed) front_end::forget_text_advances();
}

// Forgets the copies without writing them back. The next fit takes whatever the tables then hold
// as the game's own widths.
void reset_key_labels() { g_saved = {}; }

}  // namespace morva
