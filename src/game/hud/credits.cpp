// CreditsScreen: the closing credits. The world's music is muted and the credits music
// started; the first sections fade in, hold and fade out one at a time in the middle of the
// screen, the rest scroll up, and a closing text may fade in and out at the end. Destroying the
// screen in any state gives the world its music back.
#include "heap/heap.h"
#include "hud/hud.h"
#include "recomp/memory.h"
#include "memory/prelude.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/events.h"
#include "memory/records/world.h"
#include "memory/records/hud.h"
#include "memory/records/widgets.h"

namespace game {

namespace credits_detail {
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

using mem::credits_screen::state, mem::credits_screen::current, mem::credits_screen::closing, mem::credits_screen::countdown,
    mem::credits_screen::fading, mem::credits_screen::speed, mem::credits_screen::music_item, mem::credits_screen::music_slot,
    mem::credits_screen::music_id, mem::credits_screen::saved_volume, mem::credits_screen::saved_other;
// Both values live in spare fields of a section's heading: the index just past its last text, and
// the pixel height of heading and lines together. CreditsScreenInit writes them and the state
// functions read them, so they must not be used for anything else on a heading.
constexpr uint32_t section_end = mem::widget::byte_5c, section_height = mem::widget::half_5e;  // u8, u16 of a heading
constexpr uint32_t end_table_size = 33;
constexpr uint32_t text_rom = 0xB1FEE7B0, text_size = 1824;
// Texts 0 to 131 make up the sections; text 132, the one right after them, is the closing text and
// belongs to no section.
constexpr uint32_t line_count = 132, closing_text = 132;
// Compared with a heading's section_end: the section that ends at this text is the first to
// scroll, and those before it fade in place.
constexpr uint32_t first_scrolling_end = 29;
constexpr uint32_t credits_music = 1497;
// Counted in updates and kept in a u8 field, so it cannot go above 255.
constexpr uint32_t closing_hold = 240;
constexpr int32_t screen_width = 320, screen_height = 240, scroll_gap_line = 208;

float credit_f32(uint8_t* rdram, uint32_t a) { return recomp::load_f32(rdram, a); }
// Text i of the loaded table; none when the table could not be loaded.
uint32_t text_at(uint8_t* rdram, uint32_t texts, uint32_t i) { return texts != 0 ? mem_u32(rdram, texts + 4 * i) : 0; }

uint32_t new_text_box(uint8_t* rdram, recomp_context* ctx, uint32_t text) {
    return abi::call(TextBoxInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), text, 400);
}
void colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t rgba) { hud::set_row_colour(rdram, ctx, w, rgba); }
// The virtual call answers in a whole register, of which the low 16 bits are the width. The signed
// result lets a text wider than the screen give a negative offset when it is centred.
int32_t width_of(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    return static_cast<int32_t>(widgets::call_virtual(rdram, ctx, w, widgets::slot_get_width) & 0xFFFFu);
}
int32_t height_of(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    return static_cast<int32_t>(widgets::call_virtual(rdram, ctx, w, widgets::slot_get_height) & 0xFFFFu);
}
void set_clip(uint8_t* rdram, recomp_context* ctx, uint32_t w, int32_t top, int32_t bottom) {
    call_game(rdram, ctx, WidgetSetClip,
              {w, s16_word(static_cast<int16_t>(top)), 0, static_cast<uint32_t>(screen_width),
               s16_word(static_cast<int16_t>(bottom))});
}
void move_by(uint8_t* rdram, recomp_context* ctx, uint32_t w, int32_t dy) {
    abi::call(WidgetMoveBy, rdram, ctx, w, 0, s16_word(static_cast<int16_t>(dy)));
}
// A section's bottom: its heading's y and the height of heading and lines.
int32_t bottom_of(uint8_t* rdram, uint32_t section) {
    // y is signed and the height is not, so the result goes below zero once the whole section has
    // left the top of the screen. Scrolling relies on that.
    return mem_s16(rdram, section + mem::widget::y) + static_cast<int32_t>(mem_u16(rdram, section + section_height));
}

}  // namespace credits_detail

// Builds the whole tree at once. Headings are children of the screen and lines are children of
// their heading, so the later states handle a section through its heading alone and walk from one
// to the next by the sibling links.
GAME_FUNC(CreditsScreenInit) {
    namespace d = credits_detail;
    using namespace d;
    const uint32_t screen = abi::a0(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, screen);
    mem_u32(rdram, screen + mem::widget::vtable) = mem::credits_detail_vtable;
    mem_u8(rdram, screen + state) = 0;
    mem_u32(rdram, screen + closing) = 0;
    mem_u8(rdram, screen + speed) = 1;
    mem_u8(rdram, screen + countdown) = 1;
    StackFrame table(ctx, 40);
    for (uint32_t i = 0; i < end_table_size; i++) mem_u8(rdram, table.base() + i) = mem_u8(rdram, mem::end_table + i);
    const uint32_t texts = abi::call_at(rdram, ctx, fn::LoadTextTable, {text_rom, text_size});

    // i is the next text to use and k the number of headings made. k is raised before the end
    // table is read, so entry 1 is the end of the first section and entry 0 is not used.
    uint32_t i = 0, k = 0;
    while (i < line_count) {
        const uint32_t heading = new_text_box(rdram, ctx, text_at(rdram, texts, i));
        abi::call(WidgetAddChild, rdram, ctx, screen, heading);
        colour(rdram, ctx, heading, 0xE1E100FFu);
        // Centred across, with y just below the visible area: a heading 100 wide goes to x = (320
        // - 100) / 2 = 110, y = 240. A y of 240 or more later tells func_8002C7B8 that the section
        // has not been shown yet.
        abi::call(WidgetSetPosition, rdram, ctx, heading,
                  s16_word(static_cast<int16_t>((screen_width - width_of(rdram, ctx, heading)) / 2)),
                  static_cast<uint32_t>(screen_height));
        const int32_t hy = mem_s16(rdram, heading + mem::widget::y);
        const int32_t hh = height_of(rdram, ctx, heading);
        set_clip(rdram, ctx, heading, hy, hy + hh);
        i++;
        k++;
        int32_t running = hy + hh;
        // The table holds the ends of 32 sections; a text with more ends its last section at
        // the closing text, as an end that does not rise does.
        const uint32_t end = k < end_table_size ? mem_u8(rdram, table.base() + k) : line_count;
        while (i != end && i < line_count) {
            const uint32_t line = new_text_box(rdram, ctx, text_at(rdram, texts, i));
            colour(rdram, ctx, line, 0xE1E1E1FFu);
            abi::call(WidgetSetPosition, rdram, ctx, line,
                      s16_word(static_cast<int16_t>((screen_width - width_of(rdram, ctx, line)) / 2)),
                      s16_word(static_cast<int16_t>(running)));
            widgets::call_virtual(rdram, ctx, heading, widgets::slot_add_child, line);
            // Raised before the clip is set, so that running is this line's bottom there and the
            // next line's top on the following pass.
            running += height_of(rdram, ctx, line);
            i++;
            set_clip(rdram, ctx, line, mem_s16(rdram, line + mem::widget::y), running);
        }
        // i is at most 132 here, so it fits the byte.
        mem_u8(rdram, heading + section_end) = static_cast<uint8_t>(i);
        mem_u16(rdram, heading + section_height) = static_cast<uint16_t>(running - hy);
    }
    // Made with alpha 0 and kept only in the closing field. It joins the screen's children in
    // func_8002CB50, so until then the walk over the sections does not meet it.
    const uint32_t last = new_text_box(rdram, ctx, text_at(rdram, texts, closing_text));
    mem_u32(rdram, screen + closing) = last;
    colour(rdram, ctx, last, 0xFFFFFF00u);
    abi::call(WidgetSetPosition, rdram, ctx, last,
              s16_word(static_cast<int16_t>((screen_width - width_of(rdram, ctx, last)) / 2)),
              s16_word(static_cast<int16_t>((screen_height - height_of(rdram, ctx, last)) / 2)));
    abi::call_at(rdram, ctx, fn::FreeTextTable, {texts});

    // Both volumes have to be saved before they are zeroed below, because the destructor restores
    // them from these fields.
    recomp::store_f32(rdram, screen + saved_volume, credit_f32(rdram, mem::ambient_volume));
    mem_u32(rdram, screen + current) = mem_u32(rdram, screen + mem::widget::first_child);
    recomp::store_f32(rdram, screen + saved_other, credit_f32(rdram, mem::effect_volume));
    recomp::store_f32(rdram, mem::ambient_volume, 0.0f);
    recomp::store_f32(rdram, mem::effect_volume, 0.0f);
    if (mem_u32(rdram, mem::entry_ambient) != 0)
        abi::call_at(rdram, ctx, fn::SetSoundVolume, {mem_u8(rdram, mem::world_slot), mem_u32(rdram, mem::world_id), 0});
    const uint32_t item = abi::call_at(rdram, ctx, fn::LoadBundleItemPlain_8009D914, {credits_music});
    mem_u32(rdram, screen + music_item) = item;
    // Taken from the saved volume, since the global one is already zero at this point.
    const uint8_t volume = to_unsigned_byte(credit_f32(rdram, mem::c_music_scale) * credit_f32(rdram, screen + saved_volume));
    // The addresses of the slot and id fields are passed for the call to fill in; the destructor
    // uses both to stop the music.
    abi::call_at(rdram, ctx, fn::DcmAddSound,
                 {screen + music_slot, screen + music_id, mem_u32(rdram, item + mem::sound_item::data) + 8, volume, 128, 1, 0xFFFFFFFFu, 0});
    abi::ret(ctx, screen);
}

// Runs one state function per update, then the sound sources, then the children. The state byte is
// read once, so a change made by a state function takes effect on the next update. State 4 has no
// function: the credits are over and only the common work goes on.
GAME_FUNC(func_8002C6D8) {
    namespace d = credits_detail;
    const uint32_t screen = abi::a0(ctx);
    switch (recomp::mem_u8(rdram, screen + d::state)) {
        case 0: abi::call(func_8002C7A8, rdram, ctx, screen); break;
        case 1: abi::call(func_8002C7B8, rdram, ctx, screen); break;
        case 2: abi::call(func_8002CA64, rdram, ctx, screen); break;
        case 3: abi::call(func_8002CB50, rdram, ctx, screen); break;
        default: break;
    }
    const uint32_t actor = recomp::mem_u32(rdram, mem::field_state);
    if (actor != 0) {
        const float f = recomp::load_f32(rdram, mem::ticks);
        abi::call_at(rdram, ctx, fn::UpdateSoundSources,
                     {mem::sound_manager, actor + mem::actor::position,
                      s16_word(static_cast<int16_t>(recomp::trunc_w_s(f)))});
    }
    abi::call(WidgetUpdateChildren, rdram, ctx, screen);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8002C7A8) { recomp::mem_u8(rdram, abi::a0(ctx) + credits_detail::state) = 1; }

// Fades the current section in, holds it and fades it out, then takes the next. The fading field
// is 1 during fade-in and hold and 0 during fade-out.
GAME_FUNC(func_8002C7B8) {
    namespace d = credits_detail;
    using namespace d;
    const uint32_t screen = abi::a0(ctx);
    const uint32_t c = mem_u32(rdram, screen + current);
    if (c == 0) {
        // Every section faded without reaching the first that scrolls (a credit text of
        // another variant): what is left is the end.
        mem_u8(rdram, screen + countdown) = 1;
        mem_u8(rdram, screen + state) = 2;
        return;
    }
    const float f = credit_f32(rdram, mem::ticks);
    // The alpha step grows with the ticks per update, which keeps the fade's speed even: 1 tick
    // gives 4, 2 ticks give 8.
    const int32_t s = 2 * to_unsigned_byte(2.0f * f);
    int32_t alpha = mem_u8(rdram, c + mem::widget::alpha);
    // Only a section still at its starting place gets here. Moving up by 120 and half its height
    // centres it: with height 60, y goes from 240 to 90 and the bottom to 150.
    if (mem_s16(rdram, c + mem::widget::y) >= screen_height) {
        move_by(rdram, ctx, c, -120 - (mem_u16(rdram, c + section_height) >> 1));
        alpha = 0;
        mem_u8(rdram, screen + fading) = 1;
        // The hold is divided by the ticks per update because the countdown drops by one per
        // update, whatever the update's length.
        mem_u8(rdram, screen + countdown) = to_unsigned_byte(credit_f32(rdram, mem::c_hold) / f);
    } else if (mem_u8(rdram, screen + fading) != 0) {
        // Tested before adding, so alpha cannot pass 255. With a step of 4 it climbs to 252, fails
        // 251 > 252 and is set to 255.
        if (255 - s > alpha) {
            alpha += s;
        } else {
            alpha = 255;
            // The hold only counts once alpha is full. The update that finds the countdown at zero
            // clears fading, and the fade-out starts on the one after.
            if (mem_u8(rdram, screen + countdown) != 0)
                mem_u8(rdram, screen + countdown) = static_cast<uint8_t>(mem_u8(rdram, screen + countdown) - 1);
            else
                mem_u8(rdram, screen + fading) = 0;
        }
    } else {
        alpha = s < alpha ? alpha - s : 0;
    }
    mem_u8(rdram, screen + mem::widget::alpha) = static_cast<uint8_t>(alpha);
    abi::call(WidgetSetAlphaTree, rdram, ctx, c, static_cast<uint32_t>(alpha));
    // Alpha is also 0 on the update that places a section, and the test of fading keeps that
    // section from being skipped before it has been seen.
    if (alpha == 0 && mem_u8(rdram, screen + fading) == 0) mem_u32(rdram, screen + current) = mem_u32(rdram, c + mem::widget::next);
    const uint32_t now = mem_u32(rdram, screen + current);
    // Looks at the section just made current, so the first scrolling one is handed over while
    // still at y 240 and enters from the bottom edge instead of appearing in the middle.
    if (now != 0 && mem_u8(rdram, now + section_end) == first_scrolling_end) {
        mem_u8(rdram, screen + countdown) = 1;
        mem_u8(rdram, screen + state) = 2;
    }
}

// Scrolls the remaining sections upwards until the last has left the screen.
GAME_FUNC(func_8002CA64) {
    namespace d = credits_detail;
    using namespace d;
    const uint32_t screen = abi::a0(ctx);
    // The countdown is set to 1 after each step, so one update waits and the next moves: with
    // speed 1 the text rises one pixel every two updates, regardless of the ticks.
    const uint8_t left = mem_u8(rdram, screen + countdown);
    if (left != 0) {
        mem_u8(rdram, screen + countdown) = static_cast<uint8_t>(left - 1);
        return;
    }
    uint32_t c = mem_u32(rdram, screen + current);
    // Sections before the current one are no longer moved, so a section is given up only when its
    // bottom is above the screen.
    if (c != 0 && bottom_of(rdram, c) < 0) {
        c = mem_u32(rdram, c + mem::widget::next);
        mem_u32(rdram, screen + current) = c;
    }
    if (c == 0) {
        mem_u8(rdram, screen + state) = 3;
    } else {
        for (uint32_t sec = c; sec != 0; sec = mem_u32(rdram, sec + mem::widget::next)) {
            const uint32_t previous = mem_u32(rdram, sec + mem::widget::previous);
            if (previous != 0 && bottom_of(rdram, previous) >= scroll_gap_line) break;
            move_by(rdram, ctx, sec, -static_cast<int32_t>(mem_u8(rdram, screen + speed)));
        }
    }
    mem_u8(rdram, screen + countdown) = 1;
}

// Shows the closing text when credits_request is 2, and otherwise goes straight to state 4. The
// request is read on each update, not just the first.
GAME_FUNC(func_8002CB50) {
    namespace d = credits_detail;
    using namespace d;
    const uint32_t screen = abi::a0(ctx);
    if (mem_u8(rdram, mem::credits_request) != 2) {
        mem_u8(rdram, screen + state) = 4;
        return;
    }
    const uint32_t last = mem_u32(rdram, screen + closing);
    // closing_shown is a global word that makes this setup run once: adding the text as a child,
    // starting the hold and choosing fade-in. It is cleared when the fade-out ends.
    if (mem_u32(rdram, mem::closing_shown) == 0) {
        widgets::call_virtual(rdram, ctx, screen, widgets::slot_add_child, last);
        mem_u8(rdram, screen + countdown) = closing_hold;
        mem_u8(rdram, screen + fading) = 1;
        mem_u32(rdram, mem::closing_shown) = 1;
    }
    // Half the step of the sections' fade: 1 tick gives 2 per update. The hold that follows is a
    // plain count of 240 updates, not divided by the ticks.
    const int32_t t = to_unsigned_byte(2.0f * credit_f32(rdram, mem::ticks));
    const int32_t alpha = mem_u8(rdram, last + mem::widget::alpha);
    if (mem_u8(rdram, screen + fading) != 0) {
        if (255 - t > alpha) {
            mem_u8(rdram, last + mem::widget::alpha) = static_cast<uint8_t>(alpha + t);
        } else {
            mem_u8(rdram, last + mem::widget::alpha) = 255;
            mem_u8(rdram, screen + fading) = 0;
        }
    } else if (mem_u8(rdram, screen + countdown) != 0) {
        mem_u8(rdram, screen + countdown) = static_cast<uint8_t>(mem_u8(rdram, screen + countdown) - 1);
    } else if (t < alpha) {
        mem_u8(rdram, last + mem::widget::alpha) = static_cast<uint8_t>(alpha - t);
    } else {
        mem_u8(rdram, last + mem::widget::alpha) = 0;
        mem_u8(rdram, screen + state) = 4;
        abi::call_at(rdram, ctx, fn::ResetSky, {});
        mem_u32(rdram, mem::closing_shown) = 0;
    }
}

// Ends the credits from whichever state they are in, unless credits_request is 2.
GAME_FUNC(func_8002CD90) {
    if (recomp::mem_u8(rdram, mem::credits_request) != 2)
        recomp::mem_u8(rdram, abi::a0(ctx) + credits_detail::state) = 4;
    abi::ret(ctx, 0);
}

// Passes its arguments on to the object's own virtual slot 16 and returns that result.
GAME_FUNC(func_8002CDB4) {
    abi::ret(ctx, widgets::call_virtual(rdram, ctx, abi::a0(ctx), 16, abi::a1(ctx), abi::a2(ctx), abi::a3(ctx)));
}

// Undoes CreditsScreenInit and relies only on fields set there, so it does not depend on the state
// reached.
GAME_FUNC(func_8002C5A0) {
    namespace d = credits_detail;
    using namespace d;
    const uint32_t screen = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, screen + mem::widget::vtable) = mem::credits_detail_vtable;
    recomp::store_f32(rdram, mem::ambient_volume, credit_f32(rdram, screen + saved_volume));
    recomp::store_f32(rdram, mem::effect_volume, credit_f32(rdram, screen + saved_other));
    if (mem_u32(rdram, mem::entry_ambient) != 0)
        abi::call_at(rdram, ctx, fn::SetSoundVolume,
                     {mem_u8(rdram, mem::world_slot), mem_u32(rdram, mem::world_id),
                      to_unsigned_byte(credit_f32(rdram, screen + saved_volume) * credit_f32(rdram, mem::c_restore_scale))});
    // The closing text is a child only if func_8002CB50 got as far as adding it, so destroying the
    // group would not reach it when the credits end sooner. It is detached and destroyed here
    // instead, before the group goes.
    const uint32_t last = mem_u32(rdram, screen + closing);
    if (last != 0) {
        abi::call(WidgetRemoveChild, rdram, ctx, screen, last);
        widgets::call_virtual(rdram, ctx, last, widgets::slot_destructor, 3);
        mem_u32(rdram, screen + closing) = 0;
    }
    // The sound was started on data inside the music item, so it is stopped before the item is
    // released.
    abi::call_at(rdram, ctx, fn::StopSoundSlot, {mem_u8(rdram, screen + music_slot), mem_u32(rdram, screen + music_id)});
    abi::call_at(rdram, ctx, fn::ReleaseItemGroup, {mem_u32(rdram, screen + music_item)});
    abi::call(WidgetGroupDestroy, rdram, ctx, screen, flags);
}

}  // namespace game
