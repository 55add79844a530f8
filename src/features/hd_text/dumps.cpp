// The page log (MORVA_PAGE_LOG) and the picture dumps (MORVA_UI_LOG): what the game draws,
// for making HD pictures and page words.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <unordered_set>

#include "memory/prelude.h"
#include "memory/bounds.h"
#include "hd_text/hd_text.h"
#include "platform/env.h"
#include "recomp/memory.h"
#include "memory/memory.h"
#include "memory/records/events.h"
#include "memory/records/world.h"

namespace morva {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;

// Subtracting from the end instead of adding to the address avoids a wrap: a huge length can't
// come out as a small sum and pass. The pointer test runs first, so the subtraction starts from a
// valid address.
bool dump_range(uint32_t address, uint32_t length) {
    return game::mem::valid_game_pointer(address) && length <= game::mem::game_end - address;
}

struct Switches {
    bool read = false;
    bool page_log = false;
    std::string dump_folder;
};
// Read once, then only read: every picture draw asks, so the answer is kept behind a flag.
std::mutex g_switch_mutex;
// Its read field means that the values are settled, from the environment or from
// set_page_log_and_dumps; g_switches_ready means that they may be read without the lock.
Switches g_switches;
std::atomic<bool> g_switches_ready{false};
const Switches& switches() {
    // The acquire pairs with the release store below: a thread that sees the flag also sees the
    // filled-in switches.
    if (g_switches_ready.load(std::memory_order_acquire)) return g_switches;
    std::lock_guard lock(g_switch_mutex);
    if (!g_switches.read) {
        g_switches.read = true;
        g_switches.page_log = platform::env_switch("MORVA_PAGE_LOG").has_value();
        g_switches.dump_folder = platform::env_switch("MORVA_UI_LOG").value_or("");
    }
    // Worked out even when the values came from set_page_log_and_dumps, so both ways leave the
    // same state. It must come before the ready flag, after which callers skip this part.
    page_logs_state.store(g_switches.page_log || !g_switches.dump_folder.empty() ? 1 : 0, std::memory_order_relaxed);
    g_switches_ready.store(true, std::memory_order_release);
    return g_switches;
}

std::mutex g_lines_mutex;
std::set<std::string> g_logged_page_lines;
std::mutex g_keys_mutex;
std::unordered_set<uint64_t> g_dumped_keys;
bool g_folder_reported = false;
std::atomic<uint32_t> g_page_start{0}, g_page_end{0};

}  // namespace

// An end of zero means that no page was drawn yet. A logged page's end is its start plus a
// positive size, so it can't be zero.
std::optional<std::pair<uint32_t, uint32_t>> last_page_range() {
    const uint32_t end = g_page_end.load(), start = g_page_start.load();
    if (end == 0) return std::nullopt;
    return std::make_pair(start, end);
}

// -1 means not decided yet, 0 that both logs are off, 1 that at least one is on.
std::atomic<int> page_logs_state{-1};

bool read_page_log_or_dumps() {
    const Switches& s = switches();
    return s.page_log || !s.dump_folder.empty();
}

// Takes the three locks one after another, never nested. Afterwards the next question reads the
// environment again, and lines and pictures seen before are logged anew.
void reset_page_log_and_dumps() {
    {
        std::lock_guard lock(g_switch_mutex);
        g_switches_ready = false;
        g_switches = {};
        page_logs_state = -1;
    }
    {
        std::lock_guard lock(g_lines_mutex);
        g_logged_page_lines.clear();
    }
    std::lock_guard lock(g_keys_mutex);
    g_dumped_keys.clear();
    g_folder_reported = false;
    g_page_start = 0;
    g_page_end = 0;
}

// Setting read keeps the environment from overwriting these values. The ready flag is dropped, so
// the next caller goes through the lock and publishes them.
void set_page_log_and_dumps(bool page_log, const std::string& dump_folder) {
    std::lock_guard lock(g_switch_mutex);
    g_switches_ready = false;
    g_switches.read = true;
    g_switches.page_log = page_log;
    g_switches.dump_folder = dump_folder;
    page_logs_state = page_log || !dump_folder.empty() ? 1 : 0;
}

// Doesn't check the range; callers do that first. Bytes are read one by one through the accessor,
// so the file holds them in the order of their game addresses.
bool dump_game_bytes(uint8_t* rdram, const std::filesystem::path& path, uint32_t address, uint32_t length) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string bytes(length, '\0');
    for (uint32_t i = 0; i < length; i++) bytes[i] = static_cast<char>(recomp::mem_u8(rdram, address + i));
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the test so that it happens even after a short write; a failed
    // close counts as failure too.
    return std::fclose(f) == 0 && ok;
}

void log_page_draw(uint8_t* rdram, recomp_context* ctx) {
    if (!switches().page_log) return;
    const uint32_t image = game::abi::a1(ctx);
    if (!dump_range(image, game::mem::image_item::size)) return;
    const uint32_t format = mem_u16(rdram, image + game::mem::image_item::format);
    const uint32_t bits = image_format_bits(format);
    if (bits == 0 || mem_u16(rdram, image + game::mem::image_item::width) != 320 || mem_u16(rdram, image + game::mem::image_item::height) != 240) return;
    // The mask drops the address's top bits: 80100000 becomes 00100000 in the log and in the page
    // range.
    const uint32_t start = mem_u32(rdram, image + game::mem::image_item::texels) & 0x3FFFFFF;
    g_page_start = start;
    // 76800 is 320 * 240 pixels; at 16 bits each the page is 153600 bytes long.
    g_page_end = start + bits * 76800 / 8;
    auto word = [&](int i) { return game::abi::arg(rdram, ctx, i); };
    char text[161];
    std::snprintf(text, sizeof text, "page draw: fmt %u pixels %06X at %.2f,%.2f off %u,%u to %u,%u scale %.3f,%.3f", format,
                  start, game::abi::arg_float_word(word(2)), game::abi::arg_float_word(word(3)), word(4) & 0xFFFF,
                  word(5) & 0xFFFF, word(6) & 0xFFFF, word(7) & 0xFFFF, game::abi::arg_float_word(word(8)),
                  game::abi::arg_float_word(word(9)));
    std::lock_guard lock(g_lines_mutex);
    // A page is drawn again frame after frame, so each distinct line is printed once; a changed
    // position or scale makes a new line.
    if (!g_logged_page_lines.insert(text).second) return;
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void dump_picture(uint8_t* rdram, recomp_context* ctx) {
    const std::string& folder = switches().dump_folder;
    if (folder.empty()) return;
    const uint32_t image = game::abi::a1(ctx);
    if (!dump_range(image, game::mem::image_item::size)) return;
    const uint32_t format = mem_u16(rdram, image + game::mem::image_item::format), w = mem_u16(rdram, image + game::mem::image_item::width), h = mem_u16(rdram, image + game::mem::image_item::height);
    const uint32_t bits = image_format_bits(format);
    // The limits also keep the product below within 32 bits: 1024 * 1024 * 32 is 33554432.
    if (bits == 0 || w < 1 || w > 1024 || h < 1 || h > 1024) return;
    const uint32_t product = w * h * bits;
    const uint32_t length = product < 8 ? 0 : product / 8;
    const uint32_t pixels = mem_u32(rdram, image + game::mem::image_item::texels), palette = mem_u32(rdram, image + game::mem::image_item::palette);
    // Only whole byte ranges inside game memory are read; any other picture is left out.
    if (length != 0 && !dump_range(pixels, length)) return;
    const uint32_t palette_bytes = palette != 0 && (format == 4 || format == 7) ? (format == 4 ? 512u : 32u) : 0u;
    if (palette_bytes != 0 && !dump_range(palette, palette_bytes)) return;
    uint64_t hash = game_bytes_hash(rdram, pixels, length);
    // The pixel hash seeds the palette's, so the same pixels under another palette are dumped as a
    // picture of their own.
    if (palette_bytes != 0) hash = game_bytes_hash(rdram, palette, palette_bytes, hash);
    // Mixing in the address dumps equal pictures at two addresses separately.
    const uint64_t key = hash ^ uint64_t{pixels};

    std::lock_guard lock(g_keys_mutex);
    // The key is taken before anything is written, so a picture whose files fail isn't tried again
    // until a reset. The lock is held to the end, which keeps the lines of images.jsonl whole.
    if (!g_dumped_keys.insert(key).second) return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        if (!g_folder_reported) {
            g_folder_reported = true;
            std::fprintf(stderr, "Picture dumps: can't make the folder %s (%s); nothing is dumped\n", folder.c_str(),
                         error.message().c_str());
        }
        return;
    }
    char name[32];
    // Eight digits, an underscore and sixteen digits make 25 characters, which fit the buffer.
    std::snprintf(name, sizeof name, "%08X_%016llX", pixels, static_cast<unsigned long long>(hash));
    const std::filesystem::path dir(folder);
    dump_game_bytes(rdram, dir / (std::string(name) + ".bin"), pixels, length);
    if (palette_bytes != 0) dump_game_bytes(rdram, dir / (std::string(name) + ".pal"), palette, palette_bytes);
    std::FILE* f = std::fopen((dir / "images.jsonl").c_str(), "a");
    if (!f) return;
    std::fprintf(f,
                 "{\"pixels\": \"%08X\", \"file\": \"%s\", \"format\": %u, \"width\": %u, \"height\": %u, \"palette\": "
                 "\"%08X\", \"bundle\": %d}\n",
                 pixels, name, format, w, h, palette, recomp::mem_s32(rdram, image));
    std::fclose(f);
}

}  // namespace morva
