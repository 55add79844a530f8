#pragma once
// One pack's share of a replacement load: its database read, converted and resolved
// against its files. Whatever goes wrong with one pack (an unreadable database, bad JSON,
// a folder that cannot be listed, a path that cannot be converted) removes only that
// pack's contribution, with a message; loading the other packs goes on.
#include <cstdint>
#include <optional>

#include "texture_packs/replacement_database.h"

namespace Prism {

class FileSystem;

// The pack's database when it was read and resolved; resolvedMap and preloadSet then hold
// the pack's entries. Without a value they are left exactly as they were. A database of
// hash version 6 or later is not for this renderer and is passed over silently.
std::optional<ReplacementDatabase> loadPackDatabase(const FileSystem& fileSystem, uint32_t packIndex,
                                                    ResolvedReplacementMap& resolvedMap,
                                                    ReplacementPreloadSet* preloadSet);

}  // namespace Prism
