#include "abi.h"
#include "crash/crash.h"
#include "heap/heap.h"
#include "video/hooks.h"
#include "os/os.h"
#include "video/video.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {
constexpr uint32_t kSetupDisplayLists = 0x800054C0;
constexpr uint32_t kScreenCopy = 0x80006984;
// The mode SetupDisplayLists asks for (ignored: the game applies 320 x 240 x 16).
constexpr uint32_t kInitialWidth = 0x800D7EBC, kInitialHeight = 0x800D7EBE, kInitialDepth = 0x800D7EC1;
}  // namespace

GAME_FUNC(SetupDisplayLists) {
    const uint32_t scheduler = abi::a0(ctx);
    uint32_t size = mem_u32(rdram, memlayout::memory_size) > 0x400000u ? 204800u : 102400u;
    size = hooks::video::display_list_size(size);

    for (uint32_t i = 0; i < gfx::record_size; i += 4) mem_u32(rdram, gfx::record + i) = 0;
    mem_u32(rdram, gfx::scheduler) = scheduler;
    mem_u32(rdram, gfx::depth_buffer) = mem_u32(rdram, memlayout::after_program);
    mem_u32(rdram, gfx::frame_buffer) = mem_u32(rdram, memlayout::frame_buffer0);
    mem_u32(rdram, gfx::frame_buffer + 4) = mem_u32(rdram, memlayout::frame_buffer1);

    const struct {
        uint32_t field, bytes;
    } blocks[] = {{gfx::dl_buffer, size}, {gfx::dl_buffer + 4, size}, {gfx::sp_stack, 1024},
                  {gfx::yield, 3072},     {gfx::rdp_output, 4096},     {gfx::font, 3008},
                  {gfx::white, 64}};
    for (const auto& b : blocks) mem_u32(rdram, b.field) = heap_alloc(rdram, ctx, b.bytes, gfx::tag, 0);

    uint32_t mode;
    switch (mem_u32(rdram, os::tv_type)) {
        case 0: mode = gfx::mode_pal16; break;
        case 1: mode = gfx::mode_ntsc16; break;
        case 2: mode = gfx::mode_mpal16; break;
        default: crash_from(rdram, ctx, kSetupDisplayLists);
    }
    for (uint32_t i = 0; i < 80; i += 4) mem_u32(rdram, gfx::custom_mode + i) = mem_u32(rdram, mode + i);
    mem_u32(rdram, gfx::custom_mode + 0x08) = 512;
    mem_u32(rdram, gfx::custom_mode + 0x20) = 0x333;
    mem_u32(rdram, gfx::custom_mode + 0x28) = 1024;

    mem_u32(rdram, gfx::dl_size) = size;
    mem_u16(rdram, gfx::messages) = 2;
    mem_u16(rdram, gfx::messages + 8) = 2;
    mem_u32(rdram, gfx::ram_size) = mem_u32(rdram, memlayout::memory_size);
    mem_u32(rdram, gfx::fb_size) = mem_u32(rdram, memlayout::fb_size);
    mem_u32(rdram, gfx::fb_size2) = mem_u32(rdram, memlayout::buffer_size);

    // The built-in font: 4 bits a pixel, two pixels a byte (even pixel high). Bit 8 - x of
    // the row byte is pixel x, so pixel 0 is always clear.
    const uint32_t font = mem_u32(rdram, gfx::font);
    for (uint32_t g = 0; g < 94; g++) {
        for (uint32_t r = 0; r < 8; r++) {
            const uint32_t row = mem_u8(rdram, gfx::font_source + 8 * g + r);
            for (uint32_t x = 0; x < 8; x += 2) {
                const uint32_t hi = (row >> (8 - x)) & 1u ? 15u : 0u;
                const uint32_t lo = (row >> (7 - x)) & 1u ? 15u : 0u;
                mem_u8(rdram, font + 32 * g + 4 * r + x / 2) = static_cast<uint8_t>((hi << 4) | lo);
            }
        }
    }
    const uint32_t white = mem_u32(rdram, gfx::white);
    for (uint32_t i = 0; i < 64; i += 4) mem_u32(rdram, white + i) = 0xFFFFFFFFu;

    abi::call(SetScreenMode, rdram, ctx, mem_u16(rdram, kInitialWidth), mem_u16(rdram, kInitialHeight),
              mem_u8(rdram, kInitialDepth));
    mem_u8(rdram, gfx::state_byte) = 0;
    func_800058B0(rdram, ctx);
}

GAME_FUNC(BuildGfxTask) {
    const uint32_t end = abi::a0(ctx), queue = abi::a1(ctx);
    const uint32_t i = mem_u8(rdram, gfx::frame_index);
    const uint32_t t = gfx::tasks + gfx::task_size * i;
    const uint32_t message = gfx::messages + 8 * i;
    const uint32_t buffer = mem_u32(rdram, gfx::dl_buffer + 4 * i);
    mem_u32(rdram, message + 4) = t;
    const uint32_t output = mem_u32(rdram, gfx::rdp_output);
    const uint32_t words[26] = {
        0, 0, 0x63, mem_u32(rdram, gfx::frame_buffer + 4 * i),
        1, 0, gfx::boot_ucode, 208, gfx::gfx_ucode, 4096, gfx::gfx_ucode_data, 2048,
        mem_u32(rdram, gfx::sp_stack), 1024, output, output + 4096, buffer, end - buffer,
        mem_u32(rdram, gfx::yield), 3072, queue, message, 0, 0, 0, 0};
    for (uint32_t w = 0; w < 26; w++) mem_u32(rdram, t + 4 * w) = words[w];
    mem_u8(rdram, gfx::in_flight) = static_cast<uint8_t>(mem_u8(rdram, gfx::in_flight) + 1);
    mem_u8(rdram, gfx::frame_index) = static_cast<uint8_t>(i ^ 1u);
    abi::ret(ctx, t);
}

GAME_FUNC(CaptureScreen) {
    abi::call_at(rdram, ctx, kScreenCopy,
                 {abi::a0(ctx), abi::a1(ctx) & 0xFFFF, abi::a2(ctx) & 0xFFFF, abi::a3(ctx) & 0xFF, 0, 0,
                  mem_u16(rdram, gfx::width), mem_u16(rdram, gfx::height)});
}

}  // namespace game
