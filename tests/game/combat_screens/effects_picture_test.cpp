// Two spell effects drawn through the renderer (rendered to RAM on the test program's Vulkan
// device) under the camera the combat camera frames for the caster and the target: the
// caster's model on the caster, the target's model and the shown marker above the target, as
// the effects' own frame update places and colours them and the model code draws them. The
// models are small squares of one flat colour each (loaded from a generated cartridge at the
// catalogue's asset ids); the expected picture projects their corners through the framed
// camera on the host and every pixel is checked: the model's colour well inside a square, the
// fill well outside all of them, the edges (where the renderer smooths) left alone.
#include <gtest/gtest.h>

#include <cmath>

#include "game/models/models_fixture.h"
#include "effects_fixture.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "picture.h"
#include "render_to_ram.h"
#include "camera_frame.h"
#include "memory/memory.h"

namespace {

using namespace cameraframe;

using modeltest::Blob;
namespace M = game::models;
namespace cs = game::combat_screens;

constexpr uint32_t kColourImage = 0x80700000, kDepthImage = 0x80740000, kFrameList = 0x80680000;
constexpr uint32_t kList = 0x80600000, kViewport = 0x80610000, kProjection = 0x80610100, kScratch = 0x80610200;
constexpr uint32_t kSetupEnd = 0xDF000000u;
// The catalogue's assets of spell row 24 (the target's model 6854 and its marker 6855) and row
// 3 (the caster's model 6873 and a marker 6860 that waits its turn).
constexpr int32_t kRowTarget = 24, kRowCaster = 3;
constexpr int32_t kTargetModel = 6854, kTargetMarker = 6855, kWaitingMarker = 6860, kCasterModel = 6873;
// Model vertices are whole numbers; the node's scale makes them world units.
constexpr int16_t kHalf = 32;
constexpr float kNodeScale = 1.0f / 64.0f;  // half a world unit per square side
constexpr float kMarkerRaise = 1.25f;        // the target's marker slot above its position
// The camera: pair limit, look-at fraction, side raise, snap distance.
constexpr float kPairLimit = 100.0f, kLookFraction = 0.5f, kSideRaise = 1.0f, kSnap = 1.0f;

struct Colour {
    uint32_t r, g, b;  // 5-bit channels
};
constexpr Colour kRed{31, 0, 0}, kGreen{0, 31, 0}, kBlue{0, 0, 31};

using V3 = std::array<double, 3>;

class EffectsPictureTest : public modeltest::ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        fxtest::plant_effect_data();
        // Markers at full light, reaching the top of their sine after 100 of their 125 ticks.
        kit::wf32(game::mem::fade_level, 1.0f);
        kit::wf32(game::mem::marker_phase, 1.9634954f);
        plant_drawing_data();
        plant_camera_data();
        build_cartridge();
        open();
        install_doubles();
        kit::call(game::EffectSystemInit);
    }

    static void plant_drawing_data() {
        modeltest::plant_emitter_data();
        // The model set-up list: a pipe sync, texturing off, the end.
        kit::w32(game::mem::model_setup_list, 0xE7000000u);
        kit::w32(game::mem::model_setup_list + 4, 0);
        kit::w32(game::mem::model_setup_list + 8, 0xD7000000u);
        kit::w32(game::mem::model_setup_list + 12, 0);
        kit::w32(game::mem::model_setup_list + 16, kSetupEnd);
        kit::w32(game::mem::model_setup_list + 20, 0);
    }

    static void plant_camera_data() {
        kit::wf32(game::mem::vec2_min_divisor, 0.001f);
        kit::wf32(game::mem::vec3_min_divisor, 0.001f);
        kit::wf64(game::mem::cam_pull_raise, 4.0);
        kit::wf32(game::mem::cam_ray_half, 10.0f);
        kit::wf32(game::mem::cam_clearance, 0.5f);
        kit::wf32(game::mem::cam_same_shift, 1.0f);
        kit::wf32(game::mem::cam_pair_limit, kPairLimit);
        kit::wf32(game::mem::cam_look_fraction, kLookFraction);
        kit::wf32(game::mem::cam_side_raise, kSideRaise);
        kit::wf32(game::mem::cam_snap, kSnap);
    }

    // A square mesh of one flat colour: four white vertices, a list drawing two triangles
    // through the vertex segment the model code sets, one material that is not lit.
    int32_t add_square(float r, float g, float b) {
        Blob m(0x60);
        m.u32(0x04, 1);
        m.u8(0x27, 0xFF);
        const uint32_t lists = m.add(4), vertices = m.add(64), list = m.add(32), material = m.add(20);
        const int16_t corners[4][2] = {{-kHalf, -kHalf}, {kHalf, -kHalf}, {kHalf, kHalf}, {-kHalf, kHalf}};
        for (uint32_t v = 0; v < 4; v++) {
            m.u16(vertices + 16 * v, static_cast<uint16_t>(corners[v][0]));
            m.u16(vertices + 16 * v + 2, static_cast<uint16_t>(corners[v][1]));
            m.u32(vertices + 16 * v + 12, 0xFFFFFFFFu);
        }
        m.u32(list, 0x01004008u);  // four vertices from the segment's start
        m.u32(list + 4, 0x0A000000u);
        m.u32(list + 8, 0x06000204u);  // triangles 0 1 2 and 0 2 3
        m.u32(list + 12, 0x00000406u);
        m.u32(list + 16, 0xDF000000u);
        m.u32(lists, list);
        m.u32(0x2C, lists);
        m.u32(0x30, vertices);
        m.u32(0x34, vertices);
        m.u32(0x38, 4);
        m.u32(0x40, material);
        m.u32(material, 0x8);  // shaded by its vertices' colour, not by lights
        m.f32(material + 4, r);
        m.f32(material + 8, g);
        m.f32(material + 12, b);
        return cart_.add(2, m.b);
    }
    int32_t add_square_model(int32_t mesh) {
        modeltest::NodeDesc node;
        node.flags = 0x100;  // a hierarchy of its own
        node.scale = {kNodeScale, kNodeScale, kNodeScale};
        modeltest::ModelDesc desc;
        desc.nodes = {node};
        desc.meshes = {mesh};
        desc.program = {0x01FF, 0x0200, 0x0400, 0x0500};
        return add_model(desc);
    }
    // Items up to (not including) `id` that are never loaded.
    void fill_to(int32_t id) {
        while (static_cast<int32_t>(cart_.count) < id) cart_.add(4, carttest::Bytes(0x20));
    }
    void build_cartridge() {
        fill_to(kTargetModel - 3);
        const int32_t red = add_square(1, 0, 0), blue = add_square(0, 0, 1), green = add_square(0, 1, 0);
        ASSERT_EQ(add_square_model(red), kTargetModel);
        ASSERT_EQ(add_square_model(blue), kTargetMarker);
        fill_to(kWaitingMarker);
        ASSERT_EQ(add_square_model(blue), kWaitingMarker);
        fill_to(kCasterModel);
        ASSERT_EQ(add_square_model(green), kCasterModel);
    }

    void install_doubles() {
        namespace at = fxtest::at;
        // A loaded effect model: an animated record holding a real instance of the asset,
        // playing a long animation (its frames are not what the picture shows).
        rec_.at(at::load_model, "LoadModelInstance", 2, [](uint8_t* rdram, recomp_context* ctx) {
            const uint32_t animated = fxtest::planted_animated(1000);
            game::CreateModelInstance(rdram, ctx);
            kit::w32(animated + game::mem::animated_model::instance, static_cast<uint32_t>(ctx->gpr[reg::v0]));
            return animated;
        });
        rec_.at(at::select_animation, "SelectAnimation", 2);
        rec_.at(at::animate, "AnimateModelWithMotion", 1);
        rec_.at(at::slot_position, "ModelGetSlotPosition", 3, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t out = kit::arg_u32(ctx, 1);
            const uint32_t actor = kit::arg_u32(ctx, 0) == instance_of(target_) ? target_ : caster_;
            for (uint32_t c = 0; c < 3; c++)
                kit::wf32(out + 4 * c, kit::rf32(actor + game::mem::actor::position + 4 * c) + (c == 1 ? kMarkerRaise : 0.0f));
            return 1u;
        });
        rec_.at(at::owned_by, "EmittersOwnedBy", 2);
        rec_.at(at::release_owned, "EmittersReleaseOwned", 2);
        rec_.at(at::start_tint, "ActorStartTint", 5);
        rec_.at(at::end_tint, "ActorEndTint", 2);
        rec_.at(at::sky_blend, "SetSkyBlend", 0);
        rec_.at(at::time_target, "SetTimeOffsetTarget", 4);
        rec_.at(at::time_reset, "ResetTimeOffset", 2);
        rec_.at(0x800A42E8, "RayCastCollision", 7);  // the ground is never hit
    }

    static uint32_t instance_of(uint32_t actor) { return kit::r32(kit::r32(actor + game::mem::actor::model) + 0x08); }

    // An actor on the field with its own (undrawn) model.
    uint32_t actor(uint32_t record, float x, int16_t id) {
        kit::wf32(record + game::mem::actor::position, x);
        kit::w16(record + game::mem::actor::index, static_cast<uint16_t>(id));
        kit::w16(record + game::mem::actor::in_use, 1);
        kit::w16(record + game::mem::actor::timing_id, 0x0201);
        kit::w32(record + game::mem::actor::model, fxtest::planted_animated(1));
        return record;
    }

    kit::Recorder rec_;
    uint32_t caster_ = 0, target_ = 0;
};

// A square on the screen: its corners in order, and how far a pixel centre lies inside it
// (negative outside).
struct Square {
    std::array<std::array<double, 2>, 4> corner;
    Colour colour;
    double inside(double x, double y) const {
        double least = 1e9;
        for (int i = 0; i < 4; i++) {
            const auto& a = corner[i];
            const auto& b = corner[(i + 1) % 4];
            const double ex = b[0] - a[0], ey = b[1] - a[1];
            const double d = (ex * (y - a[1]) - ey * (x - a[0])) / std::sqrt(ex * ex + ey * ey);
            least = std::min(least, d);
        }
        return least;
    }
};

uint32_t channel5(uint32_t word, int c) { return (word >> (11 - 5 * c)) & 31u; }

// The caster at the left, the target at the right: the camera frames the pair from the side
// point nearer to where it stood; the caster's model (green) on the caster, the target's
// model (red) on the target and the first marker (blue, at full strength after the flash)
// above it; the second marker waits its turn and is not drawn.
TEST_F(EffectsPictureTest, TwoModelsAndAMarkerUnderTheFramedCamera) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const uint32_t actors = kit::alloc(2 * game::mem::actor::size);
    caster_ = actor(actors, -1.5f, 1);
    target_ = actor(actors + game::mem::actor::size, 1.5f, 2);

    // The camera frames the pair. They are 3 apart (within the limit): d = caster - target =
    // (-3, 0, 0); the look-at goal is the target moved by d x 0.5, the origin; the side
    // points are 6 to either side of it along z, raised by 1; (0, 1, 6) is nearer to the
    // camera at (0, 0, 50), and farther than the snap distance from it: the camera jumps.
    const uint32_t camera = kit::alloc(0x60);
    kit::wf32(camera + game::mem::camera::eye + 8, 50.0f);
    kit::call(game::CombatCameraSetPair, caster_, target_);
    kit::call(game::CombatCameraFramePair, camera, game::abi::float_bits(0.0f));
    const V3 eye{0, 1, 6}, look{0, 0, 0};
    for (uint32_t c = 0; c < 3; c++) {
        ASSERT_FLOAT_EQ(kit::rf32(camera + game::mem::camera::eye + 4 * c), float(eye[c])) << c;
        ASSERT_FLOAT_EQ(kit::rf32(camera + game::mem::camera::look_at + 4 * c), float(look[c])) << c;
    }

    // The effects: the target's spell first (its marker is shown), then the caster's.
    ASSERT_EQ(kit::call(game::StartSpellEffect, caster_, target_, kRowTarget, 0).u32(), 0u);
    ASSERT_EQ(kit::call(game::StartSpellEffect, caster_, target_, kRowCaster, 0).u32(), 1u);
    // The marker's model is made by the first update; the flash holds 300 ticks (the
    // marker's clock still), its level falls back to 0 in 30 more, and after 100 ticks
    // shown the marker's sine is at its top: alpha 255.
    const uint32_t scratch = kit::alloc(0x8000, 8);
    for (int16_t ticks : {1, 299, 30}) kit::call(game::EffectsFrame, scratch, ticks);

    // The frame: the viewport, the camera's projection, the effects.
    const Camera view(eye, look);
    const uint32_t head_end = begin_frame(view, kList, kViewport, kProjection, kScratch);
    const uint32_t end = kit::call(game::EffectsFrame, head_end, 70).u32();
    ASSERT_LT(end, kFrameList);
    const testkit::RamPicture picture = draw_frame(kList, end, kColourImage, kDepthImage, kFrameList);
    ASSERT_EQ(picture.words.size(), size_t(kWidth) * kHeight);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 1, true);

    // The expected picture: each square's corners through the camera, at its model's place
    // (the actor's position; the marker at its slot).
    auto square = [&](V3 centre, Colour colour) {
        Square s{{}, colour};
        const double h = kHalf * double(kNodeScale);
        const double dx[4] = {-h, h, h, -h}, dy[4] = {-h, -h, h, h};
        for (int i = 0; i < 4; i++) s.corner[i] = view.screen({centre[0] + dx[i], centre[1] + dy[i], centre[2]});
        // Corners counter-clockwise on the screen for the inside test (y grows downwards).
        std::swap(s.corner[1], s.corner[3]);
        return s;
    };
    const Square squares[] = {square({-1.5, 0, 0}, kGreen), square({1.5, 0, 0}, kRed),
                              square({1.5, kMarkerRaise, 0}, kBlue)};
    uint32_t seen[3] = {};
    for (uint32_t y = 0; y < kHeight; y++)
        for (uint32_t x = 0; x < kWidth; x++) {
            const double cx = x + 0.5, cy = y + 0.5;
            const uint32_t word = picture.word(x, y);
            int inner = -1;
            bool near_edge = false;
            for (int i = 0; i < 3; i++) {
                const double d = squares[i].inside(cx, cy);
                if (d > 1.5) inner = i;
                else if (d > -1.5) near_edge = true;
            }
            if (inner >= 0) {
                const Colour& c = squares[inner].colour;
                const uint32_t want[3] = {c.r, c.g, c.b};
                for (int k = 0; k < 3; k++)
                    ASSERT_NEAR(channel5(word, k), want[k], 1u) << x << ", " << y << " square " << inner << " channel " << k;
                seen[inner]++;
            } else if (!near_edge) {
                ASSERT_EQ(word & 0xFFFEu, 0u) << x << ", " << y << " outside every square";
            }
        }
    // Each square covers more than a few pixels (about 30 x 30 here).
    for (int i = 0; i < 3; i++) EXPECT_GT(seen[i], 400u) << "square " << i;
}

}  // namespace
