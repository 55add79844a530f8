// The details window that the character, trade and training screens show while C-down is held
// on a row: its frame, fades, update with the alternate font sheet and the close on C-down's
// release, and the helpers that put texts and pictures into it line by line. Also the plain
// text window with the same frame, and the render that draws children with the alternate sheet.
#include "events/events.h"
#include "hud/details_local.h"
#include "memory/memory.h"

namespace game {

using namespace hud;

namespace hud {

// The volume-like word is passed as the bit pattern of 1.0f because call_game takes its arguments
// as integer words; every sound played here differs only in its id.
void play_sound(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    call_game(rdram, ctx, PlaySoundEffect, {mem::sound_manager, id, 0, float_word(1.0f), 60, 0});
}

// `key_word` is the address of the word that holds the sheet's key, not the key itself. The choice
// stays in the font after the call, so code that selects the alternate sheet has to select the
// normal one again.
void select_sheet(uint8_t* rdram, recomp_context* ctx, uint32_t key_word) {
    abi::call(FontSelectSheet, rdram, ctx, mem_u32(rdram, mem::game_font_pointer), mem_u32(rdram, key_word));
}

uint32_t new_text_box(uint8_t* rdram, recomp_context* ctx, uint32_t text, uint32_t size) {
    return abi::call(TextBoxInit, rdram, ctx, new_object(rdram, ctx), text, size & 0xFFFFu);
}

// Counts the terminating zero, so a text of three letters gives 4.
uint32_t text_size(uint8_t* rdram, recomp_context* ctx, uint32_t text) {
    return abi::call(strlen, rdram, ctx, text) + 1;
}

// Both coordinates are cut to signed 16 bits, so callers can compute in 32 bits and pass negative
// results.
void place(uint8_t* rdram, recomp_context* ctx, uint32_t w, int32_t x, int32_t y) {
    abi::call(WidgetSetPosition, rdram, ctx, w, s16_word(static_cast<int16_t>(x)), s16_word(static_cast<int16_t>(y)));
}

// Asked through the widget's vtable, so one helper measures text boxes, pictures and windows; only
// the low 16 bits of the answer count.
uint32_t width_of(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    return call_virtual(rdram, ctx, w, slot_get_width) & 0xFFFFu;
}
uint32_t height_of(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    return call_virtual(rdram, ctx, w, slot_get_height) & 0xFFFFu;
}

void text_colour(uint8_t* rdram, recomp_context* ctx, uint32_t w) { widgets::set_colour(rdram, ctx, w, 130, 80, 80, 255); }

// Goes through the window's own vtable, which therefore has to be set before the first child is
// added this way.
void add_to_window(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t w) {
    call_virtual(rdram, ctx, window, slot_add_child, w);
}

// Expects a real picture number: callers that look a picture up test it for 0 first and skip the
// widget.
uint32_t new_picture_widget(uint8_t* rdram, recomp_context* ctx, uint32_t picture) {
    const uint32_t w = new_object(rdram, ctx);
    const uint32_t image = load_image(rdram, ctx, picture);
    return abi::call(ImageWidgetInit, rdram, ctx, w, image);
}

// The sum is cut to 16 bits, which lets comparison_row move the cursor up by passing a negated
// height.
void advance(uint8_t* rdram, uint32_t window, uint32_t by) {
    mem_u16(rdram, window + mem::details_window::cursor) = static_cast<uint16_t>(mem_u16(rdram, window + mem::details_window::cursor) + by);
}

// Ends a line: the label was added earlier at the same cursor, and only the height of the value
// moves it on.
void value_line(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t text) {
    const uint32_t box = abi::call(DetailsAddValue, rdram, ctx, window, text);
    advance(rdram, window, height_of(rdram, ctx, box));
}

}  // namespace hud

namespace {

// The state is read after the update, so the caller gets any change made by the fade step itself
// as well as by the update.
uint32_t fade_to(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t alpha) {
    abi::call(WidgetSetAlphaTree, rdram, ctx, window, alpha & 0xFFu);
    call_virtual(rdram, ctx, window, slot_update);
    return mem_u8(rdram, window + mem::widget::state);
}

void add_frame_picture(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t picture, int32_t x, int32_t y) {
    const uint32_t w = new_picture_widget(rdram, ctx, picture);
    place(rdram, ctx, w, x, y);
    add_to_window(rdram, ctx, window, w);
}

// Leaves the cursor where it is and returns the box, so the caller can measure it, move it or put
// a value on the same line. A right-aligned box has to exist before its x is known: with the edge
// at 149, a width of 24 gives 125.
uint32_t add_label_at(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t text, bool right_aligned) {
    const uint32_t box = new_text_box(rdram, ctx, text, mem::details_window::box_size);
    text_colour(rdram, ctx, box);
    int32_t x = mem_s16(rdram, window + mem::widget::x);
    if (right_aligned) x = mem::details_window::right - static_cast<int32_t>(width_of(rdram, ctx, box));
    place(rdram, ctx, box, x, mem_u16(rdram, window + mem::details_window::cursor));
    add_to_window(rdram, ctx, window, box);
    return box;
}

}  // namespace

// Shared by the details windows and the text window. The vtable has to be set beforehand because
// the frame pictures are added through it. Alpha starts at 0 so that DetailsFadeInStep, installed
// here as the open callback, begins with an invisible window.
GAME_FUNC(DetailsWindowFrame) {
    const uint32_t window = abi::a0(ctx);
    mem_u8(rdram, window + mem::widget::alpha) = 0;
    mem_s16(rdram, window + mem::widget::x) = mem::details_window::x;
    mem_s16(rdram, window + mem::widget::y) = mem::details_window::y;
    add_frame_picture(rdram, ctx, window, 228, 5, 60);
    add_frame_picture(rdram, ctx, window, 226, 0, 58);
    abi::call(WidgetSetWidth, rdram, ctx, window, mem::details_window::width);
    mem_u32(rdram, window + mem::widget::open_callback) = fn::DetailsFadeInStep;
    mem_u32(rdram, window + mem::widget::close_callback) = fn::DetailsFadeOutStep;
    play_sound(rdram, ctx, mem::details_window::open_sound);
}

// Adds the line cursor to the plain frame. TextWindowInit calls DetailsWindowFrame directly
// because it places its one text at given coordinates.
GAME_FUNC(DetailsWindowBegin) {
    const uint32_t window = abi::a0(ctx);
    abi::call(DetailsWindowFrame, rdram, ctx, window);
    mem_u16(rdram, window + mem::details_window::cursor) = mem::details_window::first_line;
}

GAME_FUNC(DetailsFadeInStep) {
    const uint32_t window = abi::a0(ctx);
    uint32_t a = mem_u8(rdram, window + mem::widget::alpha);
    // The limit is 255 - 60, so the sum stays within a byte. From 0 the alpha runs 60, 120, 180,
    // 240, and the fifth step sets 255 and state 2.
    if (a < 195) {
        a += 60;
    } else {
        a = 255;
        mem_u8(rdram, window + mem::widget::state) = 2;
    }
    abi::ret(ctx, fade_to(rdram, ctx, window, a));
}

GAME_FUNC(DetailsFadeOutStep) {
    const uint32_t window = abi::a0(ctx);
    uint32_t a = mem_u8(rdram, window + mem::widget::alpha);
    // The test keeps the unsigned value from going below zero. From 255 the alpha runs 195, 135,
    // 75, 15, and the fifth step sets 0 and state 6.
    if (a > 60) {
        a -= 60;
    } else {
        a = 0;
        mem_u8(rdram, window + mem::widget::state) = 6;
    }
    abi::ret(ctx, fade_to(rdram, ctx, window, a));
}

GAME_FUNC(DetailsAddLabel) { abi::ret(ctx, add_label_at(rdram, ctx, abi::a0(ctx), abi::a1(ctx), false)); }
GAME_FUNC(DetailsAddValue) { abi::ret(ctx, add_label_at(rdram, ctx, abi::a0(ctx), abi::a1(ctx), true)); }

// The picture of the window's id with the name standing beside it, its foot on the new line.
// An id without a picture gets no picture widget: the name then stands alone on its line.
GAME_FUNC(DetailsAddHeader) {
    const uint32_t window = abi::a0(ctx), name = abi::a1(ctx);
    const int32_t x = mem_s16(rdram, window + mem::widget::x);
    uint32_t picture = 0;
    {
        // The frame lasts only for the lookup. Its word is cleared first, so an id for which
        // nothing is written counts as having no picture.
        StackFrame local(ctx, 8);
        mem_u32(rdram, local.base()) = 0;
        abi::call(GetItemImage, rdram, ctx, mem_u16(rdram, window + mem::widget::half_5e), local.base());
        picture = mem_u32(rdram, local.base());
    }
    uint32_t picture_width = 0;
    // Built ahead of the branch because without a picture its height is what moves the cursor.
    const uint32_t box = new_text_box(rdram, ctx, name, text_size(rdram, ctx, name));
    if (picture != 0) {
        const uint32_t w = new_picture_widget(rdram, ctx, picture);
        place(rdram, ctx, w, x, mem_u16(rdram, window + mem::details_window::cursor));
        add_to_window(rdram, ctx, window, w);
        advance(rdram, window, height_of(rdram, ctx, w) + 2);
        picture_width = width_of(rdram, ctx, w) + 2;
    } else {
        advance(rdram, window, height_of(rdram, ctx, box));
    }
    // On both paths the cursor is already below the line, so the name is placed back up by its own
    // height. Without a picture this returns it to the line where the header began.
    place(rdram, ctx, box, x + static_cast<int32_t>(picture_width),
          static_cast<int32_t>(mem_u16(rdram, window + mem::details_window::cursor)) - static_cast<int32_t>(height_of(rdram, ctx, box)));
    text_colour(rdram, ctx, box);
    add_to_window(rdram, ctx, window, box);
    advance(rdram, window, 4);
}

// The children update with the alternate sheet, and the normal one is selected again before other
// text is handled. The result is kept across that second selection and returned last.
GAME_FUNC(DetailsWindowUpdate) {
    const uint32_t window = abi::a0(ctx);
    select_sheet(rdram, ctx, mem::hud_alternate_sheet);
    const uint32_t r = abi::call(WidgetUpdateChildren, rdram, ctx, window);
    select_sheet(rdram, ctx, mem::hud_normal_sheet);
    abi::ret(ctx, r);
}

// Letting go of C-down closes the window.
GAME_FUNC(DetailsWindowInput) {
    const uint32_t window = abi::a0(ctx), controller = abi::a1(ctx);
    // Bit 0x0004 is C-down. The held buttons are tested, not a change, so a window whose button is
    // already up closes on its first input. State 5 starts the closing.
    if ((mem_u32(rdram, controller + mem::input_event::held) & 0x0004u) == 0) {
        play_sound(rdram, ctx, mem::details_window::close_sound);
        mem_u8(rdram, window + mem::widget::state) = 5;
    }
    abi::ret(ctx, 0);
}

// The first four arguments come in registers and the colour from the stack, as arguments 4 to 7.
// The vtable is set before the frame is built, for the same reason as in begin_window.
GAME_FUNC(TextWindowInit) {
    const uint32_t window = abi::a0(ctx), text = abi::a1(ctx);
    const int16_t x = static_cast<int16_t>(abi::a2(ctx)), y = static_cast<int16_t>(abi::a3(ctx));
    const uint32_t r = abi::arg(rdram, ctx, 4) & 0xFFu, g = abi::arg(rdram, ctx, 5) & 0xFFu;
    const uint32_t b = abi::arg(rdram, ctx, 6) & 0xFFu, a = abi::arg(rdram, ctx, 7) & 0xFFu;
    abi::call(WidgetGroupInit, rdram, ctx, window);
    mem_u32(rdram, window + mem::widget::vtable) = mem::details_window_text_window_vtable;
    abi::call(DetailsWindowFrame, rdram, ctx, window);
    const uint32_t box = new_text_box(rdram, ctx, text, text_size(rdram, ctx, text));
    widgets::set_colour(rdram, ctx, box, r, g, b, a);
    place(rdram, ctx, box, x, y);
    // Wraps the text between its own x and the window's right edge, so a larger x leaves a
    // narrower column.
    abi::call(WidgetSetTextSpan, rdram, ctx, box, s16_word(x), mem::details_window::right);
    abi::call(WidgetAddChild, rdram, ctx, window, box);
    abi::ret(ctx, window);
}

GAME_FUNC(func_80034DB8) { abi::ret(ctx, abi::call(TextWindowClose, rdram, ctx, abi::a0(ctx))); }

// Asks for state 5, the same state DetailsWindowInput sets on release, but plays no sound itself.
GAME_FUNC(TextWindowClose) {
    abi::call(WidgetSetState, rdram, ctx, abi::a0(ctx), 5);
    abi::ret(ctx, 0);
}

GAME_FUNC(RenderChildrenAltFont) {
    // All arguments, the rectangle included, are read before the first call, since calls made
    // through the same context can overwrite the argument registers.
    const uint32_t self = abi::a0(ctx), gfx = abi::a1(ctx);
    const Rect r = render_rect(rdram, ctx);
    select_sheet(rdram, ctx, mem::hud_alternate_sheet);
    // The result is held while the normal sheet is restored, then returned, so the caller receives
    // what the child rendering gave back.
    const uint32_t end = RenderCalls(rdram, ctx, r).call(WidgetRenderChildren, self, gfx);
    select_sheet(rdram, ctx, mem::hud_normal_sheet);
    abi::ret(ctx, end);
}

}  // namespace game
