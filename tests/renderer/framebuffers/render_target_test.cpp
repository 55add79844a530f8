// Render targets on the test device, with their passes recorded on a command list that keeps
// them: sizes, names, barriers, push constants, viewports and dispatch shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "framebuffers/framebuffer_texture_pool.h"
#include "framebuffers/render_target.h"
#include "framebuffers/render_target_manager.h"
#include "recording_device.h"
#include "shaders/shader_interfaces.h"
#include "renderer/framebuffers/target_fixture.h"

namespace targettest {
namespace {

using Prism::RenderTarget;
using Kind = rhitest::RecordedCommand::Kind;
using Layout = rhi::RenderTextureLayout;

class RenderTargetTest : public TargetTest {};

// Holding on to the larger texture lets a target be asked for varying sizes without being rebuilt.
// The return value and textureRevision change together, and only when a texture is really made.
TEST_F(RenderTargetTest, TargetsOnlyGrow) {
    const struct {
        uint32_t type;
        rhi::RenderFormat format;
    } kinds[] = {{RenderTarget::Color, rhi::RenderFormat::R8G8B8A8_UNORM}, {RenderTarget::Depth, rhi::RenderFormat::D32_FLOAT}};
    for (const auto& k : kinds) {
        RenderTarget target(0x1000, k.type, {}, false);
        EXPECT_TRUE(target.isEmpty());
        EXPECT_TRUE(target.resize(worker.get(), 320, 240));
        EXPECT_EQ(target.format, k.format);
        EXPECT_EQ(target.texture->getDesc().format, k.format);
        EXPECT_EQ(target.textureRevision, 1u);
        const rhi::RenderTexture* first = target.texture.get();
        EXPECT_FALSE(target.resize(worker.get(), 100, 240)) << "smaller changes nothing";
        EXPECT_EQ(target.texture.get(), first);
        // Each dimension keeps its own maximum: 320 x 240 asked for 200 x 480 becomes 320 x 480,
        // not 200 x 480.
        EXPECT_TRUE(target.resize(worker.get(), 200, 480));
        EXPECT_EQ(target.width, 320u);
        EXPECT_EQ(target.height, 480u);
        EXPECT_EQ(target.texture->getDesc().width, 320u);
        EXPECT_EQ(target.texture->getDesc().height, 480u);
        EXPECT_EQ(target.textureRevision, 2u);
        // A separate resolved texture is made only for a multisampled target.
        EXPECT_EQ(target.resolvedTexture, nullptr);
    }
    // The last constructor argument picks the 16-bit colour format in place of the 8-bit one.
    RenderTarget hdr(0x1000, RenderTarget::Color, {}, true);
    hdr.resize(worker.get(), 8, 8);
    EXPECT_EQ(hdr.texture->getDesc().format, rhi::RenderFormat::R16G16B16A16_UNORM);
}

TEST_F(RenderTargetTest, TexturesAreNamedAfterTheirDecimalAddress) {
    // Declared before the worker and the targets, so it is destroyed after them, while their
    // textures may still refer to it.
    rhitest::RecordingDevice device(device_);
    // Set before anything is created: names are noted by the wrapped textures, and a texture made
    // earlier would have no entry in textureNames.
    device.wrapTextures = true;
    Prism::RenderWorker namingWorker(&device, "Names", rhi::RenderCommandListType::DIRECT);
    rhi::RenderMultisampling four;
    // Multisampling is what gives the colour target a second texture, and so a second name to
    // check.
    four.sampleCount = 4;
    RenderTarget color(0x100000, RenderTarget::Color, four, false);
    color.resize(&namingWorker, 16, 16);
    EXPECT_EQ(device.textureNames[color.texture.get()], "Render Target Color #1048576");
    EXPECT_EQ(device.textureNames[color.resolvedTexture.get()], "Render Target Color Resolved #1048576");
    RenderTarget depth(0x2000, RenderTarget::Depth, {}, false);
    depth.resize(&namingWorker, 16, 16);
    EXPECT_EQ(device.textureNames[depth.texture.get()], "Render Target Depth #8192");
}

// The size is divided rounding down and the groups are rounded up: 640 / 3 gives 213, and 213 / 8
// needs 27 groups. Rounding the groups down would leave the last 5 columns unwritten.
TEST_F(RenderTargetTest, DownsamplingDividesTheSizeAndDispatchesEightByEightGroups) {
    auto lib = library();
    auto rec = recordingWorker();
    const struct {
        uint32_t width, height, multiplier, invMisalign;
        uint32_t outWidth, outHeight, groupsX, groupsY;
    } cases[] = {
        {640, 480, 3, 1, 213, 160, 27, 20},
        {2, 8, 4, 0, 1, 2, 1, 1},  // wider multiplier than the target: one texel
    };
    for (const auto& c : cases) {
        RenderTarget target(0x1000, RenderTarget::Color, {}, false);
        target.resize(rec.get(), c.width, c.height);
        target.downsampleMultiplier = c.multiplier;
        target.invMisalignX = c.invMisalign;
        // resize may record commands of its own. Emptying the list here makes first() below find
        // those of the downsample.
        recorded(*rec).commands.clear();
        target.downsample(rec.get(), *lib);
        ASSERT_NE(target.downsampledTexture, nullptr);
        EXPECT_EQ(target.downsampledTexture->getDesc().width, c.outWidth);
        EXPECT_EQ(target.downsampledTexture->getDesc().height, c.outHeight);
        EXPECT_EQ(target.downsampledMultiplier, c.multiplier);
        const auto* dispatch = recorded(*rec).first(Kind::Dispatch);
        ASSERT_NE(dispatch, nullptr);
        EXPECT_EQ(dispatch->counts[0], c.groupsX);
        EXPECT_EQ(dispatch->counts[1], c.groupsY);
        const auto push = recorded(*rec).first(Kind::ComputePush)->as<Prism::interop::BoxFilterCB>();
        // The shader is given the size of the source, 640 x 480, and not the 213 x 160 it writes.
        // The misalignment applies to x alone, so y stays 0.
        EXPECT_EQ(push.Resolution.x, int32_t(c.width));
        EXPECT_EQ(push.Resolution.y, int32_t(c.height));
        EXPECT_EQ(push.ResolutionScale.x, int32_t(c.multiplier));
        EXPECT_EQ(push.ResolutionScale.y, int32_t(c.multiplier));
        EXPECT_EQ(push.Misalignment.x, int32_t(c.invMisalign));
        EXPECT_EQ(push.Misalignment.y, 0);
        // The source ends readable by shaders, while the output stays in the layout the compute
        // pass wrote it in. A later reader of downsampledTexture has to move it on itself.
        EXPECT_EQ(recorded(*rec).lastLayout(target.texture.get()), Layout::SHADER_READ);
        EXPECT_EQ(recorded(*rec).lastLayout(target.downsampledTexture.get()), Layout::GENERAL);
    }
}

// MaxGapBelow is four times the vertical scale, while MaxGap grows more slowly and is still 2 at
// scales one and two. A gapFillRow of -1 stands for no horizon and is passed on unscaled. Row 10
// at scale two gives 26, further down than the row's own top at 20.
TEST_F(RenderTargetTest, GapFillConstantsFollowTheVerticalScale) {
    auto lib = library();
    auto rec = recordingWorker();
    const struct {
        float scaleY;
        int32_t row;
        int32_t maxGap, maxGapBelow, horizon;
    } cases[] = {
        {1.0f, -1, 2, 4, -1},
        {4.0f, -1, 3, 16, -1},
        {5.0f, -1, 4, 20, -1},
        {2.0f, 10, 2, 8, 26},
    };
    for (const auto& c : cases) {
        RenderTarget color(0x1000, RenderTarget::Color, {}, false), depth(0x1000, RenderTarget::Depth, {}, false);
        color.resize(rec.get(), 64, 40);
        depth.resize(rec.get(), 64, 40);
        color.resolutionScale.y = c.scaleY;
        color.gapFillRow = c.row;
        recorded(*rec).commands.clear();
        color.resolveWithGapFill(rec.get(), &depth, *lib);  // single-sampled: the gap fill runs at once
        const auto* push = recorded(*rec).first(Kind::ComputePush);
        ASSERT_NE(push, nullptr) << c.scaleY;
        // Checked before the bytes are read as a GapFillCB, which needs the whole structure to
        // have been recorded.
        ASSERT_EQ(push->data.size(), 32u) << "the padding is sent too";
        const auto k = push->as<Prism::interop::GapFillCB>();
        EXPECT_EQ(k.Resolution.x, 64);
        EXPECT_EQ(k.Resolution.y, 40);
        EXPECT_EQ(k.MaxGap, c.maxGap) << c.scaleY;
        EXPECT_EQ(k.MaxGapBelow, c.maxGapBelow) << c.scaleY;
        EXPECT_EQ(k.HorizonY, c.horizon) << c.scaleY << " row " << c.row;
        const auto* dispatch = recorded(*rec).first(Kind::Dispatch);
        // Groups are 8 x 8 here too: 64 / 8 = 8 across and 40 / 8 = 5 down.
        EXPECT_EQ(dispatch->counts[0], 8u);
        EXPECT_EQ(dispatch->counts[1], 5u);
        // The filled image is copied back over the target, which ends ready for reading.
        const auto* copy = recorded(*rec).first(Kind::CopyTexture);
        ASSERT_NE(copy, nullptr);
        // In a recorded copy `object` is the destination and `source` the origin. The fill is
        // written to gapFillTexture first, as the target itself is being read by the pass.
        EXPECT_EQ(copy->object, color.texture.get());
        EXPECT_EQ(copy->source, color.gapFillTexture.get());
        EXPECT_EQ(recorded(*rec).lastLayout(color.texture.get()), Layout::SHADER_READ);
    }

    // The depth target is half as wide, 32 against 64, so its texels do not line up with the
    // colour ones. Both calls must leave the list empty, without even a barrier.
    RenderTarget color(0x1000, RenderTarget::Color, {}, false), smaller(0x1000, RenderTarget::Depth, {}, false);
    color.resize(rec.get(), 64, 40);
    smaller.resize(rec.get(), 32, 40);
    recorded(*rec).commands.clear();
    color.gapFill(rec.get(), &smaller, *lib);
    color.gapFill(rec.get(), nullptr, *lib);
    EXPECT_TRUE(recorded(*rec).commands.empty()) << "a missing or differently sized source is skipped";
}

// Gap fills of one target recorded on one list, as two pairs of one frame draw it: the set a
// pass bound is never rewritten while the list holds it (that would make the list invalid),
// whether the next fill reads the same depth target, another one, or one made anew at the
// same size.
TEST_F(RenderTargetTest, GapFillsOfOneTargetInOneListLeaveTheListValid) {
    auto lib = library();
    RenderTarget color(0x1000, RenderTarget::Color, {}, false);
    // Held by pointer so that it can be destroyed and made again later in the test, while `color`
    // and its cached set live on.
    auto first = std::make_unique<RenderTarget>(0x1000, RenderTarget::Depth, rhi::RenderMultisampling{}, false);
    RenderTarget second(0x2000, RenderTarget::Depth, {}, false);
    color.resize(worker.get(), 64, 40);
    first->resize(worker.get(), 64, 40);
    second.resize(worker.get(), 64, 40);
    // The list with the resizes is run first and the messages counted after it, so that the later
    // comparisons see only what the gap fills cause.
    flush();
    const size_t messages = validationErrors().size();
    color.gapFill(worker.get(), first.get(), *lib);
    const auto* firstSet = color.gapFillDescriptorSet.get();
    color.gapFill(worker.get(), first.get(), *lib);
    EXPECT_EQ(color.gapFillDescriptorSet.get(), firstSet) << "a fill reading the same textures reuses its set";
    EXPECT_TRUE(color.retiredGapFillSets.empty());
    // Another depth target needs another set, but the one already bound must stay alive and
    // unchanged until the list has run. Going back to the first target on the next line tries the
    // change in the other direction within the same list.
    color.gapFill(worker.get(), &second, *lib);
    color.gapFill(worker.get(), first.get(), *lib);
    flush();
    EXPECT_EQ(validationErrors().size(), messages);

    // The flush above has finished with the old target, so it may go. Address and size are the
    // same again, and the new texture may even land where the old one was in memory, so none of
    // these is enough to tell that the set is out of date.
    first = std::make_unique<RenderTarget>(0x1000, RenderTarget::Depth, rhi::RenderMultisampling{}, false);
    first->resize(worker.get(), 64, 40);
    flush();
    color.gapFill(worker.get(), first.get(), *lib);
    flush();
    EXPECT_EQ(validationErrors().size(), messages) << "a depth target made anew is read through a set of its own";
}

// The smaller of the two scales sizes the picture, and the room left in the other direction is
// split evenly. At 1.25 by 1.1 the picture is 320 * 1.1 = 352 wide within 320 * 1.25 = 400, so it
// starts at (400 - 352) / 2 = 24.
TEST_F(RenderTargetTest, CopiedTexturesKeepTheirAspectAtTheSmallerScale) {
    auto lib = library();
    auto rec = recordingWorker();
    Prism::FramebufferTexturePool pool;
    Prism::FramebufferTexture* texture = pool.acquire(worker.get(), false, 320, 240, false);
    // For the second case the row offset is scaled first, 10 * 2 = 20. The picture is 240 high
    // within 480, which adds 120 and puts the top at 140. The scissor is the same rectangle given
    // by its edges, so its bottom is 140 + 240 = 380.
    const struct {
        float sx, sy;
        uint32_t rowOffset;
        rhi::RenderViewport viewport;
        rhi::RenderRect scissor;
    } cases[] = {
        {2.0f, 1.0f, 0, {160, 0, 320, 240, 0, 1}, {160, 0, 480, 240}},
        {1.0f, 2.0f, 10, {0, 140, 320, 240, 0, 1}, {0, 140, 320, 380}},  // row 10 at 20, centred in 480
        {1.5f, 1.5f, 0, {0, 0, 480, 360, 0, 1}, {0, 0, 480, 360}},
        {1.25f, 1.1f, 0, {24, 0, 352, 264, 0, 1}, {24, 0, 376, 264}},
    };
    for (const auto& c : cases) {
        RenderTarget target(0x1000, RenderTarget::Color, {}, false);
        target.resolutionScale = {c.sx, c.sy, 0};
        target.resize(rec.get(), 640, 960);
        recorded(*rec).commands.clear();
        target.copyFromTexture(rec.get(), *texture, 320, 240, c.rowOffset, *lib);
        const auto* viewport = recorded(*rec).first(Kind::Viewports);
        ASSERT_NE(viewport, nullptr);
        const rhi::RenderViewport& v = viewport->viewports[0];
        // Scales such as 1.1 have no exact float value, so the viewport gets a tolerance. The
        // scissor is made of integers and must match exactly, which also checks how it was
        // rounded.
        EXPECT_NEAR(v.x, c.viewport.x, 1e-3) << c.sx << "," << c.sy;
        EXPECT_NEAR(v.y, c.viewport.y, 1e-3) << c.sx << "," << c.sy;
        EXPECT_NEAR(v.width, c.viewport.width, 1e-3) << c.sx << "," << c.sy;
        EXPECT_NEAR(v.height, c.viewport.height, 1e-3) << c.sx << "," << c.sy;
        const rhi::RenderRect& s = recorded(*rec).first(Kind::Scissors)->scissors[0];
        EXPECT_EQ(s.left, c.scissor.left);
        EXPECT_EQ(s.top, c.scissor.top);
        EXPECT_EQ(s.right, c.scissor.right);
        EXPECT_EQ(s.bottom, c.scissor.bottom);
        const auto push = recorded(*rec).first(Kind::GraphicsPush)->as<Prism::interop::FbChangesDrawCommonCB>();
        // This is the size of the picture, not of the pool texture, whose height is rounded up to
        // 256. Passing the texture's size would bring in 16 rows that hold no picture.
        EXPECT_EQ(push.Resolution.x, 320u);
        EXPECT_EQ(push.Resolution.y, 240u);
        EXPECT_EQ(recorded(*rec).first(Kind::SetPipeline)->object, lib->fbChangesDrawColor.pipeline.get());
        // Three vertices make one triangle that covers the viewport, so no vertex data is needed.
        EXPECT_EQ(recorded(*rec).first(Kind::Draw)->counts[0], 3u);
        EXPECT_TRUE(target.resolveNeeded);
    }
}

// A resolve needs both a multisampled target and something drawn since the last one. Each
// condition is tried without the other before both hold.
TEST_F(RenderTargetTest, ResolvesRunOnlyWhereThereIsSomethingToResolve) {
    auto lib = library(1, true);
    auto rec = recordingWorker();
    RenderTarget single(0x1000, RenderTarget::Color, {}, false);
    single.resize(rec.get(), 16, 16);
    // Clearing counts as drawing and raises resolveNeeded, so it is the sample count alone that
    // stops the resolve below.
    single.clearColorTarget(rec.get());
    recorded(*rec).commands.clear();
    single.resolve(rec.get(), *lib);
    EXPECT_TRUE(recorded(*rec).commands.empty());
    EXPECT_TRUE(single.resolveNeeded) << "a single-sampled target keeps its flag";

    rhi::RenderMultisampling four;
    four.sampleCount = 4;
    RenderTarget multi(0x1000, RenderTarget::Color, four, false);
    multi.resize(rec.get(), 16, 16);
    // A target that has only been resized has its flag down, so this call records nothing.
    multi.resolve(rec.get(), *lib);
    EXPECT_EQ(recorded(*rec).first(Kind::ResolveTexture), nullptr) << "nothing drawn since the last resolve";
    multi.markResolveNeeded();
    multi.resolve(rec.get(), *lib);
    const auto* resolve = recorded(*rec).first(Kind::ResolveTexture);
    ASSERT_NE(resolve, nullptr);
    EXPECT_EQ(resolve->object, multi.resolvedTexture.get());
    EXPECT_EQ(resolve->source, multi.texture.get());
    EXPECT_FALSE(multi.resolveNeeded);
    // Callers can ask either kind of target for a readable texture: a multisampled one answers
    // with the resolved copy, a single-sampled one with its own texture. The copy is current only
    // after resolve().
    EXPECT_EQ(multi.getResolvedTexture(), multi.resolvedTexture.get());
    EXPECT_EQ(single.getResolvedTexture(), single.texture.get());

    // Resolving into a single-sampled target takes over the source's scale.
    multi.resolutionScale = {3.0f, 2.0f, 7};
    // These values differ from the defaults so that the checks on `copy` show they were really
    // taken over.
    multi.downsampleMultiplier = 2;
    multi.misalignX = 1;
    multi.invMisalignX = 1;
    RenderTarget copy(0x1000, RenderTarget::Color, {}, false);
    // The sizes cross on purpose: 8 x 32 against 16 x 16. Only the part both have can be resolved,
    // the smaller width 8 and the smaller height 16.
    copy.resize(rec.get(), 8, 32);
    recorded(*rec).commands.clear();
    // The shader path is used because it draws, and its viewport shows the area that was resolved.
    auto shaderResolve = library(1, false);
    copy.resolveFrom(rec.get(), &multi, *shaderResolve);
    EXPECT_EQ(copy.resolutionScale.x, 3.0f);
    EXPECT_EQ(copy.resolutionScale.carried, 7u);
    EXPECT_EQ(copy.downsampleMultiplier, 2u);
    EXPECT_EQ(copy.invMisalignX, 1u);
    const auto* viewport = recorded(*rec).first(Kind::Viewports);
    ASSERT_NE(viewport, nullptr) << "the resolve shader draws the common 8 x 16";
    EXPECT_EQ(viewport->viewports[0].width, 8.0f);
    EXPECT_EQ(viewport->viewports[0].height, 16.0f);
}

TEST_F(RenderTargetTest, TargetsOfTheOtherRoleAreReinterpretedAndOtherPairsAreNot) {
    auto lib = library();
    auto rec = recordingWorker();
    RenderTarget color(0x1000, RenderTarget::Color, {}, false), depth(0x1000, RenderTarget::Depth, {}, false),
        other(0x2000, RenderTarget::Color, {}, false);
    color.resize(rec.get(), 32, 32);
    depth.resize(rec.get(), 32, 32);
    other.resize(rec.get(), 32, 32);
    recorded(*rec).commands.clear();
    // The rectangle is given as x, y, width and height, while the scissor holds edges: 4 + 16 = 20
    // and 8 + 12 = 20. Both targets were made without HDR, hence usesHDR is 0.
    color.copyFromTarget(rec.get(), &depth, 4, 8, 16, 12, *lib);
    EXPECT_EQ(recorded(*rec).first(Kind::SetPipeline)->object, lib->renderTargetDepthToColor.pipeline.get());
    EXPECT_EQ(recorded(*rec).first(Kind::GraphicsPush)->as<Prism::interop::RenderTargetCopyCB>().usesHDR, 0u);
    const rhi::RenderRect& s = recorded(*rec).first(Kind::Scissors)->scissors[0];
    EXPECT_EQ(s.right, 20);
    EXPECT_EQ(s.bottom, 20);
    EXPECT_EQ(recorded(*rec).lastLayout(depth.texture.get()), Layout::SHADER_READ);

    recorded(*rec).commands.clear();
    depth.copyFromTarget(rec.get(), &color, 0, 0, 32, 32, *lib);
    // The pipeline follows from the roles of the pair: a depth source needs decoding to colour, a
    // colour source encoding to depth.
    EXPECT_EQ(recorded(*rec).first(Kind::SetPipeline)->object, lib->renderTargetColorToDepth.pipeline.get());
    EXPECT_EQ(recorded(*rec).lastLayout(depth.texture.get()), Layout::DEPTH_WRITE);
    // The depth target brings a colour texture of its own to this pass, and that has to be in a
    // writable layout as well.
    EXPECT_EQ(recorded(*rec).lastLayout(depth.dummyTexture.get()), Layout::COLOR_WRITE);

    recorded(*rec).commands.clear();
    // Two colour targets need no change of meaning, so the call returns before recording so much
    // as a barrier.
    color.copyFromTarget(rec.get(), &other, 0, 0, 32, 32, *lib);
    EXPECT_TRUE(recorded(*rec).commands.empty());
}

// The description is the key. The targets passed with it supply the textures when an entry is
// first made, and decide later which entries a discard removes.
TEST_F(RenderTargetTest, CachedFramebuffersAreMadeOncePerDescription) {
    Prism::TargetFramebufferCache cache(device_);
    RenderTarget color(0x1000, RenderTarget::Color, {}, false), depth(0x2000, RenderTarget::Depth, {}, false);
    color.resize(worker.get(), 32, 32);
    depth.resize(worker.get(), 32, 32);
    const Prism::TargetFramebufferDescription colorOnly{{0x1000, 32, 2, 1}, {}, 0};
    const Prism::TargetFramebufferDescription both{{0x1000, 32, 2, 1}, {0x2000, 32, 2, 2}, 0};
    Prism::TargetFramebuffer& a = cache.get(colorOnly, &color, nullptr);
    EXPECT_NE(a.framebuffer, nullptr);
    // The framebuffer with read-only depth is made only when the description has a depth target.
    EXPECT_EQ(a.readOnlyDepthFramebuffer, nullptr);
    EXPECT_EQ(a.colorRevision, 1u);
    // `a` is still in use after this second entry is added, so the cache must not move its entries
    // as it grows.
    Prism::TargetFramebuffer& b = cache.get(both, &color, &depth);
    EXPECT_NE(b.readOnlyDepthFramebuffer, nullptr);
    EXPECT_EQ(&cache.get(colorOnly, &color, nullptr), &a);
    EXPECT_EQ(cache.get(colorOnly, &color, nullptr).framebuffer.get(), a.framebuffer.get());
    EXPECT_EQ(cache.entries.size(), 2u);
    // Removes the entry that uses the depth target and leaves the colour-only one. `b` refers to
    // the removed entry and must not be touched from here on.
    cache.discard(&depth);
    EXPECT_EQ(cache.entries.size(), 1u);
    cache.discard(&color);
    EXPECT_TRUE(cache.entries.empty());
}

// Textures are handed out until released, and a release keeps them in the pool. The order in which
// they come back is fixed too: the one made first is found first.
TEST_F(RenderTargetTest, PoolTexturesAreReusedOnceReleased) {
    Prism::FramebufferTexturePool pool;
    Prism::FramebufferTexture* a = pool.acquire(worker.get(), false, 320, 240, false);
    Prism::FramebufferTexture* b = pool.acquire(worker.get(), false, 320, 240, false);
    ASSERT_NE(a, b);
    for (const Prism::FramebufferTexture* t : {a, b}) {
        EXPECT_EQ(t->width, 320u);
        // The height is rounded up from 240 to 256, while 320 already fits. The rounding is what
        // lets slightly different pictures share a texture below.
        EXPECT_EQ(t->height, 256u);
        EXPECT_EQ(t->texture->getDesc().width, 320u);
        EXPECT_EQ(t->texture->getDesc().height, 256u);
        EXPECT_EQ(t->texture->getDesc().format, rhi::RenderFormat::R8G8B8A8_UNORM);
        EXPECT_EQ(t->maskTexture->getDesc().format, rhi::RenderFormat::R8_UINT);
    }
    Prism::FramebufferTexture* depth = pool.acquire(worker.get(), true, 320, 240, false);
    EXPECT_EQ(depth->texture->getDesc().format, rhi::RenderFormat::R32_FLOAT);
    // A small HDR texture, acquired only for its format. It counts as the pool's fourth.
    EXPECT_EQ(pool.acquire(worker.get(), false, 8, 8, true)->texture->getDesc().format, rhi::RenderFormat::R16G16B16A16_UNORM);
    pool.releaseAll();
    // 300 x 250 rounds up to the same 320 x 256, so this gets `a` back. The free depth and HDR
    // textures differ in format and are passed over.
    EXPECT_EQ(pool.acquire(worker.get(), false, 300, 250, false), a);
    EXPECT_EQ(pool.acquire(worker.get(), false, 300, 250, false), b);
    // Only `a` becomes free here, since `b` is still handed out. The next line's unknown id must
    // be ignored without disturbing either.
    pool.release(a->id);
    pool.release(9999);
    EXPECT_EQ(pool.acquire(worker.get(), false, 320, 256, false), a);
    // A lookup by id works for a texture in use and does not change its state; an unknown id gives
    // null.
    EXPECT_EQ(pool.find(b->id), b);
    EXPECT_EQ(pool.find(9999), nullptr);
    // `a`, `b`, the depth texture and the HDR one. The acquires after releaseAll made nothing new.
    EXPECT_EQ(pool.size(), 4u);
}

}  // namespace
}  // namespace targettest
