// Text with the game's bitmap font: drawn one character at a time at positions the kit
// computes, measured with the same per-character advance, and wrapped to a width. Wrapping
// keeps each character's width per font state, so long texts cost one game call per distinct
// character rather than one per byte.
#include <array>
#include <bitset>
#include <cmath>
#include <cstring>

#include "memory/prelude.h"
#include "draw_kit/draw_kit.h"
#include "gfx/gfx.h"
#include "memory/bounds.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"
#include "recomp/sections.h"
#include "widgets/widgets.h"

namespace morva::front_end {

namespace {

constexpr uint32_t font_state_offset = game::mem::font::kept, font_state_size = game::mem::font::kept_size, font_colour = game::mem::font::colour;

// The font record's state words as the memo compares them: the record is word-aligned (only a
// valid game pointer has a memo), so its state is read a word at a time.
using StateWords = std::array<uint32_t, font_state_size / 4>;

// The advances at one scale, kept beside the widths they come from.
struct ScaledAdvances {
    float scale = 0;
    std::array<int32_t, 256> advance{};
    std::bitset<256> scaled;
};

// The widths (at scale 1) of the characters seen for one font record in one state.
struct AdvanceMemo {
    uint32_t font = 0;
    StateWords state{};
    std::array<int32_t, 256> width{};
    std::bitset<256> known;
    // A screen measures its texts at a few scales (the combat HUD's box and rows, the log):
    // each scale keeps its advances, rather than one scale's pushing out another's.
    std::array<ScaledAdvances, 4> scales{};
    std::size_t next_scale = 0;
    ScaledAdvances& at(float scale) {
        for (ScaledAdvances& a : scales)
            if (a.scale == scale) return a;
        ScaledAdvances& a = scales[next_scale];
        next_scale = (next_scale + 1) % scales.size();
        a.scale = scale;
        a.scaled.reset();
        return a;
    }
};
AdvanceMemo g_memo;

std::array<uint8_t, font_state_size> font_state(uint8_t* rdram, uint32_t font) {
    std::array<uint8_t, font_state_size> s{};
    for (uint32_t i = 0; i < font_state_size; i++) s[i] = recomp::mem_u8(rdram, font + font_state_offset + i);
    return s;
}

int32_t game_char_width(uint8_t* rdram, recomp_context* ctx, uint32_t font, uint8_t c) {
    recomp::mem_u8(rdram, game::mem::char_cell) = c;
    recomp::mem_u8(rdram, game::mem::char_cell + 1) = 0;
    return static_cast<int32_t>(game_call_at(rdram, ctx, game::fn::FontTextWidth, {font, game::mem::char_cell, 0x3F800000u}));
}

// The memo for this font as it is now: emptied when the font record's state changed.
AdvanceMemo& memo_for(uint8_t* rdram, uint32_t font) {
    static_assert(font_state_offset % 4 == 0 && font_state_size % 4 == 0 && font_colour % 4 == 0);
    StateWords state;
    for (uint32_t i = 0; i < state.size(); i++) state[i] = recomp::mem_u32(rdram, font + font_state_offset + 4 * i);
    // The colour word changes no width: texts of every colour share the memo.
    state[(font_colour - font_state_offset) / 4] = 0;
    if (g_memo.font != font || g_memo.state != state) {
        g_memo.font = font;
        g_memo.state = state;
        g_memo.known.reset();
        for (ScaledAdvances& a : g_memo.scales) a.scaled.reset();
    }
    return g_memo;
}

// The advances of one font at one scale, for the length of one call: each character's width
// asked of the game once, while the memo does not hold it yet.
class Advances {
public:
    Advances(uint8_t* rdram, recomp_context* ctx, uint32_t font, float scale)
        : rdram_(rdram), ctx_(ctx), font_(font), scale_(scale), memo_(game::mem::valid_game_pointer(font) ? &memo_for(rdram, font) : nullptr) {}
    Advances(const Advances&) = delete;
    Advances& operator=(const Advances&) = delete;
    int32_t of(uint8_t c) {
        if (advance_[c] < 0) advance_[c] = char_advance(width(c), scale_);
        return advance_[c];
    }
    int32_t of(std::string_view text) {
        int32_t w = 0;
        for (char c : text) w += of(static_cast<uint8_t>(c));
        return w;
    }

private:
    int32_t width(uint8_t c) {
        if (!memo_) return game_char_width(rdram_, ctx_, font_, c);
        if (!memo_->known[c]) {
            memo_->width[c] = game_char_width(rdram_, ctx_, font_, c);
            memo_->known[c] = true;
        }
        return memo_->width[c];
    }
    uint8_t* rdram_;
    recomp_context* ctx_;
    uint32_t font_;
    float scale_;
    AdvanceMemo* memo_;
    std::array<int32_t, 256> advance_ = [] {
        std::array<int32_t, 256> a;
        a.fill(-1);
        return a;
    }();
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

void forget_text_advances() { g_memo = AdvanceMemo{}; }

int32_t char_advance(int32_t width_at_one, float scale) {
    const float a = std::roundf(static_cast<float>(width_at_one) * scale + 0.3f);
    return a > 1.0f ? static_cast<int32_t>(a) : 1;
}

float measure_game_text(uint8_t* rdram, recomp_context* ctx, uint32_t font, std::string_view text, float scale) {
    return static_cast<float>(Advances(rdram, ctx, font, scale).of(text));
}

void game_text_advances(uint8_t* rdram, recomp_context* ctx, uint32_t font, float scale, std::string_view used,
                        std::array<int32_t, 256>& out) {
    if (!game::mem::valid_game_pointer(font)) {
        Advances advances(rdram, ctx, font, scale);
        for (char c : used) out[static_cast<uint8_t>(c)] = advances.of(static_cast<uint8_t>(c));
        return;
    }
    AdvanceMemo& m = memo_for(rdram, font);
    ScaledAdvances& a = m.at(scale);
    for (char ch : used) {
        const uint8_t c = static_cast<uint8_t>(ch);
        if (!a.scaled[c]) {
            if (!m.known[c]) {
                m.width[c] = game_char_width(rdram, ctx, font, c);
                m.known[c] = true;
            }
            a.advance[c] = char_advance(m.width[c], scale);
            a.scaled[c] = true;
        }
    }
    // Every character's advance is in the memo now: copied in a loop of its own, which the
    // memo's checks and the game calls don't slow.
    const std::array<int32_t, 256>& advance = a.advance;
    for (char ch : used) out[static_cast<uint8_t>(ch)] = advance[static_cast<uint8_t>(ch)];
}

namespace {

// The widths (at scale 1) of the characters one drawing has asked of the game: between two of
// its characters only the game's glyph drawing runs, which leaves the font's widths alone.
// The game's two font routines are looked up once per drawing: nothing it runs loads code.
struct RunWidths {
    explicit RunWidths(float scale)
        : scale(scale), draw_text(recomp::get_function(static_cast<int32_t>(game::fn::FontDrawText))),
          text_width(recomp::get_function(static_cast<int32_t>(game::fn::FontTextWidth))) {}
    float scale;
    GameFunction draw_text, text_width;
    std::array<int32_t, 256> advance;  // at `scale`
    std::bitset<256> asked;
};

// The game's FontDrawText called on each character of a text alone, at the pens the kit works
// out: the character in the kit's cell, the display-list end in its cursor word.
// While FontDrawText and the DrawImageRegion it calls run as built, each call is worked in
// place instead, on one register copy for the whole text rather than a fresh one per character:
// their only register inputs are the argument words and sp, which every character sets anew,
// and the call's own argument words are still written where the call would find them.
class CharDraws {
public:
    CharDraws(uint8_t* rdram, recomp_context* ctx, uint32_t font, float scale, GameFunction draw_text)
        : rdram_(rdram), ctx_(ctx), font_(font), scale_(scale), draw_text_(draw_text),
          in_place_(draw_text == game::FontDrawText && game::abi::unpatched({game::FontDrawText, game::DrawImageRegion})) {
        if (in_place_) begin_game_call(callee_, *ctx);
    }
    CharDraws(const CharDraws&) = delete;
    CharDraws& operator=(const CharDraws&) = delete;
    // Character c (already in the kit's cell) at (pen, line).
    void draw(uint32_t& cursor, uint8_t c, int32_t pen, int32_t line) {
        recomp::mem_u32(rdram_, game::mem::text_list_cursor) = cursor;
        const uint32_t s = game::float_word(scale_);
        if (in_place_) {
            const uint32_t sp = static_cast<uint32_t>(callee_.gpr[reg::sp]);
            recomp::mem_u32(rdram_, sp + 0x10) = static_cast<uint32_t>(line);
            recomp::mem_u32(rdram_, sp + 0x14) = s;
            recomp::mem_u32(rdram_, sp + 0x18) = s;
            game::widgets::draw_text_char(rdram_, &callee_, font_, game::mem::text_list_cursor, c, pen, line, scale_, scale_);
        } else {
            game_call(rdram_, ctx_, draw_text_,
                      {font_, game::mem::text_list_cursor, game::mem::char_cell, static_cast<uint32_t>(pen),
                       static_cast<uint32_t>(line), s, s});
        }
        cursor = recomp::mem_u32(rdram_, game::mem::text_list_cursor);
    }

private:
    uint8_t* rdram_;
    recomp_context* ctx_;
    uint32_t font_;
    float scale_;
    GameFunction draw_text_;
    bool in_place_;
    recomp_context callee_;
};

void draw_run(uint8_t* rdram, recomp_context* ctx, uint32_t font, uint32_t& cursor, std::string_view text, float x,
              float y, RunWidths& widths) {
    if (text.empty()) return;
    int32_t pen = static_cast<int32_t>(std::roundf(x));
    const int32_t line = static_cast<int32_t>(std::nearbyintf(y));
    CharDraws draws(rdram, ctx, font, widths.scale, widths.draw_text);
    for (char ch : text) {
        const uint8_t c = static_cast<uint8_t>(ch);
        recomp::mem_u8(rdram, game::mem::char_cell) = c;
        recomp::mem_u8(rdram, game::mem::char_cell + 1) = 0;
        if (!widths.asked[c]) {
            const int32_t w = static_cast<int32_t>(
                game_call(rdram, ctx, widths.text_width, {font, game::mem::char_cell, 0x3F800000u}));
            widths.advance[c] = char_advance(w, widths.scale);
            widths.asked[c] = true;
        }
        draws.draw(cursor, c, pen, line);
        pen += widths.advance[c];
    }
}

// The font record's drawing state while a text is drawn: the kit's sheet and the text's colour
// set, and everything put back as it was when the drawing ends.
class TextState {
public:
    TextState(uint8_t* rdram, recomp_context* ctx, uint32_t font, int32_t rgb, int32_t alpha)
        : rdram_(rdram), font_(font), kept_(font_state(rdram, font)) {
        game_call_at(rdram, ctx, game::fn::FontSelectSheet, {font, text_sheet});
        const uint32_t a = static_cast<uint32_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
        recomp::mem_u32(rdram, font + font_colour) = (static_cast<uint32_t>(rgb) << 8) | a;
    }
    TextState(const TextState&) = delete;
    TextState& operator=(const TextState&) = delete;
    ~TextState() {
        for (uint32_t i = 0; i < font_state_size; i++) recomp::mem_u8(rdram_, font_ + font_state_offset + i) = kept_[i];
    }

private:
    uint8_t* rdram_;
    uint32_t font_;
    std::array<uint8_t, font_state_size> kept_;
};

}  // namespace

void draw_game_text_run(uint8_t* rdram, recomp_context* ctx, uint32_t font, uint32_t& cursor, std::string_view text,
                        float x, float y, float scale) {
    RunWidths widths(scale);
    draw_run(rdram, ctx, font, cursor, text, x, y, widths);
}

void draw_game_text_run(uint8_t* rdram, recomp_context* ctx, uint32_t font, uint32_t& cursor, std::string_view text,
                        float x, float y, float scale, const std::array<int32_t, 256>& advances) {
    if (text.empty()) return;
    int32_t pen = static_cast<int32_t>(std::roundf(x));
    const int32_t line = static_cast<int32_t>(std::nearbyintf(y));
    CharDraws draws(rdram, ctx, font, scale, recomp::get_function(static_cast<int32_t>(game::fn::FontDrawText)));
    for (char ch : text) {
        const uint8_t c = static_cast<uint8_t>(ch);
        recomp::mem_u8(rdram, game::mem::char_cell) = c;
        recomp::mem_u8(rdram, game::mem::char_cell + 1) = 0;
        draws.draw(cursor, c, pen, line);
        pen += advances[c];
    }
}

uint32_t draw_game_text(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, std::string_view text, float x,
                        float y, float scale, int32_t rgb, int32_t alpha, bool right_align, bool centre) {
    const uint32_t font = recomp::mem_u32(rdram, game::mem::game_font_pointer);
    if (!game::mem::valid_game_pointer(font) || text.empty()) return cursor;
    const TextState state(rdram, ctx, font, rgb, alpha);
    // Only an aligned text needs its width.
    if (right_align)
        x -= measure_game_text(rdram, ctx, font, text, scale);
    else if (centre)
        x -= measure_game_text(rdram, ctx, font, text, scale) / 2.0f;
    draw_game_text_run(rdram, ctx, font, cursor, text, x, y, scale);
    return cursor;
}

uint32_t draw_game_text_lines(uint8_t* rdram, recomp_context* ctx, uint32_t cursor,
                              const std::vector<std::string>& lines, float x, float y, float line_step, float scale,
                              int32_t rgb, int32_t alpha) {
    const uint32_t font = recomp::mem_u32(rdram, game::mem::game_font_pointer);
    if (!game::mem::valid_game_pointer(font) || lines.empty()) return cursor;
    const TextState state(rdram, ctx, font, rgb, alpha);
    RunWidths widths(scale);
    for (const std::string& line : lines) {
        draw_run(rdram, ctx, font, cursor, line, x, y, widths);
        y += line_step;
    }
    return cursor;
}

std::string to_game_charset(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const uint8_t c = static_cast<uint8_t>(in[i]);
        if (c < 0x80) {
            std::size_t j = i + 1;
            while (j < in.size() && static_cast<uint8_t>(in[j]) < 0x80) j++;
            out.append(in, i, j - i);
            i = j;
            continue;
        }
        auto at = [&](std::size_t k) { return i + k < in.size() ? static_cast<uint8_t>(in[i + k]) : 0; };
        if (c == 0xE2 && at(1) == 0x80) {
            const uint8_t d = at(2);
            const char* to = d == 0x93 || d == 0x94 ? "-" : d == 0x98 || d == 0x99 ? "'" : d == 0x9C || d == 0x9D ? "\"" : d == 0xA6 ? "..." : nullptr;
            if (to) {
                out += to;
                i += 3;
                continue;
            }
        } else if (c == 0xE2 && at(1) == 0x86 && at(2) == 0x92) {
            out += "->";
            i += 3;
            continue;
        } else if (c == 0xC3 && at(1) == 0x97) {
            out += 'x';
            i += 2;
            continue;
        }
        // Anything else: the lead byte and its continuation bytes go.
        i++;
        while (i < in.size() && (static_cast<uint8_t>(in[i]) & 0xC0) == 0x80) i++;
    }
    return out;
}

std::vector<std::string> wrap_game_text(uint8_t* rdram, recomp_context* ctx, std::string_view text, float max_width,
                                        float scale) {
    std::vector<std::string> lines;
    const uint32_t font = recomp::mem_u32(rdram, game::mem::game_font_pointer);
    if (!game::mem::valid_game_pointer(font)) return lines;
    const std::string mapped = to_game_charset(text);
    Advances advances(rdram, ctx, font, scale);
    const int32_t space = advances.of(static_cast<uint8_t>(' '));
    std::string_view rest = mapped;
    for (bool more = true; more;) {
        const std::size_t nl = rest.find('\n');
        const std::string_view para = rest.substr(0, nl);
        more = nl != std::string_view::npos;
        if (more) rest.remove_prefix(nl + 1);
        if (para.empty()) {
            if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
            continue;
        }
        const bool bullet = para.size() >= 2 && para[0] == '-' && para[1] == ' ';
        std::string line;
        int32_t width = 0;
        bool started = false;
        for (std::size_t i = 0; i < para.size();) {
            while (i < para.size() && is_space(para[i])) i++;
            if (i == para.size()) break;
            std::size_t j = i;
            while (j < para.size() && !is_space(para[j])) j++;
            const std::string_view word = para.substr(i, j - i);
            i = j;
            const int32_t ww = advances.of(word);
            if (!started) {
                line.assign(word);
                width = ww;
                started = true;
            } else if (static_cast<float>(width + space + ww) > max_width) {
                lines.push_back(std::move(line));
                line = bullet ? "  " : "";
                line += word;
                width = (bullet ? 2 * space : 0) + ww;
            } else {
                line += ' ';
                line += word;
                width += space + ww;
            }
        }
        if (!line.empty()) lines.push_back(std::move(line));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace morva::front_end
