// Sets the exposure luminance to a given value.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(HistogramSetCB);
[[vk::binding(1, 0)]] RWTexture2D<float> LuminanceOutput;

[numthreads(1, 1, 1)]
void CSMain() {
    LuminanceOutput[uint2(0, 0)] = gConstants.luminanceValue;
}
