// The raster ubershader: reads the draw's five words from DynamicRenderParams at run time, so
// one pipeline draws any draw call while its specialised shader is being made. Built as the
// vertex shader and as the pixel shader for one sample and for multisampled targets
// (RASTER_MULTISAMPLED).
#include "raster.hlsl"

RenderParams uberRenderParams() {
    return DynamicRenderParams[instanceRenderIndices[gConstants.renderIndex].instanceIndex];
}

void VSMain(in float4 iPosition : POSITION, in float2 iUV : TEXCOORD, in float4 iColor : COLOR, out float4 oPosition : SV_POSITION,
            out float2 oUV : TEXCOORD, out float4 oSmoothColor : COLOR0, nointerpolation out float4 oFlatColor : COLOR1) {
    RasterVS(uberRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);
}

void PSMain(in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD, in float4 vertexSmoothColor : COLOR0,
            nointerpolation in float4 vertexFlatColor : COLOR1, out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {
    float4 resultColor;
    float4 resultAlpha;
    if (!RasterPS(uberRenderParams(), vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, true, resultColor, resultAlpha)) {
        discard;
    }
    pixelColor = resultColor;
    pixelAlpha = resultAlpha;
}
