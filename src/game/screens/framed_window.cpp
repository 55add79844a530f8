// The framed menu window's titled and untitled constructors, its destructor, render and
// button methods, the default close handler, the vertical layout once the contents are known
// (CentreScreenWidgets), the widening around the centre, and three loose widget makers: an
// item's picture, a picture over a rectangle and a coloured box.
#include "memory/prelude.h"
#include "combat/combat.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "queues/queues.h"
#include "screens/screens.h"
#include "video/video.h"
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

constexpr uint32_t kImageWidgetSize = 124, kListSize = 124;
constexpr uint32_t kDrawFlags = 6;
// The layout is worked out for a screen 240 high with its centre at (160, 120), whatever size the
// render method reads back.
constexpr uint32_t kScreenHeight = 240, kMiddle = 120, kCentreX = 160;

// Keeps the low 16 bits, so a negative coordinate travels as a halfword: -5 becomes 0xFFFB and
// reads as -5 again once stored in a signed field.
uint32_t u16w(int32_t v) { return static_cast<uint32_t>(v) & 0xFFFFu; }

// The part both constructors share: the group base with the class's table, the close handler
// installed (the one it replaces kept), the frame around {x0 - margin, 0, x1 + margin, 240}.
void begin(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t x0, uint32_t x1, uint32_t margin) {
    abi::call(WidgetGroupInit, rdram, ctx, window);
    mem_u32(rdram, window + mem::widget::vtable) = mem::menu_window_vtable;
    // The old handler has to be saved before the next line overwrites it; func_80045C5C puts it
    // back.
    mem_u32(rdram, mem::saved_close_handler) = mem_u32(rdram, mem::close_handler);
    mem_u32(rdram, mem::close_handler) = fn::func_80045640;
    StackFrame rect(ctx, 8);
    // Four halfwords on the game's stack. With x0 60, x1 260 and margin 8 the frame runs from 52
    // to 268; its height of 0 to 240 is provisional until CentreScreenWidgets moves the pieces.
    mem_u16(rdram, rect.base() + mem::edge_rect::left) = static_cast<uint16_t>(x0 - margin);
    mem_u16(rdram, rect.base() + mem::edge_rect::top) = 0;
    mem_u16(rdram, rect.base() + mem::edge_rect::right) = static_cast<uint16_t>(x1 + margin);
    mem_u16(rdram, rect.base() + mem::edge_rect::bottom) = kScreenHeight;
    abi::call(MenuWindowFrame, rdram, ctx, window, rect.base(), 0);
}

// x0 and x1 of a window of width w centred on x 160 (an odd width counts one less).
void span(uint32_t w, uint32_t& x0, uint32_t& x1) {
    // Width 201 gives half 100, so x0 is 60 and x1 is 260. A width over 320 puts x0 left of the
    // screen: 400 gives -40, held as 0xFFD8.
    const uint32_t half = (w & 0xFFFEu) / 2;
    x0 = u16w(static_cast<int32_t>(kCentreX - half));
    x1 = kCentreX + half;
}

int16_t height_of(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    return static_cast<int16_t>(call_virtual(rdram, ctx, w, slot_get_height));
}

void place(uint8_t* rdram, uint32_t w, uint32_t y, uint32_t h) {
    mem_s16(rdram, w + mem::widget::y) = static_cast<int16_t>(y);
    // A height of ~0u means leave the piece's own height alone; the corners and the top and bottom
    // strips are placed that way.
    if (h != ~0u) mem_u16(rdram, w + mem::widget::height) = static_cast<uint16_t>(h);
}

}  // namespace

// Builds the titled window. The shared part comes first, since the title and list are added to the
// group that begin sets up. Both get the full height of 240 here, and CentreScreenWidgets gives
// them their real place once the contents are known.
GAME_FUNC(ItemWindowLayout) {
    const uint32_t window = abi::a0(ctx), capacity = abi::a1(ctx) & 0xFFFFu, title = abi::a2(ctx);
    const uint32_t w = abi::a3(ctx) & 0xFFFFu;
    const uint32_t title_rgba = abi::arg(rdram, ctx, 4), list_rgba = abi::arg(rdram, ctx, 5);
    const uint32_t b_closes = abi::arg(rdram, ctx, 6), gap = abi::arg(rdram, ctx, 7) & 0xFFFFu;
    const uint32_t margin = abi::arg(rdram, ctx, 8) & 0xFFFFu;
    uint32_t x0, x1;
    span(w, x0, x1);
    begin(rdram, ctx, window, x0, x1, margin);
    // The two colour arguments are addresses of four bytes each, read one component at a time.
    auto rgba = [&](uint32_t p, uint32_t i) { return static_cast<uint32_t>(mem_u8(rdram, p + i)); };
    mem_u32(rdram, window + mem::menu_window::title) =
        call_game(rdram, ctx, WidgetAddTextLabelClippedColour,
                  {window, title, x0, 0, x1, kScreenHeight, rgba(title_rgba, 0), rgba(title_rgba, 1),
                   rgba(title_rgba, 2), rgba(title_rgba, 3)});
    // The list reaches one pixel past the title on each side: for a width of 200 the title spans
    // 60 to 260 and the list 59 to 261.
    mem_u32(rdram, window + mem::menu_window::list) =
        call_game(rdram, ctx, WidgetAddImageList,
                  {window, capacity, u16w(static_cast<int32_t>(x0) - 1), 0, u16w(static_cast<int32_t>(x0) - 1), 0,
                   u16w(static_cast<int32_t>(x1) + 1), kScreenHeight, rgba(list_rgba, 0), rgba(list_rgba, 1),
                   rgba(list_rgba, 2), rgba(list_rgba, 3), 0});
    // Gap and margin are kept for CentreScreenWidgets, and word_ac for func_80045E8C, which
    // refuses to close while it is 0.
    mem_u16(rdram, window + mem::menu_window::field_a8) = static_cast<uint16_t>(gap);
    mem_u16(rdram, window + mem::menu_window::margin) = static_cast<uint16_t>(margin);
    mem_u32(rdram, window + mem::menu_window::word_ac) = b_closes;
    abi::ret(ctx, window);
}

// Builds the window without a title. The list is made by hand instead of through
// WidgetAddImageList, and the 0 stored as title tells CentreScreenWidgets to leave the title out.
GAME_FUNC(func_80045AF4) {
    const uint32_t window = abi::a0(ctx), capacity = abi::a1(ctx) & 0xFFu, w = abi::a2(ctx) & 0xFFFFu;
    const uint32_t h = abi::a3(ctx) & 0xFFFFu;
    const uint32_t b_closes = abi::arg(rdram, ctx, 4), margin = abi::arg(rdram, ctx, 5) & 0xFFFFu;
    uint32_t x0, x1;
    span(w, x0, x1);
    begin(rdram, ctx, window, x0, x1, margin);
    mem_u32(rdram, window + mem::menu_window::title) = 0;
    const uint32_t list = abi::call(operator_new, rdram, ctx, kListSize);
    abi::call(SmoothListInit, rdram, ctx, list, capacity);
    mem_u16(rdram, list + mem::widget::height) = static_cast<uint16_t>(h);
    mem_u16(rdram, list + mem::widget::width) = static_cast<uint16_t>(w);
    mem_s16(rdram, list + mem::widget::x) = static_cast<int16_t>(x0 - 1);
    mem_s16(rdram, list + mem::widget::y) = 0;
    mem_s16(rdram, list + mem::widget::clip_left) = static_cast<int16_t>(x0 - 1);
    mem_s16(rdram, list + mem::widget::clip_top) = 0;
    mem_s16(rdram, list + mem::widget::clip_right) = static_cast<int16_t>(x1 + 1);
    // CentreScreenWidgets reads this as the tallest the list may be: with h 100, a list 150 high
    // is laid out as 100.
    mem_s16(rdram, list + mem::widget::clip_bottom) = static_cast<int16_t>(h);
    abi::call(WidgetAddChild, rdram, ctx, window, list);
    mem_u32(rdram, window + mem::menu_window::list) = list;
    mem_u32(rdram, window + mem::menu_window::word_ac) = b_closes;
    mem_u16(rdram, window + mem::menu_window::margin) = static_cast<uint16_t>(margin);
    // Without a title the gap must be 0, because CentreScreenWidgets adds it to the height in
    // either case.
    mem_u16(rdram, window + mem::menu_window::field_a8) = 0;
    abi::ret(ctx, window);
}

// Undoes the constructor and then acts on the way the window was left: byte_5c is 255 after
// func_80045E7C and 0 after func_80045E8C.
GAME_FUNC(func_80045C5C) {
    const uint32_t window = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, window + mem::widget::vtable) = mem::menu_window_vtable;
    mem_u32(rdram, mem::close_handler) = mem_u32(rdram, mem::saved_close_handler);
    mem_u32(rdram, mem::saved_close_handler) = 0;
    // The nine frame pieces' images are queued while the pieces still exist, since each address
    // passed points into the piece itself.
    for (uint32_t f : {mem::menu_window::left, mem::menu_window::top, mem::menu_window::right, mem::menu_window::bottom, mem::menu_window::top_left, mem::menu_window::top_right, mem::menu_window::bottom_right,
                       mem::menu_window::bottom_left, mem::menu_window::centre})
        call_game(rdram, ctx, QueueFree, {mem::far_cells_free_queue, mem_u32(rdram, window + f) + mem::widget::image, 4, 0});
    // The entry chosen with A acts as the window goes away.
    if (mem_u8(rdram, window + mem::widget::byte_5c) == 255) {
        // The list is a child of the window, so the chosen entry is fetched and called before the
        // group is destroyed. With no entry the answer is 0 and nothing is called.
        const uint32_t entry = abi::call(WidgetGetSelectedEntry, rdram, ctx, mem_u32(rdram, window + mem::menu_window::list));
        if (entry != 0) call_virtual(rdram, ctx, entry, 15);
    }
    abi::call(WidgetGroupDestroy, rdram, ctx, window, flags);
}

GAME_FUNC(func_80045DD4) {
    const uint32_t window = abi::a0(ctx), gfx = abi::a1(ctx);
    const uint32_t x = abi::a2(ctx), y = abi::a3(ctx);
    const uint32_t s0 = abi::arg(rdram, ctx, 4), s1 = abi::arg(rdram, ctx, 5);
    const uint32_t width = abi::call(GetScreenWidth, rdram, ctx), height = abi::call(GetScreenHeight, rdram, ctx);
    // Children draw into the list that BeginImageDrawing returns, not into the gfx argument. The
    // coordinates are sign-extended from 16 bits, so 0xFFFB is passed on as -5.
    const uint32_t list = abi::call(BeginImageDrawing, rdram, ctx, gfx, kDrawFlags, width, height);
    abi::ret(ctx, call_game(rdram, ctx, WidgetRenderChildren,
                            {window, list, s16_word(static_cast<int16_t>(x)), s16_word(static_cast<int16_t>(y)),
                             s16_word(static_cast<int16_t>(s0)), s16_word(static_cast<int16_t>(s1))}));
}

// Marks the window as left by choice and returns its address. Nothing is closed here; the chosen
// entry acts later, in func_80045C5C.
GAME_FUNC(func_80045E7C) {
    const uint32_t window = abi::a0(ctx);
    mem_u8(rdram, window + mem::widget::byte_5c) = 255;
    abi::ret(ctx, window);
}

GAME_FUNC(func_80045E8C) {
    const uint32_t window = abi::a0(ctx);
    if (mem_u32(rdram, window + mem::menu_window::word_ac) == 0) return abi::ret(ctx, 0);
    // A mark other than 255 keeps the destructor from running the chosen entry.
    mem_u8(rdram, window + mem::widget::byte_5c) = 0;
    abi::ret(ctx, window);
}

GAME_FUNC(func_80045EA8) {
    call_virtual(rdram, ctx, mem_u32(rdram, abi::a0(ctx) + mem::menu_window::list), 11);
    abi::ret(ctx, 0);
}

// Installed by begin as the close handler. The window leaves the window list before its destructor
// runs, so the list does not keep a pointer to a destroyed window.
GAME_FUNC(func_80045640) {
    const uint32_t window = abi::a0(ctx);
    if (window == 0) return;
    abi::call(WidgetListRemove, rdram, ctx, mem_u32(rdram, mem::window_list), window);
    call_virtual(rdram, ctx, window, slot_destructor, 3);
}

GAME_FUNC(CentreScreenWidgets) {
    const uint32_t window = abi::a0(ctx);
    const uint32_t title = mem_u32(rdram, window + mem::menu_window::title), main = mem_u32(rdram, window + mem::menu_window::list);
    // Heights are measured after this update, so they match the present contents.
    if (title != 0) call_virtual(rdram, ctx, title, slot_update);
    call_virtual(rdram, ctx, main, slot_update);
    const uint32_t th = title != 0 ? u16w(height_of(rdram, ctx, title)) : 0;
    int32_t h = height_of(rdram, ctx, main);
    // A list taller than its clip does not push the frame off the layout.
    if (h > mem_s16(rdram, main + mem::widget::clip_bottom)) h = mem_s16(rdram, main + mem::widget::clip_bottom);
    const uint32_t gap = mem_u16(rdram, window + mem::menu_window::field_a8), margin = mem_u16(rdram, window + mem::menu_window::margin);
    // Worked through with title 16, list 80, gap 8 and margin 8: half of 104 is 52, d is 60, e is
    // 60 and top is 52. The contents begin at e, and the frame's centre piece begins a margin
    // above them, at top.
    const uint32_t d = (((static_cast<uint32_t>(h) + gap + th) >> 1) + margin) & 0x7FFFu;
    const uint32_t e = u16w(static_cast<int32_t>(kMiddle - d));
    const uint32_t top = u16w(static_cast<int32_t>(e - margin));
    uint32_t main_top = e;
    // The title fills 60 to 76 in the example, and the list starts a gap lower, at 84. Without a
    // title the list starts at e.
    if (title != 0) {
        mem_s16(rdram, title + mem::widget::clip_bottom) = static_cast<int16_t>(th + e);
        mem_s16(rdram, title + mem::widget::y) = static_cast<int16_t>(e);
        mem_s16(rdram, title + mem::widget::clip_top) = static_cast<int16_t>(e);
        main_top = u16w(mem_s16(rdram, title + mem::widget::clip_bottom) + static_cast<int32_t>(gap));
    }
    mem_s16(rdram, main + mem::widget::y) = static_cast<int16_t>(main_top);
    mem_s16(rdram, main + mem::widget::clip_top) = static_cast<int16_t>(main_top);
    const int32_t main_bottom = static_cast<int16_t>(main_top + static_cast<uint32_t>(h));
    // In the example 84 + 80 = 164. From here on the field holds a screen position, no longer the
    // height limit read at the start.
    mem_s16(rdram, main + mem::widget::clip_bottom) = static_cast<int16_t>(main_bottom);
    const uint32_t bottom = u16w(main_bottom + static_cast<int32_t>(margin));
    // The margin is added below as well: bottom is 172, so the middle pieces are 172 - 52 = 120
    // high.
    const uint32_t m = u16w(static_cast<int32_t>(bottom - top));
    auto piece = [&](uint32_t f) { return mem_u32(rdram, window + f); };
    // The centre and sides stretch over the whole height, while the pieces placed after them keep
    // their own: a top piece 8 high starts at 44 to end at 52, and the bottom ones start at 172.
    for (uint32_t f : {mem::menu_window::centre, mem::menu_window::left, mem::menu_window::right}) place(rdram, piece(f), top, m);
    for (uint32_t f : {mem::menu_window::top, mem::menu_window::top_left, mem::menu_window::top_right})
        place(rdram, piece(f), u16w(static_cast<int32_t>(top) - height_of(rdram, ctx, piece(f))), ~0u);
    for (uint32_t f : {mem::menu_window::bottom, mem::menu_window::bottom_left, mem::menu_window::bottom_right}) place(rdram, piece(f), bottom, ~0u);
    call_virtual(rdram, ctx, window, slot_update);
}

// Widens one widget around its centre; a negative d narrows it. With d 20 the width grows by 20,
// while x and clip_left move 10 left and clip_right 10 right.
GAME_FUNC(func_80046308) {
    const uint32_t w = abi::a0(ctx);
    const int16_t d = static_cast<int16_t>(abi::a1(ctx));
    mem_u16(rdram, w + mem::widget::width) =
        static_cast<uint16_t>(call_virtual(rdram, ctx, w, slot_get_width) + static_cast<uint32_t>(int32_t{d}));
    // The shift rounds down: d 5 gives 2, so the width grows by 5 but the clip by 4, and d -5
    // gives -3.
    const int16_t half = static_cast<int16_t>(d >> 1);
    mem_s16(rdram, w + mem::widget::clip_left) = static_cast<int16_t>(mem_s16(rdram, w + mem::widget::clip_left) - half);
    mem_s16(rdram, w + mem::widget::x) = static_cast<int16_t>(mem_s16(rdram, w + mem::widget::x) - half);
    mem_s16(rdram, w + mem::widget::clip_right) = static_cast<int16_t>(mem_s16(rdram, w + mem::widget::clip_right) + half);
}

GAME_FUNC(func_80046384) {
    const uint32_t window = abi::a0(ctx);
    const int16_t d = static_cast<int16_t>(abi::a1(ctx));
    const uint32_t dw = s16_word(d);
    // These pieces span the window, so they are widened; the six side and corner pieces below keep
    // their width and move outward by half of d to stay on the new edges.
    for (uint32_t f : {mem::menu_window::list, mem::menu_window::top, mem::menu_window::bottom, mem::menu_window::centre})
        abi::call(func_80046308, rdram, ctx, mem_u32(rdram, window + f), dw);
    const int16_t half = static_cast<int16_t>(d >> 1);
    for (uint32_t f : {mem::menu_window::left, mem::menu_window::top_left, mem::menu_window::bottom_left})
        abi::call(WidgetMoveBy, rdram, ctx, mem_u32(rdram, window + f), s16_word(static_cast<int16_t>(-half)), 0);
    for (uint32_t f : {mem::menu_window::right, mem::menu_window::top_right, mem::menu_window::bottom_right})
        abi::call(WidgetMoveBy, rdram, ctx, mem_u32(rdram, window + f), s16_word(half), 0);
}

// Kinds 0 (an item) and 1 (an entity of the database) have pictures; any other kind makes a
// widget without one rather than loading an unset picture id.
GAME_FUNC(func_800452A0) {
    const uint32_t parent = abi::a0(ctx), item = abi::a1(ctx) & 0xFFFFu, w = abi::a2(ctx) & 0xFFFFu;
    const uint32_t h = abi::a3(ctx) & 0xFFFFu, kind = abi::arg(rdram, ctx, 4) & 0xFFu;
    uint32_t image = 0;
    // Item 0 skips the loading too, and a widget with image 0 is still made.
    if (item != 0 && kind <= 1) {
        uint32_t picture;
        if (kind == 0) {
            // GetItemImage hands back its picture through memory, so it needs a word on the game's
            // stack, cleared first to give a defined id if nothing is written.
            StackFrame result(ctx, 8);
            mem_u32(rdram, result.base()) = 0;
            abi::call(GetItemImage, rdram, ctx, item, result.base());
            picture = mem_u32(rdram, result.base());
        } else {
            picture = abi::call(GetIdImage, rdram, ctx, mem_u32(rdram, mem::entity_table), item);
        }
        image = abi::call(LoadBundleImage, rdram, ctx, picture & 0xFFFFu);
    }
    const uint32_t widget = abi::call(operator_new, rdram, ctx, kImageWidgetSize);
    abi::call(ImageWidgetInit, rdram, ctx, widget, image);
    // The id is stored even when there is no picture, so the widget still tells which item it
    // stands for.
    mem_u16(rdram, widget + mem::widget::half_5e) = static_cast<uint16_t>(item);
    mem_u16(rdram, widget + mem::widget::width) = static_cast<uint16_t>(w);
    mem_u16(rdram, widget + mem::widget::height) = static_cast<uint16_t>(h);
    if (parent != 0) call_virtual(rdram, ctx, parent, slot_add_child, widget);
    abi::ret(ctx, widget);
}

GAME_FUNC(func_80045394) {
    const uint32_t parent = abi::a0(ctx), picture = abi::a1(ctx) & 0xFFFFu;
    const uint32_t x0 = abi::a2(ctx) & 0xFFFFu, y0 = abi::a3(ctx) & 0xFFFFu;
    const uint32_t x1 = abi::arg(rdram, ctx, 4) & 0xFFFFu, y1 = abi::arg(rdram, ctx, 5) & 0xFFFFu;
    const uint32_t image = picture != 0 ? abi::call(LoadBundleImage, rdram, ctx, picture) : 0;
    const uint32_t widget = abi::call(operator_new, rdram, ctx, kImageWidgetSize);
    // A failed allocation gives 0, and the fields and the parent are then left alone.
    const uint32_t made = widget != 0 ? abi::call(ImageWidgetInit, rdram, ctx, widget, image) : 0;
    if (made != 0) {
        mem_s16(rdram, made + mem::widget::x) = static_cast<int16_t>(x0);
        mem_s16(rdram, made + mem::widget::y) = static_cast<int16_t>(y0);
        // Both corners count as inside: x0 10 and x1 25 make a width of 16.
        mem_u16(rdram, made + mem::widget::width) = static_cast<uint16_t>(x1 - x0 + 1);
        mem_u16(rdram, made + mem::widget::height) = static_cast<uint16_t>(y1 - y0 + 1);
        if (parent != 0) call_virtual(rdram, ctx, parent, slot_add_child, made);
    }
    abi::ret(ctx, made);
}

GAME_FUNC(func_80045484) {
    const uint32_t parent = abi::a0(ctx), x0 = abi::a1(ctx) & 0xFFFFu, y0 = abi::a2(ctx) & 0xFFFFu;
    const uint32_t x1 = abi::a3(ctx) & 0xFFFFu, y1 = abi::arg(rdram, ctx, 4) & 0xFFFFu;
    uint32_t c[4];
    for (int i = 0; i < 4; i++) c[i] = abi::arg(rdram, ctx, 5 + i) & 0xFFu;
    // Here x1 and y1 are not counted in, unlike in func_80045394: x0 10 and x1 25 make a width of
    // 15.
    const uint32_t box = call_game(rdram, ctx, WidgetAddRect,
                                   {parent, x0, y0, u16w(static_cast<int32_t>(x1 - x0)),
                                    u16w(static_cast<int32_t>(y1 - y0)), c[0], c[1], c[2], c[3]});
    mem_s16(rdram, box + mem::widget::clip_left) = static_cast<int16_t>(x0);
    mem_s16(rdram, box + mem::widget::clip_top) = static_cast<int16_t>(y0);
    mem_s16(rdram, box + mem::widget::clip_right) = static_cast<int16_t>(x1);
    mem_s16(rdram, box + mem::widget::clip_bottom) = static_cast<int16_t>(y1);
    abi::ret(ctx, box);
}

}  // namespace game
