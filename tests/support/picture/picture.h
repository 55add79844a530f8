#pragma once
// Pictures of what a test drew, written for a person to look at into the build folder's
// test-output folder, wherever the test runs from.
#include <cstdint>
#include <string>

namespace testkit {

// Where a picture named `file` is written: a relative name goes into the build folder's
// test-output folder (made when missing), an absolute one stays as it is.
std::string picturePath(const std::string& file);

// Writes RGBA8 texels (R in the low byte) as a PNG at picturePath(file). `zoom` enlarges every texel to a square;
// `opaque` drops the alpha channel (targets whose alpha holds coverage, not transparency).
// Returns false when the file could not be written.
bool writePicture(const std::string& file, const uint32_t* texels, uint32_t width, uint32_t height, uint32_t zoom = 1,
                  bool opaque = false);

// "<Suite>.<Test><suffix>.png" for the running test ('/' of parameterised names becomes '_'),
// or "picture<suffix>.png" outside a test.
std::string pictureName(const std::string& suffix = "");

// Writes the picture under the running test's name; the n-th picture of a test (n >= 2) gets
// "_n" appended, so every read-back of a test is kept.
void writeTestPicture(const uint32_t* texels, uint32_t width, uint32_t height, uint32_t zoom = 1, bool opaque = false);

} // namespace testkit
