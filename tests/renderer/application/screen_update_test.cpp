// Screen updates without a GPU: which video-interface updates queue a present entry, what the
// entry carries, the paused debugger's repeats, and the picture copy's bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "gbi/renderer_state.h"
#include "queues/present_queue.h"
#include "vi_picture.h"

namespace {

using namespace Prism;
using Mode = EnhancementConfiguration::PresentationMode;

constexpr uint32_t kPicture = 0x100000;

VI pictureVI() { return kit::lowResolutionVI(kPicture); }

VI blankVI() {
    VI vi = pictureVI();
    vi.status = 0;   // pixel type blank: nothing shown
    return vi;
}

class ScreenUpdate : public ::testing::Test {
protected:
    explicit ScreenUpdate(uint32_t memoryBytes = 4u << 20) : memory(memoryBytes), state(memory.data(), &mi, &noInterrupts, memoryBytes) {}

    void SetUp() override {
        queue.observer = [this](const PresentQueue::PresentReport&) { consumed++; };
        queue.setup(PresentQueue::External{});
        state.ext.presentQueue = &queue;
        state.ext.enhancementConfig = &enhancement;
    }
    // Updates and waits until the present thread took what was queued; true when the
    // update queued an entry.
    bool update(const VI& vi, bool fromPresentEarly = false) {
        const uint64_t before = state.presentCounter;
        state.updateScreen(vi, fromPresentEarly);
        queue.waitForPresented(state.presentCounter);
        return state.presentCounter != before;
    }
    const PresentEntry& lastEntry() { return queue.entries[queue.lastWrittenIndex()]; }
    void writePixel(uint32_t index, uint16_t value) {
        // Halfwords of the memory image sit at address ^ 2.
        const uint32_t address = kPicture + index * 2;
        std::memcpy(&memory[address ^ 2], &value, 2);
    }

    static void noInterrupts(RendererState*) {}
    std::vector<uint8_t> memory;
    uint32_t mi = 0;
    RendererState state;
    EnhancementConfiguration enhancement;
    PresentQueue queue;
    std::atomic<int> consumed{0};
};

TEST_F(ScreenUpdate, WhatQueuesAnEntry) {
    // A blank VI with unchanged registers queues nothing; changed registers do, with no copy.
    EXPECT_FALSE(update(VI{}));
    VI blank = blankVI();
    EXPECT_TRUE(update(blank));
    EXPECT_TRUE(lastEntry().ramImage.empty());
    EXPECT_FALSE(update(blank));

    // A visible picture: the first update copies it and queues.
    EXPECT_TRUE(update(pictureVI()));
    EXPECT_EQ(lastEntry().ramImage.size(), 320u * 240u * 2u);
    // Unchanged registers and bytes: nothing.
    EXPECT_FALSE(update(pictureVI()));
    EXPECT_FALSE(update(pictureVI()));
    // The CPU alters the picture between updates, no register changes: an entry each time the
    // copy's hash changes.
    const struct {
        uint16_t value;
        bool queued;
    } writes[] = {{0x1234, true}, {0x4321, true}, {0x4321, false}, {0xF00F, true}};
    for (const auto& w : writes) {
        writePixel(1000, w.value);
        EXPECT_EQ(update(pictureVI()), w.queued) << std::hex << w.value;
    }
    EXPECT_EQ(state.presentCounter, 5u);
    EXPECT_EQ(queue.presented(), 5u);
}

TEST_F(ScreenUpdate, EntryCarriesTheRegistersIdsAndPicture) {
    state.workloadCounter = 7;
    state.debuggerState.highlightedFramebufferAddress = 0x200000;
    state.debuggerState.selectedFramebufferPair = 2;
    writePixel(0, 0xABCD);
    ASSERT_TRUE(update(pictureVI()));
    const PresentEntry& entry = lastEntry();
    EXPECT_FALSE(entry.vi.differs(pictureVI()));
    EXPECT_EQ(entry.presentId, 1u);
    EXPECT_EQ(entry.workloadId, 7u);
    EXPECT_FALSE(entry.paused);
    EXPECT_TRUE(entry.overrideSet);
    EXPECT_EQ(entry.overrideAddress, 0x200000u);
    uint16_t first = 0;
    std::memcpy(&first, &entry.ramImage[0 ^ 2], 2);
    EXPECT_EQ(first, 0xABCD);
}

TEST_F(ScreenUpdate, FromPresentEarlyAlwaysQueuesAndLeavesTheHistoryAlone) {
    ASSERT_TRUE(update(pictureVI()));
    const VI before = state.lastVI;
    const uint32_t repeats = state.viRepeatCount;
    const VIHistory history = state.viHistory;
    VI other = pictureVI();
    other.width = 640;
    for (int i = 0; i < 3; i++) EXPECT_TRUE(update(other, true));
    EXPECT_FALSE(state.lastVI.differs(before));
    EXPECT_EQ(state.viRepeatCount, repeats);
    EXPECT_EQ(std::memcmp(&state.viHistory, &history, sizeof(history)), 0);
    EXPECT_EQ(lastEntry().vi.width, 640u);
}

TEST_F(ScreenUpdate, PresentEarlyModeOnlyRecordsTheRegistersOfADrawnPicture) {
    enhancement.presentation.mode = Mode::PresentEarly;
    // A picture no frame drew (the CPU wrote it) is shown from here all the same.
    EXPECT_TRUE(update(pictureVI()));
    writePixel(5, 0x0202);
    EXPECT_TRUE(update(pictureVI()));
    // Once frames draw into it, their submissions present it: updates only record.
    state.framebufferManager.getOrCreate(kPicture, 2, 320, 240);
    state.lastVI = VI{};
    state.viRepeatCount = 0;
    writePixel(6, 0x0303);
    EXPECT_FALSE(update(pictureVI()));
    EXPECT_FALSE(state.lastVI.differs(pictureVI()));
    EXPECT_FALSE(update(pictureVI()));
    EXPECT_EQ(state.viRepeatCount, 1u);
    // The picture from memory (F3) shows every update again.
    queue.rawFramebufferView = true;
    writePixel(5, 0x0101);
    EXPECT_TRUE(update(pictureVI()));
}

TEST_F(ScreenUpdate, RepeatCountsFeedTheHistory) {
    ASSERT_TRUE(update(pictureVI()));   // changed: count 1 pushed, repeats restart
    EXPECT_EQ(state.viRepeatCount, 0u);
    update(pictureVI());
    update(pictureVI());
    EXPECT_EQ(state.viRepeatCount, 2u);
    // Only the picture changed: the repeats so far are pushed and restart.
    writePixel(3, 0x5555);
    ASSERT_TRUE(update(pictureVI()));
    EXPECT_EQ(state.viRepeatCount, 0u);
    EXPECT_EQ(state.viHistory.counts[state.viHistory.countIndex], 3u);
}

TEST_F(ScreenUpdate, PausedDebuggerRepeatsTheLastFrameWithNewIds) {
    ASSERT_TRUE(update(pictureVI()));
    state.debuggerState.paused = true;
    const int32_t last = queue.lastWrittenIndex();
    for (uint64_t expected = 2; expected <= 4; expected++) {
        state.updateScreen(pictureVI(), false);
        queue.waitForPresented(expected);
        EXPECT_EQ(state.presentCounter, expected);
        EXPECT_EQ(queue.entries[last].presentId, expected);
        EXPECT_TRUE(queue.entries[last].paused);
        EXPECT_EQ(queue.lastWrittenIndex(), last);   // no new slot
    }
    EXPECT_EQ(state.workloadCounter, 3u);
    // Unpaused, updates go on from there.
    state.debuggerState.paused = false;
    writePixel(9, 0x7777);
    EXPECT_TRUE(update(pictureVI()));
    EXPECT_EQ(lastEntry().presentId, 5u);
    EXPECT_FALSE(lastEntry().paused);
}

// The usable image ends 1 KiB into the picture: the copy never reads past it.
class ScreenUpdateSmallImage : public ScreenUpdate {
protected:
    ScreenUpdateSmallImage() : ScreenUpdate(kPicture + 1024) {}
};

TEST_F(ScreenUpdateSmallImage, PictureCopyStaysInsideTheUsableImage) {
    for (uint32_t i = 0; i < 512; i++) writePixel(i, 0xFFFF);
    ASSERT_TRUE(update(pictureVI()));
    const std::vector<uint8_t>& copy = lastEntry().ramImage;
    ASSERT_EQ(copy.size(), 320u * 240u * 2u);
    EXPECT_EQ(copy[0], 0xFF);
    EXPECT_EQ(copy[1023], 0xFF);
    // What lies beyond the usable image reads as zero.
    for (size_t i = 1024; i < copy.size(); i += 997) ASSERT_EQ(copy[i], 0) << i;
}

}  // namespace
