// The title screen: one widget showing one page at a time with cross-fades (the logo with its
// blinking prompt, the title menu, the new-game page, the options page), each page but the
// logo in a window frame that the render draws beside the children. The set-up, the logo and
// options pages, the render, the blink, the title-menu choice and three button callbacks.
#include "memory/prelude.h"
#include "controller/controller.h"
#include "crash/crash.h"
#include "events/events.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "screens/hooks.h"
#include "queues/queues.h"
#include "screens/screens.h"
#include "util/util.h"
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

// Runs a screen that shows one page at a time, with the pages kept in a record behind the screen's
// class data. A switch calls page_out, finds or builds its page, then calls page_in, which sets
// the starting levels of the fade. TitleRender draws the outgoing page and the window frames by
// hand and leaves the current page to the child rendering. The button callbacks ask the current
// page first, then mostly act on the page number in the record. TitleScreenSetup has to run first,
// because the switches, the render and the callbacks read that record.
uint32_t record_of(uint8_t* rdram, uint32_t screen) { return mem_u32(rdram, screen + mem::widget::class_data); }

void alpha_tree(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t a) {
    abi::call(WidgetSetAlphaTree, rdram, ctx, w, a & 0xFFu);
}

// The first half of every page switch: the current page becomes the outgoing one and leaves
// the children.
void page_out(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t rec) {
    // The page is detached but not destroyed, so its word in the record stays valid for a later
    // visit. With no current page the outgoing word is cleared, or page_in and TitleRender would
    // go on using the page of an earlier switch.
    const uint32_t current = mem_u32(rdram, rec + mem::title_screen::page_record::current);
    if (current != 0) {
        mem_u32(rdram, rec + mem::title_screen::page_record::outgoing) = current;
        call_virtual(rdram, ctx, screen, slot_remove_child, current);
        mem_u32(rdram, rec + mem::title_screen::page_record::current) = 0;
    } else {
        mem_u32(rdram, rec + mem::title_screen::page_record::outgoing) = 0;
    }
}

// The second half: the new page current, faded in from 0; the outgoing page at `out_alpha`.
void page_in(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t rec, uint8_t number, uint32_t page,
             uint8_t out_alpha) {
    mem_u8(rdram, rec + mem::title_screen::page_record::number) = number;
    mem_u32(rdram, rec + mem::title_screen::page_record::current) = page;
    call_virtual(rdram, ctx, screen, slot_add_child, page);
    mem_u8(rdram, screen + mem::title_screen::alpha_current) = 0;
    alpha_tree(rdram, ctx, page, 0);
    // TitleRender skips the outgoing page at level 0, so the switch to the logo, which passes 0,
    // drops the old page at once, while the options switch passes 255 and starts it fully opaque.
    mem_u8(rdram, screen + mem::title_screen::alpha_outgoing) = out_alpha;
    const uint32_t outgoing = mem_u32(rdram, rec + mem::title_screen::page_record::outgoing);
    if (outgoing != 0) alpha_tree(rdram, ctx, outgoing, out_alpha);
}

// A picture widget at (x, y), invisible.
uint32_t picture_widget(uint8_t* rdram, recomp_context* ctx, uint16_t id) {
    const uint32_t w = abi::call(operator_new, rdram, ctx, mem::widget::size);
    abi::call(ImageWidgetInit, rdram, ctx, w, abi::call(LoadBundleImage, rdram, ctx, id));
    return w;
}
uint32_t width_of(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    return call_virtual(rdram, ctx, w, slot_get_width) & 0xFFFFu;
}
uint32_t height_of(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    return call_virtual(rdram, ctx, w, slot_get_height) & 0xFFFFu;
}
void place(uint8_t* rdram, recomp_context* ctx, uint32_t w, int32_t x, int32_t y) {
    abi::call(WidgetSetPosition, rdram, ctx, w, s16_word(static_cast<int16_t>(x)), s16_word(static_cast<int16_t>(y)));
    // Writes this widget's own byte and not its children's, so each child needs its own place call
    // to start invisible.
    mem_u8(rdram, w + mem::widget::alpha) = 0;
}

void play(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    call_game(rdram, ctx, PlaySoundEffect, {mem::sound_manager, id, float_word(0.0f), float_word(1.0f), 60, 0});
}

// A button of the current page (0 when there is none).
uint32_t ask_page(uint8_t* rdram, recomp_context* ctx, uint32_t rec, uint32_t slot) {
    const uint32_t page = mem_u32(rdram, rec + mem::title_screen::page_record::current);
    if (page == 0) return 0;
    // Reads a2 and a3 from ctx at this moment, so a callback has to ask the page before it makes
    // other calls that load the argument registers.
    return call_virtual(rdram, ctx, page, slot, abi::a2(ctx), abi::a2(ctx), abi::a3(ctx));
}

uint32_t system_text(uint8_t* rdram, uint32_t k) { return mem_u32(rdram, mem_u32(rdram, mem::text_table) + 4 * k); }

}  // namespace

GAME_FUNC(TitleScreenSetup) {
    const uint32_t screen = abi::a0(ctx);
    const uint32_t rec = abi::call(operator_new, rdram, ctx, mem::title_screen::page_record::size);
    mem_u32(rdram, screen + mem::widget::class_data) = rec;
    abi::call(FlushControllerInput, rdram, ctx, 0);
    // Has to come before TitleShowLogo, which takes a zero logo or prompt word to mean not built
    // yet and would detach whatever a leftover current word named.
    for (uint32_t o : {0x00u, 0x08u, 0x0Cu, 0x10u, 0x14u, 0x18u, 0x1Cu, 0x20u}) mem_u32(rdram, rec + o) = 0;
    for (uint32_t o : {mem::title_screen::alpha_outgoing, mem::title_screen::alpha_current, mem::title_screen::blink, mem::title_screen::prompt_on}) mem_u8(rdram, screen + o) = 0;
    mem_u8(rdram, screen + mem::title_screen::fade_speed) = 20;
    // TitleShowLogo frees the frame that the outgoing word names, so both words must be 0 by then.
    mem_u32(rdram, screen + mem::title_screen::frame_current) = 0;
    mem_u32(rdram, screen + mem::title_screen::frame_outgoing) = 0;
    abi::call(TitleShowLogo, rdram, ctx, screen);
    for (uint32_t i = 0; i < 7; i++) mem_u32(rdram, screen + mem::widget::first_button_callback + 4 * i) = mem::title_screen::callbacks[i];
    call_virtual(rdram, ctx, screen, slot_update);
}

GAME_FUNC(TitleShowLogo) {
    const uint32_t screen = abi::a0(ctx), rec = record_of(rdram, screen);
    page_out(rdram, ctx, screen, rec);
    uint32_t logo = mem_u32(rdram, rec + mem::title_screen::page_record::logo);
    if (logo == 0) {
        logo = picture_widget(rdram, ctx, mem::title_screen::logo_picture);
        const uint32_t lw = width_of(rdram, ctx, logo), lh = height_of(rdram, ctx, logo);
        // Centred on (146, 110): a logo of 200 by 100 goes to (46, 60).
        place(rdram, ctx, logo, 146 - static_cast<int32_t>(lw / 2), 110 - static_cast<int32_t>(lh / 2));
        mem_u32(rdram, rec + mem::title_screen::page_record::logo) = logo;
        const uint32_t overlay = picture_widget(rdram, ctx, mem::title_screen::logo_overlay);
        // Placed from the logo's size, not its own, so its left edge is 14 to the right of the
        // logo's and the tops match: (60, 60) for the same logo. As a child of the logo it takes
        // part in the logo's fade.
        place(rdram, ctx, overlay, 160 - static_cast<int32_t>(lw / 2), 110 - static_cast<int32_t>(lh / 2));
        call_virtual(rdram, ctx, logo, slot_add_child, overlay);
    }
    if (mem_u32(rdram, rec + mem::title_screen::page_record::prompt) == 0) {
        const uint32_t prompt = picture_widget(rdram, ctx, mem::title_screen::prompt_picture);
        // The prompt sits 5 below the logo's bottom edge, centred on x 160: under a logo at y 60
        // and 100 high, a prompt 80 wide goes to (120, 165).
        const int32_t y = mem_s16(rdram, logo + mem::widget::y) + static_cast<int32_t>(height_of(rdram, ctx, logo)) + 5;
        place(rdram, ctx, prompt, 160 - static_cast<int32_t>(width_of(rdram, ctx, prompt) / 2), y);
        mem_u32(rdram, rec + mem::title_screen::page_record::prompt) = prompt;
        call_virtual(rdram, ctx, logo, slot_add_child, prompt);
    }
    page_in(rdram, ctx, screen, rec, mem::title_screen::page_logo, logo, 0);
    // The older frame has to go before its word is overwritten below, or the screen would no
    // longer name it. It is detached first, and QueueFree is given the address of the word, not
    // the frame.
    if (mem_u32(rdram, screen + mem::title_screen::frame_outgoing) != 0) {
        call_virtual(rdram, ctx, screen, slot_remove_child, mem_u32(rdram, screen + mem::title_screen::frame_outgoing));
        abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, screen + mem::title_screen::frame_outgoing, 6, 0);
    }
    // The current frame stays named at +0x84 too (the edition's back hook clears that word).
    const uint32_t frame = mem_u32(rdram, screen + mem::title_screen::frame_current);
    mem_u32(rdram, screen + mem::title_screen::frame_outgoing) = frame;
    call_virtual(rdram, ctx, screen, slot_remove_child, frame);
}

GAME_FUNC(TitleShowOptions) {
    const uint32_t screen = abi::a0(ctx), rec = record_of(rdram, screen);
    page_out(rdram, ctx, screen, rec);
    uint32_t page = mem_u32(rdram, rec + mem::title_screen::page_record::options);
    if (page == 0) {
        page = abi::call(OptionsPageInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::options_page::size), 0);
        mem_u32(rdram, rec + mem::title_screen::page_record::options) = page;
        mem_u8(rdram, mem_u32(rdram, page + mem::widget::class_data) + mem::options_page::byte_33) = 15;
    }
    // Has to precede the building of the new frame, which replaces the current word. A frame is
    // built on every visit, even when the page is reused.
    mem_u32(rdram, screen + mem::title_screen::frame_outgoing) = mem_u32(rdram, screen + mem::title_screen::frame_current);
    const uint32_t rows = mem_u32(rdram, page + mem::widget::class_data);
    const uint32_t first = mem_u32(rdram, rows), third = mem_u32(rdram, rows + mem::options_page::rows + 8);
    const int16_t x = mem_s16(rdram, first + mem::widget::x), y = mem_s16(rdram, first + mem::widget::y);
    const int16_t y2 = mem_s16(rdram, third + mem::widget::y);
    // The frame spans from the first row to the third, with margins: a first row at (60, 80) and a
    // third at y 130 give corners (44, 40) and (252, 150).
    mem_u32(rdram, screen + mem::title_screen::frame_current) =
        abi::call(BuildWindowFrame, rdram, ctx, s16_word(static_cast<int16_t>(x - 16)),
                  s16_word(static_cast<int16_t>(y - 40)), s16_word(static_cast<int16_t>(x + 192)),
                  s16_word(static_cast<int16_t>(y2 + 20)));
    page_in(rdram, ctx, screen, rec, mem::title_screen::page_options, page, 255);
}

GAME_FUNC(TitleRender) {
    const uint32_t screen = abi::a0(ctx), rec = record_of(rdram, screen);
    // Each draw returns the value the next one continues from, so gfx is carried through them all
    // and back to the caller.
    uint32_t gfx = abi::a1(ctx);
    RenderCalls r(rdram, ctx, render_rect(rdram, ctx));
    const uint32_t out_frame = mem_u32(rdram, screen + mem::title_screen::frame_outgoing);
    const uint32_t cur_frame = mem_u32(rdram, screen + mem::title_screen::frame_current);
    bool frames = out_frame != 0;
    if (mem_u8(rdram, rec + mem::title_screen::page_record::number) == mem::title_screen::page_options) {
        const uint32_t page = mem_u32(rdram, rec + mem::title_screen::page_record::options);
        const uint32_t rows = mem_u32(rdram, page + mem::widget::class_data);
        const uint32_t control = mem_u32(rdram, rows + mem::options_page::control);
        const uint8_t page_alpha = mem_u8(rdram, page + mem::widget::alpha);
        // While the control is open, the outgoing frame follows the page's alpha and the current
        // frame the control's. Otherwise the sources swap, and without a control the outgoing
        // frame falls back to the screen's outgoing level.
        if (mem_u8(rdram, rows + mem::options_page::control_open) != 0) {
            if (out_frame != 0) alpha_tree(rdram, ctx, out_frame, page_alpha);
            if (cur_frame != 0 && control != 0) alpha_tree(rdram, ctx, cur_frame, mem_u8(rdram, control + mem::widget::alpha));
        } else {
            if (out_frame != 0)
                alpha_tree(rdram, ctx, out_frame,
                           control != 0 ? mem_u8(rdram, control + mem::widget::alpha) : mem_u8(rdram, screen + mem::title_screen::alpha_outgoing));
            if (cur_frame != 0) alpha_tree(rdram, ctx, cur_frame, page_alpha);
        }
        // As the game does: on this page the outgoing frame is drawn here and again below.
        if (out_frame != 0) gfx = r.render(out_frame, gfx);
    } else if (frames) {
        alpha_tree(rdram, ctx, out_frame, mem_u8(rdram, screen + mem::title_screen::alpha_outgoing));
    }
    if (frames && mem_u8(rdram, out_frame + mem::widget::alpha) != 0) gfx = r.render(out_frame, gfx);
    const uint32_t outgoing = mem_u32(rdram, rec + mem::title_screen::page_record::outgoing);
    if (outgoing != 0 && mem_u8(rdram, screen + mem::title_screen::alpha_outgoing) != 0) {
        // page_out took this page off the children, so WidgetRenderChildren does not reach it; it
        // is updated and drawn here until its level is 0.
        call_virtual(rdram, ctx, outgoing, slot_update);
        gfx = r.render(outgoing, gfx);
    }
    // Drawn after the outgoing page and before the children, which puts it over the old page and
    // behind the current one.
    if (cur_frame != 0 && mem_u8(rdram, cur_frame + mem::widget::alpha) != 0) gfx = r.render(cur_frame, gfx);
    abi::ret(ctx, r.call(WidgetRenderChildren, screen, gfx));
}

GAME_FUNC(TitleBlink) {
    const uint32_t screen = abi::a0(ctx), rec = record_of(rdram, screen);
    uint8_t blink = static_cast<uint8_t>(mem_u8(rdram, screen + mem::title_screen::blink) + 1);
    if (blink > 100) {
        // Restarting at 70 makes the first wait the longest: counting from 0, prompt_on flips on
        // call 101, then every 31 calls, as 71 to 100 takes 30 and the next gives 101.
        blink = 70;
        mem_u8(rdram, screen + mem::title_screen::prompt_on) = mem_u8(rdram, screen + mem::title_screen::prompt_on) == 0 ? 1 : 0;
    }
    mem_u8(rdram, screen + mem::title_screen::blink) = blink;
    const uint32_t prompt = mem_u32(rdram, rec + mem::title_screen::page_record::prompt), logo = mem_u32(rdram, rec + mem::title_screen::page_record::logo);
    if (prompt == 0 || logo == 0) return;
    // Multiplying by 0 or 1 lets the prompt follow the logo's fade while it is on: a logo at 120
    // gives 120 or 0.
    mem_u8(rdram, prompt + mem::widget::alpha) =
        static_cast<uint8_t>(mem_u8(rdram, logo + mem::widget::alpha) * mem_u8(rdram, screen + mem::title_screen::prompt_on));
}

GAME_FUNC(TitleMenuChoose) {
    const uint32_t screen = abi::a0(ctx), entry = abi::a1(ctx);
    // The hook goes first, even before the entry is checked; a non-zero answer ends the choice
    // here.
    if (hooks::screens::morva_title_choose(rdram, ctx) != 0) return;
    // No entry (an empty menu answering Start) is none of the game's texts either.
    if (entry == 0) Crash::ManualCrash(rdram, ctx);
    const uint32_t text = mem_u32(rdram, mem_u32(rdram, entry + mem::widget::class_data));
    // Entries are told apart by their wording, not their position, so an entry must carry one of
    // the three system texts or it ends in the crash below.
    auto is = [&](uint32_t k) { return abi::call(StringCompare, rdram, ctx, text, system_text(rdram, k)) == 0; };
    if (is(mem::title_screen::text_new_game)) {
        abi::call_at(rdram, ctx, fn::func_800437F8, {screen});
    } else if (is(mem::title_screen::text_options)) {
        abi::call(TitleShowOptions, rdram, ctx, screen);
    } else if (is(mem::title_screen::text_load)) {
        // Only the number changes here: the page on show stays current, and neither page_out nor
        // page_in runs.
        mem_u8(rdram, record_of(rdram, screen) + mem::title_screen::page_record::number) = mem::title_screen::page_load;
    } else {
        Crash::ManualCrash(rdram, ctx);
    }
}

GAME_FUNC(func_80043FF0) {
    abi::ret(ctx, ask_page(rdram, ctx, record_of(rdram, abi::a1(ctx)), 14));
}

GAME_FUNC(func_800440D8) {
    const uint32_t screen = abi::a1(ctx), rec = record_of(rdram, screen);
    const uint32_t answer = ask_page(rdram, ctx, rec, 16);
    play(rdram, ctx, mem::title_screen::back_sound);
    {
        // The hook is passed only rdram and ctx, so the record and the screen are put in s0 and s2
        // for it. A non-zero answer skips the page switch below.
        SavedRegister s0(ctx, reg::s0, rec), s2(ctx, reg::s2, screen);
        if (hooks::screens::morva_title_back(rdram, ctx) != 0) {
            abi::ret(ctx, screen);
            return;
        }
    }
    const uint32_t shown = mem_u32(rdram, mem::title_screen_word);
    uint32_t result = screen;
    // The number is read after the page and the hook have run, so a change they made counts. Page
    // 2 goes on only if its answer was non-zero, page 3 hands its answer back and page 4 passes it
    // to func_80043D40.
    switch (mem_u8(rdram, rec + mem::title_screen::page_record::number)) {
    case 0:
        abi::call_at(rdram, ctx, fn::func_80043598, {shown});
        break;
    case 1:
        break;
    case 2:
        if (answer != 0) abi::call_at(rdram, ctx, fn::func_80043598, {shown});
        break;
    case 3:
        abi::call_at(rdram, ctx, fn::func_80043598, {shown});
        result = answer;
        break;
    case 4:
        abi::call_at(rdram, ctx, fn::func_80043D40, {screen, answer});
        break;
    default:
        result = 0;
        break;
    }
    abi::ret(ctx, result);
}

GAME_FUNC(func_800441C8) {
    const uint32_t screen = abi::a1(ctx), rec = record_of(rdram, screen);
    const uint32_t answer = ask_page(rdram, ctx, rec, 20);
    const uint32_t shown = mem_u32(rdram, mem::title_screen_word);
    switch (mem_u8(rdram, rec + mem::title_screen::page_record::number)) {
    case 0:
        abi::call_at(rdram, ctx, fn::func_80043598, {shown});
        break;
    case 1:
        // On this page the answer is the chosen entry, which TitleMenuChoose takes as its second
        // argument.
        abi::call(TitleMenuChoose, rdram, ctx, shown, answer);
        break;
    case 2:
        abi::call_at(rdram, ctx, fn::func_80043CFC, {shown});
        break;
    case 4:
        abi::call_at(rdram, ctx, fn::func_80043D40, {shown, answer});
        break;
    // Returns before the sound, so Start is silent on these pages.
    default:  // 3 and above 4
        abi::ret(ctx, 0);
        return;
    }
    play(rdram, ctx, mem::title_screen::start_sound);
    abi::ret(ctx, screen);
}

}  // namespace game
