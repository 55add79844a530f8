// Code words: before a typed name is taken, it is compared with the cartridge's code-word
// table; a match runs the word's effect (a switch, a flag, the leader's body, a one-time gift,
// a text) and the name entry discards the text.
#include "memory/prelude.h"
#include "events/events.h"
#include "hud/hud.h"
#include "libs/printf/printf.h"
#include "screens/screens.h"
#include "util/util.h"
#include "widgets/text_data.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

namespace code_words_detail {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

uint32_t toggle(uint8_t* rdram, uint32_t word) {
    mem_u32(rdram, word) = mem_u32(rdram, word) != 1 ? 1 : 0;
    return 1;
}

// A text shown in the centred pop-up of the window list: white text on a grey box.
void show_text(uint8_t* rdram, recomp_context* ctx, uint32_t text, uint32_t height) {
    call_game(rdram, ctx, FinishTextWidget, {text, 200, height, 255, 255, 255, 255, 50, 50, 50, 150, 1});
}

// One number written into a label's own buffer with the game's format, cut so that it and its
// terminator fit the buffer: the labels are a few bytes long and a number of a changed
// character can be wider than they were made for.
void write_number(uint8_t* rdram, recomp_context* ctx, uint32_t label, uint32_t format, uint32_t value) {
    if (label == 0 || widgets::data_of(rdram, label) == 0) return;
    hud::format_box_text(rdram, ctx, label, format, {value});
}

}  // namespace code_words_detail

GAME_FUNC(MatchCodeWord) {
    using namespace screens;
    using recomp::mem_u32;
    const uint32_t typed = abi::a0(ctx);
    const uint32_t texts = abi::call_at(rdram, ctx, fn::LoadTextTable, {mem::code_words::table_rom, mem::code_words::table_size});
    mem_u32(rdram, mem::character_window_table_word) = texts;
    // The pairs of this check, {text, effect}, ended by a zero pair.
    StackFrame pairs(ctx, 8 * (mem::code_words::pair_count + 1));
    for (uint32_t i = 0; i <= mem::code_words::pair_count; i++) {
        mem_u32(rdram, pairs.base() + 8 * i) = 0;
        mem_u32(rdram, pairs.base() + 8 * i + 4) = 0;
        if (i == mem::code_words::pair_count || texts == 0) continue;
        mem_u32(rdram, pairs.base() + 8 * i) = mem_u32(rdram, texts + 4 * mem::code_words::pair_text[i]);
        mem_u32(rdram, pairs.base() + 8 * i + 4) = mem::code_words::pair_effect[i];
    }
    uint32_t answer = 0;
    for (uint32_t i = 0; i < mem::code_words::pair_count; i++) {
        const uint32_t text = mem_u32(rdram, pairs.base() + 8 * i);
        if (text == 0) break;
        if (abi::call(StringCompare, rdram, ctx, text, typed) != 0) continue;
        answer = 1;
        if (mem_u32(rdram, mem::smode_main_window) != 0) {
            const uint32_t took = abi::call_at(rdram, ctx, mem_u32(rdram, pairs.base() + 8 * i + 4), {});
            call_game(rdram, ctx, PlaySoundEffect,
                      {mem::sound_manager, took != 0 ? mem::code_words::sound_took : mem::code_words::sound_refused, 0, abi::float_bits(1.0f),
                       180, 0});
        }
        break;
    }
    // Freed and forgotten: no effect outside a check reads the table.
    abi::call_at(rdram, ctx, fn::FreeTextTable, {mem_u32(rdram, mem::character_window_table_word)});
    mem_u32(rdram, mem::character_window_table_word) = 0;
    abi::ret(ctx, answer);
}

GAME_FUNC(func_8003ECD0) { abi::ret(ctx, code_words_detail::toggle(rdram, mem::drawing_companion_scaling)); }
GAME_FUNC(func_8003ECEC) { abi::ret(ctx, code_words_detail::toggle(rdram, mem::drawing_attach_scaling)); }
GAME_FUNC(func_8003ED08) { abi::ret(ctx, code_words_detail::toggle(rdram, mem::camera_nudge_switch)); }

GAME_FUNC(func_8003ED24) {
    abi::call_at(rdram, ctx, fn::SetGameFlag, {mem::code_words::flag_a, 1});
    abi::ret(ctx, 1);
}

GAME_FUNC(func_8003ED6C) {
    using namespace screens;
    using recomp::mem_u32;
    uint32_t body = abi::a0(ctx);
    const uint32_t actor = mem_u32(rdram, mem::field_state);
    if (actor == 0) {
        abi::ret(ctx, 0);
        return;
    }
    abi::call_at(rdram, ctx, fn::ActorReleaseModels, {actor});
    // The same word again gives the leader the normal body back.
    if (body == mem_u32(rdram, mem::leave_sound)) body = mem::code_words::normal_body;
    mem_u32(rdram, mem::leave_sound) = body;
    abi::call_at(rdram, ctx, fn::ActorSetModel, {actor, body});
    abi::ret(ctx, 1);
}

GAME_FUNC(func_8003EDD4) { abi::ret(ctx, abi::call(func_8003ED6C, rdram, ctx, 0x2E82)); }
GAME_FUNC(func_8003EDF0) { abi::ret(ctx, abi::call(func_8003ED6C, rdram, ctx, 0x324D)); }

GAME_FUNC(func_8003EE28) {
    using namespace screens;
    using recomp::mem_u32;
    using recomp::mem_u8;
    if (abi::call_at(rdram, ctx, fn::GetGameFlag, {mem::code_words::flag_experience}) != 0) {
        abi::ret(ctx, 0);
        return;
    }
    abi::call_at(rdram, ctx, fn::SetGameFlag, {mem::code_words::flag_experience, 1});
    const uint32_t party = mem_u32(rdram, mem::party_record);
    if (party != 0) {
        const uint32_t count = mem_u8(rdram, party + mem::code_words::member_count);
        for (uint32_t k = 0; k < count && k < 4; k++) {
            const uint32_t member = mem_u32(rdram, party + 4 * k);
            if (member != 0) abi::call_at(rdram, ctx, fn::AddExperience, {member, mem::code_words::experience_gift});
        }
    }
    // The shown member's labels on the status panel of the party page.
    const uint32_t main = mem_u32(rdram, mem::smode_main_window);
    const uint32_t record = main != 0 ? mem_u32(rdram, main + mem::widget::class_data) : 0;
    const uint32_t page = record != 0 ? mem_u32(rdram, record + mem::paged_menu::party_page) : 0;
    if (page != 0 && party != 0) {
        const uint32_t shown = mem_u8(rdram, mem::shown_member);
        const uint32_t member = shown < 4 ? mem_u32(rdram, party + 4 * shown) : 0;
        const uint32_t panel = mem_u32(rdram, page + mem::party_page::status);
        if (panel != 0 && member != 0) {
            const uint32_t level = abi::call_at(rdram, ctx, fn::GetLevel, {member}) & 0xFFFFu;
            const uint32_t hp = abi::call_at(rdram, ctx, fn::GetHP, {member});
            const uint32_t max_hp = abi::call_at(rdram, ctx, fn::GetMaxHP, {member});
            code_words_detail::write_number(rdram, ctx, mem_u32(rdram, panel + mem::status_panel::level), mem::character_window_label_format, level);
            code_words_detail::write_number(rdram, ctx, mem_u32(rdram, panel + mem::status_panel::hp), mem::character_window_label_format, hp);
            code_words_detail::write_number(rdram, ctx, mem_u32(rdram, panel + mem::status_panel::max_hp), mem::character_window_label_format, max_hp);
        }
        abi::call_at(rdram, ctx, fn::UpdateChildPanels, {mem_u32(rdram, page + mem::party_page::character), shown});
    }
    abi::ret(ctx, 1);
}

GAME_FUNC(func_8003F030) {
    const uint32_t texts = recomp::mem_u32(rdram, mem::character_window_table_word);
    if (texts != 0) code_words_detail::show_text(rdram, ctx, recomp::mem_u32(rdram, texts + 4 * 11), 30);
    abi::ret(ctx, 1);
}

GAME_FUNC(func_8003ED48) {
    abi::call_at(rdram, ctx, fn::SetGameFlag, {mem::code_words::flag_b, 1});
    abi::ret(ctx, 1);
}

GAME_FUNC(func_8003EE0C) { abi::ret(ctx, abi::call(func_8003ED6C, rdram, ctx, mem::code_words::model_body)); }

// The money gift, once a game; the party page's gold label shows the new total.
GAME_FUNC(func_8003EFA4) {
    using namespace screens;
    using recomp::mem_u32;
    if (abi::call_at(rdram, ctx, fn::GetGameFlag, {mem::code_words::flag_money}) != 0) {
        abi::ret(ctx, 0);
        return;
    }
    abi::call_at(rdram, ctx, fn::SetGameFlag, {mem::code_words::flag_money, 1});
    const uint32_t party = mem_u32(rdram, mem::party_record);
    if (party != 0) mem_u32(rdram, party + mem::party::gold) = mem_u32(rdram, party + mem::party::gold) + mem::code_words::money_gift;
    const uint32_t main = mem_u32(rdram, mem::smode_main_window);
    const uint32_t record = main != 0 ? mem_u32(rdram, main + mem::widget::class_data) : 0;
    const uint32_t page = record != 0 ? mem_u32(rdram, record + mem::paged_menu::party_page) : 0;
    const uint32_t panel = page != 0 ? mem_u32(rdram, page + mem::party_page::status) : 0;
    if (panel != 0 && party != 0)
        code_words_detail::write_number(rdram, ctx, mem_u32(rdram, panel + mem::status_panel::gold), mem::character_window_money_format,
                                        mem_u32(rdram, party + mem::party::gold));
    abi::ret(ctx, 1);
}

GAME_FUNC(func_8003F094) {
    const uint32_t texts = recomp::mem_u32(rdram, mem::character_window_table_word);
    if (texts != 0) code_words_detail::show_text(rdram, ctx, recomp::mem_u32(rdram, texts + 4 * 13), 30);
    abi::ret(ctx, 1);
}

GAME_FUNC(func_8003F0F8) {
    using namespace screens;
    call_game(rdram, ctx, sprintf,
              {mem::text_buffer, mem::character_window_report_format, mem::character_window_report_a, mem::character_window_report_b, mem::game_code_start, mem::code_words::report_d});
    code_words_detail::show_text(rdram, ctx, mem::text_buffer, 50);
    recomp::mem_u16(rdram, mem::debug_switch) = 1;
    abi::ret(ctx, 1);
}

}  // namespace game
