#pragma once
// Shared pieces of the updater tests: temporary folders, a local HTTP server on 127.0.0.1,
// a signing key, and a release served with its listing, signed list and files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.h"

namespace ut {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct TempDir {
    fs::path path;
    TempDir();
    ~TempDir();
};

void write_file(const fs::path& path, const std::string& text);
std::string read_file(const fs::path& path);
std::string blake2b_hex(const std::string& bytes);

// python3's http.server on a free port of 127.0.0.1, serving `root`.
class Server {
public:
    explicit Server(const fs::path& root);
    std::string url() const { return url_; }
private:
    std::optional<platform::ChildProcess> child_;
    std::string url_;
};

// A port nothing listens on.
int closed_port();

struct Keys {
    unsigned char public_key[32];
    unsigned char secret_key[64];
    Keys();
    std::string public_hex() const;
    std::string sign(const std::string& message) const;  // Base64 of the detached signature
};

struct ReleaseFile {
    std::string path;
    std::string content;
    bool exec = false;
};

// Writes under `root` the releases listing (newest first), update.json of `version` for this
// platform and its signature by `keys`, and each file under files/.
struct Release {
    std::string version = "1.2.0";
    std::vector<ReleaseFile> files;
    std::string platform = "linux-x86_64";
    std::string body = "## Changes\n* Faster [saves](https://example.org)\n";
};
json update_list(const Release& release, const std::string& url);
void publish(const fs::path& root, const std::string& url, const Release& release, const Keys& keys);

// Sets (or with an empty value clears) an environment variable for this process and the
// children it starts.
void set_env(const char* name, const std::string& value);

struct RunResult {
    int exit_code = -1;
    std::string output;
};
// Runs `argv` with its output captured; fails the test when it takes longer than `seconds`.
RunResult run(const std::vector<std::string>& argv, const fs::path& output, int seconds = 150);

} // namespace ut
