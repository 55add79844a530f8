// The world marker quad: the display list exact for both frame indices, the untextured set-up,
// the corners' texture coordinates and colours, and the texture loading before it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "kit.h"
#include "maps/maps.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace mq = game::mem::marker_quad;
// Draws a quad into emulated console memory and compares the command words, matrix calls and
// vertices with numbers worked out by hand. SetUp plants the constants, corner colours, texture
// sizes and arguments, and puts recording doubles in place of functions the drawing calls. A test
// then sets the texture field or frame_, draws, and reads back the display list and the recorded
// arguments. Position, direction and size lie back to back at kArgs (+0, +12, +24), so one loop
// can compare all eight words with the copy the quad keeps.
constexpr uint32_t kQuad = 0x80290000, kTexture = 0x80291000, kGfx = 0x80300000, kArgs = 0x80292000;

// Stores a double as the big-endian console holds it, high word first: -1.0 is 0xBFF0000000000000,
// so 0xBFF00000 goes to a and 0 to a + 4.
void wf64(uint32_t a, double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    kit::w32(a, static_cast<uint32_t>(b >> 32));
    kit::w32(a + 4, static_cast<uint32_t>(b));
}
float as_float(uint32_t w) { return game::word_float(w); }

class MarkerQuadTest : public kit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        kit::load_game_functions();
        rec_ = std::make_unique<kit::Recorder>();
        // The double reads frame_ at the moment it is called, so a test can change the frame index
        // between two draws without installing it again.
        rec_->at(0x800068DC, "GetFrameIndex", 0, [this](uint8_t*, recomp_context*) { return frame_; });
        rec_->at(0x800A927C, "VertexSet", 11);
        rec_->at(0x800C7CE4, "guTranslate", 4);
        rec_->at(0x800B45AC, "guAlign", 5);
        rec_->at(0x800C19E0, "guScale", 4);
        // Each loading double moves the list on by its own amount, 8 here and 16 in LoadTexture,
        // so the address returned at the end shows that both ran and that the second began where
        // the first stopped.
        rec_->at(0x800938B0, "PrepareMeshTextures", 3, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        rec_->at(0x80094104, "LoadTexture", 3, [this](uint8_t*, recomp_context* ctx) {
            // The word is read during the call, because the memory behind the pointer may hold
            // something else once the caller has gone on.
            load_word_ = kit::r32(kit::arg_u32(ctx, 2));
            return kit::arg_u32(ctx, 0) + 16;
        });
        kit::wf32(game::mem::k_translate, 2.0f);
        kit::wf32(game::mem::k_half, 0.5f);
        kit::wf32(game::mem::k_align, 0.25f);
        kit::wf32(game::mem::k_scale, 3.0f);
        wf64(0x800D1C40, -1.0);
        wf64(0x800D1C48, -1.0);
        wf64(0x800D1C60, 1.0);
        wf64(0x800D1C78, -0.5);
        wf64(0x800D1C90, 1.0);
        wf64(0x800D1C98, -0.5);
        kit::wf32(game::mem::fade_level, 0.5f);
        // The bytes run 5, 15, up to 155, all odd, so the fade level of 0.5 leaves a fraction each
        // time and the tests see it dropped: 5 becomes 2, 155 becomes 77.
        for (uint32_t i = 0; i < 16; i++) kit::w8(kQuad + mq::corners + i, static_cast<uint8_t>(10 * i + 5));
        kit::w8(kTexture + 4, 32);
        kit::w8(kTexture + 5, 16);
        kit::w16(kQuad + mq::width_factor, 2);
        const float p[3] = {1, 2, 3}, d[3] = {0.5f, 0.25f, -1}, s[2] = {4, 6};
        for (uint32_t i = 0; i < 3; i++) kit::wf32(kArgs + 4 * i, p[i]);
        for (uint32_t i = 0; i < 3; i++) kit::wf32(kArgs + 12 + 4 * i, d[i]);
        for (uint32_t i = 0; i < 2; i++) kit::wf32(kArgs + 24 + 4 * i, s[i]);
    }
    void TearDown() override {
        rec_.reset();
        RdramTest::TearDown();
    }
    uint32_t draw() { return kit::call(game::DrawMarkerQuad, kGfx, kQuad, kArgs, kArgs + 12, kArgs + 24).u32(); }
    static std::vector<uint32_t> words(uint32_t from, uint32_t to) {
        std::vector<uint32_t> out;
        for (uint32_t a = from; a < to; a += 4) out.push_back(kit::r32(a));
        return out;
    }

    std::unique_ptr<kit::Recorder> rec_;
    uint32_t frame_ = 0, load_word_ = 0;
};

TEST_F(MarkerQuadTest, SixCommandsPerFrameIndexOnTheirOwnMatricesAndVertices) {
    kit::w32(kQuad + mq::texture, kTexture);
    for (uint32_t f : {0u, 1u}) {
        SCOPED_TRACE(f);
        frame_ = f;
        // Without the clear, index 0 of the recorded calls would still be frame 0's on the second
        // pass.
        rec_->clear();
        const uint32_t end = draw();
        EXPECT_EQ(end, kGfx + 48);
        // A matrix takes 64 bytes and so do four vertices of 16, so one offset serves both: the
        // translation is at 0x088 for frame 0 and at 0x0C8 for frame 1.
        const uint32_t o = 64 * f;
        // Three matrices (translate, align, scale), the vertex load, then two triangles. The
        // triangle commands hold doubled indices: 00 02 04 is corners 0, 1, 2 and 04 02 06 is
        // corners 2, 1, 3.
        EXPECT_EQ(words(kGfx, end),
                  (std::vector<uint32_t>{0xDA380003, kQuad + 0x088 + o, 0xDA380001, kQuad + 0x108 + o, 0xDA380001,
                                         kQuad + 0x188 + o, 0x01004008, kQuad + 0x008 + o, 0x05000204, 0, 0x05040206, 0}));
        EXPECT_EQ(rec_->calls_of("guTranslate")[0].args,
                  (std::vector<uint32_t>{kQuad + 0x088 + o, game::float_word(2), game::float_word(4), game::float_word(6)}));
        // Only the first component is shifted by the planted 0.25: 0.5 + 0.25 = 0.75, while 0.25
        // and -1 pass through as they are.
        EXPECT_EQ(rec_->calls_of("guAlign")[0].args,
                  (std::vector<uint32_t>{kQuad + 0x108 + o, 0, game::float_word(0.75f), game::float_word(0.25f),
                                         game::float_word(-1)}));
        EXPECT_EQ(rec_->calls_of("guScale")[0].args,
                  (std::vector<uint32_t>{kQuad + 0x188 + o, game::float_word(3), game::float_word(3), game::float_word(3)}));
        const auto v = rec_->calls_of("VertexSet");
        ASSERT_EQ(v.size(), 4u);
        // Half-size (2, 3) times the corner factors; s up to 32 x 2 x 64, t up to 16 x 64.
        const float xy[4][2] = {{-2, -3}, {2, 3}, {-1, -1.5f}, {2, -1.5f}};
        const uint32_t st[4][2] = {{0, 1024}, {4096, 1024}, {0, 0}, {4096, 0}};
        for (uint32_t k = 0; k < 4; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(v[k].args[0], kQuad + 0x008 + o + 16 * k);
            EXPECT_EQ(as_float(v[k].args[1]), xy[k][0]);
            EXPECT_EQ(as_float(v[k].args[2]), xy[k][1]);
            EXPECT_EQ(as_float(v[k].args[3]), 0.0f);
            EXPECT_EQ(v[k].args[4], 0u);
            EXPECT_EQ(v[k].args[5] & 0xFFFF, st[k][0]);
            EXPECT_EQ(v[k].args[6] & 0xFFFF, st[k][1]);
            for (uint32_t c = 0; c < 4; c++) EXPECT_EQ(v[k].args[7 + c] & 0xFF, (10 * (4 * k + c) + 5) / 2);
        }
        // The last position, direction and size drawn are kept at +0x218, +0x224 and +0x230: the
        // actors' shadows hand these very fields back as the next frame's arguments.
        for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(kit::r32(kQuad + 0x218 + 4 * i), kit::r32(kArgs + 4 * i)) << i;
        EXPECT_EQ(kit::rf32(kQuad + mq::quad_size + 4), 6.0f);
    }
}

TEST_F(MarkerQuadTest, UntexturedGetsTheSetUpCommandsAndNoTextureCoordinates) {
    const uint32_t end = draw();
    EXPECT_EQ(end, kGfx + 72);
    // Three set-up commands of 8 bytes come first, so the first matrix command moves from +0 to
    // +24 and the end from +48 to +72.
    EXPECT_EQ(words(kGfx, kGfx + 24),
              (std::vector<uint32_t>{0xE7000000, 0, 0xFCFFFFFF, 0xFFFE793C, 0xD7000000, 0}));
    EXPECT_EQ(kit::r32(kGfx + 24), 0xDA380003u);
    for (const kit::Call& c : rec_->calls_of("VertexSet")) {
        EXPECT_EQ(c.args[5], 0u);
        EXPECT_EQ(c.args[6], 0u);
    }
    // Nothing to load either.
    EXPECT_EQ(kit::call(game::func_8004C438, kGfx, kQuad).u32(), kGfx);
    EXPECT_TRUE(rec_->calls_of("PrepareMeshTextures").empty());
}

TEST_F(MarkerQuadTest, WideTexturesKeepTheLowTenBitsSignedAndTheTextureIsLoadedFirst) {
    kit::w32(kQuad + mq::texture, kTexture);
    kit::w8(kTexture + 4, 200);
    kit::w16(kQuad + mq::width_factor, 3);  // 600: 0x258, the ten bits' sign set: -424
    draw();
    // -424 x 64 is -27136, which is 0x9600 as a halfword.
    EXPECT_EQ(rec_->calls_of("VertexSet")[1].args[5] & 0xFFFF, static_cast<uint32_t>(-424 * 64) & 0xFFFF);

    frame_ = 1;
    // 24 is the 8 of PrepareMeshTextures plus the 16 of LoadTexture.
    EXPECT_EQ(kit::call(game::func_8004C438, kGfx, kQuad).u32(), kGfx + 24);
    EXPECT_EQ(rec_->calls_of("PrepareMeshTextures")[0].args, (std::vector<uint32_t>{kGfx, kTexture, 1}));
    EXPECT_EQ(rec_->calls_of("LoadTexture")[0].args[0], kGfx + 8);
    EXPECT_EQ(load_word_, 4096u);
}

}  // namespace
