// The world map screen: a picture of the world assembled from pieces, each shown once its
// game flag is set, fading in when the screen opens, and a marker pulsing where the party is.
#include "memory/prelude.h"
#include "flags/flags.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "maps/hooks.h"
#include "maps/maps.h"
#include "recomp/memory.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "world/world.h"
#include "memory/memory.h"
#include "memory/records/screens.h"
#include "memory/records/widgets.h"

namespace game {

using namespace maps;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace ws = mem::world_map_screen;

// Builds one image widget for each table entry whose game flag is set, then on each update brings
// the pieces up to a shared opacity and recolours a marker. Setup leaves the piece count and an
// array of slots in the screen record, and a slot with widget 0 stands for a piece not shown. The
// update walks that same array, so setup has to run first. Teardown frees the pieces before the
// widget group underneath is destroyed. Flags are read only during setup, so one set later does
// not add a piece to a screen already built.
GAME_FUNC(func_80049080) {
    const uint32_t screen = abi::a0(ctx);
    // The count is a u16: a table that lost its end entry is cut there rather than wrapping.
    uint16_t count = 0;
    // An entry ends the table only when both its first word and its place word are 0; with just
    // one of them 0 it still counts.
    while (count != 0xFFFF &&
           (mem_u32(rdram, mem::piece_table + mem::map_piece::size * count) != 0 ||
            mem_u32(rdram, mem::piece_table + mem::map_piece::size * count + mem::map_piece::place) != 0))
        count++;
    mem_u16(rdram, screen + ws::piece_count) = count;
    const uint32_t pieces = abi::call(HeapAlloc, rdram, ctx, count * ws::piece_size, mem::world_map_screen_piece_tag, 0);
    mem_u32(rdram, screen + ws::pieces) = pieces;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t e = mem::piece_table + mem::map_piece::size * i, slot = pieces + ws::piece_size * i;
        if (abi::call(GetGameFlag, rdram, ctx, mem_u16(rdram, e + mem::map_piece::flag)) == 0) {
            // The slot's memory comes straight from the heap, so the 0 must be written for the
            // update to skip it.
            mem_u32(rdram, slot + mem::map_piece_slot::widget) = 0;
            continue;
        }
        const uint16_t x = mem_u16(rdram, e + mem::map_piece::x), y = mem_u16(rdram, e + mem::map_piece::y);
        mem_u16(rdram, slot + mem::map_piece_slot::x) = x;
        mem_u16(rdram, slot + mem::map_piece_slot::y) = y;
        const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, mem_u16(rdram, e + mem::map_piece::picture));
        const uint32_t w = abi::call(ImageWidgetInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size),
                                     image);
        mem_u32(rdram, slot + mem::map_piece_slot::widget) = w;
        abi::call(WidgetSetPosition, rdram, ctx, w, x, y);
        // The piece starts with alpha 0 and stays unseen until the update copies the fade value
        // into it.
        widgets::set_colour(rdram, ctx, w, 130, 80, 80, 0);
        widgets::call_virtual(rdram, ctx, screen, widgets::slot_add_child, w);
    }
}

// Colours the marker from the current blink step before advancing it, so a new step shows on the
// next update. Without a main window, the pulse, fade and colours are left alone, but the children
// are still updated.
GAME_FUNC(func_80049428) {
    const uint32_t screen = abi::a0(ctx);
    hooks::maps::morva_map_pieces_tint(rdram, ctx);
    const uint32_t current = mem_u32(rdram, mem::smode_main_window);
    if (current != 0) {
        // The marker blends from colour A toward B by t tenths, each channel's tenth truncated.
        const uint32_t t = mem_u8(rdram, screen + ws::blink);
        uint8_t c[4];
        for (uint32_t i = 0; i < 4; i++) {
            const int32_t a = mem_u8(rdram, screen + ws::colour_a + i), b = mem_u8(rdram, screen + ws::colour_b + i);
            // With a = 200, b = 100 and t = 3 the tenth is -10 and the result 170. From 0 to 255
            // the tenth is 25, so t = 10 gives 250, not 255.
            c[i] = static_cast<uint8_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>((b - a) / 10) * t);
        }
        // The marker is made transparent unless the sky state is 3 and the map screen word is 0.
        if (mem_s16(rdram, mem::sky_state) != 3 || mem_u32(rdram, mem::map_screen) != 0) c[3] = 0;
        const uint32_t data = mem_u32(rdram, current + mem::widget::class_data);
        // While the menu slides, both the pulse and the fade hold their values.
        if (mem_u32(rdram, data + mem::paged_menu::sliding) == 0) {
            uint8_t& step = mem_u8(rdram, screen + ws::blink);
            int8_t& direction = reinterpret_cast<int8_t&>(mem_u8(rdram, screen + ws::blink_step));
            step = static_cast<uint8_t>(step + direction);
            // The step turns round only on exactly 0 or 10, so it must start in that range and
            // move by an amount that lands on both.
            if (step == 0) {
                direction = static_cast<int8_t>(-direction);
            } else if (step == 10) {
                direction = static_cast<int8_t>(-direction);
            }
            uint8_t& alpha = mem_u8(rdram, screen + ws::fade);
            // From 0 the fade reaches 255 on the 51st update; the test against 250 keeps the byte
            // from wrapping.
            alpha = alpha < 250 ? static_cast<uint8_t>(alpha + 5) : 255;
        }
        widgets::set_colour(rdram, ctx, mem_u32(rdram, screen + ws::marker), c[0], c[1], c[2], c[3]);
        const uint32_t pieces = mem_u32(rdram, screen + ws::pieces);
        const uint8_t alpha = mem_u8(rdram, screen + ws::fade);
        for (uint32_t i = 0, n = mem_u16(rdram, screen + ws::piece_count); i < n; i++) {
            // This reads the slot's first word, so the widget field must stay at offset 0.
            const uint32_t w = mem_u32(rdram, pieces + ws::piece_size * i);
            if (w != 0) mem_u8(rdram, w + mem::widget::alpha) = alpha;
        }
    }
    abi::ret(ctx, abi::call(WidgetUpdateChildren, rdram, ctx, screen));
}

GAME_FUNC(func_80049710) {
    const uint32_t screen = abi::a0(ctx), flags = abi::a1(ctx);
    // The table is set first, so virtual calls made on the screen during teardown resolve to this
    // class.
    mem_u32(rdram, screen + mem::widget::vtable) = mem::world_map_screen_vtable;
    abi::call_at(rdram, ctx, fn::MapScreenFreePieces, {screen});
    abi::call(WidgetGroupDestroy, rdram, ctx, screen, flags);
}

}  // namespace game
