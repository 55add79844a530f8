// The effect model catalogue against its table, key by key: the asset, the bytes written, the
// raise; keys past the tables; the id list's end rules.
#include <utility>
#include <vector>

#include "combat_screens/combat_screens.h"
#include "kit.h"
#include "memory/memory.h"

namespace {

// One row of expected answers for a spell key. The model fields hold asset ids, with -1 for no
// model, and a byte count is 0 wherever its asset is -1. The marker has no byte field because the
// test expects 0 for it in every row.
struct SpellRow {
    int32_t caster, caster_bytes, target, target_bytes, marker, raised;
};
// The catalogue's table of spell rows 0..58.
const SpellRow kSpellRows[59] = {
    {-1, 0, 7437, 24576, 7439, 0},     {-1, 0, 7327, 18432, -1, 0},      {7546, 72704, -1, 0, -1, 0},
    {6873, 19456, -1, 0, 6860, 0},     {-1, 0, 7047, 20480, 7076, 1},    {-1, 0, 7155, 11264, 7143, 1},
    {-1, 0, 7253, 19456, -1, 0},       {-1, 0, 7270, 32768, -1, 0},      {-1, 0, 7369, 20480, -1, 0},
    {-1, 0, 7457, 32768, -1, 0},       {6841, 72704, -1, 0, 7731, 0},    {-1, 0, 7916, 41984, -1, 0},
    {7760, 14336, -1, 0, -1, 0},       {6993, 72704, -1, 0, 6983, 0},    {-1, 0, 7506, 10240, 7494, 1},
    {6967, 19456, 7327, 18432, -1, 0}, {-1, 0, 7033, 16384, 7019, 1},    {-1, 0, 7061, 20480, 7077, 1},
    {-1, 0, -1, 0, -1, 0},             {7310, 72704, -1, 0, 7286, 0},    {7585, 35840, -1, 0, -1, 0},
    {7613, 13312, 7620, 7168, -1, 0},  {-1, 0, 7885, 10240, 7875, 1},    {7016, 16384, -1, 0, 6998, 0},
    {-1, 0, 6854, 20480, 6855, 0},     {6904, 50176, -1, 0, 6877, 0},    {7927, 6144, -1, 0, 7932, 0},
    {-1, 0, 7075, 20480, 7078, 1},     {-1, 0, 7100, 50176, -1, 1},      {7128, 95232, -1, 0, -1, 0},
    {7411, 22528, -1, 0, 7395, 0},     {-1, 0, 7638, 20480, 7623, 1},    {7677, 31744, -1, 0, 7660, 0},
    {-1, 0, 7746, 21504, -1, 0},       {-1, 0, 7872, 51200, 7849, 0},    {7655, 22528, -1, 0, 7643, 0},
    {-1, 0, -1, 0, -1, 0},             {7491, 51200, -1, 0, 7476, 0},    {7781, 36864, -1, 0, 7765, 0},
    {7798, 26624, -1, 0, 7785, 0},     {7817, 26624, -1, 0, 7802, 0},    {7837, 13312, -1, 0, 7821, 0},
    {-1, 0, 7175, 130048, -1, 0},      {-1, 0, 7192, 24576, -1, 0},      {-1, 0, 7216, 117760, -1, 0},
    {-1, 0, 7236, 63488, -1, 0},       {7606, 18432, -1, 0, 7590, 0},    {6953, 141312, -1, 0, 6919, 0},
    {7694, 18432, -1, 0, 7682, 0},     {-1, 0, -1, 0, -1, 0},            {-1, 0, -1, 0, -1, 0},
    {6728, 72704, -1, 0, 7156, 0},     {-1, 0, 7353, 9216, 7341, 1},     {-1, 0, 7387, 30720, 7375, 0},
    {7473, 50176, -1, 0, -1, 0},       {-1, 0, -1, 0, -1, 0},            {-1, 0, 7730, 30720, 7713, 0},
    {-1, 0, 7708, 14336, 7682, 0},     {-1, 0, 7903, 33792, -1, 0},
};

// Expected answers for one potion kind, with -1 and 0 for a missing model as in the spell rows.
// Model and marker are independent: kind 0 has model 6742 and no marker, kind 3 has model 6603
// with marker 6592.
struct PotionKind {
    int32_t model, bytes, marker;
};
// Kinds 11 to 14 and 16 are holes inside the table while kind 15 has a model, so a range check on
// the key can't replace the table.
const PotionKind kPotionKinds[17] = {
    {6742, 12288, -1}, {6656, 25600, -1}, {6787, 15360, -1}, {6603, 15360, 6592}, {6757, 16384, -1},
    {6801, 18432, -1}, {6672, 25600, -1}, {6619, 17408, -1}, {6772, 20480, -1},   {6841, 73728, 6817},
    {6728, 73728, 6704}, {-1, 0, -1},     {-1, 0, -1},       {-1, 0, -1},         {-1, 0, -1},
    {6688, 21504, 6676}, {-1, 0, -1},
};

class EffectCatalogueTest : public kit::RdramTest {
protected:
    // A lookup's asset and the word it wrote (planted with a mark first).
    std::pair<int32_t, uint32_t> lookup(GameFunction f, uint32_t key) {
        // The catalogue functions return the asset and write the byte count through their second
        // argument, so each lookup gets a word of its own in console memory.
        const uint32_t out = kit::alloc(4);
        // The mark is not 0, so an expected count of 0 passes only if the function really stored
        // it. A function that returned -1 and left the word alone would show 0xA5A5A5A5.
        kit::w32(out, 0xA5A5A5A5u);
        const int32_t asset = kit::call(f, key, out).s32();
        return {asset, kit::r32(out)};
    }
};

TEST_F(EffectCatalogueTest, EverySpellRowGivesItsModels) {
    for (uint32_t row = 0; row < 59; row++) {
        const SpellRow& want = kSpellRows[row];
        const auto caster = lookup(game::SpellCasterModel, row);
        const auto target = lookup(game::SpellTargetModel, row);
        const auto marker = lookup(game::SpellMarkerModel, row);
        EXPECT_EQ(caster.first, want.caster) << "row " << row;
        EXPECT_EQ(caster.second, static_cast<uint32_t>(want.caster_bytes)) << "row " << row;
        EXPECT_EQ(target.first, want.target) << "row " << row;
        EXPECT_EQ(target.second, static_cast<uint32_t>(want.target_bytes)) << "row " << row;
        EXPECT_EQ(marker.first, want.marker) << "row " << row;
        EXPECT_EQ(marker.second, 0u) << "row " << row << ": a marker needs no bytes of its own";
        // This call takes the key alone and writes nothing, so it bypasses lookup(). The raise
        // doesn't follow from having a marker: row 28 is raised without one, and row 0 has one and
        // is not raised.
        EXPECT_EQ(kit::call(game::SpellModelRaised, row).s32(), want.raised) << "row " << row;
    }
}

TEST_F(EffectCatalogueTest, EveryPotionKindGivesItsModels) {
    for (uint32_t kind = 0; kind < 17; kind++) {
        const PotionKind& want = kPotionKinds[kind];
        const auto model = lookup(game::PotionModel, kind);
        const auto marker = lookup(game::PotionMarkerModel, kind);
        EXPECT_EQ(model.first, want.model) << "kind " << kind;
        EXPECT_EQ(model.second, static_cast<uint32_t>(want.bytes)) << "kind " << kind;
        EXPECT_EQ(marker.first, want.marker) << "kind " << kind;
        EXPECT_EQ(marker.second, 0u) << "kind " << kind;
    }
}

// Keys are unsigned words: everything past the tables, to the top, has no model.
TEST_F(EffectCatalogueTest, KeysPastTheTablesHaveNoModel) {
    // 59 is the first key past the table. 0x10000 would turn into row 0 if the key were cut to 16
    // bits, and row 0 has target model 7437. The last two keys are negative as signed words, so a
    // signed "below 59" check would let them through.
    for (uint32_t row : {59u, 60u, 255u, 0x10000u, 0x80000000u, 0xFFFFFFFFu}) {
        for (GameFunction f : {game::SpellCasterModel, game::SpellTargetModel, game::SpellMarkerModel}) {
            const auto got = lookup(f, row);
            EXPECT_EQ(got.first, -1) << "row " << row;
            // A miss must still write its 0, or the caller would go on with whatever the word held
            // before.
            EXPECT_EQ(got.second, 0u) << "row " << row;
        }
        EXPECT_EQ(kit::call(game::SpellModelRaised, row).u32(), 0u) << "row " << row;
    }
    // 17 is the first key past this table; 0x100 cut to a byte would become kind 0 and give model
    // 6742.
    for (uint32_t kind : {17u, 18u, 0x100u, 0xFFFFFFFFu}) {
        for (GameFunction f : {game::PotionModel, game::PotionMarkerModel}) {
            const auto got = lookup(f, kind);
            EXPECT_EQ(got.first, -1) << "kind " << kind;
            EXPECT_EQ(got.second, 0u) << "kind " << kind;
        }
    }
}

// The list of eight words ends at its first 0; a value only in a ninth word is not found.
TEST_F(EffectCatalogueTest, TheIdListEndsAtItsFirstZeroOrItsEighthWord) {
    struct Case {
        std::vector<uint32_t> words;  // the list, then one word past it
        uint32_t value;
        uint32_t want;
    };
    // Searching for 0 must fail even though the word is there, because 0 is the end mark and not
    // an entry. 0xFFFFFFFF is an ordinary value and must be found.
    const Case cases[] = {
        {{0, 5, 6}, 5, 0},                         // first word 0: empty
        {{0, 5, 6}, 0, 0},
        {{5, 6, 0, 7}, 5, 1},                      // the first word
        {{5, 6, 0, 7}, 6, 1},
        {{5, 6, 0, 7}, 7, 0},                      // past the end
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 8, 1},       // the eighth word
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 9, 0},       // a ninth word is never read
        {{0xFFFFFFFFu, 0}, 0xFFFFFFFFu, 1},
    };
    for (const Case& c : cases) {
        // All nine words are rewritten for each case, with 0 past the end of a short list.
        // Otherwise the last case, which gives two words, would leave 3 to 9 from the case before
        // it in memory.
        for (uint32_t i = 0; i < 9; i++) kit::w32(game::mem::combat_screens_id_list + 4 * i, i < c.words.size() ? c.words[i] : 0);
        EXPECT_EQ(kit::call(game::IdListContains, c.value).u32(), c.want) << "value " << c.value;
    }
}

}  // namespace
