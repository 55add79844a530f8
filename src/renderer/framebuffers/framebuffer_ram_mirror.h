#pragma once
// The GPU-side copy of one framebuffer's image as the console sees it (words in console byte
// order, in the console's pixel size). Uploading the bytes found in the emulated memory and
// comparing them with the previous copy tells which texels the game's processor changed; the
// conversion writes those texels into a framebuffer texture. Encoding a render target back
// into console words through the same copy gives the bytes to write into the emulated memory.
//
// Used only on the thread that drives the render worker it is given; every pass records on
// that worker's command list, which the caller has begun.
#include <cstdint>
#include <memory>
#include <vector>

#include "rhi/rhi.h"

namespace Prism {

class RenderWorker;
class ShaderLibrary;
class FbChangesClearDescriptorSet;
class FbChangesInputDescriptorSet;
class FbWriteOutputDescriptorSet;
struct FramebufferTexture;
struct RenderTarget;

class FramebufferRAMMirror {
public:
    FramebufferRAMMirror();
    FramebufferRAMMirror(FramebufferRAMMirror&&) noexcept;
    FramebufferRAMMirror& operator=(FramebufferRAMMirror&&) noexcept;
    ~FramebufferRAMMirror();

    // The texel buffer format of a pixel size: R8_UINT for 4 and 8 bits, R16_UINT, R32_UINT;
    // UNKNOWN above 3.
    static rhi::RenderFormat viewFormat(uint32_t siz);

    // Uploads one console image (width x height pixels of size siz in console byte order) and
    // converts it into `changeTargets`: every texel when `full` (or for the first image of a
    // series), else only the texels that differ from the previous image. Returns width x height
    // for a full conversion (without waiting), else the changed texels counted on the GPU (the
    // worker's list is submitted and waited for, then begun again). 0 for an empty image.
    uint32_t uploadRAMImage(RenderWorker* worker, FramebufferTexture& changeTargets, uint32_t width, uint32_t height, uint32_t siz,
                            uint32_t fmt, const uint8_t* bytes, bool full, const ShaderLibrary& library);
    // Records the encoding of rows [rowStart, rowEnd) of the target into console words and
    // their copy into a new read-back slot.
    void encodeToRAM(RenderWorker* worker, RenderTarget* renderTarget, uint32_t width, uint32_t rowStart, uint32_t rowEnd,
                     uint32_t siz, uint32_t fmt, uint32_t ditherPattern, uint32_t ditherRandomSeed, const ShaderLibrary& library);
    // Copies rows [rowStart, rowEnd) of the oldest unread encoding into `destination`, in
    // console byte order, after the caller waited for the GPU. Results are read in the order the
    // encodings were recorded. False, with nothing written, when no encoding is left unread.
    bool readEncodedRows(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint32_t siz, uint8_t* destination);
    // Starts a new series: the latest image becomes the reference for the next comparison and
    // the read-back slots are reused.
    void reset();

    uint32_t usedImageSlots = 0;
    uint32_t queuedWrites = 0;
    uint32_t readWrites = 0;

private:
    struct RAMImageSlot;
    struct WriteSlot;
    RAMImageSlot& takeImageSlot(uint32_t index);
    static void reallocate(rhi::RenderDevice* device, RAMImageSlot& slot, uint32_t size);

    std::unique_ptr<rhi::RenderBuffer> changeCounter;
    std::unique_ptr<rhi::RenderBuffer> changeCounterReadback;
    std::unique_ptr<FbChangesClearDescriptorSet> clearSet;
    std::vector<std::unique_ptr<RAMImageSlot>> imageSlots;
    std::vector<std::unique_ptr<WriteSlot>> writeSlots;
};

// The name the framebuffer records use for the same converter.
using FramebufferImageTransfer = FramebufferRAMMirror;

}  // namespace Prism
