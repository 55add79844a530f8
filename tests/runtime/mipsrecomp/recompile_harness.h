#pragma once
// Mods made of assembled functions, compiled with the function recompiler and the live
// generator, and run beside the kit's MIPS interpreter on the same starting state.
//
//   TestMod          functions at consecutive console addresses in one relocatable section,
//                    their words also written to rdram (where the interpreter reads them)
//   compile_mod      recompile_function over every function, then finish
//   RandomState      a seeded register file (general, float, FR mode, rounding mode) and a
//                    memory window
//   run_both         one state through the compiled function and the interpreter: registers,
//                    the window and the rounding mode must agree
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz.h"
#include "interpreter.h"
#include "kit.h"
#include "mips_encoder.h"
#include "mipsrecomp/generator.h"
#include "mipsrecomp/recompiler.h"
#include "recomp/context.h"
#include "recomp/fatal.h"
#include "recomp/sections.h"

namespace rctest {

using namespace MipsRecomp;

inline constexpr uint32_t code_base = 0x80400000u;   // the mod's section
inline constexpr uint32_t window_base = 0x80500000u;  // the memory the functions read and write
inline constexpr uint32_t window_size = 512;
inline const uint32_t local_section_table[1] = {code_base};

struct TestMod {
    SymbolContext context;
    uint32_t next = code_base;

    TestMod() {
        Section s;
        s.ram_addr = code_base;
        s.rom_addr = 0;
        s.size = 0x10000;
        s.relocatable = true;
        s.name = "mod_section_0";
        context.sections.push_back(s);
        context.binary.assign(s.size, 0);
        context.all_reference_sections_relocatable = true;
        context.skip_validating_reference_symbols = true;
    }
    // Adds a function at the next free address (or `at`); returns its index.
    std::size_t add(const std::vector<uint32_t>& words, const std::string& name = "", uint32_t at = 0) {
        const uint32_t address = at != 0 ? at : next;
        Function f;
        f.vram = address;
        f.rom = address - code_base;
        f.name = name;
        for (std::size_t i = 0; i < words.size(); i++) {
            f.words.push_back(__builtin_bswap32(words[i]));
            kit::w32(address + 4 * static_cast<uint32_t>(i), words[i]);
            const uint32_t off = f.rom + 4 * static_cast<uint32_t>(i);
            if (off + 4 <= context.binary.size())
                for (int b = 0; b < 4; b++) context.binary[off + b] = static_cast<uint8_t>(words[i] >> (24 - 8 * b));
        }
        const std::size_t index = context.functions.size();
        context.functions.push_back(std::move(f));
        context.functions_by_vram[address].push_back(index);
        next = std::max(next, address + 4 * static_cast<uint32_t>(words.size()));
        next = (next + 15) & ~15u;
        return index;
    }
    // Big-endian words written into the mod's binary and rdram at `address` (a data table).
    void data(uint32_t address, const std::vector<uint32_t>& words) {
        for (std::size_t i = 0; i < words.size(); i++) {
            kit::w32(address + 4 * static_cast<uint32_t>(i), words[i]);
            const uint32_t off = address - code_base + 4 * static_cast<uint32_t>(i);
            for (int b = 0; b < 4; b++) context.binary[off + b] = static_cast<uint8_t>(words[i] >> (24 - 8 * b));
        }
        next = std::max(next, (address + 4 * static_cast<uint32_t>(words.size()) + 15) & ~15u);
    }
};

inline LiveGeneratorSetup default_setup() {
    LiveGeneratorSetup s;
    s.cop0_status_write = recomp::cop0_status_write;
    s.cop0_status_read = recomp::cop0_status_read;
    s.get_function = recomp::get_function;
    s.switch_error = recomp::switch_error;
    s.do_break = recomp::do_break;
    s.local_section_addresses = local_section_table;
    return s;
}

// Every function recompiled (false at the first that fails) and the generator finished.
inline bool compile_mod(const TestMod& mod, LiveRecompilerOutput& out, const LiveGeneratorSetup& setup = default_setup()) {
    configure_decoder();  // as the runtime does at start
    LiveGenerator gen(mod.context.functions.size(), setup);
    std::ostringstream text;
    bool ok = true;
    for (std::size_t i = 0; i < mod.context.functions.size() && ok; i++)
        ok = recompile_function(gen, mod.context, i, text, nullptr, true);
    gen.finish(out);
    return ok && out.good;
}

// --- Random states ------------------------------------------------------------------------

inline uint64_t random_gpr(std::mt19937& rng) {
    static constexpr uint64_t edges[] = {0, 1, 2, 3, 7, 31, 32, 63, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF,
                                         0xFFFFFFFF80000000ull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFF9ull,
                                         0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull, 0x00000000FFFFFFFFull};
    switch (rng() % 4) {
        case 0: return edges[rng() % std::size(edges)];
        case 1: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(rng())));  // a proper word
        case 2: return rng() % 200;
        default: return (uint64_t{rng()} << 32) | rng();
    }
}

inline float random_float(std::mt19937& rng) {
    static constexpr float edges[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, 2.5f, -2.5f, 3.5f, 1.0f, -1.0f,
                                      3e9f, -3e9f, 2147483520.0f, -2147483648.0f, 1e20f, -1e20f,
                                      __builtin_inff(), -__builtin_inff(), 1e-40f};
    switch (rng() % 5) {
        case 0: return edges[rng() % std::size(edges)];
        case 1: return static_cast<float>(static_cast<int32_t>(rng() % 2001) - 1000) / 4.0f;
        case 2: return rng() % 64 == 0 ? __builtin_nanf("") : static_cast<float>(static_cast<int32_t>(rng())) / 7.0f;
        default: return std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng);
    }
}
inline double random_double(std::mt19937& rng) {
    static constexpr double edges[] = {0.0, -0.0, 0.5, -0.5, 2.5, -2.5, 2147483647.5, -2147483648.5, 3e9, -3e9,
                                       1e19, -1e19, 9.3e18, __builtin_inf(), -__builtin_inf()};
    switch (rng() % 4) {
        case 0: return edges[rng() % std::size(edges)];
        case 1: return static_cast<double>(static_cast<int32_t>(rng() % 2001) - 1000) / 4.0;
        case 2: return rng() % 64 == 0 ? __builtin_nan("") : static_cast<double>(static_cast<int32_t>(rng())) / 3.0;
        default: return std::uniform_real_distribution<double>(-1e9, 1e9)(rng);
    }
}

struct RandomState {
    recomp_context ctx{};
    bool fr = false;
    uint32_t rounding = 0;
    std::vector<uint8_t> window;  // console-order bytes of the window
};

// `pointer_regs` hold window addresses (8-byte aligned, sign-extended) instead of random values.
inline RandomState random_state(std::mt19937& rng, std::initializer_list<int> pointer_regs = {}) {
    RandomState s;
    s.fr = rng() % 2 == 1;
    s.rounding = rng() % 4;
    for (int r = 1; r < 32; r++) s.ctx.gpr[r] = random_gpr(rng);
    for (int r : pointer_regs)
        s.ctx.gpr[r] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(window_base + 64 + 8 * (rng() % 40))));
    for (auto& f : s.ctx.fpr) {
        if (rng() % 2 == 0) {
            f.d = random_double(rng);
        } else {
            const float lo = random_float(rng), hi = random_float(rng);
            std::memcpy(&f.u32.lo, &lo, 4);
            std::memcpy(&f.u32.hi, &hi, 4);
        }
    }
    s.window.resize(window_size);
    for (uint8_t& b : s.window) b = static_cast<uint8_t>(rng());
    return s;
}

// A context holding the state's registers, its odd-register pointer following its FR mode.
inline void load_context(const RandomState& s, recomp_context& ctx) {
    recomp::init_context(&ctx);
    if (s.fr) recomp::cop0_status_write(&ctx, 0x04000000u);
    std::memcpy(ctx.gpr, s.ctx.gpr, sizeof ctx.gpr);
    std::memcpy(ctx.fpr, s.ctx.fpr, sizeof ctx.fpr);
}

inline int host_rounding(uint32_t mips_mode) {
    static constexpr int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    return modes[mips_mode & 3];
}

// Runs function `index` of `out` (compiled from `mod`) and the interpreter from state `s`;
// expects the same general registers (ra too unless `skip_ra`), float registers, window and
// rounding mode. Returns false on a difference (the failures name it).
inline bool run_both(const TestMod& mod, const LiveRecompilerOutput& out, std::size_t index, const RandomState& s,
                     const std::string& what, bool skip_ra = false) {
    uint8_t* rdram = kit::rdram();
    constexpr uint64_t marker = 0xFFFFFFFFFFFFFFF0ull;  // the interpreter's return marker in ra

    recomp_context compiled;
    load_context(s, compiled);
    compiled.gpr[31] = marker;
    kit::write_bytes(window_base, s.window.data(), s.window.size());
    std::fesetround(host_rounding(s.rounding));
    out.functions[index](rdram, &compiled);
    const int host_after = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const std::vector<uint8_t> compiled_window = kit::read_bytes(window_base, window_size);

    recomp_context interpreted;
    load_context(s, interpreted);
    kit::write_bytes(window_base, s.window.data(), s.window.size());
    kit::mips::Interpreter interp(rdram, &interpreted);
    interp.fcr31 = s.rounding;
    const bool ran = interp.run(mod.context.functions[index].vram);
    EXPECT_TRUE(ran) << what << ": " << interp.error;
    if (!ran) return false;
    const std::vector<uint8_t> interpreted_window = kit::read_bytes(window_base, window_size);

    bool same = true;
    for (int r = 1; r < 32; r++) {
        if (r == 31 && skip_ra) continue;
        if (compiled.gpr[r] != interpreted.gpr[r]) {
            ADD_FAILURE() << what << ": gpr " << r << " compiled 0x" << std::hex << compiled.gpr[r] << " interpreted 0x"
                          << interpreted.gpr[r];
            same = false;
        }
    }
    for (int r = 0; r < 32; r++) {
        if (compiled.fpr[r].u64 != interpreted.fpr[r].u64) {
            ADD_FAILURE() << what << ": fpr " << r << " compiled 0x" << std::hex << compiled.fpr[r].u64
                          << " interpreted 0x" << interpreted.fpr[r].u64;
            same = false;
        }
    }
    if (compiled_window != interpreted_window) {
        for (uint32_t k = 0; k < window_size; k++)
            if (compiled_window[k] != interpreted_window[k]) {
                ADD_FAILURE() << what << ": window byte " << k << " compiled " << int{compiled_window[k]}
                              << " interpreted " << int{interpreted_window[k]};
                break;
            }
        same = false;
    }
    if (host_after != host_rounding(interp.fcr31)) {
        ADD_FAILURE() << what << ": rounding mode after the run differs";
        same = false;
    }
    return same;
}

// The words of a function as text, for failure messages.
inline std::string listing(const std::vector<uint32_t>& words, uint32_t address) {
    std::string s;
    for (std::size_t i = 0; i < words.size(); i++)
        s += "\n  " + disassemble(decode(words[i], address + 4 * static_cast<uint32_t>(i)));
    return s;
}

}  // namespace rctest
