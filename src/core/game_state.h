#pragma once
// The state of the running game that the subsystems hand each other and that is not saved: the run state,
// the pending message and choice, the map-transfer request, the transition screens and a few switches.
// One instance, the global GameState; the title/reset loop replaces it by a freshly built one at every
// title start.
#include <array>
#include <cstdint>
#include <string>

#include "platform/services.h"

class EventInterpreter;

struct GameStateRecord {
  // Marks the record built with the global objects, before the kit runs: it calls no platform operation,
  // so its screen buffers are not made (their handles are -1) and the operating-system version is left at
  // its defaults until start-up reads it.
  struct BeforeKitStart {};

  // Every field at its initial value; the two screen buffers made at the current TileSize and DrawScale.
  GameStateRecord();
  explicit GameStateRecord(BeforeKitStart);
  // Copies every field; the image handles are copied as plain values (the buffers are not duplicated).
  GameStateRecord(const GameStateRecord&) = default;
  GameStateRecord& operator=(const GameStateRecord&) = default;
  // Releases the strings only: the kit images are not deleted.
  ~GameStateRecord() = default;

  // Deletes both screen buffers and makes them again at the current TileSize and DrawScale.
  void RecreateScreenBuffers();
  // Deletes both screen buffers.
  void DeleteScreenBuffers();
  // Deletes both screen buffers and the transition graphic: the title/reset loop does this before it
  // replaces the record, which holds the only copy of their handles.
  void DeleteImages();

  // Screen transitions and the still of a hidden map (graphics/screen_effects.cpp).
  void SetTransition(int32_t graphicNumber, int32_t frames, int32_t wait);
  void CountDownTransition();
  void DrawTransition();
  void DrawCapturedScreen();

  // 1 running, 0 back to the title, -1 quit.
  int32_t RunState = 0;
  std::string messageText;
  std::string messageName;
  std::string transitionGraphicPath;
  std::string choiceText;
  int32_t messageRequest = -1;
  int32_t choiceCount = 0;
  int32_t choiceCancelCase = 0;
  int32_t choiceFlags = 0;
  int32_t choiceIndent = -1;
  int32_t reservedCommonEvent = 0;
  uint8_t windowOpen = 0;
  uint8_t transferRequested = 0;
  uint8_t transitionRunning = 0;
  int32_t transferMapId = 0;
  int32_t transferX = 0;
  int32_t transferY = 0;
  // Non-owning: the interpreters blocked by the pending message and choice.
  EventInterpreter* messageWaiter = nullptr;
  EventInterpreter* choiceWaiter = nullptr;
  uint8_t messageHasChoices = 0;
  uint8_t choicesFollowMessage = 0;
  uint8_t noDraw = 0;
  uint8_t transitionWait = 0;
  uint8_t plainFade = 1;
  int32_t transitionRemaining = 20;
  int32_t transitionTotal = 20;
  int32_t blendImage = -1;
  // (20 x TileSize x DrawScale) by (15 x TileSize x DrawScale) pixels: receives the captured screen.
  int32_t transitionScreen = -1;
  uint8_t reloadGraphics = 0;
  // Same size: the still shown in place of the map while the map is hidden.
  int32_t stillScreen = -1;
  int32_t messageShown = 0;
  uint8_t messageAnswered = 0;
  uint8_t closeMessageRequested = 0;
  int32_t statusMode = 0;
  int32_t choiceResult = -1;
  uint8_t scrollWait = 0;
  uint8_t closeChoicesRequested = 0;
  int32_t commandsThisFrame = 0;
  uint8_t tilePassesDirty = 0;
  // Event-processing times (ms) of the last five frames, the newest first.
  std::array<int32_t, 5> frameTimes{};
  OsVersionInfo osVersion;

 private:
  void MakeScreenBuffers();
};
