// Dated backups of the pack (bursts of writes, the count kept, the order of backups) and
// emulator pack files taken in at the first request or during play.
#include <cerrno>
#include <cstring>

#include "fuzz.h"
#include "features/saves/pak_fixture.h"

namespace {

using namespace paktest;

// How many lines of standard error name this backup reason.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST_F(PakTest, ABurstOfWritesIsBackedUpOnceAndAnIdenticalImageNever) {
    write_bytes(pack(), formatted_pack(1, 0x10));
    read_block(0);
    ASSERT_EQ(backup_names(), std::vector<std::string>{"morva-20240501-120000.mpk"});
    fs::remove(backups() / "morva-20240501-120000.mpk");  // so the burst's backup is a new image
    take_err();

    for (int i = 0; i < 10; i++) {
        advance(2.9);
        write_block(100 + i, Bytes(32, static_cast<uint8_t>(i + 1)));
    }
    std::string text = take_err();
    EXPECT_EQ(count(text, "(before saving)"), 1) << text;
    EXPECT_EQ(backup_names(), std::vector<std::string>{"morva-20240501-120002.mpk"});
    EXPECT_EQ(read_bytes(backups() / "morva-20240501-120002.mpk"), formatted_pack(1, 0x10));

    // 31 s after the last write a new burst begins; this write leaves the image as it was.
    advance(31);
    write_block(109, Bytes(32, 10));
    EXPECT_EQ(count(take_err(), "(before saving)"), 1);
    EXPECT_EQ(backup_names().size(), 2u);
    // The next burst's image is the newest backup's: nothing is written.
    advance(31);
    write_block(110, Bytes(32, 11));
    EXPECT_EQ(count(take_err(), "Controller Pak: backup"), 0);
    EXPECT_EQ(backup_names().size(), 2u);
}

// Temporary files a run left in backups/ when it ended in the middle of a write go at the
// next start; other files there stay (a bare "morva-.tmp" names no backup of this pack).
TEST_F(PakTest, TemporaryFilesLeftInBackupsGoAtTheNextStart) {
    write_bytes(pack(), formatted_pack(1, 0x10));
    fs::create_directories(backups());
    for (const char* name : {"morva-20240101-000000.mpk.tmp", "morva-replaced-20240101-000000.mpk.tmp", "other-20240101-000000.mpk.tmp",
                             "morva-20240101-000000.mpk", "notes.tmp", "morva-.tmp"}) {
        write_bytes(backups() / name, Bytes(10, 1));
    }
    read_block(0);
    EXPECT_EQ(backup_names(), (std::vector<std::string>{"morva-.tmp", "morva-20240101-000000.mpk", "morva-20240501-120000.mpk",
                                                       "notes.tmp", "other-20240101-000000.mpk.tmp"}));
}

TEST_F(PakTest, TheBackupCountIsTheSetting) {
    // 0: no backup at all, but a file that stops being a pack is still kept.
    g_keep = 0;
    write_bytes(pack(), formatted_pack(1, 0x10));
    read_block(0);
    write_block(100, Bytes(32, 1));
    fs::resize_file(pack(), 10);
    advance(40);
    read_block(0);
    EXPECT_EQ(backup_names(), std::vector<std::string>{"morva-replaced-20240501-120040.mpk"});

    // 3: a fourth different image removes the oldest, and only backups of this pack count.
    fs::remove_all(backups());
    fs::create_directories(backups());
    const std::vector<std::string> others = {"other-20200101-000000.mpk", "morva-replaced-20200101-000000.mpk",
                                             "morva-emulator-original-20200101-000000.mpk",
                                             "morva-20200101-000000.mpk.bak", "morva-2020010-000000.mpk"};
    for (const auto& name : others) kit::write_file(backups() / name, "not mine");
    g_keep = 3;
    for (int i = 0; i < 4; i++) {
        advance(31);
        write_block(100, Bytes(32, static_cast<uint8_t>(0x10 + i)));
    }
    std::vector<std::string> expected = others;
    for (const char* name : {"morva-20240501-120142.mpk", "morva-20240501-120213.mpk", "morva-20240501-120244.mpk"})
        expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(backup_names(), expected) << "the first of four, at 12:01:11, went";
    for (const auto& name : others) EXPECT_EQ(kit::read_file(backups() / name), "not mine");
}

TEST_F(PakTest, WithoutTheSettingTwentyBackupsAreKept) {
    morva::SavesServices services;
    services.session.local_time = wall;  // the setting left out
    morva::set_saves_services(services);
    write_bytes(pack(), formatted_pack(1, 0x10));
    read_block(0);
    for (int i = 0; i < 25; i++) {
        advance(31);
        write_block(100, Bytes(32, static_cast<uint8_t>(i + 1)));
    }
    take_err();
    EXPECT_EQ(backup_names().size(), 20u);
}

TEST_F(PakTest, BackupsAreOrderedByTimeThenNumberNotByName) {
    // By name "-10" < "-2" < no number; by time and number the "-10" one is the newest and
    // the unnumbered one (number 1) the oldest.
    const Bytes image = formatted_pack(1, 0x10);
    fs::create_directories(backups());
    write_bytes(backups() / "morva-20240501-115959.mpk", formatted_pack(1, 0x20));
    write_bytes(backups() / "morva-20240501-115959-2.mpk", formatted_pack(1, 0x30));
    write_bytes(backups() / "morva-20240501-115959-10.mpk", image);
    write_bytes(pack(), image);
    g_keep = 3;
    read_block(0);
    EXPECT_EQ(count(take_err(), "Controller Pak: backup"), 0) << "the newest backup already holds the pack";

    write_block(100, Bytes(32, 1));  // a new burst: the same image again
    EXPECT_EQ(count(take_err(), "Controller Pak: backup"), 0);
    advance(31);
    write_block(100, Bytes(32, 2));
    EXPECT_EQ(count(take_err(), "Controller Pak: backup"), 1);
    EXPECT_EQ(backup_names(), (std::vector<std::string>{"morva-20240501-115959-10.mpk", "morva-20240501-115959-2.mpk",
                                                        "morva-20240501-120031.mpk"}))
        << "the oldest went, not the first by name";
}

TEST_F(PakTest, BackupsInOneSecondAreNumberedAndAFailedBackupLetsTheSaveGoOn) {
    write_bytes(pack(), formatted_pack(1, 0x10));
    read_block(0);
    for (int i = 0; i < 2; i++) {
        clock.advance(std::chrono::seconds(31));  // the wall clock stays in the same second
        write_block(100, Bytes(32, static_cast<uint8_t>(i + 1)));
    }
    EXPECT_EQ(backup_names(), (std::vector<std::string>{"morva-20240501-120000-2.mpk", "morva-20240501-120000.mpk"}));
    EXPECT_EQ(read_bytes(backups() / "morva-20240501-120000-2.mpk")[100 * 32], 1);

    take_err();
    fs::remove_all(backups());
    kit::write_file(backups(), "a file where the folder goes");
    advance(31);
    EXPECT_EQ(write_block(100, Bytes(32, 3)), 0u);
    const fs::path target = backups() / "morva-20240501-120031.mpk";
    EXPECT_EQ(take_err(), "Controller Pak: could not write the backup " + target.string() + ": cannot create " +
                              target.string() + ".tmp: " + std::strerror(ENOTDIR) + " (the save goes ahead)\n");
    EXPECT_EQ(read_bytes(pack())[100 * 32], 3) << "the save went ahead";
}

// Emulator pack files: four packs of controllers 1 to 4 from the first pack's offset.
struct Import {
    uint64_t size;
    uint32_t formatted;  // bit i: pack i has a valid identity
    uint32_t noted;      // bit i: pack i holds a note with the game's code
    bool during_play;
    int taken;           // controller whose pack is taken; 0 none
};

Bytes emulator_file(const Import& c) {
    const std::size_t first = c.size == 131072 ? 0 : 2048;
    Bytes file(c.size, 0xEE);
    for (int i = 0; i < 4; i++) {
        Bytes pack = formatted_pack(static_cast<uint8_t>(20 + i), static_cast<uint8_t>(0x50 + i), (c.noted >> i) & 1);
        if (!((c.formatted >> i) & 1)) pack[0x20 + 0x1C] ^= 1;  // a checksum off by one
        std::copy(pack.begin(), pack.end(), file.begin() + static_cast<long>(first + i * pack_size));
    }
    if (c.size == 296960) {  // a formatted pack where no pack starts is not taken
        const Bytes stray = formatted_pack(30, 0x70, true);
        std::copy(stray.begin(), stray.begin() + 2048, file.begin());
    }
    return file;
}

std::string description(uint64_t size) {
    return size == 131072 ? "a Mupen64Plus pack file (four controllers' packs)" : "a RetroArch save (.srm)";
}

TEST_F(PakTest, EmulatorFilesGiveTheRightControllersPackOrTheirOutcome) {
    const Import cases[] = {
        {131072, 0b1111, 0b0100, false, 3},  // the game's notes win over an earlier formatted pack
        {131072, 0b0110, 0b0000, false, 2},  // else the first formatted pack
        {131072, 0b0011, 0b0100, false, 1},  // a note in an unformatted pack does not count
        {131072, 0b0000, 0b1111, false, 0},
        {296960, 0b1001, 0b1001, false, 1},
        {296960, 0b1000, 0b0000, false, 4},
        {296960, 0b0000, 0b0000, false, 0},
        {131072, 0b1111, 0b1000, true, 4},
        {131072, 0b0000, 0b0000, true, 0},
        {296960, 0b0100, 0b0000, true, 3},
        {296960, 0b0000, 0b0001, true, 0},
    };
    for (const Import& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " formatted " << c.formatted << " noted " << c.noted
                                        << (c.during_play ? " during play" : " at the first request"));
        start_over();
        const Bytes file = emulator_file(c);
        const Bytes game_pack = formatted_pack(1, 0x10);
        const std::string path = pack().string();
        const std::string none = path + " looks like " + description(c.size) +
                                 ", but none of its packs is formatted; move it away";
        if (c.during_play) {
            write_bytes(pack(), game_pack);
            read_block(0);
            take_err();
            write_bytes(pack(), file);
            advance(2);
        } else {
            write_bytes(pack(), file);
        }
        if (c.taken == 0 && !c.during_play) {
            const kit::ChildResult r = kit::run_forked([&] { call_read(0); });
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.err, "Controller Pak: " + none + "\nController Pak: " + none + "\n");
            EXPECT_EQ(read_bytes(pack()), file);
            EXPECT_TRUE(backup_names().empty());
            continue;
        }
        read_block(40);
        const std::string text = take_err();
        if (c.taken == 0) {
            const fs::path kept = backups() / "morva-replaced-20240501-120002.mpk";
            EXPECT_EQ(text, "Controller Pak: " + none + " (kept the game's copy)\n" + "Controller Pak: " + path +
                                " changed, but isn't a 32 KiB pack now: kept the game's copy (the file is kept as " +
                                kept.string() + ")\n");
            EXPECT_EQ(buffer_bytes(), block_of(game_pack, 40));
            EXPECT_EQ(read_bytes(kept), file);
            continue;
        }
        const std::size_t first = (c.size == 131072 ? 0 : 2048) + (c.taken - 1) * pack_size;
        Bytes taken(file.begin() + static_cast<long>(first), file.begin() + static_cast<long>(first + pack_size));
        const std::string stamp = c.during_play ? "20240501-120002" : "20240501-120000";
        const fs::path original = backups() / ("morva-emulator-original-" + stamp + ".mpk");
        const std::string took = "Controller Pak: " + path + " was " + description(c.size) + ": took controller " +
                                 std::to_string(c.taken) + "'s pack (the original is " + original.string() + ")\n";
        EXPECT_EQ(text.substr(0, took.size()), took);
        EXPECT_EQ(read_bytes(original), file) << "the emulator file is kept as it was";
        EXPECT_EQ(buffer_bytes(), block_of(taken, 40));
        if (c.during_play) {
            EXPECT_NE(text.find("changed on disk"), std::string::npos);
            // The game keeps the identity it knows.
            for (auto [from, to] : {std::pair{0x20, 0x40}, std::pair{0x60, 0xA0}, std::pair{0xC0, 0xE0}})
                std::copy(game_pack.begin() + from, game_pack.begin() + to, taken.begin() + from);
        }
        EXPECT_EQ(read_bytes(pack()), taken) << "the file is now the 32 KiB pack";
    }
}

// The note table's 16 entries end at 0x4FF: the game's code in the last entry marks a pack
// as the game's, the same four bytes at 0x500 (the first data page) do not.
TEST_F(PakTest, OnlyTheSixteenNoteEntriesMarkAnEmulatorPackAsTheGames) {
    const struct {
        const char* name;
        std::size_t code_at;  // in controller 2's pack; controller 1's is formatted, without notes
        int taken;
    } cases[] = {
        {"the game's code in the 16th entry", 0x300 + 15 * 32, 2},
        {"the game's code just past the table", 0x500, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        Bytes file(131072, 0xEE);
        for (int i = 0; i < 4; i++) {
            Bytes one = formatted_pack(static_cast<uint8_t>(20 + i), static_cast<uint8_t>(0x50 + i));
            if (i == 1) std::copy_n("NMVE", 4, one.begin() + static_cast<long>(c.code_at));
            std::copy(one.begin(), one.end(), file.begin() + static_cast<long>(i * pack_size));
        }
        write_bytes(pack(), file);
        read_block(40);
        const std::size_t first = (c.taken - 1) * pack_size;
        const Bytes taken(file.begin() + static_cast<long>(first), file.begin() + static_cast<long>(first + pack_size));
        EXPECT_NE(take_err().find("took controller " + std::to_string(c.taken) + "'s pack"), std::string::npos);
        EXPECT_EQ(read_bytes(pack()), taken);
    }
}

TEST_F(PakTest, OddFilesPutInThePacksPlaceDuringPlayLoseNothing) {
    const Bytes image = formatted_pack(1, 0x10);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* kept;  // nullptr: no copy could be made
    };
    const Case cases[] = {
        {"empty", make_sized(0), "morva-replaced-20240501-120002.mpk"},
        {"65536 bytes", make_sized(65536), "morva-replaced-20240501-120002.mpk"},
        {"a folder", make_folder, nullptr},
        {"a FIFO", make_fifo, nullptr},
        {"4 GiB, sparse", make_sparse_4gib, "morva-replaced-20240501-120002.mpk"},  // moved aside, never read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_over();
        write_bytes(pack(), image);
        read_block(0);
        fs::remove(backups() / "morva-20240501-120000.mpk");
        take_err();
        fs::remove(pack());
        c.make(pack());
        const auto size = fs::is_regular_file(pack()) ? fs::file_size(pack()) : 0;
        advance(2);
        read_block(40);
        EXPECT_EQ(buffer_bytes(), block_of(image, 40));
        const std::string where = c.kept ? "the file is kept as " + (backups() / c.kept).string()
                                         : "COULD NOT copy the file to backups/: cannot read " + pack().string() +
                                               ": not a regular file";
        EXPECT_EQ(take_err(), "Controller Pak: " + pack().string() +
                                  " changed, but isn't a 32 KiB pack now: kept the game's copy (" + where + ")\n");
        if (c.kept) {
            EXPECT_EQ(fs::file_size(backups() / c.kept), size);
        }
        if (fs::is_directory(pack())) continue;  // can't be replaced: fatal at the next write
        write_block(41, Bytes(32, 0x41));
        Bytes expected = image;
        std::fill_n(expected.begin() + 41 * 32, 32, 0x41);
        EXPECT_EQ(read_bytes(pack()), expected);
        for (const auto& name : backup_names()) {
            if (name.rfind("morva-2024", 0) != 0) continue;
            EXPECT_EQ(fs::file_size(backups() / name), pack_size) << name;
        }
    }
}

// Damaged emulator files during play: any mix of packs that are formatted, noted, or not,
// with random bytes thrown over them. The game either keeps its own image (and the file is
// kept aside) or takes exactly one of the four packs, one whose identity holds.
TEST_F(PakTest, DamagedEmulatorFilesAreTakenWhollyOrNotAtAll) {
    kit::Fuzz fuzz(2512, 120);
    const Bytes game_pack = formatted_pack(1, 0x10);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        start_over();
        g_keep = 0;
        Import shape{};
        shape.size = fuzz.rng() % 2 ? 131072 : 296960;
        shape.formatted = fuzz.rng() % 16;
        shape.noted = fuzz.rng() % 16;
        Bytes file = emulator_file(shape);
        const int damage = static_cast<int>(fuzz.rng() % 64);
        for (int d = 0; d < damage; d++) {
            // Most damage falls on the system areas the import looks at.
            const std::size_t pack_at = (shape.size == 131072 ? 0 : 2048) + (fuzz.rng() % 4) * pack_size;
            const std::size_t at = fuzz.rng() % 2 ? pack_at + fuzz.rng() % 0x500 : fuzz.rng() % file.size();
            file[at] = static_cast<uint8_t>(fuzz.rng());
        }
        write_bytes(pack(), game_pack);
        read_block(0);
        take_err();
        write_bytes(pack(), file);
        advance(2);
        read_block(40);
        const std::string text = take_err();
        const Bytes now = read_bytes(pack());
        const std::size_t took = text.find("took controller ");
        if (took == std::string::npos) {
            EXPECT_EQ(buffer_bytes(), block_of(game_pack, 40));
            EXPECT_NE(text.find("kept the game's copy"), std::string::npos) << text;
            EXPECT_EQ(now, file) << "the file is left for the player";
            continue;
        }
        const int controller = text[took + 16] - '0';
        ASSERT_TRUE(controller >= 1 && controller <= 4) << text;
        const std::size_t first = (shape.size == 131072 ? 0 : 2048) + (controller - 1) * pack_size;
        Bytes taken(file.begin() + static_cast<long>(first), file.begin() + static_cast<long>(first + pack_size));
        uint32_t sum = 0;
        for (std::size_t w = 0x20; w < 0x3C; w += 2) sum += static_cast<uint32_t>(taken[w] << 8 | taken[w + 1]);
        EXPECT_EQ(static_cast<uint32_t>(taken[0x3C] << 8 | taken[0x3D]), sum & 0xFFFF) << "a formatted pack";
        for (auto [from, to] : {std::pair{0x20, 0x40}, std::pair{0x60, 0xA0}, std::pair{0xC0, 0xE0}})
            std::copy(game_pack.begin() + from, game_pack.begin() + to, taken.begin() + from);
        EXPECT_EQ(now, taken);
        EXPECT_EQ(buffer_bytes(), block_of(taken, 40));
    }
}

}  // namespace
