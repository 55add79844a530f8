// The sound list page: the entry block read from a generated cartridge through a RomRead double
// and restored by the game's own UnscrambleText (names planted here), entries by game flag, the
// text-172 entry for a block that starts with the end marker, an entry's A by the sound table,
// the tag 2 after playing, and crafted blocks that end without a marker or with a record
// reaching past the 96 bytes.
#include <string>
#include <vector>

#include "game/assets/cartridge.h"
#include "hooks/hooks.h"
#include "game/screens/screens_kit_fixture.h"
#include "text/text.h"
#include "memory/memory.h"

namespace kittest {
namespace {

inline constexpr uint32_t kPageVt = 0x800D0F10, kRomReadAt = 0x80092EF4, kFlagAt = 0x8001FD5C;
inline constexpr uint32_t kGroupAt = 0x80053880, kBlockAt = 0xB1FEC5C0;
inline constexpr uint32_t kTable = 0x800DEAD0, kLocked = 0x800D0EE0;

std::vector<uint32_t> g_flags_set;

class SoundListTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        plant_base_slots(kPageVt);
        plant_vtable(kPageVt, {{1, 0x800443EC}, {2, fn::group_kind}, {5, fn::group_update}, {8, 0x80040D74},
                               {20, 0x800ADE9C}});
        plant_text_data();
        const uint32_t table = kit::alloc(4 * 200, 8);
        kit::w32(0x800DA0D8, table);
        const uint32_t t172 = kit::alloc(16, 8);
        kit::write_string(t172, "nothing yet");
        kit::w32(table + 4 * 172, t172);
        kit::write_string(kLocked, "?????");
        for (uint32_t i = 0; i < 16; i++) kit::w8(game::mem::base_key + i, static_cast<uint8_t>(0x3C + 37 * i));
        cart_.rom.resize(kBlockAt - carttest::Cartridge::kBus + 0x100);
        carttest::g_cart = &cart_;
        carttest::g_reads.clear();
        rec().at(kRomReadAt, "RomRead", 6, [](uint8_t* rdram, recomp_context* ctx) {
            carttest::rom_read_double(rdram, ctx);
            return 0u;
        });
        g_flags_set.clear();
        rec().at(kFlagAt, "GetGameFlag", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t id = kit::arg_u32(ctx, 0) & 0xFFFF;
            for (uint32_t f : g_flags_set)
                if (f == id) return 1u;
            return 0u;
        });
        rec().at(kGroupAt, "StartSoundGroup", 3);
        rec().at(0x80092C4C, "FlushControllerInput", 1);
        record_draws();
        rec().clear();
    }
    void TearDown() override {
        carttest::g_cart = nullptr;
        ScreensTest::TearDown();
    }

    // The block as the cartridge keeps it: each text scrambled with the game's own routine.
    void plant_block(const std::vector<std::string>& texts, bool marker = true) {
        std::vector<uint8_t> block;
        const uint32_t scratch = kit::alloc(256, 8);
        for (const std::string& t : texts) {
            kit::write_string(scratch, t);
            kit::call(game::ScrambleText, scratch, 0, 0, static_cast<uint32_t>(t.size()));
            block.push_back(static_cast<uint8_t>(t.size()));
            for (uint32_t i = 0; i < t.size(); i++) block.push_back(kit::r8(scratch + i));
        }
        if (marker)
            for (int i = 0; i < 5; i++) block.push_back(0x2A);
        plant_raw(block);
    }
    void plant_raw(std::vector<uint8_t> block) {
        block.resize(96, 0x01);
        std::copy(block.begin(), block.end(), cart_.rom.begin() + (kBlockAt - carttest::Cartridge::kBus));
    }
    // The sound table rows {flag, group}, ended by flag 0.
    static void plant_table(const std::vector<std::pair<uint16_t, uint8_t>>& rows) {
        uint32_t a = kTable;
        for (const auto& [flag, group] : rows) {
            kit::w16(a, flag);
            kit::w8(a + 2, group);
            a += 4;
        }
        kit::w16(a, 0);
    }
    uint32_t page() {
        return kit::call(game::func_800443B0, kit::call(game::operator_new, game::mem::widget::size).u32()).u32();
    }
    static uint32_t list(uint32_t p) { return kit::r32(kit::r32(p + game::mem::widget::class_data)); }
    static std::vector<uint32_t> entries(uint32_t p) {
        const uint32_t d = kit::r32(list(p) + game::mem::widget::class_data);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < kit::r16(d + game::mem::list_data::count); i++) out.push_back(kit::r32(kit::r32(d + game::mem::list_data::entries) + 4 * i));
        return out;
    }
    static std::string text_of(uint32_t e) { return kit::read_string(kit::call(game::WidgetGetText, e).u32()); }
    carttest::Cartridge cart_;
};

// The block read once into a 96-byte buffer that is freed again; the texts restored; an entry
// by name and tag with its A action when its flag is set, the placeholder without tag or action
// when not; the builder's text-172 entry for a block that starts with the marker.
TEST_F(SoundListTest, EntriesFromTheBlock) {
    plant_block({"12 Harbour Song", "7 Night Bells", "300 Old Waltz"});
    g_flags_set = {12, 300};
    const uint32_t before = heap_used();
    const uint32_t p = page();
    ASSERT_EQ(carttest::g_reads.size(), 1u);
    EXPECT_EQ(carttest::g_reads[0].address, kBlockAt);
    EXPECT_EQ(carttest::g_reads[0].length, 96u);
    EXPECT_EQ(carttest::g_reads[0].line, 192u);
    const auto e = entries(p);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(text_of(e[0]), "Harbour Song");
    EXPECT_EQ(kit::r16(e[0] + game::mem::widget::half_5e), 12);
    EXPECT_EQ(kit::r32(e[0] + 0x18), 0x80044AA4u);
    EXPECT_EQ(text_of(e[1]), "?????");
    EXPECT_EQ(kit::r16(e[1] + game::mem::widget::half_5e), 0);
    EXPECT_EQ(kit::r32(e[1] + 0x18), 0u);
    EXPECT_EQ(text_of(e[2]), "Old Waltz");
    EXPECT_EQ(kit::r16(e[2] + game::mem::widget::half_5e), 300);
    kit::call(game::func_800443EC, p, 1);
    EXPECT_EQ(heap_used(), before) << "the page, its list, entries and the block buffer all freed";

    plant_block({});
    const auto empty = entries(page());
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(text_of(empty[0]), "nothing yet");
}

// A on an entry: the sound table searched for the entry's tag; a match opens the system page
// on the sound list next time, starts the group (group, 0, 9) and notes the play; the tag is
// then 2. A number missing from the table, a locked entry and an empty table play nothing.
TEST_F(SoundListTest, AByTheSoundTable) {
    plant_block({"12 Harbour Song", "7 Night Bells", "40 Missing"});
    g_flags_set = {12, 40};
    plant_table({{5, 3}, {12, 9}});
    const uint32_t p = page();
    const uint32_t l = list(p);
    const uint32_t ld_ = kit::r32(l + game::mem::widget::class_data);
    struct Case {
        uint16_t highlight;
        bool plays;
    } cases[] = {{0, true}, {1, false}, {2, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highlight);
        kit::w16(ld_ + game::mem::list_data::highlight, c.highlight);
        kit::w8(0x800D955C, 0);
        kit::w16(0x800DA394, 0);
        rec().clear();
        const uint32_t entry = entries(p)[c.highlight];
        const uint32_t r = kit::call(game::func_80044A3C, 0, p).u32();
        const auto plays = rec_->calls_of("StartSoundGroup");
        EXPECT_EQ(plays.size(), c.plays ? 1u : 0u);
        if (c.plays) { EXPECT_EQ(plays[0].args, (std::vector<uint32_t>{9, 0, 9})); }
        EXPECT_EQ(kit::r8(0x800D955C), c.plays ? 1 : 0);
        EXPECT_EQ(kit::r16(0x800DA394), c.plays ? 1 : 0);
        // The action answers its entry whenever the entry has one, so its tag becomes 2.
        const bool has_action = kit::r32(entry + 0x18) != 0;
        EXPECT_EQ(r, has_action ? entry : 0u);
        if (has_action) { EXPECT_EQ(kit::r16(entry + game::mem::widget::half_5e), 2); }
    }
    kit::w16(kTable, 0);
    rec().clear();
    EXPECT_EQ(kit::call(game::func_80044AA4, 0, entries(p)[0]).u32(), entries(p)[0]);
    EXPECT_TRUE(rec_->calls_of("StartSoundGroup").empty());
}

// Up, down and right go to the list; Start runs the widget's own B.
TEST_F(SoundListTest, CallbacksReachTheList) {
    plant_block({"12 A", "13 B", "14 C"});
    g_flags_set = {12, 13, 14};
    const uint32_t p = page();
    const uint32_t d = kit::r32(list(p) + game::mem::widget::class_data);
    kit::w16(d + game::mem::list_data::highlight, 0);
    kit::call(game::func_80044A00, 0, p);
    kit::call(game::func_80044A00, 0, p);
    EXPECT_EQ(kit::r16(d + game::mem::list_data::highlight), 2);
    kit::call(game::func_800449D0, 0, p);
    EXPECT_EQ(kit::r16(d + game::mem::list_data::highlight), 1);
    const uint32_t w = widget_of(recording_class({16}, [](uint8_t*, recomp_context*) { return 0x44u; }));
    EXPECT_EQ(kit::call(game::func_80044B50, 0, w).u32(), 0x44u);
    EXPECT_EQ(rec_->calls_of("slot 16").size(), 1u);
}

// Crafted blocks: without an end marker the walk stops at the 96th byte; a record whose length
// reaches past the block ends the walk before it is copied.
TEST_F(SoundListTest, CraftedBlocksStayInsideTheBuffer) {
    g_flags_set = {};
    {
        // Records of 1 + 9 bytes fill all 96 bytes (the last one cut): nine whole records.
        std::vector<uint8_t> block;
        while (block.size() < 96) {
            block.push_back(9);
            for (int i = 0; i < 9; i++) block.push_back('1');
        }
        plant_raw(block);
        EXPECT_EQ(entries(page()).size(), 9u);
    }
    {
        std::vector<uint8_t> block = {3, '1', '2', '3', 200};
        plant_raw(block);
        EXPECT_EQ(entries(page()).size(), 1u);
    }
    {
        std::vector<uint8_t> block(96, 0);  // 96 empty records, no marker
        plant_raw(block);
        EXPECT_EQ(entries(page()).size(), 10u) << "the list holds ten";
    }
}

}  // namespace
}  // namespace kittest
