#pragma once
#include <filesystem>
#include <string>
#include <vector>

// The data folder, the program's own place, the system line for reports, and restarting.
namespace morva {

// "MorvaVelmaran" in the user's data folder ($XDG_DATA_HOME, default ~/.local/share), or in
// the current folder when that cannot be found. Not created here. On the first call only, an
// older "MorvaRecompiled" folder beside it is moved to the new name.
std::filesystem::path data_folder();
std::filesystem::path exe_path();
std::filesystem::path exe_folder();
// The user's home folder as written and as its real path (reports hide both).
std::vector<std::string> home_folders();
// One line naming the system, e.g. "Linux 6.1.0-18-amd64 (x86_64)".
std::string system_text();

// The argument list main was started with (program name first).
void set_saved_arguments(std::vector<std::string> args);
const std::vector<std::string>& saved_arguments();

// Starts the program again with `args` (argv[1..]) and ends this process with code 0;
// returns only when the start failed. An empty `program` means this executable.
void restart(const std::vector<std::string>& args, const std::filesystem::path& program = {});
// The argument list a switch to `variant` restarts with.
std::vector<std::string> variant_switch_arguments(const std::vector<std::string>& saved, int variant);
// Saves the variant and restarts the program with it.
void switch_variant(int variant);

// Tests: forget that the move from the older folder was considered.
void reset_data_folder_for_test();
// Tests: the program an empty restart path starts instead of this executable.
void set_restart_program_for_test(const std::filesystem::path& program);

}  // namespace morva
