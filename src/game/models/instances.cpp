// Model instances: creation over a private model item, the animated model's instance, the
// list of linked animation records and the one-time binding of their channel targets,
// preparing and drawing, the camera helpers and the release.
#include "assets/assets.h"
#include "crash/crash.h"
#include "heap/heap.h"
#include "libs/math/math.h"
#include "libs/printf/printf.h"
#include "models/models.h"
#include "objects/geometry.h"
#include "objects/objects.h"
#include "util/util.h"
#include "memory/memory.h"
#include "memory/records/libs.h"

namespace game {

using namespace objects;
using namespace models;

namespace {

using recomp::mem_s32;
using recomp::mem_u16;
using recomp::mem_u8;

// Ties a model to its animation records and its draw. Creation wraps a loaded model in a zeroed
// instance, and LoadModelInstance finds the model's id through the first animation slot. Linking
// binds a record's channels the first time, turning indexes and offsets into addresses, and adds
// the record to a two-way chain whose newest end the instance holds. Preparation runs the
// animation and the node matrices unless the ready byte is set; func_80097A90 then emits the
// commands and clears that byte. Camera commands must be added before that draw, which flips the
// parity they share.
uint32_t model_of(uint8_t* rdram, uint32_t instance) { return mem_u32(rdram, instance + mem::model_instance::asset); }
uint32_t camera_of(uint8_t* rdram, uint32_t instance) { return mem_u32(rdram, model_of(rdram, instance) + mem::model_asset::camera); }

// The slot byte of each attachment picks the first attachment that carries it, or -1.
void bind_attachment_slots(uint8_t* rdram, uint32_t instance, uint32_t model) {
    const int32_t count = mem_s32(rdram, model + mem::model_asset::part_count);
    const uint32_t list = mem_u32(rdram, model + mem::model_asset::parts);
    for (uint32_t slot = 0; slot < 8; slot++) {
        int32_t found = -1;
        // The loop stops at the first match. Slot bytes 2, 0, 2 give slot 0 the index 1, slot 2
        // the index 0, and the other six -1; a model without parts gives -1 throughout.
        for (int32_t j = 0; j < count && found < 0; j++) {
            const uint32_t part = mem_u32(rdram, list + 4u * static_cast<uint32_t>(j));
            if (mem_u8(rdram, mem_u32(rdram, part + mem::model_part::info) + mem::model_part_info::slot) == slot) found = j;
        }
        recomp::mem_s32(rdram, instance + mem::model_instance::slots + 4 * slot) = found;
    }
}

// Header sizes of the item types whose data a kind-0 channel target lies in.
constexpr uint32_t kTypeHeader[7] = {8, 16, 88, 16, 8, 16, 32};

// The asset id of a channel's target reference. References live in the animation data and
// are shared by every record made from it: one that an earlier record bound already holds its
// item, whose id is found again in the loaded-item table (-1 when the item is no longer there).
int32_t reference_id(uint8_t* rdram, recomp_context* ctx, uint32_t ref_word) {
    const uint32_t count = abi::call(GetAssetCount, rdram, ctx);
    // A word below the asset count is still an id; anything else is taken for an item address and
    // looked up. With 500 assets, 37 comes back as 37, while 0x80123450 starts the search. Item
    // addresses must therefore lie above the count.
    if (ref_word < count) return static_cast<int32_t>(ref_word);
    const uint32_t table = mem_u32(rdram, mem::loaded_table);
    for (uint32_t id = 0; id < count; id++)
        if (mem_u32(rdram, table + 4 * id) == ref_word) return static_cast<int32_t>(id);
    return -1;
}

// ref is the channel's description: its first word is the target reference.
void bind_channel(uint8_t* rdram, recomp_context* ctx, uint32_t instance, uint32_t channel) {
    const uint32_t ref = mem_u32(rdram, channel + mem::animation_channel::description);
    const uint32_t target = channel + mem::animation_channel::target;
    const int32_t kind = mem_s32(rdram, ref + mem::channel_description::kind);
    if (kind == mem::channel_description::kind_node) {
        // The target starts as a node index and is overwritten with the node's address. A second
        // pass would take that address for an index, which is why BindModelAnimation guards each
        // record with a flag.
        const uint32_t node = mem_u32(rdram, model_of(rdram, instance) + mem::model_asset::nodes) + mem::model_node::size * mem_u32(rdram, target);
        mem_u32(rdram, target) = node;
        mem_u32(rdram, ref + mem::channel_description::reference) = node;
        return;
    }
    // Kind 3 passes this test but has no branch below: its reference becomes the item's address
    // and its target keeps its value.
    if (kind != 0 && kind != 2 && kind != 3) return;
    const int32_t id = reference_id(rdram, ctx, mem_u32(rdram, ref + mem::channel_description::reference));
    // When the item is not found, both the target and the reference keep their old words.
    if (id < 0) return;
    const uint32_t item = abi::call(GetLoadedAsset, rdram, ctx, static_cast<uint32_t>(id));
    if (kind == 0) {
        const int32_t type = static_cast<int16_t>(abi::call(GetAssetType, rdram, ctx, static_cast<uint32_t>(id)));
        // The target starts as a byte offset into the item's data, behind a header whose size
        // depends on the type. For type 2 and offset 12 the result is item + 88 + 12, or item +
        // 100. A type outside 0 to 6 leaves the target as it was.
        if (type >= 0 && type < 7) mem_u32(rdram, target) += kTypeHeader[type] + item;
    } else if (kind == 2) {
        const uint32_t entries = mem_u32(rdram, mem_u32(rdram, item + mem::model_part::info) + mem::model_part_info::materials);
        // Here the target starts as a material index, and it becomes the address of that
        // material's colour.
        mem_u32(rdram, target) = entries + mem::model_material::size * mem_u32(rdram, target) + mem::model_material::colour;
    }
    mem_u32(rdram, ref + mem::channel_description::reference) = item;
}

// Node matrices once per frame, after the animation step.
void prepare(uint8_t* rdram, recomp_context* ctx, uint32_t instance) {
    // func_80097A90 clears this byte after a draw, so the work falls due again for the next one.
    if (mem_u8(rdram, instance + mem::model_instance::ready) != 0) return;
    abi::call(UpdateModelAnimation, rdram, ctx, instance);
    abi::call(func_800953EC, rdram, ctx, instance);
}

void put_command(uint8_t* rdram, uint32_t gfx, uint32_t w0, uint32_t w1) {
    mem_u32(rdram, gfx) = w0;
    mem_u32(rdram, gfx + 4) = w1;
}

}  // namespace

GAME_FUNC(CreateModelInstance) {
    const uint32_t id = abi::a0(ctx);
    const uint32_t instance = heap_alloc(rdram, ctx, mem::model_instance::size, mem::instance_tag, 0);
    // Fields not set below rely on this zero fill: no linked animation, no flags, not ready, and
    // the first of the two buffers.
    abi::call(memset, rdram, ctx, instance, 0, mem::model_instance::size);
    // A private copy matters because node flags and matrix buffers lie in the model's own data,
    // where two instances sharing a model would overwrite each other. The request has to come
    // before the load it applies to.
    abi::call(SetBundleLoadPrivate, rdram, ctx);
    const uint32_t model = abi::call(LoadBundleItem, rdram, ctx, id);
    mem_u32(rdram, instance + mem::model_instance::asset) = model;
    if (model == 0) {
        heap_free(rdram, ctx, instance, mem::instance_tag, 0);
        crash_from(rdram, ctx, fn::CreateModelInstance);
    }
    mem_u16(rdram, instance + mem::model_instance::frame) = 1;
    abi::call(guMtxIdentF, rdram, ctx, instance + mem::model_instance::matrix);
    abi::call(guMtxIdentF, rdram, ctx, instance + mem::model_instance::camera_matrix);
    // A single default word fills all four channels, alpha included; the scale below is filled the
    // same way on its three axes.
    for (uint32_t c = 0; c < 4; c++) mem_u32(rdram, instance + mem::model_instance::colour + 4 * c) = mem_u32(rdram, mem::default_colour);
    bind_attachment_slots(rdram, instance, model);
    for (uint32_t c = 0; c < 3; c++) mem_u32(rdram, instance + mem::model_instance::scale + 4 * c) = mem_u32(rdram, mem::default_scale);
    call_game(rdram, ctx, sprintf, {instance + mem::model_instance::name, mem::name_format, id});
    abi::ret(ctx, instance);
}

// An animated model without animation slots has no instance: there is nothing to give the
// effect context to.
GAME_FUNC(LoadModelInstance) {
    const uint32_t id = abi::a0(ctx), context = abi::a1(ctx);
    abi::call(SetBundleLoadPrivate, rdram, ctx);
    const uint32_t animated = abi::call(LoadBundleItem, rdram, ctx, id);
    if (mem_s32(rdram, animated + mem::animated_model::slot_count) != 0) {
        // The model's id is reached through slot 0 alone: slot, animation record, header, id. The
        // other slots are not consulted.
        const uint32_t record = mem_u32(rdram, mem_u32(rdram, animated + mem::animated_model::slots) + mem::animation_slot::animation);
        const uint32_t model_id = mem_u32(rdram, mem_u32(rdram, record + mem::animation_record::header) + mem::animation_header::model_id);
        mem_u32(rdram, animated + mem::animated_model::instance) = abi::call(CreateModelInstance, rdram, ctx, model_id);
    }
    const uint32_t instance = mem_u32(rdram, animated + mem::animated_model::instance);
    if (instance != 0) {
        mem_u32(rdram, instance + mem::model_instance::effects) = context;
        abi::call(StartAnimationEffects, rdram, ctx, animated);
    }
    // The caller gets the animated model, not the instance inside it; DrawModelInstanceAt expects
    // the same address.
    abi::ret(ctx, animated);
}

GAME_FUNC(func_8009605C) {
    const uint32_t instance = abi::a0(ctx);
    // The model goes first because its address is read from the instance. Linked records have to
    // be unlinked before this call, since UnlinkModelInstance reads the owner's memory.
    abi::call(func_80099F68, rdram, ctx, model_of(rdram, instance));
    heap_free(rdram, ctx, instance, mem::instance_tag, 0);
}

GAME_FUNC(LinkModelInstance) {
    const uint32_t instance = abi::a0(ctx), record = abi::a1(ctx);
    // A record that is already bound skips this step and keeps the owner it was first bound to.
    if (!(mem_u32(rdram, record + mem::animation_record::flags) & 1u)) abi::call(BindModelAnimation, rdram, ctx, instance, record);
    const uint32_t newest = mem_u32(rdram, instance + mem::model_instance::last_animation);
    // For the first record neither link is written, so both must already be zero. A record must
    // not be linked again while it is in the chain: as the newest it would become its own
    // neighbour.
    if (newest != 0) {
        mem_u32(rdram, record + mem::animation_record::previous) = newest;
        mem_u32(rdram, newest + mem::animation_record::next) = record;
    }
    mem_u32(rdram, instance + mem::model_instance::last_animation) = record;
}

GAME_FUNC(UnlinkModelInstance) {
    const uint32_t record = abi::a0(ctx);
    if (record == 0) return;
    const uint32_t owner = mem_u32(rdram, record + mem::animation_record::owner);
    if (owner == 0) return;
    // With A, B, C linked in that order, removing B joins A and C, while removing C clears B's
    // next and makes B the newest.
    const uint32_t newer = mem_u32(rdram, record + mem::animation_record::next), older = mem_u32(rdram, record + mem::animation_record::previous);
    if (newer != 0) mem_u32(rdram, newer + mem::animation_record::previous) = older;
    if (older != 0) mem_u32(rdram, older + mem::animation_record::next) = newer;
    if (mem_u32(rdram, owner + mem::model_instance::last_animation) == record) mem_u32(rdram, owner + mem::model_instance::last_animation) = older;
    // Cleared links let the record be linked again as a fresh end, and a second unlink then
    // changes nothing. The owner and the bound flag stay, so linking it again does not rebind the
    // channels.
    mem_u32(rdram, record + mem::animation_record::next) = 0;
    mem_u32(rdram, record + mem::animation_record::previous) = 0;
}

GAME_FUNC(BindModelAnimation) {
    const uint32_t instance = abi::a0(ctx), record = abi::a1(ctx);
    // Binding adds base addresses to the targets in place, so a second run would add them twice.
    // Bit 0 of the flags, set after the loop, prevents that.
    if (record == 0 || (mem_u32(rdram, record + mem::animation_record::flags) & 1u)) return;
    mem_u32(rdram, record + mem::animation_record::owner) = instance;
    const uint32_t channels = mem_u32(rdram, record + mem::animation_record::channels);
    const int32_t count = mem_s32(rdram, mem_u32(rdram, record + mem::animation_record::header) + mem::animation_header::channel_count);
    for (int32_t c = 0; c < count; c++) bind_channel(rdram, ctx, instance, channels + mem::animation_channel::size * static_cast<uint32_t>(c));
    mem_u32(rdram, record + mem::animation_record::flags) |= 1u;
}

GAME_FUNC(ReleaseAnimationRecord) { abi::call(FreeAnimationRecord, rdram, ctx, abi::a0(ctx)); }

GAME_FUNC(SetModelCameraParam) {
    const uint32_t camera = camera_of(rdram, abi::a0(ctx));
    // The address is stored, not the viewport's contents, so the structure must stay in place:
    // func_80095DF0 later writes through this pointer.
    if (camera != 0) mem_u32(rdram, camera + mem::model_camera::viewport) = abi::a1(ctx);
}

GAME_FUNC(EmitModelMatrix) {
    const uint32_t gfx = abi::a0(ctx), instance = abi::a1(ctx);
    const uint32_t camera = camera_of(rdram, instance);
    if (camera == 0) {
        abi::ret(ctx, gfx);
        return;
    }
    // Row 3 of the camera matrix is its translation. It is stored here so that the draw that
    // follows aims facing nodes and reflections from this camera. A model without a camera leaves
    // the earlier viewer position standing.
    for (uint32_t c = 0; c < 3; c++)
        mem_u32(rdram, mem::viewer_position + 4 * c) = mem_u32(rdram, el4(instance + mem::model_instance::camera_matrix, 3, static_cast<int>(c)));
    const uint32_t parity = mem_u8(rdram, instance + mem::model_instance::matrix_buffer) & 1u;
    // Loads the projection matrix for the current parity, followed by the perspective norm that
    // belongs to it. Both must come from the same buffer, and each norm takes two bytes.
    put_command(rdram, gfx, 0xDA380007u, mem_u32(rdram, camera + mem::model_camera::fixed) + 64 * parity);
    put_command(rdram, gfx + 8, 0xDB0E0000u, mem_u16(rdram, camera + mem::model_camera::norms + 2 * parity));
    abi::ret(ctx, gfx + 16);
}

GAME_FUNC(PrepareModelInstance) { prepare(rdram, ctx, abi::a0(ctx)); }

GAME_FUNC(DrawModelInstance) {
    const uint32_t gfx = abi::a0(ctx), instance = abi::a1(ctx);
    prepare(rdram, ctx, instance);
    // No camera commands are added on this path, unlike in DrawModelInstanceAt.
    abi::ret(ctx, abi::call_at(rdram, ctx, fn::func_80097A90, {gfx, instance}));
}

// Draws the model with its anchor node at the origin of the current transform; the anchor's
// own position is put back afterwards.
GAME_FUNC(DrawModelInstanceAt) {
    uint32_t gfx = abi::a0(ctx);
    const uint32_t animated = abi::a1(ctx);
    for (uint32_t c = 0; c < 3; c++) st(rdram, mem::zero_vector + 4 * c, 0.0f);
    const uint32_t instance = mem_u32(rdram, animated + mem::animated_model::instance);
    if (instance == 0) {
        abi::ret(ctx, gfx);
        return;
    }
    const uint32_t anchor = mem_u32(rdram, animated + mem::animated_model::anchor);
    // The position is saved on the game's stack because the node functions take game addresses.
    StackFrame frame(ctx, 16);
    const uint32_t saved = frame.base();
    call_game(rdram, ctx, ModelGetNodePosition, {instance, saved, anchor});
    call_game(rdram, ctx, ModelSetNodePosition, {instance, mem::zero_vector, anchor});
    // Called directly and not through prepare: the matrices must be rebuilt for the moved anchor
    // even if the instance was ready, and the animation must not advance.
    abi::call(func_800953EC, rdram, ctx, instance);
    // Flag 0x40 leaves out the model's own camera. When it is used, its commands have to precede
    // the draw, so that the viewer position is set and the parity has not yet flipped.
    if (!(mem_u32(rdram, instance + mem::model_instance::flags) & 0x40u) && camera_of(rdram, instance) != 0)
        gfx = abi::call(EmitModelMatrix, rdram, ctx, gfx, instance);
    gfx = abi::call_at(rdram, ctx, fn::func_80097A90, {gfx, instance});
    // Restoring waits until the draw is emitted. The matrices are not rebuilt here, so the emitted
    // ones keep the anchor at the origin.
    call_game(rdram, ctx, ModelSetNodePosition, {instance, saved, anchor});
    abi::ret(ctx, gfx);
}

// Makes each node's current position its new reference and zeroes the delta along with it, so no
// offset from the old reference remains.
GAME_FUNC(func_80095B1C) {
    const uint32_t model = model_of(rdram, abi::a0(ctx));
    const uint32_t nodes = mem_u32(rdram, model + mem::model_asset::nodes);
    for (int32_t i = 0; i < mem_s32(rdram, model + mem::model_asset::node_count); i++) {
        const uint32_t data = mem_u32(rdram, nodes + mem::model_node::size * static_cast<uint32_t>(i) + mem::model_node::record);
        for (uint32_t c = 0; c < 3; c++) {
            mem_u32(rdram, data + mem::model_node_record::reference + 4 * c) = mem_u32(rdram, data + mem::model_node_record::position + 4 * c);
            st(rdram, data + mem::model_node_record::delta + 4 * c, 0.0f);
        }
    }
}

// Half sizes and centres of the rectangle, rounded toward zero.
GAME_FUNC(func_80095DF0) {
    const uint32_t holder = abi::a0(ctx);
    // The corners are widened to 64 bits so that sums and differences of any two 32-bit values
    // cannot overflow. The results are still cut to 16 bits when stored.
    const int64_t x0 = static_cast<int32_t>(abi::a1(ctx)), y0 = static_cast<int32_t>(abi::a2(ctx));
    const int64_t x1 = static_cast<int32_t>(abi::a3(ctx)), y1 = static_cast<int32_t>(abi::arg(rdram, ctx, 4));
    // The argument is used directly as the model, without the step through an instance that
    // camera_of takes.
    const uint32_t camera = mem_u32(rdram, holder + mem::model_asset::camera);
    if (camera == 0) return;
    const uint32_t vp = mem_u32(rdram, camera + mem::model_camera::viewport);
    auto half = [](int64_t v) { return static_cast<int16_t>(v / 2); };
    namespace v = mem::gfx_vp;
    // The corners may come in either order. From (10, 20) to (330, 260) the half sizes are 160 and
    // 120 and the centre is (170, 140). Division rounds -5 to -2, where a shift would give -3.
    recomp::mem_s16(rdram, vp + v::scale + v::x) = half(x1 > x0 ? x1 - x0 : x0 - x1);
    recomp::mem_s16(rdram, vp + v::scale + v::y) = half(y1 > y0 ? y1 - y0 : y0 - y1);
    recomp::mem_s16(rdram, vp + v::trans + v::x) = half(x0 + x1);
    recomp::mem_s16(rdram, vp + v::trans + v::y) = half(y0 + y1);
}

}  // namespace game
