// Barriers: the stages and accesses each one waits for and makes ready, render pass instances
// that go on across barriers that need nothing, and resources handed between queues and
// between dispatches. Synchronization validation watches every recorded command.
#include <cstring>
#include "flat_PSMain.h"
#include "flat_VSMain.h"
#include "rhi_fixture.h"
#include "vk/vk_internal.h"

using namespace rhi;

namespace rhitest {
namespace {

// ---------------------------------------------------------------- dependencies, without a device

struct DependencyCase {
  const char* name;
  vk::SyncState before;
  bool texture;             // next use: a texture layout, else buffer access bits
  uint32_t next;
  uint32_t barrierStages;
  bool layoutChange;
  bool needed;
  vk::Dependency expected;
  VkQueueFlags queue = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
};

void PrintTo(const DependencyCase& c, std::ostream* os) { *os << c.name; }

class DependencyTest : public ::testing::TestWithParam<DependencyCase> {};

constexpr VkPipelineStageFlags kVS = VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, kFS = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                               kCS = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, kCopy = VK_PIPELINE_STAGE_TRANSFER_BIT,
                               kColorStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kAll = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                               kVertexInput = VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, kIndirect = VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT;
constexpr VkAccessFlags kShaderRead = VK_ACCESS_SHADER_READ_BIT, kShaderWrite = VK_ACCESS_SHADER_WRITE_BIT,
                        kCopyRead = VK_ACCESS_TRANSFER_READ_BIT, kCopyWrite = VK_ACCESS_TRANSFER_WRITE_BIT,
                        kColorWrite = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, kColorRead = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT;
constexpr VkAccessFlags kEveryRead = VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_INDEX_READ_BIT | VK_ACCESS_INDIRECT_COMMAND_READ_BIT |
                                     VK_ACCESS_UNIFORM_READ_BIT | kShaderRead | kCopyRead;
constexpr uint32_t L(RenderTextureLayout l) { return uint32_t(l); }

TEST_P(DependencyTest, WaitsForTheLastUseAndPreparesTheNext) {
  const DependencyCase& c = GetParam();
  vk::StageSet stages;
  stages.queueStages = vk::queueStages(c.queue);
  vk::Use next = c.texture ? vk::textureUse(RenderTextureLayout(c.next), c.barrierStages, stages) : vk::bufferUse(c.next, c.barrierStages, stages);
  vk::SyncState state = c.before;
  vk::Dependency d;
  ASSERT_EQ(vk::dependencyFor(state, next, c.layoutChange, stages, &d), c.needed);
  if (!c.needed) return;
  EXPECT_EQ(d.srcStages, c.expected.srcStages);
  EXPECT_EQ(d.srcAccess, c.expected.srcAccess);
  EXPECT_EQ(d.dstStages, c.expected.dstStages);
  EXPECT_EQ(d.dstAccess, c.expected.dstAccess);
}

INSTANTIATE_TEST_SUITE_P(
    Uses, DependencyTest,
    ::testing::Values(
        DependencyCase{"BufferFirstBarrierWaitsForEverything", {}, false, RenderBufferAccess::WRITE, RenderBarrierStage::COPY, false, true,
                       {kAll, kCopy, VK_ACCESS_MEMORY_WRITE_BIT, kCopyWrite}},
        DependencyCase{"UploadReadEverywhereAfterTheCopy", {{kCopy, kCopyWrite}, true}, false, RenderBufferAccess::READ, RenderBarrierStage::ALL,
                       false, true, {kCopy, kVertexInput | kIndirect | kVS | kFS | kCS | kCopy, kCopyWrite, kEveryRead}},
        DependencyCase{"ReadAlreadyMadeReadyNeedsNothing", {{kVertexInput | kIndirect | kVS | kFS | kCS | kCopy, kEveryRead}, true}, false,
                       RenderBufferAccess::READ, RenderBarrierStage::COMPUTE, false, false, {}},
        DependencyCase{"OverwritingWaitsForTheReadsOnly", {{kCS, kShaderRead}, true}, false, RenderBufferAccess::WRITE, RenderBarrierStage::COPY,
                       false, true, {kCS, kCopy, 0, kCopyWrite}},
        DependencyCase{"UnorderedAccessAfterUnorderedAccess", {{kCS, kShaderRead | kShaderWrite}, true}, false,
                       RenderBufferAccess::UNORDERED_ACCESS, RenderBarrierStage::COMPUTE, false, true,
                       {kCS, kCS, kShaderWrite, kShaderRead | kShaderWrite}},
        DependencyCase{"NewTextureChainsAtItsFirstUse", {{}, true}, true, L(RenderTextureLayout::COPY_DEST), RenderBarrierStage::COPY, true,
                       true, {kCopy, kCopy, 0, kCopyWrite}},
        DependencyCase{"DrawnImageSampledByPixelShaders", {{kColorStage, kColorRead | kColorWrite}, true}, true,
                       L(RenderTextureLayout::SHADER_READ), RenderBarrierStage::GRAPHICS, true, true, {kColorStage, kVS | kFS, kColorWrite, kShaderRead}},
        DependencyCase{"SampledImageNowReadByComputeToo", {{kVS | kFS, kShaderRead}, true}, true, L(RenderTextureLayout::SHADER_READ),
                       RenderBarrierStage::COMPUTE, false, true, {kVS | kFS, kVS | kFS | kCS, 0, kShaderRead}},
        DependencyCase{"StorageImageBetweenDispatches", {{kCS, kShaderRead | kShaderWrite}, true}, true, L(RenderTextureLayout::GENERAL),
                       RenderBarrierStage::COMPUTE, false, true, {kCS, kCS, kShaderWrite, kShaderRead | kShaderWrite}},
        DependencyCase{"PresentedImageDrawnAgain", {{}, true}, true, L(RenderTextureLayout::COLOR_WRITE), RenderBarrierStage::GRAPHICS, true,
                       true, {kColorStage, kColorStage, 0, kColorRead | kColorWrite}},
        DependencyCase{"CopyQueueNamesNoShaderStage", {{kVS | kFS, kShaderRead}, true}, true, L(RenderTextureLayout::COPY_DEST),
                       RenderBarrierStage::COPY, true, true,
                       {kAll, kAll, VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT}, VK_QUEUE_TRANSFER_BIT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DependencyChain, PresentLeavesNothingButTheAcquireToWaitFor) {
  vk::StageSet stages;
  vk::SyncState state{{kColorStage, kColorRead | kColorWrite}, true};
  vk::Dependency d;
  ASSERT_TRUE(vk::dependencyFor(state, vk::textureUse(RenderTextureLayout::PRESENT, RenderBarrierStage::GRAPHICS, stages), true, stages, &d));
  EXPECT_EQ(d.srcStages, kColorStage);
  EXPECT_EQ(d.srcAccess, kColorWrite);
  EXPECT_EQ(d.dstAccess, 0u);
  EXPECT_EQ(state.use.stages, 0u) << "the next barrier waits at its own stages, where the acquire semaphore's wait reaches";
}

// ---------------------------------------------------------------- on the device

constexpr uint32_t kBarrierSize = 32;
constexpr RenderFormat kColorFormat = RenderFormat::R8G8B8A8_UNORM;

class BarrierTest : public RhiTest {
protected:
  void SetUp() override {
    RhiTest::SetUp();
    target_ = device_->createTexture(RenderTextureDesc::ColorTarget(kBarrierSize, kBarrierSize, kColorFormat));
    const RenderTexture* colors[] = {target_.get()};
    framebuffer_ = device_->createFramebuffer(RenderFramebufferDesc{colors, 1, nullptr, false});
    layout_ = flatLayout(device_);
    vs_ = shader(shaders::flat_VSMain, shaders::flat_VSMainSize, "VSMain");
    ps_ = shader(shaders::flat_PSMain, shaders::flat_PSMainSize, "PSMain");
    RenderGraphicsPipelineDesc desc = flatPipeline(layout_.get(), vs_.get(), ps_.get());
    desc.renderTargetBlend[0] = RenderBlendDesc::AlphaBlend();
    pipeline_ = device_->createGraphicsPipeline(desc);
    ASSERT_NE(pipeline_, nullptr);
  }

  // A full-screen triangle in the colour (alpha-blended over what is there), cut by the scissor.
  void draw(RenderRect scissor, FlatParams params) {
    list_->setViewports(RenderViewport{0, 0, float(kBarrierSize), float(kBarrierSize), 0, 1});
    list_->setScissors(scissor);
    list_->setPipeline(pipeline_.get());
    list_->setGraphicsPipelineLayout(layout_.get());
    list_->setGraphicsPushConstants(0, &params);
    list_->drawInstanced(3, 1, 0, 0);
  }

  uint32_t renderingInstances() const { return static_cast<vk::VulkanCommandList*>(list_)->renderingInstances(); }

  std::unique_ptr<RenderTexture> target_;
  std::unique_ptr<RenderFramebuffer> framebuffer_;
  std::unique_ptr<RenderPipelineLayout> layout_;
  std::unique_ptr<RenderShader> vs_, ps_;
  std::unique_ptr<RenderPipeline> pipeline_;
};

TEST_F(BarrierTest, BarriersThatNeedNothingKeepTheRenderPassGoing) {
  auto sampled = device_->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, kColorFormat));
  list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{sampled.get(), RenderTextureLayout::SHADER_READ});
  list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{target_.get(), RenderTextureLayout::COLOR_WRITE});
  list_->setFramebuffer(framebuffer_.get());
  list_->clearColor(0, {0, 0, 0, 1});
  draw({0, 0, 16, 32}, {{1, 0, 0, 1}, {}, 0});
  // The attachment in the layout it is drawn in, a texture already readable by pixel shaders:
  // nothing to wait for, and the render pass instance goes on.
  RenderTextureBarrier again[] = {{target_.get(), RenderTextureLayout::COLOR_WRITE}, {sampled.get(), RenderTextureLayout::SHADER_READ}};
  list_->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, again, 2);
  list_->setFramebuffer(framebuffer_.get());
  draw({16, 0, 32, 32}, {{0, 1, 0, 1}, {}, 0});
  EXPECT_EQ(renderingInstances(), 1u);
  // A barrier that has work to do ends the instance; drawing again into the same target
  // after it sees what was drawn before (half-transparent blue over red and green).
  list_->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{sampled.get(), RenderTextureLayout::COPY_SOURCE});
  draw({0, 0, 32, 8}, {{0, 0, 1, 0.5f}, {}, 0});
  EXPECT_EQ(renderingInstances(), 2u);
  auto pixels = readTexture(target_.get());
  EXPECT_TRUE(near(pixels[4 * kBarrierSize + 4], rgba(128, 0, 128))) << hex(pixels[4 * kBarrierSize + 4]);
  EXPECT_TRUE(near(pixels[4 * kBarrierSize + 28], rgba(0, 128, 128))) << hex(pixels[4 * kBarrierSize + 28]);
  EXPECT_EQ(hex(pixels[20 * kBarrierSize + 4]), hex(rgba(255, 0, 0)));
  EXPECT_EQ(hex(pixels[20 * kBarrierSize + 28]), hex(rgba(0, 255, 0)));
}

TEST_F(BarrierTest, DispatchBetweenDrawsKeepsTheDrawsInOrder) {
  // A dispatch cuts the render pass instance; the draw after it blends over the one before.
  FillPass fill(device_);
  auto fillPipeline = fill.pipeline();
  auto buffer = device_->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
  auto set = fill.set(buffer.get(), 256);

  list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{target_.get(), RenderTextureLayout::COLOR_WRITE});
  list_->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{buffer.get(), RenderBufferAccess::UNORDERED_ACCESS});
  list_->setFramebuffer(framebuffer_.get());
  list_->clearColor(0, {0, 0, 0, 1});
  draw({0, 0, 32, 32}, {{1, 0, 0, 1}, {}, 0});
  fill.dispatch(list_, fillPipeline.get(), set.get(), 1, 64);
  draw({0, 0, 32, 32}, {{0, 0, 1, 0.5f}, {}, 0});
  EXPECT_EQ(renderingInstances(), 2u);
  auto pixels = readTexture(target_.get());
  EXPECT_TRUE(near(pixels[16 * kBarrierSize + 16], rgba(128, 0, 128))) << hex(pixels[16 * kBarrierSize + 16]);
}

TEST_F(BarrierTest, UnorderedAccessBarrierOrdersOneDispatchAfterAnother) {
  FillPass fill(device_);
  auto fillPipeline = fill.pipeline();
  constexpr uint32_t kCount = 64;
  auto buffer = device_->createBuffer(RenderBufferDesc::DefaultBuffer(kCount * 4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
  auto readback = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(kCount * 4));
  auto set = fill.set(buffer.get(), kCount * 4);
  for (uint32_t add : {100u, 200u}) {
    // The second dispatch overwrites the first's results: without the barrier from the
    // unordered-access state to itself the two writes would race.
    list_->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{buffer.get(), RenderBufferAccess::UNORDERED_ACCESS});
    fill.dispatch(list_, fillPipeline.get(), set.get(), add, kCount);
  }
  list_->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{buffer.get(), RenderBufferAccess::READ});
  list_->copyBuffer(readback.get(), buffer.get());
  submitAndWait();
  auto* out = static_cast<const uint32_t*>(readback->map());
  for (uint32_t i = 0; i < kCount; i++) ASSERT_EQ(out[i], i + 200) << i;
  list_->begin();
}

TEST_F(BarrierTest, TextureWrittenOnTheCopyQueueIsReadOnTheDirectQueue) {
  // The texture cache's hand-over: a copy queue fills the texture and signals; the direct
  // queue waits, makes it readable and reads it.
  auto copyQueue = device_->createCommandQueue(RenderCommandListType::COPY);
  auto copyList = copyQueue->createCommandList();
  auto copied = device_->createCommandSemaphore();
  auto texture = device_->createTexture(RenderTextureDesc::Texture2D(8, 8, 1, kColorFormat));
  auto staging = device_->createBuffer(RenderBufferDesc::UploadBuffer(8 * 256));
  auto readback = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(8 * 8 * 4));
  auto* texels = static_cast<uint32_t*>(staging->map());
  for (uint32_t y = 0; y < 8; y++)
    for (uint32_t x = 0; x < 8; x++) texels[y * 64 + x] = rgba(x * 30, y * 30, 7);
  staging->unmap();

  copyList->begin();
  copyList->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture.get(), RenderTextureLayout::COPY_DEST});
  copyList->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                              RenderTextureCopyLocation::PlacedFootprint(staging.get(), kColorFormat, 8, 8, 1, 64));
  copyList->end();
  RenderCommandSemaphore* signal[] = {copied.get()};
  const RenderCommandList* copyLists[] = {copyList.get()};
  copyQueue->executeCommandLists(copyLists, 1, nullptr, 0, signal, 1, nullptr);

  list_->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE,
                  RenderTextureBarrier{texture.get(), RenderTextureLayout::SHADER_READ});
  list_->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture.get(), RenderTextureLayout::COPY_SOURCE});
  list_->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), kColorFormat, 8, 8, 1, 8),
                           RenderTextureCopyLocation::Subresource(texture.get()));
  list_->end();
  const RenderCommandList* lists[] = {list_};
  queue_->executeCommandLists(lists, 1, signal, 1, nullptr, 0, fence_);
  queue_->waitForCommandFence(fence_);
  auto* out = static_cast<const uint32_t*>(readback->map());
  for (uint32_t y = 0; y < 8; y++)
    for (uint32_t x = 0; x < 8; x++) ASSERT_EQ(hex(out[y * 8 + x]), hex(rgba(x * 30, y * 30, 7))) << x << "," << y;
  list_->begin();
}

} // namespace
} // namespace rhitest
