// The heap trace: every allocation, free, fill and deferred free of the game's heap in a ring
// of the latest events with the native stack that made each, and a once-a-run report when a
// map model turns up in a freed block. The mesh texture check and the free hook's step for
// restored samples work with the trace off too.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "fixes/fixes.h"
#include "memory/bounds.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/stack.h"
#include "sound/sound.h"
#include "memory/memory.h"
#include "memory/records/events.h"
#include "memory/records/gfx.h"
#include "memory/records/map_objects.h"

namespace morva {
namespace {

using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;

struct TraceState {
    // Empty until the first event, so a run without the trace allocates nothing.
    std::vector<HeapTraceEvent> ring;
    // Events recorded in total, not the number held; modulo the ring size it gives the next place
    // to write.
    uint64_t count = 0;
    uint32_t frame = 0;
    // Stack caught when an allocation starts, held until its end hook knows the address. There is
    // one place, so begin and end must alternate.
    HeapTraceStack pending_alloc{};
    bool dumped = false;
    std::set<uint32_t> seen_textures;
};
TraceState& trace() {
    static TraceState s;
    return s;
}

// The word before a block's pointer holds its size, with bit 0 as the in-use mark: 0x121 is a used
// block of size 0x120.
uint32_t tag_size(uint8_t* rdram, uint32_t pointer) { return mem_u32(rdram, pointer - 4) & ~1u; }

// Kept out of line so that it stays a stack frame of its own; the report leaves out the first line
// of each stack. Entries past depth stay zero.
__attribute__((noinline)) HeapTraceStack capture() {
    HeapTraceStack s{};
    void* addresses[heap_trace_depth];
    s.depth = platform::capture_stack(addresses, heap_trace_depth);
    for (uint64_t i = 0; i < s.depth; i++) s.addresses[i] = reinterpret_cast<uintptr_t>(addresses[i]);
    return s;
}

std::filesystem::path settings_folder() {
    const auto f = diagnostics_services().settings.settings_folder;
    return f ? f() : std::filesystem::path(".");
}

}  // namespace

bool heap_trace_enabled() {
    // The variable is read once, at the first call; later changes to it have no effect. Unset,
    // empty and "0" all mean off.
    static const bool on = [] {
        const auto v = platform::env_switch("MORVA_HEAP_TRACE");
        return v && !v->empty() && *v != "0";
    }();
    return on;
}

void heap_trace_record(char kind, uint32_t address, uint32_t size, const HeapTraceStack* stack) {
    TraceState& t = trace();
    if (t.ring.empty()) t.ring.assign(heap_trace_ring_size, HeapTraceEvent{});
    HeapTraceEvent& e = t.ring[t.count % heap_trace_ring_size];
    t.count++;
    e.frame = t.frame;
    e.kind = kind;
    e.address = address;
    e.size = size;
    // An allocation passes the stack caught at its start; the other events pass null and are
    // caught here.
    const HeapTraceStack s = stack ? *stack : capture();
    e.depth = s.depth;
    for (int i = 0; i < heap_trace_depth; i++) e.stack[i] = s.addresses[i];
}

// Describes the block and lists, oldest first, the kept events that touched it or its near
// surroundings. It reads the word before the model, so that address must be readable.
std::string heap_trace_report(uint8_t* rdram, const char* label, int object, int slot, uint32_t model) {
    TraceState& t = trace();
    const uint32_t tag = mem_u32(rdram, model - 4), first = mem_u32(rdram, model);
    char head[256];
    std::snprintf(head, sizeof head,
                  "frame %u: %s, voxel %d model %d: model %08x (block %08x, size tag %08x, %s), Bundle5 pointer %08x\n",
                  t.frame, label, object, slot, model, model - 4, tag, (tag & 1u) ? "in use" : "FREE", first);
    std::string report = head;
    // The block's own size, but at least 0x120: a tag of 0x101 watches 0x120 bytes, a tag of 0x201
    // watches 0x200.
    const uint32_t watched = (tag >= 0x121 ? tag : 0x120u) & ~1u;
    const uint32_t start = model - 0x44u, end = model + watched + 0x3Cu;
    const uint64_t k = std::min<uint64_t>(t.count, heap_trace_ring_size);
    for (uint64_t j = 0; j < k; j++) {
        // Once the ring has wrapped, the oldest event lies at the next place to write: with three
        // events more than it holds, j = 0 reads place 3.
        const HeapTraceEvent& e = t.ring[(t.count - k + j) % heap_trace_ring_size];
        const uint64_t reach = e.size < 5 ? 4 : e.size;
        // Keeps events whose range overlaps start to end. For a model at 0x80200000 start is
        // 0x801FFFBC, so 4 bytes at 0x801FFFB8 end just there and are left out. The sum is 64-bit
        // so that a large size cannot wrap.
        if (!(e.address < end && uint64_t{e.address} + reach > start)) continue;
        char text[64];
        std::snprintf(text, sizeof text, "  frame %u %c %08x size %x\n", e.frame, static_cast<char>(e.kind), e.address,
                      e.size);
        report += text;
        void* addresses[heap_trace_depth];
        for (uint64_t i = 0; i < e.depth; i++) addresses[i] = reinterpret_cast<void*>(e.stack[i]);
        const std::vector<std::string> lines = platform::describe_stack(addresses, static_cast<int>(e.depth));
        // The first line is the recording code itself.
        for (std::size_t i = 1; i < lines.size(); i++) report += "      " + lines[i] + "\n";
    }
    return report;
}

void heap_trace_dump(uint8_t* rdram, const char* label, int object, int slot, uint32_t model) {
    // Set here but not tested here: the callers look at it first to keep to one report a run.
    trace().dumped = true;
    const std::string report = heap_trace_report(rdram, label, object, slot, model);
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    std::string error;
    if (!platform::write_file_atomic(settings_folder() / "heap-trace.txt", report, &error))
        std::printf("Heap trace: heap-trace.txt could not be written: %s\n", error.c_str());
    std::fflush(stdout);
}

bool heap_trace_dumped() { return trace().dumped; }

// Looks through the models of one cell's objects and dumps the first bad one, then stops. Does
// nothing once a report has been made.
void heap_trace_check_cell(uint8_t* rdram, uint32_t record, const char* label) {
    TraceState& t = trace();
    if (t.dumped || !game::mem::valid_game_pointer(record)) return;
    const uint32_t objects = mem_u32(rdram, record + game::mem::resource_item::body + game::mem::section_record::objects);
    if (!game::mem::valid_game_pointer(objects)) return;
    const uint32_t n = mem_u16(rdram, record + game::mem::resource_item::body + game::mem::section_record::object_count);
    for (uint32_t i = 0; i < n && !t.dumped; i++) {
        const uint32_t o = objects + game::mem::map_object::size * i;
        if (mem_u16(rdram, o + game::mem::map_object::kind) != 0) continue;
        const uint32_t models = mem_u16(rdram, o + game::mem::map_object_model::count), flags = mem_u16(rdram, o + game::mem::map_object_model::prop_flags);
        constexpr uint32_t first = game::mem::map_object_model::instance, step = game::mem::map_object_model::entry_size;
        static constexpr uint32_t slots[3] = {first, first + step, first + 2 * step};
        // An object has three model slots at most, whatever its count says, and a zero slot is
        // passed over.
        for (uint32_t m = 0; m < 3 && m < models; m++) {
            const uint32_t model = mem_u32(rdram, o + slots[m]);
            if (model == 0) continue;
            // The order matters: the size tag is read only through a valid pointer, and the
            // model's contents are examined only when the block is in use. Flag 0x2 skips that
            // last test.
            bool bad = !game::mem::valid_game_pointer(model) || (mem_u32(rdram, model - 4) & 1u) == 0;
            if (!bad && (flags & 0x2u) == 0 && !model_is_sound(rdram, model)) bad = true;
            if (bad) {
                heap_trace_dump(rdram, label, static_cast<int>(i), static_cast<int>(m), model);
                return;
            }
        }
    }
}

void heap_trace_frame_step(uint8_t* rdram) {
    if (!heap_trace_enabled()) return;
    // Counts on after a report too, so later events still carry the right frame.
    trace().frame++;
    char label[32];
    for (int i = 0; i < 9; i++) {
        std::snprintf(label, sizeof label, "game cell %d", i);
        heap_trace_check_cell(rdram, mem_u32(rdram, game::mem::map_cells + game::mem::map_section_slot::size * static_cast<uint32_t>(i)), label);
    }
    for (int slot = 0; slot < far_slot_count; slot++) {
        std::snprintf(label, sizeof label, "far props slot %d", slot);
        heap_trace_check_cell(rdram, far_prop_block(rdram, slot), label);
    }
}

void reset_heap_trace() { trace() = TraceState{}; }

}  // namespace morva

namespace game {

using namespace morva;

GAME_FUNC(morva_heap_alloc_begin) {
    if (heap_trace_enabled()) trace().pending_alloc = capture();
}

GAME_FUNC(morva_heap_alloc_end) {
    const uint32_t p = static_cast<uint32_t>(ctx->gpr[reg::v0]);
    // The size tag can be read only now that the block exists. A result that is no valid pointer,
    // such as a failed allocation's null, records nothing.
    if (heap_trace_enabled() && game::mem::valid_game_pointer(p)) heap_trace_record('A', p - 4, tag_size(rdram, p), &trace().pending_alloc);
}

GAME_FUNC(morva_heap_free) {
    const uint32_t p = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    forget_sample_record(rdram, ctx, p);
    if (heap_trace_enabled() && game::mem::valid_game_pointer(p)) heap_trace_record('F', p - 4, tag_size(rdram, p), nullptr);
}

// Records a write to memory: mode 1 has its length in a2, other modes in a1. The address is the
// destination itself, not a size tag as for allocations and frees.
void morva_heap_trace_call(uint8_t*, recomp_context* ctx, int mode) {
    if (!heap_trace_enabled()) return;
    const uint32_t dst = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    if (mode == 1)
        heap_trace_record('M', dst, static_cast<uint32_t>(ctx->gpr[reg::a2]), nullptr);
    else
        heap_trace_record('Z', dst, static_cast<uint32_t>(ctx->gpr[reg::a1]), nullptr);
}

// True lets the texture be drawn: its pointer must be valid and its format below 9.
bool morva_mesh_texture_check(uint8_t* rdram, uint32_t, uint32_t mesh) {
    uint32_t tex = 0;
    if (game::mem::valid_game_pointer(mesh)) {
        tex = mem_u32(rdram, mesh + game::mem::texture_item::data);
        if (game::mem::valid_game_pointer(tex) && mem_u16(rdram, tex + game::mem::texture_data::format) < 9) return true;
    }
    TraceState& t = trace();
    // One line per texture address. A mesh with a bad pointer leaves tex at 0, so all such meshes
    // share a single line.
    if (t.seen_textures.insert(tex).second) {
        std::printf("Skipped a damaged texture at %08x (mesh %08x, type %d)\n", tex, mesh,
                    game::mem::valid_game_pointer(tex) ? static_cast<int>(mem_s16(rdram, tex)) : -1);
        std::fflush(stdout);
    }
    // The report reads the word before the texture, hence the pointer test. The -1 values stand
    // for no object and no slot.
    if (heap_trace_enabled() && game::mem::valid_game_pointer(tex) && !t.dumped)
        heap_trace_dump(rdram, "a damaged texture", -1, -1, tex);
    return false;
}

}  // namespace game
