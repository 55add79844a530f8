// Specialising here and letting the driver specialise must agree bit for bit: the same module
// and five constant values, once as a module specialised by SpirvSpecializer and once as the
// original with the values as pipeline specialisation constants, on the same device.
#include <cstring>
#include <random>

#include "rhi_fixture.h"
#include "shaders/spirv_module.h"
#include "shaders/spirv_specializer.h"
#include "spirv_kit.h"

using namespace rhi;

namespace {

constexpr uint32_t Words = 128;  // two per invocation of one 64-wide group

// Holds one layout, one output buffer and one descriptor set for all runs, so the two ways of
// specialising differ only in the module and the constants given to the pipeline.
class SpirvDriverAgreement : public rhitest::RhiTest {
protected:
    void SetUp() override {
        RhiTest::SetUp();
        range = {RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 0, nullptr};
        // Points at the range member, so range must be filled first and stay in place as long as
        // setDesc is used.
        setDesc = {&range, 1, false, 0};
        RenderPipelineLayoutDesc desc;
        desc.descriptorSetDescs = &setDesc;
        desc.descriptorSetDescsCount = 1;
        layout = device_->createPipelineLayout(desc);
        output = device_->createBuffer(RenderBufferDesc::DefaultBuffer(Words * 4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
        // The shader writes to a default buffer, which is not meant to be mapped; the results are
        // copied here so that the CPU can read them.
        readback = device_->createBuffer(RenderBufferDesc::ReadbackBuffer(Words * 4));
        set = device_->createDescriptorSet(setDesc);
        set->setBuffer(0, output.get(), Words * 4, 4);
    }

    // Expects list_ to be open for recording and leaves it open again for the next run. The checks
    // inside are EXPECT because GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value.
    std::vector<uint32_t> run(const std::vector<uint32_t>& module, const RenderSpecConstant* constants, uint32_t count) {
        auto shader = device_->createShader(module.data(), module.size() * 4, "main", RenderShaderFormat::SPIRV);
        EXPECT_NE(shader, nullptr);
        RenderComputePipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.computeShader = shader.get();
        desc.specConstants = constants;
        desc.specConstantsCount = count;
        desc.threadGroupSizeX = 64;
        auto pipeline = device_->createComputePipeline(desc);
        EXPECT_NE(pipeline, nullptr);
        list_->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{output.get(), RenderBufferAccess::WRITE});
        list_->setPipeline(pipeline.get());
        list_->setComputePipelineLayout(layout.get());
        list_->setComputeDescriptorSet(set.get(), 0);
        list_->dispatch(1, 1, 1);
        // Makes the shader's writes visible to the copy. Without it the copy could read the buffer
        // before the dispatch has finished.
        list_->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{output.get(), RenderBufferAccess::READ});
        list_->copyBuffer(readback.get(), output.get());
        // The wait has to come before map(), and while shader and pipeline are still in scope,
        // because the device uses them until the work is done.
        submitAndWait();
        std::vector<uint32_t> out(Words);
        std::memcpy(out.data(), readback->map(), Words * 4);
        readback->unmap();
        list_->begin();
        return out;
    }

    RenderDescriptorRange range;
    RenderDescriptorSetDesc setDesc;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::unique_ptr<RenderBuffer> output, readback;
    std::unique_ptr<RenderDescriptorSet> set;
};

TEST_F(SpirvDriverAgreement, ComputeModuleOverATableOfConstants) {
    const auto original = spirvkit::fixture("agreement");
    Prism::SpirvModule module;
    ASSERT_TRUE(module.parse(original.data(), original.size() * 4));
    Prism::SpirvSpecializer specializer;

    // The fixed rows aim at the edges: zeros, all bits set, and values around the sign bit.
    // 0x80000000 is the smallest signed integer but a large unsigned one, so a fold with the wrong
    // signedness gives a different result.
    std::vector<std::array<uint32_t, 5>> table = {
        {3, 5, 7, 11, 13},          {0, 0, 0, 0, 0},
        {0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFEu, 31, 4},
        {10, 2, 9, 9, 8},  // equal s2 and s3
        {1, 2, 3, 4, 12},
        {1, 2, 0x80000001u, 3, 0x80000000u},  // signed and unsigned comparisons differ
    };
    // A fixed seed gives the same sixteen extra rows in each run, so a failing row can be
    // reproduced.
    std::mt19937 rng(40);
    for (int i = 0; i < 16; i++) {
        const auto next = [&rng] { return static_cast<uint32_t>(rng()); };
        table.push_back({next(), next(), next(), next(), next()});
    }

    for (const auto& values : table) {
        SCOPED_TRACE(testing::PrintToString(values));
        std::vector<Prism::SpecializationConstant> constants;
        std::vector<RenderSpecConstant> driverConstants;
        for (uint32_t id = 0; id < 5; id++) {
            // The same id and value go into both lists; the specialiser takes each value as a list
            // of words, the driver as a single number.
            constants.push_back({id, {values[id]}});
            driverConstants.push_back({id, values[id]});
        }
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(specializer.specialize(module, constants.data(), 5, bytes, true));
        const auto specialised = spirvkit::wordsOf(bytes);
        ASSERT_EQ(spirvkit::validate(specialised), "");
        // The output must be strictly smaller, which shows that the optimising pass removed
        // something and that the comparison below is not between two nearly equal modules.
        EXPECT_LT(specialised.size(), original.size());
        // The specialised module runs with no constants, so its values must already be in the
        // code. The original gets all five from the pipeline.
        EXPECT_EQ(run(specialised, nullptr, 0), run(original, driverConstants.data(), 5));
    }
}

}  // namespace
