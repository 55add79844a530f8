// The combat HUD's roster: the frame layout, the first placement, the events that move
// portraits (entering, leaving, beaten, skipped), a full animation list, and a fuzz of events.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "hud_fixture.h"
#include "memory/memory.h"

namespace hudtest {
namespace {

// Each test builds its roster through the fixture, drives the HUD with enter and direct game
// calls, runs frames, then compares the entry, slot and widget words in emulated memory. A roster
// entry is a character, a slot is a frame on the screen, and the tests keep the two numbers apart
// because events can pair any entry with another slot.
class HudRosterTest : public HudTest {
protected:
    // Party of 4, 12 foes, opened; combatant index i for roster entry i's character.
    void open_full() {
        // With this party the roster is 4 members, 2 spares and 12 foes, so member k is entry k
        // and foe k is entry 6 + k. The fixed entry numbers in the tests rest on this order.
        make_party(4);
        make_foes(12);
        open();
    }
    // The low byte of an id also picks the portrait's picture: foe 0 is 0x231, so its picture is
    // 1000 + 0x31 = 1049.
    static uint16_t foe_id(uint32_t k) { return static_cast<uint16_t>(0x231 + k); }
    static uint16_t member_id(uint32_t k) { return static_cast<uint16_t>(0x201 + k); }
    // Read from the list itself, so a test can tell whether an event started an animation or left
    // the portrait where it was.
    static uint32_t effects_held() { return kit::r32(kit::r32(kEffects) + game::mem::timed_effect_list::count); }
};

// One expected slot: fx, fy place the frame widget, and bx, by, w, h give the content box inside
// it that a portrait has to fill.
struct SlotRow {
    uint32_t k;
    int32_t fx, fy, bx, by, w, h;
    uint32_t shown, side, reserved, picture;
};

TEST_F(HudRosterTest, APartyOfFourAndTwelveFoesGiveEighteenEntriesAndTheFramesOfTheTable) {
    open_full();
    ASSERT_EQ(roster(), 18u);
    std::vector<SlotRow> rows;
    // Large frames stand 28 apart, so the fourth member's is at y = 18 + 3 * 28 = 102 and its box
    // at y = 104.
    for (uint32_t k = 0; k < 4; k++) rows.push_back({k, 270, 18 + 28 * int32_t(k), 274, 20 + 28 * int32_t(k), 23, 23, 1, 0, 0, 454});
    // The spares continue the party's column at 18 + 4 * 28 = 130 and 158, but start hidden and
    // reserved.
    rows.push_back({4, 270, 130, 274, 132, 23, 23, 0, 0, 1, 454});
    rows.push_back({5, 270, 158, 274, 160, 23, 23, 0, 0, 1, 454});
    for (uint32_t k = 0; k < 4; k++) rows.push_back({6 + k, 21, 18 + 28 * int32_t(k), 23, 20 + 28 * int32_t(k), 23, 23, 1, 1, 0, 454});
    // Foes from the fifth on get small frames 12 apart in two columns: slot 13 is at y = 130 + 3 *
    // 12 = 166, and slot 14 starts again at the top with x = 35.
    for (uint32_t k = 0; k < 4; k++) rows.push_back({10 + k, 21, 130 + 12 * int32_t(k), 22, 131 + 12 * int32_t(k), 11, 10, 1, 1, 0, 455});
    for (uint32_t k = 0; k < 4; k++) rows.push_back({14 + k, 35, 130 + 12 * int32_t(k), 36, 131 + 12 * int32_t(k), 11, 10, 1, 1, 0, 455});
    for (const SlotRow& r : rows) {
        SCOPED_TRACE(r.k);
        const uint32_t f = frame_widget(r.k);
        EXPECT_EQ(kit::rs16(f + 0x60), r.fx);
        EXPECT_EQ(kit::rs16(f + 0x62), r.fy);
        EXPECT_EQ(kit::r32(f + 0x7C), r.shown);
        EXPECT_EQ(kit::r32(f + 0x78), kHudImageTable);
        EXPECT_EQ(pictures_.at(kit::r32(f + 0x6C)), r.picture);
        EXPECT_EQ(kit::r32(f + 0x44), kit::r32(kGroup));  // a child of the HUD group
        EXPECT_EQ(content_box(r.k), (Box{r.bx, r.by, r.w, r.h}));
        EXPECT_EQ(kit::r32(slot(r.k) + kFree), 1u);
        EXPECT_EQ(kit::r32(slot(r.k) + kSide), r.side);
        EXPECT_EQ(kit::r32(slot(r.k) + kReserved), r.reserved);
    }
    // Entries: the four members, two spares, the foes; every portrait at (160, 120), waiting.
    for (uint32_t i = 0; i < 18; i++) {
        SCOPED_TRACE(i);
        const uint16_t id = i < 4 ? member_id(i) : i < 6 ? 0 : foe_id(i - 6);
        EXPECT_EQ(kit::r16(entry(i) + kId), id);
        // State 0 is an entry waiting to enter; state 5 is a spare that has no character yet.
        EXPECT_EQ(state(i), (i == 4 || i == 5) ? 5 : 0);
        EXPECT_EQ(kit::r32(entry(i) + kPartySide), i < 6 ? 1u : 0u);
        // 255 stands for none, both for the combatant index and for the slot. Nothing is placed
        // before the first frame or an enter.
        EXPECT_EQ(kit::r8(entry(i) + kIndex), 255u);
        EXPECT_EQ(slot_of(i), 255u);
        EXPECT_EQ(kit::rs16(portrait(i) + 0x60), 160);
        EXPECT_EQ(kit::rs16(portrait(i) + 0x62), 120);
        EXPECT_EQ(kit::r32(portrait(i) + 0x7C), 1u);
        if (id != 0) {
            EXPECT_EQ(pictures_.at(kit::r32(portrait(i) + 0x6C)), 1000u + (id & 0xFF));
        } else {
            EXPECT_EQ(kit::r32(portrait(i) + 0x6C), 0u);
        }
    }
}

TEST_F(HudRosterTest, SmallFoeFramesExistOnlyFromTheFifthFoe) {
    struct Case {
        uint32_t foes;
        std::vector<std::pair<int32_t, int32_t>> small;  // frame positions
    } cases[] = {{0, {}}, {4, {}}, {5, {{21, 130}}}, {9, {{21, 130}, {21, 142}, {21, 154}, {21, 166}, {35, 130}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.foes);
        make_party(2);
        make_foes(c.foes);
        open();
        // Two members and two spares come before the foes, which gives the 4.
        ASSERT_EQ(roster(), 4 + c.foes);
        // Gathered in slot order, so the comparison checks the order of the small frames as well
        // as their positions. With nine foes the first column is full and the ninth opens the
        // second.
        std::vector<std::pair<int32_t, int32_t>> small;
        for (uint32_t s = 0; s < roster(); s++)
            if (pictures_.at(kit::r32(frame_widget(s) + 0x6C)) == 455)
                small.push_back({kit::rs16(frame_widget(s) + 0x60), kit::rs16(frame_widget(s) + 0x62)});
        EXPECT_EQ(small, c.small);
        close();
        drain();
    }
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(HudRosterTest, TheFirstFramePlacesEveryListedEntryAndEachPortraitFillsItsBox) {
    open_full();
    // Two combatants enter before the first frame: they take the first free frames of their side.
    enter(member_id(2), 2, false);
    enter(foe_id(5), 9, true);
    EXPECT_EQ(slot_of(2), 0u);
    EXPECT_EQ(slot_of(11), 6u);
    settle();
    // Member 2 already holds slot 0, so members 0, 1 and 3 take 1, 2 and 3 in roster order. Entry
    // 11 holds slot 6, so entries 6 to 10 take 7 to 11, and from entry 12 on the slot equals the
    // entry number again. The spares stay at 255.
    const uint32_t want_slot[18] = {1, 2, 0, 3, 255, 255, 7, 8, 9, 10, 11, 6, 12, 13, 14, 15, 16, 17};
    for (uint32_t i = 0; i < 18; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(slot_of(i), want_slot[i]);
        if (want_slot[i] == 255) continue;
        EXPECT_EQ(box_of_widget(portrait(i)), content_box(want_slot[i]));
        EXPECT_EQ(kit::r32(slot(want_slot[i]) + kFree), 0u);
        EXPECT_EQ(kit::r32(frame_widget(want_slot[i]) + 0x7C), 1u);
    }
    EXPECT_EQ(kit::r32(frame_widget(4) + 0x7C), 0u);  // the spares' frames stay hidden
    EXPECT_EQ(kit::r32(frame_widget(5) + 0x7C), 0u);
    // Moves that have ended must give their places in the list back.
    EXPECT_EQ(effects_held(), 0u);
}

TEST_F(HudRosterTest, ALateFoeChangesPlacesWithABeatenOneWhoseMarkStays) {
    open_full();
    enter(foe_id(0), 4, true);
    // Entering before the first frame gave foe 0 slot 6, a large frame. The exchange below
    // therefore has a visible change of size.
    settle();
    kit::call(game::CombatHudBeaten, foe_id(0), 4);
    EXPECT_EQ(state(6), 4u);
    EXPECT_EQ(kit::r32(entry(6) + kBeaten), 1u);
    settle();
    const uint32_t overlay = kit::r32(entry(6) + kOverlay);
    ASSERT_NE(overlay, 0u);
    EXPECT_EQ(kit::r32(overlay + 0x44), portrait(6));  // a child of the portrait
    EXPECT_EQ(pictures_.at(kit::r32(overlay + 0x6C)), 365u);
    // 0x5B is the last byte of the widget's colour word at 0x58, its alpha.
    EXPECT_EQ(kit::r8(overlay + 0x5B), 200u);  // faded in to the end alpha
    EXPECT_EQ(box_of_widget(overlay), content_box(6));

    // Both slots are read before the late foe enters, because the exchange overwrites them. Here
    // they are 6 and 13, a large and a small frame.
    const uint32_t beaten_slot = slot_of(6), late_slot = slot_of(13);
    enter(foe_id(7), 11, true);
    // State 4 is a foe that is out and can still give up its frame; state 1 is out for good. The
    // change from 4 to 1 is what keeps the next late foe from exchanging with this entry again.
    EXPECT_EQ(state(6), 1u);
    EXPECT_EQ(kit::r32(entry(6) + kBeaten), 1u);
    EXPECT_EQ(state(13), 3u);
    EXPECT_EQ(kit::r8(entry(13) + kIndex), 11u);
    settle();
    EXPECT_EQ(slot_of(13), beaten_slot);
    EXPECT_EQ(slot_of(6), late_slot);
    EXPECT_EQ(box_of_widget(portrait(13)), content_box(beaten_slot));  // 23 x 23 now
    EXPECT_EQ(box_of_widget(portrait(6)), content_box(late_slot));     // 11 x 10 now
    EXPECT_EQ(box_of_widget(overlay), content_box(late_slot));
    // With no foe out, a further late foe stays where it was placed.
    enter(foe_id(8), 12, true);
    settle();
    EXPECT_EQ(slot_of(14), 14u);
    EXPECT_EQ(state(14), 3u);
}

TEST_F(HudRosterTest, AnOverlayMadeOnTheWayGoesToTheFrameWithItsPortrait) {
    open_full();
    enter(foe_id(0), 4, true);
    // A single step leaves the portrait between the middle of the screen and its frame, so the
    // overlay is created at a place that is not its final one.
    frame(1);
    kit::call(game::CombatHudBeaten, foe_id(0), 4);
    const uint32_t overlay = kit::r32(entry(6) + kOverlay);
    ASSERT_NE(overlay, 0u);
    settle();
    EXPECT_EQ(box_of_widget(portrait(6)), content_box(6));
    EXPECT_EQ(box_of_widget(overlay), content_box(6));
    // Made over a portrait already in its frame, it needs no move.
    const uint32_t held = effects_held();
    kit::call(game::CombatHudBeaten, foe_id(1), 4);  // no one else on the field with index 4
    enter(foe_id(1), 5, true);
    // Foe 0 is out in state 4, so foe 1 changes places with it on entering. The portrait has to
    // reach its new frame before the overlay is made, or the overlay would need a move as well.
    settle();
    kit::call(game::CombatHudLeave, foe_id(1), 5);
    // A needless move for the overlay would make this held + 2.
    EXPECT_EQ(effects_held(), held + 1);  // the fade alone
}

TEST_F(HudRosterTest, ALatePartyMemberKeepsItsPlacedSlot) {
    open_full();
    settle();
    const Box before = box_of_widget(portrait(1));
    enter(member_id(1), 1, false);
    EXPECT_EQ(state(1), 2u);
    EXPECT_EQ(slot_of(1), 1u);
    // Unlike a foe, a member causes no exchange on entering late, so no animation starts.
    EXPECT_EQ(effects_held(), 0u);
    settle();
    EXPECT_EQ(box_of_widget(portrait(1)), before);
}

TEST_F(HudRosterTest, UnlistedAlliesTakeTheSparesThenTheLastEntryWhereItStands) {
    open_full();
    settle();
    const Box last_box = box_of_widget(portrait(17));
    // The spare's widget was made without a picture: 32 x 32 until the move resizes it.
    EXPECT_EQ(box_of_widget(portrait(4)), (Box{160, 120, 32, 32}));
    // 0x2AA belongs to no roster entry, so the first spare takes it, along with its picture, and
    // its hidden frame is shown.
    enter(0x2AA, 20, false);
    EXPECT_EQ(state(4), 2u);
    EXPECT_EQ(pictures_.at(kit::r32(portrait(4) + 0x6C)), 1000u + 0xAA);
    // Setting the picture changes neither place nor size; the move that follows does both,
    // starting from here.
    EXPECT_EQ(box_of_widget(portrait(4)), (Box{160, 120, 32, 32}));
    EXPECT_EQ(slot_of(4), 4u);
    EXPECT_EQ(kit::r32(frame_widget(4) + 0x7C), 1u);
    enter(0x2AB, 21, false);
    EXPECT_EQ(slot_of(5), 5u);
    settle();
    EXPECT_EQ(box_of_widget(portrait(4)), content_box(4));
    EXPECT_EQ(box_of_widget(portrait(5)), content_box(5));
    EXPECT_EQ(kit::r32(slot(4) + kReserved), 0u);

    // Both spares are used up, so the last entry is overwritten although it was made for a foe. It
    // takes the party's state 2 but keeps slot 17, and so stands in the foes' small column.
    enter(0x2AC, 22, false);
    EXPECT_EQ(state(17), 2u);
    EXPECT_EQ(kit::r8(entry(17) + kIndex), 22u);
    EXPECT_EQ(pictures_.at(kit::r32(portrait(17) + 0x6C)), 1000u + 0xAC);
    EXPECT_EQ(slot_of(17), 17u);
    settle();
    EXPECT_EQ(box_of_widget(portrait(17)), last_box);
}

// State 1 is out for good and state 4 is out but open to an exchange. A member goes straight to 1
// whether beaten or not; the beaten argument reaches the entry just when it is a foe.
TEST_F(HudRosterTest, GoingOutSetsTheStateByItsSideAndTheMarkOnlyForFoes) {
    struct Case {
        const char* what;
        bool foe;
        uint32_t beaten;
        uint8_t state;
        uint32_t mark;
    } cases[] = {{"party, beaten", false, 1, 1, 0},
                 {"party, left", false, 0, 1, 0},
                 {"foe, beaten", true, 1, 4, 1},
                 {"foe, left", true, 0, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_full();
        const uint32_t i = c.foe ? 8 : 2;
        const uint16_t id = c.foe ? foe_id(2) : member_id(2);
        enter(id, 7, c.foe);
        kit::call(game::CombatHudSetOut, 0x9999, 7, 365, c.beaten);  // the id is not read
        EXPECT_EQ(state(i), c.state);
        EXPECT_EQ(kit::r32(entry(i) + kBeaten), c.mark);
        EXPECT_NE(kit::r32(entry(i) + kOverlay), 0u);
        // Closed with the overlay just made and no frame run, so the leak check below also covers
        // a HUD torn down in the middle of its animations.
        close();
        drain();
    }
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(HudRosterTest, AnIndexUsedAgainMarksTheCombatantOnTheField) {
    open_full();
    enter(member_id(1), 7, false);
    kit::call(game::CombatHudLeave, member_id(1), 7);
    ASSERT_EQ(state(1), 1u);
    const uint32_t first_overlay = kit::r32(entry(1) + kOverlay);
    enter(foe_id(4), 7, true);  // the fight gives index 7 to a newcomer
    // Entry 1 comes first in the roster and also had index 7. The search has to pass over it
    // because it is out, and reach entry 10 (6 + 4), which is on the field.
    kit::call(game::CombatHudBeaten, foe_id(4), 7);
    EXPECT_EQ(state(10), 4u);
    EXPECT_EQ(kit::r32(entry(10) + kBeaten), 1u);
    EXPECT_EQ(state(1), 1u);
    EXPECT_EQ(kit::r32(entry(1) + kOverlay), first_overlay);
}

TEST_F(HudRosterTest, LeavingOrSkippingWithoutAMatchingEntryChangesNothing) {
    open_full();
    enter(member_id(0), 3, false);
    // Dropped here so that the check for loaded pictures sees just the calls below, not those of
    // opening and entering.
    rec().clear();
    kit::call(game::CombatHudLeave, member_id(0), 9);  // no one on the field with index 9
    kit::call(game::CombatHudSetOut, 0, 200, 365, 1);
    kit::call(game::CombatHudSkip, 0x2FF);            // no waiting entry with that id
    kit::call(game::CombatHudSkip, member_id(0));     // on the field, not waiting
    for (uint32_t i = 0; i < 18; i++) EXPECT_EQ(kit::r32(entry(i) + kOverlay), 0u) << i;
    EXPECT_EQ(state(0), 2u);
    EXPECT_TRUE(rec().calls_of("LoadBundleImage").empty());  // no overlay picture was loaded
    // The counterpart to the calls above: a waiting foe is found by its id and goes from 0
    // straight to 1, with mark and overlay, without having been on the field.
    kit::call(game::CombatHudSkip, foe_id(3));
    EXPECT_EQ(state(9), 1u);
    EXPECT_EQ(kit::r32(entry(9) + kBeaten), 1u);
    EXPECT_NE(kit::r32(entry(9) + kOverlay), 0u);
}

TEST_F(HudRosterTest, AnEntryThatFindsNoFrameIsLeftUnplaced) {
    make_party(2);
    make_foes(3);
    open();
    // The roster is 2 + 2 + 3 = 7, so slots 4 to 6 are the foes'. The spares' slots 2 and 3 stay
    // free, and the foes must not fall back on them.
    for (uint32_t s = 4; s < roster(); s++) kit::w32(slot(s) + kFree, 0);  // every foe frame taken
    frame(1);
    for (uint32_t i = 4; i < 7; i++) EXPECT_EQ(slot_of(i), 255u) << i;
    EXPECT_EQ(slot_of(0), 0u);
    EXPECT_EQ(slot_of(1), 1u);
}

TEST_F(HudRosterTest, SixteenMovesOverANearlyFullListEndWithEveryPortraitInItsBox) {
    // Taken before opening, so the HUD's own memory and the 62 animations added below must both be
    // gone by the end.
    const uint32_t before = leaked();
    open_full();
    // 62 of the 64 places taken by long animations of a scratch field.
    const uint32_t scratch = kit::alloc(8);
    for (int i = 0; i < 62; i++) {
        // Six words: elapsed time, length, class, the address written to, and the start and end
        // values. The test does not free these itself; the leak check at the end expects the list
        // to have done so.
        const uint32_t e = kit::call(game::operator_new, 24).u32();
        kit::wf32(e, 0.0f);
        // Long enough that none of these ends while the portraits settle, so the 16 moves have two
        // places between them.
        kit::wf32(e + 4, 100000.0f);
        kit::w32(e + 8, game::mem::class_short_ramp);
        kit::w32(e + 12, scratch);
        kit::wf32(e + 16, 0.0f);
        kit::wf32(e + 20, 1.0f);
        kit::call(game::AddTimedEffect, kit::r32(kEffects), e);
    }
    settle();
    // A move that finds the list full must still leave its portrait in the box, not stranded in
    // the middle of the screen.
    for (uint32_t i = 0; i < 18; i++) {
        if (slot_of(i) == 255) continue;
        EXPECT_EQ(box_of_widget(portrait(i)), content_box(slot_of(i))) << i;
    }
    close();
    drain();
    EXPECT_EQ(leaked(), before);
}

// Random orders of events over a roster whose arrays are followed by guard bytes: nothing is
// written past them, and every state change is one of the roster's own.
TEST_F(HudRosterTest, SeededEventOrdersKeepTheArraysAndTheStateMachine) {
    // Made before the first open, so that the roster's arrays are allocated with guard bytes
    // behind them.
    widgettest::GuardedHeap heap(rec());
    // The guard bytes after the array whose pointer is in `word` are untouched.
    const auto arrays_guarded = [&heap](uint32_t word) {
        const widgettest::GuardedHeap::Block* b = heap.find(kit::r32(word));
        // A pointer with no block counts as a failure, so this has to be asked while the HUD is
        // open.
        if (b == nullptr) return false;
        for (uint32_t i = 0; i < widgettest::GuardedHeap::kGuard; i++)
            if (kit::r8(b->address + b->size + i) != widgettest::GuardedHeap::kGuardByte) return false;
        return true;
    };
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 rng(94);
    // The transitions an entry may make; the spares and the last entry may also be taken by
    // an unlisted combatant from any state.
    const std::set<std::pair<int, int>> allowed{{0, 2}, {0, 3}, {0, 1}, {5, 2}, {5, 3}, {2, 1}, {3, 4}, {4, 1}};
    for (int round = 0; round < 1000; round++) {
        make_party(4);
        make_foes(12);
        open();
        uint8_t states[18];
        for (uint32_t i = 0; i < 18; i++) states[i] = state(i);
        for (int step = 0; step < 12; step++) {
            // Indices come from a small range on purpose: they repeat within a round, and often
            // name someone who is out or was never there.
            const uint32_t op = rng() % 5, index = rng() % 20;
            // One id in four is from 0x2A0 to 0x2A7, which no entry has, so spares and the last
            // entry get taken over.
            const uint16_t id = (rng() % 4 == 0) ? static_cast<uint16_t>(0x2A0 + rng() % 8)
                                                 : (rng() % 2 ? foe_id(rng() % 12) : member_id(rng() % 4));
            switch (op) {
                // The side is drawn apart from the id, so a member's id may enter as a foe. That
                // is why a spare may go from 5 to 3 as well as to 2.
                case 0: enter(id, static_cast<uint8_t>(index), rng() % 2 == 0); break;
                case 1: kit::call(game::CombatHudLeave, id, index); break;
                case 2: kit::call(game::CombatHudBeaten, id, index); break;
                case 3: kit::call(game::CombatHudSkip, id); break;
                default:  // the frame's roster steps, without the drawing
                    // Placement runs once per opening, and clearing the flag keeps it so. Events
                    // drawn before this step meet a roster that is not yet placed.
                    if (kit::r32(kFirstFrame) != 0) {
                        kit::w32(kFirstFrame, 0);
                        kit::call(game::CombatHudPlaceEntries);
                    }
                    // One to six steps often leave moves unfinished, so later events strike
                    // portraits that are still on their way.
                    kit::call(game::CombatHudStepEffects, 1 + rng() % 6);
                    break;
            }
            // Compared after each event, so a change is seen singly: 3 to 4 and then 4 to 1 pass,
            // while a jump from 3 to 1 fails.
            for (uint32_t i = 0; i < 18; i++) {
                const uint8_t now = state(i);
                if (now != states[i]) {
                    const bool taken = (i == 4 || i == 5 || i == 17) && (now == 2 || now == 3);
                    ASSERT_TRUE(allowed.count({states[i], now}) || taken)
                        << "round " << round << " entry " << i << ": " << int(states[i]) << " -> " << int(now);
                }
                states[i] = now;
                ASSERT_TRUE(slot_of(i) < 18 || slot_of(i) == 255);
                ASSERT_LE(kit::r32(entry(i) + kBeaten), 1u);
            }
            // Checked before closing, because closing clears both pointers and the lookup would
            // then find no block.
            ASSERT_TRUE(arrays_guarded(kEntries) && arrays_guarded(kSlots)) << "round " << round;
        }
        close();
        drain();
    }
    EXPECT_TRUE(heap.guards_intact());
}

}  // namespace
}  // namespace hudtest
