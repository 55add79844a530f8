#pragma once
// The developer inspector: Dear ImGui over the game's picture, and the windows built with it.
//   imgui_inspector.h/.cpp     ImGuiInspector: ImGui's context, its SDL2 and Vulkan back ends,
//                              frames, drawing into the swap chain, window events
//   game_editor.cpp            RendererState::drawGameEditor: the "Game editor" window
//   editor_widgets.h/.cpp      the labelled widgets the windows are built from, with the log
//                              of their rectangles; the file dialogs the windows ask
//   texture_replacement.h/.cpp drawTextureReplacement: a texture's hash and replacement
//   preset_inspector.cpp       PresetInspector::loadFromDrawCall
