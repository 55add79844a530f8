// The character status panel's refresh, update and render, and the equipment doll's places,
// replacement and fades, on real widgets and timed entries.
#include <gtest/gtest.h>

#include "party_page_fixture.h"
#include "screens/hooks.h"

namespace kittest {
namespace {

using StatusPanelTest = PartyPageTest;

// The panel is refreshed once per case and then stepped for 17 updates. The old labels must
// outlive the refresh, because they fade out while their replacements fade in.
TEST_F(StatusPanelTest, RefreshReplacesLabelsAndAnimatesTheBar) {
    struct Case {
        const char* name;
        uint32_t hp, max_hp;
        int16_t start_length;
        int16_t length;   // after 15 frames
        uint32_t entries; // made by the refresh
    };
    // The expected length is hp * 80 / max_hp: 30 of 60 gives 40 and 60 of 60 gives 80, while a
    // maximum of 0 gives 0 instead of dividing. A refresh makes three entries for the outgoing
    // labels and three for the incoming ones. The seventh moves the bar, so it is absent when the
    // bar already has its length, as in the second case.
    const Case cases[] = {
        {"half", 30, 60, 0, 40, 7},
        {"unchanged", 30, 60, 40, 40, 6},
        {"full", 60, 60, 0, 80, 7},
        {"no maximum: empty bar", 5, 0, 20, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = members(1);
        kit::w32(kit::r32(m[0] + 0x14) + 4, 7000);  // level 7
        hp_[m[0]] = c.hp;
        max_hp_[m[0]] = c.max_hp;
        const uint32_t p = status_panel();
        // The bar's current length is written straight into the panel, so the refresh has a known
        // starting point to compare with the new length.
        kit::w16(p + 0xA0, static_cast<uint16_t>(c.start_length));
        // The old labels are read before the refresh, which overwrites these fields with the new
        // boxes.
        const uint32_t old_level = kit::r32(p + 0x7C), old_hp = kit::r32(p + 0x84), old_max = kit::r32(p + 0x88);
        const uint32_t gold = kit::r32(p + 0x80);
        kit::call(game::RefreshCharacterPanel, p, m[0]);
        EXPECT_EQ(kit::r32(p + 0x98), c.entries);
        EXPECT_EQ(kit::r32(p + 0x80), gold);
        const struct {
            uint32_t field, old;
            std::string text;
            // These x values are relative to the panel; the check below adds the panel's own 100,
            // so 223 is expected at 323.
            int x, y;
        } labels[] = {{0x7C, old_level, "7", 223, 55},
                      {0x84, old_hp, std::to_string(c.hp), 223, 41},
                      {0x88, old_max, std::to_string(c.max_hp), 255, 41}};
        for (const auto& l : labels) {
            const uint32_t box = kit::r32(p + l.field);
            // Comparing addresses is sound here because the old label is still allocated, so the
            // new box cannot have been given its memory.
            EXPECT_NE(box, l.old);
            EXPECT_EQ(text_of(box), l.text);
            EXPECT_EQ(kit::r16(box + game::mem::widget::x), 100 + l.x);
            EXPECT_EQ(kit::r16(box + game::mem::widget::y), l.y);
            EXPECT_EQ(kit::r16(box + game::mem::widget::clip_left), 100);  // the box's own clip moved with the panel
            // No update has run yet, so the new label is still fully transparent.
            EXPECT_EQ(kit::r8(box + game::mem::widget::alpha), 0);
            EXPECT_EQ(kit::r8(box + game::mem::widget::red), 130);
            EXPECT_TRUE(has_child(p, box));
        }
        // After 15 updates the fades have reached their end values, but an old label is removed
        // only by the update after that.
        update_status(p, 15);
        EXPECT_TRUE(has_child(p, old_level));
        update_status(p, 1);  // the fades are done: the wrappers free the old labels
        for (const auto& l : labels) {
            EXPECT_EQ(kit::r8(kit::r32(p + l.field) + game::mem::widget::alpha), 255);
            EXPECT_FALSE(has_child(p, l.old));
        }
        // The bar, the gold and the three new labels remain.
        EXPECT_EQ(children(p).size(), 5u);
        update_status(p, 1);  // and leave the list
        EXPECT_EQ(kit::r32(p + 0x98), 0u);
        EXPECT_EQ(kit::r16(p + 0xA0), static_cast<uint16_t>(c.length));
        const uint32_t bar = kit::r32(p + 0x8C);
        EXPECT_EQ(kit::r16(bar + game::mem::widget::clip_left), 150);
        // The bar is shortened by its clip, not its width: a length of 40 shows 150 to 190, and a
        // length of 0 leaves nothing between the edges.
        EXPECT_EQ(kit::r16(bar + game::mem::widget::clip_right), 150 + c.length);
        destroy(p);
    }
}

TEST_F(StatusPanelTest, SecondRefreshInOneFrameEndsTheFirstsFades) {
    const auto m = members(2);
    // With a maximum of 80 the bar's length equals the hp, so 10 and 40 can be read directly as
    // lengths below.
    hp_[m[0]] = 10, max_hp_[m[0]] = 80;
    hp_[m[1]] = 40, max_hp_[m[1]] = 80;
    const uint32_t p = status_panel();
    kit::call(game::RefreshCharacterPanel, p, m[0]);
    // This is the label made by the first refresh, which the second one has to fade out in turn.
    const uint32_t first = kit::r32(p + 0x7C);
    // Three updates leave the first refresh's fades well short of their end.
    update_status(p, 3);
    kit::call(game::RefreshCharacterPanel, p, m[1]);
    // The first refresh's fades ended at once: its old label freed, its new one fully shown
    // and now fading out, the bar at the first member's length before moving on.
    EXPECT_EQ(children(p).size(), 8u);  // bar, gold, the first's labels fading out, the new ones
    EXPECT_EQ(kit::r8(first + game::mem::widget::alpha), 255);
    EXPECT_EQ(kit::r16(p + 0xA0), 10u);
    // Seven and not fourteen: the first refresh's entries were ended and taken off before the
    // second added its own.
    EXPECT_EQ(kit::r32(p + 0x98), 7u);
    update_status(p, 16);
    EXPECT_EQ(children(p).size(), 5u);
    EXPECT_EQ(kit::r16(p + 0xA0), 40u);
    destroy(p);
}

TEST_F(StatusPanelTest, RenderCallsTheHooksAroundTheChildren) {
    // The hooks capture nothing, so they can reach the list only because it is static; it is
    // cleared because a static outlives one run of the test.
    static std::vector<std::string> order;
    order.clear();
    game::hooks::set(game::hooks::screens::morva_status_panel_place, [](uint8_t*, recomp_context* ctx) {
        // The fourth argument register holds the y passed to the render, here 7, and only its low
        // 16 bits are used.
        order.push_back("place " + std::to_string(ctx->gpr[reg::a3] & 0xFFFF));
    });
    game::hooks::set(game::hooks::screens::morva_status_panel_draw, [](uint8_t*, recomp_context* ctx) {
        order.push_back("draw");
        // The hook answers the advanced end of the display list, as if it had written one 8-byte
        // command.
        ctx->gpr[reg::v0] = ctx->gpr[reg::a1] + 8;
    });
    const uint32_t p = status_panel();
    const uint32_t gfx = kit::alloc(4096, 8);
    const uint32_t end = kit::call(game::func_8003C3B4, p, gfx, 0, 7, 320, 240).u32();
    EXPECT_EQ(order, (std::vector<std::string>{"place 7", "draw"}));
    EXPECT_GT(end, gfx + 8);  // the children drew, then the hook's own words
    game::hooks::reset();
    // Without hooks the same render ends exactly 8 bytes earlier, which is the draw hook's share.
    EXPECT_EQ(kit::call(game::func_8003C3B4, p, gfx, 0, 7, 320, 240).u32(), end - 8);
    destroy(p);
}

using EquipmentDollTest = PartyPageTest;

// The places take their items from three sources: the member's word at +0x24 for place 0, the pair
// at +0x20 for places 6 and 9, and the carried list for the others.
TEST_F(EquipmentDollTest, PlacesShowTheirItems) {
    const auto m = members(1);
    const uint32_t c = m[0], list = kit::r32(c + 0x28);
    kit::w32(c + 0x24, item(0x0301));
    const uint32_t pair = kit::alloc(8, 8);
    kit::w32(c + 0x20, pair);
    kit::w32(pair, item(0x0601));
    kit::w32(pair + 4, item(0x0602));
    const std::pair<uint32_t, uint32_t> kinds[] = {{11, 1}, {12, 1}, {9, 1},  {19, 1}, {10, 1}, {14, 1},
                                                   {15, 1}, {13, 1}, {12, 2}, {17, 1}, {17, 2}, {17, 3}};
    // The id is built from the lookup key, kind in the high byte and number in the low one, so
    // kind 17 number 2 is 0x1102 and a wrong lookup shows in the result.
    for (const auto& [k, n] : kinds) carried_[{list, k, n}] = item(static_cast<uint16_t>(k << 8 | n));
    const uint32_t d = doll();
    const uint32_t expected[15] = {0x0301, 0x0B01, 0x0C01, 0x0901, 0x1301, 0x0A01, 0x0601, 0x0E01,
                                   0x0F01, 0x0602, 0x0D01, 0x0C02, 0x1101, 0x1102, 0x1103};
    for (uint32_t p = 0; p < 15; p++) {
        SCOPED_TRACE(p);
        EXPECT_EQ(kit::call(game::func_8003E638, d, c, p).u32(), expected[p]);
    }
    // Nothing there: 0.
    kit::w32(c + 0x24, 0);
    kit::w32(pair + 4, 0);
    carried_.clear();
    // These places cover the three sources: 0 the member's own word, 9 the pair, 3 and 14 the
    // carried list.
    for (uint32_t p : {0u, 9u, 3u, 14u}) EXPECT_EQ(kit::call(game::func_8003E638, d, c, p).u32(), 0u) << p;
    // Places run from 0 to 14; a place of 15 stops the game code, which is caught here so that the
    // test can go on.
    EXPECT_TRUE(kit::crashed([&] { kit::call(game::func_8003E638, d, c, 15); }).has_value());
    destroy(d);
}

TEST_F(EquipmentDollTest, InAFightPlaceZeroFollowsTheCombatant) {
    const auto m = members(2);
    kit::w32(m[0] + 0x24, item(0x0301));
    const uint32_t d = doll();
    struct Case {
        const char* name;
        uint8_t kind;
        bool record;
        uint8_t state;
        uint32_t expected;
    };
    // Place 0 answers 0x1000 only when the kind is 3, a combat record exists and the member's
    // combatant is in state 3. Each later case breaks one of these conditions and gets the
    // member's own item.
    const Case cases[] = {{"fight, state 3", 3, true, 3, 0x1000}, {"fight, state 2", 3, true, 2, 0x0301},
                          {"no combat record", 3, false, 3, 0x0301}, {"not a fight", 4, true, 3, 0x0301}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::w8(kKind, c.kind);
        uint32_t record = 0;
        if (c.record) {
            record = kit::alloc(0x52D0 + 16, 8);
            kit::w8(record + 1, 3);
            const uint32_t other = kit::alloc(0x48, 8), mine = kit::alloc(0x48, 8);
            kit::w32(other + 0x40, m[1]);
            // The other member's combatant is in state 3 in each case with a record, so picking
            // the wrong combatant would give 0x1000 in the state 2 case.
            kit::w8(other + 0x25, 3);
            kit::w32(mine + 0x40, m[0]);
            kit::w8(mine + 0x25, c.state);
            // The first of the three entries is null and the wanted one is last, so the search has
            // to pass over an empty entry and a different member.
            kit::w32(record + 0x52D0, 0);
            kit::w32(record + 0x52D4, other);
            kit::w32(record + 0x52D8, mine);
        }
        // This is written even when it is 0, so that the previous case's record does not stay in
        // force.
        kit::w32(kCombatRecord, record);
        EXPECT_EQ(kit::call(game::func_8003E638, d, m[0], 0).u32(), c.expected);
    }
    destroy(d);
}

TEST_F(EquipmentDollTest, ANewMemberReplacesOnlyChangedPlaces) {
    const auto m = members(2);
    const uint32_t a = m[0], b = m[1];
    kit::w32(a + 0x24, item(0x0501));
    kit::w32(b + 0x24, item(0x0502));
    carried_[{kit::r32(a + 0x28), 11, 1}] = item(0x0B01);
    carried_[{kit::r32(b + 0x28), 11, 1}] = item(0x0B01);
    carried_[{kit::r32(a + 0x28), 17, 2}] = item(0x1102);
    item_pictures({{0x0501, 31}, {0x0502, 32}, {0x0B01, 41}, {0x1102, 52}});
    const uint32_t d = doll();
    kit::call(game::EquipDollRefresh, d, a);
    // Sixteen updates are enough to empty the list here, one fewer than for a replacement: the
    // places had no widget before, so there is no old picture to remove.
    update_doll(d, 16);
    EXPECT_EQ(kit::r32(d + 0x84), 0u);
    std::vector<uint32_t> before(15);
    for (uint32_t p = 0; p < 15; p++) before[p] = kit::r32(d + 0x90 + 4 * p);
    // A place empty before and after is left alone (its empty picture is the constructor's).
    EXPECT_EQ(before[5], 0u);
    EXPECT_EQ(id_of(kit::r32(before[0] + game::mem::widget::image)), 31);
    EXPECT_EQ(kit::r16(before[1] + game::mem::widget::x), 10);  // placed for its place
    // The count of placed pictures below must cover the second refresh only.
    rec().clear();
    kit::call(game::EquipDollRefresh, d, b);
    // Place 0 (a different item) and place 13 (now empty) change; place 1 keeps its widget.
    EXPECT_EQ(rec().calls_of("PlacePicture").size(), 2u);
    for (uint32_t p = 0; p < 15; p++) {
        SCOPED_TRACE(p);
        const bool changed = p == 0 || p == 13;
        EXPECT_EQ(kit::r32(d + 0x90 + 4 * p) != before[p], changed);
    }
    EXPECT_EQ(kit::r16(d + 0xCC), 0x0502u);
    // The ids are halfwords that follow the 15 widget pointers, so place 13 has its id at +26 and
    // its pointer at +52.
    EXPECT_EQ(kit::r16(d + 0xCC + 26), 0u);
    EXPECT_EQ(id_of(kit::r32(kit::r32(d + 0x90 + 52) + game::mem::widget::image)), 913);
    // Each replaced place first ends the running fades: place 0's swap is complete when
    // place 13's starts, and only the last changed place fades over the frames.
    // (Freed widgets' memory comes back for new ones: children are counted, not compared.)
    EXPECT_EQ(children(d).size(), 4u);  // places 0, 1, the new 13 and the old 13 fading out
    EXPECT_EQ(kit::r8(kit::r32(d + 0x90) + game::mem::widget::alpha), 255);
    // One entry fades the old picture of place 13 out and one fades the new picture in.
    EXPECT_EQ(kit::r32(d + 0x84), 2u);
    EXPECT_EQ(kit::r8(kit::r32(d + 0x90 + 52) + game::mem::widget::alpha), 0);
    update_doll(d, 15);
    EXPECT_TRUE(has_child(d, before[13]));
    EXPECT_EQ(kit::r8(kit::r32(d + 0x90 + 52) + game::mem::widget::alpha), 255);
    update_doll(d, 1);
    EXPECT_FALSE(has_child(d, before[13]));
    EXPECT_EQ(children(d).size(), 3u);
    update_doll(d, 1);
    EXPECT_EQ(kit::r32(d + 0x84), 0u);
    destroy(d);
}

// Slot 0 is changed again three updates into a swap, when the first picture is still fading out
// and the second still fading in.
TEST_F(EquipmentDollTest, ASecondChangeEndsRunningFadesFirst) {
    item_pictures({{0x0501, 31}, {0x0502, 32}, {0x0503, 33}});
    const uint32_t d = doll();
    kit::call(game::EquipDollSetSlot, d, 0, 0x0501);
    update_doll(d, 16);
    kit::call(game::EquipDollSetSlot, d, 0, 0x0502);
    const uint32_t second = kit::r32(d + 0x90);
    update_doll(d, 3);
    kit::call(game::EquipDollSetSlot, d, 0, 0x0503);
    // The first picture is gone at once, the second was shown fully before it fades out.
    EXPECT_EQ(children(d).size(), 2u);
    EXPECT_EQ(kit::r8(second + game::mem::widget::alpha), 255);
    EXPECT_EQ(kit::r32(d + 0x84), 2u);
    // The same id again changes nothing.
    kit::call(game::EquipDollSetSlot, d, 0, 0x0503);
    EXPECT_EQ(kit::r32(d + 0x84), 2u);
    // Fifteen updates finish the fades, the sixteenth removes the old picture and the seventeenth
    // takes the last entry off the list.
    update_doll(d, 17);
    EXPECT_EQ(children(d).size(), 1u);
    EXPECT_EQ(kit::r32(d + 0x84), 0u);
    destroy(d);
}

// The wrapper passes its updates to the inner entry until that is done and finishes on the next
// one. This is why a label or picture with a 15-frame fade goes away on the sixteenth update.
TEST_F(EquipmentDollTest, RemoveAfterEffectRunsItsInnerEntryThenFinishes) {
    const uint32_t w = new_widget();
    kit::call(game::WidgetInit, w);
    const uint32_t inner = kit::call(game::operator_new, 80).u32();
    const uint32_t target = kit::alloc(4, 4);
    kit::w8(target, 0);
    const uint32_t to = kit::alloc(4, 4);
    kit::w8(to, 200);
    // The inner entry moves the target byte from 0 to 200 in 2 frames; the end value is passed by
    // address.
    kit::call(game::InitTimedEffectB, inner, target, to, 2, kTiming);
    const uint32_t e = kit::call(game::operator_new, 20).u32();
    EXPECT_EQ(kit::call(game::RemoveAfterEffectInit, e, inner, w).u32(), e);
    EXPECT_EQ(kit::r32(e + 0x08), kRemoveVtable);
    EXPECT_FLOAT_EQ(kit::rf32(e + 0x04), 1.0f);
    kit::call(game::func_8003F2E8, e, 1);
    kit::call(game::func_8003F2E8, e, 1);
    EXPECT_EQ(kit::r8(target), 200);
    // The inner entry has reached its end value on the second update, yet the finish must wait for
    // a third.
    EXPECT_TRUE(rec().calls_of("RemoveFinish").empty());
    kit::call(game::func_8003F2E8, e, 1);
    ASSERT_EQ(rec().calls_of("RemoveFinish").size(), 1u);
    EXPECT_EQ(rec().calls_of("RemoveFinish")[0].args[0], e);
    // Destroying an entry that still holds its inner entry destroys that too.
    const uint32_t inner2 = kit::call(game::operator_new, 80).u32();
    kit::call(game::InitTimedEffectB, inner2, target, to, 2, kTiming);
    const uint32_t e2 = kit::call(game::operator_new, 20).u32();
    kit::call(game::RemoveAfterEffectInit, e2, inner2, 0);
    // Heap use is taken after both entries exist, so a drop can come only from the destroy call.
    const uint32_t used = heap_used();
    kit::call(game::func_8003F1DC, e2, 3);
    EXPECT_LT(heap_used(), used);
}

}  // namespace
}  // namespace kittest
