#pragma once
// The cache of specialised raster shaders. The display-list interpreter submits each draw
// call's ShaderDescription; compiler threads ("Prism Shader", idle priority) build a shader per
// distinct description in the background, in submission order; the frame renderer asks for
// the shader of each draw and draws with the uber shader while there is none, so no frame
// waits for a build. Nothing is stored on disk.
//
// Building a shader belongs to the frame renderer: the cache calls its RasterShaderBuilder
// (which makes the uber shader at set-up and one RasterShader per description). A build that
// throws stores nothing for that description; the thread logs it and goes on.
//
// Locks: submissionMutex (submit, clear), queueMutex (submit, compiler threads,
// cancelAndWait), shaderMapMutex (compiler threads, getShader, specializedShaderCount, clear);
// never two at once.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "rhi/rhi.h"
#include "shaders/raster_shader.h"
#include "shaders/raster_shader_uber.h"
#include "shaders/raster_specialization.h"
#include "shaders/shader_compiler.h"
#include "shaders/shader_description.h"

namespace Prism {

class ShaderLibrary;

// What a compiler thread hands the builder. Written by setup while no thread is building.
struct RasterShaderInputs {
    rhi::RenderDevice* device = nullptr;
    rhi::RenderShaderFormat shaderFormat = rhi::RenderShaderFormat::UNKNOWN;
    rhi::RenderMultisampling multisampling;
    const rhi::RenderPipelineLayout* pipelineLayout = nullptr;
    ShaderCompiler* compiler = nullptr;
    const RasterSpirvModules* spirvModules = nullptr;
};

class RasterShaderBuilder {
public:
    virtual ~RasterShaderBuilder() = default;
    // Called by setup; null is allowed (no uber shader).
    virtual std::unique_ptr<RasterShaderUber> createUberShader(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat,
                                                               const rhi::RenderMultisampling& multisampling,
                                                               ShaderLibrary* shaderLibrary, uint32_t uberThreadCount) = 0;
    // Called on a compiler thread, several at once; throws when the shader cannot be made.
    virtual std::unique_ptr<RasterShader> build(const RasterShaderInputs& inputs, const ShaderDescription& description) = 0;
};

// The renderer's builder: a RasterShaderUber at set-up, a RasterShader per description.
class DeviceRasterShaderBuilder : public RasterShaderBuilder {
public:
    std::unique_ptr<RasterShaderUber> createUberShader(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat,
                                                       const rhi::RenderMultisampling& multisampling, ShaderLibrary* shaderLibrary,
                                                       uint32_t uberThreadCount) override;
    std::unique_ptr<RasterShader> build(const RasterShaderInputs& inputs, const ShaderDescription& description) override;
};

class ShaderCache {
public:
    // The key of a description in every table: hashOf, unless a test puts another in its place.
    using KeyFunction = uint64_t (*)(const ShaderDescription&);

    // threadCount compiler threads start at once and wait for work; uberThreadCount (1 when
    // not positive) is handed to the uber shader's construction. Without a builder,
    // descriptions are taken and nothing is built.
    ShaderCache(uint32_t threadCount, int32_t uberThreadCount, std::shared_ptr<RasterShaderBuilder> builder = nullptr,
                KeyFunction key = hashOf);
    ~ShaderCache();
    ShaderCache(const ShaderCache&) = delete;
    ShaderCache& operator=(const ShaderCache&) = delete;

    // Stores the device, format and multisampling, makes the new uber shader (then drops the
    // old one) and, for SPIR-V, parses the six raster modules of `rasterModules`. A module that
    // fails to parse turns specialisation off (one message); draws keep the uber shader.
    // Call again only after cancelAndWait and clear.
    void setup(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat, ShaderLibrary* shaderLibrary,
               const rhi::RenderMultisampling& multisampling);
    void setup(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat, ShaderLibrary* shaderLibrary,
               const rhi::RenderMultisampling& multisampling, const rhi::EmbeddedShaderTable& rasterModules);

    // Queues the description unless one with the same hash was submitted since the last clear.
    void submit(const ShaderDescription& description);
    // The shader built for the description's hash, or null (not submitted, queued, building,
    // discarded or failed). Valid until clear or destruction.
    RasterShader* getShader(const ShaderDescription& description);
    // The pipeline of getShader's shader, or null.
    rhi::RenderPipeline* getPipeline(const ShaderDescription& description);
    RasterShaderUber* getUberShader() const { return uberShader.get(); }
    uint32_t specializedShaderCount();
    // False before set-up, and after a set-up for SPIR-V whose raster modules did not parse.
    bool specializationEnabled() const { return specializing; }

    // Drops every queued description and returns once no compiler thread is busy. The dropped
    // descriptions stay submitted: they are not queued again until clear.
    void cancelAndWait();
    // Destroys every built shader and forgets every submitted hash.
    void clear();

    // ShaderDescription::hash.
    static uint64_t hashOf(const ShaderDescription& description);

    // What the constructor and set-up stored; read by the compiler threads and the
    // application's inspector, written only by the constructor and setup.
    rhi::RenderDevice* device = nullptr;
    uint32_t threadCount = 0;
    uint32_t uberThreadCount = 0;
    rhi::RenderShaderFormat shaderFormat = rhi::RenderShaderFormat::UNKNOWN;
    ShaderLibrary* shaderLibrary = nullptr;
    rhi::RenderMultisampling multisampling;

private:
    class CompilerThread {
    public:
        explicit CompilerThread(ShaderCache* cache);
        ~CompilerThread();  // stops, wakes every waiter, joins

    private:
        void loop();
        ShaderCache* cache;
        std::atomic<bool> running{true};
        std::thread thread;
    };

    KeyFunction key;
    std::shared_ptr<RasterShaderBuilder> builder;
    std::unique_ptr<RasterShaderUber> uberShader;
    RasterSpirvModules spirvModules;
    std::mutex submissionMutex;
    std::deque<ShaderDescription> descriptionQueue;
    std::mutex queueMutex;
    int32_t activeThreadCount = 0;
    std::condition_variable queueChanged;
    std::condition_variable threadsIdle;  // a compiler thread went back to waiting for work
    std::unordered_map<uint64_t, bool> submittedHashes;
    std::unordered_map<uint64_t, std::unique_ptr<RasterShader>> shaderMap;
    std::mutex shaderMapMutex;
    std::unique_ptr<ShaderCompiler> compiler;
    std::atomic<bool> specializing{false};
    // Last: the threads start once everything above exists and stop before it goes.
    std::list<std::unique_ptr<CompilerThread>> compilerThreads;
};

}  // namespace Prism
