// A minimal program around the updater, built once per release version, for the tests that
// run the whole update cycle: the start sequence a game executable follows.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "updater/updater.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    bool report = false;
    for (const auto& a : args) report = report || a == "--report";
    if (!report) updater::apply_pending_update(args);
    const char* selftest = std::getenv("MORVA_UPDATE_SELFTEST");
    if (selftest && *selftest) return updater::run_selftest(selftest);
    if (!report) updater::start_up();
    std::printf("app: %s\n", updater::running_version().c_str());
    return 0;
}
