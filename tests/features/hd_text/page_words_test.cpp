// The HD text pages: the pack's loader, the page canvases, the texture replacement, the
// strips of large pictures, the HD letter widths and the redrawn art's draw fixes.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <stb/stb_image_write.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "hd_fixture.h"
#include "fuzz.h"
#include "kit.h"
#include "fixes/fixes.h"
#include "pack_files.h"
#include "picture.h"
#include "memory/memory.h"

namespace {
using namespace hdtest;
namespace fs = std::filesystem;

std::vector<std::string> g_packs;
bool g_art = false, g_textures = true;

std::string png(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
    std::string file;
    stbi_write_png_to_func(
        [](void* c, void* data, int size) { static_cast<std::string*>(c)->append(static_cast<char*>(data), size_t(size)); },
        &file, int(w), int(h), 4, rgba.data(), int(w * 4));
    return file;
}
std::string png_fill(uint32_t w, uint32_t h, uint8_t alpha) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 200, rgba[i + 1] = 10, rgba[i + 2] = 20, rgba[i + 3] = alpha;
    return png(w, h, rgba);
}

using Files = std::map<std::string, std::string>;

class PageWordsTest : public HdTest {
protected:
    std::unique_ptr<kit::TempDir> dir_;

    void SetUp() override {
        HdTest::SetUp();
        dir_ = std::make_unique<kit::TempDir>();
        fs::create_directories(dir_->path() / "texture-packs");
        morva::set_pack_search_folders_for_test({dir_->path() / "texture-packs"});
        g_packs = {"hd-ui", "velmaran-text", "velmaran-art"};
        g_art = false;
        g_textures = true;
        hd_services_.settings.texture_packs = [] { return g_packs; };
        hd_services_.packs.pack_folder = morva::pack_folder;
        hd_services_.packs.read_pack_file = morva::read_pack_file;
        hd_services_.settings.redrawn_art_on = [] { return g_art; };
        hd_services_.settings.textures_on = [] { return g_textures; };
        hd_services_.packs.redrawn_art_available = [] { return true; };
        morva::set_hd_text_services(hd_services_);
        morva::reset_page_words();
        morva::reset_picture_strips();
        morva::reset_hd_letter_widths();
    }
    void TearDown() override {
        morva::reset_page_words();
        morva::reset_hd_letter_widths();
        morva::set_pack_search_folders_for_test({});
        HdTest::TearDown();
    }
    void pack(const std::string& name, const Files& files, bool archive = false) {
        const fs::path root = dir_->path() / "texture-packs";
        if (!archive) {
            for (const auto& [f, text] : files) {
                fs::create_directories((root / name / f).parent_path());
                kit::write_file(root / name / f, text);
            }
            return;
        }
        zipFile zip = zipOpen64((root / (name + ".rtz")).string().c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        for (const auto& [f, text] : files) {
            ASSERT_EQ(zipOpenNewFileInZip64(zip, f.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
                      ZIP_OK);
            zipWriteInFileInZip(zip, text.data(), unsigned(text.size()));
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
    }
    // A page of W x H bytes and its palette planted in game memory: its item and its hash.
    struct Planted {
        uint32_t item, pixels, palette;
        uint64_t fnv;
    };
    Planted plant(uint16_t w, uint16_t h, uint32_t seed) {
        Planted p;
        p.pixels = game_alloc(uint32_t(w) * h);
        for (uint32_t i = 0; i < uint32_t(w) * h; i++) kit::w8(p.pixels + i, uint8_t((i * 7 + seed) % 5));
        p.palette = game_alloc(512);
        for (uint32_t i = 0; i < 256; i++) kit::w16(p.palette + 2 * i, uint16_t(0x1000 * (i + seed) + 0x42 * i + 1));
        p.item = item(4, w, h, p.pixels, p.palette);
        p.fnv = morva::game_bytes_hash(kit::rdram(), p.palette, 512, morva::game_bytes_hash(kit::rdram(), p.pixels, uint32_t(w) * h));
        return p;
    }
    static std::string page_json(const std::string& fnv, int w, int h, const std::string& erase = "[[4, 4, 8, 4]]",
                                 const std::string& name = "P") {
        return "{\"name\": \"" + name + "\", \"format\": 4, \"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h) +
               ", \"fnv\": \"" + fnv + "\", \"erase\": " + erase + ", \"words\": \"w.png\"}";
    }
    std::string err_, out_;
    void load() {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        morva::load_page_words();
        err_ = testing::internal::GetCapturedStderr();
        out_ = testing::internal::GetCapturedStdout();
    }
    static std::string hex(uint64_t v) {
        char b[20];
        std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
        return b;
    }
};

TEST_F(PageWordsTest, LoaderReadsPagesFromFoldersAndArchives) {
    struct Case {
        const char* what;
        std::string json;
        Files extra_text;  // more files of velmaran-text
        bool hd_ui_same_labels;
        size_t pages;
        const char* line;
    };
    const std::string w64 = png_fill(64, 32, 255), w65 = png_fill(65, 32, 255);
    const Case cases[] = {
        {"fits", "{\"scale\": 2, \"pages\": [" + page_json("0x1234", 32, 16) + "]}", {{"w.png", w64}}, false, 1,
         "Page words: 1 page(s) redrawn over the game's own pictures"},
        {"65 wide", "{\"scale\": 2, \"pages\": [" + page_json("1234", 32, 16) + "]}", {{"w.png", w65}}, false, 0,
         "w.png doesn't fit its page (skipped)"},
        {"hd-ui same labels", "{\"labels\": \"set1\", \"scale\": 2, \"pages\": [" + page_json("1", 32, 16) + "]}", {{"w.png", w64}},
         true, 0, ""},
    };
    for (bool archive : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (archive ? " archive" : " folder"));
            dir_ = std::make_unique<kit::TempDir>();
            fs::create_directories(dir_->path() / "texture-packs");
            morva::set_pack_search_folders_for_test({dir_->path() / "texture-packs"});
            morva::reset_page_words();
            Files text = c.extra_text;
            text["page-words.json"] = c.json;
            pack("velmaran-text", text, archive);
            if (c.hd_ui_same_labels) pack("hd-ui", {{"morva-labels.txt", "set1\r\n"}}, archive);
            load();
            const auto& s = morva::page_words();
            EXPECT_EQ(s.pages.size(), c.pages);
            EXPECT_NE((err_ + out_).find(c.line), std::string::npos) << err_ << out_;
            if (c.pages == 1) {
                EXPECT_EQ(s.pages[0].fnv, 0x1234u);
                EXPECT_EQ(s.page_scale, 2);
                EXPECT_EQ(s.pages[0].words.size(), 64u * 32u * 4u);
            }
        }
}

TEST_F(PageWordsTest, HashTextAndEraseNumbers) {
    EXPECT_EQ(morva::parse_page_hash("0x1a2B"), morva::parse_page_hash("1a2B"));
    EXPECT_EQ(morva::parse_page_hash("  0xZZ"), 0u);
    EXPECT_EQ(morva::parse_page_hash("12345678901234567"), UINT64_MAX);
    pack("velmaran-text", {{"page-words.json", "{\"scale\": 2, \"pages\": [" + page_json("1", 32, 16, "[[10.9, 2, 3, 4]]") + "]}"},
                           {"w.png", png_fill(64, 32, 255)}});
    load();
    ASSERT_EQ(morva::page_words().pages.size(), 1u);
    EXPECT_EQ(morva::page_words().pages[0].erase[0].x, 10);
}

TEST_F(PageWordsTest, BadInputSkipsThePageOrFileWithItsLine) {
    struct Case {
        const char* what;
        std::string json;
        std::string words;
        size_t pages;
    };
    const std::string w = png_fill(64, 32, 255);
    std::string truncated = w.substr(0, w.size() / 2);
    // A PNG header claiming 60000 x 60000: refused before any decode.
    std::string huge = w;
    huge[16] = 0, huge[17] = 0, huge[18] = char(0xEA), huge[19] = char(0x60);
    huge[20] = 0, huge[21] = 0, huge[22] = char(0xEA), huge[23] = char(0x60);
    auto one = [](const std::string& page) { return "{\"scale\": 2, \"pages\": [" + page + "]}"; };
    const Case cases[] = {
        {"not JSON", "{pages", w, 0},
        {"top-level array", "[]", w, 0},
        {"string page", "{\"pages\": [\"x\"]}", w, 0},
        {"erase of 3", one(page_json("1", 32, 16, "[[1, 2, 3]]")), w, 0},
        {"erase 1e300", one(page_json("1", 32, 16, "[[1e300, 0, 10, 10]]")), w, 1},
        {"erase int max", one(page_json("1", 32, 16, "[[2147483647, 0, 10, 10]]")), w, 1},
        {"width -1", one(page_json("1", -1, 16)), w, 0},
        {"scale 0", "{\"scale\": 0, \"pages\": [" + page_json("1", 32, 16) + "]}", w, 0},
        {"scale 2^31", "{\"scale\": 2147483648, \"pages\": [" + page_json("1", 32, 16) + "]}", w, 0},
        {"no words", "{\"scale\": 2, \"pages\": [{\"format\": 4, \"width\": 32, \"height\": 16}]}", w, 0},
        {"truncated picture", one(page_json("1", 32, 16)), truncated, 0},
        {"huge header", one(page_json("1", 32, 16)), huge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_ = std::make_unique<kit::TempDir>();
        fs::create_directories(dir_->path() / "texture-packs");
        morva::set_pack_search_folders_for_test({dir_->path() / "texture-packs"});
        morva::reset_page_words();
        pack("velmaran-text", {{"page-words.json", c.json}, {"w.png", c.words}});
        load();
        EXPECT_EQ(morva::page_words().pages.size(), c.pages);
        if (c.pages == 0) {
            EXPECT_NE(err_.find("Page words: "), std::string::npos);
        }
        if (c.pages == 1) {
            EXPECT_TRUE(morva::page_words().pages[0].erase.empty());  // wholly off the page
        }
    }
}

// Mutated page lists, pictures and text files, in folders and archives: the loader never
// reads outside what it was given (the sanitizers watch) and every kept page fits its limits.
TEST_F(PageWordsTest, FuzzedPacksLoadWithoutHarm) {
    const std::string base_json = "{\"labels\": \"a\", \"scale\": 2, \"pages\": [" + page_json("0x12", 32, 16, "[[1, 2, 3, 4], [5.5, -3, 40, 9]]") +
                                  ", " + page_json("ff", 32, 16, "[]", "Q") + "]}";
    const std::string base_png = png_fill(64, 32, 200);
    kit::Fuzz fuzz(132, 120);
    auto mutate = [&](std::string s) {
        const int edits = 1 + int(fuzz.rng() % 6);
        for (int e = 0; e < edits && !s.empty(); e++) {
            const size_t at = fuzz.rng() % s.size();
            switch (fuzz.rng() % 4) {
                case 0: s[at] = char(fuzz.rng()); break;
                case 1: s.erase(at, 1 + fuzz.rng() % 8); break;
                case 2: s.insert(at, std::string(1 + fuzz.rng() % 4, "9[]{},\":-.e0"[fuzz.rng() % 13])); break;
                default: s.resize(at); break;
            }
        }
        return s;
    };
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        dir_ = std::make_unique<kit::TempDir>();
        fs::create_directories(dir_->path() / "texture-packs");
        morva::set_pack_search_folders_for_test({dir_->path() / "texture-packs"});
        morva::reset_page_words();
        const bool archive = i % 2 == 1;
        const int which = i % 3;
        pack("velmaran-text", {{"page-words.json", which == 0 ? base_json : mutate(base_json)},
                               {"w.png", which == 1 ? base_png : mutate(base_png)}},
             archive);
        pack("velmaran-art", {{"morva-pages.txt", mutate("P Q\r\nR")}}, archive);
        pack("hd-ui", {{"morva-labels.txt", mutate("\xEF\xBB\xBF" "a\n")}}, archive);
        load();
        for (const auto& p : morva::page_words().pages) {
            EXPECT_GE(p.width, 1);
            EXPECT_LE(p.width, morva::page_size_most);
            EXPECT_EQ(p.words.size(), size_t(p.width) * p.height * 4 * morva::page_words().page_scale * morva::page_words().page_scale);
        }
    }
}

class CanvasTest : public PageWordsTest {
protected:
    Planted page_;
    void SetUp() override {
        PageWordsTest::SetUp();
        page_ = plant(32, 16, 1);
    }
    void load_pack(const std::string& erase, int scale = 2, const std::string& art = "") {
        pack("velmaran-text", {{"page-words.json", "{\"scale\": " + std::to_string(scale) + ", \"pages\": [" +
                                                       page_json(hex(page_.fnv), 32, 16, erase, "P") + "]}"},
                               {"w.png", png_fill(32 * scale, 16 * scale, 0)}});
        if (!art.empty()) pack("velmaran-art", {{"morva-pages.txt", art}});
        load();
    }
};

TEST_F(CanvasTest, RecognisedPagesAreDecodedOnceAndKeptFourDeep) {
    load_pack("[[4, 4, 8, 4]]");
    morva::prepare_page_canvas(kit::rdram(), page_.item);
    morva::prepare_page_canvas(kit::rdram(), page_.item);
    ASSERT_EQ(morva::page_canvases().size(), 1u);
    EXPECT_EQ(morva::page_canvas_decodes(), 1u);
    // Colour 5 bits -> 8 by repeating the top three bits: palette index 0 is 0x1000*1+1.
    const auto c = morva::page_canvases()[0];
    const uint16_t col = kit::r16(page_.palette + 2 * kit::r8(page_.pixels));
    EXPECT_EQ(c.decoded[0], uint8_t((col >> 11) << 3 | (col >> 13)));
    EXPECT_EQ(c.decoded[3], 255);
    // Another hash: none.
    const Planted other = plant(32, 16, 2);
    morva::prepare_page_canvas(kit::rdram(), other.item);
    EXPECT_EQ(morva::page_canvases().size(), 1u);
    // Five copies of the page at five addresses: the first drops out.
    std::vector<uint32_t> items;
    for (int i = 0; i < 4; i++) {
        const uint32_t px = game_alloc(512);
        for (uint32_t b = 0; b < 512; b++) kit::w8(px + b, kit::r8(page_.pixels + b));
        items.push_back(item(4, 32, 16, px, page_.palette));
        morva::prepare_page_canvas(kit::rdram(), items.back());
    }
    const auto all = morva::page_canvases();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_NE(all[0].pixels, page_.pixels & 0x1FFFFFFFu);
}

TEST_F(CanvasTest, ArtRedrawnPagesOnlyWhileArtIsOff) {
    load_pack("[[4, 4, 8, 4]]", 2, "Other P\n");
    EXPECT_TRUE(morva::page_words().pages[0].art_redrawn);
    g_art = true;
    morva::prepare_page_canvas(kit::rdram(), page_.item);
    EXPECT_TRUE(morva::page_canvases().empty());
    g_art = false;
    morva::prepare_page_canvas(kit::rdram(), page_.item);
    EXPECT_EQ(morva::page_canvases().size(), 1u);
}

TEST_F(CanvasTest, OnePixelWideEraseIsFilledInOnePassFromItsSides) {
    load_pack("[[5, 0, 1, 16]]");
    morva::prepare_page_canvas(kit::rdram(), page_.item);
    const auto c = morva::page_canvases().at(0);
    for (int y = 0; y < 16; y++) {
        int n = 0, sum = 0;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx : {-1, 1}) {
                const int ny = y + dy;
                if (ny < 0 || ny >= 16) continue;
                sum += c.decoded[(size_t(ny) * 32 + 5 + dx) * 4];
                n++;
            }
        EXPECT_EQ(c.erased[(size_t(y) * 32 + 5) * 4], sum / n) << "row " << y;
    }
}

class ReplacementTest : public CanvasTest {
protected:
    morva::HdPicture out_;
    bool ask(uint32_t row, uint32_t col, uint16_t w, uint16_t h, uint8_t fmt = 2, uint8_t siz = 1) {
        const uint32_t address = ((page_.pixels & 0x1FFFFFFFu) + row * 32 + col);
        return morva::find_dynamic_replacement(0xabcdef, address, w, h, fmt, siz, out_);
    }
};

TEST_F(ReplacementTest, PiecesNearErasedWordsAreRedrawn) {
    load_pack("[[4, 8, 8, 4]]", 4);
    morva::prepare_page_canvas(kit::rdram(), page_.item);
    struct Case {
        const char* what;
        uint32_t row, col;
        uint16_t w, h;
        uint8_t fmt, siz;
        bool replaced;
    };
    const Case cases[] = {
        {"CI8 strip", 4, 0, 32, 3, 2, 1, true},      // last row 6: two above row 8
        {"three above", 3, 0, 32, 3, 2, 1, false},   // last row 5
        {"past right edge", 8, 8, 32, 2, 2, 1, false},
        {"4-bit", 8, 0, 32, 2, 2, 0, false},
        {"direct colour", 8, 0, 32, 2, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ask(c.row, c.col, c.w, c.h, c.fmt, c.siz), c.replaced);
        if (c.replaced) {
            EXPECT_EQ(out_.width, c.w * 4u);
            EXPECT_EQ(out_.height, c.h * 4u);
        }
    }
    kit::w8(page_.pixels + 100, uint8_t(kit::r8(page_.pixels + 100) + 1));
    EXPECT_FALSE(ask(4, 0, 32, 3));
}

TEST_F(ReplacementTest, EraseFadesInOverTheMarginAndWordsLieOnTop) {
    load_pack("[[8, 4, 8, 4]]", 4);
    morva::prepare_page_canvas(kit::rdram(), page_.item);
    ASSERT_TRUE(ask(0, 0, 32, 16));
    const auto c = morva::page_canvases().at(0);
    // The grown rectangle's left edge is at page column 6, output column 24.
    auto t_at = [](int d) { return std::min(1.0f, float(d + 1) / 8.0f); };
    EXPECT_FLOAT_EQ(t_at(0), 1.0f / 8.0f);
    EXPECT_FLOAT_EQ(t_at(7), 1.0f);
    // A model of base, erase and words (the words are transparent here), pixel by pixel.
    for (uint32_t Y = 0; Y < out_.height; Y++)
        for (uint32_t X = 0; X < out_.width; X++) {
            const float px = (float(X) + 0.5f) / 4, py = (float(Y) + 0.5f) / 4;
            const morva::Rgba base = morva::sample_bilinear(c.decoded.data(), 32, 16, px, py);
            const morva::Rgba er = morva::sample_bilinear(c.erased.data(), 32, 16, px, py);
            const int left = 24, right = 72, top = 8, bottom = 40;
            float want = std::round(base.c[0]);
            if (int(X) >= left && int(X) < right && int(Y) >= top && int(Y) < bottom) {
                const int d = std::min({int(X) - left, right - 1 - int(X), int(Y) - top, bottom - 1 - int(Y)});
                want = std::round(want * (1 - t_at(d)) + er.c[0] * t_at(d));
            }
            ASSERT_EQ(out_.pixels[(Y * out_.width + X) * 4], uint8_t(want)) << X << "," << Y;
            ASSERT_EQ(out_.pixels[(Y * out_.width + X) * 4 + 3], uint8_t(std::round(base.c[3])));
        }
}

// The whole page redrawn at scale 4 with words of varying cover over two erased lines: the
// output is written beside the test as a picture and compared, pixel by pixel, with a model
// of base, erase and words built from the canvas.
TEST_F(ReplacementTest, RedrawnPagePictureMatchesItsModel) {
    const int S = 4;
    std::vector<uint8_t> words(size_t(32 * S) * 16 * S * 4, 0);
    for (int y = 0; y < 16 * S; y++)
        for (int x = 0; x < 32 * S; x++) {
            uint8_t* w = &words[(size_t(y) * 32 * S + x) * 4];
            const bool stroke = y >= 4 * S + 3 && y < 8 * S - 3 && ((x / 3) % 3 != 0) && x >= 4 * S && x < 24 * S;
            const bool stroke2 = y >= 10 * S + 2 && y < 13 * S && (x % 5 < 3) && x >= 6 * S && x < 30 * S;
            w[0] = 250, w[1] = 240, w[2] = 200;
            w[3] = stroke ? 255 : stroke2 ? 128 : 0;
        }
    pack("velmaran-text", {{"page-words.json", "{\"scale\": 4, \"pages\": [" +
                                                   page_json(hex(page_.fnv), 32, 16, "[[4, 4, 20, 4], [6, 10, 24, 3]]", "P") + "]}"},
                           {"w.png", png(32 * S, 16 * S, words)}});
    load();
    morva::prepare_page_canvas(kit::rdram(), page_.item);
    ASSERT_TRUE(ask(0, 0, 32, 16));
    testkit::writeTestPicture(reinterpret_cast<const uint32_t*>(out_.pixels.data()), out_.width, out_.height, 2);
    const auto c = morva::page_canvases().at(0);
    const int rects[2][4] = {{4, 4, 20, 4}, {6, 10, 24, 3}};
    for (int Y = 0; Y < 16 * S; Y++)
        for (int X = 0; X < 32 * S; X++) {
            const float px = (float(X) + 0.5f) / S, py = (float(Y) + 0.5f) / S;
            const morva::Rgba base = morva::sample_bilinear(c.decoded.data(), 32, 16, px, py);
            const morva::Rgba er = morva::sample_bilinear(c.erased.data(), 32, 16, px, py);
            float want[4];
            for (int k = 0; k < 4; k++) want[k] = std::round(base.c[k]);
            for (const auto& r : rects) {
                const int left = (r[0] - 2) * S, right = (r[0] + r[2] + 2) * S, top = (r[1] - 2) * S, bottom = (r[1] + r[3] + 2) * S;
                if (X < left || X >= right || Y < top || Y >= bottom) continue;
                const int d = std::min({X - left, right - 1 - X, Y - top, bottom - 1 - Y});
                const float t = std::min(1.0f, float(d + 1) / float(2 * S));
                for (int k = 0; k < 3; k++) want[k] = std::round(want[k] * (1 - t) + er.c[k] * t);
            }
            const uint8_t* w = &words[(size_t(Y) * 32 * S + X) * 4];
            if (w[3] != 0) {
                const float a = w[3] / 255.0f;
                for (int k = 0; k < 3; k++) want[k] = std::round(w[k] * a + want[k] * (1 - a));
            }
            for (int k = 0; k < 4; k++)
                ASSERT_EQ(out_.pixels[(size_t(Y) * out_.width + X) * 4 + k], uint8_t(want[k])) << X << "," << Y << " channel " << k;
        }
}

TEST_F(ReplacementTest, HdUiPictureIsTheBaseWhenItFits) {
    pack("hd-ui", {{"morva-labels.txt", "other"}, {hex(0xabcdef) + ".png", png_fill(128, 12, 255)}});
    load_pack("[[4, 8, 8, 4]]", 4);
    morva::prepare_page_canvas(kit::rdram(), page_.item);
    ASSERT_TRUE(ask(5, 0, 32, 3));
    EXPECT_EQ(out_.pixels[0], 200);  // the hd-ui picture, far from the erase
    morva::reset_page_words(true);
    load();
    morva::prepare_page_canvas(kit::rdram(), page_.item);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ask(6, 0, 32, 2));  // another size: the game's picture
    EXPECT_NE(testing::internal::GetCapturedStdout().find("from the game's picture"), std::string::npos);
}

TEST_F(ReplacementTest, GameThreadAndRendererThreadShareTheCanvases) {
    load_pack("[[4, 8, 8, 4]]", 2);
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::thread renderer([&] {
        morva::HdPicture pic;
        while (!stop.load()) {
            if (morva::find_dynamic_replacement(1, (page_.pixels & 0x1FFFFFFFu) + 4 * 32, 32, 4, 2, 1, pic)) answered++;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const Planted other = plant(32, 16, 3);
    while (answered.load() < 20 && std::chrono::steady_clock::now() < deadline) {
        morva::prepare_page_canvas(kit::rdram(), page_.item);
        morva::prepare_page_canvas(kit::rdram(), other.item);
    }
    stop = true;
    renderer.join();
    EXPECT_GE(answered.load(), 20);
}

// ---- Strips ----
TEST_F(PageWordsTest, LargePagesAreDrawnInStableStrips) {
    const uint32_t page = item(4, 320, 240, game_alloc(76800));
    Draw d{page, 10, 37, 0, 37, 320, 100, 1, 1};
    run(d);
    morva::align_picture_strips(kit::rdram(), &ctx_);
    const auto& p = morva::pending_strip_draw();
    ASSERT_TRUE(p.pending);
    EXPECT_EQ(kit::r32(kStack + 0x14) & 0xFFFF, 35u);  // 37 mod 5 = 2 rows above
    EXPECT_FLOAT_EQ(game::abi::arg_float_word(uint32_t(ctx_.gpr[reg::a3])), 35.0f);
    EXPECT_EQ(kit::r32(kStack + 0x1C) & 0xFFFF, 240u);
    EXPECT_EQ(p.y0, 37);
    EXPECT_EQ(p.clip_top, int32_t(3.0f * 37 * 4));
    // The drawing fixes' clip puts the rectangle back after the draw.
    ASSERT_TRUE(morva::tile_clip_pending());
    morva::morva_page_clip(kit::rdram(), &ctx_, d.cursor, d.cursor);
    EXPECT_EQ(kit::r32(kStack + 0x14) & 0xFFFF, 37u);
    EXPECT_EQ(kit::r32(kStack + 0x1C) & 0xFFFF, 100u);

    struct Case {
        uint16_t format, w, h;
        bool aligned;
    };
    const Case cases[] = {{5, 64, 64, false}, {4, 64, 32, false}, {5, 64, 65, true}, {1, 1024, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * 1000 + c.h);
        run({item(c.format, c.w, c.h, game_alloc(uint32_t(c.w) * c.h * 4)), 0, 3, 0, 3, 1, 4, 1, 1});
        morva::align_picture_strips(kit::rdram(), &ctx_);
        EXPECT_EQ(morva::pending_strip_draw().pending, c.aligned);
        morva::morva_page_clip(kit::rdram(), &ctx_, 0, 0);
    }
    run({item(2, 188, 174, game_alloc(188 * 174 * 2)), 50, 20, 0, 0, 188, 174, 1, 1});
    morva::align_picture_strips(kit::rdram(), &ctx_);
    EXPECT_FLOAT_EQ(game::abi::arg_float_word(uint32_t(ctx_.gpr[reg::a2])), 62.0f);
    EXPECT_TRUE(morva::pending_strip_draw().title_card);
}

// ---- Letter widths ----
class WidthsTest : public PageWordsTest {
protected:
    uint32_t font_ = 0, table_ = 0;
    uint32_t sheet(uint32_t i, uint32_t id) {
        const uint32_t entry = table_ + 24 * i;
        const uint32_t widths = game_alloc(2 * 100);
        for (uint32_t g = 0; g < 100; g++) kit::w16(widths + 2 * g, uint16_t(40 + g));
        kit::w32(entry, id);
        kit::w32(entry + 0x10, widths);
        return entry;
    }
    void SetUp() override {
        PageWordsTest::SetUp();
        font_ = game_alloc(0x20);
        table_ = game_alloc(24 * 4);
        kit::w32(0x800D968C, font_);
        kit::w32(font_, table_);
        kit::w8(font_ + 9, 4);
    }
};

TEST_F(WidthsTest, TaggedPackGivesSheets28And29TheirWidthsWhileTexturesAreOn) {
    pack("velmaran-text", {{"morva-text-widths.txt", "5094f640aaac\n"}});
    const uint32_t s28 = sheet(0, 28), s29 = sheet(1, 29), s5 = sheet(2, 5);
    for (uint32_t s : {s28, s29, s5}) morva::hd_text_font_sheet_added(kit::rdram(), kit::r32(s), s);
    const uint32_t t28 = kit::r32(s28 + 0x10), t5 = kit::r32(s5 + 0x10);
    EXPECT_EQ(kit::r16(t28 + 2 * 75), 10);
    EXPECT_EQ(kit::r16(kit::r32(s29 + 0x10) + 2 * 0), 8);
    EXPECT_EQ(kit::r16(t28 + 2 * 11), 40 + 11);  // not in the table
    EXPECT_EQ(kit::r16(t5 + 2 * 75), 40 + 75);
    g_textures = false;
    morva::apply_hd_letter_widths(kit::rdram());
    EXPECT_EQ(kit::r16(t28 + 2 * 75), 40 + 75);
    g_textures = true;
    morva::apply_hd_letter_widths(kit::rdram());
    EXPECT_EQ(kit::r16(t28 + 2 * 75), 10);
    // The font reloaded: the old table is no longer sheet 28's and is left alone.
    kit::w32(s28 + 0x10, game_alloc(200));
    kit::w16(t28 + 2 * 75, 1234);
    morva::apply_hd_letter_widths(kit::rdram());
    EXPECT_EQ(kit::r16(t28 + 2 * 75), 1234);
    EXPECT_EQ(morva::sheet_width_records_count(), 1u);
}

TEST_F(WidthsTest, AnotherTagKeepsTheGamesWidthsAndSaysSoOnce) {
    pack("velmaran-text", {{"morva-text-widths.txt", "other"}});
    const uint32_t s28 = sheet(0, 28);
    testing::internal::CaptureStderr();
    morva::hd_text_font_sheet_added(kit::rdram(), 28, s28);
    morva::hd_text_font_sheet_added(kit::rdram(), 28, s28);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("drawn for other letter widths (other)"), std::string::npos);
    EXPECT_EQ(err.find("HD text:"), err.rfind("HD text:"));
    EXPECT_EQ(kit::r16(kit::r32(s28 + 0x10) + 2 * 75), 40 + 75);
}

// ---- Art fixes ----
class ArtFixTest : public PageWordsTest {
protected:
    void SetUp() override {
        PageWordsTest::SetUp();
        g_art = true;
    }
    uint32_t picture(uint16_t format, uint16_t w, uint16_t h, uint64_t* hash) {
        const uint32_t px = bytes(uint32_t(w) * h, w);
        *hash = morva::game_bytes_hash(kit::rdram(), px, uint32_t(w) * h);
        return item(format, w, h, px);
    }
    uint32_t tint(int i) { return kit::r32(kStack + 0x28 + 4 * i) & 0xFF; }
};

TEST_F(ArtFixTest, OpacityColourAndPlaceOfTheKnownPictures) {
    auto& h = morva::art_fix_hashes();
    const uint32_t glow = picture(5, 60, 60, &h.glow60);
    struct Alpha {
        uint32_t a, want;
    };
    for (Alpha c : {Alpha{79, 252}, Alpha{80, 255}}) {
        run({glow, 0, 0, 0, 0, 60, 60, 1, 1, c.a});
        morva::fix_redrawn_art_draw(kit::rdram(), &ctx_);
        EXPECT_EQ(tint(3), c.want);
    }
    const uint32_t ring = picture(5, 52, 52, &h.ring52);
    struct Ring {
        float x;
        uint32_t want;
    };
    for (Ring c : {Ring{122.4f, 100}, Ring{122.6f, 200}}) {
        run({ring, c.x, 0, 0, 0, 52, 52, 1, 1, 100});
        morva::fix_redrawn_art_draw(kit::rdram(), &ctx_);
        EXPECT_EQ(tint(3), c.want);
    }
    const uint32_t icon = picture(5, 16, 16, &h.icons16[2]);
    struct Grey {
        uint32_t r, g, b, want;
    };
    for (Grey c : {Grey{220, 100, 0, 255}, Grey{110, 110, 110, 127}}) {
        run({icon, 271 - 8, 199 - 8, 0, 0, 16, 16, 1, 1});
        for (int i = 0; i < 3; i++) kit::w32(kStack + 0x28 + 4 * i, std::array<uint32_t, 3>{c.r, c.g, c.b}[size_t(i)]);
        morva::fix_redrawn_art_draw(kit::rdram(), &ctx_);
        for (int i = 0; i < 3; i++) EXPECT_EQ(tint(i), c.want);
    }
    // Nothing with the art off.
    g_art = false;
    run({glow, 0, 0, 0, 0, 60, 60, 1, 1, 79});
    morva::fix_redrawn_art_draw(kit::rdram(), &ctx_);
    EXPECT_EQ(tint(3), 79u);
}

TEST_F(ArtFixTest, TheCombatantsRingIsDrawnFromAOneBitCopy) {
    auto& h = morva::art_fix_hashes();
    const uint32_t ring = picture(5, 52, 52, &h.ring52);
    const uint32_t record = game_alloc(0x40), combatant = game_alloc(0x48), character = game_alloc(8);
    kit::w32(0x800E0BF0, record);
    kit::w32(record + 0x2C, combatant);
    kit::w32(combatant + 0x40, character);
    kit::w32(combatant + 0x44, 1);
    kit::w32(0x800E3148, 0);
    // The HUD edge shift of the frame moves the ring's place.
    const float at = 20.0f + std::round(morva::hud_edge_shift());
    run({ring, at, 174, 0, 0, 52, 52, 1, 1, 100});
    morva::fix_redrawn_art_draw(kit::rdram(), &ctx_);
    EXPECT_EQ(uint32_t(ctx_.gpr[reg::a1]), game::mem::art_copy_item);
    EXPECT_EQ(kit::r32(game::mem::art_copy_item + 0x14), game::mem::art_copy_pixels);
    const uint32_t px = kit::r32(ring + 0x14);
    EXPECT_EQ(kit::r8(0x80F81B62), uint8_t(kit::r8(px + 26 * 52 + 26) ^ 1));
    EXPECT_EQ(kit::r8(game::mem::art_copy_pixels), kit::r8(px));
    // Elsewhere: the game's own pixels.
    run({ring, at + 40, 174, 0, 0, 52, 52, 1, 1, 100});
    morva::fix_redrawn_art_draw(kit::rdram(), &ctx_);
    EXPECT_EQ(uint32_t(ctx_.gpr[reg::a1]), ring);
}

}  // namespace
