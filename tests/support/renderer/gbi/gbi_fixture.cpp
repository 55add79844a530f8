/*
 * Walks display lists under a three-command test set whose handlers log what they meet, so that a
 * test can check the order of execution. Handlers steer the walk by rewriting the cursor, and
 * share one process-wide log because they are plain functions without a fixture to reach. SetUp
 * makes the memory, then the state over it, then the interpreter that is given the state.
 */
#include "gbi_fixture.h"

#include <cstring>

namespace gbitest {

using namespace Prism;

std::vector<uint32_t>& recorded() {
    static std::vector<uint32_t> list;
    return list;
}

void recordHandler(RendererState*, DisplayListCursor* cursor) { recorded().push_back((*cursor)[1]); }

void callHandler(RendererState* state, DisplayListCursor* cursor) {
    // A nonzero field makes this a branch, which saves no return address. A call that cannot save
    // one clears the cursor instead of jumping.
    const bool branch = extractW0(*cursor, 16, 8) != 0;
    const uint32_t target = state->rsp->fromSegmentedMasked((*cursor)[1]);
    if (!branch && !state->pushReturnAddress(*cursor)) {
        *cursor = nullptr;
        return;
    }
    *cursor = state->jumpCursor(target);
}

void endHandler(RendererState* state, DisplayListCursor* cursor) {
    // The marker shows in the log where each list ended, nested ones included.
    recorded().push_back(0xE0D0E0D0u);
    *cursor = state->popReturnAddress();
}

void setupTestCommands(GBI& gbi) {
    gbi.commands[opRecord] = recordHandler;
    gbi.commands[opCall] = callHandler;
    gbi.commands[opEnd] = endHandler;
}

void GbiTest::SetUp() {
    memory.assign(memorySize, 0);
    // The log outlives the fixture, so entries from an earlier test are dropped.
    recorded().clear();
    interruptChecks = 0;
    state = std::make_unique<RendererState>(memory.data(), &miInterrupt, countInterrupt, memorySize);
    state->setCurrentWorkload(&workload);
    testCommands.kind = GBIKindF3DEX2;
    setupTestCommands(testCommands);
    makeInterpreter();
}

void GbiTest::TearDown() { recorded().clear(); }

void GbiTest::makeInterpreter() {
    interpreter = std::make_unique<Interpreter>(database, sets);
    interpreter->setState(state.get());
    state->rdp->setCommandTable();
}

void GbiTest::words(uint32_t address, std::initializer_list<uint32_t> values) {
    for (uint32_t v : values) {
        // Addresses are plain offsets into the memory, and words are stored in host order.
        std::memcpy(memory.data() + address, &v, 4);
        address += 4;
    }
}

uint32_t GbiTest::word(uint32_t address) const {
    uint32_t v;
    std::memcpy(&v, memory.data() + address, 4);
    return v;
}

DisplayListCursor GbiTest::at(uint32_t address) const {
    return reinterpret_cast<DisplayListCursor>(memory.data() + address);
}

void GbiTest::walk(uint32_t address) {
    // Set on every walk, so a test that had chosen another command set gets the test commands
    // here.
    interpreter->currentGBI = &testCommands;
    interpreter->processDisplayLists(address, at(address));
}

void GbiTest::countInterrupt(RendererState*) { interruptChecks++; }

}  // namespace gbitest
