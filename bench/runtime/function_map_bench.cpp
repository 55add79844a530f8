// get_function over a map the size of the game's (3694 functions) against
// std::unordered_map::find over the same addresses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "recomp/recomp.h"

namespace game {
// Times address lookups in the runtime's function map against the standard hash map. A single
// fixture lays out one made-up code section, loads it into the runtime and copies the same
// addresses into the anchor map. Both benchmarks then walk the same shuffled address list,
// starting again at its end, so they answer the same questions in the same order.
GAME_FUNC(bench_target) {}
}  // namespace game

namespace {

constexpr std::size_t kFunctions = 3694;

struct Map {
    std::vector<CodeFunction> functions;
    CodeSection section{};
    std::vector<uint32_t> probes;  // every function address, shuffled
    std::unordered_map<uint32_t, GameFunction> anchor;

    Map() {
        std::mt19937 rng(1234);
        uint32_t offset = 0;
        for (std::size_t i = 0; i < kFunctions; i++) {
            functions.push_back({game::bench_target, offset, 0});
            offset += 4 * (4 + rng() % 60);  // functions of 16 to 252 bytes
        }
        // offset is now one past the last function, so it serves as the section size. The section
        // points into functions, which must not grow after this.
        section = {0x1000, 0x80000400, offset, functions.data(), functions.size(), nullptr, 0, 3};
        recomp::register_code_sections(&section, 1, 9);
        // The thread benchmark adds entries from 0x80001000 up, inside this section's range, so
        // the map is emptied before the load.
        recomp::clear_function_map();
        recomp::load_code_sections(0x1000, 0x80000400, offset);
        for (const CodeFunction& f : functions) {
            probes.push_back(0x80000400 + f.offset);
            anchor.emplace(0x80000400 + f.offset, f.func);
        }
        std::shuffle(probes.begin(), probes.end(), rng);
    }
};

Map& map() {
    // Built by whichever benchmark asks first, before its timed loop starts.
    static Map m;
    return m;
}

void BM_GetFunction(benchmark::State& state) {
    Map& m = map();
    std::size_t i = 0;
    for (auto _ : state) {
        // Sign-extended, as generated code passes console addresses.
        const int64_t address = static_cast<int32_t>(m.probes[i]);
        benchmark::DoNotOptimize(recomp::get_function(address));
        if (++i == m.probes.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapFind(benchmark::State& state) {
    Map& m = map();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.anchor.find(m.probes[i])->second);
        if (++i == m.probes.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_UnorderedMapFind);
BENCHMARK(BM_GetFunction);

}  // namespace
