// The battle log's keeping side: every combat message the game puts up is caught, repeats are
// dropped, a round header goes before a round's first message, names and numbers are coloured,
// and the coloured text is wrapped to the drawer's width and stored (64 lines at most).
#include <algorithm>
#include <cstdlib>

#include "front_end/front_end.h"
#include "menus_hud_local.h"

namespace morva::menus_hud {

namespace {

constexpr std::size_t kMessageLimit = 200, kNameLimit = 40, kLineLimit = 64;
constexpr uint32_t kTextSheet = 28, kFontStateOffset = 0x04, kFontStateSize = 32;
constexpr float kLogScale = 0.62f, kStartWrapWidth = 140.0f;

std::deque<BattleLogLine> g_lines;
float g_wrap_width = kStartWrapWidth;
// The repeat filter and the round last given a header.
std::string g_last_text;
int32_t g_last_turn = -1, g_last_round = -1, g_last_header = 0;
// MORVA_COMBAT_LOG_DEBUG, read at the first message.
bool g_debug_read = false, g_debug = false;
int32_t g_message_number = 0;

bool debug_switch() {
    if (!g_debug_read) {
        g_debug_read = true;
        g_debug = std::getenv("MORVA_COMBAT_LOG_DEBUG") != nullptr;
    }
    return g_debug;
}

struct Name {
    std::string text;
    bool party;
    uint32_t slot;  // the combatant's index: equal lengths keep the combatants' order
};

// The names of the fight's combatants, longest first so that a longer name wins over a
// shorter one it begins with; equal lengths keep the combatants' order.
std::vector<Name> combatant_names(uint8_t* rdram, uint32_t record) {
    std::vector<Name> names;
    names.reserve(8);
    const uint32_t count = std::min<uint32_t>(recomp::mem_u8(rdram, record + cr_count), 32);
    const uint32_t party = recomp::mem_u8(rdram, record + cr_party);
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t c = recomp::mem_u32(rdram, record + cr_combatants + 4 * k);
        if (!valid_game_pointer(c)) continue;
        const uint32_t ch = recomp::mem_u32(rdram, c + combatant_character);
        if (!valid_game_pointer(ch)) continue;
        std::string name = copy_game_text(rdram, recomp::mem_u32(rdram, ch + 0x04), kNameLimit);
        if (!name.empty()) names.push_back({std::move(name), k < party, k});
    }
    std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) {
        return a.text.size() != b.text.size() ? a.text.size() > b.text.size() : a.slot < b.slot;
    });
    return names;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::vector<BattleLogRun> colour_message(const std::string& msg, const std::vector<Name>& names) {
    uint32_t digits = colour_number;
    if (msg.find(" loses ") != std::string::npos)
        digits = colour_loses;
    else if (msg.find(" gains ") != std::string::npos)
        digits = colour_gains;
    BattleLogLine runs;
    runs.reserve(24);
    const std::string_view text(msg);
    std::size_t plain = 0;  // where the plain characters not yet added begin
    auto add = [&](std::size_t at, std::size_t length, uint32_t colour) {
        append_battle_log_run(runs, text.substr(plain, at - plain), colour_plain);
        append_battle_log_run(runs, text.substr(at, length), colour);
        plain = at + length;
    };
    std::size_t i = 0;
    while (i < msg.size()) {
        const Name* hit = nullptr;
        for (const auto& n : names)
            if (n.text[0] == msg[i] && text.substr(i, n.text.size()) == n.text) {
                hit = &n;
                break;
            }
        if (hit) {
            add(i, hit->text.size(), hit->party ? colour_party : colour_enemy);
            i = plain;
        } else if (is_digit(msg[i])) {
            std::size_t j = i;
            while (j < msg.size() && is_digit(msg[j])) j++;
            add(i, j - i, digits);
            i = j;
        } else {
            i++;
        }
    }
    append_battle_log_run(runs, text.substr(plain), colour_plain);
    return runs;
}

void print_debug_parts(const std::vector<Name>& names, const std::vector<BattleLogRun>& runs) {
    std::string line = "  names:";
    for (const auto& n : names) line += " [" + n.text + (n.party ? " party]" : " enemy]");
    line += " | parts:";
    char colour[16];
    for (const auto& r : runs) {
        std::snprintf(colour, sizeof colour, " %06X:", r.colour);
        line += colour;
        line += "\"" + r.text + "\"";
    }
    line += "\n";
    std::fputs(line.c_str(), stderr);
}

// A word of the runs (it lies inside one run).
struct Word {
    std::string_view text;
    uint32_t colour;
    bool space_before;
};

// Splits runs at their spaces: a word after one or more spaces (in its run or at the end of the
// run before) has a space before it; a word that goes on from the previous run's last word has not.
const std::vector<Word>& split_words(const std::vector<BattleLogRun>& runs) {
    // Kept between calls: the log runs on the fight's one game thread.
    static std::vector<Word> words;
    words.clear();
    bool space = false;
    for (const auto& run : runs) {
        const std::string_view t(run.text);
        std::size_t i = 0;
        while (i < t.size()) {
            if (t[i] == ' ') {
                space = true;
                i++;
                continue;
            }
            const std::size_t end = std::min(t.find(' ', i), t.size());
            words.push_back({t.substr(i, end - i), run.colour, space && !words.empty()});
            space = false;
            i = end;
        }
    }
    return words;
}

}  // namespace

void append_battle_log_run(BattleLogLine& line, std::string_view text, uint32_t colour) {
    if (text.empty()) return;
    if (!line.empty() && line.back().colour == colour)
        line.back().text.append(text);
    else
        line.push_back({std::string(text), colour});
}

void append_battle_log_lines(uint8_t* rdram, recomp_context* ctx, uint32_t font, const std::vector<BattleLogRun>& runs) {
    // Each character's advance asked once for the whole message.
    static std::string used;
    used.assign(1, ' ');
    for (const auto& r : runs) used += r.text;
    std::array<int32_t, 256> advance{};
    front_end::game_text_advances(rdram, ctx, font, kLogScale, used, advance);
    auto width_of = [&](std::string_view text) {
        int32_t w = 0;
        for (char c : text) w += advance[static_cast<uint8_t>(c)];
        return static_cast<float>(w);
    };
    const float space = static_cast<float>(advance[' ']);
    BattleLogLine line;
    float width = 0;
    for (const Word& w : split_words(runs)) {
        const float gap = w.space_before ? space : 0.0f;
        const float ww = width_of(w.text);
        if (!line.empty() && width + gap + ww > g_wrap_width) {
            g_lines.push_back(std::move(line));
            line.clear();
            width = 0;
        }
        if (line.empty()) {
            append_battle_log_run(line, w.text, w.colour);
            width = ww;
        } else {
            if (w.space_before) append_battle_log_run(line, " ", w.colour);
            append_battle_log_run(line, w.text, w.colour);
            width += gap + ww;
        }
    }
    if (!line.empty()) g_lines.push_back(std::move(line));
    while (g_lines.size() > kLineLimit) g_lines.pop_front();
}

const std::deque<BattleLogLine>& battle_log_lines() { return g_lines; }
std::size_t battle_log_line_count() { return g_lines.size(); }
float battle_log_wrap_width() { return g_wrap_width; }
void set_battle_log_wrap_width(float width) { g_wrap_width = width; }

void clear_battle_log_store() {
    g_lines.clear();
    g_last_text.clear();
    g_last_turn = -1;
    g_last_round = -1;
    g_last_header = 0;
}

void reset_battle_log_records() {
    clear_battle_log_store();
    g_wrap_width = kStartWrapWidth;
    g_debug_read = false;
    g_debug = false;
    g_message_number = 0;
}

}  // namespace morva::menus_hud

namespace game {

using namespace morva;
using namespace morva::menus_hud;

GAME_FUNC(morva_battle_log) {
    const uint32_t record = recomp::gpr32(ctx, reg::a0);
    // A text pointer outside the game's memory is no message: nothing is read from it.
    const std::string msg = copy_game_text(rdram, recomp::gpr32(ctx, reg::a1), kMessageLimit);
    if (debug_switch()) std::fprintf(stderr, "combat message %d: \"%s\"\n", g_message_number++, msg.c_str());
    if (msg.find_first_not_of(' ') == std::string::npos) return;
    const uint32_t font = recomp::mem_u32(rdram, game_font_word);
    if (!valid_game_pointer(record) || !valid_game_pointer(font)) return;

    const int32_t turn = recomp::mem_u8(rdram, record + cr_turn), round = combat_round_counter();
    if (msg == g_last_text && turn == g_last_turn && round == g_last_round) return;
    g_last_text = msg;
    g_last_turn = turn;
    g_last_round = round;

    uint8_t saved[kFontStateSize];
    for (uint32_t i = 0; i < kFontStateSize; i++) saved[i] = recomp::mem_u8(rdram, font + kFontStateOffset + i);
    front_end::game_call_at(rdram, ctx, fn_font_select_sheet, {font, kTextSheet});

    if (round > 0 && round != g_last_header) {
        g_last_header = round;
        append_battle_log_lines(rdram, ctx, font, {{"Round " + std::to_string(round), colour_header}});
        write_combat_log_line("-- Round " + std::to_string(round) + " --");
    }
    const auto names = combatant_names(rdram, record);
    const auto runs = colour_message(msg, names);
    if (debug_switch()) print_debug_parts(names, runs);
    append_battle_log_lines(rdram, ctx, font, runs);

    for (uint32_t i = 0; i < kFontStateSize; i++) recomp::mem_u8(rdram, font + kFontStateOffset + i) = saved[i];
    write_combat_log_line(msg);
}

}  // namespace game
