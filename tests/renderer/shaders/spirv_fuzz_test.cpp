// Mutated modules through parse and specialize: nothing is read outside the words (the
// sanitizer build runs this), every call returns, and an output never outgrows its input.
#include <gtest/gtest.h>

#include <memory>

#include "fuzz.h"
#include "shaders/spirv_module.h"
#include "shaders/spirv_specializer.h"
#include "spirv_kit.h"

namespace {

using Prism::SpecializationConstant;
using Prism::SpirvModule;
using Prism::SpirvSpecializer;

// A mutated module may be refused at parse or at specialize, and both are fine. The checks cover
// what must hold in either case, and the final count makes sure that enough modules get all the
// way through.
TEST(SpirvFuzz, MutatedModulesAreRefusedOrSpecialisedSafely) {
    const std::vector<std::vector<uint32_t>> seeds = {spirvkit::fixture("branches"), spirvkit::fixture("division"),
                                                      spirvkit::fixture("loop_phi"), spirvkit::fixture("switch_no_int"),
                                                      spirvkit::fixture("specialisation_id7")};
    kit::Fuzz fuzz(0x5eed40, 20000);
    SpirvSpecializer specializer;
    std::vector<uint8_t> output;
    int parsed = 0, specialised = 0;
    // Holds back the messages of the many refused modules. It is released before the summary is
    // printed.
    testing::internal::CaptureStderr();
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        std::vector<uint32_t> words = seeds[fuzz.rng() % seeds.size()];
        // Word 3 of a SPIR-V header is the id bound. It is read from the intact seed and used to
        // choose ids near the limit.
        const uint32_t bound = words[3];
        const int mutations = 1 + int(fuzz.rng() % 4);
        for (int m = 0; m < mutations && words.size() > 5; m++) {
            // The first five words are the header and are left alone, so mutations reach the
            // instructions behind it. The loop stops at five words, which also keeps this modulo
            // from dividing by zero.
            const size_t at = 5 + fuzz.rng() % (words.size() - 5);
            switch (fuzz.rng() % 5) {
            case 0: words[at] = fuzz.rng(); break;
            case 1: words[at] = fuzz.rng() % (bound + 3); break;  // a plausible id, or just past
            case 2: words[at] ^= 1u << (fuzz.rng() % 32); break;
            // The upper half of an instruction's first word is its length in words. A new length
            // of 0 to 7 can make instructions overlap, or give a zero length on which a careless
            // walk would not advance.
            case 3: words[at] = (words[at] & 0xFFFF) | (fuzz.rng() % 8) << 16; break;  // word count
            case 4: words.resize(at); break;
            }
        }
        // Exactly as many bytes as the module has, so any read past them is caught.
        const size_t bytes = words.size() * 4;
        // A vector cut short by case 4 keeps its old capacity, which could hide a read past the
        // end. The array is declared before module, so the words outlive it.
        std::unique_ptr<uint32_t[]> exact(new uint32_t[words.size()]);
        std::copy(words.begin(), words.end(), exact.get());
        SpirvModule module;
        if (!module.parse(exact.get(), bytes)) {
            // A module that failed to parse must be turned down by specialize as well, not treated
            // as an empty one.
            EXPECT_FALSE(specializer.specialize(module, nullptr, 0, output, true));
            continue;
        }
        parsed++;
        std::vector<SpecializationConstant> constants;
        for (uint32_t id = 0; id < 6; id++) {
            // About one constant in eight gets two words, whatever width the module declares, so
            // mismatched sizes are tried too.
            std::vector<uint32_t> values(fuzz.rng() % 8 == 0 ? 2 : 1);
            // A third of the values fall in 0 to 3, where they are more likely to match branch
            // conditions and switch cases than full-range numbers.
            for (auto& v : values) v = fuzz.rng() % 3 == 0 ? fuzz.rng() % 4 : fuzz.rng();
            constants.push_back({id, values});
        }
        const bool optimize = fuzz.rng() % 4 != 0;
        if (specializer.specialize(module, constants.data(), uint32_t(constants.size()), output, optimize)) {
            specialised++;
            // Twenty bytes are the five header words, the least a module can have.
            EXPECT_GE(output.size(), 20u);
            EXPECT_LE(output.size(), bytes);
            EXPECT_EQ(output.size() % 4, 0u);
        }
    }
    testing::internal::GetCapturedStderr();
    std::printf("parsed %d, specialised %d of %d\n", parsed, specialised, fuzz.cases);
    // With 20000 cases, more than 1000 must be specialised; otherwise the run would mostly test
    // refusals.
    EXPECT_GT(specialised, fuzz.cases / 20) << "the mutations should leave many modules usable";
}

}  // namespace
