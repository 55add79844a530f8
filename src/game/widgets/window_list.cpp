// WidgetList: the windows of a screen, front to back, with their state machine (opening,
// active, closing, closed), input for the top window and drawing.
#include "crash/crash.h"
#include "heap/heap.h"
#include "widgets/hooks.h"
#include "queues/queues.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace widgets;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// The values kept in a widget's state byte. opening and closing are the busy states in which step
// runs a callback; opened and closed are the done states that follow them. WidgetListUpdate turns
// a finished opening into active and takes a finished closing out of the list. A suspended window
// has no case of its own there: its state is reported and nothing else happens to it.
enum State : uint8_t { opening = 1, opened = 2, active = 3, suspended = 4, closing = 5, closed = 6 };
constexpr uint16_t kind_virtual_object = 6;

uint8_t state_of(uint8_t* rdram, uint32_t w) { return mem_u8(rdram, w + mem::widget::state); }

// Hands a window to the deferred free queue, which destroys it later; the queue takes it
// from a word of this frame and clears that word.
void queue_window(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    StackFrame frame(ctx, 8);
    mem_u32(rdram, frame.base()) = w;
    abi::call(QueueFree, rdram, ctx, mem_u32(rdram, mem::widgets_free_queue), frame.base(), kind_virtual_object, 0);
}

// One opening or closing step: `busy` is the state whose callback animates (1 or 5),
// `done` the state that follows (2 or 6); the code is `busy` while any widget of the
// subtree still is.
uint8_t step(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint8_t busy, uint8_t done, uint32_t callback_field);

// The result starts as the widget's own state, so a widget that is still busy reports busy even
// when its children are done, and one busy child is enough to override a finished parent: a parent
// at 2 with children at 2 and 1 gives 1. A widget in neither state passes its own state up, for
// example 3, which callers do not take as done.
uint8_t step_children(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint8_t busy, uint8_t done,
                      uint32_t callback_field) {
    uint8_t code = state_of(rdram, w);
    // There is no early exit at the first busy child: the siblings after it must step in the same
    // pass, so their animations run side by side. The next link is read after the child's step, so
    // a callback must leave its widget linked.
    for (uint32_t c = mem_u32(rdram, w + mem::widget::first_child); c != 0; c = mem_u32(rdram, c + mem::widget::next))
        if (step(rdram, ctx, c, busy, done, callback_field) == busy) code = busy;
    return code;
}

// Advances the widget first and its subtree after it. A widget outside the busy and done states is
// left as it is, but its children are still stepped.
uint8_t step(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint8_t busy, uint8_t done, uint32_t callback_field) {
    const uint8_t s = state_of(rdram, w);
    if (s == busy || s == done) {
        const uint32_t callback = mem_u32(rdram, w + callback_field);
        // With a callback, step does not write the state: the animation goes on until something,
        // normally the callback, stores the done value. Without one the widget is done at once,
        // and a widget that is already done just gets the same value again.
        if (s == busy && callback != 0)
            call_callback(rdram, ctx, callback, w);
        else
            mem_u8(rdram, w + mem::widget::state) = done;
    }
    // The state is read afresh in there, so a callback that finishes now counts as finished in
    // this same step.
    return step_children(rdram, ctx, w, busy, done, callback_field);
}

// Writes the state over the whole subtree without looking at the old values, so a child halfway
// through opening is moved along with its parent.
void set_state(uint8_t* rdram, uint32_t w, uint8_t s) {
    mem_u8(rdram, w + mem::widget::state) = s;
    for (uint32_t c = mem_u32(rdram, w + mem::widget::first_child); c != 0; c = mem_u32(rdram, c + mem::widget::next))
        set_state(rdram, c, s);
}

// Unlinks w without freeing it. The walk proves that w belongs to this list before any link is
// touched; a window that is not found, or a w of 0, gives false and changes nothing.
bool list_remove(uint8_t* rdram, uint32_t list, uint32_t w) {
    uint32_t c = mem_u32(rdram, list + mem::widget_list::first);
    while (c != 0 && c != w) c = mem_u32(rdram, c + mem::widget::next);
    if (c == 0) return false;
    const uint32_t prev = mem_u32(rdram, w + mem::widget::previous), next = mem_u32(rdram, w + mem::widget::next);
    // With no previous window w is the head, so the list's first word takes the head's next. The
    // tail is handled the same way below. Removing the single window of a list leaves both words
    // 0.
    if (prev != 0)
        mem_u32(rdram, prev + mem::widget::next) = next;
    else
        mem_u32(rdram, list + mem::widget_list::first) = mem_u32(rdram, mem_u32(rdram, list + mem::widget_list::first) + mem::widget::next);
    if (next != 0)
        mem_u32(rdram, next + mem::widget::previous) = prev;
    else
        mem_u32(rdram, list + mem::widget_list::last) = mem_u32(rdram, mem_u32(rdram, list + mem::widget_list::last) + mem::widget::previous);
    // The links inside w keep their old values, so they must be cleared before w is appended
    // anywhere again.
    return true;
}

}  // namespace

GAME_FUNC(WidgetOpenStep) { abi::ret(ctx, step(rdram, ctx, abi::a0(ctx), opening, opened, mem::widget::open_callback)); }
// Leaves the widget's own callback and state alone and steps just its children, though its own
// state still counts in the result.
GAME_FUNC(WidgetOpenChildren) {
    abi::ret(ctx, step_children(rdram, ctx, abi::a0(ctx), opening, opened, mem::widget::open_callback));
}
GAME_FUNC(WidgetCloseStep) { abi::ret(ctx, step(rdram, ctx, abi::a0(ctx), closing, closed, mem::widget::close_callback)); }
GAME_FUNC(WidgetCloseChildren) {
    abi::ret(ctx, step_children(rdram, ctx, abi::a0(ctx), closing, closed, mem::widget::close_callback));
}

// The new state is cut to its low byte, and no check is made that the change makes sense from the
// current one.
GAME_FUNC(WidgetSetState) { set_state(rdram, abi::a0(ctx), static_cast<uint8_t>(abi::a1(ctx))); }

// Empties the list by overwriting its two end words. Windows that were linked in it are neither
// unlinked nor freed, so this is for a list that holds none. The font goes into two global words,
// which all lists share.
GAME_FUNC(WidgetListInit) {
    const uint32_t list = abi::a0(ctx), font = abi::a1(ctx);
    mem_u32(rdram, mem::list_font_copy) = font;
    mem_u32(rdram, list + mem::widget_list::first) = 0;
    mem_u32(rdram, list + mem::widget_list::last) = 0;
    mem_u32(rdram, mem::widget_font) = font;
    abi::ret(ctx, 1);
}

// Every window goes to the free queue. The last word is cleared too, so that nothing reaches
// a window the queue will free through a list that looks empty.
GAME_FUNC(WidgetListDestroy) {
    const uint32_t list = abi::a0(ctx), flags = abi::a1(ctx);
    // The head is unlinked before it is queued and the loop starts again from the stored first
    // word, so the list never leads to a window that has already been handed over.
    for (uint32_t w = mem_u32(rdram, list + mem::widget_list::first); w != 0; w = mem_u32(rdram, list + mem::widget_list::first)) {
        const uint32_t next = mem_u32(rdram, w + mem::widget::next);
        mem_u32(rdram, list + mem::widget_list::first) = next;
        if (next != 0) mem_u32(rdram, next + mem::widget::previous) = 0;
        queue_window(rdram, ctx, w);
    }
    mem_u32(rdram, list + mem::widget_list::last) = 0;
    // Bit 0 asks for the memory of the list record itself; without it the record stays with its
    // owner.
    if (flags & 1) abi::call(operator_delete, rdram, ctx, list);
}

// Runs the state machine over the list up to `passes` times, a count taken from the low byte of
// the argument. The result is the code of the window visited last, not a summary of the list; it
// is 0 when there were no passes or no windows.
GAME_FUNC(WidgetListUpdate) {
    const uint32_t list = abi::a0(ctx);
    const uint32_t passes = abi::a1(ctx) & 0xFF;
    uint8_t code = 0;
    for (uint32_t pass = 0; pass < passes; pass++) {
        uint32_t next = 0;
        for (uint32_t w = mem_u32(rdram, list + mem::widget_list::first); w != 0; w = next) {
            // Taken before the window is handled, because a closed window is unlinked and queued
            // for freeing in this turn.
            next = mem_u32(rdram, w + mem::widget::next);
            const uint8_t s = state_of(rdram, w);
            switch (s) {
                case opening:
                case opened:
                    // The window becomes active when its whole subtree has opened, not just
                    // itself. It then gets its first update in the same pass, so no pass goes by
                    // between opening and running.
                    if (step(rdram, ctx, w, opening, opened, mem::widget::open_callback) == opened) {
                        set_state(rdram, w, active);
                        call_virtual(rdram, ctx, w, slot_update);
                        // Read again because the update may have changed the state, for instance
                        // by starting to close the window.
                        code = state_of(rdram, w);
                    } else {
                        code = s;
                    }
                    break;
                case active:
                    call_virtual(rdram, ctx, w, slot_update);
                    code = active;
                    break;
                case closing:
                case closed:
                    // The code stays closing while any part of the subtree is still animating,
                    // even if the window itself already reads closed.
                    code = closing;
                    if (step(rdram, ctx, w, closing, closed, mem::widget::close_callback) == closed) {
                        code = closed;
                        // Unlinking has to come before queueing: once the queue owns the window,
                        // no list may lead to it.
                        list_remove(rdram, list, w);
                        queue_window(rdram, ctx, w);
                    }
                    break;
                default:
                    code = s;
                    break;
            }
        }
        // Later windows overwrite the code, so the remaining passes are dropped when the last one
        // visited has just closed. With a first window that closes and a second that is active,
        // the code ends as 3 and the passes go on.
        if (code == closed) break;
    }
    abi::ret(ctx, code);
}

// Marks the window and its subtree as closing, whatever state they were in; the animation, the
// unlinking and the freeing follow in later calls of WidgetListUpdate. Returns 0 when the window
// is not in the list.
GAME_FUNC(WidgetListClose) {
    const uint32_t list = abi::a0(ctx), w = abi::a1(ctx);
    for (uint32_t c = mem_u32(rdram, list + mem::widget_list::first); c != 0; c = mem_u32(rdram, c + mem::widget::next))
        if (c == w) {
            set_state(rdram, w, closing);
            abi::ret(ctx, 1);
            return;
        }
    abi::ret(ctx, 0);
}

GAME_FUNC(WidgetListSendInput) {
    // Input goes to the window at the end of the list. While that one is opening, closing or
    // suspended the event is dropped with a result of 0 and is not offered to the windows before
    // it.
    const uint32_t last = mem_u32(rdram, abi::a0(ctx) + mem::widget_list::last), event = abi::a1(ctx);
    abi::ret(ctx, last != 0 && state_of(rdram, last) == active
                      ? call_virtual(rdram, ctx, last, slot_handle_input, event)
                      : 0);
}

// A window already in the list would make a loop: the game stops with its crash report.
GAME_FUNC(WidgetListAppend) {
    const uint32_t list = abi::a0(ctx), w = abi::a1(ctx);
    if (w != 0) {
        const uint32_t last = mem_u32(rdram, list + mem::widget_list::last);
        if (mem_u32(rdram, list + mem::widget_list::first) == 0) {
            mem_u32(rdram, list + mem::widget_list::first) = w;
        } else {
            for (uint32_t c = last; c != 0; c = mem_u32(rdram, c + mem::widget::previous))
                if (c == w) crash_from(rdram, ctx, fn::WidgetListAppend);
            // The window's own next link is not written, and in an empty list neither is its
            // previous link, so both must be 0 when the window arrives. WidgetListPopLast returns
            // windows in that condition.
            mem_u32(rdram, last + mem::widget::next) = w;
            mem_u32(rdram, w + mem::widget::previous) = last;
        }
        mem_u32(rdram, list + mem::widget_list::last) = w;
    }
    abi::ret(ctx, 1);
}

// Unlinks the last window and returns it, or 0 for an empty list. Nothing is queued for freeing,
// so the window now belongs to the caller.
GAME_FUNC(WidgetListPopLast) {
    const uint32_t list = abi::a0(ctx);
    const uint32_t w = mem_u32(rdram, list + mem::widget_list::last);
    if (w != 0) {
        const uint32_t prev = mem_u32(rdram, w + mem::widget::previous);
        mem_u32(rdram, list + mem::widget_list::last) = prev;
        if (prev != 0)
            mem_u32(rdram, prev + mem::widget::next) = 0;
        else
            mem_u32(rdram, list + mem::widget_list::first) = 0;
        mem_u32(rdram, w + mem::widget::previous) = 0;
    }
    abi::ret(ctx, w);
}

// The same body as the heap record's GetField04.
GAME_FUNC(WidgetListGetLast) { GetField04(rdram, ctx); }

GAME_FUNC(WidgetListRemove) { abi::ret(ctx, list_remove(rdram, abi::a0(ctx), abi::a1(ctx)) ? 1 : 0); }

// Draws the windows front to back up to the first closed one: nothing behind a closed
// window is drawn.
GAME_FUNC(WidgetListRender) {
    const uint32_t list = abi::a0(ctx);
    uint32_t gfx = abi::a1(ctx);
    // The popup hook receives just the context, so it finds the window in s0 and the drawing
    // cursor in a1. s0 must survive a call under the calling convention, hence the copy that is
    // put back after the loop.
    const uint64_t saved_s0 = ctx->gpr[reg::s0];
    const auto popups = hooks::widgets::morva_field_popups.current();
    RenderCalls calls(rdram, ctx, render_rect(rdram, ctx));
    for (uint32_t w = mem_u32(rdram, list + mem::widget_list::first); w != 0 && state_of(rdram, w) != closed;
         w = mem_u32(rdram, w + mem::widget::next)) {
        recomp::set_gpr32(ctx, reg::s0, w);
        recomp::set_gpr32(ctx, reg::a1, gfx);
        popups(rdram, ctx);
        // The cursor is taken from a1 after the hook, not from the local, so commands the hook has
        // added are kept.
        gfx = calls.render(w, static_cast<uint32_t>(ctx->gpr[reg::a1]));
    }
    ctx->gpr[reg::s0] = saved_s0;
    abi::ret(ctx, gfx);
}

}  // namespace game
