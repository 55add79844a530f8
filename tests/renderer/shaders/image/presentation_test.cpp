// The presentation shaders and the video-interface pass: placement arithmetic, bad register
// values, the descriptor set's life, and the picture drawn offscreen and into a window.
#include <cmath>
#include <cstdlib>
#include <limits>
#include "renderer/shaders/image/image_fixture.h"
#include "recording_device.h"
#include "test_window.h"
#include "vi/video_interface_pass.h"

using namespace rhi;
using namespace Prism;
using imageref::float4;
using imageref::Presentation;

namespace imagetest {
namespace {

constexpr RenderFormat kBGRA8 = RenderFormat::B8G8R8A8_UNORM;
constexpr float kGamma = 0.45454544f;

// A progressive 16-bit picture `width` pixels wide and 240 lines tall.
VI pictureVI(uint32_t width, bool gamma = false) {
    VI vi;
    vi.status = 2 | (gamma ? 8u : 0u);
    vi.origin = 0x100280;
    vi.width = width;
    vi.hStart = (108u << 16) | 748u;
    vi.vStart = 0x002501FF;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

// A picture whose neighbouring texels differ little, so filtered reads are stable to well
// within one 8-bit step.
Image smooth(uint32_t width, uint32_t height) {
    Image image(width, height);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
            image.at(x, y) = {float(x) / float(width), float(y) / float(height), 0.5f + 0.45f * std::sin(float(x + 2 * y) * 0.07f), 1.0f};
    // As the 8-bit texture the tests upload it to holds it.
    return quantised(image);
}

// The pass's parameters for a picture of the given size in `texture`; the caller fills in
// the device, list, target and library.
VideoInterfacePassParams pictureParams(const RenderTexture* texture, uint32_t width, uint32_t height, const VI& vi) {
    VideoInterfacePassParams params;
    params.texture = texture;
    params.textureWidth = width;
    params.textureHeight = height;
    params.videoInterface = &vi;
    return params;
}

// ---------------------------------------------------------------- placement

struct PlacementCase {
    const char* name;
    uint32_t outW, outH, viewWidth;
    float scaleX, scaleY;
    uint32_t downsample;
    bool fitToView;
    RenderViewport viewport;
    RenderRect scissor;
};

TEST(VideoInterfacePlacement, FitsThePictureUniformlyAndCentresIt) {
    const PlacementCase cases[] = {
        // f = 1080 / 240 = 4.5: pillarboxed.
        {"320x240 into 1920x1080", 1920, 1080, 320, 1, 1, 1, true, {240, 0, 1440, 1080, 0, 1}, {240, 0, 1680, 1080}},
        // 320 / 240 is wider than 1280 / 1024: f = 1280 / 320 = 4, letterboxed.
        {"320x240 into 1280x1024", 1280, 1024, 320, 1, 1, 1, true, {0, 32, 1280, 960, 0, 1}, {0, 32, 1280, 992}},
        // Scale 2 and downsample 2 cancel out.
        {"scaled and downsampled", 1920, 1080, 320, 2, 2, 2, true, {240, 0, 1440, 1080, 0, 1}, {240, 0, 1680, 1080}},
        // A 640-wide picture of 240 lines is twice as wide as tall again: f = 1920 / 640 = 3.
        {"640x240 into 1920x1080", 1920, 1080, 640, 1, 1, 1, true, {0, 180, 1920, 720, 0, 1}, {0, 180, 1920, 900}},
        // Without fitToView the fixed 320 x 240 frame places it, whatever the registers say.
        {"640x240 placed as 320x240", 1920, 1080, 640, 1, 1, 1, false, {240, 0, 1440, 1080, 0, 1}, {240, 0, 1680, 1080}},
        // Unequal axis scales change the shape: 640 x 240 from 320 x 240 at (2, 1).
        {"anamorphic scale", 1920, 1080, 320, 2, 1, 1, true, {0, 180, 1920, 720, 0, 1}, {0, 180, 1920, 900}},
        // Odd sizes round the scissor halves away from zero: x0 = 50.5 -> 51.
        {"odd output", 101, 60, 320, 1, 1, 1, true, {10.5f, 0, 80, 60, 0, 1}, {11, 0, 91, 60}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoInterfacePlacement p =
            VideoInterfacePass::computeViewport(c.outW, c.outH, pictureVI(c.viewWidth), {c.scaleX, c.scaleY, 1, 1}, c.downsample, c.fitToView);
        ASSERT_TRUE(p.drawable);
        EXPECT_FLOAT_EQ(p.viewport.x, c.viewport.x);
        EXPECT_FLOAT_EQ(p.viewport.y, c.viewport.y);
        EXPECT_FLOAT_EQ(p.viewport.width, c.viewport.width);
        EXPECT_FLOAT_EQ(p.viewport.height, c.viewport.height);
        EXPECT_EQ(p.viewport.minDepth, 0.0f);
        EXPECT_EQ(p.viewport.maxDepth, 1.0f);
        EXPECT_EQ(p.scissor.left, c.scissor.left);
        EXPECT_EQ(p.scissor.top, c.scissor.top);
        EXPECT_EQ(p.scissor.right, c.scissor.right);
        EXPECT_EQ(p.scissor.bottom, c.scissor.bottom);
    }
}

TEST(VideoInterfacePlacement, BadRegisterValuesGiveAClampedViewportOrNoDraw) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    VI invisible = pictureVI(320);
    invisible.width = 0;   // reads as a 0 x 0 view
    struct Case {
        const char* name;
        VI vi;
        float4 scale;
        uint32_t downsample, outW, outH;
        bool fitToView, drawable;
    } cases[] = {
        {"invisible video interface", invisible, {1, 1, 1, 1}, 1, 1920, 1080, true, false},
        {"downsample 0", pictureVI(320), {1, 1, 1, 1}, 0, 1920, 1080, true, false},
        {"zero scale", pictureVI(320), {0, 1, 1, 1}, 1, 1920, 1080, true, false},
        {"negative scale", pictureVI(320), {-1, 1, 1, 1}, 1, 1920, 1080, true, false},
        {"NaN scale", pictureVI(320), {1, nan, 1, 1}, 1, 1920, 1080, true, false},
        {"infinite scale", pictureVI(320), {inf, 1, 1, 1}, 1, 1920, 1080, true, false},
        {"scale overflowing to infinity", pictureVI(320), {1e38f, 1e38f, 1, 1}, 1, 1920, 1080, true, false},
        {"empty output", pictureVI(320), {1, 1, 1, 1}, 1, 0, 0, true, false},
        {"huge scale", pictureVI(320), {1e30f, 1e30f, 1, 1}, 1, 1920, 1080, true, true},
        {"huge downsample", pictureVI(320), {1, 1, 1, 1}, 0xFFFFFFFFu, 1920, 1080, true, true},
        {"one-pixel output", pictureVI(320), {1, 1, 1, 1}, 1, 1, 1, true, true},
        {"huge output", pictureVI(320), {1, 1, 1, 1}, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoInterfacePlacement p = VideoInterfacePass::computeViewport(c.outW, c.outH, c.vi, c.scale, c.downsample, c.fitToView);
        EXPECT_EQ(p.drawable, c.drawable);
        for (float v : {p.viewport.x, p.viewport.y, p.viewport.width, p.viewport.height, p.viewport.minDepth, p.viewport.maxDepth}) {
            EXPECT_TRUE(std::isfinite(v));
        }
        if (!p.drawable) {
            EXPECT_EQ(p.viewport.width, 0.0f);
            EXPECT_EQ(p.scissor.right - p.scissor.left, 0);
            continue;
        }
        EXPECT_GT(p.viewport.width, 0.0f);
        EXPECT_GT(p.viewport.height, 0.0f);
        EXPECT_GE(p.scissor.left, 0);
        EXPECT_GE(p.scissor.top, 0);
        EXPECT_LE(int64_t(p.scissor.right), int64_t(c.outW));
        EXPECT_LE(int64_t(p.scissor.bottom), int64_t(c.outH));
        EXPECT_LT(p.scissor.left, p.scissor.right);
        EXPECT_LT(p.scissor.top, p.scissor.bottom);
    }
}

TEST(VideoInterfacePlacement, PushConstantsFollowTheRegistersAndRefuseEmptySizes) {
    VideoInterfacePassParams params;
    const VI plain = pictureVI(640), gamma = pictureVI(640, true);
    params.videoInterface = &plain;
    params.resolutionScale = {3, 2, 1, 1};
    params.downsample = 2;
    params.textureWidth = 960;
    params.textureHeight = 240;
    params.fitToView = false;   // the constants still come from the registers
    interop::VideoInterfaceCB cb{};
    ASSERT_TRUE(VideoInterfacePass::computeConstants(params, cb));
    EXPECT_EQ(cb.videoResolution.x, 960.0f);
    EXPECT_EQ(cb.videoResolution.y, 240.0f);
    EXPECT_EQ(cb.textureResolution.x, 960.0f);
    EXPECT_EQ(cb.textureResolution.y, 240.0f);
    EXPECT_EQ(cb.gamma, 1.0f);
    params.videoInterface = &gamma;
    ASSERT_TRUE(VideoInterfacePass::computeConstants(params, cb));
    EXPECT_EQ(cb.gamma, kGamma);

    params.textureWidth = 0;   // an empty source texture would divide by zero in the shader
    EXPECT_FALSE(VideoInterfacePass::computeConstants(params, cb));
    params.textureWidth = 960;
    params.downsample = 0;
    EXPECT_FALSE(VideoInterfacePass::computeConstants(params, cb));
}

// ---------------------------------------------------------------- the shaders

struct ShaderCase {
    const char* name;
    Presentation mode;
    float gamma;
};

class PresentationShaderTest : public ImageShaderTest, public ::testing::WithParamInterface<ShaderCase> {};

TEST_P(PresentationShaderTest, DrawsThePictureWithinItsPartOfTheTexture) {
    // A 20 x 15 picture in the corner of a 32 x 32 texture drawn into a 64 x 48 target: the
    // texels beyond the picture are never read, even by the linear filter at its edges.
    const ShaderCase& c = GetParam();
    Image input = pattern(32, 32, 29);
    for (uint32_t y = 0; y < 32; y++)
        for (uint32_t x = 0; x < 32; x++)
            if (x >= 20 || y >= 15) input.at(x, y) = {1, 1, 1, 1};
    auto texture = upload(input, RenderFormat::R8G8B8A8_UNORM);
    const bool nearest = c.mode == Presentation::Nearest;
    VideoInterfaceDescriptorSet set((nearest ? library().nearestSamplers : library().linearSamplers).borderBorder.get(), device_);
    set.descriptorSet->setTexture(set.gInput, texture.get(), RenderTextureLayout::SHADER_READ);
    const PipelineEntry& entry = c.mode == Presentation::Nearest ? library().videoInterfaceNearest
                                 : c.mode == Presentation::Linear ? library().videoInterfaceLinear
                                                                   : library().videoInterfacePixelScaling;
    const interop::VideoInterfaceCB cb{{20, 15}, {32, 32}, c.gamma};
    auto target = drawFullScreen(entry, set.descriptorSet.get(), &cb, sizeof(cb), 64, 48, kBGRA8);
    const Image got = read(target.get());
    Image expected(64, 48);
    for (uint32_t y = 0; y < 48; y++)
        for (uint32_t x = 0; x < 64; x++)
            expected.at(x, y) = imageref::videoInterface(input, cb, c.mode, (float(x) + 0.5f) / 64.0f, (float(y) + 0.5f) / 48.0f,
                                                         {20.0f / 64.0f, 15.0f / 48.0f});
    EXPECT_EQ(compareImages(got, expected, k8Bit, 0.0f, c.name), 0);
    savePNG(std::string("presentation_") + c.name + ".png", got);
}

INSTANTIATE_TEST_SUITE_P(Modes, PresentationShaderTest,
                         ::testing::Values(ShaderCase{"nearest", Presentation::Nearest, 1.0f},
                                           ShaderCase{"linear", Presentation::Linear, 1.0f},
                                           ShaderCase{"pixel_scaling", Presentation::PixelScaling, 1.0f},
                                           ShaderCase{"nearest_gamma", Presentation::Nearest, kGamma},
                                           ShaderCase{"linear_gamma", Presentation::Linear, kGamma},
                                           ShaderCase{"pixel_scaling_gamma", Presentation::PixelScaling, kGamma}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageShaderTest, PixelScalingSnapsToTexelCentresAwayFromEdges) {
    // Each texel covers 3.5 output pixels. Away from a texel edge the pixel-scaling shader
    // shows the texel's own colour (as nearest would); only pixels straddling an edge blend.
    Image input(8, 1);
    for (uint32_t x = 0; x < 8; x++) input.at(x, 0) = {x % 2 ? 1.0f : 0.0f, 0, 0, 1};
    auto texture = upload(input, RenderFormat::R8G8B8A8_UNORM);
    VideoInterfaceDescriptorSet set(library().linearSamplers.borderBorder.get(), device_);
    set.descriptorSet->setTexture(set.gInput, texture.get(), RenderTextureLayout::SHADER_READ);
    const interop::VideoInterfaceCB cb{{8, 1}, {8, 1}, 1.0f};
    auto target = drawFullScreen(library().videoInterfacePixelScaling, set.descriptorSet.get(), &cb, sizeof(cb), 28, 1, kBGRA8);
    const Image got = read(target.get());
    int pure = 0, blended = 0;
    for (uint32_t x = 0; x < 28; x++) {
        const float t = (float(x) + 0.5f) / 28.0f * 8.0f;
        const float edge = std::fabs(t - std::round(t));
        const float4 e = imageref::videoInterface(input, cb, Presentation::PixelScaling, (float(x) + 0.5f) / 28.0f, 0.5f, {8.0f / 28.0f, 1.0f});
        const float r = got.at(x, 0).x;
        EXPECT_NEAR(r, e.x, k8Bit) << "pixel " << x;
        if (edge > 8.0f / 28.0f) {
            EXPECT_NEAR(r, float(uint32_t(t) % 2), k8Bit) << "pixel " << x << " lies inside texel " << uint32_t(t);
            pure++;
        }
        if (r > 0.1f && r < 0.9f) blended++;
    }
    // Both kinds occur: the snapping is neither nearest nor plain linear filtering.
    EXPECT_GT(pure, 0);
    EXPECT_GT(blended, 0);
}

// ---------------------------------------------------------------- the pass

class VideoInterfacePassTest : public ImageShaderTest {
protected:
    // Clears a width x height BGRA8 target to black and draws the pass into it.
    std::unique_ptr<RenderTexture> present(VideoInterfacePass& pass, VideoInterfacePassParams params, uint32_t width, uint32_t height) {
        auto target = device_->createTexture(RenderTextureDesc::ColorTarget(width, height, kBGRA8));
        const RenderTexture* colors[] = {target.get()};
        auto framebuffer = device_->createFramebuffer(RenderFramebufferDesc{colors, 1, nullptr, false});
        list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{target.get(), RenderTextureLayout::COLOR_WRITE});
        list_->setFramebuffer(framebuffer.get());
        list_->clearColor(0, RenderColor{0, 0, 0, 1});
        params.commandList = list_;
        params.outputTarget = framebuffer.get();
        params.shaderLibrary = &library();
        if (!params.device) params.device = device_;
        pass.draw(params);
        submitAndWait();
        list_->begin();
        return target;
    }
};

TEST_F(VideoInterfacePassTest, DrawsThePictureCentredInAFullHDTarget) {
    for (bool gamma : {false, true}) {
        SCOPED_TRACE(gamma ? "gamma" : "no gamma");
        const Image input = smooth(320, 240);
        auto texture = upload(input, RenderFormat::R8G8B8A8_UNORM);
        const VI vi = pictureVI(320, gamma);
        VideoInterfacePass pass;
        auto target = present(pass, pictureParams(texture.get(), 320, 240, vi), 1920, 1080);
        const Image got = read(target.get());
        savePNG(gamma ? "video_interface_pass_gamma.png" : "video_interface_pass.png", got);

        const interop::VideoInterfaceCB cb{{320, 240}, {320, 240}, gamma ? kGamma : 1.0f};
        Image expected(1920, 1080);
        for (uint32_t y = 0; y < 1080; y++)
            for (uint32_t x = 0; x < 1920; x++) {
                if (x < 240 || x >= 1680) {
                    expected.at(x, y) = {0, 0, 0, 1};
                    continue;
                }
                const float u = (float(x) + 0.5f - 240.0f) / 1440.0f, v = (float(y) + 0.5f) / 1080.0f;
                expected.at(x, y) = imageref::videoInterface(input, cb, Presentation::Linear, u, v, {320.0f / 1440.0f, 240.0f / 1080.0f});
            }
        EXPECT_EQ(compareImages(got, expected, k8Bit, 0.0f, "pass"), 0);
    }
}

TEST_F(VideoInterfacePassTest, AnEmptyPictureOrTextureDrawsNothing) {
    const Image input = smooth(320, 240);
    auto texture = upload(input, RenderFormat::R8G8B8A8_UNORM);
    VI invisible = pictureVI(320);
    invisible.width = 0;
    const VI visible = pictureVI(320);
    struct Case {
        const char* name;
        const VI* vi;
        uint32_t textureWidth, downsample;
        bool fitToView;
    } cases[] = {
        {"invisible video interface", &invisible, 320, 1, true},
        {"invisible, fixed frame", &invisible, 320, 1, false},
        {"empty source texture", &visible, 0, 1, true},
        {"downsample 0", &visible, 320, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoInterfacePass pass;
        VideoInterfacePassParams params = pictureParams(texture.get(), c.textureWidth, 240, *c.vi);
        params.downsample = c.downsample;
        params.fitToView = c.fitToView;
        auto target = present(pass, params, 64, 48);
        const Image got = read(target.get());
        for (const float4& t : got.texels) ASSERT_EQ(imageref::packRGBA8(t), 0xFF000000u);
    }
}

TEST_F(VideoInterfacePassTest, TheDescriptorSetIsRebuiltOnlyWhenTheSamplerChanges) {
    const Image input = smooth(32, 24);
    auto texture = upload(input, RenderFormat::R8G8B8A8_UNORM);
    const VI vi = pictureVI(320);
    rhitest::RecordingDevice recording(device_);
    VideoInterfacePass pass;
    EXPECT_EQ(pass.descriptorSet, nullptr);
    VideoInterfacePassParams params = pictureParams(texture.get(), 32, 24, vi);
    params.device = &recording;
    auto sets = [&] { return std::count(recording.calls.begin(), recording.calls.end(), std::string("set")); };
    const struct {
        uint32_t filter;
        long sets;
        const rhi::RenderSampler* sampler;
    } steps[] = {
        {1, 1, library().linearSamplers.borderBorder.get()},
        {2, 1, library().linearSamplers.borderBorder.get()},    // same linear border sampler: kept
        {7, 1, library().linearSamplers.borderBorder.get()},    // any other value is linear
        {0, 2, library().nearestSamplers.borderBorder.get()},   // nearest: rebuilt
        {0, 2, library().nearestSamplers.borderBorder.get()},
        {1, 3, library().linearSamplers.borderBorder.get()},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE("filter " + std::to_string(step.filter));
        params.upscaleFilter = step.filter;
        present(pass, params, 64, 48);
        EXPECT_EQ(sets(), step.sets);
        EXPECT_EQ(pass.sampler, step.sampler);
        ASSERT_NE(pass.descriptorSet, nullptr);
    }
}

// ---------------------------------------------------------------- into a window

class VideoInterfaceWindowTest : public VideoInterfacePassTest {
protected:
    void SetUp() override {
        if (!testdisplay::named()) GTEST_SKIP() << testdisplay::kNoDisplay;
        VideoInterfacePassTest::SetUp();
        window_ = std::make_unique<rhitest::TestWindow>("video interface pass", 640, 480);
        if (!window_->window()) GTEST_FAIL() << window_->error;
    }
    void TearDown() override {
        if (!window_) return;
        VideoInterfacePassTest::TearDown();
        window_.reset();
    }

    // One frame as the present thread draws it: clear to black, the pass, present.
    bool presentFrame(VideoInterfacePass& pass, VideoInterfacePassParams params) {
        return window_->presentFrame(list_, fence_, [&](RenderCommandList* list, const RenderFramebuffer* framebuffer) {
            list->clearColor(0, RenderColor{0, 0, 0, 1});
            params.device = device_;
            params.commandList = list;
            params.outputTarget = framebuffer;
            params.shaderLibrary = &library();
            pass.draw(params);
        });
    }

    std::unique_ptr<rhitest::TestWindow> window_;
};

TEST_F(VideoInterfaceWindowTest, PresentsFramesAndFollowsAResize) {
    const Image input = smooth(320, 240);
    auto texture = upload(input, RenderFormat::R8G8B8A8_UNORM);
    submitAndWait();   // presentFrame begins its own list
    RenderSwapChain* swapChain = window_->createSwapChain(device_, queue_, kBGRA8);
    ASSERT_NE(swapChain, nullptr);
    const VI vi = pictureVI(320, true);
    VideoInterfacePass pass;
    VideoInterfacePassParams params = pictureParams(texture.get(), 320, 240, vi);
    for (uint32_t frame = 0; frame < 4; frame++) {
        params.upscaleFilter = frame % 3;
        ASSERT_TRUE(presentFrame(pass, params)) << "frame " << frame;
    }

    ASSERT_TRUE(window_->resizeWindow(800, 450)) << window_->error;
    ASSERT_TRUE(swapChain->resize());
    EXPECT_EQ(swapChain->getWidth(), 800u);
    EXPECT_EQ(swapChain->getHeight(), 450u);
    const VideoInterfacePlacement placement = VideoInterfacePass::computeViewport(800, 450, vi, params.resolutionScale, 1, true);
    EXPECT_FLOAT_EQ(placement.viewport.width, 600.0f);
    EXPECT_FLOAT_EQ(placement.viewport.x, 100.0f);
    for (uint32_t frame = 0; frame < 4; frame++) ASSERT_TRUE(presentFrame(pass, params)) << "frame after resize " << frame;
    list_->begin();   // the fixture's TearDown expects an open list
}

}  // namespace
}  // namespace imagetest
