#pragma once
// What the diagnostics tests share: the features' base with the quitting flag, the
// diagnostics hooks installed and their state fresh for each test.
#include <atomic>
#include <string>

#include "features/feature_test.h"
#include "diagnostics/diagnostics.h"

namespace diagtest {

inline std::atomic<bool> g_quitting{false};
inline bool quitting() { return g_quitting.load(); }

class DiagTest : public ftest::FeatureTest {
protected:
    morva::DiagnosticsServices services_;  // the feature's services: the settings folder is set
    recomp_context ctx_{};

    void SetUp() override {
        ftest::FeatureTest::SetUp();
        services_ = {};
        services_.settings = settings_;
        g_quitting = false;
        services_.session.quitting = quitting;
        morva::set_diagnostics_services(services_);
        morva::install_diagnostics_hooks();
        morva::reset_heap_trace();
        morva::reset_guards();
        ctx_.gpr[reg::sp] = 0xFFFFFFFF80180000ull;
    }
    void TearDown() override {
        morva::reset_heap_trace();
        morva::reset_guards();
        morva::set_diagnostics_services({});
        ftest::FeatureTest::TearDown();
    }
    // A block of the game heap holding `size` bytes.
    uint32_t block(uint32_t size) { return game::heap_alloc(kit::rdram(), &ctx_, size, 0, 0); }
};

}  // namespace diagtest
