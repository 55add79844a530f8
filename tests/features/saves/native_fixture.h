#pragma once
// The native saves on a scratch folder: the pack path morva.mpk in it, a manual clock, the
// shell's services as doubles (a quick-save press, the variant), recording doubles for every
// game routine the save and load hooks call, a walking party, and save images built by hand.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit.h"
#include "recorder.h"
#include "saves/saves.h"
#include "saves/saves_local.h"
#include "walking_state.h"

namespace nstest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

inline constexpr uint32_t kBuffer = 0x80F84000;
inline constexpr uint32_t kSize = 7168;
// What the game's validity test double takes for an intact save: this checksum word (the
// double lowers it by 8 in place, as the game's test does).
inline constexpr uint32_t kGoodSeal = 0x600DF00D;
inline constexpr uint32_t kPicture = 0x80400000;  // the picture the picture double takes
inline constexpr uint32_t kTable = 0x80500000;    // the CRC table the table double builds
inline constexpr uint32_t kPlayer = 0x80100000;

inline bool g_press = false;
inline uint32_t g_patch = 0;
inline bool take_press() { return std::exchange(g_press, false); }
inline uint32_t rom_patch() { return g_patch; }

// FNV-1a 64 over bytes, as the identity of a save is defined.
inline uint64_t fnv(const Bytes& b, std::size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < n; i++) h = (h ^ b[i]) * 0x100000001b3ull;
    return h;
}
inline std::string hex16(uint64_t v) {
    char s[20];
    std::snprintf(s, sizeof s, "%016" PRIx64, v);
    return s;
}

// A save image: bytes patterned from `fill`, the checksum word (big-endian) `seal` at the end.
inline Bytes save_image(uint8_t fill, uint32_t seal = kGoodSeal) {
    Bytes b(kSize);
    for (std::size_t i = 0; i < kSize - 4; i++) b[i] = static_cast<uint8_t>(fill + i * 7);
    b[kSize - 4] = static_cast<uint8_t>(seal >> 24);
    b[kSize - 3] = static_cast<uint8_t>(seal >> 16);
    b[kSize - 2] = static_cast<uint8_t>(seal >> 8);
    b[kSize - 1] = static_cast<uint8_t>(seal);
    return b;
}
inline uint64_t id_of(const Bytes& b) { return fnv(b, kSize - 4); }

inline Bytes file_bytes(const fs::path& p) {
    const std::string s = kit::read_file(p);
    return Bytes(s.begin(), s.end());
}
inline void put_file(const fs::path& p, const Bytes& b) { kit::write_file(p, std::string(b.begin(), b.end())); }
// Sets a file's last-write time to `seconds` after a fixed day.
inline void set_time(const fs::path& p, int seconds) {
    const struct timespec times[2] = {{1700000000 + seconds, 0}, {1700000000 + seconds, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

class NativeSaveTest : public kit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        morva::reset_native_saves();
        g_press = false;
        g_patch = 0;
        morva::SavesServices services;
        services.input.take_quicksave_press = take_press;
        services.settings.rom_patch = rom_patch;
        morva::set_saves_services(services);
        morva_saves_set_path(pack());
        clock.advance(1h);
        morva::show_toast("", 0);
        install_doubles();
        walking();
    }
    void TearDown() override {
        rec.reset();
        morva::reset_native_saves();
        morva::set_saves_services({});
        morva::show_toast("", 0);
        RdramTest::TearDown();
    }

    void install_doubles() {
        rec = std::make_unique<kit::Recorder>();
        rec->at(0x8001A238, "TakeSavePicture", 0, [](uint8_t*, recomp_context*) {
            kit::w32(0x800DA4F0, kPicture);
            return 0u;
        });
        rec->at(0x8001A448, "FreeSavePicture", 0, [](uint8_t*, recomp_context*) {
            kit::w32(0x800DA4F0, 0);
            return 0u;
        });
        rec->at(0x800CBC94, "BuildCrcTable", 0, [](uint8_t*, recomp_context*) {
            kit::w32(0x800E6560, kTable);
            return 0u;
        });
        rec->at(0x800CBD28, "FreeCrcTable", 0, [](uint8_t*, recomp_context*) {
            kit::w32(0x800E6560, 0);
            return 0u;
        });
        rec->at(0x8001A08C, "SaveGameToBuffer", 1, [this](uint8_t*, recomp_context* ctx) {
            kit::write_bytes(kit::arg_u32(ctx, 0), game_state.data(), kSize);
            return 1u;
        });
        rec->at(0x80019ED4, "IsSaveBufferValid", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t b = kit::arg_u32(ctx, 0);
            const Bytes end = kit::read_bytes(b + kSize - 4, 4);
            const uint32_t seal = uint32_t{end[0]} << 24 | uint32_t{end[1]} << 16 | uint32_t{end[2]} << 8 | end[3];
            const uint32_t lowered = seal - 8;
            const uint8_t w[4] = {static_cast<uint8_t>(lowered >> 24), static_cast<uint8_t>(lowered >> 16),
                                  static_cast<uint8_t>(lowered >> 8), static_cast<uint8_t>(lowered)};
            kit::write_bytes(b + kSize - 4, w, 4);
            return seal == kGoodSeal ? 1u : 0u;
        });
        // The game's LoadGame: the edition's hook first; what it then loads is noted.
        rec->at(0x8001A20C, "LoadGame", 1, [this](uint8_t* rdram, recomp_context* ctx) {
            if (morva::morva_load_game(rdram, ctx) == 0) loaded.push_back(kit::read_bytes(kit::arg_u32(ctx, 0), kSize));
            return 1u;
        });
        rec->at(0x8001FF04, "RequestFieldAction", 1);
        rec->at(0x8004E150, "PlaySoundEffect", 6);
        rec->at(0x8008E4F4, "ManualCrash", 0);
        rec->at(0x8008EEDC, "operator_new", 1, [this](uint8_t*, recomp_context*) { return game_alloc(124); });
        rec->at(0x800AE040, "TextBoxInit", 3);
        rec->at(0x800B0324, "ListAppend", 2);
    }

    // Records the hooks follow must lie in the game's memory.
    uint32_t game_alloc(uint32_t size) {
        const uint32_t a = next_game_;
        next_game_ += (size + 15u) & ~15u;
        return a;
    }

    // A register set for calling a hook directly, on the test kit's console stack.
    static recomp_context hook_context() {
        recomp_context ctx{};
        recomp::set_gpr32(&ctx, reg::sp, kit::stack_top);
        return ctx;
    }

    // The party walking freely on map 4, cell 10,20.
    static void walking() {
        walking_state(kPlayer);
        place(4, 10, 20);
    }
    static void place(uint16_t map, int16_t a, int16_t b) {
        kit::w16(0x800D8414, map);
        kit::w16(0x800D83FC, static_cast<uint16_t>(a));
        kit::w16(0x800D83FE, static_cast<uint16_t>(b));
    }

    // One walking-state frame, `seconds` after the last.
    void frame(double seconds = 1.0 / 60) {
        clock.advance(std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9)));
        kit::call(game::morva_save_check);
    }
    void frames(int n, double seconds = 1.0 / 60) {
        for (int i = 0; i < n; i++) frame(seconds);
    }
    std::string notice() const {
        const auto n = morva::current_notice();
        return n ? n->text : "";
    }
    size_t count(const std::string& name) const { return rec->calls_of(name).size(); }

    fs::path pack() const { return dir / "morva.mpk"; }
    fs::path slot(const char* suffix) const { return dir / (std::string("morva") + suffix); }
    fs::path versions() const { return dir / "save-versions.txt"; }

    kit::TempDir dir = kit::TempDir::in_memory();
    kit::ManualClock clock;
    kit::ScopedClock scoped{clock};
    std::unique_ptr<kit::Recorder> rec;
    Bytes game_state = save_image(0x11);  // what the game's save routine writes
    std::vector<Bytes> loaded;              // buffers the game loaded
    uint32_t next_game_ = 0x80600000;
};

}  // namespace nstest
