// Mods with a library built ahead of time (x.offline.nrm beside x.offline.so) and the native
// libraries a manifest lists: the library's data exports get the host's values, and every kind
// of bad library gives its code without a crash.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include "mod_code_fixture.h"
#include "recomp/fatal.h"
#include "recomp/sections.h"

namespace modcode_test {
namespace {

namespace fs = std::filesystem;

// Loads mods whose native code comes from prebuilt shared libraries, and tells which code ran by
// the number left in v0: 0x4242 or 0x4343 from a library, 0x77 or 0x78 from the mod's own MIPS.
// Libraries are copied into the scratch folder under the name the mod expects, and this has to
// happen before load. The two table tests renew the fixture by hand after each row with TearDown
// and SetUp; the scratch folder outlives that, so one test deletes its library between rows while
// the other copies its libraries once ahead of the loop.
fs::path offline_library(const std::string& variant) {
    return fs::path(MODCODE_OFFLINE_DIR) / ("modcode_offline_" + variant + ".so");
}

// Two functions: 0 replaces the stand-in F; both are MIPS too (compiled when the mod is not
// offline): 0x77 and 0x78.
TestCodeMod offline_mod(const std::string& file_name) {
    // The functions follow each other from this address in the order they are added; the first
    // takes 0x10 bytes, so the second is called at 0x80400010.
    TestCodeMod m("off", 0x80400000);
    // The name decides how the mod loads: ending in .offline.nrm it needs a library beside it,
    // otherwise its MIPS is compiled.
    m.file_name = file_name;
    m.replace(m.function(asm_::returns(0x77)), f_ram);
    m.function(asm_::returns(0x78));
    return m;
}

// Calls the native function directly, so a replacement is reached through the patched entry of
// modcode_f. The library writes slot 2 of the context, which is read back here as v0.
uint64_t offline_v0(GameFunction f) {
    recomp_context ctx{};
    recomp::init_context(&ctx);
    f(kit::rdram(), &ctx);
    return ctx.gpr[reg::v0];
}

TEST_F(ModCodeTest, OfflineModReplacesAFunctionWithItsLibraryAndGetsTheHostValues) {
    fs::copy_file(offline_library("good"), dir_ / "x.offline.so");
    TestCodeMod m = offline_mod("x.offline.nrm");
    // Gives the mod an event of its own; as the first one loaded, its events are numbered from 0,
    // the base_event_index checked below.
    m.context.event_names = {"one"};
    ASSERT_EQ(load({&m}).error, CodeModLoadError::Good);
    EXPECT_EQ(offline_v0(game::modcode_f), 0x4242u);
    EXPECT_EQ(kit::call(0x80400010u).v0, 0x4343u);  // function 1, registered at its address

    // RTLD_NOLOAD gives a handle only when the library is already in the process. The values read
    // below are therefore those the loader filled in, not those of a fresh copy.
    void* lib = dlopen((dir_ / "x.offline.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    // dlsym returns the address of the exported variable, so one dereference gives the pointer the
    // host stored. The name must exist in the library, since a null result would be dereferenced.
    const auto value = [&](const char* name) { return *static_cast<void**>(dlsym(lib, name)); };
    EXPECT_EQ(value("get_function"), reinterpret_cast<void*>(recomp::get_function));
    EXPECT_EQ(value("recomp_trigger_event"), reinterpret_cast<void*>(recomp::mods::recomp_trigger_event));
    EXPECT_EQ(value("cop0_status_write"), reinterpret_cast<void*>(recomp::cop0_status_write));
    EXPECT_EQ(value("cop0_status_read"), reinterpret_cast<void*>(recomp::cop0_status_read));
    EXPECT_EQ(value("switch_error"), reinterpret_cast<void*>(recomp::switch_error));
    EXPECT_EQ(value("do_break"), reinterpret_cast<void*>(recomp::do_break));
    EXPECT_EQ(value("reference_section_addresses"), static_cast<void*>(recomp::section_addresses()));
    EXPECT_EQ(*static_cast<uint32_t*>(dlsym(lib, "base_event_index")), 0u);
    EXPECT_EQ(static_cast<uint32_t*>(dlsym(lib, "section_addresses"))[0], 0x80400000u);
    // Drops just the reference taken by the dlopen above; the loader still holds its own.
    dlclose(lib);
}

TEST_F(ModCodeTest, OfflineLibraryFaults) {
    struct Case {
        const char* name;
        const char* variant;  // copied as the mod's library; "" none, "text" a text file
        const char* mod_file;
        CodeModLoadError error;
        std::string param;  // "@" stands for the scratch folder
    };
    // The parameter's form depends on the error: a library that fails to load, or lacks a needed
    // export, is named by full path, a version fault by file name, with the version after a colon
    // when there is one. The last row has no library at all and still loads, because the suffix is
    // matched with case.
    const Case cases[] = {
        {"missing library", "", "x.offline.nrm", CodeModLoadError::FailedToLoadNativeCode, "@/x.offline.so"},
        {"not a library", "text", "x.offline.nrm", CodeModLoadError::FailedToLoadNativeCode, "@/x.offline.so"},
        {"no API version", "no_version", "x.offline.nrm", CodeModLoadError::NoSpecifiedApiVersion, "x.offline.so"},
        {"API version 2", "version_2", "x.offline.nrm", CodeModLoadError::UnsupportedApiVersion, "x.offline.so:2"},
        {"function 1 not exported", "no_function_1", "x.offline.nrm", CodeModLoadError::FailedToLoadNativeCode,
         "@/x.offline.so"},
        {"no data exports", "no_data", "x.offline.nrm", CodeModLoadError::FailedToLoadNativeCode, "@/x.offline.so"},
        {"suffix in capitals: compiled", "", "x.OFFLINE.NRM", CodeModLoadError::Good, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string variant = c.variant;
        if (variant == "text") {
            std::ofstream(dir_ / "x.offline.so") << "not a library";
        } else if (!variant.empty()) {
            fs::copy_file(offline_library(variant), dir_ / "x.offline.so", fs::copy_options::overwrite_existing);
        }
        TestCodeMod m = offline_mod(c.mod_file);
        const BindResult r = load({&m});
        EXPECT_EQ(r.error, c.error);
        std::string param = c.param;
        // Drops the "@" and puts the folder in its place, so "@/x.offline.so" becomes the folder's
        // path followed by "/x.offline.so". This is done at run time because the scratch folder is
        // not known to the table.
        if (!param.empty() && param[0] == '@') param = dir_.path().string() + param.substr(1);
        EXPECT_EQ(r.param, param);
        if (c.error == CodeModLoadError::Good) {
            EXPECT_EQ(offline_v0(game::modcode_f), 0x77u);  // the MIPS body
        }
        // The library is deleted between the two calls, after the mod is torn down, so that a row
        // without a library does not find the previous one. SetUp comes last to pair with the
        // TearDown that gtest runs after the body.
        TearDown();
        fs::remove(dir_ / "x.offline.so");
        SetUp();
    }
}

TEST_F(ModCodeTest, NativeLibrariesOfTheManifest) {
    struct Case {
        const char* name;
        std::vector<recomp::mods::ModNativeLibrary> libraries;
        CodeModLoadError error;
        std::string param;
    };
    // The explicit lengths keep the NUL inside the name: 7 characters for the name, 10 with ".so"
    // added. Built from a plain C string, it would end after "nat". Export faults are reported as
    // library:export or as the export alone when it is a duplicate.
    const Case cases[] = {
        {"exports found", {{"native", {"mod_func_0", "mod_func_1"}}}, CodeModLoadError::Good, ""},
        {"export listed twice", {{"native", {"mod_func_0", "mod_func_0"}}}, CodeModLoadError::DuplicateExport, "mod_func_0"},
        {"export in two libraries", {{"native", {"mod_func_0"}}, {"native2", {"mod_func_0"}}},
         CodeModLoadError::DuplicateExport, "mod_func_0"},
        {"export missing", {{"native", {"nothing"}}}, CodeModLoadError::FailedToFindNativeExport, "native:nothing"},
        {"library missing", {{"absent", {}}}, CodeModLoadError::FailedToLoadNativeLibrary, "absent.so"},
        {"name with a folder", {{"sub/native", {}}}, CodeModLoadError::FailedToLoadNativeLibrary, "sub/native.so"},
        {"name leaving the folder", {{"../native", {}}}, CodeModLoadError::FailedToLoadNativeLibrary, "../native.so"},
        {"absolute name", {{"/tmp/native", {}}}, CodeModLoadError::FailedToLoadNativeLibrary, "/tmp/native.so"},
        {"name with NUL", {{std::string("nat\0ive", 7), {}}}, CodeModLoadError::FailedToLoadNativeLibrary,
         std::string("nat\0ive.so", 10)},
        {"no API version", {{"noversion", {}}}, CodeModLoadError::NoSpecifiedApiVersion, "noversion.so"},
        {"API version 2", {{"version2", {}}}, CodeModLoadError::UnsupportedApiVersion, "version2.so:2"},
    };
    fs::create_directories(dir_ / "sub");
    fs::copy_file(offline_library("good"), dir_ / "native.so");
    fs::copy_file(offline_library("good"), dir_ / "native2.so");
    // This library exists and is valid, so the "sub/native" row fails because of the folder in its
    // name and not for want of a file.
    fs::copy_file(offline_library("good"), dir_ / "sub" / "native.so");
    fs::copy_file(offline_library("no_version"), dir_ / "noversion.so");
    fs::copy_file(offline_library("version_2"), dir_ / "version2.so");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCodeMod m("nat", 0x80400000);
        // Only the row that loads imports from the library; the others get a plain function, so
        // their error can come from the library list alone.
        if (c.error == CodeModLoadError::Good) {
            m.import_call(m.function(asm_::calls_then_stores_v0()), ".", "mod_func_1");
        } else {
            m.function(asm_::returns(1));
        }
        m.native_libraries = c.libraries;
        const BindResult r = load({&m});
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.param, c.param);
        if (c.error == CodeModLoadError::Good) {
            kit::call(0x80400000u);
            // mod_func_1 leaves 0x4343 in v0, and the calling function then stores v0 in the log.
            EXPECT_EQ(kit::r32(log_base + 0x100), 0x4343u);  // the import reached the library
        }
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace modcode_test
