// The per-save record files: read line by line (torn, CR LF and bad lines passed over, good
// ones kept), appended after a torn last line on a line of their own; the save-version
// records with their first-run migration, the fair-play rules and the bestiary records.
#include <chrono>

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
    EXPECT_EQ(variant(0), std::nullopt);
}

TEST_F(RecordTest, AnAppendAfterATornLineStartsALineOfItsOwn) {
    kit::write_file(versions(), "0000000000000001 original\n00000000000000");
    morva::read_save_versions();
    morva::record_save_version(0xab, "morva-plus", false);
    morva::record_save_version(0xab, "morva-plus", false);  // saved twice: two lines
    EXPECT_EQ(kit::read_file(versions()),
              "0000000000000001 original\n00000000000000\n00000000000000ab morva-plus\n00000000000000ab morva-plus\n");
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
