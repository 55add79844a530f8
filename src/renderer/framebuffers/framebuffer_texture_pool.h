#pragma once
// Recycled GPU textures into which console images are converted before they are drawn into
// render targets. Each texture comes with a mask of the texels the conversion wrote and two
// descriptor sets over both: one to sample them, one to write them.
#include <cstdint>
#include <map>
#include <memory>

#include "rhi/rhi.h"

namespace Prism {

class RenderWorker;
class FbChangesDrawDescriptorSet;
class FbChangesOutputDescriptorSet;

struct FramebufferTexture {
    FramebufferTexture();
    FramebufferTexture(FramebufferTexture&&) noexcept;
    FramebufferTexture& operator=(FramebufferTexture&&) noexcept;
    // The storage set, the sampled set, the mask and the texture, in that order.
    ~FramebufferTexture();

    uint64_t id = 0;
    uint32_t isDepth = 0;
    uint32_t width = 0;   // rounded up to a multiple of 32
    uint32_t height = 0;  // rounded up to a multiple of 32
    std::unique_ptr<rhi::RenderTexture> texture;      // R32_FLOAT for depth, else the target colour format
    std::unique_ptr<rhi::RenderTexture> maskTexture;  // R8_UINT: 1 where the conversion wrote a texel
    std::unique_ptr<FbChangesDrawDescriptorSet> sampledSet;    // texture, texture, mask; shader read
    std::unique_ptr<FbChangesOutputDescriptorSet> storageSet;  // the same three; general
};

class FramebufferTexturePool {
public:
    // A free texture of this kind and rounded size (the first by id), or a new one. Sizes are
    // rounded up to multiples of 32 (0 counts as 1).
    FramebufferTexture* acquire(RenderWorker* worker, bool isDepth, uint32_t width, uint32_t height, bool highPrecision);
    FramebufferTexture* find(uint64_t id);
    // No effect for an absent id.
    void release(uint64_t id);
    void releaseAll();

    static uint32_t roundedSize(uint32_t v);
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        FramebufferTexture texture;
        bool inUse = false;
    };
    std::map<uint64_t, Entry> entries_;
    uint64_t nextId_ = 0;
};

}  // namespace Prism
