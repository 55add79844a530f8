// Map data, the view's geometry and the party's place as damage or a mod could leave them:
// pages, found flags and pictures at random, ends missing, NaN and infinite floats. Nothing
// stops, widgets take the game's own conversion of the floats, the 24-byte field of found
// flags is never written past, and every widget and icon made is released again.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "game/hud/areas_fixture.h"
#include "fuzz.h"
#include "recomp/float_conv.h"

namespace fieldhud {
namespace {

class MapDataBadInputTest : public AreasTest {
protected:
    static constexpr uint32_t kView = 0x800D9598;
    // The icons go to the free queue, as the view's icon release does, and the queue is drained.
    void release_everything() {
        for (uint32_t list : {0x18u, 0x1Cu})
            while (kit::r32(kView + list) != 0) {
                const uint32_t next = kit::r32(kit::r32(kView + list) + 0x4C);
                kit::call(game::QueueFree, kQueue, kView + list, 6, 0);
                kit::w32(kView + list, next);
            }
        kit::call(game::MapViewRelease, kView);
        kit::call(game::func_800CC1B4, kQueue);
        kit::call(game::func_800CC1B4, kQueue);
    }
};

float odd_float(std::mt19937& rng) {
    const float odd[] = {NAN, INFINITY, -INFINITY, 3e9f, -3e9f, 0.0f, -0.0f, 1e-40f};
    return rng() % 3 == 0 ? odd[rng() % 8] : static_cast<float>(static_cast<int>(rng() % 600) - 200) * 0.5f;
}

TEST_F(MapDataBadInputTest, FuzzedMapDataAndGeometryWriteOnlyTheirRecords) {
    kit::Fuzz fuzz(2110, 150);
    constexpr uint32_t kMaps = 0x802B0000;
    const uint32_t buf = kit::alloc(40);
    for (int n = 0; n < fuzz.cases; n++) {
        SCOPED_TRACE(fuzz.at(n));
        // Geometry and the party's position, NaN and infinities among them.
        for (uint32_t a = 0x800D1AE0; a < 0x800D1B18; a += 4) kit::wf32(a, odd_float(fuzz.rng));
        for (uint32_t a : {0x800D1B9Cu, 0x800D1BECu, 0x800D1BF0u, 0x800D1BF4u, 0x800D1C04u}) kit::wf32(a, odd_float(fuzz.rng));
        // Three maps of up to 60 entries, their ends sometimes missing (the memory after is 0).
        for (uint32_t i = 0; i < 0x3000; i += 4) kit::w32(kMaps + i, 0);
        for (uint32_t m = 0; m < 3; m++) {
            const uint32_t at = kMaps + 0x1000 * m, count = fuzz.rng() % 60;
            for (uint32_t i = 0; i < count; i++) {
                kit::w16(at + 14 * i + 4, static_cast<uint16_t>(fuzz.rng() % 4));
                kit::w16(at + 14 * i + 6, static_cast<uint16_t>(fuzz.rng() % 5 == 0 ? fuzz.rng() : fuzz.rng() % 2));
                kit::w16(at + 14 * i + 8, static_cast<uint16_t>(fuzz.rng() % 8 == 0 ? 0 : 1 + fuzz.rng() % 500));
            }
            kit::w32(0x800DFBA4 + 4 * m, at);
        }
        kit::w32(0x800DFBA4 + 12, 0);
        // Open a map in some style, build, toggle, ask the tests.
        kit::w8(kView + 0x08, static_cast<uint8_t>(fuzz.rng() % 8));
        kit::w16(kView + 0x3C, static_cast<uint16_t>(fuzz.rng() % 4));
        const uint32_t data = kMaps + 0x1000 * (fuzz.rng() % 3);
        ASSERT_FALSE(stops([&] {
            kit::call(game::MapViewOpen, kView, data);
            kit::call(game::MapViewBuildIcons, kView);
            kit::call(game::MapViewToggleAll, kView);
            kit::w32(kView + 0x20, kit::r32(kView + 0x18));
            kit::call(game::MapViewToggleAll, kView);
            kit::wf32(kView + 0x0C, odd_float(fuzz.rng));
            kit::w32(kView + 0x60, fuzz.rng() % 2 ? 0x00050001u : fuzz.rng());
            kit::call(game::MapViewNeedsRefresh, kView, game::abi::float_bits(odd_float(fuzz.rng)));
            kit::call(game::MapViewEntryShown, kView, static_cast<uint16_t>(fuzz.rng()));
            kit::call(game::func_8004BBCC, kView, static_cast<uint16_t>(fuzz.rng()));
            kit::call(game::func_8004BD50, kView, static_cast<uint16_t>(fuzz.rng()));
        }));
        // Widget sizes come from the game's own conversion of whatever the floats were.
        const uint32_t map = kit::r32(kView + 0x28);
        ASSERT_NE(map, 0u);
        const float left = kit::rf32(kView + 0x78), top = kit::rf32(kView + 0x84);
        EXPECT_EQ(kit::rs16(map + 0x60), static_cast<int16_t>(recomp::trunc_w_s(left)));
        EXPECT_EQ(kit::rs16(map + 0x62), static_cast<int16_t>(recomp::trunc_w_s(top)));

        for (uint32_t i = 0; i < 40; i++) kit::w8(buf + i, 0xCD);
        kit::call(game::MapViewPackFlags, buf);
        kit::call(game::MapViewUnpackFlags, buf);
        for (uint32_t i = 24; i < 40; i++) ASSERT_EQ(kit::r8(buf + i), 0xCD) << i;
        release_everything();
    }
    EXPECT_EQ(leaked(), 0u);
}

}  // namespace
}  // namespace fieldhud
