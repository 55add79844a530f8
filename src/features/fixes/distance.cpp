// Draw distance: the far plane follows the loaded map out to draw_distance times the game's,
// characters are drawn and moved farther and fade at the edge, props keep their last level of
// detail out to a scaled distance.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fixes/fixes.h"
#include "fixes/local.h"
#include "platform/env.h"
#include "memory/records/collision.h"
#include "memory/memory.h"
#include "memory/records/map_objects.h"
#include "memory/records/world.h"

namespace morva {
namespace {

using namespace fixes;

// Props whose first model is one of these take the first branch of morva_prop_lod_distance.
constexpr uint16_t listed_models[] = {0x7B1, 0x7F0, 0x818, 0x8AA, 0x8C6, 0x905, 0x907, 0x909,
                                      0x923, 0x9CC, 0x9F2, 0xA26, 0xB83, 0xB88, 0xBA8, 0xBAA,
                                      0xBAC, 0xBBF, 0xBD9, 0xC54, 0xC93, 0xC95, 0xC97, 0x3806};

// A smoothed value of 0 means no far plane has been worked out yet, and an edge of 1e9 means no
// known limit. The counters only feed the logs.
struct DistanceState {
    float smoothed = 0.0f;
    float far = 180.0f;
    float edge = 1e9f;
    int ring = 1;
    int far_calls = 0;
    int tried = 0, near_before = 0, near_now = 0;
    int listed_in_view = 0, listed_near = 0, listed_near_before = 0;
    int actors_drawn = 0, actor_calls = 0;
    float farthest = 0.0f;
    // The next free byte for the lists of morva_prop_list, which moves it forward;
    // reset_frame_area takes it back to the start.
    uint32_t area = game::mem::frame_area;
};
DistanceState g_dist;

bool far_log() {
    static const bool on = platform::env_switch("MORVA_FAR_LOG").has_value();
    return on;
}
bool actor_log() {
    static const bool on = platform::env_switch("MORVA_ACTOR_LOG").has_value();
    return on;
}

// How far along the view the loaded map reaches: nine rays across the view, each to the first
// edge of the loaded area it meets, measured along the view.
float loaded_edge(uint8_t* rdram, const FixesSettings& s, int r) {
    const float sx = game::ld(rdram, game::mem::section_grid_extent_x), sz = game::ld(rdram, game::mem::section_grid_extent_z);
    const float ex = game::ld(rdram, game::mem::camera_rig), ez = game::ld(rdram, game::mem::camera_rig + 8);
    const float dx = game::ld(rdram, game::mem::sky_aim) - ex, dz = game::ld(rdram, game::mem::sky_aim + 8) - ez;
    const float len = std::sqrt(dx * dx + dz * dz);
    // The comparisons are negated so that a NaN leaves here too. With no usable grid or view
    // direction, the edge doesn't limit the far plane.
    if (!(sx > 0.0f) || !(sz > 0.0f) || !(len >= 0.0001f)) return 1e9f;
    const float ux = dx / len, uz = dz / len;
    const float h = std::atan(half_view_tangent(s));
    // World coordinates are centred on the current cell: its corner is the origin.
    const float px = ex, pz = ez;
    // The loaded area is the current cell and r more on each side: with r 1 and cells of 100 it
    // runs from -100 to 200.
    const float lo_x = -r * sx, hi_x = (1 + r) * sx, lo_z = -r * sz, hi_z = (1 + r) * sz;
    float edge = 1e9f;
    for (int i = -4; i <= 4; i++) {
        const float a = static_cast<float>(i) * h / 4.0f, c = std::cos(a), sn = std::sin(a);
        const float rx = ux * c - uz * sn, rz = ux * sn + uz * c;
        float t = 1e9f;
        // A ray nearly parallel to an edge never meets it in practice, and skipping it avoids
        // dividing by almost zero.
        if (std::fabs(rx) > 0.00001f) t = std::min(t, ((rx > 0 ? hi_x : lo_x) - px) / rx);
        if (std::fabs(rz) > 0.00001f) t = std::min(t, ((rz > 0 ? hi_z : lo_z) - pz) / rz);
        // An eye already beyond the edge would give a negative length.
        t = std::max(t, 0.0f);
        // The far plane is measured in depth, not along the ray: a ray 60 degrees off the view
        // that is 200 long reaches a depth of 100.
        edge = std::min(edge, c * t);
    }
    return edge;
}

bool is_listed(uint32_t id) {
    for (uint16_t m : listed_models)
        if (m == id) return true;
    return false;
}

}  // namespace

namespace fixes {
// This also puts back the ring and the frame area cursor, not just the smoothing.
void reset_distance() { g_dist = {}; }
// Lists made before this call will be overwritten, so nothing may still be reading them.
void reset_frame_area() { g_dist.area = game::mem::frame_area; }
// Tangent of half the horizontal view angle. Mode 0 equals mode 1 with a ratio of 4:3, as 4 / 3 *
// 0.41421357 is 0.5522848.
float half_view_tangent(const FixesSettings& s) {
    if (s.aspect_mode == 0) return 0.5522848f;
    if (s.aspect_mode == 1) return static_cast<float>(s.aspect_ratio) * 0.41421357f;
    return 0.9941126f;
}
}  // namespace fixes

// Between a dd of 1 and 2 the result moves from x * dd toward 80 * dd, which lifts short distances
// the most. For x 20, a dd of 1 gives 20, 1.5 gives 0.5 * (120 - 30) + 30 = 75, and 2 gives 160.
// The max keeps an x above 80 from being pulled down.
float draw_distance_scale(float x, float dd) {
    const float c = std::clamp(dd - 1.0f, 0.0f, 1.0f);
    return std::max(x * dd, c * (80.0f * dd - x * dd) + x * dd);
}

float current_far_distance() { return g_dist.far; }
float far_edge_estimate() { return g_dist.edge; }
int far_ring() { return g_dist.ring; }
void set_far_ring(int r) { g_dist.ring = r; }
uint32_t frame_area_cursor() { return g_dist.area; }

// The far distance comes in and goes out as the bits of a float. The result is stored too, for
// current_far_distance.
uint32_t morva_far_props(uint8_t* rdram, recomp_context* ctx, uint32_t far_bits) {
    const FixesSettings s = fixes_settings();
    const float dd = s.draw_distance;
    const float edge = loaded_edge(rdram, s, g_dist.ring);
    g_dist.edge = edge;
    const float v = game::word_float(far_bits), F = v * dd;
    // The target follows the loaded edge but stays between the game's distance and the scaled one.
    // With v 200 and F 400, an edge of 500 gives 400, 300 gives 300 and 150 gives 200.
    const float target = edge > F ? F : std::max(v, edge);
    // Each call covers 12% of the way left, so the plane glides when the map's edge jumps: from
    // 200 toward 300 the next value is 212. The first call takes the target at once.
    g_dist.smoothed = g_dist.smoothed > 0.0f ? g_dist.smoothed + (target - g_dist.smoothed) * 0.12f : target;
    // min and max order the bounds, since a draw distance below 1 makes F the smaller one.
    const float result = std::clamp(g_dist.smoothed, std::min(v, F), std::max(v, F));
    g_dist.far = result;

    const float deg = std::atan(half_view_tangent(s)) * 57.29578f;
    // Wider views need wider cones: a half angle of 44.8 degrees gives about 53.4 and 58.4, while
    // narrow ones stop at 37.5 and 42.5.
    const float a1 = std::max(deg + 8.6f, 37.5f), a2 = std::max(deg + 13.6f, 42.5f);
    game::st(rdram, game::mem::drawing_view_length, result * 1.1111112f);
    // This one is stored in degrees, the two cone values below in radians.
    game::st(rdram, game::mem::drawing_half_angle, a2);
    game::st(rdram, game::mem::drawing_cone_inner, a1 * 0.017453292f);
    game::st(rdram, game::mem::drawing_cone_inner + 4, a2 * 0.017453292f);

    if (far_log() && ++g_dist.far_calls >= 60) {
        g_dist.far_calls = 0;
        const uint32_t free = call_saved(rdram, ctx, game::fn::HeapGetFree, {});
        std::printf("far %.0f edge %.0f free heap %u KB, props a frame: tried %d, near enough %d originally, %d now\n",
                    result, std::min(edge, 9999.0f), free / 1024, g_dist.tried / 60, g_dist.near_before / 60,
                    g_dist.near_now / 60);
        g_dist.tried = g_dist.near_before = g_dist.near_now = 0;
        std::fflush(stdout);
    }
    return game::float_word(result);
}

void morva_actor_distance(uint8_t* rdram, uint32_t) {
    const float dd = fixes_settings().draw_distance;
    // Only the game's own pair of 20 and 30 is replaced, so a repeated call can't scale twice. At
    // a dd of 1.5 they become 75 and 85; a later change of the setting waits until the game's
    // values are back.
    if (game::ld(rdram, game::mem::entry_effect_a) == 20.0f && game::ld(rdram, game::mem::entry_effect_b) == 30.0f) {
        const float L = draw_distance_scale(20.0f, dd);
        if (L != 20.0f) {
            game::st(rdram, game::mem::entry_effect_a, L);
            game::st(rdram, game::mem::entry_effect_b, std::max(L + 10.0f, 30.0f));
            std::fprintf(stderr, "Characters: drawn within %.0f units, moving within %.0f (draw_distance %.1f)\n", L,
                         std::max(L + 10.0f, 30.0f), dd);
        }
    }
    if (!actor_log()) return;
    if (++g_dist.actor_calls < 120) return;
    std::fprintf(stderr,
                 "actors: %.1f drawn a frame, farthest %.0f units (limit %.0f); items in view a frame: %.1f, near "
                 "enough %.1f (was %.1f)\n",
                 g_dist.actors_drawn / 120.0, g_dist.farthest, game::ld(rdram, game::mem::entry_effect_a), g_dist.listed_in_view / 120.0,
                 g_dist.listed_near / 120.0, g_dist.listed_near_before / 120.0);
    g_dist.actors_drawn = g_dist.listed_in_view = g_dist.listed_near = g_dist.listed_near_before = 0;
    g_dist.farthest = 0;
    g_dist.actor_calls = 0;
}

uint32_t morva_actor_fade(uint8_t* rdram, uint32_t table, uint32_t actor, float distance, uint32_t alpha) {
    g_dist.actors_drawn++;
    g_dist.farthest = std::max(g_dist.farthest, distance);
    if (!game::mem::valid_game_pointer(table) || !game::mem::valid_game_pointer(actor)) return alpha & 0xFFu;
    const float L = game::ld(rdram, table + game::mem::actor_table::draw_distance), d = std::max(0.1f * L, 2.0f);
    uint32_t a = alpha & 0xFFu;
    // Clamped before the cast, as a distance past the limit would give a negative number.
    if (distance > L - d) a = static_cast<uint32_t>(std::clamp((L - distance) / d * 255.0f, 0.0f, 255.0f));
    return std::min<uint32_t>(a, recomp::mem_u8(rdram, actor + game::mem::actor::alpha));
}

// s3 the prop, f0 its distance.
void morva_prop_lod_distance(uint8_t* rdram, recomp_context* ctx) {
    // The prop's own limits are left alone; only the distance in f0 changes, so a smaller value
    // keeps a level for longer.
    const uint32_t prop = recomp::gpr32(ctx, reg::s3);
    if (!game::mem::valid_game_pointer(prop)) return;
    const float dd = fixes_settings().draw_distance;
    const float D = recomp::fpr_float(ctx, 0), C = game::ld(rdram, prop + game::mem::map_object::radius);
    const uint32_t n = recomp::mem_u16(rdram, prop + game::mem::map_object_model::count);
    const bool fixed = (recomp::mem_u8(rdram, prop + game::mem::map_object_model::prop_flags_low) & 2u) != 0;
    // Far limit of level i, valid only for i below n.
    const auto level_far = [&](uint32_t i) { return game::ld(rdram, prop + game::mem::map_object_model::far + game::mem::map_object_model::entry_size * i); };
    g_dist.tried++;
    if (D < C) g_dist.near_before++;
    float out = D;
    if (!fixed && n >= 1 && n <= 3 && is_listed(game::mem_u32(rdram, prop + game::mem::map_object_model::model_id))) {
        const float last = level_far(n - 1), prev = n >= 2 ? level_far(n - 2) : 0.0f, top = std::min(C, last);
        // top is the nearer of the prop's radius and its last level's limit, and St is how far
        // that now reaches.
        const float St = draw_distance_scale(top, dd);
        g_dist.listed_in_view++;
        if (D / dd < top) g_dist.listed_near_before++;
        float limit = top;
        // Where the last level ends within the radius, the hold starts one unit early. Otherwise a
        // distance in that last unit would pass unchanged, then drop back to the held value.
        if (last <= C && top + 1.0f < St) limit = top - 1.0f;
        // Up to 0.85 of St the distance is held in the middle of the last level; the rest is
        // squeezed into that level's last unit. With last 20 and St 75, a D of 30 gives 10 when
        // prev is 0, and 69.375 gives 19.5.
        if (D >= limit && D < St) {
            if (last <= C && D > 0.85f * St)
                out = (D - 0.85f * St) / (0.15f * St) + last - 1.0f;
            else
                out = (prev + top) / 2.0f;
        }
        if (out < top) g_dist.listed_near++;
    } else if (n < 2 || game::mem_u32(rdram, prop + game::mem::map_object_model::model_id + game::mem::map_object_model::entry_size) != 0x374A) {
        // Dividing by dd makes each limit reach dd times as far. This branch also takes props with
        // fewer than two levels, whose second entry must not be read.
        const float d = D / dd;
        out = d;
        if (n >= 1 && n <= 3) {
            const float last = level_far(n - 1), prev = n >= 2 ? level_far(n - 2) : 0.0f;
            if (last <= C) {
                // The last unit before the limit is spread over a band of up to a fifth of it,
                // clear of the previous level. With last 50, prev 0 and dd 2 the band is 10, so D
                // 90 gives d 45 and out 49.5.
                const float band = std::min(last - prev - 3.0f, 0.2f * last);
                if (band > 1.0f && last - band < d && d < last) out = (d - (last - band)) / band + last - 1.0f;
            }
        }
    } else {
        // Here only the second level is stretched: s - 1 up to dd * s maps onto the one unit
        // before s. With s 50 and dd 2, a D of 74.5 gives 49.5; nearer distances stay as they are.
        const float s = game::ld(rdram, prop + game::mem::map_object_model::far + game::mem::map_object_model::entry_size), b = s - 1.0f;
        if (b <= D && D < dd * s) out = (D - b) / std::max(1.0f, dd * s - b) + b;
    }
    if (out < C) g_dist.near_now++;
    recomp::set_fpr_float(ctx, 0, out);
}

// v0 the game's visible-object list (a section_cell) of the section being drawn, a1 its section record.
void morva_prop_list(uint8_t* rdram, recomp_context* ctx) {
    if (!(fixes_settings().draw_distance > 1.0f)) return;
    if (recomp::mem_u16(rdram, game::mem::section_grid_map_id) != 0 || game::ld(rdram, game::mem::section_grid_extent_x) != 100.0f) return;
    const uint32_t list = recomp::gpr32(ctx, reg::v0), record = recomp::gpr32(ctx, reg::a1);
    if (!game::mem::valid_game_pointer(list) || !game::mem::valid_game_pointer(record)) return;
    const uint32_t objects = game::mem_u32(rdram, record + game::mem::section_record::objects),
                   count = recomp::mem_u16(rdram, record + game::mem::section_record::object_count);
    // The last object's address is checked as well as the first; the count is tested before it, as
    // count - 1 would wrap at 0.
    if (!game::mem::valid_game_pointer(objects) || count == 0 || !game::mem::valid_game_pointer(objects + game::mem::map_object::size * (count - 1))) return;
    // Objects of kind 0 are counted first, because the size must be known before anything is
    // written.
    uint32_t plain = 0;
    for (uint32_t i = 0; i < count; i++)
        if (recomp::mem_u16(rdram, objects + game::mem::map_object::size * i + game::mem::map_object::kind) == 0) plain++;
    const uint32_t at = g_dist.area;
    // Added in 64 bits so the sum can't wrap. Without room, v0 keeps the game's own list.
    if (static_cast<uint64_t>(at) + game::mem::collision_cell::size + 2ull * plain > frame_area_end) return;
    // The header is copied so its other fields stay the game's; only the object pointer and count
    // are replaced, and the original list isn't changed.
    for (uint32_t i = 0; i < game::mem::collision_cell::size; i += 4) game::mem_u32(rdram, at + i) = game::mem_u32(rdram, list + i);
    uint32_t k = 0;
    for (uint32_t i = 0; i < count; i++)
        if (recomp::mem_u16(rdram, objects + game::mem::map_object::size * i + game::mem::map_object::kind) == 0) recomp::mem_u16(rdram, at + game::mem::collision_cell::size + 2 * k++) = static_cast<uint16_t>(i);
    game::mem_u32(rdram, at + game::mem::collision_cell::objects) = at + game::mem::collision_cell::size;
    recomp::mem_u16(rdram, at + game::mem::collision_cell::object_count) = static_cast<uint16_t>(plain);
    // Advances in steps of 8 bytes: five objects take 40. The 30 covers the header and the
    // rounding, so it must change along with the header's size.
    g_dist.area = at + ((plain * 2 + 30) & ~7u);
    recomp::set_gpr32(ctx, reg::v0, at);
}

uint32_t morva_translucent_list_full(uint8_t* rdram, recomp_context*) {
    return recomp::mem_u16(rdram, game::mem::drawing_deferred_count) >= 32 ? 1 : 0;
}

// Raises a smaller size to 15 MB and leaves a larger one alone.
uint32_t morva_ram_size(uint32_t size) { return size <= 0xF00000u ? 0xF00000u : size; }

}  // namespace morva
