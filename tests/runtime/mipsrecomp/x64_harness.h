#pragma once
// Runs instructions written by our x86-64 emitter on a machine state the test chooses: every
// general register but rsp, the low 64 bits of every xmm register and 256 bytes of memory are
// loaded before the instructions and read back after them. The flags x86 sets for a subtraction
// and which condition holds on them; random states and checks of bodies against references
// written in C++.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <functional>
#include <string>
#include <vector>

#include "fuzz.h"
#include "mipsrecomp/x64_emitter.h"

namespace x64test {

using namespace MipsRecomp::x64;
using Alu = Emitter::Alu;
using Shift = Emitter::Shift;
using FloatOp = Emitter::FloatOp;

inline constexpr Reg all_regs[16] = {Reg::rax, Reg::rcx, Reg::rdx, Reg::rbx, Reg::rsp, Reg::rbp, Reg::rsi, Reg::rdi,
                                     Reg::r8,  Reg::r9,  Reg::r10, Reg::r11, Reg::r12, Reg::r13, Reg::r14, Reg::r15};
// The registers that can hold test values (rsp holds the harness's stack).
inline constexpr Reg value_regs[15] = {Reg::rax, Reg::rcx, Reg::rdx, Reg::rbx, Reg::rbp, Reg::rsi, Reg::rdi, Reg::r8,
                                       Reg::r9,  Reg::r10, Reg::r11, Reg::r12, Reg::r13, Reg::r14, Reg::r15};

inline int n(Reg r) { return static_cast<int>(r); }
inline int n(Xmm r) { return static_cast<int>(r); }
inline Xmm xmm(int i) { return static_cast<Xmm>(i); }

inline const char* name64(Reg r) {
    static const char* const names[] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                        "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
    return names[n(r)];
}
inline const char* name32(Reg r) {
    static const char* const names[] = {"eax", "ecx", "edx",  "ebx",  "esp",  "ebp",  "esi",  "edi",
                                        "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
    return names[n(r)];
}
inline const char* name16(Reg r) {
    static const char* const names[] = {"ax",  "cx",  "dx",   "bx",   "sp",   "bp",   "si",   "di",
                                        "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
    return names[n(r)];
}
inline const char* name8(Reg r) {
    static const char* const names[] = {"al",  "cl",  "dl",   "bl",   "spl",  "bpl",  "sil",  "dil",
                                        "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
    return names[n(r)];
}
inline std::string xmm_name(Xmm x) { return "xmm" + std::to_string(n(x)); }

struct Machine {
    uint64_t gpr[16] = {};  // rsp's entry is not used
    uint64_t xmm[16] = {};
    alignas(16) uint8_t mem[256] = {};
};
inline constexpr int32_t xmm_offset = offsetof(Machine, xmm);
inline constexpr int32_t mem_offset = offsetof(Machine, mem);

// What runs between loading and reading back the state. With `stack_window` the state's memory
// is copied to [rsp, rsp + 256) for the body (for rsp-based operands) and back after it.
struct Body {
    std::function<void(Emitter&)> emit;
    bool stack_window = false;
};

// Writes the loading and reading back around a body: a function (Machine*) -> void.
inline void emit_harness(Emitter& e, const Body& body) {
    const int32_t window = body.stack_window ? 256 : 0;
    for (Reg r : {Reg::rbx, Reg::rbp, Reg::r12, Reg::r13, Reg::r14, Reg::r15}) e.push(r);
    e.push(Reg::rdi);  // the state, for after the body
    if (body.stack_window) {
        e.alu_imm(Alu::sub, Width::b64, Reg::rsp, window);
        for (int32_t k = 0; k < 256; k += 8) {
            e.load(Width::b64, Reg::rax, at(Reg::rdi, mem_offset + k));
            e.store(Width::b64, at(Reg::rsp, k), Reg::rax);
        }
    }
    for (int i = 0; i < 16; i++) e.fload(true, xmm(i), at(Reg::rdi, xmm_offset + 8 * i));
    for (Reg r : value_regs)
        if (r != Reg::rdi) e.load(Width::b64, r, at(Reg::rdi, 8 * n(r)));
    e.load(Width::b64, Reg::rdi, at(Reg::rdi, 8 * n(Reg::rdi)));
    body.emit(e);
    for (Reg r : value_regs) e.push(r);
    constexpr int32_t pushed = 15 * 8;
    e.load(Width::b64, Reg::rax, at(Reg::rsp, pushed + window));
    for (int k = 0; k < 15; k++) {
        e.load(Width::b64, Reg::rcx, at(Reg::rsp, (14 - k) * 8));
        e.store(Width::b64, at(Reg::rax, 8 * n(value_regs[k])), Reg::rcx);
    }
    for (int i = 0; i < 16; i++) e.fstore(true, at(Reg::rax, xmm_offset + 8 * i), xmm(i));
    if (body.stack_window) {
        for (int32_t k = 0; k < 256; k += 8) {
            e.load(Width::b64, Reg::rcx, at(Reg::rsp, pushed + k));
            e.store(Width::b64, at(Reg::rax, mem_offset + k), Reg::rcx);
        }
    }
    e.alu_imm(Alu::add, Width::b64, Reg::rsp, pushed + window);
    e.pop(Reg::rdi);
    for (Reg r : {Reg::r15, Reg::r14, Reg::r13, Reg::r12, Reg::rbp, Reg::rbx}) e.pop(r);
    e.ret();
}

// Harness functions for several bodies in one code block (mapping code is slow on some
// machines: one block per batch keeps the tests quick).
class Harness {
public:
    explicit Harness(const std::vector<Body>& bodies) {
        Emitter e;
        for (const Body& body : bodies) {
            const Label entry = e.new_label();
            e.bind(entry);
            entries_.push_back(entry);
            emit_harness(e, body);
        }
        ok_ = e.generate(code_);
        for (Label& entry : entries_) offsets_.push_back(e.label_offset(entry));
    }
    explicit Harness(const std::function<void(Emitter&)>& body, bool stack_window = false)
        : Harness(std::vector<Body>{{body, stack_window}}) {}
    bool ok() const { return ok_; }
    void run(Machine& m, std::size_t body = 0) const {
        reinterpret_cast<void (*)(Machine*)>(code_.address(offsets_[body]))(&m);
    }
    const CodeBlock& code() const { return code_; }

private:
    CodeBlock code_;
    std::vector<Label> entries_;
    std::vector<uint32_t> offsets_;
    bool ok_ = false;
};

// The flags of a - b at a width of 32 or 64 bits (what cmp sets).
struct Flags {
    bool cf, zf, sf, of, pf;
};
inline Flags sub_flags(uint64_t a, uint64_t b, bool wide) {
    const uint64_t mask = wide ? ~uint64_t{0} : 0xFFFFFFFFu;
    const uint64_t sign = wide ? uint64_t{1} << 63 : uint64_t{1} << 31;
    a &= mask;
    b &= mask;
    const uint64_t r = (a - b) & mask;
    return {a < b, r == 0, (r & sign) != 0, ((a ^ b) & (a ^ r) & sign) != 0, __builtin_parity(r & 0xFF) == 0};
}
inline bool holds(Cond c, const Flags& f) {
    bool v = false;
    switch (static_cast<Cond>(static_cast<uint8_t>(c) & ~1)) {
        case Cond::overflow: v = f.of; break;
        case Cond::below: v = f.cf; break;
        case Cond::equal: v = f.zf; break;
        case Cond::below_equal: v = f.cf || f.zf; break;
        case Cond::sign: v = f.sf; break;
        case Cond::parity: v = f.pf; break;
        case Cond::less: v = f.sf != f.of; break;
        case Cond::less_equal: v = f.zf || f.sf != f.of; break;
        default: break;
    }
    return (static_cast<uint8_t>(c) & 1) ? !v : v;
}

// --- Random states and checks against references ----------------------------------------

inline constexpr uint64_t emitter_edges[] = {0,
                                      1,
                                      0x7F,
                                      0x80,
                                      0xFF,
                                      0x7FFF,
                                      0x8000,
                                      0xFFFF,
                                      0x7FFFFFFF,
                                      0x80000000,
                                      0xFFFFFFFF,
                                      0x100000000,
                                      0x7FFFFFFFFFFFFFFF,
                                      0x8000000000000000,
                                      0xFFFFFFFFFFFFFFFE,
                                      0xFFFFFFFFFFFFFFFF};

// A value: one of the edges a third of the time, else random bits.
inline uint64_t emitter_value(std::mt19937& rng) {
    if (rng() % 3 == 0) return emitter_edges[rng() % std::size(emitter_edges)];
    return (uint64_t{rng()} << 32) | rng();
}

inline Machine random_machine(std::mt19937& rng) {
    Machine m;
    for (uint64_t& r : m.gpr) r = emitter_value(rng);
    for (uint64_t& x : m.xmm) x = (uint64_t{rng()} << 32) | rng();
    for (uint8_t& b : m.mem) b = static_cast<uint8_t>(rng());
    return m;
}

// The registers (and memory) of two states, with the differences named.
inline void expect_same_state(const Machine& expected, const Machine& actual, const std::string& what) {
    for (Reg r : value_regs)
        EXPECT_EQ(expected.gpr[n(r)], actual.gpr[n(r)]) << what << ": " << name64(r);
    for (int i = 0; i < 16; i++) EXPECT_EQ(expected.xmm[i], actual.xmm[i]) << what << ": xmm" << i;
    EXPECT_EQ(0, std::memcmp(expected.mem, actual.mem, sizeof expected.mem)) << what << ": memory";
}

inline uint64_t low32(uint64_t v) { return v & 0xFFFFFFFFu; }
inline uint64_t sext32(uint64_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// One body with its reference: `reference` turns a copy of the input into the expected output;
// `prepare` (optional) adjusts a random input first.
struct Check {
    std::string what;
    Body body;
    std::function<void(Machine&)> reference;
    std::function<void(Machine&)> prepare = {};
};

// Runs every check (all in one code block) on `cases` random states each.
inline void run_checks(kit::Fuzz& fuzz, const std::vector<Check>& checks, int cases) {
    std::vector<Body> bodies;
    for (const Check& c : checks) bodies.push_back(c.body);
    Harness h(bodies);
    ASSERT_TRUE(h.ok()) << checks.front().what;
    for (std::size_t i = 0; i < checks.size(); i++) {
        for (int k = 0; k < cases; k++) {
            Machine in = random_machine(fuzz.rng);
            if (checks[i].prepare) checks[i].prepare(in);
            Machine expected = in;
            checks[i].reference(expected);
            h.run(in, i);
            expect_same_state(expected, in, checks[i].what);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

inline void check_body(kit::Fuzz& fuzz, const std::string& what, const std::function<void(Emitter&)>& body,
                const std::function<void(Machine&)>& reference, int cases,
                const std::function<void(Machine&)>& prepare = {}) {
    run_checks(fuzz, {{what, {body}, reference, prepare}}, cases);
}

}  // namespace x64test
