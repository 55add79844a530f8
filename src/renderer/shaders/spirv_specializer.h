#pragma once
// Specialises a parsed SPIR-V module (spirv_module.h) for a set of specialization-constant
// values: the constants become ordinary constants, integer and boolean arithmetic on
// constants is folded, conditional branches and switches on folded values become
// unconditional, blocks no branch reaches any more are removed with everything only they used,
// phis lose the pairs of removed blocks, and debug names are dropped.
//
// One specialiser per thread: it keeps its scratch arrays (and their capacity) from call to
// call. The module is only read, so any number of specialisers may work on one module at once.
#include <cstdint>
#include <vector>

#include "shaders/spirv_module.h"

namespace Prism {

struct SpecializationConstant {
    uint32_t specId = 0;
    std::vector<uint32_t> values;  // at least one word
};

class SpirvSpecializer {
public:
    enum class State : uint32_t { Unresolved = 0, Constant = 1, Dynamic = 2 };
    struct ResolvedValue {
        State state = State::Unresolved;
        uint32_t value = 0;
    };

    // Writes the specialised module to `output` (bytes). False, with the problem printed on
    // standard error, when a constant cannot be patched or the evaluation fails; `output` then
    // holds a partly patched copy that must not be used. Values for specialisation ids the module does not
    // declare are ignored.
    bool specialize(const SpirvModule& module, const SpecializationConstant* constants, uint32_t constantCount,
                    std::vector<uint8_t>& output, bool optimize);

    // The steps of a specialisation, on the state of the call in progress.
    bool patchPhi(uint32_t instruction);
    void releaseResults(std::vector<uint32_t>& ids);
    void dropBranchTarget(uint32_t labelId);

private:
    bool isErased(uint32_t instruction) const;
    void erase(uint32_t instruction);
    uint32_t opcodeOf(uint32_t instruction) const;
    uint32_t definitionOf(uint32_t id) const;
    bool evaluate(uint32_t instruction);
    void foldBranch(uint32_t instruction);
    ResolvedValue compute(uint32_t opcode, uint32_t position, uint32_t count) const;
    bool patchConstant(const SpecializationConstant& constant);

    const SpirvModule* module = nullptr;
    std::vector<uint32_t> words;  // the working copy of the module
    std::vector<uint32_t> liveInDegrees;
    std::vector<uint32_t> useCounts;
    std::vector<ResolvedValue> resolved;
    std::vector<uint32_t> labelStack;
    std::vector<uint32_t> released;
    std::vector<uint32_t> releasedValues;
};

}  // namespace Prism
