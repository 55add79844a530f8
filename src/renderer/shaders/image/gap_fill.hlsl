// Fills gaps in a rendered image (texels whose depth was never written, i.e. still at 1.0)
// from the nearest covered texels along a row or a column. MULTISAMPLED reads a multisampled
// depth image and treats a texel by the fraction of its samples that are gaps.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(GapFillCB);
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
#ifdef MULTISAMPLED
[[vk::binding(2, 0)]] Texture2DMS<float> gDepth;
#else
[[vk::binding(2, 0)]] Texture2D<float> gDepth;
#endif
// No declared format: the output may be any float-read format (8-bit, 16-bit or float).
[[vk::binding(3, 0)]] RWTexture2D<float4> gOutput;

// Never walk further than this, whatever the caller asks for.
static const int kSearchLimit = 40;
// After the first texel that is not a full gap, look this much further for one with none.
static const int kExtension = 2;

float gapValue(int2 p) {
    if (any(p < 0) || any(p >= gConstants.Resolution)) return 1.0;
#ifdef MULTISAMPLED
    uint width, height, samples;
    gDepth.GetDimensions(width, height, samples);
    uint gaps = 0;
    for (uint s = 0; s < samples; s++) gaps += gDepth.Load(p, s) >= 1.0 ? 1u : 0u;
    return float(gaps) / float(samples);
#else
    return gDepth.Load(int3(p, 0)) >= 1.0 ? 1.0 : 0.0;
#endif
}

// Walks from p along step; returns (stop distance, found distance).
int2 walk(int2 p, int2 step, int limit, bool below) {
    int stop = 0;
    for (int k = 1; k <= limit; k++) {
        const float g = gapValue(p + step * k);
        if (below ? g < 1.0 : g == 0.0) {
            stop = k;
            break;
        }
    }
    if (stop == 0) return int2(0, 0);
    for (int k = stop; k <= stop + kExtension; k++) {
        if (gapValue(p + step * k) == 0.0) return int2(stop, k);
    }
    return int2(stop, 0);
}

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    const int2 p = int2(id.xy);
    if (any(p >= gConstants.Resolution)) return;
    const float4 own = gInput.Load(int3(p, 0));
    if (gapValue(p) == 0.0) {
        gOutput[p] = own;
        return;
    }
    const bool below = gConstants.HorizonY >= 0 && p.y >= gConstants.HorizonY;
    const int limit = min(below ? gConstants.MaxGapBelow : gConstants.MaxGap, kSearchLimit);
    int bestSpan = limit + 1;
    float4 color = own;
    const int2 axes[2] = {int2(1, 0), int2(0, 1)};
    for (int a = 0; a < 2; a++) {
        const int2 back = walk(p, -axes[a], limit, below);
        const int2 forward = walk(p, axes[a], limit, below);
        if (back.y > 0 && forward.y > 0 && back.x + forward.x - 1 < bestSpan) {
            const float4 from = gInput.Load(int3(p - axes[a] * back.y, 0));
            const float4 to = gInput.Load(int3(p + axes[a] * forward.y, 0));
            color = from + (to - from) * (float(back.y) / float(back.y + forward.y));
            bestSpan = back.y + forward.y;
        }
    }
    gOutput[p] = bestSpan <= limit ? color : own;
}
