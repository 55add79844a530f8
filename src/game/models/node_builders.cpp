// A model node's local matrix by its transform kind, in the scaled-row form of the node pass:
// rows 0 to 2 the orientation, the fourth column of those rows a scale factor per row, row 3
// the translation. Kind 0 rotates by three angles with the rows scaled; kind 1 does the same
// about a pivot point; kind 2 rotates by the negated angles with the scales in the fourth
// column; kind 3 is a direction only; kind 4 a look-at from the node's position.
#include "libs/math/math.h"
#include "models/local.h"
#include "models/models.h"
#include "objects/geometry.h"
#include "objects/objects.h"
#include "memory/memory.h"
#include "platform/cpu.h"

namespace game {

using namespace objects;
using namespace models;

namespace {

float node_f(uint8_t* rdram, uint32_t node, uint32_t field, int i) { return ld(rdram, node + field + 4u * i); }

// The three-angle orientation of kinds 0 and 1 from the sines and cosines of its angles, rows
// unscaled.
[[gnu::always_inline]] inline void euler_rows_of(float sx, float cx, float sy, float cy, float sz, float cz, float r[3][3]) {
    r[0][0] = sx * sy * sz + cx * cz;
    r[0][1] = sz * cy;
    r[0][2] = sz * sy * cx - sx * cz;
    r[1][0] = sx * sy * cz - cx * sz;
    r[1][1] = cy * cz;
    r[1][2] = sy * cx * cz + sx * sz;
    r[2][0] = sx * cy;
    r[2][1] = flip_sign(sy);
    r[2][2] = cx * cy;
}

// The node's three angles times the angle scale.
struct Angles {
    float x, y, z;
};
[[gnu::always_inline]] inline Angles scaled_angles(uint8_t* rdram, uint32_t node, uint32_t angle_scale) {
    const float k = ld(rdram, angle_scale);
    return {node_f(rdram, node, mem::model_node::angles, 0) * k, node_f(rdram, node, mem::model_node::angles, 1) * k,
            node_f(rdram, node, mem::model_node::angles, 2) * k};
}

// The three-angle orientation of kinds 0 and 1, rows unscaled. The sines and cosines are
// taken in the order y, x, z. (It and the rows below are inlined into the builders, which run
// for every node of every instance each frame.)
[[gnu::always_inline]] inline void euler_rows(uint8_t* rdram, recomp_context* ctx, bool trig_unpatched, uint32_t node,
                                              uint32_t angle_scale, float r[3][3]) {
    const Angles a = scaled_angles(rdram, node, angle_scale);
    TrigRun trig(rdram, ctx, trig_unpatched);
    const float sy = trig.sin(a.y), cy = trig.cos(a.y);
    const float sx = trig.sin(a.x), cx = trig.cos(a.x);
    const float sz = trig.sin(a.z), cz = trig.cos(a.z);
    euler_rows_of(sx, cx, sy, cy, sz, cz, r);
}

typedef TrigConstants::Pair Pair;
typedef long long Longs __attribute__((vector_size(16)));
typedef int Ints __attribute__((vector_size(16)));
typedef unsigned Words __attribute__((vector_size(16)));

// (x & m) | (y & ~m), lane by lane.
template <typename V, typename M>
[[gnu::always_inline]] inline V pick(M m, V x, V y) {
    return (V)((m & (M)x) | (~m & (M)y));
}

#if defined(__SSE2__)
// sin_with and cos_with of the angle in lane I of `a` at once, the sine in lane 0 of the
// answer and the cosine in lane 1, each lane of a pair of doubles through the operations of
// its function in their order (a lane's double operation rounds as the one on its own does;
// the sine's range reduction adds 0.0 where the cosine's adds its offset, and takes 0.0 from n
// where the cosine takes its second offset, which leave every value the sine's test and sums
// see as it was). The rounding adds the negated downward constant where the function takes
// the constant away: the same sum, and a NaN either way, which truncates to the same n. For an
// angle whose lane of `below` is set (the sine's unreduced range) the sine's lane takes the
// angle as it is and is not negated by n; `all` says when every angle's lane is set, or clear,
// as known beforehand. Not for an angle of exponent 155 or more.
enum class Below { none, all, some };
template <int I, Below all>
[[gnu::always_inline]] inline Float4 sin_cos_lane(const TrigConstants& k, Float4 a, Ints below) {
    if (all != Below::some) below = all == Below::all ? Ints{-1, -1, -1, 0} : Ints{0, 0, 0, 0};
    const Pair both = __builtin_ia32_cvtps2pd(splat<I>(a));
    const Pair v = (Pair)((Longs)both & Longs{-1, 0x7FFFFFFFFFFFFFFFll});  // x, |x|
    const Pair q = v * k.inverse_pi + k.offset;
    const Longs at_least_zero = (Longs)__builtin_ia32_cmplepd(Pair{0.0, 0.0}, q);
    const Ints n = __builtin_ia32_cvttpd2dq(q + pick(at_least_zero, k.round_up, k.round_down_negated));
    const Pair d = __builtin_ia32_cvtdq2pd(n) - k.half_again;
    const Longs unreduced = (Longs)__builtin_shuffle(below, Ints{I, I, 3, 3});  // lane 3 of `below` is clear
    const Pair t = pick(unreduced, v, (v - d * k.pi_high) - d * k.pi_low);
    const Pair sq = t * t;
    const Pair p = t + (t * sq) * (k.c1 + sq * (k.c2 + sq * (k.c3 + sq * k.c4)));
    const Ints odd = (n << 31) & ~__builtin_shuffle(below, Ints{I, 3, 3, 3});
    return (Float4)((Ints)__builtin_ia32_cvtpd2ps(p) ^ odd);
}
#endif

// The sines and cosines of kind 0's three angles (lanes 0 to 2 of `a`) as sin_with and
// cos_with give them: sx, cx, sy, cy in the first vector, sz, cz, sz, cz in the second.
struct SinesCosines {
    Float4 xy, zz;
};
#if defined(__SSE2__)
template <Below all>
[[gnu::always_inline]] inline SinesCosines three_angles(const TrigConstants& k, Float4 a, Ints below) {
    const Float4 x = sin_cos_lane<0, all>(k, a, below), y = sin_cos_lane<1, all>(k, a, below), z = sin_cos_lane<2, all>(k, a, below);
    return {__builtin_shuffle(x, y, Ints{0, 1, 4, 5}), __builtin_shuffle(z, Ints{0, 1, 0, 1})};
}
#endif
[[gnu::always_inline]] inline SinesCosines sines_cosines(uint8_t* rdram, const TrigConstants& k, Float4 a) {
#if defined(__SSE2__)
    const Ints lanes = Ints{-1, -1, -1, 0};
    const Ints sort = (Ints)(((Words)a >> 22) & 0x1FFu);  // the functions' own tests of the bits
    if ((__builtin_ia32_movmskps((Float4)(sort > 309)) & 7) == 0) {
        const Ints below = (sort < 255) & lanes, tiny = (sort < 230) & lanes;
        const int below_lanes = __builtin_ia32_movmskps((Float4)below);
        SinesCosines r = below_lanes == 7   ? three_angles<Below::all>(k, a, below)
                         : below_lanes == 0 ? three_angles<Below::none>(k, a, below)
                                            : three_angles<Below::some>(k, a, below);
        // Below the polynomial's range the sine is the angle itself.
        if (__builtin_ia32_movmskps((Float4)tiny) != 0) {
            r.xy = pick(__builtin_shuffle(tiny, Ints{0, 3, 1, 3}), __builtin_shuffle(a, Ints{0, 0, 1, 1}), r.xy);
            r.zz = pick(__builtin_shuffle(tiny, Ints{2, 3, 2, 3}), splat<2>(a), r.zz);
        }
        return r;
    }
#endif
    // NaN, the infinities and the huge, whose answers are read from memory.
    const float sx = sin_with(rdram, k.sin, a[0]), cx = cos_with(rdram, k.cos, a[0]);
    const float sy = sin_with(rdram, k.sin, a[1]), cy = cos_with(rdram, k.cos, a[1]);
    const float sz = sin_with(rdram, k.sin, a[2]), cz = cos_with(rdram, k.cos, a[2]);
    return {Float4{sx, cx, sy, cy}, Float4{sz, cz, sz, cz}};
}

// Kind 0's matrix as rows (see kind0_rows below), with sinf and cosf unpatched, on their
// constants as read before: the nine products of euler_rows_of in four vector steps and the
// scales in two, each lane with one element's operations in their order. What the six calls
// leave in f12 and f0 (the z angle and its cosine) is put in `f12` and `f0`.
[[gnu::always_inline]] inline Rows kind0_rows_with(uint8_t* rdram, const TrigConstants& k, uint32_t node, float& f12,
                                                   float& f0) {
    static_assert(mem::model_node::angles + 12 == mem::model_node::position && mem::model_node::scale + 16 <= mem::model_node::size);
    const Float4 a = load_row(rdram, node + mem::model_node::angles) * ld(rdram, mem::kind0_angle_scale);
    const Float4 position = load_row(rdram, node + mem::model_node::position), scale = load_row(rdram, node + mem::model_node::scale);
    const float fourth = ld(rdram, mem::kind0_w);
    const SinesCosines sc = sines_cosines(rdram, k, a);
    const Float4 xy = sc.xy, zz = sc.zz;  // sx cx sy cy, sz cz sz cz
    // r00, r02, r10, r12: (a * b) * c plus or minus d * e.
    const Float4 abc = (__builtin_shuffle(xy, zz, Ints{0, 4, 0, 2}) * __builtin_shuffle(xy, Ints{2, 2, 2, 1})) *
                       __builtin_shuffle(xy, zz, Ints{4, 1, 5, 5});
    const Float4 de = __builtin_shuffle(xy, Ints{1, 0, 1, 0}) * __builtin_shuffle(zz, Ints{1, 1, 0, 0});
    const Float4 sums = pick(Ints{0, -1, -1, 0}, abc - de, abc + de);
    // r01, r20, r11, r22.
    const Float4 pairs = __builtin_shuffle(xy, zz, Ints{4, 0, 3, 1}) * __builtin_shuffle(xy, zz, Ints{3, 3, 5, 3});
    const Float4 e = __builtin_shuffle(scale, Ints{0, 0, 1, 1}) * sums, p = __builtin_shuffle(scale, Ints{0, 2, 1, 2}) * pairs;
    const Float4 f = Float4{fourth, fourth, fourth, fourth};
    f12 = a[2];
    f0 = zz[1];
    return {__builtin_shuffle(__builtin_shuffle(e, p, Ints{0, 4, 1, 1}), f, Ints{0, 1, 2, 7}),
            __builtin_shuffle(__builtin_shuffle(e, p, Ints{2, 6, 3, 3}), f, Ints{0, 1, 2, 7}),
            Float4{p[1], scale[2] * flip_sign(xy[2]), p[3], fourth}, __builtin_shuffle(position, f, Ints{0, 1, 2, 7})};
}

// Rows 0 to 2 scaled by the node's scale; the fourth column of every row the float at w.
[[gnu::always_inline]] inline void put_scaled_rows(uint8_t* rdram, uint32_t node, uint32_t out, const float r[3][3],
                                                   uint32_t w) {
    if (!overlaps(out, 64, node + mem::model_node::scale, 12) && !overlaps(out, 64, w, 4)) {
        // Whole rows (the callers read them back as rows): the same products as below.
        const float fourth = ld(rdram, w);
        for (int i = 0; i < 3; i++) {
            const float s = node_f(rdram, node, mem::model_node::scale, i);
            store_row(rdram, el4(out, i, 0), Float4{s * r[i][0], s * r[i][1], s * r[i][2], fourth});
        }
        mem_u32(rdram, el4(out, 3, 3)) = mem_u32(rdram, w);
        return;
    }
    for (int i = 0; i < 3; i++) {
        const float s = node_f(rdram, node, mem::model_node::scale, i);
        for (int j = 0; j < 3; j++) st(rdram, el4(out, i, j), s * r[i][j]);
    }
    for (int i = 0; i < 4; i++) mem_u32(rdram, el4(out, i, 3)) = mem_u32(rdram, w);
}

// v transformed by guRotateRPYF(roll, pitch, heading), the angle arguments as float bits.
void rotated(uint8_t* rdram, recomp_context* ctx, uint32_t out, uint32_t roll, uint32_t pitch, uint32_t heading,
             const float v[3]) {
    StackFrame frame(ctx, 80);
    const uint32_t m = frame.base(), in = m + 64;
    call_game(rdram, ctx, guRotateRPYF, {m, roll, pitch, heading});
    for (int c = 0; c < 3; c++) st(rdram, in + 4u * c, v[c]);
    call_game(rdram, ctx, MtxTransformVector, {out, m, in});
}

uint32_t angle_word(uint8_t* rdram, uint32_t node, int i) { return mem_u32(rdram, node + mem::model_node::angles + 4u * i); }

// Whether kind 0's output at `out` leaves alone what the builder reads after its first store:
// the node's translation and scales and the fourth column's constant.
bool kind0_apart(uint32_t node, uint32_t out) {
    static_assert(mem::model_node::scale == mem::model_node::position + 12);
    return !overlaps(out, 64, node + mem::model_node::position, 24) && !overlaps(out, 64, mem::kind0_w, 4);
}

// Kind 0's matrix as rows, for an output kind0_apart allows: rows 0 to 2 the scaled
// orientation, row 3 the translation, the fourth column the constant. The orientation by the
// calls (or in place) as trig_unpatched says, or, given `held`, in place on those constants.
[[gnu::always_inline]] inline Rows kind0_rows(uint8_t* rdram, recomp_context* ctx, bool trig_unpatched, uint32_t node,
                                              const TrigConstants* held = nullptr) {
    if (held != nullptr) {
        float f12, f0;
        const Rows rows = kind0_rows_with(rdram, *held, node, f12, f0);
        recomp::set_fpr_float(ctx, 12, f12);
        recomp::set_fpr_float(ctx, 0, f0);
        return rows;
    }
    float r[3][3];
    euler_rows(rdram, ctx, trig_unpatched, node, mem::kind0_angle_scale, r);
    const float fourth = ld(rdram, mem::kind0_w);
    auto scaled = [&](int i) {
        const float s = node_f(rdram, node, mem::model_node::scale, i);
        return Float4{s * r[i][0], s * r[i][1], s * r[i][2], fourth};
    };
    return {scaled(0), scaled(1), scaled(2),
            Float4{node_f(rdram, node, mem::model_node::position, 0), node_f(rdram, node, mem::model_node::position, 1),
                   node_f(rdram, node, mem::model_node::position, 2), fourth}};
}

void build_kind0(uint8_t* rdram, recomp_context* ctx, bool trig_unpatched, uint32_t node, uint32_t out) {
    if (kind0_apart(node, out)) {
        store_rows(rdram, out, kind0_rows(rdram, ctx, trig_unpatched, node));
        return;
    }
    float r[3][3];
    euler_rows(rdram, ctx, trig_unpatched, node, mem::kind0_angle_scale, r);
    put_scaled_rows(rdram, node, out, r, mem::kind0_w);
    for (int c = 0; c < 3; c++) mem_u32(rdram, el4(out, 3, c)) = mem_u32(rdram, node + mem::model_node::position + 4u * c);
}

// Kind 1: the rotation and scale of kind 0 about the pivot (model_node::pivot), then the translation:
// a point p becomes (p - pivot) R + pivot + translation.
void build_kind1(uint8_t* rdram, recomp_context* ctx, bool trig_unpatched, uint32_t node, uint32_t out) {
    float r[3][3];
    euler_rows(rdram, ctx, trig_unpatched, node, mem::kind1_angle_scale, r);
    put_scaled_rows(rdram, node, out, r, mem::kind1_w);
    const float p[3] = {node_f(rdram, node, mem::model_node::pivot, 0), node_f(rdram, node, mem::model_node::pivot, 1), node_f(rdram, node, mem::model_node::pivot, 2)};
    for (int c = 0; c < 3; c++) {
        const float turned = (p[0] * ld(rdram, el4(out, 0, c)) + p[1] * ld(rdram, el4(out, 1, c))) +
                             p[2] * ld(rdram, el4(out, 2, c));
        st(rdram, el4(out, 3, c), (node_f(rdram, node, mem::model_node::position, c) + p[c]) - turned);
    }
}

// ApplyRowScales into dst of a source that dst does not overlap, given as the rows it holds:
// whole rows, the same products as the element-by-element form below.
// Gives the rows as they are left at dst.
[[gnu::always_inline]] inline Rows put_row_scaled(uint8_t* rdram, const Rows& src, uint32_t dst) {
    auto scaled = [](Float4 row) { return (Float4)((Ints)(row * splat<3>(row)) & Ints{-1, -1, -1, 0}); };
    Rows o{scaled(src.r0), scaled(src.r1), scaled(src.r2), src.r3};
    store_rows(rdram, dst, o);
    const uint32_t last = mem_u32(rdram, mem::row_scales_w);
    mem_u32(rdram, el4(dst, 3, 3)) = last;
    o.r3[3] = word_float(last);
    return o;
}

// NodeCalls::kind0_world_matrix's three steps for a node it takes, with sinf's and cosf's
// constants `k`: each step in its whole-row form, the local matrix and the product kept in
// registers between the steps, every store, and every read of console memory after one, made
// in the order of the three calls. Gives the rows left at dst; f12 and f0 as the calls leave
// them are put in `f12` and `f0`.
[[gnu::always_inline]] inline Rows kind0_world_rows(uint8_t* rdram, const TrigConstants& k, uint32_t node, uint32_t parent,
                                                    uint32_t w, uint32_t dst, float& f12, float& f0) {
    const Rows local_m = kind0_rows_with(rdram, k, node, f12, f0);
    store_rows(rdram, mem::node_scratch, local_m);
    const Rows product = concat_scaled_rows(load_rows(rdram, parent), local_m, ld(rdram, mem::concat_scaled_w));
    store_rows(rdram, w, product);
    return put_row_scaled(rdram, product, dst);
}

void apply_row_scales(uint8_t* rdram, uint32_t src, uint32_t dst) {
    if (!overlaps(src, 64, dst, 64)) {
        put_row_scaled(rdram, load_rows(rdram, src), dst);
        return;
    }
    for (int i = 0; i < 3; i++) {
        const float s = ld(rdram, el4(src, i, 3));
        for (int j = 0; j < 3; j++) st(rdram, el4(dst, i, j), ld(rdram, el4(src, i, j)) * s);
        st(rdram, el4(dst, i, 3), 0.0f);
    }
    for (int j = 0; j < 3; j++) mem_u32(rdram, el4(dst, 3, j)) = mem_u32(rdram, el4(src, 3, j));
    mem_u32(rdram, el4(dst, 3, 3)) = mem_u32(rdram, mem::row_scales_w);
}

void copy_unit_scales(uint8_t* rdram, uint32_t src, uint32_t dst) {
    if (src != dst)
        for (uint32_t i = 0; i < 16; i++) mem_u32(rdram, dst + 4 * i) = mem_u32(rdram, src + 4 * i);
    for (int i = 0; i < 3; i++) mem_u32(rdram, el4(dst, i, 3)) = mem_u32(rdram, mem::unit_row_scale);
}

constexpr GameFunction kBuilders[5] = {BuildNodeMatrixKind0, func_8009497C, BuildNodeMatrixKind2, BuildNodeMatrixKind3,
                                       BuildNodeMatrixKind4};

// NodeCalls::kind0_world_matrix for a node it takes (see below), inlined into the portable
// form and the AVX2 one: the product of the local matrix and the parent, with f12, f0 and the
// argument registers as the calls leave them.
[[gnu::always_inline]] inline void world_rows(uint8_t* rdram, recomp_context* ctx, uint32_t node, uint32_t parent, uint32_t w,
                                              uint32_t dst, const TrigConstants* held) {
    TrigConstants fresh;
    if (held == nullptr) {
        fresh = load_trig_constants(rdram);
        held = &fresh;
    }
    float f12, f0;
    kind0_world_rows(rdram, *held, node, parent, w, dst, f12, f0);
    recomp::set_fpr_float(ctx, 12, f12);
    recomp::set_fpr_float(ctx, 0, f0);
    abi::set_args(ctx, w, dst);
}

// The same with the processor's AVX2: the same operations in the same order (no fused
// multiply-add), in fewer instructions.
[[gnu::target("avx2")]] void world_rows_wide(uint8_t* rdram, recomp_context* ctx, uint32_t node, uint32_t parent, uint32_t w,
                                             uint32_t dst, const TrigConstants* held) {
    world_rows(rdram, ctx, node, parent, w, dst, held);
}

void world_rows_portable(uint8_t* rdram, recomp_context* ctx, uint32_t node, uint32_t parent, uint32_t w, uint32_t dst,
                         const TrigConstants* held) {
    world_rows(rdram, ctx, node, parent, w, dst, held);
}

bool g_wide = platform::cpu_features().avx2;

}  // namespace

namespace models {

TrigConstants load_trig_constants(uint8_t* rdram) {
    TrigConstants k{load_sin_constants(rdram), load_cos_constants(rdram), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    const SinConstants& s = k.sin;
    const CosConstants& c = k.cos;
    k.inverse_pi = TrigConstants::Pair{s.rpi, c.rpi};
    k.offset = TrigConstants::Pair{0.0, c.half};
    k.round_up = TrigConstants::Pair{s.round_up, c.half};
    k.round_down_negated = TrigConstants::Pair{-s.round_down, -c.half};
    k.half_again = TrigConstants::Pair{0.0, c.half_again};
    k.pi_high = TrigConstants::Pair{s.pihi, c.pihi};
    k.pi_low = TrigConstants::Pair{s.pilo, c.pilo};
    k.c1 = TrigConstants::Pair{s.c1, c.c1};
    k.c2 = TrigConstants::Pair{s.c2, c.c2};
    k.c3 = TrigConstants::Pair{s.c3, c.c3};
    k.c4 = TrigConstants::Pair{s.c4, c.c4};
    return k;
}

NodeCalls::NodeCalls()
    : local(abi::unpatched(func_800951CC)),
      kind0(abi::unpatched(BuildNodeMatrixKind0)),
      kind1(abi::unpatched(func_8009497C)),
      concat(abi::unpatched(MtxConcatScaled)),
      row_scales(abi::unpatched(ApplyRowScales)),
      unit_scales(abi::unpatched(CopyMatrixUnitScales)),
      walk(abi::unpatched(func_80095350)),
      trig(abi::unpatched({sinf, cosf})),
      kind0_world(local && kind0 && concat && row_scales && trig) {}

void NodeCalls::local_matrix(uint8_t* rdram, recomp_context* ctx, uint32_t node, uint32_t out) const {
    if (!local) {
        abi::call(func_800951CC, rdram, ctx, node, out);
        return;
    }
    abi::set_args(ctx, node, out);
    const uint32_t kind = recomp::mem_u8(rdram, node + mem::model_node::kind);
    if (kind == 0 && kind0)
        build_kind0(rdram, ctx, trig, node, out);
    else if (kind == 1 && kind1)
        build_kind1(rdram, ctx, trig, node, out);
    else if (kind < 5)
        abi::call(kBuilders[kind], rdram, ctx, node, out);
}

// call_game sets a0..a2 only, and the frame it carves for the call is given back.
void NodeCalls::combine(uint8_t* rdram, recomp_context* ctx, uint32_t out, uint32_t parent, uint32_t local_m) const {
    if (!concat) {
        call_game(rdram, ctx, MtxConcatScaled, {out, parent, local_m});
        return;
    }
    recomp::set_gpr32(ctx, reg::a0, out);
    recomp::set_gpr32(ctx, reg::a1, parent);
    recomp::set_gpr32(ctx, reg::a2, local_m);
    objects::concat_scaled(rdram, out, parent, local_m);
}

void NodeCalls::scale_rows(uint8_t* rdram, recomp_context* ctx, uint32_t src, uint32_t dst) const {
    if (!row_scales) {
        abi::call(ApplyRowScales, rdram, ctx, src, dst);
        return;
    }
    abi::set_args(ctx, src, dst);
    apply_row_scales(rdram, src, dst);
}

bool NodeCalls::kind0_world_matrix(uint8_t* rdram, recomp_context* ctx, uint32_t node, uint32_t parent, uint32_t w,
                                   uint32_t dst, const TrigConstants* held) const {
    constexpr uint32_t scratch = mem::node_scratch;
    if (!kind0_world || recomp::mem_u8(rdram, node + mem::model_node::kind) != 0 || !kind0_apart(node, scratch) ||
        overlaps(w, 64, parent, 64) || overlaps(w, 64, scratch, 64) || overlaps(w, 64, dst, 64))
        return false;
    (g_wide ? world_rows_wide : world_rows_portable)(rdram, ctx, node, parent, w, dst, held);
    return true;
}

}  // namespace models

namespace {

// NodeCalls::leading_kind0_nodes for a pass that takes them (see below), inlined into the
// portable form and the AVX2 one.
[[gnu::always_inline]] inline int32_t leading_run(uint8_t* rdram, recomp_context* ctx, uint32_t nodes, int32_t first,
                                                  int32_t end, uint32_t root, uint32_t w, TrigConstants& trig, bool& held) {
    constexpr uint32_t scratch = mem::node_scratch;
    auto apart_from_trig = [](uint32_t at, uint32_t size) { return !overlaps(at, size, trig_constants_first, trig_constants_size); };
    const bool frames_apart = apart_from_trig(scratch, 64) && apart_from_trig(w, 64);
    // The nodes of the run as one range (where it does not wrap): what is asked of each node's
    // bytes is asked of it once.
    const uint64_t nodes_from = nodes + uint64_t{mem::model_node::size} * static_cast<uint32_t>(first);
    const uint64_t nodes_size = uint64_t{mem::model_node::size} * static_cast<uint32_t>(end - first);
    const bool one_range = nodes_from + nodes_size <= (uint64_t{1} << 32);
    const bool nodes_apart = one_range && !overlaps(scratch, 64, static_cast<uint32_t>(nodes_from), static_cast<uint32_t>(nodes_size)) &&
                             !overlaps(scratch, 64, mem::kind0_w, 4);
    const bool nodes_apart_from_trig = one_range && !overlaps(static_cast<uint32_t>(nodes_from), static_cast<uint32_t>(nodes_size),
                                                               trig_constants_first, trig_constants_size);
    // A record's world matrix follows its direct one: the copy of the one to the other is a
    // copy between matrices apart, and the two are checked against the constants as one range.
    static_assert(mem::model_node_record::world == mem::model_node_record::direct + 64);
    float f12 = 0.0f, f0 = 0.0f;
    uint32_t direct = 0;
    bool fresh = held;
    int32_t i = first;
    for (; i < end; i++) {
        const uint32_t node = nodes + mem::model_node::size * static_cast<uint32_t>(i);
        const uint32_t data = recomp::mem_u32(rdram, node + mem::model_node::record);
        if (recomp::mem_u8(rdram, node + mem::model_node::kind) != 0 || (!nodes_apart && !kind0_apart(node, scratch)) ||
            overlaps(w, 64, data + mem::model_node_record::direct, 64))
            break;
        direct = data + mem::model_node_record::direct;
        if (!fresh) trig = load_trig_constants(rdram);
        store_rows(rdram, direct + 64, kind0_world_rows(rdram, trig, node, root, w, direct, f12, f0));
        recomp::mem_u16(rdram, node) |= mem::model_node::matrix_ready;
        fresh = frames_apart && apart_from_trig(direct, 128) && (nodes_apart_from_trig || apart_from_trig(node, 4));
    }
    held = fresh;
    if (i != first) {
        recomp::set_fpr_float(ctx, 12, f12);
        recomp::set_fpr_float(ctx, 0, f0);
        abi::set_args(ctx, w, direct);
    }
    return i;
}

// The same run with the processor's AVX2: the same operations on the same lanes in the same
// order (no fused multiply-add), in fewer instructions.
[[gnu::target("avx2")]] int32_t leading_run_wide(uint8_t* rdram, recomp_context* ctx, uint32_t nodes, int32_t first,
                                                 int32_t end, uint32_t root, uint32_t w, TrigConstants& trig, bool& held) {
    return leading_run(rdram, ctx, nodes, first, end, root, w, trig, held);
}

int32_t leading_run_portable(uint8_t* rdram, recomp_context* ctx, uint32_t nodes, int32_t first, int32_t end,
                             uint32_t root, uint32_t w, TrigConstants& trig, bool& held) {
    return leading_run(rdram, ctx, nodes, first, end, root, w, trig, held);
}

}  // namespace

namespace models {

bool wide_in_place() { return g_wide; }

void set_wide_in_place(bool on) { g_wide = on && platform::cpu_features().avx2; }

int32_t NodeCalls::leading_kind0_nodes(uint8_t* rdram, recomp_context* ctx, uint32_t nodes, int32_t first, int32_t end,
                                       uint32_t root, uint32_t w, TrigConstants& trig, bool& held) const {
    if (!kind0_world || overlaps(w, 64, root, 64) || overlaps(w, 64, mem::node_scratch, 64)) return first;
    return (g_wide ? leading_run_wide : leading_run_portable)(rdram, ctx, nodes, first, end, root, w, trig, held);
}

void NodeCalls::unit_rows(uint8_t* rdram, recomp_context* ctx, uint32_t src, uint32_t dst) const {
    if (!unit_scales) {
        abi::call(CopyMatrixUnitScales, rdram, ctx, src, dst);
        return;
    }
    abi::set_args(ctx, src, dst);
    copy_unit_scales(rdram, src, dst);
}

}  // namespace models

GAME_FUNC(BuildNodeMatrixKind0) { build_kind0(rdram, ctx, abi::unpatched({sinf, cosf}), abi::a0(ctx), abi::a1(ctx)); }

GAME_FUNC(func_8009497C) { build_kind1(rdram, ctx, abi::unpatched({sinf, cosf}), abi::a0(ctx), abi::a1(ctx)); }

GAME_FUNC(BuildNodeMatrixKind2) {
    const uint32_t node = abi::a0(ctx), out = abi::a1(ctx);
    const float k = ld(rdram, mem::kind2_angle_scale);
    const float a = flip_sign(node_f(rdram, node, mem::model_node::angles, 0)) * k, b = flip_sign(node_f(rdram, node, mem::model_node::angles, 1)) * k,
                c = flip_sign(node_f(rdram, node, mem::model_node::angles, 2)) * k;
    TrigRun trig(rdram, ctx);
    const float sa = trig.sin(a), ca = trig.cos(a);
    const float sb = trig.sin(b), cb = trig.cos(b);
    const float sc = trig.sin(c), cc = trig.cos(c);
    const float rows[3][3] = {
        {cc * ca, flip_sign(sc) * ca, sa},
        {sc * cb + cc * sa * sb, cc * cb - sa * sc * sb, flip_sign(ca) * sb},
        {sc * sb - cc * sa * cb, cc * sb + sa * sc * cb, ca * cb},
    };
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) st(rdram, el4(out, i, j), rows[i][j]);
        mem_u32(rdram, el4(out, i, 3)) = mem_u32(rdram, node + mem::model_node::scale + 4u * i);
    }
    for (int j = 0; j < 3; j++) mem_u32(rdram, el4(out, 3, j)) = mem_u32(rdram, node + mem::model_node::position + 4u * j);
    mem_u32(rdram, el4(out, 3, 3)) = mem_u32(rdram, mem::kind2_w);
}

GAME_FUNC(BuildNodeMatrixKind3) {
    const uint32_t node = abi::a0(ctx), out = abi::a1(ctx);
    const float k = ld(rdram, mem::kind3_length);
    const float ahead[3] = {0.0f, 0.0f, k};
    StackFrame frame(ctx, 16);
    const uint32_t d = frame.base();
    rotated(rdram, ctx, d, angle_word(rdram, node, 1), angle_word(rdram, node, 0), 0, ahead);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++) st(rdram, el4(out, i, j), i == 2 ? ld(rdram, d + 4u * j) : 0.0f);
    for (int i = 0; i < 4; i++) st(rdram, el4(out, i, 3), k);
}

GAME_FUNC(BuildNodeMatrixKind4) {
    const uint32_t node = abi::a0(ctx), out = abi::a1(ctx);
    const float k = ld(rdram, mem::kind4_length);
    const float ahead[3] = {0.0f, 0.0f, k}, upward[3] = {0.0f, k, 0.0f};
    StackFrame frame(ctx, 32);
    const uint32_t d = frame.base(), up = d + 16;
    rotated(rdram, ctx, d, angle_word(rdram, node, 1), angle_word(rdram, node, 0), 0, ahead);
    rotated(rdram, ctx, up, 0, 0, angle_word(rdram, node, 2), upward);
    uint32_t eye[3], target[3];
    for (int c = 0; c < 3; c++) {
        eye[c] = mem_u32(rdram, node + mem::model_node::position + 4u * c);
        target[c] = float_word(word_float(eye[c]) - ld(rdram, d + 4u * c));
    }
    call_game(rdram, ctx, BuildLookAtMatrix,
              {out, eye[0], eye[1], eye[2], target[0], target[1], target[2], mem_u32(rdram, up), mem_u32(rdram, up + 4),
               mem_u32(rdram, up + 8)});
}

GAME_FUNC(BuildLookAtMatrix) {
    build_look_at(rdram, ctx, abi::arg(rdram, ctx, 0), {mem::side_min_length, mem::side_numerator, mem::models_look_at_w, mem::last_side_vector});
}

GAME_FUNC(func_800951CC) {
    const uint32_t node = abi::a0(ctx), out = abi::a1(ctx);
    const uint32_t kind = recomp::mem_u8(rdram, node + mem::model_node::kind);
    if (kind < 5) abi::call(kBuilders[kind], rdram, ctx, node, out);
}

GAME_FUNC(ApplyRowScales) { apply_row_scales(rdram, abi::a0(ctx), abi::a1(ctx)); }

GAME_FUNC(CopyMatrixUnitScales) { copy_unit_scales(rdram, abi::a0(ctx), abi::a1(ctx)); }

}  // namespace game
