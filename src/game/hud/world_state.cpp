// The world-state buffer that parks the field world across a teardown and rebuild of the
// field view, the small flag words of the same source file, and the shared identity body.
#include "hud/local.h"
#include "save/save.h"
#include "text/text.h"
#include "util/util.h"
#include "world/world.h"
#include "memory/memory.h"

namespace game {

namespace {
using namespace hud;

// While the mode word is set, none of the buffer functions acts.
bool buffer_idle(uint8_t* rdram) { return mem_u16(rdram, mem::streaming_hold) != 0; }

// The layout record over the buffer, in a frame of the caller's: eight words of pointers.
struct Layout {
    StackFrame frame;
    uint32_t record;
    Layout(uint8_t* rdram, recomp_context* ctx) : frame(ctx, 48), record(frame.base() + 16) {
        abi::call(SetSnapshotLayout, rdram, ctx, mem_u32(rdram, mem::hud_ws_buffer), record);
    }
};

void clear_buffer(uint8_t* rdram, recomp_context* ctx) {
    abi::call(memset, rdram, ctx, mem_u32(rdram, mem::hud_ws_buffer), 0, mem::save_snapshot::size);
}
}  // namespace

GAME_FUNC(func_80026BF0) {
    if (buffer_idle(rdram)) return;
    mem_u32(rdram, mem::hud_ws_buffer) = abi::call(HeapAlloc, rdram, ctx, mem::save_snapshot::size, mem::hud_ws_tag, 0);
}

GAME_FUNC(func_80026C34) {
    if (buffer_idle(rdram)) return;
    abi::call(HeapFree, rdram, ctx, mem_u32(rdram, mem::hud_ws_buffer), mem::hud_ws_tag, 0);
    mem_u32(rdram, mem::hud_ws_buffer) = 0;
}

GAME_FUNC(SuspendWorld) {
    if (buffer_idle(rdram)) return;
    abi::call(SyncCharacterCopies, rdram, ctx, mem_u32(rdram, mem::party_record));
    clear_buffer(rdram, ctx);
    {
        Layout layout(rdram, ctx);
        abi::call(WriteGameState, rdram, ctx, layout.record, 0);
    }
    abi::call(UnloadGameData, rdram, ctx);
    const uint32_t box = mem_u32(rdram, mem::message_box_word);
    if (box != 0) abi::call_at(rdram, ctx, fn::func_80047764, {box, 3});
    mem_u32(rdram, mem::message_box_word) = 0;
    abi::call_at(rdram, ctx, fn::func_8008374C, {});
}

GAME_FUNC(ResumeWorld) {
    if (buffer_idle(rdram)) return;
    abi::call(LoadTextScreen, rdram, ctx);
    const uint32_t box = abi::call(operator_new, rdram, ctx, ws_box_size);
    abi::call_at(rdram, ctx, fn::ScreenOpenSound, {box, mem_u32(rdram, mem::window_list)});
    mem_u32(rdram, mem::message_box_word) = box;
    abi::call(LoadGameData, rdram, ctx);
    {
        Layout layout(rdram, ctx);
        abi::call(ReadGameState, rdram, ctx, layout.record, 0);
    }
    clear_buffer(rdram, ctx);
}

GAME_FUNC(func_80026DA0) {
    mem_u16(rdram, mem::hud_ws_flag_saved) = mem_u16(rdram, mem::hud_ws_flag);
    mem_u16(rdram, mem::hud_ws_flag) = static_cast<uint16_t>(abi::a1(ctx) & 1u);
}

GAME_FUNC(func_80026DBC) { mem_u16(rdram, mem::hud_ws_flag) = mem_u16(rdram, mem::hud_ws_flag_saved); }

GAME_FUNC(ClearScreenRequest) { mem_u32(rdram, mem::hud_ws_screen_request) = 0; }

GAME_FUNC(ReturnArg0) { abi::ret(ctx, abi::a0(ctx)); }

}  // namespace game
