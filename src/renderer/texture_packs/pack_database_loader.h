#pragma once
// One pack's share of a replacement load: its database read, converted and resolved
// against its files. Whatever goes wrong with one pack (an unreadable database, bad JSON,
// a folder that cannot be listed, a path that cannot be converted) removes only that
// pack's contribution, with a message; loading the other packs goes on.
#include <cstdint>
#include <optional>
#include <string>

#include "texture_packs/replacement_database.h"

namespace Prism {

class FileSystem;

// Largest database read: a pack of some hundred thousand replacements is a fraction of it.
inline constexpr uint64_t PackDatabaseMaxBytes = uint64_t(32) << 20;

// The pack's database when it was read and resolved; resolvedMap and preloadSet then hold
// the pack's entries. Without a value they are left exactly as they were. A database of
// hash version 6 or later is not for this renderer and is passed over silently; one larger
// than PackDatabaseMaxBytes is not read. Messages name the pack by `packName`.
std::optional<ReplacementDatabase> loadPackDatabase(const FileSystem& fileSystem, uint32_t packIndex,
                                                    ResolvedReplacementMap& resolvedMap,
                                                    ReplacementPreloadSet* preloadSet, const std::string& packName);

}  // namespace Prism
