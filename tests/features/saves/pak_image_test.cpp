// The Controller Pak image file: a new pack, block addressing, the other controllers, the
// file replaced, cut short or deleted under the running game, and the fatal ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "consoleos/controllers.h"
#include "features/saves/pak_fixture.h"
#include "platform/files.h"

namespace {

using namespace paktest;

// Drives the Controller Pak calls with block reads and writes on a pack file in a scratch folder,
// then checks the returned status, the console buffer, the file's bytes, the backups and the exact
// error text. A typical test puts a pack in place and makes a first request so that the store
// opens it, then changes the file and advances the clock past the quiet second, so that the next
// read looks at the disk again. Text from earlier steps is drained with take_err before the step
// under test. Ends that stop the process run in a forked child, and the parent inspects what it
// leaves.
uint16_t be16(const Bytes& b, std::size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

TEST_F(PakTest, FirstRequestWithoutAFileCreatesAFormattedPack) {
    EXPECT_EQ(read_block(0), 0u);
    EXPECT_EQ(take_err(), "Controller Pak: created " + pack().string() + "\n");
    const Bytes file = read_bytes(pack());
    ASSERT_EQ(file.size(), pack_size);

    // The 32-byte identity sits at 0x20 and is repeated at 0x60, 0x80 and 0xC0; the copies must
    // match byte for byte.
    const Bytes id(file.begin() + 0x20, file.begin() + 0x40);
    for (std::size_t at : {0x60, 0x80, 0xC0}) EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + 32), id) << at;
    // The sum runs over the 14 big-endian words before 0x1C. Its low 16 bits are stored at 0x1C,
    // and 0xFFF2 minus the sum at 0x1E, so the two stored words add up to 0xFFF2 modulo 0x10000.
    uint32_t sum = 0;
    for (std::size_t i = 0; i < 0x1C; i += 2) sum += be16(id, i);
    EXPECT_EQ(be16(id, 0x1C), sum & 0xFFFF);
    EXPECT_EQ(be16(id, 0x1E), (0xFFF2u - sum) & 0xFFFF);
    EXPECT_EQ(be16(id, 0x18), 0x0001);
    EXPECT_EQ(id[0x1A], 1);
    EXPECT_EQ(id[0x1B], 1);
    EXPECT_NE(Bytes(id.begin() + 4, id.begin() + 0x18), Bytes(20, 0)) << "the identity's random words";

    // Byte 0x101 is the low byte of the sum of the table entries: 0x10A to 0x1FF holds 123 words
    // of 0x0003, and 123 * 3 = 369 = 0x171, which leaves 0x71.
    EXPECT_EQ(file[0x100], 0x01);
    EXPECT_EQ(file[0x101], 0x71);
    for (std::size_t at = 0x102; at < 0x10A; at++) EXPECT_EQ(file[at], 0) << at;
    for (std::size_t at = 0x10A; at < 0x200; at += 2) ASSERT_EQ(be16(file, at), 0x0003) << at;
    // The page at 0x200 is a second copy of the table page at 0x100, checksum byte included.
    EXPECT_TRUE(std::equal(file.begin() + 0x100, file.begin() + 0x200, file.begin() + 0x200));
    EXPECT_TRUE(std::all_of(file.begin() + 0x300, file.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(buffer_bytes(), Bytes(32, 0));
    EXPECT_TRUE(backup_names().empty()) << "a new pack is not backed up";

    // A second store (the next run) reads the same pack back.
    morva::reset_pak_store();
    morva_pak_set_path(pack());
    // Block 1 is file bytes 32 to 63, the identity. It contains random words, so a match shows
    // that the stored pack was read and not a new one made.
    read_block(1);
    EXPECT_EQ(buffer_bytes(), id);
}

TEST_F(PakTest, BlocksAddressTheFileAndWritesPastTheEndChangeNothing) {
    write_bytes(pack(), formatted_pack(1, 0x10));
    Bytes last(32);
    for (int i = 0; i < 32; i++) last[i] = static_cast<uint8_t>(0xC0 + i);

    // Block 1023 starts at 1023 * 32 = 32736, so it covers the last 32 bytes of the 32768-byte
    // file.
    EXPECT_EQ(write_block(1023, last), 0u);
    Bytes file = read_bytes(pack());
    ASSERT_EQ(file.size(), pack_size);
    EXPECT_EQ(Bytes(file.end() - 32, file.end()), last);
    // The buffer still holds the block just written. Filling it with 0xAA first makes a read that
    // copies nothing fail the comparison.
    kit::write_bytes(buffer, Bytes(32, 0xAA).data(), 32);
    EXPECT_EQ(read_block(1023), 0u);
    EXPECT_EQ(buffer_bytes(), last);
    kit::write_bytes(buffer, Bytes(32, 0xAA).data(), 32);
    EXPECT_EQ(read_block(0x10000u + 1023), 0u) << "only the low 16 bits are the address";
    EXPECT_EQ(buffer_bytes(), last);
    // 1024 is the first block past the end and 0xFFFF the highest 16-bit address. Both reads
    // report success and must clear the buffer to zeros, not leave the 0xAA bytes there.
    for (uint32_t block : {1024u, 0xFFFFu}) {
        kit::write_bytes(buffer, Bytes(32, 0xAA).data(), 32);
        EXPECT_EQ(read_block(block), 0u);
        EXPECT_EQ(buffer_bytes(), Bytes(32, 0)) << block;
    }

    // A write past the end neither writes nor starts the write clock: 31 s after the burst's
    // first write the next write still opens a new burst (with its backup).
    struct stat before {};
    ::stat(pack().c_str(), &before);
    take_err();
    advance(29);
    EXPECT_EQ(write_block(1024, Bytes(32, 0x55)), 0u);
    struct stat after {};
    ::stat(pack().c_str(), &after);
    // A rewrite renames a temporary file over the pack, which would give it another inode even if
    // the bytes were the same.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was not rewritten";
    EXPECT_EQ(read_bytes(pack()), file);
    // Had the write to block 1024 counted, the gap here would be 2 s and no new burst would open.
    // Block 1023 has changed the image since the first backup, so the burst does have something
    // new to back up.
    advance(2);
    write_block(7, Bytes(32, 0x77));
    EXPECT_NE(take_err().find("(before saving)"), std::string::npos);
}

TEST_F(PakTest, OnlyControllerOneHasAPack) {
    write_bytes(pack(), formatted_pack(1, 0x10));
    const Bytes before = read_bytes(pack());
    for (uint32_t channel : {1u, 2u, 3u}) {
        // Status 1 must come with an untouched buffer, so the pattern has to be there still after
        // the read.
        kit::write_bytes(buffer, Bytes(32, 0xAA).data(), 32);
        EXPECT_EQ(read_block(0, channel), 1u);
        EXPECT_EQ(buffer_bytes(), Bytes(32, 0xAA));
        EXPECT_EQ(write_block(5, Bytes(32, 0x11), channel), 1u);
        EXPECT_EQ(kit::call(game::__osPfsGetStatus_recomp, 0u, channel).u32(), 1u);
    }
    EXPECT_EQ(take_err(), "") << "the pack was not even opened";
    EXPECT_FALSE(fs::exists(backups()));
    EXPECT_EQ(read_bytes(pack()), before);
    EXPECT_EQ(kit::call(game::__osPfsGetStatus_recomp, 0u, 0u).u32(), 0u);

    // The plug call stores a bit mask with one bit per controller. The value 1 means that bit 0,
    // controller 1, is the one with a pack.
    const uint32_t pattern = kit::alloc(4);
    EXPECT_EQ(kit::call(game::osPfsIsPlug_recomp, 0u, pattern).u32(), 0u);
    EXPECT_EQ(kit::r8(pattern), 1);
}

TEST_F(PakTest, ABufferOutsideConsoleMemoryIsRefusedUntouched) {
    // The buffer is 32 bytes long. 0x7FFFFFF0 begins below console memory, while 0x9FFFFFF0 begins
    // inside it with 16 bytes left, so checking the start address alone would not be enough.
    for (uint32_t address : {0x00000010u, 0x7FFFFFF0u, 0x9FFFFFF0u /* runs past the end */, 0xA0000000u, 0xFFFFFFE0u}) {
        EXPECT_EQ(kit::call(game::__osContRamRead_recomp, 0u, 0u, 0u, address).u32(), 4u) << std::hex << address;
        EXPECT_EQ(kit::call(game::__osContRamWrite_recomp, 0u, 0u, 0u, address, 0u).u32(), 4u) << address;
    }
    // The plug call stores a single byte, so the addresses tried here include the ones directly
    // beside console memory: 0x7FFFFFFF just below it and 0xA0000000 just past it.
    for (uint32_t address : {0x00000010u, 0x7FFFFFFFu, 0xA0000000u, 0xFFFFFFFFu})
        EXPECT_EQ(kit::call(game::osPfsIsPlug_recomp, 0u, address).u32(), 4u) << std::hex << address;
    EXPECT_FALSE(fs::exists(pack())) << "nothing was opened";
    // 0x9FFFFFE0 + 32 is exactly 0xA0000000, so this buffer still fits. It guards against a range
    // check that is off by one.
    EXPECT_EQ(quietly([] { return kit::call(game::__osContRamRead_recomp, 0u, 0u, 0u, 0x9FFFFFE0u).u32(); }), 0u)
        << "the last 32 bytes";
}

TEST_F(PakTest, TheInstalledStoreServesTheLibraryAndNoStoreAnswersNoPack) {
    // An empty store leaves the library with its own answers, and all four entry points must then
    // report 1, no pack.
    consoleos::set_pak_store({});
    recomp_context ctx{};
    ctx.gpr[reg::a1] = 0;
    ctx.gpr[reg::a3] = buffer;
    for (GameFunction f : {consoleos::pak_store().is_plug, consoleos::pak_store().get_status,
                           consoleos::pak_store().ram_read, consoleos::pak_store().ram_write}) {
        // Cleared before the call, so that a 1 left by the previous function cannot pass for this
        // one's answer.
        ctx.gpr[reg::v0] = 0;
        f(kit::rdram(), &ctx);
        EXPECT_EQ(ctx.gpr[reg::v0], 1u);
    }
    EXPECT_FALSE(fs::exists(pack()));
    morva::install_pak_store();
    // The read takes the channel in a1, the block in a2 and the buffer in a3. The first and last
    // were set above and are still in the context.
    ctx.gpr[reg::a2] = 0;
    quietly([&] {
        consoleos::pak_store().ram_read(kit::rdram(), &ctx);
        return 0u;
    });
    EXPECT_EQ(ctx.gpr[reg::v0], 0u);
    EXPECT_TRUE(fs::exists(pack()));
    // The installed store belongs to the process and not to the fixture, so it is emptied again
    // for the tests that follow.
    consoleos::set_pak_store({});
}

// Replacing a file the way copy tools do: a new file renamed over it.
void replace_file(const fs::path& target, const Bytes& bytes) {
    // The temporary lies beside the target, so the rename stays on one file system and swaps the
    // file in a single step, with a new inode.
    const fs::path tmp = target.string() + ".new";
    write_bytes(tmp, bytes);
    fs::rename(tmp, target);
}

TEST_F(PakTest, APackReplacedOnDiskIsTakenAfterAQuietSecond) {
    const Bytes old_pack = formatted_pack(1, 0x10);
    write_bytes(pack(), old_pack);
    // Both cache values start at 0, so the 0xFFFFFFFF and 250 found after the reload can be told
    // from values that were there already.
    kit::w32(0x800E4CE0, 0);
    kit::w8(0x800E4CE4, 0);
    read_block(10);
    write_block(20, Bytes(32, 0x20));
    // The image in the game's memory is the old pack plus the write to block 20. The backup made
    // at the reload must hold that write too.
    Bytes game_image = old_pack;
    std::fill_n(game_image.begin() + 20 * 32, 32, 0x20);
    take_err();

    const Bytes new_pack = formatted_pack(2, 0x40);
    replace_file(pack(), new_pack);
    advance(0.9);
    read_block(10);
    EXPECT_EQ(buffer_bytes(), block_of(old_pack, 10)) << "0.9 s after the last request: not looked at";
    EXPECT_EQ(take_err(), "");
    // This is 1.5 s after the previous read, which is more than the quiet second. The wall clock
    // has moved 0.9 + 1.5 = 2.4 s in all, hence the backup's stamp of 12:00:02.
    advance(1.5);
    read_block(10);
    EXPECT_EQ(buffer_bytes(), block_of(new_pack, 10));
    read_block(20);
    EXPECT_EQ(buffer_bytes(), block_of(new_pack, 20));
    read_block(1);
    EXPECT_EQ(buffer_bytes(), block_of(old_pack, 1)) << "the identity the game knows stays";
    EXPECT_EQ(kit::r32(0x800E4CE0), 0xFFFFFFFFu);
    EXPECT_EQ(kit::r8(0x800E4CE4), 250);
    const fs::path backup = backups() / "morva-20240501-120002.mpk";
    EXPECT_EQ(take_err(), "Controller Pak: backup " + backup.string() + " (replaced by a newer file)\n" +
                              "Controller Pak: " + pack().string() +
                              " changed on disk (saves from another device?): read it again\n");
    EXPECT_EQ(read_bytes(backup), game_image) << "the backup holds the image that was replaced";
    // The first backup dates from the opening request at 12:00:00, the second from the reload.
    EXPECT_EQ(backup_names(), (std::vector<std::string>{"morva-20240501-120000.mpk", "morva-20240501-120002.mpk"}));
    EXPECT_EQ(read_bytes(pack()), new_pack) << "a 32 KiB replacement is not written back";

    // A copy that kept the old time and size is seen too (a new inode).
    Bytes third = new_pack;
    // One byte of block 512 (0x4000 / 32) changes while the size stays the same. With the old
    // times put back below, the new inode is what gives the replacement away.
    third[0x4000] ^= 0xFF;
    struct stat st {};
    ::stat(pack().c_str(), &st);
    replace_file(pack(), third);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, pack().c_str(), times, 0);
    advance(2);
    read_block(0x4000 / 32);
    EXPECT_EQ(buffer_bytes(), block_of(third, 0x4000 / 32));
}

// Another program replaces the pack while the game saves (writes less than a quiet second
// apart, so no reload looks at it): before the next block write rewrites the file, the pack
// that program put there is kept in backups/, each under a name of its own, and the game's
// save goes on over it.
TEST_F(PakTest, APackReplacedDuringASaveIsKeptBeforeTheNextWriteGoesOver) {
    const Bytes image = formatted_pack(1, 0x10);
    write_bytes(pack(), image);
    read_block(0);
    write_block(5, Bytes(32, 0x55));
    take_err();
    Bytes game = image;
    std::fill_n(game.begin() + 5 * 32, 32, 0x55);

    const Bytes others[] = {formatted_pack(2, 0x40), formatted_pack(3, 0x70)};
    // The two replacements come 0.1 s and 0.2 s after the start, within the same wall-clock
    // second, so the second kept file needs the suffix -2.
    const std::string kept[] = {"morva-replaced-20240501-120000.mpk", "morva-replaced-20240501-120000-2.mpk"};
    for (int i = 0; i < 2; i++) {
        replace_file(pack(), others[i]);
        advance(0.1);
        write_block(6 + i, Bytes(32, static_cast<uint8_t>(0x66 + i)));
        // The expected image collects the game's writes alone. Nothing from the other program's
        // packs may be merged into it.
        std::fill_n(game.begin() + (6 + i) * 32, 32, static_cast<uint8_t>(0x66 + i));
        EXPECT_EQ(take_err(), "Controller Pak: " + pack().string() +
                                  " changed on disk during a save: the game's save goes ahead, the other file is kept as " +
                                  (backups() / kept[i]).string() + "\n");
        EXPECT_EQ(read_bytes(backups() / kept[i]), others[i]);
        EXPECT_EQ(read_bytes(pack()), game);
    }
    // The layer's own writes are not taken for another program's.
    advance(0.1);
    write_block(8, Bytes(32, 0x88));
    EXPECT_EQ(take_err(), "");
}

// The pack reached through a link (kept in a synced folder, say): every write goes to the
// file the link leads to, and the link stays.
TEST_F(PakTest, APackReachedThroughALinkStaysALink) {
    const fs::path real = dir / "elsewhere" / "real.mpk";
    fs::create_directories(real.parent_path());
    write_bytes(real, formatted_pack(1, 0x10));
    // The link's target is relative, so it is resolved from the folder that holds the link and not
    // from the working directory.
    fs::create_symlink(fs::path("elsewhere") / "real.mpk", pack());
    read_block(0);
    write_block(9, Bytes(32, 0x99));
    EXPECT_TRUE(fs::is_symlink(pack()));
    EXPECT_EQ(block_of(read_bytes(real), 9), Bytes(32, 0x99));
    EXPECT_FALSE(fs::exists(pack().string() + ".tmp"));
    // Past the quiet second the read compares the file on disk with what the store remembers.
    // Remembering the link's own state instead of its target's would show up here as a change.
    advance(2);
    read_block(9);
    EXPECT_EQ(buffer_bytes(), Bytes(32, 0x99));
    EXPECT_EQ(take_err().find("changed"), std::string::npos) << "its own write is not taken for a change";
}

TEST_F(PakTest, AReplacementThatDiffersOnlyInItsIdentityIsTakenSilently) {
    write_bytes(pack(), formatted_pack(1, 0x10));
    read_block(0);
    take_err();
    // A marker value: a reload that reset the library's cache would turn this 3 into 0xFFFFFFFF.
    kit::w32(0x800E4CE0, 3);
    // The same fill 0x10 gives the same data, and the first argument changes the identity alone.
    // As the game keeps the identity it knows, nothing differs from its point of view, so there is
    // no message and no second backup.
    replace_file(pack(), formatted_pack(9, 0x10));
    advance(2);
    read_block(1);
    EXPECT_EQ(buffer_bytes(), block_of(formatted_pack(1, 0x10), 1));
    EXPECT_EQ(take_err(), "");
    EXPECT_EQ(kit::r32(0x800E4CE0), 3u) << "the library's cache stays";
    EXPECT_EQ(backup_names().size(), 1u);
}

TEST_F(PakTest, AFileCutShortIsKeptAndTheNextWriteRestoresThePack) {
    const Bytes image = formatted_pack(1, 0x10);
    write_bytes(pack(), image);
    read_block(0);
    take_err();
    fs::resize_file(pack(), 100);
    advance(2);
    read_block(40);
    EXPECT_EQ(buffer_bytes(), block_of(image, 40));
    const std::string kept = "morva-replaced-20240501-120002.mpk";
    EXPECT_EQ(take_err(), "Controller Pak: " + pack().string() +
                              " changed, but isn't a 32 KiB pack now: kept the game's copy (the file is kept as " +
                              (backups() / kept).string() + ")\n");
    // The copy kept aside is the cut file as found, its 100 remaining bytes, and not the game's
    // full image.
    EXPECT_EQ(read_bytes(backups() / kept), Bytes(image.begin(), image.begin() + 100));
    advance(2);
    read_block(41);
    EXPECT_EQ(take_err(), "") << "the cut file is not looked at again until it changes";

    write_block(3, Bytes(32, 0x33));
    Bytes expected = image;
    // Block 3 starts at byte 3 * 32 = 96. The other bytes come back from the image in memory,
    // because a write stores the whole pack and not just its block.
    std::fill_n(expected.begin() + 96, 32, 0x33);
    EXPECT_EQ(read_bytes(pack()), expected);
}

TEST_F(PakTest, AFileDeletedUnderTheGameIsMadeAgainByTheNextWrite) {
    const Bytes image = formatted_pack(1, 0x10);
    write_bytes(pack(), image);
    read_block(0);
    take_err();
    fs::remove(pack());
    advance(2);
    read_block(40);
    EXPECT_EQ(buffer_bytes(), block_of(image, 40));
    EXPECT_EQ(take_err(), "");
    // Reads are served from memory and do not bring the file back; that waits for the write below.
    EXPECT_FALSE(fs::exists(pack()));
    write_block(40, Bytes(32, 0x44));
    Bytes expected = image;
    std::fill_n(expected.begin() + 40 * 32, 32, 0x44);
    EXPECT_EQ(read_bytes(pack()), expected);
}

// Fatal ends, each in a child: the exact line (printed, then handed to the error routine,
// which prints it again), exit code 1, and the pack file as it was.
struct Fatal {
    // One case: arrange puts the bad file in place, and line gives the expected message without
    // the "Controller Pak: " prefix and the newline, which the loop adds.
    const char* what;
    std::function<void(const fs::path& pack)> arrange;
    std::function<std::string(const fs::path& pack)> line;
};

TEST_F(PakTest, FatalEndsAtTheFirstRequestLeaveTheFileAsItWas) {
    const auto not_a_pack = [](const fs::path& p) {
        return p.string() + " is not a 32 KiB Controller Pak image; move it away or fix it";
    };
    const Fatal cases[] = {
        {"no path", [](const fs::path&) { morva::reset_pak_store(); },
         [](const fs::path&) { return std::string("morva_pak_set_path was never called"); }},
        {"0 bytes", make_sized(0), not_a_pack},
        {"32767 bytes", make_sized(32767), not_a_pack},
        {"32769 bytes", make_sized(32769), not_a_pack},
        {"65536 bytes", make_sized(65536), not_a_pack},
        {"a folder", make_folder, not_a_pack},
        {"a FIFO", make_fifo, not_a_pack},
        {"4 GiB, sparse (refused by its size, never read)", make_sparse_4gib, not_a_pack},
        {"random bytes the size of an emulator file", make_sized(131072),
         [](const fs::path& p) {
             return p.string() +
                    " looks like a Mupen64Plus pack file (four controllers' packs), but none of its packs is "
                    "formatted; move it away";
         }},
        {"random bytes the size of a RetroArch save", make_sized(296960),
         [](const fs::path& p) {
             return p.string() + " looks like a RetroArch save (.srm), but none of its packs is formatted; move it away";
         }},
    };
    for (const Fatal& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(pack(), ec);
        // The path is set before arrange runs, because the "no path" case resets the store there
        // and has to end up without one.
        morva_pak_set_path(pack());
        c.arrange(pack());
        const auto before = fs::status(pack(), ec).type();
        // Contents are compared for regular files under 1 MiB. That keeps the sparse 4 GiB file
        // out of memory and avoids opening the FIFO, which would block; those cases rest on the
        // file type check below.
        const Bytes bytes = fs::is_regular_file(pack()) && fs::file_size(pack()) < (1u << 20) ? read_bytes(pack()) : Bytes();
        const kit::ChildResult r = kit::run_forked([&] {
            call_read(0);
            // Reached if the read comes back instead of ending the process; the empty standard
            // output checked below rules that out.
            std::printf("returned\n");
        });
        const std::string line = "Controller Pak: " + c.line(pack()) + "\n";
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, line + line);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(fs::status(pack(), ec).type(), before);
        if (!bytes.empty()) {
            EXPECT_EQ(read_bytes(pack()), bytes);
        }
        EXPECT_TRUE(backup_names().empty());
    }
}

TEST_F(PakTest, APackThatCannotBeReadIsFatal) {
    // As root every file can be read: the child gives up root first.
    write_bytes(pack(), formatted_pack(1, 0x10));
    ::chmod(pack().c_str(), 0);
    ::chmod(dir.path().c_str(), 0755);
    const kit::ChildResult r = kit::run_forked([&] {
        // The group goes first, since a process that has given up its root user may no longer
        // change its group. Exit code 3 keeps a failure here apart from the expected 1.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
        call_read(0);
    });
    const std::string line = "Controller Pak: cannot read " + pack().string() + ": " + std::strerror(EACCES) + "\n";
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, line + line);
    ::chmod(pack().c_str(), 0644);
    EXPECT_EQ(read_bytes(pack()), formatted_pack(1, 0x10));
}

TEST_F(PakTest, AReplacementThatCannotBeReadDuringPlayKeepsTheGamesCopy) {
    // As root every file can be read: the child gives up root first, and the folder lets it
    // put the unreadable pack in place.
    g_keep = 0;
    const Bytes image = formatted_pack(1, 0x10);
    write_bytes(pack(), image);
    const fs::path unreadable = pack().string() + ".new";
    write_bytes(unreadable, formatted_pack(2, 0x40));
    ::chmod(unreadable.c_str(), 0);
    ::chmod(dir.path().c_str(), 0777);
    const kit::ChildResult r = kit::run_forked([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
        call_read(0);
        // Renaming needs write permission on the folder, not on the file, so the child can move in
        // a pack it cannot read. Code 4 marks a failure of this setup step.
        if (::rename(unreadable.c_str(), pack().c_str()) != 0) std::_Exit(4);
        advance(2);
        kit::write_bytes(buffer, Bytes(32, 0xAA).data(), 32);
        call_read(40);
        // A failed expectation in the child would not reach the parent's test result, so the child
        // prints its finding and the parent compares the text.
        std::printf("%s\n", buffer_bytes() == block_of(image, 40) ? "game's copy" : "other bytes");
        advance(2);
        // A second look at the file would repeat the message, and the exact comparison of standard
        // error below would fail.
        call_read(41);  // not looked at again until it changes
    });
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "game's copy\n");
    EXPECT_EQ(r.err, "Controller Pak: " + pack().string() + " changed, but couldn't be read (" + std::strerror(EACCES) +
                         "): kept the game's copy\n");
}

// Each step of the pack's rewrite failing in turn: the fatal line, never success, and the
// pack file untouched with no temporary left behind.
int g_failing_step = -1;
// Called by the writer around its steps: it returns EIO ahead of the chosen step and 0, which lets
// the writer go on, in the other cases. The initial -1 chooses no step.
int fail_chosen_step(platform::WriteStep step, bool after) {
    return !after && static_cast<int>(step) == g_failing_step ? EIO : 0;
}

TEST_F(PakTest, EveryFailedStepOfARewriteIsFatalAndLeavesThePack) {
    g_keep = 0;  // only the pack's own rewrite goes through the writer
    const Bytes image = formatted_pack(1, 0x10);
    // Failures up to the close concern the temporary file and name it. A failed rename comes after
    // the temporary is complete, so its message names the pack itself.
    const std::string tmp_line = "Controller Pak: cannot write " + pack().string() + ".tmp: " + std::strerror(EIO) + "\n";
    const std::pair<platform::WriteStep, std::string> cases[] = {
        {platform::WriteStep::open, tmp_line},
        {platform::WriteStep::write, tmp_line},
        {platform::WriteStep::sync, tmp_line},
        {platform::WriteStep::close, tmp_line},
        {platform::WriteStep::rename,
         "Controller Pak: cannot replace " + pack().string() + ": " + std::strerror(EIO) + "\n"},
    };
    for (const auto& [step, line] : cases) {
        SCOPED_TRACE(static_cast<int>(step));
        write_bytes(pack(), image);
        const kit::ChildResult r = kit::run_forked([&] {
            call_read(0);
            // The fault is armed after the first read, so the pack is already open and the write
            // is what fails. It is set in the child, so the parent's writer keeps working.
            g_failing_step = static_cast<int>(step);
            platform::set_write_step_probe(fail_chosen_step);
            call_write(5, Bytes(32, 0x55));
            std::printf("returned\n");
        });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, line + line);
        EXPECT_EQ(read_bytes(pack()), image);
        EXPECT_FALSE(fs::exists(pack().string() + ".tmp"));
    }

    // Real failures: a folder put in the pack's place can't be replaced.
    morva::reset_pak_store();
    morva_pak_set_path(pack());
    read_block(0);
    fs::remove(pack());
    fs::create_directory(pack());
    // This file shows afterwards that the folder was left as it was and not removed to make room
    // for the pack.
    kit::write_file(pack() / "inside", "x");
    advance(2);
    const kit::ChildResult r = kit::run_forked([&] { call_write(5, Bytes(32, 0x55)); });
    const std::string line = "Controller Pak: cannot replace " + pack().string() + ": " + std::strerror(EISDIR) + "\n";
    EXPECT_EQ(r.exit_code, 1);
    // The line is searched for and not compared whole, so other messages printed before the fatal
    // one do not fail the test.
    EXPECT_NE(r.err.find(line + line), std::string::npos) << r.err;
    EXPECT_EQ(kit::read_file(pack() / "inside"), "x");
}

}  // namespace
