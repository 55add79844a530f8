/*
 * Turns argv into a CommandLine and answers the cases that need no game. parse_command_line
 * settles the action and its values without printing; answer_command_line then prints for a
 * version, help or unknown action and gives the exit code, while -1 tells the caller to go on with
 * a normal run.
 */
#include "command_line.h"

#include <cstring>

namespace morva {

bool is_version_query(int argc, const char* const* argv) {
    return argc >= 2 && std::strcmp(argv[1], "--version") == 0;
}

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine cl;
    // --version counts only as the first argument. After another option it reaches the unknown
    // branch, so "--plus --version" ends with action unknown.
    if (is_version_query(argc, argv)) {
        cl.action = CommandLine::Action::version;
        return cl;
    }
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // An option that needs a value but comes last, such as a lone "--rom", fails this test and
        // is reported as unknown. The value is taken as it stands, even when it starts with
        // dashes, and the i++ below keeps it from being read as an option.
        if ((a == "--rom" || a == "--report") && i + 1 < argc) {
            if (a == "--rom")
                cl.rom_path = std::filesystem::path(argv[i + 1]);
            else
                cl.report_reason = argv[i + 1];
            i++;
        } else if (a == "--original") {
            // The version options overwrite each other, so the last one given wins.
            cl.variant = 0;
        } else if (a == "--patch") {
            cl.variant = 1;
        } else if (a == "--plus") {
            cl.variant = 2;
        } else if (a == "--vantor") {
            cl.variant = 3;
        } else if (a == "--help" || a == "-h") {
            cl.action = CommandLine::Action::help;
            return cl;
        } else {
            cl.action = CommandLine::Action::unknown;
            cl.unknown_argument = a;
            return cl;
        }
    }
    return cl;
}

void print_usage(std::FILE* out, const char* program) {
    std::fprintf(out, "usage: %s [--rom <ROM>] [--original | --patch | --plus | --vantor] [--report <why>] [--version]\n",
                 program);
    std::fputs(
        "  --rom       your NTSC-U 1.0 Morva Quennith ROM, or that ROM with Morva Patch or Morva Plus applied,\n"
        "              or the Vantor Edition ROM (by you): checked by its hash and remembered; give each one once\n"
        "  --original, --patch, --plus, --vantor   play that version this time (otherwise settings.json\n"
        "              game.rom_patch; on the title screen Y opens the list of versions and remembers the choice)\n"
        "  --report    don't play: write a problem report (reports/ in the data folder) giving <why>, and\n"
        "              print where (the launcher does this when the game ended without closing properly)\n"
        "  F1: the manual   F2: redrawn art off / on   F11 or Alt+Enter: fullscreen   Shift+Esc: quit\n",
        out);
}

void print_version(std::FILE* out) { std::fprintf(out, "Morva Velmaran %s\n", version_text); }

int answer_command_line(const CommandLine& cl, const char* program) {
    switch (cl.action) {
        case CommandLine::Action::version:
            print_version(stdout);
            std::fflush(stdout);
            return 0;
        case CommandLine::Action::help:
            print_usage(stdout, program);
            std::fflush(stdout);
            return 0;
        case CommandLine::Action::unknown:
            std::fprintf(stderr, "Unknown argument: %s (try --help)\n", cl.unknown_argument.c_str());
            std::fflush(stderr);
            return 2;
        case CommandLine::Action::run:
            break;
    }
    return -1;
}

}  // namespace morva
