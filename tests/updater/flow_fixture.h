#pragma once
// An install folder and a test server for in-process runs of the check, download and apply.
#include <gtest/gtest.h>

#include <map>

#include "fixture.h"
#include "internal.h"

namespace ut {

class UpdaterFlow : public ::testing::Test {
public:
    TempDir temp;
    fs::path install = temp.path / "install";
    fs::path served = temp.path / "srv";
    Keys keys;
    std::optional<Server> server;

    void SetUp() override {
        fs::create_directories(install);
        fs::create_directories(served);
        updater::set_install_folder_for_test(install, "morva-app");
        server.emplace(served);
        set_env("MORVA_UPDATE_URL", server->url());
        set_env("MORVA_UPDATE_KEY", keys.public_hex());
        set_env("MORVA_UPDATE_VERSION", "");
        updater::set_shell_services({[] { return updater::UpdateSettings{false, false}; }, {}});
        std::lock_guard lock(updater::mutex());
        updater::shared() = {};
    }
    void TearDown() override {
        updater::stop();
        for (const char* v : {"MORVA_UPDATE_URL", "MORVA_UPDATE_KEY", "MORVA_UPDATE_RATE"}) set_env(v, "");
    }

    fs::path work() const { return install / ".update"; }
    std::string url() const { return server->url(); }
    // Replaces the served update.json by `list` (as given) and signs it with `signer`.
    void serve_list(const std::string& list, const Keys& signer) {
        write_file(served / "update.json", list);
        write_file(served / "update.json.sig", signer.sign(list));
    }
    void serve_list(const json& list) { serve_list(list.dump(), keys); }
    // The installed tree as path -> content, the work folder left out.
    std::map<std::string, std::string> installed() const {
        std::map<std::string, std::string> out;
        for (auto& e : fs::recursive_directory_iterator(install)) {
            auto rel = fs::relative(e.path(), install).string();
            if (rel.rfind(".update", 0) == 0) continue;
            if (e.is_regular_file()) out[rel] = read_file(e.path());
        }
        return out;
    }
};

} // namespace ut
