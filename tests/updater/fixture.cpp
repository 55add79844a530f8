/*
 * Builds what the updater tests run against: temporary folders, a key pair, a local web server and
 * a signed release, and starts programs with their output captured. The server has to be up before
 * publish is called, because its address is written into the listing and into the signed list.
 * update_list describes the same release files that publish writes, so digests, sizes and contents
 * agree. Settings reach a program through set_env, which has to come before run. Setup failures
 * throw, while run reports its own as test failures.
 */
#include "fixture.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sodium.h>

namespace ut {

TempDir::TempDir() {
    // mkdtemp replaces the six X in place, so it needs a writable string. The result points into
    // that string, and `path` takes a copy before it goes away.
    std::string pattern = (fs::temp_directory_path() / "morva-updater-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    path = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form doesn't throw for a file that can't be removed, which matters because an
    // exception leaving a destructor would end the process.
    fs::remove_all(path, ec);
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // Binary mode keeps program bytes and line ends exact, and truncation leaves no tail of a
    // longer older file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string read_file(const fs::path& path) {
    // A missing file reads as an empty string. The server's wait loop relies on this while its log
    // doesn't exist yet.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string blake2b_hex(const std::string& bytes) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    // Two hex digits for each of the 32 bytes, plus the closing zero, make 65.
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

Server::Server(const fs::path& root) {
    // For temp/srv the log is temp/srv.server.log, beside the served folder and so not part of
    // what is served.
    fs::path log = root.parent_path() / (root.filename().string() + ".server.log");
    // Port 0 lets the system pick a free port, and -u turns off Python's output buffering so the
    // port line reaches the log at once.
    child_ = platform::ChildProcess::start(
        {"/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", root.string()}, log);
    if (!child_) throw std::runtime_error("couldn't start python3");
    // python3 may be slow to start on a loaded machine: wait for its port line, not a fixed count.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string text = read_file(log);
        auto at = text.find(" port ");
        if (at != std::string::npos) {
            // " port " is six characters long, so the number starts at at + 6; atoi stops at the
            // first character after the digits.
            int port = std::atoi(text.c_str() + at + 6);
            url_ = "http://127.0.0.1:" + std::to_string(port);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    throw std::runtime_error("the test server didn't start");
}

int closed_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the system assigns one. getsockname reads it back,
    // and listen is never called on the socket.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

Keys::Keys() {
    // sodium_init returns 1 when the library is already set up, so only a negative value is a
    // failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    crypto_sign_keypair(public_key, secret_key);
}

std::string Keys::public_hex() const {
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, public_key, sizeof public_key);
    return hex;
}

std::string Keys::sign(const std::string& message) const {
    unsigned char sig[64];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_key);
    // 64 bytes become 88 Base64 characters with padding, and the macro also counts the closing
    // zero.
    char b64[sodium_base64_ENCODED_LEN(64, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, sig, sizeof sig, sodium_base64_VARIANT_ORIGINAL);
    return std::string(b64) + "\n";
}

json update_list(const Release& release, const std::string& url) {
    // An explicit array makes a release without files print as [] and not as null.
    json files = json::array();
    for (const auto& f : release.files)
        files.push_back({{"path", f.path}, {"url", url + "/files/" + f.path}, {"blake2b", blake2b_hex(f.content)},
                         {"size", f.content.size()}, {"exec", f.exec}});
    return {{"format", 1}, {"version", release.version}, {"platforms", {{release.platform, {{"files", files}}}}}};
}

void publish(const fs::path& root, const std::string& url, const Release& release, const Keys& keys) {
    // The tag has a leading "v" ("v1.2.0") while the list's version has none. The older v1.1.0
    // entry has no assets.
    json listing = json::array({
        {{"tag_name", "v" + release.version}, {"html_url", url + "/page"}, {"body", release.body},
         {"draft", false}, {"prerelease", false},
         {"assets", {{{"name", "update.json"}, {"browser_download_url", url + "/update.json"}},
                     {{"name", "update.json.sig"}, {"browser_download_url", url + "/update.json.sig"}}}}},
        {{"tag_name", "v1.1.0"}, {"html_url", url + "/old"}, {"assets", json::array()}},
    });
    write_file(root / "releases.json", listing.dump(2));
    // One string is both written and signed, so the served bytes are the ones the signature
    // covers.
    std::string list = update_list(release, url).dump(2);
    write_file(root / "update.json", list);
    write_file(root / "update.json.sig", keys.sign(list));
    for (const auto& f : release.files) write_file(root / "files" / f.path, f.content);
}

void set_env(const char* name, const std::string& value) {
    if (value.empty()) unsetenv(name);
    else setenv(name, value.c_str(), 1);
}

RunResult run(const std::vector<std::string>& argv, const fs::path& output, int seconds) {
    RunResult r;
    auto child = platform::ChildProcess::start(argv, output);
    if (!child) {
        ADD_FAILURE() << "couldn't start " << argv[0];
        return r;
    }
    auto code = child->wait_for(std::chrono::seconds(seconds));
    if (!code) ADD_FAILURE() << argv[0] << " didn't end within " << seconds << " s";
    // A timeout gives -1, and the output written so far is still read for the failure message.
    r.exit_code = code.value_or(-1);
    r.output = read_file(output);
    return r;
}

} // namespace ut
