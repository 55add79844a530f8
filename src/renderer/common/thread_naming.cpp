#include "common/thread_naming.h"

#include "common/utf8.h"

namespace Prism {

void setCurrentThreadName(const std::string& name) {
    // Checked first so an invalid name never reaches the system half-set.
    (void)utf8ToWide(name);
    platform::set_thread_name(name);
}

void setCurrentThreadPriority(ThreadPriority priority) { platform::set_thread_priority(priority); }

}  // namespace Prism
