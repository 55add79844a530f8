// Console framebuffer words compared with the previous image and decoded on the device: the
// changed texels of each format land, decoded, at the offset in the colour or depth image,
// with their mask and count; unchanged texels keep whatever the images held.
#include <bit>
#include <cstring>

#include "framebuffer_words_reference.h"
#include "renderer/shaders/image/image_fixture.h"

using namespace rhi;
using namespace Prism;

namespace imagetest {
namespace {

// Feeds a pass two buffers of 9 x 5 words, the new and the previous image, and checks which texels
// it reports as changed and what it decodes for them. Each format case clears the counter, binds
// the inputs as set 0 and the output images as set 1, dispatches the comparison and reads the
// results back. Decoded values are compared with the fbref functions, in the depth image for the
// depth format and in the colour image otherwise.
class FbChangesTest : public ImageShaderTest {
protected:
    struct Words {
        std::unique_ptr<RenderBuffer> buffer;
        std::unique_ptr<RenderBufferFormattedView> view;
    };
    // Each texel takes a full 32-bit word whatever the size of its format, hence 4 bytes per value
    // and an R32_UINT view.
    Words words(const std::vector<uint32_t>& values) {
        Words w;
        w.buffer = device_->createBuffer(RenderBufferDesc::UploadBuffer(values.size() * 4, RenderBufferFlag::FORMATTED));
        std::memcpy(w.buffer->map(), values.data(), values.size() * 4);
        w.buffer->unmap();
        w.view = w.buffer->createBufferFormattedView(RenderFormat::R32_UINT);
        return w;
    }
};

TEST_F(FbChangesTest, ChangedWordsOfEveryFormatAreDecodedAtTheOffset) {
    // 9 and 5 are not multiples of 8, so the edge groups are only partly used. Moved by (2, 1),
    // the picture ends at column 10 and row 5, inside 12 x 8.
    constexpr uint32_t w = 9, h = 5, outW = 12, outH = 8;
    const uint32_t offsetX = 2, offsetY = 1;
    const struct {
        const char* name;
        uint32_t siz, fmt;
    } cases[] = {
        {"8-bit intensity", 1, 4}, {"RGBA16", 2, 0}, {"RGBA32", 3, 0}, {"depth", 2, 5}, {"16-bit intensity-alpha: none", 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Host-order words; every third texel changes; depth words cover the exponents.
        std::vector<uint32_t> previous(w * h), current(w * h);
        for (uint32_t i = 0; i < w * h; i++) {
            // A depth word has 3 exponent bits from bit 13 and 11 mantissa bits from bit 2: i = 9
            // gives 0x2000 | 333 << 2 = 0x2534. The other formats keep the top 32, 16 or 8 bits of
            // the product.
            const uint32_t host = c.fmt == 5 ? ((i % 8) << 13 | (i * 37 % 2048) << 2) : (i * 2654435761u) >> (c.siz == 3 ? 0 : c.siz == 2 ? 16 : 24);
            current[i] = fbref::swapForSiz(host, c.siz);
            // Flipping one bit makes the two words differ for any value, including the 0 at i = 0.
            previous[i] = i % 3 == 0 ? current[i] ^ 0x0100u : current[i];
        }
        auto next = words(current), before = words(previous);
        auto count = device_->createBuffer(RenderBufferDesc::DefaultBuffer(4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
        auto color = storageImage(outW, outH, kFloat4), depth = storageImage(outW, outH, kFloat4);
        auto mask = storageImage(outW, outH, RenderFormat::R32_UINT);
        FbChangesClearDescriptorSet clearSet(device_);
        clearSet.descriptorSet->setBuffer(clearSet.gOutputCount, count.get(), 4, 4);
        FbChangesInputDescriptorSet input(device_);
        input.descriptorSet->setBuffer(input.gNewInput, next.buffer.get(), current.size() * 4, 0, next.view.get());
        input.descriptorSet->setBuffer(input.gCurInput, before.buffer.get(), previous.size() * 4, 0, before.view.get());
        input.descriptorSet->setBuffer(input.gOutputCount, count.get(), 4, 4);
        FbChangesOutputDescriptorSet output(device_);
        output.descriptorSet->setTexture(output.gOutputChangeColor, color.get(), RenderTextureLayout::GENERAL);
        output.descriptorSet->setTexture(output.gOutputChangeDepth, depth.get(), RenderTextureLayout::GENERAL);
        output.descriptorSet->setTexture(output.gOutputChangeBoolean, mask.get(), RenderTextureLayout::GENERAL);

        // The new counter buffer has no defined contents until this pass zeroes it; the barrier
        // after it makes the comparison see that zero before it counts.
        dispatch(library().fbChangesClear, clearSet.descriptorSet.get(), nullptr, 0, 1, 1);
        list_->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{count.get(), RenderBufferAccess::UNORDERED_ACCESS});
        const interop::FbCommonCB cb{{offsetX, offsetY}, {w, h}, c.fmt, c.siz, 0, 0, 0};
        const PipelineEntry& entry = library().fbChangesCompare;
        ASSERT_NE(entry.pipeline, nullptr);
        // Recorded step by step because this pass needs two descriptor sets, while dispatch is
        // given one.
        list_->setPipeline(entry.pipeline.get());
        list_->setComputePipelineLayout(entry.layout.get());
        list_->setComputeDescriptorSet(input.descriptorSet.get(), 0);
        list_->setComputeDescriptorSet(output.descriptorSet.get(), 1);
        list_->setComputePushConstants(0, &cb, 0, sizeof(cb));
        list_->dispatch((w + 7) / 8, (h + 7) / 8, 1);
        auto readback = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(4));
        list_->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{count.get(), RenderBufferAccess::READ});
        list_->copyBuffer(readback.get(), count.get());
        // These reads run the recorded list, the counter copy included, so the readback buffer
        // must be mapped after them.
        const Image gotColor = read(color.get()), gotDepth = read(depth.get()), gotMask = read(mask.get());
        uint32_t changed = 0;
        std::memcpy(&changed, readback->map(), 4);
        readback->unmap();

        // Rounds 45 / 3 up for a size that 3 might not divide: i = 0, 3 and so on to 42 gives 15
        // texels, and 47 / 3 is 15.
        EXPECT_EQ(changed, (w * h + 2) / 3);
        for (uint32_t y = 0; y < h; y++) {
            for (uint32_t x = 0; x < w; x++) {
                SCOPED_TRACE(testing::Message() << x << ", " << y);
                const uint32_t i = y * w + x, tx = x + offsetX, ty = y + offsetY;
                const bool isChanged = i % 3 == 0;
                // The integer mask comes back in a float channel of Image, so its bits are
                // compared and not its float value.
                EXPECT_EQ(std::bit_cast<uint32_t>(gotMask.at(tx, ty).x), isChanged ? 1u : 0u);
                if (!isChanged) continue;
                // A second swap undoes the one made when the input was built and gives back the
                // host-order word.
                const uint32_t host = fbref::swapForSiz(current[i], c.siz);
                if (c.fmt == 5) {
                    EXPECT_FLOAT_EQ(gotDepth.at(tx, ty).x, fbref::depth16ToFloat(host));
                } else {
                    const imageref::float4 e = fbref::uintToFloat4(host, c.siz, c.fmt, false), g = gotColor.at(tx, ty);
                    EXPECT_FLOAT_EQ(g.x, e.x);
                    EXPECT_FLOAT_EQ(g.y, e.y);
                    EXPECT_FLOAT_EQ(g.z, e.z);
                    EXPECT_FLOAT_EQ(g.w, e.w);
                }
            }
        }
    }
}

}  // namespace
}  // namespace imagetest
