// The full-screen vertex shader that every graphics entry of the library draws with: one
// triangle covering the target, TEXCOORD0 from (0, 0) at the top-left to (1, 1) at the
// bottom-right, read back through a pixel shader that writes it out.
#include <cmath>
#include "rhi_fixture.h"
#include "shaders/shader_library.h"
#include "standin_PSMain.h"

using namespace rhi;

namespace {

// Width and height differ, so swapped axes would show up. Neighbouring pixels are about 4/255
// apart in u and 5/255 in v, well above the 1/255 tolerance used below.
constexpr uint32_t kScreenWidth = 64, kScreenHeight = 48;

class FullScreenTest : public rhitest::RhiTest {};

TEST_F(FullScreenTest, EveryPixelCentreGetsItsPlaceInTheTarget) {
  // The vertex shader is the library's own, found by name; only the pixel shader belongs to the
  // test.
  const EmbeddedShader* vsBlob = Prism::builtinShaders().find(Prism::fullScreenVertexShaderName);
  ASSERT_NE(vsBlob, nullptr);
  EXPECT_STREQ(vsBlob->entryPoint, "VSMain");
  auto vs = shader(vsBlob->spirv, vsBlob->spirvSize, vsBlob->entryPoint);
  auto ps = shader(shaders::standin_PSMain, shaders::standin_PSMainSize, "PSMain");
  // An empty layout is enough, because no descriptor set or push constant is bound for the draw.
  auto layout = device_->createPipelineLayout(RenderPipelineLayoutDesc{});
  RenderGraphicsPipelineDesc desc;
  desc.pipelineLayout = layout.get();
  desc.vertexShader = vs.get();
  desc.pixelShader = ps.get();
  desc.renderTargetCount = 1;
  desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
  auto pipeline = device_->createGraphicsPipeline(desc);
  ASSERT_NE(pipeline, nullptr);

  auto target = device_->createTexture(RenderTextureDesc::ColorTarget(kScreenWidth, kScreenHeight, RenderFormat::R8G8B8A8_UNORM));
  const RenderTexture* colors[] = {target.get()};
  auto framebuffer = device_->createFramebuffer(RenderFramebufferDesc{colors, 1, nullptr, false});
  // The target must be in the colour-write layout before it is cleared and drawn to.
  list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{target.get(), RenderTextureLayout::COLOR_WRITE});
  list_->setFramebuffer(framebuffer.get());
  // Blue marks a pixel the triangle missed.
  list_->clearColor(0, RenderColor{0, 0, 1, 1});
  list_->setViewports(RenderViewport{0, 0, float(kScreenWidth), float(kScreenHeight), 0, 1});
  list_->setScissors(RenderRect{0, 0, int32_t(kScreenWidth), int32_t(kScreenHeight)});
  list_->setPipeline(pipeline.get());
  list_->setGraphicsPipelineLayout(layout.get());
  // Three vertices and no vertex buffer: the shader has to make the corners from the vertex index
  // alone.
  list_->drawInstanced(3, 1, 0, 0);
  const auto pixels = readTexture(target.get());

  ASSERT_EQ(pixels.size(), size_t(kScreenWidth) * kScreenHeight);
  int wrong = 0;
  for (uint32_t y = 0; y < kScreenHeight; y++) {
    for (uint32_t x = 0; x < kScreenWidth; x++) {
      const uint32_t p = pixels[y * kScreenWidth + x];
      // Red is the lowest byte and green the next one, so u and v come back as 8-bit fractions.
      const float u = float(p & 0xFF) / 255.0f, v = float((p >> 8) & 0xFF) / 255.0f;
      const float expectU = (float(x) + 0.5f) / kScreenWidth, expectV = (float(y) + 0.5f) / kScreenHeight;
      // The upper half must be blue 0 and alpha 255. A pixel left at the clear colour has 0xFFFF
      // there and fails, whatever its u and v are.
      const bool ok = std::fabs(u - expectU) <= 1.0f / 255.0f && std::fabs(v - expectV) <= 1.0f / 255.0f && (p >> 16) == 0xFF00;
      // Every wrong pixel is counted, but only the first five are printed, so a broken shader does
      // not flood the log.
      if (!ok && wrong++ < 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") = " << rhitest::hex(p) << ", expected u " << expectU << " v " << expectV;
    }
  }
  EXPECT_EQ(wrong, 0);
  // The top-left pixel centre is (0.5/64, 0.5/48): 2/255 and 3/255 in the target.
  EXPECT_EQ(pixels[0] & 0xFFFF, 2u | 3u << 8);
}

} // namespace
