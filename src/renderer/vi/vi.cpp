/*
 * Derives the picture's address, size, scale and gamma from the raw register values, with small
 * helpers that cut out the bit fields. VI's methods here only read the registers, so they can be
 * called in any order. VIHistory keeps two separate rings of three, one of register sets and one
 * of update counts.
 */
#include "vi/vi.h"

#include <algorithm>
#include <cmath>

namespace Prism {
namespace {

constexpr uint32_t statusGamma = 1u << 3;
constexpr uint32_t statusSerrate = 1u << 6;

int32_t fieldStart(uint32_t reg) { return static_cast<int32_t>((reg >> 16) & 0x3FFu); }
int32_t fieldEnd(uint32_t reg) { return static_cast<int32_t>(reg & 0x3FFu); }
uint32_t scaleField(uint32_t reg) { return reg & 0xFFFu; }
uint32_t offsetField(uint32_t reg) { return (reg >> 16) & 0xFFFu; }

}  // namespace

bool VI::visible() const {
    return fieldStart(hStart) != 0 && pixelType() != 0 && fieldEnd(vStart) >= fieldStart(vStart);
}

// A table packed into one number, one byte per pixel type: type 2 shifts by 16 and leaves 2, type
// 3 shifts by 24 and leaves 3.
uint32_t VI::framebufferSiz() const { return (0x03020000u >> (pixelType() * 8)) & 0xFFu; }

uint32_t VI::framebufferAddress() const {
    if ((status & 2u) == 0) return origin;
    // Bytes per line: the shift is 1 for 16-bit and 2 for 32-bit pixels, so 320 pixels take 640 or
    // 1280 bytes. Types 0 and 1 have already returned, which keeps the shift from going negative.
    uint32_t line = width << (pixelType() - 1);
    if ((status & statusSerrate) && (vCurrent & 1u)) line *= 2;
    // An origin smaller than one line would wrap below zero, so it is returned unchanged.
    return origin < line ? origin : origin - line;
}

VI::Size VI::viewRectangle() const {
    uint32_t w = width;
    if (w == 0) return {};
    if (status & statusSerrate) {
        int32_t hVideo = fieldEnd(hStart) - fieldStart(hStart);
        float xs = static_cast<float>(scaleField(xScale));
        float lineWidth = static_cast<float>(w) / 1.875f;
        float step = 1024.0f / xs;
        // With width 640, a span of 640 and xScale 512, step is 2 and 320 pixels are shown; 640 /
        // 1.875 is about 341, so the width is halved to 320.
        if (lineWidth > static_cast<float>(hVideo) / step) w >>= 1;
        if (w == 0) return {};
    }
    // A span that ends before it starts shows nothing (it would otherwise turn into a
    // height near 2^32 below).
    int32_t vVideo = fieldEnd(vStart) - fieldStart(vStart);
    if (vVideo <= 0) return {};
    float ys = static_cast<float>(scaleField(yScale));
    float factor = static_cast<float>(w) / static_cast<float>(width);
    factor = factor * 2.0f;
    float step = 1024.0f / ys;
    factor = factor * step;
    // The span counts half lines, hence the factor of 2. A span of 474 at scale 1024 gives 237
    // lines; adding 2 and rounding to a multiple of 4 gives 240. A zero yScale makes the factor
    // infinite and the height 0.
    long h = std::lround(static_cast<float>(vVideo) / factor);
    if (h <= 0) return {};
    h = std::min<long>(h, maxViewHeight - 2);
    float padded = static_cast<float>(static_cast<uint32_t>(h) + 2u) * 0.25f;
    long height = 4 * std::lround(padded);
    return {w, static_cast<uint32_t>(std::min<long>(height, maxViewHeight))};
}

float VI::gamma() const { return (status & statusGamma) ? 1.0f / 2.2f : 1.0f; }

bool VI::differs(const VI& other) const {
    return status != other.status || origin != other.origin || width != other.width || vIntr != other.vIntr ||
           vCurrent != other.vCurrent || burst != other.burst || vSync != other.vSync || hSync != other.hSync ||
           leap != other.leap || hStart != other.hStart || vStart != other.vStart || vBurst != other.vBurst ||
           xScale != other.xScale || yScale != other.yScale;
}

// Compares only the fields that shape the picture, so a new origin alone still counts as the same
// view.
bool VI::sameView(const VI& other) const {
    return width == other.width && (hStart & 0x03FF03FFu) == (other.hStart & 0x03FF03FFu) &&
           (vStart & 0x03FF03FFu) == (other.vStart & 0x03FF03FFu) &&
           (xScale & 0x0FFF0FFFu) == (other.xScale & 0x0FFF0FFFu) &&
           (yScale & 0x0FFF0FFFu) == (other.yScale & 0x0FFF0FFFu);
}

float VI::xScaleFactor() const { return 1024.0f / static_cast<float>(scaleField(xScale)); }
float VI::yScaleFactor() const { return 1024.0f / static_cast<float>(scaleField(yScale)); }
float VI::xOffset() const { return static_cast<float>(offsetField(xScale)) / 1024.0f; }
float VI::yOffset() const { return static_cast<float>(offsetField(yScale)) / 1024.0f; }

const VIHistoryEntry& VI::historyEntry(const VIHistory& history) { return history.entries[history.entryIndex]; }

void VIHistory::push(const VI& vi, uint32_t width) {
    // The index moves before the write, so it names the newest entry.
    entryIndex = (entryIndex + 1) % 3;
    entries[entryIndex] = VIHistoryEntry{vi, width};
}

void VIHistory::pushCount(uint32_t n) {
    countIndex = (countIndex + 1) % 3;
    counts[countIndex] = n;
}

uint32_t VIHistory::gameFrameRate() const {
    // Zero counts are refused first, which also avoids dividing by zero before the ring has
    // filled. Three counts of 2 give 30.
    if (counts[0] == 0 || counts[0] != counts[1] || counts[1] != counts[2]) return 0;
    return 60 / counts[0];
}

}  // namespace Prism
