// The framebuffer RAM mirror on its own: console images uploaded and compared on the test
// device, write-backs of render targets read back in order and checked word for word against
// the C++ encoder, and what each pass records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "framebuffer_words_reference.h"
#include "framebuffers/framebuffer_ram_mirror.h"
#include "framebuffers/framebuffer_texture_pool.h"
#include "framebuffers/pixel_conversions.h"
#include "framebuffers/render_target.h"
#include "shaders/shader_interfaces.h"
#include "renderer/framebuffers/target_fixture.h"

namespace targettest {
namespace {

using Prism::FramebufferRAMMirror;
using Prism::FramebufferTexture;
using Prism::FramebufferTexturePool;
using Prism::RenderTarget;
using Kind = rhitest::RecordedCommand::Kind;

// A width x height image of 32-bit words (console byte order) that differs from pictureBytes.
std::vector<uint8_t> wordPicture(uint32_t width, uint32_t height, uint8_t salt) {
    std::vector<uint8_t> out(size_t(width) * height * 4);
    for (size_t i = 0; i < out.size(); i++) out[i] = uint8_t(i * 7 + salt);
    return out;
}

class MirrorTest : public TargetTest {
protected:
    FramebufferTexturePool pool;
};

TEST_F(MirrorTest, TheFirstUploadIsWholeAndDoesNotWait) {
    auto lib = library();
    FramebufferTexture* targets = pool.acquire(worker.get(), false, 320, 240, false);
    flush();
    auto recording = recordingWorker();
    FramebufferRAMMirror mirror;
    const auto image = pictureBytes(320, 240);
    EXPECT_EQ(mirror.uploadRAMImage(recording.get(), *targets, 320, 240, 2, 0, image.data(), false, *lib), 76800u);
    const auto& list = recorded(*recording);
    EXPECT_EQ(list.ends, 0) << "a whole upload needs no count from the GPU";
    const auto* pipeline = list.first(Kind::SetPipeline);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->object, lib->fbChangesFull.pipeline.get()) << "no clear pass before a whole upload";
    const auto* dispatch = list.first(Kind::Dispatch);
    ASSERT_NE(dispatch, nullptr);
    EXPECT_EQ(dispatch->counts[0], 40u);
    EXPECT_EQ(dispatch->counts[1], 30u);
    const auto constants = list.first(Kind::ComputePush)->as<Prism::interop::FbCommonCB>();
    EXPECT_EQ(constants.resolution.x, 320u);
    EXPECT_EQ(constants.resolution.y, 240u);
    EXPECT_EQ(constants.siz, 2u);
}

TEST_F(MirrorTest, ComparedUploadsCountTheChangedTexels) {
    auto lib = library();
    FramebufferTexture* targets = pool.acquire(worker.get(), false, 320, 240, false);
    FramebufferRAMMirror mirror;
    auto image = pictureBytes(320, 240);
    EXPECT_EQ(mirror.uploadRAMImage(worker.get(), *targets, 320, 240, 2, 0, image.data(), false, *lib), 76800u);
    EXPECT_EQ(mirror.uploadRAMImage(worker.get(), *targets, 320, 240, 2, 0, image.data(), false, *lib), 0u) << "identical";
    // Five texels: one changed in its high byte only, one in its low byte only, three whole.
    const uint32_t texels[] = {0, 319, 320 * 120 + 77, 320 * 239, 320 * 240 - 1};
    image[2 * texels[0]] ^= 0x80;
    image[2 * texels[1] + 1] ^= 0x01;
    for (uint32_t t : {texels[2], texels[3], texels[4]}) image[2 * t] ^= 0xFF, image[2 * t + 1] ^= 0xFF;
    EXPECT_EQ(mirror.uploadRAMImage(worker.get(), *targets, 320, 240, 2, 0, image.data(), false, *lib), 5u);
    EXPECT_EQ(mirror.uploadRAMImage(worker.get(), *targets, 320, 240, 2, 0, image.data(), true, *lib), 76800u) << "full";
    flush();
}

// A slot reused with a smaller pixel size keeps its buffer and decodes with the new size.
TEST_F(MirrorTest, ASixteenBitImageAfterAThirtyTwoBitOneKeepsTheBufferAndRemakesTheView) {
    auto lib = library();
    FramebufferTexture* targets = pool.acquire(worker.get(), false, 16, 16, false);
    const auto wide = wordPicture(16, 16, 3), wider = wordPicture(16, 16, 9);
    const auto narrow = pictureBytes(16, 16);

    auto recording = recordingWorker();
    FramebufferRAMMirror recorder;
    recorder.uploadRAMImage(recording.get(), *targets, 16, 16, 3, 0, wide.data(), true, *lib);
    recorder.uploadRAMImage(recording.get(), *targets, 16, 16, 3, 0, wider.data(), true, *lib);
    recorder.reset();
    recorder.uploadRAMImage(recording.get(), *targets, 16, 16, 2, 0, narrow.data(), true, *lib);
    const auto copies = recorded(*recording).all(Kind::CopyBufferRegion);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[2]->object, copies[0]->object) << "the third upload reuses the first image's buffer";
    EXPECT_EQ(copies[2]->offsets[2], 512u);

    // The same series on the device: the 16-bit image is decoded as 16-bit texels.
    FramebufferRAMMirror mirror;
    mirror.uploadRAMImage(worker.get(), *targets, 16, 16, 3, 0, wide.data(), true, *lib);
    mirror.uploadRAMImage(worker.get(), *targets, 16, 16, 3, 0, wider.data(), true, *lib);
    flush();   // a series ends with the wait for the GPU
    mirror.reset();
    EXPECT_EQ(mirror.uploadRAMImage(worker.get(), *targets, 16, 16, 2, 0, narrow.data(), true, *lib), 256u);
    RenderTarget target(0x1000, RenderTarget::Color, {}, false);
    target.resize(worker.get(), 16, 16);
    target.copyFromTexture(worker.get(), *targets, 16, 16, 0, *lib);
    const auto texels = read(target.texture.get());
    int wrong = 0;
    for (uint32_t y = 0; y < 16; y++) {
        for (uint32_t x = 0; x < 16; x++) wrong += texels[y * 16 + x] != expandedTexel(picturePixel(x, y));
    }
    EXPECT_EQ(wrong, 0);
}

// After a series that used fewer slots than an earlier one, the next comparison runs against
// the latest image, not against an older one left at the end of the slot list.
TEST_F(MirrorTest, AfterResetTheNextComparisonRunsAgainstTheLatestImage) {
    auto lib = library();
    FramebufferTexture* targets = pool.acquire(worker.get(), false, 32, 8, false);
    FramebufferRAMMirror mirror;
    const auto a = pictureBytes(32, 8);
    auto b = a, c = a, latest = a;
    b[0] ^= 0xF0;
    c[2] ^= 0xF0;
    for (size_t i = 0; i < latest.size(); i += 2) latest[i] ^= 0x08;   // every texel differs from a, b and c
    mirror.uploadRAMImage(worker.get(), *targets, 32, 8, 2, 0, a.data(), false, *lib);
    mirror.uploadRAMImage(worker.get(), *targets, 32, 8, 2, 0, b.data(), false, *lib);
    mirror.uploadRAMImage(worker.get(), *targets, 32, 8, 2, 0, c.data(), false, *lib);
    mirror.reset();
    EXPECT_EQ(mirror.usedImageSlots, 1u);
    EXPECT_EQ(mirror.uploadRAMImage(worker.get(), *targets, 32, 8, 2, 0, latest.data(), false, *lib), 256u);
    mirror.reset();
    EXPECT_EQ(mirror.uploadRAMImage(worker.get(), *targets, 32, 8, 2, 0, latest.data(), false, *lib), 0u)
        << "slot 0 holds the image of the last series";
}

TEST_F(MirrorTest, AWriteBackCopiesOnlyItsRowsAndPicksTheEncoderByFormat) {
    auto lib = library();
    rhi::RenderMultisampling four;
    four.sampleCount = 4;
    auto lib4 = library(4);
    const struct {
        const char* name;
        RenderTarget::Type type;
        uint32_t samples, fmt, rowStart, rowEnd;
        uint64_t offset, bytes;
        bool multisampledDepth;
    } cases[] = {
        {"colour rows 100 to 140", RenderTarget::Color, 1, 0, 100, 140, 64000, 25600, false},
        {"depth, one sample", RenderTarget::Depth, 1, 5, 0, 8, 0, 5120, false},
        {"depth, four samples", RenderTarget::Depth, 4, 5, 10, 20, 6400, 6400, true},
    };
    for (const auto& c : cases) {
        const Prism::ShaderLibrary& l = c.samples == 4 ? *lib4 : *lib;
        rhi::RenderMultisampling ms;
        ms.sampleCount = c.samples;
        RenderTarget target(0x1000, c.type, ms, false);
        target.resize(worker.get(), 320, 240);
        auto recording = recordingWorker();
        FramebufferRAMMirror mirror;
        mirror.encodeToRAM(recording.get(), &target, 320, c.rowStart, c.rowEnd, 2, c.fmt, 0, 0, l);
        const auto& list = recorded(*recording);
        const auto pipelines = list.all(Kind::SetPipeline);
        ASSERT_FALSE(pipelines.empty()) << c.name;
        const Prism::PipelineEntry& expected = c.fmt != 5 ? l.fbWriteColor : c.multisampledDepth ? l.fbWriteDepthMS : l.fbWriteDepth;
        EXPECT_EQ(pipelines.back()->object, expected.pipeline.get()) << c.name;
        const auto copies = list.all(Kind::CopyBufferRegion);
        ASSERT_FALSE(copies.empty()) << c.name;
        EXPECT_EQ(copies.back()->offsets[0], c.offset) << c.name;
        EXPECT_EQ(copies.back()->offsets[1], c.offset) << c.name;
        EXPECT_EQ(copies.back()->offsets[2], c.bytes) << c.name;
        const auto constants = list.all(Kind::ComputePush).back()->as<Prism::interop::FbCommonCB>();
        EXPECT_EQ(constants.offset.y, c.rowStart) << c.name;
        EXPECT_EQ(constants.resolution.y, c.rowEnd - c.rowStart) << c.name;
        flush();
    }
}

// Two write-backs of one target recorded before a wait come back in order, each equal to the
// C++ encoder word for word (dithered by pattern and by seeded noise).
TEST_F(MirrorTest, WriteBacksReadBackInOrderAndMatchTheEncoder) {
    auto lib = library();
    const uint32_t width = 24, height = 16;
    FramebufferTexture* source = pool.acquire(worker.get(), false, width, height, false);
    FramebufferRAMMirror mirror;
    // 32-bit words give the target colours that are not on the 16-bit grid, so dithering shows.
    const auto image = wordPicture(width, height, 1);
    mirror.uploadRAMImage(worker.get(), *source, width, height, 3, 0, image.data(), true, *lib);
    RenderTarget target(0x1000, RenderTarget::Color, {}, false);
    target.resize(worker.get(), width, height);
    target.copyFromTexture(worker.get(), *source, width, height, 0, *lib);
    const auto colours = read(target.texture.get());

    const struct {
        uint32_t siz, fmt, rowStart, rowEnd, pattern, seed;
    } writes[] = {{2, 0, 0, 8, 0, 0}, {2, 0, 8, 16, 2, 12345}, {2, 0, 3, 11, 1, 0}, {2, 0, 0, 16, 3, 7},
                  {3, 0, 2, 5, 0, 0}, {1, 4, 1, 9, 0, 0}};
    for (const auto& w : writes) mirror.encodeToRAM(worker.get(), &target, width, w.rowStart, w.rowEnd, w.siz, w.fmt, w.pattern, w.seed, *lib);
    flush();
    for (size_t n = 0; n < std::size(writes); n++) {
        const auto& w = writes[n];
        const uint32_t bytesPerTexel = (1u << w.siz) / 2;
        std::vector<uint8_t> rows((w.rowEnd - w.rowStart) * width * bytesPerTexel);
        ASSERT_TRUE(mirror.readEncodedRows(w.rowStart, w.rowEnd, width, w.siz, rows.data())) << "write " << n;
        int wrong = 0;
        for (uint32_t y = w.rowStart; y < w.rowEnd; y++) {
            for (uint32_t x = 0; x < width; x++) {
                const uint32_t texel = colours[y * width + x];
                const fbref::float4 colour{float(texel & 0xFF) / 255.0f, float((texel >> 8) & 0xFF) / 255.0f,
                                           float((texel >> 16) & 0xFF) / 255.0f, float(texel >> 24) / 255.0f};
                const uint32_t want = fbref::colorElement(colour, x, y, width, w.siz, w.fmt, w.pattern, w.seed, false);
                uint32_t got = 0;
                std::memcpy(&got, rows.data() + ((y - w.rowStart) * width + x) * bytesPerTexel, bytesPerTexel);
                // The buffer element's low bytes are the texel's bytes in console order.
                const uint32_t mask = bytesPerTexel == 4 ? 0xFFFFFFFFu : (1u << (8 * bytesPerTexel)) - 1;
                if ((got & mask) != (want & mask) && wrong++ < 4) {
                    ADD_FAILURE() << "write " << n << " texel (" << x << ", " << y << "): " << rhitest::hex(got) << " vs "
                                  << rhitest::hex(want);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "write " << n;
    }
    EXPECT_FALSE(mirror.readEncodedRows(0, 1, width, 2, nullptr)) << "every write-back was read";
}

TEST_F(MirrorTest, ReadingWhatWasNotWrittenBackCopiesNothing) {
    auto lib = library();
    RenderTarget target(0x1000, RenderTarget::Color, {}, false);
    target.resize(worker.get(), 16, 16);
    FramebufferRAMMirror mirror;
    std::vector<uint8_t> destination(4096, 0xAB);
    EXPECT_FALSE(mirror.readEncodedRows(0, 4, 16, 2, destination.data())) << "no write-back at all";
    mirror.encodeToRAM(worker.get(), &target, 16, 0, 4, 2, 0, 3, 0, *lib);
    flush();
    EXPECT_FALSE(mirror.readEncodedRows(0, 40, 16, 2, destination.data())) << "rows past the slot's buffer";
    EXPECT_EQ(std::count(destination.begin(), destination.end(), 0xAB), 4096);
    mirror.reset();
    EXPECT_FALSE(mirror.readEncodedRows(0, 4, 16, 2, destination.data())) << "reset forgets the queued write-backs";
}

// A depth whose scaled value lies exactly half way between two integers rounds to the even one
// on the GPU as in the C++ encoder; near 1.0 every bit of the scaled value reaches the word.
TEST_F(MirrorTest, DepthsHalfWayBetweenTwoWordsRoundToTheEvenOne) {
    auto lib = library();
    const struct {
        uint32_t depthBits;  // the float's bits, so the product is exact as written
        uint32_t scaled;     // the rounded depth times 262143
    } cases[] = {
        {0x3F7C0D5Fu, 258100},  // 258100.5: the even neighbour is below
        {0x3F7C169Fu, 258138},  // 258137.5: the even neighbour is above
        {0x3F000000u, 131072},  // 0.5: 131071.5
        {0x3F800000u, 262143},  // 1.0, no tie
    };
    const uint32_t width = 8, height = 8;
    for (const auto& c : cases) {
        float depth;
        std::memcpy(&depth, &c.depthBits, 4);
        RenderTarget target(0x1000, RenderTarget::Depth, {}, false);
        target.resize(worker.get(), width, height);
        target.clearDepthTarget(worker.get());
        worker->commandList->clearDepth(true, false, depth);
        FramebufferRAMMirror mirror;
        mirror.encodeToRAM(worker.get(), &target, width, 0, height, 2, 5, 0, 0, *lib);
        flush();
        std::vector<uint8_t> rows(width * height * 2);
        ASSERT_TRUE(mirror.readEncodedRows(0, height, width, 2, rows.data())) << std::hex << c.depthBits;
        // The word of the scaled depth: the count of leading ones of its 18 bits, then the
        // mantissa below them.
        uint32_t e = 0;
        while (e < 7 && ((c.scaled >> (17 - e)) & 1) != 0) e++;
        const uint32_t word = (e << 13) | (((c.scaled >> (6 - std::min(6u, e))) << 2) & 0x1FFC);
        EXPECT_EQ(fbref::floatToDepth16(depth), word) << std::hex << c.depthBits;
        const uint32_t got = uint32_t(rows[0]) << 8 | rows[1];  // console byte order
        EXPECT_EQ(got, word) << std::hex << c.depthBits;
        EXPECT_EQ(rows[rows.size() - 2], rows[0]);
        EXPECT_EQ(rows[rows.size() - 1], rows[1]);
    }
}

// The depth word encoding: the fixed words, and every word through the encoder and back.
TEST(DepthWords, EncodeAndDecodeAgreeWithTheProcessorDecoder) {
    EXPECT_EQ(fbref::depth16ToFloat(0), 0.0f);
    EXPECT_EQ(fbref::depth16ToFloat(0xFFFC), 1.0f);
    EXPECT_EQ(fbref::floatToDepth16(1.0f) >> 13, 7u);
    EXPECT_EQ(fbref::floatToDepth16(0.0f), 0u);
    int wrong = 0;
    for (uint32_t w = 0; w < 0x10000; w += 4) {
        const float depth = fbref::depth16ToFloat(w);
        if (depth != Prism::decodeDepth16(uint16_t(w)) && wrong++ < 4) ADD_FAILURE() << "decode of " << w;
        if (fbref::floatToDepth16(depth) != w && wrong++ < 4) ADD_FAILURE() << "round trip of " << w;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace targettest
