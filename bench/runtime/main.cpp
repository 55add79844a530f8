// Runtime benchmarks. Each measurement runs next to an outside anchor doing the same job;
// after the run the ratios are printed (measurement time / anchor time).
#include "consoleos/threads.h"
#include "ratio_reporter.h"

// Runs the registered benchmarks through the ratio reporter, then shuts the console threads down.
// Each row holds a label, the name of the measured benchmark and the name of its anchor; two rows
// may share an anchor, as the hook and event rows do. The names are plain strings, so the compiler
// does not notice when a benchmark is renamed and its row is not.
int main(int argc, char** argv) {
    const int status = bench::run_with_ratios(argc, argv,
        {{"console-thread round trip vs raw ping-pong:", "BM_ConsoleRoundTrip", "BM_RawSemaphorePingPong"},
         {"get_function vs std::unordered_map::find:", "BM_GetFunction", "BM_UnorderedMapFind"},
         {"runtime heap vs glibc malloc/free:", "BM_RecompHeap", "BM_GlibcMallocSamePattern"},
         {"1 MiB cartridge DMA vs memcpy:", "BM_CartridgeDma1MiB", "BM_Memcpy1MiB"},
         {"scan of 200 mods vs minizip reading mod.json:", "BM_ScanModFolder", "BM_MinizipReadManifests"},
         {"BPS patch building 32 MiB vs memcpy of 32 MiB:", "BM_BpsPatch32MiB", "BM_Memcpy32MiBFresh"},
         {"1M MIPS words decoded with text vs capstone:", "BM_DecodeAndDisassemble", "BM_CapstoneDisasm"},
         {"10M generated known calls vs game functions:", "BM_GeneratedKnownCalls", "BM_GameFunctionKnownCalls"},
         {"call through a bound-call thunk vs direct:", "BM_BoundCallThunkCall", "BM_DirectHostCall"},
         {"8 MiB CRC-32 live-compiled vs game function:", "BM_LiveCompiledCrc32", "BM_GameFunctionCrc32"},
         {"20k-instruction mod compiled vs capstone:", "BM_CompileMod20kInstructions", "BM_CapstoneDisasmMod20k"},
         {"run_hook, two empty hooks vs 3 memcpy of 544 bytes:", "BM_RunHookTwoEmptyHooks", "BM_ThreeContextMemcpy"},
         {"trigger_event, two empty callbacks vs 3 memcpy of 544 bytes:", "BM_TriggerEventTwoEmptyCallbacks",
          "BM_ThreeContextMemcpy"}});
    // The round-trip benchmark's two message threads loop for ever, so they are ended here, after
    // the last measurement and before main returns.
    consoleos::end_console_threads();
    return status;
}
