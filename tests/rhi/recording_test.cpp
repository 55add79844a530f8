// What recording costs: once the command list's scratch space has grown, draws, barriers and
// clears allocate nothing on the heap. Counted on a device of its own without the validation
// layer, which allocates for every command it checks.
#include <cstdlib>
#include <new>
#include "flat_PSMain.h"
#include "flat_VSMain.h"
#include "rhi_fixture.h"
#include "rhi/vulkan.h"

namespace {
// Per thread, so that only allocations made by the thread doing the recording are counted, not
// those of other threads running meanwhile.
thread_local bool counting = false;
thread_local size_t allocations = 0;
} // namespace

// Replaces the global operator for the whole program, so it has to behave normally while counting
// is off. A zero size is raised to 1 because malloc(0) may return null, which would be mistaken
// for running out of memory.
void* operator new(std::size_t size) {
  if (counting) allocations++;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting, so an array allocation counts once.
void* operator new[](std::size_t size) { return operator new(size); }
// Reports failure by returning null instead of throwing, as callers of the nothrow form expect.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) allocations++;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Memory from the replaced operators comes from malloc, so each matching delete must give it back
// with free. The sized forms further down ignore the size.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace rhi;

namespace rhitest {
namespace {

TEST(RecordingCost, DrawsBarriersAndClearsAllocateNothingOnceWarm) {
  // Declared ahead of the device and all that is made from it; locals are destroyed in reverse
  // order, so the interface goes last.
  auto interface = CreateVulkanInterface({});
  ASSERT_NE(interface, nullptr);
  auto device = interface->createDevice();
  ASSERT_NE(device, nullptr);
  auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);
  auto list = queue->createCommandList();
  auto fence = device->createCommandFence();
  constexpr RenderFormat kFormat = RenderFormat::R8G8B8A8_UNORM;
  auto target = device->createTexture(RenderTextureDesc::ColorTarget(16, 16, kFormat));
  // Never drawn to or sampled here; it exists to be moved between layouts by the barriers in the
  // loop.
  auto other = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, kFormat));
  auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(1024, RenderBufferFlag::STORAGE));
  const RenderTexture* colors[] = {target.get()};
  auto framebuffer = device->createFramebuffer(RenderFramebufferDesc{colors, 1, nullptr, false});
  auto vs = device->createShader(shaders::flat_VSMain, shaders::flat_VSMainSize, "VSMain", RenderShaderFormat::SPIRV);
  auto ps = device->createShader(shaders::flat_PSMain, shaders::flat_PSMainSize, "PSMain", RenderShaderFormat::SPIRV);
  auto layout = flatLayout(device.get());
  RenderGraphicsPipelineDesc desc = flatPipeline(layout.get(), vs.get(), ps.get());
  auto pipeline = device->createGraphicsPipeline(desc);
  ASSERT_NE(pipeline, nullptr);

  const RenderRect rects[] = {{0, 0, 4, 4}, {8, 8, 12, 12}};
  // Both runs use this one function, so the second records exactly the commands the first made
  // room for.
  auto record = [&] {
    list->begin();
    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{target.get(), RenderTextureLayout::COLOR_WRITE});
    list->setFramebuffer(framebuffer.get());
    list->setViewports(RenderViewport{0, 0, 16, 16, 0, 1});
    list->setScissors(RenderRect{0, 0, 16, 16});
    list->setPipeline(pipeline.get());
    list->setGraphicsPipelineLayout(layout.get());
    FlatParams params{{0.5f, 0.25f, 0.0f, 1.0f}, {}, 0};
    for (uint32_t i = 0; i < 10000; i++) {
      params.color[2] = float(i % 256) / 255.0f;
      list->setGraphicsPushConstants(0, &params);
      list->drawInstanced(3, 1, 0, 0);
      // True for 100 of the 10,000 draws. State, pipeline and framebuffer are set only before the
      // loop, so the draws that follow must go on correctly after barriers and clears.
      if (i % 100 == 0) {
        // Alternates the requested states so that each barrier is a real change: i = 0 asks for
        // WRITE, i = 100 for READ. The last round, i = 9900, is odd, so the second recording also
        // starts with a change.
        bool odd = (i / 100) % 2;
        RenderBufferBarrier b{buffer.get(), odd ? RenderBufferAccess::READ : RenderBufferAccess::WRITE};
        RenderTextureBarrier t{other.get(), odd ? RenderTextureLayout::SHADER_READ : RenderTextureLayout::COPY_SOURCE};
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COPY, &b, 1, &t, 1);
        list->clearColor(0, {0, 0, 0, 1}, rects, 2);
        list->clearColor(0, {0, 0, 0, 1});
      }
    }
    list->end();
  };
  record();  // grows what the list reuses
  queue->executeCommandLists(list.get(), fence.get());
  // A command buffer may not be recorded again while the GPU is still executing it, so the warm-up
  // run has to finish first.
  queue->waitForCommandFence(fence.get());

  counting = true;
  allocations = 0;
  record();
  // Switched off before the check, since building a failure message may itself allocate.
  // Submission is outside the counted span as well.
  counting = false;
  EXPECT_EQ(allocations, 0u) << "heap allocations while recording 10,000 draws with barriers and clears";
  queue->executeCommandLists(list.get(), fence.get());
  // Waits so that the GPU is done with the resources before they are destroyed at the end of the
  // test.
  queue->waitForCommandFence(fence.get());
}

} // namespace
} // namespace rhitest
