// PagedMenu: the full-screen in-game menu of three pages side by side (the system menu, the
// party page, the calendar) over a backdrop per page, with the menu's model in front. Its
// set-up, destructor, closing start, render and update; the opening and closing steps with
// their wipe, the input method, the page turns and the buttons passed to the page shown.
#include <algorithm>
#include <cstdlib>

#include "memory/prelude.h"
#include "controller/controller.h"
#include "crash/crash.h"
#include "events/events.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "hud/hooks.h"
#include "hud/hud.h"
#include "models/models.h"
#include "objects/objects.h"
#include "recomp/fatal.h"
#include "recomp/float_conv.h"
#include "screens/screens.h"
#include "video/video.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace widgets;
using recomp::load_f32;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using recomp::store_f32;

namespace {


uint32_t data_of_menu(uint8_t* rdram, uint32_t menu) { return mem_u32(rdram, menu + mem::widget::class_data); }
// The result is 0 when the page shown was not built, so callers test it before making a virtual
// call.
uint32_t page_shown(uint8_t* rdram, uint32_t d) { return mem_u32(rdram, d + mem::paged_menu::pages + 4 * mem_u8(rdram, d + mem::paged_menu::shown)); }

void play(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t lifetime) {
    call_game(rdram, ctx, PlaySoundEffect, {mem::sound_manager, sound, float_word(0.0f), float_word(1.0f), lifetime, 0});
}

void full_screen(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    widgets::set_colour(rdram, ctx, w, 255, 255, 255, 255);
    abi::call(WidgetSetPosition, rdram, ctx, w, 0, 0);
    abi::call(WidgetSetWidth, rdram, ctx, w, 320);
    abi::call(WidgetSetHeight, rdram, ctx, w, 240);
}

// The two globals are the horizontal span that the render hands to the children. They are stored
// as 16-bit words and read back signed, so the -5 used for the last page keeps its sign.
void edges(uint8_t* rdram, int32_t left, int32_t right) {
    mem_u16(rdram, mem::paged_menu_left_edge) = static_cast<uint16_t>(left);
    mem_u16(rdram, mem::paged_menu_right_edge) = static_cast<uint16_t>(right);
}

// Only the model's x varies; y and z are 0. model_x is passed as the raw word of a float, and k1
// and k2 are addresses whose words are loaded here, which lets each caller supply its own pair.
void compose(uint8_t* rdram, recomp_context* ctx, uint32_t d, uint32_t k1, uint32_t k2) {
    const uint32_t object = mem_u32(rdram, d + mem::paged_menu::object);
    call_game(rdram, ctx, ModelSetPosition,
              {object, mem_u32(rdram, d + mem::paged_menu::model_x), float_word(0.0f), float_word(0.0f)});
    call_game(rdram, ctx, ModelCompose,
              {object, mem_u32(rdram, d + mem::paged_menu::compose), mem_u32(rdram, d + mem::paged_menu::compose + 4),
               mem_u32(rdram, d + mem::paged_menu::compose + 8), 0, mem_u32(rdram, k1), 0, 0, 0, mem_u32(rdram, k2)});
}

// A built page: stored twice, numbered, moved beside the first page, updated, added.
void place_page(uint8_t* rdram, recomp_context* ctx, uint32_t menu, uint32_t page, uint32_t number) {
    // The shown byte must already be set, because the page's offset is worked out from it.
    const uint32_t d = data_of_menu(rdram, menu);
    mem_u32(rdram, d + 4 * number) = page;
    mem_u32(rdram, d + mem::paged_menu::pages + 4 * number) = page;
    mem_u8(rdram, page + mem::widget::byte_5c) = static_cast<uint8_t>(number);
    // Pages lie 320 apart relative to the one shown. With page 1 shown, page 0 moves by -320 and
    // page 2 by 320; with page 2 shown, page 0 moves by -640.
    const int32_t dx = 320 * (static_cast<int32_t>(number) - static_cast<int32_t>(mem_u8(rdram, d + mem::paged_menu::shown)));
    // The move is relative, so it adds to whatever position the page's constructor chose.
    abi::call(WidgetMoveBy, rdram, ctx, page, s16_word(static_cast<int16_t>(dx)), 0);
    call_virtual(rdram, ctx, page, slot_update);
    call_virtual(rdram, ctx, menu, slot_add_child, page);
}

// The frame of the model's current animation, and that animation's length.
uint32_t model_frame(uint8_t* rdram, uint32_t d) { return mem_u16(rdram, mem_u32(rdram, d + mem::paged_menu::object) + mem::model_instance::frame); }
// Follows instance, current slot, animation and header to the length, with no test for zero on the
// way. An animation must have been selected first, as PagedMenuSetup does.
uint32_t animation_length(uint8_t* rdram, uint32_t d) {
    const uint32_t a = mem_u32(rdram, mem_u32(rdram, mem_u32(rdram, mem_u32(rdram, d + mem::paged_menu::instance) + mem::animated_model::current) + mem::animation_slot::animation) + mem::animation_record::header);
    return mem_u32(rdram, a + mem::animation_header::length);
}

// The wipe from `start` toward `end` after k of n frames, in single precision.
int32_t wipe(int32_t start, int32_t end, uint32_t k, uint32_t n) {
    // From 320 to 0 with k = 10 and n = 28, the product is about -114.29, which truncates to -114
    // and gives 206. n must not be 0, and k is not clamped, so k above n runs past the end value.
    const float per = static_cast<float>(end - start) / static_cast<float>(n);
    return start + recomp::trunc_w_s(per * static_cast<float>(k));
}

// The party page's character and merchant screens (page 1), either 0 when missing.
uint32_t character_screen(uint8_t* rdram, uint32_t d) {
    const uint32_t page = mem_u32(rdram, d + mem::paged_menu::pages + 4);
    return page != 0 ? mem_u32(rdram, page + mem::party_page::character) : 0;
}
uint32_t merchant_screen(uint8_t* rdram, uint32_t d) {
    const uint32_t page = mem_u32(rdram, d + mem::paged_menu::pages + 4);
    return page != 0 ? mem_u32(rdram, page + mem::party_page::merchant) : 0;
}
void fade_to(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t a) {
    // A missing screen is accepted here, so the opening and closing steps can pass on the result
    // of a lookup untested.
    if (w == 0) return;
    abi::call(WidgetSetAlphaTree, rdram, ctx, w, a);
    call_virtual(rdram, ctx, w, slot_update);
}

// Only page 1 can be busy. On the other pages, or when the party page was not built, the answer is
// false without a call.
bool party_busy(uint8_t* rdram, recomp_context* ctx, uint32_t d) {
    if (mem_u8(rdram, d + mem::paged_menu::shown) != 1) return false;
    const uint32_t page = mem_u32(rdram, d + mem::paged_menu::pages + 4);
    return page != 0 && abi::call(PartyPageIsBusy, rdram, ctx, page) != 0;
}

}  // namespace

GAME_FUNC(PagedMenuInit) {
    const uint32_t menu = abi::a0(ctx), list = abi::a1(ctx), first = abi::a2(ctx) & 0xFFu;
    abi::call(WidgetGroupInit, rdram, ctx, menu);
    // The vtable has to be in place before PagedMenuSetup, which adds children to the menu through
    // virtual calls.
    mem_u32(rdram, menu + mem::widget::vtable) = mem::paged_menu_vtable;
    abi::call(PagedMenuSetup, rdram, ctx, menu, list, first);
    abi::ret(ctx, menu);
}

// Builds the whole menu with page p in front; p must be 0, 1 or 2. The data block and its shown
// byte come first, then the model and backdrops, then the pages, which read the shown byte to find
// their place. The callbacks are chosen last.
GAME_FUNC(PagedMenuSetup) {
    const uint32_t menu = abi::a0(ctx), list = abi::a1(ctx), p = abi::a2(ctx) & 0xFFu;
    mem_u32(rdram, menu + mem::paged_menu::list) = list;
    const bool quick = mem_u8(rdram, mem::fight_state) == 15, alt = mem_u8(rdram, mem::game_mode) == 6;
    // With pause_word set only the system page is built. turn_page tests the same word and refuses
    // to go right, so the slots left at 0 are not turned to.
    const bool one_page = mem_u32(rdram, mem::pause_word) != 0;
    const uint32_t d = abi::call(operator_new, rdram, ctx, mem::paged_menu::data_size);
    mem_u32(rdram, menu + mem::widget::class_data) = d;
    // Equal slide and target mean the menu is at rest. A step of 10 carries a 320-wide turn in 32
    // updates.
    mem_u16(rdram, d + mem::paged_menu::slide) = 0;
    mem_u16(rdram, d + mem::paged_menu::target) = 0;
    mem_u16(rdram, d + mem::paged_menu::step) = 10;
    mem_u8(rdram, d + mem::paged_menu::shown) = static_cast<uint8_t>(p);
    // The page slots must be zeroed by hand because the block is not cleared as a whole, and the
    // other functions take 0 to mean that a page is absent.
    for (uint32_t o : {mem::paged_menu::system_page, mem::paged_menu::party_page, mem::paged_menu::calendar_page, mem::paged_menu::sliding}) mem_u32(rdram, d + o) = 0;
    const uint32_t instance = abi::call(LoadModelInstance, rdram, ctx, mem::paged_menu::model_id, mem::entry_effects);
    mem_u32(rdram, d + mem::paged_menu::instance) = instance;
    // Two pointers are kept for one model: the animation calls take the instance, while position,
    // colour and composing take the object read out of it.
    const uint32_t object = mem_u32(rdram, instance + mem::animated_model::instance);
    mem_u32(rdram, d + mem::paged_menu::object) = object;
    mem_u32(rdram, d + mem::paged_menu::compose) = 0;
    mem_u32(rdram, d + mem::paged_menu::compose + 8) = 0;
    mem_u32(rdram, d + mem::paged_menu::compose + 4) = mem_u32(rdram, mem::paged_menu_start_x0);
    abi::call(ModelSetOrientation, rdram, ctx, object, float_word(1.0f), float_word(256.0f));
    abi::call(ModelSetFlag8, rdram, ctx, object);
    abi::call(ModelSetFlag10, rdram, ctx, object);
    abi::call(ModelSetFlag4, rdram, ctx, object);
    call_game(rdram, ctx, ModelSetColour, {object, 255, 255, 255, 255});
    // This second backdrop starts without an image. A page turn gives it one, and the update takes
    // it away again when the turn ends.
    const uint32_t incoming = abi::call(ImageWidgetInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), 0);
    mem_u32(rdram, d + mem::paged_menu::incoming) = incoming;
    full_screen(rdram, ctx, incoming);
    const uint32_t backdrop = widgets::new_bundle_picture(rdram, ctx, mem_u16(rdram, mem::paged_menu_backdrops + 2 * p));
    mem_u32(rdram, d + mem::paged_menu::backdrop) = backdrop;
    full_screen(rdram, ctx, backdrop);
    call_virtual(rdram, ctx, menu, slot_add_child, backdrop);
    call_virtual(rdram, ctx, menu, slot_add_child, incoming);
    struct Opening {
        int32_t left, right;
        uint32_t x, sound, animation;
    };
    Opening o{};
    // Each page opens from its own side, so the span starts empty at the right edge, in the middle
    // or at the left edge. These edges match the starting ones in func_8002F1D0, which widens
    // them.
    switch (p) {
    case 0: o = {320, 320, mem_u32(rdram, mem::paged_menu_start_x0), 1869, 22}; break;
    case 1: o = {160, 160, float_word(0.0f), 1869, 10}; break;
    case 2: o = {0, -5, mem_u32(rdram, mem::paged_menu_start_x2), 1870, 22}; break;
    default: Crash::ManualCrash(rdram, ctx);
    }
    // The quick opening replaces the page's animation after the switch, but keeps its edges, model
    // position and sound.
    if (quick) o.animation = 0;
    edges(rdram, o.left, o.right);
    mem_u32(rdram, d + mem::paged_menu::model_x) = o.x;
    abi::call(SelectAnimation, rdram, ctx, instance, o.animation);
    abi::call(func_8002EB18, rdram, ctx, menu);
    if (!one_page) {
        const uint8_t kind = mem_u8(rdram, mem::screen_kind);
        // Screen kinds 3 and 7, the same two for which turn_page allows turning, build the party
        // page with panel 0; the others use panel 2.
        abi::call(func_8002EBEC, rdram, ctx, menu, (kind == 3 || kind == 7) ? 0 : 2);
        abi::call(func_8002ECA8, rdram, ctx, menu);
    }
    abi::call(WidgetListAppend, rdram, ctx, list, menu);
    // The flag mirrors membership of the list, so that func_8002ED50 and func_8002ED80 remove or
    // append the menu once only.
    mem_u32(rdram, menu + mem::paged_menu::listed) = 1;
    // The standard callbacks are written first and one of them may then be replaced, so nothing
    // later in this function undoes the choice. When both conditions hold, the first wins and only
    // the closing changes.
    for (uint32_t i = 0; i < 16; i++) mem_u32(rdram, menu + 4 * i) = mem::paged_menu::callbacks[i];
    if (alt)
        mem_u32(rdram, menu + mem::widget::close_callback) = fn::func_8002F734;
    else if (quick)
        mem_u32(rdram, menu + mem::widget::open_callback) = fn::func_8002F3DC;
    play(rdram, ctx, o.sound, 60);
    abi::call(FlushControllerInput, rdram, ctx, 0);
}

GAME_FUNC(func_8002EB18) {
    const uint32_t menu = abi::a0(ctx);
    const uint32_t page = abi::call(SystemMenuInit, rdram, ctx, abi::call(operator_new, rdram, ctx, 128));
    uint32_t which = 0;
    // A one-time request: a nonzero byte makes the system menu start with 2 in place of 0, and it
    // is cleared at once so the next menu starts normally.
    if (mem_u8(rdram, mem::field_byte_5c) != 0) {
        mem_u8(rdram, mem::field_byte_5c) = 0;
        which = 2;
    }
    abi::call_at(rdram, ctx, fn::func_8003F594, {page, which});
    place_page(rdram, ctx, menu, page, 0);
}

GAME_FUNC(func_8002EBEC) {
    const uint32_t menu = abi::a0(ctx), panel = abi::a1(ctx) & 0xFFu;
    const uint32_t page = abi::call(PartyPageInit, rdram, ctx, abi::call(operator_new, rdram, ctx, 148), 0, panel);
    place_page(rdram, ctx, menu, page, 1);
}

GAME_FUNC(func_8002ECA8) {
    const uint32_t menu = abi::a0(ctx);
    // The page's constructor answers the page address, which place_page then files as number 2.
    const uint32_t page = abi::call_at(rdram, ctx, fn::func_80040600, {abi::call(operator_new, rdram, ctx, 152)});
    place_page(rdram, ctx, menu, page, 2);
}

GAME_FUNC(func_8002E4AC) {
    const uint32_t menu = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, menu + mem::widget::vtable) = mem::paged_menu_vtable;
    const uint32_t d = data_of_menu(rdram, menu);
    if (d != 0) {
        // The page shown is copied out to a global before the block holding it is freed, so it
        // remains known after the menu is gone.
        mem_u8(rdram, mem::field_byte_5d) = mem_u8(rdram, d + mem::paged_menu::shown);
        if (mem_u32(rdram, d + mem::paged_menu::instance) != 0) {
            // The object was read out of the instance, so both pointers are cleared together once
            // the instance has been given up.
            abi::call(func_80096154, rdram, ctx, mem_u32(rdram, d + mem::paged_menu::instance));
            mem_u32(rdram, d + mem::paged_menu::instance) = 0;
            mem_u32(rdram, d + mem::paged_menu::object) = 0;
        }
        abi::call(operator_delete, rdram, ctx, d);
        mem_u32(rdram, menu + mem::widget::class_data) = 0;
    }
    // This must come before the group's destruction, since the list's address is read from the
    // menu itself.
    abi::call(WidgetListRemove, rdram, ctx, mem_u32(rdram, menu + mem::paged_menu::list), menu);
    abi::call(WidgetGroupDestroy, rdram, ctx, menu, flags);
}

// Starts the closing: picks the page's closing animation, advances it once, sounds it and puts the
// menu in state 5. The closing step then runs until it writes state 6.
GAME_FUNC(ScreenPlayAnimSound) {
    const uint32_t menu = abi::a0(ctx), d = data_of_menu(rdram, menu);
    // The game formats a debug line here for an output that shows nothing.
    const bool plain = mem_u8(rdram, mem::screen_kind) == 5;
    uint32_t sound = 0, animation = 0;
    // Every page closes with the other of the two sounds from its opening: pages 0 and 1 open with
    // 1869 and close with 1870, page 2 the reverse.
    switch (mem_u8(rdram, d + mem::paged_menu::shown)) {
    case 0: sound = 1870, animation = 11; break;
    case 1: sound = 1870, animation = 19; break;
    case 2: sound = 1869, animation = 11; break;
    default: Crash::ManualCrash(rdram, ctx);
    }
    // Screen kind 5 overrides the animation only; the sound still depends on the page.
    if (plain) animation = 0;
    abi::call(SelectAnimation, rdram, ctx, mem_u32(rdram, d + mem::paged_menu::instance), animation);
    abi::call(AnimateModel, rdram, ctx, mem_u32(rdram, d + mem::paged_menu::instance), 1);
    play(rdram, ctx, sound, 60);
    abi::call(WidgetSetState, rdram, ctx, menu, 5);
}

GAME_FUNC(func_8002ED50) {
    const uint32_t menu = abi::a0(ctx);
    // The test makes a second call harmless: a menu already off the list is not removed again.
    if (mem_u32(rdram, menu + mem::paged_menu::listed) != 0) {
        mem_u32(rdram, menu + mem::paged_menu::listed) = 0;
        abi::call(WidgetListRemove, rdram, ctx, mem_u32(rdram, menu + mem::paged_menu::list), menu);
    }
}

GAME_FUNC(func_8002ED80) {
    const uint32_t menu = abi::a0(ctx);
    // The counterpart of func_8002ED50. Without the test, repeated calls would append the same
    // menu twice.
    if (mem_u32(rdram, menu + mem::paged_menu::listed) == 0) {
        mem_u32(rdram, menu + mem::paged_menu::listed) = 1;
        abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, menu + mem::paged_menu::list), menu);
    }
}

// Renders the children inside the wipe's span. The left and right limits the caller passed are
// ignored in favour of the two edge globals, while its top and bottom are used as given.
GAME_FUNC(func_8002EDB4) {
    const uint32_t menu = abi::a0(ctx), d = data_of_menu(rdram, menu);
    uint32_t gfx = abi::a1(ctx);
    const uint32_t top = abi::a3(ctx) & 0xFFFFu, bottom = abi::arg(rdram, ctx, 5) & 0xFFFFu;
    hooks::hud::morva_mark_menu_frame(rdram, ctx);
    StackFrame frame(ctx, 24);
    // The limits are laid out as a call's arguments would be: left and top in a2 and a3, right and
    // bottom at offsets 16 and 20 of the stack frame. The hook can then read and change them
    // there.
    mem_u32(rdram, frame.base() + 16) = static_cast<uint32_t>(mem_s16(rdram, mem::paged_menu_right_edge));
    mem_u32(rdram, frame.base() + 20) = bottom;
    recomp::set_gpr32(ctx, reg::a2, static_cast<uint32_t>(mem_s16(rdram, mem::paged_menu_left_edge)));
    recomp::set_gpr32(ctx, reg::a3, top);
    {
        SavedRegister s0(ctx, reg::s0, menu);
        hooks::hud::morva_menu_view_range(rdram, ctx);
    }
    // Left and right are read back because the hook may have altered them. Top comes from the
    // local value, so a change to a3 would have no effect.
    const uint32_t left = abi::a2(ctx) & 0xFFFFu, right = mem_u32(rdram, frame.base() + 16) & 0xFFFFu;
    // The right edge goes back to the stack sign-extended. WidgetRenderChildren is given four
    // arguments in the call below and finds right and bottom in this frame.
    mem_u32(rdram, frame.base() + 16) = s16_word(static_cast<int16_t>(right));
    gfx = abi::call(WidgetRenderChildren, rdram, ctx, menu, gfx, s16_word(static_cast<int16_t>(left)),
                    s16_word(static_cast<int16_t>(top)));
    // The model is drawn after the children and so in front of them. Image drawing is then begun
    // again, so the list is handed back ready for images.
    gfx = abi::call(DrawModelInstanceAt, rdram, ctx, gfx, mem_u32(rdram, d + mem::paged_menu::instance));
    gfx = abi::call(BeginImageDrawing, rdram, ctx, gfx, 6, abi::call(GetScreenWidth, rdram, ctx),
                    abi::call(GetScreenHeight, rdram, ctx));
    abi::ret(ctx, gfx);
}

// Moves a page turn on by one step, or holds everything at rest, then animates and composes the
// model and updates the children. The pages, both backdrops and the model move in the same update,
// so they stay together.
GAME_FUNC(func_8002EE38) {
    const uint32_t menu = abi::a0(ctx), d = data_of_menu(rdram, menu);
    const int16_t c = mem_s16(rdram, d + mem::paged_menu::slide), t = mem_s16(rdram, d + mem::paged_menu::target), s = mem_s16(rdram, d + mem::paged_menu::step);
    float x;
    if (c == t) {
        // At rest the model takes the page's exact x from the table, which also removes any
        // rounding left by the added steps. The sliding flag falls here, one update after the
        // pages have arrived.
        x = load_f32(rdram, mem::paged_menu_page_x + 4 * mem_u8(rdram, d + mem::paged_menu::shown));
        mem_u32(rdram, d + mem::paged_menu::sliding) = 0;
    } else {
        int32_t now, dx, incoming_x;
        if (c < t) {
            // On the way up the last step is cut to land on the target, and dx is the distance
            // really covered.
            now = std::min<int32_t>(c + s, t);
            dx = now - c;
            incoming_x = now - 320;
        } else {
            // On the way down there is no such cut, so the distance has to be a multiple of the
            // step. The first update towards -320 gives now = -10, dx = -10 and the incoming
            // backdrop at 310; the 32nd lands on -320.
            now = c - s;
            dx = -s;
            incoming_x = now + 320;
        }
        mem_u16(rdram, d + mem::paged_menu::slide) = static_cast<uint16_t>(now);
        const uint32_t incoming = mem_u32(rdram, d + mem::paged_menu::incoming), backdrop = mem_u32(rdram, d + mem::paged_menu::backdrop);
        abi::call(WidgetSetPosition, rdram, ctx, incoming, s16_word(static_cast<int16_t>(incoming_x)), 0);
        for (uint32_t i = 0; i < 3; i++) {
            const uint32_t page = mem_u32(rdram, d + mem::paged_menu::pages + 4 * i);
            if (page != 0) abi::call(WidgetMoveBy, rdram, ctx, page, s16_word(static_cast<int16_t>(dx)), 0);
        }
        abi::call(WidgetSetPosition, rdram, ctx, backdrop, s16_word(static_cast<int16_t>(now)), 0);
        if (now == t) {
            // On arrival the main backdrop takes over the incoming image and returns to the
            // origin, so nothing appears to move. The incoming widget's image word is cleared so
            // that the picture is left with one holder, and zeroing both counters marks the menu
            // as at rest.
            abi::call(WidgetSetImage, rdram, ctx, backdrop, mem_u32(rdram, incoming + mem::widget::image), 1);
            mem_u16(rdram, d + mem::paged_menu::target) = 0;
            mem_u16(rdram, d + mem::paged_menu::slide) = 0;
            mem_u32(rdram, incoming + mem::widget::image) = 0;
            abi::call(WidgetSetPosition, rdram, ctx, backdrop, 0, 0);
        }
        // x_step was chosen by turn_page so that the model arrives in the same number of updates
        // as the pages.
        x = load_f32(rdram, d + mem::paged_menu::model_x) + load_f32(rdram, d + mem::paged_menu::x_step);
    }
    store_f32(rdram, d + mem::paged_menu::model_x, x);
    // The animation stands still while paged_menu_load_shown is set, but the model is still
    // composed and the children updated.
    if (mem_u32(rdram, mem::paged_menu_load_shown) == 0) abi::call(AnimateModel, rdram, ctx, mem_u32(rdram, d + mem::paged_menu::instance), 1);
    compose(rdram, ctx, d, mem::paged_menu_frame_k1, mem::paged_menu_frame_k2);
    abi::ret(ctx, abi::call(WidgetUpdateChildren, rdram, ctx, menu));
}

// Opening and closing steps; each answers the menu's state byte.
GAME_FUNC(func_8002F1D0) {
    const uint32_t menu = abi::a0(ctx), d = data_of_menu(rdram, menu);
    if (mem_u32(rdram, d + mem::paged_menu::sliding) == 0) {
        const uint32_t frame = model_frame(rdram, d);
        // The span always opens to the full 0 to 320; only the starting edges and the frames
        // between which it moves depend on the page.
        int32_t first = 0, last = 0, left = 0, right = 0, right_end = 320;
        switch (mem_u8(rdram, d + mem::paged_menu::shown)) {
        case 0: first = 8, last = 36, left = 320, right = 320; break;
        case 1: first = 36, last = 55, left = 160, right = 160; break;
        case 2: first = 6, last = 35, left = 0, right = -5; break;
        default: Crash::ManualCrash(rdram, ctx);
        }
        edges(rdram, left, right);
        // Up to and including the first frame the span stays shut. On page 1 at frame 45, k is 9
        // and n is 19, so the left edge is 160 - 75 = 85 and the right 160 + 75 = 235.
        if (static_cast<uint32_t>(first) < frame) {
            const uint32_t k = frame - first, n = static_cast<uint32_t>(last - first);
            edges(rdram, wipe(left, 0, k, n), wipe(right, right_end, k, n));
            // The end is judged by the animation's length rather than by the wipe's last frame.
            // State 2 marks the opening as finished.
            if (frame >= animation_length(rdram, d)) {
                hooks::hud::morva_wide_span(rdram, ctx, mem::screen_kind);
                mem_u8(rdram, menu + mem::widget::state) = 2;
            }
        }
        abi::call(AnimateModel, rdram, ctx, mem_u32(rdram, d + mem::paged_menu::instance), 1);
        compose(rdram, ctx, d, mem::paged_menu_open_k1, mem::paged_menu_open_k2);
    }
    abi::ret(ctx, mem_u8(rdram, menu + mem::widget::state));
}

// The quick opening: the party page's screens fade in; without them (a menu of one page) the
// opening finishes at once.
GAME_FUNC(func_8002F3DC) {
    const uint32_t menu = abi::a0(ctx), d = data_of_menu(rdram, menu);
    if (mem_u32(rdram, d + mem::paged_menu::sliding) == 0) {
        // There is no wipe in this variant: the full width is visible from the first step and only
        // the alpha changes.
        edges(rdram, 0, 320);
        const uint32_t screen = character_screen(rdram, d);
        // A missing screen counts as fully opaque, which leads to the finishing branch below.
        uint32_t a = screen != 0 ? mem_u8(rdram, screen + mem::widget::alpha) : 255;
        // The flag marks the start of a new fade. It forces alpha 0 once and is then cleared; the
        // following steps give 60, 120, 180, 240 and 255, and the last one finishes the opening
        // and sets the flag again for the next menu.
        if (mem_u32(rdram, mem::paged_menu_faded_once) != 0) {
            a = 0;
            mem_u32(rdram, mem::paged_menu_faded_once) = 0;
        } else if (a < 195) {
            a += 60;
        } else {
            a = 255;
            mem_u8(rdram, menu + mem::widget::state) = 2;
            mem_u32(rdram, mem::paged_menu_faded_once) = 1;
        }
        // Covers the case where there is no screen but the flag was set: the first branch took it
        // and left the state alone, so the opening is finished here instead.
        if (screen == 0 && mem_u8(rdram, menu + mem::widget::state) != 2) {
            mem_u8(rdram, menu + mem::widget::state) = 2;
            mem_u32(rdram, mem::paged_menu_faded_once) = 1;
        }
        // The merchant screen is given the character screen's alpha, so the two stay in step.
        fade_to(rdram, ctx, screen, a);
        fade_to(rdram, ctx, merchant_screen(rdram, d), a);
    }
    abi::ret(ctx, mem_u8(rdram, menu + mem::widget::state));
}

GAME_FUNC(func_8002F4D4) {
    const uint32_t menu = abi::a0(ctx), d = data_of_menu(rdram, menu);
    if (mem_u32(rdram, d + mem::paged_menu::sliding) == 0) {
        const uint32_t frame = model_frame(rdram, d);
        int32_t first = 0, last = 0, left_end = 0, right = 0, right_end = 0;
        // The closing shrinks the full span towards the page's own side: to the right edge, to the
        // middle or to the left edge.
        switch (mem_u8(rdram, d + mem::paged_menu::shown)) {
        case 0: first = 1, last = 31, left_end = 320, right = 320, right_end = 320; break;
        case 1: first = 1, last = 14, left_end = 160, right = 320, right_end = 160; break;
        case 2: first = 2, last = 32, left_end = 0, right = 320, right_end = 0; break;
        default: Crash::ManualCrash(rdram, ctx);
        }
        edges(rdram, 0, right);
        bool faded = false;
        if (static_cast<uint32_t>(first) < frame) {
            const uint32_t k = frame - first, n = static_cast<uint32_t>(last - first);
            // On page 0 at frame 11, k is 10 and n is 30: the left edge comes to 106 while the
            // right stays at 320.
            edges(rdram, wipe(0, left_end, k, n), wipe(right, right_end, k, n));
            if (frame >= animation_length(rdram, d)) {
                // Once the animation has ended the model is no longer advanced, so its frame stays
                // at the end and each further step comes back here to raise the tint.
                faded = true;
                // The mask lets game modes 6 and 7 through. Their tint goes straight to 255, so
                // the menu reaches state 6 in this same step.
                if ((mem_u8(rdram, mem::game_mode) & 0xFEu) == 6)
                    for (uint32_t i = 0; i < 3; i++) mem_u8(rdram, mem::backdrop_tint + i) = 255;
                const uint8_t c = mem_u8(rdram, mem::backdrop_tint);
                if (c == 255) {
                    mem_u8(rdram, menu + mem::widget::state) = 6;
                } else {
                    // Testing 245 first keeps the byte from wrapping: 240 becomes 250 and 250
                    // becomes 255. State 6 follows on the step after 255 is stored.
                    const uint8_t next = c >= 245 ? 255 : static_cast<uint8_t>(c + 10);
                    for (uint32_t i = 0; i < 3; i++) mem_u8(rdram, mem::backdrop_tint + i) = next;
                }
            }
        }
        if (!faded) {
            abi::call(AnimateModel, rdram, ctx, mem_u32(rdram, d + mem::paged_menu::instance), 1);
            compose(rdram, ctx, d, mem::paged_menu_close_k1, mem::paged_menu_close_k2);
        }
    }
    abi::ret(ctx, mem_u8(rdram, menu + mem::widget::state));
}

// The quick closing: the character screen fades out; without it the menu closes at once.
GAME_FUNC(func_8002F734) {
    const uint32_t menu = abi::a0(ctx), d = data_of_menu(rdram, menu);
    if (mem_u32(rdram, d + mem::paged_menu::sliding) == 0) {
        const uint32_t screen = character_screen(rdram, d);
        uint32_t a = screen != 0 ? mem_u8(rdram, screen + mem::widget::alpha) : 0;
        // From 255 the alpha passes 195, 135, 75 and 15. The fifth step finds 15, sets 0 and ends
        // in state 6.
        if (a <= 60) {
            a = 0;
            mem_u8(rdram, menu + mem::widget::state) = 6;
        } else {
            a -= 60;
        }
        fade_to(rdram, ctx, screen, a);
    }
    abi::ret(ctx, mem_u8(rdram, menu + mem::widget::state));
}

// Offers the event in order of priority: to an open load screen, to the normal button dispatch,
// and last to the options page's volume rows. The first two end the search if they apply.
GAME_FUNC(func_8002F088) {
    const uint32_t menu = abi::a0(ctx), event = abi::a1(ctx), d = data_of_menu(rdram, menu);
    const uint32_t system = mem_u32(rdram, d + mem::paged_menu::pages);
    const uint32_t pages = system != 0 ? mem_u32(rdram, system + mem::widget::class_data) : 0;
    // While the load screen exists it gets every event and its answer is final, so neither page
    // turns nor page buttons work behind it.
    if (pages != 0 && mem_u32(rdram, pages + mem::system_menu::page_record::load) != 0) {
        abi::ret(ctx, call_virtual(rdram, ctx, mem_u32(rdram, pages + mem::system_menu::page_record::load), slot_handle_input, event));
        return;
    }
    const uint32_t r = abi::call(WidgetDispatchButton, rdram, ctx, menu, event);
    if (r != 0) {
        abi::ret(ctx, r);
        return;
    }
    // This part looks at the held buttons, so keeping left or right down goes on changing a volume
    // level. It applies only to rows 0 and 1 with no control open; the mode row is left out and so
    // does not switch repeatedly.
    if (mem_u8(rdram, d + mem::paged_menu::shown) == 0 && pages != 0) {
        const uint32_t held = mem_u32(rdram, event + mem::input_event::held);
        const uint32_t options = mem_u32(rdram, pages + mem::system_menu::page_record::options);
        const uint32_t rows = options != 0 ? mem_u32(rdram, options + mem::widget::class_data) : 0;
        if (rows != 0 && mem_u8(rdram, rows + mem::options_page::control_open) == 0 &&
            mem_u8(rdram, rows + mem::options_page::selected) <= 1) {
            if ((held & (mem::button::stick_left | mem::button::left)) != 0) {
                // The options page is passed as the extra argument because its callbacks read
                // their page from a1. Left is tested first and wins if both directions are held.
                abi::ret(ctx, call_virtual(rdram, ctx, options, 13, options));
                return;
            }
            if ((held & (mem::button::stick_right | mem::button::right)) != 0) {
                abi::ret(ctx, call_virtual(rdram, ctx, options, 14, options));
                return;
            }
        }
    }
    abi::ret(ctx, 0);
}

namespace {

// A page turn: -1 to the previous page, +1 to the next.
void turn_page(uint8_t* rdram, recomp_context* ctx, uint32_t menu, int32_t dir) {
    const uint8_t kind = mem_u8(rdram, mem::screen_kind);
    if (kind != 3 && kind != 7) return;
    const uint32_t d = data_of_menu(rdram, menu);
    const uint8_t shown = mem_u8(rdram, d + mem::paged_menu::shown);
    if (mem_u32(rdram, d + mem::paged_menu::sliding) != 0) return;
    if (dir < 0 && shown == 0) return;
    // Kind 3 stops at the party page, while kind 7 can go on to page 2.
    if (dir > 0 && (mem_u32(rdram, mem::pause_word) != 0 || shown >= 2 || (kind == 3 && shown == 1))) return;
    if (party_busy(rdram, ctx, d)) return;
    if (dir > 0 && shown == 0) {
        // The system page can be left only from its main page, not from one of its inner ones.
        // Page 0 is built in every set-up, so it is read without a test.
        const uint32_t pages = mem_u32(rdram, mem_u32(rdram, d + mem::paged_menu::pages) + mem::widget::class_data);
        if (mem_u32(rdram, pages + mem::system_menu::page_record::current) != mem_u32(rdram, pages + mem::system_menu::page_record::main)) return;
    }
    const uint32_t next = static_cast<uint32_t>(shown + dir);
    // The new page counts as shown from here on, before it has moved into view. The sliding flag
    // keeps buttons from reaching it in the meantime.
    mem_u8(rdram, d + mem::paged_menu::shown) = static_cast<uint8_t>(next);
    // Going back moves everything to the right, going forward to the left, which is why the sign
    // is opposite to dir.
    mem_u16(rdram, d + mem::paged_menu::target) = static_cast<uint16_t>(dir < 0 ? 320 : -320);
    const uint32_t incoming = mem_u32(rdram, d + mem::paged_menu::incoming);
    abi::call(WidgetSetImage, rdram, ctx, incoming,
              abi::call(LoadBundleImage, rdram, ctx, mem_u16(rdram, mem::paged_menu_backdrops + 2 * next)), 0);
    abi::call(WidgetSetPosition, rdram, ctx, incoming, s16_word(static_cast<int16_t>(dir < 0 ? -320 : 320)), 0);
    const int32_t span = mem_s16(rdram, d + mem::paged_menu::target) - mem_s16(rdram, d + mem::paged_menu::slide);
    const int32_t step = mem_s16(rdram, d + mem::paged_menu::step);
    // Stops before the integer division below can divide by 0.
    if (step == 0) recomp::do_break(fn::PagedMenuNextPage);
    // A span of -320 with a step of 10 gives 32 frames, and the model's distance is divided by
    // that same count.
    const int32_t frames = std::abs(span / step);
    const float gap = load_f32(rdram, mem::paged_menu_page_x + 4 * next) - load_f32(rdram, d + mem::paged_menu::model_x);
    store_f32(rdram, d + mem::paged_menu::x_step, gap / static_cast<float>(frames));
    const uint32_t page = mem_u32(rdram, d + mem::paged_menu::pages + 4 * next);
    // The arriving page is told which way it was reached: slot 18 for a turn back, slot 19 for a
    // turn forward.
    if (page != 0) call_virtual(rdram, ctx, page, dir < 0 ? 18 : 19, page);
    // The map's fade is reset on every forward turn, including the one from page 0 to page 1.
    if (dir > 0) {
        const uint32_t calendar = mem_u32(rdram, d + mem::paged_menu::pages + 8);
        const uint32_t map = calendar != 0 ? mem_u32(rdram, calendar + mem::calendar::map) : 0;
        if (map != 0) mem_u8(rdram, map + mem::world_map_screen::fade) = 0;
    }
    mem_u32(rdram, d + mem::paged_menu::sliding) = 1;
    play(rdram, ctx, dir < 0 ? 1869 : 1870, 120);
}

// Up, down, left, right (slots 11 to 14): not while sliding or while the party page is busy.
void direction(uint8_t* rdram, recomp_context* ctx, uint32_t slot, bool sound) {
    const uint32_t d = data_of_menu(rdram, abi::a1(ctx));
    // The answer 0 is set before the early return and once more at the end, because the page's
    // handler may have left its own value there.
    abi::ret(ctx, 0);
    if (mem_u32(rdram, d + mem::paged_menu::sliding) != 0 || party_busy(rdram, ctx, d)) return;
    const uint32_t page = page_shown(rdram, d);
    if (page != 0) call_virtual(rdram, ctx, page, slot, page);
    // The sound does not depend on whether a page took the button. Up and down ask for it; left
    // and right are silent.
    if (sound) play(rdram, ctx, 1851, 30);
    abi::ret(ctx, 0);
}

// A, B, Start (slots 15, 16, 20): not while sliding or while the model animates.
void confirm(uint8_t* rdram, recomp_context* ctx, uint32_t slot, uint32_t sound) {
    const uint32_t d = data_of_menu(rdram, abi::a1(ctx));
    // A pending animation request blocks these buttons as well as a slide does, so a page cannot
    // be confirmed or left while the model is changing animation.
    if (mem_u32(rdram, d + mem::paged_menu::sliding) != 0 || mem_s16(rdram, mem_u32(rdram, d + mem::paged_menu::instance) + mem::animated_model::request) != 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t page = page_shown(rdram, d);
    const uint32_t r = page != 0 ? call_virtual(rdram, ctx, page, slot, page) : 0;
    // A nonzero answer is treated as a widget's address and its half_5e is cleared. This applies
    // to B on any page and to Start on pages 0 and 1, but not to A.
    if (r != 0 && (slot == 16 || (slot == 20 && mem_u8(rdram, d + mem::paged_menu::shown) != 2))) mem_u16(rdram, r + mem::widget::half_5e) = 0;
    play(rdram, ctx, sound, 60);
    abi::ret(ctx, r);
}

// C buttons (slots 21 to 24): not while sliding.
void c_button(uint8_t* rdram, recomp_context* ctx, uint32_t slot) {
    const uint32_t d = data_of_menu(rdram, abi::a1(ctx));
    // Unlike the directions, the C buttons have no busy test, so a busy party page still receives
    // them.
    if (mem_u32(rdram, d + mem::paged_menu::sliding) == 0) {
        const uint32_t page = page_shown(rdram, d);
        if (page != 0) call_virtual(rdram, ctx, page, slot, page);
    }
    abi::ret(ctx, 0);
}

}  // namespace

// As with the other button callbacks, the menu arrives in a1, not a0. The answer is 0 whether or
// not the page turned.
GAME_FUNC(PagedMenuPrevPage) {
    turn_page(rdram, ctx, abi::a1(ctx), -1);
    abi::ret(ctx, 0);
}
GAME_FUNC(PagedMenuNextPage) {
    turn_page(rdram, ctx, abi::a1(ctx), 1);
    abi::ret(ctx, 0);
}
GAME_FUNC(func_8002FBFC) { direction(rdram, ctx, 11, true); }
GAME_FUNC(func_8002FC94) { direction(rdram, ctx, 12, true); }
GAME_FUNC(func_8002FB14) { direction(rdram, ctx, 13, false); }
GAME_FUNC(func_8002FB88) { direction(rdram, ctx, 14, false); }
GAME_FUNC(func_8002FEF0) { confirm(rdram, ctx, 15, 1856); }
GAME_FUNC(func_8002FE5C) { confirm(rdram, ctx, 16, 1857); }
GAME_FUNC(func_8002FF7C) { confirm(rdram, ctx, 20, 1857); }
GAME_FUNC(func_8002FDC4) { c_button(rdram, ctx, 21); }
GAME_FUNC(func_8002FE10) { c_button(rdram, ctx, 22); }
GAME_FUNC(func_8002FD2C) { c_button(rdram, ctx, 23); }
GAME_FUNC(func_8002FD78) { c_button(rdram, ctx, 24); }

}  // namespace game
