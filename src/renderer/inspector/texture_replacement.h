#pragma once
// The controls the debugger shows under a texture: its hash, a button to choose a replacement
// picture for it, a button to copy the hash, and the replacement the loaded packs hold for it.
#include <cstdint>

namespace Prism {

class TextureCache;

// The three refusals "Replace" can show, as modal popups; made once per debugger frame.
struct ReplacementPopups {
    const char* replaceError = "Replace error";
    const char* replaceOutdated = "Replace outdated";
    const char* directoryOnly = "Replace directory only";
};

// `shift` (0 None, 2 Auto) is what a replacement chosen here declares.
void drawTextureReplacement(const ReplacementPopups& popups, TextureCache& cache, uint64_t hash, uint32_t shift);

}  // namespace Prism
