// The creature name readers that give every part of the bestiary one spelling per kind, and
// the Sense Aura hook that notes how well a kind has been sensed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "bestiary.h"
#include "memory/bounds.h"
#include "characters/hooks.h"
#include "screens/hooks.h"
#include "placeholders.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace morva {

namespace {
// A name pointer needs no alignment, only to lie in the game's memory.
bool in_game_memory(uint32_t p) { return p >= game::fn::GameBootEntry && p < game::mem::game_end; }
}  // namespace

std::string fix_creature_name(const std::string& name) {
    // Alternative spellings met in the game's texts, and the spelling of its data. Built once;
    // a function-local static is safe if two threads arrive together.
    static const std::map<std::string, std::string> spellings = {
        {"Chaos Sorcerer", "Chaos Sorceror"},
        {bestiary::placeholder::spelling_other, bestiary::placeholder::spelling_kept},
        {"Fire Lord", "Firelord"},
        {"Lizard Man Sergeant", "Lizard Man Sgt"}};
    const auto it = spellings.find(name);
    return it == spellings.end() ? name : it->second;
}

std::string read_creature_name(uint8_t* rdram, uint32_t character) {
    if (!game::mem::valid_game_pointer(character)) return {};
    const uint32_t text = recomp::mem_u32(rdram, character + bestiary::character_name);
    if (!in_game_memory(text)) return {};
    std::string name;
    for (uint32_t i = 0; i < bestiary::name_most && in_game_memory(text + i); i++) {
        const char c = static_cast<char>(recomp::mem_u8(rdram, text + i));
        if (c == '\0') break;
        name += c;
    }
    return fix_creature_name(name);
}

void morva_bestiary_sense_aura(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t combatant = recomp::gpr32(ctx, reg::a0);
    const uint32_t level = recomp::gpr32(ctx, reg::a1) & 0xFFu;
    const uint32_t character =
        game::mem::valid_game_pointer(combatant) ? recomp::mem_u32(rdram, combatant + game::mem::combatant::character) : 0;
    const std::string name = read_creature_name(rdram, character);
    if (name.empty()) return;
    BestiaryKind* kind = find_bestiary_kind(name);
    if (std::getenv("MORVA_BESTIARY_LOG")) {
        std::printf("Bestiary: Sense Aura level %u on %s (%s)\n", level, name.c_str(),
                    kind ? "in the book" : "not in the book");
        std::fflush(stdout);
    }
    if (kind) kind->aura_level = std::max<int32_t>(kind->aura_level, static_cast<int32_t>(level));
}

void install_bestiary_hooks() {
    game::hooks::set(game::hooks::characters::morva_bestiary_sense_aura, morva_bestiary_sense_aura);
    // The calendar page's A, up and down: the book's label answers them in v0.
    game::hooks::set(game::hooks::screens::morva_pause_menu_choose, [](uint8_t* rdram, recomp_context* ctx) -> uint32_t {
        morva_pause_menu_choose(rdram, ctx);
        return static_cast<uint32_t>(ctx->gpr[reg::v0]);
    });
    game::hooks::set(game::hooks::screens::morva_pause_menu_up, [](uint8_t* rdram, recomp_context* ctx) -> uint32_t {
        morva_pause_menu_up(rdram, ctx);
        return static_cast<uint32_t>(ctx->gpr[reg::v0]);
    });
    game::hooks::set(game::hooks::screens::morva_pause_menu_down, [](uint8_t* rdram, recomp_context* ctx) -> uint32_t {
        morva_pause_menu_down(rdram, ctx);
        return static_cast<uint32_t>(ctx->gpr[reg::v0]);
    });
    set_bestiary_load_view_reset(reset_bestiary_book);
}

}  // namespace morva
