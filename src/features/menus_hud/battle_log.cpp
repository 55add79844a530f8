// The battle log's keeping side: every combat message the game puts up is caught, repeats are
// dropped, a round header goes before a round's first message, names and numbers are coloured,
// and the coloured text is wrapped to the drawer's width and stored (64 lines at most).
// Between catching and storing, the pieces of a message are views into its copied text, so a
// message costs the lines it stores and little else.
#include <algorithm>
#include <cstdlib>

#include "front_end/front_end.h"
#include "local.h"
#include "memory/memory.h"

namespace morva::menus_hud {

namespace {

constexpr std::size_t kMessageLimit = 200, kNameLimit = 40, kLineLimit = 64, kMaxNames = 32;
constexpr uint32_t kTextSheet = 28, kFontStateOffset = game::mem::font::kept, kFontStateSize = game::mem::font::kept_size;
constexpr float kLogScale = 0.62f, kStartWrapWidth = 140.0f;

std::deque<BattleLogLine> g_lines;
// A dropped line's storage, taken again by the next line.
BattleLogLine g_spare;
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
    char text[kNameLimit];
    uint8_t length;
    bool party;
    std::string_view view() const { return {text, length}; }
};
struct Names {
    std::array<Name, kMaxNames> list;
    std::array<uint8_t, kMaxNames> order;  // longest first
    std::size_t count = 0;
    std::array<bool, 256> first{};  // the characters a name begins with
};

// The names of the fight's combatants, longest first so that a longer name wins over a
// shorter one it begins with; equal lengths keep the combatants' order.
void combatant_names(uint8_t* rdram, uint32_t record, Names& names) {
    names.count = 0;
    names.first.fill(false);
    const uint32_t count = std::min<uint32_t>(recomp::mem_u8(rdram, record + game::mem::combat_state::slot_count), kMaxNames);
    const uint32_t party = recomp::mem_u8(rdram, record + game::mem::combat_state::party_slots);
    const uint64_t end = uint64_t{recomp::rdram_base_address} + recomp::rdram_usable_size;
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t c = recomp::mem_u32(rdram, record + game::mem::combat_state::combatants + 4 * k);
        if (!game::mem::valid_game_pointer(c)) continue;
        const uint32_t ch = recomp::mem_u32(rdram, c + game::mem::combatant::character);
        if (!game::mem::valid_game_pointer(ch)) continue;
        const uint32_t at = recomp::mem_u32(rdram, ch + game::mem::character::name);
        if (!in_game_range(at)) continue;
        Name& n = names.list[names.count];
        const std::size_t room = static_cast<std::size_t>(std::min<uint64_t>(kNameLimit, end - at));
        std::size_t len = 0;
        for (char ch8; len < room && (ch8 = static_cast<char>(recomp::mem_u8(rdram, at + static_cast<uint32_t>(len)))) != '\0';)
            n.text[len++] = ch8;
        if (len == 0) continue;
        n.length = static_cast<uint8_t>(len);
        n.party = k < party;
        names.first[static_cast<uint8_t>(n.text[0])] = true;
        // Insert in order: longest first, equal lengths in the combatants' order.
        std::size_t p = names.count++;
        while (p > 0 && names.list[names.order[p - 1]].length < n.length) {
            names.order[p] = names.order[p - 1];
            p--;
        }
        names.order[p] = static_cast<uint8_t>(names.count - 1);
    }
}

// A coloured piece of a message: a view into the text it was cut from.
struct Piece {
    std::string_view text;
    uint32_t colour;
};
using Pieces = std::vector<Piece>;

// Neighbouring pieces of one colour join; pieces of a message are cut in order, so two that
// join lie next to each other in the message.
void add_piece(Pieces& pieces, std::string_view text, uint32_t colour) {
    if (text.empty()) return;
    if (!pieces.empty() && pieces.back().colour == colour &&
        pieces.back().text.data() + pieces.back().text.size() == text.data()) {
        pieces.back().text = {pieces.back().text.data(), pieces.back().text.size() + text.size()};
        return;
    }
    pieces.push_back({text, colour});
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void colour_message(std::string_view msg, const Names& names, Pieces& pieces) {
    pieces.clear();
    uint32_t digits = colour_number;
    if (msg.find(" loses ") != std::string_view::npos)
        digits = colour_loses;
    else if (msg.find(" gains ") != std::string_view::npos)
        digits = colour_gains;
    std::size_t plain = 0;  // where the plain characters not yet added begin
    auto add = [&](std::size_t at, std::size_t length, uint32_t colour) {
        add_piece(pieces, msg.substr(plain, at - plain), colour_plain);
        add_piece(pieces, msg.substr(at, length), colour);
        plain = at + length;
    };
    std::size_t i = 0;
    while (i < msg.size()) {
        const Name* hit = nullptr;
        if (names.first[static_cast<uint8_t>(msg[i])])
            for (std::size_t k = 0; k < names.count && !hit; k++) {
                const Name& n = names.list[names.order[k]];
                if (n.text[0] == msg[i] && msg.substr(i, n.length) == n.view()) hit = &n;
            }
        if (hit) {
            add(i, hit->length, hit->party ? colour_party : colour_enemy);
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
    add_piece(pieces, msg.substr(plain), colour_plain);
}

void print_debug_parts(const Names& names, const Pieces& pieces) {
    std::string line = "  names:";
    for (std::size_t k = 0; k < names.count; k++) {
        const Name& n = names.list[names.order[k]];
        line += " [";
        line += n.view();
        line += n.party ? " party]" : " enemy]";
    }
    line += " | parts:";
    char colour[16];
    for (const auto& p : pieces) {
        std::snprintf(colour, sizeof colour, " %06X:", p.colour);
        line += colour;
        line += '"';
        line += p.text;
        line += '"';
    }
    line += "\n";
    std::fputs(line.c_str(), stderr);
}

// A word of the pieces (it lies inside one piece) and its width in advance units.
struct Word {
    std::string_view text;
    uint32_t colour;
    bool space_before;
    int32_t units;
    bool spaced;  // the character before the text is a space: in its piece, or the last of the piece it joins
};

// Splits pieces at their spaces: a word after one or more spaces (in its piece or at the end of
// the piece before) has a space before it; a word that goes on from the previous piece's last
// word has not.
void split_words(const Pieces& pieces, const std::array<int32_t, 256>& advance, std::vector<Word>& words) {
    words.clear();
    bool space = false;
    std::string_view before;  // the previous piece
    for (const auto& piece : pieces) {
        const std::string_view t = piece.text;
        // A piece that goes on where the previous one ends, after its space: the space before
        // the piece's first word is that byte, as it is before a word inside a piece.
        const bool joined_after_space =
            !before.empty() && before.data() + before.size() == t.data() && before.back() == ' ';
        before = t;
        std::size_t i = 0;
        while (i < t.size()) {
            if (t[i] == ' ') {
                space = true;
                i++;
                continue;
            }
            const std::size_t start = i;
            int32_t units = 0;
            for (; i < t.size() && t[i] != ' '; i++) units += advance[static_cast<uint8_t>(t[i])];
            words.push_back({t.substr(start, i - start), piece.colour, space && !words.empty(), units,
                             start > 0 ? t[start - 1] == ' ' : joined_after_space});
            space = false;
        }
    }
}

// A line being filled in the storage of a dropped one: its runs' strings are written over
// rather than made anew. Runs join as append_battle_log_run joins them. Texts of one colour
// that follow each other in the text they were cut from are gathered first and written as
// one: a line's words cost one append per run rather than one per word.
class LineBuilder {
public:
    bool empty() const { return used_ == 0 && pending_.empty(); }
    void add(std::string_view text, uint32_t colour) {
        if (text.empty()) return;
        if (!pending_.empty() && colour == pending_colour_ && pending_.data() + pending_.size() == text.data()) {
            pending_ = {pending_.data(), pending_.size() + text.size()};
            return;
        }
        flush();
        pending_ = text;
        pending_colour_ = colour;
    }
    BattleLogLine finish() {
        flush();
        line_.resize(used_);
        BattleLogLine done = std::move(line_);
        line_ = BattleLogLine{};
        used_ = 0;
        return done;
    }

private:
    void flush() {
        if (pending_.empty()) return;
        write(pending_, pending_colour_);
        pending_ = {};
    }
    void write(std::string_view text, uint32_t colour) {
        if (line_.capacity() == 0) take_spare();
        if (used_ > 0 && line_[used_ - 1].colour == colour) {
            line_[used_ - 1].text.append(text);
            return;
        }
        if (used_ < line_.size()) {
            line_[used_].text.assign(text);
            line_[used_].colour = colour;
        } else {
            line_.emplace_back();
            line_.back().text.assign(text);
            line_.back().colour = colour;
        }
        used_++;
    }
    void take_spare() {
        line_ = std::move(g_spare);
        g_spare = BattleLogLine{};
        used_ = 0;
        if (line_.capacity() == 0) line_.reserve(8);
    }
    BattleLogLine line_;
    std::size_t used_ = 0;
    std::string_view pending_;
    uint32_t pending_colour_ = 0;
};

// Stores a line; beyond the limit the oldest goes, its storage kept for the next line.
void store_line(BattleLogLine&& line) {
    g_lines.push_back(std::move(line));
    while (g_lines.size() > kLineLimit) {
        g_spare = std::move(g_lines.front());
        g_lines.pop_front();
    }
}

// Wraps the pieces into stored lines. The log runs on the fight's one game thread: its work
// vectors are kept between messages.
void store_pieces(uint8_t* rdram, recomp_context* ctx, uint32_t font, const Pieces& pieces) {
    static std::string used;
    static std::vector<Word> words;
    // Each character's advance asked once for the whole message.
    used.assign(1, ' ');
    for (const auto& p : pieces) used += p.text;
    // Only the entries of the characters in `used` are read, each written just before.
    static std::array<int32_t, 256> advance;
    front_end::game_text_advances(rdram, ctx, font, kLogScale, used, advance);
    const float space = static_cast<float>(advance[' ']);
    split_words(pieces, advance, words);
    LineBuilder line;
    float width = 0;
    for (const Word& w : words) {
        const float gap = w.space_before ? space : 0.0f;
        const float ww = static_cast<float>(w.units);
        if (!line.empty() && width + gap + ww > g_wrap_width) {
            store_line(line.finish());
            width = 0;
        }
        if (line.empty()) {
            line.add(w.text, w.colour);
            width = ww;
        } else {
            if (w.space_before && w.spaced) {
                line.add({w.text.data() - 1, w.text.size() + 1}, w.colour);
            } else {
                if (w.space_before) line.add(" ", w.colour);
                line.add(w.text, w.colour);
            }
            width += gap + ww;
        }
    }
    if (!line.empty()) store_line(line.finish());
}

}  // namespace

void append_battle_log_run(BattleLogLine& line, std::string_view text, uint32_t colour) {
    if (text.empty()) return;
    if (!line.empty() && line.back().colour == colour) {
        line.back().text.append(text);
        return;
    }
    line.emplace_back();
    line.back().text.assign(text);
    line.back().colour = colour;
}

void append_battle_log_lines(uint8_t* rdram, recomp_context* ctx, uint32_t font, const std::vector<BattleLogRun>& runs) {
    Pieces pieces;
    pieces.reserve(runs.size());
    for (const auto& r : runs)
        if (!r.text.empty()) pieces.push_back({r.text, r.colour});
    store_pieces(rdram, ctx, font, pieces);
}

const std::deque<BattleLogLine>& battle_log_lines() { return g_lines; }
std::size_t battle_log_line_count() { return g_lines.size(); }
float battle_log_wrap_width() { return g_wrap_width; }
void set_battle_log_wrap_width(float width) { g_wrap_width = width; }

void clear_battle_log_store() {
    g_lines.clear();
    g_spare = BattleLogLine{};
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
    // Kept between messages: the log runs on the fight's one game thread.
    static std::string msg;
    game_string_into(rdram, recomp::gpr32(ctx, reg::a1), kMessageLimit, msg);
    if (debug_switch()) std::fprintf(stderr, "combat message %d: \"%s\"\n", g_message_number++, msg.c_str());
    if (msg.find_first_not_of(' ') == std::string::npos) return;
    const uint32_t font = recomp::mem_u32(rdram, game::mem::game_font_pointer);
    if (!game::mem::valid_game_pointer(record) || !game::mem::valid_game_pointer(font)) return;

    const int32_t turn = recomp::mem_u8(rdram, record + (game::mem::combat_state::turns + game::mem::turn_order::index)), round = combat_round_counter();
    if (msg == g_last_text && turn == g_last_turn && round == g_last_round) return;
    g_last_text = msg;
    g_last_turn = turn;
    g_last_round = round;

    // The font record is word-aligned: its state is saved and put back as words.
    uint32_t saved[kFontStateSize / 4];
    for (uint32_t i = 0; i < kFontStateSize / 4; i++) saved[i] = recomp::mem_u32(rdram, font + kFontStateOffset + 4 * i);
    front_end::game_call_at(rdram, ctx, game::fn::FontSelectSheet, {font, kTextSheet});

    if (round > 0 && round != g_last_header) {
        g_last_header = round;
        const std::string header = "Round " + std::to_string(round);
        store_pieces(rdram, ctx, font, {{header, colour_header}});
        write_combat_log_line("-- Round " + std::to_string(round) + " --");
    }
    static Names names;
    static Pieces pieces;
    combatant_names(rdram, record, names);
    colour_message(msg, names, pieces);
    if (debug_switch()) print_debug_parts(names, pieces);
    store_pieces(rdram, ctx, font, pieces);

    for (uint32_t i = 0; i < kFontStateSize / 4; i++) recomp::mem_u32(rdram, font + kFontStateOffset + 4 * i) = saved[i];
    write_combat_log_line(msg);
}

}  // namespace game
