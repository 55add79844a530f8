/*
 * Advances the game by one frame: two queues are served, then the handler chosen by the app mode
 * runs and its return value is stored as the mode for the next frame. The handler gets the address
 * of a stack slot holding the display-list cursor, so it can move the cursor and still return a
 * mode. The boot handler keeps returning 5, its own index, while the TV type is zero.
 */
#include "memory/prelude.h"
#include "crash/crash.h"
#include "frame/frame.h"
#include "os/os.h"
#include "recomp/float_conv.h"
#include "video/video.h"
#include "memory/memory.h"
#include "memory/records/world.h"

namespace game {
using recomp::load_f32;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {
}

GAME_FUNC(RunFrameLogic) {
    // The cursor lives in the argument's home slot, so the handler can advance it there.
    StackFrame locals(ctx, 8);
    const uint32_t slot = locals.base();
    mem_u32(rdram, slot) = abi::a0(ctx);
    abi::call_at(rdram, ctx, fn::func_800CC1B4, {mem::far_cells_free_queue});
    abi::call_at(rdram, ctx, fn::ProcessAssetLoadQueue, {mem::load_queue, 0});
    // With logic off, the mode stays as it was and the cursor is returned unmoved.
    if (mem_u8(rdram, mem::logic_enabled) != 0) {
        const uint32_t mode = mem_u32(rdram, mem::app_mode);
        // The handler table has six entries, so 5 is the last valid index.
        if (mode > 5) crash_from(rdram, ctx, fn::RunFrameLogic);
        mem_u32(rdram, mem::app_mode) = abi::call_at(rdram, ctx, frame::mode_handlers[mode], {slot});
    }
    abi::ret(ctx, mem_u32(rdram, slot));
}

GAME_FUNC(RunBootScreen) {
    const uint32_t out = abi::a0(ctx);
    if (mem_u32(rdram, mem::tv_type) != 0) {
        abi::ret(ctx, abi::call_at(rdram, ctx, fn::func_8008335C, {}) != 0 ? 3 : 4);
        return;
    }
    // The flag is cleared after the load, so later boot frames reuse the stored image.
    if (mem_u8(rdram, mem::boot_image_pending) != 0) {
        mem_u32(rdram, mem::boot_image) = abi::call_at(rdram, ctx, fn::LoadBundleImage, {frame::boot_image_id});
        mem_u8(rdram, mem::boot_image_pending) = 0;
    }
    const uint32_t image = mem_u32(rdram, mem::boot_image);
    const uint32_t sw = mem_u16(rdram, mem::gfx_width), sh = mem_u16(rdram, mem::gfx_height);
    const float k = load_f32(rdram, mem::boot_scale_k), s = load_f32(rdram, mem::boot_scale_s);
    const float x = (static_cast<float>(sw) - static_cast<float>(mem_u16(rdram, image + mem::image_item::width))) * k;
    const float y = (static_cast<float>(sh) - static_cast<float>(mem_u16(rdram, image + mem::image_item::height))) * k;
    uint32_t c = abi::call_at(rdram, ctx, fn::BeginImageDrawing, {mem_u32(rdram, out), 6, sw, sh});
    c = abi::call_at(rdram, ctx, fn::DrawImage,
                     {c, image, abi::float_bits(x), abi::float_bits(y), abi::float_bits(s), abi::float_bits(s), 255,
                      255, 255, 255});
    mem_u32(rdram, out) = c;
    abi::ret(ctx, 5);
}

}  // namespace game
