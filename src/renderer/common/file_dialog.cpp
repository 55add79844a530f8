/*
 * Shows the platform's folder, open and save dialogs and reduces their results to plain paths.
 * Each picker hands runDialog a callable; runDialog raises fileDialogOpen around the call and
 * turns every status but chosen into an empty path. Filters pass through toPlatform on the way,
 * where extension lists become wildcard patterns.
 */
#include "common/file_dialog.h"

#include "common/utf8.h"
#include "platform/file_dialog.h"

namespace Prism {

std::atomic<bool> fileDialogOpen{false};

namespace {

std::vector<platform::FileDialogFilter> toPlatform(const std::vector<FileFilter>& filters) {
    std::vector<platform::FileDialogFilter> out;
    for (const auto& f : filters) {
        platform::FileDialogFilter p{f.name, {}};
        std::string_view rest = f.pattern;
        // "png,,jpg" gives "*.png" and "*.jpg": empty pieces are skipped, and an empty pattern
        // leaves the filter without patterns.
        while (!rest.empty()) {
            auto comma = rest.find(',');
            std::string_view extension = rest.substr(0, comma);
            if (!extension.empty()) p.patterns.push_back("*." + std::string(extension));
            // Must come before the remove_prefix: npos + 1 wraps to 0, so nothing would be removed
            // and the loop would not end.
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        out.push_back(std::move(p));
    }
    return out;
}

template <typename Show>
std::filesystem::path runDialog(Show show) {
    fileDialogOpen.store(true);
    platform::FileDialogResult result = show();
    fileDialogOpen.store(false);
    if (result.status != platform::FileDialogStatus::chosen) return {};
    return result.path;
}

}  // namespace

FileFilter makeFileFilter(std::string_view name, std::string_view pattern) {
    // The converted texts are dropped; the calls are made for the exception they throw.
    utf8ToWide(name);
    utf8ToWide(pattern);
    return FileFilter{std::string(name), std::string(pattern)};
}

// The dialog program is started afresh for every dialog: nothing to set up or release.
void FileDialog::initialize() {}
void FileDialog::finish() {}

std::filesystem::path FileDialog::pickFolder() {
    return runDialog([] { return platform::pick_folder_dialog(); });
}

std::filesystem::path FileDialog::openFile(const std::vector<FileFilter>& filters) {
    return runDialog([&] { return platform::open_file_dialog(toPlatform(filters)); });
}

std::filesystem::path FileDialog::saveFile(const std::vector<FileFilter>& filters) {
    return runDialog([&] { return platform::save_file_dialog(toPlatform(filters)); });
}

}  // namespace Prism
