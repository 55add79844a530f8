// TextListWindow: a window of up to 20 text rows showing part of a longer circular list whose
// texts an outside row provider writes on demand; the cursor row pulses and scrolls into view
// smoothly; a title label describes the entry under the cursor every frame.
#include "crash/crash.h"
#include "hud/hud.h"
#include "recomp/fatal.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/controller.h"
#include "memory/records/widgets.h"
#include "memory/records/hud.h"

namespace game {

namespace text_list_detail {
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace tw = mem::text_list_window;
using tw::provider, tw::speed, tw::step, tw::colours, tw::period, tw::counter, tw::current_colour, tw::h_current,
    tw::v_current, tw::h_target, tw::v_target, tw::labels, tw::label_size, tw::label_count, tw::row_table, tw::row_count,
    tw::entry_count, tw::top, tw::cursor, tw::gap, tw::title, tw::title_text;
// Slots of the provider's table: fill_row writes an entry's text into a row's buffer, choose
// reports the entry picked, and describe writes the title text for the entry under the cursor.
constexpr uint32_t fill_row = 1, choose = 2, describe = 3;

// A call of the provider's virtual slot: its table word at its offset 0, entries of 8 bytes
// {s16 this-adjustment, s16, u32 function}.
void provider_call(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t slot, uint32_t a1, uint32_t a2) {
    const uint32_t object = mem_u32(rdram, window + provider);
    const uint32_t entry = mem_u32(rdram, object) + mem::virtual_entry::size * slot;
    // The adjustment is signed and is added to the object's address before the call, as C++ needs
    // when the function belongs to a base class at another offset within the object.
    const uint32_t self = object + static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, entry + mem::virtual_entry::delta)));
    widgets::call_callback(rdram, ctx, mem_u32(rdram, entry + mem::virtual_entry::function), self, a1, a2);
}

// i must stay below label_count, the length of the table; callers loop up to rows() or use the
// cursor.
uint32_t row(uint8_t* rdram, uint32_t window, uint32_t i) { return mem_u32(rdram, window + row_table + 4 * i); }
// The stored count is capped at the number of labels, so loops over the rows cannot run past the
// table whatever the field holds.
uint32_t rows(uint8_t* rdram, uint32_t window) {
    const uint32_t n = mem_u16(rdram, window + row_count);
    return n < label_count ? n : label_count;
}
uint32_t entries(uint8_t* rdram, uint32_t window) { return mem_u16(rdram, window + entry_count); }
// An entry index brought into the list: the forward jump of 500 can leave the top index more
// than one whole list past the end, so the index is reduced fully.
uint32_t wrap(uint32_t e, uint32_t count) { return count != 0 && e >= count ? e % count : e; }

// The window's own colour doubles as the normal colour of its rows.
void set_window_colour(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t w) {
    hud::set_row_colour(rdram, ctx, w, mem_u32(rdram, window + mem::widget::red));
}
// Uses the pulse colour last computed by func_8002A794, so a row highlighted between updates
// matches the current phase of the pulse.
void set_highlight(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t w) {
    hud::set_row_colour(rdram, ctx, w, mem_u32(rdram, window + current_colour));
}

// Changing top through here keeps the row texts in step with it. The value is cut to 16 bits but
// not wrapped; TextListRefill wraps it as it reads.
void set_top(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t value) {
    mem_u16(rdram, window + top) = static_cast<uint16_t>(value);
    abi::call(TextListRefill, rdram, ctx, window);
}

}  // namespace text_list_detail

// Builds the base widget, the labels and the title, then checks the counts, copies the geometry
// and colours, and fills the rows. The provider is already called during that first fill, so it
// must be ready for use before this runs.
GAME_FUNC(TextListInit) {
    namespace d = text_list_detail;
    using namespace d;
    const uint32_t window = abi::a0(ctx), prov = abi::a1(ctx);
    const uint32_t nrows = abi::a2(ctx) & 0xFFFFu, nentries = abi::a3(ctx) & 0xFFFFu;
    const uint32_t rect = abi::arg(rdram, ctx, 4), title_rect = abi::arg(rdram, ctx, 5);
    const uint32_t title_colour = abi::arg(rdram, ctx, 6), row_colour = abi::arg(rdram, ctx, 7);
    const uint32_t start = abi::arg(rdram, ctx, 8), end = abi::arg(rdram, ctx, 9);
    abi::call(WidgetInit, rdram, ctx, window);
    mem_u32(rdram, window + mem::widget::vtable) = mem::text_list_detail_vtable;
    // All the labels are set up even when fewer rows are shown, because func_8002A6FC later
    // destroys the full set.
    for (uint32_t i = 0; i < label_count; i++) abi::call(TextLabelInit, rdram, ctx, window + labels + label_size * i, 0, 400);
    abi::call(TextLabelInit, rdram, ctx, window + title, 0, 400);
    // The 20 labels and the 20-word row table bound the row count too.
    if (nrows == 0 || nentries == 0 || nentries < nrows || nrows > label_count) crash_from(rdram, ctx, fn::TextListInit);

    // The title has a rectangle of its own, so it is clipped separately and stays put while the
    // rows scroll.
    const uint32_t t = window + title;
    mem_u16(rdram, t + mem::widget::clip_left) = mem_u16(rdram, title_rect + mem::edge_rect::left);
    mem_u16(rdram, t + mem::widget::clip_top) = mem_u16(rdram, title_rect + mem::edge_rect::top);
    mem_u16(rdram, t + mem::widget::clip_right) = mem_u16(rdram, title_rect + mem::edge_rect::right);
    mem_u16(rdram, t + mem::widget::clip_bottom) = mem_u16(rdram, title_rect + mem::edge_rect::bottom);
    abi::call(WidgetSetPosition, rdram, ctx, t, s16_word(mem_s16(rdram, title_rect + mem::edge_rect::left)),
              s16_word(mem_s16(rdram, title_rect + mem::edge_rect::top)));
    hud::set_row_colour(rdram, ctx, t, mem_u32(rdram, title_colour));
    // The address of the title's text buffer is kept so that each update can let the provider
    // write straight into it. It has to stay valid for as long as the window is in use.
    mem_u32(rdram, window + title_text) = abi::call(WidgetGetText, rdram, ctx, t);

    const uint16_t left = mem_u16(rdram, rect + mem::edge_rect::left), top_edge = mem_u16(rdram, rect + mem::edge_rect::top), right = mem_u16(rdram, rect + mem::edge_rect::right),
                   bottom = mem_u16(rdram, rect + mem::edge_rect::bottom);
    abi::call(WidgetSetPosition, rdram, ctx, window, s16_word(static_cast<int16_t>(left)),
              s16_word(static_cast<int16_t>(top_edge)));
    mem_u16(rdram, window + mem::widget::clip_left) = left;
    mem_u16(rdram, window + mem::widget::clip_top) = top_edge;
    mem_u16(rdram, window + mem::widget::clip_right) = right;
    mem_u16(rdram, window + mem::widget::clip_bottom) = bottom;
    // Sizes come from the edges: left 20 and right 300 give a width of 280.
    mem_u16(rdram, window + mem::widget::width) = static_cast<uint16_t>(right - left);
    mem_u16(rdram, window + mem::widget::height) = static_cast<uint16_t>(bottom - top_edge);
    // The window only borrows the provider: its teardown does not release it, so the provider has
    // to outlive the window's last update or input.
    mem_u32(rdram, window + provider) = prov;
    mem_u8(rdram, window + speed) = 10;
    // Current and target start equal, which counts as a finished glide, so the first update may
    // already scroll.
    mem_s16(rdram, window + v_current) = 0;
    mem_s16(rdram, window + v_target) = 0;
    mem_u8(rdram, window + step) = 1;
    for (uint32_t i = 0; i < 4; i++) {
        // Start and end colours are interleaved channel by channel: even bytes hold the start, odd
        // bytes the end. The pulse code relies on this layout.
        mem_u8(rdram, window + colours + 2 * i) = mem_u8(rdram, start + i);
        mem_u8(rdram, window + colours + 2 * i + 1) = mem_u8(rdram, end + i);
    }
    // From 0 with step 1 and period 20, the counter takes 19 updates to reach 19 and 19 more to
    // return, so one full pulse lasts 38 updates.
    mem_u8(rdram, window + counter) = 0;
    mem_u8(rdram, window + period) = 20;
    mem_u32(rdram, window + current_colour) = 0;
    call_game(rdram, ctx, WidgetSetColour,
              {window, mem_u8(rdram, row_colour + mem::rgba::red), mem_u8(rdram, row_colour + mem::rgba::green), mem_u8(rdram, row_colour + mem::rgba::blue),
               mem_u8(rdram, row_colour + mem::rgba::alpha)});

    mem_u8(rdram, window + cursor) = 0;
    mem_u8(rdram, window + gap) = 0;
    // The class data pointer leads back into the window itself, at the provider field, so no
    // separate block is allocated for it.
    mem_u32(rdram, window + mem::widget::class_data) = window + provider;
    mem_u16(rdram, window + row_count) = static_cast<uint16_t>(nrows);
    mem_u16(rdram, window + top) = 0;
    mem_u16(rdram, window + entry_count) = static_cast<uint16_t>(nentries);
    for (uint32_t i = 0; i < nrows; i++) mem_u32(rdram, window + row_table + 4 * i) = window + labels + label_size * i;
    // The fill comes last because it reads the provider, the top, both counts and the row table
    // set above.
    abi::call(TextListRefill, rdram, ctx, window);
    abi::ret(ctx, window);
}

// Asks the provider for the text of each shown entry, starting at top and running round the end of
// the list: with 30 entries, top 28 and 4 rows, the rows get 28, 29, 0 and 1.
GAME_FUNC(TextListRefill) {
    namespace d = text_list_detail;
    using namespace d;
    const uint32_t window = abi::a0(ctx), count = entries(rdram, window);
    uint32_t e = mem_u16(rdram, window + top);
    for (uint32_t i = 0; i < rows(rdram, window); i++) {
        // Wrapping inside the loop covers both a top that starts beyond the end and a run that
        // crosses it. Only the local index is reduced; the stored top stays as it was.
        e = wrap(e, count);
        const uint32_t label = row(rdram, window, i);
        provider_call(rdram, ctx, window, fill_row, e, abi::call(WidgetGetText, rdram, ctx, label));
        // The entry index is kept on the label so that func_8002AF7C can tell the provider which
        // entry the row shows.
        mem_u16(rdram, label + mem::widget::half_5e) = static_cast<uint16_t>(e);
        e++;
    }
}

// The per-frame update: renews the title text, advances the pulse, stacks and colours the rows,
// sets a scroll target if the cursor row is cut off, and then glides. As in the smooth list, the
// glide takes effect in the next call's layout.
GAME_FUNC(func_8002A794) {
    namespace d = text_list_detail;
    using namespace d;
    const uint32_t window = abi::a0(ctx);
    const uint32_t cur = mem_u8(rdram, window + cursor);
    // Top plus cursor can pass the end of the list, so the sum is wrapped: with 30 entries, top 28
    // and cursor 3 describe entry 1.
    provider_call(rdram, ctx, window, describe, wrap(mem_u16(rdram, window + top) + cur, entries(rdram, window)),
                  mem_u32(rdram, window + title_text));
    hud::advance_pulse(rdram, window + step, window + period, window + counter);
    const int32_t p = mem_u8(rdram, window + period), n = mem_u8(rdram, window + counter);
    // The period divides the colour differences below, so a zero stops here with a break, as the
    // console's own division check would.
    if (p == 0) recomp::do_break(fn::func_8002A794);
    for (uint32_t k = 0; k < 4; k++) {
        const int32_t from = mem_u8(rdram, window + colours + 2 * k), to = mem_u8(rdram, window + colours + 2 * k + 1);
        // The division comes before the multiplication and drops the remainder: from 0 to 255 with
        // period 20 the step is 12, and the peak at count 19 is 228, not 255. A channel whose ends
        // differ by less than the period does not change.
        int32_t v = (to - from) / p * n + from;
        // Red takes a 16-bit route, but only the low byte is stored, so it comes out the same as
        // the formula above would give.
        if (k == 0) v = static_cast<int16_t>(static_cast<int16_t>(to - from) / static_cast<int16_t>(p) * n + from);
        mem_u8(rdram, window + current_colour + k) = static_cast<uint8_t>(v);
    }
    uint32_t offset = 0;
    for (uint32_t i = 0; i < rows(rdram, window); i++) {
        const uint32_t r = row(rdram, window, i);
        for (uint32_t f : {mem::widget::clip_left, mem::widget::clip_right, mem::widget::clip_top, mem::widget::clip_bottom})
            mem_u16(rdram, r + f) = mem_u16(rdram, window + f);
        const int16_t y = static_cast<int16_t>(mem_s16(rdram, window + mem::widget::y) + mem_s16(rdram, window + v_current) +
                                               static_cast<int32_t>(offset));
        abi::call(WidgetSetPosition, rdram, ctx, r, s16_word(mem_s16(rdram, window + mem::widget::x)), s16_word(y));
        // Each row first gets the normal colour and the cursor row is recoloured at the end of its
        // pass, so no highlight lingers on a row the cursor has left.
        set_window_colour(rdram, ctx, window, r);
        // The rows are the window's own text labels, whose height query only measures: one
        // answer serves the scroll test and the stacking.
        const uint32_t h = widgets::call_virtual(rdram, ctx, r, widgets::slot_get_height) & 0xFFFFu;
        const int32_t h1 = static_cast<int32_t>(h);
        offset += mem_u8(rdram, window + gap) + h;
        if (i != cur) continue;
        const int32_t row_y = mem_s16(rdram, r + mem::widget::y);
        const int32_t clip_bottom = mem_s16(rdram, window + mem::widget::clip_bottom), clip_top = mem_s16(rdram, window + mem::widget::clip_top);
        // A new target is set only when the last glide is done; otherwise the overshoot would be
        // counted again on each frame.
        if (mem_s16(rdram, window + v_current) == mem_s16(rdram, window + v_target) && row_y + h1 > clip_bottom)
            mem_s16(rdram, window + v_target) = static_cast<int16_t>(mem_s16(rdram, window + v_target) - (row_y + h1 - clip_bottom));
        // The opposite case: with the clip top at 40 and the cursor row at 25, the target rises by
        // 15 and the rows glide down.
        if (mem_s16(rdram, window + v_current) == mem_s16(rdram, window + v_target) && row_y < clip_top)
            mem_s16(rdram, window + v_target) = static_cast<int16_t>(mem_s16(rdram, window + v_target) + (clip_top - row_y));
        set_highlight(rdram, ctx, window, r);
    }
    abi::call(WidgetSetHeight, rdram, ctx, window, offset & 0xFFFFu);
    hud::glide_toward(rdram, window + h_current, window + h_target, mem_u8(rdram, window + speed));
    hud::glide_toward(rdram, window + v_current, window + v_target, mem_u8(rdram, window + speed));
    abi::ret(ctx, abi::call(WidgetUpdateChildren, rdram, ctx, window));
}

// Draws the base widget's children, then the rows in order, then the title on top, passing gfx
// from one to the next.
GAME_FUNC(func_8002AB68) {
    namespace d = text_list_detail;
    const uint32_t window = abi::a0(ctx);
    widgets::RenderCalls calls(rdram, ctx, widgets::render_rect(rdram, ctx));
    uint32_t gfx = calls.call(WidgetRenderChildren, window, abi::a1(ctx));
    for (uint32_t i = 0; i < d::rows(rdram, window); i++) gfx = calls.render(d::row(rdram, window, i), gfx);
    abi::ret(ctx, calls.call(TextLabelRender, window + d::title, gfx));
}

// L held with C-up or C-down goes to slots 25 and 26 of the window's own table; C-up wins if both
// are pressed. Other input falls through to the ordinary widget dispatch. C buttons count only on
// the press, while L need only be held.
GAME_FUNC(func_8002AC5C) {
    namespace d = text_list_detail;
    const uint32_t window = abi::a0(ctx), event = abi::a1(ctx);
    const uint32_t pressed = recomp::mem_u32(rdram, event + mem::input_event::pressed),
                   held = recomp::mem_u32(rdram, event + mem::input_event::held);
    if ((held & mem::button::l) && (pressed & mem::button::c_up)) {
        abi::ret(ctx, widgets::call_virtual(rdram, ctx, window, 25));
        return;
    }
    if ((held & mem::button::l) && (pressed & mem::button::c_down)) {
        abi::ret(ctx, widgets::call_virtual(rdram, ctx, window, 26));
        return;
    }
    abi::ret(ctx, abi::call(WidgetDispatchButton, rdram, ctx, window, event, abi::a2(ctx), abi::a3(ctx)));
}

// Moves the cursor up a row, or, when it is already on the first row, keeps it there and scrolls
// the list back by one entry.
GAME_FUNC(func_8002ACD8) {
    namespace d = text_list_detail;
    using namespace d;
    const uint32_t window = abi::a0(ctx);
    const uint32_t cur = mem_u8(rdram, window + cursor);
    set_window_colour(rdram, ctx, window, row(rdram, window, cur));
    if (cur > 0) {
        mem_u8(rdram, window + cursor) = static_cast<uint8_t>(cur - 1);
        set_highlight(rdram, ctx, window, row(rdram, window, cur - 1));
    } else {
        const uint32_t t = mem_u16(rdram, window + top);
        // Going back from entry 0 leads to the last one: with 30 entries, top becomes 29 and the
        // rows show 29, 0, 1 and so on. The cursor row gets its highlight back in the next update.
        set_top(rdram, ctx, window, t == 0 ? entries(rdram, window) - 1 : t - 1);
    }
    abi::ret(ctx, 0);
}

// The downward counterpart: the cursor moves until it reaches the last row, and after that the
// list scrolls under it.
GAME_FUNC(func_8002ADB8) {
    namespace d = text_list_detail;
    using namespace d;
    const uint32_t window = abi::a0(ctx);
    const uint32_t cur = mem_u8(rdram, window + cursor);
    set_window_colour(rdram, ctx, window, row(rdram, window, cur));
    const uint32_t next = (cur + 1) & 0xFFu;
    if (next < rows(rdram, window)) {
        mem_u8(rdram, window + cursor) = static_cast<uint8_t>(next);
        set_highlight(rdram, ctx, window, row(rdram, window, next));
    } else {
        // Storing the last row index again also pulls in a cursor that lay beyond the rows.
        mem_u8(rdram, window + cursor) = static_cast<uint8_t>(rows(rdram, window) - 1);
        const uint32_t t = (mem_u16(rdram, window + top) + 1u) & 0xFFFFu;
        // Top returns to 0 when it reaches the entry count: with 30 entries, 29 is followed by 0.
        set_top(rdram, ctx, window, t == entries(rdram, window) ? 0 : t);
    }
    abi::ret(ctx, 0);
}

// Jumps to the start of the list; the cursor keeps its row, so it need not land on entry 0.
GAME_FUNC(func_8002AEA8) {
    text_list_detail::set_top(rdram, ctx, abi::a0(ctx), 0);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8002AEC8) {
    namespace d = text_list_detail;
    const uint32_t window = abi::a0(ctx);
    // Shows the last full page: 30 entries and 8 rows give top 22. The check in TextListInit that
    // there are at least as many entries as rows keeps this from going below zero.
    d::set_top(rdram, ctx, window, d::entries(rdram, window) - recomp::mem_u16(rdram, window + d::row_count));
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8002AEF4) {
    namespace d = text_list_detail;
    const uint32_t window = abi::a0(ctx);
    const uint32_t t = recomp::mem_u16(rdram, window + d::top), n = recomp::mem_u16(rdram, window + d::row_count);
    // Goes back one page and round the start: with 30 entries, 8 rows and top 3, the 5 missing
    // entries come off the end and top becomes 25.
    d::set_top(rdram, ctx, window, t < n ? d::entries(rdram, window) - (n - t) : t - n);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8002AF34) {
    namespace d = text_list_detail;
    const uint32_t window = abi::a0(ctx);
    const uint32_t sum = recomp::mem_u16(rdram, window + d::top) + recomp::mem_u16(rdram, window + d::row_count);
    const uint32_t count = d::entries(rdram, window);
    // Goes forward one page and round the end: with 30 entries and 8 rows, top 25 gives 33 and
    // then 3. A sum of exactly 30 is stored as it is, and the wrap on reading turns it into entry
    // 0.
    d::set_top(rdram, ctx, window, count < sum ? sum - count : sum);
    abi::ret(ctx, 0);
}

// Reports the pick using the index stored on the label, so the provider is told the entry whose
// text the row actually shows. The rows are filled again afterwards because the choice may have
// changed their texts.
GAME_FUNC(func_8002AF7C) {
    namespace d = text_list_detail;
    const uint32_t window = abi::a0(ctx);
    const uint32_t label = d::row(rdram, window, recomp::mem_u8(rdram, window + d::cursor));
    const uint32_t text = abi::call(WidgetGetText, rdram, ctx, label);
    d::provider_call(rdram, ctx, window, d::choose, recomp::mem_u16(rdram, label + mem::widget::half_5e), text);
    abi::call(TextListRefill, rdram, ctx, window);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8002AFF0) {
    namespace d = text_list_detail;
    const uint32_t window = abi::a0(ctx), t = recomp::mem_u16(rdram, window + d::top);
    // The backward jump stops at the first entry instead of going round: top 300 gives 0 and top
    // 700 gives 200.
    d::set_top(rdram, ctx, window, t < 500 ? 0 : t - 500);
    abi::ret(ctx, 0);
}

// Top may end up beyond the list here and is reduced when it is read: with 30 entries, top 10
// becomes 510, which wrap turns into 0.
GAME_FUNC(func_8002B02C) {
    const uint32_t window = abi::a0(ctx);
    recomp::mem_u16(rdram, window + text_list_detail::top) =
        static_cast<uint16_t>(recomp::mem_u16(rdram, window + text_list_detail::top) + 500);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8002B0FC) { abi::ret(ctx, 13); }

// Takes the parts down in the reverse of the order TextListInit built them: title, labels from
// last to first, then the base widget. The labels lie inside the window's own memory, so the
// caller's flags go only to the base teardown.
GAME_FUNC(func_8002A6FC) {
    namespace d = text_list_detail;
    const uint32_t window = abi::a0(ctx), flags = abi::a1(ctx);
    recomp::mem_u32(rdram, window + mem::widget::vtable) = mem::text_list_detail_vtable;
    abi::call(TextLabelDestroy, rdram, ctx, window + d::title, 2);
    // The unsigned index is tested before it is decremented, so the body runs from 19 down to 0
    // and the loop ends without using a wrapped value.
    for (uint32_t i = d::label_count; i-- > 0;)
        widgets::call_virtual(rdram, ctx, window + d::labels + d::label_size * i, widgets::slot_destructor, 0);
    abi::call(WidgetDestroy, rdram, ctx, window, flags);
}

}  // namespace game
