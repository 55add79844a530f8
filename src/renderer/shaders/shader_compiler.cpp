// The shader compiler front end without a back end (see shader_compiler.h).
#include "shaders/shader_compiler.h"

namespace Prism {

void ShaderCompiler::compile(const void*, size_t, const wchar_t*, const wchar_t*, uint32_t, ShaderBlob&) {}

void ShaderCompiler::link(const wchar_t*, const wchar_t*, const ShaderBlob*, const wchar_t* const*, uint32_t, ShaderBlob&) {}

}  // namespace Prism
