/*
 * Serves device-memory requests by carving them from large blocks, or by giving a request its own
 * memory object when it is dedicated or big. A request goes through MemoryAllocator::allocate,
 * which picks a memory type and hands over to a BlockSet; the set searches its blocks and turns
 * back to the allocator for a spare or a new block. Freeing runs the same way in reverse, and a
 * block that empties returns to the allocator through retire. The allocator's mutex guards blocks,
 * spares and counters alike, and is taken at the public allocate, free and stats, not in the
 * functions below them.
 */
#include "vk_memory.h"

#include <algorithm>

namespace rhi::vk {


// Works for alignments that are not powers of two as well, but a must not be zero. For example,
// alignUp(100, 64) is 163 / 64 * 64 = 128, and 128 stays 128.
static VkDeviceSize alignUp(VkDeviceSize v, VkDeviceSize a) { return (v + a - 1) / a * a; }

BlockSet::~BlockSet() { releaseAll(); }

void BlockSet::releaseAll() {
  for (auto& b : blocks_) owner_.freeMemory(b->memory, b->size, b->mapped != nullptr);
  blocks_.clear();
}

// First fit: the first range that still holds size bytes after its start is aligned wins. With a
// range of 1000 bytes at 100, a request for 200 bytes aligned to 256 starts at 256; the 156 bytes
// at 100 and the 644 bytes at 456 go back as free ranges.
VkResult BlockSet::allocate(VkDeviceSize size, VkDeviceSize alignment, Allocation* out) {
  for (auto& b : blocks_) {
    for (auto it = b->freeRanges.begin(); it != b->freeRanges.end(); ++it) {
      VkDeviceSize start = alignUp(it->first, alignment);
      VkDeviceSize end = it->first + it->second;
      if (start + size > end) continue;
      VkDeviceSize rangeOffset = it->first;
      // The erase invalidates it, so start and end are computed beforehand, and the loop is left
      // by returning.
      b->freeRanges.erase(it);
      if (start > rangeOffset) b->freeRanges[rangeOffset] = start - rangeOffset;
      if (end > start + size) b->freeRanges[start + size] = end - (start + size);
      b->liveCount++;
      out->memory = b->memory;
      out->offset = start;
      out->size = size;
      out->mapped = b->mapped ? static_cast<char*>(b->mapped) + start : nullptr;
      out->block = b.get();
      out->set = this;
      return VK_SUCCESS;
    }
  }
  if (maxBlocks_ != 0 && blocks_.size() >= maxBlocks_) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  // A spare is tried before new device memory, but after the block limit, since a spare taken over
  // counts as one of this set's blocks too.
  auto block = owner_.takeSpare(memoryType_, alignUp(size, alignment));
  if (!block) {
    block = std::make_unique<MemoryBlock>();
    // A request above the normal block size gets a block of its own size, so the retry below is
    // sure to fit.
    block->size = std::max(owner_.blockSize(), alignUp(size, alignment));
    VkResult r = owner_.allocateMemory(memoryType_, block->size, &block->memory, &block->mapped);
    if (r != VK_SUCCESS) return r;
  }
  block->freeRanges.clear();
  block->freeRanges[0] = block->size;
  blocks_.push_back(std::move(block));
  // The new block is one free range from offset 0, which suits any alignment, so this recursion
  // goes one level deep.
  return allocate(size, alignment, out);
}

void BlockSet::free(const Allocation& a) {
  MemoryBlock* b = a.block;
  VkDeviceSize offset = a.offset, size = a.size;
  // Merge with the free neighbours on both sides.
  auto next = b->freeRanges.lower_bound(offset);
  // With 0..100 and 300..400 free, freeing 100..300 first absorbs the range at 300 (size 300),
  // then the one at 0 (offset 0, size 400). Without merging, a block would break into pieces too
  // small for later requests.
  if (next != b->freeRanges.end() && next->first == offset + size) {
    size += next->second;
    next = b->freeRanges.erase(next);
  }
  if (next != b->freeRanges.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == offset) {
      offset = prev->first;
      size += prev->second;
      b->freeRanges.erase(prev);
    }
  }
  b->freeRanges[offset] = size;
  b->liveCount--;
  if (b->liveCount == 0) {
    auto it = std::find_if(blocks_.begin(), blocks_.end(), [&](auto& p) { return p.get() == b; });
    // Ownership is moved out first, because erasing the vector entry would otherwise destroy the
    // MemoryBlock before its device memory is passed on.
    std::unique_ptr<MemoryBlock> emptied = std::move(*it);
    blocks_.erase(it);
    owner_.retire(memoryType_, std::move(emptied));
  }
}

void MemoryAllocator::retire(uint32_t memoryType, std::unique_ptr<MemoryBlock> block) {
  // Spares are of the normal block size only, so an oversized block is never held idle.
  if (spares_[memoryType] || block->size != blockSize_) {
    freeMemory(block->memory, block->size, block->mapped != nullptr);
    return;
  }
  // The memory stays allocated; its bytes only move from the block counters to the spare counters,
  // and takeSpare moves them back.
  stats_.blockCount--;
  stats_.blockBytes -= block->size;
  stats_.spareBlockCount++;
  stats_.spareBlockBytes += block->size;
  spares_[memoryType] = std::move(block);
}

std::unique_ptr<MemoryBlock> MemoryAllocator::takeSpare(uint32_t memoryType, VkDeviceSize size) {
  if (!spares_[memoryType] || spares_[memoryType]->size < size) return nullptr;
  std::unique_ptr<MemoryBlock> block = std::move(spares_[memoryType]);
  stats_.spareBlockCount--;
  stats_.spareBlockBytes -= block->size;
  stats_.blockCount++;
  stats_.blockBytes += block->size;
  return block;
}

MemoryAllocator::MemoryAllocator(VkDevice device, VkPhysicalDevice physical) : device_(device) {
  vkGetPhysicalDeviceMemoryProperties(physical, &props_);
  VkPhysicalDeviceMaintenance3Properties m3{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES};
  VkPhysicalDeviceProperties2 p2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &m3};
  vkGetPhysicalDeviceProperties2(physical, &p2);
  maxAllocationSize_ = m3.maxMemoryAllocationSize;
  // The smallest heap sets the block size for all memory types. Below 1 GiB it is an eighth of
  // that heap, at least 1 MiB, so a 256 MiB heap gives 32 MiB blocks; otherwise blocks are 64 MiB.
  VkDeviceSize smallestHeap = ~VkDeviceSize(0);
  for (uint32_t i = 0; i < props_.memoryHeapCount; i++) smallestHeap = std::min(smallestHeap, props_.memoryHeaps[i].size);
  blockSize_ = smallestHeap < (VkDeviceSize(1) << 30) ? std::max<VkDeviceSize>(smallestHeap / 8, 1 << 20) : VkDeviceSize(64) << 20;
}

MemoryAllocator::~MemoryAllocator() {
  // Each BlockSet's destructor calls back into freeMemory, so the sets are destroyed here while
  // the other members still exist.
  sets_.clear();
  for (auto& spare : spares_)
    if (spare) freeMemory(spare->memory, spare->size, spare->mapped != nullptr);
}

uint32_t MemoryAllocator::findMemoryType(uint32_t typeBits, RenderHeapType heap) const {
  VkMemoryPropertyFlags required = 0, preferred = 0;
  switch (heap) {
    case RenderHeapType::UPLOAD:
      required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
      break;
    case RenderHeapType::READBACK:
      required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
      preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
      break;
    default:
      preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
      break;
  }
  uint32_t best = UINT32_MAX;
  for (uint32_t i = 0; i < props_.memoryTypeCount; i++) {
    if (!(typeBits & (1u << i))) continue;
    VkMemoryPropertyFlags f = props_.memoryTypes[i].propertyFlags;
    if ((f & required) != required) continue;
    // The first type with all preferred flags wins at once; failing that, the first one with the
    // required flags is used. The default heap requires nothing, so it can fall back to memory
    // that is not device-local.
    if ((f & preferred) == preferred) return i;
    if (best == UINT32_MAX) best = i;
  }
  return best;
}

VkResult MemoryAllocator::allocateMemory(uint32_t memoryType, VkDeviceSize size, VkDeviceMemory* memory, void** mapped) {
  // Refuse what the device can never give, as the driver would, without asking it.
  uint32_t heap = props_.memoryTypes[memoryType].heapIndex;
  if (size > maxAllocationSize_ || size > props_.memoryHeaps[heap].size) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  info.allocationSize = size;
  info.memoryTypeIndex = memoryType;
  VkResult r = vkAllocateMemory(device_, &info, nullptr, memory);
  if (r != VK_SUCCESS) return r;
  *mapped = nullptr;
  if (props_.memoryTypes[memoryType].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
    r = vkMapMemory(device_, *memory, 0, VK_WHOLE_SIZE, 0, mapped);
    if (r != VK_SUCCESS) {
      // On a failed map the memory is given back here, before the counters are touched.
      vkFreeMemory(device_, *memory, nullptr);
      return r;
    }
  }
  stats_.blockCount++;
  stats_.blockBytes += size;
  return VK_SUCCESS;
}

void MemoryAllocator::freeMemory(VkDeviceMemory memory, VkDeviceSize size, bool mapped) {
  if (mapped) vkUnmapMemory(device_, memory);
  vkFreeMemory(device_, memory, nullptr);
  stats_.blockCount--;
  stats_.blockBytes -= size;
}

VkResult MemoryAllocator::allocate(const VkMemoryRequirements& req, RenderHeapType heap, bool optimalImage, Allocation* out,
                                   BlockSet* pool, bool dedicated) {
  // Held across the whole call. The mutex is not recursive, so takeSpare, allocateMemory and
  // retire, which run under it, must not lock it again.
  std::lock_guard lock(mutex_);
  uint32_t type = pool ? pool->memoryType() : findMemoryType(req.memoryTypeBits, heap);
  if (type == UINT32_MAX || !(req.memoryTypeBits & (1u << type))) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  VkResult r;
  if (pool) {
    r = pool->allocate(req.size, req.alignment, out);
  } else if (dedicated || req.size >= blockSize_ / 2) {
    *out = Allocation{};
    // The block pointer stays null, which is how free recognises dedicated memory.
    r = allocateMemory(type, req.size, &out->memory, &out->mapped);
    out->size = req.size;
    if (r == VK_SUCCESS) stats_.dedicatedCount++;
  } else {
    // Linear and optimal resources never share a block here, so neighbours need not respect
    // bufferImageGranularity. Type 3 uses key 6 for linear and 7 for optimal.
    auto& set = sets_[type * 2 + (optimalImage ? 1 : 0)];
    if (!set) set = std::make_unique<BlockSet>(*this, type, 0);
    r = set->allocate(req.size, req.alignment, out);
  }
  if (r == VK_SUCCESS) {
    stats_.allocationCount++;
    stats_.allocatedBytes += out->size;
  }
  return r;
}

void MemoryAllocator::free(const Allocation& a) {
  if (a.memory == VK_NULL_HANDLE) return;
  std::lock_guard lock(mutex_);
  stats_.allocationCount--;
  stats_.allocatedBytes -= a.size;
  if (!a.block) {
    freeMemory(a.memory, a.size, a.mapped != nullptr);
    stats_.dedicatedCount--;
    return;
  }
  a.set->free(a);
}

RenderMemoryStats MemoryAllocator::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

} // namespace rhi::vk
