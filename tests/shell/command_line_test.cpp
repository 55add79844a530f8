/*
 * Checks how arguments become an action with its settings, and how that action is answered. A
 * table of argument lists goes through the parser and each resulting field is compared. The second
 * test passes parsed results on to the answering function, in child processes where output and
 * exit code are captured.
 */
#include <gtest/gtest.h>

#include "command_line.h"
#include "kit.h"

namespace {
using morva::CommandLine;
using Action = CommandLine::Action;

// Puts a program name in front, as argv[0], so the cases list only real arguments.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "morva");
    return morva::parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLineTest, OptionsAndRules) {
    struct Case {
        std::vector<const char*> args;
        Action action;
        int variant;
        const char* rom;
        const char* report;
        const char* unknown;
    };
    // Variant -1 means none was chosen; among several, the last one wins. An option that takes a
    // value swallows the next argument even if it looks like an option, and without one is itself
    // reported as unknown. Parsing stops at help or at the first unknown argument, so whichever
    // comes first decides. What was read before the stop is kept, as variant 2 is with "--plus
    // --version": version is accepted only as the first argument.
    const Case cases[] = {
        {{}, Action::run, -1, "", "", ""},
        {{"--version"}, Action::version, -1, "", "", ""},
        {{"--plus", "--version"}, Action::unknown, 2, "", "", "--version"},
        {{"--plus", "--patch"}, Action::run, 1, "", "", ""},
        {{"--patch", "--original"}, Action::run, 0, "", "", ""},
        {{"--vantor"}, Action::run, 3, "", "", ""},
        {{"--rom", "--patch"}, Action::run, -1, "--patch", "", ""},
        {{"--rom", "a.z64", "--rom", "b.z64"}, Action::run, -1, "b.z64", "", ""},
        {{"--report", "--help"}, Action::run, -1, "", "--help", ""},
        {{"--report"}, Action::unknown, -1, "", "", "--report"},
        {{"--rom"}, Action::unknown, -1, "", "", "--rom"},
        {{"-h"}, Action::help, -1, "", "", ""},
        {{"--plus", "--help", "--bogus"}, Action::help, 2, "", "", ""},
        {{"-help"}, Action::unknown, -1, "", "", "-help"},
        {{"--HELP"}, Action::unknown, -1, "", "", "--HELP"},
        {{"--bogus", "--help"}, Action::unknown, -1, "", "", "--bogus"},
        {{"--rom", "x y.z64", "--plus", "--report", "why"}, Action::run, 2, "x y.z64", "why", ""},
    };
    for (const auto& c : cases) {
        const CommandLine cl = parse(c.args);
        // The joined arguments label a failure, as the table rows have no names.
        std::string shown;
        for (auto* a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(cl.action, c.action) << shown;
        EXPECT_EQ(cl.variant, c.variant) << shown;
        EXPECT_EQ(cl.rom_path.string(), c.rom) << shown;
        EXPECT_EQ(cl.report_reason, c.report) << shown;
        EXPECT_EQ(cl.unknown_argument, c.unknown) << shown;
    }
}

TEST(CommandLineTest, AnswersAndExitCodes) {
    auto help = kit::run_forked([] { std::exit(morva::answer_command_line(parse({"-h"}), "/opt/morva")); });
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out,
              "usage: /opt/morva [--rom <ROM>] [--original | --patch | --plus | --vantor] [--report <why>] [--version]\n"
              "  --rom       your NTSC-U 1.0 Morva Quennith ROM, or that ROM with Morva Patch or Morva Plus applied,\n"
              "              or the Vantor Edition ROM (by you): checked by its hash and remembered; give each one once\n"
              "  --original, --patch, --plus, --vantor   play that version this time (otherwise settings.json\n"
              "              game.rom_patch; on the title screen Y opens the list of versions and remembers the choice)\n"
              "  --report    don't play: write a problem report (reports/ in the data folder) giving <why>, and\n"
              "              print where (the launcher does this when the game ended without closing properly)\n"
              "  F1: the manual   F2: redrawn art off / on   F11 or Alt+Enter: fullscreen   Shift+Esc: quit\n");
    auto version = kit::run_forked([] { std::exit(morva::answer_command_line(parse({"--version"}), "morva")); });
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "Morva Velmaran v1.1.0\n");
    // A bad argument writes to stderr only and exits with 2, which sets it apart from the 0 of
    // help and version.
    auto unknown = kit::run_forked([] { std::exit(morva::answer_command_line(parse({"--report"}), "morva")); });
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "Unknown argument: --report (try --help)\n");
    // -1 is not an exit code: it tells the caller that nothing was answered and the game should
    // start. That is why this call needs no child process.
    EXPECT_EQ(morva::answer_command_line(parse({"--plus"}), "morva"), -1);
}

}  // namespace
