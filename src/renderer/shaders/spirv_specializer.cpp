// SPIR-V specialisation: patch the constants, fold, prune dead blocks, compact.
#include "shaders/spirv_specializer.h"

#include <cstdio>
#include <cstring>

#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp11>

namespace Prism {

namespace {

using spv::Op;

// Turns a private copy of a parsed module's words into a specialised one without moving anything
// until the end. The caller's constants are patched first; with optimisation on, instructions are
// then evaluated in the parser's order, and a branch whose selector came out constant is rewritten
// and gives up the edges it no longer takes. Lost edges remove blocks, removed blocks release the
// results they read, and results without uses are erased in turn. Erased words hold SpirvNone, so
// word positions from the parse stay usable throughout. Phis are trimmed to the remaining
// predecessors, and a last pass closes the gaps into the output.
constexpr uint32_t SpecializerHeaderWords = 5;

// An instruction's first word holds its length in words in the high half and its opcode in the low
// half: a two-word OpBranch (opcode 249) is 0x000200F9.
constexpr uint32_t instructionWord(uint32_t count, Op opcode) { return count << 16 | uint32_t(opcode); }

// The forward scans in patchPhi and dropBranchTarget stop at these opcodes. An opcode missing here
// would let a scan run on into the following block.
bool isBlockEnd(uint32_t opcode) {
    switch (Op(opcode)) {
    case Op::OpBranch: case Op::OpBranchConditional: case Op::OpSwitch: case Op::OpKill: case Op::OpReturn:
    case Op::OpReturnValue: case Op::OpUnreachable:
        return true;
    default:
        return false;
    }
}

// Calls name(label id) for each block the branching instruction at `p` (of `n` words) names.
template <class Name>
void forEachNamedLabel(const uint32_t* words, uint32_t p, uint32_t n, Name&& name) {
    // Merge instructions count as naming their labels too, so removing one gives up an edge to its
    // merge block just as removing a branch does.
    switch (Op(words[p] & 0xFFFF)) {
    case Op::OpLoopMerge:
        name(words[p + 1]);
        name(words[p + 2]);
        break;
    case Op::OpSelectionMerge:
    case Op::OpBranch:
        name(words[p + 1]);
        break;
    case Op::OpBranchConditional:
        name(words[p + 2]);
        name(words[p + 3]);
        break;
    case Op::OpSwitch:
        // Word 2 is the default label, followed by pairs of a one-word literal and a label, so
        // labels sit at even offsets: 2, 4 and 6 for a seven-word switch.
        for (uint32_t k = 2; k < n; k += 2) name(words[p + k]);
        break;
    default:
        break;
    }
}

}  // namespace

uint32_t SpirvSpecializer::opcodeOf(uint32_t instruction) const {
    return words[module->instructions[instruction].wordIndex] & 0xFFFF;
}

// Testing the first word is enough because erase overwrites whole instructions. On an erased
// instruction opcodeOf gives 0xFFFF, which matches none of the opcodes tested here.
bool SpirvSpecializer::isErased(uint32_t instruction) const {
    return words[module->instructions[instruction].wordIndex] == SpirvNone;
}

// Must not be called on an instruction that is already erased: its length would be read back as
// 0xFFFF words and the fill would run over its neighbours. Callers check isErased first.
void SpirvSpecializer::erase(uint32_t instruction) {
    const uint32_t p = module->instructions[instruction].wordIndex;
    const uint32_t n = words[p] >> 16;
    std::fill(words.begin() + p, words.begin() + p + n, SpirvNone);
}

// Ids outside the table, SpirvNone included, give SpirvNone, so callers can pass an operand word
// unchecked and test the result.
uint32_t SpirvSpecializer::definitionOf(uint32_t id) const {
    return id < module->resultInstructions.size() ? module->resultInstructions[id] : SpirvNone;
}

bool SpirvSpecializer::specialize(const SpirvModule& parsed, const SpecializationConstant* constants, uint32_t constantCount,
                                  std::vector<uint8_t>& output, bool optimize) {
    // Cleared at the start and filled only after the last step that can fail, so a failed call
    // leaves the output empty.
    output.clear();
    if (!parsed.valid()) {
        std::fprintf(stderr, "Optimization error. The module was not parsed.\n");
        return false;
    }
    module = &parsed;
    // The parsed module may be shared between threads, so the counts that shrink during this call
    // are copies. assign overwrites what the previous call left and reuses its capacity.
    liveInDegrees.assign(parsed.inDegrees.begin(), parsed.inDegrees.end());
    useCounts.assign(parsed.outDegrees.begin(), parsed.outDegrees.end());
    resolved.assign(parsed.resultInstructions.size(), ResolvedValue{});
    words.assign(parsed.words, parsed.words + parsed.wordCount);

    for (uint32_t c = 0; c < constantCount; c++) {
        if (!patchConstant(constants[c])) return false;
    }

    if (optimize) {
        // Folding a branch can erase instructions that come later in this order, hence the check
        // before each evaluation.
        for (uint32_t instruction : parsed.order) {
            if (!isErased(instruction) && !evaluate(instruction)) return false;
        }
        // This has to wait until evaluation has finished erasing. A decoration left behind would
        // name an id that no longer has a definition.
        for (uint32_t decoration : parsed.decorations) {
            if (isErased(decoration)) continue;
            const uint32_t target = definitionOf(words[parsed.instructions[decoration].wordIndex + 1]);
            if (target != SpirvNone && isErased(target)) erase(decoration);
        }
    }

    // A phi evaluated early can still lose a predecessor to a branch folded later, so the phis are
    // trimmed again here. Repeating it is harmless: pairs dropped earlier are gone from the words,
    // and their values are not released twice.
    for (uint32_t phi : parsed.phis) {
        if (!isErased(phi) && !patchPhi(phi)) return false;
    }

    // Compact in place: the write position never passes the read position.
    uint32_t write = SpecializerHeaderWords;
    for (const auto& instruction : parsed.instructions) {
        const uint32_t p = instruction.wordIndex;
        if (words[p] == SpirvNone) continue;
        const uint32_t opcode = words[p] & 0xFFFF;
        if (optimize && (opcode == uint32_t(Op::OpSource) || opcode == uint32_t(Op::OpName) ||
                         opcode == uint32_t(Op::OpMemberName))) {
            continue;
        }
        const uint32_t n = words[p] >> 16;
        // Source and destination can overlap: after a three-word gap, a ten-word instruction moves
        // down by only three words. That needs memmove rather than memcpy.
        if (write != p) std::memmove(words.data() + write, words.data() + p, size_t(n) * 4);
        write += n;
    }
    output.resize(size_t(write) * 4);
    std::memcpy(output.data(), words.data(), output.size());
    return true;
}

// An id the module does not declare is skipped as a success. The same id given twice fails the
// second time, because the first patch has already turned the instruction into an ordinary
// constant, which the switch rejects.
bool SpirvSpecializer::patchConstant(const SpecializationConstant& constant) {
    if (constant.specId >= module->specConstants.size()) return true;
    const auto entry = module->specConstants[constant.specId];
    if (entry.instruction == SpirvNone) return true;
    const uint32_t p = module->instructions[entry.instruction].wordIndex;
    const uint32_t n = words[p] >> 16;
    switch (Op(words[p] & 0xFFFF)) {
    case Op::OpSpecConstantTrue:
    case Op::OpSpecConstantFalse:
        if (constant.values.empty()) {
            std::fprintf(stderr, "Optimization error. Value count for specialization constant %u differs from the expected size.\n",
                         constant.specId);
            return false;
        }
        words[p] = instructionWord(n, constant.values[0] != 0 ? Op::OpConstantTrue : Op::OpConstantFalse);
        break;
    case Op::OpSpecConstant:
        if (n < 4) {
            std::fprintf(stderr, "Optimization error. Specialization constant has less words than expected.\n");
            return false;
        }
        // Opcode, type and result id take three words and the rest is the value: a four-word
        // instruction needs one value word, a five-word one needs two. The length check above
        // keeps this subtraction from wrapping.
        if (constant.values.size() != n - 3) {
            std::fprintf(stderr, "Optimization error. Value count for specialization constant %u differs from the expected size.\n",
                         constant.specId);
            return false;
        }
        words[p] = instructionWord(n, Op::OpConstant);
        std::copy(constant.values.begin(), constant.values.end(), words.begin() + p + 3);
        break;
    default:
        std::fprintf(stderr, "Optimization error. Can't patch opCode %u.\n", words[p] & 0xFFFF);
        return false;
    }
    // SpecId may only decorate a specialization constant, and this instruction has just stopped
    // being one.
    if (!isErased(entry.decoration)) erase(entry.decoration);
    return true;
}

bool SpirvSpecializer::evaluate(uint32_t instruction) {
    const uint32_t p = module->instructions[instruction].wordIndex;
    const uint32_t opcode = words[p] & 0xFFFF;
    // Phis are handled apart because their operands alternate between values and parent labels.
    // The result is constant only when a single pair is left (five words) and its value is
    // constant; two remaining pairs give Dynamic even if their values are equal.
    if (opcode == uint32_t(Op::OpPhi)) {
        if (!patchPhi(instruction)) return false;
        const uint32_t n = words[p] >> 16;
        ResolvedValue result{State::Dynamic, 0};
        bool anyDynamic = false;
        for (uint32_t k = 3; k + 1 < n; k += 2) anyDynamic |= resolved[words[p + k]].state == State::Dynamic;
        if (!anyDynamic && n == 5) result = resolved[words[p + 3]];
        resolved[words[p + 2]] = result;
        return true;
    }

    bool hasResult = false, hasResultType = false;
    spirvResultAndType(opcode, hasResult, hasResultType);
    if (hasResult) {
        const uint32_t n = words[p] >> 16;
        bool dynamic = false;
        bool unresolved = false;
        if (const auto layout = operandLayout(opcode)) {
            // visitOperands cannot be stopped early, so the flags turn the remaining visits into
            // no-ops. An operand still Unresolved means it was not evaluated before its user,
            // which ends the specialisation.
            visitOperands(words.data(), p, n, *layout, [&](uint32_t at) {
                if (dynamic || unresolved) return;
                const uint32_t id = words[at];
                const State state = resolved[id].state;
                if (state == State::Unresolved) {
                    std::fprintf(stderr, "Error in resolution of the operations. Operand %u was not solved.\n", id);
                    unresolved = true;
                } else if (state == State::Dynamic) {
                    dynamic = true;
                }
            });
        }
        if (unresolved) return false;
        // The folded value is recorded only in `resolved`; the instruction's own words do not
        // change. It leaves the module later if a folded branch or a removed block gives up its
        // last use.
        resolved[words[p + (hasResultType ? 2 : 1)]] = dynamic ? ResolvedValue{State::Dynamic, 0} : compute(opcode, p, n);
        return true;
    }

    if ((opcode == uint32_t(Op::OpBranchConditional) || opcode == uint32_t(Op::OpSwitch)) &&
        resolved[words[p + 1]].state == State::Constant) {
        foldBranch(instruction);
    }
    return true;
}

// Expects the operands to be constant already, which evaluate has checked. Dynamic is the answer
// for anything it cannot fold; that includes a specialization constant the caller gave no value,
// so branches on it remain.
SpirvSpecializer::ResolvedValue SpirvSpecializer::compute(uint32_t opcode, uint32_t p, uint32_t n) const {
    const ResolvedValue dynamic{State::Dynamic, 0};
    const auto constant = [](uint32_t value) { return ResolvedValue{State::Constant, value}; };
    // Operand words the table reads: word 3 (a), word 4 (b) and, for OpSelect, word 5.
    const auto operand = [&](uint32_t k) { return resolved[words[p + k]].value; };
    switch (Op(opcode)) {
    case Op::OpConstantTrue: return constant(1);
    case Op::OpConstantFalse: return constant(0);
    case Op::OpConstant: {
        const uint32_t type = definitionOf(words[p + 1]);
        if (n < 4 || type == SpirvNone) return dynamic;
        const uint32_t t = module->instructions[type].wordIndex;
        // Word 2 of OpTypeInt is its width. Other widths and floats stay Dynamic, since a
        // ResolvedValue holds one 32-bit word and the table below does integer arithmetic.
        const bool int32 = (words[t] & 0xFFFF) == uint32_t(Op::OpTypeInt) && words[t + 2] == 32;
        return int32 ? constant(words[p + 3]) : dynamic;
    }
    case Op::OpBitcast:
    case Op::OpLogicalNot:
    case Op::OpNot: {
        if (n < 4) return dynamic;
        const uint32_t a = operand(3);
        if (Op(opcode) == Op::OpBitcast) return constant(a);
        // Booleans are held as 0 or 1, so the two negations differ: for 0, OpLogicalNot gives 1
        // and OpNot gives 0xFFFFFFFF.
        return constant(Op(opcode) == Op::OpLogicalNot ? uint32_t(a == 0) : ~a);
    }
    case Op::OpSelect:
        if (n < 6) return dynamic;
        return resolved[words[p + (operand(3) != 0 ? 4 : 5)]];
    default:
        break;
    }

    // Only the opcodes below read two operands; every other one is left to the driver.
    switch (Op(opcode)) {
    case Op::OpIAdd: case Op::OpISub: case Op::OpIMul: case Op::OpUDiv: case Op::OpSDiv: case Op::OpLogicalEqual:
    case Op::OpLogicalNotEqual: case Op::OpLogicalOr: case Op::OpLogicalAnd: case Op::OpIEqual: case Op::OpINotEqual:
    case Op::OpUGreaterThan: case Op::OpUGreaterThanEqual: case Op::OpULessThan: case Op::OpULessThanEqual:
    case Op::OpSGreaterThan: case Op::OpSGreaterThanEqual: case Op::OpSLessThan: case Op::OpSLessThanEqual:
    case Op::OpShiftRightLogical: case Op::OpShiftRightArithmetic: case Op::OpShiftLeftLogical: case Op::OpBitwiseOr:
    case Op::OpBitwiseXor: case Op::OpBitwiseAnd:
        if (n >= 5) break;
        return dynamic;
    default:
        return dynamic;
    }
    const uint32_t a = operand(3), b = operand(4);
    // The same bits read as signed, for the opcodes where it matters: 0xFFFFFFFF is greater than 1
    // for OpUGreaterThan but, as -1, less than 1 for OpSLessThan. Add, subtract and multiply stay
    // unsigned so that overflow wraps instead of being undefined in C++.
    const auto sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
    switch (Op(opcode)) {
    case Op::OpIAdd: return constant(a + b);
    case Op::OpISub: return constant(a - b);
    case Op::OpIMul: return constant(a * b);
    case Op::OpUDiv: return b == 0 ? dynamic : constant(a / b);
    case Op::OpSDiv:
        // A divisor of 0, or the smallest integer divided by -1, has no 32-bit quotient: the
        // driver decides at run time.
        if (b == 0 || (sa == INT32_MIN && sb == -1)) return dynamic;
        return constant(static_cast<uint32_t>(sa / sb));
    case Op::OpLogicalEqual: return constant((a != 0) == (b != 0));
    case Op::OpLogicalNotEqual: return constant((a != 0) != (b != 0));
    case Op::OpLogicalOr: return constant(a != 0 || b != 0);
    case Op::OpLogicalAnd: return constant(a != 0 && b != 0);
    case Op::OpIEqual: return constant(a == b);
    case Op::OpINotEqual: return constant(a != b);
    case Op::OpUGreaterThan: return constant(a > b);
    case Op::OpUGreaterThanEqual: return constant(a >= b);
    case Op::OpULessThan: return constant(a < b);
    case Op::OpULessThanEqual: return constant(a <= b);
    case Op::OpSGreaterThan: return constant(sa > sb);
    case Op::OpSGreaterThanEqual: return constant(sa >= sb);
    case Op::OpSLessThan: return constant(sa < sb);
    case Op::OpSLessThanEqual: return constant(sa <= sb);
    // The mask keeps the count within 0 to 31, as a C++ shift of a 32-bit value by 32 or more is
    // undefined; a count of 33 shifts by 1.
    case Op::OpShiftRightLogical: return constant(a >> (b & 31));
    case Op::OpShiftRightArithmetic: return constant(static_cast<uint32_t>(sa >> (b & 31)));
    case Op::OpShiftLeftLogical: return constant(a << (b & 31));
    case Op::OpBitwiseOr: return constant(a | b);
    case Op::OpBitwiseXor: return constant(a ^ b);
    case Op::OpBitwiseAnd: return constant(a & b);
    default: return dynamic;  // not reached
    }
}

// Requires a Constant selector. Labels and selector are read before any edge is dropped, because
// dropping one can erase the very block that holds this branch.
void SpirvSpecializer::foldBranch(uint32_t instruction) {
    const uint32_t p = module->instructions[instruction].wordIndex;
    const uint32_t n = words[p] >> 16;
    const uint32_t selectorId = words[p + 1];
    const uint32_t value = resolved[selectorId].value;

    if ((words[p] & 0xFFFF) == uint32_t(Op::OpBranchConditional)) {
        const uint32_t taken = value != 0 ? words[p + 2] : words[p + 3];
        const uint32_t dropped = value != 0 ? words[p + 3] : words[p + 2];
        // The merge instruction right before the branch goes with it.
        uint32_t start = p;
        uint32_t mergeLabel = SpirvNone;
        if (instruction > 0 && p >= SpecializerHeaderWords + 3) {
            const uint32_t q = module->instructions[instruction - 1].wordIndex;
            // Only an OpSelectionMerge directly before the branch is absorbed; an OpLoopMerge
            // stays in place. With the merge at word 100 and a four-word branch at 103, the new
            // OpBranch takes words 100 and 101, and 102 to 106 are erased. The branch then lives
            // in the merge's instruction entry, and its old entry reads as erased.
            if (q == p - 3 && words[q] == instructionWord(3, Op::OpSelectionMerge)) {
                start = q;
                mergeLabel = words[q + 1];
            }
        }
        dropBranchTarget(dropped);
        if (mergeLabel != SpirvNone) dropBranchTarget(mergeLabel);
        if (!isErased(instruction)) {
            words[start] = instructionWord(2, Op::OpBranch);
            words[start + 1] = taken;
            std::fill(words.begin() + start + 2, words.begin() + p + n, SpirvNone);
        }
    } else {
        // The first case whose literal equals the selector is kept; every other case (a later
        // repeat of the same literal included) loses its edge, as does the default when a case
        // was chosen.
        uint32_t chosen = SpirvNone;
        for (uint32_t k = 3; k + 1 < n; k += 2) {
            if (words[p + k] == value && chosen == SpirvNone) {
                chosen = words[p + k + 1];
            } else {
                dropBranchTarget(words[p + k + 1]);
            }
        }
        if (chosen != SpirvNone) {
            dropBranchTarget(words[p + 2]);
        } else {
            chosen = words[p + 2];
        }
        if (!isErased(instruction)) {
            // It stays a switch with just a default, because a selection merge in front of it must
            // be followed by a conditional branch or a switch. That is also why the merge label's
            // edge is kept here, unlike above.
            words[p] = instructionWord(3, Op::OpSwitch);
            words[p + 1] = module->switchConstantId;
            words[p + 2] = chosen;
            std::fill(words.begin() + p + 3, words.begin() + p + n, SpirvNone);
            // The rewritten switch is a new user of the shared constant. Without this count,
            // releasing its other users could erase the constant while the switch still reads it.
            useCounts[definitionOf(module->switchConstantId)]++;
        }
    }
    // dropBranchTarget uses `released` as well, so the list is filled only once those calls are
    // done. Giving up the selector can then remove the comparison that produced it, and that
    // comparison's operands.
    released.clear();
    released.push_back(selectorId);
    releaseResults(released);
}

bool SpirvSpecializer::patchPhi(uint32_t instruction) {
    uint32_t block = SpirvNone;
    // Walks back from the phi to the label opening its block. The decrement inside the condition
    // lets the unsigned index reach 0 without wrapping.
    for (uint32_t i = instruction + 1; i-- > 0;) {
        if (opcodeOf(i) == uint32_t(Op::OpLabel)) {
            block = words[module->instructions[i].wordIndex + 1];
            break;
        }
    }
    if (block == SpirvNone) {
        std::fprintf(stderr, "Unable to find a label before OpPhi.\n");
        return false;
    }

    // Whether the block of `parent` still ends in a branch to this phi's block.
    const auto stillBranchesHere = [&](uint32_t parent) {
        const uint32_t label = definitionOf(parent);
        if (label == SpirvNone || isErased(label) || opcodeOf(label) != uint32_t(Op::OpLabel)) return false;
        for (uint32_t i = label; i < module->instructions.size(); i++) {
            if (isErased(i)) continue;
            const uint32_t opcode = opcodeOf(i);
            // The first block end after the label decides. A merge instruction that names the
            // phi's block is passed over, since it does not transfer control there.
            if (!isBlockEnd(opcode)) continue;
            bool names = false;
            const uint32_t q = module->instructions[i].wordIndex;
            forEachNamedLabel(words.data(), q, words[q] >> 16, [&](uint32_t target) { names |= target == block; });
            return names;
        }
        return false;
    };

    const uint32_t p = module->instructions[instruction].wordIndex;
    const uint32_t n = words[p] >> 16;
    releasedValues.clear();
    uint32_t write = 3;
    // Pairs start at word 3, and kept ones slide down over dropped ones. If a seven-word phi loses
    // its first pair, words 5 and 6 move to 3 and 4, the length becomes 5 and the old tail is
    // erased.
    for (uint32_t k = 3; k + 1 < n; k += 2) {
        const uint32_t value = words[p + k], parent = words[p + k + 1];
        if (stillBranchesHere(parent)) {
            words[p + write] = value;
            words[p + write + 1] = parent;
            write += 2;
        } else {
            releasedValues.push_back(value);
        }
    }
    words[p] = instructionWord(write, Op::OpPhi);
    std::fill(words.begin() + p + write, words.begin() + p + n, SpirvNone);
    // Released only after the phi has its new length, so that if the chain of releases reaches
    // this phi, it visits just the operands that are left.
    releaseResults(releasedValues);
    return true;
}

// Each entry in `ids` stands for one use given up, so an id may appear several times; the list is
// empty on return. A result with two uses survives the first entry and is erased at the second,
// which queues its own operands in turn.
void SpirvSpecializer::releaseResults(std::vector<uint32_t>& ids) {
    while (!ids.empty()) {
        const uint32_t id = ids.back();
        ids.pop_back();
        const uint32_t x = definitionOf(id);
        if (x == SpirvNone || isErased(x)) continue;
        if (useCounts[x] > 0 && --useCounts[x] > 0) continue;
        const uint32_t p = module->instructions[x].wordIndex;
        if (const auto layout = operandLayout(opcodeOf(x))) {
            // The operands must be queued before erase overwrites the words they are read from.
            visitOperands(words.data(), p, words[p] >> 16, *layout, [&](uint32_t at) { ids.push_back(words[at]); });
        }
        erase(x);
    }
}

// Takes one incoming edge away from the label. Each entry on the stack is one lost edge, so a
// block with two edges left survives the first and is removed at the second.
void SpirvSpecializer::dropBranchTarget(uint32_t labelId) {
    labelStack.clear();
    labelStack.push_back(labelId);
    released.clear();
    const auto count = static_cast<uint32_t>(module->instructions.size());
    while (!labelStack.empty()) {
        const uint32_t label = definitionOf(labelStack.back());
        labelStack.pop_back();
        if (label == SpirvNone || isErased(label) || opcodeOf(label) != uint32_t(Op::OpLabel)) continue;
        if (liveInDegrees[label] == 0 || --liveInDegrees[label] > 0) continue;
        // No branch reaches the block any more: remove it, up to its last instruction.
        for (uint32_t i = label; i < count; i++) {
            if (isErased(i)) continue;
            const uint32_t p = module->instructions[i].wordIndex;
            const uint32_t n = words[p] >> 16;
            const uint32_t opcode = words[p] & 0xFFFF;
            // Targets and operands are collected while the words are intact. The labels go on the
            // stack, so a removed block gives up its own outgoing edges, and removal spreads
            // without recursion.
            forEachNamedLabel(words.data(), p, n, [&](uint32_t target) { labelStack.push_back(target); });
            if (const auto layout = operandLayout(opcode)) {
                visitOperands(words.data(), p, n, *layout, [&](uint32_t at) { released.push_back(words[at]); });
            }
            erase(i);
            if (isBlockEnd(opcode)) break;
        }
    }
    // Releasing waits until the blocks are gone. Results defined inside them are then already
    // erased and skipped, and only definitions elsewhere lose uses.
    releaseResults(released);
}

}  // namespace Prism
