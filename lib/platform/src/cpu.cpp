/*
 * Asks the processor once, on the first call, which instruction set extensions it has, and gives
 * later callers the same constant record. Other architectures keep the default field values.
 */
#include "platform/cpu.h"

namespace platform {

const CpuFeatures& cpu_features() {
    static const CpuFeatures features = [] {
        CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        f.ssse3 = __builtin_cpu_supports("ssse3");
        f.sse41 = __builtin_cpu_supports("sse4.1");
        f.avx2 = __builtin_cpu_supports("avx2");
        f.pclmul = __builtin_cpu_supports("pclmul");
#endif
        return f;
    }();
    return features;
}

}  // namespace platform
