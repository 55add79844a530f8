/*
 * Checks where the program keeps its data, how it finds itself and the home folders, and how it
 * starts itself again as another variant. The data folder tests share a once-per-process decision
 * inside the shell, so each resets it after setting the environment and before the first request.
 * Restart tests run in a forked child, because a successful restart ends the calling process, and
 * the child's exit code, output and files carry the results back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "kit.h"
#include "paths.h"
#include "settings.h"
#include "kit.h"

namespace {


TEST(DataFolderTest, XdgDataHomeAndTheOneTimeMove) {
    kit::TempDir dir;
    kit::ScopedEnv xdg("XDG_DATA_HOME", (dir.path().string()).c_str());
    std::filesystem::create_directories(dir / "MorvaRecompiled" / "saves");
    // Without the reset, an earlier request in this process would already have used up the one
    // chance to move.
    morva::reset_data_folder_for_test();
    testing::internal::CaptureStdout();
    const auto folder = morva::data_folder();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Moved " + (dir / "MorvaRecompiled").string() + " to " + (dir / "MorvaVelmaran").string() + "\n");
    EXPECT_EQ(folder, dir / "MorvaVelmaran");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "MorvaVelmaran" / "saves"));
    // Only the first request considers the move.
    std::filesystem::create_directories(dir / "MorvaRecompiled");
    // With the old folder back and the new one gone, a move would be possible again, so the
    // silence below comes from the decision having been made already.
    std::filesystem::remove_all(dir / "MorvaVelmaran");
    testing::internal::CaptureStdout();
    morva::data_folder();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(std::filesystem::exists(dir / "MorvaRecompiled"));
}

TEST(DataFolderTest, NothingMovesWhenBothExistAndHomeIsTheFallback) {
    kit::TempDir dir;
    std::filesystem::create_directories(dir / "MorvaRecompiled");
    std::filesystem::create_directories(dir / "MorvaVelmaran");
    {
        kit::ScopedEnv xdg("XDG_DATA_HOME", (dir.path().string()).c_str());
        morva::reset_data_folder_for_test();
        morva::data_folder();
        EXPECT_TRUE(std::filesystem::exists(dir / "MorvaRecompiled"));
    }
    // A relative XDG_DATA_HOME is not accepted, so the folder falls back to .local/share under
    // HOME.
    kit::ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
    kit::ScopedEnv home("HOME", (dir.path().string()).c_str());
    morva::reset_data_folder_for_test();
    EXPECT_EQ(morva::data_folder(), dir / ".local/share/MorvaVelmaran");
}

TEST(PathsTest, ExecutableHomeAndSystem) {
    EXPECT_TRUE(morva::exe_path().is_absolute());
    // Ties the test to the name of the executable it is built into; renaming that target breaks
    // this line.
    EXPECT_EQ(morva::exe_path().filename(), "test_shell_startup");
    EXPECT_EQ(morva::exe_folder(), morva::exe_path().parent_path());
    kit::TempDir dir;
    std::filesystem::create_directory(dir / "real");
    // HOME goes through a link so that its written and resolved forms differ. Both are expected,
    // the written one first.
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    kit::ScopedEnv home("HOME", ((dir / "link").string()).c_str());
    const auto homes = morva::home_folders();
    ASSERT_EQ(homes.size(), 2u);
    EXPECT_EQ(homes[0], (dir / "link").string());
    EXPECT_EQ(homes[1], std::filesystem::canonical(dir / "real").string());
    const std::string sys = morva::system_text();
    // rfind with position 0 can match just at the start, so this is a prefix test.
    EXPECT_EQ(sys.rfind("Linux ", 0), 0u) << sys;
    EXPECT_NE(sys.find("(x86_64)"), std::string::npos);
}

// The program name, the old variant switch and --rom with its value are dropped, other arguments
// keep their order, and the new variant's switch goes last. A trailing --rom without a value
// stays, and the unknown variant 7 gives --original.
TEST(VariantSwitchTest, ArgumentLists) {
    using V = std::vector<std::string>;
    struct Case {
        V saved;
        int variant;
        V expected;
    };
    const Case cases[] = {
        {{"morva", "--rom", "x.z64", "--patch"}, 2, {"--plus"}},
        {{"morva", "--original", "--plus"}, 2, {"--plus"}},
        {{"morva", "--report", "why", "--vantor"}, 0, {"--report", "why", "--original"}},
        {{"morva", "--rom"}, 1, {"--rom", "--patch"}},
        {{"morva"}, 7, {"--original"}},
        {{"morva", "--rom", "a b \"c\".z64", "--x"}, 3, {"--x", "--vantor"}},
    };
    for (const auto& c : cases) EXPECT_EQ(morva::variant_switch_arguments(c.saved, c.variant), c.expected);
}

TEST(RestartTest, PassesArgumentsAsAnArrayAndExitsZero) {
    kit::TempDir dir;
    const auto out = dir / "args.txt";
    // The restarted program is a tiny shell script that records its arguments one per line.
    const auto script = dir / "record.sh";
    kit::write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out.string() + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The quotes, spaces and $HOME would be altered if a shell parsed the command line; they must
    // arrive unchanged.
    auto r = kit::run_forked([&] { morva::restart({"--rom", "a \"b\" c.z64", "$HOME"}, script); });
    EXPECT_EQ(r.exit_code, 0);
    // The restarted script can outlive the forked child. Its redirection creates the file before
    // anything is written, so the wait is for content, not existence.
    kit::wait_until([&] { return !kit::read_file(out).empty(); });
    EXPECT_EQ(kit::read_file(out), "--rom\na \"b\" c.z64\n$HOME\n");
    // When the program can't be started, restart comes back to its caller; 2 is ENOENT on Linux.
    auto failed = kit::run_forked([&] { morva::restart({}, dir / "missing"); std::printf("returned"); });
    EXPECT_EQ(failed.exit_code, 0);
    EXPECT_EQ(failed.out, "returned");
    EXPECT_EQ(failed.err, "Could not restart: error 2\n");
}

TEST(VariantSwitchTest, SavesTheChoiceAndRestarts) {
    kit::TempDir dir;
    const auto out = dir / "args.txt";
    const auto script = dir / "record.sh";
    kit::write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out.string() + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Settings, saved arguments and the replaced program are set inside the child, so the parent's
    // state stays as it was.
    auto r = kit::run_forked([&] {
        morva::settings::reset_for_test();
        morva::settings::load(dir.path());
        morva::set_saved_arguments({"morva", "--rom", "x.z64", "--patch"});
        morva::set_restart_program_for_test(script);
        // Variant 2 turns the saved --patch into --plus and drops the ROM pair, which leaves one
        // argument for the script to record.
        morva::switch_variant(2);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Switching to Morva Plus\n");
    EXPECT_NE(kit::read_file(dir / "settings.json").find("\"rom_patch\": \"morva-plus\""), std::string::npos);
    kit::wait_until([&] { return !kit::read_file(out).empty(); });
    EXPECT_EQ(kit::read_file(out), "--plus\n");
}

}  // namespace
