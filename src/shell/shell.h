#pragma once
// The application shell. Which file holds what:
//   command_line.h       options, usage text, exit codes
//   settings.h           settings records, settings.json, saves and graphics setters
//   paths.h              data folder, executable path, system line, restart, variant switch
//   variants.h           the four cartridge variants, storing images, choosing the variant
//   session.h            session marker and freeze watchdog
//   session_log.h        last-run.log, start milestones, stack text
//   problem_report.h     problem-report archives
//   crash.h              crash filter, crash note and the crash box
//   renderer_requests.h  requests to the renderer glue
//   input/input.h        controllers, control bindings, pointer, scripted input, menu rules
#include "command_line.h"
#include "paths.h"
#include "renderer_requests.h"
#include "crash.h"
#include "problem_report.h"
#include "session.h"
#include "session_log.h"
#include "settings.h"
#include "variants.h"
