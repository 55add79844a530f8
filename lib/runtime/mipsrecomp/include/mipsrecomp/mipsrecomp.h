#pragma once
// The live recompiler: what a code mod is made of, what its code means, and the native code made from it.
//
//   decoder.h     MIPS III decoding and disassembly, configure_decoder   (decoder.cpp, disassembly.cpp)
//   operations.h  the operation tables of ordinary instructions           (operations.cpp)
//   symbols.h     mod_syms.bin and the SymbolContext                      (symbols.cpp)
//   analysis.h    jump-table analysis                                     (analysis.cpp)
//   x64_emitter.h our x86-64 emitter and sealed code blocks                (x64_emitter.cpp)
//   generator.h   the generator interface, the live generator, its output and call thunks
//                 (live_generator.cpp: control flow, calls, finish; live_data_operations.cpp)
#include "mipsrecomp/analysis.h"
#include "mipsrecomp/decoder.h"
#include "mipsrecomp/generator.h"
#include "mipsrecomp/operations.h"
#include "mipsrecomp/symbols.h"
#include "mipsrecomp/x64_emitter.h"
