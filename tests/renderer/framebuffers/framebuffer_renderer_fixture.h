#pragma once
// The framebuffer renderer on the shared test device, recording into a command list that keeps
// its commands: hand-built workloads (pairs, projections, draw calls), colour and depth targets
// with stand-in framebuffers, and a pipeline source whose pipelines are tokens that tell which
// one an instruction took.
#include <array>
#include <map>
#include <memory>
#include <tuple>

#include "framebuffers/framebuffer_renderer.h"
#include "framebuffers/render_target_manager.h"
#include "framebuffers/workload.h"
#include "renderer/framebuffers/target_fixture.h"

namespace fbrtest {

struct TokenPipeline : rhi::RenderPipeline {};
struct TokenLayout : rhi::RenderPipelineLayout {};
struct TokenFramebuffer : rhi::RenderFramebuffer {
    uint32_t getWidth() const override { return 0; }
    uint32_t getHeight() const override { return 0; }
};

// Eight ubershader tokens (index zCmp + 2 zUpd + 4 cvgAdd), three post-blend tokens, and
// specialised tokens for the descriptions a test registers.
class TokenPipelines : public Prism::RasterPipelineSource {
public:
    const rhi::RenderPipelineLayout* pipelineLayout() override { return &layout; }
    const rhi::RenderPipeline* specializedPipeline(const Prism::ShaderDescription& d) override {
        auto found = specialized.find(d.hash());
        return found == specialized.end() ? nullptr : &found->second;
    }
    const rhi::RenderPipeline* uberPipeline(bool zCmp, bool zUpd, bool cvgAdd) override {
        return &uber[(zCmp ? 1 : 0) + (zUpd ? 2 : 0) + (cvgAdd ? 4 : 0)];
    }
    std::array<const rhi::RenderPipeline*, 3> postBlendPipelines() override { return {&postBlend[0], &postBlend[1], &postBlend[2]}; }
    // Which ubershader pipeline a token is (-1 when it is none of them).
    int uberIndex(const rhi::RenderPipeline* p) const {
        for (int i = 0; i < 8; i++) {
            if (p == &uber[i]) return i;
        }
        return -1;
    }

    TokenLayout layout;
    std::array<TokenPipeline, 8> uber;
    std::array<TokenPipeline, 3> postBlend;
    std::map<uint64_t, TokenPipeline> specialized;
};

// Other-mode words: low word in the low half.
constexpr uint64_t otherMode(uint32_t low, uint32_t high) { return uint64_t(high) << 32 | low; }
constexpr uint32_t kCycleOne = 0u << 20, kCycleTwo = 1u << 20, kCycleCopy = 2u << 20, kCycleFill = 3u << 20;
constexpr uint32_t kZCompare = 1u << 4, kZUpdate = 1u << 5, kCvgWrap = 1u << 8, kZModeDecal = 3u << 10;

// Quarter-pixel rectangle from whole pixels.
inline Prism::FixedRect px(int32_t l, int32_t t, int32_t r, int32_t b) { return Prism::FixedRect(l * 4, t * 4, r * 4, b * 4); }

class FramebufferRendererTest : public targettest::TargetTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A pair of 320 x 240 console pixels drawn over that whole area.
    void startPair(uint32_t width = 320, uint32_t height = 240);
    // A 3-D projection with a viewport covering the whole 320 x 240 picture.
    void addProjection3D();
    void addProjection(uint32_t type);
    // A one-triangle draw call into the last projection.
    Prism::DrawCall& addDraw(uint64_t mode, const Prism::FixedRect& scissor = px(0, 0, 320, 240), uint32_t triangles = 1);
    // Builds the pair (index 0) at scale 2 into the targets (colour or none).
    void build(bool withColor = true, float aspectSource = 4.0f / 3.0f, float aspectTarget = 4.0f / 3.0f, uint32_t maxDrawCalls = ~0u);
    // Records the pair on a fresh recording list; returns it.
    rhitest::RecordingCommandList& record();
    // Makes the colour and depth targets (width x height target pixels).
    void makeTargets(uint32_t width, uint32_t height);

    std::unique_ptr<Prism::ShaderLibrary> lib;
    std::unique_ptr<Prism::FramebufferRenderer> renderer;
    std::unique_ptr<Prism::RenderWorker> rec;
    std::unique_ptr<Prism::Workload> workload;
    TokenPipelines pipelines;
    std::unique_ptr<Prism::RenderTarget> color, depth;
    Prism::TargetFramebuffer targets, depthOnly;
    bool ubershadersOnly = false;
    bool fixNoiseDither = false;
    float horizontalMisalignment = 0.0f;
    float originFactor = 0.0f;
};

}  // namespace fbrtest
