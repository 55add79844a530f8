// Two safety nets around the pack file: dated backups of the image in a "backups" folder
// beside it, and the taking in of an emulator's pack file (one controller's pack out of
// four) after an untouched copy of it was kept.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "pak.h"
#include "platform/files.h"

namespace morva::pak {
namespace {

namespace fs = std::filesystem;

// A kept copy is made by moving the file, never reading it, past this size: no pack or
// emulator file comes near it, and a huge file in the pack's place is kept all the same.
constexpr uint64_t largest_copied = 4u << 20;

// One known emulator file, recognised by its exact size alone. Its four packs lie back to back
// from first_pack, so a row needs first_pack + 4 * 32768 to be at most size: the import bounds its
// reads by nothing else. In the second row the last pack ends at 2048 + 131072 = 133120, well
// inside 296960.
struct EmulatorPackFormat {
    uint64_t size;
    uint64_t first_pack;
    const char* description;
};
constexpr EmulatorPackFormat emulator_formats[] = {
    {131072, 0, "a Mupen64Plus pack file (four controllers' packs)"},
    {296960, 2048, "a RetroArch save (.srm)"},
};

fs::path backups_folder() { return record().path.parent_path() / "backups"; }
std::string stem() { return record().path.stem().string(); }

void make_backups_folder() {
    std::error_code ignored;  // the write that follows reports any problem
    fs::create_directories(backups_folder(), ignored);
}

// One backup of this pack, with what orders it: its date and time, then its number (none
// counts as 1), then its name.
struct Backup {
    fs::path path;
    std::string when;
    uint64_t number = 1;
    std::string name;
    // The date and time have a fixed width, so comparing them as text is comparing them in time.
    // The number is compared as a number because text would put "-10" before "-9".
    bool operator<(const Backup& o) const {
        if (when != o.when) return when < o.when;
        if (number != o.number) return number < o.number;
        return name < o.name;
    }
};

bool digits(const std::string& s, std::size_t at, std::size_t count) {
    if (at + count > s.size()) return false;
    for (std::size_t i = at; i < at + count; i++)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// `name` is stem "-" 8 digits "-" 6 digits, optionally "-" and a number, then ".mpk".
bool parse_backup_name(const std::string& name, const std::string& stem, Backup& out) {
    // The 20 are 16 characters of date and time with their hyphens and 4 of extension; this check
    // keeps every index below inside the name.
    if (name.size() < stem.size() + 20 || name.compare(0, stem.size(), stem) != 0) return false;
    std::size_t at = stem.size();
    if (name[at] != '-' || !digits(name, at + 1, 8) || name[at + 9] != '-' || !digits(name, at + 10, 6)) return false;
    out.when = name.substr(at + 1, 15);
    at += 16;
    const std::size_t ext = name.size() - 4;
    if (name.compare(ext, 4, ".mpk") != 0) return false;
    out.number = 1;
    if (at != ext) {
        // A hyphen with nothing after it is refused here, since digits() accepts a count of zero.
        if (name[at] != '-' || at + 1 == ext || !digits(name, at + 1, ext - at - 1)) return false;
        uint64_t n = 0;
        for (std::size_t i = at + 1; i < ext; i++) {
            const uint64_t d = static_cast<uint64_t>(name[i] - '0');
            // A number too large for 64 bits sticks at the maximum instead of wrapping round, so
            // it still sorts as the latest of its second.
            n = n > (UINT64_MAX - d) / 10 ? UINT64_MAX : n * 10 + d;
        }
        out.number = n;
    }
    out.name = name;
    return true;
}

// The backups of this pack, oldest first.
std::vector<Backup> list_backups() {
    std::vector<Backup> list;
    const std::string s = stem();
    std::error_code ec;
    // A folder that can't be opened sets ec and gives an empty list. Kept copies have a tag where
    // the date would be, so they don't parse and are never counted or pruned as backups.
    for (fs::directory_iterator it(backups_folder(), ec), end; !ec && it != end; it.increment(ec)) {
        Backup b;
        if (!parse_backup_name(it->path().filename().string(), s, b)) continue;
        b.path = it->path();
        list.push_back(std::move(b));
    }
    std::sort(list.begin(), list.end());
    return list;
}

bool write_whole(const fs::path& path, const uint8_t* data, std::size_t size, std::string* error) {
    return platform::write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(data), size), error);
}

bool has_game_note(const uint8_t* pack) {
    for (uint32_t entry = 0x300; entry < 0x500; entry += 32)
        if (std::memcmp(pack + entry, "NMVE", 4) == 0) return true;
    return false;
}

}  // namespace

// Saves the image in memory, not the file on disk, so callers run it before they change the image.
// A failure is only reported. A setting below 1 makes no backup and also leaves the existing ones
// alone.
void pak_backup(const char* reason) {
    const int keep = save_backups();
    if (keep < 1) return;
    make_backups_folder();
    std::vector<Backup> list = list_backups();
    const Image& image = record().image;
    if (!list.empty()) {
        static Image newest;  // under the mutex; too big for a game thread's stack
        // A newest backup that can't be read, or has another size, counts as different and a new
        // one is made. Returning here skips the pruning too, so a lowered limit takes effect with
        // the next backup that is written.
        if (read_exact(list.back().path, newest.data(), image_size) && newest == image) return;
    }
    const std::string when = local_stamp();
    const fs::path folder = backups_folder();
    fs::path target = folder / (stem() + "-" + when + ".mpk");
    std::error_code ec;
    // The link itself is looked at, so a dangling link also counts as a taken name. Numbers start
    // at 2 because a name without one is read back as number 1.
    for (uint64_t n = 2; fs::exists(fs::symlink_status(target, ec)); n++)
        target = folder / (stem() + "-" + when + "-" + std::to_string(n) + ".mpk");
    std::string error;
    if (!write_whole(target, image.data(), image.size(), &error)) {
        std::fprintf(stderr, "Controller Pak: could not write the backup %s: %s (the save goes ahead)\n",
                     target.string().c_str(), error.c_str());
        return;
    }
    std::fprintf(stderr, "Controller Pak: backup %s (%s)\n", target.string().c_str(), reason);
    Backup added;
    // Only the path is filled in, as the list isn't sorted again. Being last, with keep at least
    // 1, the new backup survives the pruning even if the clock was set back.
    added.path = target;
    list.push_back(added);
    // With keep at 20 and 22 entries the two oldest go. An entry leaves the list even when its
    // file can't be removed, so the loop ends; the next backup lists that file again.
    while (list.size() > static_cast<std::size_t>(keep)) {
        fs::remove(list.front().path, ec);
        list.erase(list.begin());
    }
}

fs::path pak_keep_copy(const char* tag, std::string* why) {
    make_backups_folder();
    const fs::path& pack = record().path;
    // A second copy in the same second gets a number: no kept copy is written over.
    const std::string name = stem() + "-" + tag + "-" + local_stamp();
    fs::path target = backups_folder() / (name + pack.extension().string());
    std::error_code exists_error;
    for (uint64_t n = 2; fs::exists(fs::symlink_status(target, exists_error)); n++)
        target = backups_folder() / (name + "-" + std::to_string(n) + pack.extension().string());
    std::string reason;
    auto failed = [&](const std::string& what) {
        if (why) *why = what;
        return fs::path();
    };
    const FileStamp st = stamp_of(pack, nullptr, &reason);
    if (!st.ok) return failed("cannot read " + pack.string() + ": " + reason);
    if (!st.regular) return failed("cannot read " + pack.string() + ": not a regular file");
    // After this move nothing lies at the pack's path until the next pack write. Both emulator
    // sizes are far below the limit of 4194304 bytes, so an import always copies and leaves the
    // original in place.
    if (st.size > largest_copied) {
        std::error_code ec;
        fs::rename(pack, target, ec);
        return ec ? failed("cannot move " + pack.string() + " to " + target.string() + ": " + ec.message()) : target;
    }
    std::vector<uint8_t> bytes(st.size);
    // The size is checked again on the opened file, so one that changed length since the status
    // was read is refused, not cut short.
    if (!read_exact(pack, bytes.data(), bytes.size(), nullptr, &reason))
        return failed("cannot read " + pack.string() + ": " + reason);
    if (!write_whole(target, bytes.data(), bytes.size(), &reason)) return failed(reason);
    return target;
}

void pak_remove_stale_temporaries() {
    const std::string prefix = stem() + "-";
    std::error_code ec;
    for (fs::directory_iterator it(backups_folder(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0) {
            // A separate error code, because the loop stops on ec: one file that can't be removed
            // must not keep the rest from being cleared.
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

// False means either an unknown size or, when not fatal, a failure already reported; destination
// is then untouched. On success only destination is filled, and the caller still has to write the
// pack file.
bool pak_import_emulator_file(uint64_t size, Image& destination, bool fatal) {
    const EmulatorPackFormat* row = nullptr;
    for (const EmulatorPackFormat& f : emulator_formats)
        if (f.size == size) row = &f;
    if (!row) return false;
    const std::string path = record().path.string();
    auto failed = [&](const std::string& text) {
        if (fatal) pak_fail(text);
        std::fprintf(stderr, "Controller Pak: %s (kept the game's copy)\n", text.c_str());
        return false;
    };
    std::vector<uint8_t> file(size);
    std::string why;
    if (!read_exact(record().path, file.data(), file.size(), nullptr, &why)) return failed("cannot read " + path + ": " + why);
    int chosen = -1;
    for (int pass = 0; pass < 2 && chosen < 0; pass++) {
        // The first pass wants a formatted pack that holds the game's note, the second takes the
        // first formatted one. If packs 1 and 3 are formatted and only 3 has the note, i = 2 is
        // chosen and reported as controller 3.
        for (int i = 0; i < 4 && chosen < 0; i++) {
            const uint8_t* pack = file.data() + row->first_pack + static_cast<uint64_t>(i) * image_size;
            if (identity_valid(pack + 0x20) && (pass == 1 || has_game_note(pack))) chosen = i;
        }
    }
    if (chosen < 0)
        return failed(path + " looks like " + row->description + ", but none of its packs is formatted; move it away");
    // This must succeed before destination is filled, because the caller then writes the single
    // pack over the emulator file and the other three would be lost.
    const fs::path kept = pak_keep_copy("emulator-original", &why);
    if (kept.empty()) return failed("cannot keep a copy of " + path + " in backups/ before converting it (" + why + ")");
    std::memcpy(destination.data(), file.data() + row->first_pack + static_cast<uint64_t>(chosen) * image_size,
                image_size);
    std::fprintf(stderr, "Controller Pak: %s was %s: took controller %d's pack (the original is %s)\n", path.c_str(),
                 row->description, chosen + 1, kept.string().c_str());
    return true;
}

}  // namespace morva::pak
