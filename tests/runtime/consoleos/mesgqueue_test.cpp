/*
 * Tests the message-queue calls at two levels. The MesgQueueTest cases create or plant a queue
 * record in rdram, make calls that cannot block, and read the record's fields and ring slots back.
 * The BlockingTest cases let game threads sleep on a queue, so what counts there is who wakes and
 * when. Those threads append to log_ while run is going, and the log is compared once run has
 * returned.
 */
#include <thread>

#include "game_fixture.h"

namespace {

using consoleos_test::GameTest;
using consoleos_test::Log;
namespace mq = consoleos::os_mesg_queue;

class MesgQueueTest : public kit::RdramTest {
protected:
    // A 4-entry queue holding 3 messages with first = 2: slots 2, 3, 0 hold 0xA, 0xB, 0xC.
    uint32_t planted_queue() {
        const uint32_t q = kit::mesg_queue(4);
        const uint32_t array = kit::r32(q + mq::array);
        // Starting at slot 2 makes the three messages wrap past the end of the array. Slot 1 is
        // then the only free one, so a send and a jam must both land there, and index arithmetic
        // that forgets the modulo shows up.
        kit::w32(q + mq::first, 2);
        kit::w32(q + mq::valid_count, 3);
        kit::w32(array + 8, 0xA);
        kit::w32(array + 12, 0xB);
        kit::w32(array + 0, 0xC);
        return q;
    }
};

TEST_F(MesgQueueTest, CreateResetsTheRecord) {
    const uint32_t q = kit::alloc(0x18, 8);
    // Fills the record with ones first, so a field the create call leaves unwritten cannot pass
    // for a zero.
    for (uint32_t off = 0; off < 0x18; off += 4) kit::w32(q + off, 0xFFFFFFFF);
    kit::call(game::osCreateMesgQueue_recomp, q, 0x90001000u, 5);
    EXPECT_EQ(kit::r32(q + mq::receivers), 0u);
    EXPECT_EQ(kit::r32(q + mq::senders), 0u);
    EXPECT_EQ(kit::r32(q + mq::valid_count), 0u);
    EXPECT_EQ(kit::r32(q + mq::first), 0u);
    EXPECT_EQ(kit::r32(q + mq::count), 5u);
    EXPECT_EQ(kit::r32(q + mq::array), 0x90001000u);
}

TEST_F(MesgQueueTest, SendStoresAfterTheNewestAndJamBeforeTheOldest) {
    kit::on_game_thread([&] {
        const uint32_t q = planted_queue();
        const uint32_t array = kit::r32(q + mq::array);
        EXPECT_EQ(kit::send(q, 0xD, false), 0);
        EXPECT_EQ(kit::r32(array + 4), 0xDu);  // slot (2 + 3) mod 4 = 1
        EXPECT_EQ(kit::r32(q + mq::first), 2u);
        EXPECT_EQ(kit::r32(q + mq::valid_count), 4u);

        // The send above filled q, so the jam needs a freshly planted queue with a free slot.
        const uint32_t j = planted_queue();
        EXPECT_EQ(kit::jam(j, 0xE, false), 0);
        // A jam steps first back by one, (2 - 1) mod 4 = 1, and stores there. Receiving then reads
        // slots 1, 2, 3, 0.
        EXPECT_EQ(kit::r32(j + mq::first), 1u);
        EXPECT_EQ(kit::r32(kit::r32(j + mq::array) + 4), 0xEu);
        const uint32_t expected[] = {0xE, 0xA, 0xB, 0xC};
        for (uint32_t m : expected) EXPECT_EQ(kit::recv(j, false).message, m);
    });
}

TEST_F(MesgQueueTest, FullAndEmptyQueuesWithoutBlocking) {
    kit::on_game_thread([&] {
        const uint32_t q = kit::mesg_queue(2);
        EXPECT_EQ(kit::recv(q, false).result, -1);
        EXPECT_EQ(kit::send(q, 1, false), 0);
        EXPECT_EQ(kit::send(q, 2, false), 0);
        // Snapshots of the whole record and both 4-byte slots let the refused calls below be
        // checked for leaving no trace at all.
        const auto before = kit::read_bytes(q, 0x18);
        const auto contents = kit::read_bytes(kit::r32(q + mq::array), 8);
        // Every flag but 1 means "do not block".
        EXPECT_EQ(kit::call(game::osSendMesg_recomp, q, 3, 0).s32(), -1);
        EXPECT_EQ(kit::call(game::osJamMesg_recomp, q, 3, 2).s32(), -1);
        EXPECT_EQ(kit::read_bytes(q, 0x18), before);
        EXPECT_EQ(kit::read_bytes(kit::r32(q + mq::array), 8), contents);
        // A null message pointer consumes the oldest without storing it.
        EXPECT_EQ(kit::call(game::osRecvMesg_recomp, q, 0, 0).s32(), 0);
        EXPECT_EQ(kit::recv(q, false).message, 2u);
        EXPECT_EQ(kit::r32(q + mq::valid_count), 0u);
        // A queue of capacity 0 is always full and always empty.
        const uint32_t none = kit::mesg_queue(0);
        EXPECT_EQ(kit::send(none, 1, false), -1);
        EXPECT_EQ(kit::recv(none, false).result, -1);
    });
}

using BlockingTest = GameTest;

TEST_F(BlockingTest, BlockedSenderWakesWhenAReceiveFreesASlot) {
    run([&](uint8_t* rdram, recomp_context*) {
        const uint32_t q = kit::mesg_queue(1);
        // Takes up the single slot, so the blocking send in s has to wait.
        kit::send(q, 1, false);
        const uint32_t s = thread(3, 12, [&](uint8_t*, recomp_context*) {
            log("s sends");
            log("s result " + std::to_string(kit::send(q, 2, true)));
        });
        start(s);
        // s outranks main, so start ran it up to its blocked send. By now it is already linked in
        // the senders list.
        EXPECT_EQ(consoleos::peek_head(rdram, q + mq::senders), s);
        log("main receives " + std::to_string(kit::recv(q, true).message));  // s preempts here
        log("main receives " + std::to_string(kit::recv(q, true).message));
    });
    EXPECT_EQ(log_, (Log{"s sends", "s result 0", "main receives 1", "main receives 2"}));
}

TEST_F(BlockingTest, ReceiversWakeInPriorityOrderAndJamGoesFirst) {
    run([&](uint8_t*, recomp_context*) {
        const uint32_t q = kit::mesg_queue(4);
        // The threads start waiting in the order 3, 4, 5 but rank 4, 5, 3, so waking by arrival
        // would give a different log.
        for (auto [id, priority] : {std::pair{3u, 11}, {4u, 13}, {5u, 12}}) {
            // id is copied because the loop variable is gone by the time the thread wakes and logs
            // it.
            start(thread(id, priority, [&, id](uint8_t*, recomp_context*) {
                log(std::to_string(id) + " got " + std::to_string(kit::recv(q, true).message));
            }));
        }
        // All three wait now; each message wakes the best waiter, which preempts at once.
        kit::send(q, 1, false);
        kit::jam(q, 2, false);
        log("main");
        kit::send(q, 3, false);
        // No one waits now: a send and a jam queue up, and the jammed one comes out first.
        kit::send(q, 5, false);
        kit::jam(q, 6, false);
        log("then " + std::to_string(kit::recv(q, false).message));
        log("then " + std::to_string(kit::recv(q, false).message));
    });
    EXPECT_EQ(log_, (Log{"4 got 1", "5 got 2", "main", "3 got 3", "then 6", "then 5"}));
}

}  // namespace
