// The card's file system on the real page store: a file's life from creation to deletion,
// the result codes, inode pages repaired from their mirror, and a card changed on disk.
#include <functional>

#include "game/pfs/pfs_fixture.h"
#include "memory/memory.h"

namespace {
using namespace pfstest;

// A directory entry holds the game code in bytes 0 to 3 and this code in bytes 4 and 5, both
// big-endian. A search matches both codes, and the names too when they are given.
constexpr uint16_t company = 0x3430;
constexpr uint32_t game_code = 0x4E4D5645;

// The steps build on one another: the file made first is entry 0, which the later calls name by
// number, and the free count at the end must equal the one at the start.
TEST_F(PfsTest, AFileFromCreationToDeletion) {
    ASSERT_EQ(init(), 0u);
    // Pages 5 to 127 can hold files: 123 pages of 256 bytes are 31488 bytes.
    EXPECT_EQ(free_bytes(), 31488);

    const uint32_t file_out = kit::alloc(4);
    const uint32_t name = kit::alloc_string("MORVA 1"), ext = kit::alloc_string("A");
    ASSERT_EQ(game(game::PakCreateFile, file_out, name, ext, company, game_code, 7168u, 0u), 0u);
    EXPECT_EQ(kit::r8(file_out), 0);
    Bytes img = image();
    // 7168 bytes are 28 pages, so the chain runs from page 5 to page 32. Each inode entry names
    // the next page, and page 32's holds the end mark.
    for (uint32_t page = 5; page < 32; page++) EXPECT_EQ(inode_of(img, page), page + 1) << page;
    EXPECT_EQ(inode_of(img, 32), pfs::page_end);
    EXPECT_EQ(inode_of(img, 33), pfs::page_free);
    EXPECT_TRUE(std::equal(img.begin() + inode_at, img.begin() + inode_at + 256, img.begin() + mirror_at));
    const Bytes entry(img.begin() + dir_at, img.begin() + dir_at + 32);
    EXPECT_EQ(be16_at(entry, 4), company);
    EXPECT_EQ(be16_at(entry, 6), 5);  // first page
    EXPECT_EQ(entry[8], 0);           // status
    EXPECT_EQ(be16_at(entry, 10), 0); // data sum
    // Names are stored in the card's own character codes, where A is 26. M is 12 letters further
    // on, so its code is 38.
    EXPECT_EQ(entry[0x10], 26 + 'M' - 'A');
    EXPECT_EQ(entry[0x15], 15);  // the space
    EXPECT_EQ(entry[0x17], 0);   // past the text
    EXPECT_EQ(free_bytes(), 31488 - 7168);

    const uint32_t data = kit::alloc(7168);
    // Until its first write a file has no data to give, so reading it answers 6 although its pages
    // are already reserved.
    EXPECT_EQ(game(game::PakReadFile, data, 0u, 0u, 7168u, 0u), 6u);

    Bytes bytes(7168);
    // Without the i / 256 term the pattern would repeat every 256 bytes and all pages would look
    // alike, hiding a page read from the wrong place.
    for (std::size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    kit::write_bytes(data, bytes.data(), bytes.size());
    g_counts.reset();
    ASSERT_EQ(game(game::PakWriteFile, data, 0u, 0u, 7168u, 0u), 0u);
    // Block 24 is directory entry 0. The first write to the file also stores its written mark
    // there.
    EXPECT_EQ(g_counts.writes_at[24].load(), 1u);
    EXPECT_EQ(image()[dir_at + 8], game::mem::pfs_dir::status_written);
    g_counts.reset();
    ASSERT_EQ(game(game::PakWriteFile, data, 0u, 0u, 32u, 0u), 0u);
    EXPECT_EQ(g_counts.writes_at[24].load(), 0u) << "the entry is written once";

    // Another run of the program opens the file and reads the bytes back.
    morva::reset_pak_store();
    // The store is reset and the inode cache emptied, so what is read from here on has to come
    // from the card's file and not from memory.
    morva_pak_set_path(pack());
    empty_cache();
    ASSERT_EQ(init(), 0u);
    const uint32_t back = kit::alloc(7168);
    ASSERT_EQ(game(game::PakReadFile, back, 0u, 0u, 7168u, 0u), 0u);
    EXPECT_EQ(kit::read_bytes(back, 7168), bytes);
    // Offset 6144 is the file's page 24, so the read has to follow the chain from page 5 to page
    // 29 before it copies anything.
    EXPECT_EQ(game(game::PakReadFile, back, 0u, 6144u, 64u, 0u), 0u);
    EXPECT_EQ(kit::read_bytes(back, 64), Bytes(bytes.begin() + 6144, bytes.begin() + 6208));

    const uint32_t state = kit::alloc(32);
    ASSERT_EQ(game(game::PakGetFileState, state, 0u, 0u), 0u);
    EXPECT_EQ(kit::r16(state), 7168);
    EXPECT_EQ(kit::r16(state + 2), company);
    EXPECT_EQ(kit::r32(state + 4), game_code);
    EXPECT_EQ(kit::read_string(state + 8), "MORVA 1");
    // The name starts at byte 8 and takes up to 16 characters and a terminator, which puts the
    // extension at 8 + 17 = 0x19.
    EXPECT_EQ(kit::r8(state + 0x19), 'A');
    EXPECT_EQ(kit::r8(state + 0x1A), 0);

    ASSERT_EQ(game(game::PakDeleteFile, 0u, 0u), 0u);
    EXPECT_EQ(free_bytes(), 31488);
    img = image();
    EXPECT_EQ(Bytes(img.begin() + dir_at, img.begin() + dir_at + 32), Bytes(32, 0));
    EXPECT_EQ(game(game::PakGetFileState, state, 0u, 0u), 5u);
    // The failed call clears the whole result, so the state filled in above can't be taken for a
    // file that still exists.
    EXPECT_EQ(kit::read_bytes(state, 32), Bytes(32, 0));
}

TEST_F(PfsTest, ResultCodes) {
    ASSERT_EQ(init(), 0u);
    int32_t file = -1;
    // File 0 must exist for the cases below: the duplicate, the offsets and the space left are all
    // measured against its 7168 bytes.
    ASSERT_EQ(allocate(company, game_code, "SAVE", 7168, &file), 0u);
    const uint32_t buf = kit::alloc(64);
    // One write marks the file as written. Otherwise a read could answer 6 for missing data
    // instead of the code under test.
    ASSERT_EQ(rw(file, 1, 0, 32, buf), 0u);

    struct Case {
        const char* what;
        std::function<uint32_t()> call;
        uint32_t code;
    };
    // None of these calls may change the card, since later cases rely on the same single file. The
    // space case asks for 24321 bytes: 95 pages are left after the first file, and that one extra
    // byte needs a 96th.
    const Case cases[] = {
        {"same codes and names", [&] { return allocate(company, game_code, "SAVE", 32); }, 9},
        {"too little space", [&] { return allocate(company, game_code, "BIG", 31488 - 7168 + 1); }, 7},
        {"size 0", [&] { return allocate(company, game_code, "ZERO", 0); }, 5},
        {"negative size", [&] { return allocate(company, game_code, "NEG", -256); }, 5},
        {"company code 0", [&] { return allocate(0, game_code, "X", 32); }, 5},
        {"game code 0", [&] { return allocate(company, 0, "X", 32); }, 5},
        {"read at the file's end", [&] { return rw(file, 0, 7168, 32, buf); }, 5},
        {"write at the file's end", [&] { return rw(file, 1, 7168, 32, buf); }, 5},
        {"offset not a multiple of 32", [&] { return rw(file, 0, 16, 32, buf); }, 5},
        {"count not a multiple of 32", [&] { return rw(file, 0, 0, 48, buf); }, 5},
        {"count 0", [&] { return rw(file, 0, 0, 0, buf); }, 5},
        {"file number 16", [&] { return rw(16, 0, 0, 32, buf); }, 5},
        {"empty entry", [&] { return rw(1, 0, 0, 32, buf); }, 5},
        {"delete of no such file", [&] { return lib(0x800BBDE0u, handle, company, game_code + 1, 0u, 0u); }, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.code) << c.what;

    // Names 0: the codes alone decide.
    const uint32_t out = kit::alloc(4);
    // The search stores the entry number through its last argument, and the code it returns says
    // only whether there was a match.
    EXPECT_EQ(lib(0x800BD630u, handle, company, game_code, 0u, 0u, out), 0u);
    EXPECT_EQ(kit::rs32(out), file);
    EXPECT_EQ(lib(0x800BD630u, handle, company, game_code, codes("SAVF", 16), 0u, out), 5u);
    // A failed search overwrites the number found before with -1, so a caller can't go on with the
    // old file.
    EXPECT_EQ(kit::rs32(out), -1);

    // Sixteen entries in use.
    for (int i = 1; i < 16; i++) ASSERT_EQ(allocate(company, game_code, "F" + std::to_string(i), 1), 0u) << i;
    // The files so far take 28 + 15 pages and leave 80 free. The refusal therefore comes from the
    // full directory, code 8, and not from lack of space, code 7.
    EXPECT_EQ(allocate(company, game_code, "SEVENTEEN", 1), 8u);
}

// A file of every free byte (123 pages, 5 to 127): its chain ends on the inode page's last
// entry, it describes itself and reads and writes up to its last block, and nothing is left.
TEST_F(PfsTest, AFileCanFillTheCardToItsLastPage) {
    ASSERT_EQ(init(), 0u);
    int32_t file = -1;
    ASSERT_EQ(allocate(company, game_code, "ALL", 31488, &file), 0u);
    EXPECT_EQ(file, 0);
    const Bytes img = image();
    for (uint32_t page = 5; page < 127; page++) EXPECT_EQ(inode_of(img, page), page + 1) << page;
    EXPECT_EQ(inode_of(img, 127), pfs::page_end);
    EXPECT_EQ(be16_at(img, dir_at + 6), 5);
    EXPECT_EQ(free_bytes(), 0);

    const uint32_t state = kit::alloc(32);
    EXPECT_EQ(lib(0x800BC000u, handle, file, state), 0u);
    // The size is counted from the chain, 123 pages of 256 bytes, so this also shows that the walk
    // accepts page 127 as a link.
    EXPECT_EQ(kit::r32(state + game::mem::pfs_state::file_size), 31488u);

    const uint32_t buf = kit::alloc(32), back = kit::alloc(32);
    const Bytes last(32, 0x7F);
    kit::write_bytes(buf, last.data(), last.size());
    // Offset 31456 lies in the file's page 122, which is card page 127, at byte 224. A bounds
    // check that is off by one block would refuse it.
    EXPECT_EQ(rw(file, 1, 31488 - 32, 32, buf), 0u);
    EXPECT_EQ(rw(file, 0, 31488 - 32, 32, back), 0u);
    EXPECT_EQ(kit::read_bytes(back, 32), last);
    const Bytes written = image();
    EXPECT_EQ(Bytes(written.begin() + 127 * 256 + 224, written.end()), last) << "page 127's last block";

    EXPECT_EQ(allocate(company, game_code, "MORE", 1), 7u) << "no byte is left";
}

// The card is sound and holds a matching file, and there is room for another, so only the status
// word can be the reason for a refusal.
TEST_F(PfsTest, AHandleThatIsNotInitialisedIsRefusedEverywhere) {
    ASSERT_EQ(init(), 0u);
    int32_t file = -1;
    ASSERT_EQ(allocate(company, game_code, "SAVE", 256, &file), 0u);
    for (uint32_t status : {0u, game::mem::pfs_handle::id_broken, game::mem::pfs_handle::gbpak_initialized, game::mem::pfs_handle::motor_initialized}) {
        // The status is the handle's first word. The rest of the handle stays as start-up left it.
        kit::w32(handle, status);
        const uint32_t out = kit::alloc(32), buf = kit::alloc(32);
        kit::w32(out, 0xFFFFFFFFu);  // a variable that happens to hold -1
        g_counts.reset();
        EXPECT_EQ(lib(0x800BD630u, handle, company, game_code, 0u, 0u, out), 5u);
        // Allocation has to refuse whatever the result variable held. If it trusted that variable
        // after a search that was itself refused, -1 would read as "name is free" and another
        // number as "name is taken".
        EXPECT_EQ(lib(0x800BAE10u, handle, company, game_code, codes("NEW", 16), codes("", 4), 256, out), 5u);
        kit::w32(out, 0x12345678u);  // and one that does not
        EXPECT_EQ(lib(0x800BAE10u, handle, company, game_code, codes("NEW", 16), codes("", 4), 256, out), 5u);
        EXPECT_EQ(lib(0x800BBDE0u, handle, company, game_code, 0u, 0u), 5u);
        EXPECT_EQ(lib(0x800BC000u, handle, file, out), 5u);
        EXPECT_EQ(lib(0x800BC1A0u, handle, out), 5u);
        EXPECT_EQ(rw(file, 0, 0, 32, buf), 5u);
        EXPECT_EQ(rw(file, 1, 0, 32, buf), 5u);
        // Reads aren't checked here, but a refused call must not have written a single block.
        EXPECT_EQ(g_counts.writes.load(), 0u) << status;
    }
}

TEST_F(PfsTest, ADamagedInodePageIsRepairedFromItsMirror) {
    ASSERT_EQ(init(), 0u);
    ASSERT_EQ(allocate(company, game_code, "SAVE", 1024), 0u);
    const Bytes good = image();

    struct Case {
        const char* what;
        bool mirror_too;
        std::function<void()> before;
        uint32_t code;
    };
    const uint32_t other = pfs_of(1);
    // Each of these makes the cached inode page unusable for this handle, by emptying it or by
    // relabelling it as bank 3 or channel 1, so the call has to go to the card.
    const Case cases[] = {
        {"cache empty", false, [] { empty_cache(); }, 0},
        {"cache holds another bank", false, [] { kit::w8(game::mem::pak_files_cache_bank, 3); }, 0},
        {"cache holds another channel", false, [other] { kit::w32(game::mem::pak_files_cache_channel, 1); (void)other; }, 0},
        {"both copies damaged", true, [] { empty_cache(); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        // Byte 1 is the page's checksum. Changing it alone makes the page invalid while its links
        // stay intact.
        bad[inode_at + 1] ^= 0x5A;
        if (c.mirror_too) bad[mirror_at + 1] ^= 0x5A;
        write_bytes(pack(), bad);
        morva::reset_pak_store();
        morva_pak_set_path(pack());
        c.before();
        const uint32_t out = kit::alloc(4);
        EXPECT_EQ(lib(0x800BC1A0u, handle, out), c.code);
        if (c.code == 0) {
            // The file's four pages still count as taken, so the figure comes from the repaired
            // table: 31488 - 1024 = 30464.
            EXPECT_EQ(kit::rs32(out), 31488 - 1024);
            EXPECT_EQ(image(), good) << "the primary page is written back";
        } else {
            // With no sound copy to restore from, the card must stay as it was, byte for byte.
            EXPECT_EQ(image(), bad);
        }
    }
}

TEST_F(PfsTest, ACardChangedOnDiskIsNeverOverwrittenFromTheStaleCache) {
    ASSERT_EQ(init(), 0u);
    ASSERT_EQ(allocate(company, game_code, "ONE", 2048), 0u);  // pages 5-12; the cache holds bank 0

    // Another device's save: a second file at pages 13-14, written into the file directly.
    Bytes changed = image();
    // An inode entry is two bytes, high byte first: page 13 links to page 14, and page 14 holds 1,
    // the end mark.
    changed[inode_at + 2 * 13] = 0;
    changed[inode_at + 2 * 13 + 1] = 14;
    changed[inode_at + 2 * 14] = 0;
    changed[inode_at + 2 * 14 + 1] = 1;
    uint32_t sum = 0;
    // The checksum is the low byte of the sum over bytes 10 to 255, the entries of pages 5 to 127.
    // It must match, or the change would be undone as damage.
    for (int i = 10; i < 256; i++) sum += changed[inode_at + i];
    changed[inode_at + 1] = static_cast<uint8_t>(sum);
    std::copy(changed.begin() + inode_at, changed.begin() + inode_at + 256, changed.begin() + mirror_at);
    // Game code, company, first page 13 and status 2, which means written. The game code's last
    // byte is 0x46 where this test's own is 0x45, so the two files differ.
    const Bytes other_entry = {0x4E, 0x4D, 0x56, 0x46, 0x34, 0x30, 0x00, 0x0D, 2};
    std::copy(other_entry.begin(), other_entry.end(), changed.begin() + dir_at + 32);
    write_bytes(pack(), changed);
    advance(2);  // past the store's quiet second, so it looks at the file again

    // By the stale cache page 13 is still free. Allocating from it would give that page away and
    // write back a table without the other file's chain.
    ASSERT_EQ(allocate(company, game_code, "TWO", 256), 0u);
    const Bytes after = image();
    EXPECT_EQ(inode_of(after, 13), 14) << "the other device's pages stay taken";
    EXPECT_EQ(inode_of(after, 14), pfs::page_end);
    EXPECT_EQ(inode_of(after, 15), pfs::page_end) << "the new file takes the next free page";
    // The new file is in entry 2, at byte 64 of the directory, because entry 1 belongs to the
    // other device's file.
    EXPECT_EQ(be16_at(after, dir_at + 64 + 6), 15);
}

}  // namespace
