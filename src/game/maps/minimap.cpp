// The HUD minimap: a framed window in a corner of the play screen with a marker for each known
// location of the current map's shown group. The party's location is highlighted and, in the
// small size, kept in the middle; the window glides between its two sizes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "maps/hooks.h"
#include "maps/maps.h"
#include "queues/queues.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "video/video.h"
#include "widgets/hooks.h"
#include "widgets/image_draw.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "world/world.h"
#include "memory/memory.h"

namespace game {

using namespace maps;
using recomp::load_f32;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using recomp::store_f32;

namespace maps_minimap {
namespace {

namespace mv = mem::map_view;
namespace me = mem::map_view_entry;

constexpr uint32_t kMarkerKind = 6;
constexpr float kUnsignedBound = 2147483648.0f;

float mk(uint8_t* rdram, uint32_t address) { return load_f32(rdram, address); }
uint32_t trunc_word(float v) { return static_cast<uint32_t>(recomp::trunc_w_s(v)); }

// One eased value (current, target, step): it steps while at least a step away, then snaps.
void ease(uint8_t* rdram, uint32_t current, uint32_t target, uint32_t step) {
    const float c = load_f32(rdram, current), t = load_f32(rdram, target), s = load_f32(rdram, step);
    store_f32(rdram, current, t != c && std::fabs(t - c) >= std::fabs(s) ? c + s : t);
}

uint32_t location(uint8_t* rdram, uint32_t m, uint32_t index) {
    return mem_u32(rdram, m + mv::data) + me::size * index;
}

// Puts every marker of a list on the deferred free queue, each through a stack word holding it.
void free_markers(uint8_t* rdram, recomp_context* ctx, uint32_t head) {
    StackFrame frame(ctx, 8);
    for (uint32_t w = head; w != 0;) {
        const uint32_t next = mem_u32(rdram, w + mem::widget::next);
        mem_u32(rdram, frame.base()) = w;
        abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, frame.base(), kMarkerKind, 0);
        w = next;
    }
}

uint32_t find_marker(uint8_t* rdram, uint32_t head, uint32_t index) {
    for (uint32_t w = head; w != 0; w = mem_u32(rdram, w + mem::widget::next))
        if (mem_u8(rdram, w + mem::widget::byte_5c) == (index & 0xFFu)) return w;
    return 0;
}

// The scroll that puts the current marker in the middle of the window.
void centre_on_current(uint8_t* rdram, recomp_context* ctx, uint32_t m, uint32_t marker) {
    const uint32_t e = location(rdram, m, mem_u8(rdram, marker + mem::widget::byte_5c));
    const int32_t w = static_cast<int32_t>(widgets::call_virtual(rdram, ctx, marker, widgets::slot_get_width) & 0xFFFFu);
    const int32_t h = static_cast<int32_t>(widgets::call_virtual(rdram, ctx, marker, widgets::slot_get_height) & 0xFFFFu);
    const int32_t x = mem_s16(rdram, m + mv::anchor_x) + mem_s16(rdram, m + mv::width) / 2 - mem_u16(rdram, e + me::x) - w / 2;
    const int32_t y = mem_s16(rdram, m + mv::anchor_y) + mem_s16(rdram, m + mv::height) / 2 - mem_u16(rdram, e + me::y) - h / 2;
    store_f32(rdram, m + mv::scroll_target, static_cast<float>(x));
    store_f32(rdram, m + mv::scroll_target + 4, static_cast<float>(y));
}

// Slot 9 of the markers, looked up once for each class met: markers share one class.
class ColourSlot {
public:
    void call(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t g, uint32_t a) {
        const uint32_t table = mem_u32(rdram, w + mem::widget::vtable);
        if (fn_ == nullptr || table != table_) {
            const widgets::Bound b = widgets::virtual_slot(rdram, w, widgets::slot_set_colour);
            fn_ = b.fn;
            delta_ = b.self - w;
            table_ = table;
        }
        if (fn_ != WidgetSetColour || !direct_) {
            call_game(rdram, ctx, fn_, {w + delta_, g, g, g, a});
            return;
        }
        // The base class's colour setter, worked in place: its stack word placed as the call
        // places it (the alpha in the frame it carves below sp, sp itself as it was), then its
        // four bytes, one word on a word boundary. Its argument registers are left out: the
        // place setter that follows each marker's colour sets all four.
        mem_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::sp]) - 24 + 16) = a;
        const uint32_t self = w + delta_;
        if ((self & 3u) == 0) {
            static_assert(mem::widget::red % 4 == 0 && mem::widget::alpha == mem::widget::red + 3);
            mem_u32(rdram, self + mem::widget::red) = g << 24 | g << 16 | g << 8 | a;
            return;
        }
        mem_u8(rdram, self + mem::widget::red) = static_cast<uint8_t>(g);
        mem_u8(rdram, self + mem::widget::green) = static_cast<uint8_t>(g);
        mem_u8(rdram, self + mem::widget::blue) = static_cast<uint8_t>(g);
        mem_u8(rdram, self + mem::widget::alpha) = static_cast<uint8_t>(a);
    }

private:
    GameFunction fn_ = nullptr;
    uint32_t table_ = 0, delta_ = 0;
    bool direct_ = abi::unpatched(WidgetSetColour);
};

// WidgetSetPosition of a marker: stored in place while it is unpatched, else called. In place,
// the argument registers are set only for the last marker of the list, as its call leaves them:
// an earlier marker's would be set again, before anything reads them, by a later marker's colour
// call or by the last marker's place.
void set_position(uint8_t* rdram, recomp_context* ctx, bool direct, uint32_t w, uint32_t x, uint32_t y) {
    if (!direct) {
        abi::call(WidgetSetPosition, rdram, ctx, w, x, y);
        return;
    }
    if (mem_u32(rdram, w + mem::widget::next) == 0) abi::set_args(ctx, w, x, y);
    mem_s16(rdram, w + mem::widget::x) = static_cast<int16_t>(x);
    mem_s16(rdram, w + mem::widget::y) = static_cast<int16_t>(y);
}

void grey_marker(uint8_t* rdram, recomp_context* ctx, ColourSlot& slot, uint32_t w, bool current) {
    const uint32_t r = mem_u8(rdram, w + mem::widget::red), a = mem_u8(rdram, w + mem::widget::alpha);
    uint32_t g, na;
    if (current) {
        g = r >= 166 ? r - 10 : a > 144 ? 155 : r + 10;
        na = a < 245 ? a + 10 : 255;
    } else {
        g = r > 106 ? r - 10 : r >= 86 ? 96 : r + 10;
        na = a >= 139 ? a - 10 : a >= 118 ? 128 : a + 10;
    }
    slot.call(rdram, ctx, w, g & 0xFF, na & 0xFF);
}

// The markers' render calls. A marker whose class renders with ImageWidgetRender, while that is
// unpatched, is drawn in place: its call's argument words placed, its hook called when one is
// set (the game's own does nothing), then the picture. A picture without children leaves its
// argument registers unset: the next marker's drawing or render call, or the frame's after the
// last, sets all four again before anything reads them.
class MarkerRenders {
public:
    MarkerRenders(uint8_t* rdram, recomp_context* ctx, widgets::Rect r)
        : rdram_(rdram),
          ctx_(ctx),
          calls_(rdram, ctx, r),
          r_(r),
          in_place_(abi::unpatched(ImageWidgetRender)),
          children_direct_(abi::unpatched(WidgetRenderChildren)),
          hooked_(hooks::widgets::morva_image_widget_draw.current() != hooks::widgets::morva_image_widget_draw.own()) {}

    uint32_t render(uint32_t w, uint32_t gfx) {
        const uint32_t t = mem_u32(rdram_, w + mem::widget::vtable);
        if (render_.fn == nullptr || t != table_) {
            const widgets::Bound b = widgets::virtual_slot(rdram_, w, widgets::slot_render);
            render_ = {b.fn, b.self - w};
            table_ = t;
        }
        uint32_t self = w + render_.self;
        if (render_.fn != ImageWidgetRender || !in_place_) return calls_.call(render_.fn, self, gfx);
        widgets::Rect r = r_;
        if (hooked_) {
            calls_.place(self, gfx);
            if (hooks::widgets::morva_image_widget_draw(rdram_, ctx_) != 0) return abi::v0(ctx_);
            self = abi::a0(ctx_);
            gfx = abi::a1(ctx_);
            r = widgets::render_rect(rdram_, ctx_);
        } else {
            // Only the call's stack words: the picture sets all four argument registers again
            // before anything reads them (DrawImageRegion's call, the children's).
            const uint32_t sp = static_cast<uint32_t>(ctx_->gpr[reg::sp]);
            mem_u32(rdram_, sp + 16) = s16_word(r.right);
            mem_u32(rdram_, sp + 20) = s16_word(r.bottom);
        }
        if ((self & 3u) == 0)
            return widgets::draw_picture(rdram_, ctx_, widgets::Aligned{rdram_ + recomp::rdram_offset(self)}, self, gfx, r, children_direct_,
                                across_, down_, tint_, false);
        return widgets::draw_picture(rdram_, ctx_, widgets::Anywhere{rdram_, self}, self, gfx, r, children_direct_, across_, down_,
                                     tint_, false);
    }

private:
    uint8_t* rdram_;
    recomp_context* ctx_;
    widgets::RenderCalls calls_;
    widgets::Rect r_;
    bool in_place_, children_direct_, hooked_;
    uint32_t table_ = 0;
    widgets::Bound render_{nullptr, 0};
    widgets::Scale across_, down_;
    widgets::Tint tint_;
};

}  // namespace
}  // namespace maps_minimap

using namespace maps_minimap;

GAME_FUNC(func_8004A5A8) {
    const uint32_t m = abi::a0(ctx), xw = abi::a1(ctx), yw = abi::a2(ctx), zw = abi::a3(ctx);
    if (mem_u32(rdram, m + mv::shown) == 0) return;
    const uint32_t search = abi::call(func_80049EAC, rdram, ctx, m, xw, yw, zw);
    mem_u32(rdram, m + mv::x) = xw;
    mem_u32(rdram, m + mv::y) = yw;
    mem_u32(rdram, m + mv::z) = zw;
    if (search != 0)
        abi::call(func_8004AF0C, rdram, ctx, m, static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, m + mv::section))),
                  static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, m + mv::section_column))));

    for (uint32_t i = 0; i < 2; i++)
        ease(rdram, m + mv::scroll + 4 * i, m + mv::scroll_target + 4 * i, m + mv::scroll_step + 4 * i);
    for (uint32_t v : {mv::left, mv::top, mv::right, mv::bottom, mv::scale}) ease(rdram, m + v, m + v + 4, m + v + 8);

    const float margin = load_f32(rdram, m + mv::scale), left = load_f32(rdram, m + mv::left),
                top = load_f32(rdram, m + mv::top), right = load_f32(rdram, m + mv::right),
                bottom = load_f32(rdram, m + mv::bottom);
    const uint32_t back = mem_u32(rdram, m + mv::frame), frame = mem_u32(rdram, m + mv::map);
    const float offset = mk(rdram, mem::k_back_offset) * margin;
    abi::call(WidgetSetPosition, rdram, ctx, back, trunc_word(left - offset), trunc_word(top - offset));
    abi::call(WidgetSetWidth, rdram, ctx, back,
              to_unsigned((right - left) + mk(rdram, mem::k_back_width) * margin, kUnsignedBound) & 0xFFFFu);
    abi::call(WidgetSetHeight, rdram, ctx, back,
              to_unsigned((bottom - top) + mk(rdram, mem::k_back_height) * margin, kUnsignedBound) & 0xFFFFu);
    abi::call(WidgetSetPosition, rdram, ctx, frame, trunc_word(left), trunc_word(top));
    abi::call(WidgetSetWidth, rdram, ctx, frame,
              to_unsigned((right - left) + mk(rdram, mem::k_frame_width), kUnsignedBound) & 0xFFFFu);
    abi::call(WidgetSetHeight, rdram, ctx, frame,
              to_unsigned((bottom - top) + mk(rdram, mem::k_frame_height), kUnsignedBound) & 0xFFFFu);

    for (uint32_t w = mem_u32(rdram, m + mv::old_icons); w != 0; w = mem_u32(rdram, w + mem::widget::next)) {
        uint8_t& a = mem_u8(rdram, w + mem::widget::alpha);
        a = a <= 10 ? 0 : static_cast<uint8_t>(a - 10);
    }
    const uint32_t current = mem_u32(rdram, m + mv::highlight);
    const float sx = load_f32(rdram, m + mv::scroll), sy = load_f32(rdram, m + mv::scroll + 4);
    // Each marker of the shown group: its grey and alpha, then its place.
    ColourSlot slot;
    const bool place_direct = abi::unpatched(WidgetSetPosition);
    for (uint32_t w = mem_u32(rdram, m + mv::icons); w != 0; w = mem_u32(rdram, w + mem::widget::next)) {
        grey_marker(rdram, ctx, slot, w, w == current);
        const uint32_t e = location(rdram, m, mem_u8(rdram, w + mem::widget::byte_5c));
        set_position(rdram, ctx, place_direct, w, trunc_word(static_cast<float>(mem_u16(rdram, e + me::x)) + sx),
                     trunc_word(static_cast<float>(mem_u16(rdram, e + me::y)) + sy));
    }
}

GAME_FUNC(func_8004AF0C) {
    const uint32_t m = abi::a0(ctx);
    const uint16_t area = static_cast<uint16_t>(abi::a1(ctx)), sub_area = static_cast<uint16_t>(abi::a2(ctx));
    if (mem_u32(rdram, m + mv::shown) == 0) return;
    mem_u16(rdram, m + mv::section) = area;
    mem_u16(rdram, m + mv::section_column) = sub_area;

    const uint32_t table = mem_u32(rdram, m + mv::data);
    const bool every = table == mem::everywhere_table;
    uint32_t index = 0, e = 0;
    for (;; index++) {
        const uint32_t at = table + me::size * index;
        // Entries are numbered by a u16: a table without its end entry ends there.
        if (index == 0x10000 || mem_u16(rdram, at + me::picture) == 0) {
            mem_u32(rdram, m + mv::highlight) = 0;
            mem_u32(rdram, m + mv::ready) = 0;
            return;
        }
        if (!every &&
            (mem_u16(rdram, at + me::section) != area || mem_u16(rdram, at + me::section_column) != sub_area))
            continue;
        if (abi::call_at(rdram, ctx, fn::MapViewEntryShown, {m, index & 0xFFFFu}) != 0) {
            e = at;
            break;
        }
    }
    store_f32(rdram, m + mv::entry_x, static_cast<float>(mem_u16(rdram, e + me::x)));
    store_f32(rdram, m + mv::entry_y, static_cast<float>(mem_u16(rdram, e + me::y)));

    const bool show_all = mem_u8(rdram, m + mv::show_all) != 0;
    const bool group_change = mem_u16(rdram, e + me::page) != mem_u16(rdram, m + mv::page);
    if (!group_change) {
        const uint32_t found = mem_u16(rdram, e + me::found) != 0 || show_all
                                   ? find_marker(rdram, mem_u32(rdram, m + mv::icons), index)
                                   : 0;
        if (found != 0) {
            if (found == mem_u32(rdram, m + mv::highlight)) return;
            mem_u32(rdram, m + mv::highlight) = found;
            if (show_all) mem_u16(rdram, e + me::found) = 1;
        } else {
            // A location not yet shown (or, against the game's lists, shown without its marker)
            // gets a marker of its own at the head of the list.
            const uint16_t picture = mem_u16(rdram, e + me::picture);
            const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, picture);
            const uint32_t w = abi::call(ImageWidgetInit, rdram, ctx,
                                         abi::call(operator_new, rdram, ctx, mem::widget::size), image);
            mem_u8(rdram, w + mem::widget::byte_5c) = static_cast<uint8_t>(index);
            mem_u16(rdram, w + mem::widget::half_5e) = picture;
            widgets::set_colour(rdram, ctx, w, 155, 155, 155, 0);
            mem_u16(rdram, e + me::found) = 1;
            const uint32_t head = mem_u32(rdram, m + mv::icons);
            mem_u32(rdram, w + mem::widget::previous) = 0;
            mem_u32(rdram, w + mem::widget::next) = head;
            if (head != 0) mem_u32(rdram, head + mem::widget::previous) = w;
            mem_u32(rdram, m + mv::icons) = w;
            mem_u32(rdram, m + mv::highlight) = w;
        }
    } else {
        mem_u16(rdram, m + mv::page) = mem_u16(rdram, e + me::page);
        free_markers(rdram, ctx, mem_u32(rdram, m + mv::old_icons));
        mem_u32(rdram, m + mv::old_icons) = mem_u32(rdram, m + mv::icons);
        mem_u32(rdram, m + mv::icons) = 0;
        mem_u16(rdram, e + me::found) = 1;
        abi::call_at(rdram, ctx, fn::MapViewBuildIcons, {m});
        mem_u32(rdram, m + mv::highlight) = find_marker(rdram, mem_u32(rdram, m + mv::icons), index);
    }

    const uint32_t current = mem_u32(rdram, m + mv::highlight);
    if (mem_u8(rdram, m + mv::style) != 0) {
        store_f32(rdram, m + mv::scroll_target, static_cast<float>(mem_s16(rdram, m + mv::anchor_x)));
        store_f32(rdram, m + mv::scroll_target + 4, static_cast<float>(mem_s16(rdram, m + mv::anchor_y)));
    } else if (current != 0) {
        centre_on_current(rdram, ctx, m, current);
    }
    if (group_change) {
        mem_u32(rdram, m + mv::scroll) = mem_u32(rdram, m + mv::scroll_target);
        mem_u32(rdram, m + mv::scroll + 4) = mem_u32(rdram, m + mv::scroll_target + 4);
    }
    if (current != 0) widgets::set_colour(rdram, ctx, current, 155, 155, 155, 0);
    mem_u32(rdram, m + mv::ready) = 1;
    const float n = mk(rdram, mem::k_scroll_steps);
    for (uint32_t i = 0; i < 8; i += 4)
        store_f32(rdram, m + mv::scroll_step + i,
                  (load_f32(rdram, m + mv::scroll_target + i) - load_f32(rdram, m + mv::scroll + i)) / n);
}

GAME_FUNC(func_8004B6F0) {
    const uint32_t m = abi::a0(ctx), request = abi::a1(ctx) & 0xFFu;
    uint8_t& mode = mem_u8(rdram, m + mv::style);
    if ((request == 1 && mode == 1) || (request == 0 && mode == 0)) return;
    if (request == 0 || request == 1)
        mode = static_cast<uint8_t>(request);
    else if (request == 2)
        mode = mode == 0 ? 1 : 0;
    const bool small = mode == 0;
    mem_u16(rdram, m + mv::anchor_x) = small ? 237 : 177;
    mem_u16(rdram, m + mv::anchor_y) = small ? 163 : 52;
    mem_u16(rdram, m + mv::width) = small ? 60 : 120;
    mem_u16(rdram, m + mv::height) = small ? 60 : 120;
    if (small) {
        store_f32(rdram, m + mv::scale + 4, mk(rdram, mem::k_small_margin));
        const uint32_t current = mem_u32(rdram, m + mv::highlight);
        if (current != 0) {
            centre_on_current(rdram, ctx, m, current);
        } else {
            store_f32(rdram, m + mv::scroll_target, mk(rdram, mem::k_small_scroll_x));
            store_f32(rdram, m + mv::scroll_target + 4, mk(rdram, mem::k_small_scroll_y));
        }
    } else {
        store_f32(rdram, m + mv::scroll_target, mk(rdram, mem::k_large_scroll_x));
        store_f32(rdram, m + mv::scroll_target + 4, mk(rdram, mem::k_large_scroll_y));
        store_f32(rdram, m + mv::scale + 4, mk(rdram, mem::k_large_margin));
    }
    const float x = static_cast<float>(mem_s16(rdram, m + mv::anchor_x)), y = static_cast<float>(mem_s16(rdram, m + mv::anchor_y));
    store_f32(rdram, m + mv::left + 4, x);
    store_f32(rdram, m + mv::top + 4, y);
    store_f32(rdram, m + mv::bottom + 4, y + static_cast<float>(mem_s16(rdram, m + mv::height)));
    const float n = mk(rdram, mem::k_size_steps);
    for (uint32_t v : {mv::left, mv::top, mv::right, mv::bottom, mv::scale})
        store_f32(rdram, m + v + 8, (load_f32(rdram, m + v + 4) - load_f32(rdram, m + v)) / n);
    for (uint32_t i = 0; i < 8; i += 4)
        store_f32(rdram, m + mv::scroll_step + i,
                  (load_f32(rdram, m + mv::scroll_target + i) - load_f32(rdram, m + mv::scroll + i)) / n);
}

GAME_FUNC(func_8004AD14) {
    const uint32_t m = abi::a0(ctx);
    hooks::maps::morva_minimap_begin(rdram, ctx);
    uint32_t gfx = abi::a1(ctx);
    if (mem_u32(rdram, m + mv::shown) != 0 && mem_u32(rdram, m + mv::highlight) != 0) {
        if (mem_u16(rdram, mem::minimap_dirty) != 0) mem_u16(rdram, mem::minimap_dirty) = 0;
        const uint32_t width = abi::call(GetScreenWidth, rdram, ctx), height = abi::call(GetScreenHeight, rdram, ctx);
        gfx = abi::call(BeginImageDrawing, rdram, ctx, gfx, 6, width, height);
        {
            widgets::RenderCalls whole(rdram, ctx, {0, 0, 320, 240});
            gfx = whole.render(mem_u32(rdram, m + mv::frame), gfx);
        }
        {
            const widgets::Rect window{static_cast<int16_t>(recomp::trunc_w_s(load_f32(rdram, m + mv::left))),
                                       static_cast<int16_t>(recomp::trunc_w_s(load_f32(rdram, m + mv::top))),
                                       static_cast<int16_t>(recomp::trunc_w_s(load_f32(rdram, m + mv::right))),
                                       static_cast<int16_t>(recomp::trunc_w_s(load_f32(rdram, m + mv::bottom)))};
            MarkerRenders markers(rdram, ctx, window);
            for (uint32_t list : {mv::old_icons, mv::icons})
                for (uint32_t w = mem_u32(rdram, m + list); w != 0; w = mem_u32(rdram, w + mem::widget::next))
                    gfx = markers.render(w, gfx);
        }
        widgets::RenderCalls whole(rdram, ctx, {0, 0, 320, 240});
        gfx = whole.render(mem_u32(rdram, m + mv::map), gfx);
    }
    gfx = hooks::maps::morva_minimap_end(rdram, ctx, gfx);
    abi::ret(ctx, gfx);
}

GAME_FUNC(func_8004B530) {
    const uint32_t m = abi::a0(ctx);
    free_markers(rdram, ctx, mem_u32(rdram, m + mv::old_icons));
    free_markers(rdram, ctx, mem_u32(rdram, m + mv::icons));
    mem_u32(rdram, m + mv::old_icons) = 0;
    mem_u32(rdram, m + mv::icons) = 0;
    mem_u32(rdram, m + mv::highlight) = 0;
    abi::ret(ctx, 1);
}

}  // namespace game
