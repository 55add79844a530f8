#pragma once
// The shader library on the shared test device, with helpers to upload images, run one of
// its compute or full-screen entries and read the result back as floats for the C++ models
// of tests/support/image.
#include <memory>
#include <string>
#include <vector>
#include "image_reference.h"
#include "rhi_fixture.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_library.h"

namespace imagetest {

using imageref::Image;

// The float target format of the tests, and the relative error allowed between a float result
// and its model.
inline constexpr rhi::RenderFormat kFloat4 = rhi::RenderFormat::R32G32B32A32_FLOAT;
inline constexpr float kFloatRelative = 1e-5f;

class ImageShaderTest : public rhitest::RhiTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Built once per program: the fixed entries, the 4-sample variants of the multisampled
    // ones, then the single-sample pipelines of the others.
    static Prism::ShaderLibrary& library();

    // A sampled (and, with storage, storable) 2D texture holding the image in the format
    // given: 8-bit RGBA or BGRA, RGBA32F, RG32F (x, y), R32F or D32F (x) or R32_SINT (x, as an
    // integer). Left in the shader-read
    // layout.
    std::unique_ptr<rhi::RenderTexture> upload(const Image& image, rhi::RenderFormat format, bool storage = false);
    // A multisampled colour texture whose sample s of texel (x, y) holds `image`'s texel
    // there (one sample each) scaled by (s + 1) / samples, or, when `gaps` is set, 1.0 for
    // samples below image.x and 0.25 for the others. Left in the shader-read layout.
    std::unique_ptr<rhi::RenderTexture> multisampled(const Image& image, rhi::RenderFormat format, uint32_t samples, bool gaps);
    std::unique_ptr<rhi::RenderTexture> storageImage(uint32_t width, uint32_t height, rhi::RenderFormat format);
    // Reads a texture of one of the formats above back into floats; an R32_UINT texture comes
    // back as the word's bits in x (std::bit_cast them back).
    Image read(rhi::RenderTexture* texture);

    // Records a compute entry over groupsX x groupsY groups; storage images must be in the
    // general layout.
    void dispatch(const Prism::PipelineEntry& entry, rhi::RenderDescriptorSet* set, const void* push, uint32_t pushSize,
                  uint32_t groupsX, uint32_t groupsY);
    // Draws a full-screen entry into a new target of the size and format given, cleared to
    // `clear` first, with the viewport given (default: the whole target); returns the target.
    std::unique_ptr<rhi::RenderTexture> drawFullScreen(const Prism::PipelineEntry& entry, rhi::RenderDescriptorSet* set,
                                                       const void* push, uint32_t pushSize, uint32_t width, uint32_t height,
                                                       rhi::RenderFormat format, const rhi::RenderViewport* viewport = nullptr,
                                                       rhi::RenderColor clear = {0, 0, 0, 1});

    // Saves an 8-bit picture as a PNG in the test's run folder, for a look by eye.
    static void savePNG(const std::string& name, const Image& image);

private:
    static std::unique_ptr<Prism::ShaderLibrary> library_;
};

// Fails the test for the first few texels whose channels differ from the model's by more
// than `absolute` plus `relative` times the model's magnitude; returns the count.
int compareImages(const Image& got, const Image& expected, float absolute, float relative, const std::string& what);
// Within 1/255 (plus a rounding ulp): what an 8-bit target can promise.
constexpr float k8Bit = 1.0f / 255.0f + 1e-4f;

// The image as an 8-bit texture holds it.
Image quantised(const Image& image);
// A deterministic picture with every channel varying over the image.
Image pattern(uint32_t width, uint32_t height, uint32_t seed = 1, float scale = 1.0f);

}  // namespace imagetest
