// The texture cache on the device (lavapipe, validation and synchronisation validation on):
// TMEM uploads decoded by the upload thread against the CPU decoder, and the replacement
// policy with packs filled straight from folders: stall, stream with and without a low-mip
// stand-in, preload, the pool limit, dynamic replacements, the stream threads and bad files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "picture.h"

#include "gpu/render_worker.h"
#include "kit.h"
#include "low_mip_file.h"
#include "renderer/texture_packs/pack_fixture.h"
#include "test_files.h"
#include "renderer/texture_cache/png_file.h"
#include "raster_model.h"
#include "rhi_fixture.h"
#include "shaders/shader_library.h"
#include "texture_cache/texture.h"
#include "texture_cache/texture_cache.h"
#include "texture_packs/file_system_directory.h"

namespace {

using namespace Prism;

// Drives the cache through its upload and stream threads and checks what ends up bound to each
// hash, how many bytes the pool counts and what is left allocated. upload() queues a TMEM upload;
// its batch looks up a replacement, reads stall files itself and leaves stream files to the stream
// threads, whose results a later batch publishes, which is why settle() runs one more.
// TextureCacheGpu writes packs straight into the replacement map, while PackLoadingGpu loads them
// from disk. Tests look into the cache's state under its own mutexes, and folders that hold their
// reads back fix the order of events.
std::vector<uint8_t> pngFile(uint32_t width, uint32_t height, uint8_t seed) { return texturetest::makePNG(width, height, nullptr, seed); }

// A PNG of width x height texels of one bit each, all black: some kilobytes as a file (its
// rows deflate to almost nothing), a gigabyte and more once decoded.
std::vector<uint8_t> blackBilevelPNG(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // PNG integers are stored most significant byte first: 16384 goes out as 00 00 40 00.
    auto put32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
    };
    // The length field counts the data alone, while the CRC covers the type and the data, hence
    // the joined body. Empty data still makes a chunk of 12 bytes: length, type and CRC.
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        put32(png, uint32_t(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        put32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
    };
    std::vector<uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {1, 0, 0, 0, 0});   // one bit, grey, deflate, no filter, no interlace
    chunk("IHDR", header);
    // Each row: filter byte 0, then the row's bits, all 0.
    const std::vector<uint8_t> row(1 + (width + 7) / 8, 0);
    // Zeroed fields leave zlib's allocator pointers null, which makes deflateInit use its default
    // allocators.
    z_stream stream{};
    deflateInit(&stream, 9);
    std::vector<uint8_t> compressed;
    std::vector<uint8_t> out(1 << 16);
    // Runs one turn past the last row: that turn passes no input and Z_FINISH, which ends the
    // stream. At 16384 x 16384 the rows before it are 16384 times 2049 bytes, about 33 million,
    // fed from the one row buffer.
    for (uint32_t y = 0; y <= height; y++) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : const_cast<uint8_t*>(row.data());
        stream.avail_in = last ? 0 : uInt(row.size());
        int result = Z_OK;
        // A full output buffer means deflate may have more to give, so the same input is
        // continued. The last turn goes on until Z_STREAM_END, as the stream is not complete
        // before that.
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.insert(compressed.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return png;
}

// Peak resident memory of this process since the last reset (the kernel's high-water mark).
uint64_t residentPeakBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel gives the value in kB, as in "VmHWM:   1234 kB". Cutting the six characters
        // of the label leaves spaces, which stoull skips, and it stops before the unit. Without
        // such a line the result is 0.
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}
// Writing 5 sets the kernel's peak back to the present resident size, so a later
// residentPeakBytes() shows growth from here on.
void resetResidentPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Replaces a file that exists, and makes an empty one from empty bytes. The folder must exist
// already. The stream closes on return, so the cache can read the whole file from then on.
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A folder pack that logs the order of its reads, and can hold its readers back.
class LoggingFolder : public FileSystemDirectory {
public:
    using FileSystemDirectory::FileSystemDirectory;
    // Waits before taking the mutex, so that log() stays usable while readers are held. The path
    // is logged after the wait and before the read: the log gives the order in which reads were
    // let through, including reads that then fail.
    bool readFile(const std::string& path, uint8_t* destination, size_t capacity) const override {
        while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            std::lock_guard lock(mutex);
            reads.push_back(path);
        }
        return FileSystemDirectory::readFile(path, destination, capacity);
    }
    // Returns a copy, since the stream threads may append to the list while the test compares it.
    std::vector<std::string> log() const {
        std::lock_guard lock(mutex);
        return reads;
    }
    mutable std::mutex mutex;
    mutable std::vector<std::string> reads;
    // Atomic because the test sets it while a thread of the cache polls it. A test that sets it
    // has to clear it again, or that reader stays in its loop.
    std::atomic<bool> hold{false};
};

class TextureCacheGpu : public rhitest::RhiTest {
protected:
    void SetUp() override {
        RhiTest::SetUp();
        // Without a device the test body is skipped, but TearDown still runs; that is why it asks
        // whether there is a cache.
        if (device_ == nullptr) GTEST_SKIP();
        library = std::make_unique<ShaderLibrary>(false, false);
        library->createFixedPipelines(interface_, device_);
        direct = makeRenderWorker(device_, "Texture Direct", rhi::RenderCommandListType::DIRECT);
        copy = makeRenderWorker(device_, "Texture Copy", rhi::RenderCommandListType::COPY);
        // Counted after the pipelines and workers are made, so the comparison at tear-down
        // concerns the cache and what the test made, not them.
        allocationsAtStart = device_->getMemoryStats().allocationCount;
        std::mt19937 random(9103);
        for (uint8_t& b : tmem) b = uint8_t(random());
    }
    void TearDown() override {
        if (cache) {
            // The cache goes first: it was given plain pointers to both workers and the library,
            // which are freed below.
            cache.reset();
            EXPECT_EQ(device_->getMemoryStats().allocationCount, allocationsAtStart) << "every texture and buffer of the cache freed";
        }
        copy.reset();
        direct.reset();
        library.reset();
        RhiTest::TearDown();
    }

    // The limit of 512 MiB is far above what the small pictures here take, so nothing is dropped
    // for lack of room unless a test sets a lower one.
    void makeCache(uint32_t streamThreads = 1) {
        cache = std::make_unique<TextureCache>(direct.get(), copy.get(), streamThreads, library.get());
        cache->setTexturePoolLimit(512ull << 20);
    }

    // One pack per folder, with the given hash → (path, operation) records.
    struct Record {
        uint64_t hash;
        std::string path;
        ReplacementOperation operation;
        ReplacementShift shift = ReplacementShift::None;
    };
    // Fills the map by hand. The pack's index is the number of packs before it, and the lists
    // indexed by pack must all grow by one entry together. The returned pointer belongs to the
    // cache and is good only while the cache keeps the pack.
    LoggingFolder* addPack(const std::filesystem::path& folder, const std::vector<Record>& records) {
        std::lock_guard lock(cache->textureMapMutex);
        ReplacementMap& map = cache->textureMap.replacementMap;
        const uint32_t index = uint32_t(map.fileSystems.size());
        auto folderFS = std::make_unique<LoggingFolder>(folder);
        LoggingFolder* raw = folderFS.get();
        map.fileSystems.push_back(std::move(folderFS));
        map.resolvedMaps.emplace_back();
        for (const Record& r : records) {
            ResolvedReplacement record;
            record.packIndex = index;
            record.hash = r.hash;
            record.relativePath = r.path;
            record.operation = r.operation;
            record.originalOperation = r.operation;
            record.shift = r.shift;
            record.originalShift = r.shift;
            // Keyed by hash: if two records of one pack share a hash, the later one stays.
            map.resolvedMaps.back()[r.hash] = record;
        }
        // With version 5 the hash given to upload() is looked up as it is, so tests can pick
        // hashes freely and need no matching TMEM bytes.
        map.packHashVersions.push_back(5);
        map.hashVersionsInUse = {5};
        map.streamedPaths.emplace_back();
        map.waitingReplacements.emplace_back();
        // The stream threads read from a list of their own, streamFileSystems, so a new pack has
        // to be published before streams can be asked of it.
        cache->publishPackFileSystems();
        return raw;
    }

    // The size of 16 x 8 is what the scales in the tests are measured against: a replacement 32
    // texels wide gives 32 / 16 = 2. Without bytes the pointer is null and the length 0, which
    // still gives the hash a slot.
    void upload(uint64_t hash, bool withBytes = false, bool decode = false) {
        cache->queueTMEMUpload(hash, frame, withBytes ? tmem.data() : nullptr, withBytes ? 4096 : 0, 16, 8, 0, tile, decode);
    }
    // Everything the stream threads finished is published once a later batch has run.
    void settle() {
        cache->waitForAllStreamThreads(false);
        // The count makes a new hash for each call, above those the tests use, so the upload
        // neither repeats a cached hash nor matches a pack record.
        upload(0xD0000 + settleCount++);
        cache->waitForUploads();
    }
    // The hash must be cached by now, so wait for its upload first. A miss is reported as a
    // failure, and the lookup is returned as it was left.
    TextureLookup lookup(uint64_t hash) {
        TextureLookup result;
        EXPECT_TRUE(cache->getTextureReplacement(hash, frame, result)) << std::hex << hash;
        return result;
    }
    // Goes from the hash to its slot and from the slot to the replacement. Null means either that
    // the hash has no slot or that its slot has no replacement. The texture remains the cache's,
    // and the pointer is used after the lock is gone, so nothing may free it meanwhile.
    Texture* boundReplacement(uint64_t hash) {
        std::lock_guard lock(cache->textureMapMutex);
        auto it = cache->textureMap.hashMap.find(hash);
        return it == cache->textureMap.hashMap.end() ? nullptr : cache->textureMap.textureReplacements[it->second];
    }
    // Tells whether the slot's hold on its replacement is counted, as it is for textures that may
    // be evicted. Unlike boundReplacement, it throws for a hash without a slot.
    bool boundCounted(uint64_t hash) {
        std::lock_guard lock(cache->textureMapMutex);
        return cache->textureMap.textureReplacementReferenceCounted[cache->textureMap.hashMap.at(hash)];
    }
    uint64_t streamReads() {
        std::lock_guard lock(cache->streamPerformanceMutex);
        return cache->streamLoadCount;
    }
    // Hands a request straight to the stream threads, without any upload or record. It carries the
    // pack generation read under the same lock, so it belongs to the packs loaded at this moment.
    void pushStream(uint32_t pack, const std::string& path, bool fromPreload) {
        {
            std::lock_guard lock(cache->streamDescriptionMutex);
            cache->streamDescriptionQueue.push_back({pack, path, fromPreload, cache->streamPackGeneration});
        }
        // Called after the lock is released, so that a woken thread can take the queue at once.
        cache->streamDescriptionChanged.notify_all();
    }

    // The cache is declared after what it points to, so it is also destroyed before them if
    // TearDown did not reset it.
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RenderWorker> direct;
    std::unique_ptr<RenderWorker> copy;
    std::unique_ptr<TextureCache> cache;
    uint64_t allocationsAtStart = 0;
    std::array<uint8_t, 4096> tmem{};
    TileDescriptor tile;
    uint64_t frame = 10;
    uint32_t settleCount = 0;
    kit::TempDir folder;
};

TEST_F(TextureCacheGpu, DecodedUploadsReadBackAsTheCpuDecoderDecodes) {
    makeCache();
    const struct {
        const char* name;
        uint8_t fmt, siz;
        uint16_t line, tmemWords;
        uint32_t width, height, tlut;
        uint8_t palette;
    } cases[] = {
        {"rgba16", 0, 2, 4, 0, 16, 8, 0, 0},
        {"ci4_palette", 2, 0, 2, 16, 32, 8, 0x8000, 3},
        {"ia8", 3, 1, 3, 40, 20, 12, 0, 0},       // width not a multiple of 8: edge groups
        {"rgba32", 0, 3, 8, 0, 16, 16, 0, 0},
        {"rgba16_column", 0, 2, 1, 0, 1, 8, 0, 0},  // one texel wide
        {"rgba16_row", 0, 2, 4, 0, 16, 1, 0, 0},    // one texel tall
    };
    // Each case gets its own hash, 0x100 + i, and they are all queued before the wait, so several
    // decodes can share a batch.
    for (size_t i = 0; i < std::size(cases); i++) {
        const auto& c = cases[i];
        TileDescriptor t;
        t.fmt = c.fmt;
        t.siz = c.siz;
        t.line = c.line;
        t.tmem = c.tmemWords;
        t.palette = c.palette;
        cache->queueTMEMUpload(0x100 + i, frame, tmem.data(), 4096, c.width, c.height, c.tlut, t, true);
    }
    cache->waitForUploads();
    for (size_t i = 0; i < std::size(cases); i++) {
        const auto& c = cases[i];
        const TextureLookup found = lookup(0x100 + i);
        EXPECT_FALSE(found.replaced);
        Texture* texture = cache->getTexture(found.slot);
        ASSERT_NE(texture->texture, nullptr) << c.name;
        // In these tests a decoded texture reports 20 and a slot with TMEM alone reports 51.
        EXPECT_EQ(texture->format, 20u);
        EXPECT_EQ(texture->tmemTexture->getDesc().width, 4096u);
        const auto back = readTexture(texture->texture.get());
        // Stops here on a wrong size, so that the index y * width + x below stays inside the
        // read-back texels.
        ASSERT_EQ(back.size(), size_t(c.width) * c.height);
        for (uint32_t y = 0; y < c.height; y++) {
            for (uint32_t x = 0; x < c.width; x++) {
                // The tile counts its address and row length in words of 8 bytes while the CPU
                // decoder takes bytes: word 40 of the ia8 case is byte 320, and its 3 words per
                // row are 24 bytes.
                const auto e = rastermodel::decodeTMEMTexel(tmem.data(), c.fmt, c.siz, uint32_t(c.tmemWords) * 8, uint32_t(c.line) * 8,
                                                            c.tlut, c.palette, x, y);
                const uint32_t expected = rhitest::rgba(e[0], e[1], e[2], e[3]);
                ASSERT_EQ(back[size_t(y) * c.width + x], expected) << c.name << " at " << x << "," << y;
            }
        }
        testkit::writePicture(std::string("texture_cache_") + c.name + ".png", back.data(), c.width, c.height);
    }
}

TEST_F(TextureCacheGpu, AnUploadWithoutBytesMakesAOneTexelTmemTextureAndASlot) {
    makeCache();
    // The two uploads differ in their bytes alone, and neither asks for a decode: 0x1 has none,
    // 0x2 has all 4096, which the cache also keeps in bytesTMEM. Those kept bytes are what a later
    // refresh can hash again.
    upload(0x1, false, false);
    upload(0x2, true, false);
    cache->waitForUploads();
    Texture* bare = cache->getTexture(lookup(0x1).slot);
    EXPECT_EQ(bare->tmemTexture->getDesc().width, 1u);
    EXPECT_EQ(bare->texture, nullptr);
    EXPECT_EQ(bare->format, 51u);
    EXPECT_TRUE(bare->bytesTMEM.empty());
    Texture* raw = cache->getTexture(lookup(0x2).slot);
    EXPECT_EQ(raw->tmemTexture->getDesc().width, 4096u);
    EXPECT_EQ(raw->bytesTMEM.size(), 4096u);
    EXPECT_EQ(raw->creationFrame, frame);
}

// A tile of no texels, or wider than any texture the device can make, asks for a decode a
// texture cannot hold: the slot keeps only its TMEM copy (as without decoding), and the other
// uploads of the batch are decoded as usual.
TEST_F(TextureCacheGpu, ADecodeOfNoTexelsOrTooManyKeepsOnlyTheTmemCopy) {
    makeCache();
    // One texel beyond the device's limit, so the third case is refused for its width although its
    // height of 1 would do.
    const uint32_t tooWide = device_->getCapabilities().maxTextureSize + 1;
    const struct {
        uint64_t hash;
        uint32_t width, height;
    } cases[] = {{0x30, 8192, 0}, {0x31, 0, 8}, {0x32, tooWide, 1}};
    for (const auto& c : cases) cache->queueTMEMUpload(c.hash, frame, tmem.data(), 4096, c.width, c.height, 0, tile, true);
    // An ordinary decode queued behind the three refused ones; it would be missing if one of them
    // ended the batch.
    upload(0x33, true, true);
    cache->waitForUploads();
    for (const auto& c : cases) {
        Texture* texture = cache->getTexture(lookup(c.hash).slot);
        EXPECT_EQ(texture->texture, nullptr) << std::hex << c.hash;
        EXPECT_EQ(texture->format, 51u) << std::hex << c.hash;
        EXPECT_EQ(texture->tmemTexture->getDesc().width, 4096u) << std::hex << c.hash;
    }
    Texture* decoded = cache->getTexture(lookup(0x33).slot);
    ASSERT_NE(decoded->texture, nullptr);
    EXPECT_EQ(decoded->format, 20u);
}

TEST_F(TextureCacheGpu, UploadsQueuedDuringABatchFormTheNextOne) {
    makeCache();
    {
        // The upload thread stops inside its batch, at the texture map, with the first upload.
        std::unique_lock mapLock(cache->textureMapMutex);
        upload(0xA);
        // A staging buffer in the pool shows that the batch has begun. The wait gives up after
        // 20000 turns of 500 microseconds, ten seconds or a little more, so a thread that does not
        // start fails the check below instead of hanging the test.
        for (int i = 0; i < 20000; i++) {
            std::lock_guard poolLock(cache->uploadPoolMutex);
            if (!cache->tmemUploadBuffers.empty()) break;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        {
            std::lock_guard poolLock(cache->uploadPoolMutex);
            ASSERT_EQ(cache->tmemUploadBuffers.size(), 1u);
        }
        // Queued while the upload thread waits for the map's lock with 0xA in hand, so it is too
        // late for that batch. The lock is released right after.
        upload(0xB);
    }
    cache->waitForUploads();
    lookup(0xA);
    lookup(0xB);
    std::lock_guard lock(cache->uploadPoolMutex);
    // The second batch reused the buffer of the first; a batch holding both uploads would have
    // needed two.
    EXPECT_EQ(cache->tmemUploadBuffers.size(), 1u) << "each batch held one upload";
}

TEST_F(TextureCacheGpu, TheLaterPackWinsAndStallReadsOnTheUploadThread) {
    makeCache();
    writeFile(folder / "small.png", pngFile(8, 4, 1));
    writeFile(folder / "large.png", pngFile(32, 16, 2));
    // Both packs have a record for 0x77, so the size tells which was taken: 8 x 4 from the first
    // or 32 x 16 from the second. The half shift is set in the second alone and has to arrive with
    // it.
    addPack(folder.path(), {{0x77, "small.png", ReplacementOperation::Stall}});
    addPack(folder.path(), {{0x77, "large.png", ReplacementOperation::Stall, ReplacementShift::Half}});
    upload(0x77);
    cache->waitForUploads();
    const TextureLookup found = lookup(0x77);
    EXPECT_TRUE(found.replaced);
    EXPECT_EQ(found.dimensions[0], 32.0f);
    EXPECT_EQ(found.scale[0], 2.0f);
    EXPECT_TRUE(found.shiftedByHalf);
    EXPECT_TRUE(boundCounted(0x77)) << "a file loaded on demand is evictable, hence counted";
    EXPECT_EQ(streamReads(), 0u) << "stall never goes through the stream threads";
    uint64_t used = 0, cached = 0, limit = 0;
    cache->getTexturePoolStats(used, cached, limit);
    EXPECT_EQ(used, cached);
    // The pool counts staged bytes: 16 rows of 256 make 4096, not the 2048 of the bare texels. The
    // losing file is not in the sum, where it would add 4 rows, or 1024 bytes.
    EXPECT_EQ(used, 16u * 256u) << "rows of 128 bytes staged 256 apart";
}

TEST_F(TextureCacheGpu, AStreamShowsItsLowMipTextureThenTheFullOne) {
    makeCache();
    writeFile(folder / "full.png", pngFile(64, 32, 3));
    writeFile(folder / "nolow.png", pngFile(32, 32, 4));
    LoggingFolder* pack =
        addPack(folder.path(), {{0x10, "full.png", ReplacementOperation::Stream}, {0x20, "nolow.png", ReplacementOperation::Stream}});
    {
        // The low-mip stand-in, made as pack loading makes it.
        const auto file = pngFile(8, 4, 5);
        // Must live until the copy queue is done with it, so it is declared before recording
        // starts and freed at the end of the block, after wait().
        std::unique_ptr<rhi::RenderBuffer> staging;
        copy->commandList->begin();
        Texture* low = TextureCache::loadTextureFromBytes(device_, copy->commandList.get(), file.data(), file.size(), staging);
        copy->commandList->end();
        copy->execute();
        copy->wait();
        std::lock_guard lock(cache->textureMapMutex);
        // Low-mip textures are found by the path of the file they stand in for, not by hash. The
        // map takes over the texture here.
        cache->textureMap.replacementMap.lowMipTextures["full.png"].texture.reset(low);
    }
    pack->hold = true;  // no stream finishes before the first look
    upload(0x10);
    upload(0x20);
    // Returns although both streams are still held, as an upload batch does not wait for the files
    // it asks to be streamed.
    cache->waitForUploads();
    EXPECT_EQ(lookup(0x10).dimensions[0], 8.0f) << "the low-mip texture stands in at once";
    EXPECT_FALSE(lookup(0x20).replaced) << "without a stand-in the texture shows its own image";
    EXPECT_FALSE(boundCounted(0x10));
    pack->hold = false;
    settle();
    EXPECT_EQ(lookup(0x10).dimensions[0], 64.0f);
    EXPECT_EQ(lookup(0x20).dimensions[0], 32.0f);
    EXPECT_TRUE(boundCounted(0x10)) << "a streamed texture is evictable";
    EXPECT_EQ(streamReads(), 2u);
}

TEST_F(TextureCacheGpu, RecordsOfOnePathParkOnceAndRequestOneStream) {
    makeCache();
    writeFile(folder / "shared.png", pngFile(16, 16, 6));
    // Two hashes share one path, and a third names a file that is not written. Three records
    // therefore make two requests.
    LoggingFolder* pack = addPack(folder.path(), {{0x31, "shared.png", ReplacementOperation::Stream},
                                                   {0x32, "shared.png", ReplacementOperation::Stream},
                                                   {0x33, "gone.png", ReplacementOperation::Stream}});
    upload(0x31);
    upload(0x32);
    upload(0x33);
    cache->waitForUploads();
    settle();
    // The missing file does not show up here because the log is written in readFile, which the
    // cache does not reach for it. The stream counter below does include it.
    EXPECT_EQ(pack->log(), std::vector<std::string>{"shared.png"}) << "one request per path";
    EXPECT_EQ(boundReplacement(0x31), boundReplacement(0x32));
    EXPECT_NE(boundReplacement(0x31), nullptr);
    EXPECT_EQ(streamReads(), 2u) << "the missing file is counted too";
    // The missing file's record waits; re-resolving it again and again parks no second one.
    for (int i = 0; i < 3; i++) {
        {
            std::lock_guard lock(cache->textureMapMutex);
            // Resolves the cached hashes again and queues their records; the batch run by settle()
            // then takes them in.
            cache->refreshReplacements(false, 0);
        }
        settle();
    }
    EXPECT_EQ(boundReplacement(0x33), nullptr);
    std::lock_guard lock(cache->textureMapMutex);
    // Waiting records are kept per pack and filed by path. The entry of a file goes once its
    // texture is bound, so only the missing one remains.
    const auto& waiting = cache->textureMap.replacementMap.waitingReplacements[0];
    EXPECT_EQ(waiting.count("gone.png"), 1u);
    EXPECT_EQ(waiting.count("shared.png"), 0u);
}

TEST_F(TextureCacheGpu, PreloadedTexturesBindUncountedAndStayWhenThePoolIsFull) {
    makeCache(2);
    writeFile(folder / "pre.png", pngFile(16, 8, 7));
    writeFile(folder / "stall.png", pngFile(16, 8, 8));
    addPack(folder.path(), {{0x41, "pre.png", ReplacementOperation::Preload}, {0x42, "stall.png", ReplacementOperation::Stall}});
    // A row of 16 texels is 64 bytes, staged as 256, and 8 rows make 2048 bytes: exactly one of
    // the two pictures.
    cache->setTexturePoolLimit(8 * 256);   // room for the preload alone
    pushStream(0, "pre.png", true);
    // Publishes the preload before its hash is uploaded, so that 0x41 finds it loaded.
    settle();
    upload(0x41);
    upload(0x42);
    cache->waitForUploads();
    EXPECT_TRUE(lookup(0x41).replaced);
    EXPECT_FALSE(boundCounted(0x41));
    EXPECT_TRUE(boundCounted(0x42));
    uint64_t used = 0, cached = 0, limit = 1;
    cache->getTexturePoolStats(used, cached, limit);
    // 4096 bytes against a limit of 2048: the limit does not keep a stall file from being loaded
    // for a texture that needs it.
    EXPECT_EQ(used, 2u * 8u * 256u) << "preloaded and in use both count as used";

    // Once the stall texture's slot is evicted its replacement is unused: a full pool drops it
    // at the end of the next batch; the preloaded one stays.
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(cache->evict(frame + 200, evicted));
    // The next upload has to carry the later frame too, so that time does not run backwards for
    // the cache after the eviction.
    frame += 200;
    settle();
    std::lock_guard lock(cache->textureMapMutex);
    const ReplacementMap& map = cache->textureMap.replacementMap;
    EXPECT_EQ(map.findLoadedTexture(0, "stall.png"), nullptr);
    EXPECT_NE(map.findLoadedTexture(0, "pre.png"), nullptr);
    EXPECT_EQ(map.cachedBytes, 8u * 256u);
    // The preloaded texture counts as used although the slot of 0x41 may be gone as well: it needs
    // no slot to stay.
    EXPECT_EQ(map.usedBytes, 8u * 256u);
}

TEST_F(TextureCacheGpu, AStreamOfAFileAlreadyLoadedLeavesTheBoundTextureAlone) {
    makeCache();
    writeFile(folder / "once.png", pngFile(16, 8, 11));
    addPack(folder.path(), {{0x61, "once.png", ReplacementOperation::Stall}});
    upload(0x61);
    cache->waitForUploads();
    // Remembered to compare addresses later. The slot of 0x61 refers to this very texture, so
    // loading the file anew must not put another in its place.
    Texture* bound = boundReplacement(0x61);
    ASSERT_NE(bound, nullptr);
    pushStream(0, "once.png", false);  // the same file again, as a late request would bring it
    pushStream(0, "once.png", true);
    settle();
    // Both requests were really read, so their results were dropped afterwards. The byte counts
    // below show one picture of 8 rows, not three.
    EXPECT_EQ(streamReads(), 2u);
    EXPECT_EQ(boundReplacement(0x61), bound);
    std::lock_guard lock(cache->textureMapMutex);
    const ReplacementMap& map = cache->textureMap.replacementMap;
    EXPECT_EQ(map.findLoadedTexture(0, "once.png"), bound) << "the texture in use stays the loaded one";
    EXPECT_EQ(map.cachedBytes, 8u * 256u);
    EXPECT_EQ(map.usedBytes, 8u * 256u);
}

TEST_F(TextureCacheGpu, ADynamicReplacementBeatsAPackOneInTheSameBatch) {
    makeCache();
    writeFile(folder / "pack.png", pngFile(32, 32, 9));
    addPack(folder.path(), {{0x51, "pack.png", ReplacementOperation::Stall}, {0x52, "pack.png", ReplacementOperation::Stall}});
    std::vector<uint8_t> pixels(4 * 2 * 4);
    // The factor 9 makes the 32 bytes differ from one another modulo 256, so swapped texels or
    // channels would show in the comparison.
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 9 + 1);
    // The braces copy the pixels, which are needed again for the comparison below.
    ASSERT_TRUE(cache->setDynamicReplacement(0x51, {pixels, 4, 2}));
    // A size of 0 x 0 asks for 0 bytes, so the empty replacement passes the size check and waits
    // in the queue like the other.
    ASSERT_TRUE(cache->setDynamicReplacement(0x52, {{}, 0, 0}));
    upload(0x51);
    upload(0x52);
    cache->waitForUploads();
    const TextureLookup found = lookup(0x51);
    EXPECT_TRUE(found.replaced);
    // 4 is the width of the dynamic picture; the pack's file is 32 wide. The 8 texels read back
    // below are its 4 x 2.
    EXPECT_EQ(found.dimensions[0], 4.0f);
    EXPECT_FALSE(found.shiftedByHalf);
    const auto back = readTexture(boundReplacement(0x51)->texture.get());
    ASSERT_EQ(back.size(), 8u);
    EXPECT_EQ(std::memcmp(back.data(), pixels.data(), pixels.size()), 0);
    EXPECT_EQ(lookup(0x52).dimensions[0], 32.0f) << "empty pixels are consumed without effect";
    std::lock_guard lock(cache->uploadQueueMutex);
    // A dynamic replacement is used up by the upload of its hash, whether it had pixels or not.
    EXPECT_TRUE(cache->dynamicReplacements.empty());
    // The dynamic texture belongs to the cache: the allocation count at tear-down shows it freed.
}

TEST_F(TextureCacheGpu, StreamRequestsQueuedWhileTheThreadIsBusyRunNewestFirst) {
    makeCache(1);
    for (const char* name : {"x.png", "a.png", "b.png", "c.png"}) writeFile(folder / name, pngFile(4, 4, uint8_t(name[0])));
    // The pack needs no records, because the requests are pushed by path and need only its file
    // system.
    LoggingFolder* pack = addPack(folder.path(), {});
    // The thread takes x and is held reading it while a, b, c queue up.
    pack->hold = true;
    pushStream(0, "x.png", false);
    // An empty queue shows that the thread has taken x. If the others were queued earlier, one of
    // them could be taken before it and the order would differ.
    const bool taken = kit::wait_until(
        [&] {
            std::lock_guard queueLock(cache->streamDescriptionMutex);
            return cache->streamDescriptionQueue.empty();
        },
        std::chrono::minutes(2));
    for (const char* name : {"a.png", "b.png", "c.png"}) pushStream(0, name, false);
    // Let go before the assertion, since a failed one leaves the test at once, and the thread
    // would still be held in its read when the cache is torn down.
    pack->hold = false;
    ASSERT_TRUE(taken) << "the stream thread never took x";
    settle();
    // The three waiting requests come out in the reverse of their order of arrival; x was already
    // being read.
    EXPECT_EQ(pack->log(), (std::vector<std::string>{"x.png", "c.png", "b.png", "a.png"}));
}

TEST_F(TextureCacheGpu, WaitingForTheStreamThreadsReturnsAfterTheLastResult) {
    makeCache(2);
    for (int i = 0; i < 10; i++) writeFile(folder / (std::to_string(i) + ".png"), pngFile(8, 8, uint8_t(i)));
    addPack(folder.path(), {});
    for (int i = 0; i < 10; i++) pushStream(0, std::to_string(i) + ".png", true);
    cache->waitForAllStreamThreads(false);
    // Checked before settle(), as the counter has to be complete when the wait itself returns. The
    // textures appear in the map only after the extra batch.
    EXPECT_EQ(streamReads(), 10u) << "no request may be left when the wait returns";
    settle();
    std::lock_guard lock(cache->textureMapMutex);
    EXPECT_EQ(cache->textureMap.replacementMap.loadedTextures.size(), 10u);
}

TEST_F(TextureCacheGpu, BadFilesLeaveHashesUnreplacedInEveryOperation) {
    makeCache(2);
    const auto good = pngFile(8, 8, 10);
    writeFile(folder / "empty.png", {});
    writeFile(folder / "empty.dds", {});
    // Half of a good file: it starts like a proper PNG, so the fault shows only as the decoder
    // reads on.
    writeFile(folder / "truncated.png", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
    writeFile(folder / "garbage.png", std::vector<uint8_t>(64, 0x5A));
    // The magic and the header size of 124 are right, but the file ends after 90 bytes, short of
    // the 128 that magic and header take together.
    std::vector<uint8_t> dds = {'D', 'D', 'S', ' ', 124, 0, 0, 0};
    dds.resize(90, 0xFF);
    writeFile(folder / "truncated.dds", dds);
    writeFile(folder / "too-large.png", good);  // above the cap set below
    const char* bad[] = {"empty.png", "empty.dds", "truncated.png", "garbage.png", "truncated.dds", "too-large.png"};
    std::vector<Record> records;
    uint64_t hash = 0x600;
    // Three operations over six files make 18 records with the hashes 0x600 to 0x611.
    for (auto operation : {ReplacementOperation::Stall, ReplacementOperation::Stream, ReplacementOperation::Preload}) {
        for (const char* name : bad) records.push_back({hash++, name, operation});
    }
    addPack(folder.path(), records);
    // One byte less than the good picture, so too-large.png is refused for its size alone; its
    // contents would decode.
    cache->maximumReplacementFileBytes = good.size() - 1;
    // Also asks for each file as a preload, which the records alone do not do, since no pack is
    // loaded here.
    for (const char* name : bad) pushStream(0, name, true);
    for (const Record& r : records) upload(r.hash);
    cache->waitForUploads();
    for (int round = 0; round < 3; round++) {
        {
            std::lock_guard lock(cache->textureMapMutex);
            cache->refreshReplacements(false, 0);
        }
        settle();
    }
    for (const Record& r : records) EXPECT_FALSE(lookup(r.hash).replaced) << r.path;
    std::lock_guard lock(cache->textureMapMutex);
    const ReplacementMap& map = cache->textureMap.replacementMap;
    EXPECT_TRUE(map.loadedTextures.empty());
    EXPECT_EQ(map.cachedBytes, 0u);
    size_t parked = map.waitingReplacements[0].size();
    // Six of the 18 records wait: those to be streamed. Stall and preload records leave none
    // behind, and the three rounds of refreshing add none.
    EXPECT_EQ(parked, std::size(bad)) << "one parked record per streamed hash, however often it is resolved";
}

TEST(ReplacementFileRead, OversizedAndUnallocatableFilesAreDropped) {
    // A pack that claims any size it is asked to.
    class Claims : public FileSystemDirectory {
    public:
        Claims(uint64_t size) : FileSystemDirectory("."), size(size) {}
        uint64_t fileSize(const std::string&) const override { return size; }
        bool readFile(const std::string&, uint8_t* destination, size_t capacity) const override {
            // Fills the whole capacity, so the caller must really have allocated the bytes the
            // pack claimed.
            std::memset(destination, 1, capacity);
            return true;
        }
        uint64_t size;
    };
    const struct {
        uint64_t claimed, cap;
        bool read;
    } cases[] = {
        {100, 100, true},
        {101, 100, false},
        {0, 100, false},
        {1ull << 50, ~0ull, false},  // no allocator gives a petabyte: the record goes, not the program
    };
    for (const auto& c : cases) {
        // Starts with three old bytes to show that a refusal empties the vector instead of leaving
        // what was there.
        std::vector<uint8_t> bytes(3, 9);
        // In the last row the cap lets any size through, so the failed allocation itself has to be
        // turned into a refusal.
        EXPECT_EQ(readReplacementFile(Claims(c.claimed), "a.png", bytes, c.cap, "claims"), c.read) << c.claimed;
        EXPECT_EQ(bytes.size(), c.read ? c.claimed : 0u);
    }
}


// Packs loaded as the application loads them: the same files as a folder and as a zip, with
// a preloaded, a stalled and a streamed entry and a low-mip stand-in for the streamed one.
class PackLoadingGpu : public TextureCacheGpu {
protected:
    // The first three match the hashes written in packFiles' database; PlainHash is in no entry
    // and shows what an upload without a replacement looks like.
    static constexpr uint64_t PreloadHash = 0x5101, StallHash = 0x5102, StreamHash = 0x5103, PlainHash = 0x5104;

    // A pack's file system whose reads wait while `hold` is set, so a stream cannot finish
    // before the test has looked at the stand-in.
    class Holding : public FileSystem {
    public:
        explicit Holding(std::shared_ptr<FileSystem> inner) : inner(std::move(inner)) {}
        // Everything but reading is passed on at once, so sizes and paths can be looked up while
        // the reads are held.
        FileSystemIterator begin() const override { return inner->begin(); }
        FileSystemIterator end() const override { return inner->end(); }
        bool readFile(const std::string& path, uint8_t* destination, size_t capacity) const override {
            // Counted before the wait, so a test can tell that a thread is inside the read. It
            // counts arrivals and does not go down again.
            readers++;
            while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return inner->readFile(path, destination, capacity);
        }
        uint64_t fileSize(const std::string& path) const override { return inner->fileSize(path); }
        bool exists(const std::string& path) const override { return inner->exists(path); }
        std::string canonicalPath(const std::string& path) const override { return inner->canonicalPath(path); }
        // Shared, so the wrapped file system lives as long as the wrapper does, even after the
        // cache has dropped its own reference.
        std::shared_ptr<FileSystem> inner;
        // Reads are held from the moment the wrapper is put in place; a test sets this to false to
        // let them go.
        std::atomic<bool> hold{true};
        mutable std::atomic<int> readers{0};
    };

    std::map<std::string, std::vector<uint8_t>> packFiles(bool withLowMip) {
        // The paths have no extension, and the pack loader finds the .png files for them. Over the
        // upload of 16 x 8 the pictures below give scales of 2, 4 and 3, so the scale alone tells
        // which one is bound.
        const std::string database = R"({"configuration": {"hashVersion": 5, "defaultShift": "none"}, "textures": [
            {"path": "pre", "hashes": {"prism": "0000000000005101"}, "operation": "preload"},
            {"path": "stall", "hashes": {"prism": "0000000000005102"}, "operation": "stall"},
            {"path": "stream", "hashes": {"prism": "0000000000005103"}, "operation": "stream"}]})";
        std::map<std::string, std::vector<uint8_t>> files = {
            {"prism.json", packs_test::bytesOf(database)},
            {"pre.png", pngFile(32, 16, 11)},
            {"stall.png", pngFile(64, 32, 12)},
            {"stream.png", pngFile(48, 24, 13)},
        };
        if (withLowMip) files["prism-low-mip-cache.bin"] = lowmiptest::makeFile({lowmiptest::rgba8("stream.png", 2, 1, 1, 90)});
        return files;
    }
    ReplacementPack folderPack(const std::string& name, const std::map<std::string, std::vector<uint8_t>>& files) {
        std::filesystem::create_directories(folder / name);
        for (const auto& [path, bytes] : files) {
            // An entry such as "a/b.PNG" needs its subfolder before the file can be written.
            std::filesystem::create_directories((folder / name / path).parent_path());
            writeFile(folder / name / path, bytes);
        }
        return {folder / name, ""};
    }
    ReplacementPack zipPack(const std::string& name, const std::map<std::string, std::vector<uint8_t>>& files) {
        std::vector<packs_test::ZipBuildEntry> entries;
        for (const auto& [path, bytes] : files) entries.push_back({path, 0, bytes});
        writeFile(folder / name, packs_test::buildZip(entries));
        return {folder / name, ""};
    }
    // Holds the stream threads' reads of pack `index` from now on (the upload thread's stall
    // reads go on).
    Holding* hold(uint32_t index) {
        // Replaces the entry in the stream threads' list and leaves the one in the replacement
        // map. Call it before the upload that asks for the stream, as a read already begun is not
        // held. The returned pointer is good while the cache or a running read keeps the wrapper.
        std::lock_guard lock(cache->streamDescriptionMutex);
        auto holding = std::make_shared<Holding>(cache->streamFileSystems[index]);
        cache->streamFileSystems[index] = holding;
        return holding.get();
    }
    Texture* lowMip(const std::string& path) {
        std::lock_guard lock(cache->textureMapMutex);
        auto& lowMips = cache->textureMap.replacementMap.lowMipTextures;
        // Null when no pack has brought a low-mip texture for the path.
        return lowMips.count(path) ? lowMips.at(path).texture.get() : nullptr;
    }
    void pool(uint64_t& used, uint64_t& cached) {
        uint64_t limit = 0;
        cache->getTexturePoolStats(used, cached, limit);
    }
};

TEST_F(PackLoadingGpu, FolderAndZipPacksReplaceUploadsAtTheirScaleAndClearLeavesNothing) {
    const auto files = packFiles(true);
    const ReplacementPack packs[] = {folderPack("folder", files), zipPack("pack.zip", files)};
    for (const ReplacementPack& pack : packs) {
        SCOPED_TRACE(pack.path.filename().string());
        // A new cache for each pack; the loop resets it at its end so that the allocation count
        // can be compared per pack.
        makeCache(4);
        ASSERT_TRUE(cache->loadReplacementPack(pack));
        Holding* reads = hold(0);
        for (uint64_t hash : {PreloadHash, StallHash, StreamHash, PlainHash}) upload(hash);
        cache->waitForUploads();

        // The preload was read while loading, the stall on the upload thread; the stream
        // shows its low-mip stand-in until its read is let go.
        EXPECT_EQ(lookup(PreloadHash).dimensions[0], 32.0f);
        EXPECT_EQ(lookup(PreloadHash).scale[0], 2.0f);
        EXPECT_EQ(lookup(StallHash).scale[0], 4.0f);
        EXPECT_EQ(boundReplacement(StreamHash), lowMip("stream.png"));
        EXPECT_EQ(lookup(StreamHash).dimensions[0], 2.0f);
        EXPECT_FALSE(lookup(PlainHash).replaced);
        reads->hold = false;
        settle();
        const TextureLookup streamed = lookup(StreamHash);
        EXPECT_EQ(streamed.dimensions[0], 48.0f);
        EXPECT_EQ(streamed.scale[0], 3.0f);
        EXPECT_FALSE(streamed.shiftedByHalf);

        // Low-mip, preloaded, stalled and streamed textures all count; PNG rows are staged
        // 256 bytes apart.
        uint64_t used = 0, cached = 0;
        pool(used, cached);
        EXPECT_EQ(used, 8u + 16 * 256 + 32 * 256 + 24 * 256);
        EXPECT_EQ(cached, used);

        Texture* full = boundReplacement(StreamHash);
        ASSERT_NE(full, nullptr);
        const auto back = readTexture(full->texture.get());
        testkit::writePicture("pack_stream_" + pack.path.filename().string() + ".png", back.data(), 48, 24);
        int w = 0, h = 0, n = 0;
        const auto& png = files.at("stream.png");
        // Decodes the same file on the CPU to four channels. The sizes are compared before memcmp,
        // so that it does not read past either buffer.
        stbi_uc* expected = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 4);
        ASSERT_NE(expected, nullptr);
        ASSERT_EQ(size_t(w) * h, back.size());
        EXPECT_EQ(std::memcmp(back.data(), expected, back.size() * 4), 0);
        stbi_image_free(expected);

        cache->clearReplacements();
        for (uint64_t hash : {PreloadHash, StallHash, StreamHash}) {
            EXPECT_FALSE(lookup(hash).replaced) << std::hex << hash;
        }
        pool(used, cached);
        // The pool reads 0 at once, before the memory itself is given back.
        EXPECT_EQ(used, 0u);
        EXPECT_EQ(cached, 0u);
        cache->incrementLock();
        cache->decrementLock();   // the unbound textures are freed once no frame can read them
        cache.reset();
        EXPECT_EQ(device_->getMemoryStats().allocationCount, allocationsAtStart);
    }
}

// One pack that cannot be opened (missing, or an archive of random bytes) is left out with a
// line naming it; the good packs around it are in use.
TEST_F(PackLoadingGpu, AMissingOrBrokenPackIsLeftOutAndTheOthersStayInUse) {
    makeCache();
    const ReplacementPack good = folderPack("good", packFiles(false));
    std::vector<uint8_t> noise(2048);
    for (size_t i = 0; i < noise.size(); i++) noise[i] = uint8_t(i * 77 + 3);
    writeFile(folder / "broken.rtz", noise);
    const ReplacementPack broken{folder / "broken.rtz", ""}, missing{folder / "missing", ""};

    testing::internal::CaptureStderr();
    // Returns false as soon as one pack of the list fails, although the good one between the two
    // bad ones is loaded and used.
    EXPECT_FALSE(cache->loadReplacementPacks({missing, good, broken}));
    // Compares the whole output, so an additional line, or the two in another order, fails as
    // well.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Texture pack " + missing.path.string() + " skipped: not found\nTexture pack " + broken.path.string() +
                  " skipped: failed to load file system as a pack for replacements\n");
    upload(StallHash);
    upload(PreloadHash);
    cache->waitForUploads();
    settle();
    EXPECT_TRUE(lookup(StallHash).replaced);
    EXPECT_TRUE(lookup(PreloadHash).replaced);
    std::lock_guard lock(cache->textureMapMutex);
    const ReplacementMap& map = cache->textureMap.replacementMap;
    EXPECT_EQ(map.hashVersionsInUse, std::vector<uint32_t>{5});
    // Skipped packs leave no gap: the good pack, second in the list, ends up at index 0.
    ASSERT_EQ(map.packs.size(), 1u);
    EXPECT_EQ(map.packs[0].path, good.path);
    EXPECT_FALSE(map.singleDirectory);   // three packs were asked for
}

TEST_F(PackLoadingGpu, AnEmptyListSucceedsAndAStatusErrorFailsTheLoad) {
    makeCache();
    EXPECT_TRUE(cache->loadReplacementPacks({}));
    {
        std::lock_guard lock(cache->textureMapMutex);
        const ReplacementMap& map = cache->textureMap.replacementMap;
        EXPECT_TRUE(map.fileSystems.empty());
        EXPECT_TRUE(map.resolvedMaps.empty());
        EXPECT_TRUE(map.streamedPaths.empty());
        EXPECT_TRUE(map.waitingReplacements.empty());
    }
    // A link that points to itself makes the status query fail with an error, which is a different
    // case from a path that does not exist.
    std::filesystem::create_symlink(folder / "loop", folder / "loop");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->loadReplacementPack({folder / "loop", ""}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("status"), std::string::npos);
    // The lock was let go: the cache goes on working.
    upload(0x77);
    // Would not return if the failed load had kept the map's lock, as the upload thread needs it
    // for its batch.
    cache->waitForUploads();
    EXPECT_FALSE(lookup(0x77).replaced);
}

TEST_F(PackLoadingGpu, ALowMipOnlyPackServesStreamsOfOtherPacksAndTheLaterLowMipWins) {
    makeCache();
    const ReplacementPack streams = folderPack("streams", packFiles(true));   // its own 2x1 stand-in
    // Has no prism.json, yet the load succeeds: a low-mip file alone makes a pack.
    const ReplacementPack lowOnly = folderPack("low", {{"prism-low-mip-cache.bin",
                                                        lowmiptest::makeFile({lowmiptest::rgba8("stream.png", 4, 2, 2, 7)})}});
    ASSERT_TRUE(cache->loadReplacementPacks({streams, lowOnly}));
    Holding* reads = hold(0);
    upload(StreamHash);
    cache->waitForUploads();
    Texture* standIn = lowMip("stream.png");
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->width, 4u) << "the later pack's low-mip texture";
    EXPECT_EQ(boundReplacement(StreamHash), standIn);
    uint64_t used = 0, cached = 0;
    pool(used, cached);
    EXPECT_EQ(used, 32u + 8 + 16 * 256) << "the preload and only the low-mip texture that stayed";
    reads->hold = false;
    settle();
    EXPECT_EQ(lookup(StreamHash).dimensions[0], 48.0f);
}

// A pack of some hundred kilobytes whose pictures declare 16384 x 16384 texels (one bit each,
// so tiny as files): none is decoded, in any operation, each refused with a line naming the
// pack and the file, and loading and drawing take far less memory than one of them would
// decoded. A small picture of the same pack is preloaded as usual.
TEST_F(PackLoadingGpu, HugePicturesOfATinyPackAreRefusedBeforeTheyAreDecoded) {
    makeCache(4);
    // Kept within the device's limit, so the pictures are refused for the memory they would take
    // and not for being wider than a texture can be.
    const uint32_t side = std::min<uint32_t>(16384, device_->getCapabilities().maxTextureSize);
    const std::vector<uint8_t> huge = blackBilevelPNG(side, side);
    std::map<std::string, std::vector<uint8_t>> files = {{"small.png", pngFile(16, 8, 3)}};
    std::string database = R"({"configuration": {"hashVersion": 5, "defaultShift": "none"}, "textures": [)";
    auto entry = [&](const std::string& name, uint64_t hash, const char* operation) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        // A comma goes before each entry but the first, which is recognised by the bracket that
        // still ends the text. The hash is written as 16 hex digits, as in 000000000000700c.
        database += std::string(database.back() == '[' ? "" : ",") + R"({"path": ")" + name + R"(", "hashes": {"prism": ")" +
                    hex + R"("}, "operation": ")" + operation + R"("})";
    };
    std::vector<std::string> hugeNames;
    for (int i = 0; i < 12; i++) hugeNames.push_back("huge" + std::to_string(i));
    hugeNames.push_back("stall-huge");
    hugeNames.push_back("stream-huge");
    for (size_t i = 0; i < hugeNames.size(); i++) {
        files[hugeNames[i] + ".png"] = huge;
        // Indices 0 to 11 are preloads, 12 is the stall entry with hash 0x700C and 13 the stream
        // entry with hash 0x700D.
        entry(hugeNames[i], 0x7000 + i, i < 12 ? "preload" : i == 12 ? "stall" : "stream");
    }
    entry("small", 0x7100, "preload");
    files["prism.json"] = packs_test::bytesOf(database + "]}");
    const ReplacementPack pack = folderPack("tiny", files);

    // Reset after the huge files have been built, so that the peak of making them does not hide
    // growth during the load.
    resetResidentPeak();
    const uint64_t before = residentPeakBytes();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(cache->loadReplacementPack(pack));
    for (uint64_t hash : {0x700Cull, 0x700Dull, 0x7100ull}) upload(hash);
    cache->waitForUploads();
    settle();
    const std::string messages = testing::internal::GetCapturedStderr();
    const uint64_t grown = residentPeakBytes() - before;
    // A single huge picture decoded to four bytes per texel would take 1024 MiB at the full side,
    // well past this bound.
    EXPECT_LT(grown, 300ull << 20) << "peak resident memory grew by " << (grown >> 20) << " MiB";

    // The shift is applied last: 16384 x 16384 x 4 is 2^30 bytes, which gives 1024.
    const uint64_t decodedMiB = uint64_t(side) * side * 4 >> 20;
    for (const std::string& name : hugeNames) {
        const std::string line = "Texture pack " + pack.path.string() + ": " + name + ".png would take " +
                                 std::to_string(decodedMiB) + " MiB, more than the 128 MiB a replacement picture may (not loaded)\n";
        EXPECT_NE(messages.find(line), std::string::npos) << name << "\n" << messages;
    }
    EXPECT_FALSE(lookup(0x700C).replaced);
    EXPECT_FALSE(lookup(0x700D).replaced);
    EXPECT_TRUE(lookup(0x7100).replaced);
    uint64_t used = 0, cached = 0;
    pool(used, cached);
    EXPECT_EQ(used, 8u * 256u) << "only the small picture is resident";
}

// Preloads together keep within what the texture pool has left, and within the preload limit
// (what the application sets on a device working in the host's memory): those that do not fit
// are left out with a line each, and loaded when first drawn like stall loads (evictable). A
// pack of four small pictures shows either bound.
TEST_F(PackLoadingGpu, PreloadsBeyondWhatIsLeftForThemLoadWhenFirstDrawn) {
    std::map<std::string, std::vector<uint8_t>> files;
    std::string database = R"({"configuration": {"hashVersion": 5, "defaultShift": "none"}, "textures": [)";
    for (int i = 0; i < 4; i++) {
        files["p" + std::to_string(i) + ".png"] = pngFile(16, 8, uint8_t(i));
        database += std::string(i ? "," : "") + R"({"path": "p)" + std::to_string(i) + R"(", "hashes": {"prism": "000000000000720)" +
                    std::to_string(i) + R"("}, "operation": "preload"})";
    }
    files["prism.json"] = packs_test::bytesOf(database + "]}");
    const ReplacementPack pack = folderPack("four", files);
    // Each picture is 8 rows staged at 256 bytes, or 2048, so two take 4096 and leave nothing of a
    // limit of that size.
    const uint64_t twoOfThem = 2 * 8 * 256;
    // When both bounds leave the same room, as in the last row, the line names the pool; the
    // preload limit is named only where it is the tighter one.
    const struct {
        const char* name;
        uint64_t poolLimit, preloadLimit;  // preloadLimit 0: none set
        const char* refusal;
    } cases[] = {
        {"room in the pool for two of the four", twoOfThem, 0, "would take more of the texture pool than is left (0 MiB)"},
        {"a preload limit of two in a large pool", 512ull << 20, twoOfThem,
         "would take more than preloads may take together (0 MiB left)"},
        {"a preload limit above what the pool has left", twoOfThem, 4 * twoOfThem,
         "would take more of the texture pool than is left (0 MiB)"},
        {"a preload limit of just what the pool has left", twoOfThem, twoOfThem,
         "would take more of the texture pool than is left (0 MiB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeCache(2);
        cache->setTexturePoolLimit(c.poolLimit);
        if (c.preloadLimit != 0) cache->setPreloadLimit(c.preloadLimit);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(cache->loadReplacementPack(pack));
        settle();
        const std::string messages = testing::internal::GetCapturedStderr();
        size_t refused = 0;
        // Counts how often the text occurs: each search starts one character past the last match
        // and ends at npos.
        for (size_t at = 0; (at = messages.find(c.refusal, at)) != std::string::npos; at++) {
            refused++;
        }
        EXPECT_EQ(refused, 2u) << messages;
        uint64_t used = 0, cached = 0;
        pool(used, cached);
        EXPECT_EQ(used, twoOfThem);

        for (uint64_t hash = 0x7200; hash < 0x7204; hash++) upload(hash);
        cache->waitForUploads();
        int counted = 0;
        for (uint64_t hash = 0x7200; hash < 0x7204; hash++) {
            // All four are bound in the end, even where the pool has room for two, because a
            // texture being drawn gets its file regardless of the limit.
            EXPECT_TRUE(lookup(hash).replaced) << std::hex << hash;
            counted += boundCounted(hash) ? 1 : 0;
        }
        EXPECT_EQ(counted, 2) << "the two loaded when drawn are evictable, the preloaded two are not";
        cache.reset();
        EXPECT_EQ(device_->getMemoryStats().allocationCount, allocationsAtStart) << "every texture and buffer of the cache freed";
    }
}

TEST_F(PackLoadingGpu, ADatabaseOfHashVersion6IsPassedOverSilently) {
    makeCache();
    auto files = packFiles(false);
    files["prism.json"] = packs_test::bytesOf(R"({"configuration": {"hashVersion": 6}, "textures": [
        {"path": "stall", "hashes": {"prism": "0000000000005102"}, "operation": "stall"}]})");
    testing::internal::CaptureStderr();
    // The load still reports success, so a caller cannot tell from the result that the database
    // was not used; the hash simply stays unreplaced.
    ASSERT_TRUE(cache->loadReplacementPack(folderPack("v6", files)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    upload(StallHash);
    cache->waitForUploads();
    EXPECT_FALSE(lookup(StallHash).replaced);
}


TEST_F(PackLoadingGpu, AddingAReplacementOverwritesTheEntryInPlaceAndShowsTheNewFile) {
    makeCache();
    auto files = packFiles(false);
    // The subfolder and the capital extension test how the path is turned into a database entry,
    // which drops the extension, and into a file path, which keeps it.
    files["a/b.PNG"] = pngFile(80, 40, 14);
    const ReplacementPack pack = folderPack("editable", files);
    ASSERT_TRUE(cache->loadReplacementPack(pack));
    upload(StallHash);
    cache->waitForUploads();
    ASSERT_EQ(lookup(StallHash).dimensions[0], 64.0f);

    // The backslash is taken as a folder separator; the checks below expect a forward slash in
    // both places.
    ASSERT_TRUE(cache->addReplacement(StallHash, "a\\b.PNG", uint32_t(ReplacementShift::Half)));
    // The edited entry is streamed, so the new picture is not bound before the stream threads and
    // one more batch have run.
    settle();
    const TextureLookup shown = lookup(StallHash);
    EXPECT_EQ(shown.dimensions[0], 80.0f);
    EXPECT_TRUE(shown.shiftedByHalf);
    {
        std::lock_guard lock(cache->textureMapMutex);
        const ReplacementMap& map = cache->textureMap.replacementMap;
        ASSERT_EQ(map.database.textures.size(), 3u) << "overwritten in place, not appended";
        EXPECT_EQ(map.database.textures[1].path, "a/b");
        // The hash passed as a number is stored in the database as 16 hex digits.
        EXPECT_EQ(map.database.textures[1].hashes.prism, "0000000000005102");
        // The database keeps Auto, while the resolved record holds the operation that Auto stands
        // for here.
        EXPECT_EQ(map.database.textures[1].operation, ReplacementOperation::Auto);
        EXPECT_EQ(map.resolvedMaps[0].at(StallHash).relativePath, "a/b.PNG");
        EXPECT_EQ(map.resolvedMaps[0].at(StallHash).operation, ReplacementOperation::Stream) << "Auto: the default";
    }
    // A file that is not there, or one that is no picture: refused, nothing changed.
    files["note.png"] = packs_test::bytesOf("not a picture");
    packs_test::writeFile(folder / "editable" / "note.png", files["note.png"]);
    EXPECT_FALSE(cache->addReplacement(0x9999, "missing.png", 0));
    EXPECT_FALSE(cache->addReplacement(0x9999, "note.png", 0));
    // Nor is a file already loaded that can no longer be read as a picture.
    packs_test::writeFile(folder / "editable" / "a" / "b.PNG", packs_test::bytesOf("not a picture"));
    // b.PNG is already loaded for StallHash, so this fails only because the file is read again and
    // not taken from the loaded textures.
    EXPECT_FALSE(cache->addReplacement(0x9999, "a/b.PNG", 0));
    // Puts the picture back, since the pack is loaded once more at the end of the test.
    packs_test::writeFile(folder / "editable" / "a" / "b.PNG", files["a/b.PNG"]);
    {
        std::lock_guard lock(cache->textureMapMutex);
        EXPECT_EQ(cache->textureMap.replacementMap.database.textures.size(), 3u);
    }

    // Editing the shift of the entry shows at once; saving writes the edited database.
    cache->setReplacementShift(StallHash, uint32_t(ReplacementShift::None));
    settle();
    EXPECT_FALSE(lookup(StallHash).shiftedByHalf);
    ASSERT_TRUE(cache->saveReplacementDatabase());
    const auto saved = filetest::readText(folder / "editable" / "prism.json");
    EXPECT_NE(saved.find("\"path\": \"a/b\""), std::string::npos);
    // Saving keeps the previous database beside the new one under the added extension.
    EXPECT_TRUE(std::filesystem::exists(folder / "editable" / "prism.json.old"));

    // Two folders are no single folder: nothing can be added.
    ASSERT_TRUE(cache->loadReplacementPacks({pack, folderPack("other", packFiles(false))}));
    // With two packs there is no one database to edit or save, so both calls are refused though
    // the file exists.
    EXPECT_FALSE(cache->addReplacement(StallHash, "a/b.PNG", 0));
    EXPECT_FALSE(cache->saveReplacementDatabase());
}

TEST_F(PackLoadingGpu, AReloadWhileAStreamIsReadDropsItsResultAndKeepsItsFileSystemAlive) {
    makeCache(2);
    ASSERT_TRUE(cache->loadReplacementPack(folderPack("first", packFiles(false))));
    Holding* reads = hold(0);
    upload(StreamHash);
    cache->waitForUploads();
    // The stream thread is inside the held read of the first pack when the reload starts; the
    // reload waits for it, and the read finishes on a file system the reload has dropped.
    std::weak_ptr<FileSystem> firstPack;
    {
        std::lock_guard lock(cache->streamDescriptionMutex);
        // Takes the wrapper set by hold(), as a weak pointer, so that the test itself does not
        // keep the pack alive.
        firstPack = cache->streamFileSystems[0];
    }
    auto other = packFiles(false);
    other["prism.json"] = packs_test::bytesOf(R"({"configuration": {"hashVersion": 5}, "textures": [
        {"path": "pre", "hashes": {"prism": "0000000000005101"}, "operation": "stall"}]})");
    const ReplacementPack second = folderPack("second", other);
    // Runs on a thread of its own because the load waits for the held read, which this thread has
    // yet to release.
    std::thread reload([&] { EXPECT_TRUE(cache->loadReplacementPack(second)); });
    // Gives the reload time to reach its wait before the read is let go.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The last use of reads: once the read is over, the wrapper may be freed with its pack.
    reads->hold = false;
    reload.join();
    settle();
    EXPECT_FALSE(lookup(StreamHash).replaced) << "the first pack's stream result is not bound";
    {
        std::lock_guard lock(cache->textureMapMutex);
        EXPECT_EQ(cache->textureMap.replacementMap.findLoadedTexture(0, "stream.png"), nullptr);
    }
    // Holds only if neither the stream list, the map nor the finished read still refers to the
    // wrapper.
    EXPECT_TRUE(firstPack.expired()) << "the dropped pack is freed once its last read ended";
    upload(PreloadHash);
    cache->waitForUploads();
    EXPECT_EQ(lookup(PreloadHash).dimensions[0], 32.0f) << "the second pack is in use";
}

TEST_F(PackLoadingGpu, AFileTheUploadThreadReadsWhileThePacksAreReloadedIsNotKept) {
    makeCache();
    ASSERT_TRUE(cache->loadReplacementPack(folderPack("first", packFiles(false))));
    std::shared_ptr<Holding> reads;
    {
        std::lock_guard lock(cache->textureMapMutex);
        auto& fileSystem = cache->textureMap.replacementMap.fileSystems[0];
        reads = std::make_shared<Holding>(fileSystem);
        // Wraps the entry in the replacement map, which the upload thread reads stall files from;
        // hold() would wrap the stream threads' list instead. The test keeps its own reference, so
        // it can still release the read after the pack is dropped.
        fileSystem = reads;
    }
    upload(StallHash);
    // Waits until the upload thread has entered the read, for ten seconds or a little more at
    // most. Reloading sooner would drop the pack before its file was asked for.
    for (int i = 0; i < 20000 && reads->readers == 0; i++) std::this_thread::sleep_for(std::chrono::microseconds(500));
    ASSERT_EQ(reads->readers, 1) << "the upload thread is inside the stall read";
    auto other = packFiles(false);
    other["prism.json"] = packs_test::bytesOf(R"({"configuration": {"hashVersion": 5}, "textures": [
        {"path": "pre", "hashes": {"prism": "0000000000005101"}, "operation": "stall"}]})");
    // Has to finish while the stall read is still held, so the upload thread must not own the
    // map's lock as it reads; otherwise the load would wait for it without end.
    ASSERT_TRUE(cache->loadReplacementPack(folderPack("second", other)));
    reads->hold = false;
    cache->waitForUploads();
    settle();
    EXPECT_FALSE(lookup(StallHash).replaced);
    std::lock_guard lock(cache->textureMapMutex);
    // The file was read in full after the reload, so the upload thread has to notice that the
    // packs changed meanwhile and discard it. Both packs sit at index 0, so the index alone could
    // not tell them apart.
    EXPECT_EQ(cache->textureMap.replacementMap.findLoadedTexture(0, "stall.png"), nullptr)
        << "the first pack's file is not kept as the second pack's";
}

}  // namespace
