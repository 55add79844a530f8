// mods.json: ordering and enabling the scanned mods, its damaged and odd forms, and the save
// worker's timing (a quiet second after the last request; nothing at exit).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "mods_fixture.h"
#include "platform/files.h"
#include "recomp/games.h"
#include "recomp/runtime.h"

namespace {

using namespace mods_test;
using recomp::mods::ModContext;
using Clock = std::chrono::steady_clock;

class ModListTest : public ModsTest {
protected:
    void SetUp() override {
        ModsTest::SetUp();
        kit::ModBuilder("A").write_folder(mods(), "a");
        kit::ModBuilder("B").set("enabled_by_default", "false").write_folder(mods(), "b");
        kit::ModBuilder("C").write_folder(mods(), "c");
    }
    // Scans a, b, c into the context and applies `list` as mods.json (none when empty).
    void open_with(ModContext& context, const std::string& list) {
        if (!list.empty()) write_text(dir_ / "mods.json", list);
        context.set_mods_config_path(dir_ / "mods.json");
        ASSERT_TRUE(scan(context).empty());
        context.load_mods_config();
    }
    static std::string order_and_enabled(const ModContext& context) {
        std::string text;
        for (const auto& d : context.get_all_mod_details(""))
            text += d.mod_id + (context.is_mod_enabled(d.mod_id) ? "+ " : "- ");
        return text;
    }
};

TEST_F(ModListTest, TheListOrdersAndEnablesTheScannedMods) {
    struct Case {
        const char* what;
        std::string list;
        std::string expected;
    };
    const Case cases[] = {
        {"no mods.json: scan order, enabled by default", "", "A+ B- C+ "},
        {"unlisted first, then the listed order; listed mods are on only when enabled",
         R"({"mod_order": ["C", "A"], "enabled_mods": ["A"]})", "B- C- A+ "},
        {"listed but not enabled stays off", R"({"mod_order": ["A"], "enabled_mods": []})", "B- C+ A- "},
        {"enabled from the list", R"({"enabled_mods": ["B"], "mod_order": ["A", "B", "C", "gone", "A"]})",
         "B+ C- A- "},
        {"a number among the ids takes nothing", R"({"enabled_mods": ["B", 7]})", "A+ B- C+ "},
        {"an array is read but says nothing", R"(["A"])", "A+ B- C+ "},
    };
    for (const Case& c : cases) {
        fs::remove(dir_ / "mods.json");
        ModContext context;
        open_with(context, c.list);
        EXPECT_EQ(order_and_enabled(context), c.expected) << c.what;
    }
}

TEST_F(ModListTest, ADamagedListFallsBackToItsBackup) {
    write_text(dir_ / "mods.json.bak", R"({"enabled_mods": ["B"], "mod_order": ["C"], "latest_game_mode": "gm"})");
    ModContext context;
    open_with(context, R"({"enabled_mods": [)");
    EXPECT_EQ(order_and_enabled(context), "A+ B+ C- ") << "A is not listed: enabled by default";
    EXPECT_EQ(context.latest_game_mode(), "gm");

    // Reading says whether the list or its backup was read at all.
    std::string mode;
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    EXPECT_TRUE(recomp::mods::read_mods_config(dir_ / "mods.json", mode, enabled, order));
    EXPECT_EQ(mode, "gm");
    write_text(dir_ / "mods.json.bak", "[");
    mode.clear();
    enabled.clear();
    order.clear();
    EXPECT_FALSE(recomp::mods::read_mods_config(dir_ / "mods.json", mode, enabled, order)) << "both damaged";
    EXPECT_FALSE(recomp::mods::read_mods_config(dir_ / "absent.json", mode, enabled, order)) << "neither there";
    EXPECT_TRUE(mode.empty() && enabled.empty() && order.empty());
}

// Records when the atomic writes of this process put a file in place.
std::mutex g_writes_mutex;
std::vector<Clock::time_point> g_writes;
int record_write(platform::WriteStep step, bool after) {
    if (step == platform::WriteStep::rename && after) {
        std::lock_guard lock(g_writes_mutex);
        g_writes.push_back(Clock::now());
    }
    return 0;
}

class ModSaveWorkerTest : public ModListTest {
protected:
    void SetUp() override {
        ModListTest::SetUp();
        std::lock_guard lock(g_writes_mutex);
        g_writes.clear();
        platform::set_write_step_probe(record_write);
    }
    void TearDown() override {
        platform::set_write_step_probe(nullptr);
        ModListTest::TearDown();
    }
    static std::vector<Clock::time_point> writes() {
        std::lock_guard lock(g_writes_mutex);
        return g_writes;
    }
    // Waits (10 s at most) until `count` writes happened.
    static bool wait_for_writes(std::size_t count) {
        for (const auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;) {
            if (writes().size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(ModSaveWorkerTest, StartingTheGameWritesTheListAboutASecondLater) {
    write_text(dir_ / "mods.json", R"({"mod_order": ["C"], "enabled_mods": ["C", "B"]})");
    start_and_quit();  // scans a, b, c into the program's context and reads mods.json
    const auto asked = Clock::now();
    recomp::start_game("test", "hard");
    // The old list is kept as the backup first, a whole write of its own, then the list is
    // written.
    ASSERT_TRUE(wait_for_writes(2));
    const auto waited = writes()[0] - asked;
    EXPECT_GE(waited, std::chrono::milliseconds(950));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(read_text(dir_ / "mods.json"),
              "{\n"
              "    \"enabled_mods\": [\n"
              "        \"A\",\n"
              "        \"B\",\n"
              "        \"C\"\n"
              "    ],\n"
              "    \"latest_game_mode\": \"hard\",\n"
              "    \"mod_order\": [\n"
              "        \"A\",\n"
              "        \"B\",\n"
              "        \"C\"\n"
              "    ]\n"
              "}");
    EXPECT_EQ(read_text(dir_ / "mods.json.bak"), R"({"mod_order": ["C"], "enabled_mods": ["C", "B"]})");
}

TEST_F(ModSaveWorkerTest, RequestsInsideTheQuietSecondAreWrittenOnce) {
    // The second request must come within the first one's second; on a machine too busy to
    // send it in time the round is tried again.
    for (int round = 0; round < 3; round++) {
        ModContext context;
        open_with(context, "");
        {
            std::lock_guard lock(g_writes_mutex);
            g_writes.clear();
        }
        const auto first = Clock::now();
        context.queue_config_item(recomp::mods::ModConfigQueueSave{});
        std::this_thread::sleep_until(first + std::chrono::milliseconds(900));
        const auto second = Clock::now();
        context.set_latest_game_mode("later");
        if (second - first >= std::chrono::milliseconds(980)) continue;
        ASSERT_TRUE(wait_for_writes(1));
        const auto w = writes();
        EXPECT_EQ(w.size(), 1u);
        EXPECT_GE(w[0] - second, std::chrono::milliseconds(950)) << "one second after the second request";
        EXPECT_NE(read_text(dir_ / "mods.json").find("\"latest_game_mode\": \"later\""), std::string::npos);
        return;
    }
    GTEST_SKIP() << "the machine never sent the second request within the second";
}

TEST_F(ModSaveWorkerTest, EndingInsideTheQuietSecondWritesNothing) {
    const auto asked = Clock::now();
    {
        ModContext context;
        open_with(context, "");
        context.set_latest_game_mode("gm");
    }  // the context ends: its worker stops without writing
    if (Clock::now() - asked >= std::chrono::milliseconds(900)) GTEST_SKIP() << "too slow to end within the second";
    EXPECT_TRUE(writes().empty());
    EXPECT_FALSE(fs::exists(dir_ / "mods.json"));
}

// --game-mode takes the game-mode mod of that id when it is on; a mod that is no game mode or
// is off starts nothing.
TEST_F(ModSaveWorkerTest, AGameModeIsTakenFromTheGameModeModOfThatId) {
    kit::ModBuilder("easy").set("custom_gamemode", "true").write_folder(mods(), "d");
    kit::ModBuilder("hard").set("custom_gamemode", "true").set("enabled_by_default", "false").write_folder(mods(), "e");
    start_and_quit();  // A, B, C (no game modes), easy and hard in the program's context
    recomp::check_all_stored_roms();
    const std::string modes = "\"easy\" (easy mod)\n\"hard\" (hard mod) (Disabled)\n";
    struct Case {
        const char* mode;
        std::string err;
        recomp::GameStatus status;
    };
    const Case cases[] = {
        {"easy", "", recomp::GameStatus::Started},
        {"hard",
         "Game mode \"hard\" is disabled. Please enable it on the mods menu first.\n"
         "Game mode \"hard\" is not available. Possible options are:\n" + modes,
         recomp::GameStatus::Waiting},
        {"A", "Game mode \"A\" is not available. Possible options are:\n" + modes, recomp::GameStatus::Waiting},
    };
    for (const Case& c : cases) {
        recomp::reset_runtime_for_test();
        const char* args[] = {"prog", "--game", "morva", "--game-mode", c.mode};
        testing::internal::CaptureStderr();
        recomp::parse_start_options(5, const_cast<char**>(args));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.mode;
        EXPECT_EQ(recomp::game_status(), c.status) << c.mode;
        std::lock_guard lock(recomp::mods::mod_context_mutex());
        EXPECT_EQ(recomp::mods::mod_context().latest_game_mode(), "easy") << c.mode << ": only a start sets it";
    }
    // The start queued a save of mods.json; it lands before the folder goes.
    EXPECT_TRUE(wait_for_writes(1));
}

TEST_F(ModSaveWorkerTest, SavingAModWritesItsOptionsAndSkipsUnknownIds) {
    fs::remove_all(mods());
    kit::ModBuilder("opts")
        .set("config_schema", R"({"options": [{"id": "on", "name": "O", "type": "Bool", "default": true}]})")
        .write_folder(mods(), "opts");
    fs::create_directories(dir_ / "mod_config");  // start_runtime makes it
    ModContext context;
    open_with(context, "");
    context.queue_config_item(recomp::mods::ModConfigQueueSaveMod{"nobody"});
    context.queue_config_item(recomp::mods::ModConfigQueueSaveMod{"opts"});
    ASSERT_TRUE(wait_for_writes(1));
    EXPECT_NE(read_text(dir_ / "mod_config" / "opts.json").find("\"on\": true"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "mod_config" / "nobody.json"));
}

}  // namespace
