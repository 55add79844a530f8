/*
 * Looks for a release newer than the running one and publishes it for the interface and the
 * download. run_check fetches the listing into a file, parses it, keeps the highest acceptable
 * version and writes its addresses, notes and state to the shared data under the mutex. On the way
 * read_release turns each listing element into typed fields or drops it, and clean_release_notes
 * reduces the Markdown notes to plain lines. A failed fetch or parse ends in the error state, and
 * no newer release in up_to_date.
 */
#include <regex>

#include <nlohmann/json.hpp>

#include "internal.h"

#ifndef MORVA_RELEASES_API
#define MORVA_RELEASES_API ""
#endif

namespace updater {

using json = nlohmann::json;

namespace {

// A release of the listing, read with the types the listing promises. Anything of another
// type makes the release unusable, and it is passed over.
struct Release {
    bool prerelease = false;
    std::string tag;
    std::string body;
    std::string page;
    std::vector<std::pair<std::string, std::string>> assets;  // name, address
};

std::optional<Release> read_release(const json& element) {
    try {
        if (!element.is_object()) return std::nullopt;
        if (flag_member(element, "draft")) return std::nullopt;
        Release r;
        r.prerelease = flag_member(element, "prerelease");
        r.tag = text_member(element, "tag_name");
        r.body = text_member(element, "body");
        r.page = text_member(element, "html_url");
        // A release without "assets" stays usable with an empty list, but one malformed asset
        // drops the whole release.
        auto assets = element.find("assets");
        if (assets != element.end()) {
            if (!assets->is_array()) return std::nullopt;
            for (const auto& a : *assets) {
                if (!a.is_object()) return std::nullopt;
                r.assets.emplace_back(text_member(a, "name"), text_member(a, "browser_download_url"));
            }
        }
        return r;
    } catch (const WrongType&) {
        return std::nullopt;
    }
}

// The environment variable replaces the built-in address. Otherwise one page of up to 30 releases
// is asked for, and older ones are not considered.
std::string listing_address() {
    std::string base = env_text("MORVA_UPDATE_URL");
    if (!base.empty()) return base + "/releases.json";
    return std::string(MORVA_RELEASES_API) + "?per_page=30";
}

} // namespace

void run_check() {
    const std::string running = running_version();
    const fs::path listing = work_folder() / "releases.json";
    // fetch returns an empty string on success and the reason otherwise.
    std::string why = fetch(listing_address(), listing, true, {});
    if (!why.empty()) {
        log("couldn't check: " + why);
        set_state(error, "Couldn't check: " + why);
        return;
    }
    json doc;
    try {
        doc = parse_json(read_whole_file(listing));
    } catch (const json::exception&) {
        set_state(error, "Couldn't check: GitHub's answer wasn't readable");
        return;
    }
    remove_quietly(listing);

    const bool test_builds = settings().test_builds;
    // A running version that does not parse gets this fallback, so the comparison below has a
    // value to work with.
    const Version current = parse_version(running).value_or(Version{0, 0, 0, 1, 0});
    std::optional<Release> best;
    std::optional<Version> best_version;
    // For an object the loop visits its values; read_release drops those that are not objects
    // themselves.
    if (doc.is_array() || doc.is_object()) {
        for (const auto& element : doc) {
            auto release = read_release(element);
            if (!release) continue;
            if (release->prerelease && !test_builds) continue;
            bool mac_image = false, has_list = false;
            for (const auto& [name, url] : release->assets) {
                if (name.find("-macos-arm64.dmg") != std::string::npos) mac_image = true;
                if (name == "update.json") has_list = true;
            }
            // A release with a macOS image but no update.json is passed over. One with neither
            // still counts, and is offered through its page only.
            if (mac_image && !has_list) continue;
            auto version = parse_version(release->tag);
            if (!version || !(*version > current)) continue;
            // The comparison is strict, so of two releases with equal versions the first in the
            // listing stays.
            if (!best || *version > *best_version) {
                best = std::move(release);
                best_version = version;
            }
        }
    }
    if (!best) {
        log("up to date (" + running + ")");
        set_state(up_to_date, "");
        return;
    }
    std::string list_url, signature_url;
    for (const auto& [name, url] : best->assets) {
        if (name == "update.json") list_url = url;
        if (name == "update.json.sig") signature_url = url;
    }
    log("newer release " + best->tag + (list_url.empty() ? " (no update manifest: the page only)" : ""));
    // The listing is not signed: an address curl must not be given counts as missing.
    if (!address_allowed(list_url)) list_url.clear();
    if (!address_allowed(signature_url)) signature_url.clear();
    // Searched before the lock is taken, so the mutex is not held meanwhile.
    const bool curl_found = !find_curl().empty();

    // One lock covers all the fields, so a reader holding the mutex never sees the addresses of
    // one release with the notes of another.
    std::lock_guard lock(mutex());
    Shared& s = shared();
    s.update_list_url = list_url;
    s.signature_url = signature_url;
    // "v1.2.0" is kept as "1.2.0". run_download compares this text with the version in the signed
    // list, so the two forms must agree.
    s.status.new_version = best->tag.rfind('v', 0) == 0 ? best->tag.substr(1) : best->tag;
    s.status.new_is_test_build = best->prerelease;
    s.status.release_notes = clean_release_notes(best->body);
    static uint64_t last_notes_serial = 0;  // under mutex(), like the status
    // Goes up with each update found, so a reader can tell that the notes were set again even when
    // their text is the same.
    s.status.notes_serial = ++last_notes_serial;
    s.status.release_page = best->page;
    // Without both addresses and curl the update is still announced, but cannot be downloaded from
    // here.
    s.status.can_download = !list_url.empty() && !signature_url.empty() && curl_found;
    s.status.state = update_available;
    s.status.message.clear();
}

// Works line by line: `pending` collects one paragraph or list item, and flush writes it out as a
// single line. Once a heading or list item has been seen, the text before the first of them is cut
// from the result.
std::string clean_release_notes(const std::string& markdown) {
    // "[the notes](address)" becomes "the notes".
    static const std::regex link(R"(\[([^\]]*)\]\([^)]*\))");
    const std::string text = std::regex_replace(markdown, link, "$1");

    std::string out;
    std::string pending;
    bool has_pending = false;
    bool block_seen = false;
    bool after_heading = false;
    std::size_t first_block = 0;

    auto flush = [&] {
        if (has_pending) {
            // A block such as "Built from abc123" is dropped instead of written.
            if (!(pending.size() > 10 && pending.rfind("Built from ", 0) == 0)) out += pending + "\n";
        }
        pending.clear();
        has_pending = false;
    };

    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;

        if (!line.empty() && line.back() == '\r') line.pop_back();
        bool heading = false;
        std::size_t hashes = 0;
        while (hashes < line.size() && line[hashes] == '#') ++hashes;
        // "## Fixes" has two marks and a space, so three characters go and "Fixes" remains. "#12
        // is fixed" has no space after the mark and stays as it is.
        if (hashes > 0 && hashes < line.size() && line[hashes] == ' ') {
            line.erase(0, hashes + 1);
            heading = true;
        }
        // Done before the bold marks go: "* **Menu**" becomes "- **Menu**" and then "- Menu".
        if (line.size() > 1 && line.compare(0, 2, "* ") == 0) line.replace(0, 2, "- ");
        std::erase(line, '`');
        for (std::size_t at; (at = line.find("**")) != std::string::npos;) line.erase(at, 2);

        std::size_t lead = line.find_first_not_of(" \t");
        if (lead == std::string::npos) {
            flush();
            // The first blank line after a heading is swallowed, unless a list item came in
            // between, so the heading stays next to its text.
            if (after_heading) after_heading = false;
            else out += "\n";
            continue;
        }
        std::string body = line.substr(lead);
        if (heading || body.rfind("- ", 0) == 0) {
            flush();
            // Taken after the flush, so the introduction's last paragraph lies before this offset
            // and is cut too.
            if (!block_seen) first_block = out.size();
            pending = body;
            has_pending = true;
            block_seen = true;
            if (heading) {
                after_heading = true;
                // A heading is written at once, or the next plain line would be joined to it.
                flush();
            } else {
                after_heading = false;
            }
            continue;
        }
        // A wrapped line continues its block: "- Fixed the" followed by "  menu" gives "- Fixed
        // the menu".
        if (has_pending) pending += " " + body;
        else {
            pending = body;
            has_pending = true;
        }
    }
    // The last block may have no blank line after it to trigger the flush.
    flush();
    return block_seen ? out.substr(first_block) : out;
}

} // namespace updater
