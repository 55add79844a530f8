#pragma once
// The bestiary's play-time side: the per-frame upkeep of the table of creature kinds, the
// Sense Aura hook and the creature name readers, and the book's view state.
//   table_step.cpp    BestiaryTable: fights counted by kind, the title's emptying, the book's
//                     close when it is no longer drawn, the developer test fill
//   names.cpp         read_creature_name, fix_creature_name, morva_bestiary_sense_aura
//   facts.cpp         kind_descriptions and their lookup, compute_kind_facts
//   drawings.cpp      "bestiary.bin": its tiles read once, a kind's drawing copied and drawn
//   kind_rows.inc     the 113 kind descriptions
//   book.cpp          the book's list, what it tells of a kind, the label's pulse, the input
//   book_draw.cpp     draw_bestiary_book: the label, the panel, both pages
//   pause_menu.cpp    the pause menu's down, up and choose hooks for the bestiary label
//   placeholders.h    the names only the cartridge holds, as marked placeholders
//   services.cpp      what the shell hands to the bestiary at start
// The table itself and its record per save live with the native saves (saves/saves.h).
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "host/services.h"
#include "memory/records/characters.h"
#include "memory/records/combat.h"
#include "recomp/context.h"
#include "saves/saves.h"

namespace morva {
// What the bestiary takes from the shell: filled once at start; tests put doubles in it.
struct BestiaryServices {
    host::InputServices input;   // the book's pad and pointer, the game's input held back
    host::PacksServices packs;   // the drawings' pack file
};
void set_bestiary_services(const BestiaryServices& services);
const BestiaryServices& bestiary_services();
}  // namespace morva

namespace morva {

// The book's view state, one for the run; the book owns its meaning, the table's upkeep and
// the loads reset it.
struct BestiaryBookState {
    bool highlighted = false;
    bool open = false;
    bool closing = false;
    int32_t selection = 0;
    int32_t top_row = 0;
    int32_t previous_buttons = -1;
    int32_t hold_frames = 0;
    int32_t frames_since_drawn = 0;
    int32_t pointer_move_serial = 0;
    int32_t pointer_click_serial = 0;
    int32_t release_frames = 0;
};
BestiaryBookState& bestiary_book();
// Back to closed, the game's input left as it is.
void reset_bestiary_book();
// Back to closed; an open or closing book first gives the game its input back.
void close_bestiary_book();

// The pause menu's button hooks (a1 the menu widget): 1 in v0 when the press was handled.
void morva_pause_menu_down(uint8_t* rdram, recomp_context* ctx);
void morva_pause_menu_up(uint8_t* rdram, recomp_context* ctx);
void morva_pause_menu_choose(uint8_t* rdram, recomp_context* ctx);
// The menu entry that was current when the label took the highlight (the list shows it as not
// selected); 0 when none. The book's reset forgets it.
uint32_t remembered_pause_entry();
void forget_pause_entry();

// A creature's name from its character record (0 allowed): at most 40 characters, in the
// spelling of the game data; empty when it cannot be read.
std::string read_creature_name(uint8_t* rdram, uint32_t character);
// The Sense Aura hook: a0 the combatant, a1 the spell's rank. Changes no register.
void morva_bestiary_sense_aura(uint8_t* rdram, recomp_context* ctx);
// Puts the Sense Aura hook in its slot.
void install_bestiary_hooks();

namespace bestiary {

// Once per game frame from the overlay pass.
void BestiaryTable(uint8_t* rdram, recomp_context* ctx);
// The step's flags and the switches' values as at the start of a run (tests).
void reset_table_step();

// Game memory the step reads.
inline constexpr uint32_t most_combatants = 32;
inline constexpr uint32_t et_count = game::mem::character_header::count, et_entities = game::mem::character_header::rows,
                          entity_size = game::mem::character_row::size;
inline constexpr uint32_t entity_name = game::mem::character_row::name, entity_name_most = 21,
                          entity_category = game::mem::character_row::category, entity_level = game::mem::character_row::level;
inline constexpr uint32_t character_name = game::mem::character::name;
inline constexpr uint32_t name_most = 40;

// One row of the kind descriptions: the game's spelling (the key), the name the book shows, the
// group heading, the hero's description and whether the kind is a person of the story.
struct KindDescription {
    const char* game_name;
    const char* display_name;
    const char* group;
    const char* description;
    uint64_t person;
};
std::span<const KindDescription> kind_descriptions();
// Exact, case-sensitive; none when the kind has no row.
const KindDescription* find_kind_description(const std::string& game_name);

struct WeaknessRow {
    std::string label;  // "Weak to", "Resists" or "Immune to"
    std::string value;  // the element, with " (takes N%)" unless immune
};
// What the game's entity records of a kind's ids tell: the level range, and of the first
// record of the highest level its attributes (Int, Wil, Dex, End, Str, Sta), attacks and up to
// two weaknesses.
struct KindFacts {
    bool valid = false;
    int32_t level_min = 1000;
    int32_t level_max = 0;
    int32_t attributes[6] = {};
    std::vector<std::string> attacks;
    std::vector<WeaknessRow> weaknesses;
};
// Calls the game's LookupDatabaseIndex on `ctx`, which is given back unchanged.
KindFacts compute_kind_facts(uint8_t* rdram, recomp_context* ctx, const std::set<uint16_t>& ids);

// The drawings file: tiles by name (a later entry of a name wins) and the pixel data.
struct DrawingTile {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t offset = 0;
};
struct DrawingsFile {
    std::map<std::string, DrawingTile> tiles;
    std::vector<uint8_t> pixels;
    uint32_t count = 0;
};
enum class DrawingsRead { read, not_drawings, short_directory };
DrawingsRead parse_drawings(const std::vector<uint8_t>& file, DrawingsFile& out);
// Reads "bestiary.bin" of the pack "velmaran" through the shell, once per run.
void load_bestiary_drawings();
const DrawingsFile& bestiary_drawings();
void reset_bestiary_drawings();
// The game name's ASCII letters (lower case) and digits.
std::string drawing_key(const std::string& game_name);

// The pause menu's placement: a design point (x, y) lies at framebuffer pixel
// (offset_x + scale_x * x, offset_y + scale_y * y).
struct BookPlacement {
    float offset_x = 0, offset_y = 0, scale_x = 1, scale_y = 1;
    uint8_t alpha = 255;
};
// Copies the kind's tiles at `stage` into the frame's tile buffer and draws them over design
// (154, 52)-(280, 92); `drawn` tells whether any tile was.
uint32_t draw_kind_drawing(uint8_t* rdram, uint32_t cursor, const std::string& key, int stage, uint32_t frame_counter,
                           const BookPlacement& place, bool& drawn);

// One kind in the book's list.
struct BookEntry {
    std::string name;                              // the table's key
    const KindDescription* description = nullptr;  // none: no row for the name
    const BestiaryKind* kind = nullptr;
    bool person = false;
    std::string shown_name() const;
};
// Shown names in byte order, a proper prefix first.
bool book_entry_less(const BookEntry& a, const BookEntry& b);
// Every kind of the table, sorted; the person flag from the description, else from the data.
std::vector<BookEntry> build_book_entries(uint8_t* rdram, recomp_context* ctx);
int drawing_stage(const BookEntry& e);
int knowledge_level(const BookEntry& e);
std::string book_count_text(std::size_t n);
// Empty when the book tells everything already.
std::string book_footer(const BookEntry& e);
std::string book_group(const BookEntry& e);
std::string book_description(const BookEntry& e);
std::string book_placeholder_text();
struct StatRow {
    std::string label, value;
    uint32_t colour;  // RGB
    bool operator==(const StatRow&) const = default;
};
std::vector<StatRow> book_fact_rows(const BookEntry& e, const KindFacts& facts);
// The label's colour (RGB): plain, or pulsing over 80 frames while highlighted.
uint32_t label_colour(bool highlighted, uint32_t frame_counter);
// A closed book's frame: a closing book waits for the buttons' release (at most 90 frames).
void book_closed_step();
// An open book's input on a list of n entries; false when the book is closing (nothing drawn).
bool book_open_step(uint8_t* rdram, recomp_context* ctx, int32_t n, const BookPlacement& place, float ratio_x,
                    float ratio_y);

// The book's frame over the pause menu at `place` (and the overlay's frame counter): the new
// display-list end. The second form takes the pause menu's placement as the pages saw it and
// the overlay's frame counter.
uint32_t draw_bestiary_book(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const BookPlacement& place,
                            uint32_t frame_counter);
uint32_t draw_bestiary_book(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);

}  // namespace bestiary
}  // namespace morva
