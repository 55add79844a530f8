// The device's own handles and render passes, for libraries that record Vulkan commands
// themselves: the handles resolve entry points, and a native render pass begun on an rhi
// framebuffer draws between the list's own drawing before and after it (checked per pixel
// against a model of the clears, validation layers on).

#include "rhi_fixture.h"
#include "vk/vk_internal.h"

namespace {

using namespace rhi;
using rhitest::RhiTest;

// Side of the square target in pixels. The largest rectangle edge used below is 30, so no clear
// reaches outside the render area.
constexpr uint32_t kNativeSize = 32;

// A rectangle of one packed RGBA8 colour, used both to record a clear and to predict its pixels.
// The x1 and y1 edges are excluded: {4, 4, 20, 20} covers 4 to 19 on both axes, 16 pixels each
// way.
struct ClearRect {
  int32_t x0, y0, x1, y1;
  uint32_t color;
  // The casts keep the comparisons signed; mixing uint32_t with int32_t would turn a negative edge
  // into a huge unsigned one.
  bool contains(uint32_t x, uint32_t y) const { return int32_t(x) >= x0 && int32_t(x) < x1 && int32_t(y) >= y0 && int32_t(y) < y1; }
};

class NativeTest : public RhiTest {};

TEST_F(NativeTest, HandlesResolveEntryPoints) {
  const RenderNativeHandles native = device_->getNativeHandles();
  ASSERT_NE(native.instance, nullptr);
  ASSERT_NE(native.physicalDevice, nullptr);
  ASSERT_NE(native.device, nullptr);
  ASSERT_NE(native.getInstanceProcAddr, nullptr);
  // The handles come as untyped pointers, so they are cast back to the Vulkan types before use.
  auto getProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(native.getInstanceProcAddr);
  EXPECT_NE(getProc(static_cast<VkInstance>(native.instance), "vkCmdBeginRenderPass"), nullptr);
  // A name Vulkan doesn't define has to come back null, which tells a real lookup from one that
  // hands out a pointer for any string.
  EXPECT_EQ(getProc(static_cast<VkInstance>(native.instance), "vkNoSuchFunction"), nullptr);
}

TEST_F(NativeTest, ANativeRenderPassDrawsBetweenTheListsOwnDrawing) {
  const RenderNativeHandles native = device_->getNativeHandles();
  auto getProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(native.getInstanceProcAddr);
  // A function looked up through the instance dispatches on the command buffer it is given, so it
  // can record into the one the list hands out.
  auto clearAttachments =
      reinterpret_cast<PFN_vkCmdClearAttachments>(getProc(static_cast<VkInstance>(native.instance), "vkCmdClearAttachments"));
  ASSERT_NE(clearAttachments, nullptr);

  auto target = device_->createTexture(RenderTextureDesc::ColorTarget(kNativeSize, kNativeSize, RenderFormat::R8G8B8A8_UNORM));
  const RenderTexture* colors[] = {target.get()};
  RenderFramebufferDesc fb;
  fb.colorAttachments = colors;
  fb.colorAttachmentsCount = 1;
  auto framebuffer = device_->createFramebuffer(fb);
  auto pass = device_->createNativeRenderPass(RenderFormat::R8G8B8A8_UNORM);
  ASSERT_NE(pass, nullptr);
  ASSERT_NE(pass->handle(), nullptr);

  const uint32_t red = rhitest::rgba(255, 0, 0), green = rhitest::rgba(0, 255, 0), blue = rhitest::rgba(0, 0, 255);
  // The two green areas are disjoint. The blue one overlaps only the first, in pixels 12 to 19 on
  // both axes, so pixel (15, 15) goes red, green, blue and shows the order of all three steps.
  const ClearRect natives[] = {{4, 4, 20, 20, green}, {24, 2, 30, 6, green}};  // two passes, one framebuffer
  const ClearRect after = {12, 12, 28, 28, blue};                              // the list's own, after

  list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{target.get(), RenderTextureLayout::COLOR_WRITE});
  list_->setFramebuffer(framebuffer.get());
  // Red fills the whole target first. Pixels outside the later rectangles must still be red at the
  // end, so a native pass that cleared or discarded the old contents would fail the comparison.
  list_->clearColor(0, RenderColor{1.0f, 0.0f, 0.0f, 1.0f});
  for (const ClearRect& r : natives) {
    // vkCmdClearAttachments is valid only inside a render pass, so each clear sits between this
    // begin and its matching end.
    void* commandBuffer = list_->beginNativeRenderPass(pass.get(), framebuffer.get());
    ASSERT_NE(commandBuffer, nullptr);
    VkClearAttachment attachment{VK_IMAGE_ASPECT_COLOR_BIT, 0, {}};
    attachment.clearValue.color = {{0.0f, 1.0f, 0.0f, 1.0f}};
    // Vulkan wants an offset and an extent rather than two corners: {24, 2, 30, 6} becomes offset
    // (24, 2) and extent 6 by 4. The last two values select layer 0 and a count of one.
    VkClearRect rect{{{r.x0, r.y0}, {uint32_t(r.x1 - r.x0), uint32_t(r.y1 - r.y0)}}, 0, 1};
    clearAttachments(static_cast<VkCommandBuffer>(commandBuffer), 1, &attachment, 1, &rect);
    list_->endNativeRenderPass();
  }
  const RenderRect ownRect{after.x0, after.y0, after.x1, after.y1};
  // The framebuffer isn't set again here: the list has to carry on with its own after the native
  // passes have ended.
  list_->clearColor(0, RenderColor{0.0f, 0.0f, 1.0f, 1.0f}, &ownRect, 1);
  const std::vector<uint32_t> pixels = readTexture(target.get());
  ASSERT_EQ(pixels.size(), size_t(kNativeSize) * kNativeSize);

  int wrong = 0;
  for (uint32_t y = 0; y < kNativeSize; y++) {
    for (uint32_t x = 0; x < kNativeSize; x++) {
      // The model repeats the recording order, each later match overwriting the earlier one, so
      // the blue test must come last.
      uint32_t expected = red;
      for (const ClearRect& r : natives) {
        if (r.contains(x, y)) expected = r.color;
      }
      if (after.contains(x, y)) expected = after.color;
      // The increment runs only for a mismatch, so every wrong pixel is counted while just the
      // first five are printed.
      if (pixels[y * kNativeSize + x] != expected && wrong++ < 5) {
        ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << pixels[y * kNativeSize + x] << " not " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // Both passes used the one framebuffer object made for that render pass.
  EXPECT_EQ(static_cast<const vk::VulkanFramebuffer*>(framebuffer.get())->natives.size(), 1u);
}

// Each refused begin returns null and gets no matching end. The list must still be empty
// afterwards, so a refusal may not leave half a pass recorded.
TEST_F(NativeTest, NothingBeginsWithoutAPassOrAFramebuffer) {
  auto pass = device_->createNativeRenderPass(RenderFormat::R8G8B8A8_UNORM);
  auto target = device_->createTexture(RenderTextureDesc::ColorTarget(4, 4, RenderFormat::R8G8B8A8_UNORM));
  const RenderTexture* colors[] = {target.get()};
  RenderFramebufferDesc fb;
  fb.colorAttachments = colors;
  fb.colorAttachmentsCount = 1;
  auto framebuffer = device_->createFramebuffer(fb);
  EXPECT_EQ(list_->beginNativeRenderPass(nullptr, framebuffer.get()), nullptr);
  EXPECT_EQ(list_->beginNativeRenderPass(pass.get(), nullptr), nullptr);
  EXPECT_TRUE(list_->isEmpty());
}

}  // namespace
