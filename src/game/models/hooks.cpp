#include "models/hooks.h"

namespace game::hooks::models {

// Every model is drawn.
bool own_emitter_start(uint8_t*, recomp_context*, uint32_t, uint32_t&) { return true; }

}  // namespace game::hooks::models

#define MORVA_HOOK_AREA models
#define MORVA_HOOK_LIST "models/hooks.inc"
#include "hooks/define.inc"
