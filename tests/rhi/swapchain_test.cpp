// A swap chain on an SDL window (X11; under Xvfb in the test run): frames are presented, and
// the swap chain follows the window to a new size.
#include <chrono>
#include <cstdlib>
#include <thread>
#include "rhi_fixture.h"
// After the test headers: the X11 headers behind SDL_syswm.h define macros such as None.
#include <SDL.h>
#include <SDL_syswm.h>

using namespace rhi;

namespace rhitest {
namespace {

class SwapChainTest : public RhiTest {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    RhiTest::SetUp();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("rhi swap chain", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 240, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    nativeWindow_ = {info.info.x11.display, uint64_t(info.info.x11.window)};
  }

  void TearDown() override {
    if (!window_) return;
    RhiTest::TearDown();
    swapChain_.reset();
    SDL_DestroyWindow(window_);
    SDL_Quit();  // all of SDL, so its D-Bus connection is closed too
  }

  // Acquires, clears to a colour and presents one frame; false when any step fails.
  bool presentFrame(float shade) {
    uint32_t index = 0;
    if (!swapChain_->acquireTexture(acquire_.get(), &index)) return false;
    while (release_.size() < swapChain_->getTextureCount()) release_.push_back(device_->createCommandSemaphore());
    RenderTexture* texture = swapChain_->getTexture(index);
    const RenderTexture* colors[] = {texture};
    RenderFramebufferDesc fb;
    fb.colorAttachments = colors;
    fb.colorAttachmentsCount = 1;
    auto framebuffer = device_->createFramebuffer(fb);
    list_->begin();
    list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{texture, RenderTextureLayout::COLOR_WRITE});
    list_->setFramebuffer(framebuffer.get());
    list_->clearColor(0, {shade, 0.5f, 1.0f - shade, 1.0f});
    list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{texture, RenderTextureLayout::PRESENT});
    list_->end();
    RenderCommandSemaphore* waits[] = {acquire_.get()};
    RenderCommandSemaphore* signals[] = {release_[index].get()};
    const RenderCommandList* lists[] = {list_};
    queue_->executeCommandLists(lists, 1, waits, 1, signals, 1, fence_);
    queue_->waitForCommandFence(fence_);
    return swapChain_->present(index, signals, 1);
  }

  SDL_Window* window_ = nullptr;
  RenderWindow nativeWindow_;
  std::unique_ptr<RenderSwapChain> swapChain_;
  std::unique_ptr<RenderCommandSemaphore> acquire_;
  std::vector<std::unique_ptr<RenderCommandSemaphore>> release_;
};

TEST_F(SwapChainTest, PresentsFramesAndSurvivesResize) {
  swapChain_ = queue_->createSwapChain(nativeWindow_, 2, RenderFormat::B8G8R8A8_UNORM, 2);
  ASSERT_NE(swapChain_, nullptr);
  acquire_ = device_->createCommandSemaphore();
  EXPECT_EQ(swapChain_->getWidth(), 320u);
  EXPECT_EQ(swapChain_->getHeight(), 240u);
  EXPECT_GE(swapChain_->getTextureCount(), 2u);
  EXPECT_FALSE(swapChain_->isEmpty());
  for (int frame = 0; frame < 5; frame++) ASSERT_TRUE(presentFrame(frame / 5.0f)) << "frame " << frame;

  SDL_SetWindowSize(window_, 480, 360);
  // The X server applies the new size asynchronously.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!swapChain_->needsResize() && std::chrono::steady_clock::now() < deadline) {
    SDL_PumpEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(swapChain_->needsResize());
  ASSERT_TRUE(swapChain_->resize());
  EXPECT_EQ(swapChain_->getWidth(), 480u);
  EXPECT_EQ(swapChain_->getHeight(), 360u);
  EXPECT_FALSE(swapChain_->needsResize());
  for (int frame = 0; frame < 5; frame++) ASSERT_TRUE(presentFrame(1.0f - frame / 5.0f)) << "frame after resize " << frame;
}

} // namespace
} // namespace rhitest
