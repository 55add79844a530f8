/*
 * Gives GPU tests one shared Vulkan device with validation on, and helpers to draw, fill buffers
 * and read textures back. The first suite to start creates the device, queue, list and fence in
 * statics; a global test environment releases them after the last test. Each test finds the list
 * already open, records into it, and submits it through a call that also waits for the fence.
 * Validation messages collect in one locked list, and a test fails for those that arrived since it
 * began.
 */
#include "rhi_fixture.h"

#include "picture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "fill_CSMain.h"
#include "rhi/vulkan.h"

namespace rhitest {

static std::mutex errorMutex;
// Never cleared, so each test remembers the length at its start instead. Access goes through
// errorMutex.
static std::vector<std::string> errors;

rhi::RenderInterface* RhiTest::interface_ = nullptr;
rhi::RenderDevice* RhiTest::device_ = nullptr;
std::unique_ptr<rhi::RenderInterface> RhiTest::ownedInterface_;
std::unique_ptr<rhi::RenderDevice> RhiTest::ownedDevice_;
std::unique_ptr<rhi::RenderCommandQueue> RhiTest::ownedQueue_;
std::unique_ptr<rhi::RenderCommandList> RhiTest::ownedList_;
std::unique_ptr<rhi::RenderCommandFence> RhiTest::ownedFence_;

// Returns a copy, so a caller can walk it while the callback appends more.
std::vector<std::string> RhiTest::validationErrors() {
  std::lock_guard lock(errorMutex);
  return errors;
}

void RhiTest::SetUpTestSuite() {
  // Runs for every suite, but only the first success does the work. After a failed attempt the
  // device is still null, so the next suite tries again.
  if (ownedDevice_) return;
  rhi::VulkanInterfaceOptions options;
  options.validation = true;
  options.onValidationError = [](const std::string& message) {
    std::lock_guard lock(errorMutex);
    errors.push_back(message);
    std::fprintf(stderr, "validation: %s\n", message.c_str());
  };
  ownedInterface_ = rhi::CreateVulkanInterface(options);
  if (!ownedInterface_) return;
  ownedDevice_ = ownedInterface_->createDevice();
  if (!ownedDevice_) return;
  // Set only once both objects exist, so a non-null device_ implies a usable interface_.
  interface_ = ownedInterface_.get();
  device_ = ownedDevice_.get();
  ownedQueue_ = device_->createCommandQueue(rhi::RenderCommandListType::DIRECT);
  ownedList_ = ownedQueue_->createCommandList();
  ownedFence_ = device_->createCommandFence();
}

void RhiTest::TearDownTestSuite() {
  // The device lives for the whole program (the validation layer is slow to start) and is
  // released after the last test, while the driver is still whole.
}

// Releases in reverse order of creation: what the device made goes before the device, and the
// device before its interface. Resetting empty pointers does nothing, so this also works when no
// device was made.
void RhiTest::releaseDevice() {
  ownedFence_.reset();
  ownedList_.reset();
  ownedQueue_.reset();
  ownedDevice_.reset();
  ownedInterface_.reset();
  device_ = nullptr;
  interface_ = nullptr;
}

namespace {
class DeviceRelease : public ::testing::Environment {
  void TearDown() override { RhiTest::releaseDevice(); }
};
// Registers during static initialisation, before the tests run. GoogleTest takes ownership of the
// object; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const deviceRelease = ::testing::AddGlobalTestEnvironment(new DeviceRelease);
} // namespace

void RhiTest::SetUp() {
  // A fatal failure here makes GoogleTest skip the test body but still run TearDown(), which is
  // why that checks device_ again.
  ASSERT_NE(device_, nullptr) << "no Vulkan device";
  queue_ = ownedQueue_.get();
  list_ = ownedList_.get();
  fence_ = ownedFence_.get();
  errorsBefore_ = validationErrors().size();
  list_->begin();
}

void RhiTest::TearDown() {
  if (!device_) return;
  // Pending work must finish first, so that messages it causes are counted for this test. With 2
  // messages at the start and 5 now, entries 2, 3 and 4 are reported.
  device_->waitIdle();
  auto all = validationErrors();
  for (size_t i = errorsBefore_; i < all.size(); i++) ADD_FAILURE() << "validation error: " << all[i];
}

// Leaves the list closed. A test that wants to record more must call begin() first, as
// readTexture() does.
void RhiTest::submitAndWait() {
  list_->end();
  queue_->executeCommandLists(list_, fence_);
  queue_->waitForCommandFence(fence_);
}

// Expects an open list and a format of 4 bytes per texel. Rows are packed with no padding, so 320
// x 240 gives 76,800 values from a 307,200-byte buffer. The texture is left in the COPY_SOURCE
// layout.
std::vector<uint32_t> readTexels(rhi::RenderDevice* device, rhi::RenderCommandList* list, rhi::RenderTexture* texture,
                                 const std::function<void()>& flush) {
  const auto& desc = texture->getDesc();
  auto readback = device->createBuffer(rhi::RenderBufferDesc::ReadbackBuffer(uint64_t(desc.width) * desc.height * 4));
  list->barriers(rhi::RenderBarrierStage::COPY, rhi::RenderTextureBarrier{texture, rhi::RenderTextureLayout::COPY_SOURCE});
  list->copyTextureRegion(rhi::RenderTextureCopyLocation::PlacedFootprint(readback.get(), desc.format, desc.width, desc.height, 1, desc.width),
                          rhi::RenderTextureCopyLocation::Subresource(texture));
  // Must end the list, submit it and wait; mapping the buffer earlier could read it before the
  // copy has run.
  flush();
  std::vector<uint32_t> out(size_t(desc.width) * desc.height);
  std::memcpy(out.data(), readback->map(), out.size() * 4);
  readback->unmap();
  // Only this format goes to the picture writer; others are just returned as raw 32-bit words.
  if (desc.format == rhi::RenderFormat::R8G8B8A8_UNORM) {
    testkit::writeTestPicture(out.data(), desc.width, desc.height);
  }
  return out;
}

std::vector<uint32_t> RhiTest::readTexture(rhi::RenderTexture* texture) {
  std::vector<uint32_t> out = readTexels(device_, list_, texture, [this] { submitAndWait(); });
  // Submitting closed the list, so it is reopened for the rest of the test.
  list_->begin();
  return out;
}

std::unique_ptr<rhi::RenderShader> RhiTest::shader(const uint8_t* data, size_t size, const char* entry) {
  return device_->createShader(data, size, entry, interface_->getCapabilities().shaderFormat);
}

std::unique_ptr<rhi::RenderPipelineLayout> flatLayout(rhi::RenderDevice* device, const rhi::RenderDescriptorSetDesc* sets, uint32_t setCount) {
  rhi::RenderPushConstantRange range;
  // One range covers both stages, so a push must supply a whole FlatParams visible to the vertex
  // and pixel shaders.
  range.size = sizeof(FlatParams);
  range.stageFlags = rhi::RenderShaderStage::VERTEX | rhi::RenderShaderStage::PIXEL;
  rhi::RenderPipelineLayoutDesc desc;
  desc.pushConstantRanges = &range;
  desc.pushConstantRangesCount = 1;
  desc.descriptorSetDescs = sets;
  desc.descriptorSetDescsCount = setCount;
  return device->createPipelineLayout(desc);
}

// Returned by value so a test can adjust fields before making the pipeline. The layout and shaders
// are borrowed and must still exist then.
rhi::RenderGraphicsPipelineDesc flatPipeline(const rhi::RenderPipelineLayout* layout, const rhi::RenderShader* vs, const rhi::RenderShader* ps) {
  rhi::RenderGraphicsPipelineDesc desc;
  desc.pipelineLayout = layout;
  desc.vertexShader = vs;
  desc.pixelShader = ps;
  desc.renderTargetCount = 1;
  desc.renderTargetFormat[0] = rhi::RenderFormat::R8G8B8A8_UNORM;
  return desc;
}

FillPass::FillPass(rhi::RenderDevice* device)
    : device(device), range{rhi::RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 0, nullptr}, setDesc{&range, 1, false, 0} {
  shader = device->createShader(shaders::fill_CSMain, shaders::fill_CSMainSize, "CSMain", rhi::RenderShaderFormat::SPIRV);
  rhi::RenderPushConstantRange push;
  // Two 32-bit values, matching params in dispatch().
  push.size = 8;
  push.stageFlags = rhi::RenderShaderStage::COMPUTE;
  rhi::RenderPipelineLayoutDesc desc;
  desc.pushConstantRanges = &push;
  desc.pushConstantRangesCount = 1;
  desc.descriptorSetDescs = &setDesc;
  desc.descriptorSetDescsCount = 1;
  layout = device->createPipelineLayout(desc);
}

std::unique_ptr<rhi::RenderPipeline> FillPass::pipeline(const rhi::RenderSpecConstant* constants, uint32_t constantCount) const {
  rhi::RenderComputePipelineDesc desc;
  desc.pipelineLayout = layout.get();
  desc.computeShader = shader.get();
  desc.specConstants = constants;
  desc.specConstantsCount = constantCount;
  // Must agree with the divisor 64 in dispatch().
  desc.threadGroupSizeX = 64;
  return device->createComputePipeline(desc);
}

std::unique_ptr<rhi::RenderDescriptorSet> FillPass::set(rhi::RenderBuffer* output, uint64_t size) const {
  // Uses the same description as the pipeline layout, which keeps the set compatible with it.
  auto s = device->createDescriptorSet(setDesc);
  s->setBuffer(0, output, size, 4);
  return s;
}

void FillPass::dispatch(rhi::RenderCommandList* list, const rhi::RenderPipeline* pipeline, rhi::RenderDescriptorSet* set, uint32_t add,
                        uint32_t count) const {
  uint32_t params[2] = {add, count};
  list->setPipeline(pipeline);
  list->setComputePipelineLayout(layout.get());
  list->setComputeDescriptorSet(set, 0);
  list->setComputePushConstants(0, params);
  // Rounds up to whole groups: 0 gives 0, 64 gives 1 and 65 gives 2. Two groups run 128
  // invocations, so the exact count is also passed in the push constants.
  list->dispatch((count + 63) / 64, 1, 1);
}

// Compares the four bytes separately, alpha included. They are made signed so a difference can go
// below zero: with tolerance 2, 0x80 matches 0x82 but not 0x83.
bool near(uint32_t a, uint32_t b, uint32_t tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > int(tolerance)) return false;
  }
  return true;
}

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", v);
  return text;
}

// Walks a SPIR-V module and returns the Sampled and Image Format operands of each image type. The
// copy into words avoids relying on the alignment of bytes.
std::vector<std::pair<uint32_t, uint32_t>> imageTypes(const uint8_t* bytes, size_t size) {
  std::vector<uint32_t> words(size / 4);
  std::memcpy(words.data(), bytes, words.size() * 4);
  std::vector<std::pair<uint32_t, uint32_t>> types;
  // Skips the five-word module header. An instruction's first word holds its length in the high
  // half and its opcode in the low half: 0x00090019 is 9 words, opcode 25.
  for (size_t i = 5; i < words.size();) {
    const uint32_t count = words[i] >> 16, opcode = words[i] & 0xFFFF;
    // A zero length would never advance and would loop forever.
    if (count == 0) break;
    if (opcode == 25 && count >= 9 && i + 8 < words.size()) types.emplace_back(words[i + 7], words[i + 8]);  // OpTypeImage
    i += count;
  }
  return types;
}

} // namespace rhitest
