// The pause menu's three button hooks for the bestiary label under the menu's list: down from
// the list's last entry highlights the label, up takes the highlight off, choosing the label
// opens the book. Each answers 1 in v0 when it has handled the press (the game's handler is
// then skipped), else 0.
#include "memory/prelude.h"
#include "bestiary.h"
#include "memory/bounds.h"
#include "recomp/memory.h"
#include "memory/memory.h"
#include "memory/records/screens.h"
#include "memory/records/widgets.h"

namespace morva {

namespace {

// The pause menu is the calendar page: its choice record is its class data.
constexpr uint32_t menu_list = game::mem::widget::class_data, list_current = game::mem::calendar::choice::selected,
                   list_last = game::mem::calendar::choice::second;
constexpr uint32_t sound_step = 1851, sound_open = 1856;

uint32_t g_remembered_entry = 0;

// On a copy of the context with the stack lowered by 64, so the caller's frame is untouched.
void play_sound(uint8_t* rdram, const recomp_context* ctx, uint32_t sound, uint32_t stack_value) {
    recomp_context copy = *ctx;
    copy.gpr[reg::sp] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(recomp::gpr32(ctx, reg::sp) - 64)));
    game::abi::call_at(rdram, &copy, game::fn::PlaySoundEffect,
                       {game::mem::sound_manager, sound, 0, game::abi::float_bits(1.0f), stack_value, 0});
}

void answer(recomp_context* ctx, bool handled) { recomp::set_gpr32(ctx, reg::v0, handled ? 1 : 0); }

}  // namespace

uint32_t remembered_pause_entry() { return g_remembered_entry; }
void forget_pause_entry() { g_remembered_entry = 0; }

void morva_pause_menu_down(uint8_t* rdram, recomp_context* ctx) {
    BestiaryBookState& book = bestiary_book();
    const uint32_t menu = recomp::gpr32(ctx, reg::a1);
    const uint32_t list = game::mem::valid_game_pointer(menu) ? recomp::mem_u32(rdram, menu + menu_list) : 0;
    if (!game::mem::valid_game_pointer(list) || book.open) return answer(ctx, false);
    const uint32_t current = recomp::mem_u32(rdram, list + list_current);
    if (current != recomp::mem_u32(rdram, list + list_last)) return answer(ctx, false);
    if (!book.highlighted) {
        book.highlighted = true;
        g_remembered_entry = current;
        play_sound(rdram, ctx, sound_step, 30);
    }
    answer(ctx, true);
}

void morva_pause_menu_up(uint8_t* rdram, recomp_context* ctx) {
    BestiaryBookState& book = bestiary_book();
    if (book.open) return answer(ctx, true);
    if (!book.highlighted) return answer(ctx, false);
    book.highlighted = false;
    play_sound(rdram, ctx, sound_step, 30);
    answer(ctx, true);
}

void morva_pause_menu_choose(uint8_t* rdram, recomp_context* ctx) {
    BestiaryBookState& book = bestiary_book();
    if (!book.highlighted) return answer(ctx, false);
    if (!book.open) {
        book.open = true;
        book.closing = false;
        book.previous_buttons = -1;
        book.selection = 0;
        book.top_row = 0;
        if (const auto block = bestiary_services().input.set_game_input_blocked) block(true);
        play_sound(rdram, ctx, sound_open, 60);
    }
    answer(ctx, true);
}

}  // namespace morva
