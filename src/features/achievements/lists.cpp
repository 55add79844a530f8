// What the achievements screens list: rows grouped by class with the entries a variant cannot
// earn left out, the earned and shown counts, the description panel's text and its wrap.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "achievements.h"

namespace morva::achievements {

// Decides what the achievements screens show, from the catalogue, the map of earned ids and the
// variant, with no state of its own. An earned entry is shown under every variant, so earned never
// exceeds shown in any count. The row list and the totals use this same test and therefore agree.
// Rows point into the catalogue and are chosen by index, so the selected number must belong to the
// row list passed with it.
bool achievement_shown(const AchievementDef& d, const UnlockedMap& map, uint32_t variant) {
    return achievement_unlocked(map, d.id) || variant == 0 || (d.id != "fair_shops" && !(variant == 3 && d.id == "fair_trade"));
}

void achievement_rows(std::vector<AchievementRow>& rows, const UnlockedMap& map, uint32_t variant) {
    rows.clear();
    const auto& defs = achievement_defs();
    for (int c = 0; c < class_count; c++) {
        int32_t earned = 0, shown = 0;
        for (const AchievementDef& d : defs) {
            if (achievement_class(d.id) != c) continue;
            if (achievement_unlocked(map, d.id)) earned++;
            if (achievement_shown(d, map, variant)) shown++;
        }
        // A class with nothing to show gets no heading either.
        if (shown == 0) continue;
        // The null definition marks a heading; achievement_row_text tells headings from entries by
        // it.
        rows.push_back({nullptr, c, earned, shown});
        for (const AchievementDef& d : defs)
            if (achievement_class(d.id) == c && achievement_shown(d, map, variant)) rows.push_back({&d, c, 0, 0});
    }
}

// Two counts in one value: earned in the low 32 bits, shown in the high 32. 3 earned of 40 shown
// gives 3 + (40 << 32).
uint64_t count_achievements(const UnlockedMap& map, uint32_t variant) {
    uint64_t earned = 0, shown = 0;
    for (const AchievementDef& d : achievement_defs()) {
        if (achievement_unlocked(map, d.id)) earned++;
        if (achievement_shown(d, map, variant)) shown++;
    }
    return earned + (shown << 32);
}

uint32_t current_variant() {
    const uint32_t patch = achievements_services().settings.rom_patch ? achievements_services().settings.rom_patch() : 0;
    // A number outside 1 to 3 counts as variant 0, under which achievement_shown leaves nothing
    // out.
    return patch >= 1 && patch <= 3 ? patch : 0;
}

std::string achievement_row_text(const std::vector<AchievementRow>& rows, const UnlockedMap& map, int32_t selected) {
    if (selected < 0 || static_cast<std::size_t>(selected) >= rows.size()) return {};
    const AchievementRow& r = rows[static_cast<std::size_t>(selected)];
    const bool hidden = achievement_class_hidden(r.achievement_class);
    if (!r.def) return hidden ? hidden_heading_text : "";
    if (achievement_unlocked(map, r.def->id) || !hidden) return achievement_description(r.def->id);
    return not_earned_text;
}

std::vector<std::string> wrap_description(const std::string& text, float width, float (*char_width)(unsigned char c, void* arg),
                                          void* arg) {
    // Characters are measured at half size, rounded and at least 1 wide: a width of 9 gives 4.8,
    // so 5.
    auto measure = [&](const std::string& s) {
        float w = 0;
        for (unsigned char c : s) w += std::max(1.0f, std::round(char_width(c, arg) * 0.5f + 0.3f));
        return w;
    };
    std::vector<std::string> lines(1);
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) i++;
        std::size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) j++;
        if (j == i) break;
        const std::string word = text.substr(i, j - i);
        i = j;
        if (lines.back().empty()) {
            lines.back() = word;
            continue;
        }
        const std::string candidate = lines.back() + " " + word;
        // Breaks once at most: after the second line has begun, all remaining words join it
        // however long it gets. The first word is placed unmeasured, so the first line is empty
        // only for text without words.
        if (measure(candidate) > 0.86f * width && lines.size() == 1)
            lines.push_back(word);
        else
            lines.back() = candidate;
    }
    return lines;
}

float achievement_bar_fill(float width, float fraction) {
    // Written as a negation so that a NaN fraction also gives an empty bar. Above zero at least 1
    // is filled: width 100 at 0.001 gives 1, at 1.5 gives 100.
    if (!(fraction > 0)) return 0;
    return std::max(1.0f, width * std::min(fraction, 1.0f));
}

}  // namespace morva::achievements
