#pragma once
// The front end to the DirectX Shader Compiler, which turns generated HLSL into DXIL for the
// Direct3D 12 path. That path is not built here: this compiler has no back end, prints
// nothing, and leaves every output blob unset, so a caller that compiles or links sees no
// blob and makes no shader. The Vulkan path never compiles (it specialises precompiled
// SPIR-V, spirv_specializer.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Prism {

// A compiled or linked shader blob, owned by whoever holds the pointer.
using ShaderBlob = std::shared_ptr<std::vector<uint8_t>>;

class ShaderCompiler {
public:
    ShaderCompiler() = default;
    ShaderCompiler(const ShaderCompiler&) = delete;
    ShaderCompiler& operator=(const ShaderCompiler&) = delete;

    // Compiles `source` for `entryPoint` and `target` ("lib_6_3") in the shader format (1 DXIL,
    // 2 SPIR-V); on success stores the blob in `output`. Errors throw std::runtime_error with
    // "Shader compilation error: " and the compiler's text.
    void compile(const void* source, size_t size, const wchar_t* entryPoint, const wchar_t* target, uint32_t shaderFormat,
                 ShaderBlob& output);
    // Links `count` libraries, registered under `names`, into a shader of `target`
    // ("vs_6_3", "ps_6_3") with `entryPoint`; on success stores the blob in `output`.
    void link(const wchar_t* entryPoint, const wchar_t* target, const ShaderBlob* libraries, const wchar_t* const* names,
              uint32_t count, ShaderBlob& output);
    // Whether a back end is present (never, here).
    bool available() const { return false; }
};

}  // namespace Prism
