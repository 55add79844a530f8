/*
 * Brings Vulkan up, from finding the loader to a logical device with its queues, allocator and
 * reported capabilities. CreateVulkanInterface builds the instance; createDevice then ranks the
 * physical devices, screens each one with querySupport, and returns the first whose init succeeds.
 * The Instance is shared between the interface and its devices, so it outlives whichever goes
 * first. Queue selection in init fixes the order of queues_, and the later queue lookups and
 * waitIdle depend on that order and on the mutex in each queue.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "vk_internal.h"
#include "vk_requirements.h"

namespace rhi::vk {

// Forwards errors to the Instance passed as user data. Warnings are subscribed to as well, but
// they end here without being reported.
static VKAPI_ATTR VkBool32 VKAPI_CALL debugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT,
                                                    const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
  if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
    static_cast<Instance*>(user)->reportValidation(data->pMessage ? data->pMessage : "");
  }
  // VK_FALSE tells the layer to let the Vulkan call that triggered the message carry on.
  return VK_FALSE;
}

// Asks Vulkan twice, first for the count and then for the data, as the other enumerations here do.
static bool hasLayer(const char* name) {
  uint32_t count = 0;
  vkEnumerateInstanceLayerProperties(&count, nullptr);
  std::vector<VkLayerProperties> layers(count);
  vkEnumerateInstanceLayerProperties(&count, layers.data());
  for (auto& l : layers)
    if (std::strcmp(l.layerName, name) == 0) return true;
  return false;
}

// Searches whatever list it is given; querySupport and init also use it for device extensions.
static bool hasInstanceExtension(const std::vector<VkExtensionProperties>& exts, const char* name) {
  for (auto& e : exts)
    if (std::strcmp(e.extensionName, name) == 0) return true;
  return false;
}

// A constructor can't return an error, so each failure prints its reason and returns early.
// CreateVulkanInterface then uses valid() to turn that into a null result.
VulkanInterface::VulkanInterface(const VulkanInterfaceOptions& options) : instance_(std::make_shared<Instance>()) {
  // Set first, because the messenger chained into vkCreateInstance can already report errors
  // during that call.
  instance_->onValidationError = options.onValidationError;
  // Until volk has found the loader, its Vulkan function pointers are null, so nothing else can be
  // called before this.
  if (volkInitialize() != VK_SUCCESS) {
    std::fprintf(stderr, "Vulkan: the Vulkan loader could not be found\n");
    return;
  }
  if (volkGetInstanceVersion() < VK_API_VERSION_1_2) {
    std::fprintf(stderr, "Vulkan: the Vulkan loader is older than 1.2\n");
    return;
  }
  uint32_t count = 0;
  vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> exts(count);
  vkEnumerateInstanceExtensionProperties(nullptr, &count, exts.data());

  // Every instance of the process asks for the same extensions (all that are available),
  // because volk's entry points are process-wide: an instance without an extension would
  // leave its functions null for the others.
  std::vector<const char*> extensions, layers;
  // The Xlib extension depends on the generic surface one, so they are enabled together or not at
  // all. The presentation flag later decides whether init may ask for the swapchain extension.
  if (hasInstanceExtension(exts, VK_KHR_SURFACE_EXTENSION_NAME) &&
      hasInstanceExtension(exts, "VK_KHR_xlib_surface")) {
    extensions.push_back(VK_KHR_SURFACE_EXTENSION_NAME);
    extensions.push_back("VK_KHR_xlib_surface");
    instance_->presentation = true;
  }
  bool debugUtils = hasInstanceExtension(exts, VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
  if (debugUtils) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
  // Without the debug utils extension the layer's messages could not reach debugCallback, so
  // validation is then left off. That is not fatal; the interface still comes up.
  bool validation = options.validation && debugUtils && hasLayer("VK_LAYER_KHRONOS_validation");
  if (options.validation && !validation) std::fprintf(stderr, "Vulkan: validation layer not available\n");
  if (validation) layers.push_back("VK_LAYER_KHRONOS_validation");

  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "Morva Velmaran";
  app.pEngineName = "morva";
  // The highest version the program will use, not one it demands: a 1.2 loader accepts it, and
  // init lowers apiVersion_ for older devices.
  app.apiVersion = VK_API_VERSION_1_3;
  VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
  messenger.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
  messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT;
  messenger.pfnUserCallback = debugCallback;
  // A raw pointer, which stays good because ~Instance destroys the messenger before the Instance
  // itself is gone.
  messenger.pUserData = instance_.get();

  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  // Chaining the messenger here covers vkCreateInstance and vkDestroyInstance, which a messenger
  // created afterwards can't watch.
  info.pNext = validation ? &messenger : nullptr;
  info.pApplicationInfo = &app;
  info.enabledLayerCount = uint32_t(layers.size());
  info.ppEnabledLayerNames = layers.data();
  info.enabledExtensionCount = uint32_t(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  VkResult r = vkCreateInstance(&info, nullptr, &instance_->instance);
  if (r != VK_SUCCESS) {
    logResult("vkCreateInstance", r);
    instance_->instance = VK_NULL_HANDLE;
    return;
  }
  // The loader's entry points dispatch on the handle they are given, so loading them once
  // serves every instance and device of the process.
  static std::once_flag loaded;
  // Reached only with a working instance, so a failed attempt doesn't use up the flag. If two
  // threads arrive together, the second waits until the functions are loaded.
  std::call_once(loaded, [&] { volkLoadInstance(instance_->instance); });
  // Has to follow volkLoadInstance, which fills in this extension's function pointer.
  if (validation) vkCreateDebugUtilsMessengerEXT(instance_->instance, &messenger, nullptr, &instance_->messenger);
  caps_.shaderFormat = RenderShaderFormat::SPIRV;
}

// The messenger is a child of the instance, so it goes first. Both are checked because the
// constructor may have stopped before creating them.
Instance::~Instance() {
  if (messenger) vkDestroyDebugUtilsMessengerEXT(instance, messenger, nullptr);
  if (instance) vkDestroyInstance(instance, nullptr);
}

void Instance::reportValidation(const char* message) {
  if (onValidationError) onValidationError(message);
  else std::fprintf(stderr, "Vulkan validation: %s\n", message);
}

// Gathers what missingRequirements needs to judge a device, without creating anything. A device
// below 1.2 returns early, with the feature fields left at their defaults, since the 1.2 feature
// structure can't be queried there.
static DeviceSupport querySupport(VkPhysicalDevice physical) {
  DeviceSupport s;
  VkPhysicalDeviceProperties props;
  vkGetPhysicalDeviceProperties(physical, &props);
  // Versions pack major, minor and patch from high bits to low, so a plain comparison orders them.
  // Version 1.2.0 is 4202496 and 1.3.0 is 4206592; a patch number only adds to the low bits.
  s.vulkan12 = props.apiVersion >= VK_API_VERSION_1_2;
  uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
  // One family must offer both graphics and compute; two families with one each don't count.
  for (auto& f : families)
    if ((f.queueFlags & VK_QUEUE_GRAPHICS_BIT) && (f.queueFlags & VK_QUEUE_COMPUTE_BIT)) s.graphicsQueue = true;
  if (!s.vulkan12) return s;
  VkPhysicalDeviceVulkan12Features f12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
  VkPhysicalDeviceDynamicRenderingFeatures dr{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES};
  f12.pNext = &dr;
  VkPhysicalDeviceFeatures2 f2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &f12};
  uint32_t extCount = 0;
  vkEnumerateDeviceExtensionProperties(physical, nullptr, &extCount, nullptr);
  std::vector<VkExtensionProperties> exts(extCount);
  vkEnumerateDeviceExtensionProperties(physical, nullptr, &extCount, exts.data());
  bool drExt = hasInstanceExtension(exts, VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME);
  // A 1.2 device without the extension doesn't know the dynamic rendering structure, so it is
  // taken off the chain. The null pNext then also serves as the "not available" mark when
  // dynamicRendering is worked out below.
  if (props.apiVersion < VK_API_VERSION_1_3 && !drExt) f12.pNext = nullptr;
  vkGetPhysicalDeviceFeatures2(physical, &f2);
  s.runtimeDescriptorArray = f12.runtimeDescriptorArray;
  s.descriptorBindingPartiallyBound = f12.descriptorBindingPartiallyBound;
  s.descriptorBindingVariableDescriptorCount = f12.descriptorBindingVariableDescriptorCount;
  s.descriptorBindingSampledImageUpdateAfterBind = f12.descriptorBindingSampledImageUpdateAfterBind;
  s.shaderSampledImageArrayNonUniformIndexing = f12.shaderSampledImageArrayNonUniformIndexing;
  s.dynamicRendering = f12.pNext && dr.dynamicRendering;
  return s;
}

// Returns the first device in rank order that passes both the requirement check and init, or null
// if none does. The preferred name is only a preference: if that device is unusable, the search
// moves on to the next.
std::unique_ptr<RenderDevice> VulkanInterface::createDevice(const std::string& preferredDeviceName) {
  uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance_->instance, &count, nullptr);
  std::vector<VkPhysicalDevice> physicals(count);
  vkEnumeratePhysicalDevices(instance_->instance, &count, physicals.data());
  // Preferred name first, then discrete, integrated, virtual and CPU devices in that order.
  auto rank = [&](VkPhysicalDevice p) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(p, &props);
    // A case-sensitive substring match, so part of the name is enough. The empty name is excluded
    // because strstr finds it in every string, which would rank all devices equal.
    if (!preferredDeviceName.empty() && std::strstr(props.deviceName, preferredDeviceName.c_str())) return 0;
    switch (props.deviceType) {
      case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 1;
      case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 2;
      case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 3;
      default: return 4;
    }
  };
  // Lower ranks come first, and the stable sort keeps Vulkan's own order between equals. With a
  // discrete and an integrated GPU the ranks are 1 and 2; naming the integrated one makes its rank
  // 0 and puts it in front.
  std::stable_sort(physicals.begin(), physicals.end(), [&](auto a, auto b) { return rank(a) < rank(b); });
  for (VkPhysicalDevice p : physicals) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(p, &props);
    std::string missing = missingRequirements(querySupport(p));
    if (!missing.empty()) {
      std::fprintf(stderr, "Vulkan: device \"%s\" can't be used, %s\n", props.deviceName, missing.c_str());
      continue;
    }
    auto device = std::make_unique<VulkanDevice>(instance_, p);
    std::string why;
    // When init fails, the unique_ptr destroys the half-built device; its device_ is null by then,
    // so the destructor has nothing to release.
    if (device->init(&why)) return device;
    std::fprintf(stderr, "Vulkan: device \"%s\" can't be used, %s\n", props.deviceName, why.c_str());
  }
  // Rejected devices have already printed their own reasons, so only an empty list needs a
  // message.
  if (physicals.empty()) std::fprintf(stderr, "Vulkan: no device found\n");
  return nullptr;
}

// ---------------------------------------------------------------- device creation

VulkanDevice::VulkanDevice(std::shared_ptr<Instance> instance, VkPhysicalDevice physical) : instance_(std::move(instance)), physical_(physical) {}

// The GPU must be idle before anything is freed, and the allocator's memory must go before the
// VkDevice that owns it. The reference to the Instance is dropped after this body, so the
// VkInstance can't be destroyed ahead of the device.
VulkanDevice::~VulkanDevice() {
  if (device_) {
    waitIdle();
    allocator_.reset();
    if (pipelineCache_) vkDestroyPipelineCache(device_, pipelineCache_, nullptr);
    vkDestroyDevice(device_, nullptr);
  }
}

// CPU and integrated devices count as sharing memory with the host; discrete, virtual and other
// types don't.
bool memoryIsHostMemory(VkPhysicalDeviceType type) {
  return type == VK_PHYSICAL_DEVICE_TYPE_CPU || type == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
}

// Creates the logical device and fills in the state the rest of the class reads. It takes a
// graphics family and the required features for granted, so it must run only after
// missingRequirements has accepted the device. It returns false, with whyNot set, only when
// vkCreateDevice fails.
bool VulkanDevice::init(std::string* whyNot) {
  vkGetPhysicalDeviceProperties(physical_, &properties_);
  // Capped at the version the instance was created for; a newer device is used as 1.3.
  apiVersion_ = std::min<uint32_t>(properties_.apiVersion, VK_API_VERSION_1_3);

  uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physical_, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(physical_, &count, families.data());
  uint32_t graphics = UINT32_MAX, compute = UINT32_MAX, transfer = UINT32_MAX;
  for (uint32_t i = 0; i < count; i++) {
    VkQueueFlags f = families[i].queueFlags;
    // Each role takes the first family that fits, with UINT32_MAX meaning none. Given families
    // with graphics+compute+transfer, compute+transfer and transfer only, the result is 0, 1 and
    // 2. A second graphics family is refused by the other two branches and stays unused.
    if (graphics == UINT32_MAX && (f & VK_QUEUE_GRAPHICS_BIT) && (f & VK_QUEUE_COMPUTE_BIT)) graphics = i;
    else if (compute == UINT32_MAX && (f & VK_QUEUE_COMPUTE_BIT) && !(f & VK_QUEUE_GRAPHICS_BIT)) compute = i;
    else if (transfer == UINT32_MAX && (f & VK_QUEUE_TRANSFER_BIT) && !(f & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT))) transfer = i;
  }
  // Copy and compute work goes to a family of its own when the device has one; otherwise
  // every logical queue submits to the one graphics queue.
  std::vector<uint32_t> used = {graphics};
  // The order of these pushes becomes the order of queues_: graphics at 0, compute next if
  // present, transfer last. The index calculations after device creation rely on it.
  if (compute != UINT32_MAX) used.push_back(compute);
  if (transfer != UINT32_MAX) used.push_back(transfer);
  // The queue infos store this variable's address, so it has to stay alive until vkCreateDevice
  // returns.
  float priority = 1.0f;
  std::vector<VkDeviceQueueCreateInfo> queueInfos;
  for (uint32_t family : used) {
    VkDeviceQueueCreateInfo q{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    q.queueFamilyIndex = family;
    q.queueCount = 1;
    q.pQueuePriorities = &priority;
    queueInfos.push_back(q);
  }

  uint32_t extCount = 0;
  vkEnumerateDeviceExtensionProperties(physical_, nullptr, &extCount, nullptr);
  std::vector<VkExtensionProperties> exts(extCount);
  vkEnumerateDeviceExtensionProperties(physical_, nullptr, &extCount, exts.data());
  std::vector<const char*> extensions;
  if (instance_->presentation && hasInstanceExtension(exts, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
  // Dynamic rendering is part of core from 1.3 on; below that it comes from the extension, and
  // beginRendering and endRendering use the KHR functions.
  if (apiVersion_ < VK_API_VERSION_1_3) extensions.push_back(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME);

  VkPhysicalDeviceSampleLocationsPropertiesEXT locations{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SAMPLE_LOCATIONS_PROPERTIES_EXT};
  VkPhysicalDeviceVulkan12Properties p12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_PROPERTIES};
  SampleLocationProperties locationProps;
  locationProps.extension = hasInstanceExtension(exts, VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME);
  // Chained only when the extension exists; otherwise the structure stays zeroed and reports no
  // sample counts.
  if (locationProps.extension) p12.pNext = &locations;
  VkPhysicalDeviceProperties2 p2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &p12};
  vkGetPhysicalDeviceProperties2(physical_, &p2);
  locationProps.variableLocations = locations.variableSampleLocations;
  locationProps.locationSampleCounts = locations.sampleLocationSampleCounts;
  // A count is usable only if colour and depth targets both support it. Colour 0xF (1, 2, 4 and 8
  // samples) and depth 0x5 (1 and 4) leave 0x5.
  locationProps.targetSampleCounts = properties_.limits.framebufferColorSampleCounts & properties_.limits.framebufferDepthSampleCounts;
  SampleLocationSupport sampleLocations = sampleLocationSupport(locationProps);
  if (sampleLocations.supported) extensions.push_back(VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME);

  VkPhysicalDeviceFeatures2 supported{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  VkPhysicalDeviceVulkan12Features s12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
  supported.pNext = &s12;
  vkGetPhysicalDeviceFeatures2(physical_, &supported);

  VkPhysicalDeviceFeatures core{};
  const VkPhysicalDeviceFeatures& have = supported.features;
  // Optional features are copied from what the device reports, because vkCreateDevice fails if an
  // unsupported one is requested.
  core.dualSrcBlend = have.dualSrcBlend;
  core.depthClamp = have.depthClamp;
  // The driver has a say too, so the feature can stay off even where the device reports it.
  // anisotropy_ later records this outcome.
  core.samplerAnisotropy = anisotropyUsable(p12.driverID, have.samplerAnisotropy);
  core.independentBlend = have.independentBlend;
  core.fragmentStoresAndAtomics = have.fragmentStoresAndAtomics;
  core.vertexPipelineStoresAndAtomics = have.vertexPipelineStoresAndAtomics;
  core.shaderStorageImageWriteWithoutFormat = have.shaderStorageImageWriteWithoutFormat;
  core.shaderStorageImageReadWithoutFormat = have.shaderStorageImageReadWithoutFormat;
  core.geometryShader = have.geometryShader;
  core.shaderInt16 = have.shaderInt16;
  core.sampleRateShading = have.sampleRateShading;
  core.imageCubeArray = have.imageCubeArray;

  VkPhysicalDeviceVulkan12Features f12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
  // These five and dynamic rendering are required, so they are requested outright; querySupport
  // reads the same ones beforehand. The fields copied from s12 below are optional.
  f12.runtimeDescriptorArray = VK_TRUE;
  f12.descriptorBindingPartiallyBound = VK_TRUE;
  f12.descriptorBindingVariableDescriptorCount = VK_TRUE;
  f12.descriptorBindingSampledImageUpdateAfterBind = VK_TRUE;
  f12.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
  f12.descriptorIndexing = s12.descriptorIndexing;
  f12.scalarBlockLayout = s12.scalarBlockLayout;
  f12.samplerMirrorClampToEdge = s12.samplerMirrorClampToEdge;
  f12.shaderInt8 = s12.shaderInt8;
  f12.storageBuffer8BitAccess = s12.storageBuffer8BitAccess;
  f12.uniformAndStorageBuffer8BitAccess = s12.uniformAndStorageBuffer8BitAccess;
  f12.shaderFloat16 = s12.shaderFloat16;
  VkPhysicalDeviceDynamicRenderingFeatures dr{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES};
  dr.dynamicRendering = VK_TRUE;
  f12.pNext = &dr;

  VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &f12};
  info.queueCreateInfoCount = uint32_t(queueInfos.size());
  info.pQueueCreateInfos = queueInfos.data();
  info.enabledExtensionCount = uint32_t(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  // Vulkan allows pEnabledFeatures only while the pNext chain holds no VkPhysicalDeviceFeatures2,
  // so that structure must not be added to it.
  info.pEnabledFeatures = &core;
  VkResult r = vkCreateDevice(physical_, &info, nullptr, &device_);
  if (r != VK_SUCCESS) {
    char text[64];
    std::snprintf(text, sizeof(text), "vkCreateDevice failed with error code 0x%X", uint32_t(r));
    *whyNot = text;
    // Makes the destructor skip its cleanup.
    device_ = VK_NULL_HANDLE;
    return false;
  }
  for (uint32_t family : used) {
    // Allocated one by one, so the references that hardwareQueue hands out stay valid when the
    // vector grows.
    auto q = std::make_unique<HardwareQueue>();
    q->family = family;
    // The geometry stage bit may be used in barriers only when the geometryShader feature is
    // enabled.
    if (core.geometryShader) q->stages.graphicsShaders |= VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
    q->stages.queueStages = queueStages(families[family].queueFlags);
    vkGetDeviceQueue(device_, family, 0, &q->queue);
    queues_.push_back(std::move(q));
  }
  // With all three families, compute is 1 and copy is 2. With graphics and transfer only, compute
  // falls back to 0 and copy is 1. With graphics alone, both are 0.
  computeQueue_ = compute != UINT32_MAX ? 1 : 0;
  copyQueue_ = transfer != UINT32_MAX ? queues_.size() - 1 : 0;
  sharing_ = chooseSharing(queues_[0]->family, queues_[computeQueue_]->family, queues_[copyQueue_]->family);
  allocator_ = std::make_unique<MemoryAllocator>(device_, physical_);
  VkPipelineCacheCreateInfo cacheInfo{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
  // Not fatal: pipelines can be created without a cache, and the destructor checks for null.
  if (vkCreatePipelineCache(device_, &cacheInfo, nullptr, &pipelineCache_) != VK_SUCCESS) pipelineCache_ = VK_NULL_HANDLE;

  caps_.descriptorIndexing = true;
  caps_.maxSampledImagesPerStage = std::min(properties_.limits.maxPerStageDescriptorSampledImages,
                                            p12.maxPerStageDescriptorUpdateAfterBindSampledImages);
  // Taken from the features that were enabled, not those merely supported, so callers are never
  // offered something that is switched off.
  caps_.scalarBlockLayout = f12.scalarBlockLayout;
  caps_.samplerMirrorClampToEdge = f12.samplerMirrorClampToEdge;
  caps_.dualSourceBlending = core.dualSrcBlend;
  caps_.depthClamp = core.depthClamp;
  anisotropy_ = core.samplerAnisotropy;
  caps_.textureRegionResolve = true;
  caps_.maxTextureSize = properties_.limits.maxImageDimension2D;
  caps_.hardwareQueueCount = uint32_t(queues_.size());
  caps_.sampleLocations = sampleLocations.supported;
  caps_.sampleLocationSampleCounts = sampleLocations.sampleCounts;
  // Not offered by this back end: ray tracing, present waiting and display timing are never
  // claimed.
  boundlessUpperBound_ = std::min({p12.maxDescriptorSetUpdateAfterBindSampledImages,
                                   p12.maxPerStageDescriptorUpdateAfterBindSampledImages, 65536u});

  description_.name = properties_.deviceName;
  description_.vendor = properties_.vendorID;
  description_.driverVersion = properties_.driverVersion;
  description_.memoryIsHostMemory = memoryIsHostMemory(properties_.deviceType);
  VkPhysicalDeviceMemoryProperties mem;
  vkGetPhysicalDeviceMemoryProperties(physical_, &mem);
  // Adds up the device-local heaps, so 8192 MiB and 256 MiB give 8448 MiB. On an integrated GPU
  // this is ordinary system memory, which memoryIsHostMemory tells the caller.
  for (uint32_t i = 0; i < mem.memoryHeapCount; i++)
    if (mem.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) description_.dedicatedVideoMemory += mem.memoryHeaps[i].size;
  return true;
}

// Different list types can get the same HardwareQueue when the device lacks separate families, so
// its mutex has to be held around use of the queue.
HardwareQueue& VulkanDevice::hardwareQueue(RenderCommandListType type) {
  switch (type) {
    case RenderCommandListType::COPY: return *queues_[copyQueue_];
    case RenderCommandListType::COMPUTE: return *queues_[computeQueue_];
    default: return *queues_[0];
  }
}

// The handles are borrowed: they stay valid only as long as this device, and the caller must not
// destroy them.
RenderNativeHandles VulkanDevice::getNativeHandles() const {
  RenderNativeHandles h;
  h.instance = instance_->instance;
  h.physicalDevice = physical_;
  h.device = device_;
  h.getInstanceProcAddr = reinterpret_cast<void*>(vkGetInstanceProcAddr);
  return h;
}

void VulkanDevice::waitIdle() const {
  // Waiting for the whole device needs every queue to itself.
  std::vector<std::unique_lock<std::mutex>> locks;
  // The mutexes are not recursive, so a thread that already holds one of them must not call this.
  // They are released on return, after which new work can be submitted at once.
  for (auto& q : queues_) locks.emplace_back(q->mutex);
  vkDeviceWaitIdle(device_);
}

// The core function pointer may be null on a device below 1.3, so the choice here has to match the
// extension requested in init. endRendering makes the same test to keep the pair consistent.
void VulkanDevice::beginRendering(VkCommandBuffer cb, const VkRenderingInfo* info) const {
  if (dynamicRenderingCore()) vkCmdBeginRendering(cb, info);
  else vkCmdBeginRenderingKHR(cb, info);
}

void VulkanDevice::endRendering(VkCommandBuffer cb) const {
  if (dynamicRenderingCore()) vkCmdEndRendering(cb);
  else vkCmdEndRenderingKHR(cb);
}

// Returns a bit mask for 2D images that are both rendered to and sampled, or 0 if the format can't
// be used that way. A result of 0xD means 1, 4 and 8 samples.
uint32_t VulkanDevice::getSampleCountsSupported(RenderFormat format) const {
  VkImageFormatProperties props{};
  VkImageUsageFlags usage = isDepthFormat(format) ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (vkGetPhysicalDeviceImageFormatProperties(physical_, toVk(format), VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
                                               usage | VK_IMAGE_USAGE_SAMPLED_BIT, 0, &props) != VK_SUCCESS)
    return 0;
  return props.sampleCounts;  // VK_SAMPLE_COUNT_n_BIT is n: bit k means 2^k samples
}

std::unique_ptr<RenderInterface> CreateVulkanInterface(const VulkanInterfaceOptions& options) {
  auto vi = std::make_unique<VulkanInterface>(options);
  // The constructor has already printed why it failed.
  if (!vi->valid()) return nullptr;
  return vi;
}

} // namespace rhi::vk

namespace rhi {
// Lets callers create the back end without naming the vk namespace.
std::unique_ptr<RenderInterface> CreateVulkanInterface(const VulkanInterfaceOptions& options) {
  return vk::CreateVulkanInterface(options);
}
} // namespace rhi
