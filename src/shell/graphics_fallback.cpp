/*
 * Searches the previous run's log for a failed graphics allocation and, on a match, turns the
 * settings down by one step. A stamp of the log's size and time, kept in a record file, makes a
 * log count once, so starting again with the same log lowers nothing more. The step is applied to
 * settings::graphics() and saved before the player gets a notice.
 */
#include "graphics_fallback.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <fstream>

#include "saves/saves.h"
#include "settings.h"

namespace morva {
namespace fs = std::filesystem;

namespace {
std::string log_stamp(const fs::path& log) {
    struct stat st{};
    unsigned long long size = ULLONG_MAX;
    long long time = LLONG_MIN;
    if (::stat(log.c_str(), &st) == 0) {
        size = static_cast<unsigned long long>(st.st_size);
        time = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000ll + st.st_mtim.tv_nsec;
    }
    return std::to_string(size) + " " + std::to_string(time);
}

bool has_out_of_memory_line(const fs::path& log) {
    std::ifstream f(log, std::ios::binary);
    std::string line;
    while (std::getline(f, line)) {
        // The pattern stops one hex digit short, so it matches codes -1 (0xFFFFFFFF) to -16
        // (0xFFFFFFF0), among them Vulkan's out-of-memory results -1 and -2.
        if (line.size() >= 47 && line.find("vmaCreateImage failed with error code 0xFFFFFFF") != std::string::npos)
            return true;
        if (line.size() >= 48 && line.find("vmaCreateBuffer failed with error code 0xFFFFFFF") != std::string::npos)
            return true;
    }
    return false;
}
}  // namespace

std::string apply_graphics_fallback(const fs::path& logs_folder) {
    const fs::path log = logs_folder / "previous-run.log";
    const fs::path record = logs_folder / "graphics-fallback.txt";
    std::error_code ec;
    if (!fs::exists(log, ec)) return "";
    const std::string stamp = log_stamp(log);
    {
        std::ifstream f(record);
        std::string first;
        if (f && std::getline(f, first) && first == stamp) return "";
    }
    const bool hit = has_out_of_memory_line(log);
    {
        // Written whether or not a line was found, so a log without a match is not scanned again
        // either.
        std::ofstream f(record, std::ios::trunc);
        f << stamp << "\n";
    }
    if (!hit) return "";
    auto& g = settings::graphics();
    std::string text;
    // One branch runs per start: with msaa 4 and render_height 1080, repeated failures give
    // anti-aliasing off, then 720, then 480, then textures off.
    if (g.msaa > 0 || g.supersampling >= 2) {
        g.msaa = 0;
        g.supersampling = 1;
        settings::save_number("graphics", "msaa", 0);
        settings::save_number("graphics", "supersampling", 1);
        text = "anti-aliasing turned off";
    } else if (g.render_height == 0 || g.render_height > 720) {
        g.render_height = 720;
        settings::save_number("graphics", "render_height", 720);
        text = "picture now 720 lines";
    } else if (g.render_height > 480) {
        g.render_height = 480;
        settings::save_number("graphics", "render_height", 480);
        text = "picture now 480 lines";
    } else if (g.textures) {
        g.textures = false;
        settings::save_bool("graphics", "textures", false);
        text = "new textures turned off";
    } else {
        text = "nothing left to turn down";
    }
    std::printf("Graphics: the last run ran out of graphics memory (previous-run.log): %s\n", text.c_str());
    std::fflush(stdout);
    show_startup_notice("Graphics memory ran out: " + text);
    return text;
}

}  // namespace morva
