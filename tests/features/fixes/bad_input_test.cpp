// Every hook given pointers that are no game pointers, in every register and game word it
// follows: the game's behaviour, and nothing written (a write outside console memory would
// stop the test; the sanitizer build watches the rest).
#include "fixes_fixture.h"

namespace {

using namespace fixtest;

class BadInputTest : public FixesTest {
protected:
    // Every argument register and the words the hooks follow set to `p`.
    void poison(uint32_t p) {
        for (int r : {reg::a0, reg::a1, reg::a2, reg::a3, reg::s0, reg::s1, reg::s3, reg::s5, reg::v0})
            recomp::set_gpr32(&ctx_, r, p);
        for (uint32_t a : {0x800E0BF0u, 0x800D8130u, 0x800D9558u, 0x800E3170u, 0x800E3148u, 0x800D9590u})
            kit::w32(a, p);
        kit::w8(0x800E3144, 200);
        kit::w8(0x800D80C8, 3);
    }
};

TEST_F(BadInputTest, NoHookFollowsAPointerOutsideGameMemory) {
    const auto& h = game::hooks::get();
    const auto& m = game::model_hooks::current();
    g_fast_forward = true;
    g_stick_x = g_stick_y = 1;
    testing::internal::CaptureStdout();  // the damaged models' lines
    for (uint32_t p : {0x00000000u, 0x00000004u, 0x80000001u, 0x80E6A000u, 0x9FFFFFFCu, 0xFFFFFFF0u}) {
        SCOPED_TRACE(p);
        morva::reset_fixes();
        poison(p);
        h.input_begin(kit::rdram(), 0);
        EXPECT_EQ(h.input_end(kit::rdram(), p, 1), 1u);
        EXPECT_EQ(h.input_end(kit::rdram(), p, 0), 0u);
        h.morva_combat_pace(kit::rdram(), &ctx_);
        EXPECT_EQ(morva::combat_steps(), 1);
        h.morva_note_stick_vector(kit::rdram(), &ctx_);
        h.morva_stick_scale(kit::rdram(), &ctx_);
        h.morva_flags_fix(kit::rdram(), &ctx_);
        h.morva_camera_limits(kit::rdram(), &ctx_);
        h.morva_camera_position(kit::rdram(), &ctx_);
        h.morva_camera_wall(kit::rdram(), &ctx_);
        h.morva_camera_lift(kit::rdram(), &ctx_);
        EXPECT_EQ(h.morva_actor_fade(kit::rdram(), p, p, 10.0f, 0x1C0), 0xC0u);
        h.morva_prop_lod_distance(kit::rdram(), &ctx_);
        h.morva_prop_list(kit::rdram(), &ctx_);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::v0]), p);
        uint32_t gfx = p;
        EXPECT_FALSE(m.emitter_start(kit::rdram(), &ctx_, p, gfx));
        m.emitter_matrix(kit::rdram(), &ctx_, p, p, gfx);
        m.emitter_end(kit::rdram(), &ctx_, p, gfx);
        EXPECT_FALSE(m.motion(kit::rdram(), &ctx_, p, true));
        m.branch_log(kit::rdram(), &ctx_, p, true);
        m.animation_step(kit::rdram(), &ctx_, p);
        EXPECT_EQ(h.morva_anim_frame_one(kit::rdram(), p, 3), 3u);
        h.morva_anim_sound_keys(kit::rdram(), &ctx_, p, 3);
        poison(p);
        h.morva_refpoint_fallback(kit::rdram(), &ctx_);
        poison(p);
        morva::morva_dialogue_band_cover(kit::rdram(), &ctx_);
        h.morva_field_popups(kit::rdram(), &ctx_);
        EXPECT_FALSE(morva::widget_in_tree(kit::rdram(), p));
        EXPECT_FALSE(morva::combat_picture_variant(kit::rdram()));
        h.morva_journal_dump(kit::rdram(), &ctx_);
    }
    testing::internal::GetCapturedStdout();
}


}  // namespace
