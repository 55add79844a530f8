#pragma once
// The game world.
//   game_flags.cpp  loading and freeing the game flag table
//   modes.cpp       the in-game frame: beginning and ending a game, the screen fade, the
//                   handler of each in-game mode, the choice panel's mode
//   game_data.cpp   what a game in play holds: databases, flags, party, clock, and its release
//   title.cpp       the title state's frame: the windows left over, the title theme, the
//                   intro's steps and its resources (images, model, logo, texts)
//   intro_screens.cpp  the five intro screens, their fade paced by controller events, and
//                   the image and text-line drawing they share
//   labels.cpp      appending to a multi-line label text, the map screen's steps
//   sections.cpp    the 3 x 3 grid of map sections round the party: its slots, the section
//                   table, re-centring it on a section, loading a section's record at once and
//                   its neighbours' models through the load queue, placing arrived models
//   section_memory.cpp  releasing a section, dropping the grid's models to defragment the
//                   heap, and the heap watches of the walking mode and of fights on the map
//   world_entry.cpp entering and leaving the world, the ring of remembered map points, the
//                   map's ambient sound loop
//   ref_points.cpp  reference points of a section by number or name, the remembered map
//                   point nearest to or farthest from a place
//   map_helpers.cpp the light table's set-up and release, the lights of an actor's cell,
//                   the map object chain, an actor's pass over its cell's objects
//   map_exits.cpp   map exits and walking over a section's edge: pending exits, grid codes
//                   re-based on a new centre, the party moved and the camera placed
//   section_parts.cpp  the surface kinds, a loaded section's parts made ready, and what
//                   touching a part does
//   actors.cpp      the actor table: creating and freeing it, spawning and despawning
//                   records, releasing their models, their flag bits
//   actor_place.cpp section frames and dropping an actor onto its section's ground
//   actor_update.cpp  the frame's actor update: camera, scale, light, fade-out, models by
//                   distance, movement, physics, the leader's trail, animation, section
//                   clamp, leash and pushing actors apart
//   actor_moves.cpp destinations, the waypoint ring, facing, the leash and finishing moves
//   actor_looks.cpp models, companion, attachment slots, sounds, scale, tint and fade-out
//   local.h         the helpers these files share
//   empty_bodies.cpp  the game's one empty function, which many console addresses share
//   sky.cpp         the sky record: its kind, its two pictures and their cross-fade, the row
//                   buffer, the dimming ramp, the reset of the light colours
//   sky_update.cpp  the sky's frame: backdrop by kind, lightning and thunder, the fill below
//                   the sky lines, the cross-fade's end, the dimming ramp
//   sky_colours.cpp the sky lines' colours and the five light colours from the pictures and
//                   the time of day, and drawing the lines
//   weather.cpp     the weather following the clock's targets: kind, intensity, sound, haze
//   weather_particles.cpp  the drop and splash slots of a weather effect and their callbacks
//   map_objects.h   map objects, the roaming groups and the routines that use them; it lists
//                   their files (map_objects, object_presence, roaming_groups, group_pursuit,
//                   containers, object_triggers)
//   field_effects.cpp  bursts, drifting and rising emitters, the emitter a broken container
//                   leaves, a row of emitters, the shift of every particle on a recentre
//   walking.cpp     the walking mode's frame: map entry and leave, the heap check, the field
//                   actions, requests, the frame's controller events and ticks, busy checks
//   field_step.cpp  one field frame: the world, the HUD and the windows, groups and scripts,
//                   the party's ageing, the one-shot field timer, the high-flag notice
//   map_entry.cpp   entering and leaving a map with the party's actor, the field picture for
//                   the screens, sending the party to a fixed map's marker, a view by cells
//   field_view.cpp  the world's frame: section, sound, exits, actors, map points, camera
//                   shots, view, sky, ring, actors drawn, overlays, effects, weather
//   actor_control.cpp  the stick applied to an actor and the camera, camera-relative
//                   directions, the camera rig's set-up, tracked points and shift
//   cell_props.cpp  a cell's props: distance and cone culling, the see-through fade, levels of
//                   detail made on first sight and let go, the frame's translucent list
//   section_ring.cpp  the nine sections drawn: planes, the view fan, streaming and release,
//                   grounds with their fade, the cell each neighbour faces, the second models
//   model_fog.cpp   the map's fog and the sky-lit colour of a model, the combat screens' models
//   actor_draw.cpp  actors drawn with their lighting, attachments and companion, their shadows
//   camera_shots.cpp  the current actor, camera objects driving the rig, the camera director's
//                   eight shots and the contact camera
//   fights.h        fights on the map: the fight request, the fight mode's frame, set-up and
//                   tear-down, strikes; it lists their files (map_fights, fight_mode,
//                   fight_setup, fight_strikes)
#include <cstdint>

#include "memory/records/camera.h"
#include "memory/records/characters.h"
#include "memory/records/clock.h"
#include "memory/records/controller.h"
#include "memory/records/collision.h"
#include "memory/records/combat.h"
#include "memory/records/map_objects.h"
#include "memory/records/particles.h"
#include "memory/records/world.h"
#include "recomp/context.h"
// Dice and game flags by id were the world's once; much code above still finds them here.
#include "flags/flags.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

namespace world {
// The words after the field record (mem::field_record) in the game-state block.
inline constexpr uint32_t field_block_size = 4632;

// Fade states.
inline constexpr uint16_t fade_none = 0, fade_out = 1, fade_in = 2, fade_in_from = 3;

// In-game modes.
inline constexpr uint8_t mode_ended = 0, mode_walking = 1, mode_fight = 2, mode_screen_fight = 3, mode_quiet_walk = 9;
inline constexpr uint8_t mode_first = 15, mode_choice = 19;
inline constexpr uint8_t fight_state_after_screen = 16;

// The choice panel: its block size and its state byte (4 once a choice is made).
inline constexpr uint32_t panel_size = 160, panel_state = 0x7C;
inline constexpr uint8_t panel_chosen = 4, panel_closing = 5;

// What a game in play holds.
inline constexpr uint32_t character_type = 0x200;       // type 2 in the high byte
// The field words cleared for a new game, and the bytes set to 255.
inline constexpr uint32_t field_words[5] = {mem::trainer_spells, mem::trainer_extra, mem::trainer_skills,
                                            mem::shop_stock, mem::pause_word};

// The game flag table's image on the cartridge.
inline constexpr uint32_t flag_image = 0xB1FDACD0;
inline constexpr uint32_t flag_image_size = 47792;

// The title theme and the intro.
namespace intro {
// Each screen's fade: u16 phase (0 in, 1 hold, 2 out), then its u8 alpha two bytes on.
inline constexpr uint32_t alpha_of = 2;
inline constexpr uint32_t hold_short = 30, hold_long = 120;
inline constexpr uint32_t black_ticks = 20;

// Game data.
inline constexpr float far_plane = 256.0f;
inline constexpr uint32_t text_table_address = 0xB1FEA3B0, text_table_size = 384;
inline constexpr uint32_t text_lines = 12;

// Assets.
inline constexpr uint32_t theme = 1497, test_theme = 1586;
inline constexpr uint32_t screen_2_image = 257, screen_3_image = 222, screen_5_image = 0x3758, logo_image = 250;
inline constexpr uint32_t model_id = 9640;
inline constexpr uint32_t logo_y = 190;
inline constexpr uint8_t theme_volume = 165, theme_pan = 128;

// Font sheets: the game's and the intro's.
inline constexpr uint32_t game_sheet = 28, intro_sheet = 29;
}  // namespace intro

// Console addresses of the routines of other areas the world calls.

// Game data: the format that appends a text to a label.
inline constexpr uint32_t map_screen_code = 0xFFFF;

// ---- Map sections ----
// The grid: nine slots (memory/records/map_objects.h: mem::map_section_slot), x slot outer, z
// slot inner; a loaded item's mem::section_record and its mem::map_object records.
namespace grid {
inline constexpr uint8_t ground_unplaced = 1, second_unplaced = 2, reset_state = 7, kept_state = 3;
inline constexpr uint8_t centre_code = 0x11, fully_shown = 255;
inline constexpr uint32_t record_offset = 8;  // a loaded item's section record
inline constexpr uint32_t part_size = 32;     // a SectionPart

// The section table (game data at mem::hud_section_grid): 22 rows of 30 mem::section_table_entry.
inline constexpr int16_t first_x = 1, last_x = 21, first_z = 1, last_z = 29;
// Eight {u16 x slot, u16 z slot} pairs: the neighbour bit k of the hidden mask names.
inline constexpr uint32_t neighbours_size = 32;
// Ground ids swapped while game flag 0x1399 is set.
inline constexpr uint32_t swap_flag = 0x1399;
inline constexpr int32_t swap_from_a = 0x11F9, swap_to_a = 0x35AF, swap_from_b = 0xEA9, swap_to_b = 0x35BA;
// Load kinds of HeapHasRoomFor: five u32 free-memory minima, then five largest-block minima.
inline constexpr uint32_t load_ground = 3, load_second = 4;
inline constexpr uint32_t load_type_model = 1;  // the load queue makes a model instance

// The grid's globals.
inline constexpr int16_t sky_open = 3, sky_inside = 4;
inline constexpr float sky_settle = 600.0f;
inline constexpr uint16_t sky_picture_weather = 2;
// The memory watch.
inline constexpr uint32_t fragmented_blocks = 41;
inline constexpr uint16_t flush_quiet = 120, trigger_quiet = 180;
inline constexpr uint16_t skip_frames = 2;
}  // namespace grid

// Entering and leaving the world, map points, the ambient sound.
namespace entry {
// Game data.
inline constexpr uint32_t effect_textures_size = 68, effect_texture_count = 17;
// Actor and effect capacities per world kind.
inline constexpr uint32_t effects_default = 384;
inline constexpr uint32_t actor_table_mode = 3;
inline constexpr uint16_t rig_mode_kind2 = 3;

// The ring of map points (memory/records/world.h: mem::map_point) and the entry point.
inline constexpr uint32_t point_count = 15;
inline constexpr int32_t point_scale = 100;

// The ambient sound (mem::ambient_sound).
inline constexpr uint32_t ambient_pan = 128;
}  // namespace entry

// Map exits and the section crossing.
namespace exits {
// An exit object (mem::map_object_exit): no arrival point.
inline constexpr uint16_t no_arrival = 0x7FF8;
// The camera rig's settle count after an exit.
inline constexpr uint16_t settle_after_exit = 5;
// The fade an exit starts.
inline constexpr uint32_t recent_frames = 3;
}  // namespace exits

// Actors (memory/records/world.h: mem::actor_table, mem::actor with its flag bits and its
// entries): the assets, timings and game data the actor code reads.
namespace actor {
// The collision body's flag (mem::actor::body_flags) that turns it off.
inline constexpr uint16_t body_off = 0x8000;
inline constexpr int32_t leader_asset = 9721, no_asset = -1;
inline constexpr uint16_t fade_ticks = 120, fade_shown = 60;
inline constexpr uint16_t first_attack = 12, last_attack = 18, fallen = 9, late_key_a = 14, late_key_b = 15;

// Globals.
inline constexpr uint32_t listed_most = 10;  // u16, 0-terminated (game data)
inline constexpr uint16_t view_walking = 0, view_fight = 1;
inline constexpr uint8_t field_walking = 3;
inline constexpr uint32_t attach_points = 8;

// Game data (f32 unless marked).
inline constexpr uint32_t patience = 30, scene_patience = 300;
inline constexpr uint16_t idle_limit = 30;
inline constexpr float turn_step = 0.17453f;  // the float 0x3E32B7FE

}  // namespace actor

// Section parts and surface kinds.
namespace parts {
// The surface kinds are physics profiles (memory/records/collision.h) spaced 12 bytes apart;
// their motion parameters and materials come two of each. A section part is a collision
// triangle.
inline constexpr uint32_t kind_count = 26, kind_size = 12;
inline constexpr uint16_t prepared = 0x1000, hidden = 1;
inline constexpr uint16_t kind_plain = 0x0000, kind_counted = 0x1000, kind_linked = 0x2000, kind_ready = 0x3000,
                          kind_debug = 0x4000;
// Touching a part: a collision body's flag.
inline constexpr uint16_t body_no_objects = 0x400;
inline constexpr uint16_t slippery_first = 14, slippery_last = 25, slippery_ticks = 20;
inline constexpr uint8_t action_walking = 3;
}  // namespace parts

// ---- Sky and weather ----
namespace sky {
// The sky kinds (mem::sky_record::kind).
inline constexpr int16_t kind_black = 2, kind_open = 3, kind_covered = 4;
inline constexpr int16_t lightning_cycle = 20;
// Game data.
inline constexpr uint32_t picture_count = 9;  // image ids of pictures 0..8
// Where the sky draws: the 320 x 240 space, and the thunder of a lightning frame.
inline constexpr uint32_t space_w = 320, space_h = 240;
inline constexpr uint32_t thunder_first = 1820;

// The colours: texel divisors, clamps and byte scales (game data, floats unless marked).
inline constexpr uint32_t light_scales[5] = {mem::light_scales_0, mem::light_scales_1, mem::light_scales_2,
                                             mem::light_scales_3, mem::light_scales_4};
inline constexpr uint32_t columns = 12, first_band = 32, bands = 5, lines = 199;
}  // namespace sky

namespace weather {
// The weather kinds (mem::weather_state).
inline constexpr int16_t kind_rain = 1, kind_flakes = 2;
inline constexpr uint16_t weather_picture = 2;
inline constexpr uint32_t rain_sound = 1819;
inline constexpr int16_t keep_alive = 300, rain_drop_life = 240;

// The two effect slots.
inline constexpr int16_t slot_life = 60, splash_life = 120;
inline constexpr uint16_t drop_image_rain = 4, splash_image_rain = 16;
}  // namespace weather
}  // namespace world

// The flag table of the game in play (game_flags.cpp); flags by id are the flag area's.
GAME_FUNC(LoadFlagTable);       // () -> 1
GAME_FUNC(FreeFlagTable);       // () -> 1

// In-game modes and fades.
GAME_FUNC(InGameModeStep);       // (cursor*) -> 1 to stay in the game, 0 when it ended
GAME_FUNC(BeginGame);
GAME_FUNC(EndGame);
GAME_FUNC(ChoicePanelModeStep);  // (cursor*) -> the next mode

// Game data.
GAME_FUNC(LoadGameData);
GAME_FUNC(UnloadGameData);

// Title theme and intro.
GAME_FUNC(TitleModeStep);       // (cursor*) -> 0 to stay in the title state, 1 to enter the game
GAME_FUNC(StartTitleTheme);
GAME_FUNC(IntroStep);           // (cursor*) -> 1 while the intro runs, 0 when it ended
GAME_FUNC(LoadIntroResources);
GAME_FUNC(FreeIntroResources);
GAME_FUNC(CreateIntroModel);
GAME_FUNC(FreeIntroModel);
GAME_FUNC(IntroFadeStep);       // (u16* phase, u8* alpha, u8* second alpha or 0, hold; u8* screen, next)
GAME_FUNC(IntroDrawImage);      // (cursor*, u8 alpha, image)
GAME_FUNC(IntroDrawTextLine);   // (cursor*, s16* y, text)
GAME_FUNC(IntroImageScreen5);   // screens: (cursor*) -> the screen for the next frame
GAME_FUNC(IntroTextScreen);
GAME_FUNC(IntroModelScreen);
GAME_FUNC(IntroImageScreen2);
GAME_FUNC(IntroImageScreen3);

// Label text and the map screen's steps.
GAME_FUNC(AppendLabelText);    // (buffer, text, widest) -> the wider of widest and the text
GAME_FUNC(StepMapScreen);      // (mode, code): code 0xFFFF runs a step, others nothing
GAME_FUNC(MapPiecesCallback);  // reached by address from game data
GAME_FUNC(MapScreenCallback);  // reached by address from game data

// Map sections: the grid and section loading.
GAME_FUNC(LoadMapSection);          // (s16 x, s16 z): re-centres the grid
GAME_FUNC(GetMapTableEntry);        // (u8 code) -> the slot's SectionRecord or 0
GAME_FUNC(ResetSectionSlot);        // (slot, x slot, z slot)
GAME_FUNC(ResetSectionSlots);       // ()
GAME_FUNC(SetSectionGrid);          // (s16 x, s16 z)
GAME_FUNC(ApplySectionModelSwaps);  // (slot)
GAME_FUNC(ReuseLoadedSection);      // (old nine slots, slot)
GAME_FUNC(LoadSectionData);         // (slot)
GAME_FUNC(HeapHasRoomFor);          // (load kind) -> 1/0
GAME_FUNC(PlaceSectionModel);       // (instance or 0, u8 code)
GAME_FUNC(FinishSectionLoads);      // ()

// Section release and the memory watch.
GAME_FUNC(FreeMapSection);          // (slot, use the free queue, keep)
GAME_FUNC(FreeAllMapSections);      // ()
GAME_FUNC(ReleaseSectionGrid);      // ()
GAME_FUNC(FlushMapMemory);          // ()
GAME_FUNC(CheckMapHeap);            // () -> 1 when the walking mode is to flush
GAME_FUNC(CheckFightHeap);          // () -> 1 when it reloaded the actors' models

// Entering and leaving the world, map points, the ambient sound.
GAME_FUNC(EnterWorld);              // (s16 kind, s16 resume)
GAME_FUNC(LeaveWorld);              // (u16 keep ambient)
GAME_FUNC(ResetMapPoints);          // (point)
GAME_FUNC(RecordMapPoint);          // (leader or 0, point)
GAME_FUNC(StopAmbientSound);        // (u16 forget)
GAME_FUNC(CheckAmbientChange);      // ()
GAME_FUNC(UpdateAmbientSound);      // ()

// Reference points and map points.
GAME_FUNC(FindRefPoint);            // (record, u16 number) -> object or 0
GAME_FUNC(FindRefPointByName);      // (record, name, must exist) -> object or 0
GAME_FUNC(FindMapPoint);            // (position, x, s16 z, s16 map; u16 nearest) -> point or 0

// Map exits and section crossing.
GAME_FUNC(TakeMapExit);             // (actor or 0, exit, offset or 0)
GAME_FUNC(CheckLeaderLeftSection);  // (actor)
GAME_FUNC(MakeEdgeExit);            // (map, x, z, offset)
GAME_FUNC(MakeLoadExit);            // (map, x, z, position)
GAME_FUNC(RequestMapExit);          // (exit)
GAME_FUNC(ShiftActorAndView);       // (offset, actor)
GAME_FUNC(RebaseGridCode);          // (s16 x, s16 z, u8 code) -> the code round the new centre
GAME_FUNC(RebaseActorGridCodes);    // (s16 x, s16 z)

// Section parts and surface kinds.
GAME_FUNC(AllocSurfaceTables);      // ()
GAME_FUNC(FreeSurfaceTables);       // ()
GAME_FUNC(PrepareSectionParts);     // (record)
GAME_FUNC(OnTouchSectionPart);      // (body, part): the collision code's touch callback

// The actor table and records.
GAME_FUNC(InitActorTable);          // (rig, s16 capacity, shadow item id or 0)
GAME_FUNC(FreeActorTable);          // ()
GAME_FUNC(InitActor);               // (record, s16 index)
GAME_FUNC(SpawnActor);              // (f12 size, f14 x, y, z; asset id) -> actor
GAME_FUNC(DespawnActor);            // (actor)
GAME_FUNC(DespawnAllActors);        // ()
GAME_FUNC(ActorReleaseModels);      // (actor)
GAME_FUNC(ActorUnloadResources);    // (actor): models and sounds, the asset id kept
GAME_FUNC(UnloadAllActorResources); // ()
GAME_FUNC(ActorSetFlags);           // (actor, u16 mask) -> flags
GAME_FUNC(ActorClearFlags);         // (actor, u16 mask) -> flags
GAME_FUNC(ClearAllActorsHidden);    // ()

// Placing actors and section frames.
GAME_FUNC(GetSectionOffset);         // (u8 code, f32[2] out)
GAME_FUNC(ActorGetCentredPosition);  // (actor, f32[3] out)
GAME_FUNC(SectionToCentred2);        // (u8 code, f32[2] point)
GAME_FUNC(CentredToSection3);        // (u8 code, f32[3] point)
GAME_FUNC(PlaceActor);               // (actor, f32 height hint, s16 mode, u16 attempt) -> 1 placed

// The frame's update.
GAME_FUNC(UpdateActors);             // (table, s16 ticks)

// Movement.
GAME_FUNC(ActorStop);                // (actor)
GAME_FUNC(ActorMoveTo);              // (actor, f32 x, f32 z, f32 radius; u16 speed flag)
GAME_FUNC(ActorQueueWaypoint);       // (actor, f32 x, f32 z, f32 radius; u16 speed flag)
GAME_FUNC(ActorClearWaypoints);      // (actor)
GAME_FUNC(ActorNextWaypoint);        // (actor)
GAME_FUNC(ActorSetFacing);           // (actor, f32 dx, f32 dz)
GAME_FUNC(ActorFacePoint);           // (actor, f32[3] point)
GAME_FUNC(ActorClearFacePoint);      // (actor)
GAME_FUNC(ActorInjectButtons);       // (actor, bits)
GAME_FUNC(ActorMovementStep);        // (actor)
GAME_FUNC(ActorSetTarget);           // (actor, f32[3] centre, f32 radius)
GAME_FUNC(ActorClearTarget);         // (actor)
GAME_FUNC(ActorApplyTarget);         // (actor, centre)
GAME_FUNC(ActorFinishMove);          // (actor)
GAME_FUNC(FinishAllActorMoves);      // ()

// Models, attachments, sounds and looks.
GAME_FUNC(ActorSetModel);            // (actor, asset id)
GAME_FUNC(ActorSetSlot);             // (actor, slot, model item id)
GAME_FUNC(ActorReleaseSlot);         // (actor, slot)
GAME_FUNC(ActorSetSlotAttachPoint);  // (actor, slot, u16 point, a3; word): the last two for the failure text
GAME_FUNC(ReleaseSlotInstance);      // (slot entry)
GAME_FUNC(ActorReleaseSlotInstances);  // (actor)
GAME_FUNC(ActorLoadSound);           // (actor, key record or 0, kind 0..2, index) -> sound entry
GAME_FUNC(ActorReleaseSound);        // (actor, entry 0 or 1)
GAME_FUNC(ActorReleaseSounds);       // (actor)
GAME_FUNC(ActorModelSetFlag100);     // (actor)
GAME_FUNC(ActorModelClearFlag100);   // (actor)
GAME_FUNC(ActorChangeScale);         // (actor, f32 factor, f32 ticks)
GAME_FUNC(ActorRestoreScale);        // (actor, f32 ticks)
GAME_FUNC(ActorStartTint);           // (actor, f32 ticks, f32 red, f32 green; f32 blue)
GAME_FUNC(ActorEndTint);             // (actor, f32 ticks)
GAME_FUNC(ActorStartFadeOut);        // (actor)
GAME_FUNC(ActorHasListedAsset);      // (actor) -> 1 listed
GAME_FUNC(ActorIsIdleStatic);        // (actor) -> 1 static and idle

// Least bodies.
GAME_FUNC(func_8000A234);  // the game's one empty function (empty_bodies.cpp)

// Sky state and pictures.
GAME_FUNC(ClearSkyPicture);   // (slot)
GAME_FUNC(FreeSkyPicture);    // (slot)
GAME_FUNC(SetSkyPicture);     // (slot, s16 index)
GAME_FUNC(AllocSkyRowBuffer); // ()
GAME_FUNC(FreeSkyPictures);   // ()
GAME_FUNC(InitSky);           // ()
GAME_FUNC(ShutDownSky);       // ()
GAME_FUNC(SetUpSky);          // (s16 kind, s16 picture, f32 fade frames as a word)
GAME_FUNC(SetSkyBlend);       // (f12 target, f14 frames)
GAME_FUNC(ClearSkyColours);   // ()
GAME_FUNC(ResetSky);          // ()

// The sky's frame and its colours.
GAME_FUNC(UpdateSky);         // (dl, s16 frames) -> dl
GAME_FUNC(ComputeSkyRows);    // (P1, P2, shift, time; fade, rows, flash) -> lines written
GAME_FUNC(SampleSkyBand);     // (P1, P2, time, fade; s16 row, float out[3])
GAME_FUNC(ComputeSkyLight);   // (P1, P2, time, fade; &A, &B, &C, &D, &E, flash term)
GAME_FUNC(DrawSkyRows);       // (dl, rows, u16 n) -> dl
GAME_FUNC(ClearSkyRows);      // (rows)

// Weather.
GAME_FUNC(UpdateWeather);     // (weather, s16 frames)
GAME_FUNC(ClearWeather);      // (weather)
GAME_FUNC(StopWeather);       // (weather)
GAME_FUNC(StopWeatherSound);  // (weather)
GAME_FUNC(CreateWeatherEmitter);  // (anchor, offset, colour, s16 drop image; s16 splash image, splash spawn) -> drop slot
GAME_FUNC(SpawnWeatherDrop);      // (system, drop slot)
GAME_FUNC(UpdateWeatherDrop);     // (system, drop slot, particle)
GAME_FUNC(SpawnWeatherSplash);    // (system, splash slot)
GAME_FUNC(MakeWeatherSplash);     // (particle, point, normal)

// Field particle effects.
GAME_FUNC(SpawnParticleBurst);    // (pos, limit, colour, s16 life; s16 image, s16 count, min, max, step, u16 object)
GAME_FUNC(SpawnDriftParticle);    // (system, slot)
GAME_FUNC(CreateDriftEmitter);    // (base*, offset, colour, above; s16 life, s16 image, step)
GAME_FUNC(SpawnRisingParticle);   // (system, slot)
GAME_FUNC(CreateRisingEmitter);   // (pos, s16 life, s16 image, s16 period; s16 particle life, size, A, B, range, vector) -> slot
GAME_FUNC(CreateObjectEmitter);   // (pos, size, s16 life, u16 moving)
GAME_FUNC(CreateEmitterRow);      // (start, direction x z, s16 life)
GAME_FUNC(func_8001790C);         // nothing
GAME_FUNC(ShiftEffectParticles);  // (system, offset)

// ---- Walking on the map ----
namespace world {
namespace field {
// The walking mode's words.
inline constexpr uint16_t no_request = 0xFFFF;
// The field timer.
inline constexpr uint8_t timer_frames = 3;
inline constexpr uint16_t notice_flag = 3617;
// Field actions.
inline constexpr uint8_t act_end = 0, act_fight = 2, act_walk = 3, act_reenter = 4, act_menu = 8, act_reload = 15;
inline constexpr uint8_t act_relocate = 17, act_event = 18, act_quiet_step = 19, act_wait = 22, act_after_wait = 23;
// The field picture (a mem::image_item): its texel bytes.
inline constexpr uint32_t picture_bytes = 153600;
inline constexpr uint32_t picture_least_block = 40, picture_room = 153616;
inline constexpr uint32_t marker_asset = 3423;
inline constexpr uint16_t event_map = 1355;

// Routines of other areas the walking mode calls (console addresses).
inline constexpr uint32_t hud_set_up[3] = {fn::LoadCompassRecord, fn::CreateHudObject, fn::LoadRosterFrame};
inline constexpr uint32_t hud_tear_down[3] = {fn::FreeCompassRecord, fn::FreeHudObject, fn::FreeRosterFrame};
}  // namespace field

// The field-view frame.
namespace view {
inline constexpr uint16_t point_countdown_reset = 120;
// Game data.
inline constexpr uint32_t formats[5] = {mem::field_view_format_0, mem::field_view_format_1, mem::field_view_format_2,
                                        mem::field_view_format_3, mem::field_view_format_4};
}  // namespace view

// The camera rig, actor control and camera shots.
namespace camera {
// The rig's orbit states (mem::camera::orbit) and the timer camera objects set.
inline constexpr uint16_t follow_turn = 1, follow_taken = 3, timer_object = 30;
// The control input (a mem::input_event): the bit of its held word's byte held_high that
// selects the alternative move.
inline constexpr uint32_t alt_move = 0x20;
// The actor's states (mem::actor::anim).
inline constexpr int16_t st_idle = 0, st_walk = 2, st_run = 3, st_kept = 9, st_alt = 25;
inline constexpr uint32_t turn_normal = 0x3EB2B7FE, turn_slow = 0x3E32B7FE;  // f32 bits
inline constexpr float nudge_scale = -0.06f;
// Globals.
inline constexpr uint16_t look_entering = 1, look_on = 2;

// The current actor and the shots (memory/records/map_objects.h: mem::director_record,
// mem::camera_shot and its mem::map_object_camera): the shot flags, the camera object's flags.
inline constexpr uint16_t clear_on_stop = 1, clear_on_last = 2;
inline constexpr uint16_t mv_jump = 1, mv_line = 2, mv_eased = 4, mv_in = 8, mv_out = 0x10, mv_any = 0x1F;
inline constexpr uint16_t set_distance = 0x100, set_angle = 0x200, aim_target = 0x2000, move_aim = 0x4000,
                          move_eye = 0x8000;
inline constexpr uint16_t rig_mode_shot = 2;
inline constexpr uint8_t mode_dialogue = 12;
// The contact camera.
inline constexpr uint16_t contact_ticks = 60;
// Game data.
inline constexpr float aim_divisor = 24.0f;
}  // namespace camera

// The world drawn: the props of a section's cells, the section ring, model fog, the actors
// and their shadows.
namespace drawing {
// The prop pass: props are model objects (mem::map_object_model, its mem::map_object_level
// entries).
// The frame's translucent list: 8-byte entries {word instance, u16 flags}.
inline constexpr uint32_t deferred_most = 32;
inline constexpr uint16_t deferred_placed = 2;
inline constexpr uint32_t chart_asset = 14154;  // a level-1 model that marks a charted place
// Game data of the prop pass (f32 unless marked).
inline constexpr uint32_t see_through_alpha = 96;
// Routines of other areas the props call.
inline constexpr uint32_t shadow_quad_mode = 10;

// The section ring.
inline constexpr uint32_t release_above = 0x17FFF;    // free bytes at most which unseen neighbours go
inline constexpr float dialogue_near = 0.1f, dialogue_far = 125.0f, world_near = 1.0f, world_far = 180.0f;
inline constexpr uint32_t ring_frame = 176, ring_cursor = 0x64;  // the ring's frame and its cursor word

// Model fog and colour.
inline constexpr int32_t fog_far = 1000, fog_near = 996;

// Actors drawn.
inline constexpr int32_t wide_near_asset = 0xDC3;
inline constexpr uint32_t companion_settle = 0x3FB2B7FE;  // the float 1.39624
inline constexpr uint32_t companion_point = 3;
}  // namespace drawing
}  // namespace world

// Walking mode and field actions.
GAME_FUNC(WalkingModeStep);       // (cursor*) -> the next in-game mode
GAME_FUNC(RequestFieldAction);    // (u16 action)
GAME_FUNC(IsFieldActionPending);  // () -> 1/0
GAME_FUNC(IsFieldBusy);           // () -> 1/0
GAME_FUNC(FieldHandleInput);      // (event)
GAME_FUNC(FieldWalkInput);        // (event)
GAME_FUNC(FieldWaitStep);         // (cursor*) -> 1 when its counter passed 9
GAME_FUNC(FieldStepNoInput);      // (cursor) -> cursor

// Field step.
GAME_FUNC(FieldStep);             // (cursor, u8 ticks) -> cursor
GAME_FUNC(DrawFieldHud);          // (cursor, ticks) -> cursor
GAME_FUNC(FieldTickParty);        // (u8 ticks)
GAME_FUNC(RunFieldTimer);         // ()
GAME_FUNC(SetFieldTimer);         // (function, argument)
GAME_FUNC(FieldCheckNoticeFlag);  // ()

// Entering and leaving maps.
GAME_FUNC(EnterMap);              // ()
GAME_FUNC(LeaveMap);              // (u16 keep)
GAME_FUNC(CaptureFieldPicture);   // () -> 1 taken, 0 short of memory
GAME_FUNC(SendPartyToMapMarker);  // ()
GAME_FUNC(PlaceViewInCell);       // (view, camera or 0, first, second)

// The field-view frame.
GAME_FUNC(UpdateFieldView);       // (cursor*, s16 ticks, leader or 0)

// The props of a section's cells.
GAME_FUNC(DrawCellProps);       // (cursor, record, view*, s16 column; s16 row, f32 dx, f32 dz) -> cursor
GAME_FUNC(ProjectOnSightLine);  // (prop xz, eye xz, aim xz, f32* lateral; f32* to aim) -> 1 nearer than the aim
GAME_FUNC(ReleasePropLevel);    // (prop + 0x28, u16 level)
GAME_FUNC(ReleasePropLevels);   // (prop + 0x28)
GAME_FUNC(DrawDeferredProps);   // (cursor*)
// The section ring.
GAME_FUNC(DrawSectionRing);      // (cursor*, view*, s16 ticks)
GAME_FUNC(DrawSectionGround);    // (cursor, slot) -> cursor
GAME_FUNC(DrawSectionOverlay);   // (cursor, slot) -> cursor
GAME_FUNC(DrawSectionOverlays);  // (cursor*)
GAME_FUNC(IsSectionOutOfView);   // (s16 r, s16 c) -> 1 when no line of the view fan crosses it
GAME_FUNC(SegmentCrossesSide);   // (p, q, side start, side end; u16 swapped) -> 1 on a crossing
// Model fog and colour.
GAME_FUNC(SetupModelFog);     // (instance, alpha, sky-light flag, rgba* or 0)
GAME_FUNC(SetupCombatModel);  // (as CreateModelInstance) -> instance
// Actors drawn.
GAME_FUNC(DrawActors);          // (table, cursor, s16 ticks, s16 world; s16 translucent) -> cursor
GAME_FUNC(ActorSetupLighting);  // (actor, instance, -, alpha; s16 ticks)
GAME_FUNC(LightMapModel);       // (instance, flags, -, alpha)
GAME_FUNC(DrawActorShadows);    // (table, cursor) -> cursor
GAME_FUNC(DrawActorShadow);     // (actor, cursor, f32 lift, u8 alpha) -> cursor
GAME_FUNC(ActorShadowAlpha);    // (table, actor, f32 distance, default alpha) -> alpha

// Actor control and the camera rig.
GAME_FUNC(ControlActor);             // (actor, control input)
GAME_FUNC(StickToCameraDirection);   // (f12 u, f14 v, forward, out)
GAME_FUNC(CameraRelativeDirection);  // (out, in)
GAME_FUNC(CameraRelativeVelocityA);  // (out, in)
GAME_FUNC(CameraRelativeVelocityB);  // (out, in)
GAME_FUNC(GetCameraLookMode);        // () -> u16
GAME_FUNC(StoreHalfAtDA4B0);         // (u16 look mode)
GAME_FUNC(InitCameraRig);            // (rig, record, start, u16 mode)
GAME_FUNC(CameraRigAddPoint);        // (position)
GAME_FUNC(ShiftCameraRig);           // (rig, delta)
GAME_FUNC(ClearMoveRecord);          // (record)
GAME_FUNC(ActorStopMotion);          // (actor)

// The current actor and camera shots.
GAME_FUNC(SetCurrentActor);          // (actor)
GAME_FUNC(ClearCurrentActor);        // ()
GAME_FUNC(ReleaseCurrentActor);      // (actor)
GAME_FUNC(GetCameraPoint);           // (rig, u16 flags, out)
GAME_FUNC(SetCameraPoint);           // (rig, u16 flags, point)
GAME_FUNC(UpdateCameraObject);       // (target or 0, object, rig, f32 ticks)
GAME_FUNC(InitCameraDirector);       // (director)
GAME_FUNC(FreeCameraDirector);       // (director)
GAME_FUNC(StartCameraShot);          // (director, s16 duration) -> slot
GAME_FUNC(StopCameraShot);           // (director, slot)
GAME_FUNC(UpdateCameraDirector);     // (director, f32 ticks)
GAME_FUNC(SetContactCamera);         // (object, target point)
GAME_FUNC(ClearContactCamera);       // ()

// Other names other code knows these addresses by.
inline constexpr auto& UpdateWorldFrame = EnterWorld;
inline constexpr auto& SetMapLoadState = LeaveWorld;
inline constexpr auto& func_8000AE84 = FlushMapMemory;
inline constexpr auto& func_8000B8FC = RebaseGridCode;
inline constexpr auto& func_80009D60 = HeapHasRoomFor;
inline constexpr auto& func_8001C17C = InitSky;
inline constexpr auto& BeginSceneChange = RequestFieldAction;
inline constexpr auto& SetMapMusicTrack = RequestFieldAction;
inline constexpr auto& SaveGameWithPicture = CaptureFieldPicture;
inline constexpr auto& UpdateCamera = UpdateFieldView;

// The world's light table and the map object helpers (map_helpers.cpp).
GAME_FUNC(func_8004DA20);        // (table): set-up
GAME_FUNC(func_8004DBE0);        // (table, u16 index): gives a record back
GAME_FUNC(func_8004D878);        // (actor, contact argument, u16 extra): the lights of its cell
GAME_FUNC(func_8004D36C);        // (record, u16 mask) -> the state bits left
GAME_FUNC(func_8004D150);        // (f12 value, f14 period) -> wrapped; f0 and f12 the value
GAME_FUNC(FindMapObjectOfKind);  // (map, start object, u16 kind) -> object; none stops the game
GAME_FUNC(func_80083838);        // (actor): the proximity pass over its cell

}  // namespace game
