#pragma once
// The base of the features' hook tests: the game heap (2 MiB at 0x80200000), a settings folder
// in the settings services a fixture hands to its feature, and every hook the features set put
// back to the game's own after each test.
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
#include "host/services.h"
#include "saves/saves.h"
#include "memory/memory.h"

namespace ftest {

inline void reset_feature_hooks() { game::hooks::reset(); }

inline std::filesystem::path g_settings;
inline std::filesystem::path settings_folder() { return g_settings; }

class FeatureTest : public kit::RdramTest {
protected:
    static constexpr uint32_t kHeap = 0x80200000, kHeapSize = 0x200000;
    kit::TempDir dir_;

    // The settings services a fixture hands to its feature: the settings folder is set.
    morva::host::SettingsServices settings_;

    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::write_string(game::mem::failure_format, "%d");
        kit::call(game::HeapInit, kHeap, kHeapSize);
        g_settings = dir_.path();
        settings_ = {};
        settings_.settings_folder = settings_folder;
    }
    void TearDown() override {
        reset_feature_hooks();
        kit::RdramTest::TearDown();
    }
    static uint32_t heap_used() { return kit::r32(game::mem::bytes_used); }
};

}  // namespace ftest
