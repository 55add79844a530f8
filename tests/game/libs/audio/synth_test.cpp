// The synthesiser: frames, chunks, players and their due times.
#include "lib_fixture.h"

namespace audiotest {
namespace {

// Drives the synthesiser's frame routine and checks the command list, the clock and the order of
// player calls. A frame is cut into chunks, each opening with a segment command and ending in
// saves to the output buffer, while players run as the clock reaches their due times. A player's
// return value moves its next due time on, and the time stamp it sees is rounded down to a
// multiple of 16. The last test covers the word that holds the current synthesiser, which a second
// set-up leaves alone and closing clears.
TEST_F(LibTest, AFrameIsRenderedInChunksOfAtMost160Samples) {
    rig_.start();
    rig_.add_player([](recomp_context*) { return 1000000u; });
    const uint32_t cmd = audiokit::list_address, count = audiokit::audio_alloc(16), out = 0x00300000;
    const uint32_t end = kit::call(game::alAudioFrame, cmd, count, out, 370).u32();
    const auto cmds = commands(cmd, end);
    EXPECT_EQ(kit::rs32(count), static_cast<int32_t>(cmds.size()));
    EXPECT_EQ(kit::rs32(rig_.synth() + 0x20), 370);
    std::vector<uint32_t> segments, saves, sizes;
    for (size_t i = 0; i < cmds.size(); i++) {
        if (cmds[i].first == 0x07000000) segments.push_back(static_cast<uint32_t>(i));
        if (cmds[i].first >> 24 == 6) {
            saves.push_back(cmds[i].second);
            // The command before a save carries its size in bytes. At 4 bytes per stereo sample,
            // 370 samples split into 160, 160 and 50, giving 640, 640 and 200.
            sizes.push_back(cmds[i - 1].second);
        }
    }
    // The three chunks append equally many commands, so they start at 0, one third and two thirds
    // of the list.
    EXPECT_EQ(segments, (std::vector<uint32_t>{0, static_cast<uint32_t>(cmds.size() / 3), static_cast<uint32_t>(2 * cmds.size() / 3)}));
    EXPECT_EQ(saves, (std::vector<uint32_t>{out, out + 640, out + 1280}));
    EXPECT_EQ(sizes, (std::vector<uint32_t>{640, 640, 200}));
}

TEST_F(LibTest, NoPlayersMeansAnEmptyListAndNoOutput) {
    rig_.start();
    const uint32_t cmd = audiokit::list_address, count = audiokit::audio_alloc(16);
    // The mark shows that the count is written even when nothing is rendered.
    kit::w32(count, 77);
    EXPECT_EQ(kit::call(game::alAudioFrame, cmd, count, 0x00300000, 736).u32(), cmd);
    EXPECT_EQ(kit::rs32(count), 0);
    EXPECT_EQ(kit::rs32(rig_.synth() + 0x20), 0) << "time does not move";
}

TEST_F(LibTest, PlayersAreCalledWhenDueNearestTheHeadFirst) {
    rig_.start();
    std::vector<std::pair<char, int32_t>> calls;
    const uint32_t synth = rig_.synth();
    auto player = [&](char name, uint32_t us) {
        return [&calls, name, us, synth](recomp_context*) {
            calls.push_back({name, kit::rs32(synth + 0x1C)});
            return us;
        };
    };
    const uint32_t a = rig_.add_player(player('a', 10000));  // 441 samples
    rig_.add_player(player('b', 10000));
    rig_.render(736);  // both due at 0, then both at 441: the head (b, added last) first
    EXPECT_EQ(calls, (std::vector<std::pair<char, int32_t>>{{'b', 0}, {'a', 0}, {'b', 432}, {'a', 432}}));
    calls.clear();
    kit::w32(a + 0x10, 1000);  // a due at 1000 stamps its events 992
    rig_.render(736);
    // This frame runs from 736 to 1472. Player b is due at 882 and 1323, stamped 880 and 1312, and
    // a, moved to 1000, comes again at 1441, stamped 1440.
    EXPECT_EQ(calls, (std::vector<std::pair<char, int32_t>>{{'b', 880}, {'a', 992}, {'b', 1312}, {'a', 1440}}));
    // A frame of 0 samples calls only overdue players and appends nothing.
    calls.clear();
    // The clock stands at 1472, so 1400 is already past, while b is not due until 1764.
    kit::w32(a + 0x10, 1400);
    rig_.render(0);
    EXPECT_EQ(calls, (std::vector<std::pair<char, int32_t>>{{'a', 1392}}));
    EXPECT_EQ(rig_.last_command_count, 0);
    // Removing a player that is not in the list changes nothing.
    const uint32_t stranger = audiokit::audio_alloc(32);
    const uint32_t head = kit::r32(synth);
    kit::call(game::alSynRemovePlayer, synth, stranger);
    EXPECT_EQ(kit::r32(synth), head);
    // The head is b, added last, so taking it out leaves a in front.
    kit::call(game::alSynRemovePlayer, synth, head);
    EXPECT_EQ(kit::r32(synth), a);
}

TEST_F(LibTest, InitOnlyOnceAndCloseClearsTheWord) {
    rig_.start();
    const uint32_t other = audiokit::audio_alloc(0x50);
    kit::call(game::alInit, other, rig_.config());
    EXPECT_EQ(kit::r32(0x800E4E70u), rig_.synth());
    EXPECT_EQ(kit::r32(other + 0x30), 0u) << "the second synthesiser was not built";
    // Gives the list an entry, so that the zero head after closing shows it was really emptied.
    rig_.add_player([](recomp_context*) { return 1000u; });
    kit::call(game::alClose, rig_.synth());
    EXPECT_EQ(kit::r32(0x800E4E70u), 0u);
    EXPECT_EQ(kit::r32(rig_.synth()), 0u) << "no players after alSynDelete";
}

}  // namespace
}  // namespace audiotest
