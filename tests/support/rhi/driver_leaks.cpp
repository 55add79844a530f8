// Linked into the device tests of the sanitizer build (MORVA_SANITIZE=ON). The Vulkan loader,
// the validation layer and the software driver keep allocations past the end of the program;
// the leak checker reads the suppressions of driver_leaks.supp, which name those libraries, so
// their leaks are not reported while every leak of our own still is (LSAN_OPTIONS still
// overrides these defaults).
//
// A suppression matches a leak by the library in its allocation stack, and the loader unloads
// the layer and the driver before the leak check runs, which leaves their frames without a
// name. So the libraries are loaded here first, never to be unloaded: the loader's own loads
// then share them.
#include <dlfcn.h>

#include <initializer_list>

extern "C" const char* __lsan_default_options() { return "suppressions=" MORVA_DRIVER_LEAKS ":print_suppressions=0"; }

namespace {

__attribute__((constructor)) void keep_driver_libraries_loaded() {
    for (const char* name : {"libVkLayer_khronos_validation.so", "libvulkan_lvp.so", "libvulkan.so.1"}) dlopen(name, RTLD_LAZY | RTLD_NODELETE);
}

}  // namespace
