// Restarting a model's animation: the frame counter back to 1 and every channel of every
// linked animation record handed to the channel reset, from the last record backwards.
#include "kit.h"
#include "models/models.h"
#include "recorder.h"

namespace {

class AnimationResetTest : public kit::RdramTest {};

TEST_F(AnimationResetTest, ResetsEveryChannelOfEveryLinkedRecord) {
    kit::load_game_functions();
    kit::Recorder rec;
    rec.at(0x80096E60, "reset", 1);  // ResetChannelTracks

    const uint32_t instance = kit::alloc(0x2B8);
    kit::w16(instance + 0x1F8, 40);
    // Two records: the last (linked at +0x004) with two channels, the one before it with one.
    auto record = [](uint32_t previous, uint32_t channels, int32_t count) {
        const uint32_t r = kit::alloc(0x24), header = kit::alloc(0x10);
        kit::w32(r + 0x10, previous);
        kit::w32(r + 0x14, channels);
        kit::w32(r + 0x20, header);
        kit::w32(header + 0x4, static_cast<uint32_t>(count));
        return r;
    };
    const uint32_t first_channels = kit::alloc(24), last_channels = kit::alloc(48);
    const uint32_t first = record(0, first_channels, 1);
    kit::w32(instance + 0x004, record(first, last_channels, 2));

    kit::call(game::ResetModelAnimation, instance);
    EXPECT_EQ(kit::r16(instance + 0x1F8), 1u);
    const auto calls = rec.calls_of("reset");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args[0], last_channels);
    EXPECT_EQ(calls[1].args[0], last_channels + 24);
    EXPECT_EQ(calls[2].args[0], first_channels);

    // No linked record: only the frame counter.
    rec.clear();
    kit::w32(instance + 0x004, 0);
    kit::w16(instance + 0x1F8, 9);
    kit::call(game::ResetModelAnimation, instance);
    EXPECT_EQ(kit::r16(instance + 0x1F8), 1u);
    EXPECT_TRUE(rec.calls().empty());
}

}  // namespace
