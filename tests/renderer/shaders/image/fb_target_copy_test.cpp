// Colour and depth targets moved into each other through the console's 16-bit words, on the
// device against the C++ word model: depth to colour and colour to depth, one sample and four.
#include <cmath>

#include "framebuffer_words_reference.h"
#include "renderer/shaders/image/image_fixture.h"

using namespace rhi;
using namespace Prism;

namespace imagetest {
namespace {

constexpr uint32_t kWidth = 16, kHeight = 8;

class TargetCopyTest : public ImageShaderTest {
protected:
    struct Targets {
        std::unique_ptr<RenderTexture> color, depth;
    };

    // Draws a full-screen entry reading `source` into new colour (8-bit RGBA, or `colorSamples`)
    // and, when `withDepth`, depth targets of the same sample count; returns both.
    Targets draw(const PipelineEntry& entry, RenderTexture* source, bool withDepth, uint32_t samples = 1, bool usesHDR = false) {
        EXPECT_NE(entry.pipeline, nullptr);
        RenderMultisampling ms;
        ms.sampleCount = samples;
        Targets t;
        t.color = device_->createTexture(RenderTextureDesc::ColorTarget(kWidth, kHeight, ShaderLibrary::targetFormat(false), ms));
        if (withDepth) t.depth = device_->createTexture(RenderTextureDesc::DepthTarget(kWidth, kHeight, RenderFormat::D32_FLOAT, ms));
        const RenderTexture* colors[] = {t.color.get()};
        auto framebuffer = device_->createFramebuffer(RenderFramebufferDesc{colors, 1, t.depth.get(), false});
        TextureCopyDescriptorSet set(device_);
        set.descriptorSet->setTexture(set.gInput, source, RenderTextureLayout::SHADER_READ);
        list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{t.color.get(), RenderTextureLayout::COLOR_WRITE});
        if (withDepth) list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{t.depth.get(), RenderTextureLayout::DEPTH_WRITE});
        list_->setFramebuffer(framebuffer.get());
        list_->clearColor(0, {0.5f, 0.5f, 0.5f, 0.5f});
        if (withDepth) list_->clearDepth(true, false, 0.5f);
        list_->setViewports(RenderViewport{0, 0, float(kWidth), float(kHeight), 0, 1});
        list_->setScissors(RenderRect{0, 0, int32_t(kWidth), int32_t(kHeight)});
        list_->setPipeline(entry.pipeline.get());
        list_->setGraphicsPipelineLayout(entry.layout.get());
        list_->setGraphicsDescriptorSet(set.descriptorSet.get(), 0);
        const interop::RenderTargetCopyCB cb{usesHDR ? 1u : 0u};
        list_->setGraphicsPushConstants(0, &cb, 0, sizeof(cb));
        list_->drawInstanced(3, 1, 0, 0);
        list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{t.color.get(), RenderTextureLayout::SHADER_READ});
        if (withDepth) list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{t.depth.get(), RenderTextureLayout::SHADER_READ});
        submitAndWait();
        list_->begin();
        return t;
    }
};

// Depths that cover every exponent, the ends and in-between values.
Image depthPicture() {
    Image depth(kWidth, kHeight);
    for (uint32_t y = 0; y < kHeight; y++) {
        for (uint32_t x = 0; x < kWidth; x++) {
            const uint32_t i = y * kWidth + x;
            float d = i == 0 ? 0.0f : i == 1 ? 1.0f : 1.0f - std::ldexp(1.0f, -int(i % 9)) * (0.3f + 0.005f * float(i));
            depth.at(x, y) = {std::clamp(d, 0.0f, 1.0f), 0, 0, 1};
        }
    }
    return depth;
}

// The colour the depth-to-colour pass gives for a depth, as an 8-bit target holds it.
imageref::float4 depthAsColor(float depth) { return fbref::rgba16ToFloat4(fbref::floatToDepth16(depth)); }

TEST_F(TargetCopyTest, DepthBecomesTheColourOfItsDepthWord) {
    const Image depth = depthPicture();
    auto source = upload(depth, RenderFormat::D32_FLOAT);
    const Targets t = draw(library().renderTargetDepthToColor, source.get(), false);
    const Image got = read(t.color.get());
    Image expected(kWidth, kHeight);
    for (size_t i = 0; i < got.texels.size(); i++) expected.texels[i] = depthAsColor(depth.texels[i].x);
    EXPECT_EQ(compareImages(got, expected, 1e-6f, 0.0f, "depth to colour"), 0);
    // Depth 1.0 is the word 0xFFFC: white with the alpha flag clear.
    EXPECT_EQ(got.at(1, 0).x, 1.0f);
    EXPECT_EQ(got.at(1, 0).w, 0.0f);
    savePNG("depth_to_color.png", got);
}

TEST_F(TargetCopyTest, ColourBecomesTheDepthOfItsRGBA16Word) {
    for (bool usesHDR : {false, true}) {
        SCOPED_TRACE(usesHDR);
        const Image color = pattern(kWidth, kHeight, 5);
        auto source = upload(color, kFloat4);
        const Targets t = draw(library().renderTargetColorToDepth, source.get(), true, 1, usesHDR);
        const Image depth = read(t.depth.get());
        const Image written = read(t.color.get());
        for (uint32_t y = 0; y < kHeight; y++) {
            for (uint32_t x = 0; x < kWidth; x++) {
                const float expected = fbref::depth16ToFloat(fbref::float4ToRGBA16(color.at(x, y), 0, usesHDR));
                EXPECT_NEAR(depth.at(x, y).x, expected, 1e-6f) << x << ", " << y;
                EXPECT_EQ(written.at(x, y).w, 0.0f) << "the colour output is (0, 0, 0, 0)";
            }
        }
    }
}

TEST_F(TargetCopyTest, FourSamplesKeepTheNearestDepthAndComeBackAsItsColour) {
    // Scaled: sample s of each texel holds (s + 1) / 4 of the picture's colour, so sample 0 packs
    // to the nearest depth. Gaps: sample 0 holds white (the farthest depth) wherever the
    // picture's red is above 0 and the others a quarter grey, so the nearest is never sample 0.
    const Image color = pattern(kWidth, kHeight, 9);
    for (bool gaps : {false, true}) {
        SCOPED_TRACE(gaps ? "gaps" : "scaled");
        auto source = multisampled(color, kFloat4, 4, gaps);
        const Targets depth = draw(library().renderTargetColorToDepthMS, source.get(), true, 4);
        const Targets back = draw(library().renderTargetDepthToColorMS, depth.depth.get(), false, 4);
        // The depth-to-colour pass wrote the same colour to every sample: the resolve is exact.
        auto resolved = device_->createTexture(RenderTextureDesc::ColorTarget(kWidth, kHeight, ShaderLibrary::targetFormat(false)));
        list_->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{back.color.get(), RenderTextureLayout::RESOLVE_SOURCE});
        list_->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{resolved.get(), RenderTextureLayout::RESOLVE_DEST});
        list_->resolveTexture(resolved.get(), back.color.get());
        const Image got = read(resolved.get());
        Image expected(kWidth, kHeight);
        for (uint32_t y = 0; y < kHeight; y++) {
            for (uint32_t x = 0; x < kWidth; x++) {
                const imageref::float4 c = color.at(x, y);
                float nearest = 1.0f;
                for (uint32_t s = 0; s < 4; s++) {
                    const float k = float(s + 1) / 4.0f, g = float(s) < c.x ? 1.0f : 0.25f;
                    const imageref::float4 sample = gaps ? imageref::float4{g, g, g, g} : imageref::float4{c.x * k, c.y * k, c.z * k, c.w * k};
                    nearest = std::min(nearest, fbref::depth16ToFloat(fbref::float4ToRGBA16(sample, 0, false)));
                }
                expected.at(x, y) = depthAsColor(nearest);
            }
        }
        EXPECT_EQ(compareImages(got, expected, 1e-6f, 0.0f, gaps ? "gaps" : "scaled"), 0);
    }
}

}  // namespace
}  // namespace imagetest
