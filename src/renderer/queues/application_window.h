#pragma once
// The window the renderer draws into: the host's SDL window, or one the renderer opens itself.
// It hands SDL events to its listener (the application) so the inspector and the function
// keys see them, switches between windowed and full-screen mode, reports the display's
// refresh rate, notices when the window moved, and names the native window the swap chain
// presents to.
#include <cstdint>

#include "rhi/rhi.h"

struct SDL_Window;
union SDL_Event;

namespace Prism {

class ApplicationWindow {
public:
    class Listener {
    public:
        // Whether the listener wants window events at all (developer mode).
        virtual bool usesWindowMessageFilter() = 0;
        // True when the listener consumed the event.
        virtual bool sdlEventFilter(SDL_Event* event) = 0;
        virtual bool windowMessageFilter(uint32_t message, uint64_t wParam, int64_t lParam) = 0;
        virtual ~Listener() = default;
    };

    struct Rect {
        int32_t x = 0, y = 0, width = 0, height = 0;
    };

    ApplicationWindow() = default;
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;
    // Takes its event filter out (the earlier one is put back) and closes a window it opened.
    ~ApplicationWindow();

    // Attaches to the host's window (an SDL window).
    void setup(SDL_Window* windowHandle, Listener* listener, uint32_t threadId);
    // Opens a resizable window whose 1280 x 720 client area is centred on the primary display.
    // False when SDL cannot open it.
    bool setupOwnWindow(const char* title, Listener* listener);
    // Full screen through SDL's desktop mode; leaving it gives the window back its maximised
    // state or its earlier place and size.
    void setFullScreen(bool on);
    // The display's refresh rate, a rate ending in 9 counted as the next whole ten (59 Hz is
    // 60). A failure is reported on standard error and keeps the earlier rate.
    void detectRefreshRate();
    uint32_t getRefreshRate() const { return refreshRate; }
    // True when the window is not where it was at the last call (and the first time).
    bool detectWindowMoved();
    // Installs the event filter once, when the listener wants events; events it does not
    // consume go on to the filter that was installed before, if any.
    void installSdlEventFilter();
    // The X11 display and window of the SDL window (empty when it has none).
    rhi::RenderWindow renderWindow() const;

    // rate in Hz, doubled for an interlaced mode; a last decimal digit of 9 rounds up by one.
    static uint32_t roundRefreshRate(uint32_t rate, bool interlaced = false);
    // The client area of a w x h window centred on a screen of that size.
    static Rect centredClientArea(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height);

    SDL_Window* windowHandle = nullptr;
    Listener* listener = nullptr;
    uint32_t refreshRate = 0;
    bool fullScreen = false;
    bool wasMaximized = false;
    int32_t lastX = 0x7FFFFFFF;
    int32_t lastY = 0x7FFFFFFF;
    SDL_Window* sdlWindow = nullptr;
    int (*previousEventFilter)(void*, SDL_Event*) = nullptr;
    void* previousEventFilterUserdata = nullptr;
    bool eventFilterInstalled = false;
    Rect windowedRect;

private:
    static int eventFilter(void* userdata, SDL_Event* event);

    bool ownsWindow_ = false;
    bool ownsVideo_ = false;
};

}  // namespace Prism
