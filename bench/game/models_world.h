#pragma once
// The animated model instances the benchmarks share: instances of a 40-node model whose nodes
// all lead, each with two linked animation records (weights 0.25 and 0.75) that turn every
// node through three tracks (values and differences at step 1, new differences at step 30,
// the end at step 60), placed by a random near-identity matrix. The models benchmark times a
// frame of them against a plain loop; the world-frame benchmark animates, lights and draws
// them.
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "heap/heap.h"
#include "kit.h"
#include "models/models.h"
#include "objects/objects.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace benchmodels {

constexpr int kNodes = 40, kRecords = 2, kTracks = 3;
constexpr int16_t kLastStep = 60;
constexpr float kWeights[kRecords] = {0.25f, 0.75f};

// A track's keys: values and differences at step 1, new differences at step 30, the end at 60.
struct KeyDesc {
    int16_t step, mask;
    float values[4];
};
constexpr KeyDesc kKeys[3] = {{1, 0xF, {0.0f, 0.5f, 0.01f, 0.0001f}}, {30, 0x6, {-0.4f, -0.02f}}, {kLastStep, 0, {}}};

// Where the records go (size, alignment -> console address): the test kit's fixture memory by
// default; a benchmark whose renderer reads the records gives memory the renderer sees.
using Alloc = std::function<uint32_t(uint32_t size, uint32_t align)>;
inline Alloc kit_alloc() {
    return [](uint32_t size, uint32_t align) { return kit::alloc(size, align); };
}

inline uint8_t* mem() { return kit::rdram(); }
inline void w32(uint32_t a, uint32_t v) { recomp::mem_u32(mem(), a) = v; }
inline void wf(uint32_t a, float v) { recomp::store_f32(mem(), a, v); }
inline void w16(uint32_t a, uint16_t v) { recomp::mem_u16(mem(), a) = v; }
inline void w8(uint32_t a, uint8_t v) { recomp::mem_u8(mem(), a) = v; }

// The game data the animation, the node pass and the trigonometry read.
inline void plant_constants() {
    const float deg = 3.14159265358979f / 180.0f;
    const double sin_k[7] = {-1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, 1.0 / 3.14159265358979323846,
                             3.14159265358979323846, 0.0};
    for (int i = 0; i < 7; i++) {
        recomp::store_f64(mem(), 0x800D6E28 + 8 * i, sin_k[i]);
        recomp::store_f64(mem(), 0x800D6BC8 + 8 * i, sin_k[i]);
    }
    for (uint32_t a : {0x800D6E68u, 0x800D6E70u, 0x800D6C08u, 0x800D6C10u}) recomp::store_f64(mem(), a, 0.5);
    wf(game::mem::kind0_angle_scale, deg);
    wf(game::mem::kind0_w, 1.0f);
    wf(game::mem::row_scales_w, 1.0f);
    wf(game::mem::unit_row_scale, 1.0f);
    wf(game::mem::concat_scaled_w, 1.0f);
    kit::write_string(game::mem::failure_format, "%d");
}

// The keys, track headers and channel descriptions one record of every instance reads.
inline uint32_t animation_data(const Alloc& alloc) {
    const uint32_t keys = alloc(3 * 8, 8), values = alloc(3 * 16, 8);
    for (uint32_t k = 0; k < 3; k++) {
        w16(keys + 8 * k, static_cast<uint16_t>(kKeys[k].step));
        w16(keys + 8 * k + 2, static_cast<uint16_t>(kKeys[k].mask));
        w32(keys + 8 * k + 4, values + 16 * k);
        for (uint32_t v = 0; v < 4; v++) wf(values + 16 * k + 4 * v, kKeys[k].values[v]);
    }
    const uint32_t header = alloc(16, 8);
    w16(header, static_cast<uint16_t>(kLastStep));
    w32(header + 4, keys);
    const uint32_t descriptions = alloc(24 * kNodes, 8);
    for (uint32_t n = 0; n < kNodes; n++) {
        const uint32_t d = descriptions + 24 * n;
        w32(d + 0x04, 1);
        w32(d + 0x0C, 0x7);
        w32(d + 0x10, kTracks);
        w32(d + 0x14, header);
    }
    return descriptions;
}

inline uint32_t record(const Alloc& alloc, uint32_t descriptions, float weight) {
    const uint32_t rec = alloc(0x24, 8), anim = alloc(16, 8), channels = alloc(24 * kNodes, 8);
    w32(anim + 0x04, kNodes);
    w32(anim + 0x0C, 1000);
    w32(rec + 0x14, channels);
    wf(rec + 0x1C, weight);
    w32(rec + 0x20, anim);
    for (uint32_t n = 0; n < kNodes; n++) {
        const uint32_t ch = channels + 24 * n, tracks = alloc(16 * kTracks, 8), values = alloc(16 * kTracks, 8);
        w32(ch + 0x00, descriptions + 24 * n);
        w32(ch + 0x0C, tracks);
        w32(ch + 0x10, n);
        for (uint32_t t = 0; t < kTracks; t++) {
            w32(tracks + 16 * t, recomp::mem_u32(mem(), descriptions + 24 * n + 0x14));
            w32(tracks + 16 * t + 8, values + 16 * t);
        }
    }
    return rec;
}

// An instance's values as the plain loop of the models benchmark keeps them.
struct HostValues {
    float translation[kNodes][3], scale[kNodes][3], placement[16];
};

// Makes `count` instances (linked and reset) with values drawn from `rng`, and gives their
// host values to `values` when it is not null.
inline std::vector<uint32_t> make_instances(int count, std::mt19937& rng, const Alloc& alloc,
                                            std::vector<HostValues>* values) {
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    const uint32_t descriptions = animation_data(alloc);
    std::vector<uint32_t> instances;
    for (int i = 0; i < count; i++) {
        HostValues v{};
        const uint32_t inst = alloc(game::mem::model_instance::size, 16), model = alloc(0x60, 8);
        const uint32_t nodes = alloc(64 * kNodes, 16);
        w32(inst, model);
        w32(model + 0x10, kNodes);
        w32(model + 0x14, kNodes + 1);  // every node leads
        w32(model + 0x28, nodes);
        w32(inst + 0x1F4, 0x4);
        w8(inst + 0x1FA, 1);
        for (int e = 0; e < 16; e++) v.placement[e] = (e % 5 == 0 ? 1.0f : 0.0f) + 0.1f * d(rng);
        for (int e = 0; e < 16; e++) wf(inst + 0x88 + 4 * e, v.placement[e]);
        for (int n = 0; n < kNodes; n++) {
            const uint32_t node = nodes + 64 * n;
            w32(node + 0x0C, alloc(0x188, 16));
            for (int c = 0; c < 3; c++) {
                v.translation[n][c] = 10.0f * d(rng);
                v.scale[n][c] = 1.0f + 0.2f * d(rng);
                wf(node + 0x1C + 4 * c, v.translation[n][c]);
                wf(node + 0x28 + 4 * c, v.scale[n][c]);
            }
        }
        for (int r = 0; r < kRecords; r++) kit::call(game::LinkModelInstance, inst, record(alloc, descriptions, kWeights[r]));
        kit::call(game::ResetModelAnimation, inst);
        instances.push_back(inst);
        if (values != nullptr) values->push_back(v);
    }
    return instances;
}

}  // namespace benchmodels
