// The combat messages the actions report with: a combat text filled with names (and an amount)
// in the one message buffer, handed to the message line, the pending line or both. The lines
// keep copies, so the next message formatted leaves the lines already set alone.
#include "memory/prelude.h"
#include "combat/local.h"
#include "libs/printf/printf.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

void combat::format_combat_text(uint8_t* rdram, recomp_context* ctx, uint32_t index, uint32_t a, uint32_t b) {
    call_game(rdram, ctx, sprintf, {mem::text_buffer, combat_text(rdram, record_of(rdram), index), a, b});
}

void combat::show_message_line(uint8_t* rdram, recomp_context* ctx) {
    abi::call(ShowCombatMessage, rdram, ctx, record_of(rdram), mem::text_buffer, 0);
}
void combat::set_pending_line(uint8_t* rdram, recomp_context* ctx) {
    abi::call(SetPendingCombatMessage, rdram, ctx, record_of(rdram), mem::text_buffer, 0);
}

namespace {

// An amount of 2 or more is named with the amount; 1, 0 and below name only the combatant.
void amount_message(uint8_t* rdram, recomp_context* ctx, uint32_t with_amount, uint32_t name_only) {
    const uint32_t b = abi::a1(ctx);
    const int16_t amount = static_cast<int16_t>(abi::a2(ctx));
    if (amount < 2)
        format_combat_text(rdram, ctx, name_only, fighter_name(rdram, b));
    else
        format_combat_text(rdram, ctx, with_amount, fighter_name(rdram, b), static_cast<uint32_t>(int32_t{amount}));
    set_pending_line(rdram, ctx);
}

// The attack announced on the message line, then `second` (with the names it takes) pending.
void announce_then(uint8_t* rdram, recomp_context* ctx, uint32_t second, bool both_names) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    format_combat_text(rdram, ctx, text_attack, fighter_name(rdram, a), fighter_name(rdram, b));
    show_message_line(rdram, ctx);
    if (both_names)
        format_combat_text(rdram, ctx, second, fighter_name(rdram, a), fighter_name(rdram, b));
    else
        format_combat_text(rdram, ctx, second, fighter_name(rdram, b));
    set_pending_line(rdram, ctx);
}

// The cast announced with the caster's and the spell's names, then the second text pending.
void cast_then(uint8_t* rdram, recomp_context* ctx, uint32_t second, bool spell_first) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), spell = abi::a2(ctx);
    const uint32_t spell_name = mem_u32(rdram, spell + mem::character::name);
    format_combat_text(rdram, ctx, text_casts, fighter_name(rdram, a), spell_name);
    show_message_line(rdram, ctx);
    if (spell_first)
        format_combat_text(rdram, ctx, second, spell_name, fighter_name(rdram, b));
    else
        format_combat_text(rdram, ctx, second, fighter_name(rdram, b));
    set_pending_line(rdram, ctx);
}

}  // namespace

GAME_FUNC(ShowDamageMessage) { amount_message(rdram, ctx, text_damage, text_little_damage); }

GAME_FUNC(ShowHealMessage) { amount_message(rdram, ctx, text_healed_some, text_healed_little); }

GAME_FUNC(ShowWeaponNoDamageMessages) { announce_then(rdram, ctx, text_no_damage, false); }

GAME_FUNC(ShowMissileNoDamageMessages) { announce_then(rdram, ctx, text_shot_wasted, true); }

GAME_FUNC(ShowCastMessages) { cast_then(rdram, ctx, text_reaches, true); }

GAME_FUNC(ShowResistedMessages) { cast_then(rdram, ctx, text_resisted, false); }

GAME_FUNC(ShowCastFailedMessage) {
    format_combat_text(rdram, ctx, text_cast_failed, fighter_name(rdram, abi::a0(ctx)));
    show_message_buffer(rdram, ctx);
}

GAME_FUNC(ShowCannotUseMessage) {
    const uint32_t code = abi::a2(ctx) & 0xFFu;
    if (abi::a3(ctx) != 0) return;
    format_combat_text(rdram, ctx, text_cannot_use, mem_u32(rdram, mem_u32(rdram, mem::reason_texts) + 4 * code));
    show_message_buffer(rdram, ctx);
}

}  // namespace game
