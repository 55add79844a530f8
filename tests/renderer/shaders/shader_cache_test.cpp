// The shader cache's threads with a fake builder: one build per description, in submission
// order, lookups, cancelling, clearing, failures, set-up of the raster modules, and the
// per-description specialisation of the raster stages.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "shaders/raster_specialization.h"
#include "shaders/shader_cache.h"
#include "shaders/shader_library.h"
#include "spirv_kit.h"
#include "thread_clock.h"

namespace {

using namespace Prism;
using namespace std::chrono_literals;

// Builds a description that the tests can trace by its first word: ccL is n itself, and bit 8 of
// flags, the smooth shading bit, is set for n from 8 to 15. So describe(1) is flat with flags 0
// and describe(9) is smooth with flags 8.
ShaderDescription describe(uint32_t n) { return {n, n * 3 + 1, 0x00200000u + n, 0x0F0A4000u ^ n, n & 8}; }

// Waits for `done` to hold, up to five minutes: the compiler threads run only when a core has
// nothing else to do, which on a machine busy with other work may be seldom.
template <class Predicate>
bool eventually(Predicate done) {
    // The predicate runs before the clock is read, so a condition that already holds returns
    // without sleeping. Predicates here lock for themselves (startedCount takes the builder's
    // mutex), so a caller must not hold that mutex, which is not recursive.
    const auto limit = std::chrono::steady_clock::now() + 5min;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Builds a plain RasterShader per description; builds wait while the gate is closed; a
// description whose ccL is in `failing` throws.
class FakeBuilder : public RasterShaderBuilder {
public:
    std::unique_ptr<RasterShaderUber> createUberShader(rhi::RenderDevice*, rhi::RenderShaderFormat, const rhi::RenderMultisampling&,
                                                       ShaderLibrary*, uint32_t uberThreadCount) override {
        std::lock_guard lock(mutex);
        uberCreations++;
        // Kept so that a test can check that the cache hands on the second argument of its
        // constructor.
        lastUberThreadCount = uberThreadCount;
        return std::make_unique<RasterShaderUber>();
    }

    std::unique_ptr<RasterShader> build(const RasterShaderInputs& inputs, const ShaderDescription& description) override {
        char name[16] = {};
        // Linux thread names take at most 16 bytes with the terminating null, which is what the
        // buffer holds. The name is that of the cache thread running this build.
        pthread_getname_np(pthread_self(), name, sizeof(name));
        std::unique_lock lock(mutex);
        // Recorded before the wait at the gate, so startedCount tells a test that a build is in
        // progress while the gate still holds it there.
        started.push_back(description.ccL);
        building++;
        threadNames.insert(name);
        // A pid of 0 asks about the calling thread. The result is and-ed in, so one build on a
        // thread with another policy leaves the flag false for good.
        idlePolicy &= sched_getscheduler(0) == SCHED_IDLE;
        lastInputs = inputs;
        changed.notify_all();
        // The wait releases the mutex, so several builds can stand at the gate at once and open()
        // can get in to release them.
        changed.wait(lock, [&] { return gateOpen; });
        // Counted down before the throw below, so a failed build does not stay counted as running.
        // A failing description appears in `started` but never in `finished`.
        building--;
        if (failing.count(description.ccL)) throw std::runtime_error("no combiner for " + std::to_string(description.ccL));
        finished.push_back(description.ccL);
        return std::make_unique<RasterShader>(description);
    }

    // The gate stays open from here on: builds that start later pass it without blocking.
    void open() {
        std::lock_guard lock(mutex);
        gateOpen = true;
        changed.notify_all();
    }
    size_t startedCount() {
        std::lock_guard lock(mutex);
        return started.size();
    }
    // Counts attempts, including builds still at the gate and builds that threw, so it shows a
    // repeated build even when no shader came of it.
    size_t buildsOf(uint32_t ccL) {
        std::lock_guard lock(mutex);
        return std::count(started.begin(), started.end(), ccL);
    }

    // Guards the fields below while cache threads may be building. A test that reads a container
    // directly takes this lock itself; startedCount and buildsOf take it for their caller.
    std::mutex mutex;
    std::condition_variable changed;
    bool gateOpen = true;
    int building = 0;
    int uberCreations = 0;
    uint32_t lastUberThreadCount = 0;
    std::vector<uint32_t> started, finished;
    std::set<uint32_t> failing;
    std::set<std::string> threadNames;
    bool idlePolicy = true;
    RasterShaderInputs lastInputs;
};

// A cache on a FakeBuilder, set up and ready for submissions. With gateOpen false the first build
// on each thread blocks, and the test has to call open() before the rig goes out of scope, because
// the cache's destructor waits for builds in progress.
struct CacheRig {
    explicit CacheRig(uint32_t threads, bool gateOpen = true) : builder(std::make_shared<FakeBuilder>()) {
        // Written without the lock, which works because the cache, and so its threads, does not
        // exist yet.
        builder->gateOpen = gateOpen;
        // The 3 is the ubershader thread count that the builder receives in createUberShader,
        // separate from the number of threads that build specialised shaders.
        cache = std::make_unique<ShaderCache>(threads, 3, builder);
        rhi::RenderMultisampling multisampling;
        multisampling.sampleCount = 4;
        cache->setup(nullptr, rhi::RenderShaderFormat::UNKNOWN, nullptr, multisampling);
    }
    // Use it only for descriptions that should succeed: one that fails or was dropped yields null
    // until the five minutes of `eventually` run out.
    bool built(uint32_t n) { return eventually([&] { return cache->getShader(describe(n)) != nullptr; }); }

    // Members are destroyed in reverse order, so the cache goes first and its threads end while
    // the rig still holds the builder.
    std::shared_ptr<FakeBuilder> builder;
    std::unique_ptr<ShaderCache> cache;
};

// Submits three descriptions 50 times each to four threads and expects three builds in total.
// Clearing forgets the submitted keys along with the shaders, so description 1 can then be built
// again: its count goes from 1 to 2, although it is submitted twice after the clear.
TEST(ShaderCache, BuildsEachDescriptionOnceUntilCleared) {
    CacheRig rig(4);
    for (int round = 0; round < 50; round++) {
        for (uint32_t n = 0; n < 3; n++) rig.cache->submit(describe(n));
    }
    for (uint32_t n = 0; n < 3; n++) ASSERT_TRUE(rig.built(n)) << n;
    EXPECT_EQ(rig.cache->specializedShaderCount(), 3u);
    for (uint32_t n = 0; n < 3; n++) EXPECT_EQ(rig.builder->buildsOf(n), 1u) << n;
    EXPECT_EQ(rig.cache->getShader(describe(1))->description.ccL, 1u);
    EXPECT_EQ(rig.cache->getShader(describe(7)), nullptr) << "never submitted";
    EXPECT_EQ(rig.cache->getPipeline(describe(1)), nullptr) << "the fake shaders have no pipeline";
    EXPECT_EQ(rig.builder->uberCreations, 1);
    EXPECT_EQ(rig.builder->lastUberThreadCount, 3u);
    EXPECT_EQ(rig.builder->lastInputs.multisampling.sampleCount, 4u);
    EXPECT_NE(rig.builder->lastInputs.compiler, nullptr);

    rig.cache->clear();
    EXPECT_EQ(rig.cache->specializedShaderCount(), 0u);
    EXPECT_EQ(rig.cache->getShader(describe(1)), nullptr);
    rig.cache->submit(describe(1));
    rig.cache->submit(describe(1));
    ASSERT_TRUE(rig.built(1));
    EXPECT_EQ(rig.builder->buildsOf(1), 2u);
    EXPECT_EQ(rig.cache->specializedShaderCount(), 1u);
}

TEST(ShaderCache, NothingToGetWhileQueuedOrBuilding) {
    CacheRig rig(1, false);
    rig.cache->submit(describe(1));
    rig.cache->submit(describe(2));
    // The single thread now stands at the gate with description 1, so description 2 cannot leave
    // the queue and both lookups below see a settled state.
    ASSERT_TRUE(eventually([&] { return rig.builder->startedCount() == 1; }));
    EXPECT_EQ(rig.cache->getShader(describe(1)), nullptr) << "building";
    EXPECT_EQ(rig.cache->getShader(describe(2)), nullptr) << "queued";
    rig.builder->open();
    EXPECT_TRUE(rig.built(1));
    EXPECT_TRUE(rig.built(2));
}

TEST(ShaderCache, OneThreadBuildsInSubmissionOrder) {
    CacheRig rig(1);
    std::vector<uint32_t> submitted;
    // The numbers are neither ascending nor descending, so a queue ordered by value instead of by
    // arrival would show in the comparison.
    for (uint32_t n : {9u, 3u, 14u, 1u, 8u, 20u, 2u, 11u, 5u, 17u}) {
        rig.cache->submit(describe(n));
        submitted.push_back(n);
    }
    // 17 went in last, and one thread works through the queue in order, so once its shader can be
    // looked up the other nine builds are over too.
    ASSERT_TRUE(rig.built(17));
    std::lock_guard lock(rig.builder->mutex);
    EXPECT_EQ(rig.builder->finished, submitted);
}

TEST(ShaderCache, CompilerThreadsAreNamedAndIdle) {
    CacheRig rig(2);
    for (uint32_t n = 0; n < 8; n++) rig.cache->submit(describe(n));
    ASSERT_TRUE(rig.built(7));
    // With two threads, having shader 7 does not mean that the build of 6 has ended. The other
    // thread may still be writing these fields, hence the lock.
    std::lock_guard lock(rig.builder->mutex);
    EXPECT_EQ(rig.builder->threadNames, (std::set<std::string>{"Prism Shader"}));
    EXPECT_TRUE(rig.builder->idlePolicy);
}

// Cancelling comes before setup and possibly before the six threads have begun to wait for work;
// it has to return all the same. The later submission shows that cancelling does not stop the
// threads for good.
TEST(ShaderCache, CancelRightAfterConstructionReturns) {
    auto builder = std::make_shared<FakeBuilder>();
    ShaderCache cache(6, 1, builder);
    cache.cancelAndWait();
    cache.setup(nullptr, rhi::RenderShaderFormat::UNKNOWN, nullptr, {});
    cache.submit(describe(4));
    EXPECT_TRUE(eventually([&] { return cache.getShader(describe(4)) != nullptr; }));
}

// The compiler threads run at idle priority: a caller that polled for them while they built took
// the processor from the very build it waited for (on a busy machine for seconds).
TEST(ShaderCache, CancelSleepsWhileTheBuildRuns) {
    CacheRig rig(1, false);
    rig.cache->submit(describe(1));
    ASSERT_TRUE(eventually([&] { return rig.builder->startedCount() == 1; }));
    std::atomic<bool> returned{false};
    std::chrono::nanoseconds cpu{};
    std::thread canceller([&] {
        // Both readings are taken on the cancelling thread itself, since the clock measures the
        // thread that calls it. `cpu` needs no atomic because the test reads it after the join,
        // while `returned` is read with the thread still running.
        const std::chrono::nanoseconds before = kit::threadCpuTime();
        rig.cache->cancelAndWait();
        cpu = kit::threadCpuTime() - before;
        returned = true;
    });
    // The build is held for 400 ms. A caller that span for that long could use up to 400 ms of
    // processor time, well over the 100 ms bound, while one that sleeps uses next to none.
    std::this_thread::sleep_for(400ms);
    // A non-fatal check on purpose: an ASSERT would leave the function with the canceller still
    // joinable, and destroying a joinable std::thread ends the process.
    EXPECT_FALSE(returned) << "returned while a build was in progress";
    rig.builder->open();
    canceller.join();
    EXPECT_LT(cpu, 100ms) << "the caller used the processor while it waited";
}

TEST(ShaderCache, CancelOnABusyCacheWaitsForTheBuildAndDropsTheQueue) {
    CacheRig rig(1, false);
    for (uint32_t n = 1; n <= 3; n++) rig.cache->submit(describe(n));
    // Description 1 is at the gate and 2 and 3 are queued behind it, so cancelling meets both a
    // running build and a waiting queue.
    ASSERT_TRUE(eventually([&] { return rig.builder->startedCount() == 1; }));
    std::atomic<bool> returned{false};
    std::thread canceller([&] {
        rig.cache->cancelAndWait();
        returned = true;
    });
    // Gives the canceller time to empty the queue before the gate opens; otherwise the thread
    // could go straight on to description 2.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(returned) << "returned while a build was in progress";
    rig.builder->open();
    canceller.join();
    EXPECT_NE(rig.cache->getShader(describe(1)), nullptr) << "the build in progress is stored before the return";
    // The discarded descriptions stay submitted: submitting them again queues nothing, so the
    // one thread reaches the next new description first.
    rig.cache->submit(describe(2));
    rig.cache->submit(describe(3));
    rig.cache->submit(describe(4));
    ASSERT_TRUE(rig.built(4));
    // Description 4 is built, and the one thread takes descriptions in submission order, so 2 and
    // 3 would have been there by now if submitting them again had queued them.
    EXPECT_EQ(rig.cache->getShader(describe(2)), nullptr);
    EXPECT_EQ(rig.cache->getShader(describe(3)), nullptr);
    EXPECT_EQ(rig.builder->buildsOf(2), 0u);
    // Clearing is what makes a discarded description buildable again, since it also forgets which
    // descriptions were submitted.
    rig.cache->clear();
    rig.cache->submit(describe(2));
    EXPECT_TRUE(rig.built(2));
}

// Description 5 throws in the builder. The cache has to catch that on its own thread, log it once
// and take the next description.
TEST(ShaderCache, AFailedBuildStoresNothingAndTheThreadGoesOn) {
    CacheRig rig(1);
    rig.builder->failing = {5};
    testing::internal::CaptureStderr();
    rig.cache->submit(describe(5));
    rig.cache->submit(describe(5));
    rig.cache->submit(describe(6));
    // The result is kept and checked only after the capture has ended, because gtest allows one
    // stderr capture at a time and an early return would leave this one open. As 6 comes after 5
    // on a single thread, the message about 5 is already written.
    const bool built = rig.built(6);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(built);
    EXPECT_EQ(rig.cache->getShader(describe(5)), nullptr);
    EXPECT_EQ(rig.cache->specializedShaderCount(), 1u);
    char expected[128];
    std::snprintf(expected, sizeof(expected), "Shader cache: no specialised shader for description %016llx: no combiner for 5\n",
                  static_cast<unsigned long long>(ShaderCache::hashOf(describe(5))));
    // The whole log is compared, so a second line for the repeated submission of 5 would fail
    // here.
    EXPECT_EQ(log, expected);
}

TEST(ShaderCache, DestructionWaitsForTheBuildsInProgress) {
    auto builder = std::make_shared<FakeBuilder>();
    builder->gateOpen = false;
    auto cache = std::make_unique<ShaderCache>(3, 1, builder);
    cache->setup(nullptr, rhi::RenderShaderFormat::UNKNOWN, nullptr, {});
    for (uint32_t n = 0; n < 3; n++) cache->submit(describe(n));
    // Three builds are at the gate at the same moment, one per thread, so the destructor has to
    // wait for more than one.
    ASSERT_TRUE(eventually([&] { return builder->startedCount() == 3; }));
    std::thread opener([&] {
        std::this_thread::sleep_for(20ms);
        builder->open();
    });
    // Blocks until the opener lets the builds go. The test keeps its own pointer to the builder,
    // so the builder can be examined after the cache is gone.
    cache.reset();
    std::lock_guard lock(builder->mutex);
    EXPECT_EQ(builder->building, 0);
    EXPECT_EQ(builder->finished.size(), 3u);
    opener.join();
}

TEST(ShaderCache, EqualKeysShareTheFirstShader) {
    // Descriptions 2n and 2n + 1 collide under this key: the second is never built.
    const auto halfKey = [](const ShaderDescription& d) -> uint64_t { return d.ccL / 2; };
    auto builder = std::make_shared<FakeBuilder>();
    ShaderCache cache(1, 1, builder, halfKey);
    cache.setup(nullptr, rhi::RenderShaderFormat::UNKNOWN, nullptr, {});
    cache.submit(describe(4));
    cache.submit(describe(5));
    cache.submit(describe(6));
    ASSERT_TRUE(eventually([&] { return cache.getShader(describe(6)) != nullptr; }));
    EXPECT_EQ(builder->buildsOf(5), 0u);
    ASSERT_NE(cache.getShader(describe(5)), nullptr);
    EXPECT_EQ(cache.getShader(describe(5)), cache.getShader(describe(4)));
    EXPECT_EQ(cache.getShader(describe(5))->description.ccL, 4u);
    EXPECT_EQ(cache.specializedShaderCount(), 2u);
}

TEST(ShaderCompiler, WithoutABackEndEveryBlobStaysUnsetAndNothingIsPrinted) {
    ShaderCompiler compiler;
    const std::string source = "float4 PSMain() : SV_TARGET { return 1; }";
    ShaderBlob compiled, linked;
    testing::internal::CaptureStderr();
    compiler.compile(source.data(), source.size(), L"PSMain", L"lib_6_3", 1, compiled);
    // Both entries are unset blobs, so the link step is also tested with inputs that were never
    // compiled.
    const ShaderBlob libraries[2] = {compiled, compiled};
    const wchar_t* names[2] = {L"RasterPSEntry", L"RasterPSLibrary"};
    compiler.link(L"PSMain", L"ps_6_3", libraries, names, 2, linked);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(compiled, nullptr);
    EXPECT_EQ(linked, nullptr);
}

// A shader table holding the six raster modules (all the same fixture), minus `missing`.
struct RasterTable {
    // The table points into `shaders`, whose entries point into `words`. The object must therefore
    // outlive any use of the table, and a copy would still point into the vectors of its source.
    explicit RasterTable(const std::string& fixture, const char* missing = nullptr, bool corrupt = false)
        : words(spirvkit::fixture(fixture)) {
        // Word 1 of a SPIR-V module is its version. 0x10700 stands for 1.7, one step above the
        // 0x10600 that the parser names as its limit.
        if (corrupt) words[1] = 0x10700;
        for (const auto& source : rasterModuleSources) {
            if (missing != nullptr && std::string(missing) == source.shaderName) continue;
            rhi::EmbeddedShader shader;
            shader.name = source.shaderName;
            shader.entryPoint = "main";
            shader.spirv = reinterpret_cast<const uint8_t*>(words.data());
            // The size is in bytes, and a SPIR-V word has four.
            shader.spirvSize = words.size() * 4;
            shaders.push_back(shader);
        }
        // Taken after the loop, because push_back may move the vector's storage and would leave an
        // earlier pointer dangling.
        table.shaders = shaders.data();
        table.count = shaders.size();
    }
    std::vector<uint32_t> words;
    std::vector<rhi::EmbeddedShader> shaders;
    rhi::EmbeddedShaderTable table;
};

TEST(ShaderCache, RasterModulesThatFailToParseTurnSpecialisationOff) {
    struct Case {
        const char* name;
        RasterTable table;
        std::string log;
    };
    Case cases[] = {
        {"missing", RasterTable("branches", "rasterSpecializedPSFlat"),
         "Shader cache: the raster module rasterSpecializedPSFlat could not be read; every draw uses the uber shader.\n"},
        {"too new", RasterTable("branches", nullptr, true),
         "SPIR-V Version is too new for the library. Max version for the library is 0x10600.\n"
         "Shader cache: the raster module rasterSpecializedVSSmooth could not be read; every draw uses the uber shader.\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto builder = std::make_shared<FakeBuilder>();
        ShaderCache cache(2, 1, builder);
        testing::internal::CaptureStderr();
        cache.setup(nullptr, rhi::RenderShaderFormat::SPIRV, nullptr, {}, c.table.table);
        // The parser has its say for every slot; the cache speaks once.
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        // The first and last occurrence being the same means that the cache wrote one message,
        // although in the second case none of the modules can be parsed.
        EXPECT_EQ(log.find("Shader cache:"), log.rfind("Shader cache:"));
        EXPECT_FALSE(cache.specializationEnabled());
        EXPECT_NE(cache.getUberShader(), nullptr) << "the uber shader keeps drawing";
        for (uint32_t n = 0; n < 4; n++) cache.submit(describe(n));
        // After this nothing is queued or running, so the count of started builds can no longer
        // change when it is read.
        cache.cancelAndWait();
        EXPECT_EQ(builder->startedCount(), 0u);
        EXPECT_EQ(cache.getShader(describe(0)), nullptr);
    }
}

TEST(ShaderCache, SetUpForSpirvParsesTheSixSlots) {
    RasterTable raster("branches");
    auto builder = std::make_shared<FakeBuilder>();
    ShaderCache cache(1, 1, builder);
    cache.setup(nullptr, rhi::RenderShaderFormat::SPIRV, nullptr, {}, raster.table);
    ASSERT_TRUE(cache.specializationEnabled());
    cache.submit(describe(1));
    ASSERT_TRUE(eventually([&] { return cache.getShader(describe(1)) != nullptr; }));
    std::lock_guard lock(builder->mutex);
    const RasterSpirvModules& modules = *builder->lastInputs.spirvModules;
    for (uint32_t slot = 0; slot < RasterModuleSlotCount; slot++) {
        // Slots 4 to 7 have no module and stay invalid; the vertex slots 0 and 1 and the pixel
        // slots 2, 3, 8 and 9 are filled.
        EXPECT_EQ(modules[slot].valid(), slot < 4 || slot > 7) << slot;
    }
}

TEST(RasterSpecialization, PicksTheSlotsBySmoothShadingAndSamples) {
    struct Case {
        uint32_t flags, samples, vertex, pixel;
    };
    // Columns are flags, samples, vertex slot and pixel slot. Smooth shading (bit 8) gives vertex
    // slot 0 and pixel slot 2, flat gives 1 and 8, and more than one sample adds 1 to the pixel
    // slot: flags 0 with 4 samples gives 1 and 9. The last row sets each bit except 8 and must
    // still count as flat.
    const Case cases[] = {{8, 4, 0, 3}, {0, 4, 1, 9}, {8, 1, 0, 2}, {0, 1, 1, 8}, {0xFFFFFFF7u, 2, 1, 9}};
    for (const auto& c : cases) {
        ShaderDescription d;
        d.flags = c.flags;
        EXPECT_EQ(rasterVertexSlot(d), c.vertex) << c.flags;
        EXPECT_EQ(rasterPixelSlot(d, c.samples), c.pixel) << c.flags << " " << c.samples;
    }
}

TEST(RasterSpecialization, TheRenderersModulesParseAndSpecialiseToValidModules) {
    RasterSpirvModules modules;
    ASSERT_EQ(prepareRasterSpecializers(modules, builtinShaders()), nullptr);
    SpirvSpecializer specializer;
    std::vector<uint8_t> vertex, pixel;
    // The first and third rows are flat, the second and fourth smooth. With one and four samples
    // each, they reach both vertex slots and the four pixel slots. The specialiser and both output
    // vectors are reused throughout, so nothing from one round may show in the next.
    const ShaderDescription descriptions[] = {
        {0, 0, 0, 0, 0},
        {0x00FFFFFFu, 0xFFFFFFFFu, 0x0F0A4000u, 0x00200000u, 8},  // one cycle, smooth
        {0x0012A4F3u, 0x55FE1C7Fu, 0xC8112078u, 0x00102CF0u, 0x6},
        {~0u, ~0u, ~0u, ~0u, ~0u},
    };
    for (const auto& d : descriptions) {
        for (uint32_t samples : {1u, 4u}) {
            SCOPED_TRACE(testing::Message() << std::hex << d.ccL << " " << d.omL << " " << d.flags << " samples " << samples);
            specializeRasterStages(modules, d, samples, specializer, vertex, pixel);
            EXPECT_EQ(spirvkit::validate(vertex), "");
            EXPECT_EQ(spirvkit::validate(pixel), "");
            // Fixing the constants should let unused branches fall away, so the result has to be
            // smaller than the module it came from. wordCount is in words, size() in bytes.
            EXPECT_LT(pixel.size(), modules[rasterPixelSlot(d, samples)].wordCount * 4);
        }
    }
}

TEST(RasterSpecialization, SpecialisesBothStagesOrThrows) {
    RasterTable good("branches");
    RasterSpirvModules modules;
    ASSERT_EQ(prepareRasterSpecializers(modules, good.table), nullptr);
    SpirvSpecializer specializer;
    std::vector<uint8_t> vertex, pixel;
    // Flags 8 with one sample selects vertex slot 0 and pixel slot 2.
    const ShaderDescription d{1, 2, 0, 4, 8};  // omL 0: the then arm
    specializeRasterStages(modules, d, 1, specializer, vertex, pixel);
    EXPECT_EQ(spirvkit::validate(vertex), "");
    EXPECT_EQ(spirvkit::validate(pixel), "");
    EXPECT_LT(pixel.size(), good.words.size() * 4);

    // A module whose SpecId 0 takes two words cannot take omL: no shader is made from it.
    RasterTable wide("wide_constant");
    ASSERT_EQ(prepareRasterSpecializers(modules, wide.table), nullptr);
    testing::internal::CaptureStderr();
    // Written out instead of EXPECT_THROW because the message matters too: it names the vertex
    // stage, which is specialised first.
    try {
        specializeRasterStages(modules, d, 1, specializer, vertex, pixel);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "specialising the raster vertex module of slot 0 failed");
    }
    // One line exactly. The pixel slot holds the same fixture and would print the error again, so
    // the comparison also shows that the pixel stage is not tried once the vertex stage has
    // failed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Optimization error. Value count for specialization constant 0 differs from the expected size.\n");

    RasterSpirvModules empty;
    EXPECT_THROW(specializeRasterStages(empty, d, 4, specializer, vertex, pixel), std::runtime_error);
}

}  // namespace

// The renderer's own builder, counting the builds it has finished or given up.
class CountingBuilder : public DeviceRasterShaderBuilder {
public:
    std::unique_ptr<RasterShader> build(const RasterShaderInputs& inputs, const ShaderDescription& description) override {
        try {
            auto shader = DeviceRasterShaderBuilder::build(inputs, description);
            builds++;
            return shader;
        } catch (...) {
            builds++;
            throw;
        }
    }
    std::atomic<int> builds{0};
};

// A description whose modules cannot be specialised gets no shader and no pipeline (its draws
// keep the ubershader), and the cache says so once per description however often it comes.
TEST(ShaderCache, AFailedSpecialisationMakesNoShaderAndIsLoggedOncePerDescription) {
    RasterTable wide("wide_constant");
    auto builder = std::make_shared<CountingBuilder>();
    ShaderCache cache(2, 1, builder);
    cache.setup(nullptr, rhi::RenderShaderFormat::SPIRV, nullptr, {}, wide.table);
    ASSERT_TRUE(cache.specializationEnabled()) << "the modules parse; only their specialisation fails";
    testing::internal::CaptureStderr();
    for (int round = 0; round < 3; round++) {
        cache.submit(describe(1));
        cache.submit(describe(9));
    }
    const bool finished = eventually([&] { return builder->builds == 2; });
    // The builder counts a failure before the exception reaches the cache, so the message may not
    // be written yet when the count is 2. Waiting for the threads here makes the captured log
    // complete.
    cache.cancelAndWait();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_EQ(cache.getShader(describe(1)), nullptr);
    EXPECT_EQ(cache.getPipeline(describe(9)), nullptr);
    EXPECT_EQ(cache.specializedShaderCount(), 0u);
    const struct {
        uint32_t n, slot;
    } rows[] = {{1, 1}, {9, 0}};  // flat descriptions use vertex slot 1, smooth ones slot 0
    for (const auto& row : rows) {
        char line[160];
        std::snprintf(line, sizeof(line),
                      "Shader cache: no specialised shader for description %016llx: specialising the raster vertex module of slot %u failed\n",
                      static_cast<unsigned long long>(ShaderCache::hashOf(describe(row.n))), row.slot);
        // Searched for instead of compared as a whole: two threads may log in either order, and
        // the specialiser writes its own errors in between.
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(at, log.rfind(line)) << "logged twice";
    }
    size_t cacheLines = 0;
    // Counts each line of the cache, whichever description it names, by searching on from one
    // character past the last match. Two lines for six submissions leave no room for another
    // message.
    for (size_t at = log.find("Shader cache:"); at != std::string::npos; at = log.find("Shader cache:", at + 1)) cacheLines++;
    EXPECT_EQ(cacheLines, 2u) << log;
    EXPECT_EQ(builder->builds, 2);
}
