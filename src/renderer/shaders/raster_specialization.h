#pragma once
// The raster program's specialisable SPIR-V modules: which of the ten module slots holds
// which stage, parsing them at set-up, and specialising a description's two stages.
//
// Slots: 0 vertex stage for descriptions whose flags bit 3 (smooth shading) is set, 1 vertex
// stage for bit 3 clear, 2 and 3 pixel stage for bit 3 set (one sample, several samples),
// 8 and 9 pixel stage for bit 3 clear (one sample, several samples); 4 to 7 stay empty.
#include <array>
#include <cstdint>
#include <vector>

#include "rhi/shader_table.h"
#include "shaders/shader_description.h"
#include "shaders/spirv_module.h"
#include "shaders/spirv_specializer.h"

namespace Prism {

constexpr uint32_t RasterModuleSlotCount = 10;
using RasterSpirvModules = std::array<SpirvModule, RasterModuleSlotCount>;

// The bit of ShaderDescription::flags that selects the smooth-shading variants.
constexpr uint32_t RasterSmoothShadingBit = 1u << 3;

struct RasterModuleSource {
    uint32_t slot;
    const char* shaderName;  // in the renderer's shader table
};
extern const std::array<RasterModuleSource, 6> rasterModuleSources;

// Parses the six raster modules of `table` into their slots (a missing module fails its
// slot). Returns the shader name of the first module that failed, or null when all six
// parsed; the parser prints what it refused.
const char* prepareRasterSpecializers(RasterSpirvModules& modules, const rhi::EmbeddedShaderTable& table);

uint32_t rasterVertexSlot(const ShaderDescription& description);
uint32_t rasterPixelSlot(const ShaderDescription& description, uint32_t sampleCount);

// The five constants a raster module reads, by specialisation id: 0 omL, 1 omH, 2 ccL, 3 ccH, 4 flags.
std::array<SpecializationConstant, 5> rasterSpecialisationConstants(const ShaderDescription& description);

// Specialises the description's vertex and pixel modules into `vertex` and `pixel`. Throws
// std::runtime_error when either module is missing or its specialisation fails, so that no
// shader is made from a broken module.
void specializeRasterStages(const RasterSpirvModules& modules, const ShaderDescription& description, uint32_t sampleCount,
                            SpirvSpecializer& specializer, std::vector<uint8_t>& vertex, std::vector<uint8_t>& pixel);

}  // namespace Prism
