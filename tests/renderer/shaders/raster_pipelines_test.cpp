// Raster pipelines: the fixed-function state a description asks for, what createRasterPipeline
// hands the device, the specialised RasterShader (its modules, refusals, fuzzed descriptions)
// and the RasterShaderUber's creation threads, requests and post-blend pipelines. Pipelines are
// made on a device double (PipelineLog) that keeps every description, the thread that asked and
// the order of the calls, and hands back placeholders instead of compiling; shaders and layouts
// are made on the real device with the validation layers on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "raster_model.h"
#include "recording_device.h"
#include "rhi_fixture.h"
#include "shaders/raster_interfaces.h"
#include "shaders/raster_shader.h"
#include "shaders/raster_shader_uber.h"
#include "shaders/raster_specialization.h"
#include "shaders/shader_library.h"
#include "shaders/spirv_specializer.h"

namespace {

using namespace std::chrono_literals;
using Prism::RasterPipelineRequest;
using Prism::RasterShader;
using Prism::RasterShaderUber;
using Prism::ShaderDescription;
using rhi::RenderBlend;
using rhi::RenderBlendOperation;
using rhi::RenderComparisonFunction;

// ---------------------------------------------------------------- words of a description

constexpr uint32_t kOmOneCycle = 0u << 20, kOmTwoCycle = 1u << 20, kOmCopy = 2u << 20, kOmFill = 3u << 20;
// Bits of the low other-mode word that the depth, coverage and blend rows switch on. They don't
// overlap each other, the Z mode field or the blender selectors, so a row can OR them together
// freely.
constexpr uint32_t kOmForceBlend = 1u << 14, kOmZCompare = 1u << 4, kOmZUpdate = 1u << 5, kOmCvgAdd = 1u << 8;
// The Z mode takes bits 10 and 11. The value isn't masked, so a mode above 3 would spill into the
// bits above. zMode(3) gives 0xC00.
constexpr uint32_t zMode(uint32_t mode) { return mode << 10; }
// Blender selectors of the first cycle (P bits 30-31, A 26-27, M 22-23, B 18-19) and of the second.
constexpr uint32_t first(uint32_t p, uint32_t a, uint32_t m, uint32_t b) { return p << 30 | a << 26 | m << 22 | b << 18; }
// Each selector sits two bits below its first-cycle counterpart: P bits 28-29, A 24-25, M 20-21, B
// 16-17. The two words interleave without touching, so first(...) | second(...) describes both
// cycles. Arguments must stay within 0 to 3, since nothing masks them.
constexpr uint32_t second(uint32_t p, uint32_t a, uint32_t m, uint32_t b) { return p << 28 | a << 24 | m << 20 | b << 16; }
// The two selector values that decide blending: kMemory goes into P or M, which pick a colour
// input, and kZero into A or B, which pick a coefficient. The same number means something else in
// the other kind of slot.
constexpr uint32_t kMemory = 1, kZero = 3;

// Fixes both combiner words, so the rows built with it differ only in the other-mode words and the
// flags. The fields are filled by position: ccL, ccH, omL, omH, flags.
ShaderDescription describe(uint32_t omL, uint32_t omH, uint32_t flags = 0) { return {0x00FFFFFFu, 0xFFFFFFFFu, omL, omH, flags}; }

// ---------------------------------------------------------------- the device double

class Placeholder : public rhi::RenderPipeline {};

// Keeps every graphics-pipeline description (specialisation constants copied) with the asking
// thread and the order in which calls began and ended; can hold the ubershader's first pipeline
// (index 0) until released, and can refuse every pipeline.
class PipelineLog : public rhitest::RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;

    // One finished call. The range behind desc.specConstants is copied into constants, so its
    // values can be checked after the caller's own request is gone.
    struct Made {
        rhi::RenderGraphicsPipelineDesc desc;
        std::vector<rhi::RenderSpecConstant> constants;
        std::thread::id thread;
        int index;  // the ubershader pipeline index, -1 for the post-blend pipelines
        // Ticks of the shared clock, drawn at the start and at the end of a call. If A.ended is
        // less than B.began, A was finished before B was asked for, whichever threads they ran on.
        uint32_t began, ended;
        // Not owned, and null when the pipeline was refused. It serves only as an address to
        // compare with, because the caller may already have destroyed the pipeline.
        const rhi::RenderPipeline* result;
    };

    // An ubershader pipeline blends with the second source; a post-blend pipeline adds one/one.
    static int uberIndex(const rhi::RenderGraphicsPipelineDesc& desc) {
        // Only render target 0 is looked at, the one target these pipelines have.
        const rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
        if (blend.srcBlend != RenderBlend::SRC1_ALPHA) return -1;
        // Rebuilds the index from the finished description rather than from anything the
        // ubershader says. A LESS test without depth write but with added alpha gives 1 + 0 + 4 =
        // 5. A specialised pipeline that blends gets an index too, so the number identifies an
        // ubershader pipeline only in tests that make nothing else.
        return int(desc.depthFunction == RenderComparisonFunction::LESS) + 2 * int(desc.depthWriteEnabled) +
               4 * int(blend.dstBlendAlpha == RenderBlend::ONE);
    }

    // Never passes the call on to the real device. The mutex is held for the whole call except
    // during the wait for index 0, so calls from different threads are recorded one after another,
    // and others can still come and go while index 0 is held.
    std::unique_ptr<rhi::RenderPipeline> createGraphicsPipeline(const rhi::RenderGraphicsPipelineDesc& desc) override {
        const int index = uberIndex(desc);
        std::unique_lock lock(mutex);
        // Drawn before the possible wait, so a held pipeline keeps its early start tick and gets a
        // late end tick.
        const uint32_t began = clock++;
        beganIndices.push_back(index);
        // Must come before the wait below: waitForBegun(0) has to return while index 0 is still
        // held, otherwise a test could not look at the state in between.
        changed.notify_all();
        // Waiting gives up the mutex, which lets the post-blend calls through in the meantime. The
        // predicate is tested first, so without holdFirst, or after an earlier release, the call
        // goes straight on.
        if (index == 0) changed.wait(lock, [&] { return !holdFirst; });
        std::unique_ptr<rhi::RenderPipeline> pipeline;
        // A refused call leaves the pointer null but is still recorded below, so the tests can
        // count attempts as well as successes.
        if (!refuse.count(Kind::GraphicsPipeline)) pipeline = std::make_unique<Placeholder>();
        // Braced initialisers are evaluated from left to right, and this second clock++ runs after
        // any wait, so ended is greater than began. An undisturbed first call gets 0 and 1.
        Made m{desc, {desc.specConstants, desc.specConstants + desc.specConstantsCount}, std::this_thread::get_id(), index, began, clock++,
               pipeline.get()};
        // Records are added as calls end, so a held index 0 can come after calls that began later.
        // Sort by began to get the order of asking.
        made.push_back(m);
        return pipeline;
    }

    // Lets index 0 finish. The flag changes under the mutex, so a thread between testing its
    // predicate and going to sleep cannot miss the notification.
    void release() {
        std::lock_guard lock(mutex);
        holdFirst = false;
        changed.notify_all();
    }
    // Looks at calls that have begun, including one still held. It gives up after ten seconds and
    // returns false, so a pipeline that is never asked for fails the test instead of hanging it.
    bool waitForBegun(int index) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return std::count(beganIndices.begin(), beganIndices.end(), index) > 0; });
    }
    // The latest record of an object (a released object's address may be given out again).
    const Made* find(const rhi::RenderPipeline* pipeline) const {
        // Takes no lock, so call it only once the creation threads are done. The result points
        // into made and is valid until the next pipeline is recorded. A null argument would match
        // the latest refused call, because those are stored with a null result.
        for (auto m = made.rbegin(); m != made.rend(); ++m) {
            if (m->result == pipeline) return &*m;
        }
        return nullptr;
    }
    // Finds the createShader call that gave out this object, again from the latest backwards
    // because addresses can be reused. The shader itself is never touched, so the lookup also
    // works after it has been released.
    const ShaderCall* shaderCall(const rhi::RenderShader* shader) const {
        for (auto call = shaders.rbegin(); call != shaders.rend(); ++call) {
            if (call->result == shader) return &*call;
        }
        return nullptr;
    }

    // Guards holdFirst, clock, beganIndices and made while creation threads are running. Tests
    // that read these after waitForPipelines do so without it.
    std::mutex mutex;
    std::condition_variable changed;
    // Set it before constructing the RasterShaderUber, whose constructor starts the threads that
    // read it.
    bool holdFirst = false;
    uint32_t clock = 0;
    // One entry for each call as it begins, -1 for post-blend pipelines. Unlike made, it already
    // shows a call that is still waiting.
    std::vector<int> beganIndices;
    std::vector<Made> made;
};

// Returns the address of the embedded SPIR-V, or null for an unknown name. Tests compare this
// address with the one the device received, which shows that the built-in module was passed on
// itself and not a specialised copy.
const uint8_t* builtinBytes(const char* name) {
    const rhi::EmbeddedShader* shader = Prism::builtinShaders().find(name);
    return shader != nullptr ? shader->spirv : nullptr;
}

// ---------------------------------------------------------------- state from a description

TEST(RasterPipelineState, FollowsTheDescriptionsWords) {
    // One description and the state expected from it. The expected fields come in the same order
    // as the checks at the end of the loop.
    struct Row {
        const char* what;
        ShaderDescription description;
        bool alphaBlend, culling, noNearClipping, zCmp, zUpd, cvgAdd, usesHDR;
    };
    const uint32_t everything = 0xFFFFFFFFu;
    const uint32_t cull = DRAW_FLAG_CULLING, noClip = DRAW_FLAG_NO_NEAR_CLIPPING, hdr = DRAW_FLAG_USES_HDR;
    // A row can be traced by hand. For "z compare in Z mode 3", omL is 0x10 | 0x20 | 0xC00 =
    // 0xC30: compare and update are both set, but mode 3 cancels the compare, so zCmp is false and
    // zUpd stays true. For "one cycle, P1 memory", omL is 1 << 30, and that alone makes alphaBlend
    // true.
    const Row rows[] = {
        // Copy mode keeps only coverage, clipping and the colour format, whatever omL holds.
        {"copy mode with every other-mode bit", describe(everything, kOmCopy, everything), false, false, true, false, false, true, true},
        {"copy mode, nothing set", describe(first(kMemory, 0, 0, 0), kOmCopy, cull), false, false, false, false, false, false, false},
        // One cycle without FORCE_BL: only P1 = memory blends.
        {"one cycle, P1 memory", describe(first(kMemory, 0, 0, 0), kOmOneCycle), true, false, false, false, false, false, false},
        {"one cycle, P1 0 and M1 memory", describe(first(0, 0, kMemory, 0), kOmOneCycle), false, false, false, false, false, false, false},
        {"one cycle, P1 memory with A1 zero", describe(first(kMemory, kZero, 0, 0), kOmOneCycle), true, false, false, false, false, false, false},
        // With FORCE_BL a memory input blends unless its coefficient is zero.
        {"force blend, M1 memory, B1 0", describe(kOmForceBlend | first(0, 0, kMemory, 0), kOmOneCycle), true, false, false, false, false, false, false},
        {"force blend, M1 memory, B1 zero", describe(kOmForceBlend | first(0, 0, kMemory, kZero), kOmOneCycle), false, false, false, false, false, false,
         false},
        {"force blend, P1 memory, A1 zero", describe(kOmForceBlend | first(kMemory, kZero, 0, 0), kOmOneCycle), false, false, false, false, false, false,
         false},
        // Two cycles: the second cycle decides first, then the first cycle's rule with FORCE_BL.
        {"two cycles, P2 memory", describe(second(kMemory, kZero, 0, 0), kOmTwoCycle), true, false, false, false, false, false, false},
        {"two cycles, only the first reads memory", describe(first(0, 0, kMemory, 0), kOmTwoCycle), true, false, false, false, false, false, false},
        {"two cycles, force blend, M2 memory with B2 zero", describe(kOmForceBlend | second(0, 0, kMemory, kZero), kOmTwoCycle), false, false, false,
         false, false, false, false},
        {"two cycles, nothing reads memory", describe(first(2, 0, 0, 0) | second(0, 1, 2, 0), kOmTwoCycle), false, false, false, false, false, false,
         false},
        {"fill never blends", describe(first(kMemory, 0, kMemory, 0) | second(kMemory, 0, 0, 0), kOmFill), false, false, false, false, false, false,
         false},
        // Depth: Z mode 3 (decal) turns the test off, not the write.
        {"z compare and update", describe(kOmZCompare | kOmZUpdate | zMode(2), kOmOneCycle), false, false, false, true, true, false, false},
        {"z compare in Z mode 3", describe(kOmZCompare | kOmZUpdate | zMode(3), kOmOneCycle), false, false, false, false, true, false, false},
        {"flags", describe(kOmCvgAdd, kOmTwoCycle, cull | noClip | hdr), false, true, true, false, false, true, true},
    };
    rhi::RenderMultisampling multisampling;
    // Four samples for every row, so that the check below shows the value was taken from the
    // argument.
    multisampling.sampleCount = 4;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const RasterPipelineRequest r = Prism::rasterPipelineRequest(row.description, multisampling);
        EXPECT_EQ(r.alphaBlend, row.alphaBlend);
        EXPECT_EQ(r.culling, row.culling);
        EXPECT_EQ(r.noNearClipping, row.noNearClipping);
        EXPECT_EQ(r.zCmp, row.zCmp);
        EXPECT_EQ(r.zUpd, row.zUpd);
        EXPECT_EQ(r.cvgAdd, row.cvgAdd);
        EXPECT_EQ(r.usesHDR, row.usesHDR);
        EXPECT_EQ(r.multisampling.sampleCount, 4u);
        // A description settles only the fixed-function state. The device, the shaders, the layout
        // and any constants are for the caller to fill in before createRasterPipeline can use the
        // request.
        EXPECT_TRUE(r.specConstants.empty());
        EXPECT_EQ(r.device, nullptr);
    }
}

// The blend rule against the raster model's, which the pixel tests trust: random other-mode
// words, the cycle type and FORCE_BL spread evenly.
TEST(RasterPipelineState, AgreesWithTheRasterModelOnRandomWords) {
    // A fixed seed, and std::mt19937 gives the same sequence on every platform, so a failing word
    // pair comes up again in the next run.
    std::mt19937 random(4848);
    for (int i = 0; i < 20000; i++) {
        // The cycle type is two bits of omH, so about 5000 of the 20000 rounds fall on each type,
        // and about half of those have FORCE_BL set.
        const uint32_t omL = random(), omH = random(), flags = random();
        const ShaderDescription d = describe(omL, omH, flags);
        const RasterPipelineRequest r = Prism::rasterPipelineRequest(d, {});
        // The model gets the same five words and works out the state by its own code. usesHDR and
        // noNearClipping are not compared here; the table test above covers them.
        const rastermodel::PipelineState m = rastermodel::pipelineState({d.ccL, d.ccH, d.omL, d.omH, d.flags});
        // An ASSERT, so the first disagreement ends the test with its words in hex instead of
        // printing thousands of failures from the same cause.
        ASSERT_EQ(r.alphaBlend, m.alphaBlend) << std::hex << omL << " " << omH;
        ASSERT_EQ(r.zCmp, m.zCmp) << std::hex << omL << " " << omH;
        ASSERT_EQ(r.zUpd, m.zUpd) << std::hex << omL << " " << omH;
        ASSERT_EQ(r.cvgAdd, m.cvgAdd) << std::hex << omL;
        ASSERT_EQ(r.culling, m.culling) << std::hex << flags;
    }
}

// ---------------------------------------------------------------- on the device

class RasterPipelineTest : public rhitest::RhiTest {
protected:
    // Builds once what all tests of the suite share: two libraries, the raster modules ready for
    // specialising, and one pipeline layout. The tests only read them.
    static void SetUpTestSuite() {
        RhiTest::SetUpTestSuite();
        // Without a device nothing is made and the pointers stay null, which the deletes in
        // TearDownTestSuite accept.
        if (device_ == nullptr) return;
        for (bool hdr : {false, true}) {
            // A reference to the static pointer itself, so the assignment below fills hdrLibrary_
            // or library_ and not a local copy.
            auto& library = hdr ? hdrLibrary_ : library_;
            library = new Prism::ShaderLibrary(hdr, false);
            library->linearSamplers.create(device_, rhi::RenderFilter::LINEAR, true);
            library->nearestSamplers.create(device_, rhi::RenderFilter::NEAREST, false);
        }
        modules_ = new Prism::RasterSpirvModules;
        // Null means success. On failure the ASSERT leaves this function at once and layout_ stays
        // null.
        ASSERT_EQ(Prism::prepareRasterSpecializers(*modules_, Prism::builtinShaders()), nullptr);
        // The raw pointer takes over ownership from here, and TearDownTestSuite deletes it.
        layout_ = Prism::createRasterPipelineLayout(device_, *library_).release();
    }
    static void TearDownTestSuite() {
        // The layout and the libraries' samplers were made on device_, so they go before the base
        // class's teardown runs.
        delete layout_;
        delete modules_;
        delete library_;
        delete hdrLibrary_;
        // Cleared so that no pointer to a deleted object outlives the suite in these statics.
        layout_ = nullptr;
        modules_ = nullptr;
        library_ = hdrLibrary_ = nullptr;
        RhiTest::TearDownTestSuite();
    }

    // Sets only the sample count and leaves the other multisampling fields at their defaults.
    static rhi::RenderMultisampling samples(uint32_t count) {
        rhi::RenderMultisampling m;
        m.sampleCount = count;
        return m;
    }

    static Prism::ShaderLibrary* library_;
    static Prism::ShaderLibrary* hdrLibrary_;
    static Prism::RasterSpirvModules* modules_;
    static rhi::RenderPipelineLayout* layout_;
};
Prism::ShaderLibrary* RasterPipelineTest::library_ = nullptr;
Prism::ShaderLibrary* RasterPipelineTest::hdrLibrary_ = nullptr;
Prism::RasterSpirvModules* RasterPipelineTest::modules_ = nullptr;
rhi::RenderPipelineLayout* RasterPipelineTest::layout_ = nullptr;

// What a request asks for is what the device is asked to make.
TEST_F(RasterPipelineTest, CreateRasterPipelineHandsTheRequestToTheDevice) {
    PipelineLog log(device_);
    auto vs = log.createShader(builtinBytes("rasterUberVS"), Prism::builtinShaders().find("rasterUberVS")->spirvSize, "VSMain",
                               rhi::RenderShaderFormat::SPIRV);
    auto ps = log.createShader(builtinBytes("rasterUberPS"), Prism::builtinShaders().find("rasterUberPS")->spirvSize, "PSMain",
                               rhi::RenderShaderFormat::SPIRV);
    struct Row {
        const char* what;
        bool alphaBlend, culling, noNearClipping, zCmp, zUpd, cvgAdd, usesHDR;
        uint32_t samples;
    };
    // The rows keep the switches apart: depth write without a test, coverage with and without
    // blending, and a test without a write. A mix-up between two switches changes at least one of
    // the checks below.
    const Row rows[] = {
        {"nothing", false, false, false, false, false, false, false, 1},
        {"blend, cull, depth test and write", true, true, false, true, true, false, false, 1},
        {"write only, coverage, HDR, no clipping, 4 samples", false, false, true, false, true, true, true, 4},
        {"blend and coverage", true, false, false, true, false, true, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RasterPipelineRequest request;
        request.device = &log;
        request.pipelineLayout = layout_;
        request.vertexShader = vs.get();
        request.pixelShader = ps.get();
        request.alphaBlend = row.alphaBlend;
        request.culling = row.culling;
        request.noNearClipping = row.noNearClipping;
        request.zCmp = row.zCmp;
        request.zUpd = row.zUpd;
        request.cvgAdd = row.cvgAdd;
        request.usesHDR = row.usesHDR;
        // A single constant whose index and value differ, so swapping the two fields would show up
        // in the check at the end of the loop.
        request.specConstants = {{2, 77}};
        request.multisampling = samples(row.samples);
        auto pipeline = Prism::createRasterPipeline(request);
        ASSERT_NE(pipeline, nullptr);
        // The pipeline is still alive here, so its address belongs to this round's record alone.
        const PipelineLog::Made* m = log.find(pipeline.get());
        ASSERT_NE(m, nullptr);
        const rhi::RenderGraphicsPipelineDesc& d = m->desc;
        EXPECT_EQ(d.pipelineLayout, layout_);
        EXPECT_EQ(d.vertexShader, vs.get());
        EXPECT_EQ(d.pixelShader, ps.get());
        EXPECT_EQ(d.geometryShader, nullptr);
        EXPECT_EQ(d.primitiveTopology, rhi::RenderPrimitiveTopology::TRIANGLE_LIST);
        ASSERT_EQ(d.inputSlotsCount, 3u);
        ASSERT_EQ(d.inputElementsCount, 3u);
        // Each attribute has a buffer of its own, so its stride is just its format's size: four
        // floats are 16 bytes, two are 8. That is also why all three offsets are 0.
        const uint32_t strides[] = {16, 8, 16};
        const char* semantics[] = {"POSITION", "TEXCOORD", "COLOR"};
        const rhi::RenderFormat formats[] = {rhi::RenderFormat::R32G32B32A32_FLOAT, rhi::RenderFormat::R32G32_FLOAT,
                                             rhi::RenderFormat::R32G32B32A32_FLOAT};
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_EQ(d.inputSlots[i].index, i);
            EXPECT_EQ(d.inputSlots[i].stride, strides[i]);
            EXPECT_STREQ(d.inputElements[i].semanticName, semantics[i]);
            EXPECT_EQ(d.inputElements[i].location, i);
            EXPECT_EQ(d.inputElements[i].format, formats[i]);
            EXPECT_EQ(d.inputElements[i].slotIndex, i);
            EXPECT_EQ(d.inputElements[i].alignedByteOffset, 0u);
        }
        EXPECT_EQ(d.renderTargetCount, 1u);
        EXPECT_EQ(d.renderTargetFormat[0], row.usesHDR ? rhi::RenderFormat::R16G16B16A16_UNORM : rhi::RenderFormat::R8G8B8A8_UNORM);
        EXPECT_EQ(d.depthTargetFormat, rhi::RenderFormat::D32_FLOAT);
        EXPECT_EQ(d.multisampling.sampleCount, row.samples);
        EXPECT_EQ(d.cullMode, row.culling ? rhi::RenderCullMode::FRONT : rhi::RenderCullMode::NONE);
        EXPECT_EQ(d.depthClipEnabled, !row.noNearClipping);
        // Depth writes happen only while the depth test is enabled, so a request that only writes
        // must enable it too. The function is then ALWAYS, which lets every pixel through and
        // still stores its depth.
        EXPECT_EQ(d.depthEnabled, row.zCmp || row.zUpd);
        EXPECT_EQ(d.depthFunction, row.zCmp ? RenderComparisonFunction::LESS : RenderComparisonFunction::ALWAYS);
        EXPECT_EQ(d.depthWriteEnabled, row.zUpd);
        const rhi::RenderBlendDesc& b = d.renderTargetBlend[0];
        // Adding coverage needs the blend unit even when colour doesn't blend. For the "write
        // only, coverage" row colour uses ONE and ZERO, which simply replaces the stored colour,
        // while alpha uses ONE and ONE, which adds to the stored alpha.
        EXPECT_EQ(b.blendEnabled, row.alphaBlend || row.cvgAdd);
        // The colour factor comes from the pixel shader's second output, not from the alpha it
        // writes. That leaves the written alpha free to carry coverage.
        EXPECT_EQ(b.srcBlend, row.alphaBlend ? RenderBlend::SRC1_ALPHA : RenderBlend::ONE);
        EXPECT_EQ(b.dstBlend, row.alphaBlend ? RenderBlend::INV_SRC1_ALPHA : RenderBlend::ZERO);
        EXPECT_EQ(b.blendOp, RenderBlendOperation::ADD);
        EXPECT_EQ(b.srcBlendAlpha, RenderBlend::ONE);
        EXPECT_EQ(b.dstBlendAlpha, row.cvgAdd ? RenderBlend::ONE : RenderBlend::ZERO);
        EXPECT_EQ(b.blendOpAlpha, RenderBlendOperation::ADD);
        EXPECT_EQ(b.renderTargetWriteMask, rhi::RenderColorWriteEnable::ALL);
        ASSERT_EQ(m->constants.size(), 1u);
        EXPECT_EQ(m->constants[0].index, 2u);
        EXPECT_EQ(m->constants[0].value, 77u);
    }
    RasterPipelineRequest missing;
    missing.device = &log;
    missing.pipelineLayout = layout_;
    missing.vertexShader = vs.get();
    // The count is taken first because made already holds the rows' pipelines. It must not grow:
    // the request has to be turned down before the device is asked.
    const size_t before = log.made.size();
    EXPECT_EQ(Prism::createRasterPipeline(missing), nullptr) << "no pixel shader";
    EXPECT_EQ(log.made.size(), before);
}

// ---------------------------------------------------------------- RasterShader

// Smooth shading and multisampling choose the modules: smooth takes vertex slot 0 and pixel
// slot 2 (3 multisampled), flat vertex 1 and pixel 8 (9). The device receives those modules
// specialised with the description's words, and the pipeline state of the description.
TEST_F(RasterPipelineTest, RasterShaderSpecialisesTheModulesItsDescriptionChooses) {
    struct Row {
        uint32_t flags, samples, vertexSlot, pixelSlot;
    };
    const Row rows[] = {{DRAW_FLAG_SMOOTH_SHADING, 4, 0, 3}, {0, 4, 1, 9}, {DRAW_FLAG_SMOOTH_SHADING, 1, 0, 2}, {DRAW_FLAG_CULLING, 1, 1, 8}};
    // The test specialises the same modules a second time itself, to have bytes to compare with
    // those the device received.
    Prism::SpirvSpecializer specializer;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "flags " << row.flags << ", " << row.samples << " samples");
        PipelineLog log(device_);
        // The words are chosen to leave marks in the state: FORCE_BL with M1 = memory and B1 = 0
        // makes it blend, and the Z compare bit in Z mode 0 gives a LESS test. Both are checked
        // below.
        const ShaderDescription d{0x00127E24u, 0xFFFFF3F9u, kOmForceBlend | first(0, 0, kMemory, 0) | kOmZCompare, kOmOneCycle, row.flags};
        RasterShader shader(&log, d, layout_, rhi::RenderShaderFormat::SPIRV, samples(row.samples), nullptr, modules_);
        ASSERT_NE(shader.pipeline, nullptr);
        EXPECT_EQ(shader.description.omL, d.omL);
        EXPECT_EQ(shader.device, &log);
        ASSERT_EQ(log.shaders.size(), 2u);
        ASSERT_EQ(log.made.size(), 1u);
        const rhi::RenderGraphicsPipelineDesc& desc = log.made[0].desc;
        // Recorded addresses are compared, not shaders, so this holds whether or not the
        // RasterShader still keeps its modules. The vertex shader is made first and the pixel
        // shader second.
        EXPECT_EQ(desc.vertexShader, log.shaders[0].result);
        EXPECT_EQ(desc.pixelShader, log.shaders[1].result);
        EXPECT_EQ(log.shaders[0].entryPoint, "VSMain");
        EXPECT_EQ(log.shaders[1].entryPoint, "PSMain");
        EXPECT_EQ(desc.pipelineLayout, layout_);
        EXPECT_EQ(desc.multisampling.sampleCount, row.samples);
        EXPECT_EQ(desc.specConstantsCount, 0u) << "the words are in the modules";
        EXPECT_EQ(desc.renderTargetBlend[0].srcBlend, RenderBlend::SRC1_ALPHA);
        EXPECT_EQ(desc.depthFunction, RenderComparisonFunction::LESS);
        EXPECT_EQ(desc.cullMode, (row.flags & DRAW_FLAG_CULLING) != 0 ? rhi::RenderCullMode::FRONT : rhi::RenderCullMode::NONE);

        // The constant ids follow their own order, the other-mode words before the combiner words,
        // and not the field order of ShaderDescription. Swapping two of them here would make the
        // byte comparison fail.
        const Prism::SpecializationConstant constants[] = {{0, {d.omL}}, {1, {d.omH}}, {2, {d.ccL}}, {3, {d.ccH}}, {4, {d.flags}}};
        std::vector<uint8_t> vertex, pixel;
        ASSERT_TRUE(specializer.specialize((*modules_)[row.vertexSlot], constants, 5, vertex, true));
        ASSERT_TRUE(specializer.specialize((*modules_)[row.pixelSlot], constants, 5, pixel, true));
        // Sizes are compared first, with ASSERT, so that memcmp never reads past the end of the
        // shorter module.
        ASSERT_EQ(log.shaders[0].size, vertex.size());
        ASSERT_EQ(log.shaders[1].size, pixel.size());
        EXPECT_EQ(std::memcmp(log.shaders[0].data, vertex.data(), vertex.size()), 0);
        EXPECT_EQ(std::memcmp(log.shaders[1].data, pixel.data(), pixel.size()), 0);
    }
}

// A refused shader or pipeline leaves no shader behind: the constructor throws (the cache
// then stores nothing and the draw keeps the ubershader). Other formats make nothing.
TEST_F(RasterPipelineTest, RasterShaderThrowsWhenTheDeviceRefusesAndMakesNothingForOtherFormats) {
    const ShaderDescription d{1, 2, 0, 0, DRAW_FLAG_SMOOTH_SHADING};
    struct Row {
        rhitest::RecordingDevice::Kind refused;
        const char* message;
        size_t pipelineCalls;
    };
    // A refused shader stops the constructor before it asks for a pipeline, hence 0 calls. A
    // refused pipeline has been asked for, and the log records that attempt, hence 1.
    const Row rows[] = {{rhitest::RecordingDevice::Kind::Shader, "the device refused the specialised shaders", 0},
                        {rhitest::RecordingDevice::Kind::GraphicsPipeline, "the device refused the specialised pipeline", 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        PipelineLog log(device_);
        log.refuse.insert(row.refused);
        // Keeps anything written to stderr about the refusal out of the test's output. The text is
        // dropped. The capture ends after the catch block, so it is closed whether or not the
        // constructor throws.
        testing::internal::CaptureStderr();
        try {
            RasterShader shader(&log, d, layout_, rhi::RenderShaderFormat::SPIRV, samples(1), nullptr, modules_);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), row.message);
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.made.size(), row.pipelineCalls);
    }
    PipelineLog log(device_);
    // With DXIL the constructor returns normally with a null pipeline, so callers have to expect
    // that result as well as an exception.
    RasterShader dxil(&log, d, layout_, rhi::RenderShaderFormat::DXIL, samples(1), nullptr, modules_);
    EXPECT_EQ(dxil.pipeline, nullptr);
    EXPECT_TRUE(log.calls.empty());
}

// Random combiner and other-mode words give a shader or an exception, never a crash; every
// specialised module the device sees passes the validation layers (which check SPIR-V as the
// modules are made). A few of them are compiled for real into pipelines.
TEST_F(RasterPipelineTest, FuzzedDescriptionsGiveAPipelineOrNone) {
    std::mt19937 random(0x4848);
    PipelineLog log(device_);
    int made = 0, compiled = 0;
    for (int i = 0; i < 48; i++) {
        const ShaderDescription d{uint32_t(random()), uint32_t(random()), uint32_t(random()), uint32_t(random()), uint32_t(random())};
        const uint32_t sampleCount = i % 3 == 0 ? 4 : 1;
        // Rounds 0, 16 and 32 go to the real device, which is where the 3 at the end comes from.
        // Round 0 is also a multiple of 3 and so has four samples, while the other two have one,
        // so both kinds get compiled.
        rhi::RenderDevice* device = i % 16 == 0 ? device_ : static_cast<rhi::RenderDevice*>(&log);
        SCOPED_TRACE(testing::Message() << std::hex << d.ccL << " " << d.ccH << " " << d.omL << " " << d.omH << " " << d.flags);
        try {
            RasterShader shader(device, d, layout_, rhi::RenderShaderFormat::SPIRV, samples(sampleCount), nullptr, modules_);
            EXPECT_NE(shader.pipeline, nullptr);
            made++;
            compiled += device == device_;
        } catch (const std::runtime_error& error) {
            // Recorded as a failure without ending the loop, so one run reports all the
            // descriptions that don't specialise.
            ADD_FAILURE() << error.what();
        }
    }
    // The renderer's own modules specialise for any words.
    EXPECT_EQ(made, 48);
    EXPECT_EQ(compiled, 3);
}

// ---------------------------------------------------------------- RasterShaderUber

using Groups = std::vector<std::vector<int>>;

// The ubershader pipelines each creation thread made, in its order; threads in the order of
// their first pipeline.
Groups threadGroups(const PipelineLog& log) {
    std::map<std::thread::id, std::vector<int>> byThread;
    std::vector<std::pair<uint32_t, std::thread::id>> firsts;
    // Sorts a copy, because the log itself is in order of completion. Sorting by began gives the
    // order in which each thread asked.
    std::vector<PipelineLog::Made> made = log.made;
    std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.began < b.began; });
    for (const auto& m : made) {
        // Post-blend pipelines are left out. They come from the thread that constructs the
        // ubershader and would add a group of their own.
        if (m.index < 0) continue;
        if (!byThread.count(m.thread)) firsts.push_back({m.began, m.thread});
        byThread[m.thread].push_back(m.index);
    }
    Groups groups;
    for (const auto& f : firsts) groups.push_back(byThread[f.second]);
    // Which thread starts first varies from run to run. No index appears in two groups, so sorting
    // by first element gives one fixed order to compare with.
    std::sort(groups.begin(), groups.end());
    return groups;
}

TEST_F(RasterPipelineTest, UbershaderSpreadsItsEightPipelinesOverAtMostEightThreads) {
    struct Row {
        uint32_t threads;
        Groups groups;  // sorted by their first index
    };
    // Pipeline i goes to thread i modulo the thread count. With 3 threads, thread 0 gets 0, 3 and
    // 6, thread 1 gets 1, 4 and 7, and thread 2 gets 2 and 5. A count of 12 is cut to 8, one
    // thread per pipeline, and 0 is raised to 1.
    const Row rows[] = {
        {1, {{0, 1, 2, 3, 4, 5, 6, 7}}},
        {3, {{0, 3, 6}, {1, 4, 7}, {2, 5}}},
        {12, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}},
        {0, {{0, 1, 2, 3, 4, 5, 6, 7}}},  // no count: one thread
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.threads << " threads");
        PipelineLog log(device_);
        RasterShaderUber uber(&log, rhi::RenderShaderFormat::SPIRV, samples(1), library_, row.threads);
        // Has to be read before waitForPipelines, which empties the list of threads.
        EXPECT_EQ(uber.threads.size(), row.groups.size());
        uber.waitForPipelines();
        EXPECT_EQ(threadGroups(log), row.groups);
        const PipelineLog::Made* zero = nullptr;
        for (const auto& m : log.made) {
            if (m.index == 0) zero = &m;
            // Exactly one of the two must be true: post-blend pipelines are made on the
            // constructing thread, ubershader pipelines on a creation thread and never on this
            // one.
            EXPECT_NE(m.thread == std::this_thread::get_id(), m.index >= 0) << "index " << m.index;
        }
        ASSERT_NE(zero, nullptr);
        // The other seven may start only once index 0 is finished, not merely begun, so their
        // start is compared with its end tick.
        for (const auto& m : log.made) {
            if (m.index > 0) { EXPECT_GT(m.began, zero->ended) << "index " << m.index << " began before index 0 was made"; }
        }
        for (uint32_t i = 0; i < RasterShaderUber::PipelineCount; i++) {
            ASSERT_NE(uber.pipelines[i], nullptr) << i;
            EXPECT_EQ(log.find(uber.pipelines[i].get())->index, int(i));
        }
    }
}

// While index 0 is being made, the other creation threads wait; set-up does not.
TEST_F(RasterPipelineTest, UbershaderThreadsWaitForTheFirstPipeline) {
    PipelineLog log(device_);
    log.holdFirst = true;
    RasterShaderUber uber(&log, rhi::RenderShaderFormat::SPIRV, samples(1), library_, 3);
    ASSERT_TRUE(log.waitForBegun(0));
    // Given time, the two other threads still have not asked for anything.
    std::this_thread::sleep_for(100ms);
    {
        // Creation threads are still running at this point, so the log must be read under its
        // mutex.
        std::lock_guard lock(log.mutex);
        std::vector<int> uberBegun;
        for (int index : log.beganIndices) {
            if (index >= 0) uberBegun.push_back(index);
        }
        EXPECT_EQ(uberBegun, std::vector<int>{0});
        // All three are there because the constructor makes them itself before it returns.
        EXPECT_EQ(std::count(log.beganIndices.begin(), log.beganIndices.end(), -1), 3) << "the post-blend pipelines are made meanwhile";
    }
    // Needed before waitForPipelines, which would otherwise wait for a creation thread that is
    // still held.
    log.release();
    uber.waitForPipelines();
    // Eight ubershader pipelines and three post-blend ones.
    EXPECT_EQ(log.made.size(), 11u);
}

TEST_F(RasterPipelineTest, UbershaderRequestsDrawAnyDescriptionAndGetPipelineIndexesThem) {
    for (bool hdr : {false, true}) {
        for (uint32_t sampleCount : {1u, 4u}) {
            SCOPED_TRACE(testing::Message() << (hdr ? "HDR, " : "") << sampleCount << " samples");
            PipelineLog log(device_);
            RasterShaderUber uber(&log, rhi::RenderShaderFormat::SPIRV, samples(sampleCount), hdr ? hdrLibrary_ : library_, 8);
            ASSERT_NE(uber.pipelineLayout, nullptr);
            // Plain addresses, taken now because waitForPipelines releases both shaders. They are
            // used afterwards only for comparison.
            const rhi::RenderShader* vs = uber.vertexShader.get();
            const rhi::RenderShader* ps = uber.pixelShader.get();
            ASSERT_NE(log.shaderCall(vs), nullptr);
            ASSERT_NE(log.shaderCall(ps), nullptr);
            EXPECT_EQ(log.shaderCall(vs)->data, builtinBytes("rasterUberVS"));
            EXPECT_EQ(log.shaderCall(ps)->data, builtinBytes(sampleCount > 1 ? "rasterUberPSMS" : "rasterUberPS"));
            uber.waitForPipelines();
            for (const auto& m : log.made) {
                if (m.index < 0) continue;
                SCOPED_TRACE(m.index);
                const rhi::RenderGraphicsPipelineDesc& d = m.desc;
                EXPECT_EQ(d.vertexShader, vs);
                EXPECT_EQ(d.pixelShader, ps);
                EXPECT_EQ(d.pipelineLayout, uber.pipelineLayout.get());
                EXPECT_TRUE(d.renderTargetBlend[0].blendEnabled);
                EXPECT_EQ(d.renderTargetBlend[0].dstBlend, RenderBlend::INV_SRC1_ALPHA);
                // The pipelines differ only in depth test, depth write and alpha adding.
                // Everything else is fixed at the most permissive setting, with no culling and no
                // depth clipping, so that eight pipelines are enough for any description.
                EXPECT_EQ(d.cullMode, rhi::RenderCullMode::NONE);
                EXPECT_FALSE(d.depthClipEnabled);
                // The two low bits are the test and the write, and either one needs depth enabled.
                // Only indices 0 and 4 have neither.
                EXPECT_EQ(d.depthEnabled, (m.index & 3) != 0);
                EXPECT_EQ(d.renderTargetFormat[0], hdr ? rhi::RenderFormat::R16G16B16A16_UNORM : rhi::RenderFormat::R8G8B8A8_UNORM);
                EXPECT_EQ(d.multisampling.sampleCount, sampleCount);
                EXPECT_EQ(d.specConstantsCount, 0u);
            }
            // Index = zCmp + 2 zUpd + 4 cvgAdd.
            const PipelineLog::Made* five = log.find(uber.getPipeline(true, false, true));
            ASSERT_NE(five, nullptr);
            EXPECT_EQ(uber.getPipeline(true, false, true), uber.pipelines[5].get());
            EXPECT_EQ(five->desc.depthFunction, RenderComparisonFunction::LESS);
            EXPECT_FALSE(five->desc.depthWriteEnabled);
            EXPECT_EQ(five->desc.renderTargetBlend[0].dstBlendAlpha, RenderBlend::ONE);
            // Depth write alone: 0 + 2 + 0 = 2.
            EXPECT_EQ(log.find(uber.getPipeline(false, true, false))->index, 2);

            // Waiting released the shaders and the requests; a second wait does nothing.
            EXPECT_TRUE(uber.joined);
            EXPECT_EQ(uber.vertexShader, nullptr);
            EXPECT_EQ(uber.pixelShader, nullptr);
            EXPECT_TRUE(uber.threadRequests.empty());
            EXPECT_TRUE(uber.threads.empty());
            // A std::thread can be joined only once, so the second wait has to notice that the
            // work is done. The pipelines must still be in place afterwards.
            uber.waitForPipelines();
            EXPECT_EQ(uber.getPipeline(true, false, true), five->result);
        }
    }
}

// Readers on several threads may wait at once (the workload thread and set-up, say): each
// returns with every pipeline made, and the threads are joined once.
TEST_F(RasterPipelineTest, UbershaderWaitsFromSeveralThreadsAtOnce) {
    PipelineLog log(device_);
    // Holding index 0 keeps all eight pipelines unfinished, since the other creation threads wait
    // for it. No reader can therefore find the work already done before release is called.
    log.holdFirst = true;
    RasterShaderUber uber(&log, rhi::RenderShaderFormat::SPIRV, samples(1), library_, 8);
    ASSERT_TRUE(log.waitForBegun(0));
    std::vector<std::thread> readers;
    std::atomic<int> complete{0};
    for (int r = 0; r < 4; r++) {
        readers.emplace_back([&] {
            uber.waitForPipelines();
            bool all = true;
            // Checked on the reader's own thread right after its wait returns, so a reader let go
            // too early would see a null pipeline and not be counted.
            for (const auto& pipeline : uber.pipelines) all &= pipeline != nullptr;
            complete += all ? 1 : 0;
        });
    }
    // Gives the four readers time to get into waitForPipelines together. The expected result is
    // the same if one of them arrives later.
    std::this_thread::sleep_for(20ms);
    log.release();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(complete, 4);
    EXPECT_TRUE(uber.joined);
    EXPECT_EQ(log.made.size(), 11u);
}

// Post-blend pipelines: the stored colour plus the pixel, then minus it (second pass and single
// pass), the stored alpha kept; no depth, no culling.
TEST_F(RasterPipelineTest, UbershaderPostBlendPipelinesAddAndReverseSubtract) {
    PipelineLog log(device_);
    RasterShaderUber uber(&log, rhi::RenderShaderFormat::SPIRV, samples(4), library_, 2);
    // Taken before the wait, which releases the vertex shader. The post-blend pipelines share it
    // with the ubershader.
    const rhi::RenderShader* vs = uber.vertexShader.get();
    uber.waitForPipelines();
    const char* shaders[] = {"rasterPostBlendAdd", "rasterPostBlendSubtract", "rasterPostBlendSinglePass"};
    const RenderBlendOperation operations[] = {RenderBlendOperation::ADD, RenderBlendOperation::REV_SUBTRACT, RenderBlendOperation::REV_SUBTRACT};
    for (uint32_t p = 0; p < 3; p++) {
        SCOPED_TRACE(shaders[p]);
        const PipelineLog::Made* m = log.find(uber.postBlendPipelines[p].get());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->index, -1);
        // Made by the constructor on this thread, even though two creation threads were asked for.
        EXPECT_EQ(m->thread, std::this_thread::get_id());
        const rhi::RenderGraphicsPipelineDesc& d = m->desc;
        EXPECT_EQ(d.vertexShader, vs);
        ASSERT_NE(log.shaderCall(d.pixelShader), nullptr);
        EXPECT_EQ(log.shaderCall(d.pixelShader)->data, builtinBytes(shaders[p]));
        EXPECT_EQ(d.pipelineLayout, uber.pipelineLayout.get());
        EXPECT_FALSE(d.depthEnabled);
        EXPECT_FALSE(d.depthWriteEnabled);
        EXPECT_EQ(d.cullMode, rhi::RenderCullMode::NONE);
        EXPECT_EQ(d.depthTargetFormat, rhi::RenderFormat::D32_FLOAT);
        EXPECT_EQ(d.multisampling.sampleCount, 4u);
        const rhi::RenderBlendDesc& b = d.renderTargetBlend[0];
        EXPECT_TRUE(b.blendEnabled);
        EXPECT_EQ(b.srcBlend, RenderBlend::ONE);
        EXPECT_EQ(b.dstBlend, RenderBlend::ONE);
        // Both colour factors are ONE, and REV_SUBTRACT takes the source from the destination.
        // With 0.75 stored and a pixel of 0.25, ADD gives 1.0 and REV_SUBTRACT gives 0.5.
        EXPECT_EQ(b.blendOp, operations[p]);
        // Alpha becomes 0 times the pixel's plus 1 times the stored one, so it passes through all
        // three pipelines unchanged.
        EXPECT_EQ(b.srcBlendAlpha, RenderBlend::ZERO);
        EXPECT_EQ(b.dstBlendAlpha, RenderBlend::ONE);
        EXPECT_EQ(b.blendOpAlpha, RenderBlendOperation::ADD);
    }
}

// A device that refuses pipelines: no pipeline 0 ever exists, yet the waiting threads are
// released and waitForPipelines returns.
TEST_F(RasterPipelineTest, UbershaderWithRefusedPipelinesStillFinishes) {
    PipelineLog log(device_);
    // Must be set before the constructor runs, because the post-blend pipelines are already asked
    // for there.
    log.refuse.insert(rhitest::RecordingDevice::Kind::GraphicsPipeline);
    RasterShaderUber uber(&log, rhi::RenderShaderFormat::SPIRV, samples(1), library_, 4);
    uber.waitForPipelines();
    // All eleven are still attempted. The threads waiting on index 0 have to be woken when its
    // creation ends, whatever the result; waiting for a non-null pipeline would block them
    // forever.
    EXPECT_EQ(log.made.size(), 11u);
    for (const auto& pipeline : uber.pipelines) EXPECT_EQ(pipeline, nullptr);
    for (const auto& pipeline : uber.postBlendPipelines) EXPECT_EQ(pipeline, nullptr);
}

TEST_F(RasterPipelineTest, UbershaderForAnotherFormatIsEmpty) {
    PipelineLog log(device_);
    RasterShaderUber uber(&log, rhi::RenderShaderFormat::DXIL, samples(1), library_, 4);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(uber.pipelineLayout, nullptr);
    EXPECT_TRUE(uber.threads.empty());
    // With no threads started there is nothing to join, and the wait must still return.
    // getPipeline then hands back the empty slot, so callers get null and not a usable pipeline.
    uber.waitForPipelines();
    EXPECT_EQ(uber.getPipeline(false, false, false), nullptr);
}

}  // namespace
