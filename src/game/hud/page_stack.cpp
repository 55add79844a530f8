// PageStack: a chain of pages shown one at a time inside the stack's clip rectangle. A turn
// slides the shown page out and the next or previous one in over 60 frames with two timed
// effects; the stack owns its pages.
#include "hud/local.h"
#include "queues/queues.h"
#include "memory/memory.h"

namespace game {

using namespace hud;
using namespace widgets;

namespace {

uint32_t word(uint8_t* rdram, uint32_t a) { return mem_u32(rdram, a); }

void page_slot(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t slot) { call_virtual(rdram, ctx, p, slot); }

// Changes x only, by passing the widget's present y back. The x is cut to 16 bits.
void move_to(uint8_t* rdram, recomp_context* ctx, uint32_t w, int32_t x) {
    abi::call(WidgetMoveTo, rdram, ctx, w, s16_word(static_cast<int16_t>(x)), s16_word(mem_s16(rdram, w + mem::widget::y)));
}

// A page's x slides to `to` over a page turn; the goal is read once, when the effect is made.
void slide(uint8_t* rdram, recomp_context* ctx, uint32_t stack, uint32_t p, int32_t to) {
    // The goal lives in a temporary stack frame, which is enough because it is not read again
    // after the effect is made.
    StackFrame goal(ctx, 8);
    mem_s16(rdram, goal.base()) = static_cast<int16_t>(to);
    const uint32_t effect = abi::call(operator_new, rdram, ctx, mem::timed_effect::size);
    // The effect is given the address of the page's x field, so the page must not be destroyed
    // while its slide is still in the list.
    call_game(rdram, ctx, InitTimedEffectA, {effect, p + mem::widget::x, goal.base(), page_turn_frames, mem::hud_curve_move});
    abi::call(AddTimedEffect, rdram, ctx, stack + mem::page_stack::effects, effect);
}

// The new current page shown: activated and made a child of the stack.
void enter(uint8_t* rdram, recomp_context* ctx, uint32_t stack, uint32_t p) {
    // Being a child is what gets a page drawn, so the current page and a leaving one are both
    // children during a turn.
    page_slot(rdram, ctx, p, page::slot_activate);
    call_virtual(rdram, ctx, stack, slot_add_child, p);
}

// A turn asked for while another runs: the running slides end at their goals and the leaving
// page goes first, so that no page is left behind as a child and the effect list never fills.
void end_running_turn(uint8_t* rdram, recomp_context* ctx, uint32_t stack) {
    // Either sign counts as a running turn: a page still marked as leaving, or an effect still in
    // the list.
    if (word(rdram, stack + mem::page_stack::leaving) == 0 && word(rdram, stack + mem::page_stack::effect_count) == 0) return;
    // The slides are dropped before the leaving page is detached. The callers read the current
    // page's x only after this, so the new turn is worked out from where the page now stands.
    abi::call(ClearTimedEffects, rdram, ctx, stack + mem::page_stack::effects);
    abi::call(PageStackFinishLeave, rdram, ctx, stack);
}

}  // namespace

// Builds an empty stack with the given clip rectangle and returns it. Bottom is the fifth
// argument, so it is fetched with abi::arg and not from an argument register.
GAME_FUNC(func_8002B86C) {
    const uint32_t self = abi::a0(ctx), left = abi::a1(ctx), top = abi::a2(ctx), right = abi::a3(ctx);
    const uint32_t bottom = abi::arg(rdram, ctx, 4);
    abi::call(WidgetGroupInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::hud_page_stack_vtable;
    mem_u32(rdram, self + mem::page_stack::first) = 0;
    mem_u32(rdram, self + mem::page_stack::current) = 0;
    mem_u32(rdram, self + mem::page_stack::leaving) = 0;
    abi::call(InitTimedEffectList, rdram, ctx, self + mem::page_stack::effects, mem::page_stack::effect_capacity);
    mem_u16(rdram, self + mem::widget::clip_right) = static_cast<uint16_t>(right);
    mem_u16(rdram, self + mem::widget::clip_top) = static_cast<uint16_t>(top);
    mem_u16(rdram, self + mem::widget::clip_left) = static_cast<uint16_t>(left);
    mem_u32(rdram, self + mem::page_stack::index) = 0;
    mem_u32(rdram, self + mem::page_stack::pushed) = 0;
    // Nothing is drawn until PageStackShow sets this flag, even if pages have been pushed.
    mem_u32(rdram, self + mem::page_stack::shown) = 0;
    mem_u16(rdram, self + mem::widget::clip_bottom) = static_cast<uint16_t>(bottom);
    abi::ret(ctx, self);
}

// Destructor. The pages are cleared first, because PageStackClear still uses the effect list that
// is destroyed next.
GAME_FUNC(func_8002B904) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::hud_page_stack_vtable;
    abi::call(PageStackClear, rdram, ctx, self);
    // The list is embedded in the stack and is not a block of its own; it is destroyed with 2,
    // where the separately held pages get 3.
    abi::call(DestroyTimedEffectList, rdram, ctx, self + mem::page_stack::effects, 2);
    abi::call(WidgetGroupDestroy, rdram, ctx, self, flags);
}

// Draws the pages that are children (the current one and a leaving one) inside the window
// narrowed to the stack's clip rectangle.
GAME_FUNC(func_8002B958) {
    const uint32_t self = abi::a0(ctx), gfx = abi::a1(ctx);
    // Before the first PageStackShow the drawing pointer goes back unchanged.
    if (mem_u32(rdram, self + mem::page_stack::shown) == 0) {
        abi::ret(ctx, gfx);
        return;
    }
    Rect r = render_rect(rdram, ctx);
    auto at_least = [](int16_t v, uint16_t edge) { return v < static_cast<int32_t>(edge) ? static_cast<int16_t>(edge) : v; };
    auto at_most = [](int16_t v, uint16_t edge) { return static_cast<int32_t>(edge) < v ? static_cast<int16_t>(edge) : v; };
    // The result is the overlap of both rectangles, so the clip can only narrow the window: a
    // window from 0 to 320 with a clip from 20 to 300 gives 20 to 300.
    r.left = at_least(r.left, mem_u16(rdram, self + mem::widget::clip_left));
    r.top = at_least(r.top, mem_u16(rdram, self + mem::widget::clip_top));
    r.right = at_most(r.right, mem_u16(rdram, self + mem::widget::clip_right));
    r.bottom = at_most(r.bottom, mem_u16(rdram, self + mem::widget::clip_bottom));
    RenderCalls calls(rdram, ctx, r);
    abi::ret(ctx, calls.call(WidgetThunkB, self, gfx));
}

// Runs once per update. The pages tick first, then the slides advance by one, then a finished turn
// is closed.
GAME_FUNC(func_8002BA00) {
    const uint32_t self = abi::a0(ctx);
    if (word(rdram, self + mem::page_stack::current) != 0) page_slot(rdram, ctx, word(rdram, self + mem::page_stack::current), page::slot_tick);
    if (word(rdram, self + mem::page_stack::leaving) != 0) page_slot(rdram, ctx, word(rdram, self + mem::page_stack::leaving), page::slot_tick);
    abi::call(UpdateTimedEffects, rdram, ctx, self + mem::page_stack::effects, 1);
    // Tested after the effects were updated, so the leaving page is detached in the same update in
    // which the last slide drops out of the list.
    if (word(rdram, self + mem::page_stack::leaving) != 0 && word(rdram, self + mem::page_stack::effect_count) == 0)
        abi::call(PageStackFinishLeave, rdram, ctx, self);
    abi::call(WidgetThunkA, rdram, ctx, self);
    abi::ret(ctx, 0);
}

// Appends a page to the end of the chain and returns its number, counted from 0: the third page
// pushed gets 2. A null page changes nothing and also returns 0.
GAME_FUNC(PageStackPush) {
    const uint32_t self = abi::a0(ctx), p = abi::a1(ctx);
    if (p == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t n = word(rdram, self + mem::page_stack::pushed);
    mem_u32(rdram, self + mem::page_stack::pushed) = n + 1;
    // The walk starts at the current page and not at the first; following the next links reaches
    // the same end from either.
    uint32_t last = word(rdram, self + mem::page_stack::current);
    if (last != 0) {
        while (word(rdram, last + mem::stack_page::next) != 0) last = word(rdram, last + mem::stack_page::next);
        // A page added behind others is only linked. It is activated and made a child when a turn
        // or PageStackShow reaches it.
        mem_u32(rdram, last + mem::stack_page::next) = p;
        mem_u32(rdram, p + mem::stack_page::previous) = last;
        mem_u32(rdram, p + mem::stack_page::next) = 0;
    } else {
        mem_u32(rdram, self + mem::page_stack::first) = p;
        mem_u32(rdram, self + mem::page_stack::current) = p;
        mem_u32(rdram, p + mem::stack_page::next) = 0;
        mem_u32(rdram, p + mem::stack_page::previous) = 0;
        // The first page becomes current at once, so PageStackShow can rely on a current page
        // whenever the chain has a first one.
        call_virtual(rdram, ctx, self, slot_add_child, p);
        page_slot(rdram, ctx, p, page::slot_activate);
    }
    abi::ret(ctx, n);
}

// Destroys every page of the chain, stopping the slides where they are.
GAME_FUNC(PageStackClear) {
    const uint32_t self = abi::a0(ctx), current = word(rdram, self + mem::page_stack::current);
    // The current page is null only while the chain is empty, as the first push sets it and only
    // this function clears it.
    if (current == 0) return;
    abi::call(ClearTimedEffects, rdram, ctx, self + mem::page_stack::effects);
    // A leaving page is still a link of the chain and will be destroyed below, so it must stop
    // being a child first.
    abi::call(PageStackFinishLeave, rdram, ctx, self);
    page_slot(rdram, ctx, current, page::slot_deactivate);
    for (uint32_t p = word(rdram, current + mem::stack_page::next); p != 0;) {
        // The link is read before the destructor call, since the page may not be touched
        // afterwards.
        const uint32_t next = word(rdram, p + mem::stack_page::next);
        mem_u32(rdram, p + mem::stack_page::previous) = 0;
        call_virtual(rdram, ctx, p, slot_destructor, 3);
        p = next;
    }
    for (uint32_t p = word(rdram, current + mem::stack_page::previous); p != 0;) {
        const uint32_t previous = word(rdram, p + mem::stack_page::previous);
        mem_u32(rdram, p + mem::stack_page::next) = 0;
        call_virtual(rdram, ctx, p, slot_destructor, 3);
        p = previous;
    }
    // The current page goes last because both walks start from its links. With five pages and the
    // third current, the order is 4, 5, 2, 1, 3. It is also still a child, so it is removed from
    // the stack before it is destroyed.
    call_virtual(rdram, ctx, self, slot_remove_child, current);
    call_virtual(rdram, ctx, current, slot_destructor, 3);
    mem_u32(rdram, self + mem::page_stack::current) = 0;
    mem_u32(rdram, self + mem::page_stack::first) = 0;
    mem_u32(rdram, self + mem::page_stack::pushed) = 0;
    mem_u32(rdram, self + mem::page_stack::shown) = 0;
}

// Turns to the following page: the current one slides out to the left while the next comes in from
// the right.
GAME_FUNC(PageStackNext) {
    const uint32_t self = abi::a0(ctx);
    // Checked before a running turn is ended, so a request at the last page does not cut that turn
    // short.
    if (word(rdram, self + mem::page_stack::current) == 0 || word(rdram, word(rdram, self + mem::page_stack::current) + mem::stack_page::next) == 0) return;
    end_running_turn(rdram, ctx, self);
    const uint32_t current = word(rdram, self + mem::page_stack::current), next = word(rdram, current + mem::stack_page::next);
    const int16_t w = static_cast<int16_t>(mem_u16(rdram, current + mem::widget::clip_right) - mem_u16(rdram, self + mem::widget::clip_left));
    // With a clip from 20 to 300, and a page at x 20 whose own clip also ends at 300, the width is
    // 280 and the goal is -260. The next page moves from 300 to 20, the same distance, so the two
    // travel side by side.
    slide(rdram, ctx, self, current, mem_s16(rdram, current + mem::widget::x) - w);
    // Marks the page for PageStackFinishLeave, which func_8002BA00 calls once the slides are over.
    mem_u32(rdram, self + mem::page_stack::leaving) = current;
    mem_u32(rdram, self + mem::page_stack::current) = next;
    enter(rdram, ctx, self, next);
    move_to(rdram, ctx, next, static_cast<int16_t>(mem_u16(rdram, self + mem::widget::clip_right)));
    slide(rdram, ctx, self, next, static_cast<int16_t>(mem_u16(rdram, self + mem::widget::clip_left)));
    mem_u32(rdram, self + mem::page_stack::index) = word(rdram, self + mem::page_stack::index) + 1;
}

// The mirror of PageStackNext: the current page leaves to the right and the previous one follows
// from the left.
GAME_FUNC(PageStackPrev) {
    const uint32_t self = abi::a0(ctx);
    if (word(rdram, self + mem::page_stack::current) == 0 || word(rdram, word(rdram, self + mem::page_stack::current) + mem::stack_page::previous) == 0)
        return;
    end_running_turn(rdram, ctx, self);
    const uint32_t current = word(rdram, self + mem::page_stack::current), previous = word(rdram, current + mem::stack_page::previous);
    const int16_t right = static_cast<int16_t>(mem_u16(rdram, self + mem::widget::clip_right));
    slide(rdram, ctx, self, current, right);
    mem_u32(rdram, self + mem::page_stack::current) = previous;
    mem_u32(rdram, self + mem::page_stack::leaving) = current;
    enter(rdram, ctx, self, previous);
    // One page width left of the current page: with x 20 and a right edge of 300 this is 40 - 300
    // = -260.
    move_to(rdram, ctx, previous, static_cast<int16_t>(2 * mem_s16(rdram, current + mem::widget::x) - right));
    slide(rdram, ctx, self, previous, static_cast<int16_t>(mem_u16(rdram, self + mem::widget::clip_left)));
    // The index is unsigned, so the test keeps a step down from 0 from wrapping round.
    if (word(rdram, self + mem::page_stack::index) > 0) mem_u32(rdram, self + mem::page_stack::index) = word(rdram, self + mem::page_stack::index) - 1;
}

// The current page, or 0 for an empty stack.
GAME_FUNC(GetScreenChild80) { abi::ret(ctx, word(rdram, abi::a0(ctx) + mem::page_stack::current)); }

// Answers 1 while a page is still leaving and 0 once PageStackFinishLeave has run.
GAME_FUNC(func_8002BED0) { abi::ret(ctx, word(rdram, abi::a0(ctx) + mem::page_stack::leaving) != 0 ? 1 : 0); }

// Earlier pages wait one window width left of the clip, the shown one rests on its left edge,
// later ones wait on its right edge. An index past the chain shows the last page.
GAME_FUNC(PageStackShow) {
    // Brings up the page numbered by the index and allows drawing from then on. An empty stack is
    // left as it is, still undrawn.
    const uint32_t self = abi::a0(ctx);
    if (word(rdram, self + mem::page_stack::first) == 0) return;
    const uint32_t shown = word(rdram, self + mem::page_stack::current);
    // The old current page is taken out even if it turns out to be the target, because enter
    // activates and adds the target in every case.
    page_slot(rdram, ctx, shown, page::slot_deactivate);
    call_virtual(rdram, ctx, self, slot_remove_child, shown);
    const int16_t l = mem_s16(rdram, self + mem::widget::clip_left), r = mem_s16(rdram, self + mem::widget::clip_right);
    // This is left minus the width: a clip from 20 to 300 gives 40 - 300 = -260, the place from
    // which PageStackPrev brings a page in.
    const int32_t park = 2 * l - r;
    uint32_t p = word(rdram, self + mem::page_stack::first), i = 0, target = p;
    if (word(rdram, p + mem::stack_page::next) != 0) {
        for (;;) {
            move_to(rdram, ctx, p, park);
            if (i == word(rdram, self + mem::page_stack::index)) {
                target = p;
                break;
            }
            i++;
            p = word(rdram, p + mem::stack_page::next);
            // Reaching the last page ends the search whatever the index says. With three pages and
            // an index of 7, pages 0 and 1 are parked and page 2 becomes the target with i at 2.
            if (word(rdram, p + mem::stack_page::next) == 0) {
                target = p;
                break;
            }
        }
    }
    // Writes the number really reached back, so an index of 7 becomes 2; for a single page it
    // becomes 0.
    mem_u32(rdram, self + mem::page_stack::index) = i;
    mem_u32(rdram, self + mem::page_stack::current) = target;
    enter(rdram, ctx, self, target);
    // The target may have been parked by the loop, so it is set on the left edge only now.
    move_to(rdram, ctx, target, l);
    for (uint32_t q = word(rdram, target + mem::stack_page::next); q != 0; q = word(rdram, q + mem::stack_page::next)) move_to(rdram, ctx, q, r);
    mem_u32(rdram, self + mem::page_stack::shown) = 1;
}

// Only stores the number. The page changes at the next PageStackShow, which also brings a number
// that is too large back into range.
GAME_FUNC(func_8002BFE8) { mem_u32(rdram, abi::a0(ctx) + mem::page_stack::index) = abi::a1(ctx); }

// Detaches the leaving page without destroying it: it stays in the chain and can be turned to
// again. Without a leaving page this does nothing, so callers need not check.
GAME_FUNC(PageStackFinishLeave) {
    const uint32_t self = abi::a0(ctx), leaving = word(rdram, self + mem::page_stack::leaving);
    if (leaving == 0) return;
    page_slot(rdram, ctx, leaving, page::slot_deactivate);
    call_virtual(rdram, ctx, self, slot_remove_child, leaving);
    mem_u32(rdram, self + mem::page_stack::leaving) = 0;
}

// Prepares a page that belongs to no chain yet; PageStackPush sets both links when the page is
// added.
GAME_FUNC(func_8002C068) {
    const uint32_t self = abi::a0(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::hud_stack_page_vtable;
    mem_u32(rdram, self + mem::stack_page::previous) = 0;
    mem_u32(rdram, self + mem::stack_page::next) = 0;
    abi::ret(ctx, self);
}

}  // namespace game
