// sinf, cosf and sqrtf: double-precision polynomials on constants that lie in game data.
#include "memory/prelude.h"
#include "memory/libs.h"
#include "libs/math/math.h"

namespace game {

GAME_FUNC(sinf) {
    recomp::set_fpr_float(ctx, 0, sin_with(rdram, load_sin_constants(rdram), recomp::fpr_float(ctx, 12)));
}

GAME_FUNC(cosf) {
    recomp::set_fpr_float(ctx, 0, cos_with(rdram, load_cos_constants(rdram), recomp::fpr_float(ctx, 12)));
}

GAME_FUNC(sqrtf) { recomp::set_fpr_float(ctx, 0, __builtin_sqrtf(recomp::fpr_float(ctx, 12))); }

}  // namespace game
