/*
 * Finds the renderer's folder and loads and saves the configuration in it. The constructor chooses
 * the base folder, derives every path from it and creates it if missing. An empty base leaves all
 * paths empty, and loading and saving then return false without touching the disk.
 */
#include "config/configuration_file.h"

#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/known_folders.h"

namespace Prism {

void UserPaths::setFrom(const std::filesystem::path& base) {
    *this = UserPaths();
    // The paths were cleared first, so an empty base also removes those of an earlier call.
    userPath = base;
    if (base.empty()) return;
    gamesPath = base / "games";
    userConfigPath = base / "prism.json";
    imguiPath = base / "prism-imgui.ini";
    logPath = base / "prism.log";
}

std::filesystem::path getUserFolder(const std::filesystem::path& appId) {
    // Inside the program's own folder, so a generic id cannot meet another program's files.
    std::optional<std::filesystem::path> base = platform::data_home();
    std::string id = appId.string();
    // The id must be a single path component: a slash or ".." would lead to a folder other than a
    // direct child of the program's own.
    if (!base || id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos) return {};
    return *base / "MorvaVelmaran" / id;
}

ConfigurationFile::ConfigurationFile(const std::filesystem::path& appId, const std::filesystem::path& dataPath,
                                     bool useUserDataFolder, bool useConfigurationFile)
    : useConfigurationFile_(useConfigurationFile) {
    std::filesystem::path base = useUserDataFolder ? getUserFolder(appId) : dataPath;
    paths_.setFrom(base);
    if (!paths_.isEmpty() && !std::filesystem::exists(std::filesystem::status(paths_.userPath)))
        std::filesystem::create_directories(paths_.userPath);
}

bool ConfigurationFile::loadConfiguration(UserConfiguration& config) const {
    if (!useConfigurationFile_ || paths_.isEmpty()) return false;
    std::ifstream stream(paths_.userConfigPath);
    if (!stream.is_open()) return false;
    bool result = UserConfiguration::read(config, stream);
    // Runs after a failed read too, so the caller gets validated values either way.
    config.validate();
    return result;
}

bool ConfigurationFile::saveConfiguration(const UserConfiguration& config) const {
    if (!useConfigurationFile_ || paths_.isEmpty()) return false;
    std::error_code error;
    // Checked again because the folder can vanish after construction. The error-code overloads
    // turn a failure into a false result instead of an exception.
    if (!std::filesystem::is_directory(paths_.userPath, error)) {
        std::filesystem::create_directories(paths_.userPath, error);
        if (error) return false;
    }
    std::ostringstream text;
    // The whole text is built in memory first, so a failed conversion never reaches the existing
    // file.
    if (!UserConfiguration::write(config, text)) return false;
    return platform::write_file_atomic(paths_.userConfigPath, text.str());
}

void ConfigurationFile::loadAtSetup(UserConfiguration& config) const {
    // A file that opens but does not parse also counts as a failed load and is replaced. A failed
    // save is ignored, and set-up goes on with `config` as it is.
    if (!loadConfiguration(config)) saveConfiguration(config);
}

}  // namespace Prism
