/*
 * Checks three small helpers by laying out the game structures they read at their raw offsets: a
 * box setter, an id list search and the lookup of the object in front of the player. The lookup
 * calls other game code, which is replaced by doubles steered through globals.
 */
#include "kit.h"
#include "util/util.h"
#include "memory/memory.h"

namespace {

using MiscTest = kit::RdramTest;

TEST_F(MiscTest, SetBoxCoordsTakesTheBottomFromTheStack) {
    const uint32_t widget = kit::alloc(0x70);
    // The fifth argument, 240, is the one passed on the stack. Storage order differs from argument
    // order: the halfwords from 0x64 hold arguments 2, 4, 3 and 5.
    kit::call(game::SetBoxCoords, widget, -5, 10, 320, 240);
    EXPECT_EQ(kit::rs16(widget + 0x64), -5);
    EXPECT_EQ(kit::rs16(widget + 0x66), 320);
    EXPECT_EQ(kit::rs16(widget + 0x68), 10);
    EXPECT_EQ(kit::rs16(widget + 0x6A), 240);
}

TEST_F(MiscTest, IdListTest) {
    // 0xFFFF ends the list, so the end test has to come before the match: a search for 0xFFFF
    // itself must find nothing.
    kit::w16(game::mem::util_id_list, 0xFFFF);
    EXPECT_EQ(kit::call(game::func_80004C90, 0xFFFF).u32(), 0u);  // empty list
    const uint16_t ids[] = {4, 9, 300, 0xFFFF};
    for (int i = 0; i < 4; i++) kit::w16(game::mem::util_id_list + 2 * i, ids[i]);
    for (uint32_t id : {4u, 9u, 300u}) EXPECT_EQ(kit::call(game::func_80004C90, id).u32(), 1u) << id;
    // 0x1009 shares its low byte with the listed 9, so a comparison of bytes alone would wrongly
    // match.
    for (uint32_t id : {0u, 5u, 0x1009u}) EXPECT_EQ(kit::call(game::func_80004C90, id).u32(), 0u) << id;
}

// The map's object lookup and handler check are other code: doubles stand in.
uint32_t g_object = 0, g_accept = 0, g_handler_args[2];
GAME_FUNC(FindObject) { recomp::set_gpr32(ctx, reg::v0, g_object); }
GAME_FUNC(Handler) {
    g_handler_args[0] = kit::arg_u32(ctx, 0), g_handler_args[1] = kit::arg_u32(ctx, 1);
    recomp::set_gpr32(ctx, reg::v0, g_accept);
}

TEST_F(MiscTest, ObjectInFrontOfThePlayer) {
    doubles_.at(game::fn::FindRoamingGroupByActor, FindObject);
    doubles_.at(game::fn::CallObjectHandlerB, Handler);
    const uint32_t actor = kit::alloc(0x110), cells = kit::alloc(1920 * 3), world = kit::alloc(0x50);
    const uint32_t kinds = kit::alloc(108 * 8), object = kit::alloc(0x60), out = kit::alloc(4);
    kit::w32(game::mem::field_state, actor);
    kit::w32(game::mem::cell_table, cells);
    kit::w32(game::mem::current_map, world);
    kit::w32(world + 0x44, kinds);
    kit::w16(actor + 0x104, 2);
    // Cells are 1920 bytes apart, and the index 2 stored at actor + 0x104 picks the third.
    const uint32_t cell = cells + 2 * 1920;
    kit::w16(cell + 2, 1);
    kit::w16(object + 0x50, 5);
    // 1.0 + 2.0 + 0.5 is exactly 3.5 in floating point, so the boundary case below does not hang
    // on rounding.
    kit::wf32(actor + 0x34, 1.0f), kit::wf32(cell + 0x34, 2.0f), kit::wf32(game::mem::reach_margin, 0.5f);
    kit::wf32(actor + 0x108, 3.5f);  // exactly reached: not below
    g_object = object, g_accept = 1;

    // The filler shows that the call really writes the slot, with the object on a hit and 0 on a
    // miss.
    kit::w32(out, 0xDEAD);
    EXPECT_EQ(kit::call(game::func_80004480, out).u32(), 5u);
    EXPECT_EQ(kit::r32(out), object);
    EXPECT_EQ(g_handler_args[0], object);
    EXPECT_EQ(g_handler_args[1], actor);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // Changes are not undone between cases, so each runs on top of the earlier ones, and a case
    // that expects a hit would have to restore the state first.
    const Case misses[] = {
        {"handler refuses", [] { g_accept = 0; }},
        {"out of reach", [&] { kit::wf32(actor + 0x108, 3.6f); }},
        {"no object", [] { g_object = 0; }},
        {"empty cell", [&] { kit::w16(cell + 2, 0); }},
        {"no cell", [&] { kit::w16(actor + 0x104, 0xFFFF); }},
        {"no player", [] { kit::w32(game::mem::field_state, 0); }},
    };
    for (const Case& c : misses) {
        c.change();
        kit::w32(out, 0xDEAD);
        EXPECT_EQ(kit::call(game::func_80004480, out).u32(), 0xFFFFu) << c.what;
        EXPECT_EQ(kit::r32(out), 0u) << c.what;
    }
}

}  // namespace
