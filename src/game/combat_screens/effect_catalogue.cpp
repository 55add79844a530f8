// Which model each spell row and potion kind shows. The answers are fixed in the game's code
// (not its data): one asset id and the heap bytes the model needs per key; -1 and 0 bytes
// where a key has no model, and for every key past the table.
#include "combat_screens/local.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;

namespace {

struct CatalogueModel {
    int32_t asset;
    uint32_t bytes;
};
constexpr CatalogueModel no_model{-1, 0};

// By spell row: the caster part, the target part, the marker; whether the target side is
// raised to the actor's visual height.
struct SpellModels {
    CatalogueModel caster, target;
    int32_t marker;
    bool raised;
};
constexpr SpellModels spell_models[spell_rows] = {
    {no_model, {7437, 24576}, 7439, false},          // 0
    {no_model, {7327, 18432}, -1, false},            // 1
    {{7546, 72704}, no_model, -1, false},            // 2
    {{6873, 19456}, no_model, 6860, false},          // 3
    {no_model, {7047, 20480}, 7076, true},           // 4
    {no_model, {7155, 11264}, 7143, true},           // 5
    {no_model, {7253, 19456}, -1, false},            // 6
    {no_model, {7270, 32768}, -1, false},            // 7
    {no_model, {7369, 20480}, -1, false},            // 8
    {no_model, {7457, 32768}, -1, false},            // 9
    {{6841, 72704}, no_model, 7731, false},          // 10
    {no_model, {7916, 41984}, -1, false},            // 11
    {{7760, 14336}, no_model, -1, false},            // 12
    {{6993, 72704}, no_model, 6983, false},          // 13
    {no_model, {7506, 10240}, 7494, true},           // 14
    {{6967, 19456}, {7327, 18432}, -1, false},       // 15
    {no_model, {7033, 16384}, 7019, true},           // 16
    {no_model, {7061, 20480}, 7077, true},           // 17
    {no_model, no_model, -1, false},                 // 18
    {{7310, 72704}, no_model, 7286, false},          // 19
    {{7585, 35840}, no_model, -1, false},            // 20
    {{7613, 13312}, {7620, 7168}, -1, false},        // 21
    {no_model, {7885, 10240}, 7875, true},           // 22
    {{7016, 16384}, no_model, 6998, false},          // 23
    {no_model, {6854, 20480}, 6855, false},          // 24
    {{6904, 50176}, no_model, 6877, false},          // 25
    {{7927, 6144}, no_model, 7932, false},           // 26
    {no_model, {7075, 20480}, 7078, true},           // 27
    {no_model, {7100, 50176}, -1, true},             // 28
    {{7128, 95232}, no_model, -1, false},            // 29
    {{7411, 22528}, no_model, 7395, false},          // 30
    {no_model, {7638, 20480}, 7623, true},           // 31
    {{7677, 31744}, no_model, 7660, false},          // 32
    {no_model, {7746, 21504}, -1, false},            // 33
    {no_model, {7872, 51200}, 7849, false},          // 34
    {{7655, 22528}, no_model, 7643, false},          // 35
    {no_model, no_model, -1, false},                 // 36
    {{7491, 51200}, no_model, 7476, false},          // 37
    {{7781, 36864}, no_model, 7765, false},          // 38
    {{7798, 26624}, no_model, 7785, false},          // 39
    {{7817, 26624}, no_model, 7802, false},          // 40
    {{7837, 13312}, no_model, 7821, false},          // 41
    {no_model, {7175, 130048}, -1, false},           // 42
    {no_model, {7192, 24576}, -1, false},            // 43
    {no_model, {7216, 117760}, -1, false},           // 44
    {no_model, {7236, 63488}, -1, false},            // 45
    {{7606, 18432}, no_model, 7590, false},          // 46
    {{6953, 141312}, no_model, 6919, false},         // 47
    {{7694, 18432}, no_model, 7682, false},          // 48
    {no_model, no_model, -1, false},                 // 49
    {no_model, no_model, -1, false},                 // 50
    {{6728, 72704}, no_model, 7156, false},          // 51
    {no_model, {7353, 9216}, 7341, true},            // 52
    {no_model, {7387, 30720}, 7375, false},          // 53
    {{7473, 50176}, no_model, -1, false},            // 54
    {no_model, no_model, -1, false},                 // 55
    {no_model, {7730, 30720}, 7713, false},          // 56
    {no_model, {7708, 14336}, 7682, false},          // 57
    {no_model, {7903, 33792}, -1, false},            // 58
};

// By potion kind: the model and the marker.
struct PotionModels {
    CatalogueModel model;
    int32_t marker;
};
constexpr PotionModels potion_models[potion_kinds] = {
    {{6742, 12288}, -1},    // 0
    {{6656, 25600}, -1},    // 1
    {{6787, 15360}, -1},    // 2
    {{6603, 15360}, 6592},  // 3
    {{6757, 16384}, -1},    // 4
    {{6801, 18432}, -1},    // 5
    {{6672, 25600}, -1},    // 6
    {{6619, 17408}, -1},    // 7
    {{6772, 20480}, -1},    // 8
    {{6841, 73728}, 6817},  // 9
    {{6728, 73728}, 6704},  // 10
    {no_model, -1},         // 11
    {no_model, -1},         // 12
    {no_model, -1},         // 13
    {no_model, -1},         // 14
    {{6688, 21504}, 6676},  // 15
    {no_model, -1},         // 16
};

// Answers a lookup: the asset in v0, the bytes in the word at a1. The markers need no heap
// of their own reckoning, so their lookups write 0 bytes.
void answer(uint8_t* rdram, recomp_context* ctx, CatalogueModel m) {
    mem_u32(rdram, abi::arg(rdram, ctx, 1)) = m.bytes;
    abi::ret(ctx, static_cast<uint32_t>(m.asset));
}
const SpellModels* spell_row(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t row = abi::arg(rdram, ctx, 0);
    return row < spell_rows ? &spell_models[row] : nullptr;
}
const PotionModels* potion_kind(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t kind = abi::arg(rdram, ctx, 0);
    return kind < potion_kinds ? &potion_models[kind] : nullptr;
}

}  // namespace

GAME_FUNC(SpellCasterModel) {
    const SpellModels* s = spell_row(rdram, ctx);
    answer(rdram, ctx, s != nullptr ? s->caster : no_model);
}

GAME_FUNC(SpellTargetModel) {
    const SpellModels* s = spell_row(rdram, ctx);
    answer(rdram, ctx, s != nullptr ? s->target : no_model);
}

GAME_FUNC(SpellMarkerModel) {
    const SpellModels* s = spell_row(rdram, ctx);
    answer(rdram, ctx, {s != nullptr ? s->marker : -1, 0});
}

GAME_FUNC(SpellModelRaised) {
    const SpellModels* s = spell_row(rdram, ctx);
    abi::ret(ctx, s != nullptr && s->raised ? 1u : 0u);
}

GAME_FUNC(PotionModel) {
    const PotionModels* p = potion_kind(rdram, ctx);
    answer(rdram, ctx, p != nullptr ? p->model : no_model);
}

GAME_FUNC(PotionMarkerModel) {
    const PotionModels* p = potion_kind(rdram, ctx);
    answer(rdram, ctx, {p != nullptr ? p->marker : -1, 0});
}

// The list ends at its first 0 word, and after its eighth word in any case.
GAME_FUNC(IdListContains) {
    const uint32_t value = abi::arg(rdram, ctx, 0);
    for (uint32_t i = 0; i < id_list_words; i++) {
        const uint32_t w = mem_u32(rdram, mem::combat_screens_id_list + 4 * i);
        if (w == 0) return abi::ret(ctx, 0);
        if (w == value) return abi::ret(ctx, 1);
    }
    abi::ret(ctx, 0);
}

}  // namespace game
