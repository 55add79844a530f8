#pragma once
// The display-list interpreter. Which file holds what:
//   display_list.h             the command word, handler signatures, extractW0/extractW1
//   gbi_manager.h/.cpp         GBI, GBIDescription, MicrocodeSignature, GBIDatabase,
//                              GBICommandSets, GBIManager (microcode identification)
//   gbi_database.cpp           the known microcode versions and the shipped signature rows
//   command_sets.cpp           the command sets by kind (builtInCommandSets)
//   interpreter.h/.cpp         Interpreter: command-set selection, display-list and raw RDP walks
//   console_memory.h           console bytes and halfwords of memory kept in host words
//   rsp.h/.cpp                 RSP, MatrixGroup, RSPViewport, RSPFog: the emulated geometry
//                              state, its resets, segments and matrix stacks
//   rsp_vertices.cpp           vertex loads and what they record in the workload
//   rsp_setters.cpp            lights, fog, texture, viewports, modes, images, branches,
//                              matrix groups
//   rsp_triangles.cpp          triangle submission and the vertex depth test
//   rdp.h/.cpp                 RDP, AlignmentRecord, ImageDescriptor, TileDescriptor,
//                              LoadOperation: registers, stacks, scissor, framebuffer-pair check
//   draw_call.h                DrawCall, DrawAttribute, ShaderDescription, DrawCallTile,
//                              DrawCallCapture
//   renderer_state.h/.cpp      RendererState: members, construction, set-up, profilers
//   renderer_state_small_ops.cpp  interrupts, call stack, bounded memory access, frame
//                              overrides, draw-call capture, alphaCombinerInput,
//                              prepareFramebufferPair
//   draw_call_flush.cpp        draw attributes, RendererState::flush, submitFramebufferPair,
//                              beginProcessing
