/*
 * Recovers a rigid camera and a perspective from their product by reading each factor's entries
 * out of M's columns; the view's z column comes first because the depth terms divide by it.
 */
#include "framebuffers/view_projection.h"

#include <cmath>

namespace Prism {

void decomposeViewProjection(const Float4x4& M, Float4x4& view, Float4x4& projection) {
    Float4x4 V = identityMatrix();
    Float4x4 P = identityMatrix();
    P.m(11) = -1.0f;
    P.m(15) = 0.0f;

    // The perspective's -1 in m11 copies the view's z column, negated, into M's w column.
    V.m(2) = -M.m(3);
    V.m(6) = -M.m(7);
    V.m(10) = -M.m(11);
    V.m(14) = -M.m(15);

    // The view's first row has no translation, so this ratio is P's a; 0/0 here yields NaN and
    // triggers the fallback.
    P.m(10) = M.m(2) / V.m(2);
    P.m(14) = M.m(14) - P.m(10) * V.m(14);

    // A rotation's columns have unit length, so the length left in M's column is the scale.
    P.m(0) = std::sqrt((M.m(0) * M.m(0) + M.m(4) * M.m(4)) + M.m(8) * M.m(8));
    P.m(5) = std::sqrt((M.m(1) * M.m(1) + M.m(5) * M.m(5)) + M.m(9) * M.m(9));

    for (int row = 0; row < 4; row++) {
        V.m(row * 4) = M.m(row * 4) / P.m(0);
        V.m(row * 4 + 1) = M.m(row * 4 + 1) / P.m(5);
    }

    for (int i = 0; i < 16; i++) {
        if (std::isnan(V.m(i)) || std::isnan(P.m(i))) {
            view = identityMatrix();
            projection = M;
            return;
        }
    }
    view = V;
    projection = P;
}

}  // namespace Prism
