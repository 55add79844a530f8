// The per-save record files: read line by line (torn, CR LF and bad lines passed over, good
// ones kept), appended after a torn last line on a line of their own; the save-version
// records with their first-run migration, the fair-play rules and the bestiary records.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

#include "native_fixture.h"

namespace {

using namespace nstest;

class RecordTest : public NativeSaveTest {
protected:
    // A new run: everything read is forgotten, the files stay.
    void next_run() {
        morva::reset_native_saves();
        morva_saves_set_path(pack());
    }
    static std::optional<std::string> variant(uint64_t id) { return morva::recorded_variant(id); }
};

TEST_F(RecordTest, FirstRunRecordsTheDefaultStemsSlotsOnce) {
    const Bytes plus = save_image(0x21);
    put_file(dir / "morva-plus-quicksave.sav", plus);
    put_file(dir / "vantor-edition-lastsave.sav", Bytes(7167));  // not a save: not recorded
    morva::read_save_versions();
    EXPECT_EQ(kit::read_file(versions()), hex16(id_of(plus)) + " morva-plus\n");
    EXPECT_EQ(variant(id_of(plus)), "morva-plus");

    next_run();
    morva::read_save_versions();
    EXPECT_EQ(kit::read_file(versions()), hex16(id_of(plus)) + " morva-plus\n") << "no second migration";
    EXPECT_EQ(variant(id_of(plus)), "morva-plus");
}

TEST_F(RecordTest, FirstRunWithoutSlotsLeavesAnEmptyFile) {
    morva::read_save_versions();
    ASSERT_TRUE(fs::exists(versions()));
    EXPECT_EQ(kit::read_file(versions()), "");
}

TEST_F(RecordTest, VersionLinesAreReadOneByOne) {
    kit::write_file(versions(),
                    "0000000000000001 original\n"
                    "0000000000000001 morva-plus\n"       // a later line of an id counts
                    "00ffzz vantor-edition\n"              // the key read up to its first non-digit
                    "zz00000000000002 original\n"          // no digit: passed over
                    "10000000000000003 morva-patch\n"      // wider than 64 bits: passed over
                    "0000000000000004\n"                   // no variant: passed over
                    "0000000000000005 morva-patch\r\n"     // written on Windows
                    "\n"
                    "0000000000000006 original\n"
                    "0000000000000008 ori\n"               // no variant this program writes
                    "0000000000000009 vantor\n"
                    "00000000000");                        // a torn last line
    morva::read_save_versions();
    EXPECT_EQ(variant(1), "morva-plus");
    EXPECT_EQ(variant(0xff), "vantor-edition");
    EXPECT_EQ(variant(2), std::nullopt);
    EXPECT_EQ(variant(3), std::nullopt);
    EXPECT_EQ(variant(0x1000000000000000ull), std::nullopt);
    EXPECT_EQ(variant(4), std::nullopt);
    EXPECT_EQ(variant(5), "morva-patch");
    EXPECT_EQ(variant(6), "original");
    EXPECT_EQ(variant(8), std::nullopt);
    EXPECT_EQ(variant(9), std::nullopt);
    EXPECT_EQ(variant(0), std::nullopt);
}

// ---- Torn records, in all three files ----

// One record file: how its record of an id is written, and whether a run that reads the file
// afresh finds a record for an id.
struct RecordFile {
    const char* name;
    std::string first, torn;  // two whole lines, of the ids aaa and bbb
    std::function<void()> save_ccc;
    std::string ccc;  // the line that writes
    std::function<bool(uint64_t)> has;
};
std::vector<RecordFile> record_files() {
    return {
        {"save-versions.txt", "0000000000000aaa original\n", "0000000000000bbb morva-plus\n",
         [] { morva::record_save_version(0xccc, "vantor-edition", false); }, "0000000000000ccc vantor-edition\n",
         [](uint64_t id) {
             morva::read_save_versions();
             return morva::recorded_variant(id).has_value();
         }},
        {"save-rules.txt", "0000000000000aaa 1110110 - -\n", "0000000000000bbb 1111111 5,6 7\n",
         [] {
             morva::fair_play_rules() = morva::FairPlayRules{};
             morva::fair_play_save_record(0xccc);
         },
         "0000000000000ccc 1110110 - -\n",
         [](uint64_t id) {
             testing::internal::CaptureStdout();
             morva::fair_play_load_for_save(id);
             testing::internal::GetCapturedStdout();
             return morva::fair_play_rules().chosen;
         }},
        {"save-bestiary.txt", "0000000000000aaa Wolf|1|0|0|-|1\n",
         "0000000000000bbb Giant_Rat|3|0|12|641|2;Wolf|7|4|30|523,524|3\n",
         [] {
             morva::bestiary_kinds().clear();
             morva::bestiary_kind_entry("Elk").fought = 1;
             morva::bestiary_save_record(0xccc);
         },
         "0000000000000ccc Elk|1|0|0|-|0\n",
         [](uint64_t id) {
             morva::bestiary_load_for_save(id);
             return !morva::bestiary_kinds().empty();
         }},
    };
}

// A record file that is there but cannot be read loads every save without its records: each
// says which file and why, once, and a missing file says nothing.
TEST_F(RecordTest, ARecordFileThatCannotBeReadSaysWhichAndWhy) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string why;  // "": nothing said
    } cases[] = {
        {"over the limit", [](const fs::path& p) {
             kit::write_file(p, "0000000000000bbb x\n");
             fs::resize_file(p, (64u << 20) + 1);
         }, "larger than 67108864 bytes"},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "not a regular file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, std::strerror(EISDIR)},
        {"missing", [](const fs::path&) {}, ""},
    };
    for (const RecordFile& f : record_files()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ", " + c.what);
            fs::remove_all(dir / f.name);
            c.make(dir / f.name);
            next_run();
            testing::internal::CaptureStderr();
            EXPECT_FALSE(f.has(0xbbb));
            EXPECT_FALSE(f.has(0xbbb));  // read once a run: said once
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(err, c.why.empty() ? "" : "Saves: could not read " + std::string(f.name) + ": " + c.why + "\n");
            fs::remove_all(dir / f.name);
        }
    }
}

// A file cut by hand at every byte of its last record: the cut record is no record, neither
// read as it lies nor once the next save has added its line (which never completes it).
TEST_F(RecordTest, ARecordCutAtAnyByteIsNeverReadAsOne) {
    for (const RecordFile& f : record_files()) {
        for (std::size_t cut = 0; cut < f.torn.size(); cut++) {
            SCOPED_TRACE(std::string(f.name) + " cut after " + std::to_string(cut) + " bytes");
            const std::string before = f.first + f.torn.substr(0, cut);
            kit::write_file(dir / f.name, before);
            next_run();
            EXPECT_TRUE(f.has(0xaaa));
            EXPECT_FALSE(f.has(0xbbb));
            f.save_ccc();
            EXPECT_EQ(kit::read_file(dir / f.name), f.first + f.ccc);
            next_run();
            EXPECT_TRUE(f.has(0xaaa));
            EXPECT_FALSE(f.has(0xbbb));
            EXPECT_TRUE(f.has(0xccc));
        }
        // The whole record, for contrast.
        kit::write_file(dir / f.name, f.first + f.torn);
        next_run();
        EXPECT_TRUE(f.has(0xbbb)) << f.name;
    }
}

// The disk fills up in the middle of a record line, on a real (small) file system: the
// failed save loses its own record and nothing else, says why, and a later save's line is
// whole and alone. The file is laid out so that its last page has room for 20 bytes: the
// line of save bbb ("0000000000000bbb original", 26 bytes) is torn after "ori".
TEST_F(RecordTest, ADiskThatFillsInTheMiddleOfALineLosesThatRecordOnly) {
    kit::TempDir mount_point;
    constexpr std::size_t page = 4096, room = 20;
    const kit::ChildResult r = kit::run_on_small_tmpfs(mount_point.path(), 4 * page, [&] {
        const fs::path folder = mount_point.path();
        auto run = [&] {
            morva::reset_native_saves();
            morva_saves_set_path(folder / "morva.mpk");
        };
        run();
        // Lines of 26 and 28 bytes that end `room` bytes short of a page.
        std::string text;
        uint64_t id = 0x100;
        std::size_t longer = 0;
        while ((page - room - 28 * longer) % 26 != 0) longer++;
        for (std::size_t i = 0; i < longer; i++) text += hex16(id++) + " morva-plus\n";
        while (text.size() < page - room) text += hex16(id++) + " original\n";
        kit::write_file(folder / "save-versions.txt", text);
        // Fill the rest of the file system.
        const int filler = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(page, 'f');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        struct statvfs fs_state{};
        ::statvfs(folder.c_str(), &fs_state);
        std::printf("size %zu free %llu\n", text.size(), static_cast<unsigned long long>(fs_state.f_bavail));

        morva::read_save_versions();
        morva::record_save_version(0xbbb, "original", false);
        std::printf("after the failed save %s\n", kit::read_file(folder / "save-versions.txt") == text ? "as before" : "changed");
        fs::remove(folder / "filler");
        morva::record_save_version(0xccc, "morva-patch", false);
        std::printf("after the next save %s\n",
                    kit::read_file(folder / "save-versions.txt") == text + "0000000000000ccc morva-patch\n" ? "one line more"
                                                                                                           : "wrong");
        run();
        morva::read_save_versions();
        std::printf("bbb %s\nccc %s\n100 %s\n", morva::recorded_variant(0xbbb).value_or("none").c_str(),
                    morva::recorded_variant(0xccc).value_or("none").c_str(),
                    morva::recorded_variant(0x100).value_or("none").c_str());
    });
    if (r.exit_code == kit::cannot_mount) GTEST_SKIP() << "no small file system can be mounted here: " << r.err;
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "size " + std::to_string(page - room) + " free 0\n"
                     "after the failed save as before\n"
                     "after the next save one line more\n"
                     "bbb none\nccc morva-patch\n100 morva-plus\n");
    EXPECT_EQ(r.err, "Saves: could not add to save-versions.txt: cannot append to " +
                         (mount_point / "save-versions.txt").string() + ": " + std::strerror(ENOSPC) + "\n");
}


TEST_F(RecordTest, AnAppendAfterATornLineCutsItOff) {
    kit::write_file(versions(), "0000000000000001 original\n00000000000000");
    morva::read_save_versions();
    morva::record_save_version(0xab, "morva-plus", false);
    morva::record_save_version(0xab, "morva-plus", false);  // saved twice: two lines
    EXPECT_EQ(kit::read_file(versions()),
              "0000000000000001 original\n00000000000000ab morva-plus\n00000000000000ab morva-plus\n");
    next_run();
    morva::read_save_versions();
    EXPECT_EQ(variant(0xab), "morva-plus");
    EXPECT_EQ(variant(1), "original");
}

TEST_F(RecordTest, ATenMegabyteFileIsReadInBoundedTime) {
    std::string big;
    big.reserve(10u << 20);
    while (big.size() < (10u << 20)) big += "0123456789abcdef original garbage words that go on\n";
    big += "0000000000000007 morva-plus\n";
    kit::write_file(versions(), big);
    const auto start = std::chrono::steady_clock::now();
    morva::read_save_versions();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(variant(7), "morva-plus");
    EXPECT_EQ(variant(0x0123456789abcdefull), "original");
}

// ---- Fair play ----

TEST_F(RecordTest, RulesWordsAndKeyListsAsWritten) {
    struct Case {
        const char* what;
        morva::FairPlayRules rules;
        const char* line;  // after the id; empty: no line
    };
    morva::FairPlayRules none{false, false, false, false, false, false, false, false, {}, {}};
    morva::FairPlayRules sparkle_only = none;
    sparkle_only.treasure_sparkle = true;
    morva::FairPlayRules chosen;  // a new rule set
    morva::FairPlayRules done;
    done.groups_beaten = {0x80000000u, 0x7fffffffu, 5};
    done.containers_emptied = {0xffffffffu};
    done.better_shops = true;
    done.healer_rule = false;
    const Case cases[] = {
        {"no rules, no sparkle", none, ""},
        {"no rules, the sparkle on", sparkle_only, "xxx1xxx - -"},
        {"new rules, nothing done", chosen, "1110110 - -"},
        {"keys ascending, unsigned", done, "0110111 5,7fffffff,80000000 ffffffff"},
    };
    uint64_t id = 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "save-rules.txt");
        next_run();
        morva::fair_play_rules() = c.rules;
        morva::fair_play_save_record(++id);
        const std::string expected = *c.line ? hex16(id) + " " + c.line + "\n" : "";
        EXPECT_EQ(fs::exists(dir / "save-rules.txt") ? kit::read_file(dir / "save-rules.txt") : "", expected);
        // Read back in a later run.
        if (!*c.line) continue;
        next_run();
        morva::fair_play_load_for_save(id);
        EXPECT_TRUE(morva::fair_play_rules() == c.rules);
    }
}

TEST_F(RecordTest, RulesLinesAreReadOneByOne) {
    kit::write_file(dir / "save-rules.txt",
                    "0000000000000001 111\n"                    // three flags: the other four off
                    "0000000000000002 xxx1xxx\r\n"              // no rules, the sparkle on
                    "0000000000000003 1110110 ,5,,6, -\n"       // empty pieces passed over
                    "0000000000000004 1111111 5,zz 6\n"         // a piece that is no key: line passed over
                    "0000000000000005 1111111 100000000 -\n"    // a key wider than 32 bits: passed over
                    "0000000000000006 1\n"                      // one flag: two and three as new, lists empty
                    "0000000000000003 0000000 7 8\n"            // later line of an id counts...
                    "0000000000000003 1110110 ,5,,6, -\n"       // ...so this one
                    "0000000000000007 11101");                  // torn
    struct Case {
        uint64_t id;
        const char* word;  // the loaded rules word; empty: no record
        std::set<uint32_t> groups, containers;
    };
    const Case cases[] = {
        {1, "1110000", {}, {}},       {2, "xxx1xxx", {}, {}}, {3, "1110110", {5, 6}, {}}, {4, "", {}, {}},
        {5, "", {}, {}},              {6, "1110000", {}, {}}, {7, "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        testing::internal::CaptureStdout();
        morva::fair_play_load_for_save(c.id);
        const std::string out = testing::internal::GetCapturedStdout();
        const auto& r = morva::fair_play_rules();
        if (*c.word) {
            EXPECT_EQ(morva::fair_play_rules_word(), c.word);
            EXPECT_EQ(out.find("rules " + std::string(c.word)) != std::string::npos, true) << out;
        } else {
            EXPECT_EQ(out, "Fair play: loaded save " + hex16(c.id) +
                               ", no record (none on), 0 groups beaten and 0 containers emptied for good\n");
            EXPECT_FALSE(r.chosen || r.treasure_sparkle || r.healer_rule || r.fights_stay_won || r.better_shops);
        }
        EXPECT_EQ(r.groups_beaten, c.groups);
        EXPECT_EQ(r.containers_emptied, c.containers);
    }
    morva::fair_play_load_for_save(1);
    EXPECT_TRUE(morva::fair_play_rules().chosen);
    morva::fair_play_load_for_save(2);
    EXPECT_FALSE(morva::fair_play_rules().chosen);
    EXPECT_TRUE(morva::fair_play_rules().treasure_sparkle);
}

// ---- Bestiary ----

TEST_F(RecordTest, BestiaryRecordRoundTrips) {
    kit::write_file(dir / "save-bestiary.txt", "0000000000000009 Giant_Rat|3|0|12|641|2;Wolf|7|4|30|523,524|3\n");
    morva::bestiary_load_for_save(9);
    morva::BestiaryTable expected;
    expected["Giant Rat"] = {3, 2, 0, 12, {641}};
    expected["Wolf"] = {7, 3, 4, 30, {523, 524}};
    EXPECT_EQ(morva::bestiary_kinds(), expected);
    EXPECT_TRUE(morva::bestiary_take_just_loaded());
    morva::bestiary_save_record(10);
    EXPECT_EQ(kit::read_file(dir / "save-bestiary.txt"),
              "0000000000000009 Giant_Rat|3|0|12|641|2;Wolf|7|4|30|523,524|3\n"
              "000000000000000a Giant_Rat|3|0|12|641|2;Wolf|7|4|30|523,524|3\n");
}

TEST_F(RecordTest, BestiaryKindsAsRead) {
    struct Case {
        const char* record;
        morva::BestiaryTable table;
    };
    const Case cases[] = {
        {"Wolf|7|4|30|523", {{"Wolf", {7, 1, 4, 30, {523}}}}},      // no meetings: 1 once fought
        {"Wolf|0|4|30|-|", {{"Wolf", {0, 0, 4, 30, {}}}}},           // empty meetings, never fought: 0
        {"Fire_Lord|2|1|40|9|2;Firelord|3|5|35|8,9|1", {{"Firelord", {5, 3, 5, 40, {8, 9}}}}},  // spellings merged
        {"Rat|x|-2|+7|70000|z", {{"Rat", {0, 0, -2, 7, {static_cast<uint16_t>(70000)}}}}},   // not numbers: 0
        {"Rat|1|2|3;Bat|1|0|5|-|4;Cat|1|2|3|", {{"Bat", {1, 4, 0, 5, {}}}}},  // kinds short of fields passed over
        {"Snake_Man_|1|0|1|-|1", {{"Snake Man ", {1, 1, 0, 1, {}}}}},
        {"-", {}},
    };
    uint64_t id = 0x20;
    std::string file;
    for (const Case& c : cases) file += hex16(++id) + " " + c.record + "\n";
    kit::write_file(dir / "save-bestiary.txt", file);
    id = 0x20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        morva::bestiary_kind_entry("left over").fought = 1;
        morva::bestiary_load_for_save(++id);
        EXPECT_EQ(morva::bestiary_kinds(), c.table);
    }
}

TEST_F(RecordTest, BestiaryLinesOnlyOnceAKindWasMet) {
    morva::bestiary_save_record(1);
    EXPECT_FALSE(fs::exists(dir / "save-bestiary.txt")) << "no line before any fight";
    morva::bestiary_kind_entry("Wolf").fought = 1;
    morva::bestiary_save_record(1);
    morva::bestiary_kinds().clear();
    morva::bestiary_save_record(1);  // its id has a line: the empty table is written
    morva::bestiary_save_record(2);  // no line for it: nothing
    EXPECT_EQ(kit::read_file(dir / "save-bestiary.txt"),
              "0000000000000001 Wolf|1|0|0|-|0\n0000000000000001 -\n");
    next_run();
    morva::bestiary_kind_entry("Wolf");
    morva::bestiary_load_for_save(1);
    EXPECT_TRUE(morva::bestiary_kinds().empty());
}

TEST_F(RecordTest, TheTablesTwoLookups) {
    EXPECT_EQ(morva::find_bestiary_kind("Wolf"), nullptr);
    EXPECT_TRUE(morva::bestiary_kinds().empty()) << "finding never inserts";
    morva::BestiaryKind& wolf = morva::bestiary_kind_entry("Wolf");
    EXPECT_EQ(wolf, (morva::BestiaryKind{0, 0, 0, 0, {}}));
    wolf.fought = 4;
    EXPECT_EQ(morva::find_bestiary_kind("Wolf"), &wolf);
    EXPECT_EQ(morva::bestiary_kind_entry("Wolf").fought, 4) << "the same kind, not a new one";
    EXPECT_EQ(morva::bestiary_kinds().size(), 1u);
}

TEST_F(RecordTest, BestiaryLinesAreReadOneByOne) {
    kit::write_file(dir / "save-bestiary.txt",
                    "00000000000000zz Wolf|1|0|0|-|1\n"         // key 0
                    "qq Bat|1|0|0|-|1\n"                        // no key: passed over
                    "0000000000000001\n"                        // no record: passed over
                    "0000000000000002 Rat|2|0|0|-|1\r\n"
                    "0000000000000003 Elk|2|0|0|-|1");          // torn
    const struct {
        uint64_t id;
        const char* kind;
    } cases[] = {{0, "Wolf"}, {1, nullptr}, {2, "Rat"}, {3, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        morva::bestiary_load_for_save(c.id);
        if (c.kind) {
            ASSERT_EQ(morva::bestiary_kinds().size(), 1u);
            EXPECT_EQ(morva::bestiary_kinds().begin()->first, c.kind);
        } else {
            EXPECT_TRUE(morva::bestiary_kinds().empty());
        }
    }
}

TEST_F(RecordTest, LoadsFallBackToTheAlternativeIds) {
    // A save whose id has no line, whose first alternative is none: the second's line.
    kit::write_file(dir / "save-bestiary.txt", "0000000000000bbb Wolf|1|0|0|-|1\n");
    kit::write_file(dir / "save-rules.txt", "0000000000000bbb xxx1xxx - -\n");
    auto& alt = morva::saves::state().pending_load_alternatives;
    alt = {0, 0xbbb};
    testing::internal::CaptureStdout();
    morva::fair_play_load_for_save(0xaaa);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Fair play: loaded save 0000000000000aaa, rules xxx1xxx, 0 groups beaten and 0 containers emptied for good\n");
    morva::bestiary_load_for_save(0xaaa);
    EXPECT_EQ(morva::bestiary_kinds().count("Wolf"), 1u);
    // The first alternative before the second.
    kit::write_file(dir / "save-bestiary.txt", "0000000000000ccc Rat|1|0|0|-|1\n0000000000000bbb Wolf|1|0|0|-|1\n");
    next_run();
    morva::saves::state().pending_load_alternatives = {0xccc, 0xbbb};
    morva::bestiary_load_for_save(0xaaa);
    EXPECT_EQ(morva::bestiary_kinds().count("Rat"), 1u);
    EXPECT_EQ(morva::bestiary_kinds().size(), 1u);
}

}  // namespace
