// The Controller Pak image file: the whole card as a 32 KiB image in memory, backed by one
// file that is rewritten after every block write and read again when another program
// replaced it.
#include <sys/random.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "consoleos/controllers.h"
#include "pak.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "recomp/errors.h"
#include "recomp/memory.h"
#include "saves.h"
#include "memory/memory.h"
#include "memory/records/libs.h"

namespace morva::pak {
namespace {

// The console library's cached page table (channel and bank it came from), and the values it
// starts with: setting them back makes the library read the card again.
constexpr uint8_t no_cached_bank = 250;

constexpr int64_t quiet_ns = 1'000'000'000;
constexpr int64_t burst_ns = 30'000'000'000;

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void put_be16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
uint16_t identity_sum(const uint8_t* block) {
    uint32_t sum = 0;
    for (int i = 0; i < 0x1C; i += 2) sum += be16(block + i);
    return static_cast<uint16_t>(sum);
}

uint32_t random_word() {
    uint32_t v = 0;
    for (;;) {
        const ssize_t n = ::getrandom(&v, sizeof v, 0);
        if (n == static_cast<ssize_t>(sizeof v)) return v;
        if (n < 0 && errno != EINTR) pak_fail(std::string("no random source for a new pack: ") + std::strerror(errno));
    }
}

// A freshly formatted pack: one identity block in its four places, the page table and its
// copy with every data page free, an empty note table.
void format_new_pack(Image& image) {
    image.fill(0);
    uint8_t id[32] = {};
    for (int i = 0; i < 5; i++) {
        const uint32_t w = random_word();
        id[4 + 4 * i] = static_cast<uint8_t>(w >> 24);
        id[5 + 4 * i] = static_cast<uint8_t>(w >> 16);
        id[6 + 4 * i] = static_cast<uint8_t>(w >> 8);
        id[7 + 4 * i] = static_cast<uint8_t>(w);
    }
    put_be16(id + game::mem::pfs_id::device, 0x0001);
    id[game::mem::pfs_id::banks] = 1;
    id[game::mem::pfs_id::version] = 1;
    const uint16_t sum = identity_sum(id);
    put_be16(id + game::mem::pfs_id::sum, sum);
    put_be16(id + game::mem::pfs_id::inverted_sum, static_cast<uint16_t>(0xFFF2u - sum));
    for (uint32_t at : identity_offsets) std::memcpy(image.data() + at, id, sizeof id);
    uint8_t* pages = image.data() + 0x100;
    put_be16(pages, 0x0171);
    for (uint32_t at = 0x0A; at < 0x100; at += 2) put_be16(pages + at, 0x0003);  // free
    std::memcpy(image.data() + 0x200, pages, 0x100);
}

std::string narrow(const std::filesystem::path& p) { return p.string(); }

// Opens the image at the first request of the run: creates a new pack, takes in an emulator
// file, or reads the pack file.
void pak_open() {
    PakImage& s = record();
    if (s.opened) return;
    if (s.path.empty()) pak_fail("morva_pak_set_path was never called");
    bool missing = false;
    std::string why;
    const FileStamp st = stamp_of(s.path, &missing, &why);
    if (!st.ok && missing) {
        format_new_pack(s.image);
        pak_write();
        std::fprintf(stderr, "Controller Pak: created %s\n", narrow(s.path).c_str());
        s.opened = true;
        return;
    }
    // A file that is there but cannot be looked at is never taken for a missing one: a new
    // pack written over it would lose the saves it holds.
    if (!st.ok) pak_fail("cannot read " + narrow(s.path) + ": " + why);
    if (!st.regular || st.size != image_size) {
        if (!pak_import_emulator_file(st.size, s.image, true))
            pak_fail(narrow(s.path) + " is not a 32 KiB Controller Pak image; move it away or fix it");
        pak_write();
    } else if (!read_exact(s.path, s.image.data(), image_size, &s.file_stamp, &why)) {
        pak_fail("cannot read " + narrow(s.path) + ": " + why);
    }
    // Only this program writes here (one per data folder): a temporary file left in backups/
    // is from a run that ended in the middle of a write.
    pak_remove_stale_temporaries();
    pak_backup("game start");
    s.opened = true;
}

// Takes in the pack file when another program replaced it; looks at most once per quiet
// second.
void pak_reload_if_changed(uint8_t* rdram) {
    PakImage& s = record();
    const int64_t now = now_ns();
    const int64_t gap = now - s.last_request_ns;
    s.last_request_ns = now;
    if (gap <= quiet_ns) return;
    const FileStamp st = stamp_of(s.path);
    if (!st.ok) return;  // gone: the next block write makes it again
    if (st == s.file_stamp) return;
    s.file_stamp = st;  // a file that can't be used is not looked at again until it changes

    static Image candidate;  // under the mutex; too big for a game thread's stack
    bool from_emulator = false;
    const std::string path = narrow(s.path);
    if (st.regular && st.size == image_size) {
        std::string why;
        if (!read_exact(s.path, candidate.data(), image_size, nullptr, &why)) {
            std::fprintf(stderr, "Controller Pak: %s changed, but couldn't be read (%s): kept the game's copy\n",
                         path.c_str(), why.c_str());
            return;
        }
    } else if (pak_import_emulator_file(st.size, candidate, false)) {
        from_emulator = true;
    } else {
        std::string why;
        const std::filesystem::path kept = pak_keep_copy("replaced", &why);
        const std::string where =
            kept.empty() ? "COULD NOT copy the file to backups/: " + why : "the file is kept as " + narrow(kept);
        std::fprintf(stderr, "Controller Pak: %s changed, but isn't a 32 KiB pack now: kept the game's copy (%s)\n",
                     path.c_str(), where.c_str());
        return;
    }
    // The pack keeps the identity the game already knows.
    std::memcpy(candidate.data() + 0x20, s.image.data() + 0x20, 0x20);
    std::memcpy(candidate.data() + 0x60, s.image.data() + 0x60, 0x40);
    std::memcpy(candidate.data() + 0xC0, s.image.data() + 0xC0, 0x20);
    if (candidate != s.image) {
        pak_backup("replaced by a newer file");
        s.image = candidate;
        if (from_emulator) pak_write();
        s.write_burst = false;
        recomp::mem_u32(rdram, game::mem::pak_files_cache_channel) = 0xFFFFFFFFu;
        recomp::mem_u8(rdram, game::mem::pak_files_cache_bank) = no_cached_bank;
        std::fprintf(stderr, "Controller Pak: %s changed on disk (saves from another device?): read it again\n",
                     path.c_str());
    } else if (from_emulator) {
        pak_write();
    }
}

// Before a block write rewrites the file: a pack another program put there since the layer
// last read or wrote it (the quiet second that looks for one has not come during a save) is
// kept in backups/ first. False, with the game's image kept for the next write, when it
// cannot be kept: nothing is written over a file that exists nowhere else.
bool pak_keep_if_replaced() {
    PakImage& s = record();
    const FileStamp st = stamp_of(s.path);
    // Gone, as the layer left it, or no file a copy could keep (the rewrite reports its own
    // failure over a folder).
    if (!st.ok || st == s.file_stamp || !st.regular) return true;
    const std::string path = narrow(s.path);
    const std::filesystem::path kept = pak_keep_copy("replaced");
    if (kept.empty()) {
        std::fprintf(stderr,
                     "Controller Pak: %s changed on disk during a save and COULD NOT be copied to backups/: "
                     "the save is not written over it\n",
                     path.c_str());
        return false;
    }
    std::fprintf(stderr, "Controller Pak: %s changed on disk during a save: the game's save goes ahead, the other file is kept as %s\n",
                 path.c_str(), narrow(kept).c_str());
    return true;
}

FileStamp stamp_from(const struct stat& st) {
    FileStamp s;
    s.ok = true;
    s.regular = S_ISREG(st.st_mode);
    s.size = static_cast<uint64_t>(st.st_size);
    s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    s.inode = st.st_ino;
    s.device = st.st_dev;
    return s;
}

uint32_t arg(recomp_context* ctx, int r) { return static_cast<uint32_t>(ctx->gpr[r]); }

// A console buffer of `size` bytes that lies wholly inside usable console memory.
bool usable(uint32_t address, uint32_t size) {
    return address >= recomp::rdram_base_address &&
           address - recomp::rdram_base_address <= recomp::rdram_usable_size - size;
}

constexpr uint32_t no_pack = 1;
constexpr uint32_t controller_fail = 4;  // the buffer can't be reached

// What both block accesses share: other controllers have no pack, a buffer outside console
// memory is refused, and under the mutex the image is opened and the file looked at before
// `body` (block address, buffer) runs.
template <typename Body>
void block_access(uint8_t* rdram, recomp_context* ctx, Body&& body) {
    const uint32_t buffer = arg(ctx, reg::a3);
    if (arg(ctx, reg::a1) != 0) return recomp::set_gpr32(ctx, reg::v0, no_pack);
    if (!usable(buffer, block_size)) return recomp::set_gpr32(ctx, reg::v0, controller_fail);
    {
        std::lock_guard lock(record().mutex);
        pak_open();
        pak_reload_if_changed(rdram);
        body(arg(ctx, reg::a2) & 0xFFFF, buffer);
    }
    recomp::set_gpr32(ctx, reg::v0, 0);
}

}  // namespace

PakImage& record() {
    static PakImage r;
    return r;
}

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(platform::clock().now().time_since_epoch()).count();
}

std::string local_stamp() {
    std::tm tm{};
    if (saves_services().session.local_time) {
        tm = saves_services().session.local_time();
    } else {
        const std::time_t t = std::time(nullptr);
        localtime_r(&t, &tm);
    }
    char text[32];
    if (std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm) == 0) return "00000000-000000";
    return text;
}

int save_backups() { return saves_services().settings.save_backups ? saves_services().settings.save_backups() : 20; }

bool identity_valid(const uint8_t* block) {
    const uint16_t sum = identity_sum(block);
    return be16(block + game::mem::pfs_id::sum) == sum &&
           be16(block + game::mem::pfs_id::inverted_sum) == static_cast<uint16_t>(0xFFF2u - sum);
}

FileStamp stamp_of(const std::filesystem::path& path, bool* missing, std::string* why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (missing) *missing = errno == ENOENT;
        if (why) *why = std::strerror(errno);
        return {};
    }
    return stamp_from(st);
}

bool read_exact(const std::filesystem::path& path, uint8_t* out, std::size_t size, FileStamp* stamp, std::string* why) {
    // Non-blocking, so that a FIFO put in the file's place is refused instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    std::string reason;
    struct stat st {};
    if (::fstat(fd, &st) != 0) reason = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) reason = "not a regular file";
    else if (static_cast<uint64_t>(st.st_size) != size)
        reason = std::to_string(st.st_size) + " bytes, not " + std::to_string(size);
    std::size_t got = 0;
    while (reason.empty() && got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) reason = std::strerror(errno);
        else if (n == 0) reason = "it ended after " + std::to_string(got) + " bytes";
        else got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (why) *why = reason;
    if (reason.empty() && stamp) *stamp = stamp_from(st);
    return reason.empty();
}

void pak_fail(const std::string& text) {
    const std::string line = "Controller Pak: " + text;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    recomp::show_error_message(line);
    recomp::end_process(1);
}

void pak_write() {
    PakImage& s = record();
    std::string ignored;
    platform::WriteFailure failure;
    const std::string_view bytes(reinterpret_cast<const char*>(s.image.data()), s.image.size());
    // A game save rewrites the file once per block, hundreds of times: each rewrite is synced,
    // the folder is left to the file system (after a power cut the file is still a whole
    // pack, at worst one of a few writes back, as after a kill in the middle of a save).
    if (!platform::write_file_atomic(s.path, bytes, &ignored, &failure, platform::FolderSync::none)) {
        if (failure.step == platform::WriteStep::rename)
            pak_fail("cannot replace " + narrow(s.path) + ": " + std::strerror(failure.code));
        std::filesystem::path tmp = platform::write_target(s.path);
        tmp += ".tmp";
        pak_fail("cannot write " + narrow(tmp) + ": " + std::strerror(failure.code));
    }
    // The layer's own writes are never taken for a change on disk.
    s.file_stamp = stamp_of(s.path);
}

}  // namespace morva::pak

using namespace morva::pak;

void morva_pak_set_path(const std::filesystem::path& path) {
    std::lock_guard lock(record().mutex);
    record().path = path;
}

std::filesystem::path morva_pak_path() {
    std::lock_guard lock(record().mutex);
    return record().path;
}

namespace morva {

void install_pak_store() {
    consoleos::set_pak_store({game::osPfsIsPlug_recomp, game::__osPfsGetStatus_recomp, game::__osContRamRead_recomp,
                              game::__osContRamWrite_recomp});
}

void reset_pak_store() {
    PakImage& s = record();
    std::lock_guard lock(s.mutex);
    s.path.clear();
    s.image.fill(0);
    s.opened = false;
    s.file_stamp = {};
    s.last_request_ns = 0;
    s.write_burst = false;
    s.last_write_ns = 0;
}

}  // namespace morva

namespace game {

GAME_FUNC(osPfsIsPlug_recomp) {
    const uint32_t pattern = arg(ctx, reg::a1);
    if (!usable(pattern, 1)) {
        recomp::set_gpr32(ctx, reg::v0, controller_fail);
        return;
    }
    recomp::mem_u8(rdram, pattern) = 1;  // a pack on controller 1 only
    recomp::set_gpr32(ctx, reg::v0, 0);
}

GAME_FUNC(__osPfsGetStatus_recomp) { recomp::set_gpr32(ctx, reg::v0, arg(ctx, reg::a1) == 0 ? 0 : no_pack); }

GAME_FUNC(__osContRamRead_recomp) {
    block_access(rdram, ctx, [&](uint32_t block, uint32_t buffer) {
        if (block < block_count) {
            recomp::copy_to_rdram(rdram, buffer, record().image.data() + block * block_size, block_size);
        } else {
            const uint8_t zeros[block_size] = {};
            recomp::copy_to_rdram(rdram, buffer, zeros, block_size);
        }
    });
}

GAME_FUNC(__osContRamWrite_recomp) {
    block_access(rdram, ctx, [&](uint32_t block, uint32_t buffer) {
        if (block >= block_count) return;  // ignored, and the write clock is not touched
        PakImage& s = record();
        const int64_t now = now_ns();
        if (!s.write_burst || now - s.last_write_ns > burst_ns) pak_backup("before saving");
        s.write_burst = true;
        s.last_write_ns = now;
        recomp::copy_from_rdram(rdram, s.image.data() + block * block_size, buffer, block_size);
        if (pak_keep_if_replaced()) pak_write();
    });
}

}  // namespace game
