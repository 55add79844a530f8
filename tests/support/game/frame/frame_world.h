#pragma once
// What the game's frame loop reads, planted for tests that run it: a heap, a 320 x 240 screen
// at 16 bits (asked for and set), two display lists, two frame buffers and a depth buffer, the
// scissor scale, the phase and overflow formats, the probe's bounds and the scheduler word.
#include <cstdint>

#include "frame/frame.h"
#include "heap/heap.h"
#include "kit.h"
#include "video/video.h"
#include "memory/memory.h"

namespace frametest {

inline void plant_frame_world(uint32_t dl0, uint32_t dl1) {
    namespace gfx = game::gfx;
    namespace fr = game::frame;
    kit::call(game::HeapInit, 0x80400000u, 0x100000u);
    kit::w16(game::mem::gfx_width, 320);
    kit::w16(game::mem::gfx_height, 240);
    kit::w16(game::mem::gfx_req_width, 320);
    kit::w16(game::mem::gfx_req_height, 240);
    kit::w8(game::mem::gfx_depth, 16);
    kit::w8(game::mem::gfx_req_depth, 16);
    kit::w32(game::mem::gfx_dl_buffer, dl0);
    kit::w32(game::mem::gfx_dl_buffer + 4, dl1);
    kit::w32(game::mem::gfx_frame_buffer, 0x80600000);
    kit::w32(game::mem::gfx_frame_buffer + 4, 0x80700000);
    kit::w32(game::mem::gfx_depth_buffer, 0x800F0EC0);
    kit::wf32(game::mem::scissor_scale, 1.0f);
    kit::write_string(game::mem::fmt_phase_a, "frame start");
    kit::write_string(game::mem::fmt_phase_b, "frame logic");
    kit::write_string(game::mem::fmt_overflow, "display list over by %d");
    kit::wf32(game::mem::probe_bound_x, 320.0f);
    kit::wf32(game::mem::probe_bound_y, 240.0f);
    kit::w32(game::mem::frame_scheduler, 0x800DAA00);
}

}  // namespace frametest
