#pragma once
// Small services every part of the renderer uses: the ground floor, standing on lib/platform
// alone. Which file holds what:
//   fixed_rect.h          FixedRect (10.2 fixed-point rectangles), fixed-point matrix helpers
//   vector_types.h        float2, float3, float4, float4x4: plain GPU-layout vectors
//   timer.h               Timer: steady-clock time points and microsecond differences
//   profiling_timer.h     ProfilingTimer: recurring measurements kept for graphs
//   precise_sleep.h       preciseSleepUntil and its per-thread statistics
//   utf8.h                utf8ToWide, win32::Utf8ConversionException
//   file_dialog.h         FileDialog, FileFilter, fileDialogOpen
//   compiler_libraries.h  loadCompilerLibraries
//   thread_naming.h       setCurrentThreadName, setCurrentThreadPriority, ThreadPriority
