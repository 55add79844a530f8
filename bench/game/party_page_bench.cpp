// A member change on a kind-3 party page and the frames it animates: the portrait carousel of
// four members turns one place (both small pictures replaced), the status panel's labels and
// bar are replaced and cross-faded, the equipment doll's 15 places all change; then 17 frames of
// update and render (the 15 animated steps and the two that end the fades and take the old
// widgets off). One iteration is a whole round of four changes, so the page comes back to where
// it started. Against the bare drawing calls of the same frames (the argument words of every
// image and glyph draw, captured once and replayed) in the same run; the ratio (change time /
// bare drawing time) is printed after the run. The carousel, panel and doll are laid out as
// their constructors do (those are built elsewhere), on the party-page tests' fixture, whose
// doubles stand for the character rules. On a busy machine run with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true (medians compared).
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include "game/gfx/image_data.h"
#include "video/video.h"
#include "party_page_fixture.h"
#include "ratio_reporter.h"
#include "widget_bench_data.h"
#include "memory/memory.h"

namespace {

using widgetbench::DrawCall;

constexpr uint32_t kGfx = 0x80400000u;
constexpr uint32_t kCarouselVtable = 0x800D04A0;
constexpr uint32_t kMembers = 4, kFrames = 17;

struct Page : kittest::PartyPageTest {
    void TestBody() override {}
    uint32_t root = 0, carousel = 0, status = 0, doll_w = 0;
    std::vector<uint32_t> party;
    uint32_t shown = 0;

    void make() {
        SetUp();
        // What the drawing reads, as the page's picture tests plant it: the image drawing's
        // constants, a 320 x 240 screen and the font's sheet as a 16-bit picture (its texts are
        // drawn in full, so every glyph draw reads the sheet's format).
        gfxtest::plant_image_drawing_data();
        kit::w16(game::mem::gfx_width, 320);
        kit::w16(game::mem::gfx_height, 240);
        const uint32_t sheet = kit::r32(font_ + 0x04);
        uint32_t pixels = 0x80500000;
        kit::w16(sheet + 0x08, 2);
        kit::w32(sheet + 0x14, gfxtest::plant_pixels(pixels, kit::r16(sheet + 0x0A), kit::r16(sheet + 0x0C), 0xFFFF));
        plant_base_slots(kCarouselVtable);
        plant_vtable(kCarouselVtable, {{1, 0x8003B374}, {2, kittest::fn::group_kind}});
        rec().at(0x8003B3C4, "CarouselBusy", 1, [](uint8_t*, recomp_context* ctx) { return kit::r32(kit::arg_u32(ctx, 0) + 0xC0); });
        rec().at(0x80072844, "GetHandsNeeded", 1, [](uint8_t*, recomp_context* ctx) { return kit::r8(kit::arg_u32(ctx, 0) + 2); });
        rec().at(0x80044FE8, "HandsPicture", 2, [](uint8_t*, recomp_context* ctx) {
            kit::w32(kit::arg_u32(ctx, 1), 500 + kit::arg_u32(ctx, 0));
            return 1u;
        });
        rec().at(0x80045050, "SchoolPicture", 2, [](uint8_t*, recomp_context* ctx) {
            kit::w32(kit::arg_u32(ctx, 1), 600 + (kit::arg_u32(ctx, 0) & 0xFFFF));
            return 1u;
        });
        for (uint16_t id : {501, 502, 602, 603}) size_of(id, 12, 12);
        kit::w8(kittest::kKind, 3);
        kit::w32(kittest::kCombatRecord, 0);

        // Four members, alternating hands and school; each carries an item in all 15 places.
        party = members(kMembers);
        const std::pair<uint32_t, uint32_t> kinds[] = {{11, 1}, {12, 1}, {9, 1},  {19, 1}, {10, 1}, {14, 1},
                                                       {15, 1}, {13, 1}, {12, 2}, {17, 1}, {17, 2}, {17, 3}};
        std::vector<std::pair<uint16_t, uint16_t>> pictures;
        for (uint32_t k = 0; k < kMembers; k++) {
            const uint32_t m = party[k], xp = kit::r32(m + 0x14), list = kit::r32(m + 0x28);
            kit::w8(xp + 2, static_cast<uint8_t>(1 + k % 2));
            kit::w8(xp + 1, static_cast<uint8_t>(2 + k % 2));
            kit::w32(xp + 4, 1000 * (k + 2));
            hp_[m] = 10 + 10 * k;
            max_hp_[m] = 60;
            const uint16_t tag = static_cast<uint16_t>(k << 5);
            auto own = [&](uint16_t id) {
                pictures.push_back({static_cast<uint16_t>(id | tag), static_cast<uint16_t>(2000 + (id & 0xFF) + tag)});
                return item(static_cast<uint16_t>(id | tag));
            };
            kit::w32(m + 0x24, own(0x0301));
            const uint32_t pair = kit::alloc(8, 8);
            kit::w32(m + 0x20, pair);
            kit::w32(pair, own(0x0601));
            kit::w32(pair + 4, own(0x0602));
            for (const auto& [kind, n] : kinds) carried_[{list, kind, n}] = own(static_cast<uint16_t>(kind << 8 | n));
        }
        for (const auto& [id, pic] : pictures) {
            kit::w16(0x800DEB00 + 4 * kit::r32(0x800DEF78), id);
            kit::w16(0x800DEB00 + 4 * kit::r32(0x800DEF78) + 2, pic);
            kit::w32(0x800DEF78, kit::r32(0x800DEF78) + 1);
        }

        root = kit::call(game::WidgetGroupInit, new_widget(124)).u32();
        carousel = make_carousel();
        kit::call(game::WidgetAddChild, root, carousel);
        status = status_panel();
        kit::call(game::WidgetAddChild, root, status);
        doll_w = doll();
        kit::call(game::WidgetAddChild, root, doll_w);
        kit::call(game::RefreshCharacterPanel, status, party[0]);
        kit::call(game::EquipDollRefresh, doll_w, party[0]);
        frames();
        rec().clear();
    }

    // The carousel as its constructor lays it out, member 0 in front.
    uint32_t make_carousel() {
        const uint32_t c = kit::call(game::WidgetGroupInit, new_widget(200)).u32();
        kit::w32(c + game::mem::widget::vtable, kCarouselVtable);
        kit::call(game::InitTimedEffectList, c + 0xB8, 22);
        kit::w8(c + 0x7C, kMembers);
        kit::w8(c + 0x7D, 0);
        for (uint32_t i = 0; i < kMembers; i++) {
            const uint32_t p = kit::call(game::ImageWidgetInit, new_widget(), picture(700 + i)).u32();
            kit::call(game::WidgetSetPosition, p, 20 + 50 * i, 10 + i);
            kit::call(game::WidgetAddChild, c, p);
            kit::w32(c + 0x80 + 4 * i, p);
            kit::w16(c + 0xA0 + 2 * i, static_cast<uint16_t>(40 + 2 * i));
            kit::w16(c + 0xA8 + 2 * i, static_cast<uint16_t>(60 + 2 * i));
            const uint32_t name = text_box("Member" + std::to_string(i));
            kit::call(game::WidgetSetPosition, name, 30, 120);
            kit::w8(name + game::mem::widget::alpha, i == 0 ? 255 : 0);
            kit::call(game::WidgetAddChild, c, name);
            kit::w32(c + 0x90 + 4 * i, name);
        }
        const uint32_t first = kit::call(game::ImageWidgetInit, new_widget(), picture(501)).u32();
        kit::call(game::WidgetSetPosition, first, 200, 70);
        kit::w16(first + game::mem::widget::half_5e, 1);
        kit::call(game::WidgetAddChild, c, first);
        kit::w32(c + 0xB0, first);
        const uint32_t sp = kit::call(game::ImageWidgetInit, new_widget(), picture(602)).u32();
        kit::call(game::WidgetSetPosition, sp, 214, 70);
        kit::w16(sp + game::mem::widget::half_5e, 2);
        kit::call(game::WidgetAddChild, c, sp);
        kit::w32(c + 0xB4, sp);
        return c;
    }

    // The frames after a change: every child's update, then the page drawn from kGfx.
    uint32_t frames() {
        uint32_t end = 0;
        for (uint32_t f = 0; f < kFrames; f++) {
            kit::call(game::UpdateTimedEffects, carousel + 0xB8, 1);
            kit::call(game::func_8003C368, status);
            kit::call(game::UpdateTimedEffects, doll_w + 0x7C, 1);
            end = kit::call(game::RenderChildrenAltFont, root, kGfx, 0, 0, 320, 240).u32();
        }
        return end;
    }
    // The change to the next member, as the page makes it, and its frames.
    uint32_t change() {
        shown = (shown + 1) % kMembers;
        kit::call(game::PortraitCarouselSwitch, carousel, 0);
        kit::call(game::RefreshCharacterPanel, status, party[shown]);
        kit::call(game::EquipDollRefresh, doll_w, party[shown]);
        return frames();
    }
    uint32_t round() {
        uint32_t end = 0;
        for (uint32_t k = 0; k < kMembers; k++) end = change();
        rec().clear();  // the doubles' call records would otherwise grow without end
        return end;
    }
};

struct Scene {
    Page page;
    uint32_t end = 0;
    std::vector<DrawCall> draws;
    bool ok = true;
};

Scene& scene() {
    static Scene* s = nullptr;
    if (s != nullptr) return *s;
    s = new Scene;
    s->page.make();
    for (int i = 0; i < 2; i++) s->page.round();
    {
        widgetbench::DrawCapture capture(s->draws);
        s->page.round();
    }
    s->end = s->page.round();
    // Each change really animates: the carousel's entries (22 with both pictures replaced), the
    // doll's fade and the panel's all run.
    s->page.shown = (s->page.shown + 1) % kMembers;
    kit::call(game::PortraitCarouselSwitch, s->page.carousel, 0);
    kit::call(game::RefreshCharacterPanel, s->page.status, s->page.party[s->page.shown]);
    kit::call(game::EquipDollRefresh, s->page.doll_w, s->page.party[s->page.shown]);
    s->ok = kit::r32(s->page.carousel + 0xC0) == 22 && kit::r32(s->page.doll_w + 0x84) != 0 &&
            kit::r32(s->page.status + 0x98) != 0;
    for (uint32_t k = 1; k < kMembers; k++) s->page.frames(), s->page.change();
    s->page.frames();
    return *s;
}

void BM_PartyPageMemberChange(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) state.SkipWithError("the change animates nothing");
    for (auto _ : state) {
        if (s.page.round() != s.end) state.SkipWithError("display list end differs");
    }
    state.counters["draws"] = static_cast<double>(s.draws.size());
}
BENCHMARK(BM_PartyPageMemberChange);

void BM_BarePartyPageMemberChangeDraws(benchmark::State& state) {
    widgetbench::run_bare_draws(state, scene().draws, kGfx);
}
BENCHMARK(BM_BarePartyPageMemberChangeDraws);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.ratio("party page member change, 4 x (change + 17 frames), game / bare draws:", "BM_PartyPageMemberChange",
                   "BM_BarePartyPageMemberChangeDraws");
    return 0;
}
