// Shader library set-up (construction, createFixedPipelines, createPipelines at one sample)
// on the machine's Vulkan device, against the anchor: as many compute pipelines (each with its
// own empty layout) made from one empty shader, in the same run. Set-up is measured with the
// shaders the renderer has built, and with a stand-in for every shader not built yet (what it
// costs once every entry has its pipeline). Ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>
#include "empty_CSMain.h"
#include "empty_PSMain.h"
#include "ratio_reporter.h"
#include "rhi/vulkan.h"
#include "shaders/shader_library.h"

using namespace rhi;

namespace {

struct Context {
  std::unique_ptr<RenderInterface> interface;
  std::unique_ptr<RenderDevice> device;
  static Context& get() {
    static Context c = [] {
      Context c;
      c.interface = CreateVulkanInterface({});
      if (c.interface) c.device = c.interface->createDevice();
      return c;
    }();
    return c;
  }
};

// The renderer's shaders, and an empty one for every shader an entry looks for that is not
// built yet.
class StandIns {
public:
  StandIns() {
    const EmbeddedShaderTable& builtin = Prism::builtinShaders();
    for (const auto& use : Prism::ShaderLibrary::shadersUsed()) {
      if (const EmbeddedShader* shader = builtin.find(use.name)) {
        shaders_.push_back(*shader);
        continue;
      }
      const bool pixel = use.stage == RenderShaderStage::PIXEL;
      shaders_.push_back({names_.emplace_back(use.name).c_str(), pixel ? "PSMain" : "CSMain", pixel ? shaders::empty_PSMain : shaders::empty_CSMain,
                          pixel ? shaders::empty_PSMainSize : shaders::empty_CSMainSize, nullptr, 0});
    }
  }
  EmbeddedShaderTable table() const { return {shaders_.data(), shaders_.size()}; }

private:
  std::deque<std::string> names_;
  std::vector<EmbeddedShader> shaders_;
};

// Entries made by set-up at one sample: all but the multisampled-only ones.
uint32_t entriesAtOneSample() {
  uint32_t n = 0;
  for (const Prism::PipelineEntryInfo& info : Prism::ShaderLibrary::entryInfos()) n += info.build != Prism::PipelineBuild::MsOnly;
  return n;
}

void setUp(benchmark::State& state, const EmbeddedShaderTable& shaders) {
  Context& c = Context::get();
  if (!c.device) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  for (auto _ : state) {
    Prism::ShaderLibrary library(false, false, shaders);
    library.createFixedPipelines(c.interface.get(), c.device.get());
    library.createPipelines(c.interface.get(), c.device.get(), RenderMultisampling{});
    benchmark::DoNotOptimize(library.idle.layout.get());
  }
}

void BM_LibrarySetUp(benchmark::State& state) { setUp(state, Prism::builtinShaders()); }
BENCHMARK(BM_LibrarySetUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

void BM_LibrarySetUpEveryEntryWithAPipeline(benchmark::State& state) {
  static const StandIns standIns;
  setUp(state, standIns.table());
}
BENCHMARK(BM_LibrarySetUpEveryEntryWithAPipeline)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

// The anchor: one empty shader, and a layout and a compute pipeline per entry.
void BM_EmptyComputePipelines(benchmark::State& state) {
  Context& c = Context::get();
  if (!c.device) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  const uint32_t count = entriesAtOneSample();
  for (auto _ : state) {
    auto shader = c.device->createShader(shaders::empty_CSMain, shaders::empty_CSMainSize, "CSMain", RenderShaderFormat::SPIRV);
    std::vector<std::unique_ptr<RenderPipelineLayout>> layouts;
    std::vector<std::unique_ptr<RenderPipeline>> pipelines;
    for (uint32_t i = 0; i < count; i++) {
      layouts.push_back(c.device->createPipelineLayout(RenderPipelineLayoutDesc{}));
      RenderComputePipelineDesc desc;
      desc.pipelineLayout = layouts.back().get();
      desc.computeShader = shader.get();
      pipelines.push_back(c.device->createComputePipeline(desc));
    }
    benchmark::DoNotOptimize(pipelines.back().get());
  }
}
BENCHMARK(BM_EmptyComputePipelines)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv) {
  bench::initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%u entries at one sample\n", entriesAtOneSample());
  reporter.ratio("library set-up vs empty compute pipelines:", "BM_LibrarySetUp", "BM_EmptyComputePipelines");
  reporter.ratio("set-up, every entry with a pipeline, vs empty:", "BM_LibrarySetUpEveryEntryWithAPipeline", "BM_EmptyComputePipelines");
  return 0;
}
