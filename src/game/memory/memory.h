#pragma once
// The map of console memory: every global word, table and game-data constant the code names,
// each under one name in game::mem, and every game function's address in game::fn. One header
// per part of the game, named after the area whose code reads it most:
//   assets, audio, boot, characters, combat, combat_screens, controller, crash, debugdraw, edition
//   events, flags, frame, game, gfx, heap, hud, interaction, libs, loader, maps, models, objects
//   pak_screens, party_menu, queues, random, save, screens, text, util, video, widgets, world
//   functions.h (generated: game::fn), prelude.h (loads, stores, calls and stack frames)
#include "memory/functions.h"
#include "memory/assets.h"
#include "memory/audio.h"
#include "memory/boot.h"
#include "memory/characters.h"
#include "memory/combat.h"
#include "memory/combat_screens.h"
#include "memory/controller.h"
#include "memory/crash.h"
#include "memory/debugdraw.h"
#include "memory/edition.h"
#include "memory/events.h"
#include "memory/flags.h"
#include "memory/frame.h"
#include "memory/game.h"
#include "memory/gfx.h"
#include "memory/heap.h"
#include "memory/hud.h"
#include "memory/interaction.h"
#include "memory/libs.h"
#include "memory/loader.h"
#include "memory/maps.h"
#include "memory/models.h"
#include "memory/objects.h"
#include "memory/pak_screens.h"
#include "memory/party_menu.h"
#include "memory/queues.h"
#include "memory/random.h"
#include "memory/save.h"
#include "memory/screens.h"
#include "memory/text.h"
#include "memory/util.h"
#include "memory/video.h"
#include "memory/widgets.h"
#include "memory/world.h"
#include "memory/prelude.h"
