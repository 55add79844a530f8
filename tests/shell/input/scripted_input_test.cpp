#include <cmath>
#include <limits>
#include <string>

#include "input/input.h"
#include "input_fixture.h"
#include "renderer_requests.h"

namespace {
using namespace morva::input;
using morva::controls::kind_key;
using morva::controls::kind_mouse;
using morva::controls::make_binding;
using input_test::InputTest;
using input_test::write_input;
using input_test::write_pad;

TEST(ScriptedInputLine, Tokens) {
    struct Case {
        std::string line;
        std::vector<uint32_t> held;
        float look_x, look_y, point_x, point_y;
    };
    const uint32_t z = make_binding(kind_key, 29), tab = make_binding(kind_key, 43);
    const Case cases[] = {
        {"Z,point=160,120", {z}, 0, 0, 160, 120},
        {"Z, ,   , Tab ", {z, tab}, 0, 0, -1, -1},
        {"point=33", {}, 0, 0, 33, 0},                       // no second number: Y is 0
        {"look=120,-60,point=1,2,point=3,4", {}, 120, -60, 3, 4},  // a later point wins
        {"Point=1,2", {make_binding(kind_key, 31)}, 0, 0, -1, -1},  // prefixes match with their case; 2 is a key
        {"Z,Nope,z,mouse left", {z, z, make_binding(kind_mouse, 1)}, 0, 0, -1, -1},
        {"point= 7.5xyz , junk", {}, 0, 0, 7.5f, 0},         // atof: trailing text ignored
        {"point=nan,inf,look=1e99,-1e999", {}, 0, 0, 0, 0},  // no number beyond finite floats
        {"Tab\nZ", {tab}, 0, 0, -1, -1},                     // only the first line
        {"Tab\r\nZ", {tab}, 0, 0, -1, -1},
        {"", {}, 0, 0, -1, -1},
        {",,,", {}, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ScriptedInput in = parse_input_line(c.line);
        EXPECT_EQ(in.held, c.held);
        EXPECT_EQ(in.look_x, c.look_x);
        EXPECT_EQ(in.look_y, c.look_y);
        EXPECT_EQ(in.point_x, c.point_x);
        EXPECT_EQ(in.point_y, c.point_y);
    }
}

TEST(ScriptedPadText, Values) {
    struct Case {
        std::string text;
        bool read;
        uint32_t word;
        float x, y;
        bool camera;
        float cx, cy;
    };
    const Case cases[] = {
        {"8000 0 0", true, 0x8000, 0, 0, false, 0, 0},
        {"0 0.5 0\n", true, 0, 0.5f, 0, false, 0, 0},
        {"  0x1000\t-1\n1  0.25 -0.75", true, 0x1000, -1, 1, true, 0.25f, -0.75f},
        {"FFFFFFFF 0 0", true, 0xFFFFFFFF, 0, 0, false, 0, 0},
        {"8000 0 0 0.5", true, 0x8000, 0, 0, false, 0, 0},       // one camera value: none
        {"8000 0 0 0.5 junk", true, 0x8000, 0, 0, false, 0, 0},  // camera that does not read: none
        {"8000 7 -1e30", true, 0x8000, 1, -1, false, 0, 0},      // beyond the travel: clamped
        {"8000 nan inf 1e999 -inf", true, 0x8000, 0, 1, true, 1, -1},
        {"8000", false, 0, 0, 0, false, 0, 0},  // truncated
        {"8000 0", false, 0, 0, 0, false, 0, 0},
        {"", false, 0, 0, 0, false, 0, 0},
        {"\n\n", false, 0, 0, 0, false, 0, 0},
        {"hello world again", false, 0, 0, 0, false, 0, 0},
        {"-8000 0 0", false, 0, 0, 0, false, 0, 0},
        {"100000000 0 0", false, 0, 0, 0, false, 0, 0},  // overflowing word
        {"99999999999999999999999 0 0", false, 0, 0, 0, false, 0, 0},
        {"8000 0.5x 0", false, 0, 0, 0, false, 0, 0},
        {std::string("80\0" "00 0 0", 10), false, 0, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = parse_pad_text(c.text);
        ASSERT_EQ(r.has_value(), c.read);
        if (!r) continue;
        EXPECT_EQ(r->word, c.word);
        EXPECT_EQ(r->stick_x, c.x);
        EXPECT_EQ(r->stick_y, c.y);
        EXPECT_EQ(r->has_camera, c.camera);
        EXPECT_EQ(r->camera_x, c.cx);
        EXPECT_EQ(r->camera_y, c.cy);
    }
}

class ScriptedFilesTest : public InputTest {
protected:
    uint16_t sample(float* x = nullptr, float* y = nullptr) {
        uint16_t buttons = 0;
        float sx = 0, sy = 0;
        EXPECT_TRUE(get_input(0, &buttons, &sx, &sy));
        if (x) *x = sx;
        if (y) *y = sy;
        return buttons;
    }
};

TEST_F(ScriptedFilesTest, ThePadFileIsReadAtEverySample) {
    write_pad("8000 0 0");
    EXPECT_EQ(sample(), 0x8000);
    EXPECT_FALSE(keyboard_mode());  // the pad counts as active
    write_pad("0 0.5 0");
    float x, y;
    EXPECT_EQ(sample(&x, &y), 0);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.0f);
    write_pad("4000 0 0 -0.5 0.25");
    sample();
    float cx, cy;
    camera_stick(&cx, &cy);
    EXPECT_EQ(cx, -0.5f);
    EXPECT_EQ(cy, 0.25f);
    // Camera reset and the fast-forward toggle press.
    write_pad("30000 0 0");
    sample();
    EXPECT_TRUE(camera_reset_held());
    EXPECT_TRUE(fast_forward_active());
    sample();
    EXPECT_TRUE(fast_forward_active());  // held: no new press
    write_pad("0 0 0");
    sample();
    write_pad("20000 0 0");
    sample();
    EXPECT_FALSE(fast_forward_active());  // the second press switched it off
    // Values that are no finite number never reach the game as such.
    write_pad("0 nan -inf");
    sample(&x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, -1.0f);
    // Truncated, garbage and empty files count as no file.
    for (const char* text : {"8000", "garbage", ""}) {
        write_pad(text);
        EXPECT_EQ(sample(&x, &y), 0) << text;
        EXPECT_EQ(x, 0.0f);
    }
    // The stick of the file replaces that of the movement keys.
    write_input("W,A");
    write_pad("0 0 0");
    sample(&x, &y);
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(y, 1.0f);
    write_pad("0 0.25 0");
    sample(&x, &y);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(y, 0.0f);
}

TEST_F(ScriptedFilesTest, RedrawnArtTogglesOncePerPress) {
    write_pad("40000 0 0");
    for (int i = 0; i < 3; i++) sample();
    EXPECT_TRUE(morva::take_redrawn_art_toggle());
    sample();
    EXPECT_FALSE(morva::take_redrawn_art_toggle());
    write_pad("8000");  // a reading that fails does not end the press
    sample();
    write_pad("40000 0 0");
    sample();
    EXPECT_FALSE(morva::take_redrawn_art_toggle());
    write_pad("0 0 0");
    sample();
    write_pad("40000 0 0");
    sample();
    EXPECT_TRUE(morva::take_redrawn_art_toggle());
}

TEST_F(ScriptedFilesTest, TheInputFileIsReadAtEveryQuery) {
    write_input("Z,point=160,120");
    EXPECT_EQ(sample(), 0x8000);
    float x, y;
    int serial;
    ASSERT_TRUE(pointer_position(&x, &y, &serial));
    EXPECT_EQ(x, 160.0f);
    EXPECT_EQ(y, 120.0f);
    write_input("X");
    EXPECT_EQ(sample(), 0x4000);
    EXPECT_FALSE(pointer_position(&x, &y, &serial));
    // A huge file without a line end is read only in part, and nothing breaks.
    write_input(std::string(1 << 20, 'Z'));
    EXPECT_EQ(sample(), 0);
}

}  // namespace
