#pragma once

namespace Prism {

// Loads the shader compiler's run-time libraries before anything else of the renderer is
// set up; false when a required one is missing. The Vulkan back end takes its shaders
// precompiled, so there is nothing to load and the answer is true.
bool loadCompilerLibraries();

}  // namespace Prism
