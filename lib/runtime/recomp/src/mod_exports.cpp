// The configuration, version, save and path exports mods import from the host. Every game
// address a mod hands over is checked: a string must end with a 0 byte inside usable console
// memory, above its base, or it reads as no string; a word written must lie there too.
#include <optional>

#include "recomp/exports.h"
#include "recomp/float_conv.h"
#include "recomp/heap.h"
#include "recomp/memory.h"
#include "recomp/pi.h"
#include "recomp/runtime.h"

namespace recomp::mods {
namespace {

// Kept in 64 bits so that the sum, and the comparisons against it, cannot wrap at 32 bits.
constexpr uint64_t exports_usable_end = uint64_t{rdram_base_address} + rdram_usable_size;

// The 0-terminated string at the game address in a0, or none.
std::optional<std::string> read_string_arg(uint8_t* rdram, recomp_context* ctx) {
    // The cast keeps the low half of the register and so drops the sign extension:
    // 0xFFFFFFFF80001000 becomes 0x80001000.
    const auto address = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    if (address < rdram_base_address) return std::nullopt;
    std::string text;
    // Running into the end of memory without a 0 byte gives none. A 0 at the first address gives
    // an empty string, which is a different result.
    for (uint64_t a = address; a < exports_usable_end; a++) {
        const uint8_t c = mem_u8(rdram, static_cast<uint32_t>(a));
        if (c == 0) return text;
        text.push_back(static_cast<char>(c));
    }
    return std::nullopt;
}

// The whole word must fit, so the end is tested and not just the start. In 64 bits 0xFFFFFFFC + 4
// stays above the limit instead of wrapping to 0.
bool writable_word(uint32_t address) {
    return address >= rdram_base_address && (address & 3) == 0 && uint64_t{address} + 4 <= exports_usable_end;
}

// Hands a string to the mod in a block of the recomp heap (the mod frees it); v0 = its game
// address, or 0 when the heap has no room.
void return_string(uint8_t* rdram, recomp_context* ctx, const std::string& text) {
    // Rounds down to a multiple of 16 and adds 16, which leaves room for the final 0: 15
    // characters take 16 bytes, 16 take 32.
    const std::size_t block = (text.size() & ~std::size_t{15}) + 16;
    // A size beyond 32 bits is refused here, as the cast would shorten it to a block too small for
    // the text.
    void* p = block > UINT32_MAX ? nullptr : recomp_heap_alloc(rdram, static_cast<uint32_t>(block));
    if (p == nullptr) {
        set_gpr32(ctx, reg::v0, 0);
        return;
    }
    // Turns the host pointer into a game address: its offset within rdram plus the base.
    const uint32_t address = static_cast<uint32_t>(static_cast<uint8_t*>(p) - rdram) + rdram_base_address;
    for (std::size_t i = 0; i < text.size(); i++)
        mem_u8(rdram, address + static_cast<uint32_t>(i)) = static_cast<uint8_t>(text[i]);
    mem_u8(rdram, address + static_cast<uint32_t>(text.size())) = 0;
    set_gpr32(ctx, reg::v0, address);
}

// If the absolute path cannot be formed, the path is returned as given. u8string makes the text
// UTF-8 on every platform, and its char8_t units are copied one by one into a plain string.
void return_path(uint8_t* rdram, recomp_context* ctx, const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    const std::u8string text = (ec ? path : absolute).u8string();
    return_string(rdram, ctx, std::string(text.begin(), text.end()));
}

ConfigValue option_value(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    const std::optional<std::string> id = read_string_arg(rdram, ctx);
    if (!id) return {};
    return get_mod_config_value(static_cast<std::size_t>(mod_index), *id);
}

// A fraction is cut toward zero: 2.9 gives 2, and -1.0 gives 0xFFFFFFFF. An enum gives its
// choice's position; a string option or an unreadable id gives 0.
void recomp_get_config_u32(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    const ConfigValue v = option_value(rdram, ctx, mod_index);
    uint32_t result = 0;
    switch (v.kind) {
        case ConfigValue::Kind::U32: result = v.u32; break;
        case ConfigValue::Kind::Double: result = static_cast<uint32_t>(trunc_w_d(v.number)); break;
        case ConfigValue::Kind::Bool: result = v.flag ? 1 : 0; break;
        default: break;
    }
    set_gpr32(ctx, reg::v0, result);
}

// The result goes to f0, not v0. A U32 converts as unsigned, so 0xFFFFFFFF gives 4294967295.0.
void recomp_get_config_double(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    const ConfigValue v = option_value(rdram, ctx, mod_index);
    double result = 0.0;
    switch (v.kind) {
        case ConfigValue::Kind::U32: result = static_cast<double>(v.u32); break;
        case ConfigValue::Kind::Double: result = v.number; break;
        case ConfigValue::Kind::Bool: result = v.flag ? 1.0 : 0.0; break;
        default: break;
    }
    ctx->fpr[0].d = result;
}

// v0 is 0 for an option of another kind as well as for a full heap. An empty string still gets a
// block of its own, so it differs from 0.
void recomp_get_config_string(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    const ConfigValue v = option_value(rdram, ctx, mod_index);
    if (v.kind != ConfigValue::Kind::String) {
        set_gpr32(ctx, reg::v0, 0);
        return;
    }
    return_string(rdram, ctx, v.text);
}

// a0, a1 and a2 hold the addresses for major, minor and patch. Each is checked alone: one that
// cannot be written is passed over and the others are still filled.
void recomp_get_mod_version(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    const Version version = get_mod_version(static_cast<std::size_t>(mod_index));
    const uint32_t values[3] = {version.major, version.minor, version.patch};
    for (int i = 0; i < 3; i++) {
        const auto address = static_cast<uint32_t>(ctx->gpr[reg::a0 + i]);
        if (writable_word(address)) mem_u32(rdram, address) = values[i];
    }
}

void recomp_change_save_file(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    const std::optional<std::string> name = read_string_arg(rdram, ctx);
    if (!name) return;
    // Names that are not plain file names are refused there and change nothing.
    change_save_file(get_mod_id(static_cast<std::size_t>(mod_index)), *name);
}

void recomp_get_save_file_path(uint8_t* rdram, recomp_context* ctx) { return_path(rdram, ctx, get_save_file_path()); }

void recomp_get_mod_folder_path(uint8_t* rdram, recomp_context* ctx) { return_path(rdram, ctx, get_mods_folder()); }

void recomp_get_mod_file_path(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    return_path(rdram, ctx, get_mod_path(static_cast<std::size_t>(mod_index)));
}

// An unreadable id counts as NotADependency. The enumerator's number itself goes to v0, so
// renumbering DependencyStatus changes what mods see.
void recomp_is_dependency_met(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    const std::optional<std::string> id = read_string_arg(rdram, ctx);
    const DependencyStatus status =
        id ? get_dependency_state(static_cast<std::size_t>(mod_index), *id) : DependencyStatus::NotADependency;
    set_gpr32(ctx, reg::v0, static_cast<uint32_t>(status));
}

}  // namespace

// Mods import these by name, so the strings must stay as they are. Functions registered with
// register_mod_index_export take a mod index as a third argument; the others need none.
// recomp_free_config_string is the heap's own free, for the blocks return_string hands out.
void register_config_exports() {
    register_mod_index_export("recomp_get_config_u32", recomp_get_config_u32);
    register_mod_index_export("recomp_get_config_double", recomp_get_config_double);
    register_mod_index_export("recomp_get_config_string", recomp_get_config_string);
    register_mod_export("recomp_free_config_string", game::recomp_free);
    register_mod_index_export("recomp_get_mod_version", recomp_get_mod_version);
    register_mod_index_export("recomp_change_save_file", recomp_change_save_file);
    register_mod_export("recomp_get_save_file_path", recomp_get_save_file_path);
    register_mod_export("recomp_get_mod_folder_path", recomp_get_mod_folder_path);
    register_mod_index_export("recomp_get_mod_file_path", recomp_get_mod_file_path);
    register_mod_index_export("recomp_is_dependency_met", recomp_is_dependency_met);
}

}  // namespace recomp::mods
