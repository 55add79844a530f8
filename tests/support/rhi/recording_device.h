#pragma once
// A render device that hands every call to a real one and keeps what it was asked to make:
// sampler, shader, layout and pipeline descriptions (copied, so they outlive the caller's
// storage), keyed by the object returned. It can also refuse chosen kinds of objects (return
// null, as a device that fails to make them), after reporting the refusal on standard error
// as the real back end does. The renderer makes shaders and pipelines on several threads at
// once (the uber shader's creation threads), so every record is kept under one lock.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>
#include "rhi/rhi.h"

namespace rhitest {

class RecordingDevice : public rhi::RenderDevice {
public:
  explicit RecordingDevice(rhi::RenderDevice* inner) : inner_(inner) {}

  enum class Kind { Shader, Sampler, PipelineLayout, ComputePipeline, GraphicsPipeline, DescriptorSet };
  std::set<Kind> refuse;

  struct ShaderCall {
    const void* data;
    uint64_t size;
    std::string entryPoint;
    rhi::RenderShaderFormat format;
    const rhi::RenderShader* result;
  };
  struct LayoutRecord {
    std::vector<rhi::RenderPushConstantRange> pushConstants;
    std::vector<std::vector<rhi::RenderDescriptorRange>> sets;   // immutable-sampler pointers kept
    std::vector<std::vector<std::vector<const rhi::RenderSampler*>>> samplers;  // per set, per range
    std::vector<rhi::RenderDescriptorSetDesc> setDescs;          // flags and sizes (range pointers not kept)
  };

  std::vector<rhi::RenderSamplerDesc> samplers;
  std::vector<ShaderCall> shaders;
  std::map<const rhi::RenderPipelineLayout*, LayoutRecord> layouts;
  std::map<const rhi::RenderPipeline*, rhi::RenderComputePipelineDesc> computePipelines;
  std::map<const rhi::RenderPipeline*, rhi::RenderGraphicsPipelineDesc> graphicsPipelines;
  // Every make call in order: "shader", "sampler", "layout", "compute", "graphics", "set".
  std::vector<std::string> calls;

  // What the device reports instead of the real device's answers, where set: the sample
  // counts of a format, its description, its capabilities.
  std::map<rhi::RenderFormat, uint32_t> sampleCounts;
  std::optional<rhi::RenderDeviceDescription> description;
  std::optional<rhi::RenderDeviceCapabilities> capabilities;
  // With wrapTextures, textures come wrapped so that the names given to them are kept in
  // textureNames. Only for work recorded on a RecordingCommandList: the real device cannot
  // use the wrappers.
  bool wrapTextures = false;
  std::map<const rhi::RenderTexture*, std::string> textureNames;

  std::unique_ptr<rhi::RenderCommandQueue> createCommandQueue(rhi::RenderCommandListType type) override { return inner_->createCommandQueue(type); }
  std::unique_ptr<rhi::RenderBuffer> createBuffer(const rhi::RenderBufferDesc& desc) override { return inner_->createBuffer(desc); }
  std::unique_ptr<rhi::RenderTexture> createTexture(const rhi::RenderTextureDesc& desc) override;
  std::unique_ptr<rhi::RenderSampler> createSampler(const rhi::RenderSamplerDesc& desc) override;
  std::unique_ptr<rhi::RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName, rhi::RenderShaderFormat format) override;
  std::unique_ptr<rhi::RenderPipeline> createComputePipeline(const rhi::RenderComputePipelineDesc& desc) override;
  std::unique_ptr<rhi::RenderPipeline> createGraphicsPipeline(const rhi::RenderGraphicsPipelineDesc& desc) override;
  std::unique_ptr<rhi::RenderPipelineLayout> createPipelineLayout(const rhi::RenderPipelineLayoutDesc& desc) override;
  std::unique_ptr<rhi::RenderDescriptorSet> createDescriptorSet(const rhi::RenderDescriptorSetDesc& desc) override;
  std::unique_ptr<rhi::RenderFramebuffer> createFramebuffer(const rhi::RenderFramebufferDesc& desc) override { return inner_->createFramebuffer(desc); }
  std::unique_ptr<rhi::RenderCommandFence> createCommandFence() override { return inner_->createCommandFence(); }
  std::unique_ptr<rhi::RenderCommandSemaphore> createCommandSemaphore() override { return inner_->createCommandSemaphore(); }
  std::unique_ptr<rhi::RenderQueryPool> createQueryPool(uint32_t queryCount) override { return inner_->createQueryPool(queryCount); }
  std::unique_ptr<rhi::RenderPool> createPool(const rhi::RenderPoolDesc& desc) override { return inner_->createPool(desc); }
  uint32_t getSampleCountsSupported(rhi::RenderFormat format) const override;
  const rhi::RenderDeviceCapabilities& getCapabilities() const override { return capabilities ? *capabilities : inner_->getCapabilities(); }
  const rhi::RenderDeviceDescription& getDescription() const override { return description ? *description : inner_->getDescription(); }
  rhi::RenderMemoryStats getMemoryStats() const override { return inner_->getMemoryStats(); }
  void waitIdle() const override { inner_->waitIdle(); }
  rhi::RenderNativeHandles getNativeHandles() const override { return inner_->getNativeHandles(); }
  std::unique_ptr<rhi::RenderNativeRenderPass> createNativeRenderPass(rhi::RenderFormat format) override {
    return inner_->createNativeRenderPass(format);
  }

  static const char* name(Kind kind);
  rhi::RenderDevice* inner() const { return inner_; }

private:
  friend class NamedTexture;
  bool refused(Kind kind, const char* what);
  rhi::RenderDevice* inner_;
  std::mutex records_;
};

// Test names and messages show the kind by name.
inline void PrintTo(RecordingDevice::Kind kind, std::ostream* os) { *os << RecordingDevice::name(kind); }

// A render interface whose devices are RecordingDevices around one existing device (the test
// fixture's), each set up by `configure` before it is handed out.
class WrappingInterface : public rhi::RenderInterface {
public:
  WrappingInterface(rhi::RenderInterface* inner, rhi::RenderDevice* device) : inner_(inner), device_(device) {}
  std::unique_ptr<rhi::RenderDevice> createDevice(const std::string&) override;
  const rhi::RenderInterfaceCapabilities& getCapabilities() const override { return inner_->getCapabilities(); }

  std::function<void(RecordingDevice&)> configure;
  RecordingDevice* lastDevice = nullptr;   // owned by whoever took it
  int devicesMade = 0;

private:
  rhi::RenderInterface* inner_;
  rhi::RenderDevice* device_;
};

// A render interface that reports a chosen shader format and makes no devices.
class FormatInterface : public rhi::RenderInterface {
public:
  explicit FormatInterface(rhi::RenderShaderFormat format) { caps_.shaderFormat = format; }
  std::unique_ptr<rhi::RenderDevice> createDevice(const std::string&) override { return nullptr; }
  const rhi::RenderInterfaceCapabilities& getCapabilities() const override { return caps_; }

private:
  rhi::RenderInterfaceCapabilities caps_;
};

} // namespace rhitest
