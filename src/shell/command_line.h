#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The edition's command line.
namespace morva {

inline constexpr const char* version_text = "v1.1.0";

struct CommandLine {
    enum class Action { run, version, help, unknown };
    Action action = Action::run;
    std::filesystem::path rom_path;  // --rom
    std::string report_reason;       // --report
    int variant = -1;                // -1 none given; 0 original, 1 patch, 2 plus, 3 vantor
    std::string unknown_argument;
};

// True when the first argument after the program name is --version.
bool is_version_query(int argc, const char* const* argv);
// Scans the arguments left to right; stops at the first --help/-h or unknown argument.
CommandLine parse_command_line(int argc, const char* const* argv);
void print_usage(std::FILE* out, const char* program);
void print_version(std::FILE* out);
// Prints what the action asks for (usage, version, unknown-argument message) and returns
// the exit code, or -1 for a run.
int answer_command_line(const CommandLine& cl, const char* program);

}  // namespace morva
