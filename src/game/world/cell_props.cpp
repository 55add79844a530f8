// The props of one cell of a section: culled by distance and by the view cone, faded where
// they stand between the camera and the party, drawn at one or two levels of detail with
// their models made on first sight and let go once out of view, translucent ones kept for a
// list drawn after the rest of the world.
#include <cmath>

#include "events/events.h"
#include "world/hooks.h"
#include "libs/math/math.h"
#include "models/models.h"
#include "objects/objects.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::drawing;
namespace pm = mem::map_object_model;
namespace pl = mem::map_object_level;

inline uint32_t level_at(uint32_t levels, uint32_t v) { return levels + pl::size * v; }
// The release methods receive only the address of the levels, so the prop's flags are reached by
// the distance between the two fields.
inline uint32_t sub_flags(uint8_t* rdram, uint32_t levels) { return mem_u16(rdram, levels + (pm::prop_flags - pm::levels)); }

// The frame's values of the pass.
struct PropPass {
    // The names from eye2 to to_aim are addresses in DrawCellProps's stack frame, where the called
    // vector methods read and write; they are valid only during that call. dx and dz shift the
    // props to where they are drawn, and inner and outer are cosines.
    uint32_t record, eye2, aim2, measure, prop2, lateral, to_aim;
    float dx, dz, inner, outer;
};

// The view-cone alpha of a prop: 255 inside the inner cone, 0 outside the outer, a ramp between.
uint32_t cone_alpha_of(uint8_t* rdram, recomp_context* ctx, const PropPass& p, uint32_t object, float dist) {
    const uint16_t flags = mem_u16(rdram, object + pm::prop_flags);
    // A prop flagged this way is exempt from the cone while its distance is at most the factor
    // times its radius, so a large prop close by does not vanish at the edge of the view.
    if ((flags & pm::near_exempt) != 0 &&
        !(ld64(rdram, mem::drawing_near_factor) * static_cast<double>(ld(rdram, object + mem::map_object::radius)) < static_cast<double>(dist)))
        return 255;
    const float c = call_f(rdram, ctx, Vec2AngleBetween, {p.eye2, p.aim2, p.prop2});
    // The bounds are cosines, so a larger value lies nearer the middle of the view and inner is
    // the greater of the two. With inner 0.9 and outer 0.7, a value of 0.8 gives half of the full
    // cone alpha.
    if (!(c <= p.inner)) return 255;
    if (c <= p.outer) return 0;
    const double a = ld64(rdram, mem::drawing_cone_alpha) * static_cast<double>(c - p.outer) / static_cast<double>(p.inner - p.outer);
    return static_cast<uint32_t>(recomp::trunc_w_d(a)) & 0xFFu;
}

// Props between the camera and its aim fade to the see-through alpha, rising with their
// distance from the line of sight.
uint32_t see_through(uint8_t* rdram, recomp_context* ctx, const PropPass& p, uint32_t object, uint32_t alpha) {
    if ((mem_u16(rdram, object + pm::prop_flags) & pm::no_see_through) != 0) return alpha;
    // Anything but 1 means the prop lies farther from the eye than the aim does, so it cannot hide
    // it.
    if (call_game(rdram, ctx, ProjectOnSightLine, {p.prop2, p.eye2, p.aim2, p.lateral, p.to_aim}) != 1) return alpha;
    const float lateral = ld(rdram, p.lateral);
    // The band is widest near the camera and shrinks to nothing at the aim. With a factor of 0.5
    // and 100 left to the aim it is 50 wide, and a prop 25 to the side gets half of the rise. The
    // strict test below also keeps a band of zero out of the division.
    const double band = ld64(rdram, mem::drawing_sight_factor) * static_cast<double>(ld(rdram, p.to_aim));
    if (!(static_cast<double>(lateral) < band)) return alpha;
    const double rise = static_cast<double>(ld(rdram, mem::drawing_sight_alpha) * lateral) / band;
    // This takes the place of the cone alpha passed in; the two are not combined.
    return (see_through_alpha + static_cast<uint32_t>(recomp::trunc_w_d(rise))) & 0xFFu;
}

// A model made for a prop on first sight: placed, turned and scaled from the prop's record.
void set_up_prop_model(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t instance, bool animated) {
    call_game(rdram, ctx, guMtxIdentF, {instance + mem::model_instance::matrix});
    call_game(rdram, ctx, guMtxIdentF, {instance + mem::model_instance::camera_matrix});
    abi::call(ModelSetFlag10, rdram, ctx, instance);
    abi::call(ModelSetFlag4, rdram, ctx, instance);
    abi::call(ModelSetFlag40, rdram, ctx, instance);
    abi::call(ModelSetFlag100, rdram, ctx, instance);
    const float k = ld(rdram, mem::drawing_angle_scale);
    // The stored angles are multiplied by one shared factor, while the scales below pass through
    // as raw float words.
    call_game(rdram, ctx, ModelSetRotation,
              {instance, float_word(ld(rdram, object + pm::angles) * k), float_word(ld(rdram, object + pm::angles + 4) * k),
               float_word(ld(rdram, object + pm::angles + 8) * k)});
    call_game(rdram, ctx, ModelSetScale,
              {instance, mem_u32(rdram, object + pm::scale), mem_u32(rdram, object + pm::scale + 4), mem_u32(rdram, object + pm::scale + 8)});
    if (animated) {
        abi::call(ModelResetLights, rdram, ctx, instance);
        abi::call(ModelSetLightCount, rdram, ctx, instance, 2);
    }
}

// The model of level `v` made into its slot; false when the heap has no room this frame.
bool make_prop_model(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t v, uint32_t slot, bool animated) {
    const uint32_t levels = object + pm::levels;
    if (!animated) {
        if (abi::call(HeapHasRoomFor, rdram, ctx, 1) == 0) return false;
        mem_u32(rdram, slot) = abi::call(CreateModelInstance, rdram, ctx, mem_u32(rdram, level_at(levels, v) + pl::model_id));
        set_up_prop_model(rdram, ctx, object, mem_u32(rdram, slot), false);
        return true;
    }
    if (abi::call(HeapHasRoomFor, rdram, ctx, 0) == 0) return false;
    const uint32_t model = abi::call(LoadModelInstance, rdram, ctx, mem_u32(rdram, levels + pl::model_id), mem::entry_effects);
    mem_u32(rdram, slot) = model;
    abi::call(SelectAnimation, rdram, ctx, model, 0);
    // A prop tied to a game flag shows its second animation once the flag says it is done.
    // Inversion swaps the sense: a set flag without inversion counts, and so does a clear flag
    // with it. Because this is checked at each making, a prop that was let go comes back in the
    // right state.
    const uint16_t flag = mem_u16(rdram, object + mem::map_object::done);
    if (flag != 0) {
        const bool set = abi::call(GetGameFlag, rdram, ctx, flag) != 0;
        const bool inverted = (mem_u16(rdram, object + mem::map_object::flags) & mem::map_object::done_inverted) != 0;
        if (set != inverted) {
            abi::call(SelectAnimation, rdram, ctx, model, 1);
            abi::call(AnimateModel, rdram, ctx, model, 2);
        }
    }
    // The setup works on the instance inside the animated model, not on the model stored in the
    // slot.
    set_up_prop_model(rdram, ctx, object, mem_u32(rdram, model + mem::animated_model::instance), true);
    return true;
}

// The prop's levels from the farthest down; in an overlap band two are drawn.
uint32_t draw_levels(uint8_t* rdram, recomp_context* ctx, const PropPass& p, uint32_t object, uint32_t index,
                     float dist, uint32_t view_alpha, uint32_t cursor) {
    const uint32_t levels = object + pm::levels;
    const uint16_t flags = mem_u16(rdram, object + pm::prop_flags);
    const bool animated = (flags & pm::animated) != 0;
    bool higher_drawn = false;
    for (int32_t v = static_cast<int32_t>(mem_u16(rdram, object + pm::count)) - 1; v >= 0; v--) {
        const uint32_t uv = static_cast<uint32_t>(v);
        const float far = ld(rdram, level_at(levels, uv) + pl::far);
        // A level begins slightly before the nearer one ends. With ends at 100 and 300 and an
        // overlap of 10, level 1 covers 90 to 300 and level 0 covers up to 100, so at 95 both are
        // drawn and can fade into each other. Level 0 has no nearer neighbour and starts below
        // zero.
        const float near = (v > 0 ? ld(rdram, level_at(levels, uv - 1) + pl::far) : 0.0f) - ld(rdram, mem::drawing_level_overlap);
        if (dist < near || dist > far) {
            abi::call(ReleasePropLevel, rdram, ctx, levels, uv);
            continue;
        }
        uint32_t level_alpha = 255;
        if (dist > far - ld(rdram, mem::drawing_fade_out_band)) level_alpha = to_unsigned((far - dist) * ld(rdram, mem::drawing_fade_out_slope)) & 0xFFu;
        // The fade-in is tested last, so it wins where the two bands meet. Both ramps start from 0
        // at the edge of the level's range.
        if (dist < near + ld(rdram, mem::drawing_fade_in_band)) level_alpha = to_unsigned(ld(rdram, mem::drawing_fade_in_slope) * (dist - near)) & 0xFFu;
        // The lower alpha wins, so a level in mid-fade is never made more solid by the view alpha,
        // nor the other way round.
        const uint32_t alpha = level_alpha < view_alpha ? level_alpha : view_alpha;

        uint32_t entry = 0;
        if (alpha < 255 || (flags & pm::always_deferred) != 0) {
            // When the hook reports the list as full, entry stays 0 and the model is drawn at once
            // with the rest instead of being lost.
            if (hooks::world::morva_translucent_list_full(rdram, ctx) == 0) {
                uint16_t& count = mem_u16(rdram, mem::drawing_deferred_count);
                entry = mem::drawing_deferred + mem::deferred_draw_entry::size * count;
                count = static_cast<uint16_t>(count + 1);
                // The model is cleared as soon as the entry is taken, because making the model may
                // still fail below. DrawDeferredProps then finds 0 instead of what an earlier
                // frame left there.
                mem_u32(rdram, entry + mem::deferred_draw_entry::model) = 0;
                mem_u16(rdram, entry + mem::deferred_draw_entry::flags) = 0;
            }
        }
        // An animated prop shares the first level's slot among all its levels.
        const uint32_t slot = level_at(levels, animated ? 0 : uv) + pl::instance;
        if (mem_u32(rdram, slot) == 0 && !make_prop_model(rdram, ctx, object, uv, slot, animated)) continue;
        const uint32_t model = mem_u32(rdram, slot);
        const uint32_t instance = animated ? mem_u32(rdram, model + mem::animated_model::instance) : model;
        // The shift is taken off x and z only; the height passes through as a raw word.
        call_game(rdram, ctx, ModelSetPosition,
                  {instance, float_word(ld(rdram, object) - p.dx), mem_u32(rdram, object + 4),
                   float_word(ld(rdram, object + 8) - p.dz)});
        // A charted place's marker leaves the map once its near model shows.
        if (v == 0 && mem_u16(rdram, object + pm::count) > 1 && mem_u32(rdram, level_at(levels, 1) + pl::model_id) == chart_asset &&
            !higher_drawn) {
            // Without this flag DrawCellProps passes the object over, but the draw already under
            // way here still goes on.
            mem_u16(rdram, object + mem::map_object::flags) = static_cast<uint16_t>(mem_u16(rdram, object + mem::map_object::flags) & ~mem::map_object::enabled);
            call_game(rdram, ctx, ChartObjectAt,
                      {index, mem_u8(rdram, mem::map_object_map_byte), mem_u8(rdram, mem::map_object_section_x_byte), mem_u8(rdram, mem::map_object_section_z_byte), 17, 0, 16});
        }
        higher_drawn = true;
        if (!animated) {
            call_game(rdram, ctx, SetupModelFog,
                      {instance, alpha, 1, (flags & pm::light_word) != 0 ? mem_u32(rdram, object + pm::light) : 0});
            // A deferred model is only noted, and the cursor does not move. Its position and fog
            // were set above, so they are ready when the list is drawn.
            if (entry != 0)
                mem_u32(rdram, entry + mem::deferred_draw_entry::model) = model;
            else
                cursor = abi::call(DrawModelInstance, rdram, ctx, cursor, model);
            continue;
        }
        const float frame_time = ld(rdram, mem::ticks);
        const uint32_t t = s16_word(static_cast<int16_t>(recomp::trunc_w_s(frame_time)));
        // The animation moves on only when the prop is drawn, so one out of view stands still.
        abi::call(AnimateModel, rdram, ctx, model, to_unsigned(frame_time) & 0xFFFFu);
        call_game(rdram, ctx, LightMapModel, {instance, flags, object, alpha, t});
        abi::call_at(rdram, ctx, fn::ApplyWorldLights, {mem::entry_map_lights, instance, object, t});
        abi::call_at(rdram, ctx, fn::func_8004D9B0, {instance, p.record, object, t});
        if (entry != 0) {
            mem_u32(rdram, entry + mem::deferred_draw_entry::model) = model;
            // This mark tells DrawDeferredProps to use DrawModelInstanceAt, the same call that a
            // direct draw of an animated prop uses below.
            mem_u16(rdram, entry + mem::deferred_draw_entry::flags) = static_cast<uint16_t>(mem_u16(rdram, entry + mem::deferred_draw_entry::flags) | deferred_placed);
        } else {
            cursor = abi::call(DrawModelInstanceAt, rdram, ctx, cursor, model);
        }
    }
    return cursor;
}

}  // namespace

GAME_FUNC(DrawCellProps) {
    uint32_t cursor = abi::a0(ctx);
    const uint32_t record = abi::a1(ctx), view = abi::a2(ctx);
    const int16_t column = static_cast<int16_t>(abi::a3(ctx)), row = static_cast<int16_t>(arg_word(rdram, ctx, 4));
    const float dx = word_float(arg_word(rdram, ctx, 5)), dz = word_float(arg_word(rdram, ctx, 6));
    StackFrame frame(ctx, 48);
    const uint32_t b = frame.base();
    // The addresses divide up the 48-byte frame: eye2, aim2 and prop2 take 8 bytes each, measure
    // takes 12, and lateral and to_aim take 4 each, 44 in all.
    PropPass p{record, b, b + 8, b + 16, b + 28, b + 36, b + 40, dx, dz, 0.0f, 0.0f};

    // The two cosines pass through registers f24 and f22 so that the hook can change the cone, and
    // are read back after it. Cosines let the per-prop test compare directly, with no inverse
    // cosine.
    recomp::set_fpr_float(ctx, 24, call_float_fn(rdram, ctx, cosf, ld(rdram, mem::drawing_cone_inner)));
    recomp::set_fpr_float(ctx, 22, call_float_fn(rdram, ctx, cosf, ld(rdram, mem::drawing_cone_outer)));
    hooks::world::morva_view_cone_c(rdram, ctx);
    p.inner = recomp::fpr_float(ctx, 24);
    p.outer = recomp::fpr_float(ctx, 22);

    // Eye and aim keep only x and z, stored as two words, because the cone and sight line tests
    // work on the ground plane. The point used for distance keeps its height.
    st(rdram, p.eye2, ld(rdram, mem::camera_rig) - dx);
    st(rdram, p.eye2 + 4, ld(rdram, mem::camera_rig + 8) - dz);
    st(rdram, p.aim2, ld(rdram, mem::sky_aim));
    st(rdram, p.aim2 + 4, ld(rdram, mem::sky_aim + 8));
    st(rdram, p.measure, ld(rdram, view) + dx);
    st(rdram, p.measure + 4, ld(rdram, view + 4));
    st(rdram, p.measure + 8, ld(rdram, view + 8) + dz);

    // The cell goes through v0, with the record in a1 during the hook, and is read back
    // afterwards, so the hook can put another cell in its place.
    recomp::set_gpr32(ctx, reg::v0, abi::call(GridGetCell, rdram, ctx, record, s16_word(column), s16_word(row)));
    {
        SavedRegister block(ctx, reg::a1, record);
        hooks::world::morva_prop_list(rdram, ctx);
    }
    const uint32_t cell = abi::v0(ctx);

    const uint32_t list = mem_u32(rdram, cell + mem::collision_cell::objects), n = mem_u16(rdram, cell + mem::collision_cell::object_count);
    const uint32_t now = mem_u32(rdram, mem::frame_counter);
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t index = mem_u16(rdram, list + 2 * k);
        const uint32_t object = object_at(rdram, record, index);
        if (mem_u16(rdram, object + mem::map_object::kind) != mem::map_object::kind_model) continue;
        if ((mem_u16(rdram, object + mem::map_object::flags) & mem::map_object::enabled) == 0) continue;
        if (!(mem_u32(rdram, object + mem::map_object::ready) < now)) continue;  // drawn already from another cell
        // The stamp is set before the distance and cone tests, so a prop culled here is not tested
        // again when another cell of the same frame lists it.
        mem_u32(rdram, object + mem::map_object::ready) = now;
        // The distance passes through f0 so the hook can adjust it. The adjusted value then
        // decides the culling, the near exemption and the level of detail alike.
        recomp::set_fpr_float(ctx, 0, call_f(rdram, ctx, Vec3Distance, {p.measure, object}));
        {
            SavedRegister prop(ctx, reg::s3, object);
            hooks::world::morva_prop_lod_distance(rdram, ctx);
        }
        const float dist = recomp::fpr_float(ctx, 0);
        // The prop's radius is its draw distance. A prop at exactly that distance is already out,
        // and its models are let go.
        if (ld(rdram, object + mem::map_object::radius) <= dist) {
            abi::call(ReleasePropLevels, rdram, ctx, object + pm::levels);
            continue;
        }
        st(rdram, p.prop2, ld(rdram, object));
        st(rdram, p.prop2 + 4, ld(rdram, object + 8));
        uint32_t alpha = cone_alpha_of(rdram, ctx, p, object, dist);
        // This also catches a ramp value that was cut down to 0, so an invisible prop keeps no
        // models.
        if (alpha == 0) {
            abi::call(ReleasePropLevels, rdram, ctx, object + pm::levels);
            continue;
        }
        alpha = see_through(rdram, ctx, p, object, alpha);
        cursor = draw_levels(rdram, ctx, p, object, index, dist, alpha, cursor);
    }
    abi::ret(ctx, cursor);
}

// Works on x and z only. With the eye at (0, 0), the aim at (10, 0) and the prop at (3, 4), the
// reach is 5 and the point on the line is (5, 0), so lateral is about 4.47 and to_aim is 5.
GAME_FUNC(ProjectOnSightLine) {
    const uint32_t prop = abi::a0(ctx), e = abi::a1(ctx), a = abi::a2(ctx), lateral = abi::a3(ctx);
    const uint32_t to_aim = arg_word(rdram, ctx, 4);
    // Both results are cleared first, so they are defined even when the method returns 0.
    st(rdram, lateral, 0.0f);
    st(rdram, to_aim, 0.0f);
    const float ex = ld(rdram, e), ez = ld(rdram, e + 4);
    const float lx = ld(rdram, a) - ex, lz = ld(rdram, a + 4) - ez;
    const float px = ld(rdram, prop) - ex, pz = ld(rdram, prop + 4) - ez;
    const float line = std::sqrt(lx * lx + lz * lz), reach = std::sqrt(px * px + pz * pz);
    // A prop just as far as the aim still passes, with a to_aim of 0. The side of the eye is not
    // tested: a prop straight behind it also returns 1, with a lateral of twice its reach.
    if (reach > line) {
        abi::ret(ctx, 0);
        return;
    }
    // The point of the sight line as far from the eye as the prop.
    const float share = reach / line;
    const float qx = lx * share, qz = lz * share;
    const float sx = px - qx, sz = pz - qz, ax = lx - qx, az = lz - qz;
    st(rdram, lateral, std::sqrt(sx * sx + sz * sz));
    st(rdram, to_aim, std::sqrt(ax * ax + az * az));
    abi::ret(ctx, 1);
}

GAME_FUNC(ReleasePropLevel) {
    const uint32_t levels = abi::a0(ctx), v = abi::a1(ctx) & 0xFFFFu;
    const uint32_t slot = level_at(levels, v) + pl::instance;
    // While streaming is on hold nothing is let go, and an empty slot needs no work.
    if (mem_u16(rdram, mem::streaming_hold) != 0 || mem_u32(rdram, slot) == 0) return;
    // The queue gets the address of the slot rather than the model, with kind 0 for an animated
    // prop and 1 for a plain one.
    world::queue_free(rdram, ctx, slot, (sub_flags(rdram, levels) & pm::animated) != 0 ? 0 : 1, 0);
}

GAME_FUNC(ReleasePropLevels) {
    const uint32_t levels = abi::a0(ctx);
    if (mem_u16(rdram, mem::streaming_hold) != 0) return;
    // The level count is reached from the levels' address in the same way as the flags.
    const uint32_t count = mem_u16(rdram, levels + (pm::count - pm::levels));
    const uint32_t kind = (sub_flags(rdram, levels) & pm::animated) != 0 ? 0 : 1;
    for (uint32_t v = 0; v < count; v++) {
        const uint32_t slot = level_at(levels, v) + pl::instance;
        if (mem_u32(rdram, slot) != 0) world::queue_free(rdram, ctx, slot, kind, 0);
    }
}

// Must run after the cells of the frame have been drawn, since they fill the list. Entries are
// drawn in the order they were added, not sorted by depth.
GAME_FUNC(DrawDeferredProps) {
    // Here a0 is the address of a word holding the cursor, which is updated in place, whereas
    // DrawCellProps takes and returns the cursor itself.
    const uint32_t cursor_word = abi::a0(ctx);
    uint32_t cursor = mem_u32(rdram, cursor_word);
    const uint32_t n = mem_u16(rdram, mem::drawing_deferred_count);
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t entry = mem::drawing_deferred + mem::deferred_draw_entry::size * k, model = mem_u32(rdram, entry + mem::deferred_draw_entry::model);
        if (model == 0) continue;  // its model could not be made this frame
        cursor = abi::call((mem_u16(rdram, entry + mem::deferred_draw_entry::flags) & deferred_placed) != 0 ? DrawModelInstanceAt : DrawModelInstance, rdram,
                           ctx, cursor, model);
    }
    mem_u32(rdram, cursor_word) = cursor;
    // Emptying the list here gives the next frame its full room again; the old entries stay in
    // memory and are overwritten as they are reused.
    mem_u16(rdram, mem::drawing_deferred_count) = 0;
}

}  // namespace game
