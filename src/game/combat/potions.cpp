// Potions drunk in a fight (item sub-kinds 4 and above): two healing strengths, one that ends
// the effects of one index, one that applies effect 2, one that ends a class of effects, and
// every higher sub-kind a timed effect of its own kind. The effect's visual starts on the
// user's actor and its handle goes to the character's matching effect entry.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

inline constexpr uint32_t potion_heal_low = 4, potion_recover = 5, potion_heal_high = 6, potion_effect_2 = 7,
                          potion_cure = 8, potion_timed_first = 9;

// Text `index` with the user's name, on the message line and as the pending line.
void potion_text(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t index) {
    format_combat_text(rdram, ctx, index, fighter_name(rdram, c));
    show_message_buffer(rdram, ctx);
}
void potion_visual(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    abi::call(AttachEffectVisual, rdram, ctx, mem_u8(rdram, c + mem::combatant::actor_slot), mem_u8(rdram, c + mem::combatant::item_kind),
              character_of(rdram, c));
}

}  // namespace

GAME_FUNC(ApplyPotion) {
    const uint32_t c = abi::a0(ctx), b = abi::a1(ctx);
    const uint32_t kind = mem_u8(rdram, c + mem::combatant::item_kind), ch = character_of(rdram, c);
    switch (kind) {
    case 0: case 1: case 2: case 3:
        abi::ret(ctx, 0);
        return;
    case potion_heal_low:
        abi::call(DrinkHealingPotion, rdram, ctx, c, b, 15, 25);
        break;
    case potion_recover:
        abi::call(RecoverStamina, rdram, ctx, ch);
        potion_text(rdram, ctx, c, text_potion_5);
        potion_visual(rdram, ctx, c);
        break;
    case potion_heal_high:
        abi::call(DrinkHealingPotion, rdram, ctx, c, b, 40, 60);
        break;
    case potion_effect_2:
        call_game(rdram, ctx, ApplyStatusEffect, {ch, 2, 0, 0, 255, c});
        potion_text(rdram, ctx, c, text_potion_taken);
        potion_visual(rdram, ctx, c);
        break;
    case potion_cure:
        abi::call(CureAll, rdram, ctx, ch);
        potion_visual(rdram, ctx, c);
        potion_text(rdram, ctx, c, text_potion_taken);
        break;
    default:
        static_assert(potion_timed_first == potion_cure + 1);
        if (abi::call(HasPotionEffect, rdram, ctx, ch, kind) != 0) {
            potion_text(rdram, ctx, c, text_already_taken);
        } else {
            abi::call(AddPotionEffect, rdram, ctx, ch, kind, 0, potion_ticks);
            potion_visual(rdram, ctx, c);
            potion_text(rdram, ctx, c, text_potion_taken);
        }
        break;
    }
    abi::ret(ctx, 1);
}

GAME_FUNC(DrinkHealingPotion) {
    const uint32_t c = abi::a0(ctx), b = abi::a1(ctx), low = abi::a2(ctx) & 0xFFFFu, high = abi::a3(ctx) & 0xFFFFu;
    const uint32_t healed = abi::call(HealPercentRange, rdram, ctx, character_of(rdram, c), low, high);
    if ((healed & 0xFFFFu) == 0) {
        potion_text(rdram, ctx, c, text_healed_nothing);
        return;
    }
    potion_visual(rdram, ctx, c);
    abi::call(ShowHealMessage, rdram, ctx, c, b, s16_word(static_cast<int16_t>(healed)));
    abi::call(ShowPendingCombatMessage, rdram, ctx, record_of(rdram));
}

GAME_FUNC(AttachEffectVisual) {
    GameFunction start = nullptr;
    attach_effect_visual(rdram, ctx, start);
}

}  // namespace game
