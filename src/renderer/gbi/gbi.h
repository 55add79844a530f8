#pragma once
// The display-list interpreter. Which file holds what:
//   display_list.h             the command word, handler signatures, extractW0/extractW1
//   gbi_manager.h/.cpp         GBI, GBIDescription, MicrocodeSignature, GBIDatabase,
//                              GBICommandSets, GBIManager (microcode identification)
//   gbi_database.cpp           the known microcode versions and the shipped signature rows
//   command_sets.cpp           the command sets by kind (builtInCommandSets)
//   interpreter.h/.cpp         Interpreter: command-set selection, display-list and raw RDP walks
//   rsp.h/.cpp                 RSP, MatrixGroup: the emulated geometry state
//   rdp.h/.cpp                 RDP, ImageDescriptor, TileDescriptor, LoadOperation
//   draw_call.h                DrawCall, DrawAttribute, ShaderDescription, DrawCallTile,
//                              DrawCallCapture
//   renderer_state.h/.cpp      RendererState: members, construction, set-up, profilers
//   renderer_state_small_ops.cpp  interrupts, call stack, bounded memory access, frame
//                              overrides, draw-call capture, alphaCombinerInput,
//                              prepareFramebufferPair
//   draw_call_flush.cpp        RendererState::flush, RendererState::beginProcessing
