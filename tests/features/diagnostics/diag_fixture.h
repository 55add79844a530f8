#pragma once
// What the diagnostics tests share: the game heap, the shell services the features take
// (settings folder, crash stop, quitting), and every hook record back to the game's own after
// each test.
#include <atomic>
#include <string>

#include "assets/assets.h"
#include "audio/audio.h"
#include "diagnostics/diagnostics.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "hooks/hooks.h"
#include "kit.h"
#include "models/models.h"
#include "queues/queues.h"
#include "saves/saves.h"

namespace diagtest {

inline std::filesystem::path g_settings;
inline std::atomic<bool> g_quitting{false};
inline std::filesystem::path settings_folder() { return g_settings; }
inline bool quitting() { return g_quitting.load(); }

class DiagTest : public kit::RdramTest {
protected:
    static constexpr uint32_t kHeap = 0x80200000, kHeapSize = 0x200000;
    kit::TempDir dir_;
    recomp_context ctx_{};

    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::write_string(game::heap::failure_format, "%d");
        kit::call(game::HeapInit, kHeap, kHeapSize);
        g_settings = dir_.path();
        g_quitting = false;
        morva::ShellServices s;
        s.settings_folder = settings_folder;
        s.quitting = quitting;
        morva::set_shell_services(s);
        morva::install_diagnostics_hooks();
        morva::reset_heap_trace();
        morva::reset_guards();
        ctx_.gpr[reg::sp] = 0xFFFFFFFF80180000ull;
    }
    void TearDown() override {
        game::heap_hooks::install({});
        game::asset_hooks::install({});
        game::model_hooks::install({});
        game::gfx_hooks::install({});
        game::queue_hooks::install({});
        game::hooks::reset();
        morva::reset_heap_trace();
        morva::reset_guards();
        morva::set_shell_services({});
        kit::RdramTest::TearDown();
    }
    // A block of the game heap holding `size` bytes.
    uint32_t block(uint32_t size) { return game::heap_alloc(kit::rdram(), &ctx_, size, 0, 0); }
};

}  // namespace diagtest
