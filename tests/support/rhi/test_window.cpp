/*
 * Drives one on-screen swap chain for tests, from window to presented frame. The constructor opens
 * an SDL window and keeps its X11 handles; createSwapChain builds the chain on them and stores the
 * device and queue that presentFrame and resizeWindow's checks depend on, so it has to come first.
 * Each frame is finished on the GPU before it is presented, which lets one acquire semaphore serve
 * them all.
 */
#include "test_window.h"

#include <string>
// After the interface headers: the X11 headers behind SDL_syswm.h define macros such as None.
#include <SDL.h>
#include <SDL_syswm.h>

namespace rhitest {

TestWindow::TestWindow(const char* title, int width, int height) {
  error = video_.start();
  if (!error.empty()) return;
  window_ = testdisplay::createWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                      SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE, error);
  if (!window_) return;
  SDL_SysWMinfo info;
  // SDL reads the version in this struct to decide which layout the caller expects, so it must be
  // filled in before the query.
  SDL_VERSION(&info.version);
  SDL_GetWindowWMInfo(window_, &info);
  native_ = {info.info.x11.display, uint64_t(info.info.x11.window)};
}

TestWindow::~TestWindow() {
  // The semaphores and the chain are reset by hand because members are destroyed only after this
  // body, when the window beneath them would already be gone.
  release_.clear();
  acquire_.reset();
  swapChain_.reset();
  if (window_) SDL_DestroyWindow(window_);
  video_.stop();
  SDL_Quit();  // all of SDL, so its D-Bus connection is closed too
}

rhi::RenderSwapChain* TestWindow::createSwapChain(rhi::RenderDevice* device, rhi::RenderCommandQueue* queue, rhi::RenderFormat format,
                                                  uint32_t textureCount) {
  device_ = device;
  queue_ = queue;
  swapChain_ = queue->createSwapChain(native_, textureCount, format, 2);
  acquire_ = device->createCommandSemaphore();
  return swapChain_.get();
}

bool TestWindow::presentFrame(rhi::RenderCommandList* list, rhi::RenderCommandFence* fence, const Recorder& record) {
  using namespace rhi;
  uint32_t index = 0;
  if (!swapChain_ || !swapChain_->acquireTexture(acquire_.get(), &index)) return false;
  while (release_.size() < swapChain_->getTextureCount()) release_.push_back(device_->createCommandSemaphore());
  RenderTexture* texture = swapChain_->getTexture(index);
  const RenderTexture* colors[] = {texture};
  auto framebuffer = device_->createFramebuffer(RenderFramebufferDesc{colors, 1, nullptr, false});
  list->begin();
  list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{texture, RenderTextureLayout::COLOR_WRITE});
  list->setFramebuffer(framebuffer.get());
  record(list, framebuffer.get());
  list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{texture, RenderTextureLayout::PRESENT});
  list->end();
  RenderCommandSemaphore* waits[] = {acquire_.get()};
  // Chosen by image index because the fence covers the submission but not the present that waits
  // on this semaphore: image 1 uses release_[1].
  RenderCommandSemaphore* signals[] = {release_[index].get()};
  const RenderCommandList* lists[] = {list};
  queue_->executeCommandLists(lists, 1, waits, 1, signals, 1, fence);
  // After this wait the list, the local framebuffer and acquire_ are free again, so the
  // framebuffer may be destroyed on return.
  queue_->waitForCommandFence(fence);
  return swapChain_->present(index, signals, 1);
}

bool TestWindow::resizeWindow(int width, int height) {
  SDL_SetWindowSize(window_, width, height);
  if (testdisplay::pumpUntil([&] { return swapChain_->needsResize(); })) return true;
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  error = "asked for " + std::to_string(width) + " x " + std::to_string(height) + ": after 30 s the window is " + std::to_string(w) +
          " x " + std::to_string(h) + " and the swap chain still sees its " + std::to_string(swapChain_->getWidth()) + " x " +
          std::to_string(swapChain_->getHeight());
  return false;
}

} // namespace rhitest
