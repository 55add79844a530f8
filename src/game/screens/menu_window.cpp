// MenuWindow: a list widget inside a frame of nine pictures, with an optional title. Its
// constructors install the close handler the screen mode calls; the class's destructor puts
// the one they saved back.
#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "queues/queues.h"
#include "screens/screens.h"
#include "util/util.h"
#include "widgets/entries.h"
#include "widgets/list_data.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// A frame piece: an image widget of the window spanning (x0, y0)-(x1, y1), both included.
uint32_t add_piece(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t image, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1) {
    // Coordinates can be negative, as the border lies outside the rectangle. A left edge of -6
    // comes out of the unsigned rectangle field as 65530, and the narrowing here turns it back
    // into -6.
    auto s = [](int32_t v) { return s16_word(static_cast<int16_t>(v)); };
    return call_game(rdram, ctx, WidgetAddImageSized, {window, image, s(x0), s(y0), s(x1), s(y1)});
}

// The class's set-up common to both constructors: a widget group with the class's table and
// the window-closing handler installed (the one it replaces is kept).
void begin_window(uint8_t* rdram, recomp_context* ctx, uint32_t window) {
    abi::call(WidgetGroupInit, rdram, ctx, window);
    mem_u32(rdram, window + mem::widget::vtable) = mem::menu_window_vtable;
    // The old handler has to be saved before the next line overwrites it. The saved copy is a
    // single global, not a field of the window, so it holds what the latest constructor found.
    mem_u32(rdram, mem::saved_close_handler) = mem_u32(rdram, mem::close_handler);
    mem_u32(rdram, mem::close_handler) = fn::func_80045640;
}

// These read the packed rectangles and colours the constructors receive by address: four unsigned
// halfwords two bytes apart, and four single bytes.
uint32_t rect_word(uint8_t* rdram, uint32_t rect, uint32_t i) { return mem_u16(rdram, rect + 2 * i); }
uint32_t rgba_byte(uint8_t* rdram, uint32_t rgba, uint32_t i) { return mem_u8(rdram, rgba + i); }

}  // namespace

// Builds the nine pieces around the inner rectangle at a1. The centre fills the rectangle, and
// each border piece takes its thickness from its own picture, so new artwork of another size needs
// no change here. The window must already be a widget group, since every piece is added to it.
GAME_FUNC(MenuWindowFrame) {
    const uint32_t window = abi::a0(ctx), rect = abi::a1(ctx);
    // A nonzero a2 moves the three right-hand pieces one pixel further right; the other six stay
    // where they are.
    const int32_t e = abi::a2(ctx) != 0 ? 1 : 0;
    const int32_t x0 = mem_u16(rdram, rect + mem::edge_rect::left), y0 = mem_u16(rdram, rect + mem::edge_rect::top);
    const int32_t x1 = mem_u16(rdram, rect + mem::edge_rect::right), y1 = mem_u16(rdram, rect + mem::edge_rect::bottom);
    auto load = [&](uint16_t picture) { return abi::call(LoadBundleImage, rdram, ctx, picture); };
    auto width = [&](uint32_t image) { return static_cast<int32_t>(mem_u16(rdram, image + mem::image_item::width)); };
    auto height = [&](uint32_t image) { return static_cast<int32_t>(mem_u16(rdram, image + mem::image_item::height)); };
    uint32_t image = load(frame_centre);
    mem_u32(rdram, window + mem::menu_window::centre) = add_piece(rdram, ctx, window, image, x0, y0, x1, y1);
    image = load(frame_top);
    // The strip ends on the rectangle's own first row: with y0 at 40 and a picture 8 high it spans
    // rows 32 to 40.
    mem_u32(rdram, window + mem::menu_window::top) = add_piece(rdram, ctx, window, image, x0, y0 - height(image), x1, y0);
    image = load(frame_bottom);
    mem_u32(rdram, window + mem::menu_window::bottom) = add_piece(rdram, ctx, window, image, x0, y1, x1, y1 + height(image));
    image = load(frame_left);
    // The side pieces stay clear of the rectangle's columns: with x0 at 60 and a picture 8 wide
    // this one spans 51 to 59.
    mem_u32(rdram, window + mem::menu_window::left) = add_piece(rdram, ctx, window, image, x0 - width(image) - 1, y0, x0 - 1, y1);
    image = load(frame_right);
    // The mirror of the left side: with x1 at 260, e at 0 and a width of 8 it spans 261 to 269.
    mem_u32(rdram, window + mem::menu_window::right) =
        add_piece(rdram, ctx, window, image, x1 + e + 1, y0, x1 + e + width(image) + 1, y1);
    image = load(frame_top_left);
    // The window's own position becomes the outer corner of the frame, not that of the rectangle.
    // It is set here because `image` now holds the top-left picture, whose size gives that corner.
    // func_800466B8 later measures its moves from this point.
    mem_s16(rdram, window + mem::widget::x) = static_cast<int16_t>(x0 - width(image) - 1);
    mem_s16(rdram, window + mem::widget::y) = static_cast<int16_t>(y0 - height(image));
    mem_u32(rdram, window + mem::menu_window::top_left) =
        add_piece(rdram, ctx, window, image, x0 - width(image) - 1, y0 - height(image), x0 - 1, y0);
    image = load(frame_top_right);
    mem_u32(rdram, window + mem::menu_window::top_right) =
        add_piece(rdram, ctx, window, image, x1 + e + 1, y0 - height(image), x1 + e + width(image) + 1, y0);
    image = load(frame_bottom_right);
    mem_u32(rdram, window + mem::menu_window::bottom_right) =
        add_piece(rdram, ctx, window, image, x1 + e + 1, y1, x1 + e + width(image) + 1, y1 + height(image));
    image = load(frame_bottom_left);
    mem_u32(rdram, window + mem::menu_window::bottom_left) =
        add_piece(rdram, ctx, window, image, x0 - width(image) - 1, y1, x0 - 1, y1 + height(image));
    // This has to follow the adding of the pieces so that the tree contains them. Both
    // constructors add their list, and the title if there is one, after this function, and give
    // those their own colours.
    call_game(rdram, ctx, WidgetSetRgbTree, {window, 0, 0, 0, 255});
    // The border pieces reach outside the window's own clip: they clip to the whole screen.
    for (uint32_t f : {mem::menu_window::left, mem::menu_window::top, mem::menu_window::right, mem::menu_window::bottom, mem::menu_window::top_left, mem::menu_window::top_right, mem::menu_window::bottom_right,
                       mem::menu_window::bottom_left})
        call_game(rdram, ctx, SetBoxCoords, {mem_u32(rdram, window + f), 0, 0, 320, 240});
}

// The constructor for a window whose frame, title and list rectangles the caller lays out
// separately. The set-up comes first because the frame, title and list are all added to the group
// it makes. The window's address is returned.
GAME_FUNC(func_8004568C) {
    const uint32_t window = abi::a0(ctx), capacity = abi::a1(ctx) & 0xFFFFu, title = abi::a2(ctx);
    const uint32_t frame = abi::a3(ctx), title_rect = abi::arg(rdram, ctx, 4), list_rect = abi::arg(rdram, ctx, 5);
    const uint32_t title_rgba = abi::arg(rdram, ctx, 6), list_rgba = abi::arg(rdram, ctx, 7);
    const uint32_t word = abi::arg(rdram, ctx, 8);
    begin_window(rdram, ctx, window);
    abi::call(MenuWindowFrame, rdram, ctx, window, frame, 0);
    mem_u32(rdram, window + mem::menu_window::title) = call_game(
        rdram, ctx, WidgetAddTextLabelClippedColour,
        {window, title, rect_word(rdram, title_rect, 0), rect_word(rdram, title_rect, 1), rect_word(rdram, title_rect, 2),
         rect_word(rdram, title_rect, 3), rgba_byte(rdram, title_rgba, 0), rgba_byte(rdram, title_rgba, 1),
         rgba_byte(rdram, title_rgba, 2), rgba_byte(rdram, title_rgba, 3)});
    // The list's top-left corner is passed twice, followed by the right and bottom edges;
    // func_800459A4 fills the same arguments the same way.
    const uint32_t x0 = rect_word(rdram, list_rect, 0), y0 = rect_word(rdram, list_rect, 1);
    mem_u32(rdram, window + mem::menu_window::list) = call_game(
        rdram, ctx, WidgetAddImageList,
        {window, capacity, x0, y0, x0, y0, rect_word(rdram, list_rect, 2), rect_word(rdram, list_rect, 3),
         rgba_byte(rdram, list_rgba, 0), rgba_byte(rdram, list_rgba, 1), rgba_byte(rdram, list_rgba, 2),
         rgba_byte(rdram, list_rgba, 3), 0});
    mem_u32(rdram, window + mem::menu_window::word_ac) = word;
    abi::ret(ctx, window);
}

// A window of the whole screen's height, centred on x 160 around a list of the width given.
GAME_FUNC(func_800459A4) {
    const uint32_t window = abi::a0(ctx), capacity = abi::a1(ctx) & 0xFFFFu, width = abi::a2(ctx) & 0xFFFFu;
    const uint32_t rgba = abi::a3(ctx), word = abi::arg(rdram, ctx, 4), margin = abi::arg(rdram, ctx, 5) & 0xFFFFu;
    begin_window(rdram, ctx, window);
    // Halving drops the odd pixel, so widths 200 and 201 both give x 60 to 260.
    const uint32_t half = width >> 1, x0 = 160 - half, x1 = 160 + half;
    StackFrame rect(ctx, 8);
    // The margin widens the frame but not the list: a width of 200 with a margin of 10 makes a
    // frame from 50 to 270. The top and bottom strips fall at or beyond rows 0 and 240.
    mem_u16(rdram, rect.base() + mem::edge_rect::left) = static_cast<uint16_t>(x0 - margin);
    mem_u16(rdram, rect.base() + mem::edge_rect::top) = 0;
    mem_u16(rdram, rect.base() + mem::edge_rect::right) = static_cast<uint16_t>(x1 + margin);
    mem_u16(rdram, rect.base() + mem::edge_rect::bottom) = 240;
    abi::call(MenuWindowFrame, rdram, ctx, window, rect.base(), 0);
    // No title label is built here, and the zero records that.
    mem_u32(rdram, window + mem::menu_window::title) = 0;
    // The list reaches one pixel past the computed width on each side, 59 to 261 for a width of
    // 200. The masks keep the sums within 16 bits when a very wide window takes x0 below zero.
    mem_u32(rdram, window + mem::menu_window::list) =
        call_game(rdram, ctx, WidgetAddImageList,
                  {window, capacity, (x0 - 1) & 0xFFFFu, 0, (x0 - 1) & 0xFFFFu, 0, (x1 + 1) & 0xFFFFu, 240,
                   rgba_byte(rdram, rgba, 0), rgba_byte(rdram, rgba, 1), rgba_byte(rdram, rgba, 2),
                   rgba_byte(rdram, rgba, 3), 0});
    mem_u32(rdram, window + mem::menu_window::word_ac) = word;
    mem_u16(rdram, window + mem::menu_window::margin) = static_cast<uint16_t>(margin);
    mem_u16(rdram, window + mem::menu_window::field_a8) = 0;
    abi::ret(ctx, window);
}

// Passes the entry on to the inner list and returns ListAppend's answer. The window must have been
// through one of the constructors, as the list pointer isn't tested.
GAME_FUNC(ScreenListAdd) {
    abi::ret(ctx, abi::call(ListAppend, rdram, ctx, mem_u32(rdram, abi::a0(ctx) + mem::menu_window::list), abi::a1(ctx)));
}

// An index past the end highlights the last entry (0xFFFF on an empty list).
GAME_FUNC(SetListSelection) {
    const uint32_t data = data_of(rdram, mem_u32(rdram, abi::a0(ctx) + mem::menu_window::list));
    if (data == 0) return;
    // The index is cut to 16 bits and compared unsigned, so -1 also selects the last entry: with
    // five entries 0xFFFF becomes 4.
    uint16_t i = static_cast<uint16_t>(abi::a1(ctx));
    const uint16_t count = mem_u16(rdram, data + mem::list_data::count);
    if (i >= count) i = static_cast<uint16_t>(count - 1);
    mem_u16(rdram, data + mem::list_data::highlight) = i;
}

// Calls slot 12 of the inner list and answers 0, whatever the list returned.
GAME_FUNC(func_80045ED8) {
    const uint32_t list = mem_u32(rdram, abi::a0(ctx) + mem::menu_window::list);
    call_virtual(rdram, ctx, list, 12);
    abi::ret(ctx, 0);
}

// Moves the window to an absolute place by working out the distance for WidgetMoveBy, then updates
// it and returns the update's answer.
GAME_FUNC(func_800466B8) {
    const uint32_t w = abi::a0(ctx);
    // The position is read unsigned, yet the low 16 bits of the distance stay right: from -9 (read
    // as 65527) to 20 they are 29.
    const uint32_t dx = abi::a1(ctx) - mem_u16(rdram, w + mem::widget::x), dy = abi::a2(ctx) - mem_u16(rdram, w + mem::widget::y);
    abi::call(WidgetMoveBy, rdram, ctx, w, dx, dy);
    abi::ret(ctx, call_virtual(rdram, ctx, w, slot_update));
}

// Recolours the centre piece alone; the eight border pieces keep the colour MenuWindowFrame gave
// them.
GAME_FUNC(func_80046720) {
    const uint32_t rgba = abi::a1(ctx);
    set_entry_colour(rdram, ctx, mem_u32(rdram, abi::a0(ctx) + mem::menu_window::centre), rgba);
}

// Makes a list's highlight pulse between the colours at a and b with the period v. A widget of
// another kind is left untouched, because the data written here belongs to lists.
GAME_FUNC(func_80045530) {
    const uint32_t list = abi::a0(ctx), a = abi::a1(ctx), b = abi::a2(ctx), v = abi::a3(ctx) & 0xFFu;
    if (kind_of(rdram, ctx, list) != kind_list) return;
    const uint32_t data = data_of(rdram, list);
    mem_u8(rdram, data + mem::list_data::pulse_step) = 1;
    for (uint32_t i = 0; i < 4; i++) {
        // The two colours are interleaved channel by channel: a's third channel goes to byte 4 and
        // b's to byte 5. The current highlight colour starts as a, which agrees with the counter
        // being reset to 0 below.
        mem_u8(rdram, data + mem::list_data::pulse_colours + 2 * i) = mem_u8(rdram, a + i);
        mem_u8(rdram, data + mem::list_data::pulse_colours + 2 * i + 1) = mem_u8(rdram, b + i);
        mem_u8(rdram, data + mem::list_data::highlight_colour + i) = mem_u8(rdram, a + i);
    }
    mem_u8(rdram, data + mem::list_data::pulse_period) = static_cast<uint8_t>(v);
    mem_u8(rdram, data + mem::list_data::pulse_counter) = 0;
}

// Does nothing for a null widget or an empty image field.
GAME_FUNC(ReleaseImageAt6C) {
    const uint32_t w = abi::a0(ctx);
    if (w == 0 || mem_u32(rdram, w + mem::widget::image) == 0) return;
    // The queue is given the address of the image field, not the pointer stored in it.
    call_game(rdram, ctx, QueueFree, {mem::far_cells_free_queue, w + mem::widget::image, 4, 0});
}

}  // namespace game
