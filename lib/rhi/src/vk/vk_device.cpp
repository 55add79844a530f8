/*
 * Creates the objects a Vulkan device hands out: command queues, fences, semaphores, timestamp
 * query pools and memory pools. Fences, semaphores and query pools keep a copy of the VkDevice
 * handle and destroy their own Vulkan object with it, so they have to go before the device does.
 * When Vulkan refuses to create one of these, the caller gets null. A memory pool instead takes
 * its blocks from the allocator shared by the whole device.
 */
#include "vk_internal.h"

namespace rhi::vk {

std::unique_ptr<RenderCommandQueue> VulkanDevice::createCommandQueue(RenderCommandListType type) {
  return std::make_unique<VulkanCommandQueue>(*this, type);
}

std::unique_ptr<RenderCommandFence> VulkanDevice::createCommandFence() {
  auto f = std::make_unique<VulkanCommandFence>();
  // Set before vkCreateFence because the failure path also destroys this object, and its
  // destructor uses the handle.
  f->device = device_;
  VkFenceCreateInfo info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  VkResult r = vkCreateFence(device_, &info, nullptr, &f->fence);
  if (r != VK_SUCCESS) {
    logResult("vkCreateFence", r);
    return nullptr;
  }
  return f;
}

VulkanCommandFence::~VulkanCommandFence() { vkDestroyFence(device, fence, nullptr); }

std::unique_ptr<RenderCommandSemaphore> VulkanDevice::createCommandSemaphore() {
  auto s = std::make_unique<VulkanCommandSemaphore>();
  s->device = device_;
  VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  VkResult r = vkCreateSemaphore(device_, &info, nullptr, &s->semaphore);
  if (r != VK_SUCCESS) {
    logResult("vkCreateSemaphore", r);
    return nullptr;
  }
  return s;
}

VulkanCommandSemaphore::~VulkanCommandSemaphore() { vkDestroySemaphore(device, semaphore, nullptr); }

VkSemaphore semaphoreOf(RenderCommandSemaphore* s) { return static_cast<VulkanCommandSemaphore*>(s)->semaphore; }

std::unique_ptr<RenderQueryPool> VulkanDevice::createQueryPool(uint32_t queryCount) {
  auto p = std::make_unique<VulkanQueryPool>();
  p->device = device_;
  p->period = properties_.limits.timestampPeriod;
  p->results.assign(queryCount, 0);
  VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
  info.queryType = VK_QUERY_TYPE_TIMESTAMP;
  info.queryCount = queryCount;
  VkResult r = vkCreateQueryPool(device_, &info, nullptr, &p->pool);
  if (r != VK_SUCCESS) {
    logResult("vkCreateQueryPool", r);
    return nullptr;
  }
  return p;
}

VulkanQueryPool::~VulkanQueryPool() { vkDestroyQueryPool(device, pool, nullptr); }

// Reads the whole pool and turns ticks into nanoseconds in place. The wait flag blocks until each
// query has a result, so submitted work must write them all. With a period of 40, a raw 1000
// becomes 40000; the next call fetches raw ticks again, so scaling never compounds.
void VulkanQueryPool::queryResults() {
  if (results.empty()) return;
  vkGetQueryPoolResults(device, pool, 0, uint32_t(results.size()), results.size() * sizeof(uint64_t), results.data(),
                        sizeof(uint64_t), VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
  for (auto& v : results) v = uint64_t(double(v) * double(period));
}

VulkanPool::VulkanPool(VulkanDevice& device, const RenderPoolDesc& desc, uint32_t memoryType)
    : device_(device), desc_(desc), blocks_(device.allocator(), memoryType, desc.maxBlockCount) {}

VulkanPool::~VulkanPool() {
  // The allocator is shared with other pools and buffers, so its mutex is held while the blocks go
  // back.
  std::lock_guard lock(device_.allocator().mutex());
  blocks_.releaseAll();
}

std::unique_ptr<RenderBuffer> VulkanPool::createBuffer(const RenderBufferDesc& desc) {
  RenderBufferDesc d = desc;
  // The pool's heap type replaces the caller's, because the blocks were set up for one memory
  // type.
  d.heapType = desc_.heapType;
  return device_.createBufferIn(d, &blocks_);
}

std::unique_ptr<RenderPool> VulkanDevice::createPool(const RenderPoolDesc& desc) {
  // The memory type a buffer of this heap kind would get; every buffer usage accepts it on
  // the devices this back end runs on, and createBufferIn checks it per buffer.
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  // Only the probe's memory type bits are read, so the size just has to be above zero.
  info.size = 256;
  info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  VkBuffer probe;
  if (vkCreateBuffer(device_, &info, nullptr, &probe) != VK_SUCCESS) return nullptr;
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(device_, probe, &req);
  vkDestroyBuffer(device_, probe, nullptr);
  uint32_t type = allocator_->findMemoryType(req.memoryTypeBits, desc.heapType);
  if (type == UINT32_MAX) return nullptr;
  return std::make_unique<VulkanPool>(*this, desc, type);
}

} // namespace rhi::vk
