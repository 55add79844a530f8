/*
 * Gets item pictures and description texts by calling the game's own loaders, and caches both.
 * item_picture loads a picture the first time its id is asked for, and item_pictures_frame, which
 * counts its calls as frames, frees them all when none has been requested for a while. Text tables
 * are copied into strings and handed back to the game at once; game_description_text then picks
 * one string by key.
 */
#include <array>

#include "front_end/front_end.h"
#include "local.h"
#include "memory/memory.h"

namespace morva::menus_hud {

namespace fe = morva::front_end;

namespace {
constexpr int release_after = 7;

// Item id to loaded image. A failed load is kept as 0, so it is not tried again until the cache is
// cleared.
std::map<uint16_t, uint32_t> g_pictures;
int g_idle_frames = 0;

// The loaded blocks by cartridge address; a block's vector is empty until it loads.
std::map<uint32_t, std::vector<std::string>> g_blocks;

// Spell ids 768..831 without a description.
constexpr std::array<uint16_t, 9> spells_without = {775, 779, 782, 783, 785, 805, 807, 808, 812};

// The spell text index: {spell id, string index} for the 55 spells that have a description.
struct SpellText {
    uint16_t id, index;
};
// Numbers the ids in order, skipping those without a text: 774 gets index 6 and 776 gets 7. The 64
// ids less nine gaps fill the 55 places exactly; one gap fewer would write past the array and stop
// the build.
constexpr std::array<SpellText, 55> make_spell_texts() {
    std::array<SpellText, 55> t{};
    uint16_t n = 0;
    for (uint16_t id = 768; id <= 831; id++) {
        bool none = false;
        for (uint16_t s : spells_without) none = none || s == id;
        if (!none) {
            t[n] = {id, n};
            n++;
        }
    }
    return t;
}
constexpr std::array<SpellText, 55> spell_texts = make_spell_texts();
static_assert(spell_texts[54].id == 831 && spell_texts[7].id == 776);

int spell_text_index(uint32_t id) {
    for (const SpellText& t : spell_texts)
        if (t.id == id) return t.index;
    return -1;
}
// Numbers 11 and 12 have no text, so those after them move down by two: 13 gives 11 and 16 gives
// 14.
int potion_text_index(uint32_t number) {
    if (number <= 10) return static_cast<int>(number);
    if (number >= 13 && number <= 16) return static_cast<int>(number) - 2;
    return -1;
}
}  // namespace

uint32_t item_picture(uint8_t* rdram, recomp_context* ctx, uint16_t id) {
    g_idle_frames = 0;
    const auto it = g_pictures.find(id);
    if (it != g_pictures.end()) return it->second;
    // Cleared first, so that an earlier answer is not taken for this one if the call writes
    // nothing.
    recomp::mem_u32(rdram, game::mem::picture_scratch) = 0;
    fe::game_call_at(rdram, ctx, game::fn::GetItemImage, {id, game::mem::picture_scratch});
    const uint32_t picture = recomp::mem_u32(rdram, game::mem::picture_scratch);
    const uint32_t image = picture != 0 ? fe::game_call_at(rdram, ctx, game::fn::LoadBundleImage, {picture}) : 0;
    g_pictures[id] = image;
    return image;
}

void item_pictures_frame(uint8_t* rdram, recomp_context* ctx, bool menu_claims_buttons) {
    if (g_idle_frames < release_after) g_idle_frames++;
    // A request sets the count to 0, so the seventh call after it is the first that may free the
    // pictures, and none does while the menu claims the buttons.
    if (menu_claims_buttons || g_idle_frames < release_after || g_pictures.empty()) return;
    for (const auto& [id, image] : g_pictures)
        if (game::mem::valid_game_pointer(image)) fe::game_call_at(rdram, ctx, game::fn::FreeBundleImage, {image});
    g_pictures.clear();
}

const std::map<uint16_t, uint32_t>& item_picture_cache() { return g_pictures; }

std::vector<std::string> read_text_table(uint8_t* rdram, recomp_context* ctx, uint32_t address, uint32_t size,
                                         uint32_t count) {
    std::vector<std::string> out;
    const uint32_t array = fe::game_call_at(rdram, ctx, game::fn::LoadTextTable, {address, size});
    if (!game::mem::valid_game_pointer(array)) return out;
    // The block's own count sits in the two bytes before the first text's length byte; a
    // caller's count never reads pointers past the array.
    const uint32_t first = recomp::mem_u32(rdram, array);
    // The count is stored high byte first, so 0x01 and 0x2C make 300. If first is out of range it
    // stays 0 and no text is read.
    uint32_t own = 0;
    if (first >= game::mem::game_code_start + 3 && in_game_range(first))
        own = static_cast<uint32_t>(recomp::mem_u8(rdram, first - 3)) << 8 | recomp::mem_u8(rdram, first - 2);
    if (count > own) count = own;
    if (count > (game::mem::game_end - array) / 4) count = (game::mem::game_end - array) / 4;
    out.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t text = recomp::mem_u32(rdram, array + 4 * i);
        // A bad pointer still adds an empty string, so that later texts keep their index. The
        // start of the range is refused because the length byte at text - 1 would lie before it.
        if (!in_game_range(text) || text == game::mem::game_code_start) {
            out.emplace_back();
            continue;
        }
        out.push_back(game_string(rdram, text, recomp::mem_u8(rdram, text - 1)));
    }
    fe::game_call_at(rdram, ctx, game::fn::FreeTextTable, {array});
    return out;
}

// The reference stays good until reset_texts, since a map does not move its elements. An empty
// result is read again on the next call.
const std::vector<std::string>& cached_text_block(uint8_t* rdram, recomp_context* ctx, const TextBlock& block) {
    std::vector<std::string>& texts = g_blocks[block.address];
    if (texts.empty()) texts = read_text_table(rdram, ctx, block.address, block.size, block.count);
    return texts;
}

std::string game_description_text(uint8_t* rdram, recomp_context* ctx, uint32_t key) {
    // The high half is the kind, 1 to 4, and the low half the value: 0x2000E is potion 14, which
    // gives string 12.
    if (key < 0x10000 || key > 0x4FFFF) return {};
    const uint32_t kind = key >> 16, value = key & 0xFFFF;
    int index = -1;
    const TextBlock* block = nullptr;
    if (kind == 1 || kind == 3) {
        index = spell_text_index(value);
        block = &spell_description_block;
    } else if (kind == 2) {
        index = potion_text_index(value & 0xFF);
        block = &potion_description_block;
    } else {
        index = (value & 0xFF) == 2 ? 9 : 2;
        block = &skill_description_block;
    }
    const std::vector<std::string>& texts = cached_text_block(rdram, ctx, *block);
    if (index < 0 || static_cast<std::size_t>(index) >= texts.size()) return {};
    const std::string& text = texts[static_cast<std::size_t>(index)];
    if (kind != 2) return text;
    const std::size_t cut = text.find(" Creating ");
    return cut == std::string::npos ? text : text.substr(0, cut);
}

void reset_texts() {
    g_pictures.clear();
    g_idle_frames = 0;
    g_blocks.clear();
}

}  // namespace morva::menus_hud
