#pragma once
// The video interface as the renderer sees it: its registers and the pass that draws the
// picture into the window. Stands on common/ and shaders/. Which file holds what:
//   vi.h / vi.cpp                                VI (the fourteen registers and their arithmetic), VIHistory
//   video_interface_pass.h / video_interface_pass.cpp  VideoInterfacePass (the picture into the window)
#include <cstdint>

namespace Prism {

struct VIHistory;
struct VIHistoryEntry;

// A copy of the console's fourteen video-interface registers, in register order.
struct VI {
    uint32_t status = 0;    // bits 0-1 pixel type, bit 3 gamma, bit 6 serrate
    uint32_t origin = 0;    // where scan-out starts in the memory image
    uint32_t width = 0;     // framebuffer width in pixels
    uint32_t vIntr = 0;
    uint32_t vCurrent = 0;  // bit 0: current field of an interlaced picture
    uint32_t burst = 0;
    uint32_t vSync = 0;
    uint32_t hSync = 0;
    uint32_t leap = 0;
    uint32_t hStart = 0;    // bits 16-25 start of active video, bits 0-9 end
    uint32_t vStart = 0;    // bits 16-25 start (half lines), bits 0-9 end
    uint32_t vBurst = 0;
    uint32_t xScale = 0;    // bits 0-11 scale (2.10), bits 16-27 subpixel offset (2.10)
    uint32_t yScale = 0;

    struct Size {
        uint32_t width = 0;
        uint32_t height = 0;
        bool operator==(const Size&) const = default;
    };
    struct Crop {
        float x0, y0, x1, y1;
    };

    // The pixel type from status bits 0-1: 0 blank, 1 reserved, 2 16-bit, 3 32-bit.
    uint32_t pixelType() const { return status & 3u; }

    // Something is shown: an active horizontal start, a pixel type other than blank, and a
    // vertical span that does not end before it starts.
    bool visible() const;
    // Texel size code of the image: 2 (16-bit) or 3 (32-bit); 0 for types 0 and 1.
    uint32_t framebufferSiz() const;
    // Address of the framebuffer's first pixel (scan-out starts one line, or one
    // interlaced line pair, into it).
    uint32_t framebufferAddress() const;
    // Size of the visible image; (0, 0) when nothing would show. Heights are rounded to a
    // multiple of 4 and never exceed maxViewHeight.
    Size viewRectangle() const;
    float gamma() const;
    Crop cropRectangle() const { return {0.0f, 0.0f, 1.0f, 1.0f}; }
    bool differs(const VI& other) const;
    bool sameView(const VI& other) const;
    float xScaleFactor() const;
    float yScaleFactor() const;
    float xOffset() const;
    float yOffset() const;

    // The newest entry of a history.
    static const VIHistoryEntry& historyEntry(const VIHistory& history);

    // Taller than any picture the 10-bit span and 12-bit scale fields can describe.
    static constexpr uint32_t maxViewHeight = 4096;
};

struct VIHistoryEntry {
    VI vi;
    uint32_t width = 0;
};

// The last three register sets shown and the last three counts of screen updates between
// register changes. Zero-filled when made.
struct VIHistory {
    VIHistoryEntry entries[3] = {};
    uint32_t counts[3] = {};
    int32_t entryIndex = 0;
    int32_t countIndex = 0;

    void push(const VI& vi, uint32_t width);
    void pushCount(uint32_t n);
    // The game's own frame rate: 60 / the count when the last three counts agree; else 0.
    uint32_t gameFrameRate() const;
};

}  // namespace Prism
