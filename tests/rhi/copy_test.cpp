// Buffer <-> texture copies with row pitches wider than the rows (the texture cache's
// staging layout), for 1D and 2D textures, and texture-to-texture region copies.
#include <algorithm>
#include <cstring>
#include "rhi_fixture.h"

using namespace rhi;

namespace rhitest {
namespace {

struct CopyCase {
  const char* name;
  RenderTextureDesc texture;
  uint32_t rowWidth;  // texels per staging row
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class CopyTest : public RhiTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyTest, StagingRowsRoundTripThroughTexture) {
  const CopyCase& c = GetParam();
  const uint32_t texel = RenderFormatSize(c.texture.format);
  const uint32_t w = c.texture.width, h = c.texture.height, pitch = c.rowWidth * texel;
  auto texture = device_->createTexture(c.texture);
  auto staging = device_->createBuffer(RenderBufferDesc::UploadBuffer(uint64_t(pitch) * h));
  auto readback = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(uint64_t(w) * h * texel));
  ASSERT_NE(texture, nullptr);
  auto* bytes = static_cast<uint8_t*>(staging->map());
  std::memset(bytes, 0xEE, size_t(pitch) * h);  // padding must not reach the texture
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w * texel; x++) bytes[y * pitch + x] = uint8_t(x * 7 + y * 13);
  staging->unmap();

  list_->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture.get(), RenderTextureLayout::COPY_DEST});
  list_->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                           RenderTextureCopyLocation::PlacedFootprint(staging.get(), c.texture.format, w, h, 1, c.rowWidth));
  list_->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture.get(), RenderTextureLayout::COPY_SOURCE});
  list_->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), c.texture.format, w, h, 1, w),
                           RenderTextureCopyLocation::Subresource(texture.get()));
  submitAndWait();
  auto* out = static_cast<const uint8_t*>(readback->map());
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w * texel; x++) ASSERT_EQ(out[y * w * texel + x], uint8_t(x * 7 + y * 13)) << "row " << y << " byte " << x;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CopyTest,
    ::testing::Values(CopyCase{"Tmem1D", RenderTextureDesc::Texture1D(4096, 1, RenderFormat::R8_UINT), 4096},
                      CopyCase{"Rgba100x60Pitch512", RenderTextureDesc::Texture2D(100, 60, 1, RenderFormat::R8G8B8A8_UNORM), 128},
                      CopyCase{"Rgba16Pitch256", RenderTextureDesc::Texture2D(64, 16, 1, RenderFormat::R16G16B16A16_UNORM), 64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RhiTest, TextureRegionCopyMovesOnlyTheBox) {
  constexpr uint32_t kSide = 16;
  auto src = device_->createTexture(RenderTextureDesc::ColorTarget(kSide, kSide, RenderFormat::R8G8B8A8_UNORM));
  auto dst = device_->createTexture(RenderTextureDesc::ColorTarget(kSide, kSide, RenderFormat::R8G8B8A8_UNORM));
  const RenderTexture* a[] = {src.get()};
  const RenderTexture* b[] = {dst.get()};
  RenderFramebufferDesc fa{a, 1, nullptr, false}, fb{b, 1, nullptr, false};
  auto srcFb = device_->createFramebuffer(fa);
  auto dstFb = device_->createFramebuffer(fb);
  RenderTextureBarrier write[] = {{src.get(), RenderTextureLayout::COLOR_WRITE}, {dst.get(), RenderTextureLayout::COLOR_WRITE}};
  list_->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, write, 2);
  list_->setFramebuffer(srcFb.get());
  list_->clearColor(0, {1, 1, 0, 1});
  list_->setFramebuffer(dstFb.get());
  list_->clearColor(0, {0, 0, 0, 1});
  RenderTextureBarrier copy[] = {{src.get(), RenderTextureLayout::COPY_SOURCE}, {dst.get(), RenderTextureLayout::COPY_DEST}};
  list_->barriers(RenderBarrierStage::COPY, nullptr, 0, copy, 2);
  RenderBox box{2, 3, 0, 6, 5, 1};  // 4 x 2 texels
  list_->copyTextureRegion(RenderTextureCopyLocation::Subresource(dst.get()), RenderTextureCopyLocation::Subresource(src.get()), 10, 12, 0, &box);
  auto pixels = readTexture(dst.get());
  int yellow = 0;
  for (uint32_t y = 0; y < kSide; y++)
    for (uint32_t x = 0; x < kSide; x++) {
      bool inside = x >= 10 && x < 14 && y >= 12 && y < 14;
      yellow += inside;
      EXPECT_EQ(hex(pixels[y * kSide + x]), hex(inside ? rgba(255, 255, 0) : rgba(0, 0, 0))) << x << "," << y;
    }
  EXPECT_EQ(yellow, 8);
}

} // namespace
} // namespace rhitest

namespace rhitest {
namespace {

TEST_F(RhiTest, BlockCompressedMipChainFromDdsLayoutReadsBackExact) {
  // A 16 x 16 BC1 texture with 5 mips staged as replacement packs lay out DDS files: rows of
  // whole 4 x 4 blocks padded to 256 bytes, each mip at a 512-byte boundary. The 2 x 2 and
  // 1 x 1 mips still take one row of one block.
  constexpr RenderFormat kFormat = RenderFormat::BC1_UNORM;
  constexpr uint32_t kSide = 16, kMips = 5, kBlockBytes = 8, kPitch = 256;
  struct Mip {
    uint32_t side, blocksPerRow, rows;
    uint64_t offset;
  } mips[kMips];
  uint64_t end = 0;
  for (uint32_t i = 0; i < kMips; i++) {
    uint32_t side = kSide >> i, blocks = std::max((side + 3) / 4, 1u);
    mips[i] = {side, blocks, blocks, (end + 511) / 512 * 512};
    end = mips[i].offset + uint64_t(kPitch) * blocks;
  }
  auto texture = device_->createTexture(RenderTextureDesc::Texture2D(kSide, kSide, kMips, kFormat));
  ASSERT_NE(texture, nullptr);
  auto staging = device_->createBuffer(RenderBufferDesc::UploadBuffer(end));
  auto readback = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(end));
  auto* bytes = static_cast<uint8_t*>(staging->map());
  std::memset(bytes, 0, end);
  auto byteAt = [](uint32_t mip, uint32_t row, uint32_t i) { return uint8_t(mip * 61 + row * 17 + i * 5 + 1); };
  for (uint32_t m = 0; m < kMips; m++)
    for (uint32_t row = 0; row < mips[m].rows; row++)
      for (uint32_t i = 0; i < mips[m].blocksPerRow * kBlockBytes; i++) bytes[mips[m].offset + row * kPitch + i] = byteAt(m, row, i);
  staging->unmap();

  const uint32_t rowWidth = kPitch / kBlockBytes * 4;  // texels of the padded row
  list_->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture.get(), RenderTextureLayout::COPY_DEST});
  for (uint32_t m = 0; m < kMips; m++)
    list_->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get(), m),
                             RenderTextureCopyLocation::PlacedFootprint(staging.get(), kFormat, mips[m].side, mips[m].side, 1, rowWidth, mips[m].offset));
  list_->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture.get(), RenderTextureLayout::COPY_SOURCE});
  for (uint32_t m = 0; m < kMips; m++)
    list_->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), kFormat, mips[m].side, mips[m].side, 1, rowWidth, mips[m].offset),
                             RenderTextureCopyLocation::Subresource(texture.get(), m));
  submitAndWait();
  auto* out = static_cast<const uint8_t*>(readback->map());
  for (uint32_t m = 0; m < kMips; m++)
    for (uint32_t row = 0; row < mips[m].rows; row++)
      for (uint32_t i = 0; i < mips[m].blocksPerRow * kBlockBytes; i++)
        ASSERT_EQ(out[mips[m].offset + row * kPitch + i], byteAt(m, row, i)) << "mip " << m << " row " << row << " byte " << i;
  list_->begin();
}

} // namespace
} // namespace rhitest
