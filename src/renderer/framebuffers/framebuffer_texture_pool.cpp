/*
 * Hands out colour or depth textures by kind and rounded size, creating one only when no free
 * entry fits. Acquiring marks an entry as in use; releasing one id, or all of them, clears that
 * mark but keeps the textures and descriptor sets for a later caller. Entries stay in the map once
 * created, so a returned pointer keeps its address for as long as the pool lives.
 */
#include "framebuffers/framebuffer_texture_pool.h"

#include <algorithm>

#include "framebuffers/render_target.h"
#include "gpu/render_worker.h"
#include "shaders/descriptor_sets.h"

namespace Prism {

FramebufferTexture::FramebufferTexture() = default;
FramebufferTexture::FramebufferTexture(FramebufferTexture&&) noexcept = default;
FramebufferTexture& FramebufferTexture::operator=(FramebufferTexture&&) noexcept = default;
// The descriptor sets go before the textures bound in them, so no set outlives what it refers to.
FramebufferTexture::~FramebufferTexture() {
    storageSet.reset();
    sampledSet.reset();
    maskTexture.reset();
    texture.reset();
}

// Subtracting 1 first keeps exact multiples unchanged: 32 gives 32, 33 gives 64, and 0 is raised
// to 1 and gives 32.
uint32_t FramebufferTexturePool::roundedSize(uint32_t v) { return ((std::max(v, 1u) - 1) & ~31u) + 32; }

FramebufferTexture* FramebufferTexturePool::acquire(RenderWorker* worker, bool isDepth, uint32_t width, uint32_t height,
                                                    bool highPrecision) {
    width = roundedSize(width);
    height = roundedSize(height);
    // Both sides of the comparison are rounded sizes, so a request for 300x230 can reuse a texture
    // made for 310x240: both become 320x256.
    for (auto& [id, entry] : entries_) {
        const FramebufferTexture& t = entry.texture;
        if (!entry.inUse && (t.isDepth != 0) == isDepth && t.width == width && t.height == height) {
            entry.inUse = true;
            return &entry.texture;
        }
    }
    // Ids start at 1, so the default id 0 never names a pooled texture.
    const uint64_t id = ++nextId_;
    Entry& entry = entries_[id];
    entry.inUse = true;
    FramebufferTexture& t = entry.texture;
    t.id = id;
    t.isDepth = isDepth ? 1 : 0;
    t.width = width;
    t.height = height;
    rhi::RenderDevice* device = worker->device;
    const uint32_t usage = rhi::RenderTextureFlag::STORAGE | rhi::RenderTextureFlag::UNORDERED_ACCESS;
    const rhi::RenderFormat format = isDepth ? rhi::RenderFormat::R32_FLOAT : RenderTarget::colorBufferFormat(highPrecision);
    t.texture = device->createTexture(rhi::RenderTextureDesc::Texture2D(width, height, 1, format, usage));
    t.maskTexture = device->createTexture(rhi::RenderTextureDesc::Texture2D(width, height, 1, rhi::RenderFormat::R8_UINT, usage));
    t.sampledSet = std::make_unique<FbChangesDrawDescriptorSet>(device);
    t.storageSet = std::make_unique<FbChangesOutputDescriptorSet>(device);
    const auto read = rhi::RenderTextureLayout::SHADER_READ, general = rhi::RenderTextureLayout::GENERAL;
    // One texture fills both the colour and the depth slot, so the bindings are the same for
    // either kind.
    if (rhi::RenderDescriptorSet* s = t.sampledSet->descriptorSet.get()) {
        s->setTexture(t.sampledSet->gColor, t.texture.get(), read);
        s->setTexture(t.sampledSet->gDepth, t.texture.get(), read);
        s->setTexture(t.sampledSet->gBoolean, t.maskTexture.get(), read);
    }
    // Storage writes need the general layout, whereas the sampled set above expects the
    // shader-read layout.
    if (rhi::RenderDescriptorSet* s = t.storageSet->descriptorSet.get()) {
        s->setTexture(t.storageSet->gOutputChangeColor, t.texture.get(), general);
        s->setTexture(t.storageSet->gOutputChangeDepth, t.texture.get(), general);
        s->setTexture(t.storageSet->gOutputChangeBoolean, t.maskTexture.get(), general);
    }
    return &t;
}

// Also finds entries that have been released, since the in-use mark is not checked.
FramebufferTexture* FramebufferTexturePool::find(uint64_t id) {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second.texture;
}

void FramebufferTexturePool::release(uint64_t id) {
    auto it = entries_.find(id);
    if (it != entries_.end()) it->second.inUse = false;
}

void FramebufferTexturePool::releaseAll() {
    for (auto& [id, entry] : entries_) entry.inUse = false;
}

}  // namespace Prism
