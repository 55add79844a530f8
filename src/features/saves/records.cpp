// The per-save record files: one reader that takes a file line by line, one appender that
// cuts a torn last line off (it is no record) before adding its own, and the save-version
// records ("save-versions.txt"): which variant of the game made each save.
#include <cinttypes>
#include <cstdio>
#include <map>

#include "pak.h"
#include "platform/files.h"
#include "saves_local.h"

namespace morva {
namespace saves {

namespace {
// A record file grows by a line per save: far below this even after years of play. A larger
// file is not read (it would only take memory and time) and is logged.
constexpr uint64_t record_file_limit = 64ull << 20;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool read_record_lines(const std::filesystem::path& path, const std::function<void(std::string_view)>& line,
                       std::string* why) {
    std::string text;
    bool missing = false;
    const std::string reason = platform::read_regular_file(path, text, record_file_limit, &missing);
    if (!reason.empty()) {
        // A file not made yet is no fault; any other refusal says which file and why, since
        // every save then loads without its records.
        if (!missing) {
            std::fprintf(stderr, "Saves: could not read %s: %s\n", path.filename().string().c_str(), reason.c_str());
            std::fflush(stderr);
        }
        if (why) *why = missing ? std::string() : reason;
        return false;
    }
    std::string_view rest(text);
    for (;;) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) break;  // a torn last line, or none
        std::string_view one = rest.substr(0, end);
        if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
        line(one);
        rest.remove_prefix(end + 1);
    }
    return true;
}

void read_keyed_records(const std::filesystem::path& path,
                        const std::function<void(SaveId key, const std::vector<std::string_view>& words)>& record,
                        std::string* why) {
    read_record_lines(path, [&](std::string_view line) {
        const auto words = words_of(line);
        if (words.size() < 2) return;
        if (const auto key = parse_hex(words[0], 64)) record(*key, words);
    }, why);
}

void append_record(const std::filesystem::path& path, SaveId id, std::string_view text) {
    char key[24];
    std::snprintf(key, sizeof key, "%016" PRIx64 " ", id);
    std::string line = key;
    line += text;
    line += '\n';
    std::string error;
    if (!platform::append_line(path, line, &error)) {
        std::fprintf(stderr, "Saves: could not add to %s: %s\n", path.filename().string().c_str(), error.c_str());
        std::fflush(stderr);
    }
}

std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) i++;
        const std::size_t start = i;
        while (i < line.size() && !is_space(line[i])) i++;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::optional<uint64_t> parse_hex(std::string_view word, int bits) {
    std::size_t i = 0;
    while (i < word.size() && is_space(word[i])) i++;
    if (word.size() - i >= 3 && word[i] == '0' && word[i + 1] == 'x' && hex_digit(word[i + 2]) >= 0) i += 2;
    uint64_t v = 0;
    bool any = false;
    for (; i < word.size(); i++) {
        const int d = hex_digit(word[i]);
        if (d < 0) break;
        if (v >> (bits - 4) != 0) return std::nullopt;  // one more digit would not fit
        v = v << 4 | static_cast<uint64_t>(d);
        any = true;
    }
    if (!any) return std::nullopt;
    return v;
}

std::filesystem::path record_path(const char* name) {
    const std::filesystem::path folder = saves_folder();
    return folder.empty() ? folder : folder / name;
}

namespace {
std::map<SaveId, std::string> g_versions;
bool g_versions_read = false;

bool is_variant_id(std::string_view word) {
    return word == "original" || word == "morva-patch" || word == "morva-plus" || word == "vantor-edition";
}
}  // namespace

void reset_save_versions() {
    g_versions.clear();
    g_versions_read = false;
}

}  // namespace saves

using namespace saves;

std::filesystem::path save_versions_path() { return record_path("save-versions.txt"); }

void read_save_versions() {
    const std::filesystem::path path = save_versions_path();
    if (path.empty() || g_versions_read) return;
    g_versions_read = true;
    read_keyed_records(path, [](SaveId key, const auto& words) {
        // Only a variant this program writes makes a record: a word cut short ("ori") would
        // take the save for another variant's.
        if (is_variant_id(words[1])) g_versions[key] = std::string(words[1]);
    });
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    // A file that is there (even one that could not be read) is never migrated over; nor is
    // one whose status cannot be read.
    if (std::filesystem::exists(status) || (ec && ec != std::errc::no_such_file_or_directory)) return;
    // The first run with records: every slot file of the four default stems is recorded as
    // the variant its stem belongs to.
    static constexpr const char* stems[4][2] = {
        {"morva", "original"}, {"morva-patch", "morva-patch"}, {"morva-plus", "morva-plus"},
        {"vantor-edition", "vantor-edition"}};
    const std::filesystem::path folder = saves_folder();
    uint8_t bytes[save_size];
    for (const auto& [stem, variant] : stems) {
        for (int slot = 0; slot < 4; slot++) {
            const std::filesystem::path file = folder / (std::string(stem) + save_slot_suffix(slot));
            if (pak::read_exact(file, bytes, save_size)) record_save_version(save_id(bytes), variant, true);
        }
    }
    if (!std::filesystem::exists(path, ec)) platform::append_line(path, "");
}

void record_save_version(SaveId id, const std::string& variant, bool only_if_absent) {
    if (only_if_absent && g_versions.count(id)) return;
    g_versions[id] = variant;
    const std::filesystem::path path = save_versions_path();
    if (!path.empty()) append_record(path, id, variant);
}

std::optional<std::string> recorded_variant(SaveId id) {
    const auto it = g_versions.find(id);
    if (it == g_versions.end()) return std::nullopt;
    return it->second;
}

}  // namespace morva
