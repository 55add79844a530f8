// Drawing on the device: triangles into render targets, depth testing, blending (with
// dual-source), many textures chosen per draw, and passes that read earlier passes.
#include <cstring>
#include "copy_PSMain.h"
#include "flat_PSDual.h"
#include "flat_PSMain.h"
#include "flat_VSMain.h"
#include "rhi_fixture.h"
#include "texture_array_PSMain.h"
#include "texture_set_PSMain.h"
#include "triangle_PSMain.h"
#include "triangle_VSMain.h"

using namespace rhi;

namespace rhitest {
namespace {

// The literals 32 and 16 in the quadrant code and the probe points below are worked out for a side
// of 64, so they have to change together with this value.
constexpr uint32_t kSize = 64;
constexpr RenderFormat kColor = RenderFormat::R8G8B8A8_UNORM;

// The red triangle of the triangle test on blue: apex at the top, base below the middle.
void expectTriangle(const std::vector<uint32_t>& pixels) {
  // The vertices at half of clip space land at pixels (32, 16), (16, 48) and (48, 48). At row 20
  // the triangle reaches 2 pixels to each side of the centre, at row 44 it reaches 14. This puts x
  // = 20 inside at row 44 and outside at row 24.
  const uint32_t red = rgba(255, 0, 0), blue = rgba(0, 0, 255);
  struct Probe {
    uint32_t x, y, expected;
  } probes[] = {
      {32, 20, red},  // just below the apex
      {32, 44, red},  // just above the base
      {20, 44, red},  // lower left, inside
      {32, 10, blue}, // above the apex
      {32, 54, blue}, // below the base
      {4, 4, blue},   // corners
      {60, 60, blue},
      {20, 24, blue}, // left of the upper edge
  };
  // Pixels are stored row by row, so the index is y * kSize + x.
  for (const Probe& p : probes)
    EXPECT_EQ(hex(pixels[p.y * kSize + p.x]), hex(p.expected)) << "at " << p.x << "," << p.y;
}

// Adds a 64 x 64 colour target and its framebuffer to the base fixture. A test usually calls
// beginPass, records its draws on list_, and ends with readTexture, after which the same list can
// record the next pass.
class DrawTest : public RhiTest {
protected:
  // The base class has to run first, because the code below already uses device_. A failed ASSERT
  // in SetUp makes GoogleTest skip the test body, so tests can use target_ without checking it.
  void SetUp() override {
    RhiTest::SetUp();
    target_ = device_->createTexture(RenderTextureDesc::ColorTarget(kSize, kSize, kColor));
    ASSERT_NE(target_, nullptr);
    // The description holds a pointer to this local array, which therefore has to live until
    // createFramebuffer has returned.
    const RenderTexture* colors[] = {target_.get()};
    RenderFramebufferDesc fb;
    fb.colorAttachments = colors;
    fb.colorAttachmentsCount = 1;
    framebuffer_ = device_->createFramebuffer(fb);
  }

  // Begins drawing into target_ (and the depth texture when given), cleared to clearColor.
  void beginPass(RenderColor clearColor, RenderFramebuffer* framebuffer = nullptr, RenderTexture* depth = nullptr) {
    // The second entry is always filled in, with a null texture when no depth is given. The count
    // passed below then stops before it.
    RenderTextureBarrier barriers[] = {{target_.get(), RenderTextureLayout::COLOR_WRITE}, {depth, RenderTextureLayout::DEPTH_WRITE}};
    list_->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, depth ? 2 : 1);
    // A framebuffer passed in must have target_ as its colour attachment, since that is the colour
    // texture the barriers above have prepared.
    list_->setFramebuffer(framebuffer ? framebuffer : framebuffer_.get());
    list_->clearColor(0, clearColor);
    // 1.0 is the far end of the depth range, so with a LESS comparison the first surface nearer
    // than that passes.
    if (depth) list_->clearDepth(true, false, 1.0f);
    // Viewport and scissor are reset to the whole target here, so a test that wants a smaller
    // scissor has to set it after calling beginPass.
    list_->setViewports(RenderViewport{0, 0, float(kSize), float(kSize), 0, 1});
    list_->setScissors(RenderRect{0, 0, int32_t(kSize), int32_t(kSize)});
  }

  std::unique_ptr<RenderPipelineLayout> flatLayout(const RenderDescriptorSetDesc* sets = nullptr, uint32_t setCount = 0) {
    // The namespace is needed: without it the name would find this member function and not the
    // free one.
    return rhitest::flatLayout(device_, sets, setCount);
  }

  // Draws one quadrant per slot (the pixel shader reads its slot from the first push-constant
  // word), with the sampler set as set 0 and the texture set as set 1, and reads the target.
  std::vector<uint32_t> drawQuadrants(const RenderPipeline* pipeline, const RenderPipelineLayout* layout, RenderDescriptorSet* samplerSet,
                                      RenderDescriptorSet* textureSet, const uint32_t (&slots)[4]) {
    // The target is cleared to black once, and the four draws then share the pipeline and both
    // sets. Nothing but the scissor and the push constants changes between them.
    beginPass({0, 0, 0, 1});
    list_->setPipeline(pipeline);
    list_->setGraphicsPipelineLayout(layout);
    list_->setGraphicsDescriptorSet(samplerSet, 0);
    list_->setGraphicsDescriptorSet(textureSet, 1);
    for (uint32_t q = 0; q < 4; q++) {
      // Quadrants are numbered row by row: 0 is top left, 1 top right, 2 bottom left, and 3 starts
      // at (32, 32).
      int32_t x = int32_t(q % 2) * 32, y = int32_t(q / 2) * 32;
      // Every draw uses the same three vertices, and the scissor confines each to its own
      // quadrant.
      list_->setScissors(RenderRect{x, y, x + 32, y + 32});
      FlatParams params{};
      // Copies the bits of the integer into a float field. An assignment would convert the value,
      // and the shader would read slot 5 as 0x40A00000.
      std::memcpy(&params.color[0], &slots[q], 4);
      list_->setGraphicsPushConstants(0, &params);
      list_->drawInstanced(3, 1, 0, 0);
    }
    return readTexture(target_.get());
  }

  // Resolves a multisampled colour texture (in the colour-write layout) into target_ and reads it.
  std::vector<uint32_t> resolveAndRead(RenderTexture* multi) {
    // Both textures change layout before the resolve. The old contents of target_ do not matter,
    // because the resolve covers all of it.
    RenderTextureBarrier barriers[] = {{multi, RenderTextureLayout::RESOLVE_SOURCE}, {target_.get(), RenderTextureLayout::RESOLVE_DEST}};
    list_->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers, 2);
    list_->resolveTexture(target_.get(), multi);
    return readTexture(target_.get());
  }

  // Sets the pipeline, layout and constants on every call, and takes the framebuffer, viewport and
  // scissor from whatever was set before. Three vertices are drawn without a vertex buffer. The
  // last value in params is the depth of the surface.
  void drawFlat(const RenderPipelineLayout* layout, const RenderPipeline* pipeline, FlatParams params) {
    list_->setPipeline(pipeline);
    list_->setGraphicsPipelineLayout(layout);
    list_->setGraphicsPushConstants(0, &params);
    list_->drawInstanced(3, 1, 0, 0);
  }

  // Declared before the framebuffer that refers to it, so the framebuffer is destroyed first.
  std::unique_ptr<RenderTexture> target_;
  std::unique_ptr<RenderFramebuffer> framebuffer_;
};

TEST_F(DrawTest, TriangleFromVertexBufferLandsInsideAndNotOutside) {
  // Six floats without padding, 24 bytes in all. The input slot and the element offsets below
  // describe this layout and have to follow any change to it.
  struct Vertex {
    float x, y;
    float r, g, b, a;
  };
  // Clip space with Y up: the apex is at the top of the image.
  const Vertex vertices[] = {{-0.5f, -0.5f, 1, 0, 0, 1}, {0.5f, -0.5f, 1, 0, 0, 1}, {0.0f, 0.5f, 1, 0, 0, 1}};
  // Both geometry buffers live in upload memory and are written directly by the CPU, so no copy
  // has to be recorded.
  auto vb = device_->createBuffer(RenderBufferDesc::UploadBuffer(sizeof(vertices), RenderBufferFlag::VERTEX));
  ASSERT_NE(vb, nullptr);
  std::memcpy(vb->map(), vertices, sizeof(vertices));
  vb->unmap();

  auto vs = shader(shaders::triangle_VSMain, shaders::triangle_VSMainSize, "VSMain");
  auto ps = shader(shaders::triangle_PSMain, shaders::triangle_PSMainSize, "PSMain");
  auto layout = device_->createPipelineLayout(RenderPipelineLayoutDesc{});
  RenderInputSlot slot{0, sizeof(Vertex)};
  // The offset of 8 in the second element skips the two position floats. The order of the elements
  // matches the order of the struct's fields.
  RenderInputElement elements[] = {{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
                                   {"COLOR", 0, 1, RenderFormat::R32G32B32A32_FLOAT, 0, 8}};
  RenderGraphicsPipelineDesc desc;
  desc.inputSlots = &slot;
  desc.inputSlotsCount = 1;
  desc.inputElements = elements;
  desc.inputElementsCount = 2;
  desc.pipelineLayout = layout.get();
  desc.vertexShader = vs.get();
  desc.pixelShader = ps.get();
  desc.renderTargetCount = 1;
  desc.renderTargetFormat[0] = kColor;
  auto pipeline = device_->createGraphicsPipeline(desc);
  ASSERT_NE(pipeline, nullptr);

  // A rotation of 0, 1, 2, which keeps the winding, so the indexed draw makes the same triangle
  // and can be checked with the same probes.
  const uint32_t indices[] = {2, 0, 1};
  auto ib = device_->createBuffer(RenderBufferDesc::UploadBuffer(sizeof(indices), RenderBufferFlag::INDEX));
  std::memcpy(ib->map(), indices, sizeof(indices));
  ib->unmap();

  // Each round clears the target again, so the indexed draw cannot pass on pixels left by the
  // plain one.
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed draw" : "draw");
    beginPass({0, 0, 1, 1});
    list_->setPipeline(pipeline.get());
    list_->setGraphicsPipelineLayout(layout.get());
    RenderCommandList::VertexBufferView view{vb.get(), 0, sizeof(vertices)};
    // The same slot description goes to the pipeline and to this call, which keeps the stride the
    // same in both.
    list_->setVertexBuffers(0, &view, 1, &slot);
    if (indexed) {
      RenderCommandList::IndexBufferView indexView{ib.get(), 0, sizeof(indices), RenderFormat::R32_UINT};
      list_->setIndexBuffer(&indexView);
      list_->drawIndexedInstanced(3, 1, 0, 0, 0);
    } else {
      list_->drawInstanced(3, 1, 0, 0);
    }
    expectTriangle(readTexture(target_.get()));
  }
}

// The first half draws with depth writes on, the second reuses the depth it left with writes off.
// The colours of the two probe pixels tell which surfaces got through.
TEST_F(DrawTest, DepthTestKeepsNearerSurface) {
  auto depth = device_->createTexture(RenderTextureDesc::DepthTarget(kSize, kSize, RenderFormat::D32_FLOAT));
  ASSERT_NE(depth, nullptr);
  // The fixture's framebuffer has no depth attachment, so the test makes one from the same colour
  // target and its own depth texture.
  const RenderTexture* colors[] = {target_.get()};
  RenderFramebufferDesc fbDesc;
  fbDesc.colorAttachments = colors;
  fbDesc.colorAttachmentsCount = 1;
  fbDesc.depthAttachment = depth.get();
  auto framebuffer = device_->createFramebuffer(fbDesc);

  auto vs = shader(shaders::flat_VSMain, shaders::flat_VSMainSize, "VSMain");
  auto ps = shader(shaders::flat_PSMain, shaders::flat_PSMainSize, "PSMain");
  auto layout = flatLayout();
  // Kept as a variable because the second pipeline is made from the same description with one
  // field changed.
  RenderGraphicsPipelineDesc desc = flatPipeline(layout.get(), vs.get(), ps.get());
  desc.depthEnabled = true;
  desc.depthWriteEnabled = true;
  desc.depthFunction = RenderComparisonFunction::LESS;
  desc.depthTargetFormat = RenderFormat::D32_FLOAT;
  auto pipeline = device_->createGraphicsPipeline(desc);
  ASSERT_NE(pipeline, nullptr);

  beginPass({0, 0, 0, 1}, framebuffer.get(), depth.get());
  drawFlat(layout.get(), pipeline.get(), {{1, 0, 0, 1}, {}, 0.5f});  // red at 0.5
  drawFlat(layout.get(), pipeline.get(), {{0, 1, 0, 1}, {}, 0.7f});  // green behind: hidden
  // Narrowed after two full-size draws, so the depth becomes 0.3 on the left half and stays 0.5 on
  // the right.
  list_->setScissors(RenderRect{0, 0, int32_t(kSize / 2), int32_t(kSize)});
  drawFlat(layout.get(), pipeline.get(), {{0, 0, 1, 1}, {}, 0.3f});  // blue in front, left half
  auto pixels = readTexture(target_.get());
  // Both probes are in row 10: column 10 lies in the left half, column 50 in the right.
  EXPECT_EQ(hex(pixels[10 * kSize + 10]), hex(rgba(0, 0, 255)));
  EXPECT_EQ(hex(pixels[10 * kSize + 50]), hex(rgba(255, 0, 0)));

  // The same depth through a read-only attachment: tested, not written.
  fbDesc.depthAttachmentReadOnly = true;
  auto readOnly = device_->createFramebuffer(fbDesc);
  // A read-only depth attachment must not be written, so the pipeline that goes with it has depth
  // writes off. The depth test itself stays on.
  desc.depthWriteEnabled = false;
  auto testOnly = device_->createGraphicsPipeline(desc);
  // target_ was just read back and needs its colour-write layout again. beginPass is not used,
  // because it would clear the colour and depth that this half builds on.
  RenderTextureBarrier barriers[] = {{target_.get(), RenderTextureLayout::COLOR_WRITE}, {depth.get(), RenderTextureLayout::DEPTH_READ}};
  list_->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
  list_->setFramebuffer(readOnly.get());
  list_->setViewports(RenderViewport{0, 0, float(kSize), float(kSize), 0, 1});
  list_->setScissors(RenderRect{0, 0, int32_t(kSize), int32_t(kSize)});
  // Against the stored depths, 0.4 fails on the left (0.3) and passes on the right (0.5), which
  // turns the right half green for the moment.
  drawFlat(layout.get(), testOnly.get(), {{0, 1, 0, 1}, {}, 0.4f});  // behind blue, in front of red
  // 0.45 is still less than the stored 0.5, so white replaces green on the right. Had the previous
  // draw written 0.4, this one would fail there and the pixel would stay green.
  drawFlat(layout.get(), testOnly.get(), {{1, 1, 1, 1}, {}, 0.45f}); // passes only if 0.4 was not written
  pixels = readTexture(target_.get());
  EXPECT_EQ(hex(pixels[10 * kSize + 10]), hex(rgba(0, 0, 255)));
  EXPECT_EQ(hex(pixels[10 * kSize + 50]), hex(rgba(255, 255, 255)));
}

// One row of the blend table: the target is cleared to one colour, a single flat draw is blended
// over it, and the result is compared with expected.
struct BlendCase {
  const char* name;
  bool dualSource;
  RenderBlendDesc blend;
  RenderColor clear;
  FlatParams params;
  uint32_t expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// its messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface is used and not TestWithParam, since DrawTest already brings in the
// GoogleTest base class and a second copy would make it ambiguous.
class BlendTest : public DrawTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendTest, BlendsWithTarget) {
  const BlendCase& c = GetParam();
  // An assertion and not a skip: a device without dual-source blending fails this case.
  if (c.dualSource) {
    ASSERT_TRUE(device_->getCapabilities().dualSourceBlending);
  }
  auto vs = shader(shaders::flat_VSMain, shaders::flat_VSMainSize, "VSMain");
  // The dual-source shader puts out two colours, and the blend unit uses the second as a factor.
  // The other cases run with the single-output shader.
  auto ps = c.dualSource ? shader(shaders::flat_PSDual, shaders::flat_PSDualSize, "PSDual")
                         : shader(shaders::flat_PSMain, shaders::flat_PSMainSize, "PSMain");
  auto layout = flatLayout();
  RenderGraphicsPipelineDesc desc = flatPipeline(layout.get(), vs.get(), ps.get());
  desc.renderTargetBlend[0] = c.blend;
  auto pipeline = device_->createGraphicsPipeline(desc);
  ASSERT_NE(pipeline, nullptr);
  beginPass(c.clear);
  drawFlat(layout.get(), pipeline.get(), c.params);
  auto pixels = readTexture(target_.get());
  // Compared with a tolerance, because 0.5 * 255 is 127.5 and devices may round it either way.
  EXPECT_TRUE(near(pixels[32 * kSize + 32], c.expected)) << hex(pixels[32 * kSize + 32]) << " expected " << hex(c.expected);
}

RenderBlendDesc dualSourceModulate() {
  // result = source + destination * second source colour
  RenderBlendDesc d;
  d.blendEnabled = true;
  d.srcBlend = RenderBlend::ONE;
  d.dstBlend = RenderBlend::SRC1_COLOR;
  d.srcBlendAlpha = RenderBlend::ONE;
  // With ONE and ZERO the alpha in the target is replaced by that of the source, so the second
  // colour has no effect on it.
  d.dstBlendAlpha = RenderBlend::ZERO;
  return d;
}

// For DualSource the channels are 0 + 0.8 * 0.25 = 0.2, 0.2 + 0.8 * 0.5 = 0.6 and 0 + 0.8 * 0.75 =
// 0.6, which gives 51, 153 and 153. For Alpha, half red over blue gives 128 in both channels. The
// lambda turns each name into part of the test's name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Modes, BlendTest,
    ::testing::Values(
        BlendCase{"Opaque", false, RenderBlendDesc::Copy(), {0, 0, 1, 1}, {{1, 0, 0, 0.5f}, {}, 0}, rgba(255, 0, 0, 128)},
        BlendCase{"Alpha", false, RenderBlendDesc::AlphaBlend(), {0, 0, 1, 1}, {{1, 0, 0, 0.5f}, {}, 0}, rgba(128, 0, 128, 255)},
        BlendCase{"DualSource", true, dualSourceModulate(), {0.8f, 0.8f, 0.8f, 1}, {{0, 0.2f, 0, 1}, {0.25f, 0.5f, 0.75f, 1}, 0},
                  rgba(51, 153, 153, 255)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawTest, PixelShaderPicksTextureFromPartiallyBoundArrayPerDraw) {
  ASSERT_TRUE(device_->getCapabilities().descriptorIndexing);
  // 1024 slots of which every 16th is bound; each bound texture is one texel of its own colour.
  constexpr uint32_t kSlots = 1024, kStep = 16, kBound = kSlots / kStep;
  // Slots that share their low byte still differ in green: slot 0 has 10 and slot 256 has 70. Slot
  // 640 gives (128, 130, 127), so a draw that picks the wrong slot shows up as a wrong colour.
  auto colorOf = [](uint32_t slot) { return rgba(slot & 0xFF, (slot >> 8) * 60 + 10, 255 - (slot & 0xFF)); };
  std::vector<std::unique_ptr<RenderTexture>> textures;
  // Each texture gets 256 bytes, of which 4 are used: the copies below declare rows of 64 texels
  // at 4 bytes each, and texture i starts at i * 256.
  auto staging = device_->createBuffer(RenderBufferDesc::UploadBuffer(kBound * 256));
  auto* bytes = static_cast<uint8_t*>(staging->map());
  // Both lists are collected first, so that all 64 textures change layout in one call before the
  // copies and one after.
  std::vector<RenderTextureBarrier> toCopy, toRead;
  for (uint32_t i = 0; i < kBound; i++) {
    textures.push_back(device_->createTexture(RenderTextureDesc::Texture2D(1, 1, 1, kColor)));
    uint32_t c = colorOf(i * kStep);
    std::memcpy(bytes + i * 256, &c, 4);
    toCopy.push_back({textures.back().get(), RenderTextureLayout::COPY_DEST});
    toRead.push_back({textures.back().get(), RenderTextureLayout::SHADER_READ});
  }
  staging->unmap();
  // The order matters: into the copy layout, then the copies, then into the layout in which the
  // shader reads.
  list_->barriers(RenderBarrierStage::COPY, nullptr, 0, toCopy.data(), kBound);
  for (uint32_t i = 0; i < kBound; i++)
    list_->copyTextureRegion(RenderTextureCopyLocation::Subresource(textures[i].get()),
                             RenderTextureCopyLocation::PlacedFootprint(staging.get(), kColor, 1, 1, 1, 64, i * 256));
  list_->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toRead.data(), kBound);

  RenderSamplerDesc samplerDesc;
  // With nearest filtering the texel arrives unchanged, which allows an exact comparison at the
  // end.
  samplerDesc.minFilter = samplerDesc.magFilter = RenderFilter::NEAREST;
  auto sampler = device_->createSampler(samplerDesc);
  const RenderSampler* samplers[] = {sampler.get()};
  // The sampler is given with the range itself, so samplerSet needs no write after it is created.
  RenderDescriptorRange samplerRange{RenderDescriptorRangeType::SAMPLER, 1, 0, samplers};
  RenderDescriptorRange textureRange{RenderDescriptorRangeType::TEXTURE, 8192, 0, nullptr};
  RenderDescriptorSetDesc sets[2];
  sets[0] = {&samplerRange, 1, false, 0};
  // The range declares 8192 textures, but this set is created with 1024. The third field marks the
  // last range as open-ended, and the fourth gives its real size.
  sets[1] = {&textureRange, 1, true, kSlots};
  auto samplerSet = device_->createDescriptorSet(sets[0]);
  auto textureSet = device_->createDescriptorSet(sets[1]);
  ASSERT_NE(textureSet, nullptr);
  // The slots in between stay unwritten, which partially bound descriptors allow as long as no
  // draw reads them.
  for (uint32_t i = 0; i < kBound; i++) textureSet->setTexture(i * kStep, textures[i].get(), RenderTextureLayout::SHADER_READ);
  // A slot past the set's size is refused (and would be a device error if written).
  testing::internal::CaptureStderr();
  // Valid indices run from 0 to 1023, so 1024 is the first one outside. The refusal must be
  // reported and must leave the set usable for the draws below.
  textureSet->setTexture(kSlots, textures[0].get(), RenderTextureLayout::SHADER_READ);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("descriptor index 1024 is outside the set"), std::string::npos);

  // The pixel shader reads the slot from the first word of the flat shaders' constants.
  auto layout = flatLayout(sets, 2);
  ASSERT_NE(layout, nullptr);
  auto vs = shader(shaders::flat_VSMain, shaders::flat_VSMainSize, "VSMain");
  auto ps = shader(shaders::texture_array_PSMain, shaders::texture_array_PSMainSize, "PSMain");
  auto pipeline = device_->createGraphicsPipeline(flatPipeline(layout.get(), vs.get(), ps.get()));
  ASSERT_NE(pipeline, nullptr);

  // One draw per quadrant, each with its own slot: first, middle, last bound slots.
  const uint32_t slots[4] = {0, 5 * kStep, 40 * kStep, (kBound - 1) * kStep};
  auto pixels = drawQuadrants(pipeline.get(), layout.get(), samplerSet.get(), textureSet.get(), slots);
  for (uint32_t q = 0; q < 4; q++) {
    // The centre of the quadrant, well away from its edges: quadrant 3 is read at (48, 48).
    uint32_t x = (q % 2) * 32 + 16, y = (q / 2) * 32 + 16;
    EXPECT_EQ(hex(pixels[y * kSize + x]), hex(colorOf(slots[q]))) << "quadrant " << q << " slot " << slots[q];
  }
}

TEST_F(DrawTest, LaterPassReadsEarlierPassThroughBarriers) {
  // Pass 1 draws into target_, pass 2 copies it texel for texel into a second target that
  // pass 3 (a copy) reads back; every hand-over goes through a barrier.
  auto second = device_->createTexture(RenderTextureDesc::ColorTarget(kSize, kSize, kColor));
  const RenderTexture* colors[] = {second.get()};
  RenderFramebufferDesc fbDesc;
  fbDesc.colorAttachments = colors;
  fbDesc.colorAttachmentsCount = 1;
  auto secondFramebuffer = device_->createFramebuffer(fbDesc);

  auto vs = shader(shaders::flat_VSMain, shaders::flat_VSMainSize, "VSMain");
  auto flatPs = shader(shaders::flat_PSMain, shaders::flat_PSMainSize, "PSMain");
  auto copyPs = shader(shaders::copy_PSMain, shaders::copy_PSMainSize, "PSMain");
  auto layout = flatLayout();
  auto flat = device_->createGraphicsPipeline(flatPipeline(layout.get(), vs.get(), flatPs.get()));
  RenderDescriptorRange inputRange{RenderDescriptorRangeType::TEXTURE, 1, 1, nullptr};
  RenderDescriptorSetDesc setDesc{&inputRange, 1, false, 0};
  auto copyLayout = flatLayout(&setDesc, 1);
  auto copy = device_->createGraphicsPipeline(flatPipeline(copyLayout.get(), vs.get(), copyPs.get()));
  auto set = device_->createDescriptorSet(setDesc);
  // The layout named here is the one the texture will have when the set is used, not its present
  // one. The barrier between the two passes brings it there.
  set->setTexture(0, target_.get(), RenderTextureLayout::SHADER_READ);
  ASSERT_NE(copy, nullptr);

  beginPass({0, 0, 0, 1});
  // Limits the green to pixels 8 to 23 in both directions, so (16, 16) is inside and (40, 40)
  // keeps the black of the clear.
  list_->setScissors(RenderRect{8, 8, 24, 24});
  drawFlat(layout.get(), flat.get(), {{0, 1, 0, 1}, {}, 0});

  // One call does both hand-overs: the first target turns from written to read, and the second
  // becomes writable. The first one also makes the copy shader wait for the colour writes of pass
  // 1.
  RenderTextureBarrier handOver[] = {{target_.get(), RenderTextureLayout::SHADER_READ}, {second.get(), RenderTextureLayout::COLOR_WRITE}};
  list_->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, handOver, 2);
  list_->setFramebuffer(secondFramebuffer.get());
  // The small scissor of pass 1 is still set and would cut the copy down to that square. The
  // viewport from beginPass still fits, as both targets have the same size.
  list_->setScissors(RenderRect{0, 0, int32_t(kSize), int32_t(kSize)});
  list_->setPipeline(copy.get());
  list_->setGraphicsPipelineLayout(copyLayout.get());
  list_->setGraphicsDescriptorSet(set.get(), 0);
  // The copy pass uses the same vertex shader, which still needs its constants, so zeroes are
  // supplied.
  FlatParams params{};
  list_->setGraphicsPushConstants(0, &params);
  list_->drawInstanced(3, 1, 0, 0);
  auto pixels = readTexture(second.get());
  // Green inside the square and black outside show that the second target holds the picture of the
  // first. It is not cleared beforehand, since the copy covers every pixel.
  EXPECT_EQ(hex(pixels[16 * kSize + 16]), hex(rgba(0, 255, 0)));
  EXPECT_EQ(hex(pixels[40 * kSize + 40]), hex(rgba(0, 0, 0)));
}

TEST_F(DrawTest, MultisampledTargetResolvesIntoSingleSample) {
  // Sample-count masks use the count as the bit, so 4 tests for four samples.
  if (!(device_->getSampleCountsSupported(kColor) & 4)) GTEST_SKIP() << "no 4x multisampling for RGBA8";
  RenderMultisampling ms;
  ms.sampleCount = 4;
  auto multi = device_->createTexture(RenderTextureDesc::ColorTarget(kSize, kSize, kColor, ms));
  ASSERT_NE(multi, nullptr);
  const RenderTexture* colors[] = {multi.get()};
  RenderFramebufferDesc fbDesc;
  fbDesc.colorAttachments = colors;
  fbDesc.colorAttachmentsCount = 1;
  auto framebuffer = device_->createFramebuffer(fbDesc);
  auto vs = shader(shaders::flat_VSMain, shaders::flat_VSMainSize, "VSMain");
  auto ps = shader(shaders::flat_PSMain, shaders::flat_PSMainSize, "PSMain");
  auto layout = flatLayout();
  RenderGraphicsPipelineDesc desc = flatPipeline(layout.get(), vs.get(), ps.get());
  // The pipeline has to use the same sample count as the texture it draws into.
  desc.multisampling = ms;
  auto pipeline = device_->createGraphicsPipeline(desc);
  ASSERT_NE(pipeline, nullptr);

  // Recorded by hand because beginPass prepares and clears target_, which serves here just as the
  // destination of the resolve.
  list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{multi.get(), RenderTextureLayout::COLOR_WRITE});
  list_->setFramebuffer(framebuffer.get());
  list_->clearColor(0, {1, 0, 0, 1});
  list_->setViewports(RenderViewport{0, 0, float(kSize), float(kSize), 0, 1});
  // The clear turns the whole target red, and the scissor then lets the green draw reach the left
  // half only.
  list_->setScissors(RenderRect{0, 0, int32_t(kSize / 2), int32_t(kSize)});
  drawFlat(layout.get(), pipeline.get(), {{0, 1, 0, 1}, {}, 0});
  auto pixels = resolveAndRead(multi.get());
  // Both probes are far from the border at x = 32, so the four samples of each pixel agree and the
  // resolved colour is exact.
  EXPECT_EQ(hex(pixels[32 * kSize + 10]), hex(rgba(0, 255, 0)));
  EXPECT_EQ(hex(pixels[32 * kSize + 50]), hex(rgba(255, 0, 0)));
}

} // namespace
} // namespace rhitest

namespace rhitest {
namespace {

// One-texel (or uniformly coloured) textures bound into a set, and draws that sample them at
// a constant coordinate, one quadrant per draw.
class TextureSetTest : public DrawTest {
protected:
  // Makes a square texture of one colour and records its upload. The texels arrive when list_ is
  // executed, so the texture can be bound right away but is not filled until then.
  std::unique_ptr<RenderTexture> solidTexture(uint32_t side, uint32_t color) {
    auto texture = device_->createTexture(RenderTextureDesc::Texture2D(side, side, 1, kColor));
    // Each row takes 64 texels of 4 bytes, or 256 bytes, whatever the side. A side of 4 needs 1024
    // bytes.
    staging_.push_back(device_->createBuffer(RenderBufferDesc::UploadBuffer(uint64_t(side) * 256)));
    auto* texels = static_cast<uint32_t*>(staging_.back()->map());
    // Fills the unused end of each row as well, which makes side * 64 texels and exactly the size
    // of the buffer.
    for (uint32_t i = 0; i < side * 64; i++) texels[i] = color;
    staging_.back()->unmap();
    list_->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture.get(), RenderTextureLayout::COPY_DEST});
    list_->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                             RenderTextureCopyLocation::PlacedFootprint(staging_.back().get(), kColor, side, side, 1, 64));
    list_->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{texture.get(), RenderTextureLayout::SHADER_READ});
    return texture;
  }

  // Draws slot[q] into quadrant q through the open-ended set shader and reads the target.
  std::vector<uint32_t> drawSlots(const RenderSamplerDesc& samplerDesc, RenderDescriptorSet* textureSet, const RenderDescriptorSetDesc& setDesc,
                                  const uint32_t (&slots)[4]) {
    // Everything made here is local and lives until drawQuadrants has read the pixels back, so
    // nothing is released while the draws still need it.
    auto sampler = device_->createSampler(samplerDesc);
    const RenderSampler* samplers[] = {sampler.get()};
    RenderDescriptorRange samplerRange{RenderDescriptorRangeType::SAMPLER, 1, 0, samplers};
    // setDesc has to be the description textureSet was created from, so that the pipeline layout
    // matches the set bound as set 1.
    RenderDescriptorSetDesc sets[2] = {{&samplerRange, 1, false, 0}, setDesc};
    auto samplerSet = device_->createDescriptorSet(sets[0]);
    auto layout = flatLayout(sets, 2);
    auto vs = shader(shaders::flat_VSMain, shaders::flat_VSMainSize, "VSMain");
    auto ps = shader(shaders::texture_set_PSMain, shaders::texture_set_PSMainSize, "PSMain");
    auto pipeline = device_->createGraphicsPipeline(flatPipeline(layout.get(), vs.get(), ps.get()));
    // The ASSERT macros need a function that returns void, so a failure is recorded here and an
    // empty vector returned. Callers check the size before they index into it.
    EXPECT_NE(pipeline, nullptr);
    if (!pipeline) return {};
    return drawQuadrants(pipeline.get(), layout.get(), samplerSet.get(), textureSet, slots);
  }

  // Reads the centre of quadrant q: for q = 2 that is column 16 of row 48, index 3088.
  static uint32_t quadrantPixel(const std::vector<uint32_t>& pixels, uint32_t q) { return pixels[((q / 2) * 32 + 16) * kSize + (q % 2) * 32 + 16]; }

  // Keeps the upload buffers alive after solidTexture returns, because the recorded copies still
  // have to read from them.
  std::vector<std::unique_ptr<RenderBuffer>> staging_;
};

TEST_F(TextureSetTest, ShaderReadsSlotBeyondEightThousandOfAnOpenEndedSet) {
  // The renderer's texture sets: a range declared with 8192 slots, boundless, sized by the
  // textures in use; the shader declares the array unsized, and it reaches the device
  // open-ended rather than as the one-element array glslang makes of it.
  const auto* words = reinterpret_cast<const uint32_t*>(shaders::texture_set_PSMain);
  bool openEnded = false, sized = false;
  // A SPIR-V module starts with a header of five words. After it, the first word of each
  // instruction holds its length in words in the upper half and its opcode in the lower. A length
  // of zero ends the loop, which would otherwise stay on the same word for ever.
  for (size_t i = 5; i < shaders::texture_set_PSMainSize / 4 && words[i] >> 16; i += words[i] >> 16) {
    openEnded |= (words[i] & 0xFFFF) == 29;  // OpTypeRuntimeArray
    sized |= (words[i] & 0xFFFF) == 28;      // OpTypeArray
  }
  EXPECT_TRUE(openEnded);
  EXPECT_FALSE(sized);
  RenderDescriptorRange range{RenderDescriptorRangeType::TEXTURE, 8192, 0, nullptr};
  // The set gets 9001 slots, indices 0 to 9000, and so goes beyond the 8192 that the range
  // declares.
  RenderDescriptorSetDesc setDesc{&range, 1, true, 9001};
  auto set = device_->createDescriptorSet(setDesc);
  ASSERT_NE(set, nullptr);
  // The first slot, the last one within the declared 8192, the first one past it, and the last one
  // of the set.
  const uint32_t slots[4] = {0, 8191, 8192, 9000};
  std::vector<std::unique_ptr<RenderTexture>> textures;
  for (uint32_t q = 0; q < 4; q++) {
    // The colours run from (40, 200, 0) for quadrant 0 to (190, 80, 180) for quadrant 3, so every
    // slot has its own and no channel leaves the range of a byte.
    textures.push_back(solidTexture(1, rgba(40 + q * 50, 200 - q * 40, q * 60)));
    set->setTexture(slots[q], textures.back().get(), RenderTextureLayout::SHADER_READ);
  }
  RenderSamplerDesc nearest;
  nearest.minFilter = nearest.magFilter = RenderFilter::NEAREST;
  auto pixels = drawSlots(nearest, set.get(), setDesc, slots);
  // An empty result means that the pipeline could not be made, and the loop below would then read
  // past the end of the vector.
  ASSERT_EQ(pixels.size(), size_t(kSize) * kSize);
  for (uint32_t q = 0; q < 4; q++)
    EXPECT_EQ(hex(quadrantPixel(pixels, q)), hex(rgba(40 + q * 50, 200 - q * 40, q * 60))) << "slot " << slots[q];
}

TEST_F(TextureSetTest, AnisotropicLinearSamplerReadsTheTexelAtAConstantCoordinate) {
  // The shader library's linear samplers (anisotropic filtering on, a small negative LOD
  // bias) sampling where the coordinate does not change across the pixel, as every
  // full-screen pass of the renderer does.
  RenderDescriptorRange range{RenderDescriptorRangeType::TEXTURE, 8192, 0, nullptr};
  RenderDescriptorSetDesc setDesc{&range, 1, true, 4};
  auto set = device_->createDescriptorSet(setDesc);
  const uint32_t colors[4] = {rgba(200, 40, 10), rgba(10, 200, 40), rgba(40, 10, 200), rgba(120, 120, 0)};
  std::vector<std::unique_ptr<RenderTexture>> textures;
  for (uint32_t i = 0; i < 4; i++) {
    // All 16 texels have the same colour, so linear filtering must return exactly that colour
    // wherever the sample falls. Any other value comes from the sampling and not from blending
    // neighbours.
    textures.push_back(solidTexture(4, colors[i]));
    set->setTexture(i, textures.back().get(), RenderTextureLayout::SHADER_READ);
  }
  RenderSamplerDesc linear;
  // The bias shifts the level that the sampler works out. The texture has a single level, so the
  // result must not change.
  linear.mipLODBias = -0.25f;
  linear.maxAnisotropy = 16;
  linear.anisotropyEnabled = true;
  linear.addressW = RenderTextureAddressMode::CLAMP;
  const uint32_t slots[4] = {0, 1, 2, 3};
  auto pixels = drawSlots(linear, set.get(), setDesc, slots);
  ASSERT_EQ(pixels.size(), size_t(kSize) * kSize);
  for (uint32_t q = 0; q < 4; q++) EXPECT_EQ(hex(quadrantPixel(pixels, q)), hex(colors[q])) << "slot " << q;
}

TEST_F(DrawTest, MultisampledTargetsWithCustomSampleLocationsDrawEverywhere) {
  // The renderer asks for its own 4-sample locations; a device without programmable
  // locations draws with its standard ones, colour and depth alike.
  if (!(device_->getSampleCountsSupported(kColor) & device_->getSampleCountsSupported(RenderFormat::D32_FLOAT) & 4))
    GTEST_SKIP() << "no 4x multisampling";
  RenderMultisampling ms;
  ms.sampleCount = 4;
  ms.sampleLocationsEnabled = true;
  const RenderMultisampling::Location locations[4] = {{3, 1}, {7, 3}, {1, 5}, {5, 7}};
  std::copy(std::begin(locations), std::end(locations), ms.sampleLocations);
  // Colour, depth and pipeline all get the same ms, since sample count and locations have to agree
  // among them.
  auto color = device_->createTexture(RenderTextureDesc::ColorTarget(kSize, kSize, kColor, ms));
  auto depth = device_->createTexture(RenderTextureDesc::DepthTarget(kSize, kSize, RenderFormat::D32_FLOAT, ms));
  ASSERT_NE(color, nullptr);
  ASSERT_NE(depth, nullptr);
  const RenderTexture* colors[] = {color.get()};
  auto framebuffer = device_->createFramebuffer(RenderFramebufferDesc{colors, 1, depth.get(), false});
  auto vs = shader(shaders::flat_VSMain, shaders::flat_VSMainSize, "VSMain");
  auto ps = shader(shaders::flat_PSMain, shaders::flat_PSMainSize, "PSMain");
  auto layout = flatLayout();
  RenderGraphicsPipelineDesc desc = flatPipeline(layout.get(), vs.get(), ps.get());
  desc.multisampling = ms;
  desc.depthEnabled = desc.depthWriteEnabled = true;
  desc.depthFunction = RenderComparisonFunction::LESS;
  desc.depthTargetFormat = RenderFormat::D32_FLOAT;
  auto pipeline = device_->createGraphicsPipeline(desc);
  ASSERT_NE(pipeline, nullptr);

  // beginPass would prepare target_, which is the resolve destination here, so the barriers and
  // clears are recorded by hand for the multisampled pair.
  RenderTextureBarrier begin[] = {{color.get(), RenderTextureLayout::COLOR_WRITE}, {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
  list_->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, begin, 2);
  list_->setFramebuffer(framebuffer.get());
  list_->clearColor(0, {0, 0, 1, 1});
  list_->clearDepth(true, false, 1.0f);
  list_->setViewports(RenderViewport{0, 0, float(kSize), float(kSize), 0, 1});
  list_->setScissors(RenderRect{0, 0, int32_t(kSize), int32_t(kSize)});
  // Covers the whole target with red at depth 0.5, leaving none of the blue clear colour visible.
  drawFlat(layout.get(), pipeline.get(), {{1, 0, 0, 1}, {}, 0.5f});
  list_->setScissors(RenderRect{0, 0, int32_t(kSize / 2), int32_t(kSize)});
  drawFlat(layout.get(), pipeline.get(), {{0, 1, 0, 1}, {}, 0.7f});  // behind the red: hidden
  auto pixels = resolveAndRead(color.get());
  // Both probes lie left of x = 32, where the green was also drawn. Red there shows that the first
  // draw reached the pixel and that the depth test held back the second in all four samples.
  EXPECT_EQ(hex(pixels[20 * kSize + 8]), hex(rgba(255, 0, 0)));
  EXPECT_EQ(hex(pixels[20 * kSize + 24]), hex(rgba(255, 0, 0)));
}

} // namespace
} // namespace rhitest
