/*
 * Runs the mods' hooks attached to numbered slots and lets a running hook read the registers as
 * they were at the hooked place. The table is sized first, then filled with entries and each
 * slot's direction, and then sorted; run_hook follows the order it finds. It pushes the registers
 * on a per-thread stack, and the recomphook_get_return functions read the top of that stack and
 * put the result in ctx.
 */
#include <algorithm>
#include <cstring>

#include "recomp/errors.h"
#include "recomp/exports.h"
#include "recomp/mod_code.h"

namespace recomp::mods {

namespace {

struct HookEntry {
    uint64_t mod_index = 0;
    GameFunction function = nullptr;
};
struct HookSlot {
    std::vector<HookEntry> entries;
    uint8_t at_return = 0;
};

std::vector<HookSlot> g_hook_table;

// The registers at each running hook's place on this thread, innermost last; the bottom one,
// all zero, is what the accessors read outside any hook. Reused: steady calls do not allocate.
struct HookContextStack {
    // run_hook pops only what it pushed, so the bottom element remains and back() always has
    // something to refer to.
    std::vector<recomp_context> saved = std::vector<recomp_context>(1, recomp_context{});
};
thread_local HookContextStack t_hook_stack;

}  // namespace

void resize_hook_slots(std::size_t count) { g_hook_table.resize(count); }
void set_hook_slot_order(std::size_t slot, bool at_return) { g_hook_table.at(slot).at_return = at_return ? 1 : 0; }
void add_hook_entry(std::size_t slot, uint64_t mod_index, GameFunction function) {
    g_hook_table.at(slot).entries.push_back({mod_index, function});
}
std::size_t hook_slot_count() { return g_hook_table.size(); }

// Return slots run in the reverse of the load order, so hooks nest: mods 0, 1, 2 run in that order
// at entry and as 2, 1, 0 at return. The direction is read here, so set_hook_slot_order has to
// come first.
void sort_hook_slots(const ModContext& context) {
    for (HookSlot& slot : g_hook_table) {
        const bool descending = slot.at_return == 1;
        std::sort(slot.entries.begin(), slot.entries.end(), [&](const HookEntry& a, const HookEntry& b) {
            const std::size_t ka = context.get_mod_order_index(a.mod_index);
            const std::size_t kb = context.get_mod_order_index(b.mod_index);
            return descending ? ka > kb : ka < kb;
        });
    }
}

void clear_hook_slots() {
    for (HookSlot& slot : g_hook_table) slot.entries.clear();
    g_hook_table.clear();
}

void run_hook(uint8_t* rdram, recomp_context* ctx, uint64_t slot) {
    if (slot >= g_hook_table.size()) {
        std::printf("Hook slot %zu triggered, but only %zu hook slots have been registered!\n",
                    static_cast<std::size_t>(slot), g_hook_table.size());
        std::fflush(stdout);
        show_error_message("Encountered an error with loaded mods: hook slot out of bounds");
        exit_with_status("lib/runtime/recomp/src/mod_hooks", 34, "run_hook", 1);
    }
    std::vector<recomp_context>& stack = t_hook_stack.saved;
    stack.push_back(*ctx);
    const std::size_t depth = stack.size() - 1;  // by index: a nested hook may move the stack
    for (const HookEntry& entry : g_hook_table[slot].entries) {
        // Registers are restored after each hook, so what one hook leaves in v0, even through the
        // accessors below, reaches neither the next hook nor the hooked code.
        entry.function(rdram, ctx);
        *ctx = stack[depth];
    }
    stack.pop_back();
}

// The reference points into the vector and is good only until the next push on this thread; the
// accessors use it at once.
const recomp_context& hook_saved_context() { return t_hook_stack.saved.back(); }

namespace {

// The 64-bit registers hold 32-bit values sign-extended, even unsigned ones: 0x80000000 becomes
// 0xFFFFFFFF80000000.
uint64_t sign_extend32(uint64_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }
uint64_t saved_v0() { return hook_saved_context().gpr[2]; }

void recomphook_get_return_s32(uint8_t*, recomp_context* ctx) { ctx->gpr[2] = sign_extend32(saved_v0()); }
void recomphook_get_return_s16(uint8_t*, recomp_context* ctx) {
    // Only the low 16 bits count: 0x18000 is cut to 0x8000 and extends to 0xFFFFFFFFFFFF8000.
    ctx->gpr[2] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(saved_v0())));
}
void recomphook_get_return_u16(uint8_t*, recomp_context* ctx) { ctx->gpr[2] = saved_v0() & 0xFFFF; }
void recomphook_get_return_s8(uint8_t*, recomp_context* ctx) {
    ctx->gpr[2] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(saved_v0())));
}
void recomphook_get_return_u8(uint8_t*, recomp_context* ctx) { ctx->gpr[2] = saved_v0() & 0xFF; }
// A 64-bit result comes in two halves, in v0 and v1, and each is extended as a 32-bit value of its
// own.
void recomphook_get_return_s64(uint8_t*, recomp_context* ctx) {
    ctx->gpr[2] = sign_extend32(saved_v0());
    ctx->gpr[3] = sign_extend32(hook_saved_context().gpr[3]);
}
void recomphook_get_return_float(uint8_t*, recomp_context* ctx) {
    // Copies the low word only; the upper half of f0 in ctx stays as it was.
    ctx->fpr[0].u32.lo = hook_saved_context().fpr[0].u32.lo;
}
// A double is the whole 64-bit register in either floating-point mode: all of the saved f0.
void recomphook_get_return_double(uint8_t*, recomp_context* ctx) { ctx->fpr[0] = hook_saved_context().fpr[0]; }

}  // namespace

// The u32 and ptr names share the s32 function, and u64 shares s64, because the register form is
// the same for both signs. The 16 and 8 bit forms differ between sign and zero extension, so they
// have separate functions.
void register_hook_return_exports() {
    register_mod_export("recomphook_get_return_s32", recomphook_get_return_s32);
    register_mod_export("recomphook_get_return_u32", recomphook_get_return_s32);
    register_mod_export("recomphook_get_return_ptr", recomphook_get_return_s32);
    register_mod_export("recomphook_get_return_s16", recomphook_get_return_s16);
    register_mod_export("recomphook_get_return_u16", recomphook_get_return_u16);
    register_mod_export("recomphook_get_return_s8", recomphook_get_return_s8);
    register_mod_export("recomphook_get_return_u8", recomphook_get_return_u8);
    register_mod_export("recomphook_get_return_s64", recomphook_get_return_s64);
    register_mod_export("recomphook_get_return_u64", recomphook_get_return_s64);
    register_mod_export("recomphook_get_return_float", recomphook_get_return_float);
    register_mod_export("recomphook_get_return_double", recomphook_get_return_double);
}

}  // namespace recomp::mods
