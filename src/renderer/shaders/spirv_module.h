#pragma once
// A parsed SPIR-V module, ready to be specialised many times (spirv_specializer.h). Parsing
// checks the module, indexes its instructions and result ids, builds the graph of which
// instruction depends on which, finds the specialization constants and works out an
// evaluation order, so that each specialisation only walks these arrays.
//
// The module is read, never written, and its words are not copied: the caller keeps the
// bytes alive and unchanged while the module is used. After a successful parse the module is
// read-only and may be shared by any number of specialising threads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Prism {

// "No value": no instruction, no list node, no id.
constexpr uint32_t SpirvNone = 0xFFFFFFFFu;

// Where an opcode's id operands sit (words counted from the instruction's first word).
struct OperandLayout {
    static constexpr uint32_t All = 0xFFFFFFFFu;
    uint32_t firstWord = 0;
    uint32_t operandCount = 0;    // All: up to the end of the instruction
    uint32_t stride = 1;
    uint32_t literalIndex = SpirvNone;  // one literal among the visited operands that is skipped
    bool literalIsString = false;
};

// The layout of an opcode's id operands, or none when it has none that take part in the graph.
std::optional<OperandLayout> operandLayout(uint32_t opcode);

// The opcode's name ("OpIAdd"), or "Unknown".
const char* spirvOpcodeName(uint32_t opcode);

// Whether the opcode defines a result id and whether it has a result type before it.
void spirvResultAndType(uint32_t opcode, bool& hasResult, bool& hasResultType);

// Calls visit(word position) for each id operand of the instruction at `position` (absolute
// word index) of `wordCount` words, per `layout`. Never reads past the instruction.
template <class Visit>
void visitOperands(const uint32_t* words, uint32_t position, uint32_t wordCount, const OperandLayout& layout, Visit&& visit) {
    uint32_t k = layout.firstWord;
    for (uint32_t i = 0; layout.operandCount == OperandLayout::All || i < layout.operandCount; i++) {
        if (k >= wordCount) return;
        if (i == layout.literalIndex) {
            if (!layout.literalIsString) {
                k += 1;
                continue;
            }
            // A string literal: its bytes up to the terminating zero, then padding to a word.
            uint32_t length = 0;
            const uint32_t maxBytes = (wordCount - k) * 4;
            while (length < maxBytes) {
                const uint32_t word = words[position + k + length / 4];
                if (((word >> (8 * (length % 4))) & 0xFF) == 0) break;
                length++;
            }
            k += (length + 4) / 4;
            continue;
        }
        visit(position + k);
        k += layout.stride;
    }
}

class SpirvModule {
public:
    struct Instruction {
        uint32_t wordIndex;
        uint32_t firstDependent;
    };
    struct SpecConstant {
        uint32_t instruction;
        uint32_t decoration;
    };
    struct Dependent {
        uint32_t instruction;
        uint32_t next;
    };

    // Module limits the parser holds anything to: the ids a module may declare (the format's
    // own universal limit) and the SpecIds it may use.
    static constexpr uint32_t MaxBound = 0x400000;
    static constexpr uint32_t MaxSpecId = 0x10000;

    const uint32_t* words = nullptr;
    uint64_t wordCount = 0;
    std::vector<Instruction> instructions;
    std::vector<uint32_t> inDegrees;
    std::vector<uint32_t> outDegrees;
    std::vector<uint32_t> order;
    std::vector<uint32_t> resultInstructions;
    std::vector<SpecConstant> specConstants;
    std::vector<uint32_t> decorations;
    std::vector<uint32_t> phis;
    std::vector<Dependent> dependents;
    uint32_t switchConstantId = SpirvNone;

    // Forgets any previous module, then reads, graphs and orders this one. Prints the first
    // problem on standard error and returns false; the module must not be specialised then.
    // `bytes` must be 4-byte aligned.
    bool parse(const void* bytes, size_t size);

    bool readInstructions(const void* bytes, size_t size);
    bool buildGraph();
    bool sortInstructions();

    // True when a parse succeeded (and nothing was forgotten since).
    bool valid() const { return parsed; }

    uint32_t opcodeAt(uint32_t instruction) const { return words[instructions[instruction].wordIndex] & 0xFFFF; }
    uint32_t wordCountAt(uint32_t instruction) const { return words[instructions[instruction].wordIndex] >> 16; }

private:
    void addEdge(uint32_t from, uint32_t to);
    void clear();
    bool hasSwitch = false;
    bool parsed = false;
};

}  // namespace Prism
