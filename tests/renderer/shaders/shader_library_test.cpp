// The shader library on the shared device: its sampler sets, the layout and pipeline of every
// entry with its graphics state, the multisampled entries across calls, and devices or
// interfaces that refuse what the library asks for.
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "recording_device.h"
#include "rhi_fixture.h"
#include "shaders/shader_library.h"
#include "standin_CSMain.h"
#include "standin_PSMain.h"

using namespace Prism;
using rhitest::RecordingDevice;
using Mode = rhi::RenderTextureAddressMode;

namespace rhi {
// GoogleTest looks this overload up by argument type, so it has to stay in the enum's own
// namespace. Moved out, failing checks and parameters would fall back to a raw byte dump. The cast
// makes the stream write a number, since the enum has no stream operator of its own here.
void PrintTo(RenderShaderFormat format, std::ostream* os) { *os << "shader format " << uint32_t(format); }
}  // namespace rhi

namespace {

// Every shader the entries look for, at every sample count, as a shader with no resources
// (each name with its own copy of the bytes, so the test can tell which one the library
// took); the full-screen vertex shader is the real one.
class StandInShaders {
public:
  // The two templates have a null name because add() fills it in for each copy. Their last pointer
  // and size are null and 0, so they carry SPIR-V only; ShaderFormatTest depends on that to get
  // shaders of zero bytes.
  StandInShaders() {
    const rhi::EmbeddedShader compute{nullptr, "CSMain", shaders::standin_CSMain, shaders::standin_CSMainSize, nullptr, 0};
    const rhi::EmbeddedShader pixel{nullptr, "PSMain", shaders::standin_PSMain, shaders::standin_PSMainSize, nullptr, 0};
    for (const auto& use : ShaderLibrary::shadersUsed()) {
      if (use.stage == rhi::RenderShaderStage::VERTEX) add(use.name, *builtinShaders().find(use.name));
      else add(use.name, use.stage == rhi::RenderShaderStage::PIXEL ? pixel : compute);
    }
  }
  // The table points into shaders_, so it is good only while this object lives. Nothing is added
  // after the constructor, so the vector does not move under a table already handed out.
  rhi::EmbeddedShaderTable table() const { return {shaders_.data(), shaders_.size()}; }

private:
  // The shader comes by value, so pointing its name and SPIR-V at the new copies leaves the
  // template as it was for the next use. The size needs no change because the copy has the same
  // length.
  void add(const std::string& name, rhi::EmbeddedShader shader) {
    shader.name = names_.emplace_back(name).c_str();
    shader.spirv = bytes_.emplace_back(shader.spirv, shader.spirv + shader.spirvSize).data();
    shaders_.push_back(shader);
  }
  // A deque does not move its elements when it grows at the end. In a growing vector a short
  // string, held inside the string object itself, would move and leave the c_str() pointers in
  // shaders_ dangling. For the same reason this object should not be copied: the copy's table
  // would still point into the first one's strings.
  std::deque<std::string> names_;
  std::deque<std::vector<uint8_t>> bytes_;
  // A plain vector will do here, since its address is taken only in table(), after the constructor
  // has filled it.
  std::vector<rhi::EmbeddedShader> shaders_;
};

// Sets only the sample count; the other multisampling fields keep their defaults.
rhi::RenderMultisampling samples(uint32_t count) {
  rhi::RenderMultisampling m;
  m.sampleCount = count;
  return m;
}

// Most tests below build one library through make() and let recorder_ note each object it asks
// for, then compare those notes with the rows of ShaderLibrary::entryInfos(). Tests that need no
// record pass device_ itself.
class ShaderLibraryTest : public rhitest::RhiTest {
protected:
  void SetUp() override {
    RhiTest::SetUp();
    recorder_ = std::make_unique<RecordingDevice>(device_);
  }
  // Goes in the reverse order of creation. The library holds objects made through the recorder and
  // the device, so it must release them while both are still there.
  void TearDown() override {
    library_.reset();
    recorder_.reset();
    RhiTest::TearDown();
  }
  // Replaces any earlier library, so a reference from a previous call is dead after this one.
  // Hardware resolve is off for all libraries made here.
  ShaderLibrary& make(bool usesHDR, const rhi::EmbeddedShaderTable& shaders) {
    library_ = std::make_unique<ShaderLibrary>(usesHDR, false, shaders);
    return *library_;
  }
  // info.member is a pointer to a member, so one static row can pick out the matching entry of
  // whichever library is passed.
  static const PipelineEntry& entry(const ShaderLibrary& library, const PipelineEntryInfo& info) { return library.*info.member; }
  // Records are keyed by the layout's address, and at() throws for an unknown key. A null layout,
  // or one made directly on device_, therefore fails the test instead of giving an empty record.
  const RecordingDevice::LayoutRecord& layoutOf(const PipelineEntry& e) { return recorder_->layouts.at(e.layout.get()); }
  // The one immutable sampler of a layout's set 0, range `range`.
  const rhi::RenderSampler* samplerOf(const PipelineEntry& e, size_t range) { return layoutOf(e).samplers.at(0).at(range).at(0); }

  StandInShaders standIns_;
  std::unique_ptr<RecordingDevice> recorder_;
  std::unique_ptr<ShaderLibrary> library_;
};

TEST_F(ShaderLibraryTest, SamplerSetsAreMadeNearestThenLinearWithEveryAddressCombination) {
  ShaderLibrary& library = make(false, builtinShaders());
  // createFixedPipelines alone is enough for this test, as the samplers are made before the sample
  // count is known.
  library.createFixedPipelines(interface_, recorder_.get());
  // The vertex shader first, then the ten nearest samplers, then the ten linear ones.
  ASSERT_GE(recorder_->calls.size(), 21u);
  EXPECT_EQ(recorder_->calls[0], "shader");
  for (size_t i = 1; i <= 20; i++) EXPECT_EQ(recorder_->calls[i], "sampler") << i;
  ASSERT_EQ(recorder_->samplers.size(), 20u);
  // Address mode U changes slowest and V fastest over wrap, mirror and clamp, giving nine pairs.
  // Border is paired only with itself, which makes ten for each filter.
  const std::pair<Mode, Mode> modes[] = {{Mode::WRAP, Mode::WRAP},     {Mode::WRAP, Mode::MIRROR},   {Mode::WRAP, Mode::CLAMP},
                                         {Mode::MIRROR, Mode::WRAP},   {Mode::MIRROR, Mode::MIRROR}, {Mode::MIRROR, Mode::CLAMP},
                                         {Mode::CLAMP, Mode::WRAP},    {Mode::CLAMP, Mode::MIRROR},  {Mode::CLAMP, Mode::CLAMP},
                                         {Mode::BORDER, Mode::BORDER}};
  for (size_t i = 0; i < 20; i++) {
    const rhi::RenderSamplerDesc& d = recorder_->samplers[i];
    // The first ten records are the nearest set and the next ten the linear set, both in the order
    // of modes. Record 13, for example, is linear and has modes[3], mirror in U and wrap in V.
    const bool linear = i >= 10;
    SCOPED_TRACE(i);
    const auto filter = linear ? rhi::RenderFilter::LINEAR : rhi::RenderFilter::NEAREST;
    EXPECT_EQ(d.minFilter, filter);
    EXPECT_EQ(d.magFilter, filter);
    // Only the linear samplers turn anisotropy on, yet both sets carry the maximum of 16, so the
    // next check does not depend on the filter.
    EXPECT_EQ(d.anisotropyEnabled, linear);
    EXPECT_EQ(d.maxAnisotropy, 16u);
    EXPECT_EQ(d.addressU, modes[i % 10].first);
    EXPECT_EQ(d.addressV, modes[i % 10].second);
    EXPECT_EQ(d.addressW, Mode::CLAMP);
    EXPECT_EQ(d.mipmapMode, rhi::RenderMipmapMode::LINEAR);
    EXPECT_EQ(d.mipLODBias, -0.25f);
    EXPECT_FALSE(d.comparisonEnabled);
    EXPECT_EQ(d.comparisonFunction, rhi::RenderComparisonFunction::NEVER);
    EXPECT_EQ(d.borderColor, rhi::RenderBorderColor::OPAQUE_BLACK);
    EXPECT_EQ(d.minLOD, 0.0f);
    // The largest finite float, so the sampler puts no upper limit on the mip level.
    EXPECT_EQ(d.maxLOD, 3.402823466e+38f);
  }
  for (const SamplerSet* set : {&library.nearestSamplers, &library.linearSamplers}) {
    for (const rhi::RenderSampler* s : set->consoleSamplers()) EXPECT_NE(s, nullptr);
    EXPECT_NE(set->borderBorder, nullptr);
  }
}

// Pipelines exist only for shaders that are built; every entry still has its layout.
TEST_F(ShaderLibraryTest, BuiltinShadersGiveEveryEntryItsLayoutAndAPipelineWhereItsShadersExist) {
  ShaderLibrary& library = make(false, builtinShaders());
  library.createFixedPipelines(interface_, device_);
  // One sample has to come before four. Entries built only for multisampling stay once made, so
  // after a pass at four samples they would still be present at one and the test for absence would
  // fail.
  for (uint32_t count : {1u, 4u}) {
    library.createPipelines(interface_, device_, samples(count));
    for (const PipelineEntryInfo& info : ShaderLibrary::entryInfos()) {
      SCOPED_TRACE(std::string(info.name) + " at " + std::to_string(count));
      const PipelineEntry& e = entry(library, info);
      // A multisampled-only entry lacks even its layout until a call with more than one sample. At
      // count 1 it must have neither object; at count 4 its layout must be there whether or not
      // its shader is built.
      const bool made = info.build != PipelineBuild::MsOnly || count == 4;
      EXPECT_EQ(e.layout != nullptr, made);
      // The four-sample name is used in both passes. That does not affect the multisampled-only
      // rows at count 1, because made is already false for them.
      const bool shaderBuilt = builtinShaders().find(info.shaderName(4)) != nullptr;
      EXPECT_EQ(e.pipeline != nullptr, made && shaderBuilt);
    }
  }
}

// These shaders write the colour target (8 or 16 bits a channel, as the target is) or an image
// of the caller's format, so their storage images must take the bound view's format: a format
// fixed in the module that differs from the view's gives undefined writes on a real device,
// even where lavapipe happens to convert.
TEST(BuiltinShaderModules, ShadersWritingImagesOfSeveralFormatsLeaveTheStorageFormatOpen) {
  for (const char* name : {"boxFilter", "bicubicScaling", "textureFilter", "gapFill", "gapFillMS", "fbReinterpret",
                           "fbChangesCompare", "fbChangesFull", "fbWriteColor", "fbWriteDepth", "fbWriteDepthMS",
                           "textureDecode"}) {
    SCOPED_TRACE(name);
    const rhi::EmbeddedShader* shader = builtinShaders().find(name);
    ASSERT_NE(shader, nullptr);
    // Guards against an empty pass: a module without storage images would otherwise go through the
    // loop with nothing checked.
    bool storage = false;
    // Each pair holds the Sampled and Image Format operands of a SPIR-V image type. Sampled 2
    // means the image is used without a sampler, as a storage image, and format 0 is Unknown,
    // which leaves the format to the bound view.
    for (const auto& [sampled, format] : rhitest::imageTypes(shader->spirv, shader->spirvSize)) {
      if (sampled != 2) continue;
      storage = true;
      EXPECT_EQ(format, 0u) << "a fixed storage format";
    }
    EXPECT_TRUE(storage) << "no storage image";
  }
}

// The parameter is the library's usesHDR flag, which decides the format behind
// ColorTarget::Target.
class ShaderLibraryHDRTest : public ShaderLibraryTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ShaderLibraryHDRTest, EveryEntryIsMadeWithTheStateOfItsRow) {
  const bool usesHDR = GetParam();
  ShaderLibrary& library = make(usesHDR, standIns_.table());
  library.createFixedPipelines(interface_, recorder_.get());
  library.createPipelines(interface_, recorder_.get(), samples(4));
  const rhi::RenderFormat target = usesHDR ? rhi::RenderFormat::R16G16B16A16_UNORM : rhi::RenderFormat::R8G8B8A8_UNORM;
  std::map<const rhi::RenderPipelineLayout*, std::string> layoutOwners;
  for (const PipelineEntryInfo& info : ShaderLibrary::entryInfos()) {
    SCOPED_TRACE(info.name);
    const PipelineEntry& e = entry(library, info);
    ASSERT_NE(e.layout, nullptr);
    ASSERT_NE(e.pipeline, nullptr);
    // emplace() reports false when the address is already in the map, and the message then names
    // the entry that put it there. All the layouts are alive at once, so equal addresses really
    // mean one shared layout.
    EXPECT_TRUE(layoutOwners.emplace(e.layout.get(), info.name).second) << "layout shared with " << layoutOwners[e.layout.get()];
    const auto& layout = layoutOf(e);
    EXPECT_EQ(layout.sets.size(), info.setCount);
    if (info.pushConstantSize) {
      ASSERT_EQ(layout.pushConstants.size(), 1u);
      EXPECT_EQ(layout.pushConstants[0].offset, 0u);
      EXPECT_EQ(layout.pushConstants[0].size, info.pushConstantSize);
      // The block is visible to one stage only: pixel for graphics entries, compute for the rest.
      // The full-screen vertex shader gets no push constants.
      EXPECT_EQ(layout.pushConstants[0].stageFlags, info.graphics() ? rhi::RenderShaderStage::PIXEL : rhi::RenderShaderStage::COMPUTE);
    } else {
      EXPECT_TRUE(layout.pushConstants.empty());
    }
    if (!info.graphics()) {
      // Membership in the recorder's compute map shows that the pipeline was made by the compute
      // call. The remaining checks read a graphics description, which such an entry does not have.
      EXPECT_EQ(recorder_->computePipelines.count(e.pipeline.get()), 1u);
      continue;
    }
    ASSERT_EQ(recorder_->graphicsPipelines.count(e.pipeline.get()), 1u);
    const rhi::RenderGraphicsPipelineDesc& d = recorder_->graphicsPipelines.at(e.pipeline.get());
    EXPECT_EQ(d.renderTargetCount, 1u);
    // Only ColorTarget::Target follows the HDR flag. With HDR on it becomes 16-bit UNORM, while
    // the RGBA32F and BGRA8 entries keep their formats in both runs.
    const rhi::RenderFormat color = info.color == ColorTarget::Target    ? target
                                    : info.color == ColorTarget::RGBA32F ? rhi::RenderFormat::R32G32B32A32_FLOAT
                                                                         : rhi::RenderFormat::B8G8R8A8_UNORM;
    EXPECT_EQ(d.renderTargetFormat[0], color);
    // Rows without configuredSamples stay at one sample even though the library was asked for
    // four.
    EXPECT_EQ(d.multisampling.sampleCount, info.configuredSamples ? 4u : 1u);
    EXPECT_EQ(d.depthTargetFormat, info.depth ? rhi::RenderFormat::D32_FLOAT : rhi::RenderFormat::UNKNOWN);
    EXPECT_EQ(d.depthEnabled, info.depth);
    EXPECT_EQ(d.depthWriteEnabled, info.depth);
    // An entry with depth writes it whatever the target held before, hence ALWAYS. Without depth,
    // the function stays at NEVER and is not used because the depth test is off.
    EXPECT_EQ(d.depthFunction, info.depth ? rhi::RenderComparisonFunction::ALWAYS : rhi::RenderComparisonFunction::NEVER);
    EXPECT_FALSE(d.stencilEnabled);
    EXPECT_FALSE(d.depthClipEnabled);
    EXPECT_EQ(d.cullMode, rhi::RenderCullMode::NONE);
    // No vertex buffers are declared, so the full-screen vertex shader has to produce its
    // positions without vertex input.
    EXPECT_EQ(d.inputSlotsCount, 0u);
    const rhi::RenderBlendDesc& b = d.renderTargetBlend[0];
    EXPECT_EQ(b.blendEnabled, info.alphaBlend);
    // Colour is mixed by the source alpha, but alpha itself adds up. With source alpha 0.25 over
    // an opaque target, colour is 0.25 of the source plus 0.75 of the target, and alpha is 0.25 +
    // 0.75 = 1, so the target stays opaque.
    if (info.alphaBlend) {
      EXPECT_EQ(b.srcBlend, rhi::RenderBlend::SRC_ALPHA);
      EXPECT_EQ(b.dstBlend, rhi::RenderBlend::INV_SRC_ALPHA);
      EXPECT_EQ(b.srcBlendAlpha, rhi::RenderBlend::ONE);
      EXPECT_EQ(b.dstBlendAlpha, rhi::RenderBlend::INV_SRC_ALPHA);
    }
    EXPECT_EQ(b.renderTargetWriteMask, rhi::RenderColorWriteEnable::ALL);
  }
  // With no layout shared, this is also the number of entries. Adding or removing a row means
  // changing it.
  EXPECT_EQ(layoutOwners.size(), 39u);

  // The layouts' immutable samplers are the library's own.
  EXPECT_EQ(samplerOf(library.bicubicScaling, 2), library.nearestSamplers.clampClamp.get());
  EXPECT_EQ(samplerOf(library.textureFilter, 2), library.nearestSamplers.clampClamp.get());
  EXPECT_EQ(samplerOf(library.compose, 0), library.linearSamplers.clampClamp.get());
  EXPECT_EQ(samplerOf(library.postProcess, 4), library.linearSamplers.clampClamp.get());
  EXPECT_EQ(samplerOf(library.videoInterfaceNearest, 1), library.nearestSamplers.borderBorder.get());
  EXPECT_EQ(samplerOf(library.videoInterfaceLinear, 1), library.linearSamplers.borderBorder.get());
  EXPECT_EQ(samplerOf(library.videoInterfacePixelScaling, 1), library.linearSamplers.borderBorder.get());
  EXPECT_EQ(samplerOf(library.visualization, 6), library.linearSamplers.wrapWrap.get());
  // visualization: the frame set, the texture set twice (boundless, size 0), the framebuffer set.
  const auto& visualization = layoutOf(library.visualization);
  // The frame set has one more range when the device can trace rays, so the expected size is taken
  // from the capabilities of the device running the test.
  EXPECT_EQ(visualization.sets[0].size(), device_->getCapabilities().raytracing ? 67u : 66u);
  for (size_t s : {1u, 2u}) {
    EXPECT_TRUE(visualization.setDescs[s].lastRangeIsBoundless);
    // The boundless size is 0 while the range itself still declares 8192 descriptors; the two
    // numbers are checked separately because the layout passes both.
    EXPECT_EQ(visualization.setDescs[s].boundlessRangeSize, 0u);
    EXPECT_EQ(visualization.sets[s][0].count, 8192u);
  }
  EXPECT_EQ(visualization.sets[3].size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(ColorFormats, ShaderLibraryHDRTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "HDR" : "SDR"; });

TEST_F(ShaderLibraryTest, MultisampledOnlyEntriesFollowTheSampleCountAndSurviveADropToOne) {
  std::vector<const PipelineEntryInfo*> msOnly;
  for (const PipelineEntryInfo& info : ShaderLibrary::entryInfos())
    if (info.build == PipelineBuild::MsOnly) msOnly.push_back(&info);
  ASSERT_EQ(msOnly.size(), 3u);

  ShaderLibrary& library = make(false, standIns_.table());
  library.createFixedPipelines(interface_, recorder_.get());
  library.createPipelines(interface_, recorder_.get(), samples(1));
  for (const PipelineEntryInfo* info : msOnly) {
    EXPECT_EQ(entry(library, *info).pipeline, nullptr) << info->name;
    EXPECT_EQ(entry(library, *info).layout, nullptr) << info->name;
  }

  // The first call with more than one sample makes these entries. Their addresses are kept so that
  // the next call can be shown to leave the same objects in place.
  library.createPipelines(interface_, recorder_.get(), samples(4));
  std::map<std::string, const rhi::RenderPipeline*> built;
  for (const PipelineEntryInfo* info : msOnly) {
    ASSERT_NE(entry(library, *info).pipeline, nullptr) << info->name;
    built[info->name] = entry(library, *info).pipeline.get();
  }
  // Kept as an address to compare only. The next createPipelines call replaces this pipeline, so
  // the pointer must not be followed afterwards.
  const rhi::RenderPipeline* postProcessAt4 = library.postProcess.pipeline.get();

  library.createPipelines(interface_, recorder_.get(), samples(1));
  for (const PipelineEntryInfo* info : msOnly) EXPECT_EQ(entry(library, *info).pipeline.get(), built[info->name]) << info->name;
  // The other entries are remade for one sample.
  ASSERT_NE(library.postProcess.pipeline, nullptr);
  EXPECT_NE(library.postProcess.pipeline.get(), postProcessAt4);
  // The record found under the new address proves that the replacement was described with one
  // sample, not just that it is a different object.
  EXPECT_EQ(recorder_->graphicsPipelines.at(library.postProcess.pipeline.get()).multisampling.sampleCount, 1u);
}

TEST_F(ShaderLibraryTest, EachSampleCountTakesItsOwnVariantOfTheMultisampledShaders) {
  // No graphics pipelines: the device here takes neither 2 nor 8 samples.
  recorder_->refuse.insert(RecordingDevice::Kind::GraphicsPipeline);
  const rhi::EmbeddedShaderTable table = standIns_.table();
  ShaderLibrary& library = make(false, table);
  library.createFixedPipelines(interface_, recorder_.get());
  for (uint32_t count : {2u, 4u, 8u}) {
    SCOPED_TRACE(count);
    // Drops the shader requests of earlier rounds, so used holds only what this sample count asked
    // for.
    recorder_->shaders.clear();
    library.createPipelines(interface_, recorder_.get(), samples(count));
    std::set<const void*> used;
    for (const auto& call : recorder_->shaders) used.insert(call.data);
    for (const PipelineEntryInfo& info : ShaderLibrary::entryInfos()) {
      if (info.build != PipelineBuild::MsOnly) continue;
      // At count 4, for example, the four-sample variant must be among the requests and the two-
      // and eight-sample ones must not. This catches both a wrong variant and a library that loads
      // all of them.
      for (uint32_t variant : {2u, 4u, 8u})
        EXPECT_EQ(used.count(table.find(info.shaderName(variant))->spirv), variant == count ? 1u : 0u) << info.name << " " << variant;
    }
  }
}

TEST_F(ShaderLibraryTest, ALibraryWhoseMultisampledEntriesWereNeverMadeReleasesWhatExists) {
  {
    // The library is local to the block so that its destructor runs here, with a mix of held and
    // null entries, while the device is still up.
    ShaderLibrary library(false, false, standIns_.table());
    library.createFixedPipelines(interface_, device_);
    library.createPipelines(interface_, device_, samples(1));
    EXPECT_EQ(library.textureResolve.pipeline, nullptr);
    EXPECT_NE(library.textureCopy.pipeline, nullptr);
  }
  {
    // Never filled at all.
    ShaderLibrary library(true, true, standIns_.table());
    EXPECT_TRUE(library.usesHDR);
    EXPECT_TRUE(library.usesHardwareResolve);
  }
}

// ---------------------------------------------------------------- bad input

const char* formatName(rhi::RenderShaderFormat format) { return format == rhi::RenderShaderFormat::DXIL ? "DXIL" : "Unknown"; }

class ShaderFormatTest : public ShaderLibraryTest, public ::testing::WithParamInterface<rhi::RenderShaderFormat> {};

// Layouts do not depend on shader bytes, so they must all exist while no pipeline does. Four
// samples bring the multisampled-only entries into the check as well.
TEST_P(ShaderFormatTest, AFormatWithoutBytesGetsShadersOfZeroBytesAndNoPipelines) {
  rhitest::FormatInterface renderInterface(GetParam());
  ShaderLibrary& library = make(false, standIns_.table());
  library.createFixedPipelines(&renderInterface, recorder_.get());
  library.createPipelines(&renderInterface, recorder_.get(), samples(4));
  // Without this, a library that asked for no shaders at all would pass the loop below.
  ASSERT_FALSE(recorder_->shaders.empty());
  for (const auto& call : recorder_->shaders) {
    EXPECT_EQ(call.size, 0u);
    EXPECT_EQ(call.format, GetParam());
    EXPECT_EQ(call.result, nullptr);   // the device refuses them (and says so)
  }
  for (const PipelineEntryInfo& info : ShaderLibrary::entryInfos()) {
    EXPECT_EQ(entry(library, info).pipeline, nullptr) << info.name;
    EXPECT_NE(entry(library, info).layout, nullptr) << info.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ShaderFormatTest, ::testing::Values(rhi::RenderShaderFormat::DXIL, rhi::RenderShaderFormat::UNKNOWN),
                         [](const auto& info) { return std::string(formatName(info.param)); });

class RefusingDeviceTest : public ShaderLibraryTest, public ::testing::WithParamInterface<RecordingDevice::Kind> {};

// One kind of object is refused in each run, and the null must pass through the later steps as a
// missing layout or pipeline, not as a crash.
TEST_P(RefusingDeviceTest, ARefusedObjectLeavesANullThatIsNeverFollowed) {
  const RecordingDevice::Kind refused = GetParam();
  recorder_->refuse.insert(refused);
  ShaderLibrary& library = make(false, standIns_.table());
  library.createFixedPipelines(interface_, recorder_.get());
  // Four samples first, so the multisampled-only entries are attempted; then one sample, so the
  // library remakes entries over nulls left by the first call. As those entries outlast the drop
  // to one, the same expectations hold for all rows.
  library.createPipelines(interface_, recorder_.get(), samples(4));
  library.createPipelines(interface_, recorder_.get(), samples(1));

  for (const PipelineEntryInfo& info : ShaderLibrary::entryInfos()) {
    SCOPED_TRACE(info.name);
    const PipelineEntry& e = entry(library, info);
    // Collects whether one of the entry's sets carries immutable samplers. A new kind of set with
    // samplers has to be added to this list, or the sampler run will expect a layout that cannot
    // be made.
    bool usesSamplers = false;
    for (uint32_t s = 0; s < info.setCount; s++) {
      const LayoutSet set = info.sets[s];
      usesSamplers |= set == LayoutSet::BicubicScaling || set == LayoutSet::Compose || set == LayoutSet::PostProcess ||
                      set == LayoutSet::VideoInterfaceLinear || set == LayoutSet::VideoInterfaceNearest ||
                      set == LayoutSet::FramebufferRenderer;
    }
    // With samplers refused, an entry with a Compose set gets no layout and so no pipeline, while
    // one without sampler sets gets both. With shaders refused, all entries keep their layout and
    // none has a pipeline.
    const bool layout = refused != RecordingDevice::Kind::PipelineLayout && !(refused == RecordingDevice::Kind::Sampler && usesSamplers);
    EXPECT_EQ(e.layout != nullptr, layout);
    // Refusing compute pipelines must leave the graphics entries whole, and the other way round,
    // so the kind compared depends on the row.
    const bool pipelineRefused = refused == RecordingDevice::Kind::Shader ||
                                 refused == (info.graphics() ? RecordingDevice::Kind::GraphicsPipeline : RecordingDevice::Kind::ComputePipeline);
    EXPECT_EQ(e.pipeline != nullptr, layout && !pipelineRefused);
  }
  library_.reset();   // releases what exists
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusingDeviceTest,
                         ::testing::Values(RecordingDevice::Kind::Sampler, RecordingDevice::Kind::Shader,
                                           RecordingDevice::Kind::PipelineLayout, RecordingDevice::Kind::ComputePipeline,
                                           RecordingDevice::Kind::GraphicsPipeline),
                         [](const auto& info) { return std::string(RecordingDevice::name(info.param)); });

} // namespace
