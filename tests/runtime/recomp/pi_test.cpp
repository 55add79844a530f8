// Cartridge DMA into rdram in console byte order, completion messages, clamped transfers,
// the fatal paths, and save memory through the save buffer and the save writer.
#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.h"
#include "consoleos/consoleos.h"
#include "kit.h"
#include "recomp/backup_files.h"
#include "recomp/games.h"
#include "recomp/pi.h"
#include "recomp/run_state.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<uint8_t> pattern(std::size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 8));
    return v;
}

class PiTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        image_ = pattern(0x4000, 5);
        recomp::set_rom(image_);
        recomp::set_config_folder(dir_.path());
        queue_ = kit::mesg_queue(16);
    }
    void TearDown() override {
        recomp::request_exit();
        recomp::join_save_writer();
        recomp::reset_exit_flag();
        recomp::set_save_type(0);
        recomp::set_rom({});
        consoleos::drop_host_messages();
        kit::RdramTest::TearDown();
    }
    // Messages delivered to the completion queue so far.
    std::vector<uint32_t> completions() {
        std::vector<uint32_t> got;
        kit::on_game_thread([&] {
            for (kit::Received r = kit::recv(queue_, false); r.result == 0; r = kit::recv(queue_, false))
                got.push_back(r.message);
        });
        return got;
    }
    void start_saving(int32_t type) {
        recomp::set_save_type(type);
        recomp::init_saving(rdram_, "game");
    }
    kit::TempDir dir_;
    std::vector<uint8_t> image_;
    uint32_t queue_ = 0;
};

TEST_F(PiTest, SevenBytesFromAnOddCartridgeAddressLandByteExact) {
    const uint32_t buffer = kit::alloc(32, 8);
    // osPiStartDma(message, priority, direction, cart address; rdram address, size, queue).
    EXPECT_EQ(kit::call(game::osPiStartDma_recomp, 0, 0, 0, 0xB0001003u, buffer + 1, 7, queue_).v0, 0u);
    EXPECT_EQ(kit::r8(buffer), 0u);
    for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(kit::r8(buffer + 1 + i), image_[0x1003 + i]) << i;
    EXPECT_EQ(kit::r8(buffer + 8), 0u);
    // Host offset of the first byte: (0x...1 - base) ^ 3.
    EXPECT_EQ(rdram_[(buffer + 1 - 0x80000000u) ^ 3u], image_[0x1003]);
    EXPECT_EQ(completions(), (std::vector<uint32_t>{0})) << "one completion message per call";
}

// Every route of the word copies (those this processor has) against the byte rule, with
// stream and console addresses at every phase and lengths around each route's step sizes.
TEST_F(PiTest, CopiesMatchTheByteRuleAtEveryPhaseAndLength) {
    const std::vector<uint8_t> src = pattern(1200, 1);
    const recomp::CopyRoute best = recomp::copy_route();
    for (recomp::CopyRoute route : {recomp::CopyRoute::plain, recomp::CopyRoute::sse2, recomp::CopyRoute::avx2}) {
        if (!recomp::set_copy_route(route)) continue;
        for (uint32_t phase = 0; phase < 8; phase++) {
            for (uint32_t len : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 19u, 31u, 35u, 64u, 67u, 131u, 257u, 1031u}) {
                std::memset(rdram_ + 0x100000 - 16, 0, 1100);  // the copy and a margin on both sides
                const uint32_t a = 0x80100000 + phase;
                const uint8_t* from = src.data() + (phase * 3) % 8;  // the stream's own phase
                recomp::copy_to_rdram(rdram_, a, from, len);
                for (uint32_t i = 0; i < len; i++) {
                    ASSERT_EQ(kit::r8(a + i), from[i]) << int(route) << " " << phase << " " << len << " " << i;
                }
                ASSERT_EQ(kit::r8(a + len), 0u) << "nothing past the end";
                if (phase > 0) {
                    ASSERT_EQ(kit::r8(a - 1), 0u) << "nothing before the start";
                }
                std::vector<uint8_t> back(len + 2, 0xEE);
                recomp::copy_from_rdram(rdram_, back.data() + 1, a, len);
                ASSERT_TRUE(std::equal(from, from + len, back.begin() + 1)) << int(route) << " " << phase << " " << len;
                ASSERT_EQ(back[0], 0xEE);
                ASSERT_EQ(back[len + 1], 0xEE);
            }
        }
    }
    recomp::set_copy_route(best);
}

TEST_F(PiTest, TransfersAreClampedToTheImageTheSaveBufferAndRdram) {
    start_saving(3);  // SRAM: 32 KiB
    struct Case {
        const char* what;
        uint32_t address, physical, size, direction;
        uint32_t done;  // bytes that fit
    };
    const Case cases[] = {
        {"read past the image's end", 0x80100000, 0x10000000 + 0x4000 - 5, 16, 0, 5},
        {"read wholly past the image", 0x80100000, 0x10000000 + 0x9000, 16, 0, 0},
        {"read past the end of rdram", 0x9FFFFFF8, 0x10000000, 64, 0, 8},
        {"read from rdram below its base", 0x7FFFFFF0, 0x10000000, 16, 0, 0},
        {"save read past the buffer", 0x80100000, 0x08000000 + 0x8000 - 3, 16, 0, 3},
        {"save write past the buffer", 0x80100000, 0x08000000 + 0x8000 - 2, 16, 1, 2},
        {"save write from past rdram", 0x9FFFFFFC, 0x08000000, 16, 1, 4},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        recomp::do_dma(rdram_, queue_, c.address, c.physical, c.size, c.direction);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[WARN]"), std::string::npos) << c.what;
        EXPECT_NE(err.find("only 0x" + (std::stringstream() << std::hex << std::uppercase << c.done).str() + " bytes"),
                  std::string::npos)
            << c.what << ": " << err;
        EXPECT_EQ(completions().size(), 1u) << c.what << ": the game still gets its completion";
    }
    // What did fit was copied.
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(kit::r8(0x9FFFFFF8 + i), image_[i]);
}

TEST_F(PiTest, UnknownRegionIsWarnedAboutAndPostsNothing) {
    testing::internal::CaptureStderr();
    recomp::do_dma(rdram_, queue_, 0x80100000, 0x05000000, 4, 0);
    recomp::do_dma(rdram_, queue_, 0x80100000, 0x05000000, 4, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[WARN] PI DMA read from unknown region, phys address 0x05000000\n"
              "[WARN] PI DMA write to unknown region, phys address 0x05000000\n");
    EXPECT_TRUE(completions().empty());
}

TEST_F(PiTest, FatalTransfersEndWithExitCode1) {
    struct Case {
        const char* what;
        std::function<void()> body;
        const char* text;
    };
    const Case cases[] = {
        {"SRAM read with save type 0", [&] { recomp::do_dma(rdram_, queue_, 0x80100000, 0x08000000, 4, 0); },
         "Attempted to use SRAM saving with other save type\n"
         "Exiting with exit status '1'. Function do_dma, at file lib/runtime/recomp/src/pi:282\n"},
        {"SRAM write with save type 0", [&] { recomp::do_dma(rdram_, queue_, 0x80100000, 0x0FFFFFFF, 4, 1); },
         "Attempted to use SRAM saving with other save type\n"
         "Exiting with exit status '1'. Function do_dma, at file lib/runtime/recomp/src/pi:299\n"},
        {"write to the cartridge ROM", [&] { recomp::do_dma(rdram_, queue_, 0x80100000, 0x10001000, 4, 1); },
         "ROM DMA write unimplemented: the game wrote to the cartridge ROM at phys address 0x10001000\n"
         "Exiting with exit status '1'. Function do_dma, at file lib/runtime/recomp/src/pi:290\n"},
    };
    for (const Case& c : cases) {
        const kit::ChildResult r = kit::run_forked(c.body);
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_EQ(r.err, c.text) << c.what;
    }
    const kit::ChildResult raw = kit::run_forked([] { kit::call(game::osEPiRawStartDma_recomp); });
    EXPECT_EQ(raw.exit_code, 1);
    EXPECT_EQ(raw.err.rfind("Stub `osEPiRawStartDma_recomp` function called!", 0), 0u) << raw.err;
}

TEST_F(PiTest, SramRoundTripsThroughTheSaveWriterAndTheFile) {
    start_saving(3);
    EXPECT_EQ(recomp::get_save_file_path(), dir_ / "saves" / "game.bin");
    EXPECT_EQ(recomp::save_buffer_copy(), std::vector<uint8_t>(32768, 0)) << "no file yet: zeros";
    const std::vector<uint8_t> data = pattern(100, 9);
    const uint32_t source = kit::alloc(128, 8);
    kit::write_bytes(source + 3, data.data(), data.size());
    recomp::do_dma(rdram_, queue_, source + 3, 0x08000000 + 0x101, 100, 1);
    EXPECT_EQ(completions().size(), 1u);
    const uint32_t target = kit::alloc(128, 8);
    recomp::do_dma(rdram_, queue_, target + 1, 0x08000000 + 0x101, 100, 0);
    EXPECT_EQ(kit::read_bytes(target + 1, 100), data) << "read back from the save buffer";

    // The writer flushes within its 10 ms pass.
    const fs::path file = dir_ / "saves" / "game.bin";
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         !fs::exists(file) && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(file));
    const std::string bytes = kit::read_file(file);
    ASSERT_EQ(bytes.size(), 32768u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), reinterpret_cast<const uint8_t*>(bytes.data()) + 0x101));

    // A later boot reads it back.
    recomp::request_exit();
    recomp::join_save_writer();
    recomp::reset_exit_flag();
    start_saving(3);
    EXPECT_EQ(recomp::save_buffer_copy()[0x101], data[0]);
}

TEST_F(PiTest, WritesJustBeforeTheEndStillReachTheFile) {
    start_saving(4);
    const uint32_t source = kit::alloc(16, 8);
    kit::w8(source, 0x5A);
    recomp::save_write(rdram_, source, 7, 1);
    recomp::request_exit();
    recomp::join_save_writer();
    EXPECT_EQ(static_cast<uint8_t>(kit::read_file(dir_ / "saves" / "game.bin").at(7)), 0x5A);
}

TEST_F(PiTest, ABurstOfWritesIsWrittenOncePerPassNotOncePerWrite) {
    start_saving(3);
    const int fd = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    // Each finished file write is a rename; watching both ends keeps the kernel from merging
    // two identical events in a row.
    inotify_add_watch(fd, (dir_ / "saves").c_str(), IN_MOVED_FROM | IN_MOVED_TO);
    const uint32_t source = kit::alloc(256, 8);
    const auto burst_start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < 200; i++) {
        kit::w8(source + i, static_cast<uint8_t>(i));
        recomp::save_write(rdram_, source + i, i, 1);
    }
    const auto burst = std::chrono::steady_clock::now() - burst_start;
    // Until the file holds the whole burst; then the writer is ended, which finishes every
    // write still to come.
    const fs::path file = dir_ / "saves" / "game.bin";
    EXPECT_TRUE(kit::wait_until([&] {
        const std::string bytes = kit::read_file(file);
        return bytes.size() >= 200 && static_cast<uint8_t>(bytes[199]) == 199;
    }));
    recomp::request_exit();
    recomp::join_save_writer();
    int writes = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(fd, events, sizeof events)) > 0;)
        for (char* p = events; p < events + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            if ((e->mask & IN_MOVED_TO) && e->len && std::string(e->name) == "game.bin") writes++;
            p += sizeof(inotify_event) + e->len;
        }
    close(fd);
    // A pass takes at most 129 signals: two passes, and one more for each whole 10 ms wait the
    // burst itself was held up for (a busy machine may stop the writing thread for a while).
    EXPECT_GE(writes, 2);
    EXPECT_LE(writes, 3 + static_cast<int>(burst / 10ms)) << "the burst took " << burst / 1ms << " ms";
    const std::string bytes = kit::read_file(file);
    for (uint32_t i = 0; i < 200; i++) ASSERT_EQ(static_cast<uint8_t>(bytes.at(i)), i);
}

TEST_F(PiTest, ReadingFallsBackToTheBackupAndShortFilesLeaveTheRest) {
    fs::create_directories(dir_ / "saves");
    kit::write_file(recomp::backup_path(dir_ / "saves" / "game.bin"), std::string(16, '\x42'));
    start_saving(3);
    const std::vector<uint8_t> buffer = recomp::save_buffer_copy();
    EXPECT_EQ(buffer[0], 0x42);
    EXPECT_EQ(buffer[15], 0x42);
    EXPECT_EQ(buffer[16], 0);
}

// A data folder that is read-only from the first start: its saves folder cannot be made. One
// line says so and the game goes on without saving: no exception, no error box, no file; a
// switch to another save file there says so again and the buffer starts empty.
TEST_F(PiTest, AReadOnlyFolderFromTheStartLeavesTheGameWithoutSaving) {
    const fs::path data = dir_ / "data";
    fs::create_directory(data);
    fs::permissions(dir_.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    recomp::set_config_folder(data);
    const kit::ChildResult r = kit::run_forked(
        [&] {
            // Root writes anywhere: the folder is read-only only to an ordinary user.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
            try {
                start_saving(3);
                const uint32_t source = kit::alloc(16, 8);
                kit::w8(source, 0x5A);
                recomp::save_write(rdram_, source, 7, 1);
                std::this_thread::sleep_for(50ms);  // a few of the writer's passes
                std::printf("%d ", int(recomp::change_save_file("mod.id", "extra")));
                std::printf("%d ", int(recomp::save_buffer_copy()[7]));
                recomp::request_exit();
                recomp::join_save_writer();
                std::printf("ended");
            } catch (const std::exception& e) {
                std::printf("threw %s", e.what());
            }
        },
        std::chrono::seconds(60));
    fs::permissions(data, fs::perms::owner_all);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "1 0 ended");
    EXPECT_EQ(r.err, "Saves: cannot make " + (data / "saves").string() + " (" + std::strerror(EACCES) +
                         "); nothing is saved this time\n"
                         "Saves: cannot make " + (data / "saves" / "mod.id").string() + " (" + std::strerror(EACCES) +
                         "); nothing is saved this time\n");
    EXPECT_FALSE(fs::exists(data / "saves"));
}

// The save file and its backup are read only when they are regular files, and nothing is
// waited on: a FIFO in the save file's place is passed over for the backup, or, with none,
// the save starts empty and a line says why. A link at the temporary name is replaced, never
// written through.
TEST_F(PiTest, NothingInTheSaveFilesPlaceIsWaitedOnOrWrittenThrough) {
    const fs::path saves = dir_ / "saves";
    const fs::path file = saves / "game.bin";
    fs::create_directories(saves);
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    kit::TempDir outside;
    kit::write_file(outside / "precious", "keep me");
    const kit::ChildResult r = kit::run_forked(
        [&] {
            auto boot = [&] {
                recomp::request_exit();
                recomp::join_save_writer();
                recomp::reset_exit_flag();
                start_saving(3);
                return int(recomp::save_buffer_copy()[0]);
            };
            std::printf("%d ", boot());
            kit::write_file(recomp::backup_path(file), std::string(4, '\x42'));
            std::printf("%d ", boot());
            fs::remove(file);
            kit::write_file(file, std::string(4, '\x11'));
            fs::create_symlink(outside / "precious", saves / "game.bin.tmp");
            const uint32_t source = kit::alloc(16, 8);
            kit::w8(source, 0x5A);
            recomp::save_write(rdram_, source, 7, 1);
            recomp::request_exit();
            recomp::join_save_writer();
            std::printf("ended");
        },
        std::chrono::seconds(60));
    ASSERT_FALSE(r.timed_out) << "waited";
    EXPECT_EQ(r.out, "0 66 ended");
    EXPECT_EQ(r.err, "Saves: cannot read " + file.string() + ": not a regular file; the save starts empty\n");
    EXPECT_EQ(kit::read_file(outside / "precious"), "keep me");
    EXPECT_FALSE(fs::is_symlink(file));
    const std::string bytes = kit::read_file(file);
    ASSERT_EQ(bytes.size(), 32768u);
    EXPECT_EQ(bytes[0], '\x42');
    EXPECT_EQ(bytes[7], '\x5A');
    EXPECT_EQ(kit::read_file(recomp::backup_path(file)), std::string(4, '\x11'));
}

TEST_F(PiTest, ChangeSaveFileSwitchesOnlyToPlainNames) {
    start_saving(3);
    const fs::path first = recomp::get_save_file_path();
    const std::pair<const char*, const char*> refused[] = {
        {"mod.id", ""},         {"mod.id", ".."},        {"mod.id", "a/b"},   {"mod.id", "/etc/passwd"},
        {"mod.id", "a\\b"},     {"..", "slot"},          {"a/b", "slot"},     {"/tmp", "slot"},
        {"c:", "slot"},         {"mod.id", "x:stream"},
    };
    for (auto [folder, name] : refused) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(recomp::change_save_file(folder, name)) << folder << " " << name;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(recomp::get_save_file_path(), first);
    }
    EXPECT_FALSE(recomp::change_save_file("mod.id", std::string("a\0b", 3)));

    // A write just before the switch goes to the old file; the new file's contents load.
    fs::create_directories(dir_ / "saves" / "mod.id");
    kit::write_file(dir_ / "saves" / "mod.id" / "extra.bin", std::string(4, '\x33'));
    const uint32_t source = kit::alloc(16, 8);
    kit::w8(source, 0x77);
    recomp::save_write(rdram_, source, 4, 1);
    EXPECT_TRUE(recomp::change_save_file("mod.id", "extra"));
    EXPECT_EQ(recomp::get_save_file_path(), dir_ / "saves" / "mod.id" / "extra.bin");
    EXPECT_EQ(static_cast<uint8_t>(kit::read_file(first).at(4)), 0x77);
    EXPECT_EQ(recomp::save_buffer_copy()[0], 0x33);
    EXPECT_EQ(recomp::save_buffer_copy()[4], 0x77) << "the rest of the buffer stays as it was";
    EXPECT_TRUE(recomp::change_save_file("", "slot2"));
    EXPECT_EQ(recomp::get_save_file_path(), dir_ / "saves" / "slot2.bin");
}

}  // namespace
