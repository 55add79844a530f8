// Specialising the largest raster pixel module (several samples, flat colour) for 1,000
// random descriptions, against the anchor: SPIRV-Tools' optimizer setting the constants'
// values, freezing them, and removing dead branches and dead code, on the same module and
// values, in the same run. Before
// timing, every output of ours is checked with the validator (counter "invalid"); the ratio is
// printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <map>
#include <random>
#include <string>
#include <vector>
#include <spirv-tools/libspirv.hpp>
#include <spirv-tools/optimizer.hpp>

#include "ratio_reporter.h"
#include "shaders/raster_specialization.h"
#include "shaders/shader_library.h"

namespace {

// Inputs loads and parses the module once and draws a fixed set of random descriptions, which both
// benchmarks then walk in full on each iteration. rasterSpecialisationConstants turns a
// description into constant values for either route: specializeHere hands them to the parsed
// module, while optimizeWithTools starts from the raw words. Both benchmarks go through prepare
// first, which skips the run if the module was not found or did not parse. An iteration covers
// 1,000 descriptions, so a time in milliseconds reads as microseconds per description.
constexpr int Descriptions = 1000;
const char* const LargestModule = "rasterSpecializedPSFlatMS";

struct Inputs {
    std::vector<uint32_t> words;
    std::vector<Prism::ShaderDescription> descriptions;
    Prism::SpirvModule module;
    bool ready = false;

    // Built on first use and shared afterwards. A missing module returns early with ready still
    // false and no descriptions, so callers have to check ready through prepare.
    static Inputs& get() {
        static Inputs inputs = [] {
            Inputs in;
            const rhi::EmbeddedShader* shader = Prism::builtinShaders().find(LargestModule);
            if (shader == nullptr) return in;
            in.words.resize(shader->spirvSize / 4);
            std::memcpy(in.words.data(), shader->spirv, in.words.size() * 4);
            // The fixed seed gives the same descriptions on every run, so results can be compared
            // between runs.
            std::mt19937 rng(40);
            for (int i = 0; i < Descriptions; i++) {
                // The module is the flat-colour one, so the smooth shading bit is cleared to keep
                // each description in line with it.
                in.descriptions.push_back({uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), uint32_t(rng()),
                                           uint32_t(rng()) & ~Prism::RasterSmoothShadingBit});
            }
            in.ready = in.module.parse(in.words.data(), in.words.size() * 4);
            return in;
        }();
        return inputs;
    }
};

std::vector<uint32_t> optimizeWithTools(const std::vector<uint32_t>& words, const Prism::ShaderDescription& d) {
    const auto constants = Prism::rasterSpecialisationConstants(d);
    std::unordered_map<uint32_t, std::string> defaults;
    // The optimizer pass takes its values as text keyed by specialisation id. Only the first word
    // of each constant is passed on.
    for (const auto& c : constants) defaults[c.specId] = std::to_string(c.values[0]);
    spvtools::Optimizer optimizer(SPV_ENV_VULKAN_1_1);
    optimizer.SetMessageConsumer([](spv_message_level_t, const char*, const spv_position_t&, const char*) {});
    // The order matters: the values must be set before freezing turns the specialisation constants
    // into ordinary ones, branches can be judged dead only once their conditions are constant, and
    // the last pass clears the code that this leaves unused.
    optimizer.RegisterPass(spvtools::CreateSetSpecConstantDefaultValuePass(defaults));
    optimizer.RegisterPass(spvtools::CreateFreezeSpecConstantValuePass());
    optimizer.RegisterPass(spvtools::CreateDeadBranchElimPass());
    optimizer.RegisterPass(spvtools::CreateAggressiveDCEPass());
    std::vector<uint32_t> out;
    optimizer.Run(words.data(), words.size(), &out);
    return out;
}

bool specializeHere(Prism::SpirvSpecializer& specializer, const Inputs& in, const Prism::ShaderDescription& d,
                    std::vector<uint8_t>& out) {
    const auto constants = Prism::rasterSpecialisationConstants(d);
    return specializer.specialize(in.module, constants.data(), uint32_t(constants.size()), out, true);
}

// Every output, once, through the validator.
void checkOutputs(benchmark::State& state) {
    const Inputs& in = Inputs::get();
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    Prism::SpirvSpecializer specializer;
    std::vector<uint8_t> bytes;
    int invalid = 0;
    for (const auto& d : in.descriptions) {
        if (!specializeHere(specializer, in, d, bytes)) {
            invalid++;
            continue;
        }
        // The specialiser writes bytes but the validator takes 32-bit words, hence the copy.
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        invalid += !tools.Validate(words);
    }
    state.counters["invalid"] = invalid;
}

// False (the run skipped) without the module.
bool prepare(benchmark::State& state) {
    if (Inputs::get().ready) return true;
    state.SkipWithError("the raster pixel module is not built");
    return false;
}

void BM_SpecializeHere(benchmark::State& state) {
    const Inputs& in = Inputs::get();
    if (!prepare(state)) return;
    // Runs before the timed loop, so validation adds nothing to the measured time.
    checkOutputs(state);
    // One specialiser and one output vector serve all descriptions and iterations, so storage they
    // keep is not paid for again on each call.
    Prism::SpirvSpecializer specializer;
    std::vector<uint8_t> out;
    for (auto _ : state) {
        for (const auto& d : in.descriptions) benchmark::DoNotOptimize(specializeHere(specializer, in, d, out));
    }
}
// Iteration counts are fixed because each iteration is already 1,000 specialisations; the anchor
// below runs just one per repetition.
BENCHMARK(BM_SpecializeHere)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(bench::repetitions(3));

void BM_SpirvToolsOptimizer(benchmark::State& state) {
    const Inputs& in = Inputs::get();
    if (!prepare(state)) return;
    for (auto _ : state) {
        for (const auto& d : in.descriptions) benchmark::DoNotOptimize(optimizeWithTools(in.words, d).size());
    }
}
BENCHMARK(BM_SpirvToolsOptimizer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(bench::repetitions(3));

}  // namespace

int main(int argc, char** argv) {
    // Printed as the anchor over ours: how many times faster the specialiser is.
    return bench::run_with_ratios(argc, argv, {{"SPIRV-Tools optimizer / specialise", "BM_SpirvToolsOptimizer", "BM_SpecializeHere"}});
}
