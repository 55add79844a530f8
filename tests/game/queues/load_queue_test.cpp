// The asset load queue: requests wait in up to 31 slots; a run loads the immediate ones and,
// when it loaded nothing and the cool-down is over, the first deferred one; a flush loads all.
#include "kit.h"
#include "queues/queues.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace Q = game::queues;

class LoadQueueTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        queue_ = kit::alloc(0x208, 8);
        words_ = kit::alloc(4 * 40);
        // Every load answers 0x80A00000 + id.
        for (const auto& [address, name] : std::vector<std::pair<uint32_t, const char*>>{
                 {0x800960E0, "animated model"}, {0x80095EA0, "instance"}, {0x8009D914, "plain"},
                 {0x80098D14, "item"}, {0x8009A7E8, "image"}, {0x8009D7F8, "text"}})
            rec_.at(address, name, 2, [](uint8_t*, recomp_context* ctx) { return 0x80A00000u + kit::arg_u32(ctx, 0); });
    }
    void request(uint32_t slot, uint32_t id, uint32_t type, uint32_t deferred, uint32_t extra = 0) {
        kit::call(game::QueueAssetLoad, queue_, word(slot), extra, id, type, deferred);
    }
    void run(uint32_t flush = 0) { kit::call(game::ProcessAssetLoadQueue, queue_, flush); }
    uint32_t word(uint32_t slot) const { return words_ + 4 * slot; }
    uint32_t count() const { return kit::r16(queue_ + game::mem::asset_load_queue::count); }
    std::vector<uint32_t> loaded_ids() const {
        std::vector<uint32_t> ids;
        for (const auto& c : rec_.calls()) ids.push_back(c.args[0]);
        return ids;
    }
    kit::Recorder rec_;
    uint32_t queue_ = 0, words_ = 0;
};

TEST_F(LoadQueueTest, ThirtyOneRequestsWaitAndTheThirtySecondStops) {
    kit::w32(queue_ + 0x1F0, 0xFFFFFFFFu);
    kit::call(game::InitAssetLoadQueue, queue_);
    EXPECT_EQ(kit::r32(queue_ + 0x1F0), 0u);
    for (uint32_t i = 0; i < 31; i++) {
        kit::w32(word(i), 0xDEADBEEFu);
        request(i, 100 + i, 3, i & 1, 0x55);
        EXPECT_EQ(kit::r32(word(i)), 0u) << "the destination reads 0 until the load has run";
    }
    EXPECT_EQ(count(), 31u);
    const uint32_t e = queue_ + 16 * 30;
    EXPECT_EQ(kit::r32(e + game::mem::asset_load_entry::destination), word(30));
    EXPECT_EQ(kit::r32(e + game::mem::asset_load_entry::extra), 0x55u);
    EXPECT_EQ(kit::r32(e + game::mem::asset_load_entry::id), 130u);
    EXPECT_EQ(kit::r16(e + game::mem::asset_load_entry::type), 3u);
    EXPECT_EQ(kit::r8(e + game::mem::asset_load_entry::deferred), 0u);
    EXPECT_EQ(kit::crashed([&] { request(31, 131, 3, 0); }), 0x800CBD9Cu);
    EXPECT_EQ(kit::r32(queue_ + 16 * 31 + game::mem::asset_load_entry::id), 0u) << "slot 31 is never filled";
}

// Each load type reaches its loader with the id (type 0 with the extra argument too) and the
// result lands in the destination; types 6 and 7 stop when they run, 9 when queued; id 0
// clears its word and is dropped without a load.
TEST_F(LoadQueueTest, EachTypeLoadsThroughItsLoader) {
    const struct {
        uint32_t type;
        const char* loader;
    } types[] = {{0, "animated model"}, {1, "instance"}, {2, "plain"}, {3, "item"},
                 {4, "image"},          {5, "text"},     {8, "plain"}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.type);
        rec_.clear();
        request(0, 40 + t.type, t.type, 0, 0x77);
        run();
        ASSERT_EQ(rec_.calls().size(), 1u);
        EXPECT_EQ(rec_.calls()[0].name, t.loader);
        EXPECT_EQ(rec_.calls()[0].args[0], 40 + t.type);
        if (t.type == 0) {
            EXPECT_EQ(rec_.calls()[0].args[1], 0x77u);
        }
        EXPECT_EQ(kit::r32(word(0)), 0x80A00000u + 40 + t.type);
        EXPECT_EQ(count(), 0u);
    }
    rec_.clear();
    kit::w32(word(1), 0x1234u);
    request(1, 0, 3, 0);
    run();
    EXPECT_TRUE(rec_.calls().empty());
    EXPECT_EQ(kit::r32(word(1)), 0u);
    EXPECT_EQ(count(), 0u);

    for (uint32_t type : {6u, 7u}) {
        request(0, 5, type, 0);
        EXPECT_EQ(kit::crashed([&] { run(); }), 0x800CBE4Cu) << type;
        kit::call(game::InitAssetLoadQueue, queue_);
    }
    EXPECT_EQ(kit::crashed([&] { request(0, 5, 9, 0); }), 0x800CBD9Cu);
}

// One immediate and two deferred requests: the immediate one at the first run, the deferred
// ones three runs apart (the cool-down), one at a time.
TEST_F(LoadQueueTest, DeferredRequestsRunOneAtATimeAfterTheCoolDown) {
    request(0, 1, 3, 0);
    request(1, 2, 3, 1);
    request(2, 3, 3, 7);
    std::vector<std::vector<uint32_t>> by_run;
    for (int i = 0; i < 8; i++) {
        rec_.clear();
        run();
        by_run.push_back(loaded_ids());
        if (i == 0) {
            ASSERT_EQ(count(), 2u);
            EXPECT_EQ(kit::r32(queue_ + game::mem::asset_load_entry::id), 2u) << "the waiting requests moved to the front";
            EXPECT_EQ(kit::r32(queue_ + 16 + game::mem::asset_load_entry::id), 3u);
            EXPECT_EQ(kit::r8(queue_ + 32 + game::mem::asset_load_entry::deferred), 0u) << "the old slot of a moved request";
        }
    }
    EXPECT_EQ(by_run, (std::vector<std::vector<uint32_t>>{{1}, {}, {}, {2}, {}, {}, {3}, {}}));
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(kit::r16(game::mem::load_cooldown), 2u) << "lowered by the last run, which had nothing to do";
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(kit::r32(word(i)), 0x80A00001u + i);
}

// A deferred request waits while every run has immediate loads, then for the cool-down after
// the last of them.
TEST_F(LoadQueueTest, ADeferredRequestWaitsForARunWithoutOtherLoads) {
    request(0, 1, 3, 1);
    run();  // cool-down 0, nothing immediate: the deferred one runs
    EXPECT_EQ(loaded_ids(), (std::vector<uint32_t>{1}));
    request(1, 2, 3, 1);
    for (int i = 0; i < 4; i++) {
        request(2 + i, 10 + i, 3, 0);
        rec_.clear();
        run();
        EXPECT_EQ(loaded_ids(), (std::vector<uint32_t>{10u + i})) << i;
    }
    rec_.clear();
    for (int i = 0; i < 3; i++) run();
    EXPECT_EQ(loaded_ids(), (std::vector<uint32_t>{2}));
}

TEST_F(LoadQueueTest, AFlushRunsEveryRequestInOrder) {
    request(0, 1, 3, 1);
    request(1, 2, 2, 0);
    request(2, 3, 4, 1);
    kit::w16(game::mem::load_cooldown, 3);
    run(1);
    EXPECT_EQ(loaded_ids(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(kit::r16(game::mem::load_cooldown), 3u);
    rec_.clear();
    run(1);
    EXPECT_TRUE(rec_.calls().empty());
}

}  // namespace
