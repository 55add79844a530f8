/*
 * Answers the start-up check with a constant and touches no state.
 */
#include "common/compiler_libraries.h"

namespace Prism {

bool loadCompilerLibraries() { return true; }

}  // namespace Prism
