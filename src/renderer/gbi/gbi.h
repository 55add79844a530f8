#pragma once
// The display-list interpreter and the renderer state it drives. Stands on all the floors
// below it: every floor but application/. Which file holds what:
//   display_list.h             the command word, handler signatures, extractW0/extractW1
//   gbi_manager.h/.cpp         GBI, GBIDescription, MicrocodeSignature, GBIDatabase,
//                              GBICommandSets, GBIManager (microcode identification)
//   gbi_database.cpp           the known microcode versions and the shipped signature rows
//   command_sets.cpp           the command sets by kind (builtInCommandSets)
//   command_handlers.h         the shared handlers and set-ups of the command sets
//   rdp_commands.cpp           the RDP's own commands (display-list and raw), raw triangles
//   extended_commands.cpp      the renderer's extended commands and the magic no-op
//   f3d_commands.cpp           F3D and its GE007, PD and Wave Race variants
//   f3dex_commands.cpp         F3DEX, and F3DEX2 with F3DZEX2 and L3DEX2
//   interpreter.h/.cpp         Interpreter: command-set selection, display-list and raw RDP walks
//   console_memory.h           console bytes and halfwords of memory kept in host words
//   rsp.h/.cpp                 RSP, MatrixGroupSettings: the emulated geometry state, its
//                              resets, segments and matrix stacks
//   rsp_vertices.cpp           vertex loads and what they record in the workload
//   rsp_setters.cpp            lights, fog, texture, viewports, modes, images, branches,
//                              matrix groups
//   rsp_triangles.cpp          triangle submission and the vertex depth test
//   projection_lights.cpp      a projection's light samples from the RSP's lights
//   rdp.h/.cpp                 RDP, AlignmentRecord: registers, stacks, scissor,
//                              framebuffer-pair check
//   rdp_loads.cpp              texture-memory loads: recording, replay into TMEM, framebuffer
//                              sources, the 2D helpers' probe and hash
//   tmem_rows.h/.cpp           the TMEM row copies of the replay, one per instruction set
//   rdp_draws.cpp              fill and texture rectangles, raw triangles, tile bounds
//   renderer_state.h/.cpp      RendererState: members, construction, set-up, profilers
//   renderer_state_small_ops.cpp  interrupts, call stack, bounded memory access, frame
//                              overrides, draw-call capture, alphaCombinerInput,
//                              prepareFramebufferPair
//   draw_call_flush.cpp        draw attributes, RendererState::flush, submitFramebufferPair,
//                              beginProcessing
//   frame_submission.cpp       RendererState::submitWorkload: the end of a frame
