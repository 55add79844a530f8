// The mesh texture check with the trace off: a damaged texture record is skipped and
// reported once per address; a good one goes on to the upload.
#include "diag_fixture.h"

namespace {

using namespace diagtest;

using TextureCheckTest = DiagTest;

TEST_F(TextureCheckTest, DamagedTexturesAreSkippedAndReportedOnce) {
    constexpr uint32_t kMesh = 0x80100000, kTex = 0x80101000, kGfx = 0x80120000;
    const struct {
        const char* what;
        uint32_t mesh, tex;
        uint16_t type;
        bool uploads;
        const char* line;
    } cases[] = {
        {"type 8", kMesh, kTex, 8, true, ""},
        {"type 9", kMesh, kTex, 9, false, "Skipped a damaged texture at 80101000 (mesh 80100000, type 9)\n"},
        {"type -2", kMesh, kTex + 0x40, 0xFFFE, false, "Skipped a damaged texture at 80101040 (mesh 80100000, type -2)\n"},
        {"a bad texture pointer", kMesh, 0x80E6A000, 0, false,
         "Skipped a damaged texture at 80e6a000 (mesh 80100000, type -1)\n"},
        {"a bad mesh pointer", kMesh + 2, 0, 0, false, "Skipped a damaged texture at 00000000 (mesh 80100002, type -1)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::w32(kMesh + 0x10, c.tex);
        if (c.tex == kTex || c.tex == kTex + 0x40) kit::w16(c.tex, c.type);
        testing::internal::CaptureStdout();
        for (int i = 0; i < 3; i++) {
            // Through the game's upload: nothing emitted for the mesh.
            if (!c.uploads) { EXPECT_EQ(kit::call(game::BuildTextureUpload, kGfx, c.mesh).u32(), kGfx); }
            EXPECT_EQ(game::morva_mesh_texture_check(kit::rdram(), kGfx, c.mesh), c.uploads);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
    EXPECT_FALSE(morva::heap_trace_dumped());
}

}  // namespace
