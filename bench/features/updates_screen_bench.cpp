// One updates-screen frame with 1 MB of release notes that have not changed since the last
// frame, against the same frame with no notes plus a memcmp of 1 MB, in the same run: the
// notes are wrapped only when their text changes, and the status copy takes them only when
// the updater's serial says they are new, so a frame costs one comparison more than a frame
// without notes. Goal: within 1.2x.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "font_doubles.h"
#include "frame_budget.h"
#include "front_end/front_end.h"
#include "kit.h"
#include "saves/saves.h"
#include "updater/updater.h"

namespace {

using namespace fontbench;

constexpr uint32_t kTitleWord = 0x800D9590;

GAME_FUNC(nothing) { recomp::set_gpr32(ctx, reg::v0, 0); }

updater::UpdateStatus g_status;

std::string notes_1mb() {
    const char* words[] = {"Fixed", "the", "camera", "in", "caves;", "faster", "saves", "and", "a", "new", "help", "page.", "\n"};
    std::string t;
    t.reserve(1 << 20);
    for (unsigned i = 0; t.size() < (1u << 20); i++) {
        t += words[(i * 5) % (sizeof words / sizeof *words)];
        t += ' ';
    }
    t.resize(1 << 20);
    return t;
}

struct Screen {
    kit::Doubles doubles;
    recomp_context ctx{};
    explicit Screen(const std::string& notes) {
        kit::reset();
        plant_font(doubles, 4);
        doubles.at(0x8004E150, nothing);
        kit::w32(kTitleWord, 0x80500000);
        recomp::init_context(&ctx);
        recomp::set_gpr32(&ctx, reg::sp, kit::stack_top - 0x1000);
        g_status = {};
        g_status.state = updater::update_available;
        g_status.running_version = "1.1.0";
        g_status.new_version = "1.2.0";
        g_status.can_download = true;
        g_status.release_notes = notes;
        g_status.notes_serial = 1;
        morva::FrontEndServices s;
        // As the updater's copy: every field, the notes only when their serial is new.
        s.updater.update_status = [](updater::UpdateStatus& out) {
            std::string kept = std::move(out.release_notes);
            const bool same = out.notes_serial == g_status.notes_serial && kept.size() == g_status.release_notes.size();
            std::string notes = std::move(g_status.release_notes);
            out = g_status;
            g_status.release_notes = std::move(notes);
            out.release_notes = same ? std::move(kept) : g_status.release_notes;
        };
        morva::set_front_end_services(s);
        morva::front_end::reset_front_end();
        morva::front_end::open_title_updates();
        for (int i = 0; i < 6; i++) frame();
    }
    ~Screen() {
        morva::front_end::reset_front_end();
        morva::set_front_end_services({});
        morva::front_end::forget_text_advances();
    }
    uint32_t frame() { return morva::front_end::draw_updates_screen(kit::rdram(), &ctx, kList); }
};

void BM_UpdatesFrameUnchangedNotes(benchmark::State& state) {
    Screen screen(notes_1mb());
    for (auto _ : state) benchmark::DoNotOptimize(screen.frame());
}
BENCHMARK(BM_UpdatesFrameUnchangedNotes);

void BM_EmptyFramePlusMemcmp(benchmark::State& state) {
    const std::string a = notes_1mb(), b = a;
    Screen screen("");
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen.frame());
        benchmark::DoNotOptimize(std::memcmp(a.data(), b.data(), a.size()));
    }
}
BENCHMARK(BM_EmptyFramePlusMemcmp);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_budgets(argc, argv, {{"updates screen, 1 MB unchanged notes:", "BM_UpdatesFrameUnchangedNotes"}}, {{"updates frame, 1 MB unchanged notes / empty-notes frame + memcmp 1 MB",
                                                "BM_UpdatesFrameUnchangedNotes", "BM_EmptyFramePlusMemcmp"}});
}
