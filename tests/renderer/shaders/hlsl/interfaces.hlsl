// Declares every block of shader_interfaces.h the way the library's shaders hold them (push
// constants, a constant buffer, structured buffers), so the test can read the offsets the
// shader compiler gave them.
#include "shader_interfaces.h"
#include "raster_interfaces.h"

struct PushBlocks {
  BicubicCB bicubic;
  BoxFilterCB boxFilter;
  GapFillCB gapFill;
  FbCommonCB fbCommon;
  FbReinterpretCB fbReinterpret;
  FbChangesDrawCommonCB fbChangesDraw;
  TextureCB textureFilter;
  TextureCopyCB textureCopy;
  TextureDecodeCB textureDecode;
  RenderTargetCopyCB renderTargetCopy;
  VideoInterfaceCB videoInterface;
  HistogramAverageCB histogramAverage;
  HistogramSetCB histogramSet;
  LuminanceHistogramCB luminanceHistogram;
  RSPModifyCB rspModify;
  RSPProcessCB rspProcess;
  RSPWorldCB rspWorld;
  RSPSmoothNormalCB rspSmoothNormal;
  RSPVertexTestZCB rspVertexTestZ;
  RasterParams raster;
};
PRISM_PUSH_CONSTANTS(PushBlocks);

struct RtHolder {
  RaytracingParams params;
};
ConstantBuffer<RtHolder> RtParams : register(b0, space0);
StructuredBuffer<RSPViewport> viewports : register(t1, space0);
StructuredBuffer<RSPFog> fogs : register(t2, space0);
StructuredBuffer<RSPLight> lights : register(t3, space0);
StructuredBuffer<RSPLookAt> lookAts : register(t4, space0);
StructuredBuffer<float4x4> matrices : register(t5, space0);
RWStructuredBuffer<float> output : register(u6, space0);
struct FrHolder {
  FrameParams params;
};
struct FbHolder {
  FramebufferParams params;
};
ConstantBuffer<FrHolder> FrParams : register(b7, space0);
ConstantBuffer<FbHolder> FbParams : register(b8, space0);
StructuredBuffer<RDPParams> rdpParams : register(t9, space0);
StructuredBuffer<RDPTile> rdpTiles : register(t10, space0);
StructuredBuffer<GPUTile> gpuTiles : register(t11, space0);
StructuredBuffer<RenderIndices> renderIndices : register(t12, space0);
StructuredBuffer<RenderParams> renderParams : register(t13, space0);

[numthreads(1, 1, 1)]
void CSMain() {
  output[0] = gConstants.rspVertexTestZ.indexCount + RtParams.params.visualizationMode + viewports[0].translate.z
      + fogs[0].offset + lights[0].kq + lookAts[0].y.x + matrices[0][3][3]
      + gConstants.raster.screenOffset.y + FrParams.params.ditherNoiseStrength + FbParams.params.horizontalMisalignment
      + rdpParams[0].convertK[5] + rdpTiles[0].nativeSampler + gpuTiles[0].flags + renderIndices[0].highlightColor
      + renderParams[0].flags;
}
