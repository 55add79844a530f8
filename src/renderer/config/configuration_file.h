#pragma once
#include <filesystem>

#include "config/user_configuration.h"

namespace Prism {

// Where the renderer's files go. All empty when no per-user folder is used; then every
// file operation is off.
struct UserPaths {
    std::filesystem::path userPath;        // the per-user folder
    std::filesystem::path gamesPath;       // userPath / "games" (for the host)
    std::filesystem::path userConfigPath;  // userPath / "prism.json"
    std::filesystem::path imguiPath;       // userPath / "prism-imgui.ini"
    std::filesystem::path logPath;         // userPath / "prism.log" (for the host)

    void setFrom(const std::filesystem::path& base);
    bool isEmpty() const { return userPath.empty(); }
};

// The per-user folder of an application id: the program's folder in the user's data folder
// ($XDG_DATA_HOME, default ~/.local/share) joined with the id. Empty when the data folder
// is unknown or the id is not a plain folder name.
std::filesystem::path getUserFolder(const std::filesystem::path& appId);

// The renderer's optional configuration file, "prism.json" in the per-user folder.
class ConfigurationFile {
public:
    // Off: no folder, no file.
    ConfigurationFile() = default;
    // The path steps of the application's construction: `dataPath`, or the per-user folder
    // of `appId` when `useUserDataFolder` is set, is made to exist (every missing parent
    // too). Throws std::filesystem::filesystem_error when it cannot be examined or created.
    ConfigurationFile(const std::filesystem::path& appId, const std::filesystem::path& dataPath,
                      bool useUserDataFolder, bool useConfigurationFile);

    const UserPaths& userPaths() const { return paths_; }

    // Reads the file into `config` and validates it. False, with `config` untouched, when
    // the file is off or cannot be opened; false with defaults when it does not parse.
    bool loadConfiguration(UserConfiguration& config) const;
    // Replaces the file through a ".tmp" sibling, so a failed write leaves the old file.
    bool saveConfiguration(const UserConfiguration& config) const;
    // At set-up: load, and when that fails write what `config` then holds.
    void loadAtSetup(UserConfiguration& config) const;

private:
    UserPaths paths_;
    bool useConfigurationFile_ = false;
};

}  // namespace Prism
