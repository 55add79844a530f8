// The picture kit writes under the build folder whatever folder the test runs in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "picture.h"

namespace {

namespace fs = std::filesystem;

TEST(PictureKit, PicturesGoUnderTheBuildFolderWhereverTheTestRuns) {
    const fs::path scratch = fs::temp_directory_path() / ("morva-picture-kit-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process, so it is put back before the checks, which
    // may fail, and before the scratch folder is deleted.
    fs::current_path(scratch);
    const uint32_t texel = 0xFF0000FFu;
    testkit::writeTestPicture(&texel, 1, 1);
    fs::current_path(before);

    // This expects the plain name without "_n", which holds because the test writes one picture.
    const fs::path written = fs::path(MORVA_TEST_OUTPUT_DIR) / testkit::pictureName();
    EXPECT_TRUE(fs::is_regular_file(written)) << written;
    EXPECT_TRUE(fs::is_empty(scratch)) << "a picture was written into the working folder";
    // Both sides are compared as text, so the path must be joined the same way.
    EXPECT_EQ(testkit::picturePath(testkit::pictureName()), written.string());
    fs::remove(written);
    fs::remove_all(scratch);
}

TEST(PictureKit, AnAbsolutePathStaysAsItIs) {
    EXPECT_EQ(testkit::picturePath("/tmp/some/where.png"), "/tmp/some/where.png");
}

}  // namespace
