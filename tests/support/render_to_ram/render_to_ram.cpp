/*
 * Draws a display list from console memory with a renderer built for that one frame, then reads
 * the colour image back from the same memory. A wrapper list is written to memory first; it sets
 * up the image and calls the list under test, and its full sync submits the frame. The renderer's
 * parts are locals that borrow each other by raw pointer, so they are taken down in a fixed order
 * before the pixels are converted. The device and its list of validation errors are shared by all
 * frames.
 */
#include "render_to_ram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "config/user_configuration.h"
#include "gbi/command_handlers.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"
#include "gpu/buffer_uploader.h"
#include "gpu/render_worker.h"
#include "queues/workload_queue.h"
#include "rhi_fixture.h"
#include "shaders/shader_cache.h"
#include "shaders/shader_library.h"
#include "texture_cache/texture_cache.h"

namespace testkit {
namespace {

using namespace Prism;

// The test program's device, made on first use and kept for the whole program.
struct SharedDevice : rhitest::RhiTest {
    static rhi::RenderDevice* device() {
        SetUpTestSuite();
        return device_;
    }
    static rhi::RenderInterface* renderInterface() { return interface_; }
    static std::vector<std::string> errors() { return validationErrors(); }
};

// Console memory as the runtime holds it: aligned words in host order.
uint32_t physical(uint32_t address) { return address & 0x00FFFFFFu; }
void putWord(uint8_t* rdram, uint32_t address, uint32_t value) {
    std::memcpy(rdram + physical(address), &value, 4);
}
void putHalf(uint8_t* rdram, uint32_t address, uint16_t value) {
    // Words are in host order, so the two halves of each word trade places: console offset 0 is
    // found at host offset 2, and offset 2 at 0.
    std::memcpy(rdram + (physical(address) ^ 2u), &value, 2);
}
uint32_t wordAt(const uint8_t* rdram, uint32_t address) {
    uint32_t value;
    std::memcpy(&value, rdram + physical(address), 4);
    return value;
}
uint16_t halfAt(const uint8_t* rdram, uint32_t address) {
    uint16_t value;
    std::memcpy(&value, rdram + (physical(address) ^ 2u), 2);
    return value;
}

// The frame's own list: image, scissor and modes, the fill, then a call of the game's list.
std::vector<uint32_t> frameList(uint32_t listAddress, const RamFrame& f) {
    // For a 320 x 240 image of 16-bit pixels the image command is 0xFF10013F (size 2, width less
    // one) and the scissor's second word is 0x005003C0, as its coordinates have two fraction bits.
    // With depth and fill the whole list is 24 words, 0x60 bytes.
    std::vector<uint32_t> list = {
        0xDB060000, 0,                                                               // segment 0 at 0
        0xFF000000u | (f.pixelSize & 3u) << 19 | (f.width - 1), physical(f.colourAddress),
        0xED000000, (f.width * 4) << 12 | (f.height * 4),                            // scissor: the image
        0xE3001803, 0x000000F0,                                                      // no colour or alpha dither
    };
    if (f.depthAddress != 0) list.insert(list.end(), {0xFE000000, physical(f.depthAddress)});
    if (f.fillWord) {
        // The rectangle's far corner is inclusive in fill cycle, hence the width and height less
        // one: 320 x 240 gives 0xF64FC3BC.
        list.insert(list.end(), {
            0xE3000A01, 0x00300000,  // fill cycle
            0xF7000000, *f.fillWord,
            0xF6000000u | ((f.width - 1) * 4) << 12 | ((f.height - 1) * 4), 0x00000000,
        });
    }
    // The cycle type is put back to one cycle because the fill may have changed it. The list is
    // called, not branched to, so it has to finish with an end command for the sync after it to be
    // reached.
    list.insert(list.end(), {
        0xE3000A01, 0x00000000,              // one cycle
        0xDE000000, physical(listAddress),   // the list, returning here
        0xE9000000, 0x00000000,              // full sync: the frame is submitted
        0xDF000000, 0x00000000,
    });
    return list;
}

}  // namespace

bool renderDeviceAvailable() { return SharedDevice::device() != nullptr; }

uint32_t rgba8Of5551(uint16_t pixel) {
    // Repeats the top three bits at the bottom so that the full range is reached: 31 becomes 255,
    // 16 becomes 132 and 0 stays 0. Pixel 0xF801 thus gives 0xFF0000FF.
    auto widen = [](uint32_t c) { return (c << 3) | (c >> 2); };
    return widen(pixel >> 11 & 31u) | widen(pixel >> 6 & 31u) << 8 | widen(pixel >> 1 & 31u) << 16 | ((pixel & 1u) ? 0xFF000000u : 0u);
}

RamFrame filledFrame(uint32_t colourAddress, uint32_t frameListAddress, uint16_t fillPixel, uint32_t width,
                     uint32_t height) {
    RamFrame frame;
    frame.colourAddress = colourAddress;
    frame.width = width;
    frame.height = height;
    // A fill word covers two 16-bit pixels, so the pixel is doubled: 0x0001 becomes 0x00010001.
    frame.fillWord = uint32_t{fillPixel} << 16 | fillPixel;
    frame.frameListAddress = frameListAddress;
    frame.memorySize = 0x1000000;
    return frame;
}

RamPicture drawListToRam(uint8_t* rdram, uint32_t listAddress, uint32_t end, const RamFrame& frame) {
    // Overwrites the eight bytes at `end`, which must not hold anything still needed.
    putWord(rdram, end, 0xDF000000);
    putWord(rdram, end + 4, 0);
    return drawListToRam(rdram, listAddress, frame);
}

void pointSampleList(uint8_t* rdram, uint32_t listAddress, uint32_t end) {
    // Looks only at the first word of each 8-byte command and wants an exact match, so a matching
    // value in a second word is left alone. Lists called from this one are not followed.
    for (uint32_t a = listAddress; a < end; a += 8)
        if (wordAt(rdram, a) == 0xE3001201) putWord(rdram, a + 4, 0);  // G_SETOTHERMODE_H, texture filter
}

bool near5551(uint32_t a, uint32_t b, int slack) {
    for (const int shift : {11, 6, 1}) {
        // Signed, so that the difference can go below zero. The alpha bit is not compared: with a
        // slack of 1, 0x0801 and 0x1000 count as near (red 1 against 2).
        const int d = static_cast<int>(a >> shift & 31u) - static_cast<int>(b >> shift & 31u);
        if (d > slack || d < -slack) return false;
    }
    return true;
}

RamPicture drawListToRam(uint8_t* rdram, uint32_t listAddress, const RamFrame& frame) {
    RamPicture picture;
    rhi::RenderDevice* device = SharedDevice::device();
    if (device == nullptr) return picture;
    // The errors pile up over the whole program; the count taken here lets only those of this draw
    // be reported.
    const size_t errorsBefore = SharedDevice::errors().size();

    if (frame.depthAddress != 0) {
        // Depth takes two bytes a pixel whatever the colour image's pixel size.
        for (uint32_t i = 0; i < frame.width * frame.height; i++) putHalf(rdram, frame.depthAddress + 2 * i, 0xFFFC);
    }
    const std::vector<uint32_t> own = frameList(listAddress, frame);
    for (size_t i = 0; i < own.size(); i++) putWord(rdram, frame.frameListAddress + uint32_t(i) * 4, own[i]);

    {
        // The renderer as the application sets it up for rendering to RAM, with its own
        // shader library, caches, workers and uploaders for this one frame.
        auto library = std::make_unique<ShaderLibrary>(false, true);
        library->setupCommonShaders(SharedDevice::renderInterface(), device);
        library->createPipelines(SharedDevice::renderInterface(), device, rhi::RenderMultisampling{});
        auto ramWorker = std::make_unique<RenderWorker>(device, "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
        auto cache = std::make_unique<ShaderCache>(1, 1, std::make_shared<DeviceRasterShaderBuilder>());
        cache->setup(device, rhi::RenderShaderFormat::SPIRV, library.get(), rhi::RenderMultisampling{});
        std::unique_ptr<BufferUploader> uploaders[3];
        for (auto& u : uploaders) u = std::make_unique<BufferUploader>(device);
        auto textureDirect = std::make_unique<RenderWorker>(device, "Texture Direct", rhi::RenderCommandListType::DIRECT);
        auto textureCopy = std::make_unique<RenderWorker>(device, "Texture Copy", rhi::RenderCommandListType::COPY);
        auto textures = std::make_unique<TextureCache>(textureDirect.get(), textureCopy.get(), 0, library.get());
        auto queue = std::make_unique<WorkloadQueue>();
        EmulatorConfiguration emulator;
        // The picture is read from console memory at the end, so the renderer has to write its
        // images back there.
        emulator.framebuffer.renderToRAM = true;
        uint32_t miInterrupt = 0;
        auto state = std::make_unique<RendererState>(rdram, &miInterrupt, [](RendererState*) {}, frame.memorySize);
        // These are borrowed pointers; the locals above own the objects and must outlive the
        // state.
        RendererState::External services;
        services.device = device;
        services.framebufferGraphicsWorker = ramWorker.get();
        services.shaderLibrary = library.get();
        services.shaderCache = cache.get();
        services.textureCache = textures.get();
        services.drawDataUploader = uploaders[0].get();
        services.transformsUploader = uploaders[1].get();
        services.tileParamsUploader = uploaders[2].get();
        services.workloadQueue = queue.get();
        services.emulatorConfig = &emulator;
        state->setup(services);
        // Captures the local cache pointer by reference, so the state holding this callback is
        // destroyed before the cache.
        state->shaderSubmission = [&cache](const ShaderDescription& d) { cache->submit(d); };
        state->rdp->setCommandTable();

        // The graphics task's microcode: F3DEX2.
        Interpreter interpreter;
        interpreter.setState(state.get());
        GBI gbi;
        gbi.kind = GBIKindF3DEX2;
        builtInCommandSets().setupRDPCommands(gbi, true);
        builtInCommandSets().setupFamily[GBIKindF3DEX2](gbi);
        // The interpreter and the RSP both point at this local set, which must stay alive through
        // the walk.
        interpreter.currentGBI = &gbi;
        state->rsp->setGBI(&gbi);
        taskStartWith<F3DEX2::reset>(state.get());

        // The counter moves when a frame is submitted. The check after the walk is not fatal, so
        // the teardown below still runs.
        const uint64_t before = state->workloadCounter;
        const uint32_t start = physical(frame.frameListAddress);
        // The same place is passed twice, as a console offset and as a host pointer.
        interpreter.processDisplayLists(start, reinterpret_cast<DisplayListCursor>(rdram + start));
        EXPECT_GT(state->workloadCounter, before) << "the frame's full sync submitted no frame";
        device->waitIdle();

        // Shader builds are stopped first, since the cache was given the library and the device.
        // Users then go before what they use: the state before its services, the texture cache
        // before its two workers, the library last.
        cache->cancelAndWait();
        state.reset();
        for (auto& u : uploaders) u.reset();
        cache.reset();
        textures.reset();
        textureCopy.reset();
        textureDirect.reset();
        ramWorker.reset();
        library.reset();
        device->waitIdle();
    }

    const std::vector<std::string> errors = SharedDevice::errors();
    // Each new message fails the test without ending the call, so the picture is still returned.
    for (size_t i = errorsBefore; i < errors.size(); i++) ADD_FAILURE() << "validation error: " << errors[i];

    picture.width = frame.width;
    picture.height = frame.height;
    // Every pixel size other than 3 is read as 16-bit.
    const uint32_t bytes = frame.pixelSize == 3 ? 4 : 2;
    for (uint32_t i = 0; i < frame.width * frame.height; i++) {
        const uint32_t at = frame.colourAddress + i * bytes;
        if (bytes == 4) {
            const uint32_t w = wordAt(rdram, at);
            picture.words.push_back(w);
            // Turns the byte order around to bring red to the low byte: 0x11223344 becomes
            // 0x44332211.
            picture.rgba.push_back((w >> 24) | ((w >> 16) & 255u) << 8 | ((w >> 8) & 255u) << 16 | (w & 255u) << 24);
        } else {
            const uint16_t h = halfAt(rdram, at);
            picture.words.push_back(h);
            picture.rgba.push_back(rgba8Of5551(h));
        }
    }
    return picture;
}

}  // namespace testkit
