/*
 * Sets up a renderer on the test device with a recording worker, two targets and an empty
 * workload, and turns short calls into a framebuffer pair that can be built and recorded. The
 * calls depend on their order: startPair opens the pair, a projection goes into it, addDraw
 * appends to the last projection, build makes the instructions and record replays them. They share
 * the workload's current pair, so a new pair redirects the later calls.
 */
#include "framebuffer_renderer_fixture.h"

namespace fbrtest {

using namespace Prism;

void FramebufferRendererTest::SetUp() {
    TargetTest::SetUp();
    // The skip returns from SetUp with renderer and rec still null; TearDown still runs, and
    // resetting a null pointer does nothing.
    if (device_ == nullptr) GTEST_SKIP() << "no device";
    lib = library();
    renderer = std::make_unique<FramebufferRenderer>(device_, lib.get());
    rec = recordingWorker();
    workload = std::make_unique<Workload>();
    makeTargets(640, 480);
    // Starts a frame. Calling it again before another build starts the records and instructions
    // over.
    renderer->prepareDummyTargets(rec.get(), false, 1.0f, rhi::RenderMultisampling{});
}

void FramebufferRendererTest::TearDown() {
    // The renderer was made on device_, so it goes before the base class tears down.
    renderer.reset();
    rec.reset();
    TargetTest::TearDown();
}

void FramebufferRendererTest::makeTargets(uint32_t width, uint32_t height) {
    // The addresses match those startPair gives its pair.
    color = std::make_unique<RenderTarget>(0x100000, RenderTarget::Color, rhi::RenderMultisampling{}, false);
    depth = std::make_unique<RenderTarget>(0x200000, RenderTarget::Depth, rhi::RenderMultisampling{}, false);
    color->texture = device_->createTexture(rhi::RenderTextureDesc::ColorTarget(width, height, rhi::RenderFormat::R8G8B8A8_UNORM));
    depth->texture = device_->createTexture(rhi::RenderTextureDesc::DepthTarget(width, height, rhi::RenderFormat::D32_FLOAT));
    color->width = depth->width = width;
    color->height = depth->height = height;
    // Borrowed pointers: remaking color or depth leaves them dangling until they are set again
    // here.
    targets.colorTarget = color.get();
    targets.depthTarget = depth.get();
    targets.framebuffer = std::make_unique<TokenFramebuffer>();
    targets.readOnlyDepthFramebuffer = std::make_unique<TokenFramebuffer>();
    depthOnly.colorTarget = nullptr;
    depthOnly.depthTarget = depth.get();
    depthOnly.framebuffer = std::make_unique<TokenFramebuffer>();
    depthOnly.readOnlyDepthFramebuffer = std::make_unique<TokenFramebuffer>();
}

void FramebufferRendererTest::startPair(uint32_t width, uint32_t height) {
    workload->addEntry(0x100000, 0, 2, uint16_t(width), 0x200000);
    workload->fbPairs[workload->currentIndex()].drawRect = px(0, 0, int32_t(width), int32_t(height));
}

void FramebufferRendererTest::addProjection3D() {
    const uint32_t index = uint32_t(workload->viewports.size());
    RSPViewport viewport;
    viewport.scale = {160.0f, 120.0f, 0.5f};
    viewport.translate = {160.0f, 120.0f, 0.5f};
    workload->viewports.push_back(viewport);
    // Four clip ratios belong to one viewport, so the three arrays must grow together; -1 is
    // stored as 0xFFFF.
    for (int16_t ratio : {int16_t(-1), int16_t(-1), int16_t(1), int16_t(1)}) workload->viewportClipRatios.push_back(uint16_t(ratio));
    workload->viewportOrigins.push_back(2048);
    workload->fbPairs[workload->currentIndex()].addProjection(index, Projection::TypePerspective);
}

void FramebufferRendererTest::addProjection(uint32_t type) { workload->fbPairs[workload->currentIndex()].addProjection(0, type); }

DrawCall& FramebufferRendererTest::addDraw(uint64_t mode, const FixedRect& scissor, uint32_t triangles) {
    FramebufferPair& pair = workload->fbPairs[workload->currentIndex()];
    DrawCall call;
    call.callIndex = pair.drawCallCount;
    call.otherMode = mode;
    // The description repeats the mode so that its hash can match a specialised pipeline.
    call.shaderDescription.omL = uint32_t(mode);
    call.shaderDescription.omH = uint32_t(mode >> 32);
    call.scissor = scissor;
    call.rect = scissor;
    call.triangleCount = triangles;
    // Counts three indices per earlier draw, whatever its triangle count.
    call.indexStart3D = 3 * pair.drawCallCount;
    call.secondIndexStart = 3 * pair.drawCallCount;
    pair.addDrawCall(call);
    // Needs a projection: with none, the index would wrap. The stored call is returned so that a
    // test can change it before build.
    Projection& last = pair.projections[pair.projectionCount - 1];
    return last.drawCalls[last.drawCallCount - 1];
}

void FramebufferRendererTest::build(bool withColor, float aspectSource, float aspectTarget, uint32_t maxDrawCalls) {
    RecordFramebufferParams params;
    params.worker = rec.get();
    params.targets = withColor ? &targets : &depthOnly;
    params.workload = workload.get();
    params.pairIndex = workload->currentIndex();
    params.nativeWidth = workload->fbPairs[params.pairIndex].colorWidth;
    params.targetWidth = color->width;
    params.targetHeight = color->height;
    params.shaderCache = &pipelines;
    params.resolutionScale[0] = params.resolutionScale[1] = 2.0f;
    params.aspectSource = aspectSource;
    params.aspectTarget = aspectTarget;
    params.horizontalMisalignment = horizontalMisalignment;
    params.originFactor = originFactor;
    params.ubershadersOnly = ubershadersOnly;
    params.fixNoiseDither = fixNoiseDither;
    params.maxDrawCalls = maxDrawCalls;
    renderer->recordFramebuffer(params);
}

rhitest::RecordingCommandList& FramebufferRendererTest::record() {
    // A fresh list drops earlier commands and ends the life of the reference returned last time.
    rec->commandList = std::make_unique<rhitest::RecordingCommandList>();
    renderer->recordTargetBarriers(rec.get(), renderer->recordCount - 1);
    return recorded(*rec);
}

}  // namespace fbrtest
