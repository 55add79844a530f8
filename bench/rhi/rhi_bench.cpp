// The render hardware interface against outside anchors, ratios printed after the runs:
// 20,000 draws recorded and submitted through the interface against the same draws recorded
// with raw Vulkan calls on the same device objects; a 1 MiB upload buffer made and released
// over and over against the same while another buffer keeps its memory block; uploads
// against memcpy; an empty submission's round trip against a thread ping-pong.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>
#include "dot_PSMain.h"
#include "dot_VSMain.h"
#include "gpu_context.h"
#include "ratio_reporter.h"
#include "rhi/vulkan.h"
#include "vk/vk_internal.h"

using namespace rhi;

namespace {

constexpr size_t kUploadSize = 16u << 20;
// The 64 by 64 target keeps pixel work small beside the cost of 20,000 separate draws.
constexpr uint32_t kDraws = 20000, kSide = 64;
constexpr RenderFormat kFormat = RenderFormat::R8G8B8A8_UNORM;

// The push constants of one draw, 16 + 8 + 8 = 32 bytes. Both recording paths push this struct as
// raw bytes, so its layout has to agree with what the shaders read.
struct DotParams {
  float color[4];
  float place[2];
  float pad[2];
};

// Holds what the benchmarks share, on top of the device, queue, list and fence of the base.
// Members are destroyed in reverse order, so the pipeline goes before the layout and shaders, and
// the framebuffer before its target.
struct Context : bench::GpuContext {
  // The draw benchmarks' target and pipeline.
  std::unique_ptr<RenderTexture> target;
  std::unique_ptr<RenderFramebuffer> framebuffer;
  std::unique_ptr<RenderShader> vs, ps;
  std::unique_ptr<RenderPipelineLayout> layout;
  std::unique_ptr<RenderPipeline> pipeline;
  std::vector<DotParams> params;

  // Built on the first call and then shared. If no device opens, the context comes back with its
  // own pointers still null, which the benchmarks test before they use it.
  static Context& get() {
    static Context c = [] {
      Context c;
      if (!c.open()) return c;
      c.target = c.device->createTexture(RenderTextureDesc::ColorTarget(kSide, kSide, kFormat));
      const RenderTexture* colors[] = {c.target.get()};
      c.framebuffer = c.device->createFramebuffer(RenderFramebufferDesc{colors, 1, nullptr, false});
      c.vs = c.device->createShader(shaders::dot_VSMain, shaders::dot_VSMainSize, "VSMain", RenderShaderFormat::SPIRV);
      c.ps = c.device->createShader(shaders::dot_PSMain, shaders::dot_PSMainSize, "PSMain", RenderShaderFormat::SPIRV);
      RenderPushConstantRange range;
      range.size = sizeof(DotParams);
      // Both stages see the range. Vulkan wants the stage flags of a push to match the layout's
      // range, so the raw path names the same two stages.
      range.stageFlags = RenderShaderStage::VERTEX | RenderShaderStage::PIXEL;
      RenderPipelineLayoutDesc layoutDesc;
      layoutDesc.pushConstantRanges = &range;
      layoutDesc.pushConstantRangesCount = 1;
      c.layout = c.device->createPipelineLayout(layoutDesc);
      RenderGraphicsPipelineDesc desc;
      desc.pipelineLayout = c.layout.get();
      desc.vertexShader = c.vs.get();
      desc.pixelShader = c.ps.get();
      desc.renderTargetCount = 1;
      desc.renderTargetFormat[0] = kFormat;
      c.pipeline = c.device->createGraphicsPipeline(desc);
      for (uint32_t i = 0; i < kDraws; i++) {
        // Places the dots on a 128 by 128 grid with steps of 1/64 from -1. Draw 130 is column 2,
        // row 1, at x = -0.96875, y = -0.984375. The grid has 16384 places, so draw 16384 starts
        // over at the first one.
        float x = float(i % 128) / 64.0f - 1.0f, y = float(i / 128 % 128) / 64.0f - 1.0f;
        c.params.push_back({{float(i % 7) / 7.0f, float(i % 11) / 11.0f, 0.5f, 1.0f}, {x, y}, {}});
      }
      return c;
    }();
    return c;
  }
};

// ---------------------------------------------------------------- draws

void recordRhiDraws(Context& c) {
  // Only records and closes the list; submitting is left to the caller, so that recording can also
  // be timed alone.
  RenderCommandList* list = c.list.get();
  list->begin();
  list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{c.target.get(), RenderTextureLayout::COLOR_WRITE});
  list->setFramebuffer(c.framebuffer.get());
  list->setViewports(RenderViewport{0, 0, float(kSide), float(kSide), 0, 1});
  list->setScissors(RenderRect{0, 0, int32_t(kSide), int32_t(kSide)});
  list->setPipeline(c.pipeline.get());
  list->setGraphicsPipelineLayout(c.layout.get());
  for (const DotParams& p : c.params) {
    // A draw uses the constants in force when it is recorded, so the push has to come before it.
    list->setGraphicsPushConstants(0, &p);
    list->drawInstanced(3, 1, 0, 0);
  }
  list->end();
}

// The same commands written straight to Vulkan, on the interface's image view and pipeline.
struct RawDraws {
  // Borrowed from the Context, which must outlive this object. Only the pool, its command buffer
  // and the fence belong to it.
  vk::VulkanDevice* device = nullptr;
  // Has to stay declared after `device`, because its initializer in the constructor reads that
  // member.
  vk::HardwareQueue* queue = nullptr;
  VkCommandPool pool = VK_NULL_HANDLE;
  VkCommandBuffer cb = VK_NULL_HANDLE;
  VkFence fence = VK_NULL_HANDLE;

  explicit RawDraws(Context& c) : device(static_cast<vk::VulkanDevice*>(c.device.get())), queue(&device->hardwareQueue(RenderCommandListType::DIRECT)) {
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // The pool lacks the flag for resetting single command buffers, which is why record() resets
    // the whole pool.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    // Command buffers can only go to queues of their pool's family, so this must be the family of
    // the queue used in submitAndWait().
    poolInfo.queueFamilyIndex = queue->family;
    vkCreateCommandPool(device->device(), &poolInfo, nullptr, &pool);
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    vkAllocateCommandBuffers(device->device(), &alloc, &cb);
    VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    vkCreateFence(device->device(), &fenceInfo, nullptr, &fence);
  }
  ~RawDraws() {
    vkDestroyFence(device->device(), fence, nullptr);
    // Destroying the pool also frees its command buffer. Neither may still be in use by the GPU,
    // which holds because submitAndWait() returns only after the fence signals.
    vkDestroyCommandPool(device->device(), pool, nullptr);
  }

  // Mirrors recordRhiDraws() step by step, so that the two timings differ by the interface's own
  // work. When a change is made to one, the other needs it too, or the ratio loses its meaning.
  void record(Context& c) {
    auto* target = static_cast<vk::VulkanTexture*>(c.target.get());
    VkPipelineLayout layout = static_cast<vk::VulkanPipelineLayout*>(c.layout.get())->layout;
    // Takes the command buffer back to its initial state. A submission of it must have finished by
    // now.
    vkResetCommandPool(device->device(), pool, 0);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cb, &begin);
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // Read access is included because loading the attachment below reads its old content.
    barrier.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // With equal layouts nothing is converted and the content stays. The barrier only orders this
    // recording's color access after earlier color writes. The image must already be in this
    // layout when the commands run, which prepareTarget() sees to.
    barrier.oldLayout = barrier.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = target->image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    // Dynamic rendering names the image view directly, so no render pass or framebuffer object is
    // needed.
    VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    color.imageView = target->fullView;
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // Keeps what earlier draws left in the target, so no clear is part of the measured work.
    color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {kSide, kSide}};
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &color;
    device->beginRendering(cb, &info);
    VkViewport viewport{0, 0, float(kSide), float(kSide), 0, 1};
    VkRect2D scissor{{0, 0}, {kSide, kSide}};
    vkCmdSetViewport(cb, 0, 1, &viewport);
    vkCmdSetScissor(cb, 0, 1, &scissor);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, static_cast<vk::VulkanPipeline*>(c.pipeline.get())->pipeline);
    for (const DotParams& p : c.params) {
      vkCmdPushConstants(cb, layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(DotParams), &p);
      vkCmdDraw(cb, 3, 1, 0, 0);
    }
    device->endRendering(cb);
    vkEndCommandBuffer(cb);
  }

  // Submits the recorded buffer and blocks until the GPU is done, so that record() may reset the
  // pool right afterwards.
  void submitAndWait() {
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cb;
    {
      // Vulkan leaves it to the caller to keep two threads from using a queue at once. The lock
      // ends before the wait, so other users of the queue are not held up for the whole run.
      std::lock_guard lock(queue->mutex);
      vkQueueSubmit(queue->queue, 1, &submit, fence);
    }
    vkWaitForFences(device->device(), 1, &fence, VK_TRUE, UINT64_MAX);
    // A fence must be unsignaled when it is handed to vkQueueSubmit, so it is reset before the
    // next round.
    vkResetFences(device->device(), 1, &fence);
  }
};

bool drawsReady(benchmark::State& state, Context& c) {
  // The pipeline is the last object Context::get() creates from the others, so testing it covers
  // the case where the device did not open. On false the caller has to return without entering its
  // loop.
  if (c.pipeline) return true;
  state.SkipWithError("no Vulkan device");
  return false;
}

// The target starts each run in its drawing layout, as after the first recording.
void prepareTarget(Context& c) {
  recordRhiDraws(c);
  c.queue->executeCommandLists(c.list.get(), c.fence.get());
  // Waits because the benchmark records the same list and signals the same fence again straight
  // away.
  c.queue->waitForCommandFence(c.fence.get());
}

// Times recording, submission and GPU execution together. Each round waits for its fence before
// the list is recorded again.
void BM_Draws20000Rhi(benchmark::State& state) {
  Context& c = Context::get();
  if (!drawsReady(state, c)) return;
  prepareTarget(c);
  for (auto _ : state) {
    recordRhiDraws(c);
    c.queue->executeCommandLists(c.list.get(), c.fence.get());
    c.queue->waitForCommandFence(c.fence.get());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
// Wall time is used because a thread blocked on the GPU spends hardly any processor time.
BENCHMARK(BM_Draws20000Rhi)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::repetitions(9))->ReportAggregatesOnly();

void BM_Draws20000RawVulkan(benchmark::State& state) {
  Context& c = Context::get();
  if (!drawsReady(state, c)) return;
  // The raw barrier names the color attachment layout as the old one, so the target has to be
  // brought there first.
  prepareTarget(c);
  RawDraws raw(c);
  for (auto _ : state) {
    raw.record(c);
    raw.submitAndWait();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_Draws20000RawVulkan)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::repetitions(9))->ReportAggregatesOnly();

// Recording alone, where the interface's own cost shows most (processor time: recording
// runs on this thread only).
void BM_Record20000Rhi(benchmark::State& state) {
  Context& c = Context::get();
  if (!drawsReady(state, c)) return;
  // Nothing is submitted, so no fence has to be waited for between recordings.
  for (auto _ : state) recordRhiDraws(c);
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_Record20000Rhi)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(9))->ReportAggregatesOnly();

void BM_Record20000RawVulkan(benchmark::State& state) {
  Context& c = Context::get();
  if (!drawsReady(state, c)) return;
  RawDraws raw(c);
  // The target needs no preparation here, since its layout only matters when the commands execute.
  // Resetting the pool each round is also fine, as the GPU never receives the buffer.
  for (auto _ : state) raw.record(c);
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_Record20000RawVulkan)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(9))->ReportAggregatesOnly();

// ---------------------------------------------------------------- device memory

constexpr uint64_t kStagingSize = 1u << 20;

void BM_UploadBuffer1MiBMadeAndReleased(benchmark::State& state) {
  Context& c = Context::get();
  // Only the device is needed, so this tests it and not the draw pipeline.
  if (!c.device) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  // The returned buffer is a temporary that dies at the end of the statement, so each iteration
  // covers both creation and release.
  for (auto _ : state) benchmark::DoNotOptimize(c.device->createBuffer(RenderBufferDesc::UploadBuffer(kStagingSize)));
}
BENCHMARK(BM_UploadBuffer1MiBMadeAndReleased)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

// The anchor: the same while another buffer keeps the memory block in use.
void BM_UploadBuffer1MiBBesideAHeldBlock(benchmark::State& state) {
  Context& c = Context::get();
  if (!c.device) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  // Lives until the function returns, so it is still there each time the loop releases its own
  // buffer.
  auto held = c.device->createBuffer(RenderBufferDesc::UploadBuffer(kStagingSize));
  for (auto _ : state) benchmark::DoNotOptimize(c.device->createBuffer(RenderBufferDesc::UploadBuffer(kStagingSize)));
}
BENCHMARK(BM_UploadBuffer1MiBBesideAHeldBlock)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

// ---------------------------------------------------------------- uploads and submissions

std::vector<uint8_t>& sourceBytes() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kUploadSize);
    // The values repeat every 256 bytes, and as 31 is odd each byte value occurs once per period.
    // Byte 9 is 279 mod 256 = 23.
    for (size_t i = 0; i < b.size(); i++) b[i] = uint8_t(i * 31);
    return b;
  }();
  return bytes;
}

// CPU array -> upload heap (memcpy into the mapping) -> default buffer (GPU copy), waited for.
void BM_UploadHeapToDefaultBuffer(benchmark::State& state) {
  Context& c = Context::get();
  if (!c.device) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  // Both buffers are made once outside the loop, so allocation is not part of the upload time.
  auto upload = c.device->createBuffer(RenderBufferDesc::UploadBuffer(kUploadSize));
  auto target = c.device->createBuffer(RenderBufferDesc::DefaultBuffer(kUploadSize, RenderBufferFlag::STORAGE));
  const auto& src = sourceBytes();
  auto once = [&] {
    std::memcpy(upload->map(), src.data(), kUploadSize);
    upload->unmap();
    c.list->begin();
    // The target is made writable for the copy, and the second barrier afterwards opens it for
    // reading in all stages, as a real upload would need before use.
    c.list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{target.get(), RenderBufferAccess::WRITE});
    c.list->copyBufferRegion(target.get(), 0, upload.get(), 0, kUploadSize);
    c.list->barriers(RenderBarrierStage::ALL, RenderBufferBarrier{target.get(), RenderBufferAccess::READ});
    // The next round writes into the same upload buffer, so the GPU must have finished reading it
    // by then.
    c.submitAndWait();
  };
  once();  // first touch of fresh device memory is not part of the steady state
  for (auto _ : state) once();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadSize));
}
BENCHMARK(BM_UploadHeapToDefaultBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: one memcpy of the same size between host buffers.
void BM_Memcpy(benchmark::State& state) {
  const auto& src = sourceBytes();
  // The vector fills itself with zeros, so its pages are already touched when timing starts.
  std::vector<uint8_t> dst(kUploadSize);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kUploadSize);
    // Makes the compiler treat the copied bytes as observed; otherwise it could drop copies whose
    // result nobody reads.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadSize));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// An empty command list submitted with a fence and waited for.
void BM_EmptySubmissionRoundTrip(benchmark::State& state) {
  Context& c = Context::get();
  if (!c.device) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  for (auto _ : state) {
    c.list->begin();
    c.submitAndWait();
  }
}
BENCHMARK(BM_EmptySubmissionRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The anchor: a round trip to another thread over two semaphores.
void BM_SemaphorePingPong(benchmark::State& state) {
  // Both start at zero, so each side blocks until the other has released its semaphore.
  std::binary_semaphore ping(0), pong(0);
  std::atomic<bool> running{true};
  std::thread other([&] {
    for (;;) {
      ping.acquire();
      // Tested after waking, so that one last ping can end the thread without a pong.
      if (!running) return;
      pong.release();
    }
  });
  for (auto _ : state) {
    ping.release();
    pong.acquire();
  }
  // The flag must be cleared before the final ping. The other way round, the thread could still
  // read true, send a pong and then wait forever, and join() would never return.
  running = false;
  ping.release();
  // The thread uses the semaphores and the flag by reference, so it has to end before they go out
  // of scope.
  other.join();
}
BENCHMARK(BM_SemaphorePingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  bench::initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  // The names must equal those of the registered functions, so renaming a benchmark means changing
  // its string here too. The measured side comes first, its anchor second.
  reporter.ratio("20,000 draws recorded and run, rhi vs raw:", "BM_Draws20000Rhi", "BM_Draws20000RawVulkan");
  reporter.ratio("20,000 draws recorded, rhi vs raw:", "BM_Record20000Rhi", "BM_Record20000RawVulkan");
  reporter.ratio("1 MiB upload buffer, alone vs beside a held block:", "BM_UploadBuffer1MiBMadeAndReleased", "BM_UploadBuffer1MiBBesideAHeldBlock");
  reporter.ratio("16 MiB upload to a GPU buffer vs memcpy:", "BM_UploadHeapToDefaultBuffer", "BM_Memcpy");
  reporter.ratio("empty submission round trip vs ping-pong:", "BM_EmptySubmissionRoundTrip", "BM_SemaphorePingPong");
  return 0;
}
