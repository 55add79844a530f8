/*
 * Locates the folders the program works with and restarts it, either as it is or as another
 * variant. data_folder also renames the folder's older form, once per run. switch_variant ties the
 * rest together: it saves the choice, rebuilds the saved command line, ends the session and calls
 * restart, which does not return when the new process starts. The saved arguments must therefore
 * be set before any switch.
 */
#include "paths.h"

#include <sys/utsname.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/spawn.h"
#include "recomp/fatal.h"
#include "session.h"
#include "settings.h"

namespace morva {
namespace fs = std::filesystem;

namespace {
// Set by the first data_folder call, so the older folder is looked for once per run and not at
// every path lookup.
std::atomic<bool> g_move_considered{false};
std::vector<std::string> g_saved_arguments;
fs::path g_restart_program_override;
}  // namespace

void set_restart_program_for_test(const fs::path& program) { g_restart_program_override = program; }

void reset_data_folder_for_test() { g_move_considered = false; }

// Returns the path without creating the folder. With no data home it follows the current directory
// at the time of each call.
fs::path data_folder() {
    fs::path parent;
    if (auto home = platform::data_home())
        parent = *home;
    else
        parent = fs::current_path();
    const fs::path folder = parent / "MorvaVelmaran";
    if (!g_move_considered.exchange(true)) {
        const fs::path older = parent / "MorvaRecompiled";
        std::error_code ec;
        // An existing new folder is never overwritten or merged: the older one is then left where
        // it is.
        if (!fs::exists(folder, ec) && fs::is_directory(older, ec)) {
            fs::rename(older, folder, ec);
            if (ec) {
                morva::fatal_error("Could not move %s",
                                   (older.string() + " to " + folder.string() + ": " + ec.message()).c_str());
            }
            std::printf("Moved %s to %s\n", older.string().c_str(), folder.string().c_str());
            std::fflush(stdout);
        }
    }
    return folder;
}

fs::path exe_path() { return platform::executable_path(); }
fs::path exe_folder() { return exe_path().parent_path(); }

// Gives the home folder as configured and, when links make it differ, its resolved form too. If
// /home/u links to /data/u, both are returned in that order, so text holding either spelling can
// be matched. Without a home folder the list is empty.
std::vector<std::string> home_folders() {
    std::vector<std::string> out;
    if (auto home = platform::home_folder()) {
        out.push_back(home->string());
        std::error_code ec;
        const fs::path real = fs::canonical(*home, ec);
        if (!ec && real.string() != home->string()) out.push_back(real.string());
    }
    return out;
}

std::string system_text() {
    utsname u{};
    std::string text = uname(&u) == 0 ? std::string(u.sysname) + " " + u.release + " (x86_64)" : "Linux (x86_64)";
    if (text.size() > 95) text.resize(95);  // the report's system line has room for 95 characters
    return text;
}

// Element 0 is expected to be the program's own name, since variant_switch_arguments starts at
// index 1.
void set_saved_arguments(std::vector<std::string> args) { g_saved_arguments = std::move(args); }
const std::vector<std::string>& saved_arguments() { return g_saved_arguments; }

// An explicit program comes first, then the test override, then the running executable. Control
// comes back to the caller only if the start failed.
void restart(const std::vector<std::string>& args, const fs::path& program) {
    fs::path target = program;
    if (target.empty()) target = g_restart_program_override.empty() ? exe_path() : g_restart_program_override;
    // The new program takes the data folder over; this one only ends.
    platform::unlock_folder();
    const int err = platform::start_process(target, args);
    if (err == 0) {
        std::fflush(nullptr);
        std::exit(0);
    }
    std::fprintf(stderr, "Could not restart: error %lu\n", static_cast<unsigned long>(err));
}

// Drops the program name, the variant switches and "--rom" with its value, then appends exactly
// one switch for the new variant. {"morva", "--plus", "--rom", "x", "-a"} with variant 1 gives
// {"-a", "--patch"}. Any number other than 1, 2 or 3 selects "--original".
std::vector<std::string> variant_switch_arguments(const std::vector<std::string>& saved, int variant) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < saved.size(); i++) {
        const std::string& a = saved[i];
        if (a == "--rom" && i + 1 < saved.size()) {
            i++;
            continue;
        }
        if (a == "--plus" || a == "--patch" || a == "--vantor" || a == "--original") continue;
        out.push_back(a);
    }
    out.push_back(variant == 1 ? "--patch" : variant == 2 ? "--plus" : variant == 3 ? "--vantor" : "--original");
    return out;
}

void switch_variant(int variant) {
    // Saved first, because a successful restart ends this process and nothing after it would run.
    settings::save_rom_patch(static_cast<settings::RomPatch>(variant));
    const std::vector<std::string> args = variant_switch_arguments(g_saved_arguments, variant);
    std::printf("Switching to %s\n", variant == 1   ? "Morva Patch"
                                     : variant == 2 ? "Morva Plus"
                                     : variant == 3 ? "Vantor Edition"
                                                    : "the original");
    std::fflush(stdout);
    // The session has to end before restart, which gives up the data folder and starts the next
    // process.
    end_session();
    restart(args);
}

}  // namespace morva
