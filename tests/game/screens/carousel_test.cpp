// The portrait carousel's member switch: the portraits rotate one place, the names cross-fade,
// the two small pictures are replaced only when their values change.
#include <gtest/gtest.h>

#include "party_page_fixture.h"

namespace kittest {
namespace {

// Written into the widget by carousel() below, so virtual calls on the test's carousel go through
// the slots that SetUp plants at this address.
constexpr uint32_t kCarouselVtable = 0x800D04A0;

// The tests build a finished carousel by hand, call PortraitCarouselSwitch once, then step the
// effect list at +0xB8 and read the widgets back. Hands and school values come from doubles, so a
// party's two bytes decide which small pictures must change.
class CarouselTest : public PartyPageTest {
protected:
    void SetUp() override {
        PartyPageTest::SetUp();
        // The base slots go in first, and the next line then puts the class's own functions over
        // slots 1 and 2. In the other order the base functions would win.
        plant_base_slots(kCarouselVtable);
        plant_vtable(kCarouselVtable, {{1, 0x8003B374}, {2, fn::group_kind}});
        // The word at +0xC0 is the effect list's entry count, so any running entry counts as busy.
        // That is what makes a second switch request a no-op until the effects have ended.
        rec().at(0x8003B3C4, "CarouselBusy", 1, [](uint8_t*, recomp_context* ctx) { return kit::r32(kit::arg_u32(ctx, 0) + 0xC0); });
        rec().at(0x80072844, "GetHandsNeeded", 1, [](uint8_t*, recomp_context* ctx) { return kit::r8(kit::arg_u32(ctx, 0) + 2); });
        // Each hands value has a picture here, 500 plus the value, so this lookup cannot miss;
        // hands 2 gives picture 502.
        rec().at(0x80044FE8, "HandsPicture", 2, [](uint8_t*, recomp_context* ctx) {
            kit::w32(kit::arg_u32(ctx, 1), 500 + kit::arg_u32(ctx, 0));
            return 1u;
        });
        // Only the low 16 bits are the school. A miss returns 0 and leaves the out word unwritten,
        // so the caller has to go by the result and not by the word.
        rec().at(0x80045050, "SchoolPicture", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t school = kit::arg_u32(ctx, 0) & 0xFFFF;
            if (school == 9) return 0u;  // a school without a picture
            kit::w32(kit::arg_u32(ctx, 1), 600 + school);
            return 1u;
        });
        // Both hands pictures get the same width of 12, so the expected place of a new school
        // picture does not depend on which of them is shown: 200 + 12 + 2 = 214.
        size_of(501, 12, 12);
        size_of(502, 12, 12);
        rec().clear();
    }

    // Members with a hands value (experience record +2 here) and a school (+1).
    std::vector<uint32_t> party_of(const std::vector<std::pair<uint8_t, uint8_t>>& hands_school) {
        const auto m = members(static_cast<uint32_t>(hands_school.size()));
        for (size_t i = 0; i < m.size(); i++) {
            // The hands double reads byte +2 of this same record, so the offsets here and in SetUp
            // must change together.
            const uint32_t xp = kit::r32(m[i] + 0x14);
            kit::w8(xp + 2, hands_school[i].first);
            kit::w8(xp + 1, hands_school[i].second);
        }
        return m;
    }
    // The carousel as its constructor lays it out for the shown member `cur`.
    uint32_t carousel(uint32_t n, uint32_t cur, uint16_t hands, uint16_t school) {
        // The 200 bytes have to hold the effect list at +0xB8 with its count at +0xC0, well past
        // the fields of a plain widget group.
        const uint32_t c = kit::call(game::WidgetGroupInit, new_widget(200)).u32();
        kit::w32(c + game::mem::widget::vtable, kCarouselVtable);
        // The capacity of 22 is the largest switch: four portraits with four entries each, two for
        // the names, and two for each of the two replaced pictures, 16 + 2 + 4.
        kit::call(game::InitTimedEffectList, c + 0xB8, 22);
        kit::w8(c + 0x7C, static_cast<uint8_t>(n));
        kit::w8(c + 0x7D, static_cast<uint8_t>(cur));
        // All four slots are cleared although n may be smaller, so slots past the party hold null
        // and not old memory.
        for (uint32_t i = 0; i < 4; i++) {
            kit::w32(c + 0x80 + 4 * i, 0);
            kit::w32(c + 0x90 + 4 * i, 0);
        }
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t p = kit::call(game::ImageWidgetInit, new_widget(), picture(700 + i)).u32();
            // Each place has its own x, y, width and height: place 2 is (120, 12) with size 44 by
            // 64. After a rotation any of the four values alone tells which place a portrait
            // reached.
            kit::call(game::WidgetSetPosition, p, 20 + 50 * i, 10 + i);
            kit::call(game::WidgetAddChild, c, p);
            kit::w32(c + 0x80 + 4 * i, p);
            kit::w16(c + 0xA0 + 2 * i, static_cast<uint16_t>(40 + 2 * i));
            kit::w16(c + 0xA8 + 2 * i, static_cast<uint16_t>(60 + 2 * i));
            const uint32_t name = text_box("N" + std::to_string(i));
            // All names exist at once and only the shown one is opaque, which is the state a
            // cross-fade starts from.
            kit::w8(name + game::mem::widget::alpha, i == cur ? 255 : 0);
            kit::call(game::WidgetAddChild, c, name);
            kit::w32(c + 0x90 + 4 * i, name);
        }
        const uint32_t first = kit::call(game::ImageWidgetInit, new_widget(), picture(500 + hands)).u32();
        kit::call(game::WidgetSetPosition, first, 200, 70);
        // The picture carries the value it stands for, and the tests expect a replacement to carry
        // the new one. The caller must therefore pass values that match the member shown at the
        // start.
        kit::w16(first + game::mem::widget::half_5e, hands);
        kit::call(game::WidgetAddChild, c, first);
        kit::w32(c + 0xB0, first);
        const uint32_t sp = kit::call(game::ImageWidgetInit, new_widget(), picture(600 + school)).u32();
        kit::w16(sp + game::mem::widget::half_5e, school);
        kit::call(game::WidgetAddChild, c, sp);
        kit::w32(c + 0xB4, sp);
        return c;
    }
    static void run(uint32_t c, int frames) {
        // Each pass advances by one frame, as an entry that reaches its target is taken off the
        // list in a later pass. One call with a large step would not go through those states.
        for (int i = 0; i < frames; i++) kit::call(game::UpdateTimedEffects, c + 0xB8, 1);
    }
};

// With nobody to switch to, no effect may be queued and the shown index must stay at 0.
TEST_F(CarouselTest, APartyOfOneDoesNothing) {
    party_of({{1, 2}});
    const uint32_t c = carousel(1, 0, 1, 2);
    kit::call(game::PortraitCarouselSwitch, c, 0);
    EXPECT_EQ(kit::r32(c + 0xC0), 0u);
    EXPECT_EQ(kit::r8(c + 0x7D), 0);
    destroy(c);
}

TEST_F(CarouselTest, PortraitsRotateAndWrapBothWays) {
    struct Case {
        uint32_t n, cur, direction, next;
    };
    // Direction 0 goes to (cur + 1) % n and any other value to (cur + n - 1) % n. So 3 members
    // from 2 wrap to 0, 3 from 0 go back to 2, and direction 7 from 1 counts as previous and gives
    // 0.
    const Case cases[] = {{3, 2, 0, 0}, {3, 0, 1, 2}, {4, 1, 0, 2}, {4, 1, 7, 0}, {2, 0, 1, 1}};
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.n << " from " << t.cur << " direction " << t.direction);
        party_of(std::vector<std::pair<uint8_t, uint8_t>>(t.n, {1, 2}));
        const uint32_t c = carousel(t.n, t.cur, 1, 2);
        kit::call(game::PortraitCarouselSwitch, c, t.direction);
        EXPECT_EQ(kit::r8(c + 0x7D), t.next);
        // Four entries per portrait, for x, y, width and height, and one for each of the two names
        // that fade: 14 for three members.
        EXPECT_EQ(kit::r32(c + 0xC0), 4 * t.n + 2);  // same hands and school: pictures kept
        // A second request while the switch runs is ignored.
        kit::call(game::PortraitCarouselSwitch, c, t.direction);
        EXPECT_EQ(kit::r8(c + 0x7D), t.next);
        run(c, 16);  // 15 steps, then the ended entries leave the list at their targets
        const bool previous = t.direction != 0;
        for (uint32_t i = 0; i < t.n; i++) {
            // Portraits move against the shown index: going to the next member, portrait i takes
            // place i - 1, and portrait 0 of three takes place 2. Adding n before subtracting
            // keeps the unsigned sum from wrapping below zero.
            const uint32_t k = previous ? (i + 1) % t.n : (i + t.n - 1) % t.n;
            const uint32_t p = kit::r32(c + 0x80 + 4 * i);
            EXPECT_EQ(kit::r16(p + game::mem::widget::x), 20 + 50 * k) << i;
            EXPECT_EQ(kit::r16(p + game::mem::widget::y), 10 + k) << i;
            // The sizes are read from the carousel's arrays and not from the portraits, because
            // the switch animates the arrays and this test never runs the update that copies them
            // into the widgets.
            EXPECT_EQ(kit::r16(c + 0xA0 + 2 * i), 40 + 2 * k) << i;
            EXPECT_EQ(kit::r16(c + 0xA8 + 2 * i), 60 + 2 * k) << i;
        }
        EXPECT_EQ(kit::r8(kit::r32(c + 0x90 + 4 * t.cur) + game::mem::widget::alpha), 0);
        EXPECT_EQ(kit::r8(kit::r32(c + 0x90 + 4 * t.next) + game::mem::widget::alpha), 255);
        // The portrait in front is drawn first: it leads the portraits among the children.
        const uint32_t front = previous ? t.next : t.cur;
        // Names and small pictures sit among the same children, so the portraits are picked out in
        // child order before the first is compared. The size check guards the read of order[0].
        std::vector<uint32_t> order;
        for (uint32_t w : children(c))
            for (uint32_t i = 0; i < t.n; i++)
                if (w == kit::r32(c + 0x80 + 4 * i)) order.push_back(i);
        ASSERT_EQ(order.size(), t.n);
        EXPECT_EQ(order[0], front);
        // With the 16 passes above this makes 17, the number after which the next test finds the
        // list empty.
        run(c, 1);
        destroy(c);
    }
}

TEST_F(CarouselTest, PicturesAreReplacedOnlyWhenTheirValuesChange) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, uint8_t>> party;
        uint32_t entries;
        bool new_first, new_school, school_gone;
    };
    // The carousel starts at member 0 with hands 1 and school 2, and direction 0 brings in member
    // 1, so the second pair decides. The base is 4n + 2 entries; a replaced picture adds two, and
    // one that just disappears adds one: 10, 12, 22 and 11.
    const Case cases[] = {
        {"equal hands and school", {{1, 2}, {1, 2}}, 10, false, false, false},
        {"other hands", {{1, 2}, {2, 2}}, 12, true, false, false},
        {"other school", {{1, 2}, {1, 3}}, 12, false, true, false},
        {"both, four members: the list's capacity", {{1, 2}, {2, 3}, {1, 2}, {1, 2}}, 22, true, true, false},
        {"a school without a picture", {{1, 2}, {1, 9}}, 11, false, false, true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const uint32_t n = static_cast<uint32_t>(t.party.size());
        party_of(t.party);
        const uint32_t c = carousel(n, 0, 1, 2);
        const uint32_t first = kit::r32(c + 0xB0), school = kit::r32(c + 0xB4);
        kit::call(game::PortraitCarouselSwitch, c, 0);
        EXPECT_EQ(kit::r32(c + 0xC0), t.entries);
        // The slots are read right after the request, before any step: the new picture takes the
        // slot at once while the old one is still a child fading out.
        const uint32_t now_first = kit::r32(c + 0xB0), now_school = kit::r32(c + 0xB4);
        EXPECT_EQ(now_first != first, t.new_first);
        if (t.new_first) {
            EXPECT_EQ(id_of(kit::r32(now_first + game::mem::widget::image)), 502);
            EXPECT_EQ(kit::r16(now_first + game::mem::widget::x), 200);
            EXPECT_EQ(kit::r16(now_first + game::mem::widget::y), 70);
            EXPECT_EQ(kit::r16(now_first + game::mem::widget::half_5e), 2);
            // A new picture must start invisible, or it would flash at full strength before its
            // fade begins.
            EXPECT_EQ(kit::r8(now_first + game::mem::widget::alpha), 0);
        }
        if (t.school_gone) {
            EXPECT_EQ(now_school, 0u);
        } else if (t.new_school) {
            EXPECT_NE(now_school, school);
            EXPECT_EQ(id_of(kit::r32(now_school + game::mem::widget::image)), 603);
            EXPECT_EQ(kit::r16(now_school + game::mem::widget::x), 200 + 12 + 2);  // right of the first picture
            EXPECT_EQ(kit::r16(now_school + game::mem::widget::y), 70);
            EXPECT_EQ(kit::r16(now_school + game::mem::widget::half_5e), 3);
        } else {
            EXPECT_EQ(now_school, school);
        }
        run(c, 17);
        EXPECT_EQ(kit::r32(c + 0xC0), 0u);
        // n portraits, n names and the hands picture remain, plus the school picture if there is
        // one: 6 for two members, 5 when it is gone. A larger count would mean a faded picture was
        // never removed.
        const size_t expected_children = 2 * n + 1 + (t.school_gone ? 0 : 1);
        EXPECT_EQ(children(c).size(), expected_children);
        destroy(c);
    }
}

}  // namespace
}  // namespace kittest
