// Swap chains on X11 windows (the only window system this edition builds for).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include "vk_internal.h"

namespace rhi::vk {
namespace {

// Owns the window's surface, the swap chain on it and wrappers for its images. A frame goes
// through acquireTexture and then present; either may mark the chain outdated, which needsResize
// reports so that the caller can call resize to rebuild it. The Vulkan queue may be used by one
// thread at a time, so presenting and waiting for idle both hold the queue's mutex.
class VulkanSwapChain final : public RenderSwapChain {
public:
  VulkanSwapChain(VulkanCommandQueue& queue, RenderWindow window, uint32_t textureCount, RenderFormat format)
      : queue_(queue), device_(queue.device_), window_(window), requestedCount_(textureCount), format_(format) {}
  ~VulkanSwapChain() override {
    {
      // The queue must finish before anything is destroyed, since submitted work may still use the
      // images. Views go first, then the swap chain, then the surface it was built on.
      std::lock_guard lock(queue_.hw_.mutex);
      vkQueueWaitIdle(queue_.hw_.queue);
    }
    destroyTextures();
    if (swapChain_) vkDestroySwapchainKHR(device_.device(), swapChain_, nullptr);
    if (surface_) vkDestroySurfaceKHR(device_.owner().instance, surface_, nullptr);
  }

  // Must succeed before any other use, as it creates the surface that the other methods rely on.
  bool init() {
    if (!device_.owner().presentation) {
      std::fprintf(stderr, "Vulkan: presentation is not available\n");
      return false;
    }
    VkXlibSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
    info.dpy = static_cast<Display*>(window_.display);
    info.window = Window(window_.window);
    VkResult r = vkCreateXlibSurfaceKHR(device_.owner().instance, &info, nullptr, &surface_);
    if (r != VK_SUCCESS) {
      logResult("vkCreateXlibSurfaceKHR", r);
      return false;
    }
    VkBool32 supported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(device_.physical(), queue_.hw_.family, surface_, &supported);
    if (!supported) {
      std::fprintf(stderr, "Vulkan: the queue can't present to this window\n");
      return false;
    }
    // The result is deliberately not passed on as failure here: a window without a size still
    // gives a valid object that has no swap chain, and needsResize keeps returning true until a
    // later resize builds one.
    resize();
    return true;
  }

  // textureIndex must be one that acquireTexture returned. The display waits for the given
  // semaphores, which should be signalled by the drawing into that image.
  bool present(uint32_t textureIndex, RenderCommandSemaphore* const* waitSemaphores, uint32_t waitCount) override {
    if (!swapChain_) return false;
    SmallArray<VkSemaphore, 8> waits(waitCount);
    for (uint32_t i = 0; i < waitCount; i++) waits[i] = semaphoreOf(waitSemaphores[i]);
    VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = waitCount;
    info.pWaitSemaphores = waits.data();
    info.swapchainCount = 1;
    info.pSwapchains = &swapChain_;
    info.pImageIndices = &textureIndex;
    VkResult r;
    {
      std::lock_guard lock(queue_.hw_.mutex);
      r = vkQueuePresentKHR(queue_.hw_.queue, &info);
    }
    // A suboptimal present did show the image, so it counts as success, but the chain is marked
    // for rebuilding. Real errors mark it too and return false.
    if (r == VK_SUBOPTIMAL_KHR) outdated_ = true;
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) {
      outdated_ = true;
      return false;
    }
    return true;
  }

  void wait() override {}

  // Rebuilds everything tied to the window's size, format or present mode. Pointers from
  // getTexture are invalid afterwards, and false means there is nothing to draw to for now.
  bool resize() override {
    {
      std::lock_guard lock(queue_.hw_.mutex);
      vkQueueWaitIdle(queue_.hw_.queue);
    }
    destroyTextures();
    outdated_ = false;
    VkSurfaceCapabilitiesKHR caps;
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device_.physical(), surface_, &caps) != VK_SUCCESS) return false;
    VkExtent2D extent = caps.currentExtent;
    // This special width means the window system leaves the size to the swap chain. The last known
    // size is then used within the allowed limits: a width_ of 0 with a minimum of 1 becomes 1.
    if (extent.width == 0xFFFFFFFF) extent = {std::clamp(width_, caps.minImageExtent.width, caps.maxImageExtent.width),
                                              std::clamp(height_, caps.minImageExtent.height, caps.maxImageExtent.height)};
    width_ = extent.width;
    height_ = extent.height;
    if (width_ == 0 || height_ == 0) {
      // Minimised: keep the old swap chain out of use until the window has a size again.
      if (swapChain_) vkDestroySwapchainKHR(device_.device(), swapChain_, nullptr);
      swapChain_ = VK_NULL_HANDLE;
      return false;
    }
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device_.physical(), surface_, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device_.physical(), surface_, &count, formats.data());
    // Starts from the first format on offer and replaces it if the requested one is found. If that
    // format appears with several colour spaces, the last one listed wins.
    VkSurfaceFormatKHR chosen = formats.empty() ? VkSurfaceFormatKHR{toVk(format_), VK_COLOR_SPACE_SRGB_NONLINEAR_KHR} : formats[0];
    for (auto& f : formats)
      if (f.format == toVk(format_)) chosen = f;

    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = surface_;
    // Raises the request to the surface's minimum and then cuts it to the maximum, where 0 means
    // no maximum. Asking for 2 with a minimum of 3 gives 3; asking for 5 with a maximum of 4 gives
    // 4. The driver may still create more, so the real count is read back later.
    info.minImageCount = std::max(requestedCount_, caps.minImageCount);
    if (caps.maxImageCount) info.minImageCount = std::min(info.minImageCount, caps.maxImageCount);
    info.imageFormat = chosen.format;
    info.imageColorSpace = chosen.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    // Drawing into the images is always requested; copying to or from them only where the surface
    // supports it.
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (caps.supportedUsageFlags & (VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT));
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    // Exactly one mode must be chosen. Without opaque, x & -x keeps the lowest supported bit:
    // binary 1100 gives 0100.
    info.compositeAlpha = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                                                                                           : VkCompositeAlphaFlagBitsKHR(caps.supportedCompositeAlpha & -caps.supportedCompositeAlpha);
    info.presentMode = choosePresentMode();
    // Records the mode really in use, which can be FIFO even with vertical sync off if the surface
    // offers nothing else.
    fifo_ = info.presentMode == VK_PRESENT_MODE_FIFO_KHR;
    info.clipped = VK_TRUE;
    // Handing over the old chain retires it even if creation fails, so it is destroyed after the
    // call in both cases.
    info.oldSwapchain = swapChain_;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    VkResult r = vkCreateSwapchainKHR(device_.device(), &info, nullptr, &created);
    if (swapChain_) vkDestroySwapchainKHR(device_.device(), swapChain_, nullptr);
    // Cleared before the result is checked, so a failure leaves no stale handle and present and
    // acquireTexture refuse to run.
    swapChain_ = VK_NULL_HANDLE;
    if (r != VK_SUCCESS) {
      logResult("vkCreateSwapchainKHR", r);
      return false;
    }
    swapChain_ = created;
    vkGetSwapchainImagesKHR(device_.device(), swapChain_, &count, nullptr);
    std::vector<VkImage> images(count);
    vkGetSwapchainImagesKHR(device_.device(), swapChain_, &count, images.data());
    RenderTextureDesc desc = RenderTextureDesc::ColorTarget(width_, height_, format_);
    for (VkImage image : images) {
      // The null device marks the image as borrowed, so the texture's destructor frees nothing.
      // The view made below is ours, though, and destroyTextures has to release it.
      auto t = std::make_unique<VulkanTexture>(nullptr, desc);
      t->image = image;
      VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
      view.image = image;
      view.viewType = VK_IMAGE_VIEW_TYPE_2D;
      view.format = chosen.format;
      view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
      vkCreateImageView(device_.device(), &view, nullptr, &t->fullView);
      textures_.push_back(std::move(t));
    }
    return true;
  }

  bool needsResize() const override {
    if (outdated_ || !swapChain_) return true;
    // Asking the surface for its size is a round trip to the window system; presents and
    // acquires report most size changes themselves, so the surface is asked a few times a
    // second at most.
    auto now = std::chrono::steady_clock::now();
    // After a check at 0 ms, a call at 40 ms returns false without asking, and one at 120 ms asks
    // again.
    if (now - lastSizeCheck_ < kSizeCheckInterval) return false;
    lastSizeCheck_ = now;
    VkSurfaceCapabilitiesKHR caps;
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device_.physical(), surface_, &caps) != VK_SUCCESS) return outdated_ = true;
    // A size change stays reported until the swap chain is resized.
    outdated_ = caps.currentExtent.width != 0xFFFFFFFF && (caps.currentExtent.width != width_ || caps.currentExtent.height != height_);
    return outdated_;
  }

  uint32_t getWidth() const override { return width_; }
  uint32_t getHeight() const override { return height_; }
  uint32_t getTextureCount() const override { return uint32_t(textures_.size()); }
  RenderTexture* getTexture(uint32_t i) override { return i < textures_.size() ? textures_[i].get() : nullptr; }

  bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override {
    if (!swapChain_) return false;
    // Waits with no time limit, so this returns only with an image or an error. The image may not
    // be ready for drawing yet; work that uses it must wait on signalSemaphore.
    VkResult r = vkAcquireNextImageKHR(device_.device(), swapChain_, UINT64_MAX, semaphoreOf(signalSemaphore), VK_NULL_HANDLE, textureIndex);
    if (r == VK_SUBOPTIMAL_KHR) outdated_ = true;
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) {
      outdated_ = true;
      return false;
    }
    return true;
  }

  RenderWindow getWindow() const override { return window_; }
  bool isEmpty() const override { return width_ == 0 || height_ == 0; }
  uint32_t getRefreshRate() const override { return 0; }

  // The present mode is fixed when a swap chain is created, so a change only marks it outdated and
  // takes effect at the next resize. Setting the same value again avoids a needless rebuild.
  void setVsync(bool on) override {
    if (vsync_ == on) return;
    vsync_ = on;
    outdated_ = true;
  }
  bool getVsync() const override { return vsync_; }
  RenderNativeQueue getNativeQueue() const override { return {queue_.hw_.queue, queue_.hw_.family}; }
  bool presentsWithVsync() const override { return fifo_; }

private:
  // FIFO (always offered) with vertical sync; without, mailbox (no tearing) before
  // immediate, and FIFO when the window offers neither.
  VkPresentModeKHR choosePresentMode() const {
    if (vsync_) return VK_PRESENT_MODE_FIFO_KHR;
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(device_.physical(), surface_, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(device_.physical(), surface_, &count, modes.data());
    // The second call may return fewer modes than the first announced. The leftover entries would
    // be zero, which is the value of immediate mode, and would make it look supported.
    modes.resize(count);
    for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR})
      if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) return wanted;
    return VK_PRESENT_MODE_FIFO_KHR;
  }

  // Views are destroyed by hand because these textures have no device and their destructor returns
  // early. The GPU must be done with them, so callers wait for the queue first.
  void destroyTextures() {
    for (auto& t : textures_) vkDestroyImageView(device_.device(), t->fullView, nullptr);
    textures_.clear();
  }

  VulkanCommandQueue& queue_;
  VulkanDevice& device_;
  RenderWindow window_;
  uint32_t requestedCount_;
  RenderFormat format_;
  VkSurfaceKHR surface_ = VK_NULL_HANDLE;
  VkSwapchainKHR swapChain_ = VK_NULL_HANDLE;
  std::vector<std::unique_ptr<VulkanTexture>> textures_;
  // Size of the current chain, and also the fallback when the window system reports none. Zero in
  // either means there is nothing to present to.
  uint32_t width_ = 0, height_ = 0;
  // Mutable because needsResize is const but remembers what it found.
  mutable bool outdated_ = false;
  bool vsync_ = true;
  bool fifo_ = true;
  static constexpr std::chrono::milliseconds kSizeCheckInterval{100};
  mutable std::chrono::steady_clock::time_point lastSizeCheck_{};
};

} // namespace

// The last parameter is ignored. If init fails, destroying s also releases a surface that was
// already created.
std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(RenderWindow window, uint32_t textureCount, RenderFormat format, uint32_t) {
  auto s = std::make_unique<VulkanSwapChain>(*this, window, textureCount, format);
  if (!s->init()) return nullptr;
  return s;
}

} // namespace rhi::vk
