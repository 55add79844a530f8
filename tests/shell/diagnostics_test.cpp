/*
 * Exercises what the shell leaves behind for diagnosis: session logs, stack text, problem report
 * archives, the session marker, the freeze watchdog and the crash note. Tests build a data folder
 * in a temporary directory, run the real code on it and read back the files, unpacking archives to
 * compare entry names and contents. Settings, report paths and session state are global to the
 * process, so the fixtures reset them before each test, in that order. Code that redirects the
 * standard streams or crashes runs in a forked child, and the parent inspects what remains.
 */
#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "crash.h"
#include "diagnostics/diagnostics.h"
#include "recorder.h"
#include "saves/saves.h"
#include "kit.h"
#include "paths.h"
#include "problem_report.h"
#include "session.h"
#include "session_log.h"
#include "settings.h"
#include "kit.h"

namespace {
namespace fs = std::filesystem;

// Entries of a ZIP archive in order, name -> contents.
std::vector<std::pair<std::string, std::string>> read_zip(const fs::path& p) {
    // An archive that cannot be opened gives an empty list, so callers check the number of entries
    // before indexing where a failure is likely.
    std::vector<std::pair<std::string, std::string>> out;
    unzFile z = unzOpen64(p.c_str());
    if (!z) return out;
    for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
        char name[512];
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        // The size comes from the entry's header, so the buffer is full length before the single
        // read fills it.
        std::string data(info.uncompressed_size, '\0');
        unzOpenCurrentFile(z);
        if (!data.empty()) unzReadCurrentFile(z, data.data(), static_cast<unsigned>(data.size()));
        unzCloseCurrentFile(z);
        out.emplace_back(name, data);
    }
    unzClose(z);
    return out;
}

std::vector<fs::path> reports_in(const fs::path& folder) {
    std::vector<fs::path> out;
    // With the error code, a missing reports folder gives an empty list instead of an exception;
    // tests use that to show that nothing was written.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder / "reports", ec)) out.push_back(e.path());
    // Directory order is unspecified, so the paths are sorted to give the same list each time.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SessionLogTest, RotatesAndRedirectsBothStreams) {
    kit::TempDir dir;
    const auto logs = dir / "logs";
    fs::create_directories(logs);
    // A log from an earlier run has to exist, or there would be nothing to rotate.
    kit::write_file(logs / "last-run.log", "older run\n");
    auto r = kit::run_forked([&] {
        morva::start_session_log(logs, {"morva", "--rom", "a b.z64"});
        std::printf("out line\n");
        std::fprintf(stderr, "err line\n");
        morva::log_start_milestone("SDL ready");
        // After the redirection printf ends up in the log, so reaching the caller takes the saved
        // descriptor.
        dprintf(morva::original_stdout_fd(), "still reaches the caller\n");
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "still reaches the caller\n");
    EXPECT_EQ(kit::read_file(logs / "previous-run.log"), "older run\n");
    const std::string log = kit::read_file(logs / "last-run.log");
    const auto first_line = log.substr(0, log.find('\n'));
    EXPECT_EQ(first_line.rfind("== ", 0), 0u);
    EXPECT_NE(first_line.find(" --rom a b.z64"), std::string::npos) << first_line;
    // The suffix is 14 characters long. The argument with a space is logged as it stands, without
    // quotes.
    EXPECT_EQ(first_line.substr(first_line.size() - 14), " --rom a b.z64");
    // The three pieces must be adjacent and in the order written, which holds only if both streams
    // share one file and neither holds its text back in a buffer.
    EXPECT_NE(log.find("out line\nerr line\nStart: SDL ready at "), std::string::npos) << log;
}

TEST(SessionLogTest, PreviousLogIsKeptWhenItCannotBeReplaced) {
    kit::TempDir dir;
    const auto logs = dir / "logs";
    // A folder that is not empty cannot be replaced by a file, even for root, so this failure does
    // not depend on permissions.
    fs::create_directories(logs / "previous-run.log" / "busy");  // a folder: the rename fails
    kit::write_file(logs / "last-run.log", "the previous run\n");
    auto r = kit::run_forked([&] {
        morva::start_session_log(logs, {"morva"});
        std::printf("this run\n");
    });
    EXPECT_EQ(r.exit_code, 0);
    const std::string log = kit::read_file(logs / "last-run.log");
    // When rotation fails the new run is appended: the old text stays first and the new header
    // follows it.
    EXPECT_EQ(log.rfind("the previous run\n== ", 0), 0u) << log;
    EXPECT_NE(log.find("this run\n"), std::string::npos);
}

// Builds a call stack of known depth. Inlining would merge the frames, and without the barrier
// after the recursive call it could become a tail call, which leaves no frame behind.
__attribute__((noinline)) std::vector<std::string> nested(int depth) {
    if (depth == 0) return morva::stack_text(0, 24);
    auto r = nested(depth - 1);
    asm volatile("" ::: "memory");
    return r;
}

TEST(StackTextTest, LinesNameTheModuleAndOffset) {
    // 40 nested calls are more than the limit of 24, so the result has to be cut to exactly 24
    // lines.
    const auto deep = nested(40);
    EXPECT_EQ(deep.size(), 24u);
    for (const auto& line : deep) EXPECT_TRUE(line.find("[0x") != std::string::npos) << line;
    EXPECT_EQ(deep[0].rfind("test_shell_diagnostics(+0x", 0), 0u) << deep[0];
    // An address inside no loaded module gets a question mark in place of the module and offset.
    EXPECT_EQ(morva::describe_address(reinterpret_cast<void*>(0x10)), "? [0x10]");
}

class ReportTest : public ::testing::Test {
protected:
    // Loading settings from the temporary folder comes after the reset, so no values from an
    // earlier test survive. The empty second path means no save file is set; a test that wants
    // saves in the archive sets the paths again.
    void SetUp() override {
        morva::settings::reset_for_test();
        morva::settings::load(dir.path());
        morva::set_report_paths(dir.path(), {});
    }
    kit::TempDir dir;
};

TEST_F(ReportTest, ArchiveHoldsTheTextLogsAndSettingsInOrder) {
    fs::create_directories(dir / "logs");
    // The real home folder is put in the log so that the archived copy can show it replaced by a
    // tilde.
    kit::write_file(dir / "logs" / "last-run.log", "log of " + std::string(std::getenv("HOME")) + "/x\n");
    kit::write_file(dir / "game-crash.txt", "CRASH\n");
    fs::create_directories(dir / "saves");
    kit::write_file(dir / "saves" / "morva.mpk", "PAK");
    kit::write_file(dir / "saves" / "morva-autosave-2.sav", "AUTO2");
    morva::set_report_paths(dir.path(), dir / "saves" / "morva.mpk");
    // Version 2 is the one the report text names as Morva Plus.
    morva::settings::game().rom_patch = 2;
    testing::internal::CaptureStdout();
    // The reason spans two lines to show that it is copied whole into the text. The extra file is
    // given as a name with raw bytes and goes after all the collected files.
    const fs::path p = morva::write_problem_report("why\nsecond line", {{"logs/crash.dmp", {1, 2, 3}}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Report: wrote " + p.string() + "\n");
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.parent_path(), dir / "reports");
    const auto entries = read_zip(p);
    std::vector<std::string> names;
    for (auto& e : entries) names.push_back(e.first);
    EXPECT_EQ(names, (std::vector<std::string>{"report.txt", "game-crash.txt", "logs/last-run.log", "settings.json",
                                               "saves/morva.mpk", "saves/morva-autosave-2.sav", "logs/crash.dmp"}));
    const std::string& text = entries[0].second;
    EXPECT_EQ(text.rfind("Morva Velmaran problem report\n\nWhy:         why\nsecond line\nMade:        ", 0), 0u) << text;
    EXPECT_NE(text.find("\nPlaying:     Morva Plus\n"), std::string::npos);
    EXPECT_NE(text.find("\nBuild:       v1.1.0 ("), std::string::npos);
    EXPECT_NE(text.find("\nSystem:      Linux "), std::string::npos);
    EXPECT_NE(text.find("\nGame crash:  game-crash.txt, written "), std::string::npos);
    EXPECT_EQ(entries[2].second, "log of ~/x\n") << "the home folder is hidden";
    EXPECT_EQ(entries[4].second, "PAK");
    EXPECT_EQ(entries[6].second, std::string("\x01\x02\x03", 3));
}

TEST_F(ReportTest, SameSecondReportsNeverOverwriteAndTenAreKept) {
    testing::internal::CaptureStdout();
    // Eleven reports are made with no pause, so several normally share a second and their names
    // must still differ. The eleventh takes the count past ten, so one is removed.
    for (int i = 0; i < 11; i++) ASSERT_FALSE(morva::write_problem_report("run " + std::to_string(i)).empty());
    testing::internal::GetCapturedStdout();
    const auto reports = reports_in(dir.path());
    EXPECT_EQ(reports.size(), 10u);
    // Other files are never pruned.
    kit::write_file(dir / "reports" / "report-x.ZIP", "");
    // The name match is case-sensitive in both prefix and extension, so neither this file nor the
    // one above counts as a report.
    kit::write_file(dir / "reports" / "Report-x.zip", "");
    kit::write_file(dir / "reports" / "notes.zip", "");
    // Pruning to one leaves a single report of the ten, plus the three other files, which makes
    // four.
    morva::prune_reports(dir / "reports", 1);
    EXPECT_EQ(reports_in(dir.path()).size(), 4u);
}

TEST(ScrubTest, HomeFoldersWithoutCase) {
    struct Case {
        std::string text;
        std::vector<std::string> priv;
        std::string expected;
    };
    // Matching ignores case, but the text around a match keeps its own. A private path as short as
    // "a" is not replaced, since it would hit ordinary words, and one longer than the text must
    // not match or read past its end.
    const Case cases[] = {
        {"C:\\Users\\Pat\\log and c:\\users\\pat\\x", {"C:\\Users\\Pat"}, "~\\log and ~\\x"},
        {"/home/pat/a /HOME/PAT/b", {"/home/pat"}, "~/a ~/b"},
        {"a b a", {"a"}, "a b a"},
        {"/home/pat", {"/home/pat", "/srv/home/pat"}, "~"},
        {"xx", {"xxx"}, "xx"},
    };
    for (const auto& c : cases) EXPECT_EQ(morva::scrub_private_paths(c.text, c.priv), c.expected) << c.text;
}

TEST_F(ReportTest, ReportThatCannotBeCreatedReturnsEmpty) {
    fs::create_directories(dir / "reports");
    // The folder can still be listed and entered, but no file can be created in it. Root ignores
    // these permissions, hence the skip.
    fs::permissions(dir / "reports", fs::perms::owner_read | fs::perms::owner_exec);
    if (getuid() == 0) GTEST_SKIP() << "root writes anywhere";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(morva::write_problem_report("x").empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Report: could not write ", 0), 0u);
}

// The pause menu's report written by the shell's own writer: its two extra entries last, in
// order; a folder that cannot take it gives the failure notice and sound.
TEST_F(ReportTest, PauseMenuReportGoesThroughTheShellWriter) {
    kit::reset();
    morva::reset_save_pictures();
    morva::DiagnosticsServices services;
    // Connects the pause menu code to the shell's real writer, so this test covers both sides of
    // the call.
    services.session.write_problem_report = morva::write_report_for_features;
    morva::set_diagnostics_services(services);
    kit::Recorder rec;
    // Takes the place of the game's save routine: it fills the 7168-byte buffer given as first
    // argument with a repeated word and returns 1. The entry's size and first bytes are compared
    // with this below.
    rec.at(0x8001A08C, "SaveGameToBuffer", 1, [](uint8_t*, recomp_context* ctx) {
        for (uint32_t i = 0; i < 7168; i += 4) kit::w32(kit::arg_u32(ctx, 0) + i, 0xA1B2C3D4u);
        return 1u;
    });
    rec.at(0x8004E150, "PlaySoundEffect", 2);
    kit::w8(0x800D80C8, 1);
    kit::w32(0x800D8130, 0x80100000);
    kit::w32(0x800E6560, 0x80500000);
    for (uint32_t i = 0; i < 4096; i++) kit::w8(0x80400000 + i, uint8_t(i));
    // The address stored here is the same one the picture id is made from, which ties the finished
    // picture to this moment.
    kit::w32(0x800DA4F0, 0x80400000);
    // Four bytes per pixel: 16 * 8 * 4 is 512 bytes.
    morva::take_picture_done(morva::save_picture_id(kit::rdram(), 0x80400000), std::vector<uint8_t>(16 * 8 * 4, 90), 16, 8);

    testing::internal::CaptureStdout();
    kit::call(game::report_problem_from_pause);
    testing::internal::GetCapturedStdout();
    const auto reports = reports_in(dir.path());
    ASSERT_EQ(reports.size(), 1u);
    const auto entries = read_zip(reports[0]);
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[entries.size() - 2].first, "screen.jpg");
    // FF D8 are the two bytes that start every JPEG file.
    EXPECT_EQ(entries[entries.size() - 2].second.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(entries.back().first, "saves/this-moment.sav");
    EXPECT_EQ(entries.back().second.size(), 7168u);
    // The word 0xA1B2C3D4 must come out with its high byte first, in the byte order of the
    // console.
    EXPECT_EQ(entries.back().second.substr(0, 4), "\xA1\xB2\xC3\xD4");
    EXPECT_EQ(morva::current_notice()->text, "Report saved in the reports folder");
    EXPECT_EQ(rec.calls_of("PlaySoundEffect").back().args, (std::vector<uint32_t>{0x800D9380, 0x740}));

    fs::remove_all(dir / "reports");
    // With a plain file in the folder's place, any path below it fails with ENOTDIR. Unlike a
    // permission, this also stops root.
    kit::write_file(dir / "reports", "a file where the folder goes");
    testing::internal::CaptureStderr();
    kit::call(game::report_problem_from_pause);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Report: could not write " + (dir / "reports").string() + "/report-", 0), 0u) << err;
    EXPECT_NE(err.find(std::string(".zip: ") + std::strerror(ENOTDIR) + "\n"), std::string::npos) << "why: " << err;
    EXPECT_EQ(morva::current_notice()->text, "Could not write the report");
    // The last argument of the sound call differs between the outcomes: 0x740 after a saved
    // report, 0x741 after a failure.
    EXPECT_EQ(rec.calls_of("PlaySoundEffect").back().args, (std::vector<uint32_t>{0x800D9380, 0x741}));
    // The services are global, so they are emptied again; otherwise later tests would still reach
    // this writer.
    morva::set_diagnostics_services({});
    morva::reset_save_pictures();
}

class SessionTest : public ReportTest {
protected:
    void SetUp() override {
        // The base setup runs first, because the session writes its reports through the paths set
        // there.
        ReportTest::SetUp();
        morva::reset_session_for_test();
    }
    // Runs while the temporary folder still exists, as that is a member of the fixture. Empty
    // timing brings back the defaults, which the watchdog test checks before it sets its own.
    void TearDown() override {
        morva::end_session();
        morva::set_watchdog_timing({});
    }
};

TEST_F(SessionTest, CleanStartWritesTheMarkerAndEndRemovesIt) {
    morva::begin_session(dir.path(), false);
    EXPECT_TRUE(fs::exists(dir / "session-running"));
    EXPECT_TRUE(reports_in(dir.path()).empty());
    // The result tells whether the session had already ended: false for the call that ends it,
    // true for a repeat, which does nothing harmful.
    EXPECT_FALSE(morva::end_session());
    EXPECT_TRUE(morva::end_session());
    EXPECT_FALSE(fs::exists(dir / "session-running"));
}

TEST_F(SessionTest, LeftoversAreReportedOnce) {
    struct Case {
        bool marker, hang, dump;
        std::string reason;
        std::string notice;
        std::vector<std::string> extra;
    };
    // The marker decides the wording. If it is still there, the last run never ended properly,
    // with or without freeze notes. Freeze notes without a marker mean the game recovered and
    // closed normally. In each case the leftover freeze files go into the archive, without their
    // logs folder.
    const Case cases[] = {
        {true, false, false, "The last session didn't close properly (it froze, or was closed by force)",
         "The last session didn't close properly: report saved", {}},
        {true, true, true,
         "The last session didn't close properly (it froze, or was closed by force); the freeze watchdog's notes are "
         "in hang.txt",
         "The last session didn't close properly: report saved", {"hang.txt", "hang.dmp"}},
        {false, true, false, "The game froze for a while in the last session and went on (hang.txt)",
         "A freeze last session: report saved", {"hang.txt"}},
    };
    for (const auto& c : cases) {
        // The previous round ended its session, so that state is cleared before another begins.
        // Its report goes too, so that exactly one is expected each time.
        morva::reset_session_for_test();
        fs::remove_all(dir / "reports");
        fs::create_directories(dir / "logs");
        if (c.marker) kit::write_file(dir / "session-running", "then\n");
        if (c.hang) kit::write_file(dir / "logs" / "hang.txt", "FREEZE at ...\n");
        if (c.dump) kit::write_file(dir / "logs" / "hang.dmp", "DMP");
        testing::internal::CaptureStdout();
        morva::begin_session(dir.path(), false);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Session: " + c.reason + ": report written\n"), std::string::npos) << out;
        EXPECT_EQ(morva::take_session_notice(), c.notice);
        // Taking the notice clears it, so the player sees it once.
        EXPECT_EQ(morva::take_session_notice(), "");
        const auto reports = reports_in(dir.path());
        ASSERT_EQ(reports.size(), 1u);
        const auto entries = read_zip(reports[0]);
        EXPECT_NE(entries[0].second.find("Why:         " + c.reason + "\n"), std::string::npos);
        std::vector<std::string> tail;
        for (auto& e : entries)
            if (e.first == "hang.txt" || e.first == "hang.dmp") tail.push_back(e.first);
        EXPECT_EQ(tail, c.extra);
        // The freeze files are removed once reported; left in place, they would cause the same
        // report at every start.
        EXPECT_FALSE(fs::exists(dir / "logs" / "hang.txt"));
        EXPECT_FALSE(fs::exists(dir / "logs" / "hang.dmp"));
        // The old marker has served its purpose, but the new session needs one of its own.
        EXPECT_TRUE(fs::exists(dir / "session-running"));
        morva::end_session();
    }
}

TEST_F(SessionTest, ReportModeDeletesALeftoverMarkerWithoutReporting) {
    kit::write_file(dir / "session-running", "then\n");
    // With true as second argument the start only cleans up: no report is made and no new marker
    // is written.
    morva::begin_session(dir.path(), true);
    EXPECT_FALSE(fs::exists(dir / "session-running"));
    EXPECT_TRUE(reports_in(dir.path()).empty());
}

TEST_F(SessionTest, WatchdogNotesOneFreezeAndItsEnd) {
    EXPECT_EQ(morva::watchdog_timing().freeze_ms, 15000);  // the real threshold
    // Far shorter times than the default 15 seconds keep the test quick.
    morva::set_watchdog_timing({300, 20, 20, 40});
    morva::begin_session(dir.path(), false);
    morva::start_freeze_watchdog();
    for (int i = 0; i < 10; i++) {  // frames come
        morva::mark_game_frame("walking");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Capturing begins before the wait for the freeze, so that stderr holds the complete notes and
    // can be compared with the file.
    testing::internal::CaptureStderr();
    // Frames stop until the freeze is noted, then come again until its end is noted (each
    // waited for: the watchdog is a thread of its own, late on a busy machine).
    const auto noted = [&](const char* line) {
        return kit::read_file(dir / "logs" / "hang.txt").find(line) != std::string::npos;
    };
    kit::wait_until([&] { return noted("FREEZE at "); });
    // Each poll also marks a frame, so frames flow again for as long as the wait lasts.
    kit::wait_until([&] {
        morva::mark_game_frame("menu");
        return noted("FREEZE over at ");
    });
    morva::end_session();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string notes = kit::read_file(dir / "logs" / "hang.txt");
    EXPECT_EQ(err, notes);
    auto count = [&](const std::string& s) {
        std::size_t n = 0;
        // Neither search text occurs within the other, as "over" separates them, so the two counts
        // stay independent.
        for (std::size_t p = notes.find(s); p != std::string::npos; p = notes.find(s, p + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("FREEZE at "), 1u) << notes;
    EXPECT_EQ(count("FREEZE over at "), 1u) << notes;
    // The state is the one given with the last frame before the stop, not the "menu" frames that
    // ended the freeze.
    EXPECT_NE(notes.find("Last state: walking\nSound: stopped too (the whole game stopped)\nMinidump: could not be "
                         "written\n"),
              std::string::npos)
        << notes;
}

TEST(CrashTest, FaultWritesTheNoteStartsTheReportAndExitsOne) {
    kit::TempDir dir;
    const auto args_file = dir / "report-args.txt";
    const auto script = dir / "report.sh";
    // This script takes the place of the report program and writes down its first two arguments
    // and one environment variable, separated by bars.
    kit::write_file(script, "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$1\" \"$2\" \"$MORVA_CRASH_BOX\" > \"" + args_file.string() +
                           "\"\n");
    fs::permissions(script, fs::perms::owner_all);
    auto r = kit::run_forked([&] {
        morva::settings::reset_for_test();
        morva::settings::load(dir.path());
        // Everything is set up before the fault: the program to start, the filter that catches it
        // and the session whose marker has to be cleared.
        morva::set_crash_report_program_for_test(script.string());
        morva::install_crash_filter();
        morva::begin_session(dir.path(), false);
        *reinterpret_cast<volatile int*>(0) = 1;
    });
    EXPECT_EQ(r.exit_code, 1);
    const std::string note = kit::read_file(dir / "game-crash.txt");
    const std::string first = note.substr(0, note.find('\n'));
    // 0xC0000005 is the Windows code for an access violation; the same number is expected here for
    // a bad memory write.
    EXPECT_EQ(first.rfind("CRASH (exception 0xC0000005) at test_shell_diagnostics(+0x", 0), 0u) << first;
    EXPECT_TRUE(first.ends_with("), writing address 0x0")) << first;
    EXPECT_NE(note.find("\n    "), std::string::npos);
    EXPECT_EQ(r.err.rfind(first, 0), 0u) << "the note reaches the session log";
    // Read as soon as the child is done, so the script must have finished by then.
    EXPECT_EQ(kit::read_file(args_file), "--report|The game crashed (exception 0xC0000005, game-crash.txt)|1\n");
    // The crash has made its own report, and a marker left behind would lead to a second one.
    EXPECT_FALSE(fs::exists(dir / "session-running")) << "the next start does not report the crashed run";
}

TEST(CrashTest, CrashMessageTexts) {
    EXPECT_EQ(morva::crash_message("/r/report.zip"),
              "Morva Velmaran ran into a problem and has to close.\n\nA problem report was saved:\n/r/report.zip\n\nTo "
              "help fix it, send that file with a few words on what you were doing (the manual's \"Reporting a "
              "problem\" says how).");
    // An empty path means no report was saved, so the text points to the crash note instead.
    EXPECT_EQ(morva::crash_message(""),
              "Morva Velmaran ran into a problem and has to close.\n\nThe details are in game-crash.txt in the data "
              "folder.");
}

}  // namespace
