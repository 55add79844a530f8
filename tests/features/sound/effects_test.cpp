// The sound-effect hooks: the distance clamp outside fights, the sound test in place of the
// title theme and its refusal of other sub-sounds, the sound log. The switches are read once
// per run: each case that reads one runs in a child of a parent that never reads them.
#include <cmath>
#include <limits>

#include "audio/audio.h"
#include "audio/hooks.h"
#include "world/hooks.h"
#include "kit.h"
#include "sound/sound.h"

namespace {

// Calls the sound hooks directly with registers and console memory set by hand, then reads the
// result from a register, a return value or the log on stderr. The clamp runs in the test's own
// process. The sound test and the log run in forked children that set their variables before the
// first hook call, because a switch read once would keep its first value for later cases.
class SoundEffectsTest : public kit::RdramTest {
protected:
    recomp_context ctx{};
    void SetUp() override {
        kit::RdramTest::SetUp();
        // The middle of the block, so that the stack slots used below, sp + 0x10 and sp + 0x68,
        // lie in owned memory.
        ctx.gpr[reg::sp] = kit::alloc(0x200, 16) + 0x100;
    }
    void TearDown() override {
        game::hooks::reset();
        kit::RdramTest::TearDown();
    }
};

TEST_F(SoundEffectsTest, TheFalloffIsHeldWithin0And1OutsideFights) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        uint8_t mode;
        float in, out;
    };
    // Modes 1 and 12 hold the value to 0..1, while mode 2 passes -0.75 and 1.25 through. NaN is
    // neither below 0 nor above 1, so a clamp of plain compares could let it through; 0 is
    // demanded.
    const Case cases[] = {{1, -0.75f, 0.0f}, {1, 1.25f, 1.0f}, {1, 0.5f, 0.5f}, {12, -3.0f, 0.0f},
                          {1, nan, 0.0f},    {2, -0.75f, -0.75f}, {2, 1.25f, 1.25f}};
    for (const Case& c : cases) {
        kit::w8(0x800D80C8, c.mode);
        recomp::set_fpr_float(&ctx, 0, c.in);
        game::morva_sound_distance_clamp(kit::rdram(), &ctx);
        EXPECT_EQ(recomp::fpr_float(&ctx, 0), c.out) << int{c.mode} << " " << c.in;
    }
}

// Runs the sound test with MORVA_SOUND_TEST at `value` (nullptr: unset): the themes played
// for 1497 and 1586 and the answers for the kept sub-sound and another, then stderr.
std::string sound_test_case(recomp_context ctx, const char* value) {
    const kit::ChildResult r = kit::run_forked([&] {
        kit::ScopedEnv env("MORVA_SOUND_TEST", value);
        kit::ScopedEnv log("MORVA_SFX_LOG", nullptr);
        morva::install_sound_hooks();
        const uint32_t reference = kit::alloc(16, 8);
        kit::w32(reference + 8, 0x80401000);
        kit::w32(0x800D809C, reference);
        const uint32_t plain = game::hooks::world::morva_sound_test(1497);
        const uint32_t streaming = game::hooks::world::morva_sound_test(1586);
        std::printf("%u %u", plain, streaming);
        // The first address, 8 past the one stored in the reference, is the kept sub-sound and
        // answers 0, as it does with the test off; the stored address itself answers 1, refused.
        for (const uint32_t sub : {0x80401008u, 0x80401000u}) {
            ctx.gpr[reg::a2] = sub;
            // Neither of the expected answers, so a hook that left v0 alone would show as 7.
            ctx.gpr[reg::v0] = 7;
            game::hooks::audio::sound(kit::rdram(), &ctx);
            std::printf(" %u", recomp::gpr32(&ctx, reg::v0));
        }
    });
    return r.out + "|" + r.err;
}

TEST_F(SoundEffectsTest, TheSoundTestPlaysItsSoundAndRefusesOtherSubSounds) {
    EXPECT_EQ(sound_test_case(ctx, "0x10"),
              "16 16 0 1|sound test: Bundle12 16 (0x10) in place of the title theme 1497\n"
              "sound test: Bundle12 16 (0x10) in place of the title theme 1586\n");
    // A leading 0 means octal: 020 is 2 * 8 = 16, where a decimal reading would give 20.
    EXPECT_EQ(sound_test_case(ctx, "020"),
              "16 16 0 1|sound test: Bundle12 16 (0x10) in place of the title theme 1497\n"
              "sound test: Bundle12 16 (0x10) in place of the title theme 1586\n");
    for (const char* off : {"-5", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(sound_test_case(ctx, off), "1497 1586 0 0|") << (off ? off : "unset");
}

TEST_F(SoundEffectsTest, TheSoundLogWritesALinePerEvent) {
    const kit::ChildResult r = kit::run_forked([&] {
        kit::ScopedEnv log("MORVA_SFX_LOG", "1");
        kit::ScopedEnv test("MORVA_SOUND_TEST", nullptr);
        const uint32_t sp = recomp::gpr32(&ctx, reg::sp);
        ctx.gpr[reg::a1] = 1851;
        game::morva_sfx_play_log(kit::rdram(), &ctx);
        ctx.gpr[reg::s0] = 0x80123450;
        ctx.gpr[reg::s1] = 3;
        ctx.gpr[reg::s2] = 4;
        ctx.gpr[reg::s3] = 9;
        kit::w8(sp + 0x68, 200);
        game::morva_sfx_key_log(kit::rdram(), &ctx);
        // Only the low bits count: 0x10005 gives anim 5, 0x20002 frame 2 and 0x1FF volume 255. The
        // actor is s2, still 4 from the key event.
        ctx.gpr[reg::t4] = 0x10005;
        ctx.gpr[reg::t3] = 0x20002;
        ctx.gpr[reg::t2] = 6;
        ctx.gpr[reg::s1] = 0x1FF;
        kit::wf32(0x800DA0E0, 0.5f);
        game::morva_sfx_attack_log(kit::rdram(), &ctx);
        ctx.gpr[reg::v0] = 1856;
        game::morva_sfx_attack_match_log(kit::rdram(), &ctx);
        ctx.gpr[reg::a2] = 0x80401000;
        // 0x17F is cut to its low byte, 127, and the 0xF6 on the stack is read as a signed byte:
        // 246 - 256 = -10.
        ctx.gpr[reg::a3] = 0x17F;
        kit::w32(sp + 0x10, 0xF6);
        game::morva_sfx_dcm_add(kit::rdram(), &ctx);
    });
    EXPECT_EQ(r.err,
              "sfx play: bundle12 1851\n"
              "sfx key: actor 80123450 anim 3 frame 4/9 prox 200\n"
              "sfx attack: actor 00000004 anim 5 frame 2/6 vol8 255 VolSFX 0.50\n"
              "sfx attack match: actor 00000004 sound 1856\n"
              "sfx dcm add: sub 80401000 vol 127 pan -10\n");
}

}  // namespace
