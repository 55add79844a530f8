// The build step that readies SPIR-V modules for the renderer's own specialiser, on small
// hand-assembled modules: `check` refuses a loop-carried value and an instruction the
// specialiser does not read and accepts a branch diamond with a phi; `lower` turns
// specialisation-constant expressions into plain instructions atop the entry function and
// refuses one used by another function.
#include <gtest/gtest.h>

#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Ids of the shared part of every module.
enum : uint32_t { kVoid = 1, kFn, kUint, kBool, kC0, kC1, kC4, kMain, kEntry, kFirstFree };

struct Module {
    std::vector<uint32_t> words{0x07230203u, 0x00010000u, 0, 100, 0};
    void op(spv::Op code, std::initializer_list<uint32_t> operands) {
        words.push_back(uint32_t(operands.size() + 1) << 16 | uint32_t(code));
        words.insert(words.end(), operands);
    }
    // Capability, memory model, the compute entry point "main", the types and constants.
    // extraGlobals: instructions placed after the constants (specialisation constants).
    template <typename F>
    static Module base(F extraGlobals) {
        Module m;
        m.op(spv::OpCapability, {uint32_t(spv::CapabilityShader)});
        m.op(spv::OpMemoryModel, {uint32_t(spv::AddressingModelLogical), uint32_t(spv::MemoryModelGLSL450)});
        m.op(spv::OpEntryPoint, {uint32_t(spv::ExecutionModelGLCompute), kMain, 0x6E69616Du /* "main" */, 0});
        m.op(spv::OpExecutionMode, {kMain, uint32_t(spv::ExecutionModeLocalSize), 1, 1, 1});
        m.op(spv::OpTypeVoid, {kVoid});
        m.op(spv::OpTypeFunction, {kFn, kVoid});
        m.op(spv::OpTypeInt, {kUint, 32, 0});
        m.op(spv::OpTypeBool, {kBool});
        m.op(spv::OpConstant, {kUint, kC0, 0});
        m.op(spv::OpConstant, {kUint, kC1, 1});
        m.op(spv::OpConstant, {kUint, kC4, 4});
        extraGlobals(m);
        return m;
    }
    static Module base() {
        return base([](Module&) {});
    }
};

class SpirvSpecialisable : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               (std::string("spirv_specialisable_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const Module& m) const {
        fs::path path = dir_ / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(m.words.data()), std::streamsize(m.words.size() * 4));
        return path.string();
    }
    static std::vector<uint32_t> read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }
    // The tool's exit code; its messages replace the log's contents.
    int run(const std::string& arguments) const {
        std::string command = std::string("'") + SPECIALISABLE_TOOL + "' " + arguments + " 2>'" + (dir_ / "log.txt").string() + "'";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string log() const {
        std::ifstream in(dir_ / "log.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path dir_;
};

// `check` on function bodies: a loop whose counter is a phi fed from its own body is refused,
// as is an instruction outside the specialiser's set; a diamond joined by a phi passes.
TEST_F(SpirvSpecialisable, CheckRefusesLoopCarriedValuesAndUnknownInstructions) {
    enum : uint32_t { kHeader = kFirstFree, kBody, kExit, kI, kCond, kNext, kA, kB, kMerge, kVa, kR };
    struct Row {
        const char* what;
        void (*body)(Module&);
        int exitCode;
        const char* message;
    };
    const Row rows[] = {
        {"loop with a counter",
         [](Module& m) {
             m.op(spv::OpBranch, {kHeader});
             m.op(spv::OpLabel, {kHeader});
             m.op(spv::OpPhi, {kUint, kI, kC0, kEntry, kNext, kBody});
             m.op(spv::OpULessThan, {kBool, kCond, kI, kC4});
             m.op(spv::OpLoopMerge, {kExit, kBody, 0});
             m.op(spv::OpBranchConditional, {kCond, kBody, kExit});
             m.op(spv::OpLabel, {kBody});
             m.op(spv::OpIAdd, {kUint, kNext, kI, kC1});
             m.op(spv::OpBranch, {kHeader});
             m.op(spv::OpLabel, {kExit});
         },
         1, "cycle"},
        {"diamond with a phi",
         [](Module& m) {
             m.op(spv::OpULessThan, {kBool, kCond, kC0, kC4});
             m.op(spv::OpSelectionMerge, {kMerge, 0});
             m.op(spv::OpBranchConditional, {kCond, kA, kB});
             m.op(spv::OpLabel, {kA});
             m.op(spv::OpIAdd, {kUint, kVa, kC0, kC1});
             m.op(spv::OpBranch, {kMerge});
             m.op(spv::OpLabel, {kB});
             m.op(spv::OpBranch, {kMerge});
             m.op(spv::OpLabel, {kMerge});
             m.op(spv::OpPhi, {kUint, kR, kVa, kA, kC4, kB});
         },
         0, ""},
        {"subgroup broadcast",
         [](Module& m) { m.op(spv::OpGroupNonUniformBroadcastFirst, {kUint, kVa, kC4, kC1}); },
         1, "not read by the specialiser"},
    };
    for (const Row& row : rows) {
        Module m = Module::base();
        m.op(spv::OpFunction, {kVoid, kMain, 0, kFn});
        m.op(spv::OpLabel, {kEntry});
        row.body(m);
        m.op(spv::OpReturn, {});
        m.op(spv::OpFunctionEnd, {});
        m.words[3] = kR + 1;
        EXPECT_EQ(run("check '" + write("in.spv", m) + "'"), row.exitCode) << row.what << "\n" << log();
        EXPECT_NE(log().find(row.message), std::string::npos) << row.what << "\n" << log();
    }
}

// `lower` moves `%sum = OpSpecConstantOp IAdd %sc %c1` into the entry function as a plain
// OpIAdd after its label, and the result passes `check`; a use from another function cannot
// see an instruction placed in the entry function, so it is refused.
TEST_F(SpirvSpecialisable, LowerMakesConstantExpressionsPlainInstructionsOfTheEntry) {
    enum : uint32_t { kSc = kFirstFree, kSum, kX, kOther, kOtherLabel, kY, kBound };
    auto globals = [](Module& m) {
        m.op(spv::OpSpecConstant, {kUint, kSc, 3});
        m.op(spv::OpSpecConstantOp, {kUint, kSum, uint32_t(spv::OpIAdd), kSc, kC1});
    };
    auto entry = [](Module& m) {
        m.op(spv::OpFunction, {kVoid, kMain, 0, kFn});
        m.op(spv::OpLabel, {kEntry});
        m.op(spv::OpIAdd, {kUint, kX, kSum, kC1});
        m.op(spv::OpReturn, {});
        m.op(spv::OpFunctionEnd, {});
    };

    Module m = Module::base(globals);
    entry(m);
    m.words[3] = kBound;
    const std::string lowered = (dir_ / "lowered.spv").string();
    ASSERT_EQ(run("lower '" + write("in.spv", m) + "' '" + lowered + "'"), 0) << log();
    const std::vector<uint32_t> out = read(lowered);
    ASSERT_GT(out.size(), 5u);
    // Walk the result: no OpSpecConstantOp is left, and the entry's first instruction after its
    // label is `%sum = OpIAdd %uint %sc %c1`.
    bool constantOpLeft = false, sumFirstInEntry = false;
    for (size_t i = 5, previous = 0; i < out.size(); i += out[i] >> 16) {
        ASSERT_NE(out[i] >> 16, 0u);
        const uint32_t code = out[i] & 0xFFFFu;
        if (code == spv::OpSpecConstantOp) constantOpLeft = true;
        if (code == spv::OpIAdd && (out[previous] & 0xFFFFu) == spv::OpLabel && out[previous + 1] == kEntry) {
            sumFirstInEntry = out[i + 2] == kSum && out[i + 3] == kSc && out[i + 4] == kC1;
        }
        previous = i;
    }
    EXPECT_FALSE(constantOpLeft);
    EXPECT_TRUE(sumFirstInEntry);
    EXPECT_EQ(run("check '" + lowered + "'"), 0) << log();

    Module shared = Module::base(globals);
    shared.op(spv::OpFunction, {kVoid, kOther, 0, kFn});
    shared.op(spv::OpLabel, {kOtherLabel});
    shared.op(spv::OpIAdd, {kUint, kY, kSum, kC1});
    shared.op(spv::OpReturn, {});
    shared.op(spv::OpFunctionEnd, {});
    entry(shared);
    shared.words[3] = kBound;
    EXPECT_EQ(run("lower '" + write("shared.spv", shared) + "' '" + (dir_ / "shared_out.spv").string() + "'"), 1);
    EXPECT_NE(log().find("used outside the entry function"), std::string::npos) << log();
}

}  // namespace
