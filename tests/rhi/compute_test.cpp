// Compute work on the device: dispatches that write buffers, specialisation constants,
// timestamps, and logical queues sharing the hardware queue.
#include <cstring>
#include <thread>
#include "resources_CSMain.h"
#include "rhi_fixture.h"
#include "untyped_CSMain.h"

using namespace rhi;

namespace rhitest {
namespace {

constexpr uint32_t kCount = 200;  // not a multiple of the 64-wide groups

class ComputeTest : public RhiTest {
protected:
  void SetUp() override {
    RhiTest::SetUp();
    fill_ = std::make_unique<FillPass>(device_);
    output_ = device_->createBuffer(RenderBufferDesc::DefaultBuffer(kCount * 4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
    readback_ = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(kCount * 4));
    set_ = fill_->set(output_.get(), kCount * 4);
  }

  std::unique_ptr<RenderPipeline> pipeline(const RenderSpecConstant* constants, uint32_t constantCount) {
    return fill_->pipeline(constants, constantCount);
  }

  // Runs the fill with the pipeline and reads the buffer back.
  std::vector<uint32_t> run(RenderPipeline* p, uint32_t add) {
    list_->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{output_.get(), RenderBufferAccess::WRITE});
    fill_->dispatch(list_, p, set_.get(), add, kCount);
    list_->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{output_.get(), RenderBufferAccess::READ});
    list_->copyBuffer(readback_.get(), output_.get());
    submitAndWait();
    std::vector<uint32_t> out(kCount);
    std::memcpy(out.data(), readback_->map(), kCount * 4);
    readback_->unmap();
    list_->begin();
    return out;
  }

  // A compute pipeline of one shader ("CSMain") over one descriptor set of `ranges`.
  struct ComputeProgram {
    RenderDescriptorSetDesc setDesc;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::unique_ptr<RenderShader> shader;
    std::unique_ptr<RenderPipeline> pipeline;
    void dispatchOneGroup(RenderCommandList* list, RenderDescriptorSet* set) const {
      list->setPipeline(pipeline.get());
      list->setComputePipelineLayout(layout.get());
      list->setComputeDescriptorSet(set, 0);
      list->dispatch(1, 1, 1);
    }
  };
  ComputeProgram makeProgram(const RenderDescriptorRange* ranges, uint32_t rangeCount, const uint8_t* code, size_t size) {
    ComputeProgram p;
    p.setDesc = RenderDescriptorSetDesc{ranges, rangeCount, false, 0};
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.descriptorSetDescs = &p.setDesc;
    layoutDesc.descriptorSetDescsCount = 1;
    p.layout = device_->createPipelineLayout(layoutDesc);
    p.shader = shader(code, size, "CSMain");
    RenderComputePipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = p.layout.get();
    pipelineDesc.computeShader = p.shader.get();
    p.pipeline = device_->createComputePipeline(pipelineDesc);
    return p;
  }

  std::unique_ptr<FillPass> fill_;
  std::unique_ptr<RenderBuffer> output_, readback_;
  std::unique_ptr<RenderDescriptorSet> set_;
};

TEST_F(ComputeTest, DispatchWritesEveryElementAndSpecialisationChangesTheResult) {
  auto plain = pipeline(nullptr, 0);
  RenderSpecConstant triple{0, 3};
  auto specialised = pipeline(&triple, 1);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(specialised, nullptr);
  auto a = run(plain.get(), 7);
  auto b = run(specialised.get(), 7);
  for (uint32_t i = 0; i < kCount; i++) {
    ASSERT_EQ(a[i], i + 7) << i;
    ASSERT_EQ(b[i], i * 3 + 7) << i;
  }
}

TEST_F(ComputeTest, ReadsFormattedAndConstantBuffersAndWritesStorageTexture) {
  constexpr uint32_t kElements = 256, kSide = 16;
  RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 0, nullptr},
                                    {RenderDescriptorRangeType::FORMATTED_BUFFER, 1, 1, nullptr},
                                    {RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 2, nullptr},
                                    {RenderDescriptorRangeType::READ_WRITE_TEXTURE, 1, 3, nullptr}};
  const ComputeProgram program = makeProgram(ranges, 4, shaders::resources_CSMain, shaders::resources_CSMainSize);
  ASSERT_NE(program.pipeline, nullptr);
  const RenderDescriptorSetDesc& setDesc = program.setDesc;

  auto input = device_->createBuffer(RenderBufferDesc::UploadBuffer(kElements * 4, RenderBufferFlag::FORMATTED));
  auto* in = static_cast<uint32_t*>(input->map());
  for (uint32_t i = 0; i < kElements; i++) in[i] = i * 3 + 1;
  input->unmap();
  auto inputView = input->createBufferFormattedView(RenderFormat::R32_UINT);
  auto constants = device_->createBuffer(RenderBufferDesc::UploadBuffer(256, RenderBufferFlag::CONSTANT));
  uint32_t scale = 5;
  std::memcpy(constants->map(), &scale, 4);
  constants->unmap();
  auto output = device_->createBuffer(RenderBufferDesc::DefaultBuffer(kElements * 4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
  auto image = device_->createTexture(RenderTextureDesc::Texture2D(kSide, kSide, 1, RenderFormat::R8G8B8A8_UNORM,
                                                                   RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
  auto set = device_->createDescriptorSet(setDesc);
  set->setBuffer(0, output.get(), kElements * 4, 4);
  set->setBuffer(1, input.get(), kElements * 4, 0, inputView.get());
  set->setBuffer(2, constants.get(), 256);
  set->setTexture(3, image.get(), RenderTextureLayout::GENERAL);

  list_->barriers(RenderBarrierStage::COMPUTE, RenderTextureBarrier{image.get(), RenderTextureLayout::GENERAL});
  program.dispatchOneGroup(list_, set.get());
  auto readback = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(kElements * 4));
  list_->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{output.get(), RenderBufferAccess::READ});
  list_->copyBuffer(readback.get(), output.get());
  auto texels = readTexture(image.get());
  auto* out = static_cast<const uint32_t*>(readback->map());
  for (uint32_t i = 0; i < kElements; i++) ASSERT_EQ(out[i], (i * 3 + 1) * 5) << i;
  EXPECT_EQ(hex(texels[0]), hex(rgba(0, 0, 0)));
  EXPECT_EQ(hex(texels[15]), hex(rgba(255, 0, 0)));
  EXPECT_EQ(hex(texels[15 * kSide + 15]), hex(rgba(255, 255, 0)));
}

TEST_F(ComputeTest, UntypedStorageWritesEightAndSixteenBitViews) {
  // Built without storage formats, the image and texel buffer carry format Unknown (0) and take
  // the format of the view bound to them.
  const auto types = imageTypes(shaders::untyped_CSMain, shaders::untyped_CSMainSize);
  ASSERT_EQ(types.size(), 2u);
  for (const auto& [sampled, format] : types) {
    EXPECT_EQ(sampled, 2u) << "a storage type";
    EXPECT_EQ(format, 0u) << "no fixed format";
  }

  constexpr uint32_t kCount = 16;
  RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::READ_WRITE_TEXTURE, 1, 0, nullptr},
                                    {RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER, 1, 1, nullptr}};
  const ComputeProgram program = makeProgram(ranges, 2, shaders::untyped_CSMain, shaders::untyped_CSMainSize);
  ASSERT_NE(program.pipeline, nullptr);
  const RenderDescriptorSetDesc& setDesc = program.setDesc;

  auto bytes = device_->createTexture(RenderTextureDesc::Texture2D(kCount, 1, 1, RenderFormat::R8_UINT,
                                                                   RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
  auto words = device_->createBuffer(RenderBufferDesc::DefaultBuffer(kCount * 2, RenderBufferFlag::FORMATTED | RenderBufferFlag::UNORDERED_ACCESS));
  auto wordsView = words->createBufferFormattedView(RenderFormat::R16_UINT);
  auto set = device_->createDescriptorSet(setDesc);
  set->setTexture(0, bytes.get(), RenderTextureLayout::GENERAL);
  set->setBuffer(1, words.get(), kCount * 2, 0, wordsView.get());

  list_->barriers(RenderBarrierStage::COMPUTE, RenderTextureBarrier{bytes.get(), RenderTextureLayout::GENERAL});
  program.dispatchOneGroup(list_, set.get());
  auto bytesBack = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(kCount));
  auto wordsBack = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(kCount * 2));
  const RenderBufferBarrier wordsRead{words.get(), RenderBufferAccess::READ};
  const RenderTextureBarrier bytesRead{bytes.get(), RenderTextureLayout::COPY_SOURCE};
  list_->barriers(RenderBarrierStage::COPY, &wordsRead, 1, &bytesRead, 1);
  list_->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(bytesBack.get(), RenderFormat::R8_UINT, kCount, 1, 1, kCount),
                           RenderTextureCopyLocation::Subresource(bytes.get()));
  list_->copyBuffer(wordsBack.get(), words.get());
  submitAndWait();
  list_->begin();
  std::vector<uint8_t> b(kCount);
  std::vector<uint16_t> w(kCount);
  std::memcpy(b.data(), bytesBack->map(), kCount);
  bytesBack->unmap();
  std::memcpy(w.data(), wordsBack->map(), kCount * 2);
  wordsBack->unmap();
  for (uint32_t i = 0; i < kCount; i++) {
    EXPECT_EQ(b[i], i * 17) << i;
    EXPECT_EQ(w[i], i * 4099) << i;
  }
}

TEST_F(ComputeTest, TimestampsAroundWorkAreOrdered) {
  auto pool = device_->createQueryPool(2);
  auto p = pipeline(nullptr, 0);
  list_->resetQueryPool(pool.get(), 0, 2);
  list_->writeTimestamp(pool.get(), 0);
  fill_->dispatch(list_, p.get(), set_.get(), 0, kCount);
  list_->writeTimestamp(pool.get(), 1);
  submitAndWait();
  pool->queryResults();
  EXPECT_GT(pool->getResults()[0], 0u);
  EXPECT_GE(pool->getResults()[1], pool->getResults()[0]);
}

TEST_F(ComputeTest, LogicalQueuesShareTheHardwareQueueFromSeveralThreads) {
  // The device reports how many hardware queues it really has; direct and copy queues made
  // beyond that submit to the same one, from any thread.
  EXPECT_GE(device_->getCapabilities().hardwareQueueCount, 1u);
  constexpr int kThreads = 3, kRounds = 40;
  const RenderCommandListType types[kThreads] = {RenderCommandListType::DIRECT, RenderCommandListType::COPY, RenderCommandListType::DIRECT};
  std::vector<std::thread> threads;
  std::vector<int> good(kThreads, 0);
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      auto queue = device_->createCommandQueue(types[t]);
      auto list = queue->createCommandList();
      auto fence = device_->createCommandFence();
      auto src = device_->createBuffer(RenderBufferDesc::UploadBuffer(256));
      auto dst = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(256));
      for (int round = 0; round < kRounds; round++) {
        uint32_t value = uint32_t(t * 1000 + round);
        std::memcpy(src->map(), &value, 4);
        list->begin();
        list->copyBufferRegion(dst.get(), 0, src.get(), 0, 4);
        list->end();
        queue->executeCommandLists(list.get(), fence.get());
        queue->waitForCommandFence(fence.get());
        uint32_t got;
        std::memcpy(&got, dst->map(), 4);
        good[t] += got == value;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(good[t], kRounds) << "thread " << t;
}

} // namespace
} // namespace rhitest
