#pragma once
// Shared by the files of this folder: the node pass's calls on one node.
#include <cstdint>

#include "recomp/context.h"

namespace game::models {

// The calls the node pass makes for every node (the local matrix by the node's kind, the
// product with the parent, the row scales, the unit scales, the hierarchy walk), made in place
// while the function is not patched, with the argument registers the call would leave; a
// patched one (a mod's jump, a test double) is called. Which are patched is read once a pass.
struct NodeCalls {
    NodeCalls();
    void local_matrix(uint8_t* rdram, recomp_context* ctx, uint32_t node, uint32_t out) const;
    void combine(uint8_t* rdram, recomp_context* ctx, uint32_t out, uint32_t parent, uint32_t local_m) const;
    void scale_rows(uint8_t* rdram, recomp_context* ctx, uint32_t src, uint32_t dst) const;
    void unit_rows(uint8_t* rdram, recomp_context* ctx, uint32_t src, uint32_t dst) const;

    bool local, kind0, kind1, concat, row_scales, unit_scales, walk;
    bool trig;  // sinf and cosf, which the local matrices of kinds 0 and 1 take in place
};

}  // namespace game::models
