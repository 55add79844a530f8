#include "abi.h"
#include "frame/frame.h"
#include "heap/heap.h"
#include "os/os.h"
#include "video/video.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

GAME_FUNC(StartMainThread) {
    const uint32_t scheduler = abi::a0(ctx), priority = abi::a1(ctx) & 0xFF, id = abi::a2(ctx) & 0xFF;
    mem_u32(rdram, frame::scheduler) = scheduler;
    const uint32_t base = heap_alloc(rdram, ctx, frame::stack_size, frame::tag, 0);
    mem_u32(rdram, frame::stack) = base;
    mem_u32(rdram, frame::stack_copy) = base;
    // Painted so that the stack's deepest use can be seen; the highest word is left as is.
    for (uint32_t i = 0; i < frame::stack_size / 4 - 1; i++) mem_u32(rdram, base + 4 * i) = 0x12345678u;
    abi::call_at(rdram, ctx, os::osCreateThread,
                 {frame::thread, id, frame::main_thread_loop, 0, base + frame::stack_size, priority});
    abi::call_at(rdram, ctx, os::osStartThread, {frame::thread});
}

GAME_FUNC(InitMainThread) {
    abi::call(SetScreenMode, rdram, ctx, 320, 240, 16);
    abi::call_at(rdram, ctx, frame::world_setup, {});
    abi::call_at(rdram, ctx, frame::free_queue_init, {frame::free_queue});
    abi::call_at(rdram, ctx, frame::load_queue_init, {frame::load_queue});
    abi::call_at(rdram, ctx, frame::seed_random, {frame::state, frame::fixed_seed});
    mem_u32(rdram, frame::app_mode) = 5;
    mem_u32(rdram, frame::frame_counter) = 0;
    mem_u32(rdram, frame::state_word_c) = 0;

    uint32_t sheets = 0;
    while (mem_u32(rdram, frame::font_sheets + 8 * sheets) != 0) sheets++;
    const uint32_t font = heap_alloc(rdram, ctx, 32, frame::tag, 0);
    mem_u32(rdram, frame::font) = font;
    abi::call_at(rdram, ctx, frame::font_setup, {font, sheets & 0xFF});
    for (uint32_t i = 0; i < sheets; i++) {
        const uint32_t e = frame::font_sheets + 8 * i;
        abi::call_at(rdram, ctx, frame::font_add_sheet, {font, mem_u32(rdram, e), mem_u8(rdram, e + 4), mem_u8(rdram, e + 5)});
    }
    abi::call_at(rdram, ctx, frame::font_select, {font, mem_u32(rdram, frame::font_sheets)});

    const uint32_t list = heap_alloc(rdram, ctx, 8, frame::tag, 0);
    mem_u32(rdram, frame::widget_list) = list;
    abi::call_at(rdram, ctx, frame::widget_list_init, {list, font});
    mem_u32(rdram, frame::free_queue_pointer) = frame::free_queue;
    abi::call_at(rdram, ctx, frame::hud_setup, {});
    abi::call_at(rdram, ctx, frame::load_text_screen, {});
    const uint32_t object = abi::call(operator_new, rdram, ctx, 40);
    mem_u32(rdram, frame::open_sound) = abi::call_at(rdram, ctx, frame::screen_open_sound, {object, list});
    mem_u16(rdram, frame::screen_width_copy) = static_cast<uint16_t>(abi::call(GetScreenWidth, rdram, ctx));
    mem_u16(rdram, frame::screen_height_copy) = static_cast<uint16_t>(abi::call(GetScreenHeight, rdram, ctx));
    mem_u8(rdram, frame::logic_enabled) = 1;
    mem_u32(rdram, frame::float_a) = mem_u32(rdram, frame::floats_source_a);
    mem_u32(rdram, frame::float_b) = mem_u32(rdram, frame::floats_source_b);
}

GAME_FUNC(HandlePreNmi) {
    abi::call_at(rdram, ctx, frame::audio_shutdown, {});
    while (abi::call_at(rdram, ctx, frame::after_pre_nmi, {}) != 0) {
    }
    BlankScreenForReset(rdram, ctx);
}

}  // namespace game
