#pragma once
// What the widget-kit files of the HUD area share: the records of the panel, list panel, entry
// list and page stack, their game data, and virtual calls with stack arguments.
#include <cstdint>
#include <initializer_list>

#include "call.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "widgets/entries.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"

namespace game::hud {

using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using widgets::wf::alpha;

// Panel widget: a Widget whose class data is a ListData (widgets/list_data.h offsets).
inline constexpr uint32_t panel_vtable = 0x800CEAC0;
inline constexpr uint32_t panel_tag = 0x800CEAB0;          // source-file tag of the row array
inline constexpr uint32_t panel_alpha_scale = 0x800CEAB4;  // f32: the panel's alpha is divided by it

// List panel.
inline constexpr uint32_t list_panel_vtable = 0x800CF4A0;
namespace lp {
inline constexpr uint32_t caption = 0x7C, list = 0x80, arrows = 0x84, member = 0x88;
}
inline constexpr uint16_t left_arrow_picture = 0x38D0, right_arrow_picture = 0x38CF;

// Entry list.
inline constexpr uint32_t entry_list_vtable = 0x800CEDC8;
inline constexpr uint32_t entry_list_tag = 0x800CEDC0;
namespace el {
inline constexpr uint32_t entries = 0x7C, capacity = 0x80, count = 0x82, laid_out = 0x84;
inline constexpr uint32_t size = 0x88;
// Entry (12 bytes).
inline constexpr uint32_t widget = 0, dx = 4, dy = 6, take_colour = 8, entry_size = 12;
}  // namespace el

// Page stack.
inline constexpr uint32_t page_stack_vtable = 0x800CEEA0;
inline constexpr uint32_t stack_page_vtable = 0x800CEF70;
inline constexpr uint32_t page_curve = 0x800E65C0;  // 48-byte curve record of the page turns
inline constexpr uint32_t page_turn_frames = 60;
inline constexpr uint32_t slide_effect_size = 80;
namespace ps {
inline constexpr uint32_t first = 0x7C, current = 0x80, leaving = 0x84, effects = 0x88;
inline constexpr uint32_t effect_count = 0x90;  // the list's running effects
inline constexpr uint32_t index = 0x98, pushed = 0x9C, shown = 0xA0;
inline constexpr uint32_t size = 0xA4;
inline constexpr uint32_t effect_capacity = 8;
}  // namespace ps
namespace page {
inline constexpr uint32_t previous = 0x7C, next = 0x80;
inline constexpr uint32_t slot_activate = 25, slot_deactivate = 26, slot_tick = 27;
}  // namespace page

// The deferred free queue of the game (kind 4: a picture).
inline constexpr uint32_t free_queue = 0x800D96B0;
inline constexpr uint32_t free_kind_picture = 4;

// SetColour (slot 9) with four bytes.
inline void set_colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t r, uint32_t g, uint32_t b,
                       uint32_t a) {
    const widgets::Bound f = widgets::virtual_slot(rdram, w, widgets::slot_set_colour);
    call_game(rdram, ctx, f.fn, {f.self, r, g, b, a});
}
// A 124-byte object from the game's operator new.
inline uint32_t new_object(uint8_t* rdram, recomp_context* ctx, uint32_t size = widgets::wf::size) {
    return abi::call(operator_new, rdram, ctx, size);
}

}  // namespace game::hud
