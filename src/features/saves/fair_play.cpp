// The fair-play rules of the game in play and their record beside each native save
// ("save-rules.txt"): the rules word, then the groups beaten and the containers emptied for
// good.
#include <cinttypes>
#include <cstdio>
#include <map>

#include "platform/env.h"
#include "saves_local.h"

namespace morva {
namespace {

FairPlayRules g_rules;
std::map<SaveId, FairPlayRules> g_records;
bool g_records_read = false;
saves::FairPlayState g_fair_state;

// One record line after its id word: the rules word and the two key lists. Nothing when a
// list holds a piece that is no 32-bit key: such a line is passed over whole.
std::optional<FairPlayRules> parse_rules(const std::vector<std::string_view>& words) {
    FairPlayRules r;
    const std::string_view w = words[1];
    r.chosen = w.empty() || w[0] != 'x';
    bool* const first[3] = {&r.healer_rule, &r.fair_trade_rule, &r.honest_alchemy};
    bool* const rest[4] = {&r.treasure_sparkle, &r.fights_stay_won, &r.chests_stay_empty, &r.better_shops};
    for (std::size_t i = 0; i < 3; i++)
        if (i < w.size()) *first[i] = w[i] == '1';
    for (std::size_t i = 0; i < 4; i++) *rest[i] = 3 + i < w.size() && w[3 + i] == '1';
    if (words.size() > 2 && !fair_play_read_key_list(words[2], r.groups_beaten)) return std::nullopt;
    if (words.size() > 3 && !fair_play_read_key_list(words[3], r.containers_emptied)) return std::nullopt;
    return r;
}

std::string rules_word(const FairPlayRules& r) {
    const bool flags[7] = {r.healer_rule,     r.fair_trade_rule,   r.honest_alchemy, r.treasure_sparkle,
                           r.fights_stay_won, r.chests_stay_empty, r.better_shops};
    std::string w(7, 'x');
    for (int i = 0; i < 7; i++)
        if (r.chosen || i == 3) w[i] = flags[i] ? '1' : '0';
    return w;
}

}  // namespace

namespace saves {
void reset_fair_play() {
    g_rules = FairPlayRules{};
    g_records.clear();
    g_records_read = false;
    // What the hooks and steps noted; the table of better shops keeps what a test planted.
    g_fair_state = FairPlayState{};
}

FairPlayState& fair_state() { return g_fair_state; }

bool fair_log_on() {
    static const bool on = platform::env_switch("MORVA_FAIR_LOG").has_value();
    return on;
}
bool better_shops_test_on() {
    static const bool on = platform::env_switch("MORVA_BETTER_SHOPS_TEST").has_value();
    return on;
}
}  // namespace saves

using namespace saves;

FairPlayRules& fair_play_rules() { return g_rules; }

void fair_play_clear_heal_pairs() { g_fair_state.heal_pairs.clear(); }

std::filesystem::path fair_play_records_path() { return record_path("save-rules.txt"); }

void fair_play_read_records() {
    const std::filesystem::path path = fair_play_records_path();
    if (g_records_read || path.empty()) return;
    g_records_read = true;
    read_keyed_records(path, [](SaveId key, const auto& words) {
        if (auto rules = parse_rules(words)) g_records[key] = std::move(*rules);
    });
}

std::string fair_play_rules_word() { return rules_word(g_rules); }

std::string fair_play_key_list_text(const std::set<uint32_t>& keys) {
    if (keys.empty()) return "-";
    std::string text;
    char piece[12];
    for (uint32_t k : keys) {
        if (!text.empty()) text += ',';
        std::snprintf(piece, sizeof piece, "%x", k);
        text += piece;
    }
    return text;
}

bool fair_play_read_key_list(std::string_view word, std::set<uint32_t>& keys) {
    if (word.empty() || word == "-") return true;
    std::set<uint32_t> read;
    while (!word.empty()) {
        const std::size_t comma = word.find(',');
        const std::string_view piece = word.substr(0, comma);
        if (!piece.empty()) {
            const auto key = parse_hex(piece, 32);
            if (!key) return false;
            read.insert(static_cast<uint32_t>(*key));
        }
        if (comma == std::string_view::npos) break;
        word.remove_prefix(comma + 1);
    }
    keys.insert(read.begin(), read.end());
    return true;
}

void fair_play_start_new_game(const FairPlayRules& chosen) {
    g_rules = chosen;
    g_rules.chosen = true;
    g_rules.groups_beaten.clear();
    g_rules.containers_emptied.clear();
    fair_play_clear_heal_pairs();
    // A test switch: containers taken as emptied from the start (hexadecimal keys joined by
    // ","); a piece that is no 32-bit key is passed over.
    static const std::optional<std::string> looted = platform::env_switch("MORVA_FAIR_TEST_LOOTED");
    if (looted) {
        std::string_view rest = *looted;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            if (const auto key = parse_hex(rest.substr(0, comma), 32)) g_rules.containers_emptied.insert(static_cast<uint32_t>(*key));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    std::printf("Fair play: new game, rules %s\n", rules_word(g_rules).c_str());
    std::fflush(stdout);
}

void fair_play_save_record(SaveId id) {
    fair_play_read_records();
    if (!g_rules.chosen && !g_rules.treasure_sparkle) return;
    g_records[id] = g_rules;
    const std::filesystem::path path = fair_play_records_path();
    if (path.empty()) return;
    append_record(path, id,
                  rules_word(g_rules) + " " + fair_play_key_list_text(g_rules.groups_beaten) + " " +
                      fair_play_key_list_text(g_rules.containers_emptied));
}

void fair_play_load_for_save(SaveId id) {
    fair_play_read_records();
    const FairPlayRules* found = record_for_load(g_records, id);
    if (found) {
        g_rules = *found;
    } else {
        // No record: a game that never chose rules plays without any.
        g_rules = FairPlayRules{false, false, false, false, false, false, false, false, {}, {}};
    }
    fair_play_clear_heal_pairs();
    const std::string rules = found ? "rules " + rules_word(g_rules) : std::string("no record (none on)");
    std::printf("Fair play: loaded save %016" PRIx64 ", %s, %zu groups beaten and %zu containers emptied for good\n", id,
                rules.c_str(), g_rules.groups_beaten.size(), g_rules.containers_emptied.size());
    std::fflush(stdout);
}

}  // namespace morva
