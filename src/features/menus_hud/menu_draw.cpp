// The in-game menu's picture: tab strip, chips, title, visible rows with highlight, headings,
// icons, texts, bars and marks, scroll bar, footers and the empty-list notice; and the one
// guarded way native code calls a game object's virtual operation.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "front_end/front_end.h"
#include "local.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace morva::menus_hud {

namespace fe = front_end;

std::optional<uint32_t> call_game_virtual(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t operation,
                                          std::initializer_list<uint32_t> words) {
    if (!game::mem::valid_game_pointer(object)) return std::nullopt;
    const uint32_t table = recomp::mem_u32(rdram, object + mem::widget::vtable);
    const uint64_t entry = static_cast<uint64_t>(table) + uint64_t{mem::virtual_entry::size} * operation;
    if ((table & 3u) != 0 || table < game::mem::virtual_tables_start || entry + mem::virtual_entry::size > game::mem::virtual_tables_end) return std::nullopt;
    const uint32_t e = static_cast<uint32_t>(entry);
    const GameFunction f = recomp::find_function(recomp::mem_u32(rdram, e + mem::virtual_entry::function));
    if (f == nullptr) return std::nullopt;
    const uint32_t self = object + static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, e + mem::virtual_entry::delta)));
    std::vector<uint32_t> all{self};
    all.insert(all.end(), words.begin(), words.end());
    // game_call takes an initializer list: at most eight words here.
    uint32_t w[8] = {};
    for (std::size_t i = 0; i < all.size() && i < 8; i++) w[i] = all[i];
    return fe::game_call(rdram, ctx, f, {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]});
}

namespace {

constexpr int32_t c_current = 0x4B3174, c_other = 0x825050, c_dim = 0x9A7A80, c_label = 0x7B5560,
                  c_tab_count = 0x5A3A44, c_plus = 0x2F6B3A, c_minus = 0x8E2323;
constexpr float list_bottom = 205.5f, pitch = 8.8f;

struct Page {
    uint8_t* rdram;
    recomp_context* ctx;
    uint32_t cursor;
    const MenuPage& place;
    float rx, ry;  // screen pixels per design unit
};

bool has_art(const char* name) {
    const fe::UiArtTable& art = fe::ui_art_table();
    return art.find && art.find(name) >= 0;
}
void sprites(Page& p) { p.cursor = fe::emit_sprite_mode(p.rdram, p.cursor, 0xFFFFFF00u | p.place.alpha); }
void image_mode(Page& p) { p.cursor = fe::begin_game_image_mode(p.rdram, p.ctx, p.cursor); }
void pic(Page& p, const char* name, float x1, float y1, float x2, float y2) {
    p.cursor = draw_page_picture(p.rdram, p.cursor, name, x1, y1, x2, y2);
}
void text(Page& p, const std::string& s, float u, float v, float scale, int32_t rgb, bool right = false,
          bool centre = false, int alpha = -1) {
    p.cursor = draw_page_text(p.rdram, p.ctx, p.cursor, s, u, v, scale, rgb, right, centre, alpha);
}
// A game picture covering w by w page units at (u, v).
void portrait(Page& p, uint32_t image, float u, float v, float w, int32_t alpha, bool square, bool whole = false) {
    float x = (p.place.origin_x + u * p.place.scale_x) / p.rx, y = (p.place.origin_y + v * p.place.scale_y) / p.ry;
    float width = w * p.place.scale_x / p.rx;
    if (whole) {
        x = std::roundf(x);
        y = std::roundf(y);
        width = std::roundf(width);
    }
    const float aspect = (p.place.scale_y / p.ry) / (p.place.scale_x / p.rx);
    p.cursor = draw_list_portrait(p.rdram, p.ctx, p.cursor, image, x, y, width, alpha, square, aspect);
}
// A glyph picture `width` units wide (height by its aspect) centred on (u, v).
void glyph(Page& p, const char* name, float u, float v, float width) {
    const fe::UiArtTable& art = fe::ui_art_table();
    const int index = art.find ? art.find(name) : -1;
    float pw = 0, ph = 0;
    if (index < 0 || !art.size || !art.size(index, &pw, &ph) || pw <= 0 || ph <= 0) return;
    const float h = width * ph / pw;
    pic(p, name, u - width / 2, v - h / 2, u + width / 2, v + h / 2);
}
// v snapped so that it falls on a whole design unit.
float snap(const Page& p, float v) {
    const float g = std::roundf((p.place.origin_y + p.place.scale_y * v) / p.ry);
    return (g * p.ry - p.place.origin_y) / p.place.scale_y;
}
std::string number(int32_t n) { return std::to_string(n); }

}  // namespace

int menu_window_rows(bool character_skills) {
    const float top = character_skills ? 133.0f : 125.0f;
    return std::max(1, static_cast<int>((list_bottom - top) / pitch));
}

uint32_t draw_menu(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const MenuDrawState& m, uint32_t& extra_buttons) {
    Page p{rdram, ctx, cursor, menu_page(), static_cast<float>(fe::screen_width(rdram)) / 320.0f,
           static_cast<float>(fe::screen_height(rdram)) / 240.0f};
    const bool plain = !m.shop && !m.trainer, skills_list = m.character_skills;
    const float top = skills_list ? 133.0f : 125.0f, chip = skills_list ? 121.0f : 115.5f;
    const int window = menu_window_rows(skills_list);
    const int rows = static_cast<int>(m.rows.size());
    const int tabs = std::clamp(m.tab_count, 0, max_tabs);
    const float x0 = m.trainer ? 199.5f : (7 - tabs) * 7.8f + 172.0f, tab_w = m.trainer ? 28.0f : 14.8f,
                tab_pitch = m.trainer ? 29.0f : 15.6f;
    const uint8_t alpha = p.place.alpha, half = static_cast<uint8_t>(alpha >> 1);
    const bool left_chip = (plain && !skills_list) || (m.shop && !m.shop_member_side);
    const bool right_chip = !m.trainer && !m.embedded && !(m.mode == mode_skills && (m.stat_message_frames > 0 || m.stat_active));

    // 1 to 6: the pictures of the strip, chips, bars and scroll bar.
    sprites(p);
    if (!skills_list) {
        for (int i = 0; i < tabs; i++) {
            const bool cur = i == m.tab;
            const char* name = m.trainer ? (cur ? "mc_tabw_on" : "mc_tabw_off") : (cur ? "mt_on" : "mt_off");
            const float l = x0 + static_cast<float>(i) * tab_pitch;
            pic(p, name, l, 99, l + tab_w, cur ? 113.0f : 112.0f);
        }
        pic(p, "mt_rule", 162, 112, 296, 113.6f);
        const float gap = m.trainer ? 1.0f : 0.8f;
        const float prb = x0 + static_cast<float>(tabs) * tab_w + static_cast<float>(std::max(tabs - 1, 0)) * gap + 1.5f;
        const fe::UiArtTable& art = fe::ui_art_table();
        for (auto [name, u] : {std::pair<const char*, float>{"prompt_lb", 160.5f}, {"prompt_rb", prb}}) {
            const int index = art.find ? art.find(name) : -1;
            float pw = 0, ph = 0;
            if (index < 0 || !art.size || !art.size(index, &pw, &ph) || pw <= 0 || ph <= 0) continue;
            const float left = std::roundf(p.place.origin_x + p.place.scale_x * u);
            const float topp = std::roundf(p.place.origin_y + p.place.scale_y * 102.0f);
            p.cursor = art.draw(rdram, p.cursor, index, left, topp, 0.8f * p.place.scale_x, 0.8f * p.place.scale_y);
        }
    } else {
        pic(p, "mt_rule", 162, 129.8f, 296, 131.4f);
    }
    if (left_chip && has_art("mc_chip")) {
        pic(p, "mc_chip", 161, chip, 197, chip + 8);
        glyph(p, "ver_y", 165, chip + 4, 6.4f);
    }
    const char* right_chip_name = m.details_on ? "mc_chip_on" : "mc_chip";
    const bool right_drawn = right_chip && has_art(right_chip_name);
    if (right_drawn) {
        pic(p, right_chip_name, 244, chip, 296, chip + 8);
        glyph(p, m.shop ? "prompt_rs" : "ver_x", 248, chip + 4, 6.4f);
    }
    const int first = std::clamp(m.first_row, 0, std::max(0, rows - 1));
    const int last = std::min(rows, first + window);
    for (int i = first; i < last; i++) {
        const float v = snap(p, top + static_cast<float>(i - first) * pitch);
        if (m.rows[i].heading) pic(p, "mc_heading", 160, v + 2.4f, 296, v + 7.4f);
        if (i == m.selected_row && !m.list_unfocused) pic(p, "mc_hl", 160, v - 0.5f, 296, v + 8.5f);
    }
    if (rows > window) {
        pic(p, "mc_track", 297, top, 300, list_bottom);
        const float span = list_bottom - top;
        const float len = std::max(8.0f, static_cast<float>(window) * span / static_cast<float>(rows));
        const float pos = top + (span - len) * static_cast<float>(first) / static_cast<float>(std::max(1, rows - window));
        pic(p, "mc_thumb_t", 297, pos, 300, pos + 1);
        pic(p, "mc_thumb_m", 297, pos + 1, 300, pos + len - 1);
        pic(p, "mc_thumb_b", 297, pos + len - 1, 300, pos + len);
    }
    image_mode(p);

    // 7: tab labels and icons.
    if (!skills_list)
        for (int i = 0; i < tabs; i++) {
            const float l = x0 + static_cast<float>(i) * tab_pitch;
            const int count = m.tab_rows[static_cast<std::size_t>(i)];
            const int a = count > 0 ? alpha : half;
            const int32_t colour = i == m.tab ? c_current : c_other;
            if (m.trainer || i == 0) {
                const char* label = m.trainer ? (i == 0 ? "Spells" : "Skills") : "All";
                text(p, label, l + tab_w / 2, 102.2f, 0.5f, colour, false, true, a);
            } else if (m.mode == mode_items || m.mode == mode_spells) {
                const uint32_t icon = m.tab_icons[static_cast<std::size_t>(i)];
                if (icon != 0) portrait(p, icon, l + 1.3f, 102, 8.2f, a, false);
                if (count > 0) text(p, number(count), l + 13.8f, 100.3f, 0.36f, c_tab_count, true, false, a);
            }
        }

    // 8: the title pair.
    const char* title = m.shop ? (m.shop_member_side ? "sel_title" : "buy_title")
                        : m.trainer ? "trn_title"
                        : m.mode == mode_items ? "inv_title"
                        : m.mode == mode_spells ? "spl_title" : "chr_title";
    {
        const std::string l = std::string(title) + "_l", r = std::string(title) + "_r";
        const fe::UiArtTable& art = fe::ui_art_table();
        const int index = art.find ? art.find(l.c_str()) : -1;
        float w = 0, h = 0;
        if (index >= 0 && art.size && art.size(index, &w, &h)) {
            sprites(p);
            pic(p, l.c_str(), 228.5f - w, 77, 228.5f, 77 + h);
            pic(p, r.c_str(), 228.5f, 77, 228.5f + w, 77 + h);
            image_mode(p);
        }
    }
    // 9: the stat table of the character skills list.
    if (skills_list) p.cursor = draw_stat_table(rdram, ctx, p.cursor, alpha);

    // 10: footers.
    if (!m.in_shop && plain) {
        static const char* const pages[3] = {"Inventory", "Spells", "Character"};
        const int mode = std::clamp(m.mode, 0, 2);
        const char* left = m.embedded ? (mode == mode_skills ? "Attributes" : "Character") : pages[(mode + 1) % 3];
        const char* right = m.embedded ? (mode == mode_skills ? "Spells" : "Attributes") : pages[(mode + 2) % 3];
        text(p, left, 228, 208.4f, 0.45f, c_label);
        text(p, right, 294, 208.4f, 0.45f, c_label, true);
    }
    // 11: chip texts.
    if (left_chip && has_art("mc_chip")) {
        static const char* const sorts[3] = {"Order", "Type", "Name"};
        text(p, m.shop ? "Appraise" : sorts[std::clamp(m.sort, 0, 2)], 183, chip + 1.6f, 0.5f, c_other, false, true);
    }
    if (right_drawn) {
        if (m.shop) {
            text(p, "Buy", 271, chip + 1.6f, 0.5f, m.shop_member_side ? c_dim : c_current, true);
            text(p, "Sell", 277, chip + 1.6f, 0.5f, m.shop_member_side ? c_current : c_dim);
        } else {
            text(p, m.details_on ? "Details On" : "Details Off", 274, chip + 1.6f, 0.5f, m.details_on ? c_current : c_other,
                 false, true);
        }
    }
    // 12: the empty list.
    if (rows == 0) {
        if (m.trainer)
            p.cursor = draw_detail_card(rdram, ctx, p.cursor, m.tab == 0 ? "No spells" : "No skills", "",
                                        "This trainer has nothing to teach in this list.", {});
        sprites(p);
        pic(p, "mc_empty", 204, top + 10, 252, top + 24);
        image_mode(p);
        text(p, "Nothing here", 228, top + 27, 0.6f, c_dim, false, true);
    }
    // 13: the rows of the window.
    for (int i = first; i < last; i++) {
        const MenuRow& r = m.rows[static_cast<std::size_t>(i)];
        const float v = snap(p, top + static_cast<float>(i - first) * pitch);
        if (r.heading) {
            text(p, r.name, 175, v + 0.2f, 0.45f, c_label);
            continue;
        }
        const bool lit = i == m.selected_row && !m.list_unfocused;
        const uint32_t marker = static_cast<uint32_t>(r.marker_widget);
        if (marker != 0) {
            if (game::mem::valid_game_pointer(marker)) {
                const auto u16 = [&](uint32_t off, float f) {
                    recomp::mem_u16(rdram, marker + off) = static_cast<uint16_t>(static_cast<int32_t>(std::roundf(f)));
                };
                u16(mem::widget::x, (161.5f * p.place.scale_x + p.place.origin_x) / p.rx);
                u16(mem::widget::y, ((v + 0.1f) * p.place.scale_y + p.place.origin_y) / p.ry);
                u16(mem::widget::clip_left, 0);
                u16(mem::widget::clip_right, 320);
                u16(mem::widget::clip_top, 0);
                u16(mem::widget::clip_bottom, 240);
                const float size = 7.8f * p.place.scale_x / p.rx;
                u16(mem::widget::height, size);
                u16(mem::widget::width, size);
                for (uint32_t k = 0; k < 3; k++) recomp::mem_u8(rdram, marker + mem::widget::red + k) = 255;
                recomp::mem_u8(rdram, marker + mem::widget::alpha) = alpha;
                if (const auto c = call_game_virtual(rdram, ctx, marker, 8, {p.cursor, 0, 0, 320, 240})) p.cursor = *c;
            }
        } else if (r.holder_picture != 0) {
            portrait(p, static_cast<uint32_t>(r.holder_picture), 161.5f, v + 0.2f, 7.6f, alpha, true);
        }
        const uint32_t icon = m.mode == mode_items ? item_picture(rdram, ctx, static_cast<uint16_t>(r.item_id))
                                                   : static_cast<uint32_t>(r.aux_record != 0
                                                                               ? word_at(rdram, static_cast<uint32_t>(r.aux_record), mem::widget::image)
                                                                               : 0);
        if (icon != 0) portrait(p, icon, 171, v + 0.1f, 7.8f, alpha, false, true);
        if (!r.count_text.empty()) text(p, r.count_text, 189, v + 1.2f, 0.58f, lit ? c_current : c_dim, true);
        text(p, r.name, 192, v + 1.2f, 0.58f, lit ? c_current : c_other);
        if (m.mode == mode_skills) {
            text(p, number(r.value), 254, v + 1.2f, 0.58f, lit ? c_current : c_other, true);
            if (!m.trainer) {
                if (r.modifier != 0)
                    text(p, "(" + std::string(r.modifier > 0 ? "+" : "") + number(r.modifier) + ")", 270, v + 1.2f, 0.5f,
                         r.modifier > 0 ? c_plus : c_minus, true);
                sprites(p);
                pic(p, "mc_bar_track", 273, v + 2.7f, 294, v + 5.7f);
                const float f = static_cast<float>(std::clamp(r.value, 0, 10)) * 2.1f;
                if (f >= 2) {
                    pic(p, "bf_l", 273, v + 2.7f, 274, v + 5.7f);
                    pic(p, "bf_m", 274, v + 2.7f, 273 + f - 1, v + 5.7f);
                    pic(p, "bf_l", 273 + f - 1, v + 2.7f, 273 + f, v + 5.7f);
                }
                pic(p, "mc_bar_ticks", 273, v + 2.7f, 294, v + 5.7f);
                image_mode(p);
            }
        }
        if (r.usable) {
            const uint32_t font = recomp::mem_u32(rdram, game::mem::game_font_pointer);
            float width = 0;
            if (game::mem::valid_game_pointer(font)) {
                uint8_t kept[game::mem::font::kept_size];
                for (uint32_t k = 0; k < game::mem::font::kept_size; k++) kept[k] = recomp::mem_u8(rdram, font + game::mem::font::kept + k);
                fe::game_call_at(rdram, ctx, game::fn::FontSelectSheet, {font, fe::text_sheet});
                width = fe::measure_game_text(rdram, ctx, font, r.name, 0.58f) * p.rx / p.place.scale_x;
                for (uint32_t k = 0; k < game::mem::font::kept_size; k++) recomp::mem_u8(rdram, font + game::mem::font::kept + k) = kept[k];
            }
            sprites(p);
            pic(p, "mk_use", 192 + width + 2, v + 0.4f, 192 + width + 10, v + 8.4f);
            image_mode(p);
        }
        if (plain) {
            if (!r.stat_text.empty()) text(p, r.stat_text, 294, v + 1.2f, 0.58f, lit ? c_current : c_dim, true);
        } else if (m.trainer) {
            const uint32_t entry = static_cast<uint32_t>(r.entry);
            std::optional<uint32_t> cost;
            if (game::mem::valid_game_pointer(entry))
                cost = call_game_virtual(rdram, ctx, m.list_widget, 30, {recomp::mem_u16(rdram, entry + mem::widget::half_5e)});
            const int32_t c = cost ? static_cast<int32_t>(*cost) : -2;
            if (cost && c >= 0) {
                text(p, number(c), 285.5f, v + 1.2f, 0.58f, lit ? c_current : c_dim, true);
                sprites(p);
                pic(p, "mk_xp", 286.5f, v - 0.6f, 294.5f, v + 7.4f);
                image_mode(p);
            } else {
                text(p, "Max", 294, v + 1.2f, 0.58f, lit ? c_current : c_dim, true);
            }
        } else {
            std::optional<uint32_t> value;
            if (game::mem::valid_game_pointer(m.list_data)) {
                const uint16_t kept = recomp::mem_u16(rdram, m.list_data + game::mem::list_data::highlight);
                recomp::mem_u16(rdram, m.list_data + game::mem::list_data::highlight) = static_cast<uint16_t>(r.list_index);
                value = call_game_virtual(rdram, ctx, m.list_widget, 29, {static_cast<uint32_t>(r.item_id)});
                recomp::mem_u16(rdram, m.list_data + game::mem::list_data::highlight) = kept;
            }
            const int32_t n = value ? static_cast<int32_t>(*value) : -2;
            if (value && (n >= 2 || (n == 1 && m.tab == 0))) {
                text(p, number(n), 285.5f, v + 1.2f, 0.58f, lit ? c_current : c_dim, true);
                sprites(p);
                pic(p, "mk_coin", 286.5f, v - 0.6f, 294.5f, v + 7.4f);
                image_mode(p);
            } else {
                text(p, "-", 294, v + 1.2f, 0.58f, lit ? c_current : c_dim, true);
            }
        }
    }
    extra_buttons = (skills_list && m.stat_active) ? (0x8300u | (m.raise_armed ? 0x4000u : 0u)) : 0u;
    return p.cursor;
}

}  // namespace morva::menus_hud
