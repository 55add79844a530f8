// The character status panel's refresh, update and render, and the equipment doll: its
// refresh, the item of each place, the one-place replacement, and the timed entry that frees a
// widget once its fade has ended.
#include <cstdio>

#include "memory/prelude.h"
#include "characters/characters.h"
#include "crash/crash.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "screens/hooks.h"
#include "libs/printf/printf.h"
#include "queues/queues.h"
#include "recomp/float_conv.h"
#include "hud/hud.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/engine.h"
#include "memory/records/widgets.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Keeps the status panel, the equipment doll and the portrait carousel in step with the characters
// by animating fields in place. Each of the three holds its own list of timed entries, and a
// change adds entries that move an alpha, a coordinate or a length towards a target. A replaced
// widget is faded out under a wrapper entry that frees it, while its successor starts at alpha 0
// and fades in. The panel and the doll finish their running entries before starting new ones; the
// carousel instead declines to switch while func_8003B3C4 answers nonzero.
constexpr uint32_t entry_size = mem::timed_effect::size, wrapper_size = mem::remove_when_done_effect::size;

// The target is handed over by address and sits in a stack slot that ends with this function. That
// works because an entry copies its target when it is made. The entry belongs to no list yet; the
// caller must add it or wrap it.
uint32_t fade_entry(uint8_t* rdram, recomp_context* ctx, uint32_t field, uint8_t target) {
    StackFrame local(ctx, 8);
    mem_u8(rdram, local.base()) = target;
    const uint32_t e = abi::call(operator_new, rdram, ctx, entry_size);
    call_game(rdram, ctx, InitTimedEffectB, {e, field, local.base(), 15, mem::timing});
    return e;
}

// Fades the widget out and frees it once the fade ends.
void fade_out_and_free(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t w) {
    // Only the wrapper joins the list. The fade is its child, advanced by func_8003F2E8 and
    // deleted by func_8003F1DC, so adding the fade to the list as well would run and free it
    // twice.
    const uint32_t inner = fade_entry(rdram, ctx, w + mem::widget::alpha, 0);
    const uint32_t wrapper = abi::call(operator_new, rdram, ctx, wrapper_size);
    abi::call(RemoveAfterEffectInit, rdram, ctx, wrapper, inner, w);
    abi::call(AddTimedEffect, rdram, ctx, list, wrapper);
}

// Fades from whatever alpha the widget has now, so callers set it to 0 first. No wrapper is used,
// since the widget is to stay.
void fade_in(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t w) {
    abi::call(AddTimedEffect, rdram, ctx, list, fade_entry(rdram, ctx, w + mem::widget::alpha, 255));
}

// Brings every running entry of a list to its end at once, so that wrappers free their widgets
// before new entries start.
void finish_running(uint8_t* rdram, recomp_context* ctx, uint32_t list) {
    if (mem_u32(rdram, list + mem::timed_effect_list::count) == 0) return;
    // One large step completes the fades, but a wrapper tests its inner entry before advancing it
    // and so notices the end only on a later update. The two smaller steps give it that chance.
    abi::call(UpdateTimedEffects, rdram, ctx, list, 10000);
    abi::call(UpdateTimedEffects, rdram, ctx, list, 10);
    abi::call(UpdateTimedEffects, rdram, ctx, list, 10);
}

void replace_label(uint8_t* rdram, recomp_context* ctx, uint32_t panel, uint32_t field, uint32_t value, uint32_t size,
                   uint32_t px, uint32_t py) {
    const uint32_t list = panel + mem::status_panel::effects;
    call_game(rdram, ctx, sprintf, {mem::text_buffer, mem::status_panel_format, value});
    // The old label is read before its field is overwritten, because it is still needed at the
    // end: both labels exist for a while, one fading in and the other out.
    const uint32_t old = mem_u32(rdram, panel + field);
    const uint32_t box = abi::call(TextBoxInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), mem::text_buffer, size);
    mem_u32(rdram, panel + field) = box;
    abi::call(WidgetSetPosition, rdram, ctx, box, px, py);
    // px counts from the panel's left edge, so the box and its side clip edges move by the panel's
    // x. The 16-bit wrap makes a negative x work: with the panel at -100 (0xFF9C), 223 becomes
    // 123. The y is taken as given.
    const uint16_t dx = mem_u16(rdram, panel + mem::widget::x);
    for (uint32_t f : {mem::widget::x, mem::widget::clip_left, mem::widget::clip_right}) mem_u16(rdram, box + f) = static_cast<uint16_t>(mem_u16(rdram, box + f) + dx);
    call_game(rdram, ctx, virtual_slot(rdram, box, slot_set_colour).fn, {box, 130, 80, 80, 255});
    // Must follow the colour call, which sets alpha to 255; the other way round the label would
    // appear at full strength at once.
    mem_u8(rdram, box + mem::widget::alpha) = 0;
    fade_in(rdram, ctx, list, box);
    call_virtual(rdram, ctx, panel, slot_add_child, box);
    if (old != 0) fade_out_and_free(rdram, ctx, list, old);
}

// The item id of the first, second, ... carried item of a kind.
uint32_t carried(uint8_t* rdram, recomp_context* ctx, uint32_t character, uint32_t kind, uint32_t nth) {
    // The item's first halfword is its id. Having fewer than nth items of the kind gives 0, the
    // same answer as an empty place.
    const uint32_t item = abi::call_at(rdram, ctx, fn::ItemListNthOfKind, {mem_u32(rdram, character + mem::character::worn), kind, nth});
    return item != 0 ? mem_u16(rdram, item) : 0;
}

}  // namespace

GAME_FUNC(RefreshCharacterPanel) {
    const uint32_t panel = abi::a0(ctx), character = abi::a1(ctx);
    // Comes first so that bar_length has reached its last target before it is compared below.
    // Labels still fading from an earlier refresh are also freed before new ones are swapped in.
    finish_running(rdram, ctx, panel + mem::status_panel::effects);
    const int32_t hp = static_cast<int32_t>(abi::call(GetHP, rdram, ctx, character));
    const int32_t most = static_cast<int32_t>(abi::call(GetMaxHP, rdram, ctx, character));
    const uint32_t full = call_virtual(rdram, ctx, mem_u32(rdram, panel + mem::status_panel::bar), slot_get_width);
    // No maximum (a record without statistics) has no ratio: an empty bar.
    int16_t length = 0;
    if (most != 0) {
        // The bar's own width stands for full health: 30 of 40 points on a width of 100 gives 75.
        // Fractions are cut towards zero, so 1 of 3 gives 33.
        const float ratio = static_cast<float>(hp) / static_cast<float>(most);
        const float scaled = static_cast<float>(static_cast<int32_t>(full)) * ratio;
        length = static_cast<int16_t>(recomp::trunc_w_s(scaled));
    }
    // An unchanged length adds no entry. The labels below, by contrast, are rebuilt on each
    // refresh even when their numbers are the same.
    if (length != mem_s16(rdram, panel + mem::status_panel::bar_length)) {
        StackFrame local(ctx, 8);
        mem_s16(rdram, local.base()) = length;
        const uint32_t e = abi::call(operator_new, rdram, ctx, entry_size);
        // InitTimedEffectA is used here for halfword fields such as lengths and coordinates,
        // InitTimedEffectB for alpha bytes. The target slot must be as wide as the field.
        call_game(rdram, ctx, InitTimedEffectA, {e, panel + mem::status_panel::bar_length, local.base(), 15, mem::timing});
        abi::call(AddTimedEffect, rdram, ctx, panel + mem::status_panel::effects, e);
    }
    replace_label(rdram, ctx, panel, mem::status_panel::level, abi::call(GetLevel, rdram, ctx, character), 3, 223, 55);
    // Current and maximum points share the line at y = 41, with the maximum 32 further right.
    replace_label(rdram, ctx, panel, mem::status_panel::hp, abi::call(GetHP, rdram, ctx, character), 4, 223, 41);
    replace_label(rdram, ctx, panel, mem::status_panel::max_hp, abi::call(GetMaxHP, rdram, ctx, character), 4, 255, 41);
}

// One update of the status panel. The entries advance first so that the clip edges use this step's
// length, and the children are updated after the edges are set.
GAME_FUNC(func_8003C368) {
    const uint32_t panel = abi::a0(ctx);
    abi::call(UpdateTimedEffects, rdram, ctx, panel + mem::status_panel::effects, 1);
    const uint32_t bar = mem_u32(rdram, panel + mem::status_panel::bar);
    const uint16_t x = mem_u16(rdram, bar + mem::widget::x);
    mem_u16(rdram, bar + mem::widget::clip_left) = x;
    // The bar is shortened by clipping and not by resizing: at x = 40 with a length of 75 it shows
    // from 40 to 115, and a length of 0 leaves both edges equal.
    mem_u16(rdram, bar + mem::widget::clip_right) = static_cast<uint16_t>(x + static_cast<uint16_t>(mem_s16(rdram, panel + mem::status_panel::bar_length)));
    abi::call(WidgetUpdateChildren, rdram, ctx, panel);
    abi::ret(ctx, 0);
}

// The placing hook runs before the children are drawn, so what it moves counts for this frame. The
// drawing hook receives the gfx value returned by the children's render and therefore adds its
// output after theirs.
GAME_FUNC(func_8003C3B4) {
    const uint32_t panel = abi::a0(ctx), a2 = abi::a2(ctx), a3 = abi::a3(ctx);
    hooks::screens::morva_status_panel_place(rdram, ctx);
    // The stack words stay where the caller put them: the children get the same arguments.
    const uint32_t gfx = abi::call(WidgetRenderChildren, rdram, ctx, panel, abi::a1(ctx), a2, a3);
    abi::call(hooks::screens::morva_status_panel_draw.current(), rdram, ctx, panel, gfx, a2, a3);
}

GAME_FUNC(FindCombatantOfCharacter) {
    const uint32_t character = abi::a0(ctx);
    const uint32_t record = mem_u32(rdram, mem::combat_record);
    // The answer is 0 from the start, which covers a missing combat record and a search without a
    // match. Only a hit overwrites it.
    abi::ret(ctx, 0);
    if (record == 0) return;
    const uint32_t n = mem_u8(rdram, record + mem::combat_state::slot_count);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t c = mem_u32(rdram, record + mem::combat_state::combatants + 4 * i);
        // Combatant slots may be empty, so the pointer is tested before its character is read.
        if (c != 0 && mem_u32(rdram, c + mem::combatant::character) == character) {
            abi::ret(ctx, c);
            return;
        }
    }
}

// Gives the id of the item to show at one of the 15 places, or 0 for an empty one. The doll in a0
// is not read; only the character and the place count.
GAME_FUNC(func_8003E638) {
    const uint32_t character = abi::a1(ctx), place = abi::a2(ctx);
    if (place >= 15) {
        Crash::ManualCrash(rdram, ctx);
        abi::ret(ctx, 0);
        return;
    }
    // Kind and which one of it, for the places holding carried items; 0 for the others.
    static constexpr uint8_t kinds[15][2] = {{0, 0},  {11, 1}, {12, 1}, {9, 1},  {19, 1}, {10, 1}, {0, 0}, {14, 1},
                                             {15, 1}, {0, 0},  {13, 1}, {12, 2}, {17, 1}, {17, 2}, {17, 3}};
    uint32_t id = 0;
    if (place == 0) {
        const uint32_t item = mem_u32(rdram, character + mem::character::weapon);
        id = item != 0 ? mem_u16(rdram, item) : 0;
        // On screen kind 3 a combatant in attack mode 3 shows 0x1000 in place of the weapon's id,
        // also when no weapon is held. A character without a combatant keeps the weapon's id.
        if (mem_u8(rdram, mem::screen_kind) == 3) {
            const uint32_t c = abi::call(FindCombatantOfCharacter, rdram, ctx, character);
            if (c != 0 && mem_u8(rdram, c + mem::combatant::attack_mode) == 3) id = 0x1000;
        }
    } else if (place == 6 || place == 9) {
        // The armour word leads to a pair of item pointers, the first for place 6 and the second
        // for place 9. Either the pair or the item may be missing, and both cases give 0.
        const uint32_t pair = mem_u32(rdram, character + mem::character::armour);
        const uint32_t item = pair != 0 ? mem_u32(rdram, pair + (place == 6 ? 0 : 4)) : 0;
        id = item != 0 ? mem_u16(rdram, item) : 0;
    } else {
        // Several places can share a kind and differ by number: places 2 and 11 ask for the first
        // and second item of kind 12, and places 12 to 14 for the first three of kind 17.
        id = carried(rdram, ctx, character, kinds[place][0], kinds[place][1]);
    }
    abi::ret(ctx, id & 0xFFFFu);
}

// Only places whose id differs from the stored one are rebuilt, so an unchanged doll shows no
// fade. When several places change together, each EquipDollSetSlot call first finishes the entries
// started by the one before, which leaves only the last changed place fading.
GAME_FUNC(EquipDollRefresh) {
    const uint32_t doll = abi::a0(ctx), character = abi::a1(ctx);
    for (uint32_t p = 0; p < 15; p++) {
        const uint32_t id = abi::call(func_8003E638, rdram, ctx, doll, character, p) & 0xFFFFu;
        if (id != mem_u16(rdram, doll + mem::equipment_doll::ids + 2 * p)) abi::call(EquipDollSetSlot, rdram, ctx, doll, p, id);
    }
}

GAME_FUNC(EquipDollSetSlot) {
    const uint32_t doll = abi::a0(ctx), p = abi::a1(ctx);
    const uint16_t id = static_cast<uint16_t>(abi::a2(ctx));
    // Tested here too, so that a direct call with the same id does not restart the fade.
    if (id == mem_u16(rdram, doll + mem::equipment_doll::ids + 2 * p)) return;
    const uint32_t list = doll + mem::equipment_doll::effects;
    finish_running(rdram, ctx, list);
    const uint32_t word = doll + mem::equipment_doll::pictures + 4 * p;
    if (const uint32_t old = mem_u32(rdram, word); old != 0) {
        fade_out_and_free(rdram, ctx, list, old);
        // The old widget now belongs to its wrapper, which will free it, so the doll must not keep
        // pointing to it.
        mem_u32(rdram, word) = 0;
    }
    uint32_t picture = 0;
    mem_u16(rdram, doll + mem::equipment_doll::ids + 2 * p) = id;
    if (id == 0) {
        // An empty place has a picture of its own, taken from a table with one word for each
        // place.
        picture = mem_u32(rdram, mem::equipment_doll_empty_pictures + 4 * p);
    } else {
        StackFrame local(ctx, 8);
        // GetItemImage answers through this stack word; clearing it first means that an answer
        // left unwritten reads as 0 and not as old stack contents.
        mem_u32(rdram, local.base()) = 0;
        abi::call(GetItemImage, rdram, ctx, id, local.base());
        picture = mem_u32(rdram, local.base());
    }
    const uint32_t w = widgets::new_bundle_picture(rdram, ctx, picture);
    abi::call(func_8003E7E0, rdram, ctx, doll, p, w);
    call_virtual(rdram, ctx, doll, slot_add_child, w);
    // The widget must be transparent before its fade starts, or the entry would have nothing to
    // raise.
    mem_u8(rdram, w + mem::widget::alpha) = 0;
    fade_in(rdram, ctx, list, w);
    mem_u32(rdram, word) = w;
}

// Sets up a wrapper from an inner entry (a1) and the widget to be freed (a2). The wrapper takes
// over the inner entry, which its destructor deletes. Its own elapsed time starts at 0, but the
// end is decided by the inner entry's times in func_8003F2E8.
GAME_FUNC(RemoveAfterEffectInit) {
    const uint32_t self = abi::a0(ctx);
    recomp::store_f32(rdram, self + mem::timed_effect::elapsed, 0.0f);
    mem_u32(rdram, self + mem::timed_effect::duration) = mem_u32(rdram, mem::equipment_doll_remove_duration);
    mem_u32(rdram, self + mem::timed_effect::class_table) = mem::equipment_doll_remove_vtable;
    mem_u32(rdram, self + mem::remove_when_done_effect::child) = abi::a1(ctx);
    mem_u32(rdram, self + mem::remove_when_done_effect::widget) = abi::a2(ctx);
    abi::ret(ctx, self);
}

namespace {
// A timed entry's virtual slot: its table word lies at +0x08.
uint32_t effect_slot(uint8_t* rdram, recomp_context* ctx, uint32_t e, uint32_t slot, uint32_t x1) {
    const uint32_t entry = mem_u32(rdram, e + mem::timed_effect::class_table) + mem::virtual_entry::size * slot;
    // Each table entry carries a signed 16-bit offset that is added to the object's address before
    // the call. Sign extension matters: an offset of -8 becomes 0xFFFFFFF8, and the wrapping
    // addition then steps back by 8.
    const uint32_t self = e + static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, entry + mem::virtual_entry::delta)));
    return abi::call(recomp::get_function(mem_u32(rdram, entry + mem::virtual_entry::function)), rdram, ctx, self, x1);
}
}  // namespace

// Destructor of the wrapper. The inner entry is deleted first, through its own slot 1, and its
// pointer cleared; the table is then set back to the base class. The wrapper's memory is released
// only if bit 0 of the flags is set. The widget is not touched here.
GAME_FUNC(func_8003F1DC) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::timed_effect::class_table) = mem::equipment_doll_remove_vtable;
    if (const uint32_t inner = mem_u32(rdram, self + mem::remove_when_done_effect::child); inner != 0) {
        effect_slot(rdram, ctx, inner, 1, 3);
        mem_u32(rdram, self + mem::remove_when_done_effect::child) = 0;
    }
    mem_u32(rdram, self + mem::timed_effect::class_table) = mem::equipment_doll_effect_base_vtable;
    if (flags & 1) abi::call(operator_delete, rdram, ctx, self);
}

GAME_FUNC(func_8003F2E8) {
    const uint32_t self = abi::a0(ctx), elapsed = abi::a1(ctx);
    const uint32_t inner = mem_u32(rdram, self + mem::remove_when_done_effect::child);
    // The test comes before the advance, so the update that completes the inner entry does not end
    // the wrapper. If a step brings elapsed up to a duration of 15, func_8003F254 is called on the
    // next update. A wrapper without an inner entry ends at once.
    if (inner == 0 || recomp::load_f32(rdram, inner + mem::timed_effect::duration) <= recomp::load_f32(rdram, inner + mem::timed_effect::elapsed))
        abi::call_at(rdram, ctx, fn::func_8003F254, {self});
    else
        effect_slot(rdram, ctx, inner, 2, elapsed);
}

namespace {

// A picture of the carousel's small pictures: the table answer for `value`, loaded as a new
// image widget at (x, y), remembering the value, faded in from 0.
uint32_t carousel_picture(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t self, uint32_t picture, uint32_t x,
                          uint32_t y, uint16_t value) {
    const uint32_t w = widgets::new_bundle_picture(rdram, ctx, picture);
    abi::call(WidgetSetPosition, rdram, ctx, w, x, y);
    // PortraitCarouselSwitch compares this with the next character's value to decide whether the
    // picture can stay.
    mem_u16(rdram, w + mem::widget::half_5e) = value;
    mem_u8(rdram, w + mem::widget::alpha) = 0;
    call_virtual(rdram, ctx, self, slot_add_child, w);
    fade_in(rdram, ctx, list, w);
    return w;
}

// Asks a picture table (value, out word) and gives the picture, 0 when it has none.
uint32_t table_picture(uint8_t* rdram, recomp_context* ctx, GameFunction table, uint32_t value, bool* found) {
    // The table writes the picture through a stack word, cleared beforehand, and reports success
    // separately through its return value.
    StackFrame local(ctx, 8);
    mem_u32(rdram, local.base()) = 0;
    *found = abi::call(table, rdram, ctx, value, local.base()) != 0;
    return mem_u32(rdram, local.base());
}

// Both field and target are addresses. The target's value is read when the entry is made, so it
// may itself be a field that is about to move.
void slide(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t field, uint32_t target) {
    const uint32_t e = abi::call(operator_new, rdram, ctx, entry_size);
    call_game(rdram, ctx, InitTimedEffectA, {e, field, target, 15, mem::timing});
    abi::call(AddTimedEffect, rdram, ctx, list, e);
}

}  // namespace

GAME_FUNC(PortraitCarouselSwitch) {
    const uint32_t self = abi::a0(ctx), d = abi::a1(ctx) & 0xFFu;
    if (abi::call_at(rdram, ctx, fn::func_8003B3C4, {self}) != 0) return;
    const uint32_t n = mem_u8(rdram, self + mem::portrait_carousel::count);
    // With fewer than two portraits there is nothing to rotate.
    if (n < 2) return;
    const uint32_t list = self + mem::portrait_carousel::effects;
    const uint32_t cur = mem_u8(rdram, self + mem::portrait_carousel::shown);
    // A nonzero d goes to the previous member and 0 to the next, wrapping at both ends: among
    // three, going back from 0 gives 2 and going on from 2 gives 0. Adding n first keeps the
    // unsigned subtraction from wrapping below zero.
    const uint32_t next = d != 0 ? (n + cur - 1) % n : (n + cur + 1) % n;
    const uint32_t s = d != 0 ? 1 : n - 1;  // +1 or -1, kept positive for the modulo
    // The one portrait that the later loop leaves alone among the children: the incoming one when
    // d is nonzero, otherwise the outgoing one.
    const uint32_t front = d != 0 ? next : cur;
    // Every entry copies its target when it is made and nothing moves before the next update:
    // the portraits rotate one place.
    for (uint32_t i = 0; i < n; i++) {
        // Portrait i moves to where portrait k is now. With three portraits and d = 0, s is 2, so
        // portrait 1 goes to the place of portrait 0.
        const uint32_t k = (i + s + n) % n;
        const uint32_t pi = mem_u32(rdram, self + mem::portrait_carousel::portraits + 4 * i), pk = mem_u32(rdram, self + mem::portrait_carousel::portraits + 4 * k);
        slide(rdram, ctx, list, pi + mem::widget::x, pk + mem::widget::x);
        slide(rdram, ctx, list, pi + mem::widget::y, pk + mem::widget::y);
        // Sizes are held in the carousel itself, one halfword for each portrait, and travel with
        // the places.
        slide(rdram, ctx, list, self + mem::portrait_carousel::widths + 2 * i, self + mem::portrait_carousel::widths + 2 * k);
        slide(rdram, ctx, list, self + mem::portrait_carousel::heights + 2 * i, self + mem::portrait_carousel::heights + 2 * k);
    }
    // The name widgets stay for later switches, so they are faded without a wrapper and not freed.
    abi::call(AddTimedEffect, rdram, ctx, list, fade_entry(rdram, ctx, mem_u32(rdram, self + mem::portrait_carousel::names + 4 * cur) + mem::widget::alpha, 0));
    abi::call(AddTimedEffect, rdram, ctx, list, fade_entry(rdram, ctx, mem_u32(rdram, self + mem::portrait_carousel::names + 4 * next) + mem::widget::alpha, 255));
    for (uint32_t k = 0; k < n; k++) {
        if (k == front) continue;
        const uint32_t w = mem_u32(rdram, self + mem::portrait_carousel::portraits + 4 * k);
        // Taking the others out and adding them again, in index order, changes their order among
        // the children relative to the portrait left in place.
        call_virtual(rdram, ctx, self, slot_remove_child, w);
        call_virtual(rdram, ctx, self, slot_add_child, w);
    }
    mem_u8(rdram, self + mem::portrait_carousel::shown) = static_cast<uint8_t>(next);
    const uint32_t member = mem_u32(rdram, mem_u32(rdram, mem::party_record) + 4 * next);
    const uint32_t experience = mem_u32(rdram, member + mem::character::experience);
    const uint16_t hands = static_cast<uint16_t>(abi::call(GetHandsNeeded, rdram, ctx, experience));
    const uint32_t first = mem_u32(rdram, self + mem::portrait_carousel::first_picture);
    // Read before the old picture is handed over to be freed, since its replacement takes the same
    // position.
    const uint32_t fx = mem_u16(rdram, first + mem::widget::x), fy = mem_u16(rdram, first + mem::widget::y);
    // The widget beside which the school picture is placed: the first picture, or its replacement
    // once one is made.
    uint32_t anchor = first;
    if (mem_u16(rdram, first + mem::widget::half_5e) != hands) {
        fade_out_and_free(rdram, ctx, list, first);
        bool found = false;
        const uint32_t picture = table_picture(rdram, ctx, func_80044FE8, hands, &found);
        anchor = carousel_picture(rdram, ctx, list, self, picture, fx, fy, hands);
        mem_u32(rdram, self + mem::portrait_carousel::first_picture) = anchor;
    }
    const uint16_t school = mem_u8(rdram, experience + mem::experience_record::school);
    const uint32_t old = mem_u32(rdram, self + mem::portrait_carousel::school_picture);
    if (old != 0 && mem_u16(rdram, old + mem::widget::half_5e) == school) return;
    if (old != 0) fade_out_and_free(rdram, ctx, list, old);
    bool found = false;
    const uint32_t picture = table_picture(rdram, ctx, func_80045050, school, &found);
    if (!found) {
        // The old picture is already on its way to being freed, so the field is cleared; 0 also
        // tells the next switch that there is none to compare or fade.
        mem_u32(rdram, self + mem::portrait_carousel::school_picture) = 0;
        return;
    }
    // Placed two units to the right of the first picture: at x = 50 with a width of 16 it goes to
    // 68.
    const uint32_t x = mem_u16(rdram, anchor + mem::widget::x) + call_virtual(rdram, ctx, anchor, slot_get_width) + 2;
    mem_u32(rdram, self + mem::portrait_carousel::school_picture) =
        carousel_picture(rdram, ctx, list, self, picture, x & 0xFFFFu, mem_u16(rdram, anchor + mem::widget::y), school);
}

GAME_FUNC(func_8003B374) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::portrait_carousel_vtable;
    // The entries point into the portraits and names, so the list goes before the group. The list
    // lies inside the carousel and has no block of its own to free; the caller's flags go only to
    // WidgetGroupDestroy.
    abi::call(DestroyTimedEffectList, rdram, ctx, self + mem::portrait_carousel::effects, 2);
    abi::call(WidgetGroupDestroy, rdram, ctx, self, flags);
}

}  // namespace game
