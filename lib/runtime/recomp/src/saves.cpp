// Cartridge save memory: the save buffer, its file and the save writer thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

// The semaphore needs the queue header's macros first.
#include <concurrentqueue/blockingconcurrentqueue.h>

#include "platform/threads.h"
#include "recomp/backup_files.h"
#include "recomp/errors.h"
#include "recomp/games.h"
#include "recomp/memory.h"
#include "recomp/pi.h"
#include "recomp/run_state.h"
#include "save_state.h"

namespace recomp {
namespace fs = std::filesystem;
namespace {

using Semaphore = moodycamel::LightweightSemaphore;
constexpr int spins = 10000;
constexpr std::int64_t pass_wait_us = 10000;  // 10 ms
constexpr int max_signals_per_pass = 129;

std::atomic<int32_t> g_save_type{0};
std::mutex g_save_mutex;  // the buffer and the path
std::vector<uint8_t> g_buffer;
fs::path g_path;

// Never destroyed: a console thread may still write while the process ends.
Semaphore& write_signal() {
    static auto* s = new Semaphore(0, spins);
    return *s;
}
Semaphore& swap_pending() {
    static auto* s = new Semaphore(0, spins);
    return *s;
}
Semaphore& swap_ready() {
    static auto* s = new Semaphore(0, spins);
    return *s;
}

std::thread g_writer;
std::atomic<bool> g_writer_running{false};
// The save file's folder could not be made: the buffer is kept in memory only.
std::atomic<bool> g_saving_off{false};

void drain(Semaphore& s) {
    while (s.tryWait()) {
    }
}

void read_save_file(const fs::path& path) {
    // A folder that cannot be made (a data folder that is read-only from the start) leaves
    // the game without saving, not without a start: one line says so, and nothing more is
    // tried on that file.
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    g_saving_off.store(static_cast<bool>(ec), std::memory_order_release);
    std::string bytes, why;
    const bool read = !ec && read_file_with_backup(path, bytes, &why);
    if (ec) {
        std::fprintf(stderr, "Saves: cannot make %s (%s); nothing is saved this time\n",
                     path.parent_path().string().c_str(), ec.message().c_str());
        std::fflush(stderr);
    } else if (!why.empty()) {
        std::fprintf(stderr, "Saves: %s; the save starts empty\n", why.c_str());
        std::fflush(stderr);
    }
    std::lock_guard lock(g_save_mutex);
    if (!read) {
        std::fill(g_buffer.begin(), g_buffer.end(), 0);
        return;
    }
    std::copy_n(bytes.begin(), std::min(bytes.size(), g_buffer.size()), g_buffer.begin());
}

void write_save_file() {
    if (g_saving_off.load(std::memory_order_acquire)) return;
    const fs::path path = get_save_file_path();
    std::vector<uint8_t> bytes;
    {
        std::lock_guard lock(g_save_mutex);
        bytes = g_buffer;
    }
    std::string why;
    if (write_file_with_backup(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &why))
        return;
    std::fprintf(stderr, "Saves: %s\n", why.c_str());
    show_error_message(
        "Failed to write to the save file. Check your file permissions and whether the save folder has been "
        "moved to Dropbox or similar, as this can cause issues.");
}

// Takes up to 129 write signals, 10 ms apart at most, so a burst of writes is written once.
int take_write_signals() {
    int taken = 0;
    while (taken < max_signals_per_pass && write_signal().wait(pass_wait_us)) taken++;
    return taken;
}

void writer_body() {
    platform::set_thread_name("Save Writer");
    while (!exit_requested()) {
        if (take_write_signals() > 0) write_save_file();
        if (swap_pending().tryWait()) swap_ready().signal();
    }
    // Writes that came after the last pass still reach the file.
    bool pending = false;
    while (write_signal().tryWait()) pending = true;
    if (pending) write_save_file();
    if (swap_pending().tryWait()) swap_ready().signal();
    g_writer_running.store(false, std::memory_order_release);
}

// Waits until the writer has finished its current pass (or has ended).
void hand_over_with_writer() {
    if (!g_writer_running.load(std::memory_order_acquire)) return;
    swap_pending().signal();
    for (;;) {
        if (swap_ready().wait(pass_wait_us)) return;
        if (!g_writer_running.load(std::memory_order_acquire)) {
            // The writer ended: either it answered (the count is there) or our request is
            // still pending and we take it back.
            if (!swap_pending().tryWait()) swap_ready().wait();
            return;
        }
    }
}

}  // namespace

void detail::save_read(uint8_t* rdram, uint32_t address, uint32_t offset, uint32_t size) {
    std::lock_guard lock(g_save_mutex);
    uint32_t n = offset < g_buffer.size() ? static_cast<uint32_t>(std::min<uint64_t>(size, g_buffer.size() - offset)) : 0;
    const uint32_t rdram_offset_ = rdram_offset(address);
    n = rdram_offset_ < rdram_usable_size ? std::min(n, rdram_usable_size - rdram_offset_) : 0;
    if (n != size)
        std::fprintf(stderr, "[WARN] Save memory read of 0x%X bytes at offset 0x%X, rdram 0x%08X: only 0x%X bytes fit\n",
                     size, offset, address, n);
    if (n != 0) copy_to_rdram(rdram, address, g_buffer.data() + offset, n);
}

void set_save_type(int32_t type) { g_save_type.store(type); }
SaveType get_save_type() { return static_cast<SaveType>(g_save_type.load()); }
bool sram_allowed() {
    const SaveType t = get_save_type();
    return t == SaveType::Sram || t == SaveType::AllowAll;
}

std::size_t save_size(int32_t type) {
    switch (static_cast<SaveType>(type)) {
        case SaveType::Eep4k: return 512;
        case SaveType::Eep16k: return 2048;
        case SaveType::Sram: return 32768;
        case SaveType::Flashram:
        case SaveType::AllowAll: return 131072;
        default: return 0;
    }
}

void save_write(uint8_t* rdram, uint32_t address, uint32_t offset, uint32_t size) {
    {
        std::lock_guard lock(g_save_mutex);
        uint32_t n =
            offset < g_buffer.size() ? static_cast<uint32_t>(std::min<uint64_t>(size, g_buffer.size() - offset)) : 0;
        const uint32_t off = rdram_offset(address);
        n = off < rdram_usable_size ? std::min(n, rdram_usable_size - off) : 0;
        if (n != size)
            std::fprintf(stderr,
                         "[WARN] Save memory write of 0x%X bytes at offset 0x%X, rdram 0x%08X: only 0x%X bytes fit\n",
                         size, offset, address, n);
        if (n != 0) copy_from_rdram(rdram, g_buffer.data() + offset, address, n);
    }
    write_signal().signal();
}

void init_saving(uint8_t* rdram, const std::string& game_id) {
    const fs::path path = get_config_folder() / "saves" / (game_id + ".bin");
    {
        std::lock_guard lock(g_save_mutex);
        g_path = path;
        g_buffer.assign(save_size(g_save_type.load()), 0);
    }
    drain(write_signal());
    drain(swap_pending());
    drain(swap_ready());
    read_save_file(path);
    g_writer_running.store(true, std::memory_order_release);
    g_writer = std::thread(writer_body);
}

bool is_plain_file_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // ':' too: on Windows it names a drive or a file's alternate stream.
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

bool change_save_file(const std::string& folder, const std::string& name) {
    if (!is_plain_file_name(name) || (!folder.empty() && !is_plain_file_name(folder))) {
        std::fprintf(stderr, "Saves: refusing to switch to the save file \"%s\" in \"%s\": not a plain file name\n",
                     name.c_str(), folder.c_str());
        return false;
    }
    hand_over_with_writer();
    fs::path path = get_config_folder() / "saves";
    if (!folder.empty()) path /= folder;
    path /= name + ".bin";
    {
        std::lock_guard lock(g_save_mutex);
        g_path = path;
    }
    read_save_file(path);
    return true;
}

fs::path get_save_file_path() {
    std::lock_guard lock(g_save_mutex);
    return g_path;
}

std::vector<uint8_t> save_buffer_copy() {
    std::lock_guard lock(g_save_mutex);
    return g_buffer;
}

void join_save_writer() {
    if (g_writer.joinable()) g_writer.join();
}

}  // namespace recomp
