#pragma once
// What a barrier waits for and what it makes ready. Each buffer and texture remembers where
// and how the last barrier made it usable (its stages and accesses); the next barrier waits
// for exactly those stages, makes only their writes available, and makes the resource ready
// for the stages and accesses its own use needs. Plain functions, checked without a device.
#include <cstdint>
#include <volk.h>
#include "rhi/rhi.h"

namespace rhi::vk {

struct Use {
  VkPipelineStageFlags stages = 0;
  VkAccessFlags access = 0;
};

struct SyncState {
  Use use;
  // False until the first barrier: earlier work on the resource is unknown and is waited for
  // in full. Textures start known with no use, as their contents start undefined.
  bool known = false;
};

// The shader stages a graphics barrier covers on this device (vertex, fragment, and geometry
// where enabled), and the stages a queue family's barriers may name.
struct StageSet {
  VkPipelineStageFlags graphicsShaders = VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
  VkPipelineStageFlags queueStages = ~VkPipelineStageFlags(0);
};
VkPipelineStageFlags queueStages(VkQueueFlags family);

// The use of a texture in a layout, or of a buffer with RenderBufferAccess bits, in the
// RenderBarrierStage stages of a barrier (none: all of them).
Use textureUse(RenderTextureLayout layout, uint32_t barrierStages, const StageSet& stages);
Use bufferUse(uint32_t accessBits, uint32_t barrierStages, const StageSet& stages);

struct Dependency {
  VkPipelineStageFlags srcStages = 0, dstStages = 0;
  VkAccessFlags srcAccess = 0, dstAccess = 0;
};
// The dependency that makes a resource in `state` ready for `next` (a layout change counts as
// a write), and the state after it. False, with the state unchanged, when none is needed: a
// read that earlier barriers already made ready.
bool dependencyFor(SyncState& state, Use next, bool layoutChange, const StageSet& stages, Dependency* out);

} // namespace rhi::vk
