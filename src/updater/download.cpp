// The download: the signed update list first, nothing of it read before its signature
// holds; then only the files that differ from the installed ones, each checked by digest.
#include <nlohmann/json.hpp>

#include "internal.h"

namespace updater {

using json = nlohmann::json;

namespace {

struct UpdateEntry {
    std::string path;
    std::string url;
    std::string blake2b;
    uint64_t size = 0;
    bool size_listed = false;  // a file is never taken longer than a listed size
    bool exec = false;
};

// Common end for failures in run_download. A stop that was asked for is no error: the state goes
// back to update_available, so the download can be offered again.
void fail_download(const std::string& why) {
    log("download failed: " + why);
    if (stop_requested().load()) set_state(update_available, "");
    else set_state(error, "Download failed: " + why);
}

// "files" of this platform: the entries in list order (an object's values in name order).
// Nothing or an empty list gives an empty result; a list of another shape throws WrongType.
std::vector<json> platform_entries(const json& list) {
    auto platforms = list.find("platforms");
    if (platforms == list.end()) return {};
    if (!platforms->is_object()) return {};
    auto mine = platforms->find(platform_key);
    if (mine == platforms->end() || !mine->is_object()) return {};
    auto files = mine->find("files");
    if (files == mine->end() || files->is_null()) return {};
    if (!files->is_array() && !files->is_object()) throw WrongType{};
    std::vector<json> entries;
    for (const auto& e : *files) {
        if (!e.is_object()) throw WrongType{};
        entries.push_back(e);
    }
    return entries;
}

// The defaults mark values that could not be read, so a failed size or time query leaves a
// recognisable extreme and not a plausible number.
struct LocalFile {
    bool regular = false;
    uint64_t size = UINT64_MAX;
    int64_t time = INT64_MIN;
};

LocalFile local_file(const fs::path& path) {
    LocalFile f;
    std::error_code ec;
    f.regular = fs::is_regular_file(path, ec);
    if (!f.regular) return f;
    auto size = fs::file_size(path, ec);
    if (!ec) f.size = size;
    ec.clear();
    auto time = fs::last_write_time(path, ec);
    // Raw ticks of the library's file clock. They serve only to be compared for equality with an
    // earlier reading, and may be negative depending on the clock's epoch.
    if (!ec) f.time = static_cast<int64_t>(time.time_since_epoch().count());
    return f;
}

// The installed copy's digest, from the cache while its size and time are unchanged.
std::string local_digest(json& cache, const std::string& path) {
    const fs::path installed = below(install_folder(), path);
    LocalFile f = local_file(installed);
    // An empty digest never equals a listed one, which has 64 characters, so a file that is not
    // installed gets downloaded.
    if (!f.regular) return {};
    if (cache.is_object()) {
        auto rec = cache.find(path);
        if (rec != cache.end() && rec->is_object()) {
            auto size = rec->find("size"), time = rec->find("time"), hash = rec->find("hash");
            // Size and time must both match. The types are tested before each get, because the
            // cache comes from disk and may hold anything; the time may be a signed number.
            bool same = size != rec->end() && size->is_number_unsigned() && size->get<uint64_t>() == f.size &&
                        time != rec->end() && time->is_number_integer() && time->get<int64_t>() == f.time;
            // A matching record without a text hash gives an empty digest, and the file then
            // counts as different.
            if (same) return hash != rec->end() && hash->is_string() ? hash->get<std::string>() : std::string();
        }
    }
    std::string digest = file_blake2b(installed);
    // Only a digest that could be computed is remembered. run_download writes the cache to disk
    // after going through all entries.
    if (!digest.empty() && cache.is_object()) cache[path] = json{{"hash", digest}, {"size", f.size}, {"time", f.time}};
    return digest;
}

} // namespace

// Fetches and verifies the list, picks the files that differ, stages them under "new" and finally
// writes ready.json, which apply_at_start looks for. A failure on the way goes through
// fail_download and leaves no ready.json.
void run_download() {
    std::string list_url, signature_url, version;
    {
        // The addresses and version are copied under the lock, so the transfers run without it and
        // a later check cannot change them midway.
        std::lock_guard lock(mutex());
        Shared& s = shared();
        list_url = s.update_list_url;
        signature_url = s.signature_url;
        version = s.status.new_version;
        s.status.state = downloading;
        s.status.message.clear();
        s.status.bytes_done = s.status.bytes_total = 0;
        s.status.files_done = s.status.files_total = 0;
    }
    const fs::path work = work_folder();
    remove_all_quietly(work / "new");
    // With the old ready.json gone, a download that breaks off leaves nothing for the next start
    // to apply.
    remove_quietly(work / "ready.json");

    const fs::path list_file = work / "download" / "update.json";
    const fs::path signature_file = work / "download" / "update.json.sig";
    std::string why = fetch(list_url, list_file, false, {});
    if (why.empty()) why = fetch(signature_url, signature_file, false, {});
    if (!why.empty()) return fail_download("couldn't fetch the update's list: " + why);

    // Read once into memory, so the text that is parsed below is exactly the text whose signature
    // was checked.
    const std::string list_text = read_whole_file(list_file);
    if (!signature_valid(list_text, read_whole_file(signature_file), update_key_text()))
        return fail_download("the update's list isn't signed by this game's key (refused)");

    json list;
    try {
        list = parse_json(list_text);
    } catch (const json::exception&) {
        return fail_download("the update's list isn't readable");
    }

    std::vector<json> entries;
    try {
        if (!list.is_object()) throw WrongType{};
        const int64_t format = whole_member<int64_t>(list, "format", 0);
        // The signature alone does not say which release a list belongs to, so a signed list of
        // another version is refused here. A missing format counts as 0 and is refused as well.
        if (format != 1 || text_member(list, "version") != version)
            return fail_download("the update's list is for another version");
        entries = platform_entries(list);
    } catch (const WrongType&) {
        return fail_download("the update's list isn't readable");
    }
    if (entries.empty()) return fail_download(std::string("the update has nothing for ") + platform_key);

    json cache = json::object();
    // The cache only saves time: if it is missing or unreadable, the installed files are hashed
    // again.
    try {
        cache = parse_json(read_whole_file(work / "hashes.json"));
        if (!cache.is_object()) cache = json::object();
    } catch (const json::exception&) {
        cache = json::object();
    }

    const std::string base = download_base();
    std::vector<UpdateEntry> pending;
    json ready_files = json::array();
    uint64_t total = 0;
    for (const json& e : entries) {
        UpdateEntry u;
        try {
            u.path = text_member(e, "path");
            u.url = text_member(e, "url");
            u.blake2b = text_member(e, "blake2b");
            u.size = whole_member<uint64_t>(e, "size", 0);
            // Remembers whether a size was given, so that a missing one, read as 0, does not
            // become a limit of zero bytes.
            u.size_listed = e.contains("size");
            u.exec = flag_member(e, "exec");
        } catch (const WrongType&) {
            return fail_download("the update's list isn't readable");
        }
        // Checked before the path is used to look up the installed file. An address must start
        // with the download base, and an empty base is refused because every string would start
        // with it. One bad entry ends the whole download.
        if (!is_safe_update_path(u.path) || base.empty() || u.url.rfind(base, 0) != 0 || u.blake2b.size() != 64)
            return fail_download("the update's list has a bad entry (" + u.path + ")");
        // An identical file is left out of both the transfers and ready.json, so applying the
        // update does not touch it.
        if (local_digest(cache, u.path) == u.blake2b) continue;
        if (stop_requested().load()) return fail_download("stopped");
        ready_files.push_back(json{{"path", u.path}, {"exec", u.exec}});
        total += u.size;
        pending.push_back(std::move(u));
    }
    // Saved before the transfers, so a download that fails later does not lose the hashing already
    // done.
    write_file_atomic(work / "hashes.json", cache.dump());

    {
        std::lock_guard lock(mutex());
        shared().status.bytes_total = total;
        shared().status.files_total = static_cast<int32_t>(pending.size());
    }
    log("downloading " + std::to_string(pending.size()) + " files, " + std::to_string(total) + " bytes");

    uint64_t completed = 0;
    for (const UpdateEntry& u : pending) {
        const fs::path final_path = below(work / "new", u.path);
        fs::path part = final_path;
        // Data arrives under the .part name, and the final name appears only once the digest has
        // matched.
        part += ".part";
        auto progress = [&](uint64_t received) {
            std::lock_guard lock(mutex());
            // With 1000 bytes completed and 200 of a 500-byte file received, this shows 1200. The
            // minimum keeps one file from adding more than its listed size, so without a size it
            // adds nothing.
            shared().status.bytes_done = completed + std::min(received, u.size);
        };
        bool verified = false;
        // A wrong digest gets one second try, while a failed fetch ends the download at once.
        for (int attempt = 0; attempt < 2 && !verified; ++attempt) {
            if (attempt > 0) {
                std::lock_guard lock(mutex());
                // Takes back the progress of the rejected attempt before the file is fetched
                // again.
                shared().status.bytes_done = completed;
            }
            std::string error_text = fetch(u.url, part, false, progress, u.size_listed ? u.size : UINT64_MAX);
            if (!error_text.empty()) return fail_download(error_text);
            verified = file_blake2b(part) == u.blake2b;
            if (!verified) remove_quietly(part);
        }
        if (!verified) return fail_download(u.path + " didn't match its checksum");
        std::error_code ec;
        fs::rename(part, final_path, ec);
        if (ec) return fail_download("couldn't keep " + u.path);
        completed += u.size;
        // The lock lives until the end of this loop pass, so the next fetch starts without it and
        // its progress callback can take the mutex.
        std::lock_guard lock(mutex());
        shared().status.bytes_done = completed;
        shared().status.files_done += 1;
    }

    // `from` ties the staged files to the version they were compared with; apply_ready_update
    // refuses them under another. The list is written last, so its presence means that the staging
    // is complete.
    json ready_list = json{{"files", ready_files}, {"from", running_version()}, {"version", version}};
    if (!write_file_atomic(work / "ready.json", ready_list.dump(1)))
        return fail_download("couldn't write the update's list");
    remove_all_quietly(work / "download");
    log("ready: " + version);
    set_state(ready, "");
}

} // namespace updater
