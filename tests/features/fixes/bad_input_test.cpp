// Every hook given pointers that are no game pointers, in every register and game word it
// follows: the game's behaviour, and nothing written (a write outside console memory would
// stop the test; the sanitizer build watches the rest).
#include "fixes_fixture.h"
#include "memory/bounds.h"
#include "combat_screens/hooks.h"
#include "controller/hooks.h"
#include "events/hooks.h"
#include "hud/hooks.h"
#include "objects/hooks.h"
#include "screens/hooks.h"
#include "widgets/hooks.h"
#include "world/hooks.h"

namespace {

using namespace fixtest;

class BadInputTest : public FixesTest {
protected:
    // Every argument register and the words the hooks follow set to `p`.
    void poison(uint32_t p) {
        for (int r : {reg::a0, reg::a1, reg::a2, reg::a3, reg::s0, reg::s1, reg::s3, reg::s5, reg::v0})
            recomp::set_gpr32(&ctx_, r, p);
        for (uint32_t a : {0x800E0BF0u, 0x800D8130u, 0x800D9558u, 0x800E3170u, 0x800E3148u, 0x800D9590u})
            kit::w32(a, p);
        kit::w8(0x800E3144, 200);
        kit::w8(0x800D80C8, 3);
    }
};

TEST_F(BadInputTest, NoHookFollowsAPointerOutsideGameMemory) {
    namespace m = game::hooks::models;
    g_fast_forward = true;
    g_stick_x = g_stick_y = 1;
    testing::internal::CaptureStdout();  // the damaged models' lines
    // Each value fails in its own way: null, a small offset from null, an odd address, an aligned
    // one outside game memory, one just below 0xA0000000, and one where adding a field offset of
    // 0x10 or more wraps past 32 bits.
    for (uint32_t p : {0x00000000u, 0x00000004u, 0x80000001u, 0x80E6A000u, 0x9FFFFFFCu, 0xFFFFFFF0u}) {
        SCOPED_TRACE(p);
        morva::reset_fixes();
        poison(p);
        game::hooks::controller::input_begin(kit::rdram(), 0);
        EXPECT_EQ(game::hooks::controller::input_end(kit::rdram(), p, 1), 1u);
        EXPECT_EQ(game::hooks::controller::input_end(kit::rdram(), p, 0), 0u);
        game::hooks::combat_screens::morva_combat_pace(kit::rdram(), &ctx_);
        // Fast forward is on, yet the pace stays at one step when the game's words cannot be
        // followed.
        EXPECT_EQ(morva::combat_steps(), 1);
        game::hooks::combat_screens::morva_note_stick_vector(kit::rdram(), &ctx_);
        game::hooks::combat_screens::morva_stick_scale(kit::rdram(), &ctx_);
        game::hooks::combat_screens::morva_flags_fix(kit::rdram(), &ctx_);
        game::hooks::world::morva_camera_limits(kit::rdram(), &ctx_);
        game::hooks::objects::morva_camera_position(kit::rdram(), &ctx_);
        game::hooks::objects::morva_camera_wall(kit::rdram(), &ctx_);
        game::hooks::world::morva_camera_lift(kit::rdram(), &ctx_);
        // With no actor to follow, the fade is just the low byte of the given value: 0x1C0 & 0xFF
        // is 0xC0.
        EXPECT_EQ(game::hooks::world::morva_actor_fade(kit::rdram(), p, p, 10.0f, 0x1C0), 0xC0u);
        game::hooks::world::morva_prop_lod_distance(kit::rdram(), &ctx_);
        game::hooks::world::morva_prop_list(kit::rdram(), &ctx_);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::v0]), p);
        uint32_t gfx = p;
        EXPECT_FALSE(m::emitter_start(kit::rdram(), &ctx_, p, gfx));
        m::emitter_matrix(kit::rdram(), &ctx_, p, p, gfx);
        m::emitter_end(kit::rdram(), &ctx_, p, gfx);
        EXPECT_FALSE(m::motion(kit::rdram(), &ctx_, p, true));
        m::branch_log(kit::rdram(), &ctx_, p, true);
        m::animation_step(kit::rdram(), &ctx_, p);
        EXPECT_EQ(game::hooks::world::morva_anim_frame_one(kit::rdram(), p, 3), 3u);
        game::hooks::world::morva_anim_sound_keys(kit::rdram(), &ctx_, p, 3);
        // The hooks above may have changed registers and game words, so the bad pointer is planted
        // again; otherwise the next hooks could run on other values.
        poison(p);
        game::hooks::events::morva_refpoint_fallback(kit::rdram(), &ctx_);
        poison(p);
        morva::morva_dialogue_band_cover(kit::rdram(), &ctx_);
        game::hooks::widgets::morva_field_popups(kit::rdram(), &ctx_);
        EXPECT_FALSE(morva::widget_in_tree(kit::rdram(), p));
        EXPECT_FALSE(morva::combat_picture_variant(kit::rdram()));
        game::hooks::events::morva_journal_dump(kit::rdram(), &ctx_);
    }
    testing::internal::GetCapturedStdout();
}



TEST_F(BadInputTest, DrawingFixesFollowNoPointerOutsideGameMemory) {
    kit::Recorder rec;
    // Every game routine the drawing fixes call answers the poisoned pointer.
    static uint32_t s_p = 0;
    // The answer comes from a lambda without captures, which can still read the static s_p. That
    // lets the answers change with each pass of the loop while the routines are registered once.
    for (uint32_t a : {0x8009A7E8u, 0x8008EEDCu, 0x800AF570u, 0x8006E93Cu, 0x8006E8D4u, 0x8007B4FCu, 0x80085A80u,
                       0x8009A814u, 0x8009CBE8u, 0x800432B4u, 0x800AD61Cu, 0x800B2928u})
        rec.at(a, "game", 4, [](uint8_t*, recomp_context*) { return s_p; });
    g_settings.redrawn_art = true;
    for (uint32_t p : {0x00000000u, 0x00000004u, 0x80000001u, 0x80E6A000u, 0x9FFFFFFCu, 0xFFFFFFF0u}) {
        SCOPED_TRACE(p);
        s_p = p;
        morva::reset_fixes();
        poison(p);
        for (uint32_t a : {0x800E3160u, 0x800E314Cu, 0x800E2980u, 0x800E2B30u, 0x800E303Cu, 0x800D963Cu})
            kit::w32(a, p);
        // This has to come after poison, which sets the same byte to 3; the drawing hooks are run
        // in mode 1.
        kit::w8(0x800D80C8, 1);
        // A cursor in console memory with room is written (display lists live anywhere there).
        const bool room = (p & 3u) == 0 && game::mem::in_console_memory(p, 1024);
        // Where the pointer is not word-aligned or lacks 1024 bytes of console memory, a hook must
        // hand the cursor back as it got it. Where there is room the cursor may move on, so
        // nothing is asked of it.
        const auto same = [&](uint32_t r) {
            if (!room) { EXPECT_EQ(r, p); }
        };
        same(game::hooks::hud::morva_hud_edges_begin(kit::rdram(), &ctx_, p, 1));
        same(game::hooks::hud::morva_hud_edges_end(kit::rdram(), &ctx_, p));
        same(game::hooks::combat_screens::morva_frame_edges_begin(kit::rdram(), &ctx_, p, p));
        same(game::hooks::combat_screens::morva_combat_frames(kit::rdram(), &ctx_, p));
        same(game::hooks::combat_screens::morva_bar_edges_begin(kit::rdram(), &ctx_, p, 200));
        same(game::hooks::combat_screens::morva_bar_edges_end(kit::rdram(), &ctx_, p));
        same(game::hooks::hud::morva_portrait_edges_begin(kit::rdram(), p));
        game::hooks::combat_screens::morva_combat_panels_shift(kit::rdram(), &ctx_);
        game::hooks::combat_screens::morva_combat_panels_unshift(kit::rdram(), &ctx_);
        morva::morva_map_edges_begin(kit::rdram(), &ctx_);
        morva::morva_menu_view_range(kit::rdram(), &ctx_);
        game::hooks::world::morva_storm(kit::rdram(), &ctx_);
        game::hooks::combat_screens::morva_note_combat_menu(kit::rdram(), p, 1);
        game::hooks::combat_screens::morva_combat_menu_hint(kit::rdram(), &ctx_);
        EXPECT_EQ(morva::field_prompt_kind(kit::rdram()), 0u);
        EXPECT_EQ(game::hooks::screens::morva_title_back(kit::rdram(), &ctx_), 0u);
        morva::morva_menu_rows_fix(kit::rdram(), &ctx_);
        morva::morva_item_row_icon(kit::rdram(), &ctx_);
        game::hooks::hud::morva_note_item_picture(kit::rdram(), &ctx_);
        EXPECT_EQ(game::hooks::gfx::item_icon(kit::rdram(), &ctx_, 0x35E9), 0u);
        // The variant's first id has 16 bits, so a0 gets the low half of p to match it: 0x80E6A000
        // gives 0xA000. Once the hook has noted that picture, the icon lookup for 0x35C3 returns
        // p, the value the game's routines answer here, where the lookup for 0x35E9 above gave 0.
        morva::set_item_picture_variants({{static_cast<uint16_t>(p), 0x35C3, 1}});
        ctx_.gpr[reg::a0] = p & 0xFFFF;
        game::hooks::hud::morva_note_item_picture(kit::rdram(), &ctx_);
        EXPECT_EQ(game::hooks::gfx::item_icon(kit::rdram(), &ctx_, 0x35C3), p);
        EXPECT_EQ(morva::apply_portrait_state(kit::rdram(), p, 4, true, 4), -1);
        morva::morva_save_slot_portrait(kit::rdram(), p);
        morva::morva_wide_span(kit::rdram(), p);
        same(morva::morva_title_branding(kit::rdram(), &ctx_, p, 0, 0, 1, 1, 0));
        morva::TileClip clip;
        clip.start = p;
        clip.sp = p;
        clip.title_card = true;
        morva::set_tile_clip(clip);
        // For 0xFFFFFFF0 the end wraps to 0xF0 and lies below the start, so the callee cannot
        // count on the start coming first.
        const uint32_t end = game::hooks::gfx::after_draw(kit::rdram(), &ctx_, p, p + 0x100);
        if (!room) { EXPECT_EQ(end, p + 0x100); }
    }
}

// In each case one thing is wrong and the rest is good. 64 x 65 is 4160 texels, one row more than
// 64 x 64, and the pixel block is exactly that long, so the refusal comes from the size and not
// from running off the block. The palette at 0xFFFFFE00 is the one whose 512 bytes end at 2^32,
// where a 32-bit end address becomes 0.
TEST_F(BadInputTest, PicturesWithBadAddressesOrTooManyTexelsAreLeftAlone) {
    const uint32_t good_palette = game_alloc(512), good_pixels = game_alloc(4160);
    const struct {
        uint16_t w, h;
        uint32_t palette, pixels;
    } cases[] = {{40, 40, 0x80E6A000, good_pixels}, {40, 40, good_palette, 0x9FFFFFFC}, {40, 40, good_palette + 2, good_pixels},
                 {64, 65, good_palette, good_pixels}, {0, 40, good_palette, good_pixels}, {40, 40, 0xFFFFFE00, good_pixels}};
    for (const auto& c : cases) {
        const uint32_t record = game_alloc(0x20);
        kit::w16(record + 0x08, 4);
        kit::w16(record + 0x0A, c.w);
        kit::w16(record + 0x0C, c.h);
        kit::w32(record + 0x10, c.palette);
        kit::w32(record + 0x14, c.pixels);
        EXPECT_EQ(morva::apply_portrait_state(kit::rdram(), record, 4, true, 4), -1) << c.w << "x" << c.h;
    }
    for (uint32_t i = 0; i < 4160; i++) EXPECT_EQ(kit::r8(good_pixels + i), 0) << i;
}

TEST_F(BadInputTest, TheClipWalkStaysInsideItsCommandsAndMemory) {
    // Foreign commands, half rectangles at the end, and bounds that make no sense.
    const uint32_t list = game_alloc(0x200);
    uint32_t seed = 12345;
    // Every third command starts with 0xE4 and the two after it with 0xE1, while the full triple
    // written below goes 0xE4, 0xE1, 0xF1. The second words are arbitrary, and the fixed seed
    // makes the same list on each run.
    for (uint32_t i = 0; i < 0x1E8; i += 4) {
        seed = seed * 1103515245u + 12345u;
        kit::w32(list + i, (i % 24 == 0) ? (0xE4000000u | (seed >> 8)) : (i % 8 == 0 ? (0xE1000000u | seed >> 16) : seed));
    }
    kit::w32(list + 0x1E8, 0xE4000000u | 40u << 12 | 40u);
    kit::w32(list + 0x1F0, 0xE1000000u);
    kit::w32(list + 0x1F8, 0xF1000000u);
    const uint32_t last = kit::r32(list + 0x1EC);
    morva::TileClip clip;
    clip.left = 16, clip.top = 16, clip.right = 200, clip.bottom = 200;
    // A rectangle is three commands of eight bytes. The one at 0x1E8 ends at 0x200, but the walk
    // is told to stop at 0x1F8, so its third command is out of bounds and its second word must
    // stay as it was.
    morva::clip_texture_rectangles(kit::rdram(), list, list + 0x1F8, clip);  // the last one runs past the end
    EXPECT_EQ(kit::r32(list + 0x1EC), last);
    // The end before the start, a start off the word grid, a range at the very top of the address
    // space, and one of nearly 512 MiB: the walk returns 0 for each.
    for (const auto& [start, end] : std::vector<std::pair<uint32_t, uint32_t>>{
             {list + 0x100, list}, {list + 2, list + 0x100}, {0xFFFFFF00u, 0xFFFFFFF8u}, {0x80000000u, 0x9FFFFFF8u}})
        EXPECT_EQ(morva::clip_texture_rectangles(kit::rdram(), start, end, clip), 0u);
}

}  // namespace
