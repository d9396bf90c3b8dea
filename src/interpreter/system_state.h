#pragma once
// The system state record behind the global MainInterpreter: the main event interpreter followed by the
// game-wide settings and running values that event commands reach through system variables. Save slots
// hold copies; a save file carries the fields after the interpreter (not the interpreter itself).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/current_music.h"
#include "interpreter/event_interpreter.h"

// The save layout that SystemState::WriteState writes.
constexpr int32_t SystemStateSaveVersion = 102;

struct SystemState {
  EventInterpreter interpreter;
  uint8_t reserved1 = 0;
  uint8_t reserved2 = 0;
  int32_t playSeconds = 0;
  int32_t reserved3 = 0;
  int32_t millisecondsInSecond = 0;
  float drawRate = 1.0f;
  int32_t framesPerSecond = 0;
  int32_t drawnFramesPerSecond = 0;
  int32_t messageTagNumber = 0;
  int32_t messageX = -1;
  int32_t messageY = -1;
  int32_t choiceX = -1;
  int32_t choiceY = -1;
  int32_t choiceConfirmSe = -1;
  int32_t choiceCursorSe = -1;
  int32_t choiceCancelSe = -1;
  int32_t choiceInitialCursor = 0;
  std::array<int16_t, 3> toneCurrent{};
  std::array<int16_t, 3> toneTarget{};
  std::array<int16_t, 3> toneStart{};
  int16_t toneFramesLeft = -1;
  int16_t toneFramesTotal = -1;
  std::array<int16_t, 3> flashColour{};
  int16_t flashFramesLeft = -1;
  int16_t flashFramesTotal = -1;
  int32_t recordValid = 0;
  int32_t frameSkipLevel = 0;
  int32_t messageFontSize = 22;
  int32_t panoramaNumber = -1;
  int32_t panoramaScrollX = 0;
  int32_t panoramaScrollY = 0;
  int32_t fogNumber = -1;
  int32_t fogScrollX = 0;
  int32_t fogScrollY = 0;
  int32_t fogBlend = 0;
  int32_t fogOpacity = 255;
  int16_t partyOptionValue = 0;
  int32_t keyRepeatDelay = 16;
  int32_t keyRepeatInterval = 5;
  int32_t lastLoadedSlot = 0;
  uint8_t moveDuringEvents = 0;
  int16_t messageCursorX = 320;
  int16_t messageCursorYOffset = 137;
  uint8_t drawMap = 1;
  int16_t followerSpacing = 2;
  int32_t textEntryResult = 0;
  // The string variable that receives the entered text, already rebased by the interpreter that opened
  // the entry (EventInterpreter::RebaseStringId), so that whichever interpreter runs next stores it there.
  int32_t textEntryVariable = 0;
  int32_t textEntryHandle = 0;
  std::string textEntryText;
  int16_t textEntryX = 150;
  int16_t textEntryY = 400;
  int32_t messageSpeed = 120;
  int32_t pictureTextSpeed = 1000000;
  int32_t messageOpenDelay = 1;
  uint8_t choiceMode = 1;
  int32_t cameraLocked = 0;
  int32_t textShadow = 0;
  int32_t clickAdvancesMessages = 0;
  int32_t transitionImage = -1;
  int32_t transitionFrames = 20;
  uint8_t transitionWait = 0;
  std::vector<std::string> savedPartyGraphics;
  std::vector<int32_t> followerOptionValues = std::vector<int32_t>(5, -1);
  int32_t choiceBlend = 0;
  int32_t panoramaDivisor = 0;
  int32_t fogDivisor = 0;
  int32_t keyInputConfirmRepeat = 0;
  int32_t keyInputCancelRepeat = 0;
  int32_t confirmKeyCode = 144;
  int32_t cancelKeyCode = 145;
  int32_t subKeyCode = 146;
  int32_t confirmPadMask = 16;
  int32_t cancelPadMask = 32;
  int32_t subPadMask = 64;

  // The main interpreter initialised at depth 0 with automatic fetching on; every field at its
  // constructed value, then the tile-size defaults.
  SystemState();
  SystemState(const SystemState&) = default;
  SystemState(SystemState&&) = default;
  SystemState& operator=(const SystemState&) = default;
  SystemState& operator=(SystemState&&) = default;

  // The defaults that follow the tile size (TileSize): font size, wait-cursor and text-entry positions.
  void ResetTileSizeDefaults();
  // The message font size a fresh record starts with.
  static int32_t DefaultMessageFontSize();

  // Appends the save section (always the newest layout) at SaveCursor. The section also carries the
  // numbers of the BGM and the BGS that play (the live CurrentMusic, or a save slot's copy), after the
  // play time.
  bool WriteState(const MusicNumbers& music) const;
  // Reads the section of a save of the given version from SaveCursor, the music numbers into `music`.
  // False on overrun (the flag is set); the fields read before the cut keep the file's values, the rest
  // keep theirs.
  bool ReadState(int32_t saveVersion, MusicNumbers& music);

  // The screen tone and flash (graphics/screen_effects.cpp).
  void SetScreenTone(int32_t r, int32_t g, int32_t b, int32_t frames);
  void SetScreenFlash(int32_t r, int32_t g, int32_t b, int32_t frames);
  void UpdateScreenEffects();
  void DrawScreenTone(int additivePass, int reset);
  void DrawScreenFlash();
};

// The main interpreter and the system state.
extern SystemState MainInterpreter;
