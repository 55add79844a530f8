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

namespace game {
namespace {

using namespace world;
using namespace world::fight;

constexpr uint32_t kFlightStays = 2;
constexpr uint32_t kFogAlpha = 255;

// The speed for a flight of length d with speed base p: near flights scale the default base by
// their share of the near distance; the sum is held between the limits or scaled.
float flight_speed_for(uint8_t* rdram, float d, float p) {
    const float near = ld(rdram, speed_near);
    const float b = d > near ? ld(rdram, speed_far) : d / near * ld(rdram, speed_base) + ld(rdram, speed_near_add);
    const float l = p + b;
    if (l > ld(rdram, speed_high)) return ld(rdram, speed_high_value);
    if (l < ld(rdram, speed_low)) return ld(rdram, speed_low_value);
    return l * ld(rdram, speed_factor);
}

// The arc height for a flight of length d with speed base p: a faster projectile flies flatter.
float flight_arc_for(uint8_t* rdram, float d, float p) {
    const float near = ld(rdram, arc_near);
    const float c = d > near ? ld(rdram, arc_far) : ld(rdram, arc_near_factor) * d / near + ld(rdram, arc_near_add);
    const float top = ld(rdram, arc_top);
    const float r = top - p + c;
    if (r > top) return ld(rdram, arc_high_value);
    if (r < ld(rdram, arc_low)) return ld(rdram, arc_low_value);
    return r * ld(rdram, arc_factor);
}

uint32_t target_of(uint8_t* rdram, uint32_t cs) { return byte(rdram, cs + cs_target); }

}  // namespace

GAME_FUNC(LaunchProjectile) {
    const uint32_t cs = word(rdram, combat_record);
    const uint32_t a = word(rdram, cs + cs_acting);
    const uint32_t aa = acting_actor(rdram);
    const uint32_t slot = byte(rdram, a + cb_held_slot);
    // Without a model record there is no slot to launch from and no start position.
    const uint32_t record = aa == 0 ? 0 : word(rdram, aa + a_model);
    if (record == 0) return;
    const uint32_t instance = word(rdram, record + mr_instance);
    if (abi::call(ModelHasSlot, rdram, ctx, instance, slot) == 0) return;

    const uint32_t m = abi::call(CreateMainHandModel, rdram, ctx, a);
    word(rdram, projectile_model) = m;
    if (m == 0) return;
    abi::call(ModelSetFlag40, rdram, ctx, m);
    abi::call(ModelSetFlag4, rdram, ctx, m);
    abi::call(ModelSetFlag100, rdram, ctx, m);
    abi::call(ActorReleaseSlot, rdram, ctx, aa, 0);
    abi::call(ModelGetSlotPosition, rdram, ctx, instance, flight_position, slot);

    const uint32_t t = target_of(rdram, cs);
    const uint32_t ta = actor_of_slot(rdram, t);
    if (ta == 0) return;
    // The aim point and the launch parameters are locals the callees see by address, above the
    // argument room of the calls.
    StackFrame frame(ctx, 48);
    const uint32_t aim = frame.base() + 16, p = aim + 12, q = aim + 16, r = aim + 20;
    copy_words(rdram, ta + a_position, aim, 12);
    if (byte(rdram, a + cb_action) != kind_spell) {
        const uint32_t target = word(rdram, cs + cs_list + 4 * t);
        const uint32_t id = half(rdram, word(rdram, target + cb_character) + ch_id);
        const float s = call_f(rdram, ctx, GetIdHeight, {word(rdram, entity_table), id});
        st(rdram, aim + 4, ld(rdram, aim + 4) + (ld(rdram, aim_height) * s - ld(rdram, ta + a_body)));
    }
    word(rdram, p) = word(rdram, speed_base);
    word(rdram, q) = word(rdram, spin_base);
    st(rdram, r, 0.0f);
    abi::call(GetHeldModelOffsets, rdram, ctx, a, p, q, r);

    abi::call(Vec3Sub, rdram, ctx, flight_velocity, aim, flight_position);
    const float d = call_f(rdram, ctx, Vec3Normalize, {flight_velocity});
    st(rdram, flight_total, d);
    const float speed = flight_speed_for(rdram, d, ld(rdram, p));
    st(rdram, flight_speed, speed);
    st(rdram, flight_arc, flight_arc_for(rdram, d, ld(rdram, p)));
    st(rdram, flight_travelled, 0.0f);
    word(rdram, flight_spin_rate) = word(rdram, q);
    word(rdram, flight_spin) = word(rdram, r);
    abi::call(Vec3Scale, rdram, ctx, flight_velocity, abi::float_bits(speed));
}

GAME_FUNC(FlyProjectileState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    const uint32_t cs = word(rdram, combat_record);
    uint32_t& timer = word(rdram, cs + cs_timer);
    timer += t;
    const bool flying = word(rdram, projectile_model) != 0;
    if (flying && ld(rdram, flight_travelled) < ld(rdram, flight_total)) {
        const float n = static_cast<float>(static_cast<int32_t>(t));
        for (uint32_t i = 0; i < 3; i++)
            st(rdram, flight_position + 4 * i, ld(rdram, flight_position + 4 * i) + ld(rdram, flight_velocity + 4 * i) * n);
        st(rdram, flight_travelled, ld(rdram, flight_travelled) + ld(rdram, flight_speed) * n);
        st(rdram, flight_spin, ld(rdram, flight_spin) + ld(rdram, flight_spin_rate) * n);
    } else if (timer >= strike_wait) {
        // A flight that ended resets the timer; a launch that made no model leaves it.
        if (flying) timer = 0;
        abi::call(ResolveProjectileHit, rdram, ctx);
    }
    abi::call(StepFightSceneOnly, rdram, ctx, cursor, t);
    abi::ret(ctx, kFlightStays);
}

GAME_FUNC(ResolveProjectileHit) {
    const uint32_t cs = word(rdram, combat_record);
    const uint32_t a = word(rdram, cs + cs_acting);
    const uint32_t t = target_of(rdram, cs);
    const uint32_t target = word(rdram, cs + cs_list + 4 * t);
    if (byte(rdram, a + cb_action) == kind_spell) call(rdram, ctx, at::spell_effect, {a, target, byte(rdram, a + cb_damage)});
    resolve_hit(rdram, ctx, a, target, actor_of_slot(rdram, t));
    queue_free(rdram, ctx, projectile_model, 1, 0);
    abi::call(RefreshCombatantHeldModels, rdram, ctx, a);
    abi::call(ShowPendingCombatMessage, rdram, ctx, cs);
    byte(rdram, state) = st_after_hit;
}

GAME_FUNC(DrawFightProjectile) {
    const uint32_t dl = abi::a0(ctx);
    const uint32_t m = word(rdram, projectile_model);
    if (m == 0) {
        abi::ret(ctx, dl);
        return;
    }
    abi::call(ModelSetRotation, rdram, ctx, m, 0, word(rdram, flight_spin), 0);
    {
        StackFrame frame(ctx, 64);
        const uint32_t align = frame.base();
        call_game(rdram, ctx, guAlignF,
                  {align, 0, word(rdram, flight_velocity), word(rdram, flight_velocity + 4), word(rdram, flight_velocity + 8)});
        call_game(rdram, ctx, guMtxCatF, {m + model_matrix, align, m + model_matrix});
    }
    const float angle = ld(rdram, lift_angle) * ld(rdram, flight_travelled) / ld(rdram, flight_total);
    const float lift = call_float_fn(rdram, ctx, sinf, angle) * ld(rdram, flight_arc);
    abi::call(ModelSetPosition, rdram, ctx, m, word(rdram, flight_position),
              abi::float_bits(ld(rdram, flight_position + 4) + lift), word(rdram, flight_position + 8));
    abi::call(SetupModelFog, rdram, ctx, m, kFogAlpha, 1, 0);
    const uint32_t character = word(rdram, acting_combatant(rdram) + cb_character);
    const float scale = call_f(rdram, ctx, GetIdVisualScale, {word(rdram, entity_table), half(rdram, character + ch_id)});
    const uint32_t s = abi::float_bits(scale);
    call_game(rdram, ctx, ModelSetScale, {m, s, s, s});
    abi::ret(ctx, abi::call(DrawModelInstance, rdram, ctx, dl, m));
}

}  // namespace game
