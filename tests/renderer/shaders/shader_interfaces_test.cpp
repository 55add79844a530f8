// The blocks C++ fills and HLSL reads come from one header; this checks that the shader
// compiler lays every field where the C++ compiler does (push constants, the constant buffer
// and the structured elements follow different packing rules on the shader side).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "interfaces_CSMain.h"
#include "shaders/raster_interfaces.h"
#include "shaders/shader_interfaces.h"

namespace {

using namespace Prism::interop;

// What the test needs of a SPIR-V module: struct names, member names and offsets, type sizes
// and array strides.
class SpirvLayout {
public:
  // Reads the module in a single pass. That is enough because SPIR-V puts names and decorations
  // before the types, and declares a type or constant before another type uses it. The tables are
  // keyed by result id, and `size` puts struct sizes together later.
  SpirvLayout(const uint8_t* bytes, size_t size) {
    std::vector<uint32_t> w(size / 4);
    // Copied into words because a byte array need not be aligned for 32-bit reads.
    std::memcpy(w.data(), bytes, w.size() * 4);
    // The first five words are the module header. After it, each instruction starts with a word
    // that has its length in words in the upper half and its opcode in the lower half.
    for (size_t i = 5; i < w.size();) {
      const uint32_t count = w[i] >> 16, op = w[i] & 0xFFFF;
      // A length of zero would keep the loop on the same word for ever.
      if (count == 0) break;
      const uint32_t* o = &w[i + 1];
      switch (op) {
        case 5: names_[o[0]] = text(o + 1); break;                                    // OpName
        case 6: members_[o[0]][o[1]].name = text(o + 2); break;                       // OpMemberName
        // o[0] is the struct, o[1] the member index, o[2] the decoration and o[3] its value. Other
        // member decorations, such as the matrix stride, are passed over.
        case 72: if (o[2] == 35) members_[o[0]][o[1]].offset = o[3]; break;           // OpMemberDecorate Offset
        case 71: if (o[1] == 6) strides_[o[0]] = o[2]; break;                         // OpDecorate ArrayStride
        case 21: case 22: sizes_[o[0]] = o[1] / 8; break;                            // OpTypeInt, OpTypeFloat
        // The component size is already known: a float of 32 bits gave 4, so a vector of three
        // gets 12.
        case 23: sizes_[o[0]] = sizes_[o[1]] * o[2]; break;                           // OpTypeVector
        // o[2] is the number of columns, so a matrix with four columns gets 64 bytes. matrixType
        // relies on that figure.
        case 24: sizes_[o[0]] = 16 * o[2]; break;                                     // OpTypeMatrix (16-byte columns)
        // Stored from element type to array type, the reverse of the instruction, so that
        // arrayStride can start from a struct and find the array around it.
        case 29: arrays_[o[1]] = o[0]; break;                                         // OpTypeRuntimeArray
        // Here o[0] is the type and o[1] the result id, unlike the type instructions, where the
        // result comes first. The first value word is kept, which is enough for 32-bit array
        // lengths.
        case 43: constants_[o[1]] = o[2]; break;                                      // OpConstant
        case 28: lengths_[o[0]] = constants_[o[2]]; break;                            // OpTypeArray
        case 30:                                                                      // OpTypeStruct
          // The length counts the opcode word and the result id as well, so a struct has count - 2
          // members; an instruction of 5 words has three.
          for (uint32_t m = 0; m + 2 < count; m++) members_[o[0]][m].type = o[1 + m];
          break;
      }
      i += count;
    }
  }

  struct Member {
    std::string name;
    // The start value marks a member without an Offset decoration. It cannot be mistaken for a
    // real offset in the comparison with offsetof.
    uint32_t offset = ~0u;
    uint32_t type = 0;
  };

  // The struct type named `name`; 0 when none.
  uint32_t structNamed(const std::string& name) const {
    // Variables and other ids can carry the same name, so the id must also have members to count
    // as the struct.
    for (const auto& [id, n] : names_)
      if (n == name && members_.count(id)) return id;
    return 0;
  }
  const std::map<uint32_t, Member>& members(uint32_t type) const { return members_.at(type); }
  // Bytes the struct's fields cover: the end of its last field.
  uint32_t size(uint32_t type) const {
    // Scalars, vectors and matrices come from the table, fixed arrays are length times stride, and
    // what remains must be a struct, which recurses into its members. An unknown type makes at()
    // throw.
    auto s = sizes_.find(type);
    if (s != sizes_.end()) return s->second;
    auto fixed = lengths_.find(type);
    if (fixed != lengths_.end()) return fixed->second * strides_.at(type);
    uint32_t end = 0;
    // Takes the furthest end, not a sum, so gaps between fields are included but padding after the
    // last one is not: a 12-byte vector at 0 and a float at 16 give 20.
    for (const auto& [index, m] : members_.at(type)) end = std::max(end, m.offset + size(m.type));
    return end;
  }
  // The stride of a runtime array of this type; 0 when there is none.
  uint32_t arrayStride(uint32_t type) const {
    auto a = arrays_.find(type);
    return a == arrays_.end() || !strides_.count(a->second) ? 0 : strides_.at(a->second);
  }
  uint32_t matrixType() const {
    // The size table has no structs or arrays in it, so 64 bytes means a matrix with four columns.
    // Being the element of a runtime array picks out the one used in a structured buffer.
    for (const auto& [id, size] : sizes_)
      if (size == 64 && arrays_.count(id)) return id;
    return 0;
  }

private:
  // SPIR-V packs a name into words, first character in the lowest byte, and ends it with a null,
  // so on a little-endian machine the words can be read as a C string.
  static std::string text(const uint32_t* words) { return reinterpret_cast<const char*>(words); }
  std::map<uint32_t, std::string> names_;
  std::map<uint32_t, std::map<uint32_t, Member>> members_;
  std::map<uint32_t, uint32_t> sizes_, strides_, arrays_, constants_, lengths_;
};

struct Field {
  const char* name;
  size_t offset;
};
// The fields must be listed in declaration order, because the test compares them with the shader's
// members by index.
struct Block {
  const char* name;
  size_t size;
  std::vector<Field> fields;
  bool structured;   // a structured-buffer element: the array stride must equal the size too
};

// The name and the offset both come from the same token, so they cannot drift apart when a field
// is renamed.
#define F(T, f) Field{#f, offsetof(T, f)}
// One row per shared struct. A field added to a struct needs an entry in its row, or the member
// count no longer matches. A struct added here must also be present in the compiled interface
// shader, or the lookup by name ends the test.
const Block kBlocks[] = {
    {"BicubicCB", sizeof(BicubicCB), {F(BicubicCB, InputResolution), F(BicubicCB, OutputResolution)}, false},
    {"BoxFilterCB", sizeof(BoxFilterCB), {F(BoxFilterCB, Resolution), F(BoxFilterCB, ResolutionScale), F(BoxFilterCB, Misalignment)}, false},
    {"GapFillCB", sizeof(GapFillCB),
     {F(GapFillCB, Resolution), F(GapFillCB, MaxGap), F(GapFillCB, MaxGapBelow), F(GapFillCB, HorizonY), F(GapFillCB, Padding)}, false},
    {"FbCommonCB", sizeof(FbCommonCB),
     {F(FbCommonCB, offset), F(FbCommonCB, resolution), F(FbCommonCB, fmt), F(FbCommonCB, siz), F(FbCommonCB, ditherPattern),
      F(FbCommonCB, ditherRandomSeed), F(FbCommonCB, usesHDR)},
     false},
    {"FbReinterpretCB", sizeof(FbReinterpretCB),
     {F(FbReinterpretCB, resolution), F(FbReinterpretCB, sampleScale), F(FbReinterpretCB, srcSiz), F(FbReinterpretCB, srcFmt),
      F(FbReinterpretCB, dstSiz), F(FbReinterpretCB, dstFmt), F(FbReinterpretCB, tlutFormat), F(FbReinterpretCB, ditherPattern),
      F(FbReinterpretCB, ditherRandomSeed), F(FbReinterpretCB, ditherOffset), F(FbReinterpretCB, usesHDR)},
     false},
    {"FbChangesDrawCommonCB", sizeof(FbChangesDrawCommonCB), {F(FbChangesDrawCommonCB, Resolution)}, false},
    {"TextureCB", sizeof(TextureCB), {F(TextureCB, TextureSize), F(TextureCB, TexelSize)}, false},
    {"TextureCopyCB", sizeof(TextureCopyCB), {F(TextureCopyCB, uvScroll), F(TextureCopyCB, uvScale)}, false},
    {"TextureDecodeCB", sizeof(TextureDecodeCB),
     {F(TextureDecodeCB, Resolution), F(TextureDecodeCB, fmt), F(TextureDecodeCB, siz), F(TextureDecodeCB, address),
      F(TextureDecodeCB, stride), F(TextureDecodeCB, tlut), F(TextureDecodeCB, palette)},
     false},
    {"RenderTargetCopyCB", sizeof(RenderTargetCopyCB), {F(RenderTargetCopyCB, usesHDR)}, false},
    {"VideoInterfaceCB", sizeof(VideoInterfaceCB),
     {F(VideoInterfaceCB, videoResolution), F(VideoInterfaceCB, textureResolution), F(VideoInterfaceCB, gamma)}, false},
    {"HistogramAverageCB", sizeof(HistogramAverageCB),
     {F(HistogramAverageCB, pixelCount), F(HistogramAverageCB, minLuminance), F(HistogramAverageCB, luminanceRange),
      F(HistogramAverageCB, timeDelta), F(HistogramAverageCB, tau)},
     false},
    {"HistogramSetCB", sizeof(HistogramSetCB), {F(HistogramSetCB, luminanceValue)}, false},
    {"LuminanceHistogramCB", sizeof(LuminanceHistogramCB),
     {F(LuminanceHistogramCB, inputWidth), F(LuminanceHistogramCB, inputHeight), F(LuminanceHistogramCB, minLuminance),
      F(LuminanceHistogramCB, oneOverLuminanceRange)},
     false},
    {"RSPModifyCB", sizeof(RSPModifyCB), {F(RSPModifyCB, modifyCount)}, false},
    {"RSPProcessCB", sizeof(RSPProcessCB),
     {F(RSPProcessCB, vertexStart), F(RSPProcessCB, vertexCount), F(RSPProcessCB, prevFrameWeight), F(RSPProcessCB, curFrameWeight)},
     false},
    {"RSPWorldCB", sizeof(RSPWorldCB),
     {F(RSPWorldCB, vertexStart), F(RSPWorldCB, vertexCount), F(RSPWorldCB, prevFrameWeight), F(RSPWorldCB, curFrameWeight)}, false},
    {"RSPSmoothNormalCB", sizeof(RSPSmoothNormalCB), {F(RSPSmoothNormalCB, indexStart), F(RSPSmoothNormalCB, indexCount)}, false},
    {"RSPVertexTestZCB", sizeof(RSPVertexTestZCB),
     {F(RSPVertexTestZCB, resolutionScale), F(RSPVertexTestZCB, vertexIndex), F(RSPVertexTestZCB, srcIndexStart),
      F(RSPVertexTestZCB, dstIndexStart), F(RSPVertexTestZCB, indexCount)},
     false},
    {"RaytracingParams", sizeof(RaytracingParams),
     {F(RaytracingParams, view), F(RaytracingParams, viewI), F(RaytracingParams, projection), F(RaytracingParams, projectionI),
      F(RaytracingParams, viewProj), F(RaytracingParams, prevViewProj), F(RaytracingParams, cameraU), F(RaytracingParams, cameraV),
      F(RaytracingParams, cameraW), F(RaytracingParams, viewport), F(RaytracingParams, resolution),
      F(RaytracingParams, ambientBaseColor), F(RaytracingParams, ambientNoGIColor), F(RaytracingParams, eyeLightDiffuseColor),
      F(RaytracingParams, eyeLightSpecularColor), F(RaytracingParams, pixelJitter), F(RaytracingParams, fovRadians),
      F(RaytracingParams, nearDist), F(RaytracingParams, farDist), F(RaytracingParams, giDiffuseStrength),
      F(RaytracingParams, giBackgroundStrength), F(RaytracingParams, motionBlurStrength), F(RaytracingParams, tonemapExposure),
      F(RaytracingParams, tonemapWhite), F(RaytracingParams, tonemapBlack), F(RaytracingParams, diSamples),
      F(RaytracingParams, giSamples), F(RaytracingParams, diReproject), F(RaytracingParams, giReproject),
      F(RaytracingParams, binaryLockMask), F(RaytracingParams, maxLights), F(RaytracingParams, motionBlurSamples),
      F(RaytracingParams, lightsCount), F(RaytracingParams, interleavedRastersCount), F(RaytracingParams, visualizationMode)},
     false},
    {"RSPViewport", sizeof(RSPViewport), {F(RSPViewport, scale), F(RSPViewport, translate)}, true},
    {"RSPFog", sizeof(RSPFog), {F(RSPFog, mul), F(RSPFog, offset)}, true},
    {"RSPLight", sizeof(RSPLight),
     {F(RSPLight, posDir), F(RSPLight, col), F(RSPLight, colc), F(RSPLight, kc), F(RSPLight, kl), F(RSPLight, kq)}, true},
    {"RSPLookAt", sizeof(RSPLookAt), {F(RSPLookAt, x), F(RSPLookAt, y)}, true},
    // The raster program's records.
    {"RasterParams", sizeof(RasterParams),
     {F(RasterParams, renderIndex), F(RasterParams, padding0), F(RasterParams, padding1), F(RasterParams, padding2),
      F(RasterParams, screenScale), F(RasterParams, screenOffset)},
     false},
    {"FrameParams", sizeof(FrameParams), {F(FrameParams, frameCount), F(FrameParams, viewUbershaders), F(FrameParams, ditherNoiseStrength)}, false},
    {"FramebufferParams", sizeof(FramebufferParams),
     {F(FramebufferParams, resolution), F(FramebufferParams, resolutionScale), F(FramebufferParams, horizontalMisalignment)}, false},
    {"RDPParams", sizeof(RDPParams),
     {F(RDPParams, primColor), F(RDPParams, primLOD), F(RDPParams, primDepth), F(RDPParams, envColor), F(RDPParams, fogColor),
      F(RDPParams, blendColor), F(RDPParams, keyCenter), F(RDPParams, keyScale), F(RDPParams, convertK)},
     true},
    {"RDPTile", sizeof(RDPTile),
     {F(RDPTile, fmt), F(RDPTile, siz), F(RDPTile, stride), F(RDPTile, address), F(RDPTile, palette), F(RDPTile, masks),
      F(RDPTile, maskt), F(RDPTile, shifts), F(RDPTile, shiftt), F(RDPTile, uls), F(RDPTile, ult), F(RDPTile, lrs), F(RDPTile, lrt),
      F(RDPTile, cms), F(RDPTile, cmt), F(RDPTile, nativeSampler)},
     true},
    {"GPUTile", sizeof(GPUTile),
     {F(GPUTile, ulScale), F(GPUTile, tcScale), F(GPUTile, texelShift), F(GPUTile, texelMask), F(GPUTile, textureIndex),
      F(GPUTile, textureDimensions), F(GPUTile, flags)},
     true},
    {"RenderIndices", sizeof(RenderIndices),
     {F(RenderIndices, instanceIndex), F(RenderIndices, faceIndicesStart), F(RenderIndices, rdpTileIndex), F(RenderIndices, rdpTileCount),
      F(RenderIndices, highlightColor)},
     true},
    {"RenderParams", sizeof(RenderParams),
     {F(RenderParams, ccL), F(RenderParams, ccH), F(RenderParams, omL), F(RenderParams, omH), F(RenderParams, flags)}, true},
};
#undef F

TEST(ShaderInterfaces, TheShaderCompilerPlacesEveryFieldWhereCxxDoes) {
  const SpirvLayout spirv(shaders::interfaces_CSMain, shaders::interfaces_CSMainSize);
  for (const Block& block : kBlocks) {
    SCOPED_TRACE(block.name);
    const uint32_t type = spirv.structNamed(block.name);
    ASSERT_NE(type, 0u) << "not in the compiled shader";
    const auto& members = spirv.members(type);
    // Fatal, because the loop below indexes both lists with the same i and at() would throw on a
    // missing member.
    ASSERT_EQ(members.size(), block.fields.size());
    for (uint32_t i = 0; i < block.fields.size(); i++) {
      EXPECT_EQ(members.at(i).name, block.fields[i].name);
      EXPECT_EQ(members.at(i).offset, block.fields[i].offset) << block.fields[i].name;
    }
    // sizeof includes padding at the end of the struct, whereas the shader's size stops at its
    // last field. The two agree only when the fields reach the end of the struct, so padding there
    // has to be a declared field.
    EXPECT_EQ(spirv.size(type), block.size);
    if (block.structured) {
      // Element n of an uploaded C++ array starts at n * sizeof. With another stride on the shader
      // side, element 0 would still read correctly and the ones after it would not.
      EXPECT_EQ(spirv.arrayStride(type), block.size);
    }
  }
  // Matrix elements of structured buffers.
  const uint32_t matrix = spirv.matrixType();
  ASSERT_NE(matrix, 0u);
  // The matrix has no struct around it and so no row in the table; its stride is checked on its
  // own.
  EXPECT_EQ(spirv.arrayStride(matrix), sizeof(float4x4));
}

} // namespace
