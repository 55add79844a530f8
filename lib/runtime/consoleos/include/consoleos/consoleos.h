#pragma once
// The console operating-system layer. Which header holds what:
//   threads.h     console threads: OSThread layout, the thread calls, the idle loop,
//                 thread_terminated, per-thread hooks, the thread cleaner, ending all threads
//   run_queue.h   the priority-ordered lists (run queue, wait lists) and the hand-over
//   mesgqueue.h   message queues, the host-message queue and the retry set
//   events.h      the operating-system event table and its mutex; the event threads
//                 (runtime_preinit, init_events, join_event_threads, submit_rsp_task)
//   vi.h          the video interface: VI calls, VI registers, the "VI Thread"
//   controllers.h controllers and rumble; the stick conversion
//   audio_interface.h  the audio-interface calls and audio_preinit
//   graphics_config.h  GraphicsConfig, set/get under the config mutex
//   renderer_context.h OSTask, WindowHandle, the RendererContext interface
//   renderer_callbacks.h  the render-context factory and graphics API names
//   timers.h      the count from the steady clock, the time calls and the timer thread
// Sources: threads.cpp (creation, body, thread calls, idle loop), run_queue.cpp (lists and
// hand-over), thread_cleaner.cpp, mesgqueue.cpp (queue calls), host_messages.cpp,
// events.cpp (event table), timers.cpp, event_threads.cpp (graphics and task threads, start-up and
// end), vi.cpp, controllers.cpp, audio_interface.cpp, graphics_config.cpp,
// renderer_context.cpp; gfx_actions.h is the graphics thread's private work items;
// thread_context.h is the private host side of one console thread.
#include "consoleos/threads.h"
#include "consoleos/run_queue.h"
#include "consoleos/mesgqueue.h"
#include "consoleos/events.h"
#include "consoleos/vi.h"
#include "consoleos/controllers.h"
#include "consoleos/audio_interface.h"
#include "consoleos/timers.h"
