// Font: a table of sheets (one image cut into equal glyph cells each), one of them current,
// with glyph widths measured from the sheet's pixels when it is added.
#include "heap/heap.h"
#include "widgets/font_data.h"
#include "memory/memory.h"
#include "memory/records/events.h"
#include "memory/records/world.h"

namespace game {

using namespace widgets;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Makes sheet `sheet` the font's current one in every copied field (not the index byte).
void copy_current(uint8_t* rdram, uint32_t font, uint32_t sheet) {
    mem_u16(rdram, font + mem::font::cell_width) = mem_u16(rdram, sheet + mem::font_sheet::cell_width);
    mem_u16(rdram, font + mem::font::cell_height) = mem_u16(rdram, sheet + mem::font_sheet::cell_height);
    mem_u16(rdram, font + mem::font::image_width) = mem_u16(rdram, sheet + mem::font_sheet::image_width);
    mem_u32(rdram, font + mem::font::widths) = mem_u32(rdram, sheet + mem::font_sheet::widths);
    mem_u16(rdram, font + mem::font::image_height) = mem_u16(rdram, sheet + mem::font_sheet::image_height);
}

// One pixel of an image of 32-, 16- or 8-bit pixels, by pixel index.
uint32_t pixel(uint8_t* rdram, uint32_t pixels, uint32_t bytes, uint32_t index) {
    const uint32_t a = pixels + index * bytes;
    if (bytes == 4) return mem_u32(rdram, a);
    if (bytes == 2) return mem_u16(rdram, a);
    return mem_u8(rdram, a);
}

}  // namespace

GAME_FUNC(FontInit) {
    const uint32_t font = abi::a0(ctx);
    const uint8_t capacity = static_cast<uint8_t>(abi::a1(ctx));
    const uint32_t table = heap_alloc(rdram, ctx, capacity * mem::font_sheet::size, mem::font_tag, 0);
    mem_u32(rdram, font + mem::font::table) = table;
    if (table == 0) {
        abi::ret(ctx, 0);
        return;
    }
    for (uint32_t i = 0; i < capacity; i++) {
        const uint32_t sheet = table + mem::font_sheet::size * i;
        mem_u32(rdram, sheet + mem::font_sheet::id) = 0;
        mem_u32(rdram, sheet + mem::font_sheet::image) = 0;
        for (uint32_t h : {mem::font_sheet::cell_width, mem::font_sheet::cell_height, mem::font_sheet::image_width, mem::font_sheet::image_height}) mem_u16(rdram, sheet + h) = 0;
        mem_u8(rdram, sheet + mem::font_sheet::rows) = 0;
        mem_u8(rdram, sheet + mem::font_sheet::columns) = 0;
    }
    mem_u8(rdram, font + mem::font::red) = 225;
    mem_u8(rdram, font + mem::font::green) = 225;
    mem_u8(rdram, font + mem::font::blue) = 225;
    mem_u8(rdram, font + mem::font::alpha) = 255;
    mem_u8(rdram, font + mem::font::count) = 0;
    mem_u8(rdram, font + mem::font::capacity) = capacity;
    mem_u8(rdram, font + mem::font::index) = 0;
    mem_u32(rdram, font + mem::font::image) = 0;
    mem_u32(rdram, font + mem::font::default_scale) = mem_u32(rdram, mem::font_default_scale);
    abi::ret(ctx, 1);
}

GAME_FUNC(FontRelease) {
    const uint32_t font = abi::a0(ctx);
    const uint32_t table = mem_u32(rdram, font + mem::font::table);
    for (uint32_t i = 0; i < mem_u8(rdram, font + mem::font::count); i++) {
        const uint32_t sheet = table + mem::font_sheet::size * i;
        const uint32_t image = mem_u32(rdram, sheet + mem::font_sheet::image);
        if (image == 0) continue;
        abi::call(FreeBundleImage, rdram, ctx, image);
        mem_u32(rdram, sheet + mem::font_sheet::image) = 0;
        mem_u32(rdram, sheet + mem::font_sheet::id) = 0;
        heap_free(rdram, ctx, mem_u32(rdram, sheet + mem::font_sheet::widths), mem::font_tag, 0);
    }
    heap_free(rdram, ctx, table, mem::font_tag, 0);
}

// The sheet counts from the moment it is tried: one whose image does not load stays with id 0
// and no image, and the font is left without an image.
GAME_FUNC(FontAddSheet) {
    const uint32_t font = abi::a0(ctx), id = abi::a1(ctx);
    const uint8_t rows = static_cast<uint8_t>(abi::a2(ctx)), columns = static_cast<uint8_t>(abi::a3(ctx));
    const uint8_t count = mem_u8(rdram, font + mem::font::count);
    if (count >= mem_u8(rdram, font + mem::font::capacity)) {
        abi::ret(ctx, 0);
        return;
    }
    if (count == 0) mem_u8(rdram, font + mem::font::index) = 0;
    mem_u8(rdram, font + mem::font::count) = static_cast<uint8_t>(count + 1);
    const uint32_t sheet = mem_u32(rdram, font + mem::font::table) + mem::font_sheet::size * count;
    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, id);
    mem_u32(rdram, font + mem::font::image) = image;
    if (image == 0) {
        abi::ret(ctx, 0);
        return;
    }
    mem_u32(rdram, sheet + mem::font_sheet::image) = image;
    const uint16_t width = mem_u16(rdram, image + mem::image_item::width), height = mem_u16(rdram, image + mem::image_item::height);
    mem_u16(rdram, sheet + mem::font_sheet::image_width) = width;
    mem_u16(rdram, sheet + mem::font_sheet::image_height) = height;
    mem_u32(rdram, sheet + mem::font_sheet::id) = id;
    if (columns == 0) recomp::do_break(mem::font_no_columns_trap);
    mem_u16(rdram, sheet + mem::font_sheet::cell_width) = static_cast<uint16_t>(width / columns);
    if (rows == 0) recomp::do_break(mem::font_no_rows_trap);
    mem_u16(rdram, sheet + mem::font_sheet::cell_height) = static_cast<uint16_t>(height / rows);
    const uint32_t widths = heap_alloc(rdram, ctx, 2u * rows * columns, mem::font_tag, 0);
    mem_u8(rdram, sheet + mem::font_sheet::rows) = rows;
    mem_u8(rdram, sheet + mem::font_sheet::columns) = columns;
    mem_u32(rdram, sheet + mem::font_sheet::widths) = widths;
    call_game(rdram, ctx, FontMeasureGlyphs, {font, image, widths, rows, columns});
    hooks::widgets::hd_text_font_sheet_added(rdram, id, sheet);
    copy_current(rdram, font, sheet);
    abi::ret(ctx, 1);
}

// Each glyph's width comes from the top pixel row of its cell: the background colour is
// the cell's rightmost top pixel when the next cell starts with it too, and the glyph ends
// after the last top pixel of another colour. A top row of one colour gives width 0 (the
// scan stops at the cell's left edge). Every entry starts as the cell width, so a sheet of
// an unknown format still has a table of valid widths.
GAME_FUNC(FontMeasureGlyphs) {
    const uint32_t image = abi::a1(ctx), widths = abi::a2(ctx);
    const uint16_t rows = static_cast<uint16_t>(abi::a3(ctx)), columns = static_cast<uint16_t>(abi::arg(rdram, ctx, 4));
    const uint16_t W = mem_u16(rdram, image + mem::image_item::width), H = mem_u16(rdram, image + mem::image_item::height);
    if (columns == 0 || rows == 0) recomp::do_break(mem::glyph_measure_trap);
    const uint32_t cw = static_cast<uint16_t>(W / columns), ch = static_cast<uint16_t>(H / rows);
    const uint32_t pixels = mem_u32(rdram, image + mem::image_item::texels);
    const uint16_t format = mem_u16(rdram, image + mem::image_item::format);
    const uint32_t glyphs = static_cast<uint32_t>(rows) * columns;
    for (uint32_t g = 0; g < glyphs; g++) mem_u16(rdram, widths + 2 * g) = static_cast<uint16_t>(cw);
    if (format < 1 || format > 9) {
        abi::ret(ctx, 0);
        return;
    }
    if (cw != 0) {
        const uint32_t bytes = format == 1 ? 4 : format <= 3 ? 2 : 1;
        const uint32_t nibble_ref = format >= 7 ? mem_u8(rdram, pixels + cw) & 7u : 0;
        for (uint32_t g = 0; g < glyphs; g++) {
            const uint32_t base = (g % rows) * ch * W + (g / rows) * cw;
            uint32_t w = cw - 1;
            if (format <= 6) {
                const uint32_t ref = pixel(rdram, pixels, bytes, base + cw - 1);
                if (ref != pixel(rdram, pixels, bytes, base + cw)) continue;
                while (w > 0 && pixel(rdram, pixels, bytes, base + w - 1) == ref) w--;
            } else {
                // 4-bit pixels: the byte at the pixel index, its high nibble's low three bits.
                while (w > 0 && ((mem_u8(rdram, pixels + base + w - 1) >> 4) & 7u) == nibble_ref) w--;
            }
            mem_u16(rdram, widths + 2 * g) = static_cast<uint16_t>(w);
        }
    }
    abi::ret(ctx, 1);
}

GAME_FUNC(FontSelectSheet) {
    const uint32_t font = abi::a0(ctx), id = abi::a1(ctx);
    const uint32_t table = mem_u32(rdram, font + mem::font::table);
    for (uint32_t i = 0; i < mem_u8(rdram, font + mem::font::count); i++) {
        const uint32_t sheet = table + mem::font_sheet::size * i;
        if (mem_u32(rdram, sheet + mem::font_sheet::id) != id) continue;
        mem_u8(rdram, font + mem::font::index) = static_cast<uint8_t>(i);
        copy_current(rdram, font, sheet);
        mem_u32(rdram, font + mem::font::image) = mem_u32(rdram, sheet + mem::font_sheet::image);
        abi::ret(ctx, 1);
        return;
    }
    abi::ret(ctx, 0);
}

}  // namespace game
