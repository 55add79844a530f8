/*
 * Puts a recording layer in front of a real device. For the kinds that can be refused, a make call
 * is first logged and checked against the refusal set, then passed to the inner device, and what
 * is worth keeping is stored under the lock. The inner device is called without the lock held, so
 * slow creations can overlap. Textures skip the refusal check and may come back in a wrapper that
 * shares the device's lock and name table.
 */
#include "recording_device.h"

#include <cstdio>

namespace rhitest {

// There is no default case, so compilers that check switches can point out a kind added without a
// name. The final return covers values outside the enumeration.
const char* RecordingDevice::name(Kind kind) {
  switch (kind) {
    case Kind::Shader: return "Shader";
    case Kind::Sampler: return "Sampler";
    case Kind::PipelineLayout: return "PipelineLayout";
    case Kind::ComputePipeline: return "ComputePipeline";
    case Kind::GraphicsPipeline: return "GraphicsPipeline";
    case Kind::DescriptorSet: return "DescriptorSet";
  }
  return "?";
}

// Logs the call before deciding, so calls includes refused ones. It takes the lock itself and the
// mutex is not recursive, so callers must not hold it.
bool RecordingDevice::refused(Kind kind, const char* what) {
  std::lock_guard lock(records_);
  calls.push_back(what);
  if (!refuse.count(kind)) return false;
  std::fprintf(stderr, "test device: refused to make a %s\n", what);
  return true;
}

std::unique_ptr<rhi::RenderSampler> RecordingDevice::createSampler(const rhi::RenderSamplerDesc& desc) {
  {
    // The enclosing scope releases this lock before refused() takes it again. The description is
    // stored first, so samplers also lists refused requests.
    std::lock_guard lock(records_);
    samplers.push_back(desc);
  }
  if (refused(Kind::Sampler, "sampler")) return nullptr;
  return inner_->createSampler(desc);
}

std::unique_ptr<rhi::RenderShader> RecordingDevice::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                                 rhi::RenderShaderFormat format) {
  std::unique_ptr<rhi::RenderShader> shader;
  if (!refused(Kind::Shader, "shader")) shader = inner_->createShader(data, size, entryPointName, format);
  std::lock_guard lock(records_);
  // Recorded even when refused or failed, with a null result. The shader bytes are kept by address
  // and size only, and a null entry point becomes an empty string.
  shaders.push_back({data, size, entryPointName ? entryPointName : "", format, shader.get()});
  return shader;
}

std::unique_ptr<rhi::RenderPipeline> RecordingDevice::createComputePipeline(const rhi::RenderComputePipelineDesc& desc) {
  if (refused(Kind::ComputePipeline, "compute")) return nullptr;
  auto pipeline = inner_->createComputePipeline(desc);
  std::lock_guard lock(records_);
  // Only pipelines that were really made get an entry. Entries are not removed when the pipeline
  // dies, so a later one at the same address replaces the old description.
  if (pipeline) computePipelines[pipeline.get()] = desc;
  return pipeline;
}

std::unique_ptr<rhi::RenderPipeline> RecordingDevice::createGraphicsPipeline(const rhi::RenderGraphicsPipelineDesc& desc) {
  if (refused(Kind::GraphicsPipeline, "graphics")) return nullptr;
  auto pipeline = inner_->createGraphicsPipeline(desc);
  std::lock_guard lock(records_);
  if (pipeline) graphicsPipelines[pipeline.get()] = desc;
  return pipeline;
}

std::unique_ptr<rhi::RenderPipelineLayout> RecordingDevice::createPipelineLayout(const rhi::RenderPipelineLayoutDesc& desc) {
  if (refused(Kind::PipelineLayout, "layout")) return nullptr;
  auto layout = inner_->createPipelineLayout(desc);
  if (!layout) return layout;
  // Built outside the lock, since it touches only locals and the caller's description; just the
  // final insertion needs it.
  LayoutRecord record;
  record.pushConstants.assign(desc.pushConstantRanges, desc.pushConstantRanges + desc.pushConstantRangesCount);
  // setDescs, sets and samplers grow together, so index s means the same set in all three.
  for (uint32_t s = 0; s < desc.descriptorSetDescsCount; s++) {
    const rhi::RenderDescriptorSetDesc& set = desc.descriptorSetDescs[s];
    record.setDescs.push_back(set);
    record.sets.emplace_back(set.descriptorRanges, set.descriptorRanges + set.descriptorRangesCount);
    auto& samplerLists = record.samplers.emplace_back();
    for (uint32_t r = 0; r < set.descriptorRangesCount; r++) {
      const rhi::RenderDescriptorRange& range = set.descriptorRanges[r];
      // Each range gets a list, even an empty one, to keep indices aligned: a plain range followed
      // by one with two immutable samplers gives {{}, {a, b}}.
      auto& list = samplerLists.emplace_back();
      if (range.immutableSampler) list.assign(range.immutableSampler, range.immutableSampler + range.count);
    }
  }
  std::lock_guard lock(records_);
  layouts[layout.get()] = std::move(record);
  return layout;
}

std::unique_ptr<rhi::RenderDescriptorSet> RecordingDevice::createDescriptorSet(const rhi::RenderDescriptorSetDesc& desc) {
  if (refused(Kind::DescriptorSet, "set")) return nullptr;
  return inner_->createDescriptorSet(desc);
}

// A texture that keeps the names it is given; everything else goes to the real one.
class NamedTexture : public rhi::RenderTexture {
public:
  NamedTexture(std::unique_ptr<rhi::RenderTexture> inner, RecordingDevice* device) : inner_(std::move(inner)), device_(device) {}
  // Drops the name so that a new texture at the same address does not inherit it. The device must
  // outlive its wrapped textures.
  ~NamedTexture() override {
    std::lock_guard lock(device_->records_);
    device_->textureNames.erase(this);
  }
  std::unique_ptr<rhi::RenderTextureView> createTextureView(const rhi::RenderTextureViewDesc& desc) override {
    return inner_->createTextureView(desc);
  }
  void setName(const std::string& name) override {
    {
      // Held only for the map update, not while the inner texture is named.
      std::lock_guard lock(device_->records_);
      device_->textureNames[this] = name;
    }
    inner_->setName(name);
  }
  const rhi::RenderTextureDesc& getDesc() const override { return inner_->getDesc(); }

private:
  std::unique_ptr<rhi::RenderTexture> inner_;
  RecordingDevice* device_;
};

std::unique_ptr<rhi::RenderTexture> RecordingDevice::createTexture(const rhi::RenderTextureDesc& desc) {
  auto texture = inner_->createTexture(desc);
  // The flag is read on each call, so textures made before it was set stay unwrapped.
  if (!texture || !wrapTextures) return texture;
  return std::make_unique<NamedTexture>(std::move(texture), this);
}

uint32_t RecordingDevice::getSampleCountsSupported(rhi::RenderFormat format) const {
  auto it = sampleCounts.find(format);
  // An override wins whenever the format has an entry, even one of 0.
  return it != sampleCounts.end() ? it->second : inner_->getSampleCountsSupported(format);
}

std::unique_ptr<rhi::RenderDevice> WrappingInterface::createDevice(const std::string&) {
  auto device = std::make_unique<RecordingDevice>(device_);
  if (configure) configure(*device);
  // Moving the unique_ptr out to the caller keeps the address, so this stays valid until the new
  // owner destroys the device.
  lastDevice = device.get();
  devicesMade++;
  return device;
}

} // namespace rhitest
