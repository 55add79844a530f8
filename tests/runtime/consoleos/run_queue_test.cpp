/*
 * Tests the priority-ordered thread list directly, without running any game thread. Thread records
 * in rdram are chained through their own next field, highest priority first, and each member's
 * queue field names the list it is on. The cases insert, remove and pop records, then compare the
 * chain and the queue fields with what is expected.
 */
#include "consoleos/consoleos.h"
#include "kit.h"

namespace {

using consoleos::os_thread::next;
using consoleos::os_thread::priority;
using consoleos::os_thread::queue;

class ListTest : public kit::RdramTest {
protected:
    uint32_t thread(int32_t p) {
        const uint32_t t = kit::alloc(0x40, 8);
        // The cast keeps the bit pattern, so -3 is stored as 0xFFFFFFFD.
        kit::w32(t + priority, static_cast<uint32_t>(p));
        return t;
    }
    std::vector<uint32_t> walk(uint32_t head) {
        std::vector<uint32_t> out;
        // head is the address of the word holding the first thread, and a next of 0 ends the
        // chain.
        for (uint32_t t = kit::r32(head); t != 0; t = kit::r32(t + next)) out.push_back(t);
        return out;
    }
};

TEST_F(ListTest, InsertOrdersByPriorityNewcomersAheadOfEquals) {
    const uint32_t head = kit::alloc(4, 4);
    const uint32_t a = thread(5), b = thread(10), c = thread(5), d = thread(1), e = thread(10);
    for (uint32_t t : {a, b, c, d, e}) consoleos::insert_by_priority(rdram_, head, t);
    // c (5) went in ahead of a (5), and e (10) ahead of b (10); d (1) stayed last.
    EXPECT_EQ(walk(head), (std::vector<uint32_t>{e, b, c, a, d}));
    EXPECT_EQ(kit::r32(a + queue), head);
    EXPECT_EQ(consoleos::peek_head(rdram_, head), e);

    EXPECT_TRUE(consoleos::remove_thread(rdram_, head, c));  // from the middle
    EXPECT_FALSE(consoleos::remove_thread(rdram_, head, c));
    EXPECT_FALSE(consoleos::remove_thread(rdram_, 0, a));  // head 0: nothing to search
    EXPECT_TRUE(consoleos::remove_thread(rdram_, head, d));  // the tail
    EXPECT_EQ(walk(head), (std::vector<uint32_t>{e, b, a}));

    EXPECT_EQ(consoleos::pop_head(rdram_, head), e);
    EXPECT_EQ(kit::r32(e + queue), 0u);
    EXPECT_EQ(consoleos::pop_head(rdram_, head), b);
    EXPECT_EQ(consoleos::pop_head(rdram_, head), a);
    EXPECT_TRUE(consoleos::is_empty(rdram_, head));
}

TEST_F(ListTest, NegativePrioritiesAndTheRunQueueHead) {
    const uint32_t a = thread(-3), b = thread(0);
    consoleos::insert_by_priority(rdram_, consoleos::run_queue, a);
    consoleos::insert_by_priority(rdram_, consoleos::run_queue, b);
    // The run queue's members record -1 as their queue, and -1 names it again.
    EXPECT_EQ(kit::r32(a + queue), 0xFFFFFFFFu);
    // Priorities compare as signed numbers: unsigned, -3 would beat 0 and a would be the head.
    EXPECT_EQ(consoleos::peek_head(rdram_, consoleos::run_queue), b);
    EXPECT_TRUE(consoleos::remove_thread(rdram_, kit::r32(b + queue), b));
    EXPECT_EQ(consoleos::pop_head(rdram_, consoleos::run_queue), a);
    EXPECT_TRUE(consoleos::is_empty(rdram_, consoleos::run_queue));
}

}  // namespace
