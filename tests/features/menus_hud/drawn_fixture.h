#pragma once
// The menus' pages drawn on console memory through the front end's recording font and picture
// doubles: texts come back as runs of glyphs, pictures as recorded draws.
#include "features/front_end/front_end_fixture.h"
#include "menus_fixture.h"

namespace mhtest {

// One drawn text: its characters, the first glyph's pen position, scale and colour word.
struct Drawn {
    std::string text;
    int32_t x, y;
    float scale;
    uint32_t colour;
};

class DrawnMenusTest : public fetest::FrontEndTest {
protected:
    uint32_t next_ = 0x80600000;
    static constexpr uint32_t kCursor = 0x80310000;

    void SetUp() override {
        FrontEndTest::SetUp();
        mh::reset_menus_hud();
        mh::menu_page() = {0, 0, 1, 1, 255};
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                fetest::g_art["mc_" + std::to_string(c) + "_" + std::to_string(r)] = {10 + r * 3 + c, 44.f, 46.f};
        fetest::g_art["mk_xp"] = {30, 8.f, 8.f};
        fetest::g_art["mk_coin"] = {31, 8.f, 8.f};
        fetest::g_art["mc_stat"] = {40, 22.f, 21.f};
        fetest::g_art["mc_stat_on"] = {41, 22.f, 21.f};
    }
    void TearDown() override {
        mh::reset_menus_hud();
        FrontEndTest::TearDown();
    }
    uint32_t put(uint32_t size) {
        const uint32_t a = next_;
        next_ += (size + 15u) & ~15u;
        return a;
    }
    uint32_t put_string(const std::string& s) {
        const uint32_t a = put(static_cast<uint32_t>(s.size()) + 1);
        kit::write_string(a, s);
        return a;
    }
    // Texts in drawing order: a new run starts where the pen goes back or changes line.
    std::vector<Drawn> runs() const {
        std::vector<Drawn> out;
        for (const auto& g : glyphs) {
            if (out.empty() || g.y != out.back().y || g.x < out.back().x || g.colour != out.back().colour ||
                g.scale != out.back().scale)
                out.push_back({"", g.x, g.y, g.scale, g.colour});
            out.back().text += g.c;
        }
        return out;
    }
    std::vector<std::string> run_texts() const {
        std::vector<std::string> out;
        for (const Drawn& r : runs()) out.push_back(r.text);
        return out;
    }
    const Drawn* find_run(const std::string& text) const {
        static thread_local std::vector<Drawn> kept;
        kept = runs();
        for (const Drawn& r : kept)
            if (r.text == text) return &r;
        return nullptr;
    }
    // The game's label texts: entry id -> text (a text of "" plants an empty entry).
    void labels(const std::map<uint32_t, std::string>& entries) {
        const uint32_t array = put(4 * 600);
        for (const auto& [id, text] : entries) kit::w32(array + 4 * id, put_string(text));
        kit::w32(0x800D79E0, array);
    }
    // A text block as the game's loader leaves it: count, then length byte and text for each.
    uint32_t text_block(const std::vector<std::string>& texts, const std::vector<uint8_t>& lengths = {}) {
        const uint32_t data = put(4096);
        kit::w8(data, static_cast<uint8_t>(texts.size() >> 8));
        kit::w8(data + 1, static_cast<uint8_t>(texts.size()));
        const uint32_t array = put(static_cast<uint32_t>(texts.size()) * 4 + 800);
        uint32_t at = data + 2;
        for (std::size_t i = 0; i < texts.size(); i++) {
            const uint8_t len = i < lengths.size() ? lengths[i] : static_cast<uint8_t>(texts[i].size() + 1);
            kit::w8(at, len);
            kit::write_string(at + 1, texts[i]);
            kit::w32(array + static_cast<uint32_t>(i) * 4, at + 1);
            at += 1 + std::max<uint32_t>(len, static_cast<uint32_t>(texts[i].size() + 1));
        }
        // Words past the array point at text that is no part of the block.
        for (uint32_t i = 0; i < 200; i++) kit::w32(array + static_cast<uint32_t>(texts.size() + i) * 4, put_string("beyond"));
        return array;
    }
    // Serves `LoadTextTable` by cartridge address; an address not planted gives 0.
    void serve_blocks(std::map<uint32_t, uint32_t> blocks) {
        g_blocks = std::move(blocks);
        rec->at(0x80083450, "LoadTextTable", 2, [](uint8_t*, recomp_context* ctx) {
            const auto it = g_blocks.find(kit::arg_u32(ctx, 0));
            return it == g_blocks.end() ? 0u : it->second;
        });
        rec->at(0x800835C4, "FreeTextTable", 1);
    }
    inline static std::map<uint32_t, uint32_t> g_blocks;
};

}  // namespace mhtest
