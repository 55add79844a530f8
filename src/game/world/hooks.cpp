#include "world/hooks.h"
#include "memory/memory.h"
#include "memory/records/camera.h"
#include "memory/records/world.h"

#include <algorithm>
#include <cstdio>

#include "recomp/memory.h"

namespace game::hooks::world {

// An eye on its aim leaves the view without a direction: lift it off before the view is set.
void own_camera_lift(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t rig = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const auto f = [rdram](uint32_t a) { return recomp::load_f32(rdram, a); };
    const uint32_t eye = rig + mem::camera::eye, aim = rig + mem::camera::look_at;
    const float dx = f(eye) - f(aim), dy = f(eye + 4) - f(aim + 4), dz = f(eye + 8) - f(aim + 8);
    if (dx * dx + dy * dy + dz * dz >= 0.0036f) return;
    recomp::store_f32(rdram, eye + 4, f(aim + 4) + 0.5f);
    std::fputs("Camera: the eye sat on its aim and was lifted off it\n", stdout);
    std::fflush(stdout);
}

// The list's entries end where the leader's trail begins: a 33rd would overwrite it.
uint32_t own_translucent_list_full(uint8_t* rdram, recomp_context*) {
    return recomp::mem_u16(rdram, mem::drawing_deferred_count) >= translucent_most ? 1 : 0;
}

// Within the last tenth of the draw distance (at least 2 units) the actor fades out toward the
// edge; elsewhere the default. Never above the actor's own alpha.
uint32_t own_actor_fade(uint8_t* rdram, uint32_t table, uint32_t actor, float distance, uint32_t alpha) {
    const float far = recomp::load_f32(rdram, table + mem::actor_table::draw_distance);
    const float band = std::max(0.1f * far, 2.0f);
    uint32_t a = alpha & 0xFFu;
    if (distance > far - band) a = static_cast<uint32_t>(std::clamp((far - distance) / band * 255.0f, 0.0f, 255.0f));
    return std::min<uint32_t>(a, recomp::mem_u8(rdram, actor + mem::actor::alpha));
}

}  // namespace game::hooks::world

#define MORVA_HOOK_AREA world
#define MORVA_HOOK_LIST "world/hooks.inc"
#include "hooks/define.inc"
