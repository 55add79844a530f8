// The vertex shader of every full-screen pass: no vertex input, one triangle derived from the
// vertex index that covers the whole target. TEXCOORD0 runs from (0, 0) at the top-left
// corner to (1, 1) at the bottom-right; the clip position follows the Direct3D convention
// (the build flips it for Vulkan).
struct FullScreenVertex {
    float2 uv : TEXCOORD0;
    float4 position : SV_Position;
};

FullScreenVertex VSMain(uint vertexIndex : SV_VertexID) {
    FullScreenVertex output;
    output.uv = float2(vertexIndex == 2 ? 2.0 : 0.0, vertexIndex == 1 ? 2.0 : 0.0);
    output.position = float4(2.0 * output.uv.x - 1.0, 1.0 - 2.0 * output.uv.y, 1.0, 1.0);
    return output;
}
