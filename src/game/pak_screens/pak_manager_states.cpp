// The Controller Pak manager's states 1 to 5, its page and note rows, its dialogs (titled menu
// windows in its own dialog list) and the actions behind their entries. Every action finds the
// manager in the game word that holds the open one.
#include "controller/controller.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "hud/hud.h"
#include "libs/printf/printf.h"
#include "pak_screens/manager_local.h"
#include "queues/queues.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace pak_screens;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Gives 0 once func_80081188 has closed the manager, so the result has to be tested before it is
// used as an address.
uint32_t manager(uint8_t* rdram) { return mem_u32(rdram, mem::paged_menu_open_manager); }
uint8_t state(uint8_t* rdram, uint32_t m) { return mem_u8(rdram, m + mem::pak_manager::state); }
void set(uint8_t* rdram, uint32_t m, uint8_t s) { mem_u8(rdram, m + mem::pak_manager::state) = s; }
uint32_t status_of(uint8_t* rdram, uint32_t m) { return mem_u8(rdram, m + mem::pak_manager::status); }

// `text` is a text number that m_dialog resolves through main_text, `action` the game address of a
// callback, and `tagged` picks the label constructor that also receives the dialog's tag.
struct MEntry {
    uint32_t text, action;
    bool tagged;
};

// A dialog in the manager's list: the title, the entries in order (a tagged one carries `tag`),
// centred.
uint32_t m_dialog(uint8_t* rdram, recomp_context* ctx, uint32_t m, uint32_t title, uint32_t tag,
                std::initializer_list<MEntry> entries) {
    // func_80081218 goes in with the window: given a window, it has the manager drop and delete
    // it. The tag is cut to 16 bits, the width of half_5e, which func_8007FFC4 reads from a dialog
    // and func_80081274 from an entry.
    const uint32_t window = call_game(rdram, ctx, OpenMenuDialog,
                                      {fn::func_80081218, m + mem::pak_manager::dialogs, static_cast<uint32_t>(entries.size()),
                                       title, tag & 0xFFFFu});
    for (const MEntry& e : entries) {
        const uint32_t label =
            e.tagged ? abi::call(NewTaggedMenuLabel, rdram, ctx, tag & 0xFFFFu, main_text(rdram, e.text), e.action)
                     : abi::call(NewMenuLabel, rdram, ctx, main_text(rdram, e.text), e.action, 128);
        abi::call(ScreenListAdd, rdram, ctx, window, label);
    }
    abi::call(CentreScreenWidgets, rdram, ctx, window);
    return window;
}

uint32_t new_label(uint8_t* rdram, recomp_context* ctx, uint32_t text, uint32_t size) {
    return abi::call(TextLabelInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::pak_manager::label_size), text, size);
}

// A note row: four labels at the row's columns.
uint32_t new_row(uint8_t* rdram, recomp_context* ctx, const uint32_t labels[4]) {
    // Label k goes to column k, so the labels must come in the order number, name, extension,
    // pages.
    const uint32_t row = abi::call(InitEntryList, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::pak_manager::row_size), 4);
    static constexpr uint32_t columns[4] = {15, 33, 150, 169};
    for (int k = 0; k < 4; k++) call_game(rdram, ctx, AddEntryToList, {row, labels[k], columns[k], 0, 1});
    return row;
}

uint32_t print_number(uint8_t* rdram, recomp_context* ctx, uint32_t to, uint32_t n) {
    call_game(rdram, ctx, sprintf, {to, mem::paged_menu_number_format, n});
    return to;
}

uint32_t pak_status(uint8_t* rdram, recomp_context* ctx, uint32_t out) {
    return abi::call(GetControllerPakStatus, rdram, ctx, 0, out);
}

// Copies at most `room` bytes of a record's text field into `to`, always terminated: a name
// without a terminator ends at its field.
void copy_field(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t room) {
    // The terminator comes on top of `room`, so `to` needs room + 1 bytes: a full 16-byte name
    // writes 17.
    uint32_t k = 0;
    for (; k < room && mem_u8(rdram, from + k) != 0; k++) mem_u8(rdram, to + k) = mem_u8(rdram, from + k);
    mem_u8(rdram, to + k) = 0;
}

}  // namespace

// State handlers.
GAME_FUNC(func_8007FDF8) {
    // st_watch is set before the dispatch because func_80080088 replaces it with st_prepare when
    // the Pak is fine; set afterwards, it would undo that. The dialog builders chosen below leave
    // the state alone.
    const uint32_t m = abi::a0(ctx);
    set(rdram, m, mem::pak_manager::st_watch);
    const uint32_t s = status_of(rdram, m);
    // A status not tested below falls to func_800801DC, whose dialog offers both quitting and
    // func_80081138.
    GameFunction f = func_800801DC;
    if (s == pak_ok) f = func_80080088;
    else if (s == pak_none) f = func_80080094;
    else if (s == pak_changed) f = func_8008011C;
    else if (s == pak_inconsistent || s == pak_dead) f = func_80080300;
    else if (s == pak_wrong_accessory) f = func_80080284;
    abi::call(f, rdram, ctx, m);
}

GAME_FUNC(func_8007FEA8) {
    const uint32_t m = abi::a0(ctx);
    mem_u8(rdram, m + mem::pak_manager::counter) = 0;
    set(rdram, m, mem::pak_manager::st_read);
    // The page is built once: func_800805D0 sets list_built, and later passes keep its widgets and
    // hand the existing note list to WidgetFindEntry.
    if (mem_u8(rdram, m + mem::pak_manager::list_built) != 0)
        abi::call(WidgetFindEntry, rdram, ctx, mem_u32(rdram, m + mem::pak_manager::note_list));
    else
        abi::call(func_800805D0, rdram, ctx, m);
}

// Handles one note per call and adds one row for it, so the list fills over successive calls. The
// counter is stored already advanced, so the early return for an empty row still moves on to the
// next note.
GAME_FUNC(func_8007FEE8) {
    const uint32_t m = abi::a0(ctx);
    const uint32_t n = mem_u8(rdram, m + mem::pak_manager::counter);
    mem_u8(rdram, m + mem::pak_manager::counter) = static_cast<uint8_t>(n + 1);
    // Notes 0 to 15 make 16 rows. The seventeenth call finds n = 16, and 17 > 16 sends it to
    // func_80080B10, which ends the pass.
    if (n + 1 > 16) {
        abi::call(func_80080B10, rdram, ctx, m);
        return;
    }
    // The record, then terminated copies of its name (16 bytes) and extension (7 bytes).
    StackFrame locals(ctx, mem::note_state::record_size + 32);
    // The 32 bytes after the record are split into 20 for the name and 12 for the extension,
    // enough for 16 + 1 and 7 + 1 bytes.
    const uint32_t record = locals.base(), name = record + mem::note_state::record_size, ext = name + 20;
    const uint32_t status = pak_call([&] { return abi::call(PakGetFileState, rdram, ctx, record, 0, n); });
    mem_u8(rdram, m + mem::pak_manager::status) = static_cast<uint8_t>(status);
    // A status other than pak_ok still produces a row, marked unused, so the rows stay in step
    // with the note numbers even where a note is empty or can't be read.
    if (status != pak_ok) {
        abi::call(func_80080D38, rdram, ctx, m, n);
        return;
    }
    copy_field(rdram, name, record + mem::note_state::name, mem::note_state::extension - mem::note_state::name - 1);
    copy_field(rdram, ext, record + mem::note_state::extension, mem::note_state::record_size - mem::note_state::extension);
    call_game(rdram, ctx, func_80080BA0, {m, n, name, ext, mem_u16(rdram, record + mem::note_state::size_field)});
}

GAME_FUNC(func_8007FFA8) { abi::call(func_80080F24, rdram, ctx, abi::a0(ctx)); }

// Waits in place until a controller answers on channel 0. Then it either resumes behind the open
// dialog or closes all dialogs and starts again from st_open.
GAME_FUNC(func_8007FFC4) {
    const uint32_t m = abi::a0(ctx);
    if (abi::call(IsControllerConnected, rdram, ctx, 0) == 0) return;
    const uint32_t last = mem_u32(rdram, m + mem::pak_manager::dialogs + mem::widget_list::last);
    // The order of the tests matters: an empty dialog list is caught before its address is used,
    // and OpenControllerPak is tried only for a dialog tagged pak_changed. When that returns 0 the
    // dialog stays up.
    if (last != 0 && mem_u16(rdram, last + mem::widget::half_5e) == pak_changed &&
        abi::call(OpenControllerPak, rdram, ctx, 0) == 0) {
        set(rdram, m, mem::pak_manager::st_watch);
        return;
    }
    set(rdram, m, mem::pak_manager::st_open);
    abi::call(func_80080EB0, rdram, ctx, m);
}

// Dispatch targets and dialog builders.
GAME_FUNC(func_80080088) { set(rdram, abi::a0(ctx), mem::pak_manager::st_prepare); }

GAME_FUNC(func_80080094) {
    const uint32_t m = abi::a0(ctx);
    const uint32_t w = m_dialog(rdram, ctx, m, main_text(rdram, 405), status_of(rdram, m), {{402, fn::func_80081108, false}});
    abi::call(SetListSelection, rdram, ctx, w, 1);
}

// Opens the Pak again before showing anything. A failure replaces the status and goes back through
// func_8007FDF8, so the dialog matches the new error. On success the status byte is untouched:
// coming from the dispatcher it still reads pak_changed, and that becomes the tag func_8007FFC4
// looks for.
GAME_FUNC(func_8008011C) {
    const uint32_t m = abi::a0(ctx);
    const uint32_t s = open_pak(rdram, ctx);
    if (s != pak_ok) {
        mem_u8(rdram, m + mem::pak_manager::status) = static_cast<uint8_t>(s);
        abi::call(func_8007FDF8, rdram, ctx, m);
        return;
    }
    m_dialog(rdram, ctx, m, main_text(rdram, 395), status_of(rdram, m), {{396, fn::func_80081138, false}});
}

GAME_FUNC(func_800801DC) {
    const uint32_t m = abi::a0(ctx);
    m_dialog(rdram, ctx, m, main_text(rdram, 401), status_of(rdram, m),
           {{402, fn::func_80081108, false}, {404, fn::func_80081138, false}});
}

GAME_FUNC(func_80080284) {
    const uint32_t m = abi::a0(ctx);
    m_dialog(rdram, ctx, m, main_text(rdram, 483), status_of(rdram, m), {{402, fn::func_80081108, false}});
}

// IsControllerPakReady only picks the title, text 397 when ready and 398 when not; both ways lead
// to the same two entries in func_80080348.
GAME_FUNC(func_80080300) {
    const uint32_t m = abi::a0(ctx);
    abi::call(abi::call(IsControllerPakReady, rdram, ctx, 0) != 0 ? func_800803EC : func_80080410, rdram, ctx, m);
}
GAME_FUNC(func_800803EC) { abi::call(func_80080348, rdram, ctx, abi::a0(ctx), main_text(rdram, 397)); }
GAME_FUNC(func_80080410) { abi::call(func_80080348, rdram, ctx, abi::a0(ctx), main_text(rdram, 398)); }

GAME_FUNC(func_80080348) {
    const uint32_t m = abi::a0(ctx);
    m_dialog(rdram, ctx, m, abi::a1(ctx), status_of(rdram, m), {{399, fn::func_80081160, true}, {402, fn::func_80081108, false}});
}

// The tag is the note number here, not the status, so func_80081274 can take it from the chosen
// entry and open the pause window for that note.
GAME_FUNC(func_80080434) {
    const uint32_t m = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu;
    m_dialog(rdram, ctx, m, main_text(rdram, 408), n, {{403, fn::func_80081274, true}, {402, fn::func_80081108, false}});
}

GAME_FUNC(func_800804DC) {
    const uint32_t m = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu;
    m_dialog(rdram, ctx, m, main_text(rdram, 407), n, {{396, fn::func_80081138, true}});
    set(rdram, m, mem::pak_manager::st_open);
}

// The pause window gets func_80081160 as its callback and the note number in half_5e. It joins the
// same list as the menu windows, so func_80080EB0 has to tell it apart by its vtable.
GAME_FUNC(func_8008056C) {
    const uint32_t m = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu;
    const uint32_t w = abi::call(PanelSetText, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::pak_manager::pause_size), 60,
                                 fn::func_80081160);
    mem_u16(rdram, w + mem::widget::half_5e) = static_cast<uint16_t>(n);
    // Callbacks are 4-byte words, so index 5 lies 20 bytes past the first. func_80082B80 clears
    // a_callback, so this button calls the repair off.
    mem_u32(rdram, w + mem::widget::first_button_callback + 5 * 4) = fn::func_80082B80;
    abi::call(WidgetListAppend, rdram, ctx, m + mem::pak_manager::dialogs, w);
}

// The page: pictures, column heads, the free-pages line, the note list and the hint lines.
GAME_FUNC(func_800805D0) {
    const uint32_t m = abi::a0(ctx);
    const int32_t x = static_cast<int16_t>(mem_u16(rdram, m + mem::widget::x)), y = static_cast<int16_t>(mem_u16(rdram, m + mem::widget::y));
    auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    mem_u8(rdram, m + mem::pak_manager::list_built) = 1;
    // Width is read at 0xA and height at 0xC. A missing picture counts as 0 by 0, so the layout
    // goes on without reading through address 0.
    auto size_of = [&](uint32_t image, uint32_t at) { return image != 0 ? int32_t{mem_u16(rdram, image + at)} : 0; };
    if (mem_u32(rdram, m + mem::pak_manager::layout_flag) != 0) {
        const uint32_t img = abi::call(LoadBundleImage, rdram, ctx, mem::pak_manager::frame_picture);
        const int32_t w = size_of(img, 0xA), h = size_of(img, 0xC);
        call_game(rdram, ctx, WidgetAddImageSized, {m, img, u(x - 12), u(y - 7), u(w - 12), u(h - 7)});
    }
    const uint32_t page = abi::call(LoadBundleImage, rdram, ctx, mem::pak_manager::page_picture);
    const int32_t pw = size_of(page, 0xA), ph = size_of(page, 0xC);
    call_game(rdram, ctx, WidgetAddImageSized, {m, page, u(x), u(y), u(x + pw), u(y + ph)});
    const int32_t b = y + ph;
    const uint32_t head = abi::call(LoadBundleImage, rdram, ctx, mem::pak_manager::header_picture);
    const int32_t hw = size_of(head, 0xA), hh = size_of(head, 0xC);
    // Centred on x + 103. Halving drops a remainder: a width of 81 gives 40 to each side, so right
    // minus left is 80.
    call_game(rdram, ctx, WidgetAddImageSized,
              {m, head, u(x + 103 - hw / 2), u(y + 13), u(x + 103 + hw / 2), u(y + 13 + hh)});
    const int32_t row_h = y + hh + 22;
    auto text = [&](uint32_t t, int32_t at_x, int32_t at_y, uint32_t r = 103, uint32_t g = 70, uint32_t bl = 60) {
        return call_game(rdram, ctx, WidgetAddTextLabel, {m, t, u(at_x), u(at_y), r, g, bl, 255});
    };
    uint32_t head_label = 0;
    static constexpr struct { uint32_t text; int32_t dx; } heads[4] = {{380, 10}, {391, 38}, {381, 146}, {382, 165}};
    // The loop keeps only the last head's label. Its height stands for the whole line and sets
    // both the top of the list and the spacing of the hints.
    for (const auto& hd : heads) head_label = text(main_text(rdram, hd.text), x + hd.dx, row_h);
    const int32_t label_h =
        head_label != 0 ? static_cast<int32_t>(widgets::call_virtual(rdram, ctx, head_label, 4) & 0xFFFFu) : 0;
    // The width is known only once the label exists, so it is made at x 0 and then moved to end at
    // x + 179. With x 50 and a width of 60 it moves to 169 and ends at 229.
    const uint32_t free_text = text(main_text(rdram, 383), 0, b - 20);
    const int32_t free_w =
        free_text != 0 ? static_cast<int32_t>(widgets::call_virtual(rdram, ctx, free_text, 3) & 0xFFFFu) : 0;
    if (free_text != 0) abi::call(WidgetSetPosition, rdram, ctx, free_text, u(x - free_w + 179), u(b - 20));
    const uint32_t free_label = text(mem_u32(rdram, mem::paged_menu_placeholder_text), x + 179 - 5, b - 20);
    mem_u32(rdram, m + mem::pak_manager::free_label) = free_label;
    const int32_t top = row_h + label_h + 2;
    // The 16 places match the notes func_8007FEE8 walks through. The area starts 2 below the heads
    // and stops 7 above the free-pages line, at b - 27.
    const uint32_t list = call_game(rdram, ctx, WidgetAddImageList,
                                    {m, 16, u(x + 5), u(top), u(x + 5), u(top), u(x + 199), u(b - 20 - 7), 103, 70,
                                     60, 255, 0});
    mem_u32(rdram, m + mem::pak_manager::note_list) = list;
    call_game(rdram, ctx, WidgetArrangeEntries, {list, 68, 42, 34, 255, 151, 141, 191, 255, 20});
    // The second text starts where the first one ends, so the pair stays joined whatever the first
    // one's width.
    auto hint = [&](int32_t at_y, uint32_t a, uint32_t second, uint32_t r, uint32_t g) {
        const uint32_t first = text(a, x + 10, at_y, r, g, 0);
        const int32_t w =
            first != 0 ? static_cast<int32_t>(widgets::call_virtual(rdram, ctx, first, 3) & 0xFFFFu) : 0;
        text(second, x + 10 + w, at_y, r, g, 0);
    };
    hint(b - 27, mem::paged_menu_hint_1a, mem::paged_menu_hint_1b, 0, 0);
    hint(b - 27 + label_h, mem::paged_menu_hint_2a, mem::paged_menu_hint_2b, 0, 164);
}

// Ends a pass over the notes. The early st_watch is overwritten with st_dispatch when the page
// count fails, leaving the error in the status byte, and the label then keeps the text it had.
// Otherwise the number is printed straight into the label's own text buffer.
GAME_FUNC(func_80080B10) {
    const uint32_t m = abi::a0(ctx);
    set(rdram, m, mem::pak_manager::st_watch);
    mem_u8(rdram, m + mem::pak_manager::counter) = 0;
    StackFrame locals(ctx, 8);
    const uint32_t pages = locals.base();
    mem_u8(rdram, pages) = 0;
    const uint32_t s = pak_call([&] { return abi::call(PakGetFreePages, rdram, ctx, pages, 0); });
    mem_u8(rdram, m + mem::pak_manager::status) = static_cast<uint8_t>(s);
    if (s != pak_ok) {
        set(rdram, m, mem::pak_manager::st_dispatch);
        return;
    }
    const uint32_t label = mem_u32(rdram, m + mem::pak_manager::free_label);
    const uint32_t buffer = label != 0 ? abi::call(WidgetGetText, rdram, ctx, label) : 0;
    if (buffer != 0) print_number(rdram, ctx, buffer, mem_u8(rdram, pages));
}

GAME_FUNC(func_80080BA0) {
    const uint32_t m = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu, name = abi::a2(ctx), ext = abi::a3(ctx);
    const uint32_t bytes = abi::arg(rdram, ctx, 4) & 0xFFFFu;
    uint32_t labels[4];
    // Both numbers go through mem::text_buffer, so each is printed right before its own label is
    // made. Printing both first would give both labels the second number.
    labels[0] = new_label(rdram, ctx, print_number(rdram, ctx, mem::text_buffer, n + 1), 400);
    labels[1] = new_label(rdram, ctx, name, 400);
    labels[2] = new_label(rdram, ctx, ext, 400);
    // A Pak page is 256 bytes, so the shift by 8 turns bytes into pages: 31488 gives 123. A
    // remainder under 256 is dropped.
    labels[3] = new_label(rdram, ctx, print_number(rdram, ctx, mem::text_buffer, bytes >> 8), 400);
    const uint32_t row = new_row(rdram, ctx, labels);
    abi::call(ListAppend, rdram, ctx, mem_u32(rdram, m + mem::pak_manager::note_list), row);
    mem_u16(rdram, row + mem::widget::half_5e) = static_cast<uint16_t>(n);
    mem_u32(rdram, row + mem::widget::first_button_callback + 4 * 4) = fn::func_800810B8;
}

// An unused note keeps the four columns and its number in half_5e, but gets no button callback
// here, so it doesn't lead to func_800810B8 as a used row does.
GAME_FUNC(func_80080D38) {
    const uint32_t m = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu;
    const uint32_t unused = main_text(rdram, 409);
    uint32_t labels[4];
    labels[0] = new_label(rdram, ctx, print_number(rdram, ctx, mem::text_buffer, n + 1), 400);
    labels[1] = new_label(rdram, ctx, unused, abi::call(strlen, rdram, ctx, unused) + 1);
    labels[2] = new_label(rdram, ctx, mem_u32(rdram, mem::paged_menu_placeholder_text), 400);
    labels[3] = new_label(rdram, ctx, mem::paged_menu_empty_pages_text, 400);
    const uint32_t row = new_row(rdram, ctx, labels);
    abi::call(ListAppend, rdram, ctx, mem_u32(rdram, m + mem::pak_manager::note_list), row);
    mem_u16(rdram, row + mem::widget::half_5e) = static_cast<uint16_t>(n);
}

// Takes every dialog off the list, tells it B and deletes it. A pause window calls its repair
// back when deleted; its callback goes first, so that closing the dialogs (the Pak pulled, the
// controller gone) opens no dialog nobody asked for.
GAME_FUNC(func_80080EB0) {
    const uint32_t m = abi::a0(ctx);
    // The dialog leaves the list before it is told anything, so the loop moves on to the next one
    // and ends when the list gives 0.
    for (uint32_t d; (d = abi::call(WidgetListPopLast, rdram, ctx, m + mem::pak_manager::dialogs)) != 0;) {
        if (mem_u32(rdram, d + mem::widget::vtable) == mem::timed_group_detail_vtable) mem_u32(rdram, d + mem::widget::a_callback) = 0;
        widgets::call_virtual(rdram, ctx, d, 16);
        widgets::call_virtual(rdram, ctx, d, widgets::slot_destructor, 3);
    }
}

// Acts on changes of the accessory byte, each once. Going from present to pulled closes the
// dialogs and sets st_open; a second pulled reading is unchanged and returns; pushed in after
// pulled opens the Pak.
GAME_FUNC(func_80080F24) {
    const uint32_t m = abi::a0(ctx);
    if (state(rdram, m) == mem::pak_manager::st_no_controller) {
        abi::call(func_8007FFC4, rdram, ctx, m);
        return;
    }
    // The old value has to be read first, because the query below writes the new one over the same
    // byte.
    const uint8_t s = mem_u8(rdram, m + mem::pak_manager::accessory);
    // One failed query is forgiven; two in a row count as the controller being gone.
    if (pak_status(rdram, ctx, m + mem::pak_manager::accessory) == 0 && pak_status(rdram, ctx, m + mem::pak_manager::accessory) == 0) {
        abi::call(func_800810AC, rdram, ctx, m);
        return;
    }
    const uint8_t f = mem_u8(rdram, m + mem::pak_manager::accessory);
    if (f == acc_present || f == s) return;
    if (f == acc_pushed_in && s == acc_pulled) {
        const uint32_t r = open_pak(rdram, ctx);
        abi::call(func_80080EB0, rdram, ctx, m);
        // A Pak that opens well is still reported as changed, since it may be another one with
        // other notes. An error is kept as it is.
        mem_u8(rdram, m + mem::pak_manager::status) = static_cast<uint8_t>(r == pak_ok ? pak_changed : r);
        set(rdram, m, mem::pak_manager::st_dispatch);
    } else if (f == acc_pulled) {
        abi::call(func_80080EB0, rdram, ctx, m);
        set(rdram, m, mem::pak_manager::st_open);
    }
}

GAME_FUNC(func_80081068) {
    const uint32_t m = abi::a0(ctx), w = abi::a1(ctx);
    abi::call(WidgetListRemove, rdram, ctx, m + mem::pak_manager::dialogs, w);
    if (w != 0) widgets::call_virtual(rdram, ctx, w, widgets::slot_destructor, 3);
}

GAME_FUNC(func_800810AC) { set(rdram, abi::a0(ctx), mem::pak_manager::st_no_controller); }

// The poll runs only while a dialog is open whose dialog_state is neither 5 nor 6.
GAME_FUNC(func_80080038) {
    const uint32_t m = abi::a0(ctx);
    const uint32_t last = mem_u32(rdram, m + mem::pak_manager::dialogs + mem::widget_list::last);
    if (last == 0) return;
    const uint8_t s = mem_u8(rdram, last + mem::pak_manager::dialog_state);
    if (s != 5 && s != 6) abi::call(func_80080F24, rdram, ctx, m);
}

// Actions.
GAME_FUNC(func_800810B8) {
    const uint32_t m = manager(rdram);
    if (m != 0) abi::call(func_8007FC1C, rdram, ctx, m, abi::a1(ctx));
    abi::ret(ctx, 0);
}

GAME_FUNC(func_800810E0) {
    const uint32_t m = manager(rdram);
    if (m != 0) abi::call(func_8007FCD4, rdram, ctx, m, abi::a1(ctx));
    abi::ret(ctx, 0);
}

// The quit mark is set before the close, so that when manager_result appears, the Pak screen's
// func_8007DB98 finds manager_quit and finishes instead of opening the Pak again.
GAME_FUNC(func_80081108) {
    mem_u32(rdram, mem::manager_quit) = 1;
    abi::call(func_80081188, rdram, ctx, manager(rdram));
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80081138) {
    const uint32_t m = manager(rdram);
    if (m != 0) abi::call(func_8007F914, rdram, ctx, m);
    abi::ret(ctx, 0);
}
GAME_FUNC(func_8008124C) {
    const uint32_t m = manager(rdram);
    if (m != 0) abi::call(func_8007F914, rdram, ctx, m);
    abi::ret(ctx, 0);
}

// Serves twice: as the repair entry of func_80080348's dialog and as the callback of the pause
// window from func_8008056C. Either way the widget in a1 goes on to func_8007FD54.
GAME_FUNC(func_80081160) {
    const uint32_t m = manager(rdram);
    if (m != 0) abi::call(func_8007FD54, rdram, ctx, m, abi::a1(ctx));
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80081274) {
    const uint32_t m = manager(rdram);
    // half_5e is a big-endian halfword, so the byte at + 1 is its low half: a tag of 0x000B gives
    // note 11.
    if (m != 0) abi::call(func_8008056C, rdram, ctx, m, mem_u8(rdram, abi::a1(ctx) + mem::widget::half_5e + 1));
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80081188) {
    const uint32_t m = manager(rdram), w = abi::a0(ctx);
    // func_8007F8DC can turn the close down by returning 0. None of the words below has been
    // touched by then, so the manager stays open.
    if (m == 0 || abi::call(func_8007F8DC, rdram, ctx, m, w) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    mem_u32(rdram, mem::close_handler) = mem_u32(rdram, mem::paged_menu_saved_close_handler);
    mem_u32(rdram, mem::paged_menu_saved_close_handler) = 0;
    abi::call(WidgetListRemove, rdram, ctx, mem_u32(rdram, mem::window_list), m);
    // The queue takes the manager from the word that holds it and clears the word.
    call_game(rdram, ctx, QueueFree, {mem::far_cells_free_queue, mem::paged_menu_open_manager, 6, 0});
    mem_u32(rdram, mem::paged_menu_open_manager) = 0;
    // Set last: func_8007DB98 waits for a nonzero manager_result, and by this point the manager is
    // off the window list and the open word is 0.
    mem_u32(rdram, mem::manager_result) = mem_u32(rdram, mem::paged_menu_result_on_close);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80081218) {
    const uint32_t w = abi::a0(ctx), m = manager(rdram);
    if (w != 0 && m != 0) abi::call(func_80081068, rdram, ctx, m, w);
    abi::ret(ctx, 0);
}

// Run from the pause window's button, with the widget in a1. Without a_callback the window has no
// repair to call when it is deleted.
GAME_FUNC(func_80082B80) {
    mem_u32(rdram, abi::a1(ctx) + mem::widget::a_callback) = 0;
    abi::ret(ctx, 0);
}

}  // namespace game
