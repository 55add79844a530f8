// The saves folder beside the Controller Pak file, the four slot files named after its stem,
// the identity of a save, and writing a slot.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "memory/prelude.h"
#include "pak.h"
#include "platform/env.h"
#include "platform/files.h"
#include "saves_local.h"
#include "memory/memory.h"

namespace morva {
namespace {

// Turns the Controller Pak path given to morva_saves_set_path into a folder and a stem, from which
// the slot paths are built under one mutex. Writing a slot copies the save out of game memory,
// hands it to an atomic file write, and adds the save's records in a callback just before the
// rename. An empty folder means no path has been set, or one without a parent directory, and slots
// are then neither usable nor written. The mutex is not recursive, so the path helpers must not be
// called while it is held.
std::mutex g_path_mutex;  // set from the main thread at start, read on game threads
std::filesystem::path g_folder;
std::string g_stem;

// The index is the slot number used throughout, so a changed order or spelling would point a slot
// at another file on disk.
constexpr const char* kSuffixes[4] = {"-quicksave.sav", "-autosave-1.sav", "-autosave-2.sav", "-lastsave.sav"};

constexpr uint64_t fnv_basis = 0xcbf29ce484222325ull, fnv_prime = 0x100000001b3ull;
// Takes the running hash as an argument so that a hash can be continued: hashing a body and then
// its tail from that result equals hashing both in one go. The multiplication wraps at 64 bits, as
// FNV-1a expects.
uint64_t fnv1a(uint64_t h, const uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= fnv_prime;
    }
    return h;
}

}  // namespace

// Leaves the last 4 bytes out, so two saves that differ only there share an identity. Needs
// save_size readable bytes.
SaveId save_id(const uint8_t* bytes) { return fnv1a(fnv_basis, bytes, save_size - 4); }

// Gives two further hashes of the same save that do cover its last 4 bytes: once as they stand,
// and once with that word raised by 8. Both continue from the body hash, which is the value
// save_id returns.
SaveIdAlternatives save_id_alternatives(const uint8_t* bytes) {
    SaveIdAlternatives a;
    const uint64_t body = fnv1a(fnv_basis, bytes, save_size - 4);
    a.whole = fnv1a(body, bytes + save_size - 4, 4);
    const uint8_t* c = bytes + save_size - 4;
    // The last word is read and written back high byte first, whatever the host's byte order. For
    // example 00 00 00 FE becomes 0x106 and is hashed as 00 00 01 06.
    const uint32_t raised = (uint32_t{c[0]} << 24 | uint32_t{c[1]} << 16 | uint32_t{c[2]} << 8 | c[3]) + 8u;
    const uint8_t sealed[4] = {static_cast<uint8_t>(raised >> 24), static_cast<uint8_t>(raised >> 16),
                               static_cast<uint8_t>(raised >> 8), static_cast<uint8_t>(raised)};
    a.sealed = fnv1a(body, sealed, 4);
    return a;
}

const char* save_slot_suffix(int slot) { return slot >= 0 && slot < 4 ? kSuffixes[slot] : ""; }

std::filesystem::path saves_folder() {
    std::lock_guard lock(g_path_mutex);
    return g_folder;
}

std::filesystem::path save_slot_path(int slot) { return morva_save_slot_path(save_slot_suffix(slot)); }

// Demands a regular file of exactly save_size bytes, so a cut-off or foreign file does not count
// as a save.
bool save_slot_usable(int slot) {
    if (saves_folder().empty()) return false;
    struct stat st{};
    return ::stat(save_slot_path(slot).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == save_size;
}

// A missing rom_patch callback counts as 0, and unknown numbers fall back to "original". The
// strings go into the save records and are matched by variant_display_name, so the two functions
// must agree on them.
const char* current_variant_id() {
    const uint32_t patch = saves_services().settings.rom_patch ? saves_services().settings.rom_patch() : 0;
    switch (patch) {
        case 1: return "morva-patch";
        case 2: return "morva-plus";
        case 3: return "vantor-edition";
        default: return "original";
    }
}

std::string variant_display_name(const std::string& variant) {
    if (variant == "morva-plus") return "Morva Plus";
    if (variant == "vantor-edition") return "Vantor Edition";
    if (variant == "morva-patch") return "Morva Patch";
    return "the original game";
}

bool save_log_enabled() {
    static const bool on = platform::env_switch("MORVA_SAVE_LOG").has_value();
    return on;
}

namespace saves {

void read_save_bytes(uint8_t* rdram, uint32_t address, uint8_t* out) {
    recomp::copy_from_rdram(rdram, out, address, save_size);
}
void write_save_bytes(uint8_t* rdram, uint32_t address, const uint8_t* bytes) {
    recomp::copy_to_rdram(rdram, address, bytes, save_size);
}

// Nanoseconds since the epoch, or nothing when stat fails. A file written at 2 s and 250 ns gives
// 2,000,000,250.
std::optional<int64_t> slot_write_time(int slot) {
    struct stat st{};
    if (::stat(save_slot_path(slot).c_str(), &st) != 0) return std::nullopt;
    return int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool read_slot(int slot, uint8_t* out) { return pak::read_exact(save_slot_path(slot), out, save_size); }

// Calls a game function from the middle of a hook: the whole register context is copied first and
// put back afterwards, so the interrupted code sees no change but what the call did to memory.
// Clearing a0 to a3 makes arguments that are not passed read as 0 instead of leftovers.
uint32_t call_game(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> args) {
    const recomp_context saved = *ctx;
    for (int r = reg::a0; r <= reg::a3; r++) recomp::set_gpr32(ctx, r, 0);
    const uint32_t v0 = game::abi::call_at(rdram, ctx, address, args);
    *ctx = saved;
    return v0;
}

void play_sound(uint8_t* rdram, recomp_context* ctx, uint32_t sound) {
    // Arguments travel as 32-bit words, so the float 1.0 is passed as its bit pattern.
    call_game(rdram, ctx, game::fn::PlaySoundEffect, {game::mem::sound_manager, sound, 0, game::abi::float_bits(1.0f), 60, 0});
}

}  // namespace saves

namespace {

// Carries the save to the callback through its void pointer. It borrows the buffer on
// write_save_slot's stack and so is valid only during that call.
struct SlotWrite {
    const uint8_t* bytes;
};

// Runs once the new slot is whole on disk, before it replaces the old one: the save's
// records, all keyed by its identity, then one sync for the three.
void append_save_records(void* arg) {
    const auto* w = static_cast<const SlotWrite*>(arg);
    const SaveId id = save_id(w->bytes);
    read_save_versions();
    record_save_version(id, current_variant_id(), false);
    fair_play_save_record(id);
    bestiary_save_record(id);
    std::string why;
    // The callback returns nothing, so a failed sync is reported here and cannot be handed back to
    // the writer.
    if (!platform::sync_file_system(saves_folder(), &why))
        std::fprintf(stderr, "Saves: could not sync the records in %s: %s\n", saves_folder().string().c_str(), why.c_str());
}

}  // namespace

// Returns true once the slot has been replaced; failures are printed to stderr and give false.
bool write_save_slot(uint8_t* rdram, uint32_t address, int slot) {
    if (saves_folder().empty()) return false;
    uint8_t bytes[save_size];
    // One copy serves both the file and the identity hash, so the records match the bytes written
    // even if game memory changes meanwhile.
    saves::read_save_bytes(rdram, address, bytes);
    const std::filesystem::path target = save_slot_path(slot);
    std::error_code ec;
    // The error code keeps this from throwing. Its value is not looked at, since a missing folder
    // makes the write below fail and be reported.
    std::filesystem::create_directories(saves_folder(), ec);
    SlotWrite w{bytes};
    const platform::BeforeRename records{append_save_records, &w};
    std::string error;
    platform::WriteFailure failure;
    // The slot's rename is left to the file system's own order: the records synced just
    // before it are what must not be lost.
    if (!platform::write_file_atomic(target, std::string_view(reinterpret_cast<const char*>(bytes), save_size), &error,
                                     &failure, platform::FolderSync::none, &records)) {
        if (failure.step == platform::WriteStep::rename)
            std::fprintf(stderr, "Saves: could not replace %s: %s\n", target.string().c_str(), std::strerror(failure.code));
        else
            std::fprintf(stderr, "Saves: could not write %s.tmp: %s\n", platform::write_target(target).string().c_str(),
                         std::strerror(failure.code));
        std::fflush(stderr);
        return false;
    }
    if (save_log_enabled()) {
        std::printf("Saves: wrote %s\n", target.string().c_str());
        std::fflush(stdout);
    }
    return true;
}

}  // namespace morva

void morva_saves_set_path(const std::filesystem::path& pak_path) {
    // Folder and stem change under one lock, so a reader cannot pair a new folder with an old
    // stem.
    std::lock_guard lock(morva::g_path_mutex);
    morva::g_folder = pak_path.parent_path();
    morva::g_stem = pak_path.stem().string();
}

// For a pak at /data/game.pak the suffix "-lastsave.sav" gives /data/game-lastsave.sav. With no
// folder set the result is a bare relative name, which is why save_slot_usable and write_save_slot
// test the folder first.
std::filesystem::path morva_save_slot_path(const char* suffix) {
    std::lock_guard lock(morva::g_path_mutex);
    return morva::g_folder / (morva::g_stem + suffix);
}
