#pragma once
// The developer inspector: Dear ImGui over the game's picture, and the windows built with it.
//   imgui_inspector.h/.cpp     ImGuiInspector: ImGui's context, its SDL2 and Vulkan back ends,
//                              frames, drawing into the swap chain, window events
//   game_editor.cpp            RendererState::drawGameEditor: the "Game editor" window
//   editor_widgets.h/.cpp      the labelled widgets the windows are built from, with the log
//                              of their rectangles; the file dialogs the windows ask
//   texture_replacement.h/.cpp drawTextureReplacement: a texture's hash and replacement
//   preset_inspector.cpp       PresetInspector::loadFromDrawCall
//   debugger.h                 the Debugger tab's entry points and helpers
//   debugger.cpp               picker, free camera, camera from a projection, statistics and
//                              highlight pass, highlight colours, shader text
//   debugger_window.cpp        drawDebugger: the tab's widgets, the pair tree, the picked-call
//                              popup, one call's contents and its dumps
//   combiner_text.h/.cpp       combiner formulas, other-mode lines, blender analysis, names
