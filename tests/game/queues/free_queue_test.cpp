// The deferred free queue: QueueFree takes the object from its owner's word into the next
// entry; each drain step lowers the waiting entries' frames and releases those at 0 by their
// kind's routine; an unknown kind or a full queue stops the game.
#include "heap/heap.h"
#include "kit.h"
#include "queues/hooks.h"
#include "queues/queues.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace Q = game::queues;

class FreeQueueTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        queue_ = kit::alloc(0x808, 8);
        holder_ = kit::alloc(4);
    }
    void TearDown() override {
        game::hooks::reset();
        kit::RdramTest::TearDown();
    }
    void queue(uint32_t object, uint32_t kind, uint32_t frames) {
        kit::w32(holder_, object);
        kit::call(game::QueueFree, queue_, holder_, kind, frames);
    }
    void drain() { kit::call(game::func_800CC1B4, queue_); }
    uint32_t count() const { return kit::r16(queue_ + game::mem::free_queue::count); }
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

// Objects queued with 0 frames go at the next drain, with 2 at the third; the entries that
// wait keep their order around the ones released between them.
TEST_F(FreeQueueTest, EntriesWaitTheirFramesAndKeepTheirOrder) {
    kit::load_game_functions();
    kit::Recorder rec;
    rec.at(0x8008E7EC, "free", 3);  // HeapFree (kind 7)
    queue(0x80401000u, 7, 2);
    queue(0x80402000u, 7, 0);
    queue(0x80403000u, 7, 1);
    queue(0x80404000u, 7, 0);
    queue(0x80405000u, 7, 2);
    std::vector<std::vector<uint32_t>> freed;
    for (int step = 0; step < 4; step++) {
        rec.clear();
        drain();
        std::vector<uint32_t> objects;
        for (const auto& c : rec.calls()) objects.push_back(c.args[0]);
        freed.push_back(objects);
        if (step == 0) {
            ASSERT_EQ(count(), 3u);
            const uint32_t left[3][2] = {{0x80401000u, 1}, {0x80403000u, 0}, {0x80405000u, 1}};
            for (uint32_t i = 0; i < 3; i++) {
                EXPECT_EQ(kit::r32(queue_ + 8 * i), left[i][0]);
                EXPECT_EQ(kit::r16(queue_ + 8 * i + 4), 7u);
                EXPECT_EQ(kit::r16(queue_ + 8 * i + 6), left[i][1]);
            }
        }
    }
    EXPECT_EQ(freed, (std::vector<std::vector<uint32_t>>{
                         {0x80402000u, 0x80404000u}, {0x80403000u}, {0x80401000u, 0x80405000u}, {}}));
    EXPECT_EQ(count(), 0u);
}

// Every kind reaches its own release with the object; kind 6 goes through the object's class
// table (destructor entry +0x08, its adjustment added, flags 3), and a null kind-6 object is
// passed over.
TEST_F(FreeQueueTest, EachKindReachesItsRelease) {
    kit::load_game_functions();
    kit::Recorder rec;
    const struct {
        uint16_t kind;
        uint32_t address;
        const char* name;
    } kinds[] = {
        {0, 0x80096154, "animator"}, {1, 0x8009605C, "instance"},   {2, 0x800960C4, "animation"},
        {3, 0x80099544, "texture"},  {4, 0x8009A754, "image"},      {5, 0x8009D824, "text"},
        {7, 0x8008E7EC, "heap"},     {8, 0x8009D46C, "sound group"},
    };
    for (const auto& k : kinds) rec.at(k.address, k.name, 3);
    constexpr uint32_t kDestructor = 0x80123450;
    rec.at(kDestructor, "destructor", 2);
    const uint32_t object = kit::alloc(0x80);
    const uint32_t table = kit::alloc(0x20);
    kit::w32(object + Q::free_object_class, table);
    kit::w16(table + 0x08, 0xFFF8);  // the destructor is given object - 8
    kit::w32(table + 0x0C, kDestructor);

    for (const auto& k : kinds) queue(0x80500000u + 0x100u * k.kind, k.kind, 0);
    queue(object, 6, 0);
    queue(0, 6, 0);
    drain();
    const auto calls = rec.calls();
    ASSERT_EQ(calls.size(), 9u);
    for (std::size_t i = 0; i < 8; i++) {
        EXPECT_EQ(calls[i].name, kinds[i].name);
        EXPECT_EQ(calls[i].args[0], 0x80500000u + 0x100u * kinds[i].kind);
    }
    EXPECT_EQ(rec.calls_of("heap")[0].args[1], game::mem::free_block_tag);
    EXPECT_EQ(rec.calls_of("heap")[0].args[2], 0u);
    EXPECT_EQ(calls[8].name, "destructor");
    EXPECT_EQ(calls[8].args, (std::vector<uint32_t>{object - 8, 3}));
    EXPECT_EQ(count(), 0u);
}

TEST_F(FreeQueueTest, DrainMeetingAnUnknownKindStops) {
    kit::w32(queue_, 0x80401000u);
    kit::w16(queue_ + 4, 9);
    kit::w16(queue_ + game::mem::free_queue::count, 1);
    EXPECT_EQ(kit::crashed([&] { drain(); }), 0x800CC1B4u);
}

// A destructor that hands something else to the queue while it is drained: the new entry
// waits its own frames from the next drain on, after the entries that stayed.
TEST_F(FreeQueueTest, ObjectsQueuedDuringADrainWaitForTheNextOne) {
    kit::load_game_functions();
    kit::Recorder rec;
    constexpr uint32_t kDestructor = 0x80123450;
    const uint32_t owner_word = kit::alloc(4);
    rec.at(kDestructor, "destructor", 2, [&](uint8_t*, recomp_context*) {
        kit::w32(owner_word, 0x80407000u);
        kit::call(game::QueueFree, queue_, owner_word, 7, 0);
        return 0u;
    });
    rec.at(0x8008E7EC, "heap", 3);
    const uint32_t object = kit::alloc(0x80), table = kit::alloc(0x20);
    kit::w32(object + Q::free_object_class, table);
    kit::w32(table + 0x0C, kDestructor);
    queue(object, 6, 0);
    queue(0x80406000u, 7, 1);
    drain();
    ASSERT_EQ(count(), 2u);
    EXPECT_EQ(kit::r32(queue_), 0x80406000u);
    EXPECT_EQ(kit::r16(queue_ + 6), 0u);
    EXPECT_EQ(kit::r32(queue_ + 8), 0x80407000u);
    EXPECT_EQ(kit::r16(queue_ + 14), 0u);
    EXPECT_TRUE(rec.calls_of("heap").empty());
    drain();
    ASSERT_EQ(rec.calls_of("heap").size(), 2u);
    EXPECT_EQ(rec.calls_of("heap")[1].args[0], 0x80407000u);
    EXPECT_EQ(count(), 0u);
}

TEST_F(FreeQueueTest, SetUpClearsTheQueueOnceAndStopsTheSecondTime) {
    kit::w16(queue_ + game::mem::free_queue::count, 7);
    kit::w32(queue_ + 0x7F8, 0xFFFFFFFFu);
    kit::w32(queue_ + 0x800 + 4, 0x12345678u);
    kit::call(game::InitFreeQueue, queue_);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(kit::r32(queue_ + 0x7F8), 0u);
    EXPECT_EQ(kit::r32(queue_ + 0x804), 0x12345678u) << "nothing past the queue";
    EXPECT_EQ(kit::r16(game::mem::free_guard), 1u);
    EXPECT_EQ(kit::crashed([&] { kit::call(game::InitFreeQueue, queue_); }), 0x800CC0C0u);
}

// The edition's hook sees every request first; what it keeps never reaches the queue.
TEST_F(FreeQueueTest, TheHookCanKeepARequest) {
    static std::vector<std::array<uint32_t, 4>> seen;
    seen.clear();
    game::hooks::set(game::hooks::queues::queue_free, [](uint8_t*, recomp_context*, uint32_t q, uint32_t holder,
                                                          uint16_t kind, uint16_t frames) {
        seen.push_back({q, holder, kind, frames});
        return kind == 4;
    });
    queue(0x80401000u, 4, 3);
    queue(0x80402000u, 7, 1);
    EXPECT_EQ(seen, (std::vector<std::array<uint32_t, 4>>{{queue_, holder_, 4, 3}, {queue_, holder_, 7, 1}}));
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(kit::r32(queue_), 0x80402000u);
}

}  // namespace
