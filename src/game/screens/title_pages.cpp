// The title screen's pages: its constructor and destructor, the per-frame fade that retires
// pages and frames, the input entry, the main menu, party and load pages with their frames,
// the options page's result, the main menu list and the up, down, left and A callbacks.
#include "memory/prelude.h"
#include "events/events.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "screens/hooks.h"
#include "hud/hud.h"
#include "queues/queues.h"
#include "screens/screens.h"
#include "widgets/list_data.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// The page record hangs off the screen's class data word and holds the page pointers, the current
// and outgoing page and the page number. The two fade bytes and the two frame words lie in the
// screen itself, so a page switch has to update both places.
uint32_t tp_record(uint8_t* rdram, uint32_t screen) { return mem_u32(rdram, screen + mem::widget::class_data); }

// The mask keeps the alpha to one byte, and the whole widget tree below w takes it, so one call
// fades a page together with its children.
void tp_alpha(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t a) {
    abi::call(WidgetSetAlphaTree, rdram, ctx, w, a & 0xFFu);
}

void tp_play(uint8_t* rdram, recomp_context* ctx, uint32_t id, uint32_t lifetime) {
    call_game(rdram, ctx, PlaySoundEffect, {mem::sound_manager, id, float_word(0.0f), float_word(1.0f), lifetime, 0});
}

void tp_colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    widgets::set_colour(rdram, ctx, w, r, g, b, a);
}

// A button slot of the incoming page with the callback's registers (0 without a page).
struct Press {
    uint32_t screen, held, pressed;
};
// The registers are copied at once because any game call made afterwards loads its own arguments
// into them. The callbacks that play a sound first depend on this order.
Press press_of(recomp_context* ctx) { return {abi::a1(ctx), abi::a2(ctx), abi::a3(ctx)}; }
// Forwards a button to whichever page is current. The held word fills two argument places and the
// pressed word comes last. Between tp_page_out and tp_page_in the current word is 0, and the
// answer is then 0 as well.
uint32_t tp_ask(uint8_t* rdram, recomp_context* ctx, const Press& p, uint32_t slot) {
    const uint32_t page = mem_u32(rdram, tp_record(rdram, p.screen) + mem::title_screen::page_record::current);
    if (page == 0) return 0;
    return call_virtual(rdram, ctx, page, slot, p.held, p.held, p.pressed);
}

// A widget out of the window and into the free queue, which deletes it a frame later.
void tp_retire_frame(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t field) {
    const uint32_t frame = mem_u32(rdram, screen + field);
    // An empty word is normal here: the per-frame fade calls this on every pass with a finished
    // fade, and the destructor calls it whether or not a frame was ever built.
    if (frame == 0) return;
    call_virtual(rdram, ctx, screen, slot_remove_child, frame);
    // The queue receives the address of the word, not the frame pointer held in it, so the word
    // must stay in place until the queue has dealt with it.
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, screen + field, 6, 0);
}

// The first half of a page switch: the incoming page becomes the outgoing one.
void tp_page_out(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t rec) {
    const uint32_t current = mem_u32(rdram, rec + mem::title_screen::page_record::current);
    // Written even when there is no current page: the outgoing word then becomes 0, and neither
    // tp_page_in nor the per-frame fade starts a fade-out.
    mem_u32(rdram, rec + mem::title_screen::page_record::outgoing) = current;
    if (current != 0) {
        call_virtual(rdram, ctx, screen, slot_remove_child, current);
        mem_u32(rdram, rec + mem::title_screen::page_record::current) = 0;
    }
}

// The current frame becomes the previous one and a new frame takes its place.
void tp_new_frame(uint8_t* rdram, recomp_context* ctx, uint32_t screen, int32_t left, int32_t top, int32_t right,
               int32_t bottom) {
    // The old pointer has to move before the new frame overwrites it, as tp_retire_frame can find
    // the old frame only through the outgoing word.
    mem_u32(rdram, screen + mem::title_screen::frame_outgoing) = mem_u32(rdram, screen + mem::title_screen::frame_current);
    mem_u32(rdram, screen + mem::title_screen::frame_current) =
        abi::call(BuildWindowFrame, rdram, ctx, s16_word(static_cast<int16_t>(left)),
                  s16_word(static_cast<int16_t>(top)), s16_word(static_cast<int16_t>(right)),
                  s16_word(static_cast<int16_t>(bottom)));
}

// The frame of a party panel: around the widget in the first word of its class data.
void tp_panel_frame(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t panel) {
    // The panel's own position is not used; the widget found here gives the left edge, and its
    // clip edges give the width.
    const uint32_t w = mem_u32(rdram, mem_u32(rdram, panel + mem::widget::class_data));
    const int32_t x = mem_s16(rdram, w + mem::widget::x);
    const int32_t span = mem_s16(rdram, w + mem::widget::clip_right) - mem_s16(rdram, w + mem::widget::clip_left);
    // Only the horizontal edges follow the widget; top and bottom are fixed at 43 and 179. With x
    // 100, clip_left 100 and clip_right 220 the span is 120, and the frame runs from 92 to 220.
    tp_new_frame(rdram, ctx, screen, x - 8, 43, x + span, 179);
}

// The second half: the page numbered, added and faded in from 0; the outgoing page fades out
// from 255.
void tp_page_in(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t rec, uint8_t number, uint32_t page) {
    mem_u8(rdram, rec + mem::title_screen::page_record::number) = number;
    mem_u32(rdram, rec + mem::title_screen::page_record::current) = page;
    call_virtual(rdram, ctx, screen, slot_add_child, page);
    // The byte and the page's real alpha must start out equal, since func_80042D0C counts on from
    // the byte and not from the widget.
    mem_u8(rdram, screen + mem::title_screen::alpha_current) = 0;
    tp_alpha(rdram, ctx, page, 0);
    const uint32_t outgoing = mem_u32(rdram, rec + mem::title_screen::page_record::outgoing);
    // Without an outgoing page the byte must not be raised: the fade lowers it only while a page
    // is going out, and func_80043E44 refuses all input until it is 0.
    if (outgoing != 0) {
        mem_u8(rdram, screen + mem::title_screen::alpha_outgoing) = 255;
        tp_alpha(rdram, ctx, outgoing, 255);
    }
}

// The global holds a pointer to a table of 4-byte text pointers, hence the two reads; k counts
// entries, not bytes.
uint32_t tp_text(uint8_t* rdram, uint32_t k) { return mem_u32(rdram, mem_u32(rdram, mem::text_table) + 4 * k); }

// The party record's first word is itself a pointer to the leading member.
uint32_t tp_leading_member(uint8_t* rdram) { return mem_u32(rdram, mem_u32(rdram, mem::party_record)); }

}  // namespace

// The base part is built first. The vtable word is set before TitleScreenSetup runs, so virtual
// calls made on the screen during setup go through the title screen's table. The screen pointer is
// handed back as the result.
GAME_FUNC(func_800427B0) {
    const uint32_t screen = abi::a0(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, screen);
    mem_u32(rdram, screen + mem::widget::vtable) = mem::title_screen_vtable;
    abi::call(TitleScreenSetup, rdram, ctx, screen);
    abi::ret(ctx, screen);
}

// Takes the screen apart from the outside in: pages, page record, frames and finally the base
// group, which receives the caller's flags unchanged. The group goes last because the steps before
// it still make virtual calls on the screen to remove children.
GAME_FUNC(func_800427EC) {
    const uint32_t screen = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, screen + mem::widget::vtable) = mem::title_screen_vtable;
    const uint32_t rec = tp_record(rdram, screen);
    // A screen without a record has no pages to destroy, but its frames and base part still have
    // to go.
    if (rec != 0) {
        for (uint32_t o : {mem::title_screen::page_record::menu, mem::title_screen::page_record::new_game, mem::title_screen::page_record::options, mem::title_screen::page_record::load, mem::title_screen::page_record::logo}) {
            const uint32_t w = mem_u32(rdram, rec + o);
            // Pages are built on demand, so a word may still be empty when the screen closes.
            if (w == 0) continue;
            call_virtual(rdram, ctx, screen, slot_remove_child, w);
            call_virtual(rdram, ctx, w, slot_destructor, 3);
            mem_u32(rdram, rec + o) = 0;
        }
        // These words are cleared without a destructor call. The current word is a second pointer
        // to a page that has its own word in the record, so destroying through it would destroy
        // that page twice.
        mem_u32(rdram, rec + mem::title_screen::page_record::prompt) = 0;
        mem_u32(rdram, rec + mem::title_screen::page_record::current) = 0;
        abi::call(operator_delete, rdram, ctx, rec);
        mem_u32(rdram, screen + mem::widget::class_data) = 0;
    }
    tp_retire_frame(rdram, ctx, screen, mem::title_screen::frame_outgoing);
    tp_retire_frame(rdram, ctx, screen, mem::title_screen::frame_current);
    abi::call(WidgetGroupDestroy, rdram, ctx, screen, flags);
}

// Runs both halves of the cross-fade with the same step, then cleans up after a finished fade-out,
// and updates the children last, so they see this frame's alphas. The result is that of
// WidgetUpdateChildren.
GAME_FUNC(func_80042D0C) {
    const uint32_t screen = abi::a0(ctx), rec = tp_record(rdram, screen);
    const uint32_t step = mem_u8(rdram, screen + mem::title_screen::fade_speed);
    const uint32_t incoming = mem_u32(rdram, rec + mem::title_screen::page_record::current);
    uint32_t in_alpha = mem_u8(rdram, screen + mem::title_screen::alpha_current);
    if (incoming != 0 && in_alpha < 255) {
        // Comparing with 255 - step stops the sum from passing 255 and wrapping in the byte. With
        // a step of 20, 230 becomes 250, while 240 goes straight to 255.
        in_alpha = in_alpha < 255 - step ? in_alpha + step : 255;
        mem_u8(rdram, screen + mem::title_screen::alpha_current) = static_cast<uint8_t>(in_alpha);
        tp_alpha(rdram, ctx, incoming, in_alpha);
    }
    const uint32_t outgoing = mem_u32(rdram, rec + mem::title_screen::page_record::outgoing);
    uint32_t out_alpha = mem_u8(rdram, screen + mem::title_screen::alpha_outgoing);
    if (outgoing != 0 && out_alpha != 0) {
        // The same guard at the lower end: with a step of 20, 30 becomes 10 and 10 becomes 0,
        // never a wrapped unsigned value.
        out_alpha = out_alpha > step ? out_alpha - step : 0;
        mem_u8(rdram, screen + mem::title_screen::alpha_outgoing) = static_cast<uint8_t>(out_alpha);
        tp_alpha(rdram, ctx, outgoing, out_alpha);
    }
    if (out_alpha == 0) {
        const uint32_t load = mem_u32(rdram, rec + mem::title_screen::page_record::load);
        // Of the pages only the load page is destroyed after fading out; the others stay in the
        // record for the next visit. The comparison with outgoing spares a load page that is
        // currently on show. Clearing its word also matters for input, because func_80043E44 sends
        // everything to the load page as long as that word is set.
        if (load != 0 && load == outgoing) {
            // Cleared before the destructor runs, so that the outgoing word never refers to a
            // destroyed page.
            mem_u32(rdram, rec + mem::title_screen::page_record::outgoing) = 0;
            call_virtual(rdram, ctx, load, slot_destructor, 3);
            mem_u32(rdram, rec + mem::title_screen::page_record::load) = 0;
        }
        // Every later frame finds the word empty; an empty word is not queued at all.
        tp_retire_frame(rdram, ctx, screen, mem::title_screen::frame_outgoing);
    }
    if (mem_u8(rdram, rec + mem::title_screen::page_record::number) == mem::title_screen::page_logo) abi::call(TitleBlink, rdram, ctx, screen);
    abi::ret(ctx, abi::call(WidgetUpdateChildren, rdram, ctx, screen));
}

// Passes input on in a fixed order: nothing during a fade, then the load page if there is one,
// then the ordinary button dispatch, and last the held directions on the options page.
GAME_FUNC(func_80043E44) {
    const uint32_t screen = abi::a0(ctx), controller = abi::a1(ctx), rec = tp_record(rdram, screen);
    // Sets the result for the early returns below.
    abi::ret(ctx, 0);
    // Both fades must have ended, so a press during a page switch is dropped and not kept for
    // later.
    if (mem_u8(rdram, screen + mem::title_screen::alpha_current) != 255 || mem_u8(rdram, screen + mem::title_screen::alpha_outgoing) != 0) return;
    const uint32_t options = mem_u32(rdram, rec + mem::title_screen::page_record::options);
    if (options != 0) {
        const uint8_t a = mem_u8(rdram, options + mem::widget::alpha);
        // The options widget's own alpha is checked too: 0 and 255 count as settled, and anything
        // between blocks input, even when another page is current.
        if (a != 0 && a != 255) return;
    }
    const uint32_t load = mem_u32(rdram, rec + mem::title_screen::page_record::load);
    if (load != 0) {
        // The load page takes the controller whole, and its answer is final; the button callbacks
        // of the screen are not reached through here.
        abi::ret(ctx, call_virtual(rdram, ctx, load, slot_handle_input, controller));
        return;
    }
    const uint32_t r = abi::call(WidgetDispatchButton, rdram, ctx, screen, controller);
    abi::ret(ctx, r);
    // Held directions are looked at only if the dispatch reported nothing handled, the options
    // page is the numbered one and it exists.
    if (r != 0 || mem_u8(rdram, rec + mem::title_screen::page_record::number) != mem::title_screen::page_options || options == 0) return;
    const uint32_t data = mem_u32(rdram, options + mem::widget::class_data);
    // An open control or a selected row above 1 leaves left and right without effect here.
    if (mem_u8(rdram, data + mem::options_page::control_open) != 0 || mem_u8(rdram, data + mem::options_page::selected) > 1) return;
    const uint32_t held = mem_u32(rdram, controller + mem::input_event::held);
    // This tests the held word, so the call repeats on each input pass while the direction stays
    // down. If both directions are held, left wins.
    if ((held & mem::title_screen::held_left) != 0) {
        call_virtual(rdram, ctx, options, 13, held, held);
    } else if ((held & mem::title_screen::held_right) != 0) {
        call_virtual(rdram, ctx, options, 14, held, held);
    }
    // The virtual calls above may leave their own value in the result register, so 0 is set again.
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80043598) {
    const uint32_t screen = abi::a0(ctx), rec = tp_record(rdram, screen);
    tp_page_out(rdram, ctx, screen, rec);
    uint32_t list = mem_u32(rdram, rec + mem::title_screen::page_record::menu);
    // The list is built and coloured on the first visit only; later visits reuse the one kept in
    // the record.
    if (list == 0) {
        list = abi::call(func_80043AE8, rdram, ctx, screen);
        mem_u32(rdram, rec + mem::title_screen::page_record::menu) = list;
        tp_colour(rdram, ctx, list, 225, 225, 225, 255);
    }
    const int32_t x = mem_s16(rdram, list + mem::widget::x), y = mem_s16(rdram, list + mem::widget::y);
    int32_t bottom = y + 68;
    {
        // The edition's hook may lower the bottom edge for a longer list.
        SavedRegister v1(ctx, reg::v1, list);
        // The hook expects both vertical edges packed in one register, the bottom in the upper
        // half and the top in the lower. With y at 115 the bottom is 183 and the top 67, giving
        // 0x00B70043.
        ctx->gpr[reg::a3] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(
            (static_cast<uint32_t>(bottom) << 16) | static_cast<uint16_t>(y - 48))));
        hooks::screens::morva_title_menu_box(rdram, ctx);
        // Only the upper half is read back, as a signed 16-bit value. A change to the lower half
        // has no effect, since the top is computed again from y below.
        bottom = static_cast<int16_t>(static_cast<uint32_t>(ctx->gpr[reg::a3]) >> 16);
    }
    // A list at 160, 115 gets a frame from 94, 67 to 226, 183 unless the hook moved the bottom.
    tp_new_frame(rdram, ctx, screen, x - 66, y - 48, x + 66, bottom);
    tp_page_in(rdram, ctx, screen, rec, mem::title_screen::page_menu, list);
}

// Shows the name entry panel for the leading member. The panel is kept between visits, so on a
// return its text is set again from the member's present name.
GAME_FUNC(func_800437F8) {
    const uint32_t screen = abi::a0(ctx), rec = tp_record(rdram, screen);
    tp_page_out(rdram, ctx, screen, rec);
    const uint32_t member = tp_leading_member(rdram);
    const uint32_t name = mem_u32(rdram, member + mem::character::name);
    uint32_t panel = mem_u32(rdram, rec + mem::title_screen::page_record::new_game);
    if (panel == 0) {
        panel = abi::call(NameEntryInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::title_screen::party_panel_size), name,
                          member);
        mem_u32(rdram, rec + mem::title_screen::page_record::new_game) = panel;
    } else {
        abi::call(NameEntrySetName, rdram, ctx, panel, name);
    }
    // The frame is measured from the panel, which must therefore exist by now.
    tp_panel_frame(rdram, ctx, screen, panel);
    tp_page_in(rdram, ctx, screen, rec, mem::title_screen::page_new_game, panel);
}

GAME_FUNC(func_800439A8) {
    const uint32_t screen = abi::a0(ctx), rec = tp_record(rdram, screen);
    tp_page_out(rdram, ctx, screen, rec);
    uint32_t page = mem_u32(rdram, rec + mem::title_screen::page_record::load);
    // Usually empty, as func_80042D0C destroys the page once it has faded out; if the old page is
    // still there, it is used again.
    if (page == 0) {
        StackFrame colours(ctx, 12);
        const uint8_t c[12] = {225, 225, 225, 255, 100, 100, 100, 100, 255, 255, 255, 255};
        // The called function takes addresses in game memory, so the host array is copied to the
        // game stack. The three colours are 4 bytes each, at offsets 0, 4 and 8.
        for (uint32_t i = 0; i < 12; i++) mem_u8(rdram, colours.base() + i) = c[i];
        page = call_game(rdram, ctx, recomp::get_function(fn::func_8007C68C),
                         {51, 24, fn::func_80043958, fn::func_80043984, colours.base(), colours.base() + 4,
                          colours.base() + 8});
        mem_u32(rdram, rec + mem::title_screen::page_record::load) = page;
    }
    tp_new_frame(rdram, ctx, screen, 51, 24, 270, 216);
    tp_page_in(rdram, ctx, screen, rec, mem::title_screen::page_load_screen, page);
}

// A nonzero result returns to the main menu. With 0 the options page stays, and only the frame is
// rebuilt, to fit either the open control or the rows.
GAME_FUNC(func_80043D40) {
    const uint32_t screen = abi::a0(ctx), result = abi::a1(ctx);
    if (result != 0) {
        abi::call(func_80043598, rdram, ctx, screen);
        return;
    }
    const uint32_t options = mem_u32(rdram, tp_record(rdram, screen) + mem::title_screen::page_record::options);
    const uint32_t data = mem_u32(rdram, options + mem::widget::class_data);
    const uint32_t overlay = mem_u32(rdram, data + mem::options_page::control);
    if (mem_u8(rdram, data + mem::options_page::control_open) != 0 && overlay != 0) {
        tp_panel_frame(rdram, ctx, screen, overlay);
        return;
    }
    // Offset 8 selects the third word of the rows, whose y sets the bottom edge. With the first
    // row at 60, 80 and the third at y 120, the frame runs from 44, 40 to 252, 140.
    const uint32_t first = mem_u32(rdram, data + mem::options_page::rows), value = mem_u32(rdram, data + mem::options_page::rows + 8);
    const int32_t x = mem_s16(rdram, first + mem::widget::x), y = mem_s16(rdram, first + mem::widget::y);
    tp_new_frame(rdram, ctx, screen, x - 16, y - 40, x + 192, mem_s16(rdram, value + mem::widget::y) + 20);
}

GAME_FUNC(func_80043CFC) {
    const uint32_t screen = abi::a0(ctx), chosen = abi::a1(ctx);
    if (chosen == 0) return;
    // A nonzero byte leaves the panel up and changes only the page number, to one that no case in
    // func_800442B4 names. A zero byte leads back to the menu.
    if (mem_u8(rdram, chosen + mem::widget::byte_5c) != 0) {
        mem_u8(rdram, tp_record(rdram, screen) + mem::title_screen::page_record::number) = mem::title_screen::page_member_chosen;
    } else {
        abi::call(func_80043598, rdram, ctx, screen);
    }
}

GAME_FUNC(func_80043AE8) {
    const uint32_t list = abi::call(ListWidgetInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), 12);
    abi::call(WidgetSetPosition, rdram, ctx, list, 160, 115);
    const uint32_t heading =
        widgets::new_bundle_picture(rdram, ctx, mem::title_screen::menu_picture);
    const uint32_t hw = call_virtual(rdram, ctx, heading, slot_get_width) & 0xFFFFu;
    // Centres the heading on x 160 by its measured width: a width of 101 halves to 50 and puts the
    // left edge at 110.
    abi::call(WidgetSetPosition, rdram, ctx, heading, s16_word(static_cast<int16_t>(160 - hw / 2)), 75);
    call_virtual(rdram, ctx, list, slot_add_child, heading);
    // Copies the A callback so that Start does the same as A on this list.
    mem_u32(rdram, list + mem::widget::start_callback) = mem_u32(rdram, list + mem::widget::a_callback);
        // Memory for the first label is taken before the hook runs; the loop uses it on its first
        // pass and allocates afresh on the next two.
        uint32_t label = abi::call(operator_new, rdram, ctx, mem::widget::size);
    {
        // The hook finds the list in s1. Whatever it appends lands ahead of the three entries
        // added below.
        SavedRegister s1(ctx, reg::s1, list);
        hooks::screens::morva_title_add_continue(rdram, ctx);
    }
    for (uint32_t k : {mem::title_screen::text_new_game, mem::title_screen::text_load, mem::title_screen::text_options}) {
        if (label == 0) label = abi::call(operator_new, rdram, ctx, mem::widget::size);
        abi::call(ListAppend, rdram, ctx, list,
                  abi::call(TextLabelInit, rdram, ctx, label, tp_text(rdram, k), mem::title_screen::entry_buffer));
        label = 0;
    }
    {
        SavedRegister s1(ctx, reg::s1, list);
        hooks::screens::morva_title_menu_entries(rdram, ctx);
    }
    // The gap is stored before ListSetLayout is called, so the layout can take it into account.
    mem_u8(rdram, mem_u32(rdram, list + mem::widget::class_data) + mem::list_data::gap) = 8;
    abi::call(ListSetLayout, rdram, ctx, list, 4);
    abi::ret(ctx, list);
}

// Given to the load page as a callback. It switches no page itself but only sets the choice and
// the fade globals; the speed is copied as a raw 4-byte word.
GAME_FUNC(func_80043958) {
    mem_u8(rdram, mem::title_choice) = 2;
    mem_u16(rdram, mem::fade_state) = 1;
    mem_u32(rdram, mem::fade_speed) = mem_u32(rdram, mem::title_screen_start_value_constant);
}

// The load page's other callback, back to the menu. It takes the screen from the global word and
// ignores its own arguments.
GAME_FUNC(func_80043984) { abi::call(func_80043598, rdram, ctx, mem_u32(rdram, mem::title_screen_word)); }

// Unlike the next two callbacks this one plays no sound.
GAME_FUNC(func_80043FC0) { abi::ret(ctx, tp_ask(rdram, ctx, press_of(ctx), 13)); }

GAME_FUNC(func_80044020) {
    const Press p = press_of(ctx);
    tp_play(rdram, ctx, mem::title_screen::move_sound, 30);
    abi::ret(ctx, tp_ask(rdram, ctx, p, 11));
}

GAME_FUNC(func_8004407C) {
    const Press p = press_of(ctx);
    tp_play(rdram, ctx, mem::title_screen::move_sound, 30);
    abi::ret(ctx, tp_ask(rdram, ctx, p, 12));
}

// The current page is asked first, and its answer r is then passed to the handler for the page
// number. The number is read after that call, so a change made by the page itself counts.
GAME_FUNC(func_800442B4) {
    const Press p = press_of(ctx);
    const uint32_t widget = p.screen, rec = tp_record(rdram, widget);
    const uint32_t r = tp_ask(rdram, ctx, p, 15);
    const uint32_t shown = mem_u32(rdram, mem::title_screen_word);
    switch (mem_u8(rdram, rec + mem::title_screen::page_record::number)) {
    case mem::title_screen::page_logo:
        // The logo page leads to the menu whatever the answer was.
        abi::call(func_80043598, rdram, ctx, shown);
        break;
    case mem::title_screen::page_menu:
        abi::call(TitleMenuChoose, rdram, ctx, shown, r);
        break;
    case mem::title_screen::page_new_game:
        abi::call(func_80043CFC, rdram, ctx, shown, r);
        break;
    case mem::title_screen::page_options:
        abi::call(func_80043D40, rdram, ctx, shown, r);
        break;
    case mem::title_screen::page_load_screen:
        // Changing the number makes a second press fall to the default case. This path returns the
        // page's answer and skips the start sound.
        mem_u8(rdram, rec + mem::title_screen::page_record::number) = mem::title_screen::page_load_pressed;
        abi::ret(ctx, r);
        return;
    default:
        abi::ret(ctx, 0);
        return;
    }
    // Reached only by the four cases that break, even when the page's answer was 0.
    tp_play(rdram, ctx, mem::title_screen::start_sound, 60);
    abi::ret(ctx, widget);
}

}  // namespace game
