/*
 * Checks how messages posted from outside the console's threads reach console message queues.
 * Posts, and sends from a host thread, wait in a host queue until a console thread's queue call
 * delivers them, so the tests post first and then receive inside on_game_thread. What happens at a
 * full queue depends on the retry flag of the message's source.
 */
#include <thread>

#include "game_fixture.h"

namespace {

using consoleos::MessageSource;
namespace mq = consoleos::os_mesg_queue;

class HostMessagesTest : public kit::RdramTest {
protected:
    // Pending messages, retry flags and event bindings live outside the fixture and would carry
    // over into the next test, so they are cleared before the base class tears down.
    void TearDown() override {
        consoleos::drop_host_messages();
        consoleos::set_retry_flags({});
        for (uint32_t e : {4u, 5u, 6u, 9u}) kit::set_event(e, 0, 0);
        kit::RdramTest::TearDown();
    }
};

// The first flag is the lowest bit: the first four give 0x0F, the fifth is off, and the last two
// add 0x20 and 0x40, making 0x6F.
TEST_F(HostMessagesTest, RetrySetPacksTheSevenFlags) {
    consoleos::set_retry_flags({true, true, true, true, false, true, true});  // as the shell sets them
    EXPECT_EQ(consoleos::retry_set(), 0x6F);
    consoleos::set_retry_flags({});
    EXPECT_EQ(consoleos::retry_set(), 0);
}

TEST_F(HostMessagesTest, FullQueueKeepsRetriedMessagesAndDropsTheRest) {
    // Only the first flag, the timer's, is set.
    consoleos::set_retry_flags({true, false, false, false, false, false, false});
    kit::on_game_thread([&] {
        const uint32_t q = kit::mesg_queue(1);
        kit::send(q, 0xA, false);
        consoleos::post_host_message(q, 0x7, false, MessageSource::timer);    // retried
        consoleos::post_host_message(q, 0x4, false, MessageSource::retrace);  // dropped
        EXPECT_EQ(kit::recv(q, false).message, 0xAu);  // its delivery pass found the queue full
        EXPECT_EQ(kit::recv(q, false).message, 0x7u);  // the next pass had room
        EXPECT_EQ(kit::recv(q, false).result, -1);
    });
}

TEST_F(HostMessagesTest, HostThreadSendsGoThroughTheHostQueue) {
    const uint32_t q = kit::mesg_queue(1);
    kit::on_game_thread([&] { kit::send(q, 1, false); });
    // The test thread is not a game thread: its sends return 0 at once, even to a full queue,
    // and touch nothing until a console thread delivers.
    EXPECT_EQ(kit::send(q, 2, false), 0);
    // Even a blocking jam must return at once here, as the queue is full and no console thread is
    // receiving.
    EXPECT_EQ(kit::jam(q, 3, true), 0);
    // The count is still 1 because both messages are waiting in the host queue.
    EXPECT_EQ(kit::r32(q + mq::valid_count), 1u);
    kit::on_game_thread([&] {
        // Send-path messages have no retry flag: the full queue drops both.
        EXPECT_EQ(kit::recv(q, false).message, 1u);
        EXPECT_EQ(kit::recv(q, false).result, -1);
    });
    const uint32_t q2 = kit::mesg_queue(2);
    kit::send(q2, 4, false);
    // A jam keeps its meaning through the host queue: 5 goes to the front and is received before
    // the earlier 4.
    kit::jam(q2, 5, false);
    kit::on_game_thread([&] {
        EXPECT_EQ(kit::recv(q2, false).message, 5u);
        EXPECT_EQ(kit::recv(q2, false).message, 4u);
    });
}

TEST_F(HostMessagesTest, MessagesFromEachHostThreadArriveInOrder) {
    constexpr uint32_t per_thread = 200;
    // Room for all 400 messages, so none is dropped although no retry flag is set.
    const uint32_t q = kit::mesg_queue(2 * per_thread);
    std::thread a([&] {
        for (uint32_t i = 0; i < per_thread; i++) consoleos::post_host_message(q, 0xA0000 + i, false, MessageSource::timer);
    });
    std::thread b([&] {
        for (uint32_t i = 0; i < per_thread; i++) consoleos::post_host_message(q, 0xB0000 + i, false, MessageSource::retrace);
    });
    a.join();
    b.join();
    kit::on_game_thread([&] {
        uint32_t next_a = 0, next_b = 0;
        for (uint32_t i = 0; i < 2 * per_thread; i++) {
            const kit::Received r = kit::recv(q, false);
            ASSERT_EQ(r.result, 0);
            // The upper half tells the sending thread. The threads may interleave in any way, so
            // each sender's numbers are checked against its own counter.
            if ((r.message >> 16) == 0xA)
                EXPECT_EQ(r.message & 0xFFFF, next_a++);
            else
                EXPECT_EQ(r.message & 0xFFFF, next_b++);
        }
        EXPECT_EQ(next_a, per_thread);
        EXPECT_EQ(next_b, per_thread);
    });
}

TEST_F(HostMessagesTest, OnlyTheFourRecordedEventsBind) {
    const uint32_t q = kit::mesg_queue(4);
    kit::set_event(4, q, 0x44);
    kit::set_event(9, q, 0x99);
    kit::set_event(12, q, 0x12);  // accepted and ignored
    {
        // The bindings are read under their mutex, which the block releases before the posts
        // below.
        std::lock_guard lock(consoleos::events_mutex());
        EXPECT_EQ(consoleos::event_binding(4).queue, q);
        EXPECT_EQ(consoleos::event_binding(4).message, 0x44u);
        EXPECT_EQ(consoleos::event_binding(12).queue, 0u);
        EXPECT_EQ(consoleos::event_binding(5).queue, 0u);
    }
    // The queue has room for four, so a message wrongly posted for event 5 or 12 would show up in
    // the receives below.
    consoleos::post_event_message(4, MessageSource::sp_done);
    consoleos::post_event_message(5, MessageSource::serial);  // never bound: nothing posted
    consoleos::post_event_message(12, MessageSource::sp_done);
    consoleos::post_event_message(9, MessageSource::dp_done);
    kit::on_game_thread([&] {
        EXPECT_EQ(kit::recv(q, false).message, 0x44u);
        EXPECT_EQ(kit::recv(q, false).message, 0x99u);
        EXPECT_EQ(kit::recv(q, false).result, -1);
    });
}

}  // namespace
