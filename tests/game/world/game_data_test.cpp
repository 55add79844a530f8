// What a game in play holds, made and released in their orders: the databases' handles, the
// flag table from the cartridge, the party with its first character, the clock at the start
// date; after the release the flag, party and clock words are 0 and the heap is as before.
#include "game/world/world_fixture.h"
#include "memory/memory.h"

namespace worldtest {
namespace {

class GameDataTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        game_data_doubles();
    }
    std::vector<uint32_t> args(const std::string& name, std::size_t i = 0) const {
        const auto calls = rec_->calls_of(name);
        return i < calls.size() ? calls[i].args : std::vector<uint32_t>{};
    }
};

TEST_F(GameDataTest, LoadMakesEverythingInOrder) {
    const uint32_t before = heap_used();
    kit::w32(game::mem::field_picture, 0xAAAA);
    for (uint32_t w : wd::field_words) kit::w32(w, 0xBBBB);
    kit::w8(game::mem::field_byte_5c, 7);
    kit::w8(game::mem::field_byte_5d, 7);
    kit::call(game::LoadGameData);

    const std::vector<std::string> expected = {
        "ClearScreenRequest", "InitSoundManager", "LoadSpellTable",   "LoadWeaponTable",  "LoadMiscItemTable",
        "LoadEntityTable",    "LoadArmourTable",  "LoadLootTable",    "LoadShopTable",    "LoadFigureTable",
        "NewParty",           "AllocCharacterCopies", "AddPartyMember", "InitWorldClock", "SetClockFromDate",
        "MapViewInit",        "LoadLensFlare",    "SkyBodiesInit",    "LoadSkySprites",   "ResetChart",
        "LoadPotionNames"};
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(args("InitSoundManager").at(0), game::mem::sound_manager);
    // Each loader gets the handle block stored in its word, a block of the handle's size.
    for (const Database& d : kDatabases) {
        const uint32_t handle = kit::r32(d.handle);
        EXPECT_NE(handle, 0u) << d.loader;
        EXPECT_EQ(args(d.loader).at(0), handle) << d.loader;
        EXPECT_GE(kit::call(game::func_8008E944, handle).u32(), d.size) << d.loader;
    }
    // The flag table from its image, the party and the clock.
    EXPECT_EQ(carttest::g_reads.size(), 1u);
    EXPECT_EQ(carttest::g_reads.at(0).address, wd::flag_image);
    EXPECT_NE(kit::r32(game::mem::flag_table), 0u);
    const uint32_t party = kit::r32(game::mem::party_record), clock = kit::r32(game::mem::clock_record);
    ASSERT_NE(party, 0u);
    ASSERT_NE(clock, 0u);
    EXPECT_EQ(args("NewParty").at(0), party);
    EXPECT_EQ(args("AddPartyMember"), (std::vector<uint32_t>{party, 0x231}));
    EXPECT_EQ(kit::r32(party + game::mem::party::gold), 1u);
    EXPECT_EQ(args("InitWorldClock").at(0), clock);
    EXPECT_EQ(args("SetClockFromDate").at(0), clock);
    EXPECT_EQ(start_date_, (std::vector<uint8_t>{0, 6, 2, 12, 0, 0}));
    EXPECT_EQ(args("MapViewInit").at(0), game::mem::map_screen);
    // The field words cleared, the four bytes set to 255.
    EXPECT_EQ(kit::r32(game::mem::field_picture), 0u);
    for (uint32_t w : wd::field_words) EXPECT_EQ(kit::r32(w), 0u) << std::hex << w;
    EXPECT_EQ(kit::r8(game::mem::field_byte_5c), 0);
    EXPECT_EQ(kit::r8(game::mem::field_byte_5d), 0);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::r8(game::mem::backdrop_tint + i), 255) << i;

    // The release: the reverse order of the databases, each release before its block is freed.
    std::vector<uint32_t> handles;
    for (const Database& d : kDatabases) handles.push_back(kit::r32(d.handle));
    rec_->clear();
    kit::call(game::UnloadGameData);
    const std::vector<std::string> released = {
        "FreeSoundManager",   "FreeFigureTable",  "FreeShopTable",    "FreeLootTable",    "FreeArmourTable",
        "FreeEntityTable",    "FreeMiscItemTable", "FreeWeaponTable", "FreeSpellTable",   "FreeParty",
        "FreeLensFlare",      "FreeSkySprites",   "SkyBodiesFree",    "FreeCharacterCopies", "MapViewReset",
        "FreePotionNames"};
    EXPECT_EQ(names(), released);
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(args("Free" + std::string(kDatabases[i].loader + 4)).at(0), handles[i]) << kDatabases[i].loader;
    EXPECT_EQ(args("FreeParty").at(0), party);
    EXPECT_EQ(args("MapViewReset").at(0), game::mem::map_screen);
    EXPECT_EQ(kit::r32(game::mem::flag_table), 0u);
    EXPECT_EQ(kit::r32(game::mem::party_record), 0u);
    EXPECT_EQ(kit::r32(game::mem::clock_record), 0u);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(kit::r32(kDatabases[i].handle), handles[i]) << "stale word " << i;
    EXPECT_EQ(heap_used(), before);  // every block given back
}

}  // namespace
}  // namespace worldtest
