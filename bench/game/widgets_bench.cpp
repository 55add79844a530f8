// The widget layer against plain host C++ doing the same job in the same run:
//   FontWrappedTextHeight of 2 KiB of text in console memory against the same wrapping rule
//   on host copies of the character map and the glyph widths;
//   update and render of a 200-widget tree through the widgets' virtual tables in console
//   memory against a host C++ class tree of the same shape.
// After the run the ratios (game time / host time) are printed. On a busy machine run with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true (medians compared).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "memory/prelude.h"
#include "heap/heap.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace {

namespace w = game::widgets;

// ---- Wrapped text height ----

constexpr uint16_t kCellHeight = 12;
// At a vertical scale of 1 a line is 2 + 12 = 14 units high.
constexpr float kLineSpacing = 2.0f;

// The map, widths and text are the host's copies. The two addresses stay 0 until plant_text() has
// written the same data to console memory.
struct TextSetup {
    std::array<uint8_t, 256> map{};
    std::array<uint16_t, 64> widths{};
    std::string text;
    uint32_t font = 0, text_address = 0;
};

const TextSetup& text_setup() {
    static const TextSetup s = [] {
        TextSetup t;
        std::mt19937 rng(7);
        // 0x2B marks a code without a glyph. Such codes take no width.
        for (uint32_t c = 0; c < 256; c++) t.map[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' : 0x2B);
        // Space and full stop need glyphs of their own, or they would be measured as nothing.
        t.map[' '] = 30;
        t.map['.'] = 31;
        for (auto& width : t.widths) width = static_cast<uint16_t>(3 + rng() % 6);
        while (t.text.size() < 2048) {
            const int n = 1 + static_cast<int>(rng() % 9);
            for (int i = 0; i < n; i++) t.text += static_cast<char>('a' + rng() % 26);
            // About one word in twelve ends a sentence; of the others, one in forty is followed by
            // a line break.
            t.text += rng() % 12 == 0 ? ". " : rng() % 40 == 0 ? "\n" : " ";
        }
        // The last word usually runs past the limit. The cut makes the length exactly the 2048
        // bytes that both benchmarks report.
        t.text.resize(2048);
        return t;
    }();
    return s;
}

// Plants the font and text in console memory.
void plant_text(TextSetup& t) {
    for (uint32_t c = 0; c < 256; c++) kit::w8(game::mem::char_map + c, t.map[c]);
    kit::wf32(game::mem::measure_line_spacing, kLineSpacing);
    const uint32_t widths = kit::alloc(2 * 64, 8);
    for (uint32_t g = 0; g < 64; g++) kit::w16(widths + 2 * g, t.widths[g]);
    t.font = kit::alloc(32, 8);
    kit::w32(t.font + 0x04, 0x80100000u);  // any non-zero image
    kit::w16(t.font + 0x0E, kCellHeight);
    kit::w32(t.font + 0x18, widths);
    t.text_address = kit::alloc_string(t.text);
}

// The same rule in plain C++.
int32_t host_wrapped_height(const TextSetup& t, int32_t left, int32_t right, float xs, float ys) {
    const std::string& s = t.text;
    // Empty text or a box without width has height 0, not one line.
    if (s.empty() || left >= right) return 0;
    auto advance = [&](uint8_t c) -> int32_t {
        const uint8_t g = t.map[c];
        if (g == 0x2B || c == '\n') return 0;
        // The fraction is dropped glyph by glyph, not on the sum: at a scale of 1.5 a width of 5
        // gives 7, and two of them 14.
        return static_cast<int32_t>(static_cast<float>(t.widths[g]) * xs);
    };
    const int32_t line = static_cast<int32_t>(kLineSpacing + ys * static_cast<float>(kCellHeight));
    int32_t x = left, y = 0;
    for (std::size_t i = 0; i < s.size(); i++) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        const int32_t adv = advance(c);
        // This test must come before the one for missing glyphs, because the line break has none
        // in the map and would be passed over.
        if (c == '\n') {
            x = left;
            y += line;
        } else if (t.map[c] == 0x2B) {
        } else if (c == ' ') {
            // Spaces at the start of a line take no room, so a wrapped line begins at the left
            // edge.
            if (x == left) continue;
            x += adv;
            int32_t word = 0;
            // The word after the space is measured ahead, because lines are wrapped just at
            // spaces. A word wider than the box is not split.
            for (std::size_t j = i + 1; j < s.size() && s[j] != ' ' && s[j] != '\n'; j++)
                word += advance(static_cast<uint8_t>(s[j]));
            // With a right edge of 300, x = 290 and a word of 12 reach 302, so the word starts the
            // next line; a word of 10 ends at 300 and stays.
            if (x > right || x + word > right) {
                x = left;
                y += line;
            }
        } else {
            x += adv;
        }
    }
    // y counts the lines already closed, so the last one is added here: two breaks give 28 + 14 =
    // 42.
    return y + line;
}

TextSetup& planted_text() {
    static TextSetup t = text_setup();
    static bool planted = false;
    // The reset must happen once only. game_tree() builds on this memory, and a later reset would
    // take its widgets away.
    if (!planted) {
        kit::reset();
        plant_text(t);
        planted = true;
    }
    return t;
}

void BM_GameWrappedTextHeight(benchmark::State& state) {
    TextSetup& t = planted_text();
    // The host result is worked out before timing starts and serves as the check for each game
    // call.
    const int32_t expected = host_wrapped_height(t, 8, 300, 1.0f, 1.0f);
    for (auto _ : state) {
        const int32_t h = kit::call(game::FontWrappedTextHeight, t.font, t.text_address, 8, 300, 1.0f, 1.0f).s32();
        if (h != expected) state.SkipWithError("heights differ");
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_GameWrappedTextHeight);

void BM_HostWrappedTextHeight(benchmark::State& state) {
    const TextSetup& t = text_setup();
    for (auto _ : state) {
        int32_t right = 300;
        // This hides the value of right from the compiler, which could otherwise work out the
        // height once and reuse it.
        benchmark::DoNotOptimize(right);
        benchmark::DoNotOptimize(host_wrapped_height(t, 8, right, 1.0f, 1.0f));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_HostWrappedTextHeight);

// ---- A 200-widget tree: a root, 9 groups, 190 leaves under them ----

constexpr int kGroups = 9, kLeaves = 190;

// Children form a singly linked list through their own next pointers, in the order they were
// added. A widget can therefore be in one list only, and the list does not own it.
struct HostWidget {
    virtual ~HostWidget() = default;
    virtual void update() {
        for (HostWidget* c = first; c != nullptr; c = c->next) c->update();
    }
    virtual uint32_t render(uint32_t gfx, int16_t l, int16_t t, int16_t r, int16_t b) {
        // The display list position passes from child to child, each starting where the one before
        // ended.
        for (HostWidget* c = first; c != nullptr; c = c->next) gfx = c->render(gfx, l, t, r, b);
        return gfx;
    }
    HostWidget* first = nullptr;
    HostWidget* last = nullptr;
    HostWidget* next = nullptr;
    void add(HostWidget* c) {
        (last ? last->next : first) = c;
        // Keeping the tail lets a child be added without walking the list.
        last = c;
    }
};
// Leaves count their calls so that nothing is optimised away.
struct HostLeaf final : HostWidget {
    void update() override { updates++; }
    // The step of 8 must equal that of LeafRender, since both trees are checked against the same
    // end.
    uint32_t render(uint32_t gfx, int16_t, int16_t, int16_t, int16_t) override { return gfx + 8; }
    uint32_t updates = 0;
};

// Leaves of a small class whose update and render are the group's forwarders' targets:
// update counts in the widget's +0x5E halfword, render advances the display list.
GAME_FUNC(LeafUpdate) { recomp::mem_u16(rdram, game::abi::a0(ctx) + 0x5E) += 1; }
GAME_FUNC(LeafRender) { game::abi::ret(ctx, game::abi::a1(ctx) + 8); }

// The function addresses are registered with add_function and stored in the leaf table, so a call
// through the table arrives at LeafUpdate or LeafRender.
constexpr uint32_t kLeafTable = 0x80E00000u, kLeafUpdate = 0x80E10000u, kLeafRender = 0x80E10010u;

uint32_t game_tree() {
    static uint32_t root = 0;
    // A benchmark function may be entered several times, but the tree is built once.
    if (root != 0) return root;
    // This comes first because it may reset console memory. The heap must then exist before
    // operator_new is called for the widgets.
    planted_text();
    kit::load_game_functions();
    recomp::add_function(kLeafUpdate, LeafUpdate);
    recomp::add_function(kLeafRender, LeafRender);
    kit::call(game::HeapInit, 0x80300000u, 0x100000u);
    auto entry = [](uint32_t table, uint32_t slot, uint32_t f) {
        // A table entry takes 8 bytes with the function at +4, so slot 5 has its function at 0x2C
        // and slot 8 at 0x44.
        kit::w16(table + 8 * slot, 0);
        kit::w32(table + 8 * slot + 4, f);
    };
    entry(game::mem::group_vtable, 5, 0x800AFB1C);
    entry(game::mem::group_vtable, 8, 0x800AFAE4);
    entry(kLeafTable, 5, kLeafUpdate);
    entry(kLeafTable, 8, kLeafRender);
    auto group = [] { return kit::call(game::WidgetGroupInit, kit::call(game::operator_new, 124).u32()).u32(); };
    root = group();
    std::vector<uint32_t> groups;
    for (int i = 0; i < kGroups; i++) {
        groups.push_back(group());
        kit::call(game::WidgetAddChild, root, groups.back());
    }
    for (int i = 0; i < kLeaves; i++) {
        const uint32_t leaf = group();
        // A leaf is an ordinary group whose table pointer, the last word of its 124 bytes, is
        // switched to the leaf table.
        kit::w32(leaf + 0x78, kLeafTable);
        // Leaves are dealt out in turn: 190 = 9 * 21 + 1, so the first group gets 22 and the
        // others 21.
        kit::call(game::WidgetAddChild, groups[i % kGroups], leaf);
    }
    return root;
}

void BM_GameWidgetTree(benchmark::State& state) {
    const uint32_t root = game_tree();
    for (auto _ : state) {
        // The root's update and render are called by address; from there the calls go through the
        // tables.
        kit::call(0x800AFB1Cu, root);
        const uint32_t gfx = kit::call(0x800AFAE4u, root, 0x80400000u, 0, 0, 320, 240).u32();
        // 190 leaves of 8 bytes end at 0x804005F0. Any other end means that leaves were left out
        // or drawn twice.
        if (gfx != 0x80400000u + 8 * kLeaves) state.SkipWithError("display list end differs");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 200);
}
BENCHMARK(BM_GameWidgetTree);

void BM_HostWidgetTree(benchmark::State& state) {
    // The vector owns the whole tree. When it grows the pointers move but the widgets do not, so
    // the raw links stay valid.
    std::vector<std::unique_ptr<HostWidget>> owned;
    owned.push_back(std::make_unique<HostWidget>());
    HostWidget* root = owned.back().get();
    std::vector<HostWidget*> groups;
    for (int i = 0; i < kGroups; i++) {
        owned.push_back(std::make_unique<HostWidget>());
        groups.push_back(owned.back().get());
        root->add(groups.back());
    }
    for (int i = 0; i < kLeaves; i++) {
        owned.push_back(std::make_unique<HostLeaf>());
        groups[i % kGroups]->add(owned.back().get());
    }
    // The volatile pointer is read again for each call, so the compiler cannot assume the root's
    // type and bypass the virtual call.
    HostWidget* volatile entry = root;
    for (auto _ : state) {
        entry->update();
        const uint32_t gfx = entry->render(0x80400000u, 0, 0, 320, 240);
        if (gfx != 0x80400000u + 8 * kLeaves) state.SkipWithError("display list end differs");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 200);
}
BENCHMARK(BM_HostWidgetTree);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    // The reporter collects the results during the run, so the ratios can be asked for only after
    // it.
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("wrapped text height, game / host C++:", "BM_GameWrappedTextHeight", "BM_HostWrappedTextHeight");
    reporter.ratio("200-widget tree update+render, game / host C++:", "BM_GameWidgetTree", "BM_HostWidgetTree");
    benchmark::Shutdown();
    return 0;
}
