// A writer killed at any moment: just before and just after each step of a pack rewrite or a
// backup (through the writer's probe), and at random times. The pack file is always a whole
// pack, the one before or the one after the interrupted write, no backup is ever short, and
// the next start opens the pack and writes over a stale temporary file.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <random>
#include <thread>

#include "features/saves/pak_fixture.h"
#include "killed_writer.h"
#include "platform/files.h"

namespace {

using namespace paktest;

// Write number i of a round: which block and what goes there.
uint32_t block_of_write(uint32_t round, uint32_t i) { return 16 + (round * 131 + i * 37) % 1000; }
Bytes data_of_write(uint32_t round, uint32_t i) {
    Bytes b(32, static_cast<uint8_t>(round * 7 + i * 3 + 1));
    b[0] = static_cast<uint8_t>(round);
    b[1] = static_cast<uint8_t>(i);
    return b;
}

bool is_backup_name(const std::string& name) {
    // morva-YYYYmmdd-HHMMSS[-N].mpk
    if (name.rfind("morva-", 0) != 0 || name.size() < 25 || name.compare(name.size() - 4, 4, ".mpk") != 0) return false;
    return std::all_of(name.begin() + 6, name.begin() + 14, ::isdigit) && name[14] == '-' &&
           std::all_of(name.begin() + 15, name.begin() + 21, ::isdigit);
}

TEST_F(PakTest, AWriterKilledAtAnyMomentLeavesAWholePack) {
    write_bytes(pack(), formatted_pack(1, 0x10));
    std::mt19937 rng(25);
    // Eight writes' worth of probe points (ten a pack rewrite, twelve a backup) cover every
    // step of both; the random kills fall anywhere, the prune of old backups included.
    constexpr uint32_t seam_rounds = 96, random_rounds = 104;
    int killed_with_temporary = 0;

    for (uint32_t round = 0; round < seam_rounds + random_rounds; round++) {
        SCOPED_TRACE(round);
        const Bytes base = read_bytes(pack());
        ASSERT_EQ(base.size(), pack_size);
        morva::reset_pak_store();
        morva_pak_set_path(pack());
        const bool by_seam = round < seam_rounds;
        const int status = killtest::run_killed_writer(
            [&] {
                for (uint32_t i = 0;; i++) {
                    if (i % 3 == 2) advance(31);  // a new burst: a backup before this write
                    call_write(block_of_write(round, i), data_of_write(round, i));
                    killtest::finished().store(i + 1);
                }
            },
            by_seam ? static_cast<int>(round) : -1, rng, 3000);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        // The pack is the image before or after the write that was going on.
        const uint32_t done = killtest::finished().load();
        Bytes before = base;
        for (uint32_t i = 0; i < done; i++) {
            const Bytes d = data_of_write(round, i);
            std::copy(d.begin(), d.end(), before.begin() + block_of_write(round, i) * 32);
        }
        Bytes after = before;
        const Bytes d = data_of_write(round, done);
        std::copy(d.begin(), d.end(), after.begin() + block_of_write(round, done) * 32);
        const Bytes file = read_bytes(pack());
        ASSERT_EQ(file.size(), pack_size);
        ASSERT_TRUE(file == before || file == after) << done << " writes done";
        for (const auto& name : backup_names()) {
            if (!is_backup_name(name)) continue;
            ASSERT_EQ(fs::file_size(backups() / name), pack_size) << name;
        }
        if (fs::exists(pack().string() + ".tmp")) killed_with_temporary++;

        // The next start opens the pack and its first write replaces a stale temporary file.
        morva::reset_pak_store();
        morva_pak_set_path(pack());
        read_block(5);
        ASSERT_EQ(buffer_bytes(), block_of(file, 5));
        write_block(5, Bytes(32, static_cast<uint8_t>(round)));
        ASSERT_FALSE(fs::exists(pack().string() + ".tmp"));
        ASSERT_EQ(read_bytes(pack())[5 * 32], static_cast<uint8_t>(round));
        take_err();
    }
    EXPECT_GT(killed_with_temporary, 10) << "kills fell inside rewrites";
}

}  // namespace
