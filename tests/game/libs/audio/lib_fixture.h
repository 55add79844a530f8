#pragma once
// Fixture of the synthesis library's unit tests: a synthesiser in console memory and helpers
// that read back the commands a stage appended.
#include <vector>

#include "kit.h"
#include "libs/audio/audio.h"
#include "synth_rig.h"

namespace audiotest {

using Command = std::pair<uint32_t, uint32_t>;

class LibTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        audiokit::audio_reset();
    }
    // The commands between `from` and `to`.
    static std::vector<Command> commands(uint32_t from, uint32_t to) {
        std::vector<Command> v;
        for (uint32_t p = from; p < to; p += 8) v.push_back({kit::r32(p), kit::r32(p + 4)});
        return v;
    }
    static size_t count_opcode(const std::vector<Command>& cmds, uint32_t opcode) {
        size_t n = 0;
        for (const auto& c : cmds) n += (c.first >> 24) == opcode;
        return n;
    }
    synthkit::Rig rig_;
};

}  // namespace audiotest
