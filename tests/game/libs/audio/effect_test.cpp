// The effect unit: set-up from presets, parameters, delay memory spans.
#include "lib_fixture.h"

namespace audiotest {
namespace {

class EffectTest : public LibTest {
protected:
    // An effect unit built by alFxNew from preset `kind` on a heap whose memory is not clear.
    uint32_t build(uint8_t kind, uint32_t heap_size = 0x30000) {
        heap_ = audiokit::audio_alloc(16);
        const uint32_t buffer = audiokit::audio_alloc(heap_size);
        for (uint32_t i = 0; i < heap_size; i += 4) kit::w32(buffer + i, 0xDEADBEEF);
        kit::call(game::alHeapInit, heap_, buffer, heap_size);
        config_ = audiokit::audio_alloc(0x30);
        kit::w32(config_ + 0x18, 44100);
        kit::w8(config_ + 0x1C, kind);
        const uint32_t unit = audiokit::audio_alloc(0x30);
        kit::call(game::alFxNew, unit, config_, heap_);
        return unit;
    }
    uint32_t heap_ = 0, config_ = 0;
};

TEST_F(EffectTest, DelayMemoryOfSixtyFiveThousandSamplesOrMoreIsCleared) {
    audiokit::plant_synth_data();
    audiokit::plant_preset(1, 70000, {{0, 65600, 0x1000, 0, 0x7FFF, 0, 0, 0}});
    const uint32_t unit = build(1);  // a 16-bit clearing counter would never reach 70000
    const uint32_t base = kit::r32(unit + 0x14);
    EXPECT_EQ(kit::rs32(unit + 0x1C), 70000);
    for (uint32_t i = 0; i < 70000; i++) ASSERT_EQ(kit::r16(base + 2 * i), 0) << i;
    EXPECT_EQ(kit::r32(base + 140000), 0xDEADBEEFu) << "nothing past the delay memory";
}

TEST_F(EffectTest, PresetsParametersAndLowPass) {
    audiokit::plant_synth_data();
    audiokit::plant_preset(9, 4096, {{8, 800, 0x1111, 0x2222, 0x3333, 0, 0, 0}, {800, 1600, 0x4444, 0, 0x5555, 0, 0, 0x2000}});
    const uint32_t unit = build(9);  // kinds 7 and up use the table at 0x800E4FE8
    ASSERT_EQ(kit::r8(unit + 0x24), 2);
    const uint32_t d = kit::r32(unit + 0x20);
    EXPECT_EQ(kit::rs32(d + 0x04), 800);
    EXPECT_EQ(kit::rs16(d + 0x08), 0x2222);  // ffcoef
    EXPECT_EQ(kit::rs16(d + 0x0A), 0x1111);  // fbcoef
    EXPECT_EQ(kit::r32(d + 0x20), 0u) << "no low-pass on section 0";
    const uint32_t lp = kit::r32(d + 40 + 0x20);
    ASSERT_NE(lp, 0u);
    EXPECT_EQ(kit::rs16(lp + 0x00), 0x2000);
    EXPECT_EQ(kit::rs16(lp + 0x02), 0x4000 - 0x1000) << "fgain";
    EXPECT_EQ(kit::rs16(lp + 0x08 + 16), 0x1000);
    EXPECT_EQ(kit::rs16(lp + 0x08 + 18), 0x400) << "(h / K)^2 * K with h = 0x1000, K = 16384";

    // Parameter id 12: field 2 (fbcoef) of section 1; id 1 and below change nothing.
    const uint32_t value = audiokit::audio_alloc(4);
    kit::w32(value, 0x0777);
    kit::call(game::alFxParamHdl, unit, 12, value);
    EXPECT_EQ(kit::rs16(d + 40 + 0x0A), 0x0777);
    kit::w32(value, 1234567);
    kit::call(game::alFxParamHdl, unit, 3, value);  // field 1 of section 0: low 3 bits cleared
    EXPECT_EQ(kit::r32(d + 0x04), 1234560u);
}

TEST_F(EffectTest, SpansCrossingTheEndOfTheDelayMemoryAreSplit) {
    audiokit::plant_synth_data();
    audiokit::plant_preset(1, 4096, {{0, 800, 0, 0, 0x7FFF, 0, 0, 0}});
    const uint32_t unit = build(1);
    const uint32_t base = kit::r32(unit + 0x14), end = base + 8192;
    const uint32_t cmd = audiokit::audio_alloc(256);
    const uint32_t stop = kit::call(game::_saveBuffer, unit, end - 100, 0x6C0, 160, cmd).u32();
    const std::vector<Command> want = {{0x08000000, 0x06C00000 | 100}, {0x06000000, (end - 100) & 0x1FFFFFFF},
                                       {0x08000000, (0x6C0 + 100) << 16 | 220}, {0x06000000, base & 0x1FFFFFFF},
                                       {0x08000000, 320}};
    EXPECT_EQ(commands(cmd, stop), want);
    // A tap before the base is moved up by the memory's length.
    const uint32_t stop2 = kit::call(game::_loadBuffer, unit, base - 320, 0, 160, cmd).u32();
    const std::vector<Command> want2 = {{0x08000000, 320}, {0x04000000, (end - 320) & 0x1FFFFFFF}, {0x08000000, 320}};
    EXPECT_EQ(commands(cmd, stop2), want2);
}

TEST_F(EffectTest, ASectionFedByThePreviousOutputTapLoadsNothing) {
    audiokit::plant_preset(1, 8192, {{0, 800, 0, 0x2000, 0x7FFF, 0, 0, 0}, {800, 1600, 0, 0, 0x7FFF, 0, 0, 0}});
    synthkit::Options o;
    o.fx_kind = 1;
    rig_.start(o);
    const uint32_t unit = kit::r32(rig_.synth() + 0x34) + 0x20;
    const uint32_t cmd = audiokit::audio_alloc(0x4000), outp = audiokit::audio_alloc(16);
    const auto cmds = commands(cmd, kit::call(game::alFxPull, unit, outp, 160, 0, cmd).u32());
    // Section 0 loads its input and output taps; section 1 only its output tap.
    EXPECT_EQ(count_opcode(cmds, 4), 3u);
    // Section 0 has ffcoef and no low-pass or modulation: its output tap is saved twice, plus
    // the input save and section 1's output save.
    EXPECT_EQ(count_opcode(cmds, 6), 4u);
    EXPECT_EQ(cmds.back(), Command(0x0A000800, 0x06C00000 | 320));
}

TEST_F(EffectTest, KindZeroBuildsNoUnit) {
    rig_.start();
    const uint32_t main = kit::r32(rig_.synth() + 0x30);
    EXPECT_EQ(kit::r32(main + 0x14), 1u);
    EXPECT_EQ(kit::r32(kit::r32(main + 0x1C)), kit::r32(rig_.synth() + 0x34)) << "the auxiliary bus directly";
}

}  // namespace
}  // namespace audiotest
