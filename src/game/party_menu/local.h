#pragma once
// What the party menu's files share: calls by console address, the game texts, the party
// and its inventory, and the frame every window is built with (frame.cpp).
#include <cstdint>
#include <initializer_list>

#include "memory/prelude.h"
#include "party_menu/party_menu.h"
#include "recomp/memory.h"
#include "memory/memory.h"
#include "memory/records/characters.h"
#include "memory/records/items.h"

namespace game::party_menu {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;


// The game text at a byte offset of the text table.
inline uint32_t text(uint8_t* rdram, uint32_t offset) { return mem_u32(rdram, mem_u32(rdram, mem::text_table) + offset); }

inline uint32_t party(uint8_t* rdram) { return mem_u32(rdram, mem::party_record); }
// The character in a party slot (0 for an empty slot).
inline uint32_t member(uint8_t* rdram, uint32_t slot) { return mem_u32(rdram, party(rdram) + 4u * slot); }
// The party member a window is for (the low byte of its member word).
inline uint8_t window_member(uint8_t* rdram, uint32_t window) { return mem_u8(rdram, window + mem::party_menu_window::member_byte); }

// The party inventory's virtual slots: 10 finds an id (-1 when absent), 13 the quantity at
// an index.
uint32_t inventory_find(uint8_t* rdram, recomp_context* ctx, uint32_t id);
int32_t inventory_quantity(uint8_t* rdram, recomp_context* ctx, uint32_t index);
inline constexpr uint32_t not_found = 0xFFFFFFFFu;

// The title label and the list widget of a window: the title centred at x 93, the list of
// `size` entries under it (kept at +0x80) with the window's highlight pulse. Gives the title.
uint32_t build_frame(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t size, uint32_t title_offset);
// A text label holding a copy of `text`, for a list.
uint32_t new_text_row(uint8_t* rdram, recomp_context* ctx, uint32_t text);
// A text row with its value appended to a list. Gives the row.
uint32_t append_text_row(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t text, uint32_t value);
// A confirm press on a window without a list closes the window: true when it did.
bool close_without_list(uint8_t* rdram, recomp_context* ctx, uint32_t window);
// A details screen over a temporary record on the stack: `fill`(record, key) fills the
// cleared record, a 128-byte screen is built by `screen`(object, record) and opened, and
// `release`(record) frees what the record holds.
struct RecordScreen {
    uint32_t record_size, fill, screen, release;
};
void show_record_screen(uint8_t* rdram, recomp_context* ctx, const RecordScreen& how, uint32_t key);
// The selected row of a window's list, or 0 (no list, or an empty one).
uint32_t selected_row(uint8_t* rdram, recomp_context* ctx, uint32_t window);
// Opens a window: appended to the main window list.
void show_window(uint8_t* rdram, recomp_context* ctx, uint32_t window);

}  // namespace game::party_menu
