// A swap chain on an SDL window (X11; under Xvfb in the test run): frames are presented, and
// the swap chain follows the window to a new size.
#include <cstdlib>
#include <memory>
#include "rhi_fixture.h"
#include "test_window.h"

using namespace rhi;

namespace rhitest {
namespace {

class SwapChainTest : public RhiTest {
protected:
  void SetUp() override {
    if (!testdisplay::named()) GTEST_SKIP() << testdisplay::kNoDisplay;
    RhiTest::SetUp();
    window_ = std::make_unique<TestWindow>("rhi swap chain", 320, 240);
    if (!window_->window()) GTEST_FAIL() << window_->error;
  }

  void TearDown() override {
    if (!window_) return;
    RhiTest::TearDown();
    window_.reset();
  }

  // Acquires, clears to a colour and presents one frame; false when any step fails.
  bool presentFrame(float shade) {
    return window_->presentFrame(list_, fence_, [&](RenderCommandList* list, const RenderFramebuffer*) {
      list->clearColor(0, {shade, 0.5f, 1.0f - shade, 1.0f});
    });
  }

  std::unique_ptr<TestWindow> window_;
};

TEST_F(SwapChainTest, PresentsFramesAndSurvivesResize) {
  RenderSwapChain* swapChain = window_->createSwapChain(device_, queue_, RenderFormat::B8G8R8A8_UNORM, 2);
  ASSERT_NE(swapChain, nullptr);
  EXPECT_EQ(swapChain->getWidth(), 320u);
  EXPECT_EQ(swapChain->getHeight(), 240u);
  EXPECT_GE(swapChain->getTextureCount(), 2u);
  EXPECT_FALSE(swapChain->isEmpty());
  for (int frame = 0; frame < 5; frame++) ASSERT_TRUE(presentFrame(frame / 5.0f)) << "frame " << frame;

  ASSERT_TRUE(window_->resizeWindow(480, 360)) << window_->error;
  ASSERT_TRUE(swapChain->resize());
  EXPECT_EQ(swapChain->getWidth(), 480u);
  EXPECT_EQ(swapChain->getHeight(), 360u);
  EXPECT_FALSE(swapChain->needsResize());
  for (int frame = 0; frame < 5; frame++) ASSERT_TRUE(presentFrame(1.0f - frame / 5.0f)) << "frame after resize " << frame;
}

TEST_F(SwapChainTest, VsyncSwitchTakesEffectAtRecreation) {
  RenderSwapChain* swapChain = window_->createSwapChain(device_, queue_, RenderFormat::B8G8R8A8_UNORM, 2);
  ASSERT_NE(swapChain, nullptr);
  EXPECT_TRUE(swapChain->getVsync());
  EXPECT_TRUE(swapChain->presentsWithVsync());
  ASSERT_TRUE(presentFrame(0.2f));

  swapChain->setVsync(false);
  EXPECT_FALSE(swapChain->getVsync());
  // Not yet: the swap chain in use keeps waiting until it is made again, and asks for that.
  EXPECT_TRUE(swapChain->presentsWithVsync());
  EXPECT_TRUE(swapChain->needsResize());
  ASSERT_TRUE(swapChain->resize());
  // The X11 window on lavapipe offers modes that do not wait.
  EXPECT_FALSE(swapChain->presentsWithVsync());
  EXPECT_FALSE(swapChain->needsResize());
  for (int frame = 0; frame < 3; frame++) ASSERT_TRUE(presentFrame(frame / 3.0f)) << "frame without vsync " << frame;

  // Switching to the value it has asks for nothing.
  swapChain->setVsync(false);
  EXPECT_FALSE(swapChain->needsResize());
  swapChain->setVsync(true);
  EXPECT_TRUE(swapChain->needsResize());
  ASSERT_TRUE(swapChain->resize());
  EXPECT_TRUE(swapChain->presentsWithVsync());
  ASSERT_TRUE(presentFrame(0.9f));
}

} // namespace
} // namespace rhitest
