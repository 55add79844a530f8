// The two panels the save and load screens show as pages: the save information panel (the
// save's picture, its text line, the play time, the party's portraits and a marker picture)
// and the message panel (one text centred in its rectangle, a marker picture above it).
#include <algorithm>

#include "combat/combat.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "libs/printf/printf.h"
#include "pak_screens/local.h"
#include "queues/queues.h"
#include "screens/screens.h"
#include "util/util.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace pak_screens;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Edges are widened to 32 bits, so offsets are added and halved as plain signed integers; s16w
// narrows the results again for the game's calls.
struct Clip {
    int32_t left, top, right, bottom;
};
Clip clip_of(uint8_t* rdram, uint32_t w) {
    return {mem_s16(rdram, w + mem::widget::clip_left), mem_s16(rdram, w + mem::widget::clip_top), mem_s16(rdram, w + mem::widget::clip_right),
            mem_s16(rdram, w + mem::widget::clip_bottom)};
}
// Keeps the low 16 bits, so a negative coordinate survives as a halfword: -5 becomes 0xFFFB, which
// reads back as -5 when sign-extended.
uint32_t s16w(int32_t v) { return static_cast<uint32_t>(v) & 0xFFFFu; }

void box(uint8_t* rdram, recomp_context* ctx, uint32_t w, int32_t l, int32_t t, int32_t r, int32_t b) {
    call_game(rdram, ctx, SetBoxCoords, {w, s16w(l), s16w(t), s16w(r), s16w(b)});
}

// rgba is the address of four colour bytes in game memory, not a packed colour value.
void colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t rgba) {
    widgets::set_colour(rdram, ctx, w, mem_u8(rdram, rgba + mem::rgba::red), mem_u8(rdram, rgba + mem::rgba::green),
                        mem_u8(rdram, rgba + mem::rgba::blue), mem_u8(rdram, rgba + mem::rgba::alpha));
}

// Takes a child off the panel and deletes it.
void drop(uint8_t* rdram, recomp_context* ctx, uint32_t panel, uint32_t w) {
    // The child leaves the panel's list while it still exists; destroying it first would leave the
    // panel pointing at a dead widget. The caller must pass a real widget and clear its own field
    // afterwards, since drop knows only the widget.
    widgets::call_virtual(rdram, ctx, panel, widgets::slot_remove_child, w);
    widgets::call_virtual(rdram, ctx, w, widgets::slot_destructor, 3);
}

// The rectangle and colour copied in, the clip and position from the rectangle.
void init_group(uint8_t* rdram, recomp_context* ctx, uint32_t panel, uint32_t rect, uint32_t rect_at, uint32_t rgba,
                uint32_t colour_at) {
    // One loop serves both copies: four halfword edges (8 bytes) and four colour bytes. The panel
    // then no longer depends on the caller's rectangle and colour.
    for (uint32_t k = 0; k < 4; k++) {
        mem_u16(rdram, panel + rect_at + 2 * k) = mem_u16(rdram, rect + 2 * k);
        mem_u8(rdram, panel + colour_at + k) = mem_u8(rdram, rgba + k);
    }
    const int32_t l = static_cast<int16_t>(mem_u16(rdram, rect + mem::edge_rect::left)), t = static_cast<int16_t>(mem_u16(rdram, rect + mem::edge_rect::top));
    box(rdram, ctx, panel, l, t, static_cast<int16_t>(mem_u16(rdram, rect + mem::edge_rect::right)),
        static_cast<int16_t>(mem_u16(rdram, rect + mem::edge_rect::bottom)));
    // The position starts at the clip's top left corner, and the contents built later are laid out
    // from that same corner through clip_of.
    abi::call(WidgetSetPosition, rdram, ctx, panel, s16w(l), s16w(t));
}

// The marker picture by the owner's two flags: none, or one of three pictures.
uint32_t marker_picture(uint8_t* rdram, uint32_t panel) {
    const bool a = mem_u32(rdram, panel + mem::pak_panel::marker_a) != 0, b = mem_u32(rdram, panel + mem::pak_panel::marker_b) != 0;
    // Both flags must be tested first, or marker_a's test would catch this case. With neither flag
    // set the result is 0, which the callers take as no marker.
    if (a && b) return marker_both;
    if (a) return marker_a;
    if (b) return marker_b;
    return 0;
}

}  // namespace

// Save information panel.

GAME_FUNC(func_800812A0) {
    // Constructor. It only stores the record's address; nothing is read from the save until the
    // panel is shown, so the record must stay valid until then.
    const uint32_t panel = abi::a0(ctx), record = abi::a1(ctx), rect = abi::a2(ctx), rgba = abi::a3(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, panel);
    mem_u32(rdram, panel + mem::widget::vtable) = mem::info_panel_vtable;
    mem_u32(rdram, panel + mem::pak_panel::marker_a) = 0;
    mem_u32(rdram, panel + mem::pak_panel::marker_b) = 0;
    mem_u32(rdram, panel + mem::info_panel::record) = record;
    // Clears every word from picture to the fourth portrait by address, so it depends on the field
    // layout. A field outside that range needs its own store, as marker has below.
    for (uint32_t f = mem::info_panel::picture; f <= mem::info_panel::portraits + 12; f += 4) mem_u32(rdram, panel + f) = 0;
    mem_u32(rdram, panel + mem::info_panel::marker) = 0;
    init_group(rdram, ctx, panel, rect, mem::info_panel::rect, rgba, mem::info_panel::colour);
    abi::ret(ctx, panel);
}

// Destructor. The class's own table is put back first, so the virtual calls made on the panel
// during the release use it. The release precedes the group's destructor because it still has to
// remove children from a working group.
GAME_FUNC(func_800813A0) {
    const uint32_t panel = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, panel + mem::widget::vtable) = mem::info_panel_vtable;
    abi::call(func_80081950, rdram, ctx, panel);
    abi::call(WidgetGroupDestroy, rdram, ctx, panel, flags);
}

// Draws the group with the picture's image pointer lent for the length of the call. Before the
// contents are built, picture is 0 and must not be written through, hence the two tests of built.
GAME_FUNC(func_800813E8) {
    const uint32_t panel = abi::a0(ctx), gfx = abi::a1(ctx);
    const widgets::Rect r = widgets::render_rect(rdram, ctx);
    const bool built = mem_u32(rdram, panel + mem::info_panel::built) != 0;
    const uint32_t picture = mem_u32(rdram, panel + mem::info_panel::picture);
    // The picture widget draws the save's picture through the header only while it is drawn.
    if (built) mem_u32(rdram, picture + mem::widget::image) = mem_u32(rdram, panel + mem::info_panel::header);
    widgets::RenderCalls calls(rdram, ctx, r);
    const uint32_t out = calls.call(WidgetThunkB, panel, gfx);
    // Taken back at once, so between frames the picture widget holds no pointer to the header,
    // which the panel owns and frees itself.
    if (built) mem_u32(rdram, picture + mem::widget::image) = 0;
    abi::ret(ctx, out);
}

// Show. The marker flags are read here, so they must be set before the call; once a marker exists,
// a changed flag has no effect until the contents are released and shown again.
GAME_FUNC(func_8008145C) {
    const uint32_t panel = abi::a0(ctx);
    abi::call(func_80081664, rdram, ctx, panel);
    const uint32_t id = marker_picture(rdram, panel);
    if (id != 0) abi::call(func_80081C10, rdram, ctx, panel, id, 116, 77);
}

GAME_FUNC(func_80081664) {
    const uint32_t panel = abi::a0(ctx);
    // Showing the panel twice without a release in between must not allocate a second set of
    // widgets.
    if (mem_u32(rdram, panel + mem::info_panel::built) != 0) return;
    const uint32_t record = mem_u32(rdram, panel + mem::info_panel::record);
    // block is where the note's data starts and serves as the bound for the text line below; first
    // is the header the name, ticks and ids are read from.
    const uint32_t block = mem_u32(rdram, record + mem::save_layout::start), first = mem_u32(rdram, record + mem::save_layout::header);
    const Clip c = clip_of(rdram, panel);
    // 1. The picture header the picture widget draws.
    const uint32_t header = abi::call(HeapAlloc, rdram, ctx, 24, mem::pak_screens_source_tag, 0);
    mem_u32(rdram, panel + mem::info_panel::header) = header;
    for (uint32_t k = 0; k < 24; k += 4) mem_u32(rdram, header + k) = 0;
    mem_u16(rdram, header + mem::image_item::format) = 2;
    mem_u16(rdram, header + mem::image_item::width) = 64;
    mem_u16(rdram, header + mem::image_item::height) = 32;
    // Points straight at the save's texels without copying them, so that buffer must outlive the
    // drawing of this panel.
    mem_u32(rdram, header + mem::image_item::texels) = mem_u32(rdram, record + mem::save_layout::picture);
    // 2. The picture widget.
    const uint32_t picture = abi::call(ImageWidgetInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), 0);
    // This is the size on screen, 104 by 78, and is separate from the 64 by 32 of the texels in
    // the header.
    abi::call(WidgetSetWidth, rdram, ctx, picture, 104);
    abi::call(WidgetSetHeight, rdram, ctx, picture, 78);
    box(rdram, ctx, picture, c.left + 6, c.top + 28, c.right, c.bottom);
    abi::call(WidgetSetPosition, rdram, ctx, picture, s16w(c.left + 6), s16w(c.top + 28));
    widgets::call_virtual(rdram, ctx, panel, widgets::slot_add_child, picture);
    mem_u32(rdram, panel + mem::info_panel::picture) = picture;
    // 3. The save's text line: only a CRC guards it, so it is read within the note's block and
    // at most 255 bytes, and always ends.
    StackFrame line(ctx, 256);
    {
        const uint32_t from = first + mem::save_header::name, end = block + note_block_size;
        // The range test comes before the subtraction, which is unsigned and would wrap for a name
        // past the end. A name 7000 bytes into the block has 168 bytes of room; one outside the
        // block has 0 and gives an empty line.
        const uint32_t room = from < end && from >= block ? std::min<uint32_t>(255, end - from) : 0;
        uint32_t k = 0;
        for (; k < room && mem_u8(rdram, from + k) != 0; k++) mem_u8(rdram, line.base() + k) = mem_u8(rdram, from + k);
        // k is at most 255 here, so the terminator always fits in the 256-byte buffer.
        mem_u8(rdram, line.base() + k) = 0;
    }
    const uint32_t rgba = panel + mem::info_panel::colour;
    // Places a text dy below the panel's top and 116 from its left, just right of the picture,
    // which ends at 6 + 104 = 110. The colour comes from the panel's own copy.
    auto text_box = [&](uint32_t text, int32_t dy) {
        const uint32_t w = call_game(rdram, ctx, WidgetPlaceTextBox,
                                     {panel, text, s16w(c.left + 116), s16w(c.top + dy), s16w(c.right),
                                      s16w(c.bottom), 256});
        colour(rdram, ctx, w, rgba);
        return w;
    };
    mem_u32(rdram, panel + mem::info_panel::line) = text_box(line.base(), 87);
    // 4. The play time, 60 ticks a second.
    const uint32_t t = mem_u32(rdram, first + mem::save_header::ticks);
    // Hours, minutes and seconds: 1000000 ticks give 1000000 / 216000 = 4, then 136000 / 3600 =
    // 37, then 2800 / 60 = 46. Fractions of a second are dropped.
    call_game(rdram, ctx, sprintf,
              {mem::text_buffer, main_text(rdram, play_time_text), t / 216000u, (t % 216000u) / 3600u,
               (t % 3600u) / 60u});
    mem_u32(rdram, panel + mem::info_panel::time) = text_box(mem::text_buffer, 98);
    // 5. The party's portraits.
    for (uint32_t i = 0; i < 4; i++)
        mem_u32(rdram, panel + mem::info_panel::portraits + 4 * i) = abi::call(func_800814D4, rdram, ctx, panel, i);
    // Set last, when every piece is in place: drawing and release both take this flag to mean that
    // the header, the picture and the two text boxes exist.
    mem_u32(rdram, panel + mem::info_panel::built) = 1;
}

// Builds one portrait, adds it to the panel and returns it for the caller to store. The place is
// masked to 0 to 3, so it cannot run past xs or the save's four ids.
GAME_FUNC(func_800814D4) {
    const uint32_t panel = abi::a0(ctx), i = abi::a1(ctx) & 3u;
    const uint32_t first = mem_u32(rdram, mem_u32(rdram, panel + mem::info_panel::record) + mem::save_layout::header);
    const uint32_t id = mem_u16(rdram, first + mem::save_header::ids + 2 * i);
    // An empty place returns 0, which the release skips. The other portraits keep their own
    // columns, so a gap in the party stays a gap on screen.
    if (id == 0) {
        abi::ret(ctx, 0);
        return;
    }
    // Columns 55 apart for pictures 40 wide, leaving 15 between them. With the panel's left edge
    // at 20, place 2 covers x 136 to 176.
    static constexpr int32_t xs[4] = {6, 61, 116, 171};
    const Clip c = clip_of(rdram, panel);
    const int32_t x = c.left + xs[i], y = c.top + 109;
    const uint32_t picture_id = abi::call(GetIdImage, rdram, ctx, mem_u32(rdram, mem::entity_table), id);
    const uint32_t w = widgets::new_bundle_picture(rdram, ctx, picture_id);
    abi::call(WidgetSetWidth, rdram, ctx, w, 40);
    abi::call(WidgetSetHeight, rdram, ctx, w, 40);
    box(rdram, ctx, w, x, y, x + 40, y + 40);
    abi::call(WidgetSetPosition, rdram, ctx, w, s16w(x), s16w(y));
    widgets::call_virtual(rdram, ctx, panel, widgets::slot_add_child, w);
    abi::ret(ctx, w);
}

// Undoes the build and returns the panel to its state before the first show. The record's address
// is kept, so a later show builds everything again.
GAME_FUNC(func_80081950) {
    const uint32_t panel = abi::a0(ctx);
    // Nothing is missed by leaving early: show builds the contents before it adds the marker, so a
    // marker implies built.
    if (mem_u32(rdram, panel + mem::info_panel::built) == 0) return;
    // The header can go before the picture widget because that widget's image is 0 outside
    // drawing.
    abi::call(HeapFree, rdram, ctx, mem_u32(rdram, panel + mem::info_panel::header), mem::pak_screens_source_tag, 0);
    mem_u32(rdram, panel + mem::info_panel::header) = 0;
    // These three need no test for 0, since built is set only after all of them were made.
    for (uint32_t f : {mem::info_panel::picture, mem::info_panel::line, mem::info_panel::time}) {
        drop(rdram, ctx, panel, mem_u32(rdram, panel + f));
        mem_u32(rdram, panel + f) = 0;
    }
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t f = mem::info_panel::portraits + 4 * k, w = mem_u32(rdram, panel + f);
        if (w == 0) continue;
        widgets::call_virtual(rdram, ctx, panel, widgets::slot_remove_child, w);
        // Passes the address of the image field inside the widget, so it has to run before the
        // destructor. This step is why portraits do not go through drop.
        abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, w + mem::widget::image, 4, 0);
        widgets::call_virtual(rdram, ctx, w, widgets::slot_destructor, 3);
        mem_u32(rdram, panel + f) = 0;
    }
    const uint32_t marker = mem_u32(rdram, panel + mem::info_panel::marker);
    if (marker != 0) {
        widgets::call_virtual(rdram, ctx, panel, widgets::slot_remove_child, marker);
        // The marker's image was loaded for it alone, and is released through the widget, so again
        // before the destructor.
        abi::call(ReleaseImageAt6C, rdram, ctx, marker);
        widgets::call_virtual(rdram, ctx, marker, widgets::slot_destructor, 3);
        mem_u32(rdram, panel + mem::info_panel::marker) = 0;
    }
    // Lets the next show build anew and makes a second release do nothing.
    mem_u32(rdram, panel + mem::info_panel::built) = 0;
}

// dx and dy are signed offsets from the panel's top left corner.
GAME_FUNC(func_80081C10) {
    const uint32_t panel = abi::a0(ctx), id = abi::a1(ctx);
    const int32_t dx = static_cast<int16_t>(abi::a2(ctx)), dy = static_cast<int16_t>(abi::a3(ctx));
    // Tested before the load, so repeated shows neither load the image again nor stack a second
    // marker.
    if (mem_u32(rdram, panel + mem::info_panel::marker) != 0) return;
    const Clip c = clip_of(rdram, panel);
    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, id);
    const uint32_t w = abi::call(WidgetAddImage, rdram, ctx, panel, image, s16w(c.left + dx), s16w(c.top + dy));
    mem_u32(rdram, panel + mem::info_panel::marker) = w;
    if (w == 0) return;
    colour(rdram, ctx, w, panel + mem::info_panel::colour);
    // The marker is clipped to the whole panel, not to its own size.
    box(rdram, ctx, w, c.left, c.top, c.right, c.bottom);
}

// Message panel.

GAME_FUNC(func_80081CD0) {
    // Constructor. As with the save panel, only the text's address is kept; the string is first
    // read when the panel is shown and must still be there.
    const uint32_t panel = abi::a0(ctx), text = abi::a1(ctx), rect = abi::a2(ctx), rgba = abi::a3(ctx);
    // The fifth and sixth arguments lie beyond registers a0 to a3, so they are fetched with
    // abi::arg.
    const uint32_t dx = abi::arg(rdram, ctx, 4) & 0xFFFFu, dy = abi::arg(rdram, ctx, 5) & 0xFFFFu;
    abi::call(WidgetGroupInit, rdram, ctx, panel);
    mem_u32(rdram, panel + mem::widget::vtable) = mem::message_panel_vtable;
    mem_u32(rdram, panel + mem::pak_panel::marker_a) = 0;
    mem_u32(rdram, panel + mem::pak_panel::marker_b) = 0;
    mem_u32(rdram, panel + mem::message_panel::box) = 0;
    mem_u32(rdram, panel + mem::message_panel::text) = text;
    // Stored as raw halfwords but read back signed when the box is placed: 0xFFF6 moves the text
    // 10 to the left.
    mem_u16(rdram, panel + mem::message_panel::dx) = static_cast<uint16_t>(dx);
    mem_u16(rdram, panel + mem::message_panel::dy) = static_cast<uint16_t>(dy);
    mem_u32(rdram, panel + mem::message_panel::marker) = 0;
    init_group(rdram, ctx, panel, rect, mem::message_panel::rect, rgba, mem::message_panel::colour);
    abi::ret(ctx, panel);
}

// Destructor, in the same order as the save panel's: own table, contents, then the group.
GAME_FUNC(func_80081DD0) {
    const uint32_t panel = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, panel + mem::widget::vtable) = mem::message_panel_vtable;
    abi::call(func_8008206C, rdram, ctx, panel);
    abi::call(WidgetGroupDestroy, rdram, ctx, panel, flags);
}

GAME_FUNC(func_80081E18) {
    const uint32_t panel = abi::a0(ctx);
    // The box must come first, because the marker takes its place from the box's position and
    // width.
    abi::call(func_80081ED8, rdram, ctx, panel);
    abi::call(func_80081E80, rdram, ctx, panel);
}

// Adds the marker to a panel whose text is already up. Without a text box, or with a marker
// already present, it changes nothing.
GAME_FUNC(func_80081E80) {
    const uint32_t panel = abi::a0(ctx);
    const uint32_t id = marker_picture(rdram, panel);
    if (id != 0) abi::call(func_8008211C, rdram, ctx, panel, id);
}

// Creates the text box at a provisional place, measures it, then moves it to the centre of the
// panel.
GAME_FUNC(func_80081ED8) {
    const uint32_t panel = abi::a0(ctx), text = mem_u32(rdram, panel + mem::message_panel::text);
    // A panel without a text gets no box, and therefore no marker either.
    if (mem_u32(rdram, panel + mem::message_panel::box) != 0 || text == 0) return;
    const Clip c = clip_of(rdram, panel);
    // The count includes the terminating zero.
    const uint32_t size = abi::call(game::strlen, rdram, ctx, text) + 1;
    // The 150 by 1000 area at 0, 0 is only for laying out the text; its real place depends on the
    // measured size.
    const uint32_t w = call_game(rdram, ctx, WidgetPlaceTextBox, {panel, text, 0, 0, 150, 1000, size & 0xFFFFu});
    colour(rdram, ctx, w, panel + mem::message_panel::colour);
    mem_u32(rdram, panel + mem::message_panel::box) = w;
    // Run before the size is asked for, so the measurements below are those of the updated box.
    widgets::call_virtual(rdram, ctx, w, widgets::slot_update);
    const int32_t h = static_cast<int32_t>(widgets::call_virtual(rdram, ctx, w, widgets::slot_get_height) & 0xFFFFu);
    const int32_t width = static_cast<int32_t>(widgets::call_virtual(rdram, ctx, w, widgets::slot_get_width) & 0xFFFFu);
    // Halves are rounded up. In a panel from 20, 40 to 220, 140, a text of 101 by 31 gives hw 51
    // and hh 16, so m = 100 - 51 = 49 and g = 50 - 16 = 34. Without offsets the box starts at 69,
    // 74.
    const int32_t hw = (width + 1) / 2, hh = (h + 1) / 2;
    const int32_t m = (c.right - c.left + 1) / 2 - hw, g = (c.bottom - c.top + 1) / 2 - hh;
    const int32_t x = c.left + m + mem_s16(rdram, panel + mem::message_panel::dx), y = c.top + g + mem_s16(rdram, panel + mem::message_panel::dy);
    abi::call(WidgetSetPosition, rdram, ctx, w, s16w(x), s16w(y));
    mem_s16(rdram, w + mem::widget::clip_left) = static_cast<int16_t>(x);
    mem_s16(rdram, w + mem::widget::clip_top) = static_cast<int16_t>(y);
    // The right edge lies the same margin m inside the panel as the left: 220 - 49 = 171 in the
    // example above.
    mem_s16(rdram, w + mem::widget::clip_right) = static_cast<int16_t>(c.right - m);
    // The text span has to follow the new edges, as the box was created with a span starting at 0.
    abi::call(WidgetSetTextSpan, rdram, ctx, w, s16w(x), s16w(c.right - m));
}

// There is no built flag here: box and marker are tested and cleared one by one, so a panel with
// only a box, or with nothing, is handled, and a second call does nothing. The text's address
// stays for the next show.
GAME_FUNC(func_8008206C) {
    const uint32_t panel = abi::a0(ctx);
    const uint32_t w = mem_u32(rdram, panel + mem::message_panel::box);
    if (w != 0) {
        drop(rdram, ctx, panel, w);
        mem_u32(rdram, panel + mem::message_panel::box) = 0;
    }
    const uint32_t marker = mem_u32(rdram, panel + mem::message_panel::marker);
    if (marker != 0) {
        widgets::call_virtual(rdram, ctx, panel, widgets::slot_remove_child, marker);
        abi::call(ReleaseImageAt6C, rdram, ctx, marker);
        widgets::call_virtual(rdram, ctx, marker, widgets::slot_destructor, 3);
        mem_u32(rdram, panel + mem::message_panel::marker) = 0;
    }
}

// Centres the marker over the text box. It is created at 0, 0 and moved afterwards, because its
// size is only known from the widget.
GAME_FUNC(func_8008211C) {
    const uint32_t panel = abi::a0(ctx), id = abi::a1(ctx);
    const uint32_t text_box = mem_u32(rdram, panel + mem::message_panel::box);
    // The marker is placed against the text box: without one there is nothing to place it by.
    if (mem_u32(rdram, panel + mem::message_panel::marker) != 0 || text_box == 0) return;
    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, id);
    const uint32_t w = abi::call(WidgetAddImage, rdram, ctx, panel, image, 0, 0);
    mem_u32(rdram, panel + mem::message_panel::marker) = w;
    // The field then holds 0, so a later show tries again.
    if (w == 0) return;
    colour(rdram, ctx, w, panel + mem::message_panel::colour);
    const int32_t iw = static_cast<int32_t>(widgets::call_virtual(rdram, ctx, w, widgets::slot_get_width) & 0xFFFFu);
    const int32_t bw =
        static_cast<int32_t>(widgets::call_virtual(rdram, ctx, text_box, widgets::slot_get_width) & 0xFFFFu);
    const int32_t ih = static_cast<int32_t>(widgets::call_virtual(rdram, ctx, w, widgets::slot_get_height) & 0xFFFFu);
    // For a box at 69, 74 that is 102 wide and a marker of 24 by 16, x = 69 + 51 - 12 = 108 and y
    // = 74 - 16 - 2 = 56, which leaves 2 between marker and text.
    const int32_t x = mem_s16(rdram, text_box + mem::widget::x) + bw / 2 - iw / 2;
    const int32_t y = mem_s16(rdram, text_box + mem::widget::y) - ih - 2;
    abi::call(WidgetSetPosition, rdram, ctx, w, s16w(x), s16w(y));
    // The clip is the marker's own rectangle, unlike the save panel's marker, which is clipped to
    // its panel.
    box(rdram, ctx, w, x, y, x + iw, y + ih);
}

}  // namespace game
