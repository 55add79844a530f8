#pragma once
// Diagnostics of the edition, and the fixes to the engine's limits.
//   crash_check.cpp   morva_crash_check, the body of the game's Crash::ManualCrash
//   pause_report.cpp  report_problem_from_pause: a problem report from the pause menu
//   heap_trace.cpp    the heap trace (ring of heap events, the once-a-run report) and the mesh
//                     texture check
//   free_queue.cpp    the free queue's native overflow and its drain, holders past the item
//                     byte's 127, the end of the game's entry function
//   asset_files.cpp   asset override files and the texture coordinates of asset 0x3520
//   hooks.cpp         the installer of the heap, asset, model (with the fixes' model hooks),
//                     drawing, queue and entry hooks
//   services.cpp      what the shell hands to the diagnostics at start
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/services.h"
#include "recomp/context.h"

namespace game {
// The game's own crash check: writes the crash note (standard output and game-crash.txt),
// makes a problem report and ends the program with exit code 1.
[[noreturn]] GAME_FUNC(morva_crash_check);
// The pause menu's "report a problem" row: the shell's report with the current save's picture
// ("screen.jpg") and, outside a fight with a game loaded, a save of this moment
// ("saves/this-moment.sav"); a notice and a menu sound say whether it was written.
GAME_FUNC(report_problem_from_pause);
// Heap trace hooks: HeapAlloc's entry and end, HeapFree's entry, the memory fills' entry
// (mode 1 memset, 0 bzero).
GAME_FUNC(morva_heap_alloc_begin);
GAME_FUNC(morva_heap_alloc_end);
GAME_FUNC(morva_heap_free);
void morva_heap_trace_call(uint8_t* rdram, recomp_context* ctx, int mode);
// First step of a mesh's texture upload: false skips the mesh (its texture record is damaged).
bool morva_mesh_texture_check(uint8_t* rdram, uint32_t gfx, uint32_t mesh);
}  // namespace game

namespace morva {
// What the diagnostics take from the shell: filled once at start; tests put doubles in it.
struct DiagnosticsServices {
    host::SettingsServices settings;   // the settings folder for their reports
    host::SessionServices session;     // problem reports, the crash stop, quitting
};
void set_diagnostics_services(const DiagnosticsServices& services);
const DiagnosticsServices& diagnostics_services();
}  // namespace morva

namespace morva {
// Makes morva_crash_check the check Crash::ManualCrash hands over to.
void install_crash_check();
// Fills the heap, asset, model, drawing, free-queue and entry hook points.
void install_diagnostics_hooks();

// Heap trace (on while MORVA_HEAP_TRACE is set, not empty and not "0").
inline constexpr int heap_trace_depth = 10;
inline constexpr std::size_t heap_trace_ring_size = 262144;
struct HeapTraceStack {
    uint64_t depth;
    uint64_t addresses[heap_trace_depth];
};
struct HeapTraceEvent {
    uint32_t frame;
    int32_t kind;  // 'A' alloc, 'F' free, 'M' memset, 'Z' bzero, 'Q' queued free
    uint32_t address;
    uint32_t size;
    uint64_t depth;
    uint64_t stack[heap_trace_depth];
};
bool heap_trace_enabled();
// Appends one event; without `stack` the caller's stack is captured now.
void heap_trace_record(char kind, uint32_t address, uint32_t size, const HeapTraceStack* stack);
// Once per overlay frame: the frame count, then the models of the map cells and far props.
void heap_trace_frame_step(uint8_t* rdram);
void heap_trace_check_cell(uint8_t* rdram, uint32_t record, const char* label);
// The report on one bad model: every recorded event around its block.
std::string heap_trace_report(uint8_t* rdram, const char* label, int object, int slot, uint32_t model);
// Writes the report to standard output and heap-trace.txt; no second report this run.
void heap_trace_dump(uint8_t* rdram, const char* label, int object, int slot, uint32_t model);
bool heap_trace_dumped();
// The ring, the count, the frame, the dump flag and the reported textures, as at the start (tests).
void reset_heap_trace();
// The trace asks the fixes' far map cells for their prop blocks (far_prop_block) and their
// model check whether a model instance is sound (model_is_sound): fixes/fixes.h.

// Free queue overflow, item holders and the end of the game.
// QueueFree's first step: true when the entry waits natively (the game queues nothing).
bool free_queue_overflow(uint8_t* rdram, recomp_context* ctx, uint32_t queue, uint32_t holder, uint16_t kind,
                         uint16_t argument);
// Once per overlay frame: hands waiting entries back to their queues, newest first.
void drain_free_queue_overflow(uint8_t* rdram, recomp_context* ctx);
std::size_t free_queue_waiting();
// A shared item gains a holder: true when it is counted natively past the byte's 127.
bool bundle_hold(uint8_t* rdram, int32_t id);
// First step of an item's release: true when a native holder was dropped.
bool bundle_release(uint8_t* rdram, int32_t id);
// After the game's boot returns: waits for the player to quit, then ends the entry thread.
[[noreturn]] void wait_for_game_end(uint8_t* rdram);
void reset_guards();

// Asset override files (MORVA_ASSET_DIR, MORVA_ASSET_LOG).
const std::vector<uint8_t>* model_mesh_file(uint32_t model, uint32_t mesh);
void asset_model_setup(uint8_t* rdram, recomp_context* ctx, uint32_t model);
void asset_load_begin(uint8_t* rdram, recomp_context* ctx, int32_t id);
void asset_entry_read(uint8_t* rdram, int32_t id, uint32_t entry);
bool asset_read(uint8_t* rdram, uint32_t dst, uint32_t length);
void asset_loaded(uint8_t* rdram, recomp_context* ctx, int32_t id, uint32_t item);
void reset_asset_files();
}  // namespace morva
