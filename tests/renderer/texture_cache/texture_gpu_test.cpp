// Textures on the device (lavapipe, validation on): PNG and DDS files made into textures and
// read back, and the texture decode pass against the CPU decoder for every format.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "dds_file.h"
#include "low_mip_file.h"
#include "renderer/texture_cache/png_file.h"
#include "raster_model.h"
#include "recording_command_list.h"
#include "recording_device.h"
#include "rhi_fixture.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_interfaces.h"
#include "shaders/shader_library.h"
#include "texture_cache/texture.h"
#include "texture_cache/replacement_map.h"
#include "texture_cache/texture_cache.h"

namespace {

using namespace Prism;
using Kind = rhitest::RecordedCommand::Kind;
using rhi::RenderFormat;

using texturetest::makePNG;

class TextureFromImageTest : public rhitest::RhiTest {
protected:
    std::unique_ptr<Texture> load(const std::vector<uint8_t>& file, rhi::RenderDevice* device = nullptr,
                                  rhi::RenderCommandList* list = nullptr) {
        // The loader returns an owning raw pointer, null for a file it cannot use, and it is
        // wrapped at once. The copy it records reads from staging, which is why staging is a
        // member: the buffer has to live until the list has been submitted.
        return std::unique_ptr<Texture>(
            TextureCache::loadTextureFromBytes(device ? device : device_, list ? list : list_, file.data(), file.size(), staging));
    }

    // The bytes of one mip as the device holds them, rows tightly packed.
    // For block formats the footprint is the mip's size in texels, rows of whole blocks.
    std::vector<uint8_t> readMip(rhi::RenderTexture* texture, uint32_t mip, RenderFormat format, uint32_t width, uint32_t height,
                                 uint32_t rowWidth, uint32_t bytes) {
        // Submits everything recorded so far together with the copy, waits, and opens the list
        // again so that calls can follow one another. The list must be open on entry. rowWidth is
        // in texels, also for block formats, and bytes is the size of the whole mip.
        auto readback = device_->createBuffer(rhi::RenderBufferDesc::ReadbackBuffer(bytes));
        list_->barriers(rhi::RenderBarrierStage::COPY, rhi::RenderTextureBarrier{texture, rhi::RenderTextureLayout::COPY_SOURCE});
        list_->copyTextureRegion(rhi::RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, width, height, 1, rowWidth),
                                 rhi::RenderTextureCopyLocation::Subresource(texture, mip));
        // The buffer may be mapped only after the wait, as until then the device has not written
        // to it.
        submitAndWait();
        std::vector<uint8_t> out(bytes);
        std::memcpy(out.data(), readback->map(), bytes);
        readback->unmap();
        list_->begin();
        return out;
    }

    std::unique_ptr<rhi::RenderBuffer> staging;
};

TEST_F(TextureFromImageTest, PngStagingRowsArePaddedTo256Bytes) {
    // At 4 bytes a texel a row of 100 is 400 bytes, padded to 512, which is 128 texels. A row of
    // 64 is exactly 256 and gets no padding. A single texel is padded from 4 bytes to 256, or 64
    // texels.
    const struct {
        uint32_t width, height, stagingBytes, rowWidth;
    } cases[] = {{100, 60, 60 * 512, 128}, {64, 64, 64 * 256, 64}, {1, 3, 3 * 256, 64}};
    for (const auto& c : cases) {
        rhitest::RecordingCommandList recording;
        // The commands go to the recorder and do not run, so this test looks at sizes and layouts
        // and not at pixels.
        auto texture = load(makePNG(c.width, c.height), device_, &recording);
        ASSERT_NE(texture, nullptr) << c.width;
        EXPECT_EQ(texture->format, 20u);
        EXPECT_EQ(texture->width, c.width);
        EXPECT_EQ(texture->height, c.height);
        EXPECT_EQ(texture->mipmaps, 1u);
        // The padding is counted: 60 x 512 = 30720 for the first case, not the 24000 bytes of its
        // pixels.
        EXPECT_EQ(texture->memorySize, c.stagingBytes);
        EXPECT_EQ(staging->getDesc().size, c.stagingBytes);
        EXPECT_EQ(staging->getDesc().heapType, rhi::RenderHeapType::UPLOAD);
        const auto copies = recording.all(Kind::CopyTextureRegion);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0]->copySource.rowWidth, c.rowWidth) << c.width;
        EXPECT_EQ(copies[0]->copySource.width, c.width);
        EXPECT_EQ(copies[0]->copySource.height, c.height);
        // The loader ends with the texture still in the copy layout. Moving it to a layout shaders
        // can read is left to its caller.
        EXPECT_EQ(recording.lastLayout(texture->texture.get()), rhi::RenderTextureLayout::COPY_DEST);
    }
}

TEST_F(TextureFromImageTest, PngReadsBackAsStbDecodesIt) {
    // Width 100 needs padded rows and width 64 does not, so a wrong row pitch shows up in the
    // first and passes in the second.
    for (uint32_t width : {100u, 64u}) {
        std::vector<uint8_t> pixels;
        const auto file = makePNG(width, 60, &pixels);
        auto texture = load(file);
        ASSERT_NE(texture, nullptr);
        submitAndWait();   // the staging copy runs before the readback
        list_->begin();
        int w = 0, h = 0, n = 0;
        // The last argument asks for four channels whatever the file stores, to match the RGBA8
        // texture. The buffer belongs to stb and is given back with stbi_image_free.
        stbi_uc* decoded = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
        ASSERT_NE(decoded, nullptr);
        const auto back = readTexture(texture->texture.get());
        EXPECT_EQ(std::memcmp(back.data(), decoded, back.size() * 4), 0) << width;
        // Ties the decoder to the pixels the file was made from. Without it the comparison above
        // would pass even if both sides had decoded the file wrongly in the same way.
        EXPECT_EQ(std::memcmp(decoded, pixels.data(), pixels.size()), 0);
        stbi_image_free(decoded);
    }
}

TEST_F(TextureFromImageTest, EveryMipOfAnRgba8DdsReadsBack) {
    // 16x8 RGBA8, 5 levels: 16x8, 8x4, 4x2, 2x1, 1x1.
    size_t data = 0;
    // 128 + 32 + 8 + 2 + 1 = 171 texels, 684 bytes. The max with 1 is needed for the last level,
    // where 8 >> 4 would give a height of 0.
    for (uint32_t i = 0; i < 5; i++) data += size_t(std::max(16u >> i, 1u)) * std::max(8u >> i, 1u) * 4;
    // The masks put red in the lowest byte, so the file already has the order of the texture and
    // can be compared byte for byte.
    const auto file = ddstest::makeDDS(16, 8, 5, {ddstest::RGBFlag | ddstest::AlphaPixels, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
                                       nullptr, data);
    auto texture = load(file);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->mipmaps, 5u);
    EXPECT_EQ(texture->format, 20u);
    submitAndWait();
    list_->begin();
    // Pixel data begins after the 4-byte magic and the 124-byte DDS header. The levels follow
    // without gaps, at 128, 640, 768, 800 and 808.
    size_t source = 128;
    for (uint32_t i = 0; i < 5; i++) {
        const uint32_t w = std::max(16u >> i, 1u), h = std::max(8u >> i, 1u);
        const auto back = readMip(texture->texture.get(), i, RenderFormat::R8G8B8A8_UNORM, w, h, w, w * h * 4);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), file.begin() + source)) << "mip " << i;
        source += back.size();
    }
}

TEST_F(TextureFromImageTest, Bc1BlocksComeBackByteExact) {
    // 8x8 BC1 with 4 levels: 2x2 blocks, then one block each for 4x4, 2x2 and 1x1.
    const auto file = ddstest::makeDDS(8, 8, 4, ddstest::withFourCC("DXT1"), nullptr, 32 + 8 + 8 + 8);
    auto texture = load(file);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, uint32_t(RenderFormat::BC1_UNORM));
    submitAndWait();
    list_->begin();
    size_t source = 128;
    for (uint32_t i = 0; i < 4; i++) {
        // The count of blocks along one side, which cannot go below one: the 2x2 and 1x1 levels
        // still store a full 4x4 block of 8 bytes.
        const uint32_t blocks = i == 0 ? 2 : 1;
        const uint32_t side = 8u >> i;
        // The size is given in texels and the row width in whole blocks. Level 2 is 2x2 texels
        // with a row width of 4 and 8 bytes of data.
        const auto back = readMip(texture->texture.get(), i, RenderFormat::BC1_UNORM, side, side, blocks * 4, blocks * blocks * 8);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), file.begin() + source)) << "mip " << i;
        source += back.size();
    }
}

TEST_F(TextureFromImageTest, DxtOfThirtyIsCreatedThirtyTwo) {
    // Blocks are 4 texels wide, so 30 needs 8 of them, and at 16 bytes each the data is 8 x 8 x 16
    // = 1024 bytes. The texture takes the size the blocks cover, 32.
    const auto file = ddstest::makeDDS(30, 30, 1, ddstest::withFourCC("DXT5"), nullptr, 8 * 8 * 16);
    rhitest::RecordingCommandList recording;
    auto texture = load(file, device_, &recording);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 32u);
    EXPECT_EQ(texture->height, 32u);
    EXPECT_EQ(texture->texture->getDesc().width, 32u);
    EXPECT_EQ(recording.all(Kind::Barriers).size(), 1u);
    EXPECT_EQ(recording.all(Kind::CopyTextureRegion).size(), 1u);
}

TEST_F(TextureFromImageTest, UnusableFilesGiveNullAndLeaveStagingAlone) {
    // Wraps the real device but reports the capabilities set here, so the size limit can be tried
    // with small files.
    rhitest::RecordingDevice small(device_);
    rhi::RenderDeviceCapabilities caps = device_->getCapabilities();
    caps.maxTextureSize = 64;
    small.capabilities = caps;
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0};
    // Half of the file keeps the PNG signature, so the loader recognises the format and has to
    // fail later, while decoding.
    auto truncatedPNG = makePNG(16, 16);
    truncatedPNG.resize(truncatedPNG.size() / 2);
    // Each file is meant to fail for one reason. The 128x4 DDS carries its full 32 blocks of 8
    // bytes, so only the limit of 64 can turn it down; the PNG is one texel over that limit; and
    // the cut DDS has 31 of the 32 bytes it needs.
    const struct {
        std::string name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"GIF", {gif, gif + sizeof(gif)}},
        {"JPEG", {jpeg, jpeg + sizeof(jpeg)}},
        {"Empty", {}},
        {"TruncatedPNG", truncatedPNG},
        {"PNGAboveDeviceLimit", makePNG(65, 2)},
        {"DDSAboveDeviceLimit", ddstest::makeDDS(128, 4, 1, ddstest::withFourCC("DXT1"), nullptr, 32 * 8)},
        {"TruncatedDDS", ddstest::makeDDS(8, 8, 1, ddstest::withFourCC("DXT1"), nullptr, 31)},
    };
    for (const auto& c : cases) {
        // A small buffer stands in for one left by an earlier load. The address is compared after
        // the call to prove that the loader gave up before it replaced the buffer.
        staging = device_->createBuffer(rhi::RenderBufferDesc::UploadBuffer(16));
        const rhi::RenderBuffer* before = staging.get();
        rhitest::RecordingCommandList recording;
        EXPECT_EQ(load(c.file, &small, &recording), nullptr) << c.name;
        EXPECT_EQ(staging.get(), before) << c.name;
        EXPECT_TRUE(recording.commands.empty()) << c.name;
    }
    // Within the limit the same device takes it.
    rhitest::RecordingCommandList recording;
    // 64 is the limit itself, so the limit is inclusive, and the failures above are not caused by
    // the wrapped device.
    EXPECT_NE(load(makePNG(64, 2), &small, &recording), nullptr);
}

// Truncated and mutated PNG and DDS files: null or a texture, never a read past the bytes (a
// heap block of exactly the file's size, for the address sanitizer).
TEST_F(TextureFromImageTest, MutatedFilesGiveNullOrATexture) {
    // The data sizes match the mip chains exactly: 32 + 8 + 8 + 8 = 56 for the BC1 file and (16 +
    // 4 + 1) x 4 = 84 for the RGBA one. Any cut therefore takes away bytes that a level needs.
    const std::vector<std::vector<uint8_t>> seeds = {
        makePNG(9, 7), ddstest::makeDDS(8, 8, 4, ddstest::withFourCC("DXT1"), nullptr, 56),
        ddstest::makeDDS(4, 4, 3, {ddstest::RGBFlag, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0}, nullptr, 84)};
    // A fixed seed: std::mt19937 gives the same sequence everywhere, so a failing round can be
    // repeated.
    std::mt19937 random(105);
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> file = seeds[round % seeds.size()];
        for (int k = 1 + int(random() % 4); k > 0; k--) {
            // The first four bytes are left alone. They identify the format, and with them changed
            // most rounds would end at the signature check.
            file[4 + random() % (file.size() - 4)] = uint8_t(random());
        }
        // The new length runs from 4 up to the old size, since the remainder is at most size - 4.
        // The file can shrink or keep its length but not grow.
        file.resize(4 + random() % (file.size() - 3));
        auto exact = std::make_unique<uint8_t[]>(file.size());
        std::memcpy(exact.get(), file.data(), file.size());
        rhitest::RecordingCommandList recording;
        std::unique_ptr<Texture> texture(
            TextureCache::loadTextureFromBytes(device_, &recording, exact.get(), file.size(), staging));
        if (texture) {
            EXPECT_NE(texture->texture, nullptr);
            // The recorded copy reads memorySize bytes of staging, so a smaller buffer would be
            // overrun on the device.
            EXPECT_GE(staging->getDesc().size, texture->memorySize);
        }
    }
}

// ---------------------------------------------------------------- texture decode pass

// A pack's low-mip cache made into textures: what is created and recorded, and the levels as
// the device holds them after the copies have run.
class LowMipCacheTest : public TextureFromImageTest {
protected:
    // Hides the load of the base class. The results go into members that last for the whole test,
    // so a test can fill textures beforehand and see how a file is merged into it.
    bool load(const std::vector<uint8_t>& file, rhi::RenderCommandList& list) {
        return TextureCache::loadLowMipCache(*device_, list, file.data(), file.size(), upload, textures, bytes);
    }

    // Source of the recorded copies, so it must stay alive until the list has run.
    std::unique_ptr<rhi::RenderBuffer> upload;
    std::unordered_map<std::string, LowMipTexture> textures;
    uint64_t bytes = 0;
};

TEST_F(LowMipCacheTest, EveryLevelReadsBackAsTheFileHoldsIt) {
    // RGBA8 8x2 with 4 levels (8x2, 4x1, 2x1, 1x1), and BC1 16x8 stored with 48-byte block
    // rows (6 blocks where 4 are used) so the copies must honour the stored pitch.
    lowmiptest::Record bc1{"pad\\ded.dds", 16, 8, 71, {{48 + 32, 48, 7}}};
    // The RGBA record fills its levels from start value 3, and the BC1 record from 7. The BC1
    // level is 80 bytes: a full row of 48 and then just the 32 bytes in use of the last row.
    const auto file = lowmiptest::makeFile({lowmiptest::rgba8("a.png", 8, 2, 4, 3), bc1});
    ASSERT_TRUE(load(file, *list_));
    submitAndWait();
    list_->begin();
    ASSERT_EQ(textures.size(), 2u);
    // The record is named with a backslash and is found under a forward slash, so keys are
    // normalised while loading.
    ASSERT_TRUE(textures.count("pad/ded.dds"));
    // The four RGBA levels are 92 bytes and the BC1 level counts with its stored 80, row padding
    // included, not with the 64 bytes of its blocks.
    EXPECT_EQ(bytes, 64u + 16 + 8 + 4 + 80);

    const Texture& a = *textures.at("a.png").texture;
    EXPECT_EQ(a.mipmaps, 4u);
    EXPECT_EQ(a.memorySize, 92u);
    EXPECT_EQ(a.format, uint32_t(RenderFormat::R8G8B8A8_UNORM));
    const uint32_t sizes[][2] = {{8, 2}, {4, 1}, {2, 1}, {1, 1}};
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t w = sizes[i][0], h = sizes[i][1];
        const auto back = readMip(a.texture.get(), i, RenderFormat::R8G8B8A8_UNORM, w, h, w, w * h * 4);
        for (uint32_t b = 0; b < back.size(); b++) {
            // Level i starts at 3 + 40 * i, so level 1 begins with 43. A level copied from the
            // offset of another one fails on its first byte.
            ASSERT_EQ(back[b], uint8_t(3 + 40 * i + b)) << "level " << i << " byte " << b;
        }
    }
    const Texture& d = *textures.at("pad/ded.dds").texture;
    EXPECT_EQ(d.format, uint32_t(RenderFormat::BC1_UNORM));
    // Read back without padding: 4 blocks of 8 bytes make 32 a row, and there are 2 block rows.
    const auto blocks = readMip(d.texture.get(), 0, RenderFormat::BC1_UNORM, 16, 8, 16, 4 * 2 * 8);
    for (uint32_t row = 0; row < 2; row++) {
        for (uint32_t b = 0; b < 32; b++) {
            // The second row has to begin with 7 + 48 = 55. A copy that ignored the stored pitch
            // would bring 7 + 32 = 39 instead.
            ASSERT_EQ(blocks[row * 32 + b], uint8_t(7 + row * 48 + b)) << "block row " << row << " byte " << b;
        }
    }
}

TEST_F(LowMipCacheTest, HeldPathsAreSkippedAndTheLaterRecordOfAPathWins) {
    // "held" comes from a later pack, already read; "twice" is in this file two times.
    textures["held"].texture = std::make_unique<Texture>();
    // Kept as a raw pointer to prove afterwards that the entry still owns the same object. The
    // flag set next would be lost as well if the entry were written again.
    Texture* held = textures["held"].texture.get();
    textures["held"].transitioned = true;
    // The last argument of each "twice" record is its start value, 10 and 20, which lets the
    // copies below be traced to the second of them.
    const auto file = lowmiptest::makeFile({lowmiptest::rgba8("twice", 4, 4, 1, 10), lowmiptest::rgba8("held", 8, 8, 2),
                                            lowmiptest::rgba8("twice", 2, 2, 2, 20), lowmiptest::rgba8("other", 1, 1, 1)});
    rhitest::RecordingCommandList recording;
    ASSERT_TRUE(load(file, recording));
    EXPECT_EQ(textures.at("held").texture.get(), held);
    EXPECT_TRUE(textures.at("held").transitioned);
    ASSERT_EQ(textures.size(), 3u);
    const Texture& twice = *textures.at("twice").texture;
    EXPECT_EQ(twice.width, 2u);
    EXPECT_EQ(twice.mipmaps, 2u);
    // Entries made by this load start out as not transitioned; the flag set on "held" does not
    // spread to them.
    EXPECT_FALSE(textures.at("twice").transitioned);
    // The second "twice" has 16 + 4 bytes and "other" has 4, together 24. The 64 bytes of the
    // first "twice" and the levels of "held" are left out.
    EXPECT_EQ(bytes, 16u + 4 + 4);   // only the textures that stayed

    // One barrier call for both textures, then one copy per level, in record order, each
    // from the file offset of its level.
    ASSERT_EQ(recording.all(Kind::Barriers).size(), 1u);
    // The barrier has to come before the copies, as the textures must be in the copy layout when
    // these write to them.
    EXPECT_EQ(recording.commands[0].kind, Kind::Barriers);
    // Two textures, not three or four: neither the replaced first "twice" nor the skipped "held"
    // is part of the call.
    EXPECT_EQ(recording.commands[0].textures.size(), 2u);
    const auto copies = recording.all(Kind::CopyTextureRegion);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0]->copyDestination.texture, twice.texture.get());
    EXPECT_EQ(copies[1]->copyDestination.subresourceIndex, 1u);
    // The first level of the winning record begins with its start value 20, and the next one with
    // 20 + 40 = 60.
    EXPECT_EQ(file[copies[0]->copySource.offset], 20);
    EXPECT_EQ(file[copies[1]->copySource.offset], 60);
    EXPECT_EQ(copies[2]->copyDestination.texture, textures.at("other").texture->texture.get());
    EXPECT_EQ(copies[0]->copySource.buffer, upload.get());
    // The whole file is put into the upload buffer unchanged, so an offset in the buffer is also
    // an offset in the file. The two checks on file[...] above depend on this.
    EXPECT_EQ(upload->getDesc().size, file.size());
}

TEST_F(LowMipCacheTest, ABadFileOrOneWithNothingUsableCreatesNothing) {
    // The bad record comes second on purpose. The good one before it must not be left in the map
    // or in the byte count when the file as a whole is refused.
    auto bad = lowmiptest::rgba8("b", 2, 2, 1);
    bad.version = 9;
    lowmiptest::Record noLevels{"z", 4, 4, 28, {}};
    lowmiptest::Record unsupported{"u", 2, 2, 29, {{16, 8}}};
    const std::vector<uint8_t> files[] = {lowmiptest::makeFile({lowmiptest::rgba8("a", 4, 4, 2), bad}),
                                          lowmiptest::makeFile({noLevels, unsupported}), {}};
    // Only the record with the wrong version makes the load fail. A record without levels or with
    // a format that is not supported is skipped, and an empty file counts as a success with no
    // result.
    const bool results[] = {false, true, true};
    for (size_t f = 0; f < 3; f++) {
        rhitest::RecordingCommandList recording;
        EXPECT_EQ(load(files[f], recording), results[f]) << f;
        EXPECT_TRUE(textures.empty()) << f;
        EXPECT_EQ(bytes, 0u) << f;
        EXPECT_TRUE(recording.commands.empty()) << f;
        // The buffer is not created until there is something to copy.
        EXPECT_EQ(upload, nullptr) << f;
    }
}

// Puts 4096 random bytes into a texture and runs the decode pass on them. The same bytes stay in
// tmem, where the CPU decoder can read them to work out the expected texels.
class TextureDecodeTest : public rhitest::RhiTest {
protected:
    void SetUp() override {
        RhiTest::SetUp();
        // The base class may have found no device. What follows needs one, so the setup stops
        // here.
        if (device_ == nullptr) return;
        library = std::make_unique<ShaderLibrary>(false, false);
        library->createFixedPipelines(interface_, device_);
        ASSERT_NE(library->textureDecode.pipeline, nullptr);
        // The fixed seed keeps the bytes, and with them any failure, the same from run to run.
        std::mt19937 random(8104);
        for (uint8_t& b : tmem) b = uint8_t(random());
        upload = device_->createBuffer(rhi::RenderBufferDesc::UploadBuffer(4096));
        std::memcpy(upload->map(), tmem.data(), 4096);
        upload->unmap();
        // One unsigned 8-bit texel for each byte of texture memory, so the shader can address it
        // by byte offset.
        tmemTexture = device_->createTexture(rhi::RenderTextureDesc::Texture1D(4096, 1, RenderFormat::R8_UINT));
        // These commands are only recorded here. They run with the first submit inside decode(),
        // so upload must stay alive until then, and what it holds at that moment is what gets
        // copied.
        list_->barriers(rhi::RenderBarrierStage::COPY, rhi::RenderTextureBarrier{tmemTexture.get(), rhi::RenderTextureLayout::COPY_DEST});
        list_->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(tmemTexture.get()),
                                 rhi::RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8_UINT, 4096, 1, 1, 4096));
        list_->barriers(rhi::RenderBarrierStage::COMPUTE,
                        rhi::RenderTextureBarrier{tmemTexture.get(), rhi::RenderTextureLayout::SHADER_READ});
    }

    // Decodes into a W x H image first filled with `sentinel` and returns its four floats a texel.
    std::vector<float> decode(const interop::TextureDecodeCB& constants, uint32_t width, uint32_t height, float sentinel) {
        // Four channels of four bytes each, 16 bytes a texel.
        const uint64_t bytes = uint64_t(width) * height * 16;
        auto fill = device_->createBuffer(rhi::RenderBufferDesc::UploadBuffer(bytes));
        // Filling the image first makes texels the shader leaves alone recognisable; a new image
        // would hold undefined values there.
        std::vector<float> initial(size_t(width) * height * 4, sentinel);
        std::memcpy(fill->map(), initial.data(), bytes);
        fill->unmap();
        auto image = device_->createTexture(rhi::RenderTextureDesc::Texture2D(width, height, 1, RenderFormat::R32G32B32A32_FLOAT,
                                                                               rhi::RenderTextureFlag::UNORDERED_ACCESS));
        list_->barriers(rhi::RenderBarrierStage::COPY, rhi::RenderTextureBarrier{image.get(), rhi::RenderTextureLayout::COPY_DEST});
        list_->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(image.get()),
                                 rhi::RenderTextureCopyLocation::PlacedFootprint(fill.get(), RenderFormat::R32G32B32A32_FLOAT, width,
                                                                                 height, 1, width));
        list_->barriers(rhi::RenderBarrierStage::COMPUTE, rhi::RenderTextureBarrier{image.get(), rhi::RenderTextureLayout::GENERAL});
        // The decode pass is bound through the box filter's set: gInput takes texture memory and
        // gOutput the image. The set is a local, so it has to outlast the submit below.
        BoxFilterDescriptorSet set(device_);
        set.descriptorSet->setTexture(set.gInput, tmemTexture.get(), rhi::RenderTextureLayout::SHADER_READ);
        set.descriptorSet->setTexture(set.gOutput, image.get(), rhi::RenderTextureLayout::GENERAL);
        list_->setPipeline(library->textureDecode.pipeline.get());
        list_->setComputePipelineLayout(library->textureDecode.layout.get());
        list_->setComputeDescriptorSet(set.descriptorSet.get(), 0);
        list_->setComputePushConstants(0, &constants);
        // Rounded up to groups of 8x8: 16x8 gives 2 x 1 groups, and 8x2 still gets one. A group
        // can therefore cover texels beyond the resolution in the constants, and the shader has to
        // skip those itself.
        list_->dispatch((width + 7) / 8, (height + 7) / 8, 1);
        auto readback = device_->createBuffer(rhi::RenderBufferDesc::ReadbackBuffer(bytes));
        list_->barriers(rhi::RenderBarrierStage::COPY, rhi::RenderTextureBarrier{image.get(), rhi::RenderTextureLayout::COPY_SOURCE});
        list_->copyTextureRegion(rhi::RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R32G32B32A32_FLOAT, width,
                                                                                 height, 1, width),
                                 rhi::RenderTextureCopyLocation::Subresource(image.get()));
        // Waiting here also protects the locals: fill, image, set and readback are used by the
        // list and are destroyed when the function returns.
        submitAndWait();
        list_->begin();
        std::vector<float> out(size_t(width) * height * 4);
        std::memcpy(out.data(), readback->map(), bytes);
        readback->unmap();
        return out;
    }

    std::unique_ptr<ShaderLibrary> library;
    std::array<uint8_t, 4096> tmem{};
    std::unique_ptr<rhi::RenderBuffer> upload;
    std::unique_ptr<rhi::RenderTexture> tmemTexture;
};

TEST_F(TextureDecodeTest, EveryFormatSizeAndPaletteMatchesTheCpuDecoder) {
    // The resolution of 13x6 is smaller than the image and no multiple of 8, so there are texels
    // inside the dispatched groups that must keep their old value.
    constexpr uint32_t W = 16, H = 8, ResX = 13, ResY = 6;
    // 0.25 x 255 = 63.75 is not a whole number, so no 8-bit channel decodes to this value. It is
    // also exact in binary, which allows the comparison with ASSERT_EQ.
    constexpr float Sentinel = 0.25f;
    // All four tlut modes are combined with 4 sizes and 6 formats, 96 decodes in all, including
    // pairs without a meaning of their own. For these too the shader has to agree with the CPU
    // model.
    for (uint32_t tlut : {0u, 0x8000u, 0xC000u, 0x4000u}) {
        for (uint32_t siz = 0; siz < 4; siz++) {
            for (uint32_t fmt = 0; fmt < 6; fmt++) {
                // Address 1984: tiles confined to the lower half wrap past 2047 from row 1 on.
                interop::TextureDecodeCB constants{};
                constants.Resolution = {ResX, ResY};
                constants.fmt = fmt;
                constants.siz = siz;
                constants.address = 1984;
                constants.stride = 64;
                constants.tlut = tlut;
                constants.palette = 5;
                const auto out = decode(constants, W, H, Sentinel);
                const std::string what = "fmt " + std::to_string(fmt) + " siz " + std::to_string(siz) + " tlut " + std::to_string(tlut);
                for (uint32_t y = 0; y < H; y++) {
                    for (uint32_t x = 0; x < W; x++) {
                        const float* texel = &out[(size_t(y) * W + x) * 4];
                        if (x >= ResX || y >= ResY) {
                            for (int k = 0; k < 4; k++) ASSERT_EQ(texel[k], Sentinel) << what << " outside at " << x << "," << y;
                            continue;
                        }
                        const auto expected = rastermodel::decodeTMEMTexel(tmem.data(), fmt, siz, 1984, 64, tlut, 5, x, y);
                        for (int k = 0; k < 4; k++) {
                            // One step of an 8-bit channel is about 0.0039, so the tolerance takes
                            // up float rounding but not a value that is off by one.
                            ASSERT_NEAR(texel[k], float(expected[k]) / 255.0f, 1e-6f) << what << " at " << x << "," << y << " channel " << k;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(TextureDecodeTest, HandCheckedTexels) {
    // Plant bytes, then decode single texels whose values follow from the layout alone.
    tmem[0] = 0xA5;                                              // I4 even column: 0xA, odd: 0x5
    tmem[64 + 4] = 0x12; tmem[64 + 5] = 0x34;                    // odd row: bytes 0-1 come from 4-5
    // Four different values, two in each half of texture memory, so that a channel read from the
    // wrong half or the wrong byte can be told apart.
    tmem[32] = 0x81; tmem[33] = 0x82; tmem[2048 + 32] = 0x83; tmem[2048 + 33] = 0x84;
    // Nothing has been submitted since SetUp, so the copy recorded there will also read these new
    // bytes. The second copy states the dependence openly and keeps the test right if something
    // submits earlier.
    std::memcpy(upload->map(), tmem.data(), 4096);
    upload->unmap();
    list_->barriers(rhi::RenderBarrierStage::COPY, rhi::RenderTextureBarrier{tmemTexture.get(), rhi::RenderTextureLayout::COPY_DEST});
    list_->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(tmemTexture.get()),
                             rhi::RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8_UINT, 4096, 1, 1, 4096));
    list_->barriers(rhi::RenderBarrierStage::COMPUTE, rhi::RenderTextureBarrier{tmemTexture.get(), rhi::RenderTextureLayout::SHADER_READ});

    // Decodes an 8x2 image, just enough for one even and one odd row. tlut and palette stay 0 from
    // the braces, and the resolution covers the whole image, so the fill value does not show.
    auto run = [&](uint32_t fmt, uint32_t siz, uint32_t address, uint32_t stride) {
        interop::TextureDecodeCB c{};
        c.Resolution = {8, 2};
        c.fmt = fmt;
        c.siz = siz;
        c.address = address;
        c.stride = stride;
        return decode(c, 8, 2, 0.0f);
    };
    // Picks channel k of a texel; the 8 is the width used by run().
    auto at = [](const std::vector<float>& image, uint32_t x, uint32_t y, int k) { return image[(size_t(y) * 8 + x) * 4 + k]; };

    const auto i4 = run(4, 0, 0, 64);
    // A 4-bit value is widened by repeating it: 0xA becomes 0xAA. Alpha takes the intensity as
    // well, which the next line checks on the odd column.
    EXPECT_FLOAT_EQ(at(i4, 0, 0, 0), float(0xAA) / 255.0f);
    EXPECT_FLOAT_EQ(at(i4, 1, 0, 3), float(0x55) / 255.0f);

    const auto ia16 = run(3, 2, 0, 64);   // row 1, texel 0: bytes 68, 69
    // The first byte of the pair is the intensity and the second the alpha.
    EXPECT_FLOAT_EQ(at(ia16, 0, 1, 0), float(0x12) / 255.0f);
    EXPECT_FLOAT_EQ(at(ia16, 0, 1, 3), float(0x34) / 255.0f);

    // 32-bit RGBA at 2016, stride 64: row 1 starts at 2080, past 2047, so it wraps to 32 in the
    // lower half. Row 1 is odd: texel 2 (row bytes 4-5) reads its red and green from 32-33 and
    // its blue and alpha from the same offsets of the upper half.
    const auto rgba32 = run(0, 3, 2016, 64);
    EXPECT_FLOAT_EQ(at(rgba32, 2, 1, 0), float(0x81) / 255.0f);
    EXPECT_FLOAT_EQ(at(rgba32, 2, 1, 1), float(0x82) / 255.0f);
    EXPECT_FLOAT_EQ(at(rgba32, 2, 1, 2), float(0x83) / 255.0f);
    EXPECT_FLOAT_EQ(at(rgba32, 2, 1, 3), float(0x84) / 255.0f);

    // Format 1 with 16-bit texels. Only the fixed channels are checked by hand here, red and blue
    // at 0 and alpha at 1; green is left to the comparison with the CPU decoder, which runs over
    // format 1 too.
    const auto yuv = run(1, 2, 0, 64);
    for (uint32_t x = 0; x < 8; x++) {
        EXPECT_EQ(at(yuv, x, 0, 0), 0.0f);
        EXPECT_EQ(at(yuv, x, 0, 2), 0.0f);
        EXPECT_EQ(at(yuv, x, 1, 3), 1.0f);
    }
}

}  // namespace
