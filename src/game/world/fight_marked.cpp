// The two marked creatures. Creature A's aura hurts every living combatant near it at each
// turn, the nearer the more, and far more when the party lacks the ward item; an aura that
// would kill, the two creatures' actors touching, or several turns with A and without the
// item end the fight: with the item in state 17 with a sound, without it in state 29 with a
// message. Also the nearness tests the combat rules and screens ask about A.
#include <cmath>

#include "characters/characters.h"
#include "combat/combat.h"
#include "events/events.h"
#include "objects/objects.h"
#include "world/fights.h"
#include "world/local.h"

namespace game {
namespace {

using namespace world;
using namespace world::fight;

constexpr uint32_t kWardSoundGroup = 1, kWardSoundA = 4, kWardSoundB = 1;

uint32_t entry_of(uint8_t* rdram, uint32_t cs, uint32_t i) { return word(rdram, cs + cs_list + 4 * i); }
bool party_warded(uint8_t* rdram, recomp_context* ctx) { return abi::call(PartyHasWardItem, rdram, ctx) != 0; }

// The kind byte of a character's entity record.
uint8_t entity_kind_of(uint8_t* rdram, recomp_context* ctx, uint32_t character) {
    const uint32_t index = abi::call(LookupDatabaseIndex, rdram, ctx, half(rdram, character + ch_id), 0, 0) & 0xFF;
    return byte(rdram, word(rdram, word(rdram, entity_table) + entity_entries) + entity_size * index + entity_kind);
}

// Whether the aura passes this combatant by: no entry, excluded by its flag, no character, dead,
// or of the immune kind.
bool aura_passes(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    if (c == 0 || abi::call(CombatantFlagBit6, rdram, ctx, c) != 0) return true;
    const uint32_t character = word(rdram, c + cb_character);
    if (character == 0 || abi::call(IsDead, rdram, ctx, character) != 0) return true;
    return entity_kind_of(rdram, ctx, character) == aura_immune_kind;
}

bool within(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t q, float r) {
    return abi::call(CombatantsWithin, rdram, ctx, p, q, abi::float_bits(r)) != 0;
}

}  // namespace

GAME_FUNC(SetMarkedCombatantA) { byte(rdram, marked_a) = static_cast<uint8_t>(abi::a0(ctx)); }
GAME_FUNC(SetMarkedCombatantB) { byte(rdram, marked_b) = static_cast<uint8_t>(abi::a0(ctx)); }
GAME_FUNC(ClearMarkedCombatantA) { byte(rdram, marked_a) = no_mark; }
GAME_FUNC(ClearMarkedCombatantB) { byte(rdram, marked_b) = no_mark; }

GAME_FUNC(PartyHasWardItem) {
    abi::ret(ctx, abi::call(PartyHasId, rdram, ctx, word(rdram, party_record), half(rdram, ward_item)));
}

GAME_FUNC(ApplyMarkedAura) {
    const uint32_t mark = byte(rdram, marked_a);
    abi::ret(ctx, 0);
    if (mark == no_mark) return;
    const uint32_t cs = combat_state(rdram);
    const bool warded = party_warded(rdram, ctx);
    if (!warded) {
        uint32_t& turns = word(rdram, cs + cs_counter);
        if (turns > aura_turns) {
            abi::call(TriggerMarkedOutcome, rdram, ctx);
            abi::ret(ctx, 1);
            return;
        }
        turns += 1;
    }
    const uint32_t m = entry_of(rdram, cs, mark);
    const uint32_t count = byte(rdram, cs + cs_count);
    for (uint32_t i = 0; i < count; i++) {
        if (i == mark) continue;
        const uint32_t c = entry_of(rdram, cs, i);
        if (aura_passes(rdram, ctx, c)) continue;
        const float d = call_f(rdram, ctx, CombatDistance, {m, c});
        const float r = ld(rdram, aura_radius);
        if (!(d < r)) continue;
        float amount = r - d;
        if (!warded) amount = amount * amount;
        const uint32_t character = word(rdram, c + cb_character);
        const int32_t hp = static_cast<int32_t>(abi::call(GetHP, rdram, ctx, character));
        if (!(static_cast<float>(hp) > amount)) {
            // The aura would kill: nobody is hurt, the fight ends.
            abi::call(TriggerMarkedOutcome, rdram, ctx);
            abi::ret(ctx, 1);
            return;
        }
        const uint32_t damage = to_u32(amount) & 0xFFFF;
        abi::call(TakeDamage, rdram, ctx, character, damage, c);
        const uint32_t actor = actor_of_slot(rdram, byte(rdram, c + cb_slot));
        if (actor != 0) abi::call(ShowDamageNumbers, rdram, ctx, actor, damage, 0);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(CheckMarkedContact) {
    const uint8_t s = byte(rdram, state);
    if (s == st_marked_ward || s == st_marked_end || s == st_count_fade) return;
    const uint32_t ma = byte(rdram, marked_a), mb = byte(rdram, marked_b);
    if (ma == no_mark || mb == no_mark) return;
    const uint32_t a = actor_of_slot(rdram, ma), b = actor_of_slot(rdram, mb);
    if (a == 0 || b == 0) return;
    const float d = call_f(rdram, ctx, Vec3Distance, {a + a_position, b + a_position});
    if (d > ld(rdram, a + a_size) + ld(rdram, b + a_size) + ld(rdram, contact_margin)) return;
    if (party_warded(rdram, ctx))
        abi::call(EnterFightState17, rdram, ctx);
    else
        abi::call(TriggerMarkedOutcome, rdram, ctx);
}

GAME_FUNC(TriggerMarkedOutcome) {
    if (party_warded(rdram, ctx)) {
        abi::call(EnterFightState17, rdram, ctx);
        return;
    }
    byte(rdram, state) = st_marked_end;
    const uint32_t cs = combat_state(rdram);
    abi::call(ShowCombatMessage, rdram, ctx, cs, word(rdram, word(rdram, cs + cs_texts) + 4 * text_marked_end), 0);
    const uint32_t count = byte(rdram, cs + cs_count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t actor = actor_of_slot(rdram, i);
        if (entry_of(rdram, cs, i) != 0 && actor != 0) shalf(rdram, actor + a_anim) = 0;
    }
}

GAME_FUNC(EnterFightState17) {
    byte(rdram, state) = st_marked_ward;
    abi::call(StartCinematic, rdram, ctx, kWardSoundGroup, kWardSoundA, kWardSoundB);
}

GAME_FUNC(IsNearMarkedCombatant) {
    const uint32_t x = abi::a0(ctx);
    const uint32_t mark = byte(rdram, marked_a);
    if (mark == no_mark) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t m = entry_of(rdram, combat_state(rdram), mark);
    abi::ret(ctx, x == m ? abi::call(AnyCombatantNear, rdram, ctx, m) : (within(rdram, ctx, x, m, near_distance) ? 1 : 0));
}

GAME_FUNC(CombatantsWithin) {
    const uint32_t p = abi::a0(ctx), q = abi::a1(ctx);
    const float r = abi::arg_float_word(abi::a2(ctx));
    const float dx = std::fabs(call_f(rdram, ctx, Vec2GetX, {p}) - call_f(rdram, ctx, Vec2GetX, {q}));
    if (dx > r) {
        abi::ret(ctx, 0);
        return;
    }
    const float dy = std::fabs(call_f(rdram, ctx, Vec2GetY, {p}) - call_f(rdram, ctx, Vec2GetY, {q}));
    abi::ret(ctx, dy <= r && dx * dx + dy * dy < r * r ? 1 : 0);
}

GAME_FUNC(AnyCombatantNear) {
    const uint32_t m = abi::a0(ctx);
    const uint32_t cs = combat_state(rdram);
    const uint32_t own = byte(rdram, m + cb_slot), count = byte(rdram, cs + cs_count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t c = entry_of(rdram, cs, i);
        if (i == own || c == 0) continue;
        if (within(rdram, ctx, m, c, near_distance)) {
            abi::ret(ctx, 1);
            return;
        }
    }
    abi::ret(ctx, 0);
}

}  // namespace game
