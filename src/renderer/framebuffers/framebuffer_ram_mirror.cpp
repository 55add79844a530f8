/*
 * Keeps GPU buffers that hold an image in its RAM layout, and moves pixels between them, CPU
 * memory and textures. uploadRAMImage copies CPU bytes into a new image slot and runs a compute
 * pass that fills the change textures, either for the whole image or against the latest one.
 * encodeToRAM writes rows of a render target over the latest image and queues a copy to a readback
 * buffer, which readEncodedRows hands to the CPU in queue order. The last used image slot is the
 * latest image for both directions. The recorded commands must have finished on the GPU before the
 * rows are read and before reset starts the next round.
 */
#include "framebuffers/framebuffer_ram_mirror.h"

#include <cstring>

#include "framebuffers/framebuffer_texture_pool.h"
#include "framebuffers/render_target.h"
#include "gpu/render_worker.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_interfaces.h"
#include "shaders/shader_library.h"

namespace Prism {

namespace {

namespace RenderBarrierStage = rhi::RenderBarrierStage;
namespace RenderBufferAccess = rhi::RenderBufferAccess;
using rhi::RenderBufferBarrier;
using rhi::RenderTextureBarrier;
using rhi::RenderTextureLayout;

// Size in bytes, where a pixel takes 4 << siz bits, so siz 0 packs two pixels in a byte. For
// 320x240 at siz 2, a row is (320 << 2) / 2 = 640 bytes and the image 153600. An odd width at siz
// 0 rounds down: 5 pixels give 2 bytes.
uint32_t imageSize(uint32_t width, uint32_t height, uint32_t siz) { return height * ((width << siz) / 2); }

}  // namespace

// One image in the chain of a round. Each slot has its own upload buffer and descriptor set
// because several uploads can wait in one command list, and overwriting shared ones would change
// what an earlier pass reads.
struct FramebufferRAMMirror::RAMImageSlot {
    std::unique_ptr<rhi::RenderBuffer> deviceBuffer;
    std::unique_ptr<rhi::RenderBuffer> uploadBuffer;
    // The formatted views of deviceBuffer, one per element format (8, 16 and 32 bits), made on
    // first use. A view is never remade while its buffer lives: a pass recorded earlier in
    // the same command list may still read or write through it.
    std::unique_ptr<rhi::RenderBufferFormattedView> views[3];
    std::unique_ptr<FbChangesInputDescriptorSet> inputSet;
    // Size in bytes of deviceBuffer, and of uploadBuffer when there is one; 0 means nothing is
    // allocated yet.
    uint32_t capacity = 0;

    // The view of deviceBuffer for pixel size `siz` (below 4).
    rhi::RenderBufferFormattedView* viewFor(uint32_t siz) {
        // siz 0 and 1 share the 8-bit view at index 0, siz 2 maps to 1 and siz 3 to 2. Callers
        // rule out larger values first through viewFormat, since they would index past the array.
        std::unique_ptr<rhi::RenderBufferFormattedView>& view = views[siz <= 1 ? 0 : siz - 1];
        if (!view) view = deviceBuffer->createBufferFormattedView(viewFormat(siz));
        return view.get();
    }
};

// The resources of one queued encodeToRAM call. They stay separate per call so that a later encode
// in the same command list cannot rebind the output or overwrite rows that are still to be read.
struct FramebufferRAMMirror::WriteSlot {
    std::unique_ptr<FbWriteOutputDescriptorSet> outputSet;
    std::unique_ptr<rhi::RenderBuffer> readbackBuffer;
    uint32_t capacity = 0;
};

// The special members are defaulted here, after the slot structs, because destroying a unique_ptr
// needs the complete type it points to.
FramebufferRAMMirror::FramebufferRAMMirror() = default;
FramebufferRAMMirror::FramebufferRAMMirror(FramebufferRAMMirror&&) noexcept = default;
FramebufferRAMMirror& FramebufferRAMMirror::operator=(FramebufferRAMMirror&&) noexcept = default;
FramebufferRAMMirror::~FramebufferRAMMirror() = default;

// UNKNOWN doubles as the validity test for siz: uploadRAMImage and encodeToRAM return early on it,
// before viewFor indexes its array.
rhi::RenderFormat FramebufferRAMMirror::viewFormat(uint32_t siz) {
    switch (siz) {
        case 0:
        case 1: return rhi::RenderFormat::R8_UINT;
        case 2: return rhi::RenderFormat::R16_UINT;
        case 3: return rhi::RenderFormat::R32_UINT;
        default: return rhi::RenderFormat::UNKNOWN;
    }
}

// Grows the list on demand and keeps old slots for reuse. The slots live behind unique_ptr, so
// references to them stay valid when the vector moves its storage.
FramebufferRAMMirror::RAMImageSlot& FramebufferRAMMirror::takeImageSlot(uint32_t index) {
    while (imageSlots.size() <= index) imageSlots.push_back(std::make_unique<RAMImageSlot>());
    return *imageSlots[index];
}

// Replaces the device buffer without keeping its contents. The views and the input set refer to
// the old buffer and the upload buffer has the old size, so all are dropped and made again on
// demand. Within a round this is applied to slots that no recorded pass uses yet.
void FramebufferRAMMirror::reallocate(rhi::RenderDevice* device, RAMImageSlot& slot, uint32_t size) {
    for (auto& view : slot.views) view.reset();
    slot.inputSet.reset();
    slot.uploadBuffer.reset();
    slot.deviceBuffer = device->createBuffer(
        rhi::RenderBufferDesc::DefaultBuffer(size, rhi::RenderBufferFlag::FORMATTED | rhi::RenderBufferFlag::UNORDERED_ACCESS));
    slot.capacity = size;
}

// Returns the number of changed pixels: 0 for an empty image or unsupported siz, width * height
// for a full upload, otherwise the value of the GPU counter. A compare submits the command list
// and waits for it, so everything recorded earlier runs too, and state set on the list must be set
// again afterwards.
uint32_t FramebufferRAMMirror::uploadRAMImage(RenderWorker* worker, FramebufferTexture& changeTargets, uint32_t width, uint32_t height,
                                              uint32_t siz, uint32_t fmt, const uint8_t* bytes, bool full,
                                              const ShaderLibrary& library) {
    const uint32_t size = imageSize(width, height, siz);
    if (size == 0 || viewFormat(siz) == rhi::RenderFormat::UNKNOWN) return 0;
    rhi::RenderDevice* device = worker->device;
    rhi::RenderCommandList* list = worker->commandList.get();
    if (!changeCounter) {
        changeCounter = device->createBuffer(
            rhi::RenderBufferDesc::DefaultBuffer(4, rhi::RenderBufferFlag::STORAGE | rhi::RenderBufferFlag::UNORDERED_ACCESS));
        changeCounterReadback = device->createBuffer(rhi::RenderBufferDesc::ReadbackBuffer(4));
        clearSet = std::make_unique<FbChangesClearDescriptorSet>(device);
        clearSet->descriptorSet->setBuffer(clearSet->gOutputCount, changeCounter.get(), 4, 4);
    }

    // With no earlier image in the chain there is nothing to compare with. This also guarantees
    // that index - 1 below is a valid slot.
    full = full || usedImageSlots == 0;
    const uint32_t index = usedImageSlots;
    RAMImageSlot& slot = takeImageSlot(index);
    usedImageSlots = index + 1;
    // A slot kept from an earlier round is reused when it is large enough, so capacity can exceed
    // size.
    if (slot.capacity < size) reallocate(device, slot, size);
    if (!slot.uploadBuffer) slot.uploadBuffer = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(slot.capacity));
    rhi::RenderBufferFormattedView* newView = slot.viewFor(siz);
    if (!slot.inputSet) slot.inputSet = std::make_unique<FbChangesInputDescriptorSet>(device);
    rhi::RenderDescriptorSet* input = slot.inputSet->descriptorSet.get();
    input->setBuffer(slot.inputSet->gNewInput, slot.deviceBuffer.get(), slot.capacity, 0, newView);
    input->setBuffer(slot.inputSet->gOutputCount, changeCounter.get(), 4, 4);
    RAMImageSlot* previous = nullptr;
    if (!full) {
        previous = imageSlots[index - 1].get();
        // The previous image is viewed in the new image's pixel size, whatever size it was stored
        // with, so both inputs are read as elements of the same width.
        rhi::RenderBufferFormattedView* view = previous->viewFor(siz);
        input->setBuffer(slot.inputSet->gCurInput, previous->deviceBuffer.get(), previous->capacity, 0, view);
    }

    void* mapped = slot.uploadBuffer->map();
    std::memcpy(mapped, bytes, size);
    const rhi::RenderRange written{0, size};
    slot.uploadBuffer->unmap(0, &written);

    if (!full) {
        // The first barrier lets earlier passes finish with the counter before it is cleared; the
        // one after the dispatch makes the cleared value visible to the compare pass. A full
        // upload never reads the counter back, so it skips the clear.
        list->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{changeCounter.get(), RenderBufferAccess::UNORDERED_ACCESS});
        list->setPipeline(library.fbChangesClear.pipeline.get());
        list->setComputePipelineLayout(library.fbChangesClear.layout.get());
        list->setComputeDescriptorSet(clearSet->descriptorSet.get(), 0);
        list->dispatch(1, 1, 1);
        list->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{changeCounter.get(), RenderBufferAccess::UNORDERED_ACCESS});
    }
    list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{slot.deviceBuffer.get(), RenderBufferAccess::WRITE});
    list->copyBufferRegion(slot.deviceBuffer.get(), 0, slot.uploadBuffer.get(), 0, size);
    RenderBufferBarrier buffers[3] = {{slot.deviceBuffer.get(), RenderBufferAccess::READ},
                                      {changeCounter.get(), RenderBufferAccess::UNORDERED_ACCESS}};
    uint32_t bufferCount = 2;
    // The third barrier exists just for a compare. The previous image may have last been written
    // by an encode or a copy, and must be readable before the dispatch.
    if (previous != nullptr) buffers[bufferCount++] = {previous->deviceBuffer.get(), RenderBufferAccess::READ};
    const RenderTextureBarrier toWrite[] = {{changeTargets.texture.get(), RenderTextureLayout::GENERAL},
                                            {changeTargets.maskTexture.get(), RenderTextureLayout::GENERAL}};
    list->barriers(RenderBarrierStage::COMPUTE, buffers, bufferCount, toWrite, 2);

    const interop::FbCommonCB constants{{0, 0}, {width, height}, fmt, siz, 0, 0, library.usesHDR ? 1u : 0u};
    const PipelineEntry& pipeline = full ? library.fbChangesFull : library.fbChangesCompare;
    list->setPipeline(pipeline.pipeline.get());
    list->setComputePipelineLayout(pipeline.layout.get());
    list->setComputePushConstants(0, &constants, 0, sizeof(constants));
    list->setComputeDescriptorSet(input, 0);
    list->setComputeDescriptorSet(changeTargets.storageSet->descriptorSet.get(), 1);
    // Rounds up to groups of 8 pixels so that the edges are covered: a width of 320 gives 40
    // groups, 321 gives 41.
    list->dispatch((width + 7) / 8, (height + 7) / 8, 1);
    const RenderTextureBarrier toRead[] = {{changeTargets.texture.get(), RenderTextureLayout::SHADER_READ},
                                           {changeTargets.maskTexture.get(), RenderTextureLayout::SHADER_READ}};
    list->barriers(RenderBarrierStage::GRAPHICS_AND_COMPUTE, nullptr, 0, toRead, 2);
    // The full pass needs no result from the GPU, so the list stays open and no wait is paid.
    if (full) return width * height;

    list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{changeCounter.get(), RenderBufferAccess::READ});
    list->copyBufferRegion(changeCounterReadback.get(), 0, changeCounter.get(), 0, 4);
    // The count is needed on the CPU now, so the list is closed, run and waited for before the
    // readback buffer is mapped. It is then reopened because callers go on recording into it.
    list->end();
    worker->execute();
    worker->wait();
    list->begin();
    uint32_t count = 0;
    const rhi::RenderRange readRange{0, 4};
    std::memcpy(&count, changeCounterReadback->map(0, &readRange), 4);
    changeCounterReadback->unmap();
    return count;
}

// Records the encoding of rows rowStart up to but not including rowEnd, without submitting. An
// early return for an empty range or unsupported siz queues no write, so no readEncodedRows call
// may be made for it, or it would take the rows of another write.
void FramebufferRAMMirror::encodeToRAM(RenderWorker* worker, RenderTarget* renderTarget, uint32_t width, uint32_t rowStart,
                                       uint32_t rowEnd, uint32_t siz, uint32_t fmt, uint32_t ditherPattern,
                                       uint32_t ditherRandomSeed, const ShaderLibrary& library) {
    const uint32_t rowBytes = (width << siz) / 2;
    // The buffer is laid out from row 0, so it must reach rowEnd even when the first rows are not
    // written. At width 320 and siz 2, rows 8 to 16 need 16 * 640 = 10240 bytes.
    const uint32_t size = rowEnd * rowBytes;
    if (rowStart >= rowEnd || rowBytes == 0 || viewFormat(siz) == rhi::RenderFormat::UNKNOWN) return;
    rhi::RenderDevice* device = worker->device;
    rhi::RenderCommandList* list = worker->commandList.get();
    renderTarget->resolve(worker, library);
    FbWriteInputDescriptorSet* input = renderTarget->writeInputSet(worker);

    // Without an uploaded image, slot 0 becomes the latest image, and later uploads compare
    // against what is encoded here.
    if (usedImageSlots == 0) {
        takeImageSlot(0);
        usedImageSlots = 1;
    }
    RAMImageSlot* chosen = imageSlots[usedImageSlots - 1].get();
    RAMImageSlot* source = nullptr;
    if (chosen->capacity < size) {
        if (chosen->deviceBuffer) {
            // The latest image stays whole in its slot; the larger image starts from a copy of it.
            source = chosen;
            chosen = &takeImageSlot(usedImageSlots);
            usedImageSlots++;
        }
        // The next slot may still hold a large enough buffer from an earlier round, so the size is
        // tested again. A slot with no buffer yet is simply allocated in place.
        if (chosen->capacity < size) reallocate(device, *chosen, size);
    }
    rhi::RenderBufferFormattedView* writeView = chosen->viewFor(siz);

    // The position in this queue pairs the write with its read: the first encode of a round is
    // fetched by the first readEncodedRows call.
    const uint32_t w = queuedWrites++;
    while (writeSlots.size() <= w) writeSlots.push_back(std::make_unique<WriteSlot>());
    WriteSlot& out = *writeSlots[w];
    if (!out.readbackBuffer || out.capacity < size) {
        out.readbackBuffer = device->createBuffer(rhi::RenderBufferDesc::ReadbackBuffer(size));
        out.capacity = size;
    }
    if (!out.outputSet) out.outputSet = std::make_unique<FbWriteOutputDescriptorSet>(device);
    out.outputSet->descriptorSet->setBuffer(out.outputSet->gOutput, chosen->deviceBuffer.get(), chosen->capacity, 0, writeView);

    if (source != nullptr) {
        const RenderBufferBarrier copy[] = {{source->deviceBuffer.get(), RenderBufferAccess::READ},
                                            {chosen->deviceBuffer.get(), RenderBufferAccess::WRITE}};
        list->barriers(RenderBarrierStage::COPY, copy, 2, nullptr, 0);
        // Copying the whole old buffer fits, because the new capacity is at least size and size
        // exceeds the source's capacity. It keeps the rows outside the encoded range.
        list->copyBufferRegion(chosen->deviceBuffer.get(), 0, source->deviceBuffer.get(), 0, source->capacity);
    }
    const RenderBufferBarrier toWrite{chosen->deviceBuffer.get(), RenderBufferAccess::UNORDERED_ACCESS};
    const RenderTextureBarrier toRead{renderTarget->getResolvedTexture(), RenderTextureLayout::SHADER_READ};
    list->barriers(RenderBarrierStage::COMPUTE, &toWrite, 1, &toRead, 1);
    // fmt 5 selects a depth pipeline, with a separate one for targets of two or more samples;
    // other formats use the colour pipeline.
    const PipelineEntry& pipeline = fmt != 5                                          ? library.fbWriteColor
                                    : renderTarget->multisampling.sampleCount < 2 ? library.fbWriteDepth
                                                                                      : library.fbWriteDepthMS;
    const interop::FbCommonCB constants{
        {0, rowStart}, {width, rowEnd - rowStart}, fmt, siz, ditherPattern, ditherRandomSeed, library.usesHDR ? 1u : 0u};
    list->setPipeline(pipeline.pipeline.get());
    list->setComputePipelineLayout(pipeline.layout.get());
    list->setComputePushConstants(0, &constants, 0, sizeof(constants));
    list->setComputeDescriptorSet(out.outputSet->descriptorSet.get(), 0);
    list->setComputeDescriptorSet(input->descriptorSet.get(), 1);
    list->dispatch((width + 7) / 8, (rowEnd - rowStart + 7) / 8, 1);
    list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{chosen->deviceBuffer.get(), RenderBufferAccess::READ});
    // Rows keep the same offset in the readback buffer as in the image. In the example of rows 8
    // to 16 at 640 bytes each, 5120 bytes are copied at offset 5120.
    const uint64_t offset = uint64_t(rowStart) * rowBytes;
    list->copyBufferRegion(out.readbackBuffer.get(), offset, chosen->deviceBuffer.get(), offset, uint64_t(rowEnd - rowStart) * rowBytes);
}

// Copies the next queued write to destination, which receives rowStart at its first byte and must
// hold (rowEnd - rowStart) rows. Pass the same rows, width and siz as in the matching encode.
bool FramebufferRAMMirror::readEncodedRows(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint32_t siz, uint8_t* destination) {
    if (readWrites >= queuedWrites || readWrites >= writeSlots.size()) return false;
    // The write is consumed here, so a call that fails the range check below still moves on to the
    // next one.
    WriteSlot& slot = *writeSlots[readWrites++];
    const uint64_t rowBytes = (uint64_t(width) << siz) / 2;
    const uint64_t begin = rowStart * rowBytes, end = rowEnd * rowBytes;
    if (rowStart > rowEnd || end > slot.capacity || !slot.readbackBuffer) return false;
    const rhi::RenderRange range{begin, end};
    const auto* mapped = static_cast<const uint8_t*>(slot.readbackBuffer->map(0, &range));
    std::memcpy(destination, mapped + begin, end - begin);
    slot.readbackBuffer->unmap();
    return true;
}

// Starts a new round while keeping the buffers for reuse. Call it after the GPU has finished the
// recorded work, since the next uploads and encodes write to the same slots again.
void FramebufferRAMMirror::reset() {
    // Swapping the pointers avoids a GPU copy, and the old slot 0 goes back among the reusable
    // ones. The next upload then takes slot 1 and compares against slot 0.
    if (usedImageSlots > 1) {
        // The latest image (the last slot used) becomes the reference in slot 0.
        std::swap(imageSlots[0], imageSlots[usedImageSlots - 1]);
        usedImageSlots = 1;
    }
    queuedWrites = 0;
    readWrites = 0;
}

}  // namespace Prism
