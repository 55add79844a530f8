// The shader cache: submission, the compiler threads, lookup, cancelling and clearing.
#include "shaders/shader_cache.h"

#include <cinttypes>
#include <cstdio>
#include <exception>

#include "common/thread_naming.h"
#include "shaders/shader_library.h"

namespace Prism {

// Builds specialised raster shaders on background threads while draws can go on with the uber
// shader. submit queues a description once per hash; a compiler thread takes it, has the builder
// make the shader and stores it in the map, where getShader finds it. Until then the lookup gives
// null. Separate mutexes guard the submitted hashes, the queue with its count of active threads,
// and the map; no code here holds two of them at once.
std::unique_ptr<RasterShaderUber> DeviceRasterShaderBuilder::createUberShader(rhi::RenderDevice* device,
                                                                             rhi::RenderShaderFormat shaderFormat,
                                                                             const rhi::RenderMultisampling& multisampling,
                                                                             ShaderLibrary* shaderLibrary, uint32_t uberThreadCount) {
    return std::make_unique<RasterShaderUber>(device, shaderFormat, multisampling, shaderLibrary, uberThreadCount);
}

std::unique_ptr<RasterShader> DeviceRasterShaderBuilder::build(const RasterShaderInputs& inputs, const ShaderDescription& description) {
    return std::make_unique<RasterShader>(inputs.device, description, inputs.pipelineLayout, inputs.shaderFormat, inputs.multisampling,
                                          inputs.compiler, inputs.spirvModules);
}

uint64_t ShaderCache::hashOf(const ShaderDescription& description) { return description.hash(); }

// An uberThreadCount of zero or less becomes 1.
ShaderCache::ShaderCache(uint32_t threadCount, int32_t uberThreadCount, std::shared_ptr<RasterShaderBuilder> builder,
                         KeyFunction key)
    : threadCount(threadCount), uberThreadCount(uberThreadCount > 0 ? uint32_t(uberThreadCount) : 1), key(key),
      builder(std::move(builder)), compiler(std::make_unique<ShaderCompiler>()) {
    multisampling.sampleCount = 1;
    // Set before any thread starts, because each thread counts itself out when it first goes idle.
    // With two threads the count begins at 2 and reaches 0 once both are waiting.
    activeThreadCount = static_cast<int32_t>(threadCount);
    for (uint32_t i = 0; i < threadCount; i++) compilerThreads.push_back(std::make_unique<CompilerThread>(this));
}

ShaderCache::~ShaderCache() {
    // Threads stop in creation order; each finishes what it is building first.
    while (!compilerThreads.empty()) compilerThreads.pop_front();
    // Builds use the compiler through a raw pointer, so it goes only after the last thread has
    // been joined.
    compiler.reset();
    shaderMap.clear();
}

void ShaderCache::setup(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat, ShaderLibrary* shaderLibrary,
                        const rhi::RenderMultisampling& multisampling) {
    setup(device, shaderFormat, shaderLibrary, multisampling, builtinShaders());
}

// Replaces state that the compiler threads read without a lock, so no build may be running: call
// cancelAndWait first when the cache has been in use.
void ShaderCache::setup(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat, ShaderLibrary* shaderLibrary,
                        const rhi::RenderMultisampling& multisampling, const rhi::EmbeddedShaderTable& rasterModules) {
    this->device = device;
    this->shaderFormat = shaderFormat;
    this->shaderLibrary = shaderLibrary;
    this->multisampling = multisampling;
    std::unique_ptr<RasterShaderUber> uber;
    if (builder) uber = builder->createUberShader(device, shaderFormat, multisampling, shaderLibrary, uberThreadCount);
    // The old uber shader goes only now, after its replacement was made; its destructor waits for
    // its own creation threads.
    uberShader = std::move(uber);

    // Other shader formats need no modules, so they count as ready at once.
    bool ready = shaderFormat != rhi::RenderShaderFormat::SPIRV;
    if (shaderFormat == rhi::RenderShaderFormat::SPIRV) {
        const char* failed = prepareRasterSpecializers(spirvModules, rasterModules);
        ready = failed == nullptr;
        if (!ready) {
            std::fprintf(stderr, "Shader cache: the raster module %s could not be read; every draw uses the uber shader.\n",
                         failed);
        }
    }
    specializing = ready;
}

void ShaderCache::submit(const ShaderDescription& description) {
    if (!specializing) return;
    const uint64_t hash = key(description);
    {
        std::lock_guard lock(submissionMutex);
        // The lookup inserts false for a new hash, so one access both tests and marks it. The hash
        // alone identifies a description here: a second one with an equal hash is taken as already
        // submitted.
        bool& queued = submittedHashes[hash];
        if (queued) return;
        queued = true;
    }
    {
        std::lock_guard lock(queueMutex);
        descriptionQueue.push_back(description);
    }
    queueChanged.notify_all();
}

// The map keeps ownership. The returned pointer is valid until clear or until another shader is
// stored under the same hash.
RasterShader* ShaderCache::getShader(const ShaderDescription& description) {
    const uint64_t hash = key(description);
    std::lock_guard lock(shaderMapMutex);
    const auto found = shaderMap.find(hash);
    return found == shaderMap.end() ? nullptr : found->second.get();
}

// Null covers both a shader that is not built and one built without a pipeline.
rhi::RenderPipeline* ShaderCache::getPipeline(const ShaderDescription& description) {
    RasterShader* shader = getShader(description);
    return shader != nullptr ? shader->pipeline.get() : nullptr;
}

uint32_t ShaderCache::specializedShaderCount() {
    std::lock_guard lock(shaderMapMutex);
    return static_cast<uint32_t>(shaderMap.size());
}

void ShaderCache::cancelAndWait() {
    // Sleeps rather than polls: the compiler threads run at idle priority, so a caller polling
    // the count took the processor from the very build it waited for.
    std::unique_lock lock(queueMutex);
    // The dropped descriptions stay marked in submittedHashes, so submit ignores them until clear
    // is called.
    descriptionQueue = {};
    // Waits for builds already begun, whose shaders still reach the map.
    threadsIdle.wait(lock, [this] { return activeThreadCount <= 0; });
}

// Leaves the queue alone, and a build in progress would store its shader afterwards. Call
// cancelAndWait first to end with an empty map.
void ShaderCache::clear() {
    {
        std::lock_guard lock(shaderMapMutex);
        shaderMap.clear();
    }
    std::lock_guard lock(submissionMutex);
    submittedHashes.clear();
}

ShaderCache::CompilerThread::CompilerThread(ShaderCache* cache) : cache(cache), thread([this] { loop(); }) {}

ShaderCache::CompilerThread::~CompilerThread() {
    running = false;
    {
        // Taken so that a thread between its test of `running` and its wait cannot miss the wake.
        std::lock_guard lock(cache->queueMutex);
    }
    cache->queueChanged.notify_all();
    thread.join();
}

void ShaderCache::CompilerThread::loop() {
    setCurrentThreadName("Prism Shader");
    setCurrentThreadPriority(ThreadPriority::Idle);
    while (running) {
        std::unique_lock lock(cache->queueMutex);
        // Counts this thread as idle under the queue mutex, so cancelAndWait cannot miss the
        // change.
        cache->activeThreadCount--;
        cache->threadsIdle.notify_all();
        cache->queueChanged.wait(lock, [this] { return !running || !cache->descriptionQueue.empty(); });
        // Counting back in and taking the description happen under one hold of the mutex, so
        // cancelAndWait sees the work either in the queue or in the count.
        cache->activeThreadCount++;
        // The wait returns with an empty queue only when the thread is told to stop; the loop
        // condition then ends it.
        if (cache->descriptionQueue.empty()) continue;
        const ShaderDescription description = cache->descriptionQueue.front();
        cache->descriptionQueue.pop_front();
        // Building is slow, so it runs unlocked and other threads can submit or take work
        // meanwhile.
        lock.unlock();

        if (!cache->builder) continue;
        const RasterShaderInputs inputs{cache->device,
                                        cache->shaderFormat,
                                        cache->multisampling,
                                        cache->uberShader ? cache->uberShader->pipelineLayout.get() : nullptr,
                                        cache->compiler.get(),
                                        &cache->spirvModules};
        const uint64_t hash = cache->key(description);
        std::unique_ptr<RasterShader> shader;
        try {
            shader = cache->builder->build(inputs, description);
        } catch (const std::exception& error) {
            // The draw keeps the uber shader; the description is not submitted again until clear.
            std::fprintf(stderr, "Shader cache: no specialised shader for description %016" PRIx64 ": %s\n", hash, error.what());
            // Going round the loop again also counts the thread as idle, so a failed build does
            // not hold up cancelAndWait.
            continue;
        }
        if (!shader) continue;
        std::lock_guard mapLock(cache->shaderMapMutex);
        cache->shaderMap[hash] = std::move(shader);
    }
}

}  // namespace Prism
