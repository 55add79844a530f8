// The game's card wrappers: the accessory fallbacks of opening a card, the name
// conversions, and presence.
#include "game/pfs/pfs_fixture.h"
#include "memory/memory.h"

namespace {
using namespace pfstest;

// The fallbacks run only when the first init answers 11. Rumble is then tried, transfer only if
// rumble fails, and init runs once more in either case. The result is 11 if one of the accessories
// answered 0, and 10 if neither did.
TEST_F(PfsTest, OpeningACardFallsBackThroughTheOtherAccessories) {
    struct Case {
        uint32_t first, rumble, transfer;
        uint32_t result;
        std::vector<std::string> calls;
    };
    // A 9 marks an answer that must not be asked for, as the call list of its row shows. In the
    // last row rumble gives 11 and transfer 4, yet the result is 10, so neither code is passed on.
    const Case cases[] = {
        {0, 9, 9, 0, {"init"}},
        {1, 9, 9, 1, {"init"}},
        {10, 9, 9, 10, {"init"}},
        {11, 0, 9, 11, {"init", "rumble", "init"}},
        {11, 1, 0, 11, {"init", "rumble", "transfer", "init"}},
        {11, 11, 4, 10, {"init", "rumble", "transfer", "init"}},
    };
    for (const Case& c : cases) {
        kit::Recorder r;
        int inits = 0;
        // Only the first init gives the row's answer. The repeat gives 0x1234, which no row
        // expects, so a result taken from the second init would fail the test.
        r.at(0x800BC4C0, "init", 3, [&](uint8_t*, recomp_context*) { return inits++ == 0 ? c.first : 0x1234u; });
        r.at(0x800BA324, "rumble", 3, [&](uint8_t*, recomp_context*) { return c.rumble; });
        r.at(0x800B8680, "transfer", 3, [&](uint8_t*, recomp_context*) { return c.transfer; });
        EXPECT_EQ(game(game::OpenControllerPak, 2u), c.result) << c.first << " " << c.rumble << " " << c.transfer;
        EXPECT_EQ(r.names(), c.calls);
        for (const auto& call : r.calls())
            EXPECT_EQ(call.args, (std::vector<uint32_t>{game::mem::controller_serial_queue, pfs_of(2), 2}));
    }
}

TEST_F(PfsTest, NamesConvertBetweenTextAndCardCodes) {
    struct Case {
        std::string text;
        uint32_t count;
        Bytes codes;
    };
    // Letters count up from A = 26 and digits from 0 = 16, so L is 26 + 11 = 37. The last row is
    // cut at the count with no closing 0.
    const Case cases[] = {
        {"AZ09", 4, {26, 51, 16, 25}},
        {"A B", 6, {26, 15, 27, 0, 0, 0}},   // shorter than the count: 0
        {"a~", 3, {15, 15, 0}},              // not in the table: 15
        {"?@", 2, {64, 65}},
        {"LONGER", 3, {37, 40, 39}},
    };
    for (const Case& c : cases) {
        const uint32_t out = kit::alloc(16), text = kit::alloc_string(c.text);
        kit::write_bytes(out, Bytes(16, 0xEE).data(), 16);
        game(game::PakCodesFromText, out, text, c.count);
        EXPECT_EQ(kit::read_bytes(out, c.count), c.codes) << c.text;
        EXPECT_EQ(kit::r8(out + c.count), 0xEE) << "nothing past the count";
    }
    // Five of the six codes are converted: 66 and 255 are outside the table and become '*', 15 is
    // a space and 0x41 (65) is '@'. A closing 0 follows at index 5, so the output needs count + 1
    // bytes.
    const Bytes codes = {26, 66, 15, 255, 0x41, 0};
    const uint32_t in = kit::alloc(8), out = kit::alloc(16);
    kit::write_bytes(in, codes.data(), codes.size());
    kit::write_bytes(out, Bytes(16, 0xEE).data(), 16);
    game(game::PakTextFromCodes, out, in, 5u);
    EXPECT_EQ(kit::read_bytes(out, 7), (Bytes{'A', '*', ' ', '*', '@', 0, 0xEE}));
}

TEST_F(PfsTest, ACardIsPluggedOnlyIntoTheFirstController) {
    for (uint32_t channel = 0; channel < 4; channel++)
        EXPECT_EQ(game(game::IsPakPlugged, channel), channel == 0 ? 1u : 0u) << channel;
}

TEST_F(PfsTest, WrapperFailuresClearTheirOutputs) {
    ASSERT_EQ(init(), 0u);
    const uint32_t free = kit::alloc(4), file = kit::alloc(4);
    // The filler differs from both expected values, 31488 and 0, so each check proves that the
    // call wrote its output.
    kit::w16(free, 0xBEEF);
    EXPECT_EQ(game(game::PakGetFreeBytes, free, 0u), 0u);
    EXPECT_EQ(kit::r16(free), 31488);
    // The second controller's handle as if a card had been there.
    kit::write_bytes(pfs_of(1), kit::read_bytes(handle, game::mem::pfs_handle::size).data(), game::mem::pfs_handle::size);
    // The copied bytes carry the first handle's channel, so it has to be set to 1 for the call to
    // reach the second controller.
    kit::w32(pfs_of(1) + game::mem::pfs_handle::channel, 1);
    kit::w16(free, 0xBEEF);
    EXPECT_EQ(game(game::PakGetFreeBytes, free, 1u), 1u) << "no card on the second controller";
    EXPECT_EQ(kit::r16(free), 0);
    const uint32_t name = kit::alloc_string("GONE"), ext = kit::alloc_string("A");
    kit::w8(file, 0xEE);
    EXPECT_EQ(game(game::PakFindFile, file, name, ext, 0x3430u, 0x4E4D5645u, 0u), 5u);
    EXPECT_EQ(kit::r8(file), 0);
    ASSERT_EQ(game(game::PakCreateFile, file, name, ext, 0x3430u, 0x4E4D5645u, 256u, 0u), 0u);
    // The file found is number 0, the same value a failed search leaves, so only the return code
    // tells them apart. The filler shows that the search stored it.
    kit::w8(file, 0xEE);
    EXPECT_EQ(game(game::PakFindFile, file, name, ext, 0x3430u, 0x4E4D5645u, 0u), 0u);
    EXPECT_EQ(kit::r8(file), 0);
    const uint32_t other = kit::alloc_string("GONF");
    EXPECT_EQ(game(game::PakFindFile, file, other, ext, 0x3430u, 0x4E4D5645u, 0u), 5u) << "names are compared";
}

}  // namespace
