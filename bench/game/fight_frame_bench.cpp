// One frame of the fight mode on the map: RunFightMode with its own work (the set-up and
// tear-down tests, the memory watch, the frame counter, the hold test, the dispatch of the
// state through the handler table by get_function, the scene step and the trigger reset of 14
// actors), with the heap queries, the field input and every drawing step of the scene as
// counting doubles; against a plain C++ frame doing the same steps on host arrays with a
// direct function-pointer dispatch and the same callees as counting host functions.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "combat_screens/combat_screens.h"
#include "console_context.h"
#include "counting_doubles.h"
#include "heap/heap.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "world/fights.h"
#include "world/world.h"
#include "memory/memory.h"

namespace {

namespace fg = game::world::fight;

constexpr uint32_t kActors = 14, kActorSize = 1920;
constexpr uint32_t kCursor = 0x80700000u;
constexpr uint8_t kState = 5;                        // a state that only draws
constexpr uint32_t kSceneOnly = 0x80022860;          // StepFightSceneOnly

using namespace benchdoubles;

// The result of 1 is the same tick count that host_ticks gives the host frame, and both count
// themselves in g_calls.
void one_tick(uint8_t*, recomp_context* ctx) {
    g_calls++;
    give(ctx, 1);
}
// Twelve blocks is below the 41 that the host frame's memory watch asks for, so the watch does not
// end the frame early. The heap queries leave g_calls alone on both sides.
void heap_blocks(uint8_t*, recomp_context* ctx) { give(ctx, 12); }
void heap_free(uint8_t*, recomp_context* ctx) { give(ctx, 0x100000); }

// The constructor prepares everything RunFightMode reads: first the functions and their doubles,
// then the records in console memory.
struct Fight {
    kit::Doubles doubles;
    uint32_t cursor_word = 0, cs = 0;
    Fight() {
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        doubles.replace(game::HeapGetCount, heap_blocks);
        doubles.replace(game::HeapGetFree, heap_free);
        doubles.replace(game::HeapLargestFree, heap_free);
        doubles.replace(game::HandleCombatFieldInput, one_tick);
        // These nine drawing doubles match the nine HostDraw members of HostFight, and the six
        // plain ones below match its HostPlain members. A step added on one side needs its partner
        // on the other.
        const uint32_t draws[] = {0x80006224, 0x80026FB4, 0x80021300, 0x80085848, 0x8008C754,
                                  0x80089CD8, 0x8008A630, 0x80085F64, 0x8008ABD8};
        for (uint32_t a : draws) doubles.at(a, counted_draw);
        const uint32_t plain[] = {0x80089830, 0x8000E784, 0x80070CB4, 0x8007B89C, 0x8007B828, 0x80023884};
        for (uint32_t a : plain) doubles.at(a, counted);
        cs = kit::alloc(game::mem::combat_state::size);
        kit::w32(game::mem::combat_record, cs);
        kit::w8(cs + game::mem::combat_state::slot_count, kActors);
        const uint32_t acting = kit::alloc(0x90);
        kit::w32(cs + game::mem::combat_state::current, acting);
        kit::w32(acting + game::mem::combatant::character, kit::alloc(0x40));
        for (uint32_t i = 0; i < kActors; i++) {
            const uint32_t a = kit::alloc(kActorSize);
            kit::w32(game::mem::combat_actor_table + 4 * i, a);
            // The values run 0, 3, 6 up to 39, so the trigger reset meets both values it keeps and
            // values it clears. BM_HostFightFrame plants the same series.
            kit::w16(a + game::mem::actor::anim, static_cast<uint16_t>(i * 3));
        }
        kit::w32(game::mem::clock_record, kit::alloc(56));
        // Every state leads to the same handler, so the dispatch goes through the table but its
        // target does not depend on kState.
        for (uint32_t s = 0; s < fg::states; s++) kit::w32(game::mem::fight_handlers + 4 * s, kSceneOnly);
        kit::w8(game::mem::fight_state, kState);
        cursor_word = kit::alloc(4);
        // The same two limits are the defaults of free_limit and block_limit in HostFight.
        kit::wf32(game::mem::section_grid_fight_free_limit, 65536.0f);
        kit::wf32(game::mem::section_grid_fight_block_limit, 32768.0f);
    }
};
Fight& fight() {
    static Fight f;
    return f;
}

void BM_GameFightFrame(benchmark::State& state) {
    Fight& f = fight();
    uint8_t* rdram = kit::rdram();
    recomp_context ctx = bench::console_context();
    for (auto _ : state) {
        // RunFightMode takes the address of the cursor, not its value, so the word is put back
        // before each frame; otherwise the cursor would start where the previous frame left it.
        kit::w32(f.cursor_word, kCursor);
        recomp::set_gpr32(&ctx, reg::a0, f.cursor_word);
        game::RunFightMode(rdram, &ctx);
        benchmark::DoNotOptimize(ctx.gpr[reg::v0]);
    }
    benchmark::DoNotOptimize(g_calls);
}
BENCHMARK(BM_GameFightFrame);

// The same frame on host arrays.
struct HostActor {
    uint16_t request;
};
// Declared ahead because HostHandler takes a HostFight, while HostFight itself holds a table of
// HostHandler.
struct HostFight;
using HostHandler = uint32_t (*)(HostFight&, uint32_t& cursor, uint32_t ticks);
using HostDraw = uint32_t (*)(uint32_t cursor, uint32_t ticks);
using HostPlain = uint32_t (*)(uint32_t a, uint32_t b);
using HostQuery = uint32_t (*)();

// Kept out of line so that each step costs a real call, as it does on the game side.
__attribute__((noinline)) uint32_t host_draw(uint32_t cursor, uint32_t) {
    g_calls++;
    return cursor + 8;
}
// The 0 also serves as the record that host_scene gets from source, so states 10 and 11 would draw
// no marker with it.
__attribute__((noinline)) uint32_t host_plain(uint32_t, uint32_t) {
    g_calls++;
    return 0;
}
__attribute__((noinline)) uint32_t host_ticks() {
    g_calls++;
    return 1;
}
__attribute__((noinline)) uint32_t host_blocks() { return 12; }
__attribute__((noinline)) uint32_t host_free() { return 0x100000; }

// The callees are held as pointers, and host_frame is not inlined, so it has to load them and call
// through them.
struct HostFight {
    uint32_t setup_request = 0, end_request = 0, hold = 0, acting_character = 1, frames = 0;
    uint16_t state_frames = 0, cooldown = 0, streaming = 0;
    uint8_t state = kState, count = kActors;
    float ticks = 0, free_limit = 65536.0f, block_limit = 32768.0f;
    std::array<HostActor*, kActors> actors{};
    std::array<HostActor, kActors> records{};
    std::array<HostHandler, fg::states> handlers{};
    HostDraw fill = host_draw, portraits = host_draw, projectile = host_draw, ring = host_draw, effects = host_draw,
             actor_effects = host_draw, numbers = host_draw, turn_order = host_draw, marker = host_draw;
    HostPlain highlights = host_plain, field_view = host_plain, source = host_plain, get_region = host_plain,
              set_region = host_plain, contact = host_plain;
    HostQuery blocks = host_blocks, free_bytes = host_free, largest = host_free, field_ticks = host_ticks;
};

// In state 5 the marker is not drawn. The scene then makes nine draw calls (effects runs twice)
// and six plain ones, which with the tick query adds 16 to g_calls per frame and moves the cursor
// by 72 bytes.
__attribute__((noinline)) uint32_t host_scene(HostFight& h, uint32_t cursor, uint32_t t) {
    cursor = h.fill(cursor, t);
    h.highlights(h.state == 10 || h.state == 11, t);
    cursor = h.portraits(cursor, t);
    h.field_view(cursor, t);
    cursor = h.projectile(cursor, t);
    cursor = h.ring(cursor, t);
    cursor = h.effects(cursor, t);
    cursor = h.actor_effects(cursor, t);
    cursor = h.numbers(cursor, t);
    const uint32_t record = h.source(h.acting_character, 0);
    if (h.state == 18 || ((h.state == 10 || h.state == 11) && record != 0)) cursor = h.marker(cursor, t);
    cursor = h.turn_order(cursor, t & 0xFF);
    cursor = h.effects(cursor, t);
    for (uint32_t i = 0; i < h.count; i++) {
        HostActor* a = h.actors[i];
        if (a == nullptr) continue;
        // The mask has bits 4 to 19, 23 and 24 set, so 0 to 3, 20 to 22 and 25 are kept and the
        // rest become 0. The test against 25 comes first and also keeps the shift below 32. Of the
        // planted values only 0, 3 and 21 survive the first frame; later frames find nothing to
        // reset.
        if (a->request > 25 || ((0x018FFFF0u >> a->request) & 1) != 0) a->request = 0;
    }
    h.set_region(0, h.get_region(0, 0));
    h.contact(0, 0);
    h.frames++;
    return cursor;
}
uint32_t host_scene_only(HostFight& h, uint32_t& cursor, uint32_t t) {
    cursor = host_scene(h, cursor, t);
    return 2;
}

// The order matters: the memory watch can return before the ticks are read, and the hold test
// comes before the dispatch.
__attribute__((noinline)) uint32_t host_frame(HostFight& h, uint32_t& cursor) {
    if (h.setup_request != 0) h.setup_request = 0;
    const uint32_t blocks = h.blocks();
    const float free_bytes = static_cast<float>(h.free_bytes()), largest = static_cast<float>(h.largest());
    // The test for 0 stops the unsigned cooldown from wrapping to 65535.
    if (h.cooldown != 0) h.cooldown--;
    // The watch fires only with many blocks, much free memory and no large free piece, which is a
    // fragmented heap. With 12 blocks the test stops at the third condition.
    if (h.streaming == 0 && h.cooldown == 0 && blocks >= 41 && free_bytes > h.free_limit && largest < h.block_limit)
        return 2;
    const uint8_t s = h.state;
    // The counter rises only in these five states and any other state clears it, so it stays 0 in
    // state 5.
    h.state_frames = (s == 12 || s == 14 || s == 15 || s == 27 || s == 28) ? h.state_frames + 1 : 0;
    const uint32_t t = h.field_ticks();
    h.ticks = static_cast<float>(t);
    // A held frame still draws the scene but passes over the handler table and the end request.
    if (h.hold != 0) return host_scene_only(h, cursor, t);
    const uint32_t result = h.handlers[h.state](h, cursor, t);
    if (h.end_request != 0) h.end_request = 0;
    return result;
}

void BM_HostFightFrame(benchmark::State& state) {
    static HostFight h;
    for (uint32_t i = 0; i < kActors; i++) {
        // The requests are planted again on each call of this function, because host_scene clears
        // most of them in its first frame.
        h.records[i].request = static_cast<uint16_t>(i * 3);
        h.actors[i] = &h.records[i];
    }
    h.handlers.fill(host_scene_only);
    for (auto _ : state) {
        uint32_t cursor = kCursor;
        benchmark::DoNotOptimize(host_frame(h, cursor));
        benchmark::DoNotOptimize(cursor);
    }
    benchmark::DoNotOptimize(g_calls);
}
BENCHMARK(BM_HostFightFrame);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"fight frame / host frame", "BM_GameFightFrame", "BM_HostFightFrame"}});
}
