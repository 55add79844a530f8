// Placing a model instance: its instance and camera matrices, the look-at builder, the flags
// word (both addresses of the doubled flag functions), colour, fog, animation and links.
#include "model_fixture.h"
#include "models/models.h"
#include "memory/memory.h"

namespace {

using namespace objtest;
using V3 = std::array<float, 3>;

// A turned and moved matrix with column 3 = (7, 7, 7, 9), to see what is left alone.
Mat4 placed() {
    // The upper rows form a pure rotation with rows of length one, so scaling tests can read a
    // factor directly as a row length.
    const float c = std::cos(0.4f), s = std::sin(0.4f);
    return {c, s, 0, 7, -s, c, 0, 7, 0, 0, 1, 7, 1, 2, 3, 9};
}

// Pairs a matrix's offset in the instance with the functions that act on it, so one test body
// covers both the instance matrix and the camera matrix.
struct Target {
    uint32_t offset;
    GameFunction set_position, add_position, move_local, set_rotation, rotate;
};
const Target kTargets[] = {
    {game::mem::model_instance::matrix, game::ModelSetPosition, game::ModelAddPosition, game::ModelMoveLocal, game::ModelSetRotation,
     game::ModelRotate},
    {game::mem::model_instance::camera_matrix, game::ModelSetCameraPosition, game::ModelAddCameraPosition, game::ModelMoveCameraLocal,
     game::ModelSetCameraRotation, game::ModelRotateCamera},
};

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class ModelPlaceTest : public ModelTest {};

TEST_F(ModelPlaceTest, TranslationsOfBothMatrices) {
    for (const Target& t : kTargets) {
        const uint32_t m = inst + t.offset;
        // Kept unchanged because the local move below needs the original axes after want has been
        // altered.
        const Mat4 start = placed();
        put(m, start);
        kit::call(t.set_position, inst, 4.0f, -5.0f, 6.5f);
        Mat4 want = start;
        want[12] = 4.0f, want[13] = -5.0f, want[14] = 6.5f;
        EXPECT_TRUE(same_bits(get(m), want));
        kit::call(t.add_position, inst, 0.25f, 1.0f, -0.5f);
        want[12] = 4.25f, want[13] = -4.0f, want[14] = 6.0f;
        EXPECT_TRUE(same_bits(get(m), want));
        // Along the matrix's own axes.
        const float d[3] = {2.0f, -3.0f, 0.75f};
        kit::call(t.move_local, inst, d[0], d[1], d[2]);
        // The displacement is weighted by the matrix's rows. For z only row 2 contributes, so 6.0
        // + 0.75 gives 6.75.
        for (int c = 0; c < 3; c++)
            want[12 + c] = want[12 + c] + ((d[0] * start[c] + d[1] * start[4 + c]) + d[2] * start[8 + c]);
        EXPECT_TRUE(same_bits(get(m), want));
    }
}

TEST_F(ModelPlaceTest, RotationsTakeThePitchFirstAndTheRollSecond) {
    // Three single-axis turns expose swapped angles, and the mixed one exposes a wrong order of
    // multiplication.
    const V3 angles[] = {{90, 0, 0}, {0, 90, 0}, {0, 0, 90}, {10, -20, 130}};
    for (const Target& t : kTargets)
        for (const V3& a : angles) {
            const uint32_t m = inst + t.offset;
            put(m, placed());
            kit::call(t.set_rotation, inst, a[0], a[1], a[2]);
            // The game call takes pitch first while rpy takes roll first, hence a[1] before a[0].
            const Mat4 r = rpy(a[1], a[0], a[2]);  // roll, pitch, heading
            Mat4 want = placed();
            for (int i = 0; i < 12; i++)
                if (i % 4 != 3) want[i] = r[i];
            EXPECT_TRUE(same_bits(get(m), want)) << a[0] << " " << a[1] << " " << a[2];

            // Restored because set_rotation has just replaced the rotation, and rotate must start
            // from the known matrix.
            put(m, placed());
            kit::call(t.rotate, inst, a[0], a[1], a[2]);
            // product(r, placed()) is placed() x r, so the new turn is applied after the existing
            // transform and moves the translation too.
            EXPECT_TRUE(same_bits(get(m), product(r, placed()))) << "all sixteen elements";
        }
}

TEST_F(ModelPlaceTest, RotateTurnsTheTranslationRotateAxisKeepsIt) {
    Mat4 at10 = identity();
    at10[12] = 10.0f;
    put(inst + game::mem::model_instance::matrix, at10);
    kit::call(game::ModelRotate, inst, 0.0f, 0.0f, 90.0f);
    const Mat4 turned = matrix();
    EXPECT_NEAR(turned[12], 0.0f, 1e-5);
    EXPECT_NEAR(std::fabs(turned[13]), 10.0f, 1e-5) << "a heading of 90 turns (10, 0, 0) about the origin";

    const uint32_t axis = floats(V3{0, 0, 1});
    // The expected matrices below read only the 3x3 part of the result, so they hold whatever
    // becomes of the other elements.
    Mat4 sentinel;
    sentinel.fill(42.0f);
    const uint32_t r = floats(sentinel);
    kit::call(game::MtxRotateAxisAngle, r, axis, 0.8f);
    const Mat4 rot = get(r);
    put(inst + game::mem::model_instance::matrix, placed());
    kit::call(game::ModelRotateAxis, inst, axis, 0.8f);
    Mat4 want = placed();
    const Mat4 p = placed();
    // Reads from the copy p, since want is overwritten as the loop runs.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) want[4 * i + j] = (p[4 * i] * rot[j] + p[4 * i + 1] * rot[4 + j]) + p[4 * i + 2] * rot[8 + j];
    EXPECT_TRUE(same_bits(matrix(), want)) << "translation and column 3 untouched";

    // Starts again from placed() to show that this call replaces the rotation, where
    // ModelRotateAxis multiplied it.
    put(inst + game::mem::model_instance::matrix, placed());
    kit::call(game::ModelSetRotationAxis, inst, axis, 0.8f);
    want = placed();
    for (int i = 0; i < 12; i++)
        if (i % 4 != 3) want[i] = rot[i];
    EXPECT_TRUE(same_bits(matrix(), want));
}

TEST_F(ModelPlaceTest, ScaleKeepsTheLastFactorsAndSetScaleNormalisesFirst) {
    put(inst + game::mem::model_instance::matrix, placed());
    kit::call(game::ModelScale, inst, 2.0f, 2.0f, 2.0f);
    // The second call compounds the matrix to four times its size, but the stored factors are
    // those of the last call, 2 and not 4.
    kit::call(game::ModelScale, inst, 2.0f, 2.0f, 2.0f);
    Mat4 want = placed();
    for (int i = 0; i < 12; i++)
        if (i % 4 != 3) want[i] = want[i] * 2.0f * 2.0f;
    EXPECT_TRUE(same_bits(matrix(), want));
    EXPECT_TRUE(same_bits(get<3>(inst + game::mem::model_instance::scale), V3{2, 2, 2}));

    // The rows are 4 long at this point. Normalising them first gives lengths 2, 3 and 0.5, where
    // plain scaling would give 8, 12 and 2.
    kit::call(game::ModelSetScale, inst, 2.0f, 3.0f, 0.5f);
    const Mat4 m = matrix();
    const float lengths[3] = {2.0f, 3.0f, 0.5f};
    for (int r = 0; r < 3; r++)
        EXPECT_NEAR(std::sqrt(m[4 * r] * m[4 * r] + m[4 * r + 1] * m[4 * r + 1] + m[4 * r + 2] * m[4 * r + 2]),
                    lengths[r], 1e-6);
    // Column 3 and the translation must match exactly, since neither the normalising nor the
    // scaling touches them.
    for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(m[i], placed()[i]) << i;
    EXPECT_TRUE(same_bits(get<3>(inst + game::mem::model_instance::scale), V3{2, 3, 0.5f}));
}

TEST_F(ModelPlaceTest, DirectionAndWholeMatrices) {
    const uint32_t align = floats(Mat4{});
    // guAlignF takes the angle before the direction.
    kit::call(game::guAlignF, align, 30.0f, 1.0f, 2.0f, -2.0f);
    const Mat4 al = get(align);
    put(inst + game::mem::model_instance::matrix, placed());
    kit::call(game::ModelSetDirection, inst, 1.0f, 2.0f, -2.0f, 30.0f);  // the angle fifth
    Mat4 want = placed();
    for (int i = 0; i < 12; i++)
        if (i % 4 != 3) want[i] = al[i];
    EXPECT_TRUE(same_bits(matrix(), want));

    const uint32_t src = floats(placed());
    kit::call(game::ModelSetMatrix, inst, src);
    EXPECT_TRUE(same_bits(matrix(), placed()));
    kit::call(game::ModelSetCameraMatrix, inst, src);
    EXPECT_TRUE(same_bits(camera_matrix(), placed()));
}

TEST_F(ModelPlaceTest, LookAtBuildsTheCameraMatrixAndKeepsTheRightVector) {
    const V3 eye{1, 2, 3}, target{4, -1, 7}, up{0, 1, 0};
    kit::call(game::ModelLookAt, inst, eye[0], eye[1], eye[2], target[0], target[1], target[2], up[0], up[1], up[2]);
    // The view vector runs from the target to the eye, here (-3, 3, -4). It is normalised by the
    // console's own function so that its rounding matches bit for bit.
    const uint32_t v = floats(V3{eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]});
    kit::call(game::guNormalize, v, v + 4, v + 8);
    const V3 vv = get<3>(v);
    // Right is up x view, normalised with a reciprocal computed in double and rounded to float.
    V3 r{up[1] * vv[2] - up[2] * vv[1], up[2] * vv[0] - up[0] * vv[2], up[0] * vv[1] - up[1] * vv[0]};
    const float s = static_cast<float>(1.0 / std::sqrt((r[0] * r[0] + r[1] * r[1]) + r[2] * r[2]));
    for (float& f : r) f = f * s;
    // The true up is view x right. It needs no normalising, as both inputs are unit vectors at
    // right angles.
    const V3 u{vv[1] * r[2] - vv[2] * r[1], vv[2] * r[0] - vv[0] * r[2], vv[0] * r[1] - vv[1] * r[0]};
    // The rows are right, up, view and eye, so the matrix places the camera in the world and is
    // not its inverse.
    const Mat4 want{r[0], r[1], r[2], 0, u[0], u[1], u[2], 0, vv[0], vv[1], vv[2], 0, eye[0], eye[1], eye[2], 1};
    EXPECT_TRUE(same_bits(camera_matrix(), want));
    EXPECT_TRUE(same_bits(get<3>(game::mem::look_at_right), r));

    // Up along the view: the last right vector is used again and stays as it was.
    put(inst + game::mem::model_instance::camera_matrix, identity());
    // The view is (0, 1, 0), the same as up, so their cross product is zero. This step relies on
    // the call above having stored a right vector.
    kit::call(game::ModelLookAt, inst, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    const Mat4 m = camera_matrix();
    EXPECT_TRUE(same_bits(V3{m[0], m[1], m[2]}, r));
    EXPECT_TRUE(same_bits(get<3>(game::mem::look_at_right), r));
    EXPECT_TRUE(same_bits(V3{m[8], m[9], m[10]}, V3{0, 1, 0}));

    // The upright form is the same with the up vector (0, the game's float, 0).
    kit::wf32(game::mem::look_at_up_y, 2.0f);
    kit::call(game::ModelLookAt, inst, eye[0], eye[1], eye[2], target[0], target[1], target[2], 0.0f, 2.0f, 0.0f);
    const Mat4 general = camera_matrix();
    // Cleared so that the upright call cannot pass on the matrix left by the general one.
    put(inst + game::mem::model_instance::camera_matrix, identity());
    kit::call(game::ModelLookAtUpright, inst, eye[0], eye[1], eye[2], target[0], target[1], target[2]);
    EXPECT_TRUE(same_bits(camera_matrix(), general));
}

TEST_F(ModelPlaceTest, FlagFunctionsAtEveryAddress) {
    // The cases call functions by console address, so the functions must be registered first.
    kit::load_game_functions();
    struct Case {
        uint32_t set, clear, bit;
    };
    // Bits 0x0040 and 0x0080 appear twice because their functions can be reached at two addresses
    // each.
    const Case cases[] = {
        {0x8009E3B4, 0x8009E3C4, 0x0004}, {0x8009E3D8, 0x8009E3E8, 0x0008}, {0x8009E3FC, 0x8009E40C, 0x0010},
        {0x8009E420, 0x8009E430, 0x0020}, {0x8009DF48, 0x8009DF58, 0x0040}, {0x8009E444, 0x8009E454, 0x0040},
        {0x8009DF6C, 0x8009DF7C, 0x0080}, {0x8009E468, 0x8009E478, 0x0080}, {0x8009E590, 0x8009E5A0, 0x0100},
        {0x8009E48C, 0x8009E49C, 0x0200}, {0x8009E6F8, 0x8009E708, 0x4000},
    };
    const uint32_t flags = inst + game::mem::model_instance::flags;
    for (const Case& c : cases) {
        // The starting bits lie outside all the tested flags, so setting 0x0004 must give
        // 0x80010005.
        kit::w32(flags, 0x80010001u);
        EXPECT_EQ(kit::call(c.set, inst).u32(), 0x80010001u | c.bit) << std::hex << c.set;
        EXPECT_EQ(kit::r32(flags), 0x80010001u | c.bit);
        // Starting from all ones shows that exactly one bit is cleared. Both functions also return
        // the new flags word.
        kit::w32(flags, 0xFFFFFFFFu);
        EXPECT_EQ(kit::call(c.clear, inst).u32(), ~c.bit) << std::hex << c.clear;
        EXPECT_EQ(kit::r32(flags), ~c.bit);
    }
}

TEST_F(ModelPlaceTest, ColourAndFog) {
    kit::call(game::ModelSetColour, inst, 255, 0, 128, 0x1FF);  // alpha from the low byte
    EXPECT_TRUE(same_bits(get<4>(inst + game::mem::model_instance::colour), std::array<float, 4>{1.0f, 0.0f, 128.0f / 255.0f, 1.0f}));
    // The divisor is read from console memory when the call is made, so with 2.0 the components 1
    // to 4 become 0.5 to 2.0.
    kit::wf32(game::mem::objects_colour_scale, 2.0f);
    kit::call(game::ModelSetColour, inst, 1, 2, 3, 4);
    EXPECT_TRUE(same_bits(get<4>(inst + game::mem::model_instance::colour), std::array<float, 4>{0.5f, 1.0f, 1.5f, 2.0f}));

    // Fog components are clamped and not cut to a byte: -1 becomes 0 and 300 becomes 255, unlike
    // the alpha of 0x1FF above.
    kit::call(game::ModelSetFogColour, inst, -1, 300, 128, 255);
    EXPECT_EQ(kit::r32(inst + game::mem::model_instance::fog_colour), 0x00FF80FFu);

    struct Range {
        int32_t start, end, want_start, want_end;
    };
    // Both ends are clamped to 0..1000, then equal ends are pulled apart. Start drops by one, as
    // in 500, 500 to 499, 500, unless both are 0, when end becomes 1. A reversed range such as
    // 700, 300 is kept.
    const Range ranges[] = {{0, 0, 0, 1},          {500, 500, 499, 500}, {-5, 2000, 0, 1000},
                            {1000, 1000, 999, 1000}, {2000, 3000, 999, 1000}, {700, 300, 700, 300},
                            {-1, -7, 0, 1}};
    for (const Range& r : ranges) {
        kit::call(game::ModelSetFogRange, inst, r.start, r.end);
        EXPECT_EQ(kit::rs32(inst + game::mem::model_instance::fog_start), r.want_start) << r.start << "," << r.end;
        EXPECT_EQ(kit::rs32(inst + game::mem::model_instance::fog_end), r.want_end) << r.start << "," << r.end;
    }
}

uint32_t g_restart_frame, g_restart_steps, g_restart_instance;
// Replaces ResetModelAnimation and samples the instance at the moment of the call, which reveals
// what was written before it.
void record_restart(uint8_t*, recomp_context* ctx) {
    g_restart_instance = kit::arg_u32(ctx, 0);
    g_restart_frame = kit::r16(g_restart_instance + game::mem::model_instance::frame);
    g_restart_steps = kit::r8(g_restart_instance + game::mem::model_instance::anim_steps);
}

TEST_F(ModelPlaceTest, AnimationMatrixBufferAndLinks) {
    kit::call(game::ModelSetAnimationSpeed, inst, 0x1234);
    EXPECT_EQ(kit::r8(inst + game::mem::model_instance::anim_steps), 0x34);

    doubles_.replace(game::ResetModelAnimation, record_restart);
    kit::w16(inst + game::mem::model_instance::frame, 77);
    // Zeroed so that a restart which never reaches the reset function fails the check on the
    // instance.
    g_restart_instance = 0;
    kit::call(game::ModelRestartAnimation, inst);
    EXPECT_EQ(g_restart_instance, inst);
    EXPECT_EQ(g_restart_frame, 1u) << "frame counter restarted before the tracks";
    EXPECT_EQ(g_restart_steps, 0u) << "and the animation stopped";

    // Only the lowest bit of the index is stored: 3 and -1 select buffer 1, and 2 selects buffer
    // 0.
    for (auto [index, stored] : {std::pair{3, 1}, {2, 0}, {-1, 1}}) {
        kit::call(game::ModelSetMatrixBuffer, inst, index);
        EXPECT_EQ(kit::r8(inst + 0x1FB), stored) << index;
    }

    // The three links are checked as plain stores of an address; this test builds no objects at
    // those places.
    kit::call(game::ModelSetParticleSystem, inst, 0x800D84B8u);
    kit::call(game::ModelSetSubModel1, inst, 0x80400000u);
    kit::call(game::ModelSetSubModel2, inst, 0x80500000u);
    EXPECT_EQ(kit::r32(inst + game::mem::model_instance::effects), 0x800D84B8u);
    EXPECT_EQ(kit::r32(inst + game::mem::model_instance::sub1), 0x80400000u);
    EXPECT_EQ(kit::r32(inst + game::mem::model_instance::sub2), 0x80500000u);
}

}  // namespace
