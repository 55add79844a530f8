// The pause menu's hooks for the bestiary label: down from the list's end highlights it once,
// up takes the highlight off, choosing it opens the book; each with its menu sound.
#include "bestiary_fixture.h"

namespace {

using namespace btest;

class PauseMenuTest : public BestiaryTest {
protected:
    uint32_t menu = 0, list = 0, first = 0, last = 0;
    void SetUp() override {
        BestiaryTest::SetUp();
        // Six arguments are recorded: args[0] to args[3] come from registers, args[4] and args[5]
        // from the caller's stack.
        rec->at(0x8004E150, "PlaySoundEffect", 6);
        menu = alloc(0x80);
        list = alloc(0x10);
        first = alloc(0x10);
        last = alloc(0x10);
        // The menu points at its list at +0x40. The list's first word is the current entry, +4 the
        // last and +8 the first; current starts equal to last, so a press of down is already at
        // the end.
        kit::w32(menu + 0x40, list);
        kit::w32(list + 4, last);
        kit::w32(list + 8, first);
        kit::w32(list, last);
        ctx.gpr[reg::a1] = menu;
    }
    // The hook's answer (v0); the caller's stack pointer is kept.
    uint32_t press(void (*hook)(uint8_t*, recomp_context*)) {
        const uint64_t sp = ctx.gpr[reg::sp];
        // 9 is neither answer, so a 0 or 1 read back must have been written by the hook.
        ctx.gpr[reg::v0] = 9;
        hook(kit::rdram(), &ctx);
        EXPECT_EQ(ctx.gpr[reg::sp], sp);
        return recomp::gpr32(&ctx, reg::v0);
    }
    // Sound id and its first stack value, per call.
    std::vector<std::pair<uint32_t, uint32_t>> sounds() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& c : rec->calls_of("PlaySoundEffect")) {
            EXPECT_EQ(c.args[0], 0x800D9380u);
            EXPECT_EQ(c.args[3], 0x3F800000u) << "volume 1.0";
            EXPECT_EQ(c.args[5], 0u);
            out.emplace_back(c.args[1], c.args[4]);
        }
        return out;
    }
};

TEST_F(PauseMenuTest, DownUpAndChoose) {
    morva::BestiaryBookState& book = morva::bestiary_book();
    // An answer of 0 leaves the press to the game, 1 means the hook has dealt with it.
    EXPECT_EQ(press(morva::morva_pause_menu_up), 0u) << "nothing highlighted: the game's own";
    EXPECT_EQ(press(morva::morva_pause_menu_choose), 0u);
    EXPECT_EQ(press(morva::morva_pause_menu_down), 1u);
    EXPECT_TRUE(book.highlighted);
    // Highlighting stores the list's current entry, which is the last one here.
    EXPECT_EQ(morva::remembered_pause_entry(), last);
    EXPECT_EQ(press(morva::morva_pause_menu_down), 1u) << "again: handled, no second sound";
    EXPECT_EQ(sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{1851, 30}}));

    EXPECT_EQ(press(morva::morva_pause_menu_up), 1u);
    EXPECT_FALSE(book.highlighted);
    EXPECT_EQ(kit::r32(list), last) << "the current entry stays";
    // Taking the highlight off adds one sound to the one from going down.
    EXPECT_EQ(sounds().size(), 2u);

    press(morva::morva_pause_menu_down);
    // A selection other than 0 is planted so that the reset on opening can be seen.
    book.selection = 5;
    EXPECT_EQ(press(morva::morva_pause_menu_choose), 1u);
    EXPECT_TRUE(book.open);
    EXPECT_EQ(book.previous_buttons, -1);
    EXPECT_EQ(book.selection, 0);
    // Opening blocks the input once; the size check further down shows that choosing again on an
    // open book adds no second block.
    EXPECT_EQ(g_blocks, std::vector<bool>{true});
    EXPECT_EQ(sounds().back(), (std::pair<uint32_t, uint32_t>{1856, 60}));
    // With the book open none of the three presses may make a sound, so the count taken here has
    // to hold to the end.
    const std::size_t made = sounds().size();
    EXPECT_EQ(press(morva::morva_pause_menu_up), 1u) << "an open book swallows up";
    EXPECT_EQ(press(morva::morva_pause_menu_down), 0u) << "an open book leaves down to the game";
    EXPECT_EQ(press(morva::morva_pause_menu_choose), 1u);
    EXPECT_EQ(sounds().size(), made);
    EXPECT_EQ(g_blocks.size(), 1u);

    morva::reset_bestiary_book();
    // Resetting the book also drops the remembered entry, so no address from an old menu stays
    // behind.
    EXPECT_EQ(morva::remembered_pause_entry(), 0u);
}

TEST_F(PauseMenuTest, DownElsewhereIsTheGames) {
    // Each step breaks the path to the last entry earlier than the one before: a current entry
    // that is not the last, then a misaligned list pointer, then a null menu. The hook has to
    // check every link before it follows it.
    kit::w32(list, first);
    EXPECT_EQ(press(morva::morva_pause_menu_down), 0u) << "not on the list's end";
    kit::w32(menu + 0x40, 0x80000402);
    EXPECT_EQ(press(morva::morva_pause_menu_down), 0u) << "no list record";
    ctx.gpr[reg::a1] = 0;
    EXPECT_EQ(press(morva::morva_pause_menu_down), 0u) << "no menu";
    EXPECT_FALSE(morva::bestiary_book().highlighted);
    EXPECT_TRUE(rec->calls_of("PlaySoundEffect").empty());
}

}  // namespace
