// The raster program's module slots, their parsing and the per-description specialisation.
#include "shaders/raster_specialization.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace Prism {

// Prepares the SPIR-V stages that are made for one description. At set-up,
// prepareRasterSpecializers walks this table and parses each named module into its slot. Later,
// specializeRasterStages picks a vertex and a pixel slot from the description's flags and the
// sample count, and writes specialised code into the caller's buffers. The slot numbers here must
// agree with those that rasterVertexSlot and rasterPixelSlot compute.
const std::array<RasterModuleSource, 6> rasterModuleSources = {{
    {0, "rasterSpecializedVSSmooth"},
    {1, "rasterSpecializedVSFlat"},
    {2, "rasterSpecializedPSSmooth"},
    {3, "rasterSpecializedPSSmoothMS"},
    {8, "rasterSpecializedPSFlat"},
    {9, "rasterSpecializedPSFlatMS"},
}};

const char* prepareRasterSpecializers(RasterSpirvModules& modules, const rhi::EmbeddedShaderTable& table) {
    const char* firstFailure = nullptr;
    for (const auto& source : rasterModuleSources) {
        const rhi::EmbeddedShader* shader = table.find(source.shaderName);
        const bool parsed = shader != nullptr && shader->spirv != nullptr
                                ? modules[source.slot].parse(shader->spirv, shader->spirvSize)
                                : (modules[source.slot] = SpirvModule(), false);
        // Keeps the first name only; the loop still goes on to parse the remaining modules.
        if (!parsed && firstFailure == nullptr) firstFailure = source.shaderName;
    }
    return firstFailure;
}

uint32_t rasterVertexSlot(const ShaderDescription& description) {
    return (description.flags & RasterSmoothShadingBit) != 0 ? 0 : 1;
}

uint32_t rasterPixelSlot(const ShaderDescription& description, uint32_t sampleCount) {
    const uint32_t multisampled = sampleCount >= 2 ? 1 : 0;
    // Smooth shading with 4 samples gives 2 + 1 = 3; flat shading with 1 sample gives 8.
    return ((description.flags & RasterSmoothShadingBit) != 0 ? 2 : 8) + multisampled;
}

std::array<SpecializationConstant, 5> rasterSpecialisationConstants(const ShaderDescription& description) {
    return {{
        {0, {description.omL}},
        {1, {description.omH}},
        {2, {description.ccL}},
        {3, {description.ccH}},
        {4, {description.flags}},
    }};
}

void specializeRasterStages(const RasterSpirvModules& modules, const ShaderDescription& description, uint32_t sampleCount,
                            SpirvSpecializer& specializer, std::vector<uint8_t>& vertex, std::vector<uint8_t>& pixel) {
    const auto constants = rasterSpecialisationConstants(description);
    const auto specialize = [&](uint32_t slot, std::vector<uint8_t>& output, const char* stage) {
        const SpirvModule& module = modules[slot];
        // Catches an empty or refused slot before the specialiser sees it.
        if (!module.valid()) {
            throw std::runtime_error(std::string("the raster ") + stage + " module of slot " + std::to_string(slot) +
                                     " was not parsed");
        }
        if (!specializer.specialize(module, constants.data(), uint32_t(constants.size()), output, true)) {
            throw std::runtime_error(std::string("specialising the raster ") + stage + " module of slot " +
                                     std::to_string(slot) + " failed");
        }
    };
    // The vertex stage goes first, so when the pixel stage throws, `vertex` is already filled;
    // callers must use neither buffer after an exception.
    specialize(rasterVertexSlot(description), vertex, "vertex");
    specialize(rasterPixelSlot(description, sampleCount), pixel, "pixel");
}

}  // namespace Prism
