#pragma once
// What the combat HUD's tests and benchmark plant in console memory (no test framework): the
// HUD's globals by name, the virtual tables of its classes and of the timed effects, and the
// cartridge's constants it reads, with the values the tests work their expectations from.
#include <cstdint>

#include "kit.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "memory/memory.h"

namespace hudworld {

namespace Q = game::queues;

// The HUD's globals and records, as the game lays them out.
inline constexpr uint32_t kGroup = 0x800DE9A4, kRosterSize = 0x800E3144, kEntries = 0x800E3148,
                          kSlots = 0x800E314C, kEffects = 0x800E3150, kFirstFrame = 0x800E3154;
inline constexpr uint32_t kPanel = 0x800E3160, kPanelLastId = 0x800E3164;
inline constexpr uint32_t kRecord = 0x800E0BF0, kParty = 0x800D9684, kWindowList = 0x800D9690,
                          kFreeQueue = 0x800D96B0, kActorTable = 0x800D9488, kFieldMode = 0x800D9454,
                          kEntityTable = 0x800E2830, kGameMode = 0x800D80C8;
inline constexpr uint32_t kHudImageTable = 0x800D4400, kRadarTable = 0x800D5170, kPanelTable = 0x800D46F0,
                          kTextFrameTable = 0x800D21A8;
// Game data the HUD reads.
inline constexpr uint32_t kMoveDuration = 0x800D43E4, kFadeDuration = 0x800D43F4, kFadeEnd = 0x800D43F8,
                          kCurveMove = 0x800E65C0, kCurveResize = 0x800E6590, kBarOffsets = 0x800D43E8,
                          kRatioLimit = 0x800D43EC, kGameScale = 0x800DA0C8, kWidgetScale = 0x800E4B78,
                          kFrameTicks = 0x800D8094;
inline constexpr uint32_t kActorCount = 0x800D8440, kLeader = 0x800D8448, kActorRecords = 0x800D844C,
                          kTurnC = 0x800D82CC, kTurnS = 0x800D82D0, kRadarK = 0x800D5150, kRadarR = 0x800D5154;
inline constexpr float kMove = 8.0f, kFade = 10.0f, kFadeTo = 200.0f, kK = 0.5f, kR = 40.0f;
inline constexpr uint16_t kPartyOffset = 25, kFoeOffset = 0xFFFB;  // the foes' bars 5 left of the box
inline constexpr uint32_t kActorBytes = 1920;
// Callees of other areas the HUD reaches by address.
inline constexpr uint32_t kGetIdImage = 0x8006C2D4, kReleaseImage = 0x80045604, kScaleRgba = 0x80025700,
                          kHasBit4 = 0x8005B9AC, kBackdrop = 0x80045394, kBeginImage = 0x8009A814,
                          kGetMaxHP = 0x8006E8D4, kGetHP = 0x8006E93C, kScreenWidth = 0x80006960,
                          kScreenHeight = 0x8000696C, kLookupIndex = 0x8006CBF8, kRandom = 0x80093214,
                          kLoadBundleImage = 0x8009A7E8, kDrawTintedRect = 0x8009CBE8,
                          kDrawImageRegion = 0x8009AA80, kFreeBundleImage = 0x8009CB54;

inline void vtable_entry(uint32_t table, uint32_t slot, uint32_t f) {
    kit::w16(table + 8 * slot, 0);
    kit::w32(table + 8 * slot + 4, f);
}

// The HUD's classes: HudImage (an image widget), the radar (a widget), the text frame and the
// panel built on it, whose Update and Render are given (the tests count them).
inline void plant_hud_classes(uint32_t panel_update, uint32_t panel_render) {
    // Widget base: width, height, add child, remove child, set colour.
    for (uint32_t t : {kHudImageTable, kRadarTable, kTextFrameTable, kPanelTable}) {
        vtable_entry(t, 3, 0x800AD630);
        vtable_entry(t, 4, 0x800AD640);
        vtable_entry(t, 6, 0x800ADC90);
        vtable_entry(t, 7, 0x800ADCDC);
        vtable_entry(t, 9, 0x800AD648);
    }
    const uint32_t entries[][5] = {
        // table, destructor, kind, update, render
        {kHudImageTable, 0x800874E8, 0x800AFA68, 0x800AFA4C, 0x80087504},
        {kRadarTable, 0x8008DE20, 0x800AFB38, 0x8008DE44, 0x8008DF04},
        {kTextFrameTable, 0x80055A2C, 0x800AFB38, 0x800AFB1C, 0x800AFAE4},
        {kPanelTable, 0x80087B58, 0x800AFB38, panel_update, panel_render},
    };
    for (const auto& e : entries) {
        vtable_entry(e[0], 1, e[1]);
        vtable_entry(e[0], 2, e[2]);
        vtable_entry(e[0], 5, e[3]);
        vtable_entry(e[0], 8, e[4]);
    }
    vtable_entry(kTextFrameTable, 25, 0x80055A80);
    vtable_entry(kPanelTable, 25, 0x80087C24);
}

// The timed effects' class tables and constants; both curve tables ease from the start to the
// goal over u in [0, 1].
inline void plant_effect_classes() {
    const uint32_t tables[][5] = {
        {game::mem::class_byte_ramp, 0x800CC6E4, 0x800CC648, 0x800CC7D4, 0x800CC5EC},
        {game::mem::class_short_ramp, 0x800CC714, 0x800CC648, 0x800CC810, 0x800CC5C0},
        {game::mem::class_short_curve, 0x800CC900, 0x800CCD70, 0x800CCE48, 0x800CC944},
        {game::mem::class_ushort_curve, 0x800CCA50, 0x800CCD70, 0x800CCE84, 0x800CCAD0},
    };
    for (const auto& t : tables)
        for (uint32_t i = 0; i < 4; i++) kit::w32(t[0] + 8 * (i + 1) + 4, t[1 + i]);
    kit::wf32(game::mem::byte_ramp_threshold, 2147483648.0f);
    for (uint32_t a : {game::mem::ushort_curve_threshold, game::mem::byte_curve_end_threshold, game::mem::byte_curve_threshold})
        kit::wf64(a, 2147483648.0);
    kit::wf64(game::mem::ticks_wrap, 4294967296.0);
    kit::wf64(game::mem::curve_ticks_wrap, 4294967296.0);
    const double pi = 3.14159265358979323846;
    for (uint32_t t : {kCurveMove, kCurveResize}) {
        const double c[6] = {0.5, pi, 0.5, 0.5, 0.0, 1.0};
        for (uint32_t i = 0; i < 6; i++) kit::wf64(t + 8 * i, c[i]);
    }
}

// The cartridge's constants the HUD reads.
inline void plant_hud_data() {
    kit::wf32(kMoveDuration, kMove);
    kit::wf32(kFadeDuration, kFade);
    kit::wf32(kFadeEnd, kFadeTo);
    kit::w16(kBarOffsets, kPartyOffset);
    kit::w16(kBarOffsets + 2, kFoeOffset);
    kit::wf32(kRatioLimit, 1.0f);
    kit::wf32(kGameScale, 1.0f);
    kit::wf32(kFrameTicks, 1.0f);
    kit::wf32(kTurnC, 1.0f);
    kit::wf32(kTurnS, 0.0f);
    kit::wf32(kRadarK, kK);
    kit::wf32(kRadarR, kR);
    kit::wf32(game::mem::vec2_min_divisor, 1e-6f);
    kit::write_string(0x800D21A0, "");  // the text frame's first text
}

}  // namespace hudworld
