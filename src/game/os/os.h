#pragma once
// Console addresses of the runtime's replacements that game code reaches through the
// function map (the table rows are in functions.inc beside this header, or in the
// runtime areas that serve them).
#include <cstdint>

namespace game::os {
inline constexpr uint32_t osCreateMesgQueue = 0x800B4F60;
inline constexpr uint32_t osSendMesg = 0x800C25C0;
inline constexpr uint32_t osRecvMesg = 0x800BE860;
inline constexpr uint32_t osCreateThread = 0x800B4F90;
inline constexpr uint32_t osStartThread = 0x800C33B0;
inline constexpr uint32_t osSetThreadPri = 0x800C28A0;
inline constexpr uint32_t osInitialize = 0x800B9270;
inline constexpr uint32_t osSetEventMesg = 0x800C26F0;
inline constexpr uint32_t osGetMemSize = 0x800B90A0;
inline constexpr uint32_t osGetTime = 0x800B9140;
inline constexpr uint32_t osViSetEvent = 0x800C8410;
inline constexpr uint32_t osViSetMode = 0x800C8470;
inline constexpr uint32_t osViSetSpecialFeatures = 0x800C84C0;
inline constexpr uint32_t osViBlack = 0x800C7DB0;
inline constexpr uint32_t osViSwapBuffer = 0x800C8630;
inline constexpr uint32_t osViGetCurrentFramebuffer = 0x800C7F20;
inline constexpr uint32_t osViGetNextFramebuffer = 0x800C7F60;
inline constexpr uint32_t osSpTaskStartGo = 0x800C324C;
inline constexpr uint32_t osContInit = 0x800B4AA0;
inline constexpr uint32_t osContSetCh = 0x800B4DB0;
inline constexpr uint32_t osContStartQuery = 0x800B4820;
inline constexpr uint32_t osContGetQuery = 0x800B48A0;
inline constexpr uint32_t osContStartReadData = 0x800B48C0;
inline constexpr uint32_t osContGetReadData = 0x800B4948;
// Operating-system events the game binds.
inline constexpr uint32_t event_sp = 4, event_si = 5, event_dp = 9, event_fault = 12, event_prenmi = 14;
// The TV type word the runtime writes at start (1 NTSC, 0 PAL, 2 MPAL).
inline constexpr uint32_t tv_type = 0x80000300;
}  // namespace game::os
