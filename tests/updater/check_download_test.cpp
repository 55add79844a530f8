// The release check and the download against a local server, run on the test's thread.
#include <algorithm>
#include <chrono>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "flow_fixture.h"

namespace {

using ut::json;
using ut::UpdaterFlow;
namespace fs = std::filesystem;

const ut::Release two_files{"1.2.0", {{"morva-app", "new program", true}, {"data/a.txt", "new data"}}};

TEST_F(UpdaterFlow, CheckOffersTheNewerReleaseWithCleanNotes) {
    ut::publish(served, url(), two_files, keys);
    updater::run_check();
    auto s = updater::get_status();
    EXPECT_EQ(s.state, updater::update_available);
    EXPECT_EQ(s.message, "");
    EXPECT_EQ(s.new_version, "1.2.0");
    EXPECT_FALSE(s.new_is_test_build);
    EXPECT_EQ(s.release_notes, "Changes\n- Faster saves\n");
    EXPECT_EQ(s.release_page, url() + "/page");
    EXPECT_TRUE(s.can_download);
    EXPECT_FALSE(fs::exists(work() / "releases.json"));
}

// A status copied into the same record frame after frame takes every field each time, and
// the release notes only when the check brought new ones (their serial changed): a record
// with the current serial keeps the notes it holds.
TEST_F(UpdaterFlow, StatusCopiesTakeTheNotesOnlyWhenTheyAreNew) {
    updater::UpdateStatus out;
    updater::copy_status(out);
    EXPECT_EQ(out.release_notes, "");
    ut::publish(served, url(), two_files, keys);
    updater::run_check();
    updater::copy_status(out);
    const updater::UpdateStatus first = updater::get_status();
    EXPECT_EQ(out.release_notes, "Changes\n- Faster saves\n");
    EXPECT_NE(out.notes_serial, 0u);
    EXPECT_EQ(out.notes_serial, first.notes_serial);
    EXPECT_EQ(out.state, updater::update_available);
    EXPECT_EQ(out.new_version, "1.2.0");
    EXPECT_EQ(out.release_page, url() + "/page");
    EXPECT_TRUE(out.can_download);

    // Kept: the record's own text stays while the serial is the updater's.
    out.release_notes[0] = 'K';
    out.new_version = "other";
    updater::copy_status(out);
    EXPECT_EQ(out.release_notes, "Khanges\n- Faster saves\n");
    EXPECT_EQ(out.new_version, "1.2.0");
    // Another serial, or notes of another length: copied.
    out.notes_serial++;
    updater::copy_status(out);
    EXPECT_EQ(out.release_notes, "Changes\n- Faster saves\n");
    out.release_notes += "!";
    updater::copy_status(out);
    EXPECT_EQ(out.release_notes, "Changes\n- Faster saves\n");

    // A new check with other notes: a new serial, the new text copied.
    ut::Release other = two_files;
    other.body = "Other notes";
    ut::publish(served, url(), other, keys);
    updater::run_check();
    updater::copy_status(out);
    EXPECT_EQ(out.release_notes, "Other notes\n");
    EXPECT_NE(out.notes_serial, first.notes_serial);
    // The same notes checked again are new notes too: copied, whatever they say.
    const uint64_t serial = out.notes_serial;
    updater::run_check();
    out.release_notes[0] = 'K';
    updater::copy_status(out);
    EXPECT_EQ(out.release_notes, "Other notes\n");
    EXPECT_NE(out.notes_serial, serial);
}

TEST_F(UpdaterFlow, CheckFailuresGiveTheirTexts) {
    struct Case { const char* name; std::function<void(UpdaterFlow&)> setup; std::string message; };
    const Case cases[] = {
        {"404", [](UpdaterFlow&) {}, "Couldn't check: 404"},
        {"html", [](UpdaterFlow& f) { ut::write_file(f.served / "releases.json", "<html><body>Oops</body></html>"); },
         "Couldn't check: GitHub's answer wasn't readable"},
        {"empty", [](UpdaterFlow& f) { ut::write_file(f.served / "releases.json", ""); },
         "Couldn't check: GitHub's answer wasn't readable"},
        {"closed port",
         [](UpdaterFlow&) { ut::set_env("MORVA_UPDATE_URL", "http://127.0.0.1:" + std::to_string(ut::closed_port())); },
         "Couldn't check: no connection (couldn't reach the server)"},
    };
    for (const auto& c : cases) {
        fs::remove_all(served / "releases.json");
        ut::set_env("MORVA_UPDATE_URL", url());
        c.setup(*this);
        updater::run_check();
        auto s = updater::get_status();
        EXPECT_EQ(s.state, updater::error) << c.name;
        EXPECT_EQ(s.message, c.message) << c.name;
    }
}

TEST_F(UpdaterFlow, CheckPassesOverReleasesItCannotUse) {
    // Newest first: a draft, values of the wrong types, a macOS-only release, a release
    // whose list address curl must not be given; the last one is what remains on offer.
    json listing = json::array({
        {{"tag_name", "v9.0.0"}, {"draft", true}},
        {{"tag_name", 5}},
        {{"tag_name", "v8.0.0"}, {"draft", "no"}},
        "not a release",
        {{"tag_name", "v7.0.0"}, {"assets", {1, 2}}},
        {{"tag_name", "v6.0.0"}, {"assets", {{{"name", "game-macos-arm64.dmg"}}}}},
        {{"tag_name", "v1.3.0-beta.1"}, {"prerelease", true}},
        {{"tag_name", "v1.2.5"},
         {"assets",
          {{{"name", "update.json"}, {"browser_download_url", "file:///etc/passwd"}},
           {{"name", "update.json.sig"}, {"browser_download_url", url() + "/update.json.sig"}}}}},
    });
    ut::write_file(served / "releases.json", listing.dump());
    updater::run_check();
    auto s = updater::get_status();
    EXPECT_EQ(s.state, updater::update_available);
    EXPECT_EQ(s.new_version, "1.2.5");
    EXPECT_FALSE(s.can_download);

    ut::write_file(served / "releases.json", json::array({listing[5], listing[0]}).dump());
    updater::run_check();
    EXPECT_EQ(updater::get_status().state, updater::up_to_date);
}

TEST_F(UpdaterFlow, OnlyWebAddressesReachCurlOrTheBrowser) {
    ut::set_env("MORVA_UPDATE_URL", "file://" + served.string());
    ut::write_file(served / "releases.json", "[]");
    updater::run_check();
    EXPECT_EQ(updater::get_status().message, "Couldn't check: the address isn't allowed");
    {
        std::lock_guard lock(updater::mutex());
        updater::shared().status.release_page = "file:///etc/passwd";
    }
    EXPECT_FALSE(updater::open_release_page());
}

// Runs the check, then `change` on what is served, then the download.
void check_then_download(UpdaterFlow& f, const std::function<void()>& change) {
    updater::run_check();
    ASSERT_EQ(updater::get_status().state, updater::update_available) << updater::get_status().message;
    change();
    updater::run_download();
}

TEST_F(UpdaterFlow, DownloadStagesChangedFilesAndMarksThemReady) {
    ut::write_file(install / "morva-app", "old program");
    ut::write_file(install / "data/a.txt", "new data");  // already current
    ut::publish(served, url(), two_files, keys);
    check_then_download(*this, [] {});
    auto s = updater::get_status();
    EXPECT_EQ(s.state, updater::ready);
    EXPECT_EQ(s.message, "");
    EXPECT_EQ(s.files_done, 1);
    EXPECT_EQ(s.files_total, 1);
    EXPECT_EQ(s.bytes_done, 11u);
    EXPECT_EQ(s.bytes_total, 11u);
    EXPECT_EQ(ut::read_file(work() / "new/morva-app"), "new program");
    EXPECT_FALSE(fs::exists(work() / "new/data/a.txt"));
    EXPECT_EQ(ut::read_file(work() / "ready.json"),
              "{\n \"files\": [\n  {\n   \"exec\": true,\n   \"path\": \"morva-app\"\n  }\n ],\n"
              " \"from\": \"1.1.0\",\n \"version\": \"1.2.0\"\n}");
    EXPECT_FALSE(fs::exists(work() / "download"));
    json cache = json::parse(ut::read_file(work() / "hashes.json"));
    EXPECT_EQ(cache["data/a.txt"]["hash"], ut::blake2b_hex("new data"));
    EXPECT_EQ(ut::read_file(install / "morva-app"), "old program");  // nothing installed yet
}

// Whole numbers written with a zero fraction are those numbers; a file served longer than its
// listed size is ended and cut at that size, then checked like any other.
TEST_F(UpdaterFlow, ListedNumbersAndSizesAreTakenAsWritten) {
    ut::write_file(install / "morva-app", "old program");
    ut::publish(served, url(), two_files, keys);
    ut::set_env("MORVA_UPDATE_RATE", "100k");  // the whole file would take over 80 s
    const auto start = std::chrono::steady_clock::now();
    check_then_download(*this, [this] {
        json list = ut::update_list(two_files, url());
        list["format"] = 1.0;
        for (auto& e : list["platforms"]["linux-x86_64"]["files"]) e["size"] = e["size"].get<double>();
        serve_list(list);
        ut::write_file(served / "files/morva-app", "new program" + std::string(8 << 20, 'x'));
    });
    auto s = updater::get_status();
    EXPECT_EQ(s.state, updater::ready) << s.message;
    EXPECT_EQ(ut::read_file(work() / "new/morva-app"), "new program");
    EXPECT_EQ(ut::read_file(work() / "new/data/a.txt"), "new data");
    EXPECT_EQ(s.bytes_done, 19u);
    EXPECT_EQ(s.bytes_total, 19u);
    // A busy machine may take many seconds for the rest; never the 80 of the whole file.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "not downloaded whole";
}

TEST_F(UpdaterFlow, DownloadRefusalsLeaveNothingToApply) {
    ut::write_file(install / "morva-app", "old program");
    struct Case { const char* name; std::function<void(UpdaterFlow&)> change; std::string why; };
    auto entry = [](UpdaterFlow& f, json e) {
        json list = ut::update_list(two_files, f.url());
        list["platforms"]["linux-x86_64"]["files"] = json::array({e});
        f.serve_list(list);
    };
    auto good = [](UpdaterFlow& f) { return ut::update_list(two_files, f.url())["platforms"]["linux-x86_64"]["files"][0]; };
    auto with = [&](const char* key, json value) {
        return [=](UpdaterFlow& f) { json e = good(f); e[key] = value; entry(f, e); };
    };
    const std::string refused = "the update's list isn't signed by this game's key (refused)";
    const std::string unreadable = "the update's list isn't readable";
    const Case cases[] = {
        {"flipped byte", [](UpdaterFlow& f) {
             std::string list = ut::read_file(f.served / "update.json");
             list[list.size() / 2] ^= 0x01;
             ut::write_file(f.served / "update.json", list);
         }, refused},
        {"wrong key", [](UpdaterFlow& f) { f.serve_list(ut::read_file(f.served / "update.json"), ut::Keys()); }, refused},
        {"no signature", [](UpdaterFlow& f) { fs::remove(f.served / "update.json.sig"); },
         "couldn't fetch the update's list: 404"},
        {"checksum twice", [](UpdaterFlow& f) { ut::write_file(f.served / "files/morva-app", "tampered"); },
         "morva-app didn't match its checksum"},
        {"other platform", [](UpdaterFlow& f) {
             json list = ut::update_list(two_files, f.url());
             list["platforms"] = {{"windows-x86_64", list["platforms"]["linux-x86_64"]}};
             f.serve_list(list);
         }, "the update has nothing for linux-x86_64"},
        {"platforms an array", [](UpdaterFlow& f) {
             json list = ut::update_list(two_files, f.url());
             list["platforms"] = json::array();
             f.serve_list(list);
         }, "the update has nothing for linux-x86_64"},
        {"other version", [](UpdaterFlow& f) {
             json list = ut::update_list(two_files, f.url());
             list["version"] = "v1.2.0";
             f.serve_list(list);
         }, "the update's list is for another version"},
        {"not JSON", [](UpdaterFlow& f) { f.serve_list("{\"format\": 1,", f.keys); }, unreadable},
        {"top level an array", [](UpdaterFlow& f) { f.serve_list(json::array({1})); }, unreadable},
        {"format as text", [](UpdaterFlow& f) {
             json list = ut::update_list(two_files, f.url());
             list["format"] = "1";
             f.serve_list(list);
         }, unreadable},
        {"files as text", [](UpdaterFlow& f) {
             json list = ut::update_list(two_files, f.url());
             list["platforms"]["linux-x86_64"]["files"] = "morva-app";
             f.serve_list(list);
         }, unreadable},
        {"entry not an object", [&](UpdaterFlow& f) { entry(f, "morva-app"); }, unreadable},
        {"path a number", with("path", 5), unreadable},
        {"size as text", with("size", "11"), unreadable},
        {"size with a fraction", with("size", 11.5), unreadable},
        {"negative size", with("size", -11), unreadable},
        {"format with a fraction", [](UpdaterFlow& f) {
             json list = ut::update_list(two_files, f.url());
             list["format"] = 1.5;
             f.serve_list(list);
         }, unreadable},
        {"exec as text", with("exec", "yes"), unreadable},
        {"parent folder", with("path", "../evil"), "the update's list has a bad entry (../evil)"},
        {"inner parent", with("path", "data/../../evil"), "the update's list has a bad entry (data/../../evil)"},
        {"absolute", with("path", "/tmp/evil"), "the update's list has a bad entry (/tmp/evil)"},
        {"backslash", with("path", "data\\evil"), "the update's list has a bad entry (data\\evil)"},
        {"work folder", with("path", ".update/ready.json"), "the update's list has a bad entry (.update/ready.json)"},
        {"empty path", with("path", ""), "the update's list has a bad entry ()"},
        {"foreign address", with("url", "http://127.0.0.1:1/files/morva-app"), "the update's list has a bad entry (morva-app)"},
        {"short digest", with("blake2b", "abc"), "the update's list has a bad entry (morva-app)"},
    };
    for (const auto& c : cases) {
        fs::remove_all(served);
        ut::publish(served, url(), two_files, keys);
        check_then_download(*this, [&] { c.change(*this); });
        auto s = updater::get_status();
        EXPECT_EQ(s.state, updater::error) << c.name;
        EXPECT_EQ(s.message, "Download failed: " + c.why) << c.name;
        EXPECT_FALSE(fs::exists(work() / "ready.json")) << c.name;
        EXPECT_TRUE(!fs::exists(work() / "new") || fs::is_empty(work() / "new")) << c.name;
        EXPECT_FALSE(fs::exists(temp.path / "evil")) << c.name;
        EXPECT_EQ(installed(), (std::map<std::string, std::string>{{"morva-app", "old program"}})) << c.name;
    }
}

TEST_F(UpdaterFlow, StopEndsTheTransferAndTheWorkerWithinItsBound) {
    // curl keeps to its rate only between bursts: data already waiting on the socket is read
    // at once (up to about 2 MB at this rate). A file far larger than any burst is still
    // arriving when the stop comes, however late curl got to its first read.
    ut::Release big{"1.2.0", {{"big.bin", std::string(16u << 20, 'x')}}};
    ut::publish(served, url(), big, keys);
    ut::set_env("MORVA_UPDATE_RATE", "20k");
    updater::run_check();
    updater::start_download();
    // The transfer has begun once its file count is known; a loaded machine may take a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (updater::get_status().files_total == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_EQ(updater::get_status().state, updater::downloading) << updater::get_status().message;
    auto before = std::chrono::steady_clock::now();
    updater::stop(5.0);
    auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, std::chrono::seconds(5));  // the bound handed to stop; the transfer needs minutes
    EXPECT_FALSE(updater::worker_busy().load());
    auto s = updater::get_status();
    EXPECT_EQ(s.state, updater::update_available);  // a stopped download is offered again
    EXPECT_EQ(s.message, "");
    EXPECT_FALSE(fs::exists(work() / "new/big.bin.part"));
    EXPECT_FALSE(fs::exists(work() / "ready.json"));
}

// Processes whose command line mentions `text`.
int processes_mentioning(const std::string& text) {
    int found = 0;
    for (auto& e : fs::directory_iterator("/proc")) {
        std::string cmdline = ut::read_file(e.path() / "cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(text) != std::string::npos) ++found;
    }
    return found;
}

TEST_F(UpdaterFlow, ATransferStillRunningAtExitEndsWithTheProgram) {
    ut::Release long_notes = two_files;
    long_notes.body = std::string(1 << 20, 'x');
    ut::publish(served, url(), long_notes, keys);
    ut::set_env("MORVA_UPDATE_RATE", "1");  // one byte a second: still fetching at exit
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        updater::check_for_update();
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        std::exit(updater::get_status().state == updater::checking ? 0 : 2);
    }
    int status = 0;
    auto before = std::chrono::steady_clock::now();
    waitpid(pid, &status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(processes_mentioning(work().string()), 0);  // no curl left behind
}

} // namespace
