// One HUD minimap frame with 60 markers: the per-frame update (easing, background and frame,
// marker greys and places) and the drawing, against a plain C++ loop over host structs doing
// the same easing and greys followed by the same drawing calls (BeginImageDrawing and
// DrawImageRegion, both counting doubles here) made directly with their recorded arguments.
// The goal is 2x; the frame is also judged against the screens' per-frame budget.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "memory/prelude.h"
#include "console_context.h"
#include "counting_doubles.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "kit.h"
#include "maps/maps.h"
#include "queues/queues.h"
#include "frame_budget.h"
#include "recorder.h"
#include "video/video.h"
#include "game/widgets/widget_fixture.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace {

namespace mv = game::mem::map_view;
using benchdoubles::a0_of;
using benchdoubles::give;

// The heap ends at 0x80380000, below the display list at kDl. The table takes 61 entries of 14
// bytes, 854 bytes in all, and so ends well short of the heap.
constexpr uint32_t kHeap = 0x80300000, kHeapSize = 0x80000, kTable = 0x80290000, kDl = 0x80600000;
constexpr uint32_t kLoadBundleImage = 0x8009A7E8, kBeginImage = 0x8009A814, kDrawImageRegion = 0x8009AA80;
constexpr uint32_t kMarkers = 60;

uint8_t* mem() { return kit::rdram(); }

// Stands in for kLoadBundleImage: it ignores its arguments and returns a new 0x18-byte image
// record. The setup also calls it directly to get pictures for its two widgets.
void picture(uint8_t*, recomp_context* ctx) {
    const uint32_t item = kit::alloc(0x18);
    kit::w16(item + 0x08, 2);
    kit::w16(item + 0x0A, 8);
    kit::w16(item + 0x0C, 8);
    kit::w32(item + 0x14, 0x80500000);
    give(ctx, item);
}

// The argument words of one frame's drawing calls, in call order. The length tells the kinds
// apart: 4 words for BeginImageDrawing, 14 for DrawImageRegion. The host loop relies on this when
// it replays them.
std::vector<std::vector<uint32_t>> g_calls;
// Records, then passes the call on to the counting double, so the frame being recorded gets the
// same answer as a timed one.
void record_begin(uint8_t* rdram, recomp_context* ctx) {
    g_calls.push_back({a0_of(ctx), game::abi::a1(ctx), game::abi::a2(ctx), game::abi::a3(ctx)});
    benchdoubles::counted_draw(rdram, ctx);
}
void record_region(uint8_t* rdram, recomp_context* ctx) {
    std::vector<uint32_t> a;
    // The first four words come from registers and the other ten from the stack, which abi::arg
    // sorts out by index.
    for (int i = 0; i < 14; i++) a.push_back(game::abi::arg(rdram, ctx, i));
    g_calls.push_back(a);
    benchdoubles::counted_draw(rdram, ctx);
}

// The widget classes' virtual tables as the widget tests plant them.
struct Classes : widgettest::WidgetTest {
    // Fills in gtest's pure virtual. No test is run here and no object is made, since plant() is
    // static.
    void TestBody() override {}
    static void plant() {
        plant_game_vtables();
        kit::wf32(game::mem::fade, 1.0f);
        for (uint32_t i = 0; i < 4; i++) kit::wf32(game::mem::image_thresholds + 4 * i, 2147483648.0f);
    }
};

// Holds the doubles as well as the context, so that they stay installed for as long as the object
// lives.
struct Minimap {
    recomp_context ctx;
    kit::Doubles doubles;
};

// Writes one eased value as three floats in a row: current, target and step, the same order as
// HostEased. eased is an offset within map_screen.
void set(uint32_t eased, float current, float target, float step) {
    kit::wf32(game::mem::map_screen + eased, current);
    kit::wf32(game::mem::map_screen + eased + 4, target);
    kit::wf32(game::mem::map_screen + eased + 8, step);
}

// Builds the scene on the first call and never frees it, so both benchmarks run on the same memory
// and doubles. The order matters: the heap must exist before operator_new, and the doubles must be
// in place before the map code runs.
Minimap& minimap() {
    static Minimap* m = [] {
        auto* s = new Minimap;
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        s->ctx = bench::console_context();
        Classes::plant();
        uint8_t* rdram = mem();
        recomp_context* ctx = &s->ctx;
        game::abi::call(game::HeapInit, rdram, ctx, kHeap, kHeapSize);
        game::abi::call(game::InitFreeQueue, rdram, ctx, game::mem::far_cells_free_queue);
        s->doubles.at(kLoadBundleImage, picture);
        s->doubles.at(kBeginImage, benchdoubles::counted_draw);
        s->doubles.at(kDrawImageRegion, benchdoubles::counted_draw);
        kit::w16(game::mem::gfx_width, 320);
        kit::w16(game::mem::gfx_height, 240);
        // The bound is inclusive, so k_size_steps is written too. The host loop uses the same 2 in
        // its background and frame sizes.
        for (uint32_t a = game::mem::k_back_offset; a <= game::mem::k_size_steps; a += 4) kit::wf32(a, 2.0f);
        // 60 visited locations of one group on a 10 x 6 grid inside the large window.
        for (uint32_t i = 0; i < kMarkers; i++) {
            // An entry is seven halfwords, the last two being its place. Entry 37 gets x = 12 * 7
            // = 84 and y = 20 * 3 = 60. Entry 0 alone has 1 in the second halfword, and the host
            // loop likewise takes marker 0 as the current one.
            const uint32_t e = kTable + 14 * i;
            const uint16_t v[7] = {1, static_cast<uint16_t>(i == 0 ? 1 : 2), 1, 1, static_cast<uint16_t>(10 + i),
                                   static_cast<uint16_t>(12 * (i % 10)), static_cast<uint16_t>(20 * (i / 10))};
            for (uint32_t k = 0; k < 7; k++) kit::w16(e + 2 * k, v[k]);
        }
        // An all-zero entry follows the last marker, at kTable + 840, so bytes left there earlier
        // cannot pass for another location.
        for (uint32_t k = 0; k < 14; k++) kit::w8(kTable + 14 * kMarkers + k, 0);
        const uint32_t mm = game::mem::map_screen;
        // Must come before the fields below are written, or it would wipe them.
        for (uint32_t i = 0; i < 0xB0; i += 4) kit::w32(mm + i, 0);
        kit::w32(mm + mv::shown, 1);
        kit::w32(mm + mv::data, kTable);
        kit::w8(mm + mv::style, 1);
        // The host loop starts its two scroll values at this same 177 and 52.
        kit::w16(mm + mv::anchor_x, 177);
        kit::w16(mm + mv::anchor_y, 52);
        kit::w16(mm + mv::width, 120);
        kit::w16(mm + mv::height, 120);
        for (uint32_t w : {mv::frame, mv::map}) {
            // Kept in a local because the call to picture puts its own result in v0, which is then
            // read as the widget's image.
            const uint32_t widget = game::abi::call(game::operator_new, rdram, ctx, 0x7C);
            game::abi::call(picture, rdram, ctx);
            kit::w32(mm + w, game::abi::call(game::ImageWidgetInit, rdram, ctx, widget, game::abi::v0(ctx)));
        }
        // Runs before the eased values are set, so whatever it leaves in them is replaced.
        game::abi::call(game::func_8004AF0C, rdram, ctx, mm, 1, 1);
        // Edges and margin still gliding, far from their targets; the scroll settled.
        set(mv::left, 0.0f, -1e9f, -0.001f);
        set(mv::top, 0.0f, -1e9f, -0.001f);
        set(mv::right, 320.0f, 1e9f, 0.001f);
        set(mv::bottom, 240.0f, 1e9f, 0.001f);
        set(mv::scale, 1.0f, 1e9f, 0.0f);
        {
            // The recorders serve this one frame only. Left in place, they would add to g_calls in
            // each timed frame, and the replay would grow the vector while walking it.
            kit::Doubles recording;
            recording.at(kBeginImage, record_begin);
            recording.at(kDrawImageRegion, record_region);
            game::call_game(rdram, ctx, game::func_8004A5A8, {mm, 0, 0, 0});
            game::abi::call(game::func_8004AD14, rdram, ctx, mm, kDl);
        }
        return s;
    }();
    return *m;
}

void BM_MinimapFrame(benchmark::State& state) {
    Minimap& m = minimap();
    uint8_t* rdram = mem();
    for (auto _ : state) {
        // Update first, then draw, as in the recorded frame. The edges keep gliding from one
        // iteration to the next, and each drawing starts again at kDl.
        game::call_game(rdram, &m.ctx, game::func_8004A5A8, {game::mem::map_screen, 0, 0, 0});
        benchmark::DoNotOptimize(game::abi::call(game::func_8004AD14, rdram, &m.ctx, game::mem::map_screen, kDl));
    }
    state.counters["calls"] = static_cast<double>(g_calls.size());
    // Checks the frame recorded during setup: 63 calls. With any other number the host loop would
    // be replaying different work.
    if (g_calls.size() != 1 + 2 + kMarkers) state.SkipWithError("not the frame's 1 + 2 + 60 drawing calls");
}
BENCHMARK(BM_MinimapFrame);

// The same work on host structs.
struct HostMarker {
    // 96 and 128 are the resting values of a marker that is not current, so 59 of the 60 keep
    // their grey and alpha throughout.
    uint8_t r = 96, g = 96, b = 96, a = 128;
    int16_t x = 0, y = 0;
    uint16_t entry_x = 0, entry_y = 0;
};
struct HostEased {
    float current, target, step;
};
// The edges are left, top, right, bottom and margin, in that order; the loop below reads them by
// index.
struct HostMinimap {
    HostEased scroll[2], edges[5];
    std::vector<HostMarker> markers;
    size_t current = 0;
    int32_t back[4], frame[4];
};
// Adds the step while the distance left is at least one step, otherwise lands on the target, so it
// never overshoots. The step's sign must point towards the target, as it is not checked. With step
// 0 and a distant target the value stays put: the margin remains 1.
void ease(HostEased& e) {
    e.current = e.target != e.current && std::fabs(e.target - e.current) >= std::fabs(e.step) ? e.current + e.step : e.target;
}

void BM_HostLoopAndDrawCalls(benchmark::State& state) {
    Minimap& m = minimap();
    uint8_t* rdram = mem();
    HostMinimap h{};
    h.scroll[0] = {177, 177, 0};
    h.scroll[1] = {52, 52, 0};
    h.edges[0] = {0, -1e9f, -0.001f};
    h.edges[1] = {0, -1e9f, -0.001f};
    h.edges[2] = {320, 1e9f, 0.001f};
    h.edges[3] = {240, 1e9f, 0.001f};
    h.edges[4] = {1, 1e9f, 0};
    h.markers.resize(kMarkers);
    for (uint32_t i = 0; i < kMarkers; i++) {
        h.markers[i].entry_x = static_cast<uint16_t>(12 * (i % 10));
        h.markers[i].entry_y = static_cast<uint16_t>(20 * (i / 10));
    }
    for (auto _ : state) {
        for (HostEased& e : h.scroll) ease(e);
        for (HostEased& e : h.edges) ease(e);
        const float margin = h.edges[4].current, l = h.edges[0].current, t = h.edges[1].current;
        const float r = h.edges[2].current, b = h.edges[3].current;
        // The casts cut towards zero. After the first step the left edge is -0.001 and the right
        // 320.001, so the background starts at -2 and is 322 wide, while the frame starts at 0.
        h.back[0] = static_cast<int32_t>(l - 2 * margin);
        h.back[1] = static_cast<int32_t>(t - 2 * margin);
        h.back[2] = static_cast<int32_t>((r - l) + 2 * margin);
        h.back[3] = static_cast<int32_t>((b - t) + 2 * margin);
        h.frame[0] = static_cast<int32_t>(l);
        h.frame[1] = static_cast<int32_t>(t);
        h.frame[2] = static_cast<int32_t>((r - l) + 2);
        h.frame[3] = static_cast<int32_t>((b - t) + 2);
        for (size_t i = 0; i < h.markers.size(); i++) {
            HostMarker& k = h.markers[i];
            const uint32_t rr = k.r, a = k.a;
            uint32_t g, na;
            // Both results come from the old grey and alpha. From 96 and 128 the current marker
            // goes to 106 and 138, then 116 and 148; alpha is now above 144, so the grey jumps to
            // 155 and stays. Alpha climbs on by tens to 248, then stops at 255.
            if (i == h.current) {
                g = rr >= 166 ? rr - 10 : a > 144 ? 155 : rr + 10;
                na = a < 245 ? a + 10 : 255;
            } else {
                // Moves by tens back to rest and snaps once near: a grey of 115 becomes 105, then
                // 96. The band from 86 to 106 keeps it from swinging around 96.
                g = rr > 106 ? rr - 10 : rr >= 86 ? 96 : rr + 10;
                na = a >= 139 ? a - 10 : a >= 118 ? 128 : a + 10;
            }
            k.r = k.g = k.b = static_cast<uint8_t>(g);
            k.a = static_cast<uint8_t>(na);
            // Marker 37, at 84 and 60 in the table, lands at 261 and 112.
            k.x = static_cast<int16_t>(static_cast<float>(k.entry_x) + h.scroll[0].current);
            k.y = static_cast<int16_t>(static_cast<float>(k.entry_y) + h.scroll[1].current);
        }
        // The replay below uses recorded words and not these results, so without this the compiler
        // could drop the work above.
        benchmark::DoNotOptimize(h.markers.data());
        benchmark::DoNotOptimize(h.back);
        // Only the first word of each record is replaced: every call gets the display-list end
        // returned by the one before, starting from kDl.
        uint32_t end = kDl;
        for (const std::vector<uint32_t>& c : g_calls) {
            if (c.size() == 4)
                end = game::abi::call(game::BeginImageDrawing, rdram, &m.ctx, end, c[1], c[2], c[3]);
            else
                end = game::call_game(rdram, &m.ctx, game::DrawImageRegion,
                                      {end, c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12], c[13]});
        }
        benchmark::DoNotOptimize(end);
    }
}
BENCHMARK(BM_HostLoopAndDrawCalls);

}  // namespace

int main(int argc, char** argv) {
    // The names must match the registered functions, for the budget and for the ratio alike. The
    // closing 2 is the goal for the ratio.
    return bench::run_with_budgets(
        argc, argv, {{"minimap of 60 markers, frame:", "BM_MinimapFrame"}},
        {{"Minimap frame of 60 markers vs a host loop and its draw calls:", "BM_MinimapFrame", "BM_HostLoopAndDrawCalls", 2}});
}
