// Build-time helper: turns a SPIR-V module into a C++ byte array (NAME.h, NAME.cpp) and
// writes the module that gets embedded. With --dual-source the pixel shader's second
// output (Location 1) becomes the second input of blend unit 0 (Location 0, Index 1):
// HLSL has no way to say this to glslang. With --runtime-arrays every array of textures or
// samplers becomes open-ended (a runtime array): glslang sizes HLSL's unsized resource
// arrays by the largest constant index used, one when they are only indexed at run time.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kOpDecorate = 71, kOpVariable = 59, kDecorationLocation = 30, kDecorationIndex = 32, kStorageOutput = 3;
constexpr uint32_t kOpCapability = 17, kOpExtension = 10, kOpTypeImage = 25, kOpTypeSampler = 26, kOpTypeSampledImage = 27,
                   kOpTypeArray = 28, kOpTypeRuntimeArray = 29, kOpTypePointer = 32, kStorageUniformConstant = 0,
                   kCapabilityRuntimeDescriptorArray = 5302;

// Moves the output variable decorated Location 1 to Location 0, Index 1. Two passes are needed
// because decorations come before variables in a SPIR-V module, so the output ids must be known
// before a decoration can be judged. Returns false when there is no such output or the header does
// not match.
bool dualSource(std::vector<uint32_t>& words) {
  if (words.size() < 5 || words[0] != 0x07230203) return false;
  std::vector<uint32_t> outputs;  // ids of Output variables
  for (size_t i = 5; i < words.size();) {
    // An instruction's first word holds its length in words in the high half and its opcode in the
    // low half: 0x0004003B is a four-word OpVariable. A length of 0 would keep the loop on the
    // same word for ever.
    uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
    if (count == 0) return false;
    if (op == kOpVariable && count >= 4 && words[i + 3] == kStorageOutput) outputs.push_back(words[i + 2]);
    i += count;
  }
  for (size_t i = 5; i < words.size();) {
    uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
    if (op == kOpDecorate && count == 4 && words[i + 2] == kDecorationLocation && words[i + 3] == 1) {
      uint32_t id = words[i + 1];
      bool isOutput = false;
      for (uint32_t o : outputs) isOutput |= o == id;
      if (isOutput) {
        words[i + 3] = 0;
        const uint32_t index[] = {(4u << 16) | kOpDecorate, id, kDecorationIndex, 1};
        // The insertion shifts the words behind it, which is harmless to the walk because the
        // function returns at once.
        words.insert(words.begin() + long(i + count), std::begin(index), std::end(index));
        return true;
      }
    }
    i += count;
  }
  return false;
}

// Appends a literal string operand (nul-terminated, padded to whole words).
void appendString(std::vector<uint32_t>& out, const char* text) {
  // Counts the nul, then rounds up: the 27 characters of SPV_EXT_descriptor_indexing make 28 bytes
  // and 7 words, while 4 characters make 5 bytes and 2 words.
  size_t length = std::strlen(text) + 1, words = (length + 3) / 4;
  size_t at = out.size();
  out.resize(at + words, 0);
  std::memcpy(out.data() + at, text, length);
}

// One pass finds the arrays because SPIR-V declares a type before using it: images and samplers
// are known when an array of them appears, and that array when a pointer to it appears. Only
// arrays behind a UniformConstant pointer are opened. A second pass copies the module with those
// replaced. No id is added, so the bound in the header still holds.
bool runtimeArrays(std::vector<uint32_t>& words) {
  if (words.size() < 5 || words[0] != 0x07230203) return false;
  std::vector<uint32_t> resourceTypes, arrays, opened;
  for (size_t i = 5; i < words.size();) {
    uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
    if (count == 0 || i + count > words.size()) return false;
    if (op == kOpTypeImage || op == kOpTypeSampler || op == kOpTypeSampledImage) resourceTypes.push_back(words[i + 1]);
    if (op == kOpTypeArray && std::find(resourceTypes.begin(), resourceTypes.end(), words[i + 2]) != resourceTypes.end())
      arrays.push_back(words[i + 1]);
    if (op == kOpTypePointer && words[i + 2] == kStorageUniformConstant && std::find(arrays.begin(), arrays.end(), words[i + 3]) != arrays.end())
      opened.push_back(words[i + 3]);
    i += count;
  }
  if (opened.empty()) return false;
  std::vector<uint32_t> out(words.begin(), words.begin() + 5);
  bool added = false;
  for (size_t i = 5; i < words.size();) {
    uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
    if (!added && op != kOpCapability) {
      // Capabilities come first, then extensions.
      out.insert(out.end(), {(2u << 16) | kOpCapability, kCapabilityRuntimeDescriptorArray});
      size_t at = out.size();
      // Holds the place of the first word until the string's length is known; the count written
      // below is 8, this word plus 7 of text.
      out.push_back(0);
      appendString(out, "SPV_EXT_descriptor_indexing");
      out[at] = uint32_t(out.size() - at) << 16 | kOpExtension;
      added = true;
    }
    if (op == kOpTypeArray && std::find(opened.begin(), opened.end(), words[i + 1]) != opened.end()) {
      // Keeps the result id and element type and drops the length operand, so four words become
      // three and pointer types naming the array need no change.
      out.insert(out.end(), {(3u << 16) | kOpTypeRuntimeArray, words[i + 1], words[i + 2]});
    } else {
      out.insert(out.end(), words.begin() + long(i), words.begin() + long(i + count));
    }
    i += count;
  }
  words = std::move(out);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s in.spv out.spv NAME out.h out.cpp [--dual-source] [--runtime-arrays]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return 1;
  if (bytes.empty() || bytes.size() % 4 != 0) {
    std::fprintf(stderr, "%s: not a SPIR-V module\n", argv[1]);
    return 1;
  }
  std::vector<uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  // Options apply in command-line order, each to the words the previous one left. One that finds
  // nothing to change ends the run before any output file is opened.
  for (int i = 6; i < argc; i++) {
    if (std::strcmp(argv[i], "--dual-source") == 0 && !dualSource(words)) {
      std::fprintf(stderr, "%s: no pixel-shader output at location 1 for dual-source blending\n", argv[1]);
      return 1;
    }
    if (std::strcmp(argv[i], "--runtime-arrays") == 0 && !runtimeArrays(words)) {
      std::fprintf(stderr, "%s: no array of textures or samplers to make open-ended\n", argv[1]);
      return 1;
    }
  }
  std::ofstream spv(argv[2], std::ios::binary);
  spv.write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 4));
  const std::string name = argv[3];
  std::ofstream h(argv[4]);
  h << "#pragma once\n#include <cstddef>\n#include <cstdint>\nnamespace shaders {\nextern const uint8_t " << name
    << "[];\nextern const size_t " << name << "Size;\n}\n";
  std::ofstream c(argv[5]);
  // A const at namespace scope has internal linkage unless it was declared extern first, hence the
  // declarations ahead of the definitions. alignas(4) lets the bytes be read as 32-bit words.
  c << "#include <cstddef>\n#include <cstdint>\nnamespace shaders {\nextern const uint8_t " << name << "[];\nextern const size_t " << name
    << "Size;\nalignas(4) const uint8_t " << name << "[] = {";
  const auto* p = reinterpret_cast<const uint8_t*>(words.data());
  for (size_t i = 0; i < words.size() * 4; i++) c << (i % 24 == 0 ? "\n" : "") << unsigned(p[i]) << ",";
  c << "\n};\nconst size_t " << name << "Size = " << words.size() * 4 << ";\n}\n";
  return spv.good() && h.good() && c.good() ? 0 : 1;
}
