// Build-time helper for SPIR-V modules that the renderer specialises itself (substituting
// specialisation constants and folding, with a reader that knows a fixed set of
// instructions and no loop-carried values).
//
//   rhi_spirv_specialisable lower <in.spv> <out.spv>
//     Turns every OpSpecConstantOp into the plain instruction it stands for, placed at the
//     start of the entry function (after its variables), so a specialiser that folds plain
//     instructions sees them. Fails when such a value is used outside the entry function.
//   rhi_spirv_specialisable check <in.spv>
//     Fails unless every instruction is one the specialiser reads and the dependency graph
//     (ids, phi parents, branch targets) has an evaluation order.
#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Marks a missing id, definition or position, and as kAll below an operand list that runs to the
// end of its instruction.
constexpr uint32_t kNone = 0xFFFFFFFFu;

bool readFile(const char* path, std::vector<uint32_t>& words) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() % 4 != 0) return false;
  words.resize(bytes.size() / 4);
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(words.data()));
  return true;
}

bool writeFile(const char* path, const std::vector<uint32_t>& words) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 4));
  return bool(out);
}

struct Instruction {
  size_t at;
  uint32_t op, count;
};

// Both commands work from this list. The test on count guarantees that words at to at + count - 1
// of a listed instruction lie inside the module.
bool instructions(const std::vector<uint32_t>& words, std::vector<Instruction>& out) {
  if (words.size() < 5 || words[0] != 0x07230203u) return false;
  for (size_t i = 5; i < words.size();) {
    uint32_t count = words[i] >> 16;
    if (count == 0 || i + count > words.size()) return false;
    out.push_back({i, words[i] & 0xFFFFu, count});
    i += count;
  }
  return true;
}

// ---------------------------------------------------------------- lower

int lower(const char* inPath, const char* outPath) {
  // Copies the module to out while collecting the lowered instructions apart, then inserts them as
  // one block. Result ids stay the same, so uses in the entry function need no rewriting, and
  // module order keeps a lowered value ahead of those built from it.
  std::vector<uint32_t> words;
  std::vector<Instruction> list;
  if (!readFile(inPath, words) || !instructions(words, list)) {
    std::fprintf(stderr, "%s: not a SPIR-V module\n", inPath);
    return 1;
  }
  // Only the first entry point is served. With none, entry stays kNone, no insertion point is
  // found, and a module with values to lower ends in the error near the end.
  uint32_t entry = kNone;
  for (const Instruction& in : list) {
    if (in.op == spv::OpEntryPoint) {
      entry = words[in.at + 2];
      break;
    }
  }
  std::vector<uint32_t> lowered;      // the plain instructions, in module order
  std::set<uint32_t> loweredIds;
  std::vector<uint32_t> out(words.begin(), words.begin() + 5);
  size_t insertAt = kNone;            // position in `out` where the entry's body starts
  uint32_t currentFunction = kNone;
  bool inEntryHead = false;
  for (size_t k = 0; k < list.size(); k++) {
    const Instruction& in = list[k];
    const uint32_t* w = words.data() + in.at;
    if (in.op == spv::OpSpecConstantOp) {
      // type, id, opcode, operands... -> opcode type id operands...
      uint32_t count = in.count - 1;
      // Six words with type 6, id 20, OpIAdd (128) and operands 11 and 12 become five: (5 << 16) |
      // 128, 6, 20, 11, 12.
      lowered.push_back((count << 16) | w[3]);
      lowered.push_back(w[1]);
      lowered.push_back(w[2]);
      lowered.insert(lowered.end(), w + 4, w + in.count);
      loweredIds.insert(w[2]);
      continue;
    }
    if (in.op == spv::OpFunction) currentFunction = w[2];
    if (in.op == spv::OpFunctionEnd) currentFunction = kNone;
    // Any use outside the entry function cannot see the lowered values.
    if (!loweredIds.empty() && currentFunction != entry) {
      for (uint32_t i = 1; i < in.count; i++) {
        if (loweredIds.count(w[i]) && in.op != spv::OpName && in.op != spv::OpDecorate && in.op != spv::OpMemberDecorate) {
          std::fprintf(stderr, "%s: specialisation-constant expression %u used outside the entry function (opcode %u)\n", inPath, w[i], in.op);
          return 1;
        }
      }
    }
    // The test on insertAt limits this to the entry function's first block. Every path runs
    // through that block, so values placed there are defined before their uses.
    if (in.op == spv::OpLabel && currentFunction == entry && insertAt == kNone) inEntryHead = true;
    // SPIR-V wants a function's variables at the start of its first block, so the lowered
    // instructions go right behind them. The position counts words of out, which no longer holds
    // the instructions taken out.
    if (inEntryHead && in.op != spv::OpLabel && in.op != spv::OpVariable) {
      insertAt = out.size();
      inEntryHead = false;
    }
    out.insert(out.end(), w, w + in.count);
  }
  if (!lowered.empty()) {
    if (insertAt == kNone) {
      std::fprintf(stderr, "%s: no entry function to place the lowered constants in\n", inPath);
      return 1;
    }
    out.insert(out.begin() + long(insertAt), lowered.begin(), lowered.end());
  }
  if (!writeFile(outPath, out)) {
    std::fprintf(stderr, "%s: cannot write\n", outPath);
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------- check

bool supported(uint32_t op) {
  using namespace spv;
  // OpSpecConstantOp is not in the list or the ranges, so a module containing one must go through
  // lower before it can pass. OpLine is absent as well, so a module with line information is
  // refused.
  static const std::set<uint32_t> ops = {
      OpUndef, OpSource, OpName, OpMemberName, OpExtension, OpExtInstImport, OpExtInst, OpMemoryModel, OpEntryPoint,
      OpExecutionMode, OpCapability, OpTypeVoid, OpTypeBool, OpTypeInt, OpTypeFloat, OpTypeVector, OpTypeMatrix,
      OpTypeImage, OpTypeSampler, OpTypeSampledImage, OpTypeArray, OpTypeRuntimeArray, OpTypeStruct, OpTypePointer,
      OpTypeFunction, OpConstantTrue, OpConstantFalse, OpConstant, OpConstantComposite, OpConstantNull, OpSpecConstant,
      OpFunction, OpFunctionParameter, OpFunctionEnd, OpFunctionCall, OpVariable, OpLoad, OpStore, OpAccessChain,
      OpDecorate, OpMemberDecorate, OpVectorShuffle, OpCompositeConstruct, OpCompositeExtract, OpCompositeInsert,
      OpCopyObject, OpTranspose, OpSampledImage, OpImage, OpImageQuerySizeLod, OpImageQueryLevels, OpConvertFToU,
      OpConvertFToS, OpConvertSToF, OpConvertUToF, OpBitcast, OpSNegate, OpFNegate, OpAny, OpAll, OpShiftRightLogical,
      OpShiftRightArithmetic, OpShiftLeftLogical, OpBitwiseOr, OpBitwiseXor, OpBitwiseAnd, OpNot, OpBitFieldInsert,
      OpBitFieldSExtract, OpBitFieldUExtract, OpBitReverse, OpBitCount, OpDPdx, OpDPdy, OpFwidth, OpPhi, OpLoopMerge,
      OpSelectionMerge, OpLabel, OpBranch, OpBranchConditional, OpSwitch, OpKill, OpReturn, OpReturnValue,
      OpUnreachable, OpCopyLogical};
  return ops.count(op) || (op >= 87 && op <= 99) || (op >= 128 && op <= 152) || (op >= 164 && op <= 191);
}

// Where an instruction keeps its operand ids: from word first, stride words apart, count of them
// or up to the end with kAll. literal is the position, counted from 0 in operands, of one that is
// not an id and is stepped over; string says it is text that may span several words.
struct Layout {
  uint32_t first, count, stride, literal;
  bool string;
};
constexpr uint32_t kAll = kNone;

// Covers operand ids only; check handles result types, phi parents and branch targets itself.
// False means there are no operand ids to follow, as for OpConstant, not that the opcode is
// unsupported.
bool layoutOf(uint32_t op, Layout& l) {
  using namespace spv;
  auto set = [&](uint32_t first, uint32_t count, uint32_t stride = 1, uint32_t literal = kNone, bool string = false) {
    l = {first, count, stride, literal, string};
    return true;
  };
  switch (op) {
    case OpExtInst: return set(3, kAll, 1, 1);
    case OpEntryPoint: return set(2, kAll, 1, 1, true);
    case OpExecutionMode: case OpDecorate: case OpMemberDecorate: case OpBranchConditional: case OpSwitch:
    case OpReturnValue: return set(1, 1);
    case OpTypeVector: case OpTypeMatrix: case OpTypeImage: case OpTypeSampledImage: case OpTypeRuntimeArray: return set(2, 1);
    case OpTypeArray: return set(2, 2);
    case OpTypeStruct: case OpTypeFunction: return set(2, kAll);
    case OpTypePointer: case OpLoad: case OpCompositeExtract: case OpCopyObject: case OpTranspose: case OpImage:
    case OpImageQueryLevels: case OpConvertFToU: case OpConvertFToS: case OpConvertSToF: case OpConvertUToF:
    case OpBitcast: case OpSNegate: case OpFNegate: case OpAny: case OpAll: case OpLogicalNot: case OpNot:
    case OpBitReverse: case OpBitCount: case OpDPdx: case OpDPdy: case OpFwidth: case OpCopyLogical: return set(3, 1);
    case OpFunction: case OpVariable: return set(4, 1);
    case OpStore: return set(1, 2);
    case OpVectorShuffle: case OpCompositeInsert: case OpSampledImage: case OpImageQuerySizeLod: case OpLogicalEqual:
    case OpLogicalNotEqual: case OpLogicalOr: case OpLogicalAnd: case OpShiftRightLogical: case OpShiftRightArithmetic:
    case OpShiftLeftLogical: case OpBitwiseOr: case OpBitwiseXor: case OpBitwiseAnd: return set(3, 2);
    case OpImageSampleImplicitLod: case OpImageSampleExplicitLod: case OpImageSampleProjImplicitLod:
    // Image and coordinate come first, then the image-operands mask at position 2, then the ids
    // that mask calls for. When the mask is absent, check steps past the end and stops.
    case OpImageSampleProjExplicitLod: case OpImageFetch: case OpImageRead: return set(3, kAll, 1, 2);
    case OpImageSampleDrefImplicitLod: case OpImageSampleDrefExplicitLod: case OpImageSampleProjDrefImplicitLod:
    case OpImageSampleProjDrefExplicitLod: case OpImageGather: case OpImageDrefGather: return set(3, kAll, 1, 3);
    case OpImageWrite: return set(1, kAll, 1, 3);
    case OpSelect: case OpBitFieldSExtract: case OpBitFieldUExtract: return set(3, 3);
    case OpBitFieldInsert: return set(3, 4);
    // Values sit at words 3, 5, 7 and so on; the parent labels between them are linked in check.
    case OpPhi: return set(3, kAll, 2);
    case OpConstantComposite: case OpFunctionCall: case OpAccessChain: case OpCompositeConstruct: return set(3, kAll);
    default:
      if ((op >= 128 && op <= 152) || (op >= 170 && op <= 191)) return set(3, 2);
      return false;
  }
}

int check(const char* path) {
  // Works in three steps: record where each id is defined, link the instructions by what they
  // depend on, and sort the graph. Definitions are gathered first because phis and branches may
  // name ids that appear later.
  std::vector<uint32_t> words;
  std::vector<Instruction> list;
  if (!readFile(path, words) || !instructions(words, list)) {
    std::fprintf(stderr, "%s: not a SPIR-V module\n", path);
    return 1;
  }
  if (words[1] > 0x10600u) {
    std::fprintf(stderr, "%s: SPIR-V version 0x%X is above 0x10600\n", path, words[1]);
    return 1;
  }
  uint32_t bound = words[3];
  // Maps an id to an index into list, not to a word offset.
  std::vector<uint32_t> definition(bound, kNone);
  for (size_t k = 0; k < list.size(); k++) {
    bool hasResult = false, hasType = false;
    spv::HasResultAndType(spv::Op(list[k].op), &hasResult, &hasType);
    if (hasResult) {
      uint32_t id = words[list[k].at + (hasType ? 2 : 1)];
      if (id >= bound) {
        std::fprintf(stderr, "%s: result id %u beyond the bound\n", path, id);
        return 1;
      }
      definition[id] = uint32_t(k);
    }
  }
  std::vector<std::vector<uint32_t>> dependents(list.size());
  // Links instruction to with the one that defines id. Normally the definition comes first;
  // fromTarget turns the order round, so a branch precedes the label it jumps to. No edge ties a
  // label to the instructions of its own block, so a loop alone makes no cycle, but a phi that
  // depends on its own result does.
  auto edge = [&](uint32_t id, uint32_t to, bool fromTarget) -> bool {
    if (id >= bound || definition[id] == kNone) {
      std::fprintf(stderr, "%s: id %u has no definition\n", path, id);
      return false;
    }
    if (fromTarget) dependents[to].push_back(definition[id]);
    else dependents[definition[id]].push_back(to);
    return true;
  };
  bool hasSwitch = false, hasIntConstant = false;
  for (uint32_t k = 0; k < list.size(); k++) {
    const Instruction& in = list[k];
    const uint32_t* w = words.data() + in.at;
    if (!supported(in.op)) {
      std::fprintf(stderr, "%s: instruction with opcode %u is not read by the specialiser\n", path, in.op);
      return 1;
    }
    bool hasResult = false, hasType = false;
    spv::HasResultAndType(spv::Op(in.op), &hasResult, &hasType);
    if (hasType && !edge(w[1], k, false)) return 1;
    // Relies on the edge call above, which has already shown w[1] to be below the bound and
    // defined.
    if (in.op == spv::OpConstant && definition[w[1]] != kNone && list[definition[w[1]]].op == spv::OpTypeInt) hasIntConstant = true;
    Layout l;
    if (layoutOf(in.op, l)) {
      uint32_t pos = l.first;
      for (uint32_t i = 0; l.count == kAll || i < l.count; i++) {
        if (i == l.literal) {
          if (l.string) {
            const char* text = reinterpret_cast<const char*>(w + pos);
            // Text plus nul, rounded up to words: main has 4 characters, (4 + 4) / 4 = 2 words, so
            // the interface ids of its OpEntryPoint start at word 5.
            pos += uint32_t((std::string(text).size() + 4) / 4);
          } else {
            pos += 1;
          }
          continue;
        }
        if (pos >= in.count) break;
        if (!edge(w[pos], k, false)) return 1;
        pos += l.stride;
      }
    }
    switch (in.op) {
      case spv::OpPhi:
        for (uint32_t i = 4; i < in.count; i += 2) {
          if (!edge(w[i], k, false)) return 1;
        }
        break;
      case spv::OpLoopMerge:
        if (!edge(w[1], k, true) || !edge(w[2], k, true)) return 1;
        break;
      case spv::OpSelectionMerge:
      case spv::OpBranch:
        if (!edge(w[1], k, true)) return 1;
        break;
      case spv::OpBranchConditional:
        if (!edge(w[2], k, true) || !edge(w[3], k, true)) return 1;
        break;
      case spv::OpSwitch:
        hasSwitch = true;
        // Stepping by two takes each case as a one-word literal followed by its label, so the
        // labels sit at words 2, 4, 6.
        for (uint32_t i = 2; i < in.count; i += 2) {  // default, then each case's label
          if (!edge(w[i], k, true)) return 1;
        }
        break;
      default:
        break;
    }
  }
  if (hasSwitch && !hasIntConstant) {
    std::fprintf(stderr, "%s: a switch needs an integer constant in the module\n", path);
    return 1;
  }
  // Topological sort: instructions with nothing left to wait for are removed one by one. An id
  // used twice, as in x + x, gives two edges, both counted here and both taken off below.
  std::vector<uint32_t> inDegree(list.size(), 0), stack;
  for (const auto& d : dependents) {
    for (uint32_t to : d) inDegree[to]++;
  }
  for (uint32_t k = uint32_t(list.size()); k-- > 0;) {
    if (inDegree[k] == 0) stack.push_back(k);
  }
  size_t sorted = 0;
  while (!stack.empty()) {
    uint32_t k = stack.back();
    stack.pop_back();
    sorted++;
    for (uint32_t to : dependents[k]) {
      if (--inDegree[to] == 0) stack.push_back(to);
    }
  }
  // Instructions on a cycle, and those that depend on them, never drop to 0. In a loop counter the
  // phi waits for the addition and the addition for the phi, so sorted falls short.
  if (sorted != list.size()) {
    std::fprintf(stderr, "%s: the instruction graph has a cycle (a loop-carried value)\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "lower") return lower(argv[2], argv[3]);
  if (argc == 3 && std::string(argv[1]) == "check") return check(argv[2]);
  std::fprintf(stderr, "usage: rhi_spirv_specialisable lower <in.spv> <out.spv> | check <in.spv>\n");
  return 2;
}
