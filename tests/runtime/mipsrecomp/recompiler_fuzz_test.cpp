// 100,000 functions of seeded random words (most with a handled opcode, some with a random
// relocation), fifty to a mod: each mod compiles, or fails cleanly and holds no code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "recompile_harness.h"

namespace {

using namespace rctest;

// Standard output and error sent to /dev/null while it lives (the refusals are many).
class QuietStreams {
public:
    QuietStreams() {
        std::fflush(nullptr);
        saved_out_ = dup(1);
        saved_err_ = dup(2);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, 1);
        dup2(null, 2);
        close(null);
    }
    ~QuietStreams() {
        std::fflush(nullptr);
        dup2(saved_out_, 1);
        dup2(saved_err_, 2);
        close(saved_out_);
        close(saved_err_);
    }

private:
    int saved_out_ = -1, saved_err_ = -1;
};

// A word: a third fully random, the rest with an opcode (and for SPECIAL and COP1 a function or
// format) the recompiler handles, the other fields random.
uint32_t fuzz_word(std::mt19937& rng) {
    static constexpr uint32_t opcodes[] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 17, 17,
                                           20, 21, 22, 23, 24, 25, 26, 27, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                                           41, 42, 43, 44, 45, 46, 49, 53, 55, 57, 61, 63};
    static constexpr uint32_t cop1_formats[] = {0, 1, 2, 4, 5, 6, 8, 16, 16, 17, 17, 20, 21};
    uint32_t w = rng();
    if (rng() % 3 == 0) return w;
    const uint32_t op = opcodes[rng() % std::size(opcodes)];
    w = (w & 0x03FFFFFF) | (op << 26);
    if (op == 17) w = (w & ~(31u << 21)) | (cop1_formats[rng() % std::size(cop1_formats)] << 21);
    if (op == 0 && rng() % 4 == 0) w = (w & ~63u) | 8;  // jr
    return w;
}

TEST(RecompilerFuzzTest, RandomFunctionsCompileOrFailCleanly) {
    constexpr int mods = 2000, per_mod = 50;
    kit::Fuzz fuzz(424242, mods * per_mod);
    int good = 0;
    for (int m = 0; m < mods; m++) {
        TestMod mod;
        for (int f = 0; f < per_mod; f++) {
            std::vector<uint32_t> words(1 + fuzz.rng() % 16);
            for (uint32_t& w : words) w = fuzz_word(fuzz.rng);
            const std::size_t index = mod.add(words);
            if (fuzz.rng() % 4 == 0) {
                static constexpr uint8_t types[] = {R_MIPS_26, R_MIPS_HI16, R_MIPS_LO16, R_MIPS_32};
                static constexpr uint16_t sections[] = {0, 1, section_import, section_event};
                Reloc r;
                r.address = mod.context.functions[index].vram + 4 * static_cast<uint32_t>(fuzz.rng() % words.size());
                r.type = types[fuzz.rng() % std::size(types)];
                r.target_section = sections[fuzz.rng() % std::size(sections)];
                r.target_section_offset = fuzz.rng() % 0x100;
                r.symbol_index = fuzz.rng() % 4;
                r.reference_symbol = r.target_section != 0;
                mod.context.sections[0].relocs.push_back(r);
            }
        }
        // Every function through the recompiler, whatever the ones before it did.
        LiveRecompilerOutput out;
        bool ok = true;
        {
            QuietStreams quiet;
            configure_decoder();
            LiveGenerator gen(mod.context.functions.size(), default_setup());
            std::ostringstream text;
            for (std::size_t i = 0; i < mod.context.functions.size(); i++)
                ok = recompile_function(gen, mod.context, i, text, nullptr, true) && ok;
            gen.finish(out);
        }
        if (ok && out.good) {
            good++;
            ASSERT_EQ(out.functions.size(), mod.context.functions.size()) << fuzz.at(m * per_mod);
        } else if (ok) {
            // The generator refused something: nothing to run. (A function the recompiler
            // refuses fails the mod at the code handle, which keeps no output.)
            ASSERT_TRUE(out.code.empty()) << fuzz.at(m * per_mod);
            ASSERT_TRUE(out.functions.empty()) << fuzz.at(m * per_mod);
        }
    }
    RecordProperty("good_mods", good);
}

// Single functions, so that many compile: each either compiles with an entry or fails cleanly.
TEST(RecompilerFuzzTest, SingleRandomFunctionsCompileOrFailCleanly) {
    kit::Fuzz fuzz(4243, 20000);
    int good = 0;
    for (int i = 0; i < fuzz.cases; i++) {
        TestMod mod;
        std::vector<uint32_t> words(1 + fuzz.rng() % 6);
        for (uint32_t& w : words) w = fuzz_word(fuzz.rng);
        mod.add(words);
        LiveRecompilerOutput out;
        bool ok;
        {
            QuietStreams quiet;
            ok = compile_mod(mod, out);
        }
        if (ok) {
            good++;
            ASSERT_NE(out.functions[0], nullptr) << fuzz.at(i);
        } else {
            ASSERT_TRUE(out.code.empty()) << fuzz.at(i);
        }
    }
    EXPECT_GT(good, 0);  // the fuzz reaches code generation
}

}  // namespace
