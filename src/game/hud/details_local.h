#pragma once
// What the details window files share: the line helpers, texts of the system text table, the
// font sheets and the window's sounds.
#include <cstdint>

#include "hud/local.h"
#include "libs/memory/memory.h"
#include "libs/printf/printf.h"
#include "util/util.h"
#include "memory/memory.h"
#include "memory/records/items.h"

namespace game::hud {

void play_sound(uint8_t* rdram, recomp_context* ctx, uint32_t id);
void select_sheet(uint8_t* rdram, recomp_context* ctx, uint32_t key_word);
uint32_t new_text_box(uint8_t* rdram, recomp_context* ctx, uint32_t text, uint32_t size);
uint32_t text_size(uint8_t* rdram, recomp_context* ctx, uint32_t text);
void place(uint8_t* rdram, recomp_context* ctx, uint32_t w, int32_t x, int32_t y);
uint32_t width_of(uint8_t* rdram, recomp_context* ctx, uint32_t w);
uint32_t height_of(uint8_t* rdram, recomp_context* ctx, uint32_t w);
void text_colour(uint8_t* rdram, recomp_context* ctx, uint32_t w);
void add_to_window(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t w);
uint32_t new_picture_widget(uint8_t* rdram, recomp_context* ctx, uint32_t picture);
// Moves the window's line cursor down.
void advance(uint8_t* rdram, uint32_t window, uint32_t by);
// A value right-aligned on the current line; the cursor goes below it.
void value_line(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t text);

// System text k.
inline uint32_t system_text(uint8_t* rdram, uint32_t k) { return mem_u32(rdram, mem_u32(rdram, mem::text_table) + 4 * k); }
// Text k of a text array whose address is held in a word.
inline uint32_t text_at(uint8_t* rdram, uint32_t word, uint32_t k) { return mem_u32(rdram, mem_u32(rdram, word) + 4 * k); }

}  // namespace game::hud

namespace game {
// The widget kit's names these files use (named one by one: a whole-namespace directive would
// meet the HUD's own names in a unity unit).
using widgets::call_virtual;
using widgets::Rect;
using widgets::render_rect;
using widgets::RenderCalls;
using widgets::slot_add_child;
using widgets::slot_get_height;
using widgets::slot_get_width;
using widgets::slot_update;
using widgets::slot_destructor;
}  // namespace game
