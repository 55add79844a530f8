// The options window's contents: two volume sliders drawn under their entries, the setting's
// value text and, in play, the entry that opens the party panel over the window. The builder,
// the render with the sliders and the pulsing cursor, the update with the overlay's
// cross-fade, the overlay's opening and closing, down, A and Start, and the destructor.
#include "memory/prelude.h"
#include "controller/controller.h"
#include "events/events.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "screens/hooks.h"
#include "hud/hud.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::load_f32;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

uint32_t ow_data(uint8_t* rdram, uint32_t w) { return mem_u32(rdram, w + mem::widget::class_data); }

// The mask keeps the low byte of each component, so callers can hand over computed words without
// narrowing them first.
void ow_colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    widgets::set_colour(rdram, ctx, w, r & 0xFFu, g & 0xFFu, b & 0xFFu, a & 0xFFu);
}

// Colour A (or B) of the record with an alpha.
void ow_colour_from(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t data, uint32_t colour, uint32_t a) {
    ow_colour(rdram, ctx, w, mem_u8(rdram, data + colour + mem::rgba::red), mem_u8(rdram, data + colour + mem::rgba::green),
              mem_u8(rdram, data + colour + mem::rgba::blue), a);
}

// Two loads are needed: the first fetches the table's address, the second the text pointer at
// entry k. The index is not range-checked.
uint32_t ow_text(uint8_t* rdram, uint32_t k) { return mem_u32(rdram, mem_u32(rdram, mem::text_table) + 4 * k); }

// The new box belongs to no group yet. The caller colours it, measures it for the layout and then
// has to add it to the window.
uint32_t ow_text_box(uint8_t* rdram, recomp_context* ctx, uint32_t text, int32_t x, int32_t y) {
    const uint32_t box =
        abi::call(TextBoxInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), text, mem::title_screen::entry_buffer);
    // The coordinates are cut to 16 bits and sign-extended, so a negative position would survive
    // the trip through the argument word.
    abi::call(WidgetSetPosition, rdram, ctx, box, s16_word(static_cast<int16_t>(x)), s16_word(static_cast<int16_t>(y)));
    return box;
}

uint32_t ow_picture(uint8_t* rdram, recomp_context* ctx, uint16_t id) {
    return widgets::new_bundle_picture(rdram, ctx, id);
}

// Only the low 16 bits of the virtual call's answer count as the height. The result is therefore 0
// to 65535 and can be added to a running y.
int32_t ow_height(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    return static_cast<int32_t>(call_virtual(rdram, ctx, w, slot_get_height) & 0xFFFFu);
}

// One fade-in step, capped so the byte cannot wrap: 194 gives 254 and 195 gives 255. From 0 the
// alphas run 60, 120, 180, 240, 255, which is five updates.
uint32_t ow_alpha_up(uint32_t a) { return a > 194 ? 255 : a + 60; }

}  // namespace

// Builds the contents into a window that OptionsPageInit has already set up as a group with its
// vtable, which the virtual add-child calls here rely on. The layout is a single running y: each
// item is placed, measured, and its height plus a gap is added before the next one.
GAME_FUNC(func_80041264) {
    const uint32_t window = abi::a0(ctx);
    const bool in_play = (abi::a1(ctx) & 0xFFu) != 0;
    const uint32_t data = abi::call(operator_new, rdram, ctx, mem::options_window::data_size);
    // The zeroes carry meaning afterwards: no overlay, overlay not open, cursor on row 0. The
    // callbacks and the render test these fields without any further set-up.
    for (uint32_t i = 0; i < mem::options_window::data_size; i++) mem_u8(rdram, data + i) = 0;
    mem_u32(rdram, window + mem::widget::class_data) = data;
    // Outside play both colours are 225 in every component, so only the alpha of the pulse changes
    // there. In play the red, green and blue differ as well.
    const uint8_t a[3] = {static_cast<uint8_t>(in_play ? 130 : 225), static_cast<uint8_t>(in_play ? 80 : 225),
                          static_cast<uint8_t>(in_play ? 80 : 225)};
    const uint8_t b[3] = {static_cast<uint8_t>(in_play ? 103 : 225), static_cast<uint8_t>(in_play ? 70 : 225),
                          static_cast<uint8_t>(in_play ? 60 : 225)};
    for (uint32_t i = 0; i < 3; i++) {
        mem_u8(rdram, data + mem::options_window::colour_a + i) = a[i];
        mem_u8(rdram, data + mem::options_window::colour_b + i) = b[i];
        // The window's own colour starts as colour A; the render then overwrites it with the pulse
        // on every frame.
        mem_u8(rdram, window + mem::widget::red + i) = a[i];
    }
    // With A opaque and B at alpha 0, the pulse makes the cursor's row fade as well as change
    // colour.
    mem_u8(rdram, data + mem::options_window::colour_a + mem::rgba::alpha) = 255;
    mem_u8(rdram, data + mem::options_window::colour_b + mem::rgba::alpha) = 0;
    mem_u8(rdram, data + mem::options_window::pulse_step) = 0;
    // The change is a signed byte, 1 or -1, that the render adds to the step and negates at either
    // end of the pulse.
    mem_u8(rdram, data + mem::options_window::pulse_change) = 1;
    mem_u8(rdram, data + mem::options_window::pulse_steps) = 20;
    const uint32_t alpha = 255;  // colour A's alpha, the alpha of every text colour here

    // The slider pictures first: their height is part of the layout.
    const uint32_t slider0 = ow_picture(rdram, ctx, mem::options_window::slider_picture);
    const uint32_t slider1 = ow_picture(rdram, ctx, mem::options_window::slider_picture);
    // The sliders are kept in the window's own fields and are not added as children. The render
    // therefore draws them itself and the destructor has to destroy them itself.
    mem_u32(rdram, window + mem::options_window::slider0) = slider0;
    mem_u32(rdram, window + mem::options_window::slider1) = slider1;
    // Both sliders come from the same picture, so one height serves for both gaps in the layout.
    const int32_t slider_h = ow_height(rdram, ctx, slider0);

    int32_t y = in_play ? 40 : 50;
    const uint32_t header = ow_picture(rdram, ctx, mem::options_window::header_picture);
    const int32_t hw = static_cast<int32_t>(call_virtual(rdram, ctx, header, slot_get_width) & 0xFFFFu);
    // Centres the header on x 160: a picture 100 wide would start at 160 - 50 = 110.
    abi::call(WidgetSetPosition, rdram, ctx, header, s16_word(static_cast<int16_t>(160 - hw / 2)),
              s16_word(static_cast<int16_t>(y)));
    call_virtual(rdram, ctx, window, slot_add_child, header);
    mem_u32(rdram, data + mem::options_window::header) = header;
    y += ow_height(rdram, ctx, header) + 10;

    const uint32_t heading1 = ow_text_box(rdram, ctx, ow_text(rdram, 163), 72, y);
    ow_colour_from(rdram, ctx, heading1, data, mem::options_window::colour_b, alpha);
    y += ow_height(rdram, ctx, heading1) + 4;
    const uint32_t entry0 = ow_text_box(rdram, ctx, ow_text(rdram, 164), 88, y);
    ow_colour_from(rdram, ctx, entry0, data, mem::options_window::colour_a, alpha);
    // The extra slider_h leaves room for the slider, which the render places directly under this
    // entry. Leaving it out would make the slider overlap the next line.
    y += ow_height(rdram, ctx, entry0) + slider_h + 4;
    const uint32_t entry1 = ow_text_box(rdram, ctx, ow_text(rdram, 165), 88, y);
    ow_colour_from(rdram, ctx, entry1, data, mem::options_window::colour_a, alpha);
    y += ow_height(rdram, ctx, entry1) + slider_h + 4;
    const uint32_t heading2 = ow_text_box(rdram, ctx, ow_text(rdram, 166), 72, y);
    ow_colour_from(rdram, ctx, heading2, data, mem::options_window::colour_b, alpha);
    y += ow_height(rdram, ctx, heading2) + 2;
    // The first text comes from the same table that switch_mode uses, indexed by the current mode
    // byte, so the row agrees with the mode when the page opens.
    const uint32_t value_text = mem_u32(rdram, mem::options_page_mode_texts + 4u * mem_u8(rdram, mem::options_page_mode));
    const uint32_t entry2 = ow_text_box(rdram, ctx, value_text, 88, y);
    // The entry is grey while streaming_hold is 0, the same condition under which the left and
    // right callbacks leave the mode alone.
    if (mem_u16(rdram, mem::streaming_hold) != 0)
        ow_colour_from(rdram, ctx, entry2, data, mem::options_window::colour_a, alpha);
    else
        ow_colour(rdram, ctx, entry2, 96, 96, 96, 255);
    y += ow_height(rdram, ctx, entry2) + 4;
    // Both stay 0 outside play. That zero in the fourth row is how the down callback knows there
    // is nothing below the value entry.
    uint32_t heading3 = 0, entry3 = 0;
    if (in_play) {
        heading3 = ow_text_box(rdram, ctx, ow_text(rdram, 170), 72, y);
        ow_colour_from(rdram, ctx, heading3, data, mem::options_window::colour_b, alpha);
        y += ow_height(rdram, ctx, heading3) + 2;
        entry3 = ow_text_box(rdram, ctx, ow_text(rdram, 171), 88, y);
        ow_colour_from(rdram, ctx, entry3, data, mem::options_window::colour_a, alpha);
    }
    mem_u32(rdram, data + mem::options_window::heading1) = heading1;
    mem_u32(rdram, data + mem::options_window::heading2) = heading2;
    mem_u32(rdram, data + mem::options_window::heading3) = heading3;
    // The four entries sit in consecutive words so that the selected byte can index them directly,
    // here and in the row callbacks.
    mem_u32(rdram, data + mem::options_page::rows + 0) = entry0;
    mem_u32(rdram, data + mem::options_page::rows + 4) = entry1;
    mem_u32(rdram, data + mem::options_page::rows + 8) = entry2;
    mem_u32(rdram, data + mem::options_page::rows + 12) = entry3;
    ow_colour_from(rdram, ctx, slider0, data, mem::options_window::colour_a, alpha);
    ow_colour_from(rdram, ctx, slider1, data, mem::options_window::colour_a, alpha);

    for (uint32_t i = 0; i < 7; i++) mem_u32(rdram, window + mem::widget::first_button_callback + 4 * i) = mem::options_window::callbacks[i];
    // Adds the texts to the window, which renders and updates them from then on. The zero test
    // skips the two that exist only in play.
    for (uint32_t w : {heading1, heading3, heading2, entry0, entry1, entry2, entry3})
        if (w != 0) call_virtual(rdram, ctx, window, slot_add_child, w);
    {
        // The hook receives just rdram and ctx, so the window reaches it through register s4.
        SavedRegister s4(ctx, reg::s4, window);
        hooks::screens::morva_menu_rows_fix(rdram, ctx);
    }
    abi::call(FlushControllerInput, rdram, ctx, 0);
    {
        // This hook reads its inputs from registers too: the data block in s3 and the window in
        // s4.
        SavedRegister s3(ctx, reg::s3, data), s4(ctx, reg::s4, window);
        hooks::screens::morva_title_box_layout(rdram, ctx);
    }
}

// Draws in a fixed order: the overlay if there is one, the two sliders, then the children with
// their texts. The cursor's new colour is set before the children are rendered, so it shows in the
// same frame. Each drawing call takes the gfx position and gives back the next one, which must be
// passed on.
GAME_FUNC(func_800419C8) {
    const uint32_t window = abi::a0(ctx), data = ow_data(rdram, window);
    uint32_t gfx = abi::a1(ctx);
    RenderCalls r(rdram, ctx, render_rect(rdram, ctx));
    const uint32_t overlay = mem_u32(rdram, data + mem::options_page::control);
    if (overlay != 0) {
        // The overlay is put at the window's position on every frame, so it follows if the window
        // moves, as it does during a page turn.
        abi::call(WidgetMoveTo, rdram, ctx, overlay, s16_word(mem_s16(rdram, window + mem::widget::x)),
                  s16_word(mem_s16(rdram, window + mem::widget::y)));
        gfx = r.render(overlay, gfx);
    }
    const uint32_t wa = mem_u8(rdram, window + mem::widget::alpha);
    // Each slider is one picture drawn twice: first the whole of it in dim grey at a quarter of
    // the window's alpha, then in colour A, clipped to the level.
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t picture = mem_u32(rdram, window + (i == 0 ? mem::options_window::slider0 : mem::options_window::slider1));
        const uint32_t entry = mem_u32(rdram, data + mem::options_page::rows + 4 * i);
        const float value = load_f32(rdram, i == 0 ? mem::effect_volume : mem::ambient_volume);
        const int32_t ex = mem_s16(rdram, entry + mem::widget::x), ey = mem_s16(rdram, entry + mem::widget::y);
        // The position is derived from the entry each frame, so the slider stays under its text
        // wherever the window is moved.
        abi::call(WidgetSetPosition, rdram, ctx, picture, s16_word(static_cast<int16_t>(ex)),
                  s16_word(static_cast<int16_t>(ey + ow_height(rdram, ctx, entry))));
        mem_u8(rdram, picture + mem::widget::alpha) = static_cast<uint8_t>(wa);
        ow_colour(rdram, ctx, picture, 100, 100, 100, wa / 4);
        gfx = r.render(picture, gfx);
        // The clip edge is saved here and put back after the second drawing; otherwise the next
        // frame's grey pass would be cut off at the old level.
        const uint16_t clip_right = mem_u16(rdram, picture + mem::widget::clip_right);
        const uint32_t width = call_virtual(rdram, ctx, picture, slot_get_width) & 0xFFFFu;
        const uint32_t filled = to_unsigned(value * static_cast<float>(width), 2147483648.0f);
        // A level of 0.5 on a picture 100 wide at x 88 gives filled = 50 and a right edge of 138.
        // A level of 1 shows the full width.
        mem_u16(rdram, picture + mem::widget::clip_right) = static_cast<uint16_t>(mem_s16(rdram, picture + mem::widget::x) + filled);
        ow_colour_from(rdram, ctx, picture, data, mem::options_window::colour_a, wa);
        gfx = r.render(picture, gfx);
        mem_u16(rdram, picture + mem::widget::clip_right) = clip_right;
    }
    // The pulse between colours A and B.
    // The builder stores 20 and the title 15; a zero is read as 1 rather than divided by.
    const int32_t stored = mem_u8(rdram, data + mem::options_window::pulse_steps);
    const int32_t steps = stored == 0 ? 1 : stored;
    const int32_t step = mem_u8(rdram, data + mem::options_window::pulse_step);
    uint32_t pulse[4];
    for (uint32_t c = 0; c < 4; c++) {
        const int32_t from = mem_u8(rdram, data + mem::options_window::colour_a + c), to = mem_u8(rdram, data + mem::options_window::colour_b + c);
        // The per-step share is a truncated integer. With 20 steps, red 130 to 103 gives -27 / 20
        // = -1 and ends at 110, green 80 to 70 gives 0 and stays at 80, and alpha 255 to 0 gives
        // -12 and ends at 15. Colour B is therefore not always reached.
        const int16_t share = static_cast<int16_t>(static_cast<int16_t>(to - from) / static_cast<int16_t>(steps));
        pulse[c] = static_cast<uint32_t>(from + share * step) & 0xFFu;
    }
    for (uint32_t c = 0; c < 3; c++) mem_u8(rdram, window + mem::widget::red + c) = static_cast<uint8_t>(pulse[c]);
    // The step walks 0, 1, up to 20 and back down, 40 frames for a full cycle with the builder's
    // values. The turn is made on equality, so whoever changes pulse_steps must keep the current
    // step within the new range.
    const int32_t next = step + static_cast<int8_t>(mem_u8(rdram, data + mem::options_window::pulse_change));
    mem_u8(rdram, data + mem::options_window::pulse_step) = static_cast<uint8_t>(next);
    if (next == 0 || next == steps)
        mem_u8(rdram, data + mem::options_window::pulse_change) =
            static_cast<uint8_t>(-static_cast<int8_t>(mem_u8(rdram, data + mem::options_window::pulse_change)));
    const uint32_t cursor = mem_u32(rdram, data + mem::options_page::rows + 4u * mem_u8(rdram, data + mem::options_page::selected));
    // The division is in integers: wa / 255 is 1 at full alpha and 0 below it. The cursor's row
    // thus has alpha 0 for as long as the window is part way through a fade.
    if (cursor != 0) ow_colour(rdram, ctx, cursor, pulse[0], pulse[1], pulse[2], (wa / 255) * pulse[3]);
    abi::ret(ctx, r.call(WidgetRenderChildren, window, gfx));
}

// Runs the cross-fade from the control_open flag: when it is set the overlay gains alpha and the
// window loses it, when clear the reverse. The flag and the overlay pointer are separate because
// the overlay outlives the flag until it has faded out.
GAME_FUNC(func_80041F00) {
    const uint32_t window = abi::a0(ctx), data = ow_data(rdram, window);
    const uint32_t overlay = mem_u32(rdram, data + mem::options_page::control);
    if (overlay != 0) call_virtual(rdram, ctx, overlay, slot_update);
    const uint32_t wa = mem_u8(rdram, window + mem::widget::alpha);
    if (mem_u8(rdram, data + mem::options_page::control_open) != 0) {
        if (overlay != 0)
            abi::call(WidgetSetAlphaTree, rdram, ctx, overlay, ow_alpha_up(mem_u8(rdram, overlay + mem::widget::alpha)));
        abi::call(WidgetSetAlphaTree, rdram, ctx, window, wa > 60 ? wa - 60 : 0);
    } else {
        if (overlay != 0) {
            const uint32_t oa = mem_u8(rdram, overlay + mem::widget::alpha);
            if (oa != 0) {
                // Fading out from 255 passes 195, 135, 75, 15 and 0. The update after that finds
                // alpha 0 and destroys the overlay.
                abi::call(WidgetSetAlphaTree, rdram, ctx, overlay, oa > 60 ? oa - 60 : 0);
            } else {
                // The order matters: the overlay leaves the window's children, is destroyed, and
                // then the pointer is cleared so that the render and the next opening do not use
                // it.
                call_virtual(rdram, ctx, window, slot_remove_child, overlay);
                call_virtual(rdram, ctx, overlay, slot_destructor, 3);
                mem_u32(rdram, data + mem::options_page::control) = 0;
            }
        }
        // This runs on every update without an open overlay, so a window already at 255 simply
        // stays there.
        abi::call(WidgetSetAlphaTree, rdram, ctx, window, ow_alpha_up(wa));
    }
    abi::ret(ctx, abi::call(WidgetUpdateChildren, rdram, ctx, window));
}

// Opens the overlay for the first entry of the party record. An overlay that is still fading out
// is reused with the name set afresh; otherwise a new one is built.
GAME_FUNC(func_80042124) {
    const uint32_t window = abi::a0(ctx), data = ow_data(rdram, window);
    mem_u8(rdram, data + mem::options_page::control_open) = 1;
    const uint32_t member = mem_u32(rdram, mem_u32(rdram, mem::party_record));
    const uint32_t name = mem_u32(rdram, member + mem::character::name);
    uint32_t overlay = mem_u32(rdram, data + mem::options_page::control);
    if (overlay != 0) {
        abi::call(NameEntrySetName, rdram, ctx, overlay, name);
    } else {
        overlay = abi::call(NameEntryInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::title_screen::party_panel_size), name,
                            member);
        mem_u32(rdram, data + mem::options_page::control) = overlay;
        abi::call(WidgetMoveTo, rdram, ctx, overlay, s16_word(mem_s16(rdram, window + mem::widget::x)),
                  s16_word(mem_s16(rdram, window + mem::widget::y)));
    }
    // Both paths restart at alpha 0, so an overlay reopened in the middle of its fade-out does not
    // begin half visible. The update raises it from here.
    abi::call(WidgetSetAlphaTree, rdram, ctx, overlay, 0);
    call_virtual(rdram, ctx, overlay, slot_update);
}

// Clears the flag and nothing else. The overlay object stays in place until func_80041F00 has
// faded it to 0 and destroyed it.
GAME_FUNC(func_80042118) { mem_u8(rdram, ow_data(rdram, abi::a0(ctx)) + mem::options_page::control_open) = 0; }

GAME_FUNC(func_80042578) {
    const uint32_t window = abi::a1(ctx), held = abi::a2(ctx), pressed = abi::a3(ctx);
    const uint32_t data = ow_data(rdram, window);
    if (mem_u8(rdram, data + mem::options_page::control_open) != 0) {
        // The control pointer needs no test here, because func_80042124 leaves it set whenever it
        // raises the flag, and the update clears it only while the flag is down.
        abi::ret(ctx, call_virtual(rdram, ctx, mem_u32(rdram, data + mem::options_page::control), 12, held, held, pressed));
        return;
    }
    uint32_t index = mem_u8(rdram, data + mem::options_page::selected);
    if (index < 3) {
        // The row being left still has its last pulse colour, so it is returned to colour A before
        // the cursor moves on.
        ow_colour_from(rdram, ctx, mem_u32(rdram, data + mem::options_page::rows + 4 * index), data, mem::options_window::colour_a,
                       mem_u8(rdram, window + mem::widget::alpha));
        // From row 0 this gives 1. From row 1 it gives 2, which the next test turns into 3 in
        // play, or back into 1 when there is no fourth entry.
        if (mem_u32(rdram, data + mem::options_page::rows + 4 * (index + 1)) != 0) index++;
        // The value entry is never the cursor's.
        if (index == 2) index = mem_u32(rdram, data + mem::options_page::rows + 12) != 0 ? 3 : 1;
        mem_u8(rdram, data + mem::options_page::selected) = static_cast<uint8_t>(index);
    }
    abi::ret(ctx, 0);
}

// An open overlay gets the button first, and a nonzero answer from it closes it. With none open,
// only row 3 responds, and the cursor can reach that row only when the builder made its entry.
GAME_FUNC(func_800426DC) {
    const uint32_t window = abi::a1(ctx), held = abi::a2(ctx), pressed = abi::a3(ctx);
    const uint32_t data = ow_data(rdram, window);
    if (mem_u8(rdram, data + mem::options_page::control_open) != 0) {
        if (call_virtual(rdram, ctx, mem_u32(rdram, data + mem::options_page::control), 15, held, held, pressed) != 0)
            abi::call(func_80042118, rdram, ctx, window);
    } else if (mem_u8(rdram, data + mem::options_page::selected) == 3) {
        abi::call(func_80042124, rdram, ctx, window);
    }
    abi::ret(ctx, 0);
}

// Answers the window itself when no overlay is open and 0 when one took the button, so the caller
// can tell the two cases apart.
GAME_FUNC(func_80042754) {
    const uint32_t window = abi::a1(ctx), held = abi::a2(ctx), pressed = abi::a3(ctx);
    const uint32_t data = ow_data(rdram, window);
    if (mem_u8(rdram, data + mem::options_page::control_open) == 0) {
        abi::ret(ctx, window);
        return;
    }
    if (call_virtual(rdram, ctx, mem_u32(rdram, data + mem::options_page::control), 20, held, held, pressed) != 0)
        abi::call(func_80042118, rdram, ctx, window);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8004119C) {
    const uint32_t window = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, window + mem::widget::vtable) = mem::options_page_vtable;
    const uint32_t data = ow_data(rdram, window);
    if (data != 0) {
        const uint32_t overlay = mem_u32(rdram, data + mem::options_page::control);
        // The overlay may still exist here, open or fading. Its only pointer is in the data block,
        // so it has to go before the block is freed.
        if (overlay != 0) {
            call_virtual(rdram, ctx, overlay, slot_destructor, 3);
            mem_u32(rdram, data + mem::options_page::control) = 0;
        }
        abi::call(operator_delete, rdram, ctx, data);
        mem_u32(rdram, window + mem::widget::class_data) = 0;
    }
    // The sliders are not children, so the group's own destruction at the end would not reach
    // them. Their pointers live in the window, which is why this loop does not depend on the data
    // block.
    for (uint32_t o : {mem::options_window::slider0, mem::options_window::slider1}) {
        const uint32_t picture = mem_u32(rdram, window + o);
        if (picture != 0) call_virtual(rdram, ctx, picture, slot_destructor, 3);
        mem_u32(rdram, window + o) = 0;
    }
    abi::call(WidgetGroupDestroy, rdram, ctx, window, flags);
}

}  // namespace game
