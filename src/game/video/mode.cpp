/*
 * Keeps the requested screen mode apart from the current one. SetScreenMode writes the request,
 * ApplyVideoModeChange holds a change back until no task is in flight, and func_800058B0 programs
 * the video hardware and makes the request current. BlankScreenForReset skips that gate, then
 * shuts it. The accessors at the end read the graphics record.
 */
#include "memory/prelude.h"
#include "os/os.h"
#include "util/util.h"
#include "video/video.h"
#include "memory/memory.h"
#include "memory/records/libs.h"

namespace game {
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace video {
uint32_t clock_us(uint8_t* rdram, recomp_context* ctx) {
    const uint64_t count = abi::call_at64(rdram, ctx, fn::osGetTime_recomp, {});
    // 46875 counts give 1000. The result is cut to 32 bits and wraps after about 71 minutes, so
    // compare times by unsigned difference.
    return static_cast<uint32_t>((count * 64u) / 3000u);
}
}  // namespace video

GAME_FUNC(func_800058B0) {
    const uint32_t fb0 = mem_u32(rdram, mem::gfx_frame_buffer);
    // One memset clears both frame buffers, which works because SetupMemory puts the second
    // directly after the first.
    abi::call(memset, rdram, ctx, fb0, 0, 2u * mem_u32(rdram, mem::gfx_fb_size));
    abi::call_at(rdram, ctx, fn::osViSwapBuffer_recomp, {fb0});
    uint32_t mode = 0;
    if (mem_u16(rdram, mem::gfx_req_width) == 320) {
        const bool deep = mem_u8(rdram, mem::gfx_req_depth) != 16;
        switch (mem_u32(rdram, mem::tv_type)) {
            case 1: mode = deep ? mem::gfx_mode_ntsc32 : mem::gfx_mode_ntsc16; break;
            case 0: mode = deep ? mem::gfx_mode_pal32 : mem::gfx_mode_pal16; break;
            case 2: mode = deep ? mem::gfx_mode_mpal32 : mem::gfx_mode_mpal16; break;
            default: break;
        }
    } else {
        mode = mem::gfx_custom_mode;
    }
    // An unknown TV type at width 320 leaves mode at 0, and the video mode is then left as it was.
    if (mode != 0) abi::call_at(rdram, ctx, fn::osViSetMode_recomp, {mode});
    abi::call_at(rdram, ctx, fn::osViSetSpecialFeatures_recomp, {0x62});
    // Viewport values have two fraction bits, so half the width times four is the width doubled:
    // 320 gives 640.
    const int16_t w2 = static_cast<int16_t>(mem_u16(rdram, mem::gfx_req_width) * 2);
    const int16_t h2 = static_cast<int16_t>(mem_u16(rdram, mem::gfx_req_height) * 2);
    for (const uint32_t half : {mem::gfx_vp::scale, mem::gfx_vp::trans}) {
        mem_s16(rdram, mem::gfx_viewport + half + mem::gfx_vp::x) = w2;
        mem_s16(rdram, mem::gfx_viewport + half + mem::gfx_vp::y) = h2;
        mem_s16(rdram, mem::gfx_viewport + half + mem::gfx_vp::z) = 511;
        mem_s16(rdram, mem::gfx_viewport + half + mem::gfx_vp::w) = 0;
    }
    // Until these copies are made, ApplyVideoModeChange still sees a difference and would run the
    // set-up again.
    mem_u16(rdram, mem::gfx_width) = mem_u16(rdram, mem::gfx_req_width);
    mem_u16(rdram, mem::gfx_height) = mem_u16(rdram, mem::gfx_req_height);
    mem_u8(rdram, mem::gfx_depth) = mem_u8(rdram, mem::gfx_req_depth);
}

GAME_FUNC(ApplyVideoModeChange) {
    const bool same = mem_u16(rdram, mem::gfx_req_width) == mem_u16(rdram, mem::gfx_width) &&
                      mem_u16(rdram, mem::gfx_req_height) == mem_u16(rdram, mem::gfx_height) &&
                      mem_u8(rdram, mem::gfx_req_depth) == mem_u8(rdram, mem::gfx_depth);
    const uint8_t in_flight = mem_u8(rdram, mem::gfx_in_flight);
    if (same) {
        // With no change pending, a new frame may start while one is still in flight, as there are
        // two sets of buffers.
        abi::ret(ctx, in_flight < 2 ? 1 : 0);
        return;
    }
    // A change needs a count of zero, since the set-up clears both frame buffers and a running
    // task could still be drawing into one.
    if (in_flight != 0) {
        abi::ret(ctx, 0);
        return;
    }
    func_800058B0(rdram, ctx);
    abi::ret(ctx, 1);
}

GAME_FUNC(SetScreenMode) {
    // Whatever is asked, the game applies its one mode.
    mem_u8(rdram, mem::options_page_mode) = 0;
    mem_u16(rdram, mem::gfx_req_width) = 320;
    mem_u16(rdram, mem::gfx_req_height) = 240;
    mem_u8(rdram, mem::gfx_req_depth) = 16;
}

GAME_FUNC(BlankScreenForReset) {
    abi::call(SetScreenMode, rdram, ctx, 320, 240, 16);
    func_800058B0(rdram, ctx);
    abi::call_at(rdram, ctx, fn::osViBlack_recomp, {1});
    // 255 is neither 0 nor below 2, so ApplyVideoModeChange answers 0 on both its paths while the
    // count stays there.
    mem_u8(rdram, mem::gfx_in_flight) = 255;
}

GAME_FUNC(GetFrameIndex) { abi::ret(ctx, mem_u8(rdram, mem::gfx_frame_index)); }
GAME_FUNC(GetScreenWidth) { abi::ret(ctx, mem_u16(rdram, mem::gfx_width)); }
GAME_FUNC(GetScreenHeight) { abi::ret(ctx, mem_u16(rdram, mem::gfx_height)); }
GAME_FUNC(GetScreenDepth) { abi::ret(ctx, mem_u8(rdram, mem::gfx_depth)); }
// The record holds two addresses, so the index should be 0 or 1; just its low byte is used.
GAME_FUNC(GetFrameBuffer) { abi::ret(ctx, mem_u32(rdram, mem::gfx_frame_buffer + 4u * (abi::a0(ctx) & 0xFF))); }
GAME_FUNC(GetFrameBufferSize) { abi::ret(ctx, mem_u32(rdram, mem::gfx_fb_size)); }
GAME_FUNC(func_8000693C) { abi::ret(ctx, mem_u32(rdram, mem::gfx_depth_buffer)); }
GAME_FUNC(func_80006954) { abi::ret(ctx, mem_u32(rdram, mem::gfx_fb_size2)); }
GAME_FUNC(func_800068E8) { abi::ret(ctx, mem_u8(rdram, mem::gfx_frame_index) != 0 ? abi::a1(ctx) : abi::a0(ctx)); }
// The opposite choice to func_800068E8: given the same pair, it returns the one belonging to the
// other frame.
GAME_FUNC(func_80006904) { abi::ret(ctx, mem_u8(rdram, mem::gfx_frame_index) != 0 ? abi::a0(ctx) : abi::a1(ctx)); }

}  // namespace game
