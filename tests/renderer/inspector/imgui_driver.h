#pragma once
// Dear ImGui without a window or GPU for tests: a context of its own with a tall fixed
// display, a mouse the test moves and presses, typed characters, and the log of every widget
// the inspector's windows built in the last frame (label, kind, rectangle), so a test clicks
// a widget by its label. HeadlessInspector stands in for the inspector in the application,
// framing the game editor's frames with this context.
#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "inspector/editor_widgets.h"
#include "queues/inspector.h"

namespace inspectortest {

using Prism::editor::WidgetRecord;

class ImGuiDriver {
public:
    ImGuiDriver() {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1400.0f, 1800.0f);
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        Prism::editor::setWidgetLog([this](const WidgetRecord& record) { building_.push_back(record); });
    }
    ~ImGuiDriver() {
        Prism::editor::setWidgetLog(nullptr);
        ImGui::DestroyContext(context_);
    }
    ImGuiDriver(const ImGuiDriver&) = delete;
    ImGuiDriver& operator=(const ImGuiDriver&) = delete;

    void begin() {
        ImGui::SetCurrentContext(context_);
        building_.clear();
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(mouseX, mouseY);
        io.MouseDown[0] = mouseDown;
        for (char c : typed) io.AddInputCharacter(uint32_t(uint8_t(c)));
        typed.clear();
        ImGui::NewFrame();
    }
    void end() {
        ImGui::Render();
        widgets = building_;
        frames++;
    }

    // The widget of that label (and kind, when given) in the last frame, or null.
    const WidgetRecord* find(const std::string& label, const std::string& kind = "") const {
        for (const WidgetRecord& w : widgets) {
            if (w.label == label && (kind.empty() || w.kind == kind)) return &w;
        }
        return nullptr;
    }
    bool shows(const std::string& text) const { return find(text, "text") != nullptr; }
    int count(const std::string& label) const {
        int n = 0;
        for (const WidgetRecord& w : widgets) n += w.label == label;
        return n;
    }

    // Hover, press and release the widget's point (its centre, or `atX` pixels in from its
    // left edge), one frame each; false when the last frame had no such widget.
    bool click(const std::function<void()>& frame, const std::string& label, const std::string& kind = "", float atX = -1.0f) {
        const WidgetRecord* w = find(label, kind);
        if (w == nullptr) return false;
        mouseX = atX < 0.0f ? (w->x0 + w->x1) / 2.0f : w->x0 + atX;
        mouseY = (w->y0 + w->y1) / 2.0f;
        frame();
        mouseDown = true;
        frame();
        mouseDown = false;
        frame();
        return true;
    }
    // Opens a combo and clicks one of its items.
    // The popup takes a frame to find its place before its items can be clicked.
    bool choose(const std::function<void()>& frame, const std::string& combo, const std::string& item) {
        if (!click(frame, combo, "combo")) return false;
        frame();
        return click(frame, item, "selectable");
    }

    std::vector<WidgetRecord> widgets;
    float mouseX = 1390.0f, mouseY = 1790.0f;
    bool mouseDown = false;
    std::string typed;
    int frames = 0;

private:
    ImGuiContext* context_ = nullptr;
    std::vector<WidgetRecord> building_;
};

// The inspector's file dialogs answered from a list, then cancelled, while this lives.
class FakeDialogs {
public:
    FakeDialogs() : saved_(Prism::editor::dialogs()) {
        Prism::editor::dialogs().openFile = [this](const std::vector<Prism::FileFilter>& filters) {
            lastFilters = filters;
            return next();
        };
        Prism::editor::dialogs().pickFolder = [this] { return next(); };
    }
    ~FakeDialogs() { Prism::editor::dialogs() = saved_; }
    FakeDialogs(const FakeDialogs&) = delete;
    FakeDialogs& operator=(const FakeDialogs&) = delete;

    std::vector<std::filesystem::path> answers;
    std::vector<Prism::FileFilter> lastFilters;
    int asked = 0;

private:
    std::filesystem::path next() {
        asked++;
        if (answers.empty()) return {};
        std::filesystem::path answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    Prism::editor::Dialogs saved_;
};

class HeadlessInspector : public Prism::Inspector {
public:
    explicit HeadlessInspector(ImGuiDriver& driver) : driver_(driver) {}
    bool handleSdlEvent(SDL_Event*) override { return false; }
    void draw(rhi::RenderCommandList*, const rhi::RenderFramebuffer*) override {}
    void setLayoutFile(const std::filesystem::path&) override {}
    // The editor's window gets the whole tall display, so every tab's widgets can be clicked.
    void startFrame() override {
        driver_.begin();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1380.0f, 1780.0f), ImGuiCond_Always);
    }
    void endFrame() override { driver_.end(); }

private:
    ImGuiDriver& driver_;
};

}  // namespace inspectortest
