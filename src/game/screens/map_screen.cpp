// The world map screen (the uncovered pieces and a blinking marker at the party's section) and
// the table of visited map sections whose game flags uncover the pieces.
#include "heap/heap.h"
#include "gfx/gfx.h"
#include "recomp/float_conv.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "world/world.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::load_f32;
using recomp::mem_s32;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// The caller supplies the memory and gets the same address back. The class's table must be in
// place before MapScreenInit runs, because that function adds the marker through a virtual call on
// the screen itself.
GAME_FUNC(MapScreenNew) {
    const uint32_t screen = abi::a0(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, screen);
    mem_u32(rdram, screen + mem::widget::vtable) = mem::world_map_screen_vtable;
    abi::call(MapScreenInit, rdram, ctx, screen);
    abi::ret(ctx, screen);
}

GAME_FUNC(MapScreenInit) {
    const uint32_t screen = abi::a0(ctx);
    // Two colours of four bytes each, written one after the other from colour_a on: the first is
    // opaque black, and the second begins four bytes later.
    const uint8_t colours[8] = {0, 0, 0, 255, 165, 158, 255, 255};
    for (uint32_t i = 0; i < 8; i++) mem_u8(rdram, screen + mem::world_map_screen::colour_a + i) = colours[i];
    mem_u8(rdram, screen + mem::world_map_screen::blink) = 0;
    mem_u8(rdram, screen + mem::world_map_screen::blink_step) = 1;
    mem_u8(rdram, screen + mem::world_map_screen::fade) = 0;
    abi::call_at(rdram, ctx, fn::func_80049080, {screen});
    const uint32_t marker = widgets::new_bundle_picture(rdram, ctx, mem::world_map_screen::marker_picture);
    mem_u32(rdram, screen + mem::world_map_screen::marker) = marker;
    // The slot is resolved by hand because the call needs both its function and the self that goes
    // with it. The four zeros cover the alpha too, so the marker starts out fully transparent.
    const Bound colour = virtual_slot(rdram, marker, slot_set_colour);
    call_game(rdram, ctx, colour.fn, {colour.self, 0, 0, 0, 0});
    call_virtual(rdram, ctx, screen, slot_add_child, marker);
    // The section numbers are unsigned: the subtraction is made before the conversion.
    const int32_t row = static_cast<int32_t>(mem_u16(rdram, mem::section_grid_centre_x)) - 1;
    const int32_t column = static_cast<int32_t>(mem_u16(rdram, mem::section_grid_centre_z)) - 4;
    const float fx = static_cast<float>(row) * load_f32(rdram, mem::world_map_screen_scale_x);
    const float fy = static_cast<float>(column) * load_f32(rdram, mem::world_map_screen_scale_y);
    // The conversion drops the fraction toward zero before the offset is added: a product of 12.9
    // gives x 47, and one of -0.5 gives x 35.
    const int32_t x = recomp::trunc_w_s(fx) + 35, y = recomp::trunc_w_s(fy) + 29;
    abi::call(WidgetSetPosition, rdram, ctx, marker, s16_word(static_cast<int16_t>(x)), s16_word(static_cast<int16_t>(y)));
}

// Frees the array of piece pointers and answers 1 whether or not there was one.
GAME_FUNC(MapScreenFreePieces) {
    const uint32_t screen = abi::a0(ctx), pieces = mem_u32(rdram, screen + mem::world_map_screen::pieces);
    if (pieces != 0) {
        // The widgets stay: they belong to the screen's children.
        const uint32_t n = mem_u16(rdram, screen + mem::world_map_screen::piece_count);
        for (uint32_t i = 0; i < n; i++) mem_u32(rdram, pieces + mem::world_map_screen::piece_size * i) = 0;
        abi::call(HeapFree, rdram, ctx, pieces, mem::world_map_screen_piece_tag, 0);
        // The cleared pointer makes a second call skip the free.
        mem_u32(rdram, screen + mem::world_map_screen::pieces) = 0;
    }
    abi::ret(ctx, 1);
}

// Looks for the section in the table and sets the flag of the first row that matches. A section
// that isn't listed changes nothing.
GAME_FUNC(MarkSectionVisited) {
    const int32_t row = static_cast<int32_t>(abi::a0(ctx)), column = static_cast<int32_t>(abi::a1(ctx));
    for (uint32_t i = 0; i < mem::world_map_screen::section_rows; i++) {
        const uint32_t r = mem::world_map_screen_sections + mem::world_map_screen::section_size * i;
        const int32_t rr = mem_s32(rdram, r + mem::world_map_screen::section::row), rc = mem_s32(rdram, r + mem::world_map_screen::section::column);
        const uint32_t flag = mem_u32(rdram, r + mem::world_map_screen::section::flag);
        // A zero in one of the three fields ends the table early, so a section in row 0 or column
        // 0 can't be marked. The loop's bound stops the search when no such row turns up.
        if (rr == 0 || rc == 0 || flag == 0) return;
        if (rr == row && rc == column) {
            abi::call(SetGameFlag, rdram, ctx, mem_u16(rdram, r + mem::world_map_screen::section::flag_id), 1);
            return;
        }
    }
}

}  // namespace game
