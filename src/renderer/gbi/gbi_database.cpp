// The known microcode versions and the signature rows this program ships. The rows of
// every version whose command set the game side uses are here, with a few of the F3D and
// F3DEX families; the remaining rows are added the same way once their hashes are known
// (an all-ones hash prints the digest of a segment at the row's size).
#include "gbi/gbi_manager.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Prism {

namespace {

// Holds the list of microcode versions and builds the database that ties segment digests to them.
// builtIn goes through a table of shipped rows and sends each to addTextSignature or
// addDataSignature, which share insertSorted. There findDescription resolves the version names
// into pointers into the list, and the finished row goes into a table kept in order of size. The
// list and the database are function-local statics, built on first use, so those pointers stay
// good while the database exists.
constexpr GBIFlags none{};
// Flags are given by position, so these constants depend on the field order of GBIFlags. The
// compound ones are unions of the single ones: LXNoN sets the first and second flag, LXRej the
// first and third, NoNH the second and fourth.
constexpr GBIFlags LX{1, 0, 0, 0};
constexpr GBIFlags NoN{0, 1, 0, 0};
constexpr GBIFlags LXNoN{1, 1, 0, 0};
constexpr GBIFlags LXRej{1, 0, 1, 0};
constexpr GBIFlags Rej{0, 0, 1, 0};
constexpr GBIFlags H{0, 0, 0, 1};
constexpr GBIFlags NoNH{0, 1, 0, 1};

}  // namespace

// An entry gives a version's name, the kind that selects its command set, its flags and one
// further number. The name is the key that signature rows use, so it must be unique:
// findDescription stops at the first match, and a second entry of the same name would never be
// found. Renaming an entry means changing the shipped rows that mention it too, or builtIn throws.
// An entry needs no signature row: the kind 0 versions at the end have none in the table below.
const std::vector<GBIDescription>& GBIDatabase::descriptions() {
    // The list must not grow after it is built: signature rows keep pointers to its elements, and
    // a vector that reallocates moves them. Building the database calls this function, so the list
    // is complete before the database is, and by the rules for statics it is destroyed after it.
    static const std::vector<GBIDescription> list = {
        {"2.0D, 04-01-96 (F3D SDK 2.0E)", 2, none, 0},
        {"2.0D, 04-01-96 (F3D SDK 2.0F)", 2, none, 0},
        {"2.0G, 09-30-96 (F3D SDK Unknown)", 2, none, 0},
        {"2.0H, 02-12-97 (F3D SDK Unknown)", 2, none, 0},
        {"2.0D, 04-01-96 (F3D.fifo SDK 2.0E)", 2, none, 0},
        {"2.0D, 04-01-96 (F3D Blast Corps)", 2, none, 0},
        {"2.0D, 04-01-96 (F3D.fifo SM64)", 2, none, 0},
        {"2.0H, 02-12-97 (F3D.fifo SM64 SH/iQue)", 2, none, 0},
        {"2.0D, 04-01-96 (F3D.fifo SDK 2.0F)", 2, none, 0},
        {"2.0G, 09-30-96 (F3D Freaky Boy Proto)", 2, none, 0},
        {"2.0D, 04-01-96 (F3D WG 3D Hockey)", 2, none, 0},
        {"2.0D, 04-01-96 (F3D.NoN SDK 2.0E)", 2, NoN, 0},
        {"2.0G, 09-30-96 (F3D.NoN SDK Unknown)", 2, NoN, 0},
        {"2.0D, 04-01-96 (F3D.NoN.fifo SDK 2.0E)", 2, NoN, 0},
        {"SW Version: 2.0G, 09-30-96 (GE007)", 3, none, 0},
        {"SW Version: Unknown (PD)", 4, none, 0},
        {"SW Version: 2.0D, 04-01-96 (Wave Race)", 5, none, 0},
        {"F3DEX 0.95", 6, none, 0},
        {"F3DEX 0.96", 6, none, 0},
        {"F3DEX 1.00", 6, none, 0},
        {"F3DEX 1.21", 6, none, 0},
        {"F3DEX 1.23 (Variant)", 6, none, 0},
        {"F3DEX 1.21 (Variant)", 6, none, 0},
        {"F3DEX 1.23", 6, none, 0},
        {"F3DLX 0.95", 6, LX, 0},
        {"F3DLX 1.21", 6, LX, 0},
        {"F3DLX 1.23 (Variant)", 6, LX, 0},
        {"F3DLX 1.22", 6, LX, 0},
        {"F3DLX 1.23", 6, LX, 0},
        {"F3DLX.NoN 1.00", 6, LXNoN, 0},
        {"F3DLX.NoN 1.21", 6, LXNoN, 0},
        {"F3DLX.NoN 1.23 (Variant)", 6, LXNoN, 0},
        {"F3DLX.NoN 1.23", 6, LXNoN, 0},
        {"F3DLP 0.96.Rej", 6, LXRej, 0},
        {"F3DLX 1.21.Rej", 6, LXRej, 0},
        {"F3DLP 1.21.Rej", 6, LXRej, 0},
        {"F3DLX 1.23.Rej", 6, LXRej, 0},
        {"F3DLX 1.23.Rej (Variant)", 6, LXRej, 0},
        {"F3DLP 1.23.Rej", 6, LXRej, 0},
        {"F3DEX.NoN 0.96", 6, NoN, 0},
        {"F3DEX.NoN 1.00", 6, NoN, 0},
        {"F3DEX.NoN 1.21", 6, NoN, 0},
        {"F3DEX.NoN 1.22", 6, NoN, 0},
        {"F3DEX.NoN 1.23 (Variant)", 6, NoN, 0},
        {"F3DEX.NoN 1.21 (Variant)", 6, NoN, 0},
        {"F3DEX.NoN 1.22 (Variant)", 6, NoN, 0},
        {"F3DEX.NoN 1.23", 6, NoN, 0},
        {"F3DEX2.fifo 2.03", 7, none, 0},
        {"F3DEX2.fifo 2.04", 7, none, 0},
        {"F3DEX2.fifo 2.05", 7, none, 0},
        {"F3DEX2.fifo 2.06", 7, none, 0},
        {"F3DEX2.fifo 2.07", 7, none, 0},
        {"F3DEX2.fifo 2.08", 7, none, 0},
        {"F3DEX2.xbus 2.05", 7, none, 0},
        {"F3DEX2.xbus 2.07", 7, none, 0},
        {"F3DEX2.xbus 2.08", 7, none, 0},
        {"F3DEX2.fifo 2.04H", 7, H, 0},
        {"F3DLX2.fifo 2.03.Rej", 7, LXRej, 0},
        {"F3DLX2.fifo 2.05.Rej", 7, LXRej, 0},
        {"F3DLX2.fifo 2.06.Rej", 7, LXRej, 0},
        {"F3DLX2.fifo 2.08.Rej", 7, LXRej, 0},
        {"F3DLX2.xbus 2.07.Rej", 7, LXRej, 0},
        {"F3DLX2.xbus 2.08.Rej", 7, LXRej, 0},
        {"F3DEX2.NoN.fifo 2.03", 7, NoN, 0},
        {"F3DEX2.NoN.fifo 2.04", 7, NoN, 0},
        {"F3DEX2.NoN.fifo 2.05", 7, NoN, 0},
        {"F3DEX2.NoN.fifo 2.06", 7, NoN, 0},
        {"F3DEX2.NoN.fifo 2.07", 7, NoN, 0},
        {"F3DEX2.NoN.fifo 2.08", 7, NoN, 0},
        {"F3DEX2.NoN.xbus 2.06", 7, NoN, 0},
        {"F3DEX2.NoN.xbus 2.08", 7, NoN, 0},
        {"F3DEX2.NoN.fifo 2.08H", 7, NoNH, 0},
        {"F3DEX2.fifo 2.05.Rej", 7, Rej, 0},
        {"F3DEX2.fifo 2.06.Rej", 7, Rej, 0},
        {"F3DEX2.fifo 2.08.Rej", 7, Rej, 0},
        {"F3DEX2.fifo 2.08 (POSLIGHT)", 7, none, 1},
        {"F3DZEX2.NoN.fifo 2.06H", 8, NoN, 0},
        {"F3DZEX2.NoN.fifo 2.08I", 8, NoN, 1},
        {"F3DZEX2.NoN.fifo 2.08J", 8, NoN, 1},
        {"S2DEX 1.03", 9, none, 0},
        {"S2DEX 1.05", 9, none, 0},
        {"S2DEX 1.06", 9, none, 0},
        {"S2DEX 1.07", 9, none, 0},
        {"S2DEX2.fifo 2.04", 10, none, 0},
        {"S2DEX2.fifo 2.05", 10, none, 0},
        {"S2DEX2.fifo 2.06", 10, none, 0},
        {"S2DEX2.fifo 2.07", 10, none, 0},
        {"S2DEX2.fifo 2.05 [Safe]", 10, none, 0},
        {"S2DEX2.fifo 2.08", 10, none, 0},
        {"S2DEX2.xbus 2.06", 10, none, 0},
        {"S2DEX2.xbus 2.08", 10, none, 0},
        {"L3DEX2.fifo 2.05", 11, none, 0},
        {"L3DEX2.fifo 2.08", 11, none, 0},
        {"F3DTEX/A 1.23", 0, none, 0},
        {"F3DAM2.fifo 2.05", 0, none, 0},
        {"F3DEX2.fifo 2.08 (Cruis'n Exotica)", 0, none, 0},
        {"2.0H, 02-12-97 (S2D)", 0, none, 0},
        {"2.0H, 02-12-97 (S2D Variant)", 0, none, 0},
        {"2.0H, 02-12-97 (S2D.fifo)", 0, none, 0},
        {"2.0H, 02-12-97 (S2D.fifo Variant)", 0, none, 0},
        {"2.0D, 04-01-96 (L3D Blast Corps)", 0, none, 0},
        {"L3DEX 1.00", 0, none, 0},
        {"L3DEX 1.21", 0, none, 0},
        {"L3DEX 1.23 (Variant)", 0, none, 0},
        {"L3DEX 1.23", 0, none, 0},
        {"L3DEX2.fifo 2.05 (Acclaim)", 0, none, 0},
        {"ZSortp 0.33", 0, none, 0},
        {"F3DFLX2.fifo 2.03F.ReJ", 0, LXRej, 0},
        {"2.0D, 04-01-96 (F3D.NoN SDK Unknown)", 0, NoN, 0},
        {"F3DEX2.NoN.fifo 2.05 (Acclaim)", 0, NoN, 0},
    };
    return list;
}

namespace {

// One line of the shipped table, in the form it is written by hand: versions are still names here,
// and become pointers only when insertSorted turns the line into a MicrocodeSignature.
struct ShippedRow {
    bool text;
    uint32_t size;
    uint64_t hash;
    // An initializer_list does not own its elements. The names stay readable because the rows are
    // static and the arrays behind their braces live as long as they do; a copy of a row would
    // still point at the original's array.
    std::initializer_list<std::string_view> candidates;
};

}  // namespace

// The first call builds the database and later calls return the same object; the language makes
// concurrent first calls wait for one another. If a row names an unknown version, the exception
// leaves through here and the static stays unbuilt, so the next call tries again.
const GBIDatabase& GBIDatabase::builtIn() {
    static const GBIDatabase database = [] {
        // A row lists several candidates where versions share the same digest, and the other
        // segment may then tell them apart. The first text row fits both F3DEX2.fifo 2.05.Rej and
        // 2.06.Rej, while the data rows of size 0x410 have a separate digest for each. It also
        // happens the other way round: the data digest shared by two F3D.fifo versions at size
        // 0x800 names both. Dropping a candidate from a shared row would make that version look
        // excluded.
        static const ShippedRow rows[] = {
            {true, 0x1188, 0x462D273E7C98CAC7ull, {"F3DEX2.fifo 2.05.Rej", "F3DEX2.fifo 2.06.Rej"}},
            {true, 0x1188, 0x4AEEB7B9E57E2D2Eull, {"F3DLX2.fifo 2.03.Rej"}},
            {true, 0x1188, 0x5235C026EC14B4FBull, {"F3DLX2.fifo 2.08.Rej"}},
            {true, 0x1188, 0x87A4C67F1885E875ull, {"F3DLX2.fifo 2.05.Rej", "F3DLX2.fifo 2.06.Rej"}},
            {true, 0x1188, 0xB9FBB8E71F72B596ull, {"F3DEX2.fifo 2.08.Rej"}},
            {true, 0x1190, 0x60B6BA671EE6F1F6ull, {"L3DEX2.fifo 2.08"}},
            {true, 0x1190, 0xA2F9906594260FD4ull, {"L3DEX2.fifo 2.05"}},
            {true, 0x1198, 0x3B23DFF75831391Cull, {"F3DLX2.xbus 2.07.Rej"}},
            {true, 0x1198, 0xD5E0AABE069BA75Cull, {"F3DLX2.xbus 2.08.Rej"}},
            {true, 0x1370, 0xB15C4DE0C3534F47ull, {"F3DEX2.fifo 2.03"}},
            {true, 0x1370, 0xCFCF197526613F82ull, {"F3DEX2.NoN.fifo 2.03"}},
            {true, 0x1390, 0x0856C0CA45B9ABC4ull, {"F3DEX2.NoN.fifo 2.05"}},
            {true, 0x1390, 0x0B8FE363267ADCB4ull, {"F3DEX2.fifo 2.06"}},
            {true, 0x1390, 0x150739719E00ADD0ull, {"F3DEX2.NoN.fifo 2.06"}},
            {true, 0x1390, 0x15C2462591E78D2Bull, {"F3DEX2.fifo 2.04H"}},
            {true, 0x1390, 0x1A24186AD41D2568ull, {"F3DZEX2.NoN.fifo 2.06H"}},
            {true, 0x1390, 0x35D374BE816BC7DAull, {"F3DEX2.NoN.fifo 2.08H"}},
            {true, 0x1390, 0x4C12DAE0534D7135ull, {"F3DEX2.NoN.fifo 2.08"}},
            {true, 0x1390, 0x8C1C9814E75E1B4Bull, {"F3DEX2.fifo 2.07"}},
            {true, 0x1390, 0xA4686FA3C97AD3CCull, {"F3DEX2.NoN.fifo 2.07"}},
            {true, 0x1390, 0xBA192DFA28437D3Dull, {"F3DEX2.fifo 2.05"}},
            {true, 0x1390, 0xCF55FAE288BFE48Dull, {"F3DEX2.fifo 2.08"}},
            {true, 0x1390, 0xDF624201BC21895Eull, {"F3DEX2.NoN.fifo 2.04"}},
            {true, 0x1390, 0xF2931E7E69049A7Aull, {"F3DEX2.fifo 2.04"}},
            {true, 0x13A0, 0x0A4F40D3A58CB674ull, {"F3DEX2.xbus 2.07"}},
            {true, 0x13A0, 0x2DAE911B08F94FCFull, {"F3DEX 0.96", "F3DEX 1.00"}},
            {true, 0x13A0, 0x9BF34794D785E01Bull, {"F3DEX2.NoN.xbus 2.08"}},
            {true, 0x13A0, 0xA7B96A2FC8C94E60ull, {"F3DEX2.xbus 2.08"}},
            {true, 0x13A0, 0xBA58701614D1A902ull, {"F3DEX2.NoN.xbus 2.06"}},
            {true, 0x13A0, 0xD734CFD78F6CCD45ull, {"F3DEX2.xbus 2.05"}},
            {true, 0x13F8, 0x7D8EB8BDCAE7DF81ull, {"2.0H, 02-12-97 (F3D.fifo SM64 SH/iQue)", "2.0D, 04-01-96 (F3D.fifo SDK 2.0F)", "2.0G, 09-30-96 (F3D Freaky Boy Proto)"}},
            {true, 0x1400, 0x34EAA6E921BCF1B2ull, {"2.0D, 04-01-96 (F3D SDK 2.0F)", "2.0G, 09-30-96 (F3D SDK Unknown)", "2.0H, 02-12-97 (F3D SDK Unknown)"}},
            {true, 0x1408, 0x9C0926F5E466BE70ull, {"2.0D, 04-01-96 (F3D SDK 2.0E)"}},
            {true, 0x1630, 0x4588323F6F7E7720ull, {"F3DEX2.fifo 2.08 (POSLIGHT)"}},
            {true, 0x1630, 0x7502444D3DDBD4BFull, {"F3DZEX2.NoN.fifo 2.08J"}},
            {true, 0x1630, 0xF5EE0949F308CFE3ull, {"F3DZEX2.NoN.fifo 2.08I"}},
            {true, 0x18C0, 0x252C09A4BBB2F9D3ull, {"S2DEX2.fifo 2.05 [Safe]"}},
            {true, 0x18C0, 0x7F6DEA6A33FF67BDull, {"S2DEX2.fifo 2.05", "S2DEX2.fifo 2.06", "S2DEX2.fifo 2.07"}},
            {true, 0x18C0, 0x9300F34F3B438634ull, {"S2DEX2.fifo 2.08"}},
            {true, 0x18C0, 0xB524D27BED87DE3Aull, {"S2DEX2.fifo 2.04"}},
            {true, 0x18D0, 0x1B84EB8DEF3DC2E7ull, {"S2DEX2.xbus 2.06"}},
            {true, 0x18D0, 0xDD4DDB087A3CAC5Eull, {"S2DEX2.xbus 2.08"}},
            {false, 0x390, 0x01DE3936615B8C9Cull, {"S2DEX2.fifo 2.05 [Safe]"}},
            {false, 0x390, 0x123C6688307483B6ull, {"S2DEX2.xbus 2.06"}},
            {false, 0x390, 0x4143792286C20CFFull, {"S2DEX2.xbus 2.08"}},
            {false, 0x390, 0x47829093527F366Bull, {"S2DEX2.fifo 2.05"}},
            {false, 0x390, 0x507670688A6E0671ull, {"S2DEX2.fifo 2.06"}},
            {false, 0x390, 0x50EF0DFBD3A8CD0Full, {"S2DEX2.fifo 2.08"}},
            {false, 0x390, 0xB0FA15F7CFBB1978ull, {"S2DEX2.fifo 2.07"}},
            {false, 0x390, 0xB3108E4928CB6B1Dull, {"S2DEX2.fifo 2.04"}},
            {false, 0x3F0, 0x58F659DEBA493C69ull, {"L3DEX2.fifo 2.05"}},
            {false, 0x3F0, 0xE261C98A63863DB4ull, {"L3DEX2.fifo 2.08"}},
            {false, 0x410, 0x14F9D11C0F58AFB5ull, {"F3DEX2.fifo 2.08.Rej"}},
            {false, 0x410, 0x25A00931C3C2A573ull, {"F3DLX2.fifo 2.08.Rej"}},
            {false, 0x410, 0x2869DC3116DEA560ull, {"F3DLX2.xbus 2.08.Rej"}},
            {false, 0x410, 0x47BA278DD7DB79EBull, {"F3DLX2.fifo 2.06.Rej"}},
            {false, 0x410, 0x7BF113F398B8301Cull, {"F3DLX2.fifo 2.05.Rej"}},
            {false, 0x410, 0x9AB5B5144A3BD300ull, {"F3DEX2.fifo 2.05.Rej"}},
            {false, 0x410, 0xCE0DAA8259433956ull, {"F3DLX2.xbus 2.07.Rej"}},
            {false, 0x410, 0xD3135F48A08C1982ull, {"F3DEX2.fifo 2.06.Rej"}},
            {false, 0x410, 0xE967951D7760E73Cull, {"F3DLX2.fifo 2.03.Rej"}},
            {false, 0x420, 0x002D7FA254ABD8E7ull, {"F3DZEX2.NoN.fifo 2.08I"}},
            {false, 0x420, 0x1D0B2B02F7C09D84ull, {"F3DEX2.xbus 2.07"}},
            {false, 0x420, 0x2E3B70A49807BF89ull, {"F3DEX2.NoN.fifo 2.04"}},
            {false, 0x420, 0x38FF0FE9D7CFBD34ull, {"F3DEX2.NoN.fifo 2.03"}},
            {false, 0x420, 0x3BE3FAD9073FEB78ull, {"F3DEX2.NoN.fifo 2.08"}},
            {false, 0x420, 0x3BF767E62B44ABC6ull, {"F3DEX2.fifo 2.03"}},
            {false, 0x420, 0x3D4CAB9C82AD3772ull, {"F3DEX2.fifo 2.08"}},
            {false, 0x420, 0x3E29DC0570E8B835ull, {"F3DEX2.NoN.xbus 2.06"}},
            {false, 0x420, 0x4484B6D3398C3B6Cull, {"F3DEX2.fifo 2.04H"}},
            {false, 0x420, 0x58BA836DE5C3B968ull, {"F3DEX2.xbus 2.05"}},
            {false, 0x420, 0x5FB335C8CDF86F48ull, {"F3DEX2.xbus 2.08"}},
            {false, 0x420, 0x6069A2803CB39E66ull, {"F3DZEX2.NoN.fifo 2.08J"}},
            {false, 0x420, 0x806BEAF49F944E89ull, {"F3DEX2.NoN.fifo 2.07"}},
            {false, 0x420, 0x8309F513B20C9040ull, {"F3DEX2.NoN.xbus 2.08"}},
            {false, 0x420, 0xB2C65790C7A8D338ull, {"F3DEX2.fifo 2.04"}},
            {false, 0x420, 0xB411ADC06FAA9D83ull, {"F3DEX2.fifo 2.08 (POSLIGHT)"}},
            {false, 0x420, 0xD415349186DC365Cull, {"F3DEX2.NoN.fifo 2.06"}},
            {false, 0x420, 0xD4619CEDD1213E15ull, {"F3DEX2.fifo 2.06"}},
            {false, 0x420, 0xE3E5C20BC750105Eull, {"F3DZEX2.NoN.fifo 2.06H"}},
            {false, 0x420, 0xE57A61CA7770A4EAull, {"F3DEX2.NoN.fifo 2.05"}},
            {false, 0x420, 0xE762274AB4B747CDull, {"F3DEX2.NoN.fifo 2.08H"}},
            {false, 0x420, 0xF71B0A57D680F2B3ull, {"F3DEX2.fifo 2.05"}},
            {false, 0x420, 0xF8649121FAB40A06ull, {"F3DEX2.fifo 2.07"}},
            {false, 0x800, 0x1D53DE103B933358ull, {"F3DEX 0.96"}},
            {false, 0x800, 0x276AC049785A7E70ull, {"2.0D, 04-01-96 (F3D.fifo SM64)", "2.0D, 04-01-96 (F3D.fifo SDK 2.0E)"}},
            {false, 0x800, 0x49651E384B48F694ull, {"2.0D, 04-01-96 (F3D SDK 2.0F)"}},
            {false, 0x800, 0xCE617F2A645340F4ull, {"F3DEX 1.00"}},
            {false, 0x800, 0xEEB10D73400213B3ull, {"2.0D, 04-01-96 (F3D SDK 2.0E)"}},
        };
        GBIDatabase db;
        // The rows may stand in any order of size, since insertion sorts them. Among rows of equal
        // size, the order written here is the order they keep in the database.
        for (const ShippedRow& row : rows) {
            // Text and data rows go to separate tables, so a digest of one segment is not compared
            // with rows meant for the other, even at equal sizes.
            if (row.text) {
                db.addTextSignature(row.size, row.hash, row.candidates);
            } else {
                db.addDataSignature(row.size, row.hash, row.candidates);
            }
        }
        // Handing the database out by value keeps the candidate pointers valid: they lead into the
        // list of descriptions, not into db.
        return db;
    }();
    return database;
}

// Walks the list from the start and compares whole names, case included: "F3DEX2.fifo 2.05" does
// not match the entry "F3DEX2.fifo 2.05.Rej". The pointer returned belongs to the static list and
// must not be freed. An unknown name gives null, which the caller has to check.
const GBIDescription* GBIDatabase::findDescription(std::string_view name) {
    for (const GBIDescription& d : descriptions()) {
        if (name == d.name) return &d;
    }
    return nullptr;
}

// Builds the complete row before touching the table, so an unknown name leaves the table as it
// was. Rows are not checked for duplicates: adding the same size and hash twice gives two rows.
void GBIDatabase::insertSorted(std::vector<MicrocodeSignature>& table, uint32_t size, uint64_t hash,
                               std::initializer_list<std::string_view> candidates) {
    MicrocodeSignature row;
    row.size = size;
    row.hash = hash;
    for (std::string_view name : candidates) {
        const GBIDescription* d = findDescription(name);
        // A misspelt version stops the build of the database with its name in the message, instead
        // of leaving a null candidate for a later reader to follow.
        if (d == nullptr) throw std::invalid_argument("unknown microcode version: " + std::string(name));
        row.candidates.push_back(d);
    }
    // Finds the first row of a greater size, so a new row lands after those of its own size:
    // 0x1190 put into 0x1188, 0x1190, 0x1370 goes just before 0x1370. The search needs a table
    // already sorted by size, and inserting at this place keeps it so. The hash plays no part in
    // the order. With an empty table, or no greater size, the place is the end.
    auto at = std::upper_bound(table.begin(), table.end(), size,
                               [](uint32_t s, const MicrocodeSignature& r) { return s < r.size; });
    // Inserting shifts later rows and may reallocate, so references and iterators into the table
    // do not survive an addition. The move hands over the candidate list without copying it.
    table.insert(at, std::move(row));
}

// Size and hash must describe the text segment; nothing here can tell if a data digest is passed
// by mistake. Throws, as insertSorted does, on an unknown name.
void GBIDatabase::addTextSignature(uint32_t size, uint64_t hash, std::initializer_list<std::string_view> candidates) {
    insertSorted(text_, size, hash, candidates);
}

// The same insertion for the data segment's table, with the same demands on the names.
void GBIDatabase::addDataSignature(uint32_t size, uint64_t hash, std::initializer_list<std::string_view> candidates) {
    insertSorted(data_, size, hash, candidates);
}

}  // namespace Prism
