// One frame (update, then render) of the window kit: a page message box offering nine
// choices, a 100-row panel and a four-page stack in the middle of a page turn, through the
// widgets' virtual tables in console memory, against a host C++ class tree of the same shape
// making the same virtual calls (the list's and panel's layout and pulse, the two eased
// slides of the turn) in the same run. The rows, choices and page contents are leaves of a
// small class on both sides, so that the kit's own work is what is measured. A turn that ends
// starts the next one (alternately forward and back) on both sides. After the run the ratio
// (game time / host time) is printed. On a busy machine run with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true (medians compared).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "memory/prelude.h"
#include "game/combat_screens/hud_world.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "kit.h"
#include "queues/queues.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "screens/screens.h"
#include "util/util.h"
#include "trig_constants.h"
#include "widget_bench_data.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace {

namespace w = game::widgets;

constexpr int kChoices = 9, kRows = 100, kPages = 4;
// Both sides start their display list at this address and treat it as a plain number; the leaves
// write no commands there.
constexpr uint32_t kGfx = 0x80400000u;
// Every choice, every row and at least the shown page's leaf, 8 bytes each.
constexpr uint32_t kLeastEnd = kGfx + 8 * (kChoices + kRows + 1);
// The function addresses are keys: recomp::add_function ties them to the handlers below, so a
// table slot holding one of them leads back into C++.
constexpr uint32_t kLeafTable = 0x80E00000u, kPageTable = 0x80E00200u, kLeafUpdate = 0x80E10000u,
                   kLeafRender = 0x80E10010u, kPageTick = 0x80E10020u;
constexpr uint32_t kPanelTable = 0x800CEAC0u, kStackTable = 0x800CEEA0u;

// Leaves: update counts in +0x5E, render advances the display list by 8, 10 pixels high.
GAME_FUNC(LeafUpdate) { recomp::mem_u16(rdram, game::abi::a0(ctx) + 0x5E) += 1; }
// Returns the list position from a1 plus 8 and writes nothing to memory. As the position is passed
// from widget to widget, the end of a frame tells how many leaves were drawn: 110 leaves end at
// kGfx + 880, which is kLeastEnd.
GAME_FUNC(LeafRender) { game::abi::ret(ctx, game::abi::a1(ctx) + 8); }
GAME_FUNC(PageTick) { recomp::mem_u8(rdram, game::abi::a0(ctx) + 0x5C) += 1; }

// root and stack are addresses in console memory, not host pointers. forward is the direction of
// the next turn and carries over from frame to frame.
struct GameScene {
    uint32_t root = 0, stack = 0;
    bool forward = true;
};

uint32_t new_object(uint32_t size) { return kit::call(game::operator_new, size).u32(); }
// The table word at +0x78 is replaced after WidgetGroupInit has set the object up, so that virtual
// calls land in kLeafTable. The height of 10 has to agree with HostLeaf's h.
uint32_t leaf() {
    const uint32_t l = kit::call(game::WidgetGroupInit, new_object(124)).u32();
    kit::w32(l + 0x78, kLeafTable);
    kit::call(game::WidgetSetHeight, l, 10);
    return l;
}

// Built on the first call and then reused, so a turn in progress carries on into the next run. The
// order matters: functions are loaded before kit::call needs them, the heap is ready before
// new_object, and the tables are filled before frames go through them.
const GameScene& game_scene() {
    static const GameScene s = [] {
        GameScene g;
        kit::reset();
        kit::load_game_functions();
        recomp::add_function(kLeafUpdate, LeafUpdate);
        recomp::add_function(kLeafRender, LeafRender);
        recomp::add_function(kPageTick, PageTick);
        kit::call(game::HeapInit, 0x80300000u, 0x100000u);
        widgetbench::plant_widget_classes();
        widgetbench::plant_draw_data();
        hudworld::plant_effect_classes();
        kit::plant_trig_constants();
        auto entry = widgetbench::vtable_entry;
        // Slots that leaves and pages have in common. They differ in slots 5 and 8, update and
        // render: a leaf goes to the counting functions, a page to the same two group functions
        // that game_frame calls on the root.
        for (uint32_t t : {kLeafTable, kPageTable}) {
            entry(t, 2, 0x800AFB38);
            entry(t, 3, 0x800AD630);
            entry(t, 4, 0x800AD640);
            entry(t, 6, 0x800ADC90);
            entry(t, 7, 0x800ADCDC);
            entry(t, 9, 0x800AD648);
        }
        entry(kLeafTable, 5, kLeafUpdate);
        entry(kLeafTable, 8, kLeafRender);
        entry(kPageTable, 1, 0x800AFAC0);
        entry(kPageTable, 5, 0x800AFB1C);
        entry(kPageTable, 8, 0x800AFAE4);
        for (uint32_t slot : {25u, 26u, 27u}) entry(kPageTable, slot, kPageTick);
        const std::pair<uint32_t, uint32_t> panel_slots[] = {{1, 0x800288E4}, {2, 0x800292DC}, {4, 0x8002920C},
                                                        {5, 0x80028B00}, {6, 0x800ADC90}, {8, 0x800289C8},
                                                        {9, 0x800AD648}};
        for (auto [slot, f] : panel_slots) entry(kPanelTable, slot, f);
        const std::pair<uint32_t, uint32_t> stack_slots[] = {{1, 0x8002B904}, {2, 0x800AFB38}, {5, 0x8002BA00},
                                                        {6, 0x800ADC90}, {7, 0x800ADCDC}, {8, 0x8002B958}};
        for (auto [slot, f] : stack_slots) entry(kStackTable, slot, f);
        g.root = kit::call(game::WidgetGroupInit, new_object(124)).u32();
        // The box: built by the game's own code, its services stood in for while it is made.
        {
            kit::Recorder rec;
            rec.at(game::fn::func_80046884, "CacheGet", 1, [](uint8_t*, recomp_context*) {
                return widgetbench::plant_image(320, 240);
            });
            rec.at(game::fn::func_800467D8, "CacheCreate", 0);
            rec.at(game::fn::func_80045394, "Backdrop", 6, [](uint8_t*, recomp_context*) {
                return kit::call(game::ImageWidgetInit, new_object(124), 0).u32();
            });
            const uint32_t box = kit::alloc(40, 8);
            kit::w8(box + 0x24, 4);
            kit::call(game::MessageBoxBuildWindow, box, 1);
            // Read only after MessageBoxBuildWindow has filled the box. The parts are an array of
            // 4-byte addresses, so +0x0C is entry 3, the backdrop, and +0x28 is entry 10, the list
            // that takes the choices.
            const uint32_t window = kit::r32(box + 0x04), parts = kit::r32(window + 0x40);
            kit::w32(kit::r32(parts + 0x0C) + 0x6C, 0);  // the backdrop drawn by nobody: no picture
            for (int i = 0; i < kChoices; i++) kit::call(game::ListAppend, kit::r32(parts + 0x28), leaf());
            kit::call(game::WidgetAddChild, g.root, window);
        }
        const uint32_t panel = kit::call(game::NewPanelWidget, new_object(124), kRows).u32();
        // The same colour values and period of 20 as in HostRows; change them together.
        kit::call(game::PanelSetHighlight, panel, 68, 42, 34, 255, 151, 141, 191, 255, 20);
        for (int i = 0; i < kRows; i++) kit::call(game::PanelAppendEntry, panel, leaf());
        kit::call(game::SetBoxCoords, panel, 20, 40, 300, 200);
        kit::call(game::PanelLayoutEntries, panel);
        kit::call(game::WidgetAddChild, g.root, panel);
        g.stack = kit::call(game::func_8002B86C, new_object(0xA4), 40, 30, 280, 200).u32();
        for (int i = 0; i < kPages; i++) {
            const uint32_t page = kit::call(game::func_8002C068, new_object(0x84)).u32();
            kit::w32(page + 0x78, kPageTable);
            kit::w16(page + 0x66, 240);
            kit::call(game::WidgetAddChild, page, leaf());
            kit::call(game::PageStackPush, g.stack, page);
        }
        // Starting a turn here puts the first measured frame in mid-turn, as turn(true) does on
        // the host side.
        kit::call(game::PageStackShow, g.stack);
        kit::call(game::PageStackNext, g.stack);
        kit::call(game::WidgetAddChild, g.root, g.stack);
        return g;
    }();
    return s;
}

// A zero from func_8002BED0 is taken as no turn running, and a new one starts before the update.
// With 4 pages, index 3 reverses the direction (3 + 1 >= 4) and index 0 sets it forward again, so
// the pages go 1, 2, 3, 2, 1, 0, 1.
uint32_t game_frame(GameScene& g) {
    if (kit::call(game::func_8002BED0, g.stack).u32() == 0) {
        const uint32_t index = kit::r32(g.stack + 0x98);
        if (index + 1 >= kPages) g.forward = false;
        if (index == 0) g.forward = true;
        kit::call(g.forward ? game::PageStackNext : game::PageStackPrev, g.stack);
    }
    kit::call(0x800AFB1Cu, g.root);
    return kit::call(0x800AFAE4u, g.root, kGfx, 0, 0, 320, 240).u32();
}

// ---- The host tree ----

struct HostWidget {
    // HostScene deletes derived widgets through unique_ptr<HostWidget>, which needs a virtual
    // destructor.
    virtual ~HostWidget() = default;
    virtual void update() {
        for (HostWidget* c : children) c->update();
    }
    virtual uint32_t render(uint32_t gfx, int16_t l, int16_t t, int16_t r, int16_t b) {
        for (HostWidget* c : children) gfx = c->render(gfx, l, t, r, b);
        return gfx;
    }
    virtual uint16_t height() const { return h; }
    virtual void set_colour(const uint8_t (&c)[4]) {
        for (int i = 0; i < 4; i++) rgba[i] = c[i];
    }
    // Non-owning: HostScene::owned keeps the widgets alive, so a page can be dropped from here and
    // added again on a later turn.
    std::vector<HostWidget*> children;
    // clip is ordered left, right, top, bottom, unlike render's arguments, which run left, top,
    // right, bottom.
    int16_t x = 0, y = 0, clip[4] = {0, 320, 0, 240};
    uint16_t h = 0;
    uint8_t rgba[4] = {255, 255, 255, 255};
};
struct HostLeaf final : HostWidget {
    HostLeaf() { h = 10; }
    void update() override { updates++; }
    uint32_t render(uint32_t gfx, int16_t, int16_t, int16_t, int16_t) override { return gfx + 8; }
    uint32_t updates = 0;
};
// The pulse and entries a list and a panel share.
struct HostRows : HostWidget {
    // Kept apart from children, which are all the base update reaches, so each subclass has to
    // place and update its own rows.
    std::vector<HostWidget*> rows;
    uint16_t current = 0;
    int16_t scroll = 0;
    uint8_t from[4] = {68, 42, 34, 255}, to[4] = {151, 141, 191, 255}, highlight[4] = {}, period = 20, counter = 0;
    int8_t step = 1;
    // The counter bounces between 0 and period - 1, 38 frames to a cycle. Dividing before
    // multiplying truncates the step: red moves (151 - 68) / 20 = 4 per count and peaks at 4 * 19
    // + 68 = 144, short of 151. period must not be 0.
    void pulse() {
        counter = static_cast<uint8_t>(counter + step);
        if (counter == 0 || counter >= period - 1) step = static_cast<int8_t>(-step);
        for (int i = 0; i < 4; i++) highlight[i] = static_cast<uint8_t>((to[i] - from[i]) / period * counter + from[i]);
    }
    uint32_t render(uint32_t gfx, int16_t l, int16_t t, int16_t r, int16_t b) override {
        for (HostWidget* e : rows) gfx = e->render(gfx, l, t, r, b);
        return HostWidget::render(gfx, l, t, r, b);
    }
};
struct HostList final : HostRows {
    // Places every row on every frame, after the pulse so that the current row gets the new
    // colour. Each row adds its height plus a gap of 4, which puts the nine choices at y 0, 14, 28
    // and so on to 112.
    void update() override {
        pulse();
        int total = 0;
        for (size_t i = 0; i < rows.size(); i++) {
            HostWidget* e = rows[i];
            for (int k = 0; k < 4; k++) e->clip[k] = clip[k];
            e->x = x;
            e->y = static_cast<int16_t>(y + scroll + total);
            const uint16_t eh = e->height();
            e->set_colour(i == current ? highlight : rgba);
            e->update();
            total += eh + 4;
        }
        HostWidget::update();
    }
};
struct HostPanel final : HostRows {
    // A full layout runs only if the current row has another x than the panel or lies outside
    // clip[2] to clip[3]. In this scene the panel stays at y 0 and the clip starts at 40, so row 0
    // is above it and all 100 rows are laid out every frame. rows must not be empty.
    void update() override {
        HostWidget* row = rows[current];
        if (row->x != x || row->y < clip[2] || row->y >= clip[3]) layout();
        // A layout just made used the previous frame's highlight, so the current row is coloured
        // and updated again after the pulse.
        pulse();
        row->set_colour(highlight);
        row->update();
        HostWidget::update();
    }
    uint32_t render(uint32_t gfx, int16_t l, int16_t t, int16_t r, int16_t b) override {
        for (HostWidget* e : rows) {
            if (rgba[3] != 255) {
                e->rgba[3] = rgba[3];
                e->update();
            }
            gfx = e->render(gfx, l, t, r, b);
        }
        return HostWidget::render(gfx, l, t, r, b);
    }
    // The current row's height serves for all rows, so height() is called once here, not per row
    // as in HostList. Row 99 lands at 10 * 99 = 990.
    void layout() {
        const int hh = rows[current]->height();
        for (size_t i = 0; i < rows.size(); i++) {
            HostWidget* e = rows[i];
            for (int k = 0; k < 4; k++) e->clip[k] = clip[k];
            e->x = x;
            e->y = static_cast<int16_t>(y + scroll + hh * int(i));
            e->set_colour(i == current ? highlight : rgba);
            e->update();
        }
    }
};
struct HostPage final : HostWidget {
    virtual void tick() { ticks++; }
    HostPage* prev = nullptr;
    HostPage* next = nullptr;
    uint32_t ticks = 0;
};
// value points at a page's x. Pages are allocated singly and live as long as the scene, so it
// stays valid when the vector of slides moves its elements.
struct HostSlide {
    int16_t* value;
    double start, end;
    float time = 0;
    bool step() {  // false once it has reached its duration (and is ended)
        // Sixty calls move the value; the 61st stores the exact end and returns false.
        if (time >= 60.0f) {
            *value = static_cast<int16_t>(end);
            return false;
        }
        time += 1.0f;
        const double u = time / 60.0f;
        // A sine from -90 to 90 degrees, scaled to 0..1, gives a slow start and a slow end.
        // Sliding from 40 to -200, time 30 gives u = 0.5 and s = 0, hence 0.5 * -240 + 40 = -80.
        const float s = std::sin(static_cast<float>((u - 0.5) * 3.14159265358979323846));
        *value = static_cast<int16_t>((0.5 + 0.5 * s) * (end - start) + start);
        return true;
    }
};
struct HostStack final : HostWidget {
    HostPage* current = nullptr;
    HostPage* leaving = nullptr;
    std::vector<HostSlide> slides;
    int index = 0;
    void update() override {
        if (current) current->tick();
        if (leaving) leaving->tick();
        // After an erase the next slide sits at index i, so i advances only when nothing was
        // removed.
        for (size_t i = 0; i < slides.size();)
            if (!slides[i].step())
                slides.erase(slides.begin() + static_cast<long>(i));
            else
                i++;
        // Clearing comes before the children update, so the page that left is neither updated nor
        // drawn in this frame. A null leaving is also host_frame's sign to start the next turn.
        if (leaving && slides.empty()) {
            std::erase(children, static_cast<HostWidget*>(leaving));
            leaving = nullptr;
        }
        HostWidget::update();
    }
    // Forward, the page at 40 slides to -200 while the next comes in from 280. Backward, it slides
    // to 280 and the previous page starts at 2 * 40 - 280 = -200. No turn may be running, since
    // leaving is overwritten, and a page must exist on that side.
    void turn(bool forward) {
        HostPage* to = forward ? current->next : current->prev;
        slides.push_back({&current->x, double(current->x), double(forward ? current->x - 240 : 280)});
        leaving = current;
        current = to;
        children.push_back(to);
        // Must precede the second slide, which takes its start from to->x.
        to->x = forward ? 280 : static_cast<int16_t>(2 * leaving->x - 280);
        slides.push_back({&to->x, double(to->x), 40.0});
        index += forward ? 1 : -1;
    }
};

struct HostScene {
    std::vector<std::unique_ptr<HostWidget>> owned;
    HostWidget* root = nullptr;
    HostStack* stack = nullptr;
    bool forward = true;
    // The returned pointer stays valid while owned grows, because each widget has its own
    // allocation. T must derive from HostWidget.
    template <typename T>
    T* make() {
        owned.push_back(std::make_unique<T>());
        return static_cast<T*>(owned.back().get());
    }
};

HostScene& host_scene() {
    static HostScene s = [] {
        HostScene h;
        h.root = h.make<HostWidget>();
        HostWidget* window = h.make<HostWidget>();
        window->children = {h.make<HostWidget>(), h.make<HostWidget>()};  // backdrop, text
        HostList* list = h.make<HostList>();
        for (int i = 0; i < kChoices; i++) list->rows.push_back(h.make<HostLeaf>());
        window->children.push_back(list);
        HostPanel* panel = h.make<HostPanel>();
        for (int i = 0; i < kRows; i++) panel->rows.push_back(h.make<HostLeaf>());
        panel->clip[0] = 20;
        panel->clip[2] = 40;
        panel->clip[1] = 300;
        panel->clip[3] = 200;
        panel->layout();
        h.stack = h.make<HostStack>();
        HostPage* prev = nullptr;
        for (int i = 0; i < kPages; i++) {
            HostPage* p = h.make<HostPage>();
            p->children.push_back(h.make<HostLeaf>());
            p->prev = prev;
            if (prev) prev->next = p;
            prev = p;
            if (i == 0) {
                h.stack->current = p;
                h.stack->children.push_back(p);
                p->x = 40;
            }
        }
        // Follows current->next, so the pages have to be linked first. It leaves index at 1.
        h.stack->turn(true);
        h.root->children = {window, panel, h.stack};
        return h;
    }();
    return s;
}

uint32_t host_frame(HostScene& h) {
    if (h.stack->leaving == nullptr) {
        if (h.stack->index + 1 >= kPages) h.forward = false;
        if (h.stack->index == 0) h.forward = true;
        h.stack->turn(h.forward);
    }
    // A volatile pointer is reloaded at each use, so the compiler cannot tie it to a known type
    // and make the virtual calls direct.
    HostWidget* volatile root = h.root;
    root->update();
    return root->render(kGfx, 0, 0, 320, 240);
}

void BM_GameWindowKitFrame(benchmark::State& state) {
    GameScene& g = const_cast<GameScene&>(game_scene());
    for (auto _ : state) {
        if (game_frame(g) < kLeastEnd) state.SkipWithError("a leaf was not drawn");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GameWindowKitFrame);

void BM_HostWindowKitFrame(benchmark::State& state) {
    HostScene& h = host_scene();
    for (auto _ : state) {
        // A lower bound, because the end varies: with two pages in the stack 111 leaves end at
        // kGfx + 888, and on a turn's last frame 110 leaves end exactly at kLeastEnd.
        if (host_frame(h) < kLeastEnd) state.SkipWithError("a leaf was not drawn");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_HostWindowKitFrame);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("window kit frame (box, panel, stack mid-turn), game / host C++:", "BM_GameWindowKitFrame",
                   "BM_HostWindowKitFrame");
    benchmark::Shutdown();
    return 0;
}
