#pragma once
// The renderer application, the top floor: it makes everything below it and takes the host's
// tasks, screen updates and function keys. Stands on every other floor. Which file holds what:
//   prism_application.h/.cpp   Application (construction, set-up, end), ApplicationCore,
//                              ApplicationConfiguration, SetupChoices
//   application_control.cpp    the entry points after set-up: graphics tasks, screen updates,
//                              configuration changes, window events (the inspector, F1 to F4)
//   setup_rules.h/.cpp         the set-up's decisions: vendor workarounds, colour precision,
//                              swap-chain buffers, antialiasing, thread counts, texture budget
//   renderer_deps.cmake        SDL2
