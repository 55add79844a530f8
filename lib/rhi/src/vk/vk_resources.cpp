/*
 * Creates the Vulkan objects behind the renderer's buffers, textures, views, samplers, render
 * passes and framebuffers, and destroys them again. The create functions first make the C++
 * wrapper and then fill in its Vulkan handle, so returning early on an error lets the wrapper's
 * destructor release whatever had been made. Buffers and textures take their memory from the
 * device's shared allocator and must bind it before use. Framebuffers work differently: creating
 * one only records its attachments, and the Vulkan framebuffer is made on first use with a given
 * render pass and kept.
 */
#include <algorithm>
#include <cstdio>
#include "vk_internal.h"

namespace rhi::vk {

// Object names come from the debug utils extension, so without it this does nothing and setName
// can be called regardless. The handle travels as a plain 64-bit number, and the object type
// beside it tells Vulkan how to read it; the two must match.
static void nameObject(VulkanDevice& device, VkObjectType type, uint64_t handle, const std::string& name) {
  if (!device.owner().debugUtils()) return;
  VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
  info.objectType = type;
  info.objectHandle = handle;
  info.pObjectName = name.c_str();
  vkSetDebugUtilsObjectNameEXT(device.device(), &info);
}

// ---------------------------------------------------------------- buffers

std::unique_ptr<RenderBuffer> VulkanDevice::createBuffer(const RenderBufferDesc& desc) { return createBufferIn(desc, nullptr); }

// Runs create, allocate and bind in that order, because the memory requirements are known only
// once the buffer exists. Each step runs only if the one before it succeeded, and r carries the
// first failure to the single check below. createBuffer comes through here with a null pool.
std::unique_ptr<RenderBuffer> VulkanDevice::createBufferIn(const RenderBufferDesc& desc, BlockSet* pool) {
  auto b = std::make_unique<VulkanBuffer>(*this, desc, pool);
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  // Vulkan forbids buffers of size zero, so an empty request becomes a one-byte buffer.
  info.size = desc.size ? desc.size : 1;
  // Copying in both directions is allowed on every buffer, whatever its flags; the flags only add
  // further uses.
  info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  uint32_t f = desc.flags;
  if (f & RenderBufferFlag::VERTEX) info.usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (f & RenderBufferFlag::INDEX) info.usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  if (f & (RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS)) info.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  if (f & RenderBufferFlag::CONSTANT) info.usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  // A formatted buffer is read through a typed view, which needs texel usage on the buffer itself.
  // With UNORDERED_ACCESS as well it ends up with storage buffer, uniform texel and storage texel
  // usage together.
  if (f & RenderBufferFlag::FORMATTED) {
    info.usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
    if (f & RenderBufferFlag::UNORDERED_ACCESS) info.usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
  }
  // The family list counts only in concurrent sharing mode; Vulkan ignores it when the mode is
  // exclusive.
  info.sharingMode = sharing_.mode;
  info.queueFamilyIndexCount = sharing_.familyCount;
  info.pQueueFamilyIndices = sharing_.families;
  VkResult r = vkCreateBuffer(device_, &info, nullptr, &b->buffer);
  if (r == VK_SUCCESS) {
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(device_, b->buffer, &req);
    r = allocator_->allocate(req, desc.heapType, false, &b->allocation, pool);
    if (r == VK_SUCCESS) r = vkBindBufferMemory(device_, b->buffer, b->allocation.memory, b->allocation.offset);
  }
  // Reached by a failure in creating, allocating or binding alike. The message names a call that
  // isn't made here, but its wording is matched elsewhere, so keep the text as it is.
  if (r != VK_SUCCESS) {
    // The shell watches for this line to fall back to lighter graphics settings.
    std::fprintf(stderr, "vmaCreateBuffer failed with error code 0x%X\n", uint32_t(r));
    // Leaving here destroys b, and its destructor cleans up the buffer and any memory already
    // obtained.
    return nullptr;
  }
  return b;
}

// The buffer goes before the memory it is bound to. This also runs after a failed creation, so the
// allocator's free has to accept an allocation that was never filled in.
VulkanBuffer::~VulkanBuffer() {
  if (buffer) vkDestroyBuffer(device_.device(), buffer, nullptr);
  device_.allocator().free(allocation);
}

// Both arguments are ignored: the pointer is to the start of the buffer's memory even when a range
// is given, so callers add their own offset.
void* VulkanBuffer::map(uint32_t, const RenderRange*) {
  // Host-visible memory is mapped for its whole life and coherent: nothing to flush.
  return allocation.mapped;
}

void VulkanBuffer::unmap(uint32_t, const RenderRange*) {}

void VulkanBuffer::setName(const std::string& name) { nameObject(device_, VK_OBJECT_TYPE_BUFFER, uint64_t(buffer), name); }

// The view spans the whole buffer. Vulkan accepts it only if the buffer was created with texel
// usage, which createBufferIn adds for the FORMATTED flag.
std::unique_ptr<RenderBufferFormattedView> VulkanBuffer::createBufferFormattedView(RenderFormat format) {
  auto v = std::make_unique<VulkanBufferFormattedView>();
  v->device = device_.device();
  VkBufferViewCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO};
  info.buffer = buffer;
  info.format = toVk(format);
  info.offset = 0;
  info.range = VK_WHOLE_SIZE;
  VkResult r = vkCreateBufferView(v->device, &info, nullptr, &v->view);
  if (r != VK_SUCCESS) {
    logResult("vkCreateBufferView", r);
    return nullptr;
  }
  return v;
}

VulkanBufferFormattedView::~VulkanBufferFormattedView() { vkDestroyBufferView(device, view, nullptr); }

// ---------------------------------------------------------------- textures

static bool isTypeless(RenderFormat f) {
  // Formats listed here get the mutable-format flag in createTexture, which lets later views read
  // the same bits as another format. A typeless format left off the list would lose that.
  switch (f) {
    case RenderFormat::R32G32B32A32_TYPELESS: case RenderFormat::R32G32B32_TYPELESS: case RenderFormat::R16G16B16A16_TYPELESS:
    case RenderFormat::R32G32_TYPELESS: case RenderFormat::R8G8B8A8_TYPELESS: case RenderFormat::R16G16_TYPELESS:
    case RenderFormat::R32_TYPELESS: case RenderFormat::R8G8_TYPELESS: case RenderFormat::R16_TYPELESS: case RenderFormat::R8_TYPELESS:
      return true;
    default:
      return false;
  }
}

// Picks the view type from the dimension and layer count. A 2D texture with 6 layers gives a 2D
// array view, while 0 or 1 layers gives a plain 2D view. Layers don't matter for 3D, and any other
// dimension is treated as 2D.
static VkImageViewType viewType(RenderTextureDimension d, uint32_t arraySize) {
  switch (d) {
    case RenderTextureDimension::TEXTURE_1D: return arraySize > 1 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
    case RenderTextureDimension::TEXTURE_3D: return VK_IMAGE_VIEW_TYPE_3D;
    default: return arraySize > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
  }
}

// Depth formats yield the depth aspect alone, even if the format also has stencil, so views made
// from this never include stencil.
VkImageAspectFlags VulkanTexture::aspect() const {
  return isDepthFormat(desc_.format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// Fills in the image description, checks it against the device's limits, then creates the image,
// binds memory and makes a view of the whole image. The check uses the finished description, so
// anything that changes usage or flags has to come before it.
std::unique_ptr<RenderTexture> VulkanDevice::createTexture(const RenderTextureDesc& desc) {
  auto t = std::make_unique<VulkanTexture>(this, desc);
  // Custom sample positions apply to depth textures only, and only when the multisampling settings
  // ask for them in a way the device's supported sample counts allow.
  const bool customLocations = isDepthFormat(desc.format) && usesSampleLocations(desc.multisampling, caps_.sampleLocationSampleCounts);
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = desc.dimension == RenderTextureDimension::TEXTURE_1D   ? VK_IMAGE_TYPE_1D
                   : desc.dimension == RenderTextureDimension::TEXTURE_3D ? VK_IMAGE_TYPE_3D
                                                                          : VK_IMAGE_TYPE_2D;
  info.format = toVk(desc.format);
  // Vulkan requires unused dimensions to be 1, so a 1D image ignores the requested height and
  // anything but a 3D image ignores the requested depth.
  info.extent = {desc.width, info.imageType == VK_IMAGE_TYPE_1D ? 1 : desc.height,
                 info.imageType == VK_IMAGE_TYPE_3D ? desc.depth : 1};
  // Zero levels or layers means one: a description with mipLevels 0 and arraySize 0 makes a
  // single-level, single-layer image.
  info.mipLevels = desc.mipLevels ? desc.mipLevels : 1;
  info.arrayLayers = desc.arraySize ? desc.arraySize : 1;
  info.samples = toVkSamples(desc.multisampling.sampleCount);
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  if (desc.flags & RenderTextureFlag::RENDER_TARGET) info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (desc.flags & RenderTextureFlag::DEPTH_TARGET) info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  if (desc.flags & (RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS)) info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
  if (isTypeless(desc.format)) info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
  // Vulkan needs this flag at creation for a depth image that is rendered or moved between layouts
  // with custom sample positions.
  if (customLocations) info.flags |= VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT;
  info.sharingMode = sharing_.mode;
  info.queueFamilyIndexCount = sharing_.familyCount;
  info.pQueueFamilyIndices = sharing_.families;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;

  // Descriptions the device can't make are refused here, by reason, rather than by the driver.
  FormatLimits limits;
  // Limits depend on the exact mix of format, type, usage and flags, so the query repeats what
  // vkCreateImage will receive. An undefined format is never passed to the query. If it is skipped
  // or fails, limits keeps its defaults and textureDescProblem judges the description by those.
  VkImageFormatProperties props{};
  if (info.format != VK_FORMAT_UNDEFINED &&
      vkGetPhysicalDeviceImageFormatProperties(physical_, info.format, info.imageType, info.tiling, info.usage, info.flags, &props) == VK_SUCCESS) {
    limits = {true, props.maxExtent, props.maxMipLevels, props.maxArrayLayers, props.sampleCounts};
  }
  std::string problem = textureDescProblem(desc, limits);
  if (!problem.empty()) {
    std::fprintf(stderr, "Vulkan: texture not created, %s\n", problem.c_str());
    return nullptr;
  }
  if (customLocations) {
    // The storage is a member of the texture, not a local, so what is written there lasts as long
    // as the texture does.
    t->sampleLocations = sampleLocationsInfo(desc.multisampling, t->sampleLocationStorage);
    t->customSampleLocations = true;
  }
  VkResult r = vkCreateImage(device_, &info, nullptr, &t->image);
  if (r == VK_SUCCESS) {
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(device_, t->image, &req);
    // Textures always come from the default heap and never from a caller's pool; the description
    // can ask for a dedicated allocation.
    r = allocator_->allocate(req, RenderHeapType::DEFAULT, true, &t->allocation, nullptr, desc.dedicatedAllocation);
    if (r == VK_SUCCESS) r = vkBindImageMemory(device_, t->image, t->allocation.memory, t->allocation.offset);
  }
  if (r != VK_SUCCESS) {
    // The shell watches for this line to fall back to lighter graphics settings.
    std::fprintf(stderr, "vmaCreateImage failed with error code 0x%X\n", uint32_t(r));
    return nullptr;
  }
  // The view has to wait until memory is bound, as Vulkan doesn't allow a view of an unbound
  // image. It covers all levels and layers, and nativeFor later uses it as the framebuffer
  // attachment.
  VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  view.image = t->image;
  view.viewType = viewType(desc.dimension, info.arrayLayers);
  view.format = info.format;
  view.subresourceRange = {t->aspect(), 0, info.mipLevels, 0, info.arrayLayers};
  r = vkCreateImageView(device_, &view, nullptr, &t->fullView);
  if (r != VK_SUCCESS) {
    logResult("vkCreateImageView", r);
    return nullptr;
  }
  return t;
}

VulkanTexture::~VulkanTexture() {
  if (!device_) return;  // swap-chain images belong to their swap chain
  // View, image and memory go in the reverse order of creation. The handle checks let this clean
  // up a texture whose creation stopped halfway.
  if (fullView) vkDestroyImageView(device_->device(), fullView, nullptr);
  if (image) vkDestroyImage(device_->device(), image, nullptr);
  device_->allocator().free(allocation);
}

void VulkanTexture::setName(const std::string& name) {
  if (device_) nameObject(*device_, VK_OBJECT_TYPE_IMAGE, uint64_t(image), name);
}

// A texture without a device, such as a swap-chain image, can't make further views and returns
// null. Unknown dimension or format in the description means the texture's own. A different format
// needs an image created as mutable, which createTexture does for typeless formats.
std::unique_ptr<RenderTextureView> VulkanTexture::createTextureView(const RenderTextureViewDesc& desc) {
  if (!device_) return nullptr;
  auto v = std::make_unique<VulkanTextureView>();
  v->device = device_->device();
  VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  info.image = image;
  RenderTextureDimension dim = desc.dimension == RenderTextureDimension::UNKNOWN ? desc_.dimension : desc.dimension;
  info.viewType = viewType(dim, desc_.arraySize);
  info.format = toVk(desc.format == RenderFormat::UNKNOWN ? desc_.format : desc.format);
  // Zero levels means all from mipSlice to the last: with 10 levels and mipSlice 3 the view covers
  // 7. Layers can't be chosen; a view always spans them all.
  uint32_t levels = desc.mipLevels ? desc.mipLevels : desc_.mipLevels - desc.mipSlice;
  info.subresourceRange = {aspect(), desc.mipSlice, levels, 0, desc_.arraySize ? desc_.arraySize : 1};
  VkResult r = vkCreateImageView(v->device, &info, nullptr, &v->view);
  if (r != VK_SUCCESS) {
    logResult("vkCreateImageView", r);
    return nullptr;
  }
  return v;
}

VulkanTextureView::~VulkanTextureView() { vkDestroyImageView(device, view, nullptr); }

// ---------------------------------------------------------------- samplers

std::unique_ptr<RenderSampler> VulkanDevice::createSampler(const RenderSamplerDesc& desc) {
  auto s = std::make_unique<VulkanSampler>();
  s->device = device_;
  VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  info.magFilter = desc.magFilter == RenderFilter::NEAREST ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
  info.minFilter = desc.minFilter == RenderFilter::NEAREST ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
  info.mipmapMode = desc.mipmapMode == RenderMipmapMode::NEAREST ? VK_SAMPLER_MIPMAP_MODE_NEAREST : VK_SAMPLER_MIPMAP_MODE_LINEAR;
  // Mirror-clamp-to-edge is an optional feature, and using it where the device lacks it is
  // invalid. Mirrored repeat stands in: it matches between -1 and 1 and differs only beyond, where
  // it goes on repeating.
  auto mode = [&](RenderTextureAddressMode m) {
    VkSamplerAddressMode v = toVk(m);
    return v == VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE && !caps_.samplerMirrorClampToEdge ? VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT : v;
  };
  info.addressModeU = mode(desc.addressU);
  info.addressModeV = mode(desc.addressV);
  info.addressModeW = mode(desc.addressW);
  info.mipLodBias = desc.mipLODBias;
  // Anisotropy needs both the request and the device feature, since enabling it without the
  // feature is invalid.
  info.anisotropyEnable = desc.anisotropyEnabled && anisotropy_;
  // Clamped to the device limit: a request for 16 on a device that allows 8 gives 8.
  info.maxAnisotropy = std::min(float(desc.maxAnisotropy), properties_.limits.maxSamplerAnisotropy);
  info.compareEnable = desc.comparisonEnabled;
  info.compareOp = toVk(desc.comparisonFunction);
  info.minLod = desc.minLOD;
  info.maxLod = desc.maxLOD;
  // Any border colour other than transparent black or opaque white falls through to opaque black.
  info.borderColor = desc.borderColor == RenderBorderColor::TRANSPARENT_BLACK ? VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK
                     : desc.borderColor == RenderBorderColor::OPAQUE_WHITE   ? VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE
                                                                             : VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
  VkResult r = vkCreateSampler(device_, &info, nullptr, &s->sampler);
  if (r != VK_SUCCESS) {
    logResult("vkCreateSampler", r);
    return nullptr;
  }
  return s;
}

VulkanSampler::~VulkanSampler() { vkDestroySampler(device, sampler, nullptr); }

// ---------------------------------------------------------------- framebuffers

VulkanNativeRenderPass::~VulkanNativeRenderPass() {
  if (renderPass) vkDestroyRenderPass(device, renderPass, nullptr);
}

// Builds a pass with one single-sampled colour attachment that draws on top of what is already
// there. Loading keeps the existing picture, and the image must already be in the colour
// attachment layout when the pass begins; it is left in that same layout.
std::unique_ptr<RenderNativeRenderPass> VulkanDevice::createNativeRenderPass(RenderFormat colorFormat) {
  VkAttachmentDescription attachment{};
  attachment.format = toVk(colorFormat);
  attachment.samples = VK_SAMPLE_COUNT_1_BIT;
  attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
  attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  VkSubpassDescription subpass{};
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  subpass.colorAttachmentCount = 1;
  subpass.pColorAttachments = &reference;
  // Earlier drawing into the attachment (the game's picture) comes first.
  VkSubpassDependency dependency{};
  // Without this dependency the pass could load or blend with colours that earlier commands are
  // still writing. Reads are included on the receiving side because loading and blending both read
  // the attachment.
  dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
  dependency.dstSubpass = 0;
  dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  dependency.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
  info.attachmentCount = 1;
  info.pAttachments = &attachment;
  info.subpassCount = 1;
  info.pSubpasses = &subpass;
  info.dependencyCount = 1;
  info.pDependencies = &dependency;
  auto pass = std::make_unique<VulkanNativeRenderPass>();
  pass->device = device_;
  VkResult r = vkCreateRenderPass(device_, &info, nullptr, &pass->renderPass);
  if (r != VK_SUCCESS) {
    logResult("vkCreateRenderPass", r);
    return nullptr;
  }
  return pass;
}

// Destroys the framebuffers that nativeFor made; the textures are only pointed to and aren't
// touched.
VulkanFramebuffer::~VulkanFramebuffer() {
  for (auto& [pass, framebuffer] : natives) vkDestroyFramebuffer(device, framebuffer, nullptr);
}

// Looks for a framebuffer already made for this render pass and otherwise makes and stores one. It
// changes natives although it is const, and takes no lock, so two threads must not call it on the
// same framebuffer at once.
VkFramebuffer VulkanFramebuffer::nativeFor(VkRenderPass renderPass) const {
  for (auto& [pass, framebuffer] : natives) {
    if (pass == renderPass) return framebuffer;
  }
  // Only framebuffers with exactly one colour attachment qualify, matching the passes from
  // createNativeRenderPass. Any depth attachment is left out.
  if (colors.size() != 1) return VK_NULL_HANDLE;
  VkImageView view = colors[0]->fullView;
  VkFramebufferCreateInfo info{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
  info.renderPass = renderPass;
  info.attachmentCount = 1;
  info.pAttachments = &view;
  info.width = width;
  info.height = height;
  info.layers = 1;
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
  VkResult r = vkCreateFramebuffer(device, &info, nullptr, &framebuffer);
  if (r != VK_SUCCESS) {
    logResult("vkCreateFramebuffer", r);
    return VK_NULL_HANDLE;
  }
  // Stored only on success, so a failed attempt is tried again on the next call.
  natives.emplace_back(renderPass, framebuffer);
  return framebuffer;
}

// Makes no Vulkan call. The textures are kept as plain pointers, so they must still exist when
// nativeFor reads their views.
std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc& desc) {
  auto f = std::make_unique<VulkanFramebuffer>();
  f->device = device_;
  for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) f->colors.push_back(static_cast<const VulkanTexture*>(desc.colorAttachments[i]));
  f->depth = static_cast<const VulkanTexture*>(desc.depthAttachment);
  f->depthReadOnly = desc.depthAttachmentReadOnly;
  // The size comes from the first colour attachment, or from depth in a depth-only framebuffer.
  // With neither, width and height keep their initial values.
  const VulkanTexture* first = !f->colors.empty() ? f->colors[0] : f->depth;
  if (first) {
    f->width = first->getDesc().width;
    f->height = first->getDesc().height;
  }
  return f;
}

} // namespace rhi::vk
