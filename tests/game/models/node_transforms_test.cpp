// Node transforms bit for bit against references in the same single-precision order: the
// local-matrix builders by kind, the look-at builder, and the node pass with its camera node
// (flags 0x8, 0x10, 0x40, 0x4000), leading nodes (flag 0x20) and hierarchies, then the
// fixed-point conversion, node offsets and deltas.
#include <bit>
#include <cmath>
#include <limits>

#include "game/models/models_fixture.h"
#include "memory/memory.h"
#include "objects/geometry.h"
#include "trig_constants.h"

namespace {

using namespace modeltest;
using objtest::get;
using objtest::identity;
using objtest::same_bits;

const float kDeg = objtest::kPi / 180.0f;

// Game routines with their own tests, as pieces of the references.
Mat4 call_out(GameFunction f, const Mat4& a, const Mat4& b) {
    const uint32_t out = kit::alloc(64);
    kit::call(f, out, objtest::floats(a), objtest::floats(b));
    return get(out);
}
Mat4 under(const Mat4& parent, const Mat4& local) { return call_out(game::MtxConcatScaled, parent, local); }
Mat4 inverse(const Mat4& m) {
    const uint32_t out = kit::alloc(64);
    kit::call(game::MtxInvertOrtho, objtest::floats(m), out);
    return get(out);
}
Mat4 rpy(float r, float p, float h) {
    const uint32_t out = kit::alloc(64);
    kit::call(game::guRotateRPYF, out, r, p, h);
    return get(out);
}
std::vector<uint8_t> fixed(const Mat4& m) {
    const uint32_t out = kit::alloc(64);
    kit::call(game::guMtxF2L, objtest::floats(m), out);
    return kit::read_bytes(out, 64);
}

// Row scales applied: rows 0 to 2 times their fourth column, which becomes 0; [3][3] 1.0.
Mat4 row_scaled(const Mat4& m) {
    Mat4 r = m;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) r[4 * i + j] = m[4 * i + j] * m[4 * i + 3];
        r[4 * i + 3] = 0.0f;
    }
    r[15] = 1.0f;
    return r;
}
Mat4 unit_scales(Mat4 m) {
    m[3] = m[7] = m[11] = 1.0f;
    return m;
}

Mat4 kind0(const NodeDesc& n, float w) {
    const float ax = n.angles[0] * kDeg, ay = n.angles[1] * kDeg, az = n.angles[2] * kDeg;
    const float sy = std::sin(ay), cy = std::cos(ay), sx = std::sin(ax), cx = std::cos(ax), sz = std::sin(az),
                cz = std::cos(az);
    const float s[3] = {n.scale[0], n.scale[1], n.scale[2]};
    return {s[0] * (sx * sy * sz + cx * cz), s[0] * (sz * cy), s[0] * (sz * sy * cx - sx * cz), w,
            s[1] * (sx * sy * cz - cx * sz), s[1] * (cy * cz), s[1] * (sy * cx * cz + sx * sz), w,
            s[2] * (sx * cy),                s[2] * -sy,       s[2] * (cx * cy),                w,
            n.translation[0],               n.translation[1], n.translation[2],               w};
}

Mat4 kind1(const NodeDesc& n) {
    Mat4 m = kind0(n, 1.0f);
    for (int c = 0; c < 3; c++) {
        const float turned = (n.pivot[0] * m[c] + n.pivot[1] * m[4 + c]) + n.pivot[2] * m[8 + c];
        m[12 + c] = (n.translation[c] + n.pivot[c]) - turned;
    }
    return m;
}

Mat4 kind2(const NodeDesc& n) {
    const float a = -n.angles[0] * kDeg, b = -n.angles[1] * kDeg, c = -n.angles[2] * kDeg;
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
                cc = std::cos(c);
    return {cc * ca,                 -sc * ca,                sa,       n.scale[0],
            sc * cb + cc * sa * sb,  cc * cb - sa * sc * sb,  -ca * sb, n.scale[1],
            sc * sb - cc * sa * cb,  cc * sb + sa * sc * cb,  ca * cb,  n.scale[2],
            n.translation[0],        n.translation[1],        n.translation[2], 1.0f};
}

// (0, 0, k) or (0, k, 0) turned by a rotation matrix, as the vector transform sums it.
std::array<float, 3> turned(const Mat4& r, const std::array<float, 3>& v) {
    std::array<float, 3> o{};
    for (int c = 0; c < 3; c++) o[c] = (v[0] * r[c] + v[1] * r[4 + c]) + v[2] * r[8 + c];
    return o;
}

Mat4 kind3(const NodeDesc& n) {
    const std::array<float, 3> d = turned(rpy(n.angles[1], n.angles[0], 0.0f), {0, 0, 2.0f});
    return {0, 0, 0, 2.0f, 0, 0, 0, 2.0f, d[0], d[1], d[2], 2.0f, 0, 0, 0, 2.0f};
}

// The look-at reference; `side` is the side vector kept between calls.
Mat4 look_at(const std::array<float, 3>& eye, const std::array<float, 3>& target, const std::array<float, 3>& up,
             std::array<float, 3>& side) {
    float f[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    const float inv = 1.0f / std::sqrt((f[0] * f[0] + f[1] * f[1]) + f[2] * f[2]);
    for (float& x : f) x = x * inv;
    float r[3] = {up[1] * f[2] - up[2] * f[1], up[2] * f[0] - up[0] * f[2], up[0] * f[1] - up[1] * f[0]};
    const float len = std::sqrt((r[0] * r[0] + r[1] * r[1]) + r[2] * r[2]);
    if (static_cast<double>(len) >= 1e-5) {
        const float k = static_cast<float>(1.0 / static_cast<double>(len));
        for (int c = 0; c < 3; c++) side[c] = r[c] * k;
    }
    const float u[3] = {f[1] * side[2] - f[2] * side[1], f[2] * side[0] - f[0] * side[2], f[0] * side[1] - f[1] * side[0]};
    return {side[0], side[1], side[2], 0, u[0], u[1], u[2], 0, f[0], f[1], f[2], 0, eye[0], eye[1], eye[2], 1.0f};
}

Mat4 kind4(const NodeDesc& n, std::array<float, 3>& side) {
    const std::array<float, 3> d = turned(rpy(n.angles[1], n.angles[0], 0.0f), {0, 0, 1.0f});
    const std::array<float, 3> up = turned(rpy(0.0f, 0.0f, n.angles[2]), {0, 1.0f, 0});
    const std::array<float, 3>& eye = n.translation;
    return look_at(eye, {eye[0] - d[0], eye[1] - d[1], eye[2] - d[2]}, up, side);
}

NodeDesc random_node(objtest::Inputs& in, uint8_t kind) {
    NodeDesc n;
    n.kind = kind;
    n.angles = in.array<3>(180.0f);
    n.translation = in.array<3>(50.0f);
    for (float& s : n.scale) s = 0.5f + std::fabs(in.next(2.0f));
    n.pivot = in.array<3>(5.0f);
    return n;
}

uint32_t node_in_memory(const NodeDesc& n) {
    const uint32_t a = kit::alloc(64);
    kit::w8(a + 2, n.kind);
    objtest::put(a + 0x10, n.angles);
    objtest::put(a + 0x1C, n.translation);
    objtest::put(a + 0x28, n.scale);
    objtest::put(a + 0x34, n.pivot);
    return a;
}

Mat4 built(const NodeDesc& n) {
    const uint32_t out = objtest::floats(Mat4{});
    kit::call(game::func_800951CC, node_in_memory(n), out);
    return get(out);
}

TEST_F(ModelsTest, NodeBuildersFollowTheirFormulas) {
    objtest::Inputs in(23);
    std::array<float, 3> side{};
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        const NodeDesc n0 = random_node(in, 0), n1 = random_node(in, 1), n2 = random_node(in, 2),
                       n3 = random_node(in, 3), n4 = random_node(in, 4);
        EXPECT_TRUE(same_bits(built(n0), kind0(n0, 1.0f)));
        EXPECT_TRUE(same_bits(built(n1), kind1(n1)));
        EXPECT_TRUE(same_bits(built(n2), kind2(n2)));
        EXPECT_TRUE(same_bits(built(n3), kind3(n3)));
        const Mat4 want4 = kind4(n4, side);
        EXPECT_TRUE(same_bits(built(n4), want4));
        EXPECT_TRUE(same_bits(get<3>(game::mem::last_side_vector), side));
    }
    // A kind above 4 leaves the output as it was.
    NodeDesc odd;
    odd.kind = 5;
    const uint32_t out = objtest::floats(Mat4{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    kit::call(game::func_800951CC, node_in_memory(odd), out);
    EXPECT_EQ(get(out)[0], 9.0f);
}

TEST_F(ModelsTest, KindZeroWithoutAnglesIsTheIdentityOrientation) {
    kit::wf32(game::mem::kind0_w, 0.5f);
    NodeDesc n;
    n.translation = {1.0f, -2.0f, 3.0f};
    const Mat4 m = built(n);
    EXPECT_TRUE(same_bits(m, Mat4{1, 0, 0, 0.5f, 0, 1, 0, 0.5f, 0, -0.0f, 1, 0.5f, 1, -2, 3, 0.5f}));
}

// An output laid over the node's own scales: each row reads its scale after the rows before it
// were stored, as the element-by-element stores leave it. The output starts at the second scale,
// so row 0 writes the scales of rows 1 and 2 before they are read.
TEST_F(ModelsTest, KindZeroOverItsOwnScalesReadsEachAfterTheRowsBefore) {
    objtest::Inputs in(41);
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE(round);
        NodeDesc n = random_node(in, 0);
        NodeDesc unit = n;
        unit.scale = {1.0f, 1.0f, 1.0f};
        const Mat4 r = kind0(unit, 1.0f);  // the orientation alone
        const uint32_t node = node_in_memory(n);
        kit::alloc(64);  // room for the output past the node
        const uint32_t out = node + 0x2C;
        kit::call(game::BuildNodeMatrixKind0, node, out);
        Mat4 want{};
        const float scales[3] = {n.scale[0], n.scale[0] * r[0], n.scale[0] * r[1]};
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++) want[4 * i + j] = scales[i] * r[4 * i + j];
            want[4 * i + 3] = 1.0f;
        }
        for (int j = 0; j < 3; j++) want[12 + j] = n.translation[j];
        want[15] = 1.0f;
        EXPECT_TRUE(same_bits(get(out), want));
    }
}

TEST_F(ModelsTest, LookAtAlongTheUpVectorKeepsTheLastSideVector) {
    const uint32_t out = kit::alloc(64);
    std::array<float, 3> side{};
    kit::call(game::BuildLookAtMatrix, out, 0.0f, 0.0f, 10.0f, 1.0f, 2.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_TRUE(same_bits(get(out), look_at({0, 0, 10}, {1, 2, 0}, {0, 1, 0}, side)));
    const std::array<float, 3> kept = side;
    // Up parallel to the view direction: no side vector of its own.
    kit::call(game::BuildLookAtMatrix, out, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f);
    const Mat4 m = get(out);
    EXPECT_TRUE(same_bits(std::array<float, 3>{m[0], m[1], m[2]}, kept));
    EXPECT_TRUE(same_bits(m, look_at({0, 5, 0}, {0, 0, 0}, {0, 3, 0}, side)));
    EXPECT_TRUE(same_bits(get<3>(game::mem::last_side_vector), kept));
}

// ApplyRowScales in the console order on host floats (the two may overlap): rows 0 to 2 times
// their fourth element, each element stored at once, then the row's fourth 0.0; the last row's
// first three copied, and its fourth the constant.
void sim_row_scales(float* dst, const float* src, float w) {
    for (int i = 0; i < 3; i++) {
        const float s = src[4 * i + 3];
        for (int j = 0; j < 3; j++) dst[4 * i + j] = src[4 * i + j] * s;
        dst[4 * i + 3] = 0.0f;
    }
    for (int j = 0; j < 3; j++) dst[12 + j] = src[12 + j];
    dst[15] = w;
}

TEST_F(ModelsTest, RowScalesApartAndOverlapping) {
    kit::wf32(game::mem::row_scales_w, 0.25f);
    objtest::Inputs in(31);
    // Where the output starts, in floats from the input: apart, in place, and a row either side.
    for (int shift : {24, 0, 4, -4}) {
        SCOPED_TRACE(shift);
        std::array<float, 56> host = in.array<56>();
        host[16 + 3] = -0.0f;                                     // a row scaled by -0.0
        host[16 + 1] = std::numeric_limits<float>::infinity();  // and an infinity in it
        const uint32_t area = objtest::floats(host);
        const uint32_t src = area + 4 * 16, dst = src + static_cast<uint32_t>(4 * shift);
        sim_row_scales(host.data() + 16 + shift, host.data() + 16, 0.25f);
        kit::call(game::ApplyRowScales, src, dst);
        EXPECT_TRUE(same_bits(get<56>(area), host));
    }
}

// A model whose first node carries the camera; lights count the leading nodes plus one.
class NodePassTest : public ModelsTest {
protected:
    // Adds the model and opens the directory; every instance has its own copy of it.
    void model(const std::vector<NodeDesc>& nodes, bool camera, int lights) {
        ModelDesc desc;
        desc.nodes = nodes;
        if (camera) desc.camera = add_camera(camera_);
        for (int i = 0; i < lights; i++) desc.lights.push_back(add_light());
        id_ = add_model(desc);
        open();
    }
    uint32_t instance() const { return kit::call(game::CreateModelInstance, id_).u32(); }
    uint32_t make(const std::vector<NodeDesc>& nodes, bool camera, int lights) {
        model(nodes, camera, lights);
        return instance();
    }
    static uint32_t data(uint32_t inst, uint32_t i) { return data_of(kit::r32(inst), i); }
    // Runs `f` with the kind-0 nodes in one go in each of their forms: with the processor's
    // AVX2 (where it has it) and the portable one; the default is put back after.
    template <typename F>
    static void each_in_place_form(F f) {
        const bool by_default = game::models::wide_in_place();
        for (const bool wide : {true, false}) {
            SCOPED_TRACE(wide ? "AVX2 where present" : "portable");
            game::models::set_wide_in_place(wide);
            if (!wide) {
                ASSERT_FALSE(game::models::wide_in_place()) << "the portable form is not taken";
            }
            f();
        }
        game::models::set_wide_in_place(by_default);
    }
    // What the last node pass over an instance left: the world matrices of its first `count`
    // nodes, f0 and f12, appended to `out`.
    static std::vector<uint8_t> pass_results(uint32_t inst, uint32_t count, std::vector<uint8_t> out = {}) {
        for (uint32_t i = 0; i < count; i++) {
            const std::vector<uint8_t> m = kit::read_bytes(data(inst, i) + 0x80, 0x80);
            out.insert(out.end(), m.begin(), m.end());
        }
        const recomp_context& r = kit::last_context();
        for (const uint32_t word : {r.fpr[0].u32.lo, r.fpr[12].u32.lo})
            for (int b = 0; b < 4; b++) out.push_back(static_cast<uint8_t>(word >> (8 * b)));
        return out;
    }
    static uint16_t node_flags(uint32_t inst, uint32_t i) { return kit::r16(node(kit::r32(inst), i)); }
    CameraDesc camera_{70.0f, 4.0f, 800.0f, 1.5f};
    int32_t id_ = 0;
};

TEST_F(NodePassTest, CameraNodeByFlags) {
    objtest::Inputs in(5);
    const NodeDesc cam = random_node(in, 0);
    model({cam, NodeDesc{}}, true, 0);
    const Mat4 placement = unit_scales(rpy(10.0f, 20.0f, 30.0f));
    const Mat4 held = rpy(-40.0f, 5.0f, 60.0f);  // the instance's camera matrix before the pass
    const struct {
        uint32_t flags;
        uint8_t parity;
    } cases[] = {{0, 0}, {0x10, 1}, {0x08, 0}, {0x18, 1}, {0x4004, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const uint32_t inst = instance();
        const uint32_t camera = kit::r32(kit::r32(inst) + 0x34);
        kit::w32(inst + 0x1F4, c.flags);
        kit::w8(inst + 0x1FB, c.parity);
        objtest::put(inst + 0x88, placement);
        objtest::put(inst + 0xC8, held);
        kit::call(game::func_800953EC, inst);

        const Mat4 root = unit_scales(c.flags & 0x4 ? placement : identity());
        const Mat4 local = kind0(cam, 1.0f);
        Mat4 w;
        switch (c.flags & 0x18) {
            case 0x00: w = under(root, local); break;
            case 0x10: w = unit_scales(local); break;
            case 0x08: w = under(local, unit_scales(held)); break;
            default: w = unit_scales(held); break;
        }
        const Mat4 world = row_scaled(w);
        Mat4 direct = world;
        for (int k = 12; k < 15; k++) direct[k] = direct[k] * 0.5f;
        const uint32_t d = data(inst, 0);
        EXPECT_TRUE(same_bits(get(d + 0xC0), world));
        EXPECT_TRUE(same_bits(get(d + 0x80), direct));
        EXPECT_TRUE(same_bits(get(inst + 0xC8), world));
        EXPECT_TRUE(same_bits(get(inst + 0x108), inverse(world)));
        EXPECT_TRUE(same_bits(get(inst + 0x148), inverse(direct)));
        EXPECT_EQ(node_flags(inst, 0) & 0x2, 0x2);

        const uint32_t p = kit::alloc(64), norm = kit::alloc(8);
        kit::call(game::guPerspectiveF, p, norm, camera_.fov, camera_.aspect, camera_.near * 0.5f, camera_.far * 0.5f, 1.0f);
        EXPECT_TRUE(same_bits(get(inst + 0x188), get(p)));
        EXPECT_EQ(kit::r16(camera + game::mem::model_camera::norms + 2 * c.parity), kit::r16(norm));
        EXPECT_EQ(kit::r16(camera + game::mem::model_camera::norms + 2 * (1 - c.parity)), 0u) << "the other buffer's value is left";
        const Mat4 view_projection = call_out(game::MtxMul, get(p), inverse(direct));
        const uint32_t out = kit::r32(camera + game::mem::model_camera::fixed) + 64 * c.parity;
        EXPECT_EQ(kit::read_bytes(out, 64), fixed(c.flags & 0x4000 ? get(p) : view_projection));
        EXPECT_EQ(kit::r8(inst + 0x2AC), 1u);
    }
}

TEST_F(NodePassTest, Flag40LeavesTheCameraAloneButItsNodeIsStillPassed) {
    objtest::Inputs in(6);
    const NodeDesc cam = random_node(in, 0), lead = random_node(in, 2);
    const uint32_t inst = make({cam, lead}, true, 2);
    const Mat4 held = rpy(1.0f, 2.0f, 3.0f);
    objtest::put(inst + 0xC8, held);
    kit::w32(inst + 0x1F4, 0x40);
    const std::vector<uint8_t> before = kit::read_bytes(data(inst, 0) + 0x80, 0x80);
    kit::call(game::func_800953EC, inst);
    EXPECT_EQ(kit::read_bytes(data(inst, 0) + 0x80, 0x80), before);
    EXPECT_TRUE(same_bits(get(inst + 0xC8), held));
    EXPECT_EQ(node_flags(inst, 0) & 0x2, 0);
    EXPECT_TRUE(same_bits(get(data(inst, 1) + 0x80), row_scaled(under(unit_scales(identity()), kind2(lead)))));
}

TEST_F(NodePassTest, LeadingNodesAndHierarchies) {
    objtest::Inputs in(7);
    // Nodes 0 and 1 lead; 2 is a hierarchy root over 3 (which has 4 under it) and 6; 5 is neither.
    std::vector<NodeDesc> nodes;
    for (uint8_t k : {0, 2, 0, 4, 3, 0, 0}) nodes.push_back(random_node(in, k));
    nodes[2].flags = 0x100;
    nodes[2].children = {3, 6};
    nodes[3].children = {4};
    nodes[3].flags = 0x2;  // computed as a leading node in an earlier pass
    const Mat4 placement = rpy(15.0f, -25.0f, 35.0f);
    model(nodes, false, 3);
    for (uint32_t flags : {0x4u, 0x24u}) {
        SCOPED_TRACE(flags);
        const uint32_t inst = instance();
        kit::w32(inst + 0x1F4, flags);
        objtest::put(inst + 0x88, placement);
        const std::vector<uint8_t> untouched = kit::read_bytes(data(inst, 5) + 0x80, 0x80);
        kit::call(game::func_800953EC, inst);

        const Mat4 root = unit_scales(placement);
        std::array<float, 3> side{};
        const Mat4 locals[5] = {kind0(nodes[0], 1.0f), kind2(nodes[1]), kind0(nodes[2], 1.0f), kind4(nodes[3], side),
                                kind3(nodes[4])};
        for (uint32_t i = 0; i < 2; i++) {
            const Mat4 want = row_scaled(flags & 0x20 ? locals[i] : under(root, locals[i]));
            EXPECT_TRUE(same_bits(get(data(inst, i) + 0x80), want)) << "leading node " << i;
            EXPECT_TRUE(same_bits(get(data(inst, i) + 0xC0), want)) << "leading node " << i;
            EXPECT_EQ(node_flags(inst, i) & 0x12, 0x2);
        }
        const Mat4 w2 = under(root, locals[2]), w3 = under(w2, locals[3]), w4 = under(w3, locals[4]);
        const Mat4 w6 = under(w2, kind0(nodes[6], 1.0f));
        EXPECT_TRUE(same_bits(get(data(inst, 2) + 0xC0), row_scaled(w2)));
        EXPECT_TRUE(same_bits(get(data(inst, 3) + 0xC0), row_scaled(w3)));
        EXPECT_TRUE(same_bits(get(data(inst, 4) + 0xC0), row_scaled(w4)));
        EXPECT_TRUE(same_bits(get(data(inst, 6) + 0xC0), row_scaled(w6))) << "the second child";
        for (uint32_t i : {2u, 3u, 4u, 6u}) EXPECT_EQ(node_flags(inst, i) & 0x12, 0x10) << "walked node " << i;
        EXPECT_EQ(kit::read_bytes(data(inst, 5) + 0x80, 0x80), untouched);

        // The fixed-point form of the nodes computed directly, for the buffer being written.
        kit::w8(inst + 0x1FB, 1);
        const std::vector<uint8_t> walked = kit::read_bytes(data(inst, 2) + 0x40, 64);
        kit::call(game::ConvertNodeMatrices, inst);
        const recomp_context& left = kit::last_context();
        const std::array<uint64_t, 4> args = {left.gpr[4], left.gpr[5], left.gpr[6], left.gpr[7]};
        for (uint32_t i = 0; i < 2; i++) EXPECT_EQ(kit::read_bytes(data(inst, i) + 0x40, 64), fixed(get(data(inst, i) + 0x80)));
        EXPECT_EQ(kit::read_bytes(data(inst, 2) + 0x40, 64), walked);
        // The argument registers as the last conversion (of node 1) leaves them.
        EXPECT_EQ(args, (std::array<uint64_t, 4>{static_cast<uint64_t>(static_cast<int32_t>(data(inst, 1) + 0x80)),
                                                 static_cast<uint64_t>(static_cast<int32_t>(data(inst, 1) + 0x40)), 0, 0}));
    }
}

// The pass computes its callees in place only while none is patched: a mod's function or a
// test double in the place of any of them is called.
int g_pass_calls = 0;
void count_pass_call(uint8_t*, recomp_context*) { g_pass_calls++; }

TEST_F(NodePassTest, PatchedCalleesAreCalled) {
    objtest::Inputs in(11);
    std::vector<NodeDesc> nodes;
    for (uint8_t k : {0, 1, 0, 0}) nodes.push_back(random_node(in, k));
    nodes[2].flags = 0x100;
    nodes[2].children = {3};
    model(nodes, false, 3);
    const GameFunction callees[] = {game::sinf,           game::cosf,           game::func_800951CC,
                                    game::BuildNodeMatrixKind0, game::func_8009497C, game::MtxConcatScaled,
                                    game::ApplyRowScales, game::CopyMatrixUnitScales, game::func_80095350,
                                    game::guMtxF2L};
    for (size_t i = 0; i < std::size(callees); i++) {
        const uint32_t inst = instance();
        kit::w32(inst + 0x1F4, 0x4);
        g_pass_calls = 0;
        kit::Doubles patch;  // only this one is put back afterwards
        patch.replace(callees[i], count_pass_call);
        kit::call(game::func_800953EC, inst);
        kit::call(game::ConvertNodeMatrices, inst);
        patch.restore();
        EXPECT_GT(g_pass_calls, 0) << "callee " << i;
    }
}

// MtxConcatScaled as built, through a double: while it is patched, the pass makes each node's
// calls one by one.
void concat_as_built(uint8_t* rdram, recomp_context* ctx) {
    game::objects::concat_scaled(rdram, kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1), kit::arg_u32(ctx, 2));
}

// Kind-0 nodes, leading and walked, have their world matrices worked out in one go: what that
// leaves (the records, the scratch matrix, the pass's frames below the stack pointer, the
// argument registers, f0 and f12) is what the calls one by one leave.
TEST_F(NodePassTest, KindZeroNodesInOneGoLeaveWhatTheCallsLeave) {
    objtest::Inputs in(12);
    std::vector<NodeDesc> nodes;
    for (int i = 0; i < 6; i++) nodes.push_back(random_node(in, 0));
    nodes[2].flags = 0x100;  // nodes 0 and 1 lead; 2 is a hierarchy root over 3 (over 5) and 4
    nodes[2].children = {3, 4};
    nodes[3].children = {5};
    model(nodes, false, 3);
    const uint32_t inst = instance();
    kit::w32(inst + 0x1F4, 0x4);
    objtest::put(inst + 0x88, rpy(12.0f, -30.0f, 48.0f));
    doubles_.restore();  // the library's own sinf and cosf, which the one go takes in place
    struct Outcome {
        std::vector<uint8_t> written;
        std::array<uint64_t, 5> gprs;  // a0..a3 and sp
        uint32_t f0, f12;
    };
    kit::call(game::func_800953EC, inst);
    const uint32_t frames = static_cast<uint32_t>(kit::last_context().gpr[29]) - 0x200;
    const std::vector<std::pair<uint32_t, uint32_t>> written = {
        {game::mem::node_scratch, 64}, {frames, 0x200}, {data(inst, 0) + 0x80, 0x80}, {data(inst, 1) + 0x80, 0x80},
        {data(inst, 2) + 0xC0, 64},    {data(inst, 3) + 0xC0, 64}, {data(inst, 4) + 0xC0, 64}, {data(inst, 5) + 0xC0, 64}};
    auto pass = [&] {
        for (const auto& [at, size] : written)
            for (uint32_t i = 0; i < size; i++) kit::w8(at + i, 0xA5);  // the pass writes them afresh
        kit::call(game::func_800953EC, inst);
        const recomp_context& c = kit::last_context();
        Outcome o{{}, {c.gpr[4], c.gpr[5], c.gpr[6], c.gpr[7], c.gpr[29]}, c.fpr[0].u32.lo, c.fpr[12].u32.lo};
        for (const auto& [at, size] : written) {
            const std::vector<uint8_t> bytes = kit::read_bytes(at, size);
            o.written.insert(o.written.end(), bytes.begin(), bytes.end());
        }
        return o;
    };
    std::vector<Outcome> in_one_go;
    each_in_place_form([&] { in_one_go.push_back(pass()); });
    kit::Doubles patch;
    patch.replace(game::MtxConcatScaled, concat_as_built);
    const Outcome by_calls = pass();
    for (const Outcome& o : in_one_go) {
        EXPECT_EQ(o.written, by_calls.written);
        EXPECT_EQ(o.gprs, by_calls.gprs);
        EXPECT_EQ(o.f0, by_calls.f0);
        EXPECT_EQ(o.f12, by_calls.f12);
    }
}

// The leading kind-0 nodes done in one go take sinf's and cosf's constants as read for an
// earlier node only while nothing written since overlaps them: a node whose record has its
// direct or world matrix over those constants changes the sines and cosines of the nodes
// after it, as the calls one by one see them.
TEST_F(NodePassTest, LeadingNodesWrittenOverTheTrigConstantsChangeTheNextNodes) {
    objtest::Inputs in(13);
    std::vector<NodeDesc> nodes;
    for (int i = 0; i < 4; i++) nodes.push_back(random_node(in, 0));
    model(nodes, false, 5);
    const uint32_t instances[2] = {instance(), instance()};
    doubles_.restore();  // the library's own sinf and cosf, which the one go takes in place
    kit::plant_trig_constants();
    const uint32_t constants = game::mem::cos_c1, size = game::mem::sin_round_down + 8 - game::mem::cos_c1;
    const std::vector<uint8_t> planted = kit::read_bytes(constants, size);
    const struct {
        const char* what;
        uint32_t record;  // node 1's record, laid over the constants
    } cases[] = {
        {"world matrix over the sine constants", game::mem::sin_c1 - 0xC0},
        {"direct matrix over the cosine constants", game::mem::cos_c1 - 0x80 + 8},
    };
    for (size_t k = 0; k < std::size(cases); k++) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.what);
        const uint32_t inst = instances[k];
        kit::w32(inst + 0x1F4, 0x4);
        objtest::put(inst + 0x88, rpy(-12.0f, 30.0f, 8.0f));
        kit::w32(node(kit::r32(inst), 1) + 0x0C, c.record);
        auto pass = [&] {
            for (uint32_t i = 0; i < size; i++) kit::w8(constants + i, planted[i]);
            kit::call(game::func_800953EC, inst);
            return pass_results(inst, 4, kit::read_bytes(constants, size));
        };
        std::vector<std::vector<uint8_t>> in_one_go;
        each_in_place_form([&] {
            in_one_go.push_back(pass());
            EXPECT_NE(kit::read_bytes(constants, size), planted) << "the record is not over the constants";
        });
        kit::Doubles patch;
        patch.replace(game::MtxConcatScaled, concat_as_built);
        const std::vector<uint8_t> by_calls = pass();
        for (const std::vector<uint8_t>& o : in_one_go) EXPECT_EQ(o, by_calls);
    }
    for (uint32_t i = 0; i < size; i++) kit::w8(constants + i, planted[i]);
}

// The walked kind-0 nodes in one go hold sinf's and cosf's constants from the leading nodes and
// from node to node of the hierarchies only while nothing written since overlaps them: a walked
// node whose world matrix lies over them changes the sines and cosines of its children and of
// the nodes walked after it, as the calls one by one see them.
TEST_F(NodePassTest, WalkedNodesWrittenOverTheTrigConstantsChangeTheNextNodes) {
    objtest::Inputs in(17);
    std::vector<NodeDesc> nodes;
    for (int i = 0; i < 6; i++) nodes.push_back(random_node(in, 0));
    nodes[1].flags = 0x100;  // node 0 leads; 1 is a hierarchy root over 2 (over 4 and 5) and 3
    nodes[1].children = {2, 3};
    nodes[2].children = {4, 5};
    model(nodes, false, 2);
    const struct {
        const char* what;
        uint32_t node;    // the node whose record is laid over the constants, or none
        uint32_t record;  // with its world matrix over them
        uint8_t kind;     // that node's kind
    } cases[] = {
        {"none", 0, 0, 0},
        {"the hierarchy root over the sine constants", 1, game::mem::sin_c1 - 0xC0, 0},
        {"a child over the cosine constants", 2, game::mem::cos_c1 - 0xC0 + 8, 0},
        {"a child of kind 2, by the calls, over the sine constants", 2, game::mem::sin_c1 - 0xC0, 2},
        {"a grandchild over the sine constants", 4, game::mem::sin_c1 - 0xC0 + 16, 0},
    };
    std::vector<uint32_t> instances;
    for (size_t k = 0; k < std::size(cases); k++) instances.push_back(instance());
    doubles_.restore();  // the library's own sinf and cosf, which the one go takes in place
    kit::plant_trig_constants();
    const uint32_t constants = game::mem::cos_c1, size = game::mem::sin_round_down + 8 - game::mem::cos_c1;
    const std::vector<uint8_t> planted = kit::read_bytes(constants, size);
    const Mat4 placement = rpy(-12.0f, 30.0f, 8.0f);  // on the constants as planted
    for (size_t k = 0; k < std::size(cases); k++) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.what);
        const uint32_t inst = instances[k];
        kit::w32(inst + 0x1F4, 0x4);
        objtest::put(inst + 0x88, placement);
        if (c.record != 0) kit::w32(node(kit::r32(inst), c.node) + 0x0C, c.record);
        kit::w8(node(kit::r32(inst), c.node) + 2, c.kind);
        auto pass = [&] {
            for (uint32_t i = 0; i < size; i++) kit::w8(constants + i, planted[i]);
            kit::call(game::func_800953EC, inst);
            std::vector<uint8_t> out = kit::read_bytes(constants, size);
            for (uint32_t i = 0; i < 6; i++) {
                const std::vector<uint8_t> m = kit::read_bytes(data(inst, i) + 0xC0, 64);
                out.insert(out.end(), m.begin(), m.end());
            }
            return pass_results(inst, 0, out);
        };
        std::vector<std::vector<uint8_t>> in_one_go;
        each_in_place_form([&] {
            in_one_go.push_back(pass());
            EXPECT_EQ(kit::read_bytes(constants, size) != planted, c.record != 0) << "the record is not over the constants";
        });
        kit::Doubles patch;
        patch.replace(game::MtxConcatScaled, concat_as_built);
        const std::vector<uint8_t> by_calls = pass();
        for (const std::vector<uint8_t>& o : in_one_go) EXPECT_EQ(o, by_calls);
    }
    for (uint32_t i = 0; i < size; i++) kit::w8(constants + i, planted[i]);
}

// A walked node may lie over the scratch matrix that local matrices are built in. The calls
// build the node's local matrix there before they read its record word, so with the word under
// the matrix's translation x the node's world matrix goes where its own translation points,
// not where its parent's (built there before it) points; the pass must leave what the calls
// one by one leave.
TEST_F(NodePassTest, WalkedNodeOverTheScratchMatrixTakesItsRecordAfterItsLocalMatrix) {
    objtest::Inputs in(19);
    std::vector<NodeDesc> nodes;
    for (int i = 0; i < 3; i++) nodes.push_back(random_node(in, 0));
    nodes[1].flags = 0x100;  // node 0 leads; 1 is a hierarchy root over 2
    nodes[1].children = {2};
    const uint32_t parents = kit::alloc(0x100), own = kit::alloc(0x100);  // the two records
    // Both local matrices are written over the copy's flags, kind, child count, record word
    // and angles: [3][0] is the translation's x, and a y angle of 0 makes [2][1] -0.0 (kind 0,
    // no children). The copy's angles are the root's [3][1..3], its translation's y and z and
    // w; the rest of the copy lies in the pass's root matrix, the placement with unit scales.
    nodes[1].angles[1] = 0.0f;
    nodes[1].translation = {std::bit_cast<float>(parents), 3.0f, 0.0f};
    model(nodes, false, 2);
    const uint32_t inst = instance();
    kit::w32(inst + 0x1F4, 0x4);
    Mat4 placement = rpy(15.0f, -25.0f, 40.0f);
    placement[0] = std::bit_cast<float>(own);
    objtest::put(inst + 0x88, placement);
    doubles_.restore();  // the library's own sinf and cosf, which the one go takes in place
    const uint32_t model_at = kit::r32(inst);
    // Node 2 copied so that its record word lies under [3][0], and the root's child list
    // pointed at the copy.
    const uint32_t moved = game::mem::node_scratch + 48 - 0x0C;
    const std::vector<uint8_t> planted = kit::read_bytes(node(model_at, 2), 64);
    kit::w32(kit::r32(node(model_at, 1) + 0x04), moved);
    auto pass = [&] {
        for (uint32_t i = 0; i < 64; i++) kit::w8(moved + i, planted[i]);
        for (const uint32_t at : {parents, own})
            for (uint32_t i = 0; i < 0x100; i++) kit::w8(at + i, 0xA5);
        kit::call(game::func_800953EC, inst);
        std::vector<uint8_t> out = kit::read_bytes(game::mem::node_scratch, 48 + 64 - 0x0C);
        for (const uint32_t at : {parents, own}) {
            const std::vector<uint8_t> bytes = kit::read_bytes(at, 0x100);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        return pass_results(inst, 2, out);
    };
    const std::vector<uint8_t> in_one_go = pass();
    auto untouched = [](uint32_t at) { return kit::read_bytes(at, 0x100) == std::vector<uint8_t>(0x100, 0xA5); };
    EXPECT_FALSE(untouched(own)) << "the world matrix is not where the node's own translation points";
    EXPECT_TRUE(untouched(parents)) << "the world matrix went where the root's translation points";
    kit::Doubles patch;
    patch.replace(game::MtxConcatScaled, concat_as_built);
    EXPECT_EQ(in_one_go, pass());
}

// The leading kind-0 nodes done in one go take the sine and cosine of each angle together:
// angles of every range the two functions tell apart (zeros, the tiny, below and above the
// sine's reduction, odd and even multiples of pi, the largest reduced, the huge, infinities
// and NaN) give what the calls one by one give.
TEST_F(NodePassTest, KindZeroAnglesOfEveryRangeInOneGoAsByTheCalls) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float angles[] = {0.0f,       -0.0f,       1e-10f,     -3e-5f,  1e-40f,     0.25f,    -0.75f,     0.99999994f,
                            1.0f,       -1.0f,       1.5707964f, 3.1415927f, -4.712389f, 100.0f,  -1234.5f,   65536.5f,
                            1.0e7f,     -3.0e7f,     2.0e8f,     -2.6e8f,   3.0e8f,     inf,      -inf,       nan};
    std::vector<NodeDesc> nodes(std::size(angles) / 3);
    for (size_t i = 0; i < nodes.size(); i++) {
        nodes[i].kind = 0;
        for (size_t a = 0; a < 3; a++) nodes[i].angles[a] = angles[3 * i + a];
        nodes[i].scale = {1.0f, 2.0f, 0.5f};
    }
    model(nodes, false, static_cast<int>(nodes.size()) + 1);
    const uint32_t inst = instance();
    kit::w32(inst + 0x1F4, 0);  // under the identity: every sine and cosine shows in the rows
    doubles_.restore();  // the library's own sinf and cosf, which the one go takes in place
    kit::wf32(game::mem::kind0_angle_scale, 1.0f);  // the angles as they are, in radians
    auto pass = [&] {
        kit::call(game::func_800953EC, inst);
        return pass_results(inst, static_cast<uint32_t>(nodes.size()));
    };
    // The library's constants, then a mod's: a first term large enough to show on the tiniest
    // angle and a reduction by a third of pi that the sine's unreduced range would not take.
    for (const bool modded : {false, true}) {
        SCOPED_TRACE(modded);
        kit::plant_trig_constants();
        if (modded)
            for (const uint32_t at : {game::mem::sin_c1, game::mem::cos_c1, game::mem::sin_inverse_pi, game::mem::cos_inverse_pi})
                kit::wf64(at, at == game::mem::sin_c1 || at == game::mem::cos_c1 ? 1e3 : 3.0 / objtest::kPi);
        std::vector<std::vector<uint8_t>> in_one_go;
        each_in_place_form([&] { in_one_go.push_back(pass()); });
        kit::Doubles patch;
        patch.replace(game::MtxConcatScaled, concat_as_built);
        const std::vector<uint8_t> by_calls = pass();
        for (const std::vector<uint8_t>& o : in_one_go) EXPECT_EQ(o, by_calls);
    }
}

// Runs of leading nodes in one go stop at a node of another kind and go on after it, and
// -0.0, the infinities and NaN (of either sign, signalling) in a node's angles, scales or
// translation, in the fourth-column constant or in the root give the bits the calls one by one
// give: the direct and world matrices, the scratch matrix, the nodes' flags, the argument
// registers, f0 and f12. Each case has one NaN of its own at most (where two NaNs meet in a
// sum or product, which one comes out is the compiler's to choose, in either form).
TEST_F(NodePassTest, LeadingRunsWithSpecialValuesInOneGoAsByTheCalls) {
    const float qnan = std::bit_cast<float>(0x7FC00123u), negative_nan = std::bit_cast<float>(0xFFC00456u),
                snan = std::bit_cast<float>(0x7F800789u), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::array<float, 3> angles, translation, scale;
        float fourth;
        int root_element;  // the root's element given `root_value`, or -1
        float root_value;
        float nan_result;  // sinf's and cosf's answer to NaN, and sinf's to the huge
    } cases[] = {
        {"finite", {10.0f, -20.0f, 30.0f}, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 0.5f}, 1.0f, -1, 0.0f, 0.0f},
        {"-0.0", {-0.0f, 0.0f, -0.0f}, {-0.0f, 0.0f, -0.0f}, {-0.0f, 1.0f, -0.0f}, -0.0f, 1, -0.0f, 0.0f},
        {"infinities", {inf, 30.0f, -inf}, {inf, -inf, 1.0f}, {inf, 1.0f, -inf}, inf, 6, -inf, 0.0f},
        {"NaN x angle", {qnan, 20.0f, 30.0f}, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 0.5f}, 1.0f, -1, 0.0f, qnan},
        {"negative NaN z angle", {10.0f, 20.0f, negative_nan}, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 0.5f}, 1.0f, -1, 0.0f, negative_nan},
        {"huge x angle, whose sine is a NaN", {3e9f, 20.0f, 30.0f}, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 0.5f}, 1.0f, -1, 0.0f, qnan},
        {"NaN translation", {10.0f, 20.0f, 30.0f}, {1.0f, qnan, 3.0f}, {1.0f, 2.0f, 0.5f}, 1.0f, -1, 0.0f, 0.0f},
        {"signalling NaN translation", {10.0f, 20.0f, 30.0f}, {snan, 2.0f, 3.0f}, {1.0f, 2.0f, 0.5f}, 1.0f, -1, 0.0f, 0.0f},
        {"negative NaN scale", {10.0f, 20.0f, 30.0f}, {1.0f, 2.0f, 3.0f}, {1.0f, negative_nan, 0.5f}, 1.0f, -1, 0.0f, 0.0f},
        {"signalling NaN fourth column", {10.0f, 20.0f, 30.0f}, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 0.5f}, snan, -1, 0.0f, 0.0f},
        {"NaN in the root", {10.0f, 20.0f, 30.0f}, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 0.5f}, 1.0f, 9, qnan, 0.0f},
    };
    // Nodes 1 and 5 take each case's values (the local matrix of 5 is the one left in the
    // scratch matrix); 2 and 3 are of kinds 2 and 1.
    objtest::Inputs in(15);
    std::vector<NodeDesc> nodes;
    for (uint8_t k : {0, 0, 2, 1, 0, 0}) nodes.push_back(random_node(in, k));
    const uint32_t count = static_cast<uint32_t>(nodes.size());
    model(nodes, false, static_cast<int>(count) + 1);
    const uint32_t inst = instance();
    doubles_.restore();  // the library's own sinf and cosf, which the one go takes in place
    kit::plant_trig_constants();
    kit::w32(inst + 0x1F4, 0x4);
    auto pass = [&] {
        for (uint32_t i = 0; i < count; i++) kit::w16(node(kit::r32(inst), i), 0);
        kit::call(game::func_800953EC, inst);
        std::vector<uint8_t> out = pass_results(inst, count, kit::read_bytes(game::mem::node_scratch, 64));
        for (uint32_t i = 0; i < count; i++) out.push_back(static_cast<uint8_t>(node_flags(inst, i)));
        const recomp_context& c = kit::last_context();
        for (int r = 4; r < 8; r++)
            for (int b = 0; b < 8; b++) out.push_back(static_cast<uint8_t>(c.gpr[r] >> (8 * b)));
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const uint32_t i : {1u, 5u}) {
            const uint32_t n = node(kit::r32(inst), i);
            objtest::put(n + 0x10, c.angles);
            objtest::put(n + 0x1C, c.translation);
            objtest::put(n + 0x28, c.scale);
        }
        Mat4 placement = rpy(12.0f, -30.0f, 48.0f);
        if (c.root_element >= 0) placement[static_cast<size_t>(c.root_element)] = c.root_value;
        objtest::put(inst + 0x88, placement);
        kit::wf32(game::mem::kind0_w, c.fourth);
        kit::wf32(game::mem::trig_nan_result, c.nan_result);
        kit::wf32(game::mem::sin_large_result, c.nan_result);
        std::vector<std::vector<uint8_t>> in_one_go;
        each_in_place_form([&] { in_one_go.push_back(pass()); });
        kit::Doubles patch;
        patch.replace(game::MtxConcatScaled, concat_as_built);
        const std::vector<uint8_t> by_calls = pass();
        for (const std::vector<uint8_t>& o : in_one_go) EXPECT_EQ(o, by_calls);
    }
}

// While any function that the leading nodes in one go stand in for is patched, each node's
// calls are made one by one: the patched function is called for every node (three times for
// sinf and cosf).
int g_callee_calls = 0;
void count_callee_call(uint8_t*, recomp_context*) { g_callee_calls++; }

TEST_F(NodePassTest, LeadingKindZeroNodesCallAPatchedCalleeForEveryNode) {
    objtest::Inputs in(14);
    std::vector<NodeDesc> nodes;
    for (int i = 0; i < 5; i++) nodes.push_back(random_node(in, 0));
    model(nodes, false, 6);
    const uint32_t inst = instance();
    kit::w32(inst + 0x1F4, 0x4);
    doubles_.restore();
    const struct {
        GameFunction callee;
        int calls;
    } cases[] = {{game::sinf, 15},           {game::cosf, 15},           {game::func_800951CC, 5},
                 {game::BuildNodeMatrixKind0, 5}, {game::MtxConcatScaled, 5}, {game::ApplyRowScales, 5}};
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(i);
        g_callee_calls = 0;
        kit::Doubles patch;
        patch.replace(cases[i].callee, count_callee_call);
        kit::call(game::func_800953EC, inst);
        patch.restore();
        EXPECT_EQ(g_callee_calls, cases[i].calls);
    }
}

TEST_F(NodePassTest, LeadingCountOfOneComputesNoLeadingNode) {
    objtest::Inputs in(8);
    const uint32_t inst = make({random_node(in, 0), random_node(in, 0)}, false, 1);
    const std::vector<uint8_t> before = kit::read_bytes(data(inst, 0) + 0x80, 0x80);
    kit::call(game::func_800953EC, inst);
    EXPECT_EQ(kit::read_bytes(data(inst, 0) + 0x80, 0x80), before);
    EXPECT_EQ(node_flags(inst, 0), 0);
}

TEST_F(NodePassTest, PassUnderAParentMatrix) {
    objtest::Inputs in(9);
    const NodeDesc lead = random_node(in, 0);
    const uint32_t inst = make({lead}, false, 2);
    const Mat4 parent = rpy(3.0f, 4.0f, 5.0f), placement = rpy(-7.0f, 8.0f, 9.0f);
    objtest::put(inst + 0x88, placement);
    for (uint32_t flags : {0u, 0x4u}) {
        SCOPED_TRACE(flags);
        kit::w32(inst + 0x1F4, flags);
        kit::w8(inst + 0x2AC, 0);
        kit::call(game::func_80095488, inst, objtest::floats(parent));
        const Mat4 root = flags ? call_out(game::MtxConcatAffine, parent, placement) : parent;
        EXPECT_TRUE(same_bits(get(game::mem::placed_root), root));
        EXPECT_TRUE(same_bits(get(data(inst, 0) + 0x80), row_scaled(under(unit_scales(root), kind0(lead, 1.0f)))));
        EXPECT_EQ(kit::r8(inst + 0x2AC), 0u) << "the ready byte is the caller's";
    }
}

TEST_F(NodePassTest, OffsetsDeltasAndReferencePositions) {
    const uint32_t inst = make({NodeDesc{}, NodeDesc{}}, false, 2);
    kit::w16(node(kit::r32(inst), 0), 0x2);
    for (uint32_t i = 0; i < 2; i++) {
        objtest::put(data(inst, i) + 0xF0, std::array<float, 3>{1.0f + i, 2.0f, 3.0f});
        objtest::put(data(inst, i) + 0xB0, std::array<float, 3>{4.0f, 5.0f, 6.0f});
        objtest::put(data(inst, i) + 0x17C, std::array<float, 3>{9, 9, 9});
    }
    kit::call(game::func_80095B1C, inst);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_TRUE(same_bits(get<3>(data(inst, i) + 0x170), std::array<float, 3>{1.0f + i, 2.0f, 3.0f}));
        EXPECT_TRUE(same_bits(get<3>(data(inst, i) + 0x17C), std::array<float, 3>{0, 0, 0}));
    }
    kit::call(game::OffsetModelNodes, inst, objtest::floats({8.0f, -4.0f, 2.0f}));
    EXPECT_TRUE(same_bits(get<3>(data(inst, 0) + 0xF0), std::array<float, 3>{9.0f, -2.0f, 5.0f}));
    EXPECT_TRUE(same_bits(get<3>(data(inst, 0) + 0xB0), std::array<float, 3>{6.0f, 4.0f, 6.5f}));
    EXPECT_TRUE(same_bits(get<3>(data(inst, 1) + 0xF0), std::array<float, 3>{2.0f, 2.0f, 3.0f})) << "not computed directly";
    kit::call(game::UpdateNodeDeltas, inst);
    EXPECT_TRUE(same_bits(get<3>(data(inst, 0) + 0x17C), std::array<float, 3>{8.0f, -4.0f, 2.0f}));
    EXPECT_TRUE(same_bits(get<3>(data(inst, 1) + 0x17C), std::array<float, 3>{0, 0, 0}));
}

}  // namespace
