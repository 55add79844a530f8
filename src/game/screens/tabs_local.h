#pragma once
// What the character screens and their tab panels share: the shown member's character record, a
// system text, a widget's height, the game font's sheet, a placed picture.
#include <cstdint>

#include "recomp/memory.h"
#include "screens/screens.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "memory/memory.h"
#include "memory/prelude.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"

namespace game::screens::tabs {

// The character record of the member a panel shows (party slot at +4 x its member byte).
inline uint32_t tab_member(uint8_t* rdram, uint32_t panel) {
    return recomp::mem_u32(rdram, recomp::mem_u32(rdram, mem::party_record) + 4u * recomp::mem_u8(rdram, panel + mem::item_list::member));
}

// System text k.
inline uint32_t tab_text(uint8_t* rdram, uint32_t k) {
    return recomp::mem_u32(rdram, recomp::mem_u32(rdram, mem::text_table) + 4 * k);
}

// A widget's height (its class's height slot), as the unsigned half the game keeps.
inline uint32_t widget_height(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    return static_cast<uint16_t>(widgets::call_virtual(rdram, ctx, w, widgets::slot_get_height));
}

// Selects the game font's sheet held in the word at `sheet_word`.
inline void select_sheet(uint8_t* rdram, recomp_context* ctx, uint32_t sheet_word) {
    abi::call(FontSelectSheet, rdram, ctx, recomp::mem_u32(rdram, mem::game_font_pointer), recomp::mem_u32(rdram, sheet_word));
}

// An image widget of a bundle picture at (x, y), added to `parent`.
inline uint32_t placed_image(uint8_t* rdram, recomp_context* ctx, uint32_t parent, uint32_t picture, int32_t x, int32_t y) {
    const uint32_t w = widgets::new_bundle_picture(rdram, ctx, picture);
    abi::call(WidgetSetPosition, rdram, ctx, w, s16_word(x), s16_word(y));
    widgets::call_virtual(rdram, ctx, parent, widgets::slot_add_child, w);
    return w;
}

}  // namespace game::screens::tabs
