// The right-stick camera: the player turns the field camera about the party and tilts it; the
// turned direction is kept while the party walks, until the camera-reset press. Also two guards
// against the game's camera faults: a camera inside a wall and a camera on its aim point.
#include <atomic>
#include <cmath>
#include <cstdio>

#include "fixes/fixes.h"
#include "fixes/local.h"
#include "platform/env.h"
#include "memory/memory.h"
#include "memory/records/camera.h"
#include "memory/records/world.h"

namespace morva {
namespace {

using namespace fixes;

struct CameraState {
    std::atomic<uint8_t> turned{0};
    float base = NAN;  // the base height angle at the first tilt; NaN: not remembered
    bool reset_was_held = false;
};
CameraState g_camera;

bool camera_log() {
    static const bool on = platform::env_switch("MORVA_CAMERA_LOG").has_value();
    return on;
}

// Turns the point at `p` (x at +0, z at +8) about the aim by `radians`.
void turn_about(uint8_t* rdram, uint32_t p, float ax, float az, float c, float s) {
    const float dx = game::ld(rdram, p) - ax, dz = game::ld(rdram, p + 8) - az;
    game::st(rdram, p, ax + dx * c - dz * s);
    game::st(rdram, p + 8, az + dx * s + dz * c);
}

float squared_gap(uint8_t* rdram, uint32_t p, uint32_t q) {
    const float dx = game::ld(rdram, p) - game::ld(rdram, q), dy = game::ld(rdram, p + 4) - game::ld(rdram, q + 4),
                dz = game::ld(rdram, p + 8) - game::ld(rdram, q + 8);
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

namespace fixes {
void reset_camera() {
    g_camera.turned.store(0);
    g_camera.base = NAN;
    g_camera.reset_was_held = false;
}
}  // namespace fixes

bool camera_turned() { return g_camera.turned.load() != 0; }

// a0 the control record (its word +4 the camera record), a1 the player record (halfword +30,
// bit 0 while the player may turn the camera).
void morva_camera_limits(uint8_t* rdram, recomp_context* ctx) {
    const FixesSettings s = fixes_settings();
    const auto& svc = fixes_services();
    const uint32_t control = recomp::gpr32(ctx, reg::a0), player = recomp::gpr32(ctx, reg::a1);
    if (!s.right_stick_camera || !game::mem::valid_game_pointer(control) || !game::mem::valid_game_pointer(player)) return;
    if ((recomp::mem_u16(rdram, player + game::mem::actor::flags) & 1u) == 0) return;
    // A camera word that is not a game pointer would have the turn written anywhere.
    const uint32_t camera = game::mem_u32(rdram, control + game::mem::actor_table::rig);
    if (!game::mem::valid_game_pointer(camera)) return;

    const bool reset_held = svc.input.camera_reset_held && svc.input.camera_reset_held();
    if (reset_held && !g_camera.reset_was_held) {
        g_camera.turned.exchange(0);
        if (!std::isnan(g_camera.base)) {
            game::st(rdram, camera + game::mem::camera::height_angle, g_camera.base);
            game::st(rdram, camera + game::mem::camera::default_height_angle, g_camera.base);
            g_camera.base = NAN;
        }
    }
    g_camera.reset_was_held = reset_held;

    float sx = 0, sy = 0, mx = 0, my = 0;
    if (svc.input.right_stick) svc.input.right_stick(&sx, &sy);
    if (svc.input.mouse_look_delta) svc.input.mouse_look_delta(&mx, &my);
    if (s.camera_invert_x) {
        sx = -sx;
        mx = -mx;
    }
    if (s.camera_invert_y) sy = -sy;
    const uint8_t mode = recomp::mem_u8(rdram, game::mem::game_mode);
    const float k = (mode == 2 || mode == 3 ? s.battle_camera_sensitivity : s.camera_sensitivity) * 150.0f;
    const float yaw = sx * k / 60.0f + mx, pitch = sy * k / 60.0f + my;

    if (yaw != 0.0f) {
        const float a = yaw * 0.017453292f, c = std::cos(a), sn = std::sin(a);
        const float ax = game::ld(rdram, camera + game::mem::camera::look_at), az = game::ld(rdram, camera + game::mem::camera::look_at + 8);
        turn_about(rdram, camera + game::mem::camera::eye, ax, az, c, sn);
        turn_about(rdram, camera + game::mem::camera::eye_goal, ax, az, c, sn);
        g_camera.turned.exchange(1);
    }
    if (pitch != 0.0f) {
        if (std::isnan(g_camera.base)) g_camera.base = game::ld(rdram, camera + game::mem::camera::default_height_angle);
        const float h = g_camera.base, low = h - 30.0f, high = h + 30.0f;
        const float wanted = game::ld(rdram, camera + game::mem::camera::height_angle) - pitch;
        const float now = wanted > high ? high : (low > wanted ? low : wanted);
        game::st(rdram, camera + game::mem::camera::height_angle, now);
        game::st(rdram, camera + game::mem::camera::default_height_angle, now);
        if (camera_log())
            std::fprintf(stderr, "camera: height angle %.1f (limits %.1f..%.1f), distance %.1f\n", now, low, high,
                         game::ld(rdram, camera + game::mem::camera::distance));
    }
}

// a0 the camera record, a1 the point to write, a2 the game's direction vector (x +0, z +8).
void morva_camera_position(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t camera = recomp::gpr32(ctx, reg::a0), out = recomp::gpr32(ctx, reg::a1), vector = recomp::gpr32(ctx, reg::a2);
    // The point is the caller's stack slot: any console memory will do, as for the game's own.
    if (!words_at(camera, game::mem::camera::distance + 4) || !words_at(out, 12)) return;
    const float d = game::ld(rdram, camera + game::mem::camera::distance), factor = game::ld(rdram, game::mem::eye_goal_angle_factor);
    float gx, gz;
    if (camera_turned() && fixes_settings().right_stick_camera) {
        gx = -game::ld(rdram, camera + game::mem::camera::ground_forward);
        gz = -game::ld(rdram, camera + game::mem::camera::ground_forward + 4);
    } else {
        if (!words_at(vector, 12)) return;
        const float a = game::ld(rdram, camera + game::mem::camera::yaw) * factor, c = std::cos(a), sn = std::sin(a);
        const float vx = game::ld(rdram, vector), vz = game::ld(rdram, vector + 8);
        gx = c * vx + sn * vz;
        gz = c * vz - sn * vx;
    }
    const float rise = std::sin(factor * (game::ld(rdram, game::mem::eye_goal_angle_offset) - game::ld(rdram, camera + game::mem::camera::height_angle)));
    game::st(rdram, out, gx * d + game::ld(rdram, camera + game::mem::camera::look_at));
    game::st(rdram, out + 4, rise * d + game::ld(rdram, camera + game::mem::camera::look_at + 4));
    game::st(rdram, out + 8, gz * d + game::ld(rdram, camera + game::mem::camera::look_at + 8));
}

// s0 of the camera step holds the camera record.
void morva_camera_wall(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t camera = recomp::gpr32(ctx, reg::s0);
    if (!game::mem::valid_game_pointer(camera) || recomp::mem_u16(rdram, camera + game::mem::camera::orbit) != 0) return;
    const uint32_t owner = game::mem_u32(rdram, camera + game::mem::camera::grid);
    if (!game::mem::valid_game_pointer(owner)) return;
    const uint32_t hit = call_saved(rdram, ctx, game::fn::RayCastCollision,
                                    {owner, camera + game::mem::camera::look_at, camera + game::mem::camera::eye, game::float_word(0.25f), game::mem::wall_hit_point,
                                     game::mem::wall_hit_normal, 1});
    if ((hit & 0xFFu) == 0) return;
    float p[3];
    for (uint32_t i = 0; i < 3; i++) p[i] = game::ld(rdram, game::mem::wall_hit_point + 4 * i) + 0.3f * game::ld(rdram, game::mem::wall_hit_normal + 4 * i);
    float gap = 0;
    for (uint32_t i = 0; i < 3; i++) {
        const float d = p[i] - game::ld(rdram, camera + game::mem::camera::look_at + 4 * i);
        gap += d * d;
    }
    if (!(gap >= 0.25f)) return;
    for (uint32_t i = 0; i < 3; i++) game::st(rdram, camera + game::mem::camera::eye + 4 * i, p[i]);
}

// a1 the camera record.
void morva_camera_lift(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t camera = recomp::gpr32(ctx, reg::a1);
    if (!game::mem::valid_game_pointer(camera)) return;
    if (!(squared_gap(rdram, camera + game::mem::camera::eye, camera + game::mem::camera::look_at) < 0.0036f)) return;
    std::fputs("Camera: on its aim, lifted (the game would crash)\n", stderr);
    game::st(rdram, camera + game::mem::camera::eye + 4, game::ld(rdram, camera + game::mem::camera::look_at + 4) + 0.5f);
}

}  // namespace morva
