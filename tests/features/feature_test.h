#pragma once
// The base of the features' hook tests: the game heap (2 MiB at 0x80200000), a settings folder
// handed over through the shell services, and every hook the features set put back to the
// game's own after each test.
#include <filesystem>

#include "assets/assets.h"
#include "assets/hooks.h"
#include "audio/audio.h"
#include "audio/hooks.h"
#include "events/hooks.h"
#include "gfx/gfx.h"
#include "gfx/hooks.h"
#include "heap/heap.h"
#include "heap/hooks.h"
#include "hooks/hooks.h"
#include "kit.h"
#include "models/hooks.h"
#include "models/models.h"
#include "queues/hooks.h"
#include "queues/queues.h"
#include "saves/saves.h"

namespace ftest {

inline void reset_feature_hooks() { game::hooks::reset(); }

inline std::filesystem::path g_settings;
inline std::filesystem::path settings_folder() { return g_settings; }

class FeatureTest : public kit::RdramTest {
protected:
    static constexpr uint32_t kHeap = 0x80200000, kHeapSize = 0x200000;
    kit::TempDir dir_;

    // The services a test adds to: the settings folder is set.
    morva::ShellServices services_;

    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::write_string(game::heap::failure_format, "%d");
        kit::call(game::HeapInit, kHeap, kHeapSize);
        g_settings = dir_.path();
        services_ = {};
        services_.settings_folder = settings_folder;
        morva::set_shell_services(services_);
    }
    void TearDown() override {
        reset_feature_hooks();
        morva::set_shell_services({});
        kit::RdramTest::TearDown();
    }
    static uint32_t heap_used() { return kit::r32(game::heap::bytes_used); }
};

}  // namespace ftest
