// The bestiary book's model: the sorted list of kinds, what the book may tell about a kind
// (drawing stage, knowledge level, fact rows, footer), the label's pulse, and the open book's
// input step (buttons with repeat, analogue, pointer, scrolling, closing).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "memory/prelude.h"
#include "bestiary.h"
#include "memory/bounds.h"
#include "placeholders.h"
#include "recomp/memory.h"
#include "memory/memory.h"
#include "memory/records/controller.h"

namespace morva::bestiary {

namespace {
namespace button = game::mem::button;
// Rows of the list on screen at once. The paging step in book_open_step and the drawing loop in
// draw_left_page use a plain 15 for the same window, so all of them have to change together.
constexpr int32_t visible_rows = 15;

// Calls the game's sound routine from within another game function. The whole register context is
// copied first and put back afterwards, so the interrupted code finds its registers as it left
// them.
void play_sound(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t stack_value) {
    const recomp_context saved = *ctx;
    // The stack pointer moves down 64 bytes so that the call's stack arguments land below the
    // frame in use. The result is sign-extended to 64 bits, the form in which a 32-bit address
    // sits in a MIPS register: 0x80100000 becomes 0xFFFFFFFF800FFFC0.
    ctx->gpr[reg::sp] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(recomp::gpr32(ctx, reg::sp) - 64)));
    game::abi::call_at(rdram, ctx, game::fn::PlaySoundEffect, {game::mem::sound_manager, sound, 0, game::abi::float_bits(1.0f), stack_value, 0});
    *ctx = saved;
}

// A kind without a description is a person when the game's data says its first id is one.
bool data_says_person(uint8_t* rdram, recomp_context* ctx, const BestiaryKind& kind) {
    // An empty set has no first element to read, so this test must come before the dereference.
    if (kind.ids.empty()) return false;
    const uint16_t id = *kind.ids.begin();
    // Only ids with 0x02 in the high byte are looked up: 0x0213 goes on, 0x0313 is answered with
    // false.
    if ((id >> 8) != 0x02) return false;
    const uint32_t table = recomp::mem_u32(rdram, game::mem::entity_table);
    if (!game::mem::valid_game_pointer(table)) return false;
    const uint32_t records = recomp::mem_u32(rdram, table + et_entities);
    if (!game::mem::valid_game_pointer(records)) return false;
    const recomp_context saved = *ctx;
    const uint32_t index = game::abi::call_at(rdram, ctx, game::fn::LookupDatabaseIndex, {id, 0, 0, 0}) & 0xFFu;
    *ctx = saved;
    // The index is compared with the table's own count before it is used to address a record, so a
    // lookup result beyond the table reads nothing.
    if (index >= recomp::mem_u8(rdram, table + et_count)) return false;
    return recomp::mem_u8(rdram, records + entity_size * index + entity_category) == 2;
}
}  // namespace

std::string BookEntry::shown_name() const { return description ? description->display_name : name; }

// Orders by the name the reader sees, not by the key of the kind. The comparison is by byte, so
// capitals sort before small letters.
bool book_entry_less(const BookEntry& a, const BookEntry& b) {
    const std::string x = a.shown_name(), y = b.shown_name();
    // std::string compares char_traits<char>, which orders bytes as unsigned.
    return x < y;
}

// Each entry points at its kind and description and copies neither. draw_bestiary_book builds the
// list anew for each frame the book is open and drops it afterwards, so new meetings and aura
// ranks show at once.
std::vector<BookEntry> build_book_entries(uint8_t* rdram, recomp_context* ctx) {
    std::vector<BookEntry> entries;
    entries.reserve(bestiary_kinds().size());
    for (const auto& [name, kind] : bestiary_kinds()) {
        BookEntry e;
        e.name = name;
        e.description = find_kind_description(name);
        e.kind = &kind;
        // A written description decides alone, even when it says the kind is no person. The game's
        // data is asked only when there is no description.
        e.person = e.description ? e.description->person != 0 : data_says_person(rdram, ctx, kind);
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), book_entry_less);
    return entries;
}

// Gives 1 to 3, the number used in the drawing's tile names. Three or four meetings give stage 2,
// five meetings or aura rank 9 give stage 3, and a person is complete from the first meeting. Rank
// 8 with two meetings is still stage 1.
int drawing_stage(const BookEntry& e) {
    const int32_t m = e.kind->meetings, a = e.kind->aura_level;
    if (e.person && m > 0) return 3;
    if (a > 8 || m > 4) return 3;
    return m >= 3 ? 2 : 1;
}

// Gives 0 to 3, and each level opens one more block in book_fact_rows. Either meetings or aura
// rank is enough to reach a level. The tests run from low to high so that the last one that holds
// wins: six meetings at rank 0 pass the first two and give 2.
int knowledge_level(const BookEntry& e) {
    const int32_t m = e.kind->meetings, a = e.kind->aura_level;
    if (e.person && m > 0) return 3;
    int k = 0;
    if (m >= 3 || a >= 3) k = 1;
    if (a >= 7 || m >= 6) k = 2;
    if (a >= 9 || m >= 10) k = 3;
    return k;
}

std::string book_count_text(std::size_t n) {
    if (n == 0) return "None met yet";
    return std::to_string(n) + (n == 1 ? " creature met" : " creatures met");
}

std::string book_footer(const BookEntry& e) {
    if (knowledge_level(e) == 3) return {};
    const int32_t a = e.kind->aura_level;
    if (a < 1) return "Fight more of them, or cast Sense Aura.";
    // The next rank that raises knowledge_level, so 3, 7 and 9 must match the thresholds there.
    // Rank 2 names 3, rank 5 names 7 and rank 8 names 9; from rank 9 on the level is 3 and the
    // function has already returned.
    const int r = a < 3 ? 3 : a < 7 ? 7 : 9;
    return "Sense Aura rank " + std::to_string(a) + ": rank " + std::to_string(r) + " tells more.";
}

std::string book_group(const BookEntry& e) { return e.description ? e.description->group : "People"; }

std::string book_description(const BookEntry& e) {
    if (e.description) return e.description->description;
    return std::string("A person of the story, met in a fight. ") + placeholder::hero_name + " has not written about them yet.";
}

// Appended, not `+`: GCC 12 reports a false out-of-bounds copy in the temporary of `+` once
// this is inlined.
std::string book_placeholder_text() {
    std::string text(placeholder::hero_name);
    text.append("'s sketch to come");
    return text;
}

// Builds three blocks in a fixed order. A block that is not yet known, or has no valid facts
// behind it, shrinks to one row with a question mark. At level 1 with valid facts that makes four
// rows: level, hit points and two unknowns.
std::vector<StatRow> book_fact_rows(const BookEntry& e, const KindFacts& f) {
    constexpr uint32_t ink = 0x40386a, unknown = 0x9a7a80, weak = 0x8e2323;
    const int k = knowledge_level(e);
    std::vector<StatRow> rows;
    if (k >= 1 && f.valid) {
        // A kind whose records share one level shows a single number, such as "12"; otherwise it
        // shows the range, such as "12 to 15".
        const std::string level = f.level_min == f.level_max
                                      ? std::to_string(f.level_min)
                                      : std::to_string(f.level_min) + " to " + std::to_string(f.level_max);
        rows.push_back({"Level", level, ink});
        rows.push_back({"Hit points", std::to_string(e.kind->max_hp), ink});
    } else {
        rows.push_back({"Level, hit points", "?", unknown});
    }
    if (k >= 2 && f.valid) {
        std::string attacks;
        for (const std::string& a : f.attacks) attacks += (attacks.empty() ? "" : ", ") + a;
        rows.push_back({"Fights with", attacks.empty() ? "none" : attacks, ink});
        // The colour depends on the exact label text set in compute_kind_facts, so a new wording
        // there has to be repeated here.
        for (const WeaknessRow& w : f.weaknesses) rows.push_back({w.label, w.value, w.label == "Weak to" ? weak : ink});
        if (f.weaknesses.empty()) rows.push_back({"Resists", "nothing in particular", ink});
    } else {
        rows.push_back({"Resistances, weapons", "?", unknown});
    }
    if (k == 3 && f.valid) {
        const auto item = [&](const char* name, int i) { return std::string(name) + " " + std::to_string(f.attributes[i]); };
        rows.push_back({"Attributes", item("Int", 0) + "   " + item("Wil", 1) + "   " + item("Dex", 2), ink});
        // The empty label makes this row read as a continuation of the one above.
        rows.push_back({"", item("End", 3) + "   " + item("Str", 4) + "   " + item("Sta", 5), ink});
    } else {
        rows.push_back({"Attributes", "?", unknown});
    }
    return rows;
}

uint32_t label_colour(bool highlighted, uint32_t frame_counter) {
    if (!highlighted) return 0x825050;
    // A triangle wave: t advances every second frame and wraps at 40, so one pulse takes 80
    // frames. p climbs from 0 to 20 and falls back, moving the colour from 0x5A3F4A to 0x978DBF.
    // At frame 60, t is 30 and p is 10, halfway down.
    const uint32_t t = (frame_counter / 2) % 40, p = t < 20 ? t : 40 - t;
    return (0x5A + p * 61 / 20) << 16 | (0x3F + p * 78 / 20) << 8 | (0x4A + p * 117 / 20);
}

// Finishes a close begun in book_open_step. The game's input stays blocked until the buttons are
// let go, so the press that closed the book does not also act on the menu beneath.
void book_closed_step() {
    BestiaryBookState& book = bestiary_book();
    book.frames_since_drawn = 0;
    if (!book.closing) return;
    uint16_t buttons = 0;
    float x = 0, y = 0;
    if (const auto sample = bestiary_services().input.last_sample) sample(&buttons, &x, &y);
    // Any held button postpones the release, but only for 90 frames; on the 91st the input is
    // handed back regardless. Without an input sampler buttons stays 0 and the release is
    // immediate.
    if (buttons != 0 && ++book.release_frames < 91) return;
    book.closing = false;
    book.release_frames = 0;
    if (const auto block = bestiary_services().input.set_game_input_blocked) block(false);
}

// Runs one frame of input and returns whether the panel is to be drawn. The selection is settled
// first, then the scroll position that follows from it, and last the closing.
bool book_open_step(uint8_t* rdram, recomp_context* ctx, int32_t n, const BookPlacement& place, float ratio_x,
                    float ratio_y) {
    BestiaryBookState& book = bestiary_book();
    book.frames_since_drawn = 0;
    const BestiaryServices& shell = bestiary_services();
    uint16_t held = 0;
    float sx = 0, sy = 0;
    if (shell.input.last_sample) shell.input.last_sample(&held, &sx, &sy);
    uint32_t b = held;
    if (sy > 0.5f) b |= button::up;
    if (sy < -0.5f) b |= button::down;

    // Keeps only buttons that were up in the previous frame. A previous value of -1 has every bit
    // set, so nothing counts as pressed.
    const uint32_t pressed = b & ~static_cast<uint32_t>(book.previous_buttons);
    // The -1 state lasts until a frame with nothing held, so a button already down when it was set
    // has no effect until it is pressed again. This must follow the line above, which needs the
    // old value.
    if (book.previous_buttons == -1) book.previous_buttons = b != 0 ? -1 : 0;
    else book.previous_buttons = static_cast<int32_t>(b);

    book.hold_frames = (b & (button::up | button::down)) ? book.hold_frames + 1 : 0;
    uint32_t moves = pressed;
    // A held direction moves once on the press, then again at frame 25 and every fifth frame after
    // it: 30, 35 and so on.
    if (book.hold_frames >= 25 && book.hold_frames % 5 == 0) moves |= b & (button::up | button::down);

    if (!book.closing) {
        if (pressed & (button::b | button::start)) {
            book.open = false;
            book.closing = true;
            play_sound(rdram, ctx, 1857, 60);
        } else {
            int32_t next = 0;
            if (n > 0) {
                next = book.selection;
                if (moves & button::up) next -= 1;
                if (moves & button::down) next += 1;
                if (pressed & button::left) next -= 15;
                if (pressed & button::right) next += 15;
                // Paging stops at the ends of the list: with 40 kinds, right from index 30 aims at
                // 45 and lands on 39.
                next = std::clamp(next, 0, n - 1);
            }
            // The sound belongs to a real change, so pushing against either end of the list stays
            // silent.
            if (next != book.selection) {
                book.selection = next;
                play_sound(rdram, ctx, 1851, 30);
            }
            // A pointer position (game-screen units) as a row of the list, or -1.
            const auto row_at = [&](float px, float py) {
                // Undoes the mapping of Page: game-screen units to pixels by the ratio, then
                // pixels to page units by offset and scale. With ratio 2, scale 2 and no offset,
                // 50 comes out as 50.
                const float x = (px * ratio_x - place.offset_x) / place.scale_x;
                const float y = (py * ratio_y - place.offset_y) / place.scale_y;
                // Written as a negated test so that a NaN, which fails every comparison, also ends
                // up as -1.
                if (!(x >= 30.0f && x <= 142.0f && y >= 61.0f && y < 203.0f)) return -1;
                // Rows are 9.4 units high: y = 80 gives 19 / 9.4, row 2, and with top_row 5 that
                // is entry 7. The bound by n rejects the blank space under a short list.
                const int32_t row = static_cast<int32_t>((y - 61.0f) / 9.4f) + book.top_row;
                return row >= 0 && row < n ? row : -1;
            };
            float px = 0, py = 0;
            int serial = 0;
            // The serial tells a new movement from a pointer at rest. Without it a resting pointer
            // would pull the selection back to its row each frame and the buttons could not move
            // it.
            if (shell.input.pointer_position && shell.input.pointer_position(&px, &py, &serial) && serial != book.pointer_move_serial) {
                book.pointer_move_serial = serial;
                const int32_t row = row_at(px, py);
                if (row >= 0 && row != book.selection) {
                    book.selection = row;
                    play_sound(rdram, ctx, 1851, 30);
                }
            }
            if (shell.input.pointer_click && shell.input.pointer_click(&px, &py, &serial) && serial != book.pointer_click_serial) {
                book.pointer_click_serial = serial;
                const int32_t row = row_at(px, py);
                if (row >= 0) book.selection = row;
            }
        }
    }
    // Scrolls only as far as needed to show the selection: with top_row 0, selecting index 15
    // makes top_row 1.
    if (book.selection < book.top_row) book.top_row = book.selection;
    else if (book.selection >= book.top_row + visible_rows) book.top_row = book.selection - (visible_rows - 1);
    // Keeps the window inside the list: 40 kinds allow a top row of at most 25, and 15 or fewer
    // hold it at 0.
    book.top_row = std::clamp(book.top_row, 0, std::max(0, n - visible_rows));
    if (book.closing) {
        // Tests the real buttons, not the directions derived from the stick. If one is still down,
        // closing stays set and book_closed_step completes the release on later frames.
        if (held == 0) {
            book.closing = false;
            if (shell.input.set_game_input_blocked) shell.input.set_game_input_blocked(false);
        }
        return false;
    }
    return true;
}

}  // namespace morva::bestiary
