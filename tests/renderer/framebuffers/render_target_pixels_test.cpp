// Pictures through the whole path on the test device: console pixels in the memory image,
// converted through a framebuffer's transfer into a pool texture, drawn into render targets,
// downsampled, resolved, and encoded back into the memory image.
#include <gtest/gtest.h>

#include "framebuffers/framebuffer.h"
#include "framebuffers/framebuffer_texture_pool.h"
#include "framebuffers/render_target.h"
#include "renderer/framebuffers/target_fixture.h"

namespace targettest {
namespace {

using Prism::Framebuffer;
using Prism::FramebufferTexture;
using Prism::FramebufferTexturePool;
using Prism::RenderTarget;

// Aligned to a word, so a picture or row starts inside a word only when a test's width, row or
// added offset puts it there.
constexpr uint32_t kAddress = 0x1000;

// googletest builds a new fixture object for each test, so the memory image and the pool start
// fresh in each one. Cases looped inside one test do share them, which is why those loops release
// the pool's textures at the end of a pass.
class PixelTest : public TargetTest {
protected:
    // A framebuffer at kAddress whose picture (width x height, 16-bit) is in `memory`.
    Framebuffer framebuffer(uint32_t width, uint32_t height, uint8_t siz = 2) {
        // The pixel size is set before imageRowBytes is called, since that call is given only a
        // width. At the default size a 320 x 240 picture takes 640 * 240 = 0x25800 bytes and ends
        // at 0x26800, inside the 0x40000 bytes of `memory`.
        Framebuffer f;
        f.addressStart = kAddress;
        f.siz = siz;
        f.width = width;
        f.height = height;
        f.addressEnd = kAddress + f.imageRowBytes(width) * height;
        return f;
    }

    // Counts texels that differ from `expected(x, y)`, reporting the first few.
    template <class Expected>
    int mismatches(const std::vector<uint32_t>& texels, uint32_t width, uint32_t height, Expected expected) {
        int wrong = 0;
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < width; x++) {
                // Texels are indexed row after row with no padding, so `width` has to be the width
                // of the texture that was read, not of the picture drawn into it.
                const uint32_t want = expected(x, y), got = texels[y * width + x];
                // The increment runs only for a texel that differs, because && stops at the first
                // false operand. The count therefore goes on past five while the messages stop
                // there.
                if (got != want && wrong++ < 5) {
                    ADD_FAILURE() << "texel (" << x << ", " << y << ") is " << rhitest::hex(got) << ", expected " << rhitest::hex(want);
                }
            }
        }
        return wrong;
    }

    MemoryImage memory{0x40000};
    FramebufferTexturePool pool;
};

// Exact equality is possible at both ends: drawing at scale two repeats each pixel in a 2 x 2
// block, and averaging four equal texels gives the same texel back.
TEST_F(PixelTest, APictureDrawnAtScaleTwoIsTwoByTwoBlocksAndDownsamplesBackToItself) {
    auto lib = library();
    memory.writeConsole(kAddress, pictureBytes(320, 240));
    Framebuffer fb = framebuffer(320, 240);
    FramebufferTexture* texture = fb.uploadRAMToNewTexture(worker.get(), pool, Framebuffer::ColorKind, 0, memory.span(), 0, 240, *lib);
    ASSERT_NE(texture, nullptr);

    RenderTarget target(kAddress, RenderTarget::Color, {}, false);
    // The copy is told only the picture's own 320 x 240 and takes the drawn size from this scale,
    // so it must be set first. At scale one the picture would not fill the 640 x 480 target.
    target.resolutionScale = {2.0f, 2.0f, 0};
    ASSERT_TRUE(target.resize(worker.get(), 640, 480));
    target.clearColorTarget(worker.get());
    target.copyFromTexture(worker.get(), *texture, 320, 240, 0, *lib);
    const auto scaled = read(target.texture.get());
    // Integer division maps a block to its source pixel: texels (2, 4), (3, 4), (2, 5) and (3, 5)
    // all expect picture pixel (1, 2).
    EXPECT_EQ(mismatches(scaled, 640, 480, [](uint32_t x, uint32_t y) { return expandedTexel(picturePixel(x / 2, y / 2)); }), 0);

    // Matches the scale of the draw, so that each box covers exactly one block. Another multiplier
    // would mix neighbouring pixels or give a size other than 320 x 240.
    target.downsampleMultiplier = 2;
    target.downsample(worker.get(), *lib);
    ASSERT_NE(target.downsampledTexture, nullptr);
    EXPECT_EQ(target.downsampledTexture->getDesc().width, 320u);
    EXPECT_EQ(target.downsampledTexture->getDesc().height, 240u);
    const auto downsampled = read(target.downsampledTexture.get());
    EXPECT_EQ(mismatches(downsampled, 320, 240, [](uint32_t x, uint32_t y) { return expandedTexel(picturePixel(x, y)); }), 0);
}

// Each pixel is covered whole by the drawn picture, so its four samples are equal and both ways of
// resolving must return the picture unchanged, with no tolerance.
TEST_F(PixelTest, AFourSampleTargetResolvesToTheDrawnPicture) {
    memory.writeConsole(kAddress, pictureBytes(64, 48));
    const struct {
        const char* name;
        bool hardwareResolve;
    } cases[] = {{"the command list's resolve", true}, {"the resolve shader", false}};
    for (const auto& c : cases) {
        // The library is made anew for each case because the way to resolve is chosen when it is
        // built. Its sample count has to agree with that of the target below.
        auto lib = library(4, c.hardwareResolve);
        Framebuffer fb = framebuffer(64, 48);
        FramebufferTexture* texture = fb.uploadRAMToNewTexture(worker.get(), pool, Framebuffer::ColorKind, 0, memory.span(), 0, 48, *lib);
        ASSERT_NE(texture, nullptr) << c.name;
        rhi::RenderMultisampling four;
        four.sampleCount = 4;
        RenderTarget target(kAddress, RenderTarget::Color, four, false);
        target.resize(worker.get(), 64, 48);
        ASSERT_NE(target.resolvedTexture, nullptr) << c.name;
        // Drawing marks the target as needing a resolve. Without that mark resolve() would record
        // nothing and resolvedTexture would be read without the picture in it.
        target.copyFromTexture(worker.get(), *texture, 64, 48, 0, *lib);
        target.resolve(worker.get(), *lib);
        EXPECT_FALSE(target.resolveNeeded) << c.name;
        const auto resolved = read(target.resolvedTexture.get());
        EXPECT_EQ(mismatches(resolved, 64, 48, [](uint32_t x, uint32_t y) { return expandedTexel(picturePixel(x, y)); }), 0) << c.name;
        pool.releaseAll();
    }
}

// The number returned by uploadRAMImage is in texels, not bytes: three bytes are written below,
// but they lie in two pixels, so 2 is expected.
TEST_F(PixelTest, AComparedUploadCountsOnlyTheTexelsTheProcessorChanged) {
    auto lib = library();
    memory.writeConsole(kAddress, pictureBytes(40, 30));
    Framebuffer fb = framebuffer(40, 30);
    // The same texture goes to all three uploads, since it stands for the earlier image that the
    // later ones are compared with. A new one from the pool would make each upload whole again, 40
    // * 30 = 1200.
    FramebufferTexture* texture = pool.acquire(worker.get(), false, 40, 30, false);
    EXPECT_EQ(fb.uploadRAMImage(worker.get(), *texture, memory.span(), 0, 30, 0, false, *lib), 1200u) << "the first image is whole";
    EXPECT_EQ(fb.uploadRAMImage(worker.get(), *texture, memory.span(), 0, 30, 0, false, *lib), 0u) << "nothing changed";
    // Two bytes of one pixel and one byte of another.
    memory.writeConsole(kAddress + 2 * (5 * 40 + 7), {0xFF, 0xFF});
    // Pixel 29 * 40 + 39 = 1199 is the last one, and the extra 1 selects its low byte, the last of
    // the picture's 2400. Its high byte stays, hence the mask 0xFF00 in the expected colour.
    memory.writeConsole(kAddress + 2 * (29 * 40 + 39) + 1, {0x00});
    EXPECT_EQ(fb.uploadRAMImage(worker.get(), *texture, memory.span(), 0, 30, 0, false, *lib), 2u);
    // The changed pixels are the ones the mask marks, with their new colours.
    RenderTarget target(kAddress, RenderTarget::Color, {}, false);
    target.resize(worker.get(), 40, 30);
    // The draw leaves unchanged texels alone, so they show whatever the target held before.
    // Clearing to opaque black gives them a known value for the last check.
    target.clearColorTarget(worker.get());
    target.copyFromTexture(worker.get(), *texture, 40, 30, 0, *lib);
    const auto texels = read(target.texture.get());
    EXPECT_EQ(rhitest::hex(texels[5 * 40 + 7]), rhitest::hex(expandedTexel(0xFFFF)));
    EXPECT_EQ(rhitest::hex(texels[29 * 40 + 39]), rhitest::hex(expandedTexel(picturePixel(39, 29) & 0xFF00)));
    EXPECT_EQ(rhitest::hex(texels[0]), rhitest::hex(rhitest::rgba(0, 0, 0, 255))) << "an unchanged texel is not drawn";
}

// A row written back changes exactly its own bytes, wherever it starts within a word.
TEST_F(PixelTest, AWrittenBackRowChangesOnlyItsOwnBytes) {
    // Three 16-bit pixels make rows of 6 bytes: row 1 starts at 0x1006, halfway into a word, and
    // row 0 ends there. Five 8-bit pixels put row 2 at 0x100A to 0x100F, so both its ends fall
    // inside a word.
    auto lib = library();
    const struct {
        const char* name;
        uint8_t siz;
        uint8_t fmt;
        uint32_t width, row;
    } cases[] = {
        {"three 16-bit pixels, odd row", 2, 0, 3, 1},
        {"three 16-bit pixels, first row", 2, 0, 3, 0},
        {"three 8-bit pixels, odd row", 1, 4, 3, 1},
        {"five 8-bit pixels, third row", 1, 4, 5, 2},
    };
    for (const auto& c : cases) {
        const uint32_t height = 4;
        Framebuffer fb = framebuffer(c.width, height, c.siz);
        fb.addDitherCounts(0, 0, 0, 1);  // no dither: the colours come back unchanged
        const uint32_t rowBytes = fb.imageRowBytes(c.width);
        std::vector<uint8_t> picture(rowBytes * height);
        // The fifteen values differ from one another, so a byte that lands a few places off is
        // noticed. They are also odd: 0x01, 0x13, 0x23 and so on up to 0xEF.
        for (size_t i = 0; i < picture.size(); i++) picture[i] = uint8_t(0x11 * (i % 15) + 1) | 1;  // every 16-bit alpha set
        MemoryImage image(0x2000);
        image.writeConsole(kAddress, picture);
        FramebufferTexture* texture =
            fb.uploadRAMToNewTexture(worker.get(), pool, Framebuffer::ColorKind, c.fmt, image.span(), 0, height, *lib);
        ASSERT_NE(texture, nullptr) << c.name;
        RenderTarget target(kAddress, RenderTarget::Color, {}, false);
        target.resize(worker.get(), c.width, height);
        target.copyFromTexture(worker.get(), *texture, c.width, height, 0, *lib);

        // The memory image now holds something else; only the row written back returns.
        MemoryImage after(0x2000);
        // 0xEE is even and so equals no picture byte. A byte of the row that was not written back
        // fails just as surely as one outside it that was.
        std::fill(after.bytes.begin(), after.bytes.end(), 0xEE);
        const std::vector<uint8_t> before = after.bytes;
        // The three calls depend on their order: the first records the readback of rows c.row up
        // to but not including c.row + 1, flush() gets the list run, and only then are there bytes
        // for writeReadbackToRAM to store. The width and rows must be the same in both calls.
        fb.queueReadback(worker.get(), &target, c.width, c.row, c.row + 1, c.fmt, 0, *lib);
        flush();
        fb.writeReadbackToRAM(after.mutableSpan(), c.width, c.row, c.row + 1);

        const uint32_t rowStart = kAddress + c.row * rowBytes;
        for (uint32_t a = 0; a < after.bytes.size(); a++) {
            const bool inRow = a >= rowStart && a < rowStart + rowBytes;
            const uint8_t got = after.readConsole(a, 1)[0];
            // Console bytes lie reversed within each stored word, so console byte a is at index a
            // ^ 3: byte 0x1006 is stored at 0x1005. readConsole applies this itself, while
            // `before` is a plain copy of the storage and needs it here.
            const uint8_t want = inRow ? picture[a - kAddress] : before[a ^ 3];
            if (got != want) {
                ADD_FAILURE() << c.name << ": console byte 0x" << std::hex << a << " is 0x" << int(got) << ", expected 0x" << int(want);
                // One wrong byte is enough to fail a case, and a shifted row would otherwise
                // report thousands of them.
                break;
            }
        }
        pool.releaseAll();
    }
}

}  // namespace
}  // namespace targettest

namespace targettest {
namespace {

// Pictures whose byte count is not a whole number of words arrive whole: the last pixels are
// in the remainder.
TEST_F(PixelTest, OddSizedPicturesArriveWhole) {
    // The 6-byte picture is one word and two bytes over, the 5-byte one a word and one byte. Its
    // pixels 0xF801, 0x07C1 and 0x003F are pure red, green and blue with alpha set; an 8-bit value
    // is repeated in all four channels.
    auto lib = library();
    const struct {
        const char* name;
        uint8_t siz, fmt;
        uint32_t width, height;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> texels;
    } cases[] = {
        {"three 16-bit pixels", 2, 0, 3, 1, {0xF8, 0x01, 0x07, 0xC1, 0x00, 0x3F},
         {rhitest::rgba(255, 0, 0), rhitest::rgba(0, 255, 0), rhitest::rgba(0, 0, 255)}},
        {"five 8-bit pixels", 1, 4, 5, 1, {0x10, 0x20, 0x30, 0x40, 0x50},
         {rhitest::rgba(0x10, 0x10, 0x10, 0x10), rhitest::rgba(0x20, 0x20, 0x20, 0x20), rhitest::rgba(0x30, 0x30, 0x30, 0x30),
          rhitest::rgba(0x40, 0x40, 0x40, 0x40), rhitest::rgba(0x50, 0x50, 0x50, 0x50)}},
    };
    for (const auto& c : cases) {
        // One byte before the picture so it does not start on a word either.
        const uint32_t address = kAddress + 1;
        MemoryImage image(0x2000);
        image.writeConsole(address, c.bytes);
        Framebuffer fb = framebuffer(c.width, c.height, c.siz);
        // framebuffer() places its picture at kAddress, so the start is moved to where the bytes
        // were written.
        fb.addressStart = address;
        FramebufferTexture* texture = fb.uploadRAMToNewTexture(worker.get(), pool, Framebuffer::ColorKind, c.fmt, image.span(), 0,
                                                               c.height, *lib);
        ASSERT_NE(texture, nullptr) << c.name;
        RenderTarget target(address, RenderTarget::Color, {}, false);
        target.resize(worker.get(), c.width, c.height);
        target.copyFromTexture(worker.get(), *texture, c.width, c.height, 0, *lib);
        const auto texels = read(target.texture.get());
        // The pictures are one row high, so the index into the texels is simply x.
        for (uint32_t i = 0; i < c.texels.size(); i++) EXPECT_EQ(rhitest::hex(texels[i]), rhitest::hex(c.texels[i])) << c.name << " pixel " << i;
        pool.releaseAll();
    }
}

// Pictures that run past the end of the memory image, empty pictures and 4- and 8-bit pictures
// read and write nothing outside the memory image.
TEST_F(PixelTest, PicturesAtTheEndOfMemoryStayInside) {
    // The first case holds 64 * 8 * 2 = 1024 bytes of pixels with only 300 of them inside. Such a
    // picture, and even one that starts past the end, still yields a texture; only an empty width
    // or height yields null.
    auto lib = library();
    const uint32_t size = 0x1000;
    const struct {
        const char* name;
        uint8_t siz, fmt;
        uint32_t width, height, address;
        bool converted;
    } cases[] = {
        {"16-bit picture running off the end", 2, 0, 64, 8, size - 300, true},
        {"8-bit picture running off the end", 1, 4, 64, 8, size - 100, true},
        {"4-bit picture", 0, 2, 33, 8, size - 64, true},
        {"picture past the end", 2, 0, 8, 8, size + 64, true},
        {"no width", 2, 0, 0, 8, 0, false},
        {"no height", 2, 0, 64, 0, 0, false},
    };
    for (const auto& c : cases) {
        // Exactly the memory image's bytes, so a read past them is caught by the sanitizers.
        std::vector<uint8_t> exact(size);
        // The last four bytes come out as 0xE5, 0xEC, 0xF3 and 0xFA. None is 0, so the last pixel
        // inside can be told from the zeros that follow.
        for (uint32_t i = 0; i < size; i++) exact[i] = uint8_t(i * 7 + 1);
        Framebuffer fb = framebuffer(c.width, c.height, c.siz);
        fb.addressStart = c.address;
        const Prism::MemorySpan span{exact.data(), 0, size};
        FramebufferTexture* texture = fb.uploadRAMToNewTexture(worker.get(), pool, Framebuffer::ColorKind, c.fmt, span, 0, c.height, *lib);
        EXPECT_EQ(texture != nullptr, c.converted) << c.name;
        // The address test also guards the subtraction below, which is unsigned and would wrap for
        // the picture at size + 64. Dividing by two holds only for 16-bit pixels, hence the test
        // of siz.
        if (texture != nullptr && c.siz == 2 && c.address < size) {
            // The bytes past the end read as 0.
            const uint32_t inside = (size - c.address) / 2;
            RenderTarget target(c.address, RenderTarget::Color, {}, false);
            target.resize(worker.get(), c.width, c.height);
            target.copyFromTexture(worker.get(), *texture, c.width, c.height, 0, *lib);
            const auto texels = read(target.texture.get());
            // With 300 bytes inside, the first pixel past the end is number 150, in row 2 at
            // column 22. Its 16 bits are 0, and that decodes to alpha 0 as well as black.
            EXPECT_EQ(texels[inside], 0u) << c.name;
            EXPECT_NE(texels[inside - 1], 0u) << c.name;
        }
        // Writing the rows back touches only the memory image.
        if (c.width != 0 && c.height != 0) {
            // A second target, because the one above exists only for the 16-bit case. It is
            // cleared so that the readback has defined texels to encode.
            RenderTarget target(c.address, RenderTarget::Color, {}, false);
            target.resize(worker.get(), c.width, c.height);
            target.clearColorTarget(worker.get());
            // All rows are queued, including those whose addresses lie past the end, so it is the
            // write into `exact` that has to stop at the span's size.
            fb.queueReadback(worker.get(), &target, c.width, 0, c.height, c.fmt, 0, *lib);
            flush();
            fb.writeReadbackToRAM({exact.data(), 0, size}, c.width, 0, c.height);
        }
        fb.writeReadbackToRAM({exact.data(), 0, size}, c.width, 0, c.height);  // nothing queued: nothing written
        pool.releaseAll();
    }
}

}  // namespace
}  // namespace targettest
