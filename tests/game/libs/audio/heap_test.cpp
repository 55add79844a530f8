// The audio heap, the faulted-thread query, and set-up on an exhausted heap.
#include "kit.h"
#include "libs/audio/audio.h"
#include "synth_rig.h"

namespace {

// These tests call the heap's set-up and allocation routines on addresses in console memory and
// read back the four-word heap record: base, next free address, length, and a last word that
// set-up clears. The later tests start a whole synthesiser on a heap that cannot hold it. They do
// so in a forked child, because a failed set-up ends the process with exit code 1, and then
// compare what the child printed.
class AudioHeapTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        audiokit::audio_reset();
    }
};

TEST_F(AudioHeapTest, InitAlignsTheBaseAndKeepsTheEnd) {
    const uint32_t heap = audiokit::audio_alloc(16);
    struct Case {
        uint32_t buffer, base, length;
    };
    // A base 8 bytes off alignment moves up to 0x80200010, and the length drops by the same 8
    // bytes, 0x12000 - 8 = 0x11FF8. An aligned base keeps its full length.
    for (const Case& c : {Case{0x80200008, 0x80200010, 0x11FF8}, Case{0x80200010, 0x80200010, 0x12000}}) {
        // The non-zero mark makes the zero checked below proof that set-up wrote the word.
        kit::w32(heap + 12, 99);
        kit::call(game::alHeapInit, heap, c.buffer, 0x12000);
        EXPECT_EQ(kit::r32(heap + 0), c.base);
        EXPECT_EQ(kit::r32(heap + 4), c.base);
        EXPECT_EQ(kit::r32(heap + 8), c.length);
        EXPECT_EQ(kit::r32(heap + 12), 0u);
        EXPECT_EQ(kit::r32(heap) + kit::r32(heap + 8), c.buffer + 0x12000) << "the heap ends where the buffer ends";
    }
}

TEST_F(AudioHeapTest, AllocRoundsToSixteenAndReturnsZeroWhenFull) {
    const uint32_t heap = audiokit::audio_alloc(16);
    kit::call(game::alHeapInit, heap, 0x80200000u, 0x100);
    EXPECT_EQ(kit::call(game::alHeapAlloc, 0, 0, heap, 3, 7).u32(), 0x80200000u);  // 21 -> 32 bytes
    EXPECT_EQ(kit::r32(heap + 4), 0x80200020u);
    EXPECT_EQ(kit::call(game::alHeapAlloc, 0, 0, heap, 1, 0xE0).u32(), 0x80200020u);  // exactly to the end
    // One byte rounds up to 16, but the position already stands at 0x20 + 0xE0 = 0x100, the end.
    EXPECT_EQ(kit::call(game::alHeapAlloc, 0, 0, heap, 1, 1).u32(), 0u);
    EXPECT_EQ(kit::r32(heap + 4), 0x80200100u) << "a refused allocation changes nothing";
}

TEST_F(AudioHeapTest, FaultedThreadIsTheWordAt800E5144) {
    kit::w32(0x800E5144u, 0x80123450u);
    EXPECT_EQ(kit::call(game::__osGetCurrFaultedThread).u32(), 0x80123450u);
}

TEST_F(AudioHeapTest, SetUpOnAnExhaustedHeapStopsWithAMessage) {
    // 4 voices: 32 + 80 + 16 + 32 + 16 bytes fit in 512, the 880 bytes of voices do not.
    const auto r = kit::run_forked([] {
        synthkit::Options o;
        o.heap_size = 0x200;
        synthkit::Rig rig;
        rig.start(o);
        std::printf("set-up returned\n");
    });
    EXPECT_EQ(r.exit_code, 1);
    // The first five blocks take 176 bytes, so 512 - 176 = 336 are left, and four voices of 220
    // bytes make 880.
    EXPECT_EQ(r.err, "Audio: the audio heap is exhausted: the physical voices needs 880 bytes, 336 of 512 bytes are left\n");
    EXPECT_EQ(r.out.find("set-up returned"), std::string::npos);
}

TEST_F(AudioHeapTest, SetUpRefusesASizeThatWrapsThirtyTwoBits) {
    // A preset asking for 2^31 samples of delay memory: 2^32 bytes would wrap to 0.
    audiokit::plant_preset(1, static_cast<int32_t>(0x80000000u), {});
    // The preset is planted before the fork, so the child starts with it in its copy of the
    // memory.
    const auto r = kit::run_forked([] {
        synthkit::Options o;
        o.fx_kind = 1;
        synthkit::Rig rig;
        rig.start(o);
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Audio: the audio heap is exhausted: the effect delay memory needs 4294967296 bytes"), std::string::npos)
        << r.err;
}

}  // namespace
