// The release version this executable was built as; each executable that links the updater
// gets its own copy of this file with its own MORVA_RELEASE_VERSION.
#include "internal.h"

#ifndef MORVA_RELEASE_VERSION
#define MORVA_RELEASE_VERSION ""
#endif

namespace updater {
const char* built_in_version() { return MORVA_RELEASE_VERSION; }
} // namespace updater
