// Decoding a million MIPS words with their disassembly text, against capstone's cs_disasm
// (details off) on the same big-endian bytes.
#include <benchmark/benchmark.h>
#include <capstone.h>

#include <cstdint>
#include <random>
#include <vector>

#include "mips_encoder.h"
#include "mipsrecomp/decoder.h"
#include "recomp/context.h"

namespace {

constexpr std::size_t kWords = 1'000'000;
// Address of the first word; word n sits at kBase + 4n. Both decoders are given these addresses.
constexpr uint32_t kBase = 0x80000400;

// A mix like compiled game code: loads, stores, immediates, register arithmetic, shifts,
// branches, calls, floating point, with random registers and immediates.
const std::vector<uint8_t>& code() {
    // Generated once by the first caller and then shared, so both decoders see the same bytes.
    // Each benchmark asks for it ahead of its loop, which keeps generation out of the timing.
    static const std::vector<uint8_t> bytes = [] {
        using namespace kit::mips;
        std::mt19937 rng(98);
        std::vector<uint32_t> words;
        words.reserve(kWords);
        for (std::size_t i = 0; i < kWords; i++) {
            // Three numbers from 0 to 31 are drawn for each word, even where the instruction uses
            // fewer.
            const int a = static_cast<int>(rng() % 32), b = static_cast<int>(rng() % 32), c = static_cast<int>(rng() % 32);
            const uint16_t imm = static_cast<uint16_t>(rng());
            // The same 16 bits read as signed, for offsets and addiu: 0xFFFC becomes -4.
            const int16_t simm = static_cast<int16_t>(imm);
            // Twenty equally likely cases set the mix. Loads by lw, stores by sw and addiu take
            // two each, a tenth of the words; the rest take one. Only 19 reaches the default.
            switch (rng() % 20) {
                case 0: case 1: words.push_back(lw(a, simm, reg::sp)); break;
                case 2: case 3: words.push_back(sw(a, simm, b)); break;
                case 4: case 5: words.push_back(addiu(a, b, simm)); break;
                case 6: words.push_back(addu(a, b, c)); break;
                case 7: words.push_back(lui(a, imm)); break;
                case 8: words.push_back(ori(a, b, imm)); break;
                case 9: words.push_back(sll(a, b, c)); break;
                case 10: words.push_back(beq(a, b, imm)); break;
                case 11: words.push_back(bnel(a, b, imm)); break;
                // Shifting by two keeps the target word aligned and at most 0x3FFFC bytes past
                // kBase.
                case 12: words.push_back(jal(kBase + (imm << 2))); break;
                case 13: words.push_back(jr(reg::ra)); break;
                case 14: words.push_back(lbu(a, simm, b)); break;
                case 15: words.push_back(slt(a, b, c)); break;
                case 16: words.push_back(lwc1(a, simm, b)); break;
                case 17: words.push_back(mul_s(a, b, c)); break;
                case 18: words.push_back(c_s(lt, a, b)); break;
                default: words.push_back(nop()); break;
            }
        }
        std::vector<uint8_t> out;
        // Writes the highest byte first, so 0x8FA20010 is stored as 8F A2 00 10.
        for (uint32_t w : words)
            for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(w >> shift));
        return out;
    }();
    return bytes;
}

void BM_DecodeAndDisassemble(benchmark::State& state) {
    // Done once before the loop, so it is not part of the measured time.
    MipsRecomp::configure_decoder();
    const std::vector<uint8_t>& bytes = code();
    char text[MipsRecomp::disassembly_capacity];
    for (auto _ : state) {
        std::size_t total = 0;
        for (std::size_t at = 0; at < bytes.size(); at += 4) {
            // Joins four big-endian bytes into a word. They are widened to unsigned first, because
            // a byte of 0x80 or more shifted by 24 would not fit a signed int.
            const uint32_t word = (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
                                  (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
            const MipsRecomp::Instruction in = MipsRecomp::decode(word, kBase + static_cast<uint32_t>(at));
            total += MipsRecomp::disassemble(in, text);
            // Marks the text as used, so the compiler cannot drop the work of writing it.
            benchmark::DoNotOptimize(text);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWords));
}
BENCHMARK(BM_DecodeAndDisassemble)->Unit(benchmark::kMillisecond);

void BM_CapstoneDisasm(benchmark::State& state) {
    csh handle = 0;
    // Combining the two flags yields an integer, which C++ does not turn back into the enum
    // without a cast.
    if (cs_open(CS_ARCH_MIPS, static_cast<cs_mode>(CS_MODE_MIPS64 | CS_MODE_BIG_ENDIAN), &handle) != CS_ERR_OK) {
        state.SkipWithError("capstone did not open");
        return;
    }
    const std::vector<uint8_t>& bytes = code();
    // In chunks, as a disassembler walks a program: one call for the whole million would hold
    // a quarter of a gigabyte of instruction records.
    constexpr std::size_t kChunk = 1024;
    for (auto _ : state) {
        std::size_t total = 0;
        for (std::size_t at = 0; at < bytes.size(); at += 4 * kChunk) {
            // A million words is not a multiple of 1024: after 976 full chunks the last one holds
            // 576 words, or 2304 bytes.
            const std::size_t size = std::min(4 * kChunk, bytes.size() - at);
            cs_insn* insn = nullptr;
            // A count of 0 asks for as many instructions as the chunk holds. The library allocates
            // the records, so each chunk's array is freed before the next call.
            const std::size_t count = cs_disasm(handle, bytes.data() + at, size, kBase + at, 0, &insn);
            total += count;
            cs_free(insn, count);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWords));
    cs_close(&handle);
}
BENCHMARK(BM_CapstoneDisasm)->Unit(benchmark::kMillisecond);

}  // namespace
