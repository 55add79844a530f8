// The in-game menu's frame over the game's character, shop and trainer lists: the per-mode
// state, the presses, the selection and scrolling, the pointer, the hand-over to the detail
// pages and the attribute raising panel of the character skills list.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "local.h"
#include "memory/memory.h"
#include "memory/records/controller.h"

namespace morva::menus_hud {

namespace fe = morva::front_end;
namespace button = game::mem::button;
// Menu presses beyond the console buttons: the right stick's flicks (the shell's).
constexpr uint32_t flick_left = 0x20000, flick_right = 0x40000;

namespace {

std::array<MenuListState, 3> g_lists;
MenuFrameCells g_cells;

// The rows of the last frame, kept while nothing they were built from changed: the same mode
// and list, and every read of game memory the build made giving the same value (a change by
// the game or a mod anywhere in what was read builds them again). The visible rows are kept
// for the tab, filter and order they were made for.
struct KeptRows {
    bool built = false;
    int mode = 0;
    uint32_t data = 0;
    MemoryReads reads;
    MenuRows all;
    bool visible_made = false;
    int tab = 0, sort = 0;
    bool all_tabs = false;
    std::vector<MenuRow> visible;
};
KeptRows g_kept;

// Every row with the tab counts: the kept ones while their reads hold, else built afresh.
const MenuRows& menu_rows(uint8_t* rdram, uint32_t data, int mode) {
    KeptRows& k = g_kept;
    if (k.built && k.mode == mode && k.data == data && k.reads.unchanged(rdram)) return k.all;
    k = KeptRows{};
    {
        RecordReads record(k.reads);
        build_menu_rows(rdram, data, mode, k.all);
    }
    k.built = true;
    k.mode = mode;
    k.data = data;
    return k.all;
}

// The visible rows of the kept ones, moved out for the frame's drawing (and given back after).
std::vector<MenuRow> take_visible_rows(int tab, bool all_tabs, int mode, int sort) {
    KeptRows& k = g_kept;
    if (!k.visible_made || k.tab != tab || k.all_tabs != all_tabs || k.sort != sort) {
        k.visible = visible_menu_rows(std::vector<MenuRow>(k.all.rows), tab, all_tabs, mode, sort);
        k.tab = tab;
        k.all_tabs = all_tabs;
        k.sort = sort;
    }
    k.visible_made = false;  // until they are given back
    return std::move(k.visible);
}
void give_back_visible_rows(std::vector<MenuRow>&& rows) {
    g_kept.visible = std::move(rows);
    g_kept.visible_made = true;
}

constexpr float row_pitch = 8.8f;
constexpr int hover_frames = 150;

bool ok(uint32_t p) { return game::mem::valid_game_pointer(p); }
uint32_t u32(uint8_t* rdram, uint32_t a) { return recomp::mem_u32(rdram, a); }

const MenusHudServices& sh() { return menus_hud_services(); }

bool list_log() {
    if (!g_cells.log_read) {
        g_cells.log_read = true;
        g_cells.log = std::getenv("MORVA_LIST_LOG") != nullptr;
    }
    return g_cells.log;
}

// The member whose attributes the character screen shows, with its records.
struct Member {
    uint32_t screen = 0, record = 0, statistics = 0, experience = 0;
    uint32_t index = 0;
    bool usable = false;
};
Member shown_member(uint8_t* rdram) {
    Member m;
    m.screen = noted_panel_screen();
    if (!ok(m.screen)) return m;
    m.index = recomp::mem_u8(rdram, m.screen + mem::character_screen::member);
    const uint32_t party = u32(rdram, game::mem::party_record);
    if (m.index >= 4 || !ok(party)) return m;
    m.record = u32(rdram, party + mem::party::members + 4 * m.index);
    if (!ok(m.record)) return m;
    m.statistics = u32(rdram, m.record + mem::character::stats);
    m.experience = u32(rdram, m.record + mem::character::experience);
    m.usable = ok(m.statistics) && ok(m.experience);
    return m;
}

int32_t stat_call(uint8_t* rdram, recomp_context* ctx, uint32_t address, uint32_t stats, int row) {
    return static_cast<int32_t>(fe::game_call_at(rdram, ctx, address, {stats, static_cast<uint32_t>(row)}));
}

// The keys of the open attribute panel (the first that applies wins).
void panel_keys(uint8_t* rdram, recomp_context* ctx, uint32_t presses) {
    StatTableState& t = stat_table();
    if (presses & button::down) {
        t.active = false;
        t.confirm_row = -1;
        fe::play_game_sound(rdram, ctx, fe::sound_move, 30);
    } else if ((presses & button::left) && t.row > 0) {
        t.row--;
        t.confirm_row = -1;
        fe::play_game_sound(rdram, ctx, fe::sound_move, 30);
    } else if ((presses & button::right) && t.row < 5) {
        t.row++;
        t.confirm_row = -1;
        fe::play_game_sound(rdram, ctx, fe::sound_move, 30);
    } else if ((presses & button::b) && t.confirm_row >= 0) {
        t.confirm_row = -1;
        fe::play_game_sound(rdram, ctx, fe::sound_close, 60);
    } else if (presses & button::a) {
        const Member m = shown_member(rdram);
        if (!m.usable) return;
        const int row = std::clamp(t.row, 0, 5);
        const int32_t cost = stat_call(rdram, ctx, game::fn::GetStatRaiseCost, m.statistics, row);
        // The balance is the signed word every other page reads: a negative balance affords
        // nothing.
        const int32_t have = recomp::mem_s32(rdram, m.experience + mem::experience_record::spendable);
        if ((stat_call(rdram, ctx, game::fn::IsStatAtCap, m.statistics, row) & 0xFF) != 0) {
            show_stat_table_message(rdram, ctx, "Already as high as it goes");
        } else if (have < cost) {
            show_stat_table_message(rdram, ctx,
                                    "Needs " + std::to_string(cost) + " XP, you have " + std::to_string(have));
        } else if (t.confirm_row != row) {
            t.confirm_row = row;
            fe::play_game_sound(rdram, ctx, fe::sound_step, 30);
        } else {
            const int32_t before = stat_call(rdram, ctx, game::fn::GetRawStat, m.statistics, row);
            fe::game_call_at(rdram, ctx, game::fn::RaiseStat, {m.statistics, static_cast<uint32_t>(row), 1});
            const int32_t after = stat_call(rdram, ctx, game::fn::GetRawStat, m.statistics, row);
            t.confirm_row = -1;
            if (after == before) {
                show_stat_table_message(rdram, ctx, "It won't go any higher");
                return;
            }
            recomp::mem_s32(rdram, m.experience + mem::experience_record::spendable) =
                static_cast<int32_t>(static_cast<uint32_t>(have) - static_cast<uint32_t>(cost));
            recomp::mem_u8(rdram, m.screen + mem::character_screen::count) = 4;
            fe::game_call_at(rdram, ctx, game::fn::UpdateChildPanels, {m.screen, m.index});
            const uint32_t w = u32(rdram, game::mem::smode_main_window);
            const uint32_t r1 = word_at(rdram, w, mem::widget::class_data), r2 = word_at(rdram, r1, mem::paged_menu::party_page),
                           panel = word_at(rdram, r2, mem::party_page::status);
            if (ok(w) && ok(r1) && ok(r2) && ok(panel))
                fe::game_call_at(rdram, ctx, game::fn::RefreshCharacterPanel, {panel, m.record});
            fe::play_game_sound(rdram, ctx, fe::sound_choose, 60);
        }
    }
}

void open_panel(uint8_t* rdram, recomp_context* ctx, int row) {
    StatTableState& t = stat_table();
    t.active = true;
    if (row >= 0) t.row = row;
    t.confirm_row = -1;
    fe::play_game_sound(rdram, ctx, fe::sound_move, 30);
}

// The details card of the chosen attribute.
uint32_t draw_attribute_card(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    const StatTableState& t = stat_table();
    const int row = t.row;
    const std::string title = row >= 0 && row < 6 ? stat_names[row] : "";
    int32_t value = 0, change = 0;
    const Member m = shown_member(rdram);
    const uint32_t panel = word_at(rdram, m.screen, mem::character_screen::attributes),
                   list = word_at(rdram, panel, mem::list_panel::list), data = word_at(rdram, list, mem::widget::class_data), entries = word_at(rdram, data, game::mem::list_data::entries);
    if (ok(m.screen) && ok(panel) && ok(list) && ok(data) && ok(entries) && row >= 0 &&
        static_cast<uint32_t>(row) < recomp::mem_u16(rdram, data + game::mem::list_data::count)) {
        const uint32_t entry = u32(rdram, entries + 4u * static_cast<uint32_t>(row));
        const uint32_t vw = word_at(rdram, entry, mem::attributes_panel::value), cw = word_at(rdram, entry, mem::attributes_panel::difference);
        if (ok(entry) && ok(vw)) value = recomp::mem_s16(rdram, vw + game::mem::widget::half_5e);
        if (ok(entry) && ok(cw)) change = recomp::mem_s16(rdram, cw + game::mem::widget::half_5e);
    }
    std::vector<DetailLine> lines;
    std::string now = std::to_string(value);
    if (change != 0) now += " (" + std::string(change > 0 ? "+" : "") + std::to_string(change) + ")";
    lines.push_back({"Now", now});
    if (m.usable && row >= 0 && row < 6) {
        if ((stat_call(rdram, ctx, game::fn::IsStatAtCap, m.statistics, row) & 0xFF) != 0)
            lines.push_back({"Next point", "at its limit"});
        else
            lines.push_back({"Next point", std::to_string(stat_call(rdram, ctx, game::fn::GetStatRaiseCost, m.statistics, row)) + " XP"});
        lines.push_back({"Your XP", std::to_string(recomp::mem_s32(rdram, m.experience + mem::experience_record::spendable))});
    }
    return draw_detail_card(rdram, ctx, cursor, title, "Attribute",
                            "Raise it with experience, a point at a time, each costing more than the one before. "
                            "Equipment and spells can lower or raise it for a while: the number in brackets.",
                            lines);
}

// The shop's value of a row: virtual operation 29 while the game's selection is the row.
std::optional<uint32_t> shop_value(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t data, const MenuRow& r) {
    const uint16_t kept = recomp::mem_u16(rdram, data + game::mem::list_data::highlight);
    recomp::mem_u16(rdram, data + game::mem::list_data::highlight) = static_cast<uint16_t>(r.list_index);
    const auto v = call_game_virtual(rdram, ctx, list, 29, {static_cast<uint32_t>(r.item_id)});
    recomp::mem_u16(rdram, data + game::mem::list_data::highlight) = kept;
    return v;
}

int first_entry_row(const std::vector<MenuRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); i++)
        if (!rows[i].heading) return static_cast<int>(i);
    return -1;
}

}  // namespace

MenuListState& menu_list_state(int mode) { return g_lists[static_cast<std::size_t>(std::clamp(mode, 0, 2))]; }
MenuFrameCells& menu_frame_cells() { return g_cells; }
void reset_menu_frame() {
    g_lists = {};
    g_cells = {};
    g_kept = {};
}

void forget_menu_rows() { g_kept = {}; }

uint32_t draw_game_menu(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int mode, uint64_t list_arg,
                        uint32_t presses, uint64_t shop_arg, uint64_t trainer_arg) {
    mode = std::clamp(mode, 0, 2);
    const uint32_t list = static_cast<uint32_t>(list_arg), shop = static_cast<uint32_t>(shop_arg),
                   trainer = static_cast<uint32_t>(trainer_arg);
    MenuListState& st = g_lists[static_cast<std::size_t>(mode)];
    MenuFrameCells& cells = g_cells;
    const MenuPage& place = menu_page();
    const bool has_shop = shop != 0, has_trainer = trainer != 0, plain = !has_shop && !has_trainer;
    const bool skills_list = mode == mode_skills && !has_trainer;
    const float top = skills_list ? 133.0f : 125.0f, chip = skills_list ? 121.0f : 115.5f;
    const int tab_count = mode == mode_items ? 7 : mode == mode_spells ? 6 : has_trainer ? 2 : 1;
    const float rx = static_cast<float>(fe::screen_width(rdram)) / 320.0f,
                ry = static_cast<float>(fe::screen_height(rdram)) / 240.0f;

    // 2. The list.
    const uint32_t record = word_at(rdram, list, mem::list_panel::list), data = word_at(rdram, record, mem::widget::class_data);
    if (!ok(list) || !ok(record) || !ok(data)) return cursor;
    if (st.list != list_arg) {
        st.list = list_arg;
        st.first_row = 0;
    }

    // 3. Every row with the tab counts.
    const MenuRows& all = menu_rows(rdram, data, mode);
    std::array<int, max_tabs> counts = all.count;

    // 4. Presses.
    bool details = sh().settings.graphics_flag ? sh().settings.graphics_flag("details") : false;
    int sort_setting = sh().settings.graphics_int ? sh().settings.graphics_int("inventory_sort") : 1;
    auto switch_side = [&](bool member) {
        if (!ok(shop)) return;
        const uint32_t target = u32(rdram, shop + (member ? mem::merchant::party_panel : mem::merchant::left));
        if (target == u32(rdram, shop + mem::merchant::focus)) return;
        if (!member) {
            const uint32_t d = word_at(rdram, word_at(rdram, target, mem::list_panel::list), mem::widget::class_data);
            if (!ok(target) || !ok(d) || recomp::mem_u16(rdram, d + game::mem::list_data::count) == 0) return;
        }
        recomp::mem_u32(rdram, shop + mem::merchant::focus) = target;
        st.tab = 0;
        st.first_row = 0;
        fe::play_game_sound(rdram, ctx, fe::sound_step, 30);
    };
    auto toggle_details = [&] {
        details = !details;
        if (sh().settings.save_graphics_flag) sh().settings.save_graphics_flag("details", details);
        else if (sh().settings.save_bool) sh().settings.save_bool("graphics", "details", details);
    };
    auto cycle_sort = [&] {
        sort_setting = (std::clamp(sort_setting, 0, 2) + 1) % 3;
        if (sh().settings.save_number) sh().settings.save_number("graphics", "inventory_sort", sort_setting);
    };
    auto change_tab = [&](int to) {
        if (has_trainer) {
            if (sh().input.inject_buttons) sh().input.inject_buttons(button::right);  // held for 90 ms
        } else {
            st.tab = to;
            st.first_row = 0;
        }
        fe::play_game_sound(rdram, ctx, fe::sound_step, 30);
    };

    if (has_shop) {
        if (presses & flick_right) switch_side(true);
        else if (presses & flick_left) switch_side(false);
    }
    if (has_trainer) {
        counts[0] = counts[1] = 1;
        st.tab = ok(trainer) && recomp::mem_u8(rdram, trainer + mem::training_screen::shown) != 0 ? 1 : 0;
    }
    bool panel_had_keys = false;
    StatTableState& table = stat_table();
    if (skills_list) {
        table.message_frames = std::max(0, table.message_frames - 1);
        if (table.active) {
            panel_had_keys = true;
            panel_keys(rdram, ctx, presses);
        }
    }
    if (presses & button::c_down) toggle_details();
    if ((presses & button::c_up) && !skills_list) cycle_sort();
    if (presses & (button::l | button::r)) {
        const int step = (presses & button::r) ? 1 : -1;
        int t = std::clamp(st.tab, 0, tab_count - 1);
        for (int k = 0; k < tab_count; k++) {
            t = (t + step + tab_count) % tab_count;
            if (t == 0 || counts[static_cast<std::size_t>(t)] > 0) break;
        }
        if (t != st.tab) change_tab(t);
    }

    // 5, 6. The visible rows.
    if (st.tab < 0 || st.tab >= tab_count || (st.tab != 0 && counts[static_cast<std::size_t>(st.tab)] == 0)) st.tab = 0;
    std::array<uint32_t, max_tabs> icons{};
    if (!skills_list && !has_trainer)
        for (int i = 1; i < tab_count; i++) {
            const int f = all.first[static_cast<std::size_t>(i)];
            if (f < 0 || static_cast<std::size_t>(f) >= all.rows.size()) continue;
            const MenuRow& r = all.rows[static_cast<std::size_t>(f)];
            icons[static_cast<std::size_t>(i)] =
                mode == mode_items ? item_picture(rdram, ctx, static_cast<uint16_t>(r.item_id))
                                   : word_at(rdram, word_at(rdram, static_cast<uint32_t>(r.entry), mem::spells_panel::picture2), mem::widget::image);
        }
    const int sort = choose_sort(has_shop || has_trainer, skills_list, sort_setting);
    std::vector<MenuRow> rows = take_visible_rows(st.tab, has_trainer || st.tab == 0, mode, sort);
    const int n = static_cast<int>(rows.size());

    // 7. The selection.
    int selected = -1;
    uint64_t selected_entry = 0;
    {
        const uint32_t entries = word_at(rdram, data, game::mem::list_data::entries);
        const uint32_t index = recomp::mem_u16(rdram, data + game::mem::list_data::highlight), count = recomp::mem_u16(rdram, data + game::mem::list_data::count);
        if (ok(entries) && index < count) {
            const uint64_t e = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(u32(rdram, entries + 4 * index))));
            for (int i = 0; i < n; i++)
                if (!rows[static_cast<std::size_t>(i)].heading && rows[static_cast<std::size_t>(i)].entry == e) {
                    selected = i;
                    selected_entry = e;
                    break;
                }
        }
        if (st.item_record != 0 &&
            (selected < 0 || rows[static_cast<std::size_t>(selected)].item_record != st.item_record ||
             rows[static_cast<std::size_t>(selected)].item_id != st.item_id)) {
            int found = -1;
            for (int i = 0; i < n && found < 0; i++) {
                const MenuRow& r = rows[static_cast<std::size_t>(i)];
                if (!r.heading && r.item_record == st.item_record && r.item_id == st.item_id) found = i;
            }
            if (found < 0) {
                int64_t best = 0;
                for (int i = 0; i < n; i++) {
                    const MenuRow& r = rows[static_cast<std::size_t>(i)];
                    if (r.heading || r.item_id != st.item_id) continue;
                    const int64_t d = std::llabs(static_cast<int64_t>(r.list_index) - st.list_index);
                    if (found < 0 || d < best) {
                        found = i;
                        best = d;
                    }
                }
            }
            if (found >= 0) select_menu_row(rows, rdram, data, selected, selected_entry, found);
        }
        if (selected < 0) {
            const int f = first_entry_row(rows);
            if (f >= 0) select_menu_row(rows, rdram, data, selected, selected_entry, f);
        }
    }

    // 8. D-up and D-down.
    if (!panel_had_keys && !table.active) {
        auto move_to = [&](int to) {
            if (to < 0 || to == selected) return;
            select_menu_row(rows, rdram, data, selected, selected_entry, to);
            fe::play_game_sound(rdram, ctx, fe::sound_move, 30);
        };
        if (presses & button::up) {
            if (skills_list && selected >= 0 && selected == first_entry_row(rows)) {
                open_panel(rdram, ctx, -1);
            } else {
                int to = -1;
                for (int i = selected - 1; i >= 0 && to < 0; i--)
                    if (!rows[static_cast<std::size_t>(i)].heading) to = i;
                move_to(to);
            }
        } else if (presses & button::down) {
            int to = -1;
            for (int i = selected + 1; i < n && to < 0; i++)
                if (!rows[static_cast<std::size_t>(i)].heading) to = i;
            move_to(to);
        }
    }

    // 9. The window.
    const int window = menu_window_rows(skills_list);

    // 10. The pointer.
    MenuFrameCells::Pointer& pt = cells.pointer[static_cast<std::size_t>(mode)];
    bool hover = false;
    const float tab_x0 = has_trainer ? 199.5f : static_cast<float>(7 - tab_count) * 7.8f + 172.0f;
    const float tab_pitch = has_trainer ? 29.0f : 15.6f;
    auto to_page = [&](float x, float y, float& u, float& v) {
        u = (x * rx - place.origin_x) / place.scale_x;
        v = (y * ry - place.origin_y) / place.scale_y;
    };
    {
        float x = 0, y = 0;
        int serial = 0;
        if (sh().input.pointer_position && sh().input.pointer_position(&x, &y, &serial) && serial != pt.position_serial) {
            pt.position_serial = serial;
            if (!cells.not_focused) {
                float u, v;
                to_page(x, y, u, v);
                if (list_log())
                    std::fprintf(stderr,
                                 "list pointer: units %.1f,%.1f -> page %.1f,%.1f (origin %.1f,%.1f scale %.2f,%.2f hs "
                                 "%.2f vs %.2f)\n",
                                 x, y, u, v, place.origin_x, place.origin_y, place.scale_x, place.scale_y, rx, ry);
                if (skills_list && u >= 161 && u <= 296 && v >= 98.6f && v <= 119) {
                    const int attribute = std::clamp(static_cast<int>((u - 161.0f) / 22.5f), 0, 5);
                    if (!(table.active && table.row == attribute)) open_panel(rdram, ctx, attribute);
                }
                if (u >= 160 && u <= 296 && v >= top && v <= top + static_cast<float>(window) * row_pitch) {
                    table.active = false;
                    table.confirm_row = -1;
                    const int i = st.first_row + static_cast<int>((v - top) / row_pitch);
                    if (i >= 0 && i < n && !rows[static_cast<std::size_t>(i)].heading && i != selected) {
                        select_menu_row(rows, rdram, data, selected, selected_entry, i);
                        fe::play_game_sound(rdram, ctx, fe::sound_move, 30);
                    }
                    hover = true;
                }
            }
        }
        if (sh().input.pointer_click && sh().input.pointer_click(&x, &y, &serial) && serial != pt.click_serial) {
            pt.click_serial = serial;
            if (!cells.not_focused) {
                float u, v;
                to_page(x, y, u, v);
                if (!skills_list && v >= 99 && v <= 113 && u >= tab_x0) {
                    const int t = static_cast<int>((u - tab_x0) / tab_pitch);
                    if (t < tab_count && (t == 0 || counts[static_cast<std::size_t>(t)] > 0) && t != st.tab) change_tab(t);
                } else if (v >= chip && v <= chip + 8) {
                    if (plain && !skills_list && u >= 161 && u <= 197) cycle_sort();
                    if (has_shop && u >= 244 && u <= 296) switch_side(u >= 270);
                    else if (plain && !cells.embedded && u >= 244 && u <= 296) toggle_details();
                }
            }
        }
    }
    pt.hover = hover ? hover_frames : std::max(0, pt.hover - 1);

    // 11. The training form keeps the game's character screen fresh.
    if (cells.embedded && !cells.in_shop) {
        const uint32_t screen = noted_panel_screen();
        if (ok(screen)) fe::game_call_at(rdram, ctx, game::fn::RefreshCharacterScreen, {screen});
    }

    // 12. Scrolling.
    if (selected >= 0) {
        const MenuRow& r = rows[static_cast<std::size_t>(selected)];
        st.item_record = r.item_record;
        st.item_id = r.item_id;
        st.list_index = r.list_index;
        const int shown = selected > 0 && rows[static_cast<std::size_t>(selected - 1)].heading ? selected - 1 : selected;
        if (shown < st.first_row) st.first_row = shown;
        if (selected >= st.first_row + window) st.first_row = selected - window + 1;
    }
    st.first_row = std::clamp(st.first_row, 0, std::max(0, n - window));

    // 13. Pointer targets in design units.
    {
        std::vector<float> rects;
        int made = 0;
        auto add = [&](float u0, float u1, float v0, float v1) {
            rects.push_back((u0 * place.scale_x + place.origin_x) / rx);
            rects.push_back((u1 * place.scale_x + place.origin_x) / rx);
            rects.push_back((v0 * place.scale_y + place.origin_y) / ry);
            rects.push_back((v1 * place.scale_y + place.origin_y) / ry);
            made++;
        };
        for (int i = st.first_row; i < std::min(n, st.first_row + window) && made < 24; i++) {
            if (rows[static_cast<std::size_t>(i)].heading) continue;
            const float v = top + static_cast<float>(i - st.first_row) * row_pitch;
            add(160, 296, v, v + row_pitch);
        }
        if (skills_list && made < 25) add(161, 296, 98.6f, 119);
        if (sh().input.set_pointer_targets) sh().input.set_pointer_targets(rects.data(), made);
    }

    // 14. The detail page.
    const bool shop_member_side = ok(shop) && u32(rdram, shop + mem::merchant::focus) == u32(rdram, shop + mem::merchant::party_panel);
    if (!cells.embedded && !(!details && plain && pt.hover == 0)) {
        if (skills_list && table.active) {
            if (details) cursor = draw_attribute_card(rdram, ctx, cursor);
        } else {
            ItemShopState& value = item_shop_state();
            value.value = -2;
            if (has_shop && selected >= 0) {
                const auto v = shop_value(rdram, ctx, list, data, rows[static_cast<std::size_t>(selected)]);
                value.value = v ? static_cast<int32_t>(*v) : -1;
            }
            value.buying = !shop_member_side;
            std::vector<DetailLine>& lines = menu_detail_lines();
            if (has_trainer && selected >= 0) {
                const uint32_t entry = static_cast<uint32_t>(rows[static_cast<std::size_t>(selected)].entry);
                const uint32_t skill = ok(entry) ? recomp::mem_u16(rdram, entry + mem::widget::half_5e) : 0;
                const auto xp = call_game_virtual(rdram, ctx, list, 30, {skill});
                const auto gold = call_game_virtual(rdram, ctx, list, 29, {skill});
                const int32_t xp_cost = xp ? static_cast<int32_t>(*xp) : -2, gold_cost = gold ? static_cast<int32_t>(*gold) : -2;
                const std::string text = ok(trainer) ? game_widget_text(rdram, u32(rdram, trainer + mem::training_screen::price_line)) : std::string();
                lines.push_back({"XP cost", xp_cost < 0 ? "Maxed" : std::to_string(xp_cost)});
                if (xp_cost >= 0 && gold_cost > 0 && text.find_first_not_of(' ') != std::string::npos)
                    lines.push_back({"Gold cost", std::to_string(gold_cost)});
                const uint32_t party = u32(rdram, game::mem::party_record), who = recomp::mem_u8(rdram, game::mem::shown_member);
                const uint32_t member = ok(party) && who < 4 ? u32(rdram, party + mem::party::members + 4 * who) : 0;
                const uint32_t experience = word_at(rdram, member, mem::character::experience);
                if (ok(member) && ok(experience))
                    lines.push_back({"XP to spend", std::to_string(recomp::mem_s32(rdram, experience + mem::experience_record::spendable))});
            }
            cursor = mode == mode_items    ? draw_item_details(rdram, ctx, cursor, list)
                     : mode == mode_spells ? draw_spell_details(rdram, ctx, cursor, list)
                                           : draw_skill_details(rdram, ctx, cursor, list);
            value.value = -2;
            lines.clear();
        }
    }

    // 15. The menu's picture.
    MenuDrawState ds;
    ds.mode = mode;
    ds.shop = has_shop;
    ds.trainer = has_trainer;
    ds.shop_member_side = shop_member_side;
    ds.character_skills = skills_list;
    ds.embedded = cells.embedded;
    ds.in_shop = cells.in_shop;
    ds.list_unfocused = cells.list_unfocused;
    ds.details_on = details;
    ds.sort = std::clamp(sort_setting, 0, 2);
    ds.tab = st.tab;
    ds.tab_count = tab_count;
    ds.tab_rows = counts;
    ds.tab_icons = icons;
    ds.rows = std::move(rows);
    ds.first_row = st.first_row;
    ds.selected_row = selected;
    ds.list_widget = list;
    ds.list_data = data;
    ds.stat_message_frames = table.message_frames;
    ds.stat_active = skills_list && table.active;
    ds.raise_armed = table.confirm_row >= 0;
    const uint32_t end = draw_menu(rdram, ctx, cursor, ds, cells.extra_buttons);
    give_back_visible_rows(std::move(ds.rows));
    return end;
}

}  // namespace morva::menus_hud
