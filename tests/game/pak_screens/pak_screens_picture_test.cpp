// The save and the load screen drawn by the built renderer (rendered to RAM on the test
// program's Vulkan device, validation layers on), read back, written as PNGs and compared pixel
// by pixel with a model of the screens' layout: the save screen resting on a note's page (the
// screen's picture, the save information panel with the save's picture, its text line, the play
// time and the party's portraits, and the option list), and the load screen asking about a
// damaged note (only the screen's picture under the dialog). Every picture is white tinted by
// its widget over a grey screen, the save's own picture a solid colour; texts are glyph cells.
// The places the model paints are first checked against the layout rules.
#include <algorithm>
#include <string>
#include <vector>

#include "game/gfx/image_data.h"
#include "game/screen_picture_model.h"
#include "gfx/gfx.h"
#include "hooks/hooks.h"
#include "video/video.h"
#include "pak_screens_fixture.h"
#include "picture.h"
#include "render_to_ram.h"
#include "widgets/list_data.h"
#include "memory/memory.h"

namespace paktest {
namespace {

constexpr uint32_t kPixels = 0x80500000;
constexpr uint32_t kWidth = 320, kHeight = 240;
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kGrey = (15 << 11) | (15 << 6) | (15 << 1) | 1;   // the screen under the windows
constexpr uint16_t kSaveColour = (4 << 11) | (20 << 6) | (28 << 1) | 1;  // the save's own picture
constexpr uint32_t kGetIdImage = 0x8006C2D4;
constexpr uint32_t kSealAt = 7164;
constexpr uint32_t kPlayTime = 216000u + 3 * 3600u + 7 * 60u;  // 1:03:07

class PakPictureTest : public PakScreenTest {
protected:
    bool double_dialogs() const override { return false; }
    bool double_pages() const override { return false; }
    void SetUp() override {
        PakScreenTest::SetUp();
        gfxtest::plant_image_drawing_data();
        kit::w16(game::mem::gfx_width, kWidth);
        kit::w16(game::mem::gfx_height, kHeight);
        // The font's sheet: every cell white and opaque, so a glyph is a solid block.
        const uint32_t sheet = kit::r32(font_ + 0x04);
        kit::w16(sheet + 0x08, 2);
        kit::w32(sheet + 0x14, pixels(kit::r16(sheet + 0x0A), kit::r16(sheet + 0x0C)));
        // The screens' own tables and the panels' tables: slot 25 shows a page, 26 lets it go.
        plant_base_slots(game::mem::save_vtable);
        plant_base_slots(game::mem::load_vtable);
        for (uint32_t t : {game::mem::save_vtable, game::mem::load_vtable})
            plant_vtable(t, {{2, fn::group_kind}, {5, 0x8007CFC4}, {8, 0x8007D1C0}, {10, 0x8007D508},
                             {11, 0x8007D358}, {12, 0x8007D3C0}, {13, 0x8007D428}, {14, 0x8007D498},
                             {15, 0x8007D2F8}, {16, 0x8007D348}, {25, kSubclassSlots + 0x10 * 25}});
        plant_vtable(game::mem::save_vtable, {{1, 0x8007E99C}, {26, 0x8007E9FC}, {27, 0x8007EAD8}, {28, 0x8007EAE8},
                                      {29, 0x8007EB2C}, {30, 0x8007ED4C}, {31, 0x8007EE34}, {32, 0x8007EEC0},
                                      {33, 0x8007F0BC}});
        plant_vtable(game::mem::load_vtable, {{1, 0x8007F3A4}, {26, 0x8007F148}, {27, 0x8007F220}, {28, 0x8007F298},
                                      {30, 0x8007F2B4}, {33, 0x8007E04C}});
        plant_base_slots(game::mem::info_panel_vtable);
        plant_vtable(game::mem::info_panel_vtable, {{1, 0x800813A0}, {2, fn::group_kind}, {5, fn::group_update}, {8, 0x800813E8},
                                     {25, 0x8008145C}, {26, 0x80081950}, {27, 0x8002B830}});
        plant_base_slots(game::mem::message_panel_vtable);
        plant_vtable(game::mem::message_panel_vtable, {{1, 0x80081DD0}, {2, fn::group_kind}, {5, fn::group_update}, {8, fn::group_render},
                                     {25, 0x80081E18}, {26, 0x8008206C}, {27, 0x8002B830}});
        rec().at(kGetIdImage, "GetIdImage", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 1000; });
        // Texts of the letters the test font draws (a to p and space): text k spells its digits.
        kit::w32(game::mem::widget_font, font_);
        const uint32_t table = kit::r32(game::mem::text_table);
        for (uint32_t k = 0; k < 500; k++) {
            std::string t = "no ";
            for (char d : std::to_string(k)) t += static_cast<char>('a' + (d - '0'));
            kit::w32(table + 4 * k, kit::alloc_string(k == 189 ? std::string("damaged %d") : t));
        }
        kit::write_string(kit::r32(table + 4 * P::play_time_text), "%d:%02d:%02d");
        kit::write_string(game::mem::no_save_text, "a blank pack");
        kit::write_string(game::mem::extension_format, "%c");
        kit::write_string(game::mem::game_name, "MORVA");
        // A note's read: a sealed-looking save whose play time, party and line the test sets,
        // its picture a solid colour.
        rec().at(0x8009261C, "PakReadFile", 5, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t block = kit::arg_u32(ctx, 0), n = kit::arg_u32(ctx, 1);
            Note& note = notes_.at(n);
            const uint32_t code = pop(note.read_codes);
            if (code != 0) return code;
            for (uint32_t k = 0; k < P::note_block_size; k += 4) kit::w32(block + k, 0);
            const uint32_t layout = kit::alloc(32, 8);
            kit::call(game::SetSaveLayout, block, layout);
            const uint32_t first = kit::r32(layout + 4), picture = kit::r32(layout + 0x14);
            // One row more: the scaled picture's filter reaches a row past its last.
            EXPECT_LE(picture + 2 * 64 * 33, block + kSealAt);
            for (uint32_t i = 0; i < 64 * 33; i++) kit::w16(picture + 2 * i, kSaveColour);
            kit::w32(first, kPlayTime);
            kit::w16(first + 4, 0x201);  // places 0 and 2 taken
            kit::w16(first + 8, 0x203);
            kit::write_string(first + 12, "a blade of maple");
            kit::w32(block + kSealAt, note.intact ? 0x600D0000u | n : 0xBAD00000u);
            return 0u;
        });
        // The save's first word is its play time here: the seal check looks at the last word.
        rec().at(0x80019ED4, "IsSaveBufferValid", 1, [](uint8_t*, recomp_context* ctx) {
            return (kit::r32(kit::arg_u32(ctx, 0) + kSealAt) >> 16) == 0x600Du ? 1u : 0u;
        });
        rec().at(0x8001A08C, "SaveGameToBuffer", 1, [](uint8_t*, recomp_context*) { return 1u; });
        rec().at(0x8001A20C, "LoadGame", 2);
        rec().at(0x80F60000, "Finish", 1);
        rec().at(0x80F60010, "Leave", 1);
        rec().clear();
        heap_start_ = heap_used();
    }
    uint32_t pixels(uint32_t w, uint32_t h) { return gfxtest::plant_pixels(next_pixels_, w, h, kWhite); }
    uint32_t picture(uint16_t id) override {
        uint16_t w = 8, h = 8;
        if (id == P::save_picture || id == P::load_picture) w = 150, h = 24;  // the screens' titles
        if (id > 1000) w = h = 40;                                           // portraits
        if (id >= P::marker_a && id <= P::marker_b) w = 24, h = 8;
        if (manager_pictures_ && id == 227) w = 210, h = 200;  // the manager's page
        if (manager_pictures_ && id == 247) w = 60, h = 10;    // its header
        if (id == 251) w = 120, h = 40;                        // the no-controller picture
        const uint32_t item = image_item(2, w, h, pixels(w, h));
        pictures_[item] = id;
        return item;
    }
    // A screen as its owner makes it, faded in at once.
    uint32_t opened(uint32_t s) {
        kit::w8(s + game::mem::widget::alpha, 255);
        return s;
    }
    uint32_t colours() {
        const uint32_t c = kit::alloc(12, 4);
        const uint8_t v[12] = {230, 200, 120, 255, 255, 255, 255, 255, 250, 210, 60, 255};
        for (uint32_t k = 0; k < 12; k++) kit::w8(c + k, v[k]);
        return c;
    }
    static uint16_t width_of(uint32_t w) {
        return static_cast<uint16_t>(kit::call(kit::r32(kit::r32(w + game::mem::widget::vtable) + 8 * 3 + 4), w).u32());
    }
    static std::string text_of(uint32_t w) {
        const uint32_t t = kit::call(game::WidgetGetText, w).u32();
        return t != 0 ? kit::read_string(t) : std::string();
    }
    static std::vector<uint32_t> entries_of(uint32_t list) {
        const uint32_t data = kit::r32(list + game::mem::widget::class_data);
        std::vector<uint32_t> out;
        for (uint32_t k = 0; k < kit::r16(data + game::mem::list_data::count); k++) out.push_back(kit::r32(kit::r32(data + game::mem::list_data::entries) + 4 * k));
        return out;
    }
    // The entries of a list as texts at their colour and alpha.
    static void entries_as_texts(picturetest::PictureModel& model, uint32_t list) {
        for (uint32_t e : entries_of(list)) {
            const int x = kit::rs16(e + game::mem::widget::x), y = kit::rs16(e + game::mem::widget::y);
            const picturetest::Colour c{{float(kit::r8(e + game::mem::widget::red)), float(kit::r8(e + game::mem::widget::green)), float(kit::r8(e + game::mem::widget::blue))}};
            model.text(x, y, x + width_of(e), y + 8, c, 20, kit::r8(e + game::mem::widget::alpha) / 255.0f);
        }
    }
    // The screen drawn through its own drawing slot over the grey screen.
    static testkit::RamPicture draw(uint32_t s) {
        const uint32_t start = 0x80400000;
        uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kWidth, kHeight).u32();
        end = kit::call(game::func_8007D1C0, s, end, 0, 0, kWidth, kHeight).u32();
        return picturetest::draw_to_ram(start, end, (uint32_t{kGrey} << 16) | kGrey);
    }
    static std::vector<int> place(uint32_t w) {
        const int x = kit::rs16(w + game::mem::widget::x), y = kit::rs16(w + game::mem::widget::y);
        return {x, y, x + kit::r16(w + game::mem::widget::width), y + kit::r16(w + game::mem::widget::height)};
    }
    void finish(uint32_t s) {
        kit::call(recomp::get_function(kit::r32(kit::r32(s + game::mem::widget::vtable) + 8 + 4)), s, 3);
        drain();
    }

    // The manager drawn through its own drawing slot over the grey screen.
    static testkit::RamPicture draw_manager(uint32_t m) {
        const uint32_t start = 0x80400000;
        uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kWidth, kHeight).u32();
        end = kit::call(game::func_8007FAE0, m, end, 0, 0, kWidth, kHeight).u32();
        return picturetest::draw_to_ram(start, end, (uint32_t{kGrey} << 16) | kGrey);
    }

    uint32_t next_pixels_ = kPixels;
    bool manager_pictures_ = false;
};

// The save screen on the page of note 2: the title picture at the origin + 65, the panel's
// save picture at (x + 6, y + 28), 104 x 78, its line and play time at x + 116, the portraits of
// places 0 and 2 at x + 6 and x + 116, y + 109, and the options at (x + 170, y + 156).
TEST_F(PakPictureTest, SaveScreenShowsTheNotesInformationPanel) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    notes_[2] = Note{};
    const uint32_t c = colours();
    const uint32_t s = opened(kit::call(game::func_8007C5F0, kX, kY, 0x80F60010, c, c + 4, c + 8).u32());
    settle(s);
    frame(s, 3);
    ASSERT_EQ(state(s), P::st_idle);
    const uint32_t panel = kit::r32(s + game::mem::pak_screen::panel);
    uint32_t page = 0;
    for (uint32_t p = kit::r32(panel + 0x7C); p != 0; p = kit::r32(p + 0x80))
        if (kit::r32(p + game::mem::widget::vtable) == game::mem::info_panel_vtable) page = p;
    ASSERT_NE(page, 0u);
    ASSERT_NE(kit::r32(page + game::mem::info_panel::built), 0u);
    // Layout: the rules first.
    EXPECT_EQ(place(kit::r32(s + game::mem::pak_screen::picture))[0], int(kX) + 65);
    EXPECT_EQ(place(kit::r32(s + game::mem::pak_screen::picture))[1], int(kY));
    const uint32_t save_picture = kit::r32(page + game::mem::info_panel::picture);
    EXPECT_EQ(place(save_picture), (std::vector<int>{int(kX) + 6, int(kY) + 28, int(kX) + 110, int(kY) + 106}));
    const uint32_t line = kit::r32(page + game::mem::info_panel::line), time = kit::r32(page + game::mem::info_panel::time);
    EXPECT_EQ(text_of(line), "a blade of maple");
    EXPECT_EQ(text_of(time), "1:03:07");
    EXPECT_EQ(kit::rs16(line + game::mem::widget::x), int(kX) + 116);
    EXPECT_EQ(kit::rs16(line + game::mem::widget::y), int(kY) + 87);
    EXPECT_EQ(kit::rs16(time + game::mem::widget::y), int(kY) + 98);
    EXPECT_NE(kit::r32(page + game::mem::info_panel::portraits), 0u);
    EXPECT_EQ(kit::r32(page + game::mem::info_panel::portraits + 4), 0u);
    EXPECT_NE(kit::r32(page + game::mem::info_panel::portraits + 8), 0u);
    EXPECT_EQ(place(kit::r32(page + game::mem::info_panel::portraits + 8))[0], int(kX) + 116);
    EXPECT_EQ(place(kit::r32(page + game::mem::info_panel::portraits + 8))[1], int(kY) + 109);
    const uint32_t options = kit::r32(s + game::mem::pak_screen::options);
    EXPECT_FALSE(entries_of(options).empty());

    const testkit::RamPicture picture = draw(s);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
    picturetest::PictureModel model(kWidth, kHeight, picturetest::colour_of_texel(kGrey));
    model.paint_tree(s, picturetest::colour_of_texel(kWhite), text_of, width_of, 20);
    // The save's picture: the header's 64 x 32 pixels in the 104 x 78 widget.
    {
        const std::vector<int> p = place(save_picture);
        model.paint(p[0], p[1], p[2], p[3],
                    picturetest::tinted(picturetest::colour_of_texel(kSaveColour), kit::r8(save_picture + game::mem::widget::red),
                                        kit::r8(save_picture + game::mem::widget::green), kit::r8(save_picture + game::mem::widget::blue)),
                    kit::r8(save_picture + game::mem::widget::alpha) / 255.0f);
    }
    entries_as_texts(model, options);
    model.compare(picture);
    finish(s);
}

// The load screen of a Pak without saves on its one page: the message panel's text centred in
// the 200 x 120 rectangle at the origin and 28 lower, in the screen's first colour, and only
// the leave option.
TEST_F(PakPictureTest, LoadScreenWithoutSavesShowsTheCentredMessage) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const uint32_t c = colours();
    const uint32_t s = opened(kit::call(game::func_8007C68C, kX, kY, 0x80F60000, 0x80F60010, c, c + 4, c + 8).u32());
    settle(s);
    frame(s, 3);
    ASSERT_EQ(state(s), P::st_idle);
    const uint32_t page = kit::r32(kit::r32(s + game::mem::pak_screen::panel) + 0x7C);
    ASSERT_NE(page, 0u);
    ASSERT_EQ(kit::r32(page + game::mem::widget::vtable), game::mem::message_panel_vtable);
    const uint32_t text = kit::r32(page + game::mem::message_panel::box);
    ASSERT_NE(text, 0u);
    EXPECT_EQ(text_of(text), "a blank pack");
    const int w = width_of(text);
    ASSERT_GT(w, 0);
    EXPECT_EQ(kit::rs16(text + game::mem::widget::x), int(kX) + 100 - (w + 1) / 2);
    EXPECT_EQ(kit::rs16(text + game::mem::widget::y), int(kY) + 60 - 4 + 28);
    EXPECT_EQ(kit::r8(text + game::mem::widget::red), 230);
    const uint32_t options = kit::r32(s + game::mem::pak_screen::options);
    ASSERT_EQ(entries_of(options).size(), 1u);
    EXPECT_EQ(text_of(entries_of(options)[0]), "no ecg");

    const testkit::RamPicture picture = draw(s);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
    picturetest::PictureModel model(kWidth, kHeight, picturetest::colour_of_texel(kGrey));
    model.paint_tree(s, picturetest::colour_of_texel(kWhite), text_of, width_of, 20);
    entries_as_texts(model, options);
    model.compare(picture);
    finish(s);
}

// The load screen asking about damaged note 4: the title picture and, over it, the dialog
// titled "damaged 5" with its entries; no page nor option shows.
TEST_F(PakPictureTest, LoadScreenShowsTheDamagedNoteDialogOverItsPicture) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    notes_[1] = Note{};
    notes_[4] = Note{};
    notes_[4].intact = false;
    const uint32_t c = colours();
    const uint32_t s = opened(kit::call(game::func_8007C68C, kX, kY, 0x80F60000, 0x80F60010, c, c + 4, c + 8).u32());
    for (int i = 0; i < 64 && last_dialog(s) == 0; i++) frame(s);
    const uint32_t dialog = last_dialog(s);
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(shown(dialog).title, "damaged 5");
    for (int i = 0; i < 10; i++) frame(s);

    const testkit::RamPicture picture = draw(s);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
    picturetest::PictureModel model(kWidth, kHeight, picturetest::colour_of_texel(kGrey));
    const uint32_t title = kit::r32(s + game::mem::pak_screen::picture);
    ASSERT_NE(title, 0u);
    model.paint_tree(title, picturetest::colour_of_texel(kWhite), text_of, width_of, 20);
    model.paint_tree(dialog, picturetest::colour_of_texel(kWhite), text_of, width_of, 20);
    entries_as_texts(model, kit::r32(dialog + game::mem::menu_window::list));
    model.compare(picture);
    finish(s);
}

// The Controller Pak manager as the start-up check opens it, resting on a Pak with 16 notes:
// the page picture at the manager's place, the header picture centred on x + 103, the column
// heads, the free-pages line ending at x + 179 with the count after it, the hint lines, and the
// 16 rows of the note list (number, name, extension, pages at x + 15, 33, 150 and 169 from the
// list's left) inside the list's clip.
TEST_F(PakPictureTest, ManagerShowsSixteenNoteRows) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    plant_base_slots(0x800D3F90);
    plant_vtable(0x800D3F90, {{1, 0x8007F88C}, {2, fn::group_kind}, {5, 0x8007F9CC}, {8, 0x8007FAE0},
                              {10, 0x8007FBB8}, {11, 0x8007F954}, {12, 0x8007F990}, {15, 0x8007F91C}});
    kit::w32(0x800D968C, font_);
    kit::write_string(0x800D3F88, "%d");
    kit::write_string(0x800D3F8C, "--");
    kit::write_string(0x800D3F70, "ab ");
    kit::write_string(0x800D3F74, "cd");
    kit::write_string(0x800D3F7C, "ef ");
    kit::write_string(0x800D3F80, "gh");
    kit::w32(0x800E30F0, kit::alloc_string("   "));
    rec().at(0x80092474, "PakGetFileState", 3, [](uint8_t*, recomp_context* ctx) {
        const uint32_t out = kit::arg_u32(ctx, 0);
        for (uint32_t k = 0; k < 32; k += 4) kit::w32(out + k, 0);
        kit::w16(out, 7168);
        kit::write_string(out + 8, "note " + std::string(1, char('a' + kit::arg_u32(ctx, 2))));
        kit::write_string(out + 0x19, "b");
        return 0u;
    });
    manager_pictures_ = true;
    kit::call(game::func_8007F598, 3, 2, 57, 4, 0);
    const uint32_t m = kit::r32(0x800E3100);
    ASSERT_NE(m, 0u);
    opened(m);
    for (int i = 0; i < 24; i++) kit::call(game::func_8007F9CC, m);
    kit::call(game::WidgetSetAlphaTree, m, 255);
    ASSERT_EQ(kit::r8(m + 0x84), 4);
    const uint32_t list = kit::r32(m + 0x80);
    const std::vector<uint32_t> rows = entries_of(list);
    ASSERT_EQ(rows.size(), 16u);
    // Layout: the rules first.
    const int x = 57, y = 4, b = y + 200;
    EXPECT_EQ(text_of(kit::r32(m + 0x7C)), "123");
    EXPECT_EQ(kit::rs16(kit::r32(m + 0x7C) + game::mem::widget::y), b - 20);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::x), x + 5);
    for (uint32_t n = 0; n < 16; n++) {
        const uint32_t first = kit::r32(kit::r32(rows[n] + 0x7C));
        EXPECT_EQ(kit::rs16(first + game::mem::widget::x), x + 5 + 15) << n;
    }
    const testkit::RamPicture picture = draw_manager(m);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
    // The brown texts come out a 5-bit step or so lighter than their colour.
    picturetest::PictureModel model(kWidth, kHeight, picturetest::colour_of_texel(kGrey), 16.0f);
    model.paint_tree(m, picturetest::colour_of_texel(kWhite), text_of, width_of, 20);
    const int top = kit::rs16(list + game::mem::widget::clip_top), bottom = kit::rs16(list + game::mem::widget::clip_bottom);
    for (uint32_t row : rows) {
        const uint32_t entries = kit::r32(row + 0x7C);
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t e = kit::r32(entries + 12 * k);
            const int ex = kit::rs16(e + game::mem::widget::x), ey = kit::rs16(e + game::mem::widget::y);
            if (ey < top || ey + 8 > bottom) continue;
            const std::string t = text_of(e);
            const bool letters = std::any_of(t.begin(), t.end(), [](char c) { return c >= 'a' && c <= 'p'; });
            const picturetest::Colour c{{float(kit::r8(e + game::mem::widget::red)), float(kit::r8(e + game::mem::widget::green)), float(kit::r8(e + game::mem::widget::blue))}};
            model.text(ex, ey, ex + width_of(e), ey + 8, c, 20, kit::r8(e + game::mem::widget::alpha) / 255.0f, letters);
        }
    }
    model.compare(picture);
    kit::call(game::func_80081108, 0, 0);
    drain();
}

// The start-up check's no-controller screen: picture 251 centred on the 320 x 240 frame.
TEST_F(PakPictureTest, NoControllerPictureIsCentred) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    connected_ = false;
    ASSERT_EQ(kit::call(game::func_8008335C).u32(), 0u);
    const std::vector<uint32_t> shown_windows = windows();
    ASSERT_EQ(shown_windows.size(), 1u);
    const uint32_t w = shown_windows[0];
    EXPECT_EQ(place(w), (std::vector<int>{160 - 60, 120 - 20, 160 + 60, 120 + 20}));
    const uint32_t start = 0x80400000;
    uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kWidth, kHeight).u32();
    end = kit::call(game::WidgetListRender, window_list_, end, 0, 0, kWidth, kHeight).u32();
    const testkit::RamPicture picture = picturetest::draw_to_ram(start, end, (uint32_t{kGrey} << 16) | kGrey);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
    picturetest::PictureModel model(kWidth, kHeight, picturetest::colour_of_texel(kGrey));
    model.paint_tree(w, picturetest::colour_of_texel(kWhite), text_of, width_of, 20);
    model.compare(picture);
}

}  // namespace
}  // namespace paktest
