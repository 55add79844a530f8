/*
 * Turns two small text files, named by environment switches, into input values for code that polls
 * them. Each query opens its file afresh, takes a bounded amount of text and passes it to a parser
 * that needs no file, so the reading rules can be used on plain text. The paths and switches are
 * looked up once and kept in function statics. The only state carried between gamepad readings is
 * g_previous_art_bit, which makes the redrawn-art bit act on its press and not while it is held.
 */
#include "scripted_input.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls.h"
#include "platform/env.h"
#include "renderer_requests.h"

namespace morva::input {
namespace {

// Both files are tiny; a driver that writes more gets its first bytes read.
constexpr std::size_t max_read = 64 * 1024;

// Only whether env_switch yields a value matters here; the value itself is not looked at.
bool is_set(const char* name) { return platform::env_switch(name).has_value(); }

// Nothing means the file could not be opened; an empty file gives empty text. The size limit is
// checked between blocks of up to 4096 bytes.
std::optional<std::string> read_file(const std::string& path, bool first_line_only) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string text;
    char buf[4096];
    bool done = false;
    while (!done && text.size() < max_read) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n == 0) break;
        for (std::size_t i = 0; i < n; i++) {
            if (first_line_only && (buf[i] == '\n' || buf[i] == '\r')) {
                done = true;
                // A line end is stored as '\n' whichever character ended the line, so a blank
                // first line gives non-empty text.
                text.push_back('\n');
                break;
            }
            text.push_back(buf[i]);
        }
    }
    std::fclose(f);
    return text;
}

// atof's reading, with anything that is not a finite number read as 0.
float read_number(const std::string& text) {
    const double v = std::atof(text.c_str());
    if (!std::isfinite(v)) return 0.0f;
    const float f = static_cast<float>(v);
    // A value such as 1e300 is finite as a double but not as a float, hence the second check.
    return std::isfinite(f) ? f : 0.0f;
}

// Stick values: NaN reads as centred, anything beyond the travel as full travel.
float clamp_unit(float v) {
    if (std::isnan(v)) return 0.0f;
    if (v > 1.0f) return 1.0f;
    if (v < -1.0f) return -1.0f;
    return v;
}

// Strips the space character only; tabs stay part of the token.
std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::atomic<bool> g_previous_art_bit{false};

}  // namespace

bool pad_file_configured() {
    static const bool set = is_set("MORVA_PAD_FILE");
    return set;
}
bool real_pads_used() {
    static const bool used = !pad_file_configured() || is_set("MORVA_TEST_PAD");
    return used;
}
bool mouse_test_switch() {
    static const bool set = is_set("MORVA_TEST_MOUSE");
    return set;
}
bool controls_log() {
    static const bool set = is_set("MORVA_CONTROLS_LOG");
    return set;
}

// Splits the line at commas, then reads the tokens in order. Since the comma also parts the two
// numbers of a pair, "point=10,20" arrives as "point=10" and "20", and the second is consumed
// together with the first. The result for point is x 10, y 20.
ScriptedInput parse_input_line(std::string_view line) {
    const std::size_t end = line.find_first_of("\r\n");
    if (end != std::string_view::npos) line = line.substr(0, end);
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) comma = line.size();
        const std::string_view token = trim_spaces(line.substr(start, comma - start));
        if (!token.empty()) tokens.emplace_back(token);
        // The last token has no comma, so comma was set to the line's size and this step passes
        // it, which ends the loop.
        start = comma + 1;
    }
    ScriptedInput in;
    for (std::size_t i = 0; i < tokens.size(); i++) {
        const std::string& t = tokens[i];
        const bool point = t.rfind("point=", 0) == 0;
        const bool look = t.rfind("look=", 0) == 0;
        if (point || look) {
            const float first = read_number(t.substr(point ? 6 : 5));
            float second = 0.0f;
            // A pair at the end of the line gets 0 as its second number. Empty tokens were dropped
            // earlier, so "point=10,,20" still reads 20 here.
            if (i + 1 < tokens.size()) second = read_number(tokens[++i]);
            (point ? in.point_x : in.look_x) = first;
            (point ? in.point_y : in.look_y) = second;
            continue;
        }
        const uint32_t word = controls::parse_binding(t);
        // Tokens that parse to no binding are ignored, and the rest of the line still applies.
        if (controls::binding_kind(word) != controls::kind_none) in.held.push_back(word);
    }
    return in;
}

ScriptedInput read_input_file() {
    static const std::optional<std::string> path = platform::env_switch("MORVA_INPUT_FILE");
    if (!path) return {};
    const auto text = read_file(*path, true);
    // A file that cannot be read counts as nothing held and no pointer, so deleting it releases
    // every scripted input.
    if (!text || text->empty()) return {};
    return parse_input_line(*text);
}

// Reads a hexadecimal word, two stick values and an optional camera pair, and ignores whatever
// follows the fifth value. "0x8001 0.5 -2" gives word 0x8001, stick 0.5 and -1, and no camera.
std::optional<PadReading> parse_pad_text(std::string_view text) {
    std::vector<std::string> values;
    std::size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < text.size() && values.size() < 5) {
        while (i < text.size() && space(text[i])) i++;
        const std::size_t from = i;
        while (i < text.size() && !space(text[i])) i++;
        if (i > from) values.emplace_back(text.substr(from, i - from));
    }
    auto read_float = [](const std::string& s, float* out) {
        char* end = nullptr;
        errno = 0;
        const float v = std::strtof(s.c_str(), &end);
        // The whole token must be a number, so "0.5x" is refused instead of being read as 0.5.
        if (end == s.c_str() || *end != '\0') return false;
        *out = clamp_unit(v);
        return true;
    };
    if (values.size() < 3) return std::nullopt;
    // The word: hexadecimal digits, "0x" allowed; a sign or an overflow makes it unreadable.
    std::string hex = values[0];
    // A bare "0x" is left whole here and then refused below for its 'x'.
    if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.erase(0, 2);
    // Sixteen digits fill 64 bits, so strtoull cannot overflow; the next check narrows the result
    // to 32 bits and refuses "100000000".
    if (hex.empty() || hex.size() > 16 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    const unsigned long long word = std::strtoull(hex.c_str(), nullptr, 16);
    if (word > 0xFFFFFFFFull) return std::nullopt;
    PadReading r;
    r.word = static_cast<uint32_t>(word);
    if (!read_float(values[1], &r.stick_x) || !read_float(values[2], &r.stick_y)) return std::nullopt;
    // The camera pair stands or falls together: with four values, or one that does not read, both
    // are 0 and the rest of the reading is still good.
    if (values.size() >= 5 && read_float(values[3], &r.camera_x) && read_float(values[4], &r.camera_y))
        r.has_camera = true;
    else
        r.camera_x = r.camera_y = 0;
    return r;
}

std::optional<PadReading> read_pad_file() {
    static const std::optional<std::string> path = platform::env_switch("MORVA_PAD_FILE");
    if (!path) return std::nullopt;
    const auto text = read_file(*path, false);
    if (!text) return std::nullopt;
    auto reading = parse_pad_text(*text);
    // Returning before the art bit is touched means that one unreadable reading during a hold does
    // not count as a release and a second press.
    if (!reading) return std::nullopt;
    // The redrawn-art switch acts once per press of its bit, however many readings see it.
    const bool art = (reading->word & pad_redrawn_art) != 0;
    if (art && !g_previous_art_bit.load()) morva::toggle_redrawn_art();
    g_previous_art_bit.store(art);
    return reading;
}

}  // namespace morva::input
