// The whole update cycle through the small test program built as releases 1.1.0 and 1.2.0,
// installed in a temporary folder and updated from a local server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "fixture.h"

namespace {

namespace fs = std::filesystem;
using ut::json;

// Each test gets a fresh fixture. Members are built in the order written, so temp comes before the
// paths made from it, and v120 before the release that carries it as morva-app. Destruction runs
// backwards: the server goes first and the temporary folder last.
class UpdaterCycle : public ::testing::Test {
public:
    ut::TempDir temp;
    fs::path install = temp.path / "install";
    fs::path served = temp.path / "srv";
    ut::Keys keys;
    std::optional<ut::Server> server;
    const std::string v110 = ut::read_file(UPDATER_APP_V110);
    const std::string v120 = ut::read_file(UPDATER_APP_V120);
    ut::Release release{"1.2.0", {{"morva-app", v120, true}, {"data/old.txt", "new data"}, {"data/new.txt", "added"}}};

    void SetUp() override {
        // read_file gives an empty string for a file it can't open, so this stops the test when
        // the 1.1.0 build isn't there.
        ASSERT_FALSE(v110.empty());
        // The tests tell by the bytes of morva-app which release is installed, so the two builds
        // have to differ.
        ASSERT_NE(v110, v120);
        fs::create_directories(served);
        // The constructor returns once the server has printed its port; the lines below need
        // url(), and publish writes that address into the listing and the list.
        server.emplace(served);
        ut::set_env("MORVA_UPDATE_URL", server->url());
        ut::set_env("MORVA_UPDATE_KEY", keys.public_hex());
        ut::publish(served, server->url(), release, keys);
        install_program(v110);
        // An older data/old.txt is there to be replaced, while data/new.txt is left out so that
        // the update has a file to add.
        ut::write_file(install / "data/old.txt", "old data");
    }
    void TearDown() override {
        // An empty value unsets the variable. The environment belongs to the whole test process,
        // so a leftover value would reach later tests and the programs they start.
        for (const char* v : {"MORVA_UPDATE_URL", "MORVA_UPDATE_KEY", "MORVA_UPDATE_SELFTEST", "MORVA_UPDATE_VERSION"}) ut::set_env(v, "");
    }
    void install_program(const std::string& bytes) {
        ut::write_file(install / "morva-app", bytes);
        // write_file doesn't set execute bits, and without them the program couldn't be started.
        // The mode becomes 0750.
        fs::permissions(install / "morva-app", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
    // Runs the installed morva-app, whichever build that is by now, with the mode passed through
    // the environment. When the program restarts into another version, the output of both versions
    // lands in the same result.
    ut::RunResult selftest(const std::string& mode) {
        ut::set_env("MORVA_UPDATE_SELFTEST", mode);
        // The counter gives each run its own output file (run1.txt, run2.txt), so a second run in
        // a test doesn't write over the first one's.
        static int runs = 0;
        return ut::run({(install / "morva-app").string()}, temp.path / ("run" + std::to_string(++runs) + ".txt"));
    }
    static std::string last_line(const std::string& text) {
        std::string t = text;
        while (!t.empty() && t.back() == '\n') t.pop_back();
        // With no line break left, the whole text is the last line: "a\nb\n" gives "b", "a" gives
        // "a", and empty text stays empty.
        return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
    }
    // Lines in the given order (others may come between).
    static void expect_lines(const std::string& output, const std::vector<std::string>& lines) {
        // Each search starts where the previous match ended, which is what enforces the order.
        // Entries are matched as substrings, so "Updates: downloading 3 files, " can leave out the
        // size that follows.
        std::size_t at = 0;
        for (const auto& l : lines) {
            auto found = output.find(l, at);
            // A fatal assertion leaves only this helper; the calling test goes on with its
            // remaining checks.
            ASSERT_NE(found, std::string::npos) << "missing \"" << l << "\" in order in:\n" << output;
            at = found + l.size();
        }
    }
};

TEST_F(UpdaterCycle, SelfTestUpdatesRestartsIntoTheNewVersionAndUndoGoesBack) {
    auto r = selftest("1");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // One capture shows both programs: 1.1.0 finds, downloads and applies the release, then 1.2.0
    // starts, checks again and ends with "up to date". The word after the semicolon is the
    // self-test mode.
    expect_lines(r.output, {"SELFTEST: this is 1.1.0; 1",
                            "Updates: newer release v1.2.0",
                            "SELFTEST: phase 3 1.2.0 (0 of 0 bytes)",
                            "Updates: downloading 3 files, ",
                            "Updates: ready: 1.2.0",
                            "SELFTEST: phase 5 1.2.0",
                            "Updates: Updated to 1.2.0",
                            "SELFTEST: this is 1.2.0; 1",
                            "Updates: up to date (1.2.0)",
                            "SELFTEST: phase 2 ",
                            "SELFTEST: up to date: done"});
    EXPECT_EQ(ut::read_file(install / "morva-app"), v120);
    EXPECT_EQ(ut::read_file(install / "data/old.txt"), "new data");
    EXPECT_EQ(ut::read_file(install / "data/new.txt"), "added");
    // The replaced program is kept here; the undo below depends on it.
    EXPECT_EQ(ut::read_file(install / ".update/previous/morva-app"), v110);
    // Comparing parsed JSON ignores spacing and key order, but the order inside "replaced" counts:
    // morva-app first, as in the release.
    EXPECT_EQ(json::parse(ut::read_file(install / ".update/previous/info.json")),
              json({{"added", {"data/new.txt"}}, {"replaced", {"morva-app", "data/old.txt"}}, {"version", "1.1.0"}}));

    // This starts the 1.2.0 program just installed. It restores 1.1.0, which runs in the same mode
    // and finds nothing more to undo.
    r = selftest("undo");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    expect_lines(r.output, {"SELFTEST: this is 1.2.0; undo",
                            "SELFTEST: undoing to 1.1.0",
                            "Updates: undone: back to 1.1.0",
                            "Updates: Back to 1.1.0",
                            "SELFTEST: this is 1.1.0; undo",
                            "SELFTEST: nothing to undo: done"});
    EXPECT_EQ(ut::read_file(install / "morva-app"), v110);
    EXPECT_EQ(ut::read_file(install / "data/old.txt"), "old data");
    // The update added this file, so there is no older copy to restore and undo has to delete it.
    EXPECT_FALSE(fs::exists(install / "data/new.txt"));
    EXPECT_FALSE(fs::exists(install / ".update/previous"));
}

// An update list whose whole numbers are written with a zero fraction ("format": 1.0, a file's
// "size": 8.0), as many JSON writers print them, signed like any other: the self-test installs
// it in the check's usual time.
TEST_F(UpdaterCycle, AListWithWholeNumbersWrittenWithAFractionIsInstalled) {
    json list = ut::update_list(release, server->url());
    // A floating-point 1.0 is dumped as "1.0", where update_list's integer gives "1".
    list["format"] = 1.0;
    for (auto& e : list["platforms"]["linux-x86_64"]["files"]) e["size"] = e["size"].get<double>();
    const std::string text = list.dump(2);
    // These two checks make sure the fractions really are in the text; otherwise the test would
    // pass on an ordinary list.
    ASSERT_NE(text.find("\"format\": 1.0"), std::string::npos) << text;
    ASSERT_NE(text.find("\"size\": 8.0"), std::string::npos) << text;   // "new data"
    ut::write_file(served / "update.json", text);
    // The signature covers the exact bytes, so the same string is written and signed. Dumping the
    // JSON again with another indent would not match.
    ut::write_file(served / "update.json.sig", keys.sign(text));
    const auto start = std::chrono::steady_clock::now();
    auto r = selftest("1");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    expect_lines(r.output, {"SELFTEST: this is 1.1.0; 1", "SELFTEST: phase 3 1.2.0 (0 of 0 bytes)", "Updates: ready: 1.2.0",
                            "SELFTEST: this is 1.2.0; 1", "SELFTEST: up to date: done"});
    // run() itself waits up to 150 seconds, so a slow check that still finishes is caught only by
    // this tighter limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(ut::read_file(install / "data/new.txt"), "added");
}

TEST_F(UpdaterCycle, EqualVersionsNeverRestart) {
    // The 1.2.0 build, and the 1.1.0 build told by the variable that it runs 1.2.0.
    for (bool forced : {false, true}) {
        install_program(forced ? v110 : v120);
        // The first pass clears the variable and uses the real 1.2.0 build; the second has the
        // 1.1.0 bytes report 1.2.0.
        ut::set_env("MORVA_UPDATE_VERSION", forced ? "1.2.0" : "");
        auto r = selftest("1");
        ut::set_env("MORVA_UPDATE_VERSION", "");
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(last_line(r.output), "SELFTEST: up to date: done");
        // The first and last match are the same position, so the line isn't printed twice. A
        // restart would print it again.
        EXPECT_EQ(r.output.find("SELFTEST: this is"), r.output.rfind("SELFTEST: this is")) << r.output;  // one run
        EXPECT_EQ(r.output.find("phase 3"), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(install / ".update/ready.json"));
    }
}

TEST_F(UpdaterCycle, RefusedDownloadsApplyNothing) {
    // `change` spoils one thing after a good release has been published, and `why` is the reason
    // expected in the program's last line.
    struct Case { const char* name; std::function<void(UpdaterCycle&)> change; std::string why; };
    const Case cases[] = {
        {"flipped byte", [](UpdaterCycle& c) {
             std::string list = ut::read_file(c.served / "update.json");
             // '1' is 0x31, and 0x31 ^ 0x02 is 0x33, which is '3'. The signature file is left
             // alone, so it no longer fits the list.
             list[list.find("1.2.0")] ^= 0x02;  // "3.2.0"... still parses, but is no longer signed
             ut::write_file(c.served / "update.json", list);
         }, "the update's list isn't signed by this game's key (refused)"},
        {"wrong key", [](UpdaterCycle&) { ut::set_env("MORVA_UPDATE_KEY", ut::Keys().public_hex()); },
         "the update's list isn't signed by this game's key (refused)"},
        {"checksum twice", [](UpdaterCycle& c) { ut::write_file(c.served / "files/data/new.txt", "tampered"); },
         "data/new.txt didn't match its checksum"},
        {"other platform", [](UpdaterCycle& c) {
             // Working on a copy keeps the fixture's release intact for the next round's publish.
             ut::Release other = c.release;
             other.platform = "windows-x86_64";
             // This list is signed with the right key, so it passes the signature check and fails
             // only because linux-x86_64 isn't in it.
             ut::publish(c.served, c.server->url(), other, c.keys);
         }, "the update has nothing for linux-x86_64"},
    };
    for (const auto& c : cases) {
        // Publishing again and resetting the key undo what the previous case changed. The install
        // folder isn't reset, since no case may alter it.
        ut::publish(served, server->url(), release, keys);
        ut::set_env("MORVA_UPDATE_KEY", keys.public_hex());
        c.change(*this);
        auto r = selftest("1");
        EXPECT_EQ(r.exit_code, 1) << c.name << "\n" << r.output;
        // rfind with position 0 matches only at the start, so this is a prefix test. It stops at "
        // (" and leaves the byte counts unchecked.
        EXPECT_EQ(last_line(r.output).rfind("SELFTEST: phase 6 1.2.0: Download failed: " + c.why + " (", 0), 0u)
            << c.name << "\n" << r.output;
        EXPECT_EQ(r.output.find("SELFTEST: this is 1.2.0"), std::string::npos) << c.name;
        EXPECT_EQ(ut::read_file(install / "morva-app"), v110) << c.name;
        EXPECT_EQ(ut::read_file(install / "data/old.txt"), "old data") << c.name;
        EXPECT_FALSE(fs::exists(install / "data/new.txt")) << c.name;
        EXPECT_FALSE(fs::exists(install / ".update/ready.json")) << c.name;
        EXPECT_FALSE(fs::exists(install / ".update/previous")) << c.name;
    }
}

TEST_F(UpdaterCycle, CheckFailuresEndTheSelfTestWithTheirText) {
    struct Case { const char* name; std::function<void(UpdaterCycle&)> change; std::string message; };
    const Case cases[] = {
        {"404", [](UpdaterCycle& c) { fs::remove(c.served / "releases.json"); }, "Couldn't check: 404"},
        {"html", [](UpdaterCycle& c) { ut::write_file(c.served / "releases.json", "<!DOCTYPE html><html></html>"); },
         "Couldn't check: GitHub's answer wasn't readable"},
        {"closed port",
         [](UpdaterCycle&) { ut::set_env("MORVA_UPDATE_URL", "http://127.0.0.1:" + std::to_string(ut::closed_port())); },
         "Couldn't check: no connection (couldn't reach the server)"},
    };
    // The listing and the address are restored before each change, so a case doesn't depend on the
    // one before it.
    for (const auto& c : cases) {
        ut::publish(served, server->url(), release, keys);
        ut::set_env("MORVA_UPDATE_URL", server->url());
        c.change(*this);
        auto r = selftest("1");
        EXPECT_EQ(r.exit_code, 1) << c.name;
        // No version stands after "phase 6" here, unlike the refused downloads, because these
        // checks fail before a release is known.
        EXPECT_EQ(last_line(r.output), "SELFTEST: phase 6 : " + c.message + " (0 of 0 bytes)") << c.name << "\n" << r.output;
    }
}

} // namespace
