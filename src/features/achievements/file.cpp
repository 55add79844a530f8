// achievements-<stem>.txt beside the Controller Pak file: the fights won and one line per
// earned id, read once a run and rewritten whole through an atomic write after each change.
// An existing file that cannot be read is never replaced: this run's list would lose it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "achievements.h"
#include "platform/files.h"
#include "saves/saves.h"

namespace morva::achievements {

namespace {

std::string stem() { return morva_save_slot_path("").filename().string(); }

}  // namespace

std::filesystem::path achievements_file_path() {
    const std::filesystem::path name = "achievements-" + stem() + ".txt";
    const std::filesystem::path folder = saves_folder();
    return folder.empty() ? name : folder / name;
}

void read_achievements_text(std::string_view text, AchievementState& s) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // A file carried over from a system that ends lines with CR LF reads the same.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > 10 && line.substr(0, 11) == "fights_won ") {
            const std::string rest(line.substr(11));
            s.fights_won = static_cast<int32_t>(std::strtoll(rest.c_str(), nullptr, 10));
        } else if (line.size() >= 9 && line.substr(0, 9) == "unlocked ") {
            const std::string_view rest = line.substr(9);
            const std::size_t space = rest.find(' ');
            if (space == std::string_view::npos)
                s.unlocked[std::string(rest)] = std::string();
            else
                s.unlocked[std::string(rest.substr(0, space))] = std::string(rest.substr(space + 1));
        }
    }
}

void load_achievements() {
    AchievementState& s = achievement_state();
    if (s.file_read || saves_folder().empty()) return;
    s.file_read = true;
    const std::filesystem::path path = achievements_file_path();
    // Only a regular file is read, and nothing is waited on: a FIFO in its place is refused.
    std::string text;
    bool missing = false;
    const std::string why = platform::read_regular_file(path, text, UINT64_MAX, &missing);
    if (missing) return;
    if (!why.empty()) {
        s.file_unreadable = true;
        std::fprintf(stderr,
                     "Achievements: cannot read %s: %s; it is kept as it is and this run's achievements stay in memory\n",
                     path.string().c_str(), why.c_str());
        return;
    }
    read_achievements_text(text, s);
}

std::string achievements_file_text(const std::string& stem_text, const AchievementState& s) {
    std::string out = "# Morva Velmaran achievements (" + stem_text + ")\n";
    out += "fights_won " + std::to_string(s.fights_won) + "\n";
    for (const auto& [id, date] : s.unlocked) {
        out += "unlocked ";
        out += id;
        out += ' ';
        out += date;
        out += '\n';
    }
    return out;
}

bool save_achievements() {
    AchievementState& s = achievement_state();
    // A file not read yet is never replaced by this run's list alone; with no saves folder
    // known the achievements stay in memory until one is.
    load_achievements();
    if (!s.file_read) return false;
    const std::filesystem::path path = achievements_file_path();
    if (s.file_unreadable) {
        std::fprintf(stderr, "Achievements: %s could not be read, so it is not replaced\n", path.string().c_str());
        return false;
    }
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::string error;
    if (!platform::write_file_atomic(path, achievements_file_text(stem(), s), &error, nullptr,
                                     platform::FolderSync::none)) {
        std::fprintf(stderr, "Achievements: cannot write %s: %s\n", path.string().c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace morva::achievements
