// The model check, matrix marks and animation loops.
#include "fixes_fixture.h"
#include "world/hooks.h"

namespace {

using namespace fixtest;

constexpr uint32_t kInstance = 0x80400000, kGfx = 0x80410000, kAnimation = 0x80420000;

// A drawn model goes through emitter_start, emitter_matrix for its matrices and emitter_end, with
// the list cursor handed along by reference; an animation step goes through motion, then
// branch_log. The tests plant the instance fields involved: the model pointer at +0, the animation
// at +8, the motion at +0x2C and +0x34.
class ModelsTest : public FixesTest {};

TEST_F(ModelsTest, ADamagedInstanceIsSkippedAndReportedOnce) {
    kit::w32(kInstance, 0);
    namespace h = game::hooks::models;
    testing::internal::CaptureStdout();
    // Three attempts must print one line, and the cursor must come back unmoved from each.
    for (int i = 0; i < 3; i++) {
        uint32_t gfx = kGfx;
        EXPECT_FALSE(h::emitter_start(kit::rdram(), &ctx_, kInstance, gfx));
        EXPECT_EQ(gfx, kGfx);
    }
    uint32_t gfx = kGfx;
    // This address is outside game memory, and the report gives its pointer as 0. It gets a line
    // of its own, since "once" holds per instance.
    EXPECT_FALSE(h::emitter_start(kit::rdram(), &ctx_, 0x80E6A000, gfx));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Skipped a damaged prop model at 80400000 (its Bundle5 pointer 00000000)\n"
              "Skipped a damaged prop model at 80e6a000 (its Bundle5 pointer 00000000)\n");
    // The pointer is checked anew at each start: an instance already reported as damaged is
    // accepted as soon as its pointer is good.
    kit::w32(kInstance, 0x80430000);
    EXPECT_TRUE(h::emitter_start(kit::rdram(), &ctx_, kInstance, gfx));
}

TEST_F(ModelsTest, MarksOnlyWhenFramesAreInterpolated) {
    kit::w32(kInstance, 0x80430000);
    kit::w32(0x800E6A40, 3);
    kit::w32(0x800E6A48, 0x10);
    // The product wraps to 0xDAA66D13, which makes the id 0xDAA66D03.
    const uint32_t id = 0x10u ^ (3u * 0x9E3779B1u);
    namespace h = game::hooks::models;
    // A limit of 0 counts with those above 60, where marks are written; at 60 and below the cursor
    // must not move.
    for (int fps : {60, 30, 0, 120}) {
        SCOPED_TRACE(fps);
        g_settings.fps_limit = fps;
        const bool on = fps == 0 || fps > 60;
        // Clears the words of the round before, which could otherwise pass for this one's.
        for (uint32_t i = 0; i < 64; i += 4) kit::w32(kGfx + i, 0);
        uint32_t gfx = kGfx;
        ASSERT_TRUE(h::emitter_start(kit::rdram(), &ctx_, kInstance, gfx));
        h::emitter_matrix(kit::rdram(), &ctx_, kInstance, 0, gfx);
        h::emitter_matrix(kit::rdram(), &ctx_, kInstance, 0, gfx);
        h::emitter_end(kit::rdram(), &ctx_, kInstance, gfx);
        EXPECT_EQ(gfx, kGfx + (on ? 8 + 16 + 16 + 16 : 0));
        if (!on) continue;
        // Fourteen words for the 56 bytes counted above. The group from emitter_end has 0xFFFFFFFF
        // where the two matrix groups have the id.
        const std::vector<uint32_t> want{0xE0525464, 0x10000064, 0x6400000C, id, 0x020100AC, 0, 0x6400000C, id,
                                         0x020100AC, 0,          0x6400000C, 0xFFFFFFFF, 0x02031554, 0};
        for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(kit::r32(kGfx + 4 * i), want[i]) << i;
    }
    // An id of 0 becomes 1.
    g_settings.fps_limit = 0;
    kit::w32(0x800E6A40, 0), kit::w32(0x800E6A48, 0);
    uint32_t gfx = kGfx;
    h::emitter_matrix(kit::rdram(), &ctx_, kInstance, 0, gfx);
    // Without emitter_start the matrix group opens the list, so its id is the second word.
    EXPECT_EQ(kit::r32(kGfx + 4), 1u);
}

TEST_F(ModelsTest, LoopScaleEvensTheMotionAndIsLimited) {
    namespace h = game::hooks::models;
    // Plays one animation step. When motion() returns false the step is left to the game, so the
    // lambda does the game's part: 2 at +0x12 and no motion for a branch, 0 at +0x12 otherwise.
    const auto step = [&](float z, bool branched) {
        kit::wf32(kInstance + 0x2C, 0), kit::wf32(kInstance + 0x34, z);
        if (!h::motion(kit::rdram(), &ctx_, kInstance, branched)) {
            kit::w16(kInstance + 0x12, branched ? 2 : 0);  // the game's own
            if (branched) kit::wf32(kInstance + 0x34, 0);
        }
        h::branch_log(kit::rdram(), &ctx_, kInstance, branched);
        return kit::rf32(kInstance + 0x34);
    };
    // Five steps covering 4.0, the first two 1.0: m = (4 − 1) ÷ 6 × 5 ÷ 4 = 0.625 → 0.7.
    for (float z : {0.5f, 0.5f, 1.0f, 1.0f, 1.0f}) EXPECT_FLOAT_EQ(step(z, false), z);
    // The 0.625 is raised to the limit of 0.7 and applied to the last motion, 1.0; the 9.0 planted
    // for this step is not used.
    EXPECT_FLOAT_EQ(step(9.0f, true), 0.7f);  // the branch step replays the last motion, scaled
    EXPECT_EQ(kit::r16(kInstance + 0x12), 0u);
    // The scale stays in force after the branch: 2.0 x 0.7 = 1.4.
    EXPECT_FLOAT_EQ(step(2.0f, false), 1.4f);
    // Loops off: the game's own stop.
    morva::reset_fixes();
    g_settings.smooth_animation_loops = false;
    EXPECT_FLOAT_EQ(step(1.0f, false), 1.0f);
    EXPECT_FLOAT_EQ(step(1.0f, true), 0.0f);
    EXPECT_EQ(kit::r16(kInstance + 0x12), 2u);
}

TEST_F(ModelsTest, ABranchOntoFrameThreePlaysFrameOneKeysFirst) {
    constexpr uint32_t kActor = 0x80440000;
    kit::Recorder rec;
    rec.at(0x80097098, "UpdateModelAnimation", 1, [](uint8_t* rdram, recomp_context* ctx) {
        recomp::mem_u16(rdram, kit::arg_u32(ctx, 0) + 0x1F8) = 3;
        return 0u;
    });
    rec.at(0x80053560, "PlayAnimationSoundKeys", 4);
    kit::w32(kActor + 4, kInstance);
    kit::w32(kInstance + 8, kAnimation);
    game::hooks::models::animation_step(kit::rdram(), &ctx_, kInstance);
    EXPECT_EQ(game::hooks::world::morva_anim_frame_one(kit::rdram(), kActor, 3), 1u);
    EXPECT_EQ(game::hooks::world::morva_anim_frame_one(kit::rdram(), kActor, 3), 3u);  // used once
    for (uint32_t r = 0; r < 4; r++) recomp::set_gpr32(&ctx_, reg::a0 + r, std::vector<uint32_t>{kActor, 7, 3, 20}[r]);
    // The sound hook has a single use of its own: the frame hook's is already spent, yet this call
    // still plays frame 1. It changes a2 alone for the extra call and puts the 3 back afterwards.
    game::hooks::world::morva_anim_sound_keys(kit::rdram(), &ctx_, kActor, 3);
    ASSERT_EQ(rec.calls_of("PlayAnimationSoundKeys").size(), 1u);
    EXPECT_EQ(rec.calls_of("PlayAnimationSoundKeys")[0].args, (std::vector<uint32_t>{kActor, 7, 1, 20}));
    EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::a2]), 3u);  // the game's own call follows as prepared
    game::hooks::world::morva_anim_sound_keys(kit::rdram(), &ctx_, kActor, 3);
    EXPECT_EQ(rec.calls_of("PlayAnimationSoundKeys").size(), 1u);
    // Loops off: no frame remembered, the game's frame passes.
    g_settings.smooth_animation_loops = false;
    game::hooks::models::animation_step(kit::rdram(), &ctx_, kInstance);
    EXPECT_EQ(game::hooks::world::morva_anim_frame_one(kit::rdram(), kActor, 3), 3u);
}

}  // namespace
