// The conversation's message box: its window in one of two layouts (a portrait at the lower
// left, or a full-screen page with a backdrop), the skins of the page layouts, closing,
// suspending around other screens and resuming with the pending choice, and two of the
// window's buttons. The images come from the box's own cache and are only borrowed.
#include "memory/prelude.h"
#include "heap/heap.h"
#include "screens/screens.h"
#include "util/util.h"
#include "widgets/dialogue.h"
#include "widgets/entries.h"
#include "widgets/list_data.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// The two buffer sizes go to the text widgets as they are created, and show_line later cuts a line
// to the capacity its widget records. Nine is enough for the list, since a page carries at most
// eight answers.
constexpr uint32_t kPortraitBuffer = 500, kPageBuffer = 512, kChoices = 9;
// MessageBoxPageInit repeats these four numbers for the answer list. Changed here alone, the line
// and its answers would differ in the modes that have no ink of their own.
constexpr uint32_t kPageInk[4] = {103, 70, 60, 255};

// The kind is the byte stored in the box, a different number from the mode that picks a skin.
// func_80046B08 repeats this test for 2 and 4, so a new page kind has to be added in both places.
bool page_layout(uint32_t kind) { return kind == 2 || kind == 4; }
// In these modes the line lives in the text_box field and text is zero. MessageBoxPageInit and
// MessageBoxPageSkin both decide with this test and need the same mode, or the skin would colour a
// null widget.
bool text_box_mode(uint32_t mode) { return mode >= 10 && mode <= 12; }

// The picture is loaded on the first request and found again afterwards. The cache must exist by
// then: without a table func_80046884 has no entry to fill and ends in its crash call.
uint32_t cached_image(uint8_t* rdram, recomp_context* ctx, uint16_t id) {
    return abi::call_at(rdram, ctx, fn::func_80046884, {id});
}
// A picture of the cache put on a widget; the widget does not own it.
void borrow_image(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint16_t id) {
    abi::call(WidgetReplaceImage, rdram, ctx, w, cached_image(rdram, ctx, id), 0);
}
uint32_t new_image_widget(uint8_t* rdram, recomp_context* ctx) {
    return abi::call(ImageWidgetInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), 0);
}
void set_colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, const uint32_t (&c)[4]) {
    widgets::set_colour(rdram, ctx, w, c[0], c[1], c[2], c[3]);
}
void place(uint8_t* rdram, recomp_context* ctx, uint32_t w, int16_t x, int16_t y) {
    abi::call(WidgetSetPosition, rdram, ctx, w, s16_word(x), s16_word(y));
}
void box_coords(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t l, uint32_t t, uint32_t r, uint32_t b) {
    call_game(rdram, ctx, SetBoxCoords, {w, l, t, r, b});
}
// The text widget of a box's parts: the label, or the text box of modes 10 to 12.
uint32_t text_of(uint8_t* rdram, uint32_t p) {
    // The label is tested first because the portrait layout fills that field and does not write
    // text_box. A page sets one of the two and puts zero in the other.
    const uint32_t label = mem_u32(rdram, p + mem::message_box_parts::text);
    return label != 0 ? label : mem_u32(rdram, p + mem::message_box_parts::text_box);
}

// The skin of each page mode: its backdrop, and for five modes the ink of the text and list,
// the shadow of the text box (offsets and colour) and the highlight pulse of the choices.
struct PageSkin {
    uint16_t backdrop;
    // When false, the text and list keep the colours they got in MessageBoxPageInit, and the
    // shadow and pulse below are not read.
    bool inked;
    uint32_t ink[4];
    uint16_t shadow_dx, shadow_dy;
    uint8_t shadow[4];
    // Handed on in this order as the nine arguments after the list in WidgetArrangeEntries, so the
    // order of the numbers matters.
    uint32_t pulse[9];
};
PageSkin skin_of(uint32_t mode) {
    switch (mode) {
    case 1: return {0x3606, true, {0x36, 0x40, 0, 255}, 0, 0, {}, {0, 0, 0, 255, 0xBD, 0x63, 0xCD, 255, 20}};
    case 2: return {0x3603, true, {0, 0x29, 0x44, 255}, 0, 0, {}, {0, 0, 0, 255, 0xAD, 0xA2, 0x33, 255, 20}};
    case 3: return {0x3605, false, {}, 0, 0, {}, {}};
    case 4:
    case 9: return {0x3608, false, {}, 0, 0, {}, {}};
    // Here the shadow's second offset is 0xFFFF, the 16-bit pattern of -1, where modes 11 and 12
    // have 1.
    case 10:
        return {0x3602, true, {0x1E, 0x1A, 0, 255}, 1, 0xFFFF, {0xD9, 0xD1, 0xCC, 0xB1},
                {0x0E, 0, 0x3D, 255, 0xFE, 0xFE, 0xDE, 255, 20}};
    case 11:
        return {0x3607, true, {0, 0, 0, 255}, 1, 1, {0xE6, 0xE1, 0xDD, 0xB1},
                {0x85, 0x0D, 0x0D, 255, 0xE2, 0x90, 0x3F, 255, 20}};
    case 12:
        return {0x3604, true, {0x41, 0x1B, 0, 255}, 1, 1, {0xFF, 0xF2, 0xA6, 0xCC},
                {0, 0, 0, 255, 0xDC, 0x80, 0x1E, 255, 20}};
    // A mode without a case, such as 0, still gets a backdrop and keeps the colours from the
    // set-up.
    default: return {default_backdrop, false, {}, 0, 0, {}, {}};
    }
}

}  // namespace

GAME_FUNC(MessageBoxPartsInit) {
    // The second argument, a1, is not read here. The kind chooses the layout; the mode matters to
    // the page layout alone and is passed on to it.
    const uint32_t p = abi::a0(ctx), kind = abi::a2(ctx) & 0xFFu, mode = abi::a3(ctx) & 0xFFu;
    // The cache comes before the first borrow_image, which could not get a picture without it. A
    // cache that already exists is kept.
    abi::call_at(rdram, ctx, fn::func_800467D8, {});
    mem_u32(rdram, p + mem::message_box_parts::field_04) = 0;
    if (page_layout(kind)) {
        abi::call(MessageBoxPageInit, rdram, ctx, p, mode);
        abi::ret(ctx, p);
        return;
    }
    // The portrait widget gets no picture here; func_800472FC gives it one when it knows who
    // speaks.
    for (uint32_t f : {mem::message_box_parts::portrait, mem::message_box_parts::portrait_frame, mem::message_box_parts::background, mem::message_box_parts::top_edge})
        mem_u32(rdram, p + f) = new_image_widget(rdram, ctx);
    mem_u32(rdram, p + mem::message_box_parts::text) = abi::call(TextLabelInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size),
                                                mem::portrait_text, kPortraitBuffer);
    mem_u32(rdram, p + mem::message_box_parts::choices) =
        abi::call(ListWidgetInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), kChoices);
    // The frame's picture goes on before func_80046B08 runs, because that function asks the frame
    // for its width and height and derives the whole box from them.
    borrow_image(rdram, ctx, mem_u32(rdram, p + mem::message_box_parts::portrait_frame), portrait_frame_picture);
    borrow_image(rdram, ctx, mem_u32(rdram, p + mem::message_box_parts::background), frame_centre);
    borrow_image(rdram, ctx, mem_u32(rdram, p + mem::message_box_parts::top_edge), frame_top);
    for (uint32_t f : {mem::message_box_parts::background, mem::message_box_parts::top_edge}) set_colour(rdram, ctx, mem_u32(rdram, p + f), {0, 0, 0, 255});
    abi::call(WidgetSetHeight, rdram, ctx, mem_u32(rdram, p + mem::message_box_parts::top_edge), 10);
    // The portrait sits 6 inside the frame on both axes: 20 + 6 = 26 and 180 + 6 = 186.
    // func_800472FC keeps the same offsets when it moves the pair for a taller box.
    place(rdram, ctx, mem_u32(rdram, p + mem::message_box_parts::portrait_frame), 20, 180);
    place(rdram, ctx, mem_u32(rdram, p + mem::message_box_parts::portrait), 26, 186);
    abi::call_at(rdram, ctx, fn::func_80046B08, {p, kind});
    abi::ret(ctx, p);
}

GAME_FUNC(MessageBoxPageInit) {
    const uint32_t p = abi::a0(ctx), mode = abi::a1(ctx) & 0xFFu;
    mem_u32(rdram, p + mem::message_box_parts::background) = abi::call_at(rdram, ctx, fn::func_80045394, {0, 0, 0, 0, 320, 240});
    const uint32_t text = abi::call(operator_new, rdram, ctx, mem::widget::size);
    // One text field receives the widget and the other is cleared. text_of, line_of and
    // func_80047E14 later tell the two sorts of page apart by whether the label is zero, so both
    // fields must be written.
    if (text_box_mode(mode)) {
        mem_u32(rdram, p + mem::message_box_parts::text) = 0;
        mem_u32(rdram, p + mem::message_box_parts::text_box) = abi::call(ShadowTextBoxInit, rdram, ctx, text, mem::page_text, kPageBuffer);
        box_coords(rdram, ctx, text, 64, 30, 256, 205);
        // The span is read back from the widget's own bounds, which is why it follows box_coords.
        abi::call(WidgetSetTextSpan, rdram, ctx, text, mem_u16(rdram, text + mem::widget::clip_left),
                  mem_u16(rdram, text + mem::widget::clip_right));
        set_colour(rdram, ctx, text, kPageInk);
        place(rdram, ctx, text, 64, 30);
        mem_u16(rdram, text + mem::widget::clip_left) = 64;
    } else {
        mem_u32(rdram, p + mem::message_box_parts::text) = abi::call(TextLabelInit, rdram, ctx, text, mem::page_text, kPageBuffer);
        set_colour(rdram, ctx, text, kPageInk);
        box_coords(rdram, ctx, text, 64, 30, 256, 205);
        place(rdram, ctx, text, 64, 30);
        mem_u16(rdram, text + mem::widget::clip_left) = 64;
        // The fourth page's backdrop has a column on the right the text stays clear of.
        if (mode == 4) mem_u16(rdram, text + mem::widget::clip_right) = static_cast<uint16_t>(mem_u16(rdram, text + mem::widget::clip_right) - 16);
        mem_u32(rdram, p + mem::message_box_parts::text_box) = 0;
    }
    // The list ends at the same right and bottom as the text, 256 and 205, and starts 11 further
    // in, at 75 against 64. Its top of 55 is provisional: func_80047E14 moves the list below the
    // line once that has its text.
    const uint32_t list =
        call_game(rdram, ctx, WidgetAddImageList, {0, kChoices, 75, 55, 75, 55, 256, 205, 103, 70, 60, 255, 0});
    mem_u32(rdram, p + mem::message_box_parts::choices) = list;
    mem_u8(rdram, data_of(rdram, list) + mem::list_data::gap) = 4;
    // A page has none of these three widgets. The zeros let MessageBoxPartsFree pass over them.
    for (uint32_t f : {mem::message_box_parts::portrait_frame, mem::message_box_parts::portrait, mem::message_box_parts::top_edge}) mem_u32(rdram, p + f) = 0;
}

// The cached images are released with the cache: the widgets that borrowed them let go first.
GAME_FUNC(MessageBoxPartsFree) {
    const uint32_t p = abi::a0(ctx), flags = abi::a1(ctx);
    abi::call_at(rdram, ctx, fn::func_800467F4, {});
    // The pointers are cleared before MessageBoxClose destroys the window, so its widgets no
    // longer refer to pictures of the released cache by then. The widgets themselves are not
    // deleted here.
    for (uint32_t f : {mem::message_box_parts::portrait_frame, mem::message_box_parts::background, mem::message_box_parts::top_edge, mem::message_box_parts::portrait}) {
        const uint32_t w = mem_u32(rdram, p + f);
        if (w != 0) mem_u32(rdram, w + mem::widget::image) = 0;
    }
    // Bit 0 of the flags asks for the parts record itself to be deleted as well; MessageBoxClose
    // passes 3, which has it set.
    if (flags & 1) abi::call(operator_delete, rdram, ctx, p);
}

GAME_FUNC(MessageBoxBuildWindow) {
    const uint32_t box = abi::a0(ctx), mode = abi::a1(ctx) & 0xFFu;
    const uint32_t window = abi::call(WidgetGroupInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size));
    mem_u32(rdram, box + mem::menu_builder::window) = window;
    // The kind must already be in the box: MessageBoxBuild stores it before it calls this
    // function.
    const uint32_t kind = mem_u8(rdram, box + mem::menu_builder::kind);
    const uint32_t p = abi::call(MessageBoxPartsInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::message_box_parts::size),
                                 mem_u32(rdram, box + mem::menu_builder::list), kind, mode);
    // The parts are reached through the window from here on, so this has to be set before
    // MessageBoxPageSkin, which looks them up that way.
    mem_u32(rdram, window + mem::widget::class_data) = p;
    // A page's children are added at the end of MessageBoxPageSkin, after the colours are set; the
    // portrait layout adds its own six below.
    if (page_layout(kind)) {
        abi::call(MessageBoxPageSkin, rdram, ctx, box, mode);
        return;
    }
    for (uint32_t f : {mem::message_box_parts::background, mem::message_box_parts::top_edge, mem::message_box_parts::portrait_frame, mem::message_box_parts::portrait, mem::message_box_parts::text,
                       mem::message_box_parts::choices})
        call_virtual(rdram, ctx, window, slot_add_child, mem_u32(rdram, p + f));
}

GAME_FUNC(MessageBoxPageSkin) {
    const uint32_t box = abi::a0(ctx), mode = abi::a1(ctx) & 0xFFu;
    const uint32_t window = mem_u32(rdram, box + mem::menu_builder::window), p = data_of(rdram, window);
    const PageSkin s = skin_of(mode);
    borrow_image(rdram, ctx, mem_u32(rdram, p + mem::message_box_parts::background), s.backdrop);
    const uint32_t list = mem_u32(rdram, p + mem::message_box_parts::choices);
    if (s.inked) {
        const uint32_t text = mem_u32(rdram, p + (text_box_mode(mode) ? mem::message_box_parts::text_box : mem::message_box_parts::text));
        set_colour(rdram, ctx, text, s.ink);
        set_colour(rdram, ctx, list, s.ink);
        if (text_box_mode(mode)) {
            // func_80047E14 copies these shadow values from the line into each answer it creates,
            // so they must be in place before the first page is filled.
            const uint32_t data = data_of(rdram, text);
            mem_u16(rdram, data + mem::text_data::shadow_dx) = s.shadow_dx;
            mem_u16(rdram, data + mem::text_data::shadow_dy) = s.shadow_dy;
            for (uint32_t i = 0; i < 4; i++) mem_u8(rdram, data + mem::text_data::shadow_red + i) = s.shadow[i];
        }
        const uint32_t(&q)[9] = s.pulse;
        call_game(rdram, ctx, WidgetArrangeEntries, {list, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8]});
    }
    call_virtual(rdram, ctx, window, slot_add_child, mem_u32(rdram, p + mem::message_box_parts::background));
    call_virtual(rdram, ctx, window, slot_add_child, text_of(rdram, p));
    call_virtual(rdram, ctx, window, slot_add_child, list);
}

GAME_FUNC(MessageBoxClose) {
    const uint32_t box = abi::a0(ctx), window = mem_u32(rdram, box + mem::menu_builder::window);
    // A box without a window gives 0 and is left untouched, so closing twice does no more than
    // closing once.
    if (window == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t p = data_of(rdram, window);
    // The parts are found through the window, so they go while it still exists. The window then
    // leaves the list before its destructor runs, and the list is not left holding a destroyed
    // window.
    if (p != 0) abi::call(MessageBoxPartsFree, rdram, ctx, p, 3);
    abi::call(WidgetListRemove, rdram, ctx, mem_u32(rdram, box + mem::menu_builder::list), window);
    call_virtual(rdram, ctx, window, slot_destructor, 3);
    mem_u32(rdram, box + mem::menu_builder::window) = 0;
    mem_u32(rdram, box + mem::menu_builder::node) = 0;
    // MessageBoxText and MessageBoxChoice append the window when this is 0. Leaving it at 1 keeps
    // them from appending a window that is gone.
    mem_u32(rdram, box + mem::menu_builder::listed) = 1;
    abi::ret(ctx, 1);
}

GAME_FUNC(MessageBoxSuspend) {
    // This sets a flag and leaves the window where it is. MessageBoxText refuses to advance while
    // the flag is set; MessageBoxChoice clears it on the way back.
    mem_u32(rdram, abi::a0(ctx) + mem::menu_builder::suspended) = 1;
    abi::ret(ctx, 1);
}

// The conversation goes on from the choice made while the box was away; the box comes back
// into the window list only when it has nothing pending.
GAME_FUNC(MessageBoxChoice) {
    const uint32_t box = abi::a0(ctx);
    // Read afresh at each use, because DialogRun can leave the box with another page or with none.
    auto node = [&] { return mem_u32(rdram, box + mem::menu_builder::node); };
    if (mem_u32(rdram, box + mem::menu_builder::suspended) == 0 || node() == 0 || mem_u32(rdram, box + mem::menu_builder::source) == 0 ||
        mem_u8(rdram, node() + mem::menu_builder::node_ended) != 0) {
        abi::ret(ctx, 0);
        return;
    }
    // Cleared before the script runs, so that a flag found set after DialogRun means the script
    // has suspended the box again. That case returns 0 and waits for the next resume.
    mem_u32(rdram, box + mem::menu_builder::suspended) = 0;
    // With no choice waiting, the box is merely no longer suspended: the script does not run and
    // the contents stay as they were.
    if (mem_u8(rdram, node() + mem::menu_builder::node_pending) == mem::menu_builder::no_choice) {
        abi::ret(ctx, 0);
        return;
    }
    abi::call(DialogRun, rdram, ctx, node(), mem_u32(rdram, box + mem::menu_builder::source), mem_u8(rdram, node() + mem::menu_builder::node_pending));
    if (mem_u32(rdram, box + mem::menu_builder::suspended) != 0 || node() == 0 || mem_u8(rdram, node() + mem::menu_builder::node_ended) != 0) {
        abi::ret(ctx, 0);
        return;
    }
    if (mem_u32(rdram, box + mem::menu_builder::listed) == 0 && mem_u8(rdram, node() + mem::menu_builder::node_pending) == mem::menu_builder::no_choice) {
        abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, box + mem::menu_builder::list), mem_u32(rdram, box + mem::menu_builder::window));
        mem_u32(rdram, box + mem::menu_builder::listed) = 1;
    }
    // func_800472FC gives 1 when it has filled the box and 0 when the page's first entry is the
    // end mark, and that becomes the result here.
    abi::ret(ctx, abi::call_at(rdram, ctx, fn::func_800472FC, {box}));
}

GAME_FUNC(func_80048250) {
    // The window arrives in a1, and its parts lead to the list. Without answers the result is 0
    // and the list is not called. func_800472FC installs this as the first of the window's button
    // callbacks.
    const uint32_t list = mem_u32(rdram, data_of(rdram, abi::a1(ctx)) + mem::message_box_parts::choices);
    if (list == 0 || mem_u16(rdram, data_of(rdram, list) + mem::list_data::count) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    abi::ret(ctx, call_virtual(rdram, ctx, list, 11));
}

// B on a page box: its last choice, or the text when it offers none.
GAME_FUNC(func_80048354) {
    const uint32_t p = data_of(rdram, abi::a1(ctx)), list = mem_u32(rdram, p + mem::message_box_parts::choices);
    const uint32_t data = list != 0 ? data_of(rdram, list) : 0;
    // A missing list counts as zero answers, so the count - 1 below is never taken from zero. With
    // three answers the last pointer is read at offset 4 * 2 = 8.
    const uint32_t count = data != 0 ? mem_u16(rdram, data + mem::list_data::count) : 0;
    abi::ret(ctx, count != 0 ? mem_u32(rdram, mem_u32(rdram, data + mem::list_data::entries) + 4 * (count - 1)) : text_of(rdram, p));
}

}  // namespace game
