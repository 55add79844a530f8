#pragma once
// Small mods for tests: a mod.json made of members (each a raw JSON value, so a test can give
// any member any type), extra files, written as a folder or as a .nrm archive.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "zip_builder.h"

namespace kit {

class ModBuilder {
public:
    // A valid manifest: game_id "morva", the id, display_name "<id> mod", version 1.0.0,
    // authors ["Tester"], minimum_recomp_version 0.0.0.
    explicit ModBuilder(const std::string& id);

    // Sets (or adds, at the end) one member of mod.json to the raw JSON text `value`.
    ModBuilder& set(const std::string& key, const std::string& value);
    // Removes a member.
    ModBuilder& erase(const std::string& key);
    // mod.json given whole instead of from the members.
    ModBuilder& manifest_text(const std::string& text);
    ModBuilder& without_manifest();
    ModBuilder& file(const std::string& name, const std::string& content);
    ModBuilder& file(const std::string& name, const Bytes& content);
    // Archive entries are deflated (the default) or stored.
    ModBuilder& stored(bool on = true);

    std::string manifest() const;
    // The files as archive entries (for crafted archives).
    std::vector<ZipBuildEntry> entries() const;
    Bytes archive() const;
    // <folder>/<name> as a folder of files, or as an archive; returns the path written.
    std::filesystem::path write_folder(const std::filesystem::path& folder, const std::string& name) const;
    std::filesystem::path write_archive(const std::filesystem::path& folder, const std::string& name) const;

private:
    std::vector<std::pair<std::string, std::string>> members_;
    std::string manifest_text_;
    bool has_manifest_ = true;
    bool stored_ = false;
    std::vector<std::pair<std::string, Bytes>> files_;
};

void write_bytes(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace kit
