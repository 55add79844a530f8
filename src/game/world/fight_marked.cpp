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
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::fight;

// Works from two marks, each a slot number held in one byte, with no_mark meaning none. A slot
// leads both to an entry in the combat record and to an actor on the map, and either may be 0. The
// aura and the contact test end in the same choice between two fight states, made by whether the
// party has the ward item. ApplyMarkedAura returns 1 when it has made that choice and 0 otherwise.
// The nearness tests change nothing and only answer 1 or 0.
constexpr uint32_t kWardSoundGroup = 1, kWardSoundA = 4, kWardSoundB = 1;

// Entries are 4-byte pointers and an empty slot reads 0, so loops over the slots must test for it.
uint32_t entry_of(uint8_t* rdram, uint32_t cs, uint32_t i) { return mem_u32(rdram, cs + mem::combat_state::combatants + 4 * i); }
bool party_warded(uint8_t* rdram, recomp_context* ctx) { return abi::call(PartyHasWardItem, rdram, ctx) != 0; }

// The kind byte of a character's entity record.
uint8_t entity_kind_of(uint8_t* rdram, recomp_context* ctx, uint32_t character) {
    // The lookup result is cut to its low byte, so a row index runs from 0 to 255.
    const uint32_t index = abi::call(LookupDatabaseIndex, rdram, ctx, mem_u16(rdram, character + mem::character::id), 0, 0) & 0xFF;
    return mem_u8(rdram, mem_u32(rdram, mem_u32(rdram, mem::entity_table) + mem::character_header::rows) + mem::character_row::size * index + mem::character_row::category);
}

// Whether the aura passes this combatant by: no entry, excluded by its flag, no character, dead,
// or of the immune kind.
bool aura_passes(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    // The null test must come first, as the flag test and the character read both need a real
    // combatant.
    if (c == 0 || abi::call(CombatantFlagBit6, rdram, ctx, c) != 0) return true;
    const uint32_t character = mem_u32(rdram, c + mem::combatant::character);
    if (character == 0 || abi::call(IsDead, rdram, ctx, character) != 0) return true;
    return entity_kind_of(rdram, ctx, character) == aura_immune_kind;
}

// The radius travels as the raw bits of the float in an integer argument; CombatantsWithin turns
// it back.
bool within(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t q, float r) {
    return abi::call(CombatantsWithin, rdram, ctx, p, q, abi::float_bits(r)) != 0;
}

}  // namespace

GAME_FUNC(SetMarkedCombatantA) { mem_u8(rdram, mem::fight_marked_a) = static_cast<uint8_t>(abi::a0(ctx)); }
GAME_FUNC(SetMarkedCombatantB) { mem_u8(rdram, mem::fight_marked_b) = static_cast<uint8_t>(abi::a0(ctx)); }
// With A cleared, the aura, the contact test and IsNearMarkedCombatant all return early.
GAME_FUNC(ClearMarkedCombatantA) { mem_u8(rdram, mem::fight_marked_a) = no_mark; }
GAME_FUNC(ClearMarkedCombatantB) { mem_u8(rdram, mem::fight_marked_b) = no_mark; }

GAME_FUNC(PartyHasWardItem) {
    abi::ret(ctx, abi::call(PartyHasId, rdram, ctx, mem_u32(rdram, mem::party_record), mem_u16(rdram, mem::fight_ward_item)));
}

GAME_FUNC(ApplyMarkedAura) {
    const uint32_t mark = mem_u8(rdram, mem::fight_marked_a);
    abi::ret(ctx, 0);
    if (mark == no_mark) return;
    const uint32_t cs = combat_state(rdram);
    const bool warded = party_warded(rdram, ctx);
    if (!warded) {
        uint32_t& turns = mem_u32(rdram, cs + mem::combat_state::fight_counter);
        // Tested before counting, so with a limit of 3 the calls that find 0, 1, 2 and 3 still
        // deal damage and the one that finds 4 ends the fight. The count grows only while the item
        // is lacking. CountThenFadeState counts its frames in this same field.
        if (turns > aura_turns) {
            abi::call(TriggerMarkedOutcome, rdram, ctx);
            abi::ret(ctx, 1);
            return;
        }
        turns += 1;
    }
    const uint32_t m = entry_of(rdram, cs, mark);
    const uint32_t count = mem_u8(rdram, cs + mem::combat_state::slot_count);
    // Damage is dealt slot by slot. If a later slot meets a lethal amount, the slots before it
    // have already lost their HP and keep that loss.
    for (uint32_t i = 0; i < count; i++) {
        if (i == mark) continue;
        const uint32_t c = entry_of(rdram, cs, i);
        if (aura_passes(rdram, ctx, c)) continue;
        const float d = call_f(rdram, ctx, CombatDistance, {m, c});
        const float r = ld(rdram, mem::fight_aura_radius);
        // A combatant exactly on the radius is not hurt.
        if (!(d < r)) continue;
        float amount = r - d;
        // With a radius of 10 and a distance of 4, a warded party's turn deals 6 and an unwarded
        // one 36. Below 1 the square is the smaller: 0.5 becomes 0.25.
        if (!warded) amount = amount * amount;
        const uint32_t character = mem_u32(rdram, c + mem::combatant::character);
        const int32_t hp = static_cast<int32_t>(abi::call(GetHP, rdram, ctx, character));
        // HP must exceed the amount, so 36 HP against 36 already counts as a kill. The comparison
        // uses the full float, before it is made whole and cut to 16 bits.
        if (!(static_cast<float>(hp) > amount)) {
            // The aura would kill: nobody is hurt, the fight ends.
            abi::call(TriggerMarkedOutcome, rdram, ctx);
            abi::ret(ctx, 1);
            return;
        }
        const uint32_t damage = to_unsigned(amount) & 0xFFFF;
        abi::call(TakeDamage, rdram, ctx, character, damage, c);
        const uint32_t actor = actor_of_slot(rdram, mem_u8(rdram, c + mem::combatant::actor_slot));
        // A combatant without an actor still takes the damage; only the numbers are left out.
        if (actor != 0) abi::call(ShowDamageNumbers, rdram, ctx, actor, damage, 0);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(CheckMarkedContact) {
    const uint8_t s = mem_u8(rdram, mem::fight_state);
    // Once an outcome or the final fade is under way, contact is ignored. Otherwise creatures that
    // stay in touch would enter the state again and restart its cinematic or message.
    if (s == st_marked_ward || s == st_marked_end || s == st_count_fade) return;
    const uint32_t ma = mem_u8(rdram, mem::fight_marked_a), mb = mem_u8(rdram, mem::fight_marked_b);
    if (ma == no_mark || mb == no_mark) return;
    const uint32_t a = actor_of_slot(rdram, ma), b = actor_of_slot(rdram, mb);
    if (a == 0 || b == 0) return;
    const float d = call_f(rdram, ctx, Vec3Distance, {a + mem::actor::position, b + mem::actor::position});
    // Contact is measured between the actors' edges plus a margin, and equality counts: sizes 2
    // and 3 with margin 1 touch at 6 but not at 6.5.
    if (d > ld(rdram, a + mem::actor::effective_size) + ld(rdram, b + mem::actor::effective_size) + ld(rdram, mem::fight_contact_margin)) return;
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
    mem_u8(rdram, mem::fight_state) = st_marked_end;
    const uint32_t cs = combat_state(rdram);
    // The message comes from the combat record's own table of 4-byte text pointers.
    abi::call(ShowCombatMessage, rdram, ctx, cs, mem_u32(rdram, mem_u32(rdram, cs + mem::combat_state::texts) + 4 * text_marked_end), 0);
    const uint32_t count = mem_u8(rdram, cs + mem::combat_state::slot_count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t actor = actor_of_slot(rdram, i);
        // Only slots with both a combatant and an actor have their animation set to 0; the actor
        // test also prevents a write through a null pointer.
        if (entry_of(rdram, cs, i) != 0 && actor != 0) mem_s16(rdram, actor + mem::actor::anim) = 0;
    }
}

GAME_FUNC(EnterFightState17) {
    mem_u8(rdram, mem::fight_state) = st_marked_ward;
    abi::call(StartCinematic, rdram, ctx, kWardSoundGroup, kWardSoundA, kWardSoundB);
}

GAME_FUNC(IsNearMarkedCombatant) {
    const uint32_t x = abi::a0(ctx);
    const uint32_t mark = mem_u8(rdram, mem::fight_marked_a);
    if (mark == no_mark) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t m = entry_of(rdram, combat_state(rdram), mark);
    // For A itself the question becomes whether anyone else is near, since its distance to itself
    // would always pass.
    abi::ret(ctx, x == m ? abi::call(AnyCombatantNear, rdram, ctx, m) : (within(rdram, ctx, x, m, near_distance) ? 1 : 0));
}

GAME_FUNC(CombatantsWithin) {
    const uint32_t p = abi::a0(ctx), q = abi::a1(ctx);
    const float r = abi::arg_float_word(abi::a2(ctx));
    const float dx = std::fabs(call_f(rdram, ctx, Vec2GetX, {p}) - call_f(rdram, ctx, Vec2GetX, {q}));
    // A gap in x alone that exceeds the radius settles the answer without reading y.
    if (dx > r) {
        abi::ret(ctx, 0);
        return;
    }
    const float dy = std::fabs(call_f(rdram, ctx, Vec2GetY, {p}) - call_f(rdram, ctx, Vec2GetY, {q}));
    // The circle's edge is outside: with radius 5, offsets 3 and 4 give 25 against 25 and fail,
    // while 3 and 3 give 18 and pass.
    abi::ret(ctx, dy <= r && dx * dx + dy * dy < r * r ? 1 : 0);
}

GAME_FUNC(AnyCombatantNear) {
    const uint32_t m = abi::a0(ctx);
    const uint32_t cs = combat_state(rdram);
    const uint32_t own = mem_u8(rdram, m + mem::combatant::actor_slot), count = mem_u8(rdram, cs + mem::combat_state::slot_count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t c = entry_of(rdram, cs, i);
        // Skipping m relies on its actor slot being equal to its index in the table. Dead
        // combatants are not left out here, unlike in the aura.
        if (i == own || c == 0) continue;
        if (within(rdram, ctx, m, c, near_distance)) {
            abi::ret(ctx, 1);
            return;
        }
    }
    abi::ret(ctx, 0);
}

}  // namespace game
