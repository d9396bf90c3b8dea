#pragma once
// Three whole-screen effects. The screen tone tints what is drawn below the pictures (the map or the still
// of a hidden map) towards a colour over a number of ticks: its negative components darken the map through
// the brightness it is drawn with, its positive ones are added over it afterwards. The flash covers the
// screen with a colour that fades out. A transition draws the screen captured before a change over the new
// scene and dissolves it, plainly or through a rule graphic (with its "_a" alpha file when there is one).
//
// The tone and the flash live in the system state (SystemState, saved with the game); the transition in the
// game state (GameStateRecord). The frame driver counts them down once per frame (UpdateScreenEffects,
// CountDownTransition) and draws them: DrawScreenTone(0, 0) before the map, DrawCapturedScreen in place of a
// hidden map, DrawScreenTone(1, 0) and DrawScreenTone(0, 1) after it, DrawScreenFlash and DrawTransition
// after the pictures and windows. All boxes cover the 640 x 480 screen.
#include <cstdint>

inline constexpr int kEffectScreenWidth = 640;
inline constexpr int kEffectScreenHeight = 480;
// The grey levels over which a rule transition fades the old screen in.
inline constexpr int kTransitionRuleRange = 64;
// The lowest value the transition's remaining count reaches.
inline constexpr int32_t kTransitionRemainingFloor = -10;
// Tone and flash lengths are kept in 16-bit fields as frames + 1; longer ones are cut to this.
inline constexpr int32_t kMaxEffectFrames = 32766;

// A colour percentage (100 = unchanged, 0-200) as a component: (p - 100) * 255 / 100, truncated toward zero
// (0 gives -255, 50 gives -127, 200 gives 255).
int32_t ColourPercentToComponent(int32_t percent);

// Decodes the first few rule graphics the system database lists, so that setting a transition later
// finds its rule decoded (see PrepareBlendImage).
void PrepareTransitionGraphics();
