/*
 * Draws a row of memory bars and four usage bars into the display list passed in a0, and returns
 * the list's new end. Sizes, display-list use and times are read first, before the meter's own
 * commands are added. Each fill then takes the current list pointer and replaces it with the one
 * the draw call returns, so the fills must stay in sequence. gfx_meter_us changes role on the way:
 * it arrives as the time of the last call, serves as a duration, and leaves as the present time.
 */
#include "memory/prelude.h"
#include "crash/crash.h"
#include "debugdraw/debugdraw.h"
#include "os/os.h"
#include "recomp/float_conv.h"
#include "video/video.h"
#include "memory/memory.h"

namespace game {
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// (value x 280 / whole) pixels, in floating point, truncated to 16 bits.
uint32_t bar(uint32_t value, uint32_t whole) {
    const float w = static_cast<float>(value) * 280.0f / static_cast<float>(whole);
    return static_cast<uint32_t>(recomp::trunc_l_s(w)) & 0xFFFFu;
}
}  // namespace

GAME_FUNC(DrawPerfMeter) {
    uint32_t c = abi::a0(ctx);
    const uint32_t ram = mem_u32(rdram, mem::memory_size);
    const uint32_t program = mem_u32(rdram, mem::program_size);
    const uint32_t fb = mem_u32(rdram, mem::buffer_size);
    const uint32_t w20 = mem_u32(rdram, mem::heap_size), w24 = mem_u32(rdram, mem::fb_size);
    const uint32_t heap = abi::call_at(rdram, ctx, fn::func_8008E974, {});
    // Must be taken before the setup call and the fills move c, or the meter would count its own
    // commands.
    const uint32_t used = c - mem_u32(rdram, mem::gfx_dl_buffer + 4u * mem_u8(rdram, mem::gfx_frame_index));
    const uint32_t need = program + 1024u + 2u * 153600u + heap;
    uint32_t period;
    switch (mem_u32(rdram, mem::tv_type)) {
        // The period is five video fields, 5 x 16667 or 5 x 20000 microseconds.
        case 1:
        case 2: period = 83333; break;
        case 0: period = 100000; break;
        default: crash_from(rdram, ctx, fn::DrawPerfMeter);
    }
    const uint32_t now = video::clock_us(rdram, ctx);
    mem_u32(rdram, mem::gfx_meter_us) = now - mem_u32(rdram, mem::gfx_meter_us);
    mem_u32(rdram, mem::gfx_frame_start_us) = now - mem_u32(rdram, mem::gfx_frame_start_us);
    // Clamped in place, so a time bar is at most 280 pixels and ends by x = 300.
    for (uint32_t f : {mem::gfx_task_us, mem::gfx_frame_start_us, mem::gfx_meter_us})
        if (mem_u32(rdram, f) > period) mem_u32(rdram, f) = period;

    auto fill = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t r, uint32_t g, uint32_t b) {
        c = abi::call_at(rdram, ctx, fn::func_80006004, {c, x0, y0, x1, y1, r, g, b, 255});
    };
    c = abi::call(func_80005FBC, rdram, ctx, c);
    uint32_t x = 20;
    const struct {
        uint32_t value, r, g, b;
    } memory[] = {{program, 0, 0, 255},
                  {fb, 0, 0, 255},
                  {w20, 0, 0, 0},
                  {heap, need < 0x400000u ? 0u : 255u, need < 0x400000u ? 255u : 0u, 0},
                  {w24, 0, 0, 255}};
    for (const auto& m : memory) {
        const uint32_t w = bar(m.value, ram);
        fill(x, 20, x + w, 22, m.r, m.g, m.b);
        x += w;
    }
    const uint32_t dl = bar(used, mem_u32(rdram, mem::gfx_dl_size));
    fill(20, 24, 20 + dl, 26, 0, 255, 0);
    fill(20 + dl, 24, 300, 26, 0, 0, 0);
    fill(20, 28, 20 + bar(mem_u32(rdram, mem::gfx_meter_us), period), 30, 255, 255, 0);
    fill(20, 32, 20 + bar(mem_u32(rdram, mem::gfx_task_us), period), 34, 0, 255, 255);
    fill(20, 36, 20 + bar(mem_u32(rdram, mem::gfx_frame_start_us), period), 38, 255, 0, 255);
    // Ticks every 280 / 5 = 56 pixels mark fifths of the period, from green at x = 20 to red at x
    // = 300, drawn last to lie over the three time bars.
    for (uint32_t i = 0; i <= 5; i++) fill(20 + 56 * i, 28, 22 + 56 * i, 40, 51 * i, 255 - 51 * i, 0);
    mem_u32(rdram, mem::gfx_meter_us) = now;
    abi::ret(ctx, c);
}

}  // namespace game
