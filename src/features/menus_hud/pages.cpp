/*
 * Draws a detail card for the highlighted entry of a spell list or a skill list. Both draw
 * functions find the entry through highlighted_entry, turn its record or packed code into a title,
 * subtitle, body text and rows, and pass these to draw_detail_card. They return the cursor that
 * call gives back, or the one they received when there is no usable entry or the page's alpha is
 * 0.
 */
#include "local.h"
#include "memory/memory.h"

namespace morva::menus_hud {

namespace {
// Indexed by a spell record's school byte; the blank slot makes the subtitle fall back to plain
// "Spell".
constexpr const char* school_names[6] = {"Chaos", "Elemental", "Naming", "Necromancy", "", "Star"};
constexpr const char* ingredient_names[4] = {"", "Spice", "Herb", "Gemstone"};
// Maps a weapon skill's index to its text in the skill description block: index 3 gives 12, index
// 9 gives 16.
constexpr uint8_t weapon_skill_description[10] = {0, 0, 0, 12, 13, 14, 0, 0, 15, 16};
}  // namespace

// Follows list screen, widget and list data to an array of 4-byte entry pointers, so highlight 3
// reads at entries + 12. Returns 0 for a bad pointer or a highlight at or past the count, which
// covers an empty list; callers must test for it.
uint32_t highlighted_entry(uint8_t* rdram, uint32_t list_screen) {
    const uint32_t widget = word_at(rdram, list_screen, mem::list_panel::list);
    const uint32_t data = word_at(rdram, widget, mem::widget::class_data);
    const uint32_t entries = word_at(rdram, data, game::mem::list_data::entries);
    if (!game::mem::valid_game_pointer(entries)) return 0;
    const uint32_t index = recomp::mem_u16(rdram, data + game::mem::list_data::highlight);
    if (index >= recomp::mem_u16(rdram, data + game::mem::list_data::count)) return 0;
    const uint32_t entry = recomp::mem_u32(rdram, entries + 4 * index);
    return game::mem::valid_game_pointer(entry) ? entry : 0;
}

uint32_t draw_spell_details(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t list_screen) {
    const uint32_t record = word_at(rdram, highlighted_entry(rdram, list_screen), e_record);
    if (!game::mem::valid_game_pointer(record) || menu_page().alpha == 0) return cursor;
    const uint32_t school = recomp::mem_u8(rdram, record + game::mem::spell_record::school);
    // The range test has to come before the lookup: school 1 gives "Elemental spell", while 4 or
    // anything above 5 gives "Spell".
    std::string subtitle = school <= 5 && school_names[school][0] != 0 ? std::string(school_names[school]) + " spell" : "Spell";
    subtitle += ", level " + std::to_string(recomp::mem_u8(rdram, record + game::mem::spell_record::rank));

    std::vector<DetailLine> rows;
    rows.push_back({"Stamina", std::to_string(recomp::mem_u8(rdram, record + game::mem::spell_record::cost))});
    const uint32_t min_rank = recomp::mem_u8(rdram, record + game::mem::spell_record::min_rank);
    if (min_rank != 0) {
        std::string label = game_label(rdram, 533, "Min. Wizard Rank: %d");
        // With "%d" in the label, rank 3 turns "Min. Wizard Rank: %d" into "Min. Wizard Rank: 3"
        // and the second column stays empty; without it the number goes in the second column.
        const std::size_t at = label.find("%d");
        if (label.size() > 1 && at != std::string::npos)
            rows.push_back({label.replace(at, 2, std::to_string(min_rank)), ""});
        else
            rows.push_back({label, std::to_string(min_rank)});
    }
    const uint32_t ingredient = recomp::mem_u8(rdram, record + game::mem::spell_record::ingredient);
    if (ingredient >= 1 && ingredient <= 3) rows.push_back({game_label(rdram, 534, "Ingredient"), ingredient_names[ingredient]});

    const std::string body = game_description_text(rdram, ctx, 0x10000u | recomp::mem_u16(rdram, record));
    const std::string title = game_string(rdram, recomp::mem_u32(rdram, record + game::mem::item_base::name), 60);
    return draw_detail_card(rdram, ctx, cursor, title, subtitle, body, rows);
}

uint32_t draw_skill_details(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t list_screen) {
    const uint32_t entry = highlighted_entry(rdram, list_screen);
    if (entry == 0 || menu_page().alpha == 0) return cursor;
    // The high byte selects the kind and the low byte the skill: 0x0103 is weapon skill 3, whose
    // description is text 12. Kinds above 2 draw nothing.
    const uint16_t code = recomp::mem_u16(rdram, entry + mem::widget::half_5e);
    const uint32_t index = code & 0xFFu, kind = code >> 8;
    std::string name, subtitle;
    uint32_t description = 0;
    if (kind == 0) {
        name = index < 12 ? skill_labels[index] : "";
        subtitle = "Skill";
        description = index;
    } else if (kind == 1) {
        const uint32_t names = recomp::mem_u32(rdram, game::mem::weapon_class_names);
        if (index < 32 && game::mem::valid_game_pointer(names)) name = game_string(rdram, recomp::mem_u32(rdram, names + 4 * index), 60);
        subtitle = "Weapon skill";
        description = index < 10 ? weapon_skill_description[index] : 0;
    } else if (kind == 2) {
        name = "Shield";
        subtitle = "Shield skill";
        description = 17;
    } else {
        return cursor;
    }
    const std::vector<std::string>& texts = cached_text_block(rdram, ctx, skill_description_block);
    // A block with too few texts gives an empty body instead of a read past its end.
    const std::string body = description < texts.size() ? texts[description] : std::string();
    return draw_detail_card(rdram, ctx, cursor, name.empty() ? "?" : name, subtitle, body, {});
}

}  // namespace morva::menus_hud
