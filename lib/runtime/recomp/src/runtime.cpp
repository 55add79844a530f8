// start_runtime and its shutdown, game selection, quitting, and the runtime's version.
#include "recomp/runtime.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "consoleos/events.h"
#include "consoleos/mesgqueue.h"
#include "consoleos/threads.h"
#include "consoleos/timers.h"
#include "mipsrecomp/decoder.h"
#include "mipsrecomp/operations.h"
#include "platform/clock.h"
#include "recomp/errors.h"
#include "recomp/games.h"
#include "recomp/memory.h"
#include "recomp/mods.h"
#include "recomp/pi.h"
#include "recomp/run_state.h"
#include "runtime_state.h"

namespace recomp {
namespace fs = std::filesystem;

namespace detail {
// Moves from Waiting to Started in start_game, or from Waiting to Quit in quit. Each change needs
// a notify_status after it, or a thread blocked in an atomic wait may sleep on.
std::atomic<int32_t> g_status{static_cast<int32_t>(GameStatus::Waiting)};
std::mutex g_selection_mutex;
std::optional<std::string> g_selected_game;
std::string g_game_mode;
}  // namespace detail

namespace {
using namespace detail;

RuntimeConfig g_config;
Version g_version;

void notify_status() { g_status.notify_all(); }

void prepare_mod_folders() {
    const fs::path config = get_config_folder();
    // A folder that cannot be made (a read-only data folder) leaves the game without mods, not
    // without a start.
    for (const char* name : {"mods", "mod_config"}) {
        std::error_code ec;
        fs::create_directories(config / name, ec);
        if (ec) std::printf("Mods: cannot make %s (%s); no mods this time\n", (config / name).string().c_str(), ec.message().c_str());
    }
    std::fflush(stdout);
    // No other thread exists yet.
    mods::mod_context().set_mods_config_path(config / "mods.json");
    mods::mod_context().set_mod_config_directory(config / "mod_config");
}

void scan_mods() {
    std::vector<mods::ModOpenErrorDetails> errors;
    {
        // The lock covers only the scan; the errors are collected in a local list and printed
        // after it is released.
        std::lock_guard lock(mods::mod_context_mutex());
        errors = mods::mod_context().scan_mod_folder(get_mods_folder());
    }
    for (const auto& e : errors)
        std::printf("Error opening mod %s: %s (%s)\n", e.mod_path.string().c_str(),
                    mods::mod_open_error_text(e.error).c_str(), e.error_param.c_str());
    std::fflush(stdout);
    mods::mod_context().load_mods_config();
}

}  // namespace

// Blocks the calling thread until exit is requested, then shuts everything down in order. The
// host's window callbacks run on this same thread.
void start_runtime(const RuntimeConfig& config) {
    g_version = config.version;
    g_config = config;
    check_all_stored_roms();

    set_error_callback(config.error.message_box);
    consoleos::set_thread_naming_callback(config.threads.set_thread_name);
    consoleos::install_device_callbacks(config);

    void* gfx_data = config.window.create_gfx ? config.window.create_gfx() : nullptr;
    consoleos::renderer::WindowHandle window = config.window_handle;
    // A window is created only when the host passed none, which is a null window together with a
    // thread id of all ones.
    if (window.window == nullptr && window.thread_id == 0xFFFFFFFFu && config.window.create_window)
        window = config.window.create_window(gfx_data);

    std::array<bool, consoleos::message_source_count> retry{};
    for (int i = 0; i < consoleos::message_source_count; i++) retry[i] = config.retry_when_full[i];
    consoleos::set_retry_flags(retry);

    // The live recompiler's decoder and tables, before any mod is scanned or loaded.
    MipsRecomp::configure_decoder();
    MipsRecomp::build_operation_tables();
    prepare_mod_folders();
    scan_mods();

    uint8_t* rdram = reserve_rdram();
    if (rdram == nullptr) {
        // Nothing was started; the process cannot go on without console memory.
        show_error_message("Failed to allocate memory!");
        exit_with_status("lib/runtime/recomp/src/runtime", __LINE__, "start_runtime", 1);
    }

    mods::register_heap_exports();
    mods::register_config_exports();
    mods::register_hook_return_exports();

    // Drops signals left by an earlier run; one left over would let the next wait_game_ended
    // return at once. It must come before the new thread starts.
    reset_game_ended();
    std::thread game_start_thread(game_start_thread_body, rdram, window);

    parse_start_options(config.argc, config.argv);

    while (!exit_requested()) {
        // Wakes about once a millisecond, so an exit request is noticed within roughly that time
        // plus one update_gfx call.
        platform::clock().sleep_until(platform::clock().now() + std::chrono::milliseconds(1));
        if (config.window.update_gfx) config.window.update_gfx(gfx_data);
    }

    // Shutdown: every thread that touches rdram ends before it is released.
    signal_game_ended();
    // The game-ended signal goes out before the first join, so a thread blocked in wait_game_ended
    // can finish instead of holding up the shutdown.
    game_start_thread.join();
    consoleos::end_console_threads();
    consoleos::join_event_threads();
    consoleos::stop_timer_thread();
    consoleos::join_thread_cleaner();
    // The writer's loop ends only on an exit request, which has been made by now, and it writes
    // out signals still pending before it stops. This returns at once if no writer was started.
    join_save_writer();
    // Messages the timer and event threads posted after the console threads ended.
    consoleos::drop_host_messages();
    release_rdram();
}

void start_game(const std::string& game_id, const std::string& game_mode) {
    std::lock_guard selection(g_selection_mutex);
    // Mode and game are set before the status changes, so a thread woken by Started finds both
    // once it takes the selection mutex.
    g_game_mode = game_mode;
    g_selected_game = game_id;
    g_status.store(static_cast<int32_t>(GameStatus::Started));
    notify_status();
    std::lock_guard mods_lock(mods::mod_context_mutex());
    mods::mod_context().set_latest_game_mode(game_mode);
}

void quit() {
    // The exit flag is set before the wake-up below, so a woken thread can already see it.
    request_exit();
    int32_t waiting = static_cast<int32_t>(GameStatus::Waiting);
    // Only Waiting becomes Quit. A started game keeps its Started status and learns of the exit
    // from the flag alone.
    g_status.compare_exchange_strong(waiting, static_cast<int32_t>(GameStatus::Quit));
    notify_status();
    std::lock_guard selection(g_selection_mutex);
    g_selected_game.reset();
}

// Tests only that Waiting has been left, so it is true for Quit as well as Started.
bool is_game_started() { return g_status.load() != static_cast<int32_t>(GameStatus::Waiting); }
GameStatus game_status() { return static_cast<GameStatus>(g_status.load()); }

Version get_runtime_version() { return g_version; }

// Returns a reference to the copy made by start_runtime; before that call the configuration is a
// default one.
const RuntimeConfig& host_callbacks() { return g_config; }

fs::path get_mods_folder() { return get_config_folder() / "mods"; }

std::optional<Version> parse_version(const std::string& text) {
    Version v;
    uint32_t* fields[3] = {&v.major, &v.minor, &v.patch};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; i++) {
        if (i > 0) {
            if (p == end || *p != '.') return std::nullopt;
            p++;
        }
        const char* start = p;
        while (p != end && *p >= '0' && *p <= '9') p++;
        // Refuses an empty number, as in "1..3", as well as a sign or a space before the digits.
        if (p == start) return std::nullopt;
        uint32_t value = 0;
        auto [q, ec] = std::from_chars(start, p, value);
        // Two limits apply: 5000000000 overflows 32 bits and sets ec, while 70000 converts but
        // exceeds 65535.
        if (ec != std::errc() || value > 65535) return std::nullopt;
        *fields[i] = value;
    }
    if (p != end) {
        if (*p != '-' && *p != '+') return std::nullopt;
        v.suffix.assign(p, end);
    }
    return v;
}

// Puts the exit flag, status and selection back to their starting values. The configuration and
// version stay, and the game-ended count is left for start_runtime to clear.
void reset_runtime_for_test() {
    reset_exit_flag();
    g_status.store(static_cast<int32_t>(GameStatus::Waiting));
    std::lock_guard selection(g_selection_mutex);
    g_selected_game.reset();
    g_game_mode.clear();
}

}  // namespace recomp
