// Every colour format the renderer draws into or reads back, drawn and copied out: the bytes
// must be those of the format itself. A format mapped to a neighbour of the same size (its
// sRGB twin, swapped channels, another number type) draws without complaint but lands other
// values.
#include <cstring>
#include <ostream>
#include "flat_PSMain.h"
#include "flat_VSMain.h"
#include "flat_PSUint.h"
#include "rhi_fixture.h"

using namespace rhi;

namespace rhitest {
namespace {

struct FormatCase {
  const char* name;
  RenderFormat format;
  bool integer;                     // drawn by the integer pixel shader, from the second colour's bits
  std::vector<uint64_t> channels;   // the texel as stored, channel by channel
  uint32_t channelBytes;
  uint32_t tolerance;               // in units of the last place, for normalised channels
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// 0.2, 0.4, 0.6, 1.0 are exact in 8 and 16 bits (51, 102, 153, 255 and 13107, 26214, 39321,
// 65535); stored as sRGB they would be about 124, 170, 203, 255.
constexpr float kClearColor[4] = {0.2f, 0.4f, 0.6f, 1.0f};

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class FormatTest : public RhiTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, DrawnValueReadsBackAsTheFormatStoresIt) {
  const FormatCase& c = GetParam();
  constexpr uint32_t kSide = 8;
  const uint32_t texel = RenderFormatSize(c.format);
  ASSERT_EQ(texel, c.channels.size() * c.channelBytes);

  auto target = device_->createTexture(RenderTextureDesc::ColorTarget(kSide, kSide, c.format));
  ASSERT_NE(target, nullptr);
  const RenderTexture* colors[] = {target.get()};
  RenderFramebufferDesc fbDesc;
  fbDesc.colorAttachments = colors;
  fbDesc.colorAttachmentsCount = 1;
  auto framebuffer = device_->createFramebuffer(fbDesc);
  auto layout = flatLayout(device_);
  auto vs = shader(shaders::flat_VSMain, shaders::flat_VSMainSize, "VSMain");
  auto ps = c.integer ? shader(shaders::flat_PSUint, shaders::flat_PSUintSize, "PSUint")
                      : shader(shaders::flat_PSMain, shaders::flat_PSMainSize, "PSMain");
  RenderGraphicsPipelineDesc desc = flatPipeline(layout.get(), vs.get(), ps.get());
  desc.renderTargetFormat[0] = c.format;
  auto pipeline = device_->createGraphicsPipeline(desc);
  ASSERT_NE(pipeline, nullptr);

  FlatParams params{};
  std::memcpy(params.color, kClearColor, sizeof(kClearColor));
  for (size_t i = 0; i < c.channels.size() && c.integer; i++) {
    const uint32_t bits = uint32_t(c.channels[i]);
    std::memcpy(&params.second[i], &bits, 4);
  }
  list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{target.get(), RenderTextureLayout::COLOR_WRITE});
  list_->setFramebuffer(framebuffer.get());
  list_->setViewports(RenderViewport{0, 0, float(kSide), float(kSide), 0, 1});
  list_->setScissors(RenderRect{0, 0, int32_t(kSide), int32_t(kSide)});
  list_->setPipeline(pipeline.get());
  list_->setGraphicsPipelineLayout(layout.get());
  list_->setGraphicsPushConstants(0, &params);
  list_->drawInstanced(3, 1, 0, 0);

  auto readback = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(uint64_t(kSide) * kSide * texel));
  list_->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{target.get(), RenderTextureLayout::COPY_SOURCE});
  list_->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), c.format, kSide, kSide, 1, kSide),
                           RenderTextureCopyLocation::Subresource(target.get()));
  submitAndWait();
  const auto* bytes = static_cast<const uint8_t*>(readback->map());
  for (uint32_t t = 0; t < kSide * kSide; t++)
    for (size_t ch = 0; ch < c.channels.size(); ch++) {
      uint64_t value = 0;
      std::memcpy(&value, bytes + t * texel + ch * c.channelBytes, c.channelBytes);
      const uint64_t want = c.channels[ch];
      const uint64_t diff = value > want ? value - want : want - value;
      ASSERT_LE(diff, c.tolerance) << "texel " << t << " channel " << ch << ": 0x" << std::hex << value
                                   << ", expected 0x" << want;
    }
  readback->unmap();
}

INSTANTIATE_TEST_SUITE_P(
    RendererFormats, FormatTest,
    ::testing::Values(
        FormatCase{"R8G8B8A8_UNORM", RenderFormat::R8G8B8A8_UNORM, false, {51, 102, 153, 255}, 1, 1},
        FormatCase{"B8G8R8A8_UNORM", RenderFormat::B8G8R8A8_UNORM, false, {153, 102, 51, 255}, 1, 1},
        FormatCase{"R16G16B16A16_UNORM", RenderFormat::R16G16B16A16_UNORM, false, {13107, 26214, 39321, 65535}, 2, 1},
        FormatCase{"R32_FLOAT", RenderFormat::R32_FLOAT, false, {floatBits(0.2f)}, 4, 0},
        FormatCase{"R8_UINT", RenderFormat::R8_UINT, true, {0xA5}, 1, 0},
        FormatCase{"R16_UINT", RenderFormat::R16_UINT, true, {0xBEEF}, 2, 0},
        FormatCase{"R32_UINT", RenderFormat::R32_UINT, true, {0xDEADBEEF}, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rhitest
