#pragma once
// BPS patches (format version 1): a mod's "patch.bps" rebuilds the cartridge image from the
// stored one. A pure function over byte arrays; the patch is outside input.
#include <cstdint>
#include <span>
#include <vector>

namespace recomp::mods {

// Results of apply_bps_patch.
enum class BpsResult : int32_t {
    Patched = 0,
    Malformed = 1,     // too short, bad magic, a bad number or action, a footer not 12 bytes
    SourceSize = 2,    // the patch was made for a source of another length
};

// Applies `patch` to `source`. On success `target` receives the new image; on any other
// result it is left as it was. The output never grows past the target size the patch
// declares, and a declared size above the largest image the runtime keeps is refused before
// anything is reserved. The footer's checksums are not compared.
BpsResult apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch,
                          std::vector<uint8_t>& target);

}  // namespace recomp::mods
