// The device as a whole: what it reports, what it refuses, and device memory.
#include <gmock/gmock.h>
#include <cstring>
#include "rhi_fixture.h"
#include "rhi/vulkan.h"
#include "vk/vk_requirements.h"

using namespace rhi;

namespace rhitest {
namespace {

using DeviceTest = RhiTest;

TEST_F(DeviceTest, ReportsCapabilitiesAsTheDeviceHasThem) {
  const RenderDeviceCapabilities& caps = device_->getCapabilities();
  const RenderDeviceDescription& desc = device_->getDescription();
  EXPECT_EQ(interface_->getCapabilities().shaderFormat, RenderShaderFormat::SPIRV);
  EXPECT_FALSE(desc.name.empty());
  EXPECT_TRUE(caps.descriptorIndexing);
  EXPECT_FALSE(caps.raytracing);
  if (desc.name.find("llvmpipe") != std::string::npos) {
    // Mesa's lavapipe: a million sampled images per stage and dual-source blending, one
    // queue, no programmable sample locations, no present waiting or display timing.
    EXPECT_GE(caps.maxSampledImagesPerStage, 1000000u);
    EXPECT_TRUE(caps.dualSourceBlending);
    EXPECT_EQ(caps.hardwareQueueCount, 1u);
    EXPECT_FALSE(caps.sampleLocations);
    EXPECT_FALSE(caps.presentWait);
    EXPECT_FALSE(caps.displayTiming);
    EXPECT_EQ(desc.vendor, 0x10005u);
  }
  // Sample-count masks use the counts as bit values; one sample always works.
  EXPECT_EQ(device_->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM) & 1u, 1u);
  EXPECT_EQ(device_->getSampleCountsSupported(RenderFormat::D32_FLOAT) & 1u, 1u);
}

TEST(DeviceRequirements, NamesEveryMissingFeature) {
  vk::DeviceSupport all;
  all.vulkan12 = all.graphicsQueue = all.runtimeDescriptorArray = all.descriptorBindingPartiallyBound = true;
  all.descriptorBindingVariableDescriptorCount = all.descriptorBindingSampledImageUpdateAfterBind = true;
  all.shaderSampledImageArrayNonUniformIndexing = all.dynamicRendering = true;
  EXPECT_EQ(vk::missingRequirements(all), "");

  // A driver without descriptor indexing (Mesa 22's lavapipe) is refused by name.
  vk::DeviceSupport noIndexing = all;
  noIndexing.runtimeDescriptorArray = noIndexing.descriptorBindingPartiallyBound = false;
  noIndexing.descriptorBindingVariableDescriptorCount = false;
  EXPECT_EQ(vk::missingRequirements(noIndexing),
            "missing: descriptor indexing (runtimeDescriptorArray), descriptor indexing (descriptorBindingPartiallyBound), "
            "descriptor indexing (descriptorBindingVariableDescriptorCount)");

  vk::DeviceSupport old = all;
  old.vulkan12 = false;
  old.dynamicRendering = false;
  EXPECT_EQ(vk::missingRequirements(old), "missing: Vulkan 1.2, dynamic rendering (Vulkan 1.3 or VK_KHR_dynamic_rendering)");
}

TEST_F(DeviceTest, OutOfMemoryIsLoggedWithTheVulkanResultAndCreatesNothing) {
  RenderMemoryStats before = device_->getMemoryStats();
  struct Case {
    const char* line;
    std::function<bool()> create;
  } cases[] = {
      {"vmaCreateBuffer failed with error code 0xFFFFFFFE\n",
       [&] { return device_->createBuffer(RenderBufferDesc::DefaultBuffer(3ull << 30, RenderBufferFlag::STORAGE)) != nullptr; }},
      {"vmaCreateImage failed with error code 0xFFFFFFFE\n",
       [&] { return device_->createTexture(RenderTextureDesc::Texture2D(16384, 16384, 1, RenderFormat::R32G32B32A32_FLOAT)) != nullptr; }},
  };
  for (auto& c : cases) {
    testing::internal::CaptureStderr();
    bool created = c.create();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(created);
    EXPECT_THAT(err, testing::HasSubstr(c.line));
  }
  RenderMemoryStats after = device_->getMemoryStats();
  EXPECT_EQ(after.allocationCount, before.allocationCount);
  EXPECT_EQ(after.blockCount, before.blockCount);
}

TEST_F(DeviceTest, ThousandsOfResourcesShareBlocksAndLeaveNothingBehind) {
  const RenderMemoryStats start = device_->getMemoryStats();
  {
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    std::vector<std::unique_ptr<RenderTexture>> textures;
    const RenderHeapType heaps[] = {RenderHeapType::DEFAULT, RenderHeapType::UPLOAD, RenderHeapType::READBACK};
    for (uint32_t i = 0; i < 3000; i++) {
      uint64_t size = 64 + (i * 7919) % 65536;
      buffers.push_back(device_->createBuffer({size, heaps[i % 3], i % 3 == 0 ? RenderBufferFlag::STORAGE : 0u}));
      ASSERT_NE(buffers.back(), nullptr);
      if (i % 3 == 0) {
        uint32_t w = 1 + i % 97, h = 1 + i % 61;
        textures.push_back(device_->createTexture(RenderTextureDesc::Texture2D(w, h, 1, RenderFormat::R8G8B8A8_UNORM)));
        ASSERT_NE(textures.back(), nullptr);
      }
      // Free every other one early, so blocks fill with holes that are reused.
      if (i % 2 == 1) buffers[i - 1].reset();
    }
    RenderMemoryStats held = device_->getMemoryStats();
    EXPECT_EQ(held.allocationCount - start.allocationCount, 1500u + 1000u);
    EXPECT_LT(held.blockCount - start.blockCount, 40u) << "resources are not sub-allocated";
    auto big = device_->createBuffer(RenderBufferDesc::DefaultBuffer(256ull << 20));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(device_->getMemoryStats().dedicatedCount - start.dedicatedCount, 1u);
  }
  RenderMemoryStats end = device_->getMemoryStats();
  EXPECT_EQ(end.allocationCount, start.allocationCount);
  EXPECT_EQ(end.allocatedBytes, start.allocatedBytes);
  EXPECT_EQ(end.blockCount, start.blockCount);
  EXPECT_EQ(end.blockBytes, start.blockBytes);
  EXPECT_EQ(end.dedicatedCount, start.dedicatedCount);
}

TEST_F(DeviceTest, PoolBuffersAreMappableAndReleasedWithThePool) {
  const RenderMemoryStats start = device_->getMemoryStats();
  {
    RenderPoolDesc desc;
    desc.heapType = RenderHeapType::UPLOAD;
    desc.useLinearAlgorithm = true;
    desc.allowOnlyBuffers = true;
    auto pool = device_->createPool(desc);
    ASSERT_NE(pool, nullptr);
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    for (uint32_t i = 0; i < 64; i++) {
      buffers.push_back(pool->createBuffer(RenderBufferDesc::UploadBuffer(4096)));
      ASSERT_NE(buffers.back(), nullptr);
      std::memset(buffers.back()->map(), int(i), 4096);
      buffers.back()->unmap();
    }
    EXPECT_EQ(static_cast<uint8_t*>(buffers[63]->map())[4095], 63);
    EXPECT_EQ(device_->getMemoryStats().allocationCount - start.allocationCount, 64u);
  }
  EXPECT_EQ(device_->getMemoryStats().allocationCount, start.allocationCount);
  EXPECT_EQ(device_->getMemoryStats().blockCount, start.blockCount);
}

TEST(DeviceLifetime, DeviceOutlivesItsInterface) {
  // The renderer releases the interface before the device (reverse member order); the device
  // must keep working and shut down cleanly.
  std::vector<std::string> errors;
  VulkanInterfaceOptions options;
  options.validation = true;
  options.onValidationError = [&](const std::string& m) { errors.push_back(m); };
  auto interface = CreateVulkanInterface(options);
  ASSERT_NE(interface, nullptr);
  auto device = interface->createDevice();
  ASSERT_NE(device, nullptr);
  interface.reset();
  auto queue = device->createCommandQueue(RenderCommandListType::COPY);
  auto list = queue->createCommandList();
  auto fence = device->createCommandFence();
  auto src = device->createBuffer(RenderBufferDesc::UploadBuffer(64));
  auto dst = device->createBuffer(RenderBufferDesc::ReadbackBuffer(64));
  std::memset(src->map(), 0x5A, 64);
  list->begin();
  list->copyBuffer(dst.get(), src.get());
  list->end();
  queue->executeCommandLists(list.get(), fence.get());
  queue->waitForCommandFence(fence.get());
  EXPECT_EQ(static_cast<uint8_t*>(dst->map())[63], 0x5A);
  src.reset();
  dst.reset();
  fence.reset();
  list.reset();
  queue.reset();
  device.reset();
  EXPECT_THAT(errors, testing::IsEmpty());
}

} // namespace
} // namespace rhitest
