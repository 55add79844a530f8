#pragma once
// What the character pages' rows share: new text boxes and pictures, the colours of their
// texts, texts of the main table's groups, picture-table answers and the party's members.
#include <cstdint>

#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "libs/printf/printf.h"
#include "recomp/memory.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game::screens::rows {

struct Rgba {
    uint8_t r, g, b, a;
};
inline constexpr Rgba text_colour{130, 80, 80, 255}, lower_colour{128, 0, 0, 255}, higher_colour{0, 128, 0, 255};

inline uint32_t group_text(uint8_t* rdram, uint32_t group_word, uint32_t i) {
    return recomp::mem_u32(rdram, recomp::mem_u32(rdram, group_word) + 4 * i);
}

// Party member k's character record.
inline uint32_t member(uint8_t* rdram, uint32_t k) {
    return recomp::mem_u32(rdram, recomp::mem_u32(rdram, mem::party_record) + 4 * k);
}

// Colour through the widget's slot 9, alpha in the stack word.
inline void set_colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, Rgba c) {
    widgets::set_colour(rdram, ctx, w, c.r, c.g, c.b, c.a);
}

// A 124-byte text box holding a copy of `text` (buffer = its length + 1).
inline uint32_t new_text(uint8_t* rdram, recomp_context* ctx, uint32_t text) {
    const uint32_t size = abi::call(strlen, rdram, ctx, text) + 1;
    return abi::call(TextBoxInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), text, size & 0xFFFFu);
}

// A text box of one number formatted with a game format.
inline uint32_t new_figure(uint8_t* rdram, recomp_context* ctx, uint32_t format, uint32_t value) {
    StackFrame local(ctx, 32);
    call_game(rdram, ctx, sprintf, {local.base(), format, value});
    return new_text(rdram, ctx, local.base());
}

// A 124-byte image widget of a bundle picture.
inline uint32_t new_picture(uint8_t* rdram, recomp_context* ctx, uint32_t picture) {
    const uint32_t w = abi::call(operator_new, rdram, ctx, mem::widget::size);
    return abi::call(ImageWidgetInit, rdram, ctx, w, abi::call(LoadBundleImage, rdram, ctx, picture));
}

// A picture table's answer for `key` (key, out word) -> found; 0 when the key is missing.
inline uint32_t table_picture(uint8_t* rdram, recomp_context* ctx, GameFunction table, uint32_t key, bool* found = nullptr) {
    StackFrame local(ctx, 8);
    recomp::mem_u32(rdram, local.base()) = 0;
    const bool hit = abi::call(table, rdram, ctx, key, local.base()) != 0;
    if (found != nullptr) *found = hit;
    return hit ? recomp::mem_u32(rdram, local.base()) : 0;
}

// A rebuilt page's old list panel: its highlight and view words (+0x10, +0x12).
struct KeptView {
    bool had = false;
    uint16_t highlight = 0, view_10 = 0, view_12 = 0;
};
// Keeps the old panel's view, takes it off the page (slot 7) and queues it for freeing.
KeptView drop_panel(uint8_t* rdram, recomp_context* ctx, uint32_t page);
// A new list panel of `capacity` rows in the page's list word, with the kept view words, the
// rows' colours and added to the page (slot 6).
uint32_t new_panel(uint8_t* rdram, recomp_context* ctx, uint32_t page, uint32_t capacity, const KeptView& kept);

}  // namespace game::screens::rows
