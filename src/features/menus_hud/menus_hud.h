#pragma once
// The in-game menus and the combat HUD.
// The menus' data: the rows the item, spell and skill lists turn into, their tabs, sort and
// group headings.
//   memory.cpp   game strings and the weapon and armour tables, read through typed accessors
//   rows.cpp     building one row per list entry, the tab counts, the group headings
//   sort.cpp     the three sort orders and selecting a sorted row for the game
//   card.cpp     the page placement, the card background, the detail card, the game's
//                label texts with their fallbacks and the "On" mark
//   texts.cpp    the item picture cache and its release, the game's text blocks and the
//                spell, potion and action descriptions
//   stat_table.cpp  the training stat table above the skills list, its message and the text
//                of a game text widget
//   pages.cpp    the spells and skills pages
//   menu_draw.cpp  the menu's picture: tabs, chips, title, rows, scroll bar, footers; the
//                guarded call of a game object's virtual operation
//   item_details.cpp  the item details card
//   menu_frame.cpp  the menu's frame: per-mode state, presses, selection, scrolling, pointer,
//                detail hand-over and the attribute raising panel
//   hint_bar.cpp the button hint bar, the hint for a selected item and the attributes page
//   list_hooks.cpp  the hooks of the game's list and text widgets (lists left to the native
//                menu, the panel count, pointer hover, pop-up texts) and list portraits
// The combat HUD's bookkeeping: the rounds of a fight and combat-log.txt, the battle message
// log, the regrouping of each round's turns and the next round's prediction, and the steering
// of a combatant's approach.
//   combat_log.cpp         the round counter, the tie-break ranks and their shuffle, a fight's
//                          fresh start and the combat-log.txt lines
//   battle_log.cpp         the combat messages caught, filtered, coloured, wrapped and stored
//   turn_groups.cpp        each round's turns ordered by rank inside their phases, and the
//                          next round as it will be played
//   approach_steering.cpp  the walk step's progress threshold, steering around combatants,
//                          free places beside a target, the close count and the movement log
//   combat_log_lines.cpp   the last combat log lines on the fight's screen, the movement log
//   hud_records.cpp        the field HUD's state and pieces
//   hooks.cpp              the hooks put in their game slots
//   services.cpp           what the shell hands to the menus and the HUD at start
//   local.h      the game addresses and helpers the files share (inside the area)
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menus_hud/battle_log_run.h"
#include "hd_text/hd_text.h"
#include "host/services.h"
#include "memory/records/widgets.h"
#include "recomp/context.h"

namespace morva {
// What the menus and the combat HUD take from the shell: filled once at start; tests put doubles in it.
struct MenusHudServices {
    host::InputServices input;         // pointer, keyboard mode, buttons held down
    host::SettingsServices settings;   // the graphics settings they read and write, the settings folder
    host::PacksServices packs;         // whether the redrawn art is there
};
void set_menus_hud_services(const MenusHudServices& services);
const MenusHudServices& menus_hud_services();

// --- The field HUD's records (the overlay's field HUD pass reads and clears them) ---

// The statics of the field HUD pass (besides combat_overlay_on and card_top of OverlayState).
struct FieldHudState {
    int scroll_hold = 0;             // frames the conversation START mode stays off after a scroll screen
    uint8_t last_logged_mode = 0xFF;
    int list_page_hold = 0;          // frames the native list page stays alive
    int idle_frames = 0;             // frames since the native menus last loaded an item picture
    bool mode_log = false, card_right = false, switches_read = false;
    // Filled by the game's hooks during its frame, read and cleared by the pass.
    struct {
        bool seen = false;
        int x = 0, y = 0, w = 0, h = 0;
    } combat_menu_box;
    bool combat_menu_lists_items = false;
    uint32_t trade_screen = 0, list_screen = 0, list_clip_record = 0;
    uint32_t page_extra_buttons = 0;
    // Native page inputs, set around each draw_game_menu call.
    bool page_paired = false, page_trade = false, page_other_focused = false, page_blocked = false;
};
FieldHudState& field_hud_state();
// What the HUD calls of the native menus and the bestiary; each empty member does nothing.
struct HudPieces {
    // A row of hint pictures (picture indices; negative skipped) on a panel: the new cursor.
    uint32_t (*draw_hint_bar)(uint8_t* rdram, uint32_t cursor, const PanelSighting& panel, const int* pictures,
                              int count, float x, float y, bool centred, bool plate) = nullptr;
    // A row centred on the trade panel at its design y.
    uint32_t (*draw_trade_hint_row)(uint8_t* rdram, uint32_t cursor, const int* first, const int* last,
                                    float y) = nullptr;
    uint32_t (*draw_game_menu)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int page_kind, uint32_t list,
                               uint32_t presses, uint32_t trade, uint32_t trainer) = nullptr;
    // The picture index that names what A does to the highlighted item of a list, or -1.
    int (*selected_item_hint)(uint8_t* rdram, uint32_t list) = nullptr;
    uint32_t (*draw_attributes_panel)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) = nullptr;
    // Page 0 items, 1 spells, 2 skills: that page's detail panel with its caption.
    uint32_t (*draw_details)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int page, uint32_t list) = nullptr;
    uint32_t (*draw_bestiary_book)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) = nullptr;
    bool (*bestiary_book_closed)() = nullptr;  // closed and not waiting after closing; none: true
    bool (*key_help_shown)() = nullptr;        // the front end's key-help page; none: not shown
};
HudPieces& hud_pieces();


// --- Combat log lines and the movement log ---

// One coloured run of a combat log line (colour 0xRRGGBB): the battle message log's own.
using CombatLogPiece = menus_hud::BattleLogRun;
using CombatLogLine = menus_hud::BattleLogLine;
// What the combat bookkeeping offers the overlay; each empty member: no lines, no log file.
struct CombatLogServices {
    // The number of lines the battle message log holds, and line i of them, oldest first.
    std::size_t (*line_count)() = nullptr;
    const CombatLogLine* (*line)(std::size_t i) = nullptr;
    // Where the battle message log wraps its lines (design units).
    void (*set_wrap_width)(float right) = nullptr;
    // The movement log file named by MORVA_COMBAT_MOVE_LOG, or null.
    std::FILE* (*open_combat_move_log)() = nullptr;
};
CombatLogServices& combat_log_services();
uint32_t draw_combat_log_lines(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, float card_top,
                               bool menu_measured);
// The right edge last given to the battle message log.
float combat_log_right();
void log_combat_moves(uint8_t* rdram);

// The log lines' edge, the services and the movement log as at the start of a run (tests).
void reset_combat_log_lines();
}  // namespace morva

namespace morva::menus_hud {

// ---- Game memory ----

// A game string's characters: at most `most`, stopping at a zero byte or at the end of
// usable game memory. Empty when the address is not in game memory.
std::string game_string(uint8_t* rdram, uint32_t address, std::size_t most);
// The same text into `out`, whose storage is used again (for callers that read one text after
// another).
void game_string_into(uint8_t* rdram, uint32_t address, std::size_t most, std::string& out);

// The game's item tables, the weapon table and the armour table, read where the game's own
// lookups and item set-up read them: 52-byte rows matched by the item id they begin with.
struct ItemTable {
    uint32_t rows = 0;   // the row array (0 when the table cannot be read)
    uint32_t count = 0;  // its row count
};
ItemTable weapon_table(uint8_t* rdram);
ItemTable armour_table(uint8_t* rdram);
// The first row of `table` with item id `id`, or 0.
uint32_t find_item_row(uint8_t* rdram, const ItemTable& table, uint16_t id);
// A table's rows by item id, the first of equal ids kept: built once for a frame's rows.
class ItemTableIndex {
public:
    void build(uint8_t* rdram, const ItemTable& table);
    uint32_t find(uint16_t id) const;  // the row, or 0
private:
    std::vector<std::pair<uint16_t, uint32_t>> by_id_;
};

// ---- Rows ----

enum : int { mode_items = 0, mode_spells = 1, mode_skills = 2 };
enum : int { sort_list = 0, sort_kind = 1, sort_name = 2 };
inline constexpr int max_tabs = 7;
inline constexpr uint32_t max_list_entries = 220;  // a longer list gives no rows

// One row of a list: an entry of the game's list, or a group heading. Rows own their strings
// and are moved, never copied, through a frame.
struct MenuRow {
    uint64_t entry = 0;        // the list entry widget (sign-extended)
    uint64_t item_record = 0;  // the entry's word +0x7C
    int32_t list_index = 0;
    int32_t tab = 0;
    int32_t category = 0;
    uint8_t heading = 0;
    std::string name;
    std::string name_lower;
    int32_t item_id = 0;
    int32_t value = 0;
    int32_t modifier = 0;
    uint64_t aux_record = 0;
    uint64_t holder_picture = 0;
    uint64_t marker_widget = 0;
    std::string stat_text;
    std::string count_text;
    uint8_t usable = 0;
};

// Every row of a list with the number of rows per tab and the first row of each tab (its
// index in `rows`, -1 when the tab has none). count[0] counts all rows.
struct MenuRows {
    std::vector<MenuRow> rows;
    std::array<int, max_tabs> count{};
    std::array<int, max_tabs> first{};
};


// Builds one row per usable entry of `list_data` in `mode`. A list data that cannot be read,
// an unusable entry array or a list of more than 220 entries gives no rows.
void build_menu_rows(uint8_t* rdram, uint32_t list_data, int mode, MenuRows& out);

// The tab and group of an item type (the high byte of its id).
int item_tab(uint32_t type);
int item_category(uint32_t type);
// The tab (and group) of a spell school.
int spell_tab(uint32_t school);
// The group label of a row in `mode`.
const char* group_label(int mode, const MenuRow& row);
extern const char* const item_category_labels[16];
extern const char* const skill_labels[12];

// The sort a list gets: by kind with a shop or a trainer, list order in the character skills
// list, else the player's setting (clamped to 0..2).
int choose_sort(bool shop_or_trainer, bool character_skills, int setting);

// The rows of `tab` (all with `all_tabs` or on tab 0), moved out of `all`, sorted and with
// their group headings: the visible rows.
std::vector<MenuRow> visible_menu_rows(std::vector<MenuRow>&& all, int tab, bool all_tabs, int mode, int sort);

// Puts a heading before the first row and before each change of group, when the rows are
// sorted by kind and hold more than one group.
void insert_menu_headings(std::vector<MenuRow>& rows, int mode, int sort);

// ---- Sort ----

// Sorts rows in place, stably, in `mode` (0 list order, 1 kind then name, 2 name).
void sort_menu_rows(std::vector<MenuRow>& rows, const int& mode);
// The same order on indexes into `rows` (stable on the order given).
void sort_menu_row_order(const std::vector<MenuRow>& rows, std::vector<uint32_t>& order, int mode);
// Whether row a comes before row b in `mode`.
bool menu_row_precedes(const MenuRow& a, const MenuRow& b, int mode);

// Makes visible row `index` the game's selection: its list index goes to the list data's
// selected index, `index` to `selected_row` and its entry to `selected_entry`. A heading, an
// index outside the rows or a list data that cannot be written changes nothing.
void select_menu_row(const std::vector<MenuRow>& visible, uint8_t* rdram, uint32_t list_data, int& selected_row,
                     uint64_t& selected_entry, int index);

// ---- Detail card ----

// Where the game's menu window puts its 320 x 240 page on the game screen, and its opacity
// (0 while the window is not shown). Filled each frame by whoever recognises the window.
struct MenuPage {
    float origin_x = 0, origin_y = 0, scale_x = 1, scale_y = 1;
    uint8_t alpha = 0;
};
MenuPage& menu_page();

struct DetailLine {
    std::string label, value;
};
// Rows the menu frame adds below a page's own rows for one frame.
std::vector<DetailLine>& menu_detail_lines();

inline constexpr int32_t colour_label = 0x7B5560, colour_text = 0x40386A, colour_attribute = 0x825050,
                         colour_worse = 0x8E2323, colour_better = 0x2F6B3A, colour_on = 0x6B4A9A;

// A picture filling the page rectangle (x1, y1)-(x2, y2), its corners rounded to screen
// pixels; a picture the table lacks is left out.
uint32_t draw_page_picture(uint8_t* rdram, uint32_t cursor, const char* name, float x1, float y1, float x2, float y2);
// A text at page point (x, y) with the page's alpha.
uint32_t draw_page_text(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const std::string& text, float x, float y,
                        float scale, int32_t rgb, bool right_align = false, bool centre = false, int alpha = -1);
// The same text-space distance the text kit measures in, for a page distance from x1 to x2.
float page_text_width(uint8_t* rdram, float x1, float x2);

uint32_t draw_card_panel(uint8_t* rdram, uint32_t cursor);
uint32_t draw_detail_card(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const std::string& title,
                          const std::string& subtitle, const std::string& body, const std::vector<DetailLine>& rows);
// Entry `id` of the game's label texts (at most 60 characters), or `fallback` when it is
// missing or empty.
std::string game_label(uint8_t* rdram, uint32_t id, const std::string& fallback);
uint32_t draw_details_on_mark(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);

// ---- Item pictures and text blocks ----

// The game image of an item's picture (0 for none), loaded once while pages keep asking.
uint32_t item_picture(uint8_t* rdram, recomp_context* ctx, uint16_t id);
// The field HUD's frame: once seven frames passed without a lookup and no menu claims the
// buttons, every cached image is given back.
void item_pictures_frame(uint8_t* rdram, recomp_context* ctx, bool menu_claims_buttons);
const std::map<uint16_t, uint32_t>& item_picture_cache();

// The game's text blocks on the cartridge: address, stored size and number of texts.
struct TextBlock {
    uint32_t address, size, count;
};
inline constexpr TextBlock item_description_block{0xB1FCEC70, 0xED0, 82};
inline constexpr TextBlock spell_description_block{0xB1FCFE30, 0x13A0, 55};
inline constexpr TextBlock skill_description_block{0xB1FD11D0, 0x790, 18};
inline constexpr TextBlock potion_description_block{0xB1FD1960, 0xA80, 15};
// Up to `count` texts of a block (never more than the block holds); empty when it cannot be
// loaded.
std::vector<std::string> read_text_table(uint8_t* rdram, recomp_context* ctx, uint32_t address, uint32_t size,
                                         uint32_t count);
// A block's texts, loaded on first use and kept; a failed load is tried again next time.
const std::vector<std::string>& cached_text_block(uint8_t* rdram, recomp_context* ctx, const TextBlock& block);

// The game's description of a spell (0x1xxxx, 0x3xxxx), potion (0x2xxxx) or combat action
// (0x4xxxx); empty for anything else.
std::string game_description_text(uint8_t* rdram, recomp_context* ctx, uint32_t key);

// ---- Training stat table ----

struct StatTableState {
    bool active = false;
    int32_t row = 0;
    int32_t confirm_row = -1;
    std::string message;
    int32_t message_frames = 0;
};
StatTableState& stat_table();
inline constexpr int32_t stat_message_frames = 150;
extern const char* const stat_abbreviations[6];
extern const char* const stat_names[6];

uint32_t draw_stat_table(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int alpha);
void show_stat_table_message(uint8_t* rdram, recomp_context* ctx, const std::string& text);
// The characters of a game text widget (at most 60), or empty.
std::string game_widget_text(uint8_t* rdram, uint32_t widget);

// ---- Spells and skills pages ----

uint32_t draw_spell_details(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t list_screen);
uint32_t draw_skill_details(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t list_screen);

// ---- Rounds and combat-log.txt ----

// 0 until the first fight starts, 1 at each fight's start, one more each new round.
int32_t combat_round_counter();
// Entry i is the rank of combatant index i: a permutation of 0..31, lower acts earlier.
const std::array<uint8_t, 32>& turn_tiebreak_ranks();
// Refills the ranks with 0..31 and shuffles them with the process's generator.
void shuffle_turn_tiebreak();
// Seeds the generator (tests); without it the first shuffle seeds it from std::random_device.
void seed_turn_tiebreak(uint32_t seed);
// A fight starts: the battle log and its repeat filter emptied, combat-log.txt begun anew in
// the settings folder (none when it cannot be opened).
void reset_battle_log();
// One line of combat-log.txt, flushed at once; nothing when the file is not open.
void write_combat_log_line(std::string_view text);
// The game's round calls: 0 at a fight's set-up, non-zero at each next round.
void morva_combat_round(int32_t next);

// ---- Battle message log ----

// Colours of the log (0xRRGGBB).
inline constexpr uint32_t colour_header = 0xD8B070, colour_plain = 0xEADFC8, colour_party = 0x8CBCFF,
                          colour_enemy = 0xFF8A78, colour_loses = 0xFFA040, colour_gains = 0x86DC86,
                          colour_number = 0xD8B070;

// Appends `text` to the line: joined to the last run when that has the same colour.
void append_battle_log_run(BattleLogLine& line, std::string_view text, uint32_t colour);
// Wraps the runs (one message or one header) to the wrap width and stores the lines, the
// oldest dropped beyond 64. `font` has sheet 28 selected; widths are the menu kit's at 0.62.
void append_battle_log_lines(uint8_t* rdram, recomp_context* ctx, uint32_t font, const std::vector<BattleLogRun>& runs);
// For the log's drawer: the stored lines, oldest first, and the width it wraps to (design
// units), which the drawer sets.
const std::deque<BattleLogLine>& battle_log_lines();
std::size_t battle_log_line_count();
float battle_log_wrap_width();
void set_battle_log_wrap_width(float width);

// ---- Turn-order groups ----

// Sorts combatant indices by ascending tie-break rank.
void sort_by_tiebreak(uint8_t* first, uint8_t* last);
// The next round's turn list as the game will build it and the regrouping will order it.
std::vector<uint8_t> predict_next_round(uint8_t* rdram, recomp_context* ctx);

// ---- Approach steering ----

// A place on a ring around `target` that no other combatant takes, nearest to `mover`.
bool find_free_spot_near(uint8_t* rdram, uint32_t mover, uint32_t target, float& x, float& z);
// The file MORVA_COMBAT_MOVE_LOG names, opened for writing; none when unset, empty or not
// writable. The caller owns it.
std::FILE* open_combat_move_log();

// ---- Strip pictures ----

// A plate picture's size (design units), the line a row of plates is aligned on and its
// portrait window, relative to its top-left corner. index -1 and zeros for a missing picture.
struct PlateGeometry {
    int32_t index = -1;
    float width = 0, height = 0, anchor_y = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Looked up once per name, then kept for the whole run.
const PlateGeometry& plate_geometry(const std::string& name);
// The advance of `text` in digit pictures at scale 1 (characters without a picture add 0).
float measure_turn_digits(std::string_view text);
// `text` in digit pictures, its left pen at design x and top at design y; the new cursor.
uint32_t draw_turn_digits(uint8_t* rdram, uint32_t cursor, std::string_view text, float x, float y, float scale,
                          float sx, float sy);

// ---- Turn-order strip ----

struct TurnStripEntry {
    uint32_t combatant = 0;
    uint32_t portrait = 0;  // the portrait image, 0 for none
    bool current = false;
    uint32_t index = 0;
};
enum TurnItemKind : int32_t {
    round_marker = 0, combatant_item = 1, more_marker = 2, round_divider = 3, next_round_marker = 4, end_cap = 5
};
struct TurnStripItem {
    int32_t kind = 0;
    const TurnStripEntry* entry = nullptr;
    int32_t value = 0;
    bool next_round = false;
    float x = 0;
};
struct TurnStripPlacement {
    TurnStripItem item;
    const PlateGeometry* plate = nullptr;
    float left = 0, top = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the portrait window
    float side = 0;
    bool targeted = false;
};
// A fitted strip: the scale, the total width at scale 1 and the rightward shift at edges.
struct TurnStripLayout {
    float scale = 1;
    float width = 0;
    float shift = 0;
    bool at_edges = false;
    std::vector<TurnStripItem> items;
};
// This round's rows fitted into the width the picture allows.
TurnStripLayout fit_turn_strip(const std::vector<TurnStripEntry>& round, const std::vector<TurnStripEntry>& next,
                               int32_t round_number, float aspect, bool at_edges);
// The picture's aspect by the graphics settings (4/3, the fixed ratio, or the window's).
float hud_aspect();
// The glow's alpha at t seconds of the steady clock.
uint32_t turn_glow_alpha(double seconds);
// The portrait image of combatant index i (0 for none).
uint32_t combatant_portrait(uint8_t* rdram, uint32_t combatant, uint32_t index);
// MORVA_TURN_TEST: the rows' padded length, 0 to 96.
int32_t parse_turn_test(const char* text);
// Pads a non-empty row to n entries with copies of entries 1, 2, ... (mod its length), not current.
void pad_turn_row(std::vector<TurnStripEntry>& row, std::size_t n);
// The strip appended at `cursor` after the game's own turn-order display; the new cursor.
uint32_t morva_turn_order(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);

// ---- Party roster plates ----

// The game's portrait bar (a0 cursor, a1 direction): 1 with v0 the new cursor when the
// edition drew it (or it is out of sight), 0 when the game draws its own.
uint32_t morva_party_roster(uint8_t* rdram, recomp_context* ctx);

// ---- Combat description box ----

// Called by the overlay pass every frame: the box beside the combat menu in a frame in which
// the game drew it; the new cursor.
uint32_t draw_combat_description(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
// The word step of the box's wrap: `word` joins `line`, or `line` is stored and the word
// begins the next; a word that begins a line is never measured.
void wrap_description_word(uint8_t* rdram, recomp_context* ctx, std::string& word, std::string& line,
                           std::vector<std::string>& lines, uint32_t font, float width);
// How many of an item the party carries (0 when the inventory cannot be asked).
int32_t pack_item_count(uint8_t* rdram, recomp_context* ctx, uint32_t item);
// The picture of an item, one kept; released seven frames after the combat menu is gone.
uint32_t combat_icon_image(uint8_t* rdram, recomp_context* ctx, uint16_t item);
const std::vector<std::string>& combat_description_lines();
uint32_t combat_icon_cached();

// ---- Hit-point rows and tired mark ----

// One row text at x, its characters one by one through the game's clipped text routine at
// 0.75 with the bar's remembered position and clip values; the new cursor.
uint32_t draw_hp_row_text(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t font, std::string_view text,
                          float x, float y);
// After the hit-point bar's children: the END, STA and VIG rows; the new cursor.
uint32_t morva_hp_bar_rows(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
// "zZ" in the top right corner of a portrait frame (game screen pixels); the new cursor.
uint32_t draw_tired_mark(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, float x, float y, float width,
                         float margin, float unit);
// The combat frames' call (design units, the screen size and the frame's units ux, uy).
uint32_t draw_tired_marker(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int x, int y, int w, int h,
                           int screen_w, int screen_h, float ux, float uy);

// Puts the hooks in their slots (rounds, regrouping, battle log, steering, close count).
void install_menus_hud_hooks();
// Every record as at program start, the file closed (tests).
// ---- Menu drawing ----

// Calls virtual operation `operation` of `object` (its table at the widget's vtable word; one
// mem::virtual_entry per operation) with the adjusted object and `words` (at most
// seven). Nothing when the object or table is unusable or the table names no function.
std::optional<uint32_t> call_game_virtual(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t operation,
                                          std::initializer_list<uint32_t> words);

// What the menu frame hands the drawing each frame.
struct MenuDrawState {
    int mode = mode_items;
    bool shop = false, trainer = false;
    bool shop_member_side = false;  // a shop showing the member's list
    bool character_skills = false;  // the character screen's skills list
    bool embedded = false;          // the training form
    bool in_shop = false;
    bool list_unfocused = false;
    bool details_on = false;
    int sort = sort_list;
    int tab = 0, tab_count = 0;
    std::array<int, max_tabs> tab_rows{};        // rows per tab
    std::array<uint32_t, max_tabs> tab_icons{};  // each tab's icon picture (0 for none)
    std::vector<MenuRow> rows;                   // the visible rows
    int first_row = 0, selected_row = -1;
    uint32_t list_widget = 0, list_data = 0;
    int stat_message_frames = 0;
    bool stat_active = false, raise_armed = false;
};
// The rows the window shows at once.
int menu_window_rows(bool character_skills);
// Appends the menu's picture over `menu_page`; `extra_buttons` gets the buttons the attribute
// panel claims. The new cursor.
uint32_t draw_menu(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const MenuDrawState& state,
                   uint32_t& extra_buttons);

// ---- In-game menu frame ----

// What the menu keeps per mode (items, spells, skills) between frames.
struct MenuListState {
    int32_t tab = 0;
    int32_t first_row = 0;
    uint64_t list = 0;         // the list widget last shown
    uint64_t item_record = 0;  // the selected row's record, item id and list index
    int32_t list_index = 0;
    int32_t item_id = 0;
};
MenuListState& menu_list_state(int mode);
// The menu-wide cells: the caller's flags around the call, the buttons the attribute panel
// claims, and per mode the pointer serials seen and the hover timer.
struct MenuFrameCells {
    bool embedded = false, in_shop = false, list_unfocused = false, not_focused = false;
    uint32_t extra_buttons = 0;
    struct Pointer {
        int position_serial = 0, click_serial = 0, hover = 0;
    };
    std::array<Pointer, 3> pointer{};
    bool log = false, log_read = false;
};
MenuFrameCells& menu_frame_cells();
void reset_menu_frame();
// The in-game menu's kept rows dropped: the next frame builds them afresh.
void forget_menu_rows();
// One frame of the menu over the game's list `list` in `mode` (0 items, 1 spells, 2 skills),
// with `presses` claimed for it, over the shop screen `shop` or the trainer record `trainer`
// (0 for none). The cursor past everything appended; unchanged when the list cannot be read.
uint32_t draw_game_menu(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int mode, uint64_t list,
                        uint32_t presses, uint64_t shop, uint64_t trainer);

// ---- Button hint bar and attributes page ----

// Where a bar goes: page units mapped as origin + unit x scale, and its opacity.
struct HintPlacement {
    float origin_x = 0, origin_y = 0, scale_x = 1, scale_y = 1;
    uint8_t alpha = 255;
};
// The page units a hint picture takes: its visible width x 0.85 + 6 (0 for no picture).
float hint_slot_width(int picture);
// A row of hint pictures (negative indices take no room) from (x, y), centred on x when
// asked, on a backing bar when asked and something is shown. The new cursor.
uint32_t draw_hint_bar(uint8_t* rdram, uint32_t cursor, const HintPlacement& place, const int32_t* pictures, int count,
                       float x, float y, bool centred, bool backing);
// The hint picture for what A does to the selected entry of a game list, or -1.
int32_t selected_item_hint(uint8_t* rdram, uint32_t list);
// The edition's attributes page over the character screen's attributes panel.
uint32_t draw_attributes_page(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t character_screen);
// Fills the field HUD's pieces with the menu, the hint bar, the item hint and the
// attributes page.
void install_menu_pieces();

// ---- Item details ----

// The shop's figure for the highlighted row, set by the menu frame around its call: -2 when
// the card is not drawn for a shop row (the worth line shows); `buying` when the party buys.
struct ItemShopState {
    int32_t value = -2;
    bool buying = false;
};
ItemShopState& item_shop_state();
// The row drawers' shared state for one card: y in page units (121 at the first row).
struct DetailRowCursor {
    float y = 121;
    uint32_t cursor = 0;
    uint8_t* rdram = nullptr;
    recomp_context* ctx = nullptr;
};
std::string signed_number_text(int32_t n);
// One label and value row, with the change in brackets when not 0; rows below y 168 are left out.
void draw_detail_row(DetailRowCursor& row, const std::string& label, const std::string& value, int32_t colour,
                     int32_t change);
// A statistic (or skill) bonus pair {index, signed amount} at `pair` as a row.
void draw_bonus_row(DetailRowCursor& row, uint32_t pair, bool skills);
// The string index of an item's description, or -1.
int item_description_index(uint16_t id);
uint32_t draw_item_details(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t list_screen);

// ---- Game list hooks ----

// A game image drawn at (x, y) design units, `width` wide and width x aspect high; with
// `square` a non-square picture is cut to its centred square. The new cursor.
uint32_t draw_list_portrait(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t image, float x, float y,
                            float width, int32_t alpha, bool square, float aspect);
// Puts the list and text widget hooks and the character screen's panel-count hooks in their
// slots.
void install_list_hooks();
void reset_list_hooks();

// Every record of this area as at program start (tests).
void reset_menus_hud();

}  // namespace morva::menus_hud

namespace game {
// At the start of ShowCombatMessage: a0 the combat record, a1 the message.
GAME_FUNC(morva_battle_log);
// After a round's turn list is built.
GAME_FUNC(morva_turn_order_regroup);
// In the walk step: s0 the walker, sp+0x10 the direction, FPR 0 the least progress and FPR 2
// this frame's progress (doubles).
GAME_FUNC(morva_combat_steer);
// In the acting combatant's walk: v0 the close count, s7 the frame's ticks.
GAME_FUNC(morva_combat_close_count);
// a0 the list widget, a1 the cursor: 1 when the native menu draws this list (v0 = a1).
uint32_t morva_list_entry_in_tab(uint8_t* rdram, recomp_context* ctx);
// a0 the character screen: the panel count raised to take in the attributes panel, and put
// back when the panels are cycled.
void morva_list_fix_entry_state(uint8_t* rdram, recomp_context* ctx);
void morva_list_restore_entry_state(uint8_t* rdram, recomp_context* ctx);
// a0 the list widget: the entry under the pointer becomes the highlight.
void morva_list_hover(uint8_t* rdram, recomp_context* ctx);
// a0 the text widget, a1 the cursor, a2 1 for a TextBox, 0 for a TextLabel: 1 when the text
// was drawn or hidden here (v0 the cursor).
uint32_t morva_list_highlight(uint8_t* rdram, recomp_context* ctx);
// At the hit-point bar's render entry: a0 the bar, a2, a3, sp+0x10, sp+0x14 its position and clip.
GAME_FUNC(morva_hp_bar_begin);
// After the bar's children: a1 the cursor; v0 the cursor after the rows.
GAME_FUNC(morva_hp_bar_rows);
}  // namespace game
