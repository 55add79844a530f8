// Writes the pixels of the built-in interface pictures as a C++ source: generated placeholder
// art, made here from each picture's name and size alone (no outside picture is read). Every
// picture is a dark plate with a light rim and a readable label; the key-cap slots of the
// keyboard variants stay clear for the key labels drawn over them.
//   morva_ui_art_gen OUTPUT.cpp
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Row {
    const char* name;
    int width, height;
};
const Row kRows[] = {
#define UI_ART(name, w, h) {#name, w, h},
#include "draw_kit/ui_art_rows.inc"
#undef UI_ART
};
struct Slot {
    int x, width;
    const char* control;
};
struct Caps {
    const char* name;
    int cap_height, count;
    Slot slots[4];
};
const Caps kCaps[] = {
#define KEY_CAPS(name, h, n, ...) {#name, h, n, __VA_ARGS__},
#include "draw_kit/key_cap_layouts.inc"
#undef KEY_CAPS
};

// A 3 x 5 font: 15 bits, top row first, the left column in the row's top bit.
uint16_t glyph(char c) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'A': return 0b010101111101101; case 'B': return 0b110101110101110; case 'C': return 0b011100100100011;
        case 'D': return 0b110101101101110; case 'E': return 0b111100110100111; case 'F': return 0b111100110100100;
        case 'G': return 0b011100101101011; case 'H': return 0b101101111101101; case 'I': return 0b111010010010111;
        case 'J': return 0b001001001101010; case 'K': return 0b101101110101101; case 'L': return 0b100100100100111;
        case 'M': return 0b101111111101101; case 'N': return 0b110101101101101; case 'O': return 0b010101101101010;
        case 'P': return 0b110101110100100; case 'Q': return 0b010101101110011; case 'R': return 0b110101110101101;
        case 'S': return 0b011100010001110; case 'T': return 0b111010010010010; case 'U': return 0b101101101101111;
        case 'V': return 0b101101101101010; case 'W': return 0b101101111111101; case 'X': return 0b101101010101101;
        case 'Y': return 0b101101010010010; case 'Z': return 0b111001010100111;
        case '0': return 0b111101101101111; case '1': return 0b010110010010111; case '2': return 0b110001010100111;
        case '3': return 0b110001010001110; case '4': return 0b101101111001001; case '5': return 0b111100110001110;
        case '6': return 0b011100111101111; case '7': return 0b111001010010010; case '8': return 0b111101111101111;
        case '9': return 0b111101111001110; case '-': return 0b000000111000000; case '+': return 0b000010111010000;
        case '.': return 0b000000000000010; case '/': return 0b001001010100100; case ',': return 0b000000000010100;
        case ';': return 0b000010000010100; case '\'': return 0b010010000000000; case '[': return 0b110100100100110;
        case ']': return 0b011001001001011; case '=': return 0b000111000111000; case '\\': return 0b100100010001001;
        case '`': return 0b100010000000000;
        default: return 0;
    }
}

// The label a picture shows: the part of its name after the group prefix, and for a letter
// glyph (key_g_XX) the character itself.
std::string label_of(const std::string& name) {
    if (name.rfind("key_g_", 0) == 0) return std::string(1, static_cast<char>(std::stoi(name.substr(6), nullptr, 16)));
    std::string text = name;
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "_k") == 0) text.resize(text.size() - 2);
    const std::size_t cut = text.find('_');
    if (cut != std::string::npos && cut + 1 < text.size()) text = text.substr(cut + 1);
    for (char& c : text)
        if (c == '_') c = ' ';
    return text;
}

uint16_t rgba5551(int r, int g, int b) { return static_cast<uint16_t>((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | 1); }

// The picture's own tint, from its name, so that neighbours can be told apart.
uint16_t plate_colour(const std::string& name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return rgba5551(24 + (h & 31), 24 + (h >> 5 & 31), 40 + (h >> 10 & 31));
}

std::vector<uint16_t> draw(const Row& row) {
    const int w = row.width, h = row.height;
    const std::string name = row.name;
    std::vector<uint16_t> px(static_cast<std::size_t>(w) * h, plate_colour(name));
    const uint16_t rim = rgba5551(150, 150, 170), ink = rgba5551(255, 255, 255);
    if (w >= 3 && h >= 3) {
        for (int x = 0; x < w; x++) px[x] = px[static_cast<std::size_t>(h - 1) * w + x] = rim;
        for (int y = 0; y < h; y++) px[static_cast<std::size_t>(y) * w] = px[static_cast<std::size_t>(y) * w + w - 1] = rim;
    }
    // The label, 4 pixels a letter, centred where it fits, cut at the right rim otherwise.
    const std::string text = label_of(name);
    if (h >= 7 && w >= 5) {
        const int text_w = static_cast<int>(text.size()) * 4 - 1;
        int x0 = text_w <= w - 4 ? (w - text_w) / 2 : 2;
        const int y0 = (h - 5) / 2;
        for (char c : text) {
            const uint16_t bits = glyph(c);
            for (int gy = 0; gy < 5; gy++)
                for (int gx = 0; gx < 3; gx++) {
                    const int x = x0 + gx;
                    if (x >= w - 1 || !(bits >> (14 - (gy * 3 + gx)) & 1)) continue;
                    px[static_cast<std::size_t>(y0 + gy) * w + x] = ink;
                }
            x0 += 4;
            if (x0 >= w - 1) break;
        }
    }
    // Key-cap slots are left clear (fully transparent) for the key labels.
    for (const Caps& caps : kCaps) {
        if (name != caps.name) continue;
        for (int s = 0; s < caps.count; s++)
            for (int y = 0; y < h; y++)
                for (int x = caps.slots[s].x; x < caps.slots[s].x + caps.slots[s].width && x < w; x++)
                    px[static_cast<std::size_t>(y) * w + x] = 0;
    }
    return px;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morva_ui_art_gen OUTPUT.cpp\n");
        return 2;
    }
    const std::string out = argv[1], tmp = out + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) {
        std::perror(tmp.c_str());
        return 1;
    }
    std::fprintf(f, "// Generated by morva_ui_art_gen: placeholder art, not to be edited by hand.\n");
    std::fprintf(f, "#include <cstdint>\nnamespace morva::ui_art_data {\nextern const uint16_t pixels[] = {\n");
    std::size_t total = 0;
    for (const Row& row : kRows) {
        const std::vector<uint16_t> px = draw(row);
        std::fprintf(f, "// %s\n", row.name);
        for (std::size_t i = 0; i < px.size(); i++) std::fprintf(f, "%u,%s", px[i], (i % 24 == 23) ? "\n" : "");
        std::fprintf(f, "\n");
        total += px.size();
    }
    std::fprintf(f, "};\nextern const unsigned long pixel_count = %zuul;\n}  // namespace morva::ui_art_data\n", total);
    if (std::fclose(f) != 0 || std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::perror(out.c_str());
        return 1;
    }
    return 0;
}
