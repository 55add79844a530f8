#pragma once
// The live recompiler's MIPS side: what a code mod is made of and what its code means.
//
//   decoder.h     MIPS III decoding and disassembly, configure_decoder   (decoder.cpp, disassembly.cpp)
//   operations.h  the operation tables of ordinary instructions           (operations.cpp)
//   symbols.h     mod_syms.bin and the SymbolContext                      (symbols.cpp)
//   analysis.h    jump-table analysis                                     (analysis.cpp)
#include "mipsrecomp/analysis.h"
#include "mipsrecomp/decoder.h"
#include "mipsrecomp/operations.h"
#include "mipsrecomp/symbols.h"
