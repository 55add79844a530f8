// The raster program against its CPU model (tests/support/raster): tables of draws, each draw a
// strip of the target over a known background, drawn once with the renderer's RasterShaderUber
// pipelines, once with the specialisable modules (the driver folding the five words given as
// specialisation constants) and once as the renderer's RasterShader (the modules specialised by
// its own specialiser, its own pipeline state), read back and compared pixel by pixel: exactly
// where the model's colour is whole 8-bit values that pass the blend unit untouched, else within
// 1/255; the two specialisations must agree bit for bit.
// The pictures are written as PNG files beside the test binary
// (raster_<table>_<uber|specialized|specialized_here>.png).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "raster_rig.h"
#include "shaders/raster_shader.h"
#include "shaders/raster_shader_uber.h"
#include "shaders/raster_specialization.h"
#include "rhi_fixture.h"

namespace {

using namespace rastermodel;
using Prism::float4;
using Prism::interop::GPUTile;
using Prism::interop::RDPTile;

constexpr uint32_t kWidth = 64, kStripHeight = 2;

// ---------------------------------------------------------------- words of a draw

// Combiner words from raw selector fields; `first` and `second` are the cycles' fields as
// {a, b, c, d, alpha a, alpha b, alpha c, alpha d}.
struct Cycle {
    uint32_t a, b, c, d, aa, ab, ac, ad;
};
void combine(RenderParams& rp, Cycle first, Cycle second) {
    rp.ccL = (first.a << 20) | (first.c << 15) | (first.aa << 12) | (first.ac << 9) | (second.a << 5) | second.c;
    rp.ccH = (first.b << 28) | (second.b << 24) | (second.aa << 21) | (second.ac << 18) | (first.d << 15) | (first.ab << 12) |
             (first.ad << 9) | (second.d << 6) | (second.ab << 3) | second.ad;
}
void combine(RenderParams& rp, Cycle both) { combine(rp, both, both); }

constexpr uint32_t kOneCycle = 0u << 20, kTwoCycle = 1u << 20, kCopy = 2u << 20;
constexpr uint32_t kPoint = 0u << 12, kBilinear = 2u << 12, kAverage = 3u << 12;
constexpr uint32_t kNoConvert = 6u << 9;
constexpr uint32_t kTlutRGBA16 = 0x8000, kTlutIA16 = 0xC000;
constexpr uint32_t kNoDither = (3u << 6) | (3u << 4);
constexpr uint32_t kForceBlend = 0x4000;
// Blender fields: cycle 0 (P, A, M, B) at bits 30, 26, 22, 18; cycle 1 at 28, 24, 20, 16.
constexpr uint32_t blender(uint32_t p, uint32_t a, uint32_t m, uint32_t b, uint32_t cycle) {
    uint32_t shift = cycle == 0 ? 2 : 0;
    return (p << (28 + shift)) | (a << (24 + shift)) | (m << (20 + shift)) | (b << (16 + shift));
}
constexpr uint32_t blender(uint32_t p, uint32_t a, uint32_t m, uint32_t b) { return blender(p, a, m, b, 0) | blender(p, a, m, b, 1); }
// One-cycle "pass the combiner": P = combined, A = combined alpha, M = memory, B = 1 - A.
constexpr uint32_t kOpaque = blender(0, 0, 0, 0);
constexpr uint32_t kReads = DRAW_FLAG_READS_TEXEL0 | DRAW_FLAG_READS_TEXEL1;

float4 color(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

// ---------------------------------------------------------------- textures

struct TextureSet {
    std::vector<std::array<uint8_t, 4096>> tmem;
    std::vector<Image> images;
};

TextureSet makeTextures() {
    std::mt19937 random(3939);
    TextureSet set;
    set.tmem.resize(2);
    for (auto& bank : set.tmem) {
        for (auto& b : bank) b = uint8_t(random());
    }
    set.images.resize(4);
    for (uint32_t i = 2; i < 4; i++) {
        Image& image = set.images[i];
        image.width = 16;
        image.height = 16;
        for (uint32_t k = 0; k < 256; k++) image.texels.push_back(random());
    }
    // Image 2 brings mip maps 8 x 8 to 1 x 1.
    for (uint32_t size = 8; size >= 1; size /= 2) {
        std::vector<uint32_t> level(size * size);
        for (uint32_t& texel : level) texel = random();
        set.images[2].mips.push_back(level);
    }
    return set;
}

RDPTile tile(uint32_t fmt, uint32_t siz, uint32_t lineWords, uint32_t tmemWords, uint32_t maskS, uint32_t maskT, uint32_t cms = 0,
             uint32_t cmt = 0) {
    RDPTile t{};
    t.fmt = fmt;
    t.siz = siz;
    t.stride = lineWords * 8;
    t.address = tmemWords * 8;
    t.masks = maskS == 0 ? 0 : 1u << maskS;
    t.maskt = maskT == 0 ? 0 : 1u << maskT;
    t.shifts = 1.0f;
    t.shiftt = 1.0f;
    t.lrs = 4.0f * 15;
    t.lrt = 4.0f * 15;
    t.cms = maskS == 0 ? (cms | 2) : cms;
    t.cmt = maskT == 0 ? (cmt | 2) : cmt;
    return t;
}

GPUTile raw(uint32_t bank) {
    GPUTile g{};
    g.ulScale = {1, 1};
    g.tcScale = {1, 1};
    g.texelMask = {~0u, ~0u};
    g.textureIndex = bank;
    g.textureDimensions = {16, 16, 1};
    return g;
}

GPUTile decoded(uint32_t index) {
    GPUTile g = raw(index);
    g.flags = GPU_TILE_FLAG_DECODED;
    return g;
}

// ---------------------------------------------------------------- one strip

struct Strip {
    std::string what;
    Draw draw;
    // Vertex attributes: shade at the left and right edges (smooth), the flat colour of the
    // first vertex, uv at the strip's top-left corner and per pixel.
    float4 left = color(200, 100, 50, 255), right = color(20, 160, 240, 128);
    float u0 = 1.0f / 64, v0 = 1.0f / 64, du = 0.75f, dv = 0.75f;
    float depth = 0.5f;
    float w = 1.0f;  // clip w of every vertex
};

Strip strip(std::string what, RenderParams rp) {
    Strip s;
    s.what = std::move(what);
    s.draw.rp = rp;
    RDPParams& p = s.draw.params;
    p.primColor = color(180, 60, 220, 200);
    p.primLOD = {100 / 255.0f, 0};
    p.envColor = color(30, 200, 90, 70);
    p.fogColor = color(250, 240, 10, 160);
    p.blendColor = color(90, 20, 130, 100);
    p.keyCenter = {0.5f, 0.25f, 0.75f};
    p.keyScale = {0.2f, 0.4f, 0.6f};
    const int k[6] = {175, -43, -89, 222, 114, 42};
    std::memcpy(p.convertK, k, sizeof(k));
    return s;
}

constexpr uint32_t rgbaOf(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
uint32_t backgroundPixel(uint32_t x, uint32_t y) { return rgbaOf((x * 4 + 3) & 255, (255 - y * 3) & 255, (x * y) & 255, 7 + ((x + y) & 1) * 8); }

// ---------------------------------------------------------------- the fixture

class RasterTest : public rhitest::RhiTest {
protected:
    static constexpr uint32_t kHeight = 64;

    static void SetUpTestSuite() {
        RhiTest::SetUpTestSuite();
        rig_ = new RasterRig(interface_, device_, kWidth, kHeight);
        uber_ = new Prism::RasterShaderUber(device_, rhi::RenderShaderFormat::SPIRV, rhi::RenderMultisampling{}, &rig_->library, 8);
        uber_->waitForPipelines();
        ASSERT_EQ(Prism::prepareRasterSpecializers(modules_, Prism::builtinShaders()), nullptr);
    }
    static void TearDownTestSuite() {
        delete uber_;
        uber_ = nullptr;
        delete rig_;
        rig_ = nullptr;
        RhiTest::TearDownTestSuite();
    }

    // Specialized: the driver folds the words given as specialisation constants;
    // SpecializedHere: the renderer's RasterShader (its own specialiser folds them before the
    // driver sees the modules; its pipeline state is its own reading of the words).
    enum class Mode { Uber, Specialized, SpecializedHere };

    // Draws every strip with one mode and compares the picture with the model.
    void run(const char* table, std::vector<Strip> strips, Mode mode) {
        ASSERT_LE(strips.size() * kStripHeight, kHeight);
        if (mode != Mode::Uber) {
            // Each specialised pipeline is a full driver compile (about a second on lavapipe):
            // three strips of each table, spread over it, stand for the rest.
            std::vector<Strip> subset;
            size_t step = (strips.size() + 2) / 3;
            for (size_t k = 0; k < strips.size(); k += step) subset.push_back(strips[k]);
            strips = subset;
        }
        TextureSet textures = makeTextures();
        std::vector<Draw> draws;
        std::vector<Vertex> vertices;
        for (size_t k = 0; k < strips.size(); k++) {
            Strip& s = strips[k];
            if ((s.draw.rp.flags & DRAW_FLAG_DYNAMIC_TILES) == 0) s.draw.rp.flags |= tileFlags(s.draw.rdpTiles);
            s.draw.tmem = textures.tmem;
            s.draw.images = textures.images;
            s.draw.frame = {7, 0, 1.0f};
            s.draw.fb.resolution = {float(kWidth), float(kHeight)};
            s.draw.fb.resolutionScale = {1, 1};
            s.draw.ubershader = mode == Mode::Uber;
            draws.push_back(s.draw);
            float y0 = float(k * kStripHeight), y1 = y0 + kStripHeight, w = float(kWidth);
            auto vertex = [&](float x, float y, const float4& c) {
                Vertex v{};
                const float position[4] = {x, y, s.depth, s.w}, uv[2] = {s.u0 + s.du * x, s.v0 + s.dv * (y - y0)},
                            rgba[4] = {c.x, c.y, c.z, c.w};
                std::memcpy(v.position, position, sizeof(position));
                std::memcpy(v.uv, uv, sizeof(uv));
                std::memcpy(v.color, rgba, sizeof(rgba));
                return v;
            };
            vertices.push_back(vertex(0, y0, s.left));
            vertices.push_back(vertex(w, y0, s.right));
            vertices.push_back(vertex(0, y1, s.left));
            vertices.push_back(vertex(w, y1, s.right));
            vertices.push_back(vertex(0, y1, s.left));
            vertices.push_back(vertex(w, y0, s.right));
        }
        rig_->setDraws(draws);
        rig_->setVertices(vertices);
        rig_->uploadTextures(list_, draws.front());
        std::vector<uint32_t> background(size_t(kWidth) * kHeight);
        for (uint32_t y = 0; y < kHeight; y++) {
            for (uint32_t x = 0; x < kWidth; x++) background[y * kWidth + x] = backgroundPixel(x, y);
        }
        rig_->recordBackground(list_, background, 0.5f);

        auto vs = rig_->shader(mode == Mode::Uber ? "rasterUberVS" : "rasterSpecializedVSFlat", "VSMain");
        auto vsSmooth = rig_->shader("rasterSpecializedVSSmooth", "VSMain");
        auto ps = rig_->shader(mode == Mode::Uber ? "rasterUberPS" : "rasterSpecializedPSFlat", "PSMain");
        auto psSmooth = rig_->shader("rasterSpecializedPSSmooth", "PSMain");
        ASSERT_TRUE(vs && vsSmooth && ps && psSmooth);
        std::vector<std::unique_ptr<rhi::RenderPipeline>> pipelines;
        std::vector<std::unique_ptr<Prism::RasterShader>> specialisedHere;
        std::vector<PipelineState> states;
        for (size_t k = 0; k < strips.size(); k++) {
            const RenderParams& rp = strips[k].draw.rp;
            PipelineState state = pipelineState(rp);
            if (mode == Mode::Uber) {
                // The ubershader's pipelines always blend (it passes keep = 1 where the draw
                // does not read memory) and differ only in depth and coverage state.
                state.alphaBlend = true;
                state.culling = false;
                state.noNearClipping = true;
                const rhi::RenderPipeline* uber = uber_->getPipeline(state.zCmp, state.zUpd, state.cvgAdd);
                ASSERT_NE(uber, nullptr) << strips[k].what;
                states.push_back(state);
                rig_->recordDraw(list_, uber, uint32_t(k), uint32_t(k * 6), 6);
                continue;
            } else if (mode == Mode::SpecializedHere) {
                const Prism::ShaderDescription description{rp.ccL, rp.ccH, rp.omL, rp.omH, rp.flags};
                specialisedHere.push_back(std::make_unique<Prism::RasterShader>(device_, description, rig_->layout.get(),
                                                                                rhi::RenderShaderFormat::SPIRV, rhi::RenderMultisampling{},
                                                                                nullptr, &modules_));
                ASSERT_NE(specialisedHere.back()->pipeline, nullptr) << strips[k].what;
                states.push_back(state);
                rig_->recordDraw(list_, specialisedHere.back()->pipeline.get(), uint32_t(k), uint32_t(k * 6), 6);
                continue;
            } else {
                const rhi::RenderSpecConstant constants[] = {{0, rp.omL}, {1, rp.omH}, {2, rp.ccL}, {3, rp.ccH}, {4, rp.flags}};
                bool smooth = (rp.flags & DRAW_FLAG_SMOOTH_SHADING) != 0;
                pipelines.push_back(rig_->pipeline(smooth ? vsSmooth.get() : vs.get(), smooth ? psSmooth.get() : ps.get(), state, constants, 5));
            }
            ASSERT_NE(pipelines.back(), nullptr) << strips[k].what;
            states.push_back(state);
            rig_->recordDraw(list_, pipelines.back().get(), uint32_t(k), uint32_t(k * 6), 6);
        }
        const auto pixels = readTexture(rig_->color.get());
        lastPixels_ = pixels;

        std::vector<uint32_t> expected = background;
        std::vector<uint8_t> tolerance(expected.size(), 0);
        for (size_t k = 0; k < strips.size(); k++) {
            const Strip& s = strips[k];
            uint32_t y0 = uint32_t(k * kStripHeight);
            for (uint32_t y = y0; y < y0 + kStripHeight; y++) {
                for (uint32_t x = 0; x < kWidth; x++) {
                    Fragment f;
                    f.x = x + 0.5f;
                    f.y = y + 0.5f;
                    f.z = s.depth;
                    f.u = s.u0 + s.du * f.x;
                    f.v = s.v0 + s.dv * (f.y - float(y0));
                    f.dudx = s.du;
                    f.dvdy = s.dv;
                    float t = f.x / float(kWidth);
                    f.smooth = {s.left.x + (s.right.x - s.left.x) * t, s.left.y + (s.right.y - s.left.y) * t,
                                s.left.z + (s.right.z - s.left.z) * t, s.left.w + (s.right.w - s.left.w) * t};
                    bool firstTriangle = t + (f.y - float(y0)) / float(kStripHeight) < 1.0f;
                    const float4& flat = firstTriangle ? s.left : s.right;
                    f.flat = {flat.x, flat.y, flat.z, flat.w};
                    f.backgroundDepth = 0.5f;
                    PixelResult result = shade(s.draw, f);
                    expected[y * kWidth + x] = blendInto(states[k], result, expected[y * kWidth + x]);
                    tolerance[y * kWidth + x] = result.exact ? 0 : 1;
                }
            }
        }

        std::string name = std::string("raster_") + table +
                           (mode == Mode::Uber ? "_uber" : mode == Mode::Specialized ? "_specialized" : "_specialized_here");
        writePicture(name + ".png", pixels);
        writePicture(name + "_model.png", expected);
        int wrong = 0;
        for (uint32_t y = 0; y < kHeight; y++) {
            for (uint32_t x = 0; x < kWidth; x++) {
                uint32_t got = pixels[y * kWidth + x], want = expected[y * kWidth + x];
                if (!rhitest::near(got, want, tolerance[y * kWidth + x]) && wrong++ < 8) {
                    size_t k = y / kStripHeight;
                    ADD_FAILURE() << table << " strip " << k << " (" << (k < strips.size() ? strips[k].what : "background") << ") pixel ("
                                  << x << ", " << y << "): " << rhitest::hex(got) << ", model " << rhitest::hex(want);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << table;
    }

    // Both shader kinds against the model; the modules specialised here must then draw
    // exactly what the driver's specialisation of the same words drew.
    void runBoth(const char* table, const std::vector<Strip>& strips) {
        run(table, strips, Mode::Uber);
        run(table, strips, Mode::Specialized);
        const std::vector<uint32_t> byDriver = lastPixels_;
        run(table, strips, Mode::SpecializedHere);
        size_t differing = 0;
        for (size_t i = 0; i < byDriver.size(); i++) {
            if (byDriver[i] != lastPixels_[i] && differing++ < 4) {
                ADD_FAILURE() << table << " pixel (" << i % kWidth << ", " << i / kWidth << "): specialised here "
                              << rhitest::hex(lastPixels_[i]) << ", by the driver " << rhitest::hex(byDriver[i]);
            }
        }
        EXPECT_EQ(differing, 0u) << table;
    }

    // Colour only (the alpha channel holds coverage), four times enlarged for a person to see.
    static void writePicture(const std::string& file, const std::vector<uint32_t>& pixels) {
        constexpr uint32_t zoom = 4;
        std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * zoom * zoom * 3);
        for (uint32_t y = 0; y < kHeight * zoom; y++) {
            for (uint32_t x = 0; x < kWidth * zoom; x++) {
                uint32_t p = pixels[(y / zoom) * kWidth + x / zoom];
                uint8_t* out = &rgb[(size_t(y) * kWidth * zoom + x) * 3];
                out[0] = uint8_t(p);
                out[1] = uint8_t(p >> 8);
                out[2] = uint8_t(p >> 16);
            }
        }
        stbi_write_png(file.c_str(), int(kWidth * zoom), int(kHeight * zoom), 3, rgb.data(), int(kWidth * zoom * 3));
    }

    static RasterRig* rig_;
    // The ubershader's pipelines (by zCmp + 2 zUpd + 4 cvgAdd), made once for the suite.
    static Prism::RasterShaderUber* uber_;
    static Prism::RasterSpirvModules modules_;
    std::vector<uint32_t> lastPixels_;  // the read-back of the last run
};

RasterRig* RasterTest::rig_ = nullptr;
Prism::RasterShaderUber* RasterTest::uber_ = nullptr;
Prism::RasterSpirvModules RasterTest::modules_;

RenderParams params(uint32_t omL, uint32_t omH, uint32_t flags) {
    RenderParams rp{};
    rp.omL = omL;
    rp.omH = omH | kNoConvert;
    rp.flags = flags;
    return rp;
}

// Every raw value of every combiner field, in both cycles, over inputs that all differ.
TEST_F(RasterTest, CombinerTakesEveryInputCodeInBothCycles) {
    std::vector<Strip> strips;
    for (uint32_t k = 0; k < 32; k++) {
        RenderParams rp = params(kOpaque | kForceBlend, kTwoCycle | kBilinear | kNoDither, kReads | DRAW_FLAG_SMOOTH_SHADING);
        Cycle first{k % 16, (k * 7 + 3) % 16, k % 32, k % 8, k % 8, (k + 3) % 8, (k + 5) % 8, (k + 6) % 8};
        Cycle second{(k * 5 + 1) % 16, k % 16, (k * 3 + 7) % 32, (k + 4) % 8, (k + 1) % 8, k % 8, (k + 2) % 8, (k + 7) % 8};
        combine(rp, first, second);
        Strip s = strip("combiner " + std::to_string(k), rp);
        s.draw.rdpTiles = {tile(0, 2, 4, 0, 4, 4), tile(0, 3, 4, 64, 3, 3)};
        s.draw.gpuTiles = {raw(0), decoded(2)};
        strips.push_back(s);
    }
    runBoth("combiner", strips);
}

// Common modes of real draws: shade, modulate, decal, fog, two-cycle texel blends, flat
// shading, chroma key and YUV conversion.
TEST_F(RasterTest, CommonCombineModesMatchTheModel) {
    struct Row {
        const char* what;
        Cycle first, second;
        uint32_t omL, omH, flags;
    };
    const Cycle shadeOnly{15, 15, 31, 4, 7, 7, 7, 4};
    const Cycle modulate{1, 15, 4, 7, 1, 7, 4, 7};
    const Cycle decal{15, 15, 31, 1, 7, 7, 7, 1};
    const Cycle lerpTexels{2, 1, 14, 1, 2, 1, 0, 1};  // texel 1 - texel 0 by LOD fraction... then texel 0
    const Cycle combinedTimesShade{0, 15, 4, 7, 0, 7, 4, 7};
    const Row rows[] = {
        {"shade", shadeOnly, shadeOnly, kOpaque, kOneCycle, DRAW_FLAG_SMOOTH_SHADING},
        {"flat shade", shadeOnly, shadeOnly, kOpaque, kOneCycle, 0},
        {"modulate", modulate, modulate, kOpaque, kOneCycle | kBilinear, DRAW_FLAG_READS_TEXEL0 | DRAW_FLAG_SMOOTH_SHADING},
        {"decal", decal, decal, kOpaque, kOneCycle, DRAW_FLAG_READS_TEXEL0 | DRAW_FLAG_SMOOTH_SHADING},
        {"two-cycle texels", lerpTexels, combinedTimesShade, kOpaque, kTwoCycle | kBilinear, kReads | DRAW_FLAG_SMOOTH_SHADING},
        {"fog", modulate, modulate, blender(3, 2, 0, 0) | kForceBlend, kOneCycle, DRAW_FLAG_READS_TEXEL0 | DRAW_FLAG_SMOOTH_SHADING},
        {"two-cycle fog", modulate, combinedTimesShade, blender(3, 2, 0, 0, 0) | blender(0, 0, 1, 0, 1) | kForceBlend, kTwoCycle,
         DRAW_FLAG_READS_TEXEL0 | DRAW_FLAG_SMOOTH_SHADING},
        {"chroma key", decal, decal, kOpaque, kOneCycle | 0x100, DRAW_FLAG_READS_TEXEL0},
        {"yuv", decal, decal, kOpaque, kOneCycle, DRAW_FLAG_READS_TEXEL0},
        {"noise dither", modulate, modulate, kOpaque, kOneCycle | (2u << 6), DRAW_FLAG_READS_TEXEL0 | DRAW_FLAG_SMOOTH_SHADING},
        {"highlight", modulate, modulate, kOpaque, kOneCycle, DRAW_FLAG_READS_TEXEL0},
        {"texture LOD", Cycle{2, 1, 13, 1, 2, 1, 0, 1}, Cycle{15, 15, 31, 0, 7, 7, 7, 0}, kOpaque, kTwoCycle | kBilinear,
         kReads | DRAW_FLAG_TEXTURE_LOD},
    };
    std::vector<Strip> strips;
    for (const Row& row : rows) {
        RenderParams rp = params(row.omL, row.omH | (std::string(row.what) == "noise dither" ? 0 : kNoDither), row.flags);
        combine(rp, row.first, row.second);
        if (std::string(row.what) == "yuv") rp.omH &= ~(7u << 9);
        Strip s = strip(row.what, rp);
        s.draw.rdpTiles = {tile(0, 2, 4, 0, 4, 4), tile(3, 1, 2, 128, 4, 4)};
        s.draw.gpuTiles = {raw(0), raw(1)};
        if (std::string(row.what) == "chroma key") s.draw.params.keyScale = {2.0f, 2.0f, 2.0f};
        if (std::string(row.what) == "highlight") s.draw.highlightColor = 0x20E0FF80;
        if (std::string(row.what) == "texture LOD") {
            // 2.75 texels a pixel: tiles 1 and 2, fraction 2.75 / 2 - 1.
            s.du = 2.75f;
            s.draw.rdpTiles = {tile(0, 2, 4, 0, 4, 4), tile(0, 2, 2, 128, 3, 3), tile(0, 2, 1, 160, 2, 2)};
            s.draw.gpuTiles = {raw(0), raw(0), raw(1)};
        }
        strips.push_back(s);
    }
    runBoth("modes", strips);
}

// Blender selectors with the memory colour in either place, both cycles, FORCE_BL on and off,
// the two fast paths, and coverage written or added.
TEST_F(RasterTest, BlenderMixesWithMemoryThroughDualSourceBlending) {
    struct Row {
        const char* what;
        uint32_t omL, omH;
    };
    const Row rows[] = {
        {"opaque", kOpaque, kOneCycle},
        {"alpha blend", blender(0, 0, 1, 0) | kForceBlend, kOneCycle},
        {"no force blend passes P", blender(0, 0, 1, 0), kOneCycle},
        {"memory first", blender(1, 0, 0, 0), kOneCycle},
        {"memory first forced", blender(1, 2, 0, 0) | kForceBlend, kOneCycle},
        {"memory by one", blender(0, 0, 1, 2) | kForceBlend, kOneCycle},
        {"memory alpha B", blender(0, 0, 1, 1) | kForceBlend, kOneCycle},
        {"blend colour", blender(2, 2, 0, 0) | kForceBlend, kOneCycle},
        {"fog colour by fog alpha", blender(3, 1, 1, 0) | kForceBlend, kOneCycle},
        {"zero weights", blender(0, 3, 1, 3) | kForceBlend, kOneCycle},
        {"fast path A", blender(0, 0, 1, 0) | kForceBlend, kTwoCycle},
        {"fast path B", blender(0, 0, 1, 0, 1) | blender(2, 2, 1, 3, 0) | kForceBlend, kTwoCycle},
        {"two-cycle fog then memory", blender(3, 2, 0, 0, 0) | blender(0, 0, 1, 0, 1) | kForceBlend, kTwoCycle},
        {"two-cycle memory P, no force", blender(1, 0, 0, 0, 1) | blender(2, 2, 0, 0, 0), kTwoCycle},
        {"coverage added", blender(0, 0, 1, 0) | kForceBlend | 0x100, kOneCycle},
        {"coverage times alpha", kOpaque | 0x1000, kOneCycle},
        {"alpha from coverage", blender(0, 0, 1, 0) | kForceBlend | 0x2000, kOneCycle},
    };
    const Cycle modulate{1, 15, 4, 7, 1, 7, 4, 7};
    std::vector<Strip> strips;
    for (const Row& row : rows) {
        RenderParams rp = params(row.omL, row.omH | kNoDither, DRAW_FLAG_READS_TEXEL0 | DRAW_FLAG_SMOOTH_SHADING);
        combine(rp, modulate);
        Strip s = strip(row.what, rp);
        s.draw.rdpTiles = {tile(0, 3, 8, 0, 3, 3)};
        s.draw.gpuTiles = {raw(0)};
        strips.push_back(s);
    }
    runBoth("blender", strips);
}

// Alpha compare against the blend alpha and against noise, decal depth, and copy mode.
TEST_F(RasterTest, AlphaCompareDecalAndCopyModeDropThePixelsTheyShould) {
    struct Row {
        const char* what;
        uint32_t omL, omH;
        float depth;
    };
    const Row rows[] = {
        {"alpha compare", kOpaque | 1, kOneCycle, 0.5f},
        {"dithered alpha compare", kOpaque | 3, kOneCycle, 0.5f},
        {"decal at the same depth", kOpaque | (3u << 10), kOneCycle, 0.5f},
        {"decal in front", kOpaque | (3u << 10), kOneCycle, 0.4f},
        {"copy", 0, kCopy, 0.5f},
        {"copy with alpha compare", 1, kCopy, 0.5f},
    };
    const Cycle texelAlpha{1, 15, 31, 1, 1, 7, 7, 7};  // texel 0 colour, texel 0 alpha
    std::vector<Strip> strips;
    for (const Row& row : rows) {
        RenderParams rp = params(row.omL, row.omH | kNoDither, DRAW_FLAG_READS_TEXEL0 | DRAW_FLAG_SMOOTH_SHADING);
        combine(rp, texelAlpha);
        Strip s = strip(row.what, rp);
        s.depth = row.depth;
        s.draw.rdpTiles = {tile(3, 1, 4, 0, 4, 4)};
        s.draw.gpuTiles = {raw(0)};
        s.draw.params.blendColor = color(0, 0, 0, 128);
        strips.push_back(s);
    }
    runBoth("alpha", strips);
}

// The texture unit: formats 4 to 32 bits with and without palettes, raw TMEM and decoded
// images, wrap, mirror and clamp, masks, shifts and offsets, every filter, and hardware
// samplers, and a replacement's own mip maps read by the pixel's footprint (four texels a
// pixel: level 2) only where its tile says it has them.
TEST_F(RasterTest, TilesAddressFilterAndDecodeTexelsLikeTheModel) {
    struct Row {
        const char* what;
        RDPTile tile;
        GPUTile gpu;
        uint32_t omH, flags;
        float step = 0;  // texels a pixel along both axes; 0: the table's default
    };
    RDPTile shifted = tile(0, 2, 4, 0, 4, 4);
    shifted.shifts = 0.5f;
    shifted.shiftt = 2.0f;
    shifted.uls = 8;
    shifted.ult = 4;
    RDPTile clamped = tile(0, 2, 4, 0, 4, 4, 2, 2);
    clamped.uls = 4;
    clamped.lrs = 4 * 10;
    clamped.lrt = 4 * 3;
    RDPTile mirrored = tile(0, 2, 4, 0, 3, 2, 1, 1);
    RDPTile nativeTile = tile(0, 3, 8, 0, 4, 4);
    nativeTile.nativeSampler = 1 + 3 * 1 + 0;  // mirror S, wrap T
    RDPTile palette4 = tile(2, 0, 1, 16, 4, 4);
    palette4.palette = 5;
    const uint32_t linear = DRAW_FLAG_LINEAR_FILTERING;
    GPUTile mipmapped = decoded(2);
    mipmapped.flags |= GPU_TILE_FLAG_MIPMAPS;
    const Row rows[] = {
        {"RGBA16 point", tile(0, 2, 4, 0, 4, 4), raw(0), kPoint, 0},
        {"RGBA32 three-point", tile(0, 3, 8, 0, 4, 4), raw(0), kBilinear, 0},
        {"RGBA32 bilinear", tile(0, 3, 8, 0, 4, 4), raw(1), kBilinear, linear},
        {"IA4", tile(3, 0, 1, 0, 4, 4), raw(0), kPoint, 0},
        {"IA8 average", tile(3, 1, 2, 0, 4, 4), raw(1), kAverage, 0},
        {"IA16", tile(3, 2, 4, 0, 4, 4), raw(0), kBilinear, 0},
        {"I4", tile(4, 0, 1, 0, 4, 4), raw(1), kPoint, 0},
        {"I8", tile(4, 1, 2, 0, 4, 4), raw(0), kBilinear, 0},
        {"CI4 without palette", tile(2, 0, 1, 0, 4, 4), raw(1), kPoint, 0},
        {"CI4 RGBA16 palette", palette4, raw(0), kPoint | kTlutRGBA16, 0},
        {"CI8 IA16 palette", tile(2, 1, 2, 0, 4, 4), raw(1), kBilinear | kTlutIA16, 0},
        {"shift and offset", shifted, raw(0), kBilinear, 0},
        {"clamp", clamped, raw(1), kBilinear, 0},
        {"mirror", mirrored, raw(0), kPoint, 0},
        {"decoded point", tile(0, 3, 8, 0, 4, 4), decoded(2), kPoint, 0},
        {"decoded three-point", tile(0, 3, 8, 0, 4, 4, 1, 0), decoded(3), kBilinear, 0},
        {"hardware sampler", nativeTile, decoded(2), kPoint, 0},
        {"mip maps", nativeTile, mipmapped, kPoint, 0, 4.0f},
        {"mip maps, bilinear", nativeTile, mipmapped, kBilinear, linear, 4.0f},
        {"no mip maps", nativeTile, decoded(2), kPoint, 0, 4.0f},
    };
    const Cycle decal{15, 15, 31, 1, 7, 7, 7, 1};
    std::vector<Strip> strips;
    for (const Row& row : rows) {
        RenderParams rp = params(kOpaque, kOneCycle | kNoDither | row.omH, DRAW_FLAG_READS_TEXEL0 | row.flags);
        combine(rp, decal);
        Strip s = strip(row.what, rp);
        s.dv = 6.5f;
        if (row.step != 0) s.du = s.dv = row.step;
        s.draw.rdpTiles = {row.tile};
        s.draw.gpuTiles = {row.gpu};
        strips.push_back(s);
    }
    runBoth("tiles", strips);
}

// Game data in the tiles never reaches outside TMEM or the texture: largest masks and shifts,
// a lower-right edge before the upper-left one, w = 0 and a tile count of 0 all draw defined
// colours (those of the model) without a validation error.
TEST_F(RasterTest, HostileTileValuesDrawDefinedColours) {
    RDPTile huge = tile(0, 3, 511, 511, 15, 15);
    huge.shifts = 2.0f;   // shift 15
    huge.shiftt = 2.0f;
    RDPTile inverted = tile(0, 2, 4, 0, 0, 0);
    inverted.uls = 40;
    inverted.lrs = 8;
    inverted.ult = 60;
    inverted.lrt = 4;
    RDPTile palette = tile(2, 0, 1, 511, 15, 15);
    palette.palette = 15;
    struct Row {
        const char* what;
        RDPTile tile;
        GPUTile gpu;
        uint32_t omH;
    };
    GPUTile bigDecoded = decoded(3);
    bigDecoded.textureDimensions = {16, 16, 1};
    const Row rows[] = {
        {"mask 15, shift 15", huge, raw(0), kBilinear},
        {"lower-right before upper-left", inverted, raw(1), kBilinear},
        {"palette at the end of TMEM", palette, raw(0), kPoint | kTlutRGBA16},
        {"decoded, mask 15", huge, bigDecoded, kBilinear},
        {"w = 0", tile(0, 2, 4, 0, 4, 4), raw(0), kPoint},
    };
    const Cycle decal{15, 15, 31, 1, 7, 7, 7, 1};
    std::vector<Strip> strips;
    for (const Row& row : rows) {
        RenderParams rp = params(kOpaque, kOneCycle | kNoDither | row.omH, DRAW_FLAG_READS_TEXEL0);
        combine(rp, decal);
        Strip s = strip(row.what, rp);
        s.u0 = 1000.0f + 1.0f / 64;
        s.dv = 40.25f;
        s.draw.rdpTiles = {row.tile};
        s.draw.gpuTiles = {row.gpu};
        if (std::string(row.what) == "w = 0") s.w = 0.0f;
        strips.push_back(s);
    }
    runBoth("hostile", strips);
}

// The three post-blend passes of noise-dithered rectangles, each drawn over the background with
// its pipeline's blending (colour one/one, added or subtracted from the target; alpha kept).
TEST_F(RasterTest, PostBlendPassesAddAndSubtractTheNoiseAfterTheBlend) {
    const Cycle shadeOnly{15, 15, 31, 4, 7, 7, 7, 4};
    RenderParams rp = params(kOpaque, kOneCycle, DRAW_FLAG_SMOOTH_SHADING);
    combine(rp, shadeOnly);
    Strip s = strip("post-blend", rp);
    s.draw.frame = {11, 0, 2.0f};
    s.draw.rdpTiles = {tile(0, 2, 4, 0, 4, 4)};
    s.draw.gpuTiles = {raw(0)};
    rig_->setDraws({s.draw});
    std::vector<Vertex> vertices;
    const float corners[6][2] = {{0, 0}, {float(kWidth), 0}, {0, float(kHeight)}, {float(kWidth), float(kHeight)}, {0, float(kHeight)}, {float(kWidth), 0}};
    for (const auto& c : corners) {
        Vertex v{};
        v.position[0] = c[0];
        v.position[1] = c[1];
        v.position[3] = 1.0f;
        vertices.push_back(v);
    }
    rig_->setVertices(vertices);
    const char* names[] = {"rasterPostBlendAdd", "rasterPostBlendSubtract", "rasterPostBlendSinglePass"};
    for (uint32_t pass = 0; pass < 3; pass++) {
        SCOPED_TRACE(names[pass]);
        std::vector<uint32_t> background(size_t(kWidth) * kHeight);
        for (uint32_t y = 0; y < kHeight; y++) {
            for (uint32_t x = 0; x < kWidth; x++) background[y * kWidth + x] = backgroundPixel(x, y);
        }
        rig_->recordBackground(list_, background, 0.5f);
        // The ubershader's own post-blend pipelines, in the same order.
        const rhi::RenderPipeline* pipeline = uber_->postBlendPipelines[pass].get();
        ASSERT_NE(pipeline, nullptr);
        rig_->recordDraw(list_, pipeline, 0, 0, 6);
        const auto pixels = readTexture(rig_->color.get());
        int wrong = 0, changed = 0;
        for (uint32_t y = 0; y < kHeight; y++) {
            for (uint32_t x = 0; x < kWidth; x++) {
                uint32_t memory = background[y * kWidth + x], want = memory & 0xFF000000u;
                float n = postBlendNoise(x, y, s.draw.frame, pass);
                for (int ch = 0; ch < 3; ch++) {
                    float v = float((memory >> (8 * ch)) & 255u) / 255.0f + (pass == 0 ? n : -n);
                    want |= uint32_t(std::floor(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f)) << (8 * ch);
                }
                changed += want != memory;
                if (!rhitest::near(pixels[y * kWidth + x], want, 1) && wrong++ < 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << rhitest::hex(pixels[y * kWidth + x]) << ", model " << rhitest::hex(want);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(changed, int(kWidth * kHeight / 4));  // the noise reaches a good share of the pixels
    }
}

// The specialisable modules declare the constants the specialiser substitutes: the vertex
// modules the other-mode words and the flags (SpecIds 0, 1, 4), the pixel modules all five.
TEST(RasterModules, SpecialisationConstantsAreTheFiveWordsOfTheDescription) {
    struct Row {
        const char* name;
        std::vector<uint32_t> ids;
    };
    const Row rows[] = {
        {"rasterSpecializedVSSmooth", {0, 1, 4}}, {"rasterSpecializedVSFlat", {0, 1, 4}},
        {"rasterSpecializedPSSmooth", {0, 1, 2, 3, 4}}, {"rasterSpecializedPSSmoothMS", {0, 1, 2, 3, 4}},
        {"rasterSpecializedPSFlat", {0, 1, 2, 3, 4}}, {"rasterSpecializedPSFlatMS", {0, 1, 2, 3, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const rhi::EmbeddedShader* shader = Prism::builtinShaders().find(row.name);
        ASSERT_NE(shader, nullptr);
        std::vector<uint32_t> words(shader->spirvSize / 4);
        std::memcpy(words.data(), shader->spirv, words.size() * 4);
        std::vector<uint32_t> ids;
        bool specConstantOp = false;
        for (size_t i = 5; i < words.size();) {
            uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
            ASSERT_NE(count, 0u);
            if (op == 71 && count == 4 && words[i + 2] == 1) ids.push_back(words[i + 3]);  // OpDecorate SpecId
            specConstantOp |= op == 52;                                                      // OpSpecConstantOp
            i += count;
        }
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, row.ids);
        EXPECT_FALSE(specConstantOp);
    }
}

// Pipelines for multisampled targets take the multisampled pixel shaders (the background
// depth read as a multisampled image).
TEST_F(RasterTest, MultisampledPixelShadersMakePipelines) {
    const char* names[] = {"rasterUberPSMS", "rasterSpecializedPSSmoothMS", "rasterSpecializedPSFlatMS"};
    auto vs = rig_->shader("rasterSpecializedVSFlat", "VSMain");
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto ps = rig_->shader(name, "PSMain");
        ASSERT_NE(ps, nullptr);
        PipelineState state;
        state.alphaBlend = true;
        EXPECT_NE(rig_->pipeline(vs.get(), ps.get(), state, nullptr, 0, nullptr, 4), nullptr);
    }
}

}  // namespace
