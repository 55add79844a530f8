// The journal: a window listing the story notes the party has gathered. The notes are not
// saved: the cartridge holds them all in one block of records, each a game flag's number, a
// space and the note, and a note shows while its flag is set. The window is built from the
// block each time it opens and destroyed when it closes.
//
// The block is cartridge data and may come from an asset override: a record longer than the
// 8,191 characters its copy holds is cut there and to what is left of the block, a record
// without a space shows nothing, and a block without the "*****" end marker ends at its last
// byte. An entry the full list refuses is destroyed rather than left on the heap.
#include "controller/controller.h"
#include "events/local.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "loader/loader.h"
#include "text/text.h"
#include "memory/records/widgets.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

// Holds good only once JournalLoadEntries has stored the list in the window; JournalScreenBuild
// therefore calls that before using either helper.
uint32_t list_of(uint8_t* rdram, uint32_t self) { return mem_u32(rdram, self + mem::journal_screen::list); }
uint32_t list_data(uint8_t* rdram, uint32_t self) { return mem_u32(rdram, list_of(rdram, self) + mem::widget::class_data); }

void paint(uint8_t* rdram, recomp_context* ctx, uint32_t w, const uint8_t (&c)[4]) {
    set_widget_colour(rdram, ctx, w, c[0], c[1], c[2], c[3]);
}

uint32_t new_text_box(uint8_t* rdram, recomp_context* ctx, uint32_t text) {
    const uint32_t box = abi::call(operator_new, rdram, ctx, mem::widget::size);
    return abi::call(TextBoxInit, rdram, ctx, box, text, journal_text_size);
}

// Appends an entry to the list; one the full list refuses is destroyed with its text.
void append_entry(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t entry) {
    if (abi::call(ListCopyClip, rdram, ctx, list, entry) == 0) call_widget(rdram, ctx, entry, slot_destroy, {3});
}

uint32_t new_picture(uint8_t* rdram, recomp_context* ctx, uint32_t picture) {
    const uint32_t w = abi::call(operator_new, rdram, ctx, mem::widget::size);
    return abi::call(ImageWidgetInit, rdram, ctx, w, abi::call(LoadBundleImage, rdram, ctx, picture));
}

// Offset of the first "*****" in the block; the block's length when it has none.
uint32_t marker_offset(uint8_t* rdram, uint32_t block) {
    // The bound keeps the whole comparison inside the block. The search goes byte by byte because
    // records have odd and even lengths, so the marker can start anywhere.
    for (uint32_t at = 0; at + journal_marker_length <= journal_block_size; at++) {
        uint32_t k = 0;
        while (k < journal_marker_length && mem_u8(rdram, block + at + k) == journal_marker) k++;
        if (k == journal_marker_length) return at;
    }
    return journal_block_size;
}

// Keeps the current entry in view: when it ends below the clip rectangle, the list scrolls to
// its own end.
void show_current(uint8_t* rdram, recomp_context* ctx, uint32_t list) {
    const uint32_t data = mem_u32(rdram, list + mem::widget::class_data);
    // The entries field points to an array of 4-byte widget addresses, and the cursor is a
    // one-byte index into it.
    const uint32_t entry = mem_u32(rdram, mem_u32(rdram, data + mem::pane_data::entries) + 4 * mem_u8(rdram, data + mem::pane_data::cursor));
    const int32_t h = static_cast<int16_t>(call_widget(rdram, ctx, entry, slot_height));
    const int32_t top = mem_s16(rdram, list + mem::widget::clip_top), bottom = mem_s16(rdram, list + mem::widget::clip_bottom);
    // Compares the entry's lower edge, measured from the list's own y, with the height of the clip
    // rectangle. An entry that ends exactly on the edge counts as visible.
    if (mem_s16(rdram, entry + mem::widget::y) + h - mem_s16(rdram, list + mem::widget::y) <= bottom - top) return;
    const int32_t whole = static_cast<int16_t>(call_widget(rdram, ctx, list, slot_height));
    // The scroll is negative when the list is taller than its window: with top 20, bottom 200 and
    // a height of 300 it is 200 - 320 = -120, stored as the 16-bit value 0xFF88.
    const uint16_t scroll = static_cast<uint16_t>(bottom - (whole + top));
    // Target and current scroll get the same value, so the list has no distance left to travel.
    mem_u16(rdram, data + mem::pane_data::scroll_target) = scroll;
    mem_u16(rdram, data + mem::pane_data::scroll) = scroll;
}

}  // namespace

// Plain repeated multiplication: n = 0 gives 1, and a result past 32 bits wraps.
GAME_FUNC(IntPow) {
    const uint32_t base = abi::a0(ctx), n = abi::a1(ctx);
    uint32_t v = 1;
    for (uint32_t i = 0; i < n; i++) v *= base;
    abi::ret(ctx, v);
}

// Adds up the digits from the last to the first: "120" is 0 * 1 + 2 * 10 + 1 * 100. The string
// must be zero-terminated and hold digits only, since each byte counts as its code less '0'. An
// empty string gives 0.
GAME_FUNC(ParseDecimal) {
    const uint32_t s = abi::a0(ctx);
    const uint32_t n = abi::call(strlen, rdram, ctx, s) & 0xFFFF;
    uint32_t value = 0;
    for (uint32_t i = 0; i < n; i++)
        value += (static_cast<uint32_t>(mem_u8(rdram, s + n - 1 - i)) - '0') * abi::call(IntPow, rdram, ctx, 10, i);
    abi::ret(ctx, value);
}

GAME_FUNC(JournalScreenInit) {
    const uint32_t self = abi::a0(ctx), highlight = abi::a1(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, self);
    // Set after the base initialiser and before the build, because the build already calls the
    // window through its widget slots to add children.
    mem_u32(rdram, self + mem::widget::vtable) = mem::journal_vtable;
    abi::call(JournalScreenBuild, rdram, ctx, self, highlight);
    abi::ret(ctx, self);
}

GAME_FUNC(JournalScreenDestroy) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    // Puts the journal's own table back before the base teardown, which does the rest and receives
    // the flags unchanged.
    mem_u32(rdram, self + mem::widget::vtable) = mem::journal_vtable;
    abi::call(WidgetGroupDestroy, rdram, ctx, self, flags);
}

// Creates the background, the list and the bar, in that order. The highlight is the number of a
// record in the block, or -1 for none; it is read as a signed 16-bit value so that -1 is
// recognised whatever the upper half of the register holds.
GAME_FUNC(JournalScreenBuild) {
    const uint32_t self = abi::a0(ctx);
    const int16_t highlight = static_cast<int16_t>(abi::a1(ctx));
    // The window starts fully transparent; JournalScreenOpenStep raises this value and
    // JournalScreenUpdate hands it to the children.
    mem_u8(rdram, self + mem::widget::alpha) = 0;

    const uint32_t background = new_picture(rdram, ctx, journal_picture_background);
    mem_u32(rdram, self + mem::journal_screen::background) = background;
    abi::call(WidgetSetPosition, rdram, ctx, background, 0, 0);
    set_widget_colour(rdram, ctx, background, 255, 255, 255, 0);
    call_widget(rdram, ctx, self, slot_add_child, {background});

    // Must run before the next line, which reads the list pointer stored by this call. The
    // highlight is sign-extended so that -1 stays -1.
    abi::call(JournalLoadEntries, rdram, ctx, self, static_cast<uint32_t>(static_cast<int32_t>(highlight)));
    const uint32_t list = list_of(rdram, self), data = list_data(rdram, self);
    mem_u8(rdram, data + mem::pane_data::gap) = journal_gap;
    // A count of 1 means that only the leading spacer from JournalLoadEntries is there and no note
    // was shown.
    if (mem_u8(rdram, data + mem::pane_data::count) == 1) {
        const uint32_t none = new_text_box(rdram, ctx, common_text(rdram, text_no_entries));
        paint(rdram, ctx, none, entry_colour);
        append_entry(rdram, ctx, list, none);
    }
    append_entry(rdram, ctx, list, new_text_box(rdram, ctx, mem::journal_spacer));
    // Runs after the last append and before show_current, which reads the entries' positions and
    // the list's height.
    call_widget(rdram, ctx, list, slot_update);

    if (highlight == -1) {
        // With nothing to highlight, the cursor goes to the last entry: a spacer, three notes and
        // a spacer make a count of 5 and a cursor of 4. show_current then scrolls to the end if
        // that entry lies below the view.
        mem_u8(rdram, data + mem::pane_data::cursor) = static_cast<uint8_t>(mem_u8(rdram, data + mem::pane_data::count) - 1);
    } else {
        const uint32_t entries = mem_u32(rdram, data + mem::pane_data::entries);
        // The cursor was moved to the requested note by JournalLoadEntries, but only if that note
        // was shown.
        paint(rdram, ctx, mem_u32(rdram, entries + 4 * mem_u8(rdram, data + mem::pane_data::cursor)), highlight_colour);
    }
    show_current(rdram, ctx, list);

    const uint32_t low = new_picture(rdram, ctx, journal_picture_low);
    mem_u32(rdram, self + mem::journal_screen::arrow_low) = low;
    const uint32_t high = new_picture(rdram, ctx, journal_picture_high);
    mem_u32(rdram, self + mem::journal_screen::arrow_high) = high;
    const uint32_t bar = abi::call(operator_new, rdram, ctx, mem::linked_widget::size);
    // The two arrow pictures are handed to the bar together with the list; they are not added to
    // the window as children of their own.
    call_game(rdram, ctx, LinkedWidgetInit, {bar, list, low, high, linked_no_height});
    mem_u32(rdram, self + mem::journal_screen::bar) = bar;
    abi::call(WidgetSetPosition, rdram, ctx, bar, journal_bar_x, journal_bar_y);
    paint(rdram, ctx, bar, bar_colour);
    // The fade step shares its constant with the bar's y position, so changing journal_bar_y
    // changes both.
    mem_u8(rdram, mem_u32(rdram, bar + mem::widget::class_data) + mem::linked_widget_data::fade_step) = journal_bar_y;
    call_widget(rdram, ctx, self, slot_add_child, {bar});

    // The callback fields lie in game memory, so they take the steps' game addresses rather than
    // host function pointers.
    mem_u32(rdram, self + mem::widget::open_callback) = fn::JournalScreenOpenStep;
    mem_u32(rdram, self + mem::widget::close_callback) = fn::JournalScreenCloseStep;
    // The press that opened the window is not seen by it.
    abi::call(FlushControllerInput, rdram, ctx, 0);
}

// Reads the whole block into a temporary heap buffer, builds the list with its leading spacer,
// then walks the records and passes a readable copy of each to JournalAddEntry. The buffer is
// freed at the end, after the last record has been copied out.
GAME_FUNC(JournalLoadEntries) {
    const uint32_t self = abi::a0(ctx);
    const int16_t highlight = static_cast<int16_t>(abi::a1(ctx));
    const uint32_t block = heap_alloc(rdram, ctx, journal_block_size, mem::journal_tag, 0);
    call_game(rdram, ctx, RomRead, {block, journal_rom, journal_block_size, 1, mem::journal_read_tag, journal_read_line});

    const uint32_t list = abi::call(operator_new, rdram, ctx, mem::widget::size);
    abi::call(ScrollListInit, rdram, ctx, list, journal_capacity);
    mem_u32(rdram, self + mem::journal_screen::list) = list;
    abi::call(WidgetSetPosition, rdram, ctx, list, journal_x, journal_y);
    mem_s16(rdram, list + mem::widget::clip_left) = journal_x;
    mem_s16(rdram, list + mem::widget::clip_right) = journal_right;
    mem_s16(rdram, list + mem::widget::clip_top) = journal_y;
    mem_s16(rdram, list + mem::widget::clip_bottom) = journal_bottom;
    call_widget(rdram, ctx, self, slot_add_child, {list});
    append_entry(rdram, ctx, list, new_text_box(rdram, ctx, mem::journal_spacer));

    const uint32_t end = marker_offset(rdram, block);
    StackFrame frame(ctx, journal_record_size);
    const uint32_t record = frame.base();
    const uint32_t data = mem_u32(rdram, list + mem::widget::class_data);
    uint32_t offset = 0;
    // The index counts every record, shown or not, so it matches the highlight's numbering and not
    // a position in the list. A block that starts with the marker gives no entries, and the offset
    // test keeps both length bytes inside the block.
    for (int32_t index = 0; end > 0 && offset + 2 <= journal_block_size; index++) {
        // The length is stored high byte first: 0x01 0x2C means 300 bytes of text, which puts the
        // next record 302 bytes further on.
        const uint32_t length = mem_u8(rdram, block + offset) * 256u + mem_u8(rdram, block + offset + 1);
        const uint32_t left = journal_block_size - (offset + 2);
        // One byte of the copy is kept back for the terminating zero.
        uint32_t n = length < journal_record_size - 1 ? length : journal_record_size - 1;
        if (n > left) n = left;
        // Clearing the whole buffer supplies that zero and removes what a longer previous record
        // left behind.
        abi::call(bzero, rdram, ctx, record, journal_record_size);
        for (uint32_t i = 0; i < n; i++) mem_u8(rdram, record + i) = mem_u8(rdram, block + offset + 2 + i);
        // Works on the copy and only over the n bytes taken from the block.
        abi::call(UnscrambleText, rdram, ctx, record, text::journal_select_a, text::journal_select_b, n);
        const uint32_t added = abi::call(JournalAddEntry, rdram, ctx, self, record);
        if (added != 0 && highlight != -1 && highlight == index) {
            // The entry just added is the last one, so its index is the count less 1: a spacer and
            // three notes give 3.
            mem_u8(rdram, data + mem::pane_data::cursor) = static_cast<uint8_t>(mem_u8(rdram, data + mem::pane_data::count) - 1);
            // The request is used up only when its note was shown; for a hidden note it stays set.
            mem_u16(rdram, mem::journal_highlight) = no_highlight;
        }
        // Advances by the stored length, not by the shortened n: a record of 9,000 bytes is copied
        // only in part, yet the next one is still found 9,002 bytes on.
        offset += 2 + length;
        if (offset >= end) break;
    }
    heap_free(rdram, ctx, block, mem::journal_tag, 0);
}

// Splits a record such as "12 Some text" at its first space, writing a zero there, so the caller's
// buffer is changed. Returns 0 if there is no space or the flag is not set, otherwise 1, even when
// the full list refused the entry.
GAME_FUNC(JournalAddEntry) {
    // Called before any test, so it runs for each record, including those that show nothing, while
    // the argument registers still hold the window and the text.
    hooks::events::morva_journal_dump(rdram, ctx);
    const uint32_t self = abi::a0(ctx), text = abi::a1(ctx);
    uint32_t space = text;
    while (mem_u8(rdram, space) != ' ') {
        if (mem_u8(rdram, space) == 0) return abi::ret(ctx, 0);
        space++;
    }
    mem_u8(rdram, space) = 0;
    const uint32_t flag = abi::call(ParseDecimal, rdram, ctx, text);
    if (abi::call_at(rdram, ctx, fn::GetGameFlag, {flag & 0xFFFF}) == 0) return abi::ret(ctx, 0);
    const uint32_t entry = new_text_box(rdram, ctx, space + 1);
    // The entry carries its flag number, cut to the same 16 bits as in the test above.
    mem_u16(rdram, entry + mem::widget::half_5e) = static_cast<uint16_t>(flag);
    paint(rdram, ctx, entry, entry_colour);
    append_entry(rdram, ctx, list_of(rdram, self), entry);
    abi::ret(ctx, 1);
}

GAME_FUNC(JournalScreenUpdate) {
    const uint32_t self = abi::a0(ctx);
    const uint8_t alpha = mem_u8(rdram, self + mem::widget::alpha);
    // The children take the window's opacity before they are updated, so a fade step reaches them
    // in the same pass. All three pointers must already be set, which JournalScreenBuild does.
    for (uint32_t child : {mem::journal_screen::bar, mem::journal_screen::list, mem::journal_screen::background}) mem_u8(rdram, mem_u32(rdram, self + child) + mem::widget::alpha) = alpha;
    abi::call(WidgetUpdateChildren, rdram, ctx, self);
    abi::ret(ctx, 0);
}

// Beside the dispatcher's own repeat, a held direction scrolls every frame.
GAME_FUNC(JournalScreenInput) {
    const uint32_t self = abi::a0(ctx), event = abi::a1(ctx);
    // The dispatcher comes first, and a nonzero answer from it ends the handling, so one event
    // does not also scroll through the code below.
    if (const uint32_t r = abi::call(WidgetDispatchButton, rdram, ctx, self, event); r != 0) return abi::ret(ctx, r);
    const uint32_t held = mem_u32(rdram, event + mem::input_event::held), pressed = mem_u32(rdram, event + mem::input_event::pressed);
    // Up is tested first and wins when both directions are held.
    if (held & held_up) return abi::ret(ctx, call_widget(rdram, ctx, self, slot_up, {held, pressed}));
    if (held & held_down) return abi::ret(ctx, call_widget(rdram, ctx, self, slot_down, {held, pressed}));
    abi::ret(ctx, 0);
}

// Over the list's top and bottom edges the background is drawn again in bands of growing
// opacity, so that text scrolled there fades out.
GAME_FUNC(JournalScreenRender) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t left = abi::arg(rdram, ctx, 2), top = abi::arg(rdram, ctx, 3), right = abi::arg(rdram, ctx, 4),
                   bottom = abi::arg(rdram, ctx, 5);
    // The display list position is passed through each draw call and returned at the end; dropping
    // one of the results would lose the commands written by that call.
    uint32_t list = call_game(rdram, ctx, WidgetRenderChildren, {self, abi::arg(rdram, ctx, 1), left, top, right, bottom});
    const uint32_t bg = mem_u32(rdram, self + mem::journal_screen::background);
    const uint8_t alpha = mem_u8(rdram, bg + mem::widget::alpha);
    int16_t clip[4];
    // Relies on the four clip fields being adjacent 16-bit values that start at clip_left.
    for (uint32_t k = 0; k < 4; k++) clip[k] = mem_s16(rdram, bg + mem::widget::clip_left + 2 * k);
    mem_s16(rdram, bg + mem::widget::clip_left) = journal_fade_left;
    mem_s16(rdram, bg + mem::widget::clip_right) = journal_right;
    for (uint32_t b = 0; b < journal_fade_count; b++) {
        const uint32_t factor = mem::journal_fades + journal_fade_stride * b;
        // Each band scales the opacity saved above, not that of the band before: with an alpha of
        // 200, a factor of 0.5 would give 100. The second double of the pair goes to the
        // conversion.
        const double v = static_cast<double>(alpha) * ld64(rdram, factor);
        mem_u8(rdram, bg + mem::widget::alpha) = static_cast<uint8_t>(to_unsigned(v, ld64(rdram, factor + 8)));
        mem_s16(rdram, bg + mem::widget::clip_top) = journal_fade_rows[b][0];
        mem_s16(rdram, bg + mem::widget::clip_bottom) = journal_fade_rows[b][1];
        list = call_widget(rdram, ctx, bg, slot_render, {list, left, top, right, bottom});
    }
    // The bands borrow the real background widget, so its clip rectangle and opacity are put back;
    // otherwise the next frame would draw it cut down to the last band.
    for (uint32_t k = 0; k < 4; k++) mem_s16(rdram, bg + mem::widget::clip_left + 2 * k) = clip[k];
    mem_u8(rdram, bg + mem::widget::alpha) = alpha;
    abi::ret(ctx, list);
}

// One step of the fade-in, returning the window's state, which becomes state_open on the step that
// sets full opacity.
GAME_FUNC(JournalScreenOpenStep) {
    const uint32_t self = abi::a0(ctx);
    const uint8_t alpha = mem_u8(rdram, self + mem::widget::alpha);
    if (alpha > journal_alpha_open) {
        mem_u8(rdram, self + mem::widget::alpha) = 255;
        mem_u8(rdram, self + mem::widget::state) = state_open;
    } else {
        // The sum is cut to a byte, so journal_alpha_open plus the step must not exceed 255: a
        // step of 20 allows a threshold of 235 at most.
        mem_u8(rdram, self + mem::widget::alpha) = static_cast<uint8_t>(alpha + journal_alpha_step);
    }
    call_widget(rdram, ctx, self, slot_update);
    abi::ret(ctx, mem_u8(rdram, self + mem::widget::state));
}

GAME_FUNC(JournalScreenCloseStep) {
    const uint32_t self = abi::a0(ctx);
    const uint8_t alpha = mem_u8(rdram, self + mem::widget::alpha);
    // Testing before subtracting keeps the byte from wrapping below 0. With a step of 20, an alpha
    // of 45 goes to 25, 5 and then 0, and the state turns to state_dead on that last step.
    if (alpha > journal_alpha_step) {
        mem_u8(rdram, self + mem::widget::alpha) = static_cast<uint8_t>(alpha - journal_alpha_step);
    } else {
        mem_u8(rdram, self + mem::widget::alpha) = 0;
        mem_u8(rdram, self + mem::widget::state) = state_dead;
    }
    call_widget(rdram, ctx, self, slot_update);
    abi::ret(ctx, mem_u8(rdram, self + mem::widget::state));
}

// The window does no scrolling itself: it passes the held and pressed buttons on to the list and
// returns the list's answer. JournalScreenInput arrives here through slot_up.
GAME_FUNC(JournalScreenUp) {
    abi::ret(ctx, call_widget(rdram, ctx, list_of(rdram, abi::a0(ctx)), slot_up, {abi::a1(ctx), abi::a2(ctx)}));
}

GAME_FUNC(JournalScreenDown) {
    abi::ret(ctx, call_widget(rdram, ctx, list_of(rdram, abi::a0(ctx)), slot_down, {abi::a1(ctx), abi::a2(ctx)}));
}

// Only marks the window as closing; the fade and the final state_dead are left to
// JournalScreenCloseStep.
GAME_FUNC(JournalScreenClose) {
    mem_u8(rdram, abi::a0(ctx) + mem::widget::state) = state_closing;
    abi::ret(ctx, 0);
}

}  // namespace game
