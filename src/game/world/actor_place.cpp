// Section frames and placing actors on the ground. An actor's position is kept in the frame
// of the section it stands in; the offsets here take it to the centre section's frame and
// back. Placing casts a vertical ray into the section's collision grid and, when nothing is
// hit, scatters the actor sideways a little and tries again.
#include "libs/math/math.h"
#include "objects/objects.h"
#include "random/random.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
namespace ac = world::actor;

constexpr uint16_t kLastAttempt = 4;
constexpr float kFullTurn = 6.2831855f, kScatter = 0.25f;

// Adds (sign = 1) or takes away (sign = -1) the offset of a section code from x and z of the
// point; components of slots out of range stay as they are.
void shift_point(uint8_t* rdram, recomp_context* ctx, uint8_t code, uint32_t point, uint32_t z_offset, float sign) {
    StackFrame frame(ctx, 8);
    const uint32_t off = frame.base();
    mem_u32(rdram, off) = 0;
    mem_u32(rdram, off + 4) = 0;
    abi::call(GetSectionOffset, rdram, ctx, code, off);
    if (sign > 0) {
        st(rdram, point, ld(rdram, point) + ld(rdram, off));
        st(rdram, point + z_offset, ld(rdram, point + z_offset) + ld(rdram, off + 4));
    } else {
        st(rdram, point, ld(rdram, point) - ld(rdram, off));
        st(rdram, point + z_offset, ld(rdram, point + z_offset) - ld(rdram, off + 4));
    }
}

}  // namespace

GAME_FUNC(GetSectionOffset) {
    const uint32_t code = abi::a0(ctx) & 0xFF, out = abi::a1(ctx);
    const uint32_t x_slot = code >> 4, z_slot = code & 3;
    if (x_slot <= 2) st(rdram, out, grid_slot_offset(ld(rdram, mem::section_grid_extent_x), x_slot));
    if (z_slot <= 2) st(rdram, out + 4, grid_slot_offset(ld(rdram, mem::section_grid_extent_z), z_slot));
}

GAME_FUNC(ActorGetCentredPosition) {
    const uint32_t a = abi::a0(ctx), out = abi::a1(ctx);
    abi::call(Vec3Copy, rdram, ctx, a + mem::actor::position, out);
    shift_point(rdram, ctx, mem_u8(rdram, a + mem::actor::code), out, 8, 1.0f);
}

GAME_FUNC(SectionToCentred2) { shift_point(rdram, ctx, abi::a0(ctx) & 0xFF, abi::a1(ctx), 4, 1.0f); }

GAME_FUNC(CentredToSection3) { shift_point(rdram, ctx, abi::a0(ctx) & 0xFF, abi::a1(ctx), 8, -1.0f); }

GAME_FUNC(PlaceActor) {
    const uint32_t a = abi::a0(ctx);
    const float hint = word_float(abi::a1(ctx));
    const int16_t mode = static_cast<int16_t>(abi::a2(ctx));
    const uint16_t attempt = static_cast<uint16_t>(abi::a3(ctx));
    const uint32_t position = a + mem::actor::position;

    uint32_t hit = 0;
    {
        StackFrame frame(ctx, 48);
        const uint32_t from = frame.base(), to = from + 12, point = from + 24, normal = from + 36;
        copy_words(rdram, position, from, 12);
        copy_words(rdram, position, to, 12);
        if (mode == 0) {
            mem_u32(rdram, from + 4) = mem_u32(rdram, mem::actor_ray_top);
            mem_u32(rdram, to + 4) = mem_u32(rdram, mem::actor_ray_bottom);
        } else {
            const double span = ld64(rdram, mem::actor_hint_span);
            st(rdram, from + 4, static_cast<float>(static_cast<double>(hint) + span));
            st(rdram, to + 4, static_cast<float>(static_cast<double>(hint) - span));
        }
        const uint32_t g = abi::call(GetMapTableEntry, rdram, ctx, mem_u8(rdram, a + mem::actor::code));
        const float size = ld(rdram, a + mem::actor::height);
        hit = call_game(rdram, ctx, RayCastCollision, {g, from, to, float_word(size), point, normal, 1});
        if (hit != 0) {
            st(rdram, position, ld(rdram, point) + ld(rdram, normal) * size);
            const double lifted = static_cast<double>(ld(rdram, point + 4)) + ld64(rdram, mem::actor_rest_lift);
            st(rdram, position + 4, static_cast<float>(lifted + static_cast<double>(ld(rdram, normal + 4) * size)));
            st(rdram, position + 8, ld(rdram, point + 8) + ld(rdram, normal + 8) * size);
        }
    }
    if (hit != 0) {
        abi::ret(ctx, 1);
        return;
    }
    if (mode == 0) {
        if (attempt >= kLastAttempt) {
            abi::ret(ctx, 0);
            return;
        }
        const float angle = call_f(rdram, ctx, RandomFloatScaled, {mem::random_state, float_word(kFullTurn)});
        const float r = call_f(rdram, ctx, RandomFloatScaled, {mem::random_state, float_word(kScatter)});
        const float k = ld(rdram, mem::actor_scatter_k), m = ld(rdram, mem::actor_scatter_m);
        const float s = call_float_fn(rdram, ctx, sinf, angle);
        st(rdram, position, ld(rdram, position) + k * (s + m) * r);
        const float c = call_float_fn(rdram, ctx, cosf, angle);
        st(rdram, position + 8, ld(rdram, position + 8) + k * (c + m) * r);
    }
    abi::ret(ctx, abi::call(PlaceActor, rdram, ctx, a, 0, 0, static_cast<uint16_t>(attempt + 1)));
}

}  // namespace game
