// The built-in interface pictures: the table, the upload into game memory, the lookups by
// name and the used width.
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "draw_kit/draw_kit.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace morva {
namespace ui_art_data {
// Pixels of all pictures lie back to back in table order, one 16-bit value each and no padding, so
// a picture's start is the sum of the sizes before it. Reordering the rows without the pixels
// shifts every picture after the change.
extern const uint16_t pixels[];
extern const unsigned long pixel_count;
}  // namespace ui_art_data

namespace {

struct RowSize {
    const char* name;
    uint16_t width, height;
};
constexpr RowSize kRows[] = {
#define UI_ART(name, w, h) {#name, w, h},
#include "draw_kit/ui_art_rows.inc"
#undef UI_ART
};
// Loops here run to ui_art_count and index kRows with it, so the two must agree.
static_assert(std::size(kRows) == ui_art_count);

const KeyCapLayout kLayouts[] = {
#define KEY_CAPS(name, h, n, ...) {#name, h, n, __VA_ARGS__},
#include "draw_kit/key_cap_layouts.inc"
#undef KEY_CAPS
};

// The map's keys are views of the names in kRows, which live as long as the program. With a
// duplicate name emplace keeps the first index.
struct Table {
    std::array<UiArt, ui_art_count> rows;
    std::unordered_map<std::string_view, int> index;
    Table() {
        std::size_t at = 0;
        for (int i = 0; i < ui_art_count; i++) {
            rows[i] = {kRows[i].name, kRows[i].width, kRows[i].height, 0, ui_art_data::pixels + at};
            at += std::size_t{kRows[i].width} * kRows[i].height;
            index.emplace(kRows[i].name, i);
        }
        // A wrong width or height in a row would shift the pixels of every later picture, so a
        // total that differs ends the program.
        if (at != ui_art_data::pixel_count) {
            std::fprintf(stderr, "The built-in pictures' pixels don't match their table\n");
            std::abort();
        }
    }
};
// Built on first use (a thread-safe static), released at exit.
const Table& table() {
    static const Table t;
    return t;
}

std::array<uint32_t, ui_art_count> g_address{};
bool g_uploaded = false;

uint32_t measure_ink_width(int index);

}  // namespace

const UiArt& ui_art(int index) { return table().rows[static_cast<std::size_t>(index)]; }

// The result points into the static kLayouts and stays valid; nullptr means the picture has no key
// caps.
const KeyCapLayout* key_cap_layout(const char* name) {
    for (const KeyCapLayout& l : kLayouts)
        if (std::strcmp(l.name, name) == 0) return &l;
    return nullptr;
}

// Copies the pictures once; further calls do nothing until reset_ui_art_upload clears the flag.
void upload_ui_art(uint8_t* rdram) {
    if (g_uploaded) return;
    g_uploaded = true;
    uint32_t a = game::mem::ui_art_area;
    for (int i = 0; i < ui_art_count; i++) {
        const UiArt& art = ui_art(i);
        const uint32_t n = uint32_t{art.width} * art.height;
        // Two bytes a pixel. Checked before the copy, so that no pixel is written over the table
        // at far_models_table.
        if (a + 2u * n > game::mem::far_models_table) {
            std::fprintf(stderr, "The branding pictures don't fit below the fixed slots (patches kBrandingEnd)\n");
            std::abort();
        }
        g_address[static_cast<std::size_t>(i)] = a;
        for (uint32_t k = 0; k < n; k++) recomp::mem_u16(rdram, a + 2u * k) = art.pixels[k];
        // Rounds the size up to a multiple of 8: a 5 by 5 picture has 50 bytes and the next one
        // starts 56 further on.
        a += (2u * n + 7u) & ~7u;
    }
}

// Gives 0 for an index out of range, and for each picture before the upload.
uint32_t ui_art_address(int index) {
    return index >= 0 && index < ui_art_count ? g_address[static_cast<std::size_t>(index)] : 0;
}

void reset_ui_art_upload() {
    g_uploaded = false;
    g_address = {};
}

int ui_art_index(const char* name) {
    const auto& index = table().index;
    const auto it = index.find(name);
    return it == index.end() ? -1 : it->second;
}

// The input mode is asked on each call, so a switch shows at the next lookup. A "_k" picture that
// doesn't exist falls back to the plain one, and an unknown name gives -1.
int find_ui_art(const char* name) {
    const DrawKitServices& shell = draw_kit_services();
    if (shell.input.keyboard_mode && shell.input.keyboard_mode()) {
        const int k = ui_art_index((std::string(name) + "_k").c_str());
        if (k >= 0) return k;
    }
    return ui_art_index(name);
}

namespace {
// Per literal: its index, its keyboard variant's (or its own when there is none).
const std::array<int, 2>& literal_indices(const char* name) {
    // The key is the pointer, not the text: pass string literals only, as a reused buffer would
    // get the indices of its earlier text.
    static std::unordered_map<const char*, std::array<int, 2>> known;
    auto it = known.find(name);
    if (it == known.end()) {
        const int plain = ui_art_index(name);
        const int k = ui_art_index((std::string(name) + "_k").c_str());
        it = known.emplace(name, std::array<int, 2>{plain, k >= 0 ? k : plain}).first;
    }
    return it->second;
}
}  // namespace

int find_ui_art_literal(const char* name) {
    const DrawKitServices& shell = draw_kit_services();
    return literal_indices(name)[shell.input.keyboard_mode && shell.input.keyboard_mode() ? 1 : 0];
}

int ui_art_index_literal(const char* name) { return literal_indices(name)[0]; }

uint32_t ui_art_ink_width(int index) {
    if (index < 0 || index >= ui_art_count) return 0;
    // The pictures are compiled in: each width is measured once, kept plus one (0: not yet);
    // any thread may ask (the front end's screens and the overlay's pieces).
    static std::array<std::atomic<uint32_t>, ui_art_count> known{};
    std::atomic<uint32_t>& slot = known[static_cast<std::size_t>(index)];
    // Relaxed order is enough: the number stands alone, and two threads that measure together
    // store the same value.
    uint32_t w = slot.load(std::memory_order_relaxed);
    if (w == 0) {
        w = measure_ink_width(index) + 1;
        slot.store(w, std::memory_order_relaxed);
    }
    return w - 1;
}

namespace {
// Bit 0 marks a used pixel. Each row starts at the widest x so far, as only pixels further right
// can change the result: ink at x 4 gives 5, and the next row starts at 5.
uint32_t measure_ink_width(int index) {
    const UiArt& art = ui_art(index);
    uint32_t u = 0;
    for (uint32_t y = 0; y < art.height; y++)
        for (uint32_t x = u; x < art.width; x++)
            if (art.pixels[y * art.width + x] & 1u) u = x + 1;
    // Labels are drawn over the slots later, so a slot at 10 with width 12 makes the width at
    // least 22 even where the picture is empty.
    if (const KeyCapLayout* l = key_cap_layout(art.name))
        for (int s = 0; s < l->slot_count; s++) u = std::max<uint32_t>(u, uint32_t{l->slots[s].x} + l->slots[s].width);
    return u;
}
}  // namespace

uint32_t draw_ui_art(uint8_t* rdram, uint32_t cursor, int index, float x, float y, float sx, float sy) {
    if (index < 0 || index >= ui_art_count) return cursor;
    const UiArt& art = ui_art(index);
    uint32_t c = emit_textured_rect(rdram, cursor, ui_art_address(index), art.width, art.height, x, y, sx, sy);
    const std::size_t len = std::strlen(art.name);
    if (len < 3 || std::strcmp(art.name + len - 2, "_k") != 0) return c;
    const KeyCapLayout* l = key_cap_layout(art.name);
    const auto label = overlay_pieces().draw_key_label;
    if (!l || !label) return c;
    for (int s = 0; s < l->slot_count; s++) {
        const KeyCapSlot& slot = l->slots[s];
        // The slot's x is in picture pixels and is scaled here; the width and cap height go
        // unscaled beside sx and sy. Each label continues at the cursor the last one returned.
        c = label(rdram, c, slot.control, x + static_cast<float>(slot.x) * sx, y, sx, sy, static_cast<float>(slot.width),
                  static_cast<float>(l->cap_height), false, false);
    }
    return c;
}

}  // namespace morva
