#pragma once
// Files of texture packs, by pack name and path inside the pack, wherever the pack lies: a
// folder or a ".rtz" archive in the `texture-packs` folder beside the program or in the
// settings folder. Archives are opened once, on first use, and kept (a failed open is
// remembered and not retried).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morva {

// The pack's folder or archive; empty when it is in no pack folder or the name is not a
// plain file name (separators, "..", NUL, an absolute path).
std::filesystem::path pack_folder(const std::string& name);
// Reads `file` ('/'-separated, inside the pack) into `bytes`; false when the pack, the file or
// the archive cannot be read or either name is refused.
bool read_pack_file(const std::string& name, const std::string& file, std::vector<uint8_t>& bytes);
// The first white-space-separated word of the file; empty when it cannot be read.
std::string read_pack_text(const std::string& name, const std::string& file);

// The folders searched, in order: beside the program, then in the settings folder.
std::vector<std::filesystem::path> pack_search_folders();
// Tests: search these folders instead (empty: the real ones again).
void set_pack_search_folders_for_test(std::vector<std::filesystem::path> folders);

}  // namespace morva
