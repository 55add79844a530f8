// Dear ImGui's inspector in the application's window on the test display (validation layers
// on): F1 in developer mode opens it over the game's picture, which is read back and compared
// per pixel with the picture shown before (unchanged outside the rectangles of ImGui's draw
// data, drawn over inside them); F1 again closes it and the picture is whole again. Its event
// filter takes mouse and key events only when ImGui wants them, and never controller events.
#include <SDL2/SDL.h>

#include <algorithm>
#include <mutex>

#include "gbi/renderer_state.h"
#include "inspector/imgui_inspector.h"
#include "renderer/application/live_application.h"
#include "picture/picture.h"
#include "queues/present_queue.h"
#include "vi/video_interface_pass.h"

namespace livetest {
namespace {

struct PixelRect {
    int x0, y0, x1, y1;  // x1, y1 exclusive
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

class InspectorWindow : public LiveApplication {
protected:
    void open() {
        start([](Application& a) {
            a.userConfig.developerMode = true;
            a.inspectorFactory = &makeImGuiInspector;
        });
    }
    // The picture changes in one texel no comparison looks at (below), which queues a present.
    void presentAgain() {
        const uint16_t value = uint16_t(0x8000 + refreshes++);
        std::memcpy(&memory[(kPicture + (201 * 320 + 1) * 2) ^ 2], &value, 2);
        app->updateScreen();
    }
    // Where that texel lands in the window, with a pixel of margin.
    PixelRect touchedTexel() {
        const rhi::RenderViewport v = pictureViewport();
        const float sx = v.width / 320.0f, sy = v.height / 240.0f;
        return {int(v.x + 1 * sx) - 1, int(v.y + 201 * sy) - 1, int(v.x + 2 * sx) + 2, int(v.y + 202 * sy) + 2};
    }
    // The bounding boxes of the vertices of ImGui's draw lists for the last frame.
    std::vector<PixelRect> drawRectangles() {
        std::lock_guard lock(app->presentQueue->inspectorMutex);
        std::vector<PixelRect> rects;
        const ImDrawData* data = ImGui::GetDrawData();
        if (data == nullptr) return rects;
        for (int l = 0; l < data->CmdListsCount; l++) {
            const ImDrawList* list = data->CmdLists[l];
            if (list->VtxBuffer.Size == 0) continue;
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (const ImDrawVert& v : list->VtxBuffer) {
                x0 = std::min(x0, v.pos.x);
                y0 = std::min(y0, v.pos.y);
                x1 = std::max(x1, v.pos.x);
                y1 = std::max(y1, v.pos.y);
            }
            rects.push_back({int(x0) - 1, int(y0) - 1, int(x1) + 2, int(y1) + 2});
        }
        return rects;
    }
    struct Comparison {
        int outsideChanged = 0;
        int insideChanged = 0;
        int inside = 0;
    };
    Comparison compare(const rhitest::WindowPicture& picture, const std::vector<PixelRect>& rects) {
        Comparison c;
        const PixelRect touched = touchedTexel();
        for (uint32_t y = 0; y < std::min(picture.height, model.height); y++) {
            for (uint32_t x = 0; x < std::min(picture.width, model.width); x++) {
                if (touched.contains(int(x), int(y))) continue;
                const bool changed = !rhitest::near(picture.at(x, y), model.at(x, y), 2);
                const bool in = std::any_of(rects.begin(), rects.end(), [&](const PixelRect& r) { return r.contains(int(x), int(y)); });
                c.inside += in;
                if (in) {
                    c.insideChanged += changed;
                } else {
                    c.outsideChanged += changed;
                }
            }
        }
        return c;
    }
    Inspector* inspector() {
        std::lock_guard lock(app->presentQueue->inspectorMutex);
        return app->presentQueue->inspector.get();
    }

    rhitest::WindowPicture model;
    uint32_t refreshes = 0;
};

SDL_Event keyDown(SDL_Scancode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    return e;
}

TEST_F(InspectorWindow, F1OpensTheInspectorOverTheGamesPictureAndF1AgainClosesIt) {
    open();
    writePattern(0);
    setVI(pictureVI());
    app->updateScreen();
    const rhi::RenderViewport v = pictureViewport();
    model = capture([&](const rhitest::WindowPicture& p) { return patternMismatches(p, v, 0) == 0; }, [&] { presentAgain(); });
    ASSERT_EQ(patternMismatches(model, v, 0), 0);

    SDL_Event f1 = keyDown(SDL_SCANCODE_F1);
    EXPECT_TRUE(app->sdlEventFilter(&f1));
    ASSERT_NE(inspector(), nullptr);
    ASSERT_TRUE(static_cast<ImGuiInspector*>(inspector())->drawsWithVulkan());
    // A new window takes a frame to find its size before it is drawn.
    for (int i = 0; i < 3; i++) app->rendererState->drawGameEditor();
    const std::vector<PixelRect> rects = drawRectangles();
    ASSERT_FALSE(rects.empty());

    const auto drawnOver = [&](const rhitest::WindowPicture& p) {
        const Comparison c = compare(p, rects);
        return c.outsideChanged == 0 && c.insideChanged * 4 > c.inside;
    };
    const rhitest::WindowPicture withInspector = capture(drawnOver, [&] { presentAgain(); });
    testkit::writeTestPicture(withInspector.pixels.data(), withInspector.width, withInspector.height, 1, true);
    const Comparison c = compare(withInspector, rects);
    EXPECT_EQ(c.outsideChanged, 0);
    EXPECT_GT(c.insideChanged * 4, c.inside) << c.insideChanged << " of " << c.inside;

    // F1 passes the inspector (no ImGui widget wants the keyboard) and closes it.
    EXPECT_TRUE(app->sdlEventFilter(&f1));
    EXPECT_EQ(inspector(), nullptr);
    const rhitest::WindowPicture closed =
        capture([&](const rhitest::WindowPicture& p) { return compare(p, {}).outsideChanged == 0; }, [&] { presentAgain(); });
    testkit::writeTestPicture(closed.pixels.data(), closed.width, closed.height, 1, true);
    EXPECT_EQ(compare(closed, {}).outsideChanged, 0);
}

TEST_F(InspectorWindow, EventsAreTakenOnlyWhenImGuiWantsThemAndControllerEventsNever) {
    open();
    app->handleFunctionKey(0);
    ASSERT_NE(inspector(), nullptr);
    app->rendererState->drawGameEditor();
    struct Case {
        const char* name;
        uint32_t type;
        bool wantMouse, wantKeyboard, taken;
    };
    const Case cases[] = {
        {"button, mouse wanted", SDL_MOUSEBUTTONDOWN, true, false, true},
        {"button, not wanted", SDL_MOUSEBUTTONDOWN, false, true, false},
        {"wheel, mouse wanted", SDL_MOUSEWHEEL, true, false, true},
        {"wheel, not wanted", SDL_MOUSEWHEEL, false, true, false},
        {"key, keyboard wanted", SDL_KEYDOWN, false, true, true},
        {"key, not wanted", SDL_KEYDOWN, true, false, false},
        {"controller button", SDL_CONTROLLERBUTTONDOWN, true, true, false},
        {"controller axis", SDL_CONTROLLERAXISMOTION, true, true, false},
    };
    for (const Case& c : cases) {
        std::lock_guard lock(app->presentQueue->inspectorMutex);
        ImGui::GetIO().WantCaptureMouse = c.wantMouse;
        ImGui::GetIO().WantCaptureKeyboard = c.wantKeyboard;
        SDL_Event e{};
        e.type = c.type;
        if (c.type == SDL_KEYDOWN) e = keyDown(SDL_SCANCODE_A);
        if (c.type == SDL_MOUSEBUTTONDOWN) e.button.button = SDL_BUTTON_LEFT;
        if (c.type == SDL_MOUSEWHEEL) e.wheel.y = 1;
        EXPECT_EQ(app->presentQueue->inspector->handleSdlEvent(&e), c.taken) << c.name;
    }
    // A key the inspector takes never reaches the function keys.
    {
        std::lock_guard lock(app->presentQueue->inspectorMutex);
        ImGui::GetIO().WantCaptureKeyboard = true;
    }
    SDL_Event f1 = keyDown(SDL_SCANCODE_F1);
    EXPECT_TRUE(app->sdlEventFilter(&f1));
    EXPECT_NE(inspector(), nullptr);
}

TEST(ImGuiVulkanResult, ANonZeroCodeIsPrintedInHexadecimal) {
    ::testing::internal::CaptureStderr();
    checkImGuiVulkanResult(0);
    checkImGuiVulkanResult(-4);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ImGui Vulkan Backend failed with error code 0xFFFFFFFC.\n");
}

}  // namespace
}  // namespace livetest
