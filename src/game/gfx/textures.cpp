// Texture sizes, the texture upload, tile descriptors, scrolling and the texture item's set-up
// and release (kind 1).
#include "assets/assets.h"
#include "memory/prelude.h"
#include "crash/crash.h"
#include "gfx/gfx.h"
#include "gfx/hooks.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "recomp/fatal.h"
#include "memory/memory.h"
#include "memory/records/gfx.h"

namespace game {
namespace {

using recomp::mem_s16;
using recomp::mem_s8;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
namespace tex = mem::texture_item;
namespace data = mem::texture_data;

int32_t call_s32(uint8_t* rdram, recomp_context* ctx, GameFunction f, uint32_t x0, uint32_t x1 = 0, uint32_t x2 = 0) {
    return static_cast<int32_t>(abi::call(f, rdram, ctx, x0, x1, x2));
}

// The texture's own buffer copy, made at set-up for every texture that asks for one.
void release_texture_copy(uint8_t* rdram, recomp_context* ctx, uint32_t texture) {
    // Without flag_own_copy, buffer_b is the same address as buffer_a and not a heap block of its
    // own, so only flagged textures may free it.
    if (mem_u16(rdram, mem_u32(rdram, texture + tex::data) + data::flags) & data::flag_own_copy)
        heap_free(rdram, ctx, mem_u32(rdram, texture + tex::buffer_b), mem::module_tag, 0);
}

// Indexed by the format, 0 to 8. The low 18 bits must stay zero because LoadTexture ORs the line
// length and the texture memory offset into them.
constexpr uint32_t kTileWords[9] = {0xF5100000, 0xF5700000, 0xF5480000, 0xF5680000, 0xF5880000,
                                    0xF5400000, 0xF5600000, 0xF5800000, 0xF5180000};

}  // namespace

// A code of -1 means half a byte per texel. Each row takes at least 8 bytes: 16x16 at half a byte
// is 128 bytes, while 8x8 is 64 and not 32. With code 2, a 2x4 level takes 32 bytes.
GAME_FUNC(TextureLevelBytes) {
    const int32_t w = static_cast<int32_t>(abi::a0(ctx)), h = static_cast<int32_t>(abi::a1(ctx));
    const int32_t code = static_cast<int32_t>(abi::a2(ctx));
    int32_t bytes;
    if (code == -1)
        bytes = w > 15 ? (w * h) / 2 : 8 * h;
    else
        bytes = w * code > 7 ? w * code * h : 8 * h;
    abi::ret(ctx, static_cast<uint32_t>(bytes));
}

// A negative size never reaches 0 by halving: it counts as no size at all.
GAME_FUNC(TextureLog2) {
    int32_t n = static_cast<int32_t>(abi::a0(ctx));
    int32_t k = 0;
    // Counts the halvings down to 0 and returns one less: 32 goes 16, 8, 4, 2, 1, 0, six steps, so
    // the result is 5. For 0 or less the loop never runs and the result is -1.
    while (n > 0) {
        n = call_s32(rdram, ctx, func_80093824, static_cast<uint32_t>(n));
        k++;
    }
    abi::ret(ctx, static_cast<uint32_t>(k - 1));
}

GAME_FUNC(TextureShiftLog2) {
    const int32_t a = static_cast<int32_t>(abi::a0(ctx)), b = static_cast<int32_t>(abi::a1(ctx));
    // A zero divisor stops the game here. INT32_MIN / -1 is handled below because that quotient
    // overflows in C++. An ordinary case is 64 / 16 = 4, giving 2.
    if (b == 0) recomp::do_break(fn::TextureShiftLog2);
    const int32_t q = (a == INT32_MIN && b == -1) ? a : a / b;
    abi::ret(ctx, static_cast<uint32_t>(call_s32(rdram, ctx, TextureLog2, static_cast<uint32_t>(q))));
}

GAME_FUNC(BuildTextureUpload) {
    uint32_t gfx = abi::a0(ctx);
    const uint32_t item = abi::a1(ctx);
    // When the hook refuses the item, the method returns before it appends any load commands of
    // its own.
    if (!hooks::gfx::texture_ok(rdram, gfx, item)) {
        abi::ret(ctx, gfx);
        return;
    }
    const uint32_t header = mem_u32(rdram, item + tex::data);
    append_command(rdram, gfx, 0xE7000000, 0);
    append_command(rdram, gfx, 0xE8000000, 0);
    // Segments 11 and 12 are set to the shown texels and the palette, and the loads below name
    // them as 0x0B000000 and 0x0C000000. Since the shown pointer is read here, an animation step
    // has to swap its buffers before this call.
    append_command(rdram, gfx, 0xDB06002C, gfx::physical(mem_u32(rdram, header + data::shown)));
    append_command(rdram, gfx, 0xDB060030, gfx::physical(mem_u32(rdram, header + data::palette)));
    const int16_t format = mem_s16(rdram, header + data::format);
    if (format < 0 || format > 8) crash_from(rdram, ctx, fn::BuildTextureUpload);
    const int32_t code = call_s32(rdram, ctx, func_80093748, static_cast<uint32_t>(format));
    int32_t total = 0;
    int32_t w = mem_u8(rdram, header + data::width), h = mem_u8(rdram, header + data::height);
    // The levels field is the index of the last level, so 0 still counts one level. A 32x32
    // texture with code 2 and levels 2 adds 2048 + 512 + 128 = 2688 bytes.
    for (int32_t l = 0; l <= mem_s8(rdram, header + data::levels); l++) {
        total += call_s32(rdram, ctx, TextureLevelBytes, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                          static_cast<uint32_t>(code));
        w = call_s32(rdram, ctx, func_80093824, static_cast<uint32_t>(w));
        h = call_s32(rdram, ctx, func_80093824, static_cast<uint32_t>(h));
    }
    auto load_block = [&](uint32_t image_word, uint32_t tile_word, int32_t count) {
        // The command takes the index of the last unit, not the count, and is capped at 2047. The
        // 2688 bytes above are 1344 units of two bytes, so last is 1343 and the second word
        // 0x0753F000.
        const int32_t last = count - 1 < 2047 ? count - 1 : 2047;
        append_command(rdram, gfx, image_word, 0x0B000000);
        append_command(rdram, gfx, tile_word, 0x07000000);
        append_command(rdram, gfx, 0xE6000000, 0);
        append_command(rdram, gfx, 0xF3000000, 0x07000000u | (static_cast<uint32_t>(last) & 0xFFF) << 12);
    };
    switch (format) {
        case 8:
            load_block(0xFD180000, 0xF5180000, total / 4);
            append_command(rdram, gfx, 0xE7000000, 0);
            append_command(rdram, gfx, 0xE3001001, 0);
            break;
        case 2:
        case 5:
            // Both expressions come to total / 2, as the texels are loaded in units of two bytes
            // whatever their own size.
            load_block(0xFD100000, 0xF5100000, format == 2 ? total / 2 : (total * 2) / 4);
            append_command(rdram, gfx, 0xE7000000, 0);
            append_command(rdram, gfx, 0xE3001001, 0x8000);
            append_command(rdram, gfx, 0xFD100000, 0x0C000000);
            append_command(rdram, gfx, 0xE8000000, 0);
            append_command(rdram, gfx, 0xF5000100, 0x07000000);
            append_command(rdram, gfx, 0xE6000000, 0);
            // The palette's last index is shifted left by 14: 255 for format 2, with its one byte
            // per texel, and 15 for format 5, with half a byte.
            append_command(rdram, gfx, 0xF0000000, format == 2 ? 0x073FC000u : 0x0703C000u);
            append_command(rdram, gfx, 0xE7000000, 0);
            break;
        default:
            load_block(0xFD100000, 0xF5100000, total / 2);
            append_command(rdram, gfx, 0xE7000000, 0);
            append_command(rdram, gfx, 0xE3001001, 0);
            break;
    }
    abi::ret(ctx, gfx);
}

// Describes one tile per level for texels that BuildTextureUpload has placed in texture memory; it
// loads none itself. Both methods must step through the levels with the same sizes, or the tiles
// point at the wrong texels.
GAME_FUNC(LoadTexture) {
    uint32_t gfx = abi::a0(ctx);
    const uint32_t item = abi::a1(ctx), material = abi::a2(ctx);
    const uint32_t header = mem_u32(rdram, item + tex::data);
    const uint32_t m = material != 0 ? (mem_u32(rdram, material) & 0xFFFF) : 0;
    const uint16_t hflags = mem_u16(rdram, header + data::flags);
    const int32_t last = mem_s8(rdram, header + data::levels);
    append_command(rdram, gfx, 0xE7000000, 0);
    append_command(rdram, gfx, 0xE8000000, 0);
    // Detail takes precedence when a header has both flags set.
    append_command(rdram, gfx, 0xE3000D01, (hflags & data::flag_detail) ? 0x40000u : (hflags & data::flag_sharpen) ? 0x20000u : 0u);
    append_command(rdram, gfx, 0xE3000F00, last >= 1 ? 0x10000u : 0u);
    // The 1 bit follows a set material bit and the 2 bit a clear one. With no material m is 0, so
    // cms and cmt are both 2; m = 0x5000 makes cms 1.
    const uint32_t cms = ((m & 0x4000) ? 1u : 0u) | ((m & 0x1000) ? 0u : 2u);
    const uint32_t cmt = ((m & 0x8000) ? 1u : 0u) | ((m & 0x2000) ? 0u : 2u);
    const int16_t format = mem_s16(rdram, header + data::format);
    if (format < 0 || format > 8) crash_from(rdram, ctx, fn::LoadTexture);
    const int32_t w0 = mem_u8(rdram, header + data::width), h0 = mem_u8(rdram, header + data::height);
    int32_t w = w0, h = h0;
    uint32_t tmem = 0;
    auto log2 = [&](int32_t n) { return static_cast<uint32_t>(call_s32(rdram, ctx, TextureLog2, static_cast<uint32_t>(n))); };
    auto shift = [&](int32_t a, int32_t b) {
        return static_cast<uint32_t>(call_s32(rdram, ctx, TextureShiftLog2, static_cast<uint32_t>(a), static_cast<uint32_t>(b)));
    };
    for (int32_t l = 0; l <= last; l++) {
        auto round_up = [&](int32_t v, int32_t to) { return v < to ? to : (v + to - 1) / to * to; };
        int32_t line;
        // The line is a row's length in 64-bit words, rounded up: a width of 32 gives 8 for format
        // 0, 4 for format 2 and 2 for format 5. Format 8 also gives 8, since 32-bit texels are
        // split between the two halves of texture memory.
        if (format <= 1) line = round_up(w, 4) / 4;
        else if (format <= 4) line = round_up(w, 8) / 8;
        else if (format <= 7) line = round_up(w, 16) / 16;
        else line = round_up(w, 2) / 4;
        const uint32_t lu = static_cast<uint32_t>(l);
        // The shift fields hold how far a level has shrunk from level 0: 32 / 16 = 2 gives 1 at
        // level 1. The levels must end before a side reaches 0, as TextureShiftLog2 stops on a
        // zero divisor; a side of 32 is 1 at level 5 and 0 at level 6.
        append_command(rdram, gfx, kTileWords[format] | (static_cast<uint32_t>(line) & 0x1FF) << 9 | (tmem & 0x1FF),
            (lu & 7) << 24 | (cmt & 3) << 18 | (log2(h) & 0xF) << 14 | (shift(h0, h) & 0xF) << 10 | cms << 8 |
                (log2(w) & 0xF) << 4 | (shift(w0, w) & 0xF));
        append_command(rdram, gfx, 0xF2000000,
            (lu & 7) << 24 | ((static_cast<uint32_t>(w - 1) << 2) & 0xFFF) << 12 | ((static_cast<uint32_t>(h - 1) << 2) & 0xFFF));
        // Levels lie one after another: in format 0, a 32x32 level 0 takes 32 * 8 = 256 words, so
        // level 1 starts at 256 and level 2 at 320.
        tmem += static_cast<uint32_t>(h * line);
        w = call_s32(rdram, ctx, func_80093824, static_cast<uint32_t>(w));
        h = call_s32(rdram, ctx, func_80093824, static_cast<uint32_t>(h));
    }
    abi::ret(ctx, gfx);
}

GAME_FUNC(ScrollTexture16) {
    const uint32_t item = abi::a0(ctx);
    const int32_t shift = static_cast<int32_t>(abi::a1(ctx));
    const uint32_t header = mem_u32(rdram, item + tex::data);
    const uint32_t a = mem_u32(rdram, item + tex::buffer_a), b = mem_u32(rdram, item + tex::buffer_b);
    // The source and the destination must be separate buffers, which SetupTextureItem arranges
    // only under flag_own_copy. In a single buffer, later texels would be read after being
    // overwritten.
    const bool shown_is_a = mem_u32(rdram, header + data::shown) == a;
    const uint32_t src = shown_is_a ? a : b, dst = shown_is_a ? b : a;
    const int32_t w = mem_u8(rdram, header + data::width), h = mem_u8(rdram, header + data::height);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            // Clearing the bit of w wraps the index, which needs a power-of-two width and a shift
            // from 0 to w. With w = 32 and shift = 3, x = 0 reads 29 and x = 3 reads 0.
            const int32_t s = (w - shift + x) & ~w;
            // Odd rows are stored with their 32-bit words swapped, so both indices get XOR 2: in
            // row 1 of that example, x = 0 writes 2 and reads 31.
            const int32_t to = (y & 1) ? (x ^ 2) : x, from = (y & 1) ? (s ^ 2) : s;
            mem_u16(rdram, dst + 2u * static_cast<uint32_t>(y * w + to)) =
                mem_u16(rdram, src + 2u * static_cast<uint32_t>(y * w + from));
        }
}

GAME_FUNC(SetupTextureItem) {
    const uint32_t item = abi::a0(ctx), header = abi::a1(ctx);
    mem_u32(rdram, item + tex::data) = header;
    const uint32_t texels = mem_u32(rdram, header + data::shown);
    if (!(mem_u16(rdram, header + data::flags) & data::flag_own_copy)) {
        // With no copy asked for, both buffers are the same texels and no memory is allocated.
        mem_u32(rdram, item + tex::buffer_a) = texels;
        mem_u32(rdram, item + tex::buffer_b) = texels;
        abi::ret(ctx, 0);
        return;
    }
    const int16_t format = mem_s16(rdram, header + data::format);
    uint32_t texel;
    // Only formats 0, 1 and 8 can have a copy; with any other the game stops before allocating.
    if (format == 0 || format == 1) texel = 2;
    else if (format == 8) texel = 4;
    else crash_from(rdram, ctx, fn::SetupTextureItem);
    // Covers level 0 alone: 32x32 in format 0 is 2048 bytes.
    const uint32_t size = mem_u8(rdram, header + data::width) * texel * mem_u8(rdram, header + data::height);
    mem_u32(rdram, item + tex::buffer_a) = texels;
    const uint32_t copy = heap_alloc(rdram, ctx, size, mem::module_tag, 0);
    abi::call(memcpy, rdram, ctx, copy, texels, size);
    mem_u32(rdram, item + tex::buffer_b) = copy;
    const int32_t id = recomp::mem_s32(rdram, item + tex::id);
    if (id != -1) {
        // Clears the entries for this id, a word in one table and a byte in the other: id 5 is at
        // offsets 20 and 5. An id of -1 has no entries and must not be used as an index.
        mem_u32(rdram, mem_u32(rdram, mem::loaded_table) + 4u * static_cast<uint32_t>(id)) = 0;
        mem_u8(rdram, mem_u32(rdram, mem::holder_table) + static_cast<uint32_t>(id)) = 0;
        recomp::mem_s32(rdram, item) = -1;
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80099544) { assets::release_item(rdram, ctx, abi::a0(ctx), 1, mem::texture_item::data, mem::module_tag, release_texture_copy); }

}  // namespace game
