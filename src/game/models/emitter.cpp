// The model display-list emitter: turns a prepared instance into F3DEX2 commands. Lights
// first, then one pass over the model's draw program (1 texture, 2 node matrix, 4 mesh,
// 5 draw). Each node and light has two buffers; the instance's parity byte picks the one this
// draw writes, so the frame the rasteriser still reads keeps its own, and flips after a draw.
#include "memory/prelude.h"
#include "crash/crash.h"
#include "gfx/gfx.h"
#include "libs/math/math.h"
#include "libs/printf/printf.h"
#include "models/hooks.h"
#include "models/models.h"
#include "objects/geometry.h"
#include "objects/objects.h"
#include "recomp/fatal.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"
#include "memory/records/gfx.h"
#include "memory/records/libs.h"

namespace game {

using namespace objects;
using namespace models;

namespace {

using recomp::mem_s16;
using recomp::mem_s32;
using recomp::mem_u16;
using recomp::mem_u8;


// Writes the display list that draws one model, passing the write position from step to step and
// returning the end to the caller. The steps share words at fixed addresses: func_80097A90 stores
// the current instance, the draw program then sets the texture, node, mesh and material, and
// func_80097618 reads them back to choose colour, blending and fog. A program therefore has to
// select a mesh before it draws. The viewer position must be in place before the draw, since nodes
// that face the viewer and reflections are aimed with it.
struct Out {
    uint8_t* rdram;
    uint32_t at;
    // Stores one eight-byte command and steps past it. Code that hands out.at to another function
    // has to take the returned position back, or the next put would overwrite what that function
    // wrote.
    void put(uint32_t w0, uint32_t w1) {
        mem_u32(rdram, at) = w0;
        mem_u32(rdram, at + 4) = w1;
        at += 8;
    }
    // Slots count in units of eight bytes and a light takes three of them, so lights lie at 6, 9,
    // 12 and so on. Slots 0 and 3 hold the look-at pair of emit_reflection.
    void move_light(uint32_t slot, uint32_t record) { put(0xDC08000Au | slot << 8, record); }
    // The value is 24 for each light, leaving out the ambient one: 24 for one light, 72 for three.
    void light_count(uint32_t value) { put(0xDB020000u, value); }
    // The default light in slot 6 and an ambient light after it: one light.
    void one_light(uint32_t ambient) {
        move_light(6, mem::default_light);
        move_light(9, ambient);
        light_count(24);
    }
};

uint32_t entry(uint8_t* rdram, uint32_t list, uint32_t i) { return mem_u32(rdram, list + 4 * i); }

float clamp_to(float v, float limit) { return v < 0.0f ? 0.0f : (v > limit ? limit : v); }

// The model's own lights: each colour channel scaled by the instance's factor, both clamped,
// into the light's record for this parity, with its direction bytes.
void build_own_lights(uint8_t* rdram, uint32_t instance, uint32_t lights, int32_t n, uint32_t parity) {
    for (int32_t i = 0; i < n; i++) {
        const uint32_t light = entry(rdram, lights, static_cast<uint32_t>(i));
        const uint32_t record = mem_u32(rdram, light + mem::model_light::records) + mem::gfx_light::size * parity;
        for (uint32_t c = 0; c < 3; c++) {
            const float f = clamp_to(ld(rdram, instance + mem::model_instance::colour + 4 * c), ld(rdram, mem::light_factor_limits + 4 * c));
            // The factor is held to its own limit before the product is held to the colour's. With
            // limits of 1 and 255, a channel of 200 and a factor of 1.5 give 200, not 300 cut to
            // 255.
            const float v = clamp_to(static_cast<float>(mem_u8(rdram, light + mem::model_light::colour + c)) * f,
                                     ld(rdram, mem::light_colour_limits + 4 * c));
            const uint8_t byte = static_cast<uint8_t>(recomp::trunc_w_s(v));
            mem_u8(rdram, record + mem::gfx_light::col + c) = byte;
            mem_u8(rdram, record + mem::gfx_light::colc + c) = byte;
            mem_u8(rdram, record + mem::gfx_light::dir + c) = mem_u8(rdram, light + mem::model_light::direction + c);
        }
        mem_u8(rdram, record + mem::gfx_light::pad1) = 0;
        mem_u8(rdram, record + mem::gfx_light::pad2) = 0;
        mem_u8(rdram, record + mem::gfx_light::pad3) = 0;
    }
}

void emit_lights(uint8_t* rdram, Out& out, uint32_t instance, uint32_t model, uint32_t parity) {
    const uint32_t flags = mem_u32(rdram, instance + mem::model_instance::flags);
    if (flags & mem::model_instance::flag_own_lights) {
        const int32_t n = mem_s32(rdram, instance + mem::model_instance::lights_used);
        // With no lights in use the instance still supplies the ambient light beside the default
        // one. Leaving here also keeps n - 1 below from reading ahead of the table.
        if (n == 0) {
            out.one_light(instance + mem::model_instance::ambient);
            return;
        }
        // The ambient light takes the slot right after the last light: two lights go to 6 and 9,
        // and the ambient one to 12.
        for (int32_t i = 0; i < n; i++)
            out.move_light(6 + 3 * static_cast<uint32_t>(i), instance + mem::model_instance::lights + mem::gfx_light::size * static_cast<uint32_t>(i));
        out.move_light(6 + 3 * static_cast<uint32_t>(n), instance + mem::model_instance::ambient);
        out.light_count(24 * mem_u32(rdram, mem::light_count_table + 4 * static_cast<uint32_t>(n - 1)));
        return;
    }
    // The instance's own lights win when both flags are set, since that branch has already
    // returned.
    if (flags & mem::model_instance::flag_default_lights) {
        out.one_light(mem::default_ambient);
        return;
    }
    const int32_t n = mem_s32(rdram, model + mem::model_asset::light_count);
    const uint32_t lights = mem_u32(rdram, model + mem::model_asset::lights);
    build_own_lights(rdram, instance, lights, n, parity);
    if (n == 1) {
        out.one_light(instance + mem::model_instance::ambient);
        return;
    }
    for (int32_t i = 0; i < n; i++)
        out.move_light(6 + 3 * static_cast<uint32_t>(i), mem_u32(rdram, entry(rdram, lights, static_cast<uint32_t>(i)) + mem::model_light::records) + mem::gfx_light::size * parity);
    // A model without lights still gets 24, the value for one light. With eight or more, no count
    // command is added.
    if (n < 8) out.light_count(24 * static_cast<uint32_t>(n > 0 ? n : 1));
}

// A node that faces the viewer: turned towards the viewer position, scaled by the instance's
// and its own scale, placed at its position.
void build_facing_matrix(uint8_t* rdram, recomp_context* ctx, uint32_t instance, uint32_t node, uint32_t out,
                         uint32_t scratch) {
    const uint32_t record = mem_u32(rdram, node + mem::model_node::record);
    // Two 64-byte matrices come first and the direction follows at 128. The caller places out at
    // 144 in the same frame, past all three, so the product does not overwrite its inputs.
    const uint32_t align = scratch, scale = scratch + 64, dir = scratch + 128;
    const V3 position = load3(rdram, record + mem::model_node_record::position);
    // The direction runs from the viewer to the node and is brought to unit length before guAlignF
    // gets it. Swapping the operands would turn the node the other way.
    store3(rdram, dir, sub3(position, load3(rdram, mem::viewer_position)));
    call_game(rdram, ctx, Vec3Normalize, {dir});
    call_game(rdram, ctx, guAlignF, {align, float_word(0.0f), mem_u32(rdram, dir), mem_u32(rdram, dir + 4), mem_u32(rdram, dir + 8)});
    uint32_t s[3];
    for (uint32_t c = 0; c < 3; c++)
        s[c] = float_word(ld(rdram, instance + mem::model_instance::scale + 4 * c) * ld(rdram, node + mem::model_node::scale + 4 * c));
    call_game(rdram, ctx, guScaleF, {scale, s[0], s[1], s[2]});
    // The scale stands first in the product, so the node is scaled along its own axes and turned
    // afterwards.
    call_game(rdram, ctx, guMtxCatF, {scale, align, out});
    // The translation is row 3, 12 floats or 48 bytes into the matrix. It goes in last because
    // guMtxCatF fills the whole of out and would wipe it.
    store3(rdram, out + 48, position);
}

void emit_node_matrix(uint8_t* rdram, recomp_context* ctx, Out& out, uint32_t instance, uint32_t model,
                      uint32_t index, uint32_t parity) {
    const uint32_t node = mem_u32(rdram, model + mem::model_asset::nodes) + mem::model_node::size * index;
    // Kept for emit_reflection, which aims at the node selected last, so it is stored even when
    // the matrix needs no work.
    mem_u32(rdram, mem::emit_node) = node;
    const uint32_t record = mem_u32(rdram, node + mem::model_node::record);
    const uint32_t buffer = record + mem::model_node_record::buffers + 64 * parity;
    const uint16_t flags = mem_u16(rdram, node);
    // The matrix is converted once and the node marked, so selecting it again in the same draw
    // just points at the finished buffer. The mark has to be clear before a draw with the other
    // parity, or the command would use a buffer that this conversion did not fill.
    if (!(flags & mem::model_node::matrix_ready)) {
        // The 208 bytes are 144 of scratch, with the direction padded to 16, and 64 for the
        // finished matrix. They lie on the game's stack because the library calls take game
        // addresses.
        StackFrame frame(ctx, 64 * 3 + 16);
        uint32_t source = record + mem::model_node_record::world;
        if (flags & mem::model_node::faces_viewer) {
            source = frame.base() + 144;
            build_facing_matrix(rdram, ctx, instance, node, source, frame.base());
        }
        call_game(rdram, ctx, guMtxF2L, {source, buffer});
        mem_u16(rdram, node) = flags | mem::model_node::matrix_ready;
    }
    hooks::models::emitter_matrix(rdram, ctx, instance, node, out.at);
    // This loads the modelview matrix without a push, so it replaces the previous node's matrix
    // instead of multiplying onto it. The buffer must hold the node's complete transform.
    out.put(0xDA380003u, buffer);
}

// Reflective materials: a look-at pair from the viewer towards the current node, into the
// mesh's records for this parity.
void emit_reflection(uint8_t* rdram, recomp_context* ctx, Out& out, uint32_t mesh, uint32_t parity) {
    const uint32_t look_at = mem_u32(rdram, mesh + mem::model_part::look_at) + mem::gfx_look_at::size * parity;
    const uint32_t node = mem_u32(rdram, mem::emit_node);
    // With no current node the look-at aims at the origin.
    const V3 at = node != 0 ? load3(rdram, mem_u32(rdram, node + mem::model_node::record) + mem::model_node_record::position) : V3{0.0f, 0.0f, 0.0f};
    // guLookAtReflect also writes a view matrix. It is not needed here, so the 64 bytes of the
    // frame receive it and are dropped.
    StackFrame frame(ctx, 64);
    call_game(rdram, ctx, guLookAtReflect,
              {frame.base(), look_at, mem_u32(rdram, mem::viewer_position), mem_u32(rdram, mem::viewer_position + 4),
               mem_u32(rdram, mem::viewer_position + 8), float_word(at.x), float_word(at.y), float_word(at.z),
               mem_u32(rdram, mem::reflection_up), mem_u32(rdram, mem::reflection_up + 4), mem_u32(rdram, mem::reflection_up + 8)});
    out.put(0xDC08000Au, look_at);
    out.put(0xDC08030Au, look_at + mem::gfx_look_at::y);
}

void emit_draw(uint8_t* rdram, recomp_context* ctx, Out& out, uint32_t index, uint32_t parity) {
    const uint32_t mesh = mem_u32(rdram, mem::emit_mesh);
    const uint32_t data = mem_u32(rdram, mesh + mem::model_part::info);
    const uint32_t list = entry(rdram, mem_u32(rdram, data + mem::model_part_info::lists), index);
    if (list == 0) return;
    // A list that opens with this command, compared in both words, counts as having nothing to
    // draw, and no state is set up for it.
    if (mem_u32(rdram, list) == mem_u32(rdram, mem::skipped_list_command) && mem_u32(rdram, list + 4) == mem_u32(rdram, mem::skipped_list_command + 4))
        return;
    if (mem_u32(rdram, data + mem::model_part_info::skip) & 1u) return;
    const uint32_t material = mem_u32(rdram, data + mem::model_part_info::materials) + mem::model_material::size * index;
    // func_80097618 takes no material argument and reads this word, so it must be stored before
    // that call.
    mem_u32(rdram, mem::emit_material) = material;
    const float limit = ld(rdram, mem::transparency_limit);
    // Either transparency at or above the limit drops the whole draw. Because the test is negated,
    // a transparency that is not a number drops it too.
    if (!(ld(rdram, data + mem::model_part_info::transparency) < limit && ld(rdram, material + mem::model_material::transparency) < limit)) return;
    if (index >= mem_u32(rdram, data + mem::model_part_info::material_count)) {
        StackFrame frame(ctx, 128);
        call_game(rdram, ctx, sprintf, {frame.base(), mem::draw_index_format, index, mem_u32(rdram, data + mem::model_part_info::material_count)});
        crash_from(rdram, ctx, fn::func_80097A90);
    }
    const uint32_t block = entry(rdram, mem_u32(rdram, mesh + mem::model_part::blocks), index);
    const uint32_t mark = mem_u32(rdram, mesh + mem::model_part::marks) + index;
    // The state block is kept between draws and rebuilt when its mark is set. EmitMaterialState
    // returns the end of what it wrote, and the 0xDF command closes the block there; without it
    // the processor would run on past the block's end.
    if (mem_u8(rdram, mark) != 0) {
        Out built{rdram, abi::call(EmitMaterialState, rdram, ctx, block)};
        built.put(0xDF000000u, 0);
        mem_u8(rdram, mark) = 0;
    }
    out.put(0xDE000000u, gfx::physical(block));
    // This comes after the block, so its blender and colour replace any the block has set, and
    // before the mesh list, which is drawn with them.
    out.at = abi::call(func_80097618, rdram, ctx, out.at);
    if (mem_u32(rdram, material) & 1u) emit_reflection(rdram, ctx, out, mesh, parity);
    out.put(0xDE000000u, gfx::physical(list));
}

// The low eight bits are kept without a clamp, so the value has to lie from 0 to below 256; 256
// itself would give 0.
uint8_t colour_byte(float v) { return static_cast<uint8_t>(recomp::trunc_w_s(v)); }

int32_t divide(int32_t a, int32_t b) {
    if (b == 0) recomp::do_break(fn::func_80097618);
    // The unsigned negation covers the one quotient that does not fit: -2147483648 by -1 wraps
    // back to -2147483648, where the plain division would be undefined.
    if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    return a / b;
}

}  // namespace

GAME_FUNC(func_80097A90) {
    Out out{rdram, abi::a0(ctx)};
    const uint32_t instance = abi::a1(ctx);
    // A hook that refuses the draw may still have moved the write position, which it takes by
    // reference. This exit leaves the parity and the ready byte alone, so the preparation stays
    // valid for a later draw.
    if (!hooks::models::emitter_start(rdram, ctx, instance, out.at)) {
        abi::ret(ctx, out.at);
        return;
    }
    const uint32_t model = mem_u32(rdram, instance + mem::model_instance::asset);
    mem_u32(rdram, mem::emit_instance) = instance;
    mem_u32(rdram, mem::emit_program) = model + mem::model_asset::program;
    for (uint32_t a : {mem::emit_mesh, mem::emit_texture, mem::emit_material}) mem_u32(rdram, a) = 0;
    // Read once, because lights, node matrices and look-at records must all use the same buffer
    // choice throughout the draw.
    const uint32_t parity = parity_of(rdram, instance);

    emit_lights(rdram, out, instance, model, parity);
    for (uint32_t i = 0; i < 8; i++) mem_u32(rdram, mem::emit_scratch + 4 * i) = 0;
    // This has to follow the store to emit_instance, since it copies 96 bytes from that word on
    // into gfx_emitted_state.
    out.at = abi::call(func_80097300, rdram, ctx, out.at);

    const uint32_t commands = mem_u32(rdram, model + mem::model_asset::commands);
    for (uint32_t i = 0; i < mem_u32(rdram, model + mem::model_asset::command_count); i++) {
        // The high byte is the operation and the low byte its operand: 0x0203 selects node 3, and
        // 0x01FF turns texturing off.
        const uint16_t command = mem_u16(rdram, commands + 2 * i);
        const uint32_t operand = command & 0xFFu;
        switch (command >> 8) {
            case 1:
                // 0xFF means no texture, so it cannot serve as a table index. Clearing
                // emit_texture makes func_80097618 multiply in the material colour.
                if (operand == 0xFF) {
                    out.put(0xD7000000u, 0);
                    mem_u32(rdram, mem::emit_texture) = 0;
                } else {
                    const uint32_t texture = entry(rdram, mem_u32(rdram, model + mem::model_asset::textures), operand);
                    mem_u32(rdram, mem::emit_texture) = texture;
                    out.at = abi::call(PrepareMeshTextures, rdram, ctx, out.at, texture);
                }
                break;
            case 2: emit_node_matrix(rdram, ctx, out, instance, model, operand, parity); break;
            case 3: crash_from(rdram, ctx, fn::func_80097A90);
            case 4: {
                const uint32_t mesh = entry(rdram, mem_u32(rdram, model + mem::model_asset::parts), operand);
                mem_u32(rdram, mem::emit_mesh) = mesh;
                const uint32_t data = mem_u32(rdram, mesh + mem::model_part::info);
                // The command carries the segment number times four: 0x28 is segment 10 and 0x38
                // is segment 14. Both have to be set before a list that addresses through them is
                // called.
                out.put(0xDB060028u, gfx::physical(mem_u32(rdram, data + mem::model_part_info::vertices)));
                out.put(0xDB060038u, gfx::physical(mem_u32(rdram, data + mem::model_part_info::segment14)));
                break;
            }
            case 5: emit_draw(rdram, ctx, out, operand, parity); break;
            default: break;
        }
    }

    mem_u8(rdram, instance + mem::model_instance::ready) = 0;
    // The flip waits until the commands are written, because EmitModelMatrix picks the camera's
    // buffer from the same byte earlier in the frame.
    mem_u8(rdram, instance + mem::model_instance::matrix_buffer) ^= 1u;
    mem_u32(rdram, mem::emit_program) = 0;
    hooks::models::emitter_end(rdram, ctx, instance, out.at);
    abi::ret(ctx, out.at);
}

// Gives the mode words and the current texture their starting values, whatever the last model left
// there, and calls the setup list ahead of the draw program's commands.
GAME_FUNC(func_80097300) {
    Out out{rdram, abi::a0(ctx)};
    mem_u32(rdram, mem::emit_geometry_mode) = 0x220405;
    mem_u32(rdram, mem::emit_geometry_mode + 4) = 0xD0000;
    mem_u32(rdram, mem::emit_geometry_mode + 8) = 0x2000;
    mem_u32(rdram, mem::emit_geometry_mode + 12) = 0;
    mem_u32(rdram, mem::emit_geometry_mode + 16) = 0;
    mem_u32(rdram, mem::emit_render_mode) = 0x442038;
    mem_u32(rdram, mem::emit_render_mode + 4) = 0x112038;
    mem_u32(rdram, mem::emit_texture) = 0;
    out.put(0xDE000000u, mem::model_setup_list);
    for (uint32_t i = 0; i < 96; i += 4) mem_u32(rdram, mem::gfx_emitted_state + i) = mem_u32(rdram, mem::emit_instance + i);
    abi::ret(ctx, out.at);
}

GAME_FUNC(func_80097618) {
    Out out{rdram, abi::a0(ctx)};
    const uint32_t instance = mem_u32(rdram, mem::emit_instance), material = mem_u32(rdram, mem::emit_material);
    const uint32_t texture = mem_u32(rdram, mem::emit_texture);
    const uint32_t mesh_data = mem_u32(rdram, mem_u32(rdram, mem::emit_mesh) + mem::model_part::info);
    const bool textured = texture != 0;
    const uint32_t* scales = textured ? textured_scales : untextured_scales;
    uint8_t rgb[3];
    for (uint32_t c = 0; c < 3; c++) {
        float f = ld(rdram, instance + mem::model_instance::colour + 4 * c);
        // With a texture the instance colour alone tints the mesh; without one the material colour
        // is multiplied in. The scales and the opacity follow the same choice.
        if (!textured) f = f * ld(rdram, material + mem::model_material::colour + 4 * c);
        rgb[c] = colour_byte(f * ld(rdram, scales[c]));
    }
    const float opacity = ld(rdram, textured ? mem::textured_opacity : mem::untextured_opacity);
    // Each transparency is subtracted from the opacity and the remainders are multiplied. With
    // opacity and instance alpha at 1 and a scale of 255, transparencies of 0.5 and 0 give 127.5,
    // stored as 127.
    const uint8_t alpha = colour_byte(((ld(rdram, instance + mem::model_instance::colour + 12) * (opacity - ld(rdram, material + mem::model_material::transparency))) *
                                       (opacity - ld(rdram, mesh_data + mem::model_part_info::transparency))) *
                                      ld(rdram, scales[3]));

    uint32_t blender = 0x112078;
    // An alpha below 255 settles the blender without a look at the texture. At 255 a texture with
    // flag 0x20 decides by format: 1, 3 and 8 share the setting of a translucent draw, and other
    // formats take 0x113078.
    if (alpha < 255) {
        blender = 0x1049D8;
    } else if (textured) {
        const uint32_t header = mem_u32(rdram, texture + mem::texture_item::data);
        if (mem_u16(rdram, header + mem::texture_data::flags) & 0x20) {
            const int16_t format = mem_s16(rdram, header + mem::texture_data::format);
            blender = (format == 1 || format == 3 || format == 8) ? 0x1049D8 : 0x113078;
        }
    }
    if (mem_u32(rdram, instance + mem::model_instance::flags) & mem::model_instance::flag_fog) {
        const int32_t near = mem_s32(rdram, instance + mem::model_instance::fog_start), far = mem_s32(rdram, instance + mem::model_instance::fog_end);
        const int32_t range = static_cast<int32_t>(static_cast<uint32_t>(far) - static_cast<uint32_t>(near));
        // With fog from 900 to 1000 the range is 100, the multiplier 1280 and the offset (500 -
        // 900) * 256 / 100 = -1024, packed as 0x0500FC00. Equal start and end make the range zero,
        // which ends in the break in divide.
        const int32_t multiplier = divide(128000, range);
        const int32_t offset = divide(static_cast<int32_t>((500u - static_cast<uint32_t>(near)) * 256u), range);
        out.put(0xD9FFFFFFu, 0x10000);
        out.put(0xF8000000u, mem_u32(rdram, instance + mem::model_instance::fog_colour));
        out.put(0xDB080000u, static_cast<uint32_t>(multiplier) << 16 | (static_cast<uint32_t>(offset) & 0xFFFFu));
        // The base values leave the top byte clear, so the addition only fills that byte: 0x112078
        // becomes 0xC8112078.
        blender += 0xC8000000u;
    }
    out.put(0xE200001Cu, blender);
    out.put(0xFA000000u, uint32_t{rgb[0]} << 24 | uint32_t{rgb[1]} << 16 | uint32_t{rgb[2]} << 8 | alpha);
    abi::ret(ctx, out.at);
}

// Copies the three coordinates as raw words. They stay in force for later draws until this or
// EmitModelMatrix replaces them.
GAME_FUNC(func_800979DC) {
    const uint32_t v = abi::a0(ctx);
    for (uint32_t c = 0; c < 3; c++) mem_u32(rdram, mem::viewer_position + 4 * c) = mem_u32(rdram, v + 4 * c);
}

}  // namespace game
