// Matrix products and transforms. Each result element is stored as soon as it is made, in
// the order the console code makes them, and every input element is read from console
// memory when it is needed: an output that overlaps an input then sees the elements already
// written, as the console's did. Sums run left to right in index order.
#include "objects/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

float e3(uint8_t* rdram, uint32_t m, int r, int c) { return ld(rdram, el3(m, r, c)); }

// B(r, 0..n-1) . A(0..n-1, c), from the first product on.
float row_col(uint8_t* rdram, uint32_t b, int r, uint32_t a, int c, int n) {
    float s = e4(rdram, b, r, 0) * e4(rdram, a, 0, c);
    for (int k = 1; k < n; k++) s = s + e4(rdram, b, r, k) * e4(rdram, a, k, c);
    return s;
}

// The product B.A with every element as a whole-row operation: the same operations per
// element, in the same order, as the element-by-element form, for outputs that overlap
// neither input.
void mul_rows(uint8_t* rdram, uint32_t out, uint32_t a, uint32_t b) {
    const Float4 a0 = load_row(rdram, a), a1 = load_row(rdram, a + 16), a2 = load_row(rdram, a + 32),
               a3 = load_row(rdram, a + 48);
    Float4 o[4];
    for (int r = 0; r < 4; r++) {
        const Float4 br = load_row(rdram, b + 16u * r);
        o[r] = ((br[0] * a0 + br[1] * a1) + br[2] * a2) + br[3] * a3;
    }
    for (int r = 0; r < 4; r++) store_row(rdram, out + 16u * r, o[r]);
}

// out[c] = sum over k < N of v[k] . A(k, c), plus A(3, c) when translating, for c < COUNT.
template <int N, bool TRANSLATE, int COUNT>
void transform(uint8_t* rdram, uint32_t out, uint32_t a, uint32_t v) {
    if (!overlaps(out, 4 * COUNT, v, 4 * N) && !overlaps(out, 4 * COUNT, a, 64)) {
        // The whole row at once, the same operations in the same order per element.
        Float4 s = ld(rdram, v) * load_row(rdram, a);
        for (int k = 1; k < N; k++) s = s + ld(rdram, v + 4u * k) * load_row(rdram, a + 16u * k);
        if (TRANSLATE) s = s + load_row(rdram, a + 48);
        std::memcpy(&recomp::mem_u32(rdram, out), &s, 4 * COUNT);
        return;
    }
    for (int c = 0; c < COUNT; c++) {
        float s = ld(rdram, v) * e4(rdram, a, 0, c);
        for (int k = 1; k < N; k++) s = s + ld(rdram, v + 4u * k) * e4(rdram, a, k, c);
        if (TRANSLATE) s = s + e4(rdram, a, 3, c);
        st(rdram, out + 4u * c, s);
    }
}

}  // namespace

GAME_FUNC(MtxMul) {
    const uint32_t out = abi::arg(rdram, ctx, 0), a = abi::arg(rdram, ctx, 1), b = abi::arg(rdram, ctx, 2);
    if (!overlaps(out, 64, a, 64) && !overlaps(out, 64, b, 64)) {
        mul_rows(rdram, out, a, b);
        return;
    }
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) st(rdram, el4(out, r, c), row_col(rdram, b, r, a, c, 4));
}

GAME_FUNC(MtxConcatAffine) {
    const uint32_t out = abi::arg(rdram, ctx, 0), a = abi::arg(rdram, ctx, 1), b = abi::arg(rdram, ctx, 2);
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 4; r++) {
            float s = row_col(rdram, b, r, a, c, 3);
            if (r == 3) s = s + e4(rdram, a, 3, c);
            st(rdram, el4(out, r, c), s);
        }
    for (int r = 0; r < 3; r++) st(rdram, el4(out, r, 3), 0.0f);
    st(rdram, el4(out, 3, 3), ld(rdram, mem::concat_affine_w));
}

namespace objects {

void concat_scaled(uint8_t* rdram, uint32_t out, uint32_t a, uint32_t b) {
    if (!overlaps(out, 64, a, 64) && !overlaps(out, 64, b, 64)) {
        // Whole rows: the same operations per element, in the same order, as below.
        store_rows(rdram, out, concat_scaled_rows(load_rows(rdram, a), load_rows(rdram, b), ld(rdram, mem::concat_scaled_w)));
        return;
    }
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 4; r++) {
            float s;
            if (r < 3) {
                s = row_col(rdram, b, r, a, c, 3);
            } else {
                // The translation row: each term scaled by A's factor of its axis.
                s = (e4(rdram, b, 3, 0) * e4(rdram, a, 0, c)) * e4(rdram, a, 0, 3);
                for (int k = 1; k < 3; k++) s = s + (e4(rdram, b, 3, k) * e4(rdram, a, k, c)) * e4(rdram, a, k, 3);
                s = s + e4(rdram, a, 3, c);
            }
            st(rdram, el4(out, r, c), s);
        }
    for (int r = 0; r < 3; r++) st(rdram, el4(out, r, 3), e4(rdram, a, r, 3) * e4(rdram, b, r, 3));
    st(rdram, el4(out, 3, 3), ld(rdram, mem::concat_scaled_w));
}

}  // namespace objects

GAME_FUNC(MtxConcatScaled) { concat_scaled(rdram, abi::arg(rdram, ctx, 0), abi::arg(rdram, ctx, 1), abi::arg(rdram, ctx, 2)); }

GAME_FUNC(MtxConcatRot) {
    const uint32_t out = abi::arg(rdram, ctx, 0), a = abi::arg(rdram, ctx, 1), b = abi::arg(rdram, ctx, 2);
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 3; r++) st(rdram, el4(out, r, c), row_col(rdram, b, r, a, c, 3));
}

GAME_FUNC(Mtx3Mul) {
    const uint32_t out = abi::arg(rdram, ctx, 0), a = abi::arg(rdram, ctx, 1), b = abi::arg(rdram, ctx, 2);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            float s = 0.0f;
            for (int k = 0; k < 3; k++) s = s + e3(rdram, a, r, k) * e3(rdram, b, k, c);
            st(rdram, el3(out, r, c), s);
        }
}

GAME_FUNC(Mtx3FromTransposeMul) {
    const uint32_t out = abi::arg(rdram, ctx, 0), a = abi::arg(rdram, ctx, 1), b = abi::arg(rdram, ctx, 2);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            float s = e4(rdram, a, 0, i) * e3(rdram, b, 0, j);
            for (int k = 1; k < 3; k++) s = s + e4(rdram, a, k, i) * e3(rdram, b, k, j);
            st(rdram, el3(out, i, j), s);
        }
}

GAME_FUNC(Mtx3MulVec) {
    const uint32_t out = abi::arg(rdram, ctx, 0), a = abi::arg(rdram, ctx, 1), v = abi::arg(rdram, ctx, 2);
    for (int i = 0; i < 3; i++) {
        float s = e3(rdram, a, i, 0) * ld(rdram, v);
        for (int j = 1; j < 3; j++) s = s + e3(rdram, a, i, j) * ld(rdram, v + 4u * j);
        st(rdram, out + 4u * i, s);
    }
}

GAME_FUNC(MtxTransformPoint) { transform<3, true, 3>(rdram, abi::arg(rdram, ctx, 0), abi::arg(rdram, ctx, 1), abi::arg(rdram, ctx, 2)); }
GAME_FUNC(MtxTransformVector) { transform<3, false, 3>(rdram, abi::arg(rdram, ctx, 0), abi::arg(rdram, ctx, 1), abi::arg(rdram, ctx, 2)); }
GAME_FUNC(Mtx4TransformVec4) { transform<4, false, 4>(rdram, abi::arg(rdram, ctx, 0), abi::arg(rdram, ctx, 1), abi::arg(rdram, ctx, 2)); }

}  // namespace game
