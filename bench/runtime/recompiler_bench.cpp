// The function recompiler and the code it makes:
//  - a table-driven CRC-32 (lbu, lw, xor, srl, andi, bne) over 8 MiB of rdram, live-compiled,
//    against the same function written as a game function and compiled by GCC; both results
//    are checked against zlib's crc32 of the bytes;
//  - compiling a generated 20,000-instruction mod (decode, analysis, generation, finish),
//    against capstone disassembling the same words.
#include <benchmark/benchmark.h>
#include <capstone.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "mips_encoder.h"
#include "mipsrecomp/generator.h"
#include "mipsrecomp/recompiler.h"
#include "recomp/context.h"
#include "recomp/memory.h"
#include "recomp/sections.h"

namespace {

// Measures the recompiler twice: by the speed of the code it makes and by the time it takes to
// make it. For the first, a fixture built once puts a lookup table and random data into rdram and
// compiles a hand-encoded CRC loop; both CRC benchmarks run through one driver that checks the
// answer. For the second, a random but repeatable mod is built once, then compiled by one
// benchmark and disassembled by the other. Small helpers shared by both halves build the symbol
// context that the recompiler reads.
constexpr uint32_t kCrcCode = 0x80400000u;
constexpr uint32_t kCrcTable = 0x80410000u;
constexpr uint32_t kCrcData = 0x81000000u;
constexpr uint32_t kCrcSize = 8u << 20;

}  // namespace

namespace game {
// The CRC-32 as game code has it: arguments in a0 (data), a1 (length), a2 (table), console
// byte order, the result in v0.
GAME_FUNC(bench_crc32_game) {
    uint32_t p = static_cast<uint32_t>(ctx->gpr[4]);
    // A length of zero makes end equal to p: the loop is skipped and the result is ~0xFFFFFFFF,
    // which is 0.
    const uint32_t end = p + static_cast<uint32_t>(ctx->gpr[5]);
    const uint32_t table = static_cast<uint32_t>(ctx->gpr[6]);
    uint32_t crc = 0xFFFFFFFFu;
    for (; p != end; p++) {
        const uint32_t b = recomp::mem_u8(rdram, p);
        // The low byte of crc picks the table word. With a first byte of 0x31, 0x31 ^ 0xFF is
        // 0xCE, so the word at table + 0x338 is read.
        crc = recomp::mem_u32(rdram, table + ((b ^ crc) & 0xFF) * 4) ^ (crc >> 8);
    }
    recomp::set_gpr32(ctx, 2, ~crc);
}
}  // namespace game

namespace {

using namespace kit::mips;
using namespace MipsRecomp;

// The same loop in MIPS:
//        addiu v0, zero, -1
//        beq   a1, zero, done
//        addu  t1, a0, a1
// loop:  lbu   t0, 0(a0)
//        addiu a0, a0, 1
//        xor   t0, t0, v0
//        andi  t0, t0, 0xFF
//        sll   t0, t0, 2
//        addu  t0, t0, a2
//        lw    t0, 0(t0)
//        srl   v0, v0, 8
//        bne   a0, t1, loop
//        xor   v0, v0, t0
// done:  jr    ra
//        nor   v0, v0, zero
std::vector<uint32_t> crc_words() {
    // Word i sits at kCrcCode + 4 * i, and the branch offsets rely on it: the beq is word 1 and
    // goes to word 13 (+52), the bne is word 11 and goes back to word 3 (+12). Adding or removing
    // a word means changing them. The word after each branch or jump is its delay slot and runs
    // whether or not the branch is taken, so the last xor belongs to every pass and the nor still
    // runs on return.
    return {addiu(reg::v0, 0, -1),
            beq(reg::a1, 0, branch_offset(kCrcCode + 4, kCrcCode + 52)),
            addu(reg::t1, reg::a0, reg::a1),
            lbu(reg::t0, 0, reg::a0),
            addiu(reg::a0, reg::a0, 1),
            xor_(reg::t0, reg::t0, reg::v0),
            andi(reg::t0, reg::t0, 0xFF),
            sll(reg::t0, reg::t0, 2),
            addu(reg::t0, reg::t0, reg::a2),
            lw(reg::t0, 0, reg::t0),
            srl(reg::v0, reg::v0, 8),
            bne(reg::a0, reg::t1, branch_offset(kCrcCode + 44, kCrcCode + 12)),
            xor_(reg::v0, reg::v0, reg::t0),
            jr(reg::ra),
            nor(reg::v0, reg::v0, 0)};
}

// Makes a context with a single section and a zero-filled binary of the same size. The size has to
// cover all functions added later, since add_function writes into the binary without enlarging it.
SymbolContext one_section_context(uint32_t base, uint32_t size) {
    SymbolContext c;
    Section s;
    s.ram_addr = base;
    s.size = size;
    s.relocatable = true;
    c.sections.push_back(s);
    c.binary.assign(size, 0);
    c.all_reference_sections_relocatable = true;
    c.skip_validating_reference_symbols = true;
    return c;
}

// Stores the code twice: as words in the function and as bytes in the section's binary, at the
// function's distance from the section start.
void add_function(SymbolContext& c, uint32_t address, const std::vector<uint32_t>& words) {
    Function f;
    f.vram = address;
    f.rom = address - c.sections[0].ram_addr;
    for (std::size_t i = 0; i < words.size(); i++) {
        // The word is swapped here and written high byte first below. 0x2402FFFF becomes
        // 0xFFFF0224 in the word list and the bytes 24 02 FF FF in the binary; on a little-endian
        // host both have the same layout in memory.
        f.words.push_back(__builtin_bswap32(words[i]));
        for (int b = 0; b < 4; b++) c.binary[f.rom + 4 * i + b] = static_cast<uint8_t>(words[i] >> (24 - 8 * b));
    }
    // The size before the push is the index the new function will get, so this line has to come
    // first.
    c.functions_by_vram[address].push_back(c.functions.size());
    c.functions.push_back(std::move(f));
}

// One entry for the one section of a context. kModBase has the same value as kCrcCode, so the
// mod's compilation can use this table too; the two must change together.
const uint32_t kLocalSections[1] = {kCrcCode};

LiveGeneratorSetup bench_setup() {
    LiveGeneratorSetup s;
    s.cop0_status_read = recomp::cop0_status_read;
    s.cop0_status_write = recomp::cop0_status_write;
    s.get_function = recomp::get_function;
    s.local_section_addresses = kLocalSections;
    return s;
}

// Holds the compiled code for as long as the program runs, so its function pointer stays usable.
// ready turns true only when every step has succeeded.
struct CrcFixture {
    uint8_t* rdram = nullptr;
    uint32_t expected = 0;
    LiveRecompilerOutput compiled;
    bool ready = false;
};

const CrcFixture& crc_fixture() {
    static const CrcFixture f = [] {
        CrcFixture x;
        x.rdram = recomp::reserve_rdram();
        if (x.rdram == nullptr) return x;
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            // Eight steps, one per bit, each folding in the reversed CRC-32 polynomial when the
            // bit shifted out is 1. Entry 0 stays 0; entry 128 shifts down to 1 in seven steps and
            // ends as 0xEDB88320.
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            recomp::mem_u32(x.rdram, kCrcTable + 4 * i) = c;
        }
        std::vector<uint8_t> bytes(kCrcSize);
        std::mt19937 rng(7);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        recomp::copy_to_rdram(x.rdram, kCrcData, bytes.data(), kCrcSize);
        // Taken from the host's bytes and not from rdram, so a copy that put them in the wrong
        // order would show up as a wrong CRC.
        x.expected = static_cast<uint32_t>(crc32(0, bytes.data(), kCrcSize));

        configure_decoder();
        SymbolContext c = one_section_context(kCrcCode, 0x100);
        add_function(c, kCrcCode, crc_words());
        LiveGenerator gen(1, bench_setup());
        std::ostringstream text;
        // An early return leaves ready false, and both CRC benchmarks then report an error instead
        // of running.
        if (!recompile_function(gen, c, 0, text, nullptr, true)) return x;
        gen.finish(x.compiled);
        x.ready = x.compiled.good;
        return x;
    }();
    return f;
}

// Drives either version of the function with the same registers and data. f may be null while the
// fixture is not ready, so that test has to stay ahead of the loop.
void run_crc(benchmark::State& state, GameFunction f) {
    const CrcFixture& fx = crc_fixture();
    if (!fx.ready) {
        state.SkipWithError("the CRC function did not compile");
        return;
    }
    recomp_context ctx;
    recomp::init_context(&ctx);
    uint32_t result = 0;
    for (auto _ : state) {
        // Set again in every iteration because the MIPS loop advances a0 to the end of the data.
        // The address is sign-extended: 0x81000000 becomes 0xFFFFFFFF81000000.
        ctx.gpr[4] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kCrcData)));
        ctx.gpr[5] = kCrcSize;
        ctx.gpr[6] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kCrcTable)));
        f(fx.rdram, &ctx);
        result = static_cast<uint32_t>(ctx.gpr[2]);
    }
    // Checked once, after the timed loop, on the result of the last iteration.
    if (result != fx.expected) state.SkipWithError("the CRC differs from zlib's");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCrcSize);
}

void BM_LiveCompiledCrc32(benchmark::State& state) {
    const CrcFixture& fx = crc_fixture();
    run_crc(state, fx.ready ? fx.compiled.functions[0] : nullptr);
}
BENCHMARK(BM_LiveCompiledCrc32)->Unit(benchmark::kMillisecond);

void BM_GameFunctionCrc32(benchmark::State& state) { run_crc(state, game::bench_crc32_game); }
BENCHMARK(BM_GameFunctionCrc32)->Unit(benchmark::kMillisecond);

// --- Compiling a mod ------------------------------------------------------------------------

constexpr uint32_t kModBase = 0x80400000u;
constexpr int kModFunctions = 200, kWordsPerFunction = 100;  // 20,000 instructions

// Functions of mixed compiled-code instructions: stack set-up, loads, stores, arithmetic,
// shifts, float operations, forward branches and calls to the next function.
const SymbolContext& generated_mod() {
    // The fixed seed gives the same mod in each run, and both mod benchmarks read this one copy.
    static const SymbolContext c = [] {
        SymbolContext ctx = one_section_context(kModBase, kModFunctions * kWordsPerFunction * 4 + 0x100);
        std::mt19937 rng(2024);
        for (int f = 0; f < kModFunctions; f++) {
            const uint32_t start = kModBase + static_cast<uint32_t>(f * kWordsPerFunction * 4);
            std::vector<uint32_t> words;
            words.push_back(addiu(reg::sp, reg::sp, -32));
            words.push_back(sw(reg::ra, 28, reg::sp));
            // The body stops at 96 words, or at 97 when a two-word call starts at word 95. The
            // three closing words still fit in 100, and nops fill what is left.
            while (words.size() < kWordsPerFunction - 4) {
                // Registers 2 to 25 only, so no random instruction overwrites zero, sp or ra.
                const int a = 2 + static_cast<int>(rng() % 24), b = 2 + static_cast<int>(rng() % 24),
                          d = 2 + static_cast<int>(rng() % 24);
                // From 0 to 255; the word loads and stores clear the low two bits to stay aligned,
                // so 255 becomes 252.
                const int16_t simm = static_cast<int16_t>(rng() % 256);
                const uint32_t here = start + 4 * static_cast<uint32_t>(words.size());
                switch (rng() % 16) {
                    case 0: case 1: words.push_back(lw(a, static_cast<int16_t>(simm & ~3), reg::sp)); break;
                    case 2: words.push_back(sw(a, static_cast<int16_t>(simm & ~3), b)); break;
                    case 3: case 4: words.push_back(addiu(a, b, simm)); break;
                    case 5: words.push_back(addu(a, b, d)); break;
                    case 6: words.push_back(lui(a, static_cast<uint16_t>(rng()))); break;
                    case 7: words.push_back(ori(a, b, static_cast<uint16_t>(rng()))); break;
                    // Here d is the shift amount; 2 to 25 is within the 0 to 31 that the field can
                    // hold.
                    case 8: words.push_back(sll(a, b, d)); break;
                    case 9: words.push_back(lbu(a, simm, b)); break;
                    case 10: words.push_back(slt(a, b, d)); break;
                    // Clearing the low bit leaves even float registers: 25 becomes 24.
                    case 11: words.push_back(mul_s(a & 30, b & 30, d & 30)); break;
                    case 12: words.push_back(lwc1(a & 30, static_cast<int16_t>(simm & ~3), b)); break;
                    case 13:
                        // The branch skips the one word after its delay slot. It starts at word 91
                        // at the latest, so its target, three words on, stays inside the body.
                        // When there is no room nothing is added and the loop draws again.
                        if (words.size() + 4 < kWordsPerFunction - 4) {
                            words.push_back(bne(a, b, branch_offset(here, here + 12)));
                            words.push_back(nop());
                        }
                        break;
                    case 14:
                        // The last function has no next one to call, so it draws again. The others
                        // call the address 400 bytes after their own start.
                        if (f + 1 < kModFunctions) {
                            words.push_back(jal(start + kWordsPerFunction * 4));
                            words.push_back(nop());
                        }
                        break;
                    default: words.push_back(xor_(a, b, d)); break;
                }
            }
            words.push_back(lw(reg::ra, 28, reg::sp));
            words.push_back(jr(reg::ra));
            words.push_back(addiu(reg::sp, reg::sp, 32));
            while (words.size() < kWordsPerFunction) words.push_back(nop());
            add_function(ctx, start, words);
        }
        return ctx;
    }();
    return c;
}

void BM_CompileMod20kInstructions(benchmark::State& state) {
    configure_decoder();
    const SymbolContext& mod = generated_mod();
    std::ostringstream text;
    for (auto _ : state) {
        // A new generator and output for each iteration, so their set-up and release count towards
        // the time.
        LiveGenerator gen(mod.functions.size(), bench_setup());
        bool ok = true;
        // The call stands to the left of && so that the remaining functions are still compiled
        // after one fails.
        for (std::size_t i = 0; i < mod.functions.size(); i++) ok = recompile_function(gen, mod, i, text, nullptr, true) && ok;
        LiveRecompilerOutput out;
        gen.finish(out);
        if (!ok || !out.good) {
            state.SkipWithError("the generated mod did not compile");
            return;
        }
        benchmark::DoNotOptimize(out.functions.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kModFunctions * kWordsPerFunction);
}
BENCHMARK(BM_CompileMod20kInstructions)->Unit(benchmark::kMillisecond);

void BM_CapstoneDisasmMod20k(benchmark::State& state) {
    csh handle = 0;
    if (cs_open(CS_ARCH_MIPS, static_cast<cs_mode>(CS_MODE_MIPS64 | CS_MODE_BIG_ENDIAN), &handle) != CS_ERR_OK) {
        state.SkipWithError("capstone did not open");
        return;
    }
    const SymbolContext& mod = generated_mod();
    const std::vector<uint8_t>& bytes = mod.binary;
    // 80,000 bytes: the 0x100 spare bytes at the end of the binary are left out, so only the mod's
    // own words are decoded.
    const std::size_t size = static_cast<std::size_t>(kModFunctions) * kWordsPerFunction * 4;
    for (auto _ : state) {
        cs_insn* insn = nullptr;
        // A count of 0 asks for as many instructions as the bytes hold. Capstone allocates the
        // array itself, so it is freed in each iteration, and that is timed too.
        const std::size_t count = cs_disasm(handle, bytes.data(), size, kModBase, 0, &insn);
        cs_free(insn, count);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kModFunctions * kWordsPerFunction);
    cs_close(&handle);
}
BENCHMARK(BM_CapstoneDisasmMod20k)->Unit(benchmark::kMillisecond);

}  // namespace
