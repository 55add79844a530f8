#pragma once
// The renderer application: its set-up, its window, its GPU submission and upload plumbing and
// the state its threads share. Which file holds what:
//   prism_application.h/.cpp   Application (construction, set-up, end), ApplicationCore,
//                              ApplicationConfiguration, SetupChoices
//   setup_rules.h/.cpp         the set-up's decisions: vendor workarounds, colour precision,
//                              swap-chain buffers, antialiasing, thread counts, texture budget
//   application_window.h/.cpp  ApplicationWindow (SDL window, full screen, refresh rate,
//                              event filter) and its Listener
//   render_worker.h/.cpp       RenderWorker, RenderWorkerExecution, makeRenderWorker
//   buffer_uploader.h/.cpp     BufferUploader, UploadTarget, BufferUpload
//   queue_shared_state.h       QueueSharedState, FramebufferCaptureRequest
//   workload_queue.h/.cpp      WorkloadQueue (the workload ring, the workload and idle
//                              threads, captures), VIFramebuffer, WorkloadFrame, captureRegion
//   frame_schedule.h/.cpp      FrameScheduler: frames and interpolation weights per game frame
//   output_parameters.h/.cpp   WorkloadOutputParameters, computeOutputParameters
//   present_queue.h, queues.cpp   the present queue's set-up
//   renderer_deps.cmake        SDL2
