// One combat frame of the edition's HUD (a 12-turn strip fitted at 16:9 with the HUD at the
// edges, the description box on its kept wrap, one set of hit-point rows) against the same
// picture and text calls made directly at positions worked out beforehand, in the same run.
// The goal: within 2x.
#include <benchmark/benchmark.h>

#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "kit.h"
#include "menus_hud/menus_hud.h"
#include "overlay/overlay.h"
#include "ratio_reporter.h"
#include "saves/saves.h"

namespace {

namespace mh = morva::menus_hud;
namespace fe = morva::front_end;

// Compares a full combat HUD frame with the same drawing done by direct calls. plant writes a
// fight, a menu and a hit-point bar into emulated memory and replaces game routines with cheap
// doubles; Frame adds the services and starts the round, and its draw passes one display-list
// cursor through the strip, the description and the rows. The anchor uses a Frame too, taking its
// wrapped lines from a drawn frame before timing starts. Each timed frame begins again at kGfx and
// so overwrites the last.
constexpr uint32_t kFont = 0x80300000, kRecord = 0x80400000, kList = 0x80406000, kPeople = 0x80410000;
constexpr uint32_t kMenu = 0x80430000, kListWidget = 0x80430100, kData = 0x80430200, kEntries = 0x80430300,
                   kEntry = 0x80430400, kBlock = 0x80440000, kArray = 0x80448000;
constexpr uint32_t kBar = 0x80450000, kChildA = 0x80450100, kChildB = 0x80450200, kParty = 0x80450300,
                   kMember = 0x80450400, kStats = 0x80450500;
constexpr uint32_t kGfx = 0x80500000;
constexpr int kTurns = 12;
const char* const kDescription = "Rest a while and gather your breath for the next blow of the fight";

morva::FixesSettings wide() {
    morva::FixesSettings s;
    s.aspect_mode = 1;
    s.aspect_ratio = 16.0 / 9.0;
    s.hud_at_edges = true;
    return s;
}

GAME_FUNC(answer_zero) { recomp::set_gpr32(ctx, reg::v0, 0); }
// Hands the first argument back, so a caller that passes its cursor and takes the result goes on
// where it was.
GAME_FUNC(answer_cursor) { recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a0])); }
GAME_FUNC(answer_twelve) { recomp::set_gpr32(ctx, reg::v0, 12); }
// Answers with the table of 18 string pointers, not with the packed block the strings lie in.
GAME_FUNC(answer_block) { recomp::set_gpr32(ctx, reg::v0, kArray); }
// Widths depend only on the character: a space is 3, 'A' (65) is 3 and 'e' (101) is 4, never more
// than 7, so the text wraps the same way in both benchmarks.
GAME_FUNC(text_width) {
    const uint8_t c = kit::r8(static_cast<uint32_t>(ctx->gpr[reg::a1]));
    recomp::set_gpr32(ctx, reg::v0, c == ' ' ? 3u : 3u + c % 5u);
}
// The second argument points to a cell that holds the cursor. Writing one 8-byte command and
// moving the cell on gives each glyph the same small cost and keeps the list contiguous.
GAME_FUNC(draw_char) {
    const uint32_t cell = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const uint32_t at = kit::r32(cell);
    kit::w32(at, 0xE4000000u);
    kit::w32(at + 4, static_cast<uint32_t>(ctx->gpr[reg::a3]));
    kit::w32(cell, at + 8);
}

void plant(kit::Doubles& doubles) {
    for (uint32_t a : {0x8005F4D0u, 0x8005F024u, 0x8005F074u, 0x8006EA54u, 0x800AA5D4u, 0x800835C4u})
        doubles.at(a, answer_zero);
    doubles.at(0x8009A814, answer_cursor);
    doubles.at(0x800AB308, text_width);
    doubles.at(0x800AA6E8, draw_char);
    doubles.at(0x800AA96C, draw_char);
    doubles.at(0x8007B4FC, answer_twelve);
    doubles.at(0x8007B4D0, answer_twelve);
    doubles.at(0x80083450, answer_block);
    kit::w32(0x800D8068, 640);
    kit::w32(0x800D806C, 480);
    kit::w32(0x800D968C, kFont);
    // A fight of 12 turns, the first being played.
    kit::w32(0x800E0BF0, kRecord);
    kit::w8(kRecord + 0x01, kTurns);
    kit::w8(kRecord + 0x30, kTurns);
    kit::w32(kRecord + 0x38, kList);
    // Each combatant has 0x100 bytes, with a sub-block at 0x80 reached through the pointer at
    // 0x40. The order bytes run from 0 to 11, so turn i belongs to combatant i.
    for (uint32_t i = 0; i < kTurns; i++) {
        const uint32_t c = kPeople + 0x100 * i;
        kit::w32(c + 0x40, c + 0x80);
        kit::w16(c + 0x80, static_cast<uint16_t>(0x100 + i));
        kit::w32(kRecord + 0x52D0 + 4 * i, c);
        kit::w8(kList + i, static_cast<uint8_t>(i));
    }
    kit::w32(kRecord + 0x2C, kPeople);
    kit::w32(kPeople + 0x80 + 0x18, kStats);
    kit::w8(0x800D9454, 5);
    // The combat menu with "rest" highlighted, and the skill texts it describes.
    kit::w32(0x800E3170, kMenu);
    kit::w32(kMenu + 0x7C, kListWidget);
    kit::w16(kListWidget + 0x60, 20);
    kit::w16(kListWidget + 0x62, 150);
    kit::w16(kListWidget + 0x74, 100);
    kit::w16(kListWidget + 0x72, 60);
    kit::w32(kListWidget + 0x40, kData);
    kit::w32(kData + 0x18, kEntries);
    kit::w16(kData + 0x20, 1);
    kit::w32(kEntries, kEntry);
    kit::w32(kEntry + 0x18, 0x800889E8);
    kit::w8(kBlock, 0);
    kit::w8(kBlock + 1, 18);
    uint32_t at = kBlock + 2;
    // Strings are packed as a length byte that counts the terminator, the text and a zero: 66
    // characters give a length of 67 and a step of 68. All 18 are alike, so the text is the same
    // whichever one is picked.
    for (uint32_t i = 0; i < 18; i++) {
        const std::string t = kDescription;
        kit::w8(at, static_cast<uint8_t>(t.size() + 1));
        kit::write_string(at + 1, t);
        kit::w32(kArray + 4 * i, at + 1);
        at += 2 + static_cast<uint32_t>(t.size());
    }
    // The hit-point bar of the second member.
    kit::w32(kBar + 0x80, kChildA);
    kit::w32(kBar + 0x8C, kChildB);
    kit::w16(kChildA + 0x60, 40);
    kit::w16(kChildA + 0x62, 100);
    kit::w8(kChildA + 0x5B, 255);
    kit::w32(0x800D9684, kParty);
    kit::w32(kParty + 4, kMember);
    kit::w32(kMember + 0x18, kStats);
    kit::w8(0x800DE9F0, 1);
}

// The fight's combat-log.txt goes to the settings folder: a scratch folder here, not the
// folder the benchmark runs in.
kit::TempDir* g_settings_dir = nullptr;
std::filesystem::path settings_folder() { return g_settings_dir->path(); }

struct Frame {
    // Declared first and so destroyed last: the folder is still there while the destructor resets
    // the HUD.
    kit::TempDir settings_dir;
    recomp_context ctx{};
    kit::Doubles doubles;
    Frame() {
        kit::reset();
        morva::FixesServices f;
        f.settings = wide;
        morva::set_fixes_services(f);
        // Set before the services that read it are installed, and cleared only after they are
        // removed.
        g_settings_dir = &settings_dir;
        morva::MenusHudServices m;
        m.settings.settings_folder = settings_folder;
        morva::set_menus_hud_services(m);
        plant(doubles);
        recomp::init_context(&ctx);
        recomp::set_gpr32(&ctx, reg::sp, kit::stack_top - 0x1000);
        mh::reset_menus_hud();
        morva::reset_fixes();
        mh::morva_combat_round(0);
        morva::upload_ui_art(kit::rdram());
    }
    ~Frame() {
        mh::reset_menus_hud();
        morva::reset_fixes();
        morva::set_fixes_services({});
        morva::set_menus_hud_services({});
        g_settings_dir = nullptr;
    }
    // Each drawing step starts at the cursor the one before returned. The menu is noted before its
    // hint and description, and the bar is passed in a0, so it is set just before the call that
    // begins it.
    uint32_t draw() {
        uint32_t c = mh::morva_turn_order(kit::rdram(), &ctx, kGfx);
        morva::morva_note_combat_menu(kit::rdram(), kMenu, 0);
        morva::morva_combat_menu_hint(kit::rdram(), &ctx);
        c = mh::draw_combat_description(kit::rdram(), &ctx, c);
        recomp::set_gpr32(&ctx, reg::a0, kBar);
        game::morva_hp_bar_begin(kit::rdram(), &ctx);
        return mh::morva_hp_bar_rows(kit::rdram(), &ctx, c);
    }
};

void BM_CombatHudFrame(benchmark::State& state) {
    Frame f;
    f.draw();  // the pictures found, the wrap made
    for (auto _ : state) benchmark::DoNotOptimize(f.draw());
}
BENCHMARK(BM_CombatHudFrame);

// The anchor: the pictures the strip draws and the texts the box and the rows draw, at their
// places worked out once.
void BM_DirectCalls(benchmark::State& state) {
    Frame f;
    std::vector<mh::TurnStripEntry> round(kTurns);
    for (uint32_t i = 0; i < kTurns; i++) round[i] = {kPeople + 0x100 * i, 0, i == 0, i};
    const mh::TurnStripLayout layout = mh::fit_turn_strip(round, {}, 1, 16.0f / 9.0f, true);
    struct Art {
        int index;
        float x, y, s;
    };
    std::vector<Art> art;
    // Layout units are those of a 320 x 240 screen; the factors of 2 take them to the planted 640
    // x 480.
    const float sx = 2, sy = 2, half = layout.width * layout.scale / 2;
    for (const auto& item : layout.items) {
        const char* name = item.kind == mh::round_marker ? "to_end_l"
                           : item.kind == mh::end_cap    ? "to_end_r"
                           : item.kind == mh::more_marker ? "to_plate"
                           : item.entry && item.entry->current ? "to_gold"
                                                                : "to_slot";
        const mh::PlateGeometry& g = mh::plate_geometry(name);
        // Centres the strip on 160, then scales: with width 200, scale 1, no shift and x = 0, the
        // place is 60, drawn at 120. The stored scale is still in layout units, so the draw call
        // multiplies it by sx and sy.
        art.push_back({g.index, (160 - half + layout.shift + layout.scale * item.x) * sx,
                       (16 - layout.scale * g.anchor_y) * sy, layout.scale});
    }
    // The box keeps its wrap from a drawn frame: one frame drawn, as the HUD's own benchmark
    // does, gives the lines the anchor draws.
    f.draw();
    const std::vector<std::string> lines = mh::combat_description_lines();
    // Without lines the anchor would draw less than the HUD and the ratio would mean nothing, so
    // the run stops before the loop.
    if (lines.empty()) return state.SkipWithError("the description box kept no lines");
    const std::vector<std::string> rows = {"END", "12 / 12", "STA", "12 / 12", "VIG", "12 / 12"};
    for (auto _ : state) {
        uint32_t c = kGfx;
        for (const Art& a : art) {
            c = fe::emit_sprite_mode(kit::rdram(), c, 0xFFFFFFFFu);
            c = morva::draw_ui_art(kit::rdram(), c, a.index, a.x, a.y, a.s * sx, a.s * sy);
        }
        c = mh::draw_turn_digits(kit::rdram(), c, "1", 130, 12, layout.scale, sx, sy);
        // Both passes draw the same text at the same places, since y starts again at 170 each
        // time.
        for (int pass = 0; pass < 2; pass++) {
            float y = 170;
            for (const std::string& l : lines) {
                fe::draw_game_text_run(kit::rdram(), &f.ctx, kFont, c, l, 123, y, 0.72f);
                y += 8;
            }
            fe::draw_game_text_run(kit::rdram(), &f.ctx, kFont, c, "Stamina   3 / 12", 135, y + 3, 0.72f);
        }
        float y = 85;
        // Even entries are labels at x = 72 and odd ones values at 110; y moves only after a
        // value, giving 85, 92.5 and 100.
        for (std::size_t r = 0; r < rows.size(); r++) {
            fe::draw_game_text_run(kit::rdram(), &f.ctx, kFont, c, rows[r], r % 2 ? 110.0f : 72.0f, y, 0.75f);
            if (r % 2) y += 7.5f;
        }
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_DirectCalls);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"combat HUD frame / the same calls made directly", "BM_CombatHudFrame", "BM_DirectCalls", 2}});
}
