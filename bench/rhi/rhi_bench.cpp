// Uploads through the render hardware interface against memcpy, and an empty submission's
// round trip against a thread ping-pong on two semaphores.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>
#include "rhi/vulkan.h"

using namespace rhi;

namespace {

constexpr size_t kUploadSize = 16u << 20;

struct Context {
  std::unique_ptr<RenderInterface> interface;
  std::unique_ptr<RenderDevice> device;
  std::unique_ptr<RenderCommandQueue> queue;
  std::unique_ptr<RenderCommandList> list;
  std::unique_ptr<RenderCommandFence> fence;

  static Context& get() {
    static Context c = [] {
      Context c;
      VulkanInterfaceOptions options;
      c.interface = CreateVulkanInterface(options);
      if (c.interface) c.device = c.interface->createDevice();
      if (c.device) {
        c.queue = c.device->createCommandQueue(RenderCommandListType::DIRECT);
        c.list = c.queue->createCommandList();
        c.fence = c.device->createCommandFence();
      }
      return c;
    }();
    return c;
  }
  void submitAndWait() {
    list->end();
    queue->executeCommandLists(list.get(), fence.get());
    queue->waitForCommandFence(fence.get());
  }
};

std::vector<uint8_t>& sourceBytes() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kUploadSize);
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
  auto upload = c.device->createBuffer(RenderBufferDesc::UploadBuffer(kUploadSize));
  auto target = c.device->createBuffer(RenderBufferDesc::DefaultBuffer(kUploadSize, RenderBufferFlag::STORAGE));
  const auto& src = sourceBytes();
  auto once = [&] {
    std::memcpy(upload->map(), src.data(), kUploadSize);
    upload->unmap();
    c.list->begin();
    c.list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{target.get(), RenderBufferAccess::WRITE});
    c.list->copyBufferRegion(target.get(), 0, upload.get(), 0, kUploadSize);
    c.list->barriers(RenderBarrierStage::ALL, RenderBufferBarrier{target.get(), RenderBufferAccess::READ});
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
  std::vector<uint8_t> dst(kUploadSize);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kUploadSize);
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
  std::binary_semaphore ping(0), pong(0);
  std::atomic<bool> running{true};
  std::thread other([&] {
    for (;;) {
      ping.acquire();
      if (!running) return;
      pong.release();
    }
  });
  for (auto _ : state) {
    ping.release();
    pong.acquire();
  }
  running = false;
  ping.release();
  other.join();
}
BENCHMARK(BM_SemaphorePingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
