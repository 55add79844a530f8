// The hook slots: set by name, null and reset give the game's own back, an override lasts its
// scope, and every area's table is reached by the one reset.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "assets/hooks.h"
#include "audio/hooks.h"
#include "gfx/hooks.h"
#include "hud/hooks.h"
#include "hooks/hooks.h"
#include "libs/hooks.h"
#include "models/hooks.h"
#include "queues/hooks.h"
#include "widgets/hooks.h"
#include "world/hooks.h"

namespace {

namespace hooks = game::hooks;

// On a nonzero id the two give results that differ from each other and from the game's own, which
// returns the id, so one call shows which function is in the slot.
uint32_t doubled(uint32_t id) { return 2 * id; }
uint32_t tripled(uint32_t id) { return 3 * id; }
// Answers 1 where the game's own drawing hooks used below answer 0.
uint32_t drawn(uint8_t*, recomp_context*) { return 1; }

// The slots are global and outlive a test, so they are reset on both sides: before, against what
// ran earlier, and after, so that no replacement leaks into later tests.
class HooksTest : public ::testing::Test {
protected:
    void SetUp() override { hooks::reset(); }
    void TearDown() override { hooks::reset(); }
};

TEST_F(HooksTest, ASetHookRunsUntilNullPutsTheGamesOwnBack) {
    EXPECT_EQ(hooks::world::morva_sound_test(7), 7u);  // the game's own: the id itself
    hooks::set(hooks::world::morva_sound_test, doubled);
    EXPECT_EQ(hooks::world::morva_sound_test(7), 14u);
    EXPECT_EQ(hooks::world::morva_sound_test.current(), &doubled);
    hooks::set(hooks::world::morva_sound_test, nullptr);
    EXPECT_EQ(hooks::world::morva_sound_test(7), 7u);
    // Null is not stored as such: the slot holds the game's own function again, so a call needs no
    // null check.
    EXPECT_EQ(hooks::world::morva_sound_test.current(), hooks::world::morva_sound_test.own());
}

TEST_F(HooksTest, AnOverrideLastsItsScopeAndPutsBackWhatWasSet) {
    hooks::set(hooks::world::morva_sound_test, doubled);
    {
        hooks::Override outer(hooks::world::morva_sound_test, tripled);
        EXPECT_EQ(hooks::world::morva_sound_test(5), 15u);
        {
            // An override with null selects the game's own for the inner scope. When it ends, the
            // slot returns to what it held at that moment, tripled, and not to the default; the
            // values for 5 run 15, 5, 15 and then 10.
            hooks::Override inner(hooks::world::morva_sound_test, nullptr);
            EXPECT_EQ(hooks::world::morva_sound_test(5), 5u);
        }
        EXPECT_EQ(hooks::world::morva_sound_test(5), 15u);
    }
    EXPECT_EQ(hooks::world::morva_sound_test(5), 10u);
}

TEST_F(HooksTest, OneResetReachesTheHooksOfEveryArea) {
    // The three hooks belong to different tables, so a reset that stopped at the first table would
    // leave one of them set.
    hooks::set(hooks::world::morva_sound_test, doubled);
    hooks::set(hooks::widgets::morva_list_highlight, drawn);
    hooks::set(hooks::hud::morva_party_roster, drawn);
    std::set<std::string> areas;
    for (const hooks::Table* t = hooks::tables(); t != nullptr; t = t->next()) {
        EXPECT_GT(t->count(), 0) << t->area();
        // insert reports false for a name already in the set, which catches two tables registered
        // under one area.
        EXPECT_TRUE(areas.insert(t->area()).second) << t->area() << " registered twice";
    }
    EXPECT_TRUE(areas.count("world") && areas.count("widgets") && areas.count("hud"));

    hooks::reset();
    recomp_context ctx{};
    EXPECT_EQ(hooks::world::morva_sound_test(4), 4u);
    EXPECT_EQ(hooks::widgets::morva_list_highlight(nullptr, &ctx), 0u);
    EXPECT_EQ(hooks::hud::morva_party_roster(nullptr, &ctx), 0u);
}

TEST_F(HooksTest, TheGamesOwnGivesBackTheArgumentItNamesOrNothing) {
    recomp_context ctx{};
    // The slots that return a value must hand the right argument through: here the address, not
    // the trailing 1, and for the walk speed the signed -3.
    EXPECT_EQ(hooks::hud::morva_hud_edges_begin(nullptr, &ctx, 0x80400010u, 1), 0x80400010u);
    EXPECT_EQ(hooks::hud::morva_portrait_edges_end(nullptr, 0x80400020u), 0x80400020u);
    EXPECT_EQ(hooks::world::morva_walk_speed_begin(nullptr, 0x80100000u, -3), -3);
    EXPECT_EQ(hooks::widgets::morva_image_widget_draw(nullptr, &ctx), 0u);
}

// Where the loader, the free queue, the sound manager, the drawing and the model emitter ask a
// hook whether to go on, the game's own lets them: nothing is refused, kept or skipped.
TEST_F(HooksTest, TheGamesOwnLetsTheLoaderQueueSoundAndDrawingGoOn) {
    recomp_context ctx{};
    // Starting from 7 proves that the hook writes the 0 itself and does not merely leave the
    // register alone.
    ctx.gpr[reg::v0] = 7;
    hooks::audio::sound(nullptr, &ctx);
    EXPECT_EQ(ctx.gpr[reg::v0], 0) << "every sound plays";
    uint32_t end = 0x80400000u;
    // The answer that means go on differs by hook: true for the emitter and the texture check,
    // false for those that would take over the page, the read or the free. The emitter also
    // receives end by reference and must leave it unchanged.
    EXPECT_TRUE(hooks::models::emitter_start(nullptr, &ctx, 0x80410000u, end));
    EXPECT_EQ(end, 0x80400000u);
    EXPECT_TRUE(hooks::gfx::texture_ok(nullptr, 0x80400000u, 0x80410000u));
    EXPECT_FALSE(hooks::gfx::page_draw(nullptr, &ctx, &end));
    EXPECT_EQ(hooks::gfx::after_draw(nullptr, &ctx, 0x80400000u, 0x80400040u), 0x80400040u);
    EXPECT_EQ(hooks::gfx::item_icon(nullptr, &ctx, 12), 0u);
    EXPECT_FALSE(hooks::assets::read_data(nullptr, 0x80400000u, 16));
    EXPECT_FALSE(hooks::assets::extra_holder(nullptr, 3));
    EXPECT_FALSE(hooks::queues::queue_free(nullptr, &ctx, 0x80400000u, 0x80400100u, 1, 1));

    std::set<std::string> areas;
    // Walks the registered tables again for the areas the reset test does not name; an area whose
    // table was never linked in would be absent here.
    for (const hooks::Table* t = hooks::tables(); t != nullptr; t = t->next()) areas.insert(t->area());
    for (const char* area : {"assets", "audio", "gfx", "libs", "models", "queues"})
        EXPECT_TRUE(areas.count(area)) << area;
}

TEST_F(HooksTest, EachHookKnowsItsNameAndSaysWhatItReceives) {
    EXPECT_STREQ(hooks::widgets::morva_list_highlight.name(), "morva_list_highlight");
    EXPECT_STREQ(hooks::world::morva_actor_fade.name(), "morva_actor_fade");
    // The length check only makes sure that a real description is present, without fixing its
    // wording.
    EXPECT_GT(std::strlen(hooks::widgets::morva_list_highlight.about()), 20u);
}

}  // namespace
