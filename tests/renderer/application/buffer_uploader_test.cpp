// Buffer uploads on the test device: buffer sizing, the ranges that travel, entries without
// data, and an uploader that has nothing to do.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>

#include "gpu/buffer_uploader.h"
#include "gpu/render_worker.h"
#include "recording_command_list.h"
#include "rhi_fixture.h"

namespace {

using namespace Prism;
using Kind = rhitest::RecordedCommand::Kind;

class BufferUploaderTest : public rhitest::RhiTest {
protected:
    void SetUp() override {
        RhiTest::SetUp();
        if (device_ == nullptr) return;
        worker = std::make_unique<RenderWorker>(device_, "Uploads", rhi::RenderCommandListType::DIRECT);
    }

    // The GPU buffer's first `count` u32 elements, after the copies were recorded and run.
    std::vector<uint32_t> readBack(UploadTarget& target, size_t count) {
        auto readback = device_->createBuffer(rhi::RenderBufferDesc::ReadbackBuffer(count * 4));
        {
            RenderWorkerExecution execution(worker.get());
            worker->commandList->barriers(rhi::RenderBarrierStage::COPY,
                                          rhi::RenderBufferBarrier{target.buffer.get(), rhi::RenderBufferAccess::READ});
            worker->commandList->copyBufferRegion(readback.get(), 0, target.buffer.get(), 0, count * 4);
        }
        std::vector<uint32_t> out(count);
        std::memcpy(out.data(), readback->map(), count * 4);
        readback->unmap();
        return out;
    }

    // The uploader's barriers and copies on `on`'s command list.
    static void recordCopies(BufferUploader& uploader, RenderWorker* on) {
        uploader.commandListBeforeBarriers(on);
        uploader.commandListCopyCommands(on);
        uploader.commandListAfterBarriers(on);
    }

    // Submits, waits, and records the copies of the submission on the worker.
    void upload(BufferUploader& uploader, const std::vector<BufferUpload>& list) {
        uploader.submit(worker.get(), list);
        uploader.waitForUploads();
        RenderWorkerExecution execution(worker.get());
        recordCopies(uploader, worker.get());
    }

    // A worker whose command list keeps the commands recorded on it, in `list`.
    std::unique_ptr<RenderWorker> recordingWorker(rhitest::RecordingCommandList*& list) {
        auto recording = std::make_unique<rhitest::RecordingCommandList>();
        list = recording.get();
        auto recorder = std::make_unique<RenderWorker>(device_, "Recorder", rhi::RenderCommandListType::DIRECT);
        recorder->commandList = std::move(recording);
        return recorder;
    }

    std::unique_ptr<RenderWorker> worker;
};

TEST_F(BufferUploaderTest, BuffersGetHalfAgainTheNeedInBlocksOf256) {
    const struct {
        uint64_t needed, capacity;
    } cases[] = {{171, 256}, {172, 512}, {0, 256}, {1024, 1536}, {1000, 1536}};
    for (const auto& c : cases) EXPECT_EQ(BufferUploader::capacityFor(c.needed), c.capacity) << c.needed;

    BufferUploader uploader(device_);
    std::vector<uint8_t> bytes(172, 7);
    UploadTarget small, large;
    upload(uploader, {{bytes.data(), 0, 171, 1, rhi::RenderBufferFlag::FORMATTED, {uint32_t(rhi::RenderFormat::R8_UINT)}, &small},
                      {bytes.data(), 0, 172, 1, 0, {}, &large}});
    EXPECT_EQ(small.capacity, 256u);
    EXPECT_EQ(small.buffer->getDesc().size, 256u);
    EXPECT_EQ(small.uploadBuffer->getDesc().size, 256u);
    EXPECT_EQ(small.buffer->getDesc().flags, rhi::RenderBufferFlag::FORMATTED);
    EXPECT_EQ(small.views.size(), 1u);
    EXPECT_EQ(large.capacity, 512u);
}

TEST_F(BufferUploaderTest, AnEntryWithRoomUploadsOnlyItsRange) {
    BufferUploader uploader(device_);
    std::vector<uint32_t> data(40);
    std::iota(data.begin(), data.end(), 100);
    UploadTarget target;
    upload(uploader, {{data.data(), 0, 40, 4, rhi::RenderBufferFlag::FORMATTED, {uint32_t(rhi::RenderFormat::R32_UINT)}, &target}});
    ASSERT_EQ(readBack(target, 40), data);
    const rhi::RenderBuffer* buffer = target.buffer.get();
    const rhi::RenderBufferFormattedView* view = target.views[0].get();

    std::vector<uint32_t> changed(40, 0xDEAD);
    upload(uploader, {{changed.data(), 10, 15, 4, rhi::RenderBufferFlag::FORMATTED, {uint32_t(rhi::RenderFormat::R32_UINT)}, &target}});
    EXPECT_EQ(target.buffer.get(), buffer) << "the buffers stay";
    EXPECT_EQ(target.views[0].get(), view) << "and so do their views";
    std::vector<uint32_t> expected = data;
    std::fill(expected.begin() + 10, expected.begin() + 15, 0xDEAD);
    EXPECT_EQ(readBack(target, 40), expected);

    // Growing past the capacity makes new buffers, which receive the whole array.
    std::vector<uint32_t> longer(100, 0xBEEF);
    upload(uploader, {{longer.data(), 90, 100, 4, 0, {}, &target}});
    EXPECT_EQ(target.capacity, 768u);  // 400 bytes needed
    EXPECT_EQ(readBack(target, 100), longer);
}

TEST_F(BufferUploaderTest, EntriesWithoutDataGetBuffersButNoCopies) {
    BufferUploader uploader(device_);
    std::vector<uint32_t> data(8, 1);
    UploadTarget unchanged, nothing, real, fresh;
    upload(uploader, {{data.data(), 0, 8, 4, 0, {}, &unchanged}});
    const rhi::RenderBuffer* kept = unchanged.buffer.get();

    uploader.submit(worker.get(), {{nullptr, 0, 8, 4, 0, {}, &nothing},
                                   {data.data(), 4, 4, 4, 0, {}, &unchanged},
                                   {data.data(), 0, 8, 4, 0, {}, &real},
                                   {data.data(), 5, 5, 4, 0, {}, &fresh}});
    uploader.waitForUploads();
    EXPECT_NE(nothing.buffer, nullptr) << "a target without buffers gets them";
    EXPECT_EQ(unchanged.buffer.get(), kept);

    rhitest::RecordingCommandList* list = nullptr;
    auto recorder = recordingWorker(list);
    recordCopies(uploader, recorder.get());
    // The entry without data and the empty range are skipped; a new buffer receives the whole
    // array even when the range given was empty, since it holds nothing yet.
    const std::vector<const rhi::RenderBuffer*> copied = {real.buffer.get(), fresh.buffer.get()};
    const auto barriers = list->all(Kind::Barriers);
    ASSERT_EQ(barriers.size(), 2u);
    for (const auto* b : barriers) {
        ASSERT_EQ(b->buffers.size(), 2u);
        EXPECT_EQ(b->buffers[0].buffer, copied[0]);
        EXPECT_EQ(b->buffers[1].buffer, copied[1]);
    }
    EXPECT_EQ(barriers[0]->stages, rhi::RenderBarrierStage::COPY);
    EXPECT_EQ(barriers[0]->buffers[0].accessBits, rhi::RenderBufferAccess::WRITE);
    EXPECT_EQ(barriers[1]->stages, rhi::RenderBarrierStage::ALL);
    EXPECT_EQ(barriers[1]->buffers[0].accessBits, rhi::RenderBufferAccess::READ);
    const auto copies = list->all(Kind::CopyBufferRegion);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0]->object, real.buffer.get());
    EXPECT_EQ(copies[0]->source, real.uploadBuffer.get());
    EXPECT_EQ(copies[0]->offsets[2], 32u);
    EXPECT_EQ(copies[1]->object, fresh.buffer.get());
    EXPECT_EQ(copies[1]->offsets[1], 0u);
    EXPECT_EQ(copies[1]->offsets[2], 20u);

    // Nothing with a range: no barrier call at all.
    list->commands.clear();
    uploader.submit(worker.get(), {{nullptr, 0, 8, 4, 0, {}, &nothing}});
    uploader.waitForUploads();
    uploader.commandListBeforeBarriers(recorder.get());
    uploader.commandListCopyCommands(recorder.get());
    EXPECT_TRUE(list->commands.empty());
}

// Ranges longer than one piece are copied by the thread and the waiter together: every byte
// arrives, those outside the range stay, and so round after round, with several entries.
TEST_F(BufferUploaderTest, RangesLongerThanAPieceArriveWhole) {
    BufferUploader uploader(device_);
    const size_t count = (2 * BufferUploader::pieceBytes + 1000) / 4;  // two pieces and a part
    std::vector<uint32_t> first(count), second(count), small(100);
    std::iota(first.begin(), first.end(), 0u);
    std::iota(small.begin(), small.end(), 7u);
    UploadTarget a, b, c;
    upload(uploader, {BufferUpload::whole(first.data(), count, 4, 0, &a), BufferUpload::whole(first.data(), count, 4, 0, &b),
                      BufferUpload::whole(small.data(), small.size(), 4, 0, &c)});
    ASSERT_EQ(readBack(a, count), first);
    ASSERT_EQ(readBack(b, count), first);
    std::vector<uint32_t> expectedA = first, expectedB = first;
    for (uint32_t round = 1; round <= 12; round++) {
        for (size_t i = 0; i < count; i++) second[i] = uint32_t(i) * 3 + round;
        // A range that starts inside the first piece and ends inside the last.
        const uint64_t begin = 1000 + round, end = count - 17 * round;
        BufferUpload ranged = BufferUpload::whole(second.data(), end, 4, 0, &a);
        ranged.begin = begin;
        upload(uploader, {ranged, BufferUpload::whole(second.data(), count, 4, 0, &b)});
        std::copy(second.begin() + begin, second.begin() + end, expectedA.begin() + begin);
        expectedB = second;
        ASSERT_EQ(readBack(a, count), expectedA) << "round " << round;
        ASSERT_EQ(readBack(b, count), expectedB) << "round " << round;
    }
    EXPECT_EQ(readBack(c, small.size()), small) << "an entry left out of later lists keeps its bytes";
}

// Entries that allow it are written straight into a GPU buffer the processor can map (the
// test device's are): no upload buffer, no barrier, no copy, the bytes there all the same.
// Others still travel through an upload buffer, and a target written in place gets one when
// an entry that does not allow it comes.
TEST_F(BufferUploaderTest, EntriesThatAllowItAreWrittenInPlace) {
    BufferUploader uploader(device_);
    std::vector<uint32_t> data(300), later(300);
    std::iota(data.begin(), data.end(), 5u);
    std::iota(later.begin(), later.end(), 900u);
    UploadTarget direct, staged;
    BufferUpload inPlace = BufferUpload::whole(data.data(), data.size(), 4, 0, &direct);
    inPlace.inPlace = true;
    uploader.submit(worker.get(), {inPlace, BufferUpload::whole(data.data(), data.size(), 4, 0, &staged)});
    uploader.waitForUploads();
    const bool mappable = direct.buffer->map() != nullptr;
    EXPECT_EQ(direct.inPlace, mappable);
    EXPECT_EQ(direct.uploadBuffer == nullptr, mappable);
    EXPECT_FALSE(staged.inPlace);
    ASSERT_NE(staged.uploadBuffer, nullptr);
    EXPECT_TRUE(uploader.copiesOnGPU()) << "the staged entry";

    rhitest::RecordingCommandList* list = nullptr;
    auto recorder = recordingWorker(list);
    recordCopies(uploader, recorder.get());
    const auto copies = list->all(Kind::CopyBufferRegion);
    ASSERT_EQ(copies.size(), mappable ? 1u : 2u);
    EXPECT_EQ(copies.back()->object, staged.buffer.get());
    for (const auto* b : list->all(Kind::Barriers)) EXPECT_EQ(b->buffers.size(), mappable ? 1u : 2u);
    {
        // The staged entry's copy, for real.
        RenderWorkerExecution execution(worker.get());
        recordCopies(uploader, worker.get());
    }
    EXPECT_EQ(readBack(direct, data.size()), data);
    EXPECT_EQ(readBack(staged, data.size()), data);
    uploader.submit(worker.get(), {inPlace});
    uploader.waitForUploads();
    EXPECT_EQ(uploader.copiesOnGPU(), !mappable) << "only the entry written in place";

    // The same target for a caller that keeps no distance from the GPU: the buffer and its
    // bytes stay, the new range comes through an upload buffer.
    const rhi::RenderBuffer* kept = direct.buffer.get();
    BufferUpload part = BufferUpload::whole(later.data(), 200, 4, 0, &direct);
    part.begin = 100;
    upload(uploader, {part});
    EXPECT_FALSE(direct.inPlace);
    EXPECT_NE(direct.uploadBuffer, nullptr);
    EXPECT_EQ(direct.buffer.get(), kept);
    std::vector<uint32_t> expected = data;
    std::copy(later.begin() + 100, later.begin() + 200, expected.begin() + 100);
    EXPECT_EQ(readBack(direct, data.size()), expected);
}

// The names of this process's threads, as the system keeps them.
std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

TEST_F(BufferUploaderTest, AnIdleUploaderWaitsForNothingAndStopsAtOnce) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    {
        BufferUploader uploader(device_);
        uploader.waitForUploads();
        // The thread names itself as it starts.
        bool named = false;
        for (int i = 0; i < 200 && !named; i++) {
            for (const std::string& name : threadNames()) named = named || name == "Prism Buffer";
            if (!named) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(named);
    }
    for (int i = 0; i < 20; i++) BufferUploader another(device_);
    // Generous against a loaded machine: a lost wake-up would hang, not be slow.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
