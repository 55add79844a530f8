// The main and auxiliary buses and the output stage.
#include "audio.h"
#include "call.h"
#include "memory/memory.h"

namespace game {

using namespace audio;

namespace {

// Each pull function appends audio commands at cmd, has its sources append theirs, and returns the
// new end of the list. Both bus kinds share set-up and parameter handling and differ in the pull:
// the auxiliary bus clears one buffer pair and runs its sources over it, while the main bus adds
// that pair into a second pair after each source. The output stage pulls its source, interleaves
// the second pair and saves the result to memory. Its source and output address must therefore be
// set through alSaveParam before it is pulled.
void bus_new(uint8_t* rdram, recomp_context* ctx, uint32_t handler, uint32_t param, uint32_t kind) {
    const uint32_t bus = abi::arg(rdram, ctx, 0), sources = abi::arg(rdram, ctx, 1), max = abi::arg(rdram, ctx, 2);
    abi::call(alFilterNew, rdram, ctx, bus, handler, param, kind);
    mem_u32(rdram, bus + mem::al_bus::source_count) = 0;
    mem_u32(rdram, bus + mem::al_bus::max_sources) = max;
    // The bus keeps only the address of the caller's array, so that memory must last as long as
    // the bus.
    mem_u32(rdram, bus + mem::al_bus::sources) = sources;
}

// id 2 adds a source (no bound check: set-up adds exactly as many as it made room for).
void bus_param(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t bus = abi::arg(rdram, ctx, 0), id = abi::arg(rdram, ctx, 1), value = abi::arg(rdram, ctx, 2);
    if (id == param::add_source) {
        // The old count is the free slot: with two sources present, the third goes to byte offset
        // 8 and the count becomes 3.
        const uint32_t n = mem_u32(rdram, bus + mem::al_bus::source_count);
        mem_u32(rdram, mem_u32(rdram, bus + mem::al_bus::sources) + 4 * n) = value;
        mem_u32(rdram, bus + mem::al_bus::source_count) = n + 1;
    }
    abi::ret(ctx, 0);
}

}  // namespace

GAME_FUNC(alMainBusNew) { bus_new(rdram, ctx, fn::alMainBusPull, fn::alMainBusParam, 7); }
GAME_FUNC(alAuxBusNew) { bus_new(rdram, ctx, fn::alAuxBusPull, fn::alAuxBusParam, 6); }
GAME_FUNC(alMainBusParam) { bus_param(rdram, ctx); }
GAME_FUNC(alAuxBusParam) { bus_param(rdram, ctx); }

// (bus, outp, n, sampleOffset, cmd)
GAME_FUNC(alAuxBusPull) {
    const uint32_t bus = abi::arg(rdram, ctx, 0), outp = abi::arg(rdram, ctx, 1);
    const int32_t n = static_cast<int32_t>(abi::arg(rdram, ctx, 2)), offset = static_cast<int32_t>(abi::arg(rdram, ctx, 3));
    uint32_t cmd = abi::arg(rdram, ctx, 4);
    // Samples are 16 bits wide, so 160 samples give 320 bytes, exactly the gap between the buffers
    // at 0x06C0 and 0x0800.
    const uint32_t bytes = static_cast<uint32_t>(2 * n) & 0xFFFF;
    // Cleared once, before the loop, so the sources must add to what is there. A bus without
    // sources leaves silence.
    cmd = put(rdram, cmd, 0x020006C0, bytes);
    cmd = put(rdram, cmd, 0x02000800, bytes);
    const int32_t count = mem_s32(rdram, bus + mem::al_bus::source_count);
    for (int32_t i = 0; i < count; i++) {
        const uint32_t source = mem_u32(rdram, mem_u32(rdram, bus + mem::al_bus::sources) + 4 * static_cast<uint32_t>(i));
        cmd = pull(rdram, ctx, source, outp, n, offset, cmd);
    }
    abi::ret(ctx, cmd);
}

GAME_FUNC(alMainBusPull) {
    const uint32_t bus = abi::arg(rdram, ctx, 0), outp = abi::arg(rdram, ctx, 1);
    const int32_t n = static_cast<int32_t>(abi::arg(rdram, ctx, 2)), offset = static_cast<int32_t>(abi::arg(rdram, ctx, 3));
    uint32_t cmd = abi::arg(rdram, ctx, 4);
    const uint32_t bytes = static_cast<uint32_t>(2 * n) & 0xFFFF;
    // The sum has its own pair at 0x0440 and 0x0580, which the auxiliary bus's clears do not
    // touch.
    cmd = put(rdram, cmd, 0x02000440, bytes);
    cmd = put(rdram, cmd, 0x02000580, bytes);
    const int32_t count = mem_s32(rdram, bus + mem::al_bus::source_count);
    for (int32_t i = 0; i < count; i++) {
        const uint32_t source = mem_u32(rdram, mem_u32(rdram, bus + mem::al_bus::sources) + 4 * static_cast<uint32_t>(i));
        cmd = pull(rdram, ctx, source, outp, n, offset, cmd);
        // The byte count is set again in each turn because the source's own commands may have
        // changed it, and the two mixes use it.
        cmd = put(rdram, cmd, 0x08000000, bytes);
        // The second word holds input and output buffer: 0x06C0 is added into 0x0440, then 0x0800
        // into 0x0580, at a gain of 0x7FFF, just under one.
        cmd = put(rdram, cmd, 0x0C007FFF, 0x06C00440);
        cmd = put(rdram, cmd, 0x0C007FFF, 0x08000580);
    }
    abi::ret(ctx, cmd);
}

GAME_FUNC(alSaveNew) {
    const uint32_t stage = abi::arg(rdram, ctx, 0);
    abi::call(alFilterNew, rdram, ctx, stage, fn::alSavePull, fn::alSaveParam, 3);
    mem_u32(rdram, stage + mem::al_save::output) = 0;
    mem_u32(rdram, stage + mem::al_save::first) = 1;
}

GAME_FUNC(alSaveParam) {
    const uint32_t stage = abi::arg(rdram, ctx, 0), id = abi::arg(rdram, ctx, 1), value = abi::arg(rdram, ctx, 2);
    // Other ids are ignored and still return 0.
    if (id == param::set_source) mem_u32(rdram, stage + mem::al_filter::source) = value;
    if (id == param::output) mem_u32(rdram, stage + mem::al_save::output) = value;
    abi::ret(ctx, 0);
}

GAME_FUNC(alSavePull) {
    const uint32_t stage = abi::arg(rdram, ctx, 0), outp = abi::arg(rdram, ctx, 1);
    const int32_t n = static_cast<int32_t>(abi::arg(rdram, ctx, 2)), offset = static_cast<int32_t>(abi::arg(rdram, ctx, 3));
    uint32_t cmd = abi::arg(rdram, ctx, 4);
    // The source's commands must come first, as they fill the pair that is interleaved below.
    cmd = pull(rdram, ctx, stage_source(rdram, stage), outp, n, offset, cmd);
    cmd = put(rdram, cmd, 0x08000000, static_cast<uint32_t>(2 * n) & 0xFFFF);
    cmd = put(rdram, cmd, 0x0D000000, 0x04400580);
    // The interleaved data holds both channels, so the count doubles before the save: 160 samples
    // take 320 bytes per channel and 640 together. With the old count only half would be saved.
    cmd = put(rdram, cmd, 0x08000000, static_cast<uint32_t>(4 * n) & 0xFFFF);
    cmd = put(rdram, cmd, 0x06000000, mem_u32(rdram, stage + mem::al_save::output));
    abi::ret(ctx, cmd);
}

}  // namespace game
