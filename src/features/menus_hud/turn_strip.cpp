// The turn-order strip across the top of a fight's screen and the pictures it and the party
// roster share: plate sizes with their portrait windows, and numbers made of digit pictures.
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "local.h"
#include "draw_kit/draw_kit.h"
#include "platform/clock.h"
#include "recomp/float_conv.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace morva::menus_hud {

namespace fe = morva::front_end;

namespace {

// Portrait window corners and anchor of one picture, in unscaled units from the picture's top left
// corner. A window of zeros belongs to a picture that frames no portrait.
struct FixedPlate {
    const char* name;
    float anchor_y, x0, y0, x1, y1;
};
constexpr FixedPlate kPlates[] = {
    {"to_slot", 10.54f, 1.636f, 3.286f, 16.282f, 17.794f},
    {"to_silver", 10.54f, 1.583f, 3.286f, 16.083f, 17.634f},
    {"to_gold", 15.086f, 2.696f, 6.262f, 18.712f, 22.608f},
    {"to_end_l", 10.54f, 0, 0, 0, 0},
    {"to_plate", 10.54f, 0, 0, 0, 0},
    {"to_end_r", 10.54f, 0, 0, 0, 0},
    {"to_divider", 15.086f, 0, 0, 0, 0},
    {"pr_slot", 22.625f, 3.5f, 7, 34.5f, 38.25f},
    {"pr_slot_leader", 22.625f, 3.5f, 7, 34.5f, 38.25f},
    {"pr_end_l", 22.625f, 0, 0, 0, 0},
    {"pr_end_r", 22.625f, 0, 0, 0, 0},
};

// Digit pictures by character: '0'..'9' then '+'; looked up by literal so that a frame's
// numbers search the picture table once per name.
constexpr const char* kGlyphNames[11] = {"turn_d0", "turn_d1", "turn_d2", "turn_d3", "turn_d4", "turn_d5",
                                         "turn_d6", "turn_d7", "turn_d8", "turn_d9", "turn_plus"};
// A negative result means a character with no picture, which both the measuring and the drawing
// loop skip, so unknown characters take no room.
int glyph_of(char c) {
    if (c == '+') return find_ui_art_literal(kGlyphNames[10]);
    if (c >= '0' && c <= '9') return find_ui_art_literal(kGlyphNames[c - '0']);
    return -1;
}

constexpr int32_t kMostTestTurns = 96;
constexpr float kLine = 16, kCentre = 160;

// The environment is read on the first drawn frame and then not again until reset_turn_strip
// clears this flag.
bool g_switches_read = false;
bool g_log = false;
int32_t g_test_turns = 0;
std::string g_last_line;

void read_switches() {
    if (g_switches_read) return;
    g_switches_read = true;
    // Only the variable's presence counts: set to an empty string it still turns the log on.
    g_log = std::getenv("MORVA_TURN_LOG") != nullptr;
    g_test_turns = parse_turn_test(std::getenv("MORVA_TURN_TEST"));
}

bool usable(uint32_t p) { return game::mem::valid_game_pointer(p); }
uint32_t u32(uint8_t* rdram, uint32_t a) { return recomp::mem_u32(rdram, a); }
uint32_t u16(uint8_t* rdram, uint32_t a) { return recomp::mem_u16(rdram, a); }
uint32_t u8(uint8_t* rdram, uint32_t a) { return recomp::mem_u8(rdram, a); }

// The names returned must stay literals, since strip_plate compares their addresses. The order of
// tests lets the current turn keep its gold plate even when it is targeted.
const char* item_picture(const TurnStripItem& item, bool targeted, bool measuring) {
    switch (item.kind) {
        case round_marker: return "to_end_l";
        case more_marker:
        case next_round_marker: return "to_plate";
        case round_divider: return "to_divider";
        case end_cap: return "to_end_r";
        default:
            if (item.entry && item.entry->current) return "to_gold";
            return !measuring && targeted ? "to_silver" : "to_slot";
    }
}

// The geometry of one of item_picture's names. plate_geometry keeps each name's geometry for
// good, so where it lies is kept per literal: a frame's placement builds no name strings.
const PlateGeometry& strip_plate(const char* literal) {
    // Eight slots cover the seven names item_picture can return. The match is by address, not by
    // text; the same text at another address would merely take a second slot.
    static std::array<std::pair<const char*, const PlateGeometry*>, 8> known{};
    for (auto& k : known) {
        if (k.first == literal) return *k.second;
        // Slots fill from the front, so the first empty one proves the literal is new. The kept
        // pointer stays good because plate_geometry never erases, and a rehash of an unordered_map
        // doesn't move its elements.
        if (k.first == nullptr) {
            k = {literal, &plate_geometry(literal)};
            return *k.second;
        }
    }
    // Reached only when eight other literals hold the slots; the answer is the same, at the cost
    // of building a string.
    return plate_geometry(literal);
}

// Widths of the measured pictures: plate_geometry keeps them for good, so they are read once.
struct Widths {
    float end_l, plate, divider, end_r, gold, slot;
    Widths()
        : end_l(plate_geometry("to_end_l").width), plate(plate_geometry("to_plate").width),
          divider(plate_geometry("to_divider").width), end_r(plate_geometry("to_end_r").width),
          gold(plate_geometry("to_gold").width), slot(plate_geometry("to_slot").width) {}
    // Must choose as item_picture does, except that a targeted turn is measured as a plain slot.
    // So the strip doesn't shift when a target is picked, though the silver picture may have its
    // own width.
    float of(const TurnStripItem& item) const {
        switch (item.kind) {
            case round_marker: return end_l;
            case more_marker:
            case next_round_marker: return plate;
            case round_divider: return divider;
            case end_cap: return end_r;
            default: return item.entry && item.entry->current ? gold : slot;
        }
    }
};

// Gives each item its x and the whole width with an end cap counted.
float measure(std::vector<TurnStripItem>& items, const Widths& w) {
    // Positions are unscaled and start at the strip's left end. Items 20, 18 and 18 wide get x 0,
    // 20 and 38, and the result is 56 plus the end cap's width.
    float x = 0;
    for (TurnStripItem& item : items) {
        item.x = x;
        x += w.of(item);
    }
    return x + w.end_r;
}

}  // namespace

// ---- Strip pictures ----

const PlateGeometry& plate_geometry(const std::string& name) {
    // Keyed by text and never emptied, because strip_plate holds on to references into it.
    static std::unordered_map<std::string, PlateGeometry> known;
    auto it = known.find(name);
    if (it != known.end()) return it->second;
    PlateGeometry g;
    g.index = find_ui_art(name.c_str());
    // A picture that isn't found keeps its negative index and is stored all the same, so it isn't
    // searched for again; the drawing pass skips such plates.
    if (g.index >= 0) {
        const UiArt& art = ui_art(g.index);
        g.width = art.width;
        g.height = art.height;
        for (const FixedPlate& p : kPlates) {
            if (name != p.name) continue;
            g.anchor_y = p.anchor_y;
            g.x0 = p.x0, g.y0 = p.y0, g.x1 = p.x1, g.y1 = p.y1;
        }
    }
    return known.emplace(name, g).first->second;
}

// Unscaled width, which callers multiply by their scale to centre a number. Two digits with 6
// units of ink each give 5.5 + 5.5 = 11. The advance must stay equal to that of draw_turn_digits
// or numbers drift off centre.
float measure_turn_digits(std::string_view text) {
    float w = 0;
    for (char c : text) {
        const int g = glyph_of(c);
        if (g >= 0) w += static_cast<float>(ui_art_ink_width(g)) - 0.5f;
    }
    return w;
}

// Takes x and y in 320 by 240 units and turns them into screen pixels only at the draw call. At
// scale 1 and x 100, a first digit with 6 units of ink is drawn at 99.5 and the next at 105.
// Returns the cursor past the commands added.
uint32_t draw_turn_digits(uint8_t* rdram, uint32_t cursor, std::string_view text, float x, float y, float scale,
                          float sx, float sy) {
    float pen = x - 0.5f * scale;
    for (char c : text) {
        const int g = glyph_of(c);
        if (g < 0) continue;
        cursor = draw_ui_art(rdram, cursor, g, pen * sx, y * sy, scale * sx, scale * sy);
        pen += (static_cast<float>(ui_art_ink_width(g)) - 0.5f) * scale;
    }
    return cursor;
}

// ---- Turn-order strip ----

int32_t parse_turn_test(const char* text) {
    if (!text) return 0;
    char* end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    // Text without a leading number, zero and negatives all mean no test. "12abc" gives 12 and
    // "500" gives 96; the cap is applied before narrowing, so a huge value can't wrap.
    if (end == text || n <= 0) return 0;
    return n > kMostTestTurns ? kMostTestTurns : static_cast<int32_t>(n);
}

// The shape the strip may spread over: a set ratio, the window's own, or 4:3 in other modes. While
// the window's aspect isn't positive, 2.4 stands in for it.
float hud_aspect() {
    const FixesSettings s = fixes_settings();
    if (s.aspect_mode == 1) return static_cast<float>(s.aspect_ratio);
    if (s.aspect_mode == 2) return s.window_aspect > 0 ? s.window_aspect : 2.4f;
    return 4.0f / 3.0f;
}

uint32_t turn_glow_alpha(double seconds) {
    const double pi = 3.14159265358979323846;
    // A raised cosine with a period of 0.9 seconds: 0 at the start, 35 at 0.225, 70 at 0.45 and
    // back to 0 at 0.9. The clamp keeps rounding from giving a negative value to the unsigned
    // cast.
    const double a = 70.0 * (0.5 - 0.5 * std::cos(2.0 * pi * seconds / 0.9));
    return static_cast<uint32_t>(std::clamp(a, 0.0, 70.0));
}

// Looks for the roster entry with the combatant's character id and falls back to the first entry
// with its slot index. Returns 0 when neither has a usable picture, and the drawing then leaves
// the dark backing bare.
uint32_t combatant_portrait(uint8_t* rdram, uint32_t combatant, uint32_t index) {
    const uint32_t character = usable(combatant) ? u32(rdram, combatant + game::mem::combatant::character) : 0;
    const uint32_t id = usable(character) ? u16(rdram, character) : 0;
    const uint32_t list = u32(rdram, game::mem::hud_entries), length = u8(rdram, game::mem::hud_roster_size);
    if (!usable(list) || length == 0) return 0;
    uint32_t by_index = 0;
    for (uint32_t k = 0; k < length; k++) {
        const uint32_t r = list + game::mem::combat_hud_entry::size * k;
        // Tests the record's last byte, so a list running off the end of memory stops the search
        // before a partial record is read.
        if (!in_game_range(r + game::mem::combat_hud_entry::size - 1)) break;
        const uint32_t widget = u32(rdram, r + game::mem::combat_hud_entry::portrait);
        if (!usable(widget)) continue;
        const uint32_t image = u32(rdram, widget + game::mem::widget::image);
        // Pictures without a size are passed over here because the drawing divides by width and
        // height.
        if (!usable(image) || u16(rdram, image + game::mem::image_item::width) == 0 || u16(rdram, image + game::mem::image_item::height) == 0) continue;
        if (id != 0 && u16(rdram, r + game::mem::combat_hud_entry::id) == id) return image;
        // Only remembered, not returned: a later entry may still match by id, which takes
        // precedence.
        if (by_index == 0 && u8(rdram, r + game::mem::combat_hud_entry::index) == index) by_index = image;
    }
    return by_index;
}

// Chooses how many turns to show and at what scale. Turns of this round are dropped from the end
// first; the next round gets only the room left over. The items point into round and next, so
// neither vector may be changed or destroyed while the layout is in use.
TurnStripLayout fit_turn_strip(const std::vector<TurnStripEntry>& round, const std::vector<TurnStripEntry>& next,
                               int32_t round_number, float aspect, bool at_edges) {
    static const Widths w;
    TurnStripLayout out;
    out.at_edges = at_edges;
    // At the edges the room grows with the aspect: 16:9 gives 426.7 - 112 = 314.7 units, while 4:3
    // gives 208 and is raised to 216.
    const float widest = at_edges ? std::max(aspect * 240.0f - 112.0f, 216.0f) : 216.0f;
    const std::size_t total = round.size();
    float s = 1.0f;
    std::vector<TurnStripItem>& items = out.items;
    // The most items: the round marker, the round, a more marker, the divider, the next
    // round's marker, the next round, its more marker and the end cap.
    items.reserve(total + next.size() + 6);
    auto build = [&](std::size_t shown) {
        items.clear();
        items.push_back({round_marker, nullptr, round_number, false, 0});
        for (std::size_t i = 0; i < shown; i++) items.push_back({combatant_item, &round[i], 0, false, 0});
        // The marker's value is the number of turns left out: with 8 in the round and 5 shown it
        // reads +3.
        if (shown < total) items.push_back({more_marker, nullptr, static_cast<int32_t>(total - shown), false, 0});
    };
    for (;;) {
        std::size_t shown = total;
        build(shown);
        float t = measure(items, w);
        // Widths are unscaled, so the limit is divided by the scale: 216 units at scale 0.8 hold
        // 270. The loop stops at one turn, so the current one stays even if it doesn't fit.
        while (shown >= 2 && t > widest / s) {
            shown--;
            build(shown);
            t = measure(items, w);
        }
        // The next round is shown only when nothing of this one is left out, since a gap between
        // them would misstate the order.
        if (shown == total && !next.empty()) {
            const std::size_t c = items.size();
            std::size_t n = next.size();
            auto section = [&] {
                // Cuts back to the end of this round before rebuilding, so repeated calls with a
                // smaller n don't pile up sections.
                items.resize(c);
                items.push_back({round_divider, nullptr, 0, false, 0});
                items.push_back({next_round_marker, nullptr, round_number + 1, true, 0});
                for (std::size_t i = 0; i < n; i++) items.push_back({combatant_item, &next[i], 0, true, 0});
                if (n < next.size()) items.push_back({more_marker, nullptr, static_cast<int32_t>(next.size() - n), true, 0});
            };
            section();
            t = measure(items, w);
            while (n > 0 && t > widest / s) {
                n--;
                section();
                t = measure(items, w);
            }
            // With no turn of the next round fitting, its divider and markers go too.
            if (n == 0) items.resize(c);
        }
        items.push_back({end_cap, nullptr, 0, false, 0});
        // measure adds an end cap's width, but the cap is now in the list itself, so one is taken
        // off. This call also sets the final x of the items.
        out.width = measure(items, w) - w.end_r;
        // Only a cut in this round shrinks the strip; a shortened next round is accepted. The
        // scale falls by 0.04 from 1 to 0.72, at most eight passes, and the test against 0.721
        // ends the loop despite rounding.
        if (s > 0.721f && shown < total) {
            s = std::max(s - 0.04f, 0.72f);
            continue;
        }
        break;
    }
    out.scale = s;
    const float half = out.width * s / 2.0f;
    // Keeps the left end at least 8 units from the 4:3 area's left edge by moving the strip right.
    // A half width of 170 gives 10 + 8 = 18, so the strip begins at 160 - 170 + 18 = 8; a half
    // width of 100 needs no shift.
    out.shift = at_edges ? std::max(std::ceil(half - kCentre) + 8.0f, 0.0f) : 0.0f;
    return out;
}

void upload_strip_art(uint8_t* rdram) { upload_ui_art(rdram); }
uint32_t draw_strip_art(uint8_t* rdram, uint32_t cursor, int index, float x, float y, float sx, float sy) {
    return draw_ui_art(rdram, cursor, index, x, y, sx, sy);
}

// Makes the next drawn frame read the environment again and print its log line afresh. The plate
// geometry and widths are kept.
void reset_turn_strip() {
    g_switches_read = false;
    g_log = false;
    g_test_turns = 0;
    g_last_line.clear();
}

namespace {

std::string decimal(int32_t v) { return std::to_string(v); }

// The debug line of MORVA_TURN_LOG.
std::string turn_log_line(uint8_t* rdram, uint32_t record, const std::vector<TurnStripEntry>& next) {
    // Reads the list without checking its pointer; morva_turn_order has done so before calling.
    const uint32_t count = u8(rdram, record + game::mem::combat_state::slot_count), length = u8(rdram, record + (game::mem::combat_state::turns + game::mem::turn_order::count));
    const uint32_t position = u8(rdram, record + (game::mem::combat_state::turns + game::mem::turn_order::index)), list = u32(rdram, record + (game::mem::combat_state::turns + game::mem::turn_order::list));
    std::string line = "turn order: round " + decimal(combat_round_counter()) + ", turn " +
                       decimal(static_cast<int32_t>(position) + 1) + " of " + decimal(static_cast<int32_t>(length));
    if (u32(rdram, record + game::mem::combat_state::alternate) != 0) line += " (alternate)";
    line += ":";
    char buf[32];
    for (uint32_t j = 0; j < length; j++) {
        const uint32_t i = u8(rdram, list + j);
        uint32_t id = 0;
        if (i < count) {
            const uint32_t c = u32(rdram, record + game::mem::combat_state::combatants + 4 * i);
            const uint32_t ch = usable(c) ? u32(rdram, c + game::mem::combatant::character) : 0;
            if (usable(ch)) id = u16(rdram, ch);
        }
        const char* mark = "";
        if (j == position) {
            const uint32_t c = i < count ? u32(rdram, record + game::mem::combat_state::combatants + 4 * i) : 0;
            // A star marks the listed turn whose combatant is also the record's current one; a
            // question mark shows that the two disagree.
            mark = c != 0 && c == u32(rdram, record + game::mem::combat_state::current) ? "*" : "?";
        }
        std::snprintf(buf, sizeof buf, " %s%d:%04X", mark, static_cast<int>(i), id);
        line += buf;
    }
    line += " | state " + decimal(static_cast<int32_t>(u8(rdram, game::mem::fight_state))) + ", targets [";
    for (uint32_t i = 0; i < 18; i++)
        if (u32(rdram, record + game::mem::combat_state::marks_a + 4 * i) != 0) line += " " + decimal(static_cast<int32_t>(i));
    line += " ] spell [";
    for (uint32_t i = 0; i < 18; i++)
        if (u32(rdram, record + game::mem::combat_state::marks_b + 4 * i) != 0) line += " " + decimal(static_cast<int32_t>(i));
    line += " ] | next:";
    for (const TurnStripEntry& e : next) {
        const uint32_t ch = usable(e.combatant) ? u32(rdram, e.combatant + game::mem::combatant::character) : 0;
        std::snprintf(buf, sizeof buf, " %04X", usable(ch) ? u16(rdram, ch) : 0u);
        line += buf;
    }
    return line;
}

}  // namespace

// Repeats the row's own entries up to n, starting with the second: A B C padded to 7 becomes A B C
// B C A B. An empty row stays empty, which also avoids a remainder by zero, and a longer row isn't
// cut.
void pad_turn_row(std::vector<TurnStripEntry>& row, std::size_t n) {
    const std::size_t length = row.size();
    if (length == 0) return;
    for (std::size_t k = 1; row.size() < n; k++) {
        // Copied out first because push_back may move the row's storage. The mark is cleared so
        // that repeats don't become further gold plates.
        TurnStripEntry copy = row[k % length];
        copy.current = false;
        row.push_back(copy);
    }
}

// Gathers both rounds' turns, fits them, places them and appends the draw commands. Each early
// return hands back the cursor it was given, so nothing is drawn; otherwise the caller must go on
// from the returned one.
uint32_t morva_turn_order(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    // 1. Preconditions.
    if (!turn_order_setting()) return cursor;
    const uint32_t record = u32(rdram, game::mem::combat_record);
    if (!usable(record) || combat_round_counter() < 1) return cursor;
    const uint32_t list = u32(rdram, record + (game::mem::combat_state::turns + game::mem::turn_order::list));
    const uint32_t length = u8(rdram, record + (game::mem::combat_state::turns + game::mem::turn_order::count)), position = u8(rdram, record + (game::mem::combat_state::turns + game::mem::turn_order::index));
    if (!usable(list) || position >= length) return cursor;
    upload_ui_art(rdram);
    read_switches();

    // 2, 3. This round's entries: the current turn whatever its state, later ones while alive.
    const uint32_t count = u8(rdram, record + game::mem::combat_state::slot_count);
    // Kept between frames (the strip is drawn on the game thread): a frame refills them.
    static std::vector<TurnStripEntry> round, next;
    round.clear();
    next.clear();
    const GameFunction is_dead = recomp::get_function(static_cast<int32_t>(game::fn::IsDead)),
                       flag6 = recomp::get_function(static_cast<int32_t>(game::fn::CombatantFlagBit6));
    // Starts at the current position, so turns already taken drop off the strip.
    for (uint32_t p = position; p < length; p++) {
        const uint32_t i = u8(rdram, list + p);
        if (i >= count) continue;
        const uint32_t c = u32(rdram, record + game::mem::combat_state::combatants + 4 * i);
        if (!usable(c)) continue;
        if (p != position) {
            const uint32_t ch = u32(rdram, c + game::mem::combatant::character);
            if (!usable(ch) || game_byte_call(rdram, ctx, is_dead, ch) != 0 || game_byte_call(rdram, ctx, flag6, c) != 0)
                continue;
        }
        round.push_back({c, combatant_portrait(rdram, c, i), p == position, i});
    }
    // 4. The next round as it will be played.
    for (uint8_t i : predict_next_round(rdram, ctx)) {
        const uint32_t c = i < count ? u32(rdram, record + game::mem::combat_state::combatants + 4u * i) : 0;
        next.push_back({c, combatant_portrait(rdram, c, i), false, i});
    }
    // 5. The debug line, only when the situation changed.
    if (g_log) {
        // Built before the test rows are padded, so the log shows the real order.
        std::string line = turn_log_line(rdram, record, next);
        if (line != g_last_line) {
            std::fprintf(stderr, "%s\n", line.c_str());
            g_last_line = std::move(line);
        }
    }
    if (round.empty()) return cursor;
    // 7. Layout test rows.
    if (g_test_turns > 0) {
        // Padding must come before fitting, because the layout keeps pointers to entries that a
        // growing vector would move.
        pad_turn_row(round, static_cast<std::size_t>(g_test_turns));
        pad_turn_row(next, static_cast<std::size_t>(g_test_turns));
    }
    // 8. Fitting.
    const FixesSettings settings = fixes_settings();
    const bool at_edges = settings.hud_at_edges && settings.aspect_mode != 0;
    const TurnStripLayout layout = fit_turn_strip(round, next, combat_round_counter(), hud_aspect(), at_edges);
    const float s = layout.scale;
    const float half = layout.width * s / 2.0f;

    // 9. Placement.
    const uint32_t state = u8(rdram, game::mem::fight_state);
    const bool shows_targets = state != 1 && state != 22 && state != 23;
    const uint32_t target_list = record + (state == 10 || state == 11 ? 0x4F54u : 0x4EACu);
    static std::vector<TurnStripPlacement> placed;
    placed.clear();
    for (const TurnStripItem& item : layout.items) {
        TurnStripPlacement pl;
        pl.item = item;
        // The target list is read for 18 slots only, so a higher index is never looked up. Turns
        // of the next round are checked as well and glow with the rest.
        if (item.kind == combatant_item && item.entry && item.entry->index < 18 && shows_targets)
            pl.targeted = u32(rdram, target_list + 4 * item.entry->index) != 0;
        pl.plate = &strip_plate(item_picture(item, pl.targeted, false));
        pl.left = kCentre - half + layout.shift + s * item.x;
        // Puts the anchors of pictures of different heights on one line: at scale 1 a slot's top
        // is 16 - 10.54 = 5.46 and a gold plate's is 16 - 15.086 = 0.914.
        pl.top = kLine - s * pl.plate->anchor_y;
        pl.x0 = pl.left + s * pl.plate->x0, pl.y0 = pl.top + s * pl.plate->y0;
        pl.x1 = pl.left + s * pl.plate->x1, pl.y1 = pl.top + s * pl.plate->y1;
        // Side of a square a little larger than the window's longer side, so the portrait leaves
        // no gap at the frame. A slot's window at scale 1 is 14.646 by 14.508, giving 15.646.
        pl.side = std::max(pl.x1 - pl.x0, pl.y1 - pl.y0) + s;
        placed.push_back(pl);
    }

    // 10. Drawing.
    const uint32_t width = fe::screen_width(rdram), height = fe::screen_height(rdram);
    const float sx = static_cast<float>(width) / 320.0f, sy = static_cast<float>(height) / 240.0f;
    uint32_t c = cursor;
    if (layout.at_edges) {
        const int32_t u = recomp::round_w_s((kCentre + layout.shift) * sx * 4.0f);
        // The offset in quarter pixels, negated in the upper half of the word. On a 320 wide
        // screen without shift it is 640, which gives 0xFD800000.
        const uint32_t o = 0u - (static_cast<uint32_t>(u) << 16);
        c = put_command(rdram, c, 0xE0525464u, 0x10000064u);
        c = put_command(rdram, c, 0x64000005u, 0x01000000u);
        c = put_command(rdram, c, 0x00000000u, 0x000003C0u);
        c = put_command(rdram, c, 0x64000006u, 0x00200200u);
        c = put_command(rdram, c, o, o);
    }
    c = put_flat_fill_state(rdram, c);
    // The passes run from back to front: dark backing, portraits, plates, glow, then numbers.
    // Moving one would cover what should show above it.
    for (const TurnStripPlacement& p : placed) {
        if (p.item.kind != combatant_item) continue;
        c = put_command(rdram, c, 0xFA000000u, 0x141414FFu);
        c = put_fill_rect(rdram, c, p.x0 - s, p.y0 - s, p.x1 + s, p.y1 + s, sx, sy);
    }
    c = fe::begin_game_image_mode(rdram, ctx, c);
    for (const TurnStripPlacement& p : placed) {
        if (p.item.kind != combatant_item || !p.item.entry || p.item.entry->portrait == 0) continue;
        const uint32_t image = p.item.entry->portrait;
        const float iw = static_cast<float>(u16(rdram, image + game::mem::image_item::width)),
                    ih = static_cast<float>(u16(rdram, image + game::mem::image_item::height));
        // Centres the square on the window; the excess on the sides is covered by the plate drawn
        // later.
        const float x = p.x0 + ((p.x1 - p.x0) - p.side) / 2.0f, y = p.y0 + ((p.y1 - p.y0) - p.side) / 2.0f;
        const uint32_t tint = p.item.next_round ? 175u : 255u;
        c = fe::game_call_at(rdram, ctx, game::fn::DrawImage,
                             {c, image, float_word(x), float_word(y), float_word(p.side / iw),
                              float_word(p.side / ih), tint, tint, tint, 255u});
    }
    for (const TurnStripPlacement& p : placed) {
        if (p.plate->index < 0) continue;
        c = fe::emit_sprite_mode(rdram, c, 0xFFFFFFFFu);
        c = put_command(rdram, c, 0xFA000000u, p.item.next_round ? 0xBEBEBEFFu : 0xFFFFFFFFu);
        c = draw_ui_art(rdram, c, p.plate->index, p.left * sx, p.top * sy, s * sx, s * sy);
    }
    c = put_flat_fill_state(rdram, c);
    const auto since = platform::clock().now().time_since_epoch();
    // Taken once a frame, so all targeted plates pulse together.
    const uint32_t glow = turn_glow_alpha(std::chrono::duration<double>(since).count());
    for (const TurnStripPlacement& p : placed) {
        if (!p.targeted) continue;
        // The alpha goes into the low byte; it is at most 70, so it can't spill into the colour.
        c = put_command(rdram, c, 0xFA000000u, 0xFFFFFF00u | glow);
        c = put_fill_rect(rdram, c, p.x0, p.y0, p.x1, p.y1, sx, sy);
    }
    for (const TurnStripPlacement& p : placed) {
        const int32_t kind = p.item.kind;
        if (kind != round_marker && kind != next_round_marker && kind != more_marker) continue;
        c = fe::emit_sprite_mode(rdram, c, 0xFFFFFFFFu);
        c = put_command(rdram, c, 0xFA000000u, p.item.next_round ? 0xC4C4C4FFu : 0xFFFFFFFFu);
        const float cx = p.left + (kind == round_marker ? 12.4f : 7.2f) * s;
        if (kind == more_marker) {
            const std::string text = "+" + decimal(p.item.value);
            c = draw_turn_digits(rdram, c, text, cx - 0.5f * s * measure_turn_digits(text), kLine - 5.4f * s, s, sx, sy);
            continue;
        }
        const int label = find_ui_art_literal("turn_round");
        // Without the label picture the round's number is still drawn.
        if (label >= 0) {
            const float ink = static_cast<float>(ui_art_ink_width(label));
            c = draw_ui_art(rdram, c, label, (cx - 0.5f * s * (ink + 0.5f)) * sx, (kLine - 8.4f * s) * sy, s * sx, s * sy);
        }
        const std::string text = decimal(p.item.value);
        c = draw_turn_digits(rdram, c, text, cx - 0.5f * s * measure_turn_digits(text), kLine - 3.9f * s, s, sx, sy);
    }
    if (layout.at_edges) {
        c = put_command(rdram, c, 0x64000006u, 0x00800800u);
        c = put_command(rdram, c, 0, 0);
        // Width and height are packed in quarter pixels, ten bits of whole pixels each: 320 by 240
        // gives 0x5003C0.
        c = put_command(rdram, c, 0xED000000u, (width & 0x3FFu) << 14 | (height & 0x3FFu) << 2);
    }
    return fe::begin_game_image_mode(rdram, ctx, c);
}

}  // namespace morva::menus_hud
