// QueueFree: the object is taken from its owner's word into the next entry of the deferred
// free queue; an unknown kind or a full queue stops the game.
#include "kit.h"
#include "queues/queues.h"

namespace {

class FreeQueueTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        queue_ = kit::alloc(0x808, 8);
        holder_ = kit::alloc(4);
    }
    void queue(uint32_t object, uint32_t kind, uint32_t frames) {
        kit::w32(holder_, object);
        kit::call(game::QueueFree, queue_, holder_, kind, frames);
    }
    uint32_t queue_ = 0, holder_ = 0;
};

TEST_F(FreeQueueTest, EntriesAreAppendedAndTheOwnersWordCleared) {
    queue(0x80401000u, 6, 0);
    queue(0x80402000u, 8, 0x10002);
    EXPECT_EQ(kit::r16(queue_ + 0x800), 2);
    EXPECT_EQ(kit::r32(holder_), 0u);
    EXPECT_EQ(kit::r32(queue_), 0x80401000u);
    EXPECT_EQ(kit::r16(queue_ + 4), 6);
    EXPECT_EQ(kit::r16(queue_ + 6), 0);
    EXPECT_EQ(kit::r32(queue_ + 8), 0x80402000u);
    EXPECT_EQ(kit::r16(queue_ + 12), 8);
    EXPECT_EQ(kit::r16(queue_ + 14), 2) << "frames are a halfword";
}

TEST_F(FreeQueueTest, AnUnknownKindOrAFullQueueStopsTheGame) {
    EXPECT_EQ(kit::crashed([&] { queue(0x80401000u, 9, 0); }), 0x800CC120u);
    for (uint32_t i = 0; i < 255; i++) queue(0x80401000u + 8 * i, 7, 0);
    EXPECT_EQ(kit::r16(queue_ + 0x800), 255);
    EXPECT_EQ(kit::crashed([&] { queue(0x80409000u, 7, 0); }), 0x800CC120u);
    EXPECT_EQ(kit::r32(holder_), 0x80409000u) << "nothing was taken";
}

}  // namespace
