/*
 * Holds the RSP's data memory and two lookup tables, and runs a task's microcode as a host
 * function. run_task finds that function through the registered callbacks, fills data memory from
 * the task record and rdram, then calls it. The tables stay zero until constants_init has run.
 */
#include "recomp/rsp.h"

#include <cstdio>

#include "recomp/memory.h"

namespace recomp::rsp {
namespace {
alignas(64) uint8_t g_dmem[dmem_size];
uint16_t g_rcp[table_size];
uint16_t g_rsq[table_size];
RspCallbacks g_callbacks;
}  // namespace

uint8_t* dmem() { return g_dmem; }
uint16_t* rcp_table() { return g_rcp; }
uint16_t* rsq_table() { return g_rsq; }

void set_callbacks(const RspCallbacks& callbacks) { g_callbacks = callbacks; }

void constants_init() {
    // Entry 0 is set by hand because the formula below would give 0x20000, which the 16-bit cast
    // turns into 0. Entry 1 gives 0x1FF00, stored as 0xFF00.
    g_rcp[0] = 0xFFFF;
    for (uint64_t k = 1; k < table_size; k++) g_rcp[k] = static_cast<uint16_t>(((1ull << 34) / (k + 512) + 1) >> 8);
    for (uint64_t i = 0; i < table_size; i++) {
        const uint64_t a = (i + 512) >> (i & 1);
        // Searches upward for the largest b with a * b * b below 2^44. For i = 0, a is 512 and b
        // ends at 185363; half of that is 0x16A09, stored as 0x6A09.
        uint64_t b = 1ull << 17;
        while (a * (b + 1) * (b + 1) < (1ull << 44)) b++;
        g_rsq[i] = static_cast<uint16_t>(b >> 1);
    }
}

bool run_task(uint8_t* rdram, const consoleos::renderer::OSTask* task) {
    RspUcodeFunc* ucode = g_callbacks.get_rsp_microcode ? g_callbacks.get_rsp_microcode(task) : nullptr;
    if (ucode == nullptr) {
        std::fprintf(stderr, "No registered RSP ucode for %u (returned `nullptr`)\n", task->type);
        return false;
    }
    // The record is 16 host-order words in rdram's word layout, as data memory is.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(task);
    for (uint32_t i = 0; i < 16; i++) reinterpret_cast<uint32_t*>(g_dmem + dmem_task)[i] = words[i];
    // A physical, 8-byte aligned source: the segment bits and the low three bits go.
    const uint32_t source = task->ucode_data & 0xFFFFF8u;
    // Data memory keeps each word in host order, so console byte 0 lands at index 3 and byte 1 at
    // index 2.
    for (uint32_t i = 0; i < dmem_data_size; i++) g_dmem[i ^ 3u] = mem_u8(rdram, rdram_base_address + source + i);
    const int32_t exit_reason = ucode(rdram, task->ucode);
    if (exit_reason == 1) return true;
    std::fprintf(stderr, "RSP ucode %u exited unexpectedly. exit_reason: %i\n", task->type, exit_reason);
    return false;
}

}  // namespace recomp::rsp
