/*
 * Sets up console memory for audio tests, runs audio tasks on it and reads the results back.
 * plant_ucode_data comes first, since run_raw points the task at that segment; run_list writes a
 * command list and hands it to run_raw. The dmem functions work on the signal processor's memory
 * as it is now, while set_sample_area and the plant_dmem functions change the planted segment and
 * so take effect with the next run. Fixture blocks come from one shared pointer that audio_alloc
 * moves up and audio_reset moves back.
 */
#include "audio_kit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kit.h"
#include "rsp/rsp.h"

namespace audiokit {
namespace {

uint32_t g_next = area_base;

// The sixteen command handlers in opcode order.
constexpr uint16_t kHandlers[16] = {0x1118, 0x1470, 0x11DC, 0x1B38, 0x1214, 0x187C, 0x1254, 0x12D0,
                                    0x12EC, 0x1328, 0x140C, 0x1294, 0x1E24, 0x138C, 0x170C, 0x144C};

// Offsets count from the start of the planted segment, and the low 16 bits of v are stored.
void put_half(uint32_t offset, int32_t v) { kit::w16(ucode_data_address + offset, static_cast<uint16_t>(v)); }

}  // namespace

void plant_ucode_data(const UcodeValues& v) {
    // Clearing the whole segment also drops what set_ucode_half, plant_dmem_h or plant_dmem_b
    // wrote before, so such changes must come after this call.
    for (uint32_t i = 0; i < 0xF80; i += 4) kit::w32(ucode_data_address + i, 0);
    put_half(0x08, v.output_scale);
    put_half(0x0A, v.residual_weight);
    put_half(0x0C, v.unity_gain);
    for (uint32_t op = 0; op < 16; op++) put_half(0x10 + 2 * op, kHandlers[op]);
    // Mask k picks one nibble of a 16-bit word and multiplier k moves it to the top: 0x0F00 * 16
    // and 0x000F * 4096 both give 0xF000.
    const uint16_t masks[4] = {0xF000, 0x0F00, 0x00F0, 0x000F};
    const uint16_t mults[4] = {1, 16, 256, 4096};
    for (uint32_t k = 0; k < 4; k++) {
        put_half(0x30 + 2 * k, masks[k]);
        put_half(0x38 + 2 * k, mults[k]);
    }
    for (uint32_t k = 0; k < 8; k++) {
        put_half(0x40 + 2 * k, static_cast<int32_t>(2 * (k + 1)));  // L
        put_half(0x50 + 2 * k, 1);                                  // U
        // Group g has a 1 in lanes g and g + 4 and 0 elsewhere; for g = 1 these are lanes 1 and 5.
        for (uint32_t g = 0; g < 4; g++) put_half(0x70 + 16 * g + 2 * k, k % 4 == g ? 1 : 0);
    }
    put_half(0x60, 0);
    put_half(0x64, 2);
    put_half(0x68, 8);
    for (uint32_t e = 0; e < 64; e++) {
        int32_t c[4] = {0, 0x7FFF, 0, 0};
        if (v.table == ResampleTable::cubic) {
            // Entry e holds the weights for a point e/64 of the way from the second tap to the
            // third. They add up to 1: for e = 32 they are -0.0625, 0.5625, 0.5625 and -0.0625,
            // stored as -2048, 18431, 18431 and -2048.
            const double f = e / 64.0;
            const double w[4] = {(-f * f * f + 2 * f * f - f) / 2, (3 * f * f * f - 5 * f * f + 2) / 2,
                                 (-3 * f * f * f + 4 * f * f + f) / 2, (f * f * f - f * f) / 2};
            for (int t = 0; t < 4; t++) c[t] = static_cast<int32_t>(std::lround(w[t] * 32767.0));
        }
        for (uint32_t t = 0; t < 4; t++) put_half(0xC0 + 8 * e + 2 * t, c[t]);
    }
}

void set_ucode_half(uint32_t offset, uint16_t value) { put_half(offset, value); }

int32_t run_raw(uint32_t list, int32_t size) {
    // Fields not set below must read as zero, whatever an earlier task left there.
    for (uint32_t i = 0; i < 64; i += 4) kit::w32(task_address + i, 0);
    kit::w32(task_address + 0x00, 2);
    kit::w32(task_address + 0x10, 0x80001000u);
    kit::w32(task_address + 0x18, ucode_data_address);
    // The same size that plant_ucode_data clears and fills.
    kit::w32(task_address + 0x1C, 0xF80);
    kit::w32(task_address + 0x30, list);
    kit::w32(task_address + 0x34, static_cast<uint32_t>(size));
    return rsp::run_audio_task(kit::rdram(), task_address);
}

int32_t run_list(const std::vector<Command>& cmds, uint32_t list) {
    uint32_t p = list;
    for (const auto& [w0, w1] : cmds) {
        kit::w32(p, w0);
        kit::w32(p + 4, w1);
        p += 8;
    }
    // The task wants the size in bytes, so three commands give 24.
    return run_raw(list, static_cast<int32_t>(8 * cmds.size()));
}

// Data memory is held as little-endian 32-bit words, so big-endian byte 0 sits at index 3 and byte
// 5 at index 6. The mask wraps addresses at 4 KiB.
uint8_t dmem_b(uint32_t a) { return rsp::dmem()[(a & 0xFFF) ^ 3]; }
// Put together from single bytes, so odd addresses work and a value may cross a word boundary.
int16_t dmem_h(uint32_t a) { return static_cast<int16_t>((dmem_b(a) << 8) | dmem_b(a + 1)); }
uint32_t dmem_w(uint32_t a) {
    // Both halves go through uint16_t, or a negative low half would spread its sign over the high
    // one.
    return (static_cast<uint32_t>(static_cast<uint16_t>(dmem_h(a))) << 16) | static_cast<uint16_t>(dmem_h(a + 2));
}
void dmem_sb(uint32_t a, uint8_t v) { rsp::dmem()[(a & 0xFFF) ^ 3] = v; }
void dmem_sh(uint32_t a, int16_t v) {
    dmem_sb(a, static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    dmem_sb(a + 1, static_cast<uint8_t>(v));
}

std::vector<int16_t> sample_area(uint32_t offset, uint32_t n) {
    std::vector<int16_t> v(n);
    // The offset is in bytes and i in samples: offset 16 and i = 3 read address 0x5D6.
    for (uint32_t i = 0; i < n; i++) v[i] = dmem_h(0x5C0 + offset + 2 * i);
    return v;
}

void set_sample_area(uint32_t offset, const std::vector<int16_t>& v) {
    for (uint32_t i = 0; i < v.size(); i++) plant_dmem_h(0x5C0 + offset + 2 * i, v[i]);
}

void plant_dmem_h(uint32_t a, int16_t v) { put_half(a & 0xFFF, v); }
void plant_dmem_b(uint32_t a, uint8_t v) { kit::w8(ucode_data_address + (a & 0xFFF), v); }

uint32_t audio_alloc(uint32_t size, uint32_t align) {
    // Rounds up to the alignment, which must be a power of two: 0x80100005 with 16 becomes
    // 0x80100010.
    const uint32_t a = (g_next + align - 1) & ~(align - 1);
    if (a + size > area_end) {
        std::fprintf(stderr, "audio kit: fixture area exhausted\n");
        std::abort();
    }
    g_next = a + size;
    // Blocks are handed out again after audio_reset, so old contents have to be wiped here.
    // Clearing goes by whole words.
    for (uint32_t i = 0; i < size; i += 4) kit::w32(a + i, 0);
    return a;
}

// Addresses given out earlier will be given out again, so nothing allocated before this call may
// still be in use.
void audio_reset() { g_next = area_base; }

void write_samples(uint32_t address, const std::vector<int16_t>& v) {
    for (uint32_t i = 0; i < v.size(); i++) kit::w16(address + 2 * i, static_cast<uint16_t>(v[i]));
}

std::vector<int16_t> read_samples(uint32_t address, uint32_t n) {
    std::vector<int16_t> v(n);
    for (uint32_t i = 0; i < n; i++) v[i] = static_cast<int16_t>(kit::r16(address + 2 * i));
    return v;
}

void plant_synth_data() {
    // Pan table: a falling quarter cosine, full left gain at pan 0.
    for (uint32_t p = 0; p < 128; p++)
        kit::w16(0x800E5010u + 2 * p, static_cast<uint16_t>(std::lround(32767.0 * std::cos(p / 127.0 * M_PI / 2))));
    // Microseconds to samples.
    kit::wf64(0x800D6E80u, 1000000.0);
    kit::wf64(0x800D6E88u, 0.0);
    kit::wf64(0x800D6E90u, 1000000.0);
    kit::wf64(0x800D6E98u, 0.5);
    // Ramp rates: a^(8 / count) from a table of log2 over the mantissa's top bits.
    for (int j = 0; j < 8; j++) kit::wf64(0x800D6F40u + 8 * j, std::log2((j + 8) / 16.0));
    // The position in the list fixes the address: log(2), at index 6, lands at 0x800D6FB0.
    const double c[10] = {1.0, 65536.0, 1.0, 0.5, 0.5, 16.0, std::log(2.0), 65536.0, 1.0, 65536.0};
    for (int j = 0; j < 10; j++) kit::wf64(0x800D6F80u + 8 * j, c[j]);
    kit::wf64(0x800D6F28u, 1.0);
    kit::wf64(0x800D6F30u, 0.5);
    kit::wf64(0x800D6F38u, 0.5);
    kit::wf64(0x800D6FD0u, 1.99996);
    // Effect unit.
    kit::wf64(0x800D6EA0u, 16384.0);
    kit::wf64(0x800D6EC0u, 16384.0);
    kit::wf64(0x800D6EC8u, 1000.0);
    kit::wf64(0x800D6ED0u, 4294967296.0);
    kit::wf64(0x800D7020u, 1000.0);
    kit::wf64(0x800D7028u, 4294967296.0);
    kit::wf64(0x800D7030u, 1.0);
    kit::wf64(0x800D7038u, 2.0);
    kit::wf64(0x800D7040u, 4.0);
    kit::wf64(0x800D7048u, 1.0);
}

// Kinds outside 1 to 5 share the last address, so planting kind 8 replaces a preset planted as
// kind 7.
uint32_t preset_address(int kind) {
    switch (kind) {
    case 1: return 0x800E4E80u;
    case 2: return 0x800E4EE8u;
    case 3: return 0x800E4F98u;
    case 4: return 0x800E4FC0u;
    case 5: return 0x800E4F70u;
    default: return 0x800E4FE8u;
    }
}

// A table takes 8 bytes plus 32 per section, and the caller has to keep within the gap to the next
// one. Kind 1 has room for three sections (104 bytes), kind 3 for one.
void plant_preset(int kind, int32_t length, const std::vector<Section>& sections) {
    uint32_t p = preset_address(kind);
    kit::w32(p, static_cast<uint32_t>(sections.size()));
    kit::w32(p + 4, static_cast<uint32_t>(length));
    p += 8;
    for (const Section& s : sections) {
        // The words follow the field order of Section, and the table is read by position.
        const int32_t words[8] = {s.input, s.output, s.fbcoef, s.ffcoef, s.gain, s.chorus_rate, s.chorus_depth, s.lowpass};
        for (int32_t w : words) {
            kit::w32(p, static_cast<uint32_t>(w));
            p += 4;
        }
    }
}

}  // namespace audiokit
