#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Modal file and folder pickers, shown by the desktop's zenity when it is installed.
// zenity runs as a child process with an argument array (no shell in between).

// One filter of an open or save dialog: a display name and glob patterns ("*.rtz").
struct FileDialogFilter {
    std::string name;
    std::vector<std::string> patterns;
};

enum class FileDialogStatus {
    chosen,       // `path` holds the answer
    cancelled,    // the user closed the dialog without choosing
    unavailable,  // no dialog program on this system
    failed,       // the dialog program could not run or ended abnormally
};

struct FileDialogResult {
    FileDialogStatus status = FileDialogStatus::failed;
    std::filesystem::path path;
    std::string message;  // why, when nothing was chosen
};

// Text of the unavailable result's message.
inline constexpr const char* no_file_dialog_message = "no file dialog available (zenity is not installed)";

// True when a dialog program can be found.
bool file_dialog_available();

FileDialogResult pick_folder_dialog();
FileDialogResult open_file_dialog(const std::vector<FileDialogFilter>& filters);
FileDialogResult save_file_dialog(const std::vector<FileDialogFilter>& filters);

} // namespace platform
