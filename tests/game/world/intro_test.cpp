// The title state and the intro on a generated cartridge: the theme started with its item,
// the five screens paced by controller events (each screen's ticks, nothing moving without
// an event, several steps in one frame), the images drawn only while visible, the twelve
// centred text lines, the model seen from a turning eye, the resources freed after each run
// and loaded afresh for the next, the skip mark, and the windows left by a game.
#include "game/gfx/image_data.h"
#include "game/models/models_fixture.h"
#include "game/widgets/widget_fixture.h"
#include "audio/audio.h"
#include "gfx/gfx.h"
#include "gfx/hooks.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "video/video.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "game/world/world_fixture.h"
#include "world/hooks.h"
#include "memory/memory.h"

namespace worldtest {
namespace {

namespace in = game::world::intro;
namespace sq = game::sound_seq;
namespace wg = game::widgets;

// Builds a small cartridge, font, window list and sound sequencer in the emulated memory, then
// runs TitleModeStep one frame at a time and reads back what the title state did. SetUp plants the
// data and raises the theme and load requests, so a test's first frame loads the resources and
// later frames step the fades by the queued controller events. Drawing is seen through a hook that
// fills g_draws, the text table calls through the recorder, and released resources through the
// free queue. Both g_draws and the free queue keep growing until a test clears or indexes past the
// old entries.
constexpr uint32_t kDirectoryOffset = 0x100000, kAssetCount = 0x3760;
constexpr uint32_t kDisplayList = 0x80700000;
// The recorder puts its own routines at these two addresses, so loading and freeing the texts can
// be counted and their arguments checked.
constexpr uint32_t kLoadTextTable = 0x80083450, kFreeTextTable = 0x800835C4;

// One image asset to plant; width and height also set the size of its pixel data.
struct Picture {
    uint32_t id;
    uint16_t width, height;
};
// The widths all differ, so the width of a loaded image is enough to tell which asset it came
// from, for example 80 for 0x3759 and 100 for 0x3758.
constexpr Picture kPictures[] = {{257, 64, 32}, {222, 48, 40}, {0x3758, 100, 20}, {0x3759, 80, 60}, {250, 120, 16}};

// The intro's twelve lines (and one more the screen does not show). Letters are 6 pixels
// wide, 'b' 5: line 5 is 395 pixels, wider than the screen.
const std::vector<std::string> kLines = {
    "aa", "abc", "dddd", "e", "ff", std::string(65, 'a') + "b", "ggg", "hhhhh", "ii", "jjj", "kkkk", "b", "zz"};

// Each DrawImageRegion call, seen from the drawing hook.
struct Draw {
    uint32_t image;
    float x, y;
    uint32_t alpha;
};
// Global because the hook is a plain function and has no fixture to write to. SetUp empties it for
// each test.
std::vector<Draw> g_draws;
// The hook sees the call's raw argument words: 1 is the image, 2 and 3 are the bits of the floats
// x and y, and the low byte of 13 is the alpha.
bool record_draw(uint8_t* rdram, recomp_context* ctx, uint32_t*) {
    auto word = [&](int i) { return game::abi::arg(rdram, ctx, i); };
    g_draws.push_back({word(1), game::abi::arg_float_word(word(2)), game::abi::arg_float_word(word(3)), word(13) & 0xFF});
    return false;
}

class IntroTest : public modeltest::ModelsTest {
protected:
    // The base fixture comes first because the planting below allocates from its memory and adds
    // to its cartridge. The hooks are reset before the drawing hook is set, or the reset would
    // remove it again.
    void SetUp() override {
        ModelsTest::SetUp();
        game::hooks::reset();
        g_draws.clear();
        game::hooks::set(game::hooks::gfx::page_draw, record_draw);
        plant_cartridge();
        plant_texts();
        plant_font();
        plant_widgets();
        plant_sequencer();
        plant_controller();
        plant_constants();
        // The game data's first run: the theme asked for, the resources to be loaded.
        kit::w8(game::mem::intro_theme_request, 1);
        kit::w8(game::mem::intro_load_request, 1);
        // Holds the display list cursor: TitleModeStep is given the address of this word and moves
        // the cursor on through it.
        cursor_slot_ = kit::alloc(4);
    }
    void TearDown() override {
        game::hooks::reset();
        // The text loader's double captures this fixture, so the recorder goes before the base
        // takes the rest down.
        rec_.reset();
        ModelsTest::TearDown();
    }

    // Created at first use, which is plant_texts during SetUp. The tests and count can therefore
    // use rec_ directly.
    kit::Recorder& rec() {
        if (!rec_) rec_ = std::make_unique<kit::Recorder>();
        return *rec_;
    }

    // Items at the asset ids the intro loads: the standard directory is copied into a larger
    // one, each item also entered at its game id.
    void plant_cartridge() {
        // Each row is an asset kind, its relocate routine, its setup routine and its header size.
        // Kind 0 is used for the themes below and kind 8 for the images; a zero means the kind has
        // no such routine.
        const uint32_t kinds[][4] = {{0, 0, 0x8009931C, 0x0C}, {8, 0x8009A718, 0, 0x08}};
        for (const auto& k : kinds) {
            kit::w32(game::mem::relocate_table + 4 * k[0], k[1]);
            kit::w32(game::mem::setup_table + 4 * k[0], k[2]);
            kit::w32(game::mem::header_sizes + 4 * k[0], k[3]);
        }
        std::vector<std::pair<uint32_t, int32_t>> aliases;
        for (const Picture& p : kPictures) {
            // A header of 0x10 bytes, then two bytes a pixel: the 64 x 32 image takes 16 + 4096 =
            // 4112 bytes.
            Bytes b(0x10 + 2u * p.width * p.height);
            carttest::put16(b, 0, 2);  // 16-bit colour
            carttest::put16(b, 2, p.width);
            carttest::put16(b, 4, p.height);
            carttest::put32(b, 0x0C, 0x10);
            aliases.push_back({p.id, cart_.add(8, b)});
        }
        for (uint32_t id : {in::theme, in::test_theme}) {
            Bytes b(0x20);
            // Storing the id makes the two themes differ in content.
            carttest::put32(b, 0, id);  // the sound definition at +8 has no tracks
            aliases.push_back({id, cart_.add(0, b)});
        }
        modeltest::ModelDesc model;
        model.nodes = {modeltest::NodeDesc{}};
        model.camera = add_camera();
        aliases.push_back({in::model_id, add_model(model)});

        auto& rom = cart_.rom;
        carttest::put32(rom, kDirectoryOffset, kAssetCount);
        // A directory is an 8-byte head followed by entries of 16 bytes. Entry 257 of the larger
        // one therefore starts at 0x100000 + 8 + 16 x 257 = 0x101018. An entry is copied
        // unchanged, so the old number and the game id lead to the same item.
        auto copy_entry = [&](uint32_t to, uint32_t from) {
            for (uint32_t i = 0; i < 16; i++) rom[kDirectoryOffset + 8 + 16 * to + i] = rom[0x1000 + 8 + 16 * from + i];
        };
        for (uint32_t i = 0; i < cart_.count; i++) copy_entry(i, i);
        // After the plain copy, so that a game id which is also a standard index ends up with the
        // intro's item.
        for (const auto& [id, index] : aliases) copy_entry(id, static_cast<uint32_t>(index));
        // The directory moves but the data base stays the same, which keeps the copied entries
        // valid.
        kit::call(game::InitAssetDirectory, carttest::Cartridge::kBus + kDirectoryOffset, carttest::Cartridge::kDataBase);
    }

    // The intro's texts on the cartridge, and a text table loader that reads them.
    void plant_texts() {
        Bytes block;
        // The strings lie end to end, each closed by a zero byte, 111 bytes in all; the rest of
        // the table is zero padding from the resize.
        for (const std::string& line : kLines) {
            block.insert(block.end(), line.begin(), line.end());
            block.push_back(0);
        }
        ASSERT_LE(block.size(), in::text_table_size);
        const uint32_t at = in::text_table_address - carttest::Cartridge::kBus;
        cart_.rom.resize(at + in::text_table_size);
        std::copy(block.begin(), block.end(), cart_.rom.begin() + at);
        // Reads the texts from the address and size it is given, so a wrong argument would show up
        // as wrong lines on the text screen as well as in the recorded call.
        rec().at(kLoadTextTable, "LoadTextTable", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t from = kit::arg_u32(ctx, 0) - carttest::Cartridge::kBus, size = kit::arg_u32(ctx, 1);
            std::vector<uint32_t> texts;
            std::string s;
            for (uint32_t i = 0; i < size; i++) {
                const char c = static_cast<char>(cart_.rom[from + i]);
                if (c != 0) {
                    s += c;
                } else if (!s.empty()) {
                    // A zero closes a string only when something came before it, so the padding
                    // after the last text adds no empty entries. The table ends up with 13
                    // pointers, one more than the screen shows.
                    texts.push_back(kit::alloc_string(s));
                    s.clear();
                }
            }
            const uint32_t table = kit::alloc(4 * static_cast<uint32_t>(texts.size()));
            for (std::size_t i = 0; i < texts.size(); i++) kit::w32(table + 4 * static_cast<uint32_t>(i), texts[i]);
            return table;
        });
        // Records the call and frees nothing; the tests compare its argument with the table
        // pointer noted earlier.
        rec().at(kFreeTextTable, "FreeTextTable", 1);
    }

    // The game's font with two sheets, the game's (28) and the intro's (29), of 6 x 10 cells;
    // letters are 6 pixels wide, 'b' 5.
    void plant_font() {
        widgettest::FontDesc d;
        d.ch = 10;
        d.columns = 8;
        d.widths.assign(26, 6);
        // Widths are indexed by letter, so 1 is 'b'. One narrower letter makes a line's width
        // depend on its text and not just on its length.
        d.widths[1] = 5;
        d.space_glyph = 31;
        // The order gives the sheet index kept at font_ + 0x08: 0 is the game's sheet and 1 the
        // intro's.
        d.sheet_ids = {in::game_sheet, in::intro_sheet};
        font_ = widgettest::plant_font(d);
        // Kept so that the text test can pick the glyphs out of the other draws by their image.
        font_image_ = kit::r32(font_ + 0x04);
        kit::w16(font_image_ + 0x08, 2);  // 16-bit colour
        kit::w32(game::mem::game_font_pointer, font_);
    }

    // The window list, the free queue windows go to, and the image widget's class.
    void plant_widgets() {
        list_ = kit::alloc(8);
        kit::w32(game::mem::window_list, list_);
        // Windows go to the same queue that frees() reads, so the logo and closed windows appear
        // there in order with the images and the model.
        kit::w32(game::mem::widgets_free_queue, game::mem::far_cells_free_queue);
        // A class table has 8 bytes a slot with the routine in the second word, hence the + 4.
        auto slot = [](uint32_t table, uint32_t s, uint32_t f) { kit::w32(table + 8 * s + 4, f); };
        slot(game::mem::image_vtable, wg::slot_get_width, 0x800AD630);
        slot(game::mem::image_vtable, wg::slot_render, 0x800AF674);
        slot(game::mem::image_vtable, wg::slot_set_colour, 0x800AD648);
        slot(game::mem::base_vtable, wg::slot_update, 0x800ADA64);
        for (uint32_t i = 0; i < 4; i++) kit::wf32(game::mem::image_thresholds + 4 * i, 2147483648.0f);
    }

    // The sound sequencer with its 32 free entries.
    static void plant_sequencer() {
        // Each entry needs a track array of its own. The free list starts as 0 to 31 in order, one
        // byte an entry, so no entry counts as taken.
        const uint32_t entries = kit::alloc(sq::entry_count * game::mem::sound_entry::size, 8), free = kit::alloc(sq::entry_count);
        for (uint32_t i = 0; i < sq::entry_count; i++) {
            kit::w32(entries + game::mem::sound_entry::size * i + game::mem::sound_entry::tracks, kit::alloc(32 * game::mem::sound_track::size, 8));
            kit::w8(free + i, static_cast<uint8_t>(i));
        }
        kit::w32(game::mem::entries, entries);
        kit::w32(game::mem::free_entries, free);
    }

    // Simple numbers that the tests can calculate with again: a turn of 0.5 an event that wraps at
    // 6, a circle of radius 10, and a 320 x 240 screen on which an 80 wide image starts at (320 -
    // 80) x 0.5 = 120.
    static void plant_constants() {
        kit::wf32(game::mem::intro_near_plane, 0.5f);
        kit::wf32(game::mem::intro_image_offset, 0.5f);
        kit::wf32(game::mem::intro_image_scale, 1.0f);
        kit::wf32(game::mem::intro_angle_wrap, 6.0f);
        kit::wf32(game::mem::intro_radius, 10.0f);
        kit::wf32(game::mem::intro_angle_factor, 1.0f);
        kit::wf32(game::mem::intro_height, 3.0f);
        kit::wf64(game::mem::intro_angle_step, 0.5);
        kit::wf32(game::mem::intro_up_y, 1.0f);
        kit::w16(game::mem::gfx_width, 320);
        kit::w16(game::mem::gfx_height, 240);
        gfxtest::plant_image_drawing_data();
    }

    // One title frame after queueing `events`: TitleModeStep's result.
    uint32_t frame(uint32_t events = 0) {
        // Events are queued before the step, so this frame consumes them. The cursor then goes
        // back to the start of the display list, so a long run of frames does not write on through
        // memory.
        queue_events(events);
        kit::w32(cursor_slot_, kDisplayList);
        return kit::call(game::TitleModeStep, cursor_slot_).u32();
    }
    static uint8_t screen() { return kit::r8(game::mem::intro_screen); }
    // The screens run 5, 4, 1, 2, 3 and then 0 for the end. Screen 0 has no fade of its own and
    // falls to the default, so asking for its phase reads screen 3's.
    static uint32_t fade_of(uint8_t s) {
        switch (s) {
            case 5: return game::mem::intro_fade_5;
            case 4: return game::mem::intro_fade_4;
            case 1: return game::mem::intro_fade_1;
            case 2: return game::mem::intro_fade_2;
            default: return game::mem::intro_fade_3;
        }
    }
    static uint16_t phase(uint8_t s) { return kit::r16(fade_of(s)); }
    // A fade is a 16-bit phase (0 in, 1 hold, 2 out) with its alpha byte a fixed distance behind
    // it.
    static uint8_t alpha(uint8_t s) { return kit::r8(fade_of(s) + in::alpha_of); }
    // Feeds one event a frame until screen `s` is in fade phase `p` (with the intro started).
    void run_to(uint8_t s, uint16_t p) {
        // The whole intro takes 775 ticks at one event a frame, so 2000 is enough to reach any
        // screen and still stops a test that would never get there.
        for (int i = 0; i < 2000 && !(screen() == s && phase(s) == p); i++) ASSERT_EQ(frame(1), 0u);
        ASSERT_EQ(screen(), s);
        ASSERT_EQ(phase(s), p);
    }
    // The free queue's entries: {object, kind}.
    static std::vector<std::pair<uint32_t, uint32_t>> frees() {
        // Entries are 8 bytes: the object, then its kind as 16 bits. The tests do not empty the
        // queue, so a second run's entries follow the first's.
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0; i < kit::r16(game::mem::far_cells_free_queue + game::mem::free_queue::count); i++)
            out.push_back({kit::r32(game::mem::far_cells_free_queue + 8 * i), kit::r16(game::mem::far_cells_free_queue + 8 * i + 4)});
        return out;
    }
    // On the cartridge the width is at +2. The loaded item has the 8-byte header of its kind in
    // front, which moves it to +0x0A and the height to +0x0C.
    static uint16_t image_width(uint32_t image) { return kit::r16(image + 0x0A); }
    std::size_t count(const std::string& name) const { return rec_->calls_of(name).size(); }

    std::unique_ptr<kit::Recorder> rec_;
    uint32_t cursor_slot_ = 0, list_ = 0, font_ = 0, font_image_ = 0;
};

TEST_F(IntroTest, EachScreenLastsItsTicksAndNothingMovesWithoutAnEvent) {
    // First frame: the theme starts, the resources load and queued input is dropped.
    queue_events(4);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(kit::r32(game::mem::intro_state), 1u);
    EXPECT_EQ(screen(), 5);
    EXPECT_EQ(queued_events(), 0u);
    EXPECT_EQ(count("LoadTextTable"), 1u);
    EXPECT_EQ(rec_->calls_of("LoadTextTable").at(0).args, (std::vector<uint32_t>{0xB1FEA3B0, 384}));
    // Noted now because the pointers are cleared when the intro ends, while the draws and the free
    // queue still have to be compared with them.
    const uint32_t images[] = {kit::r32(game::mem::intro_first_image), kit::r32(game::mem::intro_image_257), kit::r32(game::mem::intro_image_222)};
    const uint32_t model = kit::r32(game::mem::intro_model), logo = kit::r32(game::mem::intro_logo), texts = kit::r32(game::mem::intro_texts);
    EXPECT_EQ(image_width(images[0]), 80);  // asset 0x3759
    EXPECT_EQ(image_width(images[1]), 64);
    EXPECT_EQ(image_width(images[2]), 48);

    std::vector<uint8_t> order = {screen()};
    std::map<uint8_t, uint32_t> ticks;
    // Mixes frames with and without an event: 4 ticks in 6 frames, so the 775 ticks take about
    // 1160 frames, well under the limit of 3000.
    const uint32_t schedule[] = {1, 0, 1, 1, 0, 1};
    uint32_t result = 0;
    for (int f = 0; f < 3000 && result == 0; f++) {
        const uint8_t s = screen();
        const uint32_t n = schedule[f % 6];
        // The fades, the black count and the requests (the model's turn may still come round).
        auto fades = [] {
            auto b = kit::read_bytes(0x800DAEB0, 0x20);
            std::fill(b.begin() + 0x0C, b.begin() + 0x10, 0);
            return b;
        };
        const auto before = fades();
        const uint32_t hold = kit::r32(game::mem::intro_hold);
        g_draws.clear();
        result = frame(n);
        // The frame that ends the intro belongs to no screen and has already freed the images, so
        // it is left out of the count and the checks below.
        if (result != 0) break;
        // Counted for the screen the frame began on, so the tick that hands over still belongs to
        // the old screen.
        ticks[s] += n;
        if (n == 0) {
            EXPECT_EQ(fades(), before) << "screen " << int(s);
            EXPECT_EQ(kit::r32(game::mem::intro_hold), hold);
            EXPECT_EQ(screen(), s);
        }
        // An image screen draws its image only while it shows.
        if (s == 5 || s == 2 || s == 3) {
            const uint32_t image = s == 5 ? images[0] : s == 2 ? images[1] : images[2];
            std::vector<Draw> drawn;
            for (const Draw& d : g_draws)
                if (d.image == image) drawn.push_back(d);
            // The alpha is read after the frame and has to match the one drawn, so the fade steps
            // before the image is drawn. At 0 there must be no draw call at all, not a transparent
            // one.
            if (alpha(s) == 0) {
                EXPECT_TRUE(drawn.empty()) << "screen " << int(s);
            } else {
                ASSERT_EQ(drawn.size(), 1u) << "screen " << int(s);
                EXPECT_EQ(drawn[0].alpha, alpha(s));
                EXPECT_EQ(drawn[0].x, (320.0f - image_width(image)) * 0.5f);
                EXPECT_EQ(drawn[0].y, (240.0f - kit::r16(image + 0x0C)) * 0.5f);
            }
        }
        if (screen() != s) order.push_back(screen());
    }
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(order, (std::vector<uint8_t>{5, 4, 1, 2, 3, 0}));
    // 17 steps of 15 take the alpha from 0 to 255 and 17 more take it back. The black count
    // already stands at 1 on the step that reaches 0, so 19 further ticks bring it to 20. The hold
    // is 30 ticks on screen 5 and 120 on the others.
    EXPECT_EQ(ticks, (std::map<uint8_t, uint32_t>{{5, 17 + 30 + 17 + 19},
                                                  {4, 17 + 120 + 17 + 19},
                                                  {1, 17 + 120 + 17 + 19},
                                                  {2, 17 + 120 + 17 + 19},
                                                  {3, 17 + 120 + 17 + 19}}));
    // The frame after screen 3 handed over: freed, to be loaded again, the theme asked again.
    EXPECT_EQ(kit::r32(game::mem::intro_state), 0u);
    // The order of release is part of the check. Kind 4 marks an image, 1 the model and 6 a
    // widget, here the logo.
    EXPECT_EQ(frees(), (std::vector<std::pair<uint32_t, uint32_t>>{
                           {images[2], 4}, {images[1], 4}, {images[0], 4}, {model, 1}, {logo, 6}}));
    for (uint32_t w : {game::mem::intro_image_257, game::mem::intro_image_222, game::mem::intro_first_image, game::mem::intro_model, game::mem::intro_logo}) EXPECT_EQ(kit::r32(w), 0u);
    EXPECT_EQ(rec_->calls_of("FreeTextTable").at(0).args.at(0), texts);
    EXPECT_EQ(kit::r8(font_ + 0x08), 0);  // the game's sheet again
    EXPECT_EQ(kit::r8(game::mem::intro_load_request), 1);
    EXPECT_EQ(kit::r8(game::mem::intro_free_request), 0);
    EXPECT_EQ(kit::r8(game::mem::intro_theme_request), 1);
    EXPECT_EQ(kit::r8(game::mem::intro_ended), 0);
}

TEST_F(IntroTest, AFrameOfSeveralTicksStepsSeveralTimes) {
    // Uses up the loading frame, which drops its input, so the first row starts at alpha 0.
    frame();
    // Each row goes on from the one before. 3 events give 3 x 15 = 45, 13 more give 240, and the
    // next reaches 255 and starts the hold. 29 ticks leave the hold one short of 30, one more
    // starts the fade out, and 2 steps of that give 255 - 30 = 225.
    const struct {
        uint32_t events;
        uint8_t alpha;
        uint16_t phase;
    } steps[] = {{3, 45, 0}, {0, 45, 0}, {13, 240, 0}, {1, 255, 1}, {29, 255, 1}, {1, 255, 2}, {2, 225, 2}};
    for (const auto& st : steps) {
        frame(st.events);
        EXPECT_EQ(alpha(5), st.alpha) << st.events;
        EXPECT_EQ(phase(5), st.phase) << st.events;
    }
}

// Calls the step alone on its own memory, one step a row. The first five values of a row are the
// state before, followed by whether a second alpha is passed and then by the state after. The
// second alpha rises while the first falls and stops at 255, as in 245 + 15.
TEST_F(IntroTest, TheFadeStep) {
    const uint32_t fade = kit::alloc(4), second = kit::alloc(4), screen_byte = kit::alloc(4);
    struct Case {
        uint16_t phase;
        uint8_t alpha, second;
        uint32_t hold, black;
        bool with_second;
        uint16_t phase_after;
        uint8_t alpha_after, second_after;
        uint32_t hold_after, black_after;
        uint8_t screen_after;
    };
    const Case cases[] = {
        {0, 0, 0, 7, 3, true, 0, 15, 0, 7, 3, 9},
        {0, 225, 0, 7, 3, true, 0, 240, 0, 7, 3, 9},
        {0, 240, 0, 7, 3, true, 1, 255, 0, 0, 0, 9},      // in: hold and black start over
        {1, 255, 0, 28, 3, true, 1, 255, 0, 29, 3, 9},
        {1, 255, 0, 29, 3, true, 2, 255, 0, 30, 3, 9},    // hold 30 reached
        {2, 255, 100, 0, 0, true, 2, 240, 115, 0, 0, 9},  // out, the second alpha in
        {2, 20, 245, 0, 0, true, 2, 5, 255, 0, 0, 9},
        {2, 20, 100, 0, 0, false, 2, 5, 100, 0, 0, 9},    // no second alpha given
        {2, 15, 0, 0, 0, true, 2, 0, 15, 0, 1, 9},        // black from the step that reaches 0
        {2, 0, 0, 0, 18, true, 2, 0, 15, 0, 19, 9},
        {2, 0, 0, 0, 19, true, 0, 0, 15, 0, 20, 4},       // 20 at black: the next screen
        {3, 99, 0, 5, 5, true, 3, 99, 0, 5, 5, 9},        // other phases: nothing
    };
    for (const Case& c : cases) {
        kit::w16(fade, c.phase);
        kit::w8(fade + 2, c.alpha);
        kit::w8(second, c.second);
        // Hold and black count are single words shared by the screens, which is why the end of a
        // fade in has to clear them.
        kit::w32(game::mem::intro_hold, c.hold);
        kit::w16(game::mem::intro_black, static_cast<uint16_t>(c.black));
        // No screen has the number 9, so a 9 afterwards means the step did not touch the byte.
        kit::w8(screen_byte, 9);
        // 30 is the length of the hold and 4 the screen to write when the black count reaches 20.
        // A zero in place of the second alpha's address means there is none to raise.
        kit::call(game::IntroFadeStep, fade, fade + 2, c.with_second ? second : 0u, 30, screen_byte, 4);
        const std::string what = std::to_string(c.phase) + "/" + std::to_string(c.alpha);
        EXPECT_EQ(kit::r16(fade), c.phase_after) << what;
        EXPECT_EQ(kit::r8(fade + 2), c.alpha_after) << what;
        EXPECT_EQ(kit::r8(second), c.second_after) << what;
        EXPECT_EQ(kit::r32(game::mem::intro_hold), c.hold_after) << what;
        EXPECT_EQ(kit::r16(game::mem::intro_black), c.black_after) << what;
        EXPECT_EQ(kit::r8(screen_byte), c.screen_after) << what;
    }
}

// A non-zero streaming hold changes both the theme and the first image (0x3758, 100 wide). The
// sound test hook changes the theme alone: it is asked with the normal theme's id, and the image
// stays the normal one, 80 wide.
TEST_F(IntroTest, TheThemeItsItemAndTheFirstImage) {
    struct Case {
        uint16_t streaming_hold;
        bool sound_test;
        uint32_t theme;
        uint16_t first_width;
    };
    // Static so that the lambda below can write to it without a capture; with a capture it could
    // not become the plain function pointer the hook takes.
    static uint32_t asked = 0;
    for (const Case c : {Case{0, false, in::theme, 80}, Case{1, false, in::test_theme, 100},
                         Case{0, true, in::test_theme, 80}}) {
        SCOPED_TRACE(c.theme);
        kit::w16(game::mem::streaming_hold, c.streaming_hold);
        const auto answer_test_theme = [](uint32_t id) {
            asked = id;
            return in::test_theme;
        };
        // The plus turns the lambda into a function pointer, giving both arms of the choice a
        // common type with nullptr.
        game::hooks::set(game::hooks::world::morva_sound_test, c.sound_test ? +answer_test_theme : nullptr);
        kit::w8(game::mem::intro_theme_request, 1);
        kit::w8(game::mem::intro_load_request, 1);
        frame();
        if (c.sound_test) {
            EXPECT_EQ(asked, in::theme);
        }
        const uint32_t item = kit::r32(game::mem::title_sound_item);
        const uint32_t data = kit::call(game::GetLoadedAsset, c.theme).u32();
        ASSERT_NE(data, 0u);
        EXPECT_EQ(kit::r32(item + 8), data);
        const uint32_t slot = kit::r32(game::mem::title_sound_slot);
        const uint32_t entry = kit::r32(game::mem::entries) + game::mem::sound_entry::size * slot;
        // The sequencer plays from the sound definition, which lies 8 bytes into the loaded item.
        EXPECT_EQ(kit::r32(entry + game::mem::sound_entry::def), data + 8);
        EXPECT_EQ(kit::r8(entry + game::mem::sound_entry::volume), 165);
        EXPECT_EQ(kit::r8(entry + game::mem::sound_entry::pan), 128);
        EXPECT_EQ(kit::r8(entry + game::mem::sound_entry::loop), 1);
        EXPECT_EQ(kit::rs32(entry + game::mem::sound_entry::length), -1);
        EXPECT_EQ(kit::r8(entry + game::mem::sound_entry::steal), 0);
        EXPECT_EQ(kit::r32(game::mem::title_sound_handle), 1u);
        EXPECT_EQ(image_width(kit::r32(game::mem::intro_first_image)), c.first_width);
        // End this run at once for the next case.
        kit::w8(game::mem::intro_screen, 0);
        EXPECT_EQ(frame(), 1u);
        game::hooks::reset();
    }
    EXPECT_EQ(kit::r8(game::mem::sound_seq_in_use), 3);  // three themes started
}

TEST_F(IntroTest, TheSkipMarkEndsTheIntroOnItsFirstFrameAndEachRunLoadsAfresh) {
    // The hook writes screen 0 after the start has set the first screen, so one frame both loads
    // and frees, and the step returns 1 without showing a screen.
    game::hooks::set(game::hooks::world::morva_intro_skip_mark, [](uint8_t* rdram) { recomp::mem_u8(rdram, game::mem::intro_screen) = 0; });
    for (uint32_t run = 1; run <= 2; run++) {
        SCOPED_TRACE(run);
        EXPECT_EQ(frame(), 1u);
        EXPECT_EQ(count("LoadTextTable"), run);
        EXPECT_EQ(count("FreeTextTable"), run);
        EXPECT_EQ(kit::r8(game::mem::sound_seq_in_use), run);  // the theme started again
        const auto f = frees();
        ASSERT_EQ(f.size(), 5u * run);
        const uint32_t kinds[5] = {4, 4, 4, 1, 6};
        // The queue still holds the earlier run, so run 2 is checked at entries 5 to 9.
        for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(f[5 * (run - 1) + i].second, kinds[i]) << i;
        EXPECT_EQ(kit::r8(game::mem::intro_load_request), 1);
        EXPECT_EQ(kit::r8(game::mem::intro_theme_request), 1);
    }
    EXPECT_NE(frees()[0].first, 0u);
}

TEST_F(IntroTest, TheModelAndTheLogo) {
    frame();
    const uint32_t model = kit::r32(game::mem::intro_model), logo = kit::r32(game::mem::intro_logo);
    EXPECT_EQ(kit::call(game::ModelGetNearClip, model).f0, 0.5f);
    EXPECT_EQ(kit::call(game::ModelGetFarClip, model).f0, 256.0f);
    // The logo is centred on the 320 wide screen: half the screen less half its width of 120 gives
    // 100.
    EXPECT_EQ(kit::r16(logo + game::mem::widget::x), 160 - 60);
    EXPECT_EQ(kit::r16(logo + game::mem::widget::y), 190);
    EXPECT_NE(kit::r32(logo + game::mem::widget::image), 0u);
    EXPECT_EQ(kit::rf32(game::mem::fade), 0.5f);
    EXPECT_EQ(kit::r16(game::mem::intro_half_c2), 255);
    EXPECT_EQ(kit::r16(game::mem::intro_half_c4), 255);

    // Screen 1 in its hold, where the logo is at full alpha. The 16 events fed below are far fewer
    // than the 120 ticks of the hold, so the screen does not change during the loop.
    run_to(1, 1);
    // Each frame the eye stands on a circle at the turn the frame began with; each event turns
    // it on, and a turn past the wrap comes round.
    for (uint32_t events : {0u, 1u, 3u, 4u, 6u, 2u}) {
        float turn = kit::rf32(game::mem::intro_angle);
        // The wrap comes at the start of a frame and is taken off once, for a turn above 6: 6.5
        // becomes 0.5, while 6.0 stays as it is.
        if (turn > 6.0f) turn = turn - 6.0f;
        // The step is a double, so the sum is made in double and rounded to float at the end, as
        // the stored angle is.
        const float expected_turn = static_cast<float>(static_cast<double>(turn) + 0.5 * events);
        frame(events);
        EXPECT_EQ(kit::rf32(game::mem::intro_eye), std::sin(turn) * 10.0f) << turn;
        EXPECT_EQ(kit::rf32(game::mem::intro_eye + 4), 3.0f);
        EXPECT_EQ(kit::rf32(game::mem::intro_eye + 8), std::cos(turn) * 10.0f) << turn;
        EXPECT_FLOAT_EQ(kit::rf32(game::mem::intro_angle), expected_turn) << turn;
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::r8(logo + game::mem::widget::red + i), 255);
    }
    // The cursor has moved past the start of the list, so the frame wrote drawing commands.
    EXPECT_GT(kit::r32(cursor_slot_), kDisplayList);
}

TEST_F(IntroTest, TheTextScreenCentresTwelveLines) {
    frame();
    run_to(4, 1);
    // run_to has drawn many frames of text. Clearing here leaves the glyphs of one frame, and that
    // frame has no events, so the fade does not move.
    g_draws.clear();
    frame(0);
    EXPECT_EQ(kit::r8(font_ + 0x08), 1);  // the intro's sheet
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::r8(font_ + 0x1C + i), 255);
    // The first glyph of each line: x = (320 - width) / 2 toward zero, y from 240 / 2 - 6 x 10 - 7
    // down by the line height, 5 more after lines 1, 3 and 7.
    std::vector<std::pair<float, float>> firsts;
    float last_y = -1000;
    for (const Draw& d : g_draws) {
        if (d.image != font_image_) continue;
        EXPECT_EQ(d.alpha, 255u);
        // Glyphs arrive line by line, so a change of y marks the first glyph of a new line. The
        // start value of -1000 matches no line, which makes the first glyph count too.
        if (d.y != last_y) firsts.push_back({d.x, d.y});
        last_y = d.y;
    }
    std::vector<std::pair<float, float>> expected;
    int32_t y = 120 - 60 - 7;
    for (uint32_t line = 0; line < 12; line++) {
        int32_t width = 0;
        for (char c : kLines[line]) width += c == 'b' ? 5 : 6;
        expected.push_back({static_cast<float>((320 - width) / 2), static_cast<float>(y)});
        y += 10 + (line == 1 || line == 3 || line == 7 ? 5 : 0);
    }
    EXPECT_EQ(firsts, expected);
    EXPECT_EQ(expected[5].first, -37.0f);  // (320 - 395) / 2
}

TEST_F(IntroTest, WindowsLeftByAGameAreWaitedForButNeverForever) {
    const uint32_t closing = kit::call(game::WidgetInit, kit::alloc(game::mem::widget::size, 8)).u32();
    // State 5 is a window on its way out. The first frame takes it off the list and frees it, and
    // still starts the intro in that same frame.
    kit::w8(closing + game::mem::widget::state, 5);
    kit::call(game::WidgetListAppend, list_, closing);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(kit::r32(list_ + 4), 0u);
    EXPECT_EQ(frees().at(0), (std::pair<uint32_t, uint32_t>{closing, 6}));
    EXPECT_EQ(kit::r32(game::mem::intro_state), 1u);

    // A window that stays open: the title does not hang and the intro goes on.
    const uint32_t open = kit::call(game::WidgetInit, kit::alloc(game::mem::widget::size, 8)).u32();
    // State 3 is a window that does not close by itself. It stays on the list while the fade takes
    // its three steps, 3 x 15 = 45.
    kit::w8(open + game::mem::widget::state, 3);
    kit::call(game::WidgetListAppend, list_, open);
    EXPECT_EQ(frame(3), 0u);
    EXPECT_EQ(kit::r32(list_ + 4), open);
    EXPECT_EQ(alpha(5), 45);
}

}  // namespace
}  // namespace worldtest
