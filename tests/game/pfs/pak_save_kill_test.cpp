// A game save through the card wrappers, killed after each of its block writes in turn: the
// next run always starts the card, the newest backup is the card before the save, and the
// file that was already there reads back unchanged or is reported damaged, never as other
// bytes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/pfs/pfs_fixture.h"

namespace {
using namespace pfstest;

int g_writes_left = -1;
void killing_write(uint8_t* rdram, recomp_context* ctx) {
    game::__osContRamWrite_recomp(rdram, ctx);
    if (--g_writes_left == 0) ::raise(SIGKILL);
}

class PakSaveKillTest : public PfsTest {
protected:
    // Starts the card and saves 7,168 bytes as "MORVA 2" through the wrappers.
    void save(uint32_t data) {
        kit::on_game_thread([&] {
            kit::call(game::PakInitFileSystem, 0u);
            const uint32_t file = kit::alloc(4);
            const uint32_t name = kit::alloc_string("MORVA 2"), ext = kit::alloc_string("A");
            kit::call(game::PakCreateFile, file, name, ext, 0x3430u, 0x4E4D5645u, 7168u, 0u);
            kit::call(game::PakWriteFile, data, kit::r8(file), 0u, 7168u, 0u);
        });
    }
};

TEST_F(PakSaveKillTest, ASaveKilledAfterAnyBlockWrite) {
    // The card before the save: one written file of 2,048 bytes.
    ASSERT_EQ(init(), 0u);
    const uint32_t first = kit::alloc(2048), data = kit::alloc(7168);
    Bytes first_bytes(2048);
    for (std::size_t i = 0; i < first_bytes.size(); i++) first_bytes[i] = static_cast<uint8_t>(i * 5 + 1);
    kit::write_bytes(first, first_bytes.data(), first_bytes.size());
    ASSERT_EQ(game(game::PakCreateFile, kit::alloc(4), kit::alloc_string("MORVA 1"), kit::alloc_string("A"), 0x3430u,
                   0x4E4D5645u, 2048u, 0u),
              0u);
    ASSERT_EQ(game(game::PakWriteFile, first, 0u, 0u, 2048u, 0u), 0u);
    for (uint32_t i = 0; i < 7168; i += 4) kit::w32(data + i, i * 2654435761u);
    const Bytes base = image();

    const uint32_t back = kit::alloc(2048);
    int killed = 0, damaged = 0;
    for (int k = 1;; k++) {
        SCOPED_TRACE(k);
        write_bytes(pack(), base);
        std::error_code ec;
        fs::remove_all(backups(), ec);
        morva::reset_pak_store();
        morva_pak_set_path(pack());
        empty_cache();
        advance(60);  // a new burst of writes, with its backup

        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::alarm(60);
            g_writes_left = k;
            consoleos::set_pak_store({game::osPfsIsPlug_recomp, game::__osPfsGetStatus_recomp,
                                      game::__osContRamRead_recomp, killing_write});
            save(data);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            break;  // k is past the save's last write
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        killed++;

        // The newest backup is the card before the save (looked at before this run writes).
        const std::vector<std::string> names = backup_names();
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(read_bytes(backups() / names.back()), base) << names.back();

        morva::reset_pak_store();
        morva_pak_set_path(pack());
        empty_cache();
        ASSERT_EQ(init(), 0u);
        const uint32_t code = rw(0, 0, 0, 2048, back);
        if (code == 3) {
            damaged++;
        } else {
            ASSERT_EQ(code, 0u);
            ASSERT_EQ(kit::read_bytes(back, 2048), first_bytes);
        }
    }
    // Start-up's RAM check (a bank select and two writes of block 0) and its bank select, then
    // the save's inode page and mirror, entry, data blocks and entry again.
    EXPECT_EQ(killed, 4 + 16 + 1 + 224 + 1) << "a kill after every block write of the save";
    EXPECT_LE(damaged, 16) << "only kills inside an inode-page write may leave damage";
}

}  // namespace
