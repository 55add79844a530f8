#pragma once
#include <filesystem>
#include <optional>
#include <string>

// The user's folders and the program's own place, the XDG way.
namespace platform {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; nothing when neither
// can be found.
std::optional<std::filesystem::path> data_home();
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
std::optional<std::filesystem::path> config_home();
// $HOME, else the password database's home folder.
std::optional<std::filesystem::path> home_folder();
// Full path of the running executable.
std::filesystem::path executable_path();

}  // namespace platform
