/*
 * Keeps a list of mod callbacks for each global event index and runs the list when that event is
 * triggered. The table must be given its size before callbacks are registered, because registering
 * uses at(), which throws for an index beyond it. Sorting comes after registration and puts each
 * list in the mods' load order, which recomp_trigger_event then simply follows.
 */
#include <algorithm>
#include <cstdio>

#include "recomp/errors.h"
#include "recomp/mod_code.h"

namespace recomp::mods {

namespace {
struct EventCallback {
    uint64_t mod_index = 0;
    GameFunction function = nullptr;
};
std::vector<std::vector<EventCallback>> g_event_table;
}  // namespace

void resize_event_table(std::size_t count) { g_event_table.resize(count); }
void register_event_callback(std::size_t global_index, uint64_t mod_index, GameFunction function) {
    g_event_table.at(global_index).push_back({mod_index, function});
}
void sort_event_callbacks(const ModContext& context) {
    for (auto& callbacks : g_event_table)
        std::sort(callbacks.begin(), callbacks.end(), [&](const EventCallback& a, const EventCallback& b) {
            return context.get_mod_order_index(a.mod_index) < context.get_mod_order_index(b.mod_index);
        });
}
void clear_event_callbacks() { g_event_table.clear(); }
std::size_t event_count() { return g_event_table.size(); }

void recomp_trigger_event(uint8_t* rdram, recomp_context* ctx, uint32_t global_event_index) {
    if (global_event_index >= g_event_table.size()) {
        std::printf("Event %u triggered, but only %zu events have been registered!\n", global_event_index,
                    g_event_table.size());
        std::fflush(stdout);
        show_error_message("Encountered an error with loaded mods: event index out of bounds");
        exit_with_status("lib/runtime/recomp/src/mod_events", 30, "recomp_trigger_event", 1);
    }
    // Every callback starts from the event's arguments; the caller gets its registers back.
    const recomp_context saved = *ctx;
    // The registers are also restored after the last callback, so a callback can pass results on
    // only through memory, not through ctx.
    for (const EventCallback& callback : g_event_table[global_event_index]) {
        callback.function(rdram, ctx);
        *ctx = saved;
    }
}

}  // namespace recomp::mods
