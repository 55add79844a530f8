// The vector routines against references in the routines' own order of operations, bit for
// bit, with the cases where that order shows: outputs that are inputs, signed zeros, vectors
// below the normalisation floor, ties between candidate turns.
#include "game/objects/objects_fixture.h"
#include "memory/memory.h"

namespace {

using namespace objtest;
using V2 = std::array<float, 2>;
using V3 = std::array<float, 3>;
using V4 = std::array<float, 4>;

class VectorsTest : public ObjectsTest {};

// Each routine runs twice, once into a separate output and once with out equal to a. The expected
// vector is computed on the host from the original a, so one reference serves both runs.
TEST_F(VectorsTest, ElementwiseRoutinesTakeTheOutputFirstAndMayWriteOverAnInput) {
    struct Case {
        GameFunction f;
        int n;
        bool subtract;
    };
    const Case cases[] = {{game::Vec2Sub, 2, true}, {game::Vec3Sub, 3, true}, {game::Vec4Sub, 4, true},
                          {game::Vec2Add, 2, false}, {game::Vec3Add, 3, false}};
    Inputs in(1);
    for (const Case& c : cases) {
        const V4 a = in.array<4>(), b = in.array<4>();
        V4 want{};
        for (int i = 0; i < c.n; i++) want[i] = c.subtract ? a[i] - b[i] : a[i] + b[i];
        // The output starts as four sevens, so a store beyond the routine's width shows up as a
        // changed lane. A two-wide routine must leave lanes 2 and 3 at 7.
        const uint32_t pa = floats(a), pb = floats(b), out = floats(V4{7, 7, 7, 7});
        kit::call(c.f, out, pa, pb);
        V4 got = get<4>(out);
        for (int i = c.n; i < 4; i++) EXPECT_EQ(got[i], 7.0f) << "wrote past the vector";
        // Lanes beyond the width are overwritten with the expected values, because same_bits
        // compares all four lanes and only the first n belong to this routine.
        for (int i = c.n; i < 4; i++) got[i] = want[i];
        EXPECT_TRUE(same_bits(got, want)) << c.n;
        kit::call(c.f, pa, pa, pb);  // in place: out = a
        got = get<4>(pa);
        for (int i = c.n; i < 4; i++) got[i] = want[i];
        EXPECT_TRUE(same_bits(got, want)) << "in place " << c.n;
    }
}

// The argument order is the reverse of the arithmetic routines: source, then destination. Both
// buffers are checked, so swapped arguments would show as nines in the source.
TEST_F(VectorsTest, CopiesTakeTheSourceFirst) {
    const GameFunction copies[] = {game::Vec2Copy, game::Vec3Copy, game::Vec4Copy};
    for (int n = 2; n <= 4; n++) {
        const V4 src{1.5f, -0.0f, kNaN, 4.0f};
        const uint32_t a = floats(src), b = floats(V4{9, 9, 9, 9});
        kit::call(copies[n - 2], a, b);
        for (int i = 0; i < 4; i++) {
            // Words are compared rather than floats because the source holds a NaN, which is
            // unequal even to itself, and -0.0, which compares equal to +0.0 and would hide a lost
            // sign.
            EXPECT_EQ(kit::r32(b + 4 * i), i < n ? bits(src[i]) : bits(9.0f)) << n << " " << i;
            EXPECT_EQ(kit::r32(a + 4 * i), bits(src[i]));
        }
    }
}

TEST_F(VectorsTest, SetNegateAndScale) {
    const uint32_t v = floats(V4{});
    kit::load_game_functions();
    // Two separate addresses have to satisfy the same expectations, so both are called by address
    // with the same arguments.
    for (uint32_t address : {0x800A18C4u, 0x8005F000u}) {
        const auto r = kit::call(address, v, 3.0f, -0.0f);
        EXPECT_EQ(r.u32(), 0x80000000u) << "Vec2Set gives back the y word";
        EXPECT_TRUE(same_bits(get<2>(v), V2{3.0f, -0.0f}));
    }
    kit::call(game::Vec3Set, v, 1.0f, 2.0f, 3.0f);
    // The vector still holds zeros from its creation in the third and fourth lanes, so the
    // trailing 0 here shows that the three-wide set stops after z.
    EXPECT_TRUE(same_bits(get<4>(v), V4{1, 2, 3, 0}));
    kit::call(game::Vec4Set, v, 5.0f, 6.0f, 7.0f, 8.0f);  // the fourth from the stack
    EXPECT_TRUE(same_bits(get<4>(v), V4{5, 6, 7, 8}));

    put(v, V4{0.0f, -2.0f, kNaN, -0.0f});
    // The inputs tell a sign-bit flip from a subtraction from zero: 0 - 0 gives +0.0, while a flip
    // gives 0x80000000.
    kit::call(game::Vec4Negate, v);
    EXPECT_EQ(kit::r32(v), 0x80000000u) << "+0.0 becomes -0.0";
    EXPECT_EQ(kit::rf32(v + 4), 2.0f);
    EXPECT_EQ(kit::r32(v + 8), bits(kNaN) ^ 0x80000000u) << "a NaN's sign flips too";
    EXPECT_EQ(kit::r32(v + 12), 0u);

    const GameFunction scales[] = {game::Vec2Scale, game::Vec3Scale, game::Vec4Scale};
    for (int n = 2; n <= 4; n++) {
        put(v, V4{1, -2, 3, -4});
        kit::call(scales[n - 2], v, -0.5f);
        // Lanes outside the width keep their input. For n = 2 the result is (-0.5, 1, 3, -4), n =
        // 3 also turns 3 into -1.5, and n = 4 also turns -4 into 2.
        const V4 want{-0.5f, 1.0f, n > 2 ? -1.5f : 3.0f, n > 3 ? 2.0f : -4.0f};
        EXPECT_TRUE(same_bits(get<4>(v), want)) << n;
    }
}

TEST_F(VectorsTest, CrossStoresEachComponentBeforeReadingTheNext) {
    Inputs in(2);
    for (int k = 0; k < 20; k++) {
        const V3 a = in.array<3>(), b = in.array<3>();
        const V3 fresh{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const uint32_t pa = floats(a), pb = floats(b), out = floats(V3{});
        kit::call(game::Vec3Cross, out, pa, pb);
        EXPECT_TRUE(same_bits(get<3>(out), fresh));
        // out = a: y uses the new x, z the new x and y.
        const float x = fresh[0];
        // With a = (1, 2, 3) and b = (4, 5, 6) a separate output gets (-3, 6, -3). In place, x =
        // -3 is stored first, so y = 3 * 4 + 3 * 6 = 30 and z = -3 * 5 - 30 * 4 = -135. Callers
        // that pass the same vector for both get this second result, not the cross product.
        const float y = a[2] * b[0] - x * b[2];
        const float z = x * b[1] - y * b[0];
        kit::call(game::Vec3Cross, pa, pa, pb);
        EXPECT_TRUE(same_bits(get<3>(pa), V3{x, y, z}));
    }
}

// The brackets in the references are part of the expectation: float addition is not associative,
// so summing the same products in another grouping can change the last bit.
TEST_F(VectorsTest, LengthsDotsDistancesAndProducts) {
    Inputs in(3);
    for (int k = 0; k < 20; k++) {
        const V3 a = in.array<3>(), b = in.array<3>(), c = in.array<3>();
        const uint32_t pa = floats(a), pb = floats(b), pc = floats(c);
        EXPECT_TRUE(same_bits(kit::call(game::Vec2Length, pa).f0, std::sqrt(a[0] * a[0] + a[1] * a[1])));
        EXPECT_TRUE(same_bits(kit::call(game::Vec3Length, pa).f0,
                              std::sqrt((a[0] * a[0] + a[1] * a[1]) + a[2] * a[2])));
        EXPECT_TRUE(same_bits(kit::call(game::Vec2Dot, pa, pb).f0, a[0] * b[0] + a[1] * b[1]));
        EXPECT_TRUE(same_bits(kit::call(game::Vec3Dot, pa, pb).f0, (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]));
        const V3 d{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        EXPECT_TRUE(same_bits(kit::call(game::Vec2Distance, pa, pb).f0, std::sqrt(d[0] * d[0] + d[1] * d[1])));
        EXPECT_TRUE(same_bits(kit::call(game::Vec3Distance, pa, pb).f0,
                              std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2])));
        // This is (a x b) . c written out as six products. They are added and subtracted one at a
        // time from the left, so rearranging it into a cross followed by a dot could round
        // differently.
        const float triple = (((a[1] * b[2] * c[0] + a[0] * b[1] * c[2]) + a[2] * b[0] * c[1] - b[1] * a[2] * c[0]) -
                              b[0] * a[1] * c[2]) -
                             a[0] * b[2] * c[1];
        EXPECT_TRUE(same_bits(kit::call(game::Vec3TripleProduct, pa, pb, pc).f0, triple));

        // Decompose v along n, then take n's component out of v in place.
        const float dn = (a[1] * b[1] + a[0] * b[0]) + a[2] * b[2];
        // The direction is not normalised and its length is not divided out, so the parallel part
        // is a true projection only for a unit n. For v = (1, 2, 3) and n = (0, 2, 0) the dot is
        // 4, giving (0, 8, 0) parallel and (1, -6, 3) left over.
        const V3 par{dn * b[0], dn * b[1], dn * b[2]};
        const uint32_t ppar = floats(V3{}), pperp = floats(V3{});
        kit::call(game::Vec3Decompose, pa, pb, ppar, pperp);
        EXPECT_TRUE(same_bits(get<3>(ppar), par));
        EXPECT_TRUE(same_bits(get<3>(pperp), V3{a[0] - par[0], a[1] - par[1], a[2] - par[2]}));
        const float nd = -((b[0] * a[0] + b[1] * a[1]) + b[2] * a[2]);
        // The direction comes first here and the vector to change second, unlike Vec3Decompose.
        // The call overwrites pa, so it has to stay the last one in the loop body: the calls above
        // still need the original a.
        kit::call(game::Vec3RemoveComponent, pb, pa);
        EXPECT_TRUE(same_bits(get<3>(pa), V3{a[0] + nd * b[0], a[1] + nd * b[1], a[2] + nd * b[2]}));
    }
}

TEST_F(VectorsTest, NormalisingDividesByTheLengthOrTheFloor) {
    // The three floors are planted with different values so that a routine reading another width's
    // floor fails. They are powers of two, which keeps the divisions below the floor simple to
    // follow.
    kit::wf32(game::mem::vec2_min_divisor, 0.5f);
    kit::wf32(game::mem::vec3_min_divisor, 0.25f);
    kit::wf32(game::mem::vec4_min_divisor, 0.125f);
    struct Case {
        GameFunction f;
        int n;
        V4 v;
        float divisor;
    };
    const Case cases[] = {
        {game::Vec3Normalize, 3, {0, 0, 0, 9}, 0.25f},           // zero: the floor, stays zero
        {game::Vec3Normalize, 3, {0.1f, 0, 0, 9}, 0.25f},        // below the floor: shorter than 1
        {game::Vec3Normalize, 3, {3, 0, -4, 9}, 5.0f},
        {game::Vec3Normalize, 3, {kNaN, 1, 1, 9}, kNaN},         // NaN length is the divisor
        {game::Vec2Normalize, 2, {0, 0, 9, 9}, 0.5f},
        {game::Vec2Normalize, 2, {-6, 8, 9, 9}, 10.0f},
        {game::Vec4Normalize, 4, {0.0625f, 0, 0, 0}, 0.125f},
        {game::Vec4Normalize, 4, {1, 1, 1, 1}, 2.0f},
    };
    for (const Case& c : cases) {
        const uint32_t v = floats(c.v);
        // The routine returns the divisor it used, not the resulting length: a zero Vec3 returns
        // 0.25, and (3, 0, -4) returns 5.
        const float d = kit::call(c.f, v).f0;
        EXPECT_TRUE(same_bits(d, c.divisor)) << c.n << " " << c.v[0];
        // Starting from the input keeps the lanes beyond n as guards; the nines there must survive
        // the call.
        V4 want = c.v;
        for (int i = 0; i < c.n; i++) want[i] = c.v[i] / c.divisor;
        EXPECT_TRUE(same_bits(get<4>(v), want)) << c.n << " " << c.v[0];
    }
    // The length 0.1 is under the floor of 0.25, so x becomes 0.1 / 0.25 = 0.4. Code that relies
    // on a unit result must not pass vectors this short.
    const uint32_t v = floats(V3{0.1f, 0, 0});
    kit::call(game::Vec3Normalize, v);
    EXPECT_LT(kit::rf32(v), 1.0f);
}

TEST_F(VectorsTest, TriangleNormalMayWriteOverItsFirstPoint) {
    const V3 p0{1, 2, 3}, p1{4, 2, 3}, p2{1, 2, 8};
    const uint32_t a = floats(p0), b = floats(p1), c = floats(p2);
    // Both edges are measured from p0, which is also the output, so p0 has to be read in full
    // before the first component is stored.
    kit::call(game::TriangleNormal, a, a, b, c);
    // e1 = (-3, 0, 0), e2 = (0, 0, -5): e1 x e2 = (0 * -5 - 0 * 0, 0 * 0 - 15, -3 * 0 - 0 * 0),
    // signed zeros included, normalised.
    EXPECT_TRUE(same_bits(get<3>(a), V3{-0.0f, -1.0f, -0.0f}));
}

// The turn toward a target in the routine's order, on host floats.
struct TurnResult {
    V2 v, target;
    uint32_t result;
};
// Works on unit vectors and puts the lengths back at the end. The result is 1 when v takes the
// target's direction and 0 when it is only turned by the angle.
TurnResult reference_turn(V2 v, V2 t, float angle) {
    auto normalize = [](V2& x) {
        const float len = std::sqrt(x[1] * x[1] + x[0] * x[0]);
        // The comparison is written so that a NaN length fails it and becomes the divisor, and a
        // length of exactly 0.001 is used as it is.
        const float d = 0.001f > len ? 0.001f : len;
        x[0] = x[0] / d, x[1] = x[1] / d;
        return d;
    };
    auto dist = [](V2 a, V2 b) {
        const float dx = a[0] - b[0], dy = a[1] - b[1];
        return std::sqrt(dx * dx + dy * dy);
    };
    const float lv = normalize(v), lt = normalize(t);
    const float s1 = std::sin(angle);
    uint32_t result;
    // The straight-line gap between the unit vectors is compared with the sine of the angle, not
    // angle with angle. From (3, 0) to (10, 1) the gap is about 0.0997 against sin 0.5 = 0.479, so
    // the target's direction is taken.
    if (dist(v, t) <= s1) {
        v = {t[0] * lv, t[1] * lv};
        result = 1;
    } else {
        const float a2 = 2.0f * kPi - angle;
        const float s2 = std::sin(a2), c1 = std::cos(angle), c2 = std::cos(a2);
        // A positive angle turns +x toward -y, and the second candidate turns the other way
        // through the rest of the circle. For (3, 0) toward (0, 5) at 0.5 they are (0.878, -0.479)
        // and (0.878, 0.479); the second is nearer, and times 3 it gives (2.63, 1.44).
        const V2 r1{v[0] * c1 + v[1] * s1, v[1] * c1 - v[0] * s1};
        const V2 r2{v[0] * c2 + v[1] * s2, v[1] * c2 - v[0] * s2};
        // The comparison is strict, so equal distances, or a NaN in either, choose the second
        // candidate.
        const V2 pick = dist(r2, t) > dist(r1, t) ? r1 : r2;
        v = {pick[0] * lv, pick[1] * lv};
        result = 0;
    }
    // The target is divided by its length and multiplied back, so it can come out a rounding step
    // away from its input. The reference returns it for that reason.
    t = {t[0] * lt, t[1] * lt};
    return {v, t, result};
}

TEST_F(VectorsTest, TurnTowardTargetKeepsTheLengthAndTurnsAtMostTheAngle) {
    struct Case {
        V2 v, target;
        float angle;
        uint32_t result;
    };
    const Case cases[] = {
        {{3, 0}, {10, 1}, 0.5f, 1},     // within the angle: exactly the target's direction
        {{3, 0}, {0, 5}, 0.5f, 0},      // a quarter turn away: turned by the angle toward +y
        {{3, 0}, {0, -5}, 0.5f, 0},     // and toward -y
        {{2, 2}, {-1, 1e-3f}, 0.2f, 0},
    };
    for (const Case& c : cases) {
        const uint32_t v = floats(c.v), t = floats(c.target);
        const TurnResult want = reference_turn(c.v, c.target, c.angle);
        EXPECT_EQ(kit::call(game::Vec2ComputeA, v, t, c.angle).u32(), c.result);
        // The reference is checked against the hand-written result too, so both taking the same
        // wrong branch cannot pass unnoticed.
        EXPECT_EQ(want.result, c.result);
        EXPECT_TRUE(same_bits(get<2>(v), want.v)) << c.target[0] << "," << c.target[1];
        EXPECT_TRUE(same_bits(get<2>(t), want.target));
        EXPECT_NEAR(std::hypot(kit::rf32(v), kit::rf32(v + 4)), std::hypot(c.v[0], c.v[1]), 1e-5);
        EXPECT_NEAR(kit::rf32(t), c.target[0], 1e-5) << "the target keeps its value";
    }
    // (1, 0) toward -x: with the second angle planted as -angle both candidates are mirror
    // images, equally near: the second (toward +y) is taken.
    kit::wf32(game::mem::turn_full_angle, 0.0f);
    // The constant is planted after the table has run, because those cases need the full turn that
    // the reference assumes. Both vectors have length 1, so scaling back adds no rounding to the
    // expected cosine and sine.
    const uint32_t v = floats(V2{1, 0}), t = floats(V2{-1, 0});
    EXPECT_EQ(kit::call(game::Vec2ComputeA, v, t, 0.5f).u32(), 0u);
    EXPECT_TRUE(same_bits(get<2>(v), V2{std::cos(0.5f), std::sin(0.5f)}));
}

TEST_F(VectorsTest, TurnTowardInTheGroundPlaneLeavesHeightAndTarget) {
    const uint32_t v = floats(V3{3, 7, 0}), t = floats(V3{0, -2, 5});
    // Height takes no part, so (3, 7, 0) toward (0, -2, 5) must match the flat case (3, 0) toward
    // (0, 5), with z in the place of y.
    const TurnResult want = reference_turn({3, 0}, {0, 5}, 0.5f);
    EXPECT_EQ(kit::call(game::Vec3TurnTowardXZ, v, t, 0.5f).u32(), 0u);
    EXPECT_TRUE(same_bits(get<3>(v), V3{want.v[0], 7, want.v[1]}));
    // Here the target must keep its exact bits, whereas the two-component routine writes its
    // target back after rescaling.
    EXPECT_TRUE(same_bits(get<3>(t), V3{0, -2, 5}));
}

TEST_F(VectorsTest, PlaneRotations) {
    const float deg = kPi / 180.0f;
    Inputs in(4);
    for (int k = 0; k < 10; k++) {
        const V3 p = in.array<3>();
        const float angle = in.next(360.0f);
        const float a = angle * deg, s = std::sin(a), c = std::cos(a);
        const uint32_t v2 = floats(p), v3 = floats(p), vsc = floats(p);
        // These routines take degrees, while the turn routines above take radians. At 90 degrees
        // (1, 0) goes to (0, -1), the same sense as a positive turn there.
        kit::call(game::Vec2Rotate, v2, angle);
        EXPECT_TRUE(same_bits(get<3>(v2), V3{s * p[1] + c * p[0], c * p[1] - s * p[0], p[2]}));
        kit::call(game::Vec2RotateSinCos, vsc, s, c);
        EXPECT_TRUE(same_bits(get<3>(vsc), get<3>(v2)));
        kit::call(game::Vec3RotateY, v3, angle);  // (x, z) turned, y kept
        EXPECT_TRUE(same_bits(get<3>(v3), V3{s * p[2] + c * p[0], p[1], c * p[2] - s * p[0]}));
    }
}

TEST_F(VectorsTest, AngleBetweenAndItsSine) {
    // With the planted constants AngleBetween is the cosine of the angle at p0.
    const uint32_t p0 = floats(V2{1, 1}), p1 = floats(V2{4, 1}), p2 = floats(V2{1, -1}), p3 = floats(V2{3, 3});
    EXPECT_EQ(kit::call(game::Vec2AngleBetween, p0, p1, p2).f0, 0.0f);
    EXPECT_EQ(kit::call(game::Vec2AngleSine, p0, p1, p2).f0, 1.0f);
    const float c = kit::call(game::Vec2AngleBetween, p0, p1, p3).f0;
    // The cosine comes from the squared gap between unit vectors: for units, gap squared = 2 - 2
    // cos. Here the directions are (1, 0) and (0.707, 0.707), the squared gap is about 0.586, and
    // half of 2 - 0.586 is 0.707, the cosine of 45 degrees.
    const float u = 1.0f, w = 2.0f / std::sqrt(8.0f);  // both directions normalised in place
    const float dy = 0.0f - w, dx = u - w;
    EXPECT_TRUE(same_bits(c, 0.5f * (2.0f - (dy * dy + dx * dx))));
    EXPECT_TRUE(same_bits(kit::call(game::Vec2AngleSine, p0, p1, p3).f0, std::sqrt(1.0f - c * c)));
    // A rest that is not above zero is negated before the root: the same direction gives
    // 1 - 1 = 0, whose negation is -0.
    EXPECT_EQ(bits(kit::call(game::Vec2AngleSine, p0, p1, p1).f0), 0x80000000u);
}

TEST_F(VectorsTest, TurnSignIsExactlyPlusOrMinusTheSine) {
    struct Case {
        V2 p1, p2;
        float want;
    };
    // From (0, 0): the turn from p1's direction to p2's. A quarter turn gives s = 1; the sign
    // comes from which trial rotation of p1's direction lands nearer p2's.
    const Case cases[] = {
        {{1, 0}, {0, 1}, -1.0f},
        {{1, 0}, {0, -1}, 1.0f},
        {{0, 2}, {3, 0}, 1.0f},
        {{0, 0}, {0, 1}, -std::sqrt(0.75f)},  // a zero direction: both trials equally near
    };
    const uint32_t p0 = floats(V2{0, 0});
    for (const Case& c : cases) {
        // A turn toward +y from +x is negative, matching the rotation sense above. For the zero
        // direction the squared gap to (0, 1) is 1, so the cosine is 0.5 and the sine is the root
        // of 0.75; the tie gives it the minus sign.
        const float got = kit::call(game::Vec2ComputeB, p0, floats(c.p1), floats(c.p2)).f0;
        EXPECT_TRUE(same_bits(got, c.want)) << c.p1[0] << "," << c.p1[1] << " -> " << c.p2[0] << "," << c.p2[1];
    }
    // An oblique turn: the magnitude is the sine from the planted constants, exactly.
    const float got = kit::call(game::Vec2ComputeB, p0, floats(V2{1, 0}), floats(V2{3, 4})).f0;
    const float dx = 1.0f - 0.6f, dy = 0.0f - 0.8f;
    // The gap goes through a root and is squared again below, and both roundings belong to the
    // exact result. In round numbers, the squared gap is 0.16 + 0.64 = 0.8, the cosine 0.6 and the
    // sine 0.8.
    const float e = std::sqrt(dx * dx + dy * dy);
    const float cosine = 0.5f * (2.0f - e * e);
    EXPECT_EQ(std::fabs(got), std::sqrt(1.0f - cosine * cosine));
    EXPECT_LT(got, 0.0f);
}

}  // namespace
