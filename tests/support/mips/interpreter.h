#pragma once
// A small MIPS III interpreter on console memory (`rdram`) and a recomp_context, the reference
// that live-compiled code is held against. Written from the instruction set's published
// behaviour, decoding the words itself, and following the system's own rules where it settles a
// case its own way:
//  - 32-bit operations read the low 32 bits of their inputs and sign-extend the result, whatever
//    the upper bits held; sra/srav shift the whole 64-bit value and keep its low word;
//  - memory: a console address's low 32 bits pick the byte (recomp/memory.h's byte order);
//  - float registers: a single operand of arithmetic is the low half of slot n, a double all of
//    slot n; word moves (mtc1, mfc1, lwc1, swc1, and the word forms of conversions) reach an odd
//    register's word in the high half of slot n - 1 when FR (status bit 26) is clear;
//  - compares: c.f, c.un, c.sf, c.ngle always false; the others test equal, less or less-equal,
//    false when an input is NaN; one condition bit;
//  - float-to-integer conversions: round half away from zero for round, the current mode for
//    cvt; NaN, infinities and out-of-range results give 0x80000000 / 0x8000000000000000;
//  - divide by zero: hi = the dividend, lo = -1 (or 1 for a negative signed dividend); ddiv of
//    the most negative value by -1 divides by 1;
//  - an arithmetic input that is NaN comes out quieted, the first when both are (the processor
//    traps there; the host's rule stands);
//  - the FP control register keeps only the rounding mode (bits 0-1);
//  - jal/jalr/bgezal... write ra as the processor does; calls run interpreted.
// The host's rounding mode is set from the control register around every float operation.
#include <cstdint>
#include <string>

#include "recomp/context.h"

namespace kit::mips {

class Interpreter {
public:
    Interpreter(uint8_t* rdram, recomp_context* ctx) : rdram_(rdram), ctx_(ctx) {}

    // Runs the function at `entry` (ra set to a return marker) until it returns. False, with
    // `error` set, for an instruction it does not model or when `max_steps` run out.
    bool run(uint32_t entry, uint64_t max_steps = 50'000'000);

    uint64_t hi = 0, lo = 0;
    bool condition = false;
    uint32_t fcr31 = 0;  // rounding mode in bits 0-1
    std::string error;
    uint64_t steps = 0;

private:
    bool step();
    uint32_t fetch(uint32_t address) const;
    uint64_t& gpr(uint32_t n);
    void set_gpr(uint32_t n, uint64_t v);
    uint32_t& word_reg(uint32_t n);  // an FPR's 32-bit word for moves
    float single(uint32_t n) const;
    double dbl(uint32_t n) const;
    void set_single(uint32_t n, float f);
    void set_double(uint32_t n, double d);
    bool cop1(uint32_t w);
    bool fail(const std::string& what);

    uint8_t* rdram_;
    recomp_context* ctx_;
    uint32_t pc_ = 0, npc_ = 0;
    uint64_t zero_sink_ = 0;
};

}  // namespace kit::mips
