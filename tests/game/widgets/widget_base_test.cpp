// Widget base: the record's initial values, setters and getters, the child list, drawing
// and updating the children, and destruction of a tree on the game heap.
#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "game/widgets/widget_fixture.h"
#include "memory/memory.h"

namespace widgettest {
namespace {

using WidgetBaseTest = WidgetTest;

TEST_F(WidgetBaseTest, InitOverwritesEveryFieldOfAGarbageRecord) {
    const uint32_t a = kit::alloc(game::mem::widget::size + 8, 8);
    for (uint32_t i = 0; i < game::mem::widget::size + 8; i++) kit::w8(a + i, 0xA5);
    EXPECT_EQ(kit::call(game::WidgetInit, a).u32(), a);
    for (uint32_t off = 0; off < 0x58; off += 4) EXPECT_EQ(kit::r32(a + off), 0u) << std::hex << off;
    EXPECT_EQ(kit::r32(a + game::mem::widget::red), 0xFFFFFFFFu);
    EXPECT_EQ(kit::r8(a + game::mem::widget::byte_5c), 0);
    EXPECT_EQ(kit::rs16(a + game::mem::widget::half_5e), 0);
    EXPECT_EQ(kit::r32(a + game::mem::widget::x), 0u);
    EXPECT_EQ(kit::rs16(a + game::mem::widget::clip_left), 0);
    EXPECT_EQ(kit::rs16(a + game::mem::widget::clip_right), 320);
    EXPECT_EQ(kit::rs16(a + game::mem::widget::clip_top), 0);
    EXPECT_EQ(kit::rs16(a + game::mem::widget::clip_bottom), 240);
    EXPECT_EQ(kit::r32(a + game::mem::widget::image), 0u);
    EXPECT_EQ(kit::r8(a + game::mem::widget::state), 1);
    EXPECT_EQ(kit::r16(a + game::mem::widget::height), 0);
    EXPECT_EQ(kit::r16(a + game::mem::widget::width), 0);
    EXPECT_EQ(kit::r32(a + game::mem::widget::vtable), game::mem::base_vtable);
    // The bytes no field names, inside the record and past it, keep what they held: the
    // record is written whole words at a time where it can be.
    for (uint32_t off : {0x5Du, 0x71u, 0x76u, 0x77u, game::mem::widget::size, game::mem::widget::size + 7})
        EXPECT_EQ(kit::r8(a + off), 0xA5) << std::hex << off;
}

TEST_F(WidgetBaseTest, ClipComesBackInTheOrderItWasSetSignExtended) {
    struct Case {
        int16_t top, left, right, bottom;
    };
    const Case cases[] = {{10, 20, 300, 200}, {-5, -5, -5, -5}, {-32768, 0, 32767, -1}};
    const uint32_t a = widget_of(game::mem::base_vtable);
    const uint32_t out = kit::alloc(16);
    for (const Case& c : cases) {
        kit::call(game::WidgetSetClip, a, c.top, c.left, c.right, c.bottom);
        EXPECT_EQ(kit::rs16(a + game::mem::widget::clip_top), c.top);
        EXPECT_EQ(kit::rs16(a + game::mem::widget::clip_left), c.left);
        EXPECT_EQ(kit::rs16(a + game::mem::widget::clip_right), c.right);
        EXPECT_EQ(kit::rs16(a + game::mem::widget::clip_bottom), c.bottom);
        kit::call(game::WidgetGetClip, a, out, out + 4, out + 8, out + 12);
        EXPECT_EQ(kit::rs32(out), c.top);
        EXPECT_EQ(kit::rs32(out + 4), c.left);
        EXPECT_EQ(kit::rs32(out + 8), c.right);
        EXPECT_EQ(kit::rs32(out + 12), c.bottom);
    }
}

TEST_F(WidgetBaseTest, SettersStoreAndGettersZeroExtend) {
    const uint32_t a = widget_of(game::mem::base_vtable);
    kit::call(game::WidgetSetPosition, a, -7, 300);
    kit::call(game::WidgetSetWidth, a, 0xFFFF);
    kit::call(game::WidgetSetHeight, a, 0x8001);
    kit::call(game::WidgetSetColour, a, 1, 2, 3, 4);
    EXPECT_EQ(kit::rs16(a + game::mem::widget::x), -7);
    EXPECT_EQ(kit::rs16(a + game::mem::widget::y), 300);
    EXPECT_EQ(kit::call(game::WidgetGetWidth, a).v0, 0xFFFFu);
    EXPECT_EQ(kit::call(game::WidgetGetHeight, a).v0, 0x8001u);
    EXPECT_EQ(kit::r32(a + game::mem::widget::red), 0x01020304u);
}

TEST_F(WidgetBaseTest, ChildrenLinkBothWaysAndRemovalRelinksNeighbours) {
    const uint32_t p = widget_of(game::mem::base_vtable), a = widget_of(game::mem::base_vtable), b = widget_of(game::mem::base_vtable),
                   c = widget_of(game::mem::base_vtable);
    for (uint32_t child : {a, b, c}) EXPECT_EQ(kit::call(game::WidgetAddChild, p, child).u32(), 1u);
    EXPECT_EQ(kit::r32(p + game::mem::widget::first_child), a);
    EXPECT_EQ(kit::r32(p + game::mem::widget::last_child), c);
    EXPECT_EQ(kit::r32(a + game::mem::widget::previous), 0u);
    EXPECT_EQ(kit::r32(a + game::mem::widget::next), b);
    EXPECT_EQ(kit::r32(b + game::mem::widget::previous), a);
    EXPECT_EQ(kit::r32(b + game::mem::widget::next), c);
    EXPECT_EQ(kit::r32(c + game::mem::widget::previous), b);
    EXPECT_EQ(kit::r32(c + game::mem::widget::next), 0u);
    for (uint32_t child : {a, b, c}) EXPECT_EQ(kit::r32(child + game::mem::widget::parent), p);

    EXPECT_EQ(kit::call(game::WidgetRemoveChild, p, b).u32(), 1u);
    EXPECT_EQ(kit::r32(a + game::mem::widget::next), c);
    EXPECT_EQ(kit::r32(c + game::mem::widget::previous), a);
    for (uint32_t f : {game::mem::widget::parent, game::mem::widget::previous, game::mem::widget::next}) EXPECT_EQ(kit::r32(b + f), 0u);
    EXPECT_EQ(kit::call(game::WidgetRemoveChild, p, b).u32(), 0u);
    EXPECT_EQ(kit::r32(a + game::mem::widget::next), c);

    // First and last go; the list ends empty.
    EXPECT_EQ(kit::call(game::WidgetRemoveChild, p, a).u32(), 1u);
    EXPECT_EQ(kit::r32(p + game::mem::widget::first_child), c);
    EXPECT_EQ(kit::call(game::WidgetRemoveChild, p, c).u32(), 1u);
    EXPECT_EQ(kit::r32(p + game::mem::widget::first_child), 0u);
    EXPECT_EQ(kit::r32(p + game::mem::widget::last_child), 0u);
}

TEST_F(WidgetBaseTest, RenderChildrenChainsTheDisplayListThroughEveryChild) {
    const uint32_t table = recording_class({8}, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 0x10; });
    const uint32_t p = widget_of(game::mem::base_vtable);
    EXPECT_EQ(kit::call(game::WidgetRenderChildren, p, 0x80400000u, 1, 2, 3, 4).u32(), 0x80400000u);
    const uint32_t a = widget_of(table), b = widget_of(table);
    add(p, a);
    add(p, b);
    EXPECT_EQ(kit::call(game::WidgetRenderChildren, p, 0x80400000u, -10, 20, 0x12345, -40).u32(), 0x80400020u);
    const auto calls = rec().calls_of("slot 8");
    ASSERT_EQ(calls.size(), 2u);
    const std::vector<uint32_t> first{a, 0x80400000u, 0xFFFFFFF6u, 20, 0x2345, 0xFFFFFFD8u};
    EXPECT_EQ(calls[0].args, first);
    EXPECT_EQ(calls[1].args[0], b);
    EXPECT_EQ(calls[1].args[1], 0x80400010u);
}

TEST_F(WidgetBaseTest, UpdateChildrenRunsEveryChildFirstToLast) {
    const uint32_t table = recording_class({5});
    const uint32_t p = widget_of(game::mem::base_vtable), a = widget_of(table), b = widget_of(table);
    add(p, a);
    add(p, b);
    EXPECT_EQ(kit::call(game::WidgetUpdateChildren, p).u32(), 0u);
    const auto calls = rec().calls_of("slot 5");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args[0], a);
    EXPECT_EQ(calls[1].args[0], b);
}

// The render and update walks look their children's functions up once for a run of one class:
// children of two classes, alternating and inside a group, each reach their own class's.
TEST_F(WidgetBaseTest, ChildrenOfTwoClassesEachReachTheirOwnClasssFunctions) {
    const auto body = [](uint32_t step) {
        return [step](uint8_t*, recomp_context* ctx) {
            kit::w8(kit::arg_u32(ctx, 0) + game::mem::widget::alpha, static_cast<uint8_t>(step));
            return kit::arg_u32(ctx, 1) + step;
        };
    };
    const uint32_t one = recording_class({5, 8}, body(0x10)), two = recording_class({5, 8}, body(0x40));
    const uint32_t p = widget_of(game::mem::base_vtable), group = new_group();
    const uint32_t a = widget_of(one), b = widget_of(two), c = widget_of(one), d = widget_of(two), e = widget_of(one);
    for (uint32_t w : {a, b, c}) add(p, w);
    add(p, group);
    for (uint32_t w : {d, e}) add(group, w);
    EXPECT_EQ(kit::call(game::WidgetRenderChildren, group, 0x80400000u, 0, 0, 320, 240).u32(), 0x80400050u);
    EXPECT_EQ(kit::call(game::WidgetRenderChildren, p, 0x80400000u, 0, 0, 320, 240).u32(), 0x804000B0u);
    for (uint32_t w : {a, b, c, d, e}) kit::w8(w + game::mem::widget::alpha, 0);
    kit::call(game::WidgetUpdateChildren, p);
    std::vector<uint32_t> steps;
    for (uint32_t w : {a, b, c, d, e}) steps.push_back(kit::r8(w + game::mem::widget::alpha));
    EXPECT_EQ(steps, (std::vector<uint32_t>{0x10, 0x40, 0x10, 0x40, 0x10}));
    std::vector<uint32_t> order;
    for (const kit::Call& call : rec().calls_of("slot 5")) order.push_back(call.args[0]);
    EXPECT_EQ(order, (std::vector<uint32_t>{a, b, c, d, e}));
}

// WidgetThunkA as built: the update of a group or an image is the walk over its children.
void thunk_as_called(uint8_t* rdram, recomp_context* ctx) {
    game::abi::call(game::WidgetUpdateChildren, rdram, ctx, game::abi::a0(ctx));
}

// The update walk made in place against the same walk made through the calls (WidgetThunkA
// replaced by a double doing what it does, so every group's and image's update is a call):
// the same updates in the same order, every register left alike, and a sibling link that a
// child's update changes followed as the calls follow it. The groups nest from none to past
// the depth the in-place walk keeps on its own stack.
TEST_F(WidgetBaseTest, UpdateWalkInPlaceMatchesTheCalls) {
    struct Case {
        uint32_t depth;
        bool cut;  // whether the update of one child unlinks the sibling after it
    };
    const Case cases[] = {{0, false}, {1, true}, {2, false}, {15, true}, {16, false}, {17, true}, {40, true}};
    const uint32_t next = game::mem::widget::next;
    for (const Case& k : cases) {
        uint32_t cut = 0;
        std::vector<std::array<uint64_t, 32>> seen;  // the registers each update is called with
        const uint32_t table = recording_class({5}, [&cut, &seen, k, next](uint8_t*, recomp_context* ctx) {
            std::array<uint64_t, 32> r;
            std::copy(std::begin(ctx->gpr), std::end(ctx->gpr), r.begin());
            seen.push_back(r);
            const uint32_t self = kit::arg_u32(ctx, 0);
            if (k.cut && self == cut) kit::w32(self + next, kit::r32(kit::r32(self + next) + next));
            return self ^ 0x5A5Au;
        });
        // root: a, the groups nested `depth` deep around an image, b, cut and skipped, a group
        // of c and an empty group, last.
        const uint32_t root = new_group(), a = widget_of(table), b = widget_of(table);
        add(root, a);
        uint32_t inner = root;
        for (uint32_t d = 0; d < k.depth; d++) {
            const uint32_t g = new_group();
            add(inner, g);
            inner = g;
        }
        cut = widget_of(table);
        const uint32_t skipped = widget_of(table), c = widget_of(table), last = widget_of(table), g2 = new_group();
        for (uint32_t w : {new_image_widget(0), b, cut, skipped}) add(inner, w);
        for (uint32_t w : {g2, last}) add(root, w);
        add(g2, c);
        add(g2, new_group());
        const uint32_t cut_next = kit::r32(cut + next);
        std::vector<uint32_t> order[2];
        std::array<uint64_t, 32> regs[2];
        std::vector<std::array<uint64_t, 32>> entered[2];
        for (int plain = 0; plain < 2; plain++) {
            kit::Doubles doubles;
            if (plain == 1) doubles.replace(game::WidgetThunkA, thunk_as_called);
            kit::w32(cut + next, cut_next);
            rec().clear();
            seen.clear();
            kit::call(game::WidgetThunkA, root);
            entered[plain] = seen;
            for (const kit::Call& call : rec().calls_of("slot 5")) order[plain].push_back(call.args[0]);
            for (uint32_t r = 0; r < 32; r++) regs[plain][r] = kit::last_context().gpr[r];
        }
        const std::vector<uint32_t> expected =
            k.cut ? std::vector<uint32_t>{a, b, cut, c, last} : std::vector<uint32_t>{a, b, cut, skipped, c, last};
        EXPECT_EQ(order[0], expected) << k.depth;
        EXPECT_EQ(order[0], order[1]) << k.depth;
        EXPECT_EQ(regs[0], regs[1]) << k.depth;
        EXPECT_TRUE(entered[0] == entered[1]) << k.depth;
    }
}

// A tree of groups and image widgets on the game heap: destroying with flags 2 frees every
// descendant and its image but not the root; flags 3 frees the root too.
TEST_F(WidgetBaseTest, DestroyingATreeFreesEveryDescendant) {
    record_image_release();
    for (uint32_t flags : {2u, 3u}) {
        const uint32_t root = new_group();
        const uint32_t before_children = leaked();
        const uint32_t mid = new_group();
        const uint32_t img1 = image_item(1, 8, 8), img2 = image_item(1, 4, 4);
        add(root, mid);
        add(mid, new_image_widget(img1));
        add(mid, new_group());
        add(root, new_image_widget(img2));
        rec().clear();
        kit::call(fn::group_destroy, root, flags);
        EXPECT_EQ(released_images(), (std::vector<uint32_t>{img1, img2})) << flags;
        if (flags == 2) {
            EXPECT_EQ(leaked(), before_children);
            EXPECT_EQ(kit::r32(root + game::mem::widget::first_child), 0u);
            EXPECT_EQ(kit::r32(root + game::mem::widget::last_child), 0u);
            kit::call(game::operator_delete, root);
        }
        EXPECT_EQ(leaked(), 0u) << flags;
    }
}

TEST_F(WidgetBaseTest, SetImageReleasesTheOldPictureAndTakesTheSizeOnlyWhenAsked) {
    record_image_release();
    const uint32_t a = widget_of(game::mem::base_vtable);
    const uint32_t first = image_item(1, 16, 8), second = image_item(1, 40, 30);
    kit::call(game::WidgetSetImage, a, first, 1);
    EXPECT_EQ(kit::r16(a + game::mem::widget::width), 16);
    EXPECT_EQ(kit::r16(a + game::mem::widget::height), 8);
    kit::call(game::WidgetSetImage, a, second, 0);
    EXPECT_EQ(kit::r32(a + game::mem::widget::image), second);
    EXPECT_EQ(kit::r16(a + game::mem::widget::width), 16);
    kit::call(game::WidgetSetImage, a, 0, 1);
    EXPECT_EQ(kit::r32(a + game::mem::widget::image), 0u);
    EXPECT_EQ(kit::r16(a + game::mem::widget::height), 8);
    EXPECT_EQ(released_images(), (std::vector<uint32_t>{first, second}));
}

TEST_F(WidgetBaseTest, EveryConsoleAddressOfTheseRoutinesResolves) {
    const uint32_t addresses[] = {
        0x800AA2EC, 0x800AA3C8, 0x800AA474, 0x800AA5D4, 0x800AA6BC, 0x800AA6E8, 0x800AA920, 0x800AA96C,
        0x800AA9CC, 0x800AAA28, 0x800AAF60, 0x800AAFB0, 0x800AB2EC, 0x800AB308, 0x800AB39C, 0x800AB3F8,
        0x800AB470, 0x800AB494, 0x800AB6AC, 0x800AD060, 0x800AD080, 0x800AD10C, 0x800AD294, 0x800AD2D4,
        0x800AD320, 0x800AD3AC, 0x800AD3DC, 0x800AD3E4, 0x800AD450, 0x800AD510, 0x800AD5CC, 0x800AD61C,
        0x800AD628, 0x800AD630, 0x800AD638, 0x800AD640, 0x800AD648, 0x800AD660, 0x800AD6C8, 0x800AD6E0,
        0x800AD708, 0x800AD970, 0x800ADA04, 0x800ADA64, 0x800ADAB0, 0x800ADB18, 0x800ADB78, 0x800ADBE0,
        0x800ADC40, 0x800ADC90, 0x800ADCDC, 0x800ADD64, 0x800ADD98, 0x800ADDCC, 0x800ADE00, 0x800ADE34,
        0x800ADE68, 0x800ADE9C, 0x800ADED0, 0x800ADF04, 0x800ADF38, 0x800ADF6C, 0x800ADFA0, 0x800ADFD4,
        0x800AE008, 0x800AF570, 0x800AF61C, 0x800AF674, 0x800AFA4C, 0x800AFA68, 0x800AFA70, 0x800AFAC0,
        0x800AFAE4, 0x800AFB1C, 0x800AFB38, 0x800CC120};
    for (uint32_t a : addresses) EXPECT_NE(recomp::find_function(a), nullptr) << std::hex << a;
    // The window list's last-window getter shares its body with the heap record's.
    const uint32_t list = kit::alloc_words({0x80401000u, 0x80402000u});
    EXPECT_EQ(kit::call(0x800AD3DCu, list).u32(), 0x80402000u);
    EXPECT_EQ(kit::call(0x8008EE40u, list).u32(), 0x80402000u);
}

}  // namespace
}  // namespace widgettest
