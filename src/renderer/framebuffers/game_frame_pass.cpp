/*
 * Prepares and records the blending work that a drawn frame needs before its draws. Each pass
 * blends its data and submits it through its own upload batch, then adds that batch's uploader to
 * the recording; the world pass also registers itself to process vertices afterwards. Preparation
 * leaves state in the pass that recording consumes, so each frame must prepare a pass before
 * recording it. The choice of passes depends on the aspect scale, the matching results and camera
 * replacements.
 */
#include "framebuffers/game_frame_pass.h"

#include <cmath>

#include "framebuffers/workload.h"
#include "shaders/shader_library.h"

namespace Prism {

namespace {

// Blending and upload through one of the queue's upload lists.
class UploadPass : public GameFramePass {
public:
    using Blend = void (*)(const InterpolationContext&);
    using Upload = void (UploadBatch::*)(const InterpolationContext&);
    // The batch is held by reference and must outlive the pass.
    UploadPass(UploadBatch& batch, Blend blend, Upload upload) : batch(batch), blend(blend), upload(upload) {}

    void prepare(const InterpolationContext& context, uint32_t) override {
        // Blending comes first because the upload sends its results.
        blend(context);
        (batch.*upload)(context);
        // A batch that found nothing to upload submitted nothing: its uploader still holds the
        // list of an earlier frame, which must not be copied again.
        submitted = batch.uploader != nullptr && !batch.entries.empty();
    }
    void record(GameFrameRecording& recording) override {
        if (submitted) recording.uploaders.push_back(batch.uploader.get());
        // Cleared once used, so recording again without a new preparation does not repeat the
        // copy.
        submitted = false;
    }

private:
    UploadBatch& batch;
    Blend blend;
    Upload upload;
    bool submitted = false;
};

// World transforms, then the world-space vertices of the drawn workload.
class WorldStepPass : public UploadPass, public WorldProcessor {
public:
    WorldStepPass(UploadBatch& batch, WorldPass& pass)
        : UploadPass(batch, interpolateWorldTransforms, &UploadBatch::uploadWorldTransforms), pass(pass) {}

    void prepare(const InterpolationContext& context, uint32_t workloadIndex) override {
        UploadPass::prepare(context, workloadIndex);
        // Kept until recordProcess runs, so the slot must stay in place between preparation and
        // recording.
        workload = &context.workloads[workloadIndex];
        // Every drawn frame has weights of its own: all the vertices are processed again.
        workload->resetWorldOutputUsage();
        pass.prepare(*workload, context.weight, context.previousWeight);
    }
    void record(GameFrameRecording& recording) override {
        UploadPass::record(recording);
        // Registered even when no transforms were uploaded, because the vertices still need this
        // frame's weights.
        recording.worldProcessor = this;
    }
    void recordProcess(RenderWorker* worker, ShaderLibrary* library, OutputBuffer*) override {
        if (workload != nullptr && library != nullptr) pass.record(worker, *library, *workload);
        // Forgetting the workload makes a further call record nothing until the next preparation.
        workload = nullptr;
    }

private:
    WorldPass& pass;
    Workload* workload = nullptr;
};

}  // namespace

// The position of each batch must agree with the GameFramePass index it serves, since the batches
// are picked here by plain number.
GameFramePasses makeGameFramePasses(UploadBatch (&batches)[4], WorldPass& worldPass) {
    GameFramePasses passes;
    passes[GameFramePass::Tiles] = std::make_unique<UploadPass>(batches[0], interpolateTiles, &UploadBatch::uploadTiles);
    passes[GameFramePass::LookAts] = std::make_unique<UploadPass>(batches[1], interpolateLookAts, &UploadBatch::uploadLookAts);
    passes[GameFramePass::World] = std::make_unique<WorldStepPass>(batches[2], worldPass);
    passes[GameFramePass::Projections] =
        std::make_unique<UploadPass>(batches[3], interpolateProjections, &UploadBatch::uploadViewProjections);
    return passes;
}

bool projectionPassNeeded(const GameFrame& current, WorkloadSlots workloads) {
    if (current.anyCameraOverride(workloads)) return true;
    for (uint32_t id : current.workloadIds) {
        // One workload with a free camera is enough, because the camera pass is switched on for
        // the whole frame.
        if (workloads[id].debuggerView.freeCamera) return true;
    }
    return false;
}

std::array<bool, GameFramePass::Count> chooseGameFramePasses(float aspectScale, bool previousMatched, bool projectionNeeded,
                                                             const FrameMatchResult& flags) {
    std::array<bool, GameFramePass::Count> run{};
    // The tolerance lets a scale that differs from 1 only by rounding count as unchanged. With a
    // scale of 1.333, no previous match and both flags false, this pass runs alone; with a scale
    // of 1 and no camera replacement, none runs.
    run[GameFramePass::Projections] = std::fabs(aspectScale - 1.0f) > 1e-6f || previousMatched || projectionNeeded;
    // Blended world transforms always come with blended cameras, since previousMatched switches on
    // both passes.
    run[GameFramePass::World] = previousMatched;
    run[GameFramePass::Tiles] = flags.tilesMoved;
    run[GameFramePass::LookAts] = flags.lookAtsMatched;
    return run;
}

}  // namespace Prism
