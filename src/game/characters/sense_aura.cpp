// The text a Sense Aura spell shows about a combatant: its name, then more lines the higher
// the rank (whose turn it is, hit points, level, resistances, protection), in a text box as
// wide as the longest line.
#include "characters/local.h"
#include "characters/hooks.h"
#include "libs/memory/memory.h"
#include "libs/printf/printf.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

// Multiplied by the longest line's character count to give the box width: 20 characters make 140.
// The count is held in 8 bits, so the product stays at or below 1785.
inline constexpr uint32_t kGlyphWidth = 7;
inline constexpr uint8_t kTextColour[4] = {225, 225, 225, 255}, kBoxColour[4] = {50, 50, 50, 150};

uint32_t append_line(uint8_t* rdram, recomp_context* ctx, uint32_t text, uint32_t line, uint32_t width) {
    return abi::call_at(rdram, ctx, fn::AppendLabelText, {text, line, width}) & 0xFFu;
}
// Writes the four bytes into game memory and returns their address, so a colour can be set up and
// passed within one argument list.
uint32_t colour_at(uint8_t* rdram, uint32_t at, const uint8_t (&rgba)[4]) {
    for (uint32_t i = 0; i < 4; i++) mem_u8(rdram, at + i) = rgba[i];
    return at;
}

}  // namespace

GAME_FUNC(BuildSenseAuraText) {
    const uint32_t k = abi::a0(ctx), rank = abi::a1(ctx) & 0xFFu;
    hooks::characters::morva_bestiary_sense_aura(rdram, ctx);
    const uint32_t ch = mem_u32(rdram, k + mem::combatant::character), fight = the_fight(rdram);
    // One frame holds three areas in order: the whole text, a scratch line, and 8 bytes for the
    // two colours of 4 bytes each. A longer format needs its area's size constant raised, or it
    // runs into the next area.
    StackFrame frame(ctx, aura_text_size + aura_line_size + 8);
    const uint32_t text = frame.base(), line = text + aura_text_size, colours = line + aura_line_size;
    call_game(rdram, ctx, sprintf, {text, mem::aura_name_format, mem_u32(rdram, ch + mem::character::name)});
    uint32_t width = abi::call(strlen, rdram, ctx, text) & 0xFFu;
    // The line is built in the scratch area and then joined to the text; the answer replaces the
    // running width, so every appended line must go through here or append_line.
    const auto formatted = [&](uint32_t format, uint32_t value) {
        call_game(rdram, ctx, sprintf, {line, format, value});
        width = append_line(rdram, ctx, text, line, width);
    };
    // The ranks add up: rank 5 shows the name, the turn line, the hit points and the level, but no
    // resistances.
    if (rank >= 1) {
        const bool their_turn =
            mem_u8(rdram, k + mem::combatant::actor_slot) == mem_u8(rdram, fight + mem::combat_state::leader) && mem_u32(rdram, fight + mem::combat_state::leader_gone) == 0;
        abi::call(CopyString, rdram, ctx, line, their_turn ? mem::aura_turn_line : mem::aura_line);
        width = append_line(rdram, ctx, text, line, width);
    }
    if (rank >= 3) formatted(mem::aura_hp_format, abi::call(GetMaxHP, rdram, ctx, ch));
    if (rank >= 5) formatted(mem::aura_level_format, static_cast<uint32_t>(base_stat(rdram, ctx, stats_of(rdram, ch), level)));
    if (rank >= 7)
        for (uint32_t entry : {k + mem::combatant::kind_a, k + mem::combatant::kind_b})
            width = abi::call(AppendResistanceLine, rdram, ctx, entry, text, line, width) & 0xFFu;
    if (rank >= 9) formatted(mem::aura_protection_format, abi::call_at(rdram, ctx, fn::CombatantProtection, {k, 0}));
    const uint32_t widget =
        abi::call_at(rdram, ctx, fn::NewTextWidget,
                {text, (width * kGlyphWidth) & 0xFFFFu, colour_at(rdram, colours, kTextColour),
                 colour_at(rdram, colours + 4, kBoxColour), 1});
    mem_u32(rdram, fight + mem::combat_state::notice) = widget;
}

// The factor is read at the distance between kind_a and factor_a, so one routine serves both
// entries as long as the second pair is laid out like the first.
GAME_FUNC(AppendResistanceLine) {
    const uint32_t entry = abi::a0(ctx), text = abi::a1(ctx), line = abi::a2(ctx), width = abi::a3(ctx) & 0xFFu;
    const uint32_t element = mem_u8(rdram, entry);
    // Element 0 means the entry is unused: no line is added and the width goes back unchanged.
    if (element == 0) return abi::ret(ctx, width);
    const float factor = ld(rdram, entry + (mem::combatant::factor_a - mem::combatant::kind_a));
    uint32_t format = factor > 0.0f ? mem::resist_format : mem::resist_weak_format;
    // Tested last because a factor this high has normally passed the test above too, and this
    // format must replace that choice.
    if (factor >= ld(rdram, mem::resist_threshold)) format = mem::resist_immune_format;
    const uint32_t name = mem_u32(rdram, mem_u32(rdram, mem::element_names) + 4 * element);
    call_game(rdram, ctx, sprintf, {line, format, name});
    abi::ret(ctx, append_line(rdram, ctx, text, line, width));
}

}  // namespace game
