/*
 * Builds a small mod in memory and turns it into either a folder of files or a ZIP archive. The
 * setters change the collected state and return the builder, so calls chain. Nothing is rendered
 * until manifest() or entries() runs, and both output forms go through entries(), so they hold the
 * same files. Keys, values and names go into the JSON text unescaped and unchecked, which lets a
 * test write a broken manifest.
 */
#include "mod_builder.h"

#include <algorithm>
#include <fstream>

namespace kit {
namespace fs = std::filesystem;

ModBuilder::ModBuilder(const std::string& id)
    : members_{{"game_id", "\"morva\""},
               {"id", "\"" + id + "\""},
               {"display_name", "\"" + id + " mod\""},
               {"version", "\"1.0.0\""},
               {"authors", "[\"Tester\"]"},
               {"minimum_recomp_version", "\"0.0.0\""}} {}

ModBuilder& ModBuilder::set(const std::string& key, const std::string& value) {
    // A known key is replaced in place, so the members keep their order in the text.
    auto it = std::find_if(members_.begin(), members_.end(), [&](const auto& m) { return m.first == key; });
    if (it != members_.end()) it->second = value;
    else members_.emplace_back(key, value);
    return *this;
}

ModBuilder& ModBuilder::erase(const std::string& key) {
    members_.erase(std::remove_if(members_.begin(), members_.end(), [&](const auto& m) { return m.first == key; }),
                   members_.end());
    return *this;
}

ModBuilder& ModBuilder::manifest_text(const std::string& text) {
    manifest_text_ = text;
    return *this;
}

ModBuilder& ModBuilder::without_manifest() {
    has_manifest_ = false;
    return *this;
}

ModBuilder& ModBuilder::file(const std::string& name, const std::string& content) {
    return file(name, Bytes(content.begin(), content.end()));
}

ModBuilder& ModBuilder::file(const std::string& name, const Bytes& content) {
    // Names are not compared: adding one twice gives two archive entries, while in a folder the
    // later content overwrites the earlier.
    files_.emplace_back(name, content);
    return *this;
}

ModBuilder& ModBuilder::stored(bool on) {
    stored_ = on;
    return *this;
}

std::string ModBuilder::manifest() const {
    // Empty text counts as not given, so manifest_text("") falls back to the members.
    if (!manifest_text_.empty()) return manifest_text_;
    std::string text = "{\n";
    for (std::size_t i = 0; i < members_.size(); i++)
        text += "    \"" + members_[i].first + "\": " + members_[i].second + (i + 1 < members_.size() ? ",\n" : "\n");
    return text + "}";
}

std::vector<ZipBuildEntry> ModBuilder::entries() const {
    std::vector<ZipBuildEntry> entries;
    // ZIP's method numbers: 0 is stored, 8 is deflate.
    const uint16_t method = stored_ ? 0 : 8;
    if (has_manifest_) {
        const std::string m = manifest();
        entries.emplace_back();
        entries.back().name = "mod.json";
        entries.back().content.assign(m.begin(), m.end());
    }
    for (const auto& [name, content] : files_) {
        entries.emplace_back();
        entries.back().name = name;
        entries.back().content = content;
    }
    for (ZipBuildEntry& entry : entries) entry.method = method;
    return entries;
}

Bytes ModBuilder::archive() const { return buildZip(entries()); }

void write_bytes(const fs::path& path, const Bytes& bytes) {
    // Entry names may hold subfolders, and the stream would not create them itself.
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

fs::path ModBuilder::write_folder(const fs::path& folder, const std::string& name) const {
    const fs::path root = folder / name;
    fs::create_directories(root);
    for (const ZipBuildEntry& entry : entries()) write_bytes(root / entry.name, entry.content);
    return root;
}

fs::path ModBuilder::write_archive(const fs::path& folder, const std::string& name) const {
    write_bytes(folder / name, archive());
    return folder / name;
}

}  // namespace kit
