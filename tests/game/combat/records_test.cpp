// The record readers: one golden file record per table, every field of the record checked
// against the file bytes (numbers little-endian, ids of 0 as 0xFFFF, spell ids as indexes of
// the loaded spell records, scaled bytes), and every byte the layout leaves out untouched.
#include <algorithm>
#include <functional>

#include "memory/prelude.h"
#include "characters/characters.h"
#include "game/combat/combat_fixture.h"

namespace combattest {
namespace {

// Fills the records before a reader runs, so a byte that still holds it afterwards is taken as not
// written.
constexpr uint8_t kUnwritten = 0xEE;
// Each table has its own scale, so a reader that loads another table's constant gives a different
// result. A byte times any of these is exact in a float, which lets the tests compare the stored
// bytes and need no tolerance.
constexpr float kEntityScale = 0.5f, kArmourScale = 0.25f, kWeaponScale = 1.5f, kMiscScale = 0.125f;

// The record a reader must make, byte by byte (-1: a byte the reader does not write).
struct Expected {
    // Only a reference: the helpers below fetch file bytes when they are called, so a test has to
    // finish its set() and le() calls on the file before it describes the record.
    const FileRecord& f;
    std::vector<int> bytes;
    Expected(const FileRecord& file, uint32_t size) : f(file), bytes(size, -1) {}
    // Every helper ends here, and at() throws on an offset past the record, so a wrong expectation
    // cannot write outside the vector.
    void raw(uint32_t at, uint32_t v) { bytes.at(at) = static_cast<int>(v & 0xFF); }
    void b(uint32_t at, uint32_t i) { raw(at, f.f(i)); }
    void bs(uint32_t at, uint32_t i, uint32_t n) {
        for (uint32_t k = 0; k < n; k++) b(at + k, i + k);
    }
    // The record keeps numbers high byte first, the reverse of the file: file bytes 0x34, 0x12
    // make 0x1234, stored as 0x12, 0x34.
    void u16(uint32_t at, uint32_t v) {
        raw(at, v >> 8);
        raw(at + 1, v);
    }
    uint32_t le_of(uint32_t i) const { return f.f(i) | f.f(i + 1) << 8; }
    void le(uint32_t at, uint32_t i) { u16(at, le_of(i)); }
    void id(uint32_t at, uint32_t i) { u16(at, le_of(i) == 0 ? 0xFFFF : le_of(i)); }
    // Takes n + 1 record bytes: the file's name has no ending zero of its own that the reader
    // could rely on, so one is added after the n characters.
    void name(uint32_t at, uint32_t n) {
        bs(at, 0, n);
        raw(at + n, 0);
    }
    void f32(uint32_t at, float v) {
        const uint32_t w = game::abi::float_bits(v);
        for (uint32_t k = 0; k < 4; k++) raw(at + k, w >> (24 - 8 * k));
    }
};

class RecordsTest : public DatabaseTest {
protected:
    void SetUp() override {
        // The position in this list is the index a reader must store: 0x0301 gives 0, 0x0302 gives
        // 1 and 0x0303 gives 2.
        DatabaseTest::SetUp();
        // The loaded spell records the readers resolve spell ids with: 0x0301, 0x0302, 0x0303.
        spells_ = plant_spells({0x0301, 0x0302, 0x0303});
        kit::wf32(0x800D2CDC, kEntityScale);
        kit::wf32(0x800D2C08, kArmourScale);
        kit::wf32(0x800D30EC, kWeaponScale);
        kit::wf32(0x800D3018, kMiscScale);
        // Stands in for the cartridge read by copying from files_, so a reader that asks for a
        // wrong address or length also gets wrong bytes to decode.
        rec().at(kRomRead, "RomRead", 6, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t dst = kit::arg_u32(ctx, 0), address = kit::arg_u32(ctx, 1), n = kit::arg_u32(ctx, 2);
            for (uint32_t i = 0; i < n; i++) kit::w8(dst + i, files_.at(address + i));
            return 0u;
        });
    }

    // Puts `file` as record 2 of the file at `base` (after a count field and two records),
    // runs `reader` for record `index` of a header of this table whose records are guard
    // bytes, and checks the RomRead, the offset and the record against `want`.
    void read_and_check(const TableShape& s, GameFunction reader, uint32_t base, const FileRecord& file,
                        const Expected& want, uint32_t tag, uint32_t line) {
        const uint32_t file_size = static_cast<uint32_t>(file.b.size());
        // Skips the 4 bytes in front and two whole records. For the 136-byte entity record this is
        // 4 + 272 = 276.
        const uint32_t offset = 4 + 2 * file_size;
        files_.put(base + offset, file.b);
        // Room for four records, so that record 2 has a neighbour on both sides to catch writes
        // that stray.
        const uint32_t header = kit::alloc(s.header_size), records = kit::alloc(4 * s.size);
        for (uint32_t i = 0; i < 4 * s.size; i++) kit::w8(records + i, kUnwritten);
        kit::w32(header + s.records_at, records);
        // The offset is passed by address because the reader both uses it and moves it on.
        const uint32_t offset_at = kit::alloc(4);
        kit::w32(offset_at, offset);
        // Some tests come here once per case, and the check below wants exactly one read.
        rec().clear();
        kit::call(reader, header, 0x102u, offset_at);  // index 2: only the low byte counts

        const auto reads = rec().calls_of("RomRead");
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].args[0] % 8, 0u);
        EXPECT_EQ(reads[0].args[1], base + offset);
        EXPECT_EQ(reads[0].args[2], file_size);
        EXPECT_EQ(reads[0].args[3], 1u);
        EXPECT_EQ(reads[0].args[4], tag);
        EXPECT_EQ(reads[0].args[5], line);
        // The reader leaves the offset at the following file record, so repeated calls walk
        // through the file. In the entity case 276 becomes 276 + 136 = 412.
        EXPECT_EQ(kit::r32(offset_at), offset + file_size);
        const auto got = kit::read_bytes(records + 2 * s.size, s.size);
        for (uint32_t i = 0; i < s.size; i++) {
            const int expected = want.bytes[i] < 0 ? kUnwritten : want.bytes[i];
            EXPECT_EQ(got[i], expected) << "record byte +0x" << std::hex << i
                                        << (want.bytes[i] < 0 ? " (not written)" : "");
        }
        for (uint32_t i = 0; i < s.size; i++) EXPECT_EQ(kit::r8(records + 1 * s.size + i), kUnwritten) << "record 1";
        for (uint32_t i = 0; i < s.size; i++) EXPECT_EQ(kit::r8(records + 3 * s.size + i), kUnwritten) << "record 3";
    }

    DataFiles files_;
    uint32_t spells_ = 0;
};

TEST_F(RecordsTest, EntityRecord) {
    // The two cases swap which of F[45] and F[46] is zero, and give the ids at 79 and 81 once as
    // zero and once as a small number: 1, 0 is read as 0x0001, while 0, 0 becomes 0xFFFF.
    struct Case {
        uint8_t f45, f46, f79, f80, f81;
    } cases[] = {{0, 9, 0, 0, 0}, {3, 0, 1, 0, 6}};
    for (const Case& c : cases) {
        FileRecord f(136, 0x11);
        f.set(45, c.f45).set(46, c.f46).set(79, c.f79).set(80, c.f80).set(81, c.f81).set(82, 0);
        // Large bytes on purpose: 255 must scale to 127.5, which a signed byte would turn into
        // -0.5, and 201 times 50 no longer fits in one byte.
        f.set(134, 201).set(119, 10).set(121, 255);
        Expected e(f, 128);
        e.le(0x00, 41);
        e.name(0x02, 20);
        e.b(0x17, 40);
        // Two file bytes shrink to two bits, and any value other than zero sets its bit: 0 and 9
        // give 2, 3 and 0 give 1.
        e.raw(0x18, (c.f45 ? 1 : 0) | (c.f46 ? 2 : 0));
        e.b(0x19, 43), e.b(0x1A, 44), e.b(0x1B, 76), e.b(0x1C, 77), e.b(0x1D, 78);
        e.b(0x1E, 97), e.b(0x1F, 114), e.b(0x20, 85), e.b(0x21, 86);
        e.bs(0x22, 47, 12), e.bs(0x2E, 59, 11), e.bs(0x39, 70, 6);
        e.id(0x40, 79), e.id(0x42, 81), e.id(0x44, 83);
        for (uint32_t j = 0; j < 5; j++) e.id(0x46 + 2 * j, 87 + 2 * j);
        e.bs(0x50, 98, 5), e.bs(0x55, 103, 5), e.bs(0x5A, 108, 4);
        e.id(0x5E, 112), e.id(0x60, 115);
        e.b(0x62, 117), e.b(0x63, 118), e.b(0x64, 120);
        // These come from F[119] and F[121], which lie between the plain bytes copied just above,
        // so the reader must not copy 117 to 121 as one run.
        e.f32(0x68, 10 * kEntityScale), e.f32(0x6C, 255 * kEntityScale);
        for (uint32_t j = 0; j < 4; j++) e.id(0x70 + 2 * j, 122 + 2 * j);
        e.bs(0x78, 130, 4);
        // 201 * 50 = 10050, or 0x2742, stored as 0x27, 0x42.
        e.u16(0x7C, 201 * 50);
        e.b(0x7E, 135);
        SCOPED_TRACE(testing::Message() << "F[79..80] = " << int(c.f79) << "," << int(c.f80));
        read_and_check(kEntity, game::ReadEntityRecord, DataFiles::kEntityFile, f, e, 0x800D2CC4, 704);
    }
}

TEST_F(RecordsTest, SpellRecord) {
    FileRecord f(36, 0x23);
    Expected e(f, 38);
    e.le(0x00, 23);
    // The name fills 0x02 to 0x18 and its ending zero takes 0x19. The number that follows the name
    // in the file has moved to the front of the record.
    e.name(0x02, 23);
    e.bs(0x1A, 25, 11);
    read_and_check(kSpell, game::ReadSpellRecord, DataFiles::kSpellFile, f, e, 0x800D3044, 78);
}

TEST_F(RecordsTest, ArmourRecordWithAnUnknownSpell) {
    FileRecord f(48, 0x35);
    // One id that is not among the planted spells and one that is, so the same record shows both
    // results: 0xFF for 0x0399 and index 1 for 0x0302.
    f.le(39, 0x0399).le(43, 0x0302).set(47, 9);
    Expected e(f, 52);
    e.le(0x00, 23);
    e.name(0x02, 23);
    e.b(0x1A, 25);
    e.bs(0x1B, 26, 5);
    e.le(0x20, 31);
    e.bs(0x22, 33, 4);
    e.b(0x26, 37), e.b(0x27, 38);
    e.raw(0x28, 0xFF);  // not in the spell table
    e.b(0x29, 41), e.b(0x2A, 42);
    e.raw(0x2B, 1);
    e.b(0x2C, 45), e.b(0x2D, 46);
    // 9 * 0.25 = 2.25. The two bytes before it, 0x2E and 0x2F, are not written, which leaves the
    // float on a multiple of four.
    e.f32(0x30, 9 * kArmourScale);
    read_and_check(kArmour, game::ReadArmourRecord, DataFiles::kArmourFile, f, e, 0x800D2BF4, 102);
}

// The wanted bytes equal five thirds of F[30], cut to a whole number and held at 255. 2 gives 3.3,
// so 3; 152 gives 253.3, so 253; 153 gives exactly 255; 154 gives 256.7, so 255. Without the cap,
// 200 would give 333 and wrap to 77.
TEST_F(RecordsTest, WeaponRecordAndItsCappedByte) {
    struct Case {
        uint8_t f30, want;
    } cases[] = {{200, 255}, {150, 250}, {2, 3}, {154, 255}, {153, 255}, {152, 253}};
    for (const Case& c : cases) {
        FileRecord f(48, 0x47);
        f.set(30, c.f30).le(39, 0x0303).le(43, 0).set(47, 3);
        Expected e(f, 52);
        e.le(0x00, 21);
        e.name(0x02, 21);
        e.bs(0x18, 23, 4);
        e.le(0x1C, 27);
        e.b(0x1E, 29);
        e.raw(0x1F, c.want);
        e.bs(0x20, 31, 6);
        e.b(0x26, 37), e.b(0x27, 38);
        // A spell id takes two file bytes but its index only one record byte, so from here on the
        // file and record offsets drift apart at each spell.
        e.raw(0x28, 2);
        e.b(0x29, 41), e.b(0x2A, 42);
        e.raw(0x2B, 0xFF);  // no spell
        e.b(0x2C, 45), e.b(0x2D, 46);
        e.f32(0x30, 3 * kWeaponScale);
        SCOPED_TRACE(testing::Message() << "F[30] = " << int(c.f30));
        read_and_check(kWeapon, game::ReadWeaponRecord, DataFiles::kWeaponFile, f, e, 0x800D30D4, 78);
    }
}

TEST_F(RecordsTest, OtherItemRecord) {
    FileRecord f(44, 0x59);
    f.le(35, 0x0301).le(39, 0x0302).set(43, 200);
    Expected e(f, 48);
    e.le(0x00, 20);
    e.name(0x02, 20);
    e.le(0x18, 22);
    e.bs(0x1A, 24, 4);
    e.le(0x1E, 28);
    e.bs(0x20, 30, 3);
    e.b(0x23, 33), e.b(0x24, 34);
    // Index 0 is a real spell, the first one loaded, which is why a missing spell needs 0xFF and
    // cannot be stored as 0.
    e.raw(0x25, 0);
    e.b(0x26, 37), e.b(0x27, 38);
    e.raw(0x28, 1);
    e.b(0x29, 41), e.b(0x2A, 42);
    e.f32(0x2C, 200 * kMiscScale);
    read_and_check(kMisc, game::ReadMiscItemRecord, DataFiles::kMiscFile, f, e, 0x800D3004, 79);
}

TEST_F(RecordsTest, LootRecord) {
    FileRecord f(56, 0x6B);
    Expected e(f, 58);
    e.name(0x00, 20);
    e.le(0x16, 20), e.le(0x18, 22), e.le(0x1A, 24);
    e.b(0x1C, 26), e.b(0x1D, 27);
    e.bs(0x1E, 28, 3);
    e.b(0x21, 31), e.b(0x22, 32), e.b(0x23, 33);
    // Where the six groups start in the file. The first two are 5 bytes long and the other four 3,
    // so the last ends at 53 + 3 = 56, the file record's size.
    const uint32_t starts[] = {34, 39, 44, 47, 50, 53};
    for (uint32_t j = 0; j < 6; j++) {
        e.le(0x24 + 2 * j, starts[j]);
        e.b(0x30 + j, starts[j] + 2);
        // Only the two long groups have these extra bytes; for a later group they would be the
        // start of its neighbour.
        if (j < 2) e.b(0x36 + j, starts[j] + 3), e.b(0x38 + j, starts[j] + 4);
    }
    read_and_check(kLoot, game::ReadLootRecord, DataFiles::kLootFile, f, e, 0x800D2C64, 71);
}

TEST_F(RecordsTest, ShopRecord) {
    FileRecord f(108, 0x7D);
    Expected e(f, 108);
    e.le(0x00, 0);
    // m walks the file while j counts entries: 20 of 5 bytes, then 3 with only the 16-bit number.
    // 2 + 20 * 5 + 3 * 2 = 108 uses up the file record. The reader splits each entry over four
    // arrays, and these fill the record to its last byte as well.
    for (uint32_t j = 0, m = 2; j < 23; j++) {
        e.le(0x02 + 2 * j, m);
        if (j < 20) e.b(0x30 + j, m + 2), e.b(0x44 + j, m + 3), e.b(0x58 + j, m + 4);
        m += j < 20 ? 5 : 2;
    }
    read_and_check(kShop, game::ReadShopRecord, DataFiles::kShopFile, f, e, 0x800D3024, 71);
}

TEST_F(RecordsTest, FigureRecord) {
    FileRecord f(24, 0x8F);
    Expected e(f, 26);
    e.le(0x00, 22);
    e.name(0x02, 22);
    read_and_check(kFigure, game::ReadFigureRecord, DataFiles::kFigureFile, f, e, 0x800D2CA4, 63);
}

// Reading one record again: the number is looked up in the table's list within its count (a
// list byte past the count is no entry), and record k is read from its file offset (armour:
// 8 + 48k, 4 more in the second group; loot: 4 + 56k). An absent number reads nothing.
TEST_F(RecordsTest, ReloadingARecordReadsItsFileRecordAgain) {
    // Placed in the list right after the last counted number, so a search that ignores the count
    // would find it.
    constexpr uint8_t kPastCount = 0x40;
    struct Case {
        const char* what;
        bool armour;
        // Armour is looked up by the low byte alone, so 0x0507 finds 7. Loot compares the full
        // value, so 0x109 must not find 9.
        uint32_t a1;
        int k;  // -1: nothing read
        // Worked from the layout above: loot record 2 is at 4 + 2 * 56 = 116, armour record 1 at 8
        // + 48 = 56, and armour record 3, in the second group, at 8 + 3 * 48 + 4 = 156.
        uint32_t offset;
    } cases[] = {
        {"loot first", false, 5, 0, 4},
        {"loot middle", false, 9, 1, 60},
        {"loot last", false, 0x20, 2, 116},
        {"loot: the whole a1 is compared", false, 0x109, -1, 0},
        {"loot: a list byte past the count", false, kPastCount, -1, 0},
        {"armour first group", true, 0x0507, 1, 56},
        {"armour second group", true, 0x020B, 2, 108},
        {"armour: the number is the id's low byte", true, 0x110D, 3, 156},
        {"armour: a list byte past the total", true, kPastCount, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TableShape& s = c.armour ? kArmour : kLoot;
        const uint32_t header = kit::alloc(s.header_size), records = kit::alloc(4 * s.size);
        for (uint32_t i = 0; i < 4 * s.size; i++) kit::w8(records + i, kUnwritten);
        kit::w32(header + s.records_at, records);
        const std::vector<uint8_t> numbers =
            c.armour ? std::vector<uint8_t>{3, 7, 11, 13, kPastCount} : std::vector<uint8_t>{5, 9, 0x20, kPastCount};
        for (std::size_t i = 0; i < numbers.size(); i++) kit::w8(s.list + static_cast<uint32_t>(i), numbers[i]);
        if (c.armour) {
            kit::w8(header + 2, 4);  // the total
            // With a first group of 2, records 0 and 1 belong to it, and records 2 and 3 get the 4
            // extra bytes.
            kit::w8(header + 0, 2);  // the first group's size
        } else {
            kit::w8(header + 0, 3);
        }
        rec().clear();
        kit::call(c.armour ? game::ReloadArmourRecord : game::ReloadLootRecord, header, c.a1);

        const auto reads = rec().calls_of("RomRead");
        if (c.k < 0) {
            EXPECT_TRUE(reads.empty());
            for (uint32_t i = 0; i < 4 * s.size; i++) ASSERT_EQ(kit::r8(records + i), kUnwritten) << i;
            continue;
        }
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].args[1], (c.armour ? DataFiles::kArmourFile : DataFiles::kLootFile) + c.offset);
        // Exactly record k may change. What was written is not compared here, only which of the
        // four records was touched.
        for (uint32_t j = 0; j < 4; j++) {
            const auto got = kit::read_bytes(records + j * s.size, s.size);
            const bool written = std::any_of(got.begin(), got.end(), [](uint8_t b) { return b != kUnwritten; });
            EXPECT_EQ(written, static_cast<int>(j) == c.k) << "record " << j;
        }
    }
}

TEST_F(RecordsTest, IdsOfNoneAndSharedBodies) {
    const uint32_t two = kit::alloc(4);
    struct Case {
        uint8_t lo, hi;
        // The last case has its top bit set and must come back sign-extended: 0x9234 is -28108 as
        // a 16-bit number. The zero id is the one that turns into -1.
        int32_t v0;
    } cases[] = {{0, 0, -1}, {1, 0, 1}, {0x34, 0x12, 0x1234}, {0x34, 0x92, static_cast<int16_t>(0x9234)}};
    for (const Case& c : cases) {
        kit::w8(two, c.lo);
        kit::w8(two + 1, c.hi);
        EXPECT_EQ(kit::call(game::ReadRomIdOrNone, two).s32(), c.v0);
    }
    // Several game addresses share one host function, so each is looked up in the function table
    // and then also called through its address.
    for (uint32_t address : {0x8006BDBCu, 0x800BED98u, 0x800BFE3Cu, 0x800BEC10u}) {
        EXPECT_EQ(recomp::get_function(address), game::ReturnMinusOne) << std::hex << address;
        EXPECT_EQ(kit::call(address).s32(), -1);
    }
    EXPECT_EQ(recomp::get_function(0x8007B714), game::ReleaseItem);
    EXPECT_EQ(recomp::get_function(0x8006E0F0), game::ReleaseItem);
}

}  // namespace
}  // namespace combattest
