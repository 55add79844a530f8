#pragma once
// Splitting a projection matrix that the game loaded as view times perspective back into
// the two, so the frame renderer can treat the camera and the lens apart.
#include "framebuffers/matrix_math.h"

namespace Prism {

// M = V * P with V a view and P a perspective with rows (sx, 0, 0, 0), (0, sy, 0, 0),
// (0, 0, a, -1), (0, 0, b, 0). When any result element is NaN the split is abandoned: the view
// is the identity and the projection a copy of M. Infinities stand as computed.
void decomposeViewProjection(const Float4x4& M, Float4x4& view, Float4x4& projection);

}  // namespace Prism
