// Descriptor-set holders and the pipeline-layout builder: index fields, descriptions built
// without a device, sets made on the device, and layouts that outlive the holders.
#include <memory>
#include <vector>
#include "rhi_fixture.h"
#include "shaders/descriptor_sets.h"
#include "shaders/pipeline_layout_builder.h"
#include "shaders/shader_library.h"

using namespace Prism;
using Range = rhi::RenderDescriptorRangeType;

namespace {

// The library's samplers, made on the shared device once.
class DescriptorSetTest : public rhitest::RhiTest {
protected:
  // The samplers are created on device_, so the base class is set up first. The descriptor sets
  // built by the tests take these samplers from the library.
  void SetUp() override {
    RhiTest::SetUp();
    library_ = std::make_unique<ShaderLibrary>(false, false);
    library_->nearestSamplers.create(device_, rhi::RenderFilter::NEAREST, false);
    library_->linearSamplers.create(device_, rhi::RenderFilter::LINEAR, true);
  }
  // The library goes first because its samplers were made on the device that the base class looks
  // after.
  void TearDown() override {
    library_.reset();
    RhiTest::TearDown();
  }
  std::unique_ptr<ShaderLibrary> library_;
};

// A field's index is the sum of the descriptor counts of the ranges added before it, which is not
// the same thing as the shader binding number.
TEST(DescriptorSetHolder, IndexFieldsAreRunningDescriptorCounts) {
  ShaderLibrary library(false, false);   // samplers never made: descriptions only
  ComposeDescriptorSet compose(library);
  EXPECT_EQ(compose.gSampler, 0u);
  const uint32_t textures[] = {compose.gUnused, compose.gDiffuse, compose.gDirectLight, compose.gIndirectLight,
                               compose.gReflection, compose.gRefraction, compose.gTransparent};
  for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(textures[i], i + 1);
  // One sampler and seven textures, each a range of one descriptor, so here index, position and
  // binding happen to agree: the last texture is 7 in all three.
  ASSERT_EQ(compose.ranges.size(), 8u);
  EXPECT_EQ(compose.ranges[0].type, Range::SAMPLER);
  EXPECT_EQ(compose.ranges[7].binding, 7u);

  // Without ray tracing b26 takes no index: the byte-address buffers follow b25 directly.
  FramebufferRendererDescriptorSet plain(library, false), traced(library, true);
  // Six descriptors, nine linear samplers and nine nearest ones come first: 6 + 9 + 9 = 24.
  // Bindings in this set run one ahead of the indices at this point, so index 24 is b25.
  EXPECT_EQ(plain.RtParams, 24u);
  // Without ray tracing the field stays 0, which is also the index of the set's first descriptor.
  // Code must therefore check for ray tracing before it writes through this field.
  EXPECT_EQ(plain.accelerationStructure, 0u);
  EXPECT_EQ(plain.byteAddressBuffers[0], plain.RtParams + 1);
  EXPECT_EQ(traced.accelerationStructure, traced.RtParams + 1);
  EXPECT_EQ(traced.byteAddressBuffers[0], traced.RtParams + 2);
  EXPECT_EQ(traced.ranges.size(), plain.ranges.size() + 1);
  // The one extra range moves everything after it up by one, so an index taken from one variant
  // must not be used with the other.
  EXPECT_EQ(traced.texture67, plain.texture67 + 1);
  EXPECT_EQ(plain.ranges.back().binding, 67u);
  EXPECT_EQ(plain.gDepth - plain.gShadingPosition, 14u);   // b60 - b46
  // A raster set's samplers are the library's nine console combinations, linear first.
  EXPECT_EQ(plain.gLinearSamplers[0], 6u);
  // The linear samplers take indices 6 to 14 and the nearest ones 15 to 23, so the ninth nearest
  // sampler sits just before RtParams.
  EXPECT_EQ(plain.gNearestSamplers[8], 23u);
  EXPECT_EQ(plain.ranges[6].binding, 7u);
  EXPECT_EQ(plain.ranges[23].binding, 24u);
}

TEST(DescriptorSetHolder, TextureArrayAlwaysDeclares8192AndTheSizeOnlySetsTheBoundlessSize) {
  // The sizes include none at all and one above the declared 8192; both must pass through
  // unchanged, neither clamped nor rejected.
  for (uint32_t size : {0u, 1u, 100u, 20000u}) {
    TextureArrayDescriptorSet set(size);
    SCOPED_TRACE(size);
    ASSERT_EQ(set.ranges.size(), 1u);
    EXPECT_EQ(set.ranges[0].count, 8192u);
    EXPECT_EQ(set.ranges[0].type, Range::TEXTURE);
    EXPECT_TRUE(set.description.lastRangeIsBoundless);
    EXPECT_EQ(set.description.boundlessRangeSize, size);
    EXPECT_EQ(set.textureArraySize, size);
    // Both fields name the same single range, so a write through either one lands in the same
    // array.
    EXPECT_EQ(set.gTextures, 0u);
    EXPECT_EQ(set.gTMEM, 0u);
  }
}

TEST(DescriptorSetHolder, WithoutDeviceThereIsADescriptionAndNoSet) {
  RSPProcessDescriptorSet process;
  EXPECT_EQ(process.descriptorSet, nullptr);
  EXPECT_FALSE(process.open);
  // The description points into the holder's own vector, so it is valid only while the holder
  // lives and its ranges are not reallocated. That is why the layout builder has to copy it.
  EXPECT_EQ(process.description.descriptorRanges, process.ranges.data());
  // All 21 ranges hold one descriptor, so the range count and the descriptor count agree and the
  // last index is 20.
  ASSERT_EQ(process.description.descriptorRangesCount, 21u);
  EXPECT_EQ(process.descriptorCount, 21u);
  EXPECT_EQ(process.dstCol, 20u);
  EXPECT_EQ(process.ranges[12].type, Range::STRUCTURED_BUFFER);
  EXPECT_EQ(process.ranges[12].binding, 13u);
  EXPECT_EQ(process.ranges[18].type, Range::READ_WRITE_STRUCTURED_BUFFER);
}

// The constructor has already filled the holder; begin() drops those ranges and starts the index
// count again at 0.
TEST(DescriptorSetHolder, BeginStartsAnEmptyDescription) {
  BoxFilterDescriptorSet set;
  set.begin();
  EXPECT_TRUE(set.open);
  EXPECT_TRUE(set.ranges.empty());
  EXPECT_EQ(set.addRange(Range::TEXTURE, 4, 3), 0u);
  // The index returned is the count before the new range is added: the texture range took three
  // descriptors, 0 to 2, so the sampler gets 3.
  EXPECT_EQ(set.addRange(Range::SAMPLER, 5), 3u);
  set.end(true, 2);
  EXPECT_FALSE(set.open);
  // This counts ranges and not descriptors: two ranges, although they hold 3 + 1 = 4 descriptors.
  EXPECT_EQ(set.description.descriptorRangesCount, 2u);
  EXPECT_TRUE(set.description.lastRangeIsBoundless);
}

TEST_F(DescriptorSetTest, HoldersWithADeviceMakeSetsThatTakeTheirResources) {
  // Every layout that the passes build on the device (the library's samplers in place).
  std::vector<std::unique_ptr<DescriptorSetHolder>> holders;
  // The position in this list matters: the code below picks holders 1, 17, 21 and 22 by number and
  // casts three of them with static_cast. A holder inserted in the middle would shift them, and
  // the compiler would not notice the wrong type.
  holders.push_back(std::make_unique<BicubicScalingDescriptorSet>(*library_, device_));
  holders.push_back(std::make_unique<BoxFilterDescriptorSet>(device_));
  holders.push_back(std::make_unique<GapFillDescriptorSet>(device_));
  holders.push_back(std::make_unique<ComposeDescriptorSet>(*library_, device_));
  holders.push_back(std::make_unique<FbChangesClearDescriptorSet>(device_));
  holders.push_back(std::make_unique<FbChangesInputDescriptorSet>(device_));
  holders.push_back(std::make_unique<FbChangesOutputDescriptorSet>(device_));
  holders.push_back(std::make_unique<FbWriteOutputDescriptorSet>(device_));
  holders.push_back(std::make_unique<FbWriteInputDescriptorSet>(device_));
  holders.push_back(std::make_unique<HistogramAverageDescriptorSet>(device_));
  holders.push_back(std::make_unique<HistogramClearDescriptorSet>(device_));
  holders.push_back(std::make_unique<HistogramSetDescriptorSet>(device_));
  holders.push_back(std::make_unique<LuminanceHistogramDescriptorSet>(device_));
  holders.push_back(std::make_unique<RSPModifyDescriptorSet>(device_));
  holders.push_back(std::make_unique<RSPProcessDescriptorSet>(device_));
  holders.push_back(std::make_unique<RSPSmoothNormalDescriptorSet>(device_));
  holders.push_back(std::make_unique<RSPWorldDescriptorSet>(device_));
  holders.push_back(std::make_unique<TextureCopyDescriptorSet>(device_));
  holders.push_back(std::make_unique<VideoInterfaceDescriptorSet>(library_->linearSamplers.borderBorder.get(), device_));
  holders.push_back(std::make_unique<FbChangesDrawDescriptorSet>(device_));
  holders.push_back(std::make_unique<PostProcessDescriptorSet>(*library_, device_));
  // The acceleration structure goes into the layout only when the device reports ray tracing.
  holders.push_back(std::make_unique<FramebufferRendererDescriptorSet>(*library_, device_->getCapabilities().raytracing, device_));
  holders.push_back(std::make_unique<TextureArrayDescriptorSet>(16, device_));
  holders.push_back(std::make_unique<FramebufferDescriptorSet>(device_));
  holders.push_back(std::make_unique<RSPVertexTestZDescriptorSet>(device_));
  for (size_t i = 0; i < holders.size(); i++) EXPECT_NE(holders[i]->descriptorSet, nullptr) << i;

  // A pass writes at the index fields: a texture into a copy set, the last slot of a texture
  // array (the size given, not the 8192 declared), a buffer into a frame set.
  auto texture = device_->createTexture(rhi::RenderTextureDesc::Texture2D(4, 4, 1, rhi::RenderFormat::R8G8B8A8_UNORM));
  auto& copy = static_cast<TextureCopyDescriptorSet&>(*holders[17]);
  copy.descriptorSet->setTexture(copy.gInput, texture.get(), rhi::RenderTextureLayout::SHADER_READ);
  auto& array = static_cast<TextureArrayDescriptorSet&>(*holders[22]);
  // The set was made with size 16, so slot 15 is the last one that exists on the device.
  array.descriptorSet->setTexture(array.gTextures + 15, texture.get(), rhi::RenderTextureLayout::SHADER_READ);
  auto buffer = device_->createBuffer(rhi::RenderBufferDesc::DefaultBuffer(256, rhi::RenderBufferFlag::CONSTANT));
  auto& frame = static_cast<FramebufferRendererDescriptorSet&>(*holders[21]);
  frame.descriptorSet->setBuffer(frame.RtParams, buffer.get(), 256);

  // Making it again releases the first set.
  auto& box = *holders[1];
  box.create(device_);
  EXPECT_NE(box.descriptorSet, nullptr);
}

TEST_F(DescriptorSetTest, BuilderKeepsItsOwnCopiesOfEveryDescription) {
  PipelineLayoutBuilder builder;
  builder.begin(false, false);
  rhi::RenderPushConstantRange push;
  push.size = 16;
  push.stageFlags = rhi::RenderShaderStage::PIXEL;
  builder.addPushConstant(push);
  {
    // Holders destroyed (and their memory scribbled over) before the layout is made.
    auto frame = std::make_unique<FramebufferRendererDescriptorSet>(*library_, false);
    // These two holders get no device: the builder reads descriptions only, so no descriptor set
    // has to exist.
    auto textures = std::make_unique<TextureArrayDescriptorSet>(0);
    auto framebuffer = std::make_unique<FramebufferDescriptorSet>();
    // The returned value is the set's number in the layout, in order of adding, and it has to
    // match the set number the shaders use.
    EXPECT_EQ(builder.addDescriptorSet(*frame), 0u);
    EXPECT_EQ(builder.addDescriptorSet(*textures), 1u);
    EXPECT_EQ(builder.addDescriptorSet(*textures), 2u);   // the same description twice: two sets
    EXPECT_EQ(builder.addDescriptorSet(*framebuffer), 3u);
    // Overwriting the ranges and clearing the sampler arrays makes a shallow copy fail reliably.
    // Freed memory alone might still hold the old values and let the test pass.
    for (auto& range : frame->ranges) range = {};
    frame->samplerArrays.clear();
  }
  // The description is read, and the layout created, only after end() has closed the builder.
  builder.end();
  ASSERT_EQ(builder.description.descriptorSetDescsCount, 4u);
  const rhi::RenderDescriptorSetDesc& set0 = builder.description.descriptorSetDescs[0];
  // Bindings run from 1 to 67, and b26 is left out without ray tracing, which leaves 66 ranges of
  // the frame set.
  ASSERT_EQ(set0.descriptorRangesCount, 66u);
  EXPECT_EQ(set0.descriptorRanges[0].binding, 1u);
  // Ranges 6 and 23 are the first linear and the last nearest sampler. The pointers must come from
  // the builder's own sampler arrays, since those of the holder were cleared above.
  EXPECT_EQ(set0.descriptorRanges[6].immutableSampler[0], library_->linearSamplers.wrapWrap.get());
  EXPECT_EQ(set0.descriptorRanges[23].immutableSampler[0], library_->nearestSamplers.clampClamp.get());
  for (uint32_t s : {1u, 2u}) {
    const rhi::RenderDescriptorSetDesc& set = builder.description.descriptorSetDescs[s];
    EXPECT_TRUE(set.lastRangeIsBoundless);
    EXPECT_EQ(set.descriptorRanges[0].count, 8192u);
  }
  // Adding one holder twice must give two separate copies of its ranges, not two descriptions
  // sharing one array.
  EXPECT_NE(builder.description.descriptorSetDescs[1].descriptorRanges, builder.description.descriptorSetDescs[2].descriptorRanges);
  EXPECT_EQ(builder.description.pushConstantRangesCount, 1u);
  EXPECT_FALSE(builder.description.isLocal);
  EXPECT_FALSE(builder.description.allowInputLayout);

  auto layout = builder.create(device_);
  EXPECT_NE(layout, nullptr);
  // A builder can be used again: begin() forgets the earlier sets and takes the new flags.
  builder.begin(true, true);
  EXPECT_EQ(builder.descriptorSetDescs.size(), 0u);
  EXPECT_TRUE(builder.isLocal && builder.allowInputLayout && builder.open);
}

} // namespace
