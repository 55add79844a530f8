/*
 * Holds the updater's shared state and the one worker slot, and the version, path, file and JSON
 * helpers the other files build on. Menu calls such as check_for_update claim the slot through
 * start_worker; the body then runs on its own thread and reports through the status, which readers
 * copy under mutex(). A stop is only a flag that the running transfer polls, and stop() waits a
 * bounded time for the worker to notice it.
 */
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <fstream>
#include <regex>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "internal.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/threads.h"

namespace updater {

using json = nlohmann::json;

// Everything shared lives on the heap and is never destroyed: a worker that is still running
// while the process exits can't touch freed state.
namespace {
// Each mutex guards its own group. Where two are held together, mutex() is taken first: start_up
// holds it while settings() takes services_mutex and start_worker takes worker_mutex. Taking
// mutex() while holding one of the others could deadlock.
struct Globals {
    std::mutex mutex;
    Shared shared;
    std::atomic<bool> worker_busy{false};
    std::atomic<bool> stop_requested{false};
    std::mutex worker_mutex;  // guards `worker` and `worker_done`
    std::condition_variable worker_cv;
    std::thread worker;
    // What stop() waits for. It is separate from worker_busy, which claims the slot without a
    // lock.
    bool worker_done = true;
    std::mutex services_mutex;
    ShellServices services;
    std::once_flag exit_hook;
    std::mutex paths_mutex;
    bool paths_known = false;
    fs::path install_folder;
    fs::path executable_name;
    std::vector<std::string> saved_arguments;
};
Globals& g() {
    static Globals* globals = new Globals;
    return *globals;
}
} // namespace

std::mutex& mutex() { return g().mutex; }
Shared& shared() { return g().shared; }
std::atomic<bool>& worker_busy() { return g().worker_busy; }
std::atomic<bool>& stop_requested() { return g().stop_requested; }
std::vector<std::string>& saved_arguments() { return g().saved_arguments; }

UpdateStatus get_status() {
    std::lock_guard lock(mutex());
    return shared().status;
}

void copy_status(UpdateStatus& out) {
    std::lock_guard lock(mutex());
    UpdateStatus& s = shared().status;
    std::string kept = std::move(out.release_notes);
    // Must be decided before `out` is overwritten, as the assignment below brings the new serial
    // with it. The length is compared too, so notes of another size are copied again even under a
    // matching serial.
    const bool same = out.notes_serial == s.notes_serial && kept.size() == s.release_notes.size();
    // Every field but the notes (set aside while the rest is copied), then the notes kept or
    // copied.
    std::string notes = std::move(s.release_notes);
    out = s;
    // Put back before the next line, which may copy from it.
    s.release_notes = std::move(notes);
    out.release_notes = same ? std::move(kept) : s.release_notes;
}

std::string take_notice() {
    std::lock_guard lock(mutex());
    // Leaves an empty text behind, so a notice is handed out once.
    return std::exchange(shared().notice, std::string());
}

void set_state(UpdateState state, const std::string& message) {
    // State and message change under one lock, so no reader sees a new state with the old message.
    // Code that already holds mutex() must write the fields itself.
    std::lock_guard lock(mutex());
    shared().status.state = state;
    shared().status.message = message;
}

void set_shell_services(ShellServices services) {
    std::lock_guard lock(g().services_mutex);
    g().services = std::move(services);
}

UpdateSettings settings() {
    std::function<UpdateSettings()> f;
    {
        std::lock_guard lock(g().services_mutex);
        // Copied out and called after the lock is released, so the shell's function may take its
        // time or install other services without blocking or deadlocking here.
        f = g().services.settings;
    }
    return f ? f() : UpdateSettings{};
}

void mark_clean_exit() {
    std::function<void()> f;
    {
        std::lock_guard lock(g().services_mutex);
        f = g().services.mark_clean_exit;
    }
    if (f) f();
}

void check_for_update() {
    if (running_version().empty() || worker_busy().load()) return;
    // Set before the worker starts; afterwards it could overwrite the state the worker has already
    // reported.
    set_state(checking, "");
    if (!start_worker(run_check)) set_state(error, "Couldn't check: the updater couldn't start");
}

void start_download() {
    {
        std::lock_guard lock(mutex());
        // The lock ends with this block because set_state below takes the same mutex.
        if (shared().status.state != update_available || !shared().status.can_download) return;
    }
    if (!start_worker(run_download)) set_state(error, "Download failed: the updater couldn't start");
}

// fetch looks at the flag after each 250 ms wait for curl, so a transfer ends shortly after this,
// not at once.
void request_stop() { stop_requested().exchange(true); }

// The worker slot. The thread is kept (not detached) so that `stop` can wait for it: a
// transfer must not outlive the process state it reports to.
bool start_worker(std::function<void()> body) {
    bool expected = false;
    // Only the caller that turns false into true gets the slot. For the others `body` is dropped,
    // yet the answer is true, since a worker is running.
    if (!worker_busy().compare_exchange_strong(expected, true)) return true;
    // Cleared only after the slot is claimed: earlier, it could cancel a stop meant for the worker
    // still running.
    stop_requested().store(false);
    std::call_once(g().exit_hook, [] { std::atexit([] { stop(); }); });
    std::lock_guard lock(g().worker_mutex);
    if (g().worker.joinable()) g().worker.join();  // the previous body has returned already
    g().worker_done = false;
    try {
        g().worker = std::thread([body = std::move(body)] {
            platform::set_thread_name("Updater");
            body();
            {
                // Done is recorded before worker_busy is cleared. The other way round, a new
                // start_worker could hold worker_mutex and join this thread while it waits for
                // that mutex.
                std::lock_guard done_lock(g().worker_mutex);
                g().worker_done = true;
            }
            worker_busy().store(false);
            g().worker_cv.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread exists, so both marks go back; otherwise the slot would stay taken for good.
        g().worker_done = true;
        worker_busy().store(false);
        log("couldn't start a worker thread");
        return false;
    }
    return true;
}

void stop(double seconds) {
    request_stop();
    std::unique_lock lock(g().worker_mutex);
    // Nothing to wait for, or the worker itself is calling, and a thread can't join itself. A
    // second stop() also ends here, as join and detach both leave the thread not joinable.
    if (!g().worker.joinable() || g().worker.get_id() == std::this_thread::get_id()) return;
    // The wait releases worker_mutex, which the worker needs in order to set worker_done.
    bool done = g().worker_cv.wait_for(lock, std::chrono::duration<double>(seconds),
                                       [] { return g().worker_done; });
    if (done) {
        g().worker.join();
    } else {
        // Still busy past the bound: leave it; everything it touches is never freed.
        g().worker.detach();
    }
}

std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool test_source() { return !env_text("MORVA_UPDATE_URL").empty(); }

std::string running_version() {
    std::string forced = env_text("MORVA_UPDATE_VERSION");
    // Taken as it stands, without the parsing below. The built-in text loses its "v" and must
    // parse: "v1.4.2" gives "1.4.2", and anything unparsable gives an empty text, which counts as
    // a development build.
    if (!forced.empty()) return forced;
    std::string text = built_in_version();
    if (!text.empty() && text[0] == 'v') text.erase(0, 1);
    return parse_version(text) ? text : std::string();
}

std::optional<Version> parse_version(const std::string& text) {
    static const std::regex pattern(R"(^(\d+)\.(\d+)\.(\d+)(?:-([a-z]+)\.?(\d+)?)?$)");
    std::string t = text;
    if (!t.empty() && t[0] == 'v') t.erase(0, 1);
    std::smatch m;
    if (!std::regex_match(t, m, pattern)) return std::nullopt;
    // Numbers beyond 32 bits give no version.
    auto number = [](const std::string& digits, int32_t& out) {
        // Leading zeros are skipped but the last digit stays: "007" becomes "7" and "0" stays "0".
        std::size_t i = 0;
        while (i + 1 < digits.size() && digits[i] == '0') ++i;
        // INT32_MAX has ten digits, so a longer number can't fit, and std::stoll can't overflow on
        // what is left. 2147483648 passes here and fails the next test.
        if (digits.size() - i > 10) return false;
        long long v = std::stoll(digits.substr(i));
        if (v > INT32_MAX) return false;
        out = static_cast<int32_t>(v);
        return true;
    };
    Version v;
    if (!number(m[1].str(), v.major) || !number(m[2].str(), v.minor) || !number(m[3].str(), v.patch))
        return std::nullopt;
    if (m[4].matched) {
        // The kind is compared before the number, which gives 1.4.0-rc.2 (0, 2) < 1.4.0 (1, 0) <
        // 1.4.0-patch1 (2, 1). Every word but "patch" counts as a pre-release.
        v.pre_kind = m[4].str() == "patch" ? 2 : 0;
        v.pre_number = 0;
        if (m[5].matched && !number(m[5].str(), v.pre_number)) return std::nullopt;
    } else {
        v.pre_kind = 1;
        v.pre_number = 0;
    }
    return v;
}

namespace {
// Call with paths_mutex held. Paths set by a test count as known and are not replaced.
void know_paths() {
    if (g().paths_known) return;
    fs::path exe = platform::executable_path();
    g().install_folder = exe.parent_path();
    g().executable_name = exe.filename();
    g().paths_known = true;
}
} // namespace

const fs::path& install_folder() {
    std::lock_guard lock(g().paths_mutex);
    know_paths();
    return g().install_folder;
}

const fs::path& executable_name() {
    std::lock_guard lock(g().paths_mutex);
    know_paths();
    return g().executable_name;
}

// install_folder() and executable_name() hand out references that are read after the lock is
// released, so call this before other threads use the paths.
void set_install_folder_for_test(const fs::path& folder, const fs::path& name) {
    std::lock_guard lock(g().paths_mutex);
    g().install_folder = folder;
    g().executable_name = name;
    g().paths_known = true;
}

fs::path work_folder() { return install_folder() / ".update"; }

// An absolute `relative` would replace `base` altogether, so check a listed path with
// is_safe_update_path first.
fs::path below(const fs::path& base, const std::string& relative) { return base / fs::path(relative); }

std::string read_whole_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened looks the same as an empty one.
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool move_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    ec.clear();
    fs::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return false;
    // Across volumes: copy, then remove the source.
    if (!fs::is_regular_file(from, ec)) return false;
    // Copied beside the target and then renamed, so `to` never holds half a file.
    fs::path tmp = to;
    tmp += ".tmp";
    if (!fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec)) return false;
    fs::rename(tmp, to, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    // The move counts as done even if the source can't be removed; both files then exist.
    fs::remove(from, ec);
    return true;
}

bool write_file_atomic(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return platform::write_file_atomic(path, text);
}

void remove_all_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

bool exists_quietly(const fs::path& path) {
    std::error_code ec;
    // The link itself is looked at, so a dangling link exists. Any error, such as a folder that
    // can't be searched, counts as not existing.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool is_safe_update_path(const std::string& path) {
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\') return false;
    if (path.find(':') != std::string::npos || path.find('\\') != std::string::npos) return false;
    if (path.find('\0') != std::string::npos) return false;
    // Keeps listed files out of the work folder. It is a prefix test, so ".updates/a" is refused
    // as well.
    if (path.rfind(".update", 0) == 0) return false;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        std::string piece = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Refuses "a//b" and "a/../b". Refusing "." also keeps "./.update/a" from getting round
        // the prefix test above.
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

void log(const std::string& text) {
    std::printf("Updates: %s\n", text.c_str());
    std::fflush(stdout);
}

json parse_json(const std::string& text) { return json::parse(text, nullptr, true, false); }

std::string text_member(const json& object, const char* key) {
    if (!object.is_object()) throw WrongType{};
    auto it = object.find(key);
    // A missing member reads as empty text, but one that is present as null or a number throws.
    if (it == object.end()) return {};
    if (!it->is_string()) throw WrongType{};
    return it->get<std::string>();
}

template <typename T>
T whole_member(const json& object, const char* key, T fallback) {
    if (!object.is_object()) throw WrongType{};
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    using limits = std::numeric_limits<T>;
    // Tested first, because is_number_integer is also true for unsigned values.
    if (it->is_number_unsigned()) {
        const uint64_t v = it->get<uint64_t>();
        if (v > static_cast<uint64_t>(limits::max())) throw WrongType{};
        return static_cast<T>(v);
    }
    if (it->is_number_integer()) {
        const int64_t v = it->get<int64_t>();
        if (v < 0 && !limits::is_signed) throw WrongType{};
        return static_cast<T>(v);
    }
    if (it->is_number_float()) {
        // A whole number written with a fraction part of zero ("1.0", "8e0") is that number.
        const double d = it->get<double>();
        const double low = limits::is_signed ? -9223372036854775808.0 : 0.0;
        const double high = limits::is_signed ? 9223372036854775808.0 : 18446744073709551616.0;
        // The upper bound is excluded because 2^63 and 2^64 are the first values that don't fit,
        // and the largest integers themselves have no exact double. The negated test also refuses
        // NaN. So 8e0 gives 8, while 1.5 throws.
        if (!(d >= low && d < high) || d != std::trunc(d)) throw WrongType{};
        return static_cast<T>(d);
    }
    throw WrongType{};
}
// The template's body is visible only here, so a further type needs its own line or it won't link.
template int64_t whole_member<int64_t>(const json&, const char*, int64_t);
template uint64_t whole_member<uint64_t>(const json&, const char*, uint64_t);

bool flag_member(const json& object, const char* key) {
    if (!object.is_object()) throw WrongType{};
    auto it = object.find(key);
    if (it == object.end()) return false;
    // Only true and false are taken: 1 or "true" throws.
    if (!it->is_boolean()) throw WrongType{};
    return it->get<bool>();
}

} // namespace updater
