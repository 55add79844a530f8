// A strike played out on the map once the combat rules have decided it: the attacker's
// animation is waited for, then a projectile is launched or the hit resolved at once: the
// damage taken, the target's actor given a hit, dodge, friendly or fall animation, and the
// amounts floated over it.
#include "characters/characters.h"
#include "combat/combat.h"
#include "combat_screens/combat_screens.h"
#include "world/fights.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::fight;

// PlayStrikeState waits on WaitActionAnimation each frame, then either launches a projectile and
// leaves the hit to ResolveProjectileHit, or settles it at once. Both routes end in resolve_hit,
// which reads the damage and healing the combat rules left on the target and picks the actor's
// animation from them. The state byte carries the strike onward, and the tick timer in the combat
// state is shared with the projectile's flight.
constexpr uint32_t kStrikeStays = 2;
constexpr uint32_t kStyleDamage = 0, kStyleSecond = 1;

bool flies(uint8_t kind) { return kind == 2 || kind == 3 || kind == 4; }

}  // namespace

namespace world::fight {
void resolve_hit(uint8_t* rdram, recomp_context* ctx, uint32_t attacker, uint32_t target, uint32_t target_actor) {
    // Pending damage decides first. With none, attacker and target on the same side means a
    // friendly act, and on opposite sides a dodge. Damage 0 and healing 12 on an ally floats 12
    // over it.
    if (mem_u8(rdram, target + mem::combatant::last_damage) != 0) {
        abi::call(ApplyPendingDamage, rdram, ctx, target, target_actor);
    } else if (abi::call(CombatantFlagBit4, rdram, ctx, attacker) == abi::call(CombatantFlagBit4, rdram, ctx, target)) {
        mem_s16(rdram, target_actor + mem::actor::anim) = anim_friendly;
        abi::call(ShowDamageNumbers, rdram, ctx, target_actor, 0, mem_u8(rdram, target + mem::combatant::last_healing));
    } else {
        mem_s16(rdram, target_actor + mem::actor::anim) = anim_dodge;
    }
    // Checked after the damage is taken, so a deadly blow replaces the hit animation just
    // requested with the fall.
    if (abi::call(IsDead, rdram, ctx, mem_u32(rdram, target + mem::combatant::character)) != 0)
        abi::call(ActorShowFallen, rdram, ctx, target_actor);
}
}  // namespace world::fight

GAME_FUNC(WaitActionAnimation) {
    const uint32_t cs = mem_u32(rdram, mem::combat_record);
    uint32_t& timer = mem_u32(rdram, cs + mem::combat_state::tick_timer);
    timer += abi::a1(ctx);
    const uint32_t a = acting_actor(rdram);
    // All three conditions must hold in the same frame. The timer keeps growing while the
    // animation runs on, so a long animation is followed by no further wait.
    if (a != 0 && mem_u16(rdram, a + mem::actor::anim_done) == 0 && timer >= strike_wait) {
        // FlyProjectileState adds to this same timer, so without the reset a projectile would
        // begin with its minimum wait already used up.
        timer = 0;
        abi::ret(ctx, 1);
        return;
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(PlayStrikeState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    const uint32_t cs = mem_u32(rdram, mem::combat_record);
    if (abi::call(WaitActionAnimation, rdram, ctx, 0, t) == 0) {
        draw_fight_frame(rdram, ctx, cursor, t);
        abi::ret(ctx, kStrikeStays);
        return;
    }
    const uint32_t target = mem_u8(rdram, cs + mem::combat_state::ai_target);
    const uint32_t attacker = mem_u32(rdram, cs + mem::combat_state::current), victim = mem_u32(rdram, cs + mem::combat_state::combatants + 4 * target);
    const uint32_t victim_actor = actor_of_slot(rdram, target);
    if (victim_actor == 0) {
        abi::ret(ctx, kStrikeStays);
        return;
    }
    // A projectile needs a held pose, a nonzero selected count in the weapon's reach map and an
    // attack mode of 2, 3 or 4. If one is lacking, the hit is resolved in this frame.
    if (mem_u8(rdram, attacker + mem::combatant::held_pose) != 0 && mem_u8(rdram, cs + (mem::combat_state::weapon_reach + mem::reach_map::selected_count)) != 0 &&
        flies(mem_u8(rdram, attacker + mem::combatant::attack_mode))) {
        abi::call(LaunchProjectile, rdram, ctx);
        // Set even if LaunchProjectile returned without making a model. FlyProjectileState then
        // just waits out the timer and resolves the hit, so the strike is not lost.
        mem_u8(rdram, mem::fight_state) = st_projectile;
        st(rdram, cs + mem::combat_state::look_x, call_f(rdram, ctx, Vec2GetX, {attacker}));
        st(rdram, cs + mem::combat_state::look_y, call_f(rdram, ctx, Vec2GetY, {attacker}));
        abi::ret(ctx, kStrikeStays);
        return;
    }
    resolve_hit(rdram, ctx, attacker, victim, victim_actor);
    // Changed before the frame is drawn, so StepFightScene already sees the new state.
    mem_u8(rdram, mem::fight_state) = st_after_hit;
    abi::call(ShowPendingCombatMessage, rdram, ctx, cs);
    draw_fight_frame(rdram, ctx, cursor, t);
    abi::ret(ctx, kStrikeStays);
}

GAME_FUNC(ApplyPendingDamage) {
    const uint32_t c = abi::a0(ctx), actor = abi::a1(ctx);
    const uint32_t damage = mem_u8(rdram, c + mem::combatant::last_damage);
    abi::call(TakeDamage, rdram, ctx, mem_u32(rdram, c + mem::combatant::character), damage, c);
    mem_s16(rdram, actor + mem::actor::anim) = anim_hit;
    // In the scripted encounter, damage to the combatant in slot 0 shows it fallen whether or not
    // it is dead, once the scripted kind is 0. SetUpFight starts that kind at 2.
    if (mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::number) == mem::fight_setup_record::scripted_number && mem_u8(rdram, c + mem::combatant::actor_slot) == 0 && mem_u8(rdram, mem::fight_scripted_kind) == 0)
        abi::call(ActorShowFallen, rdram, ctx, actor);
    abi::call(ShowDamageNumbers, rdram, ctx, actor, damage, 0);
    // Cleared once used, so the same damage cannot be taken twice; resolving again would go down
    // the branches for no damage.
    mem_u8(rdram, c + mem::combatant::last_damage) = 0;
    mem_u8(rdram, c + mem::combatant::last_healing) = 0;
}

GAME_FUNC(ActorShowFallen) {
    const uint32_t actor = abi::a0(ctx);
    if (actor != 0) {
        // Both the requested animation and anim_done are set. An actor of 0 is accepted and
        // changes nothing, though the same value is returned.
        mem_s16(rdram, actor + mem::actor::anim) = anim_fallen;
        mem_s16(rdram, actor + mem::actor::anim_done) = anim_fallen;
    }
    abi::ret(ctx, static_cast<uint32_t>(anim_fallen));
}

GAME_FUNC(ShowDamageNumbers) {
    const uint32_t actor = abi::a0(ctx), first = abi::a1(ctx) & 0xFFFF, second = abi::a2(ctx) & 0xFFFF;
    // Each amount is cut to 16 bits and floated only if nonzero, so a call can show two numbers,
    // one or none.
    if (first != 0) abi::call(ShowFloatingNumber, rdram, ctx, actor, kStyleDamage, first);
    if (second != 0) abi::call(ShowFloatingNumber, rdram, ctx, actor, kStyleSecond, second);
}

}  // namespace game
