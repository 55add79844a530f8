// mods.json (the enabled mods, the mod order, the last game mode) and the save worker that
// writes it and the mods' option files a quiet second after the last request.
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "mod_json.h"
#include "platform/threads.h"
#include "recomp/backup_files.h"
#include "recomp/mods.h"

namespace recomp::mods {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {
// In microseconds, the unit wait_dequeue_timed takes.
constexpr std::int64_t quiet_period_us = 1'000'000;
}

// What the save thread and its callers share: requests go in through queue_config_item, and only
// worker_body takes them out.
struct ModContext::Worker {
    moodycamel::BlockingConcurrentQueue<ModConfigWorkerItem> queue;
    std::unique_ptr<std::thread> thread;
    // A child made by fork() has no copy of the thread: it must neither join nor stop it.
    pid_t owner = getpid();
};

// The thread starts last because worker_body uses worker_->queue at once, so worker_ must already
// be set.
ModContext::ModContext() {
    register_content_type({"mod_syms.bin", false, on_code_mod_enabled});
    register_content_type({"patch.bps", false, nullptr});
    register_container_type("nrm", {}, true);
    worker_ = std::make_unique<Worker>();
    worker_->thread = std::make_unique<std::thread>([this] { worker_body(); });
}

ModContext::~ModContext() {
    // In a forked child the handle is let go rather than destroyed: destroying a std::thread that
    // is still joinable ends the process.
    if (worker_->owner != getpid()) {
        (void)worker_->thread.release();  // the forked copy of a thread that is not here
        return;
    }
    // The end item wakes the worker even when it is blocked with nothing pending; without it the
    // join would wait for good.
    queue_config_item(ModConfigQueueEnd{});
    worker_->thread->join();
}

void ModContext::queue_config_item(ModConfigWorkerItem item) { worker_->queue.enqueue(std::move(item)); }

// Runs on the save thread until an end item arrives. It sleeps until a first request, gathers more
// until a second passes without one, then writes what was asked for. Requests at 0, 0.4 and 0.9 s
// give one write at about 1.9 s, and requests that keep coming less than a second apart keep
// putting it off.
void ModContext::worker_body() {
    platform::set_thread_name("Mod Config Saver");
    // A set, so many changes to one mod's options in a burst lead to one write.
    std::unordered_set<std::string> pending_mods;
    bool save_list = false;
    bool active = true;
    // An item that is neither a mod's options nor the end marker asks for mods.json to be saved.
    auto apply = [&](ModConfigWorkerItem& item) {
        if (auto* save_mod = std::get_if<ModConfigQueueSaveMod>(&item)) pending_mods.insert(std::move(save_mod->mod_id));
        else if (std::holds_alternative<ModConfigQueueEnd>(item)) active = false;
        else save_list = true;
    };
    for (;;) {
        ModConfigWorkerItem item;
        worker_->queue.wait_dequeue(item);
        apply(item);
        // Each request starts a fresh quiet second; a burst is written once, after its last.
        while (active && worker_->queue.wait_dequeue_timed(item, quiet_period_us)) apply(item);
        if (!active) return;  // what is still pending is dropped

        if (!pending_mods.empty()) {
            std::vector<std::pair<json, const config::Config*>> documents;
            {
                // Lock order here is opened_mods_mutex_ first, then mod_config_storage_mutex_;
                // taking them the other way round elsewhere could deadlock.
                std::lock_guard lock(opened_mods_mutex_);
                for (const std::string& id : pending_mods) {
                    auto found = opened_mods_by_id_.find(id);
                    // The mod may have gone from the opened list since the request was queued.
                    if (found == opened_mods_by_id_.end()) continue;
                    const config::Config& config = opened_mods_[found->second].config;
                    std::lock_guard storage_lock(mod_config_storage_mutex_);
                    documents.emplace_back(config.to_json(), &config);
                }
            }
            for (const auto& [document, config] : documents) config->write_storage(document);
            pending_mods.clear();
        }
        if (save_list) {
            std::unordered_set<std::string> enabled;
            std::vector<std::string> order;
            std::string game_mode;
            fs::path path;
            {
                // The state is copied under the lock, so the file is written from one consistent
                // snapshot without holding the lock during disk work.
                std::lock_guard lock(opened_mods_mutex_);
                enabled = enabled_mods_;
                for (std::size_t i : opened_mods_order_) order.push_back(opened_mods_[i].manifest.id);
                game_mode = latest_game_mode_;
                path = mods_config_path_;
                save_list = false;
            }
            write_mods_config(path, game_mode, enabled, order);
        }
    }
}

// Returns false only when neither the file nor its backup yields a JSON value. A value that is not
// an object gives true and leaves the outputs as they were. Lists are added to what the caller
// passed in, not put in its place.
bool read_mods_config(const fs::path& path, std::string& game_mode, std::unordered_set<std::string>& enabled,
                      std::vector<std::string>& order) {
    json document;
    if (!read_json_with_backup(path, document)) return false;
    if (!document.is_object()) return true;
    // A list counts whole or not at all: ["a", 3] adds nothing, not even "a".
    auto strings = [&](const char* key, std::vector<std::string>& out) {
        auto it = document.find(key);
        if (it == document.end() || !it->is_array()) return;
        if (!std::all_of(it->begin(), it->end(), [](const json& j) { return j.is_string(); })) return;
        for (const json& j : *it) out.push_back(j.get<std::string>());
    };
    std::vector<std::string> enabled_list;
    strings("enabled_mods", enabled_list);
    enabled.insert(enabled_list.begin(), enabled_list.end());
    strings("mod_order", order);
    // A missing key keeps the caller's game mode, while one of the wrong type clears it.
    if (auto it = document.find("latest_game_mode"); it != document.end())
        game_mode = it->is_string() ? it->get<std::string>() : std::string();
    return true;
}

// The enabled ids are sorted because a hash set has no fixed order; the same set then gives the
// same file. The mod order is written as given, since its order is the data.
bool write_mods_config(const fs::path& path, const std::string& game_mode,
                       const std::unordered_set<std::string>& enabled, const std::vector<std::string>& order) {
    std::vector<std::string> enabled_sorted(enabled.begin(), enabled.end());
    std::sort(enabled_sorted.begin(), enabled_sorted.end());
    // Each inner pair starts with a string, so the JSON library builds an object from the list,
    // not an array.
    const json document{{"enabled_mods", enabled_sorted}, {"latest_game_mode", game_mode}, {"mod_order", order}};
    return write_file_with_backup(path, dump_json(document));
}

// Restores order and enabled state from mods.json, and needs opened_mods_ and opened_mods_by_id_
// filled first. With no readable file, mods stay in scan order and their manifest defaults decide
// what is enabled.
void ModContext::load_mods_config() {
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    {
        std::lock_guard lock(opened_mods_mutex_);
        read_mods_config(mods_config_path_, latest_game_mode_, enabled, order);
    }
    const std::size_t n = opened_mods_.size();
    // Unlisted mods keep their scan position and come first; listed ones follow in list order
    // (an id listed twice takes its later place).
    std::vector<std::size_t> key(n);
    std::vector<bool> listed(n, false);
    for (std::size_t i = 0; i < n; i++) key[i] = i;
    for (std::size_t p = 0; p < order.size(); p++) {
        auto found = opened_mods_by_id_.find(order[p]);
        if (found == opened_mods_by_id_.end()) continue;
        // Adding n puts listed mods after the unlisted ones, whose keys are below n. With A, B, C
        // scanned as 0, 1, 2 and the list [C, A], the keys are A=4, B=1, C=3, so the order becomes
        // B, C, A.
        key[found->second] = n + p;
        listed[found->second] = true;
    }
    {
        std::lock_guard lock(opened_mods_mutex_);
        opened_mods_order_.resize(n);
        for (std::size_t i = 0; i < n; i++) opened_mods_order_[i] = i;
        std::sort(opened_mods_order_.begin(), opened_mods_order_.end(),
                  [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
        // The inverse of opened_mods_order_, from mod index to position: order [1, 2, 0] gives [2,
        // 0, 1]. The two must change together.
        mod_order_index_.assign(n, static_cast<std::size_t>(-1));
        for (std::size_t p = 0; p < n; p++) mod_order_index_[opened_mods_order_[p]] = p;
    }
    for (std::size_t i = 0; i < n; i++) {
        const ModManifest& manifest = opened_mods_[i].manifest;
        // The default applies only to mods the file does not list. A mod that was switched off is
        // still in mod_order, so its default cannot switch it on again.
        if (enabled.count(manifest.id) || (!listed[i] && manifest.enabled_by_default)) enable_mod(manifest.id);
    }
}

}  // namespace recomp::mods
