// The skill row of the skill page (picture, name, rank and the level's difference from the
// rank), the A actions of the three skills usable from the page, the training price of a
// skill and the training step that raises one rank and charges for it.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "heap/heap.h"
#include "screens/hooks.h"
#include "hud/hud.h"
#include "screens/rows_local.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// A skill number is halved to find its entry, so skill 4 takes the third one. The order here must
// therefore follow the even skill numbers.
constexpr uint32_t usable_actions[3] = {fn::func_8003749C, fn::func_800374C4, fn::func_800374EC};  // skills 0, 2 and 4

// The text of the skill's name, its rank and its effective level, by group.
struct SkillFigures {
    // An address in game memory, not a host string; the row passes it on to rows::new_text.
    uint32_t name;
    // Both are signed because the row subtracts rank from level, and the result may fall below
    // zero.
    int32_t rank, level;
};

// Each group has its own name table and its own pair of getters. The default branch is the third
// group, which has a single skill and so ignores index. It would also answer for any larger group
// number, so the caller must turn those away first.
SkillFigures figures(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t index, uint32_t group) {
    switch (group) {
        case 0:
            return {rows::group_text(rdram, mem::hud_texts_271, index),
                    static_cast<int32_t>(abi::call(GetSkillRank, rdram, ctx, record, index)),
                    static_cast<int32_t>(abi::call(GetSkillLevel, rdram, ctx, record, index))};
        case 1:
            return {rows::group_text(rdram, mem::weapon_class_names, index),
                    static_cast<int32_t>(abi::call(GetSkillRankB, rdram, ctx, record, index)),
                    static_cast<int32_t>(abi::call(GetSkillLevelB, rdram, ctx, record, index))};
        default:
            return {mem::group_b_name, static_cast<int32_t>(abi::call(GetSkillRankC, rdram, ctx, record)),
                    static_cast<int32_t>(abi::call(GetSkillLevelC, rdram, ctx, record))};
    }
}

// Every carried item whose bonus names skill i lends it its bonus: the held item, the pair,
// then the twelve listed ones. Empty words and items without a bonus record are passed over.
void apply_item_bonuses(uint8_t* rdram, recomp_context* ctx, uint32_t character, uint32_t record, uint32_t i) {
    // Takes an item address and lends its bonus only when the bonus code equals i. Zero is tested
    // before each read, so an empty word is never followed as an address.
    const auto apply = [&](uint32_t item) {
        if (item == 0) return;
        const uint32_t bonus = mem_u32(rdram, item + mem::item_record::modifier2);
        if (bonus == 0 || mem_u8(rdram, bonus + mem::item_modifier::code) != i) return;
        // The amount is a signed byte and is widened with its sign: 0xFE reaches AdjustSkillLevel
        // as -2, not as 254, so an item can also lower the level.
        abi::call(AdjustSkillLevel, rdram, ctx, record, i,
                  static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(mem_u8(rdram, bonus + mem::item_modifier::amount)))));
    };
    apply(mem_u32(rdram, character + mem::character::weapon));
    // This field points to two consecutive item words, at +0 and +4, and may itself be zero.
    if (const uint32_t pair = mem_u32(rdram, character + mem::character::armour); pair != 0)
        for (uint32_t k = 0; k < 2; k++) apply(mem_u32(rdram, pair + 4 * k));
    // One step deeper than the pair: the field leads to a record, and the record to the array of
    // twelve item words. Either pointer may be zero, and then nothing is applied.
    if (const uint32_t equipment = mem_u32(rdram, character + mem::character::worn); equipment != 0)
        if (const uint32_t listed = mem_u32(rdram, equipment + mem::item_list_record::array); listed != 0)
            for (uint32_t k = 0; k < 12; k++) apply(mem_u32(rdram, listed + 4 * k));
}

}  // namespace

// Builds the row in the widget passed as self and returns self on both exits, including the bare
// row. Children are attached in the order picture, name, rank, difference, the first and last only
// when there is one.
GAME_FUNC(func_80036E10) {
    const uint32_t self = abi::a0(ctx), record = abi::a1(ctx);
    const uint32_t index = abi::a2(ctx) & 0xFFFFu, group = abi::a3(ctx) & 0xFFu;
    abi::call(WidgetInit, rdram, ctx, self);
    // Written after WidgetInit so that the row's own table is the one left in place.
    mem_u32(rdram, self + mem::widget::vtable) = mem::skills_panel_row_vtable;
    mem_u32(rdram, self + mem::skills_panel::record) = record;
    // Cleared before any child is made, so a zero later means that the row has no such part: no
    // picture, no difference, or nothing at all on a bare row.
    for (uint32_t f : {mem::skills_panel::icon, mem::skills_panel::rank, mem::skills_panel::difference, mem::skills_panel::name}) mem_u32(rdram, self + f) = 0;
    mem_u16(rdram, self + mem::skills_panel::name_x) = 0;
    mem_u16(rdram, self + mem::skills_panel::right_x) = 0;
    mem_u8(rdram, self + mem::widget::byte_5c) = static_cast<uint8_t>(index);
    // The id holds the group in the high byte and the skill in the low one: skill 3 of group 1
    // gives 0x0103. The price and training functions below split their ids the same way.
    mem_u16(rdram, self + mem::widget::half_5e) = static_cast<uint16_t>(group * 256 + index);
    // The skill records know three groups only; any other makes a bare row.
    if (group > 2) {
        abi::ret(ctx, self);
        return;
    }
    if (group == 0) {
        // A skill without a picture in the table gets none.
        const uint32_t picture = rows::table_picture(rdram, ctx, func_80045234, index);
        if (picture != 0) mem_u32(rdram, self + mem::skills_panel::icon) = rows::new_picture(rdram, ctx, picture);
    }
    // The one skill of the third group always gets the same id, whatever index was passed.
    if (group == 2) mem_u16(rdram, self + mem::widget::half_5e) = 0x0200;
    const SkillFigures f = figures(rdram, ctx, record, index, group);
    const uint32_t name = rows::new_text(rdram, ctx, f.name);
    mem_u32(rdram, self + mem::skills_panel::name) = name;
    // Level 5 with rank 3 gives 2, and level 1 with rank 3 gives -2. Zero means that no difference
    // figure is made.
    const int16_t d = static_cast<int16_t>(f.level - f.rank);
    {
        // The edition's pictures for the skills the game leaves without one.
        SavedRegister s3(ctx, reg::s3, self), s4(ctx, reg::s4, index), s6(ctx, reg::s6, group);
        hooks::screens::morva_skill_icon(rdram, ctx);
    }
    // Read back from the row rather than kept in a local, because the hook may have stored a
    // picture there. Attaching must therefore wait until the hook has run.
    if (const uint32_t icon = mem_u32(rdram, self + mem::skills_panel::icon); icon != 0) abi::call(WidgetAddChild, rdram, ctx, self, icon);
    rows::set_colour(rdram, ctx, name, rows::text_colour);
    abi::call(WidgetAddChild, rdram, ctx, self, name);
    const uint32_t rank = rows::new_figure(rdram, ctx, mem::skill_rows_rank_format, static_cast<uint32_t>(f.rank));
    mem_u32(rdram, self + mem::skills_panel::rank) = rank;
    // The number is kept in the widget as well as in its text, cut to 16 bits.
    mem_u16(rdram, rank + mem::widget::half_5e) = static_cast<uint16_t>(f.rank);
    rows::set_colour(rdram, ctx, rank, rows::text_colour);
    abi::call(WidgetAddChild, rdram, ctx, self, rank);
    if (d != 0) {
        // The sign selects both the format and the colour. The value passed keeps its sign, so the
        // minus format receives a negative number.
        const uint32_t diff = rows::new_figure(rdram, ctx, d < 0 ? mem::skill_rows_minus_format : mem::skill_rows_plus_format,
                                               static_cast<uint32_t>(static_cast<int32_t>(d)));
        mem_u32(rdram, self + mem::skills_panel::difference) = diff;
        mem_u16(rdram, diff + mem::widget::half_5e) = static_cast<uint16_t>(d);
        rows::set_colour(rdram, ctx, diff, d < 0 ? rows::lower_colour : rows::higher_colour);
        abi::call(WidgetAddChild, rdram, ctx, self, diff);
    }
    // The action goes on the rank figure, not on the row or the name. It is called for every
    // group, since the callee does the filtering.
    abi::call(func_8003742C, rdram, ctx, rank, index, group);
    abi::ret(ctx, self);
}

// Leaves the widget untouched unless it exists and shows skill 0, 2 or 4 of group 0.
GAME_FUNC(func_8003742C) {
    const uint32_t text = abi::a0(ctx), index = abi::a1(ctx) & 0xFFFFu, group = abi::a2(ctx) & 0xFFu;
    if (text == 0 || group != 0) return;
    if (index == 0 || index == 2 || index == 4) mem_u32(rdram, text + mem::widget::a_callback) = usable_actions[index / 2];
}

// Splits the id into group and skill, so 0x0105 asks for skill 5 of group 1. An unknown group
// costs 0.
GAME_FUNC(func_80037A2C) {
    const uint32_t page = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    const uint32_t character = rows::member(rdram, mem_u8(rdram, page + mem::item_list::member));
    const uint32_t record = mem_u32(rdram, character + mem::character::skills);
    switch (id >> 8) {
        case 0: abi::ret(ctx, abi::call(GetSkillTrainCost, rdram, ctx, record, id & 0xFFu)); return;
        case 1: abi::ret(ctx, abi::call(GetSkillBTrainCost, rdram, ctx, record, id & 0xFFu)); return;
        case 2: abi::ret(ctx, abi::call(GetSkillCTrainCost, rdram, ctx, record)); return;
        default: abi::ret(ctx, 0); return;
    }
}

// Raises the rank first and charges only once the rank is seen to have changed, then refreshes the
// panels from the new values.
GAME_FUNC(func_80037CCC) {
    const uint32_t page = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    const uint32_t m = mem_u8(rdram, page + mem::item_list::member);
    const uint32_t character = rows::member(rdram, m);
    const uint32_t record = mem_u32(rdram, character + mem::character::skills), i = id & 0xFFu, group = id >> 8;
    // Keeps the group within the three-entry tables below, as the high byte of the id could reach
    // 255.
    if (group > 2) return;
    static constexpr GameFunction maxed[3] = {IsSkillMaxed, IsSkillBMaxed, IsSkillCMaxed};
    static constexpr GameFunction rank_of[3] = {GetSkillRank, GetSkillRankB, GetSkillRankC};
    static constexpr GameFunction change[3] = {ChangeSkill, ChangeSkillB, ChangeSkillC};
    // The third group has one skill: its functions take no index.
    const auto ask = [&](GameFunction f) { return group == 2 ? abi::call(f, rdram, ctx, record) : abi::call(f, rdram, ctx, record, i); };
    if (ask(maxed[group]) != 0) return;
    // Kept for two later tests: whether the change took effect, and whether this was the first
    // rank.
    const uint32_t old_rank = ask(rank_of[group]);
    if (group == 2) abi::call(change[group], rdram, ctx, record, 1);
    else abi::call(change[group], rdram, ctx, record, i, 1);
    if (ask(rank_of[group]) == old_rank) return;
    // Runs only when a group 0 skill leaves rank 0. A step from 1 to 2 skips it, so training does
    // not add the same bonuses again.
    if (group == 0 && old_rank == 0) apply_item_bonuses(rdram, ctx, character, record, i);
    const uint32_t experience = mem_u32(rdram, character + mem::character::experience);
    // The amount is read from a global, not worked out here, so it must hold this step's price by
    // the time this line runs. The gold below works the same way.
    mem_u32(rdram, experience + mem::experience_record::spendable) = mem_u32(rdram, experience + mem::experience_record::spendable) - mem_u32(rdram, mem::training_skill_experience);
    const uint32_t party_record = mem_u32(rdram, mem::party_record);
    // On screen kind 5 training costs experience but no gold.
    if (mem_u8(rdram, mem::screen_kind) != 5)
        mem_u32(rdram, party_record + mem::party::gold) = mem_u32(rdram, party_record + mem::party::gold) - mem_u32(rdram, mem::training_skill_gold);
    // Follows main window, class data and party page in turn without testing for zero, so all
    // three must exist when a skill is trained.
    const uint32_t screen = mem_u32(rdram, mem_u32(rdram, mem_u32(rdram, mem::smode_main_window) + mem::widget::class_data) + mem::paged_menu::party_page);
    const uint32_t main_panel = mem_u32(rdram, screen + mem::party_page::character);
    abi::call(UpdateChildPanels, rdram, ctx, main_panel, m);
    // With a training panel present, that panel is synchronised and its text renewed; otherwise
    // the character screen is refreshed instead.
    if (const uint32_t training = mem_u32(rdram, screen + mem::party_page::training); training != 0) {
        abi::call(TrainingScreenSyncOwner, rdram, ctx, training);
        abi::call(ScreenValueText, rdram, ctx, training);
    } else {
        abi::call(RefreshCharacterScreen, rdram, ctx, main_panel);
    }
    // The gold text comes after the charge and reads the purse again, so it shows what is left.
    const uint32_t summary = mem_u32(rdram, screen + mem::party_page::status);
    // Cut at the text box's own room: a ten-digit purse must not write past it.
    hud::format_box_text(rdram, ctx, mem_u32(rdram, summary + mem::status_panel::gold), mem::skill_rows_gold_format, {mem_u32(rdram, party_record + mem::party::gold)});
    abi::call(RefreshCharacterPanel, rdram, ctx, summary, character);
}

}  // namespace game
