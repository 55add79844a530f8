// The device as a whole: what it reports, what it refuses, and device memory.
#include <gmock/gmock.h>
#include <cstring>
#include "rhi_fixture.h"
#include "rhi/vulkan.h"
#include "vk/vk_internal.h"
#include "vk/vk_requirements.h"

using namespace rhi;

namespace rhitest {
namespace {

using DeviceTest = RhiTest;

// The checks outside the llvmpipe branch have to hold on whichever device the suite runs on. Exact
// values are pinned inside the branch, where the driver is known.
TEST_F(DeviceTest, ReportsCapabilitiesAsTheDeviceHasThem) {
  const RenderDeviceCapabilities& caps = device_->getCapabilities();
  const RenderDeviceDescription& desc = device_->getDescription();
  EXPECT_EQ(interface_->getCapabilities().shaderFormat, RenderShaderFormat::SPIRV);
  EXPECT_FALSE(desc.name.empty());
  EXPECT_TRUE(caps.descriptorIndexing);
  EXPECT_FALSE(caps.raytracing);
  // The driver is recognised by a substring of the device name. On another device the whole block
  // is skipped without a message, so a pass there says nothing about these values.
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
    EXPECT_TRUE(desc.memoryIsHostMemory) << "a software device works in the host's memory";
  }
  // Sample-count masks use the counts as bit values; one sample always works.
  EXPECT_EQ(device_->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM) & 1u, 1u);
  // Support is asked per format, so colour and depth each get a check. Bit 0 stands for one
  // sample, hence the mask with 1.
  EXPECT_EQ(device_->getSampleCountsSupported(RenderFormat::D32_FLOAT) & 1u, 1u);
}

// Software and integrated devices work in the host's memory; the others have memory of their
// own, or say nothing of it.
TEST(DeviceDescription, MemoryIsTheHostsOnSoftwareAndIntegratedDevices) {
  // Each row pairs a device type with the expected answer. A virtual GPU counts as having memory
  // of its own, like a discrete one.
  const struct {
    VkPhysicalDeviceType type;
    bool hostMemory;
  } cases[] = {{VK_PHYSICAL_DEVICE_TYPE_OTHER, false},
               {VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, true},
               {VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, false},
               {VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, false},
               {VK_PHYSICAL_DEVICE_TYPE_CPU, true}};
  // The type is streamed into the message because the expectation alone would show just two
  // booleans, not which row failed.
  for (const auto& c : cases) EXPECT_EQ(vk::memoryIsHostMemory(c.type), c.hostMemory) << c.type;
}

// The message is compared as a whole, so the wording, the separator and the order of the names are
// all part of what callers can rely on. Each variant starts from a complete record and clears a
// few flags.
TEST(DeviceRequirements, NamesEveryMissingFeature) {
  vk::DeviceSupport all;
  // This record has to satisfy every requirement. When missingRequirements starts to check another
  // flag, set it here too, or the empty-string expectation below fails.
  all.vulkan12 = all.graphicsQueue = all.runtimeDescriptorArray = all.descriptorBindingPartiallyBound = true;
  all.descriptorBindingVariableDescriptorCount = all.descriptorBindingSampledImageUpdateAfterBind = true;
  all.shaderSampledImageArrayNonUniformIndexing = all.dynamicRendering = true;
  EXPECT_EQ(vk::missingRequirements(all), "");

  // A driver without descriptor indexing (Mesa 22's lavapipe) is refused by name.
  vk::DeviceSupport noIndexing = all;
  // Three of the five indexing flags are cleared. The two left set must not show up in the
  // message, which proves that flags are judged one by one.
  noIndexing.runtimeDescriptorArray = noIndexing.descriptorBindingPartiallyBound = false;
  noIndexing.descriptorBindingVariableDescriptorCount = false;
  EXPECT_EQ(vk::missingRequirements(noIndexing),
            "missing: descriptor indexing (runtimeDescriptorArray), descriptor indexing (descriptorBindingPartiallyBound), "
            "descriptor indexing (descriptorBindingVariableDescriptorCount)");

  // Copied from the complete record and not from noIndexing, so the message holds just the two
  // entries cleared here.
  vk::DeviceSupport old = all;
  old.vulkan12 = false;
  old.dynamicRendering = false;
  EXPECT_EQ(vk::missingRequirements(old), "missing: Vulkan 1.2, dynamic rendering (Vulkan 1.3 or VK_KHR_dynamic_rendering)");
}

// The requests are 3 GiB for the buffer and 16384 x 16384 x 16 bytes = 4 GiB for the image, so the
// test relies on a device that cannot supply them. 0xFFFFFFFE is -2 as an unsigned 32-bit number,
// which is VK_ERROR_OUT_OF_DEVICE_MEMORY.
TEST_F(DeviceTest, OutOfMemoryIsLoggedWithTheVulkanResultAndCreatesNothing) {
  RenderMemoryStats before = device_->getMemoryStats();
  struct Case {
    const char* line;
    // The lambda returns a bool and not the resource, so an allocation that succeeds against
    // expectation is freed at once and does not disturb the next case.
    std::function<bool()> create;
  } cases[] = {
      {"vmaCreateBuffer failed with error code 0xFFFFFFFE\n",
       [&] { return device_->createBuffer(RenderBufferDesc::DefaultBuffer(3ull << 30, RenderBufferFlag::STORAGE)) != nullptr; }},
      {"vmaCreateImage failed with error code 0xFFFFFFFE\n",
       [&] { return device_->createTexture(RenderTextureDesc::Texture2D(16384, 16384, 1, RenderFormat::R32G32B32A32_FLOAT)) != nullptr; }},
  };
  for (auto& c : cases) {
    // Just the creation runs between capture and release, so err holds the output of this one
    // case.
    testing::internal::CaptureStderr();
    bool created = c.create();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(created);
    EXPECT_THAT(err, testing::HasSubstr(c.line));
  }
  RenderMemoryStats after = device_->getMemoryStats();
  // A failed creation must leave neither an allocation nor a block opened for it.
  EXPECT_EQ(after.allocationCount, before.allocationCount);
  EXPECT_EQ(after.blockCount, before.blockCount);
}

// Mixes sizes, heaps and early frees, then checks three things in turn: small resources share
// blocks, a large buffer gets memory of its own, and every counter returns to where it began.
TEST_F(DeviceTest, ThousandsOfResourcesShareBlocksAndLeaveNothingBehind) {
  const RenderMemoryStats start = device_->getMemoryStats();
  {
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    std::vector<std::unique_ptr<RenderTexture>> textures;
    const RenderHeapType heaps[] = {RenderHeapType::DEFAULT, RenderHeapType::UPLOAD, RenderHeapType::READBACK};
    for (uint32_t i = 0; i < 3000; i++) {
      // Sizes run from 64 to 65599 bytes in scattered order: i = 0 gives 64, i = 1 gives 7983, i =
      // 9 gives 5799. The factor is odd, so no size repeats within the 3000 rounds.
      uint64_t size = 64 + (i * 7919) % 65536;
      // The heap cycles with i, and the storage flag goes to the DEFAULT heap buffers alone, those
      // with i divisible by 3.
      buffers.push_back(device_->createBuffer({size, heaps[i % 3], i % 3 == 0 ? RenderBufferFlag::STORAGE : 0u}));
      ASSERT_NE(buffers.back(), nullptr);
      if (i % 3 == 0) {
        // Widths of 1 to 97 and heights of 1 to 61 repeat with different periods, which varies the
        // shapes: i = 3 gives 4 x 4, i = 96 gives 97 x 36.
        uint32_t w = 1 + i % 97, h = 1 + i % 61;
        textures.push_back(device_->createTexture(RenderTextureDesc::Texture2D(w, h, 1, RenderFormat::R8G8B8A8_UNORM)));
        ASSERT_NE(textures.back(), nullptr);
      }
      // Free every other one early, so blocks fill with holes that are reused.
      if (i % 2 == 1) buffers[i - 1].reset();
    }
    RenderMemoryStats held = device_->getMemoryStats();
    // Of 3000 buffers the 1500 with an odd index are still alive, and every third round added a
    // texture, which makes 1000.
    EXPECT_EQ(held.allocationCount - start.allocationCount, 1500u + 1000u);
    // 2500 live allocations in fewer than 40 blocks is possible only when many share a block.
    EXPECT_LT(held.blockCount - start.blockCount, 40u) << "resources are not sub-allocated";
    auto big = device_->createBuffer(RenderBufferDesc::DefaultBuffer(256ull << 20));
    ASSERT_NE(big, nullptr);
    // Measured from the start of the test, so a count of exactly one also shows that none of the
    // small resources got dedicated memory.
    EXPECT_EQ(device_->getMemoryStats().dedicatedCount - start.dedicatedCount, 1u);
  }
  // Read after the inner scope has closed and released everything. Spare blocks are not compared,
  // since an emptied block may be kept for reuse.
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
    // Declared after the pool and so destroyed before it: the buffers give their memory back while
    // the pool still exists.
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    for (uint32_t i = 0; i < 64; i++) {
      buffers.push_back(pool->createBuffer(RenderBufferDesc::UploadBuffer(4096)));
      ASSERT_NE(buffers.back(), nullptr);
      // Every buffer is filled to its last byte with its own index, so the whole 4096 bytes must
      // be mapped and writable.
      std::memset(buffers.back()->map(), int(i), 4096);
      buffers.back()->unmap();
    }
    // Maps the last buffer a second time: offset 4095 is its final byte, and the value 63 written
    // before unmap must still be there.
    EXPECT_EQ(static_cast<uint8_t*>(buffers[63]->map())[4095], 63);
    // Buffers made through a pool are counted in the device's statistics like any others.
    EXPECT_EQ(device_->getMemoryStats().allocationCount - start.allocationCount, 64u);
  }
  EXPECT_EQ(device_->getMemoryStats().allocationCount, start.allocationCount);
  // The pool has gone with the scope, and its blocks must have gone from the count with it.
  EXPECT_EQ(device_->getMemoryStats().blockCount, start.blockCount);
}

TEST(DeviceLifetime, DeviceOutlivesItsInterface) {
  // The renderer releases the interface before the device (reverse member order); the device
  // must keep working and shut down cleanly.
  std::vector<std::string> errors;
  VulkanInterfaceOptions options;
  options.validation = true;
  // The callback holds a reference to errors, which is declared first and so outlives the device.
  // Messages are collected and judged at the end, not at the moment they arrive.
  options.onValidationError = [&](const std::string& m) { errors.push_back(m); };
  auto interface = CreateVulkanInterface(options);
  ASSERT_NE(interface, nullptr);
  auto device = interface->createDevice();
  ASSERT_NE(device, nullptr);
  interface.reset();
  // From here on everything is made through the device alone, with the interface already released.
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
  // The copy has to be finished before dst is mapped, otherwise the read could see the old
  // contents.
  queue->waitForCommandFence(fence.get());
  EXPECT_EQ(static_cast<uint8_t*>(dst->map())[63], 0x5A);
  // Everything made from the device goes before the device itself, as Vulkan requires. The list
  // goes before the queue that made it.
  src.reset();
  dst.reset();
  fence.reset();
  list.reset();
  queue.reset();
  device.reset();
  // Checked after the device is gone, so that validation messages raised by the shutdown count as
  // well.
  EXPECT_THAT(errors, testing::IsEmpty());
}

// The family list holds each distinct family once, in the order direct, compute, copy: 2, 1, 2
// becomes {2, 1}. Vulkan wants at least two different families for concurrent sharing, so a single
// family gives exclusive mode and an empty list.
TEST(DeviceChoices, QueueFamiliesShareResourcesOnlyWhenThereAreSeveral) {
  struct Case {
    const char* layout;
    uint32_t direct, compute, copy;
    VkSharingMode mode;
    std::vector<uint32_t> families;
  } cases[] = {
      {"one family for everything (lavapipe, most integrated GPUs)", 0, 0, 0, VK_SHARING_MODE_EXCLUSIVE, {}},
      {"compute and copy families of their own", 0, 1, 2, VK_SHARING_MODE_CONCURRENT, {0, 1, 2}},
      {"a copy family only", 0, 0, 2, VK_SHARING_MODE_CONCURRENT, {0, 2}},
      {"compute family only, copy on the direct family", 2, 1, 2, VK_SHARING_MODE_CONCURRENT, {2, 1}},
  };
  for (const Case& c : cases) {
    vk::QueueSharing s = vk::chooseSharing(c.direct, c.compute, c.copy);
    EXPECT_EQ(s.mode, c.mode) << c.layout;
    EXPECT_EQ(std::vector<uint32_t>(s.families, s.families + s.familyCount), c.families) << c.layout;
  }
}

// The reported counts are those that both the locations and the render targets support, without
// the single-sample bit. For 4 | 8 against 1 | 2 | 4 that leaves 4; when nothing is left, the
// feature counts as unsupported.
TEST(DeviceChoices, SampleLocationsAreReportedForVariableLocationsAndTheirCounts) {
  constexpr VkSampleCountFlags k1248 = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT | VK_SAMPLE_COUNT_8_BIT;
  struct Case {
    const char* device;
    // The fields are, in order: the extension is present, locations may vary, the counts that take
    // locations, and the counts that targets support.
    vk::SampleLocationProperties properties;
    bool supported;
    uint32_t counts;
  } cases[] = {
      {"no extension (lavapipe)", {false, true, k1248, k1248}, false, 0},
      {"fixed locations per render pass only", {true, false, k1248, k1248}, false, 0},
      {"variable locations for every count", {true, true, k1248, k1248}, true, 2 | 4 | 8},
      {"variable locations for 4 and 8, targets up to 4", {true, true, VK_SAMPLE_COUNT_4_BIT | VK_SAMPLE_COUNT_8_BIT,
                                                           VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT}, true, 4},
      {"locations for one sample only", {true, true, VK_SAMPLE_COUNT_1_BIT, k1248}, false, 0},
  };
  for (const Case& c : cases) {
    vk::SampleLocationSupport s = vk::sampleLocationSupport(c.properties);
    EXPECT_EQ(s.supported, c.supported) << c.device;
    EXPECT_EQ(s.sampleCounts, c.counts) << c.device;
  }

  // Locations in eighths of a pixel become fractions, and apply only to supported counts.
  RenderMultisampling ms;
  ms.sampleCount = 4;
  ms.sampleLocationsEnabled = true;
  // In eighths, {3, 1} becomes (0.375, 0.125) and {5, 7} becomes (0.625, 0.875). The first and
  // last entries are the ones checked below.
  const RenderMultisampling::Location table[4] = {{3, 1}, {7, 3}, {1, 5}, {5, 7}};
  std::copy(std::begin(table), std::end(table), ms.sampleLocations);
  // The caller supplies the array that receives the converted locations, so it has to stay alive
  // as long as info is used.
  VkSampleLocationEXT storage[16];
  VkSampleLocationsInfoEXT info = vk::sampleLocationsInfo(ms, storage);
  EXPECT_EQ(info.sampleLocationsPerPixel, VK_SAMPLE_COUNT_4_BIT);
  EXPECT_EQ(info.sampleLocationsCount, 4u);
  // A grid one pixel wide means that every pixel uses the same pattern, so four locations are
  // enough for four samples.
  EXPECT_EQ(info.sampleLocationGridSize.width, 1u);
  EXPECT_FLOAT_EQ(storage[0].x, 0.375f);
  EXPECT_FLOAT_EQ(storage[0].y, 0.125f);
  EXPECT_FLOAT_EQ(storage[3].x, 0.625f);
  EXPECT_FLOAT_EQ(storage[3].y, 0.875f);
  // Two things are needed: the flag in the description, and the sample count in the mask. Here 4
  // is in 4 | 8 but not in 8 alone, and clearing the flag refuses even a supported count.
  EXPECT_TRUE(vk::usesSampleLocations(ms, 4 | 8));
  EXPECT_FALSE(vk::usesSampleLocations(ms, 8));
  ms.sampleLocationsEnabled = false;
  EXPECT_FALSE(vk::usesSampleLocations(ms, 4 | 8));
}

TEST_F(DeviceTest, RefusesTextureDescriptionsItCannotMakeWithTheReason) {
  auto multisampled = [](uint32_t samples, uint32_t mips) {
    RenderMultisampling ms;
    ms.sampleCount = samples;
    RenderTextureDesc d = RenderTextureDesc::ColorTarget(16, 16, RenderFormat::R8G8B8A8_UNORM, ms);
    d.mipLevels = mips;
    return d;
  };
  // Taken from the device so that the last case goes exactly one texel past the limit, whatever
  // that limit is.
  const uint32_t largest = device_->getCapabilities().maxTextureSize;
  // The reason is a std::string because the last case builds it from the device's limit. A full
  // mip chain halves the larger side down to one texel: 16, 8, 4, 2, 1 is five levels, and a width
  // of 8 allows four.
  struct Case {
    RenderTextureDesc desc;
    std::string reason;
  } cases[] = {
      {RenderTextureDesc::Texture2D(0, 16, 1, RenderFormat::R8G8B8A8_UNORM), "its size is 0 x 16 x 1 texels"},
      {RenderTextureDesc::Texture2D(16, 0, 1, RenderFormat::R8G8B8A8_UNORM), "its size is 16 x 0 x 1 texels"},
      {RenderTextureDesc::Texture2D(16, 16, 6, RenderFormat::R8G8B8A8_UNORM), "6 mip levels are more than a 16 x 16 x 1 texture has (5)"},
      {RenderTextureDesc::Texture1D(8, 5, RenderFormat::R8_UINT), "5 mip levels are more than a 8 x 1 x 1 texture has (4)"},
      {RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::UNKNOWN), "format 0 is not a texture format"},
      {RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::RESERVED_33), "format 33 is not a texture format"},
      {RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat(200)), "format 200 is not a texture format"},
      {RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::BC1_UNORM, RenderTextureFlag::RENDER_TARGET),
       "the device has no textures of format 55 for this use"},
      {multisampled(3, 1), "3 samples are not supported for format 20"},
      {multisampled(4, 2), "a multisampled texture has one mip level"},
      {RenderTextureDesc::Texture2D(largest + 1, 1, 1, RenderFormat::R8_UNORM), std::to_string(largest + 1) + " x 1 x 1 texels are beyond the device's"},
  };
  const RenderMemoryStats before = device_->getMemoryStats();
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    auto texture = device_->createTexture(c.desc);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(texture, nullptr) << c.reason;
    // The reason is matched as a substring, so a case may give just the beginning of a longer
    // message, as the last one does.
    EXPECT_THAT(err, testing::HasSubstr("Vulkan: texture not created, " + c.reason));
    // Not a memory failure: the shell lowers its graphics settings on that line.
    EXPECT_THAT(err, testing::Not(testing::HasSubstr("vmaCreateImage")));
  }
  // Refusal must come without leaving an allocation behind.
  EXPECT_EQ(device_->getMemoryStats().allocationCount, before.allocationCount);
}

TEST_F(DeviceTest, EmptiedBlockIsKeptAsTheOneSpareOfItsMemoryType) {
  // Three buffers of 0.4 blocks need two blocks. Released, one block is kept for reuse and
  // the other goes back to the device; the next buffer takes the kept one.
  const uint64_t block = static_cast<vk::VulkanDevice*>(device_)->allocator().blockSize();
  const RenderMemoryStats start = device_->getMemoryStats();
  {
    std::unique_ptr<RenderBuffer> buffers[3];
    // Two buffers fill 0.8 of a block, and the remaining 0.2 cannot take the third, which opens a
    // second block.
    for (auto& b : buffers) b = device_->createBuffer(RenderBufferDesc::UploadBuffer(block * 2 / 5));
    RenderMemoryStats held = device_->getMemoryStats();
    EXPECT_EQ(held.blockCount - start.blockCount, 2u);
    // Had the buffers received dedicated memory, the block count above would say nothing about
    // sharing.
    EXPECT_EQ(held.dedicatedCount, start.dedicatedCount);
  }
  const RenderMemoryStats released = device_->getMemoryStats();
  // blockCount leaves out the spare block, which is counted separately in spareBlockCount.
  EXPECT_EQ(released.blockCount, start.blockCount);
  EXPECT_GE(released.spareBlockCount, 1u);
  // The difference is 0 when a spare was already there at the start and was reused, and 1 when
  // this test created it.
  EXPECT_LE(released.spareBlockCount - start.spareBlockCount, 1u) << "more than one spare block for a memory type";
  // Taking or returning the spare moves bytes between the two counters but leaves their sum alone,
  // so a larger sum means a new block.
  const uint64_t heldBytes = released.blockBytes + released.spareBlockBytes;
  // Each buffer dies at the end of its round, so its block becomes the spare again and the next
  // round must find it there.
  for (int i = 0; i < 3; i++) {
    auto again = device_->createBuffer(RenderBufferDesc::UploadBuffer(1 << 20));
    RenderMemoryStats now = device_->getMemoryStats();
    EXPECT_EQ(now.blockBytes + now.spareBlockBytes, heldBytes) << "new device memory for a buffer the spare block holds";
    EXPECT_EQ(now.spareBlockCount, released.spareBlockCount - 1);
  }
  EXPECT_EQ(device_->getMemoryStats().spareBlockCount, released.spareBlockCount);
}

} // namespace
} // namespace rhitest
