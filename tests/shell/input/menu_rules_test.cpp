#include <nlohmann/json.hpp>

#include "input/input.h"
#include "input_fixture.h"
#include "settings.h"

namespace {
using namespace morva::input;
namespace button = morva::input::button;
using input_test::InputTest;
using std::chrono::milliseconds;

class MenuRulesTest : public InputTest {
protected:
    // One sample through the rules; returns the word the game gets.
    uint16_t rules(uint16_t word, float stick_y = 0, float camera_x = 0) {
        last_stick_y_ = stick_y;
        last_start_taken_ = apply_menu_rules(word, last_stick_y_, camera_x);
        return word;
    }
    float last_stick_y_ = 0;
    bool last_start_taken_ = false;
};

TEST_F(MenuRulesTest, CaptureWithRepeat) {
    set_menu_capture(button::d_up | button::a);
    struct Step {
        int64_t after_ms;
        uint16_t word;
        uint32_t presses;
    };
    // Held D-pad up: a press at once, the next after 380 ms, then every 85 ms.
    const Step steps[] = {
        {0, button::d_up | button::b, button::d_up},
        {200, button::d_up, 0},
        {179, button::d_up, 0},
        {1, button::d_up, button::d_up},
        {84, button::d_up, 0},
        {1, button::d_up, button::d_up},
        {85, button::d_up | button::a, button::d_up | button::a},
    };
    for (const Step& s : steps) {
        advance(milliseconds(s.after_ms));
        set_menu_capture(button::d_up | button::a);  // the menu renews its capture every frame
        EXPECT_EQ(rules(s.word), s.word & button::b) << s.after_ms;  // the game sees none of the mask
        EXPECT_EQ(take_menu_presses(), s.presses) << s.after_ms;
    }
    // Without renewal the capture lapses after 250 ms.
    advance(milliseconds(250));
    EXPECT_EQ(rules(button::d_up), button::d_up);
    EXPECT_EQ(take_menu_presses(), 0u);
}

TEST_F(MenuRulesTest, CaptureTakesTheStick) {
    set_menu_capture(button::d_down);
    EXPECT_EQ(rules(0, -1.0f), 0);
    EXPECT_EQ(last_stick_y_, 0.0f);
    EXPECT_EQ(take_menu_presses(), button::d_down);
    rules(0, -0.5f);  // within 0.6: the stick stays the game's
    EXPECT_EQ(last_stick_y_, -0.5f);
    rules(0, 1.0f);  // up is not in the mask, but the stick is still taken
    EXPECT_EQ(last_stick_y_, 0.0f);
    EXPECT_EQ(take_menu_presses(), 0u);
    // A mask of 0 drops presses that were not taken.
    rules(0, -1.0f);
    set_menu_capture(0);
    EXPECT_EQ(take_menu_presses(), 0u);
}

TEST_F(MenuRulesTest, StickFlicks) {
    set_stick_paging(true);
    EXPECT_EQ(rules(button::l | button::r | button::a), button::a);  // paging takes L and R
    EXPECT_EQ(rules(0, 0, 0.8f), button::r);  // a flick to the right: R for 100 ms
    advance(milliseconds(99));
    EXPECT_EQ(rules(0, 0, 1.0f), button::r);
    advance(milliseconds(1));
    EXPECT_EQ(rules(0, 0, 1.0f), 0);  // still out: no second flick
    EXPECT_EQ(rules(0, 0, 0.7f), 0);  // back within 0.7
    EXPECT_EQ(rules(0, 0, -0.71f), button::l);
    advance(milliseconds(200));
    EXPECT_EQ(rules(0, 0, 0), 0);
    // With the flick window open the flick goes to the menu instead.
    capture_stick_flicks(true);
    EXPECT_EQ(rules(0, 0, 0.9f), 0);
    EXPECT_EQ(take_menu_presses(), flick_right);
    rules(0, 0, 0);
    rules(0, 0, -0.9f);
    EXPECT_EQ(take_menu_presses(), flick_left);
    // LT arrives as View; the View in the word is dropped.
    EXPECT_EQ(rules(button::z), button::c_left);
    EXPECT_EQ(rules(button::c_left), 0);
}

TEST_F(MenuRulesTest, InjectedButtonsLast90ms) {
    inject_buttons(button::a | button::start);
    EXPECT_EQ(rules(button::b), button::a | button::start | button::b);
    advance(milliseconds(89));
    EXPECT_EQ(rules(0), button::a | button::start);
    advance(milliseconds(1));
    EXPECT_EQ(rules(0), 0);
}

TEST_F(MenuRulesTest, QuickSaveAndTheControlsCard) {
    EXPECT_EQ(rules(button::l | button::c_left), button::l | button::c_left);  // no play mode: the game's
    EXPECT_FALSE(take_quicksave_request());
    set_play_mode(1);
    rules(0);
    EXPECT_EQ(rules(button::l), 0);
    EXPECT_EQ(rules(button::l), 0);  // held: no second request
    EXPECT_TRUE(take_quicksave_request());
    EXPECT_FALSE(take_quicksave_request());
    set_conversation_mode(1);
    rules(0);
    rules(button::l);
    EXPECT_FALSE(take_quicksave_request());  // not during conversations
    set_conversation_mode(0);

    EXPECT_TRUE(controls_card_visible());  // the setting's default
    rules(button::c_left);
    EXPECT_FALSE(controls_card_visible());
    rules(button::c_left);
    EXPECT_FALSE(controls_card_visible());
    rules(0);
    rules(button::c_left);
    EXPECT_TRUE(controls_card_visible());
    set_controls_card(false);
    EXPECT_FALSE(controls_card_visible());
    EXPECT_FALSE(morva::settings::graphics().controls_card);
    const auto doc = nlohmann::json::parse(settings_text());
    EXPECT_EQ(doc["graphics"]["controls_card"], false);
}

TEST_F(MenuRulesTest, ConversationSkip) {
    set_conversation_mode(1);
    // START never reaches the game; it turns skipping on, and A pulses at once: down for
    // 60 ms, up for 60 ms (the clock stands at exactly one hour, an even number of steps).
    EXPECT_EQ(rules(button::start | button::c_left), button::a);
    EXPECT_TRUE(last_start_taken_);
    EXPECT_TRUE(conversation_skipping());
    EXPECT_EQ(rules(0), button::a);
    advance(milliseconds(59));
    EXPECT_EQ(rules(0), button::a);
    advance(milliseconds(1));
    EXPECT_EQ(rules(0), 0);
    advance(milliseconds(60));
    EXPECT_EQ(rules(button::a), button::a);
    EXPECT_EQ(rules(button::start), 0);
    EXPECT_FALSE(conversation_skipping());  // the next press stops it
    // START held when the conversation ends stays hidden until released.
    rules(0);
    rules(button::start);
    EXPECT_TRUE(conversation_skipping());
    set_conversation_mode(0);
    EXPECT_EQ(rules(button::start), 0);
    EXPECT_FALSE(conversation_skipping());
    EXPECT_EQ(rules(0), 0);
    EXPECT_EQ(rules(button::start), button::start);
    EXPECT_FALSE(last_start_taken_);
    // Mode 2 hides START but does not skip.
    set_conversation_mode(2);
    rules(0);
    EXPECT_EQ(rules(button::start), 0);
    EXPECT_FALSE(conversation_skipping());
}

TEST_F(MenuRulesTest, SamplesApplyTheRules) {
    set_conversation_mode(1);
    input_test::write_input("Return");
    uint16_t buttons = 0;
    float x, y;
    get_input(0, &buttons, &x, &y);
    EXPECT_EQ(buttons & button::start, 0);
    EXPECT_FALSE(start_held());  // consumed START is not published
    set_play_mode(1);
    set_conversation_mode(0);
    input_test::write_input("Q");
    get_input(0, &buttons, &x, &y);
    EXPECT_EQ(buttons, 0);
    EXPECT_TRUE(take_quicksave_request());
}

}  // namespace
