// An unchanged 320 x 240 page drawn once a frame: the page canvases recognise it by the FNV-1a
// 64 hash of its 76,800 pixel bytes and 512 palette bytes in game memory (its canvas is kept,
// so nothing is decoded again), against a plain FNV-1a 64 over a host copy of the same 77,312
// bytes in the same run. The recognition must stay within 1.5 times the plain hash.
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <cstring>
#include <string>
#include <vector>

#include "hd_text/hd_text.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "saves/saves.h"

namespace {

// The pixels run from 0x80400100 for 76,800 (0x12C00) bytes to 0x80412D00, so the palette at
// 0x80413000 starts clear of them. Moving one address or enlarging the page means checking this
// again.
constexpr uint32_t kItem = 0x80400000, kPixels = 0x80400100, kPalette = 0x80413000;

std::vector<uint8_t> g_json, g_words;

// Serves the pack from the two vectors that Page fills, so no disk is touched. Another pack or
// file name answers false and leaves bytes as it was.
bool read_file(const std::string& pack, const std::string& file, std::vector<uint8_t>& bytes) {
    if (pack != "velmaran-text") return false;
    if (file == "page-words.json") bytes = g_json;
    else if (file == "w.png") bytes = g_words;
    else return false;
    return true;
}

struct Page {
    uint64_t fnv = 0;
    Page() {
        std::memset(kit::rdram(), 0, 0x00800000);
        // The i >> 9 term keeps the rows from repeating: i * 13 alone has the same low byte every
        // 256 pixels, but at i = 512 the sum is 6657, which is stored as 1 instead of 0.
        for (uint32_t i = 0; i < 76800; i++) kit::w8(kPixels + i, static_cast<uint8_t>(i * 13 + (i >> 9)));
        for (uint32_t i = 0; i < 512; i++) kit::w8(kPalette + i, static_cast<uint8_t>(i * 7 + 1));
        kit::w16(kItem + 0x08, 4);
        kit::w16(kItem + 0x0A, 320);
        kit::w16(kItem + 0x0C, 240);
        kit::w32(kItem + 0x10, kPalette);
        kit::w32(kItem + 0x14, kPixels);
        // The inner call hashes the pixels, and its result is the starting value for the palette,
        // so the two calls make one running hash, pixels first. BM_PlainHashOfHostCopy lays out
        // its copy in that same order.
        fnv = morva::game_bytes_hash(kit::rdram(), kPalette, 512, morva::game_bytes_hash(kit::rdram(), kPixels, 76800));
        char hex[24];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv));
        // Format, width and height repeat the halfwords written into the item above (4, 320, 240),
        // and fnv is the hash just taken. Change the page's bytes or size and both places must
        // follow.
        const std::string json = std::string("{\"scale\": 1, \"pages\": [{\"name\": \"P\", \"format\": 4, \"width\": 320, ") +
                                 "\"height\": 240, \"fnv\": \"" + hex + "\", \"erase\": [[10, 10, 40, 8]], \"words\": \"w.png\"}]}";
        g_json.assign(json.begin(), json.end());
        std::vector<uint8_t> rgba(320 * 240 * 4, 0);
        stbi_write_png_to_func(
            [](void* c, void* data, int size) {
                auto* out = static_cast<std::vector<uint8_t>*>(c);
                out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            },
            &g_words, 320, 240, 4, rgba.data(), 320 * 4);
    }
};

void BM_PageRecognisedInGameMemory(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the page is built and hashed once.
    static Page page;
    morva::HdTextServices services;
    services.settings.texture_packs = [] { return std::vector<std::string>{"velmaran-text"}; };
    services.packs.pack_folder = [](const std::string&) { return std::filesystem::path("velmaran-text"); };
    services.packs.read_pack_file = read_file;
    services.settings.redrawn_art_on = [] { return false; };
    morva::set_hd_text_services(services);
    morva::reset_page_words();
    std::fflush(stdout);
    // This first call, outside the timed loop, does the one decode, so the loop measures
    // recognition alone.
    morva::prepare_page_canvas(kit::rdram(), kItem);
    if (morva::page_canvases().size() != 1) state.SkipWithError("the page was not recognised");
    for (auto _ : state) morva::prepare_page_canvas(kit::rdram(), kItem);
    // The count must still be the 1 from the call before the loop; a decode inside the loop would
    // have been timed as recognition.
    if (morva::page_canvas_decodes() != 1) state.SkipWithError("the page was decoded again");
    morva::reset_page_words();
    morva::set_hd_text_services({});
}
BENCHMARK(BM_PageRecognisedInGameMemory)->Unit(benchmark::kMicrosecond);

void BM_PlainHashOfHostCopy(benchmark::State& state) {
    static Page page;
    // 77,312 is 76,800 pixel bytes plus 512 palette bytes, so the palette starts at index 76800.
    std::vector<uint8_t> copy(77312);
    for (uint32_t i = 0; i < 76800; i++) copy[i] = kit::r8(kPixels + i);
    for (uint32_t i = 0; i < 512; i++) copy[76800 + i] = kit::r8(kPalette + i);
    for (auto _ : state) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint8_t b : copy) h = (h ^ b) * 0x100000001b3ull;
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_PlainHashOfHostCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"320x240 page recognised: game memory / host copy", "BM_PageRecognisedInGameMemory",
                                    "BM_PlainHashOfHostCopy", 1.5}});
}
