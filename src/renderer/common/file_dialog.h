#pragma once
#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Prism {

// True while any dialog below is on screen: the window-message filter keeps input away
// from the inspector meanwhile.
extern std::atomic<bool> fileDialogOpen;

// One filter of an open or save dialog: display name and extensions without dots, several
// separated by commas ("rtz", "png,jpg"). UTF-8, the platform's own path encoding.
struct FileFilter {
    std::string name;
    std::string pattern;
};

// Checks both texts are valid UTF-8 (throws win32::Utf8ConversionException otherwise).
FileFilter makeFileFilter(std::string_view name, std::string_view pattern);

// Modal pickers through the platform's dialog program. Each returns an empty path when the
// user cancels or no dialog can be shown.
struct FileDialog {
    static void initialize();
    static void finish();
    static std::filesystem::path pickFolder();
    static std::filesystem::path openFile(const std::vector<FileFilter>& filters);
    static std::filesystem::path saveFile(const std::vector<FileFilter>& filters);
};

}  // namespace Prism
