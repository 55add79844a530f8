// The ring of nine sections round the party: the projection's planes, which neighbours the
// camera's view fan reaches, streaming seen neighbours in and letting unseen ones go when the
// heap runs short, each section's ground with its fade and the props of the one cell that
// faces the viewer, with the actors, shadows and effects between; the second models later.
#include "heap/heap.h"
#include "world/hooks.h"
#include "models/models.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "video/video.h"
#include "world/local.h"

#include <utility>
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::drawing;

// Points are pairs of floats, x at +0 and z at +4. With swapped set the two trade places, so the
// one crossing test in SegmentCrossesSide serves sides along x and sides along z.
inline float vx(uint8_t* rdram, uint32_t p, bool swapped) { return ld(rdram, p + (swapped ? 4 : 0)); }
inline float vz(uint8_t* rdram, uint32_t p, bool swapped) { return ld(rdram, p + (swapped ? 0 : 4)); }
inline void put2(uint8_t* rdram, uint32_t p, float x, float z) {
    st(rdram, p, x);
    st(rdram, p + 4, z);
}

// Frame offsets of the ring.
constexpr uint32_t kTable = 0x18, kColumn = 0x38, kRow = 0x3A;

bool eye_in_centre(uint8_t* rdram) {
    const float x = ld(rdram, mem::camera_rig + mem::camera::eye), z = ld(rdram, mem::camera_rig + mem::camera::eye + 8);
    return x >= 0.0f && z >= 0.0f && x <= ld(rdram, mem::section_grid_extent_x) && z <= ld(rdram, mem::section_grid_extent_z);
}

void draw_ground(uint8_t* rdram, recomp_context* ctx, uint32_t cursor_word, uint32_t slot) {
    mem_u32(rdram, cursor_word) = abi::call(DrawSectionGround, rdram, ctx, mem_u32(rdram, cursor_word), slot);
}

// Seen neighbours that lack a model queue its load while the heap has room for it.
void stream_in(uint8_t* rdram, recomp_context* ctx, uint32_t slot) {
    if (mem_u16(rdram, mem::streaming_hold) != 0 || mem_u16(rdram, mem::drawing_no_new_loads) != 0) return;
    struct Model {
        uint32_t id, instance, load_kind;
        uint8_t bit;
    };
    for (const Model m : {Model{mem::map_section_slot::ground_id, mem::map_section_slot::ground, grid::load_ground, grid::ground_unplaced},
                          Model{mem::map_section_slot::second_id, mem::map_section_slot::second, grid::load_second, grid::second_unplaced}}) {
        const uint32_t id = mem_u32(rdram, slot + m.id);
        // A zero id means the section has no such model, and a non-zero instance word that it is
        // already there. The heap is asked last because a refusal also marks it as short.
        if (id == 0 || mem_u32(rdram, slot + m.instance) != 0 || abi::call(HeapHasRoomFor, rdram, ctx, m.load_kind) == 0)
            continue;
        // The unplaced mark goes up with the request, so that FinishSectionLoads gives the model
        // its position once the instance word has been filled in.
        mem_u8(rdram, slot + mem::map_section_slot::state) = static_cast<uint8_t>(mem_u8(rdram, slot + mem::map_section_slot::state) | m.bit);
        call_game(rdram, ctx, QueueAssetLoad, {mem::load_queue, slot + m.instance, 0, id, grid::load_type_model, 0});
    }
}

// Unseen neighbours give their models back only while the heap is short.
void release_unseen(uint8_t* rdram, recomp_context* ctx, uint32_t slot) {
    // Free heap equal to release_above already counts as short. The ids stay in the slot, so
    // stream_in can ask for the models again.
    if (mem_u16(rdram, mem::streaming_hold) != 0 || abi::call(HeapGetFree, rdram, ctx) > release_above) return;
    for (uint32_t field : {mem::map_section_slot::ground, mem::map_section_slot::second})
        if (mem_u32(rdram, slot + field) != 0) world::queue_free(rdram, ctx, slot + field, 1, 0);
}

// The props of the neighbour's cell that faces the viewer, placed by the neighbour's offset.
void draw_facing_cell(uint8_t* rdram, recomp_context* ctx, uint32_t frame, uint32_t slot, uint32_t view) {
    const uint32_t record = slot_record(rdram, slot);
    if (record == 0) return;
    call_game(rdram, ctx, GridCellAtChecked, {record, view, frame + kColumn, frame + kRow});
    const float w = ld(rdram, mem::section_grid_extent_x), h = ld(rdram, mem::section_grid_extent_z);
    const int16_t nx = static_cast<int16_t>(recomp::trunc_w_s(w / ld(rdram, record + mem::collision_grid::cell_x)));
    const int16_t nz = static_cast<int16_t>(recomp::trunc_w_s(h / ld(rdram, record + mem::collision_grid::cell_z)));
    const uint8_t code = mem_u8(rdram, slot + mem::map_section_slot::code);
    const uint32_t r = code >> 4, c = code & 0xFu;
    int16_t column = 0, row = 0;
    float dx = 0.0f, dz = 0.0f;
    // Where the neighbour lies beside the centre, the cells along the shared edge are taken: nx
    // for index 0, cell 0 for index 2; index 1 uses the viewer's own column or row. The shift is
    // the reverse of the section's place: code 0x01 lies at -w to 0 in x and gets column nx, dx =
    // w and dz = 0. The centre's code or an index above 2 keeps cell 0, 0 and no shift.
    if (r <= 2 && c <= 2 && code != grid::centre_code) {
        column = r == 0 ? nx : r == 1 ? mem_s16(rdram, frame + kColumn) : 0;
        row = c == 0 ? nz : c == 1 ? mem_s16(rdram, frame + kRow) : 0;
        dx = static_cast<float>(1 - static_cast<int32_t>(r)) * w;
        dz = static_cast<float>(1 - static_cast<int32_t>(c)) * h;
    }
    const uint32_t cursor_word = frame + ring_cursor;
    mem_u32(rdram, cursor_word) = call_game(rdram, ctx, DrawCellProps,
                                         {mem_u32(rdram, cursor_word), record, view, s16_word(column), s16_word(row),
                                          float_word(dx), float_word(dz)});
}

uint8_t shown_mask(uint8_t* rdram) {
    const uint32_t centre = mem_u32(rdram, mem::current_map);
    return centre == 0 ? 0 : mem_u8(rdram, centre + mem::section_record::shown);
}

}  // namespace

// Works on a copy of the draw cursor in its own frame, since ParticlesUpdateDraw and the helpers
// take the address of that word, and writes it back to the caller's word at the end.
GAME_FUNC(DrawSectionRing) {
    const uint32_t out = abi::a0(ctx), view = abi::a1(ctx);
    const int16_t ticks = static_cast<int16_t>(abi::a2(ctx));
    const uint32_t t = s16_word(ticks);
    StackFrame frame(ctx, ring_frame);
    const uint32_t f = frame.base(), cursor_word = f + ring_cursor;
    mem_u32(rdram, cursor_word) = mem_u32(rdram, out);
    mem_u32(rdram, f + ring_frame + 4) = view;  // a1's home slot, where the far cells find the eye
    const uint32_t centre_ground = mem_u32(rdram, mem::section_grid_centre_slot + mem::map_section_slot::ground);

    copy_words(rdram, mem::drawing_ring_neighbours, f + kTable, 32);
    abi::call(ModelClearFlag40, rdram, ctx, centre_ground);
    float near = dialogue_near, far = dialogue_far;
    if (mem_u8(rdram, mem::game_mode) != camera::mode_dialogue) {
        near = world_near;
        SavedRegister a2(ctx, reg::a2, float_word(world_far));
        far = word_float(hooks::world::morva_far_props(rdram, ctx, float_word(world_far)));
    }
    abi::call(ModelSetClipRange, rdram, ctx, centre_ground, float_word(near), float_word(far));
    abi::call(PrepareModelInstance, rdram, ctx, centre_ground);
    mem_u32(rdram, cursor_word) = abi::call(EmitModelMatrix, rdram, ctx, mem_u32(rdram, cursor_word), centre_ground);

    // The word is read once and kept, because two actor passes below depend on it: exactly one of
    // them runs, before the grounds or after the shadows. OnTouchSectionPart can set the word when
    // a body stands on a slippery surface.
    const bool actors_first = mem_u16(rdram, mem::field_view_pre_pass) != 0;
    if (actors_first)
        mem_u32(rdram, cursor_word) = call_game(rdram, ctx, DrawActors, {mem::world_actor_table, mem_u32(rdram, cursor_word), t, 1, 0});
    // Taken once so that the centre's ground is drawn exactly once: ahead of the neighbours when
    // the eye is outside the centre, after them when it is inside.
    const bool inside = eye_in_centre(rdram);
    if (!inside) draw_ground(rdram, ctx, cursor_word, mem::section_grid_centre_slot);

    const uint8_t shown = shown_mask(rdram);
    for (uint32_t i = 0; i < 8; i++) {
        const int16_t r = mem_s16(rdram, f + kTable + 4 * i), c = mem_s16(rdram, f + kTable + 4 * i + 2);
        const uint32_t slot = slot_at(static_cast<uint32_t>(r), static_cast<uint32_t>(c));
        // The fan test and the centre's mask are alternatives; one is enough. A neighbour failing
        // both is neither drawn nor faded in this frame, and may lose its models.
        const bool seen =
            abi::call(IsSectionOutOfView, rdram, ctx, s16_word(r), s16_word(c)) == 0 || (shown & (1u << i)) != 0;
        if (!seen) {
            release_unseen(rdram, ctx, slot);
            continue;
        }
        stream_in(rdram, ctx, slot);
        uint8_t& fade = mem_u8(rdram, slot + mem::map_section_slot::fade);
        if (fade != grid::fully_shown) {
            // The sum is made in a wider type and capped, as a byte would wrap: fade 250 with 4
            // ticks gives 258, stored as 255 and not as 2.
            const int32_t risen = fade + 2 * ticks;
            fade = static_cast<uint8_t>(risen > 255 ? 255 : risen);
        }
        if (mem_u32(rdram, slot + mem::map_section_slot::ground) != 0) draw_ground(rdram, ctx, cursor_word, slot);
        draw_facing_cell(rdram, ctx, f, slot, view);
    }
    if (inside) draw_ground(rdram, ctx, cursor_word, mem::section_grid_centre_slot);
    hooks::world::morva_recentre(rdram, ctx);

    abi::call_at(rdram, ctx, fn::ParticlesUpdateDraw,
         {cursor_word, mem::entry_effects, mem::hud_camera_view, t, abi::call(GetFrameIndex, rdram, ctx), 0});
    mem_u32(rdram, cursor_word) = abi::call(DrawActorShadows, rdram, ctx, mem::world_actor_table, mem_u32(rdram, cursor_word));
    if (!actors_first)
        mem_u32(rdram, cursor_word) = call_game(rdram, ctx, DrawActors, {mem::world_actor_table, mem_u32(rdram, cursor_word), t, 1, 0});
    const uint32_t centre = slot_record(rdram, mem::section_grid_centre_slot);
    if (centre != 0) {
        call_game(rdram, ctx, GridCellAt, {centre, view, f + kColumn, f + kRow});
        mem_u32(rdram, cursor_word) =
            call_game(rdram, ctx, DrawCellProps,
                      {mem_u32(rdram, cursor_word), centre, view, s16_word(mem_s16(rdram, f + kColumn)),
                       s16_word(mem_s16(rdram, f + kRow)), 0, 0});
    }
    mem_u32(rdram, cursor_word) = call_game(rdram, ctx, DrawActors, {mem::world_actor_table, mem_u32(rdram, cursor_word), t, 1, 1});
    mem_u32(rdram, out) = mem_u32(rdram, cursor_word);
}

GAME_FUNC(DrawSectionGround) {
    const uint32_t cursor = abi::a0(ctx), slot = abi::a1(ctx), ground = mem_u32(rdram, slot + mem::map_section_slot::ground);
    if (ground == 0) {
        abi::ret(ctx, cursor);
        return;
    }
    call_game(rdram, ctx, SetupModelFog, {ground, mem_u8(rdram, slot + mem::map_section_slot::fade), 1, 0});
    abi::ret(ctx, abi::call(DrawModelInstance, rdram, ctx, cursor, ground));
}

// Needs the ground as well as the second model, so a second model that arrives first waits until
// there is ground to go with it. Both are drawn with the slot's one fade value.
GAME_FUNC(DrawSectionOverlay) {
    const uint32_t cursor = abi::a0(ctx), slot = abi::a1(ctx), second = mem_u32(rdram, slot + mem::map_section_slot::second);
    if (second == 0 || mem_u32(rdram, slot + mem::map_section_slot::ground) == 0) {
        abi::ret(ctx, cursor);
        return;
    }
    call_game(rdram, ctx, SetupModelFog, {second, mem_u8(rdram, slot + mem::map_section_slot::fade), 1, 0});
    abi::ret(ctx, abi::call(DrawModelInstance, rdram, ctx, cursor, second));
}

// Runs over nine places where the ring runs over eight neighbours. The mask has eight bits, so the
// ninth place goes by the view test alone, and the first eight must stand in the same order as the
// ring's table for a bit to mean the same section.
GAME_FUNC(DrawSectionOverlays) {
    const uint32_t cursor_word = abi::a0(ctx);
    const uint8_t shown = shown_mask(rdram);
    for (uint32_t i = 0; i < 9; i++) {
        const int16_t r = mem_s16(rdram, mem::drawing_overlay_table + 4 * i), c = mem_s16(rdram, mem::drawing_overlay_table + 4 * i + 2);
        const uint32_t bit = i < 8 ? 1u << i : 0u;
        const bool seen = abi::call(IsSectionOutOfView, rdram, ctx, s16_word(r), s16_word(c)) == 0 || (shown & bit) != 0;
        const uint32_t slot = slot_at(static_cast<uint32_t>(r), static_cast<uint32_t>(c));
        if (seen && mem_u32(rdram, slot + mem::map_section_slot::second) != 0)
            mem_u32(rdram, cursor_word) = abi::call(DrawSectionOverlay, rdram, ctx, mem_u32(rdram, cursor_word), slot);
    }
}

// Answers 1 when none of the five fan segments crosses one of the four sides of the section's
// rectangle, and 0 at the first crossing found. The points are laid out in frame memory because
// Vec2Rotate and SegmentCrossesSide take addresses.
GAME_FUNC(IsSectionOutOfView) {
    const int32_t r = static_cast<int16_t>(abi::a0(ctx)), c = static_cast<int16_t>(abi::a1(ctx));
    const float w = ld(rdram, mem::section_grid_extent_x), h = ld(rdram, mem::section_grid_extent_z), m = ld(rdram, mem::drawing_rect_margin);
    // Index 1 is the centre, starting at 0, and the margin widens the rectangle on both sides:
    // with w = 100 and m = 10, r = 0 gives -110 to 10 and r = 2 gives 90 to 210.
    const float x0 = static_cast<float>(r - 1) * w - m, x1 = static_cast<float>(r) * w + m;
    const float z0 = static_cast<float>(c - 1) * h - m, z1 = static_cast<float>(c) * h + m;

    // The half angle travels through f20: the hook may change it there, so it must be read back
    // afterwards.
    recomp::set_fpr_float(ctx, 20, ld(rdram, mem::drawing_half_angle));
    hooks::world::morva_view_cone_b(rdram, ctx);
    const float a = recomp::fpr_float(ctx, 20);

    StackFrame frame(ctx, 80);
    const uint32_t e = frame.base(), d = e + 8, b = e + 16, cc = e + 24, v = e + 32, corners = e + 40;
    const float ex = ld(rdram, mem::camera_rig + mem::camera::eye), ez = ld(rdram, mem::camera_rig + mem::camera::eye + 8);
    const float length = ld(rdram, mem::drawing_view_length);
    const float fx = ld(rdram, mem::camera_rig + mem::camera::ground_forward) * length;
    const float fz = ld(rdram, mem::camera_rig + mem::camera::ground_forward + 4) * length;
    put2(rdram, e, ex, ez);
    put2(rdram, d, ex + fx, ez + fz);
    for (const auto& [point, angle] : {std::pair{b, -a}, std::pair{cc, a}}) {
        // The vector is filled afresh for both edges, because Vec2Rotate turns it in place and the
        // second edge must start from the forward direction again.
        put2(rdram, v, fx, fz);
        abi::call(Vec2Rotate, rdram, ctx, v, float_word(angle));
        put2(rdram, point, ex + ld(rdram, v), ez + ld(rdram, v + 4));
    }
    put2(rdram, corners, x0, z0);
    put2(rdram, corners + 8, x1, z0);
    put2(rdram, corners + 16, x0, z1);
    put2(rdram, corners + 24, x1, z1);
    struct Side {
        uint32_t from, to, swapped;
    };
    // The sides run from their lower to their higher coordinate, which SegmentCrossesSide relies
    // on; the last two lie along z and are tested with the axes swapped.
    const Side sides[4] = {{corners, corners + 8, 0}, {corners + 16, corners + 24, 0},
                           {corners, corners + 16, 1}, {corners + 8, corners + 24, 1}};
    const std::pair<uint32_t, uint32_t> fan[5] = {{e, d}, {e, b}, {d, b}, {e, cc}, {d, cc}};
    for (const auto& [p, q] : fan)
        for (const Side& s : sides)
            if (call_game(rdram, ctx, SegmentCrossesSide, {p, q, s.from, s.to, s.swapped}) != 0) {
                abi::ret(ctx, 0);
                return;
            }
    abi::ret(ctx, 1);
}

// Finds where the line from p to q meets the side's line by dividing it in the ratio of the two
// distances. With p (0, 0), q (10, 20) and a side at z = 5 from x = 0 to 4, dp is -5 and dq is 15,
// so along is 10 * 5 / 20 = 2.5 and the answer is 1.
GAME_FUNC(SegmentCrossesSide) {
    const uint32_t p = abi::a0(ctx), q = abi::a1(ctx), from = abi::a2(ctx), to = abi::a3(ctx);
    const bool swapped = (arg_word(rdram, ctx, 4) & 0xFFFFu) != 0;
    const float side = vz(rdram, to, swapped);
    const float dp = vz(rdram, p, swapped) - side, dq = vz(rdram, q, swapped) - side;
    // Zero counts with the positive side, so a segment with one end on the line crosses it only
    // when its other end is below. Past this test one distance is below zero, so ap + aq cannot be
    // zero.
    if ((dp < 0.0f) == (dq < 0.0f)) {
        abi::ret(ctx, 0);
        return;
    }
    const float pa = vx(rdram, p, swapped), qa = vx(rdram, q, swapped);
    const float ap = dp < 0.0f ? -dp : dp, aq = dq < 0.0f ? -dq : dq;
    const float along = pa - (pa - qa) * ap / (ap + aq);
    abi::ret(ctx, along >= vx(rdram, from, swapped) && along <= vx(rdram, to, swapped) ? 1 : 0);
}

}  // namespace game
