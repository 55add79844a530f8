#pragma once
// Operations the updater's own files share (not for other areas).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "updater/updater.h"

namespace updater {

namespace fs = std::filesystem;

// The platform name update lists and release assets use for this build.
inline constexpr const char* platform_key = "linux-x86_64";

// Shared state, guarded by `mutex()` except for the two flags.
struct Shared {
    UpdateStatus status;
    std::string update_list_url;
    std::string signature_url;
    std::string notice;
};
std::mutex& mutex();
Shared& shared();  // only under mutex()
std::atomic<bool>& worker_busy();
std::atomic<bool>& stop_requested();

void set_state(UpdateState state, const std::string& message);
// Starts `body` on the worker thread unless one runs; never waits. False only when the
// system refused a new thread (the slot is given back).
bool start_worker(std::function<void()> body);
UpdateSettings settings();
void mark_clean_exit();

// A MORVA_UPDATE_ variable, read at each use; empty when unset.
std::string env_text(const char* name);
// True when MORVA_UPDATE_URL names a test server.
bool test_source();

// The built-in release version text (a build setting of the executable).
const char* built_in_version();

// Paths.
const fs::path& install_folder();
const fs::path& executable_name();
fs::path work_folder();
// Tests point the updater at a folder of their own instead of the executable's.
void set_install_folder_for_test(const fs::path& folder, const fs::path& name);
// A path from a list (narrow, "/" separators) below `base`.
fs::path below(const fs::path& base, const std::string& relative);

// Files.
std::string read_whole_file(const fs::path& path);
bool write_file_atomic(const fs::path& path, const std::string& text);
bool move_file(const fs::path& from, const fs::path& to);
void remove_all_quietly(const fs::path& path);
void remove_quietly(const fs::path& path);
bool exists_quietly(const fs::path& path);
bool is_safe_update_path(const std::string& path);
void log(const std::string& text);

// JSON: parse errors throw; members read with these typed accessors, which throw
// `WrongType` when a member is present with another type.
struct WrongType {};
nlohmann::json parse_json(const std::string& text);
std::string text_member(const nlohmann::json& object, const char* key);
bool flag_member(const nlohmann::json& object, const char* key);
// A number member holding a whole number of T's range, written as an integer or with a zero
// fraction ("1.0"); `fallback` when absent. (Instances: int64_t, uint64_t.)
template <typename T>
T whole_member(const nlohmann::json& object, const char* key, T fallback);

// Fetching.
fs::path find_curl();
// Runs argv (argv[0] a full path) with its output in `output`; the child's exit code, -1 when
// it couldn't start, -2 when `keep_going` said stop and the child was ended.
int run_process(const std::vector<std::string>& argv, const fs::path& output,
                const std::function<bool()>& keep_going);
std::vector<std::string> curl_arguments(const std::string& curl, const std::string& url,
                                        const fs::path& destination, bool api_request);
std::string curl_result_text(int result, const std::string& curl_output);
bool address_allowed(const std::string& url);
// Fetches `url` into `destination`; an error text, empty on success. A transfer that grows past
// `max_bytes` is ended there and the file cut to exactly `max_bytes` (then checked like any).
std::string fetch(const std::string& url, const fs::path& destination, bool api_request,
                  const std::function<void(uint64_t)>& progress, uint64_t max_bytes = UINT64_MAX);

// Release check.
void run_check();
std::string clean_release_notes(const std::string& markdown);

// Verification and download.
std::vector<uint8_t> decode_base64(const std::string& text);
bool decode_key(const std::string& hex, uint8_t key[32]);
bool signature_valid(const std::string& list, const std::string& signature_text, const std::string& key_text);
std::string update_key_text();
std::string download_base();
std::string file_blake2b(const fs::path& path);
void run_download();

// Applying.
std::vector<std::string>& saved_arguments();
bool apply_ready_update(std::string& message);
void restart_program();

} // namespace updater
