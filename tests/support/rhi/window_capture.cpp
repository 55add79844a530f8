/*
 * Reads a window's pixels back through Xlib as RGBA8 values, once or repeatedly until a caller's
 * test accepts them. The repeated form raises the window, lets the program draw again and
 * captures, all under a lock file shared by the processes on that display. The overload without a
 * display opens a connection of its own and hands over to the other. An empty picture stands for a
 * failed read throughout.
 */
#include "window_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstring>
#include "picture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace rhitest {

WindowPicture captureWindow(void* displayPointer, uint64_t window) {
    WindowPicture picture;
    Display* display = static_cast<Display*>(displayPointer);
    if (display == nullptr || window == 0) return picture;
    // Waits until the server has handled this connection's earlier requests, so that the size and
    // the image reflect them.
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, Window(window), &attributes)) return picture;
    XImage* image = XGetImage(display, Window(window), 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return picture;
    picture.width = uint32_t(attributes.width);
    picture.height = uint32_t(attributes.height);
    picture.pixels.resize(size_t(picture.width) * picture.height);
    // Moves a channel down to bit 0 and scales it to 0..255. For mask 0xF800 the shift is 11 and
    // bits is 31, so pixel 0x8000 gives 16 * 255 / 31 = 131. A zero mask must return early, since
    // the shift loop would find no set bit to stop at.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0) return 0u;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) shift++;
        const unsigned long bits = mask >> shift;
        return uint32_t(((pixel >> shift) & bits) * 255u / bits);
    };
    for (uint32_t y = 0; y < picture.height; y++) {
        for (uint32_t x = 0; x < picture.width; x++) {
            const unsigned long p = XGetPixel(image, int(x), int(y));
            picture.pixels[size_t(y) * picture.width + x] =
                channel(p, image->red_mask) | channel(p, image->green_mask) << 8 | channel(p, image->blue_mask) << 16 | 0xFF000000u;
        }
    }
    XDestroyImage(image);
    return picture;
}

namespace {

// Tests of several processes share one display, and windows of the same size open at the same
// place: two that each raise their window to read it back would take turns covering each
// other. One lock file per display makes each attempt (raise, refresh, read) one at a time.
class DisplayReadLock {
public:
    explicit DisplayReadLock(Display* display) {
        std::string name = display != nullptr ? DisplayString(display) : "none";
        // These characters are replaced to keep the name a single plain file name: display ":0.0"
        // becomes "_0_0".
        for (char& c : name) {
            if (c == ':' || c == '.' || c == '/') c = '_';
        }
        fd_ = ::open(("/tmp/morva-window-read" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~DisplayReadLock() {
        // Closing the descriptor drops the lock. The file itself stays, so that later processes
        // lock the same one.
        if (fd_ >= 0) ::close(fd_);
    }
    DisplayReadLock(const DisplayReadLock&) = delete;
    DisplayReadLock& operator=(const DisplayReadLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

WindowPicture captureWindowWhen(void* displayPointer, uint64_t window, const std::function<bool(const WindowPicture&)>& ready,
                                int timeoutMs, const std::function<void()>& refresh) {
    Display* display = static_cast<Display*>(displayPointer);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        WindowPicture picture;
        {
            // Held from the raise to the capture, so no other holder can cover the window in
            // between; the scope ends before the sleep below to give others a turn.
            const DisplayReadLock lock(display);
            if (display != nullptr && window != 0) {
                XRaiseWindow(display, Window(window));
                XSync(display, False);
            }
            // Comes after the raise, because what was drawn while the window was covered may be
            // lost. The pause gives the new present time to reach the screen.
            if (refresh) {
                refresh();
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            picture = captureWindow(display, window);
        }
        // The deadline is checked after a capture, so even a timeout of 0 makes one attempt.
        // `ready` is not called with an empty picture.
        if ((!picture.pixels.empty() && ready(picture)) || std::chrono::steady_clock::now() >= deadline) return picture;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

WindowPicture captureWindowWhen(uint64_t window, const std::function<bool(const WindowPicture&)>& ready, int timeoutMs,
                                const std::function<void()>& refresh) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return {};
    WindowPicture picture = captureWindowWhen(display, window, ready, timeoutMs, refresh);
    XCloseDisplay(display);
    return picture;
}

bool savePicture(const std::string& name, const WindowPicture& picture) {
    if (picture.pixels.empty()) return false;
    return testkit::writePicture(name, picture.pixels.data(), picture.width, picture.height);
}

}  // namespace rhitest
