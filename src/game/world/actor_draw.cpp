// The actors drawn into the frame: culled by the eye's cone, the near radius and the draw
// distance, lit by the sky and the map's lights, with their attachments and the leader's
// companion; their shadows on the ground below them; the same lighting for the map's models.
#include "gfx/gfx.h"
#include "world/hooks.h"
#include "libs/math/math.h"
#include "models/models.h"
#include "objects/objects.h"
#include "video/video.h"
#include "world/local.h"
#include "memory/memory.h"
#include "memory/records/maps.h"

namespace game {
namespace {

using namespace world;
using namespace world::drawing;
namespace ac = world::actor;

// Keeps the low eight bits and does not clamp: 300 becomes 44, not 255. Products passed in must
// stay below 256 to come out as the brightness meant.
inline uint32_t u8_of(float f) { return to_unsigned(f) & 0xFFu; }
// A stored colour byte dimmed by the fade: 200 at a fade level of 0.5 gives 100.
inline uint32_t bright_byte(uint8_t* rdram, uint32_t at) {
    return u8_of(static_cast<float>(mem_u8(rdram, at)) * ld(rdram, mem::fade_level));
}

// The sky's directional light as the instance's next light.
void add_sky_light(uint8_t* rdram, recomp_context* ctx, uint32_t instance) {
    // The counter numbers the lights of one instance. It is passed first and raised afterwards, so
    // the first light gets 0. ActorSetupLighting and LightMapModel reset it before they come here;
    // without that the numbers would run on from the previous model.
    uint16_t& counter = mem_u16(rdram, mem::drawing_light_counter);
    call_game(rdram, ctx, ModelAddLight,
              {instance, 255, mem_u32(rdram, mem::hud_sun_light), mem_u32(rdram, mem::hud_sun_light + 4), mem_u32(rdram, mem::hud_sun_light + 8),
               mem_u8(rdram, mem::hud_sun_colour), mem_u8(rdram, mem::hud_sun_colour + 1), mem_u8(rdram, mem::hud_sun_colour + 2), 255, s16_word(static_cast<int16_t>(counter))});
    counter = static_cast<uint16_t>(counter + 1);
}

// Both conditions are needed: the flag alone hides nothing once no scene is running.
bool hidden_by_scene(uint8_t* rdram, uint32_t a) {
    return mem_u32(rdram, mem::scene_running) != 0 && (actor_flags(rdram, a) & mem::actor::flag_scene_hidden) != 0;
}

void scale_all(uint8_t* rdram, recomp_context* ctx, uint32_t instance, float s) {
    abi::call(ModelScale, rdram, ctx, instance, float_word(s), float_word(s), float_word(s));
}

// The three attachment slots, hung on their attach points; drawn even while a scene hides the body.
uint32_t draw_attachments(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t instance, uint32_t alpha,
                          uint32_t t, uint32_t cursor) {
    // The frame holds a 64-byte matrix, then a position and a direction of 12 bytes each.
    StackFrame frame(ctx, 96);
    const uint32_t m = frame.base(), at = m + 64, dir = m + 76;
    for (uint32_t s = 0; s < mem::actor::slot_count; s++) {
        const uint32_t e = a + mem::actor::slots + mem::actor_slot::size * s;
        if (mem_u32(rdram, e + mem::actor_slot::item) == 0) continue;
        // The instance is made on the first draw and kept in the slot, so its flags and light
        // count are set once. A nonzero instance is reused without comparing it with the item, so
        // code that changes the item must also clear the instance.
        if (mem_u32(rdram, e + mem::actor_slot::instance) == 0) {
            const uint32_t made = abi::call(CreateModelInstance, rdram, ctx, mem_u32(rdram, e + mem::actor_slot::item));
            mem_u32(rdram, e + mem::actor_slot::instance) = made;
            abi::call(ModelSetFlag40, rdram, ctx, made);
            abi::call(ModelSetFlag4, rdram, ctx, made);
            abi::call(ModelSetFlag100, rdram, ctx, made);
            abi::call(ModelResetLights, rdram, ctx, made);
            abi::call(ModelSetLightCount, rdram, ctx, made, 4);
        }
        const uint32_t slot = mem_u32(rdram, e + mem::actor_slot::instance), point = mem_u16(rdram, e + mem::actor_slot::point);
        // A body model without this attach point, or one that yields no matrix for it, leaves the
        // attachment undrawn this time; the instance is kept and the cursor does not move.
        if (abi::call(ModelHasSlot, rdram, ctx, instance, point) == 0 ||
            abi::call(ModelGetSlotMatrix, rdram, ctx, instance, m, point) == 0)
            continue;
        abi::call(ModelGetSlotPosition, rdram, ctx, instance, at, point);
        abi::call(ModelGetSlotForward, rdram, ctx, instance, dir, point);
        call_game(rdram, ctx, ActorSetupLighting, {a, slot, at, alpha, t});
        // Has to follow ActorSetupLighting, which sets the colour to white; here it is replaced by
        // the faded light colour with the same alpha.
        call_game(rdram, ctx, ModelSetColour,
                  {slot, bright_byte(rdram, mem::drawing_light_a), bright_byte(rdram, mem::drawing_light_a + 1), bright_byte(rdram, mem::drawing_light_a + 2), alpha});
        abi::call(ModelSetMatrix, rdram, ctx, slot, m);
        // The optional scaling and the raise of 1.0 for the third slot come after the matrix,
        // which is set afresh on every draw, so neither builds up from frame to frame.
        if (mem_u32(rdram, mem::drawing_attach_scaling) != 0) scale_all(rdram, ctx, slot, ld(rdram, mem::drawing_attach_scale));
        if (s == 2) abi::call(ModelAddPosition, rdram, ctx, slot, 0, float_word(1.0f), 0);
        cursor = abi::call(DrawModelInstance, rdram, ctx, cursor, slot);
    }
    return cursor;
}

// The leader's companion at attach point 3, its direction eased toward where it is carried.
uint32_t draw_companion(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t instance, uint32_t centre,
                        uint32_t alpha, int16_t ticks, uint32_t cursor) {
    const uint32_t companion = mem_u32(rdram, a + mem::actor::companion);
    const float size = ld(rdram, a + mem::actor::height);
    // Chooses the leader's scale and the matching size. With a height of 10 and an on-scale of 1.5
    // the effective size is 15, which DrawActorShadow uses for the shadow. The body has been
    // scaled by this point in DrawActors, so a new scale reaches it on the next draw.
    if (mem_u32(rdram, mem::camera_nudge_switch) == 0) {
        st(rdram, a + mem::actor::scale, ld(rdram, mem::drawing_leader_scale_off));
        st(rdram, a + mem::actor::effective_size, size);
    } else {
        st(rdram, a + mem::actor::scale, ld(rdram, mem::drawing_leader_scale_on));
        st(rdram, a + mem::actor::effective_size, size * ld(rdram, mem::drawing_leader_scale_on));
    }
    call_game(rdram, ctx, ActorSetupLighting, {a, companion, centre, alpha, s16_word(ticks)});
    StackFrame frame(ctx, 24);
    const uint32_t at = frame.base(), dir = at + 12;
    // Without the attach point nothing is drawn, and the smoothed direction in the actor stays as
    // it was.
    if (abi::call(ModelGetSlotPosition, rdram, ctx, instance, at, companion_point) == 0 ||
        abi::call(ModelGetSlotForward, rdram, ctx, instance, dir, companion_point) == 0)
        return cursor;
    // Both directions live in the actor's record, because the smoothed one has to carry over from
    // one frame to the next.
    const uint32_t target = a + mem::actor::companion_target, smoothed = a + mem::actor::companion_smoothed;
    copy_words(rdram, dir, target, 12);
    // The target is normally the attach point's own forward. Below this limit it becomes the
    // normalised difference between the attach point and the reference point instead.
    if (ld(rdram, a + mem::actor::companion_parameter) < ld(rdram, mem::drawing_companion_least)) {
        abi::call(Vec3Sub, rdram, ctx, target, at, a + mem::actor::companion_reference);
        abi::call(Vec3Normalize, rdram, ctx, target);
    }
    // The allowed turn grows with the elapsed ticks, so the speed does not depend on the frame
    // rate: a turn of 0.01 over 2 ticks allows 0.06.
    abi::call(Vec3TurnTowardXZ, rdram, ctx, smoothed, target,
              float_word(ld(rdram, mem::drawing_companion_turn) * 3.0f * static_cast<float>(ticks)));
    // The turn above works in x and z, so the height is eased on its own, closing 1/ease of the
    // gap per draw: with an ease of 4, a gap of 1 shrinks to 0.75. The ease value must not be 0.
    st(rdram, smoothed + 4,
       ld(rdram, smoothed + 4) + (ld(rdram, target + 4) - ld(rdram, smoothed + 4)) / ld(rdram, mem::drawing_companion_ease));
    // The direction drawn starts from the attach point's forward and is turned toward the smoothed
    // one, so it is a third vector, and the smoothed state is not altered by it.
    abi::call(Vec3TurnTowardXZ, rdram, ctx, dir, smoothed, companion_settle);
    abi::call(ModelSetPosition, rdram, ctx, companion, mem_u32(rdram, at), mem_u32(rdram, at + 4), mem_u32(rdram, at + 8));
    call_game(rdram, ctx, ModelSetDirection, {companion, mem_u32(rdram, dir), mem_u32(rdram, dir + 4), mem_u32(rdram, dir + 8), 0});
    scale_all(rdram, ctx, companion, ld(rdram, a + mem::actor::scale));
    if (mem_u32(rdram, mem::drawing_companion_scaling) != 0) scale_all(rdram, ctx, companion, ld(rdram, mem::drawing_companion_scale));
    // Only the drawing is skipped in a scene. The easing above has already run, so the companion
    // does not jump when it appears again.
    if (!hidden_by_scene(rdram, a)) cursor = abi::call(DrawModelInstance, rdram, ctx, cursor, companion);
    return cursor;
}

}  // namespace

// Draws the actors of one pass and returns the advanced cursor. Actors with a nonzero keep_code
// belong to the world pass and the others to the pass without it; within the world pass a further
// argument separates opaque from translucent. The tests go from cheap to costly, and lighting is
// set up just for the actors that pass them all.
GAME_FUNC(DrawActors) {
    const uint32_t table = abi::a0(ctx);
    uint32_t cursor = abi::a1(ctx);
    const int16_t ticks = static_cast<int16_t>(abi::a2(ctx));
    const bool world_pass = static_cast<int16_t>(abi::a3(ctx)) != 0;
    const bool translucent = static_cast<int16_t>(arg_word(rdram, ctx, 4)) != 0;
    // The cone's cosine is left in f24 for the hook, which may change it there, and is read back
    // from the same register. The angle tests compare cosines, so a larger value means closer to
    // the middle of the cone.
    recomp::set_fpr_float(ctx, 24, call_float_fn(rdram, ctx, cosf, ld(rdram, mem::drawing_cone_half)));
    hooks::world::morva_view_cone_a(rdram, ctx);
    const float g = recomp::fpr_float(ctx, 24);

    StackFrame frame(ctx, 40);
    // e, q and p are ground points of two floats, x and z; w is a full position. This is why the
    // second float is copied from offset 8 each time.
    const uint32_t e = frame.base(), q = e + 8, p = e + 16, w = e + 24;
    st(rdram, e, ld(rdram, mem::camera_rig));
    st(rdram, e + 4, ld(rdram, mem::camera_rig + 8));
    st(rdram, q, ld(rdram, mem::sky_aim));
    st(rdram, q + 4, ld(rdram, mem::sky_aim + 8));
    const int32_t capacity = mem_s16(rdram, table + mem::actor_table::capacity);
    const float draw_distance = ld(rdram, table + mem::actor_table::draw_distance);
    for (int32_t i = 0; i < capacity; i++) {
        const uint32_t a = mem_u32(rdram, table + mem::actor_table::array) + mem::actor::size * static_cast<uint32_t>(i);
        const uint32_t model = mem_u32(rdram, a + mem::actor::model);
        if (mem_s16(rdram, a + mem::actor::in_use) == 0 || model == 0) continue;
        if ((mem_u8(rdram, a + mem::actor::keep_code) != 0) != world_pass) continue;
        abi::call(ActorGetCentredPosition, rdram, ctx, a, w);
        // Lowers the centred position by the actor's height. The same point then serves the
        // distance tests and the placing of the model.
        st(rdram, w + 4, ld(rdram, w + 4) - ld(rdram, a + mem::actor::height));
        st(rdram, p, ld(rdram, w));
        st(rdram, p + 4, ld(rdram, w + 8));
        const float c = call_f(rdram, ctx, Vec2AngleBetween, {e, q, p});
        const uint32_t b = mem_u16(rdram, a + mem::actor::anim) == mem_u16(rdram, a + mem::actor::anim_done_1) ? 1 : 0;
        // Inside the cone, where c is above g, neither this test nor the next rejects anything.
        // Outside it an actor is kept only if b equals anim_done_2 and it lies within the near
        // radius. With g = 0.5 and a radius of 50, an actor at c = 0.3 and distance 40 is kept if
        // the two match, and at distance 60 it is dropped.
        if (b != mem_u16(rdram, a + mem::actor::anim_done_2) && c <= g) continue;
        const float r = ld(rdram, static_cast<int32_t>(mem_u32(rdram, a + mem::actor::asset)) == wide_near_asset ? mem::drawing_near_radius_wide
                                                                                                      : mem::drawing_near_radius);
        if (call_f(rdram, ctx, Vec2Distance, {p, q}) > r && c <= g) continue;
        const float d = call_f(rdram, ctx, Vec3Distance, {mem::sky_aim, w});
        // Written as a negated comparison, so a distance that is not a number is skipped as well.
        if (!(d < draw_distance)) continue;
        const uint32_t alpha = abi::call(ActorShadowAlpha, rdram, ctx, table, a, float_word(d), 255) & 0xFFu;
        // In the world pass an alpha of 255 is drawn when `translucent` is false and a lower one
        // when it is true, so an actor with alpha 200 waits for the second call. Outside the world
        // pass the argument has no effect.
        if (world_pass && (alpha == 255) == translucent) continue;

        const uint32_t instance = mem_u32(rdram, model + mem::animated_model::instance);
        call_game(rdram, ctx, ActorSetupLighting, {a, instance, w, alpha, s16_word(ticks)});
        // Read as a raw word, because the float's bits are what the call takes for each axis.
        const uint32_t s = mem_u32(rdram, a + mem::actor::scale);
        abi::call(ModelSetScale, rdram, ctx, instance, s, s, s);
        abi::call(ModelSetPosition, rdram, ctx, instance, mem_u32(rdram, w), mem_u32(rdram, w + 4), mem_u32(rdram, w + 8));
        // The body alone depends on the scene here. It was placed and scaled above in any case,
        // since the attachments and the companion look up their points on its instance.
        if (!hidden_by_scene(rdram, a)) cursor = abi::call(DrawModelInstanceAt, rdram, ctx, cursor, model);
        cursor = draw_attachments(rdram, ctx, a, instance, alpha, s16_word(ticks), cursor);
        if (mem_u32(rdram, a + mem::actor::companion) != 0 && mem_u8(rdram, a + mem::actor::no_fall_check) == 1)
            cursor = draw_companion(rdram, ctx, a, instance, w, alpha, ticks, cursor);
    }
    abi::ret(ctx, cursor);
}

// Sets up fog, colours and lights for one instance on behalf of an actor. It serves the body, the
// attachments and the companion alike. The lights are added in a fixed order: sky, second light,
// then those of the map.
GAME_FUNC(ActorSetupLighting) {
    const uint32_t a = abi::a0(ctx), instance = abi::a1(ctx), alpha = abi::a3(ctx) & 0xFFu;
    const uint32_t t = arg_word(rdram, ctx, 4);
    mem_u16(rdram, mem::drawing_light_counter) = 0;
    call_game(rdram, ctx, SetupModelFog, {instance, alpha, 0, 0});
    call_game(rdram, ctx, ModelSetColour, {instance, 255, 255, 255, alpha});
    // Each channel is the actor's own light value times a global one, cut to a byte by u8_of.
    call_game(rdram, ctx, ModelSetLightColour,
              {instance, u8_of(ld(rdram, a + mem::actor::light) * ld(rdram, mem::drawing_light_r)),
               u8_of(ld(rdram, a + mem::actor::light + 4) * ld(rdram, mem::drawing_light_g)),
               u8_of(ld(rdram, a + mem::actor::light + 8) * ld(rdram, mem::drawing_light_b)), mem_u8(rdram, mem::drawing_light_b_alpha)});
    if (mem_s16(rdram, mem::sky_state) == grid::sky_open) add_sky_light(rdram, ctx, instance);
    // A second light that shows only while the actor is tinted.
    const float v = ld(rdram, mem::drawing_second_strength);
    if (v > 0.0f) {
        const float bright = ld(rdram, mem::fade_level), blend = ld(rdram, a + mem::actor::tint_blend);
        // The fade and the actor's tint both scale the colour, and red is fixed at 0. With a green
        // of 100, a strength of 0.5, full brightness and a blend of 0.5, the green byte is 25;
        // with a blend of 0 the light is still added, but black.
        const uint32_t gv = u8_of(ld(rdram, mem::drawing_second_g) * v * bright * blend);
        const uint32_t bv = u8_of(bright * v * ld(rdram, mem::drawing_second_b) * blend);
        // Continues the numbering of add_sky_light: this light gets 1 under an open sky and 0
        // otherwise.
        uint16_t& counter = mem_u16(rdram, mem::drawing_light_counter);
        call_game(rdram, ctx, ModelAddLight,
                  {instance, 255, mem_u32(rdram, mem::hud_moon_light), float_word(v), mem_u32(rdram, mem::drawing_second_z), 0, gv, bv, 255,
                   s16_word(static_cast<int16_t>(counter))});
        counter = static_cast<uint16_t>(counter + 1);
    }
    // Uses the actor's position even for an attachment or a companion, so all parts of one actor
    // are lit from the same place.
    abi::call_at(rdram, ctx, fn::ApplyWorldLights, {mem::entry_map_lights, instance, a + mem::actor::position, t});
    abi::call_at(rdram, ctx, fn::func_8004D878, {a, instance, t});
}

GAME_FUNC(LightMapModel) {
    const uint32_t instance = abi::a0(ctx), flags = abi::a1(ctx), alpha = abi::a3(ctx) & 0xFFu;
    mem_u16(rdram, mem::drawing_light_counter) = 0;
    call_game(rdram, ctx, SetupModelFog, {instance, alpha, 0, 0});
    const uint32_t r = bright_byte(rdram, mem::drawing_light_a), g = bright_byte(rdram, mem::drawing_light_a + 1), b = bright_byte(rdram, mem::drawing_light_a + 2);
    // With this flag the light goes straight into the model's colour and no lights are added.
    // Otherwise the model is white and the same three bytes become its light colour, with the
    // sky's light on top if the sky is open.
    if ((flags & 0x20u) != 0) {
        call_game(rdram, ctx, ModelSetColour, {instance, r, g, b, alpha});
        return;
    }
    call_game(rdram, ctx, ModelSetColour, {instance, 255, 255, 255, alpha});
    call_game(rdram, ctx, ModelSetLightColour, {instance, r, g, b, mem_u8(rdram, mem::drawing_light_b_alpha)});
    if (mem_s16(rdram, mem::sky_state) == grid::sky_open) add_sky_light(rdram, ctx, instance);
}

// The fade shared by bodies and shadows: the distance arrives as the bits of a float, and the last
// argument is 255 for a body and 128 for a shadow. Callers keep the low byte of the result.
GAME_FUNC(ActorShadowAlpha) {
    abi::ret(ctx, hooks::world::morva_actor_fade(rdram, abi::a0(ctx), abi::a1(ctx), word_float(abi::a2(ctx)), abi::a3(ctx)));
}

GAME_FUNC(DrawActorShadows) {
    const uint32_t table = abi::a0(ctx);
    uint32_t cursor = abi::a1(ctx);
    const uint32_t texture = mem_u32(rdram, table + mem::actor_table::shadow);
    // The draw mode and the texture are loaded once, ahead of all the shadows. Without a texture
    // this set-up is skipped, but the loop still runs and stores 0 in the actors.
    if (texture != 0) {
        cursor = abi::call_at(rdram, ctx, fn::QuadDrawModes, {cursor, shadow_quad_mode});
        cursor = abi::call(PrepareMeshTextures, rdram, ctx, cursor, texture, abi::call(GetFrameIndex, rdram, ctx));
        cursor = abi::call(LoadTexture, rdram, ctx, cursor, texture, 0);
    }
    StackFrame frame(ctx, 16);
    const uint32_t w = frame.base();
    const int32_t capacity = mem_s16(rdram, table + mem::actor_table::capacity);
    const float draw_distance = ld(rdram, table + mem::actor_table::draw_distance), radius = ld(rdram, mem::drawing_shadow_radius);
    for (int32_t i = 0; i < capacity; i++) {
        const uint32_t a = mem_u32(rdram, table + mem::actor_table::array) + mem::actor::size * static_cast<uint32_t>(i);
        if (mem_s16(rdram, a + mem::actor::in_use) == 0) continue;
        abi::call(ActorGetCentredPosition, rdram, ctx, a, w);
        const float d = call_f(rdram, ctx, Vec3Distance, {mem::sky_aim, w});
        if (!(d < draw_distance)) continue;
        // The first word of the quad record that DrawActorShadow works on, so it has to be written
        // before that call.
        mem_u32(rdram, a + mem::actor::shadow) = texture;
        if (mem_u8(rdram, a + mem::actor::no_fall_check) == 0) {
            const float d2 = call_f(rdram, ctx, Vec3Distance, {a + mem::actor::position, mem::sky_aim});
            // Keeps d2 / radius below 1 for the fade that follows. This distance is measured from
            // the actor's position, while d is measured from its centred position.
            if (!(d2 < radius)) continue;
            const uint32_t alpha = abi::call(ActorShadowAlpha, rdram, ctx, table, a, float_word(d), 128) & 0xFFu;
            // The shadow thins out toward the radius: with a base of 1, a distance of 25 out of
            // 100 and an alpha of 128, the result is 96.
            const uint32_t faded = u8_of((ld(rdram, mem::drawing_shadow_base) - d2 / radius) * static_cast<float>(alpha));
            cursor = abi::call(DrawActorShadow, rdram, ctx, a, cursor, 0, faded);
        } else {
            // An actor with a nonzero no_fall_check is not held to the shadow radius; its shadow
            // fades by ActorShadowAlpha alone.
            const uint32_t alpha = abi::call(ActorShadowAlpha, rdram, ctx, table, a, float_word(d), 128) & 0xFFu;
            cursor = abi::call(DrawActorShadow, rdram, ctx, a, cursor, 0, alpha);
        }
    }
    abi::ret(ctx, cursor);
}

// Casts a ray down from the actor and lays a quad where it meets the ground, smaller and fainter
// the higher the actor is. The alpha is cut to a byte, and the lift arrives as the bits of a
// float.
GAME_FUNC(DrawActorShadow) {
    const uint32_t a = abi::a0(ctx), cursor = abi::a1(ctx), alpha = abi::a3(ctx) & 0xFFu;
    const float lift = word_float(abi::a2(ctx));
    const uint32_t quad = a + mem::actor::shadow;
    StackFrame frame(ctx, 80);
    const uint32_t from = frame.base(), to = from + 12, hit = from + 24, normal = from + 36, w = from + 48, place = from + 60,
                   size = from + 72;
    const uint32_t pos = a + mem::actor::position;
    const float length = ld(rdram, mem::drawing_shadow_length), e = ld(rdram, a + mem::actor::effective_size);
    st(rdram, from, ld(rdram, pos));
    // The ray starts above the actor's position, so ground level with the feet is still crossed.
    // Its end is measured from this raised start, so the reach below the position is the length
    // less the lift.
    st(rdram, from + 4, static_cast<float>(static_cast<double>(ld(rdram, pos + 4)) + ld64(rdram, mem::drawing_shadow_lift)));
    st(rdram, from + 8, ld(rdram, pos + 8));
    st(rdram, to, ld(rdram, pos));
    st(rdram, to + 4, ld(rdram, from + 4) - length);
    st(rdram, to + 8, ld(rdram, pos + 8));
    abi::call(ActorGetCentredPosition, rdram, ctx, a, w);
    const uint32_t g = abi::call(GetMapTableEntry, rdram, ctx, mem_u8(rdram, a + mem::actor::code));
    // An actor whose code has no map entry counts as having no ground, and the ray is not cast.
    const bool ground =
        g != 0 && call_game(rdram, ctx, RayCastCollision, {g, from, to, float_word(0.5f), hit, normal, 1}) != 0;
    if (!ground) {
        // Kept at its last height and size, moved with the actor.
        mem_u32(rdram, quad + mem::marker_quad::position) = mem_u32(rdram, w);
        mem_u32(rdram, quad + mem::marker_quad::position + 8) = mem_u32(rdram, w + 8);
        abi::ret(ctx, abi::call_at(rdram, ctx, fn::DrawMarkerQuad,
                           {cursor, quad, quad + mem::marker_quad::position, quad + mem::marker_quad::direction, quad + mem::marker_quad::quad_size}));
        return;
    }
    // Moves the quad off the surface along its normal by the lift; with a lift of 0, as
    // DrawActorShadows passes, it lies exactly at the hit point.
    for (uint32_t k = 0; k < 12; k += 4) st(rdram, place + k, ld(rdram, hit + k) + ld(rdram, normal + k) * lift);
    // The gap below the actor: the distance from its centred position to the ground less its
    // effective size.
    const float h = call_f(rdram, ctx, Vec3Distance, {w, place}) - e;
    // Falls from 1 at the ground to 0 at the full length: a gap of 50 with a length of 200 gives
    // 0.75. A gap below zero would give more than 1, which the cap then limits.
    float k = (length - h) / length;
    const float cap = ld(rdram, mem::drawing_shadow_cap);
    if (k > cap) k = cap;
    // Computed in double and then truncated, not rounded. With alpha equal to the divisor, a dark
    // value of 100 and k at 0.75, the result is 75.
    const double shade = static_cast<double>(alpha) / ld64(rdram, mem::drawing_shadow_divisor) * static_cast<double>(ld(rdram, mem::drawing_shadow_dark)) *
                         static_cast<double>(k);
    const uint32_t dark = static_cast<uint32_t>(recomp::trunc_w_d(shade)) & 0xFFu;
    // Each corner is one colour word with the value in its lowest byte, the alpha, so the shadow
    // is black and varies just in strength.
    for (uint32_t v = 0; v < 4; v++) mem_u32(rdram, quad + mem::marker_quad::corners + 4 * v) = dark;  // R, G, B 0
    // Full width, twice the effective size, shrunk by the same k as the darkness: a size of 10 at
    // 0.75 gives 15.
    st(rdram, size, 2.0f * e * k);
    st(rdram, size + 4, 2.0f * e * k);
    mem_u16(rdram, quad + mem::marker_quad::width_factor) = 1;
    // Passes the position, normal and size just computed in the frame, where the branch without
    // ground passes the values held in the actor's record.
    abi::ret(ctx, abi::call_at(rdram, ctx, fn::DrawMarkerQuad, {cursor, quad, place, normal, size}));
}

}  // namespace game
