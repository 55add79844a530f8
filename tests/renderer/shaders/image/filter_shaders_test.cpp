// The resolution filters, copies and resolves of the shader library on the device, each read
// back and compared with its C++ model.
#include <cmath>
#include "renderer/shaders/image/image_fixture.h"

using namespace rhi;
using namespace Prism;
using imageref::float4;

namespace imagetest {
namespace {

constexpr RenderFormat kRGBA8 = RenderFormat::R8G8B8A8_UNORM;

uint32_t groups(uint32_t n) { return (n + 7) / 8; }

// ---------------------------------------------------------------- boxFilter

struct BoxCase {
    const char* name;
    uint32_t width, height;
    int32_t scaleX, scaleY, misalignX, misalignY;
    RenderFormat output;
};

class BoxFilterTest : public ImageShaderTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxFilterTest, AveragesEachBlockOfTheInputLikeTheModel) {
    const BoxCase& c = GetParam();
    const Image input = pattern(c.width, c.height, 3);
    auto in = upload(input, kFloat4);
    const uint32_t ow = c.width / uint32_t(c.scaleX), oh = c.height / uint32_t(c.scaleY);
    auto out = storageImage(ow, oh, c.output);
    BoxFilterDescriptorSet set(device_);
    set.descriptorSet->setTexture(set.gInput, in.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gOutput, out.get(), RenderTextureLayout::GENERAL);
    const interop::BoxFilterCB cb{{int32_t(c.width), int32_t(c.height)}, {c.scaleX, c.scaleY}, {c.misalignX, c.misalignY}};
    dispatch(library().boxFilter, set.descriptorSet.get(), &cb, sizeof(cb), groups(ow), groups(oh));
    const Image got = read(out.get());
    const Image expected = imageref::boxFilter(input, cb, ow, oh);
    if (c.output == kRGBA8) {
        EXPECT_EQ(compareImages(got, expected, k8Bit, 0.0f, c.name), 0);
    } else {
        EXPECT_EQ(compareImages(got, expected, 1e-7f, kFloatRelative, c.name), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, BoxFilterTest,
                         ::testing::Values(BoxCase{"halving", 32, 24, 2, 2, 0, 0, kRGBA8},
                                           BoxCase{"three by two, misaligned", 30, 20, 3, 2, 1, 1, kFloat4},
                                           BoxCase{"negative misalignment", 16, 16, 2, 2, -1, -3, kFloat4},
                                           BoxCase{"past the far edges", 12, 12, 4, 4, 3, 2, kFloat4}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST_F(ImageShaderTest, BoxFilterReadsTheLastColumnForANegativeCoordinate) {
    // One texel per block moved one to the left: column 0 reads x = -1, which the unsigned
    // clamp turns into the last column rather than the first.
    const Image input = pattern(8, 8, 5);
    auto in = upload(input, kFloat4);
    auto out = storageImage(8, 8, kFloat4);
    BoxFilterDescriptorSet set(device_);
    set.descriptorSet->setTexture(set.gInput, in.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gOutput, out.get(), RenderTextureLayout::GENERAL);
    const interop::BoxFilterCB cb{{8, 8}, {1, 1}, {-1, 0}};
    dispatch(library().boxFilter, set.descriptorSet.get(), &cb, sizeof(cb), 1, 1);
    const Image got = read(out.get());
    for (uint32_t y = 0; y < 8; y++) {
        EXPECT_EQ(got.at(0, y).x, input.at(7, y).x) << "row " << y;
        EXPECT_EQ(got.at(3, y).x, input.at(2, y).x) << "row " << y;
    }
}

// ---------------------------------------------------------------- bicubicScaling, textureFilter

TEST_F(ImageShaderTest, BicubicScalingBlendsFourNearestSamplesWithItsThreeConstants) {
    struct Case {
        uint32_t inW, inH, outW, outH;
    } cases[] = {{24, 16, 24, 16}, {16, 12, 32, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.inW) + "x" + std::to_string(c.inH) + " to " + std::to_string(c.outW) + "x" + std::to_string(c.outH));
        const Image input = pattern(c.inW, c.inH, 7);
        auto in = upload(input, kFloat4);
        // One texel more than the output on each side: texels past OutputResolution stay as cleared.
        auto out = storageImage(c.outW + 1, c.outH + 1, kFloat4);
        BicubicScalingDescriptorSet set(library(), device_);
        set.descriptorSet->setTexture(set.gInput, in.get(), RenderTextureLayout::SHADER_READ);
        set.descriptorSet->setTexture(set.gOutput, out.get(), RenderTextureLayout::GENERAL);
        const interop::BicubicCB cb{{c.inW, c.inH}, {c.outW, c.outH}};
        dispatch(library().bicubicScaling, set.descriptorSet.get(), &cb, sizeof(cb), groups(c.outW + 1), groups(c.outH + 1));
        const Image got = read(out.get());
        Image expected = imageref::bicubicScaling(input, cb);
        Image within(c.outW, c.outH);
        for (uint32_t y = 0; y < c.outH; y++)
            for (uint32_t x = 0; x < c.outW; x++) within.at(x, y) = got.at(x, y);
        EXPECT_EQ(compareImages(within, expected, 1e-7f, kFloatRelative, "bicubic"), 0);
    }
}

TEST_F(ImageShaderTest, TextureFilterWeighsItsTapsByPositionInTheTexture) {
    // 9 x 7 covers the interior, the four corners and the four edges of the weight table.
    const Image input = pattern(9, 7, 11);
    auto in = upload(input, kFloat4);
    auto out = storageImage(9, 7, kFloat4);
    BicubicScalingDescriptorSet set(library(), device_);
    set.descriptorSet->setTexture(set.gInput, in.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gOutput, out.get(), RenderTextureLayout::GENERAL);
    const interop::TextureCB cb{{9, 7}, {1.0f / 9.0f, 1.0f / 7.0f}};
    dispatch(library().textureFilter, set.descriptorSet.get(), &cb, sizeof(cb), 2, 1);
    const Image got = read(out.get());
    EXPECT_EQ(compareImages(got, imageref::textureFilter(input, cb), 1e-6f, kFloatRelative, "textureFilter"), 0);

    // The bottom-right corner is its own first tap alone; the top-right corner mixes only
    // itself and the texel below.
    EXPECT_NEAR(got.at(8, 6).x, input.at(8, 6).x, 1e-6f);
    EXPECT_NEAR(got.at(8, 0).y, 0.6130174f * input.at(8, 0).y + 0.3869826f * input.at(8, 1).y, 1e-6f);
}

// ---------------------------------------------------------------- gapFill, gapFillMS

// A row-structured scene: colour everywhere, depth 1.0 (a gap) where `gaps` says so.
struct GapScene {
    Image color, depth;
};

GapScene gapScene(uint32_t width, uint32_t height, const std::vector<std::array<uint32_t, 3>>& gapRuns) {
    GapScene s{pattern(width, height, 13), Image(width, height)};
    for (imageref::float4& d : s.depth.texels) d = {0.5f, 0.0f, 0.0f, 0.0f};
    for (const auto& run : gapRuns) {  // {row, first column, count}
        for (uint32_t x = run[1]; x < run[1] + run[2]; x++) s.depth.at(x, run[0]).x = 1.0f;
    }
    return s;
}

class GapFillTest : public ImageShaderTest {
protected:
    Image run(const PipelineEntry& entry, const GapScene& scene, const interop::GapFillCB& cb, RenderTexture* depth) {
        auto color = upload(scene.color, kFloat4);
        auto out = storageImage(scene.color.width, scene.color.height, kFloat4);
        GapFillDescriptorSet set(device_);
        set.descriptorSet->setTexture(set.gInput, color.get(), RenderTextureLayout::SHADER_READ);
        set.descriptorSet->setTexture(set.gDepth, depth, RenderTextureLayout::SHADER_READ);
        set.descriptorSet->setTexture(set.gOutput, out.get(), RenderTextureLayout::GENERAL);
        dispatch(entry, set.descriptorSet.get(), &cb, sizeof(cb), groups(scene.color.width), groups(scene.color.height));
        return read(out.get());
    }
    Image run(const GapScene& scene, const interop::GapFillCB& cb) {
        auto depth = upload(scene.depth, RenderFormat::R32_FLOAT);
        return run(library().gapFill, scene, cb, depth.get());
    }
};

TEST_F(GapFillTest, FillsShortGapsAlongRowsAndColumnsLikeTheModel) {
    // Row 2: a 3-texel gap; row 4: a gap touching the left border (the border is a gap
    // too, so only the column can fill it); row 6: a 45-texel gap, longer than any search.
    const GapScene scene = gapScene(64, 9, {{2, 10, 3}, {4, 0, 4}, {6, 8, 45}});
    const interop::GapFillCB cb{{64, 9}, 1000, 1000, -1, {0, 0, 0}};
    const Image got = run(scene, cb);
    const Image expected = imageref::gapFill(scene.color, scene.depth, cb, Image(64, 9));
    EXPECT_EQ(compareImages(got, expected, 1e-6f, kFloatRelative, "gapFill"), 0);

    // Row 2 texel 11: the row spans 4 texels (columns 9 to 13), its column only 2 (rows 1
    // to 3); the shorter span fills it.
    const float4 from = scene.color.at(11, 1), to = scene.color.at(11, 3);
    EXPECT_NEAR(got.at(11, 2).x, from.x + (to.x - from.x) * 0.5f, 1e-6f);
    // Row 6 is filled from rows 5 and 7 (a vertical span of 2), not along the row.
    EXPECT_NEAR(got.at(30, 6).y, scene.color.at(30, 5).y + (scene.color.at(30, 7).y - scene.color.at(30, 5).y) * 0.5f, 1e-6f);
}

TEST_F(GapFillTest, NeverSearchesPastFortyTexelsWhateverMaxGapSays) {
    // A one-row image: no column to fill from. A gap of L texels spans L + 1 between its
    // covered ends, so 39 is the longest a limit of 40 fills; 40 stays, even with MaxGap 1000.
    const GapScene scene = gapScene(100, 1, {{0, 5, 40}, {0, 55, 39}});
    const interop::GapFillCB cb{{100, 1}, 1000, 1000, -1, {0, 0, 0}};
    const Image got = run(scene, cb);
    EXPECT_EQ(compareImages(got, imageref::gapFill(scene.color, scene.depth, cb, Image(100, 1)), 1e-6f, kFloatRelative, "gapFill"), 0);
    for (uint32_t x = 5; x < 45; x++) EXPECT_EQ(got.at(x, 0).x, scene.color.at(x, 0).x) << "texel " << x << " of the long gap";
    const float4 from = scene.color.at(54, 0), to = scene.color.at(94, 0);
    EXPECT_NEAR(got.at(74, 0).x, from.x + (to.x - from.x) * 0.5f, 1e-6f);
    // MaxGap below the gap's length keeps it too.
    const interop::GapFillCB tight{{100, 1}, 10, 10, -1, {0, 0, 0}};
    const Image kept = run(scene, tight);
    for (uint32_t x = 55; x < 94; x++) EXPECT_EQ(kept.at(x, 0).x, scene.color.at(x, 0).x) << "texel " << x;
}

TEST_F(GapFillTest, MultisampledDepthCountsTheFractionOfGapSamples) {
    // Gap counts per texel (of 4 samples) as the red channel: full gaps in rows 1 and 5,
    // partial gaps (1 to 3 samples) scattered below the horizon at row 4.
    Image counts(32, 8);
    for (uint32_t y = 0; y < 8; y++)
        for (uint32_t x = 0; x < 32; x++) counts.at(x, y) = {float((x * 7 + y * 3) % 11 == 0 ? 2 : 0), 0, 0, 0};
    for (uint32_t x = 4; x < 12; x++) counts.at(x, 1).x = 4;
    for (uint32_t x = 6; x < 26; x++) counts.at(x, 5).x = 4;
    for (uint32_t x = 14; x < 17; x++) counts.at(x, 6).x = 3;
    // Row 7 (below the horizon, above the border): covered at 2 and 12, full gaps between
    // but for a half gap at 10. Walking forward from 5 stops at 10, which is not covered;
    // the two-texel extension reaches 12.
    for (uint32_t x = 0; x < 32; x++) counts.at(x, 7).x = 0;
    for (uint32_t x = 3; x < 12; x++) counts.at(x, 7).x = 4;
    counts.at(10, 7).x = 2;
    auto depth = multisampled(counts, RenderFormat::R32_FLOAT, 4, true);
    Image depthModel(32, 8, 4);
    for (uint32_t y = 0; y < 8; y++)
        for (uint32_t x = 0; x < 32; x++)
            for (uint32_t s = 0; s < 4; s++) depthModel.at(x, y, s).x = float(s) < counts.at(x, y).x ? 1.0f : 0.25f;
    GapScene scene{pattern(32, 8, 17), depthModel};
    const interop::GapFillCB cb{{32, 8}, 6, 30, 4, {0, 0, 0}};
    const Image got = run(library().gapFillMS, scene, cb, depth.get());
    EXPECT_EQ(compareImages(got, imageref::gapFill(scene.color, scene.depth, cb, Image(32, 8)), 1e-6f, kFloatRelative, "gapFillMS"), 0);
    const float4 from = scene.color.at(2, 7), to = scene.color.at(12, 7);
    EXPECT_NEAR(got.at(5, 7).z, from.z + (to.z - from.z) * (3.0f / 10.0f), 1e-6f);
}

// ---------------------------------------------------------------- textureCopy, textureResolve

TEST_F(ImageShaderTest, TextureCopyFetchesAtTheScaledAndScrolledCoordinate) {
    const Image input = pattern(40, 30, 19);
    auto in = upload(input, kRGBA8);
    TextureCopyDescriptorSet set(device_);
    set.descriptorSet->setTexture(set.gInput, in.get(), RenderTextureLayout::SHADER_READ);
    struct Case {
        interop::TextureCopyCB cb;
        const char* what;
    } cases[] = {{{{0, 0}, {16, 12}}, "one to one"}, {{{5, 7}, {32, 24}}, "every other texel, scrolled"}};
    for (const Case& c : cases) {
        auto target = drawFullScreen(library().textureCopy, set.descriptorSet.get(), &c.cb, sizeof(c.cb), 16, 12, kRGBA8);
        EXPECT_EQ(compareImages(read(target.get()), imageref::textureCopy(input, c.cb, 16, 12), k8Bit, 0.0f, c.what), 0);
    }
}

TEST_F(ImageShaderTest, TextureResolveAveragesTheFourSamples) {
    const Image base = pattern(16, 12, 23);
    auto in = multisampled(base, kRGBA8, 4, false);
    Image model(16, 12, 4);
    for (uint32_t y = 0; y < 12; y++)
        for (uint32_t x = 0; x < 16; x++)
            for (uint32_t s = 0; s < 4; s++) {
                const float4 b = base.at(x, y);
                const float k = float(s + 1) / 4.0f;
                // The multisampled target stores each sample in 8 bits.
                model.at(x, y, s) = imageref::fromRGBA8({imageref::packRGBA8({b.x * k, b.y * k, b.z * k, b.w * k})}, 1, 1).texels[0];
            }
    TextureCopyDescriptorSet set(device_);
    set.descriptorSet->setTexture(set.gInput, in.get(), RenderTextureLayout::SHADER_READ);
    const interop::TextureCopyCB cb{{0, 0}, {16, 12}};
    auto target = drawFullScreen(library().textureResolve, set.descriptorSet.get(), &cb, sizeof(cb), 16, 12, kRGBA8);
    EXPECT_EQ(compareImages(read(target.get()), imageref::textureResolve(model, cb, 16, 12), k8Bit, 0.0f, "resolve"), 0);
}

}  // namespace
}  // namespace imagetest
