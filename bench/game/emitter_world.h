#pragma once
// The draw side of a model for the benchmarks that run the model display-list emitter: the
// emitter's game data, a draw program (texturing off, then node matrices, meshes and their
// draws) and untextured meshes whose lists, material blocks, marks and materials are made
// here. The emitter benchmark gives its meshes lists that only sync and end; the world-frame
// benchmark gives them vertices and triangles.
#include <cstdint>
#include <functional>
#include <vector>

#include "models/models.h"
#include "models_world.h"
#include "memory/memory.h"

namespace benchemitter {

using benchmodels::Alloc;
using benchmodels::w16;
using benchmodels::w32;
using benchmodels::w8;
using benchmodels::wf;

// The emitter's game data: untextured colours at full scale, no transparency.
inline void plant_constants() {
    namespace M = game::models;
    wf(game::mem::transparency_limit, 0.99f);
    for (uint32_t i = 0; i < 4; i++) wf(M::untextured_scales[i], 255.0f);
    wf(game::mem::untextured_opacity, 1.0f);
}

// Texturing off, then for each of `nodes` nodes its matrix (when `every_matrix`, else only for
// the nodes that draw), and for the first meshes x lists nodes the next list of the current
// mesh, a mesh starting every `lists` nodes.
inline std::vector<uint16_t> program(uint32_t nodes, uint32_t meshes, uint32_t lists, bool every_matrix) {
    std::vector<uint16_t> p = {0x01FF};
    for (uint32_t k = 0; k < nodes; k++) {
        const bool draws = k < meshes * lists;
        if (every_matrix || draws) p.push_back(static_cast<uint16_t>(0x0200 | k));
        if (draws) {
            if (k % lists == 0) p.push_back(static_cast<uint16_t>(0x0400 | (k / lists)));
            p.push_back(static_cast<uint16_t>(0x0500 | (k % lists)));
        }
    }
    return p;
}

// The program's commands in console memory.
inline uint32_t commands(const Alloc& alloc, const std::vector<uint16_t>& prog) {
    const uint32_t at = alloc(2 * static_cast<uint32_t>(prog.size()), 8);
    for (std::size_t i = 0; i < prog.size(); i++) w16(at + 2 * static_cast<uint32_t>(i), prog[i]);
    return at;
}

// Gives a model record its draw program and meshes.
inline void set_program(uint32_t model, uint32_t commands, std::size_t count, uint32_t meshes) {
    w32(model + 0x24, static_cast<uint32_t>(count));
    w32(model + 0x48, commands);
    w32(model + 0x3C, meshes);
}

// What a mesh draws: its vertex buffer (segment 10 of its draws) and each of its lists.
struct MeshContent {
    std::function<uint32_t(uint32_t mesh)> vertices;
    std::function<uint32_t(uint32_t mesh, uint32_t list)> list;
};

// The lists of the emitter benchmark: a pipe sync and the end.
inline MeshContent sync_only(const Alloc& alloc) {
    return {[alloc](uint32_t) { return alloc(64, 8); },
            [alloc](uint32_t, uint32_t) {
                const uint32_t list = alloc(16, 8);
                w32(list, 0xE7000000u);
                w32(list + 8, 0xDF000000u);
                return list;
            }};
}

// `count` untextured meshes of `lists` lists each, every list marked to build its material
// block on its first draw; gives the array of mesh pointers.
inline uint32_t make_meshes(uint32_t count, uint32_t lists, const Alloc& alloc, const MeshContent& content) {
    const uint32_t meshes = alloc(4 * count, 8);
    for (uint32_t m = 0; m < count; m++) {
        const uint32_t mesh = alloc(0x60, 8), data = alloc(0x48, 8), list_array = alloc(4 * lists, 8),
                       blocks = alloc(4 * lists, 8), marks = alloc((lists + 3) & ~3u, 8), materials = alloc(20 * lists, 8);
        w32(meshes + 4 * m, mesh);
        w32(mesh + 0x50, blocks);
        w32(mesh + 0x54, marks);
        w32(mesh + 0x58, data);
        w32(data + 0x04, lists);
        w32(data + 0x2C, list_array);
        w32(data + 0x30, alloc(64, 8));
        w32(data + 0x34, content.vertices(m));
        w32(data + 0x40, materials);
        for (uint32_t l = 0; l < lists; l++) {
            w32(list_array + 4 * l, content.list(m, l));
            w32(blocks + 4 * l, alloc(256, 8));
            w8(marks + l, 1);
            for (uint32_t c = 0; c < 3; c++) wf(materials + 20 * l + 4 + 4 * c, 0.5f + 0.1f * static_cast<float>(c));
        }
    }
    return meshes;
}

}  // namespace benchemitter
