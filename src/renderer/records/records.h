#pragma once
// The records several floors read: draw calls, console-state records, the inspector's state.
// Stands on common/, texture_packs/ and shaders/. Which file holds what:
//   draw_call.h                DrawCall, DrawAttribute, DrawCallTile, DrawCallCapture
//   console_records.h          MatrixGroup, RSPViewport, RSPFog, GeometryModeBit,
//                              ImageDescriptor, TileDescriptor, LoadOperation
//   inspector_records.h        DebuggerState and the draw-call, material, light and scene
//                              presets with their editors
