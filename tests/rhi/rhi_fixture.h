#pragma once
// One Vulkan device (lavapipe in CI) for a whole test program, with the validation layers on:
// any validation error fails the test that caused it.
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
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
  // Appends a copy of a 2D RGBA8 texture to the list, submits, waits, and begins the list
  // again; one u32 per texel.
  std::vector<uint32_t> readTexture(rhi::RenderTexture* texture);
  std::unique_ptr<rhi::RenderShader> shader(const uint8_t* data, size_t size, const char* entry);
  // A framebuffer of one colour target.
  std::unique_ptr<rhi::RenderFramebuffer> colorFramebuffer(const rhi::RenderTexture* color);
  // A pipeline layout with `size` bytes of push constants for the vertex and pixel stages.
  std::unique_ptr<rhi::RenderPipelineLayout> pushConstantLayout(uint32_t size, const rhi::RenderDescriptorSetDesc* sets = nullptr,
                                                                uint32_t setCount = 0);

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

// RGBA8 texel as the readback sees it (R in the low byte).
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }
// True when every channel is within tolerance.
bool near(uint32_t a, uint32_t b, uint32_t tolerance = 1);
std::string hex(uint32_t v);

} // namespace rhitest
