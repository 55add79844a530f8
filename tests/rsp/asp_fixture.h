/*
 * Resets console and audio memory before each test, plants the microcode data there, and packs
 * two-word commands, of which the buffer setters must precede the operations that read or write
 * those buffers.
 */
#pragma once
// Fixture of the microcode tests: console memory reset, the microcode data planted, and
// builders for the commands.
#include "audio_kit.h"
#include "kit.h"
#include "rsp/rsp.h"

namespace asptest {

using audiokit::Command;

class AspTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        audiokit::audio_reset();
        audiokit::plant_ucode_data(values_);
    }
    audiokit::UcodeValues values_{};
};

inline Command set_buffers(uint32_t in, uint32_t out, uint32_t count) { return {0x08000000u | in, out << 16 | count}; }
inline Command set_aux_buffers(uint32_t dry_r, uint32_t wet_l, uint32_t wet_r) {
    return {0x08080000u | dry_r, wet_l << 16 | wet_r};
}
inline Command set_segment(uint32_t seg, uint32_t base) { return {0x07000000u, seg << 24 | (base & 0xFFFFFF)}; }
// Only imm is masked, so a sign-extended negative gain fits, while flags above 0xFF would spill
// into the opcode.
inline Command op(uint32_t opcode, uint32_t flags, uint32_t imm, uint32_t w1) {
    return {opcode << 24 | flags << 16 | (imm & 0xFFFF), w1};
}
inline uint32_t phys(uint32_t address) { return address & 0x1FFFFFFF; }

}  // namespace asptest
