#pragma once
// The menus drawn through the real renderer to RAM: a 320 x 240 screen, the menus' state reset
// around each test, and the drawn list read back over a dark fill.
#include "menus_fixture.h"
#include "overlay/overlay.h"
#include "picture.h"
#include "render_to_ram.h"

namespace mhtest {

class MenusPictureTest : public MenusTest {
protected:
    static constexpr uint32_t kColour = 0x80600000, kFrameList = 0x80500000, kList = 0x80510000;
    static constexpr uint16_t kFill = 0x0843;
    recomp_context ctx_{};

    void SetUp() override {
        MenusTest::SetUp();
        recomp::init_context(&ctx_);
        ctx_.gpr[29] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kit::stack_top - 0x1000)));
        kit::w32(0x800D8068, 320);
        kit::w32(0x800D806C, 240);
        mh::reset_menus_hud();
        morva::reset_ui_art_upload();
    }
    void TearDown() override {
        mh::reset_menus_hud();
        MenusTest::TearDown();
    }
    // The list from kList to `end` drawn over the fill.
    static testkit::RamPicture draw(uint32_t end) {
        return testkit::drawListToRam(kit::rdram(), kList, end, testkit::filledFrame(kColour, kFrameList, kFill));
    }
    // The same, written beside the test as its picture `number`.
    static testkit::RamPicture render(uint32_t end, int number) {
        testkit::RamPicture picture = draw(end);
        testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, number, true);
        return picture;
    }
    // Whether a pixel holds anything but the fill (its alpha bit aside).
    static bool drawn(const testkit::RamPicture& picture, uint32_t x, uint32_t y) {
        return (picture.word(x, y) & 0xFFFE) != (kFill & 0xFFFE);
    }
};

}  // namespace mhtest
