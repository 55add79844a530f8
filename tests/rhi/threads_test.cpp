// Pipelines made from eight threads at once on one device, as the raster ubershader's creation
// threads and the shader cache's compiler threads do: built with ThreadSanitizer, so a race in
// the rhi on the device's shared state (pipeline cache, allocation tables, the error sink) ends
// the program; the pipelines made on other threads then draw and compute as usual.
#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

#include "rhi_fixture.h"
#include "triangle_PSMain.h"
#include "triangle_VSMain.h"

using namespace rhi;

namespace rhitest {
namespace {

// Eight threads create shaders, a pipeline layout and pipelines on one shared device, each keeping
// its results in its own slot of a vector. The main thread joins them, checks for nulls and then
// uses a sample of the results: one compute pipeline per thread fills a buffer that is read back,
// and one graphics pipeline draws into a small texture. The slots have no lock, so reading them
// must wait for the join.
constexpr uint32_t kThreads = 8, kRounds = 6, kCount = 64, kSize = 16;

// Tightly packed into 24 bytes: the position takes bytes 0 to 7, so the colour starts at 8, the
// offset given in the COLOR input element.
struct Vertex {
  float position[2];
  float color[4];
};

class ThreadsTest : public RhiTest {};

TEST_F(ThreadsTest, PipelinesShadersAndLayoutsFromEightThreadsAtOnce) {
  FillPass fill(device_);
  const RenderInputSlot slot{0, sizeof(Vertex)};
  const RenderInputElement elements[] = {{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
                                         {"COLOR", 0, 1, RenderFormat::R32G32B32A32_FLOAT, 0, 8}};

  // Members are destroyed in reverse order of declaration, so the pipelines go before the layout
  // and the shaders they were made from.
  struct Made {
    std::unique_ptr<RenderShader> vs, ps;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::vector<std::unique_ptr<RenderPipeline>> graphics, compute;
  };
  // Sized before the threads start and not grown afterwards, so the reference each thread takes to
  // its slot stays valid.
  std::vector<Made> made(kThreads);
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      Made& m = made[t];
      start.arrive_and_wait();
      m.vs = device_->createShader(shaders::triangle_VSMain, shaders::triangle_VSMainSize, "VSMain", RenderShaderFormat::SPIRV);
      m.ps = device_->createShader(shaders::triangle_PSMain, shaders::triangle_PSMainSize, "PSMain", RenderShaderFormat::SPIRV);
      m.layout = device_->createPipelineLayout(RenderPipelineLayoutDesc{});
      for (uint32_t r = 0; r < kRounds; r++) {
        RenderGraphicsPipelineDesc desc;
        desc.inputSlots = &slot;
        desc.inputSlotsCount = 1;
        desc.inputElements = elements;
        desc.inputElementsCount = 2;
        desc.pipelineLayout = m.layout.get();
        desc.vertexShader = m.vs.get();
        desc.pixelShader = m.ps.get();
        desc.renderTargetCount = 1;
        desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
        // Each round a different state, so that no two calls could share one cached result.
        desc.cullMode = r % 2 == 0 ? RenderCullMode::NONE : RenderCullMode::BACK;
        desc.renderTargetBlend[0] = r % 3 == 0 ? RenderBlendDesc::Copy() : RenderBlendDesc::AlphaBlend();
        // Depth tells rounds 1 and 5 apart, and rounds 2 and 4: each of those pairs has the same
        // cull mode and blend.
        desc.depthTargetFormat = r >= 3 ? RenderFormat::D32_FLOAT : RenderFormat::UNKNOWN;
        desc.depthEnabled = r >= 3;
        desc.depthFunction = RenderComparisonFunction::ALWAYS;
        m.graphics.push_back(device_->createGraphicsPipeline(desc));
        // Unique across threads and rounds: thread 0 starts at 1, and thread 7 in round 5 reaches
        // 7 x 6 + 5 + 1 = 48.
        const RenderSpecConstant constant{0, t * kRounds + r + 1};
        m.compute.push_back(fill.pipeline(&constant, 1));
      }
    });
  }
  for (auto& thread : threads) thread.join();

  for (uint32_t t = 0; t < kThreads; t++) {
    SCOPED_TRACE(t);
    EXPECT_NE(made[t].vs, nullptr);
    EXPECT_NE(made[t].ps, nullptr);
    EXPECT_NE(made[t].layout, nullptr);
    for (uint32_t r = 0; r < kRounds; r++) {
      EXPECT_NE(made[t].graphics[r], nullptr) << r;
      EXPECT_NE(made[t].compute[r], nullptr) << r;
    }
  }
  // The checks above go on after a failure so that every thread's nulls are reported; this return
  // keeps a null pipeline out of the command list.
  if (HasFailure()) return;

  // Each thread's last compute pipeline fills its own buffer: element i = i x constant + 7.
  std::vector<std::unique_ptr<RenderBuffer>> buffers, readbacks;
  std::vector<std::unique_ptr<RenderDescriptorSet>> sets;
  for (uint32_t t = 0; t < kThreads; t++) {
    buffers.push_back(device_->createBuffer(RenderBufferDesc::DefaultBuffer(kCount * 4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS)));
    readbacks.push_back(device_->createBuffer(RenderBufferDesc::ReadbackBuffer(kCount * 4)));
    sets.push_back(fill.set(buffers[t].get(), kCount * 4));
    list_->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{buffers[t].get(), RenderBufferAccess::UNORDERED_ACCESS});
    fill.dispatch(list_, made[t].compute.back().get(), sets[t].get(), 7, kCount);
    list_->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{buffers[t].get(), RenderBufferAccess::READ});
    list_->copyBuffer(readbacks[t].get(), buffers[t].get());
  }
  submitAndWait();
  list_->begin();
  for (uint32_t t = 0; t < kThreads; t++) {
    // The constant of round 5, whose pipeline was the one dispatched through compute.back(). For
    // thread 2 it is 18, so element 3 must be 3 x 18 + 7 = 61.
    const uint32_t constant = t * kRounds + kRounds;
    const auto* out = static_cast<const uint32_t*>(readbacks[t]->map());
    for (uint32_t i = 0; i < kCount; i++) ASSERT_EQ(out[i], i * constant + 7) << "thread " << t << " element " << i;
    readbacks[t]->unmap();
  }

  // A graphics pipeline made on the last thread draws a full-target triangle.
  auto target = device_->createTexture(RenderTextureDesc::ColorTarget(kSize, kSize, RenderFormat::R8G8B8A8_UNORM));
  const RenderTexture* attachments[] = {target.get()};
  auto framebuffer = device_->createFramebuffer(RenderFramebufferDesc{attachments, 1});
  // The long edge runs along x + y = 2 and touches the corner (1, 1), so the triangle covers the
  // whole clip square.
  const Vertex vertices[] = {{{-1, -1}, {0, 1, 0, 1}}, {{3, -1}, {0, 1, 0, 1}}, {{-1, 3}, {0, 1, 0, 1}}};
  auto vb = device_->createBuffer(RenderBufferDesc::UploadBuffer(sizeof(vertices), RenderBufferFlag::VERTEX));
  std::memcpy(vb->map(), vertices, sizeof(vertices));
  vb->unmap();
  list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{target.get(), RenderTextureLayout::COLOR_WRITE});
  list_->setFramebuffer(framebuffer.get());
  list_->clearColor(0, {0, 0, 1, 1});
  // Round 0 has no culling and no depth format, so the winding does not matter and the pipeline
  // fits a framebuffer with a single colour attachment.
  list_->setPipeline(made[kThreads - 1].graphics[0].get());
  list_->setGraphicsPipelineLayout(made[kThreads - 1].layout.get());
  list_->setViewports(RenderViewport{0, 0, float(kSize), float(kSize), 0, 1});
  list_->setScissors(RenderRect{0, 0, int32_t(kSize), int32_t(kSize)});
  const RenderCommandList::VertexBufferView view{vb.get(), 0, uint32_t(sizeof(vertices))};
  list_->setVertexBuffers(0, &view, 1, &slot);
  list_->drawInstanced(3, 1, 0, 0);
  const auto pixels = readTexture(target.get());
  // Index 16 x 8 + 8 is the pixel in row 8, column 8: green if the triangle was drawn, blue if
  // only the clear was.
  EXPECT_EQ(hex(pixels[kSize * kSize / 2 + kSize / 2]), hex(rgba(0, 255, 0)));
}

}  // namespace
}  // namespace rhitest
