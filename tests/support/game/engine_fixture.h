#pragma once
// Fixture for the engine's frame, video and boot code: console memory, the game's function
// table mapped, and recording doubles for the calls into the runtime and later areas.
#include <cstring>
#include <string>

#include "kit.h"
#include "recorder.h"

namespace enginetest {

class EngineTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
    }
    void TearDown() override {
        rec_.reset();
        kit::RdramTest::TearDown();
    }
    kit::Recorder& rec() {
        if (!rec_) rec_ = std::make_unique<kit::Recorder>();
        return *rec_;
    }
    // A minimal sprintf for planted formats: %d, %u, %x, %X, %08X, %s; writes the text at the
    // buffer (first argument) and answers its length.
    void fake_sprintf() {
        rec().at(0x800C2F80, "sprintf", 4, [](uint8_t*, recomp_context* ctx) {
            const uint32_t buffer = kit::arg_u32(ctx, 0);
            const std::string fmt = kit::read_string(kit::arg_u32(ctx, 1));
            std::string out;
            int next = 2;
            for (std::size_t i = 0; i < fmt.size(); i++) {
                if (fmt[i] != '%') {
                    out += fmt[i];
                    continue;
                }
                std::string conversion = "%";
                while (++i < fmt.size() && std::strchr("0123456789", fmt[i])) conversion += fmt[i];
                conversion += fmt[i];
                const uint32_t v = kit::arg_u32(ctx, next++);
                char tmp[64];
                if (fmt[i] == 's')
                    out += kit::read_string(v);
                else {
                    std::snprintf(tmp, sizeof tmp, conversion.c_str(), v);
                    out += tmp;
                }
            }
            kit::write_string(buffer, out);
            return static_cast<uint32_t>(out.size());
        });
    }
    std::unique_ptr<kit::Recorder> rec_;
};

// Reads n commands (two words each) from a display list.
inline std::vector<std::pair<uint32_t, uint32_t>> commands(uint32_t at, uint32_t n) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t i = 0; i < n; i++) out.emplace_back(kit::r32(at + 8 * i), kit::r32(at + 8 * i + 4));
    return out;
}
using Commands = std::vector<std::pair<uint32_t, uint32_t>>;

}  // namespace enginetest
