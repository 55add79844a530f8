// Asset override files on a generated cartridge, through the game's own loader. The folder is
// this program's MORVA_ASSET_DIR (read once per process), each test with files of its own ids.
#include <cstdlib>

#include "game/assets/cartridge.h"
#include "diag_fixture.h"
#include "function_table.h"
#include "loader/loader.h"
#include "models/hooks.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace {

using namespace diagtest;
using namespace carttest;
namespace A = game::assets;
namespace fs = std::filesystem;

// The folder is a function-local static, so it is made on first use. That matters because the
// initializer below calls this before main, when the order of namespace-scope objects in other
// source files is not fixed.
const fs::path& asset_dir() {
    static const kit::TempDir dir;
    return dir.path();
}
// Runs during static initialization, ahead of every test, because the variable is read once and a
// later change would have no effect.
const bool kFolderSet = [] {
    setenv("MORVA_ASSET_DIR", asset_dir().c_str(), 1);
    return true;
}();

constexpr uint32_t kTwoBlockSetup = 0x80FF1000;  // keeps the data block at item + 8
constexpr uint32_t kModelSetup = 0x80FF1100;
// These type numbers index the game's set-up and header-size tables, which hold one 4-byte word
// per type.
constexpr int kMesh = 1, kModel = 5, kPlain = 4;

void two_block_setup(uint8_t* rdram, recomp_context* ctx) {
    recomp::mem_u32(rdram, kit::arg_u32(ctx, 0) + 8) = kit::arg_u32(ctx, 1);
}

// The model set-up as the hooks see it: its first step hands the model to the edition, then
// each mesh id of the list (+0x18 count, +0x3C the list) is loaded shared in its place.
void model_setup(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t model = kit::arg_u32(ctx, 0);
    // The list position is stored as an offset from the model's start; adding the model's address
    // makes it a pointer, and this must happen once per load, before the list is followed.
    recomp::mem_u32(rdram, model + 0x3C) += model;
    game::hooks::models::model_setup(rdram, ctx, model);
    // The pointer is read again after the hook, so the loop follows whatever the model holds by
    // then.
    const uint32_t list = recomp::mem_u32(rdram, model + 0x3C);
    for (uint32_t i = 0; i < recomp::mem_u32(rdram, model + 0x18); i++) {
        const uint32_t id = recomp::mem_u32(rdram, list + 4 * i);
        // The id is overwritten by the address of the loaded mesh, so the finished list holds
        // pointers: for a list at +0x40, the first mesh item is found through the word at model +
        // 0x40.
        recomp::mem_u32(rdram, list + 4 * i) = kit::call(game::LoadBundleItemPlain, id).u32();
    }
    ctx->gpr[reg::v0] = 1;
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

class AssetFileTest : public DiagTest {
protected:
    Cartridge cart_;
    kit::Doubles doubles_;

    void SetUp() override {
        ASSERT_TRUE(kFolderSet);
        DiagTest::SetUp();
        // The override state outlives a test, so it is reset both here and in TearDown. The files
        // in the folder stay, which is why the tests use different ids.
        morva::reset_asset_files();
        recomp::register_code_sections(game::code_section(), 1, game::total_section_count);
        // The function map is emptied and the game's code loaded anew before this test's doubles
        // go in.
        recomp::clear_function_map();
        recomp::load_code_sections(game::code_rom_offset, game::mem::game_code_start, game::code_size);
        // This points into the fixture, so it is good only while the current test object lives.
        g_cart = &cart_;
        g_reads.clear();
        doubles_.replace(game::RomRead, rom_read_double);
        doubles_.at(kTwoBlockSetup, two_block_setup);
        doubles_.at(kModelSetup, model_setup);
        // The loader finds a type's set-up through this table, so planting the double's address
        // here makes the loader call it.
        kit::w32(game::mem::setup_table + 4 * kMesh, kTwoBlockSetup);
        kit::w32(game::mem::header_sizes + 4 * kMesh, 0x10);
        kit::w32(game::mem::setup_table + 4 * kModel, kModelSetup);
        kit::w32(game::mem::header_sizes + 4 * kPlain, 0x10);
    }
    void TearDown() override {
        morva::reset_asset_files();
        DiagTest::TearDown();
    }
    // Fills the cartridge with small plain items up to id `n` - 1.
    void fill_to(int32_t n) {
        while (static_cast<int32_t>(cart_.count) < n) cart_.add(kPlain, {1, 2, 3, 4});
    }
    // Every test that uses the loader adds its items and writes its files before this call.
    void open() { kit::call(game::InitAssetDirectory, Cartridge::kDirectory, Cartridge::kDataBase); }
    // Returns the address of the loaded item and counts as one more holder of it, as the model
    // test below checks.
    static uint32_t shared(int32_t id) { return kit::call(game::LoadBundleItemPlain, id).u32(); }
    static Bytes read(uint32_t at, std::size_t n) { return kit::read_bytes(at, n); }
    // The heap keeps the size in the word before the block; the lowest bit is not part of the size
    // and is masked off.
    static uint32_t block_size(uint32_t p) { return kit::r32(p - 4) & ~1u; }
};

TEST_F(AssetFileTest, AFileReplacesTheAssetForEveryUser) {
    // Ids follow the order of adding: this fills 0 to 0x122, so the next item gets 0x123.
    fill_to(0x123);
    Bytes file(100);
    // The values run from 200 down to 101, so none can be mistaken for the 0x11 bytes of the
    // cartridge's own item.
    for (int i = 0; i < 100; i++) file[i] = static_cast<uint8_t>(200 - i);
    cart_.add(kMesh, Bytes(40, 0x11));  // 0x123
    kit::write_file(asset_dir() / "0123.bin", std::string(file.begin(), file.end()));
    open();
    testing::internal::CaptureStdout();
    // Reads made while opening the directory are dropped, so the count below belongs to the load
    // alone.
    g_reads.clear();
    const uint32_t item = shared(0x123);
    const uint32_t data = kit::r32(item + 8);
    EXPECT_EQ(read(data, 100), file);
    // For 100 bytes: 115 with the low three bits cleared is 112. The cartridge's 40 bytes would
    // have given 48, so the block was sized from the file.
    EXPECT_EQ(block_size(data), (100u + 15) & ~7u);  // the heap's block for 100 bytes
    EXPECT_EQ(g_reads.size(), 1u);                    // the directory entry only
    kit::call(game::ReleaseBundleItem, 0x123);
    kit::call(game::ReleaseBundleItem, 0x123);
    // Loading again after the releases must bring the file's bytes once more, while the log line
    // below appears a single time for both loads.
    const uint32_t again = kit::r32(shared(0x123) + 8);
    EXPECT_EQ(read(again, 100), file);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Asset files: 0123.bin (100 bytes) for asset 0x123\n");
}

TEST_F(AssetFileTest, EmptyHugeAndMissingFilesLeaveTheGamesAsset) {
    fill_to(0x130);
    const Bytes own(40, 0x22);
    for (int i = 0; i < 4; i++) cart_.add(kMesh, own);  // 0x130 .. 0x133
    kit::write_file(asset_dir() / "0130.bin", "");
    // The file has to exist before resize_file can set its length, and growing it that way spares
    // the test from building megabytes in memory.
    kit::write_file(asset_dir() / "0131.bin", "");
    fs::resize_file(asset_dir() / "0131.bin", 3u << 20);  // more than the game's 2 MiB heap
    kit::write_file(asset_dir() / "0132.bin", "");
    fs::resize_file(asset_dir() / "0132.bin", 600u << 20);  // more than console memory
    open();
    testing::internal::CaptureStdout();
    // 0x133 has no file at all, so it must load normally and leave no line in the log.
    for (int32_t id = 0x130; id <= 0x133; id++) {
        SCOPED_TRACE(id);
        const uint32_t data = kit::r32(shared(id) + 8);
        EXPECT_EQ(read(data, 40), own);
        EXPECT_EQ(block_size(data), (40u + 15) & ~7u);
    }
    // The refusals come at different stages: the empty file and the 3 MiB one (3 << 20 = 3145728
    // bytes) are announced first, while the 600 MiB one is turned down without an announcement.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Asset files: 0130.bin (0 bytes) for asset 0x130\n"
              "Asset files: 0131.bin (3145728 bytes) for asset 0x131\n"
              "Asset files: the file for asset 0x131 (3145728 bytes) is larger than the game heap; the game's is used\n"
              "Asset files: 0132.bin is too large to be an asset; the game's is used\n");
}

TEST_F(AssetFileTest, AModelGetsItsOwnCopyOfAMeshOthersShare) {
    fill_to(0x45);
    const Bytes shared_mesh = bytes_of("the mesh all models use");
    const Bytes own_mesh = bytes_of("model 0x46's own mesh, a bit longer");
    cart_.add(kMesh, shared_mesh);  // 0x45
    // The smallest model with a mesh list: one id counted at +0x18, the list's offset 0x40 at
    // +0x3C, and the id 0x45 in the last four of its 0x44 bytes.
    Bytes model(0x44);
    put32(model, 0x18, 1);
    put32(model, 0x3C, 0x40);
    put32(model, 0x40, 0x45);
    cart_.add(kModel, model);  // 0x46
    cart_.add(kModel, model);  // 0x47
    // The name gives the model first and the mesh second, both in hex, so the file applies to mesh
    // 0x45 just when model 0x46 uses it.
    kit::write_file(asset_dir() / "0046-0045.bin", std::string(own_mesh.begin(), own_mesh.end()));
    kit::w32(game::mem::header_sizes + 4 * kModel, 0);
    open();
    testing::internal::CaptureStdout();
    const uint32_t mesh = shared(0x45);
    const uint32_t mesh_data = kit::r32(mesh + 8);
    // Holder count and table word are taken while the shared mesh is loaded but before any model
    // is, so the checks below can show that the private copy touches neither.
    const int32_t holders = A::holder_count(kit::rdram(), 0x45);
    const uint32_t table_word = kit::r32(kit::r32(game::mem::loaded_table) + 4 * 0x45);

    const uint32_t first = shared(0x46);
    // The word at +0x40 was the mesh id and is now the mesh item's address; the data block hangs
    // off that item at +8.
    const uint32_t own = kit::r32(kit::r32(first + 0x40) + 8);
    EXPECT_NE(own, mesh_data);
    EXPECT_EQ(read(own, own_mesh.size()), own_mesh);
    EXPECT_EQ(block_size(own), (static_cast<uint32_t>(own_mesh.size()) + 15) & ~7u);
    EXPECT_EQ(A::holder_count(kit::rdram(), 0x45), holders);
    EXPECT_EQ(kit::r32(kit::r32(game::mem::loaded_table) + 4 * 0x45), table_word);
    // The load mode must be back at 0, or the private copy would affect loads that come after it.
    EXPECT_EQ(kit::r32(game::mem::load_mode), 0u);

    // Model 0x47 has the same contents but no file of its own, so it takes the shared mesh and
    // adds one holder.
    const uint32_t second = shared(0x47);
    EXPECT_EQ(kit::r32(kit::r32(second + 0x40) + 8), mesh_data);
    EXPECT_EQ(A::holder_count(kit::rdram(), 0x45), holders + 1);
    EXPECT_EQ(read(mesh_data, shared_mesh.size()), shared_mesh);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Asset files: 0046-0045.bin (35 bytes) for asset 0x45\n");
}

// The 33-vertex mesh of asset 0x3520: rebuilt only when every check holds. Vertices: x from
// -98 to 3998 and y from -96 to 4000 (spans of 4096), so s = (x + 98) / 2 and
// t = (4000 - y) / 2 with halves rounded away from zero.
TEST_F(AssetFileTest, Asset3520IsRebuiltOnlyWhenItsFirstVertexIsAtMinus98) {
    constexpr uint32_t kItem = 0x80100000, kRecord = 0x80101000, kVertices = 0x80102000;
    // Worked halves: x -97 gives 1 / 2 = 0.5, rounded to 1, and y 3 gives 3997 / 2 = 1998.5,
    // rounded to 1999. The other corners are exact, as x 3998 gives 4096 / 2 = 2048.
    const struct {
        int16_t x, y;
        int16_t s, t;
    } v[] = {{-98, 0, 0, 2000}, {3998, 4000, 2048, 0}, {-97, 3999, 1, 1}, {1952, 3, 1025, 1999}, {0, -96, 49, 2048}};
    auto plant = [&](int16_t x0, int16_t y0, uint32_t one, uint32_t count) {
        // The item leads to a record at +0x58, which holds the material count at +0x04, the vertex
        // pointer at +0x34 and the vertex count at +0x38.
        kit::w32(kItem + 0x58, kRecord);
        kit::w32(kRecord + 0x04, one);
        kit::w32(kRecord + 0x38, count);
        kit::w32(kRecord + 0x34, kVertices);
        // All 33 vertices of 16 bytes are written even when the record claims 32, so that case
        // differs in the count alone. Those after the first five sit at 0, 0.
        for (uint32_t i = 0; i < 33; i++) {
            const int16_t x = i < 5 ? v[i].x : 0, y = i < 5 ? v[i].y : 0;
            kit::w16(kVertices + 16 * i, static_cast<uint16_t>(i == 0 ? x0 : x));
            kit::w16(kVertices + 16 * i + 2, static_cast<uint16_t>(i == 0 ? y0 : y));
            // 0x7777 is 30583, far above the highest expected coordinate of 2048, so an untouched
            // value cannot pass for a computed one.
            kit::w16(kVertices + 16 * i + 8, 0x7777);
            kit::w16(kVertices + 16 * i + 10, 0x7777);
        }
    };
    // Each row after the first changes a single condition, so a check that was dropped would make
    // exactly its own row fail.
    const struct {
        const char* what;
        int32_t id;
        int16_t x0, y0;
        uint32_t one, count;
        bool rebuilt;
    } cases[] = {
        {"the mesh", 0x3520, -98, 0, 1, 33, true},     {"another asset", 0x3521, -98, 0, 1, 33, false},
        {"x -97", 0x3520, -97, 0, 1, 33, false},       {"y 1", 0x3520, -98, 1, 1, 33, false},
        {"two materials", 0x3520, -98, 0, 2, 33, false}, {"32 vertices", 0x3520, -98, 0, 1, 32, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plant(c.x0, c.y0, c.one, c.count);
        // The hook is called directly on planted memory; no cartridge or override file takes part.
        morva::asset_loaded(kit::rdram(), &ctx_, c.id, kItem);
        for (uint32_t i = 0; i < 33; i++) {
            const int16_t s = kit::rs16(kVertices + 16 * i + 8), t = kit::rs16(kVertices + 16 * i + 10);
            if (!c.rebuilt) {
                EXPECT_EQ(s, 0x7777);
                EXPECT_EQ(t, 0x7777);
            } else if (i < 5) {
                EXPECT_EQ(s, v[i].s) << i;
                EXPECT_EQ(t, v[i].t) << i;
            } else {
                // A vertex at 0, 0 gives s = 98 / 2 = 49 and t = 4000 / 2 = 2000.
                EXPECT_EQ(s, 49) << i;
                EXPECT_EQ(t, 2000) << i;
            }
        }
    }
}

}  // namespace
