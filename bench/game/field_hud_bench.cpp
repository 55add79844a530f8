// One field frame's HUD: the panel (frame, moon, dial, marker), the portrait bar of a party of
// four and the compass, drawn into a display list; against the same image drawing calls
// (BeginImageDrawing and DrawImage, the game's own) made directly with their arguments worked
// out beforehand. The ratio is what the HUD's own work adds to its drawing. The goal is 1.5x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "memory/prelude.h"
#include "console_context.h"
#include "counting_doubles.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "game/gfx/image_data.h"
#include "kit.h"
#include "libs/math/math.h"
#include "queues/queues.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "video/video.h"
#include "memory/memory.h"

namespace {

using namespace game::hud;
using benchdoubles::a0_of;
using benchdoubles::give;

// The planted regions are spaced so that they do not overlap: the clock record sits at 0x80280000,
// the heap runs from 0x80300000 to 0x80340000, the pictures start at 0x80500000 and the display
// list at 0x80600000.
constexpr uint32_t kHeap = 0x80300000, kHeapSize = 0x40000, kClock = 0x80280000;
constexpr uint32_t kLoadBundleImage = 0x8009A7E8, kBeginImage = 0x8009A814, kDrawImage = 0x8009CAF4,
                   kTimeOfDay = 0x8007C2C4;

uint8_t* mem() { return kit::rdram(); }

// A 16 x 16 picture of 16-bit pixels, below 16 MiB.
void picture(uint8_t*, recomp_context* ctx) {
    // The pixel address carries over between calls, so each picture gets 512 bytes of its own: the
    // first lies at 0x80500000, the second at 0x80500200.
    static uint32_t pixels = 0x80500000;
    const uint32_t item = kit::alloc(0x18);
    kit::w16(item + 0x08, 2);
    kit::w16(item + 0x0A, 16);
    kit::w16(item + 0x0C, 16);
    kit::w32(item + 0x14, pixels);
    pixels += 16 * 16 * 2;
    give(ctx, item);
}
// The console's calling convention passes a first float argument in f12 and returns a float in f0,
// so these three doubles work on those registers directly.
void six_oclock(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, 6.0f); }
void host_sin(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, std::sin(recomp::fpr_float(ctx, 12))); }
void host_cos(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, std::cos(recomp::fpr_float(ctx, 12))); }

// The calls one frame makes, recorded once: BeginImageDrawing's four words or DrawImage's ten.
std::vector<std::vector<uint32_t>> g_calls;
// The arguments are copied before counted_draw runs, because it may change the registers. The word
// count also tells the two kinds of call apart on replay: 4 here, 10 in record_draw.
void record_begin(uint8_t* rdram, recomp_context* ctx) {
    g_calls.push_back({a0_of(ctx), game::abi::a1(ctx), game::abi::a2(ctx), game::abi::a3(ctx)});
    benchdoubles::counted_draw(rdram, ctx);
}
void record_draw(uint8_t* rdram, recomp_context* ctx) {
    std::vector<uint32_t> a;
    for (int i = 0; i < 10; i++) a.push_back(game::abi::arg(rdram, ctx, i));
    g_calls.push_back(a);
    benchdoubles::counted_draw(rdram, ctx);
}

// Both benchmarks share this state. The doubles are a member so that they stay installed for as
// long as the context that runs under them.
struct Field {
    recomp_context ctx;
    kit::Doubles doubles;
    uint32_t dl = 0, facing = 0;
};

// The first caller builds the field and later calls return the same one. It is never deleted,
// which keeps the doubles in place until the program exits.
Field& field() {
    static Field* f = [] {
        auto* s = new Field;
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        s->ctx = bench::console_context();
        uint8_t* rdram = mem();
        recomp_context* ctx = &s->ctx;
        game::abi::call(game::HeapInit, rdram, ctx, kHeap, kHeapSize);
        game::abi::call(game::InitFreeQueue, rdram, ctx, game::mem::far_cells_free_queue);
        const std::pair<uint32_t, GameFunction> doubles[] = {{kLoadBundleImage, picture}, {kTimeOfDay, six_oclock}};
        for (const auto& [address, fn] : doubles) s->doubles.at(address, fn);
        s->doubles.replace(game::sinf, host_sin);
        s->doubles.replace(game::cosf, host_cos);
        kit::w16(game::mem::gfx_width, 320);
        kit::w16(game::mem::gfx_height, 240);
        gfxtest::plant_image_drawing_data();
        // The panel's and the compass's constants: colours 200, scales 1, a day hour range.
        for (uint32_t a = game::mem::hud_panel_constants; a < game::mem::hud_panel_constants_end; a += 4) kit::wf32(a, 200.0f);
        for (uint32_t a = game::mem::hud_compass_constants; a < game::mem::hud_compass_constants_end; a += 4) kit::wf32(a, 100.0f);
        // These single words are written after the two range fills, so any of them that lies
        // inside a filled range keeps its own value.
        kit::wf32(0x800CE4DC, 60.0f);
        kit::wf32(0x800CE4E0, 60.0f);
        kit::wf32(0x800CE4E4, 0.0087f);
        kit::wf32(0x800CE4E8, 3.0f);
        kit::wf32(0x800CE4EC, 9.0f);
        kit::wf32(0x800CE404, 1.0f);
        kit::wf32(game::mem::fade_level, 1.0f);
        for (uint32_t i = 0; i < 16; i++) kit::w8(game::mem::hud_roster_colours + i, static_cast<uint8_t>(100 + i));
        for (uint32_t i = 0; i < 5; i++) kit::wf32(game::mem::hud_roster_frame_scale + 4 * i, 1.0f);
        kit::w32(game::mem::clock_record, kClock);
        kit::w8(kClock + 3, 1);
        kit::w32(kClock + 0x20, 3 * 36288000);
        const uint32_t party = kit::alloc(0x28);
        kit::w32(game::mem::party_record, party);
        // Each of the four members is a block whose word at +0x44 points to a picture item. The
        // double is called like a game function, and its result is read back from v0.
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t m = kit::alloc(0x48);
            game::abi::call(picture, rdram, ctx);
            kit::w32(m + 0x44, game::abi::v0(ctx));
            kit::w32(party + 4 * i, m);
        }
        kit::w16(game::mem::hud_roster_position, 184);
        // The loaders come after the doubles, the constants and the party, so an image load
        // through kLoadBundleImage ends in picture.
        game::abi::call(game::LoadCompassRecord, rdram, ctx);
        game::abi::call(game::CreateHudObject, rdram, ctx);
        game::abi::call(game::LoadRosterFrame, rdram, ctx);
        s->facing = kit::alloc(8);
        // The facing is a unit vector: 0.6 squared plus 0.8 squared is 1.
        kit::wf32(s->facing, 0.6f);
        kit::wf32(s->facing + 4, 0.8f);
        s->dl = 0x80600000;
        // The calls, recorded once by doubles in the drawing routines' place.
        {
            // The inner block limits the recorders to this one frame. If they stayed installed,
            // every timed frame would add its calls to g_calls and the count of 20 would no longer
            // hold.
            kit::Doubles recording;
            recording.at(kBeginImage, record_begin);
            recording.at(kDrawImage, record_draw);
            // This is the same sequence, with the same arguments, as the timed frame in
            // BM_FieldHud; the two must be changed together or the replay stops matching it.
            uint32_t end = game::abi::call(game::DrawHudPanel, rdram, ctx, s->dl);
            end = game::abi::call(game::DrawRosterBar, rdram, ctx, end, 1);
            game::abi::call(game::DrawCompass, rdram, ctx, end, s->facing);
        }
        return s;
    }();
    return *f;
}

void BM_FieldHud(benchmark::State& state) {
    Field& f = field();
    uint8_t* rdram = mem();
    for (auto _ : state) {
        // Every iteration starts again at f.dl, so the list is overwritten and does not grow. Each
        // routine returns the new end, where the next one goes on writing.
        uint32_t end = game::abi::call(game::DrawHudPanel, rdram, &f.ctx, f.dl);
        end = game::abi::call(game::DrawRosterBar, rdram, &f.ctx, end, 1);
        end = game::abi::call(game::DrawCompass, rdram, &f.ctx, end, f.facing);
        benchmark::DoNotOptimize(end);
    }
    state.counters["calls"] = static_cast<double>(g_calls.size());
    // A set-up that made the HUD leave out an image would shorten both sides and still give a
    // plausible ratio, so any other count marks the run as failed.
    if (g_calls.size() != 20) state.SkipWithError("not the frame's 3 + 17 drawing calls");
}
BENCHMARK(BM_FieldHud);

void BM_DirectDrawCalls(benchmark::State& state) {
    Field& f = field();
    uint8_t* rdram = mem();
    for (auto _ : state) {
        uint32_t end = f.dl;
        // The recorded first word is skipped and the running end takes its place, since the
        // recorded list addresses came from the doubles and not from the real drawing routines.
        for (const std::vector<uint32_t>& c : g_calls) {
            if (c.size() == 4)
                end = game::abi::call(game::BeginImageDrawing, rdram, &f.ctx, end, c[1], c[2], c[3]);
            else
                end = game::call_game(rdram, &f.ctx, game::DrawImage,
                                      {end, c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9]});
        }
        benchmark::DoNotOptimize(end);
    }
}
BENCHMARK(BM_DirectDrawCalls);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"Field HUD frame vs its draw calls made directly:", "BM_FieldHud", "BM_DirectDrawCalls", 1.5}});
}
