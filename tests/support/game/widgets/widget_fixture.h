#pragma once
// Fixture for the widget and font tests: console memory with the game's function table, a
// game heap with a leak count, the widget classes' virtual tables planted where the game
// keeps them, recording doubles for image loading, release and drawing, and builders for
// recording widget classes, fonts and image items.
#include <initializer_list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "heap/heap.h"
#include "hooks/hooks.h"
#include "kit.h"
#include "recorder.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace widgettest {

namespace w = game::widgets;

// Where the tests' display lists are written.
inline constexpr uint32_t kGfx = 0x80400000u;

inline constexpr uint32_t kHeap = 0x80300000, kHeapSize = 0x80000;
inline constexpr uint32_t kDrawTintedRect = 0x8009CBE8;
inline constexpr uint32_t kDrawImageRegion = 0x8009AA80, kFreeBundleImage = 0x8009CB54, kLoadBundleImage = 0x8009A7E8;

// Console addresses of the widget functions (for virtual tables and callbacks).
namespace fn {
inline constexpr uint32_t destroy = 0x800AD5CC, get_width = 0x800AD630, get_height = 0x800AD640;
inline constexpr uint32_t update_children = 0x800ADA64, add_child = 0x800ADC90, remove_child = 0x800ADCDC;
inline constexpr uint32_t render_children = 0x800AD970, set_colour = 0x800AD648, dispatch = 0x800AD708;
inline constexpr uint32_t on_up = 0x800ADD64;  // the fourteen handlers follow every 0x34 bytes
inline constexpr uint32_t image_destroy = 0x800AF61C, image_render = 0x800AF674, image_update = 0x800AFA4C;
inline constexpr uint32_t image_kind = 0x800AFA68, group_destroy = 0x800AFAC0, group_render = 0x800AFAE4;
inline constexpr uint32_t group_update = 0x800AFB1C, group_kind = 0x800AFB38;
inline constexpr uint32_t text_box_destroy = 0x800AE168, text_box_render = 0x800AE1E0, text_box_width = 0x800AE4D0;
inline constexpr uint32_t text_box_height = 0x800AE548, text_box_update = 0x800AE59C, text_box_kind = 0x800AE680;
inline constexpr uint32_t shadow_destroy = 0x800AE7E0, shadow_render = 0x800AE858, shadow_width = 0x800AEDB8;
inline constexpr uint32_t shadow_height = 0x800AEE40, shadow_update = 0x800AEEAC, shadow_kind = 0x800AEF88;
inline constexpr uint32_t label_destroy = 0x800AF090, label_render = 0x800AF108, label_width = 0x800AF3C4;
inline constexpr uint32_t label_height = 0x800AF434, label_update = 0x800AF488, label_kind = 0x800AF564;
inline constexpr uint32_t list_destroy = 0x800AFCC4, list_render = 0x800AFDA8, list_update = 0x800AFE88;
inline constexpr uint32_t list_kind = 0x800B046C;
inline constexpr uint32_t grid_destroy = 0x800B0978, grid_render = 0x800B0A54, grid_update = 0x800B0B34;
inline constexpr uint32_t grid_kind = 0x800B0E44;
inline constexpr uint32_t pane_destroy = 0x800B1144, pane_render = 0x800B1228, pane_update = 0x800B1308;
inline constexpr uint32_t pane_kind = 0x800B1630;
inline constexpr uint32_t linked_destroy = 0x800B178C, linked_render = 0x800B1834, linked_update = 0x800B1908;
inline constexpr uint32_t linked_kind = 0x800B1BEC;
inline constexpr uint32_t rect_destroy = 0x800B33F4, rect_render = 0x800B3418, rect_update = 0x800B370C;
inline constexpr uint32_t rect_kind = 0x800B3728;
}  // namespace fn

// Game data the text and list classes read, as the tests plant it.
namespace data {
inline constexpr uint32_t text_box_default = 0x800D5CF4, shadow_default = 0x800D5DE4, label_default = 0x800D5EF4;
inline constexpr uint32_t text_box_scale = 0x800D5CF8, shadow_scale = 0x800D5DE8, label_scale = 0x800D5EF8;
inline constexpr uint32_t text_box_bounds = 0x800D5CFC, label_bounds = 0x800D5EFC;  // red, green, blue, alpha
inline constexpr uint32_t shadow_bounds = 0x800D5DEC;      // shadow red, green, blue, alpha
inline constexpr uint32_t shadow_text_bounds = 0x800D5E00;  // text red, green, blue; alpha at 0x800D5E10
inline constexpr uint32_t shadow_text_alpha_bound = 0x800D5E10;
inline constexpr uint32_t shadow_text_visible = 0x800D5DFC, shadow_text_alpha = 0x800D5E0C;
inline constexpr uint32_t list_alpha_scale = 0x800D6194, list_alpha_bound = 0x800D6198;
inline constexpr uint32_t rect_bounds = 0x800D6510;  // red, green, blue, alpha
// The game's own bound of its float-to-unsigned conversions.
inline constexpr float bound = 2147483648.0f;
}  // namespace data

// A recorded DrawImageRegion call.
struct Draw {
    uint32_t gfx, image;
    float x, y;
    uint32_t left, top, right, bottom;
    float xs, ys;
    uint32_t r, g, b, a;
};

inline float as_float(uint32_t w) { return game::abi::arg_float_word(w); }

class WidgetTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        game::hooks::reset();
        kit::call(game::HeapInit, kHeap, kHeapSize);
        heap_start_ = heap_used();
        plant_game_vtables();
        plant_text_data();
        kit::wf32(game::mem::fade, 1.0f);
        for (uint32_t i = 0; i < 4; i++) kit::wf32(game::mem::image_thresholds + 4 * i, 2147483648.0f);
    }
    void TearDown() override {
        rec_.reset();
        game::hooks::reset();
        kit::RdramTest::TearDown();
    }

    kit::Recorder& rec() {
        if (!rec_) rec_ = std::make_unique<kit::Recorder>();
        return *rec_;
    }

    // Heap bytes in use beyond those of an empty heap.
    static uint32_t heap_used() { return kit::r32(game::mem::bytes_used); }
    uint32_t leaked() const { return heap_used() - heap_start_; }

    // A virtual table of 8-byte entries at `at`: {slot, function} pairs, this-delta 0.
    static void plant_vtable(uint32_t at, std::initializer_list<std::pair<uint32_t, uint32_t>> slots) {
        for (auto [slot, f] : slots) {
            kit::w16(at + 8 * slot, 0);
            kit::w32(at + 8 * slot + 4, f);
        }
    }
    static void plant_base_slots(uint32_t at) {
        plant_vtable(at, {{1, fn::destroy}, {3, fn::get_width}, {4, fn::get_height}, {5, fn::update_children},
                          {6, fn::add_child}, {7, fn::remove_child}, {8, fn::render_children},
                          {9, fn::set_colour}, {10, fn::dispatch}});
        for (uint32_t i = 0; i < 14; i++) plant_vtable(at, {{11 + i, fn::on_up + 0x34 * i}});
    }
    static void plant_game_vtables() {
        plant_base_slots(game::mem::base_vtable);
        plant_base_slots(game::mem::image_vtable);
        plant_vtable(game::mem::image_vtable, {{1, fn::image_destroy}, {2, fn::image_kind}, {5, fn::image_update},
                                       {8, fn::image_render}});
        plant_base_slots(game::mem::group_vtable);
        plant_vtable(game::mem::group_vtable, {{1, fn::group_destroy}, {2, fn::group_kind}, {5, fn::group_update},
                                       {8, fn::group_render}});
        for (uint32_t t : {text_box_vtable, shadow_vtable, label_vtable, list_vtable}) plant_base_slots(t);
        plant_vtable(text_box_vtable, {{1, fn::text_box_destroy}, {2, fn::text_box_kind}, {3, fn::text_box_width},
                                       {4, fn::text_box_height}, {5, fn::text_box_update}, {8, fn::text_box_render}});
        plant_vtable(shadow_vtable, {{1, fn::shadow_destroy}, {2, fn::shadow_kind}, {3, fn::shadow_width},
                                     {4, fn::shadow_height}, {5, fn::shadow_update}, {8, fn::shadow_render}});
        plant_vtable(label_vtable, {{1, fn::label_destroy}, {2, fn::label_kind}, {3, fn::label_width},
                                    {4, fn::label_height}, {5, fn::label_update}, {8, fn::label_render}});
        plant_vtable(list_vtable, {{1, fn::list_destroy}, {2, fn::list_kind}, {5, fn::list_update},
                                   {8, fn::list_render}});
        for (uint32_t t : {grid_vtable, pane_vtable, linked_vtable, rect_vtable}) plant_base_slots(t);
        plant_vtable(grid_vtable, {{1, fn::grid_destroy}, {2, fn::grid_kind}, {5, fn::grid_update},
                                   {8, fn::grid_render}});
        plant_vtable(pane_vtable, {{1, fn::pane_destroy}, {2, fn::pane_kind}, {5, fn::pane_update},
                                   {8, fn::pane_render}});
        plant_vtable(linked_vtable, {{1, fn::linked_destroy}, {2, fn::linked_kind}, {5, fn::linked_update},
                                     {8, fn::linked_render}});
        plant_vtable(rect_vtable, {{1, fn::rect_destroy}, {2, fn::rect_kind}, {5, fn::rect_update},
                                   {8, fn::rect_render}});
    }
    static constexpr uint32_t text_box_vtable = 0x800D5D10, shadow_vtable = 0x800D5E18, label_vtable = 0x800D5F10;
    static constexpr uint32_t list_vtable = 0x800D61A0, grid_vtable = 0x800D6278, pane_vtable = 0x800D6358;
    static constexpr uint32_t linked_vtable = 0x800D6430, rect_vtable = 0x800D6520;
    // The text and list classes' game data: scales 1, short default texts, every
    // conversion bound the game's own, the shadow box's text factors and the list's alpha
    // divisor 255.
    static void plant_text_data() {
        kit::write_string(data::text_box_default, "box");
        kit::write_string(data::shadow_default, "shd");
        kit::write_string(data::label_default, "lbl");
        for (uint32_t a : {data::text_box_scale, data::shadow_scale, data::label_scale}) kit::wf32(a, 1.0f);
        for (uint32_t i = 0; i < 4; i++)
            for (uint32_t a : {data::text_box_bounds, data::label_bounds, data::shadow_bounds})
                kit::wf32(a + 4 * i, data::bound);
        for (uint32_t a : {data::shadow_text_bounds, data::shadow_text_bounds + 4, data::shadow_text_bounds + 8,
                           data::shadow_text_alpha_bound, data::list_alpha_bound})
            kit::wf32(a, data::bound);
        for (uint32_t i = 0; i < 4; i++) kit::wf32(data::rect_bounds + 4 * i, data::bound);
        for (uint32_t a : {data::shadow_text_visible, data::shadow_text_alpha, data::list_alpha_scale})
            kit::wf32(a, 255.0f);
    }

    // Widgets on the game heap, as the game makes them.
    static uint32_t new_widget() { return kit::call(game::operator_new, game::mem::widget::size).u32(); }
    static uint32_t new_group() { return kit::call(game::WidgetGroupInit, new_widget()).u32(); }
    static uint32_t new_image_widget(uint32_t image) { return kit::call(game::ImageWidgetInit, new_widget(), image).u32(); }
    static void add(uint32_t parent, uint32_t child) { kit::call(game::WidgetAddChild, parent, child); }

    // A widget class whose slots (given by number) are recording doubles named "slot N",
    // the others the base class's. `body` answers the calls. Gives its virtual table.
    uint32_t recording_class(std::initializer_list<uint32_t> slots, kit::Recorder::Body body = {}) {
        const uint32_t table = kit::alloc(8 * 32, 8);
        plant_base_slots(table);
        for (uint32_t s : slots) {
            const uint32_t address = 0x80F00000u + 0x100u * next_class_ + 0x10u * s;
            rec().at(address, "slot " + std::to_string(s), 6, body);
            plant_vtable(table, {{s, address}});
        }
        next_class_++;
        return table;
    }
    // A fixture widget (not on the heap) of a class.
    static uint32_t widget_of(uint32_t table) {
        const uint32_t a = kit::alloc(game::mem::widget::size, 8);
        kit::call(game::WidgetInit, a);
        kit::w32(a + game::mem::widget::vtable, table);
        return a;
    }

    // An image item: format, width, height and pixel data.
    static uint32_t image_item(uint16_t format, uint16_t width, uint16_t height, uint32_t pixels = 0) {
        const uint32_t item = kit::alloc(0x18, 8);
        kit::w16(item + 0x08, format);
        kit::w16(item + 0x0A, width);
        kit::w16(item + 0x0C, height);
        kit::w32(item + 0x14, pixels);
        return item;
    }

    // DrawImageRegion recorded; each call advances the display list by 8.
    void record_draws() {
        rec().at(kDrawImageRegion, "DrawImageRegion", 14,
                 [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
    }
    std::vector<Draw> draws() const {
        std::vector<Draw> out;
        for (const kit::Call& c : rec_->calls_of("DrawImageRegion")) {
            const auto& a = c.args;
            out.push_back({a[0], a[1], as_float(a[2]), as_float(a[3]), a[4], a[5], a[6], a[7], as_float(a[8]),
                           as_float(a[9]), a[10], a[11], a[12], a[13]});
        }
        return out;
    }
    // A recorded DrawTintedRect call: corners and colour.
    struct TintedRect {
        uint32_t x0, y0, x1, y1, r, g, b, a;
        bool operator==(const TintedRect&) const = default;
        friend std::ostream& operator<<(std::ostream& o, const TintedRect& t) {
            return o << "(" << t.x0 << ", " << t.y0 << ")-(" << t.x1 << ", " << t.y1 << ") rgba " << t.r << " " << t.g
                     << " " << t.b << " " << t.a;
        }
    };
    // DrawTintedRect recorded; each call advances the display list by 8.
    void record_rects() {
        rec().at(kDrawTintedRect, "DrawTintedRect", 9,
                 [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
    }
    std::vector<TintedRect> rects() const {
        std::vector<TintedRect> out;
        for (const kit::Call& c : rec_->calls_of("DrawTintedRect")) {
            const auto& a = c.args;
            out.push_back({a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]});
        }
        return out;
    }

    // FreeBundleImage recorded (both of its addresses and direct calls).
    void record_image_release() { rec().at(kFreeBundleImage, "FreeBundleImage", 1); }
    std::vector<uint32_t> released_images() const {
        std::vector<uint32_t> out;
        for (const kit::Call& c : rec_->calls_of("FreeBundleImage")) out.push_back(c.args[0]);
        return out;
    }

    std::unique_ptr<kit::Recorder> rec_;
    uint32_t heap_start_ = 0;
    uint32_t next_class_ = 0;
};

// The game heap replaced for one test by a bump allocator that knows every block's exact
// size and tag, fills each new block with garbage (the heap does not clear) and follows it
// with guard bytes, so that a write past a block is found.
class GuardedHeap {
public:
    struct Block {
        uint32_t address, size, tag;
        bool live;
    };
    static constexpr uint32_t kHeapAlloc = 0x8008E6B0, kHeapFree = 0x8008E7EC, kGuard = 16;
    static constexpr uint8_t kGuardByte = 0xA5, kGarbage = 0xEE;

    explicit GuardedHeap(kit::Recorder& rec) {
        rec.at(kHeapAlloc, "HeapAlloc", 3, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t size = kit::arg_u32(ctx, 0);
            if (size == 0) return 0u;
            const uint32_t a = kit::alloc(size + kGuard, 8);
            for (uint32_t i = 0; i < size; i++) kit::w8(a + i, kGarbage);
            for (uint32_t i = 0; i < kGuard; i++) kit::w8(a + size + i, kGuardByte);
            blocks_.push_back({a, size, kit::arg_u32(ctx, 1), true});
            return a;
        });
        rec.at(kHeapFree, "HeapFree", 3, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t a = kit::arg_u32(ctx, 0);
            if (a == 0) return 0u;
            Block* b = find(a);
            if (b == nullptr || !b->live) {
                ADD_FAILURE() << "HeapFree of 0x" << std::hex << a << ", not a live block";
                return 0u;
            }
            b->live = false;
            return 0u;
        });
    }
    const std::vector<Block>& blocks() const { return blocks_; }
    Block* find(uint32_t address) {
        for (Block& b : blocks_)
            if (b.address == address) return &b;
        return nullptr;
    }
    // Blocks not freed.
    std::size_t live() const {
        std::size_t n = 0;
        for (const Block& b : blocks_) n += b.live ? 1 : 0;
        return n;
    }
    // True when no byte after any block (freed ones included) was written.
    bool guards_intact() const {
        for (const Block& b : blocks_)
            for (uint32_t i = 0; i < kGuard; i++)
                if (kit::r8(b.address + b.size + i) != kGuardByte) return false;
        return true;
    }

private:
    std::vector<Block> blocks_;
};

// A font planted directly: sheets of `rows` x `columns` cells of cw x ch pixels (one by
// default, id 1; the first is current), all with the same image and glyph widths, colour
// 200, 150, 100, 255, default scale 1. The character map sends 'a'.. to glyphs 0.. in order,
// ' ' to `space_glyph`, and every other code to '+'.
struct FontDesc {
    uint16_t cw = 6, ch = 8;
    uint8_t rows = 4, columns = 4;
    std::vector<uint16_t> widths;
    uint8_t space_glyph = 15;
    std::vector<uint32_t> sheet_ids = {1};
};
inline uint32_t plant_font(const FontDesc& s) {
    const uint32_t sheets = static_cast<uint32_t>(s.sheet_ids.size());
    const uint32_t font = kit::alloc(32, 8), table = kit::alloc(24 * sheets, 8);
    const uint32_t image = kit::alloc(0x18, 8);
    const uint16_t image_width = static_cast<uint16_t>(s.cw * s.columns), image_height = static_cast<uint16_t>(s.ch * s.rows);
    kit::w16(image + 0x0A, image_width);
    kit::w16(image + 0x0C, image_height);
    const uint32_t widths = kit::alloc(2u * s.rows * s.columns, 8);
    for (uint32_t g = 0; g < s.widths.size(); g++) kit::w16(widths + 2 * g, s.widths[g]);
    for (uint32_t i = 0; i < sheets; i++) {
        const uint32_t sheet = table + 24 * i;
        kit::w32(sheet + 0x00, s.sheet_ids[i]);
        kit::w32(sheet + 0x04, image);
        kit::w16(sheet + 0x08, s.cw);
        kit::w16(sheet + 0x0A, s.ch);
        kit::w16(sheet + 0x0C, image_width);
        kit::w16(sheet + 0x0E, image_height);
        kit::w32(sheet + 0x10, widths);
        kit::w8(sheet + 0x14, s.rows);
        kit::w8(sheet + 0x15, s.columns);
    }
    kit::w32(font + 0x00, table);
    kit::w32(font + 0x04, image);
    kit::w8(font + 0x09, static_cast<uint8_t>(sheets));
    kit::w8(font + 0x0A, static_cast<uint8_t>(sheets));
    kit::w16(font + 0x0C, s.cw);
    kit::w16(font + 0x0E, s.ch);
    kit::wf32(font + 0x14, 1.0f);
    kit::w32(font + 0x18, widths);
    for (uint32_t i = 0; i < 4; i++) kit::w8(font + 0x1C + i, static_cast<uint8_t>(i == 3 ? 255 : 200 - 50 * i));
    // The map ends where the interface's font word begins: codes from there on are not planted.
    for (uint32_t c = 0; c < game::mem::widget_font - game::mem::char_map; c++) kit::w8(game::mem::char_map + c, w::no_glyph);
    for (uint32_t c = 'a'; c < 'a' + s.widths.size() && c <= 'z'; c++)
        if (c - 'a' != s.space_glyph) kit::w8(game::mem::char_map + c, static_cast<uint8_t>(c - 'a'));
    kit::w8(game::mem::char_map + ' ', s.space_glyph);
    return font;
}

}  // namespace widgettest
