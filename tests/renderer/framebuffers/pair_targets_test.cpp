// A pair's targets around its drawing, recorded on a command list that keeps its commands: which
// way a target is brought up to date with its framebuffer (clear, memory rows, a copy from the
// other kind's target over the changed rectangle, in that order), and how the picture is
// finished (resolve of the multisampled shown pair into the interpolation target, gap fill).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framebuffers/framebuffer.h"
#include "framebuffers/framebuffer_manager.h"
#include "framebuffers/pair_targets.h"
#include "framebuffers/render_target.h"
#include "framebuffers/render_target_manager.h"
#include "shaders/shader_interfaces.h"
#include "renderer/framebuffers/target_fixture.h"

namespace targettest {
namespace {

using namespace Prism;
using Kind = rhitest::RecordedCommand::Kind;

// Colour and depth targets of the tests share this address and width; the keys differ only in the
// kind, which is what makes one target the other's counterpart.
constexpr uint32_t address = 0x00200000;
// At the resolution scale of 2 used throughout, this framebuffer needs targets of 128 x 80, the
// size the expected viewports below are worked out from.
constexpr uint32_t fbWidth = 64, fbHeight = 40;

// Holds a shader library and a recording worker, both new for each test. A test sets up targets,
// empties the recorded command list, makes one call and then compares what the call reports with
// the commands it left behind.
class PairTargetsTest : public TargetTest {
protected:
    void SetUp() override {
        TargetTest::SetUp();
        // The skip returns from here, so the library and worker stay null and the test body
        // doesn't run. TearDown still runs, and resetting null pointers does nothing.
        if (device_ == nullptr) GTEST_SKIP() << "no Vulkan device";
        lib = library();
        rec = recordingWorker();
    }
    void TearDown() override {
        // Both are released before the base class tears down, in reverse order of creation. Left
        // to the destructor, they would outlive whatever the base TearDown releases.
        rec.reset();
        lib.reset();
        TargetTest::TearDown();
    }
    std::vector<const rhitest::RecordedCommand*> pipelines() const { return recorded(*rec).all(Kind::SetPipeline); }
    // Index of the first command that sets `pipeline`, or -1.
    int indexOf(const PipelineEntry& pipeline) const {
        const auto& commands = recorded(*rec).commands;
        // Pipelines are told apart by object pointer, so an entry is found only if it comes from
        // the same library that was passed to the call under test.
        for (size_t i = 0; i < commands.size(); i++) {
            if (commands[i].kind == Kind::SetPipeline && commands[i].object == pipeline.pipeline.get()) return int(i);
        }
        return -1;
    }

    std::unique_ptr<ShaderLibrary> lib;
    std::unique_ptr<RenderWorker> rec;
};

TEST_F(PairTargetsTest, ATargetStartsFromAClearItsMemoryRowsOrTheOtherKindsPicture) {
    // Relative to the kind being synced, not absolute: OtherKind means depth for a colour target
    // and colour for a depth target.
    enum Last { Unchanged, SameKind, OtherKind };
    const struct {
        const char* name;
        uint32_t kind;
        bool discard;
        // Rows the framebuffer counts as already loaded from memory; fbHeight means none are
        // missing, 10 means loading resumes at row 10.
        uint32_t syncedRows;
        Last last;
        bool otherTarget;
        // What the sync must do. A discard outranks the copy: the case cleared by the pair has a
        // depth target with newer changes, yet expects only a clear and memory rows.
        bool cleared, loaded, copied;
    } cases[] = {
        {"fresh colour", Framebuffer::ColorKind, false, 0, Unchanged, false, true, true, false},
        {"colour up to date", Framebuffer::ColorKind, false, fbHeight, Unchanged, false, false, false, false},
        {"colour with rows missing", Framebuffer::ColorKind, false, 10, SameKind, true, false, true, false},
        {"colour cleared by the pair", Framebuffer::ColorKind, true, fbHeight, OtherKind, true, true, true, false},
        // The rows counted as loaded went into the depth target: this one starts from memory too.
        {"colour last drawn as depth", Framebuffer::ColorKind, false, fbHeight, OtherKind, true, true, true, true},
        {"fresh colour last drawn as depth", Framebuffer::ColorKind, false, 0, OtherKind, true, true, true, true},
        {"colour last drawn as depth, no depth target", Framebuffer::ColorKind, false, fbHeight, OtherKind, false, false, false, false},
        {"fresh depth", Framebuffer::DepthKind, false, 0, Unchanged, false, true, true, false},
        {"depth last drawn as colour", Framebuffer::DepthKind, false, fbHeight, OtherKind, true, true, true, true},
        {"depth cleared by the pair", Framebuffer::DepthKind, true, fbHeight, Unchanged, false, true, true, false},
    };
    for (const auto& c : cases) {
        const bool color = c.kind == Framebuffer::ColorKind;
        // New managers for each case, so no target, synced row count or change carries over from
        // the case before.
        FramebufferManager fm;
        RenderTargetManager rtm;
        Framebuffer& fb = *fm.getOrCreate(address, 2, fbWidth, fbHeight);
        const RenderTargetKey own(address, fbWidth, 2, color ? RenderTarget::Color : RenderTarget::Depth);
        const RenderTargetKey other(address, fbWidth, 2, color ? RenderTarget::Depth : RenderTarget::Color);
        RenderTarget& target = *rtm.get(own);
        target.resolutionScale = {2.0f, 2.0f, 0};
        target.resize(rec.get(), fbWidth * 2, fbHeight * 2);
        // The counterpart is asked for only in the cases that want one; the others show what
        // happens when the manager holds no such target.
        if (c.otherTarget) rtm.get(other)->resize(rec.get(), fbWidth * 2, fbHeight * 2);
        fb.syncedRows = c.syncedRows;
        // Changed pixels (8, 4)-(24, 20), in quarter pixels.
        if (c.last != Unchanged) {
            fb.modifiedRect = FixedRect(32, 16, 96, 80);
            // Picks the absolute kind from the relative one. For a depth target last drawn as the
            // other kind, the comparison is false == false, which is true and gives ColorKind; for
            // a colour target it is false == true, which gives DepthKind.
            fb.modifiedKind = (c.last == SameKind) == color ? Framebuffer::ColorKind : Framebuffer::DepthKind;
        }
        // Drops whatever the resizes recorded, so that a clear found later can only come from the
        // sync.
        recorded(*rec).commands.clear();
        struct Load {
            uint32_t firstRow, kind, fmt;
            // The command count at the time of the load, which is also the index the next recorded
            // command will get.
            size_t commandsBefore;
        };
        std::vector<Load> loads;
        // Notes its arguments and reports success without recording a command or touching
        // syncedRows. The full row count expected after the sync therefore has to be set by the
        // sync itself.
        const RowLoader loader = [&](Framebuffer& f, RenderTarget& t, uint32_t kind, uint32_t fmt) {
            EXPECT_EQ(&f, &fb);
            EXPECT_EQ(&t, &target);
            loads.push_back({f.syncedRows, kind, fmt, recorded(*rec).commands.size()});
            return true;
        };
        const TargetSync sync = syncTarget(rec.get(), *lib, rtm, fb, target, c.kind, c.discard, color ? 0u : 5u, loader);

        EXPECT_EQ(sync.cleared, c.cleared) << c.name;
        EXPECT_EQ(sync.rowsLoaded, c.loaded) << c.name;
        EXPECT_EQ(sync.copiedFromOtherKind, c.copied) << c.name;
        EXPECT_EQ(recorded(*rec).first(color ? Kind::ClearColor : Kind::ClearDepth) != nullptr, c.cleared) << c.name;
        // Fatal on a mismatch, because the checks below read the first entry.
        ASSERT_EQ(loads.size(), c.loaded ? 1u : 0u) << c.name;
        if (c.loaded) {
            // A clear discards the rows loaded earlier, so loading starts over at row 0 even where
            // all 40 rows were counted as synced. Without a clear it continues at the first
            // missing row.
            EXPECT_EQ(loads[0].firstRow, c.cleared ? 0u : c.syncedRows) << c.name;
            EXPECT_EQ(loads[0].kind, c.kind) << c.name;
            EXPECT_EQ(loads[0].fmt, color ? 0u : 5u) << "depth rows are converted as depth words: " << c.name;
        }
        EXPECT_EQ(fb.syncedRows, fbHeight) << c.name;
        // Named by direction: the copy into a colour target reads depth, and the other way round.
        const PipelineEntry& copy = color ? lib->renderTargetDepthToColor : lib->renderTargetColorToDepth;
        const int copyAt = indexOf(copy);
        EXPECT_EQ(copyAt >= 0, c.copied) << c.name;
        if (c.copied) {
            // Over the changed rectangle at the target's scale, after the memory rows.
            const auto* viewport = recorded(*rec).all(Kind::Viewports).back();
            // From quarter pixels to target pixels: 32 / 4 x 2 = 16 and 16 / 4 x 2 = 8 for the
            // corner, (96 - 32) / 4 x 2 = 32 and (80 - 16) / 4 x 2 = 32 for the size.
            EXPECT_EQ(viewport->viewports[0].x, 16.0f) << c.name;
            EXPECT_EQ(viewport->viewports[0].y, 8.0f) << c.name;
            EXPECT_EQ(viewport->viewports[0].width, 32.0f) << c.name;
            EXPECT_EQ(viewport->viewports[0].height, 32.0f) << c.name;
            if (c.loaded) { EXPECT_LT(int(loads[0].commandsBefore), copyAt) << c.name; }
        }
        // The framebuffer's changes are forgotten whenever they were looked at.
        if (c.last == OtherKind || c.discard) { EXPECT_EQ(fb.modifiedKind, uint32_t(Framebuffer::NotModified)) << c.name; }
    }
}

// The copy from the other kind's target covers the changed rectangle at the target's scale, cut
// to what both targets hold (here 128 x 80 and 128 x 64); a change without a rectangle copies all
// of that, and a rectangle wholly outside it copies nothing.
TEST_F(PairTargetsTest, TheCopyFromTheOtherKindStaysInsideBothTargets) {
    const struct {
        const char* name;
        // For the second case the corner is 224 / 4 x 2 = 112 and 120 / 4 x 2 = 60. The far edges,
        // 144 and 100, are cut to 128 and 64, leaving 16 x 4. The third case starts at row 68,
        // below the 64 shared rows, and the fourth at column 130, right of the 128 shared columns.
        FixedRect changed;  // quarter pixels; scale 2
        bool copied;
        float x, y, w, h;
    } cases[] = {
        {"no rectangle", FixedRect(), true, 0, 0, 128, 64},
        {"reaching past both targets", FixedRect(224, 120, 288, 200), true, 112, 60, 16, 4},
        {"below the shorter target", FixedRect(32, 136, 96, 152), false, 0, 0, 0, 0},
        {"right of both targets", FixedRect(260, 16, 300, 80), false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        FramebufferManager fm;
        RenderTargetManager rtm;
        Framebuffer& fb = *fm.getOrCreate(address, 2, fbWidth, fbHeight);
        RenderTarget& target = *rtm.get(RenderTargetKey(address, fbWidth, 2, RenderTarget::Color));
        target.resolutionScale = {2.0f, 2.0f, 0};
        target.resize(rec.get(), fbWidth * 2, fbHeight * 2);
        // Shorter than the 80 rows of the colour target, so cutting to the destination alone would
        // give a wrong height.
        rtm.get(RenderTargetKey(address, fbWidth, 2, RenderTarget::Depth))->resize(rec.get(), fbWidth * 2, 64);
        fb.syncedRows = fbHeight;
        fb.modifiedRect = c.changed;
        fb.modifiedKind = Framebuffer::DepthKind;
        recorded(*rec).commands.clear();
        // No row loader is given, and the copy is expected regardless.
        const TargetSync sync = syncTarget(rec.get(), *lib, rtm, fb, target, Framebuffer::ColorKind, false, 0, nullptr);
        EXPECT_EQ(sync.copiedFromOtherKind, c.copied) << c.name;
        EXPECT_EQ(indexOf(lib->renderTargetDepthToColor) >= 0, c.copied) << c.name;
        // Without a copy there may be no recorded viewport, and back() on an empty list is
        // undefined.
        if (!c.copied) continue;
        const auto* viewport = recorded(*rec).all(Kind::Viewports).back();
        EXPECT_EQ(viewport->viewports[0].x, c.x) << c.name;
        EXPECT_EQ(viewport->viewports[0].y, c.y) << c.name;
        EXPECT_EQ(viewport->viewports[0].width, c.w) << c.name;
        EXPECT_EQ(viewport->viewports[0].height, c.h) << c.name;
    }
}

TEST_F(PairTargetsTest, TheShownMultisampledPairGoesToTheInterpolationTargetAndGapsAreFilledWhereDepthTellsOfThem) {
    auto lib4 = library(4);
    rhi::RenderMultisampling four;
    four.sampleCount = 4;
    const struct {
        const char* name;
        uint32_t samples;
        bool resolveIntoTarget;
        // Depth that is only tested doesn't count as the pair's own: it is neither remembered nor
        // used to fill gaps.
        bool ownDepth, writesDepth;
        uint32_t rememberedAddress;  // 0: nothing remembered
        bool gapFill;
        bool filled;     // a gap-fill pass runs
        bool sourceSet;  // the colour target keeps the depth target as its gap-fill source
    } cases[] = {
        {"depth written, gap fill on", 1, false, true, true, 0, true, true, true},
        {"depth written, gap fill off", 1, false, true, true, 0, false, false, false},
        {"depth only tested", 1, false, true, false, 0, true, false, false},
        {"no depth, an earlier pair's depth of the same image", 1, false, false, false, address, true, true, true},
        {"no depth, an earlier pair's depth of another image", 1, false, false, false, 0x00300000, true, false, false},
        {"multisampled shown pair", 4, true, true, true, 0, true, true, true},
        {"multisampled shown pair, gap fill off", 4, true, true, true, 0, false, false, false},
        {"multisampled other pair", 4, false, true, true, 0, true, true, true},
    };
    for (const auto& c : cases) {
        // The library has to match the sample count of the targets, and the pipeline lookups below
        // search with this same library.
        const ShaderLibrary& l = c.samples >= 2 ? *lib4 : *lib;
        const rhi::RenderMultisampling ms = c.samples >= 2 ? four : rhi::RenderMultisampling{};
        RenderTarget color(address, RenderTarget::Color, ms, false), depth(address, RenderTarget::Depth, ms, false);
        RenderTarget earlierDepth(c.rememberedAddress, RenderTarget::Depth, ms, false);
        RenderTarget interpolation(address, RenderTarget::Color, {}, false);
        color.resolutionScale = {2.0f, 2.0f, 0};
        color.resize(rec.get(), 128, 80);
        depth.resize(rec.get(), 128, 80);
        earlierDepth.resize(rec.get(), 128, 80);
        // Deliberately smaller than the colour target and without a scale, so that both the growth
        // and the scale taken over by the resolve show.
        interpolation.resize(rec.get(), 16, 16);
        GapFillSource remembered;
        // Passed by reference below: it supplies an earlier pair's depth and afterwards holds the
        // depth to remember for the next pair.
        if (c.rememberedAddress != 0) remembered = {c.rememberedAddress, &earlierDepth};
        PairPicture pair;
        pair.colorAddress = address;
        pair.colorTarget = &color;
        pair.depthTarget = c.ownDepth ? &depth : nullptr;
        pair.writesDepth = c.writesDepth;
        pair.resolveTarget = c.resolveIntoTarget ? &interpolation : nullptr;
        recorded(*rec).commands.clear();
        RenderTarget* picture = finishPairPicture(rec.get(), l, pair, c.gapFill, 10, remembered);

        EXPECT_EQ(picture, c.resolveIntoTarget ? &interpolation : &color) << c.name;
        // Depth written by this pair replaces the remembered one; otherwise the earlier one stays.
        // It stays even when it belongs to another image, where it is kept but not used for
        // filling.
        RenderTarget* expectedDepth = c.ownDepth && c.writesDepth ? &depth : (c.rememberedAddress != 0 ? &earlierDepth : nullptr);
        EXPECT_EQ(remembered.depthTarget, expectedDepth) << c.name;
        if (c.resolveIntoTarget) {
            // Grown to the colour target, then the samples averaged into it.
            EXPECT_EQ(interpolation.width, 128u) << c.name;
            EXPECT_EQ(interpolation.height, 80u) << c.name;
            const auto* region = recorded(*rec).first(Kind::ResolveTextureRegion);
            // Either way of resolving is accepted, a resolve command or a draw with the resolve
            // pipeline; the textures are checked only for the command.
            const bool drawn = indexOf(l.textureResolve) >= 0;
            EXPECT_TRUE(region != nullptr || drawn) << c.name;
            if (region != nullptr) {
                EXPECT_EQ(region->object, interpolation.texture.get()) << c.name;
                EXPECT_EQ(region->source, color.texture.get()) << c.name;
            }
            EXPECT_EQ(interpolation.resolutionScale.y, 2.0f) << "the resolve takes the scale over: " << c.name;
        }
        // Gap filling is a compute pass, so a dispatch is present exactly when it ran.
        const auto* dispatch = recorded(*rec).first(Kind::Dispatch);
        EXPECT_EQ(dispatch != nullptr, c.filled) << c.name;
        if (c.filled) {
            EXPECT_GE(indexOf(c.samples >= 2 ? l.gapFillMS : l.gapFill), 0) << "the variant reading the depth's samples: " << c.name;
            // The gap-fill row reaches the pass at the picture's scale: lround((10 + 3) x 2).
            const auto push = recorded(*rec).first(Kind::ComputePush)->as<interop::GapFillCB>();
            EXPECT_EQ(push.HorizonY, 26) << c.name;
            const auto* copy = recorded(*rec).all(Kind::CopyTexture).back();
            EXPECT_EQ(copy->object, picture->getResolvedTexture()) << "the filled image lands in the picture: " << c.name;
        }
        EXPECT_EQ(color.gapFillSource, c.sourceSet ? expectedDepth : nullptr) << c.name;
        // The colour target is declared first and so destroyed last, after the depth targets this
        // pointer may refer to.
        color.gapFillSource = nullptr;
    }
}

}  // namespace
}  // namespace targettest
