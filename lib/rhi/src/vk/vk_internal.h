/*
 * Declares the Vulkan classes that carry out the abstract render interface. VulkanInterface
 * creates the Instance and makes devices, which share ownership of it; a VulkanDevice in turn
 * creates the resources, queues and pools. Those objects refer back by plain VkDevice handle,
 * reference or pointer, none of which keeps the device alive, so they have to be destroyed before
 * it. A command queue resolves its type to a HardwareQueue, which it may share with other queues,
 * and hands out the lists recorded for it. Textures and buffers carry their own layout and
 * synchronisation state in mutable fields, so recording code can update it through the const
 * pointers it is given.
 */
#pragma once
// The Vulkan objects behind the render hardware interface. Which file holds what:
//   vk_interface.cpp   instance, validation messages, device choice and creation, capabilities
//   vk_device.cpp      the device's create* operations (queues, fences, semaphores, query pools, pools)
//   vk_resources.cpp   buffers, textures, views, samplers, framebuffers
//   vk_pipeline.cpp    shaders, pipeline layouts, pipelines, descriptor sets
//   vk_commands.cpp    command queues and command lists
//   vk_swapchain.cpp   swap chains on X11 windows
//   vk_format.cpp      format and enumeration translation
//   vk_memory.*        device-memory sub-allocator
//   vk_requirements.*  which device features are required, and how a missing one is named
//   vk_choices.*       choices made from what the device reports (queue sharing, sample
//                      locations, anisotropy, which texture descriptions can be created)
//   vk_sync.*          the stages and accesses each barrier waits for and makes ready
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <volk.h>
#include "rhi/rhi.h"
#include "rhi/vulkan.h"
#include "vk_choices.h"
#include "vk_memory.h"
#include "vk_sync.h"

namespace rhi::vk {

// A short array for one call: on the stack up to N elements, on the heap beyond (rare).
template <class T, size_t N>
class SmallArray {
public:
  // The limit is inclusive: with N = 4, a request for 4 elements stays in local_ and a request for
  // 5 goes to heap_. Both stores start value-initialised, so plain Vulkan structs begin zeroed
  // either way.
  explicit SmallArray(size_t n) {
    if (n > N) heap_.resize(n);
    // Taken after the resize, because resizing is what gives heap_ its storage; an address read
    // earlier would not point at the elements.
    data_ = n > N ? heap_.data() : local_;
  }
  T& operator[](size_t i) { return data_[i]; }
  T* data() { return data_; }

private:
  T local_[N]{};
  std::vector<T> heap_;
  // Points into local_ or into heap_'s storage, so heap_ must not change size after construction.
  T* data_;
};

// ---- vk_format.cpp
VkFormat toVk(RenderFormat format);
// The toVk functions are told apart by the enumeration type passed, so a value must keep its
// render type up to the call.
VkImageLayout toVk(RenderTextureLayout layout);
VkCompareOp toVk(RenderComparisonFunction f);
VkBlendFactor toVk(RenderBlend b);
VkBlendOp toVk(RenderBlendOperation op);
VkStencilOp toVk(RenderStencilOp op);
VkSamplerAddressMode toVk(RenderTextureAddressMode m);
VkPrimitiveTopology toVk(RenderPrimitiveTopology t);
// Has its own name because a plain uint32_t says nothing about its meaning, and overloads cannot
// differ by return type alone.
VkShaderStageFlags toVkStages(uint32_t renderShaderStages);
VkDescriptorType toVk(RenderDescriptorRangeType t);
// Vulkan's sample-count bits have the same value as the count they stand for:
// VK_SAMPLE_COUNT_4_BIT is 4. The result is one bit, not a mask of supported counts.
VkSampleCountFlagBits toVkSamples(uint32_t count);
bool isDepthFormat(RenderFormat format);
// Whether a device of this type works in the host's memory (a software or an integrated one).
bool memoryIsHostMemory(VkPhysicalDeviceType type);

void logResult(const char* what, VkResult r);

class VulkanDevice;

// One hardware queue that several logical queues share; submissions take turns.
struct HardwareQueue {
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t family = 0;
  StageSet stages;   // what barriers recorded for this queue may name
  // Vulkan requires access to a VkQueue to be externally synchronised. Two VulkanCommandQueue
  // objects may refer to this same entry, so a lock held in either of them would not be enough;
  // submitting and presenting on the queue both need this one.
  std::mutex mutex;
};

// The Vulkan instance, shared by the interface and every device made from it, so that the
// order the owner destroys them in does not matter.
struct Instance {
  // Held through shared_ptr by the interface and its devices, so the destructor runs when the last
  // of them lets go. Vulkan wants the devices destroyed before their instance, which this sharing
  // makes possible in either order of release.
  VkInstance instance = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  bool presentation = false;
  std::function<void(const std::string&)> onValidationError;
  ~Instance();
  void reportValidation(const char* message);
  // Derived from the messenger rather than kept as a separate flag, so it is true exactly while a
  // messenger handle is stored.
  bool debugUtils() const { return messenger != VK_NULL_HANDLE; }
};

class VulkanInterface final : public RenderInterface {
public:
  explicit VulkanInterface(const VulkanInterfaceOptions& options);
  // Reads through instance_ without a null check, so the constructor has to leave an Instance
  // object there even if creating the Vulkan instance fails. Failure then shows as a null handle
  // inside it.
  bool valid() const { return instance_->instance != VK_NULL_HANDLE; }
  std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) override;
  const RenderInterfaceCapabilities& getCapabilities() const override { return caps_; }

private:
  std::shared_ptr<Instance> instance_;
  RenderInterfaceCapabilities caps_;
};

class VulkanDevice final : public RenderDevice {
public:
  VulkanDevice(std::shared_ptr<Instance> instance, VkPhysicalDevice physical);
  ~VulkanDevice() override;
  // Separate from the constructor so that failure can be returned, with a reason for the caller.
  // device_ and allocator_ start null, so the accessors that use them are meaningful only after
  // this succeeds.
  bool init(std::string* whyNot);

  std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
  std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
  std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
  std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
  std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName, RenderShaderFormat format) override;
  std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
  std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
  std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override;
  std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
  std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) override;
  std::unique_ptr<RenderCommandFence> createCommandFence() override;
  std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
  std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) override;
  std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) override;
  uint32_t getSampleCountsSupported(RenderFormat format) const override;
  const RenderDeviceCapabilities& getCapabilities() const override { return caps_; }
  const RenderDeviceDescription& getDescription() const override { return description_; }
  // Dereferences allocator_, as allocator() does, so neither may be called before the allocator
  // exists.
  RenderMemoryStats getMemoryStats() const override { return allocator_->stats(); }
  void waitIdle() const override;
  RenderNativeHandles getNativeHandles() const override;
  std::unique_ptr<RenderNativeRenderPass> createNativeRenderPass(RenderFormat colorFormat) override;

  // Buffer creation shared with pools.
  std::unique_ptr<RenderBuffer> createBufferIn(const RenderBufferDesc& desc, BlockSet* pool);

  VkDevice device() const { return device_; }
  VkPhysicalDevice physical() const { return physical_; }
  VkPipelineCache pipelineCache() const { return pipelineCache_; }
  const QueueSharing& sharing() const { return sharing_; }
  const Instance& owner() const { return *instance_; }
  MemoryAllocator& allocator() { return *allocator_; }
  // Returns a reference that command queues keep for their whole life, so the entry behind it must
  // not be replaced while such a queue exists.
  HardwareQueue& hardwareQueue(RenderCommandListType type);
  const VkPhysicalDeviceProperties& properties() const { return properties_; }
  // Dynamic rendering became core in Vulkan 1.3; before that its commands carry the KHR suffix of
  // the extension. The constant has patch number 0, so 1.3.0 and later pass while 1.2.200 does
  // not. With apiVersion_ still 0 the answer is false.
  bool dynamicRenderingCore() const { return apiVersion_ >= VK_API_VERSION_1_3; }
  void beginRendering(VkCommandBuffer cb, const VkRenderingInfo* info) const;
  void endRendering(VkCommandBuffer cb) const;
  uint32_t boundlessUpperBound() const { return boundlessUpperBound_; }
  bool anisotropy() const { return anisotropy_; }

private:
  // Declared first and therefore released last: the allocator and the queues below are gone before
  // this device gives up its share of the instance.
  std::shared_ptr<Instance> instance_;
  VkPhysicalDevice physical_;
  VkDevice device_ = VK_NULL_HANDLE;
  VkPipelineCache pipelineCache_ = VK_NULL_HANDLE;
  QueueSharing sharing_;
  VkPhysicalDeviceProperties properties_{};
  uint32_t apiVersion_ = 0;
  std::unique_ptr<MemoryAllocator> allocator_;
  // Stored by pointer because a HardwareQueue contains a mutex and cannot be moved, and because
  // the references handed out must stay valid if the vector grows.
  std::vector<std::unique_ptr<HardwareQueue>> queues_;  // graphics family first
  // Indices into queues_. Both start at 0, the graphics entry, so copy and compute work shares the
  // graphics queue unless another index is chosen.
  size_t copyQueue_ = 0, computeQueue_ = 0;
  RenderDeviceCapabilities caps_;
  RenderDeviceDescription description_;
  uint32_t boundlessUpperBound_ = 0;
  bool anisotropy_ = false;
};

class VulkanBuffer final : public RenderBuffer {
public:
  VulkanBuffer(VulkanDevice& device, const RenderBufferDesc& desc, BlockSet* pool) : device_(device), desc_(desc), pool_(pool) {}
  ~VulkanBuffer() override;
  void* map(uint32_t subresource, const RenderRange* readRange) override;
  void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
  std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
  void setName(const std::string& name) override;
  const RenderBufferDesc& getDesc() const override { return desc_; }

  VulkanDevice& device_;
  RenderBufferDesc desc_;
  // Not owned. The memory it refers to belongs to a BlockSet that must still exist when this
  // buffer is destroyed.
  BlockSet* pool_;
  VkBuffer buffer = VK_NULL_HANDLE;
  Allocation allocation;
  // Where the last barrier made the buffer usable, tracked like texture layouts.
  mutable SyncState sync;
};

// A VkBufferView refers to its buffer without keeping it alive, so this object has to go before
// the buffer it was made from.
class VulkanBufferFormattedView final : public RenderBufferFormattedView {
public:
  ~VulkanBufferFormattedView() override;
  VkDevice device = VK_NULL_HANDLE;
  VkBufferView view = VK_NULL_HANDLE;
};

class VulkanTexture final : public RenderTexture {
public:
  VulkanTexture(VulkanDevice* device, const RenderTextureDesc& desc) : device_(device), desc_(desc) {}
  ~VulkanTexture() override;
  std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
  void setName(const std::string& name) override;
  const RenderTextureDesc& getDesc() const override { return desc_; }
  VkImageAspectFlags aspect() const;

  // Since this can be null, code that reaches the VkDevice through it must check first;
  // VulkanBuffer, which holds a reference, has no such case.
  VulkanDevice* device_;   // null for swap-chain images (not owned here)
  RenderTextureDesc desc_;
  VkImage image = VK_NULL_HANDLE;
  VkImageView fullView = VK_NULL_HANDLE;   // all mips, for attachments and default bindings
  Allocation allocation;
  // Layouts are tracked per texture so a barrier names only where the texture goes.
  mutable RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
  mutable SyncState sync{{}, true};
  // Depth targets drawn with custom sample locations carry them through layout changes.
  VkSampleLocationEXT sampleLocationStorage[16]{};
  // This Vulkan struct refers to its locations by pointer, so the array above lives in the texture
  // and can stay valid as long as it does. The array has room for 16 entries, for example 4
  // samples per pixel over a 2 by 2 pixel grid (4 x 2 x 2 = 16).
  VkSampleLocationsInfoEXT sampleLocations{};
  bool customSampleLocations = false;
};

class VulkanTextureView final : public RenderTextureView {
public:
  ~VulkanTextureView() override;
  // Stored because Vulkan's destroy functions take the device along with the object.
  VkDevice device = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
};

class VulkanSampler final : public RenderSampler {
public:
  ~VulkanSampler() override;
  VkDevice device = VK_NULL_HANDLE;
  VkSampler sampler = VK_NULL_HANDLE;
};

class VulkanShader final : public RenderShader {
public:
  ~VulkanShader() override;
  VkDevice device = VK_NULL_HANDLE;
  VkShaderModule module = VK_NULL_HANDLE;
  // An owned copy, so the caller's string may go away after the shader is created. Pipeline
  // creation passes the name to Vulkan as a C string, which this can supply later.
  std::string entryPoint;
};

class VulkanPipelineLayout final : public RenderPipelineLayout {
public:
  ~VulkanPipelineLayout() override;
  VkDevice device = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  std::vector<VkDescriptorSetLayout> setLayouts;
  // Kept beside the handle because a VkPipelineLayout cannot be asked for its ranges, while
  // vkCmdPushConstants needs stage flags that agree with them. Callers name a range by its index
  // here.
  std::vector<VkPushConstantRange> pushConstantRanges;
};

class VulkanPipeline final : public RenderPipeline {
public:
  ~VulkanPipeline() override;
  VkDevice device = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
  // Binding a pipeline needs its bind point as well as its handle. The default is graphics, so
  // creating a compute pipeline must set this explicitly.
  VkPipelineBindPoint bindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
};

// A descriptor-set layout made from a description; shared by sets and pipeline layouts.
VkResult createSetLayout(VulkanDevice& device, const RenderDescriptorSetDesc& desc, VkDescriptorSetLayout* out);

class VulkanDescriptorSet final : public RenderDescriptorSet {
public:
  ~VulkanDescriptorSet() override;
  void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize, uint32_t structuredStride,
                 const RenderBufferFormattedView* formattedView) override;
  void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout layout, const RenderTextureView* view) override;
  void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;

  struct Slot { uint32_t binding; uint32_t arrayElement; VkDescriptorType type; };
  // Turns the interface's flat descriptor index into the binding and array element Vulkan writes
  // to, using ranges. The bool reports whether a place was found, so test it before reading the
  // slot.
  bool locate(uint32_t descriptorIndex, Slot* slot) const;

  VkDevice device = VK_NULL_HANDLE;
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  // Destroying a descriptor pool also frees the sets allocated from it, so set is unusable once
  // this is gone.
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
  // Covers the flat indices from firstIndex up to, but not including, firstIndex + count. With
  // firstIndex 3, count 4 and binding 2, index 5 falls inside and is element 5 - 3 = 2 of binding
  // 2.
  struct Range { uint32_t firstIndex, count, binding; VkDescriptorType type; };
  std::vector<Range> ranges;
};

class VulkanNativeRenderPass final : public RenderNativeRenderPass {
public:
  ~VulkanNativeRenderPass() override;
  // The implicit conversion to void* relies on non-dispatchable Vulkan handles being pointers, as
  // they are in 64-bit builds.
  void* handle() const override { return renderPass; }
  VkDevice device = VK_NULL_HANDLE;
  VkRenderPass renderPass = VK_NULL_HANDLE;
};

class VulkanFramebuffer final : public RenderFramebuffer {
public:
  ~VulkanFramebuffer() override;
  // The framebuffer object of a native render pass, made at its first use and kept.
  VkFramebuffer nativeFor(VkRenderPass renderPass) const;
  VkDevice device = VK_NULL_HANDLE;
  // Pairs a render pass with the framebuffer made for it, which is how nativeFor finds an earlier
  // result. Mutable because that method is const yet adds entries.
  mutable std::vector<std::pair<VkRenderPass, VkFramebuffer>> natives;
  uint32_t getWidth() const override { return width; }
  uint32_t getHeight() const override { return height; }
  // Not owned: the attached textures must outlive the framebuffer. They are const here, which is
  // why a texture's tracked state is mutable.
  std::vector<const VulkanTexture*> colors;
  const VulkanTexture* depth = nullptr;
  bool depthReadOnly = false;
  uint32_t width = 0, height = 0;
};

class VulkanCommandFence final : public RenderCommandFence {
public:
  ~VulkanCommandFence() override;
  VkDevice device = VK_NULL_HANDLE;
  // Vulkan requires a fence to be unsignalled when it is submitted, so one that has been waited on
  // must be reset before its next use.
  VkFence fence = VK_NULL_HANDLE;
};

class VulkanCommandSemaphore final : public RenderCommandSemaphore {
public:
  ~VulkanCommandSemaphore() override;
  VkDevice device = VK_NULL_HANDLE;
  VkSemaphore semaphore = VK_NULL_HANDLE;
};

class VulkanQueryPool final : public RenderQueryPool {
public:
  ~VulkanQueryPool() override;
  // The size of results is the query count, so the vector must be sized at creation and keep that
  // size. Resizing it would also invalidate the pointer from getResults.
  uint32_t getCount() const override { return uint32_t(results.size()); }
  void queryResults() override;
  const uint64_t* getResults() const override { return results.data(); }
  VkDevice device = VK_NULL_HANDLE;
  VkQueryPool pool = VK_NULL_HANDLE;
  // Vulkan timestamps count device ticks, and the device states how many nanoseconds one tick
  // lasts. At a period of 2.5, 1000 ticks are 2500 ns; at the default of 1.0, ticks and
  // nanoseconds are the same number.
  float period = 1.0f;
  std::vector<uint64_t> results;
};

class VulkanPool final : public RenderPool {
public:
  VulkanPool(VulkanDevice& device, const RenderPoolDesc& desc, uint32_t memoryType);
  ~VulkanPool() override;
  std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
  VulkanDevice& device_;
  RenderPoolDesc desc_;
  // Held by value, so it ends with the pool. Buffers placed in it keep a bare pointer and must be
  // destroyed first.
  BlockSet blocks_;
};

class VulkanCommandQueue final : public RenderCommandQueue {
public:
  // The hardware queue is looked up once, here. type_ is kept as well because several types can
  // lead to the same HardwareQueue, which therefore cannot answer getType.
  VulkanCommandQueue(VulkanDevice& device, RenderCommandListType type) : device_(device), type_(type), hw_(device.hardwareQueue(type)) {}
  std::unique_ptr<RenderCommandList> createCommandList() override;
  std::unique_ptr<RenderSwapChain> createSwapChain(RenderWindow window, uint32_t textureCount, RenderFormat format, uint32_t maxFrameLatency) override;
  void executeCommandLists(const RenderCommandList* const* lists, uint32_t listCount, RenderCommandSemaphore* const* waitSemaphores,
                           uint32_t waitCount, RenderCommandSemaphore* const* signalSemaphores, uint32_t signalCount,
                           RenderCommandFence* signalFence) override;
  void waitForCommandFence(RenderCommandFence* fence) override;
  RenderCommandListType getType() const override { return type_; }

  VulkanDevice& device_;
  RenderCommandListType type_;
  HardwareQueue& hw_;
};

class VulkanCommandList final : public RenderCommandList {
public:
  VulkanCommandList(VulkanCommandQueue& queue);
  ~VulkanCommandList() override;
  void begin() override;
  void end() override;
  bool isEmpty() const override { return empty_; }
  // Overriding one overload hides the base class's others of the same name; the using declaration
  // that follows brings them back. The same goes for setViewports and setScissors.
  void barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
  using RenderCommandList::barriers;
  void setPipeline(const RenderPipeline* pipeline) override;
  void setGraphicsPipelineLayout(const RenderPipelineLayout* layout) override;
  void setComputePipelineLayout(const RenderPipelineLayout* layout) override;
  // Vulkan binds sets against a pipeline layout, so setGraphicsPipelineLayout has to come first.
  // Push constants have the same need, and the compute calls depend on computeLayout_ likewise.
  void setGraphicsDescriptorSet(RenderDescriptorSet* set, uint32_t setIndex) override;
  void setComputeDescriptorSet(RenderDescriptorSet* set, uint32_t setIndex) override;
  void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
  void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
  void setVertexBuffers(uint32_t startSlot, const VertexBufferView* views, uint32_t viewCount, const RenderInputSlot* inputSlots) override;
  void setIndexBuffer(const IndexBufferView* view) override;
  void setViewports(const RenderViewport* viewports, uint32_t count) override;
  using RenderCommandList::setViewports;
  void setScissors(const RenderRect* rects, uint32_t count) override;
  using RenderCommandList::setScissors;
  void setFramebuffer(const RenderFramebuffer* framebuffer) override;
  void clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect* rects, uint32_t rectCount) override;
  void clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue, const RenderRect* rects, uint32_t rectCount) override;
  void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation, uint32_t startInstanceLocation) override;
  void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation, int32_t baseVertexLocation,
                            uint32_t startInstanceLocation) override;
  void dispatch(uint32_t x, uint32_t y, uint32_t z) override;
  void copyBufferRegion(RenderBuffer* dst, uint64_t dstOffset, const RenderBuffer* src, uint64_t srcOffset, uint64_t size) override;
  void copyBuffer(RenderBuffer* dst, const RenderBuffer* src) override;
  void copyTextureRegion(const RenderTextureCopyLocation& dst, const RenderTextureCopyLocation& src, uint32_t dstX, uint32_t dstY, uint32_t dstZ,
                         const RenderBox* srcBox) override;
  void copyTexture(RenderTexture* dst, const RenderTexture* src) override;
  void resolveTexture(RenderTexture* dst, const RenderTexture* src) override;
  void resolveTextureRegion(RenderTexture* dst, uint32_t dstX, uint32_t dstY, const RenderTexture* src, const RenderRect* srcRect) override;
  void discardTexture(RenderTexture* texture) override;
  // Vulkan requires a query to be reset before it is written again, and the reset command must be
  // recorded outside a render pass instance.
  void resetQueryPool(RenderQueryPool* pool, uint32_t first, uint32_t count) override;
  void writeTimestamp(RenderQueryPool* pool, uint32_t index) override;
  void* nativeCommandBuffer() override { return cb_; }
  // A render pass object cannot begin inside a dynamic rendering instance, so an open one has to
  // be ended before this starts.
  void* beginNativeRenderPass(const RenderNativeRenderPass* renderPass, const RenderFramebuffer* framebuffer) override;
  void endNativeRenderPass() override;

  VkCommandBuffer commandBuffer() const { return cb_; }
  // Render pass instances begun since begin() (for tests of when rendering is ended).
  uint32_t renderingInstances() const { return renderingInstances_; }

private:
  // Draws need an open render pass instance, whereas Vulkan forbids copies, resolves and
  // dispatches inside one. This method and endRendering move the list between the two states, with
  // rendering_ telling which holds.
  void ensureRendering();
  void endRendering();
  bool isAttachment(const VulkanTexture* t) const;
  void bindSet(VkPipelineBindPoint point, const VulkanPipelineLayout* layout, RenderDescriptorSet* set, uint32_t index);
  void pushConstants(const VulkanPipelineLayout* layout, uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size);

  VulkanCommandQueue& queue_;
  VkDevice device_;
  // Vulkan does not allow command buffers from the same pool to be recorded on two threads at
  // once.
  VkCommandPool pool_ = VK_NULL_HANDLE;
  VkCommandBuffer cb_ = VK_NULL_HANDLE;
  bool empty_ = true;
  bool rendering_ = false;
  // Tells a restart from a first start: after an interruption the attachments already hold drawn
  // content, which the next instance must preserve.
  bool resumed_ = false;   // the framebuffer's render pass instance was ended by other work
  // The framebuffer and both layouts are borrowed pointers, so those objects must stay alive while
  // the list still records with them.
  const VulkanFramebuffer* framebuffer_ = nullptr;
  const VulkanPipelineLayout* graphicsLayout_ = nullptr;
  const VulkanPipelineLayout* computeLayout_ = nullptr;
  uint32_t renderingInstances_ = 0;
  // Reused by every barrier call: no allocation once grown.
  std::vector<VkBufferMemoryBarrier> bufferBarriers_;
  // Being members, these vectors keep their capacity between calls but also their elements, so old
  // entries must be cleared before a new batch is gathered.
  std::vector<VkImageMemoryBarrier> imageBarriers_;
};

// Submission receives semaphores as interface pointers, while Vulkan's submit structures need the
// raw handle this returns.
VkSemaphore semaphoreOf(RenderCommandSemaphore* s);

} // namespace rhi::vk
