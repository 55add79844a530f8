#pragma once
// Shared by the files of this folder: the node pass's calls on one node.
#include <cstdint>

#include "libs/math/math.h"
#include "recomp/context.h"

namespace game::models {

// The constants of sinf and cosf, read once for a run of kind-0 nodes; also as pairs, the sine's
// in the low lane and the cosine's in the high one, for working out both of one angle at once.
struct TrigConstants {
    typedef double Pair __attribute__((vector_size(16)));
    SinConstants sin;
    CosConstants cos;
    Pair inverse_pi, offset, round_up, round_down_negated, half_again, pi_high, pi_low, c1, c2, c3, c4;
};
TrigConstants load_trig_constants(uint8_t* rdram);
// The bytes of console memory they are read from (with the bytes between the two sets): a
// write that overlaps them may change them.
inline constexpr uint32_t trig_constants_first = mem::cos_c1;
inline constexpr uint32_t trig_constants_size = mem::sin_round_down + 8 - mem::cos_c1;
static_assert(mem::cos_c1 < mem::cos_half_again && mem::cos_half_again < mem::sin_c1 && mem::sin_c1 < mem::sin_round_down);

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
    // local_matrix into node_scratch, combine of it under `parent` into w and scale_rows of w
    // into dst, worked out in one go for a node of kind 0 while all of them and sinf and cosf
    // are unpatched and no step's output overlaps its inputs. Gives false, having done
    // nothing, where the calls are to be made one by one. The sines and cosines are taken on
    // `held`, which the caller has read since the last write that may have changed them, or
    // when it is null on the constants as they are now.
    bool kind0_world_matrix(uint8_t* rdram, recomp_context* ctx, uint32_t node, uint32_t parent, uint32_t w,
                            uint32_t dst, const TrigConstants* held = nullptr) const;
    // The leading nodes from `first` up to `end` (a pass without flag 0x20, under `root`, with
    // its frame's w), each with kind0_world_matrix into its direct matrix, that copied to its
    // world matrix and its flag 0x2 set, for as long as kind0_world_matrix takes them and the
    // two matrices lie apart. `trig` and `held` are the pass's constants as above (read again
    // where a node's writes may have changed them). Gives the index of the first node not
    // done, which the caller does as it would have.
    int32_t leading_kind0_nodes(uint8_t* rdram, recomp_context* ctx, uint32_t nodes, int32_t first, int32_t end, uint32_t root,
                                uint32_t w, TrigConstants& trig, bool& held) const;

    bool local, kind0, kind1, concat, row_scales, unit_scales, walk;
    bool trig;         // sinf and cosf, which the local matrices of kinds 0 and 1 take in place
    bool kind0_world;  // all that kind0_world_matrix stands in for
};

}  // namespace game::models
