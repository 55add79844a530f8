// The vector forms of DecodeAdpcm, Resample, EnvelopeMix and MixBuffers against the plain
// forms: random lists of those commands, with the buffer layouts the library uses and others
// (unaligned, wrapping, overlapping), random constants, codebooks, state records and sample
// data, run once each way from the same start. Data memory and every record must come out
// byte for byte the same.
#include <cstring>
#include <random>

#include "asp_fixture.h"

namespace asptest {
namespace {

constexpr uint32_t kRecords = audiokit::area_base;            // state records, 0x100 apart
constexpr uint32_t kRecordBytes = 16 * 0x100;
constexpr uint32_t kFrames = audiokit::area_base + 0x10000;   // ADPCM frames for LoadBuffer
constexpr uint32_t kSaved = audiokit::area_base + 0x20000;    // SaveBuffer's destination

uint32_t record(uint32_t i) { return kRecords + 0x100 * i; }

// Plants everything a run starts from and writes the list, all from `seed`.
std::vector<Command> scenario(uint32_t seed) {
    // A wild offset can reach the segment table and send copies anywhere in the first
    // 16 MiB: every run starts from cleared console memory.
    kit::reset();
    std::mt19937 rng(seed);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    auto sample = [&] { return static_cast<int16_t>(below(8) == 0 ? (below(2) ? 32767 : -32768) : static_cast<int16_t>(rng())); };

    audiokit::UcodeValues values;
    values.output_scale = static_cast<int16_t>(below(4) == 0 ? rng() : 0x20);
    values.residual_weight = static_cast<int16_t>(below(4) == 0 ? rng() : 0x800);
    values.unity_gain = static_cast<int16_t>(below(6) == 0 ? -32768 : (below(2) ? 0x7FFF : static_cast<int16_t>(rng())));
    audiokit::plant_ucode_data(values);
    if (below(3) == 0)  // a coefficient of -32768 somewhere in the resampler's table
        audiokit::plant_dmem_h(0xC0 + 2 * below(256), -32768);
    if (below(5) == 0)  // lanes that start apart
        audiokit::plant_dmem_h(0x50 + 2 * below(8), static_cast<int16_t>(below(3)));
    for (uint32_t a = 0x4C0; a < 0x5C0; a += 2) audiokit::plant_dmem_h(a, static_cast<int16_t>(static_cast<int16_t>(rng()) >> below(4)));
    for (uint32_t a = 0x5C0; a < 0xF80; a += 2) audiokit::plant_dmem_h(a, sample());
    std::memset(rsp::dmem(), 0, rsp::dmem_size);

    for (uint32_t i = 0; i < 16; i++)
        for (uint32_t b = 0; b < 0x100; b += 2) kit::w16(record(i) + b, static_cast<uint16_t>(rng()));
    // EnvelopeMix records: lanes mostly equal, rates near one.
    for (uint32_t i = 8; i < 12; i++) {
        const bool apart = below(4) == 0;
        for (uint32_t part = 0; part < 4; part++) {
            const uint16_t v = static_cast<uint16_t>(rng());
            for (uint32_t lane = 0; lane < 8; lane++) kit::w16(record(i) + 0x10 * part + 2 * lane, apart ? static_cast<uint16_t>(rng()) : v);
        }
        // The rates sit at halfword offsets: written as two halfwords, high half first.
        for (uint32_t rate : {0x42u, 0x48u}) {
            const uint32_t r = 0xF000 + below(0x2000);
            kit::w16(record(i) + rate, static_cast<uint16_t>(r >> 16));
            kit::w16(record(i) + rate + 2, static_cast<uint16_t>(r));
        }
    }
    for (uint32_t b = 0; b < 0x1000; b++) kit::w8(kFrames + b, static_cast<uint8_t>(rng()));
    for (uint32_t b = 0; b < 0x1000; b += 4) kit::w32(kSaved + b, 0);

    // Buffer offsets: whole lines inside the sample area, and in a third of the lists
    // sometimes anything (which may end the run early by writing over the handler table).
    const bool wild = below(3) == 0;
    auto offset = [&](uint32_t room) -> uint32_t {
        if (wild && below(6) == 0) return below(0x1000);
        return 16 * below((0x9C0 - room) / 16);
    };
    // The registers start as the microcode data leaves them (buffers at data memory 0): set
    // them first.
    std::vector<Command> cmds = {set_buffers(offset(0x440), offset(0x440), 0x100),
                                 set_aux_buffers(offset(0x440), offset(0x440), offset(0x440))};
    const int n = 4 + static_cast<int>(below(24));
    for (int c = 0; c < n; c++) {
        const uint32_t count = wild && below(4) == 0 ? below(0x400) : 16 * (1 + below(0x20));
        const uint32_t flags = below(16);
        const uint32_t rec = (below(3) == 0 ? 8 + below(4) : below(16)) << 8;
        switch (below(9)) {
        case 0: cmds.push_back(set_buffers(offset(0x440), offset(0x440), count)); break;
        case 1: cmds.push_back(set_aux_buffers(offset(0x440), offset(0x440), offset(0x440))); break;
        case 2:
            cmds.push_back(op(9, below(2) ? 0x06 : 0x04, static_cast<uint32_t>(sample()), 0));
            cmds.push_back(op(9, below(2) ? 0x02 : 0x00, static_cast<uint32_t>(sample()), 0xF000 + below(0x2000)));
            cmds.push_back(op(9, 0x08, static_cast<uint32_t>(sample()), static_cast<uint16_t>(sample())));
            break;
        case 3:
            cmds.push_back(op(15, 0, 0, phys(record(below(16)))));
            cmds.push_back(op(1, flags & 3, 0, phys(kRecords) + rec));
            break;
        case 4: cmds.push_back(op(5, flags & 3, below(2) ? 0x4000 + below(0x8000) : below(0x10000), phys(kRecords) + rec)); break;
        case 5: cmds.push_back(op(3, flags & 9, 0, phys(kRecords) + rec)); break;
        case 6: cmds.push_back(op(12, 0, static_cast<uint16_t>(sample()), offset(0x440) << 16 | offset(0x440))); break;
        case 7: cmds.push_back(op(4, 0, 0, phys(kFrames) + 8 * below(0x100))); break;
        default: cmds.push_back(op(6, 0, 0, phys(kSaved) + 8 * below(0x100))); break;
        }
    }
    return cmds;
}

struct Outcome {
    int32_t result;
    std::vector<uint8_t> dmem, records, saved;
};

Outcome run(uint32_t seed, rsp::CommandRoute route) {
    const std::vector<Command> cmds = scenario(seed);
    EXPECT_TRUE(rsp::set_command_route(route));
    Outcome o;
    o.result = audiokit::run_list(cmds);
    o.dmem.assign(rsp::dmem(), rsp::dmem() + rsp::dmem_size);
    o.records = kit::read_bytes(kRecords, kRecordBytes);
    o.saved = kit::read_bytes(kSaved, 0x1000);
    return o;
}

class AspRoutesTest : public AspTest {
protected:
    void TearDown() override {
        rsp::set_command_route(best_);
        AspTest::TearDown();
    }
    const rsp::CommandRoute best_ = rsp::command_route();
};

TEST_F(AspRoutesTest, VectorFormsGiveThePlainBytes) {
    for (rsp::CommandRoute route : {rsp::CommandRoute::vector, rsp::CommandRoute::wide}) {
        if (!rsp::set_command_route(route)) continue;  // not on this processor
        int finished = 0;
        for (uint32_t seed = 1; seed <= 300; seed++) {
            const Outcome plain = run(seed, rsp::CommandRoute::plain);
            const Outcome other = run(seed, route);
            // A wild offset can write over the handler table and end a run early, both ways alike.
            ASSERT_EQ(plain.result, other.result) << seed;
            finished += plain.result == 1;
            for (uint32_t a = 0; a < rsp::dmem_size; a++)
                ASSERT_EQ(plain.dmem[a ^ 3], other.dmem[a ^ 3]) << "route " << int(route) << ", seed " << seed << ", data memory 0x" << std::hex << a;
            ASSERT_EQ(plain.records, other.records) << "route " << int(route) << ", seed " << seed;
            ASSERT_EQ(plain.saved, other.saved) << "route " << int(route) << ", seed " << seed;
        }
        EXPECT_GT(finished, 150);
    }
}

}  // namespace
}  // namespace asptest
