// The voice stages: sample loader, resampler, envelope mixer.
#include <cmath>

#include "lib_fixture.h"

namespace audiotest {
namespace {

// Pulls the sample loader, the resampler and the envelope mixer of one voice, mostly one stage at
// a time, and checks the audio commands they append and the state they keep. Set-up starts the
// rig, takes a voice and finds its stages at fixed offsets from the physical voice that the voice
// record points to. A test puts a stage into a known state by writing its fields, pulls it, then
// reads the commands and the fields back. Function doubles stand in for a neighbouring stage or a
// DMA callback where only the request made to it matters.
class StagesTest : public LibTest {
protected:
    void SetUp() override {
        LibTest::SetUp();
        rig_.start();
        voice_ = rig_.new_voice();
        pv_ = kit::r32(voice_ + 8);
        loader_ = pv_ + 0x10;
        cmd_ = audiokit::audio_alloc(0x1000);
        outp_ = audiokit::audio_alloc(16);
    }
    // The stage returns the address after its last command, which marks the end of the list. The
    // next pull writes over the same buffer, but the returned vector is a copy and stays valid.
    std::vector<Command> pull(GameFunction f, uint32_t stage, int32_t n) {
        return commands(cmd_, kit::call(f, stage, outp_, n, 0, cmd_).u32());
    }
    uint32_t voice_ = 0, pv_ = 0, loader_ = 0, cmd_ = 0, outp_ = 0;
};

TEST_F(StagesTest, AdpcmTablesAreCutToWholeFramesAndDecodeUpToTheirEnd) {
    const uint32_t table = rig_.adpcm_table(std::vector<uint8_t>(100, 0x11), audiokit::tone_codebook(0.1));
    kit::call(game::alLoadParam, loader_, 5, table);
    // A frame is 9 bytes, so 100 bytes hold 11 whole frames and the odd byte is dropped.
    EXPECT_EQ(kit::r32(table + 4), 99u);
    EXPECT_EQ(kit::rs32(loader_ + 0x2C), 32) << "book size: order 2 x 1 predictor x 16";
    EXPECT_EQ(kit::r32(loader_ + 0x04), 0x800C42A0u);
    // 5 frames (45 bytes) before the end, 160 samples: 80 decoded, 80 cleared after them.
    const uint32_t base = kit::r32(table);
    // Moves the read address to 45 bytes before the end of the 99, leaving 5 frames, or 80
    // samples, for a request of 160.
    kit::w32(loader_ + 0x44, base + 99 - 45);
    kit::w16(outp_, 0x140);
    const auto cmds = pull(game::alAdpcmPull, loader_, 160);
    ASSERT_EQ(cmds.size(), 6u);
    EXPECT_EQ(cmds[0], Command(0x0B000020, (kit::r32(table + 0x10) + 8) & 0x1FFFFFFF));
    EXPECT_EQ(cmds[3].second, 0x140u << 16 | 160) << "80 samples decoded";
    EXPECT_EQ(cmds[4], Command(0x01010000u, kit::r32(loader_ + 0x14) & 0x1FFFFFFF))
        << "fresh state on the first decode, kept at the loader state's physical address";
    EXPECT_EQ(kit::r16(outp_), 0x160) << "the samples follow the 32-byte state";
    // The clear starts right after the 160 decoded bytes and covers the other 80 samples, also 160
    // bytes.
    EXPECT_EQ(cmds[5], Command(0x02000000 | (0x160 + 160), 160));
    EXPECT_EQ(kit::r32(loader_ + 0x40), 0u);
    // Pulling nothing emits nothing, not even the codebook.
    EXPECT_TRUE(pull(game::alAdpcmPull, loader_, 0).empty());
}

uint32_t g_dma_state = 0;
void record_dma(uint8_t*, recomp_context* ctx) {
    // The third argument is the state word. It goes into a global because the double is a plain
    // function and can capture nothing.
    g_dma_state = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    ctx->gpr[reg::v0] = ctx->gpr[reg::a0];  // the bytes are where they were asked for
}

// A compressed chunk's load hands the DMA callback the word the loader keeps for it (+0x34),
// the state its DMA-new procedure was given the address of.
TEST_F(StagesTest, AdpcmChunksHandTheDmaCallbackTheLoadersState) {
    const uint32_t table = rig_.adpcm_table(std::vector<uint8_t>(900, 0x11), audiokit::tone_codebook(0.1));
    kit::call(game::alLoadParam, loader_, 5, table);
    doubles_.at(kit::r32(loader_ + 0x30), record_dma);
    kit::w32(loader_ + 0x34, 0x8012ABC0u);
    kit::w16(outp_, 0x140);
    // Cleared just before the pull, so the value checked can only come from this load.
    g_dma_state = 0;
    pull(game::alAdpcmPull, loader_, 40);
    EXPECT_EQ(g_dma_state, 0x8012ABC0u);
}

TEST_F(StagesTest, AdpcmPullInsideAFrameDecodesOnlyWholeNewFrames) {
    const uint32_t table = rig_.adpcm_table(std::vector<uint8_t>(900, 0x11), audiokit::tone_codebook(0.1));
    kit::call(game::alLoadParam, loader_, 5, table);
    kit::w32(loader_ + 0x3C, 5);  // lastsam
    kit::w16(outp_, 0x140);
    const uint32_t memin = kit::r32(loader_ + 0x44);
    const auto cmds = pull(game::alAdpcmPull, loader_, 40);
    EXPECT_EQ(kit::r32(loader_ + 0x44), memin + 18) << "(40 - 11 + 15) / 16 = 2 frames";
    // The output pointer skips the 5 samples of the old frame that were already used, at 2 bytes
    // each.
    EXPECT_EQ(kit::r16(outp_), 0x140 + 10);
    // Counting from the start of the old frame, the pull ends at 5 + 40 = 45, which is 13 samples
    // into a frame of 16.
    EXPECT_EQ(kit::rs32(loader_ + 0x3C), 13);
    EXPECT_EQ(kit::rs32(loader_ + 0x38), 40);
    EXPECT_EQ(count_opcode(cmds, 1), 1u);
}

TEST_F(StagesTest, PcmTablesStartAtTheSampleSetBeforehand) {
    const uint32_t t16 = rig_.pcm16_table(std::vector<int16_t>(3000, 1));
    const uint32_t t8 = rig_.pcm8_table(std::vector<int8_t>(3000, 1));
    struct Case {
        uint32_t table, handler, offset;
    };
    for (const Case& c : {Case{t16, 0x800C46B4u, 2000}, Case{t8, 0x800C4A34u, 1000}}) {
        // The index must be set before the table is loaded, because loading turns it into the read
        // address: 1000 samples are 2000 bytes in 16-bit and 1000 in 8-bit.
        kit::w32(loader_ + 0x38, 1000);
        kit::call(game::alLoadParam, loader_, 5, c.table);
        EXPECT_EQ(kit::r32(loader_ + 0x04), c.handler);
        EXPECT_EQ(kit::r32(loader_ + 0x44), kit::r32(c.table) + c.offset);
        EXPECT_EQ(kit::rs32(loader_ + 0x38), 1000) << "the sample index is kept";
    }
    // A kind of 3 or more changes only the table address.
    const uint32_t odd = rig_.pcm16_table(std::vector<int16_t>(8, 1));
    kit::w8(odd + 8, 3);
    kit::call(game::alLoadParam, loader_, 5, odd);
    EXPECT_EQ(kit::r32(loader_ + 0x28), odd);
    // This is still the 8-bit handler, left by the last case of the loop above, so the order of
    // those cases matters.
    EXPECT_EQ(kit::r32(loader_ + 0x04), 0x800C4A34u);
}

int32_t g_asked = -1;
void count_request(uint8_t*, recomp_context* ctx) {
    g_asked = static_cast<int32_t>(ctx->gpr[reg::a2]);
    // The command pointer is the fifth argument, passed on the stack. Returning it unchanged makes
    // the loader appear to append nothing, so the list holds only the resampler's own commands.
    ctx->gpr[reg::v0] = kit::r32(static_cast<uint32_t>(ctx->gpr[reg::sp]) + 16);  // cmd unchanged
}

TEST_F(StagesTest, ResamplerAsksForTheSamplesThePitchNeeds) {
    const uint32_t resampler = pv_ + 0x58;
    doubles_.at(0x800C42A0u, count_request);
    kit::wf32(resampler + 0x18, 0.5f);
    kit::w16(outp_, 0);
    const auto cmds = pull(game::alResamplePull, resampler, 160);
    // At pitch 0.5 each output sample uses half an input sample, so 160 outputs need 80.
    EXPECT_EQ(g_asked, 80);
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0], Command(0x08000140, 320));
    EXPECT_EQ(cmds[1].first, 0x05014000u) << "fresh, pitch 0x4000";
    // Above the limit the ratio is held at 1.99996 (pitch 0xFFFE).
    kit::wf32(resampler + 0x18, 3.0f);
    // The low half is 1.99996 * 0x8000 cut to a whole number. The flag after the opcode is now 0,
    // since the first pull already used up the fresh start.
    EXPECT_EQ(pull(game::alResamplePull, resampler, 160)[1].first, 0x0500FFFEu);
}

TEST_F(StagesTest, StartWithoutRampSetsTheVolumesAtOnce) {
    const uint32_t table = rig_.pcm16_table(std::vector<int16_t>(4000, 100));
    bool started = false;
    rig_.add_player([&](recomp_context* ctx) {
        if (!started) rig_.start_voice(ctx, voice_, table, 1.0f, 0x7FFF, 64, 0, 0);
        started = true;
        return 1000000u;
    });
    rig_.render(160);
    const uint32_t mixer = pv_ + 0x8C;
    // The volume is squared in 15-bit fractions: 0x7FFF * 0x7FFF >> 15 = 0x7FFE.
    EXPECT_EQ(kit::rs16(mixer + 0x1A), 0x7FFE);
    EXPECT_EQ(kit::rs16(mixer + 0x1C), (kit::rs16(0x800E5010u + 2 * 64) * 0x7FFE) >> 15);
    EXPECT_EQ(kit::rs16(mixer + 0x1E), (kit::rs16(0x800E5010u + 2 * 63) * 0x7FFE) >> 15);
    EXPECT_EQ(kit::rs32(mixer + 0x48), 1) << "playing";
}

TEST_F(StagesTest, GetRateWithoutSamplesJumpsToTheTarget) {
    const uint32_t frac = audiokit::audio_alloc(8);
    // With no samples to ramp over, a target at or above the start gives the largest rate, and a
    // lower one gives zero.
    EXPECT_EQ(kit::call(game::_getRate, 100.0, 100.0, 0, frac).s32(), 0x7FFF);
    EXPECT_EQ(kit::r16(frac), 0xFFFF);
    EXPECT_EQ(kit::call(game::_getRate, 100.0, 50.0, 0, frac).s32(), 0);
    EXPECT_EQ(kit::r16(frac), 0);
    // A ramp from 1000 to 4000 over 448 samples: (4000 / 1000)^(8 / 448) per group of eight.
    audiokit::plant_synth_data();
    const int32_t whole = kit::call(game::_getRate, 1000.0, 4000.0, 448, frac).s32();
    // The whole part is returned and the fraction is stored in 65536ths. Four to the power 1/56 is
    // about 1.025, so the whole part is 1.
    EXPECT_NEAR(whole + kit::r16(frac) / 65536.0, std::pow(4.0, 8.0 / 448), 0.001);
}

}  // namespace
}  // namespace audiotest
