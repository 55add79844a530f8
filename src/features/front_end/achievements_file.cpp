// The achievements files: one "unlocked <id> <value>" line per achievement earned.
#include <fstream>

#include "front_end.h"

namespace morva::front_end {

std::optional<std::pair<std::string, std::string>> achievement_line(std::string_view line) {
    constexpr std::string_view head = "unlocked ";
    if (line.size() < head.size() || line.substr(0, head.size()) != head) return std::nullopt;
    line.remove_prefix(head.size());
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::make_pair(std::string(line), std::string());
    return std::make_pair(std::string(line.substr(0, space)), std::string(line.substr(space + 1)));
}

EarnedMap read_achievements_file(const std::filesystem::path& path) {
    EarnedMap earned;
    std::ifstream in(path);
    std::string line;
    while (in && std::getline(in, line))
        if (auto entry = achievement_line(line)) earned[entry->first] = std::move(entry->second);
    return earned;
}

}  // namespace morva::front_end
