// The combat record's set-up and its message lines: the current line the screen shows, a
// pending line to show once the current one is done, and a next line that waits (bit 0x4 of
// the message bits) to become the pending one. Lines are copied without a limit; callers keep
// each text within 255 characters and its NUL.
#include "memory/prelude.h"
#include "combat/local.h"
#include "combat/hooks.h"
#include "objects/objects.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

void fill_zero(uint8_t* rdram, recomp_context* ctx, uint32_t at, uint32_t size) {
    abi::call(memset, rdram, ctx, at, 0, size);
}

// Copies the text into one of the record's lines and adds the bits.
void set_line(uint8_t* rdram, recomp_context* ctx, uint32_t line) {
    const uint32_t record = abi::a0(ctx), text = abi::a1(ctx), bits = abi::a2(ctx);
    abi::call(CopyString, rdram, ctx, record + line, text);
    mem_u32(rdram, record + mem::combat_state::message_bits) |= bits;
}

void show(uint8_t* rdram, recomp_context* ctx, uint32_t text) { abi::call_at(rdram, ctx, fn::CombatPanelShowText, {text}); }

}  // namespace

GAME_FUNC(InitCombatRecord) {
    const uint32_t record = abi::a0(ctx);
    fill_zero(rdram, ctx, record, mem::combat_state::size);
    mem_u32(rdram, record + mem::combat_state::walk_wait) = 0;
    mem_u32(rdram, record + mem::combat_state::notice) = 0;
    mem_u32(rdram, record + mem::combat_state::loot) = 0;
    mem_u16(rdram, mem::cam_reframe) = 1;
    mem_u8(rdram, record + mem::combat_state::stance_level) = 0;
    mem_u32(rdram, record + mem::combat_state::texts) = abi::call_at(rdram, ctx, fn::LoadTextTable, {combat_texts_rom, combat_texts_size});
    for (uint32_t line : {mem::combat_state::message, mem::combat_state::pending, mem::combat_state::next}) fill_zero(rdram, ctx, record + line, mem::combat_state::message_size);
    for (uint32_t word : {mem::combat_state::message_bits, mem::combat_state::reserve_refused, mem::combat_state::fight_counter, mem::combat_state::tick_timer}) mem_u32(rdram, record + word) = 0;
    abi::call(Vec2Set, rdram, ctx, record + mem::combat_state::flight_origin, 0, 0);
    mem_u32(rdram, record + mem::combat_state::can_flee) = 0;
    mem_u32(rdram, record + mem::combat_state::counter) = 0;
}

// The battle log sees the call first; the screen is handed the caller's text, not the copy.
GAME_FUNC(ShowCombatMessage) {
    const uint32_t record = abi::a0(ctx), text = abi::a1(ctx), bits = abi::a2(ctx);
    hooks::combat::morva_battle_log(rdram, ctx);
    abi::call(CopyString, rdram, ctx, record + mem::combat_state::message, text);
    mem_u32(rdram, record + mem::combat_state::message_bits) |= bits;
    show(rdram, ctx, text);
}

GAME_FUNC(SetPendingCombatMessage) { set_line(rdram, ctx, mem::combat_state::pending); }

GAME_FUNC(SetNextCombatMessage) { set_line(rdram, ctx, mem::combat_state::next); }

GAME_FUNC(RedrawCombatMessage) { show(rdram, ctx, abi::a0(ctx) + mem::combat_state::message); }

GAME_FUNC(ShowPendingCombatMessage) {
    const uint32_t record = abi::a0(ctx);
    if ((mem_u32(rdram, record + mem::combat_state::message_bits) & mem::combat_state::next_message_waits) != 0) {
        abi::call(CopyString, rdram, ctx, record + mem::combat_state::pending, record + mem::combat_state::next);
        mem_u32(rdram, record + mem::combat_state::message_bits) &= ~mem::combat_state::next_message_waits;
    }
    abi::call(ShowCombatMessage, rdram, ctx, record, record + mem::combat_state::pending, 0);
}

GAME_FUNC(ShowNextCombatMessage) {
    const uint32_t record = abi::a0(ctx);
    abi::call(ShowCombatMessage, rdram, ctx, record, record + mem::combat_state::next, 0);
}

GAME_FUNC(CombatCounterAboveThree) { abi::ret(ctx, mem_u32(rdram, abi::a0(ctx) + mem::combat_state::counter) > 3 ? 1 : 0); }

}  // namespace game
