#pragma once
// What the processor offers beyond the x86-64 baseline (SSE2). Asked once, at the first
// call; code with a faster path for one of these takes it only where it is present and keeps
// its portable path for every other processor.
namespace platform {

struct CpuFeatures {
    bool ssse3 = false;
    bool sse41 = false;
    bool avx2 = false;
    bool pclmul = false;  // carry-less multiply
};

const CpuFeatures& cpu_features();

}  // namespace platform
