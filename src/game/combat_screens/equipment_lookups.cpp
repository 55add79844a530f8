// From an actor on the field to the combatant it stands for and that combatant's weapon,
// armour and shield, and the hit sound of the weapon it holds. Outside a fight every lookup
// answers with its none value.
#include "combat/combat.h"
#include "combat_screens/local.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;
using namespace combat_screens::hud;

namespace {

constexpr uint32_t list_end = 255, sound_row = 8;

// The character of the combatant whose actor `actor` is; 0 when there is none.
uint32_t character_of_actor(uint8_t* rdram, recomp_context* ctx, uint32_t actor) {
    const int32_t i = static_cast<int32_t>(abi::call(CombatantIndexOfActor, rdram, ctx, actor));
    if (i < 0) return 0;
    const uint32_t c = combatant_at(rdram, record(rdram), static_cast<uint32_t>(i));
    return c != 0 ? mem_u32(rdram, c + mem::combatant::character) : 0;
}

uint32_t item_id(uint8_t* rdram, uint32_t item) { return item != 0 ? mem_u16(rdram, item + mem::item_base::id) : 0; }

// The item in the word at `field` of the actor's character; for the armour pair, the word
// at `pair_at` of the record it points to.
uint32_t armour_piece(uint8_t* rdram, recomp_context* ctx, uint32_t actor, uint32_t pair_at) {
    const uint32_t character = character_of_actor(rdram, ctx, actor);
    if (character == 0) return 0;
    const uint32_t pair = mem_u32(rdram, character + mem::character::armour);
    return pair != 0 ? item_id(rdram, mem_u32(rdram, pair + pair_at)) : 0;
}

}  // namespace

GAME_FUNC(CombatantIndexOfActor) {
    const uint32_t actor = abi::a0(ctx), state = record(rdram);
    if (mem_u8(rdram, mem::game_mode) == fight_mode && state != 0)
        for (uint32_t i = 0; i < mem_u8(rdram, state + mem::combat_state::slot_count); i++)
            if (mem_u32(rdram, mem::combat_actor_table + 4 * i) == actor) return abi::ret(ctx, i);
    abi::ret(ctx, 0xFFFFFFFFu);
}

GAME_FUNC(ActorWeaponId) {
    const uint32_t character = character_of_actor(rdram, ctx, abi::a0(ctx));
    abi::ret(ctx, character != 0 ? item_id(rdram, mem_u32(rdram, character + mem::character::weapon)) : 0);
}

GAME_FUNC(ActorArmourId) { abi::ret(ctx, armour_piece(rdram, ctx, abi::a0(ctx), mem::armour_pair::armour)); }

GAME_FUNC(ActorShieldId) { abi::ret(ctx, armour_piece(rdram, ctx, abi::a0(ctx), mem::armour_pair::shield)); }

GAME_FUNC(ActorWeaponSound) {
    const uint32_t id = abi::call(ActorWeaponId, rdram, ctx, abi::a0(ctx));
    if (id == 0) return abi::ret(ctx, 0);
    const uint32_t k = abi::call(LookupDatabaseIndex, rdram, ctx, id, 0, 0) & 0xFFu;
    // The list names one weapon per row of the table: it ends with the table at the latest.
    for (uint32_t p = 0; p < weapon_rows; p++) {
        const uint32_t index = mem_u8(rdram, mem::hud_weapon_indices + p);
        if (index == list_end) break;
        if (index != k) continue;
        const uint32_t r = abi::call(RandomBetweenUnsigned, rdram, ctx, mem::random_state, 0, 1);
        return abi::ret(ctx, mem_u16(rdram, mem::hud_weapon_sounds + sound_row * p + 2 * (r & 1u)));
    }
    abi::ret(ctx, 0);
}

}  // namespace game
