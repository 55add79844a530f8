/*
 * Moves float images to the GPU, runs compute or full-screen shader entries on them and brings the
 * results back as floats to compare with a model. The GPU helpers all record into the fixture's
 * one command list, which must be recording on entry. upload, multisampled, drawFullScreen and
 * read submit it, wait and begin it again, while storageImage and dispatch only record. A usual
 * path is upload, storageImage, dispatch, then read, whose submission is what runs the dispatch.
 * encode and read share one texel byte layout through channels, so a new format has to be handled
 * in all three.
 */
#include "image_fixture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include "ms_fill_PSMain.h"
#include "picture.h"

using namespace rhi;

namespace imagetest {

std::unique_ptr<Prism::ShaderLibrary> ImageShaderTest::library_;

// Without a device library_ stays null. With a library already built the pipelines are kept, since
// creating them again for each suite that finds one would be wasted work.
void ImageShaderTest::SetUpTestSuite() {
    RhiTest::SetUpTestSuite();
    if (!device_ || library_) return;
    library_ = std::make_unique<Prism::ShaderLibrary>(false, false);
    library_->createFixedPipelines(interface_, device_);
    RenderMultisampling four;
    four.sampleCount = 4;
    library_->createPipelines(interface_, device_, four);
    library_->createPipelines(interface_, device_, RenderMultisampling{});
}

void ImageShaderTest::TearDownTestSuite() {
    // The library goes before the shared device does.
    if (device_) device_->waitIdle();
    // Pipelines must not be destroyed while submitted work still uses them, hence the wait above.
    // The pointer is null afterwards, so a later SetUpTestSuite builds a new library.
    library_.reset();
}

// Must not be called when SetUpTestSuite found no device, because library_ is null then.
Prism::ShaderLibrary& ImageShaderTest::library() { return *library_; }

namespace {

// The number of 32-bit channels in a texel. 0 marks a texel packed into one 32-bit word, which
// encode and read handle on a separate path; a format missing from the switch is taken for that
// case too.
uint32_t channels(RenderFormat format) {
    switch (format) {
        case RenderFormat::R32G32B32A32_FLOAT: return 4;
        case RenderFormat::R32G32_FLOAT: return 2;
        case RenderFormat::R32_FLOAT:
        case RenderFormat::D32_FLOAT:
        case RenderFormat::R32_UINT:
        case RenderFormat::R32_SINT: return 1;
        default: return 0;   // 8-bit RGBA or BGRA
    }
}

// Packs the texels row by row with no padding, which is why the copies give the image width as the
// row length.
std::vector<uint8_t> encode(const Image& image, RenderFormat format) {
    std::vector<uint8_t> bytes;
    const uint32_t n = channels(format);
    for (const imageref::float4& c : image.texels) {
        if (n == 0) {
            uint32_t p = imageref::packRGBA8(c);
            // Swaps the first and third bytes and keeps the other two: 0x44332211 becomes
            // 0x44112233. The swap is its own inverse, so read applies the same expression.
            if (format == RenderFormat::B8G8R8A8_UNORM) p = (p & 0xFF00FF00u) | (p & 0xFFu) << 16 | (p >> 16 & 0xFFu);
            const auto* b = reinterpret_cast<const uint8_t*>(&p);
            bytes.insert(bytes.end(), b, b + 4);
            continue;
        }
        float v[4] = {c.x, c.y, c.z, c.w};
        // The integer travels as raw bits in a float slot. The conversion truncates, so 2.7 is
        // stored as 2, and x has to fit an int32_t. R32_UINT is not converted: the bits of the
        // float x are stored as they are.
        if (format == RenderFormat::R32_SINT) v[0] = std::bit_cast<float>(int32_t(c.x));
        const auto* b = reinterpret_cast<const uint8_t*>(v);
        // Takes the leading channels only: R32G32_FLOAT has n = 2, so x and y go out as 8 bytes
        // and z and w are dropped.
        bytes.insert(bytes.end(), b, b + 4 * n);
    }
    return bytes;
}

}  // namespace

// Also submits whatever the test had recorded before the call, since everything shares one list.
std::unique_ptr<RenderTexture> ImageShaderTest::upload(const Image& image, RenderFormat format, bool storage) {
    auto texture = device_->createTexture(
        RenderTextureDesc::Texture2D(image.width, image.height, 1, format, storage ? RenderTextureFlag::UNORDERED_ACCESS : 0));
    const std::vector<uint8_t> bytes = encode(image, format);
    auto staging = device_->createBuffer(RenderBufferDesc::UploadBuffer(bytes.size()));
    std::memcpy(staging->map(), bytes.data(), bytes.size());
    staging->unmap();
    list_->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture.get(), RenderTextureLayout::COPY_DEST});
    list_->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                             RenderTextureCopyLocation::PlacedFootprint(staging.get(), format, image.width, image.height, 1, image.width));
    list_->barriers(RenderBarrierStage::GRAPHICS_AND_COMPUTE, RenderTextureBarrier{texture.get(), RenderTextureLayout::SHADER_READ});
    // The staging buffer must outlive the copy.
    submitAndWait();
    list_->begin();
    return texture;
}

// Fills the samples by drawing, as a buffer copy cannot write a multisampled texture. The source
// is uploaded as 32-bit floats whatever the target format, so precision is lost only when the
// target is written.
std::unique_ptr<RenderTexture> ImageShaderTest::multisampled(const Image& image, RenderFormat format, uint32_t samples, bool gaps) {
    auto source = upload(image, RenderFormat::R32G32B32A32_FLOAT);
    RenderMultisampling ms;
    ms.sampleCount = samples;
    auto target = device_->createTexture(RenderTextureDesc::ColorTarget(image.width, image.height, format, ms));
    Prism::TextureCopyDescriptorSet set(device_);
    set.descriptorSet->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    RenderPushConstantRange range;
    // Must equal the size of the params array pushed below: two 32-bit words, 8 bytes.
    range.size = 8;
    range.stageFlags = RenderShaderStage::PIXEL;
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &range;
    layoutDesc.pushConstantRangesCount = 1;
    layoutDesc.descriptorSetDescs = &set.description;
    layoutDesc.descriptorSetDescsCount = 1;
    auto layout = device_->createPipelineLayout(layoutDesc);
    const EmbeddedShader* vsBlob = Prism::builtinShaders().find(Prism::fullScreenVertexShaderName);
    auto vs = shader(vsBlob->spirv, vsBlob->spirvSize, vsBlob->entryPoint);
    auto ps = shader(shaders::ms_fill_PSMain, shaders::ms_fill_PSMainSize, "PSMain");
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vs.get();
    desc.pixelShader = ps.get();
    desc.multisampling = ms;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = format;
    auto pipeline = device_->createGraphicsPipeline(desc);
    const RenderTexture* colors[] = {target.get()};
    auto framebuffer = device_->createFramebuffer(RenderFramebufferDesc{colors, 1, nullptr, false});
    list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{target.get(), RenderTextureLayout::COLOR_WRITE});
    list_->setFramebuffer(framebuffer.get());
    list_->setViewports(RenderViewport{0, 0, float(image.width), float(image.height), 0, 1});
    list_->setScissors(RenderRect{0, 0, int32_t(image.width), int32_t(image.height)});
    list_->setPipeline(pipeline.get());
    list_->setGraphicsPipelineLayout(layout.get());
    list_->setGraphicsDescriptorSet(set.descriptorSet.get(), 0);
    const uint32_t params[2] = {samples, gaps ? 1u : 0u};
    list_->setGraphicsPushConstants(0, params, 0, sizeof(params));
    list_->drawInstanced(3, 1, 0, 0);
    list_->barriers(RenderBarrierStage::GRAPHICS_AND_COMPUTE, RenderTextureBarrier{target.get(), RenderTextureLayout::SHADER_READ});
    // The source, descriptor set, pipeline and framebuffer are locals destroyed on return, so the
    // GPU has to be done with them here.
    submitAndWait();
    list_->begin();
    return target;
}

// Only records the layout change, so the texture has to stay alive until the list is submitted.
// Its contents are undefined until a shader writes them.
std::unique_ptr<RenderTexture> ImageShaderTest::storageImage(uint32_t width, uint32_t height, RenderFormat format) {
    auto texture = device_->createTexture(RenderTextureDesc::Texture2D(width, height, 1, format, RenderTextureFlag::UNORDERED_ACCESS));
    list_->barriers(RenderBarrierStage::COMPUTE, RenderTextureBarrier{texture.get(), RenderTextureLayout::GENERAL});
    return texture;
}

// Submits the list, so dispatches recorded earlier have finished before the bytes are mapped. The
// texture is left in the copy-source layout and needs a new barrier before a shader uses it again.
Image ImageShaderTest::read(RenderTexture* texture) {
    const RenderTextureDesc& desc = texture->getDesc();
    const uint32_t n = channels(desc.format);
    const uint32_t texelBytes = n == 0 ? 4 : 4 * n;
    auto readback = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(uint64_t(desc.width) * desc.height * texelBytes));
    list_->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture, RenderTextureLayout::COPY_SOURCE});
    list_->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), desc.format, desc.width, desc.height, 1, desc.width),
                             RenderTextureCopyLocation::Subresource(texture));
    submitAndWait();
    Image out(desc.width, desc.height);
    const auto* bytes = static_cast<const uint8_t*>(readback->map());
    for (size_t i = 0; i < out.texels.size(); i++) {
        const uint8_t* t = bytes + i * texelBytes;
        if (n == 0) {
            uint32_t p;
            std::memcpy(&p, t, 4);
            if (desc.format == RenderFormat::B8G8R8A8_UNORM) p = (p & 0xFF00FF00u) | (p & 0xFFu) << 16 | (p >> 16 & 0xFFu);
            out.texels[i] = imageref::fromRGBA8({p}, 1, 1).texels[0];
            continue;
        }
        // Channels the format lacks stay 0, alpha included: an R32_FLOAT texel of 0.5 reads as
        // (0.5, 0, 0, 0). Integer words are copied as bits, not converted to a float value.
        float v[4] = {0, 0, 0, 0};
        std::memcpy(v, t, 4 * n);
        out.texels[i] = {v[0], v[1], v[2], v[3]};
    }
    readback->unmap();
    list_->begin();
    const std::vector<uint32_t> picture = imageref::toRGBA8(out);
    testkit::writeTestPicture(picture.data(), out.width, out.height);
    return out;
}

// A null pipeline fails the test and returns from this function only; the caller carries on with
// nothing recorded. No barrier follows the dispatch, so a later pass that reads its output has to
// record one.
void ImageShaderTest::dispatch(const Prism::PipelineEntry& entry, RenderDescriptorSet* set, const void* push, uint32_t pushSize,
                               uint32_t groupsX, uint32_t groupsY) {
    ASSERT_NE(entry.pipeline, nullptr);
    list_->setPipeline(entry.pipeline.get());
    list_->setComputePipelineLayout(entry.layout.get());
    if (set) list_->setComputeDescriptorSet(set, 0);
    if (pushSize) list_->setComputePushConstants(0, push, 0, pushSize);
    list_->dispatch(groupsX, groupsY, 1);
}

std::unique_ptr<RenderTexture> ImageShaderTest::drawFullScreen(const Prism::PipelineEntry& entry, RenderDescriptorSet* set,
                                                               const void* push, uint32_t pushSize, uint32_t width, uint32_t height,
                                                               RenderFormat format, const RenderViewport* viewport, RenderColor clear) {
    // ASSERT_NE expands to a plain return, which a function returning a value cannot use.
    EXPECT_NE(entry.pipeline, nullptr);
    auto target = device_->createTexture(RenderTextureDesc::ColorTarget(width, height, format));
    const RenderTexture* colors[] = {target.get()};
    auto framebuffer = device_->createFramebuffer(RenderFramebufferDesc{colors, 1, nullptr, false});
    list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{target.get(), RenderTextureLayout::COLOR_WRITE});
    list_->setFramebuffer(framebuffer.get());
    list_->clearColor(0, clear);
    list_->setViewports(viewport ? *viewport : RenderViewport{0, 0, float(width), float(height), 0, 1});
    // The scissor covers the whole target even when a smaller viewport is given, so texels outside
    // that viewport keep the clear colour.
    list_->setScissors(RenderRect{0, 0, int32_t(width), int32_t(height)});
    list_->setPipeline(entry.pipeline.get());
    list_->setGraphicsPipelineLayout(entry.layout.get());
    if (set) list_->setGraphicsDescriptorSet(set, 0);
    if (pushSize) list_->setGraphicsPushConstants(0, push, 0, pushSize);
    list_->drawInstanced(3, 1, 0, 0);
    // The framebuffer object goes away with this function: finish the draw first.
    submitAndWait();
    list_->begin();
    return target;
}

void ImageShaderTest::savePNG(const std::string& name, const Image& image) {
    const std::vector<uint32_t> texels = imageref::toRGBA8(image);
    testkit::writePicture(name, texels.data(), image.width, image.height);
}

// Counts wrong texels, not wrong channels. A size mismatch returns 1 without comparing any texel,
// so 0 means that the images match.
int compareImages(const Image& got, const Image& expected, float absolute, float relative, const std::string& what) {
    if (got.width != expected.width || got.height != expected.height) {
        ADD_FAILURE() << what << ": size " << got.width << "x" << got.height << ", expected " << expected.width << "x" << expected.height;
        return 1;
    }
    int wrong = 0;
    for (uint32_t y = 0; y < got.height; y++) {
        for (uint32_t x = 0; x < got.width; x++) {
            const imageref::float4 g = got.at(x, y), e = expected.at(x, y);
            const float gv[4] = {g.x, g.y, g.z, g.w}, ev[4] = {e.x, e.y, e.z, e.w};
            for (int c = 0; c < 4; c++) {
                // The equality test lets equal infinities pass, whose difference would be NaN. A
                // NaN on either side counts as wrong. With absolute 0 and relative 1e-5, an
                // expected 1000 allows an error of 0.01, while an expected 0 allows none.
                const bool same = gv[c] == ev[c] || std::fabs(gv[c] - ev[c]) <= absolute + relative * std::fabs(ev[c]);
                if (!same) {
                    if (wrong < 5) {
                        ADD_FAILURE() << what << ": texel (" << x << ", " << y << ") channel " << c << " = " << gv[c] << ", expected " << ev[c];
                    }
                    wrong++;
                    // One bad channel settles the texel, so it is counted and reported once.
                    break;
                }
            }
        }
    }
    return wrong;
}

Image quantised(const Image& image) {
    Image out = imageref::fromRGBA8(imageref::toRGBA8(image), image.width, image.height);
    return out;
}

// A linear congruential generator in wrapping 32-bit arithmetic, so the same seed gives the same
// picture on every platform.
Image pattern(uint32_t width, uint32_t height, uint32_t seed, float scale) {
    Image image(width, height);
    uint32_t s = seed * 2654435761u + 12345u;
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        // Skips the lowest 8 bits, which repeat soonest in such a generator. Each value is a
        // multiple of 1/255 from 0 to 1.
        return float(s >> 8 & 0xFF) / 255.0f;
    };
    // Braces fix the order of the four calls from left to right, which keeps the picture
    // reproducible. Alpha is not scaled: with scale 2, colours reach 2 while alpha stays within 1.
    for (imageref::float4& t : image.texels) t = {next() * scale, next() * scale, next() * scale, next()};
    return image;
}

}  // namespace imagetest
