// The HUD's map view of an area: a framed picture of the area with icons for the places the
// party has found, shown in place of the compass in the areas that hand it their map data.
// Set-up and release, the icons of the shown page, the per-area tests that choose which picture
// variant applies where the party stands, the refresh test, and the found flags of every map
// packed into a save's 192 bits.
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "queues/queues.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "hud/hud.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "world/world.h"
#include "memory/memory.h"

namespace game {
namespace hud_map_view {
namespace {

using namespace hud;
using recomp::load_f32;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using recomp::store_f32;

// The free queue's kind for a whole widget; a bare picture goes in with kind 4 instead.
constexpr uint16_t kWidgetKind = 6;
constexpr uint32_t kMapBase = recomp::rdram_base_address, kMemorySize = recomp::rdram_usable_size;

float geometry(uint8_t* rdram, uint32_t address) { return load_f32(rdram, address); }

// The entry of a map-data array at index i, or 0 past console memory (an array that lost its
// end is read up to there and no further).
uint32_t map_entry(uint32_t data, uint32_t i) {
    const uint32_t e = data + mem::map_view_entry::size * i;
    // The first test catches an address that wrapped past 32 bits, the second one below console
    // memory, and the third an entry that would run over its end. A null array also gives 0, so
    // callers need no test of their own.
    if (e < data || e < kMapBase || e - kMapBase > kMemorySize - mem::map_view_entry::size) return 0;
    return e;
}
// Eight bytes must fit, enough for the two words of a {key, picture} row; walks over single words
// use the same limit.
bool word_in_memory(uint32_t a) { return a >= kMapBase && a - kMapBase <= kMemorySize - 8; }

// Slot 9 of a widget: its colour.
void set_view_colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    widgets::set_colour(rdram, ctx, w, r, g, b, a);
}

// Loads the picture, allocates a standard widget and builds the image widget in it. The caller
// must store the result in a word of the view, since release works through such words.
uint32_t new_image_widget(uint8_t* rdram, recomp_context* ctx, uint32_t picture) {
    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, picture);
    const uint32_t w = abi::call(operator_new, rdram, ctx, mem::widget::size);
    return abi::call(ImageWidgetInit, rdram, ctx, w, image);
}

void place(uint8_t* rdram, recomp_context* ctx, uint32_t w, float x, float y, float width, float height) {
    // The position is truncated toward zero as a signed number, so -3.7 becomes -3. The sizes go
    // through the unsigned conversion and keep their low 16 bits.
    abi::call(WidgetSetPosition, rdram, ctx, w, static_cast<uint32_t>(recomp::trunc_w_s(x)),
              static_cast<uint32_t>(recomp::trunc_w_s(y)));
    abi::call(WidgetSetWidth, rdram, ctx, w, to_unsigned(width, 2147483648.0f) & 0xFFFFu);
    abi::call(WidgetSetHeight, rdram, ctx, w, to_unsigned(height, 2147483648.0f) & 0xFFFFu);
}

void queue_widget(uint8_t* rdram, recomp_context* ctx, uint32_t word) {
    // The queue takes the address of the word that holds the widget, not the widget itself.
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, word, kWidgetKind, 0);
}

// The found flags of every map in save order, one bit each from bit 0 of byte 0, never more
// than the field holds: `each` gets the entry and its bit number.
template <typename Each>
void for_each_flag(uint8_t* rdram, Each each) {
    // The bit number runs on from map to map: if the first has 10 entries, the second starts at
    // bit 10. The order of the maps and their entries is therefore part of the save layout, and an
    // entry put in the middle shifts the bits after it.
    uint32_t b = 0;
    for (uint32_t list = mem::map_data_list; word_in_memory(list); list += 4) {
        const uint32_t data = mem_u32(rdram, list);
        if (data == 0) return;
        for (uint32_t i = 0;; i++) {
            const uint32_t e = map_entry(data, i);
            // A page of 0 ends a map in this walk, whereas MapViewBuildIcons stops at a picture of
            // 0, so the end of an array has to satisfy both.
            if (e == 0 || mem_u16(rdram, e + mem::map_view_entry::page) == 0) break;
            // Tested before the callback, so no bit past the field is touched; returning leaves
            // both loops.
            if (b == map_flag_bits) return;
            each(e, b);
            b++;
        }
    }
}

// The first row of a {key, picture} table whose game flag (the key's low half) is set, or 0.
uint32_t first_flagged_row(uint8_t* rdram, recomp_context* ctx, uint32_t table) {
    for (uint32_t row = table; word_in_memory(row); row += mem::flag_picture_row::size) {
        // The end row is recognised by its picture before its flag is looked up. Rows are tried in
        // table order, so an earlier row wins when several flags are set.
        if (mem_u32(rdram, row + mem::flag_picture_row::picture) == 0) return 0;
        if (abi::call(GetGameFlag, rdram, ctx, mem_u16(rdram, row + mem::flag_picture_row::flag)) != 0) return row;
    }
    return 0;
}

uint32_t entry_picture(uint8_t* rdram, uint32_t v, uint32_t i) {
    const uint32_t e = map_entry(mem_u32(rdram, v + mem::map_view::data), i);
    // An entry outside memory gives picture 0, which matches none of the pictures the area tests
    // look for.
    return e == 0 ? 0 : mem_u16(rdram, e + mem::map_view_entry::picture);
}

}  // namespace
}  // namespace hud_map_view

using namespace hud;
using namespace hud_map_view;

// Writes starting values without releasing anything, so a view that still holds widgets must go
// through MapViewRelease first.
GAME_FUNC(MapViewInit) {
    const uint32_t v = abi::a0(ctx);
    namespace mv = mem::map_view;
    for (uint32_t w : {mv::shown, mv::x, mv::y, mv::z, mv::icons, mv::old_icons, mv::highlight, mv::data, mv::variant, mv::scroll,
                       mv::scroll + 4, mv::scroll_target, mv::scroll_target + 4, mv::entry_x, mv::entry_y})
        mem_u32(rdram, v + w) = 0;
    // The widget words are treated as one unbroken run from frame to widgets_end; MapViewRelease
    // walks the same run, so a widget word added inside it is covered by both.
    for (uint32_t w = mv::frame; w < mv::widgets_end; w += 4) mem_u32(rdram, v + w) = 0;
    mem_u16(rdram, v + mem::map_view::page) = 0;
    mem_u16(rdram, v + mem::map_view::section) = 0;
    mem_u16(rdram, v + mem::map_view::section_column) = 0;
    mem_u8(rdram, v + mem::map_view::style) = 0;
    mem_u8(rdram, v + mem::map_view::show_all) = 0;
    mem_u32(rdram, v + mem::map_view::ready) = 1;
    const float f = geometry(rdram, mem::map_geometry);
    // Both scroll axes start with the same step.
    store_f32(rdram, v + mem::map_view::scroll_step, f);
    store_f32(rdram, v + mem::map_view::scroll_step + 4, f);
    abi::ret(ctx, 1);
}

GAME_FUNC(MapViewRelease) {
    const uint32_t v = abi::a0(ctx);
    // Forgetting the data is what lets MapViewOpen build the same map again; otherwise it would
    // take it as already open.
    mem_u32(rdram, v + mem::map_view::data) = 0;
    mem_u16(rdram, v + mem::map_view::page) = 0;
    mem_u32(rdram, v + mem::map_view::shown) = 0;
    for (uint32_t w = mem::map_view::frame; w < mem::map_view::widgets_end; w += 4)
        if (mem_u32(rdram, v + w) != 0) queue_widget(rdram, ctx, v + w);
    abi::call_at(rdram, ctx, fn::func_8004B530, {v});
}

GAME_FUNC(MapViewReset) {
    abi::call(MapViewRelease, rdram, ctx, abi::a0(ctx));
    abi::ret(ctx, 1);
}

GAME_FUNC(MapViewOpen) {
    const uint32_t v = abi::a0(ctx), data = abi::a1(ctx);
    // Opening the map that is already open changes nothing and keeps its widgets.
    if (data == mem_u32(rdram, v + mem::map_view::data)) return;
    // The old widgets are queued before the frame and map words are overwritten below, or they
    // could no longer be reached.
    abi::call(MapViewRelease, rdram, ctx, v);

    // The style's anchor, size, scale and bottom; other styles keep the last area's.
    const uint8_t style = mem_u8(rdram, v + mem::map_view::style);
    if (style == 0 || style == 1) {
        const bool small = style == 0;
        recomp::mem_s16(rdram, v + mem::map_view::anchor_x) = small ? 237 : 177;
        recomp::mem_s16(rdram, v + mem::map_view::anchor_y) = small ? 163 : 52;
        mem_u16(rdram, v + mem::map_view::width) = small ? 60 : 120;
        mem_u16(rdram, v + mem::map_view::height) = small ? 60 : 120;
        const float scale = geometry(rdram, small ? mem::map_view_small_scale : mem::map_view_large_scale);
        const float bottom = geometry(rdram, small ? mem::map_view_small_bottom : mem::map_view_large_bottom);
        // An animated value takes 12 bytes. The float at +0 is the one read back below for placing
        // the widgets, +4 receives the same number, and +8 is zeroed in the loop that follows.
        store_f32(rdram, v + mem::map_view::scale, scale);
        store_f32(rdram, v + mem::map_view::scale + 4, scale);
        store_f32(rdram, v + mem::map_view::bottom, bottom);
        store_f32(rdram, v + mem::map_view::bottom + 4, bottom);
    }
    // Every animated value starts where it is going.
    for (uint32_t value = mem::map_view::scale; value <= mem::map_view::bottom; value += 12) store_f32(rdram, v + value + 8, 0.0f);
    // Read back from the view rather than taken from the constants above, so a style other than 0
    // or 1 works with what is stored there.
    const float left = static_cast<float>(recomp::mem_s16(rdram, v + mem::map_view::anchor_x));
    const float top = static_cast<float>(recomp::mem_s16(rdram, v + mem::map_view::anchor_y));
    const float right = geometry(rdram, mem::map_view_right);
    store_f32(rdram, v + mem::map_view::left, left);
    store_f32(rdram, v + mem::map_view::left + 4, left);
    store_f32(rdram, v + mem::map_view::top, top);
    store_f32(rdram, v + mem::map_view::top + 4, top);
    store_f32(rdram, v + mem::map_view::right, right);
    store_f32(rdram, v + mem::map_view::right + 4, right);

    const float scale = load_f32(rdram, v + mem::map_view::scale), bottom = load_f32(rdram, v + mem::map_view::bottom);
    const float inset = geometry(rdram, mem::map_view_frame_inset);
    const uint32_t frame = new_image_widget(rdram, ctx, 0xF5);
    mem_u32(rdram, v + mem::map_view::frame) = frame;
    // The frame reaches outside the map by an inset that grows with the scale: with left 237,
    // inset 4 and scale 0.5 it starts at 235. Its extra width and height are scaled in the same
    // way.
    place(rdram, ctx, frame, left - inset * scale, top - inset * scale,
          (right - left) + geometry(rdram, mem::map_view_frame_width_extra) * scale,
          (bottom - top) + geometry(rdram, mem::map_view_frame_height_extra) * scale);
    set_view_colour(rdram, ctx, frame, 0, 0, 0, 255);

    const uint32_t map = new_image_widget(rdram, ctx, 0xF3);
    mem_u32(rdram, v + mem::map_view::map) = map;
    // The map picture starts exactly at the left and top edges, and its extra size is not
    // multiplied by the scale.
    place(rdram, ctx, map, left, top, geometry(rdram, mem::map_view_map_width_extra) + (right - left),
          geometry(rdram, mem::map_view_map_height_extra) + (bottom - top));
    set_view_colour(rdram, ctx, map, 0, 0, 0, 255);

    // MapViewRelease cleared both words, so they are set once the frame and map widgets are in
    // place.
    mem_u32(rdram, v + mem::map_view::data) = data;
    mem_u32(rdram, v + mem::map_view::shown) = 1;
}

GAME_FUNC(MapViewBuildIcons) {
    const uint32_t v = abi::a0(ctx);
    // An existing list is left alone and 0 is returned, so a caller that wants new icons must
    // empty the head first, as MapViewRebuildIcons does.
    if (mem_u32(rdram, v + mem::map_view::icons) != 0) return abi::ret(ctx, 0);
    const uint32_t data = mem_u32(rdram, v + mem::map_view::data);
    const bool show_all = mem_u8(rdram, v + mem::map_view::show_all) != 0;
    const uint16_t page = mem_u16(rdram, v + mem::map_view::page);
    for (uint32_t i = 0;; i++) {
        const uint32_t e = map_entry(data, i);
        if (e == 0) break;
        const uint16_t picture = mem_u16(rdram, e + mem::map_view_entry::picture);
        if (picture == 0) break;
        // An entry gets an icon if it lies on the current page and has been found; show_all waives
        // the second condition but not the first.
        if (!(show_all || mem_u16(rdram, e + mem::map_view_entry::found) != 0) || mem_u16(rdram, e + mem::map_view_entry::page) != page) continue;
        const uint32_t icon = new_image_widget(rdram, ctx, picture);
        // The entry's index goes with the icon so that MapViewRebuildIcons can find the same place
        // again. It is held in one byte, so indexes are distinct up to 255.
        mem_u8(rdram, icon + mem::widget::byte_5c) = static_cast<uint8_t>(i);
        mem_u16(rdram, icon + mem::widget::half_5e) = picture;
        // A new icon starts with alpha 0.
        set_view_colour(rdram, ctx, icon, 96, 96, 96, 0);
        const uint32_t head = mem_u32(rdram, v + mem::map_view::icons);
        // Each icon is pushed at the front, so the list runs backwards: entries 0, 2 and 5 end up
        // as 5, 2, 0. The old head's back link is set before the head word changes.
        mem_u32(rdram, icon + mem::widget::next) = head;
        if (head != 0) mem_u32(rdram, head + mem::widget::previous) = icon;
        mem_u32(rdram, v + mem::map_view::icons) = icon;
    }
    // 1 means the build ran, even if no entry qualified and the list is still empty.
    abi::ret(ctx, 1);
}

GAME_FUNC(MapViewRebuildIcons) {
    const uint32_t v = abi::a0(ctx);
    const uint32_t highlighted = mem_u32(rdram, v + mem::map_view::highlight);
    // The highlight is remembered by entry index, because the widget it points to is about to be
    // replaced. -1 stands for none, as 0 is a valid index.
    const int32_t keep = highlighted != 0 ? mem_u8(rdram, highlighted + mem::widget::byte_5c) : -1;
    while (mem_u32(rdram, v + mem::map_view::old_icons) != 0) {
        // The next link is read before the head is handed to the queue, and then becomes the new
        // head.
        const uint32_t next = mem_u32(rdram, mem_u32(rdram, v + mem::map_view::old_icons) + mem::widget::next);
        queue_widget(rdram, ctx, v + mem::map_view::old_icons);
        mem_u32(rdram, v + mem::map_view::old_icons) = next;
    }
    // The icons in use are not released now; they move to the old list and are queued at the next
    // rebuild.
    mem_u32(rdram, v + mem::map_view::old_icons) = mem_u32(rdram, v + mem::map_view::icons);
    // Without this MapViewBuildIcons would see a list and return at once.
    mem_u32(rdram, v + mem::map_view::icons) = 0;
    abi::call(MapViewBuildIcons, rdram, ctx, v);
    if (keep < 0) return;
    for (uint32_t icon = mem_u32(rdram, v + mem::map_view::icons); icon != 0; icon = mem_u32(rdram, icon + mem::widget::next)) {
        // The new icon built from the same entry takes over the highlight.
        if (mem_u8(rdram, icon + mem::widget::byte_5c) == static_cast<uint32_t>(keep)) {
            mem_u32(rdram, v + mem::map_view::highlight) = icon;
            return;
        }
    }
}

GAME_FUNC(MapViewToggleAll) {
    const uint32_t v = abi::a0(ctx);
    // Flips the lowest bit, so 0 and 1 alternate; the icons are then rebuilt because the set that
    // qualifies has changed.
    mem_u8(rdram, v + mem::map_view::show_all) ^= 1u;
    abi::call(MapViewRebuildIcons, rdram, ctx, v);
    const uint32_t highlighted = mem_u32(rdram, v + mem::map_view::highlight);
    // Needed because the rebuilt icon was made with alpha 0 and a darker colour.
    if (highlighted != 0) set_view_colour(rdram, ctx, highlighted, 155, 155, 155, 255);
}

GAME_FUNC(MapViewNeedsRefresh) {
    const uint32_t v = abi::a0(ctx);
    const float x1 = abi::arg_float_word(abi::a1(ctx));
    // A set flag takes precedence over the position test. The variant word remembers the last key
    // seen, so one change of flags is reported once and not on every call.
    const uint32_t row = first_flagged_row(rdram, ctx, mem::refresh_pictures);
    uint32_t& variant = mem_u32(rdram, v + mem::map_view::variant);
    if (row != 0) {
        const uint32_t key = mem_u32(rdram, row + mem::flag_picture_row::key);
        if (variant == key) return abi::ret(ctx, 0);
        variant = key;
        return abi::ret(ctx, 1);
    }
    // No flag is set any more but a variant was in use: it is dropped and one refresh is asked
    // for.
    if (variant != 0) {
        variant = 0;
        return abi::ret(ctx, 1);
    }
    // One 32-bit read covers the section and the half word after it, here 5 and 1. Elsewhere there
    // is no line to cross.
    if (mem_u32(rdram, v + mem::map_view::section) != 0x00050001u) return abi::ret(ctx, 0);
    // The party crossed the line x = K since the position the view last saw.
    const float k = geometry(rdram, mem::map_view_crossing_x);
    // The product is negative when the two positions lie on opposite sides. With k 100, a stored x
    // of 110 and a new x of 90 it is 10 * -10 = -100, giving 1; a position exactly on the line
    // gives 0.
    abi::ret(ctx, (x1 - k) * (load_f32(rdram, v + mem::map_view::x) - k) < 0.0f ? 1 : 0);
}

GAME_FUNC(MapViewEntryShown) {
    const uint32_t v = abi::a0(ctx), i = abi::a1(ctx) & 0xFFFFu;
    const uint32_t data = mem_u32(rdram, v + mem::map_view::data), section = mem_u32(rdram, v + mem::map_view::section);
    // At most one of these is set: own is called as a function of this program, other by its
    // console address. Both receive the view and the entry index.
    GameFunction own = nullptr;
    uint32_t other = 0;
    // The map's data address and the section word together choose the test; the everywhere table
    // has one test for each section.
    switch (data) {
        case mem::area4_map_table:
            if (section == 0x00010001u) own = func_8004BBCC;
            if (section == 0x00090007u) other = fn::func_8004BC54;
            if (section == 0x000F0009u) own = func_8004BD50;
            break;
        case mem::area12_map_table:
            if (section == 0x0003000Bu) other = fn::func_8004BB54;
            if (section == 0x000F0005u) other = fn::func_8004BE74;
            if (section == 0x00090009u) other = fn::func_8004BADC;
            break;
        case mem::area11_map_table:
            if (section == 0x00010001u) other = fn::func_8004BDC8;
            break;
        case mem::area6_map_table:
            if (section == 0x000B0003u) own = func_8004BF10;
            break;
        case mem::everywhere_table: other = fn::func_8004BFAC; break;
        default: break;
    }
    if (own != nullptr) return abi::ret(ctx, abi::call(own, rdram, ctx, v, i));
    if (other != 0) return abi::ret(ctx, abi::call_at(rdram, ctx, other, {v, i}));
    // With no special test the entry is accepted, and a variant left by an earlier place is
    // dropped.
    mem_u32(rdram, v + mem::map_view::variant) = 0;
    abi::ret(ctx, 1);
}

GAME_FUNC(func_8004BBCC) {
    const uint32_t v = abi::a0(ctx), i = abi::a1(ctx) & 0xFFFFu;
    const float x = load_f32(rdram, v + mem::map_view::x), z = load_f32(rdram, v + mem::map_view::z);
    uint32_t variant;
    // x selects the side first, and each side has its own dividing z, so the two limits need not
    // be equal. An x at or above the limit with a z below the other side's limit gives 0x3828; a
    // position equal to a limit falls in the upper half.
    if (x < geometry(rdram, mem::minimap_area4_west_x))
        variant = z < geometry(rdram, mem::minimap_area4_west_z) ? 0x3827 : 0x3829;
    else
        variant = z < geometry(rdram, mem::minimap_area4_east_z) ? 0x3828 : 0x382A;
    // Of the four variants just the one for the present position is accepted, so the others at the
    // same place stay hidden.
    abi::ret(ctx, entry_picture(rdram, v, i) == variant ? 1 : 0);
}

GAME_FUNC(func_8004BD50) {
    const uint32_t v = abi::a0(ctx), i = abi::a1(ctx) & 0xFFFFu;
    // Height decides here: below the limit picture 152 applies, at the limit or above it 157.
    const uint32_t picture = load_f32(rdram, v + mem::map_view::y) < geometry(rdram, mem::minimap_area4_upper_y) ? 152 : 157;
    abi::ret(ctx, entry_picture(rdram, v, i) == picture ? 1 : 0);
}

GAME_FUNC(func_8004BF10) {
    const uint32_t v = abi::a0(ctx), i = abi::a1(ctx) & 0xFFFFu;
    const uint32_t row = first_flagged_row(rdram, ctx, mem::flags_tower);
    // With none of the flags set no entry passes.
    if (row == 0) return abi::ret(ctx, 0);
    const bool same = mem_u32(rdram, row + mem::flag_picture_row::picture) == entry_picture(rdram, v, i);
    // The key is stored only for the entry that matches, so testing the other entries does not
    // disturb the variant.
    if (same) mem_u32(rdram, v + mem::map_view::variant) = mem_u32(rdram, row + mem::flag_picture_row::key);
    abi::ret(ctx, same ? 1 : 0);
}

GAME_FUNC(MapViewPackFlags) {
    const uint32_t buf = abi::a0(ctx);
    // The bytes are cleared first because the flags are ORed in; bits beyond the last entry stay
    // 0.
    for (uint32_t i = 0; i < map_flag_bytes; i++) mem_u8(rdram, buf + i) = 0;
    for_each_flag(rdram, [&](uint32_t e, uint32_t b) {
        // Bit 10 lands in byte 1 as bit 2. The found value is shifted unmasked, so it must be 0 or
        // 1, or it would spill into a neighbour's bit.
        mem_u8(rdram, buf + (b >> 3)) |= static_cast<uint8_t>(mem_u16(rdram, e + mem::map_view_entry::found) << (b & 7));
    });
}

GAME_FUNC(MapViewUnpackFlags) {
    const uint32_t buf = abi::a0(ctx);
    // The same walk as in packing gives each entry its own bit back. Entries past the end of the
    // field are not visited and keep their found value.
    for_each_flag(rdram, [&](uint32_t e, uint32_t b) {
        // The mask leaves exactly 0 or 1, the form MapViewPackFlags needs; for bit 10 byte 1 is
        // shifted right by 2.
        mem_u16(rdram, e + mem::map_view_entry::found) = (mem_u8(rdram, buf + (b >> 3)) >> (b & 7)) & 1u;
    });
}

}  // namespace game
