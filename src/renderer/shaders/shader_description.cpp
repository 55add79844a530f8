// The shader description's key and its HLSL form.
#include <cstring>
#include <string>
#include <xxhash.h>

#include "shaders/raster_interfaces.h"
#include "shaders/shader_description.h"

namespace Prism {

// The size check and the two offsets (omL at 8, flags at 16) tie this struct to the shader side's
// RenderParams, so a field added to one alone stops the build.
static_assert(sizeof(ShaderDescription) == sizeof(interop::RenderParams));
static_assert(offsetof(ShaderDescription, omL) == offsetof(interop::RenderParams, omL));
static_assert(offsetof(ShaderDescription, flags) == offsetof(interop::RenderParams, flags));

uint64_t ShaderDescription::hash() const {
    const uint32_t words[5] = {ccL, ccH, omL, omH, flags};
    uint8_t bytes[20];
    for (int i = 0; i < 5; i++) {
        // Shifting fixes the byte order whatever the host's: 0x11223344 is hashed as 44 33 22 11.
        for (int b = 0; b < 4; b++) bytes[i * 4 + b] = uint8_t(words[i] >> (8 * b));
    }
    return XXH3_64bits(bytes, sizeof(bytes));
}

// Statements run together without line breaks, for use inside a function body: omL of 5 becomes
// `rp.omL = 5U;`.
std::string ShaderDescription::renderParamsSource() const {
    std::string text = "RenderParams rp;";
    text += "rp.omL = " + std::to_string(omL) + "U;";
    text += "rp.omH = " + std::to_string(omH) + "U;";
    text += "rp.ccL = " + std::to_string(ccL) + "U;";
    text += "rp.ccH = " + std::to_string(ccH) + "U;";
    text += "rp.flags = " + std::to_string(flags) + ";";
    return text;
}

}  // namespace Prism
