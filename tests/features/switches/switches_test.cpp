// The features' switches, each read once per process: every case runs in a child of a parent
// that never reads them.
#include <cstdio>

#include "features/sound/sound_fixture.h"
#include "diagnostics/diagnostics.h"
#include "memory/memory.h"

namespace {

using namespace sndtest;
namespace mgr = game::audio_mgr;

TEST(HeapTraceSwitchTest, OnlyASetValueOtherThan0TurnsTheTraceOn) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"00", true}, {"no", true}, {"1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        const kit::ChildResult r = kit::run_forked([&] {
            kit::ScopedEnv env("MORVA_HEAP_TRACE", c.value);
            std::printf("%d\n", morva::heap_trace_enabled() ? 1 : 0);
        });
        EXPECT_EQ(r.out, c.on ? "1\n" : "0\n");
    }
}

class MusicLogTest : public SoundTest {};

// Two voice starts through the game's VoicePlay, the second from a record a restored sample
// replaced: one "add" line each, with the game's own length and flags; then a setter and a
// stop through the game's voice functions.
TEST_F(MusicLogTest, EveryVoiceStartWritesOneAddLine) {
    constexpr uint32_t kVoices = 0x80120000, kFree = 0x80121000, kOut = 0x80122000;
    constexpr uint32_t kRecordA = 0x80100000, kRecordB = 0x80100020, kData = 0x80101000;
    const std::vector<uint8_t> own(64, 0x5A);
    const kit::TempDir logs;
    const kit::ChildResult r = kit::run_forked([&] {
        kit::ScopedEnv env("MORVA_MUSIC_LOG", (logs / "music.log").c_str());
        morva::install_sound_hooks();
        kit::w32(game::mem::voices, kVoices);
        kit::w32(game::mem::free_voices, kFree);
        kit::w8(kFree + 0, 4);
        kit::w8(kFree + 1, 9);
        kit::w32(game::mem::voice_ids, 40);
        plant_record(kRecordA, 0x1, 32, kData, own);
        plant_record(kRecordB, 0x4, 3, kData, own);
        kit::write_file(pack_ / (expected_name(3, 0x4, own) + ".wav"), mono16({1, 2, 3}));
        // (slot out, id out, wave, offset; word1, word2, byte, pitch, volume, pan, steal)
        kit::call(game::VoicePlay, kOut, kOut + 4, kRecordA, 0u, 0x11111111u, 0x22222222u, 0x1FFu, 0x12345u, 0x180u,
                  0x7Fu, 0u);
        kit::call(game::VoicePlay, kOut, kOut + 4, kRecordB, 0u, 7u, 8u, 1u, 2u, 3u, 4u, 0u);
        kit::call(game::VoiceSetVolume, 9u, 42u, 0x1234u);
        kit::call(game::VoiceStop, 9u, 42u);
        std::fflush(nullptr);
        std::printf("%08x %u\n", kit::r32(kRecordB + 0x0), kit::r32(kRecordB + 0x4));
    });
    EXPECT_EQ(r.out, "00000008 6\n");  // the second record plays the restored sample
    EXPECT_EQ(kit::read_file(logs / "music.log"),
              "0 add 4 41 80100000 64 32 1 286331153 572662306 255 9029 128 127\n"
              "0 add 9 42 80100020 64 3 4 7 8 1 2 3 4\n"
              "0 vol 9 42 4660\n"
              "0 stop 9 42\n");
}

// The intro log: the title player's state at tick 0, then where a real intro left it when the
// title screen came, against the start stepped on by the read-ahead's sequencer. The song: one
// step of two tracks (C := 0x11, A := 0x2200, tempo 25 -> step length 99 on track 0; B :=
// -15152, D := 7, E := 0x55 on track 1) leaves the offset at 10.
TEST(IntroLogSwitchTest, TheTitleScreensPositionIsCheckedOnce) {
    constexpr uint32_t kPlayers = 0x80110000, kTracks = 0x80111000, kHeader = 0x80112000, kEvents = 0x80113000;
    const uint8_t events[] = {0x0D, 0x11, 0x22, 0x40, 25, 0x70, 0x34, 0x81, 50, 0x55, 0xFF, 0xFF};
    for (uint8_t e : {0x55, 0x56}) {
        SCOPED_TRACE(e);
        const kit::ChildResult r = kit::run_forked([&] {
            kit::ScopedEnv env("MORVA_INTRO_LOG", "1");
            kit::reset();
            kit::w32(game::mem::entries, kPlayers);
            kit::w32(0x800D80A4, 77);
            kit::w8(0x800D80A8, 1);
            kit::w32(kPlayers + 0x00, kTracks);
            kit::w32(kPlayers + 0x04, kHeader);
            kit::w32(kPlayers + 0x14, 77);
            kit::w8(kPlayers + 0x18, 2);
            kit::w8(kPlayers + 0x1D, 1);
            kit::w8(kHeader + 0x03, 2);
            kit::w32(kHeader + 0x08, 12);
            kit::w32(kHeader + 0x0C, 10);
            kit::w32(kHeader + 0x14, kEvents);
            kit::write_bytes(kEvents, events, sizeof events);
            recomp_context ctx{};
            game::morva_intro_music(kit::rdram(), &ctx);  // the start, at tick 0
            kit::w32(kPlayers + 0x0C, 1);
            kit::w32(kPlayers + 0x10, 10);
            kit::w8(kPlayers + 0x19, 99);
            kit::w32(kTracks + 0x04, 0x2200);
            kit::w8(kTracks + 0x0B, 0x11);
            kit::w16(kTracks + 16 + 0x08, 0xC4D0);
            kit::w8(kTracks + 16 + 0x0C, 7);
            kit::w8(kTracks + 16 + 0x0D, e);  // 0x56: one track field differs
            game::morva_intro_music(kit::rdram(), &ctx);  // the intro still runs
            kit::w8(0x800D80A8, 0);
            game::morva_intro_music(kit::rdram(), &ctx);
            game::morva_intro_music(kit::rdram(), &ctx);  // once a run
        });
        EXPECT_EQ(r.err, std::string("intro music: title screen at tick 1 (offset 10); reading ahead ") +
                             (e == 0x55 ? "matches" : "DIFFERS") + "\n");
    }
}

TEST(AssetFolderSwitchTest, AMissingFolderLeavesEveryLoadToTheGame) {
    const kit::ChildResult r = kit::run_forked([&] {
        kit::ScopedEnv env("MORVA_ASSET_DIR", "/nonexistent/morva-assets");
        kit::ScopedEnv log("MORVA_ASSET_LOG", "1");
        kit::reset();
        kit::w32(0x80100000 + 8, 100);  // a directory entry: type 0, 100 bytes
        morva::asset_entry_read(kit::rdram(), 0x123, 0x80100000);
        std::printf("size %u read %d\n", kit::r32(0x80100000 + 8), morva::asset_read(kit::rdram(), 0x80110000, 100) ? 1 : 0);
    });
    EXPECT_EQ(r.out, "Asset files: loading 0x123 (type 0, 100 bytes)\nsize 100 read 0\n");
}

}  // namespace
