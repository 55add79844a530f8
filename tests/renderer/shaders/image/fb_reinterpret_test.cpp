// Colour images read as another console pixel format on the device, against the C++ model:
// each case of the reinterpretation, with the palette in texture memory where it applies.
#include <cmath>
#include <cstring>

#include "framebuffer_words_reference.h"
#include "renderer/shaders/image/image_fixture.h"

using namespace rhi;
using namespace Prism;

namespace imagetest {
namespace {

// Runs the reinterpretation shader once per format case on the same 20 x 10 colour image and
// compares the output with fbref::reinterpret, evaluated texel by texel with the same constants
// and palette bytes. For each case the 4096 palette bytes are uploaded in a submission of their
// own before the dispatch is recorded. One case fills the palette with ones and also compares the
// output with the input, to show that the palette had no effect.
class ReinterpretTest : public ImageShaderTest {
protected:
    // The 4096 bytes of texture memory as a one-dimensional 8-bit integer texture.
    std::unique_ptr<RenderTexture> uploadTMEM(const std::vector<uint8_t>& bytes) {
        auto texture = device_->createTexture(RenderTextureDesc::Texture1D(4096, 1, RenderFormat::R8_UINT));
        auto staging = device_->createBuffer(RenderBufferDesc::UploadBuffer(bytes.size()));
        std::memcpy(staging->map(), bytes.data(), bytes.size());
        staging->unmap();
        list_->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture.get(), RenderTextureLayout::COPY_DEST});
        // The copy spans a full row of 4096 texels, so `bytes` must hold at least 4096 entries.
        list_->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                                 RenderTextureCopyLocation::PlacedFootprint(staging.get(), RenderFormat::R8_UINT, 4096, 1, 1, 4096));
        list_->barriers(RenderBarrierStage::GRAPHICS_AND_COMPUTE, RenderTextureBarrier{texture.get(), RenderTextureLayout::SHADER_READ});
        // The wait has to come before the return, because staging is destroyed there and the copy
        // must be finished by then.
        submitAndWait();
        list_->begin();
        return texture;
    }
};

TEST_F(ReinterpretTest, EveryFormatPairMatchesTheModel) {
    constexpr uint32_t w = 20, h = 10;
    const Image input = pattern(w, h, 17);
    // A palette that differs entry by entry, so a wrong index or byte order shows.
    std::vector<uint8_t> tmem(4096);
    // 37 is odd, so the 256 values of a page all differ, and the 11 per page shifts the next one:
    // entries 0, 1 and 256 are 5, 42 and 16.
    for (size_t i = 0; i < tmem.size(); i++) tmem[i] = uint8_t(i * 37 + (i >> 8) * 11 + 5);
    const struct {
        const char* name;
        uint32_t srcSiz, srcFmt, dstSiz, dstFmt, tlutFormat, ditherPattern, ditherRandomSeed;
        float sampleScale;
        uint32_t ditherOffsetX, ditherOffsetY;
        bool paletteFilledWithOnes;
    } cases[] = {
        {"RGBA16 as indices, RGBA16 palette, magic square", 2, 0, 1, 2, 32768 + 1, 0, 0, 1.0f, 3, 1, false},
        {"RGBA16 as indices, IA16 palette, seeded noise", 2, 0, 1, 2, 49152 + 1, 2, 4242, 1.0f, 0, 0, false},
        {"RGBA16 as indices, other palette, Bayer, half width", 2, 0, 1, 2, 1, 1, 0, 0.5f, 0, 2, false},
        {"no palette format: the palette is never read", 2, 0, 1, 2, 0, 0, 0, 1.0f, 0, 0, true},
        {"8-bit as I8", 1, 4, 1, 4, 0, 3, 0, 1.0f, 0, 0, false},
        {"8-bit as CI8", 1, 2, 1, 2, 0, 3, 0, 1.0f, 0, 0, false},
        {"8-bit as IA8", 1, 4, 1, 3, 0, 3, 0, 1.0f, 0, 0, false},
        {"RGBA16 as IA16", 2, 0, 2, 3, 0, 3, 0, 1.0f, 0, 0, false},
        {"RGBA32 as RGBA16 is left alone", 3, 0, 2, 0, 0, 3, 0, 1.0f, 0, 0, false},
    };
    auto in = upload(input, kFloat4);
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = c.paletteFilledWithOnes ? std::vector<uint8_t>(4096, 0xFF) : tmem;
        auto palette = uploadTMEM(bytes);
        auto out = storageImage(w, h, kFloat4);
        GapFillDescriptorSet set(device_);
        set.descriptorSet->setTexture(set.gInput, in.get(), RenderTextureLayout::SHADER_READ);
        // GapFillDescriptorSet is reused for this shader, with the palette in the slot named
        // gDepth.
        set.descriptorSet->setTexture(set.gDepth, palette.get(), RenderTextureLayout::SHADER_READ);
        set.descriptorSet->setTexture(set.gOutput, out.get(), RenderTextureLayout::GENERAL);
        const interop::FbReinterpretCB cb{{w, h},           c.sampleScale,   c.srcSiz, c.srcFmt, c.dstSiz, c.dstFmt, c.tlutFormat,
                                          c.ditherPattern, c.ditherRandomSeed, {c.ditherOffsetX, c.ditherOffsetY}, 0};
        // Rounding up gives 3 x 2 groups, since 20 and 10 are not multiples of 8.
        dispatch(library().fbReinterpret, set.descriptorSet.get(), &cb, sizeof(cb), (w + 7) / 8, (h + 7) / 8);
        const Image got = read(out.get());
        Image expected(w, h);
        for (uint32_t y = 0; y < h; y++) {
            for (uint32_t x = 0; x < w; x++) {
                // Only the column is scaled: at 0.5, columns 6 and 7 both read column 3. The model
                // gets the output position as well as the source column.
                const uint32_t sourceX = uint32_t(std::floor(float(x) * c.sampleScale));
                expected.at(x, y) = fbref::reinterpret(input.at(sourceX, y), x, y, sourceX, cb, bytes.data());
            }
        }
        EXPECT_EQ(compareImages(got, expected, 1e-7f, 1e-5f, c.name), 0);
        if (c.paletteFilledWithOnes) {
            // The sample scale is 1 in this case, so output and input can be compared texel for
            // texel.
            EXPECT_EQ(compareImages(got, input, 1e-7f, 1e-5f, c.name), 0) << "the colour passes unchanged";
        }
    }
}

}  // namespace
}  // namespace imagetest
