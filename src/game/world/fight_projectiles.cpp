// A projectile on the map: launched from a model slot of the attacker's actor towards its
// target, flown along a straight line at a speed and with an arc height that both follow the
// distance, lifted along a sine and spun about its own axis as it is drawn, and on arrival (never
// sooner than 30 ticks after the launch) resolved as a strike, the model handed to the free queue.
#include "characters/characters.h"
#include "combat/combat.h"
#include "libs/math/math.h"
#include "models/models.h"
#include "objects/objects.h"
#include "world/fights.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::fight;

constexpr uint32_t kFlightStays = 2;
constexpr uint32_t kFogAlpha = 255;

// The speed for a flight of length d with speed base p: near flights scale the default base by
// their share of the near distance; the sum is held between the limits or scaled.
float flight_speed_for(uint8_t* rdram, float d, float p) {
    const float near = ld(rdram, mem::fight_speed_near);
    const float b = d > near ? ld(rdram, mem::fight_speed_far) : d / near * ld(rdram, mem::fight_speed_base) + ld(rdram, mem::fight_speed_near_add);
    const float l = p + b;
    if (l > ld(rdram, mem::fight_speed_high)) return ld(rdram, mem::fight_speed_high_value);
    if (l < ld(rdram, mem::fight_speed_low)) return ld(rdram, mem::fight_speed_low_value);
    return l * ld(rdram, mem::fight_speed_factor);
}

// The arc height for a flight of length d with speed base p: a faster projectile flies flatter.
float flight_arc_for(uint8_t* rdram, float d, float p) {
    const float near = ld(rdram, mem::fight_arc_near);
    const float c = d > near ? ld(rdram, mem::fight_arc_far) : ld(rdram, mem::fight_arc_near_factor) * d / near + ld(rdram, mem::fight_arc_near_add);
    const float top = ld(rdram, mem::fight_arc_top);
    const float r = top - p + c;
    if (r > top) return ld(rdram, mem::fight_arc_high_value);
    if (r < ld(rdram, mem::fight_arc_low)) return ld(rdram, mem::fight_arc_low_value);
    return r * ld(rdram, mem::fight_arc_factor);
}

uint32_t target_of(uint8_t* rdram, uint32_t cs) { return mem_u8(rdram, cs + mem::combat_state::ai_target); }

}  // namespace

GAME_FUNC(LaunchProjectile) {
    const uint32_t cs = mem_u32(rdram, mem::combat_record);
    const uint32_t a = mem_u32(rdram, cs + mem::combat_state::current);
    const uint32_t aa = acting_actor(rdram);
    const uint32_t slot = mem_u8(rdram, a + mem::combatant::attach_0);
    // Without a model record there is no slot to launch from and no start position.
    const uint32_t record = aa == 0 ? 0 : mem_u32(rdram, aa + mem::actor::model);
    if (record == 0) return;
    const uint32_t instance = mem_u32(rdram, record + mem::animated_model::instance);
    if (abi::call(ModelHasSlot, rdram, ctx, instance, slot) == 0) return;

    const uint32_t m = abi::call(CreateMainHandModel, rdram, ctx, a);
    mem_u32(rdram, mem::fight_projectile_model) = m;
    if (m == 0) return;
    abi::call(ModelSetFlag40, rdram, ctx, m);
    abi::call(ModelSetFlag4, rdram, ctx, m);
    abi::call(ModelSetFlag100, rdram, ctx, m);
    abi::call(ActorReleaseSlot, rdram, ctx, aa, 0);
    abi::call(ModelGetSlotPosition, rdram, ctx, instance, mem::fight_flight_position, slot);

    const uint32_t t = target_of(rdram, cs);
    const uint32_t ta = actor_of_slot(rdram, t);
    if (ta == 0) return;
    // The aim point and the launch parameters are locals the callees see by address, above the
    // argument room of the calls.
    StackFrame frame(ctx, 48);
    const uint32_t aim = frame.base() + 16, p = aim + 12, q = aim + 16, r = aim + 20;
    copy_words(rdram, ta + mem::actor::position, aim, 12);
    if (mem_u8(rdram, a + mem::combatant::attack_mode) != kind_spell) {
        const uint32_t target = mem_u32(rdram, cs + mem::combat_state::combatants + 4 * t);
        const uint32_t id = mem_u16(rdram, mem_u32(rdram, target + mem::combatant::character) + mem::character::id);
        const float s = call_f(rdram, ctx, GetIdHeight, {mem_u32(rdram, mem::entity_table), id});
        st(rdram, aim + 4, ld(rdram, aim + 4) + (ld(rdram, mem::fight_aim_height) * s - ld(rdram, ta + mem::actor::height)));
    }
    mem_u32(rdram, p) = mem_u32(rdram, mem::fight_speed_base);
    mem_u32(rdram, q) = mem_u32(rdram, mem::fight_spin_base);
    st(rdram, r, 0.0f);
    abi::call(GetHeldModelOffsets, rdram, ctx, a, p, q, r);

    abi::call(Vec3Sub, rdram, ctx, mem::fight_flight_velocity, aim, mem::fight_flight_position);
    const float d = call_f(rdram, ctx, Vec3Normalize, {mem::fight_flight_velocity});
    st(rdram, mem::fight_flight_total, d);
    const float speed = flight_speed_for(rdram, d, ld(rdram, p));
    st(rdram, mem::fight_flight_speed, speed);
    st(rdram, mem::fight_flight_arc, flight_arc_for(rdram, d, ld(rdram, p)));
    st(rdram, mem::fight_flight_travelled, 0.0f);
    mem_u32(rdram, mem::fight_flight_spin_rate) = mem_u32(rdram, q);
    mem_u32(rdram, mem::fight_flight_spin) = mem_u32(rdram, r);
    abi::call(Vec3Scale, rdram, ctx, mem::fight_flight_velocity, abi::float_bits(speed));
}

GAME_FUNC(FlyProjectileState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    const uint32_t cs = mem_u32(rdram, mem::combat_record);
    uint32_t& timer = mem_u32(rdram, cs + mem::combat_state::tick_timer);
    timer += t;
    const bool flying = mem_u32(rdram, mem::fight_projectile_model) != 0;
    if (flying && ld(rdram, mem::fight_flight_travelled) < ld(rdram, mem::fight_flight_total)) {
        const float n = static_cast<float>(static_cast<int32_t>(t));
        for (uint32_t i = 0; i < 3; i++)
            st(rdram, mem::fight_flight_position + 4 * i, ld(rdram, mem::fight_flight_position + 4 * i) + ld(rdram, mem::fight_flight_velocity + 4 * i) * n);
        st(rdram, mem::fight_flight_travelled, ld(rdram, mem::fight_flight_travelled) + ld(rdram, mem::fight_flight_speed) * n);
        st(rdram, mem::fight_flight_spin, ld(rdram, mem::fight_flight_spin) + ld(rdram, mem::fight_flight_spin_rate) * n);
    } else if (timer >= strike_wait) {
        // A flight that ended resets the timer; a launch that made no model leaves it.
        if (flying) timer = 0;
        abi::call(ResolveProjectileHit, rdram, ctx);
    }
    abi::call(StepFightSceneOnly, rdram, ctx, cursor, t);
    abi::ret(ctx, kFlightStays);
}

GAME_FUNC(ResolveProjectileHit) {
    const uint32_t cs = mem_u32(rdram, mem::combat_record);
    const uint32_t a = mem_u32(rdram, cs + mem::combat_state::current);
    const uint32_t t = target_of(rdram, cs);
    const uint32_t target = mem_u32(rdram, cs + mem::combat_state::combatants + 4 * t);
    if (mem_u8(rdram, a + mem::combatant::attack_mode) == kind_spell) abi::call_at(rdram, ctx, fn::ApplyThrownItemBlast, {a, target, mem_u8(rdram, a + mem::combatant::last_damage)});
    resolve_hit(rdram, ctx, a, target, actor_of_slot(rdram, t));
    queue_free(rdram, ctx, mem::fight_projectile_model, 1, 0);
    abi::call(RefreshCombatantHeldModels, rdram, ctx, a);
    abi::call(ShowPendingCombatMessage, rdram, ctx, cs);
    mem_u8(rdram, mem::fight_state) = st_after_hit;
}

GAME_FUNC(DrawFightProjectile) {
    const uint32_t dl = abi::a0(ctx);
    const uint32_t m = mem_u32(rdram, mem::fight_projectile_model);
    if (m == 0) {
        abi::ret(ctx, dl);
        return;
    }
    abi::call(ModelSetRotation, rdram, ctx, m, 0, mem_u32(rdram, mem::fight_flight_spin), 0);
    {
        StackFrame frame(ctx, 64);
        const uint32_t align = frame.base();
        call_game(rdram, ctx, guAlignF,
                  {align, 0, mem_u32(rdram, mem::fight_flight_velocity), mem_u32(rdram, mem::fight_flight_velocity + 4), mem_u32(rdram, mem::fight_flight_velocity + 8)});
        call_game(rdram, ctx, guMtxCatF, {m + mem::model_instance::matrix, align, m + mem::model_instance::matrix});
    }
    const float angle = ld(rdram, mem::fight_lift_angle) * ld(rdram, mem::fight_flight_travelled) / ld(rdram, mem::fight_flight_total);
    const float lift = call_float_fn(rdram, ctx, sinf, angle) * ld(rdram, mem::fight_flight_arc);
    abi::call(ModelSetPosition, rdram, ctx, m, mem_u32(rdram, mem::fight_flight_position),
              abi::float_bits(ld(rdram, mem::fight_flight_position + 4) + lift), mem_u32(rdram, mem::fight_flight_position + 8));
    abi::call(SetupModelFog, rdram, ctx, m, kFogAlpha, 1, 0);
    const uint32_t character = mem_u32(rdram, acting_combatant(rdram) + mem::combatant::character);
    const float scale = call_f(rdram, ctx, GetIdVisualScale, {mem_u32(rdram, mem::entity_table), mem_u16(rdram, character + mem::character::id)});
    const uint32_t s = abi::float_bits(scale);
    call_game(rdram, ctx, ModelSetScale, {m, s, s, s});
    abi::ret(ctx, abi::call(DrawModelInstance, rdram, ctx, dl, m));
}

}  // namespace game
