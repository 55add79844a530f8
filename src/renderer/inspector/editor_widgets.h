#pragma once
// The labelled widgets the inspector's windows are built from. Each reports, besides what
// ImGui answers, its label, kind and rectangle to the widget log when one is set (tests click
// widgets by label through it; the program sets none). Also the file dialogs the windows ask,
// which tests replace.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/file_dialog.h"

namespace Prism::editor {

struct WidgetRecord {
    std::string label;  // a text widget's text
    std::string kind;   // "tab", "combo", "selectable", "check box", "button", "int input", "double input", "text", "plot"
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    bool disabled = false;
};
using WidgetLog = std::function<void(const WidgetRecord&)>;
void setWidgetLog(WidgetLog log);

// The last item built, under `label` and `kind`.
void logItem(const char* label, const char* kind);
// A combo opened with that label at the cursor, as ImGui's BeginCombo is about to place it
// (once its popup is open, the last item is no longer the combo's frame).
bool beginCombo(const char* label, const char* preview);

bool beginTab(const char* label, bool select);
void text(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool checkbox(const char* label, bool* value);
bool button(const char* label);
// One item index of `items`; true when a selectable was clicked (the current one too).
bool combo(const char* label, int32_t* value, const char* const* items, int32_t count);
template <class E, int N>
bool comboOf(const char* label, E* value, const char* const (&items)[N]) {
    int32_t index = int32_t(*value);
    const bool changed = combo(label, &index, items, N);
    if (changed) *value = E(index);
    return changed;
}
bool inputInt(const char* label, int32_t* value, int32_t step, int32_t fastStep);
bool inputDouble(const char* label, double* value);

// The dialogs the windows open; each answers an empty path when the user cancels.
struct Dialogs {
    std::function<std::filesystem::path(const std::vector<FileFilter>&)> openFile;
    std::function<std::filesystem::path()> pickFolder;
    std::function<std::filesystem::path(const std::vector<FileFilter>&)> saveFile;
};
// The platform's dialogs, unless a test put others in.
Dialogs& dialogs();

// A path a dialog chose, as a path the renderer can use: null, with one line on standard
// error, when it is not UTF-8 text.
std::optional<std::filesystem::path> checkedDialogPath(const std::filesystem::path& chosen);

}  // namespace Prism::editor
