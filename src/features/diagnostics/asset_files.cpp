// Asset override files: loose files in MORVA_ASSET_DIR that stand for an asset as the game
// keeps it in memory, for every user or for one model's own copy of a mesh; and the texture
// coordinates of one mesh the game got wrong.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/local.h"
#include "memory/bounds.h"
#include "heap/heap.h"
#include "platform/env.h"
#include "memory/memory.h"
#include "memory/records/engine.h"
#include "memory/records/gfx.h"
#include "memory/records/models.h"

namespace morva {
namespace fs = std::filesystem;

namespace {

using recomp::mem_s16;
using recomp::mem_s8;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
namespace A = game::assets;

constexpr int32_t fixed_mesh_asset = 0x3520;

// Without a folder no file is ever looked for; the log works on its own.
struct Switches {
    std::optional<fs::path> folder;  // MORVA_ASSET_DIR when set and not empty
    bool log = false;                 // MORVA_ASSET_LOG
};
// Read once at first use and kept for the whole run; reset_asset_files does not read them again.
const Switches& switches() {
    static const Switches s = [] {
        Switches s;
        const auto dir = platform::env_switch("MORVA_ASSET_DIR");
        if (dir && !dir->empty()) s.folder = fs::path(*dir);
        s.log = platform::env_switch("MORVA_ASSET_LOG").has_value();
        return s;
    }();
    return s;
}

void line(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// loaded means that the file was looked for, not that it was found: loaded with no bytes stands
// for "use the game's asset".
struct FileEntry {
    bool loaded = false;
    std::vector<uint8_t> bytes;
};
// The game's values as they were before a mesh is loaded as a model's own copy; asset_loaded
// writes them back.
struct PendingCopy {
    uint32_t model, mesh, mode, table_entry;
    int8_t holders;
};
// Carried from hook to hook during a load. pending_bytes points into one of the two maps, whose
// entries do not move when others are added. There is room for one copy at a time.
struct AssetState {
    std::map<uint32_t, FileEntry> files;
    std::map<std::pair<uint32_t, uint32_t>, FileEntry> mesh_files;
    std::deque<uint32_t> mesh_queue;
    uint32_t queue_model = 0;  // the model whose set-up filled the queue
    std::optional<PendingCopy> copy;
    bool pending = false;
    uint32_t pending_id = 0;
    const std::vector<uint8_t>* pending_bytes = nullptr;
    std::vector<int32_t> loads;  // the ids being loaded, innermost last
};
AssetState& assets() {
    static AssetState s;
    return s;
}

// The file's bytes, read at the first request for its name; empty for a missing, empty or
// unreadable file, or one larger than console memory.
const std::vector<uint8_t>& file_bytes(FileEntry& e, const char* name, uint32_t asset) {
    if (e.loaded) return e.bytes;
    // Set before the file is tried, so a missing or refused file is not looked for again at each
    // load.
    e.loaded = true;
    // Needs the folder to be set; both ways in check that first.
    const fs::path path = *switches().folder / name;
    std::ifstream in(path, std::ios::binary);
    if (!in) return e.bytes;
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    char text[512];
    if (ec || size > recomp::rdram_usable_size) {
        std::snprintf(text, sizeof text, "Asset files: %s is too large to be an asset; the game's is used\n", name);
        line(text);
        return e.bytes;
    }
    e.bytes.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(e.bytes.data()), static_cast<std::streamsize>(e.bytes.size()));
    // A short read keeps just the bytes that arrived.
    e.bytes.resize(static_cast<std::size_t>(in.gcount()));
    std::snprintf(text, sizeof text, "Asset files: %s (%zu bytes) for asset %#x\n", name, e.bytes.size(), asset);
    line(text);
    return e.bytes;
}

const std::vector<uint8_t>* asset_file(uint32_t asset) {
    char name[32];
    // At least four lowercase hex digits: asset 0x1f is looked for as 001f.bin.
    std::snprintf(name, sizeof name, "%04x.bin", asset);
    const auto& bytes = file_bytes(assets().files[asset], name, asset);
    return bytes.empty() ? nullptr : &bytes;
}

// Both tables of the shared items lie in the game's memory.
bool tables_valid(uint8_t* rdram) {
    return game::mem::valid_game_pointer(mem_u32(rdram, game::mem::loaded_table)) && game::mem::valid_game_pointer(mem_u32(rdram, game::mem::holder_table));
}
using diag::holder_slot;
using diag::item_slot;

// Texture coordinates of the 33-vertex mesh of asset 0x3520, laid over a 64 x 64 texture.
void fix_mesh_coordinates(uint8_t* rdram, uint32_t item) {
    // The checks down to the first vertex recognise the mesh by its shape, so a different mesh
    // loaded under the same id is left untouched.
    if (!game::mem::valid_game_pointer(item)) return;
    const uint32_t r = mem_u32(rdram, item + game::mem::model_part::info);
    if (!game::mem::valid_game_pointer(r) || mem_u32(rdram, r + game::mem::model_part_info::material_count) != 1 ||
        mem_u32(rdram, r + game::mem::model_part_info::vertex_count) != 33)
        return;
    const uint32_t v = mem_u32(rdram, r + game::mem::model_part_info::vertices);
    // All 33 vertices must end inside the game's memory, as the loops below read and write every
    // one.
    if (!game::mem::valid_game_pointer(v) || v + 33u * game::mem::vertex::size > game::mem::game_end) return;
    if (mem_s16(rdram, v + game::mem::vertex::x) != -98 || mem_s16(rdram, v + game::mem::vertex::y) != 0) return;
    int32_t min_x = INT32_MAX, max_x = INT32_MIN, min_y = INT32_MAX, max_y = INT32_MIN;
    for (uint32_t i = 0; i < 33; i++) {
        const int32_t x = mem_s16(rdram, v + game::mem::vertex::size * i + game::mem::vertex::x), y = mem_s16(rdram, v + game::mem::vertex::size * i + game::mem::vertex::y);
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
    // With no width or no height, the scaling below would divide by zero.
    if (max_x == min_x || max_y == min_y) return;
    for (uint32_t i = 0; i < 33; i++) {
        const uint32_t at = v + game::mem::vertex::size * i;
        const double x = mem_s16(rdram, at + game::mem::vertex::x), y = mem_s16(rdram, at + game::mem::vertex::y);
        // Texture coordinates count 32 steps to a texel, so 64 texels span 0 to 2048. With x from
        // -98 to 98, x = 0 gives 98 / 196 * 2048 = 1024, the middle. t runs the other way: the
        // highest y gets 0.
        const double s = std::round((x - min_x) / (max_x - min_x) * 32 * 64);
        const double t = std::round((max_y - y) / (max_y - min_y) * 32 * 64);
        mem_u16(rdram, at + game::mem::vertex::s) = static_cast<uint16_t>(static_cast<int16_t>(s));
        mem_u16(rdram, at + game::mem::vertex::t) = static_cast<uint16_t>(static_cast<int16_t>(t));
    }
}

}  // namespace

// Both ids go into the name: model 0x12 with mesh 0x3520 looks for 0012-3520.bin. The pointer
// holds until reset_asset_files.
const std::vector<uint8_t>* model_mesh_file(uint32_t model, uint32_t mesh) {
    if (!switches().folder) return nullptr;
    char name[40];
    std::snprintf(name, sizeof name, "%04x-%04x.bin", model, mesh);
    const auto& bytes = file_bytes(assets().mesh_files[{model, mesh}], name, mesh);
    return bytes.empty() ? nullptr : &bytes;
}

// Lists the meshes of this model that have a file of their own, for asset_load_begin to pick up as
// they are loaded. It must run while the model's own load is still open, because the model's id is
// taken from the innermost entry of loads.
void asset_model_setup(uint8_t* rdram, recomp_context*, uint32_t model) {
    AssetState& s = assets();
    // Cleared before any check, so meshes left over from an earlier model are never taken for this
    // one.
    s.mesh_queue.clear();
    if (!switches().folder || !game::mem::valid_game_pointer(model) || s.loads.empty()) return;
    const uint32_t model_id = static_cast<uint32_t>(s.loads.back());
    s.queue_model = model_id;
    const uint32_t count = mem_u32(rdram, model + game::mem::model_asset::part_count), meshes = mem_u32(rdram, model + game::mem::model_asset::parts);
    if (switches().log) {
        char text[128];
        std::snprintf(text, sizeof text, "Asset files: model %#x set up, %d meshes at %08x\n", model_id,
                      static_cast<int32_t>(count), meshes);
        line(text);
    }
    // A part count outside 1 to 256 is taken as unusable, and no mesh is queued.
    if (count < 1 || count > 256 || !game::mem::valid_game_pointer(meshes)) return;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t mesh = mem_u32(rdram, meshes + 4 * i);
        if (model_mesh_file(model_id, mesh)) s.mesh_queue.push_back(mesh);
    }
}

// Pairs with asset_loaded: the id is pushed before any early return, so that the pop there always
// has its match. A queued mesh then becomes the pending copy.
void asset_load_begin(uint8_t* rdram, recomp_context*, int32_t id) {
    AssetState& s = assets();
    s.loads.push_back(id);
    if (s.mesh_queue.empty() || s.copy) return;
    const uint32_t mesh = static_cast<uint32_t>(id);
    const auto queued = std::find(s.mesh_queue.begin(), s.mesh_queue.end(), mesh);
    if (queued == s.mesh_queue.end()) return;
    // Takes out one entry, so a mesh the model lists twice can be matched twice. It is gone even
    // when the tables are not valid and no copy is made.
    s.mesh_queue.erase(queued);
    if (!tables_valid(rdram)) return;
    // Saved before load_mode is overwritten below, since asset_loaded needs the old mode as well
    // as the shared entry and its holders.
    s.copy = PendingCopy{s.queue_model, mesh, mem_u32(rdram, game::mem::load_mode),
                         mem_u32(rdram, item_slot(rdram, mesh)), mem_s8(rdram, holder_slot(rdram, mesh))};
    mem_u32(rdram, game::mem::load_mode) = 1;
}

// Chooses the file for this load, a model's own copy before the one for every user, and leaves it
// pending for asset_read. The log line comes first and so shows the game's own size.
void asset_entry_read(uint8_t* rdram, int32_t id, uint32_t entry) {
    AssetState& s = assets();
    const uint32_t asset = static_cast<uint32_t>(id);
    if (switches().log) {
        char text[128];
        std::snprintf(text, sizeof text, "Asset files: loading %#x (type %u, %u bytes)\n", asset,
                      static_cast<unsigned>(mem_u16(rdram, entry + game::mem::asset_dir_entry::kind)),
                      mem_u32(rdram, entry + game::mem::asset_dir_entry::unpacked));
        line(text);
    }
    const std::vector<uint8_t>* bytes = nullptr;
    // Another asset loaded while the copy is under way has a different id and takes the ordinary
    // file.
    if (s.copy && s.copy->mesh == asset)
        bytes = model_mesh_file(s.copy->model, asset);
    else if (switches().folder)
        bytes = asset_file(asset);
    if (bytes && bytes->size() > mem_u32(rdram, game::mem::size)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Asset files: the file for asset %#x (%zu bytes) is larger than the game heap; the game's is used\n",
                      asset, bytes->size());
        line(text);
        bytes = nullptr;
    }
    // Written on every load, also without a file, so bytes left from an earlier load cannot slip
    // into this one.
    s.pending = bytes != nullptr;
    s.pending_id = asset;
    s.pending_bytes = bytes;
    // The entry now states the file's size, and asset_read goes by it: a file of 5000 bytes
    // answers only a read of 5000.
    if (bytes) mem_u32(rdram, entry + game::mem::asset_dir_entry::unpacked) = static_cast<uint32_t>(bytes->size());
}

// True when the file's bytes were put at dst. A read of another length gets false and leaves the
// file pending for a later one.
bool asset_read(uint8_t* rdram, uint32_t dst, uint32_t length) {
    AssetState& s = assets();
    if (!s.pending || s.pending_bytes->size() != length) return false;
    // Cleared before the destination is checked, so a refused destination uses up the file for
    // this load.
    s.pending = false;
    // The destination is the game's own fresh block; still, the copy stays in console memory.
    if (!game::mem::in_console_memory(dst, length)) return false;
    const std::vector<uint8_t>& bytes = *s.pending_bytes;
    // Goes through the byte accessor, so that each byte lands where the game will read it.
    for (uint32_t i = 0; i < length; i++) mem_u8(rdram, dst + i) = bytes[i];
    return true;
}

void asset_loaded(uint8_t* rdram, recomp_context*, int32_t id, uint32_t item) {
    AssetState& s = assets();
    if (!s.loads.empty()) s.loads.pop_back();
    const uint32_t asset = static_cast<uint32_t>(id);
    // The mesh itself is finished, so the shared table entry, the holder count and the load mode
    // return to their saved values: other users keep the shared mesh, and the model has this one.
    if (s.copy && s.copy->mesh == asset) {
        mem_u32(rdram, item_slot(rdram, asset)) = s.copy->table_entry;
        mem_s8(rdram, holder_slot(rdram, asset)) = s.copy->holders;
        mem_u32(rdram, game::mem::load_mode) = s.copy->mode;
        if (switches().log) {
            char text[128];
            std::snprintf(text, sizeof text, "Asset files: model %#x has its own copy of mesh %#x\n", s.copy->model,
                          asset);
            line(text);
        }
        // Makes room for the next queued mesh; asset_load_begin starts no copy while one is set.
        s.copy.reset();
    }
    // Runs after each load of this asset, copies and override files included.
    if (id == fixed_mesh_asset) fix_mesh_coordinates(rdram, item);
}

// Forgets the file bytes as well, so files are read from the folder again at their next request.
void reset_asset_files() { assets() = AssetState{}; }

}  // namespace morva
