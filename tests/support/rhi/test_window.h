#pragma once
// An SDL window (X11; under Xvfb in the test run) with a swap chain on it, for tests that
// present frames: each frame is acquired, recorded by the caller between the barriers that
// make the image writable and presentable, submitted and presented.
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "rhi/rhi.h"
#include "test_display.h"

struct SDL_Window;

namespace rhitest {

class TestWindow {
public:
  // Opens the window on the test display (test_display.h); on failure `error` says why, in one
  // line, and window() is null.
  TestWindow(const char* title, int width, int height);
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  // Releases the swap chain, then the window, then SDL.
  ~TestWindow();

  SDL_Window* window() const { return window_; }
  const rhi::RenderWindow& native() const { return native_; }
  std::string error;

  // Makes the swap chain on `queue` (of `device`); null when it cannot.
  rhi::RenderSwapChain* createSwapChain(rhi::RenderDevice* device, rhi::RenderCommandQueue* queue, rhi::RenderFormat format,
                                        uint32_t textureCount = 2);
  rhi::RenderSwapChain* swapChain() const { return swapChain_.get(); }

  // One frame: begins `list`, sets the image's framebuffer, calls `record`, ends, submits
  // (waiting for it with `fence`) and presents. False when a step fails.
  using Recorder = std::function<void(rhi::RenderCommandList* list, const rhi::RenderFramebuffer* framebuffer)>;
  bool presentFrame(rhi::RenderCommandList* list, rhi::RenderCommandFence* fence, const Recorder& record);

  // Asks for a new window size and waits (up to 30 s: the X server applies it
  // asynchronously, a busy one late) until the swap chain sees it; returns whether it did,
  // with `error` saying what was seen when it did not.
  bool resizeWindow(int width, int height);

private:
  testdisplay::Video video_;
  SDL_Window* window_ = nullptr;
  rhi::RenderWindow native_;
  rhi::RenderDevice* device_ = nullptr;
  rhi::RenderCommandQueue* queue_ = nullptr;
  std::unique_ptr<rhi::RenderSwapChain> swapChain_;
  std::unique_ptr<rhi::RenderCommandSemaphore> acquire_;
  std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>> release_;
};

} // namespace rhitest
