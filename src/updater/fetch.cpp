// Every transfer runs the system's curl as a child process that writes the answer straight
// to a file; this thread only watches it.
#include <cerrno>
#include <chrono>
#include <sys/stat.h>

#include "internal.h"
#include "platform/process.h"

namespace updater {

fs::path find_curl() {
    // The system's own client only: never looked up through PATH or beside the executable.
    const fs::path curl = "/usr/bin/curl";
    std::error_code ec;
    return fs::is_regular_file(curl, ec) ? curl : fs::path();
}

int run_process(const std::vector<std::string>& argv, const fs::path& output,
                const std::function<bool()>& keep_going) {
    auto child = platform::ChildProcess::start(argv, output);
    if (!child) return -1;
    for (;;) {
        if (auto code = child->wait_for(std::chrono::milliseconds(250))) return *code;
        if (!keep_going()) {
            child->kill();
            child->wait_for(std::chrono::milliseconds(2000));
            return -2;
        }
    }
}

bool address_allowed(const std::string& url) {
    if (url.rfind("https://", 0) == 0) return true;
    // Plain HTTP only for a test server named by MORVA_UPDATE_URL.
    return test_source() && url.rfind("http://", 0) == 0;
}

std::vector<std::string> curl_arguments(const std::string& curl, const std::string& url,
                                        const fs::path& destination, bool api_request) {
    std::string version = running_version();
    std::vector<std::string> args{curl, "-fsSL", "--connect-timeout", "15", "--retry", "2",
                                  "-A", "MorvaVelmaran/" + (version.empty() ? std::string("dev") : version)};
    std::string rate = env_text("MORVA_UPDATE_RATE");
    if (test_source()) {
        if (!rate.empty()) args.insert(args.end(), {"--limit-rate", rate});
    } else {
        args.insert(args.end(), {"--proto", "=https", "--proto-redir", "=https"});
    }
    if (api_request)
        args.insert(args.end(), {"--max-time", "60", "-H", "Accept: application/vnd.github+json"});
    // Addresses come from outside: given as the value of --url, with globbing off, so no
    // address is ever read as an option or expanded into several.
    args.insert(args.end(), {"--globoff", "-o", destination.string(), "--url", url});
    return args;
}

std::string curl_result_text(int result, const std::string& curl_output) {
    switch (result) {
    case -2: return "stopped";
    case -1: return "couldn't run curl";
    case 6: return "no connection (couldn't find the server)";
    case 7: return "no connection (couldn't reach the server)";
    case 28: return "the connection timed out";
    case 35:
    case 60: return "a secure connection couldn't be made";
    case 22: {
        std::string reason = "the server refused";
        auto at = curl_output.find("error: ");
        if (curl_output.size() >= 7 && at != std::string::npos) reason = curl_output.substr(at + 7);
        std::erase(reason, '\n');
        return reason;
    }
    default: return "curl failed (" + std::to_string(result) + ")";
    }
}

std::string fetch(const std::string& url, const fs::path& destination, bool api_request,
                  const std::function<void(uint64_t)>& progress, uint64_t max_bytes) {
    fs::path curl = find_curl();
    if (curl.empty()) return "this computer has no curl";
    if (!address_allowed(url)) return "the address isn't allowed";
    auto args = curl_arguments(curl.string(), url, destination, api_request);
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    fs::path output = work_folder() / "curl-error.txt";
    fs::create_directories(output.parent_path(), ec);
    auto received = [&] {
        struct stat st{};
        if (stat(destination.c_str(), &st) == 0) return static_cast<uint64_t>(st.st_size);
        return errno != ENOENT && errno != ENOTDIR ? UINT64_MAX : uint64_t{0};
    };
    bool too_long = false;
    int result = run_process(args, output, [&] {
        const uint64_t size = received();
        if (progress) progress(size);
        if (stop_requested().load()) return false;
        // More than the file can be: no need to wait for the rest.
        too_long = size != UINT64_MAX && size > max_bytes;
        return !too_long;
    });
    if (too_long || (result == 0 && max_bytes != UINT64_MAX && received() > max_bytes)) {
        std::error_code ec;
        fs::resize_file(destination, max_bytes, ec);
        if (!ec) return {};
        remove_quietly(destination);
        return "couldn't cut the file to its listed size";
    }
    if (result == 0) return {};
    remove_quietly(destination);
    return curl_result_text(result, result == 22 ? read_whole_file(output) : std::string());
}

} // namespace updater
