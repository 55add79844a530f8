// The inspector's labelled widgets, their log, and the dialogs its windows ask.
#include "inspector/editor_widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdarg>
#include <cstdio>

#include "common/utf8.h"

namespace Prism::editor {

namespace {

// Draws the inspector's ImGui widgets and, when a log is set, hands it a record of where each one
// landed and whether it was disabled. The plain wrappers build the widget, call logItem and then
// return ImGui's answer; logItem reads ImGui's last item, so no other item may be built in
// between. A combo measures its frame beforehand instead. The log and the dialog set are
// function-local statics, created on first use and shared by all callers without a lock.
WidgetLog& widgetLog() {
    static WidgetLog log;
    return log;
}

void logRect(const char* label, const char* kind, ImVec2 min, ImVec2 max, bool disabled) {
    if (!widgetLog()) return;
    WidgetRecord record;
    record.label = label;
    record.kind = kind;
    record.x0 = min.x;
    record.y0 = min.y;
    record.x1 = max.x;
    record.y1 = max.y;
    record.disabled = disabled;
    widgetLog()(record);
}

}  // namespace

void setWidgetLog(WidgetLog log) { widgetLog() = std::move(log); }

void logItem(const char* label, const char* kind) {
    if (!widgetLog()) return;
    logRect(label, kind, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
            (GImGui->LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0);
}

bool beginCombo(const char* label, const char* preview) {
    // Measured before BeginCombo moves the cursor. With the cursor at (10, 20), an item width of
    // 200 and a frame height of 19, the record spans (10, 20) to (210, 39).
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + ImGui::CalcItemWidth(), min.y + ImGui::GetFrameHeight());
    // The combo has not been submitted yet, so the flags for the next item are read, not those of
    // the last one.
    const bool disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    const bool open = ImGui::BeginCombo(label, preview);
    logRect(label, "combo", min, max, disabled);
    return open;
}

bool beginTab(const char* label, bool select) {
    const bool open = ImGui::BeginTabItem(label, nullptr, select ? ImGuiTabItemFlags_SetSelected : 0);
    // Logged whether or not the tab is open, so a tab that is not selected can still be found by
    // its label.
    logItem(label, "tab");
    return open;
}

void text(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut. The result is drawn unformatted, so a percent sign that
    // came in through an argument is not read as a format again.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    ImGui::TextUnformatted(line);
    logItem(line, "text");
}

bool checkbox(const char* label, bool* value) {
    const bool changed = ImGui::Checkbox(label, value);
    logItem(label, "check box");
    return changed;
}

bool button(const char* label) {
    const bool pressed = ImGui::Button(label);
    logItem(label, "button");
    return pressed;
}

bool combo(const char* label, int32_t* value, const char* const* items, int32_t count) {
    // An index outside the list gives an empty preview instead of reading past the items.
    const char* preview = *value >= 0 && *value < count ? items[*value] : "";
    // EndCombo may only follow a combo that opened, so a closed one leaves here.
    if (!beginCombo(label, preview)) return false;
    bool changed = false;
    for (int32_t i = 0; i < count; i++) {
        const bool selected = i == *value;
        if (ImGui::Selectable(items[i], selected)) {
            *value = i;
            changed = true;
        }
        logItem(items[i], "selectable");
        if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
    return changed;
}

bool inputInt(const char* label, int32_t* value, int32_t step, int32_t fastStep) {
    int number = *value;
    const bool changed = ImGui::InputInt(label, &number, step, fastStep);
    logItem(label, "int input");
    if (changed) *value = number;
    return changed;
}

bool inputDouble(const char* label, double* value) {
    // Steps of zero make ImGui leave out the plus and minus buttons.
    const bool changed = ImGui::InputDouble(label, value, 0.0, 0.0, "%.6f");
    logItem(label, "double input");
    return changed;
}

// Returned by reference so that a caller can replace single members; a replacement stays for the
// rest of the run.
Dialogs& dialogs() {
    static Dialogs platform{[](const std::vector<FileFilter>& filters) { return FileDialog::openFile(filters); },
                            [] { return FileDialog::pickFolder(); },
                            [](const std::vector<FileFilter>& filters) { return FileDialog::saveFile(filters); }};
    return platform;
}

std::optional<std::filesystem::path> checkedDialogPath(const std::filesystem::path& chosen) {
    try {
        // The platform's wide form is only checked for: the path itself is the text as chosen.
        (void)utf8ToWide(chosen.string());
        return chosen;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Inspector: the chosen path is not UTF-8 text; nothing is loaded (%s)\n", error.what());
        return std::nullopt;
    }
}

}  // namespace Prism::editor
