/*
 * Places the camera's eye by turning a facing vector by the scaled yaw, going out along it by the
 * camera's distance from the look-at point, and adding a height from the sine of a second scaled
 * angle.
 */
#include "objects/hooks.h"
#include "memory/memory.h"

#include "libs/math/math.h"
#include "objects/objects.h"
#include "recomp/memory.h"

namespace game::hooks::objects {

void own_camera_position(uint8_t* rdram, recomp_context* ctx) {
    using namespace game::objects;
    const uint32_t camera = static_cast<uint32_t>(ctx->gpr[reg::a0]), out = static_cast<uint32_t>(ctx->gpr[reg::a1]),
                   facing = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    const auto f = [rdram](uint32_t a) { return recomp::load_f32(rdram, a); };
    const float factor = f(mem::eye_goal_angle_factor), distance = f(camera + mem::camera::distance);
    const float yaw = f(camera + mem::camera::yaw) * factor;
    const float c = call_float_fn(rdram, ctx, cosf, yaw), s = call_float_fn(rdram, ctx, sinf, yaw);
    const float fx = f(facing), fz = f(facing + 8);
    // Turns the facing about the y axis; its y component is not read. With c = 0 and s = 1, a
    // facing of (0, 0, 1) becomes (1, 0, 0).
    const float gx = c * fx + s * fz, gz = c * fz - s * fx;
    const float rise =
        call_float_fn(rdram, ctx, sinf, factor * (f(mem::eye_goal_angle_offset) - f(camera + mem::camera::height_angle)));
    // The ground offset is not shortened as the eye rises: with a unit facing, distance 10 and
    // rise 0.5 give 10 out and 5 up.
    recomp::store_f32(rdram, out, gx * distance + f(camera + mem::camera::look_at));
    recomp::store_f32(rdram, out + 4, rise * distance + f(camera + mem::camera::look_at + 4));
    recomp::store_f32(rdram, out + 8, gz * distance + f(camera + mem::camera::look_at + 8));
}

}  // namespace game::hooks::objects

#define MORVA_HOOK_AREA objects
#define MORVA_HOOK_LIST "objects/hooks.inc"
#include "hooks/define.inc"
