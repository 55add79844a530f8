// The character screen's button methods (left, right, B, C-up, C-down, next member), the
// equipment icon panel (15 slot pictures around the figure) and the timed effects' base update
// and destructor with the finish of the remove-when-done effect.
#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "queues/queues.h"
#include "recomp/memory.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;

namespace {

// Both tables are indexed by the slot number that also indexes the panel's pictures and ids, so
// they have to stay in step; slot 3, for one, sits at (58, 74).
constexpr uint32_t icon_slots = 15;
constexpr int16_t slot_x[icon_slots] = {28, 28, 28, 58, 58, 48, 68, 58, 58, 88, 88, 88, 108, 108, 108};
constexpr int16_t slot_y[icon_slots] = {119, 138, 157, 74, 96, 115, 115, 134, 192, 119, 138, 157, 119, 138, 157};

// The field called merchant holds the open pop-up, and 0 means none is open. The button methods
// below test it ahead of the panels.
uint32_t popup_of(uint8_t* rdram, uint32_t self) { return mem_u32(rdram, self + mem::party_page::merchant); }

// Left and right: the pop-up alone when open, else the main panel and then the second one.
void side_button(uint8_t* rdram, recomp_context* ctx, uint32_t slot) {
    const uint32_t self = abi::a0(ctx);
    if (const uint32_t popup = popup_of(rdram, self); popup != 0) {
        call_virtual(rdram, ctx, popup, slot);
    } else {
        if (const uint32_t main_panel = mem_u32(rdram, self + mem::party_page::character); main_panel != 0)
            call_virtual(rdram, ctx, main_panel, slot);
        // Read after the main panel's call has returned, so a change that call makes to this field
        // is seen.
        if (const uint32_t second = mem_u32(rdram, self + mem::party_page::training); second != 0) call_virtual(rdram, ctx, second, slot);
    }
    abi::ret(ctx, 0);
}

// A timed effect's virtual slot: its table word lies at +0x08.
uint32_t effect_call(uint8_t* rdram, recomp_context* ctx, uint32_t e, uint32_t slot, uint32_t x1) {
    // An entry holds a signed offset and a function address. The offset is added to the effect's
    // address to give the callee its object: a stored 0xFFF8 moves it back by 8 bytes.
    const uint32_t entry = mem_u32(rdram, e + mem::timed_effect::class_table) + mem::virtual_entry::size * slot;
    const uint32_t self = e + static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, entry + mem::virtual_entry::delta)));
    return abi::call(recomp::get_function(mem_u32(rdram, entry + mem::virtual_entry::function)), rdram, ctx, self, x1);
}

// Reaching the duration counts as done. A duration of 0 is therefore done from elapsed 0 on, which
// keeps func_8003F378 from dividing by it.
bool effect_done(uint8_t* rdram, uint32_t e) { return recomp::load_f32(rdram, e + mem::timed_effect::elapsed) >= recomp::load_f32(rdram, e + mem::timed_effect::duration); }

}  // namespace

GAME_FUNC(func_8003DFB0) { side_button(rdram, ctx, 13); }
GAME_FUNC(func_8003E030) { side_button(rdram, ctx, 14); }

GAME_FUNC(func_8003E0F0) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t popup = popup_of(rdram, self);
    // Without a pop-up the answer is the page's own address, not the 0 that func_8003E128 gives.
    abi::ret(ctx, popup != 0 ? call_virtual(rdram, ctx, popup, 16) : self);
}

GAME_FUNC(func_8003E128) {
    const uint32_t popup = popup_of(rdram, abi::a0(ctx));
    abi::ret(ctx, popup != 0 ? call_virtual(rdram, ctx, popup, 21) : 0u);
}

GAME_FUNC(func_8003E160) {
    const uint32_t self = abi::a0(ctx);
    // The pop-up comes first, then the second panel, then the main one: the first that exists
    // takes the press and its answer is returned, while the others are not called.
    for (uint32_t f : {mem::party_page::merchant, mem::party_page::training, mem::party_page::character}) {
        if (const uint32_t w = mem_u32(rdram, self + f); w != 0) {
            abi::ret(ctx, call_virtual(rdram, ctx, w, 22));
            return;
        }
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8003E1C8) {
    const uint32_t self = abi::a0(ctx);
    if (popup_of(rdram, self) == 0) abi::call(PartyPageChangeMember, rdram, ctx, self, 0);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8003E220) {
    const uint32_t self = abi::a0(ctx), member = abi::a1(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::equipment_doll_vtable;
    abi::call(InitTimedEffectList, rdram, ctx, self + mem::equipment_doll::effects, 30);
    // Cleared in a pass of its own, so a slot whose picture is still to be made reads as 0 and not
    // as leftover memory.
    for (uint32_t p = 0; p < icon_slots; p++) {
        mem_u32(rdram, self + mem::equipment_doll::pictures + 4 * p) = 0;
        mem_u16(rdram, self + mem::equipment_doll::ids + 2 * p) = 0;
    }
    for (uint32_t p = 0; p < icon_slots; p++) {
        const uint32_t w = widgets::new_bundle_picture(rdram, ctx, mem_u32(rdram, mem::equipment_doll_empty_pictures + 4 * p));
        abi::call(func_8003E7E0, rdram, ctx, self, p, w);
        abi::call(WidgetAddChild, rdram, ctx, self, w);
        mem_u32(rdram, self + mem::equipment_doll::pictures + 4 * p) = w;
    }
    abi::call(EquipDollRefresh, rdram, ctx, self, member);
    abi::ret(ctx, self);
}

GAME_FUNC(func_8003E324) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::equipment_doll_vtable;
    // The effect list lies inside the panel, so it is torn down before the group's destructor,
    // which gets the caller's flags and may free the whole block.
    abi::call(DestroyTimedEffectList, rdram, ctx, self + mem::equipment_doll::effects, 2);
    abi::call(WidgetGroupDestroy, rdram, ctx, self, flags);
}

GAME_FUNC(func_8003E7E0) {
    const uint32_t slot = abi::a1(ctx), w = abi::a2(ctx);
    // A slot past the tables leaves the widget as it was; a negative one, read as unsigned, is
    // refused too.
    if (slot >= icon_slots) return;
    abi::call(WidgetSetWidth, rdram, ctx, w, 16);
    abi::call(WidgetSetHeight, rdram, ctx, w, 16);
    abi::call(WidgetSetPosition, rdram, ctx, w, s16_word(slot_x[slot]), s16_word(slot_y[slot]));
}

GAME_FUNC(func_8003E904) {
    const uint32_t self = abi::a0(ctx);
    // Effects advance by one step before the children update, so the pictures update with what the
    // effects have just changed.
    abi::call(UpdateTimedEffects, rdram, ctx, self + mem::equipment_doll::effects, 1);
    abi::call(WidgetUpdateChildren, rdram, ctx, self);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8003F378) {
    const uint32_t self = abi::a0(ctx), step = abi::a1(ctx);
    if (effect_done(rdram, self)) return;
    const float duration = recomp::load_f32(rdram, self + mem::timed_effect::duration);
    float elapsed = recomp::load_f32(rdram, self + mem::timed_effect::elapsed) + static_cast<float>(step);
    // With duration 30, elapsed 28 and step 5 the sum 33 is cut to 30, so the last call of slot 3
    // gets exactly 1.0; from elapsed 10 a step of 2 gives 12 / 30 = 0.4.
    if (elapsed > duration) elapsed = duration;
    recomp::store_f32(rdram, self + mem::timed_effect::elapsed, elapsed);
    effect_call(rdram, ctx, self, 3, abi::float_bits(elapsed / duration));
}

GAME_FUNC(func_8003F348) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::timed_effect::class_table) = mem::equipment_doll_effect_base_vtable;
    // Bit 0 of the flags asks for the memory to be freed as well.
    if (abi::a1(ctx) & 1) abi::call(operator_delete, rdram, ctx, self);
}

GAME_FUNC(func_8003F254) {
    const uint32_t self = abi::a0(ctx);
    if (const uint32_t target = mem_u32(rdram, self + mem::remove_when_done_effect::widget); target != 0) {
        // The widget is taken off its parent before it is queued for freeing, so the parent does
        // not keep a child that is about to go.
        if (const uint32_t parent = mem_u32(rdram, target + mem::widget::parent); parent != 0)
            call_virtual(rdram, ctx, parent, slot_remove_child, target);
        call_game(rdram, ctx, QueueFree, {mem::far_cells_free_queue, self + mem::remove_when_done_effect::widget, 6, 0});
    }
    if (const uint32_t child = mem_u32(rdram, self + mem::remove_when_done_effect::child); child != 0) {
        effect_call(rdram, ctx, child, 1, 3);
        // Cleared once the child effect is destroyed, so a second finish does not destroy it
        // again.
        mem_u32(rdram, self + mem::remove_when_done_effect::child) = 0;
    }
    // Elapsed equal to duration makes effect_done true, so func_8003F378 returns before its slot 3
    // call from now on.
    recomp::store_f32(rdram, self + mem::timed_effect::elapsed, recomp::load_f32(rdram, self + mem::timed_effect::duration));
}

}  // namespace game
