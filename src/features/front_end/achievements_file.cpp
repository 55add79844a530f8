// The achievements files as the title's view reads them: the same reading as the game's own
// file, so that a line reads alike on both screens.
#include "achievements/achievements.h"
#include "front_end.h"
#include "platform/files.h"

namespace morva::front_end {

std::optional<std::pair<std::string, std::string>> achievement_line(std::string_view line) {
    achievements::AchievementState s;
    achievements::read_achievements_text(line, s);
    if (s.unlocked.empty()) return std::nullopt;
    return *s.unlocked.begin();
}

EarnedMap read_achievements_file(const std::filesystem::path& path) {
    // Only a regular file, never waited on: a FIFO in its place reads as no achievements.
    std::string text;
    platform::read_regular_file(path, text);
    achievements::AchievementState s;
    achievements::read_achievements_text(text, s);
    return std::move(s.unlocked);
}

}  // namespace morva::front_end
