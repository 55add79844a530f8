// The draw-call presets' answer for a key already seen (one 88-byte XXH3 hash and one map
// look-up per draw) against XXH3_64bits of the same 88 bytes plus std::unordered_set::find, in
// the same run; prints find_over_hash_and_set (lower is better).
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <random>
#include <unordered_set>
#include <vector>

#include "ratio_reporter.h"
#include "records/inspector_records.h"

namespace {

using namespace Prism;

// Compares a repeated preset look-up with the bare cost of one hash and one set search. The
// fixture builds 64 presets, 8 materials and 4096 keys, and asks for each key once beforehand, so
// the timed loop sees repeats only. For the reference it stores the keys' byte images and their
// hashes. Both loops walk the keys in the same order and wrap at the end.
constexpr size_t kKeys = 4096;

struct Fixture {
    Fixture() {
        // A fixed seed keeps the keys and presets the same from run to run.
        std::mt19937_64 rng(108);
        for (int p = 0; p < 64; p++) {
            PresetDrawCall preset;
            preset.key.combineL = uint32_t(rng());
            preset.key.tmemHashes[0] = rng();
            preset.mask.attribute = 0x180;
            // The 64 presets share 8 material names, and the loop below creates a material for
            // each name.
            preset.materialPresetName = "material" + std::to_string(p % 8);
            library.drawCalls["preset" + std::to_string(p)] = preset;
        }
        for (int m = 0; m < 8; m++) materials["material" + std::to_string(m)] = PresetMaterial();
        for (size_t i = 0; i < kKeys; i++) {
            DrawCallKey key;
            // A quarter of the keys match a preset.
            const PresetDrawCall& like = std::next(library.drawCalls.begin(), long(i % 64))->second;
            // Matching keys have i divisible by 4, so i % 64 takes 16 values: 1024 keys fall on 16
            // presets, 64 keys on each. The other keys copy the preset's combineL but get a random
            // hash.
            key.tmemHashes[0] = (i % 4 == 0) ? like.key.tmemHashes[0] : rng();
            key.tmemHashes[1] = rng() & 0xFF;
            key.combineL = like.key.combineL;
            key.combineH = uint32_t(rng());
            key.otherModeL = uint32_t(rng());
            // The index makes the 4096 keys distinct, whatever the random fields hold.
            key.geometryMode = uint32_t(i);
            keys.push_back(key);
        }
        // This untimed pass makes the first, slower search for each key, so it does not fall into
        // the measurement.
        for (const DrawCallKey& key : keys) library.findMaterials(key, materials);  // seen
        for (const DrawCallKey& key : keys) {
            // The images are made in advance, so the reference pays for hashing and searching but
            // not for serialising the key.
            std::vector<uint8_t> bytes(DrawCallKey::imageSize);
            key.image(bytes.data());
            images.push_back(bytes);
            seen.insert(XXH3_64bits(bytes.data(), bytes.size()));
        }
    }
    PresetLibrary library;
    std::map<std::string, PresetMaterial> materials;
    std::vector<DrawCallKey> keys;
    std::vector<std::vector<uint8_t>> images;
    std::unordered_set<uint64_t> seen;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_FindMaterialsSeen(benchmark::State& state) {
    Fixture& f = fixture();
    size_t i = 0;
    size_t total = 0;
    for (auto _ : state) {
        // Summing the result sizes, and passing the sum to DoNotOptimize after the loop, keeps the
        // compiler from dropping the call.
        total += f.library.findMaterials(f.keys[i], f.materials).size();
        i = (i + 1) % kKeys;
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_FindMaterialsSeen);

void BM_HashAndSetFind(benchmark::State& state) {
    Fixture& f = fixture();
    size_t i = 0;
    size_t total = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& bytes = f.images[i];
        // The hash of each image was inserted by the fixture, so the search succeeds and adds 1
        // each time.
        total += f.seen.find(XXH3_64bits(bytes.data(), bytes.size())) != f.seen.end();
        i = (i + 1) % kKeys;
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_HashAndSetFind);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"find_over_hash_and_set", "BM_FindMaterialsSeen", "BM_HashAndSetFind"}});
}
