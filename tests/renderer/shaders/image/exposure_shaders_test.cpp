// The automatic-exposure chain on the device (luminance histogram, its average with the
// adaptation over time, clearing and setting), compared with the C++ models.
#include <cmath>
#include <cstring>
#include <limits>
#include "renderer/shaders/image/image_fixture.h"

using namespace rhi;
using namespace Prism;
using imageref::float4;
using imageref::Histogram;

namespace imagetest {
namespace {

// Runs the luminance histogram, average, clear and set shaders on small inputs and checks what
// comes back against C++ models and hand-worked values. The fixture's helpers put data into word
// buffers or a 1 x 1 image; the tests bind these, dispatch a shader and read the outcome. Commands
// are recorded into the shared list_ and run only on submission, so the resources they use must
// outlive it. readWords submits the list and opens it again for the next recording.
class ExposureTest : public ImageShaderTest {
protected:
    // A storage buffer of 32-bit words filled with `words`.
    std::unique_ptr<RenderBuffer> wordBuffer(const std::vector<uint32_t>& words) {
        auto buffer = device_->createBuffer(
            RenderBufferDesc::UploadBuffer(words.size() * 4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
        std::memcpy(buffer->map(), words.data(), words.size() * 4);
        buffer->unmap();
        return buffer;
    }
    // Work recorded earlier in list_, such as the dispatch, runs in the same submission as the
    // copy. The map must follow the wait, or the words could be read before the copy is done.
    std::vector<uint32_t> readWords(RenderBuffer* buffer, size_t count) {
        auto readback = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(count * 4));
        list_->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{buffer, RenderBufferAccess::READ});
        list_->copyBufferRegion(readback.get(), 0, buffer, 0, count * 4);
        submitAndWait();
        std::vector<uint32_t> words(count);
        std::memcpy(words.data(), readback->map(), count * 4);
        readback->unmap();
        list_->begin();
        return words;
    }
    // The 1 x 1 luminance image holding `value`, in the general layout.
    std::unique_ptr<RenderTexture> luminanceImage(float value) {
        Image one(1, 1);
        one.at(0, 0).x = value;
        auto texture = upload(one, RenderFormat::R32_FLOAT, true);
        list_->barriers(RenderBarrierStage::COMPUTE, RenderTextureBarrier{texture.get(), RenderTextureLayout::GENERAL});
        return texture;
    }
    // The output image serves twice: it holds the previous luminance before the dispatch and the
    // adapted one after it. The local buffer, image and set stay alive until read returns.
    float averageOnDevice(const Histogram& histogram, const interop::HistogramAverageCB& cb, float previous) {
        auto buffer = wordBuffer(std::vector<uint32_t>(histogram.begin(), histogram.end()));
        auto output = luminanceImage(previous);
        HistogramAverageDescriptorSet set(device_);
        set.descriptorSet->setBuffer(set.LuminanceHistogram, buffer.get(), 256);
        set.descriptorSet->setTexture(set.LuminanceOutput, output.get(), RenderTextureLayout::GENERAL);
        list_->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{buffer.get(), RenderBufferAccess::READ});
        dispatch(library().histogramAverage, set.descriptorSet.get(), &cb, sizeof(cb), 1, 1);
        return read(output.get()).at(0, 0).x;
    }
};

TEST_F(ExposureTest, LuminanceHistogramBinsEveryTexelInsideTheInputSize) {
    // 21 x 13 texels of an HDR image, counted over 19 x 11 of them (partial groups on both
    // axes). Rows 0 to 3 hold fixed cases; the rest spreads over the range.
    Image hdr(21, 13);
    for (uint32_t y = 0; y < 13; y++)
        for (uint32_t x = 0; x < 21; x++) {
            const float t = float((x * 13 + y * 7) % 97) / 24.0f;
            hdr.at(x, y) = {t * 0.9f, t * 0.5f, t * 1.3f, 1.0f};
        }
    // Black goes to bin 0 whatever the range; below the range to bin 1; above it to bin 63.
    for (uint32_t x = 0; x < 5; x++) hdr.at(x, 0) = {0, 0, 0, 1};
    hdr.at(5, 0) = {0.0000005f, 0, 0, 1};
    hdr.at(6, 0) = {0.001f, 0.001f, 0.001f, 1};
    hdr.at(7, 0) = {50, 50, 50, 1};
    // Pure red at 1.0 has luminance 0.2127; the range is set so a weight of 0.2126 would
    // land one bin lower (the boundary between bins 10 and 11 lies at 0.21265).
    const float oneOver = 10.0f / (0.21265f * 62.0f);
    for (uint32_t x = 0; x < 3; x++) hdr.at(x, 1) = {1, 0, 0, 1};
    auto texture = upload(hdr, RenderFormat::R32G32B32A32_FLOAT);
    auto histogram = wordBuffer(std::vector<uint32_t>(64, 0));
    LuminanceHistogramDescriptorSet set(device_);
    set.descriptorSet->setTexture(set.HDRTexture, texture.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setBuffer(set.LuminanceHistogram, histogram.get(), 256);
    list_->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{histogram.get(), RenderBufferAccess::UNORDERED_ACCESS});
    // The last constant is the reciprocal of the range, so 62 x oneOver is 10 / 0.21265. Luminance
    // 0.2127 gives 10.002 steps, and with bin 0 kept for black it lands in bin 11; 0.2126 would
    // give 9.998 and bin 10.
    const interop::LuminanceHistogramCB cb{19, 11, 0.0f, oneOver};
    dispatch(library().luminanceHistogram, set.descriptorSet.get(), &cb, sizeof(cb), 3, 2);
    const std::vector<uint32_t> got = readWords(histogram.get(), 64);
    const Histogram expected = imageref::luminanceHistogram(hdr, cb);
    for (uint32_t i = 0; i < 64; i++) EXPECT_EQ(got[i], expected[i]) << "bin " << i;
    EXPECT_EQ(imageref::luminanceBin(0.2127f, 0.0f, oneOver), 11u);
    // At least 3, not exactly 3, because texels of the spread pattern may share bin 11 with the
    // three red ones.
    EXPECT_GE(got[11], 3u);
    uint32_t total = 0;
    for (uint32_t v : got) total += v;
    // The image has 273 texels but the constants admit 209, so the sum is wrong if texels outside
    // 19 x 11 are counted too.
    EXPECT_EQ(total, 19u * 11u);
}

struct AverageCase {
    const char* name;
    Histogram histogram;
    // The cases below fill it as pixel count, lowest luminance, range, time step and tau, in that
    // order.
    interop::HistogramAverageCB cb;
    float previous;
    float expected;   // NaN: only the model's value
};

// Bins not listed stay 0, and a bin listed twice keeps its last count, since counts are assigned
// and not added.
Histogram bins(std::initializer_list<std::pair<uint32_t, uint32_t>> counts) {
    Histogram h{};
    for (auto [bin, count] : counts) h[bin] = count;
    return h;
}

TEST_F(ExposureTest, HistogramAverageAdaptsTowardTheMeanLuminance) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Time step and tau are multiplied: 0.25 x 2 = 0.5, so factor is about 0.393. A larger tau
    // therefore adapts faster.
    const float factor = 1.0f - std::exp(-0.5f);   // timeDelta 0.25, tau 2
    // The floored case has its mean in bin 1, so the target is 0 / 62 x 1 - 3 = -3; with an
    // exponent of -100 the value gets there almost fully and is raised to 0.000001. In the last
    // case the counts i x 3 + 1 add up to 6112, the pixel count passed in.
    const AverageCase cases[] = {
        // Every pixel black: the divisor is max(100 - 100, 1) = 1, the mean bin -1, the
        // target 5 - 62 / 62 = 4; from 2 the value moves a factor of the way there.
        {"all black divides by one", bins({{0, 100}}), {100, 5.0f, 62.0f, 0.25f, 2.0f}, 2.0f, 2.0f + 2.0f * factor},
        // Bins 11 and 21 equally, black left out: mean bin 16, target 15 / 62 x 6.2 + 0.1 = 1.6.
        {"mean of two bins", bins({{11, 30}, {21, 30}, {0, 40}}), {100, 0.1f, 6.2f, 0.25f, 2.0f}, 0.5f, 0.5f + 1.1f * factor},
        {"previous NaN reads as 1", bins({{11, 30}, {21, 30}, {0, 40}}), {100, 0.1f, 6.2f, 0.25f, 2.0f}, nan, 1.0f + 0.6f * factor},
        {"previous infinity reads as 1", bins({{11, 30}, {21, 30}, {0, 40}}), {100, 0.1f, 6.2f, 0.25f, 2.0f}, inf, 1.0f + 0.6f * factor},
        {"no time passed keeps the value", bins({{40, 64}}), {64, 0.1f, 6.2f, 0.0f, 2.0f}, 0.75f, 0.75f},
        {"floored above zero", bins({{1, 10}}), {10, -3.0f, 1.0f, 10.0f, 10.0f}, 0.5f, 0.000001f},
        {"black count above pixelCount", bins({{0, 300}, {32, 10}}), {100, 0.0f, 6.2f, 1.0f, 1.0f}, 1.0f, nan},
        {"spread over all bins", [] { Histogram h{}; for (uint32_t i = 0; i < 64; i++) h[i] = i * 3 + 1; return h; }(),
         {6112, 0.01f, 4.0f, 0.016f, 3.0f}, 0.3f, nan},
    };
    for (const AverageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const float model = imageref::histogramAverage(c.histogram, c.cb, c.previous);
        // The model is checked against the hand-worked number first, so that a mistake shared by
        // model and shader still shows.
        if (!std::isnan(c.expected)) { EXPECT_NEAR(model, c.expected, 1e-5f * std::fabs(c.expected) + 1e-7f); }
        const float got = averageOnDevice(c.histogram, c.cb, c.previous);
        EXPECT_TRUE(std::isfinite(got));
        // The absolute 1e-7 matters for the floored case: 1e-5 of 0.000001 alone would leave a
        // tolerance of 1e-11.
        EXPECT_NEAR(got, model, 1e-5f * std::fabs(model) + 1e-7f);
    }
}

TEST_F(ExposureTest, HistogramClearZeroesTheWordsItsInvocationsReach) {
    struct Case {
        uint32_t groupsX, groupsY, words;
    } cases[] = {{8, 8, 64}, {1, 1, 64}, {2, 1, 64}, {3, 2, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.groupsX) + " x " + std::to_string(c.groupsY) + " groups, " + std::to_string(c.words) + " words");
        // The fill is non-zero, so a cleared word can be told from an untouched one and clearing
        // too much fails as well as clearing too little.
        auto histogram = wordBuffer(std::vector<uint32_t>(c.words, 0xDEADBEEFu));
        HistogramClearDescriptorSet set(device_);
        set.descriptorSet->setBuffer(set.LuminanceHistogram, histogram.get(), c.words * 4);
        list_->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{histogram.get(), RenderBufferAccess::UNORDERED_ACCESS});
        dispatch(library().histogramClear, set.descriptorSet.get(), nullptr, 0, c.groupsX, c.groupsY);
        const std::vector<uint32_t> got = readWords(histogram.get(), c.words);
        const std::vector<bool> cleared = imageref::histogramClearWords(c.groupsX, c.groupsY, c.words);
        for (uint32_t i = 0; i < c.words; i++) EXPECT_EQ(got[i], cleared[i] ? 0u : 0xDEADBEEFu) << "word " << i;
    }
    // 8 x 8 groups reach every bin.
    const std::vector<bool> all = imageref::histogramClearWords(8, 8, 64);
    // The first case above holds the device to this same model result, so full coverage here means
    // full coverage there.
    EXPECT_EQ(std::count(all.begin(), all.end(), true), 64);
}

TEST_F(ExposureTest, HistogramSetStoresTheValue) {
    for (float value : {0.75f, 0.000001f, 123.5f}) {
        // 9 differs from the three values, so a shader that writes nothing fails.
        auto output = luminanceImage(9.0f);
        HistogramSetDescriptorSet set(device_);
        set.descriptorSet->setTexture(set.LuminanceOutput, output.get(), RenderTextureLayout::GENERAL);
        const interop::HistogramSetCB cb{value};
        dispatch(library().histogramSet, set.descriptorSet.get(), &cb, sizeof(cb), 1, 1);
        EXPECT_EQ(read(output.get()).at(0, 0).x, value);
    }
}

}  // namespace
}  // namespace imagetest
