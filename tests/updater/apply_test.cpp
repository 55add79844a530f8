// Applying a ready update, its rollback, the start-up report and undo refusals, in process
// (the restart itself is shown by the cycle tests).
#include <sys/stat.h>

#include "flow_fixture.h"

namespace {

using ut::json;
using ut::UpdaterFlow;
namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// Plays the part of a finished download: stage writes a new file under work()/new, and ready
// writes the list that apply_ready_update reads. The two are independent, so a test can list a
// file it never staged. The default list goes from 1.1.0, the version running here, to 1.2.0.
class UpdaterApply : public UpdaterFlow {
public:
    void stage(const std::string& path, const std::string& content) { ut::write_file(work() / "new" / path, content); }
    void ready(const json& list) { ut::write_file(work() / "ready.json", list.dump()); }
    static json file(const std::string& path, bool exec = false) { return {{"path", path}, {"exec", exec}}; }
    static json list(json files) { return {{"from", "1.1.0"}, {"version", "1.2.0"}, {"files", files}}; }
};

// One apply with the cases mixed: two files replaced, one added and one path that leaves the
// folder. That last path is passed over without failing the rest.
TEST_F(UpdaterApply, PlacesFilesKeepsOldCopiesAndRecordsTheUndo) {
    ut::write_file(install / "morva-app", "old program");
    ut::write_file(install / "data/a.txt", "old data");
    ut::write_file(work() / "hashes.json", "{}");
    stage("morva-app", "new program");
    stage("data/a.txt", "new data");
    stage("data/b.txt", "added");
    ready(list({file("morva-app", true), file("data/a.txt"), file("../outside"), file("data/b.txt")}));

    std::string message;
    ASSERT_TRUE(updater::apply_ready_update(message));
    EXPECT_EQ(message, "");
    EXPECT_EQ(installed(), (Tree{{"morva-app", "new program"}, {"data/a.txt", "new data"}, {"data/b.txt", "added"}}));
    struct stat st{};
    ASSERT_EQ(stat((install / "morva-app").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(ut::read_file(work() / "previous/morva-app"), "old program");
    // The undo record in full: added files have no old copy, replaced ones do, and version is the
    // list's from, the one an undo returns to. The path that was passed over is in neither array.
    EXPECT_EQ(ut::read_file(work() / "previous/info.json"),
              "{\n \"added\": [\n  \"data/b.txt\"\n ],\n \"replaced\": [\n  \"morva-app\",\n  \"data/a.txt\"\n ],\n"
              " \"version\": \"1.1.0\"\n}");
    EXPECT_EQ(ut::read_file(work() / "result.json"), "{\"done\":\"Updated to 1.2.0\"}");
    for (const char* gone : {"ready.json", "new", "hashes.json"}) EXPECT_FALSE(fs::exists(work() / gone)) << gone;
    EXPECT_FALSE(fs::exists(temp.path / "outside"));
}

// The shape is checked before a file moves, so even a bad exec flag leaves the installed program
// alone. The list itself is deleted, while the staged files stay.
TEST_F(UpdaterApply, ListsOfTheWrongShapeAreUnreadableAndMoveNothing) {
    const json bad[] = {
        json::array({1}),
        {{"from", "1.1.0"}, {"files", {{"a", file("morva-app")}}}},
        list(json::array({"morva-app"})),
        list(json::array({{{"path", 5}}})),
        list(json::array({{{"path", "morva-app"}, {"exec", "yes"}}})),
        {{"from", 110}, {"files", json::array()}},
    };
    for (const auto& b : bad) {
        ut::write_file(install / "morva-app", "old program");
        stage("morva-app", "new program");
        ready(b);
        std::string message;
        EXPECT_FALSE(updater::apply_ready_update(message)) << b.dump();
        EXPECT_EQ(message, "the downloaded update's list was unreadable") << b.dump();
        EXPECT_EQ(installed(), (Tree{{"morva-app", "old program"}})) << b.dump();
        EXPECT_FALSE(fs::exists(work() / "ready.json"));
        EXPECT_TRUE(fs::exists(work() / "new/morva-app"));
    }
    ut::write_file(work() / "ready.json", "{\"from\": ");
    std::string message;
    EXPECT_FALSE(updater::apply_ready_update(message));
    EXPECT_EQ(message, "the downloaded update's list was unreadable");
}

// A readable list whose from isn't the running version loses its staged files too, unlike an
// unreadable one. The earlier undo record must outlive this, because nothing was replaced.
TEST_F(UpdaterApply, AListForAnotherVersionIsDroppedButTheLastUndoStays) {
    ut::write_file(work() / "previous/info.json", "{\"added\":[],\"replaced\":[],\"version\":\"1.0.0\"}");
    stage("morva-app", "new program");
    // json::array is spelled out because braces around a single json value can yield that value
    // instead of a one-element array.
    json l = list(json::array({file("morva-app")}));
    l["from"] = "1.0.9";
    ready(l);
    std::string message;
    EXPECT_FALSE(updater::apply_ready_update(message));
    EXPECT_EQ(message, "the downloaded update was for 1.0.9, not this version");
    EXPECT_FALSE(fs::exists(work() / "ready.json"));
    EXPECT_FALSE(fs::exists(work() / "new"));
    EXPECT_TRUE(fs::exists(work() / "previous/info.json"));
}

// The order of the list matters: a and b come before c, so both have to be taken back when it
// fails. Their new copies end up in failed, and the error is left in result.json for the next
// start.
TEST_F(UpdaterApply, AFileThatCannotBePlacedTakesEverythingBack) {
    ut::write_file(install / "a", "old a");
    ut::write_file(install / "b", "old b");
    stage("a", "new a");
    stage("b", "new b");
    stage("c", "new c");
    fs::remove(work() / "new/c");  // the third file is missing from the staging folder
    ready(list({file("a"), file("b"), file("c")}));
    std::string message;
    EXPECT_FALSE(updater::apply_ready_update(message));
    EXPECT_EQ(message, "couldn't put c in place");
    EXPECT_EQ(installed(), (Tree{{"a", "old a"}, {"b", "old b"}}));
    EXPECT_EQ(ut::read_file(work() / "failed/a"), "new a");
    EXPECT_EQ(ut::read_file(work() / "failed/b"), "new b");
    EXPECT_EQ(ut::read_file(work() / "result.json"), "{\"error\":\"couldn't put c in place\"}");
    EXPECT_FALSE(fs::exists(work() / "ready.json"));
    EXPECT_FALSE(fs::exists(work() / "new"));
}

// A done text wins over an error beside it. An object without done is an error, even an empty one,
// while a done of the wrong type or a result that isn't an object reports nothing.
TEST_F(UpdaterApply, StartUpReportsTheLastOutcomeOnce) {
    struct Case { const char* result; updater::UpdateState state; const char* message; const char* notice; };
    const Case cases[] = {
        {"{\"done\":\"Updated to 1.2.0\"}", updater::idle, "", "Updated to 1.2.0"},
        {"{\"done\":\"Back to 1.1.0\",\"error\":\"x\"}", updater::idle, "", "Back to 1.1.0"},
        {"{\"error\":\"couldn't put c in place\"}", updater::error, "The update wasn't applied: couldn't put c in place", ""},
        {"{}", updater::error, "The update wasn't applied: ", ""},
        {"{\"done\":5}", updater::idle, "", ""},
        {"[\"done\"]", updater::idle, "", ""},
        {"not json", updater::idle, "", ""},
    };
    for (const auto& c : cases) {
        {
            // The state is shared by the process, so the last case's outcome could otherwise carry
            // over. The inner block frees the mutex before start_up runs.
            std::lock_guard lock(updater::mutex());
            updater::shared() = {};
        }
        ut::write_file(work() / "result.json", c.result);
        updater::start_up();
        auto s = updater::get_status();
        EXPECT_EQ(s.state, c.state) << c.result;
        EXPECT_EQ(s.message, c.message) << c.result;
        EXPECT_EQ(s.running_version, "1.1.0");
        EXPECT_EQ(updater::take_notice(), c.notice) << c.result;
        EXPECT_EQ(updater::take_notice(), "");
        // Deleted even when it couldn't be read, so it isn't met again at the next start.
        EXPECT_FALSE(fs::exists(work() / "result.json")) << c.result;
    }
}

// A version that isn't text makes its record count as absent: no undo on offer and no ready state.
// The second half rewrites both files and needs no reset, as start_up reads them anew.
TEST_F(UpdaterApply, StartUpReadsUndoAndReadyRecordsOfTheRightShapeOnly) {
    ut::write_file(work() / "previous/info.json", "{\"version\": [1]}");
    ut::write_file(work() / "ready.json", "{\"version\": 2}");
    updater::start_up();
    auto s = updater::get_status();
    EXPECT_EQ(s.undo_version, "");
    EXPECT_EQ(s.state, updater::idle);

    ut::write_file(work() / "previous/info.json", "{\"version\": \"1.0.0\"}");
    ut::write_file(work() / "ready.json", "{\"version\": \"1.2.0\"}");
    updater::start_up();
    s = updater::get_status();
    EXPECT_EQ(s.undo_version, "1.0.0");
    EXPECT_EQ(s.state, updater::ready);
    EXPECT_EQ(s.new_version, "1.2.0");
}

// One field of the wrong type is enough to refuse the undo before a file is touched, with the same
// message as for no record.
TEST_F(UpdaterApply, UndoRefusesRecordsOfTheWrongShape) {
    const char* records[] = {"", "[]", "{\"added\": \"a\"}", "{\"replaced\": [1]}", "{\"version\": 1}"};
    for (const char* r : records) {
        ut::write_file(install / "a", "new a");
        if (*r) ut::write_file(work() / "previous/info.json", r);
        else fs::remove_all(work() / "previous");
        updater::undo_update();
        auto s = updater::get_status();
        EXPECT_EQ(s.state, updater::error) << r;
        EXPECT_EQ(s.message, "There's nothing to undo") << r;
        EXPECT_EQ(installed(), (Tree{{"a", "new a"}})) << r;
    }
}

// The old copy of a is already back when b's is found missing, and it stays back. The record is
// kept and no result is written, since the undo didn't finish.
TEST_F(UpdaterApply, UndoStopsAtAnOldCopyThatIsGone) {
    ut::write_file(install / "a", "new a");
    ut::write_file(install / "b", "new b");
    ut::write_file(work() / "previous/a", "old a");
    ut::write_file(work() / "previous/info.json",
                   "{\"added\":[\"../x\"],\"replaced\":[\"a\",\"b\"],\"version\":\"1.1.0\"}");
    updater::undo_update();
    auto s = updater::get_status();
    EXPECT_EQ(s.state, updater::error);
    EXPECT_EQ(s.message, "Undo couldn't put back b");
    EXPECT_EQ(installed(), (Tree{{"a", "old a"}, {"b", "new b"}}));
    EXPECT_TRUE(fs::exists(work() / "previous/info.json"));
    EXPECT_FALSE(fs::exists(work() / "result.json"));
}

} // namespace
