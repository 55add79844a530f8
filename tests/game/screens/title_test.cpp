// The title screen: the logo page laid out from its pictures, the prompt's blink at the logo's
// alpha, the title-menu choice by system text (and the edition's hook first), the B and Start
// callbacks by page, the options page and its frame, the render's frame order, the logo shown
// again over a current frame, and scripted button presses through the window list.
#include "screens/hooks.h"
#include "game/screens/title_fixture.h"

namespace kittest {
namespace {

uint32_t g_hook_answer = 0;
int g_hook_calls = 0;
uint32_t g_hook_s0 = 0, g_hook_s2 = 0;
uint32_t choose_hook(uint8_t*, recomp_context*) {
    g_hook_calls++;
    return g_hook_answer;
}
uint32_t back_hook(uint8_t*, recomp_context* ctx) {
    g_hook_calls++;
    g_hook_s0 = static_cast<uint32_t>(ctx->gpr[reg::s0]);
    g_hook_s2 = static_cast<uint32_t>(ctx->gpr[reg::s2]);
    return g_hook_answer;
}
void install_hooks(uint32_t answer) {
    g_hook_answer = answer;
    g_hook_calls = 0;
    game::hooks::set(game::hooks::screens::morva_title_choose, choose_hook);
    game::hooks::set(game::hooks::screens::morva_title_back, back_hook);
}

// A title-menu entry: a text box showing `text`.
uint32_t entry(const std::string& text) {
    const uint32_t t = kit::alloc(32, 8);
    kit::write_string(t, text);
    return kit::call(game::TextBoxInit, kit::call(game::operator_new, game::mem::widget::size).u32(), t, 32).u32();
}

// Set-up: record, fade speed 20, the seven callbacks, the logo page current with the logo at
// (146 - w/2, 110 - h/2), its overlay at (160 - w/2, same y) and the prompt below it, all
// invisible.
TEST_F(TitleTest, SetupShowsTheLogoPage) {
    const uint32_t s = title();
    const uint32_t rec = record(s);
    EXPECT_EQ(page_number(s), 0);
    EXPECT_EQ(kit::r8(s + 0x7C), 20);
    const uint32_t expected[7] = {0x80044020, 0x8004407C, 0x80043FC0, 0x80043FF0, 0x800442B4, 0x800440D8, 0x800441C8};
    for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(kit::r32(s + 0x08 + 4 * i), expected[i]) << i;
    const uint32_t logo = kit::r32(rec + 0x14), prompt = kit::r32(rec + 0x18);
    EXPECT_EQ(kit::r32(rec + 0x1C), logo);
    EXPECT_EQ(kit::r32(s + game::mem::widget::first_child), logo);
    const auto tree = kit::widget_tree(logo);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ((std::array<int, 3>{id_of(tree[0].image), tree[0].x, tree[0].y}), (std::array<int, 3>{0x104, 96, 90}));
    EXPECT_EQ((std::array<int, 3>{id_of(tree[1].image), tree[1].x, tree[1].y}), (std::array<int, 3>{0x103, 110, 90}));
    EXPECT_EQ((std::array<int, 3>{id_of(tree[2].image), tree[2].x, tree[2].y}), (std::array<int, 3>{0x102, 135, 135}));
    EXPECT_EQ(tree[2].address, prompt);
    for (const auto& n : tree) EXPECT_EQ(n.alpha, 0);
    EXPECT_EQ(kit::r32(s + 0x80), 0u);
    EXPECT_EQ(kit::r32(s + 0x84), 0u);
}

// Hidden through the first 100 blinks (the 101st frame of the page shows it), then 31 on and
// 31 off; shown at the logo's alpha, whatever that is now.
TEST_F(TitleTest, PromptBlinksAtTheLogosAlpha) {
    const uint32_t s = title();
    const uint32_t logo = kit::r32(record(s) + 0x14), prompt = kit::r32(record(s) + 0x18);
    kit::w8(logo + game::mem::widget::alpha, 200);
    std::string seen;
    for (int frame = 1; frame <= 194; frame++) {
        kit::call(game::TitleBlink, s);
        seen += kit::r8(prompt + game::mem::widget::alpha) == 200 ? '1' : kit::r8(prompt + game::mem::widget::alpha) == 0 ? '0' : '?';
    }
    EXPECT_EQ(seen, std::string(100, '0') + std::string(31, '1') + std::string(31, '0') + std::string(31, '1') + "0");
    kit::w8(logo + game::mem::widget::alpha, 77);
    kit::w8(s + 0x88, 1);
    kit::w8(s + 0x7D, 80);
    kit::call(game::TitleBlink, s);
    EXPECT_EQ(kit::r8(prompt + game::mem::widget::alpha), 77);
}

// The hook sees every choice first; texts 159, 161 and 160 lead to the new-game page, the
// options page and page 11; any other text stops the game.
TEST_F(TitleTest, MenuChoiceByText) {
    struct Case {
        uint32_t hook;
        const char* text;
        const char* call;
        int page;
        bool crash;
    } cases[] = {
        {1, "text 159", "", 0, false},           {1, "junk", "", 0, false},
        {0, "text 159", "ShowNewGame", 0, false}, {0, "text 161", "OptionsBuild", 4, false},
        {0, "text 160", "", 11, false},          {0, "text 162", "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " hook " + std::to_string(c.hook));
        const uint32_t s = title();
        install_hooks(c.hook);
        rec().clear();
        const uint32_t e = entry(c.text);
        const auto crashed = kit::crashed([&] { kit::call(game::TitleMenuChoose, s, e); });
        EXPECT_EQ(crashed.has_value(), c.crash);
        EXPECT_EQ(g_hook_calls, 1);
        EXPECT_EQ(page_number(s), c.page);
        const auto names = rec().names();
        if (*c.call == 0) {
            EXPECT_TRUE(names.empty()) << names.size();
        } else {
            ASSERT_FALSE(names.empty());
            EXPECT_EQ(names.front(), c.call);
        }
        if (std::string(c.call) == "ShowNewGame") { EXPECT_EQ(rec().calls_of("ShowNewGame")[0].args[0], s); }
    }
}

// The options page on the title: built once with flag 0, byte +0x33 of its rows 15, framed by
// (x - 16, y - 40, x + 192, y2 + 20) from its first and third rows, faded in over the logo.
TEST_F(TitleTest, OptionsPageAndItsFrame) {
    const uint32_t s = title();
    const uint32_t logo = kit::r32(record(s) + 0x14);
    kit::call(game::TitleShowOptions, s);
    const uint32_t page = kit::r32(record(s) + 0x0C);
    ASSERT_NE(page, 0u);
    EXPECT_EQ(rec().calls_of("OptionsBuild")[0].args[1], 0u);
    EXPECT_EQ(kit::r8(rows_of(page) + 0x33), 15);
    EXPECT_EQ(page_number(s), 4);
    EXPECT_EQ(kit::r32(record(s) + 0x1C), page);
    EXPECT_EQ(kit::r32(record(s) + 0x20), logo);
    EXPECT_EQ(kit::r8(s + 0x7E), 0);
    EXPECT_EQ(kit::r8(s + 0x7F), 255);
    EXPECT_EQ(kit::r8(logo + game::mem::widget::alpha), 255);
    const uint32_t frame = kit::r32(s + 0x84);
    ASSERT_NE(frame, 0u);
    // Rows at (70, 60), (70, 80), (70, 100): the centre piece spans (54, 20)-(262, 120).
    EXPECT_EQ((std::array<int, 4>{kit::rs16(frame + game::mem::widget::x), kit::rs16(frame + game::mem::widget::y), kit::r16(frame + game::mem::widget::width),
                                  kit::r16(frame + game::mem::widget::height)}),
              (std::array<int, 4>{54, 20, 208, 100}));
    // Shown again: the page is kept, not built twice.
    kit::call(game::TitleShowLogo, s);
    kit::call(game::TitleShowOptions, s);
    EXPECT_EQ(kit::r32(record(s) + 0x0C), page);
    EXPECT_EQ(rec().calls_of("OptionsBuild").size(), 1u);
}

// The logo shown while +0x84 holds a frame: the old outgoing frame is queued for freeing and
// +0x80 names the current frame too.
TEST_F(TitleTest, LogoOverACurrentFrameKeepsBothWords) {
    const uint32_t s = title();
    kit::call(game::TitleShowOptions, s);
    const uint32_t frame = kit::r32(s + 0x84);
    const uint32_t old = new_group();
    kit::w32(s + 0x80, old);
    kit::call(game::TitleShowLogo, s);
    EXPECT_EQ(kit::r32(s + 0x80), frame);
    EXPECT_EQ(kit::r32(s + 0x84), frame);
    EXPECT_EQ(page_number(s), 0);
    EXPECT_EQ(kit::r8(s + 0x7F), 0);
    const uint32_t before = heap_used();
    drain();
    EXPECT_LT(heap_used(), before) << "the old outgoing frame is freed through the queue";
}

// The render's order: on the options page the outgoing frame twice (when visible), then the
// outgoing page, the current frame and the children; on other pages once. Frame alphas come
// from the page, the control or the fade.
TEST_F(TitleTest, RenderDrawsFramesInOrder) {
    struct Case {
        bool options, control_open, with_control;
        uint8_t out_alpha_fade;
        std::vector<std::string> order;
        int out_alpha, cur_alpha;
    } cases[] = {
        {true, false, false, 90, {"out", "out", "page", "cur"}, 90, 140},
        {true, false, true, 90, {"out", "out", "page", "cur"}, 33, 140},
        {true, true, true, 90, {"out", "out", "page", "cur"}, 140, 33},
        {true, false, false, 0, {"out", "cur"}, 0, 140},
        {false, false, false, 90, {"out", "page", "cur"}, 90, 140},
        {false, false, false, 0, {"cur"}, 0, 140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "options " << c.options << " open " << c.control_open << " control "
                                        << c.with_control << " fade " << int(c.out_alpha_fade));
        const uint32_t s = title();
        kit::call(game::TitleShowOptions, s);
        const uint32_t page = kit::r32(record(s) + 0x0C);
        kit::w8(page + game::mem::widget::alpha, 140);
        if (c.with_control) {
            const uint32_t control = new_group();
            kit::w8(control + game::mem::widget::alpha, 33);
            kit::w32(rows_of(page) + 0x24, control);
        }
        kit::w8(rows_of(page) + 0x28, c.control_open ? 1 : 0);
        if (!c.options) kit::w8(record(s) + 0x24, 1);
        std::vector<std::string> order;
        auto drawn = [&order](const char* name) {
            return [&order, name](uint8_t*, recomp_context* ctx) {
                order.push_back(name);
                return kit::arg_u32(ctx, 1) + 8;
            };
        };
        const uint32_t out = widget_of(recording_class({8}, drawn("out")));
        const uint32_t cur = widget_of(recording_class({8}, drawn("cur")));
        const uint32_t outgoing = widget_of(recording_class({8}, drawn("page")));
        kit::w8(cur + game::mem::widget::alpha, 1);
        kit::w32(s + 0x80, out);
        kit::w32(s + 0x84, cur);
        kit::w32(record(s) + 0x20, outgoing);
        kit::w8(s + 0x7F, c.out_alpha_fade);
        kit::call(game::WidgetRemoveChild, s, page);  // the children draw nothing recorded
        const uint32_t end = kit::call(game::TitleRender, s, kGfx, 0, 0, 320, 240).u32();
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(end, kGfx + 8 * order.size());
        EXPECT_EQ(kit::r8(out + game::mem::widget::alpha), c.out_alpha);
        if (c.options) { EXPECT_EQ(kit::r8(cur + game::mem::widget::alpha), c.cur_alpha); }
    }
}

// B by page number, with and without the edition's hook.
TEST_F(TitleTest, BackByPage) {
    struct Case {
        uint32_t hook;
        uint8_t page;
        const char* call;
        bool returns_screen;
    } cases[] = {
        {1, 1, "", true},    {0, 0, "ShowMenu", true}, {0, 1, "", true},      {0, 2, "", true},
        {0, 3, "ShowMenu", false}, {0, 4, "CloseOptions", true}, {0, 6, "", false}, {1, 6, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << int(c.page) << " hook " << c.hook);
        const uint32_t s = title();
        install_hooks(c.hook);
        kit::w8(record(s) + 0x24, c.page);
        rec().clear();
        const uint32_t r = kit::call(game::func_800440D8, 0, s).u32();
        EXPECT_EQ(r, c.returns_screen ? s : 0u);
        EXPECT_EQ(sounds(), std::vector<uint32_t>{0x741});
        EXPECT_EQ(g_hook_s0, record(s));
        EXPECT_EQ(g_hook_s2, s);
        std::vector<std::string> calls;
        for (const auto& n : rec().names())
            if (n != "PlaySoundEffect" && n.rfind("slot", 0) != 0) calls.push_back(n);
        EXPECT_EQ(calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

// Start by page number: the sound 0x740 and the screen, except pages 3 and above 4.
TEST_F(TitleTest, StartByPage) {
    struct Case {
        uint8_t page;
        const char* call;
        bool played;
    } cases[] = {{0, "ShowMenu", true}, {2, "NewGameConfirm", true}, {3, "", false}, {4, "CloseOptions", true},
                 {7, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.page));
        const uint32_t s = title();
        kit::w8(record(s) + 0x24, c.page);
        rec().clear();
        const uint32_t r = kit::call(game::func_800441C8, 0, s).u32();
        EXPECT_EQ(r, c.played ? s : 0u);
        EXPECT_EQ(sounds(), c.played ? std::vector<uint32_t>{0x740} : std::vector<uint32_t>{});
        std::vector<std::string> calls;
        for (const auto& n : rec().names())
            if (n != "PlaySoundEffect") calls.push_back(n);
        EXPECT_EQ(calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
    // Page 1: the title menu's answer is the chosen entry.
    const uint32_t s = title();
    install_hooks(0);
    kit::w8(record(s) + 0x24, 1);
    const uint32_t e = entry("text 160");
    const uint32_t menu = widget_of(recording_class({20}, [e](uint8_t*, recomp_context*) { return e; }));
    kit::w32(record(s) + 0x1C, menu);
    EXPECT_EQ(kit::call(game::func_800441C8, 0, s).u32(), s);
    EXPECT_EQ(page_number(s), 11);
    // A menu answering no entry stops the game as an unknown entry does.
    kit::w8(record(s) + 0x24, 1);
    kit::w32(record(s) + 0x1C, widget_of(recording_class({20})));
    EXPECT_TRUE(kit::crashed([&] { kit::call(game::func_800441C8, 0, s); }).has_value());
}

// The title in the window list: Start on the logo opens the menu; the options entry chosen
// with Start; Right raises row 0's level through the page; B closes the options page.
TEST_F(TitleTest, ScriptedButtons) {
    install_hooks(0);
    const uint32_t s = title(true);
    kit::wf32(kLevel0, 0.5f);
    EXPECT_EQ(press(button::start), s);
    EXPECT_EQ(page_number(s), 1);
    // The menu page: its Start answers the options entry.
    const uint32_t e = entry("text 161");
    kit::w32(record(s) + 0x1C, widget_of(recording_class({20}, [e](uint8_t*, recomp_context*) { return e; })));
    EXPECT_EQ(press(button::start), s);
    EXPECT_EQ(page_number(s), 4);
    EXPECT_EQ(press(button::right), 0u);
    EXPECT_FLOAT_EQ(kit::rf32(kLevel0), 0.6f);
    rec().clear();
    EXPECT_EQ(press(button::b), s);
    const auto closes = rec().calls_of("CloseOptions");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].args[1], kit::r32(record(s) + 0x0C)) << "the page's B answered the page";
    EXPECT_EQ(sounds(), std::vector<uint32_t>{0x741});
}

}  // namespace
}  // namespace kittest
