#pragma once
// Display lists held in console memory drawn through the real renderer: the frame is rendered
// to RAM on the test program's Vulkan device (lavapipe in CI, the validation layers on, any
// message fails the running test) under F3DEX2, and the colour image is read back from memory.
//
//   if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
//   testkit::RamFrame frame;
//   frame.colourAddress = 0x80200000;
//   frame.frameListAddress = 0x80300000;
//   frame.fillWord = 0x00010001;
//   const testkit::RamPicture picture = testkit::drawListToRam(kit::rdram(), listAddress, frame);
//   testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 1, true);
//
// Only console addresses below 16 MiB (0x80000000 to 0x80FFFFFF) reach the renderer: lists,
// vertices, matrices, textures and images the list names must lie there.
#include <cstdint>
#include <optional>
#include <vector>

namespace testkit {

// The frame the list is drawn in. The helper writes a short list of its own at
// `frameListAddress` (at most 0x80 bytes): the colour image, the depth image, a scissor over the whole
// image, no dither, the fill (when asked), one-cycle mode, a call of the list, a full sync.
struct RamFrame {
    uint32_t colourAddress = 0;
    uint32_t width = 320, height = 240;
    uint32_t pixelSize = 2;            // 2: 16-bit RGBA 5551 pixels, 3: 32-bit RGBA 8888
    uint32_t depthAddress = 0;         // 0: no depth image; else it starts at the far plane
    std::optional<uint32_t> fillWord;  // the colour image is filled with this word first
    uint32_t frameListAddress = 0;
    uint32_t memorySize = 0x800000;    // how much of console memory the renderer may read
};

// The colour image after the frame.
struct RamPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> words;  // the pixels as memory holds them (16 or 32 bits)
    std::vector<uint32_t> rgba;   // RGBA8, red in the low byte (5-bit channels widened, alpha 0 or 255)
    uint32_t word(uint32_t x, uint32_t y) const { return words[size_t(y) * width + x]; }
};

// True when the test program has a Vulkan device to draw with.
bool renderDeviceAvailable();

// Draws the F3DEX2 display list at `listAddress` in `frame` and returns the picture; without a
// device, an empty picture.
RamPicture drawListToRam(uint8_t* rdram, uint32_t listAddress, const RamFrame& frame);

// The RGBA8 texel of a 16-bit RGBA 5551 pixel (red in the low byte).
uint32_t rgba8Of5551(uint16_t pixel);

// A frame of 16-bit pixels filled with `fillPixel` first, the renderer reading all 16 MiB (the
// pictures and lists the game draws from lie anywhere in it).
RamFrame filledFrame(uint32_t colourAddress, uint32_t frameListAddress, uint16_t fillPixel, uint32_t width = 320,
                     uint32_t height = 240);

// Ends the list that runs from `listAddress` to `end` (an end-of-list command at `end`) and
// draws it in `frame`.
RamPicture drawListToRam(uint8_t* rdram, uint32_t listAddress, uint32_t end, const RamFrame& frame);

// Turns every texture filter the list sets between `listAddress` and `end` to point sampling,
// so that each texel of a picture at scale 1 lands on its own pixel.
void pointSampleList(uint8_t* rdram, uint32_t listAddress, uint32_t end);

// Whether two 16-bit RGBA 5551 pixels' colour channels differ by at most `slack` each.
bool near5551(uint32_t a, uint32_t b, int slack = 1);

}  // namespace testkit
