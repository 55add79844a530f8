/*
 * Works out the stage and access masks of Vulkan barriers. textureUse and bufferUse translate a
 * layout or buffer access bits into a Use; dependencyFor compares that Use with the resource's
 * SyncState, fills a Dependency and stores the new use for the next call. The SyncState is all
 * that carries over between calls, so calls for one resource have to follow the order of its
 * barriers.
 */
#include "vk_sync.h"

namespace rhi::vk {

namespace {

// Separates writes from reads: it decides whether two uses are both reads, and strips the read
// bits from srcAccess, since only writes have to be made available.
constexpr VkAccessFlags kWrites = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT |
                                  VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_HOST_WRITE_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
constexpr VkPipelineStageFlags kFragmentTests = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;

// Drops unknown bits and reads an empty result as all groups, so 0 asks for everything.
uint32_t groups(uint32_t barrierStages) {
  uint32_t m = barrierStages & RenderBarrierStage::ALL;
  return m ? m : RenderBarrierStage::ALL;
}

// Shader stages of the graphics and compute groups named; none for a copy-only barrier.
VkPipelineStageFlags shaderStages(uint32_t m, const StageSet& stages) {
  VkPipelineStageFlags s = 0;
  if (m & RenderBarrierStage::GRAPHICS) s |= stages.graphicsShaders;
  if (m & RenderBarrierStage::COMPUTE) s |= VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
  return s;
}

} // namespace

VkPipelineStageFlags queueStages(VkQueueFlags family) {
  // With all bits set, the queue fallback in dependencyFor cannot trigger.
  if (family & VK_QUEUE_GRAPHICS_BIT) return ~VkPipelineStageFlags(0);
  VkPipelineStageFlags s = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT | VK_PIPELINE_STAGE_HOST_BIT |
                           VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
  if (family & VK_QUEUE_COMPUTE_BIT) s |= VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT;
  return s;
}

Use textureUse(RenderTextureLayout layout, uint32_t barrierStages, const StageSet& stages) {
  const uint32_t m = groups(barrierStages);
  VkPipelineStageFlags shaders = shaderStages(m, stages);
  switch (layout) {
    case RenderTextureLayout::GENERAL: {
      // A copy-only barrier leaves shaders at 0, and the shader accesses must then go too, because
      // Vulkan wants each access bit backed by a stage that can perform it.
      Use u{shaders, shaders ? VkAccessFlags(VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT) : 0};
      if (m & RenderBarrierStage::COPY) {
        u.stages |= VK_PIPELINE_STAGE_TRANSFER_BIT;
        u.access |= VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
      }
      return u;
    }
    case RenderTextureLayout::SHADER_READ:
      // The stage mask must not end up empty, so a copy-only request gets all shader stages. That
      // names graphics stages, which on a compute-only queue's mask leads dependencyFor to its
      // ALL_COMMANDS case.
      return {shaders ? shaders : stages.graphicsShaders | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT};
    case RenderTextureLayout::COLOR_WRITE:
      return {VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT};
    case RenderTextureLayout::DEPTH_WRITE:
      return {kFragmentTests, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT};
    case RenderTextureLayout::DEPTH_READ:
      return {kFragmentTests | shaders, VkAccessFlags(VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT) | (shaders ? VkAccessFlags(VK_ACCESS_SHADER_READ_BIT) : 0u)};
    case RenderTextureLayout::COPY_SOURCE:
    case RenderTextureLayout::RESOLVE_SOURCE:
      return {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT};
    case RenderTextureLayout::COPY_DEST:
    case RenderTextureLayout::RESOLVE_DEST:
      return {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT};
    case RenderTextureLayout::PRESENT:
      // dependencyFor recognises exactly this pair, bottom of pipe with access 0, as the hand-over
      // to presentation. Change both places together.
      return {VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0};
    default:
      return {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0};
  }
}

// Builds the use group by group, keeping each access bit beside a stage that supports it. The
// access bits do not say how a buffer is read, so READ on a graphics barrier also covers vertex
// input and indirect draws. WRITE with COMPUTE gives the compute stage and SHADER_WRITE alone.
Use bufferUse(uint32_t accessBits, uint32_t barrierStages, const StageSet& stages) {
  const uint32_t m = groups(barrierStages);
  Use u;
  if (m & RenderBarrierStage::GRAPHICS) {
    u.stages |= stages.graphicsShaders;
    if (accessBits & RenderBufferAccess::READ) {
      u.stages |= VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT;
      u.access |= VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_INDEX_READ_BIT | VK_ACCESS_INDIRECT_COMMAND_READ_BIT |
                  VK_ACCESS_UNIFORM_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
    }
  }
  if (m & RenderBarrierStage::COMPUTE) {
    u.stages |= VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    if (accessBits & RenderBufferAccess::READ) {
      u.stages |= VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT;
      u.access |= VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_UNIFORM_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
    }
  }
  if (m & (RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE)) {
    if (accessBits & RenderBufferAccess::WRITE) u.access |= VK_ACCESS_SHADER_WRITE_BIT;
    if (accessBits & RenderBufferAccess::UNORDERED_ACCESS) u.access |= VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
  }
  if (m & RenderBarrierStage::COPY) {
    u.stages |= VK_PIPELINE_STAGE_TRANSFER_BIT;
    if (accessBits & (RenderBufferAccess::READ | RenderBufferAccess::UNORDERED_ACCESS)) u.access |= VK_ACCESS_TRANSFER_READ_BIT;
    if (accessBits & (RenderBufferAccess::WRITE | RenderBufferAccess::UNORDERED_ACCESS)) u.access |= VK_ACCESS_TRANSFER_WRITE_BIT;
  }
  return u;
}

bool dependencyFor(SyncState& state, Use next, bool layoutChange, const StageSet& stages, Dependency* out) {
  // The first case that fits wins. Trace: a texture last used as COLOR_WRITE and now as
  // SHADER_READ by graphics waits at colour output, with only the colour write in srcAccess. A
  // compute read in the same layout then waits on the graphics shader stages with srcAccess 0, and
  // the state becomes the union of both reads. Another graphics read after that returns false.
  Dependency d;
  const bool readAfterRead = !layoutChange && !(state.use.access & kWrites) && !(next.access & kWrites);
  if (!state.known) {
    d.srcStages = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    d.srcAccess = VK_ACCESS_MEMORY_WRITE_BIT;
  } else if (state.use.stages == 0) {
    // Nothing to wait for but what the submission itself waits for (a swap-chain image's
    // acquire semaphore): waiting at the stages of the use chains with it.
    d.srcStages = next.stages;
  } else if (readAfterRead) {
    if ((next.stages & ~state.use.stages) == 0 && (next.access & ~state.use.access) == 0) return false;
    // Reads in more stages: chained after the barrier that made the data available.
    d.srcStages = state.use.stages;
    // Keeping the earlier readers in the state makes a later write wait for all of them.
    next = {state.use.stages | next.stages, state.use.access | next.access};
  } else {
    d.srcStages = state.use.stages;
    // This is 0 when the earlier use only read: a write after a read needs ordering but has
    // nothing to make available.
    d.srcAccess = state.use.access & kWrites;
  }
  d.dstStages = next.stages;
  d.dstAccess = next.access;
  if ((d.srcStages | d.dstStages) & ~stages.queueStages) {
    // A queue without graphics (or compute) names none of their stages: wait for all.
    d.srcStages = d.dstStages = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    d.srcAccess = VK_ACCESS_MEMORY_WRITE_BIT;
    d.dstAccess = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  }
  // What presentation gives back arrives through the acquire semaphore.
  state.use = next.stages == VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT && next.access == 0 ? Use{} : next;
  state.known = true;
  *out = d;
  return true;
}

} // namespace rhi::vk
