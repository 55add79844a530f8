// The name entry's buttons: the directions move over the key grid and preview the key under
// the grid cursor, A presses the key, B cancels, Start goes to the end key and confirms there.
// A confirmed text that is a code word runs the word and brings the old name back.
#include "events/events.h"
#include "hud/hud.h"
#include "memory/records/screens.h"
#include "memory/records/widgets.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/hud.h"

namespace game {

namespace name_input_detail {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

constexpr uint8_t end_key = 0x5C, delete_key = 0x7E, cancel_key = 0x60, space = 0x20;
constexpr uint32_t result = mem::widget::byte_5c;  // u8 of the window
constexpr uint32_t name_label_code = 153;
constexpr uint32_t move_sound = 1853;

struct Entry {
    uint32_t window, data, grid, gdata, edit;
};
Entry entry_of(uint8_t* rdram, uint32_t window) {
    const uint32_t data = mem_u32(rdram, window + mem::widget::class_data);
    const uint32_t grid = mem_u32(rdram, data + mem::name_entry::grid);
    return {window, data, grid, mem_u32(rdram, grid + mem::widget::class_data), mem_u32(rdram, data + mem::name_entry::edit)};
}
uint32_t position(uint8_t* rdram, const Entry& e) { return mem_u8(rdram, e.data + mem::name_entry::position); }
void set_position(uint8_t* rdram, const Entry& e, uint32_t p) { mem_u8(rdram, e.data + mem::name_entry::position) = static_cast<uint8_t>(p); }
uint16_t key_count(uint8_t* rdram, const Entry& e) { return mem_u16(rdram, e.gdata + mem::grid_data::count); }

// The grid cursor on the end key (the last key) with the cursor picture on it.
void select_end_key(uint8_t* rdram, recomp_context* ctx, const Entry& e) {
    mem_u16(rdram, e.gdata + mem::grid_data::cursor) = static_cast<uint16_t>(key_count(rdram, e) - 1);
    hud::name_entry_place_cursor(rdram, ctx, e.window);
}

// The grid's A: the key under its cursor when that is a text key, else 0.
uint32_t pressed_key(uint8_t* rdram, recomp_context* ctx, const Entry& e) {
    const uint32_t k = widgets::call_virtual(rdram, ctx, e.grid, 15);
    if (k == 0 || widgets::kind_of(rdram, ctx, k) != widgets::kind_text_box) return 0;
    return k;
}

void move(uint8_t* rdram, recomp_context* ctx, uint32_t slot, bool sound) {
    const Entry e = entry_of(rdram, abi::a1(ctx));
    const uint32_t k = widgets::call_virtual(rdram, ctx, e.grid, slot);
    if (k != 0) mem_u8(rdram, e.edit + position(rdram, e)) = mem_u8(rdram, k + mem::widget::half_5e + 1);
    hud::name_entry_place_cursor(rdram, ctx, e.window);
    if (sound)
        call_game(rdram, ctx, PlaySoundEffect, {mem::sound_manager, move_sound, 0, abi::float_bits(1.0f), 30, 0});
    abi::ret(ctx, 0);
}

// The name label of the main window's party page that shows this name gets the new text.
void refresh_name_label(uint8_t* rdram, recomp_context* ctx, uint32_t edit) {
    const uint32_t main = mem_u32(rdram, mem::smode_main_window);
    if (main == 0) return;
    const uint32_t record = mem_u32(rdram, main + mem::widget::class_data);
    const uint32_t d = record != 0 ? mem_u32(rdram, record + mem::paged_menu::party_page) : 0;
    if (d == 0) return;
    const uint32_t l = mem_u32(rdram, d + mem::party_page::carousel);
    if (l == 0) return;
    const uint32_t count = mem_u8(rdram, l + mem::portrait_carousel::count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t w = mem_u32(rdram, l + mem::portrait_carousel::portraits + 4 * i);
        if (w == 0 || mem_u16(rdram, w + mem::widget::half_5e) != name_label_code) continue;
        abi::call(ListWidgetRefreshEntry, rdram, ctx, mem_u32(rdram, l + mem::portrait_carousel::names + 4 * i), edit, 1);
        return;
    }
}

// The end key pressed, or Start on it: the typed text becomes the name unless it is empty or
// a code word. Gives the callback's answer: the window when the edit is over, else 0.
uint32_t confirm(uint8_t* rdram, recomp_context* ctx, const Entry& e) {
    uint32_t p = position(rdram, e);
    if (p != 0 && mem_u8(rdram, e.edit + p) == end_key) mem_u8(rdram, e.edit + p) = 0;
    for (uint32_t i = 1; i < mem::name_entry::edit_size - 1 && mem_u8(rdram, e.edit + i) != 0; i++) {
        const uint8_t c = mem_u8(rdram, e.edit + i);
        if (c >= 'A' && c <= 'Z' && mem_u8(rdram, e.edit + i - 1) != space) mem_u8(rdram, e.edit + i) = static_cast<uint8_t>(c + 0x20);
    }
    if (p == 0) return 0;
    const uint32_t caller = mem_u32(rdram, e.data + mem::name_entry::caller_buffer);
    // The code words are the screens' own, checked through the function table.
    if (abi::call_at(rdram, ctx, fn::MatchCodeWord, {e.edit}) != 0) {
        if (caller == 0) {
            // No name to bring back: the edit ends as a cancel.
            mem_u8(rdram, e.window + result) = 0;
            return e.window;
        }
        // The old name back, at most the ten characters the edit buffer holds.
        uint32_t n = 0;
        for (; n < mem::name_entry::edit_size - 1 && mem_u8(rdram, caller + n) != 0; n++) mem_u8(rdram, e.edit + n) = mem_u8(rdram, caller + n);
        mem_u8(rdram, e.edit + n) = 0;
        p = n >= 10 ? 9 : n;
        set_position(rdram, e, p);
        mem_u8(rdram, e.edit + p) = end_key;
        mem_u8(rdram, e.edit + p + 1) = 0;
        return 0;
    }
    if (caller == 0) {
        // Nowhere to write the name: ends as a cancel.
        mem_u8(rdram, e.window + result) = 0;
        return e.window;
    }
    for (uint32_t i = 0; i < mem::name_entry::edit_size; i++) {
        const uint8_t c = mem_u8(rdram, e.edit + i);
        mem_u8(rdram, caller + i) = c;
        if (c == 0) break;
    }
    mem_u8(rdram, e.window + result) = static_cast<uint8_t>(p);
    refresh_name_label(rdram, ctx, e.edit);
    return e.window;
}

}  // namespace name_input_detail

GAME_FUNC(func_8002DB40) { name_input_detail::move(rdram, ctx, 11, false); }
GAME_FUNC(func_8002DC8C) { name_input_detail::move(rdram, ctx, 12, false); }
GAME_FUNC(func_8002D860) { name_input_detail::move(rdram, ctx, 13, true); }
GAME_FUNC(func_8002D9D0) { name_input_detail::move(rdram, ctx, 14, true); }

GAME_FUNC(func_8002DDD8) {
    const uint32_t window = abi::a1(ctx);
    recomp::mem_u8(rdram, window + name_input_detail::result) = 0;
    abi::ret(ctx, window);
}

GAME_FUNC(NameEntryOnA) {
    namespace d = name_input_detail;
    using recomp::mem_u8;
    const d::Entry e = d::entry_of(rdram, abi::a1(ctx));
    const uint32_t k = d::pressed_key(rdram, ctx, e);
    if (k == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint16_t c = recomp::mem_u16(rdram, k + mem::widget::half_5e);
    const uint32_t p = d::position(rdram, e);
    if (c == d::cancel_key) {
        mem_u8(rdram, e.window + d::result) = 0;
        abi::ret(ctx, e.window);
        return;
    }
    if (c == d::end_key) {
        abi::ret(ctx, d::confirm(rdram, ctx, e));
        return;
    }
    if (c == d::delete_key) {
        mem_u8(rdram, e.edit + p) = 0;
        const uint32_t back = p > 0 ? p - 1 : 0;
        d::set_position(rdram, e, back);
        mem_u8(rdram, e.edit + back) = static_cast<uint8_t>(c);
    } else if (!(p == 0 && c == d::space)) {
        if (p < 9) {
            d::set_position(rdram, e, p + 1);
            mem_u8(rdram, e.edit + p + 1) = static_cast<uint8_t>(c);
        } else {
            d::select_end_key(rdram, ctx, e);
        }
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(NameEntryOnStart) {
    namespace d = name_input_detail;
    const d::Entry e = d::entry_of(rdram, abi::a1(ctx));
    if (d::pressed_key(rdram, ctx, e) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    if (recomp::mem_u16(rdram, e.gdata + mem::grid_data::cursor) == d::key_count(rdram, e) - 1) {
        abi::ret(ctx, d::confirm(rdram, ctx, e));
        return;
    }
    d::select_end_key(rdram, ctx, e);
    recomp::mem_u8(rdram, e.edit + d::position(rdram, e)) = d::end_key;
    abi::ret(ctx, 0);
}

}  // namespace game
