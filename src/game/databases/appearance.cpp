// How an id looks: the visual records of entities (type 2) and figures (type 20) in the game
// data, keyed by table index + 1, give the model, picture, height, radius and scale; other
// ids answer with the defaults of the read-only data. Opacity and the entity list flag are
// fixed by entity index.
#include "databases/databases.h"
#include "memory/memory.h"

namespace game {

using namespace databases;

namespace {

// The first record of a visual table whose key is index + 1 (8 bits), 0 when a key of 0 ends
// the table first. A miss of the lookup (index 0) finds the record of key 1.
// The tables start on words and their strides are whole words, so every key sits at the same
// place in its word and the walk steps through host memory from the first key.
static_assert(mem::entity_visuals % 4 == 0 && mem::figure_visuals % 4 == 0);
static_assert(mem::entity_visual::size % 4 == 0 && mem::figure_visual::size % 4 == 0);
uint32_t find_visual(uint8_t* rdram, uint32_t table, uint32_t stride, uint32_t index) {
    const uint16_t key = static_cast<uint16_t>((index + 1) & 0xFFu);
    const uint8_t* first = reinterpret_cast<const uint8_t*>(&mem_u16(rdram, table));
    for (uint32_t offset = 0;; offset += 4 * stride) {
        // Four records a round, one test each on the way (most records are neither).
#pragma GCC unroll 4
        for (uint32_t at = offset; at < offset + 4 * stride; at += stride) {
            uint16_t k;
            __builtin_memcpy(&k, first + at, 2);
            if ((k == key) | (k == 0)) return k == 0 ? 0 : table + at;
        }
    }
}

// The visual record of an entity or a figure id (0: none, or another type).
struct Visual {
    uint32_t record;
    bool figure;
};
inline __attribute__((always_inline)) Visual visual_of(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    switch (id_type(id)) {
        case 2: return {find_visual(rdram, mem::entity_visuals, mem::entity_visual::size, lookup(rdram, ctx, id)), false};
        case 20: return {find_visual(rdram, mem::figure_visuals, mem::figure_visual::size, lookup(rdram, ctx, id)), true};
        default: return {0, false};
    }
}

// The entity visual record of any id but a figure's, its index looked up by its own type.
uint32_t entity_visual_of(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    return find_visual(rdram, mem::entity_visuals, mem::entity_visual::size, lookup(rdram, ctx, id));
}

float f32_at(uint8_t* rdram, uint32_t address) { return recomp::load_f32(rdram, address); }
uint32_t id_arg(recomp_context* ctx) { return abi::a1(ctx) & 0xFFFFu; }
bool is_figure(uint32_t id) { return id_type(id) == 20; }

// The f0 of another lookup of this file, called with the same a0 and a1.
float f0_of(uint8_t* rdram, recomp_context* ctx, GameFunction f) {
    abi::call(f, rdram, ctx, abi::a0(ctx), abi::a1(ctx));
    return abi::f0(ctx);
}

bool translucent(uint32_t index) { return (index >= 175 && index <= 181) || index == 192; }
bool unlisted(uint32_t index) {
    switch (index) {
        case 87: case 88: case 89: case 92: case 93: case 94: case 95: case 108: case 122: case 156: case 161:
            return true;
        default: return false;
    }
}

}  // namespace

GAME_FUNC(GetIdImage) {
    const Visual v = visual_of(rdram, ctx, id_arg(ctx));
    abi::ret(ctx, v.record != 0 ? mem_u32(rdram, v.record + mem::entity_visual::picture) : no_picture);
}

GAME_FUNC(GetIdModel) {
    const Visual v = visual_of(rdram, ctx, id_arg(ctx));
    abi::ret(ctx, v.record != 0 ? mem_u32(rdram, v.record + mem::entity_visual::model) : no_model);
}

GAME_FUNC(GetIdVisualScale) {
    const Visual v = visual_of(rdram, ctx, id_arg(ctx));
    if (v.record == 0) {
        abi::ret_float(ctx, f32_at(rdram, mem::appearance_defaults_scale));
        return;
    }
    abi::ret_float(ctx, f32_at(rdram, v.record + (v.figure ? mem::figure_visual::scale : mem::entity_visual::scale)));
}

GAME_FUNC(GetIdHeight) {
    const Visual v = visual_of(rdram, ctx, id_arg(ctx));
    if (v.record == 0) {
        abi::ret_float(ctx, f32_at(rdram, mem::appearance_defaults_height));
        return;
    }
    const float height = f32_at(rdram, v.record + (v.figure ? mem::figure_visual::height : mem::entity_visual::height));
    abi::ret_float(ctx, height * f32_at(rdram, v.record + (v.figure ? mem::figure_visual::scale : mem::entity_visual::scale)));
}

GAME_FUNC(GetIdHeightMinus) {
    const float height = f0_of(rdram, ctx, GetIdHeight);
    abi::ret_float(ctx, height - f32_at(rdram, mem::appearance_defaults_height_minus));
}

GAME_FUNC(GetIdHeightPlus) {
    const float height = f0_of(rdram, ctx, GetIdHeight);
    abi::ret_float(ctx, height + f32_at(rdram, mem::appearance_defaults_height_plus));
}

GAME_FUNC(GetEntityVisualField14) {
    const uint32_t id = id_arg(ctx);
    if (is_figure(id)) {
        abi::ret_float(ctx, f32_at(rdram, mem::appearance_defaults_figure_radius));
        return;
    }
    const uint32_t record = entity_visual_of(rdram, ctx, id);
    abi::ret_float(ctx, f32_at(rdram, record != 0 ? record + mem::entity_visual::radius : mem::appearance_defaults_radius));
}

GAME_FUNC(GetIdVisualField14Plus) {
    const float radius = f0_of(rdram, ctx, GetEntityVisualField14);
    abi::ret_float(ctx, radius + f32_at(rdram, mem::appearance_defaults_radius_plus));
}

GAME_FUNC(GetIdVisualField0C) {
    const uint32_t id = id_arg(ctx);
    const uint32_t record = is_figure(id) ? 0 : entity_visual_of(rdram, ctx, id);
    abi::ret_float(ctx, f32_at(rdram, record != 0 ? record + mem::entity_visual::field0c : mem::appearance_defaults_field0c));
}

GAME_FUNC(GetIdDefaultFloat) {
    const uint32_t id = id_arg(ctx);
    if (!is_figure(id)) lookup(rdram, ctx, id);
    abi::ret_float(ctx, f32_at(rdram, mem::appearance_defaults_any));
}

namespace {
// A byte of the id's entity record (in the table of header a0) as a float; figures answer
// with `figure_value`.
void entity_byte_float(uint8_t* rdram, recomp_context* ctx, uint32_t offset, uint32_t figure_value) {
    const uint32_t header = abi::a0(ctx), id = id_arg(ctx);
    if (is_figure(id)) {
        abi::ret_float(ctx, f32_at(rdram, figure_value));
        return;
    }
    const uint32_t record = records_of(rdram, entity, header) + lookup(rdram, ctx, id) * entity_size;
    abi::ret_float(ctx, static_cast<float>(static_cast<int32_t>(mem_u8(rdram, record + offset))));
}
}  // namespace

GAME_FUNC(GetIdFloatFromByte32) { entity_byte_float(rdram, ctx, mem::character_row::number_a, mem::appearance_defaults_byte32); }
GAME_FUNC(GetIdFloatFromByte33) { entity_byte_float(rdram, ctx, mem::character_row::number_b, mem::appearance_defaults_byte33); }

GAME_FUNC(GetIdOpacity) {
    const uint32_t id = id_arg(ctx);
    abi::ret(ctx, !is_figure(id) && translucent(lookup(rdram, ctx, id)) ? 127 : 255);
}

GAME_FUNC(GetEntityListFlag) {
    const uint32_t id = id_arg(ctx);
    abi::ret(ctx, !is_figure(id) && unlisted(lookup(rdram, ctx, id)) ? 0 : 1);
}

}  // namespace game
