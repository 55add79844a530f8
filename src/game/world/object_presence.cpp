// Which objects of a freshly loaded section are there: the presence pass over its list, the
// enabled bit, the done flag an object writes when used, and the party factor the plants read.
#include "world/map_objects_local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
namespace m = world::mo;

}  // namespace

GAME_FUNC(UpdatePartyFactor) {
    st(rdram, mem::map_object_party_factor, call_f(rdram, ctx, recomp::get_function(fn::RangerRollFactor), {mem_u32(rdram, mem::party_record)}));
}

GAME_FUNC(TestObjectFlagAndPresence) {
    const uint32_t object = abi::a0(ctx), a1 = abi::a1(ctx);
    const uint32_t invert = (m::flags_of(rdram, object) & mem::map_object::presence_inverted) != 0 ? 1 : 0;
    const uint32_t id = mem_u16(rdram, mem::map_object::presence + object);
    // Flags 0 and 1 are the constants: no call for them.
    const uint32_t condition = id == 0 ? invert : id == 1 ? (invert ^ 1) : (m::game_flag(rdram, ctx, id) ^ invert);
    abi::ret(ctx, condition != 0 && abi::call(CallObjectHandlerC, rdram, ctx, object, a1) != 0 ? 1 : 0);
}

GAME_FUNC(WriteObjectDoneFlag) {
    const uint32_t object = abi::a0(ctx);
    m::set_game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object::done), (m::flags_of(rdram, object) & mem::map_object::done_inverted) == 0 ? 1 : 0);
}

GAME_FUNC(RefreshSectionObjects) {
    const uint32_t section = abi::a0(ctx), b = abi::a1(ctx) & 0xFF;
    abi::call(UpdatePartyFactor, rdram, ctx);
    const uint32_t count = mem_u16(rdram, section + mem::section_record::object_count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t object = object_at(rdram, section, i);
        bool present;
        if (mem_u32(rdram, mem::map_object_exits_only) != 0) {
            present = m::kind_of(rdram, object) == mem::map_object::kind_exit;
        } else {
            present = abi::call(CallObjectHandlerC, rdram, ctx, object, section) != 0;
            const uint16_t hide = mem_u16(rdram, mem::streaming_hold) != 0 ? mem::map_object::hidden_when_held : mem::map_object::hidden_when_free;
            if (m::flags_of(rdram, object) & hide) present = false;
            // The chart says whether the container this model shows was emptied already.
            if (m::kind_of(rdram, object) == mem::map_object::kind_model && m::chart(rdram, ctx, fn::FindChartEntry, i, b, 0) != 0)
                present = false;
        }
        m::set_enabled(rdram, ctx, object, present);
    }
    for (uint32_t i = 0; i < count; i++) abi::call(ContainerModelPass, rdram, ctx, object_at(rdram, section, i), section);
}

GAME_FUNC(SetObjectEnabled) {
    const uint32_t object = abi::a0(ctx);
    uint16_t& flags = m::flags_of(rdram, object);
    flags = abi::a1(ctx) != 0 ? static_cast<uint16_t>(flags | mem::map_object::enabled) : static_cast<uint16_t>(flags & ~mem::map_object::enabled);
    abi::ret(ctx, flags);
}

}  // namespace game
