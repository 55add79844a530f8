// The model display-list emitter on one instance of a 40-node model with 30 draws (10 meshes
// of 3 lists), untextured, its node matrices made again every frame, as game functions on
// console memory. The anchor is a plain C++ loop over the same program on host arrays that
// writes the same command words into a host buffer (fixed-point matrices, segment words,
// colour and blender). The ratio (game / plain loop) is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "memory/prelude.h"
#include "console_context.h"
#include "emitter_world.h"
#include "kit.h"
#include "models/models.h"
#include "ratio_reporter.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"

namespace {

// With 10 x 3 draws, the first 30 of the 40 nodes draw and the last 10 have just a matrix.
constexpr uint32_t kNodes = 40, kMeshes = 10, kListsPerMesh = 3;
namespace M = game::models;

uint8_t* mem() { return kit::rdram(); }
void w32(uint32_t a, uint32_t v) { recomp::mem_u32(mem(), a) = v; }
void wf(uint32_t a, float v) { recomp::store_f32(mem(), a, v); }

// Both sides take their commands from here: 1 for texturing, 40 matrices, 10 mesh starts and 30
// draws, 81 in all.
std::vector<uint16_t> program() { return benchemitter::program(kNodes, kMeshes, kListsPerMesh, true); }

// Elements 0, 5, 10 and 15, the diagonal of a 4x4 matrix, are 1; the rest are small and differ by
// node. Node 3, element 2 gives 0.05.
float world_value(uint32_t node, uint32_t e) { return (e % 5 == 0) ? 1.0f : 0.01f * static_cast<float>(node + e); }

struct Scene {
    uint32_t instance = 0, model = 0, gfx = 0;
    std::vector<uint32_t> nodes;
};

Scene& scene() {
    static Scene* s = [] {
        auto* p = new Scene;
        // Must come before the allocations and planted constants below, which live in console
        // memory.
        kit::reset();
        benchemitter::plant_constants();
        const std::vector<uint16_t> prog = program();
        const auto alloc = benchmodels::kit_alloc();
        const uint32_t model = kit::alloc(0x60), commands = benchemitter::commands(alloc, prog);
        const uint32_t nodes = kit::alloc(64 * kNodes, 8);
        w32(model + 0x28, nodes);
        for (uint32_t n = 0; n < kNodes; n++) {
            const uint32_t record = kit::alloc(0x188, 8);
            // Nodes are 64 bytes apart and point at +0x0C to a separate record, which has its 16
            // matrix floats from +0xC0.
            w32(nodes + 64 * n + 0x0C, record);
            for (uint32_t e = 0; e < 16; e++) wf(record + 0xC0 + 4 * e, world_value(n, e));
            p->nodes.push_back(nodes + 64 * n);
        }
        const uint32_t meshes = benchemitter::make_meshes(kMeshes, kListsPerMesh, alloc, benchemitter::sync_only(alloc));
        benchemitter::set_program(model, commands, prog.size(), meshes);
        p->model = model;
        p->instance = kit::alloc(0x2B8, 8);
        w32(p->instance, model);
        w32(p->instance + 0x1F4, game::mem::model_instance::flag_default_lights);
        for (uint32_t c = 0; c < 4; c++) wf(p->instance + 0x1FC + 4 * c, 1.0f);
        // Room for 2048 commands of eight bytes. Each frame starts again at the front, so one
        // frame has to fit.
        p->gfx = kit::alloc(0x4000, 8);
        return p;
    }();
    return *s;
}

void BM_GameEmitModel(benchmark::State& state) {
    Scene& s = scene();
    uint8_t* rdram = mem();
    recomp_context ctx = bench::console_context();
    uint32_t end = s.gfx;
    for (auto _ : state) {
        // Clears bit 1 of the node's first halfword and leaves the other flags alone. It is
        // repeated before each emit so that no frame can reuse the matrices of the one before.
        for (uint32_t node : s.nodes) recomp::mem_u16(rdram, node) &= 0xFFFDu;  // what the node pass does
        // The emitter returns the address after its last command, from which the word count below
        // is taken.
        end = game::abi::call(game::func_80097A90, rdram, &ctx, s.gfx, s.instance);
        benchmark::ClobberMemory();
    }
    state.counters["words"] = (end - s.gfx) / 4;
}

// The same program on host arrays.
struct Host {
    // The leading :: is needed because the member has the same name as the function and hides it.
    std::vector<uint16_t> program = ::program();
    float world[kNodes][16];
    // Two fixed-point copies per node, chosen by `parity`.
    uint32_t fixed[kNodes][2][16];
    float colour[kMeshes][kListsPerMesh][3];
    // One pass writes 185 commands, 370 words: 4 at the start, 1 for texturing, 40 matrices, 2 for
    // each of 10 meshes and 4 for each of 30 draws. There is no bounds test, so a larger program
    // needs a larger array.
    uint32_t words[0x1000];
    uint32_t parity = 0;
    Host() {
        for (uint32_t n = 0; n < kNodes; n++)
            for (uint32_t e = 0; e < 16; e++) world[n][e] = world_value(n, e);
        for (auto& m : colour)
            for (auto& l : m)
                for (uint32_t c = 0; c < 3; c++) l[c] = 0.5f + 0.1f * static_cast<float>(c);
    }
};

uint32_t host_emit(Host& h) {
    uint32_t* out = h.words;
    auto put = [&](uint32_t w0, uint32_t w1) {
        out[0] = w0;
        out[1] = w1;
        out += 2;
    };
    put(0xDC08060A, 0x800E4748);
    put(0xDC08090A, 0x800E4738);
    put(0xDB020000, 24);
    put(0xDE000000, 0x800E4758);
    uint32_t mesh = 0;
    for (uint16_t command : h.program) {
        const uint32_t operand = command & 0xFF;
        // The high byte is the command and the low byte its operand: 0x0205 is command 2 on node
        // 5.
        switch (command >> 8) {
            case 1: put(0xD7000000, 0); break;
            case 2: {
                uint32_t* m = h.fixed[operand][h.parity];
                for (int r = 0; r < 4; r++)
                    for (int j = 0; j < 2; j++) {
                        // Scaling by 65536 gives 16.16 fixed point, so 1.0 becomes 0x00010000 and
                        // 0.5 becomes 0x00008000.
                        const uint32_t e1 = static_cast<uint32_t>(recomp::trunc_w_s(h.world[operand][4 * r + 2 * j] * 65536.0f));
                        const uint32_t e2 = static_cast<uint32_t>(recomp::trunc_w_s(h.world[operand][4 * r + 2 * j + 1] * 65536.0f));
                        // Two elements share a word, whole parts in words 0 to 7 and fractions in
                        // 8 to 15. The pair 1.0 and 0.5 gives 0x00010000 here and 0x00008000 eight
                        // words on.
                        m[2 * r + j] = (e1 & 0xFFFF0000u) | (e2 >> 16);
                        m[8 + 2 * r + j] = (e1 << 16) | (e2 & 0xFFFFu);
                    }
                // Keeps the low 32 bits of the host pointer. The word is output and is not
                // followed, so the lost half does no harm.
                put(0xDA380003, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m)));
                break;
            }
            case 4:
                // Remembered for the draws that follow, which name a list but not its mesh;
                // program() puts a mesh command before the first draw.
                mesh = operand;
                put(0xDB060028, mesh);
                put(0xDB060038, mesh + 1);
                break;
            case 5: {
                const float* c = h.colour[mesh][operand];
                uint32_t rgb = 0;
                // Truncates rather than rounds: 0.5 x 255 = 127.5 becomes 0x7F, and the three
                // channels pack to 0x7F99B2.
                for (int k = 0; k < 3; k++) rgb = rgb << 8 | (static_cast<uint32_t>(recomp::trunc_w_s(c[k] * 255.0f)) & 0xFF);
                // With these constants alpha comes to 255, so the choice below takes 0x112078.
                const uint32_t alpha = static_cast<uint32_t>(recomp::trunc_w_s(((1.0f * (1.0f - 0.0f)) * (1.0f - 0.0f)) * 255.0f)) & 0xFF;
                // A number for each list in place of an address: mesh 2, list 1 gives 33, and 41
                // for the second call below. This stays distinct while a mesh has at most 8 lists.
                put(0xDE000000, mesh * 16 + operand);
                put(0xE200001C, alpha < 255 ? 0x1049D8 : 0x112078);
                put(0xFA000000, rgb << 8 | alpha);
                put(0xDE000000, mesh * 16 + operand + 8);
                break;
            }
            default: break;
        }
    }
    // The next pass fills the other matrix copy, leaving this frame's untouched.
    h.parity ^= 1;
    return static_cast<uint32_t>(out - h.words);
}

void BM_PlainLoopEmitModel(benchmark::State& state) {
    // Static, so the large arrays stay off the stack and `parity` carries on between runs.
    static Host h;
    uint32_t words = 0;
    for (auto _ : state) {
        words = host_emit(h);
        benchmark::ClobberMemory();
    }
    // Counted in 32-bit words like the game's counter, so the two outputs can be compared for
    // size.
    state.counters["words"] = words;
}

BENCHMARK(BM_GameEmitModel);
BENCHMARK(BM_PlainLoopEmitModel);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"40 nodes, 30 draws, game vs plain loop:", "BM_GameEmitModel",
                                                "BM_PlainLoopEmitModel"}});
}
