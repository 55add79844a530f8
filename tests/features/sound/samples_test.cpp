// Restored samples: the pack reader's rules, the swap of a wave record to a buffer on the
// game heap and back, the four-second grace before that buffer is freed, and what a free of
// the record does to it.
#include "diagnostics/diagnostics.h"
#include "heap/heap.h"
#include "features/sound/sound_fixture.h"

namespace {

using namespace sndtest;
namespace fs = std::filesystem;

constexpr uint32_t kRecord = 0x80100000, kData = 0x80101000;

std::vector<uint8_t> data_bytes(std::size_t n) {
    std::vector<uint8_t> b(n);
    for (std::size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

TEST(WavReaderTest, TakesMonoSixteenBitDataAndRefusesTheRest) {
    const std::vector<int16_t> six = {1, -2, 300, -32768, 32767, 0};
    const std::string fmt = fmt_chunk(1, 16);
    const std::string odd = chunk("LIST", "abc");  // odd size: a pad byte follows
    const struct {
        const char* what;
        std::string file;
        std::vector<int16_t> samples;  // empty: refused
    } cases[] = {
        {"plain", mono16(six), six},
        {"an odd chunk between fmt and data", wav(fmt + odd + data_chunk(six)), six},
        {"an odd chunk before fmt", wav(odd + fmt + data_chunk(six)), six},
        {"a long fmt chunk", wav(chunk("fmt ", fmt.substr(8) + "xyz") + data_chunk(six)), six},
        {"an odd data size drops the half sample", wav(fmt + chunk("data", std::string("\x05\x00\x06\x00\x07", 5))), {5, 6}},
        {"truncated header", std::string("RIFF\x10\x00\x00\x00WAV", 11), {}},
        {"not WAVE", "RIFF" + le32(4) + "AVI " + fmt + data_chunk(six), {}},
        {"data before fmt", wav(data_chunk(six) + fmt), {}},
        {"stereo", wav(fmt_chunk(2, 16) + data_chunk(six)), {}},
        {"8-bit", wav(fmt_chunk(1, 8) + data_chunk(six)), {}},
        {"a short fmt chunk", wav(chunk("fmt ", std::string(14, '\x01')) + data_chunk(six)), {}},
        {"fmt cut off", wav(fmt.substr(0, 16)), {}},
        {"no data chunk", wav(fmt), {}},
        {"a chunk head cut off", wav(fmt + "dat"), {}},
        {"empty data", wav(fmt + chunk("data", "")), {}},
        // The size word is the file's claim: 4 GiB on a tiny file, or more than the bytes there.
        {"data claiming 4 GiB", wav(fmt + chunk("data", "\x01\x00\x02\x00", 0xFFFFFFFF)), {}},
        {"data claiming more than the file has", wav(fmt + chunk("data", "\x01\x00\x02\x00", 6)), {}},
        {"data claiming more samples than a record can hold",
         wav(fmt + chunk("data", "\x01\x00", static_cast<int64_t>(2 * morva::largest_sample_count + 2))), {}},
    };
    // The largest count a record can hold, with every byte there, is taken.
    {
        std::string data(2 * morva::largest_sample_count, '\0');
        data[0] = 7;
        const std::string file = wav(fmt + chunk("data", data));
        std::vector<uint8_t> bytes(file.begin(), file.end());
        const auto got = morva::parse_wav(bytes.data(), bytes.size());
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->size(), 7556608u);  // (0x80E6A000 - 0x80000400) / 2
        EXPECT_EQ(got->front(), 7);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly the file's bytes on the heap: a read past them is a sanitizer report.
        std::vector<uint8_t> bytes(c.file.begin(), c.file.end());
        const auto got = morva::parse_wav(bytes.data(), bytes.size());
        if (c.samples.empty()) {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, c.samples);
        }
    }
}

using SampleTest = SoundTest;

TEST_F(SampleTest, ASampleSwapsTheRecordToAHeapBufferAndBack) {
    kit::ManualClock clock;
    kit::ScopedClock scoped(clock);
    const std::vector<uint8_t> own = data_bytes(300);  // the digest takes the first 256
    const uint32_t flags = 0x35;                       // bits 2-3: 1 0 (one of the game's encodings)
    const std::vector<int16_t> samples = {10, -20, 30, -40, 50};
    plant_record(kRecord, flags, 5, kData, own);
    kit::write_file(pack_ / (expected_name(5, flags, own) + ".wav"), mono16(samples));
    const uint32_t before = heap_used();
    // The block the buffer will take, marked just past the samples' ten bytes.
    recomp_context c{};
    const uint32_t probe = game::heap_alloc(kit::rdram(), &c, 10, 0, 0);
    kit::w16(probe + 10, 0xBEEF);
    game::heap_free(kit::rdram(), &c, probe, 0, 0);

    voice_start(kRecord);
    const uint32_t buffer = kit::r32(kRecord + 0xC);
    ASSERT_EQ(buffer, probe);
    EXPECT_EQ(kit::r16(buffer + 10), 0xBEEF);  // nothing written past the samples
    EXPECT_EQ(kit::r32(kRecord + 0x0), 0x39u);  // bits 2-3 := 8, the others kept
    EXPECT_EQ(kit::r32(kRecord + 0x4), 10u);
    EXPECT_EQ(kit::r32(kRecord + 0x8), 5u);
    EXPECT_GE(buffer, kHeap);
    EXPECT_LT(buffer, kHeap + kHeapSize);
    for (uint32_t i = 0; i < samples.size(); i++) EXPECT_EQ(kit::rs16(buffer + 2 * i), samples[i]) << i;
    EXPECT_GT(heap_used(), before);
    EXPECT_EQ(morva::game_wave_fields(kit::rdram(), kRecord).flags, flags);
    EXPECT_EQ(morva::game_wave_fields(kit::rdram(), kRecord).length, 300u);
    EXPECT_EQ(morva::game_wave_fields(kit::rdram(), kRecord).data, kData);

    voice_start(kRecord);  // still on: nothing changes
    EXPECT_EQ(kit::r32(kRecord + 0xC), buffer);

    g_restored = false;
    voice_start(kRecord);
    EXPECT_EQ(kit::r32(kRecord + 0x0), flags);
    EXPECT_EQ(kit::r32(kRecord + 0x4), 300u);
    EXPECT_EQ(kit::r32(kRecord + 0xC), kData);
    const uint32_t retired = heap_used();
    EXPECT_GT(retired, before);  // voices may still play from it

    clock.advance(std::chrono::seconds(4));
    voice_start(kRecord);
    EXPECT_EQ(heap_used(), retired);  // four seconds exactly is not yet more than four
    clock.advance(std::chrono::nanoseconds(1));
    voice_start(kRecord);
    EXPECT_EQ(heap_used(), before);

    g_restored = true;  // and on again: a fresh buffer
    voice_start(kRecord);
    EXPECT_EQ(kit::r32(kRecord + 0x0), 0x39u);
}

TEST_F(SampleTest, TheGamesSampleStaysWhenThePackDoesNotFit) {
    const std::vector<uint8_t> own = data_bytes(40);
    const struct {
        const char* what;
        uint32_t flags, count;
        std::string file_name;  // empty: the record's own name
        std::vector<int16_t> samples;
    } cases[] = {
        {"a sample too many", 0x4, 3, "", {1, 2, 3, 4}},
        {"a sample too few", 0x4, 3, "", {1, 2}},
        {"encoding bits clear", 0x3, 3, "", {1, 2, 3}},
        {"upper-case .WAV", 0x4, 3, ".WAV", {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        morva::reset_restored_samples();
        fs::remove_all(pack_);
        fs::create_directories(pack_);
        plant_record(kRecord, c.flags, c.count, kData, own);
        const std::string name = expected_name(c.count, c.flags, own);
        kit::write_file(pack_ / (name + (c.file_name.empty() ? ".wav" : c.file_name)), mono16(c.samples));
        const uint32_t before = heap_used();
        voice_start(kRecord);
        EXPECT_EQ(kit::r32(kRecord + 0x0), c.flags);
        EXPECT_EQ(kit::r32(kRecord + 0x4), 40u);
        EXPECT_EQ(kit::r32(kRecord + 0xC), kData);
        EXPECT_EQ(heap_used(), before);
    }
}

TEST_F(SampleTest, TheOptionsPageSeesOnlyLowerCaseWavFiles) {
    EXPECT_EQ(morva::restored_samples_folder(), pack_);
    EXPECT_FALSE(morva::has_restored_samples());
    kit::write_file(pack_ / "a.WAV", mono16({1}));
    kit::write_file(pack_ / "notes.txt", "x");
    EXPECT_FALSE(morva::has_restored_samples());
    kit::write_file(pack_ / "b.wav", "not even a wav");
    EXPECT_TRUE(morva::has_restored_samples());
}

TEST_F(SampleTest, DataOutsideConsoleMemoryIsNotDigested) {
    plant_record(kRecord, 0x4, 3, kData, data_bytes(8));
    kit::w32(kRecord + 0xC, 0x7FFFFFF0);  // below console memory
    std::string name;
    EXPECT_FALSE(morva::sample_name(kit::rdram(), kRecord, name));
    kit::w32(kRecord + 0xC, 0x9FFFFFFC);  // the last word: 4 of 8 bytes inside
    EXPECT_FALSE(morva::sample_name(kit::rdram(), kRecord, name));
    kit::w32(kRecord + 0x4, 4);
    EXPECT_TRUE(morva::sample_name(kit::rdram(), kRecord, name));
    kit::write_file(pack_ / "x.wav", mono16({1, 2, 3}));
    kit::w32(kRecord + 0x4, 0xFFFFFFFF);
    voice_start(kRecord);  // a pack exists; the record is passed over, nothing read outside
    EXPECT_EQ(kit::r32(kRecord + 0xC), 0x9FFFFFFCu);
}

// A record the game frees: its buffer goes with it while the record still points there; a
// record the game rewrote keeps the buffer out of it (it may be in use elsewhere).
TEST_F(SampleTest, FreeingARecordFreesItsBufferOnlyWhileItPointsThere) {
    morva::install_diagnostics_hooks();
    recomp_context ctx{};
    ctx.gpr[reg::sp] = 0xFFFFFFFF80180000ull;
    const std::vector<uint8_t> own = data_bytes(16);
    for (bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten ? "rewritten" : "still pointing");
        morva::reset_restored_samples();
        const uint32_t start = heap_used();
        const uint32_t record = game::heap_alloc(kit::rdram(), &ctx, 16, 0, 0);
        const uint32_t record_bytes = heap_used() - start;
        plant_record(record, 0x4, 2, kData, own);
        kit::write_file(pack_ / (expected_name(2, 0x4, own) + ".wav"), mono16({7, 8}));
        voice_start(record);
        const uint32_t buffer = kit::r32(record + 0xC);
        ASSERT_NE(buffer, kData);
        const uint32_t buffer_bytes = heap_used() - start - record_bytes;
        ASSERT_GT(buffer_bytes, 0u);
        if (rewritten) kit::w32(record + 0xC, kData);
        game::heap_free(kit::rdram(), &ctx, record, 0, 0);
        if (rewritten) {
            EXPECT_EQ(heap_used(), start + buffer_bytes);
            game::heap_free(kit::rdram(), &ctx, buffer, 0, 0);  // still a live block
        }
        EXPECT_EQ(heap_used(), start);
        // The entry went with the free: the record's next voice is judged afresh.
        EXPECT_EQ(morva::game_wave_fields(kit::rdram(), record).data, kit::r32(record + 0xC));
        fs::remove(pack_ / (expected_name(2, 0x4, own) + ".wav"));
    }
}

}  // namespace
