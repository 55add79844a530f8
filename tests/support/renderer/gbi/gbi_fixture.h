#pragma once
// A renderer state on a small memory image of its own (so AddressSanitizer sees any read
// past it), a workload to fill, and a test command set whose handlers call, branch, end and
// record what they ran.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framebuffers/workload.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"

namespace gbitest {

// Opcodes of the test command set.
inline constexpr uint8_t opRecord = 0x01;  // records w1
inline constexpr uint8_t opCall = 0xDE;    // w0 bit 16 set: branch (no push); target w1, segmented
inline constexpr uint8_t opEnd = 0xDF;     // returns to the caller, or ends the walk

// What the test handlers saw, in order.
std::vector<uint32_t>& recorded();

void recordHandler(Prism::RendererState* state, Prism::DisplayListCursor* cursor);
void callHandler(Prism::RendererState* state, Prism::DisplayListCursor* cursor);
void endHandler(Prism::RendererState* state, Prism::DisplayListCursor* cursor);
// A command set with the three test handlers.
void setupTestCommands(Prism::GBI& gbi);

inline uint32_t command(uint8_t op, uint32_t low24 = 0) { return uint32_t(op) << 24 | (low24 & 0xFFFFFFu); }

class GbiTest : public ::testing::Test {
protected:
    static constexpr uint32_t memorySize = 1u << 20;

    void SetUp() override;
    void TearDown() override;
    // Makes the interpreter (after the test may have changed `database` or `sets`).
    void makeInterpreter();

    // 32-bit words at a physical address, in host order as the memory image keeps them.
    void words(uint32_t address, std::initializer_list<uint32_t> values);
    uint32_t word(uint32_t address) const;
    Prism::DisplayListCursor at(uint32_t address) const;
    // Runs the display list at `address` with the test command set installed.
    void walk(uint32_t address);

    static void countInterrupt(Prism::RendererState* state);

    std::vector<uint8_t> memory;
    uint32_t miInterrupt = 0;
    static inline int interruptChecks = 0;
    std::unique_ptr<Prism::RendererState> state;
    Prism::Workload workload;
    Prism::GBIDatabase database = Prism::GBIDatabase::builtIn();
    Prism::GBICommandSets sets = Prism::builtInCommandSets();
    std::unique_ptr<Prism::Interpreter> interpreter;
    Prism::GBI testCommands;
};

}  // namespace gbitest
