/*
 * Checks the table of controls: default bindings, their names, the controls section of
 * settings.json, rebinding, and whether an action is held. A binding is one word made of a kind
 * and a code, each action has two slots for such words, and 0 is an empty slot. Names go from the
 * file through parse_binding into slots, and file_name turns them back into text on saving. The
 * tests feed inputs through a scripted list or through SDL events and ask action_held for the
 * outcome; time moves only by advance where a hold or a target list must run out.
 */
#include <SDL2/SDL.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "input/input.h"
#include "input_fixture.h"

namespace {
using namespace morva::controls;
using input_test::InputTest;
using input_test::write_input;

// The code is an SDL scancode for a key, as 29 for Z, an SDL button number for the mouse, as 1 for
// left, and 0 for up or 1 for down for the wheel.
constexpr uint32_t key(uint32_t sc) { return make_binding(kind_key, sc); }
constexpr uint32_t mouse(uint32_t b) { return make_binding(kind_mouse, b); }
constexpr uint32_t wheel(uint32_t d) { return make_binding(kind_wheel, d); }

class ControlsTest : public InputTest {};

TEST_F(ControlsTest, DefaultsAreTheTable) {
    struct Row {
        int action;
        const char* key;
        const char* label;
        uint32_t slot1, slot2;
    };
    // A choice of rows that covers keys, mouse buttons and actions with an empty second slot; it
    // is not the full list of actions.
    const Row rows[] = {
        {move_up, "move_up", "Move up", key(26), key(82)},
        {dpad_right, "dpad_right", "D-pad right", key(94), 0},
        {a, "a", "A  Talk, confirm", key(29), mouse(1)},
        {b, "b", "B  Back, cancel", key(27), mouse(3)},
        {lt, "lt", "LT  Sneak, end turn", key(6), mouse(4)},
        {rt, "rt", "RT  Next member", key(15), mouse(5)},
        {menu, "menu", "Menu  Pause", key(40), 0},
        {camera_reset, "camera_reset", "Camera behind", mouse(2), 0},
        {fast_forward, "fast_forward", "Fast-forward", key(43), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_STREQ(action_info(r.action).key, r.key);
        EXPECT_STREQ(action_info(r.action).label, r.label);
        EXPECT_EQ(binding(r.action, 0), r.slot1);
        EXPECT_EQ(binding(r.action, 1), r.slot2);
    }
    EXPECT_TRUE(mouse_look());
    EXPECT_FLOAT_EQ(mouse_sensitivity(), 1.0f);
    EXPECT_FALSE(mouse_invert_y());
    EXPECT_EQ(settings_text(), "{}");  // nothing written until a control changes
}

TEST_F(ControlsTest, NamesInMenusAndInTheFile) {
    struct Row {
        uint32_t word;
        std::string menu, file;
    };
    // The menu spells out symbols, while the file uses SDL's own key names so they can be read
    // back. An input with no known name still shows something in the menu but has an empty file
    // name, and a word of an unknown kind shows as an empty slot. The name of key 50 is asked of
    // SDL instead of being fixed here.
    const Row rows[] = {
        {key(26), "W", "W"},
        {key(40), "Enter", "Return"},
        {key(41), "Esc", "Escape"},
        {key(47), "Left Bracket", "["},
        {key(50), SDL_GetScancodeName(static_cast<SDL_Scancode>(50)), SDL_GetScancodeName(static_cast<SDL_Scancode>(50))},
        {key(51), "Semicolon", ";"},
        {key(56), "Slash", "/"},
        {key(0x1FF), "Key 511", ""},
        {mouse(1), "Mouse Left", "Mouse Left"},
        {mouse(5), "Mouse Forward", "Mouse Forward"},
        {mouse(7), "Mouse", ""},
        {wheel(0), "Wheel Up", "Wheel Up"},
        {wheel(1), "Wheel Down", "Wheel Down"},
        {0, "-", ""},
        {make_binding(9, 3), "-", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.menu);
        EXPECT_EQ(binding_name(r.word), r.menu);
        EXPECT_EQ(file_name(r.word), r.file);
    }
}

TEST_F(ControlsTest, ParsingIgnoresCase) {
    // Both the menu's and the file's spelling are accepted, as with "ENTER" and ";". An unknown
    // name gives 0, the same word as an empty slot, so a caller can't tell the two apart from the
    // result alone.
    const std::pair<const char*, uint32_t> rows[] = {
        {"mOuSe lEfT", mouse(1)}, {"MOUSE FORWARD", mouse(5)}, {"wheel down", wheel(1)}, {"ENTER", key(40)},
        {"esc", key(41)},         {"tab", key(43)},            {"Keypad 8", key(96)},    {";", key(51)},
        {"", 0},                  {"Nope", 0},                 {"Mouse", 0},
    };
    for (const auto& [name, word] : rows) EXPECT_EQ(parse_binding(name), word) << name;
    EXPECT_TRUE(is_escape(key(41)));
    // The code 41 means Escape only for a key; the kind has to be compared too.
    EXPECT_FALSE(is_escape(mouse(41)));
    for (uint32_t sc : {41u, 58u, 59u, 68u}) EXPECT_TRUE(is_reserved_key(key(sc))) << sc;
    EXPECT_FALSE(is_reserved_key(key(60)));
    EXPECT_FALSE(is_reserved_key(wheel(41)));
}

// The controls section is read once per process, and its messages go to standard output:
// each case loads in a child of its own.
TEST_F(ControlsTest, LoadingTheSection) {
    struct Case {
        const char* name;
        std::string file;
        std::string out;
        // Expected words for both slots of a and b; the other actions are not compared.
        uint32_t a0, a1, b0, b1;
        float sensitivity;
        bool look;
    };
    const std::string cant = "Controls: settings.json's controls section can't be read (";
    // Names fill the slots in order, and those that can't be used take no slot. For b, "Nope" is
    // reported and skipped, "X" goes to slot 0, 7 is skipped silently, "Mouse Right" goes to slot
    // 1 and "Y" is left over. Sensitivity is held within 0.1 to 5, so 9 gives 5 and -3.5 gives
    // 0.1. A mouse option of the wrong type discards the whole section: even the valid mouse_look
    // and the binding to Q fall back to defaults.
    const Case cases[] = {
        {"no section", R"({"game":{}})", "", key(29), mouse(1), key(27), mouse(3), 1.0f, true},
        {"section not an object", R"({"controls":[1,2]})", "", key(29), mouse(1), key(27), mouse(3), 1.0f, true},
        {"bindings not an object", R"({"controls":{"mouse_look":false,"bindings":"a"}})", "", key(29), mouse(1), key(27),
         mouse(3), 1.0f, false},
        {"empty array unbinds, a string keeps defaults", R"({"controls":{"bindings":{"a":[],"b":"X"}}})", "", 0, 0, key(27),
         mouse(3), 1.0f, true},
        {"more than two names, unknown names", R"({"controls":{"bindings":{"b":["Nope","X",7,"Mouse Right","Y"]}}})",
         "Controls: settings.json controls.bindings.b: \"Nope\" is not a key or button the game knows\n", key(29),
         mouse(1), key(27), mouse(3), 1.0f, true},
        {"empty name", R"({"controls":{"bindings":{"a":["","Z"]}}})",
         "Controls: settings.json controls.bindings.a: \"\" is not a key or button the game knows\n", key(29), 0,
         key(27), mouse(3), 1.0f, true},
        {"mixed case", R"({"controls":{"bindings":{"a":["mouse LEFT","eNTER"],"b":["ESC"]}}})", "", mouse(1), key(40),
         key(41), 0, 1.0f, true},
        {"sensitivity above the range", R"({"controls":{"mouse_sensitivity":9}})", "", key(29), mouse(1), key(27),
         mouse(3), 5.0f, true},
        {"sensitivity far above the range", R"({"controls":{"mouse_sensitivity":1e300}})", "", key(29), mouse(1), key(27),
         mouse(3), 5.0f, true},
        {"sensitivity below the range", R"({"controls":{"mouse_sensitivity":-3.5}})", "", key(29), mouse(1), key(27),
         mouse(3), 0.1f, true},
        {"sensitivity of the wrong type",
         R"({"controls":{"mouse_look":false,"bindings":{"a":["Q"]},"mouse_sensitivity":"2"}})",
         cant + "[json.exception.type_error.302] type must be number, but is string): the defaults are used\n", key(29),
         mouse(1), key(27), mouse(3), 1.0f, true},
        {"look of the wrong type", R"({"controls":{"mouse_look":1}})",
         cant + "[json.exception.type_error.302] type must be boolean, but is number): the defaults are used\n", key(29),
         mouse(1), key(27), mouse(3), 1.0f, true},
        {"broken file", R"({"controls":{)",
         cant +
             "[json.exception.parse_error.101] parse error at line 1, column 14: syntax error while parsing object key "
             "- unexpected end of input; expected string literal): the defaults are used\n",
         key(29), mouse(1), key(27), mouse(3), 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::write_file(dir_ / "settings.json", c.file);
        // The child inherits the file path and the case from this process, but what it loads stays
        // in its own memory, so no case affects the next.
        const auto r = kit::run_forked([&] {
            reset_for_test();
            const bool ok = binding(a, 0) == c.a0 && binding(a, 1) == c.a1 && binding(b, 0) == c.b0 &&
                            binding(b, 1) == c.b1 && mouse_sensitivity() == c.sensitivity && mouse_look() == c.look;
            // _exit does not flush the standard streams, so messages still in the buffer would be
            // missing from r.out.
            std::fflush(stdout);
            // Leaves without running the test program's exit handlers a second time. Code 3
            // reports a mismatch, since a failed expectation inside the child would not reach the
            // parent.
            _exit(ok ? 0 : 3);
        });
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, 0) << "the bindings differ from the expected ones";
    }
}

TEST_F(ControlsTest, SavingKeepsTheOrderAndReadsBack) {
    write_settings(R"({"game":{"skip_intro":false},"controls":{"bindings":{"a":["enter","mouse left"]}},"zz":1})");
    // Changing one control writes the whole section again, with the sections around it kept in
    // place.
    set_mouse_sensitivity(1.234f);
    // The ordered type is needed because plain nlohmann::json sorts object keys and would hide a
    // change of order.
    const auto doc = nlohmann::ordered_json::parse(settings_text());
    std::vector<std::string> sections;
    for (auto& [k, v] : doc.items()) sections.push_back(k);
    EXPECT_EQ(sections, (std::vector<std::string>{"game", "controls", "zz"}));
    const auto& c = doc["controls"];
    std::vector<std::string> keys;
    for (auto& [k, v] : c.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"mouse_look", "mouse_sensitivity", "mouse_invert_y", "bindings"}));
    // The value is rounded to two decimals in the file, so 1.234 comes back as 1.23.
    EXPECT_EQ(c["mouse_sensitivity"].dump(), "1.23");
    std::vector<std::string> actions;
    for (auto& [k, v] : c["bindings"].items()) actions.push_back(k);
    // The file listed only a, yet each action is written out, in the order of the action numbers.
    // The size must be right before the loop below indexes the list.
    ASSERT_EQ(actions.size(), 24u);
    for (int i = 0; i < action_count; i++) EXPECT_EQ(actions[i], action_info(i).key);
    // Names are written in their standard spelling, whatever spelling was read: "enter" becomes
    // "Return".
    EXPECT_EQ(c["bindings"]["a"].dump(), R"(["Return","Mouse Left"])");
    EXPECT_EQ(c["bindings"]["dpad_up"].dump(), R"(["Keypad 8"])");
    // Read back in a fresh load: the same bindings.
    reset_for_test();
    EXPECT_EQ(binding(a, 0), key(40));
    EXPECT_EQ(binding(a, 1), mouse(1));
    EXPECT_FLOAT_EQ(mouse_sensitivity(), 1.23f);
}

TEST_F(ControlsTest, RebindingMovesAnInput) {
    // An input belongs to one slot at a time. set_binding returns the action that lost it, or -1
    // when no action had it.
    EXPECT_EQ(set_binding(b, 0, key(29)), a);  // Z leaves a
    EXPECT_EQ(binding(a, 0), 0u);
    EXPECT_EQ(binding(b, 0), key(29));
    // The move also works within one action: Z goes from slot 0 to slot 1 of b, and b itself is
    // returned.
    EXPECT_EQ(set_binding(b, 1, key(29) | 0x1200), b);  // bits 8-15 do not make another input
    EXPECT_EQ(binding(b, 0), 0u);
    EXPECT_EQ(set_binding(x, 1, key(69)), -1);
    clear_binding(x, 0);
    EXPECT_EQ(binding(x, 0), 0u);
    EXPECT_EQ(set_binding(99, 0, key(4)), -1);  // no such action: nothing changes
    EXPECT_EQ(binding(move_left, 0), key(4));
    const auto doc = nlohmann::ordered_json::parse(settings_text());
    EXPECT_EQ(doc["controls"]["bindings"]["a"].dump(), R"(["Mouse Left"])");
    // Empty slots are left out of the list, so the file does not keep slot positions: x holds F12
    // in slot 1 here, but a fresh load would put this single name in slot 0.
    EXPECT_EQ(doc["controls"]["bindings"]["x"].dump(), R"(["F12"])");
    set_mouse_look(false);
    set_mouse_invert_y(true);
    // Restores the mouse options together with the bindings.
    reset_to_defaults();
    EXPECT_EQ(binding(a, 0), key(29));
    EXPECT_TRUE(mouse_look());
    EXPECT_FALSE(mouse_invert_y());
}

TEST_F(ControlsTest, ScriptedInputsHoldActions) {
    // Spaces around a name are ignored, while the one inside "Keypad 8" belongs to the name.
    write_input("Z, Keypad 8 ,Wheel Up");
    EXPECT_TRUE(action_held(a));
    EXPECT_TRUE(action_held(dpad_up));
    EXPECT_FALSE(action_held(b));
    set_binding(camera_up, 0, wheel(0));
    // The scripted wheel input was already there, so a new binding takes effect without the input
    // being given again.
    EXPECT_TRUE(action_held(camera_up));
    write_input("");
    EXPECT_FALSE(action_held(a));
    EXPECT_FALSE(action_held(camera_up));
    EXPECT_FALSE(action_held(-1));
    // Actions are numbered 0 to 23, so 24 is the first number past the end; numbers outside the
    // range read as not held.
    EXPECT_FALSE(action_held(24));
}

TEST_F(ControlsTest, WheelNotchesHoldForAWhile) {
    set_binding(camera_up, 0, wheel(0));
    set_binding(camera_down, 0, wheel(1));
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    // Two notches arrive in one event, but they do not add up: the hold still ends after 120 ms,
    // as the steps of 119 and 1 ms show.
    e.wheel.y = 2;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    morva::input::on_pointer_event(e);
    EXPECT_TRUE(action_held(camera_up));
    EXPECT_FALSE(action_held(camera_down));
    advance(std::chrono::milliseconds(119));
    EXPECT_TRUE(action_held(camera_up));
    advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(action_held(camera_up));
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;  // the system flipped it: a positive amount is down
    morva::input::on_pointer_event(e);
    EXPECT_TRUE(action_held(camera_down));
    EXPECT_FALSE(action_held(camera_up));
    // Lets the downward hold run out, so that what follows can come only from the next event.
    advance(std::chrono::seconds(1));
    // An event without vertical movement must not start a hold in either direction.
    e.wheel.y = 0;
    morva::input::on_pointer_event(e);
    EXPECT_FALSE(action_held(camera_down));
}

// A left click presses a only off native menus or on one of their targets; the decision
// stands until the button is released.
TEST_F(ControlsTest, LeftClickTargets) {
    // One rectangle, given as left, top, right and bottom. Were the last two a width and a height,
    // the point 200,150 would lie inside.
    const float targets[] = {100, 100, 200, 150};
    struct Case {
        const char* name;
        int count;  // targets registered (-1: cleared)
        const char* point;
        int64_t wait_ms;
        bool held;
    };
    // A count of 0 is a menu with nothing to click, so the click is refused, while -1 means no
    // menu and lets it through. In the stale case the point 50,50 misses the target, yet the click
    // counts because the list is 250 ms old.
    const Case cases[] = {
        {"no targets", -1, "point=5,5", 0, true},
        {"on a target", 1, "point=150,120", 0, true},
        {"right and bottom edges are outside", 1, "point=200,150", 0, false},
        {"empty space", 1, "point=50,50", 0, false},
        {"empty but live list", 0, "point=150,120", 0, false},
        {"targets stale after 250 ms", 1, "point=50,50", 250, true},
        {"no point, no window size: counts", 1, "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_input("");
        // The release is noticed when the action is asked for, so this call is needed as well as
        // the empty script; otherwise the decision from the previous case would still stand.
        EXPECT_FALSE(action_held(a));  // releases the button
        morva::input::set_pointer_targets(targets, c.count);
        // The wait comes after the targets are registered and before the press, so it ages the
        // list that the press is judged by.
        advance(std::chrono::milliseconds(c.wait_ms));
        write_input(std::string("Mouse Left,") + c.point);
        EXPECT_EQ(action_held(a), c.held);
        // The decision holds while the button stays down, wherever the pointer goes.
        write_input("Mouse Left,point=150,120");
        // The pointer is now on the target, so a press that began in empty space would wrongly
        // start to count if it were judged again.
        EXPECT_EQ(action_held(a), c.held);
    }
    // A press that does not count leaves the other slot to decide.
    morva::input::set_pointer_targets(targets, 1);
    write_input("");
    action_held(a);
    // The click at 1,1 misses the target and is refused, but Z in the other slot of a still holds
    // the action.
    write_input("Mouse Left,Z,point=1,1");
    EXPECT_TRUE(action_held(a));
}

}  // namespace
