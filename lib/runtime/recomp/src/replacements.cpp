/*
 * Gives game functions a fixed result in v0, such as 8 MiB (0x800000) of memory, or does nothing.
 */
#include "recomp/replacements.h"

namespace game {

GAME_FUNC(osGetMemSize_recomp) { ctx->gpr[reg::v0] = 0x800000; }
GAME_FUNC(recomp_empty_body) {}
GAME_FUNC(recomp_return_zero) { ctx->gpr[reg::v0] = 0; }
GAME_FUNC(recomp_return_eleven) { ctx->gpr[reg::v0] = 11; }

}  // namespace game
