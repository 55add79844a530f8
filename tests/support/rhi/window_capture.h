#pragma once
// What an X11 window shows, read back from the X server (XGetImage), for tests that check a
// presented picture pixel by pixel; and a PNG of it for a person to look at.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rhitest {

// One RGBA8 value per pixel, R in the low byte (as rgba() of rhi_fixture.h builds them).
struct WindowPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// The window's contents; empty when the window cannot be read. `display` and `window` are
// the X11 Display* and Window of an rhi::RenderWindow.
WindowPicture captureWindow(void* display, uint64_t window);
// Captures until `ready` accepts the picture or `timeoutMs` passes (the X server shows a
// present asynchronously); the last capture either way. Tests share one display, where other
// tests' windows may lie over this one and nothing keeps what they covered: each attempt
// raises the window, then calls `refresh` (which should make the program present again).
// Attempts on one display take turns (a lock file per display, across processes).
WindowPicture captureWindowWhen(void* display, uint64_t window, const std::function<bool(const WindowPicture&)>& ready,
                                int timeoutMs = 5000, const std::function<void()>& refresh = nullptr);
// The same for a window of another process on the default display (DISPLAY), by its id.
WindowPicture captureWindowWhen(uint64_t window, const std::function<bool(const WindowPicture&)>& ready, int timeoutMs = 5000,
                                const std::function<void()>& refresh = nullptr);
// Writes the picture as a PNG in the current folder (the test's run folder).
bool savePicture(const std::string& name, const WindowPicture& picture);

}  // namespace rhitest
