#pragma once
// A command list that keeps every command it is given instead of recording GPU work, so a
// test can check the barriers, bindings, push constants, viewports and dispatches of a pass.
// Objects are kept by pointer and never followed.
#include <cstdint>
#include <cstring>
#include <vector>
#include "rhi/rhi.h"

namespace rhitest {

struct RecordedCommand {
  enum class Kind {
    Barriers, SetPipeline, SetGraphicsLayout, SetComputeLayout, SetGraphicsSet, SetComputeSet, GraphicsPush, ComputePush,
    VertexBuffers, IndexBuffer, Viewports, Scissors, SetFramebuffer, ClearColor, ClearDepth, Draw, DrawIndexed, Dispatch,
    CopyBufferRegion, CopyBuffer, CopyTextureRegion, CopyTexture, ResolveTexture, ResolveTextureRegion, Discard, Query
  };
  Kind kind;
  uint32_t stages = 0;
  std::vector<rhi::RenderBufferBarrier> buffers;
  std::vector<rhi::RenderTextureBarrier> textures;
  const void* object = nullptr;   // pipeline, layout, set, framebuffer, or the destination
  const void* source = nullptr;   // the source of copies and resolves
  uint32_t index = 0;             // set index, push-constant range, attachment
  std::vector<uint8_t> data;      // push constants
  uint32_t counts[4] = {};        // draw and dispatch counts; region offsets
  uint64_t offsets[3] = {};       // copy offsets and size
  std::vector<rhi::RenderViewport> viewports;
  std::vector<rhi::RenderRect> scissors;   // also the rectangles of a clear (none: the whole attachment)
  rhi::RenderColor color;
  float depth = 0;
  // Both ends of copyTextureRegion as given (buffer footprints included).
  rhi::RenderTextureCopyLocation copyDestination, copySource;

  // The push-constant bytes as a record of type T.
  template <class T> T as() const {
    T value{};
    std::memcpy(&value, data.data(), data.size() < sizeof(T) ? data.size() : sizeof(T));
    return value;
  }
};

class RecordingCommandList : public rhi::RenderCommandList {
public:
  std::vector<RecordedCommand> commands;
  int begins = 0, ends = 0;

  // The commands of one kind, in order.
  std::vector<const RecordedCommand*> all(RecordedCommand::Kind kind) const;
  const RecordedCommand* first(RecordedCommand::Kind kind) const;
  // The layout a texture was last given by a barrier (UNKNOWN when none).
  rhi::RenderTextureLayout lastLayout(const rhi::RenderTexture* texture) const;

  void begin() override { begins++; }
  void end() override { ends++; }
  bool isEmpty() const override { return commands.empty(); }
  void barriers(uint32_t stages, const rhi::RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                const rhi::RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
  void setPipeline(const rhi::RenderPipeline* pipeline) override;
  void setGraphicsPipelineLayout(const rhi::RenderPipelineLayout* layout) override;
  void setComputePipelineLayout(const rhi::RenderPipelineLayout* layout) override;
  void setGraphicsDescriptorSet(rhi::RenderDescriptorSet* set, uint32_t setIndex) override;
  void setComputeDescriptorSet(rhi::RenderDescriptorSet* set, uint32_t setIndex) override;
  void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
  void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
  void setVertexBuffers(uint32_t, const VertexBufferView*, uint32_t, const rhi::RenderInputSlot*) override;
  void setIndexBuffer(const IndexBufferView*) override;
  void setViewports(const rhi::RenderViewport* viewports, uint32_t count) override;
  void setScissors(const rhi::RenderRect* rects, uint32_t count) override;
  void setFramebuffer(const rhi::RenderFramebuffer* framebuffer) override;
  void clearColor(uint32_t attachmentIndex, rhi::RenderColor color, const rhi::RenderRect*, uint32_t) override;
  void clearDepth(bool, bool, float depthValue, uint32_t, const rhi::RenderRect*, uint32_t) override;
  void drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex, uint32_t startInstance) override;
  void drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex,
                            uint32_t startInstance) override;
  void dispatch(uint32_t x, uint32_t y, uint32_t z) override;
  void copyBufferRegion(rhi::RenderBuffer* dst, uint64_t dstOffset, const rhi::RenderBuffer* src, uint64_t srcOffset, uint64_t size) override;
  void copyBuffer(rhi::RenderBuffer* dst, const rhi::RenderBuffer* src) override;
  void copyTextureRegion(const rhi::RenderTextureCopyLocation& dst, const rhi::RenderTextureCopyLocation& src, uint32_t dstX,
                         uint32_t dstY, uint32_t dstZ, const rhi::RenderBox* srcBox) override;
  void copyTexture(rhi::RenderTexture* dst, const rhi::RenderTexture* src) override;
  void resolveTexture(rhi::RenderTexture* dst, const rhi::RenderTexture* src) override;
  void resolveTextureRegion(rhi::RenderTexture* dst, uint32_t dstX, uint32_t dstY, const rhi::RenderTexture* src,
                            const rhi::RenderRect* srcRect) override;
  void discardTexture(rhi::RenderTexture* texture) override;
  void resetQueryPool(rhi::RenderQueryPool*, uint32_t, uint32_t) override;
  void writeTimestamp(rhi::RenderQueryPool*, uint32_t) override;

private:
  RecordedCommand& add(RecordedCommand::Kind kind, const void* object = nullptr);
};

} // namespace rhitest
