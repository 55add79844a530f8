/*
 * Fills the graphics record at start-up and wraps finished display lists as scheduler tasks.
 * SetupDisplayLists reads the sizes and addresses that SetupMemory stores, so SetupMemory has to
 * run first. BuildGfxTask uses gfx_frame_index to pick one of two sets of task, message, list
 * buffer and frame buffer, then flips the index so that the next frame uses the other set.
 * CaptureScreen passes a request on with the current screen size added.
 */
#include "memory/prelude.h"
#include "crash/crash.h"
#include "heap/heap.h"
#include "video/hooks.h"
#include "os/os.h"
#include "video/video.h"
#include "memory/memory.h"
#include "memory/records/libs.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {
}  // namespace

GAME_FUNC(SetupDisplayLists) {
    const uint32_t scheduler = abi::a0(ctx);
    // Above 4 MiB of memory a list gets 204800 bytes, otherwise 102400. The hook may replace that
    // number, and its answer is used both for the two allocations and for gfx_dl_size.
    uint32_t size = mem_u32(rdram, mem::memory_size) > 0x400000u ? 204800u : 102400u;
    size = hooks::video::display_list_size(size);

    // The clearing has to come before the stores below, or it would wipe the scheduler and the
    // other fields they fill.
    for (uint32_t i = 0; i < gfx::record_size; i += 4) mem_u32(rdram, mem::gfx_record + i) = 0;
    mem_u32(rdram, mem::gfx_record) = scheduler;
    // The depth buffer is not allocated: it is the gap SetupMemory leaves between the program and
    // the heap.
    mem_u32(rdram, mem::gfx_depth_buffer) = mem_u32(rdram, mem::after_program);
    mem_u32(rdram, mem::gfx_frame_buffer) = mem_u32(rdram, mem::frame_buffer0);
    mem_u32(rdram, mem::gfx_frame_buffer + 4) = mem_u32(rdram, mem::frame_buffer1);

    // BuildGfxTask repeats the sizes 1024, 3072 and 4096 for the stack, yield and output blocks,
    // so change them in both places. The font's 3008 bytes are 94 glyphs of 32 bytes.
    const struct {
        uint32_t field, bytes;
    } blocks[] = {{mem::gfx_dl_buffer, size}, {mem::gfx_dl_buffer + 4, size}, {mem::gfx_sp_stack, 1024},
                  {mem::gfx_yield, 3072},     {mem::gfx_rdp_output, 4096},     {mem::gfx_font, 3008},
                  {mem::gfx_white, 64}};
    for (const auto& b : blocks) mem_u32(rdram, b.field) = heap_alloc(rdram, ctx, b.bytes, mem::gfx_tag, 0);

    uint32_t mode;
    switch (mem_u32(rdram, mem::tv_type)) {
        case 0: mode = mem::gfx_mode_pal16; break;
        case 1: mode = mem::gfx_mode_ntsc16; break;
        case 2: mode = mem::gfx_mode_mpal16; break;
        // Any other type goes to crash_from, the one path on which mode has no value.
        default: crash_from(rdram, ctx, fn::SetupDisplayLists);
    }
    // The custom mode starts as a copy of the 16-bit mode for this TV type, then has three fields
    // replaced. func_800058B0 picks it when the requested width is not 320.
    for (uint32_t i = 0; i < mem::os_vi_mode::size; i += 4) mem_u32(rdram, mem::gfx_custom_mode + i) = mem_u32(rdram, mode + i);
    mem_u32(rdram, mem::gfx_custom_mode + mem::os_vi_mode::width) = 512;
    mem_u32(rdram, mem::gfx_custom_mode + mem::os_vi_mode::x_scale) = 0x333;
    mem_u32(rdram, mem::gfx_custom_mode + mem::os_vi_mode::origin) = 1024;

    mem_u32(rdram, mem::gfx_dl_size) = size;
    // Both frame slots get their message type once here; BuildGfxTask later fills in just the task
    // address.
    mem_u16(rdram, mem::gfx_messages + mem::gfx_message::type) = 2;
    mem_u16(rdram, mem::gfx_messages + mem::gfx_message::size + mem::gfx_message::type) = 2;
    mem_u32(rdram, mem::gfx_ram_size) = mem_u32(rdram, mem::memory_size);
    mem_u32(rdram, mem::gfx_fb_size) = mem_u32(rdram, mem::fb_size);
    mem_u32(rdram, mem::gfx_fb_size2) = mem_u32(rdram, mem::buffer_size);

    // The built-in font: 4 bits a pixel, two pixels a byte (even pixel high). Bit 8 - x of
    // the row byte is pixel x, so pixel 0 is always clear.
    const uint32_t font = mem_u32(rdram, mem::gfx_font);
    for (uint32_t g = 0; g < 94; g++) {
        for (uint32_t r = 0; r < 8; r++) {
            const uint32_t row = mem_u8(rdram, mem::fault_font + 8 * g + r);
            for (uint32_t x = 0; x < 8; x += 2) {
                // A row byte of 0x81 gives the bytes 0x0F, 0, 0, 0: bit 7 lands on pixel 1, and
                // bit 0 is not read, since the last shift is 7 - 6 = 1.
                const uint32_t hi = (row >> (8 - x)) & 1u ? 15u : 0u;
                const uint32_t lo = (row >> (7 - x)) & 1u ? 15u : 0u;
                mem_u8(rdram, font + 32 * g + 4 * r + x / 2) = static_cast<uint8_t>((hi << 4) | lo);
            }
        }
    }
    const uint32_t white = mem_u32(rdram, mem::gfx_white);
    for (uint32_t i = 0; i < 64; i += 4) mem_u32(rdram, white + i) = 0xFFFFFFFFu;

    // This call just records the request. func_800058B0 then applies it, and needs the
    // frame-buffer addresses, their size and the custom mode stored above.
    abi::call(SetScreenMode, rdram, ctx, mem_u16(rdram, mem::options_page_modes), mem_u16(rdram, mem::initial_height),
              mem_u8(rdram, mem::initial_depth));
    mem_u8(rdram, mem::options_page_mode) = 0;
    func_800058B0(rdram, ctx);
}

GAME_FUNC(BuildGfxTask) {
    const uint32_t end = abi::a0(ctx), queue = abi::a1(ctx);
    const uint32_t i = mem_u8(rdram, mem::gfx_frame_index);
    const uint32_t t = mem::gfx_tasks + mem::sc_task::size * i;
    const uint32_t message = mem::gfx_messages + mem::gfx_message::size * i;
    // The list must have been written into this slot's buffer, because its length is taken below
    // as end - buffer.
    const uint32_t buffer = mem_u32(rdram, mem::gfx_dl_buffer + 4 * i);
    mem_u32(rdram, message + mem::gfx_message::task) = t;
    const uint32_t output = mem_u32(rdram, mem::gfx_rdp_output);
    namespace sc = mem::sc_task;
    namespace ost = mem::os_task;
    const uint32_t task = t + sc::task;
    // Note that output_buff_size takes the end address of the output buffer, not a byte count.
    const struct {
        uint32_t field, value;
    } words[] = {{t + sc::next, 0}, {t + sc::state, 0}, {t + sc::flags, 0x63},
                 {t + sc::framebuffer, mem_u32(rdram, mem::gfx_frame_buffer + 4 * i)},
                 {task + ost::type, 1}, {task + ost::flags, 0},
                 {task + ost::ucode_boot, mem::boot_ucode}, {task + ost::ucode_boot_size, 208},
                 {task + ost::ucode, mem::gfx_ucode}, {task + ost::ucode_size, 4096},
                 {task + ost::ucode_data, mem::gfx_ucode_data}, {task + ost::ucode_data_size, 2048},
                 {task + ost::dram_stack, mem_u32(rdram, mem::gfx_sp_stack)}, {task + ost::dram_stack_size, 1024},
                 {task + ost::output_buff, output}, {task + ost::output_buff_size, output + 4096},
                 {task + ost::data_ptr, buffer}, {task + ost::data_size, end - buffer},
                 {task + ost::yield_data_ptr, mem_u32(rdram, mem::gfx_yield)}, {task + ost::yield_data_size, 3072},
                 {t + sc::queue, queue}, {t + sc::message, message}};
    for (const auto& w : words) mem_u32(rdram, w.field) = w.value;
    // These two fields are 64 bits wide, so they cannot go through the table of 32-bit words.
    recomp::store_u64(rdram, t + sc::start, 0);
    recomp::store_u64(rdram, t + sc::total, 0);
    // ApplyVideoModeChange reads this count to decide whether another frame may start.
    mem_u8(rdram, mem::gfx_in_flight) = static_cast<uint8_t>(mem_u8(rdram, mem::gfx_in_flight) + 1);
    // From here GetFrameIndex names the other slot, so anything that still needs this frame's
    // buffers must look them up before this call.
    mem_u8(rdram, mem::gfx_frame_index) = static_cast<uint8_t>(i ^ 1u);
    abi::ret(ctx, t);
}

GAME_FUNC(CaptureScreen) {
    abi::call_at(rdram, ctx, fn::func_80006984,
                 {abi::a0(ctx), abi::a1(ctx) & 0xFFFF, abi::a2(ctx) & 0xFFFF, abi::a3(ctx) & 0xFF, 0, 0,
                  mem_u16(rdram, mem::gfx_width), mem_u16(rdram, mem::gfx_height)});
}

}  // namespace game
