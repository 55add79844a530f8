// The display-list pieces every overlay piece draws with: textured rectangles of 16-bit
// pictures, the sprite render state and the edge-anchoring prologue and epilogue.
#include <algorithm>

#include "draw_kit/draw_kit.h"
#include "recomp/float_conv.h"
#include "gfx/gfx.h"
#include "recomp/memory.h"
#include "video/video.h"
#include "memory/memory.h"

namespace morva {
namespace {

// A corner in 10.2 fixed point, 12 bits.
uint32_t fixed_10_2(float v) { return static_cast<uint32_t>(recomp::trunc_w_s(4.0f * v)) & 0xFFFu; }

}  // namespace

// Returns the cursor past the commands written, or the cursor unchanged when the rectangle lies
// wholly off the drawable range, so callers can chain calls without checking. Width and height
// must be at least 1 and both scales above zero, since the code stores size minus one and divides
// by the scales.
uint32_t emit_textured_rect(uint8_t* rdram, uint32_t cursor, uint32_t address, uint32_t width, uint32_t height, float x,
                            float y, float sx, float sy) {
    // 1023 is the last whole pixel the corner format holds: 4 * 1023 = 4092 fits in 12 bits, while
    // 4 * 1024 = 4096 would be masked to 0.
    if (y >= 1023.0f || x >= 1023.0f) return cursor;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float x1 = x + w * sx;
    if (x1 <= 0.0f) return cursor;
    const float y1 = y + h * sy;
    if (y1 <= 0.0f) return cursor;
    // A negative corner would wrap under the 12-bit mask, so it moves to 0 and the texture start
    // moves with it: x = -8 at sx = 2 gives s0 = 8 / 2 * 32 = 128, four texels in.
    const float cx = x >= 0.0f ? x : 0.0f, cy = y >= 0.0f ? y : 0.0f;
    const float rx = std::min(x1, 1023.0f), ry = std::min(y1, 1023.0f);
    // Texel coordinates of the clipped corner in signed 10.5.
    const int32_t s0 = recomp::round_w_s((cx - x) / sx * 32.0f), t0 = recomp::round_w_s((cy - y) / sy * 32.0f);
    // Four 16-bit texels fill one 64-bit word, rounded up: a width of 30 takes 8 words.
    const uint32_t line = (width + 3) / 4;
    uint32_t c = cursor;
    game::append_command(rdram, c, 0xE7000000, 0);
    game::append_command(rdram, c, 0xFD100000 | ((width - 1) & 0xFFF), address);
    game::append_command(rdram, c, 0xF5100000 | (line & 0x1FF) << 9, 0x07080200);
    game::append_command(rdram, c, 0xE6000000, 0);
    game::append_command(rdram, c, 0xF4000000, 0x07000000 | ((width - 1) & 0xFFF) << 14 | ((height - 1) & 0xFFF) << 2);
    game::append_command(rdram, c, 0xE7000000, 0);
    game::append_command(rdram, c, 0xF5100000 | (line & 0x1FF) << 9, 0x00080200);
    game::append_command(rdram, c, 0xF2000000, ((width - 1) & 0xFFF) << 14 | ((height - 1) & 0xFFF) << 2);
    // The lower right corner goes in the first word and the upper left in the second.
    game::append_command(rdram, c, 0xE4000000 | fixed_10_2(rx) << 12 | fixed_10_2(ry), fixed_10_2(cx) << 12 | fixed_10_2(cy));
    game::append_command(rdram, c, 0xE1000000, static_cast<uint32_t>(s0) << 16 | (static_cast<uint32_t>(t0) & 0xFFFFu));
    // Texels stepped per pixel, with 1024 as one: a scale of 2 gives 512, half a texel.
    game::append_command(rdram, c, 0xF1000000,
        static_cast<uint32_t>(recomp::trunc_w_s(1024.0f / sx)) << 16 |
            (static_cast<uint32_t>(recomp::trunc_w_s(1024.0f / sy)) & 0xFFFFu));
    return c;
}

// The state holds for the rectangles that follow, so one call serves a whole run of pieces, as in
// draw_panel_frame.
uint32_t emit_sprite_mode(uint8_t* rdram, uint32_t cursor, uint32_t colour) {
    uint32_t c = cursor;
    game::append_command(rdram, c, 0xE7000000, 0);
    game::append_command(rdram, c, 0xE3000A01, 0);
    game::append_command(rdram, c, 0xE3000C00, 0);
    game::append_command(rdram, c, 0xE3001001, 0);
    game::append_command(rdram, c, 0xE3001201, 0x00002000);
    game::append_command(rdram, c, 0xE2001E01, 0);
    game::append_command(rdram, c, 0xE200001C, 0x00504240);
    game::append_command(rdram, c, 0xFC119623, 0xFF2FFFFF);
    game::append_command(rdram, c, 0xFA000000, colour);
    return c;
}

// Pieces to be anchored go between this and edge_epilogue, which sends the 0x64000006 command
// again with other operands.
uint32_t edge_prologue(uint8_t* rdram, uint32_t cursor, bool right) {
    uint32_t c = cursor;
    game::append_command(rdram, c, 0xE0525464, 0x10000064);
    game::append_command(rdram, c, 0x64000005, 0x01000000);
    game::append_command(rdram, c, 0x00000000, 0x000003C0);
    if (right) {
        game::append_command(rdram, c, 0x64000006, 0x00400400);
        game::append_command(rdram, c, 0xFB000000, 0xFB000000);
    } else {
        game::append_command(rdram, c, 0x64000006, 0x00000000);
        game::append_command(rdram, c, 0x00000000, 0x00000000);
    }
    return c;
}

uint32_t edge_epilogue(uint8_t* rdram, uint32_t cursor) {
    const uint32_t w = recomp::mem_u16(rdram, game::mem::gfx_width);
    const uint32_t h = recomp::mem_u16(rdram, game::mem::gfx_height);
    uint32_t c = cursor;
    game::append_command(rdram, c, 0x64000006, 0x00800800);
    game::append_command(rdram, c, 0x00000000, 0x00000000);
    // Scissor back to the full frame, in quarter pixels: a width of 320 is stored as 1280.
    game::append_command(rdram, c, 0xED000000, (w & 0x3FF) << 14 | (h & 0x3FF) << 2);
    return c;
}

}  // namespace morva
