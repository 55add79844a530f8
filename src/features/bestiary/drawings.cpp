// The bestiary's drawings: "bestiary.bin" of the edition's texture pack, read once per run, and
// each frame the shown kind's tiles copied into game memory and drawn over the book's page.
#include <cmath>
#include <cstdio>

#include "bestiary.h"
#include "draw_kit/draw_kit.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace morva::bestiary {

namespace {

DrawingsFile g_drawings;
// Marks that a load was tried, not that it succeeded. After a failure g_drawings stays empty and
// each kind falls back to the placeholder box.
bool g_loaded = false;

// Builds big-endian values byte by byte, so neither the host's byte order nor the alignment of the
// pointer matters.
uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

// The layout is an 8-byte header with the tag and a count, then 56 bytes per tile (48 of name,
// width, height, offset), then the pixels. The result is emptied first, so a failed read leaves no
// old tiles. Tile sizes and offsets are not checked here but in draw_kind_drawing.
DrawingsRead parse_drawings(const std::vector<uint8_t>& file, DrawingsFile& out) {
    out = {};
    if (file.size() < 8 || file[0] != 'B' || file[1] != 'S' || file[2] != 'D' || file[3] != '1') return DrawingsRead::not_drawings;
    const uint32_t count = be32(file.data() + 4);
    // In 64 bits: a huge count must not wrap past the check.
    const uint64_t directory_end = 8 + uint64_t{56} * count;
    // Two tiles need 8 + 112 = 120 bytes. This check is what keeps the loop below inside the file.
    if (directory_end > file.size()) return DrawingsRead::short_directory;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* e = file.data() + 8 + std::size_t{56} * i;
        std::size_t n = 0;
        while (n < 48 && e[n] != 0) n++;
        // A name that fills all 48 bytes has no terminator, hence the explicit length. If a name
        // occurs twice, the later entry replaces the earlier.
        out.tiles[std::string(reinterpret_cast<const char*>(e), n)] = {be16(e + 48), be16(e + 50), be32(e + 52)};
    }
    // Tile offsets count from here, the end of the directory, not from the start of the file.
    out.pixels.assign(file.begin() + static_cast<std::ptrdiff_t>(directory_end), file.end());
    out.count = count;
    return DrawingsRead::read;
}

void load_bestiary_drawings() {
    if (g_loaded) return;
    // Set before the read so that a missing or broken file is not tried again, and reported again,
    // on every frame.
    g_loaded = true;
    std::vector<uint8_t> bytes;
    const auto read = bestiary_services().packs.read_pack_file;
    const bool got = read && read("velmaran", "bestiary.bin", bytes);
    DrawingsFile file;
    switch (got ? parse_drawings(bytes, file) : DrawingsRead::not_drawings) {
    case DrawingsRead::not_drawings:
        std::fprintf(stderr, "Bestiary: no drawings in the texture packs (bestiary.bin)\n");
        return;
    case DrawingsRead::short_directory:
        return;
    case DrawingsRead::read:
        g_drawings = std::move(file);
        std::printf("Bestiary: %u drawing tiles\n", g_drawings.count);
        std::fflush(stdout);
        return;
    }
}

const DrawingsFile& bestiary_drawings() { return g_drawings; }

// Drops the tiles and lets the next load_bestiary_drawings read the file again.
void reset_bestiary_drawings() {
    g_drawings = {};
    g_loaded = false;
}

// Keeps ASCII letters and digits and lowers the capitals: "Lizard Man Sgt" becomes "lizardmansgt".
// Spaces, punctuation and other bytes vanish.
std::string drawing_key(const std::string& game_name) {
    std::string key;
    for (const char c : game_name) {
        if (c >= 'A' && c <= 'Z') key += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
    }
    return key;
}

// Draws up to three tiles side by side, 42 units each, over the box from 154 to 280. A tile that
// is missing or out of bounds is skipped by itself, and drawn becomes true once one tile is shown.
uint32_t draw_kind_drawing(uint8_t* rdram, uint32_t cursor, const std::string& key, int stage, uint32_t frame_counter,
                           const BookPlacement& place, bool& drawn) {
    drawn = false;
    // Two buffers take turns by frame, so this frame's copy does not overwrite the pixels the
    // previous frame's commands point to.
    const uint32_t base = (frame_counter & 1) ? game::mem::tile_buffer_odd : game::mem::tile_buffer_even;
    uint32_t c = cursor;
    for (uint32_t i = 0; i < 3; i++) {
        const auto it = g_drawings.tiles.find("bsd_" + key + "_" + std::to_string(stage) + "_" + std::to_string(i));
        if (it == g_drawings.tiles.end()) continue;
        const DrawingTile& t = it->second;
        // Two bytes per pixel, and each tile has a slot of 4096 bytes: 42 by 40 takes 3360. The
        // 64-bit sums keep a huge width, height or offset from wrapping past the check.
        const uint64_t size = uint64_t{2} * t.width * t.height;
        if (size > 4096 || uint64_t{t.offset} + size > g_drawings.pixels.size()) continue;
        const uint32_t at = base + 4096 * i;
        for (uint32_t k = 0; k < size; k++) recomp::mem_u8(rdram, at + k) = g_drawings.pixels[t.offset + k];
        if (!drawn) c = emit_sprite_mode(rdram, c, 0xFFFFFF00u | place.alpha);
        drawn = true;
        const float x0 = std::round(place.offset_x + place.scale_x * static_cast<float>(154 + 42 * i));
        // The same expression as the next tile's left edge, so neighbours round to the same pixel
        // and leave no gap.
        const float x1 = std::round(place.offset_x + place.scale_x * static_cast<float>(154 + 42 * (i + 1)));
        const float y0 = std::round(place.offset_y + place.scale_y * 52.0f);
        const float y1 = std::round(place.offset_y + place.scale_y * 92.0f);
        c = emit_textured_rect(rdram, c, at, t.width, t.height, x0, y0, (x1 - x0) / static_cast<float>(t.width),
                               (y1 - y0) / static_cast<float>(t.height));
    }
    return c;
}

}  // namespace morva::bestiary
