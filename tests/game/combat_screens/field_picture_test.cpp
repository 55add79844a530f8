// The combat field's feedback drawn through the renderer (rendered to RAM on the test program's
// Vulkan device): the movement ring placed around the acting combatant, the cursor marker under
// the cursor and three floating numbers over actors, as the game's own drawing calls put them
// in the display list (the ring and marker models through the model code, the numbers through
// the world marker quad). The models are flat squares on the ground of one colour each (loaded
// from a generated cartridge at the ring's and marker's asset ids); the numbers' digits are
// solid blocks. The expected picture projects each item's centre through the camera on the
// host and checks its colour there, the fill between them, and writes the picture under the
// test's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "combat/combat.h"
#include "game/models/models_fixture.h"
#include "combat_screens/combat_screens.h"
#include "libs/math/math.h"
#include "maps/maps.h"
#include "objects/objects.h"
#include "picture.h"
#include "render_to_ram.h"
#include "camera_frame.h"
#include "trig_constants.h"
#include "memory/memory.h"

namespace fieldpicture {
namespace {

using namespace cameraframe;

namespace M = game::models;
namespace cs = game::combat_screens;

constexpr uint32_t kColourImage = 0x80700000, kDepthImage = 0x80740000, kFrameList = 0x80680000;
constexpr uint32_t kList = 0x80600000, kViewport = 0x80610000, kProjection = 0x80610100, kScratch = 0x80610200;
constexpr int16_t kHalf = 32;
constexpr float kNodeScale = 1.0f / 64.0f;  // a square half a world unit across each way from its centre
// The game data the test plants at its console addresses.
constexpr uint32_t kRayCast = 0x800A42E8, kTurnStep = 0x8005F29C, kGetIdHeight = 0x8006C634, kLoadBundleItem = 0x80098D14;
constexpr uint32_t kQuadModesList = 0x800DFCC0, kLightA = 0x800D94F8, kBrightness = 0x800DA0C8, kFogSwitch = 0x800DFE14;

// One combiner cycle: colour (a - b) * c + d and alpha likewise.
uint64_t combine(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t aa, uint32_t ab, uint32_t ac, uint32_t ad) {
    const uint32_t w0 = 0xFC000000u | (a & 15) << 20 | (c & 31) << 15 | (aa & 7) << 12 | (ac & 7) << 9 | (a & 15) << 5 | (c & 31);
    const uint32_t w1 = (b & 15) << 28 | (b & 15) << 24 | (aa & 7) << 21 | (ac & 7) << 18 | (d & 7) << 15 | (ab & 7) << 12 |
                        (ad & 7) << 9 | (d & 7) << 6 | (ab & 7) << 3 | (ad & 7);
    return uint64_t(w0) << 32 | w1;
}

uint32_t channel5(uint32_t word, int c) { return (word >> (11 - 5 * c)) & 31u; }

class FieldPictureTest : public modeltest::ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        kit::plant_trig_constants();
        plant_drawing_data();
        build_cartridge();
        open();
        install_doubles();
    }

    static void plant_drawing_data() {
        modeltest::plant_emitter_data();
        kit::w32(game::mem::model_setup_list, 0xE7000000u);
        kit::w32(game::mem::model_setup_list + 4, 0);
        kit::w32(game::mem::model_setup_list + 8, 0xD7000000u);
        kit::w32(game::mem::model_setup_list + 12, 0);
        kit::w32(game::mem::model_setup_list + 16, 0xDF000000u);
        kit::w32(game::mem::model_setup_list + 20, 0);
        kit::wf32(game::mem::vec2_min_divisor, 0.001f);
        kit::wf32(game::mem::vec3_min_divisor, 0.001f);
        // The models at full light, no fog, the screen at full brightness.
        for (uint32_t k = 0; k < 4; k++) kit::w8(kLightA + k, 0xFF);
        kit::w32(kFogSwitch, 1);
        kit::wf32(kBrightness, 1.0f);
        // The ring: probes from 100 down to -100, no lift above the hit, 6 markers up to radius 3,
        // a full turn over the markers, shown at full alpha.
        kit::wf32(0x800D43A0, 100.0f);
        kit::wf32(0x800D43A4, -100.0f);
        kit::wf64(0x800D43A8, -0.5);  // the probe's radius back down to the ground
        kit::wf32(0x800D43B0, 0.0f);
        kit::wf32(0x800D43B4, 1.0f);
        kit::wf32(0x800D43BC, 6.2831855f);
        kit::wf32(0x800D43C0, 1.0f);
        kit::wf32(0x800D43C4, 0.5f);
        kit::wf32(0x800D43C8, 3.0f);
        kit::wf32(0x800D43CC, 6.0f);
        kit::wf32(0x800D43D0, 1.0f);
        kit::wf32(0x800D43D4, 255.0f);
        // The cursor marker: a square one unit across, flat.
        kit::wf32(0x800D4AC0, 0.0f);
        kit::wf32(0x800D4AC4, 1.0f);
        // The numbers: 2 x 0.5 units, still (no wave, no growth), opaque.
        kit::wf32(0x800D4A74, 2.0f);
        kit::wf32(0x800D4A78, 0.5f);
        kit::wf32(0x800D4A80, 0.0f);
        for (uint32_t a = 0x800D4AA0; a <= 0x800D4AB4; a += 4) kit::wf32(a, 0.0f);
        kit::wf32(0x800D4AA0, 1.0f);
        // The world marker quad: world units, corners (1, -1) (-1, -1) (1, 1) (-1, 1) of the half
        // size, vertices in 1/64 units, full colour.
        kit::wf32(game::mem::k_translate, 1.0f);
        kit::wf32(game::mem::k_half, 0.5f);
        kit::wf32(game::mem::k_align, 0.0f);
        kit::wf32(game::mem::k_scale, 1.0f / 64.0f);
        kit::wf64(0x800D1C40, 1.0);
        kit::wf64(0x800D1C48, -1.0);
        kit::wf64(0x800D1C60, -1.0);
        kit::wf64(0x800D1C78, 1.0);
        kit::wf64(0x800D1C90, -1.0);
        kit::wf64(0x800D1C98, 1.0);
        kit::wf32(game::mem::vertex_scale, 64.0f);
        // The pictures' drawing modes (game data): the geometry modes cleared (the models
        // before leave fog on), half-scale texture coordinates, the texel times the vertex
        // colour, alpha likewise, then the end.
        const uint64_t cc = combine(1, 15, 4, 7, 1, 7, 4, 7);
        const uint32_t modes[] = {0xD9000000u, 0, 0xD7000002u, 0x80008000u, uint32_t(cc >> 32), uint32_t(cc), 0xDF000000u, 0};
        for (uint32_t i = 0; i < 8; i++) kit::w32(kQuadModesList + 4 * i, modes[i]);
    }

    // A square of one flat colour lying on the ground (x, z), facing up.
    int32_t add_square(float r, float g, float b) {
        modeltest::Blob m(0x60);
        m.u32(0x04, 1);
        m.u8(0x27, 0xFF);
        const uint32_t lists = m.add(4), vertices = m.add(64), list = m.add(32), material = m.add(20);
        const int16_t corners[4][2] = {{-kHalf, -kHalf}, {kHalf, -kHalf}, {kHalf, kHalf}, {-kHalf, kHalf}};
        for (uint32_t v = 0; v < 4; v++) {
            m.u16(vertices + 16 * v, static_cast<uint16_t>(corners[v][0]));
            m.u16(vertices + 16 * v + 4, static_cast<uint16_t>(corners[v][1]));
            m.u32(vertices + 16 * v + 12, 0xFFFFFFFFu);
        }
        m.u32(list, 0x01004008u);
        m.u32(list + 4, 0x0A000000u);
        m.u32(list + 8, 0x06000204u);
        m.u32(list + 12, 0x00000406u);
        m.u32(list + 16, 0xDF000000u);
        m.u32(lists, list);
        m.u32(0x2C, lists);
        m.u32(0x30, vertices);
        m.u32(0x34, vertices);
        m.u32(0x38, 4);
        m.u32(0x40, material);
        m.u32(material, 0x8);
        m.f32(material + 4, r);
        m.f32(material + 8, g);
        m.f32(material + 12, b);
        return cart_.add(2, m.b);
    }
    int32_t add_square_model(int32_t mesh) {
        modeltest::NodeDesc node;
        node.flags = 0x100;
        node.scale = {kNodeScale, kNodeScale, kNodeScale};
        modeltest::ModelDesc desc;
        desc.nodes = {node};
        desc.meshes = {mesh};
        desc.program = {0x01FF, 0x0200, 0x0400, 0x0500};
        return add_model(desc);
    }
    void fill_to(int32_t id) {
        while (static_cast<int32_t>(cart_.count) < id) cart_.add(4, carttest::Bytes(0x20));
    }
    void build_cartridge() {
        fill_to(int32_t(cs::ring_marker_asset) - 2);
        const int32_t green = add_square(0, 1, 0), white = add_square(1, 1, 1);
        ASSERT_EQ(add_square_model(green), int32_t(cs::ring_marker_asset));
        fill_to(int32_t(cs::marker_asset));
        ASSERT_EQ(add_square_model(white), int32_t(cs::marker_asset));
    }

    void install_doubles() {
        // The ground is the plane y = 0 wherever a ray looks for it.
        rec_.at(kRayCast, "RayCastCollision", 7, [](uint8_t*, recomp_context* ctx) {
            const uint32_t from = kit::arg_u32(ctx, 1), hit = kit::arg_u32(ctx, 4), normal = kit::arg_u32(ctx, 5);
            kit::wf32(hit, kit::rf32(from));
            kit::wf32(hit + 4, 0.0f);
            kit::wf32(hit + 8, kit::rf32(from + 8));
            if (normal != 0) {
                kit::wf32(normal, 0.0f);
                kit::wf32(normal + 4, 1.0f);
                kit::wf32(normal + 8, 0.0f);
            }
            return 1u;
        });
        rec_.at(kTurnStep, "CombatantTurnStep", 1);
        rec_.at(kGetIdHeight, "GetIdHeight", 2, [](uint8_t*, recomp_context* ctx) {
            recomp::set_fpr_float(ctx, 0, 0.0f);
            return 0u;
        });
    }

    // Each digit picture a solid 16 x 16 block, opaque white in IA8 (the models are loaded
    // from the cartridge before this stands in for the bundle).
    void plant_digits() {
        rec_.at(kLoadBundleItem, "LoadBundleItem", 1, [](uint8_t*, recomp_context*) {
            const uint32_t asset = kit::alloc(0x20), pixels = kit::alloc(256, 8);
            kit::w32(asset + 0x10 + 0x0C, pixels);
            for (uint32_t i = 0; i < 256; i++) kit::w8(pixels + i, 0xFF);
            return asset;
        });
    }

    uint32_t actor(uint32_t slot, float x, float y, float z) {
        const uint32_t a = kit::alloc(0x800);
        kit::wf32(a + 0x68, x);
        kit::wf32(a + 0x6C, y);
        kit::wf32(a + 0x70, z);
        kit::wf32(a + 0x34, 0.5f);
        kit::w32(game::mem::combat_actor_table + 4 * slot, a);
        return a;
    }

    kit::Recorder rec_;
};

// The acting combatant at the origin with 2 steps left: six green ring markers on the circle
// of radius 2.5 around it; the white cursor marker tinted red under the cursor at (0, 0, -1.5);
// the numbers 7, 42 and 305 (pale yellow, solid digit blocks) over three actors behind.
TEST_F(FieldPictureTest, RingMarkerAndThreeNumbers) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const uint32_t record = kit::alloc(0x5400);
    kit::w32(game::mem::combat_record, record);
    const uint32_t terrain = kit::alloc(0x20);
    kit::w32(game::mem::terrain_record, terrain);
    const uint32_t me = kit::alloc(0x100);
    kit::w8(me + game::mem::combatant::actor_slot, 0);
    kit::w8(me + game::mem::combatant::moves, 2);
    kit::w32(record + game::mem::combat_state::current, me);
    actor(0, 0.0f, 0.0f, 0.0f);
    kit::wf32(game::mem::ring_direction, 1.0f);
    kit::wf32(game::mem::ring_direction + 4, 0.0f);
    const V3 eye{0, 8, 8}, look{0, 0, -1};
    for (uint32_t c = 0; c < 3; c++) kit::wf32(game::mem::camera_rig + 4 * c, float(eye[c]));

    kit::call(game::CreateMoveRing);
    kit::call(game::PlaceMoveRing, me);
    kit::call(game::ResetCursorMarker);
    kit::wf32(record + game::mem::combat_state::look_x, 0.0f);
    kit::wf32(record + game::mem::combat_state::look_x + 4, -1.5f);
    kit::call(game::DrawCursorMarker, kScratch + 0x100, 0, 1, 0xFF0000FFu);  // loads the marker's model
    plant_digits();
    kit::call(game::CreateFloatingNumbers);
    const V3 over[3] = {{-2.5, 1.5, -4}, {0, 1.5, -4}, {2.5, 1.5, -4}};
    const uint32_t shown[3] = {7, 42, 305};
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t a = actor(1 + i, float(over[i][0]), float(over[i][1]) + 0.5f, float(over[i][2]));
        kit::call(game::ShowFloatingNumber, a, 0, shown[i]);
    }

    // The frame: the viewport, the camera's projection, then the field's drawing.
    const Camera view(eye, look);
    const uint32_t head_end = begin_frame(view, kList, kViewport, kProjection, kScratch);
    // In the combat frame's order: the ring, the numbers, the cursor marker.
    uint32_t end = kit::call(game::DrawMoveRing, head_end, 1).u32();
    end = kit::call(game::DrawFloatingNumbers, end, 1).u32();
    const uint32_t marker_list = end;
    end = kit::call(game::DrawCursorMarker, end, 0, 1, 0xFF0000FFu).u32();
    ASSERT_LT(end, kFrameList);
    const testkit::RamPicture picture = draw_frame(kList, end, kColourImage, kDepthImage, kFrameList);
    ASSERT_EQ(picture.words.size(), size_t(kWidth) * kHeight);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 2, true);

    auto expect_colour = [&](V3 p, std::array<uint32_t, 3> want, const char* what) {
        const auto s = view.pixel(p);
        ASSERT_GE(s[0], 0);
        ASSERT_LT(s[0], int(kWidth));
        ASSERT_GE(s[1], 0);
        ASSERT_LT(s[1], int(kHeight));
        const uint32_t word = picture.word(uint32_t(s[0]), uint32_t(s[1]));
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(double(channel5(word, c)), double(want[c]), 2.0) << what << " at " << s[0] << ", " << s[1] << " channel " << c;
    };
    // The ring's six markers, a sixth of a turn apart from +x.
    for (int i = 0; i < 6; i++) {
        const double a = i * 3.14159265358979323846 / 3;
        expect_colour({2.5 * std::cos(a), 0, 2.5 * std::sin(a)}, {0, 31, 0}, "ring marker");
    }
    // The cursor marker goes into the list as its model tinted red at alpha 64, placed at the
    // cursor. The model code takes that alpha through the shade alpha, which the fog set-up
    // hands to the fog: near the camera it is 0 and the blender leaves the fill, so the
    // marker shows nothing in the picture.
    bool tinted = false;
    for (uint32_t a = marker_list; a < end; a += 8) tinted |= kit::r32(a) == 0xFA000000u && kit::r32(a + 4) == 0xFF000040u;
    EXPECT_TRUE(tinted);
    const uint32_t marker = kit::r32(game::mem::marker_model);
    EXPECT_EQ(kit::rf32(marker + 0x088 + 48), 0.0f);
    EXPECT_EQ(kit::rf32(marker + 0x088 + 52), 0.0f);
    EXPECT_EQ(kit::rf32(marker + 0x088 + 56), -1.5f);
    expect_colour({0, 0, -1.5}, {0, 0, 0}, "cursor marker");
    // The numbers' middles (every count of digits covers the picture's middle column).
    for (int i = 0; i < 3; i++) expect_colour(over[i], {31, 31, 16}, "number");
    // Between them, the fill.
    expect_colour({0, 0, 0}, {0, 0, 0}, "the field's middle");
    expect_colour({-1.25, 0, -4}, {0, 0, 0}, "between the numbers");

    kit::call(game::FreeFloatingNumbers);
    kit::call(game::FreeCursorMarker);
    kit::call(game::FreeMoveRing);
    EXPECT_EQ(kit::r32(game::mem::ring_table), 0u);
    EXPECT_EQ(kit::r32(game::mem::marker_model), 0u);
}

}  // namespace
}  // namespace fieldpicture
