// The world map screen: pieces only for set flags, their fade-in, the marker's pulse and
// colour, the edition's tint hook before the update, the destructor.
#include <gtest/gtest.h>

#include "game/hud/field_hud_fixture.h"
#include "maps/hooks.h"
#include "maps/maps.h"
#include "memory/memory.h"

namespace fieldhud {
namespace {

namespace ws = game::mem::world_map_screen;
constexpr uint32_t kData = 0x80297000;

// Four 16-bit fields, 8 bytes in all, in the order plant() writes them to a table entry.
struct Piece {
    uint16_t flag, picture, x, y;
};

class WorldMapTest : public FieldHudTest {
protected:
    void SetUp() override {
        FieldHudTest::SetUp();
        // Hooks outlive a single test, so they are cleared both here and in TearDown; a tint hook
        // left set would run in the next test's update.
        game::hooks::reset();
        // The screen's own fields follow the group's 124 bytes.
        screen_ = kit::call(game::WidgetGroupInit, kit::alloc(0x94, 8)).u32();
        // The update looks at this pointer as well as its argument: with 0 here the blink step
        // stays where it is.
        kit::w32(game::mem::smode_main_window, screen_);
        kit::w32(screen_ + 0x40, kData);
        // Zero lets the animation run; a nonzero word here holds the blink step.
        kit::w32(kData + 0x4C, 0);
        // View state 3 together with a zero map_screen is the combination in which the marker
        // shows, so tests start with it visible.
        kit::w16(game::mem::sky_state, 3);
        kit::w32(game::mem::map_screen, 0);
    }
    void TearDown() override {
        game::hooks::reset();
        FieldHudTest::TearDown();
    }
    // Writes the entries back to back and closes them with an all-zero one. Call it, and set
    // flags_, before open(), which builds the pieces from both.
    void plant(std::initializer_list<Piece> pieces) {
        uint32_t e = game::mem::piece_table;
        for (const Piece& p : pieces) {
            kit::w16(e, p.flag);
            kit::w16(e + 2, p.picture);
            kit::w16(e + 4, p.x);
            kit::w16(e + 6, p.y);
            e += 8;
        }
        kit::w32(e, 0);
        kit::w32(e + 4, 0);
    }
    // The constructor's colours, step and direction, and a marker.
    void open() {
        // The marker moves from a towards b in tenths, truncated per channel: 165/10 = 16, 158/10
        // = 15, 255/10 = 25. The fourth channel is 255 at both ends, so its step is 0 and the
        // marker stays opaque.
        const uint8_t a[4] = {0, 0, 0, 255}, b[4] = {165, 158, 255, 255};
        for (uint32_t i = 0; i < 4; i++) {
            kit::w8(screen_ + ws::colour_a + i, a[i]);
            kit::w8(screen_ + ws::colour_b + i, b[i]);
        }
        kit::w8(screen_ + ws::blink, 0);
        kit::w8(screen_ + ws::blink_step, 1);
        kit::w8(screen_ + ws::fade, 0);
        marker_ = new_image_widget(image_item(0, 16, 16));
        kit::w32(screen_ + ws::marker, marker_);
        kit::call(game::func_80049080, screen_);
    }
    // A slot is 8 bytes: the widget's address at +0, or 0 when its flag is not set, then x at +4
    // and y at +6.
    uint32_t slot(uint32_t i) const { return kit::r32(screen_ + ws::pieces) + 8 * i; }
    static std::array<uint8_t, 4> colour(uint32_t w) {
        return {kit::r8(w + 0x58), kit::r8(w + 0x59), kit::r8(w + 0x5A), kit::r8(w + 0x5B)};
    }
    void update() { kit::call(game::func_80049428, screen_); }

    uint32_t screen_ = 0, marker_ = 0;
};

TEST_F(WorldMapTest, PiecesOnlyForSetFlagsAtTheirPlacesTintedAndClear) {
    plant({{100, 7, 10, 20}, {101, 8, 30, 40}, {102, 9, 50, 60}});
    flags_[100] = flags_[102] = true;
    open();
    // The count covers table entries, not widgets: flag 101 is unset, yet its entry keeps an empty
    // slot, so slot indexes match table indexes.
    ASSERT_EQ(kit::r16(screen_ + ws::piece_count), 3u);
    EXPECT_EQ(kit::r32(slot(1)), 0u);
    std::vector<uint32_t> children;
    // The child list starts at +0x50 of the screen and is linked through +0x4C of each widget; it
    // must hold the built pieces in table order.
    for (uint32_t c = kit::r32(screen_ + 0x50); c != 0; c = kit::r32(c + 0x4C)) children.push_back(c);
    EXPECT_EQ(children, (std::vector<uint32_t>{kit::r32(slot(0)), kit::r32(slot(2))}));
    for (const auto& [i, picture, x, y] : {std::tuple{0u, 7u, 10, 20}, std::tuple{2u, 9u, 50, 60}}) {
        const uint32_t w = kit::r32(slot(i));
        EXPECT_EQ(pictures_[kit::r32(w + 0x6C)], picture);
        EXPECT_EQ(kit::rs16(w + 0x60), x);
        EXPECT_EQ(kit::rs16(w + 0x62), y);
        EXPECT_EQ(kit::r16(slot(i) + 4), static_cast<uint32_t>(x));
        EXPECT_EQ(kit::r16(slot(i) + 6), static_cast<uint32_t>(y));
        EXPECT_EQ(colour(w), (std::array<uint8_t, 4>{130, 80, 80, 0}));
    }
}

TEST_F(WorldMapTest, AnAllZeroFirstEntryGivesNoPieces) {
    plant({});
    open();
    EXPECT_EQ(kit::r16(screen_ + ws::piece_count), 0u);
    EXPECT_EQ(kit::r32(screen_ + ws::pieces), 0u);  // the heap's answer to a zero-byte block
    EXPECT_EQ(kit::r32(screen_ + 0x50), 0u);
    // With no slot block at all, the update still has to return normally.
    update();
}

TEST_F(WorldMapTest, StepRunsUpAndDownPiecesFadeInIn51FramesMarkerBlends) {
    plant({{100, 7, 10, 20}, {101, 8, 30, 40}});
    flags_[100] = true;
    open();
    std::vector<uint32_t> steps, alphas;
    for (int f = 0; f < 52; f++) {
        // Read before the update, because the marker is coloured from the old step and only then
        // does the step move.
        const uint32_t t = kit::r8(screen_ + ws::blink);
        update();
        // Colour from the step before this frame's move: A + ((B - A) / 10, truncated) x t.
        EXPECT_EQ(colour(marker_), (std::array<uint8_t, 4>{static_cast<uint8_t>(16 * t), static_cast<uint8_t>(15 * t),
                                                            static_cast<uint8_t>(25 * t), 255}))
            << f;
        steps.push_back(kit::r8(screen_ + ws::blink));
        alphas.push_back(kit::r8(kit::r32(slot(0)) + 0x5B));
    }
    // The step turns at 10 and at 0 without repeating either, so a full cycle takes 20 frames.
    EXPECT_EQ(std::vector<uint32_t>(steps.begin(), steps.begin() + 22),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2}));
    // Alpha grows by 5 a frame: 50 frames give 250, the 51st gives 255. The 52nd must stay at 255,
    // where an unclamped byte would wrap to 4.
    EXPECT_EQ(alphas[0], 5u);
    EXPECT_EQ(alphas[49], 250u);
    EXPECT_EQ(alphas[50], 255u);
    EXPECT_EQ(alphas[51], 255u);
}

TEST_F(WorldMapTest, MarkerHiddenOutsideViewState3OrWithTheMinimapAndHeldAnimationStands) {
    plant({});
    open();
    struct Case {
        int16_t state;
        uint32_t minimap;
        uint8_t alpha;
    } cases[] = {{3, 0, 255}, {2, 0, 0}, {3, 1, 0}};
    for (const Case& c : cases) {
        kit::w16(game::mem::sky_state, static_cast<uint16_t>(c.state));
        kit::w32(game::mem::map_screen, c.minimap);
        update();
        EXPECT_EQ(kit::r8(marker_ + 0x5B), c.alpha) << c.state << " " << c.minimap;
    }
    // Taken after the cases above have run their updates, so the checks below compare with the
    // current step, not with 0.
    const uint32_t t = kit::r8(screen_ + ws::blink);
    kit::w32(kData + 0x4C, 1);
    update();
    EXPECT_EQ(kit::r8(screen_ + ws::blink), t);
    kit::w32(game::mem::smode_main_window, 0);  // no screen: nothing moves
    // The hold is released again, so the missing screen is the only thing left that can stop the
    // step.
    kit::w32(kData + 0x4C, 0);
    update();
    EXPECT_EQ(kit::r8(screen_ + ws::blink), t);
}

TEST_F(WorldMapTest, TheTintHookRunsFirstWithTheScreen) {
    plant({{100, 7, 10, 20}});
    flags_[100] = true;
    open();
    // Static, so that the hook's lambda can reach them without a capture; a lambda with captures
    // would not convert to a plain function pointer.
    static uint32_t seen_screen, seen_alpha;
    game::hooks::set(game::hooks::maps::morva_map_pieces_tint, [](uint8_t* rdram, recomp_context* ctx) {
        seen_screen = static_cast<uint32_t>(ctx->gpr[reg::a0]);
        seen_alpha = recomp::mem_u8(rdram, seen_screen + ws::fade);
    });
    update();
    EXPECT_EQ(seen_screen, screen_);
    EXPECT_EQ(seen_alpha, 0u);  // before this frame's fade step
    // The fade still moves on by one step, so the hook runs ahead of the normal update and does
    // not replace it.
    EXPECT_EQ(kit::r8(screen_ + ws::fade), 5u);
}

TEST_F(WorldMapTest, DestructorFreesThePiecesAndChainsToTheGroup) {
    plant({});
    open();
    static uint32_t vtable_then;
    rec().at(game::fn::MapScreenFreePieces, "FreePieces", 1, [](uint8_t*, recomp_context* ctx) {
        vtable_then = kit::r32(kit::arg_u32(ctx, 0) + 0x78);
        return 0u;
    });
    // A value unlike the screen's real vtable, so the match below can only come from the
    // destructor's own write.
    kit::w32(screen_ + 0x78, 0x80123450);
    kit::call(game::func_80049710, screen_, 0);
    ASSERT_EQ(rec().calls_of("FreePieces").size(), 1u);
    EXPECT_EQ(rec().calls_of("FreePieces")[0].args[0], screen_);
    EXPECT_EQ(vtable_then, game::mem::world_map_screen_vtable);
}

}  // namespace
}  // namespace fieldhud
