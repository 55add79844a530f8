// The whole save on the real party: a game in play with four members, five companions, items
// with bonuses and counts, spells of schools 1 to 4, status and timed effects, every range of
// the inventory, flags, map pieces, chart and weather is saved, checked, its game data unloaded
// and loaded again, the save loaded and saved once more: the same 7168 bytes. Then damaged
// saves of that game, re-sealed: loaded, refused or stopped by the crash check, never a host
// fault, never a write outside the heap and the game's own places, and the reader always ends
// where the summed widths say.
#include "fuzz.h"
#include "party_fixture.h"
#include "save_fuzz.h"

namespace {

using namespace savetest;

// The stream of this fixture: the leader extra holds 3 + 2 + 2 spells.
constexpr uint32_t kMembersAt = 100, kCompanionsAt = kMembersAt + 4 * 1280 + kExtraBits;
constexpr uint32_t kInventoryAt = kCompanionsAt + 5 * 720, kTailAt = kInventoryAt + 5612;
constexpr uint32_t kStreamEnd = kTailAt + 3 * 32 + 8 + 2 * 32 + 1;
static_assert(kStreamEnd <= 15872);

class WholeSaveTest : public GameInPlayTest {
protected:
    // Saved, checked, the game data unloaded and loaded, the save loaded: what the load made.
    std::vector<uint8_t> save_and_reload(uint32_t buffer) {
        save(buffer);
        const auto written = bytes(buffer);
        EXPECT_EQ(valid(buffer), 1u);
        kit::call(game::UnloadGameData);
        kit::call(game::LoadGameData);
        EXPECT_EQ(kit::call(game::LoadGame, buffer).u32(), 1u);
        return written;
    }
};

TEST_F(WholeSaveTest, SavedLoadedAndSavedAgainGivesTheSameBytes) {
    const Shape shapes[] = {
        {"the whole fixture game"},
        {"empty slots 1-3 and no companions", false, false, false},
        {"counts, bonuses, experience and names at their limits", true, true, true},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        plant_fixture_game(s);
        const uint32_t a = new_buffer(), b = new_buffer();
        const auto written = save_and_reload(a);
        // The party as the save holds it.
        EXPECT_EQ(kit::r8(party() + sv::p_count), s.members_1_3 ? 4u : 2u);
        EXPECT_EQ(kit::r16(member(0)), character_id(4));
        EXPECT_EQ(name_of(member(0)), s.limits ? "Aldwenaldwenaldwenal" : "Aldwen");
        EXPECT_EQ(kit::r16(member(3)), character_id(154));
        const uint32_t effect = kit::r32(kit::r32(member(3) + 0x34) + 4 * 5);
        ASSERT_NE(effect, 0u) << "member 3's status effect was saved";
        EXPECT_EQ(kit::r32(effect + 8), s.limits ? 4094u * 7200 : 7200u * 13);
        EXPECT_NE(kit::r32(kit::r32(member(3) + 0x38)), 0u) << "its timed effect";
        EXPECT_NE(kit::call(game::GetCharacterCopy, 5u).u32(), 0u) << "member 3's companion slot";
        EXPECT_EQ(kit::call(game::GetCharacterCopy, 4u).u32() != 0, s.companions);
        save(b);
        const auto again = bytes(b);
        for (uint32_t i = 0; i < sv::buffer_size; i++)
            if (again[i] != written[i]) {
                ADD_FAILURE() << "byte " << i << " (stream bit " << (static_cast<int>(i) - 4928) * 8 << ") differs";
                break;
            }
        // A fresh game for the next shape.
        kit::call(game::UnloadGameData);
        kit::call(game::LoadGameData);
        poke_flags();
    }
}

TEST_F(WholeSaveTest, DamagedCharacterAndInventoryBlocksAreLoadedOrRefused) {
    plant_fixture_game({"fixture"});
    const uint32_t good = new_buffer();
    save(good);
    const std::vector<uint8_t> golden = bytes(good);
    const uint32_t buffer = new_buffer();
    // What the fields after the inventory read back as from the golden save.
    kit::call(game::LoadGame, good);
    const uint8_t kind = kit::r8(sv::weather + sv::w_kind), option = kit::r8(sv::option_switch);
    const uint32_t rows = character_rows_;
    kit::Fuzz fuzz(7676, 200);
    LoadTally tally;
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        std::vector<uint8_t> b = golden;
        auto pick = [&](uint32_t n) { return static_cast<uint32_t>(fuzz.rng() % n); };
        auto set_bits = [&](uint32_t at, uint32_t n, uint32_t v) {
            at += sv::s_stream * 8;
            for (uint32_t k = 0; k < n; k++) {
                const uint32_t bit = at + k;
                b[bit / 8] = static_cast<uint8_t>((b[bit / 8] & ~(1u << (bit & 7))) | (((v >> k) & 1u) << (bit & 7)));
            }
        };
        const uint32_t n = pick(4), block = kMembersAt + 1280 * n + (n != 0 ? kExtraBits : 0);
        switch (pick(6)) {
        case 0:  // a character id without a database record (or none)
            set_bits(pick(2) ? block : kCompanionsAt + 720 * pick(5), 8, 163 + pick(93));
            break;
        case 1:  // a spell effect on a row past the spell table
            set_bits(block + 720 + 28 * pick(15), 10, 1 + pick(15) + ((kSpellCount + pick(64 - kSpellCount)) << 4));
            break;
        case 2:  // a timed effect of kind 15
            set_bits(block + 720 + 420 + 20 * pick(7), 20, 15 | (pick(16) << 4) | (pick(4096) << 8));
            break;
        case 3: {  // extreme counts and bonuses in item fields
            const uint32_t at = pick(2) ? block + 208 + 28 * pick(15) : kInventoryAt + 36 * pick(128) + 8;
            set_bits(at, 28, pick(8192) | (31u << 13) | ((pick(2) ? 1023u : 1u) << 18));
            if (at >= kInventoryAt) set_bits(at - 8, 8, 255);
            break;
        }
        case 4:  // inventory counts
            set_bits(kInventoryAt + 36 * pick(128), 8, pick(2) ? 255 : 0);
            set_bits(kInventoryAt + 128 * 36 + 8 * pick(80), 8, 255);
            break;
        default:  // random bits over a stretch of the characters and the inventory
            for (uint32_t at = kMembersAt + pick(kTailAt - kMembersAt - 64), n = 1 + pick(64); n > 0; n--, at++)
                set_bits(at, 1, pick(2));
            break;
        }
        kit::write_bytes(buffer, b.data(), b.size());
        if (pick(8) != 0) kit::call(game::SealBufferCrc, buffer, sv::buffer_size);
        kit::w8(sv::weather + sv::w_kind, 0x5A);
        kit::w8(sv::option_switch, 0x5A);

        // Besides the heap and the save's globals, only the leader's name field in its row.
        const auto allowed = [rows](uint32_t address) {
            const uint32_t o = address - rows;
            return is_load_global(address) || (o < 128 * kCharacterCount && o % 128 >= 2 && o % 128 < 24);
        };
        check_and_load(buffer, kMembersAt, tally, [&] {
            EXPECT_EQ(kit::r8(sv::weather + sv::w_kind), kind) << "the reader ends where the widths say";
            EXPECT_EQ(kit::r8(sv::option_switch), option);
            EXPECT_EQ(kit::r8(party() + sv::p_count),
                      (member(0) != 0) + (member(1) != 0) + (member(2) != 0) + (member(3) != 0));
        }, allowed);
    }
    tally.print();
    EXPECT_GT(tally.loaded, 0);
    EXPECT_GT(tally.refused, 0);
}

}  // namespace
