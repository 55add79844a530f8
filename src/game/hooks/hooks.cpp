#include "hooks/hooks.h"

#include <chrono>
#include <thread>

#include "consoleos/threads.h"
#include "recomp/memory.h"
#include "recomp/run_state.h"

namespace game::hooks {
namespace {

uint32_t own_memory_size(uint32_t size) { return size; }
uint32_t own_display_list_size(uint32_t size) { return size; }
uint32_t own_command_limit(uint32_t, uint32_t limit) { return limit; }
uint32_t own_frame_overlay(uint8_t* rdram, recomp_context*, uint32_t cursor) { return end_display_list(rdram, cursor); }
// Sleeps until the run ends, then ends the thread the entry ran on.
void own_end_wait(uint8_t*) {
    while (!recomp::exit_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    throw consoleos::thread_terminated();
}
void own_input_begin(uint8_t*, uint32_t) {}
uint32_t own_input_end(uint8_t*, uint32_t, uint32_t result) { return result; }

constexpr Hooks kOwn{own_memory_size, own_display_list_size, own_command_limit, own_frame_overlay,
                     own_end_wait,    own_input_begin,       own_input_end};
Hooks g_hooks = kOwn;

template <typename T>
void pick(T& slot, T value, T own) { slot = value ? value : own; }

}  // namespace

const Hooks& get() { return g_hooks; }

void set(const Hooks& h) {
    pick(g_hooks.memory_size, h.memory_size, kOwn.memory_size);
    pick(g_hooks.display_list_size, h.display_list_size, kOwn.display_list_size);
    pick(g_hooks.command_limit, h.command_limit, kOwn.command_limit);
    pick(g_hooks.frame_overlay, h.frame_overlay, kOwn.frame_overlay);
    pick(g_hooks.end_wait, h.end_wait, kOwn.end_wait);
    pick(g_hooks.input_begin, h.input_begin, kOwn.input_begin);
    pick(g_hooks.input_end, h.input_end, kOwn.input_end);
}

void reset() { g_hooks = kOwn; }

uint32_t end_display_list(uint8_t* rdram, uint32_t cursor) {
    recomp::mem_u32(rdram, cursor) = 0xE9000000;  // full sync
    recomp::mem_u32(rdram, cursor + 4) = 0;
    recomp::mem_u32(rdram, cursor + 8) = 0xDF000000;  // end of list
    recomp::mem_u32(rdram, cursor + 12) = 0;
    return cursor + 16;
}

}  // namespace game::hooks
