/*
 * Turns plain C++ descriptions of models and their parts into cartridge items, then lets the
 * game's loader bring them into memory for the model code to work on. The add functions each build
 * a byte image in a Blob, add it to the cartridge under its kind and return an asset id, which
 * later descriptions use to refer to it: parts come before the model that names them, and
 * animations before the animated model. A test then calls open, which also notes the heap level,
 * and loads items by id. At the end all_returned compares the heap and the per-kind statistics
 * with that start.
 */
#pragma once
// Fixture for the model code: a generated cartridge whose models, parts, animations and
// animated models load through the real LoadBundleItem with the handler tables planted, the
// game heap, the constants the model code reads, and the host's sinf and cosf in the
// library's place (so references here can use the same values).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/assets/cartridge.h"
#include "game/objects/objects_fixture.h"
#include "assets/assets.h"
#include "function_table.h"
#include "heap/heap.h"
#include "libs/printf/printf.h"
#include "loader/loader.h"
#include "models/hooks.h"
#include "models/models.h"
#include "memory/memory.h"

namespace modeltest {

using carttest::Bytes;
using carttest::Cartridge;
using objtest::Mat4;
namespace A = game::assets;
namespace M = game::models;

inline uint32_t fbits(float f) { return game::abi::float_bits(f); }

// Leaves `pattern` in `bytes` of free heap memory (taken and given back under `tag`), so that
// what a set-up clears is seen to be cleared.
inline void dirty_heap(uint32_t bytes, uint32_t tag, uint32_t pattern) {
    const uint32_t a = kit::call(game::HeapAlloc, bytes, tag, 0).u32();
    // Writes whole words, so a size of 10 would be filled up to byte 12; pass a multiple of 4.
    for (uint32_t i = 0; i < bytes; i += 4) kit::w32(a + i, pattern);
    kit::call(game::HeapFree, a, tag, 0);
}

// A big-endian item image built field by field.
struct Blob {
    Bytes b;
    explicit Blob(std::size_t size = 0) : b(size) {}
    // Appends `size` zero bytes (8-aligned start) and gives their offset.
    uint32_t add(std::size_t size) {
        // Rounds the end up to a multiple of 8: an image of 13 bytes gives (13 + 7) & ~7 = 16. The
        // result is an offset and not a pointer, so it stays valid when a later add moves the
        // vector's storage.
        const uint32_t at = static_cast<uint32_t>((b.size() + 7) & ~std::size_t{7});
        b.resize(at + size);
        return at;
    }
    void u32(uint32_t at, uint32_t v) { carttest::put32(b, at, v); }
    void s32(uint32_t at, int32_t v) { u32(at, static_cast<uint32_t>(v)); }
    void u16(uint32_t at, uint16_t v) { carttest::put16(b, at, v); }
    void u8(uint32_t at, uint8_t v) {
        // A byte past the end grows the image first, since the write below indexes the vector
        // directly.
        if (b.size() <= at) b.resize(at + 1);
        b[at] = v;
    }
    void f32(uint32_t at, float v) { u32(at, fbits(v)); }
    template <std::size_t N>
    void floats(uint32_t at, const std::array<float, N>& v) {
        for (std::size_t i = 0; i < N; i++) f32(at + 4 * static_cast<uint32_t>(i), v[i]);
    }
};

// One node of a model, written by add_model as a 64-byte record. The four float triples fill 0x10
// to 0x3F. Children are indexes into the same model's node list, and their count is stored in one
// byte, so a node can have at most 255.
struct NodeDesc {
    uint16_t flags = 0;
    uint8_t kind = 0;
    std::vector<uint32_t> children;  // node indexes
    std::array<float, 3> angles{}, translation{}, scale{1, 1, 1}, pivot{};
};

// The material count must be at least 1, because add_mesh writes material_word at index materials
// - 1.
struct MeshDesc {
    uint32_t vertices = 4;
    bool copies = false;               // vertices copied per model
    uint32_t material_word = 0;        // first word of the last material
    uint32_t materials = 2;
    uint8_t slot = 0xFF;
};

// The format is stored as given and has no effect on how much texel space add_texture reserves.
struct TextureDesc {
    uint16_t format = 0;
    bool buffer_copy = false;
    uint8_t width = 4, height = 4;
};

struct CameraDesc {
    float fov = 60.0f, near = 2.0f, far = 400.0f, aspect = 4.0f / 3.0f;
};

// Lights, meshes and textures are asset ids from the add functions, so those items must be added
// first. Nodes refer to each other by index and may be listed in any order.
struct ModelDesc {
    std::vector<NodeDesc> nodes;
    int32_t camera = -1;  // kind-3 id
    std::vector<int32_t> lights, meshes, textures;
    int32_t entry_count = 0;
    std::vector<std::pair<uint16_t, uint16_t>> effects;  // (animation id, flags)
    std::vector<uint16_t> program;  // draw program: operation << 8 | operand
};

// Lights in use by count of lights, as the game's table has them.
inline constexpr int32_t kLightTable[7] = {1, 1, 2, 2, 3, 3, 4};

// The game data the display-list emitter reads: the light table, colour scales and opacities,
// the transparency limit, light limits, the reflection's up vector, the list that marks a
// skipped draw, guAlignF's degree factor.
inline void plant_emitter_data() {
    // Each count is stored as a full word, so the entry for index i is at 4 * i.
    for (uint32_t i = 0; i < 7; i++) kit::w32(game::mem::light_count_table + 4 * i, static_cast<uint32_t>(kLightTable[i]));
    for (uint32_t i = 0; i < 4; i++) {
        kit::wf32(M::textured_scales[i], 255.0f);
        kit::wf32(M::untextured_scales[i], 255.0f);
    }
    kit::wf32(game::mem::textured_opacity, 1.0f);
    kit::wf32(game::mem::untextured_opacity, 1.0f);
    kit::wf32(game::mem::transparency_limit, 0.99f);
    for (uint32_t c = 0; c < 3; c++) {
        kit::wf32(game::mem::light_factor_limits + 4 * c, 1.0f);
        kit::wf32(game::mem::light_colour_limits + 4 * c, 200.0f);
        // Only the middle component is 1, which makes the up vector (0, 1, 0).
        kit::wf32(game::mem::reflection_up + 4 * c, c == 1 ? 1.0f : 0.0f);
    }
    kit::w32(game::mem::skipped_list_command, 0xDF000000u);  // a list that only ends
    kit::wf32(0x800E4BA0, objtest::kPi / 180.0f);   // guAlignF's degree factor
    kit::wf32(game::mem::vec3_min_divisor, 0.001f);
}

// A key: step, mask and its packed floats (one per set bit of the mask, in bit order).
struct Key {
    int16_t step;
    int16_t mask;
    // Must hold as many floats as the mask has set bits, which add_animation does not check: a
    // mask of 0x0005 needs two.
    std::vector<float> values;
};
// One animated component. The number of keys is not written to the item; last is stored as given,
// so the test must keep it in step with the keys.
struct Track {
    int16_t last;
    int32_t end_mode;
    std::vector<Key> keys;
};
// The track count in the item comes from the vector and not from the mask, so the two must be made
// to agree by the test.
struct Channel {
    int32_t target_id;  // target reference: asset id
    int32_t kind;       // 1 = model node
    uint32_t target;    // node index (kind 1) or offset
    uint32_t mask;
    std::vector<Track> tracks;  // one per set bit of the mask
};
struct AnimationDesc {
    int32_t model_id;
    int32_t length;
    std::vector<Channel> channels;
};

// Branch entry: from-animation (255 any), weight, flags (bit 0 may interrupt), target slot.
struct Branch {
    uint8_t from, weight, flags;
    int8_t slot;
};
struct SlotDesc {
    int32_t animation_id;
    std::vector<Branch> branches;
};

// A minimal sprintf: one %d or %X in the format.
inline void fake_sprintf(uint8_t*, recomp_context* ctx) {
    const std::string fmt = kit::read_string(kit::arg_u32(ctx, 1));
    char out[64];
    // Only a format that is exactly %X prints in hexadecimal; any other is printed as %d, and text
    // around the conversion is lost. For 255 the results are FF and 255.
    std::snprintf(out, sizeof out, fmt == "%X" ? "%X" : "%d", kit::arg_u32(ctx, 2));
    kit::write_string(kit::arg_u32(ctx, 0), out);
    // Returns the length without the NUL, as the library's sprintf does.
    ctx->gpr[reg::v0] = std::strlen(out);
}

// Owns the cartridge and the heap baseline for one test. The order of use is: add items, open,
// load, free, then all_returned.
class ModelsTest : public objtest::ObjectsTest {
protected:
    Cartridge cart_;
    uint32_t start_bytes_ = 0;

    void SetUp() override {
        objtest::ObjectsTest::SetUp();
        kit::load_game_functions();
        kit::write_string(game::mem::failure_format, "%d");
        // The heap takes 2 MB, from 0x80200000 up to 0x80400000, so a test's fixed addresses must
        // stay out of that range.
        kit::call(game::HeapInit, 0x80200000u, 0x200000u);
        // The RomRead double serves reads from this fixture's cartridge. The read log is emptied
        // so that a test sees just its own reads.
        carttest::g_cart = &cart_;
        carttest::g_reads.clear();
        doubles_.replace(game::RomRead, carttest::rom_read_double);
        doubles_.replace(game::sprintf, fake_sprintf);
        const struct {
            int kind;
            // For the items whose data offsets are noted here, header is the distance from the
            // item's start to its cartridge data: 0x10 for a camera or model, 0x50 for an animated
            // model. Camera and light have zero for both handlers.
            uint32_t relocate, setup, header;
        } kinds[] = {
            {1, 0x80099400, 0x80099438, 0x10},  // texture: RelocateItemWords, SetupTextureItem
            {2, 0x8009961C, 0x800996D4, 0x58},  // mesh: RelocateItemTables, SetupAttachmentItem
            {3, 0, 0, 0x10},                    // camera
            {4, 0, 0, 0x10},                    // light
            {5, 0x80099A78, 0x80099B6C, 0x10},  // model: SetupBundle5Item, its set-up
            {6, 0x8009A0F0, 0x8009A1A0, 0x24},  // animation: relocation, BuildAnimationRecord
            {7, 0x8009A4E0, 0x8009A514, 0x50},  // animated model
        };
        for (const auto& k : kinds) {
            // The three tables are indexed by the kind itself, so kind 1 is at offset 4 and the
            // entry for kind 0 is left as it was.
            kit::w32(game::mem::relocate_table + 4 * k.kind, k.relocate);
            kit::w32(game::mem::setup_table + 4 * k.kind, k.setup);
            kit::w32(game::mem::header_sizes + 4 * k.kind, k.header);
        }
        kit::w32(0x800D5518, fbits(1.0f));  // a new record's weight
        kit::w8(game::mem::slot_count, 3);
        plant_model_constants();
    }
    void TearDown() override {
        // Hooks live outside the fixture, so they are reset here to keep one test's hooks from
        // reaching the next.
        game::hooks::reset();
        objtest::ObjectsTest::TearDown();
    }

    static void plant_model_constants() {
        const float deg = objtest::kPi / 180.0f;
        kit::write_string(game::mem::instance_tag, "mi");
        kit::write_string(game::mem::name_format, "%d");
        // Several values here, such as 0.75, 2, 0.5 and 0.25, are not neutral, so a factor that is
        // left out or applied twice changes the result.
        kit::wf32(game::mem::default_colour, 0.75f);
        kit::wf32(game::mem::default_scale, 2.0f);
        kit::wf32(game::mem::kind0_angle_scale, deg);
        kit::wf32(game::mem::kind0_w, 1.0f);
        kit::wf32(game::mem::kind1_angle_scale, deg);
        kit::wf32(game::mem::kind1_w, 1.0f);
        kit::wf32(game::mem::kind2_angle_scale, deg);
        kit::wf32(game::mem::kind2_w, 1.0f);
        // These two are doubles and take eight bytes each; a float planted here would fill just
        // the first half and be read as another number.
        kit::wf64(game::mem::side_min_length, 1e-5);
        kit::wf64(game::mem::side_numerator, 1.0);
        kit::wf32(game::mem::models_look_at_w, 1.0f);
        kit::wf32(game::mem::kind3_length, 2.0f);
        kit::wf32(game::mem::kind4_length, 1.0f);
        kit::wf32(game::mem::row_scales_w, 1.0f);
        kit::wf32(game::mem::unit_row_scale, 1.0f);
        kit::wf32(game::mem::camera_scale, 0.5f);
        kit::wf32(game::mem::perspective_scale, 1.0f);
        kit::wf32(game::mem::offset_scale, 0.25f);
        // guPerspectiveF's degree factor, normalisation limit, numerator and split.
        kit::wf64(0x800D6CB0, 3.14159265358979323846 / 180.0);
        kit::wf64(0x800D6CB8, 2.0);
        // guPerspectiveF divides this by near plus far when their sum is above the limit of 2. For
        // the default camera, 131072 / (2 + 400) is 326 after truncation.
        kit::wf64(0x800D6CC0, 131072.0);
        kit::wf64(0x800D6CC8, 2147483648.0);
    }

    // Items. Each returns its asset id.
    int32_t add_camera(const CameraDesc& c = {}) {
        Blob b(0x30);  // from item +0x10
        // Offsets are written as the item's own minus the 0x10 bytes ahead of the data, so the
        // field at item 0x14 goes to blob offset 4.
        b.f32(0x14 - 0x10, c.fov);
        b.f32(0x18 - 0x10, c.near);
        b.f32(0x1C - 0x10, c.far);
        b.f32(0x24 - 0x10, c.aspect);
        return cart_.add(3, b.b);
    }
    int32_t add_light() {
        Blob b(0x20);
        // The four bytes all differ, so a word read in the wrong byte order or shifted by a byte
        // shows up.
        b.u32(0, 0xFFEEDD00);
        return cart_.add(4, b.b);
    }
    int32_t add_mesh(const MeshDesc& m) {
        Blob b(0x60);
        b.u32(0x04, m.materials);
        b.u8(0x27, m.slot);
        // The fixed fields fill the first 0x60 bytes; the tables are appended behind them and
        // linked by offset.
        const uint32_t lists = b.add(4 * m.materials);
        const uint32_t vertices = b.add(16 * m.vertices);
        // Four words per vertex, each with a different value: 0x01010101, 0x02020202 and so on, up
        // to 0x10101010 for the default four vertices. A copy can therefore be checked word by
        // word.
        for (uint32_t i = 0; i < 4 * m.vertices; i++) b.u32(vertices + 4 * i, 0x01010101u * (i + 1));
        // All materials share the one vertex block, so the entries of this table are equal.
        for (uint32_t i = 0; i < m.materials; i++) b.u32(lists + 4 * i, vertices);
        b.u32(0x2C, lists);
        b.u32(0x30, vertices);
        b.u32(0x34, vertices);
        b.u32(0x38, m.vertices);
        const uint32_t materials = b.add(20 * m.materials);
        // Just the last material gets the chosen word; the 20-byte records before it stay zero.
        b.u32(materials + 20 * (m.materials - 1), m.material_word);
        b.u32(0x40, materials);
        if (m.copies) {
            // The record exists just for meshes with copied vertices; otherwise the field at 0x3C
            // stays zero. Both of its offsets point at the same vertices.
            const uint32_t record = b.add(12);
            b.u32(record + 4, vertices);
            b.u32(record + 8, vertices);
            b.u32(0x3C, record);
        }
        return cart_.add(2, b.b);
    }
    int32_t add_texture(const TextureDesc& t) {
        Blob b(0x20);
        b.u16(0, t.format);
        // Bit 0x100 of the second halfword carries the buffer_copy choice.
        b.u16(2, t.buffer_copy ? 0x100 : 0);
        b.u8(4, t.width);
        b.u8(5, t.height);
        // Reserves four bytes per texel whatever the format, 64 for the default 4 x 4, so formats
        // with smaller texels have room to spare.
        const uint32_t texels = b.add(static_cast<std::size_t>(t.width) * t.height * 4);
        b.u32(0x0C, texels);
        return cart_.add(1, b.b);
    }
    int32_t add_model(const ModelDesc& s) {
        constexpr uint32_t kBase = 0x10;  // stored offsets count from the data start
        Blob b(0x60);
        const uint32_t n = static_cast<uint32_t>(s.nodes.size());
        b.u32(0x10 - kBase, n);
        b.u32(0x14 - kBase, static_cast<uint32_t>(s.lights.size()));
        b.u32(0x18 - kBase, static_cast<uint32_t>(s.meshes.size()));
        b.u32(0x1C - kBase, static_cast<uint32_t>(s.textures.size()));
        b.s32(0x20 - kBase, s.entry_count);
        b.s32(0x34 - kBase, s.camera);
        // The node array is one block, so node i is at 64 * i from its start. The word at 0x0C of
        // each record is left zero here; data_of reads it after set-up.
        const uint32_t nodes = b.add(64 * n);
        b.u32(0x28 - kBase, nodes);
        for (uint32_t i = 0; i < n; i++) {
            const NodeDesc& node = s.nodes[i];
            const uint32_t at = nodes + 64 * i;
            b.u16(at, node.flags);
            b.u8(at + 2, node.kind);
            b.u8(at + 3, static_cast<uint8_t>(node.children.size()));
            b.floats(at + 0x10, node.angles);
            b.floats(at + 0x1C, node.translation);
            b.floats(at + 0x28, node.scale);
            b.floats(at + 0x34, node.pivot);
        }
        // Child lists come in a second pass, behind the whole node array. The extra word gives a
        // childless node a list offset of its own as well.
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t list = b.add(4 * s.nodes[i].children.size() + 4);
            for (std::size_t c = 0; c < s.nodes[i].children.size(); c++) b.u32(list + 4 * static_cast<uint32_t>(c), s.nodes[i].children[c]);
            b.u32(nodes + 64 * i + 4, list);
        }
        // Takes the item offset of the field and subtracts kBase itself, so callers pass 0x38 and
        // not 0x28. The extra word keeps an empty list from sharing its offset with the next
        // block.
        auto ids = [&](uint32_t field, const std::vector<int32_t>& v) {
            const uint32_t list = b.add(4 * v.size() + 4);
            for (std::size_t i = 0; i < v.size(); i++) b.s32(list + 4 * static_cast<uint32_t>(i), v[i]);
            b.u32(field - kBase, list);
        };
        ids(0x38, s.lights);
        ids(0x3C, s.meshes);
        ids(0x40, s.textures);
        // The 24-byte entries are reserved but left zero. With a count of 0 the offset field stays
        // zero too.
        if (s.entry_count > 0) {
            const uint32_t entries = b.add(24 * static_cast<std::size_t>(s.entry_count));
            b.u32(0x44 - kBase, entries);
        }
        const uint32_t effects = b.add(192 * s.effects.size() + 4);
        for (std::size_t i = 0; i < s.effects.size(); i++) {
            b.u16(effects + 192 * static_cast<uint32_t>(i) + 0x04, s.effects[i].first);
            b.u16(effects + 192 * static_cast<uint32_t>(i) + 0x0E, s.effects[i].second);
        }
        // Both fields start out pointing at the effects. A draw program, if there is one, takes
        // over 0x48 further down, so this must come first; 0x4C keeps the effects.
        b.u32(0x48 - kBase, effects);
        b.u32(0x4C - kBase, effects);
        b.u32(0x50 - kBase, static_cast<uint32_t>(s.effects.size()));
        if (!s.program.empty()) {
            const uint32_t program = b.add(2 * s.program.size() + 4);
            // Each step is one halfword: operation 3 with operand 5 is 0x0305.
            for (std::size_t i = 0; i < s.program.size(); i++) b.u16(program + 2 * static_cast<uint32_t>(i), s.program[i]);
            b.u32(0x24 - kBase, static_cast<uint32_t>(s.program.size()));
            b.u32(0x48 - kBase, program);
        }
        return cart_.add(5, b.b);
    }
    // An animation (kind 6); its offsets are relocated by the kind's relocation handler.
    int32_t add_animation(const AnimationDesc& s) {
        Blob b(0x10);
        b.s32(0x00, s.model_id);
        b.u32(0x04, static_cast<uint32_t>(s.channels.size()));
        b.s32(0x0C, s.length);
        // The channel records are reserved as one block before any track is added, which keeps
        // their 24-byte spacing.
        const uint32_t descs = b.add(24 * s.channels.size());
        b.u32(0x08, descs);
        for (std::size_t i = 0; i < s.channels.size(); i++) {
            const Channel& c = s.channels[i];
            const uint32_t d = descs + 24 * static_cast<uint32_t>(i);
            b.s32(d + 0x00, c.target_id);
            b.s32(d + 0x04, c.kind);
            b.u32(d + 0x08, c.target);
            b.u32(d + 0x0C, c.mask);
            b.u32(d + 0x10, static_cast<uint32_t>(c.tracks.size()));
            // Nested blocks are appended while the outer records are still being filled. That
            // works because d, h and key are offsets, which stay right as the image grows.
            const uint32_t headers = b.add(16 * c.tracks.size());
            b.u32(d + 0x14, headers);
            for (std::size_t j = 0; j < c.tracks.size(); j++) {
                const Track& t = c.tracks[j];
                const uint32_t h = headers + 16 * static_cast<uint32_t>(j);
                // The 16-byte track header holds the last step at 0, the keys' offset at 4 and the
                // end mode at 8.
                b.u16(h, static_cast<uint16_t>(t.last));
                b.s32(h + 8, t.end_mode);
                // A track's keys lie together at 8 bytes each, and their packed floats follow
                // behind the array, reached through the offset at key + 4.
                const uint32_t keys = b.add(8 * t.keys.size());
                b.u32(h + 4, keys);
                for (std::size_t k = 0; k < t.keys.size(); k++) {
                    const uint32_t key = keys + 8 * static_cast<uint32_t>(k);
                    b.u16(key, static_cast<uint16_t>(t.keys[k].step));
                    b.u16(key + 2, static_cast<uint16_t>(t.keys[k].mask));
                    // The extra word gives a key with an empty mask a valid place to point at.
                    const uint32_t packed = b.add(4 * t.keys[k].values.size() + 4);
                    for (std::size_t v = 0; v < t.keys[k].values.size(); v++)
                        b.f32(packed + 4 * static_cast<uint32_t>(v), t.keys[k].values[v]);
                    b.u32(key + 4, packed);
                }
            }
        }
        return cart_.add(6, b.b);
    }
    // An animated model (kind 7): slots with their branch lists, anchor node, start slot.
    int32_t add_animator(const std::vector<SlotDesc>& slots, int32_t anchor = 0, int32_t start = 0) {
        // The data starts at block + 0x50, where stored offsets count from.
        Blob b(0x0C + 12 * slots.size());
        b.s32(0x00, anchor);
        b.u32(0x04, static_cast<uint32_t>(slots.size()));
        b.s32(0x08, start);
        for (std::size_t i = 0; i < slots.size(); i++) {
            // The slot records follow the 12-byte head directly: slot 0 is at 0x0C and slot 1 at
            // 0x18.
            const uint32_t d = 0x0C + 12 * static_cast<uint32_t>(i);
            b.s32(d, slots[i].animation_id);
            // The branch count is the halfword at 6; the one at 4 is left zero.
            b.u16(d + 6, static_cast<uint16_t>(slots[i].branches.size()));
            const uint32_t entries = b.add(4 * slots[i].branches.size() + 4);
            for (std::size_t j = 0; j < slots[i].branches.size(); j++) {
                const Branch& e = slots[i].branches[j];
                const uint32_t at = entries + 4 * static_cast<uint32_t>(j);
                b.u8(at, e.from);
                b.u8(at + 1, e.weight);
                b.u8(at + 2, e.flags);
                // The target slot is signed and keeps its bit pattern in the byte, so -1 is stored
                // as 0xFF.
                b.u8(at + 3, static_cast<uint8_t>(e.slot));
            }
            b.u32(d + 8, entries);
        }
        return cart_.add(7, b.b);
    }

    void open() {
        kit::call(game::InitAssetDirectory, Cartridge::kDirectory, Cartridge::kDataBase);
        // Taken after the directory is set up, so memory that stays in use for it does not count
        // as a leak in all_returned. Call open before the first load.
        start_bytes_ = in_use();
    }
    static uint32_t in_use() { return kit::r32(game::mem::bytes_used); }
    static uint32_t load_private(int32_t id) {
        // The private request carries no id and is made apart from the load, so keep the two calls
        // together with no other load in between.
        kit::call(game::SetBundleLoadPrivate);
        return kit::call(game::LoadBundleItem, id).u32();
    }
    static uint32_t load_shared(int32_t id) { return kit::call(game::LoadBundleItemPlain, id).u32(); }
    static int32_t holders(int32_t id) { return kit::call(game::GetBundleHolderCount, id).s32(); }
    ::testing::AssertionResult all_returned() const {
        // Each kind must be back at zero bytes and zero items; the first one that is not gives the
        // failure text, which names the kind.
        for (int k = 0; k < A::kinds; k++)
            if (kit::rs32(game::mem::stat_bytes + 4 * k) != 0 || kit::rs32(game::mem::stat_items + 4 * k) != 0)
                return ::testing::AssertionFailure() << "kind " << k << " statistics " << kit::rs32(game::mem::stat_bytes + 4 * k)
                                                     << " bytes, " << kit::rs32(game::mem::stat_items + 4 * k) << " items";
        // The heap total also covers memory that is not booked under a kind. It is compared with
        // the level noted by open, so the check means something only after open.
        if (in_use() != start_bytes_)
            return ::testing::AssertionFailure() << "heap in use " << in_use() << ", was " << start_bytes_;
        return ::testing::AssertionSuccess();
    }

    // Model item fields after set-up.
    static uint32_t node(uint32_t model, uint32_t i) { return kit::r32(model + 0x28) + 64 * i; }
    static uint32_t data_of(uint32_t model, uint32_t i) { return kit::r32(node(model, i) + 0x0C); }
    // The list field is an item offset: 0x38 for lights, 0x3C for meshes, 0x40 for textures.
    // Neither this nor node checks the index against the model's counts.
    static uint32_t part(uint32_t model, uint32_t list_field, uint32_t i) { return kit::r32(kit::r32(model + list_field) + 4 * i); }
};

}  // namespace modeltest
