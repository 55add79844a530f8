// The end credits: the sections built from the text and its end table, the music muted and
// started, the fade of one section by F, a heading alone, the scroll every other frame with
// its spacing, the closing text's hold, the skip button, and the music given back on
// destruction in any state.
#include "credits_fixture.h"

namespace kittest {
namespace {

TEST_F(CreditsTest, BuildsSectionsAndStartsTheMusic) {
    const uint32_t s = make();
    EXPECT_EQ(kit::r32(s + game::mem::widget::vtable), kCreditsVtable);
    const auto secs = sections(s);
    ASSERT_EQ(secs.size(), kEnds.size() - 1);
    for (uint32_t k = 0; k < secs.size(); k++) {
        EXPECT_EQ(kit::r8(secs[k] + 0x5C), kEnds[k + 1]) << k;
        EXPECT_EQ(kit::rs16(secs[k] + game::mem::widget::y), 240) << k;
        EXPECT_EQ(kit::r32(secs[k] + game::mem::widget::red), 0xE1E100FFu);
        const int w = kit::call(fn::text_box_width, secs[k]).u32() & 0xFFFF;
        EXPECT_EQ(kit::rs16(secs[k] + game::mem::widget::x), (320 - w) / 2);
    }
    // A heading alone: its height is the heading's.
    EXPECT_EQ(kit::r16(secs[1] + 0x5E), kit::call(fn::text_box_height, secs[1]).u32() & 0xFFFF);
    EXPECT_EQ(kit::r32(secs[1] + game::mem::widget::first_child), 0u);
    // Section 0's lines stacked below the heading.
    int lines = 0, y = bottom(secs[0]) - kit::r16(secs[0] + 0x5E) + (kit::call(fn::text_box_height, secs[0]).u32() & 0xFFFF);
    for (uint32_t c = kit::r32(secs[0] + game::mem::widget::first_child); c != 0; c = kit::r32(c + game::mem::widget::next), lines++) {
        EXPECT_EQ(kit::rs16(c + game::mem::widget::y), y);
        EXPECT_EQ(kit::r32(c + game::mem::widget::red), 0xE1E1E1FFu);
        y += kit::call(fn::text_box_height, c).u32() & 0xFFFF;
    }
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(y, bottom(secs[0]));
    EXPECT_EQ(current(s), secs[0]);
    EXPECT_EQ(kit::r32(kit::r32(s + 0x84) + game::mem::widget::red), 0xFFFFFF00u);
    EXPECT_EQ(rec().calls_of("FreeTextTable").at(0).args[0], texts_);
    // The world's music muted, its volumes kept and cleared; the credits music started.
    EXPECT_EQ(rec().calls_of("SetSoundVolume").at(0).args, (std::vector<uint32_t>{3, 0x77, 0}));
    EXPECT_EQ(kit::rf32(kWorldVolume), 0.0f);
    EXPECT_EQ(kit::rf32(kWorldOther), 0.0f);
    EXPECT_EQ(rec().calls_of("DcmAddSound").at(0).args,
              (std::vector<uint32_t>{s + 0x90, s + 0x94, 0x80300008, 100, 128, 1, 0xFFFFFFFF, 0}));
    EXPECT_EQ(rec().calls_of("LoadBundleItemPlain").at(0).args[0], 1497u);
}

// With F = 1 a section fades in by 4 (0 to 255 in 64 frames), holds, fades out by 4; with
// F = 2 the steps are 8 and the hold half as long.
TEST_F(CreditsTest, SectionFadesByFrameSteps) {
    struct Case {
        float f;
        int step, frames_in, hold;
    } cases[] = {{1.0f, 4, 64, 30}, {2.0f, 8, 32, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        kit::wf32(kStepsF, c.f);
        const uint32_t s = make();
        const uint32_t first = sections(s)[0];
        update(s);
        EXPECT_EQ(state(s), 1);
        update(s);  // placed and centred
        EXPECT_EQ(kit::rs16(first + game::mem::widget::y), 240 - 120 - (kit::r16(first + 0x5E) >> 1));
        EXPECT_EQ(kit::r8(first + game::mem::widget::alpha), 0);
        std::vector<int> alphas;
        while (current(s) == first && alphas.size() < 1000) {
            update(s);
            alphas.push_back(kit::r8(first + game::mem::widget::alpha));
        }
        int in = 0;
        while (alphas[in] != 255) {
            EXPECT_EQ(alphas[in], c.step * (in + 1));
            in++;
        }
        EXPECT_EQ(in + 1, c.frames_in);
        int held = 0;
        while (alphas[in + held] == 255) held++;
        EXPECT_EQ(held, c.hold + 1);
        EXPECT_EQ(alphas[in + held], 255 - c.step);
        EXPECT_EQ(alphas.back(), 0);
        // The line of the section share its alpha.
        EXPECT_EQ(kit::r8(kit::r32(first + game::mem::widget::first_child) + game::mem::widget::alpha), 0);
        EXPECT_EQ(current(s), sections(s)[1]);
        kit::call(game::func_8002C5A0, s, 3);
    }
}

// The three faded sections, then the section ending at text 29 scrolls: one pixel every other
// frame, each next section rising 32 pixels below the previous one's bottom.
TEST_F(CreditsTest, ScrollsEveryOtherFrameFromTheSectionEndingAt29) {
    kit::wf32(kStepsF, 8.0f);  // quick fades: 2 x (u8)16 = 32 a frame
    kit::wf32(kHold, 0.0f);
    const uint32_t s = make();
    const auto secs = sections(s);
    for (int i = 0; i < 200 && state(s) != 2; i++) update(s);
    ASSERT_EQ(state(s), 2);
    EXPECT_EQ(current(s), secs[3]);
    std::vector<int> ys;
    for (int i = 0; i < 10; i++) {
        update(s);
        ys.push_back(kit::rs16(secs[3] + game::mem::widget::y));
    }
    EXPECT_EQ(ys, (std::vector<int>{240, 239, 239, 238, 238, 237, 237, 236, 236, 235}));
    for (int i = 0; i < 4000 && kit::rs16(secs[4] + game::mem::widget::y) == 240; i++) update(s);
    EXPECT_EQ(kit::rs16(secs[4] + game::mem::widget::y) - bottom(secs[3]), 32);
    EXPECT_EQ(kit::rs16(secs[5] + game::mem::widget::y), 240);
    // The last section leaves the top: state 3, which ends at once without the closing text.
    kit::w8(kClosingWanted, 0);
    for (int i = 0; i < 20000 && state(s) == 2; i++) update(s);
    EXPECT_EQ(state(s), 3);
    update(s);
    EXPECT_EQ(state(s), 4);
    EXPECT_LT(bottom(secs.back()), 0);
    EXPECT_EQ(sections(s).size(), secs.size());
    EXPECT_TRUE(rec().calls_of("ResetSky").empty());
}

// The closing text fades in by (u8)(2F), stays fully visible 240 frames at any F, fades out;
// then state 4, the sky reset and the shown word cleared.
TEST_F(CreditsTest, ClosingTextHolds240FramesAtAnyF) {
    for (float f : {1.0f, 3.0f}) {
        SCOPED_TRACE(f);
        kit::wf32(kStepsF, f);
        kit::w8(kClosingWanted, 2);
        rec().clear();
        const uint32_t s = make();
        const uint32_t last = kit::r32(s + 0x84);
        kit::w8(s + 0x7C, 3);
        int full = 0, frames = 0;
        while (state(s) == 3 && frames < 2000) {
            update(s);
            frames++;
            if (kit::r8(last + game::mem::widget::alpha) == 255) full++;
            if (frames == 1) {
                EXPECT_EQ(kit::r32(s + game::mem::widget::last_child), last);
                EXPECT_EQ(kit::r32(kClosingShown), 1u);
                EXPECT_EQ(kit::r8(last + game::mem::widget::alpha), static_cast<int>(2 * f));
            }
        }
        EXPECT_EQ(full, 241);
        EXPECT_EQ(state(s), 4);
        EXPECT_EQ(kit::r8(last + game::mem::widget::alpha), 0);
        EXPECT_EQ(rec().calls_of("ResetSky").size(), 1u);
        EXPECT_EQ(kit::r32(kClosingShown), 0u);
        kit::call(game::func_8002C5A0, s, 3);
    }
}

TEST_F(CreditsTest, SkipEndsAtOnceUnlessTheClosingTextIsWanted) {
    for (const auto& [wanted, ends] : std::vector<std::pair<uint8_t, bool>>{{0, true}, {1, true}, {2, false}}) {
        SCOPED_TRACE(int(wanted));
        kit::w8(kClosingWanted, wanted);
        const uint32_t s = make();
        update(s);
        EXPECT_EQ(kit::call(game::func_8002CD90, s).u32(), 0u);
        EXPECT_EQ(state(s) == 4, ends);
        update(s);
        EXPECT_EQ(kit::r32(kClosingShown), 0u);
        kit::call(game::func_8002C5A0, s, 3);
    }
}

// Destroyed in any state: the world's volumes come back, its music volume is restored, the
// credits music stops and its item is released; nothing is left on the heap.
TEST_F(CreditsTest, DestroyedInAnyStateGivesTheMusicBack) {
    kit::w8(kClosingWanted, 2);
    for (int st : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(st);
        const uint64_t before = heap_used();
        rec().clear();
        const uint32_t s = make();
        update(s);
        kit::w8(s + 0x7C, static_cast<uint8_t>(st));
        for (int i = 0; i < 3; i++) update(s);
        kit::call(game::func_8002C5A0, s, 3);
        EXPECT_EQ(kit::rf32(kWorldVolume), 50.0f);
        EXPECT_EQ(kit::rf32(kWorldOther), 7.0f);
        EXPECT_EQ(rec().calls_of("SetSoundVolume").back().args, (std::vector<uint32_t>{3, 0x77, 150}));
        EXPECT_EQ(rec().calls_of("StopSoundSlot").at(0).args, (std::vector<uint32_t>{5, 0x1234}));
        EXPECT_EQ(rec().calls_of("ReleaseItemGroup").at(0).args[0], item_);
        EXPECT_EQ(heap_used(), before);
        kit::w32(kClosingShown, 0);
    }
}

TEST_F(CreditsTest, SoundSourcesFollowTheParty) {
    const uint32_t s = make();
    kit::wf32(kStepsF, 2.0f);
    update(s);
    EXPECT_TRUE(rec().calls_of("UpdateSoundSources").empty());
    kit::w32(kPartyActor, 0x80210000);
    update(s);
    EXPECT_EQ(rec().calls_of("UpdateSoundSources").at(0).args, (std::vector<uint32_t>{0x800D9380, 0x80210068, 2}));
}

}  // namespace
}  // namespace kittest
