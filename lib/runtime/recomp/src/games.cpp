/*
 * Keeps the registered games and a checked copy of each one's ROM in the config folder. A ROM the
 * player picks is read, padded, put into one byte order and hashed, and is stored only if the hash
 * matches the game's. Stored copies are hashed again at the bulk check, which fills the set of
 * valid ids, and once more at boot, where the bytes are handed on as the current ROM. Registration
 * is expected to be finished before the lookups start, as these read the game map without its
 * lock.
 */
#include "recomp/games.h"

#include <xxhash.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "platform/files.h"
#include "recomp/errors.h"
#include "recomp/mods.h"
#include "recomp/pi.h"

namespace recomp {
namespace fs = std::filesystem;
namespace {

std::mutex g_games_mutex;
std::map<std::string, GameEntry> g_games;  // map order is the listing order
// Ids whose stored copy passed check_all_stored_roms, the only place that adds to it.
std::unordered_set<std::string> g_valid;
std::mutex g_folder_mutex;
fs::path g_config_folder;

enum class ReadResult { ok, unreadable, too_large };

ReadResult read_image_file(const fs::path& path, std::vector<uint8_t>& out) {
    out.clear();
    std::error_code ec;
    // Only regular files: a folder has no bytes and a FIFO would block the start.
    if (!fs::is_regular_file(path, ec)) return ReadResult::unreadable;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return ReadResult::unreadable;
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > max_image_size) return ReadResult::too_large;
    std::ifstream f(path, std::ios::binary);
    if (!f) return ReadResult::unreadable;
    out.resize(static_cast<std::size_t>(size));
    f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    // Keeps only what was really read; a file that came up short then fails the hash check instead
    // of passing with zeros at its end.
    out.resize(static_cast<std::size_t>(f.gcount()));
    return ReadResult::ok;
}

uint64_t digest(const std::vector<uint8_t>& bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

// Writes the stored copy through the atomic writer, so a failed write never leaves a partial
// copy behind (nor writes through a link or waits on anything at the temporary name), and
// says which file and why when it fails.
bool write_stored_copy(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);  // the write that follows reports any problem
    std::string error;
    if (platform::write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                    &error))
        return true;
    std::fprintf(stderr, "Stored ROM: %s\n", error.c_str());
    return false;
}

// Reads and checks one game's stored copy; a copy that fails is deleted.
bool check_stored_copy(const GameEntry& entry, std::vector<uint8_t>& bytes) {
    const fs::path path = stored_rom_path(entry.game_id);
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    // symlink_status does not follow links, so a link or folder at this path is neither read nor
    // deleted.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        std::fprintf(stderr, "Stored ROM %s is not a file; it is ignored\n", path.string().c_str());
        bytes.clear();
        return false;
    }
    if (read_image_file(path, bytes) != ReadResult::ok) bytes.clear();
    // The copy was stored in normalised order, so it is hashed as it stands.
    if (!bytes.empty() && digest(bytes) == entry.rom_hash) return true;
    bytes.clear();
    // A missing copy is the ordinary case of a ROM not chosen yet and only returns false; a copy
    // that cannot be deleted throws.
    if (!fs::remove(path, ec) && ec && ec != std::errc::no_such_file_or_directory)
        throw fs::filesystem_error("remove", path, ec);
    return false;
}

}  // namespace

void set_config_folder(const fs::path& path) {
    std::lock_guard lock(g_folder_mutex);
    g_config_folder = path;
}

fs::path get_config_folder() {
    std::lock_guard lock(g_folder_mutex);
    return g_config_folder;
}

fs::path stored_rom_path(const std::string& game_id) { return get_config_folder() / (game_id + ".z64"); }

bool register_game(const GameEntry& entry) {
    if (entry.display_name.empty()) {
        show_error_message("Game display name was not set.");
        exit_with_status("lib/runtime/recomp/src/recomp", 78, "register_game", 1);
    }
    {
        std::lock_guard lock(g_games_mutex);
        // The first registration of an id wins; emplace ignores a later one.
        g_games.emplace(entry.game_id, entry);
    }
    if (!entry.mod_game_id.empty()) mods::register_mod_game_id(entry.mod_game_id);
    return true;
}

// The pointer stays valid while other games are registered, since map nodes do not move; only
// reset_games_for_test invalidates it.
const GameEntry* find_game(const std::string& game_id) {
    auto it = g_games.find(game_id);
    return it == g_games.end() ? nullptr : &it->second;
}

// Tells the byte order from the first four bytes and rewrites the image in place to start 80 37 12
// 40. Any other start returns false and leaves the bytes alone.
bool normalise_rom_byte_order(std::vector<uint8_t>& bytes) {
    if (bytes.size() < 4) return false;
    const uint8_t b0 = bytes[0], b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
    if (b0 == 0x80 && b1 == 0x37 && b2 == 0x12 && b3 == 0x40) return true;
    if (b0 == 0x37 && b1 == 0x80 && b2 == 0x40 && b3 == 0x12) {
        // Swaps each pair: 37 80 40 12 becomes 80 37 12 40.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
        return true;
    }
    if (b0 == 0x40 && b1 == 0x12 && b2 == 0x37 && b3 == 0x80) {
        // Reverses each group of four: 40 12 37 80 becomes 80 37 12 40.
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
        return true;
    }
    return false;
}

RomCheck check_and_store_rom(const fs::path& path, const std::string& game_id) {
    const GameEntry* entry = find_game(game_id);
    if (!entry) return RomCheck::GameNotFound;
    std::vector<uint8_t> bytes;
    switch (read_image_file(path, bytes)) {
        case ReadResult::unreadable: return RomCheck::ErrorOpening;
        case ReadResult::too_large: return RomCheck::NotARom;
        case ReadResult::ok: break;
    }
    if (bytes.empty()) return RomCheck::ErrorOpening;
    // Pads with zeros to a multiple of four, so 5 bytes become 8 and the swaps above reach every
    // byte. The hash therefore covers the padding too.
    bytes.resize((bytes.size() + 3) & ~std::size_t{3}, 0);
    if (!normalise_rom_byte_order(bytes)) return RomCheck::NotARom;
    if (digest(bytes) != entry->rom_hash) {
        // The name at 0x20 separates another version of this game from a different game; with no
        // name registered, a mismatch counts as a wrong version.
        const std::string& name = entry->internal_name;
        bool same_name = true;
        if (!name.empty()) {
            // An image too short to hold the name cannot be this game.
            same_name = bytes.size() >= 0x20 + name.size() &&
                        std::equal(name.begin(), name.end(), bytes.begin() + 0x20);
        }
        return same_name ? RomCheck::IncorrectVersion : RomCheck::IncorrectRom;
    }
    // Stores the padded and reordered bytes, not the file as chosen, so that later checks can
    // compare the hash directly.
    if (!write_stored_copy(stored_rom_path(game_id), bytes)) return RomCheck::ErrorStoring;
    return RomCheck::Valid;
}

// Only adds ids: one already marked valid stays so even if its copy fails now.
void check_all_stored_roms() {
    for (const auto& [id, entry] : g_games) {
        std::vector<uint8_t> bytes;
        if (check_stored_copy(entry, bytes)) g_valid.insert(id);
    }
}

bool game_has_valid_rom(const std::string& game_id) { return g_valid.count(game_id) != 0; }

// Checks the file again rather than relying on g_valid, since it may have changed after the bulk
// check, and moves the very bytes it hashed to set_rom.
bool reopen_stored_rom(const std::string& game_id) {
    const GameEntry* entry = find_game(game_id);
    if (!entry) return false;
    std::vector<uint8_t> bytes;
    if (!check_stored_copy(*entry, bytes)) return false;
    set_rom(std::move(bytes));
    return true;
}

std::vector<std::string> registered_game_ids() {
    std::vector<std::string> ids;
    for (const auto& [id, entry] : g_games) ids.push_back(id);
    return ids;
}

void list_games() {
    for (const auto& [id, entry] : g_games) {
        std::fprintf(stderr, "\"%s\" (%s)%s\n", entry.mod_game_id.c_str(), entry.display_name.c_str(),
                     g_valid.count(id) ? "" : " (No ROM)");
    }
}

void reset_games_for_test() {
    std::lock_guard lock(g_games_mutex);
    g_games.clear();
    g_valid.clear();
    // Drops the current ROM as well, so one test's image does not carry over into the next.
    set_rom({});
}

}  // namespace recomp
