#pragma once
// Every renderer thread names itself "Prism " plus its role ("Prism Present", "Prism Shader",
// "Prism Stream Worker", ...) first thing in its body, and background threads lower their own
// priority, so debuggers, crash reports and the scheduler see what each thread is.
#include <string>
#include "platform/threads.h"

namespace Prism {

// Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest (values 0 to 5); any other value
// is taken as Normal.
using ThreadPriority = platform::ThreadPriority;

// Names the calling thread. The name must be valid UTF-8 (else win32::Utf8ConversionException
// and nothing is set); the system keeps the first 15 bytes ("Prism Stream Wo"). A refusal by
// the system is ignored.
void setCurrentThreadName(const std::string& name);
// Sets the calling thread's scheduling priority; a refusal by the system (raising it without
// the privilege to) is ignored and the thread keeps the priority it had.
void setCurrentThreadPriority(ThreadPriority priority);

}  // namespace Prism
