// The model display-list emitter on generated models: the light commands by instance flags,
// the draw program (textures, node matrices once per frame in this parity's buffer, meshes,
// draws with their per-instance lists), a mesh's colour, fog and blender, texture animation,
// and the stops on bad program or texture data.
#include "gfx/gfx.h"
#include "libs/math/math.h"
#include "game/models/models_fixture.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

using namespace modeltest;

using Cmd = std::pair<uint32_t, uint32_t>;
using Cmds = std::vector<Cmd>;

constexpr uint32_t kSetup = 0xDE000000u;

uint32_t phys(uint32_t a) { return a & 0x1FFFFFFFu; }

class EmitterTest : public ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        plant_emitter_data();
        gfx_ = kit::alloc(0x4000, 8);
    }
    void TearDown() override {
        game::hooks::reset();
        ModelsTest::TearDown();
    }
    static Cmds commands(uint32_t from, uint32_t to) {
        Cmds out;
        for (uint32_t a = from; a < to; a += 8) out.emplace_back(kit::r32(a), kit::r32(a + 4));
        return out;
    }
    Cmds emit(uint32_t instance) {
        end_ = kit::call(game::func_80097A90, gfx_, instance).u32();
        return commands(gfx_, end_);
    }
    static uint32_t mesh_data(uint32_t mesh) { return kit::r32(mesh + 0x58); }
    static void opaque_white(uint32_t inst) {
        for (uint32_t c = 0; c < 4; c++) kit::wf32(inst + 0x1FC + 4 * c, 1.0f);
    }
    uint32_t gfx_ = 0, end_ = 0;
};

// The light commands of each lighting set-up, ahead of the model set-up list.
TEST_F(EmitterTest, LightsFollowTheInstanceFlags) {
    ModelDesc desc;
    desc.nodes = {NodeDesc{}};
    desc.lights = {add_light(), add_light()};
    const int32_t two = add_model(desc);
    desc.lights = {add_light()};
    const int32_t one = add_model(desc);
    desc.lights = {};
    const int32_t none = add_model(desc);
    open();
    const uint32_t inst = kit::call(game::CreateModelInstance, two).u32();
    const uint32_t model = kit::r32(inst);
    const uint32_t lights[2] = {part(model, 0x38, 0), part(model, 0x38, 1)};
    const uint32_t area[2] = {kit::r32(lights[0] + 0x18), kit::r32(lights[1] + 0x18)};
    const struct {
        const char* what;
        uint32_t flags, used, parity;
        Cmds want;
    } cases[] = {
        {"own table, none in use", 0x8000, 0, 0, {{0xDC08060A, 0x800E4748}, {0xDC08090A, inst + 0x288}, {0xDB020000, 0x18}}},
        {"own table, three",
         0x8000,
         3,
         0,
         {{0xDC08060A, inst + 0x218},
          {0xDC08090A, inst + 0x228},
          {0xDC080C0A, inst + 0x238},
          {0xDC080F0A, inst + 0x288},
          {0xDB020000, 24u * kLightTable[2]}}},
        {"own table over the defaults", 0x8080, 0, 0, {{0xDC08060A, 0x800E4748}, {0xDC08090A, inst + 0x288}, {0xDB020000, 0x18}}},
        {"defaults", 0x80, 5, 0, {{0xDC08060A, 0x800E4748}, {0xDC08090A, 0x800E4738}, {0xDB020000, 0x18}}},
        {"the model's two, parity 0", 0, 0, 0, {{0xDC08060A, area[0]}, {0xDC08090A, area[1]}, {0xDB020000, 48}}},
        {"the model's two, parity 1", 0, 0, 1, {{0xDC08060A, area[0] + 16}, {0xDC08090A, area[1] + 16}, {0xDB020000, 48}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::w32(inst + 0x1F4, c.flags);
        kit::w32(inst + 0x29C, c.used);
        kit::w8(inst + 0x1FB, static_cast<uint8_t>(c.parity));
        Cmds want = c.want;
        want.emplace_back(kSetup, game::mem::model_setup_list);
        EXPECT_EQ(emit(inst), want);
        EXPECT_EQ(kit::r8(inst + 0x1FB), c.parity ^ 1u) << "the parity flips after a draw";
    }

    // The model's light records: colour (0xFF, 0xEE, 0xDD) times the instance's factors, each
    // factor clamped to [0, 1] and each product to [0, 200]; the direction bytes copied.
    kit::w32(inst + 0x1F4, 0);
    kit::w8(inst + 0x1FB, 0);
    objtest::put(inst + 0x1FC, std::array<float, 3>{2.0f, -1.0f, 0.5f});
    for (uint32_t c = 0; c < 3; c++) kit::w8(lights[1] + 0x14 + c, static_cast<uint8_t>(0x10 + 0x70 * c));
    for (uint32_t i = 0; i < 16; i++) kit::w8(area[1] + i, 0xAA);
    emit(inst);
    EXPECT_EQ(kit::read_bytes(area[1], 16),
              (std::vector<uint8_t>{200, 0, 110, 0, 200, 0, 110, 0, 0x10, 0x80, 0xF0, 0, 0xAA, 0xAA, 0xAA, 0xAA}));

    // A model with one light lights with the default light and the instance's ambient; one
    // without lights only sets the count.
    const uint32_t single = kit::call(game::CreateModelInstance, one).u32();
    EXPECT_EQ(emit(single), (Cmds{{0xDC08060A, 0x800E4748}, {0xDC08090A, single + 0x288}, {0xDB020000, 24}, {kSetup, game::mem::model_setup_list}}));
    const uint32_t dark = kit::call(game::CreateModelInstance, none).u32();
    EXPECT_EQ(emit(dark), (Cmds{{0xDB020000, 24}, {kSetup, game::mem::model_setup_list}}));
}

class ProgramTest : public EmitterTest {
protected:
    // Two nodes (the second, under the first, faces the viewer), a mesh with two materials (the second
    // reflective) and a texture; the program passes over operations 0 and 6 and above.
    void SetUp() override {
        EmitterTest::SetUp();
        NodeDesc facing;
        facing.flags = 0x200;
        facing.translation = {0.0f, 0.0f, -10.0f};
        facing.scale = {1.5f, 1.5f, 1.5f};
        ModelDesc desc;
        desc.nodes = {NodeDesc{.flags = 0x100, .children = {1}}, facing};  // a hierarchy
        desc.meshes = {add_mesh({.material_word = 1})};
        desc.textures = {add_texture({.format = 0, .width = 8, .height = 8})};
        desc.program = {0x0000, 0x01FF, 0x0100, 0x0200, 0x0201, 0x0400, 0x0500, 0x0501, 0x0600, 0xFF00};
        id_ = add_model(desc);
        open();
        inst_ = kit::call(game::CreateModelInstance, id_).u32();
        model_ = kit::r32(inst_);
        mesh_ = part(model_, 0x3C, 0);
        texture_ = part(model_, 0x40, 0);
        opaque_white(inst_);
        const float viewer[3] = {10.0f, 0.0f, -10.0f};
        const uint32_t v = kit::alloc(12);
        for (uint32_t c = 0; c < 3; c++) kit::wf32(v + 4 * c, viewer[c]);
        kit::call(game::func_800979DC, v);
    }
    uint32_t record(uint32_t node) const { return data_of(model_, node); }
    uint32_t block(uint32_t i) const { return kit::r32(kit::r32(mesh_ + 0x50) + 4 * i); }
    uint32_t list(uint32_t i) const { return kit::r32(kit::r32(mesh_data(mesh_) + 0x2C) + 4 * i); }
    int32_t id_ = 0;
    uint32_t inst_ = 0, model_ = 0, mesh_ = 0, texture_ = 0;
};

TEST_F(ProgramTest, EachOperationEmitsItsCommands) {
    const uint32_t upload = kit::alloc(0x400, 8);
    const Cmds upload_cmds = commands(upload, kit::call(game::BuildTextureUpload, upload, texture_).u32());
    const uint32_t data = mesh_data(mesh_);

    end_ = kit::call(game::DrawModelInstance, gfx_, inst_).u32();
    const Cmds got = commands(gfx_, end_);
    Cmds want = {{0xDB020000, 24}, {kSetup, game::mem::model_setup_list}, {0xD7000000, 0}};
    want.insert(want.end(), upload_cmds.begin(), upload_cmds.end());
    const uint32_t look_at = kit::r32(mesh_ + 0x08);
    const Cmds rest = {
        {0xDA380003, record(0)},
        {0xDA380003, record(1)},
        {0xDB060028, phys(kit::r32(data + 0x34))},
        {0xDB060038, phys(kit::r32(data + 0x30))},
        {0xDE000000, phys(block(0))},
        {0xE200001C, 0x112078},
        {0xFA000000, 0xFFFFFFFF},
        {0xDE000000, phys(list(0))},
        {0xDE000000, phys(block(1))},
        {0xE200001C, 0x112078},
        {0xFA000000, 0xFFFFFFFF},
        {0xDC08000A, look_at},
        {0xDC08030A, look_at + 16},
        {0xDE000000, phys(list(1))},
    };
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, want);

    EXPECT_EQ(kit::r32(game::mem::emit_instance), inst_);
    EXPECT_EQ(kit::r32(game::mem::emit_program), 0u);
    EXPECT_EQ(kit::r32(game::mem::mesh_texture_current), texture_);
    EXPECT_EQ(kit::r8(inst_ + 0x2AC), 0u) << "the prepared byte clears";
    EXPECT_EQ(kit::r8(inst_ + 0x1FB), 1u);
    // The per-instance lists were built once (the material state, closed) and unmarked.
    for (uint32_t i = 0; i < 2; i++) {
        kit::w32(game::mem::emit_material, kit::r32(data + 0x40) + 20 * i);
        kit::w32(game::mem::emit_texture, texture_);
        const uint32_t ref = kit::alloc(0x100, 8);
        const Cmds state = commands(ref, kit::call(game::EmitMaterialState, ref).u32());
        Cmds built = commands(block(i), block(i) + 8 * static_cast<uint32_t>(state.size() + 1));
        EXPECT_EQ(built.back(), (Cmd{0xDF000000, 0}));
        built.pop_back();
        EXPECT_EQ(built, state) << "list " << i;
        EXPECT_EQ(kit::r8(kit::r32(mesh_ + 0x54) + i), 0u);
    }

    // Node matrices: the plain node takes its world matrix; the facing node turns its z axis
    // towards the viewer (at +10 on x from it), scaled by the instance's 2 and its own 1.5.
    std::array<float, 16> m{};
    const uint32_t f = kit::alloc(64, 8);
    kit::call(game::guMtxL2F, f, record(0));
    EXPECT_TRUE(objtest::same_bits(objtest::get(f), objtest::identity()));
    EXPECT_TRUE(objtest::same_bits(objtest::get(record(0) + 0xC0), objtest::identity()));
    kit::call(game::guMtxL2F, f, record(1));
    m = objtest::get(f);
    const float want_facing[16] = {0, 0, -3, 0, 0, 3, 0, 0, 3, 0, 0, 0, 0, 0, -10, 1};
    for (int i = 0; i < 16; i++) EXPECT_NEAR(m[i], want_facing[i], 1e-3) << "element " << i;
    for (uint32_t n = 0; n < 2; n++) EXPECT_TRUE(kit::r16(node(model_, n)) & 2u);

    // A second draw before the next node pass: the other parity, no matrix made again (the
    // other buffer keeps what it held), no per-instance list built again.
    const auto other = kit::read_bytes(record(1) + 0x40, 64);
    kit::w32(block(0), 0x12345678u);
    const Cmds second = emit(inst_);
    EXPECT_EQ(std::count(second.begin(), second.end(), Cmd{0xDA380003, record(0) + 0x40}), 1);
    EXPECT_EQ(std::count(second.begin(), second.end(), Cmd{0xDA380003, record(1) + 0x40}), 1);
    EXPECT_EQ(kit::read_bytes(record(1) + 0x40, 64), other);
    EXPECT_EQ(kit::r32(block(0)), 0x12345678u);
    EXPECT_EQ(kit::r8(inst_ + 0x1FB), 0u);
}

// Draws that emit nothing: no list, a list that only ends, a mesh marked to skip, a mesh or a
// material at the transparency limit.
TEST_F(ProgramTest, DrawsPassedOver) {
    const uint32_t data = mesh_data(mesh_);
    const uint32_t material0 = kit::r32(data + 0x40);
    const uint32_t lists = kit::r32(data + 0x2C);
    const uint32_t empty = kit::alloc(8, 8);
    kit::w32(empty, 0xDF000000u);
    const struct {
        const char* what;
        uint32_t address, value;
    } cases[] = {
        {"no list", lists, 0},
        {"a list that only ends", lists, empty},
        {"mesh marked to skip", data + 0x28, 1},
        {"mesh transparency", data, fbits(0.99f)},
        {"material transparency", material0 + 0x10, fbits(1.0f)},
    };
    const uint32_t program = kit::r32(model_ + 0x48);
    kit::w32(model_ + 0x24, 2);
    kit::w16(program, 0x0400);
    kit::w16(program + 2, 0x0500);
    const Cmds base = emit(inst_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t saved = kit::r32(c.address);
        kit::w32(c.address, c.value);
        const Cmds got = emit(inst_);
        kit::w32(c.address, saved);
        EXPECT_EQ(got.size(), base.size() - 4);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), base.begin()));
    }
}

// Operation 3, a draw index past the mesh's lists and texture formats from 9 stop the game.
TEST_F(ProgramTest, BadProgramOrTextureDataStops) {
    const uint32_t program = kit::r32(model_ + 0x48);
    kit::w16(program + 2, 0x0300);
    EXPECT_EQ(kit::crashed([&] { emit(inst_); }), 0x80097A90u);

    kit::w16(program + 2, 0x01FF);
    kit::w32(mesh_data(mesh_) + 0x04, 1);  // one list: the draw of list 1 is past them
    const auto stop = kit::crashed([&] { emit(inst_); });
    EXPECT_EQ(stop, 0x80097A90u);

    const uint32_t texture_data = kit::r32(texture_ + 0x10);
    kit::w16(texture_data, 9);
    EXPECT_EQ(kit::crashed([&] { kit::call(game::PrepareMeshTextures, gfx_, texture_); }), 0x80093CACu);
    EXPECT_EQ(kit::crashed([&] { kit::call(game::func_80093748, 9); }), 0x80093748u);
}

TEST_F(ProgramTest, HooksOpenSkipMarkAndCloseTheModel) {
    static std::vector<std::string> log;
    log.clear();
    namespace hooks = game::hooks;
    hooks::set(hooks::models::emitter_start, [](uint8_t*, recomp_context*, uint32_t instance, uint32_t& gfx) {
        log.push_back("start");
        if (kit::r32(instance + 0x1F4) & 0x200) return false;
        kit::w32(gfx, 0xAAAA0000u);
        kit::w32(gfx + 4, instance);
        gfx += 8;
        return true;
    });
    hooks::set(hooks::models::emitter_matrix, [](uint8_t*, recomp_context*, uint32_t, uint32_t node, uint32_t& gfx) {
        log.push_back("matrix " + std::to_string((node - kit::r32(kit::r32(kit::r32(game::mem::emit_instance)) + 0x28)) / 64));
        kit::w32(gfx, 0xBBBB0000u);
        kit::w32(gfx + 4, node);
        gfx += 8;
    });
    hooks::set(hooks::models::emitter_end, [](uint8_t*, recomp_context*, uint32_t, uint32_t& gfx) {
        log.push_back("end");
        kit::w32(gfx, 0xCCCC0000u);
        gfx += 8;
    });
    const Cmds got = emit(inst_);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "matrix 0", "matrix 1", "end"}));
    EXPECT_EQ(got.front(), (Cmd{0xAAAA0000u, inst_}));
    EXPECT_EQ(got.back().first, 0xCCCC0000u);
    const auto at = std::find(got.begin(), got.end(), Cmd{0xBBBB0000u, node(model_, 1)});
    ASSERT_NE(at, got.end());
    EXPECT_EQ(*(at + 1), (Cmd{0xDA380003u, record(1)})) << "the marker goes right before the node's matrix";

    kit::w32(inst_ + 0x1F4, 0x200);
    log.clear();
    EXPECT_EQ(kit::call(game::func_80097A90, gfx_, inst_).u32(), gfx_);
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    EXPECT_EQ(kit::r8(inst_ + 0x1FB), 1u) << "a skipped model keeps its parity";
}

// The colour, fog and blender commands of the current mesh, with the emitter's state planted.
TEST_F(EmitterTest, ColourFogAndBlenderOfAMesh) {
    const uint32_t inst = kit::alloc(0x2B8), material = kit::alloc(20), mesh = kit::alloc(0x60),
                   data = kit::alloc(0x48), texture = kit::alloc(0x14), header = kit::alloc(0x10);
    kit::w32(mesh + 0x58, data);
    kit::w32(texture + 0x10, header);
    kit::w32(game::mem::emit_instance, inst);
    kit::w32(game::mem::emit_material, material);
    kit::w32(game::mem::emit_mesh, mesh);
    objtest::put(material + 4, std::array<float, 3>{0.5f, 1.0f, 0.25f});
    kit::w32(inst + 0x214, 0x11223344u);
    const struct {
        const char* what;
        float alpha;  // the instance's alpha factor
        bool textured;
        uint16_t texture_flags;
        uint16_t format;
        uint32_t flags;
        int32_t fog_min, fog_max;
        uint32_t rgba, blender;
        uint32_t fog_word;  // 0: no fog commands
    } cases[] = {
        {"translucent", 0.5f, false, 0, 0, 0, 0, 0, 0x7F7F3F7F, 0x1049D8, 0},
        {"opaque untextured", 1.0f, false, 0x20, 1, 0, 0, 0, 0x7F7F3FFF, 0x112078, 0},
        {"textured without 0x20", 1.0f, true, 0x00, 1, 0, 0, 0, 0xFF7FFFFF, 0x112078, 0},
        {"textured 0x20, format 0", 1.0f, true, 0x20, 0, 0, 0, 0, 0xFF7FFFFF, 0x113078, 0},
        {"textured 0x20, format 1", 1.0f, true, 0x20, 1, 0, 0, 0, 0xFF7FFFFF, 0x1049D8, 0},
        {"textured 0x20, format 3", 1.0f, true, 0x20, 3, 0, 0, 0, 0xFF7FFFFF, 0x1049D8, 0},
        {"textured 0x20, format 8", 1.0f, true, 0x20, 8, 0, 0, 0, 0xFF7FFFFF, 0x1049D8, 0},
        {"fog 0 to 1000", 1.0f, false, 0, 0, 0x100, 0, 1000, 0x7F7F3FFF, 0x112078 + 0xC8000000, 0x00800080},
        {"fog 200 to 700", 0.5f, false, 0, 0, 0x100, 200, 700, 0x7F7F3F7F, 0x1049D8 + 0xC8000000, 0x01000099},
        {"fog past the middle", 1.0f, false, 0, 0, 0x100, 900, 1000, 0x7F7F3FFF, 0x112078 + 0xC8000000, 0x0500FC00},
        {"bit 16 is no fog", 1.0f, false, 0, 0, 0x10000, 0, 1000, 0x7F7F3FFF, 0x112078, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        objtest::put(inst + 0x1FC, std::array<float, 4>{1.0f, 0.5f, 1.0f, c.alpha});
        kit::w32(inst + 0x1F4, c.flags);
        kit::w32(inst + 0x20C, static_cast<uint32_t>(c.fog_min));
        kit::w32(inst + 0x210, static_cast<uint32_t>(c.fog_max));
        kit::w32(game::mem::emit_texture, c.textured ? texture : 0);
        kit::w16(header, c.format);
        kit::w16(header + 2, c.texture_flags);
        const uint32_t end = kit::call(game::func_80097618, gfx_).u32();
        Cmds want;
        if (c.fog_word) want = {{0xD9FFFFFF, 0x10000}, {0xF8000000, 0x11223344}, {0xDB080000, c.fog_word}};
        want.insert(want.end(), {{0xE200001C, c.blender}, {0xFA000000, c.rgba}});
        EXPECT_EQ(commands(gfx_, end), want);
    }
    // The mesh's and the material's transparencies both take from the alpha.
    objtest::put(inst + 0x1FC, std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f});
    kit::w32(inst + 0x1F4, 0);
    kit::wf32(data, 0.5f);
    kit::wf32(material + 0x10, 0.5f);
    const uint32_t end = kit::call(game::func_80097618, gfx_).u32();
    EXPECT_EQ(commands(gfx_, end).back(), (Cmd{0xFA000000, 0x7FFF3F3F}));
}

TEST_F(EmitterTest, SetUpListResetsTheRenderStateAndKeepsACopy) {
    for (uint32_t i = 0; i < 96; i += 4) kit::w32(game::mem::emit_instance + i, 0xA0A0A000u + i);
    EXPECT_EQ(kit::call(game::func_80097300, gfx_).u32(), gfx_ + 8);
    EXPECT_EQ(commands(gfx_, gfx_ + 8), (Cmds{{kSetup, 0x800E4758}}));
    const std::pair<uint32_t, uint32_t> reset[] = {{0x800E6A50, 0},      {0x800E6A7C, 0x220405}, {0x800E6A80, 0xD0000},
                                                   {0x800E6A84, 0x2000}, {0x800E6A88, 0},        {0x800E6A8C, 0},
                                                   {0x800E6A90, 0x442038}, {0x800E6A94, 0x112038}};
    for (auto [a, v] : reset) EXPECT_EQ(kit::r32(a), v) << std::hex << a;
    EXPECT_EQ(kit::r32(0x800E6A40), 0xA0A0A000u) << "the rest stays";
    EXPECT_EQ(kit::read_bytes(game::mem::gfx_emitted_state, 96), kit::read_bytes(game::mem::emit_instance, 96));
}

class TextureAnimationTest : public EmitterTest {
protected:
    // An animated 8-bit texture of two rows of eight words, with a prebuilt list.
    void SetUp() override {
        EmitterTest::SetUp();
        record_ = kit::alloc(0x14);
        data_ = kit::alloc(0x10);
        a_ = kit::alloc(64, 8);
        b_ = kit::alloc(64, 8);
        prebuilt_ = kit::alloc(8, 8);
        for (uint32_t i = 0; i < 16; i++) kit::w32(a_ + 4 * i, i);
        kit::w32(record_ + 0x08, a_);
        kit::w32(record_ + 0x0C, b_);
        kit::w32(record_ + 0x10, data_);
        kit::w16(data_, 2);
        kit::w16(data_ + 2, 0x200);
        kit::w8(data_ + 4, 8);
        kit::w8(data_ + 5, 2);
        kit::w32(data_ + 8, prebuilt_);
        kit::w32(data_ + 0xC, a_);
    }
    void prepare() {
        const uint32_t end = kit::call(game::PrepareMeshTextures, gfx_, record_).u32();
        EXPECT_EQ(commands(gfx_, end), (Cmds{{0xDE000000, phys(prebuilt_)}}));
        EXPECT_EQ(kit::r32(game::mem::mesh_texture_current), record_);
    }
    // Words of `buffer` after rotating the original rows by `step` (odd rows read index ^ 2).
    static std::vector<uint32_t> rotated(uint32_t step) {
        std::vector<uint32_t> v;
        for (uint32_t y = 0; y < 2; y++)
            for (uint32_t x = 0; x < 8; x++) {
                const uint32_t s = (x - step) & 7;
                v.push_back(y * 8 + ((y & 1) ? s ^ 2 : s));
            }
        return v;
    }
    static std::vector<uint32_t> words(uint32_t buffer) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < 16; i++) v.push_back(kit::r32(buffer + 4 * i));
        return v;
    }
    uint32_t record_ = 0, data_ = 0, a_ = 0, b_ = 0, prebuilt_ = 0;
};

TEST_F(TextureAnimationTest, EveryFourthCallStepsByThree) {
    kit::w8(data_ + 7, 0x03);
    for (uint8_t want : {0x13, 0x23, 0x33}) {
        prepare();
        EXPECT_EQ(kit::r8(data_ + 7), want);
        EXPECT_EQ(kit::r32(data_ + 0xC), a_);
        EXPECT_EQ(kit::r32(b_), 0u);
    }
    prepare();
    EXPECT_EQ(kit::r8(data_ + 7), 0x03);
    EXPECT_EQ(kit::r32(data_ + 0xC), b_) << "the buffers swap";
    EXPECT_EQ(words(b_), rotated(3));
    kit::call(game::func_80093730);
    EXPECT_EQ(kit::r32(game::mem::mesh_texture_current), 0u);
}

TEST_F(TextureAnimationTest, HighNibbleAloneStepsEveryCall) {
    kit::w8(data_ + 7, 0x20);
    prepare();
    EXPECT_EQ(kit::r32(data_ + 0xC), b_);
    EXPECT_EQ(words(b_), rotated(2));
    prepare();
    EXPECT_EQ(kit::r32(data_ + 0xC), a_);
    EXPECT_EQ(kit::r8(data_ + 7), 0x20);
    EXPECT_EQ(kit::r32(a_), words(b_)[6]) << "the second step reads the first step's picture";
}

// 16-bit formats step through the 16-bit texel routine; without a prebuilt list the texture
// is uploaded.
TEST_F(TextureAnimationTest, SixteenBitTexturesAndUploads) {
    kit::load_game_functions();
    kit::Recorder rec;
    rec.at(0x80093B3C, "scroll 16", 2);
    rec.at(0x80093CAC, "upload", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 16; });
    kit::w16(data_, 1);
    kit::w8(data_ + 7, 0x10);
    kit::w32(data_ + 8, 0);
    EXPECT_EQ(kit::call(game::PrepareMeshTextures, gfx_, record_).u32(), gfx_ + 16);
    ASSERT_EQ(rec.calls().size(), 2u);
    EXPECT_EQ(rec.calls()[0].name, "scroll 16");
    EXPECT_EQ(rec.calls()[0].args, (std::vector<uint32_t>{record_, 1}));
    EXPECT_EQ(rec.calls()[1].name, "upload");
    EXPECT_EQ(kit::r32(data_ + 0xC), b_);
}

TEST_F(EmitterTest, MeshSegmentAndListCalls) {
    const uint32_t mesh = kit::alloc(0x60), data = kit::alloc(0x48), lists = kit::alloc(12), sets = kit::alloc(8);
    kit::w32(mesh + 0x58, data);
    kit::w32(data + 0x04, 3);
    kit::w32(data + 0x2C, lists);
    for (uint32_t i = 0; i < 3; i++) kit::w32(lists + 4 * i, 0x80301000u + 0x100 * i);
    kit::w32(data + 0x34, 0x80302000u);
    const Cmds calls = {{0xDE000000, 0x00301000}, {0xDE000000, 0x00301100}, {0xDE000000, 0x00301200}};
    Cmds want = {{0xDB060028, 0x00302000}};
    want.insert(want.end(), calls.begin(), calls.end());
    EXPECT_EQ(commands(gfx_, kit::call(game::func_800946E0, gfx_, mesh, 1).u32()), want);
    // With several vertex sets, the index-th of them.
    kit::w32(data + 0x3C, 1);
    kit::w32(data + 0x34, sets);
    kit::w32(sets + 4, 0x80303000u);
    want[0].second = 0x00303000;
    EXPECT_EQ(commands(gfx_, kit::call(game::func_800946E0, gfx_, mesh, 1).u32()), want);
}

}  // namespace
