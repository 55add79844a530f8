// The build's shader table: every shader added to a target, found by name with its entry
// point and SPIR-V form, and variants of one source built with different definitions.
#include <cstring>
#include <string>
#include "constant3.h"
#include "rhiTestShaders.h"
#include "rhi/shader_table.h"
#include "rhi_fixture.h"

using namespace rhi;

namespace rhitest {
namespace {

TEST(ShaderTable, ListsEveryShaderOfTheTargetByNameWithItsEntryPoint) {
  const EmbeddedShaderTable& table = shaders::rhiTestShaders;
  // A sample of the table by name. The variants constant3 and constant5 carry names of their own,
  // yet share the entry point CSMain.
  const struct { const char* name; const char* entry; } expected[] = {
      {"triangle_VSMain", "VSMain"}, {"flat_PSDual", "PSDual"}, {"texture_set_PSMain", "PSMain"},
      {"resources_CSMain", "CSMain"}, {"flat_PSUint", "PSUint"}, {"constant3", "CSMain"}, {"constant5", "CSMain"}};
  for (const auto& e : expected) {
    const EmbeddedShader* shader = table.find(e.name);
    ASSERT_NE(shader, nullptr) << e.name;
    EXPECT_STREQ(shader->entryPoint, e.entry) << e.name;
  }
  // Pins the whole table, not just the seven names above; adding a shader to the target means
  // changing this number.
  EXPECT_EQ(table.count, 13u);
  for (size_t i = 0; i < table.count; i++) {
    const EmbeddedShader& s = table.shaders[i];
    // A SPIR-V header is five 32-bit words, 20 bytes. Asserting it first keeps the four-byte read
    // below within the data.
    ASSERT_GE(s.spirvSize, 20u) << s.name;
    uint32_t magic;
    std::memcpy(&magic, s.spirv, 4);
    // The SPIR-V magic number; it compares equal only if the words are stored in the host's byte
    // order.
    EXPECT_EQ(magic, 0x07230203u) << s.name;
    // Only the SPIR-V form is built: DXIL and unknown formats get no bytes.
    EXPECT_EQ(s.bytes(RenderShaderFormat::SPIRV), s.spirv);
    EXPECT_EQ(s.size(RenderShaderFormat::DXIL), 0u);
    EXPECT_EQ(s.bytes(RenderShaderFormat::UNKNOWN), nullptr);
    EXPECT_EQ(s.size(RenderShaderFormat::UNKNOWN), 0u);
  }
  // Dereferenced without a check because the loop above has already asserted that this name is
  // found. The pointers are compared, not the contents: the entry must refer to the embedded array
  // itself.
  const EmbeddedShader* constant3 = table.find("constant3");
  EXPECT_EQ(constant3->spirv, shaders::constant3);
  EXPECT_EQ(constant3->spirvSize, shaders::constant3Size);
  // A prefix of both constant3 and constant5, so lookup has to match whole names.
  EXPECT_EQ(table.find("constant"), nullptr);
  EXPECT_EQ(table.find(""), nullptr);
  EXPECT_EQ(EmbeddedShaderTable{}.find("constant3"), nullptr);
}

class ShaderVariantTest : public RhiTest {};

TEST_F(ShaderVariantTest, EachVariantRunsWithTheDefinitionsItWasBuiltWith) {
  FillPass fill(device_);
  auto output = device_->createBuffer(RenderBufferDesc::DefaultBuffer(4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
  auto readback = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(4));
  auto set = fill.set(output.get(), 4);
  // Both variants write to the same buffer and must leave different values, 3 and 105. If both
  // names led to the same code, one of the two rounds would fail.
  for (auto [name, value] : {std::pair{"constant3", 3u}, std::pair{"constant5", 105u}}) {
    const EmbeddedShader* blob = shaders::rhiTestShaders.find(name);
    ASSERT_NE(blob, nullptr);
    auto cs = shader(blob->spirv, blob->spirvSize, blob->entryPoint);
    RenderComputePipelineDesc desc;
    desc.pipelineLayout = fill.layout.get();
    desc.computeShader = cs.get();
    auto pipeline = device_->createComputePipeline(desc);
    ASSERT_NE(pipeline, nullptr) << name;
    // In the second round this takes the buffer back from READ, where the copy of the first round
    // left it.
    list_->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{output.get(), RenderBufferAccess::WRITE});
    fill.dispatch(list_, pipeline.get(), set.get(), 0, 1);
    // Makes the shader's write visible to the copy; without it the copy could read the old
    // contents.
    list_->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{output.get(), RenderBufferAccess::READ});
    list_->copyBuffer(readback.get(), output.get());
    // The mapped value is valid only once the copy has finished. Waiting also lets this round's
    // shader and pipeline be destroyed when the loop body ends.
    submitAndWait();
    uint32_t got;
    std::memcpy(&got, readback->map(), 4);
    readback->unmap();
    // submitAndWait leaves the list ended, so it is begun again for the next round's commands.
    list_->begin();
    EXPECT_EQ(got, value) << name;
  }
}

} // namespace
} // namespace rhitest
