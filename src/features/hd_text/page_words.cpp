// The HD text's pages: the pack's list of pages and their words pictures, the canvases of the
// pages the game draws (their colours, and their colours with the game's words filled in), and
// the renderer's replacement for the pieces of those pages that hold words.
//
// The game thread prepares canvases while the renderer's texture thread asks for replacements:
// both share the canvas cache and the game-memory base under one lock. The renderer's side
// reads game memory only through relaxed atomic loads.
#include <stb/stb_image.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

#include "memory/bounds.h"
#include "memory/records/events.h"
#include "memory/records/world.h"
#include "hd_text/hd_text.h"
#include "recomp/memory.h"

namespace morva {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;

// Filled by load_now under g_load_lock and published by g_loaded; canvases keep indexes into its
// pages, so replacing it means clearing g_canvases too.
PageWordsState g_state;
std::mutex g_load_lock;
std::atomic<bool> g_loaded{false};
// Once this is 0 or 1 the environment is not asked again; reset_page_words sets it directly, so
// after a reset the variable has no say.
int g_log = -1;  // MORVA_PAGE_WORDS_LOG: -1 not read yet

// Guards g_canvases, g_rdram and g_decodes. Callers finish load_page_words before taking it, so it
// is not held while waiting for g_load_lock.
std::mutex page_words_lock;
// In order of decoding, oldest at the front, which is the end that gives way when there are more
// than page_canvases_most.
std::deque<PageCanvas> g_canvases;
// Null until prepare_page_canvas first recognises a page; find_dynamic_replacement gives up while
// it is null.
uint8_t* g_rdram = nullptr;
uint64_t g_decodes = 0;

bool log_on() {
    if (g_log < 0) g_log = std::getenv("MORVA_PAGE_WORDS_LOG") != nullptr ? 1 : 0;
    return g_log == 1;
}

// With no setting handed over, redrawn art counts as shown.
bool art_shown() {
    const auto f = hd_text_services().settings.redrawn_art_on;
    return f ? f() : true;
}

// Clears `bytes` before anything else, so a buffer used for an earlier file can't pass old
// contents on when this read fails or no reader is set.
bool read_file(const std::string& pack, const std::string& file, std::vector<uint8_t>& bytes) {
    const auto read = hd_text_services().packs.read_pack_file;
    bytes.clear();
    return read != nullptr && read(pack, file, bytes);
}

// A pack's text file with all white space removed; empty when absent. A text that starts with
// a byte-order mark is refused (reported, then read as absent).
std::string read_text(const std::string& pack, const std::string& file) {
    std::vector<uint8_t> bytes;
    if (!read_file(pack, file, bytes)) return {};
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        std::fprintf(stderr, "Page words: %s's %s starts with a byte-order mark (not read)\n", pack.c_str(), file.c_str());
        return {};
    }
    std::string text;
    // Only the file's side is stripped: "a b" and a line end become "ab", so the labels text it is
    // compared with in load_now has to be written without white space to match.
    for (uint8_t b : bytes)
        if (b != ' ' && b != '\t' && b != '\n' && b != '\r' && b != '\v' && b != '\f') text.push_back(static_cast<char>(b));
    return text;
}

// Splits at runs of white space, so blank lines and doubled spaces give no empty words.
std::vector<std::string> split_words(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> words;
    std::string word;
    for (uint8_t b : bytes) {
        if (b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\v' || b == '\f') {
            if (!word.empty()) words.push_back(std::move(word));
            // The word may just have been moved from; clearing it puts it back in a known state
            // before more bytes are added.
            word.clear();
        } else {
            word.push_back(static_cast<char>(b));
        }
    }
    // The last word has no white space after it when the file doesn't end in a line break.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// A picture of exactly `w` x `h` as RGBA; the header is looked at first so that a picture of
// another size is never decoded.
bool decode_exact(const std::vector<uint8_t>& bytes, int64_t w, int64_t h, std::vector<uint8_t>& rgba) {
    // stb takes the length as an int, so anything longer than that can hold is refused before the
    // cast below.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return false;
    int iw = 0, ih = 0, comp = 0;
    const auto* data = bytes.data();
    const int size = static_cast<int>(bytes.size());
    if (!stbi_info_from_memory(data, size, &iw, &ih, &comp) || iw != w || ih != h) return false;
    // The 4 asks for RGBA whatever channels the file has, which is what the copy of w * h * 4
    // bytes relies on.
    stbi_uc* pixels = stbi_load_from_memory(data, size, &iw, &ih, &comp, 4);
    if (pixels == nullptr) return false;
    // The load writes iw and ih again, so the size is checked once more before that many bytes are
    // copied out of stb's buffer.
    const bool fits = iw == w && ih == h;
    if (fits) rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(pixels);
    return fits;
}

// A JSON number (or boolean) as an integer cut toward zero and held in 32 bits.
bool json_int(const nlohmann::json& v, int64_t& out) {
    // true gives 1 and false gives 0; callers that don't want booleans have to check the type
    // themselves, as load_now does for scale.
    if (v.is_boolean()) {
        out = v.get<bool>() ? 1 : 0;
        return true;
    }
    if (!v.is_number()) return false;
    if (v.is_number_integer()) {
        // The library counts unsigned numbers as integers too. They are taken as uint64_t first,
        // because a value above the signed range would turn negative: 4294967296 becomes
        // 2147483647 here.
        if (v.is_number_unsigned()) {
            const uint64_t u = v.get<uint64_t>();
            out = u > 0x7FFFFFFFull ? 0x7FFFFFFFll : static_cast<int64_t>(u);
        } else {
            out = std::clamp<int64_t>(v.get<int64_t>(), INT32_MIN, INT32_MAX);
        }
        return true;
    }
    const double d = v.get<double>();
    if (!std::isfinite(d)) return false;
    // Clamped before the cast, since casting a double that doesn't fit the integer is undefined.
    // -2.7 gives -2, and 1e12 gives 2147483647.
    out = static_cast<int64_t>(std::clamp(std::trunc(d), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
    return true;
}

// The index is the element's place in the JSON array, which still identifies it when the name is
// missing or unusable.
void skip_page(std::size_t index, const std::string& name, const char* why) {
    std::fprintf(stderr, "Page words: page %zu (%s) of page-words.json skipped: %s\n", index, name.c_str(), why);
}

// One element of `pages`; false (with its line) when it can't be a page.
bool read_page(const nlohmann::json& p, std::size_t index, int32_t scale, const std::vector<std::string>& art_pages,
               PageWords& page) {
    if (!p.is_object()) {
        skip_page(index, "", "not an object");
        return false;
    }
    // An absent key takes the fallback and succeeds; only a value of another type fails.
    auto str = [&](const char* key, std::string& out, const char* fallback) {
        const auto it = p.find(key);
        if (it == p.end()) {
            out = fallback;
            return true;
        }
        if (!it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    std::string fnv, words;
    if (!str("name", page.name, "")) {
        skip_page(index, "", "its name is not a string");
        return false;
    }
    if (!str("fnv", fnv, "0") || !str("words", words, "")) {
        skip_page(index, page.name, "fnv or words is not a string");
        return false;
    }
    // Absent keys stay 0. A missing width or height then fails the range check, and a missing
    // format fails the test for format 4 further down.
    int64_t values[3] = {0, 0, 0};
    const char* keys[3] = {"format", "width", "height"};
    for (int i = 0; i < 3; i++) {
        const auto it = p.find(keys[i]);
        if (it != p.end() && !json_int(*it, values[i])) {
            skip_page(index, page.name, "format, width or height is not a number");
            return false;
        }
    }
    page.format = static_cast<int32_t>(values[0]);
    // Checked while still 64 bits wide. The later W * H sums count on this limit: 1024 x 1024 x 4
    // bytes fits easily in 32 bits.
    if (values[1] < 1 || values[1] > page_size_most || values[2] < 1 || values[2] > page_size_most) {
        skip_page(index, page.name, "its width or height is outside 1 to 1024");
        return false;
    }
    page.width = static_cast<int32_t>(values[1]);
    page.height = static_cast<int32_t>(values[2]);
    page.fnv = parse_page_hash(fnv);
    if (const auto it = p.find("erase"); it != p.end()) {
        if (!it->is_array()) {
            skip_page(index, page.name, "erase is not an array");
            return false;
        }
        for (const auto& r : *it) {
            int64_t v[4];
            // Numbers after the fourth are ignored, but fewer than four, or one that isn't a
            // number, drops the whole page and not just this rectangle.
            if (!r.is_array() || r.size() < 4 || !json_int(r[0], v[0]) || !json_int(r[1], v[1]) || !json_int(r[2], v[2]) ||
                !json_int(r[3], v[3])) {
                skip_page(index, page.name, "an erase entry is not four numbers");
                return false;
            }
            // Clipped to the page grown by 4 pixels: the part of a rectangle further out
            // touches nothing of the page, even through its 2-pixel margin.
            const int64_t left = std::max<int64_t>(v[0], -4), top = std::max<int64_t>(v[1], -4);
            // The values are 32-bit numbers held in 64 bits, so x + width can't overflow. On a
            // page 64 wide, x -10 with width 20 gives left -4 and right 10, stored as x -4, width
            // 14.
            const int64_t right = std::min<int64_t>(v[0] + v[2], page.width + 4);
            const int64_t bottom = std::min<int64_t>(v[1] + v[3], page.height + 4);
            // Rectangles with no area, a negative size or no part near the page are dropped
            // without dropping the page.
            if (right <= left || bottom <= top) continue;
            page.erase.push_back({static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                                  static_cast<int32_t>(bottom - top)});
        }
    }
    // Only noted here. Whether the page is really left out is decided at each use by page_skipped,
    // so the art setting can change without a reload.
    page.art_redrawn = std::find(art_pages.begin(), art_pages.end(), page.name) != art_pages.end();
    std::vector<uint8_t> bytes;
    const bool read = !words.empty() && read_file("velmaran-text", words, bytes);
    // The words picture must be exactly scale times the page: at scale 4 a 256 x 64 page needs
    // 1024 x 256. find_dynamic_replacement indexes it on that assumption without checking again.
    if (!read || page.format != 4 ||
        !decode_exact(bytes, int64_t{scale} * page.width, int64_t{scale} * page.height, page.words)) {
        std::fprintf(stderr, "Page words: %s doesn't fit its page (skipped)\n", words.c_str());
        return false;
    }
    return true;
}

// Runs under g_load_lock. It starts from a blank state and turns page_words_enabled on only at the
// end, so each early return leaves the replacements off.
void load_now() {
    g_state = PageWordsState{};
    std::vector<uint8_t> bytes;
    if (!pack_in_use("velmaran-text") || !read_file("velmaran-text", "page-words.json", bytes)) return;
    // With exceptions turned off, bad JSON comes back as a discarded value instead of being
    // thrown.
    const nlohmann::json doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    auto file_error = [](const char* what) {
        std::fprintf(stderr, "Page words: velmaran-text's page-words.json: %s\n", what);
    };
    if (doc.is_discarded()) return file_error("not valid JSON");
    if (!doc.is_object()) return file_error("the top level is not an object");
    std::string labels;
    if (const auto it = doc.find("labels"); it != doc.end()) {
        if (!it->is_string()) return file_error("labels is not a string");
        labels = it->get<std::string>();
    }
    if (const auto it = doc.find("scale"); it != doc.end()) {
        int64_t scale = 0;
        // json_int alone would let true or 2.5 through, so the type is tested as well; even 2.0 is
        // refused.
        if (!json_int(*it, scale) || !it->is_number_integer()) return file_error("scale is not an integer");
        if (scale < 1 || scale > page_scale_most) return file_error("scale is outside 1 to 16");
        g_state.page_scale = static_cast<int32_t>(scale);
    }
    g_state.hd_ui_in_use = pack_in_use("hd-ui");
    // Matching labels mean that hd-ui's pictures carry these words already, so no pages are loaded
    // and nothing is drawn over them.
    if (g_state.hd_ui_in_use && read_text("hd-ui", "morva-labels.txt") == labels) {
        if (log_on()) std::fprintf(stdout, "Page words: hd-ui has them already\n");
        return;
    }
    std::vector<std::string> art_pages;
    if (pack_in_use("velmaran-art") && read_file("velmaran-art", "morva-pages.txt", bytes)) art_pages = split_words(bytes);
    if (const auto it = doc.find("pages"); it != doc.end()) {
        if (!it->is_array()) return file_error("pages is not an array");
        // A page that fails is left out and the rest still load, so an index into g_state.pages
        // can differ from the JSON index shown in the messages.
        for (std::size_t i = 0; i < it->size(); i++) {
            PageWords page;
            if (read_page((*it)[i], i, g_state.page_scale, art_pages, page)) g_state.pages.push_back(std::move(page));
        }
    }
    g_state.page_words_enabled = !g_state.pages.empty();
    std::fprintf(stdout, "Page words: %zu page(s) redrawn over %s\n", g_state.pages.size(),
                 g_state.hd_ui_in_use ? "hd-ui's pictures" : "the game's own pictures");
}

// FNV-1a 64 of a page's pixels then its palette, read from the game's own thread.
uint64_t page_hash(uint8_t* rdram, uint32_t pixels, uint32_t count, uint32_t palette) {
    // The pixels' hash is the starting value for the palette's, so the order matters. The palette
    // is 256 colours of 2 bytes, 512 in all.
    return game_bytes_hash(rdram, palette, 512, game_bytes_hash(rdram, pixels, count));
}

// The same from another thread: relaxed atomic loads of each byte.
uint64_t page_hash_shared(uint8_t* rdram, uint32_t pixels, uint32_t count, uint32_t palette) {
    // Must give the same result as page_hash for the same memory, since both are compared with the
    // page's fnv.
    uint64_t h = fnv_offset_basis;
    auto run = [&](uint32_t address, uint32_t length) {
        const uint32_t off = recomp::rdram_offset(address);
        // Game memory keeps the bytes of each 32-bit word in reverse, hence the ^ 3: the game's
        // byte 5 sits at index 6. If the game is writing the page meanwhile, the hash will
        // normally just not match.
        for (uint32_t i = 0; i < length; i++)
            h = (h ^ std::atomic_ref<uint8_t>(rdram[(off + i) ^ 3u]).load(std::memory_order_relaxed)) * 0x100000001b3ull;
    };
    run(pixels, count);
    run(palette, 512);
    return h;
}

// True only while the art pack redraws the page and that art is switched on; both the preparing
// and the replacing side ask this.
bool page_skipped(const PageWords& p) { return p.art_redrawn && art_shown(); }

// The page's colours, and the same with the erase rectangles filled in from their edges.
void decode_canvas(uint8_t* rdram, const PageWords& page, uint32_t pixels, uint32_t palette, PageCanvas& c) {
    const int32_t W = page.width, H = page.height;
    c.decoded.resize(static_cast<std::size_t>(W) * H * 4);
    for (int32_t i = 0; i < W * H; i++) {
        // One byte per pixel, an index into the palette of 16-bit colours.
        const uint32_t index = recomp::mem_u8(rdram, pixels + static_cast<uint32_t>(i));
        const uint32_t col = mem_u16(rdram, palette + 2 * index);
        uint8_t* o = &c.decoded[static_cast<std::size_t>(i) * 4];
        // Five bits become eight by repeating the top three below them, so 31 gives 255 and 16
        // gives 132; a plain shift would stop at 248. Green and blue are done alike.
        o[0] = static_cast<uint8_t>((col >> 11) << 3 | (col >> 13));
        o[1] = static_cast<uint8_t>(((col >> 6) & 31) << 3 | ((col >> 8) & 7));
        o[2] = static_cast<uint8_t>(((col >> 1) & 31) << 3 | ((col >> 3) & 7));
        // The lowest bit of the colour is its opacity, either full or none.
        o[3] = (col & 1) ? 255 : 0;
    }
    c.erased = c.decoded;
    // 1 marks a pixel still holding a word's colour and waiting to be filled.
    std::vector<uint8_t> mask(static_cast<std::size_t>(W) * H, 0);
    for (const EraseRect& r : page.erase) {
        // Stored rectangles may reach up to 4 pixels outside the page, so they are clipped again
        // before indexing the mask.
        const int64_t top = std::max<int64_t>(r.y, 0), bottom = std::min<int64_t>(int64_t{r.y} + r.h, H);
        const int64_t left = std::max<int64_t>(r.x, 0), right = std::min<int64_t>(int64_t{r.x} + r.w, W);
        for (int64_t y = top; y < bottom; y++)
            for (int64_t x = left; x < right; x++) mask[static_cast<std::size_t>(y * W + x)] = 1;
    }
    struct Noted {
        int32_t at;
        uint8_t rgb[3];
    };
    std::vector<Noted> noted;
    // Fills from the edges inward, about one ring of pixels a pass. The new colours are noted and
    // applied only after the pass; written at once, they would feed their neighbours and smear
    // along the scan direction.
    for (;;) {
        noted.clear();
        for (int32_t y = 0; y < H; y++)
            for (int32_t x = 0; x < W; x++) {
                if (!mask[static_cast<std::size_t>(y) * W + x]) continue;
                uint32_t sum[3] = {0, 0, 0}, n = 0;
                for (int32_t dy = -1; dy <= 1; dy++)
                    for (int32_t dx = -1; dx <= 1; dx++) {
                        const int32_t nx = x + dx, ny = y + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
                        const std::size_t at = static_cast<std::size_t>(ny) * W + nx;
                        if (mask[at]) continue;
                        for (int k = 0; k < 3; k++) sum[k] += c.erased[at * 4 + k];
                        n++;
                    }
                // A pixel takes the plain average of its known neighbours, cut down to a whole
                // number (10 and 13 give 11). With fewer than two it waits for a later pass.
                if (n >= 2)
                    noted.push_back({y * W + x,
                                     {static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n), static_cast<uint8_t>(sum[2] / n)}});
            }
        // Each earlier pass unmasked at least one pixel, so the loop ends. Pixels that can't be
        // reached, as when the whole page is masked, keep their original colour.
        if (noted.empty()) break;
        for (const Noted& p : noted) {
            for (int k = 0; k < 3; k++) c.erased[static_cast<std::size_t>(p.at) * 4 + k] = p.rgb[k];
            mask[static_cast<std::size_t>(p.at)] = 0;
        }
    }
}

uint8_t to_byte(float v) {
    // Rounded and then clamped before the cast, which would be undefined for a value outside the
    // byte's range.
    const float r = std::round(v);
    return static_cast<uint8_t>(std::clamp(r, 0.0f, 255.0f));
}

}  // namespace

// Reads hex after optional white space and 0x, and stops at the first other character: "0x1Fz"
// gives 31, and text without digits gives 0.
uint64_t parse_page_hash(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\v' ||
                               text[i] == '\f'))
        i++;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    uint64_t value = 0;
    for (; i < text.size(); i++) {
        const char ch = text[i];
        uint64_t d;
        if (ch >= '0' && ch <= '9') d = static_cast<uint64_t>(ch - '0');
        else if (ch >= 'a' && ch <= 'f') d = static_cast<uint64_t>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F') d = static_cast<uint64_t>(ch - 'A' + 10);
        else break;
        // Another digit would push bits off the top, so the result sticks at the largest value.
        // Leading zeros don't count towards this.
        if (value > (UINT64_MAX >> 4)) return UINT64_MAX;
        value = value << 4 | d;
    }
    return value;
}

// The pack must be both listed in the settings and have a folder; before the services are set, no
// pack is in use.
bool pack_in_use(const std::string& name) {
    const HdTextServices& s = hd_text_services();
    if (s.settings.texture_packs == nullptr || s.packs.pack_folder == nullptr) return false;
    const std::vector<std::string> packs = s.settings.texture_packs();
    return std::find(packs.begin(), packs.end(), name) != packs.end() && !s.packs.pack_folder(name).empty();
}

void load_page_words() {
    // The acquire pairs with the release store below: a thread that sees true also sees the
    // finished g_state, without taking the lock.
    if (g_loaded.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> guard(g_load_lock);
    // Another thread may have finished loading while this one waited for the lock.
    if (g_loaded.load(std::memory_order_relaxed)) return;
    load_now();
    // Set even when load_now gave up, so a missing or bad file is reported once and not tried
    // again until reset_page_words.
    g_loaded.store(true, std::memory_order_release);
}

// Doesn't load anything itself: before load_page_words it shows the blank state. The reference is
// to the live state, which a reset replaces.
const PageWordsState& page_words() { return g_state; }

void reset_page_words(bool log) {
    // Both locks are held, the load lock first, so the pages and the canvases that index into them
    // are dropped together.
    std::lock_guard<std::mutex> guard(g_load_lock);
    std::lock_guard<std::mutex> canvases(page_words_lock);
    g_state = PageWordsState{};
    g_loaded.store(false, std::memory_order_release);
    g_canvases.clear();
    g_rdram = nullptr;
    g_decodes = 0;
    g_log = log ? 1 : 0;
}

void prepare_page_canvas(uint8_t* rdram, uint32_t image) {
    load_page_words();
    // The whole image record has to lie in game memory before its fields are read.
    if (!g_state.page_words_enabled || !game::mem::in_console_memory(image, game::mem::image_item::size) || image < recomp::rdram_base_address) return;
    const uint32_t format = mem_u16(rdram, image + game::mem::image_item::format), W = mem_u16(rdram, image + game::mem::image_item::width), H = mem_u16(rdram, image + game::mem::image_item::height);
    const uint32_t palette = mem_u32(rdram, image + game::mem::image_item::palette), pixels = mem_u32(rdram, image + game::mem::image_item::texels);
    if (pixels == 0 || palette == 0) return;
    // The page and its palette must lie inside game memory before a byte of them is read.
    auto inside = [](uint32_t a, uint64_t n) { return a >= recomp::rdram_base_address && game::mem::in_console_memory(a, n); };
    if (!inside(pixels, uint64_t{W} * H) || !inside(palette, 512)) return;
    // The hash covers the whole page, so it is worked out at most once, and only when a listed
    // page has the same format and size. Other images cost just a few comparisons.
    bool hashed = false;
    uint64_t hash = 0;
    std::size_t found = g_state.pages.size();
    for (std::size_t i = 0; i < g_state.pages.size(); i++) {
        const PageWords& p = g_state.pages[i];
        if (static_cast<uint32_t>(p.format) != format || static_cast<uint32_t>(p.width) != W ||
            static_cast<uint32_t>(p.height) != H || page_skipped(p))
            continue;
        if (!hashed) hash = page_hash(rdram, pixels, W * H, palette), hashed = true;
        if (p.fnv == hash) {
            found = i;
            break;
        }
    }
    if (found == g_state.pages.size()) return;
    const PageWords& page = g_state.pages[found];
    // Taken after the hashing, so the texture thread isn't held up by images that turn out not to
    // be listed pages.
    std::lock_guard<std::mutex> guard(page_words_lock);
    g_rdram = rdram;
    // Drops the top three address bits, so 0x80123400 becomes 0x00123400, the form in which
    // find_dynamic_replacement compares the renderer's address.
    const uint32_t px = pixels & 0x1FFFFFFFu, pl = palette & 0x1FFFFFFFu;
    // The hash has just matched, so a canvas of the same page at the same addresses has the same
    // colours and need not be drawn again. It keeps its place in the queue: canvases leave by age,
    // not by last use.
    for (const PageCanvas& c : g_canvases)
        if (c.pixels == px && c.palette == pl && c.page == found) return;
    PageCanvas canvas;
    canvas.pixels = px;
    canvas.palette = pl;
    canvas.page = found;
    decode_canvas(rdram, page, pixels, palette, canvas);
    g_decodes++;
    g_canvases.push_back(std::move(canvas));
    while (g_canvases.size() > page_canvases_most) g_canvases.pop_front();
    if (log_on()) std::fprintf(stdout, "Page words: %s drawn from %06X\n", page.name.c_str(), px);
}

// Hands out copies, pictures included, so the caller can keep them after the lock is released and
// the cache moves on.
std::vector<PageCanvas> page_canvases() {
    std::lock_guard<std::mutex> guard(page_words_lock);
    return {g_canvases.begin(), g_canvases.end()};
}

// Counts canvases drawn since the last reset; a prepare call that finds its canvas in the cache
// adds nothing.
uint64_t page_canvas_decodes() {
    std::lock_guard<std::mutex> guard(page_words_lock);
    return g_decodes;
}

Rgba sample_bilinear(const uint8_t* picture, int32_t w, int32_t h, float x, float y) {
    // Pixel centres lie at .5, so x = 0.5 gives exactly pixel 0 and x = 1.0 an even mix of pixels
    // 0 and 1. The clamp repeats the edge pixels for points outside the picture; w and h must be
    // at least 1.
    const float xc = std::clamp(x - 0.5f, 0.0f, static_cast<float>(w - 1));
    const float yc = std::clamp(y - 0.5f, 0.0f, static_cast<float>(h - 1));
    const int32_t i = static_cast<int32_t>(std::floor(xc)), j = static_cast<int32_t>(std::floor(yc));
    const int32_t i1 = std::min(i + 1, w - 1), j1 = std::min(j + 1, h - 1);
    const float fx = xc - static_cast<float>(i), fy = yc - static_cast<float>(j);
    auto p = [&](int32_t px, int32_t py, int k) {
        return static_cast<float>(picture[(static_cast<std::size_t>(py) * w + px) * 4 + k]);
    };
    Rgba out;
    for (int k = 0; k < 4; k++)
        out.c[k] = (p(i, j, k) * (1 - fx) + p(i1, j, k) * fx) * (1 - fy) + (p(i, j1, k) * (1 - fx) + p(i1, j1, k) * fx) * fy;
    return out;
}

bool find_dynamic_replacement(uint64_t hash, uint32_t address, uint16_t width, uint16_t height, uint8_t fmt, uint8_t siz,
                              HdPicture& replacement) {
    if (width == 0 || height == 0 || fmt != 2 || siz != 1) return false;
    load_page_words();
    if (!g_state.page_words_enabled) return false;
    std::lock_guard<std::mutex> guard(page_words_lock);
    const PageCanvas* canvas = nullptr;
    for (const PageCanvas& c : g_canvases) {
        const PageWords& p = g_state.pages[c.page];
        if (page_skipped(p)) continue;
        // The address may point anywhere inside the page, since the renderer can ask for one piece
        // at a time. A 64 x 64 page at 0x123400 covers addresses up to 0x1243FF.
        if (c.pixels <= address && uint64_t{address} < uint64_t{c.pixels} + uint64_t(p.width) * uint64_t(p.height)) {
            canvas = &c;
            break;
        }
    }
    if (canvas == nullptr || g_rdram == nullptr) return false;
    const PageWords& page = g_state.pages[canvas->page];
    const uint32_t W = static_cast<uint32_t>(page.width), H = static_cast<uint32_t>(page.height);
    // Hashed again on every request that gets this far: the game may have put something else at
    // this address since the canvas was drawn, and then its picture is left alone.
    if (page_hash_shared(g_rdram, canvas->pixels | recomp::rdram_base_address, W * H,
                         canvas->palette | recomp::rdram_base_address) != page.fnv)
        return false;
    const uint32_t offset = address - canvas->pixels;
    // One byte per pixel makes the offset a position: on a page 64 wide, offset 200 is row 3,
    // column 8.
    const int64_t r0 = offset / W, c0 = offset % W;
    // A piece running past the right edge would wrap into the next row, so it is refused. One
    // running past the bottom is allowed; the sampling clamps and the words loop stops there.
    if (c0 + width > W || page.erase.empty()) return false;
    bool near = false;
    for (const EraseRect& e : page.erase) {
        const int64_t top = e.y, bottom = int64_t{e.y} + e.h, left = e.x, right = int64_t{e.x} + e.w;
        // The 2 pixels on each side are the same margin the blend below uses, so a piece touched
        // only by the soft edge still counts.
        if (top - 2 < r0 + height && r0 < bottom + 2 && left - 2 < c0 + width && c0 < right + 2) near = true;
    }
    if (!near) return false;
    const int64_t S = g_state.page_scale;
    const int64_t OW = int64_t{width} * S, OH = int64_t{height} * S;
    std::vector<uint8_t> out(static_cast<std::size_t>(OW * OH * 4), 0);
    const char* source = "the game's picture";
    bool based = false;
    if (g_state.hd_ui_in_use) {
        char name[32];
        std::snprintf(name, sizeof name, "%016" PRIx64 ".png", hash);
        std::vector<uint8_t> bytes, base;
        // hd-ui's picture serves as the base only at exactly the output size; otherwise the game's
        // own colours are enlarged instead.
        if (read_file("hd-ui", name, bytes) && decode_exact(bytes, OW, OH, base)) {
            out = std::move(base);
            source = "hd-ui";
            based = true;
        }
    }
    const float s = static_cast<float>(S);
    // Maps the centre of an output pixel to page coordinates: with scale 4 and c0 = 8, X = 0 lands
    // at 8.125.
    auto page_x = [&](int64_t X) { return static_cast<float>(c0) + (static_cast<float>(X) + 0.5f) / s; };
    auto page_y = [&](int64_t Y) { return static_cast<float>(r0) + (static_cast<float>(Y) + 0.5f) / s; };
    if (!based) {
        for (int64_t Y = 0; Y < OH; Y++)
            for (int64_t X = 0; X < OW; X++) {
                const Rgba v = sample_bilinear(canvas->decoded.data(), page.width, page.height, page_x(X), page_y(Y));
                uint8_t* o = &out[static_cast<std::size_t>((Y * OW + X) * 4)];
                for (int k = 0; k < 4; k++) o[k] = to_byte(v.c[k]);
            }
    }
    for (const EraseRect& e : page.erase) {
        // The rectangle grown by its margin, in output pixels relative to this piece. It may start
        // before 0 or end past the piece, so the loops clip it while d is still measured from the
        // true edges.
        const int64_t left = (e.x - c0 - 2) * S, right = (int64_t{e.x} + e.w - c0 + 2) * S;
        const int64_t top = (e.y - r0 - 2) * S, bottom = (int64_t{e.y} + e.h - r0 + 2) * S;
        for (int64_t Y = std::max<int64_t>(top, 0); Y < std::min(bottom, OH); Y++)
            for (int64_t X = std::max<int64_t>(left, 0); X < std::min(right, OW); X++) {
                const int64_t d = std::min({X - left, right - 1 - X, Y - top, bottom - 1 - Y});
                // The filled colour fades in across the margin: at scale 4, t goes from 1/8 at the
                // outermost pixel to 1 at the eighth, so the rectangle itself is fully covered.
                const float t = std::clamp(static_cast<float>(d + 1) / static_cast<float>(2 * S), 0.0f, 1.0f);
                const Rgba v = sample_bilinear(canvas->erased.data(), page.width, page.height, page_x(X), page_y(Y));
                uint8_t* o = &out[static_cast<std::size_t>((Y * OW + X) * 4)];
                // Only the colours are mixed; opacity stays that of the base picture.
                for (int k = 0; k < 3; k++) o[k] = to_byte(static_cast<float>(o[k]) * (1 - t) + v.c[k] * t);
            }
    }
    const int64_t words_w = int64_t{page.width} * S, words_h = int64_t{page.height} * S;
    // The words picture has the output's scale, so its pixels are copied one to one from the
    // piece's place on the page. The row test keeps the read inside it when the piece goes below
    // the page.
    for (int64_t Y = 0; Y < OH && r0 * S + Y < words_h; Y++)
        for (int64_t X = 0; X < OW; X++) {
            const uint8_t* w = &page.words[static_cast<std::size_t>(((r0 * S + Y) * words_w + c0 * S + X) * 4)];
            if (w[3] == 0) continue;
            const float a = static_cast<float>(w[3]) / 255.0f;
            uint8_t* o = &out[static_cast<std::size_t>((Y * OW + X) * 4)];
            // Ordinary blending by the words' opacity: 200 at opacity 128 over 100 gives 150.
            for (int k = 0; k < 3; k++) o[k] = to_byte(static_cast<float>(w[k]) * a + static_cast<float>(o[k]) * (1 - a));
        }
    // The caller's picture is written only here, so it is untouched whenever the result is false.
    replacement.pixels = std::move(out);
    replacement.width = static_cast<uint32_t>(OW);
    replacement.height = static_cast<uint32_t>(OH);
    if (log_on())
        std::fprintf(stdout, "Page words: %s rows %d..%d (%016" PRIx64 ") from %s\n", page.name.c_str(), static_cast<int>(r0),
                     static_cast<int>(r0 + height), hash, source);
    return true;
}

}  // namespace morva
