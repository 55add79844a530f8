/*
 * Writes a problem report as a ZIP archive and thins out older ones. write_problem_report picks an
 * unused name, adds the report text, logs and settings with home folders hidden, then the saves
 * and the caller's files as raw bytes, and prunes the folder once the archive is closed. The data
 * folder and save path are process-wide and come from set_report_paths, which has to run first for
 * the logs and saves to be found. Missing files are skipped, while an archive that cannot be
 * opened or finished gives an empty path.
 */
#include "problem_report.h"

#include <minizip/zip.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "command_line.h"
#include "paths.h"
#include "settings.h"

#ifndef MORVA_SOURCE_REVISION
#define MORVA_SOURCE_REVISION "unknown"
#endif

namespace morva {
namespace fs = std::filesystem;

namespace {
fs::path g_data_folder;
// While this is empty, the report carries no saves.
fs::path g_pak_path;

// The result has to fit 63 characters plus the terminator; the longest format used here gives 19.
std::string format_time(std::time_t t, const char* format) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// Folds ASCII letters only, whatever the locale, so the bytes of UTF-8 characters compare
// unchanged.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void add_entry(zipFile zip, const std::string& name, const void* data, std::size_t size) {
    zip_fileinfo info{};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    info.tmz_date.tm_sec = static_cast<uInt>(tm.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(tm.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(tm.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(tm.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(tm.tm_mon);
    // tm_year counts from 1900 and minizip takes the full year, so 124 becomes 2024. The month
    // stays zero-based, as minizip expects.
    info.tmz_date.tm_year = static_cast<uInt>(tm.tm_year + 1900);
    // An entry that cannot be opened is left out, and the archive carries on with the next one.
    if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6,
                              size >= 0xFFFFFFFFu) != ZIP_OK)
        return;
    if (size > 0) zipWriteInFileInZip(zip, data, static_cast<unsigned>(size));
    zipCloseFileInZip(zip);
}

void add_text(zipFile zip, const std::string& name, const std::string& text) {
    // Scrubbing changes the length, so the size is taken from the scrubbed text.
    const std::string scrubbed = scrub_private_paths(text, home_folders());
    add_entry(zip, name, scrubbed.data(), scrubbed.size());
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    // The error code overloads report a failed look-up through ec instead of throwing.
    return fs::exists(p, ec) && !fs::is_directory(p, ec);
}

void add_file(zipFile zip, const std::string& name, const fs::path& p, bool text) {
    if (!is_file(p)) return;
    const auto bytes = read_file_bytes(p);
    // Text goes through the scrubber; anything else has to arrive byte for byte, since a replaced
    // path would corrupt a save.
    if (text)
        add_text(zip, name, std::string(bytes.begin(), bytes.end()));
    else
        add_entry(zip, name, bytes.data(), bytes.size());
}
}  // namespace

void set_report_paths(const fs::path& data_folder, const fs::path& pak_path) {
    g_data_folder = data_folder;
    g_pak_path = pak_path;
}

std::vector<uint8_t> read_file_bytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    // An unreadable file and an empty one both give an empty vector.
    if (!f) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string scrub_private_paths(std::string text, const std::vector<std::string>& private_texts) {
    for (const std::string& p : private_texts) {
        // A home folder of "/" would otherwise turn every slash in the text into "~".
        if (p.size() < 2) continue;
        std::size_t i = 0;
        // Adding on the left avoids an unsigned subtraction that would wrap when the text is
        // shorter than the search string.
        while (i + p.size() <= text.size()) {
            bool match = true;
            for (std::size_t k = 0; k < p.size() && match; k++) match = fold(text[i + k]) == fold(p[k]);
            if (match) {
                // With "/home/user" as the private text, "/HOME/user/logs" becomes "~/logs". The
                // scan resumes just after the "~", so the replacement is not searched again for
                // this entry.
                text.replace(i, p.size(), "~");
                i += 1;
            } else {
                i++;
            }
        }
    }
    return text;
}

std::string report_text(const std::string& reason, const std::string& made) {
    const uint32_t v = settings::game().rom_patch;
    // Any value other than 1, 2 or 3 counts as the original.
    const char* playing = v == 1 ? "Morva Patch" : v == 2 ? "Morva Plus" : v == 3 ? "Vantor Edition" : "the original";
    std::string t = "Morva Velmaran problem report\n\n";
    t += "Why:         " + reason + "\n";
    t += "Made:        " + made + "\n";
    t += std::string("Build:       ") + version_text + " (" + MORVA_SOURCE_REVISION + ")\n";
    t += std::string("Playing:     ") + playing + "\n";
    t += "System:      " + system_text() + "\n";
    const fs::path crash = settings::folder() / "game-crash.txt";
    struct stat st{};
    // The line appears only when the note exists and its time can be read.
    if (is_file(crash) && ::stat(crash.c_str(), &st) == 0)
        t += "Game crash:  game-crash.txt, written " + format_time(st.st_mtime, "%Y-%m-%d %H:%M:%S") + "\n";
    t += "\nThe GPU and driver are in logs/last-run.log. When you send this, say in a few words what you were doing\n"
         "and what went wrong.\n";
    return t;
}

void prune_reports(const fs::path& folder, std::size_t keep) {
    struct Entry {
        fs::file_time_type time;
        fs::path path;
    };
    std::vector<Entry> reports;
    std::error_code ec;
    // A folder that cannot be opened sets ec and ends the loop at once, so nothing is pruned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("report-", 0) != 0 || it->path().extension() != ".zip") continue;
        std::error_code te;
        auto t = fs::last_write_time(it->path(), te);
        // A report whose time cannot be read counts as the oldest and is the first to go.
        if (te) t = fs::file_time_type::min();
        reports.push_back({t, it->path()});
    }
    std::sort(reports.begin(), reports.end(),
              [](const Entry& a, const Entry& b) { return a.time != b.time ? a.time < b.time : a.path < b.path; });
    // Oldest come first, so with 12 reports and keep at 10 the entries 0 and 1 are removed.
    // Written as a sum, the test also holds when there are fewer reports than keep.
    for (std::size_t i = 0; i + keep < reports.size(); i++) fs::remove(reports[i].path, ec);
}

fs::path write_report_for_features(const std::string& reason,
                                   const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extra) {
    std::vector<ReportFile> files;
    files.reserve(extra.size());
    for (const auto& [name, bytes] : extra) files.push_back({name, bytes});
    return write_problem_report(reason, files);
}

fs::path write_problem_report(const std::string& reason, const std::vector<ReportFile>& extra) {
    const fs::path folder = settings::folder() / "reports";
    std::error_code ec;
    // A failure here is not checked; opening the archive below then fails and reports it.
    fs::create_directories(folder, ec);
    const std::time_t now = std::time(nullptr);
    const std::string stamp = format_time(now, "%Y%m%d-%H%M%S");
    // Two reports in the same second get distinct names instead of one replacing the other.
    fs::path path = folder / ("report-" + stamp + ".zip");
    // The second report of a second ends in "-2", the third in "-3". A look-up error counts as not
    // existing, which ends the loop.
    for (int n = 2; fs::exists(path, ec); n++) path = folder / ("report-" + stamp + "-" + std::to_string(n) + ".zip");

    // Cleared so that an old error is not printed as the reason when minizip fails without setting
    // errno.
    errno = 0;
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        const int why = errno;
        std::fprintf(stderr, "Report: could not write %s: %s\n", path.string().c_str(),
                     why ? std::strerror(why) : "the archive could not be made");
        return {};
    }
    add_text(zip, "report.txt", report_text(reason, format_time(now, "%Y-%m-%d %H:%M:%S")));
    add_file(zip, "game-crash.txt", settings::folder() / "game-crash.txt", true);
    add_file(zip, "logs/last-run.log", g_data_folder / "logs" / "last-run.log", true);
    add_file(zip, "logs/previous-run.log", g_data_folder / "logs" / "previous-run.log", true);
    add_file(zip, "settings.json", settings::folder() / "settings.json", true);
    if (!g_pak_path.empty()) {
        const fs::path pak_folder = g_pak_path.parent_path();
        // The other saves sit beside the main one and share its stem: "slot.pak" leads to
        // "slot-quicksave.sav".
        const std::string stem = g_pak_path.stem().string();
        add_file(zip, "saves/" + g_pak_path.filename().string(), g_pak_path, false);
        for (const char* slot : {"-quicksave.sav", "-autosave-1.sav", "-autosave-2.sav", "-lastsave.sav"})
            add_file(zip, "saves/" + stem + slot, pak_folder / (stem + slot), false);
    }
    for (const ReportFile& f : extra) add_entry(zip, f.name, f.bytes.data(), f.bytes.size());
    errno = 0;
    // Closing writes the archive's central directory, without which it cannot be read, so a
    // failure here removes the file.
    if (zipClose(zip, nullptr) != ZIP_OK) {
        const int why = errno;
        std::fprintf(stderr, "Report: could not finish %s: %s\n", path.string().c_str(),
                     why ? std::strerror(why) : "the archive could not be completed");
        fs::remove(path, ec);
        return {};
    }
    // Pruning waits until the new archive is complete: it counts among those kept, and a failed
    // report never costs an older one.
    prune_reports(folder);
    std::printf("Report: wrote %s\n", path.string().c_str());
    std::fflush(stdout);
    return path;
}

}  // namespace morva
