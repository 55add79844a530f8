// Numbers over actors: a 64 x 16 picture built from ten digit pictures, risen or sunk and
// faded for 120 ticks, drawn facing the camera; a pool of 16.
#include <cmath>

#include "assets/assets.h"
#include "combat/combat.h"
#include "combat_screens/local.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;

namespace {

// Indexed by digit value: entry d is the bundle item that shows digit d, so the order matters
// though it looks shuffled. Digit 0 loads item 22 and digit 9 loads item 16.
constexpr uint32_t digit_assets[10] = {22, 17, 21, 20, 15, 14, 19, 18, 13, 16};
constexpr uint32_t number_pool_bytes = mem::floating_number::count * mem::floating_number::size;
// One byte per texel, so picture_bytes has to stay picture_width x picture_height: 64 x 16 = 1024.
// Three 16-wide digits take 48 of the 64 columns, which is why the largest number is 999.
constexpr uint32_t picture_width = 64, picture_height = 16, digit_width = 16, picture_bytes = 1024;
constexpr uint32_t smallest = 1, largest = 999;

// Reads the pool pointer afresh on every call, so the pool must exist; the slot is not checked
// against the count here.
uint32_t number_entry(uint8_t* rdram, uint32_t slot) { return mem_u32(rdram, mem::numbers + mem::number_state::pool) + mem::floating_number::size * slot; }

// The four colour quads of a record; their alphas too when `alpha` is given.
void set_quads(uint8_t* rdram, uint32_t rec, uint8_t r, uint8_t g, uint8_t b, const uint8_t* alpha = nullptr) {
    for (uint32_t i = 0; i < 4; i++) {
        // A corner is four bytes in the order r, g, b, alpha. Without `alpha` the fourth byte
        // keeps its value, which suits ShowFloatingNumber: DrawFloatingNumbers works out the alpha
        // before it draws.
        mem_u8(rdram, rec + mem::floating_number::quad + mem::marker_quad::corners + 4 * i) = r;
        mem_u8(rdram, rec + mem::floating_number::quad + mem::marker_quad::corners + 4 * i + 1) = g;
        mem_u8(rdram, rec + mem::floating_number::quad + mem::marker_quad::corners + 4 * i + 2) = b;
        if (alpha != nullptr) mem_u8(rdram, rec + mem::floating_number::quad + mem::marker_quad::corners + 4 * i + 3) = *alpha;
    }
}

// Gives an entry's pixels back and clears the entry.
void release_number(uint8_t* rdram, recomp_context* ctx, uint32_t e) {
    const uint32_t pixels = mem_u32(rdram, e + mem::floating_number::pixels);
    // The size to wipe comes from the entry's own header, 64 x 16 = 1024 bytes, so the pixels and
    // the header must be read before the entry is cleared below.
    zero(rdram, pixels, static_cast<uint32_t>(mem_u8(rdram, e + mem::floating_number::header + mem::texture_data::width)) * mem_u8(rdram, e + mem::floating_number::header + mem::texture_data::height));
    heap_free(rdram, ctx, pixels, mem::number_tag);
    // This also clears the live byte, which is what makes the drawing and freeing loops pass over
    // the entry.
    zero(rdram, e, mem::floating_number::size);
}

}  // namespace

// Has to run before a number is shown or drawn: ShowFloatingNumber needs the ten digit pictures as
// well as the pool and its slot stack. The state is zeroed first because the later steps fill
// fields inside it.
GAME_FUNC(CreateFloatingNumbers) {
    zero(rdram, mem::numbers, mem::number_state::size);
    for (uint32_t i = 0; i < 10; i++)
        mem_u32(rdram, mem::numbers + mem::number_state::digits + 4 * i) = abi::call(LoadBundleItem, rdram, ctx, digit_assets[i]);
    make_pool(rdram, ctx, mem::numbers + mem::number_state::pool, mem::numbers + mem::number_state::stack, number_pool_bytes, mem::floating_number::count, mem::number_tag);
    mem_u8(rdram, mem::numbers + mem::number_state::live) = 0;
}

// Takes the actor, the kind and the value. It builds a private picture for the number, points the
// entry's texture and quad at it, and stores the start values from which DrawFloatingNumbers
// derives each frame. Kind 0 and kind 1 differ in colour, size, start alpha and direction.
GAME_FUNC(ShowFloatingNumber) {
    const uint32_t actor = abi::a0(ctx), kind = abi::a1(ctx);
    // Sixteen live numbers fill the pool: a further one is not shown. Only three digits fit
    // the picture: numbers outside 1-999 show the nearest that fits.
    if (mem_u8(rdram, mem::numbers + mem::number_state::live) >= mem::floating_number::count) return;
    // Read as signed so that a negative value is raised to 1 instead of passing for a huge one: -5
    // shows 1, 1200 shows 999.
    int32_t n = static_cast<int32_t>(abi::a2(ctx));
    if (n < static_cast<int32_t>(smallest)) n = smallest;
    if (n > static_cast<int32_t>(largest)) n = largest;
    const uint32_t slot = take_slot(rdram, mem_u32(rdram, mem::numbers + mem::number_state::stack), mem::numbers + mem::number_state::live);
    const uint32_t e = number_entry(rdram, slot);

    uint32_t digits[3], count;
    if (n < 10) {
        digits[0] = n;
        count = 1;
    } else if (n < 100) {
        digits[0] = n / 10;
        digits[1] = n % 10;
        count = 2;
    } else {
        // Highest digit first, since index 0 is drawn leftmost. 407 gives 4, then 407 % 100 / 10 =
        // 0, then 7, so a zero in the middle keeps its place.
        digits[0] = n / 100;
        digits[1] = n % 100 / 10;
        digits[2] = n % 10;
        count = 3;
    }

    mem_u16(rdram, e + mem::floating_number::header) = 3;
    mem_u16(rdram, e + mem::floating_number::header + mem::texture_data::flags) = 0;
    mem_u8(rdram, e + mem::floating_number::header + mem::texture_data::width) = picture_width;
    mem_u8(rdram, e + mem::floating_number::header + mem::texture_data::height) = picture_height;
    mem_u8(rdram, e + mem::floating_number::header + mem::texture_data::levels) = 1;
    mem_u32(rdram, e + mem::floating_number::header + mem::texture_data::prebuilt) = 0;
    mem_u32(rdram, e + mem::floating_number::header + mem::texture_data::palette) = 0;
    // The texture points at the header in the same entry, and the quad further down points at this
    // texture. These are absolute addresses, so a live entry must not be moved or copied
    // elsewhere.
    mem_u32(rdram, e + mem::floating_number::texture + mem::texture_item::data) = e + mem::floating_number::header;
    mem_u32(rdram, e + mem::floating_number::texture + mem::texture_item::buffer_a) = 0;
    mem_u32(rdram, e + mem::floating_number::texture + mem::texture_item::buffer_b) = 0;
    // Must be zeroed: the digit copy below leaves the columns at both sides unwritten, and they
    // have to stay empty. The entry owns this block until release_number frees it under the same
    // tag.
    const uint32_t pixels = alloc_zeroed(rdram, ctx, picture_bytes, mem::number_tag);
    mem_u32(rdram, e + mem::floating_number::pixels) = pixels;
    uint32_t sources[3];
    // A digit's texels: the word read where the header's shown word would lie were the header
    // kept at the item's data offset itself (the item holds the header's address there).
    for (uint32_t k = 0; k < count; k++)
        sources[k] = mem_u32(rdram, mem_u32(rdram, mem::numbers + mem::number_state::digits + 4 * digits[k]) + mem::texture_item::data + mem::texture_data::shown);
    // Centres the digits, each taking 8 columns off either side of the middle. One digit starts at
    // 32 - 8 = 24 and three start at 32 - 24 = 8, ending at column 55.
    const uint32_t left = picture_width / 2 - 8 * count;
    // Copied row by row because the picture advances 64 bytes a row and a digit only 16. For the
    // second of two digits, row 1 goes to 64 + 16 + 16 = 96 and comes from source byte 16.
    for (uint32_t row = 0; row < picture_height; row++)
        for (uint32_t k = 0; k < count; k++)
            abi::call(memcpy, rdram, ctx, pixels + picture_width * row + left + digit_width * k,
                      sources[k] + digit_width * row, digit_width);
    // The quad drawer spans its texture by the record's width and height bytes: without them
    // every corner would read the picture's first, empty texel and the number would not show.
    mem_u8(rdram, e + mem::floating_number::texture + mem::texture_item::quad_width) = picture_width;
    mem_u8(rdram, e + mem::floating_number::texture + mem::texture_item::quad_height) = picture_height;
    mem_u32(rdram, e + mem::floating_number::quad + mem::marker_quad::texture) = e + mem::floating_number::texture;
    mem_u16(rdram, e + mem::floating_number::quad + mem::marker_quad::width_factor) = 1;

    if (kind == 0 || kind == 1) {
        const bool rising = kind == 0;
        // Kind 0 is pale yellow (255, 255, 128) and kind 1 pale blue (128, 128, 255).
        set_quads(rdram, e, rising ? 255 : 128, rising ? 255 : 128, rising ? 128 : 255);
        const uint32_t entities = mem_u32(rdram, mem::entity_table);
        abi::call(GetIdHeight, rdram, ctx, entities, mem_u16(rdram, actor + mem::actor::timing_id));
        // The height comes back in f0, so it is taken at once, before another call can overwrite
        // the register.
        const float height = abi::f0(ctx);
        float y = f(rdram, actor + mem::actor::position + 4) - f(rdram, actor + mem::actor::effective_size) + height;
        if (!rising) y = y + f(rdram, mem::k1_lift);
        store_f32(rdram, e + mem::floating_number::position, f(rdram, actor + mem::actor::position));
        store_f32(rdram, e + mem::floating_number::position + 4, y);
        store_f32(rdram, e + mem::floating_number::position + 8, f(rdram, actor + mem::actor::position + 8));
        store_f32(rdram, e + mem::floating_number::base_width, f(rdram, rising ? mem::k0_width : mem::k1_width));
        store_f32(rdram, e + mem::floating_number::base_height, f(rdram, rising ? mem::k0_height : mem::k1_height));
        // The distance is measured from the stored position, so the three words above must be
        // written before this call.
        abi::call(Vec3Distance, rdram, ctx, e + mem::floating_number::position, mem::camera_rig);
        // The scale follows the camera distance at the moment the number appears and then stays
        // fixed. Drawing multiplies the movement and the growth by it: a number twice as far away
        // moves twice as far in world units.
        store_f32(rdram, e + mem::floating_number::scale, std::fabs(abi::f0(ctx)) * f(rdram, rising ? mem::k0_scale : mem::k1_scale));
        mem_u8(rdram, e + mem::floating_number::alpha) = rising ? 255 : 0;
        // 0xFF is read back as a signed byte, -1. That flips the sign of the movement, the growth
        // and the alpha change together, which is why kind 1 starts at alpha 0 and kind 0 at 255.
        mem_u8(rdram, e + mem::floating_number::direction) = rising ? 1 : 0xFF;
    }
    mem_u8(rdram, e + mem::floating_number::live) = 1;
    // At age 0 the sine is 0, so the first draw shows the number at its stored position, base size
    // and start alpha.
    mem_s32(rdram, e + mem::floating_number::age) = 0;
}

namespace {

// guNormalize(d, d + 4, d + 8) of a number's view direction (dx, dy, dz, the words at d): worked
// out in place while it is unpatched (a0..a3, and f12 and f0 through the square root, left as
// the call leaves them), else called.
void normalize_view(uint8_t* rdram, recomp_context* ctx, bool in_place, uint32_t d, float dx, float dy, float dz) {
    if (!in_place) {
        abi::call(guNormalize, rdram, ctx, d, d + 4, d + 8);
        return;
    }
    abi::set_args(ctx, d, d + 4, d + 8);
    // One division serves all three parts. For (3, 0, 4) the root is 5 and k is 0.2, giving (0.6,
    // 0, 0.8).
    const float k = 1.0f / call_sqrtf(rdram, ctx, (dx * dx + dy * dy) + dz * dz);
    store_f32(rdram, d, dx * k);
    store_f32(rdram, d + 4, dy * k);
    store_f32(rdram, d + 8, dz * k);
}

}  // namespace

// Takes the display list and the ticks passed, and returns the list's new end. One pass over the
// pool both draws and ages the numbers, and retires those whose time is up. The list pointer is
// threaded through the calls, so each result must be carried into the next.
GAME_FUNC(DrawFloatingNumbers) {
    const int32_t ticks = static_cast<int32_t>(abi::a1(ctx));
    uint32_t dl = at(rdram, ctx, fn::QuadDrawModes, {abi::a0(ctx), 9});
    // 40 bytes hold the point at 0, the view direction at 16 and the two size words at 32. They
    // are rewritten for each number drawn.
    StackFrame frame(ctx, 40);
    const uint32_t p = frame.base(), d = p + 16, size = p + 32;
    const uint32_t camera = mem::camera_rig;
    const bool normalize_in_place = abi::unpatched(guNormalize);
    Mapped set_up(fn::func_8004C438), draw_quad(fn::DrawMarkerQuad);
    for (uint32_t slot = 0; slot < mem::floating_number::count; slot++) {
        const uint32_t e = number_entry(rdram, slot);
        if (mem_u8(rdram, e + mem::floating_number::live) == 0) continue;
        const int32_t age = mem_s32(rdram, e + mem::floating_number::age);
        // The age grows after drawing, so a number is drawn at age 0 and no longer at the limit.
        // With 120 ticks and 2 per call it is drawn at ages 0 to 118, 60 times, and the next call
        // releases it.
        if (age >= number_life) {
            release_number(rdram, ctx, e);
            // The entry is already cleared when its slot goes back, so the next number to take it
            // finds no old pixels pointer or live byte.
            give_slot(rdram, mem_u32(rdram, mem::numbers + mem::number_state::stack), mem::numbers + mem::number_state::live, slot);
            continue;
        }
        const float dir = static_cast<float>(recomp::mem_s8(rdram, e + mem::floating_number::direction));
        // o is the signed swing that drives everything below. It is worked out from the age each
        // time, not accumulated, so uneven tick counts cause no drift.
        const float o = dir * sin_of(rdram, ctx, f(rdram, mem::wave_factor) * static_cast<float>(age) / f(rdram, mem::wave_divisor));
        const int32_t v = recomp::trunc_w_s(f(rdram, mem::fade_factor) * o);
        // The subtraction wraps in unsigned arithmetic and is cut to a byte. With v = 40, kind 0
        // gets 255 - 40 = 215; with v = -40, kind 1 gets 0 + 40 = 40. Nothing clamps the result,
        // so the fade factor must keep it within 0-255.
        const uint8_t alpha = static_cast<uint8_t>(static_cast<uint32_t>(mem_u8(rdram, e + mem::floating_number::alpha)) - static_cast<uint32_t>(v));
        // The four corners' alpha bytes, written out.
        const uint32_t corner_alpha = e + mem::floating_number::quad + mem::marker_quad::corners + 3;
        mem_u8(rdram, corner_alpha) = alpha;
        mem_u8(rdram, corner_alpha + 4) = alpha;
        mem_u8(rdram, corner_alpha + 8) = alpha;
        mem_u8(rdram, corner_alpha + 12) = alpha;
        const float scale = f(rdram, e + mem::floating_number::scale);
        const float x = f(rdram, e + mem::floating_number::position), z = f(rdram, e + mem::floating_number::position + 8);
        // Only this local height moves; the stored position stays the starting point for the next
        // frame.
        const float y = f(rdram, e + mem::floating_number::position + 4) + o * f(rdram, mem::rise_factor) * scale;
        store_f32(rdram, p, x);
        store_f32(rdram, p + 4, y);
        store_f32(rdram, p + 8, z);
        store_f32(rdram, size, f(rdram, e + mem::floating_number::base_width) + scale * o);
        store_f32(rdram, size + 4, f(rdram, e + mem::floating_number::base_height) + o * f(rdram, mem::grow_factor) * scale);
        // The view direction from the camera, from the point's words just written.
        const float dx = x - f(rdram, camera), dy = y - f(rdram, camera + 4), dz = z - f(rdram, camera + 8);
        store_f32(rdram, d, dx);
        store_f32(rdram, d + 4, dy);
        store_f32(rdram, d + 8, dz);
        normalize_view(rdram, ctx, normalize_in_place, d, dx, dy, dz);
        dl = set_up(rdram, ctx, {dl, e});
        dl = draw_quad(rdram, ctx, {dl, e, p, d, size});
        // Added as unsigned so that an overflow wraps instead of being undefined. With 0 ticks the
        // number is drawn but does not change.
        mem_s32(rdram, e + mem::floating_number::age) = static_cast<int32_t>(static_cast<uint32_t>(age) + static_cast<uint32_t>(ticks));
    }
    abi::ret(ctx, dl);
}

// The live numbers go first because the pool holds the only pointers to their pixels; then the
// pool itself and the digit pictures. After the final clearing CreateFloatingNumbers has to run
// again before numbers can be used.
GAME_FUNC(FreeFloatingNumbers) {
    for (uint32_t slot = 0; slot < mem::floating_number::count; slot++) {
        const uint32_t e = number_entry(rdram, slot);
        if (mem_u8(rdram, e + mem::floating_number::live) != 0) release_number(rdram, ctx, e);
    }
    free_pool(rdram, ctx, mem::numbers + mem::number_state::pool, mem::numbers + mem::number_state::stack, number_pool_bytes, mem::floating_number::count, mem::number_tag);
    // queue_free is given the address of the pointer field, not the pointer held in it.
    for (uint32_t i = 0; i < 10; i++) queue_free(rdram, ctx, mem::numbers + mem::number_state::digits + 4 * i, 3);
    zero(rdram, mem::numbers, mem::number_state::size);
}

// The callable form of set_quads, with the alpha as a fifth argument taken from the stack. It is
// passed by address, so an alpha of 0 is written like any other value. The record must have its
// quad at the same offset as a floating number.
GAME_FUNC(SetQuadColours) {
    const uint32_t rec = abi::a0(ctx);
    const uint8_t a = static_cast<uint8_t>(abi::arg(rdram, ctx, 4));
    set_quads(rdram, rec, static_cast<uint8_t>(abi::a1(ctx)), static_cast<uint8_t>(abi::a2(ctx)),
              static_cast<uint8_t>(abi::a3(ctx)), &a);
}

}  // namespace game
