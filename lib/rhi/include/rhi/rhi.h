#pragma once
// The render hardware interface: what the renderer draws through, free of any graphics
// API's headers. Numeric values of the enumerations are part of the interface (the renderer
// stores and passes them as plain numbers).
//
// Where things are:
//   rhi/rhi.h               this interface (types, descriptions, abstract objects)
//   rhi/vulkan.h            the Vulkan back end's factory and options
//   src/format.cpp          format sizes
//   src/vk/vk_internal.h    the Vulkan objects; one .cpp per concern beside it
//   src/vk/vk_memory.*      device-memory sub-allocator
//   rhi/shader_table.h      embedded shaders listed by name (one table per target)
//   cmake/RhiShaders.cmake  HLSL -> SPIR-V -> embedded byte arrays and their table at build time
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace rhi {

// Formats. 1 to 74 follow the DXGI order with the unsupported entries left out.
enum class RenderFormat : uint32_t {
  UNKNOWN = 0,
  R32G32B32A32_TYPELESS, R32G32B32A32_FLOAT, R32G32B32A32_UINT, R32G32B32A32_SINT,
  R32G32B32_TYPELESS, R32G32B32_FLOAT, R32G32B32_UINT, R32G32B32_SINT,
  R16G16B16A16_TYPELESS, R16G16B16A16_FLOAT, R16G16B16A16_UNORM, R16G16B16A16_UINT,
  R16G16B16A16_SNORM, R16G16B16A16_SINT,
  R32G32_TYPELESS, R32G32_FLOAT, R32G32_UINT, R32G32_SINT,
  R8G8B8A8_TYPELESS, R8G8B8A8_UNORM, R8G8B8A8_UINT, R8G8B8A8_SNORM, R8G8B8A8_SINT,
  B8G8R8A8_UNORM,
  R16G16_TYPELESS, R16G16_FLOAT, R16G16_UNORM, R16G16_UINT, R16G16_SNORM, R16G16_SINT,
  R32_TYPELESS, D32_FLOAT,
  RESERVED_33,
  R32_FLOAT, R32_UINT, R32_SINT,
  R8G8_TYPELESS, R8G8_UNORM, R8G8_UINT, R8G8_SNORM, R8G8_SINT,
  R16_TYPELESS, R16_FLOAT, D16_UNORM, R16_UNORM, R16_UINT, R16_SNORM, R16_SINT,
  R8_TYPELESS, R8_UNORM, R8_UINT, R8_SNORM, R8_SINT,
  BC1_TYPELESS, BC1_UNORM, BC1_UNORM_SRGB, BC2_TYPELESS, BC2_UNORM, BC2_UNORM_SRGB,
  BC3_TYPELESS, BC3_UNORM, BC3_UNORM_SRGB, BC4_TYPELESS, BC4_UNORM, BC4_SNORM,
  BC5_TYPELESS, BC5_UNORM, BC5_SNORM,
  BC6H_TYPELESS, BC6H_UF16, BC6H_SF16, BC7_TYPELESS, BC7_UNORM, BC7_UNORM_SRGB,
  COUNT
};
static_assert(uint32_t(RenderFormat::R8G8B8A8_UNORM) == 20);
static_assert(uint32_t(RenderFormat::B8G8R8A8_UNORM) == 24);
static_assert(uint32_t(RenderFormat::D32_FLOAT) == 32);
static_assert(uint32_t(RenderFormat::R32_FLOAT) == 34);
static_assert(uint32_t(RenderFormat::R8_UINT) == 51);
static_assert(uint32_t(RenderFormat::BC7_UNORM_SRGB) == 74);

// Bytes of one texel, or of one 4x4 block for block-compressed formats; 0 for UNKNOWN.
uint32_t RenderFormatSize(RenderFormat format);
// Texels per block side: 4 for block-compressed formats, else 1.
uint32_t RenderFormatBlockWidth(RenderFormat format);

enum class RenderShaderFormat : uint32_t { UNKNOWN = 0, DXIL = 1, SPIRV = 2 };
enum class RenderHeapType : uint32_t { UNKNOWN = 0, DEFAULT = 1, UPLOAD = 2, READBACK = 3 };
enum class RenderCommandListType : uint32_t { UNKNOWN = 0, DIRECT = 1, COMPUTE = 2, COPY = 3 };

// Stages a barrier makes the resources ready for.
namespace RenderBarrierStage {
constexpr uint32_t NONE = 0, GRAPHICS = 1, COMPUTE = 2, GRAPHICS_AND_COMPUTE = 3, COPY = 4,
                   ALL = 7;
}
// What a buffer is used for after a barrier, in the barrier's stages: READ (vertex, index,
// constant and shader reads, copy source), WRITE (copy destination, shader writes) or
// UNORDERED_ACCESS (shader reads and writes in any order; a barrier from this state to itself
// orders one dispatch's writes before the next one's accesses).
namespace RenderBufferAccess {
constexpr uint32_t NONE = 0, READ = 1, WRITE = 2, UNORDERED_ACCESS = 4;
}
// ACCELERATION_STRUCTURE_INPUT is asked for only where the device reports ray tracing.
namespace RenderBufferFlag {
constexpr uint32_t NONE = 0, VERTEX = 1, INDEX = 2, STORAGE = 4, CONSTANT = 8, FORMATTED = 16,
                   UNORDERED_ACCESS = 32, ACCELERATION_STRUCTURE_INPUT = 64;
}
namespace RenderTextureFlag {
constexpr uint32_t NONE = 0, RENDER_TARGET = 1, DEPTH_TARGET = 2, STORAGE = 4,
                   UNORDERED_ACCESS = 8;
}
namespace RenderShaderStage {
constexpr uint32_t NONE = 0, VERTEX = 1, GEOMETRY = 2, PIXEL = 4, COMPUTE = 8;
}

enum class RenderTextureLayout : uint32_t {
  UNKNOWN = 0, GENERAL = 1, SHADER_READ = 2, COLOR_WRITE = 3, DEPTH_WRITE = 4, DEPTH_READ = 5,
  COPY_SOURCE = 6, COPY_DEST = 7, RESOLVE_SOURCE = 8, RESOLVE_DEST = 9, PRESENT = 10
};

enum class RenderTextureDimension : uint32_t { UNKNOWN = 0, TEXTURE_1D = 1, TEXTURE_2D = 2, TEXTURE_3D = 3 };

enum class RenderDescriptorRangeType : uint32_t {
  UNKNOWN = 0, CONSTANT_BUFFER = 1, FORMATTED_BUFFER = 2, READ_WRITE_FORMATTED_BUFFER = 3,
  TEXTURE = 4, READ_WRITE_TEXTURE = 5, SAMPLER = 6, STRUCTURED_BUFFER = 7,
  READ_WRITE_STRUCTURED_BUFFER = 8, BYTE_ADDRESS_BUFFER = 9, READ_WRITE_BYTE_ADDRESS_BUFFER = 10,
  ACCELERATION_STRUCTURE = 11
};

enum class RenderFilter : uint32_t { NEAREST = 1, LINEAR = 2 };
enum class RenderMipmapMode : uint32_t { NEAREST = 1, LINEAR = 2 };
enum class RenderTextureAddressMode : uint32_t { WRAP = 1, MIRROR = 2, CLAMP = 3, BORDER = 4, MIRROR_ONCE = 5 };
enum class RenderBorderColor : uint32_t { TRANSPARENT_BLACK = 1, OPAQUE_BLACK = 2, OPAQUE_WHITE = 3 };
enum class RenderComparisonFunction : uint32_t {
  NEVER = 1, LESS = 2, EQUAL = 3, LESS_EQUAL = 4, GREATER = 5, NOT_EQUAL = 6, GREATER_EQUAL = 7, ALWAYS = 8
};
enum class RenderPrimitiveTopology : uint32_t { POINT_LIST = 1, LINE_LIST = 2, LINE_STRIP = 3, TRIANGLE_LIST = 4, TRIANGLE_STRIP = 5 };
enum class RenderCullMode : uint32_t { NONE = 1, FRONT = 2, BACK = 3 };
enum class RenderBlend : uint32_t {
  ZERO = 1, ONE, SRC_COLOR, INV_SRC_COLOR, SRC_ALPHA, INV_SRC_ALPHA, DEST_ALPHA, INV_DEST_ALPHA,
  DEST_COLOR, INV_DEST_COLOR, SRC_ALPHA_SAT, BLEND_FACTOR, INV_BLEND_FACTOR, SRC1_COLOR,
  INV_SRC1_COLOR, SRC1_ALPHA, INV_SRC1_ALPHA
};
enum class RenderBlendOperation : uint32_t { ADD = 1, SUBTRACT, REV_SUBTRACT, MIN, MAX };
enum class RenderStencilOp : uint32_t { KEEP = 1, ZERO, REPLACE, INCREMENT_AND_CLAMP, DECREMENT_AND_CLAMP, INVERT, INCREMENT_AND_WRAP, DECREMENT_AND_WRAP };
enum class RenderInputSlotClassification : uint32_t { PER_VERTEX_DATA = 1, PER_INSTANCE_DATA = 2 };
namespace RenderColorWriteEnable {
constexpr uint8_t RED = 1, GREEN = 2, BLUE = 4, ALPHA = 8, ALL = 15;
}

// Sample locations are in eighths of a pixel from the pixel's top-left corner (0 to 7). They
// take effect where the device reports programmable sample locations for the sample count;
// elsewhere the standard locations are used.
struct RenderMultisampling {
  uint32_t sampleCount = 1;
  struct Location { int8_t x = 0, y = 0; } sampleLocations[16];
  bool sampleLocationsEnabled = false;
};

// ---------------------------------------------------------------- descriptions

struct RenderInterfaceCapabilities {
  RenderShaderFormat shaderFormat = RenderShaderFormat::UNKNOWN;
};

struct RenderDeviceCapabilities {
  // The ray-tracing flag: acceleration-structure descriptors and buffer inputs may be used.
  // Read it by name, never by its place in the record.
  bool raytracing = false;
  bool raytracingStateUpdate = false;
  bool sampleLocations = false;        // programmable sample positions per pipeline
  bool descriptorIndexing = false;     // large partially bound arrays indexed in shaders
  bool scalarBlockLayout = false;
  bool samplerMirrorClampToEdge = false;
  bool presentWait = false;
  bool displayTiming = false;
  bool preferHDR = false;
  bool dualSourceBlending = false;
  bool depthClamp = false;
  bool textureRegionResolve = false;   // resolveTextureRegion works on sub-rectangles
  uint32_t maxSampledImagesPerStage = 0;
  uint32_t maxTextureSize = 0;
  uint32_t hardwareQueueCount = 0;     // queues actually submitted to; logical queues share them
  uint32_t sampleLocationSampleCounts = 0;  // sample counts (as bit values) that take custom locations
};

struct RenderDeviceDescription {
  std::string name;
  uint32_t vendor = 0;
  uint64_t driverVersion = 0;
  uint64_t dedicatedVideoMemory = 0;
  // The device's memory is the host's (a software or an integrated device): what it holds is
  // taken from the machine's own memory.
  bool memoryIsHostMemory = false;
};

// Live device-memory figures of the allocator.
struct RenderMemoryStats {
  uint64_t allocationCount = 0;   // live buffer and texture allocations
  uint64_t allocatedBytes = 0;    // bytes of those allocations
  uint64_t blockCount = 0;        // device-memory objects holding live allocations (blocks and dedicated)
  uint64_t blockBytes = 0;
  uint64_t dedicatedCount = 0;
  uint64_t spareBlockCount = 0;   // emptied blocks kept for reuse (at most one per memory type)
  uint64_t spareBlockBytes = 0;
};

struct RenderBufferDesc {
  uint64_t size = 0;
  RenderHeapType heapType = RenderHeapType::DEFAULT;
  uint32_t flags = RenderBufferFlag::NONE;

  static RenderBufferDesc DefaultBuffer(uint64_t size, uint32_t flags = 0) { return {size, RenderHeapType::DEFAULT, flags}; }
  static RenderBufferDesc UploadBuffer(uint64_t size, uint32_t flags = 0) { return {size, RenderHeapType::UPLOAD, flags}; }
  static RenderBufferDesc ReadbackBuffer(uint64_t size, uint32_t flags = 0) { return {size, RenderHeapType::READBACK, flags}; }
};

struct RenderColor {
  float r = 0, g = 0, b = 0, a = 1;
};

// The value a target is usually cleared to. Back ends that can clear faster to one value
// use it; a clear to any other value still works.
struct RenderClearValue {
  RenderFormat format = RenderFormat::UNKNOWN;   // UNKNOWN: none given
  RenderColor color;
  float depth = 1.0f;
  uint32_t stencil = 0;

  static RenderClearValue Color(RenderColor color, RenderFormat format) { RenderClearValue v; v.format = format; v.color = color; return v; }
  static RenderClearValue Depth(float depth, RenderFormat format) { RenderClearValue v; v.format = format; v.depth = depth; return v; }
};

struct RenderTextureDesc {
  RenderTextureDimension dimension = RenderTextureDimension::TEXTURE_2D;
  uint32_t width = 1, height = 1, depth = 1;
  uint32_t mipLevels = 1;
  uint32_t arraySize = 1;
  RenderMultisampling multisampling;
  RenderFormat format = RenderFormat::UNKNOWN;
  uint32_t flags = RenderTextureFlag::NONE;
  bool dedicatedAllocation = false;   // device memory of its own instead of a shared block
  RenderClearValue optimizedClearValue;

  static RenderTextureDesc Texture1D(uint32_t width, uint32_t mipLevels, RenderFormat format, uint32_t flags = 0) {
    RenderTextureDesc d; d.dimension = RenderTextureDimension::TEXTURE_1D; d.width = width;
    d.mipLevels = mipLevels; d.format = format; d.flags = flags; return d;
  }
  static RenderTextureDesc Texture2D(uint32_t width, uint32_t height, uint32_t mipLevels, RenderFormat format, uint32_t flags = 0) {
    RenderTextureDesc d; d.width = width; d.height = height; d.mipLevels = mipLevels;
    d.format = format; d.flags = flags; return d;
  }
  static RenderTextureDesc ColorTarget(uint32_t width, uint32_t height, RenderFormat format, RenderMultisampling ms = {}, uint32_t extraFlags = 0) {
    RenderTextureDesc d = Texture2D(width, height, 1, format, RenderTextureFlag::RENDER_TARGET | extraFlags);
    d.multisampling = ms; return d;
  }
  static RenderTextureDesc DepthTarget(uint32_t width, uint32_t height, RenderFormat format, RenderMultisampling ms = {}) {
    RenderTextureDesc d = Texture2D(width, height, 1, format, RenderTextureFlag::DEPTH_TARGET);
    d.multisampling = ms; return d;
  }
};

struct RenderTextureViewDesc {
  RenderFormat format = RenderFormat::UNKNOWN;   // UNKNOWN: the texture's format
  RenderTextureDimension dimension = RenderTextureDimension::UNKNOWN;  // UNKNOWN: the texture's
  uint32_t mipSlice = 0;
  uint32_t mipLevels = 0;                         // 0: every level from mipSlice on
};

struct RenderSamplerDesc {
  RenderFilter minFilter = RenderFilter::LINEAR;
  RenderFilter magFilter = RenderFilter::LINEAR;
  RenderMipmapMode mipmapMode = RenderMipmapMode::LINEAR;
  RenderTextureAddressMode addressU = RenderTextureAddressMode::WRAP;
  RenderTextureAddressMode addressV = RenderTextureAddressMode::WRAP;
  RenderTextureAddressMode addressW = RenderTextureAddressMode::WRAP;
  float mipLODBias = 0.0f;
  uint32_t maxAnisotropy = 16;
  bool anisotropyEnabled = false;
  bool comparisonEnabled = false;
  RenderComparisonFunction comparisonFunction = RenderComparisonFunction::LESS_EQUAL;
  RenderBorderColor borderColor = RenderBorderColor::OPAQUE_BLACK;
  float minLOD = 0.0f;
  float maxLOD = 3.402823466e+38f;
  bool shaderVisibility = true;
};

class RenderSampler;
class RenderTexture;
class RenderBuffer;
class RenderShader;
class RenderPipelineLayout;

struct RenderDescriptorRange {
  RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN;
  uint32_t count = 1;
  uint32_t binding = 0;
  const RenderSampler* const* immutableSampler = nullptr;   // count samplers, or null
};

struct RenderDescriptorSetDesc {
  const RenderDescriptorRange* descriptorRanges = nullptr;
  uint32_t descriptorRangesCount = 0;
  bool lastRangeIsBoundless = false;
  uint32_t boundlessRangeSize = 0;
};

struct RenderPushConstantRange {
  uint32_t binding = 0;
  uint32_t set = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t stageFlags = RenderShaderStage::NONE;
};

struct RenderPipelineLayoutDesc {
  const RenderPushConstantRange* pushConstantRanges = nullptr;
  uint32_t pushConstantRangesCount = 0;
  const RenderDescriptorSetDesc* descriptorSetDescs = nullptr;
  uint32_t descriptorSetDescsCount = 0;
  bool isLocal = false;
  bool allowInputLayout = false;
};

struct RenderSpecConstant {
  uint32_t index = 0;   // the shader's constant id
  uint32_t value = 0;
};

struct RenderComputePipelineDesc {
  const RenderPipelineLayout* pipelineLayout = nullptr;
  const RenderShader* computeShader = nullptr;
  const RenderSpecConstant* specConstants = nullptr;
  uint32_t specConstantsCount = 0;
  uint32_t threadGroupSizeX = 1, threadGroupSizeY = 1, threadGroupSizeZ = 1;
};

struct RenderInputSlot {
  uint32_t index = 0;
  uint32_t stride = 0;
  RenderInputSlotClassification classification = RenderInputSlotClassification::PER_VERTEX_DATA;
};

struct RenderInputElement {
  const char* semanticName = nullptr;
  uint32_t semanticIndex = 0;
  uint32_t location = 0;
  RenderFormat format = RenderFormat::UNKNOWN;
  uint32_t slotIndex = 0;
  uint32_t alignedByteOffset = 0;
};

struct RenderBlendDesc {
  bool blendEnabled = false;
  RenderBlend srcBlend = RenderBlend::ONE;
  RenderBlend dstBlend = RenderBlend::ZERO;
  RenderBlendOperation blendOp = RenderBlendOperation::ADD;
  RenderBlend srcBlendAlpha = RenderBlend::ONE;
  RenderBlend dstBlendAlpha = RenderBlend::ZERO;
  RenderBlendOperation blendOpAlpha = RenderBlendOperation::ADD;
  uint8_t renderTargetWriteMask = RenderColorWriteEnable::ALL;

  static RenderBlendDesc Copy() { return {}; }
  static RenderBlendDesc AlphaBlend() {
    RenderBlendDesc d; d.blendEnabled = true; d.srcBlend = RenderBlend::SRC_ALPHA;
    d.dstBlend = RenderBlend::INV_SRC_ALPHA; d.srcBlendAlpha = RenderBlend::ONE;
    d.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA; return d;
  }
};

struct RenderGraphicsPipelineDesc {
  static constexpr uint32_t MaxRenderTargets = 8;
  const RenderInputSlot* inputSlots = nullptr;
  uint32_t inputSlotsCount = 0;
  const RenderInputElement* inputElements = nullptr;
  uint32_t inputElementsCount = 0;
  const RenderPipelineLayout* pipelineLayout = nullptr;
  const RenderShader* vertexShader = nullptr;
  const RenderShader* geometryShader = nullptr;
  const RenderShader* pixelShader = nullptr;
  const RenderSpecConstant* specConstants = nullptr;
  uint32_t specConstantsCount = 0;
  RenderPrimitiveTopology primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
  RenderCullMode cullMode = RenderCullMode::NONE;
  bool frontCounterClockwise = false;
  bool depthClipEnabled = false;
  int32_t depthBias = 0;
  float slopeScaledDepthBias = 0.0f;
  bool depthEnabled = false;
  bool depthWriteEnabled = false;
  RenderComparisonFunction depthFunction = RenderComparisonFunction::NEVER;
  bool stencilEnabled = false;
  uint8_t stencilReadMask = 0xFF, stencilWriteMask = 0xFF;
  RenderStencilOp stencilFailOp = RenderStencilOp::KEEP, stencilDepthFailOp = RenderStencilOp::KEEP,
                  stencilPassOp = RenderStencilOp::KEEP;
  RenderComparisonFunction stencilFunction = RenderComparisonFunction::ALWAYS;
  RenderMultisampling multisampling;
  bool alphaToCoverageEnabled = false;
  RenderFormat renderTargetFormat[MaxRenderTargets] = {};
  RenderBlendDesc renderTargetBlend[MaxRenderTargets] = {};
  uint32_t renderTargetCount = 0;
  RenderFormat depthTargetFormat = RenderFormat::UNKNOWN;
};

struct RenderFramebufferDesc {
  const RenderTexture* const* colorAttachments = nullptr;
  uint32_t colorAttachmentsCount = 0;
  const RenderTexture* depthAttachment = nullptr;
  bool depthAttachmentReadOnly = false;
};

struct RenderPoolDesc {
  RenderHeapType heapType = RenderHeapType::DEFAULT;
  uint32_t minBlockCount = 0;
  uint32_t maxBlockCount = 0;      // 0: no bound
  bool useLinearAlgorithm = false;
  bool allowOnlyBuffers = false;
};

struct RenderViewport {
  float x = 0, y = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};
struct RenderRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct RenderBox {
  int32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 1;
};
struct RenderRange {
  uint64_t begin = 0, end = 0;
};
// A region of a buffer laid out as a texture (for buffer <-> texture copies). For
// block-compressed formats width and height are the mip's size in texels (a 2 x 2 mip is 2 x 2)
// and rowWidth counts texels of whole blocks (a multiple of 4).
struct RenderTextureCopyLocation {
  const RenderTexture* texture = nullptr;
  const RenderBuffer* buffer = nullptr;
  uint32_t subresourceIndex = 0;        // texture: mip level
  RenderFormat format = RenderFormat::UNKNOWN;   // buffer footprint
  uint32_t width = 0, height = 0, depth = 1;
  uint32_t rowWidth = 0;                // texels per row in the buffer
  uint64_t offset = 0;

  static RenderTextureCopyLocation Subresource(const RenderTexture* t, uint32_t mip = 0) {
    RenderTextureCopyLocation l; l.texture = t; l.subresourceIndex = mip; return l;
  }
  static RenderTextureCopyLocation PlacedFootprint(const RenderBuffer* b, RenderFormat f, uint32_t w, uint32_t h, uint32_t d, uint32_t rowWidth, uint64_t offset = 0) {
    RenderTextureCopyLocation l; l.buffer = b; l.format = f; l.width = w; l.height = h; l.depth = d;
    l.rowWidth = rowWidth; l.offset = offset; return l;
  }
};

struct RenderBufferBarrier {
  RenderBuffer* buffer = nullptr;
  uint32_t accessBits = RenderBufferAccess::NONE;
};
struct RenderTextureBarrier {
  RenderTexture* texture = nullptr;
  RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
};

// Native window the swap chain presents to (X11: display and window).
struct RenderWindow {
  void* display = nullptr;
  uint64_t window = 0;
};

// ---------------------------------------------------------------- objects

class RenderBufferFormattedView {
public:
  virtual ~RenderBufferFormattedView() = default;
};

class RenderBuffer {
public:
  virtual ~RenderBuffer() = default;
  // Upload and readback buffers only. readRange/writtenRange null: the whole buffer.
  virtual void* map(uint32_t subresource = 0, const RenderRange* readRange = nullptr) = 0;
  virtual void unmap(uint32_t subresource = 0, const RenderRange* writtenRange = nullptr) = 0;
  virtual std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) = 0;
  virtual void setName(const std::string& name) = 0;
  virtual const RenderBufferDesc& getDesc() const = 0;
};

class RenderTextureView {
public:
  virtual ~RenderTextureView() = default;
};

class RenderTexture {
public:
  virtual ~RenderTexture() = default;
  virtual std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) = 0;
  virtual void setName(const std::string& name) = 0;
  virtual const RenderTextureDesc& getDesc() const = 0;
};

class RenderSampler {
public:
  virtual ~RenderSampler() = default;
};

class RenderShader {
public:
  virtual ~RenderShader() = default;
};

class RenderPipelineLayout {
public:
  virtual ~RenderPipelineLayout() = default;
};

class RenderPipeline {
public:
  virtual ~RenderPipeline() = default;
};

class RenderDescriptorSet {
public:
  virtual ~RenderDescriptorSet() = default;
  // descriptorIndex counts descriptors across the ranges in order (a range of count n
  // takes n indices). A null resource leaves the slot unbound (allowed for boundless ranges).
  virtual void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize = 0,
                         uint32_t structuredStride = 0, const RenderBufferFormattedView* formattedView = nullptr) = 0;
  virtual void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout layout,
                          const RenderTextureView* view = nullptr) = 0;
  virtual void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) = 0;
};

// What a library that drives the graphics API itself (the inspector's user interface) needs
// of the device: the API's own handles (Vulkan: VkInstance, VkPhysicalDevice, VkDevice and
// the instance's vkGetInstanceProcAddr). All null where the back end offers none.
struct RenderNativeHandles {
  void* instance = nullptr;
  void* physicalDevice = nullptr;
  void* device = nullptr;
  void* getInstanceProcAddr = nullptr;
};

// A queue's own handle and family.
struct RenderNativeQueue {
  void* queue = nullptr;
  uint32_t family = 0;
};

// A render pass of the API's own (Vulkan: VkRenderPass) with one colour attachment of a given
// format, loaded and stored in the colour-attachment layout: what a swap-chain framebuffer is
// drawn with between the barrier to COLOR_WRITE and the one to PRESENT.
class RenderNativeRenderPass {
public:
  virtual ~RenderNativeRenderPass() = default;
  virtual void* handle() const = 0;
};

class RenderFramebuffer {
public:
  virtual ~RenderFramebuffer() = default;
  virtual uint32_t getWidth() const = 0;
  virtual uint32_t getHeight() const = 0;
};

class RenderCommandFence {
public:
  virtual ~RenderCommandFence() = default;
};

class RenderCommandSemaphore {
public:
  virtual ~RenderCommandSemaphore() = default;
};

class RenderQueryPool {
public:
  virtual ~RenderQueryPool() = default;
  virtual uint32_t getCount() const = 0;
  // Reads every query's result (blocking until available); timestamps in nanoseconds.
  virtual void queryResults() = 0;
  virtual const uint64_t* getResults() const = 0;
};

class RenderPool {
public:
  virtual ~RenderPool() = default;
  virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
};

class RenderCommandList {
public:
  virtual ~RenderCommandList() = default;
  virtual void begin() = 0;
  virtual void end() = 0;
  virtual bool isEmpty() const = 0;   // nothing recorded since begin
  // Texture layouts are tracked per texture in recording order: a barrier names only the
  // layout the texture goes to.
  virtual void barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                        const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) = 0;
  void barriers(uint32_t stages, const RenderTextureBarrier& t) { barriers(stages, nullptr, 0, &t, 1); }
  void barriers(uint32_t stages, const RenderBufferBarrier& b) { barriers(stages, &b, 1, nullptr, 0); }
  virtual void setPipeline(const RenderPipeline* pipeline) = 0;
  virtual void setGraphicsPipelineLayout(const RenderPipelineLayout* layout) = 0;
  virtual void setComputePipelineLayout(const RenderPipelineLayout* layout) = 0;
  virtual void setGraphicsDescriptorSet(RenderDescriptorSet* set, uint32_t setIndex) = 0;
  virtual void setComputeDescriptorSet(RenderDescriptorSet* set, uint32_t setIndex) = 0;
  virtual void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0, uint32_t size = 0) = 0;
  virtual void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0, uint32_t size = 0) = 0;
  // views: buffers with their byte offsets and sizes, one per slot from startSlot.
  struct VertexBufferView { const RenderBuffer* buffer = nullptr; uint64_t offset = 0; uint32_t size = 0; };
  struct IndexBufferView { const RenderBuffer* buffer = nullptr; uint64_t offset = 0; uint32_t size = 0; RenderFormat format = RenderFormat::R32_UINT; };
  virtual void setVertexBuffers(uint32_t startSlot, const VertexBufferView* views, uint32_t viewCount, const RenderInputSlot* inputSlots) = 0;
  virtual void setIndexBuffer(const IndexBufferView* view) = 0;
  virtual void setViewports(const RenderViewport* viewports, uint32_t count) = 0;
  void setViewports(const RenderViewport& v) { setViewports(&v, 1); }
  virtual void setScissors(const RenderRect* rects, uint32_t count) = 0;
  void setScissors(const RenderRect& r) { setScissors(&r, 1); }
  virtual void setFramebuffer(const RenderFramebuffer* framebuffer) = 0;
  // Clears inside the framebuffer set; rects null: the whole attachment.
  virtual void clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* rects = nullptr, uint32_t rectCount = 0) = 0;
  virtual void clearDepth(bool clearDepth, bool clearStencil, float depthValue = 1.0f, uint32_t stencilValue = 0,
                          const RenderRect* rects = nullptr, uint32_t rectCount = 0) = 0;
  virtual void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation, uint32_t startInstanceLocation) = 0;
  virtual void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                                    int32_t baseVertexLocation, uint32_t startInstanceLocation) = 0;
  virtual void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) = 0;
  virtual void copyBufferRegion(RenderBuffer* dst, uint64_t dstOffset, const RenderBuffer* src, uint64_t srcOffset, uint64_t size) = 0;
  virtual void copyBuffer(RenderBuffer* dst, const RenderBuffer* src) = 0;
  // One of dst/src is a texture subresource, the other a texture or a buffer footprint.
  virtual void copyTextureRegion(const RenderTextureCopyLocation& dst, const RenderTextureCopyLocation& src,
                                 uint32_t dstX = 0, uint32_t dstY = 0, uint32_t dstZ = 0, const RenderBox* srcBox = nullptr) = 0;
  virtual void copyTexture(RenderTexture* dst, const RenderTexture* src) = 0;
  virtual void resolveTexture(RenderTexture* dst, const RenderTexture* src) = 0;
  virtual void resolveTextureRegion(RenderTexture* dst, uint32_t dstX, uint32_t dstY, const RenderTexture* src, const RenderRect* srcRect) = 0;
  // Contents may be dropped; a no-op where the back end has no such operation.
  virtual void discardTexture(RenderTexture* texture) = 0;
  virtual void resetQueryPool(RenderQueryPool* pool, uint32_t first, uint32_t count) = 0;
  virtual void writeTimestamp(RenderQueryPool* pool, uint32_t index) = 0;
  // The API's own command buffer (Vulkan: VkCommandBuffer), between begin and end; null where
  // the back end offers none.
  virtual void* nativeCommandBuffer() { return nullptr; }
  // Begins `renderPass` on a one-colour-attachment framebuffer (ending the list's own
  // rendering) so that another library can record into the native command buffer, which it
  // answers; null, with nothing begun, where the back end offers none. Every begun pass is
  // ended by endNativeRenderPass before anything else is recorded on the list.
  virtual void* beginNativeRenderPass(const RenderNativeRenderPass* renderPass, const RenderFramebuffer* framebuffer) {
    (void)renderPass;
    (void)framebuffer;
    return nullptr;
  }
  virtual void endNativeRenderPass() {}
};

class RenderSwapChain;

class RenderCommandQueue {
public:
  virtual ~RenderCommandQueue() = default;
  virtual std::unique_ptr<RenderCommandList> createCommandList() = 0;
  virtual std::unique_ptr<RenderSwapChain> createSwapChain(RenderWindow window, uint32_t textureCount, RenderFormat format,
                                                           uint32_t maxFrameLatency = 0) = 0;
  virtual void executeCommandLists(const RenderCommandList* const* lists, uint32_t listCount,
                                   RenderCommandSemaphore* const* waitSemaphores = nullptr, uint32_t waitCount = 0,
                                   RenderCommandSemaphore* const* signalSemaphores = nullptr, uint32_t signalCount = 0,
                                   RenderCommandFence* signalFence = nullptr) = 0;
  void executeCommandLists(const RenderCommandList* list, RenderCommandFence* signalFence) {
    executeCommandLists(&list, 1, nullptr, 0, nullptr, 0, signalFence);
  }
  // Waits for the fence's signal and resets it for the next submission.
  virtual void waitForCommandFence(RenderCommandFence* fence) = 0;
  virtual RenderCommandListType getType() const = 0;
};

class RenderSwapChain {
public:
  virtual ~RenderSwapChain() = default;
  virtual bool present(uint32_t textureIndex, RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount) = 0;
  // Blocks until the frame latency allows another present (no-op without present waiting).
  virtual void wait() = 0;
  // Recreates the swap chain for the window's current size; false when it can't (e.g. minimised).
  virtual bool resize() = 0;
  virtual bool needsResize() const = 0;
  virtual uint32_t getWidth() const = 0;
  virtual uint32_t getHeight() const = 0;
  virtual uint32_t getTextureCount() const = 0;
  virtual RenderTexture* getTexture(uint32_t textureIndex) = 0;
  virtual bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) = 0;
  virtual RenderWindow getWindow() const = 0;
  virtual bool isEmpty() const = 0;           // zero-sized (minimised) window
  virtual uint32_t getRefreshRate() const = 0; // 0 when the device can't tell (no display timing)
  // Vertical sync: on, presents wait for the display's refresh (FIFO); off, they replace the
  // waiting image (mailbox) or go out at once (immediate), whichever the window offers. A
  // change takes effect when the swap chain is next re-created, which it asks for
  // (needsResize turns true). On by default.
  virtual void setVsync(bool on) = 0;
  virtual bool getVsync() const = 0;
  // The queue the swap chain presents on (and its family); empty where the back end offers none.
  virtual RenderNativeQueue getNativeQueue() const { return {}; }
  // Whether the swap chain as made now waits for the refresh: false only when vertical sync
  // is off and the window offered a mode that does not wait.
  virtual bool presentsWithVsync() const = 0;
};

class RenderDevice {
public:
  virtual ~RenderDevice() = default;
  virtual std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) = 0;
  virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
  virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
  virtual std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) = 0;
  virtual std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName, RenderShaderFormat format) = 0;
  virtual std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) = 0;
  virtual std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) = 0;
  virtual std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) = 0;
  virtual std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) = 0;
  virtual std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) = 0;
  virtual std::unique_ptr<RenderCommandFence> createCommandFence() = 0;
  virtual std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() = 0;
  virtual std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) = 0;
  virtual std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) = 0;
  // Sample counts the format supports as a target, as a mask whose bit values are the
  // counts (1, 2, 4, 8, ...).
  virtual uint32_t getSampleCountsSupported(RenderFormat format) const = 0;
  virtual const RenderDeviceCapabilities& getCapabilities() const = 0;
  virtual const RenderDeviceDescription& getDescription() const = 0;
  virtual RenderMemoryStats getMemoryStats() const = 0;
  virtual void waitIdle() const = 0;
  virtual RenderNativeHandles getNativeHandles() const { return {}; }
  // Null where the back end offers none.
  virtual std::unique_ptr<RenderNativeRenderPass> createNativeRenderPass(RenderFormat colorFormat) {
    (void)colorFormat;
    return nullptr;
  }
};

class RenderInterface {
public:
  virtual ~RenderInterface() = default;
  // Empty name: the first suitable device. Null when none fits (the reason is printed).
  virtual std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName = "") = 0;
  virtual const RenderInterfaceCapabilities& getCapabilities() const = 0;
};

} // namespace rhi
