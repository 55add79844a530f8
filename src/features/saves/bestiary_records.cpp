// The bestiary table of the game in play and its record beside each native save
// ("save-bestiary.txt").
#include <cinttypes>
#include <algorithm>
#include <climits>
#include <utility>
#include <cstdio>
#include <map>

#include "platform/env.h"
#include "saves_local.h"

namespace morva {
namespace {

BestiaryTable g_kinds;
// The latest record text of each save. Loads are answered from here, not from the file.
std::map<SaveId, std::string> g_bestiary_records;
bool g_bestiary_read = false;
bool g_just_loaded = false;
void (*g_load_view_reset)() = nullptr;

// The switch is looked up at the first call and kept for the life of the process.
bool bestiary_log() {
    static const bool on = platform::env_switch("MORVA_BESTIARY_LOG").has_value();
    return on;
}

// A decimal field: leading white space and a sign, digits up to the first other character;
// 0 without digits, held within 32 bits.
int32_t decimal(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    // The cap at 2^32 after each digit keeps the next multiplication within 64 bits, however long
    // the number is. The clamp below then brings it into range: 99999999999 ends as 2147483647.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) v = std::min<int64_t>(v * 10 + (s[i] - '0'), int64_t{1} << 32);
    v = negative ? -v : v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Writes the form parse_kind reads, kinds joined by ';', for example "Red_Slime|3|1|40|5,9|2". An
// empty table becomes "-", which loads as empty again.
std::string record_text() {
    if (g_kinds.empty()) return "-";
    std::string text;
    for (const auto& [name, k] : g_kinds) {
        if (!text.empty()) text += ';';
        std::string spelled = name;
        // Spaces are replaced because the reader splits a line into words and keeps one word as
        // the record. A space in a name would cut the record short.
        for (char& c : spelled)
            if (c == ' ') c = '_';
        text += spelled;
        text += '|' + std::to_string(k.fought) + '|' + std::to_string(k.aura_level) + '|' + std::to_string(k.max_hp) + '|';
        if (k.ids.empty()) text += '-';
        bool first = true;
        for (uint16_t id : k.ids) {
            if (!first) text += ',';
            text += std::to_string(id);
            first = false;
        }
        text += '|' + std::to_string(k.meetings);
    }
    return text;
}

// One kind of a record: name|fought|aura|max_hp|ids[|meetings]. False when one of the first
// five fields has nothing left to read.
bool parse_kind(std::string_view text, std::string& name, BestiaryKind& k) {
    std::string_view fields[5];
    for (std::string_view& field : fields) {
        // "a|1|2|3|" fails here, as nothing follows the last bar. An empty field in the middle
        // passes, and reads as 0 when it is a number.
        if (text.empty()) return false;
        const std::size_t bar = text.find('|');
        field = text.substr(0, bar);
        text = bar == std::string_view::npos ? std::string_view() : text.substr(bar + 1);
    }
    name.assign(fields[0]);
    for (char& c : name)
        if (c == '_') c = ' ';
    // Corrected after the spaces are back. Two stored names may come out the same, which is why
    // the load has to merge.
    name = fix_creature_name(name);
    k.fought = decimal(fields[1]);
    k.aura_level = decimal(fields[2]);
    k.max_hp = decimal(fields[3]);
    if (fields[4] != "-") {
        for (std::string_view ids = fields[4];;) {
            const std::size_t comma = ids.find(',');
            k.ids.insert(static_cast<uint16_t>(decimal(ids.substr(0, comma))));
            if (comma == std::string_view::npos) break;
            ids.remove_prefix(comma + 1);
        }
    }
    // Without a sixth field the meetings come from the fights: at least one fight counts as one
    // meeting, otherwise the fought value itself is taken.
    k.meetings = !text.empty() ? decimal(text) : (k.fought >= 1 ? 1 : k.fought);
    return true;
}

}  // namespace

namespace saves {
// Forgets the read flag too, so the records are read afresh at the next need. The view reset
// callback stays registered.
void reset_bestiary() {
    g_kinds.clear();
    g_bestiary_records.clear();
    g_bestiary_read = false;
    g_just_loaded = false;
}
}  // namespace saves

using namespace saves;

BestiaryTable& bestiary_kinds() { return g_kinds; }
// Adds an empty entry when the name is unknown. Use find_bestiary_kind to look without adding.
BestiaryKind& bestiary_kind_entry(const std::string& name) { return g_kinds[name]; }
BestiaryKind* find_bestiary_kind(const std::string& name) {
    const auto it = g_kinds.find(name);
    return it == g_kinds.end() ? nullptr : &it->second;
}

std::filesystem::path bestiary_records_path() { return record_path("save-bestiary.txt"); }

void bestiary_read_records() {
    const std::filesystem::path path = bestiary_records_path();
    // An empty path does not count as read, so a later call tries again once there is one.
    if (g_bestiary_read || path.empty()) return;
    g_bestiary_read = true;
    // When a key comes up more than once, the text handed over last wins.
    read_keyed_records(path, [](SaveId key, const auto& words) { g_bestiary_records[key] = std::string(words[1]); });
}

void bestiary_save_record(SaveId id) {
    // Must come before the map is changed: a read after that could put an older text from the file
    // over the new one.
    bestiary_read_records();
    if (bestiary_log()) {
        std::printf("Bestiary: save %016" PRIx64 ", %zu kinds\n", id, g_kinds.size());
        std::fflush(stdout);
    }
    // An empty table is not worth a record, unless this save already has one. Then "-" is written,
    // so the old kinds do not return on the next load.
    if (g_kinds.empty() && !g_bestiary_records.count(id)) return;
    std::string text = record_text();
    const std::filesystem::path path = bestiary_records_path();
    // Without a path the record is still kept in memory, so a load in the same session finds it.
    if (!path.empty()) append_record(path, id, text);
    g_bestiary_records[id] = std::move(text);
}

void bestiary_load_for_save(SaveId id) {
    bestiary_read_records();
    const std::string* record = record_for_load(g_bestiary_records, id);
    if (bestiary_log()) {
        std::printf("Bestiary: load %016" PRIx64 ", %s\n", id, record ? "has a record" : "no record");
        std::fflush(stdout);
    }
    // Cleared even when there is no record, so kinds from the game played before do not carry
    // over.
    g_kinds.clear();
    if (record && *record != "-") {
        std::string_view rest(*record);
        for (;;) {
            const std::size_t semi = rest.find(';');
            std::string name;
            BestiaryKind k;
            // A kind that does not parse is skipped and the rest of the record still loads.
            if (parse_kind(rest.substr(0, semi), name, k)) {
                const auto [it, inserted] = g_kinds.try_emplace(name, k);
                if (!inserted) {
                    // Two stored spellings of one kind.
                    BestiaryKind& into = it->second;
                    // Counts add up, levels and hit points keep the higher value and the ids are
                    // joined: 3 and 2 fights become 5.
                    into.fought += k.fought;
                    into.meetings += k.meetings;
                    into.aura_level = std::max(into.aura_level, k.aura_level);
                    into.max_hp = std::max(into.max_hp, k.max_hp);
                    into.ids.insert(k.ids.begin(), k.ids.end());
                }
            }
            if (semi == std::string_view::npos) break;
            rest.remove_prefix(semi + 1);
        }
    }
    // Called once the table is complete, so the callback sees the loaded kinds.
    if (g_load_view_reset) g_load_view_reset();
    g_just_loaded = true;
}

void set_bestiary_load_view_reset(void (*reset)()) { g_load_view_reset = reset; }

// Reports the load once and clears the mark. bestiary_just_loaded looks without clearing it.
bool bestiary_take_just_loaded() { return std::exchange(g_just_loaded, false); }
bool bestiary_just_loaded() { return g_just_loaded; }
void bestiary_clear_just_loaded() { g_just_loaded = false; }

}  // namespace morva
