/*
 * Turns each call that would issue GPU work into one entry appended to a single vector, so the
 * vector is the call sequence itself. The recording methods go through one private helper that
 * appends the entry and sets its kind and object; they then fill in just the fields that kind uses
 * and leave the rest at their defaults. The query methods scan the same vector from front to back,
 * so their answers follow call order. Arrays passed by pointer are copied into the entry and may
 * be reused by the caller afterwards.
 */
#include "recording_command_list.h"

namespace rhitest {

using Kind = RecordedCommand::Kind;

// The returned reference points into the vector and stays valid only until the next entry is
// appended, so callers fill it in at once and do not keep it.
RecordedCommand& RecordingCommandList::add(Kind kind, const void* object) {
  RecordedCommand& c = commands.emplace_back();
  c.kind = kind;
  c.object = object;
  return c;
}

// The result points at elements of commands. Recording another command may reallocate the vector
// and leave these pointers dangling, so query after recording is finished.
std::vector<const RecordedCommand*> RecordingCommandList::all(Kind kind) const {
  std::vector<const RecordedCommand*> out;
  for (const RecordedCommand& c : commands) {
    if (c.kind == kind) out.push_back(&c);
  }
  return out;
}

// Null when no such command was recorded. The pointer has the same lifetime as those from all().
const RecordedCommand* RecordingCommandList::first(Kind kind) const {
  for (const RecordedCommand& c : commands) {
    if (c.kind == kind) return &c;
  }
  return nullptr;
}

// Scans to the end without stopping early, so a later barrier overwrites an earlier one: for a
// texture named in commands 2 and 7, the layout from 7 is returned. Textures are matched by
// address.
rhi::RenderTextureLayout RecordingCommandList::lastLayout(const rhi::RenderTexture* texture) const {
  rhi::RenderTextureLayout layout = rhi::RenderTextureLayout::UNKNOWN;
  for (const RecordedCommand& c : commands) {
    // Entries of other kinds have an empty textures list, so no check of the kind is needed.
    for (const rhi::RenderTextureBarrier& b : c.textures) {
      if (b.texture == texture) layout = b.layout;
    }
  }
  return layout;
}

// One call makes one entry however many barriers it carries, so a test can tell a batch from
// separate calls. A count of zero leaves that list empty.
void RecordingCommandList::barriers(uint32_t stages, const rhi::RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                                    const rhi::RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) {
  RecordedCommand& c = add(Kind::Barriers);
  c.stages = stages;
  c.buffers.assign(bufferBarriers, bufferBarriers + bufferBarriersCount);
  c.textures.assign(textureBarriers, textureBarriers + textureBarriersCount);
}

void RecordingCommandList::setPipeline(const rhi::RenderPipeline* pipeline) { add(Kind::SetPipeline, pipeline); }
void RecordingCommandList::setGraphicsPipelineLayout(const rhi::RenderPipelineLayout* layout) { add(Kind::SetGraphicsLayout, layout); }
void RecordingCommandList::setComputePipelineLayout(const rhi::RenderPipelineLayout* layout) { add(Kind::SetComputeLayout, layout); }
void RecordingCommandList::setGraphicsDescriptorSet(rhi::RenderDescriptorSet* set, uint32_t setIndex) {
  add(Kind::SetGraphicsSet, set).index = setIndex;
}
void RecordingCommandList::setComputeDescriptorSet(rhi::RenderDescriptorSet* set, uint32_t setIndex) {
  add(Kind::SetComputeSet, set).index = setIndex;
}

// The offset goes into counts[0] and the size is just data.size(). The bytes start at data[0]
// whatever the offset: offset 16 with size 8 gives counts[0] = 16 and 8 bytes, which as() reads
// from the first one.
void RecordingCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
  RecordedCommand& c = add(Kind::GraphicsPush);
  c.index = rangeIndex;
  c.counts[0] = offset;
  c.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

// Same layout of fields as the graphics version; only the kind tells the two apart.
void RecordingCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
  RecordedCommand& c = add(Kind::ComputePush);
  c.index = rangeIndex;
  c.counts[0] = offset;
  c.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

// Keeps just the fact and the position of the call; none of the arguments are stored.
void RecordingCommandList::setVertexBuffers(uint32_t, const VertexBufferView*, uint32_t, const rhi::RenderInputSlot*) { add(Kind::VertexBuffers); }
// A null view still adds an entry, with a null object, so the call remains visible in the
// sequence.
void RecordingCommandList::setIndexBuffer(const IndexBufferView* view) { add(Kind::IndexBuffer, view != nullptr ? view->buffer : nullptr); }

void RecordingCommandList::setViewports(const rhi::RenderViewport* viewports, uint32_t count) {
  add(Kind::Viewports).viewports.assign(viewports, viewports + count);
}

void RecordingCommandList::setScissors(const rhi::RenderRect* rects, uint32_t count) { add(Kind::Scissors).scissors.assign(rects, rects + count); }
void RecordingCommandList::setFramebuffer(const rhi::RenderFramebuffer* framebuffer) { add(Kind::SetFramebuffer, framebuffer); }

void RecordingCommandList::clearColor(uint32_t attachmentIndex, rhi::RenderColor color, const rhi::RenderRect* rects, uint32_t rectCount) {
  RecordedCommand& c = add(Kind::ClearColor);
  c.index = attachmentIndex;
  c.color = color;
  // With null rects the list stays empty whatever rectCount says.
  if (rects != nullptr) c.scissors.assign(rects, rects + rectCount);
}

// Of the values, only the depth is kept; the two flags and the unnamed integer are dropped.
void RecordingCommandList::clearDepth(bool, bool, float depthValue, uint32_t, const rhi::RenderRect* rects, uint32_t rectCount) {
  RecordedCommand& c = add(Kind::ClearDepth);
  c.depth = depthValue;
  if (rects != nullptr) c.scissors.assign(rects, rects + rectCount);
}

// drawInstanced(3, 1, 0, 0) is stored as counts {3, 1, 0, 0}.
void RecordingCommandList::drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex, uint32_t startInstance) {
  RecordedCommand& c = add(Kind::Draw);
  c.counts[0] = vertexCount;
  c.counts[1] = instanceCount;
  c.counts[2] = startVertex;
  c.counts[3] = startInstance;
}

// Uses the same four slots as drawInstanced, with indices in place of vertices. The base vertex is
// not stored, so a test cannot check it here.
void RecordingCommandList::drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t,
                                                uint32_t startInstance) {
  RecordedCommand& c = add(Kind::DrawIndexed);
  c.counts[0] = indexCount;
  c.counts[1] = instanceCount;
  c.counts[2] = startIndex;
  c.counts[3] = startInstance;
}

void RecordingCommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) {
  RecordedCommand& c = add(Kind::Dispatch);
  c.counts[0] = x;
  c.counts[1] = y;
  c.counts[2] = z;
}

// Offsets are stored destination first, then source, then size: copying 256 bytes from offset 64
// to offset 0 gives {0, 64, 256}.
void RecordingCommandList::copyBufferRegion(rhi::RenderBuffer* dst, uint64_t dstOffset, const rhi::RenderBuffer* src, uint64_t srcOffset,
                                            uint64_t size) {
  RecordedCommand& c = add(Kind::CopyBufferRegion, dst);
  c.source = src;
  c.offsets[0] = dstOffset;
  c.offsets[1] = srcOffset;
  c.offsets[2] = size;
}

void RecordingCommandList::copyBuffer(rhi::RenderBuffer* dst, const rhi::RenderBuffer* src) { add(Kind::CopyBuffer, dst).source = src; }

void RecordingCommandList::copyTextureRegion(const rhi::RenderTextureCopyLocation& dst, const rhi::RenderTextureCopyLocation& src,
                                             uint32_t dstX, uint32_t dstY, uint32_t dstZ, const rhi::RenderBox*) {
  // A location may name a texture or a buffer; the texture wins when it is set. The cast gives
  // both branches of the conditional a common pointer type. The source box is not recorded.
  RecordedCommand& c = add(Kind::CopyTextureRegion, dst.texture ? static_cast<const void*>(dst.texture) : dst.buffer);
  c.source = src.texture ? static_cast<const void*>(src.texture) : src.buffer;
  c.counts[0] = dstX;
  c.counts[1] = dstY;
  c.counts[2] = dstZ;
  c.copyDestination = dst;
  c.copySource = src;
}

void RecordingCommandList::copyTexture(rhi::RenderTexture* dst, const rhi::RenderTexture* src) { add(Kind::CopyTexture, dst).source = src; }
void RecordingCommandList::resolveTexture(rhi::RenderTexture* dst, const rhi::RenderTexture* src) { add(Kind::ResolveTexture, dst).source = src; }

void RecordingCommandList::resolveTextureRegion(rhi::RenderTexture* dst, uint32_t dstX, uint32_t dstY, const rhi::RenderTexture* src,
                                                const rhi::RenderRect* srcRect) {
  RecordedCommand& c = add(Kind::ResolveTextureRegion, dst);
  c.source = src;
  c.counts[0] = dstX;
  c.counts[1] = dstY;
  // The source rectangle shares the scissors list: one element when it was given, none when it was
  // null.
  if (srcRect) c.scissors.push_back(*srcRect);
}

void RecordingCommandList::discardTexture(rhi::RenderTexture* texture) { add(Kind::Discard, texture); }
// Both query calls share one kind and drop their arguments, so such an entry marks only where a
// query command fell.
void RecordingCommandList::resetQueryPool(rhi::RenderQueryPool*, uint32_t, uint32_t) { add(Kind::Query); }
void RecordingCommandList::writeTimestamp(rhi::RenderQueryPool*, uint32_t) { add(Kind::Query); }

} // namespace rhitest
