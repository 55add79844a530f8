#pragma once
// The workload and present queues, with the window and inspector they draw into. Stands on
// common/, config/, gpu/, shaders/, texture_cache/, framebuffers/ and vi/. Which file holds what:
//   queue_shared_state.h       QueueSharedState, FramebufferCaptureRequest
//   workload_queue.h/.cpp      WorkloadQueue (the workload ring, the workload and idle
//                              threads, captures), VIFramebuffer, WorkloadFrame, captureRegion;
//                              render_workload.cpp draws one workload
//   frame_schedule.h/.cpp      FrameScheduler: frames and interpolation weights per game frame
//   output_parameters.h/.cpp   WorkloadOutputParameters, computeOutputParameters
//   present_queue.h/.cpp       PresentQueue (the present thread, pacing, screen captures)
//   application_window.h/.cpp  ApplicationWindow (SDL window, full screen, refresh rate,
//                              event filter) and its Listener
//   inspector.h                Inspector: the developer inspector the present thread draws
//   renderer_deps.cmake        SDL2
