/*
 * Keeps one picture of the screen, with the weather of the same moment, until a save is written.
 * The pointer in mem::save_picture is both the buffer's owner and the sign that a picture exists:
 * taking sets it, writing copies from it, and freeing clears it so that another can be taken. The
 * weather record is filled along with the picture and is put back into the clock only when
 * mem::pending_weather is set.
 */
#include "memory/prelude.h"
#include "debugdraw/debugdraw.h"
#include "heap/heap.h"
#include "save/hooks.h"
#include "libs/memory/memory.h"
#include "save/local.h"
#include "util/util.h"
#include "video/video.h"
#include "memory/memory.h"

namespace game {
using namespace save;

namespace {
float data_float(uint8_t* rdram, uint32_t address) { return recomp::load_f32(rdram, address); }
uint32_t rect_word(uint8_t* rdram, float v, uint32_t i) {
    return to_unsigned(v, data_float(rdram, pic_thresholds[i])) & 0xFFFFu;
}
}  // namespace

// Only the first picture after a free is taken: it and its weather stay until the next free.
GAME_FUNC(TakeSavePicture) {
    if (mem_u32(rdram, mem::save_picture) != 0) return;
    const uint32_t pic = heap_alloc(rdram, ctx, picture_size, mem::picture_tag, 0);
    mem_u32(rdram, mem::save_picture) = pic;
    const float w = static_cast<float>(abi::call(GetScreenWidth, rdram, ctx) & 0xFFFFu);
    const float h = static_cast<float>(abi::call(GetScreenHeight, rdram, ctx) & 0xFFFFu);
    // The rectangle scales with the screen: a width of twice the divisor gives across = 2 and
    // doubles both x and width.
    const float across = w / data_float(rdram, mem::fmt_phase_b), down = h / data_float(rdram, mem::pic_c);
    const uint32_t x = rect_word(rdram, across * data_float(rdram, mem::pic_b), 0);
    const uint32_t y = rect_word(rdram, pic_top * down, 1);
    const uint32_t width = rect_word(rdram, pic_width * across, 2);
    const uint32_t height = rect_word(rdram, pic_height * down, 3);
    {
        // The copy's stack arguments stay in this frame while the hook runs: it reads the
        // rectangle from them, as it would from the console routine's own frame.
        StackFrame frame(ctx, 32);
        const uint32_t words[8] = {pic, picture_width, picture_height, picture_bits, x, y, width, height};
        for (int i = 0; i < 4; i++) recomp::set_gpr32(ctx, reg::a0 + i, words[i]);
        // The first four arguments travel in registers; the other four go at offsets 16 to 28,
        // filling the 32-byte frame.
        for (uint32_t i = 4; i < 8; i++) mem_u32(rdram, frame.base() + 4u * i) = words[i];
        func_80006984(rdram, ctx);
        hooks::save::morva_save_picture_taken(rdram, ctx);
    }
    abi::call(memset, rdram, ctx, mem::weather, 0, weather_size);
    abi::call_at(rdram, ctx, fn::FetchClockRecord, {clock_of(rdram), mem::weather});
}

GAME_FUNC(FreeSavePicture) {
    const uint32_t pic = mem_u32(rdram, mem::save_picture);
    if (pic == 0) return;
    heap_free(rdram, ctx, pic, mem::picture_tag, 0);
    mem_u32(rdram, mem::save_picture) = 0;
}

GAME_FUNC(WriteSavePicture) {
    const uint32_t destination = abi::a0(ctx);
    // The hook runs before the pointer is read, so a picture it changes is the one copied. With no
    // picture the destination is left untouched.
    hooks::save::morva_save_picture_saved(rdram, ctx);
    const uint32_t pic = mem_u32(rdram, mem::save_picture);
    if (pic != 0) abi::call(memcpy, rdram, ctx, destination, pic, picture_size);
}

GAME_FUNC(ApplySavedWeather) {
    if (mem_u32(rdram, mem::pending_weather) == 0) return;
    // Cleared first, so one request is applied once.
    mem_u32(rdram, mem::pending_weather) = 0;
    abi::call_at(rdram, ctx, fn::StoreClockRecord, {clock_of(rdram), mem::weather});
}

}  // namespace game
