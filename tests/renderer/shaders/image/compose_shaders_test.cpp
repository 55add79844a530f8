// Composition, post-processing and the debugging visualisation of the frame renderer's
// buffers on the device, compared with the C++ models.
#include <cmath>
#include <cstring>
#include "framebuffers/matrix_math.h"
#include "renderer/shaders/image/image_fixture.h"

using namespace rhi;
using namespace Prism;
using imageref::float4;

namespace imagetest {
namespace {

class ComposeTest : public ImageShaderTest {
protected:
    // Copies the whole parameter block into an upload buffer. The caller owns the result and must
    // keep it alive until the draw that reads it is done.
    std::unique_ptr<RenderBuffer> constants(const interop::RaytracingParams& params) {
        auto buffer = device_->createBuffer(RenderBufferDesc::UploadBuffer(sizeof(params), RenderBufferFlag::CONSTANT));
        std::memcpy(buffer->map(), &params, sizeof(params));
        buffer->unmap();
        return buffer;
    }
};

TEST_F(ComposeTest, ComposeTakesTheUnlitPathBelowTheAlphaThresholdAndLightsTheRest) {
    constexpr uint32_t w = 16, h = 12;
    // Each image has its own seed, so a texture bound at the wrong index gives a different picture
    // and fails the comparison with the model.
    Image diffuse = pattern(w, h, 31), direct = pattern(w, h, 37, 2.0f), indirect = pattern(w, h, 41, 0.5f);
    const Image reflection = pattern(w, h, 43, 0.1f), refraction = pattern(w, h, 47, 0.1f), transparent = pattern(w, h, 53, 0.1f);
    // Column 0: alpha 0; column 1: alpha exactly at the threshold; column 2: just above it.
    for (uint32_t y = 0; y < h; y++) {
        diffuse.at(0, y).w = 0.0f;
        // The threshold itself still belongs to the unlit path; the check on column 1 below would
        // fail if the shader lit it.
        diffuse.at(1, y).w = 0.000001f;
        diffuse.at(2, y).w = 0.000002f;
    }
    auto tDiffuse = upload(diffuse, kFloat4), tDirect = upload(direct, kFloat4), tIndirect = upload(indirect, kFloat4);
    auto tReflection = upload(reflection, kFloat4), tRefraction = upload(refraction, kFloat4), tTransparent = upload(transparent, kFloat4);
    ComposeDescriptorSet set(library(), device_);
    const std::pair<uint32_t, RenderTexture*> bindings[] = {{set.gDiffuse, tDiffuse.get()},       {set.gDirectLight, tDirect.get()},
                                                            {set.gIndirectLight, tIndirect.get()}, {set.gReflection, tReflection.get()},
                                                            {set.gRefraction, tRefraction.get()},  {set.gTransparent, tTransparent.get()}};
    // The index fields of the holder say where each texture goes, so this list stays right if the
    // order inside the set changes.
    for (auto [index, texture] : bindings) set.descriptorSet->setTexture(index, texture, RenderTextureLayout::SHADER_READ);
    auto target = drawFullScreen(library().compose, set.descriptorSet.get(), nullptr, 0, w, h, kFloat4);
    const Image got = read(target.get());
    const imageref::ComposeInputs in{&diffuse, &direct, &indirect, &reflection, &refraction, &transparent};
    EXPECT_EQ(compareImages(got, imageref::compose(in, w, h), 1e-6f, kFloatRelative, "compose"), 0);

    // The unlit path ignores every light buffer: gamma-encoded diffuse alone.
    const float encode = std::bit_cast<float>(0x3EE8BA2Fu);
    // Row 5 stands for any row, since the three special alphas run down their whole columns.
    EXPECT_NEAR(got.at(1, 5).x, std::pow(diffuse.at(1, 5).x, encode), 1e-5f);
    // The output is opaque even where the diffuse alpha is 0.
    EXPECT_EQ(got.at(0, 5).w, 1.0f);
    // Just above the threshold the light buffers must count, so the pixel has to move away from
    // plain encoded diffuse by more than the tolerance used for column 1.
    EXPECT_GT(std::fabs(got.at(2, 5).x - std::pow(diffuse.at(2, 5).x, encode)), 1e-4f);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores, as GoogleTest requires.
struct PostCase {
    const char* name;
    float strength;
    uint32_t samples;
    float flowX, flowY;        // pixels, inside the flow region
    float exposure, lumaAvg, white, black;
};

// Adds the parameter to the existing fixture, which keeps constants() and the drawing helpers
// available.
class PostProcessTest : public ComposeTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(PostProcessTest, BlursAlongTheFlowAndToneMapsLikeTheModel) {
    const PostCase& c = GetParam();
    constexpr uint32_t w = 48, h = 32;
    // A smooth HDR picture (0 to about 1.6, some negative), and flow in the middle third only.
    Image input(w, h), flow(w, h);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            // Blue falls from 0.5 at the left to about -0.48 at the last column, which supplies
            // the negative values that tone mapping has to cope with.
            input.at(x, y) = {0.8f + 0.8f * std::sin(float(x) * 0.2f), float(y) / float(h), 0.5f - float(x) / float(w), 1.0f};
            // Only columns 16 to 31 move; the picture on both sides of them is the control for the
            // checks at the end.
            if (x >= 16 && x < 32) flow.at(x, y) = {c.flowX, c.flowY, 0, 0};
        }
    // The average luminance reaches the shader as a texture of one texel, while the model takes
    // the same number directly.
    Image luma(1, 1);
    luma.at(0, 0).x = c.lumaAvg;
    auto tInput = upload(input, kFloat4), tFlow = upload(flow, RenderFormat::R32G32_FLOAT), tLuma = upload(luma, RenderFormat::R32_FLOAT);
    interop::RaytracingParams rt{};
    // The last two components are the size of one pixel, here 1/48 and 1/32. Fields that are not
    // set stay 0 through the braces above.
    rt.resolution = {float(w), float(h), 1.0f / w, 1.0f / h};
    rt.motionBlurStrength = c.strength;
    rt.motionBlurSamples = c.samples;
    rt.tonemapExposure = c.exposure;
    rt.tonemapWhite = c.white;
    rt.tonemapBlack = c.black;
    auto cbuffer = constants(rt);
    PostProcessDescriptorSet set(library(), device_);
    set.descriptorSet->setBuffer(set.RtParams, cbuffer.get(), sizeof(rt));
    set.descriptorSet->setTexture(set.gInput, tInput.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gFlow, tFlow.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gLumaAvg, tLuma.get(), RenderTextureLayout::SHADER_READ);
    auto target = drawFullScreen(library().postProcess, set.descriptorSet.get(), nullptr, 0, w, h, ShaderLibrary::targetFormat(false));
    const Image got = read(target.get());
    const imageref::PostProcessParams p{{float(w), float(h)}, c.strength, c.samples, c.exposure, c.white, c.black};
    const Image expected = imageref::postProcess(input, flow, c.lumaAvg, p, w, h);
    // Shader and model get the same settings, so a difference beyond one tolerance of the 8-bit
    // target points to the calculation.
    EXPECT_EQ(compareImages(got, expected, k8Bit, 0.0f, c.name), 0);

    // Outside the flow region, and everywhere without blur, one sample at the pixel: the
    // tone-mapped input texel itself.
    const imageref::PostProcessParams still{{float(w), float(h)}, 0.0f, 0, c.exposure, c.white, c.black};
    const Image unblurred = imageref::postProcess(input, flow, c.lumaAvg, still, w, h);
    // Blur needs strength, samples and flow together. That leaves two blurring cases, motion_blur
    // and blur_and_tone_mapping; in the other three the whole picture must match the still one.
    const bool blurs = c.strength > 0 && c.samples > 0 && (c.flowX != 0 || c.flowY != 0);
    int differing = 0;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            const bool same = std::fabs(got.at(x, y).x - unblurred.at(x, y).x) <= k8Bit;
            // The limits leave four columns free on each side of the flow region, 12 to 15 and 32
            // to 35, where neither sameness nor change is demanded.
            if (x < 12 || x >= 36 || !blurs) { EXPECT_TRUE(same) << "(" << x << ", " << y << ")"; }
            if (!same) differing++;
        }
    // Without this check, a shader and a model that both left out the blur would agree with each
    // other and pass.
    if (blurs) { EXPECT_GT(differing, 0); }
}

// The first two cases switch the blur off through flow and through the sample count; tone_mapping
// does it through a strength of 0, so its result shows the tone curve alone.
INSTANTIATE_TEST_SUITE_P(Cases, PostProcessTest,
                         ::testing::Values(PostCase{"zero_flow", 1.0f, 8, 0, 0, 1, 1, 1, 0},
                                           PostCase{"no_samples", 1.0f, 0, 6, 2, 1, 1, 1, 0},
                                           PostCase{"motion_blur", 1.5f, 5, 6, -3, 1, 1, 1, 0},
                                           PostCase{"tone_mapping", 0.0f, 4, 6, 0, 2.0f, 1.5f, 1.2f, 0.1f},
                                           PostCase{"blur_and_tone_mapping", 2.0f, 7, -4, 5, 0.5f, 0.25f, 1.5f, 0.05f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- visualization

TEST_F(ComposeTest, VisualizationShowsEachBufferByMode) {
    constexpr uint32_t w = 64, h = 64;
    // Ray tracing shifts the later indices by one, so the holder has to be built with the device's
    // real capability and the indices read from it.
    FramebufferRendererDescriptorSet set(library(), device_->getCapabilities().raytracing, device_);
    // One image per buffer the shader reads, each its own pattern.
    struct Buffer {
        // Serves both as the place to bind the texture and as the key by which the expected image
        // is found again.
        uint32_t index;
        RenderFormat format;
        Image image;
        std::unique_ptr<RenderTexture> texture;
    };
    // Owns the textures, which must stay alive through every draw of the mode loop because the set
    // is bound only once to them.
    std::vector<Buffer> buffers;
    const uint32_t float4Buffers[] = {set.gShadingPosition, set.gShadingNormal,    set.gShadingSpecular,      set.gDiffuse,
                                      set.gDirectLightAccum, set.gIndirectLightAccum, set.gReflection,         set.gRefraction,
                                      set.gTransparent,      set.gReactiveMask,       set.gLockMask,           set.gFilteredDirectLight,
                                      set.gFilteredIndirectLight};
    // The seeds count up from 60, one per buffer, so showing the wrong buffer for a mode cannot
    // pass by chance likeness.
    uint32_t seed = 60;
    for (uint32_t index : float4Buffers) buffers.push_back({index, RenderFormat::R32G32B32A32_FLOAT, pattern(w, h, seed++), nullptr});
    Image ids(w, h), flow(w, h), depth = pattern(w, h, 99);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            // The ids run from -20 at texel (0, 0) to 484 at (63, 63); such small whole numbers
            // survive the float image exactly before they are uploaded as integers.
            ids.at(x, y).x = float(int32_t(x * 3 + y * 5) - 20);   // negative ids in the first texels
            // The flow covers both signs on both axes, about -5.4 to 5.4 in x and -5.1 to 5.1 in
            // y, so arrows point in many directions.
            flow.at(x, y) = {float(int32_t(x % 13) - 6) * 0.9f, float(int32_t(y % 7) - 3) * 1.7f, 0, 0};
        }
    flow.at(16, 48) = {0, 0, 0, 0};   // one cell with no motion: a dot at its centre
    buffers.push_back({set.gInstanceId, RenderFormat::R32_SINT, ids, nullptr});
    buffers.push_back({set.gFlow, RenderFormat::R32G32_FLOAT, flow, nullptr});
    buffers.push_back({set.gDepth, RenderFormat::R32_FLOAT, depth, nullptr});
    for (Buffer& b : buffers) {
        b.texture = upload(b.image, b.format, true);
        // The barrier brings the texture into the same layout that the descriptor names on the
        // next line; the two must agree.
        list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{b.texture.get(), RenderTextureLayout::GENERAL});
        set.descriptorSet->setTexture(b.index, b.texture.get(), RenderTextureLayout::GENERAL);
    }
    // An unknown index falls back to the first buffer, but the table below never asks for one: its
    // zeros stand at modes 0, 5 and 13, which take other branches.
    auto image = [&](uint32_t index) -> const Image& {
        for (const Buffer& b : buffers)
            if (b.index == index) return b.image;
        return buffers[0].image;
    };
    // The position in this table is the mode number, so a new entry must go in at its own mode and
    // not simply at the end.
    const uint32_t byMode[] = {0, set.gShadingPosition, set.gShadingNormal, set.gShadingSpecular, set.gDiffuse, 0,
                               set.gDirectLightAccum, set.gFilteredDirectLight, set.gIndirectLightAccum, set.gFilteredIndirectLight,
                               set.gReflection, set.gRefraction, set.gTransparent, 0, set.gReactiveMask, set.gLockMask, set.gDepth};
    // The range goes past both ends on purpose: -1, 0 and 17 name no buffer and still have to
    // match the model.
    for (int32_t mode = -1; mode <= 17; mode++) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        interop::RaytracingParams rt{};
        rt.resolution = {float(w), float(h), 1.0f / w, 1.0f / h};
        rt.visualizationMode = mode;
        auto cbuffer = constants(rt);
        // The constant buffer lives for one pass of the loop only, so the set must be pointed at
        // the new one before each draw.
        set.descriptorSet->setBuffer(set.RtParams, cbuffer.get(), sizeof(rt));
        // Cleared to transparent black: what the blend leaves where the output's alpha is 0.
        auto target = drawFullScreen(library().visualization, set.descriptorSet.get(), nullptr, 0, w, h,
                                     ShaderLibrary::targetFormat(false), nullptr, {0, 0, 0, 0});
        const Image got = read(target.get());
        Image expected(w, h);
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++) {
                if (mode == 5) {
                    // The ids were stored as floats and are turned back into integers here, as the
                    // model expects.
                    expected.at(x, y) = imageref::instanceColor(int32_t(ids.at(x, y).x));
                } else if (mode == 13) {
                    expected.at(x, y) = imageref::flowArrow(flow, int32_t(x), int32_t(y));
                } else if (mode >= 1 && mode <= 16) {
                    expected.at(x, y) = imageref::visualizationOf(mode, image(byMode[mode]), x, y);
                } else {
                    // Modes outside 1 to 16 have no buffer of their own, so the depth image merely
                    // fills the argument.
                    expected.at(x, y) = imageref::visualizationOf(mode, depth, x, y);
                }
            }
        EXPECT_EQ(compareImages(got, expected, k8Bit, 0.0f, "visualization"), 0);
        // The picture is kept for looking at; no check depends on it.
        if (mode == 13) savePNG("visualization_flow.png", got);
    }
    // The instance colours come from the seeded generator: id 0 starts from initRand(0, 0).
    uint32_t s = imageref::initRand(0, 0);
    // Red is the generator's first number, so this pins the order in which the channels draw from
    // it.
    const float r = Prism::randomFloat(s);
    EXPECT_EQ(imageref::instanceColor(0).x, r);
    // A negative id has alpha 0, so the blend leaves the cleared target as it is.
    EXPECT_EQ(imageref::instanceColor(-1).w, 0.0f);
}

}  // namespace
}  // namespace imagetest
