/*
 * Describes, for each of the renderer's shaders, which resources it binds, and creates the
 * matching descriptor sets. Each constructor calls begin, declares its ranges one after another,
 * and calls finish, which closes the description and creates the set if there is a device. Two
 * numberings run side by side: the binding is the number passed in for the shader, while the value
 * stored in a member such as gInput is the descriptor's position in the set, counted in
 * declaration order. Reordering declarations therefore changes the members' values even when the
 * bindings stay the same.
 */
#include "shaders/descriptor_sets.h"

#include "shaders/shader_library.h"

namespace Prism {

using Range = rhi::RenderDescriptorRangeType;

DescriptorSetHolder::~DescriptorSetHolder() = default;

// Starts an empty layout with positions counted from 0 again. An already created descriptorSet is
// left alone until create replaces it.
void DescriptorSetHolder::begin() {
    ranges.clear();
    samplerArrays.clear();
    description = {};
    open = true;
    descriptorCount = 0;
}

// Returns the position of the range's first descriptor, not its binding: with 3 descriptors
// already declared, a count of 2 returns 3 and leaves descriptorCount at 5. The range's other
// descriptors follow directly after the returned one.
uint32_t DescriptorSetHolder::addRange(rhi::RenderDescriptorRangeType type, uint32_t binding, uint32_t count) {
    ranges.push_back({type, count, binding, nullptr});
    const uint32_t first = descriptorCount;
    descriptorCount += count;
    return first;
}

// The sampler pointers are copied into samplerArrays because callers pass the address of a local
// variable, while the range keeps a pointer to the array until the set is created. Only the
// pointers are copied; the samplers still belong to whoever made them. Samplers take up positions
// like any other descriptor.
uint32_t DescriptorSetHolder::addImmutableSampler(uint32_t binding, const rhi::RenderSampler* const* samplers, uint32_t count) {
    auto& array = samplerArrays.emplace_back(samplers, samplers + count);
    ranges.push_back({Range::SAMPLER, count, binding, array.data()});
    const uint32_t first = descriptorCount;
    descriptorCount += count;
    return first;
}

// The pointer to the ranges is taken only now because adding a range can move their storage. A
// range added after this would leave the description with an old pointer and count. The boundless
// flag concerns whichever range was added last.
void DescriptorSetHolder::end(bool lastRangeIsBoundless, uint32_t boundlessRangeSize) {
    description.descriptorRanges = ranges.data();
    description.descriptorRangesCount = uint32_t(ranges.size());
    description.lastRangeIsBoundless = lastRangeIsBoundless;
    description.boundlessRangeSize = boundlessRangeSize;
    open = false;
}

// Needs a finished description, and the ranges and sampler arrays it points to unchanged. The old
// set is released before the new one is made, so the two do not exist side by side.
void DescriptorSetHolder::create(rhi::RenderDevice* device) {
    descriptorSet.reset();
    descriptorSet = device->createDescriptorSet(description);
}

// Without a device only the description and the positions are filled in and descriptorSet is not
// touched; create can be called later with the same description.
void DescriptorSetHolder::finish(rhi::RenderDevice* device, bool lastRangeIsBoundless, uint32_t boundlessRangeSize) {
    end(lastRangeIsBoundless, boundlessRangeSize);
    if (device) create(device);
}

BicubicScalingDescriptorSet::BicubicScalingDescriptorSet(const ShaderLibrary& library, rhi::RenderDevice* device) {
    begin();
    gInput = addRange(Range::TEXTURE, 1);
    gOutput = addRange(Range::READ_WRITE_TEXTURE, 2);
    // Held in a local because addImmutableSampler takes the address of an array of pointers; here
    // that is an array of one.
    const rhi::RenderSampler* sampler = library.nearestSamplers.clampClamp.get();
    gSampler = addImmutableSampler(3, &sampler);
    finish(device);
}

BoxFilterDescriptorSet::BoxFilterDescriptorSet(rhi::RenderDevice* device) {
    begin();
    gInput = addRange(Range::TEXTURE, 1);
    gOutput = addRange(Range::READ_WRITE_TEXTURE, 2);
    finish(device);
}

GapFillDescriptorSet::GapFillDescriptorSet(rhi::RenderDevice* device) {
    begin();
    gInput = addRange(Range::TEXTURE, 1);
    gDepth = addRange(Range::TEXTURE, 2);
    gOutput = addRange(Range::READ_WRITE_TEXTURE, 3);
    finish(device);
}

ComposeDescriptorSet::ComposeDescriptorSet(const ShaderLibrary& library, rhi::RenderDevice* device) {
    begin();
    const rhi::RenderSampler* sampler = library.linearSamplers.clampClamp.get();
    // Declared first, so the sampler takes position 0 and the textures follow it. In the bicubic
    // set the sampler comes last.
    gSampler = addImmutableSampler(0, &sampler);
    gUnused = addRange(Range::TEXTURE, 1);
    gDiffuse = addRange(Range::TEXTURE, 2);
    gDirectLight = addRange(Range::TEXTURE, 3);
    gIndirectLight = addRange(Range::TEXTURE, 4);
    gReflection = addRange(Range::TEXTURE, 5);
    gRefraction = addRange(Range::TEXTURE, 6);
    gTransparent = addRange(Range::TEXTURE, 7);
    finish(device);
}

FbChangesClearDescriptorSet::FbChangesClearDescriptorSet(rhi::RenderDevice* device) {
    begin();
    gOutputCount = addRange(Range::READ_WRITE_STRUCTURED_BUFFER, 0);
    finish(device);
}

FbChangesInputDescriptorSet::FbChangesInputDescriptorSet(rhi::RenderDevice* device) {
    begin();
    gNewInput = addRange(Range::FORMATTED_BUFFER, 1);
    gCurInput = addRange(Range::FORMATTED_BUFFER, 2);
    gOutputCount = addRange(Range::READ_WRITE_STRUCTURED_BUFFER, 3);
    finish(device);
}

FbChangesOutputDescriptorSet::FbChangesOutputDescriptorSet(rhi::RenderDevice* device) {
    begin();
    gOutputChangeColor = addRange(Range::READ_WRITE_TEXTURE, 0);
    gOutputChangeDepth = addRange(Range::READ_WRITE_TEXTURE, 1);
    gOutputChangeBoolean = addRange(Range::READ_WRITE_TEXTURE, 2);
    finish(device);
}

FbWriteOutputDescriptorSet::FbWriteOutputDescriptorSet(rhi::RenderDevice* device) {
    begin();
    // Binding 1 but position 0: the shader's numbering may have gaps, positions in the set do not.
    gOutput = addRange(Range::READ_WRITE_FORMATTED_BUFFER, 1);
    finish(device);
}

FbWriteInputDescriptorSet::FbWriteInputDescriptorSet(rhi::RenderDevice* device) {
    begin();
    gInput = addRange(Range::TEXTURE, 0);
    finish(device);
}

HistogramAverageDescriptorSet::HistogramAverageDescriptorSet(rhi::RenderDevice* device) {
    begin();
    // Read-only here, whereas the clear set and the luminance histogram set declare their
    // LuminanceHistogram read-write and at other bindings. The position from one of these sets is
    // no use in another.
    LuminanceHistogram = addRange(Range::BYTE_ADDRESS_BUFFER, 1);
    LuminanceOutput = addRange(Range::READ_WRITE_TEXTURE, 2);
    finish(device);
}

HistogramClearDescriptorSet::HistogramClearDescriptorSet(rhi::RenderDevice* device) {
    begin();
    LuminanceHistogram = addRange(Range::READ_WRITE_BYTE_ADDRESS_BUFFER, 0);
    finish(device);
}

HistogramSetDescriptorSet::HistogramSetDescriptorSet(rhi::RenderDevice* device) {
    begin();
    LuminanceOutput = addRange(Range::READ_WRITE_TEXTURE, 1);
    finish(device);
}

LuminanceHistogramDescriptorSet::LuminanceHistogramDescriptorSet(rhi::RenderDevice* device) {
    begin();
    HDRTexture = addRange(Range::TEXTURE, 1);
    LuminanceHistogram = addRange(Range::READ_WRITE_BYTE_ADDRESS_BUFFER, 2);
    finish(device);
}

RSPModifyDescriptorSet::RSPModifyDescriptorSet(rhi::RenderDevice* device) {
    begin();
    srcModifyPos = addRange(Range::FORMATTED_BUFFER, 1);
    screenPos = addRange(Range::READ_WRITE_STRUCTURED_BUFFER, 2);
    finish(device);
}

RSPProcessDescriptorSet::RSPProcessDescriptorSet(rhi::RenderDevice* device) {
    begin();
    uint32_t* formatted[] = {&srcPos, &srcVel, &srcTc, &srcTcVel, &srcCol, &srcNorm, &srcViewProjIndices,
                             &srcWorldIndices, &srcFogIndices, &srcLightIndices, &srcLightCounts, &srcLookAtIndices};
    uint32_t* structured[] = {&rspViewportVector, &rspFogVector, &rspLightVector, &rspLookAtVector, &viewProjTransforms, &worldTransforms};
    uint32_t* written[] = {&dstPos, &dstTc, &dstCol};
    // The three arrays list members in binding order: the formatted buffers take 1 to 12, the
    // structured ones 13 to 18 and the written ones 19 to 21. Inserting or moving an entry shifts
    // every binding after it, so the shader must change along with it.
    uint32_t binding = 1;
    for (uint32_t* index : formatted) *index = addRange(Range::FORMATTED_BUFFER, binding++);
    for (uint32_t* index : structured) *index = addRange(Range::STRUCTURED_BUFFER, binding++);
    for (uint32_t* index : written) *index = addRange(Range::READ_WRITE_STRUCTURED_BUFFER, binding++);
    finish(device);
}

RSPSmoothNormalDescriptorSet::RSPSmoothNormalDescriptorSet(rhi::RenderDevice* device) {
    begin();
    srcWorldPos = addRange(Range::STRUCTURED_BUFFER, 1);
    srcCol = addRange(Range::STRUCTURED_BUFFER, 2);
    srcFaceIndices = addRange(Range::STRUCTURED_BUFFER, 3);
    dstWorldNorm = addRange(Range::READ_WRITE_STRUCTURED_BUFFER, 4);
    finish(device);
}

RSPWorldDescriptorSet::RSPWorldDescriptorSet(rhi::RenderDevice* device) {
    begin();
    uint32_t* formatted[] = {&srcPos, &srcVel, &srcNorm, &srcIndices};
    uint32_t* structured[] = {&worldMats, &invTWorldMats, &prevWorldMats};
    uint32_t* written[] = {&dstPos, &dstNorm, &dstVel};
    // The same scheme as in RSPProcessDescriptorSet: formatted buffers at 1 to 4, structured at 5
    // to 7, written at 8 to 10.
    uint32_t binding = 1;
    for (uint32_t* index : formatted) *index = addRange(Range::FORMATTED_BUFFER, binding++);
    for (uint32_t* index : structured) *index = addRange(Range::STRUCTURED_BUFFER, binding++);
    for (uint32_t* index : written) *index = addRange(Range::READ_WRITE_STRUCTURED_BUFFER, binding++);
    finish(device);
}

TextureCopyDescriptorSet::TextureCopyDescriptorSet(rhi::RenderDevice* device) {
    begin();
    gInput = addRange(Range::TEXTURE, 1);
    finish(device);
}

VideoInterfaceDescriptorSet::VideoInterfaceDescriptorSet(const rhi::RenderSampler* sampler, rhi::RenderDevice* device) {
    begin();
    gInput = addRange(Range::TEXTURE, 1);
    // The caller picks the filter here instead of the shader library. &sampler is the address of
    // the parameter itself, which is gone after the constructor, so the set depends on the copy
    // addImmutableSampler makes.
    gSampler = addImmutableSampler(2, &sampler);
    finish(device);
}

FbChangesDrawDescriptorSet::FbChangesDrawDescriptorSet(rhi::RenderDevice* device) {
    begin();
    gColor = addRange(Range::TEXTURE, 1);
    gDepth = addRange(Range::TEXTURE, 2);
    gBoolean = addRange(Range::TEXTURE, 3);
    finish(device);
}

PostProcessDescriptorSet::PostProcessDescriptorSet(const ShaderLibrary& library, rhi::RenderDevice* device) {
    begin();
    RtParams = addRange(Range::CONSTANT_BUFFER, 0);
    gInput = addRange(Range::TEXTURE, 1);
    gFlow = addRange(Range::TEXTURE, 2);
    gLumaAvg = addRange(Range::TEXTURE, 3);
    const rhi::RenderSampler* sampler = library.linearSamplers.clampClamp.get();
    gSampler = addImmutableSampler(4, &sampler);
    finish(device);
}

FramebufferRendererDescriptorSet::FramebufferRendererDescriptorSet(const ShaderLibrary& library, bool raytracing,
                                                                   rhi::RenderDevice* device) {
    begin();
    FrParams = addRange(Range::CONSTANT_BUFFER, 1);
    uint32_t* structured[] = {&instanceRDPParams, &RDPTiles, &GPUTiles, &instanceRenderIndices, &DynamicRenderParams};
    // From here bindings are handed out by counting: five structured buffers at 2 to 6, linear
    // samplers at 7 to 15, nearest samplers at 16 to 24, and RtParams at 25.
    uint32_t binding = 2;
    for (uint32_t* index : structured) *index = addRange(Range::STRUCTURED_BUFFER, binding++);
    const auto linear = library.linearSamplers.consoleSamplers();
    const auto nearest = library.nearestSamplers.consoleSamplers();
    // Nine separate bindings of one sampler each, not one array of nine, so each gets its own
    // range and its own entry in gLinearSamplers.
    for (uint32_t i = 0; i < 9; i++) gLinearSamplers[i] = addImmutableSampler(binding++, &linear[i]);
    for (uint32_t i = 0; i < 9; i++) gNearestSamplers[i] = addImmutableSampler(binding++, &nearest[i]);
    RtParams = addRange(Range::CONSTANT_BUFFER, binding++);
    // Without ray tracing this stays 0, which is also the position of FrParams, so the value does
    // not tell whether the range exists. Check for ray tracing before using it.
    accelerationStructure = 0;
    if (raytracing) accelerationStructure = addRange(Range::ACCELERATION_STRUCTURE, 26);
    // Binding 26 stays reserved even when the acceleration structure is left out, so the shader's
    // later bindings are the same either way. Positions do shift: everything from here on sits one
    // lower without it.
    binding = 27;
    for (uint32_t& index : byteAddressBuffers) index = addRange(Range::BYTE_ADDRESS_BUFFER, binding++);
    for (uint32_t& index : structuredBuffers) index = addRange(Range::STRUCTURED_BUFFER, binding++);
    for (uint32_t& index : rwFormattedBuffers) index = addRange(Range::READ_WRITE_FORMATTED_BUFFER, binding++);
    // Order matters, as the position in this list sets the binding. The numbers in the names help
    // to check it: rwTexture59 stands fourteen places after rwTexture45, and rwTextures61 starts
    // sixteen after it.
    uint32_t* textures[] = {&rwTexture45,       &gShadingPosition,    &gShadingNormal,      &gShadingSpecular,
                            &gDiffuse,          &gInstanceId,         &gDirectLightAccum,   &gIndirectLightAccum,
                            &gReflection,       &gRefraction,         &gTransparent,        &gFlow,
                            &gReactiveMask,     &gLockMask,           &rwTexture59,         &gDepth,
                            &rwTextures61[0],   &rwTextures61[1],     &rwTextures61[2],     &rwTextures61[3],
                            &gFilteredDirectLight, &gFilteredIndirectLight};
    for (uint32_t* index : textures) *index = addRange(Range::READ_WRITE_TEXTURE, binding++);
    texture67 = addRange(Range::TEXTURE, binding++);
    finish(device);
}

TextureArrayDescriptorSet::TextureArrayDescriptorSet(uint32_t textureArraySize, rhi::RenderDevice* device)
    : textureArraySize(textureArraySize) {
    begin();
    // One range under two names: gTextures and gTMEM hold the same position, and entry i of the
    // array is at that position plus i.
    gTextures = gTMEM = addRange(Range::TEXTURE, 0, declaredCount);
    // The texture array is declared boundless with textureArraySize as its size, apart from the
    // declaredCount in the range itself. The flag applies to the last range, so any range added to
    // this set must come before the array.
    finish(device, true, textureArraySize);
}

FramebufferDescriptorSet::FramebufferDescriptorSet(rhi::RenderDevice* device) {
    begin();
    FbParams = addRange(Range::CONSTANT_BUFFER, 0);
    gColor = addRange(Range::TEXTURE, 1);
    gBackgroundDepth = addRange(Range::TEXTURE, 2);
    finish(device);
}

RSPVertexTestZDescriptorSet::RSPVertexTestZDescriptorSet(rhi::RenderDevice* device) {
    begin();
    // Only read here, while RSPModifyDescriptorSet declares its screenPos read-write. Face indices
    // are read from one buffer and written to another, each with its own binding.
    screenPos = addRange(Range::STRUCTURED_BUFFER, 1);
    srcFaceIndices = addRange(Range::STRUCTURED_BUFFER, 2);
    dstFaceIndices = addRange(Range::READ_WRITE_STRUCTURED_BUFFER, 3);
    finish(device);
}

}  // namespace Prism
