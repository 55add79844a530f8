// The game-frame passes a drawn frame runs before its draws: which of the four run for a given
// output aspect, matching state and matching results, in which order, at which weights, and what
// they hand to the frame's set-up recording. The passes are recording doubles; the queue has no
// device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gpu/buffer_uploader.h"
#include "queues/workload_queue.h"

namespace {

using namespace Prism;
using Pass = GameFramePass;

TEST(GameFramePassChoiceTest, AspectMatchingAndTheMatchResultsSelectThePasses) {
    const struct {
        float aspectScale;
        bool previousMatched, projectionNeeded, tilesMoved, lookAtsMatched;
        bool tiles, lookAts, world, projections;
    } cases[] = {
        // Nothing to blend and the game's own aspect: no pass.
        {1.0f, false, false, false, false, false, false, false, false},
        // The aspect alone asks for the cameras; within 1e-6 of 1 it does not.
        {4.0f / 3.0f, false, false, false, false, false, false, false, true},
        {1.0f + 5e-7f, false, false, false, false, false, false, false, false},
        {1.0f - 2e-6f, false, false, false, false, false, false, false, true},
        // A replaced camera asks for the cameras alone.
        {1.0f, false, true, false, false, false, false, false, true},
        // A matched previous game frame: world and cameras.
        {1.0f, true, false, false, false, false, false, true, true},
        // The matching's results: tiles and look-at records, each on its own.
        {1.0f, false, false, true, false, true, false, false, false},
        {1.0f, false, false, false, true, false, true, false, false},
        {1.0f, true, true, true, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        FrameMatchResult flags;
        flags.deltasUploaded = true;  // the vertex deltas select no pass
        flags.tilesMoved = c.tilesMoved;
        flags.lookAtsMatched = c.lookAtsMatched;
        const auto run = chooseGameFramePasses(c.aspectScale, c.previousMatched, c.projectionNeeded, flags);
        const std::string where = "aspect " + std::to_string(c.aspectScale) + " matched " + std::to_string(c.previousMatched) +
                                  " needed " + std::to_string(c.projectionNeeded);
        EXPECT_EQ(run[Pass::Tiles], c.tiles) << where;
        EXPECT_EQ(run[Pass::LookAts], c.lookAts) << where;
        EXPECT_EQ(run[Pass::World], c.world) << where;
        EXPECT_EQ(run[Pass::Projections], c.projections) << where;
    }
}

struct PassCall {
    uint32_t pass;
    bool recorded;  // false: prepared
    float weight, previousWeight, aspectScale;
    uint32_t workload;
    const GameFrame* current;
    const GameFrame* previous;
};

// Records its calls; its recording adds an uploader (and the world processor for the world pass).
class RecordingPass : public GameFramePass, public WorldProcessor {
public:
    RecordingPass(uint32_t index, std::vector<PassCall>& calls) : index(index), calls(calls) {}
    void prepare(const InterpolationContext& context, uint32_t workload) override {
        calls.push_back({index, false, context.weight, context.previousWeight, context.aspectScale, workload, &context.current,
                         context.previous});
    }
    void record(GameFrameRecording& recording) override {
        calls.push_back({index, true, 0, 0, 0, 0, nullptr, nullptr});
        recording.uploaders.push_back(&uploader);
        if (index == Pass::World) recording.worldProcessor = this;
    }
    void recordProcess(RenderWorker*, ShaderLibrary*, OutputBuffer*) override {}

    class NoThread : public BufferUploader {};
    NoThread uploader;
    uint32_t index;
    std::vector<PassCall>& calls;
};

class GameFramePassQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint32_t i = 0; i < Pass::Count; i++) {
            auto pass = std::make_unique<RecordingPass>(i, calls);
            doubles[i] = pass.get();
            queue.gameFramePasses[i] = std::move(pass);
        }
        queue.currentGameFrame = 1;
        queue.previousGameFrame = 0;
        const uint32_t slot = 2;
        queue.gameFrames[1].build(queue.workloads, &slot, 1);
        queue.currentOutput.gameAspect = 4.0f / 3.0f;
        queue.currentOutput.targetAspect = 4.0f / 3.0f;
        frame.workloadIndex = 2;
        frame.weights = {0.25f, 0.5f};
    }
    std::vector<uint32_t> prepared() const {
        std::vector<uint32_t> order;
        for (const PassCall& c : calls) {
            if (!c.recorded) order.push_back(c.pass);
        }
        return order;
    }

    WorkloadQueue queue;
    RecordingPass* doubles[Pass::Count] = {};
    std::vector<PassCall> calls;
    WorkloadFrame frame;
};

TEST_F(GameFramePassQueueTest, EachPassIsPreparedThenRecordedInTheFramesOrderAtItsWeights) {
    queue.gameFrames[0].matched = true;
    frame.match.tilesMoved = true;
    frame.match.lookAtsMatched = true;
    queue.currentOutput.targetAspect = 16.0f / 9.0f;
    const GameFrameRecording recording = queue.prepareGameFramePasses(frame);

    // Cameras, world, tiles, look-ats; each recorded right after its preparation.
    const uint32_t expected[] = {Pass::Projections, Pass::World, Pass::Tiles, Pass::LookAts};
    ASSERT_EQ(calls.size(), 8u);
    for (size_t i = 0; i < 4; i++) {
        const PassCall& p = calls[2 * i];
        EXPECT_EQ(p.pass, expected[i]);
        EXPECT_FALSE(p.recorded);
        EXPECT_TRUE(calls[2 * i + 1].recorded);
        EXPECT_EQ(calls[2 * i + 1].pass, expected[i]);
        // The drawn frame's position, the one drawn before it, and the output over the game aspect.
        EXPECT_FLOAT_EQ(p.weight, 0.5f);
        EXPECT_FLOAT_EQ(p.previousWeight, 0.25f);
        EXPECT_FLOAT_EQ(p.aspectScale, (16.0f / 9.0f) / (4.0f / 3.0f));
        EXPECT_EQ(p.workload, 2u);
        EXPECT_EQ(p.current, &queue.gameFrames[1]);
        EXPECT_EQ(p.previous, &queue.gameFrames[0]);
    }
    ASSERT_EQ(recording.uploaders.size(), 4u);
    EXPECT_EQ(recording.uploaders[0], &doubles[Pass::Projections]->uploader);
    EXPECT_EQ(recording.uploaders[1], &doubles[Pass::World]->uploader);
    EXPECT_EQ(recording.worldProcessor, static_cast<WorldProcessor*>(doubles[Pass::World]));
}

TEST_F(GameFramePassQueueTest, TheGameFramesAndTheOutputDecideWhichPassesRun) {
    const struct {
        const char* name;
        bool previousMatched, currentMatched, cameraOverride, tilesMoved, lookAtsMatched;
        float targetAspect;
        std::vector<uint32_t> passes;
        bool freeCamera = false;
    } cases[] = {
        {"nothing to blend", false, false, false, false, false, 4.0f / 3.0f, {}},
        // The current frame's own flag is not the one read.
        {"only the current frame matched", false, true, false, false, false, 4.0f / 3.0f, {}},
        {"previous frame matched", true, false, false, false, false, 4.0f / 3.0f, {Pass::Projections, Pass::World}},
        {"wider output", false, false, false, false, false, 16.0f / 9.0f, {Pass::Projections}},
        {"a workload replaces its camera", false, false, true, false, false, 4.0f / 3.0f, {Pass::Projections}},
        {"tiles moved", false, false, false, true, false, 4.0f / 3.0f, {Pass::Tiles}},
        {"look-ats matched", false, false, false, false, true, 4.0f / 3.0f, {Pass::LookAts}},
        {"the debugger's free camera", false, false, false, false, false, 4.0f / 3.0f, {Pass::Projections}, true},
    };
    for (const auto& c : cases) {
        calls.clear();
        queue.gameFrames[0].matched = c.previousMatched;
        queue.gameFrames[1].matched = c.currentMatched;
        queue.workloads[2].cameraOverride = c.cameraOverride;
        queue.workloads[2].debuggerView.freeCamera = c.freeCamera;
        queue.currentOutput.targetAspect = c.targetAspect;
        frame.match.tilesMoved = c.tilesMoved;
        frame.match.lookAtsMatched = c.lookAtsMatched;
        const GameFrameRecording recording = queue.prepareGameFramePasses(frame);
        EXPECT_EQ(prepared(), c.passes) << c.name;
        EXPECT_EQ(recording.uploaders.size(), c.passes.size()) << c.name;
        const bool world = std::find(c.passes.begin(), c.passes.end(), uint32_t(Pass::World)) != c.passes.end();
        EXPECT_EQ(recording.worldProcessor != nullptr, world) << c.name;
    }
}

// The real passes on a queue without uploaders: the blending runs, nothing is handed to the
// frame's copies, and the world pass is recorded after the vertex processing.
TEST_F(GameFramePassQueueTest, TheQueuesOwnPassesAddOnlyTheWorldProcessorWithoutUploaders) {
    WorkloadQueue own;
    own.currentGameFrame = 1;
    own.previousGameFrame = 0;
    const uint32_t slot = 2;
    own.gameFrames[1].build(own.workloads, &slot, 1);
    own.gameFrames[0].matched = true;
    own.currentOutput.gameAspect = own.currentOutput.targetAspect = 1.5f;
    const GameFrameRecording recording = own.prepareGameFramePasses(frame);
    EXPECT_TRUE(recording.uploaders.empty());
    EXPECT_NE(recording.worldProcessor, nullptr);
}

}  // namespace
