// The candidate list of an AI combatant's decision: one global record (capacity, count, entry
// array on the game heap) of 8-byte entries {score, cell x, cell y, action, combatant}, the two
// score comparators, and the list's five operations.
#include "memory/prelude.h"
#include "combat/ai_local.h"
#include "heap/heap.h"
#include "util/util.h"
#include "widgets/sort.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// Clearing the pointer after the free makes a second call return early instead of freeing the same
// block twice. Count and capacity keep their values, so InitCandidateList has to run before the
// list is used again.
void free_candidate_array(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t array = mem_u32(rdram, mem::candidates + mem::ai_candidate_list::entries);
    if (array == 0) return;
    heap_free(rdram, ctx, array, mem::candidate_tag, 0);
    mem_u32(rdram, mem::candidates + mem::ai_candidate_list::entries) = 0;
}

// -1, 0 or 1 as the game's comparisons answer, from the two scores only.
uint32_t compare_scores(uint32_t a, uint32_t b) { return a < b ? 0xFFFFFFFFu : a > b ? 1u : 0u; }

}  // namespace

// The capacity is the low 16 bits of a0. Any earlier array is released first, so starting a new
// list over an old one does not leak it.
GAME_FUNC(InitCandidateList) {
    const uint32_t capacity = abi::a0(ctx) & 0xFFFFu;
    free_candidate_array(rdram, ctx);
    const uint32_t array = heap_alloc(rdram, ctx, capacity * mem::ai_candidate::size, mem::candidate_tag, 0);
    mem_u32(rdram, mem::candidates + mem::ai_candidate_list::entries) = array;
    abi::call(memset, rdram, ctx, array, 0, capacity * mem::ai_candidate::size);
    mem_u16(rdram, mem::candidates + mem::ai_candidate_list::capacity) = static_cast<uint16_t>(capacity);
    mem_u16(rdram, mem::candidates + mem::ai_candidate_list::count) = 0;
}

GAME_FUNC(AddCandidate) {
    const uint32_t count = mem_u16(rdram, mem::candidates + mem::ai_candidate_list::count);
    // A full list drops the new candidate silently: with capacity 4, a fifth call changes nothing.
    if (count >= mem_u16(rdram, mem::candidates + mem::ai_candidate_list::capacity)) return;
    const uint32_t e = candidate_entry(rdram, count);
    // Only the low byte of the score is kept, so 256 would be stored as 0, and the comparators
    // read it back as unsigned.
    mem_u8(rdram, e + mem::ai_candidate::score) = static_cast<uint8_t>(abi::a3(ctx));
    mem_u8(rdram, e + mem::ai_candidate::x) = static_cast<uint8_t>(abi::a0(ctx));
    mem_u8(rdram, e + mem::ai_candidate::y) = static_cast<uint8_t>(abi::a1(ctx));
    mem_u8(rdram, e + mem::ai_candidate::action) = static_cast<uint8_t>(abi::a2(ctx));
    mem_u32(rdram, e + mem::ai_candidate::combatant) = abi::arg(rdram, ctx, 4);
    mem_u16(rdram, mem::candidates + mem::ai_candidate_list::count) = static_cast<uint16_t>(count + 1);
}

GAME_FUNC(SortCandidateList) {
    const uint32_t count = mem_u16(rdram, mem::candidates + mem::ai_candidate_list::count);
    if (count < 2) return;
    // Zero in a0 puts the highest score first, any other value the lowest.
    const uint32_t cmp = abi::a0(ctx) == 0 ? fn::CompareCandidatesDescending : fn::CompareCandidatesAscending;
    abi::call(SortArray, rdram, ctx, mem_u32(rdram, mem::candidates + mem::ai_candidate_list::entries), count, mem::ai_candidate::size, cmp);
}

// Cuts the list to the leading entries that tie with the first, so it relies on SortCandidateList
// having run: scores 9, 9, 7, 9 leave a count of 2.
GAME_FUNC(KeepTopCandidates) {
    const uint32_t count = mem_u16(rdram, mem::candidates + mem::ai_candidate_list::count);
    // Without this return an empty list would end with a count of 1, because i starts there.
    if (count <= 1) return;
    const uint32_t best = mem_u8(rdram, candidate_entry(rdram, 0) + mem::ai_candidate::score);
    uint32_t i = 1;
    while (i < count && mem_u8(rdram, candidate_entry(rdram, i) + mem::ai_candidate::score) == best) i++;
    mem_u16(rdram, mem::candidates + mem::ai_candidate_list::count) = static_cast<uint16_t>(i);
}

GAME_FUNC(FreeCandidateList) { free_candidate_array(rdram, ctx); }

// The operands are swapped to reverse the order: 9 in a0's entry against 4 in a1's compares 4 with
// 9 and answers -1, placing a0's entry first.
GAME_FUNC(CompareCandidatesDescending) {
    abi::ret(ctx, compare_scores(mem_u8(rdram, abi::a1(ctx) + mem::ai_candidate::score), mem_u8(rdram, abi::a0(ctx) + mem::ai_candidate::score)));
}

GAME_FUNC(CompareCandidatesAscending) {
    abi::ret(ctx, compare_scores(mem_u8(rdram, abi::a0(ctx) + mem::ai_candidate::score), mem_u8(rdram, abi::a1(ctx) + mem::ai_candidate::score)));
}

}  // namespace game
