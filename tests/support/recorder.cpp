/*
 * Routes calls of game functions to per-recorder host callables through a fixed pool of 128 slots.
 * Recorder::at claims a slot in the shared table and installs that slot's own function at the
 * address; when called, the function finds its entry by index, logs the call in the owner and runs
 * the body. The table is common to all recorders and a slot returns to it when its recorder is
 * destroyed.
 */
#include "recorder.h"

#include <array>
#include <utility>

#include "function_table.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace kit {

void load_game_functions() {
    // Sections are registered once per process, while the function map is emptied and refilled on
    // every call.
    static bool registered = false;
    if (!registered) {
        recomp::register_code_sections(game::code_section(), 1, game::total_section_count);
        registered = true;
    }
    recomp::clear_function_map();
    recomp::load_code_sections(game::code_rom_offset, game::mem::game_code_start, game::code_size);
}

namespace {
constexpr int kSlots = 128;
struct Entry {
    Recorder* owner = nullptr;
    std::string name;
    int arg_count = 0;
    Recorder::Body body;
};
std::array<Entry, kSlots> g_entries;
std::mutex g_entries_mutex;
}  // namespace

struct RecorderAccess {
    static void run(int slot, uint8_t* rdram, recomp_context* ctx) {
        Entry& e = g_entries[slot];
        Call c{e.name, {}};
        for (int i = 0; i < e.arg_count; i++) c.args.push_back(arg_u32(ctx, i));
        {
            std::lock_guard lock(e.owner->m_);
            e.owner->calls_.push_back(std::move(c));
        }
        // The body runs after the lock is released, so it may itself call doubles or read the log.
        // The call is already logged, so nested calls come after it.
        const uint32_t v = e.body ? e.body(rdram, ctx) : 0;
        recomp::set_gpr32(ctx, reg::v0, v);
    }
};

// A plain function pointer carries no state, so each slot number is compiled into a function of
// its own.
template <int N>
__attribute__((noipa, aligned(16))) void slot_fn(uint8_t* rdram, recomp_context* ctx) {
    RecorderAccess::run(N, rdram, ctx);
}

template <int... N>
constexpr std::array<GameFunction, sizeof...(N)> make_slots(std::integer_sequence<int, N...>) {
    return {slot_fn<N>...};
}
const std::array<GameFunction, kSlots> g_slot_fns = make_slots(std::make_integer_sequence<int, kSlots>{});

Recorder::Recorder() = default;

Recorder::~Recorder() {
    // The doubles go first: running an emptied entry would dereference a null owner.
    doubles_.restore();
    std::lock_guard lock(g_entries_mutex);
    for (int s : slots_) g_entries[s] = Entry{};
}

void Recorder::at(uint32_t address, std::string name, int arg_count, Body body) {
    int slot = -1;
    {
        std::lock_guard lock(g_entries_mutex);
        // A null owner marks a free slot.
        for (int i = 0; i < kSlots; i++)
            if (g_entries[i].owner == nullptr) {
                slot = i;
                break;
            }
        if (slot < 0) throw std::runtime_error("Recorder: no free slot");
        g_entries[slot] = Entry{this, std::move(name), arg_count, std::move(body)};
    }
    slots_.push_back(slot);
    doubles_.at(address, g_slot_fns[slot]);
}

std::vector<Call> Recorder::calls() const {
    std::lock_guard lock(m_);
    return calls_;
}

std::vector<std::string> Recorder::names() const {
    std::vector<std::string> out;
    for (const Call& c : calls()) out.push_back(c.name);
    return out;
}

std::vector<Call> Recorder::calls_of(const std::string& name) const {
    std::vector<Call> out;
    for (const Call& c : calls())
        if (c.name == name) out.push_back(c);
    return out;
}

void Recorder::clear() {
    std::lock_guard lock(m_);
    calls_.clear();
}

}  // namespace kit
