#pragma once
// One Vulkan device (lavapipe in CI) for a whole test program, with the validation layers on:
// any validation error fails the test that caused it.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include "rhi/rhi.h"

namespace rhitest {

class RhiTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Ends the list, submits it and waits for it; begins nothing.
  void submitAndWait();
  // Appends a copy of a 2D texture of 4-byte texels to the list, submits, waits, and begins
  // the list again; one u32 per texel (see readTexels).
  std::vector<uint32_t> readTexture(rhi::RenderTexture* texture);
  std::unique_ptr<rhi::RenderShader> shader(const uint8_t* data, size_t size, const char* entry);

  static rhi::RenderInterface* interface_;
  static rhi::RenderDevice* device_;
  rhi::RenderCommandQueue* queue_ = nullptr;
  rhi::RenderCommandList* list_ = nullptr;
  rhi::RenderCommandFence* fence_ = nullptr;

  static std::vector<std::string> validationErrors();

public:
  static void releaseDevice();

private:
  static std::unique_ptr<rhi::RenderInterface> ownedInterface_;
  static std::unique_ptr<rhi::RenderDevice> ownedDevice_;
  static std::unique_ptr<rhi::RenderCommandQueue> ownedQueue_;
  static std::unique_ptr<rhi::RenderCommandList> ownedList_;
  static std::unique_ptr<rhi::RenderCommandFence> ownedFence_;
  size_t errorsBefore_ = 0;
};

// Copies a 2D texture of 4-byte texels into a read-back buffer through `list`, lets `flush`
// end, submit and wait for the list, and returns one u32 per texel. RGBA8 pictures are also
// written into the run folder under the running test's name, for a person to look at.
std::vector<uint32_t> readTexels(rhi::RenderDevice* device, rhi::RenderCommandList* list, rhi::RenderTexture* texture,
                                 const std::function<void()>& flush);

// The flat shaders' push constants: a colour (and a second one for dual-source blending) and
// the depth of their full-screen triangle.
struct alignas(16) FlatParams {
  float color[4];
  float second[4];
  float depth;
};
// Pipeline layout with the flat shaders' push constants (vertex and pixel stages) and sets.
std::unique_ptr<rhi::RenderPipelineLayout> flatLayout(rhi::RenderDevice* device, const rhi::RenderDescriptorSetDesc* sets = nullptr,
                                                      uint32_t setCount = 0);
// A triangle-list pipeline drawing into one RGBA8 target, no depth, no blending.
rhi::RenderGraphicsPipelineDesc flatPipeline(const rhi::RenderPipelineLayout* layout, const rhi::RenderShader* vs, const rhi::RenderShader* ps);

// The fill compute shader (element i of one read-write structured buffer = i x its
// specialisation constant 0 + add, for i < count) with its layout; push constants {add, count}.
class FillPass {
public:
  explicit FillPass(rhi::RenderDevice* device);
  FillPass(const FillPass&) = delete;
  FillPass& operator=(const FillPass&) = delete;
  std::unique_ptr<rhi::RenderPipeline> pipeline(const rhi::RenderSpecConstant* constants = nullptr, uint32_t constantCount = 0) const;
  std::unique_ptr<rhi::RenderDescriptorSet> set(rhi::RenderBuffer* output, uint64_t size) const;
  // Binds the pipeline, layout and set and dispatches enough 64-wide groups for count.
  void dispatch(rhi::RenderCommandList* list, const rhi::RenderPipeline* pipeline, rhi::RenderDescriptorSet* set, uint32_t add, uint32_t count) const;

  rhi::RenderDevice* device;
  rhi::RenderDescriptorRange range;
  rhi::RenderDescriptorSetDesc setDesc;
  std::unique_ptr<rhi::RenderShader> shader;
  std::unique_ptr<rhi::RenderPipelineLayout> layout;
};

// RGBA8 texel as the readback sees it (R in the low byte).
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }
// True when every channel is within tolerance.
bool near(uint32_t a, uint32_t b, uint32_t tolerance = 1);
std::string hex(uint32_t v);

// The (sampled operand, image format) of every OpTypeImage of a SPIR-V module. Sampled 2 is a
// storage image or texel buffer; format 0 (Unknown) takes the format of the view bound to it.
std::vector<std::pair<uint32_t, uint32_t>> imageTypes(const uint8_t* bytes, size_t size);

} // namespace rhitest
