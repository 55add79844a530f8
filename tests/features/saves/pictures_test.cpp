/*
 * Follows a save picture from capture to use. A test plants a small picture in game memory and
 * gets its id; take() asks for a capture, the answer comes in through take_picture_done and is
 * kept in memory under that id, and saved() writes it as a JPEG named after the id.
 * lookup_save_picture answers from memory or from the folder, and save_picture_drawn followed by
 * save_picture_texture swaps a texture for its part of the kept picture. The kept pictures, the
 * folder path and the list of capture requests outlive single calls, so order matters: files are
 * examined only after idle(), and a test about memory alone first unsets the folder.
 */
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "fuzz.h"
#include "pictures_fixture.h"
#include "platform/files.h"

namespace {

using namespace pictest;

// The picture log is read once per run: on for the whole program.
const bool g_picture_log_on = (::setenv("MORVA_PICTURE_LOG", "1", 1), true);

// Whether another thread can take the pictures mutex within a generous deadline.
bool pictures_mutex_free() {
    // The call has to come from a second thread: it can only finish if the thread that ran the
    // lookup has let go of the mutex.
    auto f = std::async(std::launch::async, [] { return morva_pictures_path(); });
    return f.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

// ---------------------------------------------------------------- taking

TEST_F(PictureTest, TakingAsksForTheCopyRectangleOfTheFrameBufferShown) {
    // Each row pairs the words passed to take() with the rectangle and physical address the
    // request must carry. In the second row 0x7FFF0008 counts as 8, 0x12340010 as 16 and
    // 0xFFFF00F0 as 240.
    struct Case {
        uint8_t frame_index;
        uint32_t left, top, right, bottom;
        uint32_t physical;
    } cases[] = {
        {0, 40, 60, 280, 240, 0x00100000},
        {1, 0x7FFF0000u | 8, 0x12340000u | 16, 320, 0xFFFF00F0u, 0x00200000},  // only the low 16 bits count
        {2, 0, 0, 640, 480, 0x1FF00000},
    };
    // Three frame buffer pointers, 4 bytes apart, chosen by the index byte written below. The
    // expected physical address is the pointer with its top three bits removed: 0x80100000 gives
    // 0x00100000 and 0xFFF00000 gives 0x1FF00000.
    kit::w32(0x800D7EF0, 0x80100000);
    kit::w32(0x800D7EF4, 0xA0200000);  // uncached view: the physical address is the same
    kit::w32(0x800D7EF8, 0xFFF00000);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.frame_index));
        kit::w8(0x800D8072, c.frame_index);
        // A different seed for each frame, so the lookup at the end of the pass cannot be
        // satisfied by the previous frame's picture.
        const uint64_t id = plant_small(kSmallPicture, c.frame_index);
        capture().requests.clear();
        take(c.left, c.top, c.right, c.bottom);
        ASSERT_EQ(capture().requests.size(), 1u);
        const CaptureRequest& r = capture().requests[0];
        EXPECT_EQ(r.address, c.physical);
        EXPECT_EQ(r.rect[0], float(c.left & 0xFFFF));
        EXPECT_EQ(r.rect[1], float(c.top & 0xFFFF));
        EXPECT_EQ(r.rect[2], float(c.right & 0xFFFF));
        EXPECT_EQ(r.rect[3], float(c.bottom & 0xFFFF));
        EXPECT_TRUE(morva::lookup_save_picture(id)) << "the answer is kept under the small picture's id";
    }
}

// Both a null pointer and one outside the game's address range must end the capture before a
// request is made.
TEST_F(PictureTest, NoSmallPictureTakesNothing) {
    kit::w32(kPicturePointer, 0);
    take();
    kit::w32(kPicturePointer, 0x00000010);  // no game address
    take();
    EXPECT_TRUE(capture().requests.empty());
}

TEST_F(PictureTest, ReadBackIsKeptAtMost720LinesTall) {
    // Taller pictures are shrunk by a whole factor, so the kept size can fall well below 720
    // lines: 1001x721 needs factor 2 and becomes 500x360, its odd last column and line dropped.
    struct Case {
        uint32_t w, h, kept_w, kept_h;
    } cases[] = {{3840, 2160, 1280, 720}, {1280, 720, 1280, 720}, {1001, 721, 500, 360}, {64, 32, 64, 32}};
    uint64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        PictureBytes src(std::size_t(c.w) * c.h * 4);
        // The bytes wrap around at 256 and differ between neighbours and between channels, so an
        // average taken over a shifted block or the wrong channel shows up.
        for (uint32_t y = 0; y < c.h; y++)
            for (uint32_t x = 0; x < c.w; x++)
                for (uint32_t k = 0; k < 4; k++) src[(std::size_t(y) * c.w + x) * 4 + k] = uint8_t(x * 7 + y * 13 + k * 50);
        morva::take_picture_done(++id, src, c.w, c.h);
        const auto kept = morva::lookup_save_picture(id);
        ASSERT_TRUE(kept);
        ASSERT_EQ(kept->width, c.kept_w);
        ASSERT_EQ(kept->height, c.kept_h);
        // Up to 720 lines there is no averaging, and alpha stays as it was captured; only shrunk
        // pictures get alpha 255.
        if (c.h <= 720) {
            EXPECT_TRUE(kept->rgba == src) << "kept unchanged, alpha too";
            continue;
        }
        // Rounded up to the smallest whole factor that fits: 2160 lines give 2879 / 720 = 3, 721
        // give 1440 / 720 = 2.
        const uint32_t n = (c.h + 719) / 720;
        for (const auto& [x, y] : {std::pair{0u, 0u}, {c.kept_w - 1, c.kept_h - 1}, {c.kept_w / 2, 7u}}) {
            for (uint32_t k = 0; k < 4; k++) {
                uint32_t sum = 0;
                for (uint32_t dy = 0; dy < n; dy++)
                    for (uint32_t dx = 0; dx < n; dx++) sum += src[(std::size_t(y * n + dy) * c.w + x * n + dx) * 4 + k];
                // Half the block's pixel count is added before dividing, so the mean is rounded to
                // nearest: with factor 3 it is (sum + 4) / 9.
                const uint32_t want = k == 3 ? 255 : (sum + n * n / 2) / (n * n);
                EXPECT_EQ(kept->rgba[(std::size_t(y) * c.kept_w + x) * 4 + k], want) << x << "," << y << " byte " << k;
            }
        }
    }
}

TEST_F(PictureTest, NoPixelsIsNothingToCopy) {
    testing::internal::CaptureStdout();
    morva::take_picture_done(0xabc, {}, 0, 0);
    // A 4x4 picture needs 64 bytes. Ten must be refused before anything is copied, or the copy
    // would run past the end of the buffer.
    morva::take_picture_done(0xabd, PictureBytes(10), 4, 4);  // fewer bytes than its size says
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Save picture 0000000000000abc: nothing to copy\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Save picture 0000000000000abd: nothing to copy\n"), std::string::npos) << out;
    // Without a folder the lookup can only answer from memory, so a miss proves that the empty
    // answer was not stored.
    morva_pictures_set_path({});
    EXPECT_FALSE(morva::lookup_save_picture(0xabc));
}

// ---------------------------------------------------------------- writing

TEST_F(PictureTest, GameSaveWritesTheJpegInAFolderItMakes) {
    ASSERT_FALSE(std::filesystem::exists(folder()));
    const uint64_t id = plant_small(kSmallPicture, 3);
    take();
    saved();
    // The file is written by a writer that may still be busy when saved() returns, so the folder
    // is examined only once idle() has confirmed the end of it.
    ASSERT_TRUE(idle());
    EXPECT_EQ(folder_names(), std::vector<std::string>{file_of(id)}) << "no temporary file stays";
    const Decoded d = decode(bytes_of(folder() / file_of(id)));
    ASSERT_EQ(d.w, 128);
    ASSERT_EQ(d.h, 64);
    std::vector<uint32_t> texels(d.rgba.size() / 4);
    std::memcpy(texels.data(), d.rgba.data(), d.rgba.size());
    testkit::writeTestPicture(texels.data(), 128, 64, 4, true);
    // JPEG loses detail, so the pixels are compared within a tolerance: a small mean error, and no
    // single byte far off.
    const Difference e = difference(d.rgba, gradient(128, 64));
    EXPECT_LT(e.mean, 2.0) << "quality 95";
    EXPECT_LT(e.largest, 24);
    // The same moment saved again replaces the file.
    saved();
    ASSERT_TRUE(idle());
    EXPECT_EQ(folder_names(), std::vector<std::string>{file_of(id)});
}

// The largest step of the first quantisation table of a JPEG (the luminance one), or 0.
int largest_luma_step(const PictureBytes& jpeg) {
    // The bound keeps the whole table inside the file: 5 bytes of segment header and 64 steps must
    // still fit after the position.
    for (std::size_t i = 0; i + 5 + 64 <= jpeg.size(); i++) {
        // FF DB opens a quantisation table segment. Two length bytes and one byte for precision
        // and table number follow, so the steps, one byte each, begin 5 bytes in.
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xDB) continue;
        return *std::max_element(jpeg.begin() + i + 5, jpeg.begin() + i + 5 + 64);
    }
    return 0;
}

// Quality q scales the standard luminance table (largest step 121) by 200 - 2q percent,
// rounded: 12 at quality 95, 14 at 90.
TEST_F(PictureTest, FilesAreOfQuality95AndTheReportsPictureOf90) {
    const uint64_t id = plant_small(kSmallPicture, 5);
    take();
    saved();
    ASSERT_TRUE(idle());
    // Quality 95 scales by 10 percent: (1210 + 50) / 100 = 12 in whole numbers.
    EXPECT_EQ(largest_luma_step(bytes_of(folder() / file_of(id))), (121 * 10 + 50) / 100);
    PictureBytes jpeg;
    ASSERT_TRUE(morva::save_picture_jpeg(kit::rdram(), jpeg));
    // Quality 90 scales by 20 percent: (2420 + 50) / 100 = 24, twice the step of the file, so the
    // two qualities cannot be confused.
    EXPECT_EQ(largest_luma_step(jpeg), (121 * 20 + 50) / 100);
    const Decoded d = decode(jpeg);
    EXPECT_EQ(d.w, 128);
    EXPECT_EQ(d.h, 64);
    // No picture for the current save: no JPEG.
    plant_small(kSmallPicture, 6);
    // The newly planted picture was never taken, and with the folder unset no file can stand in
    // for it either.
    morva_pictures_set_path({});
    jpeg.clear();
    EXPECT_FALSE(morva::save_picture_jpeg(kit::rdram(), jpeg));
    kit::w32(kPicturePointer, 0);
    EXPECT_FALSE(morva::save_picture_jpeg(kit::rdram(), jpeg));
}

TEST_F(PictureTest, SavesThatWriteNoFile) {
    // An empty log text means the output is not checked for that row. The other two rows must name
    // the picture and say that it was saved without a copy.
    struct Case {
        const char* what;
        bool edition_save, answered, folder_set;
        const char* log;
    } cases[] = {
        {"the edition's own save", true, true, true, ""},
        {"a save before the read-back answered", false, false, true, ": saved without a copy\n"},
        {"no folder set", false, true, false, ": saved without a copy\n"},
    };
    uint8_t seed = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        morva_pictures_set_path(c.folder_set ? folder() : std::filesystem::path{});
        // When false, the request stays in the capture list with its callback uncalled, which is
        // how the read-back that comes too late is staged.
        capture().answer_at_once = c.answered;
        const uint64_t id = plant_small(kSmallPicture, ++seed);
        take();
        morva::set_native_save_in_progress(c.edition_save);
        testing::internal::CaptureStdout();
        saved();
        const std::string out = testing::internal::GetCapturedStdout();
        // Cleared before the first assertion that can leave the test, so the flag never leaks into
        // later tests.
        morva::set_native_save_in_progress(false);
        ASSERT_TRUE(idle());
        EXPECT_FALSE(std::filesystem::exists(folder() / file_of(id)));
        // The first 16 characters of the file name are the id in hex, the form in which the log
        // prints it.
        if (*c.log) { EXPECT_NE(out.find("Save picture " + file_of(id).substr(0, 16) + c.log), std::string::npos) << out; }
        if (c.edition_save) { EXPECT_TRUE(morva::lookup_save_picture(id)) << "kept in memory for this run"; }
    }
    // The late answer still arrives, and the next save of that moment writes its file.
    morva_pictures_set_path(folder());
    // Seed 12 was the second row's (the rows used 11, 12 and 13), so the same id comes back, and
    // this is the picture whose answer was held.
    const uint64_t late = plant_small(kSmallPicture, 12);
    std::vector<CaptureRequest> held;
    {
        // The requests are copied under the lock and the callback is called after its release, so
        // it does not run with the capture mutex held.
        std::lock_guard lock(capture().m);
        held = capture().requests;
    }
    ASSERT_GE(held.size(), 2u);
    // Index 1 is the second row's request, the one left unanswered. No new take() is needed: the
    // answer is stored under the id the request was made for.
    held[1].done(gradient(64, 32), 64, 32);
    saved();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(std::filesystem::exists(folder() / file_of(late)));
}

TEST_F(PictureTest, FolderKeeps256AndNeverDropsTheNewOne) {
    struct Case {
        const char* what;
        // With 1, the 256 existing files are dated a day ahead, which makes the new picture the
        // oldest by date. Choosing what to delete by date alone would then remove the file just
        // written.
        int new_time_offset;  // the others' times, in seconds after the day, against the new one's "now"
    } cases[] = {{"older files", 0}, {"files dated in the future", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        const PictureBytes small = jpeg_of(gradient(8, 8), 8, 8);
        const auto base = std::filesystem::file_time_type::clock::now();
        for (int i = 0; i < 256; i++) {
            const std::filesystem::path p = folder() / file_of(0x1000 + i);
            put(p, small);
            // The file numbered 7 is the oldest; in the second case every file is dated a day ahead.
            const auto t = base + std::chrono::hours(c.new_time_offset ? 24 : -24) + std::chrono::seconds(i == 7 ? -1000 : i);
            // File 7 gets 1000 seconds before the base, the others i seconds after it, so it is
            // the oldest of the 256 in both cases.
            std::filesystem::last_write_time(p, t);
        }
        // Neither of these names ends in .jpg, so they must not count towards the 256 nor be
        // deleted.
        put(folder() / "notes.txt", {1});
        put(folder() / "old.jpg.tmp", {1});
        const uint64_t id = plant_small(kSmallPicture, uint8_t(40 + c.new_time_offset));
        take();
        saved();
        ASSERT_TRUE(idle());
        const auto names = folder_names();
        // 256 files and the new one make 257, so exactly one has to go.
        EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".jpg"); }), 256);
        EXPECT_TRUE(std::filesystem::exists(folder() / file_of(id))) << "the new picture stays";
        EXPECT_FALSE(std::filesystem::exists(folder() / file_of(0x1000 + 7))) << "the oldest goes";
        EXPECT_TRUE(std::filesystem::exists(folder() / file_of(0x1000 + 6)));
        EXPECT_TRUE(std::filesystem::exists(folder() / "notes.txt"));
        EXPECT_TRUE(std::filesystem::exists(folder() / "old.jpg.tmp"));
    }
}

// Holds the number of the write step to fail; -1 matches none. It is atomic because the probe may
// run on a writer's thread while the test sets it.
std::atomic<int> g_fail_step{-1};
// The error is returned before the chosen step and not after it, so that step counts as failed
// without having run. Zero lets a step go ahead.
int fail_one_step(platform::WriteStep step, bool after) {
    return !after && int(step) == g_fail_step.load() ? EIO : 0;
}

TEST_F(PictureTest, AFailedWriteStepLeavesTheOldPictureWhole) {
    const uint64_t id = plant_small(kSmallPicture, 50);
    std::filesystem::create_directories(folder());
    const PictureBytes old = jpeg_of(gradient(16, 16), 16, 16);
    take();
    for (const auto step : {platform::WriteStep::open, platform::WriteStep::write, platform::WriteStep::sync,
                            platform::WriteStep::close, platform::WriteStep::rename}) {
        SCOPED_TRACE(int(step));
        // The old file is put back for each step, so each failure starts from the same state.
        put(folder() / file_of(id), old);
        g_fail_step = int(step);
        platform::set_write_step_probe(fail_one_step);
        testing::internal::CaptureStderr();
        saved();
        ASSERT_TRUE(idle());
        // Removed only after idle(), when no write that could still call the probe is running.
        platform::set_write_step_probe(nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Save picture: could not write " + (folder() / file_of(id)).string()), std::string::npos) << err;
        EXPECT_TRUE(bytes_of(folder() / file_of(id)) == old);
        EXPECT_EQ(folder_names(), std::vector<std::string>{file_of(id)}) << "no temporary file stays";
    }
    // The picture taken at the start is still in memory after five failed writes, so saving again
    // is enough. Its width of 128 tells it from the old file's 16.
    g_fail_step = -1;
    saved();
    ASSERT_TRUE(idle());
    EXPECT_EQ(decode(bytes_of(folder() / file_of(id))).w, 128) << "the new picture, whole";
}

TEST_F(PictureTest, UnwritableFolderIsReportedAndTheGameGoesOn) {
    std::filesystem::create_directories(folder().parent_path());
    // A plain file under the folder's name makes it impossible to create the folder, whatever
    // rights the user running the test has.
    put(folder(), {1});  // a file where the folder should be
    const uint64_t id = plant_small(kSmallPicture, 60);
    take();
    testing::internal::CaptureStderr();
    saved();
    ASSERT_TRUE(idle());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Save picture: could not write"), std::string::npos) << err;
    EXPECT_TRUE(morva::lookup_save_picture(id)) << "the picture stays for the next save";
}

// ---------------------------------------------------------------- cache

TEST_F(PictureTest, SeventhPictureDropsTheFirstStoredEvenAfterALookup) {
    morva_pictures_set_path({});  // nothing read back from files
    // Six pictures fill the cache; the next new id pushes one out.
    for (uint64_t id = 1; id <= 6; id++) morva::take_picture_done(id, gradient(4, 4), 4, 4);
    ASSERT_TRUE(morva::lookup_save_picture(1));  // a lookup does not make it newer
    // The shared pointer keeps the picture alive after the cache has dropped it.
    const auto held = morva::lookup_save_picture(1);
    morva::take_picture_done(7, gradient(4, 4), 4, 4);
    EXPECT_FALSE(morva::lookup_save_picture(1));
    for (uint64_t id = 2; id <= 7; id++) EXPECT_TRUE(morva::lookup_save_picture(id)) << id;
    EXPECT_EQ(held->width, 4u) << "a holder goes on using a dropped picture";
    // Storing an id again makes it the newest.
    morva::take_picture_done(2, gradient(4, 4), 4, 4);
    // Storing 2 again leaves the order 3, 4, 5, 6, 7, 2, so the eighth id pushes out 3. Had 2 kept
    // its old place, it would have gone instead.
    morva::take_picture_done(8, gradient(4, 4), 4, 4);
    EXPECT_TRUE(morva::lookup_save_picture(2));
    EXPECT_FALSE(morva::lookup_save_picture(3));
}

// Pictures read back from files reuse the pixel buffers of pictures the cache let go of: each
// read gives exactly what a fresh decoding of its file gives, whatever pictures were read
// before (of another size, of the same size, the same file), and a picture someone still holds
// keeps its pixels.
TEST_F(PictureTest, ReadBacksGiveTheirOwnFilesPixelsWhateverBufferTheyReuse) {
    std::filesystem::create_directories(folder());
    // Files 0, 1 and 3 have the same size, 2 is smaller and 4 larger, so a reused buffer has to be
    // kept, shrunk and grown.
    const std::pair<uint32_t, uint32_t> sizes[] = {{96, 64}, {96, 64}, {40, 30}, {96, 64}, {100, 70}};
    std::vector<PictureBytes> files;
    for (uint32_t i = 0; i < std::size(sizes); i++) {
        PictureBytes rgba = gradient(sizes[i].first, sizes[i].second);
        // Shifts the third channel by 40 per file, so files of equal size still differ and
        // leftover pixels would be noticed.
        for (std::size_t k = 0; k < rgba.size(); k += 4) rgba[k + 2] = uint8_t(rgba[k + 2] + 40 * i);
        files.push_back(jpeg_of(rgba, sizes[i].first, sizes[i].second));
        put(folder() / file_of(0x100 + i), files.back());
    }
    std::vector<std::shared_ptr<const morva::SavePicture>> held;
    for (int round = 0; round < 3; round++) {
        for (uint32_t i = 0; i < std::size(sizes); i++) {
            SCOPED_TRACE(std::to_string(round) + ", file " + std::to_string(i));
            morva::reset_save_pictures();  // every picture let go of: each read is a read-back
            const auto picture = morva::lookup_save_picture(0x100 + i);
            ASSERT_TRUE(picture);
            const Decoded fresh = decode(files[i]);
            ASSERT_EQ(picture->width, uint32_t(fresh.w));
            ASSERT_EQ(picture->height, uint32_t(fresh.h));
            EXPECT_TRUE(picture->rgba == fresh.rgba);
            // Holds files 0, 2 and 4 during the second round only, so the first round has already
            // filled buffers and the third would overwrite any wrongly reused.
            if (round == 1 && i % 2 == 0) held.push_back(picture);
        }
    }
    // The pictures held stayed as they were read, while others were read after them.
    ASSERT_EQ(held.size(), 3u);
    EXPECT_TRUE(held[0]->rgba == decode(files[0]).rgba);
    EXPECT_TRUE(held[1]->rgba == decode(files[2]).rgba);
    EXPECT_TRUE(held[2]->rgba == decode(files[4]).rgba);
    // The seventh picture read drops the first: its buffer serves later reads too.
    morva::reset_save_pictures();
    for (uint32_t i = 0; i < std::size(sizes); i++) EXPECT_TRUE(morva::lookup_save_picture(0x100 + i));
    // Five pictures read and two stored make seven, one over the limit, so 0x100 is dropped and
    // the lookup below has to go back to its file.
    for (uint32_t i = 0; i < 2; i++) morva::take_picture_done(0x200 + i, gradient(96, 64), 96, 64);
    const auto again = morva::lookup_save_picture(0x100);  // read back once more
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->rgba == decode(files[0]).rgba);
    EXPECT_TRUE(morva::lookup_save_picture(0x200)->rgba == gradient(96, 64));
}

// A failed id is remembered, so a good file put in its place later is not noticed in this run; a
// picture arriving through take_picture_done ends that state.
TEST_F(PictureTest, AFileThatFailsIsTriedOncePerRunUntilAPictureArrives) {
    std::filesystem::create_directories(folder());
    put(folder() / file_of(0x77), {'n', 'o', 't'});
    EXPECT_FALSE(morva::lookup_save_picture(0x77));
    put(folder() / file_of(0x77), jpeg_of(gradient(32, 16), 32, 16));
    EXPECT_FALSE(morva::lookup_save_picture(0x77)) << "not tried again this run";
    EXPECT_FALSE(morva::lookup_save_picture(0x78)) << "a missing file";
    morva::take_picture_done(0x77, gradient(8, 8), 8, 8);
    EXPECT_TRUE(morva::lookup_save_picture(0x77));
}

// The game's image record: +8 format, +10 width, +12 height, +0x14 the pixels.
uint32_t image_record(uint32_t pixels, uint16_t format = 2, uint16_t w = 64, uint16_t h = 32) {
    // Static, so records of different tests never overlap. Each takes 0x20 bytes, and the last
    // field used ends at 0x18.
    static uint32_t next = 0x80600000;  // inside the game's memory, clear of the pictures
    const uint32_t r = next;
    next += 0x20;
    kit::w16(r + 8, format);
    kit::w16(r + 10, w);
    kit::w16(r + 12, h);
    kit::w32(r + 0x14, pixels);
    return r;
}

TEST_F(PictureTest, DrawnPicturesAreReadOnceAndNotedOnce) {
    std::filesystem::create_directories(folder());
    std::vector<uint32_t> records;
    for (uint32_t i = 0; i < 3; i++) {
        // A small picture takes 64 * 32 * 2 = 4096 bytes, so a distance of 0x2000 keeps the three
        // apart.
        const uint32_t pixels = kSmallPicture + 0x2000 * i;
        const uint64_t id = plant_small(pixels, uint8_t(70 + i), false);
        put(folder() / file_of(id), jpeg_of(gradient(64 + 8 * i, 32), 64 + 8 * i, 32));
        records.push_back(image_record(pixels));
    }
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 3; frame++)
        for (const uint32_t r : records) morva::save_picture_drawn(kit::rdram(), r);
    const std::string out = testing::internal::GetCapturedStdout();
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) n++;
        return n;
    };
    // Nine draws of three pictures: only the first draw of each may read a file or write to the
    // log.
    EXPECT_EQ(count(": read "), 3u) << out;
    EXPECT_EQ(count(": drawn from "), 3u) << out;
}

// ---------------------------------------------------------------- texture replacement

class TextureTest : public PictureTest {
protected:
    // The big picture has to be stored before the small one is drawn. That call also passes in the
    // game's memory, which save_picture_texture is not given.
    void SetUp() override {
        PictureTest::SetUp();
        id = plant_small(kSmallPicture, 90);
        big = PictureBytes(std::size_t(1280) * 720 * 4);
        for (uint32_t y = 0; y < 720; y++)
            for (uint32_t x = 0; x < 1280; x++) {
                uint8_t* p = &big[(std::size_t(y) * 1280 + x) * 4];
                // Each pixel holds its own x and y, low byte first, so a block cut from the wrong
                // place never matches. At 720 lines the picture is kept unchanged, alpha included,
                // which lets the fourth byte carry data.
                p[0] = uint8_t(x);
                p[1] = uint8_t(x >> 8);
                p[2] = uint8_t(y);
                p[3] = uint8_t(y >> 8);
            }
        morva::take_picture_done(id, big, 1280, 720);
        morva::save_picture_drawn(kit::rdram(), image_record(kSmallPicture));
    }
    // The expected block of the big picture.
    PictureBytes block(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        PictureBytes out;
        // The right and bottom limits are exclusive, as in the case table below.
        for (uint32_t y = y0; y < y1; y++)
            out.insert(out.end(), big.begin() + (std::size_t(y) * 1280 + x0) * 4, big.begin() + (std::size_t(y) * 1280 + x1) * 4);
        return out;
    }
    uint64_t id = 0;
    PictureBytes big;
};

TEST_F(TextureTest, TextureInsideADrawnPictureGetsItsPartOfTheBigOne) {
    const uint32_t at = kSmallPicture & 0x1FFFFFFF;
    // A small texel is 2 bytes, a row 128, and one texel covers 20 x 22.5 big pixels. Offset 64 is
    // column 32, so x starts at 640. Offset 128 * 16 is row 16, so y starts at 360, and the 64
    // rows asked for are cut to the 16 left. Row 10, column 20 gives x 400 to 420 and y 225 to
    // 247, the half dropped.
    struct Case {
        const char* what;
        uint32_t offset;
        uint16_t w, h;
        uint32_t x0, y0, x1, y1;
    } cases[] = {
        {"right half", 64, 32, 32, 640, 0, 1280, 720},
        {"whole", 0, 64, 32, 0, 0, 1280, 720},
        {"bottom rows, clipped", 128 * 16, 64, 64, 0, 360, 1280, 720},
        {"one texel in the middle", 128 * 10 + 2 * 20, 1, 1, 400, 225, 420, 247},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(morva::save_picture_texture(at + c.offset, c.w, c.h, 0, 2, out, w, h));
        EXPECT_EQ(w, c.x1 - c.x0);
        EXPECT_EQ(h, c.y1 - c.y0);
        EXPECT_TRUE(out == block(c.x0, c.y0, c.x1, c.y1));
    }
}

TEST_F(TextureTest, AnythingThatDoesNotMatchIsLeftAlone) {
    const uint32_t at = kSmallPicture & 0x1FFFFFFF;
    // Each row departs in one respect from the request that matches: this address, 64x32, format
    // 0, texel size 2. The picture covers 4096 bytes, so at + 4096 is the first address outside
    // it.
    struct Case {
        const char* what;
        uint32_t address;
        uint16_t w, h;
        uint8_t fmt, siz;
    } cases[] = {
        {"another format", at, 64, 32, 2, 2},
        {"another texel size", at, 64, 32, 0, 3},
        {"zero width", at, 0, 32, 0, 2},
        {"zero height", at, 64, 0, 0, 2},
        {"just past the picture", at + 4096, 64, 32, 0, 2},
        {"just before it", at - 2, 64, 32, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out;
        uint32_t w = 0, h = 0;
        EXPECT_FALSE(morva::save_picture_texture(c.address, c.w, c.h, c.fmt, c.siz, out, w, h));
        EXPECT_TRUE(pictures_mutex_free()) << "no path returns with the lock held";
    }
    // The game reuses the memory for something else.
    std::vector<uint8_t> out;
    uint32_t w = 0, h = 0;
    // Changing one byte, even the last of the 4096, must be enough for the memory no longer to
    // count as the picture that was drawn.
    kit::w8(kSmallPicture + 4095, uint8_t(kit::r8(kSmallPicture + 4095) + 1));
    EXPECT_FALSE(morva::save_picture_texture(at + 64, 32, 32, 0, 2, out, w, h));
    EXPECT_TRUE(pictures_mutex_free());
    // No game memory seen yet.
    morva::reset_save_pictures();
    EXPECT_FALSE(morva::save_picture_texture(at, 64, 32, 0, 2, out, w, h));
    EXPECT_TRUE(pictures_mutex_free());
}

// ---------------------------------------------------------------- bad files

TEST_F(PictureTest, BadPictureFilesCountAsMissing) {
    std::filesystem::create_directories(folder());
    const PictureBytes good = jpeg_of(gradient(32, 16), 32, 16);
    PictureBytes huge = good;
    // In the frame header, marker, length and precision take 5 bytes; height follows at +5 and
    // width at +7, high byte first. The bound keeps all of these inside the file.
    for (std::size_t i = 0; i + 8 < huge.size(); i++)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {  // the frame header: height and width
            huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xFF;
            break;
        }
    PictureBytes wide = good;
    for (std::size_t i = 0; i + 8 < wide.size(); i++)
        if (wide[i] == 0xFF && wide[i + 1] == 0xC0) {
            // 0x2001 is 8193. Only the width is changed, so this row tests the limit on one side
            // alone.
            wide[i + 7] = 0x20;  // 8193 wide
            wide[i + 8] = 0x01;
            break;
        }
    struct Case {
        const char* what;
        PictureBytes bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated", PictureBytes(good.begin(), good.begin() + good.size() / 3)},
        {"not a JPEG", PictureBytes(300, 0x42)},
        {"declared 65535x65535", huge},
        {"declared 8193 wide", wide},
    };
    uint64_t id = 0x500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs a fresh id, because an id whose file failed is not tried again and would
        // miss whatever its bytes.
        put(folder() / file_of(++id), c.bytes);
        EXPECT_FALSE(morva::lookup_save_picture(id));
    }
    // The unaltered file loads, so the misses above come from the changed bytes and not from the
    // way the files are set up.
    put(folder() / file_of(++id), good);
    const auto ok = morva::lookup_save_picture(id);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->width, 32u);
}

TEST_F(PictureTest, FuzzedPictureFilesNeverReadOutOfBounds) {
    std::filesystem::create_directories(folder());
    const PictureBytes good = jpeg_of(gradient(24, 12), 24, 12);
    kit::Fuzz fuzz(104, 400);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        PictureBytes b = good;
        const int edits = 1 + int(fuzz.rng() % 8);
        // One to eight random bytes are overwritten; about one file in four is then also cut
        // short, possibly to nothing.
        for (int e = 0; e < edits; e++) b[fuzz.rng() % b.size()] = uint8_t(fuzz.rng());
        if (fuzz.rng() % 4 == 0) b.resize(fuzz.rng() % b.size());
        const uint64_t id = 0x9000 + uint64_t(i);
        put(folder() / file_of(id), b);
        // Damage may leave a file that still decodes, so both outcomes are accepted; a picture
        // that is returned must have exactly 4 bytes per pixel.
        if (const auto p = morva::lookup_save_picture(id)) {
            EXPECT_EQ(p->rgba.size(), std::size_t(p->width) * p->height * 4);
        }
    }
}

// ---------------------------------------------------------------- threads

TEST_F(PictureTest, DrawingAnsweringAndTwoWritersAtOnce) {
    const uint64_t id = plant_small(kSmallPicture, 95);
    take();
    morva::save_picture_drawn(kit::rdram(), image_record(kSmallPicture));
    std::atomic<bool> stop{false};
    // Reads without pause on one thread while another replaces the same picture and the test's
    // thread saves it, so lookups, stores and file writes overlap.
    std::thread drawing([&] {
        std::vector<uint8_t> out;
        uint32_t w = 0, h = 0;
        while (!stop) {
            morva::save_picture_texture(kSmallPicture & 0x1FFFFFFF, 32, 32, 0, 2, out, w, h);
            morva::lookup_save_picture(id);
        }
    });
    std::thread answering([&] {
        for (int i = 0; i < 50 && !stop; i++) morva::take_picture_done(id, gradient(96, 48), 96, 48);
    });
    // Saves come in pairs with no wait between them, so a second write can begin while the first
    // is still running.
    for (int i = 0; i < 4; i++) {
        saved();
        saved();
    }
    // Joined before idle(), so that no new picture arrives any more while the last writes finish;
    // the drawing thread goes on until after them.
    answering.join();
    ASSERT_TRUE(idle());
    stop = true;
    drawing.join();
    EXPECT_EQ(folder_names(), std::vector<std::string>{file_of(id)}) << "each writer's temporary file is its own";
    const Decoded d = decode(bytes_of(folder() / file_of(id)));
    // Which picture the last write used depends on timing: the captured 128x64 or the answered
    // 96x48. Either is right as long as the file is whole.
    EXPECT_TRUE((d.w == 128 && d.h == 64) || (d.w == 96 && d.h == 48)) << d.w << "x" << d.h;
}

}  // namespace
