// SPIR-V module analysis: reading, the dependency graph and the evaluation order.
#include "shaders/spirv_module.h"

#include <algorithm>
#include <cstdio>

#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp11>

namespace Prism {

namespace {

using spv::Op;

// The magic number doubles as a byte-order check: a module stored in the opposite order reads as a
// different value here, and readInstructions refuses it.
constexpr uint32_t MagicNumber = 0x07230203;
// The header's version word holds major and minor in its two middle bytes, so 0x10600 is 1.6 and a
// plain integer comparison orders versions correctly.
constexpr uint32_t MaxVersion = 0x10600;
// Magic, version, generator, id bound and schema; the first instruction starts at word 5.
constexpr uint32_t HeaderWords = 5;

struct OpcodeName {
    uint32_t opcode;
    const char* name;
};
// The included list supplies the initialisers, one opcode and name pair per entry.
constexpr OpcodeName opcodeNames[] = {
#include "spirv_opcode_names.inc"
};

// The gate buildGraph applies before it interprets an instruction. An opcode accepted here without
// a layout in operandLayout or a case in buildGraph's switch gets no operand edges, so anything
// added here that takes ids needs one of those too.
bool isSupported(uint32_t opcode) {
    const auto in = [opcode](Op first, Op last) { return opcode >= uint32_t(first) && opcode <= uint32_t(last); };
    switch (Op(opcode)) {
    case Op::OpUndef: case Op::OpSource: case Op::OpName: case Op::OpMemberName: case Op::OpExtension:
    case Op::OpExtInstImport: case Op::OpExtInst: case Op::OpMemoryModel: case Op::OpEntryPoint:
    case Op::OpExecutionMode: case Op::OpCapability: case Op::OpTypeVoid: case Op::OpTypeBool: case Op::OpTypeInt:
    case Op::OpTypeFloat: case Op::OpTypeVector: case Op::OpTypeMatrix: case Op::OpTypeImage: case Op::OpTypeSampler:
    case Op::OpTypeSampledImage: case Op::OpTypeArray: case Op::OpTypeRuntimeArray: case Op::OpTypeStruct:
    case Op::OpTypePointer: case Op::OpTypeFunction: case Op::OpConstantTrue: case Op::OpConstantFalse:
    case Op::OpConstant: case Op::OpConstantComposite: case Op::OpConstantNull: case Op::OpSpecConstant:
    case Op::OpFunction: case Op::OpFunctionParameter: case Op::OpFunctionEnd: case Op::OpFunctionCall:
    case Op::OpVariable: case Op::OpLoad: case Op::OpStore: case Op::OpAccessChain: case Op::OpDecorate:
    case Op::OpMemberDecorate: case Op::OpVectorShuffle: case Op::OpCompositeConstruct: case Op::OpCompositeExtract:
    case Op::OpCompositeInsert: case Op::OpCopyObject: case Op::OpTranspose: case Op::OpSampledImage:
    case Op::OpImage: case Op::OpImageQuerySizeLod: case Op::OpImageQueryLevels: case Op::OpConvertFToU:
    case Op::OpConvertFToS: case Op::OpConvertSToF: case Op::OpConvertUToF: case Op::OpBitcast: case Op::OpSNegate:
    case Op::OpFNegate: case Op::OpAny: case Op::OpAll: case Op::OpShiftRightLogical: case Op::OpShiftRightArithmetic:
    case Op::OpShiftLeftLogical: case Op::OpBitwiseOr: case Op::OpBitwiseXor: case Op::OpBitwiseAnd: case Op::OpNot:
    case Op::OpBitFieldInsert: case Op::OpBitFieldSExtract: case Op::OpBitFieldUExtract: case Op::OpBitReverse:
    case Op::OpBitCount: case Op::OpDPdx: case Op::OpDPdy: case Op::OpFwidth: case Op::OpPhi: case Op::OpLoopMerge:
    case Op::OpSelectionMerge: case Op::OpLabel: case Op::OpBranch: case Op::OpBranchConditional: case Op::OpSwitch:
    case Op::OpKill: case Op::OpReturn: case Op::OpReturnValue: case Op::OpUnreachable: case Op::OpCopyLogical:
        return true;
    default:
        // These ranges rest on the numeric order of the SPIR-V enumeration: image sampling to
        // image write, integer add to extended multiply, and the logical, select and comparison
        // block.
        return in(Op::OpImageSampleImplicitLod, Op::OpImageWrite) || in(Op::OpIAdd, Op::OpSMulExtended) ||
               in(Op::OpLogicalEqual, Op::OpFUnordGreaterThanEqual);
    }
}

// The fewest words an instruction of a supported opcode needs for the fixed positions this
// code reads (result type and id, branch targets, decoration operands).
uint32_t minimumWordCount(uint32_t opcode) {
    // Instructions whose operands are read by position, beyond result and type.
    // OpBranchConditional needs 4: its opcode word, the condition and two labels. OpDecorate needs
    // 3, enough to read the decoration kind; the SpecId literal in the fourth word is checked
    // where it is read.
    switch (Op(opcode)) {
    case Op::OpBranchConditional: return 4;
    case Op::OpLoopMerge: return 3;
    case Op::OpSelectionMerge: case Op::OpBranch: return 2;
    case Op::OpSwitch: return 3;
    case Op::OpDecorate: case Op::OpMemberDecorate: return 3;
    case Op::OpTypeInt: return 4;
    default: break;
    }
    bool hasResult = false, hasResultType = false;
    spirvResultAndType(opcode, hasResult, hasResultType);
    // The opcode word comes first, then the result type if there is one, then the result id: 3
    // words with both, 2 with a result id alone, 1 with neither.
    return hasResultType ? 3 : (hasResult ? 2 : 1);
}

}  // namespace

// Tells which words of an instruction are ids of values or types it depends on, so literals are
// not mistaken for ids. The fields are the first operand's word, the number of operands (All runs
// to the end), the stride, the position of an operand to skip, and whether that one is a string.
// Labels of branches and merges, and the parents of a phi, are left to buildGraph because they
// need other handling.
std::optional<OperandLayout> operandLayout(uint32_t opcode) {
    const OperandLayout all3{3, OperandLayout::All, 1, SpirvNone, false};
    const auto in = [opcode](Op first, Op last) { return opcode >= uint32_t(first) && opcode <= uint32_t(last); };
    // Two operands after type and result. The logical operations and OpSelect sit between the two
    // ranges and are listed below, since OpLogicalNot takes one operand and OpSelect three.
    if (in(Op::OpIAdd, Op::OpSMulExtended) || in(Op::OpIEqual, Op::OpFUnordGreaterThanEqual)) return OperandLayout{3, 2, 1};
    switch (Op(opcode)) {
    // Word 3 is the instruction set's id and word 4 a literal instruction number, hence the skip
    // at position 1; the arguments follow from word 5.
    case Op::OpExtInst: return OperandLayout{3, OperandLayout::All, 1, 1, false};
    // Word 2 is the function, then comes the name, a string of varying length that has to be
    // stepped over to reach the interface variables.
    case Op::OpEntryPoint: return OperandLayout{2, OperandLayout::All, 1, 1, true};
    case Op::OpExecutionMode: case Op::OpDecorate: case Op::OpMemberDecorate: case Op::OpBranchConditional:
    case Op::OpSwitch: case Op::OpReturnValue:
        // Just the first word is taken: the condition, selector, returned value, or the target
        // being decorated or given a mode. The labels of OpBranchConditional and OpSwitch get
        // their edges in buildGraph.
        return OperandLayout{1, 1, 1};
    case Op::OpTypeVector: case Op::OpTypeMatrix: case Op::OpTypeImage: case Op::OpTypeSampledImage:
    case Op::OpTypeRuntimeArray:
        return OperandLayout{2, 1, 1};
    case Op::OpTypeArray: return OperandLayout{2, 2, 1};
    case Op::OpTypeStruct: case Op::OpTypeFunction: return OperandLayout{2, OperandLayout::All, 1};
    case Op::OpTypePointer: case Op::OpLoad: case Op::OpCompositeExtract: case Op::OpCopyObject: case Op::OpTranspose:
    case Op::OpImage: case Op::OpImageQueryLevels: case Op::OpConvertFToU: case Op::OpConvertFToS:
    case Op::OpConvertSToF: case Op::OpConvertUToF: case Op::OpBitcast: case Op::OpSNegate: case Op::OpFNegate:
    case Op::OpAny: case Op::OpAll: case Op::OpLogicalNot: case Op::OpNot: case Op::OpBitReverse: case Op::OpBitCount:
    case Op::OpDPdx: case Op::OpDPdy: case Op::OpFwidth: case Op::OpCopyLogical:
        return OperandLayout{3, 1, 1};
    // Word 3 is a literal (function control or storage class), so the id starts at word 4: the
    // function type, or a variable's optional initialiser.
    case Op::OpFunction: case Op::OpVariable: return OperandLayout{4, 1, 1};
    case Op::OpStore: return OperandLayout{1, 2, 1};
    case Op::OpVectorShuffle: case Op::OpCompositeInsert: case Op::OpSampledImage: case Op::OpImageQuerySizeLod:
    case Op::OpLogicalEqual: case Op::OpLogicalNotEqual: case Op::OpLogicalOr: case Op::OpLogicalAnd:
    case Op::OpShiftRightLogical: case Op::OpShiftRightArithmetic: case Op::OpShiftLeftLogical: case Op::OpBitwiseOr:
    case Op::OpBitwiseXor: case Op::OpBitwiseAnd:
        return OperandLayout{3, 2, 1};
    case Op::OpImageSampleImplicitLod: case Op::OpImageSampleExplicitLod: case Op::OpImageSampleProjImplicitLod:
    case Op::OpImageSampleProjExplicitLod: case Op::OpImageFetch: case Op::OpImageRead:
        // Image and coordinate come first; position 2 is the image operands mask, a literal, and
        // the ids it announces follow it. The depth-comparing and gather forms below have one more
        // id before the mask, so they skip position 3.
        return OperandLayout{3, OperandLayout::All, 1, 2, false};
    case Op::OpImageSampleDrefImplicitLod: case Op::OpImageSampleDrefExplicitLod:
    case Op::OpImageSampleProjDrefImplicitLod: case Op::OpImageSampleProjDrefExplicitLod: case Op::OpImageGather:
    case Op::OpImageDrefGather:
        return OperandLayout{3, OperandLayout::All, 1, 3, false};
    case Op::OpImageWrite: return OperandLayout{1, OperandLayout::All, 1, 3, false};
    case Op::OpSelect: case Op::OpBitFieldSExtract: case Op::OpBitFieldUExtract: return OperandLayout{3, 3, 1};
    case Op::OpBitFieldInsert: return OperandLayout{3, 4, 1};
    // A phi lists value and parent label in pairs; a stride of 2 picks out the values at words 3,
    // 5, 7.
    case Op::OpPhi: return OperandLayout{3, OperandLayout::All, 2};
    case Op::OpConstantComposite: case Op::OpFunctionCall: case Op::OpAccessChain: case Op::OpCompositeConstruct:
        return all3;
    default:
        // Either the opcode has no id operands to report here (OpLabel, OpConstant, OpKill) or it
        // is not handled at all; the caller cannot tell these apart, which is why buildGraph asks
        // isSupported first.
        return std::nullopt;
    }
}

// A linear search, acceptable because the callers here want a name for an error message. The
// result is a string literal or table entry, so nobody frees it.
const char* spirvOpcodeName(uint32_t opcode) {
    const auto* end = opcodeNames + std::size(opcodeNames);
    const auto* found = std::find_if(opcodeNames, end, [opcode](const OpcodeName& n) { return n.opcode == opcode; });
    return found == end ? "Unknown" : found->name;
}

// Leans on the SPIR-V header's utility function, which exists because SPV_ENABLE_UTILITY_CODE is
// defined before the include. An opcode it does not know reports neither a result nor a type.
void spirvResultAndType(uint32_t opcode, bool& hasResult, bool& hasResultType) {
    spv::HasResultAndType(Op(opcode), &hasResult, &hasResultType);
}

// Drops the results of an earlier parse so one object can read several modules. The specialisation
// slots and switchConstantId must go too, as buildGraph grows the first and keeps the first
// constant found in the second.
void SpirvModule::clear() {
    words = nullptr;
    wordCount = 0;
    instructions.clear();
    inDegrees.clear();
    outDegrees.clear();
    order.clear();
    resultInstructions.clear();
    specConstants.clear();
    decorations.clear();
    phis.clear();
    dependents.clear();
    switchConstantId = SpirvNone;
    hasSwitch = false;
    parsed = false;
}

// Three steps, each relying on the one before: readInstructions finds instruction boundaries and
// where each id is defined, buildGraph links definitions to users, sortInstructions derives the
// evaluation order. The first failure stops the chain; tables filled up to then stay until the
// next clear, so check the returned flag before using them.
bool SpirvModule::parse(const void* bytes, size_t size) {
    clear();
    parsed = readInstructions(bytes, size) && buildGraph() && sortInstructions();
    return parsed;
}

bool SpirvModule::readInstructions(const void* bytes, size_t size) {
    // The module's words are referenced, not copied: the caller's buffer has to stay alive and
    // unchanged for as long as this object is used. Up to three trailing bytes that do not fill a
    // word are ignored.
    words = static_cast<const uint32_t*>(bytes);
    wordCount = size / 4;
    if (size < HeaderWords * 4) {
        std::fprintf(stderr, "Not enough words in SPIR-V.\n");
        return false;
    }
    // Checked before the first word is read, since reading a uint32_t through a misaligned pointer
    // is undefined behaviour.
    if (reinterpret_cast<uintptr_t>(bytes) % 4 != 0) {
        std::fprintf(stderr, "SPIR-V Parsing error. The module's words are not aligned to 4 bytes.\n");
        return false;
    }
    if (words[0] != MagicNumber) {
        std::fprintf(stderr, "Invalid SPIR-V Magic Number on header.\n");
        return false;
    }
    if (words[1] > MaxVersion) {
        std::fprintf(stderr, "SPIR-V Version is too new for the library. Max version for the library is 0x%X.\n", MaxVersion);
        return false;
    }
    // Ids in a module are below its bound, so it sizes the id table. Limiting it first keeps a
    // corrupt header from asking for a huge allocation.
    const uint32_t bound = words[3];
    if (bound > MaxBound) {
        std::fprintf(stderr, "SPIR-V Parsing error. Bound %u is above the limit of %u ids.\n", bound, MaxBound);
        return false;
    }
    // A module cannot hold more instructions than words; reserve no more than that.
    const size_t expected = std::min<uint64_t>(bound, wordCount);
    instructions.reserve(expected);
    dependents.reserve(expected);
    // SpirvNone marks an id with no definition yet; buildGraph depends on this to detect
    // references to ids nobody defines.
    resultInstructions.assign(bound, SpirvNone);

    // The 64-bit position keeps the sum with a word count from wrapping. A module that is just a
    // header skips the loop and parses as empty.
    for (uint64_t position = HeaderWords; position < wordCount;) {
        // The low half of the first word is the opcode, the high half the length in words
        // including this one: 0x00040015 is opcode 21 (OpTypeInt) with 4 words.
        const uint32_t opcode = words[position] & 0xFFFF;
        const uint32_t count = words[position] >> 16;
        // A length of 0 would leave the position where it is and loop forever.
        if (count == 0) {
            std::fprintf(stderr, "SPIR-V Parsing error. Instruction at word %llu has a word count of 0.\n",
                         static_cast<unsigned long long>(position));
            return false;
        }
        if (position + count > wordCount) {
            std::fprintf(stderr, "SPIR-V Parsing error. Instruction at word %llu runs past the end of the module.\n",
                         static_cast<unsigned long long>(position));
            return false;
        }
        const auto index = static_cast<uint32_t>(instructions.size());
        bool hasResult = false, hasResultType = false;
        spirvResultAndType(opcode, hasResult, hasResultType);
        if (hasResult) {
            const uint32_t idWord = hasResultType ? 2 : 1;
            if (idWord >= count) {
                std::fprintf(stderr, "SPIR-V Parsing error. %s has too few words.\n", spirvOpcodeName(opcode));
                return false;
            }
            const uint32_t id = words[position + idWord];
            if (id >= bound) {
                std::fprintf(stderr, "SPIR-V Parsing error. Invalid Result ID: %u.\n", id);
                return false;
            }
            // Definitions are recorded for the whole module before any operand is resolved,
            // because ids may be used ahead of their definition: a branch names a later label, a
            // call a later function. If an id is defined twice, the later one stays.
            resultInstructions[id] = index;
        }
        if (opcode == uint32_t(Op::OpDecorate) || opcode == uint32_t(Op::OpMemberDecorate)) decorations.push_back(index);
        if (opcode == uint32_t(Op::OpPhi)) phis.push_back(index);
        instructions.push_back({static_cast<uint32_t>(position), SpirvNone});
        position += count;
    }
    return true;
}

// Records that `to` depends on `from`. Edges form singly linked lists threaded through the shared
// dependents array by index, so they survive its growth. A new edge goes to the head, so a list
// runs from newest to oldest. Repeated edges are kept: adding a value to itself counts twice in
// the in-degree and is taken off twice in the sort.
void SpirvModule::addEdge(uint32_t from, uint32_t to) {
    dependents.push_back({to, instructions[from].firstDependent});
    instructions[from].firstDependent = static_cast<uint32_t>(dependents.size() - 1);
}

// Second pass: validates each instruction and adds edges from the definitions it uses to itself.
// Control flow points the other way, from a branch or merge to the label it names, so a target
// block's label sorts after the branches that reach it.
bool SpirvModule::buildGraph() {
    const uint32_t bound = static_cast<uint32_t>(resultInstructions.size());
    const auto definition = [&](uint32_t id) { return id < bound ? resultInstructions[id] : SpirvNone; };
    // A label operand or target: must name a defined id.
    const auto edgeToLabel = [&](uint32_t j, uint32_t id) {
        const uint32_t target = definition(id);
        if (target == SpirvNone) {
            std::fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", id);
            return false;
        }
        addEdge(j, target);
        return true;
    };

    for (uint32_t j = 0; j < instructions.size(); j++) {
        const uint32_t p = instructions[j].wordIndex;
        const uint32_t opcode = words[p] & 0xFFFF;
        const uint32_t n = words[p] >> 16;
        if (!isSupported(opcode)) {
            std::fprintf(stderr, "%s is not supported yet.\n", spirvOpcodeName(opcode));
            return false;
        }
        if (n < minimumWordCount(opcode)) {
            std::fprintf(stderr, "SPIR-V Parsing error. %s has too few words.\n", spirvOpcodeName(opcode));
            return false;
        }
        bool hasResult = false, hasResultType = false;
        spirvResultAndType(opcode, hasResult, hasResultType);
        if (hasResultType) {
            const uint32_t type = words[p + 1];
            if (type >= bound) {
                std::fprintf(stderr, "SPIR-V Parsing error. Invalid Type ID: %u.\n", type);
                return false;
            }
            const uint32_t typeDefinition = resultInstructions[type];
            if (typeDefinition == SpirvNone) {
                std::fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", type);
                return false;
            }
            addEdge(typeDefinition, j);
            // Remembers the result id of the first integer constant in the module, the replacement
            // value needed when switches are present.
            if (opcode == uint32_t(Op::OpConstant) && switchConstantId == SpirvNone &&
                opcodeAt(typeDefinition) == uint32_t(Op::OpTypeInt)) {
                switchConstantId = words[p + 2];
            }
        }
        if (const auto layout = operandLayout(opcode)) {
            bool ok = true;
            visitOperands(words, p, n, *layout, [&](uint32_t at) {
                // The visitor has no way to stop the walk, so after the first bad operand the
                // remaining ones are passed over and a single error is printed.
                if (!ok) return;
                const uint32_t id = words[at];
                if (id >= bound) {
                    std::fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", id);
                    ok = false;
                } else if (resultInstructions[id] == SpirvNone) {
                    std::fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", id);
                    ok = false;
                } else {
                    addEdge(resultInstructions[id], j);
                }
            });
            if (!ok) return false;
        }
        switch (Op(opcode)) {
        case Op::OpPhi:
            // The layout covered the values; this takes the parent labels at words 4, 6, 8. With 7
            // words, k is 3 and 5 and the parents are words 4 and 6. The edge puts the phi after
            // the labels of its incoming blocks.
            for (uint32_t k = 3; k + 1 < n; k += 2) {
                const uint32_t parent = words[p + k + 1];
                if (definition(parent) == SpirvNone) {
                    std::fprintf(stderr, "SPIR-V Parsing error. Invalid Parent ID: %u.\n", parent);
                    return false;
                }
                addEdge(resultInstructions[parent], j);
            }
            break;
        case Op::OpLoopMerge:
            if (!edgeToLabel(j, words[p + 1]) || !edgeToLabel(j, words[p + 2])) return false;
            break;
        case Op::OpSelectionMerge:
        case Op::OpBranch:
            if (!edgeToLabel(j, words[p + 1])) return false;
            break;
        case Op::OpBranchConditional:
            if (!edgeToLabel(j, words[p + 2]) || !edgeToLabel(j, words[p + 3])) return false;
            break;
        case Op::OpSwitch:
            // Word 2 is the default label, then literal and label alternate, so labels sit at even
            // words: with 7 words, at 2, 4 and 6. The step of 2 holds for case literals of one
            // word.
            for (uint32_t k = 2; k < n; k += 2) {
                if (!edgeToLabel(j, words[p + k])) return false;
            }
            hasSwitch = true;
            break;
        case Op::OpDecorate:
            if (words[p + 2] == uint32_t(spv::Decoration::SpecId)) {
                const uint32_t target = words[p + 1];
                if (definition(target) == SpirvNone) {
                    std::fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", target);
                    return false;
                }
                if (n < 4) {
                    std::fprintf(stderr, "SPIR-V Parsing error. OpDecorate has too few words.\n");
                    return false;
                }
                const uint32_t specId = words[p + 3];
                // The limit also bounds the resize below, as the table is indexed directly by
                // SpecId.
                if (specId >= MaxSpecId) {
                    std::fprintf(stderr, "SPIR-V Parsing error. SpecId %u is above the limit of %u.\n", specId, MaxSpecId - 1);
                    return false;
                }
                // Gaps are filled with SpirvNone pairs: if SpecId 3 comes first, the table grows
                // to four slots and 0 to 2 stay empty until their own decorations appear. Readers
                // must test a slot before following it.
                if (specConstants.size() <= specId) specConstants.resize(specId + 1, {SpirvNone, SpirvNone});
                // Holds instruction indices, not ids: the constant's definition and the decoration
                // that named it.
                specConstants[specId] = {resultInstructions[target], j};
            }
            break;
        default:
            break;
        }
    }
    // Tested after the whole module is read, so the outcome does not depend on whether the switch
    // or the constant comes first.
    if (hasSwitch && switchConstantId == SpirvNone) {
        std::fprintf(stderr,
                     "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
                     "automatically is not supported yet.\n");
        return false;
    }
    return true;
}

// Third pass: fills the degree tables and `order`, in which an instruction comes after everything
// it has an edge from. Sorting by depth rather than keeping the stack's order makes the result
// depend on the graph and module order alone.
bool SpirvModule::sortInstructions() {
    const auto count = static_cast<uint32_t>(instructions.size());
    inDegrees.assign(count, 0);
    outDegrees.assign(count, 0);
    for (uint32_t x = 0; x < count; x++) {
        for (uint32_t node = instructions[x].firstDependent; node != SpirvNone; node = dependents[node].next) {
            inDegrees[dependents[node].instruction]++;
            outDegrees[x]++;
        }
    }

    // Kahn's algorithm on a stack, seeded in ascending index order.
    std::vector<uint32_t> remaining = inDegrees;
    // Holds instructions whose incoming edges have all been used up. Counting down happens on a
    // copy because inDegrees is kept as a result.
    std::vector<uint32_t> stack;
    std::vector<uint32_t> provisional;
    provisional.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        if (remaining[i] == 0) stack.push_back(i);
    }
    while (!stack.empty()) {
        const uint32_t b = stack.back();
        stack.pop_back();
        provisional.push_back(b);
        for (uint32_t node = instructions[b].firstDependent; node != SpirvNone; node = dependents[node].next) {
            if (--remaining[dependents[node].instruction] == 0) stack.push_back(dependents[node].instruction);
        }
    }
    // Instructions on a cycle, or reachable from one, never count down to zero and are missing
    // here. A loop counter does this: the phi uses the incremented value, which in turn uses the
    // phi.
    if (provisional.size() < count) {
        std::fprintf(stderr,
                     "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly from "
                     "loop operations).\n");
        return false;
    }

    // Depth: the longest chain of edges ending at each instruction. Then a stable counting sort
    // by depth keeps module order among equal depths.
    std::vector<uint32_t> depth(count, 0);
    uint32_t maxDepth = 0;
    // Walking in topological order means an instruction's depth is final before it is passed on to
    // its dependents, so one pass is enough.
    for (uint32_t b : provisional) {
        for (uint32_t node = instructions[b].firstDependent; node != SpirvNone; node = dependents[node].next) {
            uint32_t& d = depth[dependents[node].instruction];
            d = std::max(d, depth[b] + 1);
            maxDepth = std::max(maxDepth, d);
        }
    }
    // One slot per depth plus one, because counts are stored shifted by one; after the running
    // sum, starts[d] is the first position for depth d.
    std::vector<uint32_t> starts(size_t(maxDepth) + 2, 0);
    for (uint32_t i = 0; i < count; i++) starts[depth[i] + 1]++;
    for (size_t d = 1; d < starts.size(); d++) starts[d] += starts[d - 1];
    order.assign(count, 0);
    // For depths 0, 1, 2, 1 the starts are 0, 1, 3, 4 and the order becomes 0, 1, 3, 2:
    // instructions 1 and 3 share a depth and keep their module order. Going through i upwards is
    // what keeps the sort stable.
    for (uint32_t i = 0; i < count; i++) order[starts[depth[i]]++] = i;
    return true;
}

}  // namespace Prism
