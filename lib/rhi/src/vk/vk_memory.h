#pragma once
// Device memory for buffers and textures: large blocks per memory type, sub-allocated
// first-fit with coalescing; resources of half a block or more get memory of their own.
// Host-visible memory stays mapped for its whole life. A block that empties is kept as the
// memory type's one spare (a further one goes back to the device), so that a resource made
// and released over and over does not allocate device memory each time.
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include <volk.h>
#include "rhi/rhi.h"

namespace rhi::vk {

struct MemoryBlock {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize size = 0;
  void* mapped = nullptr;
  std::map<VkDeviceSize, VkDeviceSize> freeRanges;  // offset -> size
  uint32_t liveCount = 0;
};

struct Allocation {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize offset = 0;
  VkDeviceSize size = 0;
  void* mapped = nullptr;       // host address of offset 0 of this allocation, or null
  MemoryBlock* block = nullptr; // null: dedicated
  class BlockSet* set = nullptr;
};

class MemoryAllocator;

// One set of blocks per (memory type, linear or optimal resources); the allocator's own
// and each RenderPool's.
class BlockSet {
public:
  BlockSet(MemoryAllocator& owner, uint32_t memoryType, uint32_t maxBlocks) : owner_(owner), memoryType_(memoryType), maxBlocks_(maxBlocks) {}
  ~BlockSet();
  void releaseAll();  // frees every block; the caller holds the allocator's mutex
  VkResult allocate(VkDeviceSize size, VkDeviceSize alignment, Allocation* out);
  void free(const Allocation& a);
  uint32_t memoryType() const { return memoryType_; }

private:
  MemoryAllocator& owner_;
  uint32_t memoryType_;
  uint32_t maxBlocks_;
  std::vector<std::unique_ptr<MemoryBlock>> blocks_;
};

class MemoryAllocator {
public:
  MemoryAllocator(VkDevice device, VkPhysicalDevice physical);
  ~MemoryAllocator();

  // Picks the memory type for the heap kind among typeBits; UINT32_MAX when none.
  uint32_t findMemoryType(uint32_t typeBits, RenderHeapType heap) const;
  // Sub-allocates (or dedicates) memory for a resource of the given requirements.
  VkResult allocate(const VkMemoryRequirements& req, RenderHeapType heap, bool optimalImage, Allocation* out,
                    BlockSet* pool = nullptr, bool dedicated = false);
  void free(const Allocation& a);
  RenderMemoryStats stats() const;

  // Raw device-memory objects (blocks and dedicated), with the counters kept up to date.
  VkResult allocateMemory(uint32_t memoryType, VkDeviceSize size, VkDeviceMemory* memory, void** mapped);
  void freeMemory(VkDeviceMemory memory, VkDeviceSize size, bool mapped);
  // An emptied block: kept as the type's spare when there is none, else freed.
  void retire(uint32_t memoryType, std::unique_ptr<MemoryBlock> block);
  // The type's spare when it holds at least size bytes, emptied; else null.
  std::unique_ptr<MemoryBlock> takeSpare(uint32_t memoryType, VkDeviceSize size);

  VkDeviceSize blockSize() const { return blockSize_; }
  std::mutex& mutex() { return mutex_; }

private:
  VkDevice device_;
  VkPhysicalDeviceMemoryProperties props_{};
  VkDeviceSize maxAllocationSize_ = 0;
  VkDeviceSize blockSize_ = 0;
  mutable std::mutex mutex_;
  std::map<uint32_t, std::unique_ptr<BlockSet>> sets_;  // key: memoryType * 2 + optimal
  std::unique_ptr<MemoryBlock> spares_[VK_MAX_MEMORY_TYPES];
  RenderMemoryStats stats_;
};

} // namespace rhi::vk
