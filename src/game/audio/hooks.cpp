#include "audio/hooks.h"

namespace game::hooks::audio {

// Every sound may play.
void own_sound(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, 0); }

}  // namespace game::hooks::audio

#define MORVA_HOOK_AREA audio
#define MORVA_HOOK_LIST "audio/hooks.inc"
#include "hooks/define.inc"
