/*
 * Creates the main thread, prepares the state its loop relies on, and handles the console's reset
 * warning. StartMainThread stores the scheduler before the thread starts, because MainThreadLoop
 * reads it from memory. That loop calls InitMainThread once, before taking messages, and
 * HandlePreNmi when the warning arrives. Set-up order matters: the font is built before the window
 * list that receives it, and the list before the screen object that uses it.
 */
#include "memory/prelude.h"
#include "frame/frame.h"
#include "heap/heap.h"
#include "os/os.h"
#include "video/video.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

GAME_FUNC(StartMainThread) {
    const uint32_t scheduler = abi::a0(ctx), priority = abi::a1(ctx) & 0xFF, id = abi::a2(ctx) & 0xFF;
    mem_u32(rdram, mem::frame_scheduler) = scheduler;
    const uint32_t base = heap_alloc(rdram, ctx, frame::stack_size, mem::frame_tag, 0);
    mem_u32(rdram, mem::frame_stack) = base;
    mem_u32(rdram, mem::stack_copy) = base;
    // Painted so that the stack's deepest use can be seen; the highest word is left as is.
    for (uint32_t i = 0; i < frame::stack_size / 4 - 1; i++) mem_u32(rdram, base + 4 * i) = 0x12345678u;
    // The stack grows downwards, so the thread gets the address just past the block's end.
    abi::call_at(rdram, ctx, fn::osCreateThread_recomp,
                 {mem::frame_thread, id, fn::MainThreadLoop, 0, base + frame::stack_size, priority});
    abi::call_at(rdram, ctx, fn::osStartThread_recomp, {mem::frame_thread});
}

GAME_FUNC(InitMainThread) {
    abi::call(SetScreenMode, rdram, ctx, 320, 240, 16);
    abi::call_at(rdram, ctx, fn::InitSky, {});
    abi::call_at(rdram, ctx, fn::InitFreeQueue, {mem::far_cells_free_queue});
    abi::call_at(rdram, ctx, fn::InitAssetLoadQueue, {mem::load_queue});
    // The seed is a constant, so the random state starts the same on each run.
    abi::call_at(rdram, ctx, fn::SeedRandom, {mem::random_state, frame::fixed_seed});
    // Mode 5 selects RunBootScreen in the handler table, making it the first handler to run.
    mem_u32(rdram, mem::app_mode) = 5;
    mem_u32(rdram, mem::frame_counter) = 0;
    mem_u32(rdram, mem::ticks) = 0;

    // The sheet table has no stored length: counting stops at the first entry whose image word is
    // zero.
    uint32_t sheets = 0;
    while (mem_u32(rdram, mem::hud_normal_sheet + mem::font_sheet_entry::size * sheets + mem::font_sheet_entry::image) != 0) sheets++;
    const uint32_t font = heap_alloc(rdram, ctx, 32, mem::frame_tag, 0);
    mem_u32(rdram, mem::game_font_pointer) = font;
    abi::call_at(rdram, ctx, fn::FontInit, {font, sheets & 0xFF});
    for (uint32_t i = 0; i < sheets; i++) {
        namespace entry = mem::font_sheet_entry;
        const uint32_t e = mem::hud_normal_sheet + entry::size * i;
        abi::call_at(rdram, ctx, fn::FontAddSheet,
                     {font, mem_u32(rdram, e + entry::image), mem_u8(rdram, e + entry::rows), mem_u8(rdram, e + entry::columns)});
    }
    abi::call_at(rdram, ctx, fn::FontSelectSheet, {font, mem_u32(rdram, mem::hud_normal_sheet)});

    const uint32_t list = heap_alloc(rdram, ctx, 8, mem::frame_tag, 0);
    mem_u32(rdram, mem::window_list) = list;
    abi::call_at(rdram, ctx, fn::WidgetListInit, {list, font});
    mem_u32(rdram, mem::widgets_free_queue) = mem::far_cells_free_queue;
    abi::call_at(rdram, ctx, fn::func_80026BF0, {});
    abi::call_at(rdram, ctx, fn::LoadTextScreen, {});
    const uint32_t object = abi::call(operator_new, rdram, ctx, 40);
    mem_u32(rdram, mem::message_box_word) = abi::call_at(rdram, ctx, fn::ScreenOpenSound, {object, list});
    mem_u16(rdram, mem::screen_width_copy) = static_cast<uint16_t>(abi::call(GetScreenWidth, rdram, ctx));
    mem_u16(rdram, mem::screen_height_copy) = static_cast<uint16_t>(abi::call(GetScreenHeight, rdram, ctx));
    // RunFrameLogic skips the mode handlers while this is zero.
    mem_u8(rdram, mem::logic_enabled) = 1;
    // The volumes are copied as raw words, which keeps their bits exactly.
    mem_u32(rdram, mem::effect_volume) = mem_u32(rdram, mem::floats_source_a);
    mem_u32(rdram, mem::ambient_volume) = mem_u32(rdram, mem::floats_source_b);
}

GAME_FUNC(HandlePreNmi) {
    abi::call_at(rdram, ctx, fn::AudioShutdown, {});
    // Polls until the call returns zero; only then is the screen blanked, with audio already shut
    // down.
    while (abi::call_at(rdram, ctx, fn::osAfterPreNMI, {}) != 0) {
    }
    BlankScreenForReset(rdram, ctx);
}

}  // namespace game
