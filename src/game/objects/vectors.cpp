// Element-wise vector routines, lengths, dot and cross products, normalisation.
// Element-wise routines read each component just before writing it, so the output may be
// one of the inputs; the cross product stores each component as soon as it is made.
#include "objects/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

// out = a op b over n components, x first.
template <typename Op>
void elementwise(uint8_t* rdram, recomp_context* ctx, int n, Op op) {
    const uint32_t out = abi::arg(rdram, ctx, 0), a = abi::arg(rdram, ctx, 1), b = abi::arg(rdram, ctx, 2);
    // The ascending loop bears an exact overlap but not a shifted one: with out at a + 4, the
    // first store would replace a's y before the second pass reads it.
    for (uint32_t i = 0; i < static_cast<uint32_t>(n); i++)
        st(rdram, out + 4 * i, op(ld(rdram, a + 4 * i), ld(rdram, b + 4 * i)));
}

// The source is argument 0 and the destination argument 1, the reverse of the element-wise
// routines, which take the output first. Words move as integers, so NaN patterns and negative zero
// arrive unchanged. Copying upwards means a destination one word above the source would repeat the
// first word throughout.
void copy_words(uint8_t* rdram, recomp_context* ctx, uint32_t n) {
    const uint32_t src = abi::arg(rdram, ctx, 0), dst = abi::arg(rdram, ctx, 1);
    for (uint32_t i = 0; i < n; i++) mem_u32(rdram, dst + 4 * i) = mem_u32(rdram, src + 4 * i);
}

// Works in place, so the unscaled vector is lost. The factor is read once, before the first store.
void scale(uint8_t* rdram, recomp_context* ctx, uint32_t n) {
    const uint32_t v = abi::arg(rdram, ctx, 0);
    const float k = arg_f(rdram, ctx, 1);
    for (uint32_t i = 0; i < n; i++) st(rdram, v + 4 * i, ld(rdram, v + 4 * i) * k);
}

// Divides the N components by their length, or by the floor constant when the length is
// below it (a NaN length is used as it is). Returns the divisor.
template <int N>
float normalize(uint8_t* rdram, recomp_context* ctx, uint32_t v, uint32_t floor_address) {
    // Lanes from N upwards stay zero, so the four-wide division below has defined input in them;
    // their quotients are not written back.
    Float4 c = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < N; i++) c[i] = ld(rdram, v + 4u * i);
    // Float addition is not associative, so the order fixes the rounding: x and y are summed
    // first, then z, then w.
    float sum = c[1] * c[1] + c[0] * c[0];
    for (int i = 2; i < N; i++) sum = sum + c[i] * c[i];
    const float len = sqrt_f(rdram, ctx, sum);
    const float floor = ld(rdram, floor_address);
    // With a floor below 5, (3, 4) has d = 5 and becomes (0.6, 0.8). A zero vector with a positive
    // floor stays zero instead of becoming 0/0. A vector shorter than the floor comes out shorter
    // than unit length.
    const float d = floor > len ? floor : len;
    const Float4 q = c / d;  // one division per component, all at once
    // Copies N floats, so memory after the vector is untouched. This relies on consecutive console
    // words being adjacent, host-order words in rdram.
    std::memcpy(&recomp::mem_u32(rdram, v), &q, 4 * N);
    return d;
}

// The length of p - q, the difference formed by `sub` in a stack temporary.
float distance(uint8_t* rdram, recomp_context* ctx, uint32_t size, GameFunction sub, GameFunction length) {
    // Both inputs are left as they were, since the difference goes to the frame, which must
    // outlive the length call. For p = (4, 6) and q = (1, 2) the temporary is (3, 4) and the
    // result 5.
    const uint32_t p = abi::arg(rdram, ctx, 0), q = abi::arg(rdram, ctx, 1);
    StackFrame frame(ctx, size);
    const uint32_t d = frame.base();
    call_game(rdram, ctx, sub, {d, p, q});
    return call_f(rdram, ctx, length, {d});
}

float sub(float a, float b) { return a - b; }
float add(float a, float b) { return a + b; }

}  // namespace

// There is no floor here, unlike in normalisation: a zero vector gives 0. Components near 1e20
// already overflow when squared, as 1e40 is beyond float range.
GAME_FUNC(Vec2Length) {
    const uint32_t v = abi::arg(rdram, ctx, 0);
    const float x = ld(rdram, v), y = ld(rdram, v + 4);
    abi::ret_float(ctx, sqrt_f(rdram, ctx, x * x + y * y));
}

GAME_FUNC(Vec3Length) {
    const uint32_t v = abi::arg(rdram, ctx, 0);
    const float x = ld(rdram, v), y = ld(rdram, v + 4), z = ld(rdram, v + 8);
    abi::ret_float(ctx, sqrt_f(rdram, ctx, (x * x + y * y) + z * z));
}

GAME_FUNC(Vec2Sub) { elementwise(rdram, ctx, 2, sub); }
GAME_FUNC(Vec3Sub) { elementwise(rdram, ctx, 3, sub); }
GAME_FUNC(Vec4Sub) { elementwise(rdram, ctx, 4, sub); }
GAME_FUNC(Vec2Add) { elementwise(rdram, ctx, 2, add); }
GAME_FUNC(Vec3Add) { elementwise(rdram, ctx, 3, add); }

GAME_FUNC(Vec2Distance) { abi::ret_float(ctx, distance(rdram, ctx, 8, Vec2Sub, Vec2Length)); }
// Three floats take 12 of the 16 bytes reserved for the temporary.
GAME_FUNC(Vec3Distance) { abi::ret_float(ctx, distance(rdram, ctx, 16, Vec3Sub, Vec3Length)); }

GAME_FUNC(Vec2Dot) {
    const uint32_t a = abi::arg(rdram, ctx, 0), b = abi::arg(rdram, ctx, 1);
    abi::ret_float(ctx, ld(rdram, a) * ld(rdram, b) + ld(rdram, a + 4) * ld(rdram, b + 4));
}

GAME_FUNC(Vec3Dot) {
    const uint32_t a = abi::arg(rdram, ctx, 0), b = abi::arg(rdram, ctx, 1);
    abi::ret_float(ctx, (ld(rdram, a) * ld(rdram, b) + ld(rdram, a + 4) * ld(rdram, b + 4)) + ld(rdram, a + 8) * ld(rdram, b + 8));
}

// The output must be neither input. For a = (1, 0, 0) and b = (0, 1, 0) a separate output gets (0,
// 0, 1); with out equal to a, the first store clears a's x, the z line then multiplies 0 by 1, and
// the result is (0, 0, 0).
GAME_FUNC(Vec3Cross) {
    const uint32_t out = abi::arg(rdram, ctx, 0), a = abi::arg(rdram, ctx, 1), b = abi::arg(rdram, ctx, 2);
    st(rdram, out, ld(rdram, a + 4) * ld(rdram, b + 8) - ld(rdram, a + 8) * ld(rdram, b + 4));
    st(rdram, out + 4, ld(rdram, a + 8) * ld(rdram, b) - ld(rdram, a) * ld(rdram, b + 8));
    st(rdram, out + 8, ld(rdram, a) * ld(rdram, b + 4) - ld(rdram, a + 4) * ld(rdram, b));
}

// The caller gets the divisor back: the vector's former length, or the floor if that was larger.
// Each size has its own floor constant in game memory.
GAME_FUNC(Vec2Normalize) { abi::ret_float(ctx, normalize<2>(rdram, ctx, abi::arg(rdram, ctx, 0), mem::vec2_min_divisor)); }
GAME_FUNC(Vec3Normalize) { abi::ret_float(ctx, normalize<3>(rdram, ctx, abi::arg(rdram, ctx, 0), mem::vec3_min_divisor)); }
GAME_FUNC(Vec4Normalize) { abi::ret_float(ctx, normalize<4>(rdram, ctx, abi::arg(rdram, ctx, 0), mem::vec4_min_divisor)); }

// Both edges run towards p0, and the two reversed signs cancel in the cross product. Corners
// (0,0,0), (1,0,0), (0,1,0) give edges (-1,0,0) and (0,-1,0) and the normal (0,0,1); swapping p1
// and p2 turns it round. The corners are not read after the edges are formed, so the output may be
// one of them.
GAME_FUNC(TriangleNormal) {
    const uint32_t out = abi::arg(rdram, ctx, 0), p0 = abi::arg(rdram, ctx, 1), p1 = abi::arg(rdram, ctx, 2),
                   p2 = abi::arg(rdram, ctx, 3);
    StackFrame frame(ctx, 32);
    const uint32_t e1 = frame.base(), e2 = e1 + 16;
    call_game(rdram, ctx, Vec3Sub, {e1, p0, p1});
    call_game(rdram, ctx, Vec3Sub, {e2, p0, p2});
    call_game(rdram, ctx, Vec3Cross, {out, e1, e2});
    call_game(rdram, ctx, Vec3Normalize, {out});
}

GAME_FUNC(Vec2Copy) { copy_words(rdram, ctx, 2); }
GAME_FUNC(Vec3Copy) { copy_words(rdram, ctx, 3); }
GAME_FUNC(Vec4Copy) { copy_words(rdram, ctx, 4); }

GAME_FUNC(Vec4Negate) {
    const uint32_t v = abi::arg(rdram, ctx, 0);
    // Flipping the sign bit needs no float arithmetic: 0 becomes negative zero, and a NaN keeps
    // its payload.
    for (uint32_t i = 0; i < 4; i++) mem_u32(rdram, v + 4 * i) ^= 1u << 31;
}

GAME_FUNC(Vec2Scale) { scale(rdram, ctx, 2); }
GAME_FUNC(Vec3Scale) { scale(rdram, ctx, 3); }
GAME_FUNC(Vec4Scale) { scale(rdram, ctx, 4); }

// Components are stored as raw words. Unlike the three- and four-component setters, this one also
// returns a value, the bits of y as an integer.
GAME_FUNC(Vec2Set) {
    const uint32_t v = abi::arg(rdram, ctx, 0), y = abi::arg(rdram, ctx, 2);
    mem_u32(rdram, v) = abi::arg(rdram, ctx, 1);
    mem_u32(rdram, v + 4) = y;
    abi::ret(ctx, y);
}

GAME_FUNC(Vec3Set) {
    const uint32_t v = abi::arg(rdram, ctx, 0);
    for (uint32_t i = 0; i < 3; i++) mem_u32(rdram, v + 4 * i) = abi::arg(rdram, ctx, 1 + static_cast<int>(i));
}

GAME_FUNC(Vec4Set) {
    const uint32_t v = abi::arg(rdram, ctx, 0);
    // The fourth component is argument 4, which lies past the register arguments a0 to a3 and so
    // comes from the stack.
    for (uint32_t i = 0; i < 4; i++) mem_u32(rdram, v + 4 * i) = abi::arg(rdram, ctx, 1 + static_cast<int>(i));
}

GAME_FUNC(Vec3TripleProduct) {
    const uint32_t a = abi::arg(rdram, ctx, 0), b = abi::arg(rdram, ctx, 1), c = abi::arg(rdram, ctx, 2);
    const float ax = ld(rdram, a), ay = ld(rdram, a + 4), az = ld(rdram, a + 8);
    const float bx = ld(rdram, b), by = ld(rdram, b + 4), bz = ld(rdram, b + 8);
    const float cx = ld(rdram, c), cy = ld(rdram, c + 4), cz = ld(rdram, c + 8);
    // This is the expanded determinant, equal to (a x b) . c. The three unit axes in order give 1,
    // swapping two of them gives -1, and coplanar vectors give 0 up to rounding. The grouping
    // fixes the rounding.
    abi::ret_float(ctx, (((ay * bz * cx + ax * by * cz) + az * bx * cy - by * az * cx) - bx * ay * cz) - ax * bz * cy);
}

// Expects n to have unit length, as nothing divides by its square. With v = (3, 4, 0) and n = (1,
// 0, 0), d is 3, par is (3, 0, 0) and perp is (0, 4, 0); with n = (2, 0, 0), par would be (12, 0,
// 0).
GAME_FUNC(Vec3Decompose) {
    const uint32_t v = abi::arg(rdram, ctx, 0), n = abi::arg(rdram, ctx, 1), par = abi::arg(rdram, ctx, 2),
                   perp = abi::arg(rdram, ctx, 3);
    const float d = (ld(rdram, v + 4) * ld(rdram, n + 4) + ld(rdram, v) * ld(rdram, n)) + ld(rdram, v + 8) * ld(rdram, n + 8);
    for (uint32_t i = 0; i < 3; i++) st(rdram, par + 4 * i, d * ld(rdram, n + 4 * i));
    // Reads v again after par is written, so par must not be v; perp may be.
    for (uint32_t i = 0; i < 3; i++) st(rdram, perp + 4 * i, ld(rdram, v + 4 * i) - ld(rdram, par + 4 * i));
}

// Changes v in place and takes n first. The dot product is finished before v is touched, so all
// three components use the same factor; n must again be of unit length.
GAME_FUNC(Vec3RemoveComponent) {
    const uint32_t n = abi::arg(rdram, ctx, 0), v = abi::arg(rdram, ctx, 1);
    const float neg_d = flip_sign(call_f(rdram, ctx, Vec3Dot, {n, v}));
    for (uint32_t i = 0; i < 3; i++) st(rdram, v + 4 * i, ld(rdram, v + 4 * i) + neg_d * ld(rdram, n + 4 * i));
}

}  // namespace game
