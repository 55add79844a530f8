// End-to-end tests of the program: the real start-up order in a child process.
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <xxhash.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <optional>

#include "fairplay_model.h"
#include "kit.h"
#include "overlay/overlay.h"
#include "overlay_pictures.h"
#include "rgba5551_pattern.h"
#include "test_display.h"
#include "triangle_frame.h"
#include "vi/video_interface_pass.h"
#include "vi_picture.h"
#include "window_capture.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a program that ends by itself may take: one that starts its renderer on the software
// device beside a full test run has taken a quarter of a minute to set it up, and more than
// forty seconds to reach a crash at its start.
constexpr auto kProgramEnds = std::chrono::seconds(300);

struct ProgramRun {
    int exit_code = -1;
    std::string out, err;
};

class App {
public:
    // Standard error goes to `err_fd` when given (a terminal), else to a file.
    // With `unprivileged`, a program started by root runs as nobody (so that folders root made
    // are read-only to it, as they are to a player's program).
    App(const std::vector<std::string>& args, std::map<std::string, std::string> env, bool display, int err_fd = -1,
        bool unprivileged = false)
        : out_(dir_ / "out.txt"), err_(dir_ / "err.txt") {
        pid_ = fork();
        if (pid_ == 0) {
            const int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = err_fd >= 0 ? err_fd : ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            if (unprivileged && getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
            const int null = ::open("/dev/null", O_RDONLY);
            dup2(null, 0);
            if (!display) unsetenv("DISPLAY");
            unsetenv("MORVA_SETTINGS_DIR");
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // The test display taken as the test process takes it: through X11 only.
            if (display)
                for (auto& [k, v] : testdisplay::programEnvironment()) setenv(k.c_str(), v.c_str(), 1);
            for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            std::vector<std::string> all{MORVA_TEST_APP};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~App() {
        if (pid_ > 0 && !ended()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
    }
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    // Whether the program has ended (it is not waited for).
    bool ended() {
        if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_;
    }
    // Waits for the end, killing the program after `limit` (its exit code then -2).
    ProgramRun wait(std::chrono::milliseconds limit = kProgramEnds) {
        const auto end = std::chrono::steady_clock::now() + limit;
        ProgramRun r;
        while (!ended()) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status_, 0);
                ended_ = true;
                r.exit_code = -2;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        if (r.exit_code != -2 && WIFEXITED(status_)) r.exit_code = WEXITSTATUS(status_);
        r.out = kit::read_file(out_);
        r.err = kit::read_file(err_);
        return r;
    }

private:
    kit::TempDir dir_;
    fs::path out_, err_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

std::string sh(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

// How long a program may take to show its window: a loaded machine starts it slowly.
constexpr auto kWindowShown = 120s;

// The id of the window with that title, waiting for it while `app` runs; empty when none came.
std::string find_window(const std::string& title, App& app) {
    const auto deadline = std::chrono::steady_clock::now() + kWindowShown;
    for (;;) {
        std::string window = sh("xdotool search --name '" + title + "' 2>/dev/null | head -1");
        if (!window.empty()) {
            window.pop_back();
            return window;
        }
        if (app.ended() || std::chrono::steady_clock::now() > deadline) return "";
        std::this_thread::sleep_for(100ms);
    }
}

// The text of a file a running program writes, once it holds `part` (or as it is after
// kProgramEnds).
std::string text_once_it_holds(const fs::path& file, const std::string& part) {
    const auto deadline = std::chrono::steady_clock::now() + kProgramEnds;
    std::string text = kit::read_file(file);
    while (text.find(part) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        text = kit::read_file(file);
    }
    return text;
}

std::vector<std::string> zip_names(const fs::path& p) {
    std::vector<std::string> names;
    unzFile z = unzOpen64(p.c_str());
    if (!z) return names;
    for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
        char name[512];
        unzGetCurrentFileInfo64(z, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
        names.push_back(name);
    }
    unzClose(z);
    return names;
}

std::string zip_entry(const fs::path& p, const std::string& entry) {
    std::string data;
    unzFile z = unzOpen64(p.c_str());
    if (!z) return data;
    if (unzLocateFile(z, entry.c_str(), 1) == UNZ_OK) {
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        data.resize(info.uncompressed_size);
        unzOpenCurrentFile(z);
        unzReadCurrentFile(z, data.data(), static_cast<unsigned>(data.size()));
        unzCloseCurrentFile(z);
    }
    unzClose(z);
    return data;
}

std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

class ProgramTest : public ::testing::Test {
protected:
    fs::path data() const { return home / "MorvaVelmaran"; }
    std::map<std::string, std::string> env(std::map<std::string, std::string> more = {}) const {
        more["XDG_DATA_HOME"] = home.path().string();
        more["HOME"] = home.path().string();
        return more;
    }
    // A generated 32 MiB image of this game and its digest.
    std::string make_image(const fs::path& where) const {
        std::string img(33554432, '\0');
        img[0] = '\x80', img[1] = '\x37', img[2] = '\x12', img[3] = '\x40';
        img.replace(0x20, 14, "MORVA_QUENNITH");
        for (std::size_t i = 0x1000; i < img.size(); i += 4099) img[i] = static_cast<char>(i * 7);
        kit::write_file(where, img);
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(XXH3_64bits(img.data(), img.size())));
        return hex;
    }
    // How a crashed run must end: exit code 1, a crash note on an access violation whose text
    // holds `access`, one report that names the crash, no session marker. Gives the note and
    // the report (empty when there isn't exactly one).
    std::pair<std::string, fs::path> expect_crash_ended(const ProgramRun& r, const std::string& access) const {
        EXPECT_EQ(r.exit_code, 1);
        const std::string note = kit::read_file(data() / "game-crash.txt");
        EXPECT_EQ(note.rfind("CRASH (exception 0xC0000005) at ", 0), 0u) << note;
        EXPECT_NE(note.find(access), std::string::npos) << note;
        const auto reports = files_in(data() / "reports");
        EXPECT_EQ(reports.size(), 1u);
        if (reports.size() != 1) return {note, {}};
        EXPECT_NE(zip_entry(reports[0], "report.txt").find("Why:         The game crashed (exception 0xC0000005, game-crash.txt)"),
                  std::string::npos);
        EXPECT_FALSE(fs::exists(data() / "session-running"));
        return {note, reports[0]};
    }
    // A windowed program: the program and its window's id (empty when none came).
    struct Windowed {
        std::unique_ptr<App> app;
        std::string window;
    };
    // Starts the program on the test display and finds its window. A busy X server may turn the
    // program's connection away; the program then ends at once, unable to start SDL, and is
    // started again a few times from the data folder as it was before, each refusal logged.
    Windowed start_windowed(const std::vector<std::string>& args, const std::map<std::string, std::string>& vars,
                            const std::string& title) {
        kit::TempDir before;
        const bool had_data = fs::exists(data());
        if (had_data) fs::copy(data(), before / "data", fs::copy_options::recursive);
        constexpr int kAttempts = 4;
        for (int attempt = 1;; attempt++) {
            Windowed w{std::make_unique<App>(args, vars, true), ""};
            w.window = find_window(title, *w.app);
            if (!w.window.empty() || attempt == kAttempts) return w;
            const std::string log = kit::read_file(data() / "logs" / "last-run.log");
            const auto refused = log.find("Failed to initialize SDL2: ");
            if (!w.app->ended() || refused == std::string::npos) return w;
            std::fprintf(stderr, "Test display: the program could not start SDL (attempt %d of %d): %s; trying again\n", attempt,
                         kAttempts, log.substr(refused, log.find('\n', refused) - refused).c_str());
            w.app->wait();
            fs::remove_all(data());
            if (had_data) fs::copy(before / "data", data(), fs::copy_options::recursive);
            std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
        }
    }
    // Shift+Escape into the window until the program ends (a key sent while it is still starting
    // may come before it listens); how it ended, killed after kWindowedExit.
    static ProgramRun end_with_shift_escape(App& app, const std::string& window);

    kit::TempDir home;
    testdisplay::Video video;  // the test display, checked before a windowed program starts
};

TEST_F(ProgramTest, VersionAnswersWithoutTouchingTheDataFolder) {
    const ProgramRun r = App({"--version"}, env(), false).wait();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Morva Velmaran v1.1.0\n");
    EXPECT_FALSE(fs::exists(data()));
    const ProgramRun late = App({"--rom", "x", "--version"}, env(), false).wait();
    EXPECT_EQ(late.exit_code, 2);
    EXPECT_EQ(late.err, "Unknown argument: --version (try --help)\n");
    const ProgramRun help = App({"-h"}, env(), false).wait();
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + MORVA_TEST_APP + " [--rom <ROM>]", 0), 0u);
}

TEST_F(ProgramTest, ReportRunWritesDefaultsLogAndArchive) {
    for (int i = 0; i < 11; i++) {
        const ProgramRun r = App({"--report", "why " + std::to_string(i)}, env(), false).wait();
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // The report's path reaches the caller although the log took over standard output.
        ASSERT_EQ(r.out.rfind((data() / "reports" / "report-").string(), 0), 0u) << r.out;
        const fs::path report = r.out.substr(0, r.out.size() - 1);
        EXPECT_TRUE(fs::exists(report));
        EXPECT_NE(zip_entry(report, "report.txt").find("Why:         why " + std::to_string(i) + "\n"), std::string::npos);
        if (i == 0) {
            const auto names = zip_names(report);
            EXPECT_NE(std::find(names.begin(), names.end(), "logs/last-run.log"), names.end());
            EXPECT_NE(std::find(names.begin(), names.end(), "settings.json"), names.end());
        }
    }
    EXPECT_EQ(files_in(data() / "reports").size(), 10u);
    EXPECT_TRUE(fs::exists(data() / "settings.json"));
    const std::string log = kit::read_file(data() / "logs" / "last-run.log");
    EXPECT_EQ(log.rfind("== ", 0), 0u) << log;
    EXPECT_NE(log.find(" --report why 10\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Report: wrote "), std::string::npos);
    EXPECT_FALSE(fs::exists(data() / "session-running"));
}

TEST_F(ProgramTest, NoImageAnywhereIsFatal) {
    const ProgramRun r = App({}, env(), false).wait();
    EXPECT_EQ(r.exit_code, 1);
    const std::string log = kit::read_file(data() / "logs" / "last-run.log");
    EXPECT_NE(log.find("No ROM yet. Put your NTSC-U 1.0 Morva Quennith ROM (.z64) in the ROMs folder"), std::string::npos)
        << log;
    EXPECT_EQ(r.err, "") << "standard error that is no terminal gets no copy of the log";
}

// Started from a terminal, the player sees every line of the log there as it is written, up
// to the failure or the crash that ends the run; the log file holds exactly the same bytes.
TEST_F(ProgramTest, FromATerminalTheLogIsShownThereToo) {
    const std::string digest = make_image(home / "game.z64");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* entry;
        const char* last_words;
    };
    const Case cases[] = {
        {"no image", {}, "wait", "No ROM yet."},
        {"crash", {"--rom", (home / "game.z64").string()}, "crash", "Morva Velmaran ran into a problem and has to close."},
    };
    for (const Case& c : cases) {
        fs::remove_all(data());
        int terminal = -1, child_side = -1;
        ASSERT_EQ(openpty(&terminal, &child_side, nullptr, nullptr, nullptr), 0);
        termios raw{};
        tcgetattr(child_side, &raw);
        cfmakeraw(&raw);  // bytes as written, no line-ending translation
        tcsetattr(child_side, TCSANOW, &raw);
        App app(c.args, env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_TEST_ENTRY", c.entry}}), false, child_side);
        ::close(child_side);
        // Read until the program has ended (every writer gone): what the terminal shows is
        // compared only once the program has written all it will.
        std::string shown;
        bool ended = false;
        const auto give_up = std::chrono::steady_clock::now() + kProgramEnds;
        while (std::chrono::steady_clock::now() < give_up) {
            pollfd p{terminal, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[4096];
                const ssize_t n = ::read(terminal, buf, sizeof buf);
                if (n <= 0) {
                    ended = true;  // every writer gone: the program has ended
                    break;
                }
                shown.append(buf, static_cast<std::size_t>(n));
            }
        }
        ::close(terminal);
        EXPECT_TRUE(ended) << c.name << ": the program still ran after " << kProgramEnds.count() << " s; the terminal showed:\n"
                           << shown;
        const ProgramRun r = app.wait();
        EXPECT_EQ(r.exit_code, 1) << c.name;
        const std::string log = kit::read_file(data() / "logs" / "last-run.log");
        EXPECT_NE(log.find(c.last_words), std::string::npos) << c.name << "\n" << log;
        EXPECT_EQ(shown, log) << c.name;
    }
}

// How long a windowed program may take to end after Shift+Esc: one that has just started may
// still be building its shader pipelines on the software device, and it ends once they are
// built, which beside other device tests can take a minute or more.
constexpr auto kWindowedExit = 150s;

ProgramRun ProgramTest::end_with_shift_escape(App& app, const std::string& window) {
    const auto deadline = std::chrono::steady_clock::now() + kWindowedExit;
    while (std::chrono::steady_clock::now() < deadline) {
        sh("xdotool windowactivate --sync " + window + " 2>/dev/null; xdotool key --window " + window + " shift+Escape 2>/dev/null");
        for (int i = 0; i < 50 && !app.ended(); i++) std::this_thread::sleep_for(100ms);
        if (app.ended()) break;
    }
    return app.wait(1ms);
}

TEST_F(ProgramTest, PlaysUntilShiftEscapeInAWindow) {
    MORVA_START_TEST_DISPLAY(video);
    const std::string digest = make_image(home / "game.z64");
    fs::create_directories(data());
    kit::write_file(data() / "session-running", "then\n");  // a stale marker: the last run didn't end
    const Windowed w = start_windowed({"--rom", (home / "game.z64").string()},
                                      env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_WINDOW_TITLE", "Morva Test Window"}}),
                                      "Morva Test Window");
    ASSERT_FALSE(w.window.empty()) << kit::read_file(data() / "logs" / "last-run.log");
    const std::string geometry = sh("xdotool getwindowgeometry " + w.window);
    EXPECT_NE(geometry.find("1280x960"), std::string::npos) << geometry;
    const ProgramRun r = end_with_shift_escape(*w.app, w.window);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string log = kit::read_file(data() / "logs" / "last-run.log");
    EXPECT_NE(log.find("Stored the NTSC-U 1.0 ROM.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Session: The last session didn't close properly (it froze, or was closed by force): report "
                       "written\n"),
              std::string::npos)
        << log;
    const auto game = log.find("Game: Morva Quennith (NTSC-U 1.0)\n");
    const auto sdl = log.find("Start: SDL ready at ");
    const auto renderer = log.find("Start: renderer ready at ");
    ASSERT_NE(game, std::string::npos);
    ASSERT_NE(sdl, std::string::npos);
    ASSERT_NE(renderer, std::string::npos) << log;
    EXPECT_LT(game, sdl);
    EXPECT_LT(sdl, renderer);
    EXPECT_FALSE(fs::exists(data() / "session-running"));
}

TEST_F(ProgramTest, ShowsTheGamesVideoInterfacePictureInTheWindow) {
    MORVA_START_TEST_DISPLAY(video);
    const std::string digest = make_image(home / "game.z64");
    const Windowed w = start_windowed(
        {"--rom", (home / "game.z64").string()},
        env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_WINDOW_TITLE", "Morva Picture Window"}, {"MORVA_TEST_ENTRY", "vi-picture"}}),
        "Morva Picture Window");
    ASSERT_FALSE(w.window.empty()) << kit::read_file(data() / "logs" / "last-run.log");
    // The 1280 x 960 window holds the 320 x 240 picture four times over, from its corner.
    const auto mismatches = [](const rhitest::WindowPicture& p) {
        if (p.width != 1280 || p.height != 960) return -1;
        int bad = 0;
        for (uint32_t y = 4; y < rgba5551::height; y += 8)
            for (uint32_t x = 4; x < rgba5551::width; x += 8)
                bad += p.at(x * 4 + 2, y * 4 + 2) != rgba5551::rgba(rgba5551::texel(x, y));
        return bad;
    };
    // The game presents every frame: raising the window is all a refresh takes. The first frame
    // waits for the renderer's pipelines, which a software device under load is slow to build.
    const rhitest::WindowPicture shown = rhitest::captureWindowWhen(
        std::stoull(w.window), [&](const rhitest::WindowPicture& p) { return mismatches(p) == 0; }, 150000,
        [] { std::this_thread::sleep_for(50ms); });
    rhitest::savePicture("program_vi_picture.png", shown);
    EXPECT_EQ(mismatches(shown), 0) << kit::read_file(data() / "logs" / "last-run.log");
    const ProgramRun r = end_with_shift_escape(*w.app, w.window);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// The stand-in game's graphics task draws an F3DEX2 list through the real renderer: its
// microcode is known by the row the program adds, the frame is drawn on the device, and the
// present puts the picture where the video interface pass places it in the window: the whole
// 4:3 window for the 4:3 picture, a 16:9 band with black above and below by default. Samples
// clearly inside the triangle's coverage show its shade, those clearly outside it the green
// fill, and the window beside the picture is black.
//
// A picture wider than the game's holds the game's full-width view stretched as long as
// perspective projections are not narrowed for it, and unstretched once they are: samples
// where the two coverages differ are not checked.
//
// Each aspect is a case of its own, its own entry: a program that sets up its renderer on the
// software device beside a full test run may take minutes to show its first frame.
struct TriangleAspect {
    const char* aspect;  // the setting; null: the default
    float pictureAspect;
    const char* png;
    const char* title;  // the window's, no part of another's: the cases may run side by side
};

class ProgramTriangleTest : public ProgramTest {
protected:
    void expectTriangleShown(const TriangleAspect& c);
};

TEST_F(ProgramTriangleTest, DrawsTheTriangleOfAnF3DEX2TaskInTheWindowAt4To3) {
    MORVA_START_TEST_DISPLAY(video);
    expectTriangleShown({"4:3", 4.0f / 3.0f, "program_f3dex2_triangle_4_3.png", "Morva Triangle at 4 by 3"});
}

TEST_F(ProgramTriangleTest, DrawsTheTriangleOfAnF3DEX2TaskInTheWindowAtTheDefaultAspect) {
    MORVA_START_TEST_DISPLAY(video);
    expectTriangleShown({nullptr, 16.0f / 9.0f, "program_f3dex2_triangle_16_9.png", "Morva Triangle at the default aspect"});
}

void ProgramTriangleTest::expectTriangleShown(const TriangleAspect& c) {
    const std::string digest = make_image(home / "game.z64");
    if (c.aspect != nullptr) {
        fs::create_directories(data());
        kit::write_file(data() / "settings.json", std::string("{\"graphics\": {\"aspect\": \"") + c.aspect + "\"}}\n");
    }
    const Windowed w = start_windowed(
        {"--rom", (home / "game.z64").string()},
        env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_WINDOW_TITLE", c.title}, {"MORVA_TEST_ENTRY", "triangle"}}), c.title);
    ASSERT_FALSE(w.window.empty()) << kit::read_file(data() / "logs" / "last-run.log");

    struct Counts {
        int inside = 0, outside = 0, beside = 0, wrong = 0;
    };
    const auto check = [&](const rhitest::WindowPicture& p) {
        Counts n;
        // The picture's source size is the game's 320 x 240 widened to the picture's aspect.
        const float widen = c.pictureAspect / (4.0f / 3.0f);
        const Prism::VideoInterfacePlacement placement = Prism::VideoInterfacePass::computeViewport(
            p.width, p.height, kit::lowResolutionVI(triangle_frame::kColorImage), {widen, 1.0f, 1.0f, 1.0f}, 1, true);
        if (p.pixels.empty() || !placement.drawable) {
            n.wrong = -1;
            return n;
        }
        const rhi::RenderViewport& v = placement.viewport;
        const float pixel = v.height / 240.0f;  // window pixels per game line
        for (uint32_t y = 2; y < p.height; y += 7) {
            for (uint32_t x = 2; x < p.width; x += 7) {
                const uint32_t got = p.at(x, y) & 0xFFFFFFu;
                const float wx = x + 0.5f, wy = y + 0.5f;
                if (wx < v.x || wy < v.y || wx >= v.x + v.width || wy >= v.y + v.height) {
                    n.beside++;
                    n.wrong += got != 0;
                    continue;
                }
                const float gy = (wy - v.y) / pixel;
                const float stretched = (wx - v.x) / (v.width / 320.0f);
                const float unstretched = 160.0f + (wx - v.x - v.width / 2) / pixel;
                // Filtering and edge rules may blend a pixel or two along the edges.
                if (!triangle_frame::clearOfEdges(stretched, gy, 1.0f) || !triangle_frame::clearOfEdges(unstretched, gy, 1.0f)) continue;
                const bool in = triangle_frame::inside(stretched, gy);
                if (in != triangle_frame::inside(unstretched, gy)) continue;
                (in ? n.inside : n.outside)++;
                n.wrong += got != ((in ? triangle_frame::shadeRGBA() : triangle_frame::fillRGBA()) & 0xFFFFFFu);
            }
        }
        return n;
    };
    // The first frame waits for the renderer's pipelines, which a software device on a
    // machine busy with other work has taken more than four minutes to build; then the game
    // presents every frame.
    const rhitest::WindowPicture shown = rhitest::captureWindowWhen(
        std::stoull(w.window), [&](const rhitest::WindowPicture& p) { return check(p).wrong == 0; }, 540000,
        [] { std::this_thread::sleep_for(50ms); });
    rhitest::savePicture(c.png, shown);
    const Counts n = check(shown);
    const std::string log = kit::read_file(data() / "logs" / "last-run.log");
    EXPECT_EQ(n.wrong, 0) << c.png << ": " << n.inside << " inside, " << n.outside << " outside, " << n.beside << " beside\n"
                          << log;
    EXPECT_GT(n.inside, 1000) << c.png;
    EXPECT_GT(n.outside, 3000) << c.png;
    if (c.pictureAspect > 1.5f) {
        EXPECT_GT(n.beside, 3000) << c.png << ": black above and below";
    }
    const ProgramRun r = end_with_shift_escape(*w.app, w.window);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("Unable to find a matching GBI"), std::string::npos) << r.err;
}

// The fair-play rules screen drawn by the real menu kit over a stand-in title, through the
// real renderer: the window read back shows the panel's body, rails and bars, the rows' names
// and their toggles (gold "On", grey "Off") where the screen lays them out, placed in the
// window by the video interface pass.
TEST_F(ProgramTest, ShowsTheFairPlayRulesScreenOverTheTitle) {
    MORVA_START_TEST_DISPLAY(video);
    const std::string digest = make_image(home / "game.z64");
    fs::create_directories(data());
    kit::write_file(data() / "settings.json", "{\"graphics\": {\"aspect\": \"4:3\"}}\n");
    const char* title = "Morva Fair Play Screen";
    const Windowed w = start_windowed({"--rom", (home / "game.z64").string()},
                                      env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_WINDOW_TITLE", title}, {"MORVA_TEST_ENTRY", "fair-play"}}),
                                      title);
    ASSERT_FALSE(w.window.empty()) << kit::read_file(data() / "logs" / "last-run.log");
    const std::vector<fairplay_standin::Sample> model = fairplay_standin::model();
    // The mismatches of a picture against the model, each named; one "no picture" when there
    // is none to compare.
    const auto mismatches = [&](const rhitest::WindowPicture& p) {
        std::vector<std::string> bad;
        const Prism::VideoInterfacePlacement placement = Prism::VideoInterfacePass::computeViewport(
            p.width, p.height, kit::lowResolutionVI(0x200000), {1.0f, 1.0f, 1.0f, 1.0f}, 1, true);
        if (p.pixels.empty() || !placement.drawable) return std::vector<std::string>{"no picture"};
        const rhi::RenderViewport& v = placement.viewport;
        for (const auto& s : model) {
            const uint32_t got = p.at(static_cast<uint32_t>(v.x + s.x / 320.0f * v.width),
                                      static_cast<uint32_t>(v.y + s.y / 240.0f * v.height));
            // A 16-bit framebuffer keeps five bits a channel.
            const int want[3] = {int(s.rgb >> 16 & 255), int(s.rgb >> 8 & 255), int(s.rgb & 255)};
            const int have[3] = {int(got & 255), int(got >> 8 & 255), int(got >> 16 & 255)};
            for (int c = 0; c < 3; c++)
                if (std::abs(want[c] - have[c]) > 8) {
                    char line[160];
                    std::snprintf(line, sizeof line, "%s at (%.1f, %.1f): %06x, not %06x", s.what, s.x, s.y,
                                  have[0] << 16 | have[1] << 8 | have[2], s.rgb);
                    bad.push_back(line);
                    break;
                }
        }
        return bad;
    };
    const rhitest::WindowPicture shown = rhitest::captureWindowWhen(
        std::stoull(w.window), [&](const rhitest::WindowPicture& p) { return mismatches(p).empty(); }, 540000,
        [] { std::this_thread::sleep_for(50ms); });
    rhitest::savePicture("fair_play.png", shown);
    std::string report;
    for (const auto& line : mismatches(shown)) report += line + "\n";
    EXPECT_EQ(report, "") << kit::read_file(data() / "logs" / "last-run.log");
    const ProgramRun r = end_with_shift_escape(*w.app, w.window);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(ProgramTest, ACrashInTheGameWritesTheNoteAndAReport) {
    const std::string digest = make_image(home / "game.z64");
    const ProgramRun r = App({"--rom", (home / "game.z64").string()},
                      env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_TEST_ENTRY", "crash"}}), false)
                      .wait();
    const auto [note, report] = expect_crash_ended(r, ", writing address 0x10\n");
    ASSERT_FALSE(report.empty());

    // The crashed run's log holds the whole story, in order: its start, the note, the report
    // and the message to the player; the report carries that log.
    const std::string log = kit::read_file(data() / "logs" / "last-run.log");
    EXPECT_EQ(log.rfind("== ", 0), 0u) << log;
    EXPECT_NE(log.find(" --rom "), std::string::npos) << log;
    const auto crash = log.find(note);
    const auto wrote = log.find("Report: wrote " + report.string() + "\n");
    const auto message = log.find("Morva Velmaran ran into a problem and has to close.\n\nA problem report was saved:\n" +
                                  report.string() + "\n");
    ASSERT_NE(crash, std::string::npos) << log;
    ASSERT_NE(wrote, std::string::npos) << log;
    ASSERT_NE(message, std::string::npos) << log;
    EXPECT_LT(crash, wrote);
    EXPECT_LT(wrote, message);
    EXPECT_EQ(log.find("\n== "), std::string::npos) << "one run's log: " << log;
    EXPECT_NE(zip_entry(report, "logs/last-run.log").find("CRASH (exception 0xC0000005)"), std::string::npos);
    EXPECT_FALSE(fs::exists(data() / "logs" / "previous-run.log"));

    // The next start keeps that log whole as the previous run's.
    const ProgramRun next = App({}, env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_TEST_ENTRY", "quit"}}), false).wait();
    EXPECT_EQ(next.exit_code, 0) << kit::read_file(data() / "logs" / "last-run.log");
    EXPECT_EQ(kit::read_file(data() / "logs" / "previous-run.log"), log);
}

// The last line of a log ("" for none) that another thread of the program may not have written
// after it: the updater checks for updates on a thread of its own, and its lines ("Updates: ")
// may land before or after a fatal line of the game's thread, so they are left out.
std::string last_line(const std::string& log) {
    std::string last;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.rfind("Updates: ", 0) != 0) last = line;
        start = end + 1;
    }
    return last;
}

// Every fatal exit raised while the game and the runtime's threads run ends as itself: its
// text last in the log (but for the updater's lines), exit code 1, no crash note, no report and no session marker.
TEST_F(ProgramTest, FatalExitsWhileTheGameRunsEndAsThemselves) {
    const std::string digest = make_image(home / "game.z64");
    struct Case {
        const char* mode;
        std::string line;  // the log's last line, or its beginning when `prefix`
        bool prefix = false;
        const char* audio_driver = "dummy";
    };
    const Case cases[] = {
        {"lookup", "Failed to find function at 0x80000402"},
        {"fatal", "Stand-in stop 7"},
        {"switch", "Switch-case out of bounds in func_8007FDF8 at 0x8007FE00 for jump table at 0x800D1230"},
        {"break", "Encountered break at original vram 0x80012340"},
        {"task", "Unknown RSP task type 3: ucode 0x80123450, ucode_data 0x00000000, data_ptr 0x00000000"},
        {"audio", "Error creating SDL audio converter: ", true},
        {"wait", "SDL error opening audio device: ", true, "no-such-driver"},
    };
    bool stored = false;
    for (const Case& c : cases) {
        // The image is stored by the first run; the others start from the stored copy.
        const ProgramRun r = App(stored ? std::vector<std::string>{} : std::vector<std::string>{"--rom", (home / "game.z64").string()},
                                 env({{"MORVA_TEST_DIGEST", digest},
                                      {"MORVA_TEST_ENTRY", c.mode},
                                      {"SDL_AUDIODRIVER", c.audio_driver}}),
                                 false)
                                 .wait();
        stored = true;
        const std::string log = kit::read_file(data() / "logs" / "last-run.log");
        EXPECT_EQ(r.exit_code, 1) << c.mode << "\n" << log;
        const std::string last = last_line(log);
        if (c.prefix) {
            EXPECT_EQ(last.rfind(c.line, 0), 0u) << c.mode << "\n" << log;
            EXPECT_GT(last.size(), c.line.size()) << c.mode;
        } else {
            EXPECT_EQ(last, c.line) << c.mode << "\n" << log;
        }
        EXPECT_EQ(log.find("CRASH"), std::string::npos) << c.mode << "\n" << log;
        EXPECT_FALSE(fs::exists(data() / "game-crash.txt")) << c.mode;
        EXPECT_TRUE(files_in(data() / "reports").empty()) << c.mode;
        EXPECT_FALSE(fs::exists(data() / "session-running")) << c.mode;
    }
}

// A stack overflow on the game thread reaches the crash handler like any other fault.
TEST_F(ProgramTest, AStackOverflowOnTheGameThreadIsACrash) {
    const std::string digest = make_image(home / "game.z64");
    const ProgramRun r = App({"--rom", (home / "game.z64").string()},
                             env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_TEST_ENTRY", "overflow"}}), false)
                             .wait();
    expect_crash_ended(r, ", writing address 0x");
}

TEST_F(ProgramTest, AFreezeIsNotedOnceWithItsEnd) {
    const std::string digest = make_image(home / "game.z64");
    App app({"--rom", (home / "game.z64").string()},
            env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_TEST_ENTRY", "freeze"}, {"MORVA_TEST_FREEZE_MS", "1000"}}),
            false);
    // Frames stop after half a second for three seconds: one freeze note a second after the
    // last frame, one "over" line when frames come again. The program is then ended from
    // outside (the test game never quits by itself).
    // A loaded machine may start the program slowly: wait for the "over" line.
    const std::string hang = text_once_it_holds(data() / "logs" / "hang.txt", "FREEZE over at ");
    app.wait(1ms);  // ends it
    EXPECT_NE(hang.find("FREEZE at "), std::string::npos) << hang;
    EXPECT_NE(hang.find("Last state: test game\n"), std::string::npos) << hang;
    EXPECT_EQ(hang.find("FREEZE at ", hang.find("FREEZE at ") + 1), std::string::npos) << "one note";
    EXPECT_NE(hang.find("FREEZE over at "), std::string::npos) << hang;
}

// A second program started on a data folder another one is using is refused before it touches
// anything there (not the first one's log, settings or saves); once the first has ended, the
// folder is free again.
TEST_F(ProgramTest, ASecondProgramOnTheSameDataFolderIsRefused) {
    const std::string digest = make_image(home / "game.z64");
    App first({"--rom", (home / "game.z64").string()}, env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_TEST_ENTRY", "wait"}}), false);
    // A loaded machine may start the program slowly: wait for its game.
    const std::string log = text_once_it_holds(data() / "logs" / "last-run.log", "Game: ");
    ASSERT_NE(log.find("Game: "), std::string::npos) << log;

    const ProgramRun second = App({}, env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_TEST_ENTRY", "quit"}}), false).wait();
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.err, "Morva Velmaran is already running on the data folder " + data().string() + ": close it first.\n");
    EXPECT_EQ(kit::read_file(data() / "logs" / "last-run.log").rfind(log, 0), 0u) << "the first program's log is its own";
    EXPECT_FALSE(fs::exists(data() / "logs" / "previous-run.log"));

    first.wait(1ms);  // ends it
    const ProgramRun third = App({}, env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_TEST_ENTRY", "quit"}}), false).wait();
    EXPECT_EQ(third.exit_code, 0) << third.err;
}

// A data folder the program may not write (its mod folders not made yet): one line says the
// mods are off, and the game still starts and ends as it should; so it does when the folder
// cannot even be locked.
TEST_F(ProgramTest, AReadOnlyDataFolderLeavesTheGameWithoutModsNotWithoutAStart) {
    const std::string digest = make_image(home / "game.z64");
    const ProgramRun setup = App({"--rom", (home / "game.z64").string()},
                                 env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_TEST_ENTRY", "quit"}}), false)
                                 .wait();
    ASSERT_EQ(setup.exit_code, 0) << setup.err;
    fs::remove_all(data() / "mods");
    fs::remove_all(data() / "mod_config");
    // Read-only to the program: to root's program run as nobody, everything root made is; to
    // anyone else's, a folder without write permission is.
    const bool root = getuid() == 0;
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
        fs::permissions(entry.path(), fs::perms::others_read | fs::perms::group_read | (entry.is_directory() ? fs::perms::others_exec | fs::perms::group_exec : fs::perms::none),
                        fs::perm_options::add);
    }
    fs::permissions(home.path(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    if (!root) fs::permissions(data(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    const ProgramRun r =
        App({}, env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_TEST_ENTRY", "quit"}}), false, -1, true).wait();
    fs::permissions(data(), fs::perms::owner_all, fs::perm_options::add);
    const std::string shown = r.out + r.err;
    EXPECT_EQ(r.exit_code, 0) << shown;
    EXPECT_NE(shown.find("Mods: cannot make " + (data() / "mods").string() + " (Permission denied); no mods this time\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("CRASH"), std::string::npos) << shown;
    EXPECT_FALSE(fs::exists(data() / "mods"));
    // The lock file there, though read-only, still locks the folder: nothing is said of it.
    EXPECT_EQ(shown.find("Data folder: "), std::string::npos) << shown;

    // Without its lock file such a folder cannot be locked: one line says so, and the game
    // still starts.
    fs::remove(data() / "instance.lock");
    if (!root) fs::permissions(data(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    const ProgramRun unlocked =
        App({}, env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_TEST_ENTRY", "quit"}}), false, -1, true).wait();
    fs::permissions(data(), fs::perms::owner_all, fs::perm_options::add);
    const std::string said = unlocked.out + unlocked.err;
    EXPECT_EQ(unlocked.exit_code, 0) << said;
    const auto line = said.find("Data folder: cannot open " + (data() / "instance.lock").string() + ": ");
    ASSERT_NE(line, std::string::npos) << said;
    EXPECT_NE(said.substr(line, said.find('\n', line) + 1 - line)
                  .find("; a second copy of the game on this folder would not be noticed\n"),
              std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(data() / "instance.lock"));
}

// A data folder that is read-only from the first start: it holds only what the player brings
// (the settings and the stored cartridge image) and nothing the program makes, not even its
// saves folder. One line says the game cannot save there, and the game starts and ends as it
// should, without a crash.
TEST_F(ProgramTest, ADataFolderReadOnlyFromTheStartPlaysWithoutSaving) {
    const std::string digest = make_image(home / "game.z64");
    const ProgramRun setup = App({"--rom", (home / "game.z64").string()},
                                 env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_TEST_ENTRY", "quit"}}), false)
                                 .wait();
    ASSERT_EQ(setup.exit_code, 0) << setup.err;
    // Everything the program made goes: the folder is as the player set it up.
    for (const auto& entry : files_in(data())) {
        const std::string name = entry.filename().string();
        if (name != "settings.json" && entry.extension() != ".z64") fs::remove_all(entry);
    }
    ASSERT_FALSE(fs::exists(data() / "saves"));
    const bool root = getuid() == 0;
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
        fs::permissions(entry.path(), fs::perms::others_read | fs::perms::group_read | (entry.is_directory() ? fs::perms::others_exec | fs::perms::group_exec : fs::perms::none),
                        fs::perm_options::add);
    }
    fs::permissions(home.path(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    if (!root) fs::permissions(data(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    const ProgramRun r =
        App({}, env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_TEST_ENTRY", "quit"}}), false, -1, true).wait();
    fs::permissions(data(), fs::perms::owner_all, fs::perm_options::add);
    const std::string shown = r.out + r.err;
    EXPECT_EQ(r.exit_code, 0) << shown;
    EXPECT_NE(shown.find("Saves: cannot make " + (data() / "saves").string() + " (Permission denied); nothing is saved this time\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("CRASH"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("filesystem error"), std::string::npos) << shown;
    EXPECT_FALSE(fs::exists(data() / "saves"));
}

// The overlay pass after the game's frame: with overscan borders on, the window shows black
// bands 16 game pixels wide at the sides and 12 high at the top and bottom, three built-in
// pictures at their places, and the triangle frame elsewhere. Samples next to an edge of a
// band, a picture's texel or the triangle are not checked (filtering may blend them).
TEST_F(ProgramTriangleTest, OverlayPassDrawsBordersAndPicturesOverTheFrame) {
    MORVA_START_TEST_DISPLAY(video);
    const std::string digest = make_image(home / "game.z64");
    fs::create_directories(data());
    kit::write_file(data() / "settings.json", "{\"graphics\": {\"aspect\": \"4:3\", \"overscan_borders\": true}}\n");
    const char* title = "Morva Overlay frame";
    const Windowed w = start_windowed({"--rom", (home / "game.z64").string()},
                                      env({{"MORVA_TEST_DIGEST", digest}, {"MORVA_WINDOW_TITLE", title}, {"MORVA_TEST_ENTRY", "overlay"}}),
                                      title);
    ASSERT_FALSE(w.window.empty()) << kit::read_file(data() / "logs" / "last-run.log");

    // The model of one game pixel: 0 black, else RGBA8 (alpha dropped); none when unsure.
    const auto widen = [](uint32_t v5) { return (v5 << 3) | (v5 >> 2); };
    const auto texel_rgb = [&](uint16_t t) { return widen(t >> 11 & 31) | widen(t >> 6 & 31) << 8 | widen(t >> 1 & 31) << 16; };
    const auto model = [&](float gx, float gy) -> std::optional<uint32_t> {
        const float m = 1.0f;
        auto near = [&](float v, float edge) { return v > edge - m && v < edge + m; };
        if (near(gx, 16) || near(gx, 304) || near(gy, 12) || near(gy, 228)) return std::nullopt;
        if (gx < 16 || gx >= 304 || gy < 12 || gy >= 228) return 0u;
        for (const overlay_pictures::Picture& p : overlay_pictures::kPictures) {
            const morva::UiArt& art = morva::ui_art(morva::ui_art_index(p.name));
            const float lx = gx - p.x, ly = gy - p.y;
            if (lx <= -m || ly <= -m || lx >= art.width + m || ly >= art.height + m) continue;
            // Inside or beside the picture: only texels whose neighbours all match are sure.
            std::optional<uint16_t> texel;
            for (const float dx : {-m, 0.0f, m})
                for (const float dy : {-m, 0.0f, m}) {
                    const float sx = lx + dx, sy = ly + dy;
                    const bool in = sx >= 0 && sy >= 0 && sx < art.width && sy < art.height;
                    uint16_t t = 0;
                    if (in) t = art.pixels[uint32_t(sy) * art.width + uint32_t(sx)];
                    if (!(t & 1)) return std::nullopt;  // the frame shows through: not checked
                    if (texel && *texel != t) return std::nullopt;
                    texel = t;
                }
            return texel_rgb(*texel);
        }
        if (!triangle_frame::clearOfEdges(gx, gy, 1.0f)) return std::nullopt;
        return (triangle_frame::inside(gx, gy) ? triangle_frame::shadeRGBA() : triangle_frame::fillRGBA()) & 0xFFFFFFu;
    };
    struct Counts {
        int band = 0, picture = 0, frame = 0, wrong = 0;
    };
    std::set<uint32_t> picture_colours;
    for (const overlay_pictures::Picture& p : overlay_pictures::kPictures) {
        const morva::UiArt& art = morva::ui_art(morva::ui_art_index(p.name));
        for (uint32_t i = 0; i < uint32_t(art.width) * art.height; i++)
            if (art.pixels[i] & 1) picture_colours.insert(texel_rgb(art.pixels[i]));
    }
    const auto check = [&](const rhitest::WindowPicture& p) {
        Counts n;
        const Prism::VideoInterfacePlacement placement = Prism::VideoInterfacePass::computeViewport(
            p.width, p.height, kit::lowResolutionVI(triangle_frame::kColorImage), {1.0f, 1.0f, 1.0f, 1.0f}, 1, true);
        if (p.pixels.empty() || !placement.drawable) {
            n.wrong = -1;
            return n;
        }
        const rhi::RenderViewport& v = placement.viewport;
        for (uint32_t y = 1; y < p.height; y += 3)
            for (uint32_t x = 1; x < p.width; x += 3) {
                const float wx = x + 0.5f, wy = y + 0.5f;
                if (wx < v.x || wy < v.y || wx >= v.x + v.width || wy >= v.y + v.height) continue;
                const float gx = (wx - v.x) / (v.width / 320.0f), gy = (wy - v.y) / (v.height / 240.0f);
                const std::optional<uint32_t> want = model(gx, gy);
                if (!want) continue;
                const uint32_t got = p.at(x, y) & 0xFFFFFFu;
                const bool picture = *want != 0 && picture_colours.count(*want) && *want != (triangle_frame::fillRGBA() & 0xFFFFFFu);
                (*want == 0 ? n.band : picture ? n.picture : n.frame)++;
                if (!picture) {
                    n.wrong += got != *want;
                    continue;
                }
                // A picture's texel passes the combiner (times the white primitive colour) and a
                // 16-bit framebuffer: each channel within one five-bit step.
                for (const int shift : {0, 8, 16}) {
                    const int a = int(got >> shift & 0xFF), b = int(*want >> shift & 0xFF);
                    if (std::abs(a - b) > 9) {
                        n.wrong++;
                        break;
                    }
                }
            }
        return n;
    };
    const rhitest::WindowPicture shown = rhitest::captureWindowWhen(
        std::stoull(w.window), [&](const rhitest::WindowPicture& p) { return check(p).wrong == 0; }, 540000,
        [] { std::this_thread::sleep_for(50ms); });
    rhitest::savePicture("program_overlay_pass.png", shown);
    const Counts n = check(shown);
    EXPECT_EQ(n.wrong, 0) << n.band << " band, " << n.picture << " picture, " << n.frame << " frame\n"
                          << kit::read_file(data() / "logs" / "last-run.log");
    EXPECT_GT(n.band, 500);
    EXPECT_GT(n.picture, 100);
    EXPECT_GT(n.frame, 1000);
    const ProgramRun r = end_with_shift_escape(*w.app, w.window);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
