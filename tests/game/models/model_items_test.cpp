// Model items from a generated cartridge: the set-up loads the parts, turns child indexes into
// node addresses and lays out the private block; the release gives every part and block
// back, for a shared model only with its last holder. The relocation of animation tables.
#include "game/models/models_fixture.h"
#include "memory/memory.h"

namespace {

using namespace modeltest;

constexpr uint32_t kNodeRecord = 0x188;

uint32_t block_size(uint32_t block) { return kit::call(game::func_8008E944, block).u32(); }

TEST_F(ModelsTest, SetUpLaysOutThePrivateBlockAndReleaseGivesEverythingBack) {
    const int32_t camera = add_camera();
    const int32_t lights[2] = {add_light(), add_light()};
    const int32_t copying = add_mesh({.vertices = 4, .copies = true, .material_word = 0x4});
    const int32_t reflective = add_mesh({.vertices = 3, .copies = false, .material_word = 0x1});
    const int32_t tex_copy = add_texture({.format = 1, .buffer_copy = true});
    const int32_t tex_copy32 = add_texture({.format = 8, .buffer_copy = true});
    const int32_t tex_plain = add_texture({.format = 0, .buffer_copy = false});
    ModelDesc desc;
    desc.nodes = {NodeDesc{.children = {1, 2}}, NodeDesc{}, NodeDesc{.children = {1}}};
    desc.camera = camera;
    desc.lights = {lights[0], lights[1]};
    desc.meshes = {copying, reflective};
    desc.textures = {tex_copy, tex_copy32, tex_plain};
    desc.entry_count = 2;
    const int32_t id = add_model(desc);
    open();
    dirty_heap(0x4000, 0, 0xABABABABu);
    static uint32_t hooked;
    hooked = 0;
    game::hooks::set(game::hooks::models::model_setup, [](uint8_t*, recomp_context*, uint32_t m) { hooked = m; });

    const uint32_t model = load_private(id);
    EXPECT_EQ(hooked, model);
    const uint32_t entries = kit::r32(model + 0x0C);
    ASSERT_NE(entries, 0u);
    for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(kit::r32(entries + i), 0u);

    // Child indexes became node addresses.
    EXPECT_EQ(kit::r32(kit::r32(node(model, 0) + 4)), node(model, 1));
    EXPECT_EQ(kit::r32(kit::r32(node(model, 0) + 4) + 4), node(model, 2));
    EXPECT_EQ(kit::r32(kit::r32(node(model, 2) + 4)), node(model, 1));

    // The private block in order: node records, the camera's 0x80, 0x20 per light, the
    // copying mesh's vertices, the reflective mesh's 0x40 and 0x20.
    const uint32_t block = kit::r32(model + 0x08);
    const uint32_t identity = kit::alloc(64);
    kit::call(game::guMtxIdent, identity);
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const uint32_t d = data_of(model, i);
        EXPECT_EQ(d, block + kNodeRecord * i);
        for (uint32_t off = 0x140; off <= 0x16C; off += 4) EXPECT_EQ(kit::r32(d + off), 0u) << std::hex << off;
        EXPECT_EQ(kit::read_bytes(d, 64), kit::read_bytes(identity, 64));
        EXPECT_EQ(kit::read_bytes(d + 0x40, 64), kit::read_bytes(identity, 64));
    }
    uint32_t at = block + 3 * kNodeRecord;
    const uint32_t cam = kit::r32(model + 0x34);
    EXPECT_EQ(kit::rs32(cam), -1) << "the camera is a private copy";
    EXPECT_EQ(kit::r32(cam + game::mem::model_camera::fixed), at);
    at += 0x80;
    for (uint32_t j = 0; j < 2; j++) {
        const uint32_t light = part(model, 0x38, j);
        EXPECT_EQ(kit::rs32(light), -1);
        EXPECT_EQ(kit::r32(light + 0x18), at);
        at += 0x20;
    }
    const uint32_t mesh_a = part(model, 0x3C, 0), mesh_b = part(model, 0x3C, 1);
    EXPECT_EQ(kit::rs32(mesh_a), copying) << "meshes are shared";
    const uint32_t data_a = kit::r32(mesh_a + 0x58);
    EXPECT_EQ(kit::r32(data_a + 0x38), at);
    EXPECT_EQ(kit::read_bytes(at, 64), kit::read_bytes(kit::r32(data_a + 0x34), 64));
    EXPECT_EQ(kit::r32(mesh_a + 0x08), 0u) << "no material of the copying mesh uses bit 0 or 1";
    EXPECT_EQ(kit::r32(mesh_a + 0x0C), 0u);
    at += 64;
    EXPECT_EQ(kit::r32(kit::r32(mesh_b + 0x58) + 0x38), 3u) << "a mesh that is not copied keeps its count";
    EXPECT_EQ(kit::r32(mesh_b + 0x08), at);
    EXPECT_EQ(kit::r32(mesh_b + 0x0C), at + 0x40);
    EXPECT_GE(block_size(block), at + 0x60 - block + 8) << "the block holds every area (with its header and footer)";

    // Textures are loaded shared; one with its own buffer becomes private at set-up.
    EXPECT_EQ(kit::rs32(part(model, 0x40, 0)), -1);
    EXPECT_EQ(kit::rs32(part(model, 0x40, 1)), -1);
    EXPECT_EQ(kit::rs32(part(model, 0x40, 2)), tex_plain);

    // The release gives back every part, every block and the statistics of every kind, the
    // 32-bit texture's buffer copy and the model's entry array included.
    kit::call(game::func_80099F68, model);
    EXPECT_TRUE(all_returned());
    EXPECT_EQ(holders(copying), 0);
    EXPECT_EQ(holders(tex_plain), 0);
}

TEST_F(ModelsTest, ModelWithoutCameraHasNoCameraArea) {
    const int32_t light = add_light();
    const int32_t mesh = add_mesh({.material_word = 0x8});
    ModelDesc desc;
    desc.nodes = {NodeDesc{}};
    desc.lights = {light};
    desc.meshes = {mesh};
    const int32_t id = add_model(desc);
    open();
    const uint32_t model = load_private(id);
    EXPECT_EQ(kit::r32(model + 0x34), 0u);
    EXPECT_EQ(kit::r32(part(model, 0x38, 0) + 0x18), kit::r32(model + 0x08) + kNodeRecord);
    EXPECT_EQ(kit::r32(model + 0x0C), 0u) << "no entries, no entry array";
    const uint32_t header = part(model, 0x3C, 0);
    EXPECT_EQ(kit::r32(header + 0x08), 0u);
    EXPECT_EQ(kit::r32(header + 0x0C), 0u);
    kit::call(game::func_80099F68, model);
    EXPECT_TRUE(all_returned());
}

// The game loads models private, but a model held by several holders must keep its parts
// until the last one lets go: the others still draw with them.
TEST_F(ModelsTest, SharedModelKeepsItsPartsUntilTheLastHolder) {
    const int32_t camera = add_camera();
    const int32_t mesh = add_mesh({.copies = true});
    ModelDesc desc;
    desc.nodes = {NodeDesc{}, NodeDesc{}};
    desc.camera = camera;
    desc.meshes = {mesh};
    const int32_t id = add_model(desc);
    open();
    const uint32_t first = load_shared(id);
    const uint32_t second = load_shared(id);
    ASSERT_EQ(first, second);
    ASSERT_EQ(holders(id), 2);
    const uint32_t held = in_use();

    kit::call(game::func_80099F68, second);
    EXPECT_EQ(holders(id), 1);
    EXPECT_EQ(in_use(), held) << "nothing is freed while a holder remains";
    EXPECT_EQ(holders(mesh), 1);
    EXPECT_EQ(kit::rs32(game::mem::stat_items + 4 * 5), 1);

    kit::call(game::func_80099F68, first);
    EXPECT_EQ(holders(id), 0);
    EXPECT_TRUE(all_returned());
}

TEST_F(ModelsTest, AnimationTableRelocationWalksEachKeyListToItsLastKey) {
    const uint32_t t = kit::alloc(0x200);
    kit::w32(t + 0x04, 1);
    kit::w32(t + 0x08, 0x10);
    kit::w32(t + 0x10 + 0x10, 2);
    kit::w32(t + 0x10 + 0x14, 0x30);
    // Sub-record 0: its first key is its last; sub-record 1: the third key is its last.
    const struct {
        uint32_t at;
        int16_t last;
        uint32_t keys;
        std::vector<int16_t> steps;
        size_t relocated;
    } subs[] = {{0x30, 1, 0x50, {1, 5}, 1}, {0x40, 9, 0x70, {1, 4, 9, 12}, 3}};
    for (const auto& s : subs) {
        kit::w16(t + s.at, static_cast<uint16_t>(s.last));
        kit::w32(t + s.at + 4, s.keys);
        for (size_t k = 0; k < s.steps.size(); k++) {
            kit::w16(t + s.keys + 8 * static_cast<uint32_t>(k), static_cast<uint16_t>(s.steps[k]));
            kit::w32(t + s.keys + 8 * static_cast<uint32_t>(k) + 4, 0x100 + 4 * static_cast<uint32_t>(k));
        }
    }
    kit::call(game::func_8009A0F0, t);
    EXPECT_EQ(kit::r32(t + 0x08), t + 0x10);
    EXPECT_EQ(kit::r32(t + 0x10 + 0x14), t + 0x30);
    for (const auto& s : subs) {
        SCOPED_TRACE(s.at);
        EXPECT_EQ(kit::r32(t + s.at + 4), t + s.keys);
        for (size_t k = 0; k < s.steps.size(); k++) {
            const uint32_t stored = 0x100 + 4 * static_cast<uint32_t>(k);
            EXPECT_EQ(kit::r32(t + s.keys + 8 * static_cast<uint32_t>(k) + 4), k < s.relocated ? t + stored : stored) << k;
        }
    }
}

}  // namespace
