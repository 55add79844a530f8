// The kit's calls into game code, its drawing of render states, pictures and panels, the menu
// sounds and the menu input words.
#include <cmath>
#include <emmintrin.h>
#include <utility>

#include "draw_kit/draw_kit.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace morva::front_end {

namespace {
UiArtTable g_art;

// Round to nearest, halves away from zero, in single precision.
float round_away(float v) { return std::roundf(v); }
int32_t round_count(float v) {
    const float r = std::roundf(v);
    return r >= 1.0f ? static_cast<int32_t>(r) : 1;
}

// A picture's size in pixels; false when the table has no such picture.
bool art_size(int index, float& w, float& h) {
    return index >= 0 && g_art.size && g_art.size(index, &w, &h) && w > 0.0f && h > 0.0f;
}
int find_art(const char* name) { return g_art.find ? g_art.find(name) : -1; }

// The whole register set, copied in 16-byte moves: a text draws one game call per character,
// and the compiler's string-move copy of these 544 bytes cost more than the call it prepares.
template <std::size_t... I>
void copy_blocks(__m128i* d, const __m128i* s, std::index_sequence<I...>) {
    (_mm_storeu_si128(d + I, _mm_loadu_si128(s + I)), ...);
}
void copy_context(recomp_context& to, const recomp_context& from) {
    static_assert(sizeof(recomp_context) % sizeof(__m128i) == 0);
    copy_blocks(reinterpret_cast<__m128i*>(&to), reinterpret_cast<const __m128i*>(&from),
                std::make_index_sequence<sizeof(recomp_context) / sizeof(__m128i)>{});
}

// Draws picture `index` over w x h design units at (x, y).
uint32_t draw_index_sized(uint8_t* rdram, uint32_t cursor, int index, float x, float y, float w, float h, float sx,
                          float sy) {
    float pw = 0, ph = 0;
    if (!g_art.draw || !art_size(index, pw, ph)) return cursor;
    return g_art.draw(rdram, cursor, index, x * sx, y * sy, w / pw * sx, h / ph * sy);
}
}  // namespace

void begin_game_call(recomp_context& callee, const recomp_context& caller) {
    // The callee runs on a copy of the caller's registers (one copy rather than a copy kept
    // and put back): it starts from exactly the caller's registers, and whatever it leaves in
    // them, the caller's stay as they were. Odd float registers kept inside the context are
    // found in the copy.
    copy_context(callee, caller);
    const auto* inside = reinterpret_cast<const uint8_t*>(caller.odd_float);
    const auto* begin = reinterpret_cast<const uint8_t*>(&caller);
    if (inside >= begin && inside < begin + sizeof caller)
        callee.odd_float = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&callee) + (inside - begin));
    // The callee may keep its arguments in the 16 bytes above its sp, and finds a fifth and
    // further ones at sp + 0x10: a frame of its own below the caller's.
    recomp::set_gpr32(&callee, reg::sp, static_cast<uint32_t>(caller.gpr[reg::sp]) - 64u);
}

uint32_t game_call_at(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> words) {
    return game_call(rdram, ctx, recomp::get_function(static_cast<int32_t>(address)), words);
}

void set_ui_art_table(const UiArtTable& table) { g_art = table; }
const UiArtTable& ui_art_table() { return g_art; }

uint32_t screen_width(uint8_t* rdram) { return recomp::mem_u32(rdram, game::mem::gfx_req_width) & 0xFFFFu; }
uint32_t screen_height(uint8_t* rdram) { return recomp::mem_u32(rdram, game::mem::gfx_req_height) & 0xFFFFu; }

uint32_t emit_sprite_mode(uint8_t* rdram, uint32_t cursor, uint32_t rgba) { return morva::emit_sprite_mode(rdram, cursor, rgba); }

uint32_t begin_game_image_mode(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    return game_call_at(rdram, ctx, game::fn::BeginImageDrawing, {cursor, 6, screen_width(rdram), screen_height(rdram)});
}

uint32_t draw_ui_art_sized(uint8_t* rdram, uint32_t cursor, const char* name, float x, float y, float w, float h,
                           float sx, float sy) {
    return draw_index_sized(rdram, cursor, find_art(name), x, y, w, h, sx, sy);
}

uint32_t draw_ui_art_shrunk(uint8_t* rdram, uint32_t cursor, int index, float x, float y, float sx, float sy) {
    float pw = 0, ph = 0;
    if (!g_art.draw || !art_size(index, pw, ph)) return cursor;
    const float y2 = y + ph * 0.15f * 0.5f * sy;
    return g_art.draw(rdram, cursor, index, round_away(x), round_away(y2), 0.85f * sx, 0.85f * sy);
}

uint32_t draw_panel_bar(uint8_t* rdram, uint32_t cursor, const char* left_cap, float x_left, float x_right, float y,
                        float h, float sx, float sy) {
    const float k = h / 30.0f;
    const int left = find_art(left_cap);
    float lw = 25.0f, lh = 0;
    if (!art_size(left, lw, lh)) lw = 25.0f;
    const float left_w = lw * k, right_w = 25.0f * k;
    cursor = draw_index_sized(rdram, cursor, left, x_left, y, left_w, h, sx, sy);
    cursor = draw_index_sized(rdram, cursor, find_art("tp_cap_r"), x_right - right_w, y, right_w, h, sx, sy);
    const float start = x_left + left_w, length = (x_right - right_w) - start;
    const int32_t n = round_count(length / (64.0f * k));
    const int mid = find_art("tp_bar_mid");
    const float piece = length / static_cast<float>(n);
    for (int32_t i = 0; i < n; i++)
        cursor = draw_index_sized(rdram, cursor, mid, start + static_cast<float>(i) * length / static_cast<float>(n), y,
                                  piece, h, sx, sy);
    return cursor;
}

uint32_t draw_panel_frame(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, float x0, float y0, float x1, float y1,
                          int32_t alpha) {
    cursor = emit_sprite_mode(rdram, cursor, 0xFFFFFF00u | (static_cast<uint32_t>(alpha) & 0xFFu));
    const float sx = static_cast<float>(screen_width(rdram)) / 320.0f;
    const float sy = static_cast<float>(screen_height(rdram)) / 240.0f;
    const float left = x0 + 3.0f, top = y0 + 31.15f, right = x1 - 3.0f, bottom = y1 - 13.0f;
    const float w = right - left, h = bottom - top;
    const int32_t nx = round_count(w / 32.0f), ny = round_count(h / 32.0f);
    const float tw = w / static_cast<float>(nx), th = h / static_cast<float>(ny);
    const int body = find_art("tp_body");
    for (int32_t r = 0; r < ny; r++)
        for (int32_t c = 0; c < nx; c++)
            cursor = draw_index_sized(rdram, cursor, body, left + static_cast<float>(c) * w / static_cast<float>(nx),
                                      top + static_cast<float>(r) * h / static_cast<float>(ny), tw, th, sx, sy);
    const int32_t nr = round_count(h / 64.0f);
    const float rh = h / static_cast<float>(nr);
    const int rail_l = find_art("tp_rail_l"), rail_r = find_art("tp_rail_r");
    for (int32_t k = 0; k < nr; k++) {
        const float ry = top + static_cast<float>(k) * h / static_cast<float>(nr);
        cursor = draw_index_sized(rdram, cursor, rail_l, x0 + 1.0f, ry, 5.0f, rh, sx, sy);
        cursor = draw_index_sized(rdram, cursor, rail_r, x1 - 6.0f, ry, 5.0f, rh, sx, sy);
    }
    cursor = draw_panel_bar(rdram, cursor, "tp_cap_l", x0 - 10.0f, x1 + 10.0f, y0 + 7.0f, 28.0f, sx, sy);
    cursor = draw_panel_bar(rdram, cursor, "tp_cap_l", x0 - 2.0f, x1 + 2.0f, y1 - 15.0f, 16.0f, sx, sy);
    return begin_game_image_mode(rdram, ctx, cursor);
}

void play_game_sound(uint8_t* rdram, recomp_context* ctx, uint32_t id, int32_t parameter) {
    game_call_at(rdram, ctx, game::fn::PlaySoundEffect,
                 {game::mem::sound_manager, id, 0, 0x3F800000u, static_cast<uint32_t>(parameter), 0});
}

MenuInput menu_input_from(uint32_t buttons, float stick_x, float stick_y, int32_t& previous, int32_t& hold) {
    MenuInput in;
    in.held = buttons & 0xFFFFu;
    if (stick_y > 0.5f) in.held |= button::up;
    if (stick_y < -0.5f) in.held |= button::down;
    if (stick_x < -0.5f) in.held |= button::left;
    if (stick_x > 0.5f) in.held |= button::right;
    hold = (in.held & button::dpad) != 0 ? hold + 1 : 0;
    in.pressed = in.held & ~static_cast<uint32_t>(previous);
    in.repeat = in.pressed;
    if (hold >= 25 && hold % 6 == 0) in.repeat |= in.held & button::dpad;
    // The press that opened the screen stays unseen until A is let go.
    if (!(previous == -1 && (in.held & button::a) != 0)) previous = static_cast<int32_t>(in.held);
    return in;
}

}  // namespace morva::front_end
