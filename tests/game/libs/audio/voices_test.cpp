// Binding virtual voices to physical voices, stealing, and the event records.
#include "lib_fixture.h"

namespace audiotest {
namespace {

class VoicesTest : public LibTest {
protected:
    // The events queued on a physical voice's envelope mixer, in order: (time, type).
    std::vector<std::pair<int32_t, int16_t>> queued(uint32_t pv) {
        std::vector<std::pair<int32_t, int16_t>> v;
        for (uint32_t e = kit::r32(kit::r32(pv + 0x0C) + 0x3C); e != 0; e = kit::r32(e)) v.push_back({kit::rs32(e + 4), kit::rs16(e + 8)});
        return v;
    }
};

TEST_F(VoicesTest, FreeVoicesAreTakenLastInFirstOut) {
    synthkit::Options o;
    o.voices = 3;
    rig_.start(o);
    const uint32_t pvoices = kit::r32(rig_.synth() + 0x04);  // first on the free list: set up last
    const uint32_t v1 = rig_.new_voice();
    EXPECT_EQ(kit::r32(v1 + 8), pvoices);
    EXPECT_EQ(kit::r32(pvoices + 8), v1);
    const uint32_t v2 = rig_.new_voice();
    // A voice freed and released is reused first, within the same frame.
    kit::call(game::_freePVoice, rig_.synth(), kit::r32(v2 + 8));
    const uint32_t v3 = rig_.new_voice();
    EXPECT_EQ(kit::r32(v3 + 8), kit::r32(v2 + 8));
}

TEST_F(VoicesTest, StealingTakesTheLowestPriorityNearestTheTail) {
    synthkit::Options o;
    o.voices = 3;
    rig_.start(o);
    const uint32_t high = rig_.new_voice(12), low_a = rig_.new_voice(7), low_b = rig_.new_voice(7);
    ASSERT_NE(kit::r32(low_b + 8), 0u);
    EXPECT_EQ(rig_.new_voice(5), 0u) << "nothing at or below priority 5";
    kit::w32(rig_.synth() + 0x1C, 3200);  // paramSamples of the player being called
    const uint32_t pv_a = kit::r32(low_a + 8);
    const uint32_t taker = rig_.new_voice(10);
    ASSERT_NE(taker, 0u);
    // The allocated list holds the last bound first: low_b, low_a, high; the one found last wins.
    EXPECT_EQ(kit::r32(taker + 8), pv_a);
    EXPECT_EQ(kit::r32(low_a + 8), 0u);
    EXPECT_EQ(kit::rs32(pv_a + 0xD8), 512);
    EXPECT_NE(kit::r32(high + 8), 0u);
    // Fade-out at T, stop at T + 512; the new owner's events come 512 samples late as well.
    const uint32_t table = rig_.pcm16_table(std::vector<int16_t>(64, 0));
    recomp_context ctx{};
    recomp::init_context(&ctx);
    recomp::set_gpr32(&ctx, reg::sp, kit::stack_top - 0x800);
    rig_.start_voice(&ctx, taker, table, 1.0f, 0x7FFF, 64, 200, 0);
    const auto events = queued(pv_a);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], std::make_pair(3200, int16_t{11}));
    EXPECT_EQ(events[1], std::make_pair(3712, int16_t{15}));
    EXPECT_EQ(events[2], std::make_pair(3712, int16_t{13}));
    // Another request at 10 takes low_b (priority 7), never pv_a while it is being taken.
    const uint32_t pv_b = kit::r32(low_b + 8);
    const uint32_t again = rig_.new_voice(10);
    EXPECT_EQ(kit::r32(again + 8), pv_b);
}

TEST_F(VoicesTest, StartEventFieldsAndEffectMixLimit) {
    rig_.start();
    const uint32_t voice = rig_.new_voice(10, 1);
    const uint32_t table = rig_.pcm16_table(std::vector<int16_t>(64, 0));
    recomp_context ctx{};
    recomp::init_context(&ctx);
    recomp::set_gpr32(&ctx, reg::sp, kit::stack_top - 0x800);
    kit::w32(rig_.synth() + 0x1C, 992);
    for (uint8_t mix : {200, 100}) rig_.start_voice(&ctx, voice, table, 0.75f, 0x1234, 99, mix, 10000);
    const uint32_t mixer = kit::r32(kit::r32(voice + 8) + 0x0C);
    const uint32_t e = kit::r32(mixer + 0x3C);
    EXPECT_EQ(kit::rs32(e + 0x04), 992);
    EXPECT_EQ(kit::rs16(e + 0x08), 13);
    EXPECT_EQ(kit::rs16(e + 0x0A), 1) << "the voice's unity flag";
    EXPECT_EQ(kit::rf32(e + 0x0C), 0.75f);
    EXPECT_EQ(kit::rs16(e + 0x10), 0x1234);
    EXPECT_EQ(kit::r8(e + 0x12), 99);
    EXPECT_EQ(kit::r8(e + 0x13), 127) << "a mix with bit 7 set";
    EXPECT_EQ(kit::rs32(e + 0x14), 432) << "10 ms at 44100 Hz is 441 samples, rounded down to 16";
    EXPECT_EQ(kit::r32(e + 0x18), table);
    EXPECT_EQ(kit::r8(kit::r32(e) + 0x13), 100);
}

}  // namespace
}  // namespace audiotest
