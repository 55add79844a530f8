// The title music's read-ahead on a small song built by hand: where the sequencer stands
// after it, the voices it stops, and the tempo byte's step length. The expected positions are
// worked out by hand from the sequencer's rules in the comments.
#include <utility>

#include "audio/audio.h"
#include "features/sound/sound_fixture.h"
#include "memory/memory.h"

namespace {

using namespace sndtest;
namespace entry = game::mem::sound_entry;
namespace trk = game::mem::sound_track;
namespace def = game::mem::sound_def;

constexpr uint32_t kPlayers = 0x80110000, kTracks = 0x80111000, kHeader = 0x80112000, kEvents = 0x80113000;
constexpr uint32_t kPlayer = kPlayers + 2 * entry::size;  // title player index 2
constexpr uint32_t kSong = 77;

std::vector<std::pair<uint32_t, uint32_t>> g_stops;
void stop_double(uint8_t*, recomp_context* ctx) { g_stops.push_back({kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1)}); }

class ReadAheadTest : public SoundTest {
protected:
    kit::Doubles doubles_;
    void SetUp() override {
        SoundTest::SetUp();
        g_stops.clear();
        doubles_.replace(game::VoiceStop, stop_double);
        kit::w32(game::mem::entries, kPlayers);
        kit::w32(0x800D80A0, 2);
        kit::w32(0x800D80A4, kSong);
        kit::w32(kPlayer + entry::tracks, kTracks);
        kit::w32(kPlayer + entry::def, kHeader);
        kit::w32(kPlayer + entry::id, kSong);
        kit::w8(kPlayer + entry::state, 2);
        kit::w8(kPlayer + entry::loop, 1);  // loops
        kit::w32(kHeader + def::stream, kEvents);
        for (uint32_t t = 0; t < 32; t++) {
            kit::w32(kTracks + trk::size * t + trk::voice_id, 500 + t);  // voice id
            kit::w8(kTracks + trk::size * t + trk::slot, static_cast<uint8_t>(t + 3));  // voice slot
        }
    }
    void song(uint8_t tracks, const std::vector<uint8_t>& events, uint32_t end, uint32_t loop) {
        kit::w8(kHeader + def::tracks + 3, static_cast<uint8_t>(0xE0 | tracks));  // the high bits are not the count
        kit::w32(kHeader + def::length, end);
        kit::w32(kHeader + def::loop, loop);
        kit::write_bytes(kEvents, events.data(), events.size());
    }
    static void tick() {
        recomp_context ctx{};
        ctx.gpr[reg::sp] = 0xFFFFFFFF80180000ull;
        game::morva_intro_music(kit::rdram(), &ctx);
    }
    static uint32_t track(uint32_t t, uint32_t field) { return kTracks + trk::size * t + field; }
};

// Track 0: C := 0x11, A := 0x22 << 8, tempo 25 (step length 125000 / 1250 - 1 = 99). Track 1:
// B from lo 0x34, hi 0x81: (0x134 << 2) - 16384 = -15152; D := floor(sqrt(50)) = 7; E := 0x55;
// A := 0 (no bit 2). From offset 10 on, both tracks wait on 0xFF and the song loops there.
const std::vector<uint8_t> kTempoSong = {0x0D, 0x11, 0x22, 0x40, 25, 0x70, 0x34, 0x81, 50, 0x55, 0xFF, 0xFF};

TEST_F(ReadAheadTest, ARequestWaitsForTheTitleSongAndReadsAheadPastTick12946) {
    song(2, kTempoSong, 12, 10);
    kit::w32(track(1, trk::offset), 0x1234);  // value A: cleared by an event without bit 2
    kit::w8(track(0, trk::volume), 9);        // value D of track 0: no event sets it
    morva::request_intro_read_ahead();
    kit::w8(kPlayer + entry::state, 1);  // not playing yet
    tick();
    EXPECT_EQ(kit::r32(kPlayer + entry::elapsed), 0u);
    EXPECT_TRUE(g_stops.empty());
    kit::w8(kPlayer + entry::state, 2);
    kit::w32(kPlayer + entry::id, kSong + 1);  // another song
    tick();
    EXPECT_TRUE(g_stops.empty());
    kit::w32(kPlayer + entry::id, kSong);
    tick();
    // Steps at ticks 0, 100, ..., 12900; the ticks after 12900 count the step counter up to
    // 46 and the tick to 12947. The loop at each later step puts the offset back to 10.
    EXPECT_EQ(kit::r32(kPlayer + entry::elapsed), 12947u);
    EXPECT_EQ(kit::r32(kPlayer + entry::cursor), 10u);
    EXPECT_EQ(kit::r8(kPlayer + entry::divider), 99u);
    EXPECT_EQ(kit::r8(kPlayer + entry::counter), 46u);
    EXPECT_EQ(kit::r32(track(0, trk::offset)), 0x2200u);
    EXPECT_EQ(kit::r8(track(0, trk::instrument)), 0x11u);
    EXPECT_EQ(kit::r8(track(0, trk::volume)), 9u);
    EXPECT_EQ(kit::rs16(track(1, trk::pitch)), -15152);
    EXPECT_EQ(kit::r8(track(1, trk::volume)), 7u);
    EXPECT_EQ(kit::r8(track(1, trk::pan)), 0x55u);
    EXPECT_EQ(kit::r32(track(1, trk::offset)), 0u);
    EXPECT_EQ(kit::r8(track(0, trk::wait)), 0u);
    EXPECT_EQ(g_stops, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 500}, {4, 501}}));
    g_stops.clear();
    tick();  // served once
    EXPECT_TRUE(g_stops.empty());
    EXPECT_EQ(kit::r32(kPlayer + entry::elapsed), 12947u);
}

TEST_F(ReadAheadTest, ASongWithoutLoopStopsAtItsEnd) {
    song(2, kTempoSong, 12, 10);
    kit::w8(kPlayer + entry::loop, 0);
    morva::request_intro_read_ahead();
    tick();
    // The first loop comes at the step of tick 100.
    EXPECT_EQ(kit::r32(kPlayer + entry::elapsed), 101u);
    EXPECT_EQ(kit::r32(kPlayer + entry::cursor), 10u);
    EXPECT_EQ(kit::r8(kPlayer + entry::counter), 0u);
    EXPECT_EQ(g_stops.size(), 2u);
}

TEST_F(ReadAheadTest, ASongAlreadyPastTheIntroIsOnlyStopped) {
    song(3, kTempoSong, 12, 10);
    kit::w32(kPlayer + entry::elapsed, 13000);
    kit::w32(kPlayer + entry::cursor, 4);
    kit::w8(kPlayer + entry::divider, 7);
    kit::w8(kPlayer + entry::counter, 2);
    morva::request_intro_read_ahead();
    tick();
    EXPECT_EQ(kit::r32(kPlayer + entry::elapsed), 13000u);
    EXPECT_EQ(kit::r32(kPlayer + entry::cursor), 4u);
    EXPECT_EQ(kit::r8(kPlayer + entry::divider), 7u);
    EXPECT_EQ(kit::r8(kPlayer + entry::counter), 2u);
    EXPECT_EQ(g_stops, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 500}, {4, 501}, {5, 502}}));
}

TEST_F(ReadAheadTest, TheTempoByteSetsTheStepLength) {
    // (low 8 bits of 125000 / (t x 50)) - 1; 0 for t = 0.
    const struct {
        uint8_t tempo, step_length;
    } cases[] = {{0, 0}, {25, 99}, {1, 195}, {250, 9}, {2, 225}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tempo));
        // One track, one control event; the song ends with it and does not loop.
        song(1, {0x01, 0x40, c.tempo}, 3, 0);
        kit::w8(kPlayer + entry::loop, 0);
        kit::w32(kPlayer + entry::elapsed, 0);
        kit::w32(kPlayer + entry::cursor, 0);
        kit::w8(kPlayer + entry::divider, 3);
        kit::w8(kPlayer + entry::counter, 3);
        morva::request_intro_read_ahead();
        tick();
        EXPECT_EQ(kit::r8(kPlayer + entry::divider), c.step_length);
        EXPECT_EQ(kit::r32(kPlayer + entry::elapsed), 1u);
    }
}

TEST_F(ReadAheadTest, EveryTickIsCounted) {
    const uint64_t before = morva::music_ticks();
    for (int i = 0; i < 5; i++) tick();
    EXPECT_EQ(morva::music_ticks(), before + 5);
}

}  // namespace
