#pragma once
// The function recompiler: turns one function of a SymbolContext into calls on a Generator.
// It decodes the function's words, finds its jump tables, places a label at every branch and
// jump target and table entry, and translates instruction by instruction: control flow, delay
// slots, calls and the special instructions itself, everything else through the operation
// tables.
//
// Delay slots: a branch's or jump's delay slot is translated inside its taken path, and again in
// its place; a call's second copy runs only when the delay slot's own address is reached by a
// branch (the call's "after_N" label is placed behind it), and a branch-likely's second copy is
// jumped over on the fall-through path (its "skip_N" label).
//
// Messages go to standard error, except the informational tail-call lines (standard output).
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "mipsrecomp/generator.h"
#include "mipsrecomp/symbols.h"

namespace MipsRecomp {

enum class JalResolution : uint8_t { no_match = 0, match = 1, create_static = 2, ambiguous = 3 };

// Which function a call to `target` from section `section_index` reaches: one starting there in
// the same section; else a function to create when the target lies inside that section; else
// the one function of a fixed (not relocatable) section that starts there, several of them being
// ambiguous. A function with no words counts only at an address whose top byte is 0x8F.
JalResolution resolve_jal_target(const SymbolContext& context, uint16_t section_index, uint32_t target,
                                 std::size_t& function_index);

// Recompiles function `function_index` of `context` into `generator`. `static_functions`, when
// given, has one list per section and receives the call targets that need a function created
// there. `tag_reference_relocations`: relocations to game sections read the reference section
// table. `text` takes what a text-writing generator's caller would keep (nothing here). False,
// with a message, when the function cannot be translated; failures inside the generator surface
// in its finish instead.
bool recompile_function(Generator& generator, const SymbolContext& context, std::size_t function_index,
                        std::ostream& text, std::vector<std::vector<uint32_t>>* static_functions,
                        bool tag_reference_relocations);

// Whether function `function_index` can carry on past its last word, as the console would run
// on into whatever follows it: a function of no words does, and so does one with a path that
// reaches its end other than by coming back from a call (a compiler leaves a call that never
// returns as a function's last act, with no return behind it). Compiled code has nothing past a
// function's end. The function is expected to compile (its jump tables are found again here).
bool runs_past_end(const SymbolContext& context, std::size_t function_index);

}  // namespace MipsRecomp
