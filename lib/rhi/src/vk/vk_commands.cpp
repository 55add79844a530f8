/*
 * Records rendering, compute and copy work into Vulkan command buffers and submits them to a
 * queue. Setting a framebuffer only remembers it; the first draw or clear opens a dynamic
 * rendering instance through ensureRendering, and work that Vulkan forbids inside one, such as
 * dispatches, copies and barriers, closes it through endRendering. The next draw then opens
 * another instance on the same framebuffer. Barriers are derived from the sync state and layout
 * kept in each buffer and texture, so recording changes those objects as well as the list. A list
 * is recorded between begin and end, then handed to executeCommandLists.
 */
#include <algorithm>
#include <cstdio>
#include "vk_internal.h"

namespace rhi::vk {

// ---------------------------------------------------------------- queues

std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList() {
  auto list = std::make_unique<VulkanCommandList>(*this);
  // The constructor can only log a failure, so a list without a command buffer is dropped here and
  // the caller gets null.
  if (list->commandBuffer() == VK_NULL_HANDLE) return nullptr;
  return list;
}

void VulkanCommandQueue::executeCommandLists(const RenderCommandList* const* lists, uint32_t listCount,
                                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitCount,
                                             RenderCommandSemaphore* const* signalSemaphores, uint32_t signalCount,
                                             RenderCommandFence* signalFence) {
  SmallArray<VkCommandBuffer, 16> cbs(listCount);
  for (uint32_t i = 0; i < listCount; i++) cbs[i] = static_cast<const VulkanCommandList*>(lists[i])->commandBuffer();
  SmallArray<VkSemaphore, 8> waits(waitCount), signals(signalCount);
  SmallArray<VkPipelineStageFlags, 8> waitStages(waitCount);
  for (uint32_t i = 0; i < waitCount; i++) {
    waits[i] = semaphoreOf(waitSemaphores[i]);
    waitStages[i] = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
  }
  for (uint32_t i = 0; i < signalCount; i++) signals[i] = semaphoreOf(signalSemaphores[i]);
  VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  submit.waitSemaphoreCount = waitCount;
  submit.pWaitSemaphores = waits.data();
  submit.pWaitDstStageMask = waitStages.data();
  submit.commandBufferCount = listCount;
  submit.pCommandBuffers = cbs.data();
  submit.signalSemaphoreCount = signalCount;
  submit.pSignalSemaphores = signals.data();
  VkFence fence = signalFence ? static_cast<VulkanCommandFence*>(signalFence)->fence : VK_NULL_HANDLE;
  VkResult r;
  {
    // Vulkan requires access to a queue to be externally synchronized, so threads that submit to
    // the same queue take turns here.
    std::lock_guard lock(hw_.mutex);
    r = vkQueueSubmit(hw_.queue, 1, &submit, fence);
  }
  if (r != VK_SUCCESS) logResult("vkQueueSubmit", r);
}

void VulkanCommandQueue::waitForCommandFence(RenderCommandFence* fence) {
  VkFence f = static_cast<VulkanCommandFence*>(fence)->fence;
  VkResult r = vkWaitForFences(device_.device(), 1, &f, VK_TRUE, UINT64_MAX);
  if (r != VK_SUCCESS) logResult("vkWaitForFences", r);
  // Unsignals the fence for the next submission, as vkQueueSubmit needs an unsignalled one. One
  // wait therefore goes with one submission: a second wait without a new submission would block
  // without end.
  vkResetFences(device_.device(), 1, &f);
}

// ---------------------------------------------------------------- command lists

VulkanCommandList::VulkanCommandList(VulkanCommandQueue& queue) : queue_(queue), device_(queue.device_.device()) {
  VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // The flag for resetting command buffers one by one is not set, so begin resets the whole pool.
  // The list has a pool of its own, so this touches no other list.
  pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
  pool.queueFamilyIndex = queue.hw_.family;
  VkResult r = vkCreateCommandPool(device_, &pool, nullptr, &pool_);
  if (r != VK_SUCCESS) {
    logResult("vkCreateCommandPool", r);
    return;
  }
  VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  alloc.commandPool = pool_;
  alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 1;
  r = vkAllocateCommandBuffers(device_, &alloc, &cb_);
  if (r != VK_SUCCESS) {
    logResult("vkAllocateCommandBuffers", r);
    cb_ = VK_NULL_HANDLE;
  }
}

VulkanCommandList::~VulkanCommandList() {
  if (pool_) vkDestroyCommandPool(device_, pool_, nullptr);
}

void VulkanCommandList::begin() {
  // Throws away the previous recording, so the last submission of this list must have finished on
  // the GPU before begin is called again.
  vkResetCommandPool(device_, pool_, 0);
  VkCommandBufferBeginInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(cb_, &info);
  // The tracked state starts afresh because a command buffer inherits nothing from its last
  // recording: framebuffer, layouts, pipeline and bindings have to be set again.
  empty_ = true;
  rendering_ = false;
  resumed_ = false;
  renderingInstances_ = 0;
  framebuffer_ = nullptr;
  graphicsLayout_ = computeLayout_ = nullptr;
}

void VulkanCommandList::end() {
  endRendering();
  vkEndCommandBuffer(cb_);
}

void VulkanCommandList::ensureRendering() {
  // Called before every draw and clear; it does nothing while an instance is open or when no
  // framebuffer is set.
  if (rendering_ || !framebuffer_) return;
  if (resumed_) {
    // The same framebuffer again after other work cut its render pass instance: its earlier
    // attachment writes come first, as they would inside one instance.
    VkMemoryBarrier m{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    m.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    m.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                      VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    const VkPipelineStageFlags stages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                        VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    vkCmdPipelineBarrier(cb_, stages, stages, 0, 1, &m, 0, nullptr, 0, nullptr);
    resumed_ = false;
  }
  VkRenderingAttachmentInfo colors[RenderGraphicsPipelineDesc::MaxRenderTargets]{};
  uint32_t count = std::min<uint32_t>(uint32_t(framebuffer_->colors.size()), RenderGraphicsPipelineDesc::MaxRenderTargets);
  for (uint32_t i = 0; i < count; i++) {
    colors[i].sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    colors[i].imageView = framebuffer_->colors[i]->fullView;
    colors[i].imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // Attachments are loaded and stored because an instance can be cut by a copy or barrier and
    // opened again: clearing on load would wipe what was drawn before the cut. Clears are
    // therefore recorded as commands, in clearAttachment.
    colors[i].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    colors[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  }
  VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  if (framebuffer_->depth) {
    depth.imageView = framebuffer_->depth->fullView;
    depth.imageLayout = framebuffer_->depthReadOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    // A store would count as a write access to the depth buffer, which a read-only attachment must
    // not have.
    if (framebuffer_->depthReadOnly) depth.storeOp = VK_ATTACHMENT_STORE_OP_NONE;
  }
  VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
  info.renderArea = {{0, 0}, {framebuffer_->width, framebuffer_->height}};
  info.layerCount = 1;
  info.colorAttachmentCount = count;
  info.pColorAttachments = colors;
  info.pDepthAttachment = framebuffer_->depth ? &depth : nullptr;
  queue_.device_.beginRendering(cb_, &info);
  rendering_ = true;
  renderingInstances_++;
}

void* VulkanCommandList::beginNativeRenderPass(const RenderNativeRenderPass* renderPass, const RenderFramebuffer* framebuffer) {
  if (renderPass == nullptr || framebuffer == nullptr) return nullptr;
  const auto* target = static_cast<const VulkanFramebuffer*>(framebuffer);
  VkRenderPass pass = static_cast<VkRenderPass>(renderPass->handle());
  // The framebuffer for this pass is fetched before anything is recorded, so a failure returns
  // null and leaves an open instance as it was.
  VkFramebuffer native = target->nativeFor(pass);
  if (native == VK_NULL_HANDLE) return nullptr;
  // Render passes cannot nest, so the dynamic instance is closed first. rendering_ stays false
  // inside the native pass: draws belong directly in the returned command buffer, since
  // drawInstanced would try to open an instance within the pass.
  endRendering();
  VkRenderPassBeginInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  info.renderPass = pass;
  info.framebuffer = native;
  info.renderArea = {{0, 0}, {target->width, target->height}};
  vkCmdBeginRenderPass(cb_, &info, VK_SUBPASS_CONTENTS_INLINE);
  empty_ = false;
  return cb_;
}

void VulkanCommandList::endNativeRenderPass() { vkCmdEndRenderPass(cb_); }

void VulkanCommandList::endRendering() {
  if (!rendering_) return;
  queue_.device_.endRendering(cb_);
  rendering_ = false;
  resumed_ = true;  // until another framebuffer is set
}

// Compares pointers only. t must not be null, since a framebuffer without depth would then match;
// barriers checks for that before it calls.
bool VulkanCommandList::isAttachment(const VulkanTexture* t) const {
  if (!framebuffer_) return false;
  if (framebuffer_->depth == t) return true;
  for (const VulkanTexture* c : framebuffer_->colors)
    if (c == t) return true;
  return false;
}

// Walks the resources and lets dependencyFor weigh each one's tracked state against the new use; a
// false result means no barrier is needed. What remains goes out as one vkCmdPipelineBarrier whose
// stage masks are the union of all entries. Layouts are tracked at recording time, not when the
// GPU runs, so lists that share textures have to be submitted in the order they were recorded.
void VulkanCommandList::barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                                 const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) {
  const StageSet& stageSet = queue_.hw_.stages;
  VkPipelineStageFlags src = 0, dst = 0;
  bufferBarriers_.clear();
  imageBarriers_.clear();
  Dependency d;
  for (uint32_t i = 0; i < bufferBarriersCount; i++) {
    auto* b = static_cast<const VulkanBuffer*>(bufferBarriers[i].buffer);
    if (!b || !dependencyFor(b->sync, bufferUse(bufferBarriers[i].accessBits, stages, stageSet), false, stageSet, &d)) continue;
    VkBufferMemoryBarrier m{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
    m.srcAccessMask = d.srcAccess;
    m.dstAccessMask = d.dstAccess;
    m.srcQueueFamilyIndex = m.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    m.buffer = b->buffer;
    m.size = VK_WHOLE_SIZE;
    bufferBarriers_.push_back(m);
    src |= d.srcStages;
    dst |= d.dstStages;
  }
  for (uint32_t i = 0; i < textureBarriersCount; i++) {
    auto* t = static_cast<const VulkanTexture*>(textureBarriers[i].texture);
    RenderTextureLayout layout = textureBarriers[i].layout;
    // Nothing can be made ready for "unknown"; and inside one render pass instance the
    // attachments' own writes are already ordered, so rendering goes on.
    if (!t || layout == RenderTextureLayout::UNKNOWN) continue;
    if (rendering_ && layout == t->layout && (layout == RenderTextureLayout::COLOR_WRITE || layout == RenderTextureLayout::DEPTH_WRITE) &&
        isAttachment(t))
      continue;
    if (!dependencyFor(t->sync, textureUse(layout, stages, stageSet), layout != t->layout, stageSet, &d)) continue;
    VkImageMemoryBarrier m{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    // Vulkan wants a depth image's custom sample locations named in its layout changes; without
    // them its contents may not survive.
    if (t->customSampleLocations) m.pNext = &t->sampleLocations;
    m.srcAccessMask = d.srcAccess;
    m.dstAccessMask = d.dstAccess;
    m.oldLayout = toVk(t->layout);
    m.newLayout = toVk(layout);
    m.srcQueueFamilyIndex = m.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    m.image = t->image;
    m.subresourceRange = {t->aspect(), 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
    imageBarriers_.push_back(m);
    t->layout = layout;
    src |= d.srcStages;
    dst |= d.dstStages;
  }
  // With nothing to wait for, an open rendering instance goes on uninterrupted.
  if (bufferBarriers_.empty() && imageBarriers_.empty()) return;
  // Buffer and layout barriers like these are not allowed inside a dynamic rendering instance.
  endRendering();
  empty_ = false;
  vkCmdPipelineBarrier(cb_, src, dst, 0, 0, nullptr, uint32_t(bufferBarriers_.size()), bufferBarriers_.data(), uint32_t(imageBarriers_.size()),
                       imageBarriers_.data());
}

void VulkanCommandList::setPipeline(const RenderPipeline* pipeline) {
  // A compute pipeline may be bound inside a render pass instance; only dispatches end it.
  auto* p = static_cast<const VulkanPipeline*>(pipeline);
  vkCmdBindPipeline(cb_, p->bindPoint, p->pipeline);
  empty_ = false;
}

// Only remembers the layout. setGraphicsDescriptorSet and setGraphicsPushConstants record nothing
// while it is null, so it has to be set before them.
void VulkanCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* layout) {
  graphicsLayout_ = static_cast<const VulkanPipelineLayout*>(layout);
}

void VulkanCommandList::setComputePipelineLayout(const RenderPipelineLayout* layout) {
  computeLayout_ = static_cast<const VulkanPipelineLayout*>(layout);
}

void VulkanCommandList::bindSet(VkPipelineBindPoint point, const VulkanPipelineLayout* layout, RenderDescriptorSet* set, uint32_t index) {
  if (!layout || !set) return;
  VkDescriptorSet s = static_cast<VulkanDescriptorSet*>(set)->set;
  vkCmdBindDescriptorSets(cb_, point, layout->layout, index, 1, &s, 0, nullptr);
  empty_ = false;
}

void VulkanCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* set, uint32_t setIndex) {
  bindSet(VK_PIPELINE_BIND_POINT_GRAPHICS, graphicsLayout_, set, setIndex);
}

void VulkanCommandList::setComputeDescriptorSet(RenderDescriptorSet* set, uint32_t setIndex) {
  bindSet(VK_PIPELINE_BIND_POINT_COMPUTE, computeLayout_, set, setIndex);
}

void VulkanCommandList::pushConstants(const VulkanPipelineLayout* layout, uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
  if (!layout || rangeIndex >= layout->pushConstantRanges.size()) return;
  const VkPushConstantRange& r = layout->pushConstantRanges[rangeIndex];
  // The offset counts from the start of the range: 4 in a range that begins at byte 16 writes at
  // byte 20. A size of 0 stands for the full size of the range. Vulkan needs every stage of the
  // range named, hence r.stageFlags.
  vkCmdPushConstants(cb_, layout->layout, r.stageFlags, r.offset + offset, size ? size : r.size, data);
  empty_ = false;
}

void VulkanCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
  pushConstants(graphicsLayout_, rangeIndex, data, offset, size);
}

void VulkanCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
  pushConstants(computeLayout_, rangeIndex, data, offset, size);
}

void VulkanCommandList::setVertexBuffers(uint32_t startSlot, const VertexBufferView* views, uint32_t viewCount, const RenderInputSlot*) {
  SmallArray<VkBuffer, 16> buffers(viewCount);
  SmallArray<VkDeviceSize, 16> offsets(viewCount);
  for (uint32_t i = 0; i < viewCount; i++) {
    buffers[i] = static_cast<const VulkanBuffer*>(views[i].buffer)->buffer;
    offsets[i] = views[i].offset;
  }
  if (viewCount) vkCmdBindVertexBuffers(cb_, startSlot, viewCount, buffers.data(), offsets.data());
  empty_ = false;
}

void VulkanCommandList::setIndexBuffer(const IndexBufferView* view) {
  // A null view or buffer keeps the index buffer bound before. Formats other than R16_UINT are
  // bound as 32-bit indices.
  if (!view || !view->buffer) return;
  vkCmdBindIndexBuffer(cb_, static_cast<const VulkanBuffer*>(view->buffer)->buffer, view->offset,
                       view->format == RenderFormat::R16_UINT ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
  empty_ = false;
}

void VulkanCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
  if (count == 0) return;
  // Only the first viewport is used; setScissors does the same with its rectangles.
  const RenderViewport& v = viewports[0];
  VkViewport vp{v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth};
  vkCmdSetViewport(cb_, 0, 1, &vp);
  empty_ = false;
}

void VulkanCommandList::setScissors(const RenderRect* rects, uint32_t count) {
  if (count == 0) return;
  const RenderRect& r = rects[0];
  // Vulkan rejects negative scissor offsets, so the rectangle is cut at the origin: left -10 and
  // right 100 become offset 0 and width 100. An inverted rectangle gets size 0 instead of wrapping
  // to a huge unsigned width.
  int32_t left = std::max(r.left, 0), top = std::max(r.top, 0);
  VkRect2D s{{left, top}, {uint32_t(std::max(r.right - left, 0)), uint32_t(std::max(r.bottom - top, 0))}};
  vkCmdSetScissor(cb_, 0, 1, &s);
  empty_ = false;
}

void VulkanCommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
  // Setting the same framebuffer again keeps the open instance, which saves a needless cut.
  if (framebuffer == framebuffer_) return;
  endRendering();
  resumed_ = false;
  framebuffer_ = static_cast<const VulkanFramebuffer*>(framebuffer);
}

// Clears the attachment over the rectangles (clipped to the framebuffer), or all of it.
static void clearAttachment(VkCommandBuffer cb, const VkClearAttachment& a, const RenderRect* rects, uint32_t count, uint32_t width, uint32_t height) {
  if (!rects || count == 0) {
    VkClearRect all{{{0, 0}, {width, height}}, 0, 1};
    vkCmdClearAttachments(cb, 1, &a, 1, &all);
    return;
  }
  SmallArray<VkClearRect, 16> out(count);
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; i++) {
    int32_t left = std::max(rects[i].left, 0), top = std::max(rects[i].top, 0);
    int32_t right = std::min<int32_t>(rects[i].right, int32_t(width)), bottom = std::min<int32_t>(rects[i].bottom, int32_t(height));
    // Vulkan requires clear rectangles to lie inside the render area and not be empty. In a
    // framebuffer 100 wide, -5 to 50 becomes 0 to 50, while 120 to 150 is dropped, as its right
    // side is cut to 100, short of 120.
    if (right > left && bottom > top) out[n++] = {{{left, top}, {uint32_t(right - left), uint32_t(bottom - top)}}, 0, 1};
  }
  if (n) vkCmdClearAttachments(cb, 1, &a, n, out.data());
}

void VulkanCommandList::clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* rects, uint32_t rectCount) {
  if (!framebuffer_ || attachmentIndex >= framebuffer_->colors.size()) return;
  // vkCmdClearAttachments works only inside a rendering instance, so a clear opens one just as a
  // draw does.
  ensureRendering();
  VkClearAttachment a{};
  a.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
  a.colorAttachment = attachmentIndex;
  a.clearValue.color = {{color.r, color.g, color.b, color.a}};
  clearAttachment(cb_, a, rects, rectCount, framebuffer_->width, framebuffer_->height);
  empty_ = false;
}

void VulkanCommandList::clearDepth(bool clearDepth, bool, float depthValue, uint32_t stencilValue, const RenderRect* rects, uint32_t rectCount) {
  // The depth formats of this interface have no stencil: only depth is cleared.
  if (!framebuffer_ || !framebuffer_->depth || !clearDepth) return;
  ensureRendering();
  VkClearAttachment a{};
  a.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
  // The stencil value has no effect, as the aspect mask names depth alone.
  a.clearValue.depthStencil = {depthValue, stencilValue};
  clearAttachment(cb_, a, rects, rectCount, framebuffer_->width, framebuffer_->height);
  empty_ = false;
}

void VulkanCommandList::drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex, uint32_t startInstance) {
  // Opens an instance if none is open. With no framebuffer set nothing is opened, and Vulkan does
  // not allow a draw outside rendering, so setFramebuffer has to come first.
  ensureRendering();
  vkCmdDraw(cb_, vertexCount, instanceCount, startVertex, startInstance);
  empty_ = false;
}

void VulkanCommandList::drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex,
                                             uint32_t startInstance) {
  ensureRendering();
  vkCmdDrawIndexed(cb_, indexCount, instanceCount, startIndex, baseVertex, startInstance);
  empty_ = false;
}

void VulkanCommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) {
  // Vulkan forbids dispatches inside a rendering instance. The next draw opens a new one with the
  // attachment barrier in front.
  endRendering();
  vkCmdDispatch(cb_, x, y, z);
  empty_ = false;
}

void VulkanCommandList::copyBufferRegion(RenderBuffer* dst, uint64_t dstOffset, const RenderBuffer* src, uint64_t srcOffset, uint64_t size) {
  endRendering();
  // VkBufferCopy takes the source offset first, the reverse of the parameter order here.
  VkBufferCopy region{srcOffset, dstOffset, size};
  vkCmdCopyBuffer(cb_, static_cast<const VulkanBuffer*>(src)->buffer, static_cast<VulkanBuffer*>(dst)->buffer, 1, &region);
  empty_ = false;
}

void VulkanCommandList::copyBuffer(RenderBuffer* dst, const RenderBuffer* src) {
  // The smaller of the two sizes is copied, so the region fits both buffers.
  copyBufferRegion(dst, 0, src, 0, std::min(dst->getDesc().size, src->getDesc().size));
}

// Copies have to name the layout the image is in, which barriers keeps in the texture. Vulkan does
// not accept UNDEFINED there, so GENERAL is named instead.
static VkImageLayout transferLayout(const VulkanTexture* t) {
  VkImageLayout l = toVk(t->layout);
  return l == VK_IMAGE_LAYOUT_UNDEFINED ? VK_IMAGE_LAYOUT_GENERAL : l;
}

// The buffer side of a buffer <-> texture copy. Rows and images are counted in whole blocks
// of block-compressed formats: a 2 x 2 mip of a BC texture still occupies one row of blocks.
static VkBufferImageCopy footprintRegion(const RenderTextureCopyLocation& footprint, uint32_t x, uint32_t y, uint32_t z) {
  const uint32_t block = RenderFormatBlockWidth(footprint.format), blockBytes = RenderFormatSize(footprint.format);
  const uint32_t rows = (std::max(footprint.height, 1u) + block - 1) / block;
  const uint64_t rowPitch = uint64_t(footprint.rowWidth / block) * blockBytes;
  VkBufferImageCopy region{};
  // Take BC1 with 8 bytes per block, a row width of 8 and a height of 2: rows is 1 and rowPitch is
  // 16. A copy to x 4, y 0, z 1 then starts 1 * 1 * 16 + 0 + 1 * 8 = 24 bytes after the
  // footprint's offset.
  region.bufferOffset = footprint.offset + uint64_t(z) * rows * rowPitch + uint64_t(y / block) * rowPitch + uint64_t(x / block) * blockBytes;
  // Vulkan counts row length and image height in texels, not bytes or blocks, so one row of BC
  // blocks is given as a height of 4.
  region.bufferRowLength = footprint.rowWidth;
  region.bufferImageHeight = rows * block;
  return region;
}

void VulkanCommandList::copyTextureRegion(const RenderTextureCopyLocation& dst, const RenderTextureCopyLocation& src, uint32_t dstX,
                                          uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) {
  endRendering();
  empty_ = false;
  // The pointers that are set decide the direction. In an upload the destination position applies
  // to the image, and the buffer is read from the footprint's offset.
  if (dst.texture && src.buffer) {
    auto* t = static_cast<const VulkanTexture*>(dst.texture);
    VkBufferImageCopy region = footprintRegion(src, 0, 0, 0);
    // The subresource index is used as a mip level of the first array layer, here and in the other
    // two cases.
    region.imageSubresource = {t->aspect(), dst.subresourceIndex, 0, 1};
    region.imageOffset = {int32_t(dstX), int32_t(dstY), int32_t(dstZ)};
    region.imageExtent = {src.width, std::max(src.height, 1u), std::max(src.depth, 1u)};
    vkCmdCopyBufferToImage(cb_, static_cast<const VulkanBuffer*>(src.buffer)->buffer, t->image, transferLayout(t), 1, &region);
  } else if (dst.buffer && src.texture) {
    auto* t = static_cast<const VulkanTexture*>(src.texture);
    // In a readback the destination position moves the start within the buffer, while srcBox
    // selects the texels; without a box the copy begins at the image origin and takes the
    // footprint's size.
    VkBufferImageCopy region = footprintRegion(dst, dstX, dstY, dstZ);
    region.imageSubresource = {t->aspect(), src.subresourceIndex, 0, 1};
    if (srcBox) {
      region.imageOffset = {srcBox->left, srcBox->top, srcBox->front};
      region.imageExtent = {uint32_t(srcBox->right - srcBox->left), uint32_t(srcBox->bottom - srcBox->top), uint32_t(srcBox->back - srcBox->front)};
    } else {
      region.imageExtent = {dst.width, std::max(dst.height, 1u), std::max(dst.depth, 1u)};
    }
    vkCmdCopyImageToBuffer(cb_, t->image, transferLayout(t), static_cast<const VulkanBuffer*>(dst.buffer)->buffer, 1, &region);
  } else if (dst.texture && src.texture) {
    auto* d = static_cast<const VulkanTexture*>(dst.texture);
    auto* s = static_cast<const VulkanTexture*>(src.texture);
    VkImageCopy region{};
    region.srcSubresource = {s->aspect(), src.subresourceIndex, 0, 1};
    region.dstSubresource = {d->aspect(), dst.subresourceIndex, 0, 1};
    region.dstOffset = {int32_t(dstX), int32_t(dstY), int32_t(dstZ)};
    if (srcBox) {
      region.srcOffset = {srcBox->left, srcBox->top, srcBox->front};
      region.extent = {uint32_t(srcBox->right - srcBox->left), uint32_t(srcBox->bottom - srcBox->top), uint32_t(srcBox->back - srcBox->front)};
    } else {
      // Without a box the full width and height of the mip are copied, one slice deep: mip 3 of a
      // 256 x 4 texture is 32 x 1, as 4 >> 3 alone would give 0.
      region.extent = {std::max(s->getDesc().width >> src.subresourceIndex, 1u), std::max(s->getDesc().height >> src.subresourceIndex, 1u), 1};
    }
    vkCmdCopyImage(cb_, s->image, transferLayout(s), d->image, transferLayout(d), 1, &region);
  }
}

void VulkanCommandList::copyTexture(RenderTexture* dst, const RenderTexture* src) {
  endRendering();
  auto* d = static_cast<VulkanTexture*>(dst);
  auto* s = static_cast<const VulkanTexture*>(src);
  const RenderTextureDesc& desc = s->getDesc();
  const uint32_t mips = std::max(std::min(desc.mipLevels, d->getDesc().mipLevels), 1u);
  SmallArray<VkImageCopy, 16> regions(mips);
  for (uint32_t mip = 0; mip < mips; mip++) {
    VkImageCopy& r = regions[mip];
    // Layers and sizes come from the source and the destination reuses its aspect, so the
    // destination needs the same aspect, at least as many layers and room for each copied mip.
    r.srcSubresource = {s->aspect(), mip, 0, std::max(desc.arraySize, 1u)};
    r.dstSubresource = r.srcSubresource;
    r.extent = {std::max(desc.width >> mip, 1u), std::max(desc.height >> mip, 1u), std::max(desc.depth >> mip, 1u)};
  }
  vkCmdCopyImage(cb_, s->image, transferLayout(s), d->image, transferLayout(d), mips, regions.data());
  empty_ = false;
}

void VulkanCommandList::resolveTexture(RenderTexture* dst, const RenderTexture* src) {
  RenderRect all{0, 0, int32_t(src->getDesc().width), int32_t(src->getDesc().height)};
  resolveTextureRegion(dst, 0, 0, src, &all);
}

void VulkanCommandList::resolveTextureRegion(RenderTexture* dst, uint32_t dstX, uint32_t dstY, const RenderTexture* src, const RenderRect* srcRect) {
  endRendering();
  auto* d = static_cast<VulkanTexture*>(dst);
  auto* s = static_cast<const VulkanTexture*>(src);
  RenderRect r = srcRect ? *srcRect : RenderRect{0, 0, int32_t(s->getDesc().width), int32_t(s->getDesc().height)};
  VkImageResolve region{};
  // Resolves work on colour, from the first mip and layer of the source to the first mip and layer
  // of the destination.
  region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.dstSubresource = region.srcSubresource;
  region.srcOffset = {r.left, r.top, 0};
  region.dstOffset = {int32_t(dstX), int32_t(dstY), 0};
  // The rectangle has to be ordered, right beyond left and bottom beyond top: a negative
  // difference would wrap to a huge unsigned extent.
  region.extent = {uint32_t(r.right - r.left), uint32_t(r.bottom - r.top), 1};
  vkCmdResolveImage(cb_, s->image, transferLayout(s), d->image, transferLayout(d), 1, &region);
  empty_ = false;
}

void VulkanCommandList::discardTexture(RenderTexture*) {
  // Vulkan has no discard outside render passes; the layout change from UNKNOWN already
  // tells the driver the old contents are not needed.
}

void VulkanCommandList::resetQueryPool(RenderQueryPool* pool, uint32_t first, uint32_t count) {
  // Query pools cannot be reset inside a rendering instance. Vulkan needs a query reset before
  // each new write, so this comes before writeTimestamp for the same index.
  endRendering();
  vkCmdResetQueryPool(cb_, static_cast<VulkanQueryPool*>(pool)->pool, first, count);
  empty_ = false;
}

void VulkanCommandList::writeTimestamp(RenderQueryPool* pool, uint32_t index) {
  // The bottom of pipe stage takes the time once the commands recorded before it have completed.
  // Timestamps are allowed inside a rendering instance, so an open one goes on.
  vkCmdWriteTimestamp(cb_, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, static_cast<VulkanQueryPool*>(pool)->pool, index);
  empty_ = false;
}

} // namespace rhi::vk
