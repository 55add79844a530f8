#pragma once
// The HD text layer's view of the game's picture draws.
//   page_draw.cpp  morva_page_draw, the hook at the start of DrawImageRegion: button glyphs
//                  drawn as key labels, sightings of panels and prompts, the later steps
//   dumps.cpp      the page log (MORVA_PAGE_LOG) and the picture dumps (MORVA_UI_LOG)
//   map_pieces.cpp morva_map_pieces_tint: the world map's pieces untinted under redrawn art
//   services.cpp   what the shell hands to the HD text at start
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/services.h"
#include "recomp/context.h"

namespace morva {
// What the HD text takes from the shell: filled once at start; tests put doubles in it.
struct HdTextServices {
    host::InputServices input;         // the keyboard mode of the button glyphs
    host::SettingsServices settings;   // textures, redrawn art and the packs chosen
    host::PacksServices packs;         // the packs' files
};
void set_hd_text_services(const HdTextServices& services);
const HdTextServices& hd_text_services();
}  // namespace morva

namespace morva {

// --- Sightings of the frame (read and cleared by the field HUD) ---
struct PromptSighting {
    bool left = false;
    bool right = false;
    float x = 0, y = 0, w = 0, h = 0;  // framebuffer pixels
    float scale = 0;
    uint8_t alpha = 0;
};
struct PanelSighting {
    uint8_t seen = 0;
    uint8_t kind = 0;
    float scale_x = 0, scale_y = 0;
    float origin_x = 0, origin_y = 0;
    uint8_t alpha = 0;
};
inline constexpr std::size_t prompt_sightings_most = 8;
struct PageSightings {
    std::vector<PromptSighting> prompt_sightings;
    PanelSighting trade_panel, book_panel, scroll_panel, list_panel;
    bool scroll_screen_seen = false;
    uint32_t list_page_pixels = 0;  // the pixels of the last recognised list page; lives across frames
};
PageSightings& page_sightings();

// --- The world map's pieces ---
// True when "velmaran-art"'s morva-pages.txt names "MapPieces" anywhere in its text.
bool art_pack_has_map_pieces();
// First in the world map screen's update (a0 the screen): white pieces while redrawn pieces
// are shown, the game's 130, 80, 80 otherwise; the first 32 pieces, alpha untouched. Asks the
// pack once per run.
void morva_map_pieces_tint(uint8_t* rdram, recomp_context* ctx);
// Forgets what the pack said, as at the start of a run (tests).
void reset_map_pieces_tint();

// --- The hook ---
// 1 when it drew instead of the game (v0 set), 0 when the game draws.
int morva_page_draw(uint8_t* rdram, recomp_context* ctx);
bool draw_button_glyph_as_key(uint8_t* rdram, recomp_context* ctx);
void note_page_sightings(uint8_t* rdram, recomp_context* ctx);
void note_list_panel(uint8_t* rdram, recomp_context* ctx, uint32_t image);

// The picture hashes the sightings recognise (tests plant their own).
struct PageHashes {
    uint64_t marker_left = 0xb250fd36b7d00719ull;   // scroll marker, prompt on the left
    uint64_t marker_right = 0x30b0cb2d5bad17cdull;  // on the right
    uint64_t marker_both = 0x46ac41cadc3c3186ull;   // on both sides
    uint64_t shop_panel = 0x79f2eba0ef7d2c2aull;    // 33 x 17
    uint64_t trade_panel = 0xb8766fcfac94a81bull;   // 84 x 17
    uint64_t book_patch = 0x0d50127ae284254eull;    // 36 x 8 at (142, 196)
    uint64_t list_patch = 0x2e5ed04143174a58ull;    // 33 x 7 at (242, 211)
    uint64_t scroll_rows = 0x5e583a6ead9f819cull;   // rows 100 to 103
};
PageHashes& page_hashes();

// The hook's steps that belong to later features; an empty member does nothing.
struct PageDrawSteps {
    void (*fix_redrawn_art_draw)(uint8_t* rdram, recomp_context* ctx) = nullptr;
    void (*note_save_thumbnail)(uint8_t* rdram, uint32_t image) = nullptr;
    void (*prepare_page_canvas)(uint8_t* rdram, uint32_t image) = nullptr;
    void (*align_picture_strips)(uint8_t* rdram, recomp_context* ctx) = nullptr;
};
PageDrawSteps& page_draw_steps();
// Fills DrawImageRegion's first step with the hook (other drawing hooks stay as they are).
void install_page_draw_hook();
// Sightings, list-page memory, hashes and steps as at the start of a run (tests).
void reset_page_draw();

// FNV-1a 64 over the bytes at [address, address + length) in console order, from `basis`.
inline constexpr uint64_t fnv_offset_basis = 0xcbf29ce484222325ull;
uint64_t game_bytes_hash(uint8_t* rdram, uint32_t address, uint32_t length, uint64_t basis = fnv_offset_basis);
// Bits per pixel of an image format (1..9), 0 for any other.
uint32_t image_format_bits(uint32_t format);

// --- Page log and picture dumps ---
void log_page_draw(uint8_t* rdram, recomp_context* ctx);
void dump_picture(uint8_t* rdram, recomp_context* ctx);
// Whether the page log or the dumps are on (when neither is, the two above do nothing). Every
// picture draw asks: the answer is kept in page_logs_state (-1 until the switches are read).
extern std::atomic<int> page_logs_state;
bool read_page_log_or_dumps();
inline bool page_log_or_dumps_on() {
    const int state = page_logs_state.load(std::memory_order_relaxed);
    return state >= 0 ? state != 0 : read_page_log_or_dumps();
}
// Writes game bytes in console order; nothing when the file can't be opened. False then.
bool dump_game_bytes(uint8_t* rdram, const std::filesystem::path& path, uint32_t address, uint32_t length);
// The console range (start, end; low 26 bits) of the last page drawn, none before the first.
std::optional<std::pair<uint32_t, uint32_t>> last_page_range();
// Forgets the logged lines, the dumped pictures and the page range, and reads the switches
// again on next use (tests).
void reset_page_log_and_dumps();
// Sets the two switches as MORVA_PAGE_LOG and MORVA_UI_LOG would (tests: the variables
// themselves are read once per process).
void set_page_log_and_dumps(bool page_log, const std::string& dump_folder);

}  // namespace morva

// --- Page words: the HD text pack's pages, their canvases and the texture replacement ---
//   page_words.cpp  load_page_words, prepare_page_canvas, find_dynamic_replacement
namespace morva {

struct EraseRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};
struct PageWords {
    std::string name;
    int32_t format = 0;
    int32_t width = 0, height = 0;
    uint64_t fnv = 0;
    std::vector<EraseRect> erase;  // clipped at load to the page grown by 4 pixels
    std::vector<uint8_t> words;    // RGBA, (scale x width) x (scale x height)
    bool art_redrawn = false;
};
struct PageWordsState {
    bool page_words_enabled = false;
    int32_t page_scale = 4;
    bool hd_ui_in_use = false;
    std::vector<PageWords> pages;
};
// Limits that keep a pack's sizes from overflowing or asking for huge pictures.
inline constexpr int32_t page_scale_most = 16;
inline constexpr int32_t page_size_most = 1024;

// Listed in graphics.texture_packs and found by the pack readers.
bool pack_in_use(const std::string& name);
// Reads the pack once per process; a second caller waits until the first is done.
void load_page_words();
const PageWordsState& page_words();
// fnv text of page-words.json: leading white space and 0x skipped, hex digits up to the first
// other character, too large reads as the largest value.
uint64_t parse_page_hash(const std::string& text);

struct PageCanvas {
    uint32_t pixels = 0, palette = 0;  // physical addresses
    uint64_t page = 0;                 // index into page_words().pages
    std::vector<uint8_t> decoded, erased;
};
inline constexpr std::size_t page_canvases_most = 4;
void prepare_page_canvas(uint8_t* rdram, uint32_t image);
// A copy of the canvases, oldest first, and the count of decodes so far (tests).
std::vector<PageCanvas> page_canvases();
uint64_t page_canvas_decodes();

struct HdPicture {
    std::vector<uint8_t> pixels;  // RGBA
    uint32_t width = 0, height = 0;
};
struct Rgba {
    float c[4];
};
Rgba sample_bilinear(const uint8_t* picture, int32_t w, int32_t h, float x, float y);
// The renderer's question for a texture seen for the first time (renderer's thread).
bool find_dynamic_replacement(uint64_t hash, uint32_t address, uint16_t width, uint16_t height, uint8_t fmt, uint8_t siz,
                              HdPicture& replacement);

// Forgets the loaded pack and the canvases; `log` stands for MORVA_PAGE_WORDS_LOG (tests).
void reset_page_words(bool log = false);

// --- Large-picture strips ---
struct PendingStripDraw {
    bool pending = false;
    uint32_t cursor = 0, stack = 0;
    uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;
    bool title_card = false;
    float origin_x = 0, origin_y = 0;
    float scale_x = 1, scale_y = 1;
};
PendingStripDraw& pending_strip_draw();
void align_picture_strips(uint8_t* rdram, recomp_context* ctx);
// Rows of one texture-memory load of a picture (0 for a format outside 1..9).
uint32_t strip_rows(uint32_t format, uint32_t width);
void reset_picture_strips();

// --- HD letter widths ---
inline constexpr const char* hd_letter_widths_tag = "5094f640aaac";
bool hd_letter_widths_usable();
void hd_text_font_sheet_added(uint8_t* rdram, uint32_t sheet_id, uint64_t sheet);
void apply_hd_letter_widths(uint8_t* rdram);
std::size_t sheet_width_records_count();
void reset_hd_letter_widths();

// --- Redrawn-art draw fixes ---
void fix_redrawn_art_draw(uint8_t* rdram, recomp_context* ctx);
// The picture hashes the fixes recognise (tests plant their own).
struct ArtFixHashes {
    uint64_t glow60 = 0xa0fba05e1d07a869ull;
    uint64_t ring52 = 0xd6e3e1dccd1e5c9aull;
    uint64_t icons16[4] = {0x25fb4da75816dad7ull, 0x3e72b8418dd7e999ull, 0x446893e88652d64aull, 0x4d42e5b5a2318e1aull};
    uint64_t hidden28 = 0xdeaf4656d90f8425ull;
};
ArtFixHashes& art_fix_hashes();

// Fills the page-draw steps, the font-sheet slot and the strip clip with this layer's parts.
void install_hd_text_steps();

}  // namespace morva
