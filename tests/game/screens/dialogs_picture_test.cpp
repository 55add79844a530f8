// A framed dialog and a dialogue message box drawn through the window list by the built
// renderer (rendered to RAM on the test program's Vulkan device, validation layers on), read
// back, written as PNGs and compared pixel by pixel with a model: every picture (the nine frame
// pieces, white pictures tinted black, over a grey screen so the frame's outer edges show) at
// its place and size cut to its clip, and the
// glyph cells of every text (each pixel there either the text's colour or what lies beneath,
// glyphs starting at the text's x). The places the model paints are first checked against the
// layout rules: a dialog 200 wide on x 60..260, centred on y 120; a short line at y 184.
#include <string>
#include <tuple>
#include "widgets/list_data.h"
#include <vector>

#include "game/gfx/image_data.h"
#include "game/hud/window_kit_fixture.h"
#include "game/screen_picture_model.h"
#include "gfx/gfx.h"
#include "picture.h"
#include "render_to_ram.h"
#include "screens/screens.h"
#include "video/video.h"
#include "memory/memory.h"

namespace kittest {
namespace dialogs_picture {

namespace S = game::screens;

constexpr uint32_t kPixels = 0x80500000;
constexpr uint32_t kWidth = 320, kHeight = 240;
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kGrey = (15 << 11) | (15 << 6) | (15 << 1) | 1;  // the screen under the windows
constexpr uint32_t kDialogRun = 0x800ACDF4, kGetIdImage = 0x8006C2D4, kEntities = 0x800E2830;

class DialogsPictureTest : public WindowKitTest {
protected:
    void SetUp() override {
        WindowKitTest::SetUp();
        gfxtest::plant_image_drawing_data();
        kit::w16(game::mem::gfx_width, kWidth);
        kit::w16(game::mem::gfx_height, kHeight);
        // The font's sheet: every cell white and opaque, so a glyph is a solid block.
        const uint32_t sheet = kit::r32(font_ + 0x04);
        kit::w16(sheet + 0x08, 2);
        kit::w32(sheet + 0x14, pixels(kit::r16(sheet + 0x0A), kit::r16(sheet + 0x0C)));
        // Frame pieces of sizes of their own, so that each edge lies elsewhere.
        size_of(S::frame_left, 6, 8);
        size_of(S::frame_right, 7, 8);
        size_of(S::frame_top, 8, 5);
        size_of(S::frame_bottom, 8, 4);
        size_of(S::frame_top_left, 6, 5);
        size_of(S::frame_top_right, 7, 5);
        size_of(S::frame_bottom_left, 6, 4);
        size_of(S::frame_bottom_right, 7, 4);
        // The dialogue script hands out the page planted by the test.
        rec().at(kDialogRun, "DialogRun", 3, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t page = kit::arg_u32(ctx, 0);
            for (uint32_t k = 0; k < 10; k++) {
                const uint32_t e = page + 12 * k;
                if (k < lines_.size()) {
                    kit::w16(e + 4, lines_[k].first);
                    kit::w32(e + 8, kit::alloc_string(lines_[k].second.c_str()));
                    kit::w8(e + 12, static_cast<uint8_t>(k + 1));
                } else if (k < 9) {
                    kit::w8(e + 12, 255);
                }
            }
            kit::w8(page + 0x110, 255);
            kit::w8(page + 0x111, 0);
            return 0u;
        });
        rec().at(0x80092C4C, "FlushControllerInput", 1);
        rec().at(kGetIdImage, "GetIdImage", 2, [](uint8_t*, recomp_context* ctx) { return 0x300 + kit::arg_u32(ctx, 1); });
        size_of(S::portrait_frame_picture, 40, 48);
        kit::w32(kEntities, 0x80ABC000);
        kit::write_string(game::mem::portrait_text, "");
        kit::write_string(game::mem::page_text, "Anything else?");
        kit::w32(game::mem::close_handler, 0x80012340);
        heap_start_ = heap_used();
    }
    uint32_t pixels(uint32_t w, uint32_t h) { return gfxtest::plant_pixels(next_pixels_, w, h, kWhite); }
    uint32_t picture(uint16_t id) override {
        const auto it = sizes_.find(id);
        const auto [w, h] = it != sizes_.end() ? it->second : std::pair<uint16_t, uint16_t>{8, 8};
        const uint32_t item = image_item(2, w, h, pixels(w, h));
        pictures_[item] = id;
        return item;
    }
    static uint16_t width_of(uint32_t w) {
        return static_cast<uint16_t>(kit::call(kit::r32(kit::r32(w + game::mem::widget::vtable) + 8 * 3 + 4), w).u32());
    }
    static std::string text_of(uint32_t w) {
        const uint32_t t = kit::call(game::WidgetGetText, w).u32();
        return t != 0 ? kit::read_string(t) : std::string();
    }
    // The entries a list holds (drawn by the list, not children of it).
    static std::vector<uint32_t> entries_of(uint32_t list) {
        const uint32_t data = kit::r32(list + game::mem::widget::class_data);
        std::vector<uint32_t> out;
        for (uint32_t k = 0; k < kit::r16(data + game::mem::list_data::count); k++) out.push_back(kit::r32(kit::r32(data + game::mem::list_data::entries) + 4 * k));
        return out;
    }
    // Draws the window list over the grey screen and compares it with the tree of `root`, then
    // the entries of `list` (the tree's last widget drawn) as texts at their colour and alpha.
    testkit::RamPicture draw_and_compare(uint32_t root, uint32_t list) {
        const uint32_t start = 0x80400000;
        uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kWidth, kHeight).u32();
        end = kit::call(game::WidgetListRender, window_list_, end, 0, 0, kWidth, kHeight).u32();
        const testkit::RamPicture picture = picturetest::draw_to_ram(start, end, (uint32_t{kGrey} << 16) | kGrey);
        EXPECT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
        if (picture.rgba.size() != size_t(kWidth) * kHeight) return picture;
        picturetest::PictureModel model(kWidth, kHeight, picturetest::colour_of_texel(kGrey));
        model.paint_tree(root, picturetest::colour_of_texel(kWhite), text_of, width_of, 20);
        const std::vector<uint32_t> entries = entries_of(list);
        EXPECT_FALSE(entries.empty());
        for (uint32_t e : entries) {
            const int x = kit::rs16(e + game::mem::widget::x), y = kit::rs16(e + game::mem::widget::y);
            const picturetest::Colour c{{float(kit::r8(e + game::mem::widget::red)), float(kit::r8(e + game::mem::widget::green)), float(kit::r8(e + game::mem::widget::blue))}};
            model.text(x, y, x + width_of(e), y + 8, c, 20, kit::r8(e + game::mem::widget::alpha) / 255.0f);
        }
        model.compare(picture);
        return picture;
    }
    // Whether the picture shows the grey screen at (x, y) (else a black frame piece).
    static bool grey_at(const testkit::RamPicture& p, uint32_t x, uint32_t y) {
        const uint32_t red = p.rgba[size_t(y) * kWidth + x] & 0xFF;
        return red > 100 && red < 150;
    }
    // A piece's place as {left, top, right, bottom}, right and bottom excluded.
    static std::vector<int> place(uint32_t w) {
        const int x = kit::rs16(w + game::mem::widget::x), y = kit::rs16(w + game::mem::widget::y);
        return {x, y, x + kit::r16(w + game::mem::widget::width), y + kit::r16(w + game::mem::widget::height)};
    }

    std::vector<std::pair<uint16_t, std::string>> lines_;
    uint32_t next_pixels_ = kPixels;
};

// A dialog of two entries under its title: the frame around x 60..260 and the vertical span
// the layout centres on y 120, the side pieces one pixel off the centre piece.
TEST_F(DialogsPictureTest, DialogWithTitleAndTwoEntries) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const uint32_t w = kit::call(game::OpenMenuDialog, 0x80F02000, window_list_, 3, kit::alloc_string("Save game"), 7).u32();
    for (const char* t : {"Yes", "No"})
        kit::call(game::ScreenListAdd, w, kit::call(game::NewMenuLabel, kit::alloc_string(t), 0, 128).u32());
    kit::call(game::CentreScreenWidgets, w);
    for (int i = 0; i < 10; i++) list_update();

    const uint32_t title = kit::r32(w + game::mem::menu_window::title), list = kit::r32(w + game::mem::menu_window::list);
    const int th = 8, h = kit::rs16(list + game::mem::widget::clip_bottom) - kit::rs16(list + game::mem::widget::clip_top);
    const int e = 120 - (h + 10 + th) / 2;  // margin 0, gap 10
    EXPECT_EQ(kit::rs16(title + game::mem::widget::x), 60);
    EXPECT_EQ(kit::rs16(title + game::mem::widget::y), e);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::y), e + th + 10);
    // The nine pieces: the centre on x 60..260 and from the title's top to the list's bottom,
    // the side pieces (6 and 7 texels wide, one wider on screen) beside it, the top and
    // bottom rows (5 and 4 high, one higher on screen) above and below.
    const int t = e, b = e + th + 10 + h;
    const struct {
        uint32_t field;
        std::vector<int> place;
    } pieces[] = {{game::mem::menu_window::centre, {60, t, 261, b}},     {game::mem::menu_window::top, {60, t - 6, 261, t}},
                  {game::mem::menu_window::bottom, {60, b, 261, b + 5}}, {game::mem::menu_window::left, {53, t, 60, b}},
                  {game::mem::menu_window::right, {261, t, 269, b}},     {game::mem::menu_window::top_left, {53, t - 6, 60, t}},
                  {game::mem::menu_window::top_right, {261, t - 6, 269, t}}, {game::mem::menu_window::bottom_right, {261, b, 269, b + 5}},
                  {game::mem::menu_window::bottom_left, {53, b, 60, b + 5}}};
    for (const auto& p : pieces) EXPECT_EQ(place(kit::r32(w + p.field)), p.place) << std::hex << p.field;

    const testkit::RamPicture picture = draw_and_compare(w, list);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
    // The frame's outline on the screen, one pixel either side of each edge.
    const int mid = (t + b) / 2;
    for (const auto& [x, y, grey] : std::vector<std::tuple<int, int, bool>>{
             {52, mid, true}, {53, mid, false}, {268, mid, false}, {269, mid, true},
             {160, t - 7, true}, {160, t - 6, false}, {160, b + 4, false}, {160, b + 5, true}})
        EXPECT_EQ(grey_at(picture, x, y), grey) << x << ", " << y;
    kit::call(game::func_80045640, w);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

// A message box with a short line and two answers: the backdrop, its top edge, the portrait's
// frame and picture, the line at y 184 and the answers.
TEST_F(DialogsPictureTest, MessageBoxWithALineAndTwoAnswers) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    lines_ = {{7, "Well met."}, {8, "Ask"}, {8, "Leave"}};
    const uint32_t box = kit::call(game::operator_new, 40).u32();
    kit::call(game::ScreenOpenSound, box, window_list_);
    const uint32_t page = kit::alloc(0x120, 8);
    ASSERT_EQ(kit::call(game::MessageBoxBuild, box, 0x80F10000, page, 1, 0).u32(), 1u);
    for (int i = 0; i < 10; i++) list_update();
    const uint32_t window = kit::r32(box + 4), parts = kit::r32(window + game::mem::widget::class_data);
    const uint32_t line = kit::r32(parts + game::mem::message_box_parts::text);
    ASSERT_NE(line, 0u);
    EXPECT_EQ(kit::rs16(line + game::mem::widget::y), 184);
    EXPECT_EQ(text_of(line), "Well met.");
    // The backdrop from 4 above the line to the box's bottom at 228, its edge above it.
    const uint32_t backdrop = kit::r32(parts + game::mem::message_box_parts::background), edge = kit::r32(parts + game::mem::message_box_parts::top_edge);
    EXPECT_EQ(place(backdrop)[1], 180);
    EXPECT_EQ(place(backdrop)[3], 228);
    EXPECT_EQ(place(edge)[3], 180);

    const testkit::RamPicture picture = draw_and_compare(window, kit::r32(parts + game::mem::message_box_parts::choices));
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
    const int edge_top = place(edge)[1];
    for (const auto& [y, grey] : std::vector<std::pair<int, bool>>{
             {edge_top - 1, true}, {edge_top, false}, {227, false}, {228, true}})
        EXPECT_EQ(grey_at(picture, 300, y), grey) << y;
    kit::call(game::func_80047764, box, 1);
    kit::call(game::func_800467F4);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

}  // namespace dialogs_picture
}  // namespace kittest
