// The projection's light samples, read from the light records of the geometry state.
#include <algorithm>
#include <bit>
#include <cstring>

#include "framebuffers/projection.h"
#include "gbi/console_memory.h"
#include "gbi/rsp.h"

namespace Prism {

namespace {

// Console byte k of a light record kept with 32-bit words in host order.
uint8_t lightByte(const RSP& rsp, uint32_t index, uint32_t k) { return consoleByte(rsp.lights[index], k); }

// The bits of a direction's three floats, a zero's sign dropped (adding zero turns -0 into
// +0, which compares equal to it); false for a direction that equals none (a component not a
// number).
bool directionBits(const float4& d, uint32_t (&bits)[3]) {
    if (d.x != d.x || d.y != d.y || d.z != d.z) return false;
    bits[0] = std::bit_cast<uint32_t>(d.x + 0.0f);
    bits[1] = std::bit_cast<uint32_t>(d.y + 0.0f);
    bits[2] = std::bit_cast<uint32_t>(d.z + 0.0f);
    return true;
}

uint32_t directionHash(const uint32_t (&bits)[3]) {
    const uint64_t h = bits[0] * 0x9E3779B97F4A7C15ull ^ bits[1] * 0xC2B2AE3D27D4EB4Full ^ bits[2] * 0x165667B19E3779F9ull;
    return static_cast<uint32_t>(h >> 32);
}

}  // namespace

// The slot of the table holding the first sample of the direction `bits`, or the free slot
// where it would go.
uint32_t& Projection::lightSampleSlot(const uint32_t (&bits)[3]) {
    const uint32_t mask = static_cast<uint32_t>(lightSampleSlots.size()) - 1;
    for (uint32_t at = directionHash(bits) & mask;; at = (at + 1) & mask) {
        uint32_t& slot = lightSampleSlots[at];
        if (slot == 0) return slot;
        // Indexed samples have comparable directions.
        uint32_t other[3] = {};
        directionBits(lightSamples[slot - 1].direction, other);
        if (other[0] == bits[0] && other[1] == bits[1] && other[2] == bits[2]) return slot;
    }
}

// Takes the samples past the indexed ones into the table, growing it to keep it at most half
// full (a sample whose direction is there already is never found, as a scan from the front
// would not find it either).
void Projection::indexLightSamples() {
    if (indexedLightSamples > lightSamples.size()) {
        std::fill(lightSampleSlots.begin(), lightSampleSlots.end(), 0u);
        indexedLightSamples = 0;
    }
    if (2 * (lightSamples.size() + 1) > lightSampleSlots.size()) {
        size_t size = std::max<size_t>(lightSampleSlots.size(), 64);
        while (2 * (lightSamples.size() + 1) > size) size *= 2;
        lightSampleSlots.assign(size, 0u);
        indexedLightSamples = 0;
    }
    for (; indexedLightSamples < lightSamples.size(); indexedLightSamples++) {
        uint32_t bits[3];
        if (!directionBits(lightSamples[indexedLightSamples].direction, bits)) continue;
        uint32_t& slot = lightSampleSlot(bits);
        if (slot == 0) slot = indexedLightSamples + 1;
    }
}

namespace {

// addLightSample past the remembered record: the colour and direction worked out, added to the
// first sample of that direction or to a new one, and remembered. Out of line, so that the
// remembered case keeps a small frame.
[[gnu::noinline]] void addLightSampleOfRecord(Projection& projection, const RSP& rsp, uint32_t index, uint64_t record) {
    Projection::LightSampleMemo& memo = projection.lightSampleMemos[index];
    const float r = lightByte(rsp, index, 0) / 255.0f;
    const float g = lightByte(rsp, index, 1) / 255.0f;
    const float b = lightByte(rsp, index, 2) / 255.0f;
    float4 d;
    d.x = static_cast<int8_t>(lightByte(rsp, index, 8)) / 127.0f;
    d.y = static_cast<int8_t>(lightByte(rsp, index, 9)) / 127.0f;
    d.z = static_cast<int8_t>(lightByte(rsp, index, 10)) / 127.0f;
    const float w = r * r + g * g + b * b;
    // The first sample of an equal direction takes the colour.
    projection.indexLightSamples();
    uint32_t bits[3];
    const bool comparable = directionBits(d, bits);
    if (comparable) {
        if (const uint32_t slot = projection.lightSampleSlot(bits); slot != 0) {
            LightSample& s = projection.lightSamples[slot - 1];
            s.colorSum.x += r * w;
            s.colorSum.y += g * w;
            s.colorSum.z += b * w;
            s.weight += w;
            memo = {record, slot, s.direction, r * w, g * w, b * w, w};
            return;
        }
    }
    LightSample s;
    s.direction = d;
    s.colorSum = {r * w, g * w, b * w, 0.0f};
    s.weight = w;
    projection.lightSamples.push_back(s);
    // A direction that is not comparable is never found again: it gets a new sample each time.
    if (comparable) memo = {record, static_cast<uint32_t>(projection.lightSamples.size()), d, r * w, g * w, b * w, w};
    // Indexed at the next look-up, with the table grown when it must.
}

}  // namespace

void Projection::addLightSample(const RSP& rsp, uint32_t index, bool skipPointLights) {
    if (index >= 8) return;
    if (skipPointLights && lightByte(rsp, index, 3) != 0) return;
    // The same colour and direction as this slot's last record: the same sample takes the same
    // amounts (the first sample of a direction stays the first).
    // Console bytes 0-2 and 8-10 are the high three bytes of the record's first and third
    // host-order words; the low bytes are set, so no record is 0.
    uint32_t first, third;
    std::memcpy(&first, rsp.lights[index], 4);
    std::memcpy(&third, rsp.lights[index] + 8, 4);
    const uint64_t record = uint64_t{first | 0xFFu} << 32 | (third | 0xFFu);
    const LightSampleMemo& memo = lightSampleMemos[index];
    if (memo.record == record && memo.slot - 1u < lightSamples.size()) {
        LightSample& s = lightSamples[memo.slot - 1];
        if (std::bit_cast<uint32_t>(s.direction.x) == std::bit_cast<uint32_t>(memo.direction.x) &&
            std::bit_cast<uint32_t>(s.direction.y) == std::bit_cast<uint32_t>(memo.direction.y) &&
            std::bit_cast<uint32_t>(s.direction.z) == std::bit_cast<uint32_t>(memo.direction.z)) {
            s.colorSum.x += memo.red;
            s.colorSum.y += memo.green;
            s.colorSum.z += memo.blue;
            s.weight += memo.weight;
            return;
        }
    }
    addLightSampleOfRecord(*this, rsp, index, record);
}

void Projection::addAmbientSample(const RSP& rsp, uint32_t index) {
    if (index >= 8) return;
    ambientSum.x += lightByte(rsp, index, 0) / 255.0f;
    ambientSum.y += lightByte(rsp, index, 1) / 255.0f;
    ambientSum.z += lightByte(rsp, index, 2) / 255.0f;
    ambientCount++;
}

}  // namespace Prism
