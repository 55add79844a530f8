// The frozen game picture behind a full-screen menu: drawing it tinted, its closing fade, the
// switch back to the play screen with a new HUD, the switch to screen kind 12, opening the
// loot state and the effects of starting a game.
#include "memory/prelude.h"
#include "events/events.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "screens/hooks.h"
#include "hud/hud.h"
#include "screens/screens.h"
#include "video/video.h"
#include "world/world.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// Each drawing call returns the position where the next one must go on writing, so gfx is passed
// from call to call and returned at the end. Without a stored picture the 320 by 240 screen is
// filled with zero colour and zero alpha instead.
GAME_FUNC(func_800484CC) {
    uint32_t gfx = abi::a0(ctx);
    const uint32_t picture = mem_u32(rdram, mem::field_picture);
    if (picture != 0) {
        gfx = abi::call(BeginImageDrawing, rdram, ctx, gfx, 5, abi::call(GetScreenWidth, rdram, ctx),
                        abi::call(GetScreenHeight, rdram, ctx));
        // One factor serves both directions, so the picture keeps its proportions.
        const uint32_t scale = mem_u32(rdram, mem::backdrop_scale);
        gfx = call_game(rdram, ctx, DrawImage,
                        {gfx, picture, 0, 0, scale, scale, mem_u8(rdram, mem::backdrop_tint + mem::rgba::red), mem_u8(rdram, mem::backdrop_tint + mem::rgba::green),
                         mem_u8(rdram, mem::backdrop_tint + mem::rgba::blue), mem_u8(rdram, mem::backdrop_tint + mem::rgba::alpha)});
    } else {
        gfx = call_game(rdram, ctx, FillScreen, {gfx, 0, 0, 320, 240, 0, 0, 0, 0});
    }
    abi::ret(ctx, gfx);
    hooks::screens::morva_dialogue_band_cover(rdram, ctx);
}

// One step of the closing fade, to be called until it returns 1. Red stands for all three colours
// and alpha is left alone. From 25 above the floor, the calls leave 15, 5 and 0 above it, and the
// fourth returns 1.
GAME_FUNC(func_8004847C) {
    mem_u8(rdram, mem::screen_kind) = mem::backdrop::kind_closing;
    const uint32_t v = mem_u8(rdram, mem::backdrop_tint);
    if (v <= mem::backdrop::tint_floor) {
        abi::ret(ctx, 1);
        return;
    }
    // Stopping at the floor when 10 or less remains keeps the step from passing below it.
    const uint8_t next = static_cast<uint8_t>(v > mem::backdrop::tint_floor + 10 ? v - 10 : mem::backdrop::tint_floor);
    for (uint32_t c = 0; c < 3; c++) mem_u8(rdram, mem::backdrop_tint + c) = next;
    abi::ret(ctx, 0);
}

// Picks the screen kind from the game mode: mode 5, for example, gives kind 4 with the flag at 1.
// Modes outside the four listed get kind 7 and take their flag from the field byte.
GAME_FUNC(func_800483B0) {
    const uint8_t m = mem_u8(rdram, mem::game_mode);
    uint8_t kind = 7, flag = 1;
    switch (m) {
    case 3: kind = 3; break;
    case 5: kind = 4; break;
    case 6: kind = 5; break;
    case 7: kind = 6; break;
    default: flag = mem_u8(rdram, mem::field_byte_5d); break;
    }
    mem_u8(rdram, mem::screen_kind) = kind;
    // A set pause word clears the flag whichever mode chose it, so this test has to follow the
    // switch.
    if (mem_u32(rdram, mem::pause_word) != 0) flag = 0;
    const uint32_t screen = abi::call(operator_new, rdram, ctx, mem::backdrop::hud_size);
    mem_u32(rdram, mem::smode_main_window) =
        abi::call(ScreenSetCaption, rdram, ctx, screen, mem_u32(rdram, mem::window_list), flag);
}

// The argument is kept as the result widget just as it came, without being examined here.
GAME_FUNC(func_80048F40) {
    const uint32_t argument = abi::a0(ctx);
    mem_u8(rdram, mem::smode_next_page) = 3;
    mem_u8(rdram, mem::smode_next_kind) = 10;
    abi::call(ScreenPlayAnimSound, rdram, ctx, mem_u32(rdram, mem::smode_main_window));
    mem_u32(rdram, mem::smode_result_widget) = argument;
    mem_u8(rdram, mem::screen_kind) = 12;
}

GAME_FUNC(OpenLootState) {
    const uint32_t object = abi::a0(ctx), amount = abi::a1(ctx);
    const uint16_t code = static_cast<uint16_t>(abi::a2(ctx));
    // The picture is taken only when none is held, so one that is already there stays in use.
    if (mem_u32(rdram, mem::field_picture) == 0) abi::call(SaveGameWithPicture, rdram, ctx);
    mem_u16(rdram, mem::shop_merchant) = code;
    mem_u32(rdram, mem::shop_stock) = object;
    mem_u32(rdram, mem::merchant_opening_count) = amount;
    // For the world loot code the amount is also paid into the party's gold at once; for other
    // codes it is merely recorded.
    if (code == mem::backdrop::world_loot) {
        const uint32_t gold = mem_u32(rdram, mem::party_record) + mem::party::gold;
        mem_u32(rdram, gold) = mem_u32(rdram, gold) + amount;
    }
}

GAME_FUNC(func_80048E18) {
    mem_u32(rdram, mem::smode_close_request) = 1;
    // The two floats are passed as their bit patterns, because the call takes plain words.
    call_game(rdram, ctx, PlaySoundEffect,
              {mem::sound_manager, mem::title_screen::start_sound, float_word(0.0f), float_word(1.0f), 60, 0});
    abi::call(ResetSky, rdram, ctx);
}

}  // namespace game
