/*
 * Checks how the game takes, holds, frees and saves the screen picture that goes into a save.
 * ScreenCopy is replaced by a recorder that writes a known pattern, and two hooks count takes and
 * saves and note what they see. TakeSavePicture fills a heap block and the weather record; while
 * that block is held, a further take changes neither, and FreeSavePicture makes room for a new
 * one. A save copies the held picture into the buffer, or zeros when none is held.
 */
#include "game/save/save_fixture.h"
#include "save/hooks.h"

namespace {

using namespace savetest;

// The hook lambdas capture nothing, so their results go to file-scope variables, which SetUp
// resets for each test.
int g_taken = 0, g_saved = 0;
uint32_t g_saved_picture = 0;
std::vector<uint32_t> g_taken_stack;  // the words at sp+0x10..+0x1C the taken hook sees

class SavePictureTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        g_taken = g_saved = 0;
        g_saved_picture = 0;
        game::hooks::set(game::hooks::save::morva_save_picture_taken, [](uint8_t* rdram, recomp_context* ctx) {
            g_taken++;
            const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
            g_taken_stack.clear();
            // Under the MIPS o32 convention the first four arguments travel in registers and the
            // fifth to eighth at sp+0x10 to sp+0x1C, which for ScreenCopy are x, y, width and
            // height.
            for (uint32_t i = 0; i < 4; i++) g_taken_stack.push_back(recomp::mem_u32(rdram, sp + 0x10 + 4 * i));
        });
        game::hooks::set(game::hooks::save::morva_save_picture_saved, [](uint8_t* rdram, recomp_context*) {
            g_saved++;
            g_saved_picture = recomp::mem_u32(rdram, sv::picture);
        });
        // The frame grab: fills the picture with a pattern that tells the grabs apart.
        rec().at(0x80006984, "ScreenCopy", 8, [this](uint8_t* rdram, recomp_context* ctx) {
            const uint32_t dst = kit::arg_u32(ctx, 0);
            grabs_++;
            // The value depends on the grab number, so a second grab into the same block would
            // change every halfword: offset 2 holds 2 * 3 + 1 = 7 after the first and 8 after the
            // second.
            for (uint32_t i = 0; i < sv::picture_size; i += 2)
                recomp::mem_u16(rdram, dst + i) = static_cast<uint16_t>(i * 3 + grabs_);
            return 0u;
        });
    }
    uint32_t grabs_ = 0;
};

TEST_F(SavePictureTest, RectangleScalesWithTheScreen) {
    struct Case {
        uint32_t w, h;
        uint32_t x, y, width, height;
    };
    // The rectangle is x = w / 8, y = h / 4 and three quarters of each dimension: 320x240 gives
    // 40, 60, 240, 180.
    const Case cases[] = {
        {320, 240, 40, 60, 240, 180},
        {320, 480, 40, 120, 240, 360},  // twice as tall: y and height double
        {640, 240, 80, 60, 480, 180},   // twice as wide: x and width double
        {640, 480, 80, 120, 480, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Without this free, the picture of the previous case would still be held and the take
        // would copy nothing.
        kit::call(game::FreeSavePicture);
        kit::w32(kScreenW, c.w);
        kit::w32(kScreenH, c.h);
        kit::call(game::TakeSavePicture);
        const uint32_t pic = kit::r32(sv::picture);
        ASSERT_NE(pic, 0u);
        EXPECT_EQ(kit::call(game::func_8008E944, pic).u32(), sv::picture_size + 8) << "a 4096-byte heap block";
        EXPECT_EQ(rec().calls_of("ScreenCopy").back().args,
                  (std::vector<uint32_t>{pic, 64, 32, 16, c.x, c.y, c.width, c.height}));
        EXPECT_EQ(g_taken_stack, (std::vector<uint32_t>{c.x, c.y, c.width, c.height}))
            << "the hook finds the copy's rectangle on the stack, as in the console routine's frame";
    }
}

TEST_F(SavePictureTest, SecondTakeKeepsTheFirstPictureAndWeather) {
    // Filled with ones so that the zeros expected at 0xD to 0xF must have been written by the
    // take.
    for (uint32_t i = 0; i < sv::weather_size; i++) kit::w8(sv::weather + i, 0xFF);
    kit::call(game::TakeSavePicture);
    const uint32_t pic = kit::r32(sv::picture);
    const auto first = kit::read_bytes(pic, sv::picture_size);
    EXPECT_EQ(kit::r8(sv::weather + sv::w_kind), 1u);
    EXPECT_EQ(kit::rf32(sv::weather + sv::w_intensity), 0.75f);
    EXPECT_EQ(kit::rf32(sv::weather + sv::w_haze), 0.25f);
    EXPECT_EQ(kit::rf32(sv::weather + sv::w_storm), 3.5f);
    for (uint32_t i = 0xD; i < 0x10; i++) EXPECT_EQ(kit::r8(sv::weather + i), 0u) << i;
    EXPECT_EQ(g_taken, 1);
    const auto used = heap_used();

    // Weather and screen height both change here, so a second take that did any work would show in
    // the record or the call list.
    kit::w8(clock_ + sv::c_weather_kind, 2);
    kit::wf32(clock_ + sv::c_intensity, 0.1f);
    kit::w32(kScreenH, 480);
    kit::call(game::TakeSavePicture);
    EXPECT_EQ(kit::r32(sv::picture), pic);
    EXPECT_TRUE(kit::read_bytes(pic, sv::picture_size) == first);
    EXPECT_EQ(kit::r8(sv::weather + sv::w_kind), 1u);
    EXPECT_EQ(kit::rf32(sv::weather + sv::w_intensity), 0.75f);
    EXPECT_EQ(rec().calls_of("ScreenCopy").size(), 1u);
    EXPECT_EQ(g_taken, 1);
    EXPECT_EQ(heap_used(), used);

    kit::call(game::FreeSavePicture);
    EXPECT_EQ(kit::r32(sv::picture), 0u);
    EXPECT_LT(heap_used(), used);
    const auto freed = heap_used();
    kit::call(game::FreeSavePicture);  // nothing held: nothing happens
    EXPECT_EQ(heap_used(), freed);
    kit::call(game::TakeSavePicture);
    EXPECT_EQ(kit::r8(sv::weather + sv::w_kind), 2u) << "a take after a free takes the weather anew";
    EXPECT_EQ(rec().calls_of("ScreenCopy").size(), 2u);
}

TEST_F(SavePictureTest, SaveCarriesTheHeldPictureOrZeros) {
    const uint32_t a = new_buffer();
    // A nonzero fill proves that a save without a picture clears the area instead of skipping it.
    for (uint32_t i = 0; i < sv::buffer_size; i += 4) kit::w32(a + i, 0x77777777);
    save(a);
    EXPECT_EQ(g_saved, 1);
    EXPECT_EQ(g_saved_picture, 0u);
    for (uint32_t i = 0; i < sv::picture_size; i++) ASSERT_EQ(kit::r8(a + sv::s_picture + i), 0u) << i;

    kit::call(game::TakeSavePicture);
    const uint32_t pic = kit::r32(sv::picture);
    save(a);
    EXPECT_EQ(g_saved, 2);
    EXPECT_EQ(g_saved_picture, pic);
    EXPECT_TRUE(kit::read_bytes(a + sv::s_picture, sv::picture_size) == kit::read_bytes(pic, sv::picture_size));
    // The picture's last word lies directly before the pieces, so this catches a copy that stops
    // short.
    EXPECT_EQ(kit::r32(a + sv::s_pieces - 4), kit::r32(pic + sv::picture_size - 4));
    EXPECT_EQ(valid(a), 1u);
}

}  // namespace
