// The program's start-up: every step in its fixed order, then the main thread goes to the
// runtime until the game ends.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"
#include "consoleos/graphics_config.h"
#include "crash.h"
#include "diagnostics/diagnostics.h"
#include "function_table.h"
#include "graphics_fallback.h"
#include "paths.h"
#include "platform/env.h"
#include "platform/files.h"
#include "program.h"
#include "problem_report.h"
#include "recomp/fatal.h"
#include "recomp/games.h"
#include "recomp/runtime.h"
#include "recomp/sections.h"
#include "runtime_callbacks.h"
#include "saves/saves.h"
#include "session.h"
#include "session_log.h"
#include "settings.h"
#include "shell_hooks.h"
#include "updater/updater.h"
#include "variants.h"
#include "window.h"

namespace fs = std::filesystem;

namespace morva {

int run_program(int argc, char** argv, const ProgramOptions& options) {
    if (morva::is_version_query(argc, argv)) {
        morva::print_version(stdout);
        return 0;
    }
    std::vector<std::string> arguments(argv, argv + argc);
    morva::set_saved_arguments(arguments);
    updater::set_shell_services({[] {
                                     const auto& u = morva::settings::updates();
                                     return updater::UpdateSettings{u.check, u.test_builds};
                                 },
                                 [] { morva::end_session(); }});

    bool any_report = false;
    for (int i = 1; i < argc; i++)
        if (std::string(argv[i]) == "--report") any_report = true;
    if (!any_report) updater::apply_pending_update(arguments);

    const morva::CommandLine cl = morva::parse_command_line(argc, argv);
    if (const int code = morva::answer_command_line(cl, argv[0]); code >= 0) return code;
    const bool report_run = !cl.report_reason.empty();
    // The report run a crash starts finishes the crashed run: its log, its message, its box.
    const bool crash_report = report_run && platform::env_flag(morva::crash_box_variable);

    const fs::path data = morva::data_folder();
    {
        std::error_code ec;
        fs::create_directories(data, ec);
        if (ec) morva::fatal_file_error(data, "create_directories: " + ec.message());
    }
    // Two programs on one data folder would write over each other's saves, settings and logs:
    // the second is refused before it touches anything. The report run a crash starts finishes
    // the crashed run, which still holds the folder.
    if (!crash_report) {
        std::string why;
        const platform::FolderLock lock = platform::lock_folder(data, std::chrono::seconds(5), &why);
        if (lock == platform::FolderLock::busy) {
            morva::install_fatal_box();
            morva::fatal_error("Morva Velmaran is already running on the data folder %s: close it first.", data.string().c_str());
        }
        if (lock == platform::FolderLock::unavailable) {
            std::fprintf(stderr, "Data folder: %s; a second copy of the game on this folder would not be noticed\n", why.c_str());
        }
    }
    fs::path settings_folder = data;
    if (auto dir = platform::env_switch("MORVA_SETTINGS_DIR"); dir && !dir->empty()) settings_folder = *dir;

    if (crash_report)
        morva::continue_session_log(settings_folder / "logs");
    else
        morva::start_session_log(settings_folder / "logs", arguments);
    recomp::set_config_folder(data);
    morva::settings::load(settings_folder);
    morva::apply_graphics_fallback(settings_folder / "logs");

    if (auto selftest = platform::env_switch("MORVA_UPDATE_SELFTEST"); selftest && !selftest->empty())
        return updater::run_selftest(*selftest);

    if (cl.variant >= 0) morva::settings::set_rom_patch(static_cast<morva::settings::RomPatch>(cl.variant));

    morva::install_shell_hooks();
    morva::register_variants(options.entry, options.digests);
    recomp::register_code_sections(game::code_section(), 1, game::total_section_count);

    if (!cl.rom_path.empty()) morva::store_image(cl.rom_path);
    recomp::check_all_stored_roms();
    morva::scan_rom_folders();
    morva::choose_variant(cl.variant, report_run);

    const int variant = static_cast<int>(morva::settings::game().rom_patch);
    const std::string game_id = morva::variant_info(variant).game_id;

    fs::path pak;
    if (auto mpk = platform::env_switch("MORVA_MPK"); mpk && !mpk->empty())
        pak = *mpk;
    else
        pak = data / morva::variant_info(variant).pak_file;
    morva_pak_set_path(pak);
    morva_pictures_set_path(pak.parent_path() / "save-pictures");
    morva_saves_set_path(pak);
    morva::set_report_paths(data, pak);
    morva::install_crash_filter();
    morva::begin_session(settings_folder, report_run);
    std::atexit([] { morva::end_session(); });
    // A fatal exit ends the process without the exit handlers above: the session still ends.
    std::at_quick_exit([] { morva::end_session(); });

    if (report_run) {
        const fs::path report = morva::write_problem_report(cl.report_reason);
        if (crash_report) {
            // What the crashed process cannot safely do itself: the message, then the box.
            const std::string message = morva::crash_message(report.string());
            std::fprintf(stderr, "%s\n", message.c_str());
            std::fflush(stderr);
            morva::show_crash_box(message);
            return report.empty() ? 1 : 0;
        }
        if (report.empty()) return 1;
        // The caller asked where the report is: its own standard output, not the log.
        morva::print_to_caller(report.string() + "\n");
        return 0;
    }

    updater::start_up();
    const char* game_line = variant == 1   ? "Morva Patch"
                            : variant == 2 ? "Morva Plus"
                            : variant == 3 ? "Vantor Edition"
                            : variant == 0 ? "Morva Quennith (NTSC-U 1.0)"
                                           : "the original";
    std::printf("Game: %s\n", game_line);
    std::fflush(stdout);

    morva::audio_open_device(44100);
    consoleos::renderer::set_graphics_config(morva::start_graphics_config());
    const recomp::RuntimeConfig config = morva::make_runtime_config();
    recomp::start_game(game_id, "");
    morva::start_freeze_watchdog();
    recomp::start_runtime(config);
    morva::end_session();
    return 0;
}

}  // namespace morva
