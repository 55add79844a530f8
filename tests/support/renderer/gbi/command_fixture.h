#pragma once
// The shipped command sets driven through display lists in the test memory image: a list is
// written at one address with the set's end command after it and walked by the interpreter.
// Triangles are read back as the vertex-buffer slots they were drawn from.
#include <vector>

#include "gbi/command_handlers.h"
#include "rsp_fixture.h"

namespace gbitest {

class CommandTest : public RspTest {
protected:
    static constexpr uint32_t listAt = 0x8000;
    static constexpr uint32_t rawAt = 0xA000;

    // Installs the shipped set of `kind` (the RDP handlers, then the family) as the current
    // command set; its constants reach the geometry state.
    void use(uint32_t kind, Prism::GBIFlags flags = {}) {
        const Prism::GBICommandSets& sets = Prism::builtInCommandSets();
        gbi = Prism::GBI();
        gbi.kind = kind;
        sets.setupRDPCommands(gbi, true);
        sets.setupFamily[kind](gbi);
        gbi.flags = flags;
        interpreter->currentGBI = &gbi;
        rsp().setGBI(&gbi);
        endOpcode = kind >= Prism::GBIKindF3DEX2 ? 0xDF : 0xB8;
    }

    // Writes the commands (pairs of words) and an end command at `address` and walks them.
    void run(std::initializer_list<uint32_t> commandWords, uint32_t address = listAt) {
        uint32_t at = address;
        for (uint32_t w : commandWords) {
            words(at, {w});
            at += 4;
        }
        words(at, {uint32_t(endOpcode) << 24, 0});
        interpreter->processDisplayLists(address, this->at(address));
    }

    // The scene of buildScene with `count` vertices in slots 0 .. count - 1, spread over the
    // screen so that every triangle among them faces the camera or not, but is recorded.
    void sceneWithVertices(uint32_t count) {
        buildScene();
        for (uint32_t i = 0; i < count; i++) {
            vertex(verticesAt + 16 * i, static_cast<int16_t>(i % 7), static_cast<int16_t>(i / 7), 0);
        }
        rsp().loadVertices(verticesAt, count, 0);
    }

    // The slots of the recorded triangle corners, in order (slot -1: none).
    std::vector<int> drawnSlots() const {
        std::vector<int> slots;
        for (uint32_t index : workload.faceIndices) {
            int slot = -1;
            for (int s = 0; s < 256 && slot < 0; s++) {
                if (state->rsp->vertexIndices[s] == index) slot = s;
            }
            slots.push_back(slot);
        }
        return slots;
    }

    Prism::GBI gbi;
    uint8_t endOpcode = 0xDF;
};

}  // namespace gbitest
